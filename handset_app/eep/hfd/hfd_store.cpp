#include "handset_app/eep/hfd_store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "handset_app/console/console.h"
#include "handset_app/eep/eep_internal.h"
#include "handset_app/hw/din3_defense.h"
#include "handset_app/trace/trace_dump.h"
#include "platform/fs/root_fs.h"

namespace eep {

std::atomic<uint8_t> g_profile_notify[3] = {{0}, {0}, {0}};

namespace {

struct Areas {
  uint8_t* area[kSectionCount] = {};
  Areas() {
    for (uint8_t s = 0; s < kSectionCount; ++s)
      if (InImageSet(s)) area[s] = new uint8_t[kSections[s].size]();  // lives as long as the program
  }
};

Areas& TheAreas() {
  static Areas* a = new Areas;
  return *a;
}

struct Defaults {
  uint8_t* image[kSectionCount] = {};
  Defaults() {
    for (uint8_t s = 0; s < kSectionCount; ++s) {
      if (kSections[s].default_kind != kDefaultImage) continue;
      auto* p = new uint8_t[kSections[s].size]();
      PutHeader(p, s);
      image[s] = p;
    }
  }
};

constexpr uint32_t kDefRead = 0x41021E00, kDefSave = 0x41021F00;

// Checks a library call on block `id`: null with a defence when refused.
uint8_t* Locate(uint16_t id, uint32_t base, uint16_t* size) {
  const uint8_t s = SectionOf(id);
  if (!InImageSet(s)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, base | 0x06);
    return nullptr;
  }
  if (kSections[s].held == kNotHeld) {
    din3_0GeneralDefense(DIN3_BLOCKING, base | s);
    return nullptr;
  }
  uint16_t offset = 0;
  if (!LocateBlock(id, &offset, size)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, base | 0x07);
    return nullptr;
  }
  return RamImage(s) + offset;
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void StampProfile(uint16_t id, uint8_t* data) {
  srandom(static_cast<unsigned>(time(nullptr)));
  const uint32_t r = static_cast<uint32_t>(random());
  PutBe32(data + 8, r);
  PutBe32(data + 4, hfd_Crc32(data + 8, 144));
  PutBe32(data + 160, r);
  PutBe32(data + 156, hfd_Crc32(data + 160, 104));
  PutBe32(data + 272, r);
  PutBe32(data + 268, hfd_Crc32(data + 272, 100));
  g_profile_notify[id - 0x2402].store(1);
}

enum class Posted { kSent, kNotTaken, kRefused };

// Posts the save to the flash writer (the copy is made only when it takes
// saves). The completion, when given, is the writer's to answer once sent.
Posted Post(uint16_t id, const uint8_t* bytes, uint16_t size, SaveCompletion* completion) {
  if (!FmmTakesSaves()) {
    if (!FmmStarted()) din3_0GeneralDefense(DIN3_BLOCKING, kDefSave | 0xA5);
    return Posted::kNotTaken;
  }
  auto* copy = static_cast<uint8_t*>(RtkGetDynMemory(size));
  auto* req = static_cast<FmmSaveRamReq*>(RtkGetMemory(sizeof(FmmSaveRamReq)));
  if (copy == nullptr || req == nullptr) {
    if (copy != nullptr) RtkReleaseMemory(copy);
    if (req != nullptr) RtkReleaseMemory(req);
    return Posted::kRefused;
  }
  std::memcpy(copy, bytes, size);
  req->id = id;
  req->sync = completion != nullptr ? 1 : 0;
  req->zero = 0;
  req->pad = 0;
  req->copy = copy;
  req->completion = completion;
  const RtkProcessAddress fmm = RtkAddress(0, kPidFmm);
  if (Rtk05_2SendMsgToProcess(fmm, fmm, 0x1C60, req) != RtkOk) {
    RtkReleaseMemory(copy);
    RtkReleaseMemory(req);
    return Posted::kRefused;
  }
  return Posted::kSent;
}

}  // namespace

uint8_t* RamImage(uint8_t s) { return InImageSet(s) ? TheAreas().area[s] : nullptr; }

