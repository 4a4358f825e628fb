/*
 * Keeps the mailbox's stored pictures and melodies, in ten numbered slot files each, and lists the
 * files of the three MMS directories. sms6_LoadMailbox and sms6_ReadMmsDirectories fill the tables
 * in memory from the file system, and saving or deleting a slot file loads its table again. Lists
 * on screen count rows: the used slots come first, in slot order, and the MMS files follow. The
 * wallpaper and ringtone settings are read from stored blocks, so that the object in use can be
 * marked and be spared when everything is deleted. Names and pixels are handed out through shared
 * static buffers.
 */
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/mbox/mbox_trace.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "handset_app/din/watchdog.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/files/ffs.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"
#include "platform/fs/root_fs.h"

// Indexed by slot. An entry is in use when its slot field equals its own index; an empty one holds
// 0xFF there.
MboxImageHeader gMboxImageHeaders[kMboxSlots];
MboxMelodyHeader gMboxMelodyHeaders[kMboxSlots];
uint8_t gv_NbImage = 0;
// Maps a row to its slot. Just the first gv_NbImage entries count: with slots 2 and 7 used it
// starts 2, 7 and row 1 means slot 7.
uint8_t gMboxFixedImageList[kMboxSlots];
uint8_t gv_NbMelody = 0;
uint8_t gMboxMelodyList[kMboxSlots];
// Copies of the MMS list sizes. Code that rebuilds a list must set its count again.
uint16_t gv_NbMMSImage = 0, gv_NbMMSMelody = 0, gv_NbMMSVoice = 0;
uint8_t gv_MboxImageType = 0xFF;
uint8_t TsnMboxSaveKind = 0xFF;
// Shared by the picture loaders here and the MMS image decoder, so a returned pixel pointer holds
// good only until the next load. At 34816 bytes it has room for a whole file at the 32768 byte
// read limit.
uint8_t ga_GraphicBuffer2[kMboxGraphicBufferBytes];

namespace {

constexpr int kFileError = -1;
constexpr uint16_t kTextNoName = 1371, kTextNoNameMms = 1798;
constexpr mode_t kFileMode = 0644;
// Room for a 24 character name, a four character suffix and the terminator, 29 bytes of the 32.
constexpr size_t kShownNameSize = kMboxNameSize + 8;


std::vector<std::string> g_mms[3];  // voice, image, sound
// The name and value texts are built here, so a caller must use or copy one before asking for the
// next.
char g_shown[kShownNameSize];
SmsImageHeader g_fixed_record{};

// A directory number other than voice or image gets the sound list.
std::vector<std::string>& MmsList(uint8_t directory) {
  return directory == kMboxDirVoice ? g_mms[0] : directory == kMboxDirImage ? g_mms[1] : g_mms[2];
}

std::string DirPath(uint8_t directory) { return directory < kTfsDirCount ? TFS3FsDirs[directory] : ""; }

// Fills the field with zeros, then copies up to 24 bytes. A name of exactly 24 leaves no
// terminator, so the field must be read through NameOf and not as a C string.
void CopyName(char (&to)[kMboxNameSize], const char* from) {
  std::memset(to, 0, sizeof to);
  if (from != nullptr) std::memcpy(to, from, strnlen(from, sizeof to));
}

std::string NameOf(const char (&name)[kMboxNameSize]) { return std::string(name, strnlen(name, sizeof name)); }

// Rebuilds the list from the regular files of a directory. The list is emptied first, so it is
// also empty when false is returned.
bool ReadDirectory(uint8_t directory, std::vector<std::string>* out) {
  out->clear();
  const int fd = plat::fs::OpenDir(DirPath(directory));
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    // fdopendir takes the descriptor over only on success; after that closedir closes it.
    close(fd);
    return false;
  }
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    // Some file systems report no type, so DT_UNKNOWN is let through as well.
    if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    if (std::strlen(e->d_name) >= kFfsDirNameSize) continue;
    out->push_back(e->d_name);
  }
  closedir(dir);
  // readdir gives no fixed order. Sorting before the cut makes row numbers repeatable and keeps
  // the first 20 names in byte order.
  std::sort(out->begin(), out->end());
  if (out->size() > kMboxMmsListMax) out->resize(kMboxMmsListMax);
  return true;
}

// Reads at most `limit` bytes of a handset file: its length, -1 when it
// cannot be opened.
long ReadHead(const char* path, void* buffer, size_t limit) {
  if (path == nullptr) return -1;
  std::string data;
  if (plat::fs::ReadFile(path, &data, limit) != 0) return -1;
  // The copy is as long as what was read, so `limit` must not exceed the size of the buffer.
  std::memcpy(buffer, data.data(), data.size());
  return static_cast<long>(data.size());
}

// Gives 0 for a null path or a file that cannot be examined, the same as for an empty file.
size_t FileSize(const char* path) {
  struct stat st {};
  if (path == nullptr || plat::fs::Stat(path, &st) != 0) return 0;
  return static_cast<size_t>(st.st_size);
}

// Replaces a file by the header and data, written beside it and renamed.
int WriteObject(const char* path, const void* header, size_t header_bytes, const uint8_t* data, size_t bytes) {
  if (path == nullptr) return kFileError;
  // Header and data are joined in memory first, so that the file is replaced in a single call.
  std::string all(static_cast<const char*>(header), header_bytes);
  if (bytes != 0 && data != nullptr) all.append(reinterpret_cast<const char*>(data), bytes);
  return plat::fs::ReplaceFile(path, all, kFileMode) == 0 ? 0 : kFileError;
}

