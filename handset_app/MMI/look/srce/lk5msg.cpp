// The look message store.
#include "handset_app/MMI/look/srce/lk5msg.h"

#include <cstdio>

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kTraceId = 27;
constexpr uint8_t kTraceIdSms = 8;

struct Entry {
  LkEvent event;
  bool used;
};
Entry g_store[kLkStoreSize];

bool NeverReplayed(uint16_t id) {
  return id == MOBI_AMR_RAM_PLAYBACK_CNF || id == MOBI_AMR_RAM_PLAYBACK_ERR || id == MOBI_AMR_RAM_RECORD_CNF ||
         id == APPI_STREAMING_SERVICE_STOP_CNF || id == APPI_STREAMING_SERVICE_STOP_ERR;
}

void Free(Entry& e) {
  if (e.event.message != nullptr) RtkReleaseMemory(e.event.message);
  e = Entry{};
}

// The user-event block of the waiting script names the entry.
bool UserEventMatch(const LkEvent& e) {
  const MccRecord* current = gs_look.s_me.p_mcc;
  const LkScript* script = lk_ScriptOf(current);
  if (script == nullptr) return false;
  for (const MccRecord* r = current; r-- > script->first;) {
    if (r->v_ctrl_code == MCC_USER_EVENT_START) break;
    if (r->v_attrib1 == 4) continue;
    if (r->v_ctrl_code == MCC_USER_EVENT && e.kind == 0 && r->v_attrib2 == e.v_OpType) return true;
    if (r->v_ctrl_code == MCC_USER_TIMER && e.kind != 0 &&
        (static_cast<uint32_t>(r->v_attrib2) << 16 | r->v_attrib3) == e.timer_id) {
      return true;
    }
  }
  return false;
}

bool Passes(const LkEvent& e, uint16_t filter) {
  const uint16_t f = filter & static_cast<uint16_t>(~LK_FILTER_NO_BROWSER);
  const uint8_t sender = RtkPidOf(e.sender);
  if (e.kind == 0 && NeverReplayed(e.v_OpType)) return false;
  bool pass;
  if (gs_look.s_me.state == MCC_BSRP_S) {
    pass = gs_lk_Services.lk_IsModuleReply(&e, gs_look.s_me.p_mcc) != 0;
  } else if (f == LK_FILTER_CNF_ERR) {
    pass = e.msg_class == LK_CLASS_CNF || e.msg_class == LK_CLASS_ERR;
  } else if (f == LK_FILTER_SPC_IND) {
    pass = e.msg_class == LK_CLASS_IND && sender == PID_SPC;
  } else if (f == LK_FILTER_IND_NO_BATTERY) {
    pass = e.msg_class == LK_CLASS_IND && e.v_OpType != APPI_PAP_BAT_FIELD_STATUS_IND;
  } else if (f == LK_FILTER_USER_EVENTS) {
    const MccRecord* current = gs_look.s_me.p_mcc;
    pass = (e.kind == 0 && e.v_OpType == APPI_EDP_KEY_INFO_IND) || UserEventMatch(e) ||
           current == nullptr || current->v_attrib1 != 4;
  } else {
    pass = (e.msg_class & f) != 0;
  }
  if (!pass || e.kind != 0) return pass;
  if ((filter & LK_FILTER_NO_STK) != 0 && sender == PID_STK) return false;
  if ((filter & LK_FILTER_NO_BROWSER) != 0 && (sender == PID_WCTR || sender == 56)) return false;
  return true;
}

// An MMS send or retrieve message that is not restored in this walk.
bool MmsHeldBack(const LkEvent& e, uint16_t filter) {
  const uint16_t f = filter & static_cast<uint16_t>(~LK_FILTER_NO_BROWSER);
  if (e.kind != 0 || f == LK_FILTER_USER_EVENTS || gs_look.v_MsgRestorePermission != 0) return false;
  if (RtkPidOf(e.sender) != PID_MMS) return false;
  const unsigned op = (e.v_OpType >> 3) & 0x3F;
  return op == 0 || op == 1 || op == 2 || op == 4;
}

}  // namespace

void lk5_CompactStore() {
  unsigned to = 0;
  for (unsigned i = 0; i < kLkStoreSize; ++i) {
    Entry& e = g_store[i];
    if (e.used && e.event.consumed != 0) Free(e);
    if (!e.used) continue;
    if (to != i) {
      g_store[to] = e;
      e = Entry{};
    }
    ++to;
  }
}

void lk5_0StoreMsg(const LkEvent* event) {
  lk5_CompactStore();
  if (event == nullptr || (event->kind == 0 && NeverReplayed(event->v_OpType))) return;
  for (Entry& e : g_store) {
    if (e.used) continue;
    e.event = *event;
    e.event.consumed = 0;
    e.used = true;
    if (e.event.message != nullptr) RtkHoldMemory(e.event.message);
    if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0) {
      tra1_3trace(kTraceIdSms, "lk5_0StoreMsg(OP:%x)", event->v_OpType);
    }
    return;
  }
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefStoreFull);
}

void lk5_0StoreMsg() { lk5_0StoreMsg(&p_mes); }

bool lk5_1GetStoredMsg(uint16_t filter, LkEvent* out) {
  lk5_CompactStore();
  bool found = false;
  for (Entry& e : g_store) {
    if (!e.used || e.event.consumed != 0) continue;
    if (!Passes(e.event, filter)) continue;
    if (MmsHeldBack(e.event, filter)) {
      if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) {
        upv2_0SpvTraceAt(134, "lk5msg", __LINE__, "Send or Retrieve Message do not restore. <0x%x>",
                         e.event.v_OpType);
      }
      continue;
    }
    e.event.consumed = 1;
    *out = e.event;
    out->consumed = 0;
    if (gv_mcc_print_flag != 0) {
      std::printf("\tMMI - Restore - Execute lk5_1GetStoredMsg (%s)\n",
                  e.event.p_DebugString != nullptr ? e.event.p_DebugString : "");
    }
    if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0) {
      tra1_3trace(kTraceId, "\tMMI - Execute lk5_1GetStoredMsg (p_mes->p_DebugString)");
      tra1_3trace(kTraceId, "Message restored(OP_TYPE: 0x%04x, Debug==%s==)", e.event.v_OpType,
                  e.event.p_DebugString != nullptr ? e.event.p_DebugString : "");
    }
    found = true;
    break;
  }
  if (gs_look.v_UpdateIdleScreen == 1) gs_look.idle_redraw_carry = 1;
  return found;
}

void lk5_ClearStore() {
  for (Entry& e : g_store) {
    if (e.used) Free(e);
  }
}

unsigned lk5_StoredCount() {
  unsigned n = 0;
  for (const Entry& e : g_store) n += e.used ? 1 : 0;
  return n;
}

const LkEvent* lk5_StoredEvent(unsigned index) {
  return index < kLkStoreSize && g_store[index].used ? &g_store[index].event : nullptr;
}
