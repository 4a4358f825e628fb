/*
 * Turns a raw or an encoded picture into the wallpaper file and its settings, and fills the
 * six-row details page of a mailbox object. sms6_SetWallpaper checks the request or has it
 * decoded, then both ways meet in WriteWallpaper, which replaces the file first and saves the
 * settings only after that worked. sms6_IsWallpaper later compares a file name and directory with
 * those saved settings. sms6_BuildDetails stands apart from this: it reads the mailbox lists and
 * headers in memory and asks the file system only for the sizes of MMS files.
 */
#include "handset_app/MMI/mbox/mbox_wallpaper.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "handset_app/MMI/mbox/mbox_image.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/mbox/mbox_trace.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/files/ffs.h"
#include "handset_app/uitexts/lk_texts.h"
#include "platform/fs/root_fs.h"

namespace {

constexpr int kError = -1;
// Counts the closing zero, so a stored name holds at most 44 bytes.
constexpr size_t kWallpaperNameSize = 45;
constexpr uint16_t kTextName = 2605, kTextSize = 2606, kTextResolution = 2607, kTextFormat = 2608,
                   kTextPixels = 2610, kTextImelody = 2614, kTextSmaf = 2615, kTextMidi = 2616, kTextAmr = 2617,
                   kTextKb = 2061, kTextB = 2062, kTextNoName = 1371;

// High byte first whatever the processor's order: 0x1234 is stored as 12 34.
void Be16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Be32(uint8_t* p, uint32_t v) {
  Be16(p, static_cast<uint16_t>(v >> 16));
  Be16(p + 2, static_cast<uint16_t>(v));
}

constexpr uint16_t kMboxWhite = 0xFFFF;

// Two bytes a pixel, so 128 x 96 takes 24576. Widening before the multiplication keeps two large
// 16-bit sides from overflowing int.
uint32_t FrameBytes(uint16_t width, uint16_t height) { return static_cast<uint32_t>(width) * height * 2; }

// Sets settings bytes in the RAM image and saves the block.
void SaveBlock(uint16_t id, const void* data, size_t bytes) {
  uint16_t offset = 0, size = 0;
  if (!eep::LocateBlock(id, &offset, &size)) return;
  const uint8_t* now = hfd2_30ReadBlockNameInRamImage(id);
  if (now == nullptr) return;
  // Works on a copy of the whole block, so bytes past the ones being set keep their present values
  // when the block is saved back.
  std::string b(reinterpret_cast<const char*>(now), size);
  std::memcpy(b.data(), data, bytes < size ? bytes : size);
  hfd2_31SaveBlockNameInRamImage(id, reinterpret_cast<uint8_t*>(b.data()));
}

// Never null, because the callers build std::string from the result.
const char* Text(uint16_t id) {
  const char* t = lk_get_text(id);
  return t != nullptr ? t : "";
}

// A text too long for its row is cut, still with its closing zero.
void Row(MboxDetails* d, size_t row, uint16_t attribute, const std::string& text) {
  d->attributes[row] = attribute;
  std::snprintf(d->texts[row], kMboxDetailTextSize, "%s", text.c_str());
}

std::string Label(uint16_t id) { return std::string(" ") + Text(id) + " :"; }

std::string Kb(uint32_t kb) { return std::to_string(kb) + " " + Text(kTextKb); }

bool EndsWith(const std::string& s, std::string_view e) {
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// Answers 0 both for an index without a name and for a file that cannot be examined.
uint32_t MmsFileBytes(uint8_t directory, uint16_t n) {
  const char* name = sms6_MmsFileName(directory, n);
  if (name == nullptr) return 0;
  struct stat st {};
  if (plat::fs::Stat(std::string(TFS3FsDirs[directory]) + "/" + name, &st) != 0) return 0;
  return static_cast<uint32_t>(st.st_size);
}

}  // namespace

namespace {

// The header of the wallpaper file.
struct Header {
  uint16_t width, height;
  // One frame's bytes for an animation; for a still picture the size given in the request. A still
  // picture also has frame_time and frames at 0.
  uint32_t byte_size;
  uint16_t frame_time, frames;
  uint8_t flag, image_type;
};

// Writes the header and pixels beside the old file and renames it over it;
// then the settings: the wallpaper kind, and with a name its directory and
// name.
int WriteWallpaper(const Header& h, const uint8_t* pixels, size_t bytes, const MboxWallpaperRequest& r,
                   uint8_t directory) {
  // Starts zeroed, so the bytes between the fields set below are written as 0. The pixels follow
  // directly after these kMboxWallpaperHeaderBytes.
  uint8_t header[kMboxWallpaperHeaderBytes] = {};
  Be16(header + 4, h.width);
  Be16(header + 6, h.height);
  Be32(header + 8, h.byte_size);
  header[12] = kMboxWallpaperBits;
  header[13] = kMboxWallpaperVersion;
  Be16(header + 20, h.frame_time);
  Be16(header + 70, h.frames);
  header[72] = h.flag;
  header[73] = h.image_type;
  sms6_RemoveStaleCopies(kMboxWallpaperFile);
  std::string file(reinterpret_cast<const char*>(header), sizeof header);
  file.append(reinterpret_cast<const char*>(pixels), bytes);
  // A failure returns before any setting is touched, so the settings go on describing the old
  // file.
  if (plat::fs::ReplaceFile(kMboxWallpaperFile, file, 0644) != 0) return kError;
  const uint8_t kind = r.kind;
  SaveBlock(eep::block::HEE_SETTINGS_LCD, &kind, 1);
  if (r.name != nullptr && r.name[0] != '\0') {
    // The zeroed array is saved at full length, so nothing of a longer earlier name remains behind
    // a shorter new one.
    char name[kWallpaperNameSize] = {};
    std::memcpy(name, r.name, strnlen(r.name, sizeof name - 1));
    SaveBlock(eep::block::HEE_WALLPAPER_DIR_NAME, &directory, 1);
    SaveBlock(eep::block::HEE_WALLPAPER_FILE_NAME, name, sizeof name);
  }
  return 0;
}

// An encoded picture decoded to fit 128 x 96: a GIF of several frames as
// an animation of at most 18 frames, anything else as one still frame;
// transparent pixels white. The pixels are decoded into a buffer of their
// own; the caller's image is never changed. A frame that cannot be decoded
// leaves the old file and the settings as they were.
int EncodedWallpaper(const MboxWallpaperRequest& r, uint8_t directory) {
  MboxImage image;
  if (!image.Open(r.image_type, r.data, r.size)) {
    MBOX_TRACE("MMI MBOX> wallpaper of type %u not decoded", r.image_type);
    return kError;
  }
  uint16_t w = 0, h = 0;
  sms6_FitSize(image.width(), image.height(), kMboxWallpaperMaxWidth, kMboxWallpaperMaxHeight, &w, &h);
  const uint32_t frame = FrameBytes(w, h);
  const bool animated = image.type() == kMboxImageTypeGif && image.frames() > 1;
  // A longer GIF keeps its first frames: of 30, frames 0 to 17 are decoded.
  const uint16_t n = animated ? std::min<uint16_t>(image.frames(), kMboxWallpaperMaxFrames) : 1;
  // Frames lie one after another without gaps; frame f starts at f * frame.
  std::vector<uint8_t> pixels(static_cast<size_t>(frame) * n);
  for (uint16_t f = 0; f < n; ++f) {
    MBOX_TRACE("vl_Frame : 0x%x", f + 1);
    if (!image.Decode(f, w, h, pixels.data() + static_cast<size_t>(f) * frame, frame, kMboxWhite)) return kError;
  }
  Header hd{w, h, r.size, 0, 0, 1, r.image_type};
  if (animated) {
    hd.byte_size = frame;
    // The first frame's delay sets the pace of the whole animation, raised to the minimum if
    // shorter.
    hd.frame_time = std::max(sms6_FrameTimeOfDelay(image.Delay(0)), kMboxWallpaperMinFrameTime);
    hd.frames = n;
  }
  return WriteWallpaper(hd, pixels.data(), pixels.size(), r, directory);
}

}  // namespace

int sms6_SetWallpaper(const MboxWallpaperRequest& r, uint8_t directory, uint8_t mode) {
  if (mode == kMboxWallpaperEncoded) return EncodedWallpaper(r, directory);
  if (mode != kMboxWallpaperRaw) return kError;
  // A frame count of 0 is taken as a single still picture.
  const uint16_t frames = r.frames == 0 ? 1 : r.frames;
  if (r.data == nullptr || r.width == 0 || r.width > kMboxWallpaperMaxWidth || r.height == 0 ||
      r.height > kMboxWallpaperMaxHeight || frames > kMboxWallpaperMaxFrames)
    return kError;
  const uint32_t frame = FrameBytes(r.width, r.height);
  const uint64_t pixels = static_cast<uint64_t>(frame) * frames;
  // WriteWallpaper reads exactly this many bytes from r.data, so a shorter buffer must be refused
  // here. A longer one is accepted and its excess left out of the file.
  if (frame > kMboxGraphicBufferBytes || r.size < pixels) return kError;
  Header hd{r.width, r.height, frames > 1 ? frame : r.size, 0, 0, mode, r.image_type};
  if (frames > 1) {
    hd.frame_time = r.frame_time < kMboxWallpaperMinFrameTime ? kMboxWallpaperMinFrameTime : r.frame_time;
    hd.frames = frames;
  }
  return WriteWallpaper(hd, r.data, static_cast<size_t>(pixels), r, directory);
}

uint8_t sms6_IsWallpaper(const char* name, uint8_t directory) {
  // For kinds below kMboxWallpaperFromFile the name block may still hold an earlier file's name,
  // so the kind is tested before the names are compared.
  if (name == nullptr || sms6_WallpaperKind() < kMboxWallpaperFromFile) return 0;
  const uint8_t* stored = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_WALLPAPER_FILE_NAME);
  const uint8_t* dir = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_WALLPAPER_DIR_NAME);
  if (stored == nullptr || dir == nullptr) return 0;
  // The length is bounded because the block need not contain a closing zero.
  const std::string s(reinterpret_cast<const char*>(stored), strnlen(reinterpret_cast<const char*>(stored), kWallpaperNameSize));
  // The directory must match too, since the same file name can occur in two directories.
  return s == name && dir[0] == directory ? 1 : 0;
}