// Tells three results apart: 0 removed, kMboxNotFound when there was no file, kFileError for a
// null path or a failed removal.
int RemoveIfThere(const char* path) {
  if (path == nullptr) return kFileError;
  struct stat st {};
  if (plat::fs::Stat(path, &st) != 0) return kMboxNotFound;
  return plat::fs::Unlink(path) == 0 ? 0 : kFileError;
}

// Rebuilds the image table, the row list and the count from the slot files. Slots are walked
// upwards, so rows follow slot order, and a deletion moves the later rows down by one.
void LoadImages() {
  gv_NbImage = 0;
  for (uint8_t s = 0; s < kMboxSlots; ++s) {
    MboxImageHeader& h = gMboxImageHeaders[s];
    std::memset(&h, 0, sizeof h);
    // Marked empty before the file is looked at, so each `continue` below leaves an unused slot
    // behind.
    h.slot = kMboxEmptySlot;
    uint8_t raw[kMboxImageHeaderBytes];
    const long n = ReadHead(sms6_ImagePath(s), raw, sizeof raw);
    // Catches both a file that cannot be read (-1) and one shorter than a header.
    if (n < static_cast<long>(sizeof raw)) continue;
    MboxImageHeader read;
    std::memcpy(&read, raw, sizeof read);
    if (!sms6_ImageHeaderFits(read, FileSize(sms6_ImagePath(s)) - kMboxImageHeaderBytes)) continue;
    h = read;
    // The slot comes from the file's place, not from the byte stored in it, because the in-use
    // test compares it with the index.
    h.slot = s;
    gMboxFixedImageList[gv_NbImage++] = s;
  }
}

// Works as LoadImages does, for the melody table and its rows.
void LoadMelodies() {
  gv_NbMelody = 0;
  for (uint8_t s = 0; s < kMboxSlots; ++s) {
    MboxMelodyHeader& h = gMboxMelodyHeaders[s];
    std::memset(&h, 0, sizeof h);
    h.slot = kMboxEmptySlot;
    // A zeroed header would carry a validity that passes as good, so an empty slot gets the
    // invalid mark as well.
    h.validity = 0xFF;
    uint8_t raw[kMboxMelodyHeaderBytes];
    const long n = ReadHead(sms6_MelodyPath(s), raw, sizeof raw);
    if (n < static_cast<long>(sizeof raw)) continue;
    MboxMelodyHeader read;
    std::memcpy(&read, raw, sizeof read);
    if (!sms6_MelodyHeaderFits(read, FileSize(sms6_MelodyPath(s)) - kMboxMelodyHeaderBytes)) continue;
    h = read;
    h.slot = s;
    gMboxMelodyList[gv_NbMelody++] = s;
  }
}

const uint8_t* Block(uint16_t id) { return hfd2_30ReadBlockNameInRamImage(id); }

// Copies a text field out of a settings block. The length is bounded by the field, since a text
// that fills it has no terminator. A missing block gives an empty string.
std::string BlockText(uint16_t id, size_t at, size_t size) {
  const uint8_t* b = Block(id);
  if (b == nullptr) return "";
  const char* p = reinterpret_cast<const char*>(b + at);
  return std::string(p, strnlen(p, size));
}

std::string WallpaperMmsName() { return BlockText(eep::block::HEE_WALLPAPER_FILE_NAME, 0, 45); }

std::string RingtoneMmsName(uint8_t line) {
  return BlockText(eep::block::HEE_SOUNDSET_BITFIELDS, line == 2 ? 48 : 4, 44);
}

int IndexOf(const std::vector<std::string>& list, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// The wallpaper's fixed slot, or 0xFF.
uint8_t WallpaperSlot() {
  // Kind 12 gives slot 7. Kinds 15 to 49 give numbers from 10 up, which match none of the ten
  // slots.
  const uint8_t k = sms6_WallpaperKind();
  return k >= kMboxWallpaperFirstSlot && k <= kMboxWallpaperLastSlot ? static_cast<uint8_t>(k - kMboxWallpaperFirstSlot)
                                                                      : kMboxEmptySlot;
}

// Ringtones 31 to 40 stand for slots 0 to 9, so 33 gives slot 2; other values give 0xFF, which
// matches no slot.
uint8_t RingtoneSlot(uint8_t line) {
  const uint8_t r = sms6_Ringtone(line);
  return r >= kMboxRingtoneFirstSlot && r < kMboxRingtoneFirstSlot + kMboxSlots
             ? static_cast<uint8_t>(r - kMboxRingtoneFirstSlot)
             : kMboxEmptySlot;
}

// Deletes the listed files except `keep`, where an empty `keep` spares none. A failed removal is
// traced and the loop goes on. The caller has to refresh the matching gv_NbMMS count afterwards.
void RemoveMmsFiles(uint8_t directory, const std::string& keep) {
  auto& list = MmsList(directory);
  for (const std::string& name : list) {
    if (!keep.empty() && name == keep) continue;
    const std::string path = DirPath(directory) + "/" + name;
    if (plat::fs::Unlink(path) != 0) MBOX_TRACE("Remove File(%s) error code = %d\n", path.c_str(), kFileError);
    // Called once a file, so that a long run of removals keeps starting the watchdog timer anew.
    din2_29StartWDTTimer();
  }
  // Read again only after the loop, because rebuilding the list inside it would invalidate the
  // iteration. Files that could not be removed show up again.
  ReadDirectory(directory, &list);
}

// Builds the text for a list row. A stored name gets the suffix; an unnamed object gets the
// language text without one.
const char* Shown(const std::string& name, const char* suffix, uint16_t no_name_text) {
  if (name.empty()) {
    const char* t = lk_get_text(no_name_text);
    std::snprintf(g_shown, sizeof g_shown, "%s", t != nullptr ? t : "");
  } else {
    std::snprintf(g_shown, sizeof g_shown, "%s%s", name.c_str(), suffix);
  }
  return g_shown;
}

// Returns the extension in the letter case the old name had, so "a.JPG" keeps ".JPG". It has to
// survive a rename because sms6_ImageTypeOfName chooses the decoder by it.
std::string KeptExtension(const std::string& old) {
  auto ends = [&old](std::string_view e) {
    return old.size() >= e.size() && old.compare(old.size() - e.size(), e.size(), e) == 0;
  };
  for (std::string_view e : {".JPG", ".JEPG", ".jpg", ".jepg"}) {
    if (ends(e)) return std::string(e);
  }
  for (auto [upper, lower] : {std::pair<std::string_view, std::string_view>{".GIF", ".gif"}, {".PNG", ".png"},
                              {".TOY", ".toy"}}) {
    if (ends(upper)) return std::string(upper);
    if (ends(lower)) return std::string(lower);
  }
  return ".gif";
}

}  // namespace

