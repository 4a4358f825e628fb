/*
 * Turns message state into tones, vibration, light, a reminder timer and screen indicators.
 * sms2_CheckMemoryStatus and sms2_PlayMessageAlert choose the signal in the same order: a running
 * call first, then quiet mode, then the stored call alert type. A call makes at most one cadence
 * step and arms MMI_SMS_VIB_TIMER, so a whole cadence takes repeated calls. Both share
 * mmi_vib_on_flag and mmi_sms_vib_counter, which sms2_ResetAlertVibration clears for the next
 * alert. Tones, motor, LED, timers and alert settings are reached through g_dev, which
 * SetAlertDevice can replace.
 */
#include "handset_app/MMI/sms/sms_alert.h"

#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/MMI/sms/sms_lists.h"
#include "handset_app/MMI/sms/sms_trace.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/settings/set1eep.h"

namespace sms {

namespace {

constexpr uint32_t kDefenceAlertType = 0x8C030103;
constexpr uint8_t kMessageIndicator = 15;

void StartTimer(uint32_t id, uint32_t ticks, uint32_t ms) { lk_StartMmiTimerTicks(id, ticks, 1, ms); }
void StopTimer(uint32_t id) { lk_StopMmiTimer(id); }
void Led(uint8_t on) {
  if (on != 0) hen7_71MelodyLedOn();
  else hen7_72MelodyLedOff();
}
uint8_t InCall() { return (gs_look.v_flag.load() & FL_INCALL) != 0 ? 1 : 0; }
uint8_t Quiet() { return mmi_quiet_mode_onoff.load() != 0 ? 1 : 0; }
uint8_t NoCarKit() { return 0; }
uint8_t Setting(uint8_t index) { return *set1_0read_eeprom(index); }
uint16_t CallAlertType() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_ORVEX_CALL_SETTINGS);
  // The type is stored high byte first: bytes 0x00, 0x03 give 3. A missing block gives 0, the type
  // that plays a tone without vibration.
  return b != nullptr ? static_cast<uint16_t>(b[1] << 8 | b[2]) : 0;
}
uint8_t AlertByte(uint8_t index) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SET_SMS_ALERT);
  return b != nullptr && index <= 2 ? b[index] : 0;
}
void SaveAlertByte(uint8_t index, uint8_t value) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SET_SMS_ALERT);
  if (b == nullptr || index > 2) return;
  uint8_t copy[4] = {b[0], b[1], b[2], b[3]};
  copy[index] = value;
  hfd2_31SaveBlockNameInRamImage(eep::block::HEE_SET_SMS_ALERT, copy);
}

AlertDevice g_dev = DefaultAlertDevice();
uint8_t g_reminder = 0;

void StartReminder() {
  // Converts ms to ticks of 1/128 s, rounded up so the timer never runs short: 150 ms would give
  // (19200 + 999) / 1000 = 20 ticks, not 19.
  g_dev.start_timer(MMI_SMS_ALERT_TIMER, (kReminderMs * 128 + 999) / 1000, kReminderMs);
  g_reminder = 1;
}
void StopReminder() {
  g_dev.stop_timer(MMI_SMS_ALERT_TIMER);
  g_reminder = 0;
}

void Off() {
  g_dev.vibrator(0);
  g_dev.led(0);
}

// One cadence step of the check: on, then off with the step counted.
void CheckStep() {
  if (mmi_vib_on_flag == 0) {
    mmi_vib_on_flag = 1;
    g_dev.vibrator(1);
  } else {
    mmi_vib_on_flag = 0;
    g_dev.vibrator(0);
    // Counting in the off phase means six counts are six complete on/off pairs: twelve calls, the
    // last of which leaves the motor off.
    ++mmi_sms_vib_counter;
  }
  g_dev.start_timer(MMI_SMS_VIB_TIMER, kVibStepTicks, 150);
}

// One step of the new-message alert: the on phases are counted.
void PlayStep() {
  if (mmi_vib_on_flag == 1) {
    mmi_vib_on_flag = 0;
    g_dev.vibrator(0);
  } else {
    mmi_vib_on_flag = 1;
    g_dev.vibrator(1);
    // Counting in the on phase means the sixth count comes on the eleventh call with the motor
    // still running; the caller's closing vibrator(0) ends that last pulse.
    ++mmi_sms_vib_counter;
  }
  g_dev.start_timer(MMI_SMS_VIB_TIMER, kVibStepTicks, 150);
}

