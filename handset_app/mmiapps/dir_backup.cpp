// The directory module's call-log backup: the call-log blocks of the
// settings store copied to one file and read back.
#include <fcntl.h>

#include <cstdio>
#include <string>

#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "platform/fs/root_fs.h"

namespace {

// Visits every call-log block in the file's order: block 0x0915 + n, then
// the six name and number blocks of n, for n = 0..19.
template <typename F>
bool ForEachCallLogBlock(F visit) {
  for (unsigned n = 0; n < kDirCallLogEntries; ++n) {
    if (!visit(static_cast<BlockName>(kDirCallLogBlock + n), kDirCallLogBlockSize)) return false;
    for (uint16_t base : kDirCallLogIdBlocks) {
      if (!visit(static_cast<BlockName>(base + n), kDirCallLogIdBlockSize)) return false;
    }
  }
  return true;
}

void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

}  // namespace

extern "C" void dir0_BackupCallLog(void) {
  std::string data;
  data.reserve(kDirCallLogBackupSize);
  const bool read = ForEachCallLogBlock([&](BlockName id, size_t size) {
    const uint8_t* block = hfd2_30ReadBlockNameInRamImage(id);
    if (block == nullptr) return false;
    data.append(reinterpret_cast<const char*>(block), size);
    return true;
  });
  if (!read || plat::fs::ReplaceFile(kDirCallLogBackupFile, data, 0600) != 0) {
    Say("Backup_CallLog: failed");
    return;
  }
  Say("Backup_CallLog: done");
}

extern "C" void dir0_RestoreCallLog(void) {
  std::string data;
  // A file of another size is not a backup of these logs: nothing is written.
  if (plat::fs::ReadFile(kDirCallLogBackupFile, &data, kDirCallLogBackupSize + 1) != 0 ||
      data.size() != kDirCallLogBackupSize) {
    Say("Restore_CallLog: no valid backup");
    return;
  }
  size_t at = 0;
  ForEachCallLogBlock([&](BlockName id, size_t size) {
    uint8_t block[kDirCallLogBlockSize];
    data.copy(reinterpret_cast<char*>(block), size, at);
    at += size;
    hfd2_31SaveBlockNameInRamImage(id, block);
    return true;
  });
  Say("Restore_CallLog: done");
}
