// The call-signalling channel's outgoing messages.
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h225_internal.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/msg_types.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libmerrow/h323/call/q931_msg.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/config/stack_log.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/transport/hal_timer.h"
#include "libmerrow/h323/transport/hal_trans.h"
#include "libmerrow/security/aes_encrypter.h"
#include "libmerrow/security/crypto_session.h"


using namespace h225_detail;

namespace {

// The H.225.0 protocol identifier, whose last arc is the protocol version, 2.
constexpr uint32_t kProtocolArcs[] = {0, 0, 8, 2250, 0, 2};

Em_ObjectID ProtocolId() {
  // The count must match the array's length. The cast is needed because the stack's type holds a
  // non-const pointer; the arcs are static, so the returned value stays valid after the call.
  return {6, const_cast<uint32_t*>(kProtocolArcs)};
}

void CopyCallId(const H225SigChannel* ch, EmGloballyUniqueID& guid) {
  // All 16 octets are copied whatever callIdLength says, so the target must have room for 16.
  guid.length = ch->callIdLength;
  memcpy(guid.value, ch->callId, sizeof ch->callId);
}

}  // namespace

// ---- Outgoing messages ------------------------------------------------------

int H225Q931CallControl::SendQ931Msg(Q931Msg& message) {
  // The caller must hold g_sendLock and have checked m_pSigChannel, which is used here without a
  // test.
  H225Q931OutgoingMsg out(&m_pSigChannel->context, &message.Message(), &g_asn1);
  const int v = out.Validate(m_pSession, Q931Msg::ICV());
  // A message for which there is no ICV processor goes out as well. Any other result is returned
  // unchanged, and kRebuild among them is what makes SendWithRebuilds try again.
  if (v != H225Q931OutgoingMsg::kValid && v != H225Q931OutgoingMsg::kNoIcvProcessor) {
    mHAL_Log(3, "H225Q931CallControl::SendQ931Msg: H225Q931OutgoingMsg Validation failed, error=%d",
             v);
    return v;
  }
  mHAL_Log(8, "H225Q931CallControl::SendQ931Msg: msg length=%d", out.MsgBytes());
  // The size is tested first, so a message above 2044 octets counts as a failed send without
  // touching the socket.
  if (out.MsgBytes() > kTpktPayloadMax ||
      sendTPKTPacket(g_ras_term_info.sigSocket, out.MsgValue(), out.MsgBytes()) != out.MsgBytes()) {
    mHAL_Log(3, "H225Q931CallControl::SendQ931Msg: sendTPKTPacket failed");
    return kSendFailed;
  }
  return kSent;
}

int H225Q931CallControl::SendWithRebuilds(Q931Msg& message, const char* exhausted) {
  int r = SendQ931Msg(message);
  // Only kRebuild repeats; success and all other errors leave at once. With kMaxRebuilds at 20
  // there are at most 21 attempts: the first one and one after each rebuild.
  for (int rebuild = 0; r == kRebuild; ++rebuild) {
    if (rebuild == kMaxRebuilds) {
      mHAL_Log(3, "%s", exhausted);
      // No result constant has this value, so callers can tell that no attempt got as far as the
      // socket.
      return -1;
    }
    message.ReBuildMsg();
    r = SendQ931Msg(message);
  }
  return r;
}

