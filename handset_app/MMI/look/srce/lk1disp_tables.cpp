// The routing stage's event tables: the handler script of each
// indication per MMI state, and those of the confirmations and errors.
#include <cstddef>
#include <iterator>

#include "handset_app/MMI/look/srce/lk1disp_route.h"
#include "handset_app/ids/message_ids.h"

namespace {

// Maps message ids to handler script names with constant tables: one indication table per MMI
// state, no-display tables for OPERATIONAL and WAP, and separate confirmation and error tables for
// normal and WAP use. The two state functions pick an indication table, and lk1_FindEvent then
// searches it for the id; the confirmation and error tables are reached by name instead. A search
// has three outcomes: no entry, an entry with a null script, or an entry with a script name.
// Nothing here starts a script or changes state, so lookups need no particular order.
#define LK_TABLE(name, entries) const LkIndTable name = {entries, std::size(entries)}

// Handler scripts shared by several tables.
constexpr const char* kAccIp0 = "mcc_acc_ip_0";
constexpr const char* kAccIp1 = "mcc_acc_ip_1";
constexpr const char* kAccIp2 = "mcc_acc_ip_2";
constexpr const char* kAocIp0 = "mcc_aoc_ip_0";
constexpr const char* kEdIp1 = "mcc_ed_ip_1";
constexpr const char* kEdIp5 = "mcc_ed_ip_5";
constexpr const char* kNetNoRegistration = "mcc_net_if_2_4";
constexpr const char* kPapBattery = "mcc_pap_if_14";
constexpr const char* kNetServices = "mcc_net_ip_5";
// The constant's name follows the indication, not the script: APPI_CALL_SERVICES_IND leads to
// mcc_lk_exit in INIT, WAIT and OPERATIONAL, and the WAP and FAILURE tables have no entry for it.
constexpr const char* kCallServices = "mcc_lk_exit";
constexpr const char* kWifiScan = "mcc_net_ip_6";
constexpr const char* kWifiScanErr = "mcc_net_ip_7";
constexpr const char* kAlarm = "mcc_net_task_41_alarm";
// Unlike a null script, this is a real name, so an entry that uses it still has a script to look
// up in the loaded images.
constexpr const char* kEmpty = "lk_empty_script";
constexpr const char* kUserAlert = "mcc_call_user_alert_ind";
constexpr const char* kSmsReceive = "mcc_sms_search_name_for_receive_msg";
constexpr const char* kSmsWaiting = "mcc_sms_waiting_ind";
constexpr const char* kMinuteTick = "mcc_set_if_26_24";
constexpr const char* kWapDeactivate = "mcc_wap_deactivate_aser_ind";
constexpr const char* kWapPushOn = "mcc_lk_wap_push_on";
constexpr const char* kWapPushOff = "mcc_lk_wap_push_off";
constexpr const char* kWapPushAlert = "mcc_wap_ip_3";
constexpr const char* kCountdownEnd = "mcc_org_countdown_end";
constexpr const char* kHfk = "mcc_pap_if_16";
constexpr const char* kWapBrowserCnf = "mcc_wap_deactivate_browser_cnf";
// The same script takes both the confirmation and the error of a registration, so it has to tell
// success from failure itself. The WAP tables pair the two answers in the same way, with
// kNetRegistrationWap.
constexpr const char* kNetRegistrationAnswer = "mcc_net_rsp_0_icon";
constexpr const char* kNetRegistrationWap = "mcc_net_registration_exit";
constexpr const char* kStkIp = "mcc_stk_ip";

// The toolkit's indications, taken in every MMI state.
#define LK_STK_INDICATIONS                                                                          \
  {APPI_STK_SETUP_MENU_IND, kStkIp}, {APPI_STK_REMOVE_MENU_IND, kStkIp},                            \
      {APPI_STK_DISPLAY_TEXT_IND, kStkIp}, {APPI_STK_GET_INKEY_IND, kStkIp},                        \
      {APPI_STK_GET_INPUT_IND, kStkIp}, {APPI_STK_SELECT_ITEM_IND, kStkIp},                         \
      {APPI_STK_PLAY_TONE_IND, kStkIp}, {APPI_STK_SETUP_CALL_IND, kStkIp},                          \
      {APPI_STK_NOTIFICATION_IND, kStkIp}, {APPI_STK_SEND_RESULT_IND, kStkIp},                      \
      {APPI_STK_PROCESSING_IND, kStkIp}, {APPI_STK_SET_UP_IDLE_MODE_TEXT_IND, kStkIp},              \
      {APPI_STK_END_SESSION_IND, kStkIp}
// Must equal the number of entries in LK_STK_INDICATIONS. The size checks below add it to each
// table's own count, so a change to the macro without a change here stops the build.
constexpr size_t kStkIndications = 13;


// INIT and FAILURE are the states whose tables list APPI_ACC_SIM_CARD_IN_IND; in the other states
// a search for it finds nothing.
constexpr LkIndEntry kIndInit[] = {
    {APPI_ACC_SIM_CARD_IN_IND, kAccIp0},
    {APPI_ACC_SIM_CARD_OUT_IND, kAccIp1},
    {APPI_ACC_PIN_STATUS_IND, kAccIp2},
    {APPI_CALL_COST_IND, kAocIp0},
    {APPI_EDP_ACTIVATION_INT_IND, kEdIp1},
    {APPI_EDP_ACTIVATION_DBG_STR_IND, kEdIp5},
    {APPI_NET_NO_REGISTRATION_IND, kNetNoRegistration},
    {MOBI_CLK_EVENT_IND, "mcc_pap_if_8_cal_task_4"},
    {APPI_PAP_BAT_FIELD_STATUS_IND, kPapBattery},
    {MOBI_CLK_ALARM_EVENT_IND, kAlarm},
    {APPI_CALL_SERVICES_IND, kCallServices},
    {APPI_PAP_SERVICES_IND, "mcc_pap_ip_2"},
    {APPI_NET_SERVICES_IND, kNetServices},
    {APPI_ACC_ERROR_IND, "mcc_acc_task_1_failure"},
    {APPI_NET_WIFI_SCAN_IND, kWifiScan},
    {APPI_NET_WIFI_SCAN_ERR_IND, kWifiScanErr},
    LK_STK_INDICATIONS,
};
// Catches a line lost or added by accident: 16 own entries and 13 toolkit entries make 29. Update
// the literal together with the table.
static_assert(std::size(kIndInit) == 16 + kStkIndications);

// Differs from INIT in more than order: the card-in, alarm, PAP services and ACC error entries are
// absent, and APPI_SMS_WAITING_IND is added.
constexpr LkIndEntry kIndWait[] = {
    {APPI_ACC_PIN_STATUS_IND, kAccIp2},
    {APPI_ACC_SIM_CARD_OUT_IND, kAccIp1},
    {APPI_CALL_COST_IND, kAocIp0},
    {APPI_EDP_ACTIVATION_INT_IND, kEdIp1},
    {APPI_EDP_ACTIVATION_DBG_STR_IND, kEdIp5},
    {APPI_NET_NO_REGISTRATION_IND, kNetNoRegistration},
    {MOBI_CLK_EVENT_IND, "mcc_pap_if_8_cal_task_4"},
    {APPI_PAP_BAT_FIELD_STATUS_IND, kPapBattery},
    {APPI_NET_SERVICES_IND, kNetServices},
    {APPI_CALL_SERVICES_IND, kCallServices},
    {APPI_NET_WIFI_SCAN_IND, kWifiScan},
    {APPI_NET_WIFI_SCAN_ERR_IND, kWifiScanErr},
    {APPI_SMS_WAITING_IND, kSmsWaiting},
    LK_STK_INDICATIONS,
};
static_assert(std::size(kIndWait) == 13 + kStkIndications);

// Some ids lead to other scripts here than in INIT and WAIT. MOBI_CLK_EVENT_IND goes to
// kMinuteTick, and APPI_NET_WIFI_SCAN_IND to a script of its own instead of kWifiScan. Check each
// state's table when changing the handler of an id.
constexpr LkIndEntry kIndOperational[] = {
    {APPI_ACC_SIM_CARD_OUT_IND, kAccIp1},
    {APPI_CALL_COST_IND, kAocIp0},
    {APPI_CALL_USER_ALERT_IND, kUserAlert},
    {APPI_CALL_COM_START_IND, "mcc_call_lamp_update_ind"},
    {APPI_CB_RECEIVE_MSG_IND, kEmpty},
    {APPI_EDP_ACTIVATION_INT_IND, kEdIp1},
    {APPI_EDP_ACTIVATION_DBG_STR_IND, kEdIp5},
    {APPI_NET_NO_REGISTRATION_IND, kNetNoRegistration},
    {APPI_PAP_BAT_FIELD_STATUS_IND, kPapBattery},
    {APPI_SMS_RECEIVE_MSG_IND, kSmsReceive},
    {MAPI_WCTR_ALERT_ASER_IND, "mcc_wap_ip_0"},
    {MAPI_WCTR_DEACTIVATE_ASER_IND, kWapDeactivate},
    {MAPI_WCTR_PUSHON_ASER_IND, kWapPushOn},
    {MAPI_WCTR_PUSHOFF_ASER_IND, kWapPushOff},
    {MAPI_WCTR_PUSH_MSG_NOTIFY_IND, kWapPushAlert},
    {MAPI_IRMC_INBOX_OBJECT_IND, kEmpty},
    {MAPI_IRMC_INBOX_DISCONNECT_IND, kEmpty},
    {MAPI_IRMC_DISCOVERY_FAIL_IND, kEmpty},
    {MAPI_IRMC_ABORT_OPERATION_IND, kEmpty},
    {MMI_DISP_TIMER_IND, kCountdownEnd},
    {MOBI_CLK_ALARM_EVENT_IND, kAlarm},
    {MOBI_CLK_EVENT_IND, kMinuteTick},
    {APPI_EDP_P9_ENTERMENU_IND, "mcc_ed_if_9"},
    {APPI_CALL_SERVICES_IND, kCallServices},
    {APPI_PAP_SERVICES_IND, "mcc_pap_ip_2"},
    {APPI_SMS_WAITING_IND, kSmsWaiting},
    {APPI_PAP_HFK_CONNECTION_STATUS_IND, kHfk},
    {APPI_NET_WIFI_SCAN_IND, "mcc_net_ip_6_if_19"},
    {APPI_NET_WIFI_DHCP_COMPLETE_IND, "mcc_net_if_21"},
    {APPI_NET_WIFI_DHCP_ERROR_IND, "mcc_net_task_20_confirm"},
    {SPV_NET_LOCAL_INFO_IND, "mcc_lk_local_info_notice"},
    {APPI_NET_WIFI_PARAM_CHANGE_IND, "mcc_net_ip_8"},
    {APPI_NET_WIFI_ENCRYPT_CHANGE_IND, "mcc_net_task_33"},
    {MMI_LOOK_361B_IND, "mcc_lk_ind_361b"},
    {APPI_STREAMING_SERVICE_BUF_DISP_IND, "mcc_mbox_streaming_svc_disp_buf_rate_ind"},
    {APPI_NET_WIFI_DUPLICATE_ADDR_IND, "mcc_net_ip_10"},
    LK_STK_INDICATIONS,
};
static_assert(std::size(kIndOperational) == 36 + kStkIndications);

// Shares no id with kIndOperational, so a caller that searches both tables gets the same result in
// either order. The null script marks the id as known without naming a handler, which a search
// reports differently from an absent id.
constexpr LkIndEntry kIndOperationalNoDisp[] = {
    {APPI_SMS_STATUS_MSG_LIST_IND, nullptr},
    {APPI_NET_SERVICES_IND, kNetServices},
    {APPI_SMS_SERVICES_IND, "mcc_sms_services_ind"},
};

// Much shorter than the OPERATIONAL table because many indications, such as the battery status,
// the user alert and received messages, are listed in kIndWapNoDisp instead.
constexpr LkIndEntry kIndWap[] = {
    {APPI_ACC_SIM_CARD_OUT_IND, kAccIp1},      {MMI_DISP_TIMER_IND, kCountdownEnd},
    {MOBI_CLK_ALARM_EVENT_IND, kAlarm},        {MAPI_IRMC_INBOX_OBJECT_IND, kEmpty},
    {MAPI_IRMC_INBOX_DISCONNECT_IND, kEmpty},  {MAPI_IRMC_DISCOVERY_FAIL_IND, kEmpty},
    {MAPI_IRMC_ABORT_OPERATION_IND, kEmpty},   {APPI_PAP_HFK_CONNECTION_STATUS_IND, kHfk},
    LK_STK_INDICATIONS,
};
static_assert(std::size(kIndWap) == 8 + kStkIndications);

// The only indication table besides kIndOperationalNoDisp without the toolkit entries; those are
// found through kIndWap. Four call and SS indications are listed with a null script, so they are
// recognised but start nothing.
constexpr LkIndEntry kIndWapNoDisp[] = {
    {MOBI_CLK_EVENT_IND, kMinuteTick},
    {APPI_CALL_MO_PROCEED_IND, nullptr},
    {APPI_CALL_COST_IND, nullptr},
    {APPI_CALL_ECT_IND, nullptr},
    {APPI_SS_UNSTRUCTURED_IND, nullptr},
    {APPI_CALL_USER_ALERT_IND, kUserAlert},
    {APPI_PAP_BAT_FIELD_STATUS_IND, kPapBattery},
    {APPI_NET_NO_REGISTRATION_IND, "mcc_net_no_registration_wap"},
    {APPI_SMS_RECEIVE_MSG_IND, kSmsReceive},
    {MAPI_WCTR_BROWSER_KEY_IND, "mcc_wap_ip_1"},
    {MAPI_WCTR_SHUT_DOWN_ASER_IND, "mcc_wap_bsrp_5"},
    {MAPI_WCTR_DOWNLOAD_SUCCESS_IND, "mcc_wap_if_26"},
    {MAPI_WCTR_PLUGIN_RESUME_IND, "mcc_wap_if_51"},
    {MAPI_WCTR_DOWNLOAD_FAIL_IND, "mcc_wap_task_20"},
    {MAPI_WCTR_WML_CALL_ASER_IND, "mcc_wap_wml_call"},
    {MAPI_WCTR_DEACTIVATE_ASER_IND, kWapDeactivate},
    {MAPI_WCTR_PUSHON_ASER_IND, kWapPushOn},
    {MAPI_WCTR_PUSHOFF_ASER_IND, kWapPushOff},
    {MAPI_WCTR_PUSH_MSG_NOTIFY_IND, kWapPushAlert},
};
static_assert(std::size(kIndWapNoDisp) == 19);

// Also serves each state value that lk1_IndTableOfState does not name, so an entry added here
// takes effect for those values too.
constexpr LkIndEntry kIndFailure[] = {
    {APPI_ACC_SIM_CARD_IN_IND, kAccIp0},        {APPI_ACC_SIM_CARD_OUT_IND, kAccIp1},
    {APPI_CALL_COST_IND, kAocIp0},              {APPI_EDP_ACTIVATION_INT_IND, kEdIp1},
    {APPI_EDP_ACTIVATION_DBG_STR_IND, kEdIp5},  {APPI_NET_NO_REGISTRATION_IND, kNetNoRegistration},
    {APPI_PAP_BAT_FIELD_STATUS_IND, kPapBattery}, {MOBI_CLK_EVENT_IND, "mcc_pap_if_8_cal_task_4"},
    LK_STK_INDICATIONS,
};
static_assert(std::size(kIndFailure) == 8 + kStkIndications);

// This table and the three after it have no size check, so a dropped line shows up only as a
// failed search at run time.
constexpr LkIndEntry kCnf[] = {
    {APPI_SMS_SEND_MSG_CNF, "mcc_sms_send_rp_cnf"},
    {APPI_NET_REGISTRATION_CNF, kNetRegistrationAnswer},
    {APPI_NET_WIFI_PROV_CNF, "mcc_net_prov_cnf"},
    {MAPI_WCTR_DEACTIVATE_HSER_CNF, kWapBrowserCnf},
    {MAPI_IRMC_ABORT_OPERATION_CNF, kEmpty},
    {APPI_STK_SEND_SMS_CNF, kStkIp},
};
constexpr LkIndEntry kErr[] = {
    {APPI_SMS_SEND_MSG_ERR, "mcc_sms_send_rp_err"},
    {APPI_NET_REGISTRATION_ERR, kNetRegistrationAnswer},
    {APPI_EDP_DBG_STR_ERR, "mcc_ed_ip_6"},
    {MAPI_IRMC_ABORT_OPERATION_ERR, kEmpty},
    {APPI_STK_SEND_SMS_ERR, kStkIp},
    {APPI_STK_SEND_SS_ERR, kStkIp},
};
// The answers to APPI_SMS_SEND_MSG are missing from both WAP tables, so a search for them there
// returns null, while the normal tables name a script for each.
constexpr LkIndEntry kCnfWap[] = {
    {APPI_NET_REGISTRATION_CNF, kNetRegistrationWap},
    {APPI_CALL_MO_SETUP_CNF, nullptr},
    {MAPI_WCTR_DEACTIVATE_HSER_CNF, kWapBrowserCnf},
    {APPI_STK_SEND_SMS_CNF, kStkIp},
};
constexpr LkIndEntry kErrWap[] = {
    {APPI_NET_REGISTRATION_ERR, kNetRegistrationWap},
    {APPI_STK_SEND_SMS_ERR, kStkIp},
    {APPI_STK_SEND_SS_ERR, kStkIp},
};

}  // namespace

