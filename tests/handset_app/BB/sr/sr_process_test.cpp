// The sound recorder as a kernel process on a small kernel with the board's
// timer on the virtual clock: its neighbours are side processes that
// answer as the flash manager, the media manager, the network supervisor
// and the audio handler do, and record what reaches the MMI and SIPRX.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "handset_app/BB/sr/sr.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/hw/vbq/sr_history.h"
#include "handset_app/hw/vbq/vbq.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/clock.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

using handset_testing::Answering;
using handset_testing::Recorded;

// Replies to the process that sent the request: the request's receiver becomes the sender and its
// sender the destination. The size counts the header, so it must not be below sizeof(RtkMessage),
// or the subtraction for memset wraps. byte12 is an offset from the start of the message, not of
// its parameters, and is dropped when the message has 12 bytes or fewer. Without memory no answer
// goes out and the requester keeps waiting.
void Answer(RtkReceived* r, RtkMessageId id, size_t size, uint8_t byte12 = 0) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(size)));
  if (m == nullptr) return;
  std::memset(m + sizeof(RtkMessage), 0, size - sizeof(RtkMessage));
  if (size > 12) m[12] = byte12;
  Rtk05_2SendMsgToProcess(r->message->rx, r->message->tx, id, m);
}

int Fmm(RtkReceived* r) {
  if (r->kind == kRtkReceivedMessage && r->message->op == MOBI_FMM_INIT_SPEECH_REQ)
    Answer(r, MOBI_FMM_INIT_SPEECH_CNF, 96);
  return 0;
}
// The answer is the error, so SR gets no application path here; its start-up still ends in
// kProcessInit.
int Mea(RtkReceived* r) {
  if (r->kind == kRtkReceivedMessage && r->message->op == MAPI_MEA_GET_APPLICATION_PATH_REQ)
    Answer(r, MAPI_MEA_GET_APPLICATION_PATH_ERR, 12);
  return 0;
}
int Spn(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  // Byte 12 is the status, and 0 lets the recorder go on.
  if (r->message->op == APPI_NET_GPRS_SWITCH_CLASS_REQ) Answer(r, APPI_NET_GPRS_SWITCH_CLASS_CNF, 16, 0);
  if (r->message->op == APPI_NET_SET_RADIO_MODE_REQ) Answer(r, APPI_NET_SET_RADIO_MODE_CNF, 8);
  return 0;
}
// As the audio handler: the completion runs once the path is open.
int Hau(RtkReceived* r) {
  if (r->kind == kRtkReceivedMessage && r->message->op == MOBI_HAU_OPEN_REQ) {
    // The parameters are copied out of the request before the completion runs. The completion gets
    // result 0 and the requester's own data pointer, and is called from this handler, not from
    // SR's.
    const HauOpenParams p = reinterpret_cast<const HauOpenReq*>(r->message)->p;
    if (p.completion != nullptr) p.completion(0, p.data);
  }
  return 0;
}

// This must stay the index of Side::Definition in kTasks.
constexpr uint8_t kSideTask = 10;
using Side = handset_testing::SideTask<kSideTask, Answering<PID_FMM, Fmm>, Answering<PID_MEA, Mea>,
                                       Answering<PID_SPN, Spn>, Answering<PID_HAU, Hau>, Recorded<PID_MMI>,
                                       Recorded<PID_SIPRX>>;
constexpr uint8_t kSrTask = kRtkProcessTask[PID_SR];
// SrTask sits in row 11 of kTasks, so another task number for PID_SR has to stop the build instead
// of running the wrong row.
static_assert(kSrTask == 11);

RtkFsmControl g_sr_fsm;
const RtkProcessRecord kSrRecord{&g_sr_fsm, nullptr, s_sr_INIT, kRtkStateMachine, PID_SR};
const RtkTaskDescriptor kSrDesc{&kSrRecord, kSrTask, kSrTask, 1};
// The instance is created before the loop starts, so the first message already finds the process
// in place.
void* SrTask(void*) {
  upv0_4CreateInstance(PID_SR);
  RtkTaskLoop(&kSrDesc);
  return nullptr;
}

constexpr RtkTaskDefinition kIdle(const char* name) { return {name, 1, 4096, nullptr, 0xFF, 0xFF}; }
// The position in the table is the task number. The idle rows have no entry function and only hold
// the places before rows 10 and 11; the 12 rows are the count given to KernelTables.
const RtkTaskDefinition kTasks[] = {
    {"Task0", 1, 4096, nullptr, 0xFD, 0xFF}, kIdle("Task1"), kIdle("Task2"), kIdle("Task3"), kIdle("Task4"),
    kIdle("Task5"), kIdle("Task6"), kIdle("Task7"), kIdle("Task8"), kIdle("Task9"), Side::Definition("RtkTask10"),
    {"RtkTask11", 50, 65536, SrTask, 0xFF, 0xFF},
};
// The table ends at PID_MEA, so a process placed in it must not have a higher number. Rows that
// are not filled stay zero.
struct Processes {
  RtkProcessIndex rows[PID_MEA + 1]{};
  Processes() {
    Side::Place(rows);
    rows[PID_SR] = {&kSrDesc, 0};
  }
};
const Processes kProcesses;

