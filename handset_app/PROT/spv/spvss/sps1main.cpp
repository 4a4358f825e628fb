// SPS's process data, its handlers and its state tables.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/PROT/spv/spvss/sps.h"
#include "handset_app/PROT/spv/spvss/sps_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/trace/trace.h"

namespace sps {

// Runs one message-driven process: each state table row names a message id, its handler and the
// next state. Start-up reads the call forwarding file from the SIM and publishes the service
// status. A service request is copied into g.request, rebuilt as a control string and sent to
// PID_ACC for a restriction check, and both outcomes of that check end in sps4_131SendErrorMsg.
// The handlers share g, so the origin, operation and codes stored when a request arrives must stay
// unchanged until its answer is sent. sps1_0InitProcess resets g and installs the two string
// hooks.
SpsGlobalData g;

void Called(const char* name) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) upv2_0SpvTrace("\tFunction called : %s", name);
}

// Gives null and *held 0 unless r carries a message in a live block. *held is the smaller of the
// message's own length and the block size, so a length field larger than the block cannot lead a
// reader past its end.
const uint8_t* Bytes(const RtkReceived* r, size_t* held) {
  *held = 0;
  size_t size = 0;
  if (r == nullptr || r->kind != kRtkReceivedMessage || !RtkIsLiveBlock(r->message, &size)) return nullptr;
  *held = std::min<size_t>(r->message->length, size);
  return reinterpret_cast<const uint8_t*>(r->message);
}

// Offsets count from the start of the message header, not from its parameters. A message too short
// to hold the offset yields the caller's fallback instead of a stray read.
uint8_t ByteAt(const RtkReceived* r, size_t offset, uint8_t otherwise) {
  size_t held = 0;
  const uint8_t* p = Bytes(r, &held);
  return p != nullptr && offset < held ? p[offset] : otherwise;
}

// The output is cleared first, so a short message leaves zeros in the tail. With offset 12, size 2
// and 13 bytes held, one byte is copied and the second stays 0.
void CopyOut(const RtkReceived* r, size_t offset, uint8_t* out, size_t size) {
  std::memset(out, 0, size);
  size_t held = 0;
  const uint8_t* p = Bytes(r, &held);
  if (p != nullptr && offset < held) std::memcpy(out, p + offset, std::min(size, held - offset));
}

// The size includes the RtkMessage header and must not be smaller than it, or the subtraction
// wraps. Only the parameters are cleared; the header is not set here. The result is null when no
// memory is available.
RtkMessage* NewBlock(uint16_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m != nullptr) std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return m;
}

// A null block is dropped, which lets callers pass a NewBlock result straight in. No caller here
// touches or releases a block once it has been handed over.
void SendTo(uint8_t pid, uint8_t instance, RtkMessageId id, RtkMessage* m) {
  if (m != nullptr) rap1_1SendAppiMessage(kSpsPid, 0, pid, instance, id, m);
}

void WriteCfuSetting(uint16_t value) {
  // The high byte goes first: 0x0012 is stored as 00 12.
  uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  hfd2_31SaveBlockNameInRamImage(kSpsCfuBlock, bytes);
}

}  // namespace sps

using namespace sps;

const SpsGlobalData& sps_Data() { return g; }

// The nibbles taken from the SIM file are 0 to 15, so 255 stays distinct as the answer for a
// service without a flag.
uint8_t sps1_112GetCfuInfoOnSimCard(uint8_t basic_service) {
  switch (basic_service) {
    case 11: return g.cfu_line1;
    case 89: return g.cfu_line2;
    case 13: return g.cfu_fax;
    case 12: return g.cfu_data;
    default: return 255;
  }
}

uint8_t sps1_114GetServiceInfo() {
  // A failed read outranks the file tests. After that the first file that is not accessible
  // decides the status, and the update file is tested only when the first one passes.
  if ((g.init_flags & kSpsInitReadFailed) != 0) return 1;
  const uint8_t status = acc3_6TestAllAccessFiles(kSpsCfuFile);
  return status == kAccAccessible ? acc3_6TestAllAccessFiles(kSpsCfuFileUpdate) : status;
}

