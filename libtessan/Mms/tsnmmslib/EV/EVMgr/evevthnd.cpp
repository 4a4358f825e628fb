// The editing state table: six states by the event's low seven bits, and
// its handlers.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/mmscommon/srce/omwrapper.h"
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

FsmHandler SMILMsgTreeFSM[kFsmStates][kFsmColumns];

namespace {

constexpr uint16_t kCr = 0x000D;
constexpr uint16_t kLf = 0x000A;
constexpr uint32_t kSizeText = 0;
constexpr uint32_t kSizeImage = 1;
constexpr uint32_t kSizeSound = 2;
constexpr uint32_t kSizeAttachment = 3;
constexpr uint32_t kSizeSlide = 4;
constexpr uint32_t kAdd = 0;
constexpr uint32_t kSubtract = 1;
constexpr uint32_t kStoreText = 2;

uint32_t Len(const SmilTextObject* t) { return t == nullptr || t->text == nullptr ? 0 : MMS_GetStringChars(t->text); }
void Sync(SmilTextObject* t) { t->charCount = static_cast<int16_t>(Len(t)); }

bool IsImageType(uint32_t t) {
  return t == mms_object::kJpeg || t == mms_object::kGif || t == mms_object::kWbmp || t == mms_object::kPng ||
         t == mms_object::kBmp;
}
bool IsSoundType(uint32_t t) { return t == 6 || t == 10 || t == 11 || t == 21 || t == 33; }

SmilDoc* Doc(EditorRecord* e) { return e->tree == nullptr ? nullptr : e->tree->doc; }
SmilSlide* Slide(EditorRecord* e) { return EvCurrentSlide(e); }
SmilTextObject* Text(EditorRecord* e) {
  SmilSlide* s = Slide(e);
  return s == nullptr ? nullptr : s->text;
}
bool OneSlide(EditorRecord* e) { return Doc(e) != nullptr && Doc(e)->slideCount == 1; }

uint32_t StateFromSlide(const SmilSlide* s) {
  if (s == nullptr) return 1;
  if (s->text != nullptr) return Len(s->text) == 0 ? 2 : 3;
  return s->image != nullptr ? 2 : 1;
}
uint32_t StateByCursor(EditorRecord* e) { return e->cursor.position < Len(Text(e)) ? 3 : 2; }
void ClampCursor(EditorRecord* e) {
  const uint32_t n = Len(Text(e));
  if (e->cursor.position > n) e->cursor.position = static_cast<uint16_t>(n);
}
void ClearSelection(EditorRecord* e) {
  ResetSelectAnchor(e);
  e->selecting = 0;
}
uint32_t ImageLayoutFrom(const SmilSlide* s) {
  return s != nullptr && s->image != nullptr ? kDmImagePresent : kDmImageLaidOut;
}

uint32_t TextSize(EditorRecord* e, uint32_t bytes, uint32_t direction) {
  SmilTextObject* t = Text(e);
  return EvChangeSize(e, kSizeText, bytes, direction, kStoreText, t == nullptr ? 0 : t->objectId);
}

// Creates the slide's text object (begin 0, end the slide duration), 189
// bytes more.
uint32_t EnsureText(EditorRecord* e) {
  SmilSlide* s = Slide(e);
  if (s == nullptr) return ENoSlide;
  if (s->text != nullptr) return 0;
  SmilTextObject* t = CreateSmilTextObject();
  if (t == nullptr) return EOutOfMemory;
  t->begin = 0;
  t->end = s->duration;
  t->textSize = 1;
  s->text = t;
  e->hasText = 1;
  return TextSize(e, kMsgSizeTextObject, kAdd);
}

// The one-slide order rule after the text went.
void OrderAfterTextGone(EditorRecord* e) {
  if (!OneSlide(e)) return;
  if (Slide(e) != nullptr && Slide(e)->image != nullptr) {
    e->objectOrder = 2;
    e->imageLayoutState = kDmImageReplaced;
  } else {
    e->objectOrder = 0;
  }
}

// An emptied text loses its object: 189 bytes more go.
void DropEmptyText(EditorRecord* e) {
  SmilSlide* s = Slide(e);
  if (s == nullptr || s->text == nullptr || Len(s->text) != 0) return;
  TextSize(e, kMsgSizeTextObject, kSubtract);
  s->text->release(s->text);
  s->text = nullptr;
  e->hasText = 0;
  if (s->image == nullptr) e->state = 1;
  OrderAfterTextGone(e);
}

// Deletes the open selection; its byte count.
uint32_t DeleteSelection(EditorRecord* e) {
  SmilTextObject* t = Text(e);
  uint16_t start = 0;
  uint32_t bytes = 0;
  SetStartPoint(e, &start, &bytes);
  if (t == nullptr || t->text == nullptr || bytes == 0) return 0;
  const uint32_t len = Len(t);
  if (start >= len) return 0;
  uint32_t n = bytes / 2;
  if (start + n > len) n = len - start;
  DeleteNCharacters(t->text + start, n);
  Sync(t);
  e->cursor.position = start;
  TextSize(e, 2 * n, kSubtract);
  return 2 * n;
}

uint16_t Stored(uint16_t c) { return c == kCr ? kLf : c; }

// ---- Characters ----

uint32_t AppendChar(EditorRecord* e, uint16_t c) {
  const uint32_t r = StoreInputCharacter(Stored(c), e->cursor.slide);
  if (r != 0) return r;
  ++e->cursor.position;
  return TextSize(e, 2, kAdd);
}

uint32_t InsertChar(EditorRecord* e, uint16_t c) {
  SmilTextObject* t = Text(e);
  ClampCursor(e);
  const uint32_t r = InsertCharAt(&t->text, &t->byteCount, Stored(c), e->cursor.position);
  if (r != 0) return r;
  Sync(t);
  ++e->cursor.position;
  return TextSize(e, 2, kAdd);
}

uint32_t EV0a(EditorRecord* e, DalValue c, DalValue) {
  if (Slide(e) == nullptr) return ENoSlide;
  const bool had = Text(e) != nullptr;
  uint32_t r = EnsureText(e);
  if (r != 0) return r;
  if (!had && e->objectOrder == 0) e->objectOrder = 1;
  Text(e)->storageKind = 2;
  r = AppendChar(e, static_cast<uint16_t>(c));
  if (r == 0) e->state = 2;
  return r;
}

uint32_t EV1a(EditorRecord* e, DalValue c, DalValue) {
  if (Slide(e) == nullptr) return ENoSlide;
  uint32_t r = EnsureText(e);
  if (r != 0) return r;
  Text(e)->storageKind = 2;
  return AppendChar(e, static_cast<uint16_t>(c));
}

uint32_t EV2a(EditorRecord* e, DalValue c, DalValue) {
  if (Text(e) == nullptr) return EObjectNotFound;
  Text(e)->storageKind = 2;
  return InsertChar(e, static_cast<uint16_t>(c));
}

uint32_t EV3a(EditorRecord* e, DalValue c, DalValue) {
  if (Text(e) == nullptr) return EObjectNotFound;
  Text(e)->storageKind = 2;
  DeleteSelection(e);
  const uint32_t r = InsertChar(e, static_cast<uint16_t>(c));
  ClearSelection(e);
  e->state = StateByCursor(e);
  return r;
}

// ---- Objects ----

uint32_t AddObject(EditorRecord* e, uint32_t id, bool replace) {
  SmilSlide* s = Slide(e);
  if (s == nullptr) return ENoSlide;
  OmObjectAttrib* a = nullptr;
  uint32_t r = OM_GetAttrib(static_cast<int32_t>(id), &a);
  if (r != 0) return r;
  const uint32_t type = a->type;
  a->release(a);
  if (IsImageType(type)) {
    if (s->image != nullptr) {
      if (!replace) return 0;
      const uint32_t old = s->image->objectId;
      const uint32_t storage = s->image->storageKind;
      if (CheckForDuplicateImgObj(e, old) == 0) {
        r = EvChangeSize(e, kSizeImage, 0, kSubtract, storage, old);
        if (r != 0) return r;
      }
      s->image->release(s->image);
      s->image = nullptr;
      e->imageLayoutState = kDmImageReplaced;
    } else if (replace) {
      e->imageLayoutState = kDmImagePresent;
    }
    SmilImageObject* img = CreateSmilImageObject();
    if (img == nullptr) return EOutOfMemory;
    img->begin = 0;
    img->end = s->duration;
    img->storageKind = 1;
    img->objectId = id;
    // The next layout measures (and scales) the picture; an unreadable one
    // is measured as the default picture.
    s->image = img;
    if (!replace) {
      if (e->objectOrder == 0) e->objectOrder = 2;
      e->state = 2;
      e->imageLayoutState = kDmImagePresent;
    }
    if (CheckForDuplicateImgObj(e, id) != 0) {
      e->titleUpdate = 1;
      return 0;
    }
    return EvChangeSize(e, kSizeImage, 0, kAdd, 1, id);
  }
  if (IsSoundType(type)) {
    if (s->sound != nullptr) {
      const uint32_t old = s->sound->objectId;
      if (CheckForDuplicateSndObj(e, old) == 0) {
        r = EvChangeSize(e, kSizeSound, 0, kSubtract, s->sound->storageKind, old);
        if (r != 0) return r;
      }
      s->sound->release(s->sound);
      s->sound = nullptr;
    }
    SmilSoundObject* snd = CreateSmilSoundObject();
    if (snd == nullptr) return EOutOfMemory;
    snd->begin = 0;
    snd->end = s->duration;
    snd->storageKind = 1;
    snd->objectId = id;
    s->sound = snd;
    e->titleUpdate = 1;
    if (CheckForDuplicateSndObj(e, id) != 0) return 0;
    return EvChangeSize(e, kSizeSound, 0, kAdd, 1, id);
  }
  return ENotSupported;
}

uint32_t EV0b(EditorRecord* e, DalValue id, DalValue) { return AddObject(e, static_cast<uint32_t>(id), false); }
uint32_t EV1b(EditorRecord* e, DalValue id, DalValue) { return AddObject(e, static_cast<uint32_t>(id), true); }

// ---- Backspace ----

uint32_t EV1c(EditorRecord* e, DalValue, DalValue) {
  SmilTextObject* t = Text(e);
  if (t == nullptr || e->cursor.position == 0) return 0;
  ClampCursor(e);
  DeleteCharAt(t->text, e->cursor.position - 1u);
  Sync(t);
  --e->cursor.position;
  const uint32_t r = TextSize(e, 2, kSubtract);
  DropEmptyText(e);
  return r;
}

uint32_t EV3c(EditorRecord* e, DalValue, DalValue) {
  SmilTextObject* t = Text(e);
  uint16_t start = 0;
  uint32_t bytes = 0;
  SetStartPoint(e, &start, &bytes);
  uint32_t r = 0;
  if (t != nullptr && bytes != 0) {
    DeleteSelection(e);
  } else if (t != nullptr && e->cursor.position > 0) {
    ClampCursor(e);
    DeleteCharAt(t->text, e->cursor.position - 1u);
    Sync(t);
    --e->cursor.position;
    r = TextSize(e, 2, kSubtract);
  }
  ClearSelection(e);
  e->state = StateByCursor(e);
  DropEmptyText(e);
  return r;
}

// ---- Cursor ----

uint32_t EV1e(EditorRecord* e, DalValue, DalValue) {
  if (e->cursor.position > 0) {
    --e->cursor.position;
    e->state = 3;
  }
  return 0;
}
uint32_t EV2e(EditorRecord* e, DalValue, DalValue) {
  if (e->cursor.position > 0) --e->cursor.position;
  return 0;
}
uint32_t EV2f(EditorRecord* e, DalValue, DalValue) {
  if (e->cursor.position < Len(Text(e))) ++e->cursor.position;
  if (e->cursor.position >= Len(Text(e))) e->state = 2;
  return 0;
}
uint32_t EV3f(EditorRecord* e, DalValue, DalValue) {
  if (e->cursor.position < Len(Text(e))) ++e->cursor.position;
  return 0;
}

uint32_t CursorUpDown(EditorRecord* e, bool up, bool setState) {
  const uint32_t r = EvRebuildDisplay(e);
  if (r != 0) return r;
  DmEditor* d = EvDm(e);
  const int32_t p = up ? DM_GetNewCursorPositionUp(d) : DM_GetNewCursorPositionDown(d);
  if (p < 0) return 0;
  e->cursor.position = static_cast<uint16_t>(p);
  if (setState) e->state = up ? 3 : StateByCursor(e);
  return 0;
}
uint32_t EV1g(EditorRecord* e, DalValue, DalValue) { return CursorUpDown(e, true, true); }
uint32_t EV2g(EditorRecord* e, DalValue, DalValue) { return CursorUpDown(e, true, false); }
uint32_t EV2h(EditorRecord* e, DalValue, DalValue) { return CursorUpDown(e, false, true); }
uint32_t EV3h(EditorRecord* e, DalValue, DalValue) { return CursorUpDown(e, false, false); }

uint32_t EV1a10(EditorRecord* e, DalValue, DalValue) {
  const uint32_t r = EvRebuildDisplay(e);
  if (r != 0) return r;
  DmEditor* d = EvDm(e);
  if (SetCursorToBeginOrEndOfLine(d) >= 0) e->cursor.position = static_cast<uint16_t>(d->cursorPosition);
  ClampCursor(e);
  if (e->selecting == 0) e->state = StateByCursor(e);
  e->titleUpdate = 1;
  return 0;
}

// ---- Selection and clipboard ----

uint32_t EV1i(EditorRecord* e, DalValue, DalValue) {
  if (Text(e) == nullptr) return 0;
  e->anchor.position = e->cursor.position;
  e->anchor.slide = e->cursor.slide;
  e->selecting = 1;
  e->state = 4;
  return 0;
}

uint32_t EV3m(EditorRecord* e, DalValue, DalValue) {
  ClearSelection(e);
  e->state = StateByCursor(e);
  return 0;
}

uint32_t ToClipboard(EditorRecord* e, bool cut) {
  SmilTextObject* t = Text(e);
  uint16_t start = 0;
  uint32_t bytes = 0;
  SetStartPoint(e, &start, &bytes);
  const uint32_t len = Len(t);
  if (t == nullptr || bytes == 0 || start >= len) return cut ? EV3m(e, 0, 0) : 0;
  uint32_t n = bytes / 2;
  if (start + n > len) n = len - start;
  uint16_t* copy = CreateString(n);
  if (copy == nullptr) return EOutOfMemory;
  if (cut) {
    MoveNCharacters(copy, t->text + start, n);
    Sync(t);
    TextSize(e, 2 * n, kSubtract);
    e->cursor.position = start;
  } else {
    CopyNCharacters(copy, t->text + start, n);
  }
  mms_DeviceOps().DeviceMMSCopyToClipboard(2 * n, copy);
  MMS_MemMgr_Deallocate(copy);
  ClearSelection(e);
  e->state = StateByCursor(e);
  if (cut) DropEmptyText(e);
  return 0;
}

uint32_t EV3j(EditorRecord* e, DalValue, DalValue) { return ToClipboard(e, true); }
uint32_t EV3k(EditorRecord* e, DalValue, DalValue) { return ToClipboard(e, false); }

uint32_t EV0l(EditorRecord* e, DalValue, DalValue) {
  if (Slide(e) == nullptr) return ENoSlide;
  if (Text(e) == nullptr) {
    SmilTextObject* t = CreateSmilTextObject();
    if (t == nullptr) return EOutOfMemory;
    t->end = Slide(e)->duration;
    t->textSize = 1;
    Slide(e)->text = t;
    e->hasText = 1;
  }
  Text(e)->storageKind = 2;
  const uint32_t r = PasteIntoMessageBuffer(e);
  e->state = 2;
  if (e->objectOrder == 0) e->objectOrder = 1;
  return r;
}
uint32_t EV1l(EditorRecord* e, DalValue, DalValue) {
  if (Slide(e) == nullptr) return ENoSlide;
  if (Text(e) == nullptr) {
    SmilTextObject* t = CreateSmilTextObject();
    if (t == nullptr) return EOutOfMemory;
    t->end = Slide(e)->duration;
    t->textSize = 1;
    Slide(e)->text = t;
    e->hasText = 1;
  }
  Text(e)->storageKind = 2;
  return PasteIntoMessageBuffer(e);
}
uint32_t EV2l(EditorRecord* e, DalValue, DalValue) {
  if (Text(e) == nullptr) return EObjectNotFound;
  const uint32_t r = PasteIntoMessageBuffer(e);
  Text(e)->storageKind = 2;
  return r;
}
uint32_t EV3l(EditorRecord* e, DalValue, DalValue) {
  if (Text(e) == nullptr) return EObjectNotFound;
  Text(e)->storageKind = 2;
  DeleteSelection(e);
  const uint32_t r = PasteIntoMessageBuffer(e);
  ClearSelection(e);
  e->state = StateByCursor(e);
  return r;
}

// ---- Slides ----

void FreeSlideRequest(DalValue request) {
  auto* q = reinterpret_cast<EvSlideRequest*>(request);
  if (q != nullptr && q->release != nullptr) q->release(q);
}

uint32_t EVNONEn(EditorRecord* e, DalValue request, DalValue) {
  if (Doc(e) == nullptr) {
    FreeSlideRequest(request);
    return ENoMsgTree;
  }
  const uint32_t r = CreateAndInitSlide(e, reinterpret_cast<const EvSlideRequest*>(request));
  if (r != 0) {
    FreeSlideRequest(request);
    return r;
  }
  ++Doc(e)->slideCount;
  if (e->suspended == 0) {
    if (e->timers[kTimerCursor].id == 0 && MTM_CreateCursor(e) == 0) e->cursorDrawMode = 0;
    e->titleUpdate = 1;
  }
  e->state = 1;
  FreeSlideRequest(request);
  return EvChangeSize(e, kSizeSlide, 0, kAdd, 3, 0);
}

uint32_t EV0n(EditorRecord* e, DalValue request, DalValue) {
  SmilTextObject* t = Text(e);
  if (t != nullptr) {
    const uint32_t r = OptimizeBuffer(&t->text, &t->byteCount);
    if (r != 0) {
      FreeSlideRequest(request);
      return r;
    }
    Sync(t);
  }
  const uint32_t r = CreateAndInitSlide(e, reinterpret_cast<const EvSlideRequest*>(request));
  if (r != 0) {
    FreeSlideRequest(request);
    return r;
  }
  ++Doc(e)->slideCount;
  ClearSelection(e);
  e->titleUpdate = 1;
  e->state = 1;
  FreeSlideRequest(request);
  return EvChangeSize(e, kSizeSlide, 0, kAdd, 3, 0);
}

void EnterSlide(EditorRecord* e, LLNode* node) {
  e->cursor.slide = node;
  e->cursor.position = 0;
  ClearSelection(e);
  const SmilSlide* s = Slide(e);
  e->hasText = s != nullptr && s->text != nullptr;
  e->state = StateFromSlide(s);
  e->clearBeforeDraw = 1;
  e->titleUpdate = 1;
  e->imageLayoutState = ImageLayoutFrom(s);
}

// Moves to the slide after (or before) the current one and enters it.
uint32_t StepSlide(EditorRecord* e, bool forward, void (*enter)(EditorRecord*, LLNode*)) {
  LLNode* to = forward ? GetNextLLNode(e->cursor.slide) : GetPrevLLNode(e->cursor.slide);
  if (to == nullptr) return forward ? ENoNextSlide : ENoPreviousSlide;
  enter(e, to);
  if (forward) {
    ++e->slideNumber;
  } else {
    --e->slideNumber;
  }
  return 0;
}

uint32_t EV0o(EditorRecord* e, DalValue, DalValue) { return StepSlide(e, false, EnterSlide); }
uint32_t EV0p(EditorRecord* e, DalValue, DalValue) { return StepSlide(e, true, EnterSlide); }

void EnterPlaySlide(EditorRecord* e, LLNode* node) {
  // The shown picture belongs to the slide left.
  FreeImageData(&e->dm);
  e->dm.imageFrame = 1;
  e->cursor.slide = node;
  e->titleUpdate = 1;
  e->clearBeforeDraw = 1;
  e->imageLayoutState = ImageLayoutFrom(Slide(e));
}
uint32_t EVPLAYo(EditorRecord* e, DalValue, DalValue) { return StepSlide(e, false, EnterPlaySlide); }
uint32_t EVPLAYp(EditorRecord* e, DalValue, DalValue) { return StepSlide(e, true, EnterPlaySlide); }

uint32_t EV0q(EditorRecord* e, DalValue, DalValue) {
  if (e->state == 0 && (e->tree == nullptr || e->tree->attachments == nullptr)) return EEmptyMessage;
  if (e->selecting != 0) ClearSelection(e);
  const uint32_t r = OptimizeAllBuffer(e);
  if (r != 0) return r;
  RemoveDRMObject(e);
  return AddSequenceToMessage(e);
}

void DropImage(EditorRecord* e, SmilSlide* s) {
  if (s->image == nullptr) return;
  if (CheckForDuplicateImgObj(e, s->image->objectId) == 0) {
    EvChangeSize(e, kSizeImage, 0, kSubtract, s->image->storageKind, s->image->objectId);
  }
  s->image->release(s->image);
  s->image = nullptr;
}
void DropSound(EditorRecord* e, SmilSlide* s) {
  if (s->sound == nullptr) return;
  if (CheckForDuplicateSndObj(e, s->sound->objectId) == 0) {
    EvChangeSize(e, kSizeSound, 0, kSubtract, s->sound->storageKind, s->sound->objectId);
  }
  s->sound->release(s->sound);
  s->sound = nullptr;
  e->titleUpdate = 1;
}
void DropText(EditorRecord* e, SmilSlide* s) {
  if (s->text == nullptr) return;
  TextSize(e, 2 * Len(s->text) + kMsgSizeTextObject, kSubtract);
  s->text->release(s->text);
  s->text = nullptr;
  e->hasText = 0;
}

uint32_t EV1r(EditorRecord* e, DalValue, DalValue) {
  SmilSlide* s = Slide(e);
  if (s == nullptr) return ENoSlide;
  DropText(e, s);
  if (s->image != nullptr) {
    DropImage(e, s);
    e->imageLayoutState = kDmImageRemoved;
  }
  DropSound(e, s);
  ClearSelection(e);
  if (OneSlide(e)) {
    e->layoutType = 1;
    e->objectOrder = 0;
  }
  e->hasText = 0;
  e->state = 1;
  e->cursor.position = 0;
  return 0;
}

uint32_t EV0s(EditorRecord* e, DalValue record, DalValue) {
  auto* info = reinterpret_cast<CurrentSlideInfo*>(record);
  if (info == nullptr) return 0;
  SmilSlide* s = Slide(e);
  if (s != nullptr) {
    s->duration = info->duration;
    if (s->text != nullptr) {
      s->text->begin = info->textBegin;
      s->text->end = info->textEnd;
    }
    if (s->image != nullptr) {
      s->image->begin = info->imageBegin;
      s->image->end = info->imageEnd;
    }
    if (s->sound != nullptr) {
      s->sound->begin = info->soundBegin;
      s->sound->end = info->soundEnd;
    }
  }
  if (info->release != nullptr) info->release(info);
  return 0;
}

// ---- Multi-tap ----

uint32_t KeyPressed(EditorRecord* e, DalValue key, int which) {
  if (Slide(e) == nullptr) return ENoSlide;
  if (which <= 1) {
    const uint32_t r = EnsureText(e);
    if (r != 0) return r;
  }
  if (Text(e) == nullptr) return EObjectNotFound;
  if (which == 3) DeleteSelection(e);
  Text(e)->storageKind = 2;
  int repeat = 0;
  const uint16_t c = Stored(GetCharForKeyPress(e, static_cast<uint8_t>(key), &repeat));
  EvRequest* b = EvNewRequest(EVM_TimerHandler, e->owner);
  if (b == nullptr) return EOutOfMemory;
  EditorTimerSlot slot{};
  const uint32_t r = CreateTimer(&slot, e->multiTap.keyInterval, 0, b);
  if (r != 0) {
    EvFreeRequest(b);
    return r;
  }
  e->multiTap.timerId = slot.id;
  e->multiTap.timerBlock = b;
  if (repeat != 0 && e->cursor.position > 0) {
    ReplaceCharacter(Text(e)->text, c, e->cursor.position - 1u);
    return 0;
  }
  uint32_t s = 0;
  if (which == 0) {
    if (e->multiTap.newCharacter == 1) {
      s = AppendChar(e, c);
      e->multiTap.newCharacter = 0;
    } else {
      e->multiTap.newCharacter = 1;
      e->state = 2;
      s = AppendChar(e, c);
    }
  } else if (which == 1) {
    s = AppendChar(e, c);
  } else {
    s = InsertChar(e, c);
  }
  if (which == 3) {
    ClearSelection(e);
    e->state = StateByCursor(e);
  }
  return s;
}

uint32_t EV0t(EditorRecord* e, DalValue k, DalValue) { return KeyPressed(e, k, 0); }
uint32_t EV1t(EditorRecord* e, DalValue k, DalValue) { return KeyPressed(e, k, 1); }
uint32_t EV2t(EditorRecord* e, DalValue k, DalValue) { return KeyPressed(e, k, 2); }
uint32_t EV3t(EditorRecord* e, DalValue k, DalValue) { return KeyPressed(e, k, 3); }

uint32_t EV1a4(EditorRecord* e, DalValue, DalValue) {
  e->multiTap.lastKey = 255;
  if (e->state == 1) e->state = 2;
  EvFreeRequest(e->multiTap.timerBlock);
  e->multiTap.timerBlock = nullptr;
  e->multiTap.timerId = 0;
  return 0;
}

// ---- Strings ----

uint32_t InsertString(EditorRecord* e, DalValue record, int which) {
  auto* q = reinterpret_cast<EvStringRecord*>(record);
  if (q == nullptr) return 0;
  const auto done = [q](uint32_t r) {
    if (q->release != nullptr) q->release(q);
    return r;
  };
  const uint32_t bytes = q->byteLength >= 2 ? q->byteLength - 2 : 0;
  if (Slide(e) == nullptr) return done(ENoSlide);
  if (which <= 1) {
    const uint32_t r = EnsureText(e);
    if (r != 0) return done(r);
  }
  SmilTextObject* t = Text(e);
  if (t == nullptr) return done(EObjectNotFound);
  t->storageKind = 2;
  if (which == 3) DeleteSelection(e);
  const uint32_t chars = MMS_DetermineStringLength(q->text, bytes / 2);
  uint32_t r;
  if (which == 0) {
    r = InsertBufferAt(&t->text, &t->byteCount, q->text, bytes, 0);
    e->cursor.position = 0;
  } else {
    ClampCursor(e);
    r = InsertBufferAt(&t->text, &t->byteCount, q->text, bytes, e->cursor.position);
  }
  if (r != 0) return done(r);
  Sync(t);
  const uint32_t removed = OptimizeNewlineChar(t);
  e->cursor.position = static_cast<uint16_t>(e->cursor.position + chars - removed);
  ClampCursor(e);
  r = TextSize(e, 2 * chars - 2 * removed, kAdd);
  if (which == 0) {
    if (e->objectOrder == 0) e->objectOrder = 1;
    e->state = 2;
  } else if (which == 3) {
    ClearSelection(e);
    e->state = StateByCursor(e);
  }
  return done(r);
}

uint32_t EV0u(EditorRecord* e, DalValue q, DalValue) { return InsertString(e, q, 0); }
uint32_t EV1u(EditorRecord* e, DalValue q, DalValue) { return InsertString(e, q, 1); }
uint32_t EV2u(EditorRecord* e, DalValue q, DalValue) { return InsertString(e, q, 2); }
uint32_t EV3u(EditorRecord* e, DalValue q, DalValue) { return InsertString(e, q, 3); }

// ---- Deleting slides and objects ----

uint32_t EV0v(EditorRecord* e, DalValue, DalValue) {
  SmilDoc* d = Doc(e);
  LLNode* node = e->cursor.slide;
  SmilSlide* s = Slide(e);
  if (d == nullptr || s == nullptr) return ENoSlide;
  DropImage(e, s);
  DropSound(e, s);
  DropText(e, s);
  EvChangeSize(e, kSizeSlide, 0, kSubtract, 3, 0);
  LLNode* prev = GetPrevLLNode(node);
  LLNode* next = GetNextLLNode(node);
  if (prev != nullptr || next != nullptr) {
    LLNode* to = prev != nullptr ? prev : next;
    if (prev != nullptr) --e->slideNumber;
    if (d->slideList == node) d->slideList = next;
    s->release(s);
    DeleteLLNode(node);
    --d->slideCount;
    EnterSlide(e, to);
    return 0;
  }
  s->release(s);
  DeleteLLNode(node);
  d->slideList = nullptr;
  e->cursor.slide = nullptr;
  e->slideNumber = 0;
  --d->slideCount;
  e->cursorDrawMode = 2;
  e->state = 0;
  StopAndFreeAllTimers(e);
  e->objectOrder = 0;
  return 0;
}

uint32_t EV1a5(EditorRecord* e, DalValue which, DalValue) {
  SmilSlide* s = Slide(e);
  if (s == nullptr) return ENoSlide;
  if (which == 1) {
    DropImage(e, s);
    e->imageLayoutState = kDmImageRemoved;
    if (OneSlide(e)) {
      if (s->text != nullptr) {
        e->objectOrder = 1;
      } else {
        e->layoutType = 1;
        e->objectOrder = 0;
      }
    }
  } else if (which == 2) {
    DropSound(e, s);
  } else if (which == 0) {
    DropText(e, s);
    e->cursor.position = 0;
    OrderAfterTextGone(e);
  }
  ClearSelection(e);
  if (s->text == nullptr) e->state = s->image != nullptr ? 2 : 1;
  return 0;
}

// ---- Moving through the message ----

uint32_t EV1a6(EditorRecord* e, DalValue, DalValue) {
  if (e->selecting != 0) {
    ClearSelection(e);
    e->state = 3;
  }
  SmilDoc* d = Doc(e);
  if (d != nullptr && e->cursor.slide != d->slideList) {
    for (LLNode* n = e->cursor.slide; n != nullptr && n != d->slideList; n = GetPrevLLNode(n)) --e->slideNumber;
    EnterSlide(e, d->slideList);
  } else if (e->cursor.position > 0) {
    e->cursor.position = 0;
    e->state = 3;
  }
  e->titleUpdate = 1;
  return 0;
}

uint32_t EV1a7(EditorRecord* e, DalValue, DalValue) {
  if (e->selecting != 0) {
    ClearSelection(e);
    e->state = 3;
  }
  LLNode* last = e->cursor.slide;
  uint16_t skipped = 0;
  while (GetNextLLNode(last) != nullptr) {
    last = GetNextLLNode(last);
    ++skipped;
  }
  if (skipped != 0) {
    EnterSlide(e, last);
    e->slideNumber = static_cast<uint16_t>(e->slideNumber + skipped);
    if (Text(e) != nullptr) {
      e->cursor.position = static_cast<uint16_t>(Len(Text(e)));
      e->state = 2;
    }
  } else if (Text(e) != nullptr && e->cursor.position < Len(Text(e))) {
    e->cursor.position = static_cast<uint16_t>(Len(Text(e)));
    e->state = 2;
  }
  e->titleUpdate = 1;
  return 0;
}

uint32_t EV1a8(EditorRecord* e, DalValue, DalValue) {
  e->cursor.position = 0;
  if (e->selecting == 0) e->state = 3;
  e->titleUpdate = 1;
  return 0;
}

uint32_t EV1a9(EditorRecord* e, DalValue, DalValue) {
  if (Text(e) != nullptr) {
    e->cursor.position = static_cast<uint16_t>(Len(Text(e)));
    if (e->selecting == 0) e->state = 2;
  }
  e->titleUpdate = 1;
  return 0;
}

// ---- Text format and colours ----

uint32_t EV0d(EditorRecord* e, DalValue format, DalValue) {
  SmilTextObject* t = Text(e);
  if (t == nullptr) return EObjectNotFound;
  const auto f = static_cast<uint8_t>(format);
  const uint8_t size = (f >> 2) & 3;
  t->textSize = size == 1 ? 2 : size == 2 ? 0 : 1;
  t->bold = (f >> 4) & 1;
  t->italic = (f >> 5) & 1;
  t->underline = (f >> 6) & 1;
  t->strikethrough = (f >> 7) & 1;
  (void)(f & 3);  // alignment: the tree keeps none
  return 0;
}

uint32_t EV0Fg(EditorRecord* e, DalValue colour, DalValue) {
  SmilTextObject* t = Text(e);
  if (t == nullptr) return EObjectNotFound;
  t->foreground = static_cast<int16_t>(colour);
  return 0;
}

uint32_t EV0Bg(EditorRecord* e, DalValue colour, DalValue) {
  if (Doc(e) == nullptr) return ENoMsgTree;
  Doc(e)->backgroundColour = static_cast<int16_t>(colour);
  mms_DeviceOps().DeviceSetBackgroundColour(Doc(e)->backgroundColour);
  return 0;
}

uint32_t EV0Default(EditorRecord* e, DalValue, DalValue) {
  SmilTextObject* t = Text(e);
  if (t != nullptr) t->foreground = 0;
  if (Doc(e) != nullptr) Doc(e)->backgroundColour = -1;
  mms_DeviceOps().DeviceSetBackgroundColour(-1);
  return t == nullptr ? EObjectNotFound : 0;
}

// ---- Attachments ----

uint32_t EV0a11(EditorRecord* e, DalValue id, DalValue) {
  if (e->tree == nullptr) return ENoMsgTree;
  OmObjectAttrib* a = nullptr;
  const uint32_t r = OM_GetAttrib(static_cast<int32_t>(id), &a);
  if (r != 0) return r;
  const uint32_t type = a->type;
  a->release(a);
  PPMimeObject* m = CreatePPMimeObject(1);
  if (m == nullptr) return EOutOfMemory;
  m->objectId = static_cast<uint32_t>(id);
  m->objectType = type;
  m->storageKind = 1;
  if (!pp_AppendToList(&e->tree->attachments, m)) {
    m->release(m);
    return EOutOfMemory;
  }
  return EvChangeSize(e, kSizeAttachment, 0, kAdd, 1, static_cast<uint32_t>(id));
}

// The parameter of ETSN_DeleteAttachment.
struct AttachmentKey {
  uint32_t storageKind;
  uint32_t id;
};

uint32_t EV0a12(EditorRecord* e, DalValue key, DalValue) {
  const auto* k = reinterpret_cast<const AttachmentKey*>(key);
  if (e->tree == nullptr || k == nullptr || k->storageKind > 1) return 0;
  for (LLNode* n = e->tree->attachments; n != nullptr; n = GetNextLLNode(n)) {
    auto* m = static_cast<PPMimeObject*>(RetrieveInfoLLNode(n));
    if (m == nullptr || m->objectId != k->id) continue;
    const uint32_t r = EvChangeSize(e, kSizeAttachment, 0, kSubtract, k->storageKind, k->id);
    m->release(m);
    if (e->tree->attachments == n) e->tree->attachments = GetNextLLNode(n);
    DeleteLLNode(n);
    return r;
  }
  return 0;
}

uint32_t NotSupported(EditorRecord*, DalValue, DalValue) { return ENotSupported; }
uint32_t Unchanged(EditorRecord*, DalValue, DalValue) { return 0; }

}  // namespace

