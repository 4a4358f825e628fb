// The editor process: its state, the editor slots and the key routing.
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/edp/edp2pars.h"
#include "handset_app/PROT/spv/edp/edp4_p9.h"
#include "handset_app/PROT/spv/edp/edp_kinds.h"
#include "handset_app/PROT/spv/edp/edp_send.h"
#include "handset_app/PROT/spv/edp/edp_text.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint32_t kDefPriority = 0x67000800;
constexpr uint32_t kDefReset = 0x67000B00;

// The editor of edp_GetCurrentCursor: the one the last init request opened.
EdpEditor* g_cursor_editor = nullptr;

#define EDP_TRACE(...) EDP_TRACE_AT("edp0", __VA_ARGS__)

void ResetSlot(EdpEditor* ed) {
  *ed = EdpEditor{};
  ed->s.kind = kEdpKindFree;
}

void ResetAll() {
  for (EdpEditor& ed : g_edp.editors) {
    if (ed.p9_field != nullptr || ed.p9_state != nullptr) {
      auto guard = p9_Guard();
      p9_ReleaseClient(&ed);
    }
    if (ed.text != nullptr) RtkReleaseMemory(ed.text);
    if (ed.masked != nullptr) RtkReleaseMemory(ed.masked);
    if (ed.config != nullptr) RtkReleaseMemory(ed.config);
    ResetSlot(&ed);
  }
  edp_ReleasePool();
  g_edp.diffusion = 0;
  g_edp.current = -1;
  g_edp.access_level = 2;
  g_cursor_editor = nullptr;
}

EdpEditor* Current() {
  if (g_edp.current < 0 || g_edp.current >= kEdpEditorCount) return nullptr;
  EdpEditor* ed = &g_edp.editors[g_edp.current];
  return ed->s.kind == kEdpKindFree ? nullptr : ed;
}

int8_t HighestUsed() {
  for (int8_t i = kEdpEditorCount - 1; i >= 0; --i) {
    if (g_edp.editors[i].s.kind != kEdpKindFree) return i;
  }
  return -1;
}


void SendRestoreKeyboard(const EdpEditor* ed) {
  if (ed->s.kind == kEdpPhoneTone) return;
  if (ed->s.left_key != 0) {
    edp_SendKbd({0, 6, ed->s.left_key, ed->s.right_key, 3, 11, 12, 2});
  } else {
    edp_SendKbd({0, 6, 6, 7, 3, 11, 12, 2});
  }
}

void KeyboardStep(const EdpEditor* ed) {
  SendRestoreKeyboard(ed);
  if (ed->state == kEdpActif && edp_IsPhoneKind(ed->s.kind) && (edp_Flags(ed) & kEdpToneKeyboard) != 0) {
    edp_SendToneKeyboard(ed);
  }
}

void StopEditor(EdpEditor* ed) {
  SendRestoreKeyboard(ed);
  if (edp_IsPredictive(ed->s.kind)) edp4_DestroyP9Client(ed);
  if (edp_IsMultiTap(ed->s.kind) || edp_IsPredictive(ed->s.kind) || ed->s.kind == kEdpHex) {
    edp1_113ReinitIndexTable(ed, false);
  }
  if (ed->text != nullptr) RtkReleaseMemory(ed->text);
  if (ed->config != nullptr) RtkReleaseMemory(ed->config);
  if (ed->masked != nullptr) RtkReleaseMemory(ed->masked);
  ResetSlot(ed);
  g_edp.current = HighestUsed();
  g_cursor_editor = nullptr;
}

EdpEditor* SlotById(uint8_t id) { return id < kEdpEditorCount ? &g_edp.editors[id] : nullptr; }

// ---- Rows ---------------------------------------------------------------------

