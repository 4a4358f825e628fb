// SPS's state machine: the string check, the operation requests with their
// restriction check and error answers, the CFU flags at start, the service
// status and the USSD answers of the MMI.
#include "tests/handset_app/PROT/spv/spvss/sps_fixture.h"

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/eep/hfd/hfd_store.h"

namespace sps_testing {
namespace {

// Drives SPS from the test thread by sending messages in the name of the MMI, ACC or SAP, then
// checks the recorded answers, the state reached and the calls made to the supervisor's services.
// The kernel runs SPS in its own task, so each test waits, by message count, by state or through
// Settle, before it looks at a result. Access statuses must be set before the message that makes
// SPS consult them. The recorder keeps everything since the last Clear, so the counts given to
// WaitFor are totals.
class SpsTest : public SpsFixture {
 protected:
  // The CFU flag file's read answer: its length at +10, its bytes at +12.
  static void SendCfuFile(const std::vector<uint8_t>& data) {
    // Two data bytes make a 14-byte message: 2 and 0 at offsets 10 and 11, then the data from 12.
    // The length's high byte is fixed at 0, so the data must stay below 256 bytes.
    SendAt(PID_SAP, MOBI_SAP_BINARY_READ_CNF, static_cast<uint16_t>(12 + data.size()),
           {{10, {static_cast<uint8_t>(data.size()), 0}}, {12, data}});
  }
};

// Returns a copy made under the lock, so a test can go through the calls while the SPS task may
// still add to the list.
std::vector<AccCall> AccCalls() {
  std::lock_guard<std::mutex> lock(Acc().mu);
  return Acc().calls;
}
void SetStatus(uint16_t code, uint8_t status) {
  std::lock_guard<std::mutex> lock(Acc().mu);
  Acc().status[code] = status;
}

TEST_F(SpsTest, TheStringServicesAreInstalledAtTheStart) {
  EXPECT_EQ(gv_upv_GsmStringType.load(), &sps3_2GsmStringType);
  EXPECT_EQ(gv_upv_CmpGsmString.load(), &sps3_50CmpGsmString);
  // The number utilities type a dialled number through them.
  UpvPhoneNumber n{0xFF, 0, "+**21*0123#"};
  uint8_t bcd[24];
  upv3_21PhoneNumToBcd(&n, bcd, sizeof bcd);
  EXPECT_EQ(bcd[1], 0x91);
}

TEST_F(SpsTest, AStringCheckAnswersTheRecordToTheSender) {
  struct Case {
    const char* text;
    uint8_t operation, ss_code;
  } const cases[] = {
      {"*21*0555777#", kSsOpRegistration, 0x21},
      {"*#43#", kSsOpInterrogation, 0x41},
      {"*99#", kSsOpUssd, 0},
      {"0555777", kSsOpPhoneNumber, 0xFF},
  };
  // Counts the answers over the whole loop, because the recorder is not cleared between cases: the
  // third case waits for three answers and looks at the last.
  size_t n = 0;
  for (const Case& c : cases) {
    SendAt(PID_MMI, APPI_SS_CHECK_GSM_STRING_REQ, 176, {{12, Text(c.text)}});
    const auto got = Only(Recorder::Get().WaitFor(APPI_SS_CHECK_GSM_STRING_CNF, ++n), APPI_SS_CHECK_GSM_STRING_CNF);
    ASSERT_EQ(got.size(), n);
    const Got& g = got.back();
    EXPECT_EQ(g.pid, PID_MMI);
    EXPECT_EQ(g.bytes.size(), kSsRecordSize);
    EXPECT_EQ(g.at(kSsOperation), c.operation) << c.text;
    EXPECT_EQ(g.at(kSsCode), c.ss_code) << c.text;
  }
  EXPECT_TRUE(WaitState(s_sps_Idle));
}

// Maps just the two requests that the table below refuses at once. A new row with kind 0 and
// another request id needs its operation here, or the check will expect 0.
uint8_t OperationOfId(RtkMessageId id) {
  switch (id) {
    case APPI_SS_ACTIVATION_REQ: return kSsOpActivation;
    case APPI_SS_REGISTRATION_REQ: return kSsOpRegistration;
    default: return 0;
  }
}

// One operation request: what reaches the access supervisor, or the error
// answered at once.
struct OperationCase {
  const char* name;
  RtkMessageId id;
  uint16_t size;
  // Keys are offsets in the whole message, header included. SendAt takes off the 8 header bytes,
  // so key 12 fills the fifth parameter byte.
  std::map<size_t, std::vector<uint8_t>> at;
  uint8_t kind;          // restriction kind asked of ACC; 0 none
  std::string control;   // the control string (kind 1)
  uint8_t alphabet;      // the USSD alphabet flag (kind 2)
  uint8_t cause;         // the immediate error's cause (kind 0)
};

TEST_F(SpsTest, OperationRequestsAreCheckedByTheAccessSupervisorOrRefusedAtOnce) {
  const std::vector<uint8_t> no_password = {0, 0, 0, 0, 0};
  // The expected string is rebuilt from the fields. In the first row 0x92 gives 33, the password
  // follows, and 255 adds no basic service: *33*1234#. The second row has 11 in that place and
  // ends in *11#. The operation picks the lead: * activates, # deactivates, ** registers, ##
  // erases and *# interrogates.
  const OperationCase cases[] = {
      {"activation of barring", APPI_SS_ACTIVATION_REQ, 20, {{12, {3, 0x92, 255, '1', '2', '3', '4', 0}}}, 1,
       "*33*1234#", 0, 0},
      {"deactivation with a basic service", APPI_SS_DEACTIVATION_REQ, 20, {{12, {3, 0x92, 11, '1', '2', '3', '4', 0}}},
       1, "#33*1234*11#", 0, 0},
      {"erasure of all forwarding", APPI_SS_ERASURE_REQ, 16, {{12, {3, 0x20, 255}}}, 1, "##002#", 0, 0},
      {"interrogation of call waiting", APPI_SS_INTERROGATION_REQ, 16, {{12, {3, 0x41, 255, 255}}}, 1, "*#43#", 0,
       0},
      {"registration from a menu", APPI_SS_REGISTRATION_REQ, 60,
       {{12, {3, 0x21, 255, 255, 0x81, 0}}, {18, Text("0123")}}, 1, "**21*0123#", 0, 0},
      {"password registration of all barring", APPI_SS_REGISTER_PASSWORD_REQ, 32,
       {{12, {3, 255}}, {14, Text("1111")}, {19, Text("2222")}, {24, Text("2222")}}, 1, "**03**1111*2222*2222#", 0,
       0},
      {"USSD of dialling characters", APPI_SS_UNSTRUCTURED_SEND_REQ, 180, {{12, {3, 1}}, {17, Text("*100#")}}, 2, "",
       0, 0},
      {"USSD with a letter", APPI_SS_UNSTRUCTURED_SEND_REQ, 180, {{12, {3, 1}}, {17, Text("*100*A#")}}, 2, "", 1, 0},
      {"USSD of another coding", APPI_SS_UNSTRUCTURED_SEND_REQ, 180, {{12, {3, 0}}, {17, Text("hello")}}, 2, "", 0,
       0},
      {"activation of an unknown code", APPI_SS_ACTIVATION_REQ, 20, {{12, {3, 0x77, 255}}}, 0, "", 0, 159},
      {"registration without a number", APPI_SS_REGISTRATION_REQ, 60, {{12, {3, 0x21, 255, 255, 0x81, 0xFF}}}, 0, "",
       0, 145},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder::Get().Clear();
    // Clear also removed the earlier string check answers. Settle waits for as many answers as
    // settles_ counts, so the count must start again with the list, or it would wait for an answer
    // that is gone.
    settles_ = 0;
    SendAt(PID_MMI, c.id, c.size, c.at);
    const auto got = Settle();
    if (c.kind == 0) {
      // The error's id is the request's id with the bit of value 2 set.
      const auto err = Only(got, static_cast<RtkMessageId>(c.id | 2));
      ASSERT_EQ(err.size(), 1u);
      EXPECT_EQ(err[0].pid, PID_MMI);
      EXPECT_EQ(err[0].bytes.size(), kSpsErrSize);
      EXPECT_EQ(err[0].at(12), kSpsErrClassString);
      EXPECT_EQ(err[0].at(13), c.cause);
      EXPECT_EQ(err[0].at(14), 1);
      EXPECT_EQ(err[0].at(196), OperationOfId(c.id));
      // Byte 13 of the request, the service code, comes back at 29 within the returned record:
      // 0x77 for the unknown code, 0x21 for the registration without a number.
      EXPECT_EQ(err[0].at(29), c.at.at(12)[1]);
      EXPECT_EQ((std::vector<uint8_t>{err[0].at(256), err[0].at(257), err[0].at(258)}),
                (std::vector<uint8_t>{0, 1, 0}));
      EXPECT_TRUE(Only(got, SPV_CHECK_RESTRICTION_REQ).empty());
      EXPECT_TRUE(WaitState(s_sps_Idle));
      continue;
    }
    const auto req = Only(got, SPV_CHECK_RESTRICTION_REQ);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].pid, PID_ACC);
    EXPECT_EQ(req[0].bytes.size(), kSpsRestrictionSize);
    EXPECT_EQ(req[0].at(12), c.kind);
    EXPECT_EQ(req[0].at(13), 3);
    if (c.kind == 1) {
      EXPECT_EQ(req[0].text(18), c.control);
    } else {
      EXPECT_EQ(req[0].at(16), c.alphabet);
      // The USSD text moves from offset 17 in the request to 21 in the restriction check.
      EXPECT_EQ(req[0].text(21), std::string(reinterpret_cast<const char*>(c.at.at(17).data())));
    }
    EXPECT_TRUE(WaitState(s_sps_WaitRestriction));
    // The clear request takes SPS out of the wait. Without it the next case's request would be
    // saved behind this one and not be checked.
    SendBytes(PID_ACC, APPI_SS_CLEAR_REQ, {});
    EXPECT_TRUE(WaitState(s_sps_Idle));
  }
}

