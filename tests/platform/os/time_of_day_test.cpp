// The time-of-day seam: an emulated clock kept per root folder, the host's
// clock unchanged.
#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "os_fixture.h"

namespace {

using os_test::OsTest;

int64_t HostRealtimeSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

int64_t EmulatedSeconds() {
  timeval tv{};
  EXPECT_EQ(plat::os::GetTimeOfDay(&tv), 0);
  EXPECT_GE(tv.tv_usec, 0);
  EXPECT_LT(tv.tv_usec, 1000000);
  return tv.tv_sec;
}
using TimeOfDayTest = OsTest;

TEST_F(TimeOfDayTest, RoundTripLeavesTheHostClockAlone) {
  const int64_t host_before = HostRealtimeSeconds();
  EXPECT_NEAR(EmulatedSeconds(), host_before, 5);  // no offset yet
  const timeval when{1000000000, 500000};           // 2001-09-09
  ASSERT_EQ(plat::os::SetTimeOfDay(&when), 0);
  EXPECT_NEAR(EmulatedSeconds(), 1000000000, 5);
  const int64_t host_after = HostRealtimeSeconds();
  EXPECT_GE(host_after, host_before);
  EXPECT_LT(host_after - host_before, 60);
  // One file, no temporary left beside it.
  std::vector<std::string> board;
  for (auto& e : std::filesystem::directory_iterator(Host("/board")))
    board.push_back(e.path().filename());
  EXPECT_EQ(board, std::vector<std::string>{"timeofday"});
}

TEST_F(TimeOfDayTest, OffsetIsKeptPerRootFolder) {
  const timeval when{2000000000, 0};  // 2033
  ASSERT_EQ(plat::os::SetTimeOfDay(&when), 0);
  const std::string first = plat::fs::Root();

  // A second root folder has its own clock, read from its file at first use.
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(dir_ + "/other", &err)) << err;
  ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
  Write(Host("/board/timeofday"), "-3600000000\n");  // an hour behind the host
  EXPECT_NEAR(EmulatedSeconds(), HostRealtimeSeconds() - 3600, 5);

  // Back to the first: its offset comes from its file again.
  ASSERT_TRUE(plat::fs::SetRoot(first, &err)) << err;
  EXPECT_NEAR(EmulatedSeconds(), 2000000000, 5);
}

TEST_F(TimeOfDayTest, BadArgumentsAreRefused) {
  const timeval bad[] = {{0, 1000000}, {0, -1}, {-1, 0}};
  for (const auto& tv : bad) {
    errno = 0;
    EXPECT_EQ(plat::os::SetTimeOfDay(&tv), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  errno = 0;
  EXPECT_EQ(plat::os::SetTimeOfDay(nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  errno = 0;
  EXPECT_EQ(plat::os::GetTimeOfDay(nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  EXPECT_FALSE(Exists(Host("/board/timeofday")));
}

}  // namespace
