// The call-signalling channel's set-up towards the call server, the
// reading of each message and the incoming messages.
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

// The stack's call-signalling timer values the channel overrides.
constexpr uint32_t kT310 = 20;
constexpr uint32_t kT303 = 20;
constexpr uint32_t kT302 = 30;
// The call identifier has 16 octets. The mark goes into octet 6 and the four address octets into
// 12 to 15, which ends exactly at the last octet.
constexpr int kCallIdLength = 16;
constexpr int kCallIdMarkOctet = 6;
constexpr uint8_t kCallIdMark = 0x10;
constexpr int kCallIdAddressOctet = 12;
// Every call uses this one reference. onReceive compares incoming messages with the value held in
// the channel's context.
constexpr uint16_t kCallReference = 1;
// The registered TCP port of H.225 call signalling.
constexpr int kCallServerSigPort = 1720;
constexpr int kConnectPauseMs = 10;
constexpr int kOnHookPollMs = 250;
constexpr int kDvrxQueueMsgSize = eMSG_BufDVRX;
constexpr int kMsgHeader = sizeof(mMSG_MsgHdr);

// A downlink DVRX message for the front end: the message octets from
// octet 24 of a 280-byte queue message.
void ForwardDvrx(const uint8_t* octets, uint32_t length, const char* failure) {
  // Checked before the copy below. kDvrxDownlinkMax must not exceed the queue message size less
  // the header, 280 - 24 = 256 octets, or memcpy would run past msg.
  if (length > static_cast<uint32_t>(kDvrxDownlinkMax)) {
    mHAL_Log(3, "H225Q931CallControl::processInfoMsg: DVRX message of %u octets dropped", length);
    return;
  }
  uint8_t msg[kDvrxQueueMsgSize] = {};
  mMSG_MsgHdr hdr{};
  hdr.type = mtDVRX;
  hdr.subType = stFRAME;
  memcpy(msg, &hdr, sizeof hdr);
  if (length > 0) memcpy(msg + kMsgHeader, octets, length);
  // The full fixed size is sent whatever the length. The octets after the payload are zero, and
  // the length itself is not passed on.
  if (mMSG_SendToDVRX(msg, sizeof msg) < 0) mHAL_Log(3, "%s", failure);
}

std::atomic<uint32_t> g_dropped{0};

// A packet the channel cannot take: counted and traced, the channel kept.
void DropFrame(const char* why) {
  // fetch_add returns the count before the addition, so 1 is added to trace the number that
  // includes this packet.
  const uint32_t n = g_dropped.fetch_add(1) + 1;
  mHAL_Log(4, "H225Q931CallControl::onReceive: packet dropped, %s (%u dropped)", why, n);
}

}  // namespace

// Builds the channel and sends SETUP. True means only that SETUP went out: the answer comes later
// through onReceive, where processCallProceedingMsg and processConnectMsg move the state on. The
// lock is held throughout; it is recursive, so functions called from here can take it again on the
// same thread.
bool H225Q931CallControl::establishSignalingChannel(uint32_t address) {
  std::lock_guard<std::recursive_mutex> lk(g_sendLock);
  // Both must be clear: a channel left from an earlier call blocks a new one even in the Null
  // state, and its pointer would otherwise be overwritten.
  if (m_SigState != U0_NULL || m_pSigChannel != nullptr) {
    mHAL_Log(3, "H225Q931CallControl::establishSignalingChannel: not in Null state");
    return false;
  }
  m_pSigChannel = new (std::nothrow) H225SigChannel{};
  if (m_pSigChannel == nullptr) {
    mHAL_Log(3,
             "H225Q931CallControl::establishSignalingChannel: H225SigChannel instance failed");
    return false;
  }
  // From here on the channel is installed in m_pSigChannel, so each failure goes through
  // closeSignalingChannel(0) before returning false.
  H225SigChannel* ch = m_pSigChannel;
  if (EmH225Q931InitContext(&ch->context) != 0) {
    mHAL_Log(3, "H225Q931CallControl::establishSignalingChannel: EmH225Q931InitContext failed");
    closeSignalingChannel(0);
    return false;
  }
  // Set after EmH225Q931InitContext, so that the channel's timers and call reference replace
  // whatever the initialisation put there.
  ch->context.t310 = kT310;
  ch->context.t303 = kT303;
  ch->context.t302 = kT302;
  ch->context.crv = kCallReference;
  ch->callIdLength = kCallIdLength;
  ch->callId[kCallIdMarkOctet] = kCallIdMark;
  // The four octets are copied as they lie in memory, without a change of byte order.
  memcpy(&ch->callId[kCallIdAddressOctet], &address, sizeof address);
  // Comes before SETUP, so that a failure here ends the attempt before the call server has been
  // sent anything.
  if (!H245CallControl::openMediaInResources(address)) {
    mHAL_Log(3, "H225Q931CallControl::establishSignalingChannel: openMediaInResources failed");
    closeSignalingChannel(0);
    return false;
  }
  if (sendSetupMsg() != 0) {
    mHAL_Log(3, "H225Q931CallControl::establishSignalingChannel: Sending SETUP message failed");
    closeSignalingChannel(0);
    return false;
  }
  return true;
}

