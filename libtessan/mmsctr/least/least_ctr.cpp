/*
 * Fills the engine's device table and binds its layers, keeps the result of the engine's start and
 * runs the console's debug store command. The push readers wait in atomics until the table is
 * filled, so one installed later takes effect at the next fill. The debug command crosses from the
 * console to PID_MMS as a message; there one static record drives a chain in which the completion
 * of each store begins the next. The chain is refused until a start with result 0 has been
 * recorded.
 */
#include "libtessan/mmsctr/least/least_ctr.h"
#include "libtessan/mmsctr/least/least_display.h"

#include "libtessan/mmsctr/srce/image/mmsdal_image.h"
#include "libtessan/mmsctr/least/least_media.h"
#include "libtessan/mmsctr/least/least_timer.h"
#include "libtessan/mmsctr/least/least_token.h"
#include "libtessan/mmsctr/least/mmsctr_msgs.h"

#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/console/console.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/hw/clk/clk_rtc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/viewmgr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/TM/tm.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "libtessan/Mms/tsnmmslib/network/netif.h"

// Blocks are cut at 8-byte steps from the start, and the records in them
// hold host pointers: the region starts on the host's widest alignment.
alignas(alignof(std::max_align_t)) uint8_t ga_MmsClientHeap[kMmsClientHeapSize + 4];

namespace {

// Null means not installed; the fill of the device table then leaves its entry alone.
std::atomic<MmsWdpHeaderReader> g_wdp_reader{nullptr};
std::atomic<MmsWspHeaderReader> g_wsp_reader{nullptr};
// -1 until a start is recorded; the debug store command takes only 0 as running.
std::atomic<int> g_start_result{-1};

void NotifyMessageChange(uint32_t id) {
  auto* m = static_cast<MmsDalNotifyMsgChange*>(RtkGetMemory(sizeof(MmsDalNotifyMsgChange)));
  if (m == nullptr) return;
  m->messageId = id;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMI), MAPI_MMSDAL_NOTIFY_MSG_CHANGE_IND, m);
}

std::atomic<int32_t> g_background{-1};

}  // namespace

// The answer is a snapshot: another task can take or free the lock as soon as this returns, so it
// cannot stand in for taking the lock.
bool mmsctr_LeastLockHeld() {
  // Held while its kernel mutex is taken: a look that never waits.
  if (RtkSemConsumeFor(MMS_SEM_DEVICE, 0) != RtkOk) return true;
  // The look took the semaphore itself and must give it back, or the engine lock would stay held
  // by nobody.
  RtkSemProduce(MMS_SEM_DEVICE);
  return false;
}

void mmsctr_LeastInstallPushReaders(MmsWdpHeaderReader wdp, MmsWspHeaderReader wsp) {
  g_wdp_reader.store(wdp);
  g_wsp_reader.store(wsp);
}

void mmsctr_LeastGetTime(EngineDateTime* time) {
  if (time == nullptr) return;
  RtcRecord r{};
  RTC_GetDateTime(&r);
  *time = EngineDateTime{};
  // The record was cleared above, so a field not set here reads 0. The year alone is converted,
  // since the clock's record does not hold it in full.
  time->kind = 2;
  time->year = static_cast<uint16_t>(clk_RecordFullYear(r.year));
  time->month = r.month;
  time->day = r.day;
  time->hour = r.hour;
  time->minute = r.minute;
  time->second = r.second;
}


// The display and transport fills run last on the same table, so theirs would stand for an entry
// that is set twice.
void mmsctr_LeastFillDeviceOps(MmsDeviceOps* out) {
  MmsDeviceOps& ops = *out;
  ops.DeviceNotifyMessageChange = NotifyMessageChange;
  ops.DeviceGetFromName = [](const uint16_t*, MSafeString*) { return 0; };
  ops.DeviceGetMaxFilenameLength = [] { return 16; };
  ops.DeviceSetBackgroundColour = [](int32_t colour) { g_background = colour; };
  ops.DeviceMMSGetTime = mmsctr_LeastGetTime;
  ops.mms3_201StriCmp = mms3_201StriCmp;
  ops.DeviceMMSCreateTimer = mmsctr_LeastCreateTimer;
  ops.DeviceMMSKillTimer = mmsctr_LeastKillTimer;
  ops.DeviceGetSystemTick = mmsctr_LeastSystemTick;
  ops.DeviceMMSGetKeyTimerInterval = []() -> uint32_t { return kMmsKeyTimerIntervalMs; };
  ops.DeviceMMSQueryClipboard = []() -> uint32_t { return 0; };
  // The length counts bytes and the buffer 16-bit units: a length of 7 clears three units and
  // leaves the odd byte alone. The answer is 0 units whatever the length.
  ops.DeviceMMSCopyFromClipboard = [](uint32_t length, uint16_t* buffer) -> uint32_t {
    for (uint32_t i = 0; buffer != nullptr && i < length / 2; ++i) buffer[i] = 0;
    return 0;
  };
  ops.DeviceMMSPlayMelody = mmsctr_LeastPlayMelody;
  ops.DeviceMMSCancelMelody = mmsctr_LeastCancelMelody;
  // The automatic scroll's request goes straight to the engine.
  ops.mms2_9MapiMmsctrDalPostMsg = [](uint32_t event, DalValue value) {
    MMS_POST_EVENT(event, 0, value, nullptr);
  };
  // The slot arrives as a plain pointer but must already be the address of the codec's slot
  // pointer, which the dispatcher takes as void**.
  ops.DeviceImageDeallocate = [](void* slot, int type) {
    return static_cast<int>(DeviceImageDeallocate(static_cast<void**>(slot), static_cast<uint32_t>(type)));
  };
  // Tested first so that a missing reader does not overwrite the table's entry with null.
  if (MmsWdpHeaderReader wdp = g_wdp_reader.load()) ops.DeviceFindFieldValueInWDPHeaders = wdp;
  if (MmsWspHeaderReader wsp = g_wsp_reader.load()) ops.DeviceFindFieldValueInWSPHeaders = wsp;
  mmsctr_LeastDisplayOps(&ops);
  mmsctr_LeastTransportOps(&ops);
}

