// The mailbox's idle-screen wallpaper file "/data/wpaper.ani" (a 76-byte
// big-endian header, then 16-bit pixels frame after frame) and the details
// screen's record of a mailbox object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/mbox/mbox_headers.h"

struct MboxWallpaperRequest {
  uint16_t width;
  uint16_t height;
  uint16_t frames;      // 1 for a still picture
  uint16_t frame_time;  // ms between frames of an animation
  uint8_t image_type;   // of the source
  uint8_t kind;         // the wallpaper kind stored in the settings
  const uint8_t* data;  // the encoded image, or width x height x 2 bytes a frame
  uint32_t size;
  const char* name;     // the MMS image's name, or null
};

// Writes the wallpaper file (beside the old one, renamed over it) and,
// when it is written, the wallpaper kind, directory and name settings:
// 0, or -1 with the file and the settings as they were. Mode 1: pixels
// already in LCD form; mode 0: an encoded image (its object type, data
// and size) decoded to fit 128 x 96, a GIF of several frames as an
// animation of at most 18 frames.
int sms6_SetWallpaper(const MboxWallpaperRequest& request, uint8_t directory, uint8_t mode);
// 1 when the wallpaper is an MMS image of that name and directory.
uint8_t sms6_IsWallpaper(const char* name, uint8_t directory);

// The details screen's record: six rows of label and value texts.
inline constexpr size_t kMboxDetailRows = 10, kMboxDetailTextSize = 221;
inline constexpr uint16_t kMboxDetailLabel = 153, kMboxDetailValue = 385;
struct MboxDetails {
  uint8_t rows;
  uint8_t first;
  uint16_t attributes[kMboxDetailRows];
  char texts[kMboxDetailRows][kMboxDetailTextSize];
};
// Kinds of sms6_BuildDetails besides the fixed melody rows.
inline constexpr uint16_t kMboxDetailsPicture = 1, kMboxDetailsSound = 256, kMboxDetailsVoice = 4096;
void sms6_BuildDetails(MboxDetails* out, uint16_t kind, uint16_t row);
