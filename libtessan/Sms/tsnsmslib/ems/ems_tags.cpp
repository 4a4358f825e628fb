/*
 * Creates, links, copies, queries and frees the tags of a message and the queues that hold them. A
 * queue owns its tags, and each tag owns the buffers that its base type calls for, so removal
 * unlinks the node, releases its buffers through DestroyTInfo and then frees the node. List copies
 * are the exception: they share media buffers with their source and need their own destroy call.
 * The accessors classify tags by base type, subtype and sound number, and the native conversion
 * builds on those answers.
 */
#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"

#include "libtessan/Sms/tsnsmslib/ems/ems_heap.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_marks.h"

// A queue head in static storage, which must never reach EmsFree; DestroyEMSTagOps empties it and
// keeps it.
TagQueue gHeadTOp = {nullptr, 0, nullptr, 0, 1, 0, nullptr};

// A silence of 1000 ms in the tone-sequence format.
const uint8_t Pause[8] = {0x00, 0x00, 0x03, 0xE8, 0x04, 0x00, 0x00, 0x00};

// 16×16, one bit: a frame with both diagonals.
const uint8_t NotDefinedPicture[32] = {
    0xFF, 0xFF, 0xC0, 0x03, 0xA0, 0x05, 0x90, 0x09, 0x88, 0x11, 0x84, 0x21, 0x82, 0x41, 0x81, 0x81,
    0x81, 0x81, 0x82, 0x41, 0x84, 0x21, 0x88, 0x11, 0x90, 0x09, 0xA0, 0x05, 0xC0, 0x03, 0xFF, 0xFF,
};

// 16×16, one bit, 32 bytes a frame: stacked frames and a blank frame in turn.
#define EMS_STACKED_FRAMES                                                                      \
  0x00, 0x00, 0x3F, 0xF0, 0x20, 0x10, 0x2F, 0xFC, 0x28, 0x04, 0x2B, 0xFF, 0x2A, 0x01, 0x2A, 0x01, \
      0x2A, 0x01, 0x2A, 0x01, 0x2A, 0x01, 0x3A, 0x01, 0x0A, 0x01, 0x0E, 0x01, 0x02, 0x01, 0x03, 0xFF
#define EMS_BLANK_FRAME \
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
const uint8_t NotDefinedAnimation[8 * 32] = {
    EMS_STACKED_FRAMES, EMS_BLANK_FRAME, EMS_STACKED_FRAMES, EMS_BLANK_FRAME,
    EMS_STACKED_FRAMES, EMS_BLANK_FRAME, EMS_STACKED_FRAMES, EMS_BLANK_FRAME,
};
#undef EMS_STACKED_FRAMES
#undef EMS_BLANK_FRAME

// Bits are rounded up to whole bytes per frame, not per row: a 3×3 one-bit frame has 9 bits and
// takes (9 + 7) / 8 = 2 bytes, so four frames take 8.
uint32_t EmsBitmapSize(const EmsMedia* media) {
  return uint32_t(media->frames) *
         ((uint32_t(media->bitsPerPixel) * media->width * media->height + 7) / 8);
}

TInfo* TInfo_Create() {
  auto* tag = static_cast<TInfo*>(EmsAlloc(sizeof(TInfo)));
  if (tag) EmsZero(tag, sizeof(TInfo));
  return tag;
}

uint32_t TagQueue_Create(TagQueue** head) {
  *head = static_cast<TagQueue*>(EmsAlloc(sizeof(TagQueue)));
  if (!*head) return kEngineOutOfMemory;
  ResetEMSTagOps(*head);
  return 0;
}

// Overwrites the pointers without freeing anything, so it suits a fresh head or one already
// emptied; on a filled queue the tags and text would leak.
TagQueue* ResetEMSTagOps(TagQueue* head) {
  if (!head) return nullptr;
  head->first = nullptr;
  head->text = nullptr;
  head->nextQueue = nullptr;
  head->textLength = 0;
  head->upiMessage = 0;
  head->runForm = 0;
  head->ucs2 = 1;
  return head;
}