TEST_F(SpsTest, ARefusedRestrictionIsAnsweredWithTheAccessSupervisorsCause) {
  SendAt(PID_MMI, APPI_SS_ACTIVATION_REQ, 20, {{12, {3, 0x92, 255, '1', '2', '3', '4', 0}}});
  const auto req = Only(Settle(), SPV_CHECK_RESTRICTION_REQ);
  ASSERT_EQ(req.size(), 1u);
  // ACC's refusal: class, cause 9 (not registered), kind, the request's
  // body, extra data.
  std::map<size_t, std::vector<uint8_t>> err = {{12, {0x10, 9, 1}}, {216, {0, 4, 0}}};
  // Returns the 200 bytes from 16 to 215 of SPS's own check unchanged, since the answer to the MMI
  // is expected to carry the activation, its code and its password from there.
  err[16] = std::vector<uint8_t>(req[0].bytes.begin() + 16, req[0].bytes.begin() + 216);
  Recorder::Get().Clear();
  settles_ = 0;
  SendAt(PID_ACC, SPV_CHECK_RESTRICTION_ERR, 264, err);
  const auto got = Only(Settle(), APPI_SS_ACTIVATION_ERR);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pid, PID_MMI);
  EXPECT_EQ(got[0].at(12), 0x10);
  EXPECT_EQ(got[0].at(13), 9);
  EXPECT_EQ(got[0].at(14), 1);
  EXPECT_EQ(got[0].at(16 + kSsOperation), kSsOpActivation);
  EXPECT_EQ(got[0].at(16 + kSsCode), 0x92);
  EXPECT_EQ(got[0].text(16 + kSsParam15), "1234");
  // The extra bytes 0, 4, 0 that ACC placed at 216 are found at 256 in the longer answer to the
  // MMI, which puts the 4 at 257.
  EXPECT_EQ(got[0].at(257), 4);
  EXPECT_TRUE(WaitState(s_sps_Idle));
}