void sps1_0InitProcess(void) {
  // The pending string must be released before g is reset, because the reset loses the only
  // pointer to it.
  if (g.pending_ussd != nullptr) RtkReleaseMemory(g.pending_ussd);
  g = SpsGlobalData{};
  upv0_4CreateInstance(kSpsPid);
  // The release stores make the reset above visible to a thread that loads a hook with acquire
  // order.
  gv_upv_GsmStringType.store(sps3_2GsmStringType, std::memory_order_release);
  gv_upv_CmpGsmString.store(sps3_50CmpGsmString, std::memory_order_release);
}

namespace {

// sps1_115ServicesMgt.
RtkMessage* BuildServices() {
  RtkMessage* m = NewBlock(kSpsServicesSize);
  if (m != nullptr) {
    RtkParams(m)[4] = kSpsServicesTag;
    // The status is worked out while the block is built, so flags in g that affect it must be set
    // before this call.
    RtkParams(m)[5] = sps1_114GetServiceInfo();
  }
  return m;
}

// Goes unasked to instance 0 of the MMI, unlike sps1_30ServicesReq, which answers whoever sent the
// request.
void SendServicesInd() { SendTo(PID_MMI, 0, APPI_SS_SERVICES_IND, BuildServices()); }

void sps1_110SendInitConfirm(uint8_t cause) {
  acc3_130EndOfSpvInit(kSpsPid, &g.origin, (g.init_flags & kSpsInitAnswerWanted) != 0 ? 1 : 0, cause);
  SendServicesInd();
}

// Waits for the SIM only when the access test passes and the read request is accepted. Otherwise
// the confirmation is sent at once and no next state is named.
const RtkTransition* sps1_StartInitCfuFlag(RtkReceived* r) {
  Called("sps1_StartInitCfuFlag");
  upv0_30StoreRcvMsg(r, &g.origin);
  // Both flags are cleared so that the result of an earlier start cannot reach this one's
  // confirmation or service status.
  g.init_flags &= ~(kSpsInitAnswerWanted | kSpsInitReadFailed);
  if (ByteAt(r, kAccInitAnswerWanted) == kAccAnswerWanted) g.init_flags |= kSpsInitAnswerWanted;
  if (acc3_6TestAllAccessFiles(kSpsCfuFileUpdate) == kAccAccessible &&
      acc3_11SimBinaryReadReq(kSpsPid, kSpsCfuFile) != 0) {
    return s_sps_WaitCfuRead;
  }
  sps1_110SendInitConfirm(kSpsInitStep);
  // Only with this bit set is the stored setting overwritten on the path without a read; otherwise
  // the previously saved value stays.
  if ((v_spp_CspFlags.load(std::memory_order_relaxed) & 0x20) != 0) WriteCfuSetting(kSpsCfuNotForwarded);
  return nullptr;
}

const RtkTransition* sps1_ReadCfuFileCnf(RtkReceived* r) {
  Called("sps1_ReadCfuFileCnf");
  // The length arrives low byte first: bytes 02 00 give 2. The tests below use the full 16-bit
  // value, while g.cfu_length keeps its low byte.
  const uint16_t length = static_cast<uint16_t>(ByteAt(r, 10) | ByteAt(r, 11) << 8);
  uint8_t data[2];
  CopyOut(r, 12, data, sizeof data);
  g.cfu_length = static_cast<uint8_t>(length);
  // An empty file leaves all four flags and the stored setting as they were.
  if (length >= 1) {
    g.cfu_line1 = data[0] & 0x0F;
    g.cfu_line2 = data[0] >> 4;
    WriteCfuSetting(data[0]);
  }
  // The fax and data flags exist only in files of two bytes or more; with a shorter file they keep
  // their earlier values.
  if (length > 1) {
    g.cfu_fax = data[1] & 0x0F;
    g.cfu_data = data[1] >> 4;
  }
  upv2_0SpvTrace("\tVOICE CALL FORWARD UNCONDITIONAL FLAGS - LINE 1\t\t%.2X", g.cfu_line1);
  upv2_0SpvTrace("\tVOICE CALL FORWARD UNCONDITIONAL FLAGS - LINE 2\t\t%.2X", g.cfu_line2);
  upv2_0SpvTrace("\tFAX CALL FORWARD UNCONDITIONAL FLAGS\t\t\t%.2X", g.cfu_fax);
  upv2_0SpvTrace("\tDATA CALL FORWARD UNCONDITIONAL FLAGS\t\t\t%.2X", g.cfu_data);
  upv2_0SpvTrace("\tCFU FILE LENGTH\t\t\t\t\t\t%.2X", g.cfu_length);
  sps1_110SendInitConfirm(kSpsInitStep);
  return nullptr;
}

const RtkTransition* sps1_4ReadCfuFileError(RtkReceived* r) {
  Called("sps1_4ReadCfuFileError");
  WriteCfuSetting(kSpsCfuNotForwarded);
  acc3_131IncorrectInitPhase(kSpsPid, &g.origin, (g.init_flags & kSpsInitAnswerWanted) != 0 ? 1 : 0,
                             kSpsInitStep, r->message);
  // This must be set before the indication is built, since sps1_114GetServiceInfo then reports 1
  // instead of testing the files.
  g.init_flags |= kSpsInitReadFailed;
  SendServicesInd();
  return nullptr;
}

const RtkTransition* sps1_5SaveCfuFileError(RtkReceived* r) {
  Called("sps1_5SaveCfuFileError");
  acc2_101ForwSimError(kSpsPid, r->message, 255);
  return nullptr;
}

const RtkTransition* sps1_30ServicesReq(RtkReceived* r) {
  Called("sps1_30ServicesReq");
  // The requester's process and instance are both unpacked from the tx field of the message.
  SendTo(RtkPidOf(r->message->tx), RtkInstanceOf(r->message->tx), APPI_SS_SERVICES_CNF,
         BuildServices());
  return nullptr;
}

const RtkTransition* sps1_32ServicesInd(RtkReceived*) {
  Called("sps1_32ServicesInd");
  SendServicesInd();
  return nullptr;
}

// The check's return code is not sent. A string that fails is recognised by its record, which
// comes back with the operation kSsOpUssd and the text itself.
const RtkTransition* sps1_20CheckStringValidity(RtkReceived* r) {
  Called("sps1_20CheckStringValidity");
  RtkMessage* m = NewBlock(kSsRecordSize);
  if (m == nullptr) return nullptr;
  char text[kSsUssdSize + 1];
  CopyOut(r, kSpsCheckString, reinterpret_cast<uint8_t*>(text), kSsUssdSize);
  // CopyOut can fill the whole string area, so the terminator needs the extra byte.
  text[kSsUssdSize] = '\0';
  uint8_t* record = reinterpret_cast<uint8_t*>(m);
  // sps3_1CheckGsmString writes a record from byte 0, including a size field. Checking into a
  // scratch record and copying only what follows the header keeps the block's RtkMessage header
  // intact.
  uint8_t checked[kSsRecordSize] = {};
  sps3_1CheckGsmString(text, checked);
  std::memcpy(record + sizeof(RtkMessage), checked + sizeof(RtkMessage), kSsRecordSize - sizeof(RtkMessage));
  SendTo(RtkPidOf(r->message->tx), RtkInstanceOf(r->message->tx),
         APPI_SS_CHECK_GSM_STRING_CNF, m);
  return nullptr;
}

// The operation of a request id (the table of seven rows).
uint8_t OperationOf(RtkMessageId id) {
  static constexpr struct {
    RtkMessageId id;
    uint8_t operation;
  } kTable[] = {
      {APPI_SS_REGISTRATION_REQ, kSsOpRegistration},   {APPI_SS_ERASURE_REQ, kSsOpErasure},
      {APPI_SS_ACTIVATION_REQ, kSsOpActivation},       {APPI_SS_DEACTIVATION_REQ, kSsOpDeactivation},
      {APPI_SS_INTERROGATION_REQ, kSsOpInterrogation}, {APPI_SS_REGISTER_PASSWORD_REQ, kSsOpPasswordRegistration},
      {APPI_SS_UNSTRUCTURED_SEND_REQ, kSsOpUssd},
  };
  // A new request id needs a row in this table, a row in s_sps_Idle and an entry in kSaved; an id
  // without a row here gives 0.
  for (const auto& row : kTable) {
    if (row.id == id) return row.operation;
  }
  return 0;
}

void PackPassword(const uint8_t* text, uint8_t* out) {
  // The extra zero byte ends the string even when the field is full. Two output bytes hold four
  // BCD digits.
  char digits[kSsPasswordSize + 1] = {};
  std::memcpy(digits, text, kSsPasswordSize);
  upv3_3StrToBcd(digits, out, 2);
}

// sps1_100ReqInitGlobalData with sps1_101InitGlobalData.
void ReqInitGlobalData(const RtkReceived* r) {
  // The answer goes out after another message has been handled, so the sender and the request are
  // kept in g rather than read again from r.
  upv0_30StoreRcvMsg(r, &g.origin);
  CopyOut(r, 0, g.request, sizeof g.request);
  uint8_t* q = g.request;
  g.operation = OperationOf(r->message->op);
  // sps3_40ConvertSsStruct picks the string's form from this byte, so it must hold the operation
  // derived from the message id.
  q[kSsOperation] = g.operation;
  g.ss_code = g.basic_service = 255;
  // Clearing to FF keeps passwords of an earlier request from remaining when this operation
  // carries none.
  std::memset(g.password, 0xFF, 2);
  std::memset(g.new_password, 0xFF, 2);
  std::memset(g.new_again, 0xFF, 2);
  switch (g.operation) {
    case kSsOpRegistration:
    case kSsOpErasure:
    case kSsOpInterrogation:
    case kSsOpActivation:
    case kSsOpDeactivation:
      g.ss_code = q[kSsCode];
      // Only the copy in g turns 11 into 100. The request keeps 11, and the control string is
      // built from the request.
      g.basic_service = q[kSsBasic] == 11 ? 100 : q[kSsBasic];
      if (g.operation == kSsOpActivation || g.operation == kSsOpDeactivation) {
        PackPassword(q + kSsParam15, g.password);
      }
      break;
    case kSsOpPasswordRegistration:
      // Again only g gets the substitute 0x90; the request keeps 255, which has its own row in the
      // password table of the string parser.
      g.ss_code = q[kSsCode] == 255 ? 0x90 : q[kSsCode];
      // For this operation the old password lies where other operations keep the basic service.
      PackPassword(q + kSsBasic, g.password);
      PackPassword(q + kSsNewPassword, g.new_password);
      PackPassword(q + kSsNewAgain, g.new_again);
      break;
    default:
      break;
  }
}

}  // namespace

