// The network supervisor SPN (process 21, task 9): the MMI's entry to the
// network side. It relays the MMI's Wi-Fi requests to WIFI and the answers
// back, keeps the registration state with its history, checks the link,
// passes the SIP side's registration reports on and draws the start-up
// progress line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"

constexpr uint8_t kSpnPid = PID_SPN;
constexpr uint8_t kSpnModule = 0x6A;
constexpr uint8_t kSpnTask = 9;

// Timers (their expiry messages are the low 16 bits).
constexpr RtkMessageId kSpnLinkCheckMsg = RtkTimerMessage(TIMER_LINK_CHECK);
constexpr RtkMessageId kSpnProvCheckMsg = RtkTimerMessage(TIMER_PROV_CHECK);
constexpr RtkTimerId kSpnProfileWaitTimer = RtkMakeTimerId(0, PID_SPN, TIMER_SPN_PROFILE_SELECT_WAIT);
constexpr RtkTimerId kSpnProgressTimer = RtkMakeTimerId(0, PID_CYC, CYC_REFRESH_REGISTRATION_DISPLAY_IND);
constexpr uint32_t kSpnLinkCheckTicks = 1280;   // 10 s
constexpr uint32_t kSpnLinkCheckActiveTicks = 256;
constexpr uint32_t kSpnFirstCheckTicks = 128;
// The wait for the cancelled procedure's end before a profile selection
// (one look a second) gives up after this many looks.
constexpr int kSpnProfileWaitLooks = 60;

// Message layouts (offsets from the block's start).
constexpr uint16_t kSpnScanListSize = 3984;
constexpr size_t kSpnScanCountAt = 12;
constexpr uint16_t kSpnRegistStartSize = 136;
constexpr uint16_t kSpnProvReqSize = 56;
constexpr uint16_t kSpnProfileSelectSize = 52;
constexpr size_t kSpnProfileIndexAt = 48;
constexpr uint16_t kSpnNearbySize = 48;
constexpr size_t kSpnNearbyChannelAt = 44;
constexpr size_t kSpnNearbyFactoryAt = 45;
constexpr uint16_t kSpnEapSize = 256;
constexpr size_t kSpnEapFields[3] = {12, 93, 174};
constexpr size_t kSpnEapFieldSize = 81;
constexpr uint16_t kSpnNoRegSize = 15;
constexpr uint8_t kSpnCauseSelect = 68;
constexpr uint8_t kSpnCause = 2;
constexpr uint16_t kSpnRegIndSize = 108;
constexpr size_t kSpnRegMccAt = 12, kSpnRegMncAt = 14, kSpnRegLacAt = 16, kSpnRegCellAt = 18;
constexpr size_t kSpnRegStateAt = 20;
constexpr size_t kSpnRegSsidAt = 22;
constexpr uint16_t kSpnStatusSize = 96;
constexpr size_t kSpnStatusTextAt = 12;
constexpr size_t kSpnStatusTextMax = 74;
constexpr size_t kSpnStatusValueAt = 88;
constexpr size_t kSpnStatusKindAt = 92;
constexpr size_t kSpnStatusModeAt = 93;
constexpr uint16_t kSpnStatusBlock = eep::block::HEE_ORGANIZER_TIME_SYNC;
constexpr uint16_t kSpnSmallSize = 16;

// The states, in the order of the unexpected-event report.
extern const RtkTransition s_spn_WaitInitData[];
extern const RtkTransition s_spn_Idle[];
extern const RtkTransition* const kSpnStates[];

// One registration-state change.
struct SpnRegHistoryRecord {
  uint8_t used, second, minute, hour, day, month, year;
  int32_t state;
};
constexpr int kSpnHistorySize = 100;

struct SpnData {
  int32_t previous = 0;
  uint32_t link_checks = 1;
  uint32_t link_check_started = 0;
  uint32_t reg_failures = 0;
  uint32_t dhcp = 0;
  uint16_t mcc = 0xFFFF, mnc = 0xFFFF, lac = 0xFFFF, cell = 0xFFFE;
  int history_index = -1;
  SpnRegHistoryRecord history[kSpnHistorySize] = {};
  // A profile selection waiting for the cancelled procedure to end.
  bool select_pending = false;
  uint32_t select_profile = 0;
  int select_looks = 0;
  uint8_t radio_mode = 0;
};
// Task 9's (and the tests') view.
const SpnData& spn_Data();

extern "C" {
// Task 9's start: the instance, then the first link-check timer.
void spn0_0Init(void);
uint16_t spn1_GetServingMcc(void);
uint16_t spn1_GetServingMnc(void);
// The console command "disp_reg".
void spn_PrintRegStateHistory(void);
// The start-up progress line, on each expiry of the progress tick (CYC).
void spn_ProgressTicker(const void* message);
}
// The progress line for the current procedure step (empty when none).
void spn_ComposeProgressLine(char* out, size_t size);
