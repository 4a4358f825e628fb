// The supervisors' SIM file services over SAP's file table, ACC's
// restriction check, refresh and the cap of SPV_LIST_INFO_IND.
#include <set>

#include "handset_app/neighbours/spv_neighbours.h"
#include "tests/handset_app/PROT/spv/acc/acc_fixture.h"

namespace {

using namespace acc_testing;

void SetSim(uint8_t sim_state, uint8_t chv_flags) {
  s_acc_IntValues[0] = static_cast<uint8_t>(sim_state << kAccSimStateShift | chv_flags | kAccAnyConfig);
}

struct AccessCase {
  const char* name;
  uint8_t sim_state;
  uint8_t chv_flags;
  uint8_t state;   // file table state byte of EF ADN (9)
  uint8_t access;  // its access byte
  uint16_t code;
  uint16_t activation;
  uint8_t status;
};

TEST(AccServices, ActivationAndAccessStatusFollowTheFileTable) {
  const AccessCase cases[] = {
      {"no SIM information yet", 0, 0, 0xA0, 0x00, 9, 0, kAccAccessUnknown},
      {"SIM out", 1, 0, 0xA0, 0x00, 9, 1, kAccNotAccessible},
      {"presence not known", 2, 0, 0x00, 0x00, 9, 0, kAccAccessUnknown},
      {"missing", 2, 0, 0x60, 0x00, 9, 1, kAccNotAccessible},
      {"present, read always", 2, 0, 0xA0, 0x01, 9, 2, kAccAccessible},
      {"read CHV1, not verified", 2, 0, 0xA0, 0x11, 9, 2, kAccChv1Needed},
      {"read CHV1, verified", 2, kAccChv1Verified, 0xA0, 0x11, 9, 2, kAccChv1Granted},
      {"update CHV2, not verified", 2, kAccChv1Verified, 0xA0, 0x02, 9 | kAccUpdate, 2, kAccChv2Needed},
      {"update CHV2, verified", 2, kAccChv2Verified, 0xA0, 0x02, 9 | kAccUpdate, 2, kAccChv2Granted},
      {"condition higher than CHV2", 2, 0, 0xA0, 0x31, 9, 2, kAccNotAccessible},
      {"condition not yet known", 2, 0, 0xA0, 0x41, 9, 2, kAccAccessible},
      {"invalidated, not readable", 2, 0, 0x94, 0x01, 9, 2, kAccNotAccessible},
      {"invalidated, readable", 2, 0, 0x98, 0x11, 9, 2, kAccChv1Needed},
      {"validity not known", 2, 0, 0x80, 0x01, 9, 2, kAccAccessUnknown},
      {"a virtual file", 2, 0, 0xA0, 0x01, 78, 1, kAccNotAccessible},
      {"a virtual file, update", 2, 0, 0xA0, 0x01, 78 | kAccUpdate, 0x8001, kAccNotAccessible},
      {"a virtual file, memory manager skipped", 2, 0, 0xA0, 0x01, 78 | kAccSkipSmm, 1, kAccNotAccessible},
  };
  for (const AccessCase& c : cases) {
    SCOPED_TRACE(c.name);
    acc::ResetState();
    SetSim(c.sim_state, c.chv_flags);
    g_sap_FileTable[9].state = c.state;
    g_sap_FileTable[9].access = c.access;
    EXPECT_EQ(acc3_0ActivationStatus(c.code), c.activation);
    uint8_t route = 0;
    EXPECT_EQ(acc3_1TestSimAccessFile(c.code, &route), c.status);
    EXPECT_EQ(route, kAccRouteSap);
    EXPECT_EQ(acc3_5ExistingSimFile(c.code), (c.activation & 0x8000) == 0 ? 1 : 0);
  }
  sap_ResetFileTable();
  acc::ResetState();
}

TEST(AccServices, RestrictedModesAndOwners) {
  acc::ResetState();
  SetSim(2, 0);
  g_sap_FileTable[10].state = 0xA0;  // FDN present
  g_sap_FileTable[9].state = 0x60;   // ADN missing
  EXPECT_EQ(acc3_3FdnRestrictedMode(), 1);
  g_sap_FileTable[9].state = 0x90;   // ADN present, invalidated
  EXPECT_EQ(acc3_3FdnRestrictedMode(), 1);
  g_sap_FileTable[9].state = 0xA0;
  EXPECT_EQ(acc3_3FdnRestrictedMode(), 0);
  g_sap_FileTable[19].state = 0xA0;
  EXPECT_EQ(acc3_4BdnRestrictedMode(), 1);
  EXPECT_EQ(acc3_8FdnChangeMode(), kAccChv2Needed);
  EXPECT_EQ(acc3_100GetProcessName(36), PID_SPC);
  EXPECT_EQ(acc3_100GetProcessName(11), PID_SPI);  // the first entry that lists EF SMS
  EXPECT_EQ(acc3_100GetProcessName(0x80 | 48), PID_ACC);
  EXPECT_EQ(acc3_100GetProcessName(63), 0xFF);
  uint8_t files[80];
  const uint8_t n = acc3_140GetAllSimFilesUsed(files, sizeof files);
  EXPECT_EQ(std::set<uint8_t>(files, files + n).size(), n) << "each file once";
  EXPECT_EQ(files[0], 36);
  EXPECT_EQ(acc3_141GetFilesWithMinimumInit(33), 1);
  EXPECT_EQ(acc3_141GetFilesWithMinimumInit(51), 0);
  sap_ResetFileTable();
  acc::ResetState();
}

class AccRows : public ::testing::Test {
 protected:
  void SetUp() override {
    Start(Card{"plain", 1, 3, "", "", 2, {0x08, 0x29, 0x80, 0x10, 1, 2, 3, 4, 5}});
    Post(PID_ENV, PID_ACC, MOBI_ENV_START_IND, {0});
    Post(PID_SAP, PID_ACC, MOBI_SAP_SIM_CARD_IN_IND, {});
    ASSERT_TRUE(WaitState(s_acc_Ready));
    ClearReceived();
  }
  void TearDown() override {
    Stop();
    v_spn_CurrRegState = 0;
  }
  static size_t Count(uint8_t to, RtkMessageId id) {
    size_t n = 0;
    for (const Got& g : Received()) n += g.to == to && g.op == id;
    return n;
  }
  // A restriction request of `kind` with the numbers, from `from`.
  static void Restriction(uint8_t from, uint8_t kind, uint8_t flags, const char* first, const char* second = "") {
    std::vector<uint8_t> b(208, 0);
    b[4] = kind;
    b[5] = flags;
    memcpy(b.data() + 10, first, strlen(first));
    memcpy(b.data() + 54, second, strlen(second));
    Post(from, PID_ACC, SPV_CHECK_RESTRICTION_REQ, b);
  }
  static Got Last(uint8_t to) { return ReceivedBy(to).back(); }
  handset_testing::DefenceRecorder defences_;
};

TEST_F(AccRows, RestrictionChecks) {
  struct Case {
    const char* name;
    uint8_t from;
    uint32_t registration;
    uint8_t kind;
    const char* first;
    const char* second;
    RtkMessageId answer;
    uint8_t reason;  // byte 13 of the answer
  };
  const Case cases[] = {
      {"a call with a pause passes", PID_SPC, 2, 0, "0123P45", "", SPV_CHECK_RESTRICTION_CNF, 0},
      {"a call with ? is refused", PID_SPC, 2, 0, "01?3", "", SPV_CHECK_RESTRICTION_ERR, 8},
      {"kind 3 with a pause is refused", PID_SPC, 2, 3, "0123", "45P6", SPV_CHECK_RESTRICTION_ERR, 8},
      {"not registered, from SPC", PID_SPC, 0, 0, "0123", "", SPV_CHECK_RESTRICTION_ERR, 9},
      {"not registered, from SPG", PID_SPG, 0, 0, "0123", "", SPV_CHECK_RESTRICTION_CNF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReceived();
    v_spn_CurrRegState = c.registration;
    Restriction(c.from, c.kind, 0, c.first, c.second);
    ASSERT_TRUE(WaitFor(c.from, c.answer));
    const Got g = Last(c.from);
    EXPECT_EQ(g.at(13), c.reason);
    if (c.answer == SPV_CHECK_RESTRICTION_ERR) {
      EXPECT_EQ(g.bytes.size(), 264u);
      EXPECT_EQ(g.at(12), 0x10);
      EXPECT_EQ(g.at(14), c.kind);
      EXPECT_EQ(g.at(18), c.first[0]);
      EXPECT_EQ(g.at(217), 4);
    }
    ASSERT_TRUE(WaitState(s_acc_Ready));
  }
  EXPECT_TRUE(defences_.All().empty());
}

TEST_F(AccRows, RefreshModesAndRefusal) {
  // Mode 3: the start-up files run again and the toolkit is answered.
  std::vector<uint8_t> b(68, 0);
  b[4] = 3;
  Post(PID_STK, PID_ACC, APPI_ACC_REFRESH_REQ, b);
  ASSERT_TRUE(WaitState(s_acc_Ready));
  ASSERT_TRUE(WaitFor(PID_STK, APPI_ACC_REFRESH_CNF)) << "EF 6F48 is refreshed without waking the absent cell-broadcast task";
  EXPECT_GE(Count(PID_SAP, MOBI_SAP_BINARY_READ_REQ), 3u) << "phase, AD and IMSI are read again";
  ASSERT_EQ(Count(PID_SPN, SPV_NET_START_INIT_ZONALVIAG_REQ), 1u) << "the refresh's end, without answer";
  EXPECT_EQ(Last(PID_SPN).at(12), 38);
  EXPECT_EQ(Last(PID_SPN).at(13), 0);

  // Mode 1 listing only EF SST: EF ADN (0x89) joins the list and counts.
  ClearReceived();
  b[4] = 1;
  b[5] = 1;
  b[6] = 51;
  Post(PID_STK, PID_ACC, APPI_ACC_REFRESH_REQ, b);
  ASSERT_TRUE(WaitFor(PID_STK, APPI_ACC_REFRESH_CNF));
  EXPECT_EQ(Last(PID_STK).at(12), 1);

  // Without service the refresh is refused at once.
  Post(PID_SAP, PID_ACC, MOBI_SAP_SIM_CARD_OUT_IND, {});
  ASSERT_TRUE(WaitState(s_acc_NoService));
  ClearReceived();
  Post(PID_STK, PID_ACC, APPI_ACC_REFRESH_REQ, b);
  ASSERT_TRUE(WaitFor(PID_STK, APPI_ACC_REFRESH_ERR));
  EXPECT_EQ(Last(PID_STK).at(12), 0x10);
  EXPECT_EQ(Last(PID_STK).at(13), 0x41);
}

TEST_F(AccRows, ListInfoCarriesAtMostThirteenEntries) {
  // A status answer of 20 record files for SPD, whose ADN task runs again.
  acc::ClearTaskComplete(31);
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(524));
  memset(RtkParams(m), 0, 524 - 8);
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[8] = 20;
  for (int i = 0; i < 20; ++i) {
    p[12 + i * 8] = 9;
    p[12 + i * 8 + 1] = 2;
    p[12 + i * 8 + 4] = static_cast<uint8_t>(i);
    p[12 + i * 8 + 5] = 28;
  }
  acc::acc1_115SendListInfo(m);
  RtkReleaseMemory(m);
  ASSERT_TRUE(WaitFor(PID_SPD, SPV_LIST_INFO_IND, 2));
  std::vector<Got> lists;
  for (const Got& g : ReceivedBy(PID_SPD)) {
    if (g.op == SPV_LIST_INFO_IND) lists.push_back(g);
  }
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].bytes.size(), 68u);
  EXPECT_EQ(lists[0].at(12), 13);
  EXPECT_EQ(lists[1].at(12), 7);
  EXPECT_EQ(lists[1].at(16 + 1), 13) << "no entry is lost: the 14th record opens the second message";
}

// EF SMS (file 11) is named twice in the SIM index, by SPI's profile entry
// and by SPM's message files; its status goes to SPM, whose task starts
// the message file, so that SPM learns the file's records.
TEST_F(AccRows, TheMessageFileStatusReachesTheSmsSupervisor) {
  acc::ClearTaskComplete(15);
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(524));
  memset(RtkParams(m), 0, 524 - 8);
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[8] = 1;
  p[12] = 11;
  p[12 + 1] = 2;
  p[12 + 4] = 20;
  p[12 + 5] = 176;
  acc::acc1_115SendListInfo(m);
  RtkReleaseMemory(m);
  ASSERT_TRUE(WaitFor(PID_SPM, SPV_LIST_INFO_IND));
  const Got& g = Last(PID_SPM);
  EXPECT_EQ(g.at(12), 1);
  EXPECT_EQ(g.at(16), 11);
  EXPECT_EQ(g.at(17), 20);
  EXPECT_EQ(g.at(18), 176);
  for (const Got& other : ReceivedBy(PID_SPI)) EXPECT_NE(other.op, SPV_LIST_INFO_IND);
}

}  // namespace
