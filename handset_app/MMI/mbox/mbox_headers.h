// The mailbox's file headers: the picture and melody slot files' and the
// wallpaper file's, each checked against the bytes after it before a
// frame is addressed.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t kMboxSlots = 10;
inline constexpr size_t kMboxImageHeaderBytes = 48, kMboxMelodyHeaderBytes = 40;
inline constexpr size_t kMboxNameSize = 24;
// Files are read at most this far, into the graphic buffer.
inline constexpr size_t kMboxReadLimit = 32768;
inline constexpr size_t kMboxGraphicBufferBytes = 0x8800;
inline constexpr uint8_t kMboxEmptySlot = 0xFF;
inline constexpr uint16_t kMboxInvalid16 = 0xFFFF;
inline constexpr uint16_t kMboxStill = 0xFFFF;
inline constexpr uint8_t kMboxAnimationFrames = 4;
inline constexpr uint8_t kMboxMaxFrames = 18;
inline constexpr uint16_t kMboxNoIndex = 0xFFFF;
inline constexpr uint16_t kMboxMaxEmsPictureBytes = 649;
inline constexpr uint16_t kMboxMaxEmsMelodyLength = 999;
inline constexpr uint8_t kMboxMelodyImelody = 2;
// The MMS file layer's directories of voice clips, images and sounds.
inline constexpr uint8_t kMboxDirVoice = 16, kMboxDirImage = 17, kMboxDirSound = 19;
inline constexpr size_t kMboxMmsListMax = 20;
// The wallpaper kind: a fixed picture slot + 5, or an MMS image.
inline constexpr uint8_t kMboxWallpaperFirstSlot = 5, kMboxWallpaperLastSlot = 49, kMboxWallpaperMms = '3';
inline constexpr uint8_t kMboxRingtoneFirstSlot = 31, kMboxRingtoneMms = 0;
// List symbols.
inline constexpr uint8_t kMboxSymbolInUse = 44, kMboxSymbolPlain = 45, kMboxSymbolVoice = 43;
// Open results.
inline constexpr int kMboxNotFound = 11;
// Kinds of sms6_IsNothingToDelete.
inline constexpr uint16_t kMboxKindImages = 1, kMboxKindVoices = 2, kMboxKindMelodies = 3;

#pragma pack(push, 1)
struct MboxImageHeader {
  int16_t x;
  int16_t y;
  uint16_t width;
  uint16_t height;
  uint16_t byte_size;  // the pixel data; for an animation its four frames together
  uint8_t bits;        // look engine bits-per-pixel code (1)
  uint8_t version;     // 1 for EMS pictures
  uint32_t data;       // meaningful in memory only
  uint16_t frame_time; // ms; 0xFFFF a still picture
  uint8_t frames;
  uint8_t unused0;
  uint8_t not_ems;     // 0: fit for an EMS message
  uint8_t slot;        // 0xFF empty
  char name[kMboxNameSize];
  uint8_t unused1[2];
};
struct MboxMelodyHeader {
  uint8_t validity;  // 0xFF invalid
  uint8_t format;    // 2 iMelody, else SMAF
  uint16_t length;   // 0 or 0xFFFF invalid
  uint32_t data;     // meaningful in memory only
  uint8_t one;
  uint8_t not_listed;  // not 0: left out of the EMS melody list
  uint8_t slot;        // 0xFF empty
  char name[kMboxNameSize];
  uint8_t unused[5];
};
#pragma pack(pop)
static_assert(sizeof(MboxImageHeader) == kMboxImageHeaderBytes);
static_assert(sizeof(MboxMelodyHeader) == kMboxMelodyHeaderBytes);

inline constexpr const char kMboxWallpaperFile[] = "/data/wpaper.ani";
inline constexpr size_t kMboxWallpaperHeaderBytes = 76;
inline constexpr uint16_t kMboxWallpaperMaxWidth = 128, kMboxWallpaperMaxHeight = 96;
inline constexpr uint16_t kMboxWallpaperMaxFrames = 18;
inline constexpr uint16_t kMboxWallpaperMinFrameTime = 300;
inline constexpr uint8_t kMboxWallpaperBits = 3, kMboxWallpaperVersion = 6;
// Modes: an encoded image to decode, or pixels already in LCD form.
inline constexpr uint8_t kMboxWallpaperEncoded = 0, kMboxWallpaperRaw = 1;
inline constexpr uint8_t kMboxImageTypeGif = 9;
// Wallpaper kinds from this one up are drawn from the wallpaper file.
inline constexpr uint8_t kMboxWallpaperFromFile = 50;

// A header that describes a picture whose data lie within `available`
// bytes after it (and within the read limit): false for an empty or
// invalid header.
bool sms6_ImageHeaderFits(const MboxImageHeader& h, size_t available);
bool sms6_MelodyHeaderFits(const MboxMelodyHeader& h, size_t available);
// A name the user may give a mailbox object: 1 to 24 characters, none a
// control character, '/' or '\\', and no "..".
bool sms6_IsValidObjectName(const char* name);

// A stored picture as it is drawn: its place and size, one frame's bytes
// (1-bit pages, `bits` and `version` the look engine's codes for them),
// the frame time (kMboxStill for a still picture) and the frame count.
struct MboxPicture {
  int16_t x;
  int16_t y;
  uint16_t width;
  uint16_t height;
  uint32_t frame_bytes;
  uint8_t bits;
  uint8_t version;
  uint16_t frame_time;
  uint8_t frames;
};
// The one reader of a picture file's header (`length` bytes of the file
// at hand): false when it does not fit the bytes after it.
bool sms6_ReadPictureHeader(const uint8_t* file, size_t length, MboxPicture* out);
// The pixels of frame n (mod the frame count) in a picture file's bytes
// (header and data): null when the header does not fit them; *bytes the
// frame's share.
const uint8_t* sms6_ImageFrameIn(const uint8_t* file, size_t length, uint16_t frame, uint32_t* bytes);

struct MboxWallpaperHeader {
  uint16_t width;
  uint16_t height;
  uint32_t byte_size;
  uint8_t bits;
  uint8_t version;
  uint16_t frame_time;
  uint16_t frames;
  uint8_t flag;
  uint8_t image_type;
};

// The header of a wallpaper file's first bytes: false when it is short or
// its size, dimensions or frame count do not fit (`available`: the bytes
// after the header).
bool sms6_ReadWallpaperHeader(const uint8_t* bytes, size_t length, size_t available, MboxWallpaperHeader* out);
// The pixels of frame n (mod the frame count) in a wallpaper file's bytes:
// null when the header does not fit them; *bytes a frame's size.
const uint8_t* sms6_WallpaperFrameIn(const uint8_t* file, size_t length, uint16_t frame, uint32_t* bytes);
