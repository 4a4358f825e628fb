#include "libtessan/mmsdal/dal/mmsdal1util.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/din/watchdog.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/viewmgr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/TM/tm.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_settings.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/network/netif.h"
#include "libtessan/mmsdal/dal/mmsdal0dev.h"
#include "libtessan/mmsdal/draw/mmsdal_draw.h"
#include "libtessan/mmsctr/srce/image/mmsdal_image.h"
#include "libtessan/mmsctr/srce/timer/mmsdal_timer.h"

namespace {

constexpr uint8_t kMmsTrace = 42;
constexpr uint8_t kEngineLogTrace = 43;

std::atomic<unsigned long> g_log_count{0};
std::atomic<int> g_start_result{-1};
std::atomic<MmsWdpHeaderReader> g_wdp_reader{nullptr};
std::atomic<MmsWspHeaderReader> g_wsp_reader{nullptr};

// The automatic scroll's request goes to the controller like the MMI's.
void ScrollPost(uint32_t event, uintptr_t value) { mms2_9MapiMmsctrDalPostMsg(event, 0, value, 0); }

void BindEngineLayers() {
  MmsEngineLayers layers;
  mm_BindEngineLayer(&layers);
  pp_BindEngineLayer(&layers);
  ev_BindEngineLayer(&layers);
  m4_BindEngineLayer(&layers);
  tm_BindEngineLayer(&layers);
  mmsdal0_InstallTransport();
  vm_BindColourNames();
  mms_InstallEngineLayers(layers);
}

}  // namespace

void mmsdal1_InstallPushReaders(MmsWdpHeaderReader wdp, MmsWspHeaderReader wsp) {
  g_wdp_reader.store(wdp);
  g_wsp_reader.store(wsp);
}

int mmsdal1_EngineStartResult() { return g_start_result.load(); }
void mmsdal1_EngineStopped() { g_start_result = -1; }

void mmsdal1_FillDeviceOps(MmsDeviceOps* ops) {
  ops->DeviceCreateSyncObject = DeviceCreateSyncObject;
  ops->TraceDeviceEnterCriticalSection = TraceDeviceEnterCriticalSection;
  ops->TraceDeviceLeaveCriticalSection = TraceDeviceLeaveCriticalSection;
  ops->DevicePostRTOSMessage = DevicePostRTOSMessage;
  ops->DeviceIdle = DeviceIdle;
  ops->DevicePostError = DevicePostError;
  ops->DeviceNetworkActivate = DeviceNetworkActivate;
  ops->DeviceNetworkDeactivate = DeviceNetworkDeactivate;
  ops->SimLog_AddEntry = SimLog_AddEntry;
  ops->DeviceMemoryBlock = DeviceMemoryBlock;
  ops->mms3_201StriCmp = mms3_201StriCmp;
  ops->mms2_9MapiMmsctrDalPostMsg = ScrollPost;
  if (MmsWdpHeaderReader wdp = g_wdp_reader.load()) ops->DeviceFindFieldValueInWDPHeaders = wdp;
  if (MmsWspHeaderReader wsp = g_wsp_reader.load()) ops->DeviceFindFieldValueInWSPHeaders = wsp;
}

const RtkTransition* mmsdal1_10InitDalApplication(const RtkTransition* started, const RtkTransition* failed) {
  mms3_210RecoverMmIdx();
  std::memset(ga_MmsClientHeap, 0, sizeof ga_MmsClientHeap);
  // The heap's start on a 4-byte boundary.
  const auto base = reinterpret_cast<uintptr_t>(ga_MmsClientHeap);
  auto* heap = reinterpret_cast<uint8_t*>((base + 3) & ~uintptr_t{3});
  MmsDeviceOps ops;
  mmsdal_FillTimerOps(&ops);
  mmsdal_FillDrawOps(&ops);
  mmsdal_FillImageOps(&ops);
  mmsdal0_InstallConfigOps(&ops);
  mmsdal1_FillDeviceOps(&ops);
  mms_InstallDeviceOps(ops);
  BindEngineLayers();
  const int result = DAL_ApplicationInitialise(heap, kMmsClientHeapSize);
  g_start_result = result;
  upv2_1SpvTrace(kMmsTrace, "mmsdal1_10InitDalApplication() eResult = %d", result);
  std::printf("MMS: the engine started with %d\n", result);
  std::fflush(stdout);
  if (result != 0) return failed;
  if (auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + 4))) {
    std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, 4);
    if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMI), MAPI_MMSCTR_DAL_INIT_REQ, m) != RtkOk)
      RtkReleaseMemory(m);
  }
  return started;
}

namespace {

constexpr uint16_t kFirstBox = 11;
constexpr uint16_t kLastBox = 14;
constexpr uint16_t kIndexDir = 11;
constexpr size_t kNameUnits = 64;
constexpr uint32_t kDumpLine = 16;
constexpr uint32_t kDumpKick = 1024;

}  // namespace

