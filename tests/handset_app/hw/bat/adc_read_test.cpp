// Converter reads on the board's channels: re-reads of low counts, the
// count handed on, and reads that fail.
#include <gtest/gtest.h>

#include "handset_app/hw/bat/bat_adc.h"
#include "platform/board/device.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"

using handset_testing::DefenceRecorder;

namespace {

// The result handler is a plain function with no context argument, so the counts land in this
// file-scope vector, and SetUp has to empty it for each test.
std::vector<std::pair<uint8_t, uint16_t>> g_results;
void Collect(uint8_t channel, uint16_t count) { g_results.emplace_back(channel, count); }

class AdcRead : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before the board is used.
    if (HasFatalFailure()) return;
    dpw_OpenPowerControl();
    g_results.clear();
    adc_SetResultHandler(Collect);
  }
  void TearDown() override {
    // The handler is taken out before the base teardown, so a later read cannot add to g_results.
    adc_SetResultHandler(nullptr);
    HwFixture::TearDown();
  }
  // Counts the read operations in the device's call log, which shows the re-reads the result
  // handler never sees. The channel must have a registered device.
  static size_t Reads(int channel) {
    auto dev = plat::board::FindDevice("/dev/auxadc" + std::to_string(channel));
    size_t n = 0;
    for (const auto& c : dev->Calls()) n += c.op == plat::board::Op::kRead;
    return n;
  }
};

TEST_F(AdcRead, LowCountIsReadFiveTimesAndTheLastHandedOn) {
  // 100 is low enough to be read again: five reads all return 100, the call still succeeds, and
  // one pair {3, 100} is handed on.
  plat::devices::SetAdcValue(3, 100);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(adc_ReadChannel(3));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ADC Read COUNT : 5 \n"), std::string::npos);
  EXPECT_EQ(Reads(3), 5u);
  EXPECT_EQ(g_results, (std::vector<std::pair<uint8_t, uint16_t>>{{3, 100}}));
}

TEST_F(AdcRead, GoodCountIsReadOnceWithoutPrint) {
  plat::devices::SetAdcValue(3, 600);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(adc_ReadChannel(3));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Reads(3), 1u);
  EXPECT_EQ(g_results, (std::vector<std::pair<uint8_t, uint16_t>>{{3, 600}}));
}

TEST_F(AdcRead, ChannelOutOfRangeIsRefused) {
  // 0 and 6 lie outside the accepted channels. Each refusal is reported, so two calls leave two
  // equal reports, unlike failed reads, which report once per run.
  DefenceRecorder rec;
  EXPECT_FALSE(adc_ReadChannel(0));
  EXPECT_FALSE(adc_ReadChannel(6));
  EXPECT_TRUE(g_results.empty());
  EXPECT_EQ(DefenceRecorder::All(), (std::vector<DefenceRecorder::Report>{{DIN3_BLOCKING, kAdcDefChannel},
                                                                         {DIN3_BLOCKING, kAdcDefChannel}}));
}

// A failed read hands no count on (the previous one would be stale), and a
// run of failures is one blocking defence, not one per read.
TEST_F(AdcRead, FailedReadsHandNothingOnAndReportOncePerRun) {
  DefenceRecorder rec;
  auto dev = plat::board::FindDevice("/dev/auxadc3");
  plat::devices::SetAdcValue(3, 100);
  // Three faults cover three calls, so a failed read ends its call without a re-read. If one call
  // used up two faults, the third would read 100 and succeed.
  dev->InjectFault(plat::board::Op::kRead, 0, EIO, 3);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(adc_ReadChannel(3));
  EXPECT_FALSE(adc_ReadChannel(3));
  EXPECT_FALSE(adc_ReadChannel(3));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(g_results.empty());
  EXPECT_EQ(DefenceRecorder::All(), (std::vector<DefenceRecorder::Report>{{DIN3_BLOCKING, kAdcDefRead}}));
  plat::devices::SetAdcValue(3, 700);
  EXPECT_TRUE(adc_ReadChannel(3));
  // The good read of 700 ended the first run of failures, so this failure starts a new run and is
  // reported again, giving two codes in total. 700 stays the only count handed on.
  dev->InjectFault(plat::board::Op::kRead, 0, EIO, 1);
  EXPECT_FALSE(adc_ReadChannel(3));
  EXPECT_EQ(g_results, (std::vector<std::pair<uint8_t, uint16_t>>{{3, 700}}));
  EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kAdcDefRead, kAdcDefRead}));
}

}  // namespace
