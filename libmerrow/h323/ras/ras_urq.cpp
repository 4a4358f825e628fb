/*
 * Turns what the call server sends about an unregistration into steps on the handset. A server
 * request is confirmed first, then its reason and any logout data are reduced to one URQ_ACTION,
 * which picks the text shown, how signalling is closed and whether the handset registers again,
 * waits for the user, stays out or restarts. Confirm and reject complete a log-off when bLOGOFF is
 * set. The handlers share the endpoint record, whose currentState decides whether a request or
 * confirm is accepted at all.
 */
#include "libmerrow/h323/ras/ras_urq.h"


#include <cstdio>

#include "libmerrow/h323/ras/ras_ops.h"
#include "libmerrow/h323/ras/ras_send.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/transport/hal_select.h"
#include "libmerrow/h323/ras/nsd_message.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_keepalive.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/h323/ras/ras_wait.h"
#include "libmerrow/h323/ras/ras_transaction.h"
#include "libmerrow/security/crypto_session.h"

namespace {

// The kEvent values go to send_update_ind as its event number; the kText values are ids that
// lk_get_text turns into the words shown.
constexpr int kEventLoginProceeding = 40;
constexpr int kEventAskAgain = 48;
constexpr int kEventUrqText = 49;
constexpr int kEventUnregistered = 50;
constexpr int kEventExtensionInUse = 51;
constexpr int kTextLoginProceeding = 3248;
constexpr int kTextExtensionInUse = 3254;
constexpr int kTextRegistering = 3274;
constexpr int kTextResetting = 3275;
constexpr int kTextUnregistering = 3276;
constexpr int kTextUnknown = 3277;
// A RequestInProgress may answer any of the last three requests.
constexpr uint32_t kRipSequenceWindow = 3;

void DestroySession() {
  // The pointer is cleared with the delete, so a second call finds null and deletes nothing.
  delete m_pCurSession;
  m_pCurSession = nullptr;
}

void DisplayNoReason(int action) {
  // Actions without a text of their own keep this one: ttlExpired gives URQ_REREGISTER_SAME_GK, so
  // 3277 is shown.
  int text = kTextUnknown;
  if (action == URQ_REREGISTER) text = kTextRegistering;
  if (action == URQ_RESTART) text = kTextResetting;
  if (action == URQ_STAY_UNREGISTERED) text = kTextUnregistering;
  send_update_ind(lk_get_text(text), kEventUrqText);
}

}  // namespace

int mHAL_ras_URQReasonToAction(int reason) {
  switch (reason) {
    case 1:  // reregistrationRequired
      mHAL_Log(8, "mHAL_RAS_processURQ: reregistration required '%x'", 0);
      return URQ_REREGISTER;
    case 2:  // ttlExpired
      mHAL_Log(8, "mHAL_RAS_processURQ: ttlExpired required '%x'", 0);
      return URQ_REREGISTER_SAME_GK;
    case 3:  // securityDenial
      mHAL_Log(8, "mHAL_RAS_processURQ: securityDenial required '%x'", 0);
      return URQ_STAY_UNREGISTERED;
    default:
      mHAL_Log(8, "mHAL_RAS_processURQ: undefined reason '%x'", 0);
      // A reason outside 1 to 3 leads to a restart, unlike a request with no reason at all, for
      // which the caller keeps URQ_REREGISTER.
      return URQ_RESTART;
  }
}

int mHAL_ras_LogoutReasonToAction(int reason, int action) {
  switch (reason) {
    case 2006: case 2007: case 2008: case 2010: case 2011: case 2017: case 2029:
      mHAL_Log(4, "mHAL_RAS_processURQ: Re-registering.(%d)", reason);
      return URQ_REREGISTER;
    case 2009: case 2016:
      mHAL_Log(4, "mHAL_RAS_processURQ: User moved. Periodic reregistration.(%d)", reason);
      return URQ_USER_MOVED;
    case 2012:
      mHAL_Log(4, "mHAL_RAS_processURQ: Registering.(%d)", reason);
      return URQ_REREGISTER_SAME_GK;
    case 2015:
      mHAL_Log(4, "mHAL_RAS_processURQ: Unregistering.(%d)", reason);
      return URQ_STAY_UNREGISTERED;
    case 2018: case 2033:
      mHAL_Log(4, "mHAL_RAS_processURQ: Rebooting.(%d)", reason);
      return URQ_RESTART;
    default:
      mHAL_Log(4, "mHAL_RAS_processURQ: default");
      // An unlisted reason leaves the earlier decision standing. After securityDenial (action 2),
      // logout reason 2006 changes the action to 0, while 2034 keeps it at 2.
      return action;
  }
}

