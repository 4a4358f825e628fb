#include "tests/handset_app/upv/fake_rtk.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Block {
  size_t size;
  RtkBlockHeader header;
};

void* Allocate(size_t size) {
  if (Kernel().out_of_memory) return nullptr;
  auto* block = static_cast<Block*>(calloc(1, sizeof(Block) + size));
  block->size = size;
  block->header.ref_count = 1;
  block->header.kind = kRtkKindAllocated;
  ++Kernel().live_blocks;
  memset(block + 1, 0xA5, size);  // as the heap would: not cleared
  return block + 1;
}

Block* BlockOf(void* user) { return static_cast<Block*>(user) - 1; }

}  // namespace

FakeKernel& Kernel() {
  static FakeKernel kernel;
  return kernel;
}

void ResetKernel() { Kernel() = FakeKernel{}; }

void* RtkGetMemory(uint16_t size) {
  if (size == 0) return nullptr;
  void* user = Allocate(size);
  if (user != nullptr && size > 1) static_cast<RtkMessage*>(user)->length = size;
  return user;
}

void* RtkGetDynMemory(uint32_t size) { return size == 0 ? nullptr : Allocate(size); }

int RtkReleaseMemory(void* block) {
  if (block == nullptr) return RtkOk;
  Block* b = BlockOf(block);
  if (--b->header.ref_count == 0) {
    free(b);
    --Kernel().live_blocks;
  }
  return RtkOk;
}

int Rtk05_2SendMsgToProcess(RtkProcessAddress sender, RtkProcessAddress receiver, RtkMessageId id,
                            void* block) {
  auto* message = static_cast<RtkMessage*>(block);
  message->tx = sender;
  message->rx = receiver;
  message->op = id;
  const auto* bytes = static_cast<const uint8_t*>(block);
  Kernel().sends.push_back({sender, receiver, id, {bytes, bytes + BlockOf(block)->size}});
  RtkReleaseMemory(block);  // as the receiving task would after the delivery
  return RtkOk;
}

int RtkGetCurrentInstance(uint8_t pid, uint8_t* instance) {
  const auto it = Kernel().current_instance.find(pid);
  if (it == Kernel().current_instance.end()) return 1;
  *instance = it->second;
  return RtkOk;
}

int Rtk05_9GetActiveProcessState(uint8_t pid, const RtkTransition** state) {
  const auto it = Kernel().active_state.find(pid);
  if (it == Kernel().active_state.end()) return 1;
  *state = it->second;
  return RtkOk;
}

int Rtk05_3CreateProcessInstance(uint8_t pid, uint8_t* instance) {
  Kernel().created.push_back(pid);
  *instance = 0;
  return Kernel().create_result;
}
