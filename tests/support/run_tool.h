// Runs a referee program (searched in PATH) with its output in files of a
// test folder, and splits tab-separated output into rows.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/spawn.h"

namespace handset_testing {

// Standard output of the program; a failure to start or a non-zero exit
// fails the test with what it wrote to standard error.
inline std::string RunTool(const std::string& dir, const std::vector<std::string>& args) {
  const handset_testing::RunResult r = handset_testing::RunProgram(args, dir);
  EXPECT_EQ(r.spawnError, 0) << args[0] << " is not installed (tools/setup-deps.sh installs it)";
  if (r.spawnError != 0) return "";
  EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
  return r.out;
}

inline std::vector<std::vector<std::string>> Rows(const std::string& text, char separator = '\t') {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string c; std::getline(in, c, separator);) cells.push_back(c);
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace handset_testing
