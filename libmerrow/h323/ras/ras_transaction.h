// The RAS side's transactions: the RAS (UDP) and call-signalling (TCP)
// transports, the one path by which every RAS request leaves the handset
// (stack transaction, build, integrity value, send), its cancel, and the
// log-off that ends a registration. h323Main only.
#pragma once

#include <cstdint>

#include "libmerrow/h323/records/h323_records.h"

// Sends one RAS request or response: 0 sent (or nothing to send), -1 build
// failure, 1 the integrity marker still not unique after 20 rebuilds, the
// stack's code, or the integrity validation's code.
uint32_t mHAL_RAS_Request(_EmH225RASContext* context, int stimulus, _RASEndpointInfo* info);
// Ends the pending transaction of the current sequence number. 0, or -1.
int mHAL_RAS_cancelRASRequest(_EmH225RASContext* context, _RASEndpointInfo* info);

// UDP socket from the own address and local RAS port to the current
// gatekeeper; a failure restarts the phone. 0.
int mHAL_RAS_setupGKTransport();
// TCP socket from the own address and call-signalling port to the call
// server's signalling address. 0, or -1.
int mHAL_RAS_setupSigTransport();
void mHAL_RAS_closeSigTransport();

// Completes a log-off: with flag 0 sends RELEASE COMPLETE on the signalling
// channel first; clears the registration data, drops the security
// session, clears extension and password when asked, terminal service 0.
void mHAL_ras_Logoff(int flag);
// Restores the RAS transport address from its saved copy and reports the
// user logoff to the gatekeeper lists.
void mHAL_ras_clearRegistrationData();
