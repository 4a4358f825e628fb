// The editor's selection, the device clipboard, object insertion, the
// native object conversions and the focused object's description.
#include "libtessan/Sms/tsnsmslib/display/render.h"
#include "libtessan/Sms/tsnsmslib/display/view.h"
#include "libtessan/Sms/tsnsmslib/editor/editor.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_heap.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

namespace {

const TsnDeviceOps& Dev() { return tsn_DeviceOps(); }

bool IsEditorMode(const Editor* e) { return e->mode == kEditorModeEditor; }

// The predefined media: the engine's placeholders stand for the pictures
// and animations, the pause for the sounds; the device draws and plays
// predefined objects by their number.
uint8_t* SoundEntry(uint8_t) { return const_cast<uint8_t*>(Pause); }

EmsMedia PredefinedAnimation() {
  EmsMedia m{};
  m.frames = 4;
  m.bitsPerPixel = 1;
  m.width = 16;
  m.height = 16;
  m.frameTime = 500;
  m.data = const_cast<uint8_t*>(NotDefinedAnimation);
  return m;
}

EmsMedia BuiltinPicture() {
  EmsMedia m{};
  m.frames = 1;
  m.bitsPerPixel = 1;
  m.width = 16;
  m.height = 16;
  m.data = const_cast<uint8_t*>(NotDefinedPicture);
  return m;
}

uint8_t* CopyBytes(const uint8_t* source, uint32_t length) {
  auto* out = static_cast<uint8_t*>(EmsAlloc(length != 0 ? length : 1));
  if (out != nullptr && length != 0 && source != nullptr) EmsCopy(out, source, length);
  return out;
}

// Cursor update, view, scrolling, aim and render mode 1 after insertions,
// and the sound of a picture inserted with one.
EngineResult RedrawSteps(Editor* e) {
  Editor_InvalidateEdited(e);
  EngineResult r = DisplayMgr_UpdateCursor(&e->display);
  if (r == kEngineOk) r = View_Update(&e->display);
  bool scrolled = false;
  if (r == kEngineOk) r = View_ScrollCursorIntoView(&e->display, &scrolled);
  View_UpdateHorizontalAim(&e->display);
  e->display.render.mode = kRenderFull;
  const TInfo* tag = e->tags.cursor.tag;
  if (tag != nullptr && TagAccessor_HasColocatedSound(tag)) Render_StartMediaPlaying(&e->display);
  if (r != kEngineOk) return r;
  return Editor_Redraw(e);
}

// Inserts the tag after the cursor; the tag is destroyed when refused.
EngineResult InsertAtCursor(Editor* e, TInfo* tag, bool redraw) {
  const uint32_t r = TagManager_InsertMedia(&e->tags, tag);
  if (r != 0) {
    DestroyTList(tag);
    return r;
  }
  return redraw ? RedrawSteps(e) : kEngineOk;
}

// The characters of the selection in message order: after the start's
// character up to and with the end's; text of formatted text tags only.
template <typename Piece>
void ForEachSelectedPiece(const Editor* e, const TagPosition& start, const TagPosition& end, Piece piece) {
  if (end.tag == nullptr) return;
  for (const TInfo* t = start.tag != nullptr ? start.tag : e->tags.list->first; t != nullptr; t = t->next) {
    const uint32_t from = t == start.tag ? start.index + 1u : 0u;
    const uint32_t to = t == end.tag ? end.index + 1u : t->media.length;
    if (TagAccessor_IsFormattedTextTag(t) && from < to && to <= t->media.length) {
      piece(t->media.text + from, static_cast<uint16_t>(to - from));
    }
    if (t == end.tag) break;
  }
}

bool SamePosition(const TagPosition& a, const TagPosition& b) { return a.tag == b.tag && a.index == b.index; }

EngineResult CopySelection(Editor* e, const TagPosition& start, const TagPosition& end) {
  uint32_t bytes = 0;
  if (!SamePosition(start, end)) {
    ForEachSelectedPiece(e, start, end, [&](const uint16_t*, uint16_t n) { bytes += 2u * n; });
  }
  if (bytes == 0) return Dev().DeviceCopyToClipboard(0, nullptr);
  auto* buffer = static_cast<uint16_t*>(EmsAlloc(bytes));
  if (buffer == nullptr) return kEngineOutOfMemory;
  uint32_t at = 0;
  ForEachSelectedPiece(e, start, end, [&](const uint16_t* text, uint16_t n) {
    EmsCopy(buffer + at, text, 2u * n);
    at += n;
  });
  const EngineResult r = Dev().DeviceCopyToClipboard(bytes, buffer);
  EmsFree(buffer);
  return r;
}

EngineResult CutSelection(Editor* e, const TagPosition& start, const TagPosition& end) {
  if (SamePosition(start, end)) return kEngineOk;
  TagPosition out{};
  const uint32_t r = TagManager_DeleteTextTags(&e->tags, &start, &end, &out);
  // 17 after a range in order only says the ends were not joined.
  if (r != 0 && r != kEngineRowNotServed) return r;
  e->tags.cursor = out;
  const TInfo* before = start.tag != nullptr ? start.tag->prev : nullptr;
  DisplayMgr_Invalidate(&e->display, before);
  e->tags.redrawLine = 0;
  EngineResult u = DisplayMgr_UpdateCursor(&e->display);
  if (u != kEngineOk) return u;
  ViewWindow& w = e->display.view;
  if (w.topLine == kDLNoLine || e->display.cursor.line < w.topLine ||
      (w.bottomLine != kDLNoLine && e->display.cursor.line > w.bottomLine)) {
    w.topLine = e->display.cursor.line;
    w.topOffset = 0;
  }
  u = View_Update(&e->display);
  bool scrolled = false;
  if (u == kEngineOk) u = View_ScrollCursorIntoView(&e->display, &scrolled);
  return u;
}

uint32_t CopyMediaWithPixels(const NativeObjectEntry* entry, TInfo* tag) {
  tag->media = *entry->media;
  tag->media.colocatedSound = nullptr;
  tag->media.data = CopyBytes(entry->media->data, GetAnimDataSize(entry->media));
  return tag->media.data != nullptr ? 0 : kEngineOutOfMemory;
}

}  // namespace