// The header's extern declarations give these const objects external linkage; without that include
// they would be local to this source. The length comes from std::size, so a table grows with its
// array and needs no count by hand.
LK_TABLE(ga_ind_init, kIndInit);
LK_TABLE(ga_ind_wait, kIndWait);
LK_TABLE(ga_ind_operational, kIndOperational);
LK_TABLE(ga_ind_operational_no_disp, kIndOperationalNoDisp);
LK_TABLE(ga_ind_wap, kIndWap);
LK_TABLE(ga_ind_wap_no_disp, kIndWapNoDisp);
LK_TABLE(ga_ind_failure, kIndFailure);
LK_TABLE(ga_cnf, kCnf);
LK_TABLE(ga_err, kErr);
LK_TABLE(ga_cnf_wap, kCnfWap);
LK_TABLE(ga_err_wap, kErrWap);

// Linear search in table order, so the first of two entries with one id would win. A non-null
// result does not promise a script: APPI_CALL_ECT_IND in ga_ind_wap_no_disp gives an entry whose
// script is null, whereas in ga_ind_wap it gives a null pointer. Callers must test the pointer
// first and then the script.
const LkIndEntry* lk1_FindEvent(const LkIndTable& table, uint16_t id) {
  for (size_t i = 0; i < table.count; ++i) {
    if (table.entries[i].id == id) return &table.entries[i];
  }
  return nullptr;
}

// Always yields a table, so the result can go straight to lk1_FindEvent. The tables have static
// storage, so the reference stays valid.
const LkIndTable& lk1_IndTableOfState(uint8_t state) {
  switch (state) {
    case MMI_STATE_INIT: return ga_ind_init;
    case MMI_STATE_WAIT: return ga_ind_wait;
    case MMI_STATE_OPERATIONAL: return ga_ind_operational;
    case MMI_STATE_WAP: return ga_ind_wap;
    default: return ga_ind_failure;
  }
}

// Returns a pointer because INIT, WAIT, FAILURE and unknown states have no such table. Test it for
// null before dereferencing it for lk1_FindEvent, which takes a reference.
const LkIndTable* lk1_NoDispTableOfState(uint8_t state) {
  if (state == MMI_STATE_OPERATIONAL) return &ga_ind_operational_no_disp;
  if (state == MMI_STATE_WAP) return &ga_ind_wap_no_disp;
  return nullptr;
}
