// Dialled sequences typed into telephone and password editors, and the
// requests of APPI_EDP_ACTIVATION_EXT_IND: what reaches the MMI, SPE and
// SPS; the masking of SS strings.
#include <string>

#include "handset_app/PROT/spv/spvsec/spe.h"
#include "handset_app/trace/trace.h"
#include "tests/handset_app/PROT/spv/edp/edp_fixture.h"

namespace {

using namespace edp_testing;

class EdpSequenceTest : public EdpEditorTest {
 protected:
  std::vector<Got> TypeText(const std::string& text) {
    std::vector<Got> all;
    for (char c : text) {
      Key k = c == '*' ? kStar : c == '#' ? kHash : D(c == '0' ? 10 : static_cast<uint8_t>(c - '0'));
      auto got = Press(k);
      all.insert(all.end(), got.begin(), got.end());
    }
    return all;
  }
  static std::vector<const Got*> All(const std::vector<Got>& got, uint16_t id) {
    std::vector<const Got*> out;
    for (const Got& g : got) {
      if (g.id == id) out.push_back(&g);
    }
    return out;
  }
  static std::string Field(const Got& g, size_t offset, size_t size) {
    return std::string(reinterpret_cast<const char*>(g.bytes.data() + offset), strnlen(reinterpret_cast<const char*>(g.bytes.data() + offset), size));
  }
  void Operation(uint8_t op) { last_ = Send(PID_MMI, APPI_EDP_ACTIVATION_EXT_IND, {op}, 12); }
  std::vector<Got> last_;
};

TEST_F(EdpSequenceTest, DialledSequencesGiveTheirIndicationsAndRequests) {
  gv_dir_EntryCount[0] = 12;
  gv_dir_SelectedPhonebook = 0;
  gv_mmi_Ready = 1;
  struct Case {
    uint8_t kind;
    const char* text;
    int code;            // ACTIVATION_INT_IND code of the last key; -1 none
    uint16_t request;    // the request SPE gets, 0 none
    uint8_t type;        // its password type
    int check;           // the password entry check, -1 not looked at
  };
  const Case cases[] = {
      {kEdpPhone, "**04*1234*5678*5678#", 13, APPI_SEC_PIN_CHANGE_REQ, 1, 0},
      {kEdpPhone, "**042*1234*5678*5678#", 14, APPI_SEC_PIN_CHANGE_REQ, 2, 0},
      {kEdpPhone, "**04*12*5678*5678#", 13, 0, 0, 1},
      {kEdpPhone, "**04*1234*5678*8765#", 13, 0, 0, 3},
      {kEdpPhone, "**05*1234*5678*5678#", 11, 0, 0, 2},
      {kEdpPhone, "**05*12345678*5678*5678#", 11, APPI_SEC_PIN_UNBLOCK_REQ, 0x11, 0},
      {kEdpPhone, "***32*1234*5678*5678#", 5, 0, 0, 0},
      {kEdpPhone, "**04*1234*5678#", -1, 0, 0, -1},
      {kEdpPhone, "12#", 78, 0, 0, -1},
      {kEdpPhone, "13#", -1, 0, 0, -1},
      {kEdpPhone, "1*2#", -1, 0, 0, -1},
      {kEdpPhone3, "**04*1234*5678*5678#", -1, 0, 0, -1},
      {kEdpPhone3, "*#3146#", -1, 0, 0, -1},
      {kEdpPhoneTone, "**04*1234*5678*5678#", -1, 0, 0, -1},
      {kEdpPhoneTone, "*#3146#", 94, 0, 0, -1},
      {kEdpPhone, "*#3146#5", 94, 0, 0, -1},
      {kEdpPhone, "*#5102*3059#", 231, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    gv_sec_PasswordCheck.entry_check = 0xEE;
    Open(c.kind, 40);
    std::vector<Got> got = TypeText(c.text);
    const std::vector<Got> last = Press({99, 0, 0});  // a key no editor takes: nothing more happens
    EXPECT_EQ(Last(last, APPI_EDP_ACTIVATION_INT_IND), nullptr);
    const Got* ind = Last(got, APPI_EDP_ACTIVATION_INT_IND);
    if (c.code < 0) {
      EXPECT_EQ(ind, nullptr);
    } else {
      ASSERT_NE(ind, nullptr);
      EXPECT_EQ(ind->bytes[12], c.code);
      EXPECT_EQ(ind->to, PID_MMI);
    }
    const auto requests = All(got, c.request == 0 ? APPI_SEC_PIN_CHANGE_REQ : c.request);
    if (c.request == 0) {
      EXPECT_TRUE(requests.empty());
      EXPECT_TRUE(All(got, APPI_SEC_PIN_UNBLOCK_REQ).empty());
    } else {
      ASSERT_EQ(requests.size(), 1u);
      const Got& r = *requests[0];
      EXPECT_EQ(r.to, PID_SPE);
      ASSERT_EQ(r.bytes.size(), 40u);
      EXPECT_EQ(r.bytes[12], c.type);
      const std::string t(c.text);
      const size_t a = t.find('*', 2) + 1, b = t.find('*', a) + 1, e = t.find('*', b) + 1;
      EXPECT_EQ(Field(r, 13, kSpeCodeField), t.substr(a, b - a - 1));
      EXPECT_EQ(Field(r, 22, kSpeCodeField), t.substr(b, e - b - 1));
      EXPECT_EQ(Field(r, 31, kSpeCodeField), t.substr(e, t.size() - e - 1));
    }
    if (c.check >= 0) {
      EXPECT_EQ(gv_sec_PasswordCheck.entry_check, c.check);
    }
    // The echo of a telephone editor carries the number as typed.
    const Got* echo = Last(got, APPI_EDP_EDITOR_ECHO_IND);
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->text(), c.text);
    Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  }
}

TEST_F(EdpSequenceTest, EngineeringStringsAndTheDebugMenu) {
  Open(kEdpPhone, 40);
  auto got = TypeText("#*8001#");
  const Got* ind = Last(got, APPI_EDP_ACTIVATION_DBG_STR_IND);
  ASSERT_NE(ind, nullptr);
  EXPECT_EQ(ind->bytes.size(), 48u);
  EXPECT_EQ(ind->bytes[12], 1);
  EXPECT_EQ(edp_EngineeringFlag(0), 0);
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  // The parameters typed after the code, without the final '#'.
  Open(kEdpPhone, 40);
  got = TypeText("#3018947*128*12345678#");
  ind = Last(got, APPI_EDP_ACTIVATION_DBG_STR_IND);
  ASSERT_NE(ind, nullptr);
  EXPECT_EQ(ind->bytes[12], 129);
  EXPECT_EQ(Field(*ind, 13, 32), "12345678");
  EXPECT_EQ(edp_EngineeringFlag(0), 1);
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  // A code without its parameter digits: a format error, 0.
  Open(kEdpPhone, 40);
  got = TypeText("#*8012#");
  const Got* err = Last(got, APPI_EDP_DBG_STR_ERR);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->bytes[12], 0);
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  // A row of level 4 with the access level 2: refused with error 1.
  Open(kEdpPhone, 40);
  got = TypeText("#*80120600#");
  err = Last(got, APPI_EDP_DBG_STR_ERR);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->bytes[12], 1);
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  Send(34, MAT_ACC_LEV_IND, {4});
  EXPECT_EQ(edp_GetAccessLevel(), 4);
  Open(kEdpPhone, 40);
  got = TypeText("#*80120600#");
  ind = Last(got, APPI_EDP_ACTIVATION_DBG_STR_IND);
  ASSERT_NE(ind, nullptr);
  EXPECT_EQ(ind->bytes[12], 12);
  EXPECT_EQ(Field(*ind, 13, 32), "0600");
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  // Level 4 takes only the rows of level 4.
  Open(kEdpPhone, 40);
  got = TypeText("#*8001#");
  err = Last(got, APPI_EDP_DBG_STR_ERR);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->bytes[12], 1);
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  // The debug-menu sequence: an 8-byte block straight to the MMI.
  Open(kEdpPhone, 40);
  got = TypeText("#*7413#");
  ind = Last(got, APPI_EDP_ACTIVATION_DBG_STR_IND);
  ASSERT_NE(ind, nullptr);
  EXPECT_EQ(ind->bytes.size(), 8u);
  EXPECT_NE(Last(got, APPI_EDP_EDITOR_ECHO_IND), nullptr);
}

