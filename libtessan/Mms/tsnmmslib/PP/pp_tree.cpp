/*
 * Creates and frees the records of the presentation tree and builds a default presentation for a
 * session that needs one. Each creator returns a zeroed record whose first field is its release
 * routine, so lists and owners can free a record without knowing its type. Smil_GetDefaultSmilTree
 * passes the session's objects in order to PlaceObject, which fills slides or the attachment list,
 * and then joins both lists to a new tree. Until that last step the lists belong to the builder,
 * which frees them itself on failure.
 */
#include "libtessan/Mms/tsnmmslib/PP/pp_tree.h"

#include <cstring>

#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

void Free(void* p) {
  if (p != nullptr) MMS_MemMgr_Deallocate(p);
}

template <typename T>
T* Zeroed(uint32_t n = 1) {
  return static_cast<T*>(MMS_MemMgr_Callocate(n, sizeof(T)));
}

// Reads the first field of the record as its release routine. This works only while MmsRelease
// stays the first member of each record type passed here.
void Release(void* record) {
  if (record != nullptr) (*static_cast<MmsRelease*>(record))(record);
}

uint16_t* Ucs2(const char* text) { return GetUcs2String(text); }

// The slide to place an object in: the current one unless its slot is taken.
SmilSlide* SlideFor(LLNode** slides, SmilSlide** current, bool taken, uint32_t* failure) {
  // With no free slot a new slide is appended and becomes the current one. The list owns it from
  // then on, so a caller that fails later must not free it.
  if (*current != nullptr && !taken) return *current;
  SmilSlide* slide = CreateSmilSlide();
  if (slide == nullptr || !pp_AppendToList(slides, slide)) {
    Release(slide);
    *failure = EOutOfMemory;
    return nullptr;
  }
  *current = slide;
  return slide;
}

// Exchanges position and size only. The ids stay with their regions, and the unit flags and fit
// need no exchange because CreateSmilDoc gives both regions the same ones.
void SwapGeometry(SmilDoc* d) {
  SmilRegion& a = d->image;
  SmilRegion& b = d->text;
  int16_t t = a.height; a.height = b.height; b.height = t;
  t = a.width; a.width = b.width; b.width = t;
  t = a.top; a.top = b.top; b.top = t;
  t = a.left; a.left = b.left; b.left = t;
}