// Slot 3 gives "image03.ani" in its directory. The static buffer is overwritten by the next call,
// so only one image path can be held at a time; melody paths have a buffer of their own.
const char* sms6_ImagePath(uint8_t slot) {
  static char path[64];
  if (slot >= kMboxSlots) return nullptr;
  std::snprintf(path, sizeof path, "%s/image%02u.ani", TFS3FsDirs[6], slot);
  return path;
}

const char* sms6_MelodyPath(uint8_t slot) {
  static char path[64];
  if (slot >= kMboxSlots) return nullptr;
  std::snprintf(path, sizeof path, "%s/melody%02u.mel", TFS3FsDirs[7], slot);
  return path;
}

bool sms6_IsValidObjectName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  // Looks one byte past the limit, which is enough to tell 24 from longer without scanning the
  // whole string.
  const size_t n = strnlen(name, kMboxNameSize + 1);
  if (n > kMboxNameSize) return false;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // sms6_RenameMmsImage makes the name part of a path, so separators and ".." must not get
    // through. Bytes from 0x80 up are accepted.
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return std::strstr(name, "..") == nullptr;
}

// Empties the tables in memory and leaves the files alone. The row lists need no clearing, since
// entries past the counts are not read.
void sms6_ResetMailbox() {
  std::memset(gMboxImageHeaders, 0, sizeof gMboxImageHeaders);
  std::memset(gMboxMelodyHeaders, 0, sizeof gMboxMelodyHeaders);
  for (uint8_t s = 0; s < kMboxSlots; ++s) {
    // Zero is a real slot number: left at 0, the entry of slot 0 would count as used.
    gMboxImageHeaders[s].slot = kMboxEmptySlot;
    gMboxMelodyHeaders[s].slot = kMboxEmptySlot;
    gMboxMelodyHeaders[s].validity = 0xFF;
  }
  gv_NbImage = gv_NbMelody = 0;
  gv_NbMMSImage = gv_NbMMSMelody = gv_NbMMSVoice = 0;
  gv_MboxImageType = 0xFF;
  TsnMboxSaveKind = 0xFF;
  for (auto& l : g_mms) l.clear();
}

// Removes files beside `path` that carry its name plus a dot and twelve lower-case hex digits,
// such as "image03.ani.0123456789ab". The file itself does not match, being 13 characters shorter.
void sms6_RemoveStaleCopies(const char* path) {
  if (path == nullptr) return;
  const std::string full(path);
  const size_t slash = full.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = full.substr(0, slash), name = full.substr(slash + 1);
  // For a file directly under the root the part before the slash is empty, so "/" is opened
  // instead.
  const int fd = plat::fs::OpenDir(folder.empty() ? "/" : folder);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  // Names are collected first and removed after closedir, so the directory does not change while
  // it is being read.
  std::vector<std::string> stale;
  while (const dirent* e = readdir(dir)) {
    const std::string n = e->d_name;
    if (n.size() == name.size() + 13 && n.compare(0, name.size(), name) == 0 && n[name.size()] == '.' &&
        n.find_first_not_of("0123456789abcdef", name.size() + 1) == std::string::npos)
      stale.push_back(n);
  }
  closedir(dir);
  for (const std::string& n : stale) plat::fs::Unlink(folder + "/" + n);
}

// Returns how many slots are used, at most 20. The MMS lists are not read here;
// sms6_ReadMmsDirectories does that.
uint8_t sms6_LoadMailbox() {
  for (uint8_t s = 0; s < kMboxSlots; ++s) {
    sms6_RemoveStaleCopies(sms6_ImagePath(s));
    sms6_RemoveStaleCopies(sms6_MelodyPath(s));
  }
  LoadImages();
  LoadMelodies();
  return static_cast<uint8_t>(gv_NbImage + gv_NbMelody);
}

