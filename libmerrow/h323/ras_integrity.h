// Integrity of RAS messages under the Diffie-Hellman encrypted key
// exchange: the check value of an outgoing message written over its
// placeholder, and the check of an incoming one before the stack sees it.
#pragma once

#include "libmerrow/h323/ras_endpoint.h"

class ICVProcessor;

// The encoded request of the record: 0 the check value replaced the
// placeholder; 1 the placeholder occurs more than once; 2 no processor or
// no placeholder (nothing done); 3 any other failure.
int mHAL_RAS_OutgoingMsg_Validate(_RASEndpointInfo* info, ICVProcessor* processor,
                                  const unsigned char* placeholder);
// The received message of the record: 0 accept, 3 reject. Every received
// message is accepted here.
int mHAL_RAS_IncomingMsg_Validate(_RASEndpointInfo* info, ICryptoSession* session);
