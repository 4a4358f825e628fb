// Interrupt lines, coherent memory and user copies that find unreachable
// user memory.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/kernel/board_side.h"

#include "platform/kernel/kapi.h"

namespace {

using plat::kernel::IrqCount;
using plat::kernel::RaiseIrq;
using plat::kernel::SyncIrqs;

// Two pages, the second unmapped: [page, page + PAGE_SIZE) is readable.
class HoleTest : public ::testing::Test {
 protected:
  // Mapping both pages together and then dropping the second puts the hole exactly at page_ +
  // PAGE_SIZE.
  void SetUp() override {
    void* p = mmap(nullptr, 2 * PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    page_ = static_cast<char*>(p);
    ASSERT_EQ(munmap(page_ + PAGE_SIZE, PAGE_SIZE), 0);
    // The pattern keeps the last 96 bytes of the page nonzero (32 to 127), so a zero found behind
    // them in a copy was not read from the page.
    for (size_t i = 0; i < PAGE_SIZE; ++i) page_[i] = static_cast<char>(i & 0x7F);
  }
  // The second page is already gone, so only the first is unmapped.
  void TearDown() override { munmap(page_, PAGE_SIZE); }
  char* page_ = nullptr;
};

// The copy calls return the number of bytes not copied, not the number copied: 200 asked with 96
// readable gives 104, and 0 means success.
TEST_F(HoleTest, CopiesReturnTheBytesThatLieInUnreachableMemory) {
  std::vector<char> buf(200, 'x');
  // 96 bytes readable, then the hole.
  EXPECT_EQ(copy_from_user(buf.data(), page_ + PAGE_SIZE - 96, 200), 104U);
  EXPECT_EQ(std::memcmp(buf.data(), page_ + PAGE_SIZE - 96, 96), 0);
  EXPECT_EQ(buf[96], 0);  // the unread part is zeroed
  EXPECT_EQ(buf[199], 0);
  EXPECT_EQ(copy_from_user(buf.data(), page_ + PAGE_SIZE, 200), 200U);
  // A null pointer counts as unreachable memory, not as a crash.
  EXPECT_EQ(copy_from_user(buf.data(), nullptr, 200), 200U);
  EXPECT_EQ(copy_from_user(buf.data(), page_ + 8, 0), 0U);

  std::memset(buf.data(), 'y', buf.size());
  // 50 bytes fit before the hole, so 150 remain, and the part that fits is really written.
  EXPECT_EQ(copy_to_user(page_ + PAGE_SIZE - 50, buf.data(), 200), 150U);
  EXPECT_EQ(page_[PAGE_SIZE - 1], 'y');
  EXPECT_EQ(copy_to_user(page_ + PAGE_SIZE + 10, buf.data(), 10), 10U);
  EXPECT_EQ(copy_to_user(page_, buf.data(), 200), 0U);
  EXPECT_EQ(page_[199], 'y');

  // A read-only page takes no writes but gives reads.
  ASSERT_EQ(mprotect(page_, PAGE_SIZE, PROT_READ), 0);
  EXPECT_EQ(copy_to_user(page_ + 4, buf.data(), 8), 8U);
  EXPECT_EQ(copy_from_user(buf.data(), page_, 8), 0U);

  // Starts nonzero so that the check below shows the failed get_user cleared it.
  int v = 7;
  EXPECT_EQ(get_user(v, reinterpret_cast<const int*>(page_ + PAGE_SIZE)), -EFAULT);
  EXPECT_EQ(v, 0);
  // The page is mapped but still read-only from the mprotect above, which is enough to fail the
  // store.
  EXPECT_EQ(put_user(5, reinterpret_cast<int*>(page_)), -EFAULT);
}

TEST(UserCopyTest, LongCopiesSpanManyPages) {
  std::vector<unsigned char> from(1 << 20);
  // The pattern repeats only every 256 bytes, so data shifted by less than that would be noticed.
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<unsigned char>(i * 7);
  // The 3 extra bytes give the destination a different alignment from the source.
  std::vector<unsigned char> to(from.size() + 3);
  EXPECT_EQ(copy_from_user(to.data() + 3, from.data(), from.size()), 0U);
  EXPECT_EQ(std::memcmp(to.data() + 3, from.data(), from.size()), 0);
  std::vector<unsigned char> back(from.size());
  EXPECT_EQ(copy_to_user(back.data(), to.data() + 3, back.size()), 0U);
  EXPECT_EQ(back, from);
}

// What a handler and its tasklet saw. The fields are atomic because both may run on another thread
// than the test, and the -1 starts cannot be taken for a recorded 0 or 1. A probe lives on the
// test's stack, so its line must be freed and its tasklet killed before the test returns.
struct IrqProbe {
  std::atomic<int> runs{0};
  std::atomic<int> line{-1};
  std::atomic<void*> dev{nullptr};
  std::atomic<int> context{-1};  // in_irq, in_interrupt, irqs off, not softirq: 1
  struct tasklet_struct tasklet;
  std::atomic<int> tasklet_runs{0};
  std::atomic<int> tasklet_in_irq{-1};
  std::atomic<int> tasklet_in_softirq{-1};
  std::atomic<int> runs_seen_by_tasklet{-1};
  std::atomic<std::thread::id> handler_thread{};
  std::atomic<std::thread::id> tasklet_thread{};
};

// The tasklet argument carries the address of the probe.
void ProbeTasklet(unsigned long data) {
  auto* p = reinterpret_cast<IrqProbe*>(data);
  p->tasklet_in_irq = in_irq();
  p->tasklet_in_softirq = in_softirq();
  p->runs_seen_by_tasklet = p->runs.load();
  p->tasklet_thread = std::this_thread::get_id();
  // Counted last: a test that has waited for this count finds the other fields already set.
  ++p->tasklet_runs;
}

irqreturn_t ProbeIrq(int irq, void* dev_id, struct pt_regs* regs) {
  (void)regs;
  auto* p = static_cast<IrqProbe*>(dev_id);
  p->line = irq;
  p->dev = dev_id;
  p->context = (in_irq() && in_interrupt() && irqs_disabled() && !in_softirq()) ? 1 : 0;
  p->handler_thread = std::this_thread::get_id();
  tasklet_schedule(&p->tasklet);
  // Raised after the tasklet is scheduled, on purpose for runs_seen_by_tasklet: a tasklet run from
  // inside tasklet_schedule would see the old count, one run after the handler sees the new one.
  ++p->runs;
  return IRQ_HANDLED;
}

// Polls about once a millisecond, up to 2000 times, and gives the condition's final state, so a
// timeout shows as false.
template <class F>
bool WaitFor(F done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

TEST(IrqTest, HandlersRunInInterruptContextWhenTheBoardRaisesTheirLine) {
  IrqProbe p;
  tasklet_init(&p.tasklet, ProbeTasklet, reinterpret_cast<unsigned long>(&p));
  // NR_IRQS is the first number past the valid lines.
  EXPECT_EQ(request_irq(NR_IRQS, ProbeIrq, SA_INTERRUPT, "bad", &p), -EINVAL);
  EXPECT_EQ(request_irq(IRQ_SV1160_DSP, nullptr, SA_INTERRUPT, "bad", &p), -EINVAL);
  RaiseIrq(IRQ_SV1160_DSP);  // nobody listens: dropped
  ASSERT_EQ(request_irq(IRQ_SV1160_DSP, ProbeIrq, SA_INTERRUPT, "dspisr", &p), 0);
  // Lets any outstanding interrupt finish, so the zero below means that the early raise was
  // dropped, not merely late.
  SyncIrqs();
  EXPECT_EQ(p.runs, 0);
  // Only the difference is compared later, so raises before this point do not matter.
  unsigned long before = IrqCount(IRQ_SV1160_DSP);
  // The first request did not offer to share the line, so a second one is refused, even for the
  // same device pointer.
  EXPECT_EQ(request_irq(IRQ_SV1160_DSP, ProbeIrq, 0, "again", &p), -EBUSY);

  RaiseIrq(IRQ_SV1160_DSP);
  SyncIrqs();
  EXPECT_EQ(p.runs, 1);
  EXPECT_EQ(p.line, IRQ_SV1160_DSP);
  EXPECT_EQ(p.dev, &p);
  EXPECT_EQ(p.context, 1);
  EXPECT_EQ(IrqCount(IRQ_SV1160_DSP), before + 1);
  // SyncIrqs covers the handler, while the tasklet may finish a little later, so its count is
  // waited for.
  EXPECT_TRUE(WaitFor([&] { return p.tasklet_runs.load() == 1; }));
  EXPECT_EQ(p.tasklet_in_irq, 0);
  EXPECT_EQ(in_irq(), 0);

  // A masked line keeps one pending raise for its enable.
  disable_irq(IRQ_SV1160_DSP);
  RaiseIrq(IRQ_SV1160_DSP);
  RaiseIrq(IRQ_SV1160_DSP);
  SyncIrqs();
  EXPECT_EQ(p.runs, 1);
  enable_irq(IRQ_SV1160_DSP);
  SyncIrqs();
  // The two masked raises became one run: the count goes from 1 to 2, not to 3.
  EXPECT_EQ(p.runs, 2);

  free_irq(IRQ_SV1160_DSP, &p);
  RaiseIrq(IRQ_SV1160_DSP);
  SyncIrqs();
  EXPECT_EQ(p.runs, 2);
  // The tasklet points at p, which ends with this function.
  tasklet_kill(&p.tasklet);
}

// As softirqs run on interrupt exit: the tasklet a handler queues runs on
// the handler's thread once it returns, out of interrupt context. A device
// delivering its own interrupt runs both before DeliverIrq returns.
TEST(IrqTest, TaskletsOfAHandlerRunRightAfterItOnItsThread) {
  IrqProbe p;
  tasklet_init(&p.tasklet, ProbeTasklet, reinterpret_cast<unsigned long>(&p));
  ASSERT_EQ(request_irq(IRQ_SV1160_DSP, ProbeIrq, SA_INTERRUPT, "dspisr", &p), 0);

  RaiseIrq(IRQ_SV1160_DSP);
  SyncIrqs();
  ASSERT_TRUE(WaitFor([&] { return p.tasklet_runs.load() == 1; }));
  // The interrupt thread leaves the tasklets wholly: one still draining
  // them would run the next interrupt's tasklet too, as one processor does.
  tasklet_kill(&p.tasklet);
  EXPECT_NE(p.handler_thread.load(), std::this_thread::get_id());
  EXPECT_EQ(p.tasklet_thread.load(), p.handler_thread.load());
  // 1 and not 0: the tasklet started only after the handler had counted its run.
  EXPECT_EQ(p.runs_seen_by_tasklet, 1);
  EXPECT_EQ(p.tasklet_in_irq, 0);
  EXPECT_EQ(p.tasklet_in_softirq, 1);

  unsigned long before = IrqCount(IRQ_SV1160_DSP);
  plat::kernel::DeliverIrq(IRQ_SV1160_DSP);
  // No SyncIrqs or WaitFor is needed here, because DeliverIrq runs the handler and its tasklet on
  // the calling thread.
  EXPECT_EQ(p.runs, 2);
  EXPECT_EQ(p.context, 1);
  EXPECT_EQ(p.tasklet_runs, 2);
  EXPECT_EQ(p.runs_seen_by_tasklet, 2);
  EXPECT_EQ(p.handler_thread.load(), std::this_thread::get_id());
  EXPECT_EQ(p.tasklet_thread.load(), std::this_thread::get_id());
  EXPECT_EQ(IrqCount(IRQ_SV1160_DSP), before + 1);
  EXPECT_EQ(in_irq(), 0);
  // The handler ran with interrupts off on this very thread, so the state must be restored
  // afterwards.
  EXPECT_EQ(irqs_disabled(), 0);

  // Masked, it waits for the enable and the interrupt thread.
  disable_irq(IRQ_SV1160_DSP);
  plat::kernel::DeliverIrq(IRQ_SV1160_DSP);
  EXPECT_EQ(p.runs, 2);
  enable_irq(IRQ_SV1160_DSP);
  SyncIrqs();
  EXPECT_EQ(p.runs, 3);
  // The postponed run happens on the interrupt thread, although this thread delivered the
  // interrupt and enabled the line.
  EXPECT_NE(p.handler_thread.load(), std::this_thread::get_id());

  free_irq(IRQ_SV1160_DSP, &p);
  tasklet_kill(&p.tasklet);
}

TEST(IrqTest, SharedLinesRunEveryHandler) {
  IrqProbe a;
  IrqProbe b;
  tasklet_init(&a.tasklet, ProbeTasklet, reinterpret_cast<unsigned long>(&a));
  tasklet_init(&b.tasklet, ProbeTasklet, reinterpret_cast<unsigned long>(&b));
  // Both requests pass SA_SHIRQ, which lets them share the line, and the device pointer tells the
  // two apart when one is freed.
  ASSERT_EQ(request_irq(IRQ_SV1160_I2S, ProbeIrq, SA_SHIRQ, "audio", &a), 0);
  ASSERT_EQ(request_irq(IRQ_SV1160_I2S, ProbeIrq, SA_SHIRQ, "audio2", &b), 0);
  RaiseIrq(IRQ_SV1160_I2S);
  SyncIrqs();
  EXPECT_EQ(a.runs, 1);
  EXPECT_EQ(b.runs, 1);
  free_irq(IRQ_SV1160_I2S, &a);
  RaiseIrq(IRQ_SV1160_I2S);
  SyncIrqs();
  // Freeing a took only its own handler off the line; b still gets the second raise.
  EXPECT_EQ(a.runs, 1);
  EXPECT_EQ(b.runs, 2);
  free_irq(IRQ_SV1160_I2S, &b);
  tasklet_kill(&a.tasklet);
  tasklet_kill(&b.tasklet);
}

TEST(CoherentMemoryTest, BlocksAreZeroedAndAlignedTo64KiBOnTheBusAndInMemory) {
  dma_addr_t bus1 = 0;
  dma_addr_t bus2 = 0;
  // One block fills exactly 64 KiB and the other is only 100 bytes, yet both must start on a 64
  // KiB boundary.
  auto* p1 = static_cast<unsigned char*>(dma_alloc_coherent(nullptr, 0x10000, &bus1, GFP_KERNEL));
  auto* p2 = static_cast<unsigned char*>(dma_alloc_coherent(nullptr, 100, &bus2, GFP_KERNEL));
  ASSERT_NE(p1, nullptr);
  ASSERT_NE(p2, nullptr);
  for (auto [p, bus] : {std::pair{p1, bus1}, std::pair{p2, bus2}}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) & (DMA_COHERENT_ALIGN - 1), 0U);
    EXPECT_EQ(bus & (DMA_COHERENT_ALIGN - 1), 0U);
    EXPECT_NE(bus, 0U);
  }
  EXPECT_NE(bus1, bus2);
  std::vector<unsigned char> zero(0x10000, 0);
  EXPECT_EQ(std::memcmp(p1, zero.data(), zero.size()), 0);

