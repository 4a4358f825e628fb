// Kernel errors reported through the hardware layer's adapter.
#include <string>
#include <vector>

#include "handset_app/hw/hw_start.h"
#include "hw_test_util.h"

namespace {

class DefenceTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    // The expected lines carry the counts 0 and 1, which hold only if no blocking defence was
    // counted before this test.
    REQUIRE_FRESH_DEFENCE_COUNT();
  }
};

TEST_F(DefenceTest, KernelErrorsBecomeDefencesOfTheKernelModule) {
  struct Case {
    uint8_t severity;
    uint32_t code;  // task << 24 | word >> 1
    const char* expected;
  };
  // The printed number is 0x22, then the code's second-lowest byte, its task byte and its lowest
  // byte: 0x07050102 gives 22 01 07 02 and the 05 is dropped.
  const Case cases[] = {
      {1, 0x07050102, "BLOCKING (0) defense: 0x22010702"},  // word 0xa0205 from task 7
      {1, 0x11223344, "BLOCKING (1) defense: 0x22331144"},
      {0, 0xff500687, "NO_BLOCKING defense: 0x2206FF87"},  // word 0xa00d0e, no task
  };
  testing::internal::CaptureStdout();
  for (const auto& c : cases) rtk_ReportKernelError(c.severity, c.code);
  std::string printed = testing::internal::GetCapturedStdout();
  auto logged = LogLines("RTK");
  // Severity 0 goes to standard output instead of the log, so three reports leave two lines here.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], cases[0].expected);
  EXPECT_EQ(logged[1], cases[1].expected);
  EXPECT_EQ(printed, std::string(cases[2].expected) + "\n");
}

}  // namespace
