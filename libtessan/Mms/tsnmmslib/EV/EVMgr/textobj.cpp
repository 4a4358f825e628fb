// Text buffers, newline normalisation, slides, objects, the clipboard and
// the message size estimate of the editor.
#include <cstring>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/mmscommon/srce/omwrapper.h"
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

constexpr uint16_t kCr = 0x000D;
constexpr uint16_t kLf = 0x000A;

uint32_t Length(const uint16_t* s) { return s == nullptr ? 0 : MMS_GetStringChars(s); }

// A copy of the characters from `from` on, or null (none, or no memory:
// `ok` tells).
uint16_t* SaveTail(const uint16_t* buffer, uint32_t from, bool* ok) {
  *ok = true;
  const uint32_t n = Length(buffer);
  if (from >= n) return nullptr;
  uint16_t* tail = CreateString(n - from);
  if (tail == nullptr) {
    *ok = false;
    return nullptr;
  }
  CopyNCharacters(tail, buffer + from, n - from);
  return tail;
}

SmilSlide* SlideOf(const LLNode* node) {
  return node == nullptr ? nullptr : static_cast<SmilSlide*>(RetrieveInfoLLNode(node));
}

}  // namespace

void CopyNCharacters(uint16_t* destination, const uint16_t* source, uint32_t n) {
  if (n == 0 || destination == nullptr || source == nullptr) return;
  std::memmove(destination, source, n * 2);
  destination[n] = 0;
}

uint32_t MoveNCharacters(uint16_t* destination, uint16_t* buffer, uint32_t n) {
  CopyNCharacters(destination, buffer, n);
  return DeleteNCharacters(buffer, n);
}

uint32_t DeleteNCharacters(uint16_t* buffer, uint32_t n) {
  if (buffer == nullptr || n == 0) return 0;
  const uint32_t len = Length(buffer);
  if (n >= len) {
    buffer[0] = 0;
    return 0;
  }
  std::memmove(buffer, buffer + n, (len - n + 1) * 2);
  return 0;
}

uint32_t DeleteCharAt(uint16_t* buffer, uint32_t index) {
  if (buffer == nullptr || index >= Length(buffer)) return 0;
  return DeleteNCharacters(buffer + index, 1);
}

void ReplaceCharacter(uint16_t* buffer, uint16_t character, uint32_t index) {
  if (buffer != nullptr && index < Length(buffer)) buffer[index] = character;
}

uint32_t InsertCharAt(uint16_t** buffer, uint32_t* capacity, uint16_t character, uint32_t index) {
  const uint32_t len = Length(*buffer);
  if (index > len) index = len;
  if (*buffer == nullptr || *capacity < 2 * len + 2) {
    auto* grown = static_cast<uint16_t*>(*buffer == nullptr ? MMS_MemMgr_Callocate(1, *capacity + 102)
                                                            : MMS_MemMgr_Reallocate(*buffer, *capacity + 102));
    if (grown == nullptr) return EOutOfMemory;
    *buffer = grown;
    *capacity += 100;
  }
  uint16_t* b = *buffer;
  std::memmove(b + index + 1, b + index, (len - index) * 2);
  b[index] = character;
  b[len + 1] = 0;
  return 0;
}

uint32_t InsertBufferAt(uint16_t** buffer, uint32_t* capacity, const uint16_t* source, uint32_t sourceBytes,
                        uint32_t index) {
  const uint32_t add = MMS_DetermineStringLength(source, sourceBytes / 2);
  if (*buffer == nullptr) {
    uint16_t* made = CreateString(sourceBytes / 2);
    if (made == nullptr) return EOutOfMemory;
    CopyNCharacters(made, source, add);
    *buffer = made;
    *capacity += sourceBytes;
    return 0;
  }
  const uint32_t len = Length(*buffer);
  if (index > len) index = len;
  bool ok = true;
  uint16_t* tail = SaveTail(*buffer, index, &ok);
  if (!ok) return EOutOfMemory;
  if (*capacity < sourceBytes + 2 * len) {
    auto* grown = static_cast<uint16_t*>(MMS_MemMgr_Reallocate(*buffer, sourceBytes + *capacity + 2));
    if (grown == nullptr) {
      MMS_MemMgr_Deallocate(tail);
      return EOutOfMemory;
    }
    *buffer = grown;
    *capacity += sourceBytes;
  }
  uint16_t* b = *buffer;
  if (add != 0) std::memcpy(b + index, source, add * 2);
  const uint32_t tailLen = Length(tail);
  if (tailLen != 0) std::memcpy(b + index + add, tail, tailLen * 2);
  b[index + add + tailLen] = 0;
  MMS_MemMgr_Deallocate(tail);
  return 0;
}