// Frees the heads of the whole nextQueue chain, this one included, so it must not be given
// gHeadTOp or a chain that contains it.
void TagQueue_Destroy(TagQueue* head) {
  if (!head) return;
  TagQueue_Destroy(head->nextQueue);
  EmsFree(head->text);
  DestroyTList(head->first);
  EmsFree(head);
}

uint32_t DestroyEMSTagOps(TagQueue* head) {
  while (head) {
    TagQueue* next = head->nextQueue;
    EmsFree(head->text);
    head->text = nullptr;
    DestroyTList(head->first);
    head->first = nullptr;
    if (head == &gHeadTOp) {
      head->nextQueue = nullptr;
    } else {
      EmsFree(head);
    }
    head = next;
  }
  return 0;
}

uint32_t DestroyTList(TInfo* first) {
  while (first) {
    TInfo* next = first->next;
    DestroyTInfo(first);
    EmsFree(first);
    first = next;
  }
  return 0;
}

void DestroyColocatedSound(EmsMedia* media) {
  EmsMedia* sound = media->colocatedSound;
  if (!sound) return;
  // With soundShared set, the buffers belong to someone else, and just the descriptor is freed.
  if (media->soundShared == 0) {
    EmsFree(sound->data);
    EmsFree(sound->toneSequence);
    EmsFree(sound->polyData);
  }
  EmsFree(sound);
  media->colocatedSound = nullptr;
}

// Frees what the tag owns but not the tag, so callers follow it with EmsFree. The base type
// selects the pointers to free and must therefore still match the media at this point. Freed
// pointers are cleared, so a repeated call does not free them twice.
uint32_t DestroyTInfo(TInfo* tag) {
  if (!tag) return 0;
  EmsMedia& m = tag->media;
  switch (tag->baseType) {
    case kEmsBasePredefSound:
    case kEmsBaseUserSound:
      EmsFree(m.data);
      EmsFree(m.toneSequence);
      EmsFree(m.polyData);
      m.data = m.toneSequence = m.polyData = nullptr;
      break;
    case kEmsBasePicture:
    case kEmsBaseUserAnim:
      EmsFree(m.data);
      m.data = nullptr;
      // Pictures and user animations can carry a sound as well as their own data.
      [[fallthrough]];
    case kEmsBasePredefAnim:
    case kEmsBaseBuiltinPicture:
      DestroyColocatedSound(&m);
      break;
    case kEmsBaseText:
      EmsFree(m.text);
      m.text = nullptr;
      m.lineEnd = 0;
      m.length = 0;
      break;
    case kEmsBaseVCard:
    case kEmsBaseVCalendar:
    case kEmsBaseData:
      EmsFree(m.binData);
      m.binData = nullptr;
      break;
    default:
      break;
  }
  return 0;
}

// Keeps the list sorted by position, with equal positions in order of insertion: a tag at 5 added
// to 0, 5, 9 lands between 5 and 9. The caller must not pass a tag that is already linked.
TInfo* InsertTagIntoList(TInfo* tag, TagQueue* head) {
  if (!tag || !head) return tag;
  TInfo* cur = head->first;
  if (!cur || tag->position < cur->position) {
    tag->prev = nullptr;
    tag->next = cur;
    if (cur) cur->prev = tag;
    head->first = tag;
    return tag;
  }
  while (cur->next && cur->next->position <= tag->position) cur = cur->next;
  tag->prev = cur;
  tag->next = cur->next;
  if (cur->next) cur->next->prev = tag;
  cur->next = tag;
  return tag;
}

static bool InList(const TInfo* tag, const TInfo* first) {
  for (; first; first = first->next)
    if (first == tag) return true;
  return false;
}

// Expects a tag of this very list. The tag's own links are cleared, so a loop that removes tags
// has to fetch next beforehand.
static void Unlink(TInfo* tag, TInfo** first) {
  if (tag->prev) tag->prev->next = tag->next;
  if (tag->next) tag->next->prev = tag->prev;
  if (*first == tag) *first = tag->next;
  tag->next = tag->prev = nullptr;
}