void mHAL_RAS_processURQ(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  if (info->currentState != CURRENT_STATE_REG_DONE) {
    mHAL_Log(3, "mHAL_RAS_processURQ: not registered or not in registering state");
    return;
  }
  EmUnregistrationRequest& urq = msg->value->u.unregistrationRequest;
  // The confirm goes out before anything that can block: the on-hook wait further down lasts as
  // long as the user keeps the handset off hook.
  mHAL_api_SendUCF();
  int action = URQ_REREGISTER;
  if (urq.bit_mask & EmUnregistrationRequest_nonStandardData_present)
    mHAL_Log(8, "mHAL_RAS_processURQ: nonStandard data present");
  if (urq.bit_mask & EmUnregistrationRequest_endpointAlias_present)
    mHAL_Log(8, "mHAL_RAS_processURQ: end point alias present");
  if (urq.bit_mask & EmUnregistrationRequest_endpointIdentifier_present)
    mHAL_Log(8, "mHAL_RAS_processURQ: end point identifier present");
  if (urq.bit_mask & EmUnregistrationRequest_reason_present) {
    mHAL_Log(8, "mHAL_RAS_processURQ: URQ reason: %d", urq.reason.choice);
    action = mHAL_ras_URQReasonToAction(urq.reason.choice);
  }
  // Set only when the server's own text has been displayed; otherwise a text chosen from the
  // action follows.
  bool shown = false;
  if (urq.bit_mask & EmUnregistrationRequest_nonStandardData_present) {
    int result = 0;
    NsdMessage message(urq.nonStandardData, result);
    if (result != 0) {
      mHAL_Log(3, "mHAL_RAS_processURQ:invalid URQ Nsd message");
      DestroySession();
      return;
    }
    if (message.ProcIncomingMsg() != 0) {
      mHAL_Log(3, "mHAL_RAS_processURQ:failed to process Nsd message");
      DestroySession();
      return;
    }
    if (message.choice == H225elogoutRequest_chosen) {
      const H225eLogoutRequest& logout = message.u.logoutRequest;
      // The logout reason is applied after the standard one and so outranks it; the text below is
      // then handled with the final action.
      if (logout.bit_mask & H225ereason_present) {
        action = mHAL_ras_LogoutReasonToAction(logout.reason, action);
      }
      if (logout.bit_mask & H225etext_present) {
        mHAL_ras_WaitOnHook();
        char text[sizeof logout.text];
        // The server's text is an argument, not the format, so a percent sign in it is shown as it
        // stands.
        std::snprintf(text, sizeof text, "%s", logout.text);
        send_update_ind(text, kEventUrqText);
        shown = true;
        // Keeps the server's text on display for 2 seconds before the steps that follow, except
        // when the handset is to stay unregistered.
        if (action != URQ_STAY_UNREGISTERED) mLIB_Delay(2000);
      }
    }
  }
  if (!shown) {
    mHAL_ras_WaitOnHook();
    DisplayNoReason(action);
  }
  // From here a further unregistration request fails the state check at the top, so these steps
  // are not started twice. The actions that register again or restart move the state on to idle.
  info->currentState = CURRENT_STATE_UREG_DONE;
  bLOGOFF = true;
  mHAL_ras_Stop_Reg_KeepAliveTimer();
  mHAL_ras_cancelActiveOperations();
  // RELEASE COMPLETE needs the signalling channel, which each case below closes; the second of
  // delay lies between sending and closing.
  H225Q931CallControl::sendReleaseComplete();
  mLIB_Delay(1000);
  switch (action) {
    case URQ_REREGISTER:
    case URQ_REREGISTER_SAME_GK: {
      H225Q931CallControl::closeSignalingChannel();
      info->currentState = CURRENT_STATE_IDLE;
      // An extension of up to 13 characters and the space leave 49 characters for the text;
      // anything longer is cut.
      char text[64];
      std::snprintf(text, sizeof text, "%s %s", info->extension,
                    lk_get_text(kTextLoginProceeding));
      mHAL_Log(8, "mHAL_RAS_processURQ: INIT_LOGIN_PROC - %s", text);
      send_update_ind(text, kEventLoginProceeding);
      // The last argument is all that separates the two actions: true after ttlExpired or logout
      // reason 2012, false for a plain re-registration.
      mHAL_ras_Ops().unregistrationReceived(0, true, action == URQ_REREGISTER_SAME_GK);
      break;
    }
    case URQ_USER_MOVED:
      H245CallControl::endCallInProgress();
      H225Q931CallControl::closeSignalingChannel();
      // Must be set before the expiry thread starts, because the thread receives a copy of the
      // flag; with false it would not wait the period but expire at once.
      bBackgroundRegister = true;
      bExtInUse = true;
      mHAL_ras_Start_waitRegExpireTask();
      mHAL_Log(8, "mHAL_RAS_processURQ: INIT_URQ_REREGI - Extension in Use in URQ");
      // Only arms the wait and returns. The lambda runs later on h323Main, whether the
      // registration screen or the expiry thread releases the wait.
      mHAL_ras_StartWaitMMI([] {
        mHAL_Log(8, "mHAL_RAS_processURQ: INIT_ENTER_EXT3");
        send_update_ind("", kEventAskAgain);
      });
      send_update_ind(lk_get_text(kTextExtensionInUse), kEventExtensionInUse);
      break;
    case URQ_STAY_UNREGISTERED:
      // No expiry thread and no user wait are started here, and the state stays at
      // CURRENT_STATE_UREG_DONE.
      bBackgroundRegister = false;
      H225Q931CallControl::closeSignalingChannel();
      mHAL_Log(8, "mHAL_RAS_processURQ: INIT_URQ_UNREGI - Unregistering in URQ");
      mHAL_Log(8, "mHAL_RAS_processURQ: # to reset");
      send_update_ind(lk_get_text(kTextUnregistering), kEventUnregistered);
      break;
    default:
      H225Q931CallControl::closeSignalingChannel();
      mLIB_Delay(1000);
      info->currentState = CURRENT_STATE_IDLE;
      mHAL_Log(0, "mHAL_RAS_processURQ: REBOOT");
      Net0_Do_Restart_Phone("the gatekeeper unregistered the handset");
      break;
  }
  DestroySession();
}

