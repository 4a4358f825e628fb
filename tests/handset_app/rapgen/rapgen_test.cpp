// The application router on a small kernel whose applications record what
// reaches them: broadcasts reach each subscriber once, confirmations are
// broadcast as their indication, subscriptions and suspensions change who
// receives, and refused requests report their defences.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rapgen/rapgen_defence.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/trace/trace.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

namespace {

struct Got {
  uint8_t pid;
  RtkMessageId op;
  RtkProcessAddress tx;
  const void* block;
  uint32_t param;
};

}  // namespace

namespace {

// Ids without a name: the MMI's own (no router row), a call request and a
// call indication that the broadcast table does not list.
constexpr RtkMessageId kSentinel = RtkMakeMessageId(PID_MMI, 63, kRtkReq);
constexpr RtkMessageId kCallSetupReq = RtkMakeMessageId(PID_SPC, 24, kRtkReq);
constexpr RtkMessageId kUnlistedInd = RtkMakeMessageId(PID_SPC, 3, kRtkInd);
static_assert(kSentinel == 0x37F8 && kCallSetupReq == 0x2CC0 && kUnlistedInd == 0x2C1B);
constexpr RtkMessageId kCallDisconnectInd = APPI_CALL_DISCONNECT_IND;
constexpr RtkMessageId kCallAnswerCnf = APPI_CALL_ANSWER_CNF;
constexpr RtkMessageId kCallAnswerInd = APPI_CALL_ANSWER_IND;
constexpr RtkMessageId kNetRegistrationCnf = APPI_NET_REGISTRATION_CNF;
constexpr RtkMessageId kNetRegistrationInd = APPI_NET_REGISTRATION_IND;
constexpr RtkMessageId kSimCardInInd = APPI_ACC_SIM_CARD_IN_IND;
constexpr RtkMessageId kKeyInfoInd = APPI_EDP_KEY_INFO_IND;
constexpr RtkMessageId kKeyPressedInd = APPI_EDP_KEY_PRESSED_IND;
constexpr RtkMessageId kHauOpenInd = MOBI_HAU_OPEN_IND;
constexpr uint8_t kSpc = PID_SPC;

using Apps = handset_testing::RecordingTask<1, RAP_APP_MMI, RAP_APP_STK, RAP_APP_SMO, RAP_APP_SMPB, RAP_APP_MAT,
                                            RAP_APP_WCTR, RAP_APP_WNET>;
using Recorder = handset_testing::MessageRecorder;

void* StartBody(void*) { return nullptr; }

const RtkTaskDefinition kTasks[] = {
    {"TstStart", 1, 4096, StartBody, 0xFD, 0xFF},
    Apps::Definition("TstApps", 60, 16384),
};

RtkProcessIndex g_index[kRtkLiveProcessCount];

RtkKernelTables Tables() {
  Apps::Place(g_index);
  return handset_testing::KernelTables(kTasks, g_index).StartTask(0);
}

void* Message(uint32_t param) {
  void* m = RtkGetMemory(12);
  memcpy(RtkParams(static_cast<RtkMessage*>(m)), &param, sizeof param);
  return m;
}

class RapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    Recorder::Get().Clear();
    taken_ = 0;
    handset_testing::DefenceRecorder::Clear();
    rap_RestoreTables();
    RtkInitWithTables(Tables());
  }
  void TearDown() override { RtkStop(); }

  // Everything delivered so far: a message sent after the others reaches
  // the same task queue last.
  static std::vector<Got> Deliveries() {
    Rtk05_2SendMsgToProcess(RtkAddress(0, RAP_APP_MMI), RtkAddress(0, RAP_APP_MMI), kSentinel,
                            Message(0));
    const auto all = Recorder::Get().WaitUntil(
        [](const auto& got) { return got.size() > taken_ && got.back().op == kSentinel; }, std::chrono::seconds(20));
    const bool seen = all.size() > taken_ && all.back().op == kSentinel;
    EXPECT_TRUE(seen);
    std::vector<Got> got;
    for (size_t i = taken_; i + (seen ? 1 : 0) < all.size(); ++i)
      got.push_back({all[i].pid, all[i].op, all[i].tx(), all[i].block, all[i].word(sizeof(RtkMessage))});
    taken_ = all.size();
    return got;
  }
  // Who received which id, in order.
  static std::vector<std::pair<uint8_t, RtkMessageId>> Receivers() {
    std::vector<std::pair<uint8_t, RtkMessageId>> out;
    for (const Got& g : Deliveries()) out.emplace_back(g.pid, g.op);
    return out;
  }
  // Codes of the defences reported; the router's are all non-blocking.
  static std::vector<uint32_t> Defences() {
    for (const auto& d : handset_testing::DefenceRecorder::All()) EXPECT_EQ(d.first, DIN3_NO_BLOCKING);
    return handset_testing::DefenceRecorder::Codes();
  }

  handset_testing::TempRoot root_{"test_rapgen", false};
  static inline size_t taken_ = 0;  // the records Deliveries returned
  handset_testing::DefenceRecorder defences_;
};

