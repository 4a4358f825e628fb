// The device and service opcodes: melodies at the user's volumes, fixed
// tones, the stop of alert vibrations, the melody stop, the microphone
// mute, the LED no-op, the display's switch-off, the game and its wait,
// the browser's wait and the IrDA opcodes that do nothing.
#include <algorithm>
#include <cstdint>

#include "handset_app/MMI/look/srce/lk_mms_services.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/game_shell.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/lk_datetime.h"
#include "handset_app/MMI/look/srce/lk_idle.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_sound_settings.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kTraceId = 27;
constexpr uint16_t kMelodyVolumeBlock = eep::block::HEE_SOUNDSET_BITFIELDS;
constexpr uint16_t kRingVolumeBlock = eep::block::HEE_SETTINGS_BITFIELD1;
constexpr uint8_t kHighestVolume = 5;  // the last entry of the six-entry level tables
constexpr uint8_t kUserVolumeMode = 2;
constexpr uint8_t kAlertFirst = 94, kAlertLast = 126;
constexpr uint16_t kWapEventMask = 0x3F;
constexpr uint8_t kFixedToneMode = 5;
constexpr uint8_t kPowerTone = 0xA3, kPowerToneB = 0xA5, kOptionTone = 0xA6;
constexpr uint8_t kInCallToneVolume = 1;
constexpr uint8_t kBacklightSupplyRegister = 29;
constexpr uint16_t kGameEventMask = 4;
constexpr uint8_t kKeySoftkey2 = 9, kKeyEnd = 15;
constexpr uint8_t kGiveWaySelector = 2;
constexpr uint8_t kNetNotRegistered = 1;
constexpr uint8_t kBatteryStatusUnknown = 99;

// The second and third bytes of a settings block; 0 when it cannot be read.
uint8_t BlockByte(uint16_t block, int n) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  return b != nullptr ? b[n] : 0;
}

}  // namespace

uint8_t lk_RingVolumeSetting() {
  return static_cast<uint8_t>((BlockByte(kRingVolumeBlock, 1) & 7) | ((BlockByte(kRingVolumeBlock, 2) >> 7) << 3));
}

namespace {

// The melody volume (bits 1 to 3 of the sound set's second byte) and the ring
// volume plus one, each kept within the level tables.
uint8_t MelodyVolume() { return std::min<uint8_t>((BlockByte(kMelodyVolumeBlock, 1) >> 1) & 7, kHighestVolume); }
uint8_t RingVolume() { return static_cast<uint8_t>(std::min<int>(lk_RingVolumeSetting() + 1, kHighestVolume)); }

// A fixed tone: 163 stands for the power tone the settings option picks,
// 166 plays only with its option set, the others at the highest volume.
void PlayFixedTone(uint8_t id) {
  uint8_t volume = kHighestVolume;
  if (id == kPowerTone) {
    switch (set_MelodyOption163 & 3) {
      case 1: break;
      case 2: id = kPowerToneB; break;
      default: return;
    }
    if (gv_MmiCarKitState.load() != 0) {
      volume = kHighestVolume;
    } else if ((gs_look.v_flag.load() & FL_INCALL) != 0) {
      volume = kInCallToneVolume;
    } else {
      volume = lk4_GetKeyToneVolume();
    }
  } else if (id == kOptionTone) {
    if (set_MelodyOption166 == 0) return;
    volume = kInCallToneVolume;
  }
  hmel1_20SendStartMessage_chk(id, volume, kFixedToneMode);
}

// The alert vibrations that are done or that quiet mode silences.
void StopAlertVibrations() {
  const bool quiet = mmi_quiet_mode_onoff.load() != 0;
  if (cal_VibrationMode == 1 || (cal_VibrationMode == 2 && mmi_call_vib_counter < 3) || quiet) {
    RtkStopTimer(MMI_VIB_TIMER);
  }
  if (sms_AlertSetting == 2 || (sms_AlertSetting == 3 && mmi_sms_vib_counter < 6) || quiet) {
    RtkStopTimer(MMI_SMS_VIB_TIMER);
  }
  if (*lk_Mms().alert_setting == 2 || (*lk_Mms().alert_setting == 3 && *lk_Mms().vib_counter < 6) || quiet) {
    RtkStopTimer(MMI_MMS_VIB_TIMER);
  }
}

uint8_t McMelody(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const uint8_t id = r->v_attrib1;
  switch (r->v_attrib2) {
    case 0: {
      const uint8_t volume = id >= kAlertFirst && id <= kAlertLast ? RingVolume() : MelodyVolume();
      hmel1_20SendStartMessage_chk(id, volume, kUserVolumeMode);
      break;
    }
    case 2:
      PlayFixedTone(id);
      break;
    case 3:
      hmel1_21SendStopMessage(0, 3);
      break;
    case 4:
      StopAlertVibrations();
      break;
    default:
      hmel1_21SendStopMessage(0, 1);
      break;
  }
  return lk_Advance(me);
}

// The display goes off for the power-down and stays off: the LCD blanked,
// the shared display state set to light state 2 with the LCD state 1 and
// the clock display flag 0, the LCD and its backlight supply switched off.
uint8_t McSwitchOff(LkMeState* me) {
  lcd_Control(kLcdControlBlank, 0);
  cyc_SetDisplayState(CYC_LIGHT_DIMMED, 1, 0);
  lcd_Control(kLcdControlLight, 0);
  pmu_WriteRegister(kBacklightSupplyRegister, 0);
  lk5_ClearStore();
  return lk_Advance(me);
}

void RefreshScreen() { lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0); }

