// tools/run-handset --help: its own usage, naming every option the script
// takes, at once (nothing is built or booted).
#include <gtest/gtest.h>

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
    for (const char* o : {"--realtime", "--program"}) EXPECT_NE(r.out.find(o), std::string::npos) << o;
  }
}

}  // namespace
