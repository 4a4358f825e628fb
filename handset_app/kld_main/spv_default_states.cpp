#include "handset_app/kld_main/spv_default_states.h"

#include "handset_app/kld_main/default_processes.h"

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/neighbours/voip_neighbours.h"
#include "handset_app/trace/message_names.h"
#include "handset_app/trace/trace.h"

namespace {

uint8_t Receiver(const RtkReceived* r) { return RtkPidOf(r->message->rx); }

uint8_t ByteAt(const RtkMessage* m, size_t n) {
  return n < m->length ? reinterpret_cast<const uint8_t*>(m)[n] : 0;
}

// A task request: the initialisation ends at once, answered when wanted.
const RtkTransition* StartInit(RtkReceived* r) {
  UpvOrigin origin{};
  upv0_30StoreRcvMsg(r, &origin);
  acc3_130EndOfSpvInit(Receiver(r), &origin, ByteAt(r->message, kAccInitAnswerWanted),
                       ByteAt(r->message, kAccInitOperation));
  return nullptr;
}

const RtkTransition* Quiet(RtkReceived* r) {
  tra1_3trace(Receiver(r), "%s taken at the process's default", RtkGetMessageName(r->message->op));
  return nullptr;
}

// Answers the request with an empty supervisor message of the given id.
const RtkTransition* Answer(RtkReceived* r, RtkMessageId id) {
  RtkMessage* m = upv0_2BuildSpvMessage(0);
  if (m != nullptr) Rtk05_2SendMsgToProcess(r->message->rx, r->message->tx, id, m);
  return nullptr;
}

const RtkTransition* DeactivateCardRsp(RtkReceived* r) { return Answer(r, APPI_ACC_DEACTIVATE_CARD_RSP); }

// Call control without a toolkit: the block comes back unchanged, allowed.
const RtkTransition* CtrlBySimRsp(RtkReceived* r) {
  RtkHoldMemory(r->message);
  Rtk05_2SendMsgToProcess(r->message->rx, r->message->tx, APPI_ACC_CTRL_BY_SIM_RSP, r->message);
  return nullptr;
}

}  // namespace

#define INIT(id) RtkRow(id, StartInit, nullptr)
#define QUIET(id) RtkRow(id, Quiet, nullptr)

const RtkTransition s_spm_DefaultState[] = {
    INIT(SPV_SMS_START_INIT_SMSS_REQ),
    INIT(SPV_SMS_START_INIT_SMS_REQ),
    INIT(SPV_SMS_START_INIT_SMSR_REQ),
    INIT(SPV_SMS_START_INIT_SMSP_REQ),
    INIT(SPV_SMS_START_INIT_VMWI_REQ),
    QUIET(SPV_LIST_INFO_IND),
    QUIET(SPV_NEW_STATUS_IND),
    QUIET(SPV_SMS_DEPERSONNALISATION_CNF),
    RtkDefaultRow(kld_UnexpectedRow, nullptr),
};

// No toolkit: its initialisation ends at once, card deactivation is
// allowed, and the answers of ACC's reset and refresh are taken.
const RtkTransition s_stk_DefaultState[] = {
    INIT(APPI_ACC_START_INIT_PROFILE_REQ),
    RtkRow(APPI_ACC_DEACTIVATE_CARD_IND, DeactivateCardRsp, nullptr),
    RtkRow(APPI_ACC_CTRL_BY_SIM_IND, CtrlBySimRsp, nullptr),
    QUIET(APPI_ACC_RESET_CNF),
    QUIET(APPI_ACC_RESET_ERR),
    QUIET(APPI_ACC_REFRESH_CNF),
    QUIET(APPI_ACC_REFRESH_ERR),
    RtkDefaultRow(kld_UnexpectedRow, nullptr),
};
