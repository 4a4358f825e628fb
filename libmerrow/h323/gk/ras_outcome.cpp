#include "libmerrow/h323/gk/ras_outcome.h"

#include <cstdio>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/gk/gk_lists.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/transport/hal_trans.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/ras/ras_transaction.h"
#include "libmerrow/h323/ras/ras_wait.h"
#include "libmerrow/h323/ras/ras_send.h"

namespace {

constexpr int kExtensionErrorText = 3250;
constexpr int kLoginProceedingText = 3248;
constexpr int kEventExtensionError = 41;
constexpr int kEventRegError = 43;
constexpr int kEventAskExtension = 45;
constexpr int kEventLoginProceeding = 40;
constexpr int kDiscoveryNaptWaitMs = 2000;
constexpr int kDiscoveryWaitMs = 4000;
constexpr int kStartDelayMs = 20;

bool OnCall() { return OffHook() != 0; }

bool SearchTimerRunning() {
  return mHAL_h323_IsPrimaryServerSearchTimerStarted() &&
         !mHAL_h323_IsPrimaryServerSearchTimerExpired();
}

void StopExpiredSearchTimer() {
  mHAL_Log(8, "mHAL_h323_NextRegistration: Primary server search timer expired");
  mHAL_h323_StopPrimaryServerSearchTimer();
}

// The codes whose failure is shown to the user.
bool Displayed(int code) {
  switch (code) {
    case 3: case 4: case 9: case 14: case 15: case 18: case 20: case 21:
    case 22: case 23: case 26: case 27: case 28: case 43:
      return true;
    default:
      return false;
  }
}

// After a move to the next server, its first address is the one to try:
// a second move would pass over a server never asked.
void RegisterWithServerReached(int delayMs) { mHAL_h323_NextRegistration(true, false, delayMs); }

const char* UiText(int code) { return lk_get_text(mHAL_ras_RegErrorLineOf(code).textId); }

// Code 3: the current server cannot serve this set; true when the list
// moved on to another.
bool MarkWrongSetTypeAndMove() {
  GkListsLock lock;
  m_pGKAgentCurrent->MarkServerAsWrongSetType();
  return m_pGKAgentCurrent->MoveToNextServer();
}

// Code 3 with no other server: back to the primary server and the user
// asked for the extension again.
void WrongSetTypeEverywhere(int code) {
  mHAL_h323_ResetIdle();
  {
    GkListsLock lock;
    if (m_pGKAgentCurrent != nullptr) m_pGKAgentCurrent->MoveToPrimaryServer();
  }
  mHAL_h323_SetRasGkAddress("mHAL_h323_RegistrationFailed");
  mHAL_Log(8, "mHAL_h323_RegistrationFailed: INIT_RRJ_ERROR - %s in RRJ",
           mHAL_ras_RegErrorLineOf(code).log);
  mHAL_ras_StartWaitMMI([] {
    mHAL_Log(8, "mHAL_h323_RegistrationFailed: INIT_ENTER_EXT2");
    send_update_ind("", kEventAskExtension);
  });
  send_update_ind(UiText(code), kEventRegError);
}

// Codes 31 and 32: the address that did not answer is marked under
// recovery algorithm 1, and registration goes on with the current address,
// or with the discovery's address when none is left.
void RequestsExhausted() {
  constexpr const char* kName = "mHAL_h323_RegistrationFailed";
  if (m_nSignalingRecoveryAlgorithm == 1 && m_pGKAgentCurrent != nullptr) {
    GkListsLock lock;
    m_pGKAgentCurrent->MarkAddressAsUnreachable();
  }
  GKAddress* current = nullptr;
  if (m_pGKAgentCurrent != nullptr && m_pGKAgentCurrent->GetCurrentAddress(&current) == 0 &&
      current != nullptr) {
    mHAL_h323_SetRasGkAddress(kName);
    mHAL_h323_NextRegistration(false, false, 1);
    return;
  }
  mHAL_Log(4, "mHAL_h323_RegistrationFailed: GRQ GK Address is NULL");
  if (m_pGKAgentCurrent != nullptr && m_pGRQGKAddress != nullptr && m_pGRQGKAddress->m_ip != 0) {
    {
      GkListsLock lock;
      const GKID id = m_pGKAgentCurrent->IsServerListValid()
                          ? m_pGKAgentCurrent->GetCurrentServer().m_gkid
                          : GKID();
      m_pGKAgentCurrent->AddAddress(*m_pGRQGKAddress, id, true);
    }
    mHAL_h323_SetRasGkAddress(kName);
  }
  mHAL_h323_NextRegistration(true, false, 1);
}

}  // namespace

