// libFuzzer target: a store image read from the device's persistent copy.
// The first input byte chooses whether the checksum is made right (so the
// counters and entries are reached); the rest fills the image. An image
// the reader takes must survive listing, retrieving, purging, storing
// with compaction and deleting, and still be valid afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"
#include "tests/fuzz/seed_dir.h"

namespace {

constexpr uint32_t kImageBytes = kFsDataStart + 512;
alignas(8) uint8_t gHeap[32768];
alignas(4) uint8_t gImage[kImageBytes];

void PutWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

std::string BlankSeed() {
  std::string seed(1 + 16 + 2 * kFsEntryBytes, '\0');
  seed[0] = 1;
  auto* p = reinterpret_cast<uint8_t*>(seed.data()) + 1;
  PutWord(p + 4, 512 - 68);
  PutWord(p + 8, 512 - 88);
  PutWord(p + 12, 88);
  uint8_t* e = p + 16;
  e[1] = kFsKindSmsSegment;
  e[6] = 1;
  e[7] = 1;
  PutWord(e + 16, 40);
  e += kFsEntryBytes;
  e[1] = kFsKindPicture;
  PutWord(e + 12, 60);
  PutWord(e + 16, kFsMediaDescriptorBytes);
  return seed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv, {BlankSeed(), std::string(1, '\0')});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (MemMgr_Initialise(gHeap, sizeof gHeap) != 1) std::abort();
  if (FS_Initialise(gImage, kImageBytes, 0) != kEngineStoreStarted) std::abort();
  std::memset(gImage, 0, kImageBytes);
  std::memcpy(gImage, data + 1, size - 1 < kImageBytes ? size - 1 : kImageBytes);
  if (data[0] & 1) PutWord(gImage, FS_Checksum(gImage, kImageBytes));
  const bool valid = FS_ImageValid(gImage, kImageBytes) == 1;
  const uint32_t read = FS_ReadFlash();
  if ((read == kEngineOk) != valid) std::abort();
  if (read == kEngineOk) {
    uint16_t count = 0;
    FileInfo* list = nullptr;
    if (FS_ListSMSByAge(0, &count, &list) == kEngineOk) {
      for (uint16_t i = 0; i < count; ++i) {
        uint16_t number[kFsNumberChars];
        FS_GetPhoneNumber(&list[i], number, kFsNumberChars);
        FS_GetSMSCNumber(&list[i], number, kFsNumberChars);
        uint32_t box = 0;
        FS_GetFileLocation(&list[i], &box);
      }
      FS_FreeFileInfo(list, count, 1);
    }
    for (uint16_t id = 0; id < kFsEntryCount; ++id) {
      FileInfo info{};
      info.id = id;
      FsMedia media{};
      if (FS_RetrieveMedia(&info, &media) == kEngineOk) MemMgr_Deallocate(media.data);
    }
    FS_Purge();
    std::vector<uint8_t> bytes(200, 0x77);
    FileInfo info{};
    info.kind = kFsKindSmsSegment;
    info.reference = 0xEE;
    info.part = 1;
    info.parts = 1;
    info.length = static_cast<uint32_t>(bytes.size());
    info.data = bytes.data();
    FS_StoreFile(&info);
    if (FS_RetrieveFile(&info) == kEngineOk) MemMgr_Deallocate(info.data);
    FS_DeleteAllMedia();
    if (FS_ImageValid(gImage, kImageBytes) != 1) std::abort();
  }
  FS_Reset();
  if (MemMgr_BlockCount() != 0) std::abort();
  MemMgr_Terminate();
  return 0;
}
