#include "libtessan/Mms/tsnmmslib/EV/Extract/extract.h"

#include <algorithm>
#include <cstring>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

DmEditor* g_editor = nullptr;
uint16_t g_session = 0;
bool g_hasSession = false;

void FreeDisplayEntry(void* e);

bool IsSeparator(uint16_t c) { return c == 0 || c == '\n' || c == '\r' || c == ' ' || c > 0x254; }
uint16_t Lower(uint16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint16_t>(c + 32) : c; }
bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }
bool IsDial(uint16_t c) { return IsDigit(c) || c == '*' || c == '#'; }
bool IsAlnum(uint16_t c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr const char* kUrlPrefixes[] = {"www.", "wap.", "ftp://", "file://", "gopher://", "news:", "http://", "https://"};

bool Append(ExtractItemList* list, uint16_t* capacity, ExtractItem item) {
  if (list->count + 1 >= *capacity) {
    const auto grown = static_cast<uint16_t>(*capacity + kExtractItemStep);
    auto* items = static_cast<ExtractItem*>(MMS_MemMgr_Reallocate(list->items, grown * sizeof(ExtractItem)));
    if (items == nullptr) return false;
    list->items = items;
    *capacity = grown;
  }
  list->items[list->count++] = item;
  return true;
}

void FreeInfo(ExtractableObjectInfo* info) {
  if (info == nullptr) return;
  MMS_MemMgr_Deallocate(info->name);
  MMS_MemMgr_Deallocate(info);
}

uint16_t* CopyName(const uint16_t* name, uint32_t length) {
  if (name == nullptr) return nullptr;
  if (length == 0) {
    while (name[length] != 0) ++length;
  }
  auto* copy = static_cast<uint16_t*>(MMS_MemMgr_Callocate(length + 1, 2));
  if (copy != nullptr) std::memcpy(copy, name, length * 2);
  return copy;
}

// Fills `info` for an object of the storage kind; 711 for another kind.
uint32_t FillInfo(ExtractableObjectInfo* info, uint32_t storageKind, uint32_t objectId, uint16_t session) {
  info->storageKind = storageKind;
  if (storageKind == 1) {
    OmObjectAttrib* a = nullptr;
    const uint32_t status = OM_GetAttrib(static_cast<int32_t>(objectId), &a);
    if (status != 0) return status;
    info->identity = static_cast<uint32_t>(a->id);
    info->objectType = a->type;
    info->size = a->size;
    info->flag = a->reserved;
    info->name = CopyName(a->name, a->nameLength);
    const bool lost = a->name != nullptr && info->name == nullptr;
    a->release(a);
    return lost ? EOutOfMemory : 0;
  }
  if (storageKind != 0) return EExtractStorageKind;
  PPObjectAttributes* a = nullptr;
  const uint32_t status = PP_GetObjectAttributes(session, objectId, &a);
  if (status != 0) return status;
  info->identity = a->objectId;
  info->objectType = a->objectType;
  info->size = a->size;
  info->flag = a->forwardLock;
  const uint16_t* name = a->contentLocation != nullptr ? a->contentLocation : a->contentId;
  info->name = CopyName(name, 0);
  const bool lost = name != nullptr && info->name == nullptr;
  a->release(a);
  return lost ? EOutOfMemory : 0;
}

// A new info of the object; 711 frees it and gives none.
uint32_t AssignAttrib(uint32_t storageKind, uint32_t objectId, uint16_t session, ExtractableObjectInfo** out) {
  *out = nullptr;
  auto* info = static_cast<ExtractableObjectInfo*>(MMS_MemMgr_Callocate(1, sizeof(ExtractableObjectInfo)));
  if (info == nullptr) return EOutOfMemory;
  const uint32_t status = FillInfo(info, storageKind, objectId, session);
  if (status != 0) {
    FreeInfo(info);
    return status;
  }
  *out = info;
  return 0;
}

SmilSlide* SlideAt(const MsgTree* tree, uint32_t index) {
  LLNode* n = tree != nullptr && tree->doc != nullptr ? tree->doc->slideList : nullptr;
  while (n != nullptr && index-- > 0) n = n->next;
  return n != nullptr ? static_cast<SmilSlide*>(n->info) : nullptr;
}

bool HasTextBuffer(const SmilSlide* slide) {
  return slide != nullptr && slide->text != nullptr && slide->text->text != nullptr && slide->text->charCount > 0;
}

uint32_t ItemFirst(const ExtractItemList* list, uint16_t k) {
  return static_cast<uint32_t>(list->items[k].text - list->items[0].text);
}
uint32_t ItemLast(const ExtractItemList* list, uint16_t k) { return ItemFirst(list, k) + list->items[k].length - 1; }

// The first visible item from index 1; 0 for none.
uint16_t FirstVisible(const ExtractItemList* list, const ExtractHighlight& r) {
  for (uint16_t k = 1; k < list->count; ++k) {
    if (ExtractItemVisible(ItemFirst(list, k), ItemLast(list, k), r)) return k;
  }
  return 0;
}

void StoreBounds(DmEditor* editor, ExtractHighlight* r) {
  DmVisibleText v{};
  DM_GetVisibleScreenInfo(editor, &v);
  r->visibleStart = v.firstStart;
  r->visibleEnd = v.lastEnd;
  r->lowerBound = v.firstEnd;
  r->upperBound = v.lastStart;
}

void StoreHighlight(DmEditor* editor, const ExtractHighlight& r) {
  DmExtractHighlight& h = editor->display.extract;
  h.visibleStart = r.visibleStart;
  h.visibleEnd = r.visibleEnd;
  h.lowerBound = r.lowerBound;
  h.upperBound = r.upperBound;
  h.position = static_cast<int16_t>(r.highlightStart);
  h.length = static_cast<int16_t>(r.highlightLength);
  h.index = r.itemIndex;
  h.start = r.highlightStart;
  h.end = static_cast<uint16_t>(r.highlightStart + r.highlightLength);
}

void DrawStored(DmEditor* editor) {
  const DmExtractHighlight& h = editor->display.extract;
  if (h.index != 0 && h.length > 0) DM_HighlightExtractObject(editor, h.end, h.start, h.index);
}

// The display manager's search: the record of the slide and its first item.
uint32_t FindHook(DmEditor* editor) {
  DisplayInfo& d = editor->display;
  auto* entry = static_cast<ExtractableSlideEntry*>(MMS_MemMgr_Callocate(1, sizeof(ExtractableSlideEntry)));
  if (entry == nullptr) return EOutOfMemory;
  entry->release = FreeDisplayEntry;
  d.extractList = entry;
  ExtractHighlight r{};
  StoreBounds(editor, &r);
  const uint32_t status = IdentifyExtractableItem(editor, entry, &r);
  if (status != 0) {
    DM_ReleaseExtractList(&d);
    return status;
  }
  StoreHighlight(editor, r);
  DrawStored(editor);
  return 0;
}

// The display manager's move of the highlighted item on a scroll event.
uint32_t ScrollHook(DmEditor* editor, uint32_t direction) {
  DisplayInfo& d = editor->display;
  auto* entry = static_cast<ExtractableSlideEntry*>(d.extractList);
  if (entry == nullptr) {
    if (direction == 1) {
      DM_ScrollDown(editor);
    } else {
      DM_ScrollUp(editor);
    }
    return 0;
  }
  const DmExtractHighlight old = d.extract;
  ExtractHighlight r{old.visibleStart, old.visibleEnd, old.lowerBound, old.upperBound,
                     direction, old.start, static_cast<uint16_t>(std::max<int16_t>(old.length, 0)), old.index};
  uint32_t status = ExtractCursorMovement(editor, entry, &r);
  if (status != 0) return status;
  if (r.itemIndex == old.index || r.highlightLength == 0) {
    if (direction == 1) {
      DM_ScrollDown(editor);
    } else {
      DM_ScrollUp(editor);
    }
    r = ExtractHighlight{0, 0, 0, 0, direction, old.start, static_cast<uint16_t>(std::max<int16_t>(old.length, 0)),
                         old.index};
    StoreBounds(editor, &r);
    status = ExtractCursorMovement(editor, entry, &r);
    if (status != 0) return status;
    if (r.highlightLength == 0 && r.itemIndex == old.index) {
      // No further item: the old one stays when still in view.
      r.highlightStart = old.start;
      r.highlightLength = static_cast<uint16_t>(std::max<int16_t>(old.length, 0));
      const ExtractItemList* list = entry->text;
      if (list == nullptr || old.index >= list->count ||
          !ExtractItemVisible(ItemFirst(list, old.index), ItemLast(list, old.index), r)) {
        r.highlightLength = 0;
        r.itemIndex = 0;
      }
    }
  }
  DM_DeHighlightExtractObject(editor);
  if (r.itemIndex == 0 || r.highlightLength == 0) {
    ExtractHighlight fresh{};
    StoreBounds(editor, &fresh);
    status = IdentifyExtractableItem(editor, entry, &fresh);
    if (status != 0) return status;
    r = fresh;
  }
  StoreHighlight(editor, r);
  DrawStored(editor);
  return 0;
}

}  // namespace