// Unlinks and frees the tag. One that is not in this list is ignored and not freed, so it stays
// with its owner.
void RemoveTagFromList(TInfo* tag, TagQueue* head) {
  if (!tag || !head || !InList(tag, head->first)) return;
  Unlink(tag, &head->first);
  DestroyTInfo(tag);
  EmsFree(tag);
}

// Links tag right behind neighbour, or at the front when neighbour is null, whatever its position
// value. If neighbour is not in the list, tag is left untouched and still belongs to the caller.
uint32_t TagManager_InsertTagIntoList(TagQueue* head, TInfo* neighbour, TInfo* tag) {
  if (!head || !tag) return 0;
  if (!neighbour) {
    tag->prev = nullptr;
    tag->next = head->first;
    if (head->first) head->first->prev = tag;
    head->first = tag;
    return 0;
  }
  if (!InList(neighbour, head->first)) return kEngineRowNotServed;
  tag->prev = neighbour;
  tag->next = neighbour->next;
  if (neighbour->next) neighbour->next->prev = tag;
  neighbour->next = tag;
  return 0;
}

// Unlike RemoveTagFromList, release 1 frees the tag even when it was not found in the list. With
// another value the caller takes over the unlinked tag.
void TagManager_RemoveTagFromList(TInfo* tag, TInfo** first, uint8_t release) {
  if (!tag || !first) return;
  if (InList(tag, *first)) Unlink(tag, first);
  if (release == 1) {
    DestroyTInfo(tag);
    EmsFree(tag);
  }
}

void TagPosition_Preset(TagPosition* position) {
  if (!position) return;
  position->tag = nullptr;
  position->index = 0;
  position->pendingLength = 0;
  position->followCount = 0;
}

// ---- Copies ----

uint32_t MakeTagListCopy(const TagQueue* list, TagQueue** head) {
  *head = nullptr;
  if (!list) return 0;
  // The copy has its own nodes and its own run text, but other media pointers still lead to the
  // source's buffers. The source must therefore outlive the copy, and the copy has to go through
  // DestroyTagListCopy. The queue's text and nextQueue are not carried over.
  TagQueue* copy = nullptr;
  if (TagQueue_Create(&copy) != 0) return kEngineOutOfMemory;
  copy->upiMessage = list->upiMessage;
  copy->ucs2 = list->ucs2;
  copy->runForm = list->runForm;
  TInfo* last = nullptr;
  for (const TInfo* src = list->first; src; src = src->next) {
    auto* tag = static_cast<TInfo*>(EmsAlloc(sizeof(TInfo)));
    if (!tag) {
      DestroyTagListCopy(&copy);
      return kEngineOutOfMemory;
    }
    *tag = *src;
    tag->next = nullptr;
    tag->prev = last;
    // The struct copy brought the source's text pointer along; it is dropped here so that cleanup
    // after a failed allocation cannot free the source's text.
    if (src->baseType == kEmsBaseText) tag->media.text = nullptr;
    // Linked before its text is allocated, so DestroyTagListCopy also reaches this node if that
    // fails.
    if (last) {
      last->next = tag;
    } else {
      copy->first = tag;
    }
    last = tag;
    if (src->baseType == kEmsBaseText && src->media.length != 0 && src->media.text) {
      uint32_t bytes = 2u * src->media.length;
      tag->media.text = static_cast<uint16_t*>(EmsAlloc(bytes));
      if (!tag->media.text) {
        tag->media.length = 0;
        DestroyTagListCopy(&copy);
        return kEngineOutOfMemory;
      }
      EmsCopy(tag->media.text, src->media.text, bytes);
    }
  }
  *head = copy;
  return 0;
}

