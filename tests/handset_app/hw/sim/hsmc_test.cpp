// HSMC with its driver against the board's virtual card: HSMC and a
// recording SAP in task 6, as in the program.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/hw/sim/dsmc.h"
#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/hw/sim/sim_defence.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/control.h"
#include "platform/board/device.h"
#include "platform/devices/sim_device.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/handset_app/hw/sim/sim_side.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

using Bytes = std::vector<uint8_t>;
using handset_testing::DefenceRecorder;

struct Received {
  RtkMessageId id;
  Bytes params;
};

using Recorder = handset_testing::MessageRecorder;

RtkFsmControl g_fsm{};
const RtkProcessRecord kTask6[] = {
    {&g_fsm, nullptr, s_hsmc_IdleState, kRtkStateMachine, PID_HSMC},
    handset_testing::Recorded<PID_SAP>::Record(),
};
const RtkProcessRecord kTask13[] = {handset_testing::Answering<PID_HECI>::Record()};
const RtkTaskDescriptor kDescriptors[] = {{kTask6, 6, 6, 2}, {kTask13, 13, 13, 1}};

void* Task6(void*) {
  uint8_t n;
  Rtk05_3CreateProcessInstance(PID_HSMC, &n);
  RtkTaskLoop(&kDescriptors[0]);
  return nullptr;
}

struct Tables {
  RtkTaskDefinition tasks[14] = {};
  RtkProcessIndex processes[PID_HECI + 1] = {};
  Tables() {
    for (auto& t : tasks) t = {"Unused", 1, 4096, nullptr, 0xFF, 0xFF};
    tasks[6] = {"RtkTask6", 71, 65536, Task6, 0xFF, 0xFF};
    tasks[13] = {"RtkTask13", 60, 65536, handset_testing::TaskLoop<&kDescriptors[1]>, 0xFF, 0xFF};
    processes[PID_HSMC] = {&kDescriptors[0], 0};
    processes[PID_SAP] = {&kDescriptors[0], 1};
    processes[PID_HECI] = {&kDescriptors[1], 0};
  }
};
Tables g_tables;

class HsmcTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    Recorder::Get().Clear();
    g_fsm = RtkFsmControl{};
    DefenceRecorder::Clear();
    dpw_OpenPowerControl();
    RtkInitWithTables(handset_testing::KernelTables(g_tables.tasks, 14, g_tables.processes, PID_HECI + 1)
                          .Program());
  }
  void TearDown() override {
    sim_testing::StopSimSide(false);
    HwFixture::TearDown();
  }

  void Send(RtkMessageId id, const Bytes& params = {}) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + params.size())));
    ASSERT_NE(m, nullptr);
    if (!params.empty()) std::memcpy(RtkParams(m), params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SAP), RtkAddress(0, PID_HSMC), id, m);
  }

  // The next message to SAP, stepping the board clock while it waits.
  Received Next() {
    for (int i = 0; i < 20000; ++i) {
      const auto got = Recorder::Get().WaitUntil([this](const auto& sap) { return sap.size() > taken_; },
                                                 std::chrono::microseconds(200));
      if (got.size() > taken_) {
        const auto& m = got[taken_++];
        return {m.op, m.params()};
      }
      plat::board::Clock::Advance(plat::board::kMillis);
    }
    ADD_FAILURE() << "no message to SAP";
    return {0, {}};
  }

  // Init and reset: the answer to reset as TDA_RESET_CARD_CNF.
  Received Reset(uint8_t card_class = 0) {
    Send(TDA_INIT_REQ);
    EXPECT_EQ(Next().id, TDA_CARD_PRESENCE_ACTIVE_IND);
    Send(TDA_RESET_CARD_REQ, {card_class});
    return Next();
  }

  size_t taken_ = 0;
  DefenceRecorder defences_;
};

Bytes Atr(const Received& cnf) {
  if (cnf.params.size() < 2) return {};
  return Bytes(cnf.params.begin() + 2, cnf.params.begin() + 2 + cnf.params[1]);
}
Bytes Answer(const Received& cnf) {
  if (cnf.params.size() < 2) return {};
  uint16_t count;
  std::memcpy(&count, cnf.params.data(), 2);
  return Bytes(cnf.params.begin() + 2, cnf.params.begin() + 2 + count);
}

