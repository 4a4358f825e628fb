// The DSP command queue against the simulated DSP on the virtual clock:
// the boot handshake with its patches, acknowledged commands, a full
// ring, a lost acknowledgement, and the status interrupt's dispatch.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/xchg_common/bos/generic/bosApp.h"
#include "platform/board/clock.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/board_side.h"
#include "platform/kernel/kapi.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;
namespace sim = plat::dsp;

// Guards both vectors below. The assert handler and the ringtone callback can run while a tasklet
// or an interrupt is being served, so a test takes this lock before it reads what they recorded.
std::mutex g_mu;
std::vector<std::string> g_asserts;
std::vector<SHAREDMEM_STATUS> g_poly;
// Its address is the cookie given to request_irq, and free_irq must be given the same one. The
// value itself is never read.
int g_token;

void RecordAssert(const char* expr, const char* file, int line) {
  (void)file;
  (void)line;
  std::lock_guard<std::mutex> lk(g_mu);
  g_asserts.emplace_back(expr);
}

void RecordPoly(const SHAREDMEM_STATUS* e) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_poly.push_back(*e);
}

class DspQueueTest : public ::testing::Test {
 protected:
  // Leaves the DSP reset but not started, so a test can still set the firmware version, the
  // wavetable region or a silent DSP before it calls Boot.
  void SetUp() override {
    Clock::SetVirtual(true);
    xchgAssertSetHandler(RecordAssert);
    ASSERT_EQ(bosInit(), BOS_STATUS_OK);
    sim::SimReset();
  }
  // Undoes a start only if booted_ is set. The checks that follow run for every test, so after a
  // failed dspInit they also show that the simulated DSP was not left running.
  void TearDown() override {
    if (booted_) {
      free_irq(IRQ_SV1160_DSP, &g_token);
      dspCleanup();
    }
    EXPECT_FALSE(sim::SimRunning());
    EXPECT_EQ(bosTerm(), BOS_STATUS_OK);
    EXPECT_EQ(bosCritSectTerm(), BOS_STATUS_OK);
    xchgAssertSetHandler(nullptr);
    dsp_register_poly_callback(nullptr);
    Clock::SetVirtual(false);
    // The vectors are emptied after both hooks are removed, so nothing recorded here reaches the
    // next test.
    std::lock_guard<std::mutex> lk(g_mu);
    g_asserts.clear();
    g_poly.clear();
  }
  void Boot() {
    ASSERT_EQ(dspInit(DSP_CONFIG_BASE), 0);
    // Set before the interrupt is requested, so that TearDown still stops the DSP if request_irq
    // fails. An ASSERT in this helper leaves the helper, not the calling test.
    booted_ = true;
    ASSERT_EQ(request_irq(IRQ_SV1160_DSP, halIsr, SA_INTERRUPT, "dspisr", &g_token), 0);
  }
  // Runs a thread-context command while the virtual clock moves on in
  // acknowledgement time-outs.
  static int QueueAdvancing(uint16_t header, uint16_t op1, uint16_t op2) {
    // The command waits on the virtual clock, so it needs a thread of its own while this one moves
    // the time. Each round gives it 1 ms of real time to be answered before 10 virtual ms pass, at
    // most 20 virtual seconds in all. After that get() blocks until the command returns.
    auto f = std::async(std::launch::async, [=] { return sharedDspQueueCmd(header, op1, op2); });
    for (int i = 0; i < 2000 && f.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++i)
      Clock::Advance(10 * kMillis);
    return f.get();
  }
  bool booted_ = false;
};

TEST_F(DspQueueTest, InterruptPathCommandBeforeTheStartIsRefused) {
  EXPECT_EQ(sharedDspQueueCmdBH(0x1234, 1, 2), -ENODEV);
  Boot();
  dspCleanup();
  // The test has already done the cleanup itself; with the flag still set, TearDown would repeat
  // it.
  booted_ = false;
  free_irq(IRQ_SV1160_DSP, &g_token);
  EXPECT_EQ(sharedDspQueueCmdBH(0x1234, 1, 2), -ENODEV);
}

