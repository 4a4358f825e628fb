// The handler of the server's non-standard messages that the dispatcher
// of mHAL_RAS_Receive calls with the decoded message: a switchInfoResponse
// in pieces (buttons, feature access codes, station data, QoS parameters),
// each piece asking for the next while the server has more.
#pragma once

#include "libmerrow/h323/records/h323_records.h"

void mHAL_RAS_processNSM(_RASEndpointInfo* info, _EmH225RASMsg* msg);
