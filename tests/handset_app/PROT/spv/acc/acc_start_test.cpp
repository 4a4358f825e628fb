// The access supervisor's start-up against scripted cards: the states it
// passes, the order of the initialisation tasks, what the MMI and the
// security process are told, card removal and insertion after the start,
// new-SIM detection and the switch-off.
#include <algorithm>

#include "handset_app/trace/trace.h"
#include "tests/handset_app/PROT/spv/acc/acc_fixture.h"

namespace {

using namespace acc_testing;

// 208 01 ...: country word 0x02F8, network byte 0x10.
constexpr uint8_t kImsiA[9] = {0x08, 0x29, 0x80, 0x10, 0x21, 0x43, 0x65, 0x87, 0x09};
constexpr uint8_t kImsiB[9] = {0x08, 0x29, 0x80, 0x10, 0x99, 0x99, 0x99, 0x99, 0x09};

Card MakeCard(const char* name, uint8_t real, uint8_t chv1, const uint8_t* imsi = kImsiA) {
  Card c{name, real, chv1, "1234", "12345678", 2, {}};
  memcpy(c.imsi, imsi, 9);
  return c;
}

// Every task of the table but the cell-broadcast ones (21, 22), in the
// order the automaton starts them.
std::vector<int> FullOrder() {
  std::vector<int> order = {0, 2, 3, 1, 4};
  for (int t = 5; t <= 38; ++t) {
    if (t != 21 && t != 22) order.push_back(t);
  }
  return order;
}

class AccStart : public ::testing::Test {
 protected:
  void SetUp() override {
    gv_ui_print_flag = 1;
    gv_trace_print_mask = ~0ull;
  }
  void TearDown() override {
    Stop();
    gv_ui_print_flag = 0;
    gv_trace_print_mask = 0;
  }
  void Boot(const Card& card, uint8_t cause = 0x00) {
    Start(card);
    Post(PID_ENV, PID_ACC, MOBI_ENV_START_IND, {cause});
    Post(PID_SAP, PID_ACC, MOBI_SAP_SIM_CARD_IN_IND, {});
  }
  static size_t Count(uint8_t to, RtkMessageId id) {
    size_t n = 0;
    for (const Got& g : Received()) n += g.to == to && g.op == id;
    return n;
  }
  handset_testing::DefenceRecorder defences_;
};

// A CHV1 script: the codes the user types, and the state each leaves.
struct Step {
  RtkMessageId id;
  const char* code;
  const RtkTransition* const* state;  // null: the end of the start-up
};

struct StartCase {
  const char* name;
  Card card;
  std::vector<Step> steps;
};

const RtkTransition* const kWaitChv1 = s_acc_WaitChv1Verification;

TEST_F(AccStart, ScriptedCardsRunTheStartUpToItsEnd) {
  const std::vector<StartCase> cases = {
      {"emulated card, no card fitted", MakeCard("emulated", 0, 3), {}},
      {"card without CHV", MakeCard("plain", 1, 3), {}},
      {"CHV1 on, right code", MakeCard("chv1", 1, 2), {{APPI_SEC_PIN_VERIFY_REQ, "1234", nullptr}}},
      {"CHV1 on, wrong three times, then the PUK",
       MakeCard("chv1-puk", 1, 2),
       {{APPI_SEC_PIN_VERIFY_REQ, "0000", &kWaitChv1},
        {APPI_SEC_PIN_VERIFY_REQ, "1111", &kWaitChv1},
        {APPI_SEC_PIN_VERIFY_REQ, "2222", &kWaitChv1},
        {APPI_SEC_PIN_VERIFY_REQ, "1234", &kWaitChv1},  // blocked: the PIN no longer counts
        {APPI_SEC_PIN_UNBLOCK_REQ, "12345678", nullptr}}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    Boot(c.card);
    if (!c.steps.empty()) {
      ASSERT_TRUE(WaitState(s_acc_WaitChv1Verification));
      ASSERT_TRUE(WaitFor(PID_MMI, APPI_ACC_PIN_STATUS_IND));
    }
    size_t typed = 0;
    for (const Step& step : c.steps) {
      TypePin(step.id, step.code);
      ++typed;
      if (step.state != nullptr) {
        // SPE has taken the code (and told ACC, if at all) before the state is read.
        ASSERT_TRUE(WaitFor(PID_SPE, step.id, std::min<size_t>(typed, 4)));
        ASSERT_TRUE(WaitState(*step.state));
      }
    }
    ASSERT_TRUE(WaitState(s_acc_Ready));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("END OF SPV INITIALISATION"), std::string::npos);
    EXPECT_EQ(TaskOrder(), FullOrder());
    // The MMI: card in with the real-card byte, the PIN status, the SIM
    // configuration and the services ready, once each.
    const std::vector<Got> mmi = ReceivedBy(PID_MMI);
    auto in = std::find_if(mmi.begin(), mmi.end(), [](const Got& g) { return g.op == APPI_ACC_SIM_CARD_IN_IND; });
    ASSERT_NE(in, mmi.end());
    EXPECT_EQ(in->at(14), c.card.real);
    EXPECT_EQ(Count(PID_MMI, APPI_ACC_SIM_CONFIG_IND), 1u);
    std::vector<int> services;
    for (const Got& g : mmi) {
      if (g.op == APPI_ACC_SERVICES_READY_IND) services.push_back(g.at(12));
    }
    std::sort(services.begin(), services.end());
    EXPECT_EQ(services, (std::vector<int>{0, 1, 2, 3, 4, 7, 8, 9, 10}));
    EXPECT_TRUE(defences_.All().empty());
    Stop();
  }
}

TEST_F(AccStart, CardRemovedAndInsertedAfterTheStart) {
  Boot(MakeCard("plain", 1, 3));
  ASSERT_TRUE(WaitState(s_acc_Ready));
  ClearReceived();
  Post(PID_SAP, PID_ACC, MOBI_SAP_SIM_CARD_OUT_IND, {});
  ASSERT_TRUE(WaitState(s_acc_NoService));
  ASSERT_TRUE(WaitFor(PID_MMI, APPI_ACC_SIM_CARD_OUT_IND));
  ASSERT_TRUE(WaitFor(PID_SPE, SPV_SEC_SIM_CONFIG_IND));
  EXPECT_EQ(acc3_20GetSimConfig(), kAccConfigNoSim);
  for (const Got& g : ReceivedBy(PID_SPE)) {
    if (g.op == SPV_SEC_SIM_CONFIG_IND) {
      EXPECT_EQ(g.at(12), kAccConfigNoSim);
    }
  }
  EXPECT_EQ(acc3_0ActivationStatus(48), 1);  // SIM out: no file is available

  ClearReceived();
  Post(PID_SAP, PID_ACC, MOBI_SAP_SIM_CARD_IN_IND, {});
  ASSERT_TRUE(WaitState(s_acc_Ready));
  ASSERT_TRUE(WaitFor(PID_MMI, APPI_ACC_SIM_CARD_IN_IND));
  std::vector<int> again = FullOrder();
  again.erase(again.begin());  // task 0 runs once per power-on
  EXPECT_EQ(TaskOrder(), again) << "the whole start runs again for the new card";
  EXPECT_TRUE(defences_.All().empty());
}

TEST_F(AccStart, NewSimIsAnnouncedOncePerPowerOn) {
  // First sight of IMSI A: stored, announced to the MMI, SPD and SMM.
  uint8_t none = 0xFF;
  hfd2_31SaveBlockNameInRamImage(0x0F3A, &none);
  Boot(MakeCard("a", 1, 3, kImsiA));
  ASSERT_TRUE(WaitState(s_acc_Ready));
  EXPECT_EQ(Count(PID_MMI, APPI_ACC_NEW_SIM_CARD_IN_IND), 1u);
  EXPECT_EQ(Count(PID_SPD, SPV_NEW_SIM_CARD_IN_IND), 1u);
  EXPECT_EQ(Count(PID_SMM, SPV_NEW_SIM_CARD_IN_IND), 1u);
  EXPECT_NE(v_acc_SpvFlags.load() & kAccNewSimCard, 0u);
  EXPECT_EQ(memcmp(hfd2_30ReadBlockNameInRamImage(0x0F37), kImsiA + 1, 8), 0);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(0x0F3A)[0], 8);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(0x1605)[11], 0xFE);
  EXPECT_EQ(acc3_102CheckOperatorSimCard(0x02F8, 0x10), 1);
  EXPECT_EQ(acc3_102CheckOperatorSimCard(0x02F8, 0x20), 0);
  EXPECT_EQ(acc3_103CheckMccSimCard(0x02F8), 1);
  Stop();

  // The same card at the next power-on: known, nothing announced.
  Boot(MakeCard("a again", 1, 3, kImsiA));
  ASSERT_TRUE(WaitState(s_acc_Ready));
  EXPECT_EQ(Count(PID_MMI, APPI_ACC_NEW_SIM_CARD_IN_IND), 0u);
  EXPECT_EQ(Count(PID_SPD, SPV_NEW_SIM_CARD_IN_IND), 0u);
  EXPECT_EQ(v_acc_SpvFlags.load() & kAccNewSimCard, 0u);
  Stop();

  // Another card: new again.
  Boot(MakeCard("b", 1, 3, kImsiB));
  ASSERT_TRUE(WaitState(s_acc_Ready));
  EXPECT_EQ(Count(PID_MMI, APPI_ACC_NEW_SIM_CARD_IN_IND), 1u);
  EXPECT_NE(v_acc_SpvFlags.load() & kAccNewSimCard, 0u);
}

