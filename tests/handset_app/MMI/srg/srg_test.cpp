// The voice-memo module on a small kernel: the sound recorder and the MMI
// are side processes that record what reaches them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "handset_app/BB/sr/sr.h"
#include "handset_app/MMI/srg/srg.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/spawn.h"

namespace {

constexpr uint8_t kTask = kRtkProcessTask[PID_SR];
using Side = handset_testing::SideTask<kTask, handset_testing::Recorded<PID_MMI>, handset_testing::Recorded<PID_SR>>;
constexpr RtkTaskDefinition kIdle(const char* name) { return {name, 1, 4096, nullptr, 0xFF, 0xFF}; }
const RtkTaskDefinition kTasks[] = {
    {"Task0", 1, 4096, nullptr, 0xFD, 0xFF}, kIdle("Task1"), kIdle("Task2"), kIdle("Task3"), kIdle("Task4"),
    kIdle("Task5"), kIdle("Task6"), kIdle("Task7"), kIdle("Task8"), kIdle("Task9"), kIdle("Task10"),
    Side::Definition("RtkTask11", 80),
};
static_assert(kTask == 11);
struct Processes {
  RtkProcessIndex rows[PID_SR + 1]{};
  Processes() { Side::Place(rows); }
};
const Processes kProcesses;

uint8_t g_volume_sent = 0xFF;

class SrgTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    handset_testing::MessageRecorder::Get().Clear();
    RtkInitWithTables(handset_testing::KernelTables(kTasks, 12, kProcesses.rows, PID_SR + 1).Program());
    srg_FreeBuffer();
    srg0_0init();
    g_volume_sent = 0xFF;
    srg_InstallPort(SrgPort{nullptr, [](uint8_t v) {
                              g_volume_sent = v;
                              return 0;
                            }});
  }
  void TearDown() override {
    srg_FreeBuffer();
    RtkStop();
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }
  static std::vector<handset_testing::RecordedMessage> Wait(size_t n) {
    return handset_testing::MessageRecorder::Get().Wait(n);
  }
  // A reply as the MMI hands it to the module: a kernel block.
  static void Reply(uint16_t operation, uint8_t type, RtkMessageId id, uint32_t size) {
    auto* m = static_cast<SrRecordCnf*>(RtkGetMemory(sizeof(SrRecordCnf)));
    ASSERT_NE(m, nullptr);
    m->head.op = id;
    m->size = size;
    srg0_2rp(operation, type, &m->head);
    RtkReleaseMemory(m);
  }
};

// Each recording frees the clip before it takes a new one of the maximum
// plus the magic, and asks for mode 2 into the bytes after the magic.
TEST_F(SrgTest, RecordingsTakeAFreshBufferEachTime) {
  srg0_1bs(2, 0);
  auto got = Wait(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pid, PID_SR);
  EXPECT_EQ(got[0].op, MOBI_AMR_RAM_RECORD_REQ);
  const auto req = got[0].as<SrRecordReq>();
  ASSERT_NE(srg_buffer, nullptr);
  EXPECT_EQ(std::memcmp(srg_buffer, "#!AMR\n", 6), 0);
  EXPECT_EQ(req.buffer, srg_buffer + 6);
  EXPECT_EQ(req.max_bytes, 48000u);
  EXPECT_EQ(req.mode, 2);
  Reply(2, 4, MOBI_AMR_RAM_BEGIN_IND, 0);
  EXPECT_EQ(srg_VoiceState(), kSrgVoiceRecording);
  Reply(4, 1, MOBI_AMR_RAM_RECORD_CNF, 4196);
  EXPECT_EQ(v_srg_size, 4202u);
  EXPECT_EQ(srg_VoiceState(), kSrgVoiceNone);

  srg0_1bs(2, 0);
  got = Wait(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(v_srg_size, 0u);
  EXPECT_EQ(got[1].as<SrRecordReq>().buffer, srg_buffer + 6);
  // A refused recording: the record confirmation in place of the begin.
  Reply(2, 1, MOBI_AMR_RAM_RECORD_CNF, 0);
  EXPECT_EQ(v_srg_size, 6u);
}

TEST_F(SrgTest, PlaybackWithoutAClipTakesTheErrorLink) {
  srg0_1bs(8, 0);
  auto got = Wait(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pid, PID_MMI);
  EXPECT_EQ(got[0].op, MOBI_AMR_RAM_PLAYBACK_CNF);  // operation 8's error
  // A clip of magic only is no clip either.
  srg0_1bs(1, 0);
  Reply(1, 1, MOBI_AMR_RAM_RECORD_CNF, 0);
  srg0_1bs(7, 0);
  got = Wait(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].pid, PID_MMI);
  EXPECT_EQ(got[2].op, MOBI_AMR_RAM_PLAYBACK_ERR);
}