const RtkTransition* KeyPressed(RtkReceived* r) {
  edp_TakeOrigin(r);
  uint8_t type = edp_Param(r->message, 8), value = edp_Param(r->message, 9);
  EdpEditor* ed = Current();
  if (ed != nullptr && ed->state == kEdpActif) {
    const EdpKindRow& row = edp_KindRow(ed->s.kind);
    const uint32_t flags = edp_Flags(ed);
    if (type == kEdpKeyClear && row.clear != nullptr && (flags & kEdpClearOnKeyInfo) == 0) {
      if (edp_Status(ed) == kEdpStatusEmpty) {
        edp1_105ForwardKeyInfo(0);
      } else {
        row.clear(ed, 0);
      }
    }
  } else {
    EDP_TRACE("\t\t\tNo editor active, forward key press...");
  }
  uint8_t out[2];
  edp_ConvertStarHash(&type, &value);
  out[0] = type, out[1] = value;
  edp_SendKey(APPI_EDP_KEY_PRESSED_IND, out[0], out[1], 0, 0);
  return nullptr;
}

const RtkTransition* KeyReleased(RtkReceived* r) {
  edp_TakeOrigin(r);
  uint8_t out[2];
  edp_KeyForMmi(edp_Param(r->message, 8), edp_Param(r->message, 9), out);
  edp_SendKey(APPI_EDP_KEY_RELEASED_IND, out[0], out[1], 0, 0);
  return nullptr;
}

// The key step of a predictive editor and what its result sends.
void PredictiveKey(EdpEditor* ed, EdpKeyInfo key) {
  if (ed->add_word != 0 && ed->add_word != kEdpAddWordRuns) {
    edp_ForwardKeyInfoOf(key.type, key.press, key.digit, 1);
    return;
  }
  const uint16_t result =
      ed->s.kind == kEdpTessan ? edp4_TsnKeyInfo(ed, EdpTsnCause::kKey, &key) : edp4_P9KeyInfo(ed, &key);
  switch (result) {
    case 0: edp_ForwardKeyInfoOf(key.type, key.press, key.digit, 1); break;
    case 2: edp4_SendModeChangeInd(0, ed); break;
    case 5: edp4_SendModeChangeInd(1, ed); break;
    case 14: edp4_SendModeChangeInd(2, ed); break;
    case 0xFF00: break;
    default: edp_Echo(ed); break;
  }
}

const RtkTransition* KeyInfo(RtkReceived* r) {
  edp_TakeOrigin(r);
  const uint8_t type = edp_Param(r->message, 8), press = edp_Param(r->message, 9), digit = edp_Param(r->message, 10);
  EdpEditor* ed = Current();
  if (ed != nullptr) ed->last_key_info = press;
  if (ed == nullptr || ed->state != kEdpActif) {
    EDP_TRACE("\t\t\tNo editor active, forward key info...");
    edp1_105ForwardKeyInfo(1);
    return nullptr;
  }
  if (edp_IsPredictive(ed->s.kind)) {
    PredictiveKey(ed, {type, press, digit});
    return nullptr;
  }
  const uint8_t code = edp_Hooks().editor_type_code != nullptr ? edp_Hooks().editor_type_code() : 0;
  if (code == 'Y' || code == 'E' || code == 'K') {
    if (ed->s.kind == kEdpPhone3) edp1_105ForwardKeyInfo(1);
    return nullptr;
  }
  const EdpKindRow& row = edp_KindRow(ed->s.kind);
  const uint32_t flags = edp_Flags(ed);
  if (ed->s.left_key != 0 && type == ed->s.left_key) {
    if (row.left != nullptr) row.left(ed, press);
  } else if (ed->s.right_key != 0 && type == ed->s.right_key) {
    if (row.right != nullptr) {
      edp_Tone(kEdpToneClick);
      row.right(ed, press);
    }
  } else if (ed->s.case_key2 != 0 && type == ed->s.case_key2) {
    edp_Tone(kEdpToneClick);
    edp1_111ChangeUpperLowercase(ed, 0);
  } else if (ed->s.case_key != 0 && type == ed->s.case_key) {
    edp1_111ChangeUpperLowercase(ed, 0x80);
  } else if (type == kEdpKeyClearAll) {
    if (row.clear == nullptr) {
      edp1_105ForwardKeyInfo(1);
    } else if (edp_Status(ed) == kEdpStatusEmpty) {
      edp1_105ForwardKeyInfo(0);
    } else {
      edp_Tone(kEdpToneClick);
      row.clear(ed, 1);
    }
  } else if (type == kEdpKeyClear) {
    if (row.clear == nullptr) {
      edp1_105ForwardKeyInfo(1);
    } else if ((flags & kEdpClearOnKeyInfo) != 0) {
      if (ed->text[0] == '\0') {
        // The empty field passes the key on as a clear-all long press.
        uint8_t out[4];
        edp_KeyInfoForMmi(kEdpKeyClearAll, 1, 0, out, 0);
        edp_SendKey(APPI_EDP_KEY_INFO_IND, out[0], out[1], out[2], out[3]);
      } else if ((ed->s.kind == kEdpPhone || ed->s.kind == kEdpPhoneTone) && ed->cursor == 0) {
        edp1_105ForwardKeyInfo(0);
      } else {
        edp_Tone(kEdpToneClick);
        row.clear(ed, 0);
      }
    }
  } else if (type == kEdpKeyDigit) {
    if (row.add != nullptr) {
      edp_Tone(kEdpToneClick);
      row.add(ed, digit, press);
    } else {
      edp_Tone(kEdpToneError);
    }
  } else if (type == kEdpKeyStar) {
    if ((flags & kEdpStarInput) != 0 && row.add != nullptr) {
      edp_Tone(kEdpToneClick);
      row.add(ed, kEdpKeyStar, press);
    } else {
      edp1_105ForwardKeyInfo(1);
    }
  } else if (type == kEdpKeyHash) {
    if ((flags & kEdpHashInput) != 0 && row.add != nullptr) {
      edp_Tone(kEdpToneClick);
      row.add(ed, kEdpKeyHash, press);
    } else {
      edp1_105ForwardKeyInfo(1);
    }
  } else if ((type == kEdpKeyUp || type == kEdpKeyDown) && (ed->s.kind == kEdpIpAddress || ed->s.kind == kEdpHex)) {
    edp_Tone(kEdpToneError);
  } else {
    edp1_105ForwardKeyInfo(1);
  }
  return nullptr;
}

