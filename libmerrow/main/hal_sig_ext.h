// The call server's h225ext messages on the call-signalling channel: the
// encrypted DVRX carriage the message builder asks for, and the messages
// received in INFORMATION (encrypted DVRX frames and extension messages,
// log-in updates, requests the handset answers or leaves alone).
#pragma once

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_types.h"

class ICryptoSession;

// A received h225ext parameter under the session: the handler's result;
// *stop when the INFORMATION's other parameters are not looked at.
int mHAL_h323_ProcessSignallingExtension(EmNonStandardParameter& parameter,
                                         ICryptoSession* session, bool* stop);
// The privateControl message of an encrypted DVRX frame, encoded into the
// parameter with entry 8 of the endpoint's table. 0 or non-zero.
int mHAL_h323_EncodePrivateControl(EmNonStandardParameter* parameter, const uint8_t* cipher,
                                   int length, const uint8_t* iv, void** owner);
void mHAL_h323_ReleasePrivateControl(void* owner);