TEST_F(EdpSequenceTest, PasswordEditorsAndServiceStrings) {
  // An ordinary password confirmed with hash once the minimum is reached.
  Open(kEdpPassword, 8, "", 0, 4);
  TypeText("1234");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gv_sec_PasswordCheck.last_password)), "1234");
  auto got = Press(kHash);
  const Got* ind = Last(got, APPI_EDP_ACTIVATION_INT_IND);
  ASSERT_NE(ind, nullptr);
  EXPECT_EQ(ind->bytes[12], kEdpCodePasswordConfirmed);
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  // Class 17: a star into the empty field starts a service string, which
  // may pass the capacity; an unblocking procedure reaches SPE.
  Open(kEdpPassword, 8, "", 0, 4, 17);
  got = TypeText("**05*12345678*4321*4321#");
  ind = Last(got, APPI_EDP_ACTIVATION_INT_IND);
  ASSERT_NE(ind, nullptr);
  EXPECT_EQ(ind->bytes[12], 11);
  const auto unblock = All(got, APPI_SEC_PIN_UNBLOCK_REQ);
  ASSERT_EQ(unblock.size(), 1u);
  EXPECT_EQ(unblock[0]->bytes[12], 0x11);
  EXPECT_EQ(Field(*unblock[0], 13, kSpeCodeField), "12345678");
  EXPECT_EQ(Field(*unblock[0], 22, kSpeCodeField), "4321");
}

