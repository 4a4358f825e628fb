// A kernel with the MMI process (pid 27) on its task 10, on the board's
// virtual clock, for the opcodes that start MMI timers or send to the MMI:
// the MMI process records the expiries and messages it is delivered; the
// test hands them to the interpreter (on the test's thread) as the
// dispatcher would.
#pragma once

#include <array>
#include <chrono>
#include <utility>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/lk_common.h"
#include "handset_app/MMI/look/srce/lk_script_image.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/devices/board_abi.h"
#include "tests/handset_app/MMI/look/look_fixture.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"

namespace looktest {

class OpsKernelTest : public hw_testing::HwFixture {
 protected:
  static constexpr uint8_t kMmiTask = 10;

  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    Self() = this;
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
    Self() = nullptr;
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
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(10), [&] { return expiries_.size() >= n; });
    return expiries_;
  }
  // The ids of the messages the MMI process received (waits, bounded, for
  // at least `n`).
  std::vector<RtkMessageId> Messages(size_t n) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(10), [&] { return messages_.size() >= n; });
    return messages_;
  }

 private:
  static OpsKernelTest*& Self() {
    static OpsKernelTest* self = nullptr;
    return self;
  }
  static int OnMmi(RtkReceived* r) {
    OpsKernelTest* self = Self();
    if (self == nullptr) return 0;
    std::lock_guard<std::mutex> lk(self->mu_);
    if (r->kind == kRtkReceivedTimer) self->expiries_.push_back(r->timer_id());
    if (r->kind == kRtkReceivedMessage) self->messages_.push_back(r->message->op);
    self->cv_.notify_all();
    return 0;
  }
  static void* MmiTask(void*) {
    RtkTaskLoop(&kDescriptor);
    return nullptr;
  }

  static inline const RtkProcessRecord kRecord{nullptr, OnMmi, nullptr, kRtkFunctionProcess, PID_MMI};
  static inline const RtkTaskDescriptor kDescriptor{&kRecord, kMmiTask, kMmiTask, 1};
  // By pid: only the MMI process is hosted.
  static const RtkProcessIndex* Processes() {
    static const std::array<RtkProcessIndex, PID_MMI + 1> a = [] {
      std::array<RtkProcessIndex, PID_MMI + 1> x{};
      x[PID_MMI] = RtkProcessIndex{&kDescriptor, 0};
      return x;
    }();
    return a.data();
  }
  static constexpr RtkTaskDefinition NoTask() { return {"", 1, 4096, nullptr, 0xFF, 0xFF}; }
  static inline const RtkTaskDefinition kTasks[kMmiTask + 1] = {
      NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(),
      {"MmiTask", 55, 65536, MmiTask, 0xFF, 0xFF},
  };

  Din3Sink old_sink_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<RtkTimerId> expiries_;
  std::vector<RtkMessageId> messages_;
};

}  // namespace looktest