class SrProcessTest : public hw_testing::HwFixture {
 protected:
  // The recorded messages, the VBQ state and the event history outlive a test, so they are cleared
  // before the kernel starts and its tasks can touch them. A failed ASSERT in the base SetUp only
  // leaves that function, which is why it is asked for here.
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    handset_testing::MessageRecorder::Get().Clear();
    vbq_Reset();
    sr_ResetEventHistory();
    RtkInitWithTables(handset_testing::KernelTables(kTasks, 12, kProcesses.rows, PID_MEA + 1).Program());
  }
  // The kernel stops first, so that no task still uses the timer, the VBQ state or the hardware
  // while they are taken down.
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    vbq_Reset();
    HwFixture::TearDown();
  }
  // The parameters are the bytes behind the header, so callers with a whole message struct pass
  // the address after its head. The test thread sends under the address in `from`, whichever
  // process that is.
  static void Send(RtkProcessAddress from, RtkMessageId id, const void* params = nullptr, size_t size = 0) {
    auto* m = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + size)));
    ASSERT_NE(m, nullptr);
    if (size > 0) std::memcpy(m + sizeof(RtkMessage), params, size);
    ASSERT_EQ(Rtk05_2SendMsgToProcess(from, RtkAddress(0, PID_SR), id, m), RtkOk);
  }
  // Steps the board's clock 10 ms at a time until `done` or 10 s.
  template <class Done>
  static bool StepUntil(Done done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      plat::board::Clock::Advance(10 * plat::board::kMillis);
      // The clock is virtual but the tasks are real threads: the short real sleep lets them act on
      // each step before the next one.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Returns the first match as a pointer into `got`, or null. It is valid only while that vector
  // lives unchanged, so a caller that reads the message keeps the vector; Has only compares with
  // null.
  static const handset_testing::RecordedMessage* Find(const std::vector<handset_testing::RecordedMessage>& got,
                                                     RtkMessageId id) {
    for (const auto& m : got) {
      if (m.op == id) return &m;
    }
    return nullptr;
  }
  // SR is in state `s` by the kernel's record, read under its lock.
  static bool InState(SrState s) {
    const RtkTransition* current = nullptr;
    // States are compared by address, so kSrStates must keep the order of the SrState values.
    return Rtk05_9GetActiveProcessState(PID_SR, &current) == RtkOk && current == kSrStates[static_cast<size_t>(s)];
  }
  static bool Has(RtkMessageId id) { return Find(handset_testing::MessageRecorder::Get().Now(), id) != nullptr; }
};

// Start-up, a recording begun through the radio release and the audio
// path, one block from the DSP side, the stop and its confirmation.
TEST_F(SrProcessTest, ARecordingRunsThroughTheKernel) {
  Send(RtkAddress(0, PID_ENV), MOBI_ENV_INIT_SR_IND);
  ASSERT_TRUE(StepUntil([] { return InState(SrState::kProcessInit); }));

  // The fill value shows later which bytes the recorder wrote.
  std::vector<uint8_t> clip(1000, 0xEE);
  SrRecordReq req{};
  req.buffer = clip.data();
  req.max_bytes = static_cast<uint32_t>(clip.size());
  req.mode = 2;
  Send(RtkAddress(0, PID_MMI), MOBI_AMR_RAM_RECORD_REQ, reinterpret_cast<uint8_t*>(&req) + sizeof(RtkMessage),
       sizeof req - sizeof(RtkMessage));
  // Both messages are awaited, because the checks below use Find's result for each without a null
  // test.
  ASSERT_TRUE(StepUntil([] { return Has(MOBI_HAU_VBQ_START_RECORD_REQ) && Has(MOBI_AMR_RAM_BEGIN_IND); }));
  auto got = handset_testing::MessageRecorder::Get().Now();
  const auto start = Find(got, MOBI_HAU_VBQ_START_RECORD_REQ)->as<VbqStartRecordReq>();
  uint8_t* blocks = sr_Recorder().context().blocks.data();
  EXPECT_EQ(start.destination, blocks);
  EXPECT_EQ(start.format, 2);
  // 1000 / 16 is 62.5 and the part frame is dropped: 62 frames fill 992 bytes.
  EXPECT_EQ(start.recorder, 62u);  // 1000 bytes of 16-byte frames
  EXPECT_EQ(Find(got, MOBI_AMR_RAM_BEGIN_IND)->pid, PID_MMI);

  // The test plays the DSP side: half 1 of the block buffer begins at kSrBlockHalf, and 48 bytes
  // are three frames of mode 2.
  std::memset(blocks + kSrBlockHalf, 0x5A, 48);
  SrAudioBlockInd block{};
  block.half = 1;
  block.length = 48;
  block.counted = 48;
  Send(RtkAddress(0, PID_HAU), MOBI_SR_AUDIO_BLOCK_IND, reinterpret_cast<uint8_t*>(&block) + sizeof(RtkMessage),
       sizeof block - sizeof(RtkMessage));
  // No wait is needed after the block: the stop is queued behind it, so the 48 bytes are copied
  // before the recording ends.
  Send(RtkAddress(0, PID_MMI), MOBI_AMR_RAM_STOP_RECORD_REQ);
  ASSERT_TRUE(StepUntil([] { return Has(MOBI_AMR_RAM_RECORD_CNF); }));
  got = handset_testing::MessageRecorder::Get().Now();
  EXPECT_EQ(Find(got, MOBI_AMR_RAM_RECORD_CNF)->as<SrRecordCnf>().size, 48u);
  EXPECT_NE(Find(got, MOBI_HAU_VBQ_STOP_RECORD_REQ), nullptr);
  for (size_t i = 0; i < 48; ++i) EXPECT_EQ(clip[i], 0x5A) << i;
  EXPECT_EQ(clip[48], 0xEE);
  // The confirmation can be seen before SR has finished its state change, so the idle state is
  // waited for as well.
  EXPECT_TRUE(StepUntil([] { return InState(SrState::kProcessInit); }));
}

}  // namespace