// A game screen that is stored suspends the game; it comes back through
// the game's resume.
// A game screen whose context ends with a game still running ends it.
void EndGameScreen(void*, uint8_t, uint8_t) {
  if (game_running != 0) Game_8End();
}
constexpr LkScreenKind kGameKind{kLkRestoreGame, GameSuspend, GameResume, EndGameScreen, nullptr, nullptr, nullptr};

// The screen side of the games: the frame buffer's rows at the top of the
// screen, never more than the buffer holds.
void ShowGameBuffer(const uint16_t* buffer) {
  lk4_8GraphicWindow(0, 0, 0, kGameSide, kGameSide, 0, 3, 6, reinterpret_cast<const uint8_t*>(buffer), 22, 1);
}
void InvalidateGameRect(int16_t x, int16_t y, uint16_t width, uint16_t height) {
  lk4_9LcdInvalidate(static_cast<uint16_t>(x), static_cast<uint16_t>(y), width, height, 0, 0);
}
void SetGameVibration(uint8_t on) { mmi_vib_on_flag = on; }
void GameClock(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute, int32_t* second) {
  RtcTimeRecord time{};
  RtcDateRecord date{};
  RtcGetTimeAndDate(&time, &date);
  *year = date.year;
  *month = date.month;
  *day = date.day;
  *hour = time.hour;
  *minute = time.minute;
  *second = time.second;
}
const bool kGameHostInstalled = [] {
  game_SetHost(GameHost{get_current_me_state, ShowGameBuffer, InvalidateGameRect, SetGameVibration, GameClock});
  return true;
}();

uint8_t McGame(LkMeState* me) {
  const uint8_t result = lk_Wait(me, MCC_GAME_S, kGameEventMask);
  game_task(me->p_mcc->v_attrib1);
  lk6_AttachScreenItem(kGameKind, nullptr, 0);
  return result;
}

// Indications that hand the screen over while a game runs.
bool InterruptsGame(RtkMessageId id) {
  switch (id) {
    case MOBI_CLK_ALARM_EVENT_IND:
    case APPI_PAP_HFK_CONNECTION_STATUS_IND:
    case APPI_NET_WIFI_SCAN_IND:
    case APPI_NET_WIFI_DHCP_START_IND:
    case APPI_CALL_MO_SETUP_IND:
    case APPI_CALL_USER_ALERT_IND:
    case MMI_DISP_TIMER_IND:
    case MAPI_IRMC_INBOX_OBJECT_IND:
      return true;
    case APPI_NET_NO_REGISTRATION_IND:
      return gv_net_RegState == kNetNotRegistered;
    case APPI_PAP_BAT_FIELD_STATUS_IND:
      return lk_IsBatteryInfoPending() != 0 && lk_BatteryStatusByte() == kBatteryStatusUnknown;
    case MOBI_CLK_EVENT_IND:
      return lk_IsBatteryInfoPending() != 0 && lk_ClockEventFlag() == 0;
    default:
      return false;
  }
}

