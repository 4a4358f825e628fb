// Saving and deleting entries of the card lists.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvdir/spd_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/process_ids.h"

namespace {
SpdState& S() { return g_spd_state; }

void SendRecordErr(uint16_t mask, uint8_t record, uint8_t error_class, uint8_t cause) {
  auto* e = static_cast<DirRecordErr*>(spd_New(sizeof(DirRecordErr)));
  if (e == nullptr) return;
  e->error_class = error_class, e->cause = cause, e->list_mask = mask, e->record = record;
  spd_Answer(e, kRtkErr);
}
}  // namespace

const RtkTransition* spd1_11SaveReq(RtkReceived* r) {
  spd_Trace("spd1_11SaveReq");
  upv0_30StoreRcvMsg(r, &S().request);
  const auto* q = reinterpret_cast<const DirSaveReq*>(r->message);
  const bool whole = r->message->length >= sizeof(DirSaveReq);
  SendRecordErr(whole ? q->list_mask : 0, whole ? q->record : 0, kDirClassRefused, kSpdCauseNotPossible);
  return spd_Back(S().request);
}

const RtkTransition* spd1_6DeleteReq(RtkReceived* r) {
  spd_Trace("spd1_6DeleteReq");
  upv0_30StoreRcvMsg(r, &S().request);
  const auto* q = reinterpret_cast<const DirDeleteReq*>(r->message);
  const bool whole = r->message->length >= sizeof(DirDeleteReq);
  SendRecordErr(whole ? q->list_mask : 0, whole ? q->record : 0, kDirClassRefused, kSpdCauseNotPossible);
  return spd_Back(S().request);
}

const RtkTransition* spd3_8SimRecordUpdateCnf(RtkReceived* r) {
  spd_Trace("spd3_8SimRecordUpdateCnf");
  upv0_70UnexpectedEvent(kSpdModule, PID_SPD, a_spd_StateList, r);
  return nullptr;
}

const RtkTransition* spd3_9RecordUpdSimErrorInd(RtkReceived* r) {
  spd_Trace("spd3_9RecordUpdSimErrorInd");
  acc2_101ForwSimError(PID_SPD, r->message, 0);
  return nullptr;
}