const RtkTransition* ChangeKbdConfig(RtkReceived* r) {
  RtkHoldMemory(r->message);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_EDP), RtkAddress(0, PID_HKBD), MOBI_HKBD_CONFIG_REQ, r->message);
  return nullptr;
}

const RtkTransition* DiffuseKbdEvents(RtkReceived* r) {
  edp_TakeOrigin(r);
  const uint8_t on = edp_Param(r->message, 12) != 0 ? 1 : 0;
  const uint8_t bit = RtkPidOf(r->message->tx) == PID_MMI ? 1 : 2;
  g_edp.diffusion = static_cast<uint8_t>(on != 0 ? (g_edp.diffusion | bit) : (g_edp.diffusion & ~bit));
  EDP_TRACE("\tEDP - MMI Requests Diffuse = %d,  AMI Requests Diffuse = %d,   Inst = %d", g_edp.diffusion & 1,
            (g_edp.diffusion >> 1) & 1, edp_AnswerInstance());
  edp_Answer(APPI_EDP_DIFF_KBD_EVENT_CNF, upv0_2BuildSpvMessage(0));
  return nullptr;
}

// The state layout of APPI_EDP_CHANGE_EDITOR_STATE_CNF.
void SendStateCnf(EdpEditor* ed) {
  auto* m = static_cast<EdpStateCnf*>(RtkGetMemory(kEdpAnswerSize));
  if (m == nullptr) return;
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, kEdpAnswerSize - sizeof(RtkMessage));
  m->state = kEdpActif;
  m->cursor = ed->cursor;
  m->cursor_type = edp4_GetCursorType(ed);
  edp4_GetP9State(ed, &m->p9);
  m->word_length = ed->word_length;
  const char* text = edp_IsPhoneKind(ed->s.kind) && ed->masked != nullptr ? ed->masked : ed->text;
  m->length = edp_IsPredictive(ed->s.kind) ? ed->length : edp_Len(ed);
  m->status = edp_Status(ed);
  m->editor_id = edp_SlotOf(ed);
  m->remaining = ed->remaining;
  std::snprintf(m->text, sizeof(m->text), "%s", text);
  edp_Answer(APPI_EDP_CHANGE_EDITOR_STATE_CNF, m);
}