// Rebuilding the lists invalidates the pointers handed out by sms6_MmsFileName. A directory that
// cannot be opened counts as empty.
void sms6_ReadMmsDirectories() {
  ReadDirectory(kMboxDirVoice, &MmsList(kMboxDirVoice));
  ReadDirectory(kMboxDirImage, &MmsList(kMboxDirImage));
  ReadDirectory(kMboxDirSound, &MmsList(kMboxDirSound));
  gv_NbMMSVoice = static_cast<uint16_t>(MmsList(kMboxDirVoice).size());
  gv_NbMMSImage = static_cast<uint16_t>(MmsList(kMboxDirImage).size());
  gv_NbMMSMelody = static_cast<uint16_t>(MmsList(kMboxDirSound).size());
}

// The pointer leads into the list's own string and lasts until that list is read again.
const char* sms6_MmsFileName(uint8_t directory, uint16_t n) {
  const auto& list = MmsList(directory);
  return n < list.size() ? list[n].c_str() : nullptr;
}

// ---- Headers and pixels -------------------------------------------------------------------

bool sms6_ReadMboxPicture(uint16_t picture, MboxPicture* out) {
  if (picture >= kMboxSlots || out == nullptr) return false;
  // The file goes into a local string, so the pixels in ga_GraphicBuffer2 stay as they are.
  std::string data;
  if (plat::fs::ReadFile(sms6_ImagePath(static_cast<uint8_t>(picture)), &data, kMboxReadLimit) != 0) return false;
  return sms6_ReadPictureHeader(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out);
}

// Takes a slot number, where sms6_GetImageFrame takes a row. The result points into
// ga_GraphicBuffer2 behind the header and lasts until the buffer is used again.
const uint8_t* sms6_LoadMboxImage(uint16_t picture, uint16_t frame, uint32_t* bytes) {
  if (picture >= kMboxSlots || bytes == nullptr) return nullptr;
  std::memset(ga_GraphicBuffer2, 0, sizeof ga_GraphicBuffer2);
  const long n = ReadHead(sms6_ImagePath(static_cast<uint8_t>(picture)), ga_GraphicBuffer2, kMboxReadLimit);
  return n < 0 ? nullptr : sms6_ImageFrameIn(ga_GraphicBuffer2, static_cast<size_t>(n), frame, bytes);
}

const SmsImageHeader* sms6_ReadFixedImageHeader(uint16_t row) {
  // Cleared first, so a row out of range yields a record of zeros and not a null pointer. The
  // record is shared and the next call overwrites it.
  g_fixed_record = SmsImageHeader{};
  MBOX_TRACE("[001] v_FixedIndex[%d]", row);
  if (row >= gv_NbImage) return &g_fixed_record;
  const MboxImageHeader& h = gMboxImageHeaders[gMboxFixedImageList[row]];
  g_fixed_record.x = static_cast<uint16_t>(h.x);
  g_fixed_record.y = static_cast<uint16_t>(h.y);
  g_fixed_record.width = h.width;
  g_fixed_record.height = h.height;
  g_fixed_record.frame_size = h.byte_size;
  g_fixed_record.bit_size = h.bits;
  g_fixed_record.format = h.version;
  g_fixed_record.period = h.frame_time;
  return &g_fixed_record;
}

// Goes from row to slot through gMboxFixedImageList and reads the file anew for each frame. The
// second argument is not used.
const uint8_t* sms6_GetImageFrame(uint16_t row, uint32_t, uint16_t frame) {
  if (row >= gv_NbImage) return nullptr;
  std::memset(ga_GraphicBuffer2, 0, sizeof ga_GraphicBuffer2);
  const long n = ReadHead(sms6_ImagePath(gMboxFixedImageList[row]), ga_GraphicBuffer2, kMboxReadLimit);
  if (n < 0) return nullptr;
  // Byte 18 is the header's `frames` field, traced only when a whole header was read.
  MBOX_TRACE("GET EMS AREA IMAGE FRAME, v_FixedIndex=[%d], nframe=[%d], v_NbFrames=[%d]", row, frame,
             n >= static_cast<long>(kMboxImageHeaderBytes) ? ga_GraphicBuffer2[18] : 0);
  uint32_t bytes = 0;
  return sms6_ImageFrameIn(ga_GraphicBuffer2, static_cast<size_t>(n), frame, &bytes);
}

// ---- Names ----------------------------------------------------------------------------------

const char* sms6_GetMboxImageName(uint16_t row) {
  if (row < gv_NbImage) return Shown(NameOf(gMboxImageHeaders[gMboxFixedImageList[row]].name), ".bmp", kTextNoName);
  const char* mms = sms6_MmsFileName(kMboxDirImage, static_cast<uint16_t>(row - gv_NbImage));
  return mms;
}

const char* sms6_GetMboxMelodyName(uint16_t row) {
  if (row < gv_NbMelody) return Shown(NameOf(gMboxMelodyHeaders[gMboxMelodyList[row]].name), ".imy", kTextNoName);
  return sms6_MmsFileName(kMboxDirSound, static_cast<uint16_t>(row - gv_NbMelody));
}

const char* sms6_GetMboxVoiceName(uint16_t row) { return sms6_MmsFileName(kMboxDirVoice, row); }

// ---- Delete and rename ------------------------------------------------------------------