namespace sps {

// The detail and the presence of returned data select one of four layouts for the record. Offsets
// on p count from the start of the block, header included. Without memory no message is sent.
void sps4_131SendErrorMsg(uint8_t error_class, uint8_t cause, uint8_t detail, const uint8_t* returned,
                          const uint8_t* extra) {
  RtkMessage* m = NewBlock(kSpsErrSize);
  if (m == nullptr) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  uint8_t* record = p + kSpsErrRecord;
  p[12] = error_class;
  p[13] = cause;
  p[14] = detail;
  if (returned != nullptr && detail == kSpsRestrictionSs) {
    // The control string the access supervisor returned ({type, 255, string}).
    char text[kSsUssdSize + 1] = {};
    std::memcpy(text, returned + 2, kSsUssdSize);
    uint8_t checked[kSsRecordSize] = {};
    // Any result other than kSsValid, kSsPhoneNumber included, changes the detail to USSD so that
    // it agrees with the record sent.
    if (sps3_1CheckGsmString(text, checked) != kSsValid) p[14] = kSpsRestrictionUssd;
    std::memcpy(record + sizeof(RtkMessage), checked + sizeof(RtkMessage), kSsRecordSize - sizeof(RtkMessage));
  } else if (returned != nullptr && detail == kSpsRestrictionUssd) {
    record[kSsCode] = returned[0];
    std::memcpy(record + kSpsReqUssdHeader, returned + 4, kSpsReqUssdBytes);
    record[kSsOperation] = kSsOpUssd;
  } else if (returned != nullptr && detail == 0) {
    // Bytes 164 to 199 are read, so returned must hold at least 200 bytes, as the buffer in
    // sps1_16WrongSsCommand does.
    std::memcpy(p + 220, returned + 164, 36);
  } else {
    if (returned == nullptr && detail == 0) din3_0GeneralDefense(DIN3_BLOCKING, 0x6B048300);
    record[kSsOperation] = g.operation;
    // Fields are filled only where the operation has them: USSD has no service code, and in a
    // password registration the basic service position holds the old password.
    if (g.operation != kSsOpUssd) record[kSsCode] = g.ss_code;
    if (g.operation != kSsOpUssd && g.operation != kSsOpPasswordRegistration) record[kSsBasic] = g.basic_service;
  }
  if (extra != nullptr) {
    std::memcpy(p + kSpsErrExtra, extra, kSpsErrExtraSize);
  } else {
    p[kSpsErrExtra] = 0;
    p[kSpsErrExtra + 1] = 1;
    p[kSpsErrExtra + 2] = 0;
  }
  // The answer id is the request id with its low three bits replaced by 2: 0x1235 becomes 0x1232.
  // The requester's instance sits in the high nibble, so 0x20 means instance 2.
  SendTo(g.origin.sender_pid, static_cast<uint8_t>(g.origin.sender_instance >> 4),
         static_cast<RtkMessageId>((g.origin.id & ~7u) | 2u), m);
}

}  // namespace sps

