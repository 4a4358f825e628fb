// The test device itself: its persistent copy survives a kill in the
// middle of a write, its virtual clock fires the engine's timers, and its
// phone book, clipboard, submissions and frame behave as the engine's
// callers expect.
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_root.h"

namespace {

// A path that cannot be opened gives an empty vector, because the stream iterator is at its end at
// once. A missing file and an empty one therefore look the same to the tests below.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TestDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    device_.Install();
  }
  void TearDown() override { device_.Uninstall(); }
  // Declared before device_, which is built from its path; members are constructed in declaration
  // order and destroyed in reverse.
  handset_testing::TempDir dir_{"tsn-device"};
  tsn_test::TestDevice device_{dir_.path()};
};

// A child process rewrites the store without pause and is killed at a random moment, twenty times
// over. After each kill the parent compares the file on disk with both images.
TEST_F(TestDeviceTest, AKillDuringPersistLeavesTheOldOrTheNewImage) {
  // The two images differ in every byte, so a file holding part of each, or a shortened one,
  // equals neither.
  const std::vector<uint8_t> a(64 * 1024, 0xAA);
  const std::vector<uint8_t> b(64 * 1024, 0xBB);
  // Written before the first fork, so that a child killed before it has stored anything still
  // leaves a complete image behind.
  ASSERT_TRUE(device_.Persist(a.data(), static_cast<uint32_t>(a.size())));
  // The fixed seed gives the same sequence of delays on each run, though where the kill lands
  // still depends on scheduling.
  std::mt19937 random(61);
  for (int round = 0; round < 20; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child must not leave this loop: it would return into the test framework and run on as
      // a second copy of the test program.
      for (;;) {
        device_.Persist(b.data(), static_cast<uint32_t>(b.size()));
        device_.Persist(a.data(), static_cast<uint32_t>(a.size()));
      }
    }
    // Waits 0 to 19999 microseconds, so that kills fall at different points of the child's write
    // cycle.
    usleep(static_cast<useconds_t>(random() % 20000));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting for the child ensures that it has ended before the store is read, and leaves no
    // zombie process between rounds.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::vector<uint8_t> kept = ReadFile(device_.StorePath());
    EXPECT_TRUE(kept == a || kept == b) << "round " << round << ": " << kept.size() << " bytes";
  }
}

// The cases share one store and depend on their order: the first read fails because nothing is
// written yet, the write gives the second read its data, and the erase comes last so that the
// store reads as empty at the end.
TEST_F(TestDeviceTest, FlashRequestsPostTheirCompletion) {
  const TsnDeviceOps& ops = tsn_DeviceOps();
  std::vector<uint8_t> image(32, 7);
  DeviceMemoryRequest request{image.data(), 32, 0};
  struct Case {
    const char* name;
    bool refuse;
    bool fail;
    int (*call)(void*);
    // What the call itself returns: 0 when the request is taken, 1 when it is refused. A failure
    // of a request that was taken shows only in the posted event.
    int answer;
    uint32_t posted;
  };
  const Case cases[] = {
      {"read without a copy", false, false, ops.DeviceReadMemoryAsync, 0, tsn_test::kEventStoreFailed},
      {"write", false, false, ops.DevicePersistMemoryAsync, 0, tsn_test::kEventStoreDone},
      {"read", false, false, ops.DeviceReadMemoryAsync, 0, tsn_test::kEventStoreDone},
      {"failed write", false, true, ops.DevicePersistMemoryAsync, 0, tsn_test::kEventStoreFailed},
      {"refused write", true, false, ops.DevicePersistMemoryAsync, 1, 0},
      {"erase", false, false, ops.DeviceEraseMemoryAsync, 0, tsn_test::kEventStoreDone},
  };
  for (const Case& c : cases) {
    device_.refuseFlash = c.refuse;
    device_.failFlash = c.fail;
    std::vector<uint32_t> seen;
    // The callback refers to this round's vector, so it is set anew in each round before the call.
    device_.post = [&](uint32_t type, uint32_t, uintptr_t) {
      seen.push_back(type);
      return 0u;
    };
    EXPECT_EQ(c.call(&request), c.answer) << c.name;
    EXPECT_TRUE(seen.empty()) << c.name << ": posted before Deliver";
    device_.Deliver();
    // A refused request must post nothing at all, not even a failure; a request that was taken
    // posts exactly one event.
    EXPECT_EQ(seen, c.answer == 0 ? std::vector<uint32_t>{c.posted} : std::vector<uint32_t>{}) << c.name;
  }
  EXPECT_TRUE(ReadFile(device_.StorePath()).empty());
}

