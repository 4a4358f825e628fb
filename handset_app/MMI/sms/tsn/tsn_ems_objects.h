// EMS pictures, animations and melodies between the engine and the
// mailbox: page format and row-major conversion, the current picture and
// melody taken from a received message and saved to the mailbox, and the
// mailbox melody made into an engine sound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

inline constexpr uint16_t kTsnMaxPictureSide = 255;
inline constexpr uint8_t kTsnAnimationFrames = 4;
inline constexpr int16_t kTsnStillFrameTime = -1;
inline constexpr uint8_t kTsnTakenNone = 0xFF, kTsnTakenPicture = 1, kTsnTakenAnimation = 2;
inline constexpr uint8_t kTsnSaveImelody = 18, kTsnSavePredefinedSound = 17;
inline constexpr uint8_t kTsnSoundImelody = 2, kTsnSoundPredefined = 3;

// The engine's objects: pictures and animations row-major (most
// significant bit leftmost, pixel i at bit i of the rows), a melody.
struct TsnEnginePicture {
  uint16_t width;
  uint16_t height;
  const uint8_t* rows;
};
struct TsnEngineAnimation {
  uint8_t frames;
  uint16_t width;
  uint16_t height;
  uint16_t frame_time;
  const uint8_t* rows;  // the frames one after another
};
struct TsnEngineMelody {
  uint8_t format;  // 2 iMelody text, 3 a predefined sound
  uint16_t length;
  const uint8_t* data;
};

// A look image in page format.
struct TsnLookImage {
  int16_t x;
  int16_t y;
  uint16_t width;
  uint16_t height;
  uint16_t frame_bytes;
  uint8_t bits;
  uint8_t version;
  const uint8_t* frames;
  int16_t frame_time;  // -1 a still picture
  uint8_t frame_count;
};
struct TsnMelodyRecord {
  const uint8_t* data;
  uint16_t length;
  uint8_t one;
  uint8_t format;
};
extern TsnLookImage TsnCurrentPicture;
extern TsnMelodyRecord TsnCurrentMelody;

// Bytes of one frame in page format (bands of eight rows) and row-major.
uint32_t tsn_PageBytes(uint16_t width, uint16_t height);
uint32_t tsn_RowBytes(uint16_t width, uint16_t height);
void tsn_PageToRows(const uint8_t* page, uint16_t width, uint16_t height, uint8_t* rows);
void tsn_RowsToPage(const uint8_t* rows, uint16_t width, uint16_t height, uint8_t* page);

// Takes the engine's object as the current picture, animation or melody:
// false (nothing taken) for a size or frame count out of bounds.
bool tsn_TakeEnginePicture(const TsnEnginePicture& picture);
bool tsn_TakeEngineAnimation(const TsnEngineAnimation& animation);
void tsn_TakeEngineMelody(const TsnEngineMelody& melody, uint8_t tag);
// The animation timer's ticks for a frame time.
uint32_t tsn_AnimationTicks(uint32_t ms);

// Saves the current picture or melody to mailbox slot `slot` (0xFF: the
// first free one) under `name`: 0, or -1.
int sms6_SaveCurrentPicture(uint8_t slot, const char* name);
int sms6_SaveCurrentMelody(uint8_t slot, const char* name);
// Mailbox melody row `index` as an engine sound (its data in a buffer that
// holds until the next call): 1, or 0 when it cannot be read.
int tsn_MakeEngineMelody(uint8_t index, DevicePredefinedSound* out);