TEST_F(HsmcTest, AnswerToResetAndCommandsWithTheVirtualCard) {
  struct Case {
    const char* card;
    Bytes atr;  // as TDA_RESET_CARD_CNF carries it
    bool pps;
  };
  const Case cases[] = {
      {"sim card atr=3B00", {0x3B, 0x00}, false},
      {"sim card atr=3F00 inverse=1", {0x03, 0x00}, false},
      {"sim card atr=3B119501", {0x3B, 0x11, 0x95, 0x01}, true},
      {"sim card atr=3F119501 inverse=1", {0x03, 0x11, 0x95, 0x01}, true},
  };
  Send(TDA_INIT_REQ);
  ASSERT_EQ(Next().id, TDA_CARD_PRESENCE_ACTIVE_IND);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    ASSERT_TRUE(plat::board::RunControlCommand(c.card).ok);
    // The card changed for another: out, then in.
    ASSERT_EQ(Next().id, TDA_CARD_PRESENCE_PASSIVE_IND);
    ASSERT_EQ(Next().id, TDA_CARD_PRESENCE_ACTIVE_IND);
    // From the first card on, a reset in Ready powers down and activates again.
    Send(TDA_RESET_CARD_REQ, {0});
    const Received cnf = Next();
    ASSERT_EQ(cnf.id, TDA_RESET_CARD_CNF);
    EXPECT_EQ(cnf.params[0], 1);  // 3.0 V
    EXPECT_EQ(Atr(cnf), c.atr);
    EXPECT_EQ(plat::devices::SimState().supply, 2);

    // A read with P3 0 takes 256 bytes.
    Send(TDA_REQ_DATA_FROM_CARD_REQ, {0xA0, 0xB0, 0x00, 0x00, 0x00});
    Received answer = Next();
    ASSERT_EQ(answer.id, TDA_ANSWER_FROM_CARD_CNF);
    Bytes want;
    for (int i = 0; i < 256; ++i) want.push_back(static_cast<uint8_t>(i));
    want.insert(want.end(), {0x90, 0x00});
    EXPECT_EQ(Answer(answer), want);

    Send(TDA_SEND_DATA_TO_CARD_REQ, {0xA0, 0xD6, 0x00, 0x00, 0x02, 0x11, 0x22});
    answer = Next();
    ASSERT_EQ(answer.id, TDA_ANSWER_FROM_CARD_CNF);
    EXPECT_EQ(Answer(answer), (Bytes{0x90, 0x00}));

    // What the card took, in logical form: the PPS request, then the commands.
    std::vector<Bytes> took = {{0xA0, 0xB0, 0x00, 0x00, 0x00}, {0xA0, 0xD6, 0x00, 0x00, 0x02, 0x11, 0x22}};
    if (c.pps) took.insert(took.begin(), Bytes{0xFF, 0x00, 0xFF});
    EXPECT_EQ(plat::devices::SimCardReceived(), took);
    EXPECT_EQ(plat::devices::SimState().control & 0x1800, 0u);  // the normal rate
  }
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