TEST_F(SrgTest, PlaybackSendsTheFramesAfterTheMagic) {
  srg0_1bs(2, 0);
  Reply(4, 1, MOBI_AMR_RAM_RECORD_CNF, 320);
  srg0_1bs(8, 0);
  const auto got = Wait(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].pid, PID_SR);
  ASSERT_EQ(got[1].op, MOBI_AMR_RAM_PLAYBACK_REQ);
  const auto req = got[1].as<SrPlaybackReq>();
  EXPECT_EQ(req.buffer, srg_buffer + 6);
  EXPECT_EQ(req.length, 320u);
  gv_Amr_Play_Volume = 3;
  Reply(8, 4, MOBI_AMR_RAM_BEGIN_IND, 0);
  EXPECT_EQ(srg_VoiceState(), kSrgVoicePlaying);
  EXPECT_EQ(g_volume_sent, 3);
  srg_FreeBuffer();
  EXPECT_EQ(srg_buffer, nullptr);
  EXPECT_EQ(v_srg_size, 0u);
}

// The memo screens' test 2 holds while a run goes on: from the begin of a
// recording or playback to its stop's confirmation or its own end.
TEST_F(SrgTest, TheRunTestFollowsTheRunsToTheirEnds) {
  struct Step {
    uint16_t operation;
    uint8_t type;
    RtkMessageId id;
    uint8_t running;
  };
  const Step steps[] = {
      {2, 4, MOBI_AMR_RAM_BEGIN_IND, 1},    // recording
      {3, 1, MOBI_AMR_RAM_RECORD_CNF, 0},   // full: its own end
      {2, 4, MOBI_AMR_RAM_BEGIN_IND, 1},
      {4, 1, MOBI_AMR_RAM_RECORD_CNF, 0},   // stopped
      {8, 4, MOBI_AMR_RAM_BEGIN_IND, 1},    // playing
      {9, 1, MOBI_AMR_RAM_PLAYBACK_CNF, 0}, // played to its end
      {8, 4, MOBI_AMR_RAM_BEGIN_IND, 1},
      {10, 1, MOBI_AMR_RAM_PLAYBACK_CNF, 0},  // stopped
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.operation);
    Reply(st.operation, st.type, st.id, 320);
    EXPECT_EQ(srg0_4if(kSrgIfRunning, 0, nullptr), st.running);
  }
}

// The clip saved as an AMR file: the magic and the frames, refused with no
// clip and while a run goes on.
TEST_F(SrgTest, TheClipIsSavedAsAnAmrFile) {
  std::filesystem::create_directories(root_ + "/home");
  EXPECT_EQ(srg_SaveClip(kSrgClipPath), -1);
  srg0_1bs(2, 0);
  Wait(1);
  ASSERT_NE(srg_buffer, nullptr);
  for (int i = 0; i < 32; ++i) srg_buffer[6 + i] = static_cast<uint8_t>(i);
  Reply(2, 4, MOBI_AMR_RAM_BEGIN_IND, 0);
  EXPECT_EQ(srg_SaveClip(kSrgClipPath), -1);
  Reply(4, 1, MOBI_AMR_RAM_RECORD_CNF, 32);
  ASSERT_EQ(srg_SaveClip(kSrgClipPath), 0);
  std::string want = "#!AMR\n";
  for (int i = 0; i < 32; ++i) want += static_cast<char>(i);
  EXPECT_EQ(handset_testing::ReadWholeFile(root_ + kSrgClipPath), want);
}

TEST(Srg, NameCondition) {
  struct Case {
    const char* name;
    uint16_t operand;
    uint8_t want;
  };
  const Case cases[] = {
      {"a/b", 1, 1}, {"a/b", 0, 0}, {"a\\b", 1, 1}, {"a\\b", 0, 0}, {"memo", 1, 0}, {"memo", 0, 1}, {nullptr, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(srg0_4if(1, c.operand, c.name), c.want) << (c.name ? c.name : "(none)");
  EXPECT_EQ(srg0_4if(8, 0, nullptr), 1);
  EXPECT_EQ(srg0_4if(2, 0, "a/b"), 0);
}

TEST(Srg, RecordTime) {
  const std::pair<uint32_t, const char*> cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3661, "01:01:01"},
                                                    {360000, "01:00:00"}};
  for (const auto& [seconds, want] : cases) {
    char out[9];
    srg_FormatRecordTime(seconds, out);
    EXPECT_STREQ(out, want) << seconds;
  }
}

}  // namespace