uint8_t AlertTone() { return static_cast<uint8_t>(g_dev.alert_byte(0) + kAlertToneBase); }

}  // namespace

AlertDevice DefaultAlertDevice() {
  return AlertDevice{StartTimer, StopTimer,     hmel1_20SendStartMessage_chk, hmel1_SetMultiPolyMelodyVibrator,
                     Led,        InCall,        Quiet,                        NoCarKit,
                     Setting,    CallAlertType, AlertByte,                    SaveAlertByte};
}

void SetAlertDevice(const AlertDevice& device) {
  g_dev = device;
  g_reminder = 0;
}

uint8_t MemoryStatus() {
  const uint16_t sim_free = FreeSimRecords(), me_free = FreeHandsetSlots();
  SMS_TRACE("vl_NbSimFreeSlot(%d), vl_NbMeFreeSlot(%d)", sim_free, me_free);
  uint8_t status = 0;
  if (me_free == 0) status |= kMemHandsetFull;
  // A zero count alone doesn't report a full SIM; the flag, which sms2_UpdateMemoryIndicators sets
  // from its mode argument, must agree.
  if (sim_free == 0 && (gs_look.v_flag2.load() & FL_SMS_CARD_MEMORY_FULL) != 0) {
    SMS_TRACE("SIM FULL");
    status |= kMemSimFull;
  }
  if (UnreadCount() != 0) status |= kMemUnread;
  SMS_TRACE("Check Memory Status(%d)", status);
  return status;
}

uint8_t VibrationSteps() { return mmi_sms_vib_counter; }
uint8_t ReminderRunning() { return g_reminder; }
// Only clears the flag, so that the next ReminderCheck can arm the timer again.
void ReminderExpired() { g_reminder = 0; }

void ReminderCheck() {
  // The running test matters because the check repeats at each cadence step; without it every step
  // would restart the timer and push the reminder back.
  if (g_reminder == 0 && g_dev.alert_byte(2) == 1) StartReminder();
}

uint8_t MessageIndicator() {
  // Tested first, so full stores outrank unread messages. Both must be full: one free handset slot
  // is enough to fall through to the next test.
  if (FreeSimRecords() == 0 && FreeHandsetSlots() == 0) return 2;
  if (UnreadCount() != 0 || (gs_look.v_flag.load() & FL_SMS_NOT_STORED) != 0) return 1;
  return 0;
}

}  // namespace sms

using namespace sms;

void sms2_CheckMemoryStatus(uint8_t alert) {
  const uint8_t status = MemoryStatus();
  // A message that could not be stored counts as well, although MemoryStatus has no bit for it.
  const bool attention = status != 0 || (gs_look.v_flag.load() & FL_SMS_NOT_STORED) != 0;
  // An alert value of 1 forces the signal even when nothing needs attention.
  if (alert != 1 && !attention) return;
  bool active = false;  // a cadence or LED step runs
  if (g_dev.in_call() != 0) {
    g_dev.play(kInCallTone, 1, 2);
  } else if (g_dev.quiet() != 0) {
    if (g_dev.setting(25) == 0 && mmi_sms_vib_counter <= 5) {
      CheckStep();
      active = true;
    }
  } else {
    uint8_t volume = g_dev.setting(0);
    uint16_t type = g_dev.call_alert_type();
    if (g_dev.car_kit() != 0) {
      // A car kit overrides the stored volume, and the non-zero setting lets an unknown alert type
      // reach the defence call below.
      sms_AlertSetting = 1;
      volume = 5;
    }
    const bool full = (status & (kMemHandsetFull | kMemSimFull)) != 0;
    switch (type) {
      case 0:
        if (full) g_dev.play(kMemoryFullTone, volume, 5);
        else g_dev.play(AlertTone(), volume, 0x84);
        break;
      case 1:
        if (mmi_sms_vib_counter < 6) {
          CheckStep();
          active = true;
        }
        break;
      case 2:
        // Vibration comes first, then the tone. The counter stays at 6 afterwards, so later calls
        // go straight to the tone until it is reset.
        if (mmi_sms_vib_counter < 6) {
          CheckStep();
          active = true;
        } else if (HandsetStoreFull() != 0) {
          g_dev.play(kMemoryFullTone, volume, 5);
        } else {
          g_dev.play(AlertTone(), volume, 0x84);
        }
        break;
      case 3:
        // The light stays on through twelve steps of 150 ms, about 1.8 s, and the thirteenth call
        // puts it out. It borrows the vibration counter.
        if (mmi_sms_vib_counter < 12) {
          g_dev.led(1);
          ++mmi_sms_vib_counter;
          g_dev.start_timer(MMI_SMS_VIB_TIMER, kVibStepTicks, 150);
          active = true;
        } else {
          g_dev.led(0);
        }
        break;
      default:
        if (sms_AlertSetting != 0) din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefenceAlertType);
        break;
    }
  }
  // Skipped while a step runs, since it would cut off the pulse or light just started.
  if (!active) Off();
  // A forced alert with nothing outstanding starts no reminder.
  if (attention) ReminderCheck();
}

