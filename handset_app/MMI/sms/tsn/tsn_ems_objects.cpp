#include "handset_app/MMI/sms/tsn/tsn_ems_objects.h"

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/sms/tsn/tsn_trace.h"
#include "platform/fs/root_fs.h"

TsnLookImage TsnCurrentPicture{};
TsnMelodyRecord TsnCurrentMelody{};

namespace {

std::vector<uint8_t> g_picture;  // the current picture's page-format frames
std::vector<uint8_t> g_melody;   // the current melody's bytes
std::vector<uint8_t> g_mbox_melody;

bool Bounded(uint16_t width, uint16_t height) {
  return width != 0 && height != 0 && width <= kTsnMaxPictureSide && height <= kTsnMaxPictureSide;
}

}  // namespace

uint32_t tsn_PageBytes(uint16_t width, uint16_t height) { return static_cast<uint32_t>(width) * ((height + 7u) / 8u); }

uint32_t tsn_RowBytes(uint16_t width, uint16_t height) { return (static_cast<uint32_t>(width) * height + 7u) / 8u; }

void tsn_PageToRows(const uint8_t* page, uint16_t width, uint16_t height, uint8_t* rows) {
  std::memset(rows, 0, tsn_RowBytes(width, height));
  uint32_t i = 0;
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column, ++i) {
      if ((page[row / 8 * width + column] >> (row % 8)) & 1) rows[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
  }
}

void tsn_RowsToPage(const uint8_t* rows, uint16_t width, uint16_t height, uint8_t* page) {
  std::memset(page, 0, tsn_PageBytes(width, height));
  uint32_t i = 0;
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column, ++i) {
      if (rows[i / 8] & (0x80 >> (i % 8))) page[row / 8 * width + column] |= static_cast<uint8_t>(1u << (row % 8));
    }
  }
}

bool tsn_TakeEnginePicture(const TsnEnginePicture& p) {
  // The size is bounded before the buffer is sized.
  if (p.rows == nullptr || !Bounded(p.width, p.height)) return false;
  const uint32_t bytes = tsn_PageBytes(p.width, p.height);
  g_picture.assign(bytes, 0);
  tsn_RowsToPage(p.rows, p.width, p.height, g_picture.data());
  TsnCurrentPicture = TsnLookImage{static_cast<int16_t>(64 - p.width / 2), static_cast<int16_t>(55 - p.height / 2),
                                   p.width, p.height, static_cast<uint16_t>(bytes), 1, 1, g_picture.data(),
                                   kTsnStillFrameTime, 1};
  gv_MboxImageType = kTsnTakenPicture;
  return true;
}

bool tsn_TakeEngineAnimation(const TsnEngineAnimation& a) {
  if (a.rows == nullptr || !Bounded(a.width, a.height) || a.frames == 0 || a.frames > kTsnAnimationFrames) return false;
  const uint32_t page = tsn_PageBytes(a.width, a.height), rows = tsn_RowBytes(a.width, a.height);
  if (page * kTsnAnimationFrames > 0xFFFF) return false;
  g_picture.assign(page * a.frames, 0);
  for (uint8_t f = 0; f < a.frames; ++f) tsn_RowsToPage(a.rows + f * rows, a.width, a.height, g_picture.data() + f * page);
  TsnCurrentPicture = TsnLookImage{static_cast<int16_t>(64 - a.width / 2), static_cast<int16_t>(65 - a.height / 2),
                                   a.width, a.height, static_cast<uint16_t>(page), 1, 1, g_picture.data(),
                                   static_cast<int16_t>(a.frame_time & 0x7FFF), a.frames};
  gv_MboxImageType = kTsnTakenAnimation;
  return true;
}

void tsn_TakeEngineMelody(const TsnEngineMelody& m, uint8_t) {
  if (m.format != kTsnSoundImelody && m.format != kTsnSoundPredefined) return;
  if (m.data == nullptr && m.length != 0) return;
  TsnMboxSaveKind = m.format == kTsnSoundImelody ? kTsnSaveImelody : kTsnSavePredefinedSound;
  g_melody.assign(m.data, m.data + m.length);
  TsnCurrentMelody = TsnMelodyRecord{g_melody.data(), m.length, 1, m.format};
}

