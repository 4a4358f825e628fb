// Integrity of RAS messages under the Diffie-Hellman encrypted key
// exchange: the check value of an outgoing message written over its
// placeholder, and the check of an incoming one before the stack sees it.
#pragma once

#include <cstdint>

#include "libmerrow/h323/records/h323_records.h"

class ICVProcessor;

// Profile element identifiers of the H.235 clear tokens the RAS side reads.
inline constexpr uint8_t kRasElementNonce = 2;
inline constexpr uint8_t kRasElementSID = 5;
inline constexpr uint8_t kRasElementICV = 6;
inline constexpr uint8_t kRasElementSeqNum = 7;
// Length of an integrity check value.
inline constexpr int kRasIcvLength = 12;

// The encoded request of the record: 0 the check value replaced the
// placeholder; 1 the placeholder occurs more than once; 2 no processor or
// no placeholder (nothing done); 3 any other failure.
int mHAL_RAS_OutgoingMsg_Validate(_RASEndpointInfo* info, ICVProcessor* processor,
                                  const unsigned char* placeholder);
// The received message of the record: 0 accept, 3 reject. Without the
// session's check-value processor everything is accepted; otherwise the
// first clear token of a registration, unregistration or non-standard
// message must name the session and carry a check value that matches the
// datagram. An unregistration request without any token is rejected, as
// are the gatekeeper's other requests; an answer without any token is
// accepted with the record's rcvUnsigned set. Gatekeeper answers and
// RequestInProgress pass unchecked.
int mHAL_RAS_IncomingMsg_Validate(_RASEndpointInfo* info, ICryptoSession* session);
// For a handler about to let the received message change what needs trust
// (a restart, the gatekeeper, the call-signalling address, the alternates,
// the keys, the registration's identifiers, a new registration): true, with
// the security alert and `what` logged, when the message came unsigned.
bool mHAL_RAS_UnsignedRefused(const _RASEndpointInfo* info, const char* what);

// Debug print of a check value, one line per octet.
void RAS_ICV_LOG(const unsigned char* icv);
