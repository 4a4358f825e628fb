// The voice recording requests on a small kernel: process 6 records what
// reaches it; the sound recorder's history keeps the event codes.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "handset_app/hw/vbq/vbq.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/hw/vbq/sr_history.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

struct Got {
  RtkMessageId id;
  RtkProcessAddress from;
  uint16_t length;
  void* destination;
  std::atomic<uint8_t>* flag;
};

// What the test reads of a request: its id, sender, size and the pointer it
// carries.
Got Read(const handset_testing::RecordedMessage& m) {
  Got got{m.op, m.tx(), m.length(), nullptr, nullptr};
  if (m.op == MOBI_HAU_VBQ_START_RECORD_REQ) got.destination = m.as<VbqStartRecordReq>().destination;
  if (m.op == MOBI_HAU_VBQ_START_PLAYBACK_REQ) got.destination = m.as<VbqStartPlaybackReq>().destination;
  if (m.op == MOBI_HAU_VBQ_STOP_RECORD_REQ || m.op == MOBI_HAU_VBQ_STOP_PLAYBACK_REQ)
    got.flag = m.as<VbqStopReq>().stop_pending;
  return got;
}

constexpr uint8_t kTask = kRtkProcessTask[PID_SIPRX];
using Side = handset_testing::RecordingTask<kTask, PID_SIPRX>;
const RtkTaskDefinition kTasks[] = {
    {"Task0", 1, 4096, nullptr, 0xFD, 0xFF}, {"Task1", 1, 4096, nullptr, 0xFF, 0xFF},
    {"Task2", 1, 4096, nullptr, 0xFF, 0xFF}, {"Task3", 1, 4096, nullptr, 0xFF, 0xFF},
    {"Task4", 1, 4096, nullptr, 0xFF, 0xFF}, Side::Definition("RtkTask5", 80),
};
static_assert(kTask == 5);
struct Processes {
  RtkProcessIndex rows[PID_SIPRX + 1]{};
  Processes() { Side::Place(rows); }
};
const Processes kProcesses;

class VbqTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    handset_testing::MessageRecorder::Get().Clear();
    vbq_Reset();
    sr_ResetEventHistory();
    RtkInitWithTables(handset_testing::KernelTables(kTasks, 6, kProcesses.rows, PID_SIPRX + 1).Program());
  }
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    vbq_Reset();
    sr_ResetEventHistory();
    HwFixture::TearDown();
  }
  static std::vector<Got> Wait(size_t n) {
    std::vector<Got> got;
    for (const auto& m : handset_testing::MessageRecorder::Get().Wait(n)) got.push_back(Read(m));
    return got;
  }
  static std::vector<uint8_t> Events() {
    SrEventHistory h = sr_EventHistory();
    return std::vector<uint8_t>(h.events.begin(), h.events.begin() + h.next);
  }
};

// Two stops of a recording send one request; the second leaves event 14.
// A start of playback clears the pending stop, so the next stop is sent.
TEST_F(VbqTest, StopsAreSentOncePerStart) {
  int buffer = 0;
  p_dsp_CopyMmsDestination = &buffer;
  const VbqRequest request{3, 7, 9};
  VBQ_DSP12_12StartMmsRecord(&request);
  VBQ_DSP12_13StopMmsRecord();
  VBQ_DSP12_13StopMmsRecord();
  VBQ_DSP12_14StartMmsPlayback(&request);
  VBQ_DSP12_15StopMmsPlayback();
  VBQ_DSP12_15StopMmsPlayback();
  const std::vector<Got> got = Wait(4);
  ASSERT_EQ(got.size(), 4u);
  const RtkMessageId want[] = {MOBI_HAU_VBQ_START_RECORD_REQ, MOBI_HAU_VBQ_STOP_RECORD_REQ,
                               MOBI_HAU_VBQ_START_PLAYBACK_REQ, MOBI_HAU_VBQ_STOP_PLAYBACK_REQ};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].id, want[i]);
    EXPECT_EQ(got[i].from, RtkAddress(0, PID_HAU));
  }
  EXPECT_EQ(got[0].destination, &buffer);
  EXPECT_EQ(got[2].destination, &buffer);
  EXPECT_EQ(got[0].length, sizeof(VbqStartRecordReq));
  EXPECT_EQ(got[1].length, sizeof(VbqStopReq));
  ASSERT_NE(got[3].flag, nullptr);
  EXPECT_EQ(got[3].flag->load(), 1);  // the receiver may clear it
  EXPECT_EQ(Events(), (std::vector<uint8_t>{kVbqEventStartRecord, kVbqEventStopPending, kVbqEventStartPlayback,
                                            kVbqEventStopPlayback}));
  EXPECT_EQ(vbq_RecorderData().mode, kVbqRecordMode);
  EXPECT_EQ(vbq_Statistics().starts, 1u);
}

// While the sound recorder is busy the starts are refused; only the
// recording start leaves its event.
TEST_F(VbqTest, ABusyRecorderRefusesTheStarts) {
  sr_BusyFlag = 1;
  const VbqRequest request{};
  VBQ_DSP12_12StartMmsRecord(&request);
  VBQ_DSP12_14StartMmsPlayback(&request);
  VBQ_DSP12_16SetStopPending();
  VBQ_DSP12_13StopMmsRecord();  // pending: not sent
  EXPECT_EQ(Events(), (std::vector<uint8_t>{kVbqEventBusy, kVbqEventStopPending}));
  EXPECT_EQ(vbq_Statistics().starts, 0u);
  EXPECT_TRUE(handset_testing::MessageRecorder::Get().Now().empty());
}

// The history is circular: the 22nd event takes the first slot.
TEST_F(VbqTest, TheHistoryWrapsAfterTwentyOneEvents) {
  for (int i = 0; i < 22; ++i) sr_AppendEvent(static_cast<uint8_t>(i + 1));
  const SrEventHistory h = sr_EventHistory();
  EXPECT_EQ(h.next, 1);
  EXPECT_EQ(h.events[0], 22);
  EXPECT_EQ(h.events[20], 21);
}

}  // namespace
