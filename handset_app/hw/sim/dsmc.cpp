#include "handset_app/hw/sim/dsmc.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/hw/sim/sim_defence.h"
#include "handset_app/hw/irq_thread.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "platform/board/clock.h"
#include "platform/board/dev_io.h"
#include "platform/devices/sim_abi.h"

namespace {

namespace dev = plat::devices;
using plat::board::Nanos;

constexpr int kThreadPriority = 90;
constexpr size_t kThreadStack = 16384;
constexpr int kThreadSlot = 8;  // in the fatal-signal report
constexpr uint8_t kKernelMutex = 1;
constexpr uint8_t kHeciEventBit = 0;
constexpr uint32_t kStartWaitingTime = 0x100;
constexpr uint32_t kAuxClock = dev::kSimAuxCardClock;
constexpr Nanos kMicros = 1000;
constexpr Nanos kErrorPause = 20 * kMicros;

std::atomic<int> g_fd{-1};
std::atomic<uint8_t> g_mode{0};
std::atomic<uint8_t> g_clock_stop{1};
std::atomic<uint8_t> g_status{0};
std::atomic<uint16_t> g_irq{0};
std::atomic<uint32_t> g_link{0};
// The card fell asleep and its sleep vote is still to be withdrawn.
std::atomic<bool> g_sleep_vote_due{false};
// dsmc0_TakePresenceChange: the presence last seen, and the presence
// events signalled and not yet taken.
std::atomic<int> g_presence{0};
std::atomic<int> g_presence_events{0};
std::atomic<uint8_t> g_transfer_mode{0};
std::atomic<uint8_t> g_hsmc_task{0};
std::atomic<DsmcCallback> g_callback{+[] {}};

std::mutex g_rx_mu;  // the receive buffer and count
uint8_t* g_rx_buffer = nullptr;
int g_rx_count = 0;

HwIrqThread g_ist;
bool g_opened = false;  // the thread tried to open the device; under g_ist's lock

long Control(unsigned long request, uintptr_t arg) {
  const int fd = g_fd.load();
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  return plat_ioctl(fd, request, arg);
}

void Signal(uint8_t code, Nanos after) {
  if (after <= 0) {
    dsmc0_SignalProtocol(code);
    return;
  }
  plat::board::ScheduleAfter(after, [code] { dsmc0_SignalProtocol(code); });
}

// A completed receive: its bytes into the buffer. False (reported) when
// they could not be read whole; nothing then stands in the buffer.
bool TakeReceived() {
  uint8_t* buffer;
  int count;
  {
    std::lock_guard<std::mutex> lk(g_rx_mu);
    buffer = g_rx_buffer;
    count = g_rx_count;
  }
  if (buffer == nullptr || count <= 0) return true;
  const ssize_t n = plat_read(g_fd.load(), buffer, static_cast<size_t>(count));
  if (n < 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDsmcDefRead);
    return false;
  }
  if (n != count) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDsmcDefShortRead);
    return false;
  }
  return true;
}

// The transfer ends in a transfer error the protocol recovers from.
void FailTransfer() {
  dsmc0_ResetInterface();
  g_link.store(kDsmcLinkError);
  Signal(kDsmcSignalEvent, kErrorPause);
}

