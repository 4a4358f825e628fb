// The contacts export and import (/home/contacts.txt), through the file
// API: the export writes a new file and renames it over the old one; the
// import reads and checks the whole file, writes the new contact folders
// into a staging folder, marks the staging complete and only then puts the
// folders in place, so that a kill at any point leaves the old phonebook or
// the new one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/SMP/smpb/smpb.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/trace/trace.h"
#include "platform/fs/root_fs.h"

namespace smb_testing {
void (*import_step_hook)(int step) = nullptr;
void (*export_step_hook)(int step) = nullptr;
}  // namespace smb_testing

namespace {

// Lies in /data/app/ like the live folders, so that they can be put in place by a rename, which
// cannot cross file systems.
constexpr char kStaging[] = "/data/app/.sbimport/";
constexpr char kReadyMark[] = "/data/app/.sbimport/ready";
constexpr char kSeparator = 0x1F;
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;
constexpr uint16_t kFirstImportNumber = 2;

// Export type of each number slot, and the slot of each import type.
constexpr int kSlotExportType[kSmbSlots] = {2, 3, 1, 4, 0};
// The inverse of kSlotExportType: slot 1 is exported as type 3, and type 3 comes back to slot 1.
// Type 2 and any unknown type go to slot 0.
unsigned SlotOfType(int type) {
  switch (type) {
    case 0: return 4;
    case 1: return 2;
    case 3: return 1;
    case 4: return 3;
    default: return 0;
  }
}
constexpr uint8_t kImportSlotType[kSmbSlots] = {0x40, 0x60, 0x70, 0x20, 0x50};
constexpr uint8_t kImportKind = 1;

void Step(int step) {
  if (smb_testing::import_step_hook != nullptr) smb_testing::import_step_hook(step);
}

// The folder path without its last '/'.
std::string Bare(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

std::string StagingFolder(unsigned k) {
  return std::string(kStaging) + smb_FolderPath(k).substr(strlen("/data/app/"));
}

bool Exists(const std::string& path) {
  struct stat st;
  return plat::fs::Lstat(path, &st) == 0;
}

// Removes a folder with everything in it; true when nothing is left.
bool RemoveTree(const std::string& path) {
  struct stat st;
  if (plat::fs::Lstat(path, &st) != 0) return true;
  // Lstat does not follow links, so a link is removed itself and what it points to stays.
  if (!S_ISDIR(st.st_mode)) return plat::fs::Unlink(path) == 0;
  const int fd = plat::fs::OpenDir(path);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    // fdopendir takes over the descriptor only when it succeeds; from then on closedir closes it.
    close(fd);
    return false;
  }
  // The names are collected and the folder closed before anything is removed, so entries do not
  // change under readdir and the recursion holds no descriptor per level.
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  closedir(dir);
  bool ok = true;
  // The &= calls RemoveTree for each name even after a failure, so as much as possible goes.
  for (const std::string& n : names) ok &= RemoveTree(path + "/" + n);
  return ok && plat::fs::RemoveDir(path) == 0;
}

std::string FileNameOf(uint16_t number) {
  const std::string path = smb_ContactPath(number);
  return path.substr(path.rfind('/') + 1);
}

// Puts the staged folders in place once the staging is marked complete;
// drops an incomplete staging.
void CompleteImportLocked() {
  if (!Exists(kStaging)) return;
  // The caller holds smb_TableLock. Without the mark the staging may lack files, so it is dropped
  // and the live folders stay untouched.
  if (!Exists(kReadyMark)) {
    RemoveTree(Bare(kStaging));
    return;
  }
  for (unsigned k = 0; k < kSmbFolders; ++k) {
    const std::string staged = Bare(StagingFolder(k));
    // This test has to come before the live folder is removed. After a kill with folders 0 to 3
    // moved, their staged copies are gone and the live ones are the new ones; removing them would
    // lose contacts.
    if (!Exists(staged)) continue;  // already in place
    const std::string live = Bare(smb_FolderPath(k));
    RemoveTree(live);
    plat::fs::Rename(staged, live);
    Step(3);
  }
  // The mark goes after the loop: were it gone earlier, the next run would take the folders still
  // staged for an incomplete staging and drop them.
  plat::fs::Unlink(kReadyMark);
  plat::fs::RemoveDir(Bare(kStaging));
}

// Frees the phonebook's lines of the record table (never the organiser's).
void FreePhonebookLines() {
  // Needs the index and count as they were, so it must run before smb0_1Initialization empties
  // them.
  for (uint16_t p = 0; p < v_smb_ListStatus[kSmbListContacts].count && p < kSmbIndexSize; ++p) {
    smc0_5DeleteSPCT(v_smb_SMPBIT[p]);
  }
  if (v_smb_OwnCardIndex != kSmbNone) smc0_5DeleteSPCT(v_smb_OwnCardIndex);
}

// ---- Reading the lines of one contact ----------------------------------

// Position of the first `key` in text[from, length), or npos.
size_t Find(const char* text, size_t length, size_t from, const char* key) {
  const size_t n = strlen(key);
  // Keeps length - from, which is unsigned, from wrapping to a huge size.
  if (from >= length) return std::string::npos;
  const void* at = memmem(text + from, length - from, key, n);
  return at == nullptr ? std::string::npos : static_cast<size_t>(static_cast<const char*>(at) - text);
}

// "nnn=" after a key at p: the number (at most three digits) and the
// position of the value.
bool PlaceAndValue(const char* text, size_t length, size_t p, int* place, size_t* value) {
  int n = 0, digits = 0;
  while (p < length && digits < 3 && text[p] >= '0' && text[p] <= '9') {
    n = n * 10 + (text[p] - '0');
    ++p;
    ++digits;
  }
  // "007=" gives 7; "0123=" fails, as the fourth character is not '='.
  if (digits == 0 || p >= length || text[p] != '=') return false;
  *place = n;
  *value = p + 1;
  return true;
}

// The value up to the line's end.
std::string LineValue(const char* text, size_t length, size_t p) {
  size_t e = p;
  while (e < length && text[e] != '\r' && text[e] != '\n') ++e;
  return std::string(text + p, e - p);
}

// A decimal integer after optional white space; false when there is none.
bool Integer(const char* text, size_t length, size_t* p, int* out) {
  size_t i = *p;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const size_t start = i;
  // Digits are taken while v is below 100000, so v cannot overflow: "1234567" gives 123456 and
  // leaves the position at the 7.
  long v = 0;
  while (i < length && text[i] >= '0' && text[i] <= '9' && v < 100000) v = v * 10 + (text[i++] - '0');
  if (i == start) return false;
  *out = static_cast<int>(negative ? -v : v);
  *p = i;
  return true;
}

}  // namespace

