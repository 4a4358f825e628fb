#include "charge_mode/chg/charge.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "charge_mode/chg/pictures.h"
#include "platform/board/dev_io.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/lcd_device.h"
#include "platform/os/os.h"

namespace chg {
namespace {

// Device controls.
using plat::devices::kComctlSleep;
using plat::devices::kPmuDisableInterrupts;
using plat::devices::kPmuEnableInterrupts;
using plat::devices::kPmuNormalStartValue;
using plat::devices::kPmuPrepareRestart;
using plat::devices::kPmuReadRegisters;
using plat::devices::kPmuWriteRegister;
using plat::devices::PmuReadRecord;
using plat::devices::PmuWriteRecord;
using plat::devices::LcdDevice;

constexpr uint32_t kOnKeyEvent = 0x20;  // register 0
constexpr uint32_t kWakeEvent = 0x02;   // register 4

constexpr int kWidth = LcdDevice::kWidth;
constexpr int kHeight = LcdDevice::kHeight;
constexpr size_t kFrameBytes = LcdDevice::kFrameBytes;
// The board's devices and shell run on the caller's stack: 16 KB of the
// device's own threads is far too little for them.
constexpr size_t kThreadStack = 512 * 1024;
constexpr int kPriority = 10;
constexpr int kSamples = 10;

constexpr char kChargerState[] = "/proc/sys/gpio/28";
constexpr char kChargeOn[] = "echo 0 > /proc/sys/gpio/29";
constexpr char kChargeOff[] = "echo 1 > /proc/sys/gpio/29";
constexpr char kBatteryFull[] = "echo 0 > /proc/sys/gpio/7";
constexpr char kShell[] = "/bin/sh";
constexpr char kNormalScript[] = "/etc/normal";

// The plain shared words of the three threads, atomic so that a reader
// sees a whole value, at most one cycle old.
std::atomic<int> g_pmu{-1}, g_adc{-1}, g_lcd{-1}, g_comctl{-1};
std::atomic<uint32_t> g_stop{0};
std::atomic<uint16_t> g_reading{0};
std::atomic<uint32_t> g_highest{0};
std::atomic<uint32_t> g_charger{0};
std::atomic<uint32_t> g_latch{0};
uint16_t* g_frame = nullptr;

pthread_t g_threads[2];
int g_thread_count = 0;

void PrintError(const char* what) { std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno)); }

void Shell(const char* command) { plat::os::RunCommand(command); }

// Board time.
void WaitMs(int ms) { plat_poll(nullptr, 0, ms); }

int chg_PmuRead(uint32_t reg, uint8_t* value) {
  PmuReadRecord rec{};  // count 0: the one-register form
  rec.reg = reg;
  if (plat_ioctl(g_pmu.load(), kPmuReadRegisters, &rec) != 0) return -1;
  *value = rec.data[0];
  return 0;
}

int chg_PmuWrite(uint32_t reg, uint8_t value) {
  PmuWriteRecord rec{reg, value, {}};
  if (plat_ioctl(g_pmu.load(), kPmuWriteRegister, &rec) != 0) {
    std::printf("[Error] >>ioctl call failed in pmu_i2c_write...\n");
    return -1;
  }
  return 0;
}

void chg_PmuClearInterrupts() {
  for (uint32_t reg : {0u, 1u, 2u}) {
    uint8_t v = 0;
    if (chg_PmuRead(reg, &v) != 0) std::printf("[pmu] int clear error\n");
  }
}

void DisplayWake() {
  plat_ioctl(g_lcd.load(), LcdDevice::kBlank, 0);
  usleep(200);
  chg_PmuWrite(3, 1);
}

void chg_PmuSetup() {
  uint8_t v = 0;
  if (chg_PmuRead(4, &v) == 0 && (v & kWakeEvent)) DisplayWake();
  if (int rc = plat_ioctl(g_pmu.load(), kPmuDisableInterrupts, 0); rc != 0) {
    std::printf("[Error] >>Failed to disable interrupts, rc = %d\n", rc);
  }
  chg_PmuClearInterrupts();
  chg_PmuWrite(0x24, 0x02);
  if (chg_PmuWrite(0x0F, 0xCF) != 0) std::printf("[pmu] write error 1\n");
  if (chg_PmuWrite(0x10, 0xFC) != 0) std::printf("[pmu] write error 2\n");
  if (int rc = plat_ioctl(g_pmu.load(), kPmuEnableInterrupts, 0); rc != 0) {
    std::printf("[Error] >> Failed to enable interrupts, rc = %d\n", rc);
  }
  // Register 1 is read for its clearing; a failed read acknowledges the
  // PMU by hand.
  if (chg_PmuRead(1, &v) != 0) chg_PmuWrite(3, 1);
  Shell(kChargeOn);
}

