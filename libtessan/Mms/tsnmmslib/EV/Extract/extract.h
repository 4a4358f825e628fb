// The extractable items of a shown message: web and e-mail addresses,
// numbers and IP addresses found in the slide text, and the images, sounds
// and attachments; the highlighted item of a stopped viewer.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/EV/Globals/dm_display.h"
#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_mime.h"

// Item types.
inline constexpr uint32_t kExtractWholeText = 0;
inline constexpr uint32_t kExtractUrl = 1;
inline constexpr uint32_t kExtractMail = 2;
inline constexpr uint32_t kExtractNumber = 3;
inline constexpr uint32_t kExtractIp = 4;
// The longest number taken, in characters.
inline constexpr uint32_t kExtractMaxNumber = 40;
// The item array grows by this many items.
inline constexpr uint16_t kExtractItemStep = 16;
// Statuses.
inline constexpr uint32_t EExtractNoEditor = 62;
inline constexpr uint32_t EExtractInvalidState = 41;
inline constexpr uint32_t EExtractNoTree = 63;
inline constexpr uint32_t EExtractStorageKind = 711;

struct ExtractItem {
  const uint16_t* text;
  uint16_t length;
  uint32_t type;
};

struct ExtractItemList {
  uint32_t spare;
  uint16_t count;
  ExtractItem* items;  // item 0 is the whole text
};

struct ExtractableObjectInfo {
  uint32_t storageKind;  // 0 message part, 1 object manager
  uint32_t identity;
  uint32_t objectType;
  uint32_t size;
  uint32_t flag;
  uint16_t* name;
};

struct ExtractableSlideEntry {
  MmsRelease release;  // FreeExtractableInSlide
  uint16_t slideNumber;
  ExtractableObjectInfo* sound;
  ExtractableObjectInfo* image;
  ExtractItemList* text;
};

struct ExtractableMessageList {
  MmsRelease release;  // FreeExtractableInMessage
  uint16_t entryCount;
  uint16_t slideCount;
  ExtractableSlideEntry* entries;
  uint16_t attachmentCount;
  ExtractableObjectInfo* attachments;
};

struct ExtractHighlight {
  uint16_t visibleStart;
  uint16_t visibleEnd;
  uint16_t lowerBound;
  uint16_t upperBound;
  uint32_t direction;  // 1 forward
  uint16_t highlightStart;
  uint16_t highlightLength;
  uint16_t itemIndex;
};

// The detectors: 1 when an item starts at *position, with *position moved
// to its last character; 0 and *position unchanged otherwise.
int GetMailId(const uint16_t* text, uint32_t length, uint32_t* position);
int GetUrl(const uint16_t* text, uint32_t length, uint32_t* position);
int GetIpAddress(const uint16_t* text, uint32_t length, uint32_t* position);
int GetNumber(const uint16_t* text, uint32_t length, uint32_t* position);
// Fills the list with the whole text and the items in text order; 1 out of
// memory (the list then holds nothing).
uint32_t GetTextObj(const uint16_t* text, uint32_t length, ExtractItemList* list);
void FreeTextInfo(ExtractItemList* list);

// The editor the extractable list is built for, with its parse session
// (none without one); a null editor detaches.
void ev_BindExtractEditor(DmEditor* editor, const uint16_t* session);

// Scope 0 the whole message, 1 the current slide.
uint32_t EV_GetExtractableList(uint32_t scope, ExtractableMessageList* list);
uint32_t EV_ReadExtractableItem(const ExtractableObjectInfo* info, PPObjectData** data);
uint32_t ExtractableList(DmEditor* editor, uint16_t session, uint32_t scope, ExtractableMessageList* list);
void FreeExtractableInMessage(void* list);
void FreeExtractableInSlide(void* entry);

// True when an item from `first` to `last` (character positions) passes
// the visibility rule of the request.
bool ExtractItemVisible(uint32_t first, uint32_t last, const ExtractHighlight& request);
// The first visible item of the current play slide into the request.
uint32_t IdentifyExtractableItem(DmEditor* editor, ExtractableSlideEntry* entry, ExtractHighlight* request);
// Moves the request's highlight to the next (direction 1) or previous item.
uint32_t ExtractCursorMovement(DmEditor* editor, ExtractableSlideEntry* entry, ExtractHighlight* request);

// Installs the display manager's search and move of the highlighted item.
void ev_InstallExtractHooks();
