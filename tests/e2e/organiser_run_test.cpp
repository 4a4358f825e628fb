// The handset booted whole on a fresh root folder: the media manager makes
// the phonebook's and the organiser's folders, and the organiser's start-up
// scan raises an alarm that passed while the handset was off.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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
  // displayed, no longer armed. The card file is watched while the handset
  // runs; the run ends once it is rewritten so (or after the script's wait).
  const auto Flags = [&path](uint8_t* flags) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SmoCard c;
    if (!smo2_73EncodingFmmToMapi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &c)) return false;
    *flags = c.b[kSmoCardFlags] & (kSmoFlagArmed | kSmoFlagToBeDisplayed);
    return true;
  };
  const std::string fired_mark = dir_.path() + "/fired";
  std::atomic<bool> ended{false};
  std::thread watcher([&] {
    for (uint8_t f = 0; !ended.load(); std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
      if (Flags(&f) && f == kSmoFlagToBeDisplayed) {
        std::ofstream(fired_mark) << "fired\n";
        return;
      }
    }
  });
  const bool ran = Run("wait-in " + fired_mark + " fired\n");
  ended.store(true);
  watcher.join();
  ASSERT_TRUE(ran) << out_;
  uint8_t flags = 0;
  ASSERT_TRUE(Flags(&flags));
  EXPECT_EQ(flags, kSmoFlagToBeDisplayed) << out_;
}

}  // namespace