TEST_F(SpsTest, AConfirmedRestrictionEndsInAnAnswerAndTheSavedRequestIsServedNext) {
  SendAt(PID_MMI, APPI_SS_UNSTRUCTURED_SEND_REQ, 180, {{12, {3, 1}}, {17, Text("*100#")}});
  ASSERT_TRUE(WaitState(s_sps_WaitRestriction));
  // Queued meanwhile, served once SPS is idle again.
  SendAt(PID_MMI, APPI_SS_INTERROGATION_REQ, 16, {{12, {3, 0x41, 255, 255}}});
  SendBytes(PID_MMI, APPI_SS_SERVICES_REQ, {});
  // The string check is answered even in the waiting state, so Settle returns although the two
  // requests before it are still saved. The single restriction check seen is the USSD's.
  auto got = Settle();
  EXPECT_EQ(Only(got, SPV_CHECK_RESTRICTION_REQ).size(), 1u);
  EXPECT_TRUE(Only(got, APPI_SS_SERVICES_CNF).empty());
  // The first byte is the restriction kind being confirmed, 2 for the USSD here and 1 for the
  // interrogation further down, as in the operation table.
  SendAt(PID_ACC, SPV_CHECK_RESTRICTION_CNF, 216, {{12, {2, 0}}});
  // The total of 2 includes the USSD's own check, so this waits until the saved interrogation has
  // been taken up. The USSD's error must be in the list by then.
  got = Recorder::Get().WaitFor(SPV_CHECK_RESTRICTION_REQ, 2);
  const auto ussd_err = Only(got, APPI_SS_UNSTRUCTURED_SEND_ERR);
  ASSERT_EQ(ussd_err.size(), 1u);
  EXPECT_EQ(ussd_err[0].at(13), kSpsCauseFacilityNotSupported);
  EXPECT_EQ(ussd_err[0].at(14), 2);
  EXPECT_EQ(ussd_err[0].at(196), kSsOpUssd);
  const auto req = Only(got, SPV_CHECK_RESTRICTION_REQ);
  ASSERT_EQ(req.size(), 2u);
  EXPECT_EQ(req[1].text(18), "*#43#");
  // The services request waits again behind the interrogation.
  ASSERT_TRUE(WaitState(s_sps_WaitRestriction));
  EXPECT_TRUE(Only(Settle(), APPI_SS_SERVICES_CNF).empty());
  SendAt(PID_ACC, SPV_CHECK_RESTRICTION_CNF, 216, {{12, {1, 0}}});
  got = Recorder::Get().WaitFor(APPI_SS_INTERROGATION_ERR, 1);
  const auto ss_err = Only(got, APPI_SS_INTERROGATION_ERR);
  ASSERT_EQ(ss_err.size(), 1u);
  EXPECT_EQ(ss_err[0].at(13), kSpsCauseFacilityNotSupported);
  EXPECT_EQ(ss_err[0].at(29), 0x41);
  EXPECT_EQ(Only(Recorder::Get().WaitFor(APPI_SS_SERVICES_CNF, 1), APPI_SS_SERVICES_CNF).size(), 1u);
  EXPECT_TRUE(WaitState(s_sps_Idle));
}

