/*
 * Checks four small devices on a fresh board, through their nodes and through the direct
 * accessors, control commands or callback that see the same state. An ADC count is read as two
 * bytes, a version table is gathered over several writes and takes effect at close, control
 * requests are logged with their results, and audio route changes are passed to a listener. The
 * table and the listener both outlast a restart of the devices, which two of the tests bring about
 * by unregistering and registering them again.
 */
#include <arpa/inet.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/board/control.h"
#include "platform/board/dev_io.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/halaudio_device.h"
#include "devices_test_util.h"

namespace plat::devices {
namespace {

using plat::board::RunControlCommand;

using AdcTest = testing::BoardFixture;

TEST_F(AdcTest, ReadGivesTheSetCountBigEndian) {
  ASSERT_TRUE(RunControlCommand("adc 5 0x1234").ok);
  int fd = plat_open("/dev/auxadc5", O_RDONLY);
  ASSERT_GE(fd, 0);
  uint8_t b[4] = {};
  ASSERT_EQ(plat_read(fd, b, sizeof b), 2);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
  // One byte cannot hold the 16-bit count, so the read is refused rather than cut short.
  EXPECT_EQ(plat_read(fd, b, 1), -1);
  EXPECT_EQ(errno, EINVAL);
  plat_close(fd);
  EXPECT_EQ(AdcValue(5), 0x1234);

  // Channels 0 and 6 are refused, 65536 is one more than 16 bits hold, and the last two lack a
  // number or a channel.
  for (const char* bad : {"adc 0 1", "adc 6 1", "adc 1 65536", "adc 1 x", "adc"}) {
    EXPECT_FALSE(RunControlCommand(bad).ok) << bad;
  }
  auto r = RunControlCommand("adc 5");
  ASSERT_TRUE(r.ok);
  // The count was set in hex but is listed in decimal: 0x1234 is 4660.
  EXPECT_EQ(r.lines, std::vector<std::string>{"4660"});
}

class VersionTableTest : public testing::BoardFixture {
 protected:
  std::vector<uint8_t> ReadAll() {
    int fd = plat_open("/dev/mtdb-ctrl", O_RDONLY);
    EXPECT_GE(fd, 0);
    std::vector<uint8_t> out;
    // The table is taken in pieces of up to 1000 bytes, so the node has to keep a position between
    // reads. The loop ends at zero or at an error; an error therefore shows up as a short table.
    uint8_t buf[1000];
    ssize_t n;
    while ((n = plat_read(fd, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    plat_close(fd);
    return out;
  }
  static std::string Value(const std::vector<uint8_t>& t, size_t n) {
    const char* v = reinterpret_cast<const char*>(&t[kVersionEntryOffset + n * kVersionEntrySize + kVersionNameSize]);
    // The length is bounded by the field, so a value that fills it without a terminator does not
    // run into the next entry.
    return std::string(v, strnlen(v, kVersionValueSize));
  }
};

TEST_F(VersionTableTest, TheDefaultTableHoldsTheSoftwareVersionInEntryTwo) {
  auto t = ReadAll();
  ASSERT_EQ(t.size(), kVersionTableSize);
  // The entry count is a big-endian word at byte 12. Entries are numbered from 0, so entry 2 needs
  // a count of at least 3.
  uint32_t count = (t[12] << 24) | (t[13] << 16) | (t[14] << 8) | t[15];
  EXPECT_GE(count, 3u);
  EXPECT_LE(count, kVersionMaxEntries);
  EXPECT_EQ(Value(t, 2), "0.1.0");
}

TEST_F(VersionTableTest, AWrittenTableReplacesTheOldOneAtCloseAndOutlivesTheProgram) {
  auto t = DefaultVersionTable();
  std::strcpy(reinterpret_cast<char*>(&t[kVersionEntryOffset + 2 * kVersionEntrySize + kVersionNameSize]), "0.2.0");
  int fd = plat_open("/dev/mtdb-ctrl", O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(plat_write(fd, t.data(), 1000), 1000);
  // ReadAll opens a second descriptor while the writer is still open, and still gets the old
  // table.
  EXPECT_EQ(Value(ReadAll(), 2), "0.1.0");  // not before the close
  ASSERT_EQ(plat_write(fd, t.data() + 1000, t.size() - 1000), static_cast<ssize_t>(t.size() - 1000));
  // The table is full by now, so a single further byte is refused. That failure does not spoil the
  // bytes already taken: the close below still succeeds and puts the new table in place.
  EXPECT_EQ(plat_write(fd, t.data(), 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  ASSERT_EQ(plat_close(fd), 0);
  EXPECT_EQ(Value(ReadAll(), 2), "0.2.0");

  // A restarted program finds the board's flash as it was left.
  UnregisterBoardDevices();
  // The temporary root stays in place between the two calls, so the new registration can find what
  // the old one stored. The whole table is compared, not just the changed entry.
  ASSERT_TRUE(RegisterBoardDevices());
  EXPECT_EQ(VersionTable(), t);
}

TEST_F(VersionTableTest, OpensAreCheckedForTheirDirection) {
  int fd = plat_open("/dev/mtdb-ctrl", O_RDONLY);
  ASSERT_GE(fd, 0);
  uint8_t b = 0;
  EXPECT_EQ(plat_write(fd, &b, 1), -1);
  EXPECT_EQ(errno, EBADF);
  plat_close(fd);
  fd = plat_open("/dev/mtdb-ctrl", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(plat_read(fd, &b, 1), -1);
  EXPECT_EQ(errno, EBADF);
  plat_close(fd);
}

using ComctlTest = testing::BoardFixture;

TEST_F(ComctlTest, RequestsAreRecordedAndTheSleepControlChecked) {
  int fd = plat_open("/dev/comctl", O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(plat_ioctl(fd, kComctlVibratorOn, 10), 0);
  EXPECT_TRUE(ComctlVibratorOn());
  EXPECT_EQ(plat_ioctl(fd, kComctlVibratorOff, 10), 0);
  EXPECT_EQ(plat_ioctl(fd, kComctlSleep, 1), 0);
  EXPECT_TRUE(ComctlSleepAllowed());
  EXPECT_EQ(plat_ioctl(fd, kComctlSleep, 2), -1);
  EXPECT_EQ(errno, EINVAL);
  // The refused value 2 leaves the earlier permission as it was.
  EXPECT_TRUE(ComctlSleepAllowed());
  EXPECT_EQ(plat_ioctl(fd, kComctlSleep, 0), 0);
  EXPECT_FALSE(ComctlSleepAllowed());
  EXPECT_EQ(plat_ioctl(fd, 0x5882, 0), -1);
  plat_close(fd);

  auto r = ComctlRequests();
  // Six ioctls were made and all six are logged in call order, including the two that failed.
  // Index 3 is the sleep request with argument 2; the log keeps the negative error number, where
  // the caller saw -1 and errno.
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].request, kComctlVibratorOn);
  EXPECT_EQ(r[0].arg, 10u);
  EXPECT_EQ(r[3].arg, 2u);
  EXPECT_EQ(r[3].result, -EINVAL);
  EXPECT_FALSE(ComctlVibratorOn());
}

// The routes a listener is told: the status now when it is set, each
// change of ids or gains, nothing for a refused or reading request, and a
// fresh board's status.
std::vector<HalAudioStatus> g_heard;
void Heard(const HalAudioStatus& s) { g_heard.push_back(s); }

using HalAudioListenerTest = testing::BoardFixture;

TEST_F(HalAudioListenerTest, HearsEachRouteChange) {
  // The list is global because the listener is a plain function, so whatever an earlier run left
  // in it has to go first.
  g_heard.clear();
  SetHalAudioRouteListener(Heard);
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].voiceOutput, HalOutput::kEarpiece);
  const int fd = plat_open(HalAudioDevice::kNode, O_RDWR);
  ASSERT_GE(fd, 0);
  auto gain = [&](unsigned long req, int32_t path, int32_t analog) {
    // The gain record is three 32-bit words in network byte order: the path, the analog gain and a
    // zero.
    uint32_t rec[3] = {htonl(static_cast<uint32_t>(path)), htonl(static_cast<uint32_t>(analog)), 0};
    return plat_ioctl(fd, req, rec);
  };
  EXPECT_EQ(gain(kHalAudioSetGain, kHalPathOutput, 0), 0);
  ASSERT_EQ(g_heard.size(), 2u);
  EXPECT_EQ(g_heard[1].voiceOutput, HalOutput::kLoudspeaker);
  EXPECT_EQ(g_heard[1].ringerOutput, HalOutput::kLoudspeaker);
  // Only the voice route moves to the headset; the ringer keeps the loudspeaker that the gain
  // change gave it.
  EXPECT_EQ(plat_ioctl(fd, kHalAudioHeadsetVoiceId, 1), 0);
  ASSERT_EQ(g_heard.size(), 3u);
  EXPECT_EQ(g_heard[2].voiceOutput, HalOutput::kHeadset);
  EXPECT_EQ(g_heard[2].ringerOutput, HalOutput::kLoudspeaker);
  // Refused, or only read: nothing changed.
  EXPECT_EQ(gain(kHalAudioSetGain, 7, 0), -1);
  EXPECT_EQ(plat_ioctl(fd, kHalAudioHandsetVoiceId, 2), -1);
  EXPECT_EQ(gain(kHalAudioGetGain, kHalPathOutput, 0), 0);
  EXPECT_EQ(g_heard.size(), 3u);
  plat_close(fd);

  // Another board: the listener hears its fresh status.
  UnregisterBoardDevices();
  std::string err;
  ASSERT_TRUE(RegisterBoardDevices(&err)) << err;
  // The restart may report more than one status, so only a minimum is checked and the last one
  // heard is compared.
  ASSERT_GE(g_heard.size(), 4u);
  EXPECT_EQ(g_heard.back().voiceOutput, HalOutput::kEarpiece);
  EXPECT_EQ(g_heard.back().gains[kHalPathOutput].analog, HalAudioStatus{}.gains[kHalPathOutput].analog);
  // The listener survives a change of board, as just shown, so it has to be taken off here or the
  // boards of later tests would go on calling it.
  SetHalAudioRouteListener(nullptr);
}

}  // namespace
}  // namespace plat::devices