int sms6_DeleteMboxImage(uint8_t slot) {
  const int r = RemoveIfThere(sms6_ImagePath(slot));
  if (r == kMboxNotFound) return 0;
  if (r != 0) return r;
  LoadImages();
  return 0;
}

// Later rows move down after a removal: with slots 1, 4 and 6 listed, deleting row 1 makes slot 6
// the new row 1. A row out of range returns 0 and changes nothing.
int sms6_DeleteMboxMelody(uint16_t row) {
  if (row >= gv_NbMelody) return 0;
  const int r = RemoveIfThere(sms6_MelodyPath(gMboxMelodyList[row]));
  if (r == kMboxNotFound) return 0;
  if (r != 0) return r;
  LoadMelodies();
  return 0;
}

int sms6_DeleteMmsImage(uint16_t n) {
  const char* name = sms6_MmsFileName(kMboxDirImage, n);
  if (name == nullptr) return 0;
  MBOX_TRACE("DELETE_MMS_IMAGE_INDEX = [%d]", n);
  // `name` points into the list, so the path must be built before the directories are read again.
  const int r = plat::fs::Unlink(DirPath(kMboxDirImage) + "/" + name) == 0 ? 0 : kFileError;
  sms6_ReadMmsDirectories();
  return r;
}

// Reads the whole file, changes the name in its header and writes everything back, so the pixels
// stay as they were. The slot must be in use.
int sms6_RenameMboxImage(uint8_t slot, const char* name) {
  if (slot >= kMboxSlots || gMboxImageHeaders[slot].slot != slot || !sms6_IsValidObjectName(name)) return kFileError;
  std::string data;
  if (plat::fs::ReadFile(sms6_ImagePath(slot), &data, kMboxReadLimit) != 0 || data.size() < kMboxImageHeaderBytes) {
    MBOX_TRACE("OPEN ERR!! err cause = [%d]", kFileError);
    return kFileError;
  }
  MboxImageHeader h;
  std::memcpy(&h, data.data(), sizeof h);
  CopyName(h.name, name);
  if (WriteObject(sms6_ImagePath(slot), &h, sizeof h, reinterpret_cast<const uint8_t*>(data.data()) + sizeof h,
                  data.size() - sizeof h) != 0) {
    MBOX_TRACE("WRITE ERR!! err cause = [%d]", kFileError);
    return kFileError;
  }
  // Changed only once the file is written, so a failed write leaves the table agreeing with the
  // file.
  CopyName(gMboxImageHeaders[slot].name, name);
  return 0;
}

// Does for a melody what sms6_RenameMboxImage does for a picture, but starts from a row.
int sms6_RenameMboxMelody(uint16_t row, const char* name) {
  if (row >= gv_NbMelody || !sms6_IsValidObjectName(name)) return kFileError;
  const uint8_t slot = gMboxMelodyList[row];
  std::string data;
  if (plat::fs::ReadFile(sms6_MelodyPath(slot), &data, kMboxReadLimit) != 0 || data.size() < kMboxMelodyHeaderBytes) {
    MBOX_TRACE("OPEN ERR!! err cause = [%d]", kFileError);
    return kFileError;
  }
  MboxMelodyHeader h;
  std::memcpy(&h, data.data(), sizeof h);
  CopyName(h.name, name);
  if (WriteObject(sms6_MelodyPath(slot), &h, sizeof h, reinterpret_cast<const uint8_t*>(data.data()) + sizeof h,
                  data.size() - sizeof h) != 0) {
    MBOX_TRACE("WRITE ERR!! err cause = [%d]", kFileError);
    return kFileError;
  }
  CopyName(gMboxMelodyHeaders[slot].name, name);
  return 0;
}

// An empty or null name is replaced by the language's default text, which has to pass the same
// name check. The limit of 24 applies without the extension: "pic1.GIF" renamed to "sea" becomes
// "sea.GIF". The list is sorted again afterwards, so the picture may move to another row.
int sms6_RenameMmsImage(uint16_t n, const char* name) {
  const char* old = sms6_MmsFileName(kMboxDirImage, n);
  if (old == nullptr) return kFileError;
  std::string base = name != nullptr ? name : "";
  if (base.empty()) {
    const char* t = lk_get_text(kTextNoNameMms);
    base = t != nullptr ? t : "";
  }
  if (!sms6_IsValidObjectName(base.c_str())) return kFileError;
  const std::string to = base + KeptExtension(old);
  MBOX_TRACE("CHANGE MMS IMAGE INDEX =[%d]", n);
  const std::string dir = DirPath(kMboxDirImage);
  const int r = plat::fs::Rename(dir + "/" + old, dir + "/" + to) == 0 ? 0 : kFileError;
  sms6_ReadMmsDirectories();
  return r;
}

// ---- Delete all -----------------------------------------------------------------------------