void mHAL_RAS_processUCF(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  // A confirm counts only after an unregistration has set this state; in any other state it is
  // logged and dropped.
  if (info->currentState != CURRENT_STATE_UREG_DONE) {
    mHAL_Log(3, "mHAL_RAS_processUCF: getting UNSOLICITED UCF");
    return;
  }
  mLIB_Delay(1000);
  H225Q931CallControl::sendReleaseComplete();
  // Flag 1 because RELEASE COMPLETE has just been sent above; flag 0 would make the log-off send
  // it again.
  if (bLOGOFF) mHAL_ras_Logoff(1);
}

void mHAL_RAS_processURJ(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  // A rejected log-off is completed all the same. Nothing has been sent on the signalling channel
  // here, so flag 0 leaves RELEASE COMPLETE to mHAL_ras_Logoff.
  if (bLOGOFF) mHAL_ras_Logoff(0);
}

void mHAL_RAS_processRIP(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  const EmRequestInProgress& rip = msg->value->u.requestInProgress;
  // With the counter at 10, an answer numbered 7 still passes and 6 is dropped; the comparison
  // follows the wrap from 65535 to 2.
  if (mHAL_ras_SeqNumBelow(rip.requestSeqNum, info->seqNum, kRipSequenceWindow)) {
    mHAL_Log(3, "mHAL_RAS_processRIP: bad seq number, %u", rip.requestSeqNum);
    return;
  }
  if (info->rasTimerData == nullptr) {
    mHAL_Log(3, "mHAL_RAS_processRIP: received RIP without any outstanding timer");
    return;
  }
  mHAL_Log(8, "mHAL_RAS_processRIP: Stop UDT timer");
  m_nTimeoutCountUDT = 0;
  mHAL_Log(8, "mHAL_RAS_processRIP: msg received time is %d", rip.delay);
  // A zero delay still clears the time-out count above but leaves the remaining time as it was.
  if (rip.delay == 0) return;
  if (info->rasTimerId >= 0) {
    // The delay replaces the remaining time and is not added to it: with 1200 ms left, a delay of
    // 5000 gives 5000.
    info->rasTimerMs = rip.delay;
    if (info == &g_ras_term_info) mHAL_Trans_RasTimerStarted();
    mHAL_Log(8, "mHAL_RAS_processRIP: Reset timer to delay value=%d millisecs", rip.delay);
  }
}