TEST_F(TestDeviceTest, TimersExpireOnTheVirtualClock) {
  const TsnDeviceOps& ops = tsn_DeviceOps();
  // The second argument selects repetition: 0 fires once, 1 fires again after each period. Periods
  // are in milliseconds.
  const uint8_t guard = ops.DeviceCreateTimer(20000, 0);
  const uint8_t scroll = ops.DeviceCreateTimer(1000, 1);
  ASSERT_NE(guard, 0);
  ASSERT_NE(scroll, 0);
  ASSERT_NE(guard, scroll);
  // One millisecond short of the guard's 20000, so only the scroll timer has come due, at 1000,
  // 2000 and so on to 19000: 19 events.
  device_.Advance(19999);
  int scrolls = 0;
  for (const auto& e : device_.Pending()) {
    EXPECT_EQ(e.type, tsn_test::kEventTimer);
    EXPECT_EQ(e.param, 0u);
    EXPECT_EQ(e.data, scroll);
    ++scrolls;
  }
  EXPECT_EQ(scrolls, 19);
  // Empties the queue, so that the next count holds only what the last millisecond adds.
  device_.Deliver();
  device_.Advance(1);
  ASSERT_EQ(device_.Pending().size(), 2u);  // both due at 20 s
  device_.Deliver();
  // The one-shot guard is gone once it has fired; the repeating timer remains until it is killed.
  EXPECT_EQ(device_.ActiveTimers(), 1);
  ops.DeviceKillTimer(scroll);
  device_.Advance(5000);
  EXPECT_TRUE(device_.Pending().empty());
  // 19999 + 1 + 5000 milliseconds make 25 whole seconds.
  EXPECT_EQ(device_.seconds, 25u);
  uint32_t now = 0;
  ops.DeviceGetTime(&now);
  EXPECT_EQ(now, 25u);
}

// The last argument of the call moves through the book: 0 goes to the first entry, 1 to the next,
// 2 to the previous. An empty book answers 5.
TEST_F(TestDeviceTest, PhoneBookPagesThroughItsEntries) {
  const TsnDeviceOps& ops = tsn_DeviceOps();
  for (size_t n : {0u, 1u, 3u}) {
    device_.phoneBook.clear();
    for (size_t i = 0; i < n; ++i) {
      device_.phoneBook.push_back({u"Name" + std::u16string(1, char16_t(u'A' + i)), "+4912" + std::to_string(i)});
    }
    uint16_t name[51];
    char number[34];
    const int first = ops.DevicePhoneBook(0, name, number, 0);
    if (n == 0) {
      EXPECT_EQ(first, 5);
      continue;
    }
    ASSERT_EQ(first, 0);
    EXPECT_EQ(std::string(number), "+49120");
    int forward = 0;
    while (ops.DevicePhoneBook(0, name, number, 1) == 0) ++forward;
    // The first entry is already read, so three entries allow two steps before the call reports
    // the end.
    EXPECT_EQ(forward, static_cast<int>(n) - 1);
    // The step that failed at the end has left the last entry's name in the buffer.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), u"Name" + std::u16string(1, char16_t(u'A' + n - 1)));
    int back = 0;
    while (ops.DevicePhoneBook(0, nullptr, number, 2) == 0) ++back;
    EXPECT_EQ(back, static_cast<int>(n) - 1);
    EXPECT_EQ(std::string(number), "+49120");
  }
}

