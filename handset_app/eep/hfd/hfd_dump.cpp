// The console's dumps of the store: the table of sections (dbh) and the
// hexadecimal dump of section files (db_dump).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/console/console.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/trace/trace_dump.h"
#include "platform/fs/root_fs.h"

using namespace eep;

extern "C" {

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
    std::FILE* f = OpenStream(std::string(kSectionFolder) + "/" + sec.file, O_RDONLY, "r");
    if (sec.block_count == 0) {
      HexDump(f, sec.name, 0, sec.size);
    } else {
      uint32_t running = kHeaderBytes;
      for (uint16_t b = 0; b < sec.block_count; ++b) {
        const BlockRow& row = kBlocks[sec.first_block + b];
        running += row.size;
        if (running > sec.size || row.offset + row.size > sec.size) break;
        std::fprintf(table, "%-40s,\t0x%04x,\t%5d \n", row.name, row.offset, row.size);
        if (b == 0) HexDump(f, "SECTION_HEADER", 0, kHeaderBytes);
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

const ConsoleCommand kCommands[] = {
    CONSOLE_COMMAND("dbh", DbhCommand, -1),
    CONSOLE_COMMAND("db_dump", DbDumpCommand, -1),
};

}  // namespace

}  // namespace eep

void hfd_AddConsoleCommands() {
  console_AddCommands(eep::kCommands, sizeof eep::kCommands / sizeof eep::kCommands[0]);
}