uint8_t Checksum8(const uint8_t* image, uint16_t size) {
  uint8_t sum = 0;
  for (uint16_t i = 1; i < size; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  return sum;
}

void PutHeader(uint8_t* image, uint8_t s) {
  const uint16_t size = kSections[s].size;
  image[1] = kSections[s].version;
  image[2] = static_cast<uint8_t>(size >> 8);
  image[3] = static_cast<uint8_t>(size);
  std::memcpy(image + 4, kMagic, 4);
  image[0] = Checksum8(image, size);
}

const uint8_t* DefaultImage(uint8_t s) {
  static Defaults* d = new Defaults;
  return s < kSectionCount ? d->image[s] : nullptr;
}

void LoadDefaults(uint8_t s) {
  uint8_t* ram = RamImage(s);
  if (ram == nullptr) return;
  const uint16_t size = kSections[s].size;
  if (const uint8_t* def = DefaultImage(s)) {
    std::memcpy(ram, def, size);
    ram[0] = Checksum8(ram, size);
    return;
  }
  switch (s) {
    case HEE_RADIO_SECTION:
      std::memset(ram, 0xFF, size);
      ram[2] = 0x03;
      ram[3] = 0x60;
      std::memcpy(ram + 4, kMagic, 4);
      return;
    case HEE_OAM_SECTION:
      std::memset(ram, 0, size);
      PutHeader(ram, s);
      return;
    case HEE_SAV_SECTION:
      std::memset(ram, 0xFF, size);
      PutHeader(ram, s);
      return;
    default:
      din3_0GeneralDefense(DIN3_BLOCKING, 0x41020B00u | s);
  }
}

void BuildWriterImage(uint8_t s, uint8_t* out) {
  const uint16_t size = kSections[s].size;
  switch (s) {
    case HEE_RADIO_SECTION:
      std::memset(out, 0, size);
      break;
    case HEE_DEBUG_SECTION:
      std::memset(out, 0xFF, size);
      std::memset(out + 8, 0, 4);
      break;
    default:
      std::memset(out, 0xFF, size);
  }
  PutHeader(out, s);
}

}  // namespace eep

using namespace eep;

