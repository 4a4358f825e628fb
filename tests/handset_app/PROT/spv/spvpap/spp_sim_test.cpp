// SPP's SIM-file services against a recorder standing for SAP: the
// customer service profile at initialisation and for the MMI, the language
// list, the price per unit and a request held while another one runs.
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "tests/handset_app/PROT/spv/spvpap/spp_fixture.h"

void spp_MoveLanguageToSlot(uint8_t* list, size_t n, uint8_t c, size_t s);
#include "handset_app/PROT/spv/acc/acc.h"

namespace spp_testing {
namespace {

class SppSimTest : public SppFixture {
 protected:
  void SetUp() override {
    SppFixture::SetUp();
    {
      std::lock_guard<std::mutex> lock(Acc().mu);
      for (uint8_t f : {kSimEfCsp, kSimEfLp, kSimEfPuct}) Acc().status[f] = Acc().update[f] = 2;
    }
    v_acc_SpvFlags = 0;
    ToIdle();
  }
  // SAP's read answer with the file's bytes.
  static void SapReadCnf(std::vector<uint8_t> data) {
    auto* m = static_cast<MobiSapBinaryReadCnf*>(RtkGetMemory(sizeof(MobiSapBinaryReadCnf)));
    m->file_index = 0;
    m->length = static_cast<uint16_t>(data.size());
    if (!data.empty()) std::memcpy(m->data, data.data(), data.size());
    Send(PID_SAP, MOBI_SAP_BINARY_READ_CNF, m);
  }
  static void SapUpdateCnf() { SendBytes(PID_SAP, MOBI_SAP_BINARY_UPDATE_CNF, {0, 0, 0, 0}); }
  // Waits until SAP has been asked n times.
  static void WaitCount(uint8_t pid, size_t n) {
    for (int i = 0; i < 10000; ++i) {
      size_t k = 0;
      for (const Got& g : Recorder::Get().Now()) k += g.pid == pid;
      if (k >= n) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  static uint8_t LineSelection() { return (hfd2_30ReadBlockNameInRamImage(0x0F06)[2] >> 2) & 7; }
  static void SetLineSelection(uint8_t v) {
    uint8_t* b = hfd2_30ReadBlockNameInRamImage(0x0F06);
    b[2] = static_cast<uint8_t>((b[2] & ~0x1C) | v << 2);
  }
  static AccCall LastEnd() {
    std::lock_guard<std::mutex> lock(Acc().mu);
    for (auto it = Acc().calls.rbegin(); it != Acc().calls.rend(); ++it)
      if (std::string(it->what).rfind("end", 0) == 0) return *it;
    return {};
  }
};

TEST_F(SppSimTest, TheCspStepSetsTheAlternateLineAndTheLineSelection) {
  struct Case {
    bool new_sim;
    uint8_t line_before;
    std::vector<uint8_t> csp;
    bool alternate;
    uint8_t line_after;
  } const cases[] = {
      {true, 1, {0x01, 0xFF, 0x02, 0x33}, false, 0},           // no group 6, new card: cleared
      {false, 1, {0x01, 0xFF, 0x02, 0x33}, false, 1},          // same card: kept
      {true, 0, {0x06, 0x80, 0x02, 0x33}, true, 1},
      {false, 0, {0x06, 0x80}, true, 1},
      {false, 0, {0xFF, 0x00, 0x06, 0x80}, false, 0},          // the walk stops at group 0xFF
  };
  for (const Case& c : cases) {
    Recorder::Get().Clear();
    v_acc_SpvFlags = c.new_sim ? 1u << 29 : 0;
    SetLineSelection(c.line_before);
    SendInitStep(SPV_PAP_START_INIT_CSP_REQ);
    WaitCount(PID_SAP, 1);
    ASSERT_TRUE(WaitState(s_spp_CspInitRead));
    SapReadCnf(c.csp);
    ASSERT_TRUE(WaitState(s_spp_Idle));
    Settle();
    EXPECT_EQ((v_acc_SpvFlags >> 30) & 1, c.alternate ? 1u : 0u);
    EXPECT_EQ(LineSelection(), c.line_after);
    const AccCall end = LastEnd();
    EXPECT_STREQ(end.what, "end");
    EXPECT_EQ(end.operation, kSppStepCsp);
    EXPECT_EQ(end.answer_wanted, 1);
    EXPECT_EQ(Only(Recorder::Get().Now(), APPI_PAP_SERVICES_IND).size(), 1u);
  }
}

TEST_F(SppSimTest, TheCspAnswerPutsEachGroupInItsSlot) {
  SendBytes(PID_MMI, APPI_PAP_READ_CSP_REQ, {});
  WaitCount(PID_SAP, 1);
  ASSERT_TRUE(WaitState(s_spp_CspRead));
  SapReadCnf({0x02, 0x22, 0xC0, 0x0C, 0x77, 0x01, 0x06, 0x80, 0xFF, 0x00, 0x01, 0x11});
  const auto cnf = Only(Settle(), APPI_PAP_READ_CSP_CNF);
  ASSERT_EQ(cnf.size(), 1u);
  EXPECT_EQ(cnf[0].bytes.size(), 32u);
  EXPECT_EQ(cnf[0].at(12), 6);
  EXPECT_EQ(std::vector<uint8_t>(cnf[0].bytes.begin() + 16, cnf[0].bytes.begin() + 27),
            (std::vector<uint8_t>{0, 0x22, 0, 0, 0, 0x80, 0, 0, 0, 0x0C, 0}));
  // Without access: {16, status} at once, no SIM access.
  {
    std::lock_guard<std::mutex> lock(Acc().mu);
    Acc().status[kSimEfCsp] = 0x41;
  }
  Recorder::Get().Clear();
  SendBytes(PID_MMI, APPI_PAP_READ_CSP_REQ, {});
  const auto err = Only(Settle(), APPI_PAP_READ_CSP_ERR);
  ASSERT_EQ(err.size(), 1u);
  EXPECT_EQ(err[0].at(12), 16);
  EXPECT_EQ(err[0].at(13), 0x41);
}

TEST(SppLanguages, MovingACodeToASlot) {
  struct Case {
    std::vector<uint8_t> list;
    std::vector<uint8_t> codes;
    std::vector<uint8_t> after;
  } const cases[] = {
      {{1, 2, 3}, {7, 1}, {7, 1, 2}},
      {{1, 2, 3}, {3}, {3, 1, 2}},
      {{1, 2, 3}, {2, 1}, {2, 1, 3}},
      {{1, 2, 3}, {5, 6, 7, 8}, {5, 6, 7}},  // a slot past the list changes nothing
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> list = c.list;
    for (size_t i = 0; i < c.codes.size(); ++i) spp_MoveLanguageToSlot(list.data(), list.size(), c.codes[i], i);
    EXPECT_EQ(list, c.after);
  }
}

TEST_F(SppSimTest, ALanguageListWithoutASupportedCodeGivesTheFallback) {
  // Entries 0..2 of the table (codes 0, 1, 2) are supported.
  uint8_t* section = hfd2_30ReadBlockNameInRamImage(0x0700);
  const uint32_t mask = 0xE0000000u;
  std::memcpy(section + 8, &mask, 4);
  hfd2_30ReadBlockNameInRamImage(0x0F3B)[0] = 2;
  SendInitStep(SPV_PAP_START_INIT_LP_REQ);
  WaitCount(PID_SAP, 1);
  ASSERT_TRUE(WaitState(s_spp_LanguageInitRead));
  SapReadCnf({});
  ASSERT_TRUE(WaitState(s_spp_Idle));
  struct Case {
    std::vector<uint8_t> file;
    std::vector<uint8_t> listed;
  } const cases[] = {{{9, 1, 0, 33}, {1, 0}}, {{9, 33}, {2}}};
  for (const Case& c : cases) {
    Recorder::Get().Clear();
    SendBytes(PID_MMI, APPI_PAP_READ_LANGUAGE_REQ, {});
    WaitCount(PID_SAP, 1);
    ASSERT_TRUE(WaitState(s_spp_LanguageRead));
    SapReadCnf(c.file);
    const auto cnf = Only(Settle(), APPI_PAP_READ_LANGUAGE_CNF);
    ASSERT_EQ(cnf.size(), 1u);
    EXPECT_EQ(cnf[0].bytes.size(), 52u);
    ASSERT_EQ(cnf[0].at(12), c.listed.size());
    EXPECT_EQ(std::vector<uint8_t>(cnf[0].bytes.begin() + 16, cnf[0].bytes.begin() + 16 + c.listed.size()),
              c.listed);
    EXPECT_EQ(cnf[0].word(44), mask);
  }
}

TEST_F(SppSimTest, APriceSaveKeepingBothFieldsRewritesTheFileUnchanged) {
  const std::vector<uint8_t> file = {'E', 'U', 'R', 0x01, 0x3A};  // EPPU 0x01A = 26, 10^-1
  SendBytes(PID_MMI, APPI_PAP_SAVE_PUCT_REQ, {0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  WaitCount(PID_SAP, 1);
  ASSERT_TRUE(WaitState(s_spp_PriceSave));
  SapReadCnf(file);
  WaitCount(PID_SAP, 2);
  SapUpdateCnf();
  ASSERT_TRUE(WaitState(s_spp_Idle));
  const auto cnf = Only(Settle(), APPI_PAP_SAVE_PUCT_CNF);
  ASSERT_EQ(cnf.size(), 1u);
  std::lock_guard<std::mutex> lock(Acc().mu);
  const AccCall& update = Acc().calls.back();
  EXPECT_STREQ(update.what, "update");
  EXPECT_EQ(update.data, file);
}

TEST_F(SppSimTest, ThePriceIsConvertedToABigEndianDouble) {
  SendBytes(PID_MMI, APPI_PAP_READ_PUCT_REQ, {});
  WaitCount(PID_SAP, 1);
  ASSERT_TRUE(WaitState(s_spp_PriceRead));
  SapReadCnf({'G', 'B', 'P', 0x01, 0x3A});
  const auto cnf = Only(Settle(), APPI_PAP_READ_PUCT_CNF);
  ASSERT_EQ(cnf.size(), 1u);
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | cnf[0].at(20 + i);
  double price;
  std::memcpy(&price, &bits, 8);
  EXPECT_DOUBLE_EQ(price, 2.6);
  EXPECT_EQ(cnf[0].at(16), 0x01);
  EXPECT_EQ(cnf[0].at(17), 0x3A);
  EXPECT_EQ(cnf[0].at(12), 'G');
}

TEST_F(SppSimTest, ARequestDuringAFileOperationWaitsItsTurn) {
  SendBytes(PID_MMI, APPI_PAP_READ_CSP_REQ, {});
  WaitCount(PID_SAP, 1);
  ASSERT_TRUE(WaitState(s_spp_CspRead));
  SendBytes(PID_MMI, APPI_PAP_READ_PUCT_REQ, {});
  SendBattery(50, 0, 0, 0, 0, 0);
  Settle();
  EXPECT_TRUE(Only(Recorder::Get().Now(), APPI_PAP_BAT_FIELD_STATUS_IND).empty());
  SapReadCnf({0x01, 0x01});
  WaitCount(PID_SAP, 2);
  ASSERT_TRUE(WaitState(s_spp_PriceRead));
  // The battery message stays held while the price read runs.
  SapReadCnf({'E', 'U', 'R', 0x01, 0x3A});
  ASSERT_TRUE(WaitState(s_spp_Idle));
  const auto all = Settle();
  std::vector<RtkMessageId> order;
  for (const Got& g : all)
    if (g.pid == PID_MMI) order.push_back(g.op);
  EXPECT_EQ(order, (std::vector<RtkMessageId>{APPI_PAP_READ_CSP_CNF, APPI_PAP_READ_PUCT_CNF,
                                              APPI_PAP_BAT_FIELD_STATUS_IND}));
}

}  // namespace
}  // namespace spp_testing
