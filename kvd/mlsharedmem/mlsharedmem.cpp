#include "kvd/mlsharedmem/mlsharedmem.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/kmem.h"

using namespace plat::dsp;

void* allocedMem = nullptr;
dma_addr_t physp = 0;
char* shared_mem = nullptr;
void* pg5_shared_mem = nullptr;

namespace {

// The raw path's wait for room: idle loops, each a short pause.
constexpr int kRawFullLoops = 256;
constexpr auto kRawFullPause = std::chrono::microseconds(100);

void* Ctl() { return pg5_shared_mem; }

bool Full(void* ctl, unsigned* next) {
  unsigned w = ShmGet16(ctl, kCtlCmdWrite) % kRingEntries;
  *next = (w + 1) % kRingEntries;
  return *next == ShmGet16(ctl, kCtlCmdRead) % kRingEntries;
}

void Write(void* ctl, const SHAREDMEM_CMD& c, unsigned next) {
  unsigned w = ShmGet16(ctl, kCtlCmdWrite) % kRingEntries;
  size_t e = kCtlCmdRing + w * kRingEntrySize;
  ShmPut16(ctl, e, c.header);
  ShmPut16(ctl, e + 2, c.op1);
  ShmPut16(ctl, e + 4, c.op2);
  ShmPut16(ctl, e + 6, c.ack);
  ShmPut16(ctl, kCtlCmdWrite, static_cast<uint16_t>(next));
  SHAREDMEM_RingDoorbell();
}

}  // namespace

int SHAREDMEM_Init(unsigned long wavetablePhys) {
  allocedMem = dma_alloc_coherent(nullptr, TOTAL_SHARED_MEM_SIZE, &physp, 0);
  if (allocedMem == nullptr) {
    printk("<3>kernel: Cannot allocate shared memory page\n");
    return -ENOMEM;
  }
  if ((physp & static_cast<unsigned>(TOTAL_SHARED_MEM_SIZE - 1)) != 0) {
    xchgAssertFailed("(physp & (unsigned)(TOTAL_SHARED_MEM_SIZE-1)) == 0", "mlsharedmem", __LINE__);
    dma_free_coherent(nullptr, TOTAL_SHARED_MEM_SIZE, allocedMem, physp);
    allocedMem = nullptr;
    return -EFAULT;
  }
  std::memset(allocedMem, 0, TOTAL_SHARED_MEM_SIZE);
  shared_mem = static_cast<char*>(allocedMem);
  pg5_shared_mem = SHAREDMEM_GetSharedMemPtr(static_cast<int>(kControlArea));
  RegWrite32(kRegWindow0, (physp & ~0x1FFFU) | 6);
  RegWrite32(kRegWindow1, (physp & ~0x1FFFU) | 7);
  RegWrite32(kRegWindowDls, (static_cast<uint32_t>(wavetablePhys) & ~0x1FFFU) | 0xB);
  RegWrite32(kRegWindowFixed, 0x088C0000);
  return 0;
}

void SHAREDMEM_Cleanup() {
  if (allocedMem != nullptr) dma_free_coherent(nullptr, TOTAL_SHARED_MEM_SIZE, allocedMem, physp);
  allocedMem = nullptr;
  shared_mem = nullptr;
  pg5_shared_mem = nullptr;
  physp = 0;
}

void* SHAREDMEM_GetSharedMemPtr(int n) { return shared_mem + static_cast<long>(n) * static_cast<long>(SHAREDMEM_AREA_SIZE); }

void SHAREDMEM_RingDoorbell() { RegWrite8(kRegDoorbell, kDoorbellRing); }

int SHAREDMEM_PostCmdQ(const SHAREDMEM_CMD* entry) {
  void* ctl = Ctl();
  unsigned next = 0;
  for (int i = 0; i < kRawFullLoops && Full(ctl, &next); ++i) std::this_thread::sleep_for(kRawFullPause);
  if (Full(ctl, &next)) {
    xchgAssertFailed("next_cmd_in != pg5_shared_mem->shared_cmdq_out", "mlsharedmem", __LINE__);
    return -EBUSY;
  }
  SHAREDMEM_CMD c = *entry;
  c.ack = 0;
  Write(ctl, c, next);
  return 0;
}

int SHAREDMEM_ReadStatusQ(SHAREDMEM_STATUS* entry) {
  void* ctl = Ctl();
  unsigned r = ShmGet16(ctl, kCtlStatusRead) % kRingEntries;
  if (r == ShmGet16(ctl, kCtlStatusWrite) % kRingEntries) return 0;
  size_t e = kCtlStatusRing + r * kRingEntrySize;
  entry->status = ShmGet16(ctl, e);
  for (int i = 0; i < 3; ++i) entry->val[i] = ShmGet16(ctl, e + 2 + 2 * static_cast<size_t>(i));
  ShmPut16(ctl, kCtlStatusRead, static_cast<uint16_t>((r + 1) % kRingEntries));
  return 1;
}

int DSPCMDQ_Connect(uint16_t a, uint16_t b) {
  SHAREDMEM_CMD c{kCmdConnect, a, b, 0};
  return SHAREDMEM_PostCmdQ(&c);
}

int queueDspCmdCore(uint16_t header, uint16_t op1, uint16_t op2, uint16_t ackFlag) {
  void* ctl = Ctl();
  unsigned next = 0;
  if (Full(ctl, &next)) return -1;
  Write(ctl, SHAREDMEM_CMD{header, op1, op2, ackFlag}, next);
  return 0;
}

bool SHAREDMEM_CmdQEmpty() {
  void* ctl = Ctl();
  return ShmGet16(ctl, kCtlCmdRead) == ShmGet16(ctl, kCtlCmdWrite);
}
