/*
 * Runs the process that links the WAP browser process and its kit to the network, the SIM
 * directory and the data connection. Messages arrive through the s_wnt_IDLE table, whose handlers
 * keep bearer, access point, transaction and own-number state in one shared record and answer
 * mostly by messages to PID_WCTR or events posted into the kit. Bearer changes from registration,
 * parameter changes and closed sockets pass through wnt3_0testsave, which forwards differences
 * alone. The wnt_Dev functions serve the kit's questions from the same record; its transaction
 * calls post a message back to this process, whose handlers start and stop the connection timer.
 * wnt_InitProcess must run first, as it resets the record and creates the process instance.
 */
#include "handset_app/WAP/wctr/wnet_process.h"

#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/spvdir/spd_messages.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/WAP/wctr/client_id.h"
#include "handset_app/WAP/wctr/config_objects.h"
#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/WAP/wctr/sockets.h"
#include "handset_app/WAP/wctr/wait_indication.h"
#include "handset_app/WAP/wctr/wctr_process.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

// Bit mask of the kWnetCsdAllowed, kWnetGprsAllowed and kWnetGprsCapable bits, rebuilt by
// wnt3_18InitYourself and wnt1_2SemChgeParamInd.
uint8_t v_wnt_GPRSAllowed = 0;
// Matters in GPRS-preferred mode: while non-zero, CSD is chosen in place of GPRS. Clearing it
// makes the next transaction start on GPRS again.
uint8_t gv_bGprsError = 0;
// A value in the range from kWapMmsProfileFirst up to the profile count selects that profile
// directly; for others wnt_SelectedProfile goes to the first profile block.
uint8_t gv_CurrentProfile = 0;

namespace {

constexpr uint32_t kDefDataArrivalBearer = 0xC202330E;
constexpr uint32_t kDefInvalidBearer = 0xC2020E00;
constexpr uint16_t kOwnNumberList = 4;
constexpr uint8_t kOwnNumberRecord = 1;
constexpr uint8_t kReadOption = 16;
constexpr uint8_t kReadMode = 4;
constexpr uint8_t kReadErrRetry = 'R';
constexpr uint8_t kSetupBearerByte = 27;
constexpr uint8_t kSetupGprsCapable = 2;
constexpr uint8_t kNoInstance = 255;
constexpr uint8_t kMaxQueuedPushes = 3;
constexpr uint16_t kCauseConnectionTimeOut = 61;
constexpr int16_t kErrorHostUnreachable = 7721;
constexpr uint8_t kRegistered = 2;
constexpr size_t kOwnNumberText = 42;
constexpr size_t kOwnNumberBcd = 25;
// Lies outside the bearer types 0 to 2, so it must not be used as an index into the kit tables
// further down.
constexpr uint8_t kTypeNone = 240;

struct BearerName {
  const char* name;
  uint8_t type;
};
// Names are compared over the length of the table entry only, so a longer profile text that begins
// with an entry also matches. The type is 0 for GPRS, 1 for CSD and 2 for SMS and indexes
// kKitBearerCode and kKitAddressType.
constexpr BearerName kBearerNames[] = {{"GSM_CSD", 1}, {"PDC_CSD", 1}, {"GSM_SMS", 2}, {"PDC_SMS", 2}, {"GSM_GPRS", 0}};
const char* const kDefaultProfileBearers[kWnetBearers] = {"GSM_GPRS", "GSM_CSD", "GSM_SMS"};

// The three bearer tables differ in source: status holds what was last reported to WCTR, client
// holds what wnt_UpdateClientBearers was given, and network follows the registration messages. All
// are indexed by bearer number.
struct Record {
  WnetAccessPoint naps[2];
  WnetBearerStatus status[kWnetBearers];
  WnetBearerStatus client[kWnetBearers];
  WnetBearerStatus network[kWnetBearers];
  uint8_t no_msisdn;
  char own_number[kOwnNumberText];
  uint8_t own_bcd[kOwnNumberBcd];
  uint8_t own_bcd_length;
  uint8_t own_digits;
  // Set once a status of the own-number list has come in. Until then each WNET_INIT_REQ asks the
  // directory and is confirmed without waiting.
  uint8_t list_known;
  uint8_t browser_state;
  uint8_t application_nap;
  uint8_t bearer_in_com;
  // Set by wnt_TxnStarted and left set by wnt_TxnEnded; only UpDisconnection or a reset clears it.
  // transaction_pending is the shorter one: it ends with the transaction and decides whether
  // arriving data renews the connection timer.
  uint8_t transaction_active;
  uint8_t transaction_pending;
  uint8_t transaction_flag;
  uint8_t busy_count;
  uint8_t pushes_queued;
  uint8_t init_pending;
  // Pointers to constant names, not owned copies, so nothing is freed when they are overwritten.
  const char* profile_bearers[eep::kWapProfileCount][kWnetBearers];
};
Record w;

RtkProcessAddress Self() { return RtkAddress(0, PID_WNET); }
RtkTimerId ConnectionTimer() { return CONNECTION_TIMER; }
RtkTimerId LingerTimer() { return LINGER_TIMER; }
uint8_t Task() { return Rtk06_3DetermineTaskNumber(PID_WNET); }

// A null block is dropped here, which lets callers pass the result of RtkGetMemory straight in.
// When memory runs out the message is simply not sent.
void SendTo(uint8_t pid, RtkMessageId id, void* block) {
  if (block) Rtk05_2SendMsgToProcess(Self(), RtkAddress(0, pid), id, block);
}

void SendEmpty(uint8_t pid, RtkMessageId id) { SendTo(pid, id, RtkGetMemory(sizeof(RtkMessage))); }

// Queues the event to the WCTR process by message, unlike PostAndDrive, which runs the kit
// directly from the current handler.
void PostToWctr(int16_t event_class, int16_t code) {
  auto* m = static_cast<WctrPostEventReq*>(RtkGetMemory(sizeof(WctrPostEventReq)));
  if (!m) return;
  m->event_class = event_class;
  m->code = code;
  SendTo(PID_WCTR, WCTR_POST_AND_PROCESS_EVENT_ASER_REQ, m);
}

// The blocks of the profiles are numbered consecutively, so profile n is the first block name plus
// n. Callers check the result for null before they read it.
const uint8_t* ProfileBlock(uint8_t n) {
  return hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(eep::kWapFirstProfileBlock + n));
}

void ResetProfileBearers() {
  for (auto& p : w.profile_bearers)
    for (uint8_t i = 0; i < kWnetBearers; ++i) p[i] = kDefaultProfileBearers[i];
}

// Text, BCD form and both lengths are cleared together, since wnt_DevNapGetAddress needs text and
// BCD to agree before it fills in an SMS address.
void ClearOwnNumber() {
  std::memset(w.own_number, 0, sizeof w.own_number);
  std::memset(w.own_bcd, 0, sizeof w.own_bcd);
  w.own_bcd_length = 0;
  w.own_digits = 0;
  wctr_SetOwnNumber("");
}

void SendReadRequest() {
  auto* m = static_cast<DirReadReq*>(RtkGetMemory(sizeof(DirReadReq)));
  if (!m) return;
  // Clears the body behind the message head, so query fields not set below go out as zero while
  // the head written by the system stays intact.
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(DirReadReq) - sizeof(RtkMessage));
  m->query.list_mask = kOwnNumberList;
  m->query.record = kOwnNumberRecord;
  m->query.option = kReadOption;
  m->query.mode = kReadMode;
  SendTo(PID_SPD, APPI_DIR_READ_REQ, m);
}

