// One-byte commands and the requests to the SIM access process.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/upv/upv_internal.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"

namespace {

constexpr size_t kEnquirePathOffset = 10;
constexpr size_t kBinaryDataOffset = 12;
constexpr size_t kRecordDataOffset = 11;

// The sender's address: its current instance and its pid.
RtkProcessAddress SenderAddress(uint8_t sender) {
  uint8_t instance = 0;
  if (RtkGetCurrentInstance(sender, &instance) != RtkOk) instance = 0;
  return RtkAddress(instance, sender);
}

// A request block with its parameters filled with `fill`.
RtkMessage* NewRequest(uint16_t size, uint8_t fill) {
  auto* message = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (message != nullptr) memset(RtkParams(message), fill, size - sizeof(RtkMessage));
  return message;
}

void Put16(uint8_t* at, uint16_t value) { memcpy(at, &value, sizeof value); }

int Send(uint8_t sender, uint8_t receiver, RtkMessageId id, RtkMessage* message) {
  return Rtk05_2SendMsgToProcess(SenderAddress(sender), RtkAddress(0, receiver), id, message);
}

}  // namespace

int upv1_5SendBasicCommand(uint8_t sender, uint8_t receiver, RtkMessageId id, uint8_t byte) {
  UPV_CALLED(upv::kFileSap);
  RtkMessage* message = upv0_1BuildFsmMessage(1, byte);
  if (message == nullptr) return 0;
  return Send(sender, receiver, id, message);
}

int upv1_0SimFileEnquireReq(uint8_t sender, uint8_t byte, uint8_t length, const uint8_t* path) {
  UPV_CALLED(upv::kFileSap);
  if (length > kUpvSimEnquireSize - kEnquirePathOffset || (length > 0 && path == nullptr)) {
    return 0;
  }
  RtkMessage* message = NewRequest(kUpvSimEnquireSize, 0);
  if (message == nullptr) return 0;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(message);
  bytes[8] = byte;
  bytes[9] = length;
  if (length > 0) memcpy(bytes + kEnquirePathOffset, path, length);
  return Send(sender, kUpvSapPid, kUpvSimFileEnquireReq, message);
}

int upv1_2SimBinaryUpdReq(uint8_t sender, uint8_t receiver, RtkMessageId id, uint16_t offset,
                          size_t data_length, const uint8_t* data, uint16_t count) {
  UPV_CALLED(upv::kFileSap);
  const size_t copied = std::min(data_length, kUpvSimDataMax);
  if (copied > 0 && data == nullptr) return 0;
  RtkMessage* message = NewRequest(kUpvSimUpdateSize, 0xFF);
  if (message == nullptr) return 0;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(message);
  Put16(bytes + 8, offset);
  Put16(bytes + 10, std::min<uint16_t>(count, kUpvSimDataMax));
  if (copied > 0) memcpy(bytes + kBinaryDataOffset, data, copied);
  return Send(sender, receiver, id, message);
}

int upv1_3SimRecordReadReq(uint8_t sender, uint8_t receiver, RtkMessageId id, uint8_t record,
                           uint8_t mode) {
  UPV_CALLED(upv::kFileSap);
  RtkMessage* message = NewRequest(kUpvSimReadSize, 0);
  if (message == nullptr) return 0;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(message);
  bytes[8] = record;
  bytes[9] = mode;
  return Send(sender, receiver, id, message);
}

int upv1_4SimRecordUpdReq(uint8_t sender, uint8_t receiver, RtkMessageId id, uint8_t record,
                          uint8_t mode, size_t length, const uint8_t* data, uint8_t byte) {
  UPV_CALLED(upv::kFileSap);
  const size_t copied = std::min(length, kUpvSimDataMax);
  if (copied > 0 && data == nullptr) return 0;
  RtkMessage* message = NewRequest(kUpvSimUpdateSize, 0xFF);
  if (message == nullptr) return 0;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(message);
  bytes[8] = record;
  bytes[9] = mode;
  bytes[10] = byte;
  if (copied > 0) memcpy(bytes + kRecordDataOffset, data, copied);
  return Send(sender, receiver, id, message);
}