// Reads one packet and takes it through parsing, the call-reference check, token validation and
// processIncomingMsg, in that order. The result is true when the packet was handled, dropped or
// failed validation. It is false on a receive failure, without a channel, when memory runs out or
// when the PDU cannot be freed. The result of processIncomingMsg does not affect it.
bool H225Q931CallControl::onReceive(int socket) {
  // One buffer serves all calls, so two threads must not be in onReceive at once.
  static TpktPacket packet;
  // Cleared first, so that 0 after a failed read means no error was recorded and not a left-over
  // from an earlier call; case 0 below depends on it.
  g_lastError = 0;
  if (!readTPKTPacket(socket, &packet)) {
    // A packet whose frame was recognised but whose content is unusable costs only that packet.
    // Without framed set, the failure is treated as one of the socket.
    if (packet.framed) {
      DropFrame("an empty or too long TPKT packet");
      return true;
    }
    const int e = g_lastError;
    mHAL_Log(3, "H225Q931CallControl::onReceive: failed on receive, errno = %d", e);
    switch (e) {
      case ECONNABORTED:
      case ENETRESET:
      case ENETDOWN:
        mHAL_Log(3,
                 "H225Q931CallControl::onReceive: CONNABORT | NETRESET | NETDOWN socket/network "
                 "failure CS channel");
        break;
      case ECONNRESET:
        mHAL_Log(3, "H225Q931CallControl::onReceive: CONNRESET, socket is closed by far end");
        break;
      case ETIMEDOUT:
        mHAL_Log(3,
                 "H225Q931CallControl::onReceive: TIMEOUT, socket/network failure failure CS "
                 "channel");
        break;
      case 0:
        mHAL_Log(3, "H225Q931CallControl::onReceive: on receive: unknown failure");
        if (bLOGOFF) {
          mHAL_Log(3, "H225Q931CallControl::onReceive: Socket closed on LOGOFF or RESET command");
        }
        break;
      default:
        mHAL_Log(3, "H225Q931CallControl::onReceive: socket/network failure CS channel");
        break;
    }
    return false;
  }
  mHAL_Log(8, "H225Q931CallControl::onReceive: receive H.225 message from sig sock");
  // Tested after the read, so the packet has already been taken off the socket when there is no
  // channel for it.
  if (m_pSigChannel == nullptr) return false;
  auto* msg = new (std::nothrow) _EmH225Q931Msg{};
  if (msg == nullptr) return false;
  const uint32_t rc =
      EmH225Q931ParseMessage(&m_pSigChannel->context, msg, &g_asn1, packet.data, packet.length);
  if (rc != 0) {
    mHAL_Log(3, "H225Q931CallControl::onReceive: EmH225Q931ParseMessage failed, result=0x%x", rc);
    // The parser may fail after it has decoded part of the PDU, so the pointer decides whether
    // there is something to free, not the result code.
    if (msg->h323UserInfoPtr != nullptr) EmASN1FreePDU(&g_asn1, msg->h323UserInfoPtr);
    delete msg;
    DropFrame("a message the stack cannot parse");
    return true;
  }
  // Only the channel's own call is handled; a message for another call
  // reference (a RELEASE COMPLETE among them) changes nothing.
  const uint16_t crv = msg->q931Msg.q931rec.crv;
  // Compared before validation and before the state machine. With the context's reference at 1, a
  // message carrying 2 is dropped and counted, and neither the call state nor the stack's context
  // is touched.
  if (crv != m_pSigChannel->context.crv) {
    mHAL_Log(4, "H225Q931CallControl::onReceive: message for call reference 0x%x", crv);
    DropFrame("not the channel's call reference");
  } else if (Q931Msg::ValidateIncoming(m_pSession, *msg, packet.data,
                                       static_cast<uint32_t>(packet.length)) != 0) {
    // Under the key exchange a message without a valid token changes nothing.
    mHAL_Log(3, "H225Q931CallControl::onReceive: IncomingMsg Validation failed");
  } else {
    // A release can close the channel inside this call. The code after it therefore uses only msg
    // and g_asn1, never m_pSigChannel, and should stay that way.
    processIncomingMsg(msg);
  }
  uint32_t freed = 0;
  // The PDU must go before msg, which holds the only pointer to it used here.
  if (msg->h323UserInfoPtr != nullptr) freed = EmASN1FreePDU(&g_asn1, msg->h323UserInfoPtr);
  delete msg;
  if (freed != 0) {
    mHAL_Log(3, "H225Q931CallControl::onReceive: EmASN1FreePDU failed, result=0x%x", freed);
    return false;
  }
  return true;
}


