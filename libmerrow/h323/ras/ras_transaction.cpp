/*
 * Carries each outgoing RAS request from the stack's transaction through build, encoding and
 * integrity value to the UDP socket, and opens and closes the RAS and signalling sockets. The
 * stack's result flags decide who owns a message: with HOLD the transaction keeps it and its
 * encoding, otherwise it is deleted here. The endpoint record carries the sequence number, the
 * sockets and the current encoding between the steps. The log-off at the end drops the session and
 * the registration data.
 */
#include "libmerrow/h323/ras/ras_transaction.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "libmerrow/h323/ras/ras_ops.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/transport/hal_trans.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_integrity.h"
#include "libmerrow/h323/ras/ras_messages.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/security/crypto_session.h"
#include "libmerrow/security/icv_processor.h"

namespace {

constexpr int kMaxRebuilds = 20;
constexpr int kUrqPauseMs = 5;

// Takes the address in network byte order and returns the caller's buffer, so that it can stand
// directly in a log call. Two addresses in one call need two buffers.
const char* Dotted(uint32_t address, char* out, size_t size) {
  struct in_addr a {};
  a.s_addr = address;
  if (inet_ntop(AF_INET, &a, out, static_cast<socklen_t>(size)) == nullptr && size) out[0] = '\0';
  return out;
}

uint16_t TransportPort(const EmTransportAddress& a) { return a.u.ipAddress.port; }

// Discovery requests and unregister confirms go out without an integrity value. A URQ gets one
// only while m_UrqIcvValidateState is 1, as mHAL_ras_Initialize sets it.
bool NeedsIcv(int stimulus) {
  switch (stimulus) {
    case EM_RAS_STIM_RRQ_REQ:
    case EM_RAS_STIM_KARRQ_REQ:
    case EM_RAS_STIM_NSM_REQ:
      return true;
    case EM_RAS_STIM_URQ_REQ:
      return m_UrqIcvValidateState == 1;
    default:
      return false;
  }
}

// Fills the message for one stimulus; anything but 0 makes the caller give the request up. A
// keep-alive comes from the same builder as a full registration, told apart by the last argument,
// and an unknown stimulus gives -1.
int Build(int stimulus, _RASEndpointInfo* info, _EmH225RASMsg* msg) {
  switch (stimulus) {
    case EM_RAS_STIM_GRQ_REQ:
      mHAL_Log(8, "mHAL_RAS_Request: Received EM_RAS_STIM_GRQ_REQ");
      return mHAL_ras_init_grq(info, msg);
    case EM_RAS_STIM_RRQ_REQ:
      mHAL_Log(8, "mHAL_RAS_Request: Received EM_RAS_STIM_RRQ_REQ");
      return mHAL_ras_init_rrq(info, msg, false);
    case EM_RAS_STIM_URQ_REQ:
      mHAL_Log(8, "mHAL_RAS_Request: Received EM_RAS_STIM_URQ_REQ");
      mLIB_Delay(kUrqPauseMs);
      return mHAL_ras_init_urq(info, msg);
    case EM_RAS_STIM_UCF_RSP:
      mHAL_Log(8, "mHAL_RAS_Request: Received EM_RAS_STIM_UCF_RSP");
      return mHAL_ras_init_ucf(info, msg);
    case EM_RAS_STIM_NSM_REQ:
      mHAL_Log(8, "mHAL_RAS_Request: Received EM_RAS_STIM_NSM_REQ");
      return mHAL_ras_init_nsm(info, msg);
    case EM_RAS_STIM_KARRQ_REQ:
      mHAL_Log(8, "mHAL_RAS_Request: Received EM_RAS_STIM_KARRQ_REQ");
      return mHAL_ras_init_rrq(info, msg, true);
    default:
      return -1;
  }
}

// A request given up after the stack opened its transaction: the
// transaction goes first, so that no timer or saved context outlives the
// message.
uint32_t GiveUp(_EmH225RASContext* context, _RASEndpointInfo* info, EmRASFsmResult* result,
                uint32_t code) {
  // HOLD means that the stack has saved the message and may time it. The cancel goes by the number
  // in the result, and its own result is dropped, because the message is deleted just once,
  // through the request's result.
  if ((result->resultFlags & EM_RAS_RESULT_HOLD) != 0) {
    EmRASFsmResult cancel{};
    EmH225RASUserRequest(context, EM_RAS_STIM_CAN_TIMER, result->seqnum, nullptr, info, 0, &cancel);
  }
  mHAL_ras_DeleteMsg(result);
  mHAL_ras_func_stop_timer(info);
  return code;
}

}  // namespace