int GetMailId(const uint16_t* text, uint32_t length, uint32_t* position) {
  uint32_t i = *position;
  if (i >= length || IsSeparator(text[i]) || text[i] == '.' || text[i] == '@') return 0;
  int64_t at = -1;
  int64_t dot = -1;
  while (i < length && !IsSeparator(text[i])) {
    const uint16_t c = text[i];
    if (c == '@') {
      if (at >= 0) break;
      at = i;
    } else if (c == '.') {
      if (at >= 0 && dot < 0) dot = i;
    } else if (!IsAlnum(c)) {
      break;
    }
    ++i;
  }
  int64_t end = static_cast<int64_t>(i) - 1;
  if (at < 0 || dot <= at + 1 || dot == end) return 0;
  while (end > dot && text[end] == '.') --end;
  *position = static_cast<uint32_t>(end);
  return 1;
}

int GetUrl(const uint16_t* text, uint32_t length, uint32_t* position) {
  const uint32_t s = *position;
  if (s >= length || IsSeparator(text[s])) return 0;
  for (const char* prefix : kUrlPrefixes) {
    const auto m = static_cast<uint32_t>(std::strlen(prefix));
    if (s + m > length) continue;
    bool match = true;
    for (uint32_t k = 0; k < m && match; ++k) match = Lower(text[s + k]) == static_cast<uint16_t>(prefix[k]);
    if (!match) continue;
    const uint32_t after = s + m;
    if (after < length && text[after] == '.') continue;
    uint32_t j = after;
    while (j < length && !IsSeparator(text[j])) {
      if (text[j] == '.' && text[j - 1] == '.') break;
      ++j;
    }
    if (j < after + 2) return 0;
    uint32_t end = j - 1;
    while (end >= after && text[end] == '.') --end;
    if (end < after) return 0;
    *position = end;
    return 1;
  }
  return 0;
}

