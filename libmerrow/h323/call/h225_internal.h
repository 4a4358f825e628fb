// The call-signalling channel's shared parts: the stack's operations, the
// ASN.1 context, the send lock and the last error that the channel (h225_channel.cpp), the
// outgoing messages (h225_outgoing.cpp) and the incoming ones
// (h225_call_control.cpp) use.
#pragma once

#include <mutex>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libmerrow/security/crypto_session.h"

struct SignallingOps;

namespace h225_detail {

extern const SignallingOps* g_ops;
extern _EmASN1Context g_asn1;
// One message built and sent at a time.
extern std::recursive_mutex g_sendLock;
// The error number of the channel's last failing call, 0 when none.
extern int g_lastError;

// The session is the Diffie-Hellman key exchange's (none is another profile).
inline bool IsEke(ICryptoSession* session) {
  return session != nullptr && session->SessionType() == ICryptoSession::kEkeSession;
}

}  // namespace h225_detail
