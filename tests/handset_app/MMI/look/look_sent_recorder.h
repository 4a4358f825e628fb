// A small kernel that records what the look engine sends to the handler
// processes HAU (0), CYC (2), ENV (3) and HSC (11), over the screen
// fixture; the test thread plays the MMI and calls the look functions.
#pragma once

#include <chrono>
#include <cstring>
#include <vector>

#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/MMI/look/look_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace look_testing {

struct SentMessage {
  uint8_t receiver;
  uint16_t id;
  std::vector<uint8_t> params;  // the bytes after the 8-byte header
};

class SentRecorderFixture : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    handset_testing::MessageRecorder::Get().Clear();
    RtkInitWithTables(handset_testing::KernelTables(kTasks, kProcesses).Program());
  }
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    ScreenFixture::TearDown();
  }

  // What was sent, once `n` messages arrived (bounded real-time wait).
  std::vector<SentMessage> Sent(size_t n) {
    return Read(handset_testing::MessageRecorder::Get().WaitUntil([n](const auto& got) { return got.size() >= n; },
                                                                  std::chrono::seconds(5)));
  }
  // Nothing more than `n` arrives within a short wait.
  bool SentOnly(size_t n) {
    return handset_testing::MessageRecorder::Get()
               .WaitUntil([n](const auto& got) { return got.size() > n; }, std::chrono::milliseconds(50))
               .size() == n;
  }
  void ClearSent() { handset_testing::MessageRecorder::Get().Clear(); }

 private:
  static std::vector<SentMessage> Read(const std::vector<handset_testing::RecordedMessage>& got) {
    std::vector<SentMessage> sent;
    for (const auto& m : got) sent.push_back({m.pid, m.op, m.params()});
    return sent;
  }

  using Side = handset_testing::RecordingTask<2, PID_HAU, PID_CYC, PID_ENV, PID_HSC>;
  static inline const RtkProcessIndex kProcesses[] = {
      Side::Of(PID_HAU), {}, Side::Of(PID_CYC), Side::Of(PID_ENV), {}, {}, {}, {}, {}, {}, {}, Side::Of(PID_HSC)};
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
      {"T1", 1, 4096, nullptr, 0xFF, 0xFF},
      Side::Definition("Recorder", 60),
  };
};

}  // namespace look_testing
