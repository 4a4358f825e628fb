// The voice recording requests on a small kernel: process 6 records what
// reaches it; the sound recorder's history keeps the event codes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "handset_app/hw/vbq/vbq.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/BB/sr/sr_defaults.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"

namespace {

struct Got {
  RtkMessageId id;
  RtkProcessAddress from;
  uint16_t length;
  void* destination;
  std::atomic<uint8_t>* flag;
};

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<Got> g_got;

int Receiver(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  const RtkMessage* m = r->message;
  Got got{m->op, m->tx, m->length, nullptr, nullptr};
  if (m->op == MOBI_HAU_VBQ_START_RECORD_REQ) got.destination = reinterpret_cast<const VbqStartRecordReq*>(m)->destination;
  if (m->op == MOBI_HAU_VBQ_START_PLAYBACK_REQ)
    got.destination = reinterpret_cast<const VbqStartPlaybackReq*>(m)->destination;
  if (m->op == MOBI_HAU_VBQ_STOP_RECORD_REQ || m->op == MOBI_HAU_VBQ_STOP_PLAYBACK_REQ)
    got.flag = reinterpret_cast<const VbqStopReq*>(m)->stop_pending;
  std::lock_guard<std::mutex> lk(g_mu);
  g_got.push_back(got);
  g_cv.notify_all();
  return 0;
}

const RtkProcessRecord kRecords[] = {{nullptr, Receiver, nullptr, kRtkFunctionProcess, PID_SIPRX}};
constexpr uint8_t kTask = kRtkProcessTask[PID_SIPRX];
const RtkTaskDescriptor kDesc{kRecords, kTask, kTask, 1};
void* Task(void*) {
  RtkTaskLoop(&kDesc);
  return nullptr;
}
const RtkTaskDefinition kTasks[] = {
    {"Task0", 1, 4096, nullptr, 0xFD, 0xFF}, {"Task1", 1, 4096, nullptr, 0xFF, 0xFF},
    {"Task2", 1, 4096, nullptr, 0xFF, 0xFF}, {"Task3", 1, 4096, nullptr, 0xFF, 0xFF},
    {"Task4", 1, 4096, nullptr, 0xFF, 0xFF}, {"RtkTask5", 80, 65536, Task, 0xFF, 0xFF},
};
static_assert(kTask == 5);
struct Processes {
  RtkProcessIndex rows[PID_SIPRX + 1]{};
  Processes() { rows[PID_SIPRX] = {&kDesc, 0}; }
};
const Processes kProcesses;

class VbqTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    {
      std::lock_guard<std::mutex> lk(g_mu);
      g_got.clear();
    }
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
    std::unique_lock<std::mutex> lk(g_mu);
    g_cv.wait_for(lk, std::chrono::seconds(10), [&] { return g_got.size() >= n; });
    return g_got;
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
  std::lock_guard<std::mutex> lk(g_mu);
  EXPECT_TRUE(g_got.empty());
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