int GetIpAddress(const uint16_t* text, uint32_t length, uint32_t* position) {
  uint32_t i = *position;
  if (i >= length || IsSeparator(text[i]) || text[i] == '.') return 0;
  uint32_t digits = 0;
  uint32_t dots = 0;
  while (i < length) {
    const uint16_t c = text[i];
    if (IsDigit(c)) {
      if (++digits > 3) break;
    } else if (c == '.' && digits >= 1 && digits <= 3) {
      ++dots;
      digits = 0;
    } else {
      break;
    }
    ++i;
  }
  if ((dots != 3 && dots != 5) || digits < 1 || digits > 3) return 0;
  *position = i - 1;
  return 1;
}

int GetNumber(const uint16_t* text, uint32_t length, uint32_t* position) {
  uint32_t i = *position;
  if (i >= length || IsSeparator(text[i])) return 0;
  uint32_t taken = 0;
  if (text[i] == '+') {
    ++i;
    ++taken;
  }
  uint32_t dial = 0;
  while (i < length && IsDial(text[i]) && taken < kExtractMaxNumber) {
    ++i;
    ++taken;
    ++dial;
  }
  if (dial == 0 || taken < 3) return 0;
  *position = i - 1;
  return 1;
}

void FreeTextInfo(ExtractItemList* list) {
  if (list == nullptr) return;
  MMS_MemMgr_Deallocate(list->items);
  MMS_MemMgr_Deallocate(list);
}

