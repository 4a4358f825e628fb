/*
 * Forwards file reading and program runs to the handset_testing helpers and builds data file paths
 * from the ASN1TOOL_DATA_DIR macro, so the tests need only this namespace.
 */
#include "tests/tools/asn1tool/test_support.h"

#include "tests/support/spawn.h"

namespace asn1tool::test {

std::string DataFile(const std::string& name) { return std::string(ASN1TOOL_DATA_DIR) + "/" + name; }

std::string ReadFile(const std::string& path) { return handset_testing::ReadWholeFile(path); }

RunResult Run(const std::vector<std::string>& argv, const std::string& dir, const std::string& input) {
  return handset_testing::RunProgram(argv, dir, input);
}

}  // namespace asn1tool::test
