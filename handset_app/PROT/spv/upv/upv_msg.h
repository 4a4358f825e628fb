// The kernel-facing utilities of the supervisor processes: message
// builders, process instances, origin records, unexpected-event defences
// and the requests to the SIM access process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/ids/message_ids.h"

// The SIM access process and its file-enquiry request.
constexpr uint8_t kUpvSapPid = PID_SAP;
constexpr RtkMessageId kUpvSimFileEnquireReq = MOBI_SAP_FILE_ENQUIRE_REQ;

// Block sizes of the SIM access requests.
constexpr uint16_t kUpvSimEnquireSize = 28;
constexpr uint16_t kUpvSimUpdateSize = 268;
constexpr uint16_t kUpvSimReadSize = 12;
constexpr size_t kUpvSimDataMax = 255;

// Where a request came from, kept to answer it later.
struct UpvOrigin {
  RtkMessageId id;
  uint8_t sender_pid;
  uint8_t sender_instance;      // the instance in the high nibble, 0 in the low one
  const RtkTransition* state;   // the receiver's active state when the request arrived
};

// A kernel block of n + 8 bytes holding the n byte values (int arguments)
// after the message header; null when no block could be had. The caller
// sends it.
RtkMessage* upv0_1BuildFsmMessage(int n, ...);
// A block of n + 12 bytes: the header, 4 bytes of 0, then the n bytes.
RtkMessage* upv0_2BuildSpvMessage(int n, ...);

// Rtk05_3CreateProcessInstance for the process; its result.
int upv0_4CreateInstance(uint8_t pid);

// Releases the block *block holds, then stores a new block holding a copy
// of text (null for an empty text); returns the new pointer.
void* upv0_20CopyString(void** block, const char* text);
// Releases the block if the pointer is set and clears the pointer.
void upv0_22FreeBuffer(void** block);

// Fills the origin record from the delivered message.
void upv0_30StoreRcvMsg(const RtkReceived* received, UpvOrigin* origin);

// Position of the process's active state in its null-ended table of
// states, or 255.
uint8_t upv0_71GetIndexFsmTable(uint8_t pid, const RtkTransition* const* states);
// Reports a delivery that the current state does not handle: non-blocking
// defence module << 24 | 0x800000 | (state index << 16 & 0x7FFFFF) | id.
void upv0_70UnexpectedEvent(uint8_t module, uint8_t pid, const RtkTransition* const* states,
                            const RtkReceived* received);

// The supervisor's error cause of a SIM access answer: byte 10 with bit 7
// set when byte 9 is not 0x47; else the cause of the status words in bytes
// 10 and 11 (0 for unknown ones), with bit 7 added for the file indexes 48,
// 53 and 56 in byte 8. An answer shorter than 12 bytes gives 0. Also
// written to *value when it is not null.
uint8_t upv0_90DecodeSimErrorCause(const RtkMessage* answer, uint8_t* value);

// Sends the one-byte message from the sender's current instance.
int upv1_5SendBasicCommand(uint8_t sender, uint8_t receiver, RtkMessageId id, uint8_t byte);

// Requests to the SIM access process, sent from the sender's current
// instance. Each returns the send's result, or 0 when nothing was sent (no
// block, or data that does not fit the request).
//
// 28 bytes: byte 8 the byte, byte 9 the path length, the path from byte 10
// (at most 18 bytes); to process 8 with id 0x10A0.
int upv1_0SimFileEnquireReq(uint8_t sender, uint8_t byte, uint8_t length, const uint8_t* path);
// 268 bytes: the offset (16 bits) at 8, the count capped at 255 (16 bits) at
// 10, then 255 bytes from 12: the data (at most 255 bytes) and 0xFF after it.
int upv1_2SimBinaryUpdReq(uint8_t sender, uint8_t receiver, RtkMessageId id, uint16_t offset,
                          size_t data_length, const uint8_t* data, uint16_t count);
// 12 bytes: the record number at 8 and the mode at 9.
int upv1_3SimRecordReadReq(uint8_t sender, uint8_t receiver, RtkMessageId id, uint8_t record,
                           uint8_t mode);
// 268 bytes: the record number at 8, the mode at 9, the byte at 10, then
// 255 bytes from 11: the data (at most 255 bytes) and 0xFF after it.
int upv1_4SimRecordUpdReq(uint8_t sender, uint8_t receiver, RtkMessageId id, uint8_t record,
                          uint8_t mode, size_t length, const uint8_t* data, uint8_t byte);
