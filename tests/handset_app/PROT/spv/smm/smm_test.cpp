// SMM's flash copies: the conversion table's services, the round trip of
// each file through its settings blocks, and a kill during the mirror
// writes that loses nothing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/smm/smm.h"
#include "handset_app/eep/fmm/fmm_writer.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "tests/handset_app/eep/eep_fixture.h"

namespace {

using eep_testing::EepFixture;
using eep_testing::EepPath;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

std::vector<uint8_t> Block(uint16_t id, size_t n) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(id);
  return b == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(b, b + n);
}

class SmmTest : public EepFixture {};

TEST_F(SmmTest, TheConversionTable) {
  EXPECT_EQ(smm1_2RecordLength(kSimEfSmsp), 28);
  EXPECT_EQ(smm1_3NumberOfRecord(kSimEfSmsp), 2);
  EXPECT_EQ(smm1_2RecordLength(kSimEfEcc), 0);
  EXPECT_EQ(smm1_4ReadingSpecialTreatment(kSimEfLp), 1);
  EXPECT_EQ(smm1_5WritingSpecialTreatment(kSimEfLp), 1);
  EXPECT_EQ(smm1_4ReadingSpecialTreatment(kSimEfSmss), 1);
  EXPECT_EQ(smm1_5WritingSpecialTreatment(kSimEfSmss), 0);
  EXPECT_EQ(smm1_4ReadingSpecialTreatment(kSimEfEcc), 0);
  EXPECT_EQ(smm1_4ReadingSpecialTreatment(kSimEfImsi), 0);
  EXPECT_EQ(smm1_6BinaryFileLength(kSimEfSmsp), 0);
  EXPECT_EQ(smm1_6BinaryFileLength(kSimEfEcc), 15);
  EXPECT_EQ(smm1_7GetSmmIndexId(kSimEfCbmi), kSimEfCbmi);
  EXPECT_EQ(smm_BlockOf(kSimEfSmsp, 1), 0x0F1E);
  EXPECT_EQ(smm_BlockOf(kSimEfSmsp, 2), 0x0F1F);
  EXPECT_EQ(smm_BlockOf(kSimEfSmsp, 3), 0);
  EXPECT_EQ(smm_BlockOf(kSimEfEcc, 0), 0x0F38);
  EXPECT_EQ(smm_BlockOf(kSimEfImsi, 1), 0);
}

TEST_F(SmmTest, EachFileGoesToItsBlocks) {
  BootDirect();
  const uint8_t ecc[3] = {0x11, 0xF2, 0xFF};
  ASSERT_TRUE(smm_SaveBinary(kSimEfEcc, ecc, sizeof ecc));
  EXPECT_EQ(Block(0x0F38, 3), std::vector<uint8_t>(ecc, ecc + 3));
  // At most the length reported.
  const uint8_t status[2] = {0x05, 0x77};
  ASSERT_TRUE(smm_SaveBinary(kSimEfSmss, status, sizeof status));
  EXPECT_EQ(Block(0x0F39, 1)[0], 0x05);
  // A record: its last 28 bytes into the record's block.
  std::vector<uint8_t> rec(40);
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(smm_SaveRecord(kSimEfSmsp, 2, rec.data(), rec.size()));
  EXPECT_EQ(Block(0x0F1F, 28), std::vector<uint8_t>(rec.begin() + 12, rec.end()));
  EXPECT_FALSE(smm_SaveRecord(kSimEfSmsp, 3, rec.data(), rec.size()));
  EXPECT_FALSE(smm_SaveBinary(kSimEfSmsp, rec.data(), rec.size()));
  EXPECT_FALSE(smm_SaveBinary(kSimEfImsi, rec.data(), 9));
}

// A child process updates SMM's files in a loop, lets the flash writer write
// each pass and reports it; killed at an arbitrary point, it leaves every
// file that SMM wrote whole, holding a pass it reported or a later one.
TEST_F(SmmTest, AKillDuringMirrorWritesLosesNothing) {
  BootDirect();
  eep::FmmCloseFiles();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    eep::FmmOpenFiles();
    for (uint32_t n = 1;; ++n) {
      uint8_t v[28];
      std::memset(v, static_cast<int>(n & 0xFF), sizeof v);
      std::memcpy(v, &n, 4);
      smm_SaveRecord(kSimEfSmsp, 1, v, sizeof v);
      smm_SaveRecord(kSimEfSmsp, 2, v, sizeof v);
      smm_SaveBinary(kSimEfEcc, v, 3);
      smm_SaveBinary(kSimEfKcGprs, v, 9);
      // The flash writer takes the saves SMM queued (no kernel here).
      for (uint16_t block : {0x0F1E, 0x0F1F, 0x0F38, 0x1604})
        eep::FmmApplySave(block, hfd2_30ReadBlockNameInRamImage(block), 0);
      eep::FmmSavePass();
      if (write(fds[1], &n, 4) != 4) _exit(1);
    }
  }
  close(fds[1]);
  uint32_t last = 0, n = 0;
  for (int i = 0; i < 20 && read(fds[0], &n, 4) == 4; ++i) last = n;
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  ASSERT_GT(last, 0u);
  // What the section files hold at each block.
  auto on_file = [](uint16_t block, size_t n) {
    uint16_t offset = 0, size = 0;
    EXPECT_TRUE(eep::LocateBlock(block, &offset, &size));
    const auto f = ReadFile(EepPath(eep::kSections[block >> 8].file));
    EXPECT_GE(f.size(), size_t{offset} + n);
    return f.size() >= size_t{offset} + n ? std::vector<uint8_t>(f.begin() + offset, f.begin() + offset + n)
                                         : std::vector<uint8_t>(n, 0);
  };
  for (uint16_t block : {0x0F1E, 0x0F1F}) {
    const auto b = on_file(block, 28);
    uint32_t got;
    std::memcpy(&got, b.data(), 4);
    EXPECT_GE(got, last) << std::hex << block;
    for (size_t i = 4; i < 28; ++i) ASSERT_EQ(b[i], got & 0xFF) << std::hex << block;
  }
  const auto kc = on_file(0x1604, 9);
  uint32_t got;
  std::memcpy(&got, kc.data(), 4);
  EXPECT_GE(got, last);
  for (size_t i = 4; i < 9; ++i) EXPECT_EQ(kc[i], got & 0xFF);
}

}  // namespace
