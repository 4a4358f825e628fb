#include "libmerrow/h323/ras/ras_dispatch.h"

#include <cstdio>

#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/transport/hal_trans.h"
#include "libmerrow/h323/ras/ras_answers.h"
#include "libmerrow/h323/ras/ras_gcf.h"
#include "libmerrow/h323/ras/ras_integrity.h"
#include "libmerrow/h323/ras/ras_keepalive.h"
#include "libmerrow/h323/ras/ras_messages.h"
#include "libmerrow/h323/ras/ras_ops.h"
#include "libmerrow/h323/ras/ras_rcf.h"
#include "libmerrow/h323/ras/ras_send.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/h323/ras/ras_transaction.h"
#include "libmerrow/h323/ras/ras_urq.h"
#include "libmerrow/security/crypto_session.h"

namespace {

constexpr int kLoginProceedingText = 3248;

// The request kind of a message record: its RasMessage alternative.
uint16_t Kind(const _EmH225RASMsg* msg) {
  return msg != nullptr && msg->value != nullptr ? msg->value->choice : 0;
}

}  // namespace

uint32_t mHAL_RAS_Receive(_EmH225RASContext* context, _RASEndpointInfo* info, char* datagram,
                          int length) {
  info->rcvBuffer = reinterpret_cast<uint8_t*>(datagram);
  info->rcvLength = length > 0 ? static_cast<uint32_t>(length) : 0;
  _EmH225RASMsg msg{};
  uint8_t* source = info->rcvBuffer;
  uint32_t left = info->rcvLength;
  uint32_t rc = EmH225RASParseMessage(context, &msg, &g_ras_asn_context, &source, &left);
  if (EmFailed(rc) || msg.value == nullptr) {
    if (!EmFailed(rc)) rc = EM_RAS_E_INVALID_MESSAGE;
    mHAL_Log(3, "mHAL_RAS_Receive: EmH225RASParseMessage failed, result = 0x%x", rc);
    if (msg.value != nullptr) EmASN1FreePDU(&g_ras_asn_context, msg.value);
    info->rcvBuffer = nullptr;
    info->rcvLength = 0;
    return rc;
  }
  auto release = [&] {
    EmASN1FreePDU(&g_ras_asn_context, msg.value);
    info->rcvMsg = nullptr;
    info->rcvResult = nullptr;
    info->rcvBuffer = nullptr;
    info->rcvLength = 0;
    info->rcvUnsigned = false;
  };
  info->rcvMsg = &msg;
  if (mHAL_RAS_IncomingMsg_Validate(info, m_pCurSession) != 0) {
    mHAL_Log(3, "mHAL_RAS_Receive: IncomingMsg Validation failed");
    release();
    return static_cast<uint32_t>(-1);
  }
  EmRASFsmResult result{};
  // Seen by the timer stop while the stack processes the message.
  info->rcvResult = &result;
  rc = EmH225RASProcMessage(context, &msg, nullptr, info, 0, &result);
  mHAL_Log(8,
           "mHAL_RAS_Receive: fsmResult.resultFlags=0x%x, seqnum=%d, fsmResult.indication=%d, "
           "fsmResult.msgPtr=0x%x",
           result.resultFlags, static_cast<int>(result.seqnum), static_cast<int>(result.indication),
           EmTraceAddr(result.msgPtr));
  if (EmFailed(rc)) {
    mHAL_Log(3, "mHAL_RAS_Receive: EmH225RASProcMessage failed, error = 0x%x", rc);
    release();
    return rc;
  }
  if ((result.resultFlags & EM_RAS_RESULT_HOLD) != 0)
    mHAL_Log(8, "mHAL_RAS_Receive: cannot come here procmsg + save msg...");
  if ((result.resultFlags & EM_RAS_RESULT_RELEASE) != 0) mHAL_ras_DeleteMsg(&result);
  if ((result.resultFlags & EM_RAS_RESULT_SEND) != 0)
    mHAL_Log(8, "mHAL_RAS_Receive: Cannot come here, procmsg + msg...");
  if ((result.resultFlags & EM_RAS_RESULT_INDICATION) != 0) {
    mHAL_Log(8, "mHAL_RAS_Receive: We have an indication to process(%d)",
             static_cast<int>(result.indication));
    switch (result.indication) {
      case EM_RAS_STIM_GCF:
        mHAL_Log(8, "mHAL_RAS_Receive: Received EM_RAS_IND_GCF_RCVD");
        mHAL_RAS_processGCF(info, &msg);
        break;
      case EM_RAS_STIM_GRJ:
        mHAL_Log(8, "mHAL_RAS_Receive: Received EM_RAS_IND_GRJ_RCVD");
        mHAL_RAS_processGRJ(info, &msg);
        break;
      case EM_RAS_STIM_RCF:
        mHAL_Log(8, "mHAL_RAS_Receive: Received EM_RAS_IND_RCF_RCVD");
        mHAL_RAS_processRCF(info, &msg);
        break;
      case EM_RAS_STIM_RRJ:
        mHAL_Log(8, "mHAL_RAS_Receive: Received EM_RAS_IND_RRJ_RCVD");
        mHAL_RAS_processRRJ(info, &msg);
        break;
      case EM_RAS_STIM_URQ:
        mHAL_Log(8, "mHAL_RAS_Receive: Received EM_RAS_IND_URQ_RCVD");
        if (!bLOGOFF && (info->currentState == CURRENT_STATE_REG_DONE ||
                         info->currentState == CURRENT_STATE_UREG_ERR ||
                         info->currentState == CURRENT_STATE_KEEPALIVE_ERR)) {
          bLOGOFF = true;
          info->urqSeqNum = result.seqnum;
          mHAL_RAS_processURQ(info, &msg);
        }
        break;
      case EM_RAS_STIM_UCF:
        mHAL_Log(8, "mHAL_RAS_Receive: Received EM_RAS_IND_UCF_RCVD");
        mHAL_RAS_processUCF(info, &msg);
        break;
      case EM_RAS_STIM_URJ:
        mHAL_Log(8, "mHAL_RAS_Receive: Received EM_RAS_IND_URJ_RCVD");
        mHAL_RAS_processURJ(info, &msg);
        break;
      case EM_RAS_STIM_NSM:
        mHAL_Log(8, "mHAL_RAS_Receive: Received EM_RAS_IND_NSM_RCVD");
        mHAL_RAS_processNSM(info, &msg);
        break;
      case EM_RAS_STIM_RIP:
        mHAL_Log(8, "mHAL_RAS_Receive: Received EM_RAS_IND_RIP_RCVD");
        mHAL_RAS_processRIP(info, &msg);
        break;
      default:
        mHAL_Log(4, "mHAL_RAS_Receive: Unexpected indication %d received",
                 static_cast<int>(result.indication));
        break;
    }
  }
  release();
  return 0;
}