TEST_F(DspQueueTest, BootLoadsBothPatchStagesAndShowsTheRunningMark) {
  // Capture has to begin before Boot, because the version line checked at the end is printed on
  // the way.
  testing::internal::CaptureStderr();
  Boot();
  EXPECT_EQ(SYSPARM_GetVersion(), 2);
  EXPECT_EQ(sim::ShmGet16(gShared, sim::kCtlProcessId), sim::kRunningMark);
  EXPECT_EQ(static_cast<char*>(SHAREDMEM_GetSharedMemPtr(6)) - shared_mem, 49152);
  // The block starts on a 64 KB boundary. The low bits must be zero because the window registers
  // carry other bits there.
  EXPECT_EQ(physp & 0xFFFFU, 0U);
  // This has to be checked before dspPatchCode runs, since the second stage is written from the
  // same address, 0xB800, over these words.
  for (size_t i = 0; i < sim::patch_trap_array.size(); ++i)
    ASSERT_EQ(sim::SimProgramWord(static_cast<uint16_t>(0xB800 + i)), sim::patch_trap_array[i]) << i;
  for (size_t i = 0; i < sim::patch_main_array_A1.size(); ++i)
    ASSERT_EQ(sim::SimProgramWord(static_cast<uint16_t>(0xB880 + i)), sim::patch_main_array_A1[i]) << i;
  EXPECT_EQ(sim::SimDataWord(0xE020), 0x0B59);
  // Reads 1 after the first stage and 0x7F after the second, so the two checks tell the stages
  // apart.
  EXPECT_EQ(sim::SimDataWord(0xE008), 1);

  ASSERT_EQ(dspPatchCode(), 0);
  for (size_t i = 0; i < sim::patch_audioisr_A1.size(); ++i)
    ASSERT_EQ(sim::SimProgramWord(static_cast<uint16_t>(0xB800 + i)), sim::patch_audioisr_A1[i]) << i;
  EXPECT_EQ(sim::SimDataWord(0xE026), 0xF9B2);
  EXPECT_EQ(sim::SimDataWord(0xE04C), 0x0801);
  EXPECT_EQ(sim::SimDataWord(0xE04D), 0x3F07);
  EXPECT_EQ(sim::SimDataWord(0xE010), 0x2220);
  EXPECT_EQ(sim::SimDataWord(0xE011), 0x0222);
  EXPECT_EQ(sim::SimDataWord(0xE008), 0x7F);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("KVD: Firmware version 2\n"), std::string::npos);
}

// The DSP's windows: two onto the shared block, one onto the board's
// ringtone wavetable region, one fixed.
TEST_F(DspQueueTest, WindowsPointAtTheBlockAndTheWavetableRegion) {
  // The region must be set before the start, which writes the window registers. It is put back to
  // 0 right after Boot so that later tests do not inherit it; the register keeps what was written.
  dspSetWavetableRegion(0x00ABCDEFUL);
  Boot();
  dspSetWavetableRegion(0);
  // The low 12 bits of the address give way to the register's own bits: 0x00ABCDEF becomes
  // 0x00ABC000, and with 0x00B that is 0x00ABC00B.
  EXPECT_EQ(sim::RegRead32(sim::kRegWindowDls), 0x00ABC00BU);
  EXPECT_EQ(sim::RegRead32(sim::kRegWindow0), static_cast<uint32_t>(physp) | 6U);
  EXPECT_EQ(sim::RegRead32(sim::kRegWindow1), static_cast<uint32_t>(physp) | 7U);
  EXPECT_EQ(sim::RegRead32(sim::kRegWindowFixed), 0x088C0000U);
}

