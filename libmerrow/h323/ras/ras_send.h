// The RAS requests and answers the adaptation API starts: each asks the RAS
// side for its message and handles a refusal to send it; the registration
// and discovery failures, registration with the current or next
// gatekeeper, unregistration and signalling link failures.
#pragma once

#include "libmerrow/h323/records/h323_records.h"

// The registration failure code of an RRQ that could not be sent.
inline constexpr int kRegistrationFailedSend = 23;

extern "C" {

void mHAL_api_SendGRQ(void);
void mHAL_api_SendRRQ(void);
void mHAL_api_SendKARRQ(void);
void mHAL_api_SendURQ(void);
void mHAL_api_SendNSM(void);
void mHAL_api_SendUCF(void);

}  // extern "C"

// State 0, then the discovery-failure reaction. 0.
int mHAL_ras_discoveryFailed(int reason);
// An UnregistrationRequest first when asked and no signalling recovery
// runs; then the active operations cancelled, the signalling channel
// closed, state 0, the error shown (waiting for the user) and the
// registration-failure reaction. 0.
int mHAL_ras_registrationFailed(_RASEndpointInfo* info, int reason, bool sendUrq);
// Cancels the pending RAS transaction (when the slot runs), stops the
// keep-alive thread and clears the slot.
void mHAL_ras_cancelActiveOperations();

// New local ports, the endpoint transport, then a gatekeeper request
// through the HCM queue. 0, or the endpoint transport's error.
int mHAL_RAS_registerWithCurrentGk();
// Both arguments are ignored. 0.
int mHAL_RAS_registerWithNextGk(int serverIndex, int flag);
void mHAL_RAS_unregisterWithGK(bool forceLogout);
// 0, or -1 while a log-off runs.
int mHAL_RAS_callSignalingLinkFailed();
int mHAL_RAS_CallSignalingSocketClosed();
void mHAL_RAS_SetSignalingRecoveryFlag(bool value);
