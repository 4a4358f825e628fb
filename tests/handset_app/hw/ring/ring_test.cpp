// The ringtone player's device side on the loaded ringtone driver: files
// reach /dev/chimora and play, the ringer gain follows the level and the
// path, and the check finds the end.
#include <string>
#include <vector>

#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/ring/ring.h"
#include "platform/board/board.h"
#include "platform/devices/board_devices.h"
#include "tests/chimora/chimora_test_util.h"

namespace {

using chimora_test::Sysctl;

// One track: a note of a quarter at 96 ticks a quarter, then the end.
const std::string kMidi =
    std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) +
    std::string("MTrk\0\0\0\x0C\0\x90\x3C\x64\x60\x80\x3C\0\0\xFF\x2F\0", 20);

class RingTest : public chimora_test::ChimoraTest {
 protected:
  void SetUp() override {
    ChimoraTest::SetUp();
    std::string err;
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    dpw_OpenPowerControl();
    fd_ = Open();
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    ring_Reset();
    dpw_ClosePowerControl();
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    ChimoraTest::TearDown();
  }
  const uint8_t* File() const { return reinterpret_cast<const uint8_t*>(kMidi.data()); }
  int fd_ = -1;  // the test's own look at the driver's state
};

TEST_F(RingTest, InitResetsTheDriversCounters) {
  ASSERT_EQ(chimora_test::WriteText("/proc/sys/chimora/cancelPlayEvt", "5"), 1);
  ring_Init();
  for (const char* name : {"cancelPlayEvt", "donePlayEvt", "playEvtDone", "swfifoempty", "unknownevt"})
    EXPECT_EQ(Sysctl(name), 0) << name;
}

TEST_F(RingTest, ARingtonePlaysUntilItsEndAndTheCheckFindsIt) {
  ring_Init();
  ASSERT_EQ(ring_Play(File(), 0, 10, static_cast<uint32_t>(kMidi.size()), 1), 0);
  EXPECT_EQ(smafplaying2.load(), 1);
  EXPECT_EQ(Sysctl("filesize"), static_cast<long>(kMidi.size()));
  EXPECT_GE(State(fd_), static_cast<uint32_t>(chimora::kStatePlaying));
  ring_CheckPlayback();
  EXPECT_EQ(smafplaying2.load(), 1);  // still playing
  ASSERT_TRUE(FramesUntilState(fd_, chimora::kStateIdle, 2000));
  ring_CheckPlayback();
  EXPECT_EQ(smafplaying2.load(), 0);
  EXPECT_EQ(ring_PlayEnd(), 1);  // nothing left to end
}

TEST_F(RingTest, RepeatedRingingLoopsUntilEnded) {
  ring_Init();
  ASSERT_EQ(ring_Play(File(), 1, 10, static_cast<uint32_t>(kMidi.size()), 1), 0);
  EXPECT_EQ(State(fd_), static_cast<uint32_t>(chimora::kStateLooping));
  Frames(400);  // past the note's end: still ringing
  EXPECT_GE(State(fd_), static_cast<uint32_t>(chimora::kStatePlaying));
  EXPECT_EQ(ring_PlayEnd(), 0);
  EXPECT_EQ(smafplaying2.load(), 0);
  EXPECT_TRUE(FramesUntilState(fd_, chimora::kStateIdle, 200));
}

// A length of 0 takes the length last read, once.
TEST_F(RingTest, LengthZeroTakesTheLastReadLength) {
  ring_Init();
  Sizeof_MIDI = static_cast<uint32_t>(kMidi.size());
  ASSERT_EQ(ring_Play(File(), 0, 10, 0, 1), 0);
  EXPECT_EQ(Sysctl("filesize"), static_cast<long>(kMidi.size()));
  EXPECT_EQ(Sizeof_MIDI.load(), 0u);
}

// A second ringtone cancels the first before it loads.
TEST_F(RingTest, ASecondRingtoneCancelsTheFirst) {
  ring_Init();
  ASSERT_EQ(ring_Play(File(), 1, 10, static_cast<uint32_t>(kMidi.size()), 1), 0);
  ASSERT_EQ(ring_Play(File(), 0, 10, static_cast<uint32_t>(kMidi.size()), 1), 0);
  EXPECT_EQ(State(fd_), static_cast<uint32_t>(chimora::kStatePlaying));
}

struct GainCase {
  RingPath path;
  int level;
  int db;
};

RingPath g_path = RingPath::kHandset;

TEST_F(RingTest, RingerGainFollowsLevelAndPath) {
  RingAudioPort port;
  port.current_path = [] { return g_path; };
  ring_InstallAudioPort(port);
  for (const GainCase& c : {GainCase{RingPath::kHandset, 2, -21}, GainCase{RingPath::kHandset, 30, 6},
                            GainCase{RingPath::kHandset, 0, -21}, GainCase{RingPath::kHeadset, 14, -15},
                            GainCase{RingPath::kHeadset, 40, 10}}) {
    SCOPED_TRACE(c.level);
    g_path = c.path;
    ring_SetRingerGain(c.level, 1);
    EXPECT_EQ(ring_DefaultGain(c.path), c.db);
  }
}

// Melody 0xA9 is refused during a call; 0xAB and 0x96 ring at the floor.
TEST_F(RingTest, CallRules) {
  RingAudioPort port;
  port.in_call = [] { return 1; };
  ring_InstallAudioPort(port);
  ring_Init();
  EXPECT_EQ(ring_Play(File(), 0, 30, static_cast<uint32_t>(kMidi.size()), 0xA9), -1);
  EXPECT_EQ(smafplaying2.load(), 0);
  ring_SetRingerGain(30, 0xAB);
  EXPECT_EQ(ring_DefaultGain(RingPath::kHandset), kRingHandsetFloorDb);
  ring_SetRingerGain(30, 1);
  EXPECT_EQ(ring_DefaultGain(RingPath::kHandset), 6);
}

// The end with the DSP shared restores the saved gains; a level asked for
// while playing is applied at the next check.
TEST_F(RingTest, CheckAppliesPendingLevelAndRestoresGains) {
  ring_Init();
  ASSERT_EQ(ring_Play(File(), 1, 30, static_cast<uint32_t>(kMidi.size()), 1), 0);
  EXPECT_EQ(ring_DefaultGain(RingPath::kHandset), 6);
  ring_SetPendingLevel(26);
  ring_CheckPlayback();
  EXPECT_EQ(ring_DefaultGain(RingPath::kHandset), 2);
  ASSERT_EQ(ring_PlayEnd(), 0);
  ASSERT_TRUE(FramesUntilState(fd_, chimora::kStateIdle, 200));
  // Only the ringtone holds the DSP: the ringer is muted.
  smafplaying2 = 1;
  ring_CheckPlayback();
  EXPECT_TRUE(ring_DefaultMuted());
}

}  // namespace