TEST_F(DspQueueTest, OtherFirmwareVersionGetsNoPatchesAndStillStarts) {
  // Comes after the reset in SetUp and before Boot, which reads the version.
  sim::SimSetVersion(3);
  testing::internal::CaptureStderr();
  Boot();
  // An unknown version is logged but is not an error to the caller: the result is 0, and the patch
  // area and the word at 0xE008 stay zero.
  EXPECT_EQ(dspPatchCode(), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(SYSPARM_GetVersion(), 3);
  EXPECT_EQ(sim::SimProgramWord(0xB880), 0);
  EXPECT_EQ(sim::SimDataWord(0xE008), 0);
  EXPECT_NE(err.find("KVD: Error unrecognize firmware version (3).\n"), std::string::npos);
  EXPECT_NE(err.find("KVD: Error unrecognize firmware version.\n"), std::string::npos);
  EXPECT_EQ(sharedDspWrite(0x1234, 0x5678), 0);
  EXPECT_EQ(sim::SimDataWord(0x1234), 0x5678);
}

TEST_F(DspQueueTest, SilentFirmwareFailsTheStartWithALogLine) {
  // With commands left untaken the version never arrives. The test does not move the clock, so the
  // wait inside dspInit has to run out without its help.
  sim::SimSetTakeCommands(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(dspInit(DSP_CONFIG_BASE), -ETIMEDOUT);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("did not report its firmware version"), std::string::npos);
  // A failed start gives its memory back itself. booted_ is still false, so TearDown will not call
  // dspCleanup.
  EXPECT_EQ(allocedMem, nullptr);
}

TEST_F(DspQueueTest, AcknowledgedCommandsReachTheDsp) {
  Boot();
  // With the order used below, 0xE5D0 holds the complement of coefficient 4, 0xE5D4 that of
  // coefficient 0, and 0xE5D5, the start of the second group, that of coefficient 9.
  ASSERT_EQ(dspConfigVoiceFilters(dspDacFilterCoeffs, dspAdcFilterCoeffs), 0);
  // The ADC bank went last: each group of five reversed and complemented.
  for (int g = 0; g < 7; ++g)
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(sim::SimDataWord(static_cast<uint16_t>(0xE5D0 + 5 * g + k)),
                static_cast<uint16_t>(~dspAdcFilterCoeffs[5 * g + 4 - k]));
  EXPECT_EQ(sim::SimDataWord(0xE540), 0);

  ASSERT_EQ(sharedDspModeControlSet(DSP_MODE_ECHO | 0x0010), 0);
  EXPECT_EQ(sim::SimModeControl(), DSP_MODE_ECHO | 0x0010);
  // Set and clear touch just the bits they are given: 0x12 without the echo bit 0x02 leaves 0x10,
  // and the wideband start below keeps that 0x10 too.
  ASSERT_EQ(sharedDspModeControlClear(DSP_MODE_ECHO), 0);
  EXPECT_EQ(sim::SimModeControl(), 0x0010);

  ASSERT_EQ(dspWidebandInit(), 0);
  EXPECT_EQ(sim::SimModeControl(), 0x0010 | DSP_MODE_WIDEBAND);
  EXPECT_EQ(static_cast<int16_t>(sim::ShmGet16(gShared, sim::kCtlAmrSerial)), 56);
  EXPECT_EQ(static_cast<int16_t>(sim::ShmGet16(gShared, sim::kCtlBandSplitRev)), 13206);
}

TEST_F(DspQueueTest, ProcListingShowsTheControlArea) {
  Boot();
  ASSERT_EQ(sharedDspModeControlSet(DSP_MODE_ECHO), 0);
  std::vector<char> page(8192);
  int eof = 0;
  int n = dspReadProc(page.data(), nullptr, 0, static_cast<int>(page.size()), &eof, nullptr);
  ASSERT_GT(n, 0);
  std::string text(page.data(), static_cast<size_t>(n));
  EXPECT_EQ(eof, 1);
  // rfind with position 0 can match only at the start, so this checks the first line of the
  // listing.
  EXPECT_EQ(text.rfind("proccessId = 0xab1e\n", 0), 0U) << text;
  EXPECT_NE(text.find("modeControl = 0x2\n"), std::string::npos);
  EXPECT_NE(text.find("cmd buffer:\n"), std::string::npos);
  EXPECT_NE(text.find("AMR voice samples:\n 0 0 0"), std::string::npos);
  EXPECT_NE(text.find("AMR serial:\n"), std::string::npos);
  // A short page is filled and not overrun.
  std::vector<char> small(40, 'x');
  // The buffer has 40 bytes but the call is told 32, so byte 32 keeps its 'x' unless the listing
  // runs over.
  EXPECT_EQ(dspReadProc(small.data(), nullptr, 0, 32, &eof, nullptr), 32);
  EXPECT_EQ(small[32], 'x');
}

TEST_F(DspQueueTest, FullRingIsReportedAtOnceAndFreesTheLock) {
  Boot();
  // Stopped after Boot, because the handshake itself needs the DSP to take commands.
  sim::SimSetTakeCommands(false);
  // The ring takes 31 waiting commands and refuses the 32nd. The values run from 0 to 30, so the
  // last one written tells later which command was the final one accepted.
  for (int i = 0; i < 31; ++i) ASSERT_EQ(queueDspCmdCore(sim::kCmdDataWrite, 0x100, static_cast<uint16_t>(i), 0), 0);
  EXPECT_EQ(queueDspCmdCore(sim::kCmdDataWrite, 0x100, 99, 0), -1);
  testing::internal::CaptureStderr();
  // Called straight on the test's thread: a full ring is reported without waiting, so nobody has
  // to advance the clock.
  EXPECT_EQ(sharedDspQueueCmd(sim::kCmdDataWrite, 0x200, 7), -EBUSY);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("sharedDspQueueCmd: Failed to queue command header=4096 op1=512 op2=7\n"),
            std::string::npos);
  sim::SimSetTakeCommands(true);
  // The DSP drains the ring on its own thread.
  for (int i = 0; i < 5000 && sim::ShmGet16(gShared, sim::kCtlCmdRead) != sim::ShmGet16(gShared, sim::kCtlCmdWrite);
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Would not succeed if the -EBUSY return above had kept the queue's lock.
  EXPECT_EQ(QueueAdvancing(sim::kCmdDataWrite, 0x200, 8), 0);
  // 30 is the last accepted value; the refused 99 never reached the DSP.
  EXPECT_EQ(sim::SimDataWord(0x100), 30);
  EXPECT_EQ(sim::SimDataWord(0x200), 8);
}

TEST_F(DspQueueTest, LostAcknowledgementTimesOutAndFreesTheLock) {
  Boot();
  // The DSP still takes commands but no longer acknowledges them, so the caller can only time out.
  sim::SimSetAnswerAcks(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(QueueAdvancing(sim::kCmdDataWrite, 0x300, 1), -ETIMEDOUT);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("No acknowledgement for command header=4096 op1=768 op2=1"),
            std::string::npos);
  // A late acknowledgement of the lost command does not answer the next.
  sim::SimPostStatus(sim::kStatusAck, 0, 0, 0);
  // Waits until the late acknowledgement has been handled, so that it arrives before the next
  // command is queued and not during it.
  plat::kernel::SyncIrqs();
  // Answers are still off, so a 0 here would mean that the stale acknowledgement had been counted
  // for this command.
  EXPECT_EQ(QueueAdvancing(sim::kCmdDataWrite, 0x301, 2), -ETIMEDOUT);
  sim::SimSetAnswerAcks(true);
  EXPECT_EQ(QueueAdvancing(sim::kCmdDataWrite, 0x302, 3), 0);
  EXPECT_EQ(sim::SimDataWord(0x302), 3);
}

// Only a status 3 with a zero fourth word answers the command in flight;
// a data-memory report meanwhile is printed and leaves it waiting.
TEST_F(DspQueueTest, ADataMemoryReportDoesNotAnswerTheCommandInFlight) {
  Boot();
  sim::SimSetAnswerAcks(false);
  // Read before the command is queued. The ring is already empty at that point, so equal indices
  // alone would end the wait below before the command had gone in.
  const uint16_t before = sim::ShmGet16(gShared, sim::kCtlCmdWrite);
  auto f = std::async(std::launch::async, [] { return sharedDspQueueCmd(sim::kCmdDataWrite, 0x310, 4); });
  // The DSP took the command and answers nothing.
  for (int i = 0; i < 5000 && !(sim::ShmGet16(gShared, sim::kCtlCmdWrite) != before &&
                                sim::ShmGet16(gShared, sim::kCtlCmdRead) == sim::ShmGet16(gShared, sim::kCtlCmdWrite));
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  testing::internal::CaptureStderr();
  sim::SimPostStatus(sim::kStatusAck, 0x0042, 7, 1);
  plat::kernel::SyncIrqs();
  // The clock stands still in this test, so the command cannot time out meanwhile; a ready future
  // would mean that the report had answered it.
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("DSP datamem 0x42=7 (0x7)\n"), std::string::npos);
  sim::SimPostStatus(sim::kStatusAck, 0, 0, 0);
  plat::kernel::SyncIrqs();
  EXPECT_EQ(f.get(), 0);
  sim::SimSetAnswerAcks(true);
}

TEST_F(DspQueueTest, InterruptDispatchesReportsAndRingtoneEvents) {
  Boot();
  dsp_register_poly_callback(RecordPoly);
  testing::internal::CaptureStderr();
  sim::SimPostStatus(sim::kStatusAck, 0x1234, 5, 1);
  sim::SimPostStatus(28, 1, 2, 3);
  // The first event has to be handled before 29 is posted, or the active flag could be set and
  // cleared again unseen.
  plat::kernel::SyncIrqs();
  EXPECT_EQ(halPolyActive, 1);
  sim::SimPostStatus(29, 4, 5, 6);
  sim::SimPostStatus(77, 0, 0, 0);
  plat::kernel::SyncIrqs();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("DSP datamem 0x1234=5 (0x5)\n"), std::string::npos);
  EXPECT_EQ(halPolyActive, 0);
  std::lock_guard<std::mutex> lk(g_mu);
  // Two entries: neither the data-memory report nor the unknown status 77 goes to the ringtone
  // callback.
  ASSERT_EQ(g_poly.size(), 2U);
  EXPECT_EQ(g_poly[0].status, 28);
  EXPECT_EQ(g_poly[1].status, 29);
  EXPECT_EQ(g_poly[1].val[2], 6);
}