// ---- Incoming messages ------------------------------------------------------

int H225Q931CallControl::processIncomingMsg(_EmH225Q931Msg* message) {
  // Runs the message through the stack's state machine first, then calls the handler for the
  // indication that comes back. A stack error is returned as its own code and no handler runs. The
  // handlers check m_SigState for themselves, separately from the stack's own state.
  if (m_pSigChannel == nullptr) return kRefused;
  _EmH225Q931FSMResult result{};
  _EmH225Q931Msg out{};
  result.outMsgPtr = &out;
  const uint32_t rc =
      EmH225Q931ProcMessage(&m_pSigChannel->context, message, 0, nullptr, 0, &result);
  if (rc != 0) {
    mHAL_Log(3, "H225Q931CallControl::processIncomingMsg: EmH225Q931ProcMessage failed, "
                "result=0x%x", rc);
    return static_cast<int>(rc);
  }
  if (result.flags & EM_H225Q931_FLAG_ERROR_DETAIL) {
    mHAL_Log(4, "H225Q931CallControl::processIncomingMsg: result error = %d", result.errorDetail);
  }
  if (result.flags & EM_H225Q931_FLAG_SEND) {
    mHAL_Log(4, "H225Q931CallControl::processIncomingMsg: message to send out from "
                "EmH225Q931ProcMessage");
  }
  // The display text is only traced. A missing or unreadable element is skipped and does not
  // affect how the message is handled.
  void* ie = nullptr;
  if (EmQ931IsIEPresent(&message->q931Msg, EM_Q931_IE_DISPLAY) &&
      EmQ931GetIE(EM_Q931_IE_DISPLAY, &message->q931Msg, &ie) == 0 && ie != nullptr) {
    const auto* d = static_cast<const EmQ931Display*>(ie);
    // The text may fill the whole field without a terminator, so the copy has one more octet for
    // the zero.
    char text[EM_Q931_DISPLAY_MAX + 1];
    memcpy(text, d->text, EM_Q931_DISPLAY_MAX);
    text[EM_Q931_DISPLAY_MAX] = '\0';
    mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Display IE ('%s')", text);
  }
  // Without this flag the stack reports no event, and result.indication is not looked at.
  if (!(result.flags & EM_H225Q931_FLAG_INDICATION)) return 0;
  switch (result.indication) {
    case EM_H225Q931_IND_CALL_PROCEEDING:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 proceeding message received");
      return processCallProceedingMsg(message);
    case EM_H225Q931_IND_CONNECT:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 SETUP confirm message received");
      // The handler's result is dropped here, so a refused or failed CONNECT still returns 0.
      processConnectMsg(message);
      return 0;
    case EM_H225Q931_IND_RELEASE_COMPLETE:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 release message received");
      return processReleaseMsg(message);
    case EM_H225Q931_IND_CONNECT_SENT:
      mHAL_Log(8,
               "H225Q931CallControl::processIncomingMsg: Q931 SETUP complete message received");
      // Uses the same handler as the CONNECT indication. If that one has already made the call
      // active, this one finds U10_ACTIVE and is refused, so the fast start is not processed
      // twice.
      processConnectMsg(message);
      return 0;
    case EM_H225Q931_IND_ALERTING:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 ALERTING message received");
      return 0;
    case EM_H225Q931_IND_FACILITY: {
      const EmH323_UserInformation* ui = message->h323UserInfoPtr;
      // The facility member of the body is valid only when that choice is set, so the choice is
      // tested before the reason is read. In other cases 0 is traced, and processFacilityMsg then
      // refuses the message.
      const int reason =
          ui != nullptr && ui->h323_uu_pdu.h323_message_body.choice == Emfacility_chosen
              ? ui->h323_uu_pdu.h323_message_body.u.facility.reason.choice
              : 0;
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 FACILITY, reason.choice = %d",
               reason);
      processFacilityMsg(message);
      return 0;
    }
    case EM_H225Q931_IND_INFORMATION:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 information message received");
      return processInfoMsg(message);
    case EM_H225Q931_IND_PROGRESS:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 PROGRESS message received");
      return 0;
    case EM_H225Q931_IND_SETUP:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 SETUP message received");
      return 0;
    default:
      mHAL_Log(4, "H225Q931CallControl::processIncomingMsg: Q931 unknown message received");
      return 0;
  }
}

