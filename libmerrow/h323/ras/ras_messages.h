// The RAS messages the handset sends to the call server: GatekeeperRequest,
// RegistrationRequest (full or keep-alive), UnregistrationRequest,
// NonStandardMessage (switch-information request) and
// UnregistrationConfirm, and the message records they are built in. A
// record owns its value, everything the builders allocate for it, its
// saved encoding and the request's result record.
#pragma once

#include <cstdint>

#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/ras/ras_integrity.h"

// Builder results besides 0.
inline constexpr int kRasBuildSwitchInfoEncodeFailed = 42;
inline constexpr int kRasBuildNsdEncodeFailed = 43;
inline constexpr int kRasBuildNsdAllocFailed = 46;

// The integrity-check placeholder put into tokens; its first byte moves on
// at each rebuild.
extern unsigned char m_ras_ICV[kRasIcvLength];
// 1 at RAS start-up and after each URQ: the URQ carries the EKE token.
extern int m_UrqIcvValidateState;

// A message record with a zeroed RasMessage value and its own result
// record (msgPtr set to it); null when memory is short.
mHAL_RASMsg* mHAL_ras_NewMsg();

// Each fills the prepared value (alternative, sequence number and protocol
// identifier set by the stack): 0, 42, 43 or 46.
int mHAL_ras_init_grq(_RASEndpointInfo* info, _EmH225RASMsg* msg);
int mHAL_ras_init_rrq(_RASEndpointInfo* info, _EmH225RASMsg* msg, bool keepAlive);
int mHAL_ras_init_urq(_RASEndpointInfo* info, _EmH225RASMsg* msg);
int mHAL_ras_init_nsm(_RASEndpointInfo* info, _EmH225RASMsg* msg);
int mHAL_ras_init_ucf(_RASEndpointInfo* info, _EmH225RASMsg* msg);

// Moves the placeholder on (its first byte plus one) and writes it into
// the record's token, where the builder put it. False when the record has
// no placeholder.
bool mHAL_ras_ReBuildMsg(_EmH225RASMsg* msg);
// True when the record's value carries the placeholder.
bool mHAL_ras_MsgHasICV(const _EmH225RASMsg* msg);

// Frees the message named by the result with all it owns; the result
// record too when it is the message's own.
void mHAL_ras_DeleteMsg(EmRASFsmResult* result);
void mHAL_ras_DeleteMsgRecord(_EmH225RASMsg* msg);
