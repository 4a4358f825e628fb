#include "handset_app/hw/devinfo.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/board/dev_io.h"

char ga_devinfo_SoftwareVersion[2][DEVINFO_VALUE_SIZE];

namespace {

constexpr size_t kCountOffset = 12;
constexpr size_t kEntryOffset = 176;
constexpr size_t kEntrySize = 80;
static_assert(kEntryOffset + DEVINFO_MAX_ENTRIES * kEntrySize == DEVINFO_TABLE_SIZE);
static_assert(DEVINFO_NAME_SIZE + DEVINFO_VALUE_SIZE == kEntrySize);

constexpr char kSoftwareVersion[] = "SW_V0.1.0";

// Copies a zero-terminated field of the table, cut to fit and always
// terminated.
void CopyField(char* dest, const uint8_t* field, size_t size) {
  size_t len = strnlen(reinterpret_cast<const char*>(field), size - 1);
  std::memcpy(dest, field, len);
  dest[len] = '\0';
}

const uint8_t* Name(const uint8_t* table, size_t n) { return table + kEntryOffset + n * kEntrySize; }
const uint8_t* Value(const uint8_t* table, size_t n) { return Name(table, n) + DEVINFO_NAME_SIZE; }

uint32_t Count(const uint8_t* t) {
  return static_cast<uint32_t>(t[kCountOffset]) << 24 | static_cast<uint32_t>(t[kCountOffset + 1]) << 16 |
         static_cast<uint32_t>(t[kCountOffset + 2]) << 8 | t[kCountOffset + 3];
}

}  // namespace

uint32_t devinfo_GetVersionWord() { return 0x120107a1; }
const char* devinfo_GetBuildDate() { return "11/12/2005"; }
const char* devinfo_GetSourceRoot() { return "R482"; }
const char* devinfo_GetBoardCode() { return "P3"; }
const char* devinfo_GetMaker() { return "KELDRAN"; }
const char* devinfo_GetMakerAndModel() { return "KELDRAN KLD-R4820"; }
const char* devinfo_GetModel() { return "KLD-R4820"; }
const char* devinfo_GetHardwareVersion() { return "HW_V0.1.0"; }

void devinfo_InitSoftwareVersion() {
  for (auto& buf : ga_devinfo_SoftwareVersion) {
    std::memset(buf, 0, sizeof buf);
    std::memcpy(buf, kSoftwareVersion, sizeof kSoftwareVersion);
  }
}

int devinfo_OpenVersionDevice(const char* mode) {
  int flags;
  if (mode == nullptr) {
    errno = EINVAL;
    return -1;
  } else if (std::strcmp(mode, "rb") == 0 || std::strcmp(mode, "r") == 0) {
    flags = O_RDONLY;
  } else if (std::strcmp(mode, "wb") == 0 || std::strcmp(mode, "w") == 0) {
    flags = O_WRONLY | O_TRUNC;
  } else if (std::strcmp(mode, "r+b") == 0 || std::strcmp(mode, "rb+") == 0 || std::strcmp(mode, "r+") == 0) {
    flags = O_RDWR;
  } else {
    errno = EINVAL;
    return -1;
  }
  return plat_open("/dev/mtdb-ctrl", flags | O_CLOEXEC);
}

int devinfo_ReadVersionTable(uint8_t* buf) {
  if (buf == nullptr) return 0;
  int fd = devinfo_OpenVersionDevice("rb");
  if (fd < 0) return 0;
  size_t got = 0;
  while (got < DEVINFO_TABLE_SIZE) {
    ssize_t r = plat_read(fd, buf + got, DEVINFO_TABLE_SIZE - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  plat_close(fd);
  return got == DEVINFO_TABLE_SIZE ? 1 : 0;
}

int devinfo_WriteVersionTable(const uint8_t* buf) {
  if (buf == nullptr) return DEVINFO_WRITE_FAILED;
  int fd = devinfo_OpenVersionDevice("wb");
  if (fd < 0) return DEVINFO_WRITE_FAILED;
  size_t put = 0;
  while (put < DEVINFO_TABLE_SIZE) {
    ssize_t w = plat_write(fd, buf + put, DEVINFO_TABLE_SIZE - put);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    put += static_cast<size_t>(w);
  }
  // The table is taken at the close.
  bool closed = plat_close(fd) == 0;
  return put == DEVINFO_TABLE_SIZE && closed ? 0 : DEVINFO_WRITE_FAILED;
}

int devinfo_GetVersionString(char* dest, int n) {
  if (dest == nullptr) return -1;
  dest[0] = '\0';
  if (n < 0 || static_cast<size_t>(n) >= DEVINFO_MAX_ENTRIES) return -1;
  uint8_t table[DEVINFO_TABLE_SIZE];
  if (!devinfo_ReadVersionTable(table)) return -1;
  CopyField(dest, Value(table, static_cast<size_t>(n)), DEVINFO_VALUE_SIZE);
  return 0;
}

int devinfo_GetVersionEntries(char* const names[], char* const values[], int n) {
  if (values == nullptr || (n == -1 && names == nullptr)) return -1;
  if (n < -1 || n >= static_cast<int>(DEVINFO_MAX_ENTRIES)) return -1;
  uint8_t table[DEVINFO_TABLE_SIZE];
  if (!devinfo_ReadVersionTable(table)) return -1;
  if (n >= 0) {
    if (values[0]) CopyField(values[0], Value(table, static_cast<size_t>(n)), DEVINFO_VALUE_SIZE);
    return 0;
  }
  uint32_t count = Count(table);
  if (count > DEVINFO_MAX_ENTRIES) count = DEVINFO_MAX_ENTRIES;
  for (uint32_t i = 0; i < count; ++i) {
    if (names[i]) CopyField(names[i], Name(table, i), DEVINFO_NAME_SIZE);
    if (values[i]) CopyField(values[i], Value(table, i), DEVINFO_VALUE_SIZE);
  }
  return 0;
}
