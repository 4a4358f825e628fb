// Kernel blocks, sends, event posts and list queues.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "handset_app/rtk/rtk_state.h"
#include "platform/ipc/ipc.h"

std::atomic<uint32_t> gv_rtk_print_flag{0};

namespace {

constexpr uint8_t kFirstNamedOnly = kRtkLiveProcessCount;  // 49..100: refused
constexpr uint8_t kFirstInvalid = kRtkNamedProcessCount;   // 101 and above

// The register of live blocks and their user sizes: the console's memory
// commands read only what it vouches for.
struct LiveBlocks {
  std::mutex mu;
  std::unordered_map<uintptr_t, size_t> sizes;  // by header address
};
LiveBlocks& Live() {
  static LiveBlocks* live = new LiveBlocks;  // outlives every task thread
  return *live;
}
uintptr_t KeyOf(const RtkBlockHeader* h) { return reinterpret_cast<uintptr_t>(h); }
void AddLive(uintptr_t key, size_t size) {
  std::lock_guard<std::mutex> lk(Live().mu);
  Live().sizes[key] = size;
}
void DropLive(uintptr_t key) {
  std::lock_guard<std::mutex> lk(Live().mu);
  Live().sizes.erase(key);
}

RtkBlockHeader* NewBlock(size_t size) {
  auto* h = static_cast<RtkBlockHeader*>(malloc(sizeof(RtkBlockHeader) + size));
  if (h == nullptr) return nullptr;
  AddLive(KeyOf(h), size);
  h->zero = 0;
  h->ref_count = 1;
  h->events = 0;
  h->record_kind = 0;
  h->kind = kRtkKindAllocated;
  return h;
}

int Send(RtkProcessAddress sender, RtkProcessAddress receiver, RtkMessageId id, void* block,
         bool priority, uint32_t bad_receiver_word) {
  const uint8_t pid = RtkPidOf(receiver);
  if (pid >= kFirstInvalid) {
    RtkReportError(bad_receiver_word);
    return 1;
  }
  if (pid >= kFirstNamedOnly) {
    if (gv_rtk_print_flag.load(std::memory_order_relaxed) != 0) {
      printf("RTK >Send Blocked:TX[0x%02x] RX[0x%02x] OP[0x%04x]\n", sender, receiver, id);
      fflush(stdout);
    }
    if (block != nullptr) RtkReleaseMemory(block);
    return RtkOk;
  }
  if (block == nullptr) return 1;
  auto* m = static_cast<RtkMessage*>(block);
  m->tx = sender;
  m->op = id;
  m->rx = receiver;
  if (RtkSendHook hook = rtk::K().send_hook.load()) hook(m, sender, receiver);
  uint8_t task;
  if (!rtk::TaskOf(pid, &task)) {
    RtkReportError(0xc0603);
    rtk::K().lost.fetch_add(1);
    RtkReleaseMemory(block);
    return RtkOk;
  }
  rtk::PostBlock(task, RtkHeaderOf(block), kRtkQueueTypeMessage, priority,
                 priority ? 0x8c07e5 : 0x8c05e5);
  return RtkOk;
}

int Repost(void* block, bool priority, uint32_t bad_receiver_word) {
  if (block == nullptr) return 1;
  auto* m = static_cast<RtkMessage*>(block);
  const uint8_t pid = RtkPidOf(m->rx);
  uint8_t task;
  if (pid >= kFirstNamedOnly || !rtk::TaskOf(pid, &task)) {
    RtkReportError(bad_receiver_word);
    return 1;
  }
  if (RtkSendHook hook = rtk::K().send_hook.load()) hook(m, 0, 0);
  rtk::PostBlock(task, RtkHeaderOf(block), kRtkQueueTypeMessage, priority,
                 priority ? 0x8c07e5 : 0x8c05e5);
  return RtkOk;
}

}  // namespace

namespace rtk {

void PostBlock(uint8_t task, RtkBlockHeader* header, long type, bool priority, uint32_t word) {
  int queue;
  {
    KernelLock lock;
    header->kind = kRtkKindPosted;
    queue = RtkTaskQueueId(task);
  }
  if (RtkPostToQueue(queue, type, header, priority) == 0) return;
  K().lost.fetch_add(1);
  RtkReleaseMemory(RtkUserOf(header));
  RtkReportError(word);
}

void FreeBlock(RtkBlockHeader* header) {
  DropLive(KeyOf(header));
  free(header);
}

}  // namespace rtk