uint32_t mHAL_ras_timeout(_EmH225RASContext* context, _RASEndpointInfo* info) {
  _EmRASMsgContext* mc = info->rasTimerData;
  if (mc == nullptr) {
    mHAL_ras_func_stop_timer(info);
    return 0;
  }
  EmRASFsmResult result{};
  const uint32_t rc = EmH225RASTimerExpired(context, static_cast<uint32_t>(info->rasTimerId), mc,
                                            nullptr, info, 0, &result);
  mHAL_Log(8,
           "mHAL_ras_timeout: fsmResult.resultFlags=0x%x, seqnum=%d, fsmResult.indication=%d, "
           "fsmResult.msgPtr=0x%x",
           result.resultFlags, static_cast<int>(result.seqnum), static_cast<int>(result.indication),
           EmTraceAddr(result.msgPtr));
  if (EmFailed(rc)) {
    mHAL_Log(3, "mHAL_ras_timeout: EmH225RASTimerExpired Failed, result = 0x%x", rc);
    mHAL_ras_func_stop_timer(info);
    info->currentState = CURRENT_STATE_IDLE;
    if (result.msgPtr != nullptr) mHAL_ras_DeleteMsg(&result);
    return rc;
  }
  if ((result.resultFlags & EM_RAS_RESULT_INDICATION) != 0 &&
      result.indication == EM_RAS_IND_RETRANSMIT) {
    mHAL_Log(8, "mHAL_ras_timeout: We will retry the message");
    const mHAL_RASSavedEncoding* saved =
        result.msgPtr != nullptr ? static_cast<mHAL_RASMsg*>(result.msgPtr)->saved : nullptr;
    if (saved == nullptr || saved->buffer == nullptr) {
      mHAL_Log(3, "mHAL_ras_timeout: No message returned by RAS, seqnum=%d",
               static_cast<int>(result.seqnum));
    } else if (TransSend(info->rasSocket, saved->buffer, static_cast<int>(saved->length)) < 1) {
      mHAL_Log(3, "mHAL_ras_timeout: TransSend failed");
    }
    return 0;
  }
  if ((result.resultFlags & EM_RAS_RESULT_INDICATION) != 0 &&
      result.indication == EM_RAS_IND_FAILED) {
    mHAL_Log(8, "mHAL_ras_timeout: No more retries");
    mHAL_ras_func_stop_timer(info);
    const uint16_t kind = Kind(result.msgPtr);
    if (bLOGOFF && kind == EmunregistrationRequest_chosen) {
      mHAL_Log(8, "mHAL_ras_timeout: bLOGOFF is true");
      info->currentState = CURRENT_STATE_UREG_ERR;
      mHAL_ras_Logoff(0);
    }
    // The request is over: nothing may send it again.
    if ((result.resultFlags & EM_RAS_RESULT_RELEASE) != 0) {
      mHAL_ras_DeleteMsg(&result);
      result.resultFlags &= ~EM_RAS_RESULT_RELEASE;
    }
    switch (info->currentState) {
      case CURRENT_STATE_IDLE:
        mHAL_Log(8, "mHAL_ras_timeout: GRQ retries exhausted - register with next gatekeeper");
        ++m_nTimeoutCountUDT;
        mHAL_Log(8, "mHAL_ras_timeout: UDT timeoutcount %d", m_nTimeoutCountUDT);
        mHAL_ras_Ops().isUDTimerExpired(m_nTimeoutCountUDT);
        mHAL_ras_Ops().discoveryFailed(37);
        break;
      case CURRENT_STATE_DISC_DONE:
        mHAL_Log(8, "mHAL_ras_timeout: Initial RRQ retries are exhausted");
        info->currentState = CURRENT_STATE_REG_ERR;
        mHAL_ras_registrationFailed(info, 31, false);
        break;
      case CURRENT_STATE_REG_DONE:
        if (kind == EmregistrationRequest_chosen && vHAL_TCPKeepAlive == 0) {
          mHAL_Log(3, "mHAL_ras_timeout: Keep alive RRQ failure");
          info->currentState = CURRENT_STATE_KEEPALIVE_ERR;
          mHAL_ras_Stop_Reg_KeepAliveTimer();
          char text[160];
          std::snprintf(text, sizeof text, "%s %s", info->extension,
                        lk_get_text(kLoginProceedingText));
          send_update_ind(text, 40);
          H225Q931CallControl::closeSignalingChannel();
        } else {
          info->currentState = CURRENT_STATE_UREG_ERR;
        }
        break;
      default:
        break;
    }
  }
  if ((result.resultFlags & EM_RAS_RESULT_RELEASE) != 0) mHAL_ras_DeleteMsg(&result);
  return 0;
}
