// The answers to a GatekeeperRequest: a GatekeeperConfirm settles the
// security profile (password-based DES or the Diffie-Hellman encrypted key
// exchange), address translation, a load-balancing redirection and the
// alternates, then sends the RegistrationRequest; a GatekeeperReject maps
// its reason to a registration error code for the discovery-failure
// reaction. h323Main only.
#pragma once

#include <cstdint>

#include "libmerrow/h323/records/h323_records.h"

class ICVProcessor;

// The handset's address as the server sees it (network order); 0 when no
// translation was detected.
extern uint32_t gcfNatAddress;

// Registration error codes a GatekeeperReject or confirm leads to.
inline constexpr int kRegErrSecurityDenial = 5;
inline constexpr int kRegErrTerminalExcluded = 6;
inline constexpr int kRegErrInvalidRevision = 15;
inline constexpr int kRegErrResourceUnavailable = 18;
inline constexpr int kRegErrUndefined = 23;
inline constexpr int kRegErrNapt = 38;

// 0 processed (RegistrationRequest sent), -1 refused; for address
// translation the result of the discovery-failure report.
int mHAL_RAS_processGCF(_RASEndpointInfo* info, _EmH225RASMsg* msg);
// -1 refused, else the result of the discovery-failure report.
int mHAL_RAS_processGRJ(_RASEndpointInfo* info, _EmH225RASMsg* msg);
// The registration error code of a GatekeeperReject reason.
int mHAL_ras_GrjReasonCode(int rejectReason);

// The key-exchange tokens of a GatekeeperConfirm: checks them, makes the
// session (an EKE session when the token carries the server's key) and
// checks the confirm's integrity value with it. 0 accepted, -1 refused.
int mHAL_ras_ValidateGCF(_RASEndpointInfo* info, EmClearToken* tokens, int count);
// The received GatekeeperConfirm's integrity value: 0 valid, 2 integrity
// failure, 3 other error.
int mHAL_ras_ValidateCryptoSession(_RASEndpointInfo* info, ICVProcessor* processor);