uint32_t tsn_AnimationTicks(uint32_t ms) {
  return static_cast<uint32_t>(static_cast<uint64_t>(ms) * 10000 / 78125) + (ms % 125 != 0 ? 1 : 0);
}

int sms6_SaveCurrentPicture(uint8_t slot, const char* name) {
  if (gv_MboxImageType != kTsnTakenPicture && gv_MboxImageType != kTsnTakenAnimation) return -1;
  if (name != nullptr && name[0] != '\0' && !sms6_IsValidObjectName(name)) return -1;
  const TsnLookImage& p = TsnCurrentPicture;
  const bool animation = gv_MboxImageType == kTsnTakenAnimation;
  MboxImageHeader h{};
  h.x = p.x;
  h.y = p.y;
  h.width = p.width;
  h.height = p.height;
  h.bits = 1;
  h.version = 1;
  h.slot = kMboxEmptySlot;
  if (name != nullptr) std::memcpy(h.name, name, strnlen(name, sizeof h.name));
  std::vector<uint8_t> data(p.frames, p.frames + static_cast<size_t>(p.frame_bytes) * (animation ? p.frame_count : 1));
  if (animation) {
    // Four frames always: a shorter animation repeats its last one.
    data.resize(static_cast<size_t>(p.frame_bytes) * kTsnAnimationFrames);
    for (uint8_t f = p.frame_count; f < kTsnAnimationFrames; ++f)
      std::memcpy(data.data() + f * p.frame_bytes, p.frames + (p.frame_count - 1) * p.frame_bytes, p.frame_bytes);
    h.byte_size = static_cast<uint16_t>(p.frame_bytes * kTsnAnimationFrames);
    h.frames = kTsnAnimationFrames;
    h.frame_time = static_cast<uint16_t>(p.frame_time);
  } else {
    h.byte_size = p.frame_bytes;
    h.frame_time = kMboxStill;
  }
  uint8_t s = slot;
  return Mbox_UserSaveImage(&h, data.data(), &s);
}

int sms6_SaveCurrentMelody(uint8_t slot, const char* name) {
  if (TsnMboxSaveKind != kTsnSaveImelody && TsnMboxSaveKind != kTsnSavePredefinedSound) return -1;
  if (name != nullptr && name[0] != '\0' && !sms6_IsValidObjectName(name)) return -1;
  MboxMelodyHeader h{};
  h.validity = 0;
  h.format = TsnCurrentMelody.format;
  h.length = TsnCurrentMelody.length;
  h.one = 1;
  h.slot = kMboxEmptySlot;
  if (name != nullptr) std::memcpy(h.name, name, strnlen(name, sizeof h.name));
  uint8_t s = slot;
  return sms6_SaveMboxObject(&h, TsnCurrentMelody.data, &s);
}

int tsn_MakeEngineMelody(uint8_t index, DevicePredefinedSound* out) {
  TSN_TRACE("EMS_BASETYPE_USERSOUND");
  if (out == nullptr || index >= gv_NbMelody) return 0;
  std::string file;
  if (plat::fs::ReadFile(sms6_MelodyPath(gMboxMelodyList[index]), &file, kMboxReadLimit) != 0 ||
      file.size() < kMboxMelodyHeaderBytes)
    return 0;
  MboxMelodyHeader h;
  std::memcpy(&h, file.data(), sizeof h);
  // The header is checked against the bytes read.
  if (!sms6_MelodyHeaderFits(h, file.size() - kMboxMelodyHeaderBytes)) return 0;
  g_mbox_melody.assign(file.begin() + kMboxMelodyHeaderBytes, file.end());
  const bool imelody = h.format == kMboxMelodyImelody;
  TSN_TRACE("MODE = %d", h.format);
  out->kind = imelody ? kTsnSoundImelody : kTsnSoundPredefined;
  // A sound's record is four bytes; a shorter file gives what it holds.
  out->length = imelody ? h.length : static_cast<uint16_t>(h.length < 4 ? h.length : 4);
  out->data = g_mbox_melody.data();
  return 1;
}
