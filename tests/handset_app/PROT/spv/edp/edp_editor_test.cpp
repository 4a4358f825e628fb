// The editor process at message level on a small kernel: an editor opened
// with APPI_EDP_INIT_EDITOR_REQ, key information of the keypad handler,
// and the echo blocks, key indications and requests that come out.
#include "tests/handset_app/PROT/spv/edp/edp_fixture.h"

namespace {

using namespace edp_testing;

// The init answer and the echo layouts, byte by byte.
TEST_F(EdpEditorTest, InitAndEchoBlocksCarryTheirLayouts) {
  auto got = Open(kEdpNumeric, 10, "12");
  const Got* cnf = Last(got, APPI_EDP_INIT_EDITOR_CNF);
  ASSERT_NE(cnf, nullptr);
  ASSERT_EQ(cnf->bytes.size(), kEdpAnswerSize);
  EXPECT_EQ(cnf->to, PID_MMI);
  const std::vector<uint8_t> init_head(cnf->bytes.begin() + 12, cnf->bytes.begin() + 31);
  // cursor 2, cursor type 255, word length 0, length 2, status 0, id 0, remaining 0, P9 state 0, "12".
  EXPECT_EQ(init_head, (std::vector<uint8_t>{2, 0, 255, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '1', '2', 0}));
  got = Press(D(3));
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].id, APPI_EDP_EDITOR_ECHO_IND);
  ASSERT_EQ(got[0].bytes.size(), kEdpAnswerSize);
  const std::vector<uint8_t> echo_head(got[0].bytes.begin() + 12, got[0].bytes.begin() + 32);
  // cursor 3, type 255, word 0, status 0, id 0, last key info 0, -, length 3, remaining 0, P9 0, "123".
  EXPECT_EQ(echo_head, (std::vector<uint8_t>{3, 0, 255, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, '1', '2', '3', 0}));
}

