// The interpreter loop, script start and reset, the call stack, the
// interpreter's own opcodes and the script-name history.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/console/console.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/trace/trace.h"

std::atomic<uint8_t> gv_mcc_print_flag{0};
std::atomic<uint8_t> gv_mcc_func_print_flag{0};

namespace {

constexpr uint8_t kTraceId = 27;

LkRecordLookup g_lookup = nullptr;

void SpvTrace(const char* text) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) {
    upv2_0SpvTraceAt(kTraceId, "lk_common", __LINE__, "%s", text);
  }
}

void TraceRecord(const MccRecord* r) {
  std::printf("   %-23s mcc(0x%" PRIxPTR ") : att1:%d,\tatt2:%d,\tatt3:%d,\tatt4:%d,\tlink:0x%x\r\n",
              lk_GetMccOpcodeName(r->v_ctrl_code), reinterpret_cast<uintptr_t>(r), r->v_attrib1,
              r->v_attrib2, r->v_attrib3, r->v_attrib4, static_cast<unsigned>(r->p_link));
}

// MCC_ZERO_S: no script runs; the event goes to the root stage.
uint8_t McZeroS(LkMeState* me) {
  me->branch_taken = 0;
  me->wait_sub_state = 0;
  return MCC_TO_ROOT;
}

// MCC_START: every script starts with an empty call stack.
uint8_t McStart(LkMeState* me) {
  me->call_depth = 0;
  return MCC_CONTINUE;
}

const LkMccRegistration kInterpreterOpcodes{
    {MCC_ZERO_S, McZeroS},
    {MCC_START, McStart},
};

// Gives the script up with a non-blocking defence.
uint8_t GiveUp(uint32_t code, uint8_t result) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, code);
  lk2_11init_menu_edit_fsm();
  return result;
}

struct HistoryEntry {
  bool taken;
  char name[64];
};
HistoryEntry g_history[kLkMccHistorySize];
int g_history_index = -1;

}  // namespace

void mcc_TogglePrintFlag() {
  gv_mcc_print_flag = gv_mcc_print_flag != 0 ? 0 : 1;
  std::printf(gv_mcc_print_flag != 0 ? "mcc print_flag set\n" : "mcc print_flag reset\n");
}

void mcc_ToggleFuncPrintFlag() {
  gv_mcc_func_print_flag = gv_mcc_func_print_flag != 0 ? 0 : 1;
  std::printf(gv_mcc_func_print_flag != 0 ? "gv_mcc_func_print_flag set\n" : "gv_mcc_func_print_flag reset\n");
}

void lk_SetRecordLookup(LkRecordLookup lookup) { g_lookup = lookup; }

uint8_t lk_RunInterpreter() {
  LkMeState* me = &gs_look.s_me;
  uint32_t executed = 0;
  for (;;) {
    if (me->state > kMccLastOpcode) {
      // An unknown state: reset rather than refuse every later event.
      SpvTrace("\tMMI - Unknown state -> EXIT");
      return GiveUp(kLkDefUnknownState, MCC_TAKEN);
    }
    const uint8_t result = lk_CallMccHandler(me->state, me);
    if (result != MCC_CONTINUE) return result;
    if (me->p_mcc == nullptr || lk_ScriptOf(me->p_mcc) == nullptr) {
      SpvTrace("\tMMI - Script cursor outside the scripts -> EXIT");
      return GiveUp(kLkDefUnknownState, MCC_TO_ROOT);
    }
    if (++executed > kLkRecordLimit) {
      SpvTrace("\tMMI - Script runs without waiting -> EXIT");
      return GiveUp(kLkDefRecordLimit, MCC_TO_ROOT);
    }
    me->state = me->p_mcc->v_ctrl_code;
    if (g_lookup != nullptr) g_lookup(me->p_mcc);
    if (gv_mcc_func_print_flag != 0) TraceRecord(me->p_mcc);
  }
}