// WNET_INIT_CNF answers a WNET_INIT_REQ once.
void SendInitCnf() {
  if (!w.init_pending) return;
  w.init_pending = 0;
  SendEmpty(PID_WCTR, WNET_INIT_CNF);
}

// Drives the kit after a post made from WNET's own handlers.
void PostAndDrive(uint16_t event_class, uintptr_t code) {
  // Events that arrive while the kit is not accessible are dropped, not stored for later.
  if (!wctr_KitAccessible()) return;
  wcr_PostAndRun(event_class, code);
}

const RtkTransition* WarningError(RtkReceived* r);

// The directory's status of the own-number list, asked when it has not
// reported it by itself (a card without the list never does).
void SendListStatusRequest() {
  auto* m = static_cast<DirListStatusReq*>(RtkGetMemory(sizeof(DirListStatusReq)));
  if (!m) return;
  std::memset(m->h.unused, 0, sizeof m->h.unused);
  m->list_mask = kOwnNumberList;
  SendTo(PID_SPD, APPI_DIR_LIST_STATUS_REQ, m);
}

// Three cases: with the list status unknown, the request is confirmed at once and the status asked
// for; with a known empty list it is confirmed at once; with a known number the confirmation waits
// for ReadCnf or ReadErr. After an early confirmation init_pending is 0, so the later read updates
// the number without confirming a second time.
const RtkTransition* InitReq(RtkReceived*) {
  w.init_pending = 1;
  if (!w.list_known) {
    // The browser does not wait for a directory that may never report
    // the list: it starts without an own number, which a later status or
    // read brings.
    SendListStatusRequest();
    w.no_msisdn = 1;
    SendInitCnf();
    return nullptr;
  }
  if (w.no_msisdn) {
    SendInitCnf();
  } else {
    SendReadRequest();
  }
  return nullptr;
}

// Serves both the unasked indication and the answer to SendListStatusRequest, as they share one
// layout. A filled list leads to a read, and the init confirmation then follows from the read's
// answer.
const RtkTransition* DirListInd(RtkReceived* r) {
  const auto* m = reinterpret_cast<const DirListStatusCnf*>(r->message);
  // The length is tested before the fields are touched, and a status of another list is ignored so
  // that it cannot clear the own number.
  if (m->h.head.length < sizeof(DirListStatusCnf) || m->list_mask != kOwnNumberList) return nullptr;
  w.list_known = 1;
  if (m->used == 0) {
    ClearOwnNumber();
    w.no_msisdn = 1;
    SendInitCnf();
  } else {
    w.no_msisdn = 0;
    SendReadRequest();
  }
  return nullptr;
}

// The directory cannot give the list's status: init is confirmed without
// an own number; a later status indication brings it.
const RtkTransition* DirListErr(RtkReceived*) {
  ClearOwnNumber();
  w.no_msisdn = 1;
  SendInitCnf();
  return nullptr;
}

// Keeps the number in two forms, as text for the browser and as BCD for the SMS address, and
// confirms an init that still waits for it.
const RtkTransition* ReadCnf(RtkReceived* r) {
  upv2_1SpvTrace(PID_WNET, "*** wnt1_8SemReadCnf() ***");
  const auto* m = reinterpret_cast<const DirReadCnf*>(r->message);
  if (m->h.head.length < sizeof(DirReadCnf) || m->request.record != kOwnNumberRecord) return nullptr;
  w.no_msisdn = 0;
  std::memset(w.own_number, 0, sizeof w.own_number);
  // Copies at most 41 characters into the 42-byte field cleared just before, so the text stays
  // terminated even if the directory entry fills its whole field.
  std::memcpy(w.own_number, m->entry.number, strnlen(m->entry.number, sizeof w.own_number - 1));
  UpvPhoneNumber number{};
  number.ton_npi = m->entry.ton_npi;
  number.flag = 0xFF;
  std::memcpy(number.digits, w.own_number, std::min(sizeof number.digits - 1, std::strlen(w.own_number)));
  w.own_bcd_length = static_cast<uint8_t>(upv3_21PhoneNumToBcd(&number, w.own_bcd, sizeof w.own_bcd));
  uint8_t digits = 0;
  // Starts at nibble 4, which skips the first two bytes, and takes the low half of each byte
  // first. With 0x21 and 0xF3 in bytes 2 and 3 it reads 1, 2, 3 and stops at the filler F, giving
  // 3 digits. A failed conversion with length 0 gives 0 digits.
  for (size_t nibble = 4; w.own_bcd_length != 0 && nibble < 2 * sizeof w.own_bcd; ++nibble) {
    const uint8_t b = w.own_bcd[nibble / 2];
    const uint8_t d = nibble % 2 ? b >> 4 : b & 0x0F;
    if (d == 0x0F) break;
    ++digits;
  }
  w.own_digits = digits;
  wctr_SetOwnNumber(w.own_number);
  SendInitCnf();
  return nullptr;
}

const RtkTransition* ReadErr(RtkReceived* r) {
  const auto* m = reinterpret_cast<const DirReadErr*>(r->message);
  // The class byte is read only if the message is long enough to hold it; a shorter message counts
  // as a final error and clears the number.
  if (m->h.head.length >= sizeof(DirHead) + 1 && m->error_class == kReadErrRetry) return nullptr;
  ClearOwnNumber();
  SendInitCnf();
  w.no_msisdn = 1;
  return nullptr;
}

const RtkTransition* ActivationInd(RtkReceived*) {
  w.browser_state = kWnetActivated;
  w.busy_count = 0;
  // While an MMS session is being handled, the browser's activation is the moment at which WCTR is
  // told to activate the WAP session, with type 0.
  if (v_HandlingSession) {
    upv2_1SpvTrace(PID_WNET, "WNET_MMS_WAP_SESSION_REQ - WNET_MMS_WAP_SESSION_ACTIVATE");
    auto* m = static_cast<WnetMmsSessionReq*>(RtkGetMemory(sizeof(WnetMmsSessionReq)));
    if (m) {
      m->type = 0;
      SendTo(PID_WCTR, WNET_MMS_WAP_SESSION_REQ, m);
      upv2_1SpvTrace(PID_WNET, "sent WNET_MMS_WAP_SESSION_REQ");
    }
  }
  return nullptr;
}

const RtkTransition* DeactivationInd(RtkReceived*) {
  SendEmpty(PID_WCTR, WCTR_DEACTIVATION_HSER_RSP);
  w.browser_state = kWnetDeactivated;
  return nullptr;
}

// Second half of wnt_DevNapTxnStarted, which only posts the message; timers and transaction flags
// are changed here, in the process's own handler.
const RtkTransition* TxnStartedReq(RtkReceived*) {
  wnt_TxnStarted();
  return nullptr;
}

const RtkTransition* TxnEndedReq(RtkReceived*) {
  wnt_TxnEnded();
  return nullptr;
}