// Key sequences of each kind as a table: the last echo's text, cursor and
// status, or the last key information's not-taken flag.
TEST_F(EdpEditorTest, EditOperationsOfEachKind) {
  struct Case {
    const char* name;
    uint8_t kind;
    uint16_t capacity;
    const char* initial;
    uint8_t mode;
    uint16_t minimum;
    std::vector<Key> keys;
    const char* text;  // last echo; null: the last answer is key information
    uint16_t cursor;
    uint8_t status_or_flag;
  };
  const Case cases[] = {
      {"numeric capacity 1 overwrites", kEdpNumeric, 1, "5", 0, 0xFFFF, {D(7)}, "7", 1, kEdpStatusFull},
      {"numeric full refuses", kEdpNumeric, 2, "12", 0, 0xFFFF, {D(3)}, nullptr, 0, 0},
      {"numeric star not input", kEdpNumeric, 5, "", 0, 0xFFFF, {kStar}, nullptr, 0, 1},
      {"numeric star-hash takes them", kEdpNumericStarHash, 5, "", 0, 0xFFFF, {kStar, kHash}, "*#", 2, 0},
      {"numeric minimum", kEdpNumeric, 8, "", 0, 3, {D(1), D(2), D(3)}, "123", 3, kEdpStatusMinimum},
      {"numeric below minimum", kEdpNumeric, 8, "", 0, 3, {D(1)}, "1", 1, kEdpStatusBelowMinimum},
      {"numeric clear one", kEdpNumeric, 8, "123", 0, 0xFFFF, {kClear}, "12", 2, 0},
      {"numeric left then insert", kEdpNumeric, 8, "13", 0, 0xFFFF, {kLeft, D(2)}, "123", 2, 0},
      {"numeric left at 0 refused", kEdpNumeric, 8, "", 0, 0xFFFF, {kLeft}, nullptr, 0, 0},
      {"numeric point", kEdpNumericPoint, 8, "1", 0, 0xFFFF, {kHash, D(5)}, "1.5", 3, 0},
      {"alpha 2 thrice is C, cursor pending", kEdpAlpha, 20, "", 2, 0xFFFF, {D(2), D(2), D(2)}, "C", 0xFFFF, 0},
      {"alpha key 1 then 0 row", kEdpAlpha, 20, "", 2, 0xFFFF, {D(10), D(10)}, "0", 0xFFFF, 0},
      {"alpha small mode 3", kEdpAlpha, 20, "", 3, 0xFFFF, {D(4), D(4)}, "h", 0xFFFF, 0},
      {"alpha unknown character becomes a space", kEdpAlpha, 20, "a$b", 0, 0xFFFF, {kRight}, "a b ", 4, 0},
      {"alpha right at the end appends a space", kEdpAlpha, 20, "ab", 0, 0xFFFF, {kRight}, "ab ", 3, 0},
      {"alpha hash is the caps key", kEdpAlpha, 20, "", 0, 0xFFFF, {kHash}, nullptr, 0, 1},
      {"hex 2 four times", kEdpHex, 8, "", 0, 0xFFFF, {D(2), D(2), D(2), D(2)}, "C", 0, 0},
      {"hex 2 five times wraps", kEdpHex, 8, "", 0, 0xFFFF, {D(2), D(2), D(2), D(2), D(2)}, "2", 0, 0},
      {"hex 5 at once", kEdpHex, 8, "", 0, 0xFFFF, {D(5)}, "5", 1, 0},
      {"date 3 then 2 refused", kEdpDate, 10, "", 0, 0xFFFF, {D(3), D(2)}, nullptr, 0, 0},
      {"date 31 accepted", kEdpDate, 10, "", 0, 0xFFFF, {D(3), D(1)}, "31/  /    ", 3, 0},
      {"date 29/02/2004", kEdpDate, 10, "", 0, 0xFFFF, {D(2), D(9), D(10), D(2), D(2), D(10), D(10), D(4)},
       "29/02/2004", 0xFFFF, kEdpStatusFull},
      {"date 29/02/2001 refused", kEdpDate, 10, "", 0, 0xFFFF, {D(2), D(9), D(10), D(2), D(2), D(10), D(10), D(1)},
       nullptr, 0, 0},
      {"date 31/04 refused", kEdpDate, 10, "", 0, 0xFFFF, {D(3), D(1), D(10), D(4)}, nullptr, 0, 0},
      {"date dashed form", kEdpDate, 10, "", 1, 0xFFFF, {D(1)}, "1-/--/----", 1, 0},
      {"date given text normalised", kEdpDate, 10, "1/2/1999", 0, 0xFFFF, {kRight}, "01/02/1999", 1, 0},
      {"time 24h 2 then 4 refused", kEdpTime, 5, "", 0, 0xFFFF, {D(2), D(4)}, nullptr, 0, 0},
      {"time 24h 19", kEdpTime, 5, "", 0, 0xFFFF, {D(1), D(9)}, "19:  ", 3, 0},
      {"time 12h 00 refused", kEdpTime, 5, "", 1, 0xFFFF, {D(10), D(10)}, nullptr, 0, 0},
      {"time full", kEdpTime, 5, "", 0, 0xFFFF, {D(1), D(2), D(3), D(4)}, "12:34", 0xFFFF, kEdpStatusFull},
      {"time step 23:59 up", kEdpTimeStep, 5, "23:59", 0, 0xFFFF, {kRight}, "00:00", 5, kEdpStatusFull},
      {"time step 00:00 down", kEdpTimeStep, 5, "00:00", 0, 0xFFFF, {kLeft}, "23:59", 5, kEdpStatusFull},
      {"time step 12h 12:59 up", kEdpTimeStep, 5, "12:59", 1, 0xFFFF, {kRight}, "01:00", 5, kEdpStatusFull},
      {"time step digits not taken", kEdpTimeStep, 5, "", 0, 0xFFFF, {D(1)}, nullptr, 0, 1},
      {"ip 300 becomes 255", kEdpIpAddress, 15, "", 0, 0xFFFF, {D(3), D(10), D(10)}, "255.   .   .   ", 6, kEdpStatusFull},
      {"ip given address", kEdpIpAddress, 15, "10.0.0.1", 0, 0xFFFF, {kLeft}, " 10.  0.  0.  1", 10, kEdpStatusFull},
      {"ip second group", kEdpIpAddress, 15, "", 0, 0xFFFF, {D(1), D(9), D(2), D(1)}, "192.  1.   .   ", 6, kEdpStatusFull},
      {"phone long 0 gives +", kEdpPhone, 20, "", 0, 0xFFFF, {D(10), Long(10)}, "+", 1, 0},
      {"phone + then long 0 gives 0", kEdpPhone, 20, "", 0, 0xFFFF, {D(10), Long(10), D(10), Long(10)}, "+0", 2, 0},
      {"phone + may pass the capacity", kEdpPhone, 3, "+12", 0, 0xFFFF, {D(3)}, "+123", 4, kEdpStatusFull},
      {"phone without + stops at the capacity", kEdpPhone, 3, "123", 0, 0xFFFF, {D(4)}, nullptr, 0, 0},
      {"phone long star is P", kEdpPhone, 20, "1", 0, 0xFFFF, {kStar, {11, 1, 0}}, "1P", 2, 0},
      {"phone clear at 0 refused", kEdpPhone, 20, "12", 0, 0xFFFF, {kLeft, kLeft, kClear}, nullptr, 0, 0},
      {"restricted phone keeps its prefix", kEdpPhoneRestricted, 20, "12", 0, 0xFFFF, {kClear}, nullptr, 0, 0},
      {"restricted phone removes what was typed", kEdpPhoneRestricted, 20, "12", 0, 0xFFFF, {D(3), kClear}, "12", 2, 0},
      {"password digits", kEdpPassword, 8, "", 0, 4, {D(1), D(2)}, "12", 2, kEdpStatusBelowMinimum},
      {"password hash before minimum", kEdpPassword, 8, "", 0, 4, {D(1), kHash}, nullptr, 0, 0},
      {"calculator operators cycle", kEdpCalculator, 50, "", 0, 0xFFFF, {D(1), kHash, kHash, D(2)}, "1-2", 3, 0},
      {"calculator point", kEdpCalculator, 50, "", 0, 0xFFFF, {D(1), kStar, D(5)}, "1.5", 3, 0},
      {"conversion digits", kEdpConversion, 15, "", 0, 0xFFFF, {D(4), D(2)}, "42", 2, 0},
      {"text view takes no key", kEdpTextView, 20, "abc", 0, 0xFFFF, {D(2)}, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Last(Open(c.kind, c.capacity, c.initial, c.mode, c.minimum), APPI_EDP_INIT_EDITOR_CNF), nullptr);
    std::vector<Got> got;
    for (Key k : c.keys) got = Press(k);
    if (c.text != nullptr) {
      const Got* echo = Last(got, APPI_EDP_EDITOR_ECHO_IND);
      ASSERT_NE(echo, nullptr);
      EXPECT_EQ(echo->text(), c.text);
      EXPECT_EQ(echo->echo().cursor, c.cursor);
      EXPECT_EQ(echo->echo().status, c.status_or_flag);
      EXPECT_EQ(echo->echo().length, std::strlen(c.text));
    } else if (c.kind == kEdpTextView) {
      EXPECT_TRUE(got.empty() || Last(got, APPI_EDP_EDITOR_ECHO_IND) == nullptr);
    } else {
      const Got* info = Last(got, APPI_EDP_KEY_INFO_IND);
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(Last(got, APPI_EDP_EDITOR_ECHO_IND), nullptr);
      EXPECT_EQ(info->key().not_taken, c.status_or_flag);
    }
    Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  }
}

