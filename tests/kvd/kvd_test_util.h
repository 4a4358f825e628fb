// The endpoint driver loaded in a root folder of the test's own, /dev/kvd0
// opened through the board's wrappers, and the driver's internal entry
// points looked up by name.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kvd/kvdmsg/kvdmsg.h"
#include "kvd/kvdprop/kvd_prop.h"
#include "kvd/kvdprop/kvd_seams.h"
#include "kvd/uapi/kvd.h"
#include "platform/board/dev_io.h"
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

class KvdTest : public ::testing::Test {
 protected:
  void SetUp() override { Load(""); }

  void Load(const std::string& args) {
    ASSERT_TRUE(root_.ok());
    load_rc_ = plat::os::ModuleLoad("kvd", args);
    if (load_rc_ != 0) return;
    ASSERT_EQ(plat::kernel::MakeNode("/dev/kvd0", 241, 0), 0);
    prop_ = Sym<kvd::KVD_PROP>("kvdProp");
    seams_ = Sym<kvd::KVD_SEAMS>("kvdSeams");
    ASSERT_NE(prop_, nullptr);
    ASSERT_NE(seams_, nullptr);
  }

  void TearDown() override {
    for (int fd : fds_) plat_close(fd);
    plat::kernel::RemoveNode("/dev/kvd0");
    auto mods = plat::kernel::LoadedModules();
    std::reverse(mods.begin(), mods.end());
    for (const auto& m : mods) EXPECT_EQ(plat::os::ModuleUnload(m), 0) << m;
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
  kvd::KVD_SEAMS* seams_ = nullptr;
  std::vector<int> fds_;
};

}  // namespace kvd_test
