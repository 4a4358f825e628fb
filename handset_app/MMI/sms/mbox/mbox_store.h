// The mailbox of pictures, melodies and voice clips: ten picture and ten
// melody slot files with their headers, and the MMS file layer's images,
// sounds and voice clips listed after them; saving, renaming and deleting,
// with the wallpaper picture and the ringtone kept by "delete all".
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"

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

// In memory: the slot headers and the lists (the look engine keeps the
// current list positions).
extern MboxImageHeader gMboxImageHeaders[kMboxSlots];
extern MboxMelodyHeader gMboxMelodyHeaders[kMboxSlots];
extern uint8_t gv_NbImage;
extern uint8_t gMboxFixedImageList[kMboxSlots];
extern uint8_t gv_NbMelody;
extern uint8_t gMboxMelodyList[kMboxSlots];
extern uint8_t gv_NbMMSImage, gv_NbMMSMelody, gv_NbMMSVoice;
extern uint8_t gv_MboxImageType;
extern uint8_t TsnMboxSaveKind;
// The graphic buffer files are read into.
extern uint8_t ga_GraphicBuffer2[kMboxGraphicBufferBytes];

// The path of picture or melody slot n.
const char* sms6_ImagePath(uint8_t slot);
const char* sms6_MelodyPath(uint8_t slot);

// A header that describes a picture whose data lie within `available`
// bytes after it (and within the read limit): false for an empty or
// invalid header.
bool sms6_ImageHeaderFits(const MboxImageHeader& h, size_t available);
bool sms6_MelodyHeaderFits(const MboxMelodyHeader& h, size_t available);
// A name the user may give a mailbox object: 1 to 24 characters, none a
// control character, '/' or '\\', and no "..".
bool sms6_IsValidObjectName(const char* name);

// Reads the MMS directories' file names (at most 20 each) into memory.
void sms6_ReadMmsDirectories();
// The file name of MMS image, sound or voice clip n, or null.
const char* sms6_MmsFileName(uint8_t directory, uint16_t n);

// Delete one; each answers 0 or the file layer's result.
int sms6_DeleteMboxImage(uint8_t slot);
int sms6_DeleteMboxMelody(uint16_t row);
int sms6_DeleteMmsImage(uint16_t n);
// Rename: 0, or -1 for a name refused or an object that is not there.
int sms6_RenameMboxImage(uint8_t slot, const char* name);
int sms6_RenameMboxMelody(uint16_t row, const char* name);
int sms6_RenameMmsImage(uint16_t n, const char* name);
// Delete all of a kind (each asks sms6_IsNothingToDelete first).
void sms6_DeleteAllMboxImages();
void sms6_DeleteAllMmsImages();
void sms6_DeleteAllMboxMelodies();
void sms6_DeleteAllMmsMelodies(uint8_t line);
void sms6_DeleteAllMmsVoices();
uint8_t sms6_IsNothingToDelete(uint16_t kind);

// Saves a picture or an animation (header and its data) into *slot, or
// into the first free slot when *slot is 0xFF (set to the slot taken):
// 0, or -1 when nothing was written.
int Mbox_UserSaveImage(const MboxImageHeader* header, const uint8_t* data, uint8_t* slot);
// The same for a melody and its length bytes of data.
int sms6_SaveMboxObject(const MboxMelodyHeader* header, const uint8_t* data, uint8_t* slot);

// The index of the voice clip of that name (the last match), 0 when none.
extern "C" uint16_t Mbox_GetVoiceNameIndex(const char* name);

// The wallpaper kind and the ringtone of a line (1 or 2).
uint8_t sms6_WallpaperKind();
uint8_t sms6_Ringtone(uint8_t line);
// List positions: of a fixed picture slot, of the wallpaper.
uint16_t sms6_FixedImageListIndex(uint8_t slot);
uint16_t sms6_GetWallpaperIndex();
// The list symbol of image, melody or voice row n.
uint8_t sms6_ImageSymbol(uint16_t row);
uint8_t sms6_MelodySymbol(uint16_t row);
// The wallpaper's name for its kind: a fixed picture's, the MMS image's.
const char* sms6_GetMmsValueText(uint8_t kind);
// The picture at a list position is a fixed picture fit for EMS.
bool sms6_IsEmsPicture(uint16_t position);
// Derived lists: animations, EMS pictures, EMS melodies (slot numbers).
uint8_t sms6_AnimationList(uint8_t out[kMboxSlots]);
uint8_t sms6_EmsPictureList(uint8_t out[kMboxSlots]);
uint8_t sms6_EmsMelodyList(uint8_t out[kMboxSlots]);

// Test support: clears the mailbox in memory.
void sms6_ResetMailbox();