namespace {

// Moves to s_sps_WaitRestriction only after the check request has been sent; a string refused here
// is answered at once and names no next state.
const RtkTransition* sps1_SsOperationReq(RtkReceived* r) {
  Called("sps1_SsOperationReq");
  ReqInitGlobalData(r);
  uint8_t* q = g.request;
  RtkMessage* m = NewBlock(kSpsRestrictionSize);
  if (m == nullptr) return nullptr;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  if (g.operation == kSsOpUssd) {
    p[12] = kSpsRestrictionUssd;
    // The copy is limited to what remains of g.request after the header, so it cannot read beyond
    // the stored request.
    std::memcpy(p + 20, q + kSpsReqUssdHeader, std::min(kSpsReqUssdBytes, sizeof g.request - kSpsReqUssdHeader));
    const uint8_t coding = q[kSpsReqUssdCoding];
    // Coding 1 is kept only if the text needs it: "*100#" has nothing but dialling characters and
    // gives 0, while "*100a#" gives 1.
    if (coding == 1) {
      char text[kSsUssdSize + 1] = {};
      std::memcpy(text, q + kSsUssd, std::min(kSsUssdSize, sizeof g.request - kSsUssd));
      p[16] = sps3_8SeachAlphanumChar(text) != 0 ? 1 : 0;
    } else {
      p[16] = coding;
    }
  } else {
    p[12] = kSpsRestrictionSs;
    if (g.operation == kSsOpRegistration && q[kSsNumber + 1] == 0) q[kSsNumber] = 255;
    const uint8_t result = sps3_40ConvertSsStruct(q, p + 16);
    if (result != kSsValid) {
      sps4_131SendErrorMsg(kSpsErrClassString, result, kSpsRestrictionSs, nullptr, nullptr);
      // The block was never sent, so it is still owned here and has to be released.
      RtkReleaseMemory(m);
      return nullptr;
    }
  }
  p[13] = q[kSpsReqCheckFlags];
  SendTo(PID_ACC, 0, SPV_CHECK_RESTRICTION_REQ, m);
  return s_sps_WaitRestriction;
}

// The restriction check passed. The request needs the network side, which
// this handset does not have: a USSD string is kept as the pending one, and
// the requester is told that the facility is not supported.
const RtkTransition* sps1_14SendSsCommand(RtkReceived*) {
  Called("sps1_14SendSsCommand");
  if (g.operation == kSsOpUssd) {
    char text[kSsUssdSize + 1] = {};
    std::memcpy(text, g.request + kSsUssd, kSsUssdSize);
    // The pointer's address is passed so that the copy can be stored in g; sps1_0InitProcess
    // releases it.
    upv0_20CopyString(&g.pending_ussd, text);
    sps4_131SendErrorMsg(kSpsErrClassString, kSpsCauseFacilityNotSupported, kSpsRestrictionUssd, nullptr,
                         nullptr);
  } else {
    sps4_131SendErrorMsg(kSpsErrClassString, kSpsCauseFacilityNotSupported, kSpsRestrictionSs, nullptr,
                         nullptr);
  }
  // This row takes its next state from the handler, so idle must be named here, unlike the error
  // row, which names it in the table.
  return s_sps_Idle;
}

const RtkTransition* sps1_16WrongSsCommand(RtkReceived* r) {
  Called("sps1_16WrongSsCommand");
  uint8_t returned[200];
  uint8_t extra[kSpsErrExtraSize];
  // The returned data fills bytes 16 to 215 and the extra data starts at 216. A message that ends
  // before either part passes null for it, so the zeros from CopyOut are not taken for real data.
  CopyOut(r, 16, returned, sizeof returned);
  size_t held = 0;
  Bytes(r, &held);
  CopyOut(r, 216, extra, sizeof extra);
  sps4_131SendErrorMsg(ByteAt(r, 12), ByteAt(r, 13), ByteAt(r, 14), held > 16 ? returned : nullptr,
                       held > 216 ? extra : nullptr);
  return nullptr;
}

const RtkTransition* sps1_10GetPasswordResponse(RtkReceived*) {
  Called("sps1_10GetPasswordResponse");
  return nullptr;
}

const RtkTransition* sps_NoNetworkResult(RtkReceived*) { return nullptr; }

const RtkTransition* sps1_1DefaultCase(RtkReceived* r) {
  upv0_70UnexpectedEvent(kSpsModule, kSpsPid, kSpsStates, r);
  return nullptr;
}

// Each id listed has its own row in s_sps_Idle, so the save row concerns the waiting states, where
// a new request must not overwrite g. 0xFFFF ends the list.
const uint16_t kSaved[] = {
    SPV_SS_START_INIT_CFUFLAG_REQ, APPI_SS_SERVICES_REQ,        SPV_NEW_STATUS_IND,
    APPI_SS_REGISTRATION_REQ,      APPI_SS_ERASURE_REQ,         APPI_SS_ACTIVATION_REQ,
    APPI_SS_DEACTIVATION_REQ,      APPI_SS_INTERROGATION_REQ,   APPI_SS_REGISTER_PASSWORD_REQ,
    APPI_SS_UNSTRUCTURED_SEND_REQ, 0xFFFF,
};

}  // namespace