int H225Q931CallControl::processCallProceedingMsg(_EmH225Q931Msg*) {
  // Only the first CALL PROCEEDING counts: it moves U1 to U3, so a repeat finds U3 and is refused
  // without a second channelSetupComplete.
  if (m_SigState != U1_CALL_INIT) {
    mHAL_Log(3, "H225Q931CallControl::processCallProceedingMsg: Got CALL PROC but not in CALL "
                "INIT (U1) state");
    return kRefused;
  }
  m_SigState = U3_OUT_CP;
  if (g_ops != nullptr) g_ops->channelSetupComplete();
  return 0;
}

int H225Q931CallControl::processConnectMsg(_EmH225Q931Msg* message) {
  const EmH323_UserInformation* ui = message->h323UserInfoPtr;
  if (ui == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::processIncomingMsg: Msg has no uuie");
    return kRefused;
  }
  const auto& body = ui->h323_uu_pdu.h323_message_body;
  if (body.choice != Emh323_message_body_connect_chosen) {
    mHAL_Log(3, "H225Q931CallControl::processIncomingMsg: Not connect message body");
    return kRefused;
  }
  mHAL_Log(8, "H225Q931CallControl::processConnectMsg: connect message body");
  // The pause comes before the switch, so the decision rests on the state as it is after the wait.
  mLIB_Delay(kConnectPauseMs);
  switch (m_SigState) {
    case U0_NULL:
      mHAL_Log(8, "H225Q931CallControl::processConnectMsg: Got Connect in U0 NULL state");
      return kRefused;
    // CALL PROCEEDING is not required: the call may go from U1 straight to U10, or through U3.
    case U1_CALL_INIT:
      mHAL_Log(8, "H225Q931CallControl::processConnectMsg: U1_CALL_INIT");
      break;
    case U3_OUT_CP:
      mHAL_Log(8, "H225Q931CallControl::processConnectMsg: U3_OUT_CP");
      break;
    case U10_ACTIVE:
      mHAL_Log(8, "H225Q931CallControl::processConnectMsg: Got Connect in U10 Active state");
      return kRefused;
    default:
      mHAL_Log(3, "H225Q931CallControl::processIncomingMsg: Got Connect in unknown state");
      return kRefused;
  }
  // Set before the fast start is processed and not taken back if that fails, so the call stays
  // active even when an error code is returned.
  m_SigState = U10_ACTIVE;
  mHAL_Log(8, "H225Q931CallControl::processConnectMsg: processing Fast Start");
  const EmConnect_UUIE& c = body.u.connect;
  EmSeqOfOctetString none{};
  // The bit mask tells whether the optional element was received. When it was not, an empty
  // sequence is passed instead of the unset field.
  const int r = H245CallControl::processFastStart(
      (c.bit_mask & EmConnect_UUIE_fastStart_present) ? c.fastStart : none);
  // Audio being off is not an error for the call, so it returns 0 like success.
  if (r == 0 || r == H245CallControl::kAudioOff) return 0;
  mHAL_Log(3, "H225Q931CallControl::processIncomingMsg: Unable to process the fast start elements");
  return r;
}