uint32_t StoreInputCharacter(uint16_t character, LLNode* slideNode) {
  SmilSlide* slide = SlideOf(slideNode);
  if (slide == nullptr || slide->text == nullptr) return ENoSlide;
  SmilTextObject* t = slide->text;
  if (t->text == nullptr) {
    t->text = CreateString(100);
    if (t->text == nullptr) return EOutOfMemory;
    t->byteCount += 200;
    t->charCount = 0;
  }
  const uint32_t len = Length(t->text);
  if (t->byteCount < 2 * len + 2) {
    auto* grown = static_cast<uint16_t*>(MMS_MemMgr_Reallocate(t->text, t->byteCount + 102));
    if (grown == nullptr) return EOutOfMemory;
    t->text = grown;
    t->byteCount += 100;
  }
  t->text[len] = character;
  t->text[len + 1] = 0;
  t->charCount = static_cast<int16_t>(len + 1);
  return 0;
}

uint32_t OptimizeBuffer(uint16_t** buffer, uint32_t* capacity) {
  if (*buffer == nullptr) {
    *capacity = 0;
    return 0;
  }
  const uint32_t len = Length(*buffer);
  if (len == 0) {
    MMS_MemMgr_Deallocate(*buffer);
    *buffer = nullptr;
    *capacity = 0;
    return 0;
  }
  if (*capacity == 2 * len) return 0;
  auto* shrunk = static_cast<uint16_t*>(MMS_MemMgr_Reallocate(*buffer, 2 * len + 2));
  // The text keeps its larger buffer when it cannot move.
  if (shrunk == nullptr) return EOutOfMemory;
  *buffer = shrunk;
  *capacity = 2 * len;
  return 0;
}

uint32_t OptimizeAllBuffer(EditorRecord* editor) {
  if (editor->tree == nullptr || editor->tree->doc == nullptr) return 0;
  for (LLNode* n = editor->tree->doc->slideList; n != nullptr; n = GetNextLLNode(n)) {
    SmilSlide* s = SlideOf(n);
    if (s == nullptr || s->text == nullptr) continue;
    const uint32_t r = OptimizeBuffer(&s->text->text, &s->text->byteCount);
    if (r != 0) return r;
    s->text->charCount = static_cast<int16_t>(Length(s->text->text));
  }
  return 0;
}

uint32_t OptimizeNewlineChar(SmilTextObject* text) {
  if (text == nullptr || text->text == nullptr) return 0;
  uint16_t* b = text->text;
  const uint32_t len = Length(b);
  uint32_t out = 0;
  uint32_t removed = 0;
  for (uint32_t i = 0; i < len; ++i) {
    uint16_t c = b[i];
    if (c == kCr) {
      if (i + 1 < len && b[i + 1] == kLf) {
        ++removed;
        continue;
      }
      c = kLf;
    }
    if (c == kLf && ((out >= 2 && b[out - 1] == kLf && b[out - 2] == kLf) || (out == 1 && b[0] == kLf))) {
      ++removed;
      continue;
    }
    b[out++] = c;
  }
  b[out] = 0;
  text->charCount = static_cast<int16_t>(out);
  text->byteCount = text->byteCount >= 2 * removed ? text->byteCount - 2 * removed : 2 * out;
  return removed;
}

uint32_t OptimizeNewlineCharForAllSlide(EditorRecord* editor) {
  if (editor->tree == nullptr || editor->tree->doc == nullptr) return 0;
  const uint32_t max = mms_DeviceOps().DeviceGetMaximumCharsToDisplay();
  for (LLNode* n = editor->tree->doc->slideList; n != nullptr; n = GetNextLLNode(n)) {
    SmilSlide* s = SlideOf(n);
    if (s == nullptr || s->text == nullptr || s->text->text == nullptr) continue;
    SmilTextObject* t = s->text;
    const uint32_t len = Length(t->text);
    if (max != 0 && len >= max) {
      auto* cut = static_cast<uint16_t*>(MMS_MemMgr_Reallocate(t->text, 2 * max + 2));
      if (cut != nullptr) {
        t->text = cut;
        t->byteCount = 2 * max;
      }
      // Without a smaller block the text stays in its own, cut all the same.
      t->text[max] = 0;
      t->charCount = static_cast<int16_t>(max);
    }
    OptimizeNewlineChar(t);
  }
  return 0;
}

