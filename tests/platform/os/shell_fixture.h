// Runs shell lines with stdout and stderr captured, init's requests taken
// by the test.
#pragma once

#include <string>
#include <vector>

#include "os_fixture.h"

namespace os_test {

struct Result {
  int status;
  std::string out;
  std::string err;
};

inline Result Sh(const std::string& line) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = plat::os::RunCommand(line);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  return {status, out, err};
}

class ShellTest : public os_test::OsTest {
 protected:
  void SetUp() override {
    OsTest::SetUp();
    plat::os::SetInitRequestHook([this](plat::os::InitRequest r) { requests_.push_back(r); });
  }
  std::vector<plat::os::InitRequest> requests_;
};

struct Case {
  const char* line;
  int status;
  const char* out;  // exact stdout
  const char* err;  // a part of stderr ("" when it must be empty)
};

inline void Check(const Case& c) {
  Result r = Sh(c.line);
  EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.err;
  EXPECT_EQ(r.out, c.out) << c.line;
  if (*c.err == '\0')
    EXPECT_EQ(r.err, "") << c.line;
  else
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.line << ": " << r.err;
}

}  // namespace os_test
