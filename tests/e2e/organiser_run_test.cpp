// The handset booted whole on a fresh root folder: the media manager makes
// the phonebook's and the organiser's folders, and the organiser's start-up
// scan raises an alarm that passed while the handset was off.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/spa/spa.h"
#include "handset_app/SMP/smo/smo_card.h"
#include "tests/support/own_address.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

class OrganiserRun : public ::testing::Test {
 protected:
  bool Run(const std::string& script) {
    if (!dir_.ok()) return false;
    std::ofstream(dir_.path() + "/script") << script;
    const std::vector<std::string> args = {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-handset",
                                           "--no-build", "--root", Root(), "--call-server", "--state",
                                           dir_.path() + "/state", "--script", dir_.path() + "/script", "--address",
                                           handset_testing::OwnAddress()};
    const handset_testing::RunResult r = handset_testing::RunProgram(args, dir_.path());
    out_ = r.out + r.err;
    return r.status == 0;
  }
  std::string Root() const { return dir_.path() + "/root"; }

  handset_testing::TempDir dir_{"e2e-organiser"};
  std::string out_;
};

TEST_F(OrganiserRun, FoldersAreMadeAndAPassedAlarmIsRaisedAtStart) {
  // The first start on a fresh root folder makes the volume and its folders.
  ASSERT_TRUE(Run("sleep 3\n")) << out_;
  for (const char* f : {"sb", "sb1", "sb5", "sb9", "so"}) {
    EXPECT_TRUE(std::filesystem::is_directory(Root() + "/data/app/" + f)) << f << "\n" << out_;
  }

  // A single appointment whose alarm passed while the handset was off.
  SmoCard card{};
  smo_Put32(card.b + kSmoCardStart, clk_Make(1999, 1, 2, 10, 0));
  smo_Put32(card.b + kSmoCardEnd, clk_Make(1999, 1, 2, 11, 0));
  smo_Put16(card.b + kSmoCardOrigin, smo_OriginDate(clk_Make(1999, 1, 2, 10, 0)));
  card.b[kSmoCardFlags] = kSmoRepSingle | kSmoFlagWanted | kSmoFlagArmed;
  card.b[kSmoCardType] = kSmoType10;
  smo_Put16(card.b + kSmoCardLuid, 1);
  uint8_t file[kSmoFileMaxSize];
  const size_t n = smo2_74EncodingMapiToFmm(card, file, sizeof file);
  ASSERT_GT(n, 0u);
  uint8_t record[22];
  smo2_301GenerateFileName(1, record);
  uint8_t name[kSpaNameSize] = {};
  std::memcpy(name, record, sizeof record);
  char posix[kSpaPosixNameSize];
  spa3_01ConvertUCS2ToPOSIX(name, posix);
  const std::string path = Root() + "/data/app/so/" + posix;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), static_cast<long>(n));

  // The next start's scan fires it and rewrites the card: waiting to be
  // displayed, no longer armed.
  ASSERT_TRUE(Run("sleep 12\n")) << out_;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SmoCard fired;
  ASSERT_TRUE(smo2_73EncodingFmmToMapi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &fired));
  EXPECT_EQ(fired.b[kSmoCardFlags] & (kSmoFlagArmed | kSmoFlagToBeDisplayed), kSmoFlagToBeDisplayed) << out_;
}

}  // namespace