uint8_t sms6_IsNothingToDelete(uint16_t kind) {
  const bool mms_wallpaper = sms6_WallpaperKind() == kMboxWallpaperMms;
  if (kind == kMboxKindImages) {
    if (!mms_wallpaper) {
      if (gv_NbImage == 0 && gv_NbMMSImage == 0) return 1;
      // One slot picture and no MMS image: nothing can go if that picture is the wallpaper.
      return gv_NbImage == 1 && gv_NbMMSImage == 0 && gMboxFixedImageList[0] == WallpaperSlot() ? 1 : 0;
    }
    // With an MMS wallpaper, a single MMS image and no slot picture is taken to be the wallpaper
    // itself.
    return gv_NbImage == 0 && gv_NbMMSImage == 1 ? 1 : 0;
  }
  if (kind == kMboxKindVoices) return gv_NbMMSVoice == 0 ? 1 : 0;
  if (kind == kMboxKindMelodies) {
    if (sms6_Ringtone(1) != kMboxRingtoneMms) return gv_NbMelody == 0 && gv_NbMMSMelody == 0 ? 1 : 0;
    return gv_NbMelody == 0 && gv_NbMMSMelody == 1 ? 1 : 0;
  }
  return 0;
}

void sms6_DeleteAllMboxImages() {
  if (sms6_IsNothingToDelete(kMboxKindImages) == 1) return;
  // 0xFF when the wallpaper is no slot picture; it matches no slot, so none is spared.
  const uint8_t keep = WallpaperSlot();
  // Goes over all ten paths and not over the row list, so a file whose header was refused is
  // removed too.
  for (uint8_t s = 0; s < kMboxSlots; ++s) {
    if (s == keep) {
      MBOX_TRACE("NOT DELETE IMAGE = %d", s);
      continue;
    }
    const int r = RemoveIfThere(sms6_ImagePath(s));
    if (r == kMboxNotFound) MBOX_TRACE("File(%s) is not exist.\n", sms6_ImagePath(s));
    else if (r != 0) MBOX_TRACE("Remove File(%s) error code = %d\n", sms6_ImagePath(s), r);
  }
  LoadImages();
}

void sms6_DeleteAllMmsImages() {
  if (sms6_IsNothingToDelete(kMboxKindImages) == 1) return;
  MBOX_TRACE("DELETEALL MMS IMAGE ");
  // Stays empty unless an MMS image is the wallpaper, and RemoveMmsFiles then spares nothing.
  std::string keep;
  if (sms6_WallpaperKind() == kMboxWallpaperMms) {
    keep = WallpaperMmsName();
    MBOX_TRACE("USED MMS IMAGE = [%s]", keep.c_str());
  }
  RemoveMmsFiles(kMboxDirImage, keep);
  gv_NbMMSImage = static_cast<uint16_t>(MmsList(kMboxDirImage).size());
}

void sms6_DeleteAllMboxMelodies() {
  if (sms6_IsNothingToDelete(kMboxKindMelodies) == 1) return;
  const uint8_t keep = RingtoneSlot(1);
  for (uint8_t s = 0; s < kMboxSlots; ++s) {
    if (s == keep) {
      MBOX_TRACE("NOT DELETE MELODY = %d", s);
      continue;
    }
    RemoveIfThere(sms6_MelodyPath(s));
  }
  LoadMelodies();
}

void sms6_DeleteAllMmsMelodies(uint8_t line) {
  if (sms6_IsNothingToDelete(kMboxKindMelodies) == 1) return;
  // The directory is read anew so that the removal works on the present files; if that fails,
  // nothing is deleted.
  if (!ReadDirectory(kMboxDirSound, &MmsList(kMboxDirSound))) {
    MBOX_TRACE("Error : Read  DIR_MMS_MMSSOUND (Mbox_DeleteAllMMSMelody)");
    return;
  }
  const std::string keep = sms6_Ringtone(line) == kMboxRingtoneMms ? RingtoneMmsName(line) : std::string();
  RemoveMmsFiles(kMboxDirSound, keep);
  gv_NbMMSMelody = static_cast<uint16_t>(MmsList(kMboxDirSound).size());
}

void sms6_DeleteAllMmsVoices() {
  if (sms6_IsNothingToDelete(kMboxKindVoices) == 1) return;
  if (!ReadDirectory(kMboxDirVoice, &MmsList(kMboxDirVoice))) {
    MBOX_TRACE("Error : Read  DIR_MMS_VOICE (Mbox_DeleteAllMMSVoice)");
    return;
  }
  // No setting is consulted for voice clips, so the empty name lets all the listed ones go.
  RemoveMmsFiles(kMboxDirVoice, std::string());
  gv_NbMMSVoice = static_cast<uint16_t>(MmsList(kMboxDirVoice).size());
}

// ---- Save -------------------------------------------------------------------------------

int Mbox_UserSaveImage(const MboxImageHeader* header, const uint8_t* data, uint8_t* slot) {
  if (header == nullptr || data == nullptr || slot == nullptr) return kFileError;
  MBOX_TRACE("[Mbox_UserSaveImage] gv_MboxImageType=%x", gv_MboxImageType);
  MboxImageHeader h = *header;
  const bool animation = h.frame_time != kMboxStill && h.frame_time != 0;
  // An animation is stored as four frames whatever count the caller gave, which matches the
  // quarter shares used when it is read.
  if (animation) h.frames = kMboxAnimationFrames;
  uint8_t s = *slot;
  if (s == kMboxEmptySlot) {
    for (uint8_t i = 0; i < kMboxSlots && s == kMboxEmptySlot; ++i) {
      if (gMboxImageHeaders[i].slot != i) s = i;
    }
  }
  // Also reached when all ten slots are used, as s is then still 0xFF.
  if (s >= kMboxSlots) return kFileError;
  MBOX_TRACE("[Mbox_UserSaveImage] gv_ImageNumber=%d, v_SaveIndex=%d", gv_NbImage, s);
  h.slot = s;
  // The field has a meaning in memory only, so the caller's value is not written to the file.
  h.data = 0;
  // The pixels are bounded before anything is written: byte size bytes,
  // the four frames together for an animation.
  if (!sms6_ImageHeaderFits(h, h.byte_size)) return kFileError;
  const int r = WriteObject(sms6_ImagePath(s), &h, sizeof h, data, h.byte_size);
  MBOX_TRACE("ret= %d", r);
  if (r != 0) return r;
  *slot = s;
  LoadImages();
  gv_MboxImageType = 0xFF;
  return 0;
}

