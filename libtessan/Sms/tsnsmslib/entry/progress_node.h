// The send progress node (row 40): sends the packets of a message one at a
// time to one recipient through the device, each guarded by a 20-second
// timer, and shows a progress bar.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"

inline constexpr uint32_t kProgressGuardMs = 20000;

struct ProgressDataIn {
  SMS_PACKET* packets;
  SMS_PACKET* current;  // the next packet to send
  uint8_t* address;     // 0-terminated digits, optionally starting with '+'
  uint16_t count;
  uint16_t sent;
  uint8_t owned;         // 1: the node deletes the request when popped
  uint8_t freePackets;   // 1: deleting the request frees the packets
  uint8_t freeAddress;   // 1: deleting the request frees the address
  uint8_t* tpdu;
  uint8_t tpduLength;
};

struct ProgressDataOut {
  uint8_t status;  // 0 not completed, 1 every packet confirmed
};

// Null when the heap is exhausted.
ProgressDataIn* ProgressDataIn_New(SMS_PACKET* packets, uint8_t* address, uint8_t owned, uint8_t freePackets,
                                   uint8_t freeAddress);
void ProgressDataIn_Delete(ProgressDataIn* request);
ProgressDataOut* ProgressDataOut_New(uint8_t status);
void ProgressDataOut_Delete(ProgressDataOut* result);
uint8_t ProgressDataOut_GetTxStatus(const ProgressDataOut* result);

// 0; 2 for a null node, 5 for a node this file did not build.
EngineResult Progress_Delete(Node* node);
