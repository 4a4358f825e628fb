// An encoded picture of the MMS store (JPEG, GIF, PNG, BMP or WBMP by its
// object type) decoded frame by frame into the screen's 16-bit pixels
// (5-6-5, low byte first, as the look engine draws them), through the
// message picture decoders. Sizes from the file are bounded by the
// decoders before any buffer is sized.
#pragma once

#include <cstddef>
#include <cstdint>

// The object type of a file name by its extension (0 when it is no
// picture this store decodes).
uint8_t sms6_ImageTypeOfName(const char* name);

// The size that fits a box keeping the picture's proportions (never
// larger than the picture).
void sms6_FitSize(uint16_t width, uint16_t height, uint16_t box_width, uint16_t box_height, uint16_t* out_width,
                  uint16_t* out_height);

// A frame time in ms from a GIF delay in hundredths (up to 10000 times
// ten, beyond that a tenth).
uint16_t sms6_FrameTimeOfDelay(uint16_t delay);

class MboxImage {
 public:
  MboxImage() = default;
  ~MboxImage();
  MboxImage(const MboxImage&) = delete;
  MboxImage& operator=(const MboxImage&) = delete;

  // Reads the picture's headers (the data must stay until Close): false
  // when it is no picture of a type decoded here or it is refused.
  bool Open(uint8_t type, const uint8_t* data, uint32_t size);
  void Close();
  bool open() const { return kind_ != 0; }
  uint8_t type() const { return type_; }
  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }
  uint16_t frames() const { return frames_; }
  // Frame n's delay in hundredths of a second (0 for a still picture).
  uint16_t Delay(uint16_t frame) const;
  // Frame n at width x height into out (width x height x 2 bytes, `room`
  // at least that): false when it cannot be decoded. Pixels the picture
  // leaves transparent become `transparent`.
  bool Decode(uint16_t frame, uint16_t width, uint16_t height, uint8_t* out, size_t room, uint16_t transparent);

 private:
  uint8_t kind_ = 0;  // which decoder holds the state
  uint8_t type_ = 0;
  void* state_ = nullptr;
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint16_t width_ = 0, height_ = 0, frames_ = 0;
};
