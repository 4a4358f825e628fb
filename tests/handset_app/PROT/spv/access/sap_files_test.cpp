// The SIM file table: initial states, directory bounds, SELECT answers, the
// service table and the CPHS information file.
#include <gtest/gtest.h>

#include <vector>

#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "tests/support/defence_recorder.h"

namespace {

using handset_testing::DefenceRecorder;

// Checks the bookkeeping SAP keeps for each SIM file: presence, validity, access conditions and
// parent directory. The tests feed raw card bytes to the table's functions and read the outcome
// back through its getters, without a kernel, a driver or a card. The table and the recorded
// defence codes outlive a single test, so both are put back before each one, and again within a
// test wherever a second scenario must start from the initial states.
class SapFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    DefenceRecorder::Clear();
    sap_ResetFileTable();
  }
  DefenceRecorder defences_;
};

TEST_F(SapFilesTest, InitialStatesAndIds) {
  EXPECT_EQ(sap_FileId(kSimEfImsi), 0x6F07);
  EXPECT_EQ(sap_FileId(kSimEf6F9B), 0x6F9B);
  EXPECT_EQ(sap_FileId(kSimSrvAoc), 0);
  EXPECT_EQ(sap_Presence(kSimEf6F9B), kSimMissing);
  EXPECT_EQ(g_sap_FileTable[kSimEfLp].state.load(), 0x05);
  EXPECT_EQ(g_sap_FileTable[kSimEfAdn].state.load(), 0x04);
  EXPECT_EQ(g_sap_FileTable[kSimEfAdn].access.load(), 0x44);
}

TEST_F(SapFilesTest, DirectoryBounds) {
  struct Case {
    uint8_t index;
    bool dcs;
    // Each row sits at an edge of an index range: 8 and 9 part kSimMf from kSimDfTelecom, 22 and
    // 23 telecom from GSM, 57 and 58 GSM from 7F43, 62 and 63 7F43 from 7F40.
    uint8_t dir;
  } cases[] = {{6, false, kSimMf},          {8, false, kSimMf},         {9, false, kSimDfTelecom},
               {22, false, kSimDfTelecom},  {23, false, kSimDfGsm},     {57, true, kSimDfDcs1800},
               {58, false, kSimDf7F43},     {62, false, kSimDf7F43},    {63, false, kSimDf7F40}};
  for (const Case& c : cases) EXPECT_EQ(sap_DirectoryOf(c.index, c.dcs), c.dir) << int(c.index);
  // Checked before the two bad indexes, so that the two codes expected below can come only from 64
  // and 5, the neighbours of the valid range 6 to 63.
  EXPECT_TRUE(DefenceRecorder::Codes().empty());
  EXPECT_EQ(sap_DirectoryOf(64, false), kSimNoDirectory);
  EXPECT_EQ(sap_DirectoryOf(5, false), kSimNoDirectory);
  EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kSapDefDirectoryIndex, kSapDefDirectoryIndex}));
  EXPECT_EQ(sap_FileIndexOf(0x6FAE), kSimEfPhase);
  EXPECT_EQ(sap_FileIndexOf(0x1234), kSimIdNotFound);
}