  EXPECT_EQ(plat::kernel::BusToVirt(bus1 + 16, 4), p1 + 16);
  EXPECT_EQ(plat::kernel::BusToVirt(bus1, 0x10000), p1);
  // The whole range must lie in the block. Offset 0xFFFF is its last byte, so a length of 2 runs
  // one byte past the end.
  EXPECT_EQ(plat::kernel::BusToVirt(bus1 + 0xFFFF, 2), nullptr);
  EXPECT_EQ(plat::kernel::BusToVirt(bus1 - 1, 1), nullptr);
  EXPECT_EQ(dma_alloc_coherent(nullptr, 0, &bus2, GFP_KERNEL), nullptr);

  dma_free_coherent(nullptr, 0x10000, p1, bus1);
  // Once freed, the block's bus address no longer resolves.
  EXPECT_EQ(plat::kernel::BusToVirt(bus1, 1), nullptr);
  dma_free_coherent(nullptr, 0x10000, p1, bus1);  // already freed: refused
  dma_addr_t bus3 = 0;
  void* p3 = dma_alloc_coherent(nullptr, 0x20000, &bus3, GFP_KERNEL);
  ASSERT_NE(p3, nullptr);
  // 0x20000 bytes is two alignment units, and the last byte, at 0x1FFFF, must still map into the
  // same block.
  EXPECT_EQ(plat::kernel::BusToVirt(bus3 + 0x1FFFF, 1), static_cast<char*>(p3) + 0x1FFFF);
  dma_free_coherent(nullptr, 0x20000, p3, bus3);
  dma_free_coherent(nullptr, 100, p2, bus2);
}

}  // namespace