// Reads the stored setting with the high byte first, so the bytes 0x00 and 0xA5 give 0x00A5.
uint16_t CfuSetting() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSpsCfuBlock);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

TEST_F(SpsTest, TheCfuFlagsAreReadFromTheSimAtTheStart) {
  // The fake grants the read only if the CFU file itself has status 2. The update status is set to
  // 2 as well because the service status expected at offset 13 would otherwise be 1.
  SetStatus(kSpsCfuFileUpdate, 2);
  SetStatus(kSpsCfuFile, 2);
  // Byte 13 says whether an answer is wanted. The 0xFF reaches the end service as 1, and the 0 of
  // the second run reaches it as 0.
  SendAt(PID_ACC, SPV_SS_START_INIT_CFUFLAG_REQ, 16, {{13, {0xFF}}});
  ASSERT_TRUE(WaitState(s_sps_WaitCfuRead));
  // Saved until the file is read.
  SendBytes(PID_MMI, APPI_SS_SERVICES_REQ, {});
  SendCfuFile({0xA5, 0x3C});
  auto got = Recorder::Get().WaitFor(APPI_SS_SERVICES_CNF, 1);
  EXPECT_EQ(Only(got, MOBI_SAP_BINARY_READ_REQ).size(), 1u);
  EXPECT_EQ(Only(got, APPI_SS_SERVICES_IND).size(), 1u);
  const auto cnf = Only(got, APPI_SS_SERVICES_CNF);
  ASSERT_EQ(cnf.size(), 1u);
  EXPECT_EQ(cnf[0].bytes.size(), kSpsServicesSize);
  EXPECT_EQ(cnf[0].at(12), kSpsServicesTag);
  EXPECT_EQ(cnf[0].at(13), 2);
  EXPECT_TRUE(WaitState(s_sps_Idle));
  EXPECT_EQ(CfuSetting(), 0x00A5);
  // Each service has one nibble of the file. Of 0xA5, service 11 gets the low 5 and 89 the high
  // 0x0A; of 0x3C, 13 gets the low 0x0C and 12 the high 3. Service 10 has no nibble and gives 255.
  // Only the first byte shows in the stored setting.
  EXPECT_EQ(sps1_112GetCfuInfoOnSimCard(11), 5);
  EXPECT_EQ(sps1_112GetCfuInfoOnSimCard(89), 0x0A);
  EXPECT_EQ(sps1_112GetCfuInfoOnSimCard(13), 0x0C);
  EXPECT_EQ(sps1_112GetCfuInfoOnSimCard(12), 3);
  EXPECT_EQ(sps1_112GetCfuInfoOnSimCard(10), 255);
  const auto calls = AccCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().what, "end");
  EXPECT_EQ(calls.back().a, kSpsInitStep);
  EXPECT_EQ(calls.back().b, 1);

  // A file of one byte leaves the fax and data flags as they were.
  SendAt(PID_ACC, SPV_SS_START_INIT_CFUFLAG_REQ, 16, {{13, {0}}});
  ASSERT_TRUE(WaitState(s_sps_WaitCfuRead));
  SendCfuFile({0x55});
  Settle();
  // The single byte 0x55 replaces the flag of 89, now 5, while 13 and 12 keep the 0x0C and 3 of
  // the first run.
  EXPECT_EQ(sps1_112GetCfuInfoOnSimCard(89), 5);
  EXPECT_EQ(sps1_112GetCfuInfoOnSimCard(13), 0x0C);
  EXPECT_EQ(sps1_112GetCfuInfoOnSimCard(12), 3);
  EXPECT_EQ(AccCalls().back().b, 0);
}