// Multi-tap: the character stays pending until the timeout, which moves the
// cursor after it; caps modes decide the case of a new character.
TEST_F(EdpEditorTest, MultiTapTimeoutAndCapsModes) {
  Open(kEdpAlpha, 20, "", 0);
  auto got = Type({D(2), D(2), D(2)});
  ASSERT_NE(Last(got, APPI_EDP_EDITOR_ECHO_IND), nullptr);
  EXPECT_EQ(Last(got, APPI_EDP_EDITOR_ECHO_IND)->text(), "C");
  plat::board::Clock::Advance(2100 * plat::board::kMillis);
  got = Barrier();
  for (int i = 0; i < 50 && Last(got, APPI_EDP_EDITOR_ECHO_IND) == nullptr; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    got = Barrier();
  }
  const Got* echo = Last(got, APPI_EDP_EDITOR_ECHO_IND);
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->echo().cursor, 1);
  // Mode 0: small after a letter, capital after a space.
  Type({D(3)});
  Send(PID_MMI, APPI_EDP_STOP_ALPHANUM_TIMEOUT_REQ, {}, 12);
  Type({D(1)});
  Send(PID_MMI, APPI_EDP_STOP_ALPHANUM_TIMEOUT_REQ, {}, 12);
  got = Type({D(2)});
  EXPECT_EQ(Last(got, APPI_EDP_EDITOR_ECHO_IND)->text(), "Cd A");
  got = Send(PID_MMI, APPI_EDP_STOP_ALPHANUM_TIMEOUT_REQ, {}, 12);
  ASSERT_NE(Last(got, APPI_EDP_STOP_ALPHANUM_TIMEOUT_CNF), nullptr);
  EXPECT_EQ(Last(got, APPI_EDP_STOP_ALPHANUM_TIMEOUT_CNF)->echo().cursor, 4);
  // Mode 1: capital only after a full stop.
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  Open(kEdpAlpha, 20, "Ok.", 1);
  got = Type({D(2)});
  EXPECT_EQ(Last(got, APPI_EDP_EDITOR_ECHO_IND)->text(), "Ok.A");
  // A caps-mode request is for the alphanumeric kind only.
  EXPECT_NE(Last(Send(PID_MMI, APPI_EDP_CHANGE_CAPS_MODE_REQ, {3}, 12), APPI_EDP_CHANGE_CAPS_MODE_CNF), nullptr);
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  Open(kEdpPhone, 20);
  EXPECT_NE(Last(Send(PID_MMI, APPI_EDP_CHANGE_CAPS_MODE_REQ, {3}, 12), APPI_EDP_CHANGE_CAPS_MODE_ERR), nullptr);
}

