// The dialling rules of block 0x2307 as one table.
#include <cstring>
#include <string>

#include "tests/handset_app/callmgr/callmgr_fixture.h"

namespace {

// The rules are kept after their first use, so they are reset on both sides of a test; otherwise
// one test's block would decide another's results.
class DialRulesTest : public CallMgrTest {
 protected:
  void SetUp() override {
    CallMgrTest::SetUp();
    CallMgr_ResetDialRules();
  }
  void TearDown() override {
    CallMgr_ResetDialRules();
    CallMgrTest::TearDown();
  }
  // The block's bytes into the fixture's big-endian words.
  void Block(bool enabled) {
    uint8_t b[22] = {};
    b[1] = enabled ? 1 : 0;
    b[2] = '1';                    // own country code
    b[7] = 5;                      // extension length
    std::memcpy(b + 8, "011", 3);  // international access code
    b[13] = '1';                   // long-distance prefix
    b[16] = 10;                    // national number length
    b[17] = '9';                   // outside-line code
    // A word starts at every byte offset, odd ones too, so neighbouring words overlap: offset 7
    // holds 0x0530, the extension length followed by '0'.
    for (int o = 0; o < 21; ++o) log().settings[{0x2307, o}] = static_cast<uint16_t>(b[o] << 8 | b[o + 1]);
  }
  // The size includes the terminator. Filling the buffer with 'x' means that the terminator has to
  // come from the call itself.
  std::string Fix(const std::string& in, int size = 64) {
    std::vector<char> out(static_cast<size_t>(size), 'x');
    const int n = CallMgr_FixUpDialStr(out.data(), size, in.c_str(), 0);
    EXPECT_EQ(n, static_cast<int>(std::string(out.data()).size())) << in;
    return out.data();
  }
};

// With the rules on, seven digits gain only the 9, ten gain 9 and 1, and a foreign number gains 9
// and 011. The result stops at 32 characters even in a 64-byte buffer, while a 30-byte buffer gets
// an empty string.
TEST_F(DialRulesTest, Table) {
  Block(true);
  const std::string forty(40, '4');
  struct Row {
    std::string in;
    int size;
    std::string want;
  } rows[] = {
      {"5003", 64, "5003"},
      {"555-0142", 64, "95550142"},
      {"(613) 555-0142", 64, "916135550142"},
      {"+1 613 555 0142", 64, "916135550142"},
      {"+44 20 7946 0000", 64, "9011442079460000"},
      {"555-0142", 30, ""},
      {forty, 64, "9" + forty.substr(0, 31)},
      {forty, 32, "9" + forty.substr(0, 30)},
      {"", 64, ""},
      {"abc", 64, ""},
      {"+ -", 64, ""},
      {"tel:*21#", 64, "*21#"},
  };
  for (const Row& r : rows) EXPECT_EQ(Fix(r.in, r.size), r.want) << r.in << " / " << r.size;
}

TEST_F(DialRulesTest, RulesOffLeaveTheNumberAndAreReadOnce) {
  Block(false);
  EXPECT_EQ(Fix("Call 555-0142 now"), "Call 555-0142 now");
  // Six bytes hold five characters and the terminator.
  EXPECT_EQ(Fix("Call 555-0142 now", 6), "Call ");
  // A changed block counts from the next start.
  Block(true);
  // The first Fix already took the disabled rules, so the new block has no effect until the reset.
  EXPECT_EQ(Fix("555-0142"), "555-0142");
  CallMgr_ResetDialRules();
  EXPECT_EQ(Fix("555-0142"), "95550142");
}

}  // namespace
