// The display-image table (ids 0 to 158) with compiled-in and file
// frames, the image store (display images registered for the screen as
// restore procedures of kind 0x1000), the frame step of the running image
// animation, the wallpaper animation file and the animation timer step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/eep/image/catalogue_blocks.h"

// A frame row: the layout of an icon row, the bitmap compiled in or read
// from `file` (width x height x 2 bytes).
struct LkImageFrame {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
  uint16_t size;
  uint8_t bit_size;
  uint8_t format;
  const uint8_t* bitmap;
  const char* file;
  int16_t period;  // ms the frame stays; -1 ends the animation
  uint16_t spare;
};

struct LkDspImage {
  int16_t frame_count;
  uint16_t spare;
  const LkImageFrame* frames;
  uint8_t source;  // 4: frames read from files, 0: compiled in
};

constexpr int kLkDspImageCount = 159;
extern const LkDspImage t_DspImage[kLkDspImageCount];
constexpr uint8_t kLkImagePowerOn = 13;
constexpr uint8_t kLkImageWallpaper = 23;
constexpr uint8_t kLkWallpaperRaster = 24;  // the wallpaper behind the screen's background
constexpr uint8_t kLkImageFirstIdle = 26;
// The main menu's entry animations (one per item), drawn with white
// see-through over the icon-menu header.
constexpr uint8_t kLkImageMenuEntryFirst = 1;
constexpr uint8_t kLkImageMenuEntryLast = 3;
constexpr uint8_t kLkImageMenuEntryRaster = 7;

// The frame buffer that file frames and the wallpaper are read into.
constexpr size_t kLkFrameBufferBytes = 32768;
extern uint8_t gv_lk_FrameBuffer[kLkFrameBufferBytes];

// The current frame of the running image animation.
struct LkAnimFrame {
  int16_t x, y, width, height;
  uint32_t size;
  uint8_t bit_size;
  uint8_t format;
  const uint8_t* bitmap;
  uint16_t period;  // 0xFFFF: the animation has ended
  uint8_t raster;
};
extern uint8_t AnimatedImageId;
extern uint8_t TimerV;
extern LkAnimFrame gs_lk_AnimFrame;

// ---- Wallpaper animation file ------------------------------------------------------

inline constexpr const char kLkDefaultWallpaperFile[] = "/phone/images/idle/idle_12.ani";
// The wallpaper setting (the mailbox's file from kMboxWallpaperFromFile up).
constexpr uint16_t kLkWallpaperSettingBlock = eep::block::HEE_SETTINGS_LCD;

// ---- Frames ------------------------------------------------------------------------

// Loads frame n of display image `id` into the animation frame (file
// frames into the frame buffer); the frame's bitmap is null when it
// cannot be read.
void lk_LoadImageFrame(uint8_t id, uint16_t frame, LkAnimFrame* out);
// Prepares frame n of the running image animation (AnimatedImageId).
void lk_PlayImageAnimationStep(uint16_t frame);
// Draws the animation frame with a raster option, optionally refreshed.
void lk_DrawAnimFrame(const LkAnimFrame& frame, uint8_t raster, uint8_t refresh);
// The animation timer step; 1 when it drew a frame (0: the expiry goes on).
uint8_t ani_timer_display(LkMeState* me);
// ms to ticks of 1/128 s as the animation timer takes them.
constexpr uint32_t lk_AnimationTicks(uint32_t ms) { return (ms * 16 + 124) / 125; }

// Writes "%02d:%02d" of the minutes (mod 60) and seconds; the length, 0
// for a null buffer.
int lk_FormatMinSec(char* out, uint32_t seconds);

// ---- Image store -------------------------------------------------------------------

// The image store record.
struct LkImageRecord {
  uint8_t lead;
  uint8_t source;  // 3: a display image of the table
  uint8_t group;
  uint8_t spare0;
  uint16_t flags;  // 0x10 outline, 0x20 refresh after each step
  uint8_t raster;
  uint8_t spare1;
  uint16_t id;
  uint16_t colour;  // 0xFFFF with raster 7: no background fill
  uint16_t frame;
  uint16_t frame_count;
  uint16_t timer_slot;
  uint16_t spare2;
  int16_t x, y, width, height;
  int16_t fx, fy, fwidth, fheight;
  uint16_t size;
  uint8_t bit_size;
  uint8_t format;
  const uint8_t* bitmap;
  uint16_t period;
  uint8_t spare3[6];
};
// 60 bytes with a 32-bit bitmap field; the native pointer keeps it within.
static_assert(sizeof(LkImageRecord) <= 60);

// Image sources of a record: a picture of the message picture store, or a
// display image of the table.
constexpr uint8_t kLkImageSourceMailbox = 2;
constexpr uint8_t kLkImageSourceTable = 3;
struct MboxPicture;
// The header of a stored picture as the mailbox reads it, checked (width
// 1 to 128, a frame within the frame buffer); false for none or a header
// that fails the check.
bool lk_ReadMboxImageHeader(uint16_t picture, MboxPicture* out);
// The frame descriptor of a record from its source: the picture store's
// header and pixels, or the table's frame row (a file frame read into the
// frame buffer). An unreadable frame leaves the bitmap null.
void lk_LoadRecordFrame(LkImageRecord* record);
// A zeroed record of a source and id with its frame count.
void lk_InitImageRecord(LkImageRecord* record, uint8_t source, uint16_t id);
// The record's rectangle: the frame's own, or the position (mode bit 0x2)
// and size (0x4) of `rect`.
void lk_PlaceImageRecord(LkImageRecord* record, const LookRect* rect, uint16_t mode);

uint8_t lk9_image_register(uint8_t source, uint16_t id, uint16_t colour, uint8_t raster, uint16_t mode);
uint8_t lk9_image_register_ext(LkImageRecord* record, uint16_t colour, uint8_t raster, uint16_t mode);
// Releases the live screen's registered images whose rectangle meets the
// area: their timers end and their restore slots are free again, so the
// area can be drawn anew with its own images.
void lk9_ReleaseImagesIn(const LookRect& area);
void cur_frame(LkImageRecord* record);

extern "C" {
void Reg_Draw_Image(const LookRect* rect, uint8_t source, uint16_t id, uint16_t colour, uint8_t raster,
                    uint16_t mode);
void lk_Draw_Image(const LookRect* rect, LkImageRecord* record, uint8_t source, uint16_t id, uint16_t colour,
                   uint8_t raster, uint16_t mode);
}
