// Coherent memory: zeroed host blocks on 64 KiB boundaries, each given a
// 32-bit bus address in the board's own address map.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/kernel/board_side.h"
#include "platform/kernel/kapi.h"

namespace {

// The part of the bus where coherent blocks are placed.
constexpr uint64_t kBusBase = 0x10000000;
constexpr uint64_t kBusEnd = 0xF0000000;

struct Block {
  void* cpu;
  size_t size;  // rounded to DMA_COHERENT_ALIGN
};

struct Coherent {
  std::mutex mu;
  std::map<uint64_t, Block> blocks;  // by bus address
};

Coherent& C() {
  static Coherent* c = new Coherent();
  return *c;
}

}  // namespace

void* dma_alloc_coherent(struct device* dev, size_t size, dma_addr_t* handle, unsigned int gfp) {
  (void)dev;
  (void)gfp;
  if (size == 0 || handle == nullptr || size > kBusEnd - kBusBase) return nullptr;
  size_t rounded = (size + DMA_COHERENT_ALIGN - 1) & ~(DMA_COHERENT_ALIGN - 1);
  auto& c = C();
  std::lock_guard<std::mutex> lk(c.mu);
  // First gap on the bus that holds the block.
  uint64_t bus = kBusBase;
  for (const auto& [at, b] : c.blocks) {
    if (at - bus >= rounded) break;
    bus = at + b.size;
  }
  if (bus + rounded > kBusEnd) return nullptr;
  void* cpu = std::aligned_alloc(DMA_COHERENT_ALIGN, rounded);
  if (cpu == nullptr) return nullptr;
  std::memset(cpu, 0, rounded);
  c.blocks.emplace(bus, Block{cpu, rounded});
  *handle = static_cast<dma_addr_t>(bus);
  return cpu;
}

void dma_free_coherent(struct device* dev, size_t size, void* cpu_addr, dma_addr_t handle) {
  (void)dev;
  (void)size;
  auto& c = C();
  std::lock_guard<std::mutex> lk(c.mu);
  auto it = c.blocks.find(handle);
  if (it == c.blocks.end() || it->second.cpu != cpu_addr) {
    printk(KERN_ERR "dma_free_coherent: no block at bus 0x%08x\n", static_cast<unsigned>(handle));
    return;
  }
  std::free(it->second.cpu);
  c.blocks.erase(it);
}

namespace plat::kernel {

void* BusToVirt(dma_addr_t bus, size_t len) {
  auto& c = C();
  std::lock_guard<std::mutex> lk(c.mu);
  auto it = c.blocks.upper_bound(bus);
  if (it == c.blocks.begin()) return nullptr;
  --it;
  uint64_t off = bus - it->first;
  if (off > it->second.size || len > it->second.size - off) return nullptr;
  return static_cast<char*>(it->second.cpu) + off;
}

}  // namespace plat::kernel
