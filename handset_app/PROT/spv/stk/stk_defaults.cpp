/*
 * Serves a table of message rows in which two local handlers answer by swapping the received
 * message's receiver and sender, one with a new block and one with the request's own; no state is
 * kept between messages.
 */
#include "handset_app/PROT/spv/stk/stk_defaults.h"

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/upv/default_processes.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/ids/message_ids.h"

namespace {

const RtkTransition* DeactivateCardRsp(RtkReceived* r) {
  RtkMessage* m = upv0_2BuildSpvMessage(0);
  // When no block could be built, the request goes unanswered.
  if (m != nullptr) Rtk05_2SendMsgToProcess(r->message->rx, r->message->tx, APPI_ACC_DEACTIVATE_CARD_RSP, m);
  return nullptr;
}

// Call control without a toolkit: the block comes back unchanged, allowed.
const RtkTransition* CtrlBySimRsp(RtkReceived* r) {
  // The received block is itself the answer, so it is held before being sent on, or it could be
  // released once this handler returns.
  RtkHoldMemory(r->message);
  Rtk05_2SendMsgToProcess(r->message->rx, r->message->tx, APPI_ACC_CTRL_BY_SIM_RSP, r->message);
  return nullptr;
}

}  // namespace

const RtkTransition s_stk_DefaultState[] = {
    RtkRow(APPI_ACC_START_INIT_PROFILE_REQ, acc3_132EndOfSpvInitRow, nullptr),
    RtkRow(APPI_ACC_DEACTIVATE_CARD_IND, DeactivateCardRsp, nullptr),
    RtkRow(APPI_ACC_CTRL_BY_SIM_IND, CtrlBySimRsp, nullptr),
    RtkRow(APPI_ACC_RESET_CNF, upv_QuietRow, nullptr),
    RtkRow(APPI_ACC_RESET_ERR, upv_QuietRow, nullptr),
    RtkRow(APPI_ACC_REFRESH_CNF, upv_QuietRow, nullptr),
    RtkRow(APPI_ACC_REFRESH_ERR, upv_QuietRow, nullptr),
    RtkDefaultRow(upv_UnexpectedRow, nullptr),
};