extern "C" {

uint8_t* hfd2_30ReadBlockNameInRamImage(BlockName id) {
  uint16_t size = 0;
  return Locate(id, kDefRead, &size);
}

uint8_t* hfd2_31SaveBlockNameInRamImage(BlockName id, uint8_t* data) {
  uint16_t size = 0;
  uint8_t* at = Locate(id, kDefSave, &size);
  if (at == nullptr || data == nullptr) return nullptr;
  std::memcpy(at, data, size);
  if (id >= 0x2402 && id <= 0x2404) StampProfile(id, data);
  Post(id, data, size, nullptr);
  return at;
}

uint8_t* hfd_SaveBlockAndWait(BlockName id, const uint8_t* data) {
  uint16_t size = 0;
  uint8_t* at = Locate(id, kDefSave, &size);
  if (at == nullptr || data == nullptr) return nullptr;
  std::memcpy(at, data, size);
  const plat::board::Nanos deadline = plat::board::Clock::Now() + kSaveWaitLimit;
  SaveCompletion* done = SaveCompletion::New(SectionOf(id));
  const Posted posted = Post(id, at, size, done);
  if (posted == Posted::kSent) return done->Wait(deadline) ? at : nullptr;
  done->Release();  // the writer never had it
  done->Release();
  return posted == Posted::kNotTaken ? at : nullptr;
}

uint32_t hfd_Crc32(const uint8_t* bytes, uint32_t count) {
  static const auto* table = [] {
    auto* t = new uint32_t[256];
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (uint32_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

void hfd_PrintSectionTable(void) {
  std::printf("\nusage : db_dump start_db, end_db");
  std::printf("\n-------------------------------------------------------------\n");
  std::printf("|            DB table info                                  | \n");
  std::printf("-------------------------------------------------------------\n");
  for (int n = 0; n < kSectionCount; ++n)
    std::printf("|  %02d) %-20s[%-30s]\n", n, kSections[n].file, kSections[n].name);
  std::printf("-------------------------------------------------------------\n");
}

}  // extern "C"

namespace {

const char kDash[] = "-------------------------------------------------------------\n";

// A stream on a handset path opened beneath the root folder, or null.
std::FILE* OpenStream(const std::string& path, int flags, const char* mode) {
  const int fd = plat::fs::Open(path, flags, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, mode);
  if (f == nullptr) close(fd);
  return f;
}

void HexDump(std::FILE* file, const char* name, uint32_t offset, uint32_t length) {
  if (trace_IsSecretBlock(name)) {
    trace_DumpRange(name, offset, nullptr, length);  // the header and the length only
    return;
  }
  if (length > 4096) length = 4096;
  uint8_t buf[4096];
  size_t got = 0;
  if (file != nullptr && std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0)
    got = std::fread(buf, 1, length, file);
  if (got < length) std::memset(buf + got, 0, length - got);
  std::printf("===========================================================================\n");
  std::printf("[ %s ] OFFSET:0x%x, SIZE:0x%x(%d) \n", name, offset, length, static_cast<int>(length));
  std::printf("---------------------------------------------------------------------------\n");
  for (uint32_t row = 0; row < length; row += 16) {
    std::printf("0x%04x|", offset + row);
    for (uint32_t i = 0; i < 16; ++i) {
      if (i == 8) std::printf("-");
      if (row + i >= length)
        std::printf("   ");
      else if (i < 8)
        std::printf(" %02X", buf[row + i]);
      else
        std::printf("%02X ", buf[row + i]);
    }
    std::printf(" |");
    for (uint32_t i = 0; i < 16 && row + i < length; ++i) {
      const uint8_t c = buf[row + i];
      std::printf("%c", c < 0x20 ? '.' : c);
    }
    std::printf("|\r\n");
  }
}

}  // namespace

extern "C" void hfd_DumpSections(int start, int end) {
  if (end > kSectionCount - 1) end = kSectionCount - 1;
  if (start < 0) start = 0;
  std::FILE* table = OpenStream("/home/eep.tbl", O_RDWR | O_CREAT | O_TRUNC, "w+");
  if (table == nullptr) return;
  for (int s = start; s <= end; ++s) {
    const SectionRow& sec = kSections[s];
    std::fprintf(table, "\n%s", kDash);
    std::fprintf(table, "[[ section:0x%x - %s ]] \n", s, sec.name);
    std::fprintf(table, "%s\t\t-> Section size :0x%x \n%s", kDash, sec.size, kDash);
    if (sec.size == 0) continue;
    std::printf("\n%s[[ section:0x%x - %s ]] \n%s\t\t-> Section size :0x%x \n%s", kDash, s, sec.name,
                kDash, sec.size, kDash);
    std::FILE* f = OpenStream(std::string("/data/eep/") + sec.file, O_RDONLY, "r");
    if (sec.block_count == 0) {
      HexDump(f, sec.name, 0, sec.size);
    } else {
      uint32_t running = 8;
      for (uint16_t b = 0; b < sec.block_count; ++b) {
        const BlockRow& row = kBlocks[sec.first_block + b];
        running += row.size;
        if (running > sec.size || row.offset + row.size > sec.size) break;
        std::fprintf(table, "%-40s,\t0x%04x,\t%5d \n", row.name, row.offset, row.size);
        if (b == 0) HexDump(f, "SECTION_HEADER", 0, 8);
        HexDump(f, row.name, row.offset, row.size);
      }
    }
    if (f != nullptr) std::fclose(f);
  }
  std::fclose(table);
}

namespace eep {

namespace {

bool SectionNumber(const std::string& word, int* n) {
  if (word.empty() || word.size() > 3) return false;
  int v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *n = v;
  return true;
}

void DbhCommand(const std::vector<std::string>&) { hfd_PrintSectionTable(); }

void DbDumpCommand(const std::vector<std::string>& args) {
  int start = 0, end = 0;
  if (args.size() != 2 || !SectionNumber(args[0], &start) || !SectionNumber(args[1], &end) ||
      start >= kSectionCount) {
    std::printf("\nusage : db_dump start_db, end_db\n");
    return;
  }
  hfd_DumpSections(start, end);
}

}  // namespace

void AddConsoleCommands() {
  console_AddCommand("dbh", DbhCommand);
  console_AddCommand("db_dump", DbDumpCommand);
}

}  // namespace eep