// The four binders fill one local record, which is installed only when all have run, so the engine
// is not handed a partly filled set.
void mmsctr_LeastBindEngineLayers() {
  MmsEngineLayers layers;
  mm_BindEngineLayer(&layers);
  pp_BindEngineLayer(&layers);
  m4_BindEngineLayer(&layers);
  tm_BindEngineLayer(&layers);
  mmsctr_LeastInstallTransport();
  vm_BindColourNames();
  mms_InstallEngineLayers(layers);
}

void mmsctr_LeastEngineStarted(int result) { g_start_result = result; }

namespace {

// The debug store command's chain: one inbox notification after another,
// each reported once the index holds it.
struct DebugStore {
  EngineRequest base;
  uint32_t left;
  uint32_t made;
};
// The store is given the address of base and completes later, so the record must outlive the
// handler that starts the chain. The count left is of entries not yet begun; made runs on from one
// command to the next.
DebugStore g_debug_store{};

void AddNotification();

// Any event but ETSN_FileOpDone ends the chain by clearing the rest; the entries already written
// stay.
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
  // For a count of 3, left goes to 2 as the first store begins, then to 1 and 0; the third
  // completion finds 0 and the chain ends.
  if (g_debug_store.left > 0) AddNotification();
  return 0;
}

void AddNotification() {
  auto* h = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
  if (h == nullptr) {
    g_debug_store.left = 0;
    return;
  }
  // Counted off before the store is asked, so a completion that came at once would already see the
  // right remainder.
  --g_debug_store.left;
  h->release = FreeDynamicMessageHeader;
  h->type = 3;
  h->folder = kMmFolderInbox;
  mms_DeviceOps().DeviceMMSGetTime(&h->date);
  MM_CreateMessageEntryAsync(&g_debug_store.base, h);
}

}  // namespace

const RtkTransition* mmsctr_LeastDebugStore(RtkReceived* r) {
  const auto* m = reinterpret_cast<const MmsCtrDebugStoreReq*>(r->message);
  // A request that comes while entries are still to be begun is dropped silently, as is one too
  // short to hold the count.
  if (g_start_result.load() != 0) {
    std::printf("mmsstore: the engine is not running\n");
  } else if (g_debug_store.left == 0 && m->header.length >= sizeof(MmsCtrDebugStoreReq)) {
    g_debug_store.base.complete = DebugStoreDone;
    g_debug_store.left = m->count;
    if (g_debug_store.left > 0) AddNotification();
  }
  return nullptr;
}

namespace {

void CmdStore(const std::vector<std::string>& args) {
  char* end = nullptr;
  // A wrong word or a wrong number of arguments leaves n at 0, so the one test below refuses them
  // too. "5x" parses as 5 but stops at the x, and "-1" wraps to a huge value; both get the usage
  // text.
  const unsigned long n = args.size() == 2 && args[0] == "add" ? std::strtoul(args[1].c_str(), &end, 10) : 0;
  if (n == 0 || n > 1000 || end == nullptr || *end != '\0') {
    console::Say("usage: mmsstore add N (1 to 1000 notifications into the MMS inbox)\n");
    return;
  }
  auto* q = static_cast<MmsCtrDebugStoreReq*>(RtkGetMemory(sizeof(MmsCtrDebugStoreReq)));
  if (q == nullptr) return;
  q->count = static_cast<uint32_t>(n);
  if (Rtk05_2SendMsgToProcess(RtkAddress(1, PID_MMS), RtkAddress(0, PID_MMS), MMSCTR_DEBUG_STORE_REQ, q) != RtkOk) {
    // A message that was not sent still belongs to this side.
    RtkReleaseMemory(q);
  }
}

}  // namespace



void mmsctr_LeastInit() {
  static const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("mmsstore", CmdStore, -1)};
  console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]);
}

int mmsctr_EngineStartResult() { return g_start_result.load(); }

int mms3_201StriCmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 2;
  for (;; ++a, ++b) {
    // The cast keeps bytes from 0x80 up out of the negative range, for which tolower is undefined.
    const int x = std::tolower(static_cast<unsigned char>(*a));
    const int y = std::tolower(static_cast<unsigned char>(*b));
    // The end of the shorter text counts as 0: "ab" against "A" gives 98 - 0 = 98, and "abc"
    // against "ABD" gives -1.
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
}