// dsmc0_1IST: the interrupt status of each readiness; errors reset the
// interface, a completed transfer goes to the protocol's callback. One
// blocking report for a run of failures.
HwIrqThread::Handler ReceiveHandler() {
  HwIrqThread::Handler h("dsmc0_1IST", kThreadSlot, kThreadPriority);
  h.stack = kThreadStack;
  h.setup = [] {
    const int fd = plat_open("/dev/simi", O_RDWR | O_CLOEXEC);
    // What the interface latched before the driver started is stale: the
    // start reads the card's presence itself.
    if (fd >= 0) plat_ioctl(fd, dev::kSimIrqStatus, 0);
    g_ist.Change([fd] {
      g_fd.store(fd);
      g_opened = true;
    });
    if (fd < 0) din3_0GeneralDefense(DIN3_BLOCKING, kDsmcDefOpen);
    return fd;
  };
  h.dispatch = [](int fd) {
    const int status = plat_ioctl(fd, dev::kSimIrqStatus, 0);
    if (status < 0) return HwIrqThread::Outcome::kFailed;
    const uint16_t irq = static_cast<uint16_t>(status & ~dev::kSimIrqPresence);
    if (status & dev::kSimIrqPresence) {
      g_presence.store(dsmc0_IsCardPresent() ? 2 : 1);
      g_presence_events.fetch_add(1);
      dsmc0_SignalProtocol(kDsmcSignalEvent);
      if (irq == 0) return HwIrqThread::Outcome::kHandled;
    }
    g_irq.store(irq);
    if (irq & dev::kSimIrqErrors) {
      tra1_3trace(PID_HSMC, "SIM Error Interrupt - 0x%04X", irq);
      if (irq & dev::kSimIrqOverrun) {
        dsmc0_ResetInterface();
        g_link.store(kDsmcLinkOverrun);
      } else {
        if (irq & dev::kSimIrqParity) {
          printf("\nFIXME: %s - Parity Error!\n", "dsmc0_1IST");
        } else {
          printf("\nFIXME: %s - unknown error(%d)\n", "dsmc0_1IST", irq);
        }
        dsmc0_ResetInterface();
        g_link.store(kDsmcLinkError);
      }
      Signal(kDsmcSignalEvent, kErrorPause);
    } else if (irq & (dev::kSimIrqRxDone | dev::kSimIrqTxDone)) {
      if ((irq & dev::kSimIrqRxDone) && !TakeReceived()) {
        FailTransfer();
        return HwIrqThread::Outcome::kHandled;
      }
      g_callback.load()();
    } else {
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kDsmcDefNoStatus);
    }
    return HwIrqThread::Outcome::kHandled;
  };
  h.failed = [](bool first, int err) {
    din3_0GeneralDefense(first ? DIN3_BLOCKING : DIN3_NO_BLOCKING, kDsmcDefOpen + static_cast<uint32_t>(err & 0xFF));
  };
  return h;
}

void WriteMode(uint8_t mode) { dsmc0_12WriteControlRegister(dsmc0_ControlForMode(mode)); }

}  // namespace

uint32_t dsmc0_ControlForMode(uint8_t mode) {
  uint32_t v = (mode & kDsmcModeActive) ? 0xa2884001u : 0x22884001u;
  if (mode & kDsmcModeClockStopped) {
    v |= 0x8;
    if (mode & kDsmcModeClockHigh) {
      v |= 0x4;
    } else {
      v &= ~0x4u;
    }
  }
  if (mode & kDsmcModeOption) v |= 0x8000000u | 0x100u;
  return v;
}

void dsmc0_SetCallback(DsmcCallback callback) { g_callback.store(callback ? callback : +[] {}); }
uint8_t dsmc0_Mode() { return g_mode.load(); }
void dsmc0_SetModeBits(uint8_t set, uint8_t clear) {
  uint8_t m = g_mode.load();
  while (!g_mode.compare_exchange_weak(m, static_cast<uint8_t>((m & ~clear) | set))) {
  }
}
void dsmc0_SetClockStopPermitted(uint8_t permitted) { g_clock_stop.store(permitted); }
uint8_t dsmc0_CardStatus() { return g_status.load(); }
void dsmc0_SetLinkState(uint32_t state) { g_link.store(state); }

void dsmc0_StopReceiveThread() {
  if (!g_ist.Stop()) return;
  const int fd = g_fd.exchange(-1);
  if (fd >= 0) plat_close(fd);
  g_callback.store(+[] {});
  g_mode.store(0);
  g_link.store(0);
  g_sleep_vote_due.store(false);
  g_presence.store(0);
  g_presence_events.store(0);
  std::lock_guard<std::mutex> lk(g_rx_mu);
  g_rx_buffer = nullptr;
  g_rx_count = 0;
}

