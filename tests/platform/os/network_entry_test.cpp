// Entering the handset's network: never a namespace the process is in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/os/os.h"

namespace {

// The inode number of this entry identifies the network namespace, so equal results before and
// after a call mean that the process hasn't moved.
ino_t OwnNetns() {
  struct stat st {};
  EXPECT_EQ(stat("/proc/self/ns/net", &st), 0);
  return st.st_ino;
}

TEST(EnterNetwork, RefusesNamespacesThatAreNotNewOnesAndStaysWhereItWas) {
  const ino_t own = OwnNetns();
  struct Case {
    pid_t handset, air;
    const char* what;
  } cases[] = {
      {getpid(), getpid(), "one process for both"},
      {getpid(), getppid(), "both in our own namespace"},
      {1, getpid(), "pid 1"},
      {0, 0, "no process"},
  };
  for (const Case& c : cases) {
    int fd = -1;
    ino_t host = 0;
    std::string err;
    EXPECT_FALSE(plat::os::EnterNetwork(c.handset, c.air, &fd, &host, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
    EXPECT_EQ(fd, -1) << c.what;
    // Compared after each case, so that a call that switched namespace before it failed shows up
    // at the case that caused it.
    EXPECT_EQ(OwnNetns(), own) << c.what;
  }
}

}  // namespace
