// The call-list reload and the flash answers outside a load.
#include "handset_app/PROT/spv/spvdir/spd_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/ids/process_ids.h"

namespace {
constexpr uint8_t kPid = PID_SPD;
}  // namespace

const RtkTransition* spd1_32ActivationReq(RtkReceived* r) {
  spd_Trace("spd1_32ActivationReq");
  upv0_30StoreRcvMsg(r, &g_spd_state.request);
  // A reload shares the operation flags with reads, saves and deletes, so it is refused while one
  // of them runs.
  if ((g_spd_state.flags & kSpdOpMask) != 0) {
    auto* e = static_cast<DirClassCause*>(spd_New(sizeof(DirClassCause)));
    if (e != nullptr) e->error_class = kDirClassRefused, e->cause = kSpdCauseBusy, spd_Answer(e, kRtkErr);
    return spd_Back(g_spd_state.request);
  }
  g_spd_state.flags = static_cast<uint8_t>((g_spd_state.flags & ~kSpdOpMask) | kSpdOpReload);
  auto* q = static_cast<eep::FmmBlockReq*>(RtkGetMemory(sizeof(eep::FmmBlockReq)));
  if (q == nullptr) return spd_Back(g_spd_state.request);
  // This block holds the order table alone; the entries stay in their own blocks and are read one
  // at a time on request.
  q->id = kSpdCallBlock, q->confirm = 0, q->zero = 0;
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, PID_FMM), MOBI_FMM_READ_BLOCKNAME_REQ, q);
  return a_spd_Read;
}

const RtkTransition* spd2_4EepromTableOrderInitShared(RtkReceived* r);

const RtkTransition* spd3_6EepromRecordReadCnf(RtkReceived* r) {
  spd_Trace("spd3_6EepromRecordReadCnf");
  // Flash answers for a reload and for a call entry arrive through the same event, and the
  // operation flag tells them apart. The table is handled and the flag cleared before the client
  // is answered, with a confirmation or, if the read failed, an error.
  if ((g_spd_state.flags & kSpdOpMask) == kSpdOpReload) {
    spd2_4EepromTableOrderInitShared(r);
    g_spd_state.flags = static_cast<uint8_t>(g_spd_state.flags & ~kSpdOpMask);
    if (r->message->op == MOBI_FMM_READ_BLOCKNAME_CNF) {
      spd_Answer(spd_New(sizeof(DirHead)), kRtkCnf);
    } else {
      auto* e = static_cast<DirClassCause*>(spd_New(sizeof(DirClassCause)));
      if (e != nullptr) e->error_class = kDirClassRefused, e->cause = kSpdCauseBusy, spd_Answer(e, kRtkErr);
    }
    return spd_Back(g_spd_state.request);
  }
  // The block number is compared as well, so an answer for another block is not taken as the
  // awaited entry.
  if ((g_spd_state.flags & kSpdOpCallRead) != 0 && spd_IsCallReadAnswer(r->message)) return spd_CallReadAnswer(r);
  upv0_70UnexpectedEvent(kSpdModule, kPid, a_spd_StateList, r);
  return nullptr;
}