int H225Q931CallControl::sendSetupMsg() {
  std::lock_guard<std::recursive_mutex> lk(g_sendLock);
  if (m_pSigChannel == nullptr) return kRefused;
  H225SigChannel* ch = m_pSigChannel;
  // SETUP insists on a session, while sendInfoMsg and sendFacilityMsg pass the pointer on as it
  // is.
  if (m_pSession == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::sendSetupMsg: m_pSession is NULL");
    return kRefused;
  }
  _EmH225Q931FSMResult result{};
  // The message works on the channel's own record and user information. What is written into
  // ch->message and ch->userInfo below therefore belongs to it, and has to be in place before
  // SendWithRebuilds.
  Q931Msg msg(ch->context, ch->message, ch->userInfo, result);
  if (!msg.BuildMsg(EM_Q931_STIM_SETUP_REQ, m_nSeqNum, m_pSession)) {
    mHAL_Log(3, "H225Q931CallControl::sendSetupMsg: Setup Message Failed");
    return kRefused;
  }
  void* ie = nullptr;
  const uint32_t rc = EmQ931AllocIE(EM_Q931_IE_BEARER_CAP, &ch->message.q931Msg, &ie);
  if (rc != 0 || ie == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::sendSetupMsg: EmQ931AllocIE failed, result=0x%x", rc);
    // The stack's own code is passed on when there is one; a null element with code 0 becomes 5,
    // so that the failure is not taken for success.
    return static_cast<int>(rc != 0 ? rc : kRefused);
  }
  auto* bc = static_cast<EmQ931BearerCap*>(ie);
  bc->octet3 = 0x00;  // ITU-T coding, speech
  bc->octet4 = 0x10;  // circuit mode, 64 kbit/s
  bc->layer1 = 0x02;  // G.711 µ-law
  bc->presence = EM_Q931_BC_LAYER1;
  EmQ931SetIEFlag(&ch->message.q931Msg, EM_Q931_IE_BEARER_CAP);

  auto& body = ch->userInfo.h323_uu_pdu.h323_message_body;
  body.choice = Emsetup_chosen;
  EmSetup_UUIE& s = body.u.setup;
  // The user information is reused from message to message, so leftovers of an earlier body,
  // pointers and presence bits included, are wiped before the fields are set.
  s = {};
  s.protocolIdentifier = ProtocolId();
  s.sourceInfo.bit_mask = Emterminal_present;
  s.activeMC = false;
  // The same identifier serves as conference and as call identifier.
  CopyCallId(ch, s.conferenceID);
  s.conferenceGoal.choice = EmcallIndependentSupplementaryService_chosen;
  s.callType.choice = EmpointToPoint_chosen;
  CopyCallId(ch, s.callIdentifier.guid);
  s.mediaWaitForConnect = true;
  s.canOverlapSend = true;
  // Optional fields count only when their bit is set here; a new optional field needs its bit as
  // well as its value.
  s.bit_mask = EmSetup_UUIE_callIdentifier_present | EmSetup_UUIE_fastStart_present |
               EmmediaWaitForConnect_present | EmcanOverlapSend_present;
  if (!H245CallControl::prepareFastStart(s.fastStart, false)) {
    mHAL_Log(3, "H225Q931CallControl::sendSetupMsg: prepareFastStart failed for Setup");
    // Also called after a failed preparation, to release what was built up to that point.
    H245CallControl::fastStartCleanup(s.fastStart);
    return kRefused;
  }
  const int r = SendWithRebuilds(
      msg, "H225Q931CallControl::sendSetupMsg: rebuild ICV failed - rebuild cnt 20");
  // The offer must stay until the last rebuild is over, since each attempt encodes the message
  // again. It is released whether or not the send succeeded.
  H245CallControl::fastStartCleanup(s.fastStart);
  // The more exact result of the send is folded into 5. Number and state move only after a
  // success, so a failed SETUP leaves both as they were.
  if (r != kSent) {
    mHAL_Log(3, "H225Q931CallControl::sendSetupMsg: Setup Message Failed");
    return kRefused;
  }
  ++m_nSeqNum;
  m_SigState = U1_CALL_INIT;
  mHAL_Log(8, "H225Q931CallControl::sendSetupMsg: msg sent");
  return 0;
}