uint8_t ItsAColocatedTag(const TInfo* tag) {
  if (tag == nullptr || tag->media.colocatedSound == nullptr) return 0;
  switch (tag->baseType) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 11:
      return 1;
    default:
      return 0;
  }
}

uint16_t GetAnimDataSize(const EmsMedia* m) {
  const uint32_t frame = (static_cast<uint32_t>(m->width) * m->height * m->bitsPerPixel + 7) / 8;
  return static_cast<uint16_t>(m->frames * frame);
}

void Editor_SetCursorMode(Editor* e) {
  if (e->mode == kEditorModeViewer) e->display.cursorMode = kCursorFocus;
  else if (e->mode == kEditorModeEditor) e->display.cursorMode = e->display.selecting != 0 ? kCursorSelecting : kCursorText;
}

EngineResult Editor_StartSelection(Editor* e, bool cut) {
  if (!IsEditorMode(e)) return kEngineIdle;
  e->cut = cut ? 1 : 0;
  e->display.anchorTag = e->tags.cursor;
  e->display.anchor = e->display.cursor;
  e->display.cursorMode = kCursorSelecting;
  e->display.selecting = 1;
  View_UpdateSoftkeys(&e->display);
  return Editor_Redraw(e);
}

EngineResult Editor_GetSelectCursors(Editor* e, TagPosition* start, TagPosition* end) {
  DisplayPosition first{};
  DisplayPosition last{};
  const EngineResult r = View_GetSelectCursors(&e->display, &first, &last);
  if (r != kEngineOk) return r;
  const bool anchorFirst = first.element == e->display.anchor.element && first.offset == e->display.anchor.offset &&
                           !(last.element == e->display.anchor.element && last.offset == e->display.anchor.offset &&
                             e->display.anchor.element == e->display.cursor.element &&
                             e->display.anchor.offset == e->display.cursor.offset);
  *start = anchorFirst ? e->display.anchorTag : e->tags.cursor;
  *end = anchorFirst ? e->tags.cursor : e->display.anchorTag;
  return kEngineOk;
}

EngineResult Editor_StopCutCopy(Editor* e) {
  TagPosition start{};
  TagPosition end{};
  EngineResult r = Editor_GetSelectCursors(e, &start, &end);
  if (r != kEngineOk) return r;
  r = CopySelection(e, start, end);
  if (r == kEngineOk && e->cut != 0) {
    const EngineResult cut = CutSelection(e, start, end);
    if (cut != kEngineOk) r = cut;
  }
  Editor_EndSelection(e);
  return r;
}

