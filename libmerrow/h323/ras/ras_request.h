// The RAS layer's frame: the RAS (UDP) and call-signalling (TCP)
// transports, the one path by which every RAS request leaves the handset
// (stack transaction, build, integrity value, send) and the one path by
// which every received RAS datagram enters (decode, integrity check, stack,
// dispatch of the answer), registration with the current or next
// gatekeeper, unregistration and signalling link failures. h323Main only.
#pragma once

#include <cstdint>

#include "libmerrow/h323/records/h323_records.h"

// Sends one RAS request or response: 0 sent (or nothing to send), -1 build
// failure, 1 the integrity marker still not unique after 20 rebuilds, the
// stack's code, or the integrity validation's code.
uint32_t mHAL_RAS_Request(_EmH225RASContext* context, int stimulus, _RASEndpointInfo* info);
// One received datagram: 0 processed, -1 integrity validation failed, else
// the stack's code.
uint32_t mHAL_RAS_Receive(_EmH225RASContext* context, _RASEndpointInfo* info, char* datagram,
                          int length);
// Ends the pending transaction of the current sequence number. 0, or -1.
int mHAL_RAS_cancelRASRequest(_EmH225RASContext* context, _RASEndpointInfo* info);

// UDP socket from the own address and local RAS port to the current
// gatekeeper; a failure restarts the phone. 0.
int mHAL_RAS_setupGKTransport();
// TCP socket from the own address and call-signalling port to the call
// server's signalling address. 0, or -1.
int mHAL_RAS_setupSigTransport();
void mHAL_RAS_closeSigTransport();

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
