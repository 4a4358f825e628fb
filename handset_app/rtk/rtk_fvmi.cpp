// FVMI (process 15): collects the flash writer's answers for the tasks
// that asked, and wakes them with event bit 15.
#include <cstring>

#include "handset_app/hw/din3_defense.h"
#include "handset_app/rtk/rtk_state.h"

namespace {

constexpr uint8_t kPidFmm = 14;
void* g_answer_slots[kRtkTaskCount];

}  // namespace

int FvmiHandleAnswer(RtkReceived* received) {
  if (received->kind != kRtkReceivedMessage) {
    din3_0GeneralDefense(DIN3_BLOCKING, 0x4e05020b);
    return 0;
  }
  RtkMessage* answer = received->message;
  if (RtkPidOf(answer->tx) != kPidFmm) {
    din3_0GeneralDefense(DIN3_BLOCKING, 0x4e050209);
    return 0;
  }
  if (answer->length < sizeof(RtkMessage) + 2) {
    din3_0GeneralDefense(DIN3_BLOCKING, 0x4e05020a);
    return 0;
  }
  uint16_t task;  // the requesting task, in the first parameter word
  memcpy(&task, RtkParams(answer), sizeof task);
  if (task >= kRtkTaskCount) {
    din3_0GeneralDefense(DIN3_BLOCKING, 0x4e05020a);
    return 0;
  }
  RtkHoldMemory(answer);
  void* old;
  {
    rtk::KernelLock lock;
    old = g_answer_slots[task];
    g_answer_slots[task] = answer;
  }
  if (old != nullptr) RtkReleaseMemory(old);
  RtkSetEvent(static_cast<uint8_t>(task), 15);
  return 0;
}