// Frees the nodes and run text alone. TagQueue_Destroy would also free media buffers that the
// source still uses.
void DestroyTagListCopy(TagQueue** head) {
  if (!head || !*head) return;
  TagQueue* copy = *head;
  *head = nullptr;
  EmsFree(copy->text);
  TInfo* tag = copy->first;
  EmsFree(copy);
  while (tag) {
    TInfo* next = tag->next;
    if (tag->baseType == kEmsBaseText && tag->media.length != 0) EmsFree(tag->media.text);
    EmsFree(tag);
    tag = next;
  }
}

// Null means either an empty source or a failed allocation, so callers look at the source again to
// tell them apart.
static uint8_t* CopyBytes(const uint8_t* source, uint32_t length) {
  if (!source || length == 0) return nullptr;
  auto* out = static_cast<uint8_t*>(EmsAlloc(length));
  if (out) EmsCopy(out, source, length);
  return out;
}

// Copies extended objects and returns 0 without a change for other tags. The media is copied as a
// struct first, then the pointer to the object's data is replaced by one to a new buffer. Whatever
// destination held is overwritten, not freed, and its subtype, position and links are left as they
// are.
uint32_t CloneEOTag(TInfo* destination, const TInfo* source) {
  if (!destination || !source || source->iei != kIeiExtObject) return 0;
  destination->iei = source->iei;
  destination->extType = source->extType;
  destination->baseType = source->baseType;
  destination->control = source->control;
  destination->media = source->media;
  EmsMedia& m = destination->media;
  switch (source->extType) {
    case kEoIMelody:
      m.data = nullptr;
      return EMSParser_CopyUserSound(destination, source->media.data, source->media.dataLength);
    case kEoBitmapBw:
    case kEoBitmapGrey:
    case kEoBitmapColour:
    case kEoAnimBw:
    case kEoAnimGrey:
    case kEoAnimColour: {
      // A clone never shares a co-located sound with its source.
      m.colocatedSound = nullptr;
      m.data = CopyBytes(source->media.data, EmsBitmapSize(&source->media));
      return (source->media.data && EmsBitmapSize(&source->media) && !m.data) ? 1 : 0;
    }
    case kEoVCard:
    case kEoVCalendar:
      m.binData = CopyBytes(source->media.binData, source->media.binLength);
      // A null pointer must not keep a nonzero length, whether the source was empty or the
      // allocation failed.
      if (!m.binData) m.binLength = 0;
      return (source->media.binData && source->media.binLength && !m.binData) ? 1 : 0;
    case kEoPolyMelody:
      m.polyData = CopyBytes(source->media.polyData, source->media.polyLength);
      if (!m.polyData) m.polyLength = 0;
      return (source->media.polyData && source->media.polyLength && !m.polyData) ? 1 : 0;
    default:
      return 0;
  }
}

// ---- Queries ----

uint8_t IsODIMessage(TInfo* const* first) {
  if (!first) return 0;
  for (const TInfo* t = *first; t; t = t->next)
    if (t->control & kEmsControlNoForward) return 1;
  return 0;
}

uint8_t IsUPIMessage(const TagQueue* head) {
  return TagManager_GetFirstUPITag(head) ? 1 : 0;
}

uint8_t IsNsmUPIMessage(const TagQueue* head) { return IsUPIMessage(head); }

static TInfo* NextUpi(TInfo* t) {
  for (; t; t = t->next)
    if (t->control & kEmsControlUserPrompt) return t;
  return nullptr;
}

TInfo* TagManager_GetFirstUPITag(const TagQueue* head) { return head ? NextUpi(head->first) : nullptr; }

TInfo* TagManager_GetNextUPITag(const TInfo* tag) { return tag ? NextUpi(tag->next) : nullptr; }

uint32_t TagManager_RemoveODIMedia(TInfo** first) {
  if (!first) return kEngineRowNotServed;
  TInfo* t = *first;
  while (t) {
    // Fetched first because the removal frees t.
    TInfo* next = t->next;
    if (t->control & kEmsControlNoForward) TagManager_RemoveTagFromList(t, first, 1);
    t = next;
  }
  return 0;
}

// Gives null a base type of its own, so the predicates built on this call need no null test.
uint8_t TagAccessor_GetBaseType(const TInfo* tag) { return tag ? tag->baseType : kEmsBaseMark; }

