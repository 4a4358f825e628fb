// What SPS's files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/spvss/sps.h"

namespace sps {

extern SpsGlobalData g;

// Traces the handler's name when the supervisor print flag is on.
void Called(const char* name);
uint8_t ByteAt(const RtkReceived* r, size_t offset, uint8_t otherwise = 0);

// sps4_131SendErrorMsg: the error record to the stored requester (the
// stored id with kind 2). `returned` is the access supervisor's body (200
// bytes from its +16) or null, `extra` its 48 bytes or null.
void sps4_131SendErrorMsg(uint8_t error_class, uint8_t cause, uint8_t detail, const uint8_t* returned,
                          const uint8_t* extra);

const RtkTransition* sps2_1UnstructuredResponse(RtkReceived* r);
const RtkTransition* sps2_2UnstructuredReject(RtkReceived* r);
const RtkTransition* sps2_3UnstructuredNotifyResponse(RtkReceived* r);

}  // namespace sps