// The case keys turn a letter into the other case; a symbol has no case
// and stays as it is.
TEST_F(EdpEditorTest, CaseKeysChangeLettersOnly) {
  auto open = [&](const char* text) {
    std::vector<uint8_t> p(12 + std::strlen(text) + 1, 0);
    p[0] = kEdpAlpha;
    const uint16_t capacity = 20, minimum = 0xFFFF;
    std::memcpy(&p[2], &capacity, 2);
    std::memcpy(&p[4], &minimum, 2);
    p[6] = 6, p[7] = 7, p[8] = 9, p[9] = 10, p[11] = 1;
    std::memcpy(&p[12], text, std::strlen(text));
    return Send(PID_MMI, APPI_EDP_INIT_EDITOR_REQ, p, 12);
  };
  open("xA");
  auto got = Press({9, 0, 0});  // the small-letter key on the 'A'
  ASSERT_NE(Last(got, APPI_EDP_EDITOR_ECHO_IND), nullptr);
  EXPECT_EQ(Last(got, APPI_EDP_EDITOR_ECHO_IND)->text(), "xa");
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  open("x*");
  got = Press({9, 0, 0});
  EXPECT_EQ(Last(got, APPI_EDP_EDITOR_ECHO_IND), nullptr);
  ASSERT_NE(Last(got, APPI_EDP_KEY_INFO_IND), nullptr);
  EXPECT_EQ(Last(got, APPI_EDP_KEY_INFO_IND)->key().not_taken, 0);
  EXPECT_STREQ(edp_CurrentText(), "x*");
}