// ---- Size ----

uint32_t UpdateMsgSize(EditorRecord* editor) {
  EvSizeChange& c = editor->sizeChange;
  uint32_t delta = c.delta;
  if (c.kind >= 1 && c.kind <= 3) {
    uint32_t size = 0;
    if (c.storage == 1) {
      OmObjectAttrib* a = nullptr;
      const uint32_t r = OM_GetAttrib(static_cast<int32_t>(c.objectId), &a);
      if (r != 0) return r;
      size = a->size;
      a->release(a);
    } else if (c.storage == 0) {
      PPObjectAttributes* a = nullptr;
      const uint32_t r = PP_GetObjectAttributes(static_cast<uint16_t>(editor->session), c.objectId, &a);
      if (r != 0) return r;
      size = a->size;
      a->release(a);
    } else {
      return EInvalidAttrib;
    }
    delta = size + (c.kind == 3 ? kMsgSizeAttachment : kMsgSizeMediaObject);
  } else if (c.kind == 4) {
    delta = kMsgSizeSlide;
  }
  if (c.direction == 0) {
    editor->messageSize += delta;
  } else {
    // An estimate never goes below nothing.
    editor->messageSize = editor->messageSize > delta ? editor->messageSize - delta : 0;
  }
  editor->titleUpdate = 1;
  return 0;
}

uint32_t EvChangeSize(EditorRecord* editor, uint32_t kind, uint32_t delta, uint32_t direction, uint32_t storage,
                      uint32_t objectId) {
  editor->sizeChange = EvSizeChange{kind, delta, direction, storage, objectId};
  return UpdateMsgSize(editor);
}

int CheckForDuplicateImgObj(const EditorRecord* editor, uint32_t objectId) {
  if (editor->tree == nullptr || editor->tree->doc == nullptr) return 0;
  int n = 0;
  for (LLNode* l = editor->tree->doc->slideList; l != nullptr; l = GetNextLLNode(l)) {
    const SmilSlide* s = SlideOf(l);
    n += s != nullptr && s->image != nullptr && s->image->objectId == objectId;
  }
  return n >= 2 ? 1 : 0;
}

int CheckForDuplicateSndObj(const EditorRecord* editor, uint32_t objectId) {
  if (editor->tree == nullptr || editor->tree->doc == nullptr) return 0;
  int n = 0;
  for (LLNode* l = editor->tree->doc->slideList; l != nullptr; l = GetNextLLNode(l)) {
    const SmilSlide* s = SlideOf(l);
    n += s != nullptr && s->sound != nullptr && s->sound->objectId == objectId;
  }
  return n >= 2 ? 1 : 0;
}

// ---- Document, cursor and slides ----

SmilSlide* EvCurrentSlide(const EditorRecord* editor) { return SlideOf(editor->cursor.slide); }

uint32_t MTM_SmilCreateDocument(EditorRecord* editor) {
  MsgTree* t = CreateMsgTree(kMsgTreeSmil);
  if (t == nullptr) return ENotEnoughSpaceForMMS;
  editor->tree = t;
  SmilDoc* d = t->doc;
  const int16_t half = static_cast<int16_t>(d->rootHeight / 2);
  d->text.height = half;
  d->text.width = d->rootWidth;
  d->image.height = static_cast<int16_t>(d->rootHeight - half);
  d->image.width = d->rootWidth;
  d->image.top = static_cast<int16_t>(d->text.top + half);
  mms_DeviceOps().DeviceSetBackgroundColour(d->backgroundColour);
  editor->state = 0;
  return 0;
}

uint32_t MTM_CreateCursor(EditorRecord* editor) {
  const uint32_t r = EvStartTimer(editor, kTimerCursor, kCursorBlinkMs);
  if (r == 0) editor->cursorDrawMode = 0;
  return r;
}