void smb0_CompleteImport() {
  std::lock_guard<std::mutex> lock(smb_TableLock);
  CompleteImportLocked();
}

// The text runs from this contact's ABKNAME to the end of the whole file, so a key found may
// belong to a later contact. The numbers, e-mail and byte fields are therefore taken only when
// their place equals that of the name: contact 004 without e-mail finds ABKEMAIL005= and keeps its
// field empty.
bool smb0_ImportContactLines(const char* text, size_t length, SmartRecord* record,
                             uint16_t file_number) {
  uint8_t* r = record->b;
  memset(r, 0, kSmbRecordSize);
  for (size_t s = 0; s < kSmbSlots; ++s) {
    r[kSmbSlotSize * s + kSmbSlotTonNpi] = 0xFF;
    r[kSmbSlotSize * s + kSmbSlotType] = kImportSlotType[s];
  }
  r[kSmbExtension + 1] = kSmbExtensionUnits;
  r[kSmbKind] = kImportKind;
  r[kSmbLuid] = static_cast<uint8_t>(file_number >> 8);
  r[kSmbLuid + 1] = static_cast<uint8_t>(file_number);

  const size_t name_key = strlen("ABKNAME");
  int place = 0;
  size_t value = 0;
  if (length < name_key || memcmp(text, "ABKNAME", name_key) != 0 ||
      !PlaceAndValue(text, length, name_key, &place, &value)) {
    return false;
  }
  const std::string name = LineValue(text, length, value);
  uint16_t chars[kSmbTextChars + 1];
  const int count = UTF8toUCS2byLen(reinterpret_cast<const uint8_t*>(name.data()),
                                    static_cast<int>(name.size()), chars, kSmbTextChars);
  r[kSmbName + 1] = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i) {
    r[kSmbName + 2 + 2 * i] = static_cast<uint8_t>(chars[i] >> 8);
    r[kSmbName + 2 + 2 * i + 1] = static_cast<uint8_t>(chars[i]);
  }

  // -1 marks a place without a type; the number loop below stops at the first one.
  int types[kSmbSlots] = {-1, -1, -1, -1, -1};
  size_t p = Find(text, length, 0, "ABKTYPE");
  int type_place = 0;
  if (p != std::string::npos && PlaceAndValue(text, length, p + 7, &type_place, &value)) {
    size_t at = value;
    for (size_t k = 0; k < kSmbSlots; ++k) {
      if (k > 0) {
        if (at >= length || text[at] != kSeparator) break;
        ++at;
      }
      // Integer skips the space the export puts after each separator. An entry left empty has no
      // digits and ends the list.
      if (!Integer(text, length, &at, &types[k])) break;
    }
  }

  p = Find(text, length, 0, "ABKNUMBER");
  int number_place = 0;
  if (p != std::string::npos && PlaceAndValue(text, length, p + 9, &number_place, &value) &&
      number_place == place) {
    const std::string numbers = LineValue(text, length, value);
    size_t start = 0;
    // Two entries of two digits each take 5 characters with the separator: the starts are 0 and 3,
    // then 6 ends the loop. A start equal to the size is a last, empty entry.
    for (size_t k = 0; k < kSmbSlots && start <= numbers.size(); ++k) {
      size_t end = numbers.find(kSeparator, start);
      if (end == std::string::npos) end = numbers.size();
      if (types[k] == -1) break;
      const std::string one = numbers.substr(start, end - start);
      // The slot's text holds 42 bytes and the last must stay zero, so 42 characters or more
      // refuse the whole contact instead of being cut.
      if (one.size() > kSmbNumberChars) return false;
      uint8_t* slot = r + kSmbSlotSize * SlotOfType(types[k]);
      // Two entries may fall on one slot; clearing it keeps the tail of a longer earlier number
      // out of the later one.
      memset(slot + kSmbSlotText, 0, kSmbSlotTextSize);
      memcpy(slot + kSmbSlotText, one.data(), one.size());
      slot[kSmbSlotFlag] = 0;
      start = end + 1;
    }
  }

  p = Find(text, length, 0, "ABKEMAIL");
  int other = 0;
  if (p != std::string::npos && PlaceAndValue(text, length, p + 8, &other, &value) && other == place) {
    size_t e = value;
    while (e < length && text[e] != ' ' && text[e] != '\t' && text[e] != '\r' && text[e] != '\n') ++e;
    // Fifty characters from byte 428 end at 477; byte 478 stays zero, and the kind follows at 479.
    if (e - value > kSmbEmailChars) return false;
    memcpy(r + kSmbEmail, text + value, e - value);
  }
  const struct {
    const char* key;
    size_t field;
  } bytes[] = {{"ABKALERT", kSmbExtAlert}, {"ABKGROUP", kSmbExtGroup}, {"ABKNUMMAIN", kSmbExtMainSlot}};
  for (const auto& b : bytes) {
    p = Find(text, length, 0, b.key);
    if (p == std::string::npos || !PlaceAndValue(text, length, p + strlen(b.key), &other, &value) ||
        other != place) {
      continue;
    }
    int v = 0;
    size_t at = value;
    if (Integer(text, length, &at, &v)) r[b.field] = static_cast<uint8_t>(v);
  }
  return true;
}

