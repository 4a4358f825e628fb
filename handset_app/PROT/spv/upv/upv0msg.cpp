// Message builders, instances, text blocks, origin records, the
// unexpected-event defence and the SIM error causes.
#include <cstdarg>
#include <cstring>

#include "handset_app/PROT/spv/upv/upv_internal.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"

namespace {

constexpr uint8_t kNoStateIndex = 255;
constexpr size_t kSpvPartSize = 4;

// A message block with `head` bytes of 0 after the header, then the n byte
// values of args.
RtkMessage* BuildMessage(size_t head, int n, va_list args) {
  if (n < 0) return nullptr;
  const size_t size = sizeof(RtkMessage) + head + static_cast<size_t>(n);
  if (size > 0xFFFF) return nullptr;
  auto* message = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(size)));
  if (message == nullptr) return nullptr;
  uint8_t* params = RtkParams(message);
  memset(params, 0, head);
  for (int i = 0; i < n; ++i) params[head + i] = static_cast<uint8_t>(va_arg(args, int));
  return message;
}

// The error class of a card error.
constexpr uint8_t kSimCardError = 0x47;
constexpr uint8_t kCauseBit = 0x80;

struct StatusCause {
  uint8_t sw1;
  uint8_t sw2;
  uint8_t cause;
};
constexpr StatusCause kStatusCauses[] = {
    {0x92, 0x40, 1},  {0x94, 0x04, 2},  {0x98, 0x02, 3}, {0x98, 0x08, 4}, {0x98, 0x10, 5},
    {0x98, 0x50, 6},  {0x98, 0x04, 10}, {0x98, 0x40, 10}, {0x93, 0x00, 13},
};
// SW1 values that give 0x87 whatever SW2 holds.
constexpr uint8_t kRefusedCommandSw1[] = {0x67, 0x6B, 0x6D, 0x6E, 0x6F};
constexpr uint8_t kRefusedCommandCause = 0x87;
// Files whose causes carry bit 7.
constexpr uint8_t kMarkedFiles[] = {48, 53, 56};

uint8_t CardErrorCause(uint8_t sw1, uint8_t sw2) {
  for (const StatusCause& row : kStatusCauses) {
    if (row.sw1 == sw1 && row.sw2 == sw2) return row.cause;
  }
  for (uint8_t refused : kRefusedCommandSw1) {
    if (refused == sw1) return kRefusedCommandCause;
  }
  return 0;
}

RtkMessageId DeliveredId(const RtkReceived* received) {
  switch (received->kind) {
    case kRtkReceivedMessage:
      return received->message != nullptr ? received->message->op : kRtkIdDefault;
    case kRtkReceivedTimer: return static_cast<RtkMessageId>(received->timer_id() & 0xFFFF);
    default: return kRtkIdEvent;
  }
}

}  // namespace

RtkMessage* upv0_1BuildFsmMessage(int n, ...) {
  UPV_CALLED(upv::kFileFct);
  va_list args;
  va_start(args, n);
  RtkMessage* message = BuildMessage(0, n, args);
  va_end(args);
  return message;
}

RtkMessage* upv0_2BuildSpvMessage(int n, ...) {
  UPV_CALLED(upv::kFileFct);
  va_list args;
  va_start(args, n);
  RtkMessage* message = BuildMessage(kSpvPartSize, n, args);
  va_end(args);
  return message;
}

int upv0_4CreateInstance(uint8_t pid) {
  UPV_CALLED(upv::kFileFct);
  uint8_t instance = 0;
  return Rtk05_3CreateProcessInstance(pid, &instance);
}

void* upv0_20CopyString(void** block, const char* text) {
  UPV_CALLED(upv::kFileFct);
  if (block == nullptr) return nullptr;
  if (*block != nullptr) RtkReleaseMemory(*block);
  *block = nullptr;
  if (text == nullptr || text[0] == '\0') return nullptr;
  const size_t size = strlen(text) + 1;
  if (size > UINT32_MAX) return nullptr;
  void* copy = RtkGetDynMemory(static_cast<uint32_t>(size));
  if (copy != nullptr) memcpy(copy, text, size);
  *block = copy;
  return copy;
}

void upv0_22FreeBuffer(void** block) {
  UPV_CALLED(upv::kFileFct);
  if (block == nullptr || *block == nullptr) return;
  RtkReleaseMemory(*block);
  *block = nullptr;
}

void upv0_30StoreRcvMsg(const RtkReceived* received, UpvOrigin* origin) {
  UPV_CALLED(upv::kFileFct);
  if (origin == nullptr) return;
  *origin = UpvOrigin{};
  if (received == nullptr || received->kind != kRtkReceivedMessage ||
      received->message == nullptr) {
    return;
  }
  const RtkMessage* message = received->message;
  origin->id = message->op;
  origin->sender_pid = RtkPidOf(message->tx);
  origin->sender_instance = static_cast<uint8_t>((RtkInstanceOf(message->tx) & 0x0F) << 4);
  const RtkTransition* state = nullptr;
  if (Rtk05_9GetActiveProcessState(RtkPidOf(message->rx), &state) == RtkOk) origin->state = state;
}

uint8_t upv0_71GetIndexFsmTable(uint8_t pid, const RtkTransition* const* states) {
  UPV_CALLED(upv::kFileFct);
  const RtkTransition* active = nullptr;
  if (states == nullptr || Rtk05_9GetActiveProcessState(pid, &active) != RtkOk) {
    return kNoStateIndex;
  }
  for (uint8_t i = 0; i < kNoStateIndex && states[i] != nullptr; ++i) {
    if (states[i] == active) return i;
  }
  return kNoStateIndex;
}

void upv0_70UnexpectedEvent(uint8_t module, uint8_t pid, const RtkTransition* const* states,
                            const RtkReceived* received) {
  UPV_CALLED(upv::kFileFct);
  const uint32_t index = upv0_71GetIndexFsmTable(pid, states);
  const RtkMessageId id = received != nullptr ? DeliveredId(received) : kRtkIdDefault;
  const uint32_t code = static_cast<uint32_t>(module) << 24 | kDin3UnexpectedEventBit |
                        ((index << 16) & 0x7FFFFF) | id;
  din3_0GeneralDefense(upv::kNonBlocking, code);
}

uint8_t upv0_90DecodeSimErrorCause(const RtkMessage* answer, uint8_t* value) {
  UPV_CALLED(upv::kFileFct);
  uint8_t cause = 0;
  if (answer != nullptr && answer->length >= sizeof(SapErrAnswerHead)) {
    const auto* err = reinterpret_cast<const SapErrAnswerHead*>(answer);
    if (err->error_class != kSimCardError) {
      cause = static_cast<uint8_t>(err->sw1 | kCauseBit);
    } else {
      cause = CardErrorCause(err->sw1, err->sw2);
    }
    for (uint8_t file : kMarkedFiles) {
      if (err->file_index == file) cause |= kCauseBit;
    }
  }
  if (value != nullptr) *value = cause;
  return cause;
}
