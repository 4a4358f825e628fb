#include "libtessan/Sms/tsnsmslib/store/fs_store.h"

namespace {

uint16_t gNextReference = 0;

}  // namespace

uint32_t FS_StoreFile(FileInfo*) { return kFsStoreFull; }

uint32_t FS_RetrieveFile(FileInfo*) { return kFsNotFound; }

uint16_t FS_NewMessageReference() { return ++gNextReference; }
