// The number checks against the fixed-dialling list.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvdir/spd_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/process_ids.h"

namespace {

// Decides whether a dialled number may pass while fixed dialling is on. The request handler copies
// the message, picks the number out of the layout its form selects and, unless an earlier rule
// settles the matter, hands it to the list search, whose result becomes a confirmation or an
// error. Both answers echo the form and data of the request. The request is stored in g_spd_state
// before any answer goes out, and the handler always leaves through the transition spd_Back gives
// for it.
constexpr uint32_t kDefCheckForm = 0x61010E00;

void SendCheckErr(const DirCheckNumberReq& q, uint8_t cause) {
  auto* e = static_cast<DirCheckNumberErr*>(spd_New(sizeof(DirCheckNumberErr)));
  if (e == nullptr) return;
  e->error_class = kDirClassRefused;
  e->cause = cause;
  e->form = q.form;
  std::memcpy(e->data, q.data, sizeof e->data);
  e->tail[0] = 0, e->tail[1] = 4, e->tail[2] = 0;
  spd_Answer(e, kRtkErr);
}
void SendCheckCnf(const DirCheckNumberReq& q, uint8_t length) {
  auto* c = static_cast<DirCheckNumberCnf*>(spd_New(sizeof(DirCheckNumberCnf)));
  if (c == nullptr) return;
  c->form = q.form;
  c->fdn_length = length;
  std::memcpy(c->data, q.data, sizeof c->data);
  spd_Answer(c, kRtkCnf);
}

}  // namespace


// The kept FDN entry with the shortest number that matches the dialled
// one: its index, and its number length in *length (255 none).
uint8_t spd4_34TestAppiRecIncludListRec(uint8_t ton, const char* digits, uint8_t list, uint8_t* length) {
  *length = 255;
  // With no compare function set, the result is "none", which the request handler turns into a
  // refusal, not a pass.
  const UpvCmpGsmStringFn cmp = gv_upv_CmpGsmString.load();
  if (cmp == nullptr) return 255;
  uint8_t best = 255;
  for (uint8_t i = 0; i < g_spd.lists[list].kept; ++i) {
    if (spd4_35SimRecordEmpty(list, i)) continue;
    UpvPhoneNumber number;
    if (!spd_RecordNumber(list, i, &number)) continue;
    uint8_t a[96], b[96];
    spd_ToCompare(a, sizeof a, ton, digits, std::strlen(digits));
    spd_ToCompare(b, sizeof b, number.ton_npi, number.digits, std::strlen(number.digits));
    if (cmp(a, b, 255) == 0) continue;
    const size_t n = std::strlen(number.digits);
    // Strictly less, so on equal lengths the earlier entry stays. If entries 0, 1 and 2 match with
    // 7, 3 and 3 digits, the result is index 1 and length 3.
    if (n < *length) *length = static_cast<uint8_t>(n), best = i;
  }
  return best;
}

const RtkTransition* spd1_14CheckRestrictionReq(RtkReceived* r) {
  spd_Trace("spd1_14CheckRestrictionReq");
  DirCheckNumberReq q{};
  std::memcpy(&q, r->message, std::min<size_t>(r->message->length, sizeof q));
  upv0_30StoreRcvMsg(r, &g_spd_state.request);
  const RtkTransition* back = spd_Back(g_spd_state.request);
  const bool from_acc = g_spd_state.request.sender_pid == PID_ACC;
  uint8_t ton = 0xFF;
  char digits[kUpvPhoneTextSize] = {};
  bool known = true, unchecked = false;
  // Offsets count from the message start, with data at 16: take(60) reads the type from data[44]
  // and digits from data[46]. The copy is capped by both buffers and then terminated.
  auto take = [&](size_t at) {
    ton = q.data[at - 16];
    const size_t room = std::min(sizeof digits - 1, sizeof q.data - (at - 16 + 2));
    std::memcpy(digits, q.data + (at - 16 + 2), room);
    digits[room] = 0;
  };
  switch (q.form) {
    case kDirCheckRecord:
    case kDirCheckRecord1:
      take(16);
      break;
    case kDirCheckFlagged:
      if (q.data[0] == 1 && from_acc) {
        unchecked = true;
      } else {
        // In this form the digits follow the type byte directly, with no byte between them.
        ton = q.data[4];
        const size_t room = std::min(sizeof digits - 1, sizeof q.data - 5);
        std::memcpy(digits, q.data + 5, room);
        digits[room] = 0;
      }
      break;
    case kDirCheckRecordAt60:
      take(60);
      break;
    default:
      known = false;
      din3_0GeneralDefense(0, kDefCheckForm);
      break;
  }
  if (r->message->length < offsetof(DirCheckNumberReq, data)) known = false;
  // Tested before the form and number, so with fixed dialling off even an unknown form is
  // confirmed, with length 255.
  if (!spd_FdnOn()) {
    SendCheckCnf(q, 255);
    return back;
  }
  if (unchecked) {
    SendCheckCnf(q, 255);
    return back;
  }
  // An unknown form, a message too short to reach data, or an empty number is refused here.
  if (!known || digits[0] == 0) {
    SendCheckErr(q, spd_Status(kSpdFdn) == kSpdLoaded ? uint8_t{kSpdCauseFdnOn} : spd_Status(kSpdFdn));
    return back;
  }
  if (spd_Status(kSpdFdn) != kSpdLoaded) {
    SendCheckErr(q, spd_Status(kSpdFdn));
    return back;
  }
  uint8_t length = 255;
  if (spd4_34TestAppiRecIncludListRec(ton, digits, kSpdFdn, &length) != 255) SendCheckCnf(q, length);
  else SendCheckErr(q, kSpdCauseFdnOn);
  return back;
}