uint32_t GetTextObj(const uint16_t* text, uint32_t length, ExtractItemList* list) {
  MMS_MemMgr_Deallocate(list->items);
  list->count = 0;
  list->items = static_cast<ExtractItem*>(MMS_MemMgr_Callocate(kExtractItemStep, sizeof(ExtractItem)));
  if (list->items == nullptr) return EOutOfMemory;
  uint16_t capacity = kExtractItemStep;
  if (text == nullptr || length == 0) {
    MMS_MemMgr_Deallocate(list->items);
    list->items = nullptr;
    return 0;
  }
  list->items[0] = ExtractItem{text, static_cast<uint16_t>(length), kExtractWholeText};
  list->count = 1;
  uint32_t s = 0;
  while (s + 1 < length) {
    uint32_t i = s;
    uint32_t type = 0;
    if (GetMailId(text, length, &i) != 0) {
      type = kExtractMail;
    } else if (GetUrl(text, length, &i) != 0) {
      type = kExtractUrl;
    } else if (GetIpAddress(text, length, &i) != 0) {
      type = kExtractIp;
    } else if (GetNumber(text, length, &i) != 0) {
      type = kExtractNumber;
    }
    if (type != 0 && !Append(list, &capacity, ExtractItem{text + s, static_cast<uint16_t>(i - s + 1), type})) {
      MMS_MemMgr_Deallocate(list->items);
      list->items = nullptr;
      list->count = 0;
      return EOutOfMemory;
    }
    if (i < s + kExtractMaxNumber - 1) {
      s = i + 1;
    } else {
      while (i < length && IsDial(text[i])) ++i;
      s = std::max(i, s + 1);
    }
  }
  auto* cut = static_cast<ExtractItem*>(MMS_MemMgr_Reallocate(list->items, list->count * sizeof(ExtractItem)));
  if (cut == nullptr) {
    MMS_MemMgr_Deallocate(list->items);
    list->items = nullptr;
    list->count = 0;
    return EOutOfMemory;
  }
  list->items = cut;
  return 0;
}

bool ExtractItemVisible(uint32_t a, uint32_t b, const ExtractHighlight& r) {
  return (a >= r.visibleStart && (a <= r.lowerBound || b <= r.visibleEnd)) || (a <= r.lowerBound && b >= r.upperBound);
}

uint32_t IdentifyExtractableItem(DmEditor* editor, ExtractableSlideEntry* entry, ExtractHighlight* request) {
  if (editor->mode != kDmPlayMode) return EExtractInvalidState;
  const MmsRelease release = entry->release != nullptr ? entry->release : FreeExtractableInSlide;
  FreeExtractableInSlide(entry);
  *entry = ExtractableSlideEntry{};
  entry->release = release;
  entry->text = static_cast<ExtractItemList*>(MMS_MemMgr_Callocate(1, sizeof(ExtractItemList)));
  if (entry->text == nullptr) return EOutOfMemory;
  request->itemIndex = 0;
  request->highlightLength = 0;
  const SmilSlide* slide = editor->display.playSlide;
  if (!HasTextBuffer(slide)) return 0;
  const uint32_t status = GetTextObj(slide->text->text, static_cast<uint32_t>(slide->text->charCount), entry->text);
  if (status != 0) return status;
  const ExtractItemList* list = entry->text;
  if (list->count < 2) return 0;
  const uint16_t k = FirstVisible(list, *request);
  if (k == 0) return 0;
  const uint32_t a = ItemFirst(list, k);
  const uint32_t b = ItemLast(list, k);
  const uint32_t start = std::max<uint32_t>(a, request->visibleStart);
  const uint32_t end = std::min<uint32_t>(b, request->visibleEnd);
  request->highlightStart = static_cast<uint16_t>(start);
  request->itemIndex = k;
  request->highlightLength = static_cast<uint16_t>(end >= start ? end - start + 1 : 0);
  return 0;
}