// Puts one object in the first slide slot open to it, or in the attachment list if its type is not
// shown on slides. The order text, image, text gives slide 1 the first text and the image, and
// slide 2 the second text, because the text slot of slide 1 is taken by then. The SMIL part itself
// is skipped.
uint32_t PlaceObject(const PPMimeObject& item, uint16_t session, LLNode** slides, SmilSlide** current,
                     LLNode** attachments, bool* textPlaced, bool* imageFirst) {
  uint32_t failure = 0;
  const uint32_t type = item.objectType;
  const bool image = type == 4 || type == 8 || type == 9 || type == 23 || type == 24 || type == 32;
  const bool audio = type == 6 || type == 10 || type == 11 || type == 21 || type == 33;
  if (type == pp_type::kSmil) return 0;
  if (image || audio || type == pp_type::kText) {
    PPObjectAttributes* a = nullptr;
    uint32_t r = Mime_GetObjectAttributes(session, item.objectId, &a);
    if (r != 0) return r;
    // The lock and size are copied out before the attribute record is released, as it cannot be
    // read afterwards.
    const uint32_t lock = a->forwardLock, size = a->size;
    a->release(a);
    if (image) {
      SmilSlide* s = SlideFor(slides, current, *current != nullptr && (*current)->image != nullptr, &failure);
      if (s == nullptr) return failure;
      SmilImageObject* o = CreateSmilImageObject();
      if (o == nullptr) return EOutOfMemory;
      o->objectId = item.objectId;
      o->storageKind = kPpStoredPart;
      o->begin = 0;
      o->end = s->duration;
      o->forwardLock = lock;
      o->size = size;
      s->image = o;
      // Records that an image came before the first text; the caller then puts the image region on
      // top.
      if (!*textPlaced) *imageFirst = true;
      return 0;
    }
    if (audio) {
      SmilSlide* s = SlideFor(slides, current, *current != nullptr && (*current)->sound != nullptr, &failure);
      if (s == nullptr) return failure;
      SmilSoundObject* o = CreateSmilSoundObject();
      if (o == nullptr) return EOutOfMemory;
      o->objectId = item.objectId;
      o->storageKind = kPpStoredPart;
      o->begin = 0;
      o->end = s->duration;
      o->forwardLock = lock;
      o->size = size;
      s->sound = o;
      return 0;
    }
    SmilSlide* s = SlideFor(slides, current, *current != nullptr && (*current)->text != nullptr, &failure);
    if (s == nullptr) return failure;
    SmilTextObject* o = CreateSmilTextObject();
    if (o == nullptr) return EOutOfMemory;
    // The text object is hung on its slide before its content is loaded, so a failed load leaves
    // it to be freed with the slide.
    s->text = o;
    o->objectId = item.objectId;
    o->storageKind = kPpStoredPart;
    o->begin = 0;
    o->end = s->duration;
    o->forwardLock = lock;
    *textPlaced = true;
    PPObjectData* data = nullptr;
    r = Mime_GetObjectByID(session, item.objectId, &data);
    // The data record is tested apart from the result code, so one that comes with an error is
    // released too.
    if (data != nullptr) {
      o->text = static_cast<uint16_t*>(data->buffer);
      // The count is capped to fit 16 signed bits: 40000 characters are recorded as 32767, with a
      // byte count of 65534.
      o->charCount = static_cast<int16_t>(data->length > 0x7FFF ? 0x7FFF : data->length);
      o->byteCount = static_cast<uint32_t>(o->charCount) * 2;
      // The text object has taken the buffer. Clearing the field keeps the release below from
      // reaching it.
      data->buffer = nullptr;
      data->release(data);
    }
    return r;
  }
  auto* attachment = CreatePPMimeObject(1);
  if (attachment == nullptr) return EOutOfMemory;
  attachment->objectId = item.objectId;
  attachment->objectType = type;
  attachment->storageKind = item.storageKind;
  if (!pp_AppendToList(attachments, attachment)) {
    // The record was not taken by the list, and it holds no strings, so freeing the block is
    // enough.
    Free(attachment);
    return EOutOfMemory;
  }
  return 0;
}

}  // namespace

void FreeAttachmentList(LLNode* node) { mms_FreeLLNodeChain(node); }
void FreeMetaDataList(LLNode* node) { mms_FreeLLNodeChain(node); }
void FreeSmilSlideList(LLNode* node) { mms_FreeLLNodeChain(node); }
void FreeRefList(LLNode* node) { mms_FreeLLNodeChain(node); }
void FreeSeqDescList(LLNode* node) { mms_FreeLLNodeChain(node); }

void FreeSmilTextObject(void* r) {
  auto* t = static_cast<SmilTextObject*>(r);
  if (t == nullptr) return;
  Free(t->alt);
  Free(t->regionId);
  Free(t->text);
  Free(t);
}
void FreeSmilImageObject(void* r) {
  auto* i = static_cast<SmilImageObject*>(r);
  if (i == nullptr) return;
  Free(i->alt);
  Free(i->regionId);
  Free(i);
}
void FreeSmilSoundObject(void* r) {
  auto* s = static_cast<SmilSoundObject*>(r);
  if (s == nullptr) return;
  Free(s->alt);
  Free(s);
}
void FreeSmilReference(void* r) {
  auto* o = static_cast<SmilRefObject*>(r);
  if (o == nullptr) return;
  Free(o->src);
  Free(o->alt);
  Free(o->region);
  Free(o);
}
// Releases the objects through their own routines; empty slots are skipped by Release.
void FreeSmilSlide(void* r) {
  auto* s = static_cast<SmilSlide*>(r);
  if (s == nullptr) return;
  Release(s->text);
  Release(s->image);
  Release(s->sound);
  FreeRefList(s->refList);
  Free(s);
}
void FreeMetaData(void* r) {
  auto* m = static_cast<SmilMetaData*>(r);
  if (m == nullptr) return;
  Free(m->name);
  Free(m->content);
  Free(m);
}
void FreeSmilSeqDesc(void* r) { Free(r); }
// Also used by CreateSmilDoc on a half-built document, so the region ids may still be null here.
void FreeSmilDoc(void* r) {
  auto* d = static_cast<SmilDoc*>(r);
  if (d == nullptr) return;
  FreeMetaDataList(d->metaList);
  Free(d->image.id);
  Free(d->text.id);
  FreeSeqDescList(d->seqList);
  FreeSmilSlideList(d->slideList);
  Free(d);
}
void FreeMsgTree(void* r) {
  auto* t = static_cast<MsgTree*>(r);
  if (t == nullptr) return;
  FreeAttachmentList(t->attachments);
  if (t->type <= kMsgTreeSmil) Release(t->doc);
  Free(t);
}