TEST_F(SapFilesTest, SelectAnswerSetsAccessValidityAndEntry) {
  // A linear fixed file of 5 records of 28 bytes, READ CHV1, UPDATE ADM.
  const uint8_t r[15] = {0, 0, 0, 140, 0x6F, 0x42, 4, 0, 0x1B, 0, 0, 0x01, 2, 1, 28};
  MobiSapFileStatus e{};
  // Bytes 2 and 3 give the size 140, byte 14 the record length 28, hence 140 / 28 = 5 records.
  // Byte 8, 0x1B, holds READ in its high half and UPDATE in its low half; bit 0 of byte 11 set
  // means not invalidated.
  EXPECT_TRUE(sap_ApplySelectAnswer(kSimEfSmsp, r, sizeof r, 2, &e));
  EXPECT_EQ(sap_ReadCondition(kSimEfSmsp), kSimAcChv1);
  EXPECT_EQ(sap_UpdateCondition(kSimEfSmsp), kSimAcHigher);
  EXPECT_EQ(sap_Validity(kSimEfSmsp), kSimNotInvalidated);
  EXPECT_EQ(e.kind, kSapKindRecord);
  EXPECT_EQ(e.u.rec.records, 5);
  EXPECT_EQ(e.u.rec.record_length, 28);
  // Record length 0: missing and invalidated.
  uint8_t zero[15] = {0, 0, 0, 140, 0x6F, 0x3A, 4, 0, 0, 0, 0, 0x01, 2, 1, 0};
  // The status byte still says not invalidated, so the zero length overrides it. The null entry
  // shows that the table is updated even when the caller wants no details.
  sap_ApplySelectAnswer(kSimEfAdn, zero, sizeof zero, 2, nullptr);
  EXPECT_EQ(sap_Presence(kSimEfAdn), kSimMissing);
  EXPECT_EQ(sap_Validity(kSimEfAdn), kSimInvalidated);
  // A selectable file becomes present.
  const uint8_t t[15] = {0, 0, 0, 9, 0x6F, 0x07, 4, 0, 0x14, 0, 0, 0x00, 2, 0, 0};
  sap_ApplySelectAnswer(kSimEfImsi, t, sizeof t, 2, &e);
  EXPECT_EQ(sap_Presence(kSimEfImsi), kSimPresent);
  // Status byte 0 marks the file invalidated, yet it stays present: the two properties are
  // independent.
  EXPECT_EQ(sap_Validity(kSimEfImsi), kSimInvalidated);
  EXPECT_EQ(e.kind, kSapKindTransparent);
  EXPECT_EQ(e.u.size, 9);
}

TEST_F(SapFilesTest, ServiceTableOfTheEmulatedCard) {
  const uint8_t sst[9] = {0xFF, 0x03, 0xFC, 0, 0, 0, 0, 0, 0x30};
  // Two bits per service, lowest first: 0xFF sets services 1 to 4, 0x03 service 5, 0xFC services
  // 10 to 12, and 0x30 in the ninth byte service 35.
  sap_ApplyServiceTable(sst, sizeof sst, 2);
  for (uint8_t i : {64, 9, 10, 11, 22, 35, 34, 28, 74, 16, 17, 21, 14, 51})
    EXPECT_EQ(sap_Presence(i), kSimPresent) << int(i);
  // Files not announced stay unknown; they are not marked missing.
  for (uint8_t i : {12, 13, 24, 32, 33}) EXPECT_EQ(sap_Presence(i), kSimPresenceUnknown) << int(i);
  EXPECT_EQ(sap_Validity(kSimSrvChv1Disable), kSimNotInvalidated);
  // Phase 1: byte 3 on is not looked at.
  sap_ResetFileTable();
  sap_ApplyServiceTable(sst, sizeof sst, 1);
  EXPECT_EQ(sap_Presence(kSimEfExt1), kSimPresenceUnknown);
  // FDN is service 3, whose bits are set in byte 1, and still phase 1 leaves it unknown.
  EXPECT_EQ(sap_Presence(kSimEfFdn), kSimPresenceUnknown);
  EXPECT_EQ(sap_Presence(kSimEfAdn), kSimPresent);
}

TEST_F(SapFilesTest, CphsInformationAndMissingFiles) {
  const uint8_t info[3] = {2, 0xFF, 0x03};
  sap_ApplyCphsInfo(info, sizeof info);
  EXPECT_EQ(g_sap_CphsPhase.load(), 2);
  for (uint8_t i = kSimEfCsp; i <= kSimEfVmwf; ++i) EXPECT_EQ(sap_Presence(i), kSimPresent) << int(i);
  // A card without the file: 39 to 44 missing, 45 and 46 keep their state.
  sap_ResetFileTable();
  // Set by hand so that one of the two untouched files starts as present and the other as unknown;
  // both must come through unchanged.
  sap_SetPresence(kSimEfCff, kSimPresent);
  EXPECT_TRUE(sap_FlagMissing(kSimEfCphsInfo));
  for (uint8_t i = kSimEfCsp; i <= kSimEfMbn; ++i) EXPECT_EQ(sap_Presence(i), kSimMissing) << int(i);
  EXPECT_EQ(sap_Presence(kSimEfCff), kSimPresent);
  EXPECT_EQ(sap_Presence(kSimEfVmwf), kSimPresenceUnknown);
  EXPECT_FALSE(sap_FlagMissing(kSimEfImsi));
  // One code in all: the refused IMSI call reports it, the accepted CPHS call does not.
  EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{kSapDefMissingCode});
}

}  // namespace