TEST_F(SpsTest, AnUnreadableCfuFileIsNotForwardedAndTheStatusBecomesOne) {
  SetStatus(kSpsCfuFileUpdate, 2);
  SetStatus(kSpsCfuFile, 2);
  // Stores the setting 0x00AA first, so the test does not depend on what an earlier one left in
  // the image.
  hfd2_31SaveBlockNameInRamImage(kSpsCfuBlock, std::vector<uint8_t>{0, 0xAA}.data());
  SendAt(PID_ACC, SPV_SS_START_INIT_CFUFLAG_REQ, 16, {{13, {0xFF}}});
  ASSERT_TRUE(WaitState(s_sps_WaitCfuRead));
  SendAt(PID_SAP, MOBI_SAP_BINARY_READ_ERR, 16, {{12, {0x47, 0x6F, 0}}});
  const auto ind = Only(Recorder::Get().WaitFor(APPI_SS_SERVICES_IND, 1), APPI_SS_SERVICES_IND);
  ASSERT_EQ(ind.size(), 1u);
  // Both access statuses are 2 and would give service status 2; the failed read alone brings it
  // down to 1.
  EXPECT_EQ(ind[0].at(13), 1);
  EXPECT_TRUE(WaitState(s_sps_Idle));
  EXPECT_EQ(CfuSetting(), kSpsCfuNotForwarded);
  EXPECT_EQ(AccCalls().back().what, "end err");
}

