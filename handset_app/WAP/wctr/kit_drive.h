// The WAP control's drive of the browser kit (post an event and run the
// kit until it is idle), its start, and the porting calls that give the kit
// its time base, its one timer, random bytes, the model, debug output,
// error reports, call placing and activation notices. All on the WAP
// control task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/hw/date/clk_date.h"
#include "handset_app/rtk/rtk.h"

struct BrowserDevOps;

// The kit's heap size and the runs of one drive.
constexpr uint32_t kWctrKitHeapBytes = 0x80000;
constexpr int kWctrDriveCalls = 152;
// The elapsed-time clock: a kernel timer of 549749 ticks that wraps the
// count, and the milliseconds one wrap stands for.
constexpr uint32_t kWctrClockWrapTicks = 549749;
constexpr uint32_t kWctrWrapMillis = 4294912;
constexpr uint32_t kWctrMaxWraps = 990;
constexpr int kWctrErrorRing = 20;
constexpr size_t kWctrDialChars = 80;

// The porting-interface revision text handed to the kit's start.
const char* wctr_PortingRevisions();

// Posts one event without driving the kit; the entry's result.
int16_t wcr_Post(uint16_t event_class, uintptr_t code);
// Posts one event; when the kit takes it (0), drives the kit. The entry's
// result, low 8 bits.
uint8_t wcr_PostAndRun(uint16_t event_class, uintptr_t code);
// Called with every event posted and the kit's answer (traces, tests).
using WctrPostObserver = void (*)(uint16_t event_class, uintptr_t code, int result);
void wctr_SetPostObserver(WctrPostObserver observer);
// Runs the kit until idle (1), a further run answers other than 0, or 152
// runs; the last result, low 8 bits.
uint8_t wcr_DriveKit();

// The keys that seal the credential wallet's passwords and the provisioned
// proxy passwords, each made from the device key for its use alone (32
// bytes); 0 when the device key cannot be had.
int wctr_WalletKey(uint8_t key[32]);
int wctr_ProxySecretKey(uint8_t key[32]);

// Restarts the elapsed-time clock and starts the kit in a fresh heap (the
// previous start's heap is freed). The kit's result.
int wcr3_3FctClientInit();
void wcr3_121ClientTerminate();
// The kit's side of a session suspended and resumed: a management session
// waiting for its confirmation keeps the rest of its time-out meanwhile.
void wcr3_KitSuspend();
void wcr3_KitResume();
// Frees the kit heap (at the process's end).
void wctr_FreeKitHeap();

// Timer expiries, from the WAP control process.
void wctr_OnBrowserTimer();
void wctr_OnClockWrap();
void wctr_StopClock();
bool wctr_KitTimerRunning();
RtkTimerId wctr_BrowserTimerId();
RtkTimerId wctr_ClockWrapTimerId();

uint32_t wctr_ElapsedMilliseconds();
// The last date and time the clock process gave.
void wctr_SetClockRecord(PackedDateTime value);

// The terminate cause that DevDeactivate reports (then 6).
void wctr_SetTerminateCause(uint8_t cause);
uint8_t wctr_TerminateCause();

// The porting calls.
uint32_t wctr_DevGetTickCount();
uint32_t wctr_DevCurrentTimeSeconds();
void wctr_DevTimerSchedule(uint32_t ms);
void wctr_DevTimerCancel();
void wctr_DevGenerateRandomBytes(uint8_t* buffer, size_t length);
void wctr_DevDebugLog(const char* text);
void wctr_DevReportError(int16_t type, int16_t file, uint16_t line);
const char* wctr_ErrorName(uint16_t type);
// The filtered dial text sent to the MMI (shown there, dialled on the
// user's OK); 1 when sent, 0 when nothing was left to dial.
int wctr_DevCall(const char* number);
void wctr_DevDeactivate();
void wctr_DevActivate(int reason);
void wctr_DevBrowserReset();

struct WctrErrorReport {
  int16_t type;
  int16_t file;
  uint16_t line;
};
// The error ring and its next index.
const WctrErrorReport* wctr_ErrorRing(uint8_t* next);

// Puts the calls above into the kit's porting table.
void wctr_KitDriveFill(BrowserDevOps* ops);