// A new start does not take over the last start's ringtone rendering.
TEST_F(DspQueueTest, ARestartForgetsRingtoneRendering) {
  Boot();
  sim::SimPostStatus(28, 0, 0, 0);
  plat::kernel::SyncIrqs();
  ASSERT_EQ(halPolyActive, 1);
  free_irq(IRQ_SV1160_DSP, &g_token);
  dspCleanup();
  // Cleared so that TearDown does not stop the DSP twice if the second Boot fails.
  booted_ = false;
  Boot();
  EXPECT_EQ(halPolyActive, 0);
}

TEST_F(DspQueueTest, ThreadPathIsRefusedInSoftirqContext) {
  Boot();
  // The starting values differ from the expected results, so a field that the tasklet never fills
  // fails its check.
  struct Probe {
    int rc = 0;
    int bh = 1;
    int stuck = 0;
    std::promise<void> done;
  } p;
  tasklet_struct t;
  tasklet_init(
      &t,
      [](unsigned long d) {
        auto* pp = reinterpret_cast<Probe*>(d);
        pp->rc = sharedDspQueueCmd(sim::kCmdDataWrite, 0x400, 1);
        pp->bh = sharedDspWrite(0x401, 9);
        // The write before this succeeded from the tasklet. With the DSP no longer taking commands
        // the next one must give up by itself, since the test's thread is blocked on the promise
        // and cannot advance the clock.
        sim::SimSetTakeCommands(false);
        pp->stuck = sharedDspWrite(0x402, 1);
        pp->done.set_value();
      },
      reinterpret_cast<unsigned long>(&p));
  tasklet_schedule(&t);
  p.done.get_future().wait();
  // The tasklet and the probe live on this stack frame, so the tasklet must be finished before the
  // test returns.
  tasklet_kill(&t);
  EXPECT_EQ(p.rc, -EINVAL);
  EXPECT_EQ(p.bh, 0);
  EXPECT_EQ(sim::SimDataWord(0x401), 9);
  EXPECT_EQ(p.stuck, -ETIMEDOUT);
  std::lock_guard<std::mutex> lk(g_mu);
  // One assert from three calls: the thread-path command raises it, the two writes do not.
  ASSERT_EQ(g_asserts.size(), 1U);
  EXPECT_EQ(g_asserts[0], "!in_softirq()");
}

}  // namespace