uint32_t DoNothing(EditorRecord*, DalValue, DalValue) { return 0; }

void FsmInitialise() {
  for (auto& row : SMILMsgTreeFSM) {
    for (auto& h : row) h = NotSupported;
  }
  auto set = [](int column, std::initializer_list<std::pair<int, FsmHandler>> entries) {
    for (const auto& [state, h] : entries) SMILMsgTreeFSM[state][column] = h;
  };
  set(0, {{1, EV0a}, {2, EV1a}, {3, EV2a}, {4, EV3a}});
  set(1, {{1, EV0b}, {2, EV1b}, {3, EV1b}});
  set(2, {{1, DoNothing}, {2, EV1c}, {3, EV1c}, {4, EV3c}});
  set(3, {{1, EV0d}, {2, EV0d}, {3, EV0d}, {4, EV0d}});
  set(4, {{1, DoNothing}, {2, EV1e}, {3, EV2e}, {4, EV2e}});
  set(5, {{1, DoNothing}, {2, DoNothing}, {3, EV2f}, {4, EV3f}});
  set(6, {{1, DoNothing}, {2, EV1g}, {3, EV2g}, {4, EV2g}});
  set(7, {{1, DoNothing}, {2, DoNothing}, {3, EV2h}, {4, EV3h}});
  set(8, {{2, EV1i}, {3, EV1i}});
  set(9, {{4, EV3j}});
  set(10, {{4, EV3k}});
  set(11, {{1, EV0l}, {2, EV1l}, {3, EV2l}, {4, EV3l}});
  set(12, {{2, DoNothing}, {3, DoNothing}, {4, EV3m}});
  set(13, {{0, EVNONEn}, {1, EV0n}, {2, EV0n}, {3, EV0n}, {4, EV0n}});
  set(14, {{1, EV0o}, {2, EV0o}, {3, EV0o}, {4, EV0o}, {5, EVPLAYo}});
  set(15, {{1, EV0p}, {2, EV0p}, {3, EV0p}, {4, EV0p}, {5, EVPLAYp}});
  set(16, {{0, EV0q}, {1, EV0q}, {2, EV0q}, {3, EV0q}, {4, EV0q}});
  set(17, {{1, EV1r}, {2, EV1r}, {3, EV1r}, {4, EV1r}});
  set(18, {{1, EV0s}, {2, EV0s}, {3, EV0s}});
  set(19, {{1, EV0t}, {2, EV1t}, {3, EV2t}, {4, EV3t}});
  set(20, {{1, EV0u}, {2, EV1u}, {3, EV2u}, {4, EV3u}});
  set(21, {{1, EV0v}, {2, EV0v}, {3, EV0v}, {4, EV0v}});
  set(22, {{1, EV0a}, {2, EV1a}, {3, EV2a}, {4, EV3a}});
  for (int c = 23; c <= 28; ++c) {
    for (int s = 0; s <= 3; ++s) SMILMsgTreeFSM[s][c] = Unchanged;
  }
  SMILMsgTreeFSM[0][25] = NotSupported;
  SMILMsgTreeFSM[0][26] = NotSupported;
  set(29, {{1, DoNothing}, {2, EV1a10}, {3, EV1a10}, {4, EV1a10}});
  set(30, {{1, DoNothing}, {2, EV1a10}, {3, EV1a10}, {4, EV1a10}});
  set(31, {{1, DoNothing}, {2, EV1a8}, {3, EV1a8}, {4, EV1a8}});
  set(32, {{1, DoNothing}, {2, DoNothing}, {3, EV1a9}, {4, EV1a9}});
  set(33, {{1, EV1a6}, {2, EV1a6}, {3, EV1a6}, {4, EV1a6}});
  set(34, {{1, EV1a7}, {2, EV1a7}, {3, EV1a7}, {4, EV1a7}});
  set(35, {{1, EV1a4}, {2, EV1a4}, {3, EV1a4}, {4, EV1a4}});
  set(36, {{0, EV0a11}, {1, EV0a11}, {2, EV0a11}, {3, EV0a11}});
  set(37, {{0, EV0a12}, {1, EV0a12}, {2, EV0a12}, {3, EV0a12}});
  set(38, {{1, EV1a5}, {2, EV1a5}, {3, EV1a5}});
  set(39, {{1, EV0Fg}, {2, EV0Fg}, {3, EV0Fg}, {4, EV0Fg}});
  set(40, {{1, EV0Bg}, {2, EV0Bg}, {3, EV0Bg}, {4, EV0Bg}});
  set(41, {{1, EV0Default}, {2, EV0Default}, {3, EV0Default}, {4, EV0Default}});
}