int RtkPostToQueue(int queue_id, long type, void* header, bool priority) {
  if (queue_id < 0) return -EINVAL;
  RtkQueueMessage m{type, header};
  const int flags = IPC_NOWAIT | (priority ? kRtkQueuePriorityFlag : 0);
  if (plat_msgsnd(queue_id, &m, kRtkQueuePayload, flags) != 0) return -errno;
  return 0;
}

uint32_t RtkLostMessageCount() { return rtk::K().lost.load(); }

// ---- Blocks -----------------------------------------------------------------

void* RtkGetMemory(uint16_t size) {
  if (size == 0) {
    RtkReportError(0x6402ab);
    return nullptr;
  }
  RtkBlockHeader* h = NewBlock(size);
  if (h == nullptr) {
    RtkReportError(0x6402a5);
    return nullptr;
  }
  void* user = RtkUserOf(h);
  if (size > 1) static_cast<RtkMessage*>(user)->length = size;
  return user;
}

void* RtkGetDynMemory(uint32_t size) {
  if (size == 0) {
    RtkReportError(0x6408ab);
    return nullptr;
  }
  RtkBlockHeader* h = NewBlock(size);
  if (h == nullptr) {
    RtkReportError(0x6408a5);
    return nullptr;
  }
  return RtkUserOf(h);
}

int RtkHoldMemory(void* block) {
  if (block == nullptr) return 1;
  rtk::KernelLock lock;
  RtkBlockHeader* h = RtkHeaderOf(block);
  if (h->ref_count == 0 || h->ref_count == 0xFF) return 1;
  ++h->ref_count;
  return RtkOk;
}

int RtkReleaseMemory(void* block) {
  if (block == nullptr) return 1;
  RtkBlockHeader* h = RtkHeaderOf(block);
  bool free_it;
  {
    rtk::KernelLock lock;
    if (h->ref_count == 0) return 1;
    free_it = --h->ref_count == 0;
  }
  if (free_it) rtk::FreeBlock(h);
  return RtkOk;
}

bool RtkIsLiveBlock(const void* user_part, size_t* user_size) {
  if (user_size != nullptr) *user_size = 0;
  if (user_part == nullptr) return false;
  const uintptr_t user = reinterpret_cast<uintptr_t>(user_part);
  if (user < sizeof(RtkBlockHeader)) return false;
  std::lock_guard<std::mutex> lk(Live().mu);
  auto it = Live().sizes.find(user - sizeof(RtkBlockHeader));
  if (it == Live().sizes.end()) return false;
  if (user_size != nullptr) *user_size = it->second;
  return true;
}

void* RtkResizeMemory(void* block, uint16_t size) {
  if (block == nullptr) return size == 0 ? nullptr : RtkGetMemory(size);
  if (size == 0) {
    RtkReleaseMemory(block);
    return nullptr;
  }
  {
    rtk::KernelLock lock;
    const uintptr_t old_key = KeyOf(RtkHeaderOf(block));
    auto* h =
        static_cast<RtkBlockHeader*>(realloc(RtkHeaderOf(block), sizeof(RtkBlockHeader) + size));
    if (h != nullptr) {
      DropLive(old_key);
      AddLive(KeyOf(h), size);
      void* user = RtkUserOf(h);
      if (size > 1) static_cast<RtkMessage*>(user)->length = size;
      return user;
    }
  }
  RtkReportError(0x6418a5);
  return nullptr;
}

// ---- Sends and events -------------------------------------------------------

int Rtk05_2SendMsgToProcess(RtkProcessAddress sender, RtkProcessAddress receiver, RtkMessageId id,
                            void* block) {
  return Send(sender, receiver, id, block, false, 0xa0403);
}

int RtkSendMsgToProcessExt(RtkProcessAddress sender, RtkProcessAddress receiver, RtkMessageId id,
                           void* block) {
  return Send(sender, receiver, id, block, true, 0xa0a03);
}

int RtkRepostMessage(void* block) { return Repost(block, false, 0xa1403); }

int RtkForwardMessage(void* block) { return Repost(block, true, 0xa1603); }

int RtkSetEvent(uint8_t task, uint8_t bit) {
  void* block = RtkGetMemory(4);
  if (block == nullptr) return RtkOk;
  RtkHeaderOf(block)->events = bit < 16 ? static_cast<uint16_t>(1u << bit) : 0;
  rtk::PostBlock(task, RtkHeaderOf(block), kRtkQueueTypeEvent, false, 0x280845);
  return RtkOk;
}

