/*
 * Checks the headers of picture, melody and wallpaper files and finds a frame's pixels behind
 * them. Picture and melody headers are packed structs copied as they lie in the file, while the
 * wallpaper header is picked out byte by byte, high byte first. Both frame finders run the
 * matching header reader before they compute an offset, and a frame number past the last one wraps
 * round.
 */
#include "handset_app/MMI/mbox/mbox_headers.h"

#include <cstring>

namespace {

// High byte first: the bytes 01 2C give 300.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(Be16(p)) << 16 | Be16(p + 2); }

// Two bytes a pixel: 128 by 96 takes 24576 bytes.
uint32_t FrameBytes(uint16_t width, uint16_t height) { return static_cast<uint32_t>(width) * height * 2; }

}  // namespace

bool sms6_ImageHeaderFits(const MboxImageHeader& h, size_t available) {
  if (static_cast<uint16_t>(h.x) == kMboxInvalid16 || static_cast<uint16_t>(h.y) == kMboxInvalid16) return false;
  if (h.width == 0 || h.width == kMboxInvalid16 || h.height == 0 || h.height == kMboxInvalid16) return false;
  const uint32_t bytes = h.byte_size;  // an animation's frames together
  // With the 48 header bytes counted in, byte_size can be at most 32720.
  if (bytes == 0 || bytes > available || bytes + kMboxImageHeaderBytes > kMboxReadLimit) return false;
  // The pixels of one frame (page format) must lie within the frame's share.
  const uint32_t frames = h.frame_time != kMboxStill && h.frame_time != 0 ? kMboxAnimationFrames : 1;
  // Eight rows share a byte and a partial page counts whole: 128 by 90 needs 12 pages, so 1536
  // bytes a frame.
  const uint32_t frame_bytes = static_cast<uint32_t>(h.width) * ((h.height + 7u) / 8u);
  return frame_bytes * frames <= bytes;
}

bool sms6_MelodyHeaderFits(const MboxMelodyHeader& h, size_t available) {
  if (h.validity == 0xFF || h.length == 0 || h.length == kMboxInvalid16) return false;
  return h.length <= available && h.length + kMboxMelodyHeaderBytes <= kMboxReadLimit;
}

bool sms6_ReadPictureHeader(const uint8_t* file, size_t length, MboxPicture* out) {
  if (file == nullptr || length < kMboxImageHeaderBytes) return false;
  MboxImageHeader h;
  std::memcpy(&h, file, sizeof h);
  if (!sms6_ImageHeaderFits(h, length - kMboxImageHeaderBytes)) return false;
  // An animation's frames are quarters of its byte size.
  const uint8_t frames = h.frames <= 1 ? 1 : h.frames < kMboxAnimationFrames ? h.frames : kMboxAnimationFrames;
  // The share is a quarter even when the header names 2 or 3 frames: 4096 bytes give 1024 a frame.
  const uint32_t frame_bytes = h.frames <= 1 ? h.byte_size : h.byte_size / kMboxAnimationFrames;
  *out = MboxPicture{h.x, h.y, h.width, h.height, frame_bytes, h.bits, h.version, h.frame_time, frames};
  return true;
}

const uint8_t* sms6_ImageFrameIn(const uint8_t* file, size_t length, uint16_t frame, uint32_t* bytes) {
  MboxPicture p{};
  // On failure *bytes keeps its old value.
  if (!sms6_ReadPictureHeader(file, length, &p)) return nullptr;
  *bytes = p.frame_bytes;
  return file + kMboxImageHeaderBytes + static_cast<size_t>(frame % p.frames) * p.frame_bytes;
}

bool sms6_ReadWallpaperHeader(const uint8_t* bytes, size_t length, size_t available, MboxWallpaperHeader* out) {
  if (bytes == nullptr || length < kMboxWallpaperHeaderBytes) return false;
  MboxWallpaperHeader h{};
  h.width = Be16(bytes + 4);
  h.height = Be16(bytes + 6);
  h.byte_size = Be32(bytes + 8);
  h.bits = bytes[12];
  h.version = bytes[13];
  h.frame_time = Be16(bytes + 20);
  h.frames = Be16(bytes + 70);
  h.flag = bytes[72];
  h.image_type = bytes[73];
  if (h.width == 0 || h.width > kMboxWallpaperMaxWidth || h.height == 0) return false;
  const uint32_t frame = FrameBytes(h.width, h.height);
  if (frame > kMboxGraphicBufferBytes) return false;
  // A count of 0 stands for one frame; sms6_WallpaperFrameIn repeats this rule and the two must
  // agree.
  const uint16_t frames = h.frames == 0 ? 1 : h.frames;
  if (frames > kMboxWallpaperMaxFrames || static_cast<uint64_t>(frame) * frames > available) return false;
  *out = h;
  return true;
}

const uint8_t* sms6_WallpaperFrameIn(const uint8_t* file, size_t length, uint16_t frame, uint32_t* bytes) {
  MboxWallpaperHeader h{};
  // A file shorter than the header passes 0 here, since the plain subtraction would wrap to a huge
  // size.
  if (file == nullptr || !sms6_ReadWallpaperHeader(file, length, length < kMboxWallpaperHeaderBytes ? 0 : length - kMboxWallpaperHeaderBytes, &h))
    return nullptr;
  const uint16_t frames = h.frames == 0 ? 1 : h.frames;
  *bytes = FrameBytes(h.width, h.height);
  return file + kMboxWallpaperHeaderBytes + static_cast<size_t>(frame % frames) * *bytes;
}
