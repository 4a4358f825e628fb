#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "handset_app/console/console.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "libtessan/mmsdal/ctr/mmsctr.h"
#include "libtessan/mmsdal/dal/mmsdal1util.h"

namespace {

// The debug store command's chain: one inbox notification after another,
// each reported once the index holds it.
struct DebugStore {
  EngineRequest base;
  uint32_t left;
  uint32_t made;
};
DebugStore g_debug_store{};

void AddNotification();

int DebugStoreDone(uint32_t event, uint16_t, DalValue value, EngineRequest*) {
  if (event != ETSN_FileOpDone) {
    std::printf("mmsstore: failed (0x%lx)\n", static_cast<unsigned long>(value));
    g_debug_store.left = 0;
    return 0;
  }
  ++g_debug_store.made;
  std::printf("mmsstore: entry %lu written (%lu)\n", static_cast<unsigned long>(value),
              static_cast<unsigned long>(g_debug_store.made));
  std::fflush(stdout);
  if (g_debug_store.left > 0) AddNotification();
  return 0;
}

void AddNotification() {
  auto* h = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
  if (h == nullptr) {
    g_debug_store.left = 0;
    return;
  }
  --g_debug_store.left;
  h->release = FreeDynamicMessageHeader;
  h->type = 3;
  h->folder = kMmFolderInbox;
  mms_DeviceOps().DeviceMMSGetTime(&h->date);
  MM_CreateMessageEntryAsync(&g_debug_store.base, h);
}

void CmdStore(const std::vector<std::string>& args) {
  char* end = nullptr;
  const unsigned long n = args.size() == 2 && args[0] == "add" ? std::strtoul(args[1].c_str(), &end, 10) : 0;
  if (n == 0 || n > kMmsDebugStoreMost || end == nullptr || *end != '\0') {
    console::Say("usage: mmsstore add N (1 to 1000 notifications into the MMS inbox)\n");
    return;
  }
  auto* q = static_cast<MmsCtrDebugStoreReq*>(RtkGetMemory(sizeof(MmsCtrDebugStoreReq)));
  if (q == nullptr) return;
  q->count = static_cast<uint32_t>(n);
  if (Rtk05_2SendMsgToProcess(RtkAddress(1, PID_MMS), RtkAddress(0, PID_MMS), MMSCTR_DEBUG_STORE_REQ, q) != RtkOk) {
    RtkReleaseMemory(q);
  }
}

}  // namespace

const RtkTransition* mmsctr_DebugStore(RtkReceived* r) {
  const auto* m = reinterpret_cast<const MmsCtrDebugStoreReq*>(r->message);
  if (mmsdal1_EngineStartResult() != 0) {
    std::printf("mmsstore: the engine is not running\n");
  } else if (g_debug_store.left == 0 && m->header.length >= sizeof(MmsCtrDebugStoreReq)) {
    g_debug_store.base.complete = DebugStoreDone;
    g_debug_store.left = m->count;
    if (g_debug_store.left > 0) AddNotification();
  }
  return nullptr;
}

void mmsctr_AddDebugCommands() {
  static const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("mmsstore", CmdStore, -1)};
  console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]);
}
