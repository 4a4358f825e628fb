// The card emulator's answers without a real card: each virtual file and
// command, the bounds of every access, and the pass-through with a card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/PROT/spv/access/sap_emu.h"
#include "handset_app/PROT/spv/access/sap_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

std::string ToHex(const Bytes& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) s += ' ';
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

// The emulator's answer to "CLA INS P1 P2 P3 [data]".
std::string Run(const std::string& apdu) {
  const Bytes a = Hex(apdu);
  const Bytes data(a.begin() + 5, a.end());
  return ToHex(sap_EmulatorAnswer(a.data(), data.data(), data.size()));
}

class SapEmulatorTest : public testing::Test {
 protected:
  void SetUp() override {
    g_sap_RealCardInUse = 0;
    sap_ResetEmulator();
  }
  void TearDown() override { g_sap_RealCardInUse = 0; }
};

struct Step {
  const char* apdu;
  const char* answer;
};

void RunSteps(const std::vector<Step>& steps) {
  for (const Step& s : steps) EXPECT_EQ(Run(s.apdu), s.answer) << s.apdu;
}

TEST_F(SapEmulatorTest, SelectAnswersEveryHeaderAndUnknownFilesAreNotFound) {
  RunSteps({
      {"A0 A4 00 00 02 3F 00",
       "00 00 10 00 3F 00 01 00 00 00 00 00 0A 93 03 0A 00 00 83 83 83 83 00 00 90 00"},
      {"A0 A4 00 00 02 7F 20",
       "00 00 10 00 7F 20 02 00 00 00 00 00 0A 93 03 0A 00 00 83 83 83 83 00 00 90 00"},
      {"A0 A4 00 00 02 6F 07", "00 00 00 09 6F 07 04 01 00 00 00 05 03 00 00 00 90 00"},
      {"A0 A4 00 00 02 6F 39", "00 00 00 1E 6F 39 04 01 00 00 00 05 03 03 03 00 90 00"},
      {"A0 A4 00 00 02 6F 47", "FF FF 01 4A 6F 47 04 01 00 00 00 05 03 01 1E FF 90 00"},
      {"A0 A4 00 00 02 6F 16", "94 04"},
      {"A0 A4 00 00 01 6F", "67 00"},
  });
}

TEST_F(SapEmulatorTest, ReadBinaryGivesEachImageAndKeepsInsideIt) {
  RunSteps({
      {"A0 A4 00 00 02 6F 38", "00 00 00 09 6F 38 04 01 00 00 00 05 03 00 00 00 90 00"},
      {"A0 B0 00 00 09", "FF 03 FC 00 00 00 00 00 30 90 00"},
      {"A0 B0 00 07 02", "00 30 90 00"},
      {"A0 B0 00 07 03", "67 00"},   // past the end
      {"A0 B0 00 09 01", "6B 00"},   // offset at the end
      {"A0 B0 01 00 01", "6B 00"},
      {"A0 D6 00 08 02 11 22", "67 00"},
      {"A0 A4 00 00 02 6F 07", "00 00 00 09 6F 07 04 01 00 00 00 05 03 00 00 00 90 00"},
      {"A0 B0 00 00 09", "08 09 05 03 00 04 03 07 03 90 00"},
      {"A0 A4 00 00 02 6F 46", "00 00 00 11 6F 46 04 01 00 00 00 05 03 00 00 00 90 00"},
      {"A0 B0 00 00 11", "01 4F 52 56 45 58 FF FF FF FF FF FF FF FF FF FF FF 90 00"},
      {"A0 A4 00 00 02 6F AE", "00 00 00 01 6F AE 04 01 00 00 00 05 03 00 00 00 90 00"},
      {"A0 B0 00 00 01", "02 90 00"},
      {"A0 D6 00 00 01 03", "90 00"},
      {"A0 B0 00 00 01", "03 90 00"},
      {"A0 B2 01 04 01", "94 04"},   // a record read on a transparent file
      {"A0 A4 00 00 02 6F 43", "00 00 00 02 6F 43 04 01 00 00 00 05 03 00 00 00 90 00"},
      {"A0 B0 00 00 02", "00 FF 90 00"},
  });
}