const RtkTransition* NextActionInd(RtkReceived* r) {
  upv2_1SpvTrace(PID_WNET, "wnt3_39NextUPFCRUN");
  const auto* m = reinterpret_cast<const WnetNextActionInd*>(r->message);
  // A message too short to carry a command is given the value 0xFFFFFFFF, which lands in the
  // unknown branch and is traced as -1.
  const uint32_t command = m->h.length >= sizeof(WnetNextActionInd) ? m->command : 0xFFFFFFFFu;
  if (command == 0) {
    upv2_1SpvTrace(PID_WNET, "EVENT_POST_EVENT");
  } else {
    upv2_1SpvTrace(PID_WNET, "wnt3_39NextUPFCRUN UNKNOWN ERROR NACommand[%d]", static_cast<int>(command));
  }
  return nullptr;
}

// The user interface is told only if GPRS was the bearer in use of a GPRS-preferred profile, the
// case in which a change to CSD is possible.
void SendBearerIndication() {
  if (wnt_ConnectionMode(wnt_SelectedProfile()) == eep::kWapModeGprsPreferred && w.bearer_in_com == kWnetBearerGprs) {
    upv2_1SpvTrace(PID_WNET, "wnt1_25SemDcmErr():impossible GPRS in GPRS Prefered");
    SendEmpty(PID_MMI, MAPI_WNET_REQ_CHANGE_BEARER_STATE_IND);
    upv2_1SpvTrace(PID_WNET, "wnt1_25SemDcmErr():sent MAPI_WNET_REQ_CHANGE_BEARER_STATE_IND to mmi ");
  } else {
    upv2_1SpvTrace(PID_WNET, "gv_gprs_first_Try == TRUE Return []");
  }
}

// Ends the pending state but leaves transaction_active and the access point's nsapi alone; those
// belong to UpDisconnection.
void AbortConnection() {
  w.application_nap = kWapBrowserNap;
  w.transaction_pending = 0;
  // The data-call manager of the platform this handset descends from is
  // absent: there is no data call to stop.
}

// Runs when a transaction got neither its end nor further data within kWnetConnectionTicks. What
// happens to the bearer depends on the mode, while the sockets are closed in each case.
const RtkTransition* ConnectionTimeOut(RtkReceived*) {
  upv2_1SpvTrace(PID_WNET, "wnt1_55SemAbortConnectionForConnectionTimer(0x%x)", static_cast<unsigned>(CONNECTION_TIMER));
  if (wnt_ConnectionMode(wnt_SelectedProfile()) == eep::kWapModeGprsPreferred) {
    if (w.bearer_in_com == kWnetBearerGprs) {
      SendBearerIndication();
    } else if (w.bearer_in_com == kWnetBearerCsd) {
      // CSD has failed as well, so the preference is restored: with the error cleared and both
      // bearers allowed, the next browser transaction begins with GPRS.
      gv_bGprsError = 0;
      v_wnt_GPRSAllowed = static_cast<uint8_t>(v_wnt_GPRSAllowed | kWnetCsdAllowed | kWnetGprsAllowed);
    }
  }
  // Must see the sockets still open in the kit, since it posts the close event for each reader
  // before the cause is sent.
  wnt_AbortAllSockets(kCauseConnectionTimeOut);
  AbortConnection();
  return nullptr;
}

// Reports the bearer in use as down with its availability unchanged. If it was not up before,
// wnt3_0testsave finds no difference and sends nothing.
void SockClosed() {
  upv2_1SpvTrace(PID_WNET, "wnt3_1SockClosed WAP_BROWSER_SOCKET:%d", w.naps[kWapBrowserNap].socket);
  // bearer_in_com is stored unchecked by wnt_SetBearerInCom, so a value beyond the table is
  // treated as CSD here to keep the index in range.
  const uint8_t b = w.bearer_in_com < kWnetBearers ? w.bearer_in_com : kWnetBearerCsd;
  const WnetBearerStatus e{b, w.status[b].available, 0};
  wnt3_0testsave(&e, 1);
}

// Puts the access point back to its state without a connection and starts the inactivity timer.
// Setting nsapi to 255 is what makes Active() false again, so the kit sees the bearer as idle.
void UpDisconnection(uint8_t nap) {
  RtkStopTimer(LingerTimer());
  SockClosed();
  w.transaction_pending = 0;
  w.transaction_active = 0;
  w.naps[nap].data_call = 0;
  w.naps[nap].ppp_instance = kNoInstance;
  w.naps[nap].nsapi = kNoInstance;
  wnt3_7StartInactivityTimer();
  // The browser process may be in one of two deactivation stages, each of which expects its own
  // response; in other states none is sent.
  if (w.browser_state == kWnetSecondDeactivation) {
    SendEmpty(PID_WCTR, WCTR_2ND_WAPDEACTIV_HSER_RSP);
  } else if (w.browser_state == kWnetDeactivated) {
    SendEmpty(PID_WCTR, WCTR_DEACTIVATION_HSER_RSP);
  }
}

// The browser's socket is compared first, so when both access points hold the same value, such as
// -1 for no socket, the browser wins. An unknown socket is also counted as the browser's.
uint8_t NapOfSocket(int32_t socket) {
  if (socket == w.naps[kWapBrowserNap].socket) return kWapBrowserNap;
  if (socket == w.naps[kEmailClientNap].socket) return kEmailClientNap;
  return kWapBrowserNap;
}