void sms6_BuildDetails(MboxDetails* d, uint16_t kind, uint16_t row) {
  if (d == nullptr) return;
  std::memset(d, 0, sizeof *d);
  d->rows = 6;
  std::string name, size, format_label, format;
  if (kind == kMboxDetailsPicture) {
    format_label = Label(kTextResolution);
    // Rows below gv_NbImage are fixed pictures, reached through the list because a position is not
    // a slot number. Later rows are MMS images: with 10 fixed pictures, row 12 is MMS image 2.
    if (row < gv_NbImage) {
      const MboxImageHeader& h = gMboxImageHeaders[gMboxFixedImageList[row]];
      const std::string n(h.name, strnlen(h.name, sizeof h.name));
      name = n.empty() ? Text(kTextNoName) : n + ".bmp";
      const uint32_t area = static_cast<uint32_t>(h.width) * h.height;
      // area / 500 is area * 2 bytes / 1000. A 80 x 60 picture has 4800 pixels and shows 9 in the
      // larger unit; 16 x 16 gives 0 there and so shows 512 bytes.
      size = area / 500 != 0 ? Kb(area / 500) : std::to_string(area * 2) + " " + Text(kTextB);
      format = std::to_string(h.width) + "*" + std::to_string(h.height) + " " + Text(kTextPixels);
    } else {
      const uint16_t n = static_cast<uint16_t>(row - gv_NbImage);
      const char* file = sms6_MmsFileName(kMboxDirImage, n);
      name = file != nullptr ? file : "";
      size = Kb(MmsFileBytes(kMboxDirImage, n) / 1000);
    }
  } else if (kind == kMboxDetailsSound || kind == kMboxDetailsVoice) {
    const uint8_t dir = kind == kMboxDetailsSound ? kMboxDirSound : kMboxDirVoice;
    const char* file = sms6_MmsFileName(dir, row);
    name = file != nullptr ? file : "";
    const uint32_t kb = MmsFileBytes(dir, row) / 1000;
    // The division rounds down, 2999 bytes giving 2, and a result of 0 is shown as 1.
    size = Kb(kb == 0 ? 1 : kb);
    format_label = Label(kTextFormat);
    if (kind == kMboxDetailsVoice) {
      format = Text(kTextAmr);
    } else if (EndsWith(name, ".mmf")) {
      format = Text(kTextSmaf);
    } else if (EndsWith(name, ".imy") || EndsWith(name, ".mel")) {
      format = Text(kTextImelody);
    } else if (EndsWith(name, ".mid") || EndsWith(name, ".midi")) {
      format = Text(kTextMidi);
    }
  } else {
    format_label = Label(kTextFormat);
    // Only fixed melodies are described here; for a row past them the values stay empty under
    // their labels.
    if (row < gv_NbMelody) {
      const MboxMelodyHeader& h = gMboxMelodyHeaders[gMboxMelodyList[row]];
      const std::string n(h.name, strnlen(h.name, sizeof h.name));
      name = n.empty() ? Text(kTextNoName) : n + ".imy";
      size = h.length >= 1000 ? Kb(h.length / 1000u) : std::to_string(h.length) + " " + Text(kTextB);
      format = Text(h.format == kMboxMelodyImelody ? kTextImelody : kTextSmaf);
    }
  }
  // Labels take the even rows and each value the odd row after its label.
  Row(d, 0, kMboxDetailLabel, Label(kTextName));
  Row(d, 1, kMboxDetailValue, name);
  Row(d, 2, kMboxDetailLabel, Label(kTextSize));
  Row(d, 3, kMboxDetailValue, size);
  Row(d, 4, kMboxDetailLabel, format_label);
  Row(d, 5, kMboxDetailValue, format);
}