EngineResult Editor_EndSelection(Editor* e) {
  const bool was = e->display.selecting != 0;
  e->display.selecting = 0;
  e->cut = 0;
  Editor_SetCursorMode(e);
  TagPosition_Preset(&e->display.anchorTag);
  e->display.anchor = DisplayPosition{};
  View_UpdateSoftkeys(&e->display);
  if (!was) return kEngineIdle;
  return Editor_Redraw(e);
}

EngineResult Editor_Paste(Editor* e) {
  if (!IsEditorMode(e) || e->display.selecting != 0) return kEngineIdle;
  const uint32_t bytes = Dev().DeviceQueryClipboard();
  if (bytes <= 2) return kEngineOk;
  auto* buffer = static_cast<uint16_t*>(EmsAlloc(bytes));
  if (buffer == nullptr) return kEngineOutOfMemory;
  const uint32_t copied = Dev().DeviceCopyFromClipboard(bytes, buffer);
  if (copied != 0) {
    EmsFree(buffer);
    return copied;
  }
  uint8_t format = EMSToMagicFonts(kEmsFormatDefault);
  uint8_t subType = kEmsSubNone;
  const TInfo* at = e->tags.cursor.tag;
  if (at != nullptr && at->baseType == kEmsBaseText) {
    format = at->media.format;
    subType = at->subType;
  }
  TInfo* run = TagManager_NewTextRun(format, buffer, static_cast<uint16_t>(bytes / 2));
  EmsFree(buffer);
  if (run == nullptr) return kEngineOutOfMemory;
  run->subType = subType;
  TagQueue lines{};
  lines.first = run;
  const uint32_t split = TagManager_MarkAndBreakTagsAtLineBreak(&e->tags, &lines, run);
  if (split != 0) {
    DestroyTList(lines.first);
    return split;
  }
  while (lines.first != nullptr) {
    TInfo* line = lines.first;
    lines.first = line->next;
    if (lines.first != nullptr) lines.first->prev = nullptr;
    line->next = line->prev = nullptr;
    const EngineResult r = InsertAtCursor(e, line, lines.first == nullptr);
    if (r != kEngineOk) {
      DestroyTList(lines.first);
      e->display.cursorMode = kCursorHidden;
      TagPosition_Preset(&e->tags.cursor);
      return r;
    }
  }
  return kEngineOk;
}

EngineResult Editor_InsertObject(Editor* e, const EditorObject* object) {
  if (object == nullptr) return kEngineRowNotServed;
  TInfo* tag = TInfo_Create();
  if (tag == nullptr) return kEngineOutOfMemory;
  tag->baseType = object->type;
  tag->control = 0;
  EmsMedia& m = tag->media;
  m.number = object->number;
  switch (object->type) {
    case kEmsBasePredefSound:
    case kEmsBaseUserSound:
      if (object->kind == 2 || object->kind == 3) {
        uint8_t* data = CopyBytes(object->data, object->length);
        if (data == nullptr) {
          EmsFree(tag);
          return kEngineOutOfMemory;
        }
        if (object->kind == 2) {
          m.data = data;
          m.dataLength = object->length;
        } else {
          m.polyData = data;
          m.polyLength = object->length;
        }
      }
      break;
    case kEmsBasePredefAnim:
      m.data = const_cast<uint8_t*>(object->data);
      m.bitsPerPixel = object->bitsPerPixel;
      m.width = object->width;
      m.height = object->height;
      m.frameTime = object->frameTime;
      m.frames = object->frames;
      m.soundShared = 0;
      break;
    case kEmsBasePicture:
    case kEmsBaseUserAnim:
      m.bitsPerPixel = object->bitsPerPixel;
      m.width = object->width;
      m.height = object->height;
      if (object->type == kEmsBasePicture) {
        m.frames = 1;
        m.number = 0;
        m.frameTime = 0;
      } else {
        m.frames = object->frames;
        m.frameTime = object->frameTime;
      }
      m.data = CopyBytes(object->data, GetAnimDataSize(&m));
      if (m.data == nullptr) {
        EmsFree(tag);
        return kEngineOutOfMemory;
      }
      break;
    default:
      EmsFree(tag);
      return kEngineMediaNotSupported;
  }
  return InsertAtCursor(e, tag, true);
}