extern "C" {

int dsmc0_StartReceiveThread(void) {
  const auto started = g_ist.Start(ReceiveHandler(), [] {
    g_opened = false;
    return true;
  });
  if (started == HwIrqThread::Started::kRunning) return 0;
  if (started != HwIrqThread::Started::kYes) {
    din3_0GeneralDefense(DIN3_BLOCKING, kDsmcDefThread);
    return -1;
  }
  // The controls that follow need the handle the thread opens.
  g_ist.Wait([] { return g_opened; });
  return 0;
}

void dsmc0_Start(void) {
  dsmc0_SetBaudRate(0);
  dsmc0_SetWaitingTime(kStartWaitingTime);
  dsmc0_SetTaskNumbers();
}

void dsmc0_SetTaskNumbers(void) {
  g_hsmc_task.store(Rtk06_3DetermineTaskNumber(PID_HSMC));
  gv_hw_HeciTaskNumber.store(Rtk06_3DetermineTaskNumber(PID_HECI));
}

void dsmc0_SetBaudRate(uint8_t rate) {
  uint32_t bits = 0;
  if (rate == 0x20 || rate == 0x40) {
    tra1_3trace(PID_HSMC, "50KBPS baud rate I/O\n");
    bits = 0x800;
  } else if (rate == 0x10) {
    tra1_3trace(PID_HSMC, "100KBPS baud rate I/O\n");
    bits = 0x1000;
  } else if (rate == 8) {
    tra1_3trace(PID_HSMC, "200KBPS baud rate I/O\n");
    bits = 0x1800;
  } else {
    tra1_3trace(PID_HSMC, "NORMAL baud rate I/O\n");
  }
  const uint32_t reg = dsmc0_ReadControlRegister();
  dsmc0_12WriteControlRegister((reg & ~dev::kSimControlRateMask) | bits);
  dsmc0_SetControlBits(kAuxClock);
  dpw0_1SleepModeForbiden(kDsmcSleepVoter);
}

void dsmc0_ReadStatus(void) {
  const uint32_t reg = dsmc0_ReadControlRegister();
  uint8_t s = 0;
  if (reg & 0x100) s |= 0x40;
  if (reg & 0x80000000u) s |= 0x01;
  if (!(reg & 0x8)) s |= 0x10;
  if (reg & 0x8) {
    s |= 0x04;
    if (reg & 0x4) s |= 0x08;
  }
  g_status.store(s);
}

int dsmc0_TakePresenceChange(void) {
  int n = g_presence_events.load();
  while (n > 0 && !g_presence_events.compare_exchange_weak(n, n - 1)) {
  }
  if (n <= 0) return 0;
  return n == 1 ? g_presence.load() : -1;
}

int dsmc0_IsCardPresent(void) {
  dsmc0_ReadStatus();
  return g_status.load() & 1;
}

void dsmc0_ApplyMode(void) { WriteMode(g_mode.load()); }

void dsmc0_SetClockMode(uint8_t bits) {
  dsmc0_SetModeBits(static_cast<uint8_t>(bits & kDsmcModeClockBits), kDsmcModeClockBits);
}

void dsmc0_PowerDownInterface(void) {
  g_sleep_vote_due.store(false);
  dsmc0_SetModeBits(0, kDsmcModeActive);
  dsmc0_ApplyMode();
  dpw0_2SleepModeAllowed(kDsmcSleepVoter);
}

void dsmc0_SleepCard(void) {
  tra1_3trace(PID_HSMC, "Sleep SIM Card");
  if (g_clock_stop.load() != 0) {
    dsmc0_SetModeBits(kDsmcModeClockStopped, 0);
    dsmc0_ApplyMode();
  }
  Signal(kDsmcSignalSlept, (g_mode.load() & kDsmcModeShortDelays) ? 30 * kMicros : 250 * kMicros);
}

void dsmc0_WakeCard(void) {
  tra1_3trace(PID_HSMC, "Wake up SIM Card");
  g_sleep_vote_due.store(false);
  if (g_clock_stop.load() != 0) {
    dsmc0_SetControlBits(kAuxClock);
    dpw0_1SleepModeForbiden(kDsmcSleepVoter);
    dsmc0_SetModeBits(0, kDsmcModeClockStopped);
    dsmc0_ApplyMode();
  }
  Signal(kDsmcSignalWoken, (g_mode.load() & kDsmcModeShortDelays) ? 30 * kMicros : 400 * kMicros);
}

void dsmc0_SetVoltage(int level) {
  int arg = 0;
  if (level == 2) {
    tra1_3trace(PID_HSMC, "SIMVCC 3.0V\n");
    arg = 2;
  } else if (level == 0) {
    tra1_3trace(PID_HSMC, "SIMVCC 1.8V\n");
    arg = 1;
  } else {
    tra1_3trace(PID_HSMC, "SIMVCC Off\n");
  }
  if (Control(dev::kSimSupply, static_cast<uintptr_t>(arg)) < 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDsmcDefSupply);
  }
}

