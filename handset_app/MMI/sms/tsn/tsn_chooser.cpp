#include "handset_app/MMI/sms/tsn/tsn_chooser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/sms/tsn/tsn_device.h"
#include "handset_app/MMI/sms/tsn/tsn_display.h"
#include "handset_app/MMI/sms/tsn/tsn_ems_objects.h"
#include "handset_app/MMI/sms/tsn/tsn_trace.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/uitexts/lk_texts.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"
#include "platform/fs/root_fs.h"

TsnChooserState TsnChooser{};

namespace {

constexpr int16_t kAreaY = 20, kAreaHeight = 90;
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint8_t kNameFont = 4;
constexpr int16_t kOneLineY = 96, kOneLineHeight = 14, kTwoLinesY = 82, kTwoLinesHeight = 28;
constexpr uint16_t kNameOptions = 6;
constexpr uint16_t kSoftkeyOk = 47, kSoftkeyExit = 46, kSoftkeySave = 103, kSoftkeyExitAnimation = 107;
constexpr uint16_t kNoNameText = 1371;
constexpr uint8_t kNoNameFont = 7;
constexpr int16_t kNoNameY = 94, kNoNameHeight = 16;
constexpr uint8_t kMono = 1, kRasterInk = 0;
constexpr int16_t kShowCentreY = 63;
constexpr uint32_t kAnimationTicks = 64;
constexpr uint8_t kSoftkeySelector = 0;

// Row-major frames handed to the engine: one block a kind, kept until the
// next object of that kind is made (the engine copies what it inserts).
uint8_t g_picture_rows[kMboxGraphicBufferBytes];
uint8_t g_animation_rows[kTsnPredefinedAnimations][kTsnAnimationFrames * 32];
uint8_t g_mbox_animation_rows[kMboxGraphicBufferBytes];

void Clear() { FillBoxColorInvalid(0, kAreaY, kLcdWidth, kAreaHeight, kWhite); }

void Draw(const LkImageFrame& image, int16_t x, int16_t y) {
  lk4_8GraphicWindow(0, x, y, static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height), image.size,
                     image.bit_size, image.format, image.bitmap, kRasterInk, 0);
}

// A name on one line below the object, or on two when it is wider than
// the screen.
void Name(uint16_t id) {
  const char* text = lk_get_text(id);
  if (text == nullptr) return;
  const auto length = static_cast<uint16_t>(std::strlen(text));
  const int width = CountImagLength(text, length, kNameFont);
  if (width < kLcdWidth + 1) {
    lk4_10WriteWindow1(0, kOneLineY, kLcdWidth, kOneLineHeight, kNameFont, text, length, kNameOptions, 0, 0, 0);
  } else {
    lk4_10WriteWindow1(0, kTwoLinesY, kLcdWidth, kTwoLinesHeight, kNameFont, text, length, kNameOptions, 0, 0, 0);
  }
}

// "OK" with the position of the row among `count`.
void Position(uint8_t row, uint8_t count) {
  char text[12];
  std::snprintf(text, sizeof text, "%d/%d", row + 1, count);
  Reg_Draw_Softkey(lk_get_sofk(kSoftkeyOk), 0, "", 0, text, 0, 0);
}

void RefreshIfAllowed() {
  if ((TsnDisplayState.refreshEnabled & 0x0F) != 0) lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
}

// Frame f of the current picture, copied into the graphic buffer.
const uint8_t* CurrentFrame(uint8_t f) {
  const TsnLookImage& p = TsnCurrentPicture;
  if (p.frames == nullptr || p.frame_bytes == 0 || p.frame_bytes > kMboxGraphicBufferBytes) return nullptr;
  const uint8_t frames = p.frame_count == 0 ? 1 : p.frame_count;
  std::memcpy(ga_GraphicBuffer2, p.frames + static_cast<size_t>(f % frames) * p.frame_bytes, p.frame_bytes);
  return ga_GraphicBuffer2;
}

void DrawCurrent(int16_t x, int16_t y, uint8_t f) {
  const TsnLookImage& p = TsnCurrentPicture;
  const uint8_t* frame = CurrentFrame(f);
  if (frame == nullptr) return;
  lk4_8GraphicWindow(0, x, y, p.width, p.height, p.frame_bytes, kMono, kMono, frame, kRasterInk, 0);
}

// A picture file of the mailbox: its header and the page-format frames
// inside the bytes read (at most 32 KiB); false when it has none.
bool ReadSlot(uint8_t slot, MboxImageHeader* header, std::string* file) {
  if (slot >= kMboxSlots) return false;
  *header = gMboxImageHeaders[slot];
  if (header->slot == kMboxEmptySlot || header->width == 0 || header->height == 0) return false;
  if (plat::fs::ReadFile(sms6_ImagePath(slot), file, kMboxReadLimit) != 0) file->clear();
  return true;
}