void smb0_ExportContactLines(const SmartRecord& record, std::string* text, unsigned place) {
  const uint8_t* r = record.b;
  char head[32];
  auto line = [&](const char* key) {
    snprintf(head, sizeof head, "%s%03u=", key, place);
    *text += head;
  };
  uint16_t chars[kSmbTextChars + 1] = {};
  // The cap keeps a count above 20 from running past chars.
  const size_t count = r[kSmbName + 1] > kSmbTextChars ? kSmbTextChars : r[kSmbName + 1];
  for (size_t i = 0; i < count; ++i) {
    chars[i] = static_cast<uint16_t>(r[kSmbName + 2 + 2 * i] << 8 | r[kSmbName + 3 + 2 * i]);
  }
  // A UCS-2 character takes at most 3 bytes in UTF-8, so 20 need 60, and one is left for the end.
  uint8_t utf8[3 * kSmbTextChars + 1] = {};
  const int n = UCS2toUTF8(chars, static_cast<int>(count), utf8);
  line("ABKNAME");
  text->append(reinterpret_cast<const char*>(utf8), static_cast<size_t>(n));
  *text += "\r\n";

  std::string numbers[kSmbSlots], types[kSmbSlots];
  // Filled slots are packed to the front, number and type under the same index, since the import
  // stops at the first missing type. With only slots 1 and 4 filled the types are 3 and 0.
  size_t listed = 0;
  for (size_t s = 0; s < kSmbSlots; ++s) {
    const char* t = reinterpret_cast<const char*>(r + kSmbSlotSize * s + kSmbSlotText);
    const size_t len = strnlen(t, kSmbSlotTextSize - 1);
    if (len == 0) continue;
    numbers[listed] = std::string(t, len);
    types[listed] = std::to_string(kSlotExportType[s]);
    ++listed;
  }
  for (const auto* values : {numbers, types}) {
    line(values == numbers ? "ABKNUMBER" : "ABKTYPE");
    for (size_t k = 0; k < kSmbSlots; ++k) {
      if (k > 0) {
        *text += kSeparator;
        *text += ' ';
      }
      *text += values[k];
    }
    *text += "\r\n";
  }
  const size_t email = strnlen(reinterpret_cast<const char*>(r + kSmbEmail), kSmbEmailChars);
  if (email != 0) {
    line("ABKEMAIL");
    text->append(reinterpret_cast<const char*>(r + kSmbEmail), email);
    *text += "\r\n";
  }
  const struct {
    const char* key;
    size_t field;
  } bytes[] = {{"ABKALERT", kSmbExtAlert}, {"ABKGROUP", kSmbExtGroup}, {"ABKNUMMAIN", kSmbExtMainSlot}};
  for (const auto& b : bytes) {
    line(b.key);
    *text += std::to_string(r[b.field]);
    *text += "\r\n";
  }
}