void chg_PmuService() {
  uint8_t v = 0;
  if (chg_PmuRead(4, &v) != 0) return;
  if (v & kWakeEvent) {
    chg_PmuClearInterrupts();
    DisplayWake();
  }
  if (chg_PmuRead(0, &v) == 0 && (v & kOnKeyEvent)) {
    g_stop.store(1);
    std::printf("SV1160_PMU_BIT_ONKEYF\n");
  }
}

void chg_DisplayOn() {
  plat_ioctl(g_lcd.load(), LcdDevice::kLight, 1);
  plat_ioctl(g_lcd.load(), LcdDevice::kInit, 0);
  plat_ioctl(g_comctl.load(), kComctlSleep, 0);
}

void chg_DisplayOff() {
  plat_ioctl(g_lcd.load(), LcdDevice::kLight, 0);
  plat_ioctl(g_lcd.load(), LcdDevice::kInit, 1);
  plat_ioctl(g_comctl.load(), kComctlSleep, 1);
}

void* chg_PmuThread(void*) {
  while (g_stop.load() != 1) {
    pollfd p{g_pmu.load(), POLLIN, 0};
    if (plat_poll(&p, 1, -1) <= 0) {
      PrintError("poll");
      if (p.fd < 0) break;  // no PMU to wait on
      continue;
    }
    chg_PmuService();
    chg_PmuSetup();
  }
  return nullptr;
}

void* chg_BatteryThread(void*) {
  while (g_stop.load() != 1) {
    uint16_t sum = 0;
    for (int i = 0; i < kSamples; ++i) {
      uint8_t b[2] = {0, 0};
      plat_read(g_adc.load(), b, sizeof b);
      const int sample = b[0] << 8 | b[1];  // the converter's order
      std::printf("----%d\n", sample);
      sum = static_cast<uint16_t>(sum + sample);
    }
    const uint16_t reading = static_cast<uint16_t>(sum / kSamples);
    g_reading.store(reading);
    std::printf("[read_vol]---%d\n", reading);
    if (g_charger.load() == 0 && g_latch.load() == 1) {
      std::printf(">>[Trace] Charging Stop , Voltage : %d \n", reading);
      Shell(kChargeOff);
    }
    if (g_latch.load() == 1 && reading <= kRestartAtOrBelow) {
      std::printf(">>[Trace] Charging ReStart , Voltage : %d \n", reading);
      Shell(kChargeOn);
    }
    std::fflush(stdout);
    WaitMs(kBatteryCycleMs);
    chg_DisplayOff();
  }
  return nullptr;
}

void Draw(PictureId id) {
  const Picture& p = GetPicture(id);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = p.pixels + 2 * (y * p.width + x);
      g_frame[(p.top + y) * kWidth + p.left + x] = static_cast<uint16_t>(px[0] | px[1] << 8);
    }
  }
}

// The panel's rectangle {top, bottom, left, right}, inclusive, first in
// the word's top byte.
void Refresh(int top, int bottom, int left, int right) {
  uint32_t word = LcdDevice::RefreshWord(static_cast<uint8_t>(top), static_cast<uint8_t>(bottom),
                                         static_cast<uint8_t>(left), static_cast<uint8_t>(right));
  plat_ioctl(g_lcd.load(), LcdDevice::kRefresh, &word);
}

// '0', '1', or anything else (undetermined) as the file gives it.
uint32_t ReadChargerState() {
  const int fd = plat_open(kChargerState, O_RDONLY);
  if (fd < 0) {
    PrintError("Unable to open /proc/sys/gpio/28");
    return 0xFFFFFFFFu;
  }
  char c = 0;
  const ssize_t n = plat_read(fd, &c, 1);
  plat_close(fd);
  return n == 1 ? static_cast<uint32_t>(c - '0') : 0xFFFFFFFFu;
}