// Four slots, the current editor, state requests and ends.
TEST_F(EdpEditorTest, SlotsAndTheCurrentEditor) {
  for (int i = 0; i < 4; ++i) ASSERT_NE(Last(Open(kEdpNumeric, 5), APPI_EDP_INIT_EDITOR_CNF), nullptr);
  EXPECT_EQ(Last(Open(kEdpNumeric, 5), APPI_EDP_INIT_EDITOR_CNF), nullptr);
  EXPECT_EQ(edp_CurrentSlot(), 3);
  // State 0 suspends editor 1; the current one stays 3.
  EXPECT_TRUE(Send(PID_MMI, APPI_EDP_CHANGE_EDITOR_STATE_REQ, {1, 0}, 12).size() >= 1);
  EXPECT_EQ(edp_CurrentSlot(), 3);
  // State 2 activates editor 1 and makes it current, without an answer.
  auto got = Send(PID_MMI, APPI_EDP_CHANGE_EDITOR_STATE_REQ, {1, 2}, 12);
  EXPECT_EQ(Last(got, APPI_EDP_CHANGE_EDITOR_STATE_CNF), nullptr);
  EXPECT_EQ(edp_CurrentSlot(), 1);
  got = Send(PID_MMI, APPI_EDP_CHANGE_EDITOR_STATE_REQ, {1, 1}, 12);
  ASSERT_NE(Last(got, APPI_EDP_CHANGE_EDITOR_STATE_CNF), nullptr);
  EXPECT_EQ(Last(got, APPI_EDP_CHANGE_EDITOR_STATE_CNF)->bytes[21], 1);
  // Ending another editor keeps the current one current.
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {2}, 12);
  EXPECT_EQ(edp_CurrentSlot(), 1);
  // Ending the current one hands over to the highest used slot.
  Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndCurrent}, 12);
  EXPECT_EQ(edp_CurrentSlot(), 3);
  got = Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  EXPECT_NE(Last(got, APPI_EDP_END_EDITOR_CNF), nullptr);
  EXPECT_EQ(edp_CurrentSlot(), -1);
  got = Press(D(5));
  ASSERT_NE(Last(got, APPI_EDP_KEY_INFO_IND), nullptr);
  EXPECT_EQ(Last(got, APPI_EDP_KEY_INFO_IND)->key().not_taken, 1);
  EXPECT_NE(Last(Send(PID_MMI, APPI_EDP_CHANGE_EDITOR_STATE_REQ, {0, 1}, 12), APPI_EDP_CHANGE_EDITOR_STATE_ERR), nullptr);
  // The clear-all key in an empty field goes on with flag 0, in a full one it clears.
  Open(kEdpNumeric, 5);
  got = Press(kClearAll);
  EXPECT_EQ(Last(got, APPI_EDP_KEY_INFO_IND)->key().not_taken, 0);
  Type({D(1), D(2)});
  got = Press(kClearAll);
  EXPECT_EQ(Last(got, APPI_EDP_EDITOR_ECHO_IND)->text(), "");
  // Reset clears without an echo of its own and answers in the echo layout.
  Type({D(1), D(2)});
  got = Send(PID_MMI, APPI_EDP_RESET_EDITOR_REQ, {0}, 12);
  ASSERT_NE(Last(got, APPI_EDP_RESET_EDITOR_CNF), nullptr);
  EXPECT_EQ(Last(got, APPI_EDP_EDITOR_ECHO_IND), nullptr);
  EXPECT_EQ(Last(got, APPI_EDP_RESET_EDITOR_CNF)->text(), "");
  // A message without a row reaches the MMI unchanged.
  got = Send(PID_SPE, 0x3A92, {1, 2, 3, 4}, 12);
  ASSERT_NE(Last(got, 0x3A92), nullptr);
  EXPECT_EQ(Last(got, 0x3A92)->bytes[13], 2);
  // Star and hash reach the MMI as digit keys 11 and 12 when pressed.
  got = Send(PID_HKBD, MOBI_HKBD_KEY_PRESSED_IND, {12, 0});
  ASSERT_NE(Last(got, APPI_EDP_KEY_PRESSED_IND), nullptr);
  EXPECT_EQ(Last(got, APPI_EDP_KEY_PRESSED_IND)->bytes[12], 3);
  EXPECT_EQ(Last(got, APPI_EDP_KEY_PRESSED_IND)->bytes[13], 12);
}

}  // namespace
