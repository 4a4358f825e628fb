// The editor process's data and the steps its files share.
#include "handset_app/PROT/spv/edp/edp_send.h"

#include "handset_app/PROT/spv/edp/edp4_state.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

EdpInstance g_edp{};
const RtkMessage* g_edp_message = nullptr;

namespace {

constexpr uint32_t kAlphaTimeoutTicks = 256;  // 2 s

EdpMmiHooks g_hooks{};
// Answers go to this application and instance.
uint8_t g_answer_app = PID_MMI;
uint8_t g_answer_instance = 0;

#define EDP_TRACE(...) EDP_TRACE_AT("edp0", __VA_ARGS__)

// The flags of each kind (the kinds' operations are in edp_kinds.cpp).
constexpr uint32_t kKindFlags[26] = {
    0x28000000, 0xEA200000, 0xEA200000, 0xE8200000, 0xE8200000, 0xE9600000, 0xEC000000, 0xC8000000, 0x08800000,
    0x08800000, 0x08800000, 0xC8000000, 0xC8000000, 0x68080000, 0xE8100000, 0xE8000000, 0x68000000, 0x28000000,
    0xEC000000,
    0xEC000000, 0xEC000000, 0xEC000000, 0xEC000000, 0xEC000000, 0xEC100000, 0xEC000000,
};

}  // namespace

void edp_ConvertStarHash(uint8_t* type, uint8_t* value) {
  if (*type == kEdpKeyStar) {
    EDP_TRACE("\tEDP - Change Key * to Digit *");
    *type = kEdpKeyDigit;
    *value = kEdpKeyStar;
  } else if (*type == kEdpKeyHash) {
    EDP_TRACE("\tEDP - Change Key # to Digit #");
    *type = kEdpKeyDigit;
    *value = kEdpKeyHash;
  }
}

uint32_t edp_KindFlags(uint8_t kind) { return kind < 26 ? kKindFlags[kind] : 0; }

uint8_t edp_Param(const RtkMessage* m, unsigned offset) {
  if (m == nullptr || m->length <= offset) return 0;
  return reinterpret_cast<const uint8_t*>(m)[offset];
}

void edp_TakeOrigin(const RtkReceived* r) {
  g_edp_message = r->kind == kRtkReceivedMessage ? r->message : nullptr;
  if (g_edp_message == nullptr) {
    g_answer_app = PID_MMI;
    g_answer_instance = 0;
    return;
  }
  const uint8_t pid = RtkPidOf(g_edp_message->tx);
  g_answer_app = pid == PID_HKBD ? PID_MMI : pid;
  g_answer_instance = RtkInstanceOf(g_edp_message->tx);
}

uint8_t edp_AnswerInstance() { return g_answer_instance; }

void edp_SetAnswerAddress(uint8_t app, uint8_t instance) {
  g_answer_app = app;
  g_answer_instance = instance;
}

void edp_SendKey(RtkMessageId id, uint8_t type, uint8_t press, uint8_t digit, uint8_t not_taken) {
  // An SPV message whose zeroed parameters end with the key bytes.
  static_assert(sizeof(EdpKeyInd) - offsetof(EdpKeyInd, type) == 4);
  auto* m = reinterpret_cast<EdpKeyInd*>(upv0_2BuildSpvMessage(4, 0, 0, 0, 0));
  if (m == nullptr) return;
  m->type = type;
  m->press = press;
  m->digit = digit;
  m->not_taken = not_taken;
  edp_Answer(id, m);
}

void edp_SendKbd(std::initializer_list<uint8_t> bytes) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + bytes.size())));
  if (m == nullptr) return;
  uint8_t* p = RtkParams(m);
  for (uint8_t b : bytes) *p++ = b;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_EDP), RtkAddress(0, PID_HKBD), MOBI_HKBD_CONFIG_REQ, m);
}

void edp_SetMmiHooks(const EdpMmiHooks& hooks) { g_hooks = hooks; }
const EdpMmiHooks& edp_Hooks() { return g_hooks; }

void edp_Tone(uint8_t tone) {
  if (g_hooks.key_tone != nullptr) g_hooks.key_tone(tone);
}

uint8_t edp_SlotOf(const EdpEditor* ed) { return static_cast<uint8_t>(ed - g_edp.editors); }

uint16_t edp_Len(const EdpEditor* ed) {
  if (ed->text == nullptr) return 0;
  return static_cast<uint16_t>(strnlen(ed->text, ed->text_size));
}

