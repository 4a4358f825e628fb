/*
 * Logs a received message under its handler's name, with type, sequence number and registration
 * state.
 */
#include "libmerrow/h323/ras_answers.h"

#include <arpa/inet.h>

#include "libmerrow/h323/hal_log.h"
#include "libmerrow/h323/ras_timer.h"

namespace {

// `info` must not be null; a null `msg` is passed on as a null value.
void Trace(const char* name, const _RASEndpointInfo* info, const _EmH225RASMsg* msg) {
  uint32_t type = 0;
  uint32_t seqNum = 0;
  EmASN1GetRASMsgTypeAndSQN(msg != nullptr ? msg->value : nullptr, &type, &seqNum);
  mHAL_Log(8, "%s: message %u, seqnum=%u, state=%s", name, type, seqNum,
           mHAL_ras_StateName(info->currentState));
}

}  // namespace

void mHAL_RAS_processNSM(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  Trace("mHAL_RAS_processNSM", info, msg);
}
