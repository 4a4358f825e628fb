// The answers to the handset's RegistrationRequests: a RegistrationConfirm
// completes a registration (or acknowledges a keep-alive), a
// RegistrationReject becomes a registration error code and the next step.
#pragma once

#include "libmerrow/h323/ras_endpoint.h"

// The registration error code of an RRJ rejectReason (24 discovery required,
// 25 duplicate alias, 5 security denial, 23 any other, ...), with its log
// line at level 4.
int mHAL_ras_RRJReasonToCode(int rejectReason);
// The code a loginDenied reason gives in place of `code` (kept for
// denialDiagnosticCodeSent), with its log line at level 4.
int mHAL_ras_LoginDeniedToCode(int loginDeniedReason, int code);

void mHAL_RAS_processRCF(_RASEndpointInfo* info, _EmH225RASMsg* msg);
void mHAL_RAS_processRRJ(_RASEndpointInfo* info, _EmH225RASMsg* msg);