void sms2_PlayMessageAlert() {
  bool active = false;
  if (g_dev.in_call() != 0) {
    g_dev.play(kInCallTone, 1, 2);
  } else if (g_dev.quiet() != 0) {
    if (g_dev.setting(25) == 0 && mmi_sms_vib_counter <= 5) {
      PlayStep();
      active = true;
    }
  } else {
    const uint8_t volume = g_dev.setting(0);
    switch (g_dev.call_alert_type()) {
      case 0: g_dev.play(AlertTone(), volume, 5); break;
      case 1:
        if (mmi_sms_vib_counter <= 5) {
          PlayStep();
          active = true;
        }
        break;
      case 2:
        if (mmi_sms_vib_counter <= 5) {
          PlayStep();
          active = true;
        } else {
          g_dev.play(AlertTone(), volume, 5);
        }
        break;
      case 3: break;
      default: din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefenceAlertType); break;
    }
  }
  // Also ends the sixth pulse: PlayStep has counted 6 with the motor on, so the next call takes no
  // step and lands here.
  if (!active) g_dev.vibrator(0);
}

// Needed before a new alert: with the counter left at 6, the vibration types would count their
// cadence as already played.
void sms2_ResetAlertVibration() {
  mmi_vib_on_flag = 0;
  mmi_sms_vib_counter = 0;
}

uint8_t sms2_GetAlertSetting(uint8_t index) { return index <= 2 ? g_dev.alert_byte(index) : 0; }

void sms2_SetAlertSetting(uint8_t index, uint8_t value) {
  if (index > 2) return;
  g_dev.save_alert_byte(index, value);
  // sms_AlertSetting mirrors byte 1, so it has to follow the stored value.
  if (index == 1) sms_AlertSetting = value;
  // A change affects only a reminder already running, which is restarted for its full time or
  // stopped. Setting byte 2 to 1 otherwise waits for the next ReminderCheck.
  if (g_reminder == 0) return;
  if (g_dev.alert_byte(2) == 1 && g_dev.alert_byte(1) != 0) StartReminder();
  else StopReminder();
}

void sms2_UpdateMemoryIndicators(uint8_t mode) {
  // Atomic or/and change just the given bit, so other flags in the word survive concurrent
  // updates.
  auto set2 = [](uint32_t bit, bool on) {
    if (on) gs_look.v_flag2.fetch_or(bit);
    else gs_look.v_flag2.fetch_and(~bit);
  };
  set2(FL_SMS_MEMORY_FULL, HandsetStoreFull() != 0);
  set2(FL_SMS_CARD_MEMORY_FULL, (mode & 0x02) != 0);
  if (UnreadCount() != 0) gs_look.v_flag.fetch_or(FL_NEWSMS_SCREEN);
  else gs_look.v_flag.fetch_and(~static_cast<uint32_t>(FL_NEWSMS_SCREEN));
  gs_lk_IndicatorServices.lk_ConvertIndicator(kMessageIndicator, MessageIndicator());
}

void sms2_63ControlMemoryFullIcon() {
  // The MMS side keeps no store of its own yet: its memory is never full.
  gs_look.v_flag2.fetch_and(~static_cast<uint32_t>(FL_MMS_MEMORY_FULL));
}

uint8_t sms2_GetSettingsByte3889() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_VALIDITYPERIODEVALUE);
  return b != nullptr ? b[0] : 0;
}

uint8_t sms2_GetFlag3848() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_BITFIELD2);
  // Tests bit 5 alone: 0x20 or 0xFF gives 1, 0x1F gives 0, and so does a missing block.
  return b != nullptr && (b[0] & 0x20) != 0 ? 1 : 0;
}