const RtkTransition* ChangeState(RtkReceived* r) {
  edp_TakeOrigin(r);
  if (Current() == nullptr) {
    EDP_TRACE("\nEDP - ***CHANGE STATE ERROR***");
    edp_Answer(APPI_EDP_CHANGE_EDITOR_STATE_ERR, upv0_2BuildSpvMessage(0));
    return nullptr;
  }
  const int8_t remembered = g_edp.current;
  const uint8_t id = edp_Param(r->message, 12), requested = edp_Param(r->message, 13);
  EdpEditor* ed = SlotById(id);
  if (ed == nullptr || ed->s.kind == kEdpKindFree) {
    // No open editor of that id: nothing to switch.
    edp_Answer(APPI_EDP_CHANGE_EDITOR_STATE_ERR, upv0_2BuildSpvMessage(0));
    return nullptr;
  }
  g_edp.current = static_cast<int8_t>(id);
  ed->state = requested == 1 || requested == 2 ? kEdpActif : kEdpSuspended;
  if (ed->state == kEdpSuspended) g_edp.current = remembered;
  if (edp_IsPredictive(ed->s.kind)) {
    EditP9StateChange(ed->state, ed);
  } else {
    KeyboardStep(ed);
  }
  if (requested == 1) SendStateCnf(ed);
  return nullptr;
}

void SendInitCnf(EdpEditor* ed) {
  auto* m = static_cast<EdpInitCnf*>(RtkGetMemory(kEdpAnswerSize));
  if (m == nullptr) return;
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, kEdpAnswerSize - sizeof(RtkMessage));
  m->cursor = ed->cursor;
  m->cursor_type = edp4_GetCursorType(ed);
  m->word_length = ed->word_length;
  m->length = edp_IsPredictive(ed->s.kind) ? ed->length : edp_Len(ed);
  m->status = edp_Status(ed);
  m->editor_id = edp_SlotOf(ed);
  m->remaining = ed->remaining;
  edp4_GetP9State(ed, &m->p9);
  const char* text = edp_IsPhoneKind(ed->s.kind) && ed->masked != nullptr ? ed->masked : ed->text;
  std::snprintf(m->text, sizeof(m->text), "%s", text);
  edp_Answer(APPI_EDP_INIT_EDITOR_CNF, m);
}

const RtkTransition* InitEditor(RtkReceived* r) {
  edp_TakeOrigin(r);
  int8_t slot = -1;
  for (int8_t i = 0; i < kEdpEditorCount; ++i) {
    if (g_edp.editors[i].s.kind == kEdpKindFree) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    EDP_TRACE("\tEDP - Execute edp1_60SearchFirstFreeEditor - No Editor free");
    edp_Answer(APPI_EDP_INIT_EDITOR_ERR, upv0_2BuildSpvMessage(0));
    return nullptr;
  }
  EdpEditor* ed = &g_edp.editors[slot];
  ResetSlot(ed);
  const RtkMessage* m = r->message;
  EdpSettings s{};
  if (m->length >= offsetof(EdpInitEditorReq, text)) {
    std::memcpy(&s, reinterpret_cast<const uint8_t*>(m) + offsetof(EdpInitEditorReq, settings), sizeof(s));
  }
  if (s.kind >= kEdpKindFree) s.kind = kEdpAlpha;  // no such kind: a plain text field
  ed->s = s;
  g_edp.current = slot;
  g_cursor_editor = ed;
  if (slot != 0) SendRestoreKeyboard(ed);
  // Room for a full number with its '+' and the terminator.
  uint32_t size = s.counting_mode != 0 ? s.capacity + 2u : 3u * s.capacity + 9u;
  if (s.kind == kEdpPassword) size += 80;
  if (size > 0xFFF0) size = 0xFFF0;
  ed->text_size = static_cast<uint16_t>(size);
  ed->text = static_cast<char*>(RtkGetMemory(ed->text_size));
  if (ed->text == nullptr) {
    ResetSlot(ed);
    g_edp.current = HighestUsed();
    g_cursor_editor = nullptr;
    edp_Answer(APPI_EDP_INIT_EDITOR_ERR, upv0_2BuildSpvMessage(0));
    return nullptr;
  }
  std::memset(ed->text, 0, ed->text_size);
  // The initial text: as much as the block holds, at most capacity + 1 bytes.
  const char* initial = reinterpret_cast<const char*>(m) + offsetof(EdpInitEditorReq, text);
  const size_t have = m->length > offsetof(EdpInitEditorReq, text) ? m->length - offsetof(EdpInitEditorReq, text) : 0;
  size_t take = strnlen(initial, have);
  const size_t limit = static_cast<size_t>(s.capacity) + 1 < ed->text_size ? s.capacity + 1u : ed->text_size - 1u;
  if (take > limit) take = limit;
  if (take >= ed->text_size) take = ed->text_size - 1u;
  std::memcpy(ed->text, initial, take);
  ed->text[take] = '\0';
  ed->state = kEdpActif;
  const EdpKindRow& row = edp_KindRow(ed->s.kind);
  if (row.init != nullptr) row.init(ed);
  const uint8_t code = edp_Hooks().editor_type_code != nullptr ? edp_Hooks().editor_type_code() : 0;
  if (code == 'Y' || code == 'E') ed->cursor = 0;
  SendInitCnf(ed);
  if (edp_TraceOn()) {
    // The text of a number or a password is traced masked.
    char shown[41];
    const bool secret = edp_IsPhoneKind(ed->s.kind) || ed->s.kind == kEdpPassword;
    const size_t n = strnlen(ed->text, sizeof shown - 1);
    if (secret) {
      std::memset(shown, '*', n);
      shown[n] = '\0';
    } else {
      std::memcpy(shown, ed->text, n);
      shown[n] = '\0';
    }
    EDP_TRACE("\tEDP - Editor is initialized: type = %d, Str = \"%s\", Instance = %d", ed->s.kind, shown,
              edp_AnswerInstance());
  }
  return nullptr;
}

