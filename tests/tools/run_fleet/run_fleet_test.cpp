// tools/run-fleet refuses, with status 2 and its reason, before anything is
// built, booted or removed: a count of handsets out of its range or given
// twice, an option without its value or with one it does not take, an --out
// that exists and is no earlier run's folder. The build folder it is given
// is empty, so a run that went on would fail at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

namespace fsys = std::filesystem;

class RunFleetOptions : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
  // run-fleet with ARGS from the folder CWD.
  handset_testing::RunResult Run(const std::vector<std::string>& args, const std::string& cwd) {
    fsys::create_directories(path("build"));
    std::vector<std::string> argv = {"bash", "-c", "cd \"$1\" && shift && exec env BUILD_DIR=\"$0\" bash \"$@\"",
                                     path("build"), cwd, RUN_FLEET, "--no-build"};
    argv.insert(argv.end(), args.begin(), args.end());
    fsys::create_directories(path("io"));
    return handset_testing::RunProgram(argv, path("io"));
  }
  static void Write(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

  handset_testing::TempDir dir_{"run-fleet-options"};
};

TEST_F(RunFleetOptions, RefusesABadCountOrOptionNamingIt) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{}, "the count of handsets is a number from 1 to 1000"},
      {{"0"}, "the count of handsets is a number from 1 to 1000"},
      {{"1001"}, "the count of handsets is a number from 1 to 1000"},
      {{"ten"}, "the count of handsets is a number from 1 to 1000"},
      {{"3", "4"}, "one count of handsets only"},
      {{"2", "--out"}, "--out needs a folder"},
      {{"2", "--wait"}, "--wait needs seconds"},
      {{"2", "--wait", "soon"}, "--wait is a number of seconds"},
      {{"2", "--idle", "0"}, "--idle is a number of seconds"},
      {{"2", "--profile", "sip"}, "--profile is dh-eke or password"},
      {{"2", "--handsets"}, "unknown option --handsets"},
      {{"3", "--calls"}, "--calls needs an even count of handsets"},
      {{"2", "--net"}, "--net needs a third octet"},
      {{"2", "--net", "0"}, "--net is a third octet from 1"},
      {{"2", "--net", "256"}, "--net is a third octet from 1"},
      {{"300", "--net", "255"}, "--net is a third octet from 1"},
  };
  for (const Case& c : cases) {
    const handset_testing::RunResult r = Run(c.args, dir_.path());
    EXPECT_EQ(r.status, 2) << c.says << ": " << r.err;
    EXPECT_NE(r.err.find(std::string("run-fleet: ") + c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("unbound variable"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fsys::exists(path("fleet-run")));
}

// An --out that exists is kept as it is unless an earlier run made it.
TEST_F(RunFleetOptions, RefusesAnOutThatExistsAndIsNoEarlierRunsFolder) {
  const std::string file = path("notes.txt"), folder = path("work"), link = path("link");
  Write(file, "kept\n");
  fsys::create_directories(folder + "/sub");
  Write(folder + "/summary.txt", "mine\n");
  fsys::create_symlink(folder, link);
  for (const std::string& out : {file, folder, link, std::string("work")}) {
    const handset_testing::RunResult r = Run({"2", "--out", out}, dir_.path());
    EXPECT_EQ(r.status, 2) << out << ": " << r.err;
    EXPECT_NE(r.err.find("is no folder of an earlier run"), std::string::npos) << out << ":\n" << r.err;
    EXPECT_EQ(handset_testing::ReadWholeFile(file), "kept\n") << out;
    EXPECT_EQ(handset_testing::ReadWholeFile(folder + "/summary.txt"), "mine\n") << out;
    EXPECT_TRUE(fsys::is_directory(folder + "/sub")) << out;
    EXPECT_TRUE(fsys::is_symlink(link)) << out;
  }
}

}  // namespace