int smb0_BackupContactsToFile() {
  upv2_0SpvTrace("\tFunction called : smb0_BackupContactsToFile");
  std::lock_guard<std::mutex> lock(smb_TableLock);
  CompleteImportLocked();
  std::string text;
  unsigned place = 0, skipped = 0;
  for (uint16_t p = 0; p < v_smb_ListStatus[kSmbListContacts].count && p < kSmbIndexSize; ++p) {
    SpctLine* line = nullptr;
    if (smc0_3ReadSPCTbyIndex(v_smb_SMPBIT[p], &line) != kSpctOk) break;
    std::string bytes;
    SmartRecord record;
    const std::string path = smb_ContactPath(line->key1);
    if (path.empty() || plat::fs::ReadFile(path, &bytes, kSmbFileMaxSize) != 0 ||
        smb2_13EncodingFmmToMapi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 &record) != kSmbEncoded) {
      ++skipped;
      continue;
    }
    text += "\r\n";
    // The place rises only for contacts written, so places run 0, 1, 2 without gaps however many
    // files are unreadable.
    smb0_ExportContactLines(record, &text, place++);
  }
  if (smb_testing::export_step_hook != nullptr) smb_testing::export_step_hook(1);
  if (plat::fs::ReplaceFile(kSmbExportPath, text, kFileMode, true) != 0) {
    upv2_0SpvTrace("smb0_BackupContactsToFile : %s cannot be written", kSmbExportPath);
    return -1;
  }
  if (smb_testing::export_step_hook != nullptr) smb_testing::export_step_hook(2);
  upv2_0SpvTrace("smb0_BackupContactsToFile : %u contacts exported, %u unreadable", place, skipped);
  return 0;
}