uint32_t ExtractCursorMovement(DmEditor* editor, ExtractableSlideEntry* entry, ExtractHighlight* request) {
  if (editor->mode != kDmPlayMode) return EExtractInvalidState;
  const ExtractItemList* list = entry != nullptr ? entry->text : nullptr;
  if (list == nullptr || list->count < 2 || !HasTextBuffer(editor->display.playSlide)) return 0;
  uint16_t current = 0;
  if (request->highlightLength > 0) {
    for (uint16_t k = 1; k < list->count && current == 0; ++k) {
      if (request->highlightStart >= ItemFirst(list, k) && request->highlightStart <= ItemLast(list, k)) current = k;
    }
  }
  if (current == 0) current = FirstVisible(list, *request);
  if (current == 0) {
    request->highlightLength = 0;
    return 0;
  }
  uint16_t chosen = current;
  if (request->direction == 1) {
    if (current + 1 < list->count) chosen = static_cast<uint16_t>(current + 1);
  } else if (current > 1) {
    chosen = static_cast<uint16_t>(current - 1);
  }
  if (chosen == current && request->itemIndex == current) {
    request->highlightLength = 0;
    return 0;
  }
  if (!ExtractItemVisible(ItemFirst(list, chosen), ItemLast(list, chosen), *request)) {
    request->highlightLength = 0;
    return 0;
  }
  request->highlightStart = static_cast<uint16_t>(ItemFirst(list, chosen));
  request->itemIndex = chosen;
  request->highlightLength = list->items[chosen].length > 1 ? list->items[chosen].length : 0;
  return 0;
}

void FreeExtractableInSlide(void* e) {
  auto* entry = static_cast<ExtractableSlideEntry*>(e);
  if (entry == nullptr) return;
  FreeTextInfo(entry->text);
  FreeInfo(entry->image);
  FreeInfo(entry->sound);
  entry->text = nullptr;
  entry->image = nullptr;
  entry->sound = nullptr;
}

namespace {

// The display's record is a slide entry in a block of its own.
void FreeDisplayEntry(void* e) {
  FreeExtractableInSlide(e);
  MMS_MemMgr_Deallocate(e);
}

}  // namespace

void FreeExtractableInMessage(void* l) {
  auto* list = static_cast<ExtractableMessageList*>(l);
  if (list == nullptr) return;
  for (uint16_t k = 0; list->entries != nullptr && k < list->entryCount; ++k) FreeExtractableInSlide(&list->entries[k]);
  MMS_MemMgr_Deallocate(list->entries);
  for (uint16_t k = 0; list->attachments != nullptr && k < list->attachmentCount; ++k) {
    MMS_MemMgr_Deallocate(list->attachments[k].name);
  }
  MMS_MemMgr_Deallocate(list->attachments);
  list->entries = nullptr;
  list->entryCount = 0;
  list->attachments = nullptr;
  list->attachmentCount = 0;
}