void mmsdal1_18DeleteAllMmsMsgbox() {
  for (uint16_t dir = kFirstBox; dir <= kLastBox; ++dir) {
    if (mmscommon0_32TFSReadDir(dir, 1) != kTfsSuccess) continue;
    // The names first: each delete changes the listing.
    std::vector<std::vector<uint16_t>> names;
    const uint16_t n = mmscommon0_42TFSGetNumOfFiles(dir);
    for (uint16_t k = 0; k < n; ++k) {
      std::vector<uint16_t> name(kNameUnits, 0);
      if (mmscommon0_36TFSGetUCS2FileName(dir, k, name.data()) == kTfsSuccess) names.push_back(std::move(name));
    }
    for (const auto& name : names) mmscommon0_3TFSDeleteFile(dir, name.data());
  }
  upv2_1SpvTrace(kMmsTrace, "All MMS Msgboxes are deleted!! ");
}

void mmsdal1_24DumpMmFile() {
  const uint16_t name[] = {'1', 0};
  uint32_t size = 0;
  int result = mmscommon0_7TFSGetFileSize(kIndexDir, name, &size);
  if (result == kTfsSuccess) {
    std::vector<uint8_t> block(size + 1, 0);
    result = mmscommon0_1TFSReadFile(kIndexDir, name, block.data(), size, size + 1);
    if (result == kTfsSuccess) MMS_DUMP_BUFFER(block.data(), size);
  }
  upv2_1SpvTrace(kMmsTrace, "Mm file is dumped!! result=%d", result);
}

void MMS_DUMP_BUFFER(const uint8_t* bytes, uint32_t length) {
  if (mms_dump == 0 || bytes == nullptr) return;
  std::string line;
  upv2_1SpvTrace(kMmsTrace, "MMS_DUMP_BUFFER:");
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (b >= 0x20 && b < 0x7F) {
      line += static_cast<char>(b);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "[%02x]", b);
      line += hex;
    }
    if ((i + 1) % kDumpLine == 0) {
      upv2_1SpvTrace(kMmsTrace, "%s", line.c_str());
      line.clear();
    }
    if ((i + 1) % kDumpKick == 0) din2_29StartWDTTimer();
  }
  if (!line.empty()) upv2_1SpvTrace(kMmsTrace, "%s", line.c_str());
  upv2_1SpvTrace(kMmsTrace, "MME_DUMP_BUFFER_END");
}

void mmsdal1_2InitAppilcation() { upv2_1SpvTrace(kMmsTrace, "mmsdal1_2InitAppilcation"); }
void mmsdal1_5UnInitApplication() { upv2_1SpvTrace(kMmsTrace, "mmsdal1_5UnInitApplication"); }
void mmsdal3_0InitialiseEnglishKeyMap() { upv2_1SpvTrace(kMmsTrace, "mmsdal3_0InitialiseEnglishKeyMap"); }
int mmsdal1_4CharacteristicsTableFind() { return 0; }

void mmsdal1_7FreeFunctionNoSubBlock(void* block) {
  if (block != nullptr) RtkReleaseMemory(block);
}

void mmsdal1_8FreeMmsSafeString(void* string) {
  auto* s = static_cast<MSafeString*>(string);
  if (s == nullptr) return;
  if (s->text != nullptr) MMS_MemMgr_Deallocate(s->text);
  s->text = nullptr;
}

void mmsdal1_9FreeDefServerMSafeString(void* string) {
  auto* s = static_cast<MSafeString*>(string);
  if (s == nullptr) return;
  if (s->text != nullptr) MMS_MemMgr_Deallocate(s->text);
  MMS_MemMgr_Deallocate(s);
}

void mmsdal1_6DummyNullFunction(void*) { upv2_1SpvTrace(kMmsTrace, "mmsdal1_6DummyNullFunction"); }

int SimLog_AddEntry(const char* text, const char* file, uint16_t line, uint16_t level, int) {
  const unsigned long n = ++g_log_count;
  upv2_1SpvTrace(kEngineLogTrace, "[%lu]TESSAN: %.199s #%d", n, file == nullptr ? "" : file, line);
  upv2_1SpvTrace(kEngineLogTrace, "[%lu]TESSAN: (%d) %.199s", n, level, text == nullptr ? "" : text);
  din2_29StartWDTTimer();
  return 1;
}

void MemoryChanged(const MmsHeapChange& c) {
  din2_29StartWDTTimer();
  upv2_1SpvTrace(kMmsTrace,
                 "[%lu]TESSAN: bAlloc=%d, address=0x%lx, size=%ld, uHoles=%ld, uHolesInUse=%ld, uBlocks=%ld, "
                 "uBlocksInUse=%ld, szFileName=%s, uLine=%ld",
                 ++g_log_count, c.allocated, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(c.address)),
                 c.size, c.holes, c.holesInUse, c.blocks, c.blocksInUse, c.file == nullptr ? "" : c.file, c.line);
}

void DeviceMemoryBlock(const void* block, uint32_t size) {
  upv2_1SpvTrace(kMmsTrace, "DeviceMemoryBlock() BLOCK[%lx], Size [%dBytes]",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)), static_cast<int>(size));
}