uint32_t Editor_TagFromNative(const NativeObjectEntry* entry, TInfo** out) {
  *out = nullptr;
  if (entry == nullptr || entry->media == nullptr) return kEngineOutOfMemory;
  TInfo* tag = TInfo_Create();
  if (tag == nullptr) return kEngineOutOfMemory;
  const EmsMedia& source = *entry->media;
  EmsMedia& m = tag->media;
  uint32_t r = 0;
  switch (entry->mediaType) {
    case kNativePredefSound:
      tag->baseType = kEmsBasePredefSound;
      if (source.number >= kEditorPredefinedSounds) {
        r = kEngineRowNotServed;
        break;
      }
      m.number = source.number;
      m.toneSequence = SoundEntry(source.number);
      break;
    case kNativePredefAnim:
      tag->baseType = kEmsBasePredefAnim;
      if (source.number >= kEditorPredefinedAnimations) {
        r = kEngineRowNotServed;
        break;
      }
      m = PredefinedAnimation();
      m.number = source.number;
      break;
    case kNativeBuiltinPicture:
      tag->baseType = kEmsBaseBuiltinPicture;
      if (source.number >= kEditorBuiltinPictures) {
        r = kEngineRowNotServed;
        break;
      }
      m = BuiltinPicture();
      m.number = source.number;
      break;
    case kNativePicture:
    case kNativeUserAnim:
    case kNativeCallerLogo:
    case kNativeOperatorLogo:
    case kNativePictureMessage:
      tag->baseType = entry->mediaType == kNativeUserAnim ? kEmsBaseUserAnim : kEmsBasePicture;
      tag->subType = entry->mediaType == kNativeCallerLogo     ? kEmsSubCallerLogo
                     : entry->mediaType == kNativeOperatorLogo ? kEmsSubOperatorLogo
                     : entry->mediaType == kNativePictureMessage ? kEmsSubPictureMessage
                                                                 : kEmsSubNone;
      r = CopyMediaWithPixels(entry, tag);
      break;
    case kNativeMelody:
    case kNativeRingTone:
      tag->baseType = kEmsBaseUserSound;
      tag->subType = entry->mediaType == kNativeRingTone ? kEmsSubRingTone : kEmsSubNone;
      m.number = 255;
      m.data = CopyBytes(source.data, source.dataLength);
      m.dataLength = source.dataLength;
      if (m.data == nullptr) r = kEngineOutOfMemory;
      break;
    case kNativePhoneNumber:
    case kNativeEmail:
    case kNativeUrl: {
      tag->baseType = kEmsBaseText;
      tag->subType = static_cast<uint8_t>(entry->mediaType - kNativePhoneNumber + kEmsSubPhoneNumber);
      m.length = source.length;
      m.format = source.format;
      m.text = static_cast<uint16_t*>(EmsAlloc(2u * (source.length != 0 ? source.length : 1)));
      if (m.text == nullptr) r = kEngineOutOfMemory;
      else if (source.length != 0 && source.text != nullptr) EmsCopy(m.text, source.text, 2u * source.length);
      break;
    }
    case kNativeVCard:
    case kNativeVCalendar:
    case kNativeData:
    case kNativeDataObject:
      tag->baseType = entry->mediaType == kNativeVCard       ? kEmsBaseVCard
                      : entry->mediaType == kNativeVCalendar ? kEmsBaseVCalendar
                                                             : kEmsBaseData;
      tag->subType = entry->mediaType == kNativeDataObject ? kEmsSubDataObject : kEmsSubNone;
      m.binLength = source.binLength;
      m.binData = CopyBytes(source.binData, source.binLength);
      if (m.binData == nullptr) r = kEngineOutOfMemory;
      break;
    default:
      r = kEngineBadMailboxKind;
      break;
  }
  if (r != 0) {
    DestroyTInfo(tag);
    EmsFree(tag);
    return r;
  }
  tag->control = entry->control;
  *out = tag;
  return 0;
}