namespace {
// The match is exact and in lower case, unlike the ids "Text" and "Image" that the regions carry
// by default.
const SmilRegion* RegionNamed(const SmilDoc* doc, const char* name) {
  if (doc == nullptr || name == nullptr) return nullptr;
  if (std::strcmp(name, "text") == 0) return &doc->text;
  if (std::strcmp(name, "image") == 0) return &doc->image;
  return nullptr;
}
}  // namespace

bool IsSmilUnitHtInPixelSet(const SmilDoc* doc, const char* region) {
  const SmilRegion* r = RegionNamed(doc, region);
  return r != nullptr && r->heightPx == 1;
}
bool IsSmilUnitWidthInPixelSet(const SmilDoc* doc, const char* region) {
  const SmilRegion* r = RegionNamed(doc, region);
  return r != nullptr && r->widthPx == 1;
}
bool IsSmilUnitTopInPixelSet(const SmilDoc* doc, const char* region) {
  const SmilRegion* r = RegionNamed(doc, region);
  return r != nullptr && r->topPx == 1;
}
bool IsSmilUnitLeftInPixelSet(const SmilDoc* doc, const char* region) {
  const SmilRegion* r = RegionNamed(doc, region);
  return r != nullptr && r->leftPx == 1;
}


// Walks to the last node on each call, so the order of the list is the order of the calls. When it
// fails, the record remains the caller's to release.
bool pp_AppendToList(LLNode** first, void* info) {
  LLNode* node = CreateLLNode();
  if (node == nullptr) return false;
  StoreInfoIntoLLNode(node, info);
  if (*first == nullptr) {
    *first = node;
    return true;
  }
  LLNode* last = *first;
  while (GetNextLLNode(last) != nullptr) last = GetNextLLNode(last);
  InsertIntoLLNode(last, node);
  return true;
}

uint32_t pp_ListLength(const LLNode* first) {
  uint32_t n = 0;
  for (const LLNode* p = first; p != nullptr; p = GetNextLLNode(p)) ++n;
  return n;
}

// Only a tree of type kMsgTreeSmil gets a document; for another type doc stays null.
MsgTree* CreateMsgTree(uint32_t type) {
  auto* t = Zeroed<MsgTree>();
  if (t == nullptr) return nullptr;
  t->release = FreeMsgTree;
  t->type = type;
  if (type == kMsgTreeSmil && (t->doc = CreateSmilDoc()) == nullptr) {
    Free(t);
    return nullptr;
  }
  return t;
}