uint32_t ExtractableList(DmEditor* editor, uint16_t session, uint32_t scope, ExtractableMessageList* list) {
  *list = ExtractableMessageList{};
  list->release = FreeExtractableInMessage;
  const MsgTree* tree = editor->tree;
  const uint16_t slides = tree != nullptr && tree->doc != nullptr ? static_cast<uint16_t>(tree->doc->slideCount) : 0;
  SmilSlide* current = editor->mode == kDmPlayMode ? editor->display.playSlide
                       : editor->mode == kDmEditMode ? editor->cursorSlide
                                                     : nullptr;
  const uint16_t count = scope == 0 ? slides : (current != nullptr ? 1 : 0);
  list->slideCount = slides;
  if (count == 0 && (scope != 0 || tree == nullptr || tree->attachments == nullptr)) return 0;
  if (count > 0) {
    list->entries = static_cast<ExtractableSlideEntry*>(MMS_MemMgr_Callocate(count, sizeof(ExtractableSlideEntry)));
    if (list->entries == nullptr) return EOutOfMemory;
  }
  uint16_t used = 0;
  for (uint16_t k = 0; k < count; ++k) {
    SmilSlide* slide = scope == 0 ? SlideAt(tree, k) : current;
    if (slide == nullptr) continue;
    ExtractableSlideEntry& e = list->entries[used];
    e.release = FreeExtractableInSlide;
    uint32_t status = 0;
    if (slide->image != nullptr) status = AssignAttrib(slide->image->storageKind, slide->image->objectId, session, &e.image);
    if (status == 0 || status == EExtractStorageKind) {
      status = 0;
      if (slide->sound != nullptr) {
        status = AssignAttrib(slide->sound->storageKind, slide->sound->objectId, session, &e.sound);
      }
    }
    if (status != 0 && status != EExtractStorageKind) {
      list->entryCount = static_cast<uint16_t>(used + 1);
      FreeExtractableInMessage(list);
      return status;
    }
    if (HasTextBuffer(slide)) {
      e.text = static_cast<ExtractItemList*>(MMS_MemMgr_Callocate(1, sizeof(ExtractItemList)));
      status = e.text == nullptr ? EOutOfMemory
                                 : GetTextObj(slide->text->text, static_cast<uint32_t>(slide->text->charCount), e.text);
      if (status != 0) {
        list->entryCount = static_cast<uint16_t>(used + 1);
        FreeExtractableInMessage(list);
        return status;
      }
      if (e.text->count == 0) {
        FreeTextInfo(e.text);
        e.text = nullptr;
      }
    }
    if (e.text != nullptr || e.image != nullptr || e.sound != nullptr) {
      e.slideNumber = scope == 0 ? static_cast<uint16_t>(k + 1) : editor->slideNumber;
      ++used;
    }
  }
  list->entryCount = used;
  if (scope == 0 && tree != nullptr && tree->attachments != nullptr) {
    const auto n = static_cast<uint16_t>(pp_ListLength(tree->attachments));
    list->attachments = static_cast<ExtractableObjectInfo*>(MMS_MemMgr_Callocate(n, sizeof(ExtractableObjectInfo)));
    if (list->attachments == nullptr) {
      FreeExtractableInMessage(list);
      return EOutOfMemory;
    }
    uint16_t filled = 0;
    for (const LLNode* node = tree->attachments; node != nullptr; node = node->next) {
      const auto* object = static_cast<const PPMimeObject*>(node->info);
      if (object == nullptr) continue;
      const uint32_t status = FillInfo(&list->attachments[filled], object->storageKind, object->objectId, session);
      if (status == EExtractStorageKind) {
        MMS_MemMgr_Deallocate(list->attachments[filled].name);
        list->attachments[filled] = ExtractableObjectInfo{};
        continue;
      }
      if (status != 0) {
        list->attachmentCount = static_cast<uint16_t>(filled + 1);
        FreeExtractableInMessage(list);
        return status;
      }
      ++filled;
    }
    list->attachmentCount = filled;
  }
  if (used == 0) {
    MMS_MemMgr_Deallocate(list->entries);
    list->entries = nullptr;
    return 0;
  }
  auto* cut = static_cast<ExtractableSlideEntry*>(MMS_MemMgr_Reallocate(list->entries, used * sizeof(ExtractableSlideEntry)));
  if (cut == nullptr) {
    FreeExtractableInMessage(list);
    return EOutOfMemory;
  }
  list->entries = cut;
  return 0;
}

void ev_BindExtractEditor(DmEditor* editor, const uint16_t* session) {
  g_editor = editor;
  g_hasSession = session != nullptr;
  g_session = session != nullptr ? *session : 0;
}

uint32_t EV_GetExtractableList(uint32_t scope, ExtractableMessageList* list) {
  MmsEngineLock lock(__LINE__, __FILE__);
  if (g_editor == nullptr) return EExtractNoEditor;
  if (g_editor->mode == kDmPreviewMode) return EExtractInvalidState;
  if (g_editor->tree == nullptr) return EExtractNoTree;
  return ExtractableList(g_editor, g_session, scope, list);
}

uint32_t EV_ReadExtractableItem(const ExtractableObjectInfo* info, PPObjectData** data) {
  MmsEngineLock lock(__LINE__, __FILE__);
  if (g_editor == nullptr) return EExtractNoEditor;
  if (!g_hasSession) return EExtractInvalidState;
  return PP_GetObjectByID(g_session, info->identity, data);
}

void ev_InstallExtractHooks() {
  DM_SetExtractHooks(DmExtractHooks{FindHook, ScrollHook});
}
