// The endpoint driver loaded in a root folder of the test's own, /dev/kvd0
// opened through the board's wrappers, and the driver's internal entry
// points looked up by name.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/kvdmsg/kvdmsg.h"
#include "kvd/uapi/kvd.h"
#include "kvd/kvdprop/kvd_device_ops.h"
#include "kvd/kvdprop/kvd_echo_ops.h"
#include "kvd/kvdprop/kvd_net_ops.h"
#include "kvd/kvdprop/kvd_prop.h"
#include "kvd/kvdprop/kvd_stream_ops.h"
#include "kvd/kvdprop/kvd_tone_ops.h"
#include "platform/board/clock.h"
#include "platform/board/dev_io.h"
#include "platform/dsp/shared_block.h"
#include "platform/kernel/board_side.h"
#include "platform/kernel/loader.h"
#include "platform/os/os.h"
#include "tests/support/temp_root.h"

namespace kvd_test {

template <class T>
T* Sym(const char* name) {
  return reinterpret_cast<T*>(dlsym(RTLD_DEFAULT, name));
}

// A read/write ioctl of type 'E', number nr, with the record size bits.
inline unsigned long Cmd(unsigned nr, size_t size) {
  return _IOC(_IOC_READ | _IOC_WRITE, kvd::kIoctlType, nr, static_cast<unsigned>(size));
}

// The loaded module's tables that tests replace entries of.
struct ModuleOps {
  kvd::KVD_STREAM_OPS* stream = nullptr;
  kvd::KVD_DEVICE_OPS* device = nullptr;
  KVD_DSP_FILTER_OPS* filters = nullptr;
  kvd::KVD_TONE_OPS* tone = nullptr;
  kvd::KVD_NET_OPS* net = nullptr;
  kvd::KVD_ECHO_OPS* echo = nullptr;
};

// Runs a call that waits for the DSP's frames while the board's virtual
// clock stands: on a thread of its own, the clock stepped a frame at a time
// (each step given a moment to be served) until the call returns. Gives the
// frames it took; fails after max frames.
template <class F>
int StepFramesUntilDone(F call, int* rc, int max = 2000) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    *rc = call();
    done = true;
  });
  int frames = 0;
  while (!done && frames < max) {
    plat::board::Clock::Advance(plat::dsp::kFrameNanos);
    plat::kernel::SyncIrqs();
    ++frames;
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (!done) {
    ADD_FAILURE() << "the call still waits after " << frames << " frames";
    // The clock runs again, so that the call can end and the thread be joined.
    plat::board::Clock::SetVirtual(false);
  }
  t.join();
  return frames;
}

class KvdTest : public ::testing::Test {
 protected:
  void SetUp() override { Load(""); }

  void Load(const std::string& args) {
    ASSERT_TRUE(root_.ok());
    load_rc_ = plat::os::ModuleLoad("kvd", args);
    if (load_rc_ != 0) return;
    ASSERT_EQ(plat::kernel::MakeNode("/dev/kvd0", 241, 0), 0);
    prop_ = Sym<kvd::KVD_PROP>("kvdProp");
    ops_.stream = Sym<kvd::KVD_STREAM_OPS>("kvdStreamOps");
    ops_.device = Sym<kvd::KVD_DEVICE_OPS>("kvdDeviceOps");
    ops_.filters = Sym<KVD_DSP_FILTER_OPS>("kvdDspFilterOps");
    ops_.tone = Sym<kvd::KVD_TONE_OPS>("kvdToneOps");
    ops_.net = Sym<kvd::KVD_NET_OPS>("kvdNetOps");
    ops_.echo = Sym<kvd::KVD_ECHO_OPS>("kvdEchoOps");
    ASSERT_NE(prop_, nullptr);
    for (const void* table : {static_cast<const void*>(ops_.stream), static_cast<const void*>(ops_.device),
                              static_cast<const void*>(ops_.filters), static_cast<const void*>(ops_.tone),
                              static_cast<const void*>(ops_.net), static_cast<const void*>(ops_.echo)})
      ASSERT_NE(table, nullptr);
  }

  void TearDown() override {
    for (int fd : fds_) plat_close(fd);
    plat::kernel::RemoveNode("/dev/kvd0");
    auto mods = plat::kernel::LoadedModules();
    std::reverse(mods.begin(), mods.end());
    // A client thread may still be closing its open (its release runs
    // before the module's count drops): a busy module is tried again.
    for (const auto& m : mods) {
      int rc = plat::os::ModuleUnload(m);
      for (int i = 0; i < 500 && rc == -EBUSY; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        rc = plat::os::ModuleUnload(m);
      }
      EXPECT_EQ(rc, 0) << m;
    }
  }

  int Open() {
    int fd = plat_open("/dev/kvd0", O_RDWR);
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }

  void Close(int fd) {
    fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    plat_close(fd);
  }

  template <class Rec>
  int Ioctl(int fd, unsigned nr, Rec* rec) {
    return plat_ioctl(fd, Cmd(nr, sizeof(Rec)), rec);
  }

  int Startup(int fd, kvd::UserAddr eventCb, kvd::UserAddr packetCb, int country = 0) {
    kvd::KvdStartupArgs a{eventCb, packetCb, country, 0};
    return Ioctl(fd, kvd::kCmdStartup, &a);
  }

  int Waitmsg(int fd, kvd::KVD_MSG* msg) { return plat_ioctl(fd, Cmd(kvd::kCmdWaitmsg, sizeof *msg), msg); }

  handset_testing::TempRoot root_{"kvd-test", false};
  int load_rc_ = 0;
  kvd::KVD_PROP* prop_ = nullptr;
  ModuleOps ops_;
  std::vector<int> fds_;
};

}  // namespace kvd_test