void dsmc0_Send(int count, const uint8_t* buffer) {
  g_transfer_mode.store(3);
  {
    std::lock_guard<std::mutex> lk(g_rx_mu);
    g_rx_buffer = nullptr;
    g_rx_count = 0;
  }
  const int fd = g_fd.load();
  const ssize_t n = fd < 0 ? -1 : plat_write(fd, buffer, static_cast<size_t>(count));
  if (n != count) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDsmcDefShortWrite);
    FailTransfer();
    return;
  }
  if (Control(dev::kSimTransmit, static_cast<uintptr_t>(count)) < 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDsmcDefTransmit);
    FailTransfer();
  }
}

void dsmc0_Receive(int count, uint8_t* buffer) {
  g_transfer_mode.store(3);
  {
    std::lock_guard<std::mutex> lk(g_rx_mu);
    g_rx_buffer = buffer;
    g_rx_count = count;
  }
  dsmc0_SetReceiveLength(count);
}

void dsmc0_12WriteControlRegister(uint32_t value) {
  tra1_3trace(PID_HSMC, "%s(0x%08x)\n", "dsmc0_12WriteControlRegister", value);
  Control(dev::kSimWriteControl, value);
}

void dsmc0_SignalProtocol(uint8_t code) {
  RtkSemConsume(kKernelMutex);
  if (code & kDsmcSignalHeci) {
    const uint8_t heci = gv_hw_HeciTaskNumber.load();
    if (heci != 0) RtkSetEvent(heci, kHeciEventBit);
  }
  if (code & (kDsmcSignalEvent | kDsmcSignalSlept | kDsmcSignalWoken)) {
    if (code & kDsmcSignalSlept) {
      dsmc0_ClearControlBits(kAuxClock);
      // The vote takes the DSP mutex, which an audio command holds while it
      // waits for the DSP's frames on this same board clock thread: HSMC's
      // task withdraws it when it takes the event.
      g_sleep_vote_due.store(true);
      g_link.store(kDsmcLinkAsleep);
    }
    if (code & kDsmcSignalWoken) g_link.store(kDsmcLinkAwake);
    const uint8_t task = g_hsmc_task.load();
    if (task != 0) RtkSetEvent(task, kDsmcEventBit);
  }
  RtkSemProduce(kKernelMutex);
}

void dsmc0_WithdrawDueSleepVote(void) {
  if (g_sleep_vote_due.exchange(false)) dpw0_2SleepModeAllowed(kDsmcSleepVoter);
}

uint32_t dsmc0_GetErrorState(void) {
  const uint32_t link = g_link.load();
  if (link != kDsmcLinkError) return link;
  const uint16_t irq = g_irq.load();
  if (irq & (dev::kSimIrqParity | dev::kSimIrqError)) return 4;
  if (irq & dev::kSimIrqTimeout) return 6;
  return 5;
}

void dsmc0_ResetInterface(void) { Control(dev::kSimResetInterface, 0); }

uint16_t dsmc0_ReadInterruptStatus(void) {
  const long v = Control(dev::kSimIrqStatus, 0);
  return v < 0 ? 0 : static_cast<uint16_t>(v);
}

uint32_t dsmc0_ReadControlRegister(void) {
  uint32_t v = 0;
  const int fd = g_fd.load();
  if (fd >= 0) plat_ioctl(fd, dev::kSimReadControl, &v);
  return v;
}

void dsmc0_SetControlBits(uint32_t mask) { Control(dev::kSimSetAux, mask); }
void dsmc0_ClearControlBits(uint32_t mask) { Control(dev::kSimClearAux, mask); }
void dsmc0_SetResetLine(int level) { Control(dev::kSimResetLine, level ? 1 : 0); }

void dsmc0_SetReceiveLength(int count) {
  if (Control(dev::kSimExpect, static_cast<uintptr_t>(count)) < 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDsmcDefReceive);
    FailTransfer();
  }
}

void dsmc0_SetWaitingTime(uint32_t value) {
  if (Control(dev::kSimWaitingTime, value) < 0) din3_0GeneralDefense(DIN3_NO_BLOCKING, kDsmcDefWaitingTime);
}

}  // extern "C"