const RtkTransition* EndEditor(RtkReceived* r) {
  edp_TakeOrigin(r);
  const uint8_t id = edp_Param(r->message, 12);
  if (id == kEdpEndAll) {
    for (int8_t i = HighestUsed(); i >= 0; i = HighestUsed()) StopEditor(&g_edp.editors[i]);
    edp_Answer(APPI_EDP_END_EDITOR_CNF, upv0_2BuildSpvMessage(0));
    return nullptr;
  }
  EdpEditor* cur = Current();
  if (id == kEdpEndCurrent || (cur != nullptr && id == g_edp.current)) {
    if (cur != nullptr) StopEditor(cur);
    edp_Answer(APPI_EDP_END_EDITOR_CNF, upv0_2BuildSpvMessage(0));
    EdpEditor* next = Current();
    if (next == nullptr) {
      EDP_TRACE("\tEDP - Editor is stopped - No editor is active");
    } else {
      EDP_TRACE("\tEDP - Editor is stopped - One other editor active");
      KeyboardStep(next);
    }
    return nullptr;
  }
  const int8_t former = g_edp.current;
  EdpEditor* ed = SlotById(id);
  if (ed != nullptr && ed->s.kind != kEdpKindFree) {
    g_edp.current = static_cast<int8_t>(id);
    StopEditor(ed);
  }
  edp_Answer(APPI_EDP_END_EDITOR_CNF, upv0_2BuildSpvMessage(0));
  g_edp.current = former;
  if (EdpEditor* back = Current()) KeyboardStep(back);
  return nullptr;
}

const RtkTransition* ChangePriority(RtkReceived* r) {
  edp_TakeOrigin(r);
  const uint8_t id = edp_Param(r->message, 12);
  EdpEditor* ed = SlotById(id);
  if (ed == nullptr || ed->s.kind == kEdpKindFree) {
    din3_0GeneralDefense(DIN3_BLOCKING, kDefPriority | id);
  } else {
    g_edp.current = static_cast<int8_t>(id);
    KeyboardStep(ed);
  }
  edp_Answer(APPI_EDP_CHANGE_EDITOR_PRIORITY_CNF, upv0_2BuildSpvMessage(1, id));
  return nullptr;
}

