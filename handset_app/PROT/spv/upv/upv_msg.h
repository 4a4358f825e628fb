// The kernel-facing utilities of the supervisor processes: message
// builders, process instances, origin records, unexpected-event defences
// and the requests to the SIM access process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/upv/sap_messages.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

// The SIM access process and its file-enquiry request.
constexpr uint8_t kUpvSapPid = PID_SAP;
constexpr RtkMessageId kUpvSimFileEnquireReq = MOBI_SAP_FILE_ENQUIRE_REQ;

// Block sizes of the SIM access requests (sap_messages.h has their layouts).
constexpr uint16_t kUpvSimEnquireSize = sizeof(SapFileEnquireReq);
constexpr uint16_t kUpvSimUpdateSize = sizeof(SapBinaryUpdateReq);
constexpr uint16_t kUpvSimReadSize = sizeof(SapRecordReadReq);
constexpr size_t kUpvSimDataMax = kSapDataMax;
static_assert(sizeof(SapRecordUpdateReq) == kUpvSimUpdateSize);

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
// defence module << 24 | kDin3UnexpectedEventBit | (state index << 16 &
// 0x7FFFFF) | id.
void upv0_70UnexpectedEvent(uint8_t module, uint8_t pid, const RtkTransition* const* states,
                            const RtkReceived* received);

// The supervisor's error cause of a SIM access answer (SapErrAnswerHead):
// sw1 with bit 7 set when the error class is not 0x47; else the cause of the
// status words (0 for unknown ones), with bit 7 added for the file indexes
// 48, 53 and 56. An answer shorter than 12 bytes gives 0. Also written to
// *value when it is not null.
uint8_t upv0_90DecodeSimErrorCause(const RtkMessage* answer, uint8_t* value);

// Sends the one-byte message from the sender's current instance.
int upv1_5SendBasicCommand(uint8_t sender, uint8_t receiver, RtkMessageId id, uint8_t byte);

// Requests to the SIM access process, sent from the sender's current
// instance. Each returns the send's result, or 0 when nothing was sent (no
// block, or data that does not fit the request).
//
// SapFileEnquireReq (at most 18 path bytes), to SAP with
// MOBI_SAP_FILE_ENQUIRE_REQ.
int upv1_0SimFileEnquireReq(uint8_t sender, uint8_t byte, uint8_t length, const uint8_t* path);
// SapBinaryUpdateReq: the count capped at 255, the data (at most 255 bytes)
// and 0xFF after it.
int upv1_2SimBinaryUpdReq(uint8_t sender, uint8_t receiver, RtkMessageId id, uint16_t offset,
                          size_t data_length, const uint8_t* data, uint16_t count);
// SapRecordReadReq.
int upv1_3SimRecordReadReq(uint8_t sender, uint8_t receiver, RtkMessageId id, uint8_t record,
                           uint8_t mode);
// SapRecordUpdateReq: the data (at most 255 bytes) and 0xFF after it.
int upv1_4SimRecordUpdReq(uint8_t sender, uint8_t receiver, RtkMessageId id, uint8_t record,
                          uint8_t mode, size_t length, const uint8_t* data, uint8_t byte);