// The board's card taken out and put back: SAP hears it go and come; the
// card taken out in the middle of its reset ends it without an answer.
TEST_F(HsmcTest, CardTakenOutAndPutBackIsAnnounced) {
  ASSERT_TRUE(plat::board::RunControlCommand("sim card atr=3B00").ok);
  ASSERT_EQ(Reset().id, TDA_RESET_CARD_CNF);
  ASSERT_TRUE(plat::devices::SimRemoveCard());
  ASSERT_EQ(Next().id, TDA_CARD_PRESENCE_PASSIVE_IND);
  EXPECT_EQ(hsmc_Phase(), 0);
  ASSERT_TRUE(plat::devices::SimInsertCard());
  ASSERT_EQ(Next().id, TDA_CARD_PRESENCE_ACTIVE_IND);
  Send(TDA_RESET_CARD_REQ, {0});
  ASSERT_EQ(Next().id, TDA_RESET_CARD_CNF);

  // Out while the card is reset (its reset pause waits on the board clock).
  Send(TDA_RESET_CARD_REQ, {0});
  ASSERT_TRUE(plat::devices::SimRemoveCard());
  ASSERT_EQ(Next().id, TDA_CARD_PRESENCE_PASSIVE_IND);
  ASSERT_TRUE(plat::devices::SimRemoveCard());  // already out: nothing more
  for (int i = 0; i < 200; ++i) plat::board::Clock::Advance(plat::board::kMillis);
  EXPECT_EQ(Recorder::Get().Now().size(), taken_);
  EXPECT_EQ(hsmc_Phase(), 0);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

// SAP's disconnection is confirmed once, at once; the card is powered down.
TEST_F(HsmcTest, DisconnectionIsConfirmedOnce) {
  ASSERT_TRUE(plat::board::RunControlCommand("sim card atr=3B00").ok);
  ASSERT_EQ(Reset().id, TDA_RESET_CARD_CNF);
  Send(TDA_DISCONNECT_CARD_REQ);
  ASSERT_EQ(Next().id, TDA_DISCONNECT_CARD_CNF);
  for (int i = 0; i < 100; ++i) plat::board::Clock::Advance(plat::board::kMillis);  // the 2-tick timer
  for (int i = 0; i < 200 && hsmc_Phase() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plat::board::Clock::Advance(plat::board::kMillis);
  }
  EXPECT_EQ(hsmc_Phase(), 0);
  EXPECT_EQ(Recorder::Get().Now().size(), taken_);
  // The next reset finds the driver idle.
  Send(TDA_RESET_CARD_REQ, {0});
  EXPECT_EQ(Next().id, TDA_RESET_CARD_CNF);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

TEST_F(HsmcTest, StatusWordsNullBytesAndTheLowVoltageClass) {
  ASSERT_TRUE(plat::board::RunControlCommand("sim card atr=3B00 nulls=3 ack=0 sw=6A82").ok);
  const Received cnf = Reset(2);
  ASSERT_EQ(cnf.id, TDA_RESET_CARD_CNF);
  EXPECT_EQ(cnf.params[0], 2);  // 1.8 V
  EXPECT_EQ(plat::devices::SimState().supply, 1);
  Send(TDA_REQ_DATA_FROM_CARD_REQ, {0xA0, 0xB2, 0x01, 0x04, 0x10});
  const Received answer = Next();
  ASSERT_EQ(answer.id, TDA_ANSWER_FROM_CARD_CNF);
  EXPECT_EQ(Answer(answer), (Bytes{0x6A, 0x82}));
}

TEST_F(HsmcTest, IdleCardSleepsAndWakesForTheNextCommand) {
  ASSERT_TRUE(plat::board::RunControlCommand("sim card atr=3B00").ok);
  ASSERT_EQ(Reset().id, TDA_RESET_CARD_CNF);
  Send(TDA_REQ_DATA_FROM_CARD_REQ, {0xA0, 0xF2, 0x00, 0x00, 0x01});
  ASSERT_EQ(Answer(Next()), (Bytes{0x00, 0x90, 0x00}));
  // The sleep timer (256 ticks) stops the card clock.
  const auto asleep = [] {
    const auto st = plat::devices::SimState();
    return (st.aux & plat::devices::kSimAuxCardClock) == 0 && (st.control & 0x8) != 0;
  };
  for (int i = 0; i < 400 && !asleep(); ++i) plat::board::Clock::Advance(10 * plat::board::kMillis);
  // The expiry is the card task's to serve, on its own thread; the board
  // clock goes on in small steps while it does, for any step after it.
  for (int i = 0; i < 5000 && !asleep(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plat::board::Clock::Advance(plat::board::kMillis);
  }
  ASSERT_TRUE(asleep());
  Send(TDA_REQ_DATA_FROM_CARD_REQ, {0xA0, 0xF2, 0x00, 0x00, 0x01});
  ASSERT_EQ(Answer(Next()), (Bytes{0x00, 0x90, 0x00}));
  EXPECT_NE(plat::devices::SimState().aux & plat::devices::kSimAuxCardClock, 0u);
  EXPECT_EQ(plat::devices::SimState().control & 0x8, 0u);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

// An audio command holds the DSP mutex while it waits for the DSP's
// frames, which run on the board clock's thread: the card falling asleep
// meanwhile must not stop that thread, and the next command still runs.
TEST_F(HsmcTest, CardFallsAsleepWhileAnAudioCommandHoldsTheDspMutex) {
  ASSERT_TRUE(plat::board::RunControlCommand("sim card atr=3B00").ok);
  ASSERT_EQ(Reset().id, TDA_RESET_CARD_CNF);
  Send(TDA_REQ_DATA_FROM_CARD_REQ, {0xA0, 0xF2, 0x00, 0x00, 0x01});
  ASSERT_EQ(Answer(Next()), (Bytes{0x00, 0x90, 0x00}));

  // The audio command: the mutex held until a frame, a callback on the
  // board clock scheduled after the card's sleep, has run (or 3 s pass).
  std::mutex mu;
  std::condition_variable cv;
  bool locked = false, frame = false, gave_up = false;
  std::thread audio([&] {
    const HsDspServices& dsp = hs_Services<HsDspServices>();
    dsp.dsp_mutex_lock();
    std::unique_lock<std::mutex> lk(mu);
    locked = true;
    cv.notify_all();
    gave_up = !cv.wait_for(lk, std::chrono::seconds(3), [&] { return frame; });
    lk.unlock();
    dsp.dsp_mutex_unlock();
  });
  {
    std::unique_lock<std::mutex> lk(mu);
    cv.wait(lk, [&] { return locked; });
  }
  const auto asleep = [] { return (plat::devices::SimState().aux & plat::devices::kSimAuxCardClock) == 0; };
  for (int i = 0; i < 5000 && !asleep(); ++i) {
    if (i >= 400) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plat::board::Clock::Advance(i < 400 ? 10 * plat::board::kMillis : plat::board::kMillis);
  }
  plat::board::ScheduleAfter(plat::board::kMillis, [&] {
    std::lock_guard<std::mutex> lk(mu);
    frame = true;
    cv.notify_all();
  });
  for (int i = 0; i < 20; ++i) plat::board::Clock::Advance(plat::board::kMillis);
  audio.join();
  EXPECT_TRUE(asleep());
  EXPECT_FALSE(gave_up) << "the board clock stopped while the card fell asleep";

  Send(TDA_REQ_DATA_FROM_CARD_REQ, {0xA0, 0xF2, 0x00, 0x00, 0x01});
  ASSERT_EQ(Answer(Next()), (Bytes{0x00, 0x90, 0x00}));
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

TEST_F(HsmcTest, ErrorBetweenCommandsRepeatsNoCommand) {
  ASSERT_TRUE(plat::board::RunControlCommand("sim card atr=3B00").ok);
  ASSERT_EQ(Reset().id, TDA_RESET_CARD_CNF);
  Send(TDA_SEND_DATA_TO_CARD_REQ, {0xA0, 0xD6, 0x00, 0x00, 0x01, 0x55});
  ASSERT_EQ(Answer(Next()), (Bytes{0x90, 0x00}));
  ASSERT_TRUE(plat::devices::SimRaiseIrq(plat::devices::kSimIrqParity));
  bool reported = false;
  for (int i = 0; i < 2000 && !reported; ++i) {
    plat::board::Clock::Advance(plat::board::kMillis);
    reported = DefenceRecorder::Reported(kHsmcDefEventIdle);
  }
  ASSERT_TRUE(reported);
  Send(TDA_REQ_DATA_FROM_CARD_REQ, {0xA0, 0xF2, 0x00, 0x00, 0x01});
  const Received answer = Next();
  ASSERT_EQ(answer.id, TDA_ANSWER_FROM_CARD_CNF);
  EXPECT_EQ(Answer(answer), (Bytes{0x00, 0x90, 0x00}));
  // The update went to the card once.
  EXPECT_EQ(plat::devices::SimCardReceived(),
            (std::vector<Bytes>{{0xA0, 0xD6, 0x00, 0x00, 0x01, 0x55}, {0xA0, 0xF2, 0x00, 0x00, 0x01}}));
  EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{kHsmcDefEventIdle});
}

TEST_F(HsmcTest, RejectedAnswerToResetIsTriedThreeTimes) {
  ASSERT_TRUE(plat::board::RunControlCommand("sim card atr=3B2025").ok);
  const Received error = Reset();
  ASSERT_EQ(error.id, TDA_ERROR_IND);
  EXPECT_EQ(error.params.at(0), 5);
  EXPECT_EQ(plat::devices::SimState().resets, 3);
  EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{kHsmcDefAtrRejected});
}

TEST_F(HsmcTest, CardThatKeepsSendingNullIsGivenUp) {
  ASSERT_TRUE(plat::board::RunControlCommand("sim card atr=3B00 nulls=forever").ok);
  ASSERT_EQ(Reset().id, TDA_RESET_CARD_CNF);
  Send(TDA_REQ_DATA_FROM_CARD_REQ, {0xA0, 0xB0, 0x00, 0x00, 0x01});
  const Received error = Next();
  ASSERT_EQ(error.id, TDA_ERROR_IND);
  EXPECT_EQ(error.params.at(0), 0x03);  // protocol error
  EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{kHsmcDefCommand + 2 * 7 + 192});
  EXPECT_EQ(plat::devices::SimCardReceived().size(), 0u);  // no header completed a status
}

TEST_F(HsmcTest, FailedReadIsRetriedNotTakenAsAByte) {
  ASSERT_TRUE(plat::board::RunControlCommand("sim card atr=3B00 data=C1C2").ok);
  ASSERT_EQ(Reset().id, TDA_RESET_CARD_CNF);
  Send(TDA_REQ_DATA_FROM_CARD_REQ, {0xA0, 0xB0, 0x00, 0x00, 0x02});
  ASSERT_EQ(Answer(Next()), (Bytes{0xC1, 0xC2, 0x90, 0x00}));
  // The procedure byte of the next command cannot be read: the command is
  // repeated, and the answer is the card's, not the byte left from before.
  plat::board::FindDevice("/dev/simi")->InjectFault(plat::board::Op::kRead, 0, EIO);
  Send(TDA_REQ_DATA_FROM_CARD_REQ, {0xA0, 0xB0, 0x00, 0x00, 0x02});
  const Received answer = Next();
  ASSERT_EQ(answer.id, TDA_ANSWER_FROM_CARD_CNF);
  EXPECT_EQ(Answer(answer), (Bytes{0xC1, 0xC2, 0x90, 0x00}));
  EXPECT_EQ(DefenceRecorder::All(), (std::vector<DefenceRecorder::Report>{{DIN3_NO_BLOCKING, kDsmcDefRead}}));
}

TEST_F(HsmcTest, FailingWaitBacksOffWithOneBlockingReport) {
  ASSERT_TRUE(plat::board::RunControlCommand("sim card atr=3B00").ok);
  Send(TDA_INIT_REQ);
  ASSERT_EQ(Next().id, TDA_CARD_PRESENCE_ACTIVE_IND);
  const auto simi = plat::board::FindDevice("/dev/simi");
  simi->ClearCalls();
  simi->InjectFault(plat::board::Op::kPoll, 0, EIO, 4);
  Send(TDA_RESET_CARD_REQ, {0});
  ASSERT_EQ(Next().id, TDA_RESET_CARD_CNF);
  // The wait the thread was in when the faults were set may end with the
  // reset's answer: the first failing wait can come after the answer.
  const auto failedWaits = [&] {
    size_t n = 0;
    for (const auto& c : simi->Calls()) n += c.op == plat::board::Op::kPoll && c.result == -EIO;
    return n;
  };
  for (int i = 0; i < 500 && DefenceRecorder::All().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(failedWaits(), 1u);
  const auto all = DefenceRecorder::All();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].first, DIN3_BLOCKING);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].first, DIN3_NO_BLOCKING) << i;
  for (const auto& r : all) EXPECT_EQ(r.second & 0xFFFFFF00u, kDsmcDefOpen);
}

}  // namespace
