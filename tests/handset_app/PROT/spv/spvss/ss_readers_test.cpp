// The readers of the saved check answer, before and after answers.
#include <gtest/gtest.h>

#include <cstring>

#include "handset_app/PROT/spv/spvss/ss_readers.h"
#include "handset_app/neighbours/spv_neighbours.h"

namespace {

// A check answer with the three fields the readers and their caller see.
struct Answer {
  uint8_t bytes[kSsCheckCnfSize] = {};
  Answer(uint8_t auto_flag, uint16_t code, uint8_t operation) {
    bytes[12] = auto_flag;
    std::memcpy(bytes + 14, &code, sizeof code);
    bytes[180] = operation;
  }
};

TEST(SsReaders, GiveZeroBeforeAnAnswerThenTheFieldsOfTheLastOne) {
  v_ss_CheckStringCnf = nullptr;
  EXPECT_EQ(ss_GetAutoLangFlag(), 0);
  EXPECT_EQ(ss_GetIntDialCode(), 0);

  struct Case {
    Answer answer;
    uint8_t flag;
    uint16_t code;
  } cases[] = {
      {Answer(1, 0, 254), 1, 0},            // "*#0000#"
      {Answer(0, 43, 254), 0, 43},          // "*#0043#"
      {Answer(0, 0x1234, 3), 0, 0x1234},    // any later string replaces it
  };
  for (Case& c : cases) {
    v_ss_CheckStringCnf = c.answer.bytes;
    EXPECT_EQ(ss_GetAutoLangFlag(), c.flag);
    EXPECT_EQ(ss_GetIntDialCode(), c.code);
  }
  v_ss_CheckStringCnf = nullptr;
}

}  // namespace
