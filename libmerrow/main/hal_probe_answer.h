// The h225ext values of the answers to the call server's ping and
// traceroute requests (RemotePingResponse, RemoteTracerouteResponse).
#pragma once

#include "libmerrow/h323/h225ext.h"
#include "libmerrow/h323/transport/hal_ping.h"

void mHAL_FillPingAnswer(H225eNonStandardDataMessage& message, const mHAL_PingAnswer& answer);
void mHAL_FillHopAnswer(H225eNonStandardDataMessage& message, const mHAL_HopAnswer& answer);
