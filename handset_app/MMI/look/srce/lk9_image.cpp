// The image store, image frames, the wallpaper file and the animation
// timer step.
#include "handset_app/MMI/look/srce/lk9_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/context/lk6_screen_kind.h"
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"
#include "handset_app/MMI/look/srce/lk_mms_services.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"
#include "platform/fs/root_fs.h"

// Shows pictures in two ways that share one buffer for file frames. The running animation works on
// gs_lk_AnimFrame: a timer expiry advances TimerV, loads that frame, draws it and restarts the
// timer with the frame's period. Registered images live as LkImageRecord copies in the screen's
// restore slots, and a screen kind registered at start-up stores, restores, steps and destroys
// them. A bitmap pointing into gv_lk_FrameBuffer holds only until the next file frame is read, so
// stepping and restoring a record load its frame again before drawing.
uint8_t gv_lk_FrameBuffer[kLkFrameBufferBytes];
uint8_t AnimatedImageId = 0;
uint8_t TimerV = 0;
LkAnimFrame gs_lk_AnimFrame = {};

namespace {

constexpr uint8_t kTraceId = 27;
// A table row's period of -1 turns into this value when lk_LoadImageFrame casts it to uint16_t, so
// one test covers both a finished animation and a refused frame.
constexpr uint16_t kEnded = 0xFFFF;
constexpr uint32_t kDefaultWallpaperBytes = 24576;  // 128 x 96
constexpr uint32_t kDefNoFrames = 0x86090032;
// The 300 ms passed beside it, in ticks of 1/128 s: (300 * 16 + 124) / 125 = 39.
constexpr uint32_t kPowerOnEndTicks = 39;

bool UiOn() { return gv_ui_print_flag.load(std::memory_order_relaxed) != 0; }

// Reads `bytes` bytes at `offset` of a handset file into the frame buffer.
bool ReadAt(const char* path, uint64_t offset, size_t bytes, uint8_t* out) {
  // The limit is the frame buffer's size, not that of `out`: a caller with a smaller array, such
  // as the wallpaper header, must ask for no more than it holds.
  if (path == nullptr || bytes == 0 || bytes > kLkFrameBufferBytes) return false;
  int fd = plat::fs::Open(path, O_RDONLY);
  if (fd < 0) fd = plat::fs::Open(path, O_RDONLY);  // a failed open is tried once more
  if (fd < 0) return false;
  size_t got = 0;
  // pread may return fewer bytes than asked, so reading goes on from where it stopped. End of file
  // or an error leaves the loop, and a short result counts as a failure although `out` may already
  // be partly overwritten.
  while (got < bytes) {
    const ssize_t n = pread(fd, out + got, bytes - got, static_cast<off_t>(offset + got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return got == bytes;
}

uint8_t WallpaperSetting() {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kLkWallpaperSettingBlock);
  return block != nullptr ? block[0] : 0;
}

void ResetWallpaperSetting() {
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(kLkWallpaperSettingBlock);
  if (block == nullptr) return;
  block[0] = 0;
  hfd2_31SaveBlockNameInRamImage(kLkWallpaperSettingBlock, block);
}

void Place(LkAnimFrame* out, int16_t x, int16_t y, int16_t w, int16_t h) {
  out->x = x, out->y = y, out->width = w, out->height = h;
}

// The first built-in wallpaper after a failed wallpaper file.
void DefaultWallpaper(LkAnimFrame* out) {
  // Saving setting 0 makes the next step take the first idle image of the table instead of trying
  // the failed file again. Should the default file be unreadable too, the bitmap stays null and
  // lk_DrawAnimFrame draws nothing.
  ResetWallpaperSetting();
  *out = LkAnimFrame{};
  Place(out, 0, 14, 128, 96);
  out->size = kDefaultWallpaperBytes;
  out->bit_size = 3;
  out->format = 6;
  out->period = 0;
  if (ReadAt(kLkDefaultWallpaperFile, 0, kDefaultWallpaperBytes, gv_lk_FrameBuffer)) out->bitmap = gv_lk_FrameBuffer;
}

// Frame n of the wallpaper animation file; false when the file or its
// header is refused.
bool WallpaperFrame(uint16_t n, LkAnimFrame* out) {
  uint8_t raw[kMboxWallpaperHeaderBytes];
  struct stat st {};
  if (plat::fs::Stat(kMboxWallpaperFile, &st) != 0 || st.st_size < static_cast<off_t>(sizeof raw)) return false;
  if (!ReadAt(kMboxWallpaperFile, 0, sizeof raw, raw)) return false;
  MboxWallpaperHeader h{};
  if (!sms6_ReadWallpaperHeader(raw, sizeof raw, static_cast<size_t>(st.st_size) - sizeof raw, &h)) return false;
  if (h.flag != kMboxWallpaperRaw) return false;  // compressed pictures need the messaging library's decoder
  // Two bytes per pixel at the full stored height, so 128 x 96 gives 24576. The height capped
  // below serves placement only; the file offset of a later frame depends on the uncapped size.
  const uint32_t frame_bytes = static_cast<uint32_t>(h.width) * h.height * 2;
  if (frame_bytes > kLkFrameBufferBytes) return false;
  const int16_t height = std::min<int16_t>(static_cast<int16_t>(h.height), kMboxWallpaperMaxHeight);
  *out = LkAnimFrame{};
  // Centres the picture in the 128 x 96 area that starts at row 14: a 100 x 80 picture lands at x
  // = 14 and y = 8 + 14 = 22.
  Place(out, static_cast<int16_t>((128 - h.width) / 2), static_cast<int16_t>((96 - height) / 2 + 14),
        static_cast<int16_t>(h.width), height);
  out->bit_size = h.bits;
  out->format = h.version;
  out->period = h.frame_time;
  out->size = frame_bytes;
  uint16_t frame = 0;
  if (h.frames >= 2) {
    // The step number may run past the last frame: with 3 frames, step 7 shows frame 1.
    frame = static_cast<uint16_t>(n % h.frames);
  } else {
    out->period = 0;  // a still picture
  }
  if (!ReadAt(kMboxWallpaperFile, sizeof raw + static_cast<uint64_t>(frame) * frame_bytes, frame_bytes,
              gv_lk_FrameBuffer)) {
    return false;
  }
  out->bitmap = gv_lk_FrameBuffer;
  return true;
}

}  // namespace

void lk_LoadImageFrame(uint8_t id, uint16_t frame, LkAnimFrame* out) {
  *out = LkAnimFrame{};
  // Set before the checks, so a bad id or a frame number past the last one leaves an empty, ended
  // frame, which makes the animation step stop its timer.
  out->period = kEnded;
  if (id >= kLkDspImageCount) return;
  const LkDspImage& image = t_DspImage[id];
  if (image.frame_count <= 0 || frame >= image.frame_count) return;
  const LkImageFrame& f = image.frames[frame];
  Place(out, f.x, f.y, f.width, f.height);
  out->size = f.size;
  out->bit_size = f.bit_size;
  out->format = f.format;
  out->period = static_cast<uint16_t>(f.period);
  // A compiled-in bitmap is pointed to directly. A file frame is read only when its size matches
  // its dimensions, 2400 bytes for 40 x 30; otherwise placement and period stay set but the bitmap
  // is null, so the step is timed without being drawn.
  if (f.bitmap != nullptr) {
    out->bitmap = f.bitmap;
  } else if (f.file != nullptr && f.size != 0 &&
             static_cast<uint32_t>(std::max<int16_t>(f.width, 0)) * std::max<int16_t>(f.height, 0) * 2 == f.size &&
             ReadAt(f.file, 0, f.size, gv_lk_FrameBuffer)) {
    out->bitmap = gv_lk_FrameBuffer;
  }
}

void lk_PlayImageAnimationStep(uint16_t n) {
  if (AnimatedImageId == 0) AnimatedImageId = 1;
  LkAnimFrame& f = gs_lk_AnimFrame;
  f.bitmap = nullptr;
  const uint8_t id = AnimatedImageId;
  if (id == kLkImageWallpaper) {
    const uint8_t setting = WallpaperSetting();
    if (setting >= kMboxWallpaperFromFile) {
      if (!WallpaperFrame(n, &f)) DefaultWallpaper(&f);
    } else if (setting < 5) {
      // Setting 2 shows table image 26 + 2 = 28. This path does not wrap n as the wallpaper file
      // does, so a number past the last frame ends the animation.
      lk_LoadImageFrame(static_cast<uint8_t>(kLkImageFirstIdle + setting), n, &f);
    } else {
      f = LkAnimFrame{};  // the picture store holds no pictures
      f.period = kEnded;
    }
  } else {
    lk_LoadImageFrame(id, n, &f);
  }
  if (f.period == kEnded) {
    if (id == kLkImagePowerOn) {
      gv_lk_PowerOnAnimationDone = 1;
      lk_StartMmiTimerTicks(MMI_DISPLAY_TIMEOUT, kPowerOnEndTicks, 1, 300);
    }
    lk_StopMmiTimer(MMI_ANIMATION_TIMER);
    AnimatedImageId = 0;
  }
}

void lk_DrawAnimFrame(const LkAnimFrame& f, uint8_t raster, uint8_t refresh) {
  if (f.bitmap == nullptr || f.width <= 0 || f.height <= 0) return;
  const uint32_t bytes = static_cast<uint32_t>(f.width) * static_cast<uint32_t>(f.height) * 2;
  // A height capped for placement draws the first rows of the frame.
  if (bytes > f.size && f.size != 0) return;
  lk4_8GraphicWindow(0, f.x, f.y, static_cast<uint16_t>(f.width), static_cast<uint16_t>(f.height),
                     static_cast<uint16_t>(std::min<uint32_t>(bytes, 0xFFFF)), f.bit_size, f.format, f.bitmap, raster,
                     refresh);
}

uint8_t ani_timer_display(LkMeState* me) {
  ++TimerV;
  LkAnimFrame& f = gs_lk_AnimFrame;
  // An end left by an earlier step is caught here. Clearing AnimationTimerId makes later expiries
  // take the next exit, and TimerV returns to 0 for the next animation.
  if (f.period == kEnded) {
    lk_StopMmiTimer(MMI_ANIMATION_TIMER);
    AnimationTimerId = 0;
    TimerV = 0;
    if (me != nullptr) me->v_TimerId = 0;
    return 0;
  }
  const uint8_t kind = AnimationTimerId;
  if (kind == 0) {
    TimerV = 0;
    return 0;  // no animation runs: the expiry is not the look's
  }
  // The count must be positive before it is used as a divisor. With 4 frames, TimerV 4 wraps to 0.
  // Image 25 and the wallpaper keep the raw count, since WallpaperFrame takes its own remainder.
  if (kind != 25 && kind != kLkImageWallpaper) {
    const int16_t count = kind < kLkDspImageCount ? t_DspImage[kind].frame_count : 0;
    if (count <= 0) {
      din3_0GeneralDefense(DIN3_BLOCKING, kDefNoFrames);
      return 1;
    }
    TimerV = static_cast<uint8_t>(TimerV % count);
  }
  AnimatedImageId = kind;
  lk_PlayImageAnimationStep(TimerV);
  // The step has already stopped the timer; leaving before the draw keeps the previous frame on
  // the screen.
  if (f.period == kEnded) return 0;
  switch (kind) {
    case 16:
    case 17:
    case 18:
      lk_DrawAnimFrame(f, 0, 0);
      // The MMS retrieving animation: always with 18, during a retrieval with 17.
      if (kind == 18 || (kind == 17 && lk_Mms().retrieving_status() != 0)) lk_Mms().retrieving_step();
      // The frame was drawn without a refresh, so the whole screen is refreshed once, after the
      // retrieving step as well.
      lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
      break;
    case kLkImageWallpaper:
      lk_DrawAnimFrame(f, 24, 0);
      lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
      break;
    case kLkImageMenuEntryFirst ... kLkImageMenuEntryLast:
      lk_DrawAnimFrame(f, kLkImageMenuEntryRaster, 1);
      break;
    default:
      lk_DrawAnimFrame(f, f.raster, 1);
      break;
  }
  // A wallpaper with period 0 is a still picture and needs no further expiry; other images restart
  // regardless. A period of 100 ms becomes (1600 + 124) / 125 = 13 ticks.
  const bool restart = kind != kLkImageWallpaper || (f.period != 0 && f.period != kEnded);
  if (restart) lk_StartMmiTimerTicks(MMI_ANIMATION_TIMER, lk_AnimationTicks(f.period), 1, f.period);
  return 1;
}

// Hours are dropped: 3725 seconds give "02:05". `out` must hold 6 bytes, the terminator included.
int lk_FormatMinSec(char* out, uint32_t seconds) {
  if (out == nullptr) return 0;
  return std::snprintf(out, 6, "%02u:%02u", (seconds / 60) % 60, seconds % 60);
}

// Loads and draws the current frame again without advancing TimerV. No timer is started here; the
// caller gets the period, or 0 once the animation has ended.
uint32_t lk9_ResumeAnimation() {
  AnimatedImageId = AnimationTimerId;
  lk_PlayImageAnimationStep(TimerV);
  if (gs_lk_AnimFrame.period == kEnded) return 0;
  lk_DrawAnimFrame(gs_lk_AnimFrame, gs_lk_AnimFrame.raster, 0);
  return gs_lk_AnimFrame.period;
}

// ---- Image store ------------------------------------------------------------------------

bool lk_ReadMboxImageHeader(uint16_t picture, MboxPicture* out) {
  // Filled locally first, so *out is left untouched when the picture is refused.
  MboxPicture p{};
  if (!sms6_ReadMboxPicture(picture, &p)) return false;
  // Checked before anything is drawn: the frame fits a row of the screen
  // and the frame buffer.
  if (p.width > kMboxWallpaperMaxWidth || p.frame_bytes > kLkFrameBufferBytes) return false;
  *out = p;
  return true;
}

void lk_LoadRecordFrame(LkImageRecord* r) {
  if (r->source == kLkImageSourceMailbox) {
    MboxPicture p{};
    uint32_t bytes = 0;
    const uint8_t* pixels = lk_ReadMboxImageHeader(r->id, &p) ? sms6_LoadMboxImage(r->id, r->frame, &bytes) : nullptr;
    // Header and pixels must agree on the frame size. On failure the null bitmap keeps cur_frame
    // from drawing a picture, and the ended period makes Moving false, so no timer is started.
    if (pixels == nullptr || bytes != p.frame_bytes) {
      r->fwidth = r->fheight = 0;
      r->size = 0;
      r->period = kEnded;
      r->bitmap = nullptr;
      return;
    }
    r->fx = p.x, r->fy = p.y;
    r->fwidth = static_cast<int16_t>(p.width), r->fheight = static_cast<int16_t>(p.height);
    r->size = static_cast<uint16_t>(bytes);
    r->bit_size = p.bits;
    r->format = p.version;
    r->period = p.frame_time;
    r->bitmap = pixels;
    return;
  }
  LkAnimFrame f{};
  lk_LoadImageFrame(static_cast<uint8_t>(r->id), r->frame, &f);
  r->fx = f.x, r->fy = f.y, r->fwidth = f.width, r->fheight = f.height;
  r->size = static_cast<uint16_t>(std::min<uint32_t>(f.size, 0xFFFF));
  r->bit_size = f.bit_size;
  r->format = f.format;
  r->bitmap = f.bitmap;
  r->period = f.period;
}

void lk_InitImageRecord(LkImageRecord* r, uint8_t source, uint16_t id) {
  *r = LkImageRecord{};
  r->source = source;
  r->id = id;
  if (source == kLkImageSourceMailbox) {
    MboxPicture p{};
    // An unreadable picture, like an id outside the table, gets a count of 0, which ImageParser
    // refuses before dividing by it.
    r->frame_count = lk_ReadMboxImageHeader(id, &p) ? p.frames : 0;
  } else {
    r->frame_count =
        id < kLkDspImageCount ? static_cast<uint16_t>(std::max<int16_t>(t_DspImage[id].frame_count, 0)) : 0;
  }
}

void lk_PlaceImageRecord(LkImageRecord* r, const LookRect* rect, uint16_t mode) {
  // Relies on the frame fields that lk_LoadRecordFrame has filled. For a 30 x 30 frame and a 60 x
  // 40 rect at (10, 20), mode 0x2 moves the frame but keeps 30 x 30, while 0x6 takes position and
  // size.
  r->x = r->fx, r->y = r->fy, r->width = r->fwidth, r->height = r->fheight;
  if (rect == nullptr) return;
  if ((mode & 0x2) != 0) r->x = rect->x, r->y = rect->y;
  if ((mode & 0x4) != 0) r->width = rect->width, r->height = rect->height;
}

namespace {

// Period 0 is a still frame and 0xFFFF an ended one; neither needs a timer.
bool Moving(const LkImageRecord* r) { return r->period != 0 && r->period != kEnded; }

// Gives the timer back when the screen is stored. The frame number stays in the record, so
// ImageRestore resumes at the same frame with a newly taken timer.
void ImageStore(void* data) {
  auto* r = static_cast<LkImageRecord*>(data);
  if (UiOn()) tra1_3trace(kTraceId, "lk9_image_store(Ani:0x%x,Timer:%d)", r->id, r->timer_slot);
  if (r->timer_slot != 0) {
    lk2_StopTimer(static_cast<uint8_t>(r->timer_slot));
    lk2_EndTimer(static_cast<uint8_t>(r->timer_slot));
    r->timer_slot = 0;
  }
}

void ImageRestore(void* data) {
  auto* r = static_cast<LkImageRecord*>(data);
  if (UiOn()) tra1_3trace(kTraceId, "lk9_image_restore(Ani:0x%x,Timer:%d)", r->id, r->timer_slot);
  // The frame is loaded again because the shared buffer may have been overwritten since the record
  // was stored.
  lk_LoadRecordFrame(r);
  if (Moving(r)) {
    r->timer_slot = lk2_GetTimer();
    if (r->timer_slot != 0) lk2_StartTimer(static_cast<uint8_t>(r->timer_slot), r->period);
  }
  cur_frame(r);
}

void ImageDestroy(void* data, uint8_t, uint8_t reason) {
  auto* r = static_cast<LkImageRecord*>(data);
  if (UiOn()) tra1_3trace(kTraceId, "lk9_image_detstroy(Ani:0x%x,Timer:%d)", r->id, r->timer_slot);
  // Only a live record can still hold a timer to end; ImageStore has already released a stored
  // record's timer and zeroed its slot.
  if (reason == kLkLiveContext && r->timer_slot != 0) {
    lk2_StopTimer(static_cast<uint8_t>(r->timer_slot));
    lk2_EndTimer(static_cast<uint8_t>(r->timer_slot));
  }
  *r = LkImageRecord{};
}

uint16_t ImageParser(void* data, uint8_t number, const LkEvent*, uint32_t) {
  auto* r = static_cast<LkImageRecord*>(data);
  // Returning 0 leaves a timer number that is not this record's to others. The test for 0 matters
  // because an image without a timer has slot 0 and would otherwise match.
  if (number == 0 || number != r->timer_slot || r->frame_count == 0) return 0;
  r->frame = static_cast<uint16_t>((r->frame + 1) % r->frame_count);
  lk_LoadRecordFrame(r);
  // Finds the restore slot holding this record by its data address; the count itself stands for
  // not found.
  uint8_t slot = kLkRestoreSlotCount;
  for (uint8_t i = 0; i < kLkRestoreSlotCount; ++i) {
    if (gs_look.s_me.restore[i].data == data) slot = i;
  }
  // Parents are drawn before the image and children after it, so that overlapping items keep their
  // stacking when only this image changes.
  lk6_common_parent_display(slot);
  cur_frame(r);
  lk6_common_child_display(slot);
  // Started again for one frame at a time, since periods can differ. A still or ended frame stops
  // the stepping, but the slot stays held until the record is stored or destroyed.
  if (Moving(r)) lk2_StartTimer(static_cast<uint8_t>(r->timer_slot), r->period);
  if ((r->flags & 0x20) != 0 && r->width > 0 && r->height > 0) {
    // cur_frame draws without a refresh, so the new frame is pushed out here. A negative position
    // is clamped to 0 because the call takes unsigned coordinates.
    lk4_9LcdInvalidate(static_cast<uint16_t>(std::max<int16_t>(r->x, 0)), static_cast<uint16_t>(std::max<int16_t>(r->y, 0)),
                       static_cast<uint16_t>(r->width), static_cast<uint16_t>(r->height), 0, 0);
  }
  return 1;
}

bool DescribeImage(const void* data, uint8_t* group, int16_t rect[4]) {
  const auto* r = static_cast<const LkImageRecord*>(data);
  *group = r->group;
  rect[0] = r->x, rect[1] = r->y, rect[2] = r->width, rect[3] = r->height;
  return true;
}
void DisplayImage(void* data) { cur_frame(static_cast<LkImageRecord*>(data)); }

constexpr LkScreenKind kImageKind{kLkRestoreImage, ImageStore,    ImageRestore, ImageDestroy,
                                  ImageParser,     DescribeImage, DisplayImage};

// The constructor of this static object registers the image kind during start-up, before any image
// of this file is attached by running code.
struct Registration {
  Registration() { lk6_RegisterScreenKind(kImageKind); }
} const kRegistration;

// Steps 2 to 4 of building a record for a display image.
void BuildRecord(LkImageRecord* r, const LookRect* rect, uint8_t source, uint16_t id, uint16_t mode) {
  // The order matters: initialising zeroes the record, loading needs its source and id, and
  // placing copies the frame rectangle that loading filled.
  lk_InitImageRecord(r, source, id);
  lk_LoadRecordFrame(r);
  lk_PlaceImageRecord(r, rect, mode);
}

}  // namespace

void cur_frame(LkImageRecord* r) {
  if (r == nullptr) return;
  if (UiOn()) {
    tra1_3trace(kTraceId, "cur_frame(%d)pos(%d,%d,%d,%d) size:%d bit:%d ver:%d", r->frame, r->x, r->y, r->width,
                r->height, r->size, r->bit_size, r->format);
  }
  if (!(r->raster == 7 && r->colour == 0xFFFF)) FillBoxColorInvalid(r->x, r->y, r->width, r->height, r->colour);
  // The frame keeps its own size: a larger box never reads past it.
  const int16_t w = std::min(r->width, r->fwidth), h = std::min(r->height, r->fheight);
  // Rows are packed at the frame's width, so a narrower box would shift every row and gets no
  // picture. A lower box just cuts rows: a 40 x 30 frame in a 60 x 20 box draws 40 x 20, 1600
  // bytes.
  if (r->bitmap != nullptr && w > 0 && h > 0 && w == r->fwidth) {
    lk4_8GraphicWindow(0, r->x, r->y, static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                       static_cast<uint16_t>(w * h * 2), r->bit_size, r->format, r->bitmap, r->raster, 0);
  }
  if ((r->flags & 0x10) != 0) {
    // The right and bottom lines lie at x + width and y + height, one pixel beyond the box: with x
    // = 10 and width = 20 the right line is at 30.
    DrawHLine(r->x, r->y, r->width, 1, ListOneLineColor);
    DrawHLine(r->x, static_cast<int16_t>(r->y + r->height), r->width, 1, ListOneLineColor);
    DrawVLine(r->x, r->y, r->height, 1, ListOneLineColor);
    DrawVLine(static_cast<int16_t>(r->x + r->width), r->y, r->height, 1, ListOneLineColor);
  }
}

uint8_t lk9_image_register_ext(LkImageRecord* r, uint16_t colour, uint8_t raster, uint16_t mode) {
  if (UiOn()) {
    tra1_3trace(kTraceId, "lk9_image_register_ext:v_BkColor(0x%x) rop(0x%x) v_mode(0x%x)", colour, raster, mode);
  }
  // Only the outline and refresh bits are kept in the record; bits 0x2 and 0x4 have been used up
  // by lk_PlaceImageRecord.
  r->flags = static_cast<uint16_t>(r->flags | (mode & 0x30));
  r->colour = colour;
  r->raster = raster;
  r->timer_slot = 0;
  // The timer is taken before attaching, so that the copy in the restore slot carries the timer
  // number ImageParser compares with.
  if (Moving(r)) {
    r->timer_slot = lk2_GetTimer();
    if (r->timer_slot != 0) lk2_StartTimer(static_cast<uint8_t>(r->timer_slot), r->period);
  }
  // The slot receives a copy of the record. Comparing its bytes with r afterwards shows whether
  // the attach succeeded.
  const uint8_t slot = lk6_AttachScreenItem(kImageKind, r, sizeof *r);
  const LkRestoreSlot& s = gs_look.s_me.restore[slot];
  if (r->timer_slot != 0 && (s.kind != kLkRestoreImage || std::memcmp(s.data, r, sizeof *r) != 0)) {
    // Not registered (no slot free): nothing would move it, so no timer.
    lk2_StopTimer(static_cast<uint8_t>(r->timer_slot));
    lk2_EndTimer(static_cast<uint8_t>(r->timer_slot));
    r->timer_slot = 0;
  }
  if (UiOn()) tra1_3trace(kTraceId, "lk9_image_register(End) Timer ID : %d", r->timer_slot);
  return slot;
}

void lk9_ReleaseImagesIn(const LookRect& area) {
  LkRestoreSlot* slots = gs_look.s_me.restore;
  for (uint8_t i = 0; i < kLkRestoreSlotCount; ++i) {
    if (slots[i].kind != kLkRestoreImage) continue;
    const auto* r = reinterpret_cast<const LkImageRecord*>(slots[i].data);
    // Rectangles that only touch do not meet: an image covering x 0 to 9 is kept when the area
    // starts at x = 10.
    if (r->x >= area.x + area.width || area.x >= r->x + r->width || r->y >= area.y + area.height ||
        area.y >= r->y + r->height)
      continue;
    // Runs before the slot is cleared because it needs the record, and with the live context so
    // that ImageDestroy ends the timer.
    if (slots[i].cleanup != nullptr) slots[i].cleanup(slots[i].data, 1, kLkLiveContext);
    slots[i] = LkRestoreSlot{};
    // Relations are slot numbers, so entries left at zero would name slot 0 as a relative.
    std::memset(slots[i].parents, kLkNoRelation, sizeof slots[i].parents);
    std::memset(slots[i].children, kLkNoRelation, sizeof slots[i].children);
    // References to the freed slot are removed everywhere; otherwise the next item placed in slot
    // i would inherit them.
    for (uint8_t k = 0; k < kLkRestoreSlotCount; ++k) {
      std::replace(std::begin(slots[k].parents), std::end(slots[k].parents), i, kLkNoRelation);
      std::replace(std::begin(slots[k].children), std::end(slots[k].children), i, kLkNoRelation);
    }
  }
}

uint8_t lk9_image_register(uint8_t source, uint16_t id, uint16_t colour, uint8_t raster, uint16_t mode) {
  if (UiOn()) tra1_3trace(kTraceId, "lk9_image_register(t_DspImage:%d )", id);
  LkImageRecord r;
  // Without a rect the image takes the frame's own position and size, whatever the mode says.
  BuildRecord(&r, nullptr, source, id, mode);
  return lk9_image_register_ext(&r, colour, raster, mode);
}

extern "C" {

void Reg_Draw_Image(const LookRect* rect, uint8_t source, uint16_t id, uint16_t colour, uint8_t raster,
                    uint16_t mode) {
  if (UiOn()) tra1_3trace(kTraceId, "Reg_Draw_Image(t_DspImage:%d )", id);
  LkImageRecord r;
  BuildRecord(&r, rect, source, id, mode);
  const uint8_t slot = lk9_image_register_ext(&r, colour, raster, mode);
  LkRestoreSlot& s = gs_look.s_me.restore[slot];
  // When the slot holds this record, the registered copy is drawn, the same one that later timer
  // steps change.
  if (s.kind == kLkRestoreImage && std::memcmp(s.data, &r, sizeof r) == 0) {
    cur_frame(reinterpret_cast<LkImageRecord*>(s.data));
  } else {
    cur_frame(&r);  // drawn, but not restored with the screen
  }
}

void lk_Draw_Image(const LookRect* rect, LkImageRecord* record, uint8_t source, uint16_t id, uint16_t colour,
                   uint8_t raster, uint16_t mode) {
  if (UiOn()) tra1_3trace(kTraceId, "lk_Draw_Image(t_DspImage:%d )", id);
  LkImageRecord local;
  // No slot or timer is taken here. A caller that passes its own record gets it back filled and
  // can draw it again; otherwise it lives only for this call.
  LkImageRecord* r = record != nullptr ? record : &local;
  BuildRecord(r, rect, source, id, mode);
  r->colour = colour;
  r->raster = raster;
  // Only the refresh bit is taken over, so mode 0x10 draws no outline on this path.
  if ((mode & 0x20) != 0) r->flags |= 0x20;
  cur_frame(r);
}

}  // extern "C"