// Translates notifications of the data connection into kit events: 21 for data to read, 22 for the
// types that let the sender go on, 23 for a closed or unreachable peer. It also makes the socket's
// access point the current application's one.
const RtkTransition* PppNotification(RtkReceived* r) {
  const auto* m = reinterpret_cast<const WnetPppNotificationInd*>(r->message);
  if (m->h.length < sizeof(WnetPppNotificationInd)) return nullptr;
  const int32_t socket = m->socket;
  // The kit gets the socket as an unsigned 16-bit number, so -1 becomes 65535. wnt_AbortAllSockets
  // narrows it the same way, and the two must stay alike for the kit to match its sockets.
  const uintptr_t kit_socket = static_cast<uint16_t>(socket);
  upv2_1SpvTrace(PID_WNET, "wnt1_29SemPPPNotification (%d), SockID(%d)", m->type, static_cast<int>(socket));
  const uint8_t nap = NapOfSocket(socket);
  w.application_nap = nap;
  switch (m->type) {
    case 0: upv2_1SpvTrace(PID_WNET, "NOTI : PPPStackUp"); break;
    case 1: upv2_1SpvTrace(PID_WNET, "NOTI : PPPStackDown"); break;
    case 2: upv2_1SpvTrace(PID_WNET, "NOTI : PPPClosing"); break;
    case 3:
      upv2_1SpvTrace(PID_WNET, "NOTI : PPPBufferFree");
      PostAndDrive(22, kit_socket);
      break;
    case 4:
      upv2_1SpvTrace(PID_WNET, "NOTI : PPPSockDataRead");
      // Data is passed on and the timers renewed only while the kit has a socket open, so late
      // data after a close does not restart the inactivity timer.
      if (wctr_SocketOpen()) {
        wnt_RestartInactivityTimer();
        // Data keeps a transfer alive: the connection timer counts anew.
        if (w.transaction_pending) {
          // Happens only during a pending transaction; otherwise data after wnt_TxnEnded would
          // start a timer that nothing stops and that would later abort the sockets.
          RtkStopTimer(ConnectionTimer());
          RtkStartTimer(ConnectionTimer(), Task(), kWnetConnectionTicks, 0);
        }
        PostAndDrive(21, kit_socket);
      }
      break;
    case 5:
      upv2_1SpvTrace(PID_WNET, "NOTI : PPPSockConnected");
      PostAndDrive(22, kit_socket);
      break;
    case 6:
      upv2_1SpvTrace(PID_WNET, "NOTI : PPPSockClosed");
      w.naps[nap].data_call = 0;
      break;
    case 7:
      upv2_1SpvTrace(PID_WNET, "NOTI : PPPSockRemoteClosed");
      PostAndDrive(23, kit_socket);
      break;
    case 8:
      upv2_1SpvTrace(PID_WNET, "NOTI : PPPSockSendWndOpened");
      if (wctr_SocketOpen()) PostAndDrive(22, kit_socket);
      break;
    case 9: upv2_1SpvTrace(PID_WNET, "NOTI : PPPSockAccepted"); break;
    case 10: {
      upv2_1SpvTrace(PID_WNET, "NOTI : PPPSockHostUnreach -Error: Server not responding");
      w.naps[nap].data_call = 0;
      // The error is posted before UpDisconnection and before the close event 23, so the kit
      // learns the cause first and the end of the socket last.
      PostAndDrive(static_cast<uint16_t>(kWnetEventNetError), static_cast<uintptr_t>(kErrorHostUnreachable));
      UpDisconnection(nap);
      const uint8_t p = gv_CurrentProfile > 4 ? wnt_SelectedProfile() : gv_CurrentProfile;
      if (wnt_ConnectionMode(p) == eep::kWapModeGprsPreferred) gv_bGprsError = 0;
      PostAndDrive(23, kit_socket);
      break;
    }
    case 11:
      upv2_1SpvTrace(PID_WNET, "NOTI : PPPSockDataWritten");
      PostAndDrive(22, kit_socket);
      break;
    default: upv2_1SpvTrace(PID_WNET, "Invalid NOTI!!"); break;
  }
  return nullptr;
}

// The CSD entry takes its up flag from the last report, because registration changes availability
// and not a running call. With CSD not allowed it is reported as absent, whatever the network
// offers.
void SendRegistrationBearers() {
  WnetBearerStatus e[2];
  if (v_wnt_GPRSAllowed & kWnetCsdAllowed) {
    e[0] = {kWnetBearerCsd, w.network[kWnetBearerCsd].available, w.status[kWnetBearerCsd].up};
  } else {
    e[0] = {kWnetBearerCsd, 0, 0};
  }
  e[1] = {kWnetBearerSms, w.network[kWnetBearerSms].available, w.network[kWnetBearerSms].up};
  wnt3_0testsave(e, 2);
}

// State 2 in a registration message makes CSD and SMS available; states 0, 1 and 3 withdraw them
// in either message. State 2 in a no-registration message, or a value above 3, is traced and
// changes nothing.
void RegistrationChange(uint8_t state, bool registration) {
  if (registration && state == kRegistered) {
    w.network[kWnetBearerCsd].available = 1;
    w.network[kWnetBearerSms].available = 1;
    w.network[kWnetBearerSms].up = 1;
  } else if (state <= 3 && state != kRegistered) {
    w.network[kWnetBearerCsd].available = 0;
    w.network[kWnetBearerSms].available = 0;
    w.network[kWnetBearerSms].up = 0;
    // Without a network the guard of a GPRS-preferred connection is stopped, so its expiry does
    // not ask the user interface for a bearer change.
    if (wnt_ConnectionMode(wnt_SelectedProfile()) == eep::kWapModeGprsPreferred) RtkStopTimer(ConnectionTimer());
  } else {
    upv2_1SpvTrace(PID_WNET, "NOT Found\n");
    return;
  }
  SendRegistrationBearers();
}

const RtkTransition* RegistrationInd(RtkReceived* r) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(r->message);
  wcr_PrintStateDump();
  // The state is byte 20 of the raw message, so at least 21 bytes are needed. The no-registration
  // message carries it at byte 14 instead.
  if (r->message->length <= 20) return nullptr;
  RegistrationChange(p[20], true);
  return nullptr;
}

const RtkTransition* NoRegistrationInd(RtkReceived* r) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(r->message);
  if (r->message->length <= 14) return nullptr;
  RegistrationChange(p[14], false);
  return nullptr;
}

// Maps the received item to a small number for the error trace. Code 31 is the catch-all, and only
// for an unlisted message is its identifier handed back in unknown. Codes must stay below 32 to
// fit the packing in WarningError.
uint8_t MessageCode(RtkReceived* r, uint16_t* unknown) {
  *unknown = 0;
  if (r->kind == kRtkReceivedTimer) {
    const RtkTimerId t = r->timer_id();
    if (t == LingerTimer()) return 15;
    if (t == ConnectionTimer()) return 16;
    return 17;
  }
  if (r->kind != kRtkReceivedMessage) return 31;
  const RtkMessageId op = r->message->op;
  struct Code {
    RtkMessageId id;
    uint8_t code;
  };
  static const Code kCodes[] = {
      {APPI_NET_REGISTRATION_IND, 2}, {APPI_NET_NO_REGISTRATION_IND, 3}, {WCTR_ACTIVATION_ASER_IND, 11},
      {WCTR_DEACTIVATION_HSER_IND, 1}, {WNET_CHANGED_PARAMETER_ASER_IND, 14}, {WNET_CHGE_BEARER_FOR_GPRS_PREF_IND, 14},
      {WNET_INIT_REQ, 12}, {WNET_TXN_STARTED_REQ, 13}};
  for (const Code& c : kCodes)
    if (c.id == op) return c.code;
  *unknown = op;
  return 31;
}

// Kept outside the record, so wnt_Reset does not remove an installed function. Until one is
// installed, the expiry of the push linger timer has no effect.
void (*g_push_linger_expired)() = nullptr;

const RtkTransition* PushLingerTimeOut(RtkReceived* r) {
  if (r->kind == kRtkReceivedTimer && g_push_linger_expired != nullptr) g_push_linger_expired();
  return nullptr;
}

const RtkTransition* WarningError(RtkReceived* r) {
  uint16_t unknown = 0;
  const uint8_t state = 7;
  // Packs the state into the low three bits and the message code into the upper five. The linger
  // timer with code 15 gives 7 + 8 * 15 = 127, traced as 7f with op 15 and state 7; the largest
  // code, 31, gives 255 and still fits the byte. The state is a fixed 7, not the process's real
  // state.
  const uint8_t code = static_cast<uint8_t>((state + 8 * MessageCode(r, &unknown)) % 256);
  upv2_1SpvTrace(PID_WNET, "wnt1_51SemWarningError");
  upv2_1SpvTrace(PID_WNET, "*** vl_error=(%x) op=(%d) state=(%d) unknown=(%x) ***", code, code >> 3, code & 7, unknown);
  wcr_PrintStateDump();
  return nullptr;
}

// The message that brought the process here is only traced and not handled again by the idle
// table.
const RtkTransition* WarningToIdle(RtkReceived* r) {
  WarningError(r);
  return s_wnt_IDLE;
}

}  // namespace

