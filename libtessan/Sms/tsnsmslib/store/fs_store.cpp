#include "libtessan/Sms/tsnsmslib/store/fs_store.h"

namespace {

uint16_t gNextReference = 0;

}  // namespace

uint32_t FS_StoreFile(FileInfo*) { return kFsStoreFull; }

uint32_t FS_RetrieveFile(FileInfo*) { return kFsNotFound; }

uint16_t FS_NewMessageReference() { return ++gNextReference; }

FileInfo gFileInfo{};

uint16_t FS_HowManyFiles(uint8_t, uint8_t) { return 0; }

uint32_t FS_MessageCountByLocation(uint32_t, uint16_t* count) {
  if (count != nullptr) *count = 0;
  return kFsNotFound;
}

void FS_ResetFileInfo(FileInfo* info) {
  if (info != nullptr) *info = FileInfo{};
}
