// The handlers of the RAS answers and server requests that the dispatcher
// of mHAL_RAS_Receive calls with the decoded message: each traces the
// answer; gatekeeper answers end the count of discovery time-outs.
#pragma once

#include "libmerrow/h323/ras_endpoint.h"
#include "libmerrow/h323/ras_gcf.h"

void mHAL_RAS_processNSM(_RASEndpointInfo* info, _EmH225RASMsg* msg);