// The message is allocated first and belongs to this function until the stack holds it. Each
// failure after the transaction call goes through GiveUp, so message, transaction and timer slot
// end together.
uint32_t mHAL_RAS_Request(_EmH225RASContext* context, int stimulus, _RASEndpointInfo* info) {
  mHAL_RASMsg* msg = mHAL_ras_NewMsg();
  if (msg == nullptr) {
    mHAL_Log(3, "mHAL_RAS_Request: Error build Message");
    return static_cast<uint32_t>(-1);
  }
  EmRASFsmResult* result = msg->ownResult;
  uint32_t seqNum;
  if (stimulus == EM_RAS_STIM_UCF_RSP) {
    // The confirm answers under the server's number.
    seqNum = info->urqSeqNum;
  } else {
    seqNum = info->seqNum + 1;
    // The number wraps: the one just below kRasSeqNumLimit is followed by kRasSeqNumFirst.
    if (seqNum >= kRasSeqNumLimit) seqNum = kRasSeqNumFirst;
    // Stored before the stack is called, because mHAL_RAS_cancelRASRequest finds the pending
    // transaction by this number. A UCF leaves it unchanged.
    info->seqNum = seqNum;
  }
  uint32_t rc = EmH225RASUserRequest(context, static_cast<uint32_t>(stimulus), seqNum, nullptr,
                                     info, 0, result);
  mHAL_Log(8,
           "mHAL_RAS_Request: ras_request: stim_type=%d, seqnum=%d, fsmResult.resultFlags=0x%x, "
           "fsmResult.seqnum=%d",
           stimulus, static_cast<int>(seqNum), result->resultFlags,
           static_cast<int>(result->seqnum));
  if (EmFailed(rc)) {
    mHAL_Log(3, "mHAL_RAS_Request: EmH225RASUserRequest failed, error = 0x%x", rc);
    // After a failed call the flags say nothing reliable; zeroed, they keep GiveUp from cancelling
    // a transaction that was not opened.
    result->resultFlags = 0;
    return GiveUp(context, info, result, rc);
  }
  if ((result->resultFlags & EM_RAS_RESULT_HOLD) != 0)
    mHAL_Log(8, "mHAL_RAS_Request: Currently using RAS to save the message...");
  if ((result->resultFlags & EM_RAS_RESULT_RELEASE) != 0)
    mHAL_Log(8, "mHAL_RAS_Request: Cannot come here, request + rel msg...");
  // Nothing to send is a success. A held message now belongs to the stack's transaction and must
  // not be deleted here.
  if ((result->resultFlags & EM_RAS_RESULT_SEND) == 0) {
    if ((result->resultFlags & EM_RAS_RESULT_HOLD) == 0) mHAL_ras_DeleteMsg(result);
    return 0;
  }
  mHAL_Log(8, "mHAL_RAS_Request: We have a message to send");
  if (Build(stimulus, info, msg) != 0) {
    mHAL_Log(3, "mHAL_RAS_Request: Error build Message");
    return GiveUp(context, info, result, static_cast<uint32_t>(-1));
  }
  mHAL_Log(8, "mHAL_RAS_Request: Successfully Built");

  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  // Encodes until the integrity marker is unique. The first pass is not a rebuild, so 20 rebuilds
  // allow 21 encodings before the request is given up with 1.
  for (int rebuilds = 0;;) {
    buffer = nullptr;
    length = 0;
    rc = EmH225RASBuildMessage(context, msg, &g_ras_asn_context, &buffer, &length);
    if (EmFailed(rc)) {
      mHAL_Log(3, "mHAL_RAS_Request: EmH225RASBuildMessage failed,error = 0x%x", rc);
      if (buffer != nullptr) EmASN1FreeBuf(&g_ras_asn_context, buffer);
      return GiveUp(context, info, result, rc);
    }
    // The validation receives the encoding through these fields of the record, so they are set
    // before it runs.
    info->reqResult = result;
    info->reqBuffer = buffer;
    info->reqLength = length;
    if (!NeedsIcv(stimulus)) break;
    // Without a session there is no processor, and null is handed on; mHAL_ras_Logoff leaves
    // m_pCurSession null in the same way.
    ICVProcessor* processor = m_pCurSession != nullptr ? m_pCurSession->ICVProc() : nullptr;
    const int v = mHAL_RAS_OutgoingMsg_Validate(
        info, processor, mHAL_ras_MsgHasICV(msg) ? m_ras_ICV : nullptr);
    // Both 0 and 2 let the encoding go out as it is. Only 1 leads to another attempt; other values
    // end the request and become its return code.
    if (v == 0 || v == 2) break;
    // Taken out of the record before the buffer is freed, so that the record does not point at
    // released memory during a rebuild or after giving up.
    info->reqBuffer = nullptr;
    info->reqLength = 0;
    EmASN1FreeBuf(&g_ras_asn_context, buffer);
    if (v != 1) {
      mHAL_Log(3, "mHAL_RAS_Request: RASOutgoingMsg Validation failed, error=%d", v);
      return GiveUp(context, info, result, static_cast<uint32_t>(v));
    }
    if (rebuilds == kMaxRebuilds) {
      mHAL_Log(3, "mHAL_RAS_Request: rebuild ICV failed - rebuild_cnt %d", kMaxRebuilds);
      return GiveUp(context, info, result, 1);
    }
    // A new placeholder in the value, encoded again.
    mHAL_ras_ReBuildMsg(msg);
    ++rebuilds;
  }

  // A failed send is logged but does not end the request: a held transaction stays open with its
  // encoding, and the caller still gets 0.
  if (TransSend(info->rasSocket, buffer, static_cast<int>(length)) < 1)
    mHAL_Log(3, "mHAL_RAS_Request: TransSend failed");

  if ((result->resultFlags & EM_RAS_RESULT_HOLD) != 0) {
    mHAL_Log(8, "mHAL_RAS_Request: save msg");
    // The buffer passes to the message here and must not be freed on this path any more; the
    // record goes on pointing at it.
    msg->saved = new (std::nothrow) mHAL_RASSavedEncoding{buffer, length};
    // Without the holder the encoding has no owner, so it is freed and the record cleared. The
    // datagram has already been handed to the socket, so the result stays 0.
    if (msg->saved == nullptr) {
      EmASN1FreeBuf(&g_ras_asn_context, buffer);
      info->reqBuffer = nullptr;
      info->reqLength = 0;
    }
  } else {
    // A response: no transaction keeps it.
    EmASN1FreeBuf(&g_ras_asn_context, buffer);
    mHAL_ras_DeleteMsg(result);
  }
  return 0;
}

