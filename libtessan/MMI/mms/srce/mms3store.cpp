// The message index's backup and recovery, and the engine's restart on a
// cleared heap after it ran out of memory.
#include <cstring>

#include "handset_app/din/din3_defense.h"
#include "handset_app/files/ffs.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

std::atomic<uint8_t> gv_OutOfMemoryOccur{0};
std::atomic<uint8_t> gv_MemoryRecovered{0};
std::atomic<uint16_t> gv_MmsApiErrStatus{0};

namespace {

// True while a task holds the engine lock: its mutex is taken (a look that
// never waits).
bool EngineLockHeld() {
  if (RtkSemConsumeFor(MMS_SEM_DEVICE, 0) != RtkOk) return true;
  RtkSemProduce(MMS_SEM_DEVICE);
  return false;
}

constexpr uint16_t kRootDir = 10;
constexpr size_t kMmsPathBytes = 256;
constexpr uint16_t kInboxDir = 11;
constexpr uint32_t kShortestIndex = 4;
constexpr uint16_t kEngineOutOfMemory = 1;
constexpr uint32_t kStopFailed = 0x7E03D301;
constexpr uint32_t kStartFailed = 0x7E03D300;

// An ASCII literal as a UCS-2 name.
struct Name {
  explicit Name(const char* ascii) {
    size_t i = 0;
    for (; ascii[i] != 0 && i + 1 < sizeof units / 2; ++i) units[i] = static_cast<uint8_t>(ascii[i]);
    units[i] = 0;
  }
  uint16_t units[16] = {};
};

void SetBackup() {
  upv2_1SpvTrace(kMmsTraceId, "MMS_STATUS_MM_BACKUP_SET");
  const Name index("1");
  const Name backup("1.bak");
  uint32_t size = 0;
  if (mmscommon0_7TFSGetFileSize(kInboxDir, index.units, &size) != 0 || size == 0) return;
  auto* block = static_cast<uint8_t*>(RtkGetDynMemory(size));
  if (block == nullptr) return;
  // Written beside and renamed over the backup: a backup is always whole,
  // and each set command leaves the index as it stands now.
  char path[kMmsPathBytes];
  if (mmscommon0_1TFSReadFile(kInboxDir, index.units, block, size, size) == 0 &&
      mmscommon0_23TFSCreateFilePath(kRootDir, backup.units, path) == 0)
    ffsReplaceFile(path, block, size, 0600);
  RtkReleaseMemory(block);
}

}  // namespace

void mms3_208HandleMmBackup(uint8_t command) {
  if (command == MMS_STATUS_MM_BACKUP_SET) {
    SetBackup();
  } else if (command == MMS_STATUS_MM_BACKUP_DEL) {
    upv2_1SpvTrace(kMmsTraceId, "MMS_STATUS_MM_BACKUP_DEL");
    const Name backup("1.bak");
    mmscommon0_3TFSDeleteFile(kRootDir, backup.units);
  }
}

void mms3_210RecoverMmIdx() {
  const Name index("1");
  const Name backup("1.bak");
  uint32_t size = 0;
  if (mmscommon0_7TFSGetFileSize(kInboxDir, index.units, &size) == 0 && size > kShortestIndex) {
    upv2_1SpvTrace(kMmsTraceId, "Mm file already exists!!");
    return;
  }
  uint32_t backupSize = 0;
  if (mmscommon0_7TFSGetFileSize(kRootDir, backup.units, &backupSize) != 0) {
    upv2_1SpvTrace(kMmsTraceId, "No backup file!!");
    return;
  }
  if (mmscommon0_4TFSRenameFile(kRootDir, kInboxDir, backup.units, index.units, 1) == 0)
    upv2_1SpvTrace(kMmsTraceId, "MM index file is recovered!!");
}

void mms3_211RecoverMemoryLeak() {
  if (gv_OutOfMemoryOccur == 0) return;
  const uint8_t sessions = static_cast<uint8_t>(mms3_111GetNumSendWapSessionUse() + mms3_110GetNumRetrieveWapSessionUse());
  const bool locked = EngineLockHeld();
  upv2_1SpvTrace(kMmsTraceId, "mms3_211RecoverMemoryLeak sessions=%d activations=%d locked=%d mmi=%d wap=%d", sessions,
                 v_NumWapActivate, locked ? 1 : 0, gv_MmsMmiSendPending.load(), gv_MmsWapMmsTaskPending.load());
  if (sessions != 0 || v_NumWapActivate != 0 || locked || gv_MmsMmiSendPending != 0 || gv_MmsWapMmsTaskPending != 0)
    return;
  gv_MemoryRecovered = 1;
  const int stopped = DAL_ApplicationUnInitialise();
  upv2_1SpvTrace(kMmsTraceId, "DAL_ApplicationUnInitialise=%d", stopped);
  if (stopped != 0) {
    din3_0GeneralDefense(DIN3_BLOCKING, kStopFailed);
  } else {
    std::memset(ga_MmsClientHeap, 0, kMmsClientHeapSize);
    int started = DAL_ApplicationInitialise(ga_MmsClientHeap, kMmsClientHeapSize);
    upv2_1SpvTrace(kMmsTraceId, "mmsdal1_10InitDalApplication() eResult = %d", started);
    if (started != 0) started = DAL_ApplicationInitialise(ga_MmsClientHeap, kMmsClientHeapSize);
    if (started != 0) din3_0GeneralDefense(DIN3_BLOCKING, kStartFailed);
  }
  gv_MemoryRecovered = 0;
  gv_OutOfMemoryOccur = 0;
}

void mms3_212SetOutOfMemoryOccur() { gv_OutOfMemoryOccur = 1; }

void mms3_117SetMmsApiErrStatus(uint16_t status) {
  gv_MmsApiErrStatus = status;
  if (status == kEngineOutOfMemory) gv_OutOfMemoryOccur = 1;
}