TEST_F(AccStart, SwitchOffStepsWithAndWithoutCard) {
  Boot(MakeCard("plain", 1, 3));
  ASSERT_TRUE(WaitState(s_acc_Ready));
  ClearReceived();
  Post(PID_MMI, PID_ACC, APPI_ACC_SWITCH_OFF_REQ, {0, 0, 0, 0});
  ASSERT_TRUE(WaitFor(PID_MMI, APPI_ACC_SWITCH_OFF_CNF));
  EXPECT_TRUE(WaitState(s_acc_SwitchingOff));
  EXPECT_EQ(Count(PID_SPC, SPV_CALL_DISCONNECT_IND), 1u);
  EXPECT_EQ(Count(PID_STK, APPI_ACC_DEACTIVATE_CARD_IND), 1u);
  EXPECT_EQ(Count(PID_SAP, MOBI_SAP_DEACTIVATE_CARD_REQ), 1u);
  // SPE hears that no SIM is left, and keeps no code of it.
  ASSERT_EQ(Count(PID_SPE, SPV_SEC_SIM_CONFIG_IND), 1u);
  for (const Got& g : ReceivedBy(PID_SPE)) {
    if (g.op == SPV_SEC_SIM_CONFIG_IND) {
      EXPECT_EQ(g.at(12), kAccConfigNoSim);
    }
  }
  Stop();

  // Start-up cause 0x42 (no SIM): the card is never asked for, no call
  // clearing and no deactivation.
  Start(MakeCard("none", 0, 3));
  Post(PID_ENV, PID_ACC, MOBI_ENV_START_IND, {0x42});
  ASSERT_TRUE(WaitState(s_acc_NoService));
  ASSERT_TRUE(WaitFor(PID_MMI, APPI_ACC_SIM_CARD_OUT_IND));
  ClearReceived();
  Post(PID_MMI, PID_ACC, APPI_ACC_SWITCH_OFF_REQ, {0, 0, 0, 0});
  ASSERT_TRUE(WaitFor(PID_MMI, APPI_ACC_SWITCH_OFF_CNF));
  EXPECT_EQ(Count(PID_SPC, SPV_CALL_DISCONNECT_IND), 0u);
  EXPECT_EQ(Count(PID_SAP, MOBI_SAP_DEACTIVATE_CARD_REQ), 0u);
  EXPECT_EQ(Count(PID_SPN, SPV_NET_REGISTRATION_REQ) + Count(PID_SPN, SPV_NET_DEREGISTRATION_REQ), 0u);
}

}  // namespace