// Splits the device's client area into a text region above and an image region below, both
// measured in pixels. Owns both id strings; if one cannot be made, the whole document is given up.
SmilDoc* CreateSmilDoc() {
  auto* d = Zeroed<SmilDoc>();
  if (d == nullptr) return nullptr;
  d->release = FreeSmilDoc;
  MmsDeviceRect rect{};
  mms_DeviceOps().DeviceMMSGetClientRect(&rect);
  // The rectangle's edges are inclusive, hence the added 1: top 0 and bottom 160 give a height of
  // 161.
  const int h = rect.bottom - rect.top + 1;
  const int w = rect.right - rect.left + 1;
  d->rootHeight = static_cast<uint16_t>(h);
  d->rootWidth = static_cast<int16_t>(w);
  d->backgroundColour = -1;
  d->text = SmilRegion{nullptr, static_cast<int16_t>(h / 2), static_cast<int16_t>(w), rect.top, rect.left,
                       1, 1, 1, 1, ESmilFitHidden};
  // The image takes what the halving left over, so no line is lost. For a height of 161 the text
  // gets 80 lines from top 0 and the image 81 lines from top 80.
  d->image = SmilRegion{nullptr, static_cast<int16_t>(h - h / 2), static_cast<int16_t>(w),
                        static_cast<int16_t>(rect.top + h / 2), rect.left, 1, 1, 1, 1, ESmilFitHidden};
  d->text.id = Ucs2("Text");
  d->image.id = Ucs2("Image");
  if (d->text.id == nullptr || d->image.id == nullptr) {
    FreeSmilDoc(d);
    return nullptr;
  }
  return d;
}

SmilSlide* CreateSmilSlide() {
  auto* s = Zeroed<SmilSlide>();
  if (s != nullptr) s->release = FreeSmilSlide;
  return s;
}

// Starts with no object: the id is unset, the text counts as the engine's own until a stored part
// is assigned, and the size is normal.
SmilTextObject* CreateSmilTextObject() {
  auto* t = Zeroed<SmilTextObject>();
  if (t == nullptr) return nullptr;
  t->release = FreeSmilTextObject;
  t->objectId = kPpUnsetId;
  t->storageKind = kPpEngineText;
  t->end = kSmilDefaultEnd;
  t->textSize = 1;
  if ((t->regionId = Ucs2("Text")) == nullptr) {
    Free(t);
    return nullptr;
  }
  return t;
}

SmilImageObject* CreateSmilImageObject() {
  auto* i = Zeroed<SmilImageObject>();
  if (i == nullptr) return nullptr;
  i->release = FreeSmilImageObject;
  i->objectId = kPpUnsetId;
  i->end = kSmilDefaultEnd;
  if ((i->regionId = Ucs2("Image")) == nullptr) {
    Free(i);
    return nullptr;
  }
  return i;
}

SmilSoundObject* CreateSmilSoundObject() {
  auto* s = Zeroed<SmilSoundObject>();
  if (s == nullptr) return nullptr;
  s->release = FreeSmilSoundObject;
  s->objectId = kPpUnsetId;
  s->end = kSmilDefaultEnd;
  return s;
}

SmilMetaData* CreateSmilMetaData() {
  auto* m = Zeroed<SmilMetaData>();
  if (m != nullptr) m->release = FreeMetaData;
  return m;
}

SmilRefObject* CreateSmilRefObject() {
  auto* r = Zeroed<SmilRefObject>();
  if (r == nullptr) return nullptr;
  r->release = FreeSmilReference;
  r->end = kSmilDefaultEnd;
  return r;
}

// firstSlide stays 0, which the SMIL parser reads as a sequence that has no slide yet.
SmilSeqDescp* CreateSmilSeqDescp() {
  auto* s = Zeroed<SmilSeqDescp>();
  if (s == nullptr) return nullptr;
  s->release = FreeSmilSeqDesc;
  s->repeatCount = 1;
  return s;
}

PPObjectAttributes* CreatePPObjectAttributes(uint16_t n) {
  // A count of 0 still allocates one zeroed record, so a null result means that the allocation
  // failed.
  auto* a = Zeroed<PPObjectAttributes>(n == 0 ? 1 : n);
  for (uint16_t k = 0; a != nullptr && k < n; ++k) {
    a[k].release = FreeObjectAttribute;
    a[k].objectId = kPpUnsetId;
  }
  return a;
}