uint32_t MTM_Initialize(EditorRecord* editor) {
  if (editor->tree == nullptr || editor->tree->doc == nullptr) return ENoMsgTree;
  SmilDoc* d = editor->tree->doc;
  editor->cursor.slide = d->slideList;
  editor->selecting = 0;
  editor->titleUpdate = 1;
  editor->cursor.position = 0;
  editor->cursor.reserved = 0;
  editor->slideNumber = 1;
  editor->cursorDrawMode = 0;
  const SmilSlide* s = SlideOf(d->slideList);
  if (s != nullptr && s->text != nullptr) {
    editor->hasText = 1;
    editor->state = Length(s->text->text) != 0 ? 3 : 2;
  } else {
    editor->hasText = 0;
    editor->state = s != nullptr && s->image != nullptr ? 2 : 1;
  }
  editor->imageLayoutState = s != nullptr && s->image != nullptr ? kDmImagePresent : kDmImageLaidOut;
  if (editor->suspended == 0) {
    const uint32_t r = MTM_CreateCursor(editor);
    if (r != 0) return r;
  }
  for (LLNode* n = d->slideList; n != nullptr; n = GetNextLLNode(n)) {
    SmilSlide* sl = SlideOf(n);
    if (sl != nullptr && sl->text != nullptr) sl->text->storageKind = 2;
  }
  return 0;
}

void ResetCursor(EditorRecord* editor) { editor->cursor = EvCursor{}; }
void ResetSelectAnchor(EditorRecord* editor) { editor->anchor = EvSelectAnchor{}; }

void ResetMultiTapInfo(EditorRecord* editor) {
  editor->multiTap = EvMultiTap{255, 1, 0, nullptr, mms_DeviceOps().DeviceMMSGetKeyTimerInterval()};
}

uint32_t CreateAndInitSlide(EditorRecord* editor, const EvSlideRequest* request) {
  SmilDoc* d = editor->tree->doc;
  LLNode* node = CreateLLNode();
  if (node == nullptr) return ENotEnoughSpaceForMMS;
  SmilSlide* slide = CreateSmilSlide();
  if (slide == nullptr) {
    DeleteLLNode(node);
    return ENotEnoughSpaceForMMS;
  }
  StoreInfoIntoLLNode(node, slide);
  LLNode* current = editor->cursor.slide;
  if (d->slideList == nullptr || current == nullptr) {
    if (d->slideList == nullptr) {
      d->slideList = node;
    } else {
      LLNode* last = d->slideList;
      while (GetNextLLNode(last) != nullptr) last = GetNextLLNode(last);
      InsertIntoLLNode(last, node);
    }
    ++editor->slideNumber;
  } else if (request != nullptr && request->positionFlag == 1) {
    LLNode* prev = GetPrevLLNode(current);
    if (prev != nullptr) {
      InsertIntoLLNode(prev, node);
    } else {
      node->next = d->slideList;
      d->slideList->prev = node;
      d->slideList = node;
    }
  } else {
    InsertIntoLLNode(current, node);
    ++editor->slideNumber;
  }
  editor->cursor.slide = node;
  slide->duration = request != nullptr ? request->duration : 0;
  editor->clearBeforeDraw = 1;
  editor->cursor.reserved = 0;
  editor->cursor.position = 0;
  editor->hasText = 0;
  return 0;
}

void SetStartPoint(const EditorRecord* editor, uint16_t* start, uint32_t* byteLength) {
  const uint16_t a = editor->anchor.position;
  const uint16_t c = editor->cursor.position;
  *start = a < c ? a : c;
  *byteLength = 2u * static_cast<uint32_t>(a < c ? c - a : a - c);
}

uint16_t GetCharForKeyPress(EditorRecord* editor, uint8_t key, int* repeat) {
  EvMultiTap& m = editor->multiTap;
  if (m.timerId != 0) {
    if (StopTimer(&m.timerId, 0) == 1) {
      EvFreeRequest(m.timerBlock);
      m.timerBlock = nullptr;
    }
  }
  *repeat = key == m.lastKey ? 1 : 0;
  const uint16_t c = mms_DeviceOps().DeviceMMSGetNextChar(key, key != m.lastKey ? 1 : 0);
  m.lastKey = key;
  return c;
}

