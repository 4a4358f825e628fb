// The handset's side of the messaging engine under a small kernel whose
// side task records what HSC, MEL and the MMI are sent: screen memory on
// its background, a fake engine answering the display mode and the scroll
// values, defences recorded.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/MMI/sms/tsn/tsn_device.h"
#include "handset_app/MMI/sms/tsn/tsn_display.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/hkbd/hkbd.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/MMI/look/look_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace tsn_testing {

inline constexpr uint16_t kBack = 0x1234;
inline constexpr uint16_t kWhite = 0xFFFF;
inline constexpr uint16_t kBlack = 0x0000;

// The engine as the display calls see it: its display mode, its scroll
// values and the events it was given.
struct FakeEngine {
  uint32_t mode = kTsnModeNone;
  std::array<uint16_t, 3> scroll{0, 0, 0};
  std::vector<uint32_t> events;
  std::vector<uintptr_t> data;
  // Called for every event, before the answer: the engine's own device calls.
  std::function<void(uint32_t event)> on_event;
  // The engine's result of an event (0 when unset).
  std::function<uint32_t(uint32_t event)> result;
};
inline FakeEngine* g_engine = nullptr;

inline uint32_t EngineEntry(uint32_t event, uint32_t, uintptr_t data) {
  g_engine->events.push_back(event);
  g_engine->data.push_back(data);
  if (g_engine->on_event) g_engine->on_event(event);
  if (g_engine->result && g_engine->result(event) != 0) return g_engine->result(event);
  if (event == kClientDisplayMode) *reinterpret_cast<uint32_t*>(data) = g_engine->mode;
  if (event == kClientScrollInfo) std::memcpy(reinterpret_cast<uint16_t*>(data), g_engine->scroll.data(), 6);
  return 0;
}

inline std::vector<uint32_t> g_defences;

class TsnScreenTest : public look_testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    handset_testing::MessageRecorder::Get().Clear();
    Side::Place(processes_);
    RtkInitWithTables(handset_testing::KernelTables(kTasks, processes_).Program());
    FillPage(0, kBack);
    g_engine = &engine_;
    tsn_InstallEngine(EngineEntry);
    tsn_ResetDisplayState();
    tsn_ResetScrollbar();
    tsn_ResetDevice();
    TsnLayoutIndex = TSN_LAYOUT_EDITOR;
    g_defences.clear();
    previous_sink_ = din3_SetSink([](uint8_t, uint32_t code) { g_defences.push_back(code); });
  }
  void TearDown() override {
    din3_SetSink(previous_sink_);
    tsn_InstallEngine(nullptr);
    g_engine = nullptr;
    TsnLayoutIndex = TSN_LAYOUT_FULL;
    RtkStop();
    RtkCloseTimerDevice();
    ScreenFixture::TearDown();
  }

  // The refresh rectangles HSC was sent within a short wait.
  static std::vector<std::array<int, 4>> Refreshes(size_t at_least) {
    const auto got = handset_testing::MessageRecorder::Get().WaitUntil(
        [at_least](const auto& m) { return m.size() >= at_least; },
        std::chrono::milliseconds(at_least == 0 ? 50 : 5000));
    std::vector<std::array<int, 4>> out;
    for (const auto& m : got) {
      if (m.pid != PID_HSC || m.op != MOBI_LCD_INVALID_REQ) continue;
      HscInvalidReq q{};
      const auto params = m.params();
      if (params.size() < sizeof q) continue;
      std::memcpy(&q, params.data(), sizeof q);
      out.push_back({q.x, q.y, q.width, q.height});
    }
    return out;
  }
  // Pixels of page 0 that differ from the background, within or outside a rectangle.
  static int Changed(int x, int y, int w, int h, bool inside) {
    int n = 0;
    for (int py = 0; py < kLcdHeight; ++py)
      for (int px = 0; px < kLcdWidth; ++px) {
        const bool in = px >= x && px < x + w && py >= y && py < y + h;
        if (in == inside && At(0, px, py) != kBack) ++n;
      }
    return n;
  }
  static std::vector<uint16_t> Snapshot() { return std::vector<uint16_t>(Page(0), Page(0) + kLcdPagePixels); }

  FakeEngine engine_;
  Din3Sink previous_sink_ = nullptr;

  using Side = handset_testing::RecordingTask<2, PID_MEL, PID_HSC, PID_MMI>;
  RtkProcessIndex processes_[PID_MMI + 1] = {};
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
      {"T1", 1, 4096, nullptr, 0xFF, 0xFF},
      Side::Definition("Recorder", 60),
  };
};

}  // namespace tsn_testing