uint8_t lk2_12start_menu_edit_fsm(const MccRecord* script, const char* text) {
  if (script == nullptr) return MCC_CONTINUE;
  LkMeState& me = gs_look.s_me;
  me.state = MCC_START;
  me.p_mcc = script;
  if (text != nullptr) {
    lk3_0InitEditBuffer();
    lk3_2WriteEditBuffer(text);
  }
  return lk_RunInterpreter();
}

void lk2_11init_menu_edit_fsm() {
  LkMeState& me = gs_look.s_me;
  me.state = MCC_ZERO_S;
  me.wait_sub_state = 0;
  me.event_mask = kLkAllEventClasses;
  lk3_0InitEditBuffer();
}

uint8_t get_current_me_state() { return gs_look.s_me.state; }

void lk_EndScript(LkMeState* me) {
  me->state = MCC_ZERO_S;
  me->wait_sub_state = 0;
  me->call_depth = 0;
  me->event_mask = kLkAllEventClasses;
}

bool lk_PushCall(LkMeState* me, const MccRecord* caller) {
  if (me->call_depth >= kLkCallStackSize) {
    SpvTrace("\tMMI - Call stack overflow");
    din3_0GeneralDefense(DIN3_BLOCKING, kLkDefCallStackFull);
    lk2_11init_menu_edit_fsm();
    return false;
  }
  me->call_stack[me->call_depth] = LkCallEntry{caller, me->branch_taken};
  ++me->call_depth;
  return true;
}

bool lk_PopCall(LkMeState* me, const MccRecord** caller) {
  if (me->call_depth == 0) return false;
  --me->call_depth;
  const LkCallEntry& e = me->call_stack[me->call_depth];
  *caller = e.caller;
  me->branch_taken = e.branch_taken;
  return true;
}

uint8_t lk_UnbuiltOpcode(LkMeState* me, uint8_t opcode) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) {
    upv2_0SpvTraceAt(kTraceId, "lk_common", __LINE__, "\tMMI - %s not built -> EXIT", lk_GetMccOpcodeName(opcode));
  }
  (void)me;
  return GiveUp(kLkDefUnbuiltOpcode, MCC_TO_ROOT);
}

uint8_t lk_CallMccHandler(uint8_t state, LkMeState* me) {
  LkMccHandler handler = lk_GetMccHandler(state);
  if (handler == nullptr) return lk_UnbuiltOpcode(me, state);
  return handler(me);
}

void lk8_TrackMcc(const char* name) {
  g_history_index = g_history_index >= static_cast<int>(kLkMccHistorySize) - 1 ? 0 : g_history_index + 1;
  HistoryEntry& e = g_history[g_history_index];
  e.taken = true;
  std::snprintf(e.name, sizeof e.name, "%s", name != nullptr ? name : "");
}

unsigned lk8_MccHistoryNames(const char* out[kLkMccHistorySize]) {
  unsigned n = 0;
  for (unsigned k = 1; k <= kLkMccHistorySize; ++k) {
    const unsigned i = static_cast<unsigned>(g_history_index + static_cast<int>(k)) % kLkMccHistorySize;
    if (g_history[i].taken) out[n++] = g_history[i].name;
  }
  return n;
}

void lk8_DispMccHistory() {
  const char* names[kLkMccHistorySize];
  const unsigned n = lk8_MccHistoryNames(names);
  std::printf("=============================\n");
  for (unsigned i = 0; i < n; ++i) std::printf("%d.\t%s \n", static_cast<int>(i), names[i]);
}

void lk8_ClearMccHistory() {
  for (HistoryEntry& e : g_history) e.taken = false;
}

namespace {
void CmdPrint(const std::vector<std::string>&) { mcc_TogglePrintFlag(); }
void CmdFuncPrint(const std::vector<std::string>&) { mcc_ToggleFuncPrintFlag(); }
void CmdHistory(const std::vector<std::string>&) { lk8_DispMccHistory(); }
}  // namespace

void lk8_AddConsoleCommands() {
  static const ConsoleCommand kCommands[] = {
      CONSOLE_COMMAND("mccprint", CmdPrint, 0),
      CONSOLE_COMMAND("mccfprint", CmdFuncPrint, 0),
      CONSOLE_COMMAND("disp_mcc", CmdHistory, 0),
  };
  console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]);
}
