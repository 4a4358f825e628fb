#include "handset_app/TAT/tatman/mat.h"

#include <cstring>

#include "handset_app/TAT/tatman/tat_profiles.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/rtk/rtk_timer.h"

uint16_t gv_tat_PersoResult = 0;
uint8_t v_ed_ScreenCounter = 0;
TatSleepValues tat_Sleep{};

namespace {

TatState g_state;
constexpr RtkTimerId kRepeatTimer = MAT_REPEAT_TIMER;
constexpr RtkMessageId kRepeatExpiry = RtkTimerMessage(MAT_REPEAT_TIMER);
constexpr uint32_t kDefBlockingEngineering = 0x637307EE;
constexpr BlockName kRamDumpBlock = eep::block::HEE_SETTINGS_RAM_DUMP_ON;
uint8_t g_display_mode = 0;

bool Unassigned(uint16_t a) { return a > 204 || a == 100 || (a >= 162 && a <= 164) || (a >= 194 && a <= 199); }

void SendToSelf(const MatDoActionReq& request) {
  auto* m = static_cast<MatDoActionReq*>(RtkGetMemory(sizeof(MatDoActionReq)));
  if (m == nullptr) return;
  std::memcpy(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), reinterpret_cast<const uint8_t*>(&request) + sizeof(RtkMessage),
              sizeof(MatDoActionReq) - sizeof(RtkMessage));
  tat_Post(PID_MAT, PID_MAT, MAT_DO_ACTION_REQ, m);
}

void ToggleRamDump() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kRamDumpBlock);
  if (b == nullptr) return;
  uint8_t copy[4];
  std::memcpy(copy, b, sizeof copy);
  copy[0] = copy[0] == 1 ? 0 : 1;
  hfd2_31SaveBlockNameInRamImage(kRamDumpBlock, copy);
  tat_FillPages(32);
  tat_PutLine(1, 1, copy[0] == 1 ? "RAM Dump: On" : "RAM Dump: Off");
  tat_FillPages(1);
  tat_SendPage(1);
}

void RunAction(uint16_t a, const MatDoActionReq* request) {
  TatState& s = g_state;
  const TatActionRow& row = tat_ActionTable[a];
  if (row.width[0] != 0 && !(a >= 128 && a <= 149) && a != 202) {
    const int32_t value = tat_GetActionParam(request->parameters, a, 1);
    if (s.status != kTatStatusOk) return;
    if (a == 12 && !((value >= 0 && value <= 123) || (value >= 512 && value <= 885) || (value >= 975 && value <= 1023))) {
      s.status = kTatStatusRange;
      return;
    }
  }
  if (a >= 128 && a <= 149) {
    tat_PersonalisationAction(a, request->parameters);
    return;
  }
  if (a == 127) {
    tat_ShowLockStatus();
    return;
  }
  switch (a) {
    case 1:
      tat_SendScreen(tat_ShowTextWithValue(4, tat_UnsignedToText(0)), 105);
      return;
    case 25:
      g_display_mode = g_display_mode == 0 ? 1 : 0;
      break;
    case 165:
      ToggleRamDump();
      return;
    case 178:
      din3_0GeneralDefense(1, kDefBlockingEngineering);
      return;
    default:
      break;
  }
  if (tat_RadioAction(a, request)) return;
  if (tat_LoadOperatorProfiles(a)) return;
  if (!tat_HandsetAction(a, request)) tat_ShowCommandExecuted();
}

}  // namespace

TatState& tat_State() { return g_state; }

void tat_Post(uint8_t sender, uint8_t to, RtkMessageId id, void* block) {
  if (block == nullptr) return;
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, sender), RtkAddress(0, to), id, block) != RtkOk) RtkReleaseMemory(block);
}

uint32_t tat_RepeatTicks(uint16_t period_ms) {
  uint32_t ticks = static_cast<uint32_t>(period_ms) * 128u / 1000u;
  if (period_ms % 125 != 0) ++ticks;
  return ticks;
}

int32_t tat_GetActionParam(const char* text, uint16_t action, int field) {
  if (action >= kTatActionCount || field < 1 || field > 3) {
    g_state.status = kTatStatusInvalid;
    return 0;
  }
  const TatActionRow& row = tat_ActionTable[action];
  const int w = row.width[field - 1];
  if (w == 0) {
    g_state.status = kTatStatusInvalid;
    return 0;
  }
  int start = 0;
  for (int i = 0; i < field - 1; ++i) start += row.width[i];
  int64_t value = 0;
  for (int i = 0; i < w; ++i) {
    const char c = start + i < 32 ? text[start + i] : '\0';
    if (c < '0' || c > '9') {
      g_state.status = kTatStatusInvalid;
      return 0;
    }
    value = value * 10 + (c - '0');
  }
  if (value < row.minimum[field - 1] || value > row.maximum[field - 1]) g_state.status = kTatStatusRange;
  return static_cast<int32_t>(value);
}

