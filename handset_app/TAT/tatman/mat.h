// The test-and-trace process MAT (process 34, task 11): numbered engineering
// actions requested by the MMI's editor interface module, each checked
// against its row of the action table, run, and answered with up to seven
// lines of result text; actions of repeat mode 1 run again on a timer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/ids/tat/tat_tables.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

#pragma pack(push, 1)
// MAT_DO_ACTION_REQ.
struct MatDoActionReq {
  RtkMessage header;
  uint16_t action;
  char parameters[32];  // the characters typed after the code, NUL-padded
  uint8_t reserved[2];
};
// MAT_ACTION_OK_IND and MAT_ACTION_OVR_CNF: the result text.
struct MatScreenMsg {
  RtkMessage header;
  uint16_t length;
  char text[106];
};
#pragma pack(pop)
static_assert(sizeof(MatDoActionReq) == 44 && offsetof(MatDoActionReq, action) == 8 &&
              offsetof(MatDoActionReq, parameters) == 10);
static_assert(sizeof(MatScreenMsg) == 116 && offsetof(MatScreenMsg, length) == 8 && offsetof(MatScreenMsg, text) == 10);

constexpr uint8_t kMatTask = kRtkProcessTask[PID_MAT];

// Status of a request.
enum : uint32_t { kTatStatusOk = 0, kTatStatusNone = 1, kTatStatusInvalid = 2, kTatStatusRange = 3 };

extern const RtkTransition s_mat_Idle[];
extern const RtkTransition s_mat_Running[];
extern const RtkTransition s_mat_Common[];

// Task start: the process's instance, Idle with no action.
void mat_Init();

// The process state, read by the result screens and the MMI.
struct TatState {
  uint16_t current_action = kTatNoAction;
  uint16_t last_action = kTatNoAction;
  uint32_t status = kTatStatusOk;
  MatDoActionReq saved{};
};
TatState& tat_State();

// The UI text id of the last personalisation result (577..606), read by the
// MMI when the empty MAT_ACTION_OVR_CNF arrives.
extern uint16_t gv_tat_PersoResult;
// The serving-cell screen counter of the MMI's ed module (0..2).
extern uint8_t v_ed_ScreenCounter;

// Value of parameter field 1..3 of `text` for `action`; sets the status to 2
// when the field is absent or holds a non-digit, to 3 when out of range.
int32_t tat_GetActionParam(const char* text, uint16_t action, int field);
// Runs one request; returns the next state.
const RtkTransition* tat_DoActionReq(const MatDoActionReq* request);
// Records or clears the repeating action; returns the next state.
const RtkTransition* tat_ArmRepeat(uint16_t action, const MatDoActionReq* request);
// Ticks of 1/128 s for a repeat period in ms.
uint32_t tat_RepeatTicks(uint16_t period_ms);

// Sends a block from `sender` to process `to`; a block the kernel leaves
// with the caller (a process no task hosts) is released.
void tat_Post(uint8_t sender, uint8_t to, RtkMessageId id, void* block);

// ---- Result screens -------------------------------------------------------

constexpr size_t kTatLineCells = 15;  // 14 characters and a terminator
constexpr size_t kTatPageLines = 7;
constexpr size_t kTatPageBytes = kTatLineCells * kTatPageLines;
constexpr size_t kTatPages = 5;
extern char tat_PageBuffer[kTatPages][kTatPageBytes];

void tat_FillPages(uint8_t mode);
// Writes `text` into line 1..7 of page 1..5 at column 0.., cut at 14 cells.
void tat_PutLine(int page, int line, const char* text, int column = 0);
void tat_SendScreen(const char* text, uint16_t length);
void tat_SendScreenOnce(const char* text, uint16_t length);
uint16_t tat_LinesLength(const char* text, int count);
uint16_t tat_PadLines(char* text, int count);
const char* tat_SignedToText(int32_t value);
const char* tat_UnsignedToText(uint32_t value);
void tat_ShowTextLine(uint16_t index);
const char* tat_ShowTextWithValue(uint16_t index, const char* value);
void tat_ShowFailure(uint16_t index);
void tat_ShowCommandExecuted();
// Sends page 1..5 of the page buffer as a formatted screen.
void tat_SendPage(int page);
// The empty MAT_ACTION_OVR_CNF carrying a personalisation result.
void tat_SendPersoResult(uint16_t text_id);

// ---- Actions of the other groups -----------------------------------------

// The SIM-lock operations: each writes its result code and answers.
void tat_RunLockAction(uint16_t action, const char* key, const char* code);
void tat_ShowLockStatus();
// The personalisation checks 601..606 of actions 128..149.
void tat_PersonalisationAction(uint16_t action, const char* parameters);
// Handset screens and service actions; false when the number is not one.
bool tat_HandsetAction(uint16_t action, const MatDoActionReq* request);
// The answer of a block read.
const RtkTransition* tat_OnBlockRead(RtkReceived* received);

// ---- Radio-layer actions ---------------------------------------------------

// The layer-1 statistics, zero at start; only action 90 writes them.
struct TatL1Stats {
  struct Channels {
    uint32_t fch, sch, ccch, bcch_serving, bcch_neighbour, pdtch, pdtch_sent, ptcch, pccch, pbcch, f_pccch, f_pbcch;
  };
  Channels ok, ko;
  uint16_t sync_ho, async_ho, ho_fail, tch, sdcch;
  uint8_t bs_pa_mfrms;
  uint16_t is_bcch_re, reselections, dedicated, dsf, rlt;
  uint32_t toi_n, toi_p;
  uint32_t debug[6];
  uint16_t pi51, pi52, resel_pi51, resel_pi52, pi_dsc, pi_config, paging_action, split_pg_cycle, nc_mode, dl, ul_dyn,
      ul_ext_dyn, ul_fix, mac_mode, dl_action, dl_alloc_tn, ul_action, ul_alloc_tn, ul_dl_ctr_tn, ext_meas, int_meas,
      nc12_meas, psi_decode, read_near_b, pack_reest, sch_req, si_decode, dl_sing_bloc, full_pccch, rep_alloc,
      ul_sing_blk, upd_f_pccch, upd_ta_tx, stop_prach, pck_stp_rach, pck_mult_ctx, upd_trans, pdch_rel, pck_tst_mod;
};
extern TatL1Stats tat_L1Stats;

// The power management's sleep and calibration values the screens show
// (nothing in this system fills them; action 90 clears the current ones).
struct TatCalibration {
  uint16_t total = 0, l1 = 0;
  uint32_t foi = 0;
  uint16_t temperature = 0;
};
struct TatSleepTimes {
  uint32_t sleep = 0, request = 0, awake = 0;  // TDMA frames
};
struct TatSleepValues {
  TatCalibration last_switch_off, current;
  TatSleepTimes since_switch_off, previous;
};
extern TatSleepValues tat_Sleep;

// The radio-layer actions; false when the number is not one.
bool tat_RadioAction(uint16_t action, const MatDoActionReq* request);
// Layout A of the serving-cell screen: seven lines of 15 bytes into
// `buffer` (at least 105 bytes); sends nothing.
void tat_BuildServingCellText(char* buffer);
// The stop request of the layer-1 test `last` (11..15, 22) to MIS.
void tat_StopLayer1Test(uint16_t last);
// An answer of MIS.
const RtkTransition* tat_OnLayer1Answer(RtkReceived* received);
