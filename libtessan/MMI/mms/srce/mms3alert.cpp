// The new-message alert, the MMS indicators and look flags, and the MMS
// memory state.
#include <cstdio>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/MMI/settings/set_neighbours.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/settings/set1eep.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_module.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/mmsctr/srce/settings/mms4eep.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"

// Counts the light steps of alert type 0. At kLedSteps, mms3_93ControlAlert switches the light off
// and starts no further step timer, so a new alert needs mms3_92ResetAlertParam first.
uint8_t mmi_mms_led_counter = 0;
MmsMemoryStatusScreen gs_MmsMemoryStatusScreen;

namespace {

// Bits of the status byte built by mms3_97CheckMemoryStatus. They can be combined, but the
// retrieving bit is set only together with the unread bit.
constexpr uint8_t kMemoryFullBit = 0x01;
constexpr uint8_t kUnreadBit = 0x02;
constexpr uint8_t kRetrievingBit = 0x04;
constexpr uint8_t kIndicatorMessage = 13;
constexpr uint8_t kIndicatorRetrieving = 14;
constexpr uint32_t kRepetitionTicks = 15360;
constexpr uint32_t kStepTicks = 20;
// A pulse is counted when the vibrator goes off, so six pulses take twelve steps of kStepTicks,
// 240 ticks in all.
constexpr uint8_t kPulses = 6;
constexpr uint8_t kLedSteps = 14;
constexpr uint8_t kInCallMelody = 112;
constexpr uint8_t kMemoryFullMelody = 172;
constexpr uint8_t kMelodyOffset = 122;
constexpr uint8_t kCarKitVolume = 5;
constexpr int kMemoryFull = 7;
constexpr uint8_t kSettingRepetition = 1, kSettingType = 2, kSettingMelody = 3;
constexpr uint8_t kHandsetVolume = 0, kHandsetQuietVibration = 25;

uint8_t MmiTask() { return Rtk06_3DetermineTaskNumber(PID_MMI); }
void StartStep() { RtkStartTimer(MMI_MMS_VIB_TIMER, MmiTask(), kStepTicks, 0); }

void VibratorOff() { hmel1_SetMultiPolyMelodyVibrator(0); }
void LedOff() { hen7_72MelodyLedOff(); }

// Each call switches the vibrator over and asks for the next step; it relies on
// mms3_93ControlAlert being called again when the timer expires.
void VibrationStep() {
  if (mmi_vib_on_flag != 0) {
    mmi_vib_on_flag = 0;
    VibratorOff();
    ++mmi_mms_vib_counter;
  } else {
    mmi_vib_on_flag = 1;
    hmel1_SetMultiPolyMelodyVibrator(1);
  }
  // The timer is started even after the sixth switch-off. That extra step is the one in which
  // alert type 3 goes over to its melody.
  StartStep();
  LedOff();
}

void Melody(uint8_t status, uint8_t melody, uint8_t volume) {
  // Memory full overrides the chosen melody. Otherwise a stored 130 becomes id 8; the setting must
  // be at least 122, since the byte would wrap below that (121 gives 255).
  const uint8_t id = (status & kMemoryFullBit) != 0 ? kMemoryFullMelody : static_cast<uint8_t>(melody - kMelodyOffset);
  hmel1_20SendStartMessage_chk(id, volume, 5);
  VibratorOff();
  LedOff();
}

}  // namespace

int mms3_63MmsMemoryCheck() { return mmscommon0_8TFSGetFreeSize(&gv_MmsAvailableSpace); }

// Measures the free space anew at each call, with gv_MmsAvailableSpace as the output. Only result
// 7 counts as full, so another file error reads as not full.
uint8_t mms3_75IsMemoryFull() {
  const uint8_t full = mms3_63MmsMemoryCheck() == kMemoryFull ? 1 : 0;
  upv2_1SpvTrace(kMmsTraceId, "mms3_75IsMemoryFull: %d", full);
  return full;
}

