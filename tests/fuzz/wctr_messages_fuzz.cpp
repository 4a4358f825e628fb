// libFuzzer target: the WAP control and network processes' rows fed
// messages of arbitrary length and bytes. The first byte picks a state of
// WCTR or WNET, the second a row of it, the third the sender; the rest is
// the payload. Both processes' neighbours (and the processes themselves,
// for what they post to each other) are side processes that take and drop
// every block, so only the chosen row runs. The cache file's answers are
// left out: they start the browser kit. Defences are only counted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/wctr_process.h"
#include "handset_app/WAP/wctr/wnet_process.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/side_process.h"
#include "tests/fuzz/seed_dir.h"

namespace {

constexpr uint8_t kSideTask = 7;
using handset_testing::Answering;
using Side = handset_testing::SideTask<kSideTask, Answering<PID_MMI>, Answering<PID_SPA>, Answering<PID_CLK>,
                                       Answering<PID_EDP>, Answering<PID_MEA>, Answering<PID_SPD>,
                                       Answering<PID_WCTR>, Answering<PID_WNET>>;

RtkTaskDefinition g_tasks[kSideTask + 1];
RtkProcessIndex g_index[kRtkLiveProcessCount] = {};

void Ignore(uint8_t, uint32_t) {}

const RtkTransition* const kStates[] = {s_wcr_Terminated, s_wcr_Init,        s_wcr_Deactivated, s_wcr_Activated,
                                        s_wcr_Suspended,  s_wcr_Restart,     s_wnt_IDLE,        s_wnt_INIT,
                                        s_wnt_DEACTIVATED, s_wnt_ACTIVATED, s_wnt_CONNECTION,  s_wnt_CONNECTED,
                                        s_wnt_DISCONNECTION};
constexpr size_t kWctrStates = 6;

bool StartsTheKit(RtkMessageId id) {
  return id == MAPI_SPA_READ_CNF || id == MAPI_SPA_READ_ERR || id == MAPI_SPA_CREATE_CNF || id == MAPI_SPA_CREATE_ERR;
}

// The rows of a state with a handler, its shared lists followed.
std::vector<const RtkTransition*> Rows(const RtkTransition* state) {
  std::vector<const RtkTransition*> rows;
  for (int lists = 0; state != nullptr && lists < 8; ++lists) {
    const RtkTransition* next = nullptr;
    for (const RtkTransition* t = state;; ++t) {
      if (t->id == kRtkIdContinue) {
        next = t->next;
        break;
      }
      if (t->id != kRtkIdSave && t->handler != nullptr && !StartsTheKit(t->id)) rows.push_back(t);
      if (t->id == kRtkIdDefault) break;
    }
    state = next;
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace std::string_literals;
  WriteSeedsInto(*argc, *argv,
                 {"\x02\x00\x1b\x00\x00\x00\x00http://wap.example.com/"s, "\x03\x01\x1b\x01\x00\x00\x00"s,
                  "\x07\x00\x2f\x04\x00\x00\x00\x00\x00\x00\x00\x04"s, "\x0b\x02\x2f"s});
  din3_SetSink(Ignore);
  eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
  for (uint8_t s : {eep::HEE_WAP_DATA_SECTION, eep::HEE_WAP_ENCRYPTED_DATA_SECTION, eep::HEE_SETUP_SECTION})
    eep::FillDefaults(s, eep::RamImage(s));
  for (auto& t : g_tasks) t = {"Unused", 1, 4096, nullptr, 0xFF, 0xFF};
  g_tasks[kSideTask] = Side::Definition("WapFuzzSide");
  Side::Place(g_index);
  RtkInitWithTables(handset_testing::KernelTables(g_tasks, g_index));
  std::atexit(RtkStop);
  wctr_InitProcess();
  wnt_InitProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size - 3 > 1024) return 0;
  const size_t state = data[0] % (sizeof kStates / sizeof kStates[0]);
  const std::vector<const RtkTransition*> rows = Rows(kStates[state]);
  if (rows.empty()) return 0;
  const RtkTransition* row = rows[data[1] % rows.size()];
  const size_t payload = size - 3;
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + payload)));
  if (m == nullptr) return 0;
  if (payload != 0) std::memcpy(m + 1, data + 3, payload);
  const uint8_t self = state < kWctrStates ? PID_WCTR : PID_WNET;
  m->tx = RtkAddress(0, data[2] % (PID_WNET + 1));
  m->rx = RtkAddress(0, self);
  m->op = row->id == kRtkIdDefault ? static_cast<RtkMessageId>(0x7F00) : row->id;
  RtkReceived received{};
  received.message = m;
  received.kind = kRtkReceivedMessage;
  (void)row->handler(&received);
  RtkReleaseMemory(m);
  return 0;
}