TEST_F(SapEmulatorTest, RecordsMoveByModeAndStayInsideTheFile) {
  RunSteps({
      {"A0 A4 00 00 02 6F 3A", "00 00 00 1A 6F 3A 04 01 00 00 00 05 03 01 1A 00 90 00"},
      {"A0 B2 01 04 1A",
       "FF FF FF FF FF FF FF FF FF FF FF FF 00 00 FF FF FF FF FF FF FF FF FF FF 00 00 90 00"},
      {"A0 B2 02 04 1A", "94 04"},   // one record only
      {"A0 B2 01 04 1B", "67 00"},   // longer than the record
      {"A0 B0 00 00 01", "94 04"},   // a binary read on a record file
      {"A0 A4 00 00 02 6F 47", "FF FF 01 4A 6F 47 04 01 00 00 00 05 03 01 1E FF 90 00"},
      {"A0 DC 0B 04 02 12 34", "90 00"},
      {"A0 B2 0B 04 02", "12 34 90 00"},
      {"A0 B2 00 02 02", "12 34 90 00"},   // next at the last record of a linear file stays
      {"A0 B2 00 03 02", "FF FF 90 00"},   // previous
      {"A0 B2 0C 04 02", "94 04"},
  });
}

TEST_F(SapEmulatorTest, SeekFindsRecordsAndRefusesLongPatterns) {
  RunSteps({
      {"A0 A4 00 00 02 6F 47", "FF FF 01 4A 6F 47 04 01 00 00 00 05 03 01 1E FF 90 00"},
      {"A0 DC 03 04 02 AB CD", "90 00"},
      {"A0 DC 07 04 02 AB CD", "90 00"},
      {"A0 A2 00 10 02 AB CD", "03 90 00"},   // type 1: the record number
      {"A0 A2 00 12 02 AB CD", "07 90 00"},   // from the next record
      {"A0 A2 00 12 02 AB CD", "94 04"},
      {"A0 A2 00 00 02 AB CD", "90 00"},      // plain search
      {"A0 A2 00 01 02 AB CD", "90 00"},      // backward from the last
      {"A0 B2 00 04 02", "AB CD 90 00"},
      {"A0 A2 00 00 11 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "67 00"},
      {"A0 A2 00 00 02 AB", "67 00"},         // fewer data bytes than P3
      {"A0 A4 00 00 02 6F 38", "00 00 00 09 6F 38 04 01 00 00 00 05 03 00 00 00 90 00"},
      {"A0 A2 00 00 01 FF", "94 04"},         // not a record file
  });
}

TEST_F(SapEmulatorTest, IncreaseAddsToTheNextCyclicRecord) {
  RunSteps({
      {"A0 A4 00 00 02 6F 39", "00 00 00 1E 6F 39 04 01 00 00 00 05 03 03 03 00 90 00"},
      {"A0 32 00 00 03 00 00 05", "00 00 05 00 00 05 90 00"},
      {"A0 32 00 00 03 00 01 00", "00 01 05 00 01 00 90 00"},
      {"A0 32 00 00 02 00 01", "67 00"},
      {"A0 A4 00 00 02 6F 37", "00 00 00 03 6F 37 04 01 00 00 00 05 03 00 00 00 90 00"},
      {"A0 32 00 00 03 00 00 01", "94 04"},
  });
}

TEST_F(SapEmulatorTest, CodesHaveNoAttemptCounter) {
  RunSteps({
      {"A0 20 00 01 08 37 31 35 38 FF FF FF FF", "90 00"},
      {"A0 20 00 01 08 30 30 30 30 37 31 35 38", "90 00"},   // the second half matches
      {"A0 20 00 01 08 31 31 31 31 FF FF FF FF", "98 04"},
      {"A0 20 00 01 08 31 31 31 31 FF FF FF FF", "98 04"},
      {"A0 20 00 01 08 31 31 31 31 FF FF FF FF", "98 04"},
      {"A0 20 00 01 08 37 31 35 38 FF FF FF FF", "90 00"},   // still accepted
      {"A0 20 00 02 08 36 30 32 39 37 31 33 35", "90 00"},
      {"A0 24 00 01 10 37 31 35 38 FF FF FF FF 31 32 33 34 FF FF FF FF", "90 00"},
      {"A0 20 00 01 08 37 31 35 38 FF FF FF FF", "98 04"},
      {"A0 20 00 01 08 31 32 33 34 FF FF FF FF", "90 00"},
      {"A0 20 00 01 04 31 32 33 34", "67 00"},
      {"A0 26 00 01 08 00 00 00 00 00 00 00 00", "90 00"},
      {"A0 2C 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "90 00"},
      {"A0 04 00 00 00", "90 00"},
      {"A0 44 00 00 00", "90 00"},
      {"A0 88 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "6D 00"},
  });
}

TEST_F(SapEmulatorTest, StatusAnswersTheCurrentDirectoryOnly) {
  RunSteps({
      {"A0 A4 00 00 02 7F 10", "00 00 10 00 7F 10 02 00 00 00 00 00 0A 93 03 0A 00 00 83 83 83 83 00 00 90 00"},
      {"A0 F2 00 00 16", "00 00 10 00 7F 10 02 00 00 00 00 00 0A 93 03 0A 00 00 83 83 83 83 90 00"},
      {"A0 A4 00 00 02 6F 3A", "00 00 00 1A 6F 3A 04 01 00 00 00 05 03 01 1A 00 90 00"},
      {"A0 F2 00 00 16", "94 04"},
  });
}

TEST_F(SapEmulatorTest, WithARealCardPhonebookFilesGoToTheCard) {
  g_sap_RealCardInUse = 1;
  RunSteps({
      {"A0 A4 00 00 02 7F 10", ""},
      {"A0 A4 00 00 02 6F 3A", ""},
      {"A0 B2 01 04 1A", ""},
      {"A0 A4 00 00 02 6F 44", ""},   // not emulated, but a pass-through file
      {"A0 B2 01 04 10", ""},
      {"A0 A4 00 00 02 6F 07", ""},   // EF IMSI: the card's identity
      {"A0 B0 00 00 09", ""},
      {"A0 A4 00 00 02 6F 43", "00 00 00 02 6F 43 04 01 00 00 00 05 03 00 00 00 90 00"},
      {"A0 B0 00 00 02", "00 FF 90 00"},
      {"A0 F2 00 00 16", ""},   // the directory's status is the card's, after an emulated file too
      {"A0 20 00 01 08 37 31 35 38 FF FF FF FF", ""},
      {"A0 A4 00 00 02 6F 16", "94 04"},
      {"A0 A4 00 00 02 6F 78", ""},   // EF ACC: the card's access class
      {"A0 B0 00 00 02", ""},
  });
}

// EF SST with a real card: the card's once its EF Phase says phase 3 or
// above (its toolkit services), the emulated one before and for phase 2.
TEST_F(SapEmulatorTest, WithARealCardOfPhaseThreeTheServiceTableIsTheCards) {
  g_sap_RealCardInUse = 1;
  const uint8_t saved = g_sap_SimPhase.load();
  const std::pair<uint8_t, bool> cases[] = {{0xFF, false}, {1, false}, {2, false}, {3, true}, {4, true}};
  for (const auto& [phase, card] : cases) {
    SCOPED_TRACE(static_cast<int>(phase));
    g_sap_SimPhase = phase;
    sap_ResetEmulator();
    ::Run("A0 A4 00 00 02 7F 20");
    const std::string select = ::Run("A0 A4 00 00 02 6F 38");
    const std::string read = ::Run("A0 B0 00 00 09");
    if (card) {
      EXPECT_EQ(select, "");
      EXPECT_EQ(read, "");
    } else {
      EXPECT_NE(select, "");
      EXPECT_EQ(read, "FF 03 FC 00 00 00 00 00 30 90 00");
    }
  }
  g_sap_SimPhase = saved;
}

TEST_F(SapEmulatorTest, WithoutACardEfAccIsNotFound) {
  RunSteps({{"A0 A4 00 00 02 7F 20", "00 00 10 00 7F 20 02 00 00 00 00 00 0A 93 03 0A 00 00 83 83 83 83 00 00 90 00"},
            {"A0 A4 00 00 02 6F 78", "94 04"}});
}

}  // namespace