// Frame n of a mailbox file in row-major form into `rows` (cleared when
// the file cannot give it).
void SlotFrameRows(const std::string& file, const MboxImageHeader& h, uint16_t n, uint32_t frame_bytes,
                   uint8_t* rows) {
  std::memset(rows, 0, tsn_RowBytes(h.width, h.height));
  uint32_t bytes = 0;
  const uint8_t* page =
      sms6_ImageFrameIn(reinterpret_cast<const uint8_t*>(file.data()), file.size(), n, &bytes);
  if (page == nullptr || bytes < frame_bytes || frame_bytes < tsn_PageBytes(h.width, h.height)) return;
  tsn_PageToRows(page, h.width, h.height, rows);
}

// A predefined look image (1-bit page format or 16-bit pixels) into
// row-major bits: every pixel not white is ink.
void ImageRows(const LkImageFrame& image, uint8_t* rows) {
  const auto w = static_cast<uint16_t>(image.width), h = static_cast<uint16_t>(image.height);
  if (image.bit_size == kMono) {
    tsn_PageToRows(image.bitmap, w, h, rows);
    return;
  }
  std::memset(rows, 0, tsn_RowBytes(w, h));
  for (uint32_t i = 0; i < static_cast<uint32_t>(w) * h && 2 * i + 1 < image.size; ++i) {
    const uint16_t pixel = static_cast<uint16_t>(image.bitmap[2 * i] | image.bitmap[2 * i + 1] << 8);
    if (pixel != kWhite) rows[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  }
}

// The slot at `position` of the image list (source 2) or of the EMS
// picture or animation list (source 1).
uint8_t MboxAt(uint8_t source, uint16_t position, bool animation) {
  uint8_t list[kMboxSlots];
  if (source == kTsnSourceImageList) {
    return position < gv_NbImage ? gMboxFixedImageList[position] : kMboxEmptySlot;
  }
  if (source != kTsnSourceEmsList) return kMboxEmptySlot;
  const uint8_t n = animation ? sms6_AnimationList(list) : sms6_EmsPictureList(list);
  return position < n ? list[position] : kMboxEmptySlot;
}

}  // namespace

void tsn_DrawObjectChooser(uint8_t kind, uint8_t row, uint8_t frame) {
  TsnChooser = TsnChooserState{kind, row, frame};
  Clear();
  if (kind == kTsnChooserPictures) {
    if (row < kTsnPredefinedPictures) {
      Draw(TsnPredefinedPictures[row], kTsnSmallObjectX, kTsnSmallObjectY);
      Name(static_cast<uint16_t>(kTsnPictureNames + row));
    }
    Position(row, kTsnPredefinedPictures);
  } else if (kind == kTsnChooserAnimations && row < kTsnPredefinedAnimations) {
    const LkImageFrame& image =
        PredefinedAnimationImages[row * kTsnPredefinedAnimationFrames + frame % kTsnPredefinedAnimationFrames];
    if (row < kTsnLargeAnimations) {
      Draw(image, kTsnLargeObjectX, kTsnLargeObjectY);
    } else {
      Draw(image, kTsnSmallObjectX, kTsnSmallObjectY);
    }
    Name(static_cast<uint16_t>(kTsnAnimationNames + row));
    Position(row, kTsnPredefinedAnimations);
    lk_StartMmiTimerTicks(MMI_TESSAN_ANIM_TIMER, kAnimationTicks, 0, kTsnAnimationFrameMs);
  } else if (kind == kTsnChooserAnimations) {
    const TsnLookImage& p = TsnCurrentPicture;
    DrawCurrent(p.x, p.y, frame);
    SoftkeyDisplayInvalid(kSoftkeySelector, kSoftkeySave, kSoftkeyExitAnimation);
    // A still picture has no next frame.
    if (p.frames != nullptr && p.frame_time > 0) {
      lk_StartMmiTimerTicks(MMI_TESSAN_ANIM_TIMER, tsn_AnimationTicks(static_cast<uint32_t>(p.frame_time)), 0,
                            static_cast<uint32_t>(p.frame_time));
    }
  }
  RefreshIfAllowed();
}

void tsn_ChooserTimerExpired() {
  tsn_DrawObjectChooser(TsnChooser.kind, TsnChooser.row,
                        static_cast<uint8_t>((TsnChooser.frame + 1) % kTsnPredefinedAnimationFrames));
}

void tsn_ShowCurrentPicture() {
  Clear();
  const TsnLookImage& p = TsnCurrentPicture;
  DrawCurrent(static_cast<int16_t>(64 - p.width / 2), static_cast<int16_t>(kShowCentreY - p.height / 2), 0);
  const char* name = lk_get_text(kNoNameText);
  // The name is centred on the whole width (the text is wider than the
  // eight pixels from x 60).
  if (name != nullptr) {
    lk4_10WriteWindow1(0, kNoNameY, kLcdWidth, kNoNameHeight, kNoNameFont, name,
                       static_cast<uint16_t>(std::strlen(name)), kLkWinCentre, 0, 0, 0);
  }
  SoftkeyDisplayInvalid(kSoftkeySelector, kSoftkeyOk, kSoftkeyExit);
  lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
}

