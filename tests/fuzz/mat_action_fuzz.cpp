// libFuzzer target: MAT's dispatcher fed arbitrary MAT_DO_ACTION_REQ blocks
// (an action number and 32 parameter bytes, every action), on a small kernel
// whose side task takes the screens and requests MAT sends. Defences are
// only counted. The full and custom settings resets (150, 151), which wait
// half a second for the flash writer, run as the WAP reset (152).
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "handset_app/TAT/tatman/mat.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/side_process.h"

namespace {

constexpr uint8_t kSideTask = 7;
using Side = handset_testing::SideTask<kSideTask, handset_testing::Answering<PID_MMI>, handset_testing::Answering<PID_FMM>,
                                       handset_testing::Answering<PID_ENV>>;

RtkTaskDefinition g_tasks[kMatTask + 1];
RtkProcessIndex g_index[kRtkLiveProcessCount] = {};

void Ignore(uint8_t, uint32_t) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  din3_SetSink(Ignore);
  for (auto& t : g_tasks) t = {"Unused", 1, 4096, nullptr, 0xFF, 0xFF};
  g_tasks[kSideTask] = Side::Definition("MatFuzzSide");
  Side::Place(g_index);
  RtkInitWithTables(handset_testing::KernelTables(g_tasks, g_index));
  // The side task's thread is joined before the kernel's statics go.
  std::atexit(RtkStop);
  mat_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MatDoActionReq request{};
  request.header.length = sizeof request;
  if (size >= 2) std::memcpy(&request.action, data, 2);
  if (size > 2) std::memcpy(request.parameters, data + 2, size - 2 < sizeof request.parameters ? size - 2 : sizeof request.parameters);
  request.action = static_cast<uint16_t>(request.action % (kTatActionCount + 2));
  if (request.action == 150 || request.action == 151) request.action = 152;
  tat_DoActionReq(&request);
  return 0;
}
