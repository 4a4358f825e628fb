// tools/run-call refuses, with status 2 and its reason, before anything is
// built, booted or removed: an --out that exists and is no earlier run's
// folder, a codec the simulator does not know, an option without its
// value. The build folder it is given holds the simulator alone, so a run
// that went on would stop at the missing media relay.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

namespace fsys = std::filesystem;

class RunCallOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    if (access(CALL_SERVER_SIM, X_OK) != 0) GTEST_SKIP() << "missing capability: command erlc (the call-server simulator)";
    fsys::create_directories(build() + "/bin");
    fsys::create_symlink(CALL_SERVER_SIM, build() + "/bin/call_server_sim");
  }
  std::string build() const { return dir_.path() + "/build"; }
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
  // run-call with ARGS from the folder CWD.
  handset_testing::RunResult Run(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> argv = {"bash", "-c", "cd \"$1\" && shift && exec env BUILD_DIR=\"$0\" bash \"$@\"",
                                     build(), cwd, RUN_CALL, "--no-build"};
    argv.insert(argv.end(), args.begin(), args.end());
    fsys::create_directories(path("io"));
    return handset_testing::RunProgram(argv, path("io"));
  }
  static void Write(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

  handset_testing::TempDir dir_{"run-call-options"};
};

// An --out that exists is kept as it is unless an earlier run made it.
TEST_F(RunCallOptions, RefusesAnOutThatExistsAndIsNoEarlierRunsFolder) {
  const std::string file = path("notes.txt"), folder = path("work"), link = path("link");
  Write(file, "kept\n");
  fsys::create_directories(folder + "/sub");
  Write(folder + "/summary.txt", "mine\n");
  fsys::create_symlink(folder, link);
  struct Case {
    std::string out, cwd;
  };
  const Case cases[] = {{file, dir_.path()}, {folder, dir_.path()}, {".", folder}, {"work", dir_.path()}, {link, dir_.path()}};
  for (const Case& c : cases) {
    const handset_testing::RunResult r = Run({"--out", c.out}, c.cwd);
    EXPECT_EQ(r.status, 2) << c.out << ": " << r.err;
    EXPECT_NE(r.err.find("is no folder of an earlier run"), std::string::npos) << c.out << ":\n" << r.err;
    EXPECT_EQ(handset_testing::ReadWholeFile(file), "kept\n") << c.out;
    EXPECT_EQ(handset_testing::ReadWholeFile(folder + "/summary.txt"), "mine\n") << c.out;
    EXPECT_TRUE(fsys::is_directory(folder + "/sub")) << c.out;
    EXPECT_TRUE(fsys::is_symlink(link)) << c.out;
  }
}

// A codec the simulator does not list is refused before the run's folder
// is made or emptied, naming the codecs it knows; an earlier run's folder
// passes the --out check.
TEST_F(RunCallOptions, RefusesACodecTheSimulatorDoesNotKnowBeforeBooting) {
  const std::string fresh = path("fresh"), earlier = path("earlier");
  fsys::create_directories(earlier);
  Write(earlier + "/.run-call", "");
  Write(earlier + "/summary.txt", "last run\n");
  for (const std::string& out : {fresh, earlier}) {
    const handset_testing::RunResult r = Run({"--codec", "g999", "--out", out}, dir_.path());
    EXPECT_EQ(r.status, 2) << out << ": " << r.err;
    EXPECT_NE(r.err.find("run-call: unknown codec g999"), std::string::npos) << out << ":\n" << r.err;
    for (const char* known : {"g711u", "g729ab", "g726_32"}) EXPECT_NE(r.err.find(known), std::string::npos) << known;
  }
  EXPECT_FALSE(fsys::exists(fresh));
  EXPECT_EQ(handset_testing::ReadWholeFile(earlier + "/summary.txt"), "last run\n");
}

// An option without its value: the option named, never bash's error.
TEST_F(RunCallOptions, RefusesAnOptionWithoutItsValue) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--out"}, "--out needs a folder"},
      {{"--codec"}, "--codec needs a codec name"},
      {{"--addresses", "127.0.0.5"}, "--addresses needs two loopback addresses"},
      {{"--addresses", "127.0.0.5", "--out", path("x")}, "--addresses needs two loopback addresses"},
  };
  for (const Case& c : cases) {
    const handset_testing::RunResult r = Run(c.args, dir_.path());
    EXPECT_EQ(r.status, 2) << c.says << ": " << r.err;
    EXPECT_NE(r.err.find(std::string("run-call: ") + c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("unbound variable"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fsys::exists(path("x")));
  EXPECT_FALSE(fsys::exists(path("call-run")));
}

}  // namespace