const RtkTransition* ChangeCapsMode(RtkReceived* r) {
  edp_TakeOrigin(r);
  EdpEditor* ed = Current();
  if (ed != nullptr && ed->s.kind == kEdpAlpha) {
    ed->s.mode = edp_Param(r->message, 12);
    edp_Answer(APPI_EDP_CHANGE_CAPS_MODE_CNF, upv0_2BuildSpvMessage(0));
  } else {
    edp_Answer(APPI_EDP_CHANGE_CAPS_MODE_ERR, upv0_2BuildSpvMessage(0));
  }
  return nullptr;
}

const RtkTransition* ResetEditor(RtkReceived* r) {
  edp_TakeOrigin(r);
  const uint8_t id = edp_Param(r->message, 12);
  EdpEditor* ed = SlotById(id);
  if (ed == nullptr || ed->s.kind == kEdpKindFree) {
    din3_0GeneralDefense(DIN3_BLOCKING, kDefReset | id);
    return nullptr;
  }
  g_edp.current = static_cast<int8_t>(id);
  const EdpKindRow& row = edp_KindRow(ed->s.kind);
  if (row.clear != nullptr) row.clear(ed, 2);
  edp1_64SendIndicate(ed, APPI_EDP_RESET_EDITOR_CNF, true);
  return nullptr;
}

void EndAlphaNumTimeout(RtkMessageId id, bool for_timer) {
  EdpEditor* ed = Current();
  if (ed == nullptr) return;
  if (edp_IsPredictive(ed->s.kind)) {
    {
      auto guard = p9_Guard();
      p9_MakeCurrent(ed->p9_field, ed->p9_state);
      if (for_timer) {
        p9_FireTimer(p9_EdpTimerId());
      } else {
        p9_CommitMultitap();
      }
      if (ed->s.kind == kEdpTessan) {
        edp4_TsnKeyInfo(ed, EdpTsnCause::kMultitapTimer, nullptr);
      } else {
        ConvertP9Info(ed);
      }
    }
    edp_SetAnswerAddress(PID_MMI, edp_AnswerInstance());
    edp1_64SendIndicate(ed, id, true);
    EDP_TRACE("\tEDP -<P9> Done edp0_100EndAlphaNumTimeout Cur = %d", ed->cursor);
    return;
  }
  if (ed->s.kind == kEdpHex || edp_IsMultiTap(ed->s.kind)) {
    if (ed->mt_pending != 0 && ed->cursor != kEdpCursorFull) ed->cursor = static_cast<uint16_t>(ed->cursor + 1);
    ed->mt_pending = 0;
    edp1_113ReinitIndexTable(ed, for_timer);
    edp_SetAnswerAddress(PID_MMI, edp_AnswerInstance());
    edp1_64SendIndicate(ed, id, true);
  }
}

const RtkTransition* StopAlphaNumTimeout(RtkReceived* r) {
  edp_TakeOrigin(r);
  EndAlphaNumTimeout(APPI_EDP_STOP_ALPHANUM_TIMEOUT_CNF, false);
  return nullptr;
}

const RtkTransition* AlphaNumTimeoutExpiry(RtkReceived* r) {
  edp_TakeOrigin(r);
  edp_SetAnswerAddress(PID_MMI, static_cast<uint8_t>(r->timer_id() >> 24));
  EndAlphaNumTimeout(APPI_EDP_EDITOR_ECHO_IND, true);
  return nullptr;
}

const RtkTransition* TsnPackedTimer(RtkReceived* r) {
  edp_TakeOrigin(r);
  EdpEditor* ed = Current();
  if (ed != nullptr && ed->s.kind == kEdpTessan) edp4_TsnKeyInfo(ed, EdpTsnCause::kPackedTimer, nullptr);
  return nullptr;
}

const RtkTransition* P9MenuRsp(RtkReceived* r) {
  edp_TakeOrigin(r);
  EdpEditor* ed = Current();
  if (ed == nullptr || !edp_IsPredictive(ed->s.kind)) return nullptr;
  const uint8_t menu_type = edp_Param(r->message, offsetof(EdpP9MenuMsg, type));
  const uint8_t selection = edp_Param(r->message, offsetof(EdpP9MenuMsg, selection));
  edp_SetAnswerAddress(PID_MMI, edp_AnswerInstance());
  const bool stepped = edp4_SetP9Mode(ed, menu_type, selection);
  if (ed->s.kind == kEdpTessan && !stepped) edp4_TsnKeyInfo(ed, EdpTsnCause::kMenuAnswer, nullptr);
  return nullptr;
}

