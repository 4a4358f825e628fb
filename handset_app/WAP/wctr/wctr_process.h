// The WAP control process WCTR (process 47, task 21): the browsing session.
// It starts the kit, feeds it events (queued until the kit takes them),
// keeps its timer and clock, talks to WNET about the network side, keeps
// the browser's cache file through SPA, and answers the MMI.
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

extern const RtkTransition s_wcr_Terminated[];
extern const RtkTransition s_wcr_Init[];
extern const RtkTransition s_wcr_Deactivated[];
extern const RtkTransition s_wcr_Activated[];
extern const RtkTransition s_wcr_Suspended[];
extern const RtkTransition s_wcr_Restart[];

// Creates the instance and clears the session (task 21's start-up).
void wctr_InitProcess();

// Status flags.
constexpr uint8_t kWctrCanClientBeAccessed = 0x20;
constexpr uint8_t kWctrQueueDrained = 0x10;
constexpr uint8_t kWctrQueueMax = 10;
// Inactivity ticks per minute, and the time-out a 0 setting becomes.
constexpr uint32_t kWctrTicksPerMinute = 7680;
constexpr uint16_t kWctrDefaultInactivityMinutes = 120;
// The cache file's application and name.
constexpr uint16_t kWctrCacheApplication = 1793;
constexpr const char kWctrCacheName[] = "23456";
constexpr uint16_t kWctrCacheNotFound = 0xB403;
// The semaphore that wakes an MMS controller task waiting for the WAP side.
constexpr uint8_t kMmsSemWap = 23;

extern "C" {
extern uint8_t v_HandlingSession;
extern std::atomic<uint8_t> gv_MmsWapMmsTaskPending;
extern uint8_t gv_MmsNumWapSession;
extern uint8_t gv_BrowserActivated;
extern uint8_t gv_WAPCapsChanged;
extern uint16_t gv_terminate_cause;
}

// The kit takes events (MC_WCTR_CAN_CLIENT_BE_ACCESSED).
bool wctr_KitAccessible();
uint8_t wctr_StatusFlags();
uint8_t wctr_QueueLength();
// The access-point bearer event {44, bearer} and the network-error event
// {10, error | bearer bits}.
void wcr3_31SendToBrowserApnBearerEvent();
void wcr3_32SendToBrowserNetErrorEvent(uint16_t error);
// Sets the go-to URL from the selected profile's home page (1 to 81 characters).
void wcr_GotoUrlFromHomePage();
// The state name and the state dump trace.
const char* wcr_StateName();
void wcr_PrintStateDump();
// The MMI's browser-hidden flag: a cache reset then only posts {40, 1}.
void wctr_SetBrowserHidden(bool hidden);
// Inactivity start for the MMI's WAP module.
void wctr_StartInactivity();
// The blink step and stop of the WAP UI; the start shows the cursor's
// first phase and arms the timer.
void wctr_BlinkStep();
void wctr_BlinkStop();
void wctr_BlinkStart();
// The inactivity timer is armed.
bool wctr_InactivityArmed();
// The browsing session is suspended (the state), or a plug-in download
// waits for the browser (the download suspend flag).
bool wctr_InSuspendedState();
bool wctr_DownloadSuspended();
