// The presentation tree: a document with a root layout and two regions,
// slides of at most one text, one image and one sound, references, meta
// items, sequence descriptors and the attachments no slide shows. Every
// record is self-freeing through its first field; strings are UCS-2 and
// owned; lists are LLNode chains each holding one record.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_mime.h"

inline constexpr uint32_t kMsgTreeSmil = 1;
inline constexpr uint32_t kSmilDefaultEnd = 10000;
// Fits.
inline constexpr uint32_t ESmilFitSlice = 0;
inline constexpr uint32_t ESmilFitMeet = 1;
inline constexpr uint32_t ESmilFitHidden = 2;
inline constexpr uint32_t ESmilFitScroll = 3;
inline constexpr uint32_t ESmilFitFill = 4;

struct SmilRegion {
  uint16_t* id;
  int16_t height;
  int16_t width;
  int16_t top;
  int16_t left;
  uint8_t heightPx;  // unit flags: 1 pixels, 0 percent
  uint8_t widthPx;
  uint8_t topPx;
  uint8_t leftPx;
  uint32_t fit;
};

struct SmilBoundary {
  int16_t height;
  int16_t width;
  int16_t top;
  int16_t left;
};

struct SmilDoc {
  MmsRelease release;
  LLNode* metaList;
  uint16_t rootHeight;
  int16_t rootWidth;
  int16_t backgroundColour;  // RGB 5-6-5; -1 none
  SmilRegion image;
  SmilRegion text;
  SmilBoundary boundary;
  LLNode* seqList;
  int16_t slideCount;
  LLNode* slideList;
};

struct MsgTree {
  MmsRelease release;
  uint32_t type;
  SmilDoc* doc;
  LLNode* attachments;  // nodes of PPMimeObject
};

struct SmilTextObject {
  MmsRelease release;
  uint32_t objectId;
  uint32_t storageKind;
  uint16_t* alt;
  uint16_t* regionId;
  uint16_t* text;
  int16_t charCount;
  uint32_t byteCount;
  uint32_t forwardLock;
  uint32_t begin;
  uint32_t end;
  uint8_t bold;
  uint8_t italic;
  uint8_t strikethrough;
  uint8_t underline;
  uint8_t textSize;  // 0 small, 1 normal, 2 large
  int16_t foreground;
  uint16_t lineCount;
  uint32_t charsLaidOut;
  uint16_t linesLaidOut;
};

struct SmilImageObject {
  MmsRelease release;
  uint32_t objectId;
  uint32_t storageKind;
  uint16_t* alt;
  uint16_t* regionId;
  uint32_t forwardLock;
  uint32_t size;
  uint16_t naturalWidth;
  uint16_t naturalHeight;
  uint16_t scaledWidth;
  uint16_t scaledHeight;
  uint32_t begin;
  uint32_t end;
};

struct SmilSoundObject {
  MmsRelease release;
  uint32_t objectId;
  uint32_t storageKind;
  uint16_t* alt;
  uint32_t forwardLock;
  uint32_t size;
  uint32_t begin;
  uint32_t end;
};

struct SmilRefObject {
  MmsRelease release;
  uint16_t* src;
  uint16_t* alt;
  uint16_t* region;
  uint32_t begin;
  uint32_t end;
};

struct SmilSlide {
  MmsRelease release;
  uint32_t duration;
  SmilTextObject* text;
  SmilImageObject* image;
  SmilSoundObject* sound;
  LLNode* refList;
};

struct SmilMetaData {
  MmsRelease release;
  uint16_t* name;
  uint16_t* content;
};

struct SmilSeqDescp {
  MmsRelease release;
  int16_t firstSlide;
  int16_t slideCount;
  int16_t repeatCount;
};

MsgTree* CreateMsgTree(uint32_t type);
SmilDoc* CreateSmilDoc();
SmilSlide* CreateSmilSlide();
SmilTextObject* CreateSmilTextObject();
SmilImageObject* CreateSmilImageObject();
SmilSoundObject* CreateSmilSoundObject();
SmilMetaData* CreateSmilMetaData();
SmilRefObject* CreateSmilRefObject();
SmilSeqDescp* CreateSmilSeqDescp();
PPObjectAttributes* CreatePPObjectAttributes(uint16_t n);
PPObjectData* CreatePPObjectData(uint16_t n);
PPMimeObject* CreatePPMimeObject(uint16_t n);
PPMimeObjectArray* CreatePPMimeObjectArray();

// Release routines: each frees what its record owns, then the record; the
// list routines release each node's record through its first field.
void FreeMsgTree(void* tree);
void FreeSmilDoc(void* doc);
void FreeSmilSlide(void* slide);
void FreeSmilTextObject(void* object);
void FreeSmilImageObject(void* object);
void FreeSmilSoundObject(void* object);
void FreeSmilReference(void* reference);
void FreeMetaData(void* meta);
void FreeSmilSeqDesc(void* seq);
void FreeAttachmentList(LLNode* node);
void FreeMetaDataList(LLNode* node);
void FreeSmilSlideList(LLNode* node);
void FreeRefList(LLNode* node);
void FreeSeqDescList(LLNode* node);

// Whether the height, width, top or left of the region named "text" or
// "image" was given in pixels; false for any other name.
bool IsSmilUnitHtInPixelSet(const SmilDoc* doc, const char* region);
bool IsSmilUnitWidthInPixelSet(const SmilDoc* doc, const char* region);
bool IsSmilUnitTopInPixelSet(const SmilDoc* doc, const char* region);
bool IsSmilUnitLeftInPixelSet(const SmilDoc* doc, const char* region);

// Appends a node holding `info` at the end of the chain *first; false
// without memory (the information is not taken).
bool pp_AppendToList(LLNode** first, void* info);
// The number of nodes.
uint32_t pp_ListLength(const LLNode* first);

// The default presentation of a parse session's objects; frees the array.
uint32_t Smil_GetDefaultSmilTree(PPMimeObjectArray* objects, uint16_t session, MsgTree** out);
// Removes empty slides while more than one remains; 47 for a node without a slide.
uint32_t Smil_RemoveEmptySlides(SmilDoc* doc);