EngineResult Editor_InsertNative(Editor* e, const NativeObject* native) {
  if (!IsEditorMode(e) || e->display.selecting != 0) return kEngineIdle;
  EO_SetFromNativeEntry(Editor_TagFromNative);
  TInfo* tags[2] = {nullptr, nullptr};
  uint8_t count = 0;
  const uint32_t converted = EO_ConvertFromNative(native, tags, &count);
  if (converted != 0) {
    for (uint8_t i = 0; i < count; ++i) DestroyTList(tags[i]);
    return converted;
  }
  EngineResult last = kEngineOk;
  for (uint8_t i = 0; i < count; ++i) {
    if (TagAccessor_IsFormattedTextTag(tags[i])) {
      tags[i]->subType = kEmsSubNone;
      tags[i]->media.format = static_cast<uint8_t>(e->tags.formatByte | e->tags.alignment);
    }
    const EngineResult r = InsertAtCursor(e, tags[i], i + 1 == count);
    if (r != kEngineOk) last = r;
  }
  return last;
}

EngineResult Editor_ExtractFocus(Editor* e, NativeObject* native) {
  if (native == nullptr) return kEngineRowNotServed;
  const DLElement* element = e->display.cursor.element;
  TInfo* tag = element != nullptr ? element->tag : nullptr;
  if (tag == nullptr || (!TagAccessor_IsExtractableTag(tag) && !TagAccessor_HasExtractableColocatedSound(tag))) {
    return kEngineIdle;
  }
  return EO_ConvertToNative(tag, native);
}

uint8_t Editor_CountFocus(Editor* e) {
  const DLElement* element = e->display.cursor.element;
  const TInfo* tag = element != nullptr ? element->tag : nullptr;
  if (tag == nullptr) return 0;
  return static_cast<uint8_t>((TagAccessor_IsExtractableTag(tag) ? 1 : 0) +
                              (TagAccessor_HasExtractableColocatedSound(tag) ? 1 : 0));
}

EngineResult Editor_MUGetFocusObject(Editor* e, EditorFocusRequest* request) {
  if (request == nullptr) return kEngineRowNotServed;
  request->description = nullptr;
  const DLElement* element = e->display.cursor.element;
  const TInfo* tag = element != nullptr ? element->tag : nullptr;
  if (tag == nullptr) return kEngineMediaNotSupported;
  auto* d = static_cast<EditorFocusDescription*>(EmsAlloc(sizeof(EditorFocusDescription)));
  if (d == nullptr) return kEngineOutOfMemory;
  EmsZero(d, sizeof *d);
  request->noForward = static_cast<uint8_t>(tag->control & kEmsControlNoForward);
  const EmsMedia& m = tag->media;
  bool ok = true;
  if (request->wantSound != 0) {
    const EmsMedia* s = m.colocatedSound;
    d->type = kEmsBaseUserSound;
    if (s != nullptr && s->data != nullptr && s->dataLength != 0) {
      d->kind = 2;
      d->length = s->dataLength;
      d->data = s->data;
    } else if (s != nullptr && s->polyData != nullptr && s->polyLength != 0) {
      d->kind = 3;
      d->length = s->polyLength;
      d->data = s->polyData;
    } else {
      ok = false;
    }
  } else {
    d->type = tag->baseType;
    switch (tag->baseType) {
      case kEmsBasePicture:
      case kEmsBaseUserAnim:
        d->frames = m.frames;
        d->bitsPerPixel = m.bitsPerPixel;
        d->width = m.width;
        d->height = m.height;
        d->frameTime = m.frameTime;
        d->data = m.data;
        break;
      case kEmsBaseUserSound:
        if (m.data != nullptr && m.dataLength != 0) {
          d->kind = 2;
          d->length = m.dataLength;
          d->data = m.data;
        } else if (m.polyData != nullptr && m.polyLength != 0) {
          d->kind = 3;
          d->length = m.polyLength;
          d->data = m.polyData;
        } else {
          ok = false;
        }
        break;
      case kEmsBaseText:
        d->subType = tag->subType;
        d->length = m.length;
        d->data = m.text;
        break;
      case kEmsBaseVCard:
      case kEmsBaseVCalendar:
        d->length = m.binLength;
        d->data = m.binData;
        break;
      default:
        ok = false;
        break;
    }
  }
  if (!ok) {
    EmsFree(d);
    return kEngineMediaNotSupported;
  }
  request->description = d;
  return kEngineOk;
}

EngineResult Editor_DestroyFocusObject(Editor*, EditorFocusRequest* request) {
  if (request == nullptr) return kEngineRowNotServed;
  EmsFree(request->description);
  request->description = nullptr;
  return kEngineOk;
}
