// The routing processes between the call-manager queues and the kernel
// processes: SIPTX's router (queue 2 to the supervisor and MMI processes,
// sent from SIPRX) and SIPRX's forwarder (kernel messages onto queue 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

inline constexpr int kRoutBufferSize = 2048;

struct SiptxRoute {
  RtkMessageId id;
  uint16_t bytes;  // bytes copied into the kernel message
  uint8_t dest;    // destination pid; 0: the sound recorder's requester
};

// The route of a message id, null when none.
const SiptxRoute* siptx_FindRoute(uint16_t id);
// The kernel message of one queue-2 record of `length` received bytes:
// the table's byte count, the record copied up to what was received (at
// most 2048 bytes), zeros beyond. Its byte count, 0 when not routed.
int siptx_Build(const uint8_t* record, int length, uint8_t out[kRoutBufferSize], uint8_t* dest);
// Routes one record: 10 when sent, 0 when dropped.
int siptx_RouteRecord(const uint8_t* record, int length);
// The router loop of task 4 on queue 2; returns after siptx_Stop once a
// receive fails.
void siptxwait();
void* siptxinit(void*);
// The body of task 4: counts as waiting for work, then siptxinit.
void siptx_Task();
void siptx_Stop();
// The process that asked the sound recorder for the recording in progress.
void siptx_SetRecordRequester(uint8_t pid);

// SIPRX's message function: the message onto queue 0, its first word's
// length, at most 2048 bytes and never beyond the block.
void siprx_ForwardMsg(RtkMessage* message);
// The bytes forwarded for a message whose block holds `blockSize` bytes.
int siprx_Copy(const RtkMessage* message, size_t blockSize, uint8_t out[kRoutBufferSize]);
void siprxinit();
// SIPRX's message function: a received message goes to siprx_ForwardMsg.
int siprx_Receive(RtkReceived* received);