int H225Q931CallControl::sendInfoMsg(const shortPacket& packet, bool isDvrx) {
  std::lock_guard<std::recursive_mutex> lk(g_sendLock);
  if (m_pSigChannel == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::sendInfoMsg: m_pSigChannel is NULL");
    return kRefused;
  }
  // The length comes from the caller and bounds what is read from the 52-octet buffer, so it is
  // checked before use.
  if (packet.length < 0 || packet.length > static_cast<int>(sizeof packet.data)) {
    mHAL_Log(3, "H225Q931CallControl::sendInfoMsg: payload of %d octets refused", packet.length);
    return kRefused;
  }
  H225SigChannel* ch = m_pSigChannel;
  uint8_t payload[sizeof packet.data];
  // Copies the full 52 octets whatever the length; only packet.length of them are passed on. The
  // local copy lives until the last rebuild is done.
  memcpy(payload, packet.data, sizeof payload);
  _EmH225Q931FSMResult result{};
  Q931Msg msg(ch->context, ch->message, ch->userInfo, result);
  // The payload is added before BuildMsg, unlike the SETUP and FACILITY bodies, which are filled
  // in after it.
  msg.AddInfoMsg(payload, packet.length, isDvrx);
  // Stands for a failed BuildMsg as well as for exhausted rebuilds; in both cases the sequence
  // number below stays.
  int r = -1;
  if (msg.BuildMsg(EM_Q931_STIM_INFORMATION_REQ, m_nSeqNum, m_pSession)) {
    auto& body = ch->userInfo.h323_uu_pdu.h323_message_body;
    // INFORMATION has no H.225.0 body of its own, so the choice is set to empty instead of keeping
    // that of the previous message.
    body.choice = Emempty_chosen;
    r = SendWithRebuilds(msg,
                         "H225Q931CallControl::sendInfoMsg: rebuild ICV failed - rebuild cnt 20");
    // The number is used up even when the transport failed, because the message was already built
    // complete with it. sendSetupMsg counts only a success.
    if (r != -1) ++m_nSeqNum;
  }
  if (r == kSent) {
    mHAL_Log(8, "H225Q931CallControl::sendInfoMsg: msg sent");
    return 0;
  }
  mHAL_Log(3, "H225Q931CallControl::sendInfoMsg: PrepareQ931Msg failed for Info Message");
  return kRefused;
}

int H225Q931CallControl::sendFacilityMsg(bool nullOlc) {
  std::lock_guard<std::recursive_mutex> lk(g_sendLock);
  if (m_pSigChannel == nullptr) return kRefused;
  H225SigChannel* ch = m_pSigChannel;
  _EmH225Q931FSMResult result{};
  Q931Msg msg(ch->context, ch->message, ch->userInfo, result);
  if (!msg.BuildMsg(EM_Q931_STIM_FACILITY_REQ, m_nSeqNum, m_pSession)) {
    mHAL_Log(3, "H225Q931CallControl::sendFacilityMsg: Facility Message Failed");
    return kRefused;
  }
  auto& body = ch->userInfo.h323_uu_pdu.h323_message_body;
  body.choice = Emfacility_chosen;
  EmFacility_UUIE& f = body.u.facility;
  // Clears what an earlier message left in the shared body.
  f = {};
  f.protocolIdentifier = ProtocolId();
  f.reason.choice = EmFacilityReason_undefinedReason_chosen;
  CopyCallId(ch, f.callIdentifier.guid);
  f.bit_mask = EmFacility_UUIE_callIdentifier_present | EmFacility_UUIE_fastStart_present;
  mHAL_Log(8, "H225Q931CallControl::sendFacilityMsg: _EmH225Q931Msg *= 0x%lx",
           reinterpret_cast<unsigned long>(&ch->message));
  // nullOlc goes straight through to the fast-start preparation; SETUP always passes false there.
  if (!H245CallControl::prepareFastStart(f.fastStart, nullOlc)) {
    mHAL_Log(3, "H225Q931CallControl::sendFacilityMsg: prepareFastStart failed for facility");
    H245CallControl::fastStartCleanup(f.fastStart);
    return kRefused;
  }
  const int r = SendWithRebuilds(
      msg, "H225Q931CallControl::sendFacilityMsg: rebuild ICV failed - rebuild cnt 20");
  // As with INFORMATION, a number is used up unless the rebuilds ran out.
  if (r != -1) ++m_nSeqNum;
  H245CallControl::fastStartCleanup(f.fastStart);
  if (r == kSent) {
    // Set from whatever state the channel was in, an active one included.
    m_SigState = U1_CALL_INIT;
    return 0;
  }
  mHAL_Log(3, "H225Q931CallControl::sendFacilityMsg: Facility Message Failed");
  return kRefused;
}