const RtkTransition* tat_ArmRepeat(uint16_t action, const MatDoActionReq* request) {
  const uint16_t mode = action < kTatActionCount ? tat_ActionTable[action].repeat_mode : uint16_t{kTatRunOnce};
  if (mode == kTatRepeatTimed || mode == kTatRepeatHeld) {
    g_state.saved = *request;
    g_state.current_action = action;
    if (mode == kTatRepeatTimed)
      RtkStartTimer(kRepeatTimer, kMatTask, tat_RepeatTicks(tat_ActionTable[action].period_ms), 1);
    return s_mat_Running;
  }
  g_state.current_action = kTatNoAction;
  RtkStopTimer(kRepeatTimer);
  return s_mat_Idle;
}

const RtkTransition* tat_DoActionReq(const MatDoActionReq* request) {
  const uint16_t a = request->action;
  if (a != 23) g_state.last_action = a;
  g_state.status = kTatStatusOk;
  const RtkTransition* next = tat_ArmRepeat(a, request);
  if (Unassigned(a)) {
    g_state.status = kTatStatusNone;
  } else if (a == 23) {
    // The stop of a layer-1 test names the stopped test.
    const uint16_t last = g_state.last_action;
    if (last == 11 || last == 12 || last == 13 || last == 14 || last == 15 || last == 22) {
      tat_StopLayer1Test(last);
      tat_ShowFailure(18);
      g_state.last_action = 23;
    } else {
      g_state.last_action = 23;
      tat_ShowFailure(0);
    }
  } else {
    RunAction(a, request);
  }
  if (g_state.status != kTatStatusOk) tat_ShowFailure(static_cast<uint16_t>(g_state.status));
  return next;
}

namespace {

const RtkTransition* OnDoAction(RtkReceived* r) {
  size_t size = 0;
  if (!RtkIsLiveBlock(r->message, &size) || size < sizeof(MatDoActionReq)) return nullptr;
  MatDoActionReq copy;
  std::memcpy(&copy, r->message, sizeof copy);
  copy.parameters[sizeof copy.parameters - 1] = '\0';
  return tat_DoActionReq(&copy);
}

const RtkTransition* OnStop(RtkReceived*) {
  g_state.current_action = kTatNoAction;
  RtkStopTimer(kRepeatTimer);
  return s_mat_Idle;
}

bool Repeating() {
  const uint16_t a = g_state.current_action;
  return a < kTatActionCount && tat_ActionTable[a].repeat_mode != kTatRunOnce;
}

const RtkTransition* OnRepeat(RtkReceived*) {
  if (Repeating()) SendToSelf(g_state.saved);
  return nullptr;
}

const RtkTransition* OnToggleRx(RtkReceived*) {
  if (!Repeating()) return nullptr;
  MatDoActionReq copy = g_state.saved;
  copy.action = copy.action == 25 ? 26 : 25;
  SendToSelf(copy);
  return nullptr;
}

const RtkTransition* ToIdle(RtkReceived*) { return s_mat_Idle; }

}  // namespace

const RtkTransition s_mat_Common[] = {
    RtkRow(MAT_DO_ACTION_REQ, OnDoAction, kRtkFromHandler),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_CNF, tat_OnBlockRead, kRtkFromHandler),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, ToIdle, kRtkFromHandler),
    RtkRow(MIS_AUDIO_TEST_CNF, tat_OnLayer1Answer, kRtkFromHandler),
    RtkRow(MIS_AFC_DAC_CNF, tat_OnLayer1Answer, kRtkFromHandler),
    RtkRow(MIS_TX_BURST_CNF, tat_OnLayer1Answer, kRtkFromHandler),
    RtkRow(MIS_TX_LEVEL_CNF, tat_OnLayer1Answer, kRtkFromHandler),
    RtkRow(MIS_CHANNEL_CNF, tat_OnLayer1Answer, kRtkFromHandler),
    RtkDefaultRow(nullptr, nullptr),
};

const RtkTransition s_mat_Idle[] = {
    RtkRow(MAT_STOP_REPEAT_REQ, nullptr, nullptr),
    RtkRow(kRepeatExpiry, nullptr, nullptr),
    RtkRow(MAT_REPEAT_NOW_REQ, nullptr, nullptr),
    RtkRow(MAT_TOGGLE_RX_LEVEL_REQ, nullptr, nullptr),
    RtkContinueRow(s_mat_Common),
};

const RtkTransition s_mat_Running[] = {
    RtkRow(MAT_STOP_REPEAT_REQ, OnStop, kRtkFromHandler),
    RtkRow(kRepeatExpiry, OnRepeat, nullptr),
    RtkRow(MAT_REPEAT_NOW_REQ, OnRepeat, nullptr),
    RtkRow(MAT_TOGGLE_RX_LEVEL_REQ, OnToggleRx, nullptr),
    RtkContinueRow(s_mat_Common),
};

void mat_Init() {
  g_state = TatState{};
  gv_tat_PersoResult = 0;
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_MAT, &instance);
}