// The working state: the handlers return no next table, so the process stays here. A message
// without its own row reaches WarningError and is merely traced.
const RtkTransition s_wnt_IDLE[] = {
    RtkRow(WNET_INIT_REQ, InitReq, nullptr),
    RtkRow(WNET_TXN_STARTED_REQ, TxnStartedReq, nullptr),
    RtkRow(WNET_TXN_ENDED_REQ, TxnEndedReq, nullptr),
    RtkRow(WCTR_ACTIVATION_ASER_IND, ActivationInd, nullptr),
    RtkRow(WCTR_DEACTIVATION_HSER_IND, DeactivationInd, nullptr),
    RtkRow(WNET_NEXT_ACTION_IND, NextActionInd, nullptr),
    RtkRow(APPI_DIR_READ_CNF, ReadCnf, nullptr),
    RtkRow(APPI_DIR_READ_ERR, ReadErr, nullptr),
    RtkRow(APPI_DIR_LIST_STATUS_IND, DirListInd, nullptr),
    RtkRow(APPI_DIR_LIST_STATUS_CNF, DirListInd, nullptr),
    RtkRow(APPI_DIR_LIST_STATUS_ERR, DirListErr, nullptr),
    RtkRow(WNET_PPP_NOTIFICATION_IND, PppNotification, nullptr),
    RtkRow(RtkTimerMessage(CONNECTION_TIMER), ConnectionTimeOut, nullptr),
    RtkRow(RtkTimerMessage(MMS_PUSH_LINGER_TIMER), PushLingerTimeOut, nullptr),
    RtkRow(APPI_NET_REGISTRATION_IND, RegistrationInd, nullptr),
    RtkRow(APPI_NET_NO_REGISTRATION_IND, NoRegistrationInd, nullptr),
    RtkDefaultRow(WarningError, nullptr),
};
// This table and the five after it hold just the default row, so whatever arrives leads to
// s_wnt_IDLE. kRtkFromHandler makes the handler's return value the next state.
const RtkTransition s_wnt_INIT[] = {RtkDefaultRow(WarningToIdle, kRtkFromHandler)};
const RtkTransition s_wnt_DEACTIVATED[] = {RtkDefaultRow(WarningToIdle, kRtkFromHandler)};
const RtkTransition s_wnt_ACTIVATED[] = {RtkDefaultRow(WarningToIdle, kRtkFromHandler)};
const RtkTransition s_wnt_CONNECTION[] = {RtkDefaultRow(WarningToIdle, kRtkFromHandler)};
const RtkTransition s_wnt_CONNECTED[] = {RtkDefaultRow(WarningToIdle, kRtkFromHandler)};
const RtkTransition s_wnt_DISCONNECTION[] = {RtkDefaultRow(WarningToIdle, kRtkFromHandler)};

// Restores the record and the two GPRS globals, but not gv_CurrentProfile or the installed push
// expiry function.
void wnt_Reset() {
  w = Record{};
  for (auto& n : w.naps) n = {0, kNoInstance, -1, 0, kNoInstance};
  // The bearer field must equal the index, since readers of the client and network tables receive
  // the bare array and rely on it.
  for (uint8_t i = 0; i < kWnetBearers; ++i) w.status[i].bearer = w.client[i].bearer = w.network[i].bearer = i;
  ResetProfileBearers();
  v_wnt_GPRSAllowed = 0;
  gv_bGprsError = 0;
}

void wnt_InstallPushLingerExpiry(void (*expired)()) { g_push_linger_expired = expired; }

void wnt_InitProcess() {
  // The record is reset before the instance exists, so no handler can run on old state.
  wnt_Reset();
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_WNET, &instance);
  static const RapSubscription kNewSim[] = {{APPI_ACC_NEW_SIM_CARD_IN_IND, 1}};
  rap1_3RegisterForMsg(RAP_APP_WNET, 0, kNewSim, 1, RAP_LIST);
  // Functions are handed over instead of values, so the configuration objects see the profile and
  // bearer as they are at the time of each question.
  wctr_SetObjectEnv({[] { return wnt_SelectedProfile(); }, wnt_ProfileBearerName,
                     [] { return wnt_BearerInCom() == kWnetBearerGprs; }, wctr_SlUrgency});
}

// A current profile in the MMS range wins. Otherwise byte 0 of the first profile block names the
// profile; if the block cannot be read or the byte reaches into the MMS range, profile 0 is used.
uint8_t wnt_SelectedProfile() {
  if (gv_CurrentProfile >= eep::kWapMmsProfileFirst && gv_CurrentProfile < eep::kWapProfileCount) return gv_CurrentProfile;
  const uint8_t* p0 = ProfileBlock(0);
  return p0 && p0[0] < eep::kWapMmsProfileFirst ? p0[0] : 0;
}

uint8_t wnt_ConnectionMode(uint8_t profile) {
  if (profile >= eep::kWapProfileCount) return eep::kWapModeNone;
  const uint8_t* p = ProfileBlock(profile);
  if (!p) return eep::kWapModeNone;
  // The shift binds tighter than the mask, so the byte is shifted down first and then cut to the
  // mode bits. The mode shares its byte with other data, which is why the mask is needed.
  return static_cast<uint8_t>(p[offsetof(eep::WapProfileBlock, bearer)] >> eep::kWapModeShift & eep::kWapModeMask);
}

// A profile without a usable mode counts as GPRS only, so callers never see kWapModeNone from
// here.
uint8_t wnt3_27CheckBearerTypeOfCurrentProxy() {
  const uint8_t mode = wnt_ConnectionMode(wnt_SelectedProfile());
  if (mode == eep::kWapModeGprsPreferred || mode == eep::kWapModeCsdOnly) return mode;
  return eep::kWapModeGprsOnly;
}

int wnt3_29WhichBearerIsStartedAsCSD() {
  const uint8_t mode = wnt_ConnectionMode(wnt_SelectedProfile());
  return mode == eep::kWapModeCsdOnly || (mode == eep::kWapModeGprsPreferred && gv_bGprsError) ? 1 : 0;
}

uint8_t wnt_GprsAllowedBit() { return static_cast<uint8_t>(v_wnt_GPRSAllowed & kWnetGprsAllowed); }

// Builds the mask in two steps, first from the profile's mode and then from the handset's setup,
// which has the last word. A profile without a mode leaves the earlier bits in place for the
// second step.
void wnt3_18InitYourself() {
  const uint8_t mode = wnt_ConnectionMode(wnt_SelectedProfile());
  if (mode == eep::kWapModeCsdOnly) {
    v_wnt_GPRSAllowed = kWnetCsdAllowed;
  } else if (mode == eep::kWapModeGprsOnly) {
    v_wnt_GPRSAllowed = kWnetGprsAllowed;
  } else if (mode == eep::kWapModeGprsPreferred) {
    v_wnt_GPRSAllowed = static_cast<uint8_t>(v_wnt_GPRSAllowed | kWnetCsdAllowed | kWnetGprsAllowed);
  }
  const uint8_t* setup = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(eep::HEE_SETUP_SECTION << 8));
  // Only the low three bits count: a byte of 0x0A gives 2 and marks the handset as GPRS capable,
  // while 0x0B gives 3. An unreadable block gives 0, which is treated as not capable.
  const uint8_t bearer_setup = setup ? setup[kSetupBearerByte] & 0x07 : 0;
  if (bearer_setup != kSetupGprsCapable) {
    // Plain assignment on purpose: it also drops a GPRS bit set from the profile just above, so a
    // GPRS-only profile ends up with CSD.
    v_wnt_GPRSAllowed = kWnetCsdAllowed;
  } else {
    v_wnt_GPRSAllowed = static_cast<uint8_t>(v_wnt_GPRSAllowed | kWnetGprsCapable);
  }
  ResetProfileBearers();
}