int H225Q931CallControl::sendReleaseComplete() {
  {
    std::lock_guard<std::recursive_mutex> lk(g_sendLock);
    // A repeated release is a success, so callers need not check the state first.
    if (m_SigState == U0_NULL || m_pSigChannel == nullptr) {
      mHAL_Log(8,
               "H225Q931CallControl::sendReleaseComplete: Signalling channel already released");
      return 0;
    }
    H225SigChannel* ch = m_pSigChannel;
    _EmH225Q931FSMResult result{};
    // This message is built directly on the stack, without Q931Msg, sequence number or ICV. The
    // shared record therefore has to be cleared here, and the user information further down,
    // before they are filled.
    memset(&ch->message, 0, sizeof ch->message);
    result.outMsgPtr = &ch->message;
    uint32_t rc = EmH225Q931UserRequest(&ch->context, EM_Q931_STIM_RELEASE_REQ, 0, nullptr, 0,
                                        &result);
    if (rc != 0) {
      mHAL_Log(3, "H225Q931CallControl::sendReleaseComplete: EmH225Q931UserRequest failed, "
                  "result=0x%x", rc);
      return static_cast<int>(rc);
    }
    ch->userInfo = {};
    ch->message.h323UserInfoPtr = &ch->userInfo;
    // The user information is attached by pointer; the flag marks the element that carries it as
    // present.
    EmQ931SetIEFlag(&ch->message.q931Msg, EM_Q931_IE_USER_USER);
    auto& body = ch->userInfo.h323_uu_pdu.h323_message_body;
    body.choice = EmreleaseComplete_chosen;
    EmReleaseComplete_UUIE& r = body.u.releaseComplete;
    r.protocolIdentifier = ProtocolId();
    r.reason.choice = EmgatekeeperResources_chosen;
    CopyCallId(ch, r.callIdentifier.guid);
    r.bit_mask = EmReleaseComplete_UUIE_reason_present | EmReleaseComplete_UUIE_callIdentifier_present;
    uint8_t buffer[kQ931OutBufferSize];
    // Goes in as the buffer's capacity and comes back as the length of the encoded message.
    int length = sizeof buffer;
    rc = EmH225Q931BuildMessage(&ch->context, &ch->message, &g_asn1, buffer, &length);
    if (rc != 0) {
      mHAL_Log(3, "H225Q931CallControl::sendReleaseComplete: EmH225Q931BuildMessage failed, "
                  "result=0x%x", rc);
      return static_cast<int>(rc);
    }
    mHAL_Log(8, "H225Q931CallControl::sendReleaseComplete: sending ReleaseComplete, msg length=%d",
             length);
    if (length > kTpktPayloadMax ||
        sendTPKTPacket(g_ras_term_info.sigSocket, buffer, length) != length) {
      mHAL_Log(3, "H225Q931CallControl::sendReleaseComplete: sendTPKTPacket failed");
      return kRefused;
    }
    mHAL_Log(8, "H225Q931CallControl::sendReleaseComplete: Release Complete: msg sent");
  }
  // Runs after the block has given up its lock. The 0 says that no call failed, which
  // closeSignalingChannel reports upwards as a processing failure with code 0. The failures above
  // return before this point and leave the channel open.
  closeSignalingChannel(0);
  return 0;
}