// Stores a melody under the same slot rules as Mbox_UserSaveImage. A used slot is simply replaced
// by the write below; the branch for it just traces.
int sms6_SaveMboxObject(const MboxMelodyHeader* header, const uint8_t* data, uint8_t* slot) {
  if (header == nullptr || data == nullptr || slot == nullptr) return kFileError;
  MboxMelodyHeader h = *header;
  uint8_t s = *slot;
  if (s == kMboxEmptySlot) {
    for (uint8_t i = 0; i < kMboxSlots && s == kMboxEmptySlot; ++i) {
      if (gMboxMelodyHeaders[i].slot != i) s = i;
    }
  } else if (s < kMboxSlots && gMboxMelodyHeaders[s].slot == s) {
    MBOX_TRACE("OVERWRITE");
    MBOX_TRACE("DELETE MELODY [1] Index = %d", s);
  }
  if (s >= kMboxSlots) {
    MBOX_TRACE("FILE NOT OPEN");
    return kFileError;
  }
  h.slot = s;
  h.data = 0;
  // 0xFF marks an invalid header and would be refused by the next check, so it is turned into 0.
  if (h.validity == 0xFF) h.validity = 0;
  if (!sms6_MelodyHeaderFits(h, h.length)) return kFileError;
  MBOX_TRACE("SAVE LOCATION [%d]", s);
  MBOX_TRACE("SAVE NAME[%s]", NameOf(h.name).c_str());
  const int r = WriteObject(sms6_MelodyPath(s), &h, sizeof h, data, h.length);
  if (r != 0) {
    MBOX_TRACE("FILE ERR [%d]", r);
    return r;
  }
  *slot = s;
  // The table is read back from the files, so it shows what was stored and the rows are
  // renumbered.
  LoadMelodies();
  TsnMboxSaveKind = 0xFF;
  return 0;
}

extern "C" uint16_t Mbox_GetVoiceNameIndex(const char* name) {
  // 0 is returned both for the first clip and for a name that is null or not listed.
  uint16_t index = 0;
  if (name != nullptr) {
    const auto& list = MmsList(kMboxDirVoice);
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] == name) index = static_cast<uint16_t>(i);
    }
  }
  MBOX_TRACE("RETURN INDEX = [%d]", index);
  return index;
}

// ---- Settings, positions, symbols ---------------------------------------------------------

uint8_t sms6_WallpaperKind() {
  const uint8_t* b = Block(eep::block::HEE_SETTINGS_LCD);
  // A missing block gives 0, which lies below the slot kinds and is not the MMS kind.
  return b != nullptr ? b[0] : 0;
}

uint8_t sms6_Ringtone(uint8_t line) {
  const uint8_t* b = Block(eep::block::HEE_SOUNDSET_BITFIELDS);
  // 0xFF cannot come out of six bits and means neither an MMS sound nor a slot.
  if (b == nullptr) return 0xFF;
  if (line == 2) return static_cast<uint8_t>(((b[0] & 0x03) << 4) | (b[1] >> 4));
  return static_cast<uint8_t>(b[0] >> 2);
}

bool sms6_IsRingtoneMmsSound(uint8_t line, const char* name) {
  // An empty name is refused first, since a missing block also reads as an empty name and would
  // compare equal.
  return name != nullptr && name[0] != '\0' && sms6_Ringtone(line) == kMboxRingtoneMms && RingtoneMmsName(line) == name;
}

// The reverse of gMboxFixedImageList: with slots 2 and 7 listed, 7 gives row 1. An unused slot
// gives kMboxNoIndex.
uint16_t sms6_FixedImageListIndex(uint8_t slot) {
  for (uint8_t i = 0; i < gv_NbImage; ++i) {
    if (gMboxFixedImageList[i] == slot) {
      MBOX_TRACE("LIST_INDEX = [%d]", i);
      return i;
    }
  }
  return kMboxNoIndex;
}

// Gives the wallpaper's row in the combined list: the slot's row, or for an MMS image its place
// plus gv_NbImage. A file no longer listed, or a kind that is neither, gives kMboxNoIndex.
uint16_t sms6_GetWallpaperIndex() {
  const uint8_t kind = sms6_WallpaperKind();
  if (kind >= kMboxWallpaperFirstSlot && kind <= kMboxWallpaperLastSlot) return sms6_FixedImageListIndex(WallpaperSlot());
  if (kind == kMboxWallpaperMms) {
    const uint8_t* d = Block(eep::block::HEE_WALLPAPER_DIR_NAME);
    MBOX_TRACE("DIR_NUMBER = [%d]", d != nullptr ? d[0] : 0);
    const int i = IndexOf(MmsList(kMboxDirImage), WallpaperMmsName());
    if (i >= 0) return static_cast<uint16_t>(gv_NbImage + i);
  }
  return kMboxNoIndex;
}