static bool IsHotText(const TInfo* tag) {
  return tag->subType == kEmsSubPhoneNumber || tag->subType == kEmsSubEmail || tag->subType == kEmsSubUrl;
}

// Sounds and animations depend on their number: a predefined sound needs one below 10, a user
// sound needs 255, and a predefined animation numbered 255 qualifies only through a valid
// co-located sound. Text counts when it is a phone number, email or URL.
bool TagAccessor_IsFocusableTag(const TInfo* tag) {
  if (!tag) return false;
  switch (tag->baseType) {
    case kEmsBasePredefSound:
      return tag->media.number < 10;
    case kEmsBasePredefAnim:
      return tag->media.number != 255 || TagAccessor_HasColocatedSound(tag);
    case kEmsBaseBuiltinPicture:
    case kEmsBasePicture:
    case kEmsBaseUserAnim:
    case kEmsBaseVCard:
    case kEmsBaseVCalendar:
    case kEmsBaseData:
      return true;
    case kEmsBaseUserSound:
      return tag->media.number == 255;
    case kEmsBaseText:
      return IsHotText(tag);
    default:
      return false;
  }
}

// Narrower than the focus test: predefined sounds, predefined animations and built-in pictures can
// take focus but are not extractable.
bool TagAccessor_IsExtractableTag(const TInfo* tag) {
  if (!tag) return false;
  switch (tag->baseType) {
    case kEmsBasePicture:
    case kEmsBaseUserAnim:
    case kEmsBaseVCard:
    case kEmsBaseVCalendar:
    case kEmsBaseData:
      return true;
    case kEmsBaseUserSound:
      return tag->media.number == 255;
    case kEmsBaseText:
      return IsHotText(tag);
    default:
      return false;
  }
}

bool TagAccessor_IsVisualTag(const TInfo* tag) {
  uint8_t b = TagAccessor_GetBaseType(tag);
  return b >= kEmsBasePredefAnim && b <= kEmsBaseUserAnim;
}

bool TagAccessor_IsAuralTag(const TInfo* tag) {
  uint8_t b = TagAccessor_GetBaseType(tag);
  return b == kEmsBasePredefSound || b == kEmsBaseUserSound;
}

// A range test, so each base type numbered between the two sound types counts as media;
// renumbering the types would change the result.
bool TagAccessor_IsAuralOrVisualTag(const TInfo* tag) {
  uint8_t b = TagAccessor_GetBaseType(tag);
  return b >= kEmsBasePredefSound && b <= kEmsBaseUserSound;
}

bool TagAccessor_IsFormattedTextTag(const TInfo* tag) { return TagAccessor_GetBaseType(tag) == kEmsBaseText; }

uint8_t TagAccessor_GetTextAlignment(const TInfo* tag) {
  return TagAccessor_IsFormattedTextTag(tag) ? (tag->media.format & kEmsAlignMask) : 3;
}

uint8_t TagAccessor_SetTextAlignment(TInfo* tag, uint8_t alignment) {
  if (!TagAccessor_IsFormattedTextTag(tag)) return 0;
  tag->media.format = uint8_t((tag->media.format & ~kEmsAlignMask) | (alignment & kEmsAlignMask));
  return 1;
}

bool TagAccessor_IsSoundNumberValid(uint8_t number) { return number <= 9; }

// A descriptor numbered above 9 counts as no sound here, although its memory still has to be
// released.
bool TagAccessor_HasColocatedSound(const TInfo* tag) {
  return TagAccessor_IsVisualTag(tag) && tag->media.colocatedSound &&
         TagAccessor_IsSoundNumberValid(tag->media.colocatedSound->number);
}

bool TagAccessor_HasExtractableColocatedSound(const TInfo* tag) {
  return TagAccessor_HasColocatedSound(tag) && tag->media.soundShared == 0;
}

uint8_t MagicToEMSFonts(uint8_t format) { return format; }
uint8_t EMSToMagicFonts(uint8_t format) { return format; }