uint8_t mms3_97CheckMemoryStatus() {
  uint8_t s = 0;
  if (mms3_75IsMemoryFull() != 0) s |= kMemoryFullBit;
  if (gv_UnreadMessageNumber != 0) {
    s |= kUnreadBit;
    // Asked only while there are unread messages; with none, the retrieving indicator stays off
    // whatever the retrieval state is.
    if (mms3_13GetRetrievingStatus() != 0) s |= kRetrievingBit;
  }
  return s;
}

void mms3_95ControlIcon() {
  const uint8_t s = mms3_97CheckMemoryStatus();
  lk_ConvertIndicator(kIndicatorRetrieving, (s & kRetrievingBit) != 0 ? 1 : 0);
  // Memory full takes precedence over unread: a status of 3 (both bits) shows state 2, not 1.
  lk_ConvertIndicator(kIndicatorMessage, (s & kMemoryFullBit) != 0 ? 2 : (s & kUnreadBit) != 0 ? 1 : 0);
  // This only ends the repetition once nothing is pending; starting it is left to
  // mms3_93ControlAlert.
  if (s == 0) mms3_94ControlAlertRepetition(0);
}

void mms3_96ControlLookFlag() {
  const uint8_t s = mms3_97CheckMemoryStatus();
  if ((s & kMemoryFullBit) != 0)
    SetLookFlag(kLkFlag2Selector, FL_MMS_MEMORY_FULL);
  else
    ResetLookFlag(kLkFlag2Selector, FL_MMS_MEMORY_FULL);
  if ((s & kUnreadBit) != 0)
    SetLookFlag(kLkFlag2Selector, FL_NEWMMS_SCREEN);
  else
    ResetLookFlag(kLkFlag2Selector, FL_NEWMMS_SCREEN);
}

void mms3_116ControlMemoryFullIcon() {
  // Touches the memory-full flag alone and leaves the new-message flag as it is, unlike
  // mms3_96ControlLookFlag. The space is measured a second time for the icon.
  if (mms3_75IsMemoryFull() != 0)
    SetLookFlag(kLkFlag2Selector, FL_MMS_MEMORY_FULL);
  else
    ResetLookFlag(kLkFlag2Selector, FL_MMS_MEMORY_FULL);
  mms3_95ControlIcon();
}

void mms3_92ResetAlertParam() {
  mmi_vib_on_flag = 0;
  mmi_mms_vib_counter = 0;
  mmi_mms_led_counter = 0;
}

// A non-zero timer value means it is running. A running timer is not restarted, so the many steps
// of one alert do not push the next repetition back. The repetition setting is read only at the
// start; a change to it does not stop a timer already running.
void mms3_94ControlAlertRepetition(uint8_t active) {
  const bool runs = RtkTimerExtractValue(MMI_MMS_ALERT_TIMER) != 0;
  if (runs && active == 0)
    RtkStopTimer(MMI_MMS_ALERT_TIMER);
  else if (!runs && active == 1 && *mms4_0read_eeprom(kSettingRepetition) == 1)
    RtkStartTimer(MMI_MMS_ALERT_TIMER, MmiTask(), kRepetitionTicks, 0);
}