void RtkSetIpcHooks(RtkSendHook send, RtkReceiveHook receive) {
  rtk::K().send_hook.store(send);
  rtk::K().receive_hook.store(receive);
}

// ---- List queues ------------------------------------------------------------

namespace {

RtkBlockHeader* Next(RtkBlockHeader* h) { return reinterpret_cast<RtkBlockHeader*>(h->kind); }
void SetNext(RtkBlockHeader* h, RtkBlockHeader* next) { h->kind = reinterpret_cast<uintptr_t>(next); }
void* UserOrNull(RtkBlockHeader* h) { return h == nullptr ? nullptr : RtkUserOf(h); }

}  // namespace

int RtkInitQueue(RtkListQueue* queue) {
  if (queue == nullptr) return 0;
  rtk::KernelLock lock;
  queue->first = queue->last = nullptr;
  return RtkOk;
}

int RtkQueue(RtkListQueue* queue, void* block) {
  if (queue == nullptr || block == nullptr) return 0;
  rtk::KernelLock lock;
  RtkBlockHeader* h = RtkHeaderOf(block);
  SetNext(h, nullptr);
  if (queue->last != nullptr) {
    SetNext(queue->last, h);
  } else {
    queue->first = h;
  }
  queue->last = h;
  return RtkOk;
}

int RtkPushQueue(RtkListQueue* queue, void* block) {
  if (queue == nullptr || block == nullptr) return 0;
  rtk::KernelLock lock;
  RtkBlockHeader* h = RtkHeaderOf(block);
  SetNext(h, queue->first);
  queue->first = h;
  if (queue->last == nullptr) queue->last = h;
  return RtkOk;
}

int RtkInsertQueued(RtkListQueue* queue, void* after, void* block) {
  if (queue == nullptr || after == nullptr || block == nullptr) return 0;
  rtk::KernelLock lock;
  RtkBlockHeader* a = RtkHeaderOf(after);
  RtkBlockHeader* p = queue->first;
  while (p != nullptr && p != a) p = Next(p);
  if (p == nullptr) return 0;
  RtkBlockHeader* h = RtkHeaderOf(block);
  SetNext(h, Next(a));
  SetNext(a, h);
  if (queue->last == a) queue->last = h;
  return RtkOk;
}

void* RtkDeQueue(RtkListQueue* queue) {
  if (queue == nullptr) return nullptr;
  rtk::KernelLock lock;
  RtkBlockHeader* h = queue->first;
  if (h == nullptr) return nullptr;
  queue->first = Next(h);
  if (queue->first == nullptr) queue->last = nullptr;
  h->kind = kRtkKindAllocated;
  return RtkUserOf(h);
}

int RtkRemoveQueued(RtkListQueue* queue, void* block) {
  if (queue == nullptr || block == nullptr) return 0;
  rtk::KernelLock lock;
  RtkBlockHeader* h = RtkHeaderOf(block);
  RtkBlockHeader* prev = nullptr;
  RtkBlockHeader* p = queue->first;
  while (p != nullptr && p != h) {
    prev = p;
    p = Next(p);
  }
  if (p == nullptr) return 0;
  if (prev == nullptr) {
    queue->first = Next(h);
  } else {
    SetNext(prev, Next(h));
  }
  if (queue->last == h) queue->last = prev;
  h->kind = kRtkKindAllocated;
  return RtkOk;
}

void* RtkPeekQueue(RtkListQueue* queue) {
  if (queue == nullptr) return nullptr;
  rtk::KernelLock lock;
  return UserOrNull(queue->first);
}

void* RtkFirstQueued(RtkListQueue* queue, RtkQueueCursor* cursor) {
  if (queue == nullptr || cursor == nullptr) return nullptr;
  rtk::KernelLock lock;
  *cursor = queue->first;
  return UserOrNull(*cursor);
}

void* RtkNextQueued(RtkQueueCursor* cursor) {
  if (cursor == nullptr || *cursor == nullptr) return nullptr;
  rtk::KernelLock lock;
  *cursor = Next(*cursor);
  return UserOrNull(*cursor);
}

uint8_t RtkQueueLength(RtkListQueue* queue) {
  if (queue == nullptr) return 0;
  rtk::KernelLock lock;
  unsigned n = 0;
  for (RtkBlockHeader* p = queue->first; p != nullptr && n < 0xFF; p = Next(p)) ++n;
  return static_cast<uint8_t>(n);
}