TEST_F(SpsTest, WithoutAReadableFileTheInitialisationEndsAtOnce) {
  SetStatus(kSpsCfuFile, 0x41);
  SetStatus(kSpsCfuFileUpdate, 1);
  SendAt(PID_ACC, SPV_SS_START_INIT_CFUFLAG_REQ, 16, {{13, {0xFF}}});
  const auto got = Settle();
  const auto ind = Only(got, APPI_SS_SERVICES_IND);
  ASSERT_EQ(ind.size(), 1u);
  // The file's own status is passed on as it is, ahead of the update status of 1.
  EXPECT_EQ(ind[0].at(13), 0x41);
  EXPECT_TRUE(Only(got, MOBI_SAP_BINARY_READ_REQ).empty());
  EXPECT_EQ(AccCalls().back().what, "end");
  EXPECT_TRUE(WaitState(s_sps_Idle));
}

TEST_F(SpsTest, TheServiceStatusFollowsTheFilesAccess) {
  struct Case {
    // The read status is the answer unless it is 2; then the update status decides. So 0x41 with 2
    // gives 0x41, and 2 with 1 gives 1.
    uint8_t read, update, status;
  } const cases[] = {{0, 2, 0}, {0x41, 2, 0x41}, {2, 1, 1}, {2, 2, 2}};
  size_t n = 0;
  for (const Case& c : cases) {
    SetStatus(kSpsCfuFile, c.read);
    SetStatus(kSpsCfuFileUpdate, c.update);
    SendBytes(PID_MMI, APPI_SS_SERVICES_REQ, {});
    const auto cnf = Only(Recorder::Get().WaitFor(APPI_SS_SERVICES_CNF, ++n), APPI_SS_SERVICES_CNF);
    ASSERT_EQ(cnf.size(), n);
    EXPECT_EQ(cnf.back().at(13), c.status);
  }
  // A change reported by ACC makes SPS send the status unasked, as an indication and not a
  // confirmation.
  SendBytes(PID_ACC, SPV_NEW_STATUS_IND, {});
  EXPECT_EQ(Only(Recorder::Get().WaitFor(APPI_SS_SERVICES_IND, 1), APPI_SS_SERVICES_IND).size(), 1u);
}

TEST_F(SpsTest, TheFirstUssdRejectOnlyOpensTheDialogueAndUnexpectedMessagesAreReported) {
  SendBytes(PID_MMI, APPI_SS_UNSTRUCTURED_RJT, {0, 0, 0, 0, 163, 72, 0, 0});
  Settle();
  // The field is read straight from SPS's data on the test thread, so Settle has to come first to
  // be sure that the reject has been handled.
  EXPECT_EQ(sps_Data().ussd_dialogue, 0xFF);
  SendBytes(PID_MMI, APPI_SS_UNSTRUCTURED_NOTIFY_RJT, {0, 0, 0, 0, 163, 72, 0, 0});
  SendBytes(PID_MMI, APPI_SS_UNSTRUCTURED_RSP, {}, 244);
  EXPECT_TRUE(Settle().empty());
  EXPECT_TRUE(defences_.All().empty());
  // A confirmation is something SPS sends and does not expect to receive, so it gives exactly one
  // defence report, with the SPS module number in the top byte.
  SendBytes(PID_MMI, APPI_SS_SERVICES_CNF, {});
  Settle();
  ASSERT_EQ(defences_.All().size(), 1u);
  EXPECT_EQ(defences_.All()[0].second >> 24, kSpsModule);
  EXPECT_TRUE(WaitState(s_sps_Idle));
}

}  // namespace
}  // namespace sps_testing