PPObjectData* CreatePPObjectData(uint16_t n) {
  auto* d = Zeroed<PPObjectData>(n == 0 ? 1 : n);
  for (uint16_t k = 0; d != nullptr && k < n; ++k) {
    d[k].release = FreeObjectData;
    d[k].unit = 1;
  }
  return d;
}

PPMimeObject* CreatePPMimeObject(uint16_t n) {
  auto* m = Zeroed<PPMimeObject>(n == 0 ? 1 : n);
  for (uint16_t k = 0; m != nullptr && k < n; ++k) {
    m[k] = PPMimeObject{FreeMimeObject, kPpUnsetId, 0, kPpStorageUnset};
  }
  return m;
}

PPMimeObjectArray* CreatePPMimeObjectArray() {
  auto* a = Zeroed<PPMimeObjectArray>();
  if (a != nullptr) a->release = FreeMimeObjectArray;
  return a;
}

// The object array is released on each path, including failure, so the caller must not use it
// afterwards. *out is written only on success.
uint32_t Smil_GetDefaultSmilTree(PPMimeObjectArray* objects, uint16_t session, MsgTree** out) {
  MsgTree* tree = CreateMsgTree(kMsgTreeSmil);
  if (tree == nullptr) {
    Release(objects);
    return EOutOfMemory;
  }
  LLNode* slides = nullptr;
  LLNode* attachments = nullptr;
  SmilSlide* current = nullptr;
  bool textPlaced = false, imageFirst = false;
  uint32_t r = 0;
  // Stops at the first object that fails; the lists built so far are freed below.
  for (uint16_t k = 0; objects != nullptr && k < objects->count && r == 0; ++k) {
    r = PlaceObject(objects->items[k], session, &slides, &current, &attachments, &textPlaced, &imageFirst);
  }
  Release(objects);
  // A presentation needs a slide even when the session holds nothing to show. Passing the slot as
  // taken makes SlideFor create one.
  if (r == 0 && slides == nullptr) SlideFor(&slides, &current, true, &r);
  SmilSeqDescp* seq = nullptr;
  if (r == 0) {
    seq = CreateSmilSeqDescp();
    // Once appended, the descriptor belongs to the document and goes with the tree if a later step
    // fails.
    if (seq == nullptr || !pp_AppendToList(&tree->doc->seqList, seq)) {
      Release(seq);
      r = EOutOfMemory;
    }
  }
  if (r != 0) {
    // The tree does not hold these two lists yet, so releasing it would not free them.
    mms_FreeLLNodeChain(slides);
    mms_FreeLLNodeChain(attachments);
    tree->release(tree);
    return r;
  }
  const uint32_t count = pp_ListLength(slides);
  // One sequence covers the whole presentation; slide numbers start at 1.
  seq->firstSlide = 1;
  seq->slideCount = static_cast<int16_t>(count);
  tree->attachments = attachments;
  tree->doc->slideList = slides;
  tree->doc->slideCount = static_cast<int16_t>(count);
  // The default layout has the text on top. It is turned round when no text was placed or an image
  // came first.
  if (!textPlaced || imageFirst) SwapGeometry(tree->doc);
  *out = tree;
  return 0;
}

uint32_t Smil_RemoveEmptySlides(SmilDoc* doc) {
  LLNode* node = doc->slideList;
  // The count is tested before each removal, so of three empty slides the first two go and the
  // last stays. References do not count as content here.
  while (node != nullptr && doc->slideCount > 1) {
    auto* slide = static_cast<SmilSlide*>(RetrieveInfoLLNode(node));
    if (slide == nullptr) return ENoSlide;
    // The next node is fetched before this one is deleted, and the list head is moved on first if
    // it is the one to go.
    LLNode* next = GetNextLLNode(node);
    if (slide->text == nullptr && slide->image == nullptr && slide->sound == nullptr) {
      if (node == doc->slideList) doc->slideList = next;
      slide->release(slide);
      DeleteLLNode(node);
      --doc->slideCount;
    }
    node = next;
  }
  return 0;
}
