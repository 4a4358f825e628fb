// The ringtone driver loaded after kvd in a root folder of the test's own,
// /dev/chimora opened through the board's wrappers, and the board clock
// virtual so that the DSP takes the ring only when the test runs frames.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "chimora/chimora_ioctl.h"
#include "platform/board/clock.h"
#include "platform/board/dev_io.h"
#include "platform/dsp/poly_ring.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/board_side.h"
#include "platform/kernel/loader.h"
#include "platform/os/os.h"
#include "tests/support/temp_root.h"

namespace chimora_test {

inline std::string ReadAll(const char* path) {
  int fd = plat_open(path, O_RDONLY);
  if (fd < 0) return "errno " + std::to_string(errno);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = plat_read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  plat_close(fd);
  return out;
}

inline long WriteText(const char* path, const std::string& text) {
  int fd = plat_open(path, O_WRONLY);
  if (fd < 0) return -errno;
  ssize_t n = plat_write(fd, text.data(), text.size());
  plat_close(fd);
  return n < 0 ? -errno : n;
}

// Area n of the DSP's shared block, through the loaded kvd's export.
inline void* SharedArea(int n) {
  auto* fn = reinterpret_cast<void* (*)(int)>(dlsym(RTLD_DEFAULT, "SHAREDMEM_GetSharedMemPtr"));
  return fn != nullptr ? fn(n) : nullptr;
}

// One integer of /proc/sys/chimora.
inline long Sysctl(const std::string& name) {
  std::istringstream in(ReadAll(("/proc/sys/chimora/" + name).c_str()));
  long v = -1;
  in >> v;
  return v;
}

class ChimoraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    ASSERT_EQ(plat::os::ModuleLoad("kvd", ""), 0);
    ASSERT_EQ(plat::os::ModuleLoad("chimora", ""), 0);
    ASSERT_EQ(plat::kernel::MakeNode("/dev/chimora", chimora::kChimoraMajor, 0), 0);
    plat::board::Clock::SetVirtual(true);
  }

  void TearDown() override {
    for (int fd : fds_) plat_close(fd);
    plat::board::Clock::SetVirtual(false);
    plat::kernel::RemoveNode("/dev/chimora");
    auto mods = plat::kernel::LoadedModules();
    std::reverse(mods.begin(), mods.end());
    for (const auto& m : mods) EXPECT_EQ(plat::os::ModuleUnload(m), 0) << m;
  }

  int Open() {
    int fd = plat_open("/dev/chimora", O_RDWR);
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }
  void Close(int fd) {
    fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    plat_close(fd);
  }
  // 0 or -errno.
  static int Ioctl(int fd, unsigned cmd, void* arg = nullptr) {
    return plat_ioctl(fd, cmd, arg) < 0 ? -errno : 0;
  }
  static long Write(int fd, const std::string& bytes) {
    ssize_t n = plat_write(fd, bytes.data(), bytes.size());
    return n < 0 ? -errno : n;
  }
  static int SetSize(int fd, uint32_t size) { return Ioctl(fd, chimora::kIoctlSetFilesize, &size); }
  static uint32_t State(int fd) {
    uint32_t s = 99;
    EXPECT_EQ(Ioctl(fd, chimora::kIoctlGetState, &s), 0);
    return s;
  }
  // n DSP frames, their interrupts and the parser thread's work after them.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      plat::board::Clock::Advance(plat::dsp::kFrameNanos);
      plat::kernel::SyncIrqs();
    }
  }
  // Runs frames until the driver's state is s (at most n frames). Before
  // each frame the parser thread is given the time to keep a record in the
  // ring, so the DSP never runs dry because the test's clock ran ahead.
  static bool FramesUntilState(int fd, uint32_t s, int n) {
    const void* ring = SharedArea(static_cast<int>(plat::dsp::kPolyArea));
    for (int i = 0; i < n; ++i) {
      if (State(fd) == s) return true;
      for (int spin = 0; spin < 500 && State(fd) != s && RingEmpty(ring); ++spin) usleep(1000);
      if (State(fd) == s) return true;
      Frames(1);
    }
    for (int spin = 0; spin < 2000 && State(fd) != s; ++spin) usleep(1000);
    return State(fd) == s;
  }
  static bool RingEmpty(const void* ring) {
    return ring == nullptr ||
           plat::dsp::ShmGet16(ring, plat::dsp::kPolyWriteIndex) == plat::dsp::ShmGet16(ring, plat::dsp::kPolyReadIndex);
  }

  handset_testing::TempRoot root_{"chimora-test", false};
  std::vector<int> fds_;
};

}  // namespace chimora_test