int chg_DisplayLoop() {
  chg_DisplayOn();
  void* map = plat_mmap(nullptr, kFrameBytes, PROT_READ | PROT_WRITE, MAP_SHARED, g_lcd.load(), 0);
  if (map == MAP_FAILED || map == nullptr) {
    PrintError("mmap");
    plat_close(g_lcd.exchange(-1));
    return -1;
  }
  g_frame = static_cast<uint16_t*>(map);
  std::memset(g_frame, 0xFF, kFrameBytes);
  Refresh(0, kHeight - 1, 0, kWidth - 1);
  constexpr PictureId kFrames[] = {PictureId::kFrame1, PictureId::kFrame2, PictureId::kFrame3};
  while (g_stop.load() != 1) {
    for (PictureId frame : kFrames) {
      Draw(frame);
      uint16_t reading = g_reading.load();
      if (reading != 0 && reading > g_highest.load()) {
        g_highest.store(reading);
      } else {
        // Only the reading looked at is replaced: one the battery thread
        // stores meanwhile is kept for the next frame.
        g_reading.compare_exchange_strong(reading, static_cast<uint16_t>(g_highest.load()));
      }
      const uint32_t level = g_reading.load();
      Draw(level > kHighLevelAbove ? PictureId::kLevelHigh
           : level >= kLowLevelBelow ? PictureId::kLevelMiddle
                                     : PictureId::kLevelLow);
      const uint32_t state = ReadChargerState();
      g_charger.store(state);
      // The frame's rows reach the panel with the lettering's.
      int bottom = 74;
      if (state == 1 && g_latch.load() == 0) {
        Draw(PictureId::kCharging);
        bottom = 100;
      } else if (state == 1 || state == 0) {
        if (state == 0) g_latch.store(1);
        Draw(PictureId::kFullyCharged);
        Shell(kBatteryFull);
        bottom = 101;
      }
      Refresh(31, bottom, 0, kWidth - 1);
      WaitMs(kAnimationStepMs);
    }
  }
  return 0;
}

int OpenOrReboot(const char* path, int flags) {
  const int fd = plat_open(path, flags);
  if (fd < 0) {
    char what[64];
    std::snprintf(what, sizeof what, "Unable to open %s", path);
    PrintError(what);
    Shell("reboot");
  }
  return fd;
}

void chg_OpenDevices() {
  g_pmu.store(OpenOrReboot("/dev/pmu", O_RDWR));
  g_adc.store(OpenOrReboot("/dev/auxadc3", O_RDONLY));
  g_lcd.store(OpenOrReboot("/dev/lcd", O_RDWR));
  g_comctl.store(OpenOrReboot("/dev/comctl", O_RDWR));
}

void CloseDevices() {
  for (std::atomic<int>* fd : {&g_pmu, &g_adc, &g_lcd, &g_comctl}) {
    const int old = fd->exchange(-1);
    if (old >= 0) plat_close(old);
  }
}

void StartThread(void* (*body)(void*), const char* name) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadStack);
  pthread_t t;
  if (pthread_create(&t, &attr, body, nullptr) == 0) {
    pthread_setname_np(t, name);
    plat::os::SetThreadScheduler(t, SCHED_FIFO, kPriority);
    g_threads[g_thread_count++] = t;
  }
  pthread_attr_destroy(&attr);
}

}  // namespace

Ending chg_Main() {
  g_stop.store(0);
  g_reading.store(0);
  g_highest.store(0);
  g_latch.store(0);
  plat::os::SetProcessScheduler(SCHED_FIFO, kPriority);
  chg_OpenDevices();
  chg_PmuSetup();
  std::fflush(stdout);
  StartThread(chg_PmuThread, "chg_pmu");
  StartThread(chg_BatteryThread, "chg_battery");
  if (chg_DisplayLoop() != 0) return Ending::kNoDisplay;
  chg_DisplayOn();
  uint32_t normal = kPmuNormalStartValue;
  if (plat_ioctl(g_pmu.load(), kPmuPrepareRestart, &normal) < 0) PrintError("ioctl /dev/pmu");
  if (g_frame != nullptr) plat_munmap(g_frame, kFrameBytes);
  g_frame = nullptr;
  CloseDevices();
  std::fflush(stdout);
  if (plat::os::RequestNormalStart(kNormalScript) != 0) {
    PrintError(kShell);
    return Ending::kExecFailed;
  }
  return Ending::kHandedOver;
}

void chg_JoinThreads() {
  for (int i = 0; i < g_thread_count; ++i) pthread_join(g_threads[i], nullptr);
  g_thread_count = 0;
}

uint16_t chg_Reading() { return g_reading.load(); }
uint32_t chg_HighestReading() { return g_highest.load(); }
uint32_t chg_FullyChargedLatch() { return g_latch.load(); }
bool chg_Stopping() { return g_stop.load() == 1; }

}  // namespace chg