using Receipts = std::vector<std::pair<uint8_t, RtkMessageId>>;

TEST_F(RapTest, BroadcastReachesEachSubscriberOnceWithItsOwnCopy) {
  void* block = Message(0xC0FFEE);
  // DCM's copy is refused by the kernel but counts as a delivery.
  EXPECT_EQ(rap1_1SendAppiMessage(kSpc, 1, RAP_APP_WCTR, 0, kCallDisconnectInd, block), 3);
  const std::vector<Got> got = Deliveries();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].pid, RAP_APP_STK);
  EXPECT_EQ(got[1].pid, RAP_APP_MMI);
  for (const Got& g : got) {
    EXPECT_EQ(g.op, kCallDisconnectInd);
    EXPECT_EQ(g.tx, RtkAddress(1, kSpc));
    EXPECT_EQ(g.param, 0xC0FFEEu);
  }
  EXPECT_NE(got[0].block, got[1].block);
  EXPECT_EQ(got[1].block, block);  // the last receiver gets the block itself

  EXPECT_EQ(rap1_1SendAppiMessage(kSpc, 0, RAP_APP_MMI, 0, kSimCardInInd, Message(1)), 5);
  EXPECT_EQ(Receivers(), (Receipts{{RAP_APP_SMO, kSimCardInInd},
                                   {RAP_APP_MMI, kSimCardInInd},
                                   {RAP_APP_SMPB, kSimCardInInd}}));
}

TEST_F(RapTest, ConfirmationGoesToItsDestinationAndItsIndicationToTheOthers) {
  EXPECT_EQ(rap1_1SendAppiMessage(kSpc, 0, RAP_APP_MMI, 2, kCallAnswerCnf, Message(7)), 2);
  // The MMI gets the CNF only; DCM (refused) the IND.
  EXPECT_EQ(Receivers(), (Receipts{{RAP_APP_MMI, kCallAnswerCnf}}));

  EXPECT_EQ(rap1_1SendAppiMessage(PID_SPN, 0, RAP_APP_MMI, 0, kNetRegistrationCnf, Message(8)), 4);
  const std::vector<Got> got = Deliveries();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].pid, RAP_APP_MMI);
  EXPECT_EQ(got[0].op, kNetRegistrationCnf);
  EXPECT_EQ(got[1].pid, RAP_APP_WNET);
  EXPECT_EQ(got[1].op, kNetRegistrationInd);
  EXPECT_EQ(got[1].param, 8u);
  EXPECT_TRUE(Defences().empty());
}

TEST_F(RapTest, OtherMessagesGoToTheDestinationOnly) {
  EXPECT_EQ(rap1_1SendAppiMessage(kSpc, 0, RAP_APP_MMI, 0, kCallSetupReq, Message(1)), 1);
  EXPECT_EQ(rap1_1SendAppiMessage(kSpc, 0, RAP_APP_STK, 0, kUnlistedInd, Message(2)), 1);
  // A CNF that is not broadcast.
  EXPECT_EQ(rap1_1SendAppiMessage(kSpc, 0, RAP_APP_SMO, 0, kCallAnswerCnf + 8, Message(3)), 1);
  EXPECT_EQ(Receivers(), (Receipts{{RAP_APP_MMI, kCallSetupReq},
                                   {RAP_APP_STK, kUnlistedInd},
                                   {RAP_APP_SMO, kCallAnswerCnf + 8}}));
  // No subscriber: released, nothing delivered.
  EXPECT_EQ(rap1_1SendAppiMessage(kSpc, 0, RAP_APP_MMI, 0, kHauOpenInd, Message(4)), 0);
  EXPECT_TRUE(Receivers().empty());
}

