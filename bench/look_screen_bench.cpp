// The display path of the look engine: a full-screen flush (every row of
// the working page to the mapped LCD frame and its refresh request) and a
// 128 x 128 picture of format 6 written into screen memory, as frames per
// second; beside them a plain copy of 32768 bytes as the floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "platform/board/board.h"
#include "platform/devices/board_devices.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"

namespace {

// A root folder with the board and its display, the device opened.
class Display {
 public:
  Display() {
    std::string err;
    plat::board::SetBoardResetHook([](const char*) {});
    board_ = plat::board::StartBoard(&err) && plat::devices::RegisterBoardDevices(&err);
    if (board_) lcd_OpenDevice();
  }
  ~Display() {
    lcd_CloseDevice();
    if (board_) {
      plat::devices::UnregisterBoardDevices();
      plat::board::StopBoard();
    }
    plat::board::SetBoardResetHook(nullptr);
  }
  bool ok() const { return root_.ok() && board_; }

 private:
  handset_testing::TempRoot root_{"bench_look"};
  handset_testing::DefenceRecorder defences_;
  bool board_ = false;
};

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> p(kLcdFrameBytes);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return p;
}

void Fps(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FullScreenFlush(benchmark::State& state) {
  Display display;
  if (!display.ok()) return state.SkipWithError("no board");
  for (auto _ : state) lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
  Fps(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLcdFrameBytes));
}
BENCHMARK(BM_FullScreenFlush);

void BM_Format6FullScreenWrite(benchmark::State& state) {
  const std::vector<uint8_t> picture = Picture();
  const auto mode = static_cast<uint8_t>(state.range(0));
  CurWorkingScreen.store(0);
  for (auto _ : state) {
    lcd_WriteRgb565(0, 0, kLcdWidth, kLcdHeight, picture.data(), mode);
    benchmark::ClobberMemory();
  }
  Fps(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLcdFrameBytes));
}
BENCHMARK(BM_Format6FullScreenWrite)->Arg(0)->Arg(6)->Arg(24);

void BM_PlainPageCopy(benchmark::State& state) {
  const std::vector<uint8_t> picture = Picture();
  for (auto _ : state) {
    std::memcpy(vScreenMem, picture.data(), kLcdFrameBytes);
    benchmark::ClobberMemory();
  }
  Fps(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLcdFrameBytes));
}
BENCHMARK(BM_PlainPageCopy);

}  // namespace

BENCHMARK_MAIN();
