// tools/run-handset's command line: --help, its own usage naming every
// option the script takes, and options or a root folder it refuses, each
// at once (nothing is built, booted or written).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <set>
#include <sstream>
#include <string>

#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

// The options of the script's argument loop: the patterns of its case
// lines ("    --root) ...", "    -h|--help) ...").
std::set<std::string> ScriptOptions() {
  std::istringstream script(handset_testing::ReadWholeFile(RUN_HANDSET));
  std::set<std::string> options;
  for (std::string line; std::getline(script, line);) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line[start] != '-') continue;
    const size_t end = line.find(')', start);
    if (end == std::string::npos) continue;
    const std::string alternatives = line.substr(start, end - start);
    if (alternatives.find_first_not_of("abcdefghijklmnopqrstuvwxyz-|") != std::string::npos) continue;
    for (size_t i = 0; i <= alternatives.size();) {
      size_t bar = alternatives.find('|', i);
      if (bar == std::string::npos) bar = alternatives.size();
      options.insert(alternatives.substr(i, bar - i));
      i = bar + 1;
    }
  }
  return options;
}

// Whether the help has a line of its own for the option ("  --root DIR",
// "  -h, --help").
bool Listed(const std::string& help, const std::string& option) {
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    std::istringstream words(line);
    for (std::string w; words >> w && w[0] == '-';) {
      if (!w.empty() && w.back() == ',') w.pop_back();
      if (w == option) return true;
    }
  }
  return false;
}

TEST(RunHandsetTest, HelpPrintsItsOwnOptions) {
  handset_testing::TempDir dir("run-handset-help");
  ASSERT_TRUE(dir.ok());
  const std::set<std::string> options = ScriptOptions();
  ASSERT_TRUE(options.count("--root") && options.count("--call-server")) << "the script's options not found";
  for (const char* flag : {"--help", "-h"}) {
    const handset_testing::RunResult r = handset_testing::RunProgram({"bash", RUN_HANDSET, flag}, dir.path());
    EXPECT_EQ(r.status, 0) << flag << ": " << r.err;
    EXPECT_EQ(r.err, "") << flag;
    EXPECT_EQ(r.out.rfind("usage: tools/run-handset ", 0), 0U) << flag << ":\n" << r.out;
    for (const std::string& o : options) EXPECT_TRUE(Listed(r.out, o)) << o << " missing from\n" << r.out;
    // Boot's options that pass through are named too.
    for (const char* o : {"--realtime", "--program", "--flash-size"}) EXPECT_NE(r.out.find(o), std::string::npos) << o;
  }
}

// Refused before the root folder is touched: status 2, the reason and no
// shell error on standard error; an empty BUILD_DIR, so that nothing could
// be built or booted.
TEST(RunHandsetTest, RefusesBadOptionsAndARootThatIsAFileBeforeTouchingIt) {
  handset_testing::TempDir dir("run-handset-refuse");
  ASSERT_TRUE(dir.ok());
  const std::string root = dir.path() + "/root", file = dir.path() + "/a-file";
  std::ofstream(file) << "kept\n";
  struct Case {
    std::vector<std::string> args;
    const char* says;
    bool usage;
  };
  const Case cases[] = {
      {{"--root", root, "--no-build", "--bogus"}, "unknown option --bogus", true},
      {{"--no-build", "--root"}, "--root needs a value", true},
      {{"--root", root, "--no-build", "--call-server", "--extension"}, "--extension needs a value", true},
      {{"--root", root, "--no-build", "--flash-size"}, "--flash-size needs a value", true},
      {{"--root", file, "--no-build"}, "is a file, not a folder", false},
      {{"--root", root, "--no-build", "--mms-relay"}, "--mms-relay goes with --call-server", false},
      {{"--root", root, "--no-build", "--call-server", "--join", dir.path(), "--mms-relay"}, "without --join", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"env", "BUILD_DIR=" + dir.path() + "/no-build", "bash", RUN_HANDSET};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const handset_testing::RunResult r = handset_testing::RunProgram(argv, dir.path());
    const std::string what = c.args.back();
    EXPECT_EQ(r.status, 2) << what << ": " << r.err;
    EXPECT_EQ(r.err.rfind("run-handset: ", 0), 0U) << what << ":\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ":\n" << r.err;
    EXPECT_EQ(r.err.find("usage: tools/run-handset ") != std::string::npos, c.usage) << what << ":\n" << r.err;
    EXPECT_EQ(r.err.find("unbound variable"), std::string::npos) << what;
    EXPECT_FALSE(std::filesystem::exists(root)) << what << ": the root folder was made";
    EXPECT_EQ(handset_testing::ReadWholeFile(file), "kept\n") << what;
  }
}

}  // namespace
