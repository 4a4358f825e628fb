#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"

#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "handset_app/din/din3_defense.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"

const char* const ga_TFSErrorCode[kTfsErrorCodeCount] = {
    "Success",          "Mounted",         "Not mounted",   "Media error", "Format error", "Memory error",
    "ECC error",        "Memory full",     "Invalid file ID", "Not opened", "Max open",     "Not found",
    "Position error",   "Permission error", "File exist",   "Invalid path", "Dir busy",    "Alignment error",
    "Max file",         "Max dir",         "Panic",         "Error",       "Buffer full",  "-"};

MmsDirInfo gv_MmsDirInfo{};
MmsDirInfo gv_MmsImageDirInfo{};
MmsDirInfo gv_MmsSoundDirInfo{};
MmsInfo s_MmsInfo;
thread_local FfsStat FileInfo{};
FfsVolInfo VolInfo{};
std::atomic<int> gv_TFSErrorStatus{0};

namespace {

// The three listings are shared by the MMI's and the MMS processes' tasks.
std::recursive_mutex& ListingMutex() {
  static std::recursive_mutex m;
  return m;
}
#define LISTING_LOCK std::lock_guard<std::recursive_mutex> listing_lock_(ListingMutex())

constexpr uint8_t kTraceMedia = 44;
constexpr size_t kPathSize = 256;
constexpr size_t kNameChars = 43;
constexpr uint32_t kListingAllocDefence = 0xEC052800;
constexpr uint32_t kFlashBlock = 4096;

#define TFS_TRACE(...) upv2_1SpvTrace(kTraceMedia, __VA_ARGS__)

bool IsImageDir(uint16_t d) { return d == kTfsDirCameraImage || d == kTfsDirAlbum1Image || d == kTfsDirAlbum2Image; }
bool IsSoundDir(uint16_t d) { return d == kTfsDirVoice || d == kTfsDirMmsSound; }

MmsDirInfo& RecordFor(uint16_t d) {
  if (IsImageDir(d)) return gv_MmsImageDirInfo;
  if (IsSoundDir(d)) return gv_MmsSoundDirInfo;
  return gv_MmsDirInfo;
}

// The record serving dir when it holds that directory's listing.
MmsDirInfo* Listing(uint16_t d) {
  MmsDirInfo& r = RecordFor(d);
  if (r.image == nullptr || r.directory != d) {
    if (&r == &gv_MmsImageDirInfo) TFS_TRACE("camera read dir buffer is null.");
    else if (&r == &gv_MmsSoundDirInfo) TFS_TRACE("AMR sound read dir buffer is null.");
    else TFS_TRACE("read dir buffer is null.");
    return nullptr;
  }
  return &r;
}

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint8_t* Entry(const MmsDirInfo& r, uint32_t i) { return r.image + kDirListingHeader + i * kDirListingEntry; }

// The entry's name as a terminated string (names of 44 bytes have none).
void EntryName(const MmsDirInfo& r, uint32_t i, char* out) {
  std::memcpy(out, Entry(r, i), kDirListingName);
  out[kDirListingName] = '\0';
}

void WriteHeader(MmsDirInfo& r) {
  Put32(r.image, 0);
  r.image[4] = static_cast<uint8_t>(r.fileCount >> 8);
  r.image[5] = static_cast<uint8_t>(r.fileCount);
  Put32(r.image + 6, r.totalSize);
}

void ResetRecord(MmsDirInfo& r, uint16_t directory) {
  if (r.image != nullptr) RtkReleaseMemory(r.image);
  r.image = nullptr;
  r.capacity = 0;
  r.fileCount = 0;
  r.totalSize = 0;
  r.reserved = 0;
  r.directory = directory;
}

// The UCS-2 name narrowed to 8 bits (ends at 0 or 0xFFFF, at most 43).
void Narrow(const uint16_t* name, char* out) {
  size_t n = 0;
  for (; name != nullptr && n < kNameChars && name[n] != 0 && name[n] != 0xFFFF; ++n) {
    out[n] = static_cast<char>(name[n] & 0xFF);
  }
  out[n] = '\0';
}

bool SafeName(const char* n) {
  if (n[0] == '\0' || n[0] == '.') return false;
  for (const char* p = n; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return std::strstr(n, "..") == nullptr;
}

// The directory's path followed by "/", for opening it as a stream.
bool DirPath(uint16_t dir, char* path) {
  if (dir >= kTfsDirCount) return false;
  const int n = std::snprintf(path, kPathSize, "%s/", TFS3FsDirs[dir]);
  return n > 0 && static_cast<size_t>(n) < kPathSize;
}

uint16_t AttrFromMode(uint32_t mode) {
  auto w = static_cast<uint16_t>(mode & 0x1FF);
  if ((mode & S_ISVTX) != 0) w |= kTfsAttrDrm;
  return w;
}

uint32_t ModeFromAttr(uint16_t word) {
  uint32_t mode = word & 0x1FFU;
  if ((word & kTfsAttrDrm) != 0) mode |= S_ISVTX;
  return mode;
}

uint16_t AttrOfPath(const char* path) {
  FfsStat st{};
  return ffsReadStat(path, &st) == kFfsOk ? AttrFromMode(st.mode) : kTfsAttrDefault;
}

// A new file, refused with 14 when one is there; its bytes reach the disk
// before its name appears.
int WriteNew(const char* path, const void* data, uint32_t length) {
  FfsStat st{};
  if (ffsReadStat(path, &st) == kFfsOk) return kFfsExists;
  return ffsReplaceFile(path, data, length, 0600);
}

const char* SkipSpaces(const char* s) {
  while (*s == ' ') ++s;
  return s;
}

}  // namespace

int mmscommon0_47ReadDirStrCmp(const char* a, const char* b) {
  const size_t na = std::strlen(a), nb = std::strlen(b);
  const size_t n = na < nb ? na : nb;
  for (size_t k = 0; k < n; ++k) {
    const auto x = static_cast<unsigned char>(a[k] >= 'A' && a[k] <= 'Z' ? a[k] + 32 : a[k]);
    const auto y = static_cast<unsigned char>(b[k] >= 'A' && b[k] <= 'Z' ? b[k] + 32 : b[k]);
    if (x != y) return x < y ? -1 : 1;
  }
  const int c = std::strcmp(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void mmscommon0_20TFSErrManagement(int status) {
  gv_TFSErrorStatus = status;
  if (status != 0) {
    TFS_TRACE("mmscommon0_20TFSErrManagement() : %s(%d) ",
              status > 0 && status < kTfsErrorCodeCount ? ga_TFSErrorCode[status] : "-", status);
  }
}

int mmscommon0_23TFSCreateFilePath(uint16_t dir, const uint16_t* name, char* path) {
  if (path == nullptr) return kTfsInvalidPath;
  path[0] = '\0';
  char narrow[kNameChars + 1];
  Narrow(name, narrow);
  if (dir >= kTfsDirCount || !SafeName(narrow)) return kTfsInvalidPath;
  const int n = std::snprintf(path, kPathSize, "%s/%s", TFS3FsDirs[dir], narrow);
  return n > 0 && static_cast<size_t>(n) < kPathSize ? kTfsSuccess : kTfsInvalidPath;
}

int mmscommon0_0TFSCreateFile(uint16_t dir, const uint16_t* name, const void* data, uint32_t length) {
  char path[kPathSize];
  int r = mmscommon0_23TFSCreateFilePath(dir, name, path);
  if (r == kTfsSuccess) r = WriteNew(path, data, length);
  mmscommon0_20TFSErrManagement(r);
  return r;
}

int mmscommon0_1TFSReadFile(uint16_t dir, const uint16_t* name, void* buffer, uint32_t length, uint32_t bufferSize) {
  if (length > bufferSize) return kTfsBufferFull;
  char path[kPathSize];
  int r = mmscommon0_23TFSCreateFilePath(dir, name, path);
  if (r == kTfsSuccess) {
    int h = -1;
    r = ffsOpenFile(&h, path, 0);
    if (r == kFfsOk) {
      uint32_t got = 0;
      r = ffsReadFile(h, buffer, length, &got);
      if (r == kFfsOk && got != length) r = kTfsError;
      ffsCloseFile(h);
    }
  }
  mmscommon0_20TFSErrManagement(r);
  return r;
}

// Written beside the old file and renamed over it: a failed write leaves
// the old contents.
int mmscommon0_2TFSModifyFile(uint16_t dir, const uint16_t* name, const void* data, uint32_t length) {
  char path[kPathSize];
  int r = mmscommon0_23TFSCreateFilePath(dir, name, path);
  if (r == kTfsSuccess) {
    FfsStat st{};
    r = ffsReadStat(path, &st);
    if (r == kFfsOk) r = ffsReplaceFile(path, data, length, st.mode & 07777);
    if (r == kFfsOk) ffsChangeFileAttr(path, st.mode & 07777);
  }
  mmscommon0_20TFSErrManagement(r);
  return r;
}

int mmscommon0_3TFSDeleteFile(uint16_t dir, const uint16_t* name) {
  char path[kPathSize];
  int r = mmscommon0_23TFSCreateFilePath(dir, name, path);
  if (r == kTfsSuccess) r = ffsRemoveFile(path);
  mmscommon0_20TFSErrManagement(r);
  return r;
}

int mmscommon0_4TFSRenameFile(uint16_t sourceDir, uint16_t targetDir, const uint16_t* sourceName,
                              const uint16_t* targetName, uint8_t removeTarget) {
  char from[kPathSize], to[kPathSize];
  int r = mmscommon0_23TFSCreateFilePath(sourceDir, sourceName, from);
  if (r == kTfsSuccess) r = mmscommon0_23TFSCreateFilePath(targetDir, targetName, to);
  if (r != kTfsSuccess) return r;
  if (std::strcmp(from, to) == 0) return kTfsSuccess;
  uint32_t size = 0;
  r = ffsGetFileSize(from, &size);
  if (r != kFfsOk) return r;
  void* buffer = std::malloc(size == 0 ? 1 : size);
  if (buffer == nullptr) return kTfsMemoryError;
  if (size > 0) {
    int h = -1;
    r = ffsOpenFile(&h, from, 0);
    uint32_t got = 0;
    if (r == kFfsOk) {
      r = ffsReadFile(h, buffer, size, &got);
      ffsCloseFile(h);
      if (r == kFfsOk && got != size) r = kTfsError;
    }
    if (r != kFfsOk) {
      std::free(buffer);
      return r;
    }
  }
  const uint16_t attributes = AttrOfPath(from);
  if (removeTarget != 0) {
    const int gone = ffsRemoveFile(to);
    if (gone != kFfsOk) TFS_TRACE("mmscommon0_4TFSRenameFile : remove target %d", gone);
  }
  r = WriteNew(to, buffer, size);
  if (r == kFfsOk) {
    ffsChangeFileAttr(to, ModeFromAttr(attributes));
    char a[kNameChars + 1], b[kNameChars + 1];
    Narrow(sourceName, a);
    Narrow(targetName, b);
    if (sourceDir != targetDir || std::strcmp(SkipSpaces(a), SkipSpaces(b)) != 0) {
      r = ffsRemoveFile(from);
    } else {
      TFS_TRACE("Rename not changed");
    }
  }
  std::free(buffer);
  mmscommon0_20TFSErrManagement(r);
  return r;
}

int mmscommon0_5TFSGetFileStat(uint16_t dir, const uint16_t* name) {
  char path[kPathSize];
  int r = mmscommon0_23TFSCreateFilePath(dir, name, path);
  if (r == kTfsSuccess) r = ffsReadStat(path, &FileInfo);
  mmscommon0_20TFSErrManagement(r);
  return r;
}

// The volume record is filled and read by the MMI's and the MMS
// processes' tasks.
static std::recursive_mutex& VolumeMutex() {
  static std::recursive_mutex m;
  return m;
}

int mmscommon0_6TFSGetVolStat() {
  std::lock_guard<std::recursive_mutex> lock(VolumeMutex());
  const int r = ffsGetVolInfo("/data", &VolInfo);
  mmscommon0_20TFSErrManagement(r);
  return r;
}

int mmscommon0_7TFSGetFileSize(uint16_t dir, const uint16_t* name, uint32_t* size) {
  char path[kPathSize];
  uint32_t n = 0;
  int r = mmscommon0_23TFSCreateFilePath(dir, name, path);
  if (r == kTfsSuccess) r = ffsGetFileSize(path, &n);
  if (r != kTfsSuccess) n = 0;
  s_MmsInfo.lastFileSize = n;
  if (size != nullptr) *size = n;
  mmscommon0_20TFSErrManagement(r);
  return r;
}

int mms_SpaceFromFree(uint64_t freeBytes, uint32_t* available) {
  const uint64_t left = freeBytes >= kMmsSpaceReserve ? freeBytes - kMmsSpaceReserve : 0;
  *available = left > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<uint32_t>(left);
  return *available <= kMmsSpaceLow ? kTfsMemoryFull : kTfsSuccess;
}

int mmscommon0_8TFSGetFreeSize(uint32_t* size) {
  std::lock_guard<std::recursive_mutex> lock(VolumeMutex());
  int r = mmscommon0_6TFSGetVolStat();
  uint32_t available = 0;
  if (r == kFfsOk) r = mms_SpaceFromFree(static_cast<uint64_t>(VolInfo.block_size) * VolInfo.free_blocks, &available);
  s_MmsInfo.availableSpace = available;
  if (size != nullptr) *size = available;
  TFS_TRACE("vp_AvailableSpace=%lu,vl_JavaDirSize=%lu", static_cast<unsigned long>(available), 0UL);
  return r;
}

int mmscommon0_22TFSGetTotalMemorySize(uint32_t* size) {
  std::lock_guard<std::recursive_mutex> lock(VolumeMutex());
  const int r = mmscommon0_6TFSGetVolStat();
  if (size != nullptr) *size = r == kFfsOk ? VolInfo.total_blocks * VolInfo.block_size : 0;
  return r;
}

int mmscommon0_49TFSOffsetCopyFile(uint16_t sourceDir, const uint16_t* sourceName, uint16_t targetDir,
                                   const uint16_t* targetName, uint32_t offset, uint32_t length) {
  uint32_t size = 0;
  int r = mmscommon0_7TFSGetFileSize(sourceDir, sourceName, &size);
  if (r != kTfsSuccess) return r;
  const uint64_t want = static_cast<uint64_t>(offset) + length;
  if (want > size) return kTfsError;
  auto* buffer = static_cast<uint8_t*>(std::malloc(want == 0 ? 1 : want));
  if (buffer == nullptr) {
    TFS_TRACE("Mem allocation  error! [size=%d]", static_cast<int>(want));
    return kTfsMemoryError;
  }
  r = mmscommon0_1TFSReadFile(sourceDir, sourceName, buffer, static_cast<uint32_t>(want), static_cast<uint32_t>(want));
  if (r != kTfsSuccess) {
    TFS_TRACE("Read file error! (err=%d) [%s]", r, "source");
  } else {
    uint32_t old = 0;
    if (mmscommon0_7TFSGetFileSize(targetDir, targetName, &old) != kTfsSuccess || old == 0) {
      r = mmscommon0_0TFSCreateFile(targetDir, targetName, buffer + offset, length);
    } else {
      r = mmscommon0_2TFSModifyFile(targetDir, targetName, buffer + offset, length);
    }
    if (r != kTfsSuccess) TFS_TRACE("Create file error! (err=%d) [%s]", r, "target");
  }
  std::free(buffer);
  return r;
}

int mmscommon0_50TFSSetFileAttr(uint16_t dir, const uint16_t* name, uint16_t attributes) {
  char path[kPathSize];
  int r = mmscommon0_23TFSCreateFilePath(dir, name, path);
  if (r == kTfsSuccess) r = ffsChangeFileAttr(path, ModeFromAttr(attributes));
  mmscommon0_20TFSErrManagement(r);
  return r;
}

uint16_t mmscommon0_51TFSGetFileAttr(uint16_t dir, const uint16_t* name) {
  char path[kPathSize];
  if (mmscommon0_23TFSCreateFilePath(dir, name, path) != kTfsSuccess) return kTfsAttrDefault;
  return AttrOfPath(path);
}

// Read-only: readable by its owner and not writable.
int mmscommon0_52TFSReadOnlyCheck(uint16_t dir, const uint16_t* name) {
  if ((mmscommon0_51TFSGetFileAttr(dir, name) & kTfsAttrDefault) != kTfsAttrReadOnly) return 0;
  TFS_TRACE("mmscommon0_52TFSReadOnlyCheck() : Read Only");
  return 1;
}

int mmscommon0_53TFSDRMCheck(uint16_t dir, const uint16_t* name) {
  if ((mmscommon0_51TFSGetFileAttr(dir, name) & kTfsAttrDrm) == 0) return 0;
  TFS_TRACE("mmscommon0_53TFSDRMCheck() : DRM File");
  return 1;
}

int mmscommon0_60TFSDeleteFileWithAttrib(uint16_t dir, const uint16_t* name, uint16_t attributes) {
  char path[kPathSize];
  int r = mmscommon0_23TFSCreateFilePath(dir, name, path);
  if (r != kTfsSuccess) return r;
  FfsStat st{};
  r = ffsReadStat(path, &st);
  if (r != kFfsOk) return r;
  const uint16_t have = AttrFromMode(st.mode);
  if (have != kTfsAttrDefault && have != attributes) return kTfsPermissionError;
  return mmscommon0_3TFSDeleteFile(dir, name);
}

int mmscommon0_61TFSRenameFileWithAttrib(uint16_t sourceDir, uint16_t targetDir, const uint16_t* sourceName,
                                         const uint16_t* targetName, uint8_t removeTarget, uint16_t attributes) {
  char to[kPathSize];
  const int r = mmscommon0_23TFSCreateFilePath(targetDir, targetName, to);
  if (r != kTfsSuccess) return r;
  FfsStat st{};
  if (ffsReadStat(to, &st) == kFfsOk) {
    const uint16_t have = AttrFromMode(st.mode);
    if (have != kTfsAttrDefault && have != attributes) return kTfsPermissionError;
  }
  return mmscommon0_4TFSRenameFile(sourceDir, targetDir, sourceName, targetName, removeTarget);
}

// ---- Listings ----

void mmscommon0_31TFSInitDir(uint16_t dir) {
  LISTING_LOCK;
  MmsDirInfo& r = RecordFor(dir);
  ResetRecord(r, &r == &gv_MmsDirInfo ? 0 : dir);
}

int mmscommon0_40TFSSetFileList(uint16_t dir) {
  LISTING_LOCK;
  MmsDirInfo& rec = RecordFor(dir);
  char path[kPathSize];
  if (!DirPath(dir, path)) return kTfsNotFound;
  DIR* d = nullptr;
  int r = ffsOpenDir(&d, path);
  if (r != kFfsOk) return r;
  const int n = ffsGetNumOfFiles(d);
  rec.fileCount = 0;
  rec.totalSize = 0;
  rec.directory = dir;
  if (n > 2) {
    if (rec.image != nullptr) RtkReleaseMemory(rec.image);
    rec.capacity = static_cast<uint32_t>(n - 2);
    rec.image = static_cast<uint8_t*>(RtkGetDynMemory((rec.capacity) * kDirListingEntry + 59));
    if (rec.image == nullptr) {
      rec.capacity = 0;
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kListingAllocDefence);
      ffsCloseDir(d);
      return kTfsMemoryError;
    }
    std::memset(rec.image, 0, rec.capacity * kDirListingEntry + 59);
    WriteHeader(rec);
    ffsRewindDir(d);
    FfsDirEntry e{};
    while (ffsReadDir(d, &e) == kFfsOk && e.name[0] != '\0') {
      if (std::strcmp(e.name, ".") == 0 || std::strcmp(e.name, "..") == 0) continue;
      if (rec.fileCount >= rec.capacity) break;  // files added since the count
      mmscommon0_38TFSAddFileName(dir, e.name, e.stat.size);
      din2_29StartWDTTimer();
    }
  }
  ffsCloseDir(d);
  return kTfsSuccess;
}

namespace {

int Load(MmsDirInfo& rec, uint16_t dir, uint8_t reload, const char* already) {
  if (reload == 1) {
    ResetRecord(rec, dir);
  } else if (rec.image != nullptr) {
    TFS_TRACE("%s", already);
    return kTfsSuccess;
  } else if (reload != 0) {
    return kTfsSuccess;
  }
  return mmscommon0_40TFSSetFileList(dir);
}

}  // namespace

int mmscommon0_33TFSReadImageDir(uint16_t dir, uint8_t reload) {
  LISTING_LOCK;
  if (!IsImageDir(dir)) {
    TFS_TRACE("mismatch camera's diretory id");
    return kTfsNotFound;
  }
  return Load(gv_MmsImageDirInfo, dir, reload, "camera image list is uploaded already!");
}

int mmscommon0_48TFSReadSoundDir(uint16_t dir, uint8_t reload) {
  LISTING_LOCK;
  if (!IsSoundDir(dir)) {
    TFS_TRACE("mismatch MMS voice's diretory id");
    return kTfsNotFound;
  }
  return Load(gv_MmsSoundDirInfo, dir, reload, "MMS voice list is uploaded already!");
}

int mmscommon0_32TFSReadDir(uint16_t dir, uint8_t reload) {
  LISTING_LOCK;
  if (IsImageDir(dir)) return mmscommon0_33TFSReadImageDir(dir, reload);
  if (IsSoundDir(dir)) return mmscommon0_48TFSReadSoundDir(dir, reload);
  MmsDirInfo& rec = gv_MmsDirInfo;
  if (reload == 1 || (reload == 0 && rec.directory != dir)) {
    ResetRecord(rec, dir);
    return mmscommon0_40TFSSetFileList(dir);
  }
  if (reload == 0) TFS_TRACE("already uploaded file list to memory");
  return kTfsSuccess;
}

namespace {

// The listing's binary search: true with the entry's position when the name
// is listed, else false with the position of the first greater entry.
bool Search(const MmsDirInfo& r, const char* name, uint32_t* at) {
  char e[kDirListingName + 1];
  uint32_t low = 0, high = r.fileCount - 1U;
  while (high - low > 1) {
    const uint32_t mid = (low + high) / 2;
    EntryName(r, mid, e);
    const int c = mmscommon0_47ReadDirStrCmp(e, name);
    if (c == 0) {
      *at = mid;
      return true;
    }
    if (c > 0) high = mid; else low = mid;
  }
  *at = high + 1;
  for (uint32_t k : {low, high}) {
    EntryName(r, k, e);
    const int c = mmscommon0_47ReadDirStrCmp(e, name);
    if (c >= 0) {
      *at = k;
      return c == 0;
    }
  }
  return false;
}

}  // namespace

int mmscommon0_39TFSSearchAddPosition(uint16_t dir, uint16_t* position, const char* name) {
  LISTING_LOCK;
  MmsDirInfo& r = RecordFor(dir);
  if (r.image == nullptr || r.directory != dir || name == nullptr) return 0;
  uint32_t at = 0;
  if (r.fileCount != 0 && Search(r, name, &at)) return 0;
  if (position != nullptr) *position = static_cast<uint16_t>(at);
  return 1;
}

int mmscommon0_45TFSSearchIndex(uint16_t dir, const char* name, uint16_t* position) {
  LISTING_LOCK;
  MmsDirInfo& r = RecordFor(dir);
  if (r.image == nullptr || r.directory != dir || name == nullptr || r.fileCount == 0) return 0;
  uint32_t at = 0;
  if (!Search(r, name, &at)) return 0;
  if (position != nullptr) *position = static_cast<uint16_t>(at);
  return 1;
}

void mmscommon0_38TFSAddFileName(uint16_t dir, const char* name, uint32_t size) {
  LISTING_LOCK;
  MmsDirInfo& r = RecordFor(dir);
  if (r.image == nullptr || name == nullptr || r.fileCount >= r.capacity) return;
  uint16_t at = 0;
  if (r.fileCount != 0 && mmscommon0_39TFSSearchAddPosition(dir, &at, name) == 0) {
    TFS_TRACE("MISS ADD POSITION");
    return;
  }
  r.totalSize += size;
  uint8_t* e = Entry(r, at);
  std::memmove(e + kDirListingEntry, e, (r.fileCount - at) * static_cast<size_t>(kDirListingEntry));
  std::memset(e, 0, kDirListingName);
  std::memcpy(e, name, std::min<size_t>(std::strlen(name), kDirListingName));
  Put32(e + kDirListingName, size);
  ++r.fileCount;
  WriteHeader(r);
}

uint16_t mmscommon0_42TFSGetNumOfFiles(uint16_t dir) {
  LISTING_LOCK;
  const MmsDirInfo& r = RecordFor(dir);
  return r.directory == dir ? r.fileCount : 0;
}

int mmscommon0_34TFSGetFileSize(uint16_t dir, uint16_t position, uint32_t* size) {
  LISTING_LOCK;
  if (size != nullptr) *size = 0;
  const MmsDirInfo* r = Listing(dir);
  if (r == nullptr || position >= r->fileCount) return kTfsNotFound;
  if (size != nullptr) *size = Get32(Entry(*r, position) + kDirListingName);
  return kTfsSuccess;
}

int mmscommon0_35TFSGetAsciiFileName(uint16_t dir, uint16_t position, char* name) {
  LISTING_LOCK;
  const MmsDirInfo* r = Listing(dir);
  if (r == nullptr || position >= r->fileCount || name == nullptr) return kTfsNotFound;
  std::memcpy(name, Entry(*r, position), kNameChars);
  name[kNameChars] = '\0';
  return kTfsSuccess;
}

int mmscommon0_36TFSGetUCS2FileName(uint16_t dir, uint16_t position, uint16_t* name) {
  char narrow[kNameChars + 1];
  const int r = mmscommon0_35TFSGetAsciiFileName(dir, position, narrow);
  if (r != kTfsSuccess || name == nullptr) return r;
  size_t k = 0;
  for (; narrow[k] != '\0'; ++k) name[k] = static_cast<uint8_t>(narrow[k]);
  name[k] = 0;
  return kTfsSuccess;
}

int mmscommon0_44TFSGetFileIndexByAsciiName(uint16_t dir, const char* name, uint16_t* position) {
  LISTING_LOCK;
  if (Listing(dir) == nullptr) return kTfsNotFound;
  return mmscommon0_45TFSSearchIndex(dir, name, position) == 1 ? kTfsSuccess : kTfsNotFound;
}

int mmscommon0_37TFSGetDirSize(uint16_t dir, uint32_t* space, uint32_t* bytes) {
  char path[kPathSize];
  if (!DirPath(dir, path)) return kTfsNotFound;
  DIR* d = nullptr;
  const int r = ffsOpenDir(&d, path);
  if (r != kFfsOk) {
    TFS_TRACE("Open_Dir vl_Result = %d", r);
    return r;
  }
  uint64_t total = 0, used = 0;
  uint32_t count = 0;
  ffsRewindDir(d);
  FfsDirEntry e{};
  while (ffsReadDir(d, &e) == kFfsOk && e.name[0] != '\0') {
    if (std::strcmp(e.name, ".") == 0 || std::strcmp(e.name, "..") == 0) continue;
    ++count;
    total += e.stat.size;
    const uint64_t blocks = (static_cast<uint64_t>(e.stat.size) + kFlashBlock - 1) / kFlashBlock;
    const uint64_t counted = blocks == 0 ? 0 : (blocks == 1 ? 2 : blocks + 3);
    if (dir == kTfsDirInbox && std::strcmp(e.name, "1") == 0) {
      s_MmsInfo.indexFileSize = e.stat.size;
    } else {
      used += counted * kFlashBlock;
    }
    din2_29StartWDTTimer();
  }
  ffsCloseDir(d);
  s_MmsInfo.fileCount = count;
  if (space != nullptr) *space = used > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<uint32_t>(used);
  if (bytes != nullptr) *bytes = total > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<uint32_t>(total);
  TFS_TRACE("mmscommon0_37TFSGetDirSize : NumOfFile = %d, vl_DirectorySize=%lu", static_cast<int>(count),
            static_cast<unsigned long>(used));
  return kTfsSuccess;
}

void mmscommon0_41TFSDeleteDir(uint16_t dir) {
  LISTING_LOCK;
  ResetRecord(gv_MmsImageDirInfo, dir);
  ResetRecord(gv_MmsDirInfo, 0);
}

int mmscommon0_46TFSDeleteAllFilesInDirectory(uint16_t dir) {
  LISTING_LOCK;
  int r = mmscommon0_32TFSReadDir(dir, 1);
  if (r != kTfsSuccess) return r;
  const uint16_t n = mmscommon0_42TFSGetNumOfFiles(dir);
  for (uint16_t k = 0; k < n; ++k) {
    din2_29StartWDTTimer();
    uint16_t name[kNameChars + 1];
    r = mmscommon0_36TFSGetUCS2FileName(dir, k, name);
    if (r == kTfsSuccess) r = mmscommon0_3TFSDeleteFile(dir, name);
    if (r != kTfsSuccess) return r;
  }
  return kTfsSuccess;
}

void mmscommon0_63TFSFreeSetFileList() {
  LISTING_LOCK;
  for (MmsDirInfo* r : {&gv_MmsDirInfo, &gv_MmsImageDirInfo, &gv_MmsSoundDirInfo}) ResetRecord(*r, r->directory);
}