// Recomputes the mask after a parameter change and reports GPRS and CSD to WCTR. Unlike
// wnt3_18InitYourself it does not read the setup block but starts from GPRS capable with CSD
// allowed, which is also the result for a profile without a mode.
void wnt1_2SemChgeParamInd() {
  upv2_1SpvTrace(PID_WNET, "wnt1_2SemChgeParamInd() v_wnt_GPRSAllowed[0x%x]", v_wnt_GPRSAllowed);
  v_wnt_GPRSAllowed = kWnetGprsCapable | kWnetCsdAllowed;
  upv2_1SpvTrace(PID_WNET, "wnt1_2SemChgeParamInd() -> WNET_MASK_GPRS_ALLOWED v_wnt_GPRSAllowed[0x%x]", v_wnt_GPRSAllowed);
  const uint8_t mode = wnt_ConnectionMode(wnt_SelectedProfile());
  // Holds what remains once both allowed bits are removed, so switching to a single-bearer mode
  // replaces those bits and leaves the capable bit.
  const uint8_t keep = static_cast<uint8_t>(v_wnt_GPRSAllowed & ~(kWnetCsdAllowed | kWnetGprsAllowed));
  if (mode == eep::kWapModeCsdOnly) {
    v_wnt_GPRSAllowed = static_cast<uint8_t>(keep | kWnetCsdAllowed);
  } else if (mode == eep::kWapModeGprsOnly) {
    v_wnt_GPRSAllowed = static_cast<uint8_t>(keep | kWnetGprsAllowed);
  } else if (mode == eep::kWapModeGprsPreferred) {
    v_wnt_GPRSAllowed = static_cast<uint8_t>(v_wnt_GPRSAllowed | kWnetCsdAllowed | kWnetGprsAllowed);
  }
  WnetBearerStatus e[2];
  // Taken by position and not through a named constant: a mask of 6 gives 1, a mask of 4 gives 0.
  // Renumbering the mask constants would change what is reported for GPRS below.
  const uint8_t bit1 = static_cast<uint8_t>(v_wnt_GPRSAllowed >> 1 & 1);
  if (v_wnt_GPRSAllowed & kWnetGprsAllowed) {
    e[0] = {kWnetBearerGprs, w.network[kWnetBearerGprs].available, w.status[kWnetBearerGprs].up};
  } else {
    e[0] = {kWnetBearerGprs, bit1, bit1};
  }
  if (v_wnt_GPRSAllowed & kWnetCsdAllowed) {
    e[1] = {kWnetBearerCsd, w.network[kWnetBearerCsd].available, w.status[kWnetBearerCsd].up};
  } else {
    e[1] = {kWnetBearerCsd, 0, 0};
  }
  wnt3_0testsave(e, 2);
}

// Stores the given entries in the status table and sends WCTR one message with those that differ.
// If CSD goes from available and up to available and down, one entry is sent; the same call
// repeated sends nothing. Bearer numbers beyond the table are skipped.
void wnt3_0testsave(const WnetBearerStatus* entries, uint8_t count) {
  // Two is the size of the local array; callers pass two entries at most, and further ones would
  // be ignored.
  if (count > 2) count = 2;
  WnetBearerStatus changed[2];
  uint8_t n = 0;
  for (uint8_t i = 0; i < count; ++i) {
    const WnetBearerStatus& e = entries[i];
    if (e.bearer >= kWnetBearers) continue;
    WnetBearerStatus& s = w.status[e.bearer];
    if (s.available == e.available && s.up == e.up) continue;
    s = e;
    changed[n++] = e;
  }
  if (n == 0) return;
  auto* m = static_cast<WnetBearerStatusInd*>(RtkGetMemory(sizeof(WnetBearerStatusInd)));
  if (!m) return;
  // The clear runs four bytes past the entries, so the message must keep at least that much behind
  // them. It also makes an unused second entry go out as zeros.
  std::memset(m->entries, 0, sizeof m->entries + 4);
  for (uint8_t i = 0; i < n; ++i) m->entries[i] = {changed[i].bearer, changed[i].available, changed[i].up, {0, 0}};
  m->count = n;
  SendTo(PID_WCTR, WNET_UPDATE_BEARER_STATUS_IND, m);
}

// Takes over the bearer state held for the client side, without comparing and without an answer.
// The count comes from a message and is therefore limited to two before the entries are read.
void wnt_UpdateClientBearers(const WnetBearerStatusInd* ind) {
  const uint8_t n = ind->count > 2 ? 2 : ind->count;
  for (uint8_t i = 0; i < n; ++i) {
    const WnetBearerEntry& e = ind->entries[i];
    if (e.bearer >= kWnetBearers) continue;
    w.client[e.bearer] = {e.bearer, e.available, e.up};
    upv2_1SpvTrace(PID_WNET, "vp_NbrBearer=%d,a_wnt_Status_Bearer_Client[%d].v_IsAvailable=%d", n,
                   static_cast<int>(e.bearer), e.available);
  }
}

// Hands out the live table, not a copy: later updates show through the pointer, and it has
// kWnetBearers entries.
const WnetBearerStatus* wnt_ClientBearers() { return w.client; }
const WnetBearerStatus* wnt_NetworkBearers() { return w.network; }

// GPRS and CSD are accepted outright and SMS is subject to the limit kMaxQueuedPushes. Another
// bearer number is reported as a non-blocking defense and refused.
int wnt_DataArrivalAccepted(uint32_t bearer) {
  if (bearer == kWnetBearerGprs || bearer == kWnetBearerCsd) return 1;
  if (bearer == kWnetBearerSms) return w.pushes_queued < kMaxQueuedPushes ? 1 : 0;
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefDataArrivalBearer);
  return 0;
}

int wnt2_55_SendPushMessageToBrowser() {
  upv2_1SpvTrace(PID_WNET, "wnt2_55_SendPushMessageToBrowser() pl_Elm_Queue is NULL!!");
  return 1;
}

// Gives null for a number other than 0 or 1, while wnt_SetApplicationNap turns such a number into
// the browser's access point.
WnetAccessPoint* wnt_AccessPoint(uint8_t nap) { return nap < 2 ? &w.naps[nap] : nullptr; }
uint8_t wnt_ApplicationNap() { return w.application_nap; }
void wnt_SetApplicationNap(uint8_t nap) { w.application_nap = nap < 2 ? nap : kWapBrowserNap; }
uint8_t wnt_BearerInCom() { return w.bearer_in_com; }
void wnt_SetBearerInCom(uint8_t bearer) { w.bearer_in_com = bearer; }

// Until this has run, wnt_DevGetProxySecurityMode answers 4 for the browser's GPRS and CSD
// bearers.
void wnt_AllocateBrowserNap() {
  w.naps[kWapBrowserNap].allocated = 1;
  w.application_nap = kWapBrowserNap;
  w.naps[kWapBrowserNap].socket = -1;
}