bool tsn_MakeEnginePicture(EditorObject* out, uint8_t source, uint16_t position) {
  if (out == nullptr) return false;
  *out = EditorObject{};
  uint16_t w = kTsnPredefinedPictureSide, h = kTsnPredefinedPictureSide;
  if (source == kTsnSourcePredefined) {
    const uint8_t n = TsnLastPredefinedObject;
    if (n >= kTsnPredefinedPictures) return false;
    ImageRows(TsnPredefinedPictures[n], g_picture_rows);
  } else {
    MboxImageHeader header{};
    std::string file;
    if (!ReadSlot(MboxAt(source, position, false), &header, &file)) return false;
    // The engine's sizes are bytes.
    if (header.width > kTsnMaxPictureSide || header.height > kTsnMaxPictureSide ||
        tsn_RowBytes(header.width, header.height) > sizeof g_picture_rows)
      return false;
    w = header.width;
    h = header.height;
    SlotFrameRows(file, header, 0, header.byte_size, g_picture_rows);
  }
  *out = EditorObject{kEmsBasePicture, static_cast<uint8_t>(position), 0, 1, static_cast<uint8_t>(w),
                      static_cast<uint8_t>(h), 1, 0, static_cast<uint16_t>(tsn_RowBytes(w, h)), g_picture_rows};
  return true;
}

bool tsn_MakeEngineAnimation(EditorObject* out, uint8_t index, uint8_t source) {
  if (out == nullptr) return false;
  *out = EditorObject{};
  if (source == kTsnSourcePredefined) {
    const unsigned n = kTsnLargeAnimations + index;
    if (n >= kTsnPredefinedAnimations) return false;
    uint8_t* rows = g_animation_rows[index];
    const uint32_t frame_rows = tsn_RowBytes(kTsnPredefinedPictureSide, kTsnPredefinedPictureSide);
    for (uint8_t f = 0; f < kTsnAnimationFrames; ++f) {
      const LkImageFrame& image = PredefinedAnimationImages[n * kTsnPredefinedAnimationFrames + f];
      if (image.width != kTsnPredefinedPictureSide || image.height != kTsnPredefinedPictureSide) return false;
      ImageRows(image, rows + f * frame_rows);
    }
    *out = EditorObject{kEmsBaseUserAnim, index, 0, 1, kTsnPredefinedPictureSide, kTsnPredefinedPictureSide,
                        kTsnAnimationFrames, kTsnAnimationFrameMs,
                        static_cast<uint16_t>(frame_rows * kTsnAnimationFrames), rows};
    return true;
  }
  MboxImageHeader header{};
  std::string file;
  if (!ReadSlot(MboxAt(source, index, true), &header, &file)) return false;
  TSN_TRACE("list_index = [%d]", index);
  const uint32_t frame_rows = tsn_RowBytes(header.width, header.height);
  if (header.width > kTsnMaxPictureSide || header.height > kTsnMaxPictureSide ||
      frame_rows * kTsnAnimationFrames > sizeof g_mbox_animation_rows)
    return false;
  // Four frames of a quarter of the file's frame bytes each.
  const uint32_t quarter = header.byte_size / kTsnAnimationFrames;
  for (uint8_t f = 0; f < kTsnAnimationFrames; ++f) {
    std::memset(g_mbox_animation_rows + f * frame_rows, 0, frame_rows);
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    const size_t at = kMboxImageHeaderBytes + static_cast<size_t>(f) * quarter;
    if (file.size() >= kMboxImageHeaderBytes && quarter >= tsn_PageBytes(header.width, header.height) &&
        at + quarter <= file.size())
      tsn_PageToRows(bytes + at, header.width, header.height, g_mbox_animation_rows + f * frame_rows);
  }
  const uint16_t frame_time = header.frame_time == kMboxStill ? kTsnAnimationFrameMs : header.frame_time;
  *out = EditorObject{kEmsBaseUserAnim, index, 0, 1, static_cast<uint8_t>(header.width),
                      static_cast<uint8_t>(header.height), kTsnAnimationFrames, frame_time,
                      static_cast<uint16_t>(frame_rows * kTsnAnimationFrames), g_mbox_animation_rows};
  return true;
}

uint8_t tsn_TakeFocusedObject(const EditorFocusDescription& o) {
  const auto* data = static_cast<const uint8_t*>(o.data);
  switch (o.type) {
    case kEmsBasePicture:
      return tsn_TakeEnginePicture(TsnEnginePicture{o.width, o.height, data}) ? 1 : 0;
    case kEmsBaseUserAnim:
      return tsn_TakeEngineAnimation(TsnEngineAnimation{o.frames, o.width, o.height, o.frameTime, data}) ? 2 : 0;
    case kEmsBaseUserSound:
      tsn_TakeEngineMelody(TsnEngineMelody{o.kind, o.length, data}, o.type);
      return 3;
    default: return 0;
  }
}

void tsn_ResetChooser() { TsnChooser = TsnChooserState{}; }