// Handles a change of media during a call. It takes the fast start elements like processConnectMsg
// does, but in any state except U0 and without changing the state.
int H225Q931CallControl::processFacilityMsg(_EmH225Q931Msg* message) {
  mHAL_Log(8, "H225Q931CallControl::processFacilityMsg: crv=0x%x, crv length=%u",
           message->q931Msg.q931rec.crv, message->q931Msg.q931rec.crvLength);
  const EmH323_UserInformation* ui = message->h323UserInfoPtr;
  if (ui == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::processFacilityMsg: Facility msg has no uuie");
    return kRefused;
  }
  const auto& body = ui->h323_uu_pdu.h323_message_body;
  if (body.choice != Emfacility_chosen) {
    mHAL_Log(3, "H225Q931CallControl::processFacilityMsg: Setup msg body is not for facility");
    return kRefused;
  }
  if (m_SigState == U0_NULL) {
    mHAL_Log(3, "H225Q931CallControl::processFacilityMsg: Got Facility in invalid state, %d",
             m_SigState);
    return kRefused;
  }
  const EmFacility_UUIE& f = body.u.facility;
  EmSeqOfOctetString none{};
  const int r = H245CallControl::processFastStart(
      (f.bit_mask & EmFacility_UUIE_fastStart_present) ? f.fastStart : none);
  // Only the missing codec gets an answer, a FACILITY sent through sendFacilityMsg(true). Other
  // results of the fast start are dropped and 0 is returned.
  if (r == H245CallControl::kNoCodec) {
    mHAL_Log(8, "H225Q931CallControl::processFacilityMsg: codec not suported, sends Fac with "
                "null OLCs");
    sendFacilityMsg(true);
  }
  return 0;
}

// Traces why the far end released the call, then waits for the handset before closing the channel.
// The wait blocks the caller, so onReceive does not return, and reads no further packet, until the
// user hangs up or shutdown is posted. The hook is polled every 250 ms, so the close can lag by
// about that much.
int H225Q931CallControl::processReleaseMsg(_EmH225Q931Msg* message) {
  void* ie = nullptr;
  if (EmQ931IsIEPresent(&message->q931Msg, EM_Q931_IE_CAUSE) &&
      EmQ931GetIE(EM_Q931_IE_CAUSE, &message->q931Msg, &ie) == 0 && ie != nullptr) {
    const auto* cause = static_cast<const EmQ931Cause*>(ie);
    mHAL_Log(8, "H225Q931CallControl::processReleaseMsg: cause location = %u", cause->location);
    mHAL_Log(8, "H225Q931CallControl::processReleaseMsg: cause value code_std = %u",
             cause->codingStandard);
    mHAL_Log(8, "H225Q931CallControl::processReleaseMsg: cause value = %u", cause->value);
  }
  const EmH323_UserInformation* ui = message->h323UserInfoPtr;
  // The cause above is the Q.931 element, while this reason comes from the H.225 body. Either may
  // be absent, so each is tested on its own.
  if (ui != nullptr && ui->h323_uu_pdu.h323_message_body.choice == EmreleaseComplete_chosen) {
    const EmReleaseComplete_UUIE& r = ui->h323_uu_pdu.h323_message_body.u.releaseComplete;
    if (r.bit_mask & EmReleaseComplete_UUIE_reason_present) {
      mHAL_Log(8, "H225Q931CallControl::processReleaseMsg: Release Complete reason = %d",
               r.reason.choice);
    }
  }
  // Until the user hangs up, or the task is asked to stop.
  while (OffHook() != 0 && mMSG_ShutdownPosted() == 0) mLIB_Delay(kOnHookPollMs);
  // The same call undoes a failed set-up in establishSignalingChannel. Callers further up must not
  // rely on a channel pointer fetched before it.
  closeSignalingChannel(0);
  return 0;
}