TEST_F(TestDeviceTest, ClipboardTextsIdentityAndSubmissions) {
  const TsnDeviceOps& ops = tsn_DeviceOps();
  EXPECT_EQ(ops.DeviceQueryClipboard(), 0u);
  const uint16_t hello[] = {'h', 'e', 'l', 'l', 'o'};
  // Clipboard sizes count bytes: five 16-bit characters are 10, and the 6 read back below are the
  // first three.
  EXPECT_EQ(ops.DeviceCopyToClipboard(10, hello), 0u);
  EXPECT_EQ(ops.DeviceQueryClipboard(), 10u);
  uint16_t out[3] = {};
  EXPECT_EQ(ops.DeviceCopyFromClipboard(6, out), 0u);
  EXPECT_EQ(out[2], 'l');
  EXPECT_EQ(ops.DeviceGetResourceString(3), nullptr);
  device_.texts[3] = u"Inbox";
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ops.DeviceGetResourceString(3))), u"Inbox");
  device_.imei = "490154203237518";
  // Fifteen digits and the terminating zero that the string conversion below relies on.
  uint8_t identity[16];
  ops.DeviceGetIMEI(identity);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(identity)), device_.imei);
  device_.keyChars[2] = u"abc2";
  // A second argument of 1 starts at the key's first character; 0 steps on and wraps round after
  // the last.
  EXPECT_EQ(ops.DeviceGetNextChar(2, 1), u'a');
  EXPECT_EQ(ops.DeviceGetNextChar(2, 0), u'b');
  EXPECT_EQ(ops.DeviceGetNextChar(2, 0), u'c');
  EXPECT_EQ(ops.DeviceGetNextChar(2, 0), u'2');
  EXPECT_EQ(ops.DeviceGetNextChar(2, 0), u'a');
  EXPECT_EQ(ops.DeviceGetNextChar(3, 1), 0);
  EXPECT_EQ(ops.DeviceGetKeyTimerInterval(), 1000u);
  const uint8_t tpdu[] = {0x01, 0x00, 0x03};
  EXPECT_EQ(ops.DeviceSubmitSmsTpdu(tpdu, 3), 1);
  device_.acceptSubmissions = false;
  EXPECT_EQ(ops.DeviceSubmitSmsTpdu(tpdu, 3), 0);
  // The refused submission is not recorded.
  ASSERT_EQ(device_.submitted.size(), 1u);
  EXPECT_EQ(device_.submitted[0].size(), 3u);
}

TEST_F(TestDeviceTest, FrameIsWrittenAsPng) {
  const TsnDeviceOps& ops = tsn_DeviceOps();
  DeviceRect client{};
  ops.DeviceGetClientRect(&client);
  EXPECT_EQ(client.bottomX, 127);
  // Ten rows of the full 128-pixel width at the top, as the pixels checked in rows 5 and 20 show.
  const DeviceRegion bar{0, 0, 10, 128};
  ops.DeviceClearRegion(&bar, 1);
  // One row of 16 pixels with only the first and last set, so drawing at x 100 inks x 100 and 115.
  const uint8_t glyph[] = {0x80, 0x01};
  const DeviceBitmap bitmap{1, 16, glyph, 1};
  const DevicePoint at{100, 120};
  ops.DeviceDrawRawBits(&at, &bitmap);
  const uint16_t text[] = {'I', 'n', 'b', 'o', 'x'};
  uint16_t width = 0, height = 0;
  ops.DeviceTextMeasure(text, 5, 0, &width, &height);
  EXPECT_GT(width, 15);
  EXPECT_GT(height, 8);
  const DevicePoint textAt{4, 40};
  ops.DeviceDrawText(&textAt, text, 5, 0);
  ASSERT_EQ(device_.drawnTexts.size(), 1u);
  // Counts black pixels inside the measured box only, which starts at row 40, well below the bar.
  int ink = 0;
  for (int y = 40; y < 40 + height; ++y) {
    for (int x = 4; x < 4 + width; ++x) ink += device_.frame.pixels[size_t(y) * 128 + size_t(x)] == 0 ? 1 : 0;
  }
  EXPECT_GT(ink, 20);
  const std::string path = dir_.path() + "/frame.png";
  std::string err;
  ASSERT_TRUE(device_.WriteFrame(path, &err)) << err;
  plat::png::Picture565 back;
  ASSERT_TRUE(plat::png::ReadRgb565(path, &back, &err)) << err;
  ASSERT_EQ(back.width, 128);
  EXPECT_EQ(back.pixels[5 * 128 + 64], 0x0000);
  EXPECT_EQ(back.pixels[20 * 128 + 64], 0xFFFF);
  EXPECT_EQ(back.pixels[120 * 128 + 100], 0x0000);
  EXPECT_EQ(back.pixels[120 * 128 + 101], 0xFFFF);
  EXPECT_EQ(back.pixels[120 * 128 + 115], 0x0000);
}

}  // namespace