uint8_t edp_Status(const EdpEditor* ed) {
  const uint16_t len = edp_Len(ed);
  if ((edp_Flags(ed) & kEdpFixedLayout) != 0) {
    if (ed->cursor == 0) return kEdpStatusEmpty;
    if (ed->cursor == kEdpCursorFull || ed->cursor >= len) return kEdpStatusFull;
    return kEdpStatusPartial;
  }
  if (len == 0) return kEdpStatusEmpty;
  if (len >= ed->s.capacity + ed->extra) return kEdpStatusFull;
  if (ed->s.minimum != kEdpNoMinimum) return len >= ed->s.minimum ? kEdpStatusMinimum : kEdpStatusBelowMinimum;
  return kEdpStatusPartial;
}

void edp_Answer(RtkMessageId id, void* block) {
  if (block == nullptr) return;
  rap1_1SendAppiMessage(PID_EDP, 0, g_answer_app, g_answer_instance, id, block);
}

void edp_SendToMmiProcess(RtkMessageId id, void* block) {
  if (block == nullptr) return;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_EDP), RtkAddress(0, PID_MMI), id, block);
}

void edp1_64SendIndicate(EdpEditor* ed, RtkMessageId id, bool with_cursor) {
  auto* m = static_cast<EdpEchoInd*>(RtkGetMemory(kEdpAnswerSize));
  if (m == nullptr) return;
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, kEdpAnswerSize - sizeof(RtkMessage));
  m->editor_id = edp_SlotOf(ed);
  m->last_key_info = ed->last_key_info;
  edp4_GetP9State(ed, &m->p9);
  if (ed->s.kind == kEdpTessan && m->p9.input_mode != kEdpDisplaySymbols) {
    edp_Answer(id, m);
    return;
  }
  if (!edp_IsPredictive(ed->s.kind)) ed->length = edp_Len(ed);
  m->cursor = with_cursor ? ed->cursor : kEdpCursorFull;
  m->status = edp_Status(ed);
  m->cursor_type = edp4_GetCursorType(ed);
  m->word_length = ed->word_length;
  m->length = ed->length;
  m->remaining = ed->remaining;
  const char* text = edp_IsPhoneKind(ed->s.kind) && ed->masked != nullptr ? ed->masked : ed->text;
  std::snprintf(m->text, sizeof(m->text), "%s", text);
  edp_Answer(id, m);
}

void edp1_105ForwardKeyInfo(uint8_t not_taken) {
  edp_ForwardKeyInfoOf(edp_Param(g_edp_message, 8), edp_Param(g_edp_message, 9), edp_Param(g_edp_message, 10),
                       not_taken);
}

void edp_ForwardKeyInfoOf(uint8_t type, uint8_t press, uint8_t digit, uint8_t not_taken) {
  uint8_t out[4];
  edp_KeyInfoForMmi(type, press, digit, out, not_taken);
  edp_SendKey(APPI_EDP_KEY_INFO_IND, out[0], out[1], out[2], out[3]);
  EDP_TRACE("\tEDP - Send APPI_EDP_KEY_INFO_IND to %d with instance = %d", g_answer_app, g_answer_instance);
}

void edp_SendTimer(bool start) {
  const RtkTimerId id = RtkMakeTimerId(g_answer_instance, PID_EDP, EDP_ALPHANUM_EDIT_TIMEOUT);
  RtkStopTimer(id);
  if (start) RtkStartTimer(id, kRtkProcessTask[PID_EDP], kAlphaTimeoutTicks, 0);
}

void edp_SendToneKeyboard(const EdpEditor* ed) {
  if (ed->s.kind == kEdpPhoneTone) return;
  edp_SendKbd({1, 3, 3, 11, 12});
}

void edp_KeyForMmi(uint8_t type, uint8_t value, uint8_t out[2]) {
  edp_ConvertStarHash(&type, &value);
  out[0] = type;
  out[1] = value;
}

void edp_KeyInfoForMmi(uint8_t type, uint8_t press, uint8_t digit, uint8_t out[4], uint8_t not_taken) {
  edp_ConvertStarHash(&type, &digit);
  if (type == kEdpKeyType18 && g_hooks.edit_screen != nullptr && g_hooks.edit_screen() != 0) type = kEdpKeyType18Edit;
  out[0] = type;
  out[1] = press;
  out[2] = digit;
  out[3] = not_taken;
}
