// The MMS engine's timers, clock and sounds: eight private kernel timers of
// the controller process 42 whose expiries become ETSN_Timer events, the
// time of day and the expiry and delivery dates the settings choose, the
// message references, and melodies handed to the media process 44.
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/rtk/rtk.h"
#include "libtessan/Mms/tsnmmslib/Globals/engine_time.h"

struct EngineRequest;
struct MmsDeviceOps;

inline constexpr int kMmsPrivateTimers = 8;
// Periods below 151 ms run 150 ms.
inline constexpr uint32_t kMmsTimerMinimumMs = 150;
inline constexpr uint32_t kMmsResponseTimeoutMs = 3000;
// Reported (without blocking) when a timer is asked with all eight in use;
// the caller gets id 0.
inline constexpr uint32_t kMmsNoFreeTimerDefence = 0xE8002600;
inline constexpr uint32_t kMmsPlayNoteDefence = 0xE8002300;
inline constexpr uint32_t kMmsCancelNoteDefence = 0xE8002200;
// The key tones of a valid and of an invalid key.
inline constexpr uint8_t kMmsKeyToneValid = 0x4E;
inline constexpr uint8_t kMmsKeyToneInvalid = 0x4F;

// 1/128 s ticks of a period after the floor: the whole part of
// ms x 128 / 1000, plus one unless ms is a multiple of 125.
uint32_t mmsdal_TimerTicks(uint32_t ms);

// The private timer table.
void mmsdal1_0InitPrivateTimer();
uint32_t DeviceMMSCreateTimer(uint32_t ms, uint8_t periodic, EngineRequest* handle);
// 1 stopped, or an id no slot holds; 0 for the id of a slot not in use.
int DeviceMMSKillTimer(uint32_t timerId);
// The row handler of MMSDAL_PRIVATE_TIMER1 to 8 in process 42.
const RtkTransition* mmsdal1_1ExpiryPrivateTimer(RtkReceived* r);
void mmsdal1_19KillAllPrivateTimers();
int mmsdal_TimersInUse();

// Clock.
void DeviceMMSGetTime(EngineDateTime* time);
// Milliseconds since midnight, from whole seconds.
uint32_t DeviceGetSystemTick();
uint32_t DeviceGetResponseTimeout();

// Date arithmetic. ComputeDateAndTime normalises a date whose fields had an
// offset added: minutes, hours, days, then months, each carried once.
void mmsdal1_11ComputeDateAndTime(EngineDateTime* date);
// `now` plus the hours, days and months, normalised, into `out`.
void mmsdal1_12SetDateAndTime(const EngineDateTime& now, uint8_t hours, uint8_t days, uint8_t months,
                              EngineDateTime* out);
// The expiry (setting 4) and delivery (setting 5) dates from `now` for a
// setting value; "none" and "immediate" give the zero record.
void mmsdal_ExpiryFrom(const EngineDateTime& now, uint8_t setting, EngineDateTime* out);
void mmsdal_DeliveryFrom(const EngineDateTime& now, uint8_t setting, EngineDateTime* out);
// The same from the clock and the stored settings.
void mmsdal1_13ComputeExpiryTime(EngineDateTime* out);
void mmsdal1_14GetCurrentDateAndTime(EngineDateTime* out);
void DeviceConfigMmsExpiryTime(EngineDateTime* out);
void DeviceConfigMmsDeliverTime(EngineDateTime* out);

// 1, 2, ... 255, 0, 1 ...
uint8_t DeviceMMSGetNextMsgRef();

// Melodies.
// 1 while a play-message confirmation went to the MMI and no exit followed.
extern std::atomic<uint8_t> gv_MmsPlayMessageConfirmed;
extern std::atomic<uint8_t> gv_MmsMelodyIsPlaying;
uint8_t DeviceMMSPlayMelody(int format, const uint8_t* data, uint32_t length, EngineRequest* handle);
void DeviceMMSCancelMelody(uint8_t melodyId);
void DeviceMMSPlayNote();
void DeviceMMSCancelNote();
int DeviceKeyTone(uint8_t keyValid);

// The timer, clock and sound entries of the engine's device table.
void mmsdal_FillTimerOps(MmsDeviceOps* ops);
