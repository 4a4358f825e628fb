// The message alert: the tone, the vibration cadence on MMI_SMS_VIB_TIMER,
// the light-only LED steps, the 2-minute reminder, the memory status and
// the look engine's indicator flags. Runs on the MMI task.
#pragma once

#include <cstdint>

namespace sms {

// Memory status bits.
enum : uint8_t { kMemHandsetFull = 0x01, kMemSimFull = 0x02, kMemUnread = 0x04 };

inline constexpr uint32_t kVibStepTicks = 20;
inline constexpr uint32_t kReminderMs = 120000;
inline constexpr uint8_t kAlertToneBase = 134;
inline constexpr uint8_t kMemoryFullTone = 0xAC;
inline constexpr uint8_t kInCallTone = 0x70;

// What the alert drives and reads; the defaults are the handset's own, a
// test installs its own.
struct AlertDevice {
  void (*start_timer)(uint32_t id, uint32_t ticks, uint32_t ms);
  void (*stop_timer)(uint32_t id);
  void (*play)(uint8_t melody, uint8_t volume, uint8_t mode);
  void (*vibrator)(uint8_t on);
  void (*led)(uint8_t on);
  uint8_t (*in_call)();
  uint8_t (*quiet)();
  uint8_t (*car_kit)();
  uint8_t (*setting)(uint8_t index);  // settings index (0 melody level, 25 quiet alert)
  uint16_t (*call_alert_type)();
  uint8_t (*alert_byte)(uint8_t index);  // block 0x0F49 bytes 0..2
  void (*save_alert_byte)(uint8_t index, uint8_t value);
};
AlertDevice DefaultAlertDevice();
void SetAlertDevice(const AlertDevice& device);

uint8_t MemoryStatus();
// The vibration step counter and the reminder's state.
uint8_t VibrationSteps();
uint8_t ReminderRunning();
// A reminder expiry: the timer is no longer running.
void ReminderExpired();
// Indicator 15: 2 flashing when nothing is free, 1 unread or look flag
// bit 22, else 0.
uint8_t MessageIndicator();
// Starts the reminder when it is not running and block byte 2 is 1.
void ReminderCheck();

}  // namespace sms

void sms2_CheckMemoryStatus(uint8_t alert);
void sms2_PlayMessageAlert();
void sms2_ResetAlertVibration();
uint8_t sms2_GetAlertSetting(uint8_t index);
void sms2_SetAlertSetting(uint8_t index, uint8_t value);
void sms2_UpdateMemoryIndicators(uint8_t mode);
void sms2_63ControlMemoryFullIcon();
uint8_t sms2_GetSettingsByte3889();
uint8_t sms2_GetFlag3848();
