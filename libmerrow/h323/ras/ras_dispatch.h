// The RAS side's dispatch, on top of it: every received RAS datagram
// enters here (decode, integrity check, stack, the answer handed to its
// handler), and so does every expiry of the RAS timer slot. h323Main only.
#pragma once

#include <cstdint>

#include "libmerrow/h323/records/h323_records.h"

// One received datagram: 0 processed, -1 integrity validation failed, else
// the stack's code.
uint32_t mHAL_RAS_Receive(_EmH225RASContext* context, _RASEndpointInfo* info, char* datagram,
                          int length);
// Expiry of the slot's timer: retransmits, or on the last expiry moves on
// by registration state. 0, or the stack's code.
uint32_t mHAL_ras_timeout(_EmH225RASContext* context, _RASEndpointInfo* info);