// Ends the transaction of the number used last; an older one cannot be reached this way. The stack
// may answer with RELEASE, and then the message has to be deleted here.
int mHAL_RAS_cancelRASRequest(_EmH225RASContext* context, _RASEndpointInfo* info) {
  EmRASFsmResult result{};
  const uint32_t rc = EmH225RASUserRequest(context, EM_RAS_STIM_CAN_TIMER, info->seqNum, nullptr,
                                           info, 0, &result);
  if (EmFailed(rc)) {
    mHAL_Log(3, "mHAL_RAS_cancelRASRequest: EmH225RASUserRequest failed");
    return -1;
  }
  // The cancelled transaction hands its message back.
  if ((result.resultFlags & EM_RAS_RESULT_RELEASE) != 0) mHAL_ras_DeleteMsg(&result);
  return 0;
}

int mHAL_RAS_setupGKTransport() {
  _RASEndpointInfo& info = g_ras_term_info;
  // The old socket is closed first, so that it does not keep its local port taken while the new
  // one is bound.
  if (info.rasSocket >= 0) {
    TransClose(info.rasSocket);
    info.rasSocket = -1;
  }
  char local[INET_ADDRSTRLEN];
  char gk[INET_ADDRSTRLEN];
  mHAL_Log(8, "mHAL_RAS_setupGKTransport: local RAS address = %s (0x%x), local RAS port = %d(%d)",
           Dotted(info.localAddress, local, sizeof local), info.localAddress, m_localPort,
           htons(m_localPort));
  mHAL_Log(8, "mHAL_RAS_setupGKTransport: Current GK address = %s (0x%x), port = %d(%d)",
           Dotted(info.gkAddress, gk, sizeof gk), info.gkAddress, info.gkPort, htons(info.gkPort));
  // The helper is given the connect step as a function of the port. Ports are kept in host order
  // and converted here, while the addresses are already in network order.
  const int sock = mHAL_ras_bindLocalRASport([&info](uint16_t port) {
    return TransSyncConnectUDP(info.localAddress, htons(port), info.gkAddress, htons(info.gkPort));
  });
  if (sock < 0) {
    // Read at once, before logging or another call can change the error.
    const int error = TransErrorCode();
    mHAL_Log(3, "mHAL_RAS_setupGKTransport: TransConnectUDP2 failed, error (rv = %d) - REBOOT", error);
    char cause[128];
    // The whole range is named only when the address was in use and mHAL_init_getmyRASport gives
    // 0; other errors name the one port that failed.
    if (error == EADDRINUSE && mHAL_init_getmyRASport() == 0) {
      snprintf(cause, sizeof cause, "no RAS socket: every local RAS port %d-%d is in use", kRasLocalPortBase,
               kRasLocalPortBase + kRasLocalPortCount - 1);
    } else {
      snprintf(cause, sizeof cause, "no RAS socket on local port %d: %s (errno %d)", m_localPort, strerror(error),
               error);
    }
    Net0_Do_Restart_Phone(cause);
    return 0;
  }
  info.rasSocket = sock;
  mHAL_Trans_SetTOS(sock);
  return 0;
}

