#include "handset_app/hw/hw_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "handset_app/din/din3_defense.h"
#include "handset_app/files/fss.h"
#include "handset_app/hw/hw_defence.h"
#include "handset_app/hw/irq_thread.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "platform/board/clock.h"
#include "platform/board/dev_io.h"
#include "platform/devices/board_abi.h"

std::atomic<uint16_t> gv_hw_StartRequestId{0};
std::atomic<uint8_t> gv_hw_NormalStart{0};
std::atomic<uint8_t> gv_hw_BacklightOn{0};
std::atomic<uint8_t> gv_hw_HeciTaskNumber{0};
std::atomic<int> gv_hw_BoardRevision{0};

namespace {

using plat::board::Clock;
using plat::board::Nanos;
using plat::devices::kPmuArmNotify;

constexpr int kPmuThreadPriority = 93;
constexpr int kPmuThreadSlot = 1;  // in the fatal-signal report
constexpr uint8_t kPmuEventBit = 0;

constexpr int kRevisionSamples = 5;
constexpr Nanos kRevisionSampleGap = 500 * 1000;  // 500 us
// Upper average of levels 1 to 4; above the last one is level 5.
constexpr unsigned kRevisionBounds[] = {31, 78, 131, 184};

// Kernel mutexes created taken: they serve as two-state semaphores.
constexpr bool CreatedTaken(int n) { return n == 3 || (n >= 5 && n <= 20) || n == 23 || n == 24; }
constexpr int kKernelMutexes = 27;  // 27 to 31 are never created

std::atomic<int> g_pmu{-1};

HwIrqThread g_ist;

// pmu_IST: each arm takes the notification it follows, so one interrupt is
// forwarded once.
HwIrqThread::Handler PmuHandler() {
  HwIrqThread::Handler h("pmu_IST", kPmuThreadSlot, kPmuThreadPriority);
  h.setup = [] {
    const int fd = g_pmu.load();
    if (plat_ioctl(fd, kPmuArmNotify, 0) < 0) din3_0GeneralDefense(DIN3_NO_BLOCKING, kHwDefPmuArm);
    return fd;
  };
  h.dispatch = [](int fd) {
    if (plat_ioctl(fd, kPmuArmNotify, 0) < 0) {
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kHwDefPmuArm);
      // Without a new arm the notification stays: do not forward it again
      // at once.
      if (!g_ist.BackOff(HwIrqThread::kBackoffFirst)) return HwIrqThread::Outcome::kStop;
    }
    // Before the environment's power-on sequence nobody takes interrupts.
    uint8_t task = gv_hw_HeciTaskNumber.load();
    if (task != 0) RtkSetEvent(task, kPmuEventBit);
    return HwIrqThread::Outcome::kHandled;
  };
  h.failed = [](bool, int) { din3_0GeneralDefense(DIN3_BLOCKING, kHwDefPmuPoll); };
  return h;
}

}  // namespace

int pmu_Handle() { return g_pmu.load(); }


extern "C" {

void hw_SetStartFlags(void) {
  gv_hw_StartRequestId.store(HARI_ENV_INIT_ON_REQ);
  gv_hw_NormalStart.store(1);
  gv_hw_BacklightOn.store(1);
}

int pmu_StartInterruptThread(void) {
  // The handle is open before anyone can ask for a register.
  const auto started = g_ist.Start(PmuHandler(), [] {
    int fd = plat_open("/dev/pmu", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      din3_0GeneralDefense(DIN3_BLOCKING, kHwDefPmuOpen);
      return false;  // no thread: nothing to wait on
    }
    g_pmu.store(fd);
    return true;
  });
  if (started == HwIrqThread::Started::kNoThread) plat_close(g_pmu.exchange(-1));
  if (started == HwIrqThread::Started::kNoPipe || started == HwIrqThread::Started::kNoThread) {
    din3_0GeneralDefense(DIN3_BLOCKING, kHwDefThread);
  }
  return 0;
}

void hw_ReadBoardRevision(void) {
  int fd = plat_open("/dev/auxadc5", O_RDONLY | O_CLOEXEC);
  if (fd < 0) din3_0GeneralDefense(DIN3_NO_BLOCKING, kHwDefAdcOpen);
  uint16_t sum = 0;  // wraps at 65536
  uint16_t sample = 0;
  for (int i = 0; i < kRevisionSamples; ++i) {
    uint8_t b[2];
    if (plat_read(fd, b, sizeof b) == static_cast<ssize_t>(sizeof b)) {
      sample = static_cast<uint16_t>(b[0] << 8 | b[1]);
    } else {
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kHwDefAdcRead);  // the last sample stands
    }
    sum = static_cast<uint16_t>(sum + sample);
    Clock::SleepFor(kRevisionSampleGap);
  }
  unsigned average = sum / kRevisionSamples;
  int level = 1;
  for (unsigned bound : kRevisionBounds) {
    if (average <= bound) break;
    ++level;
  }
  if (fd >= 0) plat_close(fd);
  gv_hw_BoardRevision.store(level);
  std::printf("HW PCS%02d\n", level);
  std::fflush(stdout);
}

void hw_InitKernelMutexes(void) {
  for (int n = 0; n < kKernelMutexes; ++n) RtkInitMutex(static_cast<uint8_t>(n), CreatedTaken(n) ? 0 : 1);
  static const FssStartRecord record = {25, 1, 26, 4};
  Fs00_00FileSystemInit(&record);
}

void rtk_ReportKernelError(uint8_t severity, uint32_t code) {
  din3_0GeneralDefense(severity, hw_KernelErrorDefence(code));
}

void din2_2EnableInterrupt(uint16_t source, int) {
  printf("Warning: %s called with 0x%x\n", "din2_2EnableInterrupt", source);
}

void hw_NoOp(...) {}

}  // extern "C"

void pmu_StopInterruptThread() {
  if (!g_ist.Stop()) return;
  int fd = g_pmu.exchange(-1);
  if (fd >= 0) plat_close(fd);
}