TEST_F(RapTest, FirstSubscriberModeAndPassingOn) {
  // MAT is suspended at start: the MMI gets the key.
  EXPECT_EQ(rap1_1SendAppiMessage(PID_EDP, 0, RAP_APP_MMI, 0, kKeyInfoInd, Message(1)), 1);
  EXPECT_EQ(Receivers(), (Receipts{{RAP_APP_MMI, kKeyInfoInd}}));

  EXPECT_EQ(rap1_3RegisterForMsg(RAP_APP_MAT, 0, nullptr, 0, RAP_RESUME), 1);
  void* block = Message(2);
  EXPECT_EQ(rap1_1SendAppiMessage(PID_EDP, 0, RAP_APP_MMI, 0, kKeyInfoInd, block), 1);
  EXPECT_EQ(Receivers(), (Receipts{{RAP_APP_MAT, kKeyInfoInd}}));

  // MAT passes it on to the MMI, with the original sender.
  void* held = Message(3);
  static_cast<RtkMessage*>(held)->tx = RtkAddress(0, PID_EDP);
  EXPECT_EQ(rap1_2SendAppiMessageToNextProcess(RAP_APP_MAT, kKeyInfoInd, held), 1);
  RtkReleaseMemory(held);  // the caller's reference, as the task loop would
  const std::vector<Got> got = Deliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pid, RAP_APP_MMI);
  EXPECT_EQ(got[0].tx, RtkAddress(0, PID_EDP));
  EXPECT_EQ(got[0].param, 3u);
  // Nobody after the MMI.
  void* last = Message(4);
  EXPECT_EQ(rap1_2SendAppiMessageToNextProcess(RAP_APP_MMI, kKeyInfoInd, last), 0);
  RtkReleaseMemory(last);
}

TEST_F(RapTest, PassingOnIsRefusedForOtherIndications) {
  void* block = Message(0);
  EXPECT_EQ(rap1_2SendAppiMessageToNextProcess(RAP_APP_MAT, kKeyPressedInd, block), 0);
  EXPECT_EQ(rap1_2SendAppiMessageToNextProcess(RAP_APP_MAT, kCallAnswerCnf, block), 0);
  EXPECT_EQ(rap1_2SendAppiMessageToNextProcess(RAP_APP_MAT, kUnlistedInd, block), 0);
  RtkReleaseMemory(block);
  const uint32_t mat = RAP_APP_MAT;
  EXPECT_EQ(Defences(),
            (std::vector<uint32_t>{0xcf010200, 60, 0xcf010202, uint32_t{kCallAnswerCnf} << 16 | mat,
                                   0xcf010201, uint32_t{kUnlistedInd} << 16 | mat}));
}

TEST_F(RapTest, SubscriptionsChangeWhoReceives) {
  EXPECT_EQ(rap1_3RegisterForMsg(RAP_APP_WCTR, kCallDisconnectInd, nullptr, 0, RAP_SUBSCRIBE), 1);
  EXPECT_EQ(rap1_3RegisterForMsg(RAP_APP_MMI, kCallDisconnectInd, nullptr, 0, RAP_UNSUBSCRIBE), 1);
  EXPECT_EQ(rap1_1SendAppiMessage(kSpc, 0, RAP_APP_MMI, 0, kCallDisconnectInd, Message(1)), 3);
  EXPECT_EQ(Receivers(),
            (Receipts{{RAP_APP_WCTR, kCallDisconnectInd}, {RAP_APP_STK, kCallDisconnectInd}}));

  // Suspended applications receive nothing until resumed.
  EXPECT_EQ(rap1_3RegisterForMsg(RAP_APP_STK, 0, nullptr, 0, RAP_SUSPEND), 1);
  EXPECT_EQ(rap1_1SendAppiMessage(kSpc, 0, RAP_APP_MMI, 0, kCallDisconnectInd, Message(2)), 2);
  EXPECT_EQ(Receivers(), (Receipts{{RAP_APP_WCTR, kCallDisconnectInd}}));
  EXPECT_TRUE(Defences().empty());
}