// Sets the flags from the subtype alone and overwrites earlier ones, so it belongs after the
// subtype is known.
void CheckForControlFlagSetting(TInfo* tag) {
  if (!tag) return;
  switch (tag->subType) {
    case kEmsSubCallerLogo:
    case kEmsSubRingTone:
    case kEmsSubOperatorLogo:
    case kEmsSubDataObject:
      tag->control = kEmsControlNoForward | kEmsControlUserPrompt;
      break;
    default:
      tag->control = 0;
      break;
  }
}

// ---- Native objects ----

uint32_t EO_LookupMediaType(uint8_t baseType, uint8_t subType) {
  switch (baseType) {
    case kEmsBasePredefSound:
      return kNativePredefSound;
    case kEmsBasePredefAnim:
      return kNativePredefAnim;
    case kEmsBaseBuiltinPicture:
      return kNativeBuiltinPicture;
    case kEmsBasePicture:
      if (subType == kEmsSubCallerLogo) return kNativeCallerLogo;
      if (subType == kEmsSubOperatorLogo) return kNativeOperatorLogo;
      if (subType == kEmsSubPictureMessage) return kNativePictureMessage;
      return kNativePicture;
    case kEmsBaseUserAnim:
      return kNativeUserAnim;
    case kEmsBaseUserSound:
      return subType == kEmsSubRingTone ? kNativeRingTone : kNativeMelody;
    case kEmsBaseText:
      if (subType == kEmsSubPhoneNumber) return kNativePhoneNumber;
      if (subType == kEmsSubEmail) return kNativeEmail;
      if (subType == kEmsSubUrl) return kNativeUrl;
      return kNativeData;
    case kEmsBaseVCard:
      return kNativeVCard;
    case kEmsBaseVCalendar:
      return kNativeVCalendar;
    case kEmsBaseData:
      return subType == kEmsSubDataObject ? kNativeDataObject : kNativeData;
    case 11:
      return kNativeUserAnim;
    default:
      return kNativeData;
  }
}

// Fills up to two entries, the tag's own media and then its unshared sound. A user animation with
// such a sound numbered 3 gives two entries; a predefined animation with the same sound gives one,
// the sound in entry 0. The entries point into the tag, so native must not be used after the tag
// is freed.
uint32_t EO_ConvertToNative(TInfo* tag, NativeObject* native) {
  if (!native) return 0;
  native->count = 0;
  native->entry[0] = native->entry[1] = NativeObjectEntry{0, 0, nullptr};
  if (!tag) return 0;
  if (TagAccessor_IsExtractableTag(tag)) {
    native->entry[native->count++] =
        NativeObjectEntry{EO_LookupMediaType(tag->baseType, tag->subType), tag->control, &tag->media};
  }
  if (TagAccessor_HasExtractableColocatedSound(tag)) {
    native->entry[native->count++] = NativeObjectEntry{kNativeMelody, tag->soundControl, tag->media.colocatedSound};
  }
  return 0;
}

namespace {
uint32_t NoFromNativeEntry(const NativeObjectEntry*, TInfo** tag) {
  *tag = nullptr;
  return kEngineRefused;
}
// Starts with a converter that refuses every entry and is never null, so the call below needs no
// test.
EoFromNativeEntry gFromNative = NoFromNativeEntry;
}  // namespace

void EO_SetFromNativeEntry(EoFromNativeEntry convert) { gFromNative = convert ? convert : NoFromNativeEntry; }

// Converts at most two entries, so tags needs room for two. On an error count tells how many tags
// were stored before it; they are not freed here and are left to the caller.
uint32_t EO_ConvertFromNative(const NativeObject* native, TInfo** tags, uint8_t* count) {
  *count = 0;
  if (!native) return 0;
  for (uint8_t i = 0; i < native->count && i < 2; ++i) {
    TInfo* tag = nullptr;
    uint32_t r = gFromNative(&native->entry[i], &tag);
    if (r != 0) return r;
    tags[(*count)++] = tag;
  }
  return 0;
}