// Carries out one step of the alert, so it has to be called again for each expiry of the step
// timer. A call in progress comes first, then quiet mode, then the alert type setting. With force
// 1 it sounds even when nothing is pending.
void mms3_93ControlAlert(uint8_t force) {
  const uint8_t s = mms3_97CheckMemoryStatus();
  if (s != 0 || force == 1) {
    if ((GetLookFlag() & FL_INCALL) != 0) {
      hmel1_20SendStartMessage_chk(kInCallMelody, 1, 2);
      VibratorOff();
      LedOff();
    } else if (mmi_quiet_mode_onoff.load() != 0) {
      // A stored 0 is the value that permits vibration in quiet mode. After the pulses the else
      // branch starts no timer, which ends the chain.
      if (*set1_0read_eeprom(kHandsetQuietVibration) == 0 && mmi_mms_vib_counter < kPulses) {
        VibrationStep();
      } else {
        VibratorOff();
        LedOff();
      }
    } else {
      uint8_t type = *mms4_0read_eeprom(kSettingType);
      const uint8_t melody = *mms4_0read_eeprom(kSettingMelody);
      uint8_t volume = *set1_0read_eeprom(kHandsetVolume);
      if (gv_MmiCarKitState.load() != 0) {
        // In the car kit the stored type and volume are ignored and the melody is used.
        type = 1;
        volume = kCarKitVolume;
      }
      switch (type) {
        case 0:
          VibratorOff();
          // Fourteen steps of 20 ticks keep the light on for about 280 ticks; the fifteenth call
          // switches it off.
          if (mmi_mms_led_counter < kLedSteps) {
            hen7_71MelodyLedOn();
            ++mmi_mms_led_counter;
            StartStep();
          } else {
            LedOff();
          }
          break;
        case 1:
          Melody(s, melody, volume);
          break;
        case 2:
          if (mmi_mms_vib_counter < kPulses) {
            VibrationStep();
          } else {
            VibratorOff();
            LedOff();
          }
          break;
        case 3:
          // Vibration first, then the melody: the counter stays at kPulses, so each later call
          // without a reset starts the melody.
          if (mmi_mms_vib_counter < kPulses)
            VibrationStep();
          else
            Melody(s, melody, volume);
          break;
        default:
          VibratorOff();
          LedOff();
          break;
      }
    }
  }
  // Depends on the status and not on force, so a forced alert with nothing pending stops the
  // repetition.
  mms3_94ControlAlertRepetition(s != 0 ? 1 : 0);
}

// Rounds up to whole KB: 1 byte gives 1, 1024 gives 1 and 1025 gives 2.
uint16_t mms3_62GetUsedSizeInKB(uint32_t bytes) { return static_cast<uint16_t>((bytes + 1023) / 1024); }

void mms3_72GetMemoryStatus() {
  constexpr uint16_t kFolders[10] = {11, 12, 13, 14, 15, 16, 17, 19, 6, 7};
  MmsMemoryStatusScreen& r = gs_MmsMemoryStatusScreen;
  s_MmsInfo.indexFileSize = 0;
  // Called for its side effect: it refreshes the free size that is copied next.
  mms3_63MmsMemoryCheck();
  r.freeSpace = gv_MmsAvailableSpace;
  r.totalUsed = 0;
  for (int i = 0; i < 10; ++i) {
    // Set to zero for each folder, so that one whose size cannot be read does not repeat the
    // figure of the folder before.
    uint32_t space = 0;
    uint32_t bytes = 0;
    mmscommon0_37TFSGetDirSize(kFolders[i], &space, &bytes);
    r.used[i] = space;
    r.totalUsed += space;
  }
}

void mms3_61TFSErrManagement(int status) {
  upv2_1SpvTrace(kMmsTraceId, "mms3_61TFSErrManagement() vl_Status =%d ", status);
}

// Puts the memory-full text into the edit buffer, with a second line when gv_MmsMemoryReturn names
// the interrupted action: 2 selects text 2054, while 1 leaves only the first line.
void mms3_64MmsMemoryFull() {
  constexpr int kMemoryFullText = 2048, kCannot = 2052;
  int verb = 0;
  switch (gv_MmsMemoryReturn) {
    case 0: case 6: case 7: case 8: verb = 2053; break;  // write
    case 2: case 3: verb = 2054; break;                  // send
    case 4: verb = 2057; break;                          // retrieve
    case 5: verb = 2056; break;                          // save
    default: break;
  }
  // Longer texts are cut by snprintf to 159 bytes and the terminator.
  char text[160];
  if (verb != 0)
    std::snprintf(text, sizeof text, "%s\n%s %s", lk_get_text(kMemoryFullText), lk_get_text(kCannot), lk_get_text(verb));
  else
    std::snprintf(text, sizeof text, "%s", lk_get_text(kMemoryFullText));
  lk3_0InitEditBuffer();
  lk3_1SetEditBufferPosition(1);
  lk3_2WriteEditBuffer(text);
  lk3_1SetEditBufferPosition(2);
}
