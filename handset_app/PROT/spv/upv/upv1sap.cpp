// One-byte commands and the requests to the SIM access process.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/upv/upv_internal.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"

namespace {

// The sender's address: its current instance and its pid.
RtkProcessAddress SenderAddress(uint8_t sender) {
  uint8_t instance = 0;
  if (RtkGetCurrentInstance(sender, &instance) != RtkOk) instance = 0;
  return RtkAddress(instance, sender);
}

// A request block with its parameters filled with `fill`.
template <typename T>
T* NewRequest(uint8_t fill) {
  auto* request = static_cast<T*>(RtkGetMemory(sizeof(T)));
  if (request != nullptr) memset(RtkParams(&request->header), fill, sizeof(T) - sizeof(RtkMessage));
  return request;
}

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
  if (length > kSapPathMax || (length > 0 && path == nullptr)) return 0;
  auto* request = NewRequest<SapFileEnquireReq>(0);
  if (request == nullptr) return 0;
  request->byte = byte;
  request->path_length = length;
  if (length > 0) memcpy(request->path, path, length);
  return Send(sender, kUpvSapPid, kUpvSimFileEnquireReq, &request->header);
}

int upv1_2SimBinaryUpdReq(uint8_t sender, uint8_t receiver, RtkMessageId id, uint16_t offset,
                          size_t data_length, const uint8_t* data, uint16_t count) {
  UPV_CALLED(upv::kFileSap);
  const size_t copied = std::min(data_length, kSapDataMax);
  if (copied > 0 && data == nullptr) return 0;
  auto* request = NewRequest<SapBinaryUpdateReq>(0xFF);
  if (request == nullptr) return 0;
  request->offset = offset;
  request->count = std::min<uint16_t>(count, kSapDataMax);
  if (copied > 0) memcpy(request->data, data, copied);
  return Send(sender, receiver, id, &request->header);
}

int upv1_3SimRecordReadReq(uint8_t sender, uint8_t receiver, RtkMessageId id, uint8_t record,
                           uint8_t mode) {
  UPV_CALLED(upv::kFileSap);
  auto* request = NewRequest<SapRecordReadReq>(0);
  if (request == nullptr) return 0;
  request->record = record;
  request->mode = mode;
  return Send(sender, receiver, id, &request->header);
}

int upv1_4SimRecordUpdReq(uint8_t sender, uint8_t receiver, RtkMessageId id, uint8_t record,
                          uint8_t mode, size_t length, const uint8_t* data, uint8_t byte) {
  UPV_CALLED(upv::kFileSap);
  const size_t copied = std::min(length, kSapDataMax);
  if (copied > 0 && data == nullptr) return 0;
  auto* request = NewRequest<SapRecordUpdateReq>(0xFF);
  if (request == nullptr) return 0;
  request->record = record;
  request->mode = mode;
  request->byte = byte;
  if (copied > 0) memcpy(request->data, data, copied);
  return Send(sender, receiver, id, &request->header);
}