// Walks the non-standard elements of an INFORMATION message in order and picks the handler by
// object identifier: plain DVRX to the front end, the extension to g_ops, short messages to
// processSmsElement. An unknown identifier is passed over in silence. An early return leaves the
// later elements unhandled, but what earlier ones have caused stays done.
int H225Q931CallControl::processInfoMsg(_EmH225Q931Msg* message) {
  const EmH323_UserInformation* ui = message->h323UserInfoPtr;
  if (ui == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::processInfoMsg: Info msg has no uuie");
    return kRefused;
  }
  const auto& pdu = ui->h323_uu_pdu;
  // The body type is only traced; another type is not refused, because the elements of interest
  // lie beside the body.
  if (pdu.h323_message_body.choice == Eminformation_chosen) {
    mHAL_Log(8, "H225Q931CallControl::processInfoMsg: Information-UUIE");
  } else if (pdu.h323_message_body.choice == Emempty_chosen) {
    mHAL_Log(8, "H225Q931CallControl::processInfoMsg: empty message body");
  }
  // A range test on the numeric order of the states, so U1, U3 and U10 all pass. A new state's
  // value decides whether it is accepted here.
  if (m_SigState < U1_CALL_INIT || m_SigState > U10_ACTIVE) {
    mHAL_Log(3, "H225Q931CallControl::processInfoMsg: Got Info in invalid state");
    return kRefused;
  }
  if (!(pdu.bit_mask & EmnonStandardControl_present)) return 0;
  for (uint32_t i = 0; i < pdu.nonStandardControl.count; ++i) {
    EmNonStandardParameter& p = pdu.nonStandardControl.value[i];
    // The identifier is a choice, and u.object may be read only when the object form is set. One
    // element of another form does not stop the rest.
    if (p.nonStandardIdentifier.choice != EmNonStandardIdentifier_object_chosen) {
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: EmSeqOfNonStandardParameter[%d] does "
                  "not have object chosen. Skipping it...", static_cast<int>(i));
      continue;
    }
    const Em_ObjectID& id = p.nonStandardIdentifier.u.object;
    if (mHAL_ras_OIDIsEqual(id, _nonStdIdOID())) {
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: OIDC - UnEncrpyted Non Standard Data in "
                  "Q931Info Message");
      // Tested before ForwardDvrx, so under the key exchange no octet of an unencrypted element
      // reaches the queue. The refusal ends the whole message, not just this element.
      if (IsEke(m_pSession)) {
        mHAL_Log(3, "H225Q931CallControl::processInfoMsg: Unexpected DVRX OID - received "
                    "unencrypted DVRX in DHEKE profile");
        return kRefused;
      }
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: DVRX Message received from server "
                  "(length= %d)", static_cast<int>(p.data.length));
      ForwardDvrx(p.data.value, p.data.length,
                  "H225Q931CallControl::processInfoMsg: Send msg(mtDVRX/stFRAME) to tDVRX failed");
    } else if (mHAL_ras_OIDIsEqual(id, _infoMsgOID())) {
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: OIDX - Encrpyted Non Standard Data in "
                  "Q931Info Message");
      // Without a registered handler the element is skipped and the loop goes on, so other
      // elements of the same message are still handled.
      if (g_ops == nullptr || g_ops->processExtension == nullptr) continue;
      bool stop = false;
      const int r = g_ops->processExtension(p, m_pSession, &stop);
      // The handler decides: with stop set, its result becomes the result of the whole message.
      // Otherwise the result is dropped and the next element follows.
      if (stop) return r;
    } else if (mHAL_ras_OIDIsEqual(id, *mHAL_ras_SmsOid())) {
      processSmsElement(p.data.value, p.data.length);
    }
  }
  return 0;
}

// Gives code outside this file the same path to the front end, with the same length limit. A
// message that is too long, or a failed send, is logged and not reported to the caller.
void H225Q931CallControl::forwardDvrx(const uint8_t* octets, uint32_t length) {
  ForwardDvrx(octets, length,
              "H225Q931CallControl::processInfoMsg: Send msg(mtDVRX/stFRAME) to DVRX failed");
}

void H225Q931CallControl::endCallInProgress() { H245CallControl::endCallInProgress(); }

// Counts what onReceive gave to DropFrame: bad TPKT packets, messages that do not parse and those
// for another call. Messages that fail validation and oversized DVRX payloads are not included.
// The count is not reset between calls.
uint32_t H225Q931CallControl::droppedFrames() { return g_dropped.load(); }
int32_t H225Q931CallControl::state() { return m_SigState; }
uint32_t H225Q931CallControl::sequenceNumber() { return m_nSeqNum; }
// Null while there is no channel. The pointer is lent without g_sendLock, so it must not be kept
// across a call that may close the channel.
const H225SigChannel* H225Q931CallControl::channel() { return m_pSigChannel; }
_EmASN1Context* H225Q931CallControl::asn1Context() { return &g_asn1; }
ICryptoSession* H225Q931CallControl::session() { return m_pSession; }

extern "C" int endptPortSigGet(void) { return kCallServerSigPort; }
