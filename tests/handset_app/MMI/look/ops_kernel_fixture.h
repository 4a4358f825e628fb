// A kernel with the MMI process (pid 27) on its task 10, on the board's
// virtual clock, for the opcodes that start MMI timers or send to the MMI:
// the MMI process records the expiries and messages it is delivered; the
// test hands them to the interpreter (on the test's thread) as the
// dispatcher would.
#pragma once

#include <array>
#include <chrono>
#include <utility>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/devices/board_abi.h"
#include "tests/handset_app/MMI/look/look_fixture.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace looktest {

class OpsKernelTest : public hw_testing::HwFixture {
 protected:
  static constexpr uint8_t kMmiTask = 10;

  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    handset_testing::MessageRecorder::Get().Clear();
    RtkInitWithTables(
        handset_testing::KernelTables(kTasks, kMmiTask + 1, Processes(), PID_MMI + 1).Program());
    // On a tick boundary, so that tick counts are exact.
    plat::board::Clock::Advance(plat::devices::kRelTickNanos -
                                plat::board::Clock::Now() % plat::devices::kRelTickNanos);
    old_sink_ = din3_SetSink(RecordDefence);
    Defences().clear();
    lk_UnloadScriptImages();
    lk5_ClearStore();
    lk3_ClearAllEditBuffers();
    gs_look.s_me = LkMeState{};
    lk2_11init_menu_edit_fsm();
  }
  void TearDown() override {
    lk5_ClearStore();
    lk3_ClearAllEditBuffers();
    lk_UnloadScriptImages();
    din3_SetSink(old_sink_);
    RtkStop();
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }

  const LkScriptImage* Load(const std::string& text) { return LoadTestScripts(text); }
  const MccRecord* Script(const char* name) { return FindTestScript(name); }
  LkMeState& me() { return gs_look.s_me; }

  static void Ticks(uint32_t n) {
    plat::board::Clock::Advance(static_cast<int64_t>(n) * plat::devices::kRelTickNanos);
  }
  // The timer expiries the MMI process received so far (waits, bounded,
  // for at least `n`).
  std::vector<RtkTimerId> Expiries(size_t n) {
    return Of(kRtkReceivedTimer, handset_testing::MessageRecorder::Get().WaitUntil(
                                     [n](const auto& got) { return Of(kRtkReceivedTimer, got).size() >= n; }));
  }
  // The ids of the messages the MMI process received (waits, bounded, for
  // at least `n`).
  std::vector<RtkMessageId> Messages(size_t n) {
    std::vector<RtkMessageId> ids;
    for (RtkTimerId w : Of(kRtkReceivedMessage, handset_testing::MessageRecorder::Get().WaitUntil([n](const auto& got) {
           return Of(kRtkReceivedMessage, got).size() >= n;
         })))
      ids.push_back(static_cast<RtkMessageId>(w));
    return ids;
  }

 private:
  // The timer ids, or the message ids, among what the MMI process received.
  static std::vector<RtkTimerId> Of(uint8_t kind, const std::vector<handset_testing::RecordedMessage>& got) {
    std::vector<RtkTimerId> out;
    for (const auto& m : got) {
      if (m.kind != kind) continue;
      out.push_back(kind == kRtkReceivedMessage ? m.op : m.timer);
    }
    return out;
  }
  using Mmi = handset_testing::SideTask<kMmiTask, handset_testing::RecordedDeliveries<PID_MMI>>;
  // By pid: only the MMI process is hosted.
  static const RtkProcessIndex* Processes() {
    static const std::array<RtkProcessIndex, PID_MMI + 1> a = [] {
      std::array<RtkProcessIndex, PID_MMI + 1> x{};
      x[PID_MMI] = Mmi::Of(PID_MMI);
      return x;
    }();
    return a.data();
  }
  static constexpr RtkTaskDefinition NoTask() { return {"", 1, 4096, nullptr, 0xFF, 0xFF}; }
  static inline const RtkTaskDefinition kTasks[kMmiTask + 1] = {
      NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(),
      Mmi::Definition("MmiTask", 55),
  };

  Din3Sink old_sink_ = nullptr;
};

}  // namespace looktest