const RtkTransition* ChangeAccessLevel(RtkReceived* r) {
  g_edp.access_level = edp_Param(r->message, 8);
  return nullptr;
}

const RtkTransition* DefaultMsg(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return nullptr;
  EDP_TRACE("\nEDP - Execute edp0_20DefaultMsg - Message is forwarding");
  RtkHoldMemory(r->message);
  const uint8_t instance = RtkInstanceOf(r->message->tx);
  rap1_1SendAppiMessage(PID_EDP, 0, PID_MMI, instance, r->message->op, r->message);
  return nullptr;
}

}  // namespace

const RtkTransition s_edp_State[] = {
    RtkRow(MOBI_HKBD_KEY_PRESSED_IND, KeyPressed, nullptr),
    RtkRow(MOBI_HKBD_KEY_RELEASED_IND, KeyReleased, nullptr),
    RtkRow(MOBI_HKBD_KEY_INFO_IND, KeyInfo, nullptr),
    RtkRow(APPI_EDP_CHANGE_KBD_CONFIG_REQ, ChangeKbdConfig, nullptr),
    RtkRow(APPI_EDP_DIFF_KBD_EVENT_REQ, DiffuseKbdEvents, nullptr),
    RtkRow(APPI_EDP_CHANGE_EDITOR_STATE_REQ, ChangeState, nullptr),
    RtkRow(APPI_EDP_INIT_EDITOR_REQ, InitEditor, nullptr),
    RtkRow(APPI_EDP_END_EDITOR_REQ, EndEditor, nullptr),
    RtkRow(APPI_EDP_CHANGE_EDITOR_PRIORITY_REQ, ChangePriority, nullptr),
    RtkRow(APPI_EDP_CHANGE_CAPS_MODE_REQ, ChangeCapsMode, nullptr),
    RtkRow(APPI_EDP_RESET_EDITOR_REQ, ResetEditor, nullptr),
    RtkRow(APPI_EDP_STOP_ALPHANUM_TIMEOUT_REQ, StopAlphaNumTimeout, nullptr),
    RtkRow(APPI_EDP_P9_ENTERMENU_RSP, P9MenuRsp, nullptr),
    RtkRow(APPI_EDP_ACTIVATION_EXT_IND, edp2_1StartActivationExterne, kRtkFromHandler),
    RtkRow(MAT_ACC_LEV_IND, ChangeAccessLevel, nullptr),
    RtkRow(EDP_ALPHANUM_EDIT_TIMEOUT, AlphaNumTimeoutExpiry, nullptr),
    RtkRow(EDP_TSN_PACKED_TIMER, TsnPackedTimer, nullptr),
    RtkDefaultRow(DefaultMsg, nullptr),
};

extern "C" void edp0_0Init(void) {
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_EDP, &instance);
  if (instance > 1) {
    std::printf("\nEDP - Execute edp0_0Init   ERROR Instance ID !!!!!!!!!");
    std::fflush(stdout);
    return;
  }
  ResetAll();
  p9_Resources().load();
  p9_SetDefaultCallbacks(p9_EngineRequest, p9_ReadLdbData, p9_CheckChar);
  RtkSetInstanceData(PID_EDP, instance, &g_edp);
}

uint8_t edp_GetAccessLevel() { return g_edp.access_level; }

uint16_t edp_GetCurrentCursor() { return g_cursor_editor != nullptr ? g_cursor_editor->cursor : kEdpCursorFull; }

uint16_t edp_SetCurrentCursor(uint16_t cursor, uint16_t field_position) {
  if (g_cursor_editor != nullptr) g_cursor_editor->cursor = cursor;
  return field_position;
}

uint8_t edp_CurrentKind() {
  const EdpEditor* ed = Current();
  return ed != nullptr ? ed->s.kind : kEdpKindFree;
}
const char* edp_CurrentText() {
  const EdpEditor* ed = Current();
  return ed != nullptr && ed->text != nullptr ? ed->text : "";
}
int8_t edp_CurrentSlot() { return g_edp.current; }
