// The answers to the handset's RegistrationRequests: a RegistrationConfirm
// completes a registration (or acknowledges a keep-alive), a
// RegistrationReject becomes a registration error code and the next step.
#pragma once

#include "libmerrow/h323/h225ext.h"
#include "libmerrow/h323/records/h323_records.h"

// The registration error code of an RRJ rejectReason (24 discovery required,
// 25 duplicate alias, 5 security denial, 23 any other, ...), with its log
// line at level 4.
int mHAL_ras_RRJReasonToCode(int rejectReason);
// The code a loginDenied reason gives in place of `code` (kept for
// denialDiagnosticCodeSent), with its log line at level 4.
int mHAL_ras_LoginDeniedToCode(int loginDeniedReason, int code);

// The loginAccepted of a registration confirm's non-standard data: location,
// terminal service, the signalling recovery's algorithm, parameters and
// call state, QoS parameters and the button list. 1 accepted; 0 the
// recovery postpones the registration; -1 not a valid loginAccepted, or
// its QoS parameters failed.
int mHAL_ras_processRCFNsd(EmNonStandardParameter& nsd);
// The server's recovery timers and keep-alive choice, to the signalling
// recovery. 0.
int mHAL_ras_parseLinkRecoveryValue(const H225eSignalingChannelRecoveryValue& value);

void mHAL_RAS_processRCF(_RASEndpointInfo* info, _EmH225RASMsg* msg);
void mHAL_RAS_processRRJ(_RASEndpointInfo* info, _EmH225RASMsg* msg);