// The tail shared by the other tables. A clear request leads to idle from any of them, and the
// default row stays last because it takes whatever no earlier row matched.
const RtkTransition s_sps_Common[] = {
    RtkRow(APPI_SS_CLEAR_REQ, nullptr, s_sps_Idle),
    RtkRow(APPI_SS_CHECK_GSM_STRING_REQ, sps1_20CheckStringValidity, nullptr),
    RtkRow(APPI_SS_UNSTRUCTURED_RSP, sps2_1UnstructuredResponse, nullptr),
    RtkRow(APPI_SS_UNSTRUCTURED_RJT, sps2_2UnstructuredReject, nullptr),
    RtkRow(APPI_SS_UNSTRUCTURED_NOTIFY_RJT, sps2_2UnstructuredReject, nullptr),
    RtkRow(APPI_SS_UNSTRUCTURED_NOTIFY_RSP, sps2_3UnstructuredNotifyResponse, nullptr),
    RtkRow(kSpsFacilityInd, sps_NoNetworkResult, kRtkFromHandler),
    RtkSaveRow(kSaved),
    RtkDefaultRow(sps1_1DefaultCase, nullptr),
};

const RtkTransition s_sps_Idle[] = {
    RtkRow(SPV_SS_START_INIT_CFUFLAG_REQ, sps1_StartInitCfuFlag, kRtkFromHandler),
    RtkRow(APPI_SS_SERVICES_REQ, sps1_30ServicesReq, nullptr),
    RtkRow(SPV_NEW_STATUS_IND, sps1_32ServicesInd, nullptr),
    RtkRow(APPI_SS_REGISTRATION_REQ, sps1_SsOperationReq, kRtkFromHandler),
    RtkRow(APPI_SS_ERASURE_REQ, sps1_SsOperationReq, kRtkFromHandler),
    RtkRow(APPI_SS_ACTIVATION_REQ, sps1_SsOperationReq, kRtkFromHandler),
    RtkRow(APPI_SS_DEACTIVATION_REQ, sps1_SsOperationReq, kRtkFromHandler),
    RtkRow(APPI_SS_INTERROGATION_REQ, sps1_SsOperationReq, kRtkFromHandler),
    RtkRow(APPI_SS_REGISTER_PASSWORD_REQ, sps1_SsOperationReq, kRtkFromHandler),
    RtkRow(APPI_SS_UNSTRUCTURED_SEND_REQ, sps1_SsOperationReq, kRtkFromHandler),
    RtkContinueRow(s_sps_Common),
};

