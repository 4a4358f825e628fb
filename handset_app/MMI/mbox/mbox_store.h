// The mailbox of pictures, melodies and voice clips: ten picture and ten
// melody slot files with their headers, and the MMS file layer's images,
// sounds and voice clips listed after them; saving, renaming and deleting,
// with the wallpaper picture and the ringtone kept by "delete all".
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/mbox/mbox_headers.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"

// In memory: the slot headers and the lists (the look engine keeps the
// current list positions).
extern MboxImageHeader gMboxImageHeaders[kMboxSlots];
extern MboxMelodyHeader gMboxMelodyHeaders[kMboxSlots];
extern uint8_t gv_NbImage;
extern uint8_t gMboxFixedImageList[kMboxSlots];
extern uint8_t gv_NbMelody;
extern uint8_t gMboxMelodyList[kMboxSlots];
// Kept by the MMS directories' reads.
extern uint16_t gv_NbMMSImage, gv_NbMMSMelody, gv_NbMMSVoice;
extern uint8_t gv_MboxImageType;
extern uint8_t TsnMboxSaveKind;
// The graphic buffer files are read into.
extern uint8_t ga_GraphicBuffer2[kMboxGraphicBufferBytes];

// The path of picture or melody slot n.
const char* sms6_ImagePath(uint8_t slot);
const char* sms6_MelodyPath(uint8_t slot);

// Removes the half-written copies a killed write left beside a handset
// file (its name, a dot and twelve hexadecimal digits).
void sms6_RemoveStaleCopies(const char* path);

// Reads the MMS directories' file names (at most 20 each) into memory.
void sms6_ReadMmsDirectories();
// The file name of MMS image, sound or voice clip n, or null.
const char* sms6_MmsFileName(uint8_t directory, uint16_t n);

// Stored picture n: its header read through sms6_ReadPictureHeader (false
// when there is none or it does not fit its file), and frame n (mod the
// frame count) read into the graphic buffer (null without one; *bytes the
// frame's).
bool sms6_ReadMboxPicture(uint16_t picture, MboxPicture* out);
const uint8_t* sms6_LoadMboxImage(uint16_t picture, uint16_t frame, uint32_t* bytes);

// The frame source of MMS image n: frame `frame` (mod its frames) decoded
// to fit the picture area (128 x 90 from y 20) into the graphic buffer as
// 16-bit pixels, *out its place, size and frame time (kMboxStill for a
// still picture); null when the file cannot be read or decoded. An
// animated image keeps its file until another is shown or it is released.
extern uint8_t AniGifPlay;
const uint8_t* sms6_GetMmsImageFrame(uint16_t n, uint16_t frame, MboxPicture* out);
void sms6_ReleaseMmsImage();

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

// The melody-list position of line 1's ringtone: a fixed melody by its
// slot, an MMS sound as the melody count + its index; 0xFFFF otherwise.
uint16_t Mbox_IsUseAsRingtone();
// The index of the voice clip of that name (the last match), 0 when none.
extern "C" uint16_t Mbox_GetVoiceNameIndex(const char* name);

// The wallpaper kind and the ringtone of a line (1 or 2).
uint8_t sms6_WallpaperKind();
uint8_t sms6_Ringtone(uint8_t line);
// The line's ringtone is the MMS sound of that file name.
bool sms6_IsRingtoneMmsSound(uint8_t line, const char* name);
// List positions: of a fixed picture slot, of the wallpaper.
uint16_t sms6_FixedImageListIndex(uint8_t slot);
uint16_t sms6_GetWallpaperIndex();
// The list symbol of image, melody or voice row n.
uint8_t sms6_ImageSymbol(uint16_t row);
uint8_t sms6_MelodySymbol(uint16_t row);
// The wallpaper's name for its kind: a fixed picture's, the MMS image's.
const char* sms6_GetMmsValueText(uint8_t kind);
// The picture at a list position is a fixed picture fit for EMS; the
// melody at a melody-list row is a fixed melody fit for EMS.
bool sms6_IsEmsPicture(uint16_t position);
bool sms6_IsEmsMelody(uint16_t row);
// Derived lists: animations, EMS pictures, EMS melodies (slot numbers).
uint8_t sms6_AnimationList(uint8_t out[kMboxSlots]);
uint8_t sms6_EmsPictureList(uint8_t out[kMboxSlots]);
uint8_t sms6_EmsMelodyList(uint8_t out[kMboxSlots]);

// Test support: clears the mailbox in memory.
void sms6_ResetMailbox();