uint8_t wnt_BrowserState() { return w.browser_state; }

// Finds the state by comparing the address of the current table, so a new state table needs its
// own line here to be named in the dump.
const char* wnt_StateName() {
  const RtkTransition* state = nullptr;
  if (RtkGetInstanceState(PID_WNET, 0, &state) != RtkOk || !state) return ", don't know wnet state";
  if (state == s_wnt_DEACTIVATED) return ", s_wnt_DEACTIVATED";
  if (state == s_wnt_ACTIVATED) return ", s_wnt_ACTIVATED";
  if (state == s_wnt_CONNECTION) return ", s_wnt_CONNECTION";
  if (state == s_wnt_CONNECTED) return ", s_wnt_CONNECTED";
  if (state == s_wnt_DISCONNECTION) return ", s_wnt_DISCONNECTION";
  if (state == s_wnt_IDLE) return ", s_wnt_IDLE";
  if (state == s_wnt_INIT) return ", s_wnt_INIT";
  return ", don't know wnet state";
}

// The timer itself belongs to the WCTR process; this and wnt_StopInactivityTimer only send it
// requests.
void wnt3_7StartInactivityTimer() {
  SendEmpty(PID_WCTR, WCTR_START_IT_ASER_REQ);
  wcr_PrintStateDump();
}

void wnt_StopInactivityTimer() {
  SendEmpty(PID_WCTR, WCTR_STOP_IT_ASER_REQ);
  wcr_PrintStateDump();
}

void wnt_RestartInactivityTimer() {
  (void)ProfileBlock(wnt_SelectedProfile());
  // The stop goes out ahead of the start; in the other order the timer would end up stopped.
  wnt_StopInactivityTimer();
  wnt3_7StartInactivityTimer();
}

// Posts a close event for each reader socket, then marks the kit's socket as closed and finally
// queues the cause as a network error to WCTR.
void wnt_AbortAllSockets(uint16_t cause) {
  int32_t sockets[kWctrReaderSlots];
  // The sockets are copied out first, because each post runs the kit, which may change its readers
  // while the loop is going.
  const int n = wctr_ReaderSockets(sockets);
  for (int i = 0; i < n; ++i) PostAndDrive(23, static_cast<uint16_t>(sockets[i]));
  wctr_ClearSocketOpen();
  PostToWctr(kWnetEventNetError, static_cast<int16_t>(cause));
}

// Gives an empty text and not null for a bad index or unset slot, so callers can compare the
// result without a test of their own.
const char* wnt_ProfileBearerName(uint8_t profile, uint8_t slot) {
  if (profile >= eep::kWapProfileCount || slot >= kWnetBearers) return "";
  return w.profile_bearers[profile][slot] ? w.profile_bearers[profile][slot] : "";
}

uint8_t wnt_ProfileBearerType(uint8_t profile, uint8_t slot) {
  const char* name = wnt_ProfileBearerName(profile, slot);
  for (const BearerName& b : kBearerNames)
    if (std::strncmp(name, b.name, std::strlen(b.name)) == 0) return b.type;
  return kTypeNone;
}

// Starts the guard timer, stops the linger timer and marks the browser's access point as active.
// From here on the kit's state query answers 3 instead of 2 for an allowed GPRS bearer.
void wnt_TxnStarted() {
  w.transaction_flag = 1;
  w.transaction_pending = 1;
  RtkStartTimer(ConnectionTimer(), Task(), kWnetConnectionTicks, 0);
  RtkStopTimer(LingerTimer());
  w.naps[kWapBrowserNap].nsapi = 1;
  upv2_1SpvTrace(PID_WNET, "wnt1_22SemCallCnf() WNET_multiproxy[WAP_BROWSER_NAP] NSAPI:%d", w.naps[kWapBrowserNap].nsapi);
  w.transaction_active = 1;
  if (wctr_KitAccessible()) wcr3_31SendToBrowserApnBearerEvent();
  // The inactivity timer must not run out during a transaction; UpDisconnection or arriving data
  // starts it again.
  SendEmpty(PID_WCTR, WCTR_STOP_IT_ASER_REQ);
}

// The access point stays active: transaction_active and nsapi are kept, since the end of one
// transaction is not the end of the connection.
void wnt_TxnEnded() {
  w.transaction_pending = 0;
  // A finished transaction no longer needs its guard: transfers longer
  // than the timer are not cut.
  RtkStopTimer(ConnectionTimer());
}

// The bearer argument is only traced; for the browser the bearer in use is derived from the
// profile's mode. An access point other than the email client counts as the browser for the
// application setting, but the bearer is chosen only if the browser's own number was given.
void wnt_DevNapTxnStarted(int bearer, int nap, uint16_t source_port) {
  upv2_1SpvTrace(PID_WNET, "*** DevNapTxnStarted() -> bearer:%d, nap:%d, srcPort:%d ***", bearer, nap, source_port);
  wnt_SetApplicationNap(static_cast<uint8_t>(nap == kEmailClientNap ? kEmailClientNap : kWapBrowserNap));
  wcr_PrintStateDump();
  if (nap == kWapBrowserNap) {
    // A number below the MMS range is used as it stands, without the look into the first profile
    // block that wnt_SelectedProfile would make.
    const uint8_t p = gv_CurrentProfile < eep::kWapMmsProfileFirst ? gv_CurrentProfile : wnt_SelectedProfile();
    switch (wnt_ConnectionMode(p)) {
      case eep::kWapModeGprsOnly: w.bearer_in_com = kWnetBearerGprs; break;
      case eep::kWapModeCsdOnly: w.bearer_in_com = kWnetBearerCsd; break;
      // The fallback in action: GPRS is tried first, and CSD is taken once gv_bGprsError is set.
      case eep::kWapModeGprsPreferred: w.bearer_in_com = gv_bGprsError ? kWnetBearerCsd : kWnetBearerGprs; break;
      default:
        // No connection mode in the profile: the bearer in use stays (a soft report).
        upv2_1SpvTrace(PID_WNET, "Invalid bearer!!");
        din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefInvalidBearer);
        break;
    }
    // Stays 0 until the message posted below is handled and wnt_TxnStarted sets it to 1.
    w.transaction_pending = 0;
  }
  SendTo(PID_WNET, WNET_TXN_STARTED_REQ, RtkGetMemory(sizeof(RtkMessage)));
}

void wnt_DevNapTxnEnded(int bearer, int nap, uint16_t source_port) {
  upv2_1SpvTrace(PID_WNET, "*** DevNapTxnEnded()-> bearer:%d, nap:%d, srcPort:%d ***", bearer, nap, source_port);
  wcr_PrintStateDump();
  wnt_SetApplicationNap(static_cast<uint8_t>(nap == kEmailClientNap ? kEmailClientNap : kWapBrowserNap));
  w.transaction_flag = 0;
  SendTo(PID_WNET, WNET_TXN_ENDED_REQ, RtkGetMemory(sizeof(RtkMessage)));
}

bool wnt_TransactionActive() { return w.transaction_active != 0; }
bool wnt_TransactionPending() { return w.transaction_pending != 0; }

// ---- Access-point calls of the kit ----