uint32_t SetToFirstSlide(uint32_t event, DalValue first, DalValue second) {
  const uint32_t column = event & 0x7F;
  if (pEditor == nullptr) return EEditorUninitialised;
  if (column >= kFsmColumns || pEditor->state >= kFsmStates) return ECriticalError;
  return SMILMsgTreeFSM[pEditor->state][column](pEditor, first, second);
}

uint32_t EvmDispatchToStateTable(uint32_t event, DalValue first, DalValue second) {
  EditorRecord* e = pEditor;
  if (e == nullptr) return EEditorUninitialised;
  const bool slideEvent = event == ETSN_PreviousSlide || event == ETSN_NextSlide;
  if ((e->mode == 1 || e->mode == 2) && slideEvent) {
    const bool cannot = event == ETSN_NextSlide ? GetNextLLNode(e->cursor.slide) == nullptr
                                                : GetPrevLLNode(e->cursor.slide) == nullptr;
    if (cannot) return 0;
    StopAndFreeAllTimers(e);
    e->playTiming = EvPlayTiming{};
    e->playState = 5;
    e->melodyRequest = 2;
  }
  const uint32_t column = event & 0x7F;
  if (column >= kFsmColumns || e->state >= kFsmStates) return ECriticalError;
  const uint32_t r = SMILMsgTreeFSM[e->state][column](e, first, second);
  if (r == ENoNextSlide && e->mode != 0) {
    EvPostToOwner(e, e->mode == 1 ? ETSN_PlayComplete : ETSN_PreviewComplete, 0, 0);
    return 0;
  }
  if (r != 0) return r;
  if (e->mode == 0) {
    const uint32_t d = EvRebuildDisplay(e);
    return d != 0 ? d : EvDisplay(e);
  }
  if (slideEvent) {
    uint32_t d = EvRebuildDisplay(e);
    if (d != 0) return d;
    d = EVM_InitPlay(e);
    if (d != 0) return d;
    e->offscreenCleared = 0;
    return EvPlay(e);
  }
  return 0;
}

uint32_t EvmEditCursorEvent(uint32_t event, DalValue first, DalValue second, EditorRecord* e) {
  if (e == nullptr || e->mode != 0) return 0;
  const uint32_t column = event & 0x7F;
  if (column >= kFsmColumns || e->state >= kFsmStates) return ECriticalError;
  const uint32_t r = SMILMsgTreeFSM[e->state][column](e, first, second);
  if (r != 0) return r;
  e->lastEvent = event;
  DmEditor* d = EvDm(e);
  DM_CursorHandler(d);
  EvDmBack(e);
  uint32_t v = 0;
  if (d->display.fullRedraw != 0) {
    v = EvDisplay(e);
  } else {
    e->offscreenCleared = 0;
    e->textDrawState = 0;
    d = EvDm(e);
    VM_DrawText(d);
    VM_DrawCursor(d);
    VM_UpdateRegion(d, d->layout.text);
    EvDmBack(e);
  }
  e->titleUpdate = 1;
  VM_UpdateTitleBar(EvDm(e));
  EvDmBack(e);
  return v;
}