int smb0_RestoreContactsFromFile() {
  upv2_0SpvTrace("\tFunction called : smb0_RestoreContactsFromFile");
  std::lock_guard<std::mutex> lock(smb_TableLock);
  CompleteImportLocked();
  struct stat st;
  if (plat::fs::Stat(kSmbExportPath, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (static_cast<size_t>(st.st_size) > kSmbImportMaxBytes) {
    upv2_0SpvTrace("smb0_RestoreContactsFromFile : file of %ld bytes refused", static_cast<long>(st.st_size));
    return -1;
  }
  std::string text;
  // The size is tested again after reading, because the file may have grown since Stat.
  if (plat::fs::ReadFile(kSmbExportPath, &text, kSmbImportMaxBytes + 1) != 0 ||
      text.size() > kSmbImportMaxBytes) {
    return -1;
  }
  // Every line ends with CR LF: a file cut short is refused whole.
  if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)) {
    upv2_0SpvTrace("smb0_RestoreContactsFromFile : file cut short, refused");
    return -1;
  }

  // Parse and encode every contact first.
  std::vector<std::pair<uint16_t, std::string>> files;
  unsigned skipped = 0;
  uint16_t number = kFirstImportNumber;
  // A file without any ABKNAME gives no contacts, and the phonebook is then replaced by an empty
  // one.
  for (size_t p = Find(text.data(), text.size(), 0, "ABKNAME"); p != std::string::npos;
       p = Find(text.data(), text.size(), p + 1, "ABKNAME")) {
    SmartRecord record;
    uint8_t encoded[kSmbFileMaxSize];
    uint16_t length = 0;
    if (files.size() >= kSmbListMax ||
        !smb0_ImportContactLines(text.data() + p, text.size() - p, &record, number) ||
        smb0_EncodingMapiToFmm(&record, &length, encoded, number) != kSmbEncoded) {
      ++skipped;
      continue;
    }
    files.emplace_back(number, std::string(reinterpret_cast<const char*>(encoded), length));
    // Numbers advance by 2 and only for contacts kept, so 500 contacts take 2 to 1000 and the own
    // card's 0 is never used.
    number = static_cast<uint16_t>(number + 2);
  }

  // Stage the new folders.
  if (!RemoveTree(Bare(kStaging))) return -1;
  std::string err;
  for (unsigned k = 0; k < kSmbFolders; ++k) {
    // All ten folders are staged, also those that get no contact, because only a staged folder
    // replaces its live one; otherwise old contacts would survive in it.
    if (!plat::fs::MakeFolders(StagingFolder(k) + "dt", kFolderMode, &err)) {
      RemoveTree(Bare(kStaging));
      return -1;
    }
  }
  // Folder 0 is replaced as a whole, own card included, so a 16-byte own card with no contact data
  // is staged for it.
  const uint8_t own[kSmbFileMinSize] = {'S', 'M', 'P', 'B', 0, 0, kImportKind};
  const std::string own_card(reinterpret_cast<const char*>(own), sizeof own);
  bool ok = plat::fs::ReplaceFile(StagingFolder(0) + FileNameOf(kSmbOwnCardLuid), own_card,
                                  kFileMode, true) == 0;
  for (size_t i = 0; ok && i < files.size(); ++i) {
    const uint16_t n = files[i].first;
    ok = plat::fs::ReplaceFile(StagingFolder(smb_FolderOf(n)) + FileNameOf(n), files[i].second,
                               kFileMode, true) == 0;
  }
  if (!ok) {
    upv2_0SpvTrace("smb0_RestoreContactsFromFile : staging failed");
    RemoveTree(Bare(kStaging));
    return -1;
  }
  Step(1);
  // The turning point: until the mark exists a failure drops the staging and the old phonebook
  // stays; from then on CompleteImportLocked carries the import through, also when it is called
  // after a restart.
  if (plat::fs::ReplaceFile(kReadyMark, "", kFileMode, true) != 0) {
    RemoveTree(Bare(kStaging));
    return -1;
  }
  Step(2);
  CompleteImportLocked();

  // Reload the phonebook's tables from the new files.
  FreePhonebookLines();
  smb0_1Initialization();
  smb0_3FileInitialisation(own, sizeof own);
  for (const auto& f : files) {
    smb0_3FileInitialisation(reinterpret_cast<const uint8_t*>(f.second.data()), f.second.size());
  }
  smb2_SortOrderIndex();
  // The numbers rise, so the last file has the highest; the counter is set to it.
  if (!files.empty()) smp_SetRecordIdCounter(0, files.back().first);
  // smb0_1Initialization left the lists 'S'; they become available only after filing and sorting.
  for (SmbListStatus& s : v_smb_ListStatus) s.status = kSmbStatusAvailable;
  upv2_0SpvTrace("smb0_RestoreContactsFromFile : %zu contacts imported, %u skipped", files.size(),
                 skipped);
  return 0;
}