int mHAL_RAS_setupSigTransport() {
  _RASEndpointInfo& info = g_ras_term_info;
  // The destination is copied from the call server's address on each set-up, so a changed server
  // takes effect with the next channel.
  info.sigDestAddress = info.csAddress;
  info.sigDestPort = info.csPort;
  const uint16_t localPort = TransportPort(info.callSignalAddress);
  char local[INET_ADDRSTRLEN];
  char dest[INET_ADDRSTRLEN];
  mHAL_Log(8, "mHAL_RAS_setupSigTransport: local RAS address = %s (0x%x), local RAS port = %d(%d)",
           Dotted(info.localAddress, local, sizeof local), info.localAddress, localPort,
           htons(localPort));
  mHAL_Log(8, "mHAL_RAS_setupSigTransport: switch address = %s(0x%x), port = %d(%d)",
           Dotted(info.sigDestAddress, dest, sizeof dest), info.sigDestAddress, info.sigDestPort,
           htons(info.sigDestPort));
  // A previous channel's socket is not left open behind the new one.
  mHAL_RAS_closeSigTransport();
  const int sock = TransSyncConnectTCP3(info.localAddress, htons(localPort), info.sigDestAddress,
                                        htons(info.sigDestPort));
  // sigSocket is already -1 after the close above, so a failed connect leaves no stale descriptor
  // in the record.
  if (sock < 0) {
    mHAL_Log(3, "mHAL_RAS_setupSigTransport: TransSyncConnectTCP3 failed, error %d",
             TransErrorCode());
    return -1;
  }
  info.sigSocket = sock;
  mHAL_Trans_SetTOS(sock);
  mHAL_Log(8, "mHAL_RAS_setupSigTransport: Q.931 channel established");
  return 0;
}

// Can be called repeatedly: the -1 written after the close turns the next call into a no-op.
void mHAL_RAS_closeSigTransport() {
  if (g_ras_term_info.sigSocket >= 0) {
    TransClose(g_ras_term_info.sigSocket);
    g_ras_term_info.sigSocket = -1;
  }
}

void mHAL_ras_Logoff(int released) {
  // Sent first, while the session and the registration data still exist. A nonzero argument leaves
  // the message out.
  if (released == 0) H225Q931CallControl::sendReleaseComplete();
  mHAL_ras_clearRegistrationData();
  delete m_pCurSession;
  // mHAL_RAS_Request tests this pointer before it uses the session, so it must not be left
  // pointing at the deleted object.
  m_pCurSession = nullptr;
  // The stored extension and password outlive an ordinary log-off; they are emptied only when a
  // reset was asked for.
  if (bResetPassw) {
    mHAL_cfg_setExtension("");
    mHAL_cfg_setPassword("");
  }
  mHAL_ras_SetTerminalService(0);
  H225Q931CallControl::endCallInProgress();
  // Last, so that a restart finds the session, the registration data and the call already cleared.
  if (bRelogin) mHAL_ras_Ops().restartMain();
}

void mHAL_ras_clearRegistrationData() {
  // The saved RAS address is put back before the log-off reaction runs, so the reaction already
  // sees it.
  g_ras_term_info.rasAddress = g_ras_term_info.rasAddressSaved;
  mHAL_ras_Ops().userLogoff();
}