// The read handlers name no state themselves; these rows bring the process back to idle after
// success and failure alike.
const RtkTransition s_sps_WaitCfuRead[] = {
    RtkRow(MOBI_SMM_BINARY_READ_CNF, sps1_ReadCfuFileCnf, s_sps_Idle),
    RtkRow(MOBI_SAP_BINARY_READ_CNF, sps1_ReadCfuFileCnf, s_sps_Idle),
    RtkRow(MOBI_SAP_BINARY_READ_ERR, sps1_4ReadCfuFileError, s_sps_Idle),
    RtkContinueRow(s_sps_Common),
};

const RtkTransition s_sps_WaitCfuUpdate[] = {
    RtkRow(MOBI_SMM_BINARY_UPDATE_CNF, nullptr, s_sps_Idle),
    RtkRow(MOBI_SAP_BINARY_UPDATE_CNF, nullptr, s_sps_Idle),
    RtkRow(MOBI_SAP_BINARY_UPDATE_ERR, sps1_5SaveCfuFileError, s_sps_Idle),
    RtkContinueRow(s_sps_Common),
};

const RtkTransition s_sps_WaitRestriction[] = {
    RtkRow(SPV_CHECK_RESTRICTION_CNF, sps1_14SendSsCommand, kRtkFromHandler),
    RtkRow(SPV_CHECK_RESTRICTION_ERR, sps1_16WrongSsCommand, s_sps_Idle),
    RtkContinueRow(s_sps_Common),
};

const RtkTransition s_sps_WaitUssdResult[] = {
    RtkRow(kSpsFacilityCnf, sps_NoNetworkResult, kRtkFromHandler),
    RtkRow(APPI_SS_GET_PASSWORD_RSP, sps1_10GetPasswordResponse, nullptr),
    RtkContinueRow(s_sps_Common),
};

const RtkTransition s_sps_WaitSsResult[] = {
    RtkRow(kSpsFacilityCnf, sps_NoNetworkResult, kRtkFromHandler),
    RtkRow(APPI_SS_GET_PASSWORD_RSP, sps1_10GetPasswordResponse, nullptr),
    RtkContinueRow(s_sps_Common),
};

// The null pointer ends the list, so a new state table goes before it.
const RtkTransition* const kSpsStates[] = {s_sps_Idle,         s_sps_WaitCfuRead,  s_sps_WaitCfuUpdate,
                                           s_sps_WaitUssdResult, s_sps_WaitSsResult, s_sps_WaitRestriction,
                                           s_sps_Common,       nullptr};