void mHAL_h323_registerWithGkDelayed(int ms) {
  mHAL_Log(8, "mHAL_h323_registerWithGkDelayed: delay registration %d ms", ms);
  mLIB_Delay(ms);
  mHAL_h323_SetRasGkAddress("mHAL_h323_registerWithGkDelayed");
  mHAL_RAS_registerWithNextGk(0, 0);
}

void mHAL_h323_startRegistrationWithCurrentAddress() {
  mHAL_h323_SetRasGkAddress("mHAL_h323_startRegistrationWithCurrentAddress");
  mHAL_RAS_registerWithCurrentGk();
}

void mHAL_h323_NextRegistration(bool stay, bool moveToPrimary, int delayMs) {
  mHAL_Log(8,
           "mHAL_h323_NextRegistration: stay with same address= %d, move to primary server= %d, "
           "delay registration= %d",
           stay ? 1 : 0, moveToPrimary ? 1 : 0, delayMs);
  if (stay) {
    mHAL_Log(8, "mHAL_h323_NextRegistration: registering with the same address");
  } else if (OnCall() || SearchTimerRunning()) {
    mHAL_h323_MoveToNextAddress(true, false);
  } else if (moveToPrimary) {
    if (mHAL_h323_IsPrimaryServerSearchTimerExpired()) StopExpiredSearchTimer();
    if (mHAL_h323_MoveToPrimaryServer()) {
      mHAL_Log(8, "mHAL_h323_NextRegistration: User is not on a call. Moved to Primary Server");
    } else {
      mHAL_Log(4, "mHAL_h323_NextRegistration: Failed to Move to a Primary Server");
    }
    mHAL_h323_SetRasGkAddress("mHAL_h323_NextRegistration");
  } else if (mHAL_h323_IsPrimaryServerSearchTimerExpired()) {
    StopExpiredSearchTimer();
    mHAL_h323_MoveToNextServer();
  } else {
    mHAL_h323_MoveToNextAddress(false, false);
  }
  mHAL_h323_registerWithGkDelayed(delayMs);
}

void mHAL_h323_DiscoveryFailed(int code) {
  mHAL_Log(8, "mHAL_h323_DiscoveryFailed: error code= %d", code);
  const int wait = code == 38 ? kDiscoveryNaptWaitMs : kDiscoveryWaitMs;
  mLIB_Delay(wait);
  mHAL_close_EndpTransport();
  if (OnCall()) {
    mHAL_h323_NextRegistration(false, false, wait);
    return;
  }
  GKAgent* list = m_pGKAgentCurrent;
  if (list == nullptr) return;
  if (code == 5 || code == 37) {
    mHAL_h323_NextRegistration(false, false, 0);
    return;
  }
  bool usable = true;
  {
    GkListsLock lock;
    switch (code) {
      case 4:
        usable = list->MoveToNextAddress(false, false);
        break;
      case 6:
        list->MarkServerAsNotSupportingExtension();
        usable = list->MoveToNextServer();
        break;
      case 15: case 23: case 39: case 40: case 41: case 44:
        usable = list->MoveToNextServer();
        break;
      case 38:
        list->MarkServerAsNaptInEffect();
        usable = list->MoveToNextServer();
        break;
      case 45:
        if (SearchTimerRunning()) {
          usable = list->MoveToNextAddress(true, true);
          break;
        }
        [[fallthrough]];
      case 18:
        usable = list->MoveToNextAddress(false, true);
        break;
      case 43:
        break;
      default:
        mHAL_Log(8,
                 "mHAL_h323_DiscoveryFailed: Unrecognized discovery failure code. Proceeding with "
                 "registration...");
        break;
    }
  }
  // A log-off, so that the close starts no recovery.
  bLOGOFF = true;
  mHAL_Log(8, "mHAL_h323_DiscoveryFailed: closing SignalingChannel");
  H225Q931CallControl::closeSignalingChannel();
  if (usable) {
    mLIB_Delay(kStartDelayMs);
    mHAL_h323_startRegistrationWithCurrentAddress();
    return;
  }
  mHAL_Log(8, "mHAL_h323_DiscoveryFailed: All Gks are marked. Extension error");
  mHAL_Log(8, "mHAL_h323_DiscoveryFailed: INIT_EXT_ERROR");
  {
    GkListsLock lock;
    list->UnmarkAllServers();
  }
  send_update_ind(lk_get_text(kExtensionErrorText), kEventExtensionError);
  {
    GkListsLock lock;
    list->MoveToPrimaryServer();
  }
  mHAL_h323_SetRasGkAddress("mHAL_h323_DiscoveryFailed");
}

