// Shared helpers of the asn1tool tests: data files, a temporary folder, and
// programs run without a shell.
#pragma once

#include <string>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace asn1tool::test {

std::string DataFile(const std::string& name);  // path under data/
std::string ReadFile(const std::string& path);   // whole file; empty when missing

// A folder under /tmp, removed with what it holds.
class TempDir : public handset_testing::TempDir {
 public:
  TempDir() : handset_testing::TempDir("asn1tool-test") {}
};

using RunResult = handset_testing::RunResult;
// Runs argv[0] (searched in PATH) with its output captured in files of dir.
RunResult Run(const std::vector<std::string>& argv, const std::string& dir,
              const std::string& input = "");

}  // namespace asn1tool::test
