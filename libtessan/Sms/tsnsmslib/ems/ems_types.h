// The records of the EMS content model: content tags (TInfo), list heads
// (TagQueue), cursors and native objects, with their codes.
#pragma once

#include <cstdint>

// Media kinds (TInfo::baseType).
inline constexpr uint8_t kEmsBaseNone = 0;
inline constexpr uint8_t kEmsBasePredefSound = 1;
inline constexpr uint8_t kEmsBasePredefAnim = 2;
inline constexpr uint8_t kEmsBaseBuiltinPicture = 3;
inline constexpr uint8_t kEmsBasePicture = 4;
inline constexpr uint8_t kEmsBaseUserAnim = 5;
inline constexpr uint8_t kEmsBaseUserSound = 6;
inline constexpr uint8_t kEmsBaseText = 7;
inline constexpr uint8_t kEmsBaseVCard = 8;
inline constexpr uint8_t kEmsBaseVCalendar = 9;
inline constexpr uint8_t kEmsBaseData = 10;
inline constexpr uint8_t kEmsBaseMark = 255;

// Information elements a tag is carried in (TInfo::iei).
inline constexpr uint8_t kIeiTextFormat = 10;
inline constexpr uint8_t kIeiPredefSound = 11;
inline constexpr uint8_t kIeiUserSound = 12;
inline constexpr uint8_t kIeiPredefAnim = 13;
inline constexpr uint8_t kIeiLargeAnim = 14;
inline constexpr uint8_t kIeiSmallAnim = 15;
inline constexpr uint8_t kIeiLargePicture = 16;
inline constexpr uint8_t kIeiSmallPicture = 17;
inline constexpr uint8_t kIeiVariablePicture = 18;
inline constexpr uint8_t kIeiUserPrompt = 19;
inline constexpr uint8_t kIeiExtObject = 20;
inline constexpr uint8_t kIeiReusedObject = 21;
inline constexpr uint8_t kIeiCompression = 22;
inline constexpr uint8_t kIeiObjectDistribution = 23;
inline constexpr uint8_t kIeiDiscarded = 255;

// Extended-object types (TInfo::extType).
inline constexpr uint8_t kEoPredefSound = 0;
inline constexpr uint8_t kEoIMelody = 1;
inline constexpr uint8_t kEoBitmapBw = 2;
inline constexpr uint8_t kEoBitmapGrey = 3;
inline constexpr uint8_t kEoBitmapColour = 4;
inline constexpr uint8_t kEoPredefAnim = 5;
inline constexpr uint8_t kEoAnimBw = 6;
inline constexpr uint8_t kEoAnimGrey = 7;
inline constexpr uint8_t kEoAnimColour = 8;
inline constexpr uint8_t kEoVCard = 9;
inline constexpr uint8_t kEoVCalendar = 10;
inline constexpr uint8_t kEoPolyMelody = 0x58;

// Qualifiers (TInfo::subType).
inline constexpr uint8_t kEmsSubNone = 0;
inline constexpr uint8_t kEmsSubPhoneNumber = 1;
inline constexpr uint8_t kEmsSubEmail = 2;
inline constexpr uint8_t kEmsSubUrl = 3;
inline constexpr uint8_t kEmsSubCallerLogo = 4;
inline constexpr uint8_t kEmsSubRingTone = 5;
inline constexpr uint8_t kEmsSubOperatorLogo = 6;
inline constexpr uint8_t kEmsSubPictureMessage = 7;
inline constexpr uint8_t kEmsSubDataObject = 8;

// Control bits of an object (TInfo::control, TInfo::soundControl).
inline constexpr uint8_t kEmsControlNoForward = 0x01;
inline constexpr uint8_t kEmsControlUserPrompt = 0x02;

// The text formatting mode octet: alignment in bits 0-1, 3 the default.
inline constexpr uint8_t kEmsAlignMask = 0x03;
inline constexpr uint8_t kEmsFormatDefault = 3;

// The media part of a tag. Pictures and animations use number .. colocated
// sound; sounds number, toneSequence, data, dataLength, polyData,
// polyLength; text runs lineEnd, length, format, text; vCards, vCalendars
// and data objects binData and binLength.
struct EmsMedia {
  uint8_t number;
  uint8_t frames;
  uint8_t bitsPerPixel;
  uint8_t width;
  uint8_t height;
  uint8_t loopCount;
  uint8_t soundShared;
  uint8_t lineEnd;
  uint8_t format;
  uint16_t dataLength;
  uint16_t frameTime;  // ms
  uint16_t polyLength;
  uint16_t length;
  uint16_t binLength;
  uint32_t drawPosition;
  uint8_t* data;
  EmsMedia* colocatedSound;
  uint8_t* toneSequence;
  uint8_t* polyData;
  uint16_t* text;
  uint8_t* binData;
};

struct TInfo {
  uint8_t iei;
  uint8_t extType;
  uint8_t baseType;
  uint8_t subType;
  uint8_t control;
  uint8_t soundControl;
  uint16_t position;
  uint16_t objectLength;
  uint8_t reference;
  uint32_t checksum;
  EmsMedia media;
  TInfo* next;
  TInfo* prev;
};

struct TagQueue {
  TInfo* first;
  uint8_t upiMessage;
  uint16_t* text;
  uint16_t textLength;
  uint8_t ucs2;
  uint8_t runForm;
  TagQueue* nextQueue;
};

// A cursor in a run-form list: the item left of the caret.
struct TagPosition {
  TInfo* tag;
  uint16_t index;
  uint16_t pendingLength;
  uint16_t followCount;
};

// A native object: up to two media entries of a tag.
struct NativeObjectEntry {
  uint32_t mediaType;
  uint8_t control;
  EmsMedia* media;
};
struct NativeObject {
  uint8_t count;
  NativeObjectEntry entry[2];
};

// Native media types.
inline constexpr uint32_t kNativePredefSound = 1;
inline constexpr uint32_t kNativePredefAnim = 2;
inline constexpr uint32_t kNativeBuiltinPicture = 3;
inline constexpr uint32_t kNativePicture = 4;
inline constexpr uint32_t kNativeUserAnim = 5;
inline constexpr uint32_t kNativeMelody = 6;
inline constexpr uint32_t kNativePhoneNumber = 7;
inline constexpr uint32_t kNativeEmail = 8;
inline constexpr uint32_t kNativeUrl = 9;
inline constexpr uint32_t kNativeVCard = 10;
inline constexpr uint32_t kNativeVCalendar = 11;
inline constexpr uint32_t kNativeData = 12;
inline constexpr uint32_t kNativeCallerLogo = 13;
inline constexpr uint32_t kNativeRingTone = 14;
inline constexpr uint32_t kNativeOperatorLogo = 15;
inline constexpr uint32_t kNativePictureMessage = 16;
inline constexpr uint32_t kNativeDataObject = 17;