namespace {

constexpr uint32_t kDefBearerNotFound = 0xC2020000;
// Kit bearer codes and address types by bearer type (0 GPRS, 1 CSD, 2 SMS).
constexpr uint32_t kKitBearerCode[] = {1, 2, 8};
constexpr uint32_t kKitAddressType[] = {0, 0, 3};
// Shared result buffer of wnt_DevGetBearers: the caller gets a pointer into it, and the next call
// overwrites it.
WnetKitBearer kit_bearers[kWnetBearers];

// Both 0, the value of a cleared record, and 255, the value after a reset or disconnection, mean
// that there is no connection.
bool Active(const WnetAccessPoint* nap) { return nap->nsapi != 0 && nap->nsapi != 255; }

// Four dotted numbers, most significant first; 0 for another text.
uint32_t DottedAddress(const char* text) {
  uint32_t address = 0;
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (*p < '0' || *p > '9') return 0;
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<uint32_t>(*p++ - '0');
      // Checked after each digit, which rejects a part such as 300 and also keeps a long row of
      // digits from overflowing.
      if (v > 255) return 0;
    }
    if (part < 3 && *p++ != '.') return 0;
    address = address << 8 | v;
  }
  // Text after the fourth number makes the whole address invalid, so 1.2.3.4.5 gives 0.
  return *p == '\0' ? address : 0;
}

// Bearer 1 of a CSD-capable mode: 3 in a transaction, else 2.
int CsdInUse() { return wnt_TransactionActive() ? 3 : 2; }

}  // namespace

// Translates the three bearer names of the selected profile into kit codes. GSM_SMS, for example,
// has type 2 and so gets code 8 and address type 3.
const WnetKitBearer* wnt_DevGetBearers(int16_t* count) {
  const uint8_t profile = wnt_SelectedProfile();
  for (uint8_t slot = 0; slot < kWnetBearers; ++slot) {
    const char* name = wnt_ProfileBearerName(profile, slot);
    // Preset for a name that matches nothing: the slot keeps its name with the CSD code 2 and
    // address type 0, and the count still includes it.
    kit_bearers[slot] = WnetKitBearer{name, 2, 0};
    bool found = false;
    for (const BearerName& b : kBearerNames) {
      if (std::strncmp(name, b.name, std::strlen(b.name)) != 0) continue;
      kit_bearers[slot] = WnetKitBearer{b.name, kKitBearerCode[b.type], kKitAddressType[b.type]};
      found = true;
      break;
    }
    if (!found) {
      upv2_1SpvTrace(PID_WNET, "*** DevGetBearers() Not Found ***");
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefBearerNotFound);
    }
  }
  if (count) *count = kWnetBearers;
  upv2_1SpvTrace(PID_WNET, "*** DevGetBearers() -> count:%d ***", kWnetBearers);
  return kit_bearers;
}

// Fills the kit's address record: the access point text of the selected profile for GPRS and CSD,
// the own number in BCD for SMS. For another bearer the record is left untouched.
void wnt_DevNapGetAddress(int bearer, int nap, uint8_t* record) {
  (void)nap;
  if (record == nullptr) return;
  if (bearer == kWnetBearerGprs || bearer == kWnetBearerCsd) {
    std::memset(record, 0, kWnetNapAddressBytes);
    record[0] = 4;
    record[2] = 0x36;
    record[3] = 0x21;
    const char* text = wap1_0ReadEeprom(TPW_APN, wnt_SelectedProfile());
    std::memcpy(record + 4, text, strnlen(text, kWnetNapAddressBytes - 4));
    const uint32_t address = DottedAddress(text);
    for (int k = 0; k < 4; ++k) record[4 + k] = static_cast<uint8_t>(address >> (24 - 8 * k));
  } else if (bearer == kWnetBearerSms) {
    std::memset(record, 0, kWnetNapAddressBytes);
    record[1] = 3;
    // Without an own number the record stays zero apart from the type byte set above.
    if (w.own_number[0] != '\0' && w.own_bcd_length > 0) {
      const size_t n = std::min<size_t>(w.own_bcd_length, kWnetNapAddressBytes - 4);
      // The length counts one byte more than the BCD data, so 8 BCD bytes give 9.
      record[0] = static_cast<uint8_t>(n + 1);
      std::memcpy(record + 4, w.own_bcd, n);
    }
  } else {
    return;
  }
  upv2_1SpvTrace(PID_WNET, "*** DevNapGetAddress() -> bearer:%d, address:%d.%d.%d.%d ***", bearer, record[4], record[5],
                 record[6], record[7]);
}

// Despite its name it returns the state of a bearer on an access point: 4 if the point is not
// allocated, 3 if in use, 2 if usable but idle, 1 if the mode or access point does not use this
// bearer, 0 for other input. In GPRS-only mode with a running browser connection, GPRS gives 3 and
// CSD gives 1.
int wnt_DevGetProxySecurityMode(int bearer, int nap) {
  if (nap == kEmailClientNap) {
    const WnetAccessPoint* email = wnt_AccessPoint(kEmailClientNap);
    if (bearer > 0) return 1;
    if (!email->allocated) return 4;
    return Active(email) ? 3 : 2;
  }
  if (nap != kWapBrowserNap || bearer > kWnetBearerCsd) return 0;
  const WnetAccessPoint* browser = wnt_AccessPoint(kWapBrowserNap);
  if (!browser->allocated) return 4;
  if (bearer < 0) return 0;
  // Takes gv_CurrentProfile directly, without wnt_SelectedProfile; a number beyond the profiles
  // yields kWapModeNone and so the answer 0.
  const uint8_t mode = wnt_ConnectionMode(gv_CurrentProfile);
  const bool csd = bearer == kWnetBearerCsd;
  if (Active(browser)) {
    switch (mode) {
      case eep::kWapModeGprsOnly: return csd ? 1 : 3;
      case eep::kWapModeGprsPreferred:
        if (!gv_bGprsError) return csd ? 1 : 3;
        // For CSD the answer rests on transaction_active and not on nsapi, so it can be 2 or 3 in
        // this branch as well as in the idle one below.
        return csd ? CsdInUse() : 1;
      case eep::kWapModeCsdOnly: return csd ? CsdInUse() : 1;
      default: return 0;
    }
  }
  switch (mode) {
    case eep::kWapModeGprsOnly: return csd ? 1 : 2;
    case eep::kWapModeGprsPreferred:
      if (!csd) return gv_bGprsError ? 1 : 2;
      return gv_bGprsError ? CsdInUse() : 1;
    case eep::kWapModeCsdOnly: return csd ? CsdInUse() : 1;
    default: return 0;
  }
}

// The answer is 0 for every combination; the arguments only feed the trace.
int wnt_DevNapConflicts(int bearer, int nap, int current_bearer, int current_nap) {
  upv2_1SpvTrace(PID_WNET, "*** DevNapConflicts(), nap:%d, cnap:%d,bearer:%d, cbearer:%d ", nap, current_nap, bearer,
                 current_bearer);
  return 0;
}

int wnt_DevPushAllowWapProv() {
  upv2_1SpvTrace(PID_WNET, "*** DevPushAllowWapProv()");
  return 0;
}

// Sends nothing and answers -1 on each call.
int wnt_DevSendDTMF() {
  upv2_1SpvTrace(PID_WNET, "DevSendDTMF()");
  return -1;
}
