// EDP's default state: key events forwarded to the MMI.
#include "handset_app/PROT/spv/edp/edp_default.h"

#include <atomic>

#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kTraceId = PID_EDP;

std::atomic<EdpEditScreenQuery> g_edit_screen{nullptr};
uint8_t g_access_level = 2;

void SpvTrace(const char* text) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) {
    upv2_0SpvTraceAt(kTraceId, "edp0", __LINE__, "%s", text);
  }
}

// The parameter bytes of the keypad handler's message, as far as it holds them.
void Params(const RtkMessage* m, uint8_t* out, unsigned n) {
  const unsigned have = m->length > sizeof(RtkMessage) ? m->length - sizeof(RtkMessage) : 0;
  for (unsigned i = 0; i < n; ++i) out[i] = i < have ? RtkParams(m)[i] : 0;
}

void SendToMmi(RtkMessageId id, RtkMessage* m) {
  if (m == nullptr) return;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_EDP), RtkAddress(0, PID_MMI), id, m);
}

// Star and hash become digit keys; traced as the editor process does.
void ConvertStarHash(uint8_t* type, uint8_t* value) {
  if (*type == kEdpKeyStar) {
    SpvTrace("\tEDP - Change Key * to Digit *");
    *type = kEdpKeyDigit;
    *value = kEdpKeyStar;
  } else if (*type == kEdpKeyHash) {
    SpvTrace("\tEDP - Change Key # to Digit #");
    *type = kEdpKeyDigit;
    *value = kEdpKeyHash;
  }
}

const RtkTransition* KeyPressed(RtkReceived* r) {
  SpvTrace("\t\t\tNo editor active, forward key press...");
  uint8_t in[2];
  Params(r->message, in, 2);
  uint8_t out[2];
  edp_KeyForMmi(in[0], in[1], out);
  SendToMmi(APPI_EDP_KEY_PRESSED_IND, upv0_2BuildSpvMessage(4, out[0], out[1], 0, 0));
  return nullptr;
}

const RtkTransition* KeyReleased(RtkReceived* r) {
  uint8_t in[2];
  Params(r->message, in, 2);
  uint8_t out[2];
  edp_KeyForMmi(in[0], in[1], out);
  SendToMmi(APPI_EDP_KEY_RELEASED_IND, upv0_2BuildSpvMessage(4, out[0], out[1], 0, 0));
  return nullptr;
}

const RtkTransition* KeyInfo(RtkReceived* r) {
  SpvTrace("\t\t\tNo editor active, forward key info...");
  uint8_t in[3];
  Params(r->message, in, 3);
  uint8_t out[4];
  edp_KeyInfoForMmi(in[0], in[1], in[2], out);
  SendToMmi(APPI_EDP_KEY_INFO_IND, upv0_2BuildSpvMessage(4, out[0], out[1], out[2], out[3]));
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) {
    upv2_0SpvTraceAt(kTraceId, "edp1", __LINE__, "\tEDP - Send APPI_EDP_KEY_INFO_IND to %d with instance = %d",
                     PID_MMI, 0);
  }
  return nullptr;
}

const RtkTransition* AccessLevel(RtkReceived* r) {
  uint8_t level = 0;
  Params(r->message, &level, 1);
  g_access_level = level;
  return nullptr;
}

const RtkTransition* const kStates[] = {s_edp_DefaultState, nullptr};

const RtkTransition* Unexpected(RtkReceived* r) {
  upv0_70UnexpectedEvent(MODULE_RTK, PID_EDP, kStates, r);
  return nullptr;
}

}  // namespace

const RtkTransition s_edp_DefaultState[] = {
    RtkRow(MOBI_HKBD_KEY_PRESSED_IND, KeyPressed, nullptr),
    RtkRow(MOBI_HKBD_KEY_INFO_IND, KeyInfo, nullptr),
    RtkRow(MOBI_HKBD_KEY_RELEASED_IND, KeyReleased, nullptr),
    RtkRow(MAT_ACC_LEV_IND, AccessLevel, nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};

void edp_SetEditScreenQuery(EdpEditScreenQuery query) { g_edit_screen.store(query); }

void edp_KeyForMmi(uint8_t type, uint8_t value, uint8_t out[2]) {
  ConvertStarHash(&type, &value);
  out[0] = type;
  out[1] = value;
}

void edp_KeyInfoForMmi(uint8_t type, uint8_t press, uint8_t digit, uint8_t out[4]) {
  ConvertStarHash(&type, &digit);
  if (type == kEdpKeyType18) {
    const EdpEditScreenQuery query = g_edit_screen.load();
    if (query != nullptr && query() != 0) type = kEdpKeyType18Edit;
  }
  out[0] = type;
  out[1] = press;
  out[2] = digit;
  out[3] = 1;  // no editor took the key
}

uint8_t edp_GetAccessLevel() { return g_access_level; }