TEST_F(EdpSequenceTest, PasswordAndServiceRequestsOfTheMmi) {
  // A two-step change: old, new, new again, then change PIN 1.
  Open(kEdpPassword, 8, "", 0, 4);
  TypeText("1234");
  Operation(22);
  Press(kClearAll);
  TypeText("5678");
  Operation(23);
  Operation(24);
  ASSERT_NE(Last(last_, EDP_SECOND_PASSWORD_CNF), nullptr);
  EXPECT_EQ(gv_sec_PasswordCheck.mismatch, 0);
  Operation(13);
  auto change = Last(last_, APPI_SEC_PIN_CHANGE_REQ);
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->to, PID_SPE);
  EXPECT_EQ(change->bytes[8], 0);
  EXPECT_EQ(change->bytes[12], 1);
  EXPECT_EQ(Field(*change, 13, 9), "1234");
  EXPECT_EQ(Field(*change, 22, 9), "5678");
  EXPECT_EQ(Field(*change, 31, 9), "5678");
  // The pool is gone: a second change sends nothing.
  Operation(13);
  EXPECT_EQ(Last(last_, APPI_SEC_PIN_CHANGE_REQ), nullptr);
  // Verification of PIN 1 with the text.
  Operation(1);
  const Got* verify = Last(last_, APPI_SEC_PIN_VERIFY_REQ);
  ASSERT_NE(verify, nullptr);
  EXPECT_EQ(verify->bytes.size(), 24u);
  EXPECT_EQ(verify->bytes[12], 1);
  EXPECT_EQ(Field(*verify, 13, 11), "5678");
  // Call barring: BAOC for all services, and the deactivation of all
  // outgoing barring for service 89.
  Operation(26);
  const Got* act = Last(last_, APPI_SS_ACTIVATION_REQ);
  ASSERT_NE(act, nullptr);
  EXPECT_EQ(act->to, PID_SPS);
  EXPECT_EQ((std::vector<uint8_t>(act->bytes.begin() + 12, act->bytes.begin() + 15)), (std::vector<uint8_t>{3, 146, 255}));
  Operation(45);
  const Got* deact = Last(last_, APPI_SS_DEACTIVATION_REQ);
  ASSERT_NE(deact, nullptr);
  EXPECT_EQ((std::vector<uint8_t>(deact->bytes.begin() + 12, deact->bytes.begin() + 15)), (std::vector<uint8_t>{3, 145, 89}));
  Operation(200);
  EXPECT_TRUE(last_.empty());
}

// With every trace on, neither a number nor a code typed into an editor
// appears in the output.
TEST_F(EdpSequenceTest, TracesShowNoNumberNorCode) {
  const uint32_t spv = gv_spv_print_flag.exchange(1);
  const uint32_t ui = gv_ui_print_flag.exchange(1);
  const uint64_t mask = gv_trace_print_mask.exchange(~0ull);
  testing::internal::CaptureStdout();
  Open(kEdpPhone, 40, "5551234");
  TypeText("**04*9173*8264*8264#");
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  Open(kEdpPhone, 40);
  TypeText("**04*9173*82");
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  Open(kEdpPassword, 8, "7193", 0, 4);
  TypeText("46");
  Operation(1);
  const std::string out = testing::internal::GetCapturedStdout();
  gv_spv_print_flag = spv;
  gv_ui_print_flag = ui;
  gv_trace_print_mask = mask;
  EXPECT_NE(out.find("EDP - Editor is initialized"), std::string::npos);
  for (const char* secret : {"5551234", "9173", "8264", "719346", "7193"}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
  }
}

TEST(EdpSsMasking, PasswordFieldsAreHidden) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"**04*1234*5678*5678#", "**04*----*----*----#"},
      {"**052*12345678*1111*1111#", "**052*--------*----*----#"},
      {"*33*1234*11#", "*33*----*11#"},
      {"#35*0000#", "#35*----#"},
      {"*03*330*1234*5678*5678#", "*03*330*----*----*----#"},
      {"*#5102*1234#", "*#5102*----#"},
      {"0123456", "0123456"},
      {"*31#", "*31#"},
      {"*33*#", "*33*#"},
  };
  for (const Case& c : cases) {
    char out[64];
    edp_MatchSsCodePattern(out, c.in, static_cast<uint16_t>(std::strlen(c.in)));
    EXPECT_STREQ(out, c.out) << c.in;
  }
  char out[8];
  edp_MatchSsCodePattern(out, nullptr, 4);
  EXPECT_STREQ(out, "");
  edp_MatchSsCodePattern(out, "**04*12", 4);
  EXPECT_STREQ(out, "**04");
}

}  // namespace