uint32_t PasteIntoMessageBuffer(EditorRecord* editor) {
  SmilSlide* s = EvCurrentSlide(editor);
  if (s == nullptr || s->text == nullptr) return ENoSlide;
  SmilTextObject* t = s->text;
  uint32_t delta = 0;
  const uint32_t bytes = mms_DeviceOps().DeviceMMSQueryClipboard() & ~1u;
  auto* clip = static_cast<uint16_t*>(MMS_MemMgr_Callocate(1, bytes + 2));
  if (clip == nullptr) return EOutOfMemory;
  const uint32_t r = mms_DeviceOps().DeviceMMSCopyFromClipboard(bytes, clip);
  if (r != 0) {
    MMS_MemMgr_Deallocate(clip);
    return r;
  }
  clip[bytes / 2] = 0;
  const uint32_t chars = Length(clip);
  if (t->text != nullptr) {
    if (Length(t->text) == 0) delta += kMsgSizeTextObject;
    if (editor->cursor.position <= Length(t->text)) {
      const uint32_t e = InsertBufferAt(&t->text, &t->byteCount, clip, bytes, editor->cursor.position);
      if (e != 0) {
        MMS_MemMgr_Deallocate(clip);
        return e;
      }
      t->charCount = static_cast<int16_t>(Length(t->text));
      editor->cursor.position = static_cast<uint16_t>(editor->cursor.position + chars);
    }
  } else {
    t->text = CreateString(bytes / 2);
    if (t->text == nullptr) {
      MMS_MemMgr_Deallocate(clip);
      return EOutOfMemory;
    }
    t->byteCount += bytes;
    CopyNCharacters(t->text, clip, chars);
    EvChangeSize(editor, 0, kMsgSizeTextObject, 0, 2, t->objectId);
    t->charCount = static_cast<int16_t>(chars);
    editor->cursor.position = static_cast<uint16_t>(editor->cursor.position + chars);
  }
  MMS_MemMgr_Deallocate(clip);
  return EvChangeSize(editor, 0, delta + 2 * chars, 0, 2, t->objectId);
}

uint32_t RemoveDRMObject(EditorRecord* editor) {
  if (editor->tree == nullptr || editor->tree->doc == nullptr) return 0;
  for (LLNode* n = editor->tree->doc->slideList; n != nullptr; n = GetNextLLNode(n)) {
    SmilSlide* s = SlideOf(n);
    if (s == nullptr) continue;
    if (s->image != nullptr && s->image->forwardLock == 1) {
      s->image->release(s->image);
      s->image = nullptr;
    }
    if (s->sound != nullptr && s->sound->forwardLock == 1) {
      s->sound->release(s->sound);
      s->sound = nullptr;
    }
    if (s->text != nullptr && s->text->forwardLock == 1) {
      s->text->release(s->text);
      s->text = nullptr;
    }
  }
  return 0;
}

uint32_t AddSequenceToMessage(EditorRecord* editor) {
  SmilDoc* d = editor->tree->doc;
  LLNode* node = CreateLLNode();
  if (node == nullptr) return ENotEnoughSpaceForMMS;
  SmilSeqDescp* seq = CreateSmilSeqDescp();
  if (seq == nullptr) {
    DeleteLLNode(node);
    return ENotEnoughSpaceForMMS;
  }
  seq->firstSlide = 1;
  seq->slideCount = d->slideCount;
  seq->repeatCount = 1;
  StoreInfoIntoLLNode(node, seq);
  FreeSeqDescList(d->seqList);
  d->seqList = node;
  return 0;
}

uint32_t StoreEditorContext(EditorRecord* editor) {
  if (pEditorContext == nullptr) {
    pEditorContext = static_cast<EditorRecord*>(MMS_MemMgr_Callocate(1, sizeof(EditorRecord)));
    if (pEditorContext == nullptr) return EOutOfMemory;
  }
  *pEditorContext = *editor;
  return 0;
}

uint32_t RetoreEditorContext(EditorRecord* editor) {
  if (pEditorContext == nullptr) return EOutOfMemory;
  *editor = *pEditorContext;
  FreeEditorContext();
  return 0;
}

void FreeEditorContext() {
  if (pEditorContext != nullptr) MMS_MemMgr_Deallocate(pEditorContext);
  pEditorContext = nullptr;
}
