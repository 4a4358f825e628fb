#include "handset_app/kld_main/spv_default_states.h"

#include "handset_app/kld_main/default_processes.h"

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/neighbours/voip_neighbours.h"
#include "handset_app/trace/message_names.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr int kProvisioningProgress = 40;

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

const RtkTransition* DeregistrationCnf(RtkReceived* r) { return Answer(r, SPV_NET_DEREGISTRATION_CNF); }
const RtkTransition* CallDisconnectRsp(RtkReceived* r) { return Answer(r, SPV_CALL_DISCONNECT_RSP); }
const RtkTransition* DeactivateCardRsp(RtkReceived* r) { return Answer(r, APPI_ACC_DEACTIVATE_CARD_RSP); }

// Call control without a toolkit: the block comes back unchanged, allowed.
const RtkTransition* CtrlBySimRsp(RtkReceived* r) {
  RtkHoldMemory(r->message);
  Rtk05_2SendMsgToProcess(r->message->rx, r->message->tx, APPI_ACC_CTRL_BY_SIM_RSP, r->message);
  return nullptr;
}

// The Wi-Fi side's least form until SPN, WIFI and PROV are built: on the
// emulated board the association is done at once and the address is up,
// so SPN answers the MMI's association request with the DHCP completion;
// provisioning reports its progress (40) and is confirmed at once.
const RtkTransition* WifiAssociation(RtkReceived* r) {
  v_spn_CurrRegState = 0;
  tra1_3trace(Receiver(r), "WiFi association done at once");
  v_spn_CurrRegState = 1;
  return Answer(r, APPI_NET_WIFI_DHCP_COMPLETE_IND);
}
const RtkTransition* WifiProvisioning(RtkReceived* r) {
  send_update_ind("Provisioning...", kProvisioningProgress);
  return Answer(r, APPI_NET_WIFI_PROV_CNF);
}

}  // namespace

#define INIT(id) RtkRow(id, StartInit, nullptr)
#define QUIET(id) RtkRow(id, Quiet, nullptr)

const RtkTransition s_spn_DefaultState[] = {
    INIT(SPV_NET_START_INIT_DATA_REQ),
    INIT(SPV_NET_START_INIT_SPN_REQ),
    INIT(SPV_NET_START_INIT_ONSF_REQ),
    INIT(SPV_NET_START_INIT_ZONALVIAG_REQ),
    INIT(SPV_NET_START_INIT_PLMNLIST_REQ),
    RtkRow(SPV_NET_DEREGISTRATION_REQ, DeregistrationCnf, nullptr),
    QUIET(SPV_NET_REGISTRATION_REQ),
    RtkRow(APPI_NET_ORVEX_WIFI_ASSOCIATION_REQ, WifiAssociation, nullptr),
    RtkRow(APPI_NET_WIFI_PROV_REQ, WifiProvisioning, nullptr),
    QUIET(SPV_LIST_INFO_IND),
    QUIET(SPV_NEW_STATUS_IND),
    QUIET(SPV_NET_SMSCB_DATA_IND),
    QUIET(MOBI_ENV_RADIO_OFF_CNF),
    QUIET(MOBI_ENV_RADIO_ON_CNF),
    RtkDefaultRow(kld_UnexpectedRow, nullptr),
};

const RtkTransition s_spc_DefaultState[] = {
    INIT(SPV_CALL_START_INIT_ECC_REQ),
    INIT(SPV_CALL_START_INIT_AOC_REQ),
    RtkRow(SPV_CALL_DISCONNECT_IND, CallDisconnectRsp, nullptr),
    QUIET(SPV_LIST_INFO_IND),
    QUIET(SPV_NEW_STATUS_IND),
    RtkDefaultRow(kld_UnexpectedRow, nullptr),
};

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