void mHAL_h323_RegistrationDone() { mHAL_Log(8, "mHAL_h323_RegistrationDone"); }

void mHAL_h323_RegistrationFailed(int code) {
  mHAL_Log(8, "mHAL_h323_RegistrationFailed: nErrorCode = %d", code);
  mHAL_close_EndpTransport();
  const bool displayed = Displayed(code);
  mHAL_Log(8, "mHAL_h323_RegistrationFailed: display error= %s", displayed ? "TRUE" : "FALSE");
  if (OnCall()) {
    if (displayed)
      mHAL_Log(8, "mHAL_h323_RegistrationFailed: User on call - notify registration failure");
    if (code != 43) {
      mHAL_Log(8, "mHAL_h323_RegistrationFailed: Transient error");
      mHAL_h323_NextRegistration(false, false, 1);
    }
    return;
  }
  switch (code) {
    case 3:
      if (m_pGKAgentCurrent == nullptr) return;
      if (MarkWrongSetTypeAndMove()) {
        mHAL_h323_startRegistrationWithCurrentAddress();
      } else {
        WrongSetTypeEverywhere(code);
      }
      break;
    case 4: case 19: case 29:
      if (mHAL_h323_MoveToNextServer()) RegisterWithServerReached(1);
      break;
    case 5: case 25: case 43:
      break;
    case 9: case 18:
      if (mHAL_h323_MoveToNextServer()) RegisterWithServerReached(2);
      break;
    case 15: case 20: case 21: case 22: case 27: case 28:
      if (mHAL_h323_MoveToNextServer()) {
        mHAL_Log(8, "mHAL_h323_RegistrationFailed: Moved to Next Server; re-register");
        RegisterWithServerReached(1);
      }
      break;
    case 30:
      mHAL_Log(8,
               "mHAL_h323_RegistrationFailed: 'Call not present' error received while registering "
               "with no call. Proceeding with next attempt");
      [[fallthrough]];
    case 16: case 33: case 34: case 35:
      mHAL_h323_MoveToNextServer();
      RegisterWithServerReached(1);
      break;
    case 31: case 32:
      RequestsExhausted();
      break;
    case 24: case 26:
      mHAL_h323_NextRegistration(true, false, 1);
      break;
    default:
      mHAL_Log(8,
               "mHAL_h323_RegistrationFailed: Unknown registration failure error (= %d) is "
               "received from RAS control",
               code);
      mHAL_h323_NextRegistration(false, true, 1);
      break;
  }
}

void mHAL_h323_UnregistrationReceived(int code, bool reregister, bool sameGatekeeper) {
  mHAL_Log(8, "mHAL_h323_UnregistrationReceived: error code= %d, re-register= %s", code,
           reregister ? "TRUE" : "FALSE");
  if (!reregister) {
    m_bLinkRecovery = false;
    return;
  }
  m_bLinkRecovery = true;
  mHAL_Log(8, "mHAL_h323_UnregistrationReceived: H323_REREGISTERING %s",
           sameGatekeeper ? "with same Gk" : "with first GK");
  mHAL_h323_NextRegistration(sameGatekeeper, !OnCall(), 0);
}

void mHAL_ras_RegErrorTask(int reason) {
  if (reason >= 0 && reason < kRegErrorShownBelow) {
    if (OffHook() == 0) {
      const RegErrorLine& line = mHAL_ras_RegErrorLineOf(reason);
      mHAL_Log(8, "mHAL_ras_RegErrorTask: INIT_RRJ_ERROR - %s", line.log);
      // Armed before the text shows, so that no answer of the user is lost.
      mHAL_ras_StartWaitMMI([reason] {
        char text[160];
        std::snprintf(text, sizeof text, "%s %s", g_ras_term_info.extension,
                      lk_get_text(kLoginProceedingText));
        send_update_ind(text, kEventLoginProceeding);
        mHAL_h323_RegistrationFailed(reason);
      });
      send_update_ind(lk_get_text(line.textId), kEventRegError);
      return;
    }
    mHAL_Log(8, "mHAL_ras_RegErrorTask: No RRJ error is displayed while Offhook()");
  }
  mHAL_h323_RegistrationFailed(reason);
}