uint8_t sms6_ImageSymbol(uint16_t row) {
  // Kinds below the first slot kind have no row, so the lookup is skipped.
  if (sms6_WallpaperKind() < kMboxWallpaperFirstSlot) return kMboxSymbolPlain;
  return row == sms6_GetWallpaperIndex() ? kMboxSymbolInUse : kMboxSymbolPlain;
}

uint16_t Mbox_IsUseAsRingtone() {
  const uint8_t r = sms6_Ringtone(1);
  uint16_t at = kMboxNoIndex;
  if (r == kMboxRingtoneMms) {
    const std::string name = RingtoneMmsName(1);
    if (name.empty()) {
      MBOX_TRACE("Read Error : MMS sound file name in(Mbox_IsUseAsRingtone)");
    } else {
      const int i = IndexOf(MmsList(kMboxDirSound), name);
      if (i >= 0) at = static_cast<uint16_t>(gv_NbMelody + i);
    }
  } else {
    const uint8_t slot = RingtoneSlot(1);
    for (uint8_t i = 0; i < gv_NbMelody; ++i) {
      if (gMboxMelodyList[i] == slot) at = i;
    }
  }
  MBOX_TRACE("Mbox_IsUseAsRingtone : %d", at);
  return at;
}

uint8_t sms6_MelodySymbol(uint16_t row) { return row == Mbox_IsUseAsRingtone() ? kMboxSymbolInUse : kMboxSymbolPlain; }

// Gives the name for a wallpaper kind passed in, not for the one now set. Kind 7 gives the name in
// slot 2, without a suffix; an unnamed picture or another kind gives an empty text.
const char* sms6_GetMmsValueText(uint8_t kind) {
  MBOX_TRACE("flash_index= [%d]", kind);
  g_shown[0] = '\0';
  if (kind >= kMboxWallpaperFirstSlot && kind <= kMboxWallpaperLastSlot) {
    const uint8_t slot = static_cast<uint8_t>(kind - kMboxWallpaperFirstSlot);
    if (slot < kMboxSlots) std::snprintf(g_shown, sizeof g_shown, "%s", NameOf(gMboxImageHeaders[slot].name).c_str());
  } else if (kind == kMboxWallpaperMms) {
    // The stored name may have 45 characters, so it is cut to the 31 that fit before the
    // terminator.
    std::snprintf(g_shown, sizeof g_shown, "%s", WallpaperMmsName().substr(0, kShownNameSize - 1).c_str());
  }
  MBOX_TRACE("MMS VALUE TEXT = [%s]", g_shown);
  return g_shown;
}

// Takes a row and accepts 1 to 649 bytes of pixels. The frame time is not looked at here, unlike
// in sms6_EmsPictureList.
bool sms6_IsEmsPicture(uint16_t position) {
  if (position >= gv_NbImage) return false;
  const MboxImageHeader& h = gMboxImageHeaders[gMboxFixedImageList[position]];
  return h.byte_size >= 1 && h.byte_size <= kMboxMaxEmsPictureBytes && h.not_ems == 0 && h.version == 1;
}

// Fills `out` with slot numbers, not rows, and returns how many. Entries past that count are left
// as they were.
uint8_t sms6_AnimationList(uint8_t out[kMboxSlots]) {
  uint8_t n = 0;
  for (uint8_t i = 0; i < gv_NbImage; ++i) {
    const MboxImageHeader& h = gMboxImageHeaders[gMboxFixedImageList[i]];
    if (h.frame_time != 0 && h.frame_time != kMboxStill && h.not_ems == 0 && h.byte_size != 0) out[n++] = h.slot;
  }
  return n;
}

// Takes still pictures only, so no slot appears both here and in sms6_AnimationList.
uint8_t sms6_EmsPictureList(uint8_t out[kMboxSlots]) {
  uint8_t n = 0;
  for (uint8_t i = 0; i < gv_NbImage; ++i) {
    const MboxImageHeader& h = gMboxImageHeaders[gMboxFixedImageList[i]];
    if (h.frame_time == kMboxStill && h.not_ems == 0 && h.byte_size >= 1 && h.byte_size <= kMboxMaxEmsPictureBytes &&
        h.version == 1)
      out[n++] = h.slot;
  }
  return n;
}

// Accepts 1 to 999 bytes of melody data, unless the header keeps the melody off the list.
bool sms6_IsEmsMelody(uint16_t row) {
  if (row >= gv_NbMelody) return false;
  const MboxMelodyHeader& h = gMboxMelodyHeaders[gMboxMelodyList[row]];
  return h.length >= 1 && h.length <= kMboxMaxEmsMelodyLength && h.not_listed == 0;
}

// Tests by row but hands out slot numbers, as the picture lists do.
uint8_t sms6_EmsMelodyList(uint8_t out[kMboxSlots]) {
  uint8_t n = 0;
  for (uint8_t i = 0; i < gv_NbMelody; ++i) {
    if (sms6_IsEmsMelody(i)) out[n++] = gMboxMelodyList[i];
  }
  return n;
}

namespace {
// The slots start empty.
[[maybe_unused]] const bool g_empty_at_start = [] {
  // Runs before main, after the objects defined above it in this file, so g_mms is already built
  // when it is cleared. Without it the zeroed tables would show slot 0 as used until the first
  // load.
  sms6_ResetMailbox();
  return true;
}();
}  // namespace