TEST_F(RapTest, AListStopsAtItsFirstRefusedElement) {
  const RapSubscription list[] = {
      {kHauOpenInd, 1},     // applied
      {kCallAnswerCnf, 1},  // no IND: refused
      {kSimCardInInd, 0},   // never reached
  };
  EXPECT_EQ(rap1_3RegisterForMsg(RAP_APP_MMI, 0, list, 3, RAP_LIST), 0);
  EXPECT_EQ(Defences(), (std::vector<uint32_t>{kRapDefRegisterNotInd, uint32_t{kCallAnswerCnf} << 16 | 1}));
  EXPECT_EQ(rap1_1SendAppiMessage(0, 0, RAP_APP_MMI, 0, kHauOpenInd, Message(1)), 1);
  EXPECT_EQ(rap1_1SendAppiMessage(0, 0, RAP_APP_MMI, 0, kSimCardInInd, Message(2)), 5);
  EXPECT_EQ(Receivers(), (Receipts{{RAP_APP_MMI, kHauOpenInd},
                                   {RAP_APP_SMO, kSimCardInInd},
                                   {RAP_APP_MMI, kSimCardInInd},
                                   {RAP_APP_SMPB, kSimCardInInd}}));
}

struct RefusalCase {
  const char* what;
  uint8_t application;
  RtkMessageId id;
  uint8_t mode;
  RapSubscription element;
  std::vector<uint32_t> defences;
};

TEST_F(RapTest, RefusedSubscriptionsReportTheirDefences) {
  const RefusalCase cases[] = {
      {"a CNF", RAP_APP_MMI, kCallAnswerCnf, RAP_SUBSCRIBE, {}, {kRapDefRegisterNotInd, 0x2C010000}},
      {"no row", RAP_APP_MMI, kUnlistedInd, RAP_SUBSCRIBE, {}, {kRapDefRegisterNoRow, 0x2C1B0000}},
      {"unknown application", 50, kHauOpenInd, RAP_SUBSCRIBE, {}, {kRapDefRegister, 0x00030032}},
      {"bad mode", RAP_APP_MMI, kHauOpenInd, 5, {}, {kRapDefRegisterMode, kRapDefRegister | 5}},
      {"bad flag", RAP_APP_MMI, 0, RAP_LIST, {kHauOpenInd, 2}, {kRapDefRegisterFlag, kRapDefFlag | 2}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    handset_testing::DefenceRecorder::Clear();
    EXPECT_EQ(rap1_3RegisterForMsg(c.application, c.id, &c.element, 1, c.mode), 0);
    EXPECT_EQ(Defences(), c.defences);
  }
  // Nothing changed: the MMI still has no HAU indications.
  EXPECT_EQ(rap1_1SendAppiMessage(0, 0, RAP_APP_MMI, 0, kHauOpenInd, Message(1)), 0);
}

TEST_F(RapTest, ApplicationsAreFoundByTheirId) {
  EXPECT_EQ(rap1_4SearchValidProcessApp(RAP_APP_WCTR), 0);
  EXPECT_EQ(rap1_4SearchValidProcessApp(RAP_APP_DCM), 2);
  EXPECT_EQ(rap1_4SearchValidProcessApp(RAP_APP_MMI), 6);
  EXPECT_EQ(rap1_4SearchValidProcessApp(RAP_APP_SM), 11);
  EXPECT_EQ(rap1_4SearchValidProcessApp(50), kRapNoEntry);
  EXPECT_EQ(rap1_4SearchValidProcessApp(255), kRapNoEntry);  // the spare slots
}

TEST_F(RapTest, CallsAreTracedWhenSpvTracesAreOn) {
  gv_spv_print_flag = 1;
  gv_trace_print_mask = uint64_t{1} << kSpc;
  testing::internal::CaptureStdout();
  rap1_1SendAppiMessage(kSpc, 0, RAP_APP_MMI, 0, kHauOpenInd, Message(1));
  const std::string out = testing::internal::GetCapturedStdout();
  gv_spv_print_flag = 0;
  gv_trace_print_mask = 0;
  EXPECT_NE(out.find("SPV>[SPC]\t : SPV>PROT/spv/rapgen/srce/rap1gen #"), std::string::npos) << out;
  EXPECT_NE(out.find("     rap1_1SendAppiMessage\n"), std::string::npos) << out;
}

}  // namespace