uint8_t McGameS(LkMeState* me) {
  if (game_running == 0) {
    return lk_Advance(me);
  }
  if (p_mes.kind == 1) {
    // The end of a game's vibration.
    if (p_mes.timer_id == MMI_VIB_TIMER && mmi_vib_on_flag != 0) {
      mmi_vib_on_flag = 0;
      hmel1_SetMultiPolyMelodyVibrator(0);
    }
    const RtkTimerId timers[] = {MMI_GAME_TIMER1, MMI_GAME_TIMER2, MMI_GAME_TIMER3};
    for (uint8_t n = 0; n < 3; ++n) {
      if (p_mes.timer_id == timers[n]) {
        Game_6Timer(n);
        RefreshScreen();
      }
    }
    return MCC_TAKEN;
  }
  const RtkMessageId id = p_mes.v_OpType;
  if ((id & 7) != kRtkInd) {
    lk5_0StoreMsg(&p_mes);
    return MCC_TAKEN;
  }
  if (id == APPI_EDP_KEY_INFO_IND) {
    if (p_mes.key_code == kKeySoftkey2 || p_mes.key_code == kKeyEnd) {
      tra1_3trace(kTraceId, "MCC_GAME_S : EDP_KEY_SOFTKEY2 or EDP_KEY_END");
      Game_8End();
      RefreshScreen();
      return lk_Advance(me);
    }
    tra1_3trace(kTraceId, "MCC_GAME_S : EDP_KEY_DIGIT");
    GameKeyEvent(p_mes.key_code, p_mes.key_char, p_mes.key_type);
    RefreshScreen();
    return MCC_TAKEN;
  }
  if (InterruptsGame(id)) return lk_GiveWay(me, kGiveWaySelector);
  return MCC_TAKEN;
}

uint8_t McStopMelody(LkMeState* me) {
  hmel1_21SendStopMessage(static_cast<uint8_t>(me->p_mcc->v_attrib2), static_cast<uint8_t>(me->p_mcc->v_attrib3));
  return lk_Advance(me);
}

uint8_t McMute(LkMeState* me) {
  lk4_4Mute(me->p_mcc->v_attrib1);
  return lk_Advance(me);
}

uint8_t McNothing(LkMeState* me) {
  return lk_Advance(me);
}

uint8_t McWapStart(LkMeState* me) {
  tra1_3trace(kTraceId, "WAP MCC_WAP_START");
  return lk_Wait(me, MCC_WAP_S, kWapEventMask);
}

uint8_t McWapEnd(LkMeState* me) {
  tra1_3trace(kTraceId, "WAP ENDED");
  return lk_Advance(me);
}

uint8_t McWapS(LkMeState*) {
  tra1_3trace(kTraceId, "WAP MCC_WAP_S");
  return MCC_TO_ROOT;
}

const LkMccRegistration kDeviceOpcodes{
    {MCC_MELODY, McMelody},
    {MCC_STOPMELODY, McStopMelody},
    {MCC_MUTE, McMute},
    {MCC_LED, McNothing},
    {MCC_SWITCH_OFF, McSwitchOff},
    {MCC_GAME, McGame},
    {MCC_GAME_S, McGameS},
    {MCC_WAP_START, McWapStart},
    {MCC_WAP_END, McWapEnd},
    {MCC_WAP_S, McWapS},
    {MCC_DISP_IRDA_SERVER, McNothing},
    {MCC_DISP_IRDA_SERVER_S, McNothing},
    {MCC_DISP_IRDA_CLIENT, McNothing},
    {MCC_DISP_IRDA_CLIENT_S, McNothing},
};

}  // namespace
