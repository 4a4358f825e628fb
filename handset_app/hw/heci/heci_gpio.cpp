// GPIO line functions on the /dev/gpioint handle and the GPIO interrupt
// thread GPIOInt_IST.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/heci/heci_defence.h"
#include "handset_app/hw/irq_thread.h"
#include "handset_app/rtk/rtk.h"
#include "platform/board/clock.h"
#include "platform/board/dev_io.h"

namespace {

using plat::board::Nanos;

using plat::devices::kGpioReadLevel;
// Drive A, drive B, enable, disable.
constexpr unsigned long kGpioControls[4] = {plat::devices::kGpioDriveLow, plat::devices::kGpioDriveHigh,
                                            plat::devices::kGpioEnableInterrupt,
                                            plat::devices::kGpioDisableInterrupt};

constexpr int kGpioThreadPriority = 91;
constexpr int kGpioThreadSlot = 11;  // in the fatal-signal report

// How long the thread waits for HECI to take the pending lines before it
// looks at the device again.
constexpr Nanos kTakeWait = 1 * plat::board::kSeconds;

std::atomic<int> g_gpio{-1};

HwIrqThread g_ist;
uint64_t g_reads = 0;  // pending-line words read so far, under g_ist's lock

bool LineOk(uint32_t line) { return line < static_cast<uint32_t>(kHeciGpioLines); }

void Control(int which, uint32_t line) {
  if (!LineOk(line)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kGpioDefControlLine[which]);
    return;
  }
  if (plat_ioctl(g_gpio.load(), kGpioControls[which], static_cast<unsigned long>(line)) != 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kGpioDefControlFailed[which]);
  }
}

// GPIOInt_IST: each readiness posts the GPIO event to HECI once, and the
// thread waits until HECI read the pending lines or kTakeWait passed (the
// lines stay pending until read).
HwIrqThread::Handler GpioHandler() {
  HwIrqThread::Handler h("GPIOInt_IST", kGpioThreadSlot, kGpioThreadPriority);
  h.events = POLLIN | POLLPRI;
  h.setup = [] {
    gpio_EnableInterrupt(kGpioLineReco2);
    return g_gpio.load();
  };
  h.dispatch = [](int) {
    const uint64_t seen = g_ist.Locked([] { return g_reads; });
    RtkSetEvent(Rtk06_3DetermineTaskNumber(PID_HECI), kHeciEventGpio);
    if (!g_ist.WaitFor(kTakeWait, [seen] { return g_reads != seen; })) return HwIrqThread::Outcome::kStop;
    return HwIrqThread::Outcome::kHandled;
  };
  h.failed = [](bool, int) { din3_0GeneralDefense(DIN3_BLOCKING, kGpioDefPoll); };
  return h;
}

}  // namespace

int gpio_Handle() { return g_gpio.load(); }

extern "C" {

uint8_t gpio_ReadLine(uint32_t line) {
  if (!LineOk(line)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kGpioDefReadLine);
    return 0;
  }
  int r = plat_ioctl(g_gpio.load(), kGpioReadLevel, static_cast<unsigned long>(line));
  return r < 0 ? 0 : static_cast<uint8_t>(r);
}

void gpio_DriveLineA(uint32_t line) { Control(0, line); }
void gpio_DriveLineB(uint32_t line) { Control(1, line); }
void gpio_EnableInterrupt(uint32_t line) { Control(2, line); }
void gpio_DisableInterrupt(uint32_t line) { Control(3, line); }

uint32_t gpio_ReadInterruptStatus(void) {
  uint8_t b[plat::devices::kGpioPendingSize] = {};
  ssize_t n = plat_read(g_gpio.load(), b, sizeof b);
  g_ist.Change([] { ++g_reads; });
  if (n != static_cast<ssize_t>(sizeof b)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kGpioDefStatusRead);
    return 0;
  }
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

int gpio_IsLine30High(void) { return gpio_ReadLine(kGpioLineReco2) != 0 ? 1 : 0; }

int gpio_StartInterruptThread(void) {
  const auto started = g_ist.Start(GpioHandler(), [] {
    int fd = plat_open("/dev/gpioint", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      din3_0GeneralDefense(DIN3_BLOCKING, kGpioDefOpen);
      return false;
    }
    g_gpio.store(fd);
    return true;
  });
  // The host's default stack: the board's 4096 bytes are below its least.
  // Without a thread the handle stays for the line functions.
  if (started == HwIrqThread::Started::kNoPipe || started == HwIrqThread::Started::kNoThread) {
    din3_0GeneralDefense(DIN3_BLOCKING, kGpioDefThread);
  }
  return 0;
}

}  // extern "C"

void gpio_StopInterruptThread() {
  g_ist.Stop();
  int fd = g_gpio.exchange(-1);
  if (fd >= 0) plat_close(fd);
}
