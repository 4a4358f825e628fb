// The signalling recovery's entries that the registration confirm, the
// signalling channel and the main task reach: the server's recovery
// algorithm, its timers and TCP keep-alive choice, and its statement
// whether it still holds a call for the handset. A failed channel makes
// the RAS layer start discovery again, a close by the server hands over to
// the RAS layer, and the end of a call finds no recovery to finish.
#pragma once

#include "libmerrow/h323/h225ext.h"

// The recovery algorithm version the server announced (0 the old one).
void mHAL_h323_ReceivedSignalingRecoveryAlgorithm(int version);
// The server's recovery parameters: the primary server search,
// periodic-registration and unsuccessful-discovery times (0 keeps the
// time in force), and the TCP keep-alive of the signalling channel: while
// it is in force (enabled, or the defaults when the server gives no
// choice) RAS keep-alives stop; disabled, RAS keep-alives take over.
void mHAL_h323_ReceivedSignalingRecoveryParameters(const H225eSignalingChannelRecoveryValue& value);
// Whether the server holds a call for the handset. 1: go on with the
// registration; 0: a recovery runs while the handset is on a call the
// server no longer knows, so the registration waits for the call's end.
int mHAL_h323_ReceivedCallStateInfo(bool callPresent);

extern "C" {

// The channel failed: type 1 or 2 transport failures, other types Q.931
// processing errors, with the error number.
void mHAL_h323_CSChannelFailed(int type, int code);
// CALL PROCEEDING on the channel: a running recovery ends.
void mHAL_h323_CSChannelSetupComplete(void);
// The server closed the channel.
void mHAL_h323_CSChannelClosedByServer(void);
// m_bOnCall := the hook state (off hook = on a call).
void mHAL_h323_GetCallState(void);
// The handset went on hook: a recovery deferred by the call goes on. 0.
int mHAL_h323_EndCall(void);

}  // extern "C"
