/*
 * Runs the message editor and viewer: Editor_Message picks the action by type and passes data on
 * as the number or pointer that type needs. Edits go to the tag manager, then Settle brings
 * layout, cursor and view in line; moves go through the View functions, and Editor_Redraw paints
 * the result. Editor_Preset comes first, Editor_Take hands over a tag list and Editor_Activate
 * prepares and shows it. The tag cursor points into that list, so Editor_MessageSize finds it
 * again after a rebuild and Editor_CancelLong resets it.
 */
#include "libtessan/Sms/tsnsmslib/editor/editor.h"

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/display/render.h"
#include "libtessan/Sms/tsnsmslib/display/view.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_heap.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_packer.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

const uint32_t erEditors[3] = {kEditorModeNone, kEditorModeViewer, kEditorModeEditor};

namespace {

const TsnDeviceOps& Dev() { return tsn_DeviceOps(); }

bool IsViewerMode(const Editor* e) { return e->mode == kEditorModeViewer; }
bool IsEditorMode(const Editor* e) { return e->mode == kEditorModeEditor; }
bool IsTextTag(const TInfo* tag) { return tag != nullptr && tag->baseType == kEmsBaseText; }

void StopMedia(Editor* e) {
  Render_StopMediaPlaying(&e->display);
  Render_StopCursorBlinking(&e->display);
}

void StopKeyTimer(Editor* e) {
  if (e->keyTimer != 0) Dev().DeviceKillTimer(e->keyTimer);
  // 0 means that no timer runs; a handle left behind could match a later timer in TimerExpired.
  e->keyTimer = 0;
}

// Cursor, view and scrolling after an edit; an edit lays out again from
// the line before the cursor's.
EngineResult Settle(Editor* e) {
  // The order is fixed: the edited line is invalidated before the cursor is looked up, and the
  // visible lines are counted before scrolling compares the cursor's line with them. The first
  // failure skips the rest.
  Editor_InvalidateEdited(e);
  EngineResult r = DisplayMgr_UpdateCursor(&e->display);
  if (r == kEngineOk) r = View_Update(&e->display);
  bool scrolled = false;
  if (r == kEngineOk) r = View_ScrollCursorIntoView(&e->display, &scrolled);
  return r;
}

// Settle, aim and redraw.
EngineResult SettleAndRedraw(Editor* e) {
  const EngineResult r = Settle(e);
  // The aim is renewed even if Settle failed; only the redraw depends on its result.
  View_UpdateHorizontalAim(&e->display);
  if (r != kEngineOk) return r;
  return Editor_Redraw(e);
}

// The move has already run as the argument; its error passes through and nothing is redrawn.
EngineResult Moved(Editor* e, EngineResult r) {
  if (r != kEngineOk) return r;
  return Editor_Redraw(e);
}

EngineResult Backward(Editor* e) {
  bool scrolled = false;
  return Moved(e, View_Backward(&e->display, &scrolled));
}
EngineResult Forward(Editor* e) {
  bool scrolled = false;
  return Moved(e, View_Forward(&e->display, &scrolled));
}

// Steps the tag cursor directly instead of using a View move, so aim, layout, scrolling and
// softkeys are brought up to date here. Without a mode the move is refused, while in the viewer it
// succeeds and does nothing.
EngineResult WordForward(Editor* e) {
  if (e->mode == kEditorModeNone) return kEngineRefused;
  if (!IsEditorMode(e)) return kEngineOk;
  for (;;) {
    const TagPosition& c = e->tags.cursor;
    if (!IsTextTag(c.tag) || c.tag->media.text[c.index] == u' ' ||
        c.index + 1u >= c.tag->media.length) {
      break;
    }
    if (TagManager_Forward(&e->tags) == 0) break;
  }
  View_UpdateHorizontalAim(&e->display);
  const EngineResult r = Settle(e);
  View_UpdateSoftkeys(&e->display);
  if (r != kEngineOk) return r;
  return Editor_Redraw(e);
}

EngineResult WordBackward(Editor* e) {
  if (e->mode == kEditorModeNone) return kEngineRefused;
  if (!IsEditorMode(e)) return kEngineOk;
  if (IsTextTag(e->tags.cursor.tag)) {
    // Steps first and tests afterwards, so a cursor that can move passes at least one character.
    // In "ab cd" with the cursor after d it goes back over d and c and stops after the space, at
    // index 2.
    for (;;) {
      if (TagManager_Backward(&e->tags) == 0) break;
      const TagPosition& c = e->tags.cursor;
      if (!IsTextTag(c.tag) || c.tag->media.text[c.index] == u' ') break;
    }
  } else if (e->tags.cursor.tag != nullptr) {
    bool scrolled = false;
    // From an object, one ordinary step back is the whole move.
    const EngineResult r = View_Backward(&e->display, &scrolled);
    if (r != kEngineOk) return r;
  }
  View_UpdateHorizontalAim(&e->display);
  const EngineResult r = Settle(e);
  View_UpdateSoftkeys(&e->display);
  if (r != kEngineOk) return r;
  return Editor_Redraw(e);
}

// Line moves: the viewer walks by objects, the editor by lines.
EngineResult LineBackward(Editor* e) {
  bool scrolled = false;
  if (IsViewerMode(e)) return Moved(e, View_Backward(&e->display, &scrolled));
  if (IsEditorMode(e)) return Moved(e, View_BackwardLine(&e->display, &scrolled));
  return kEngineRefused;
}
EngineResult LineForward(Editor* e) {
  bool scrolled = false;
  if (IsViewerMode(e)) return Moved(e, View_Forward(&e->display, &scrolled));
  if (IsEditorMode(e)) return Moved(e, View_ForwardLine(&e->display, &scrolled));
  return kEngineRefused;
}

// Takes the move as a function and not as a result, so that outside editor mode it is not run at
// all.
EngineResult EditorOnlyMove(Editor* e, EngineResult (*move)(DisplayView*)) {
  if (e->mode == kEditorModeNone) return kEngineRefused;
  if (!IsEditorMode(e)) return kEngineOk;
  return Moved(e, move(&e->display));
}

// Characters of text tags before `tag`, with one for each run of objects
// that follows text.
uint16_t CharactersBefore(const TagQueue* list, const TInfo* tag) {
  // Text of 5, two pictures and text of 3 before the tag give 5 + 1 + 3 = 9. Objects ahead of the
  // first text add nothing.
  uint32_t count = 0;
  bool afterText = false;
  for (const TInfo* t = list != nullptr ? list->first : nullptr; t != nullptr && t != tag; t = t->next) {
    if (IsTextTag(t)) {
      count += t->media.length;
      afterText = true;
    } else if (afterText) {
      ++count;
      afterText = false;
    }
  }
  return static_cast<uint16_t>(count);
}

EngineResult KeyPress(Editor* e, uint32_t key) {
  if (!IsEditorMode(e) || e->display.selecting != 0) return kEngineOk;
  uint8_t replace = 0;
  // DL_HandleKeyPress gets the handle of the earlier timer and tells whether the character
  // replaces or is inserted. The new timer comes afterwards, since its handle overwrites the
  // earlier one.
  const uint16_t ch = DL_HandleKeyPress(static_cast<int>(key), &e->keyTimer, &replace);
  e->keyTimer = DL_CreateKeyTimer();
  const uint32_t r = replace != 0 ? TagManager_ReplaceCharacter(&e->tags, ch) : TagManager_InsertCharacter(&e->tags, ch);
  if (r != 0) return r;
  return SettleAndRedraw(e);
}

// Inserts directly, without the key timer and the replacing that KeyPress uses.
EngineResult InsertOne(Editor* e, uint16_t ch) {
  if (!IsEditorMode(e) || e->display.selecting != 0) return kEngineOk;
  const uint32_t r = TagManager_InsertCharacter(&e->tags, ch);
  if (r != 0) return r;
  return SettleAndRedraw(e);
}

EngineResult FormatChange(Editor* e, const EditorFormatChange* change) {
  if (change == nullptr) return kEngineRowNotServed;
  const uint8_t mask = change->mask;
  // One group of bits is changed for each call; a mask that joins two of them, such as 48, is
  // refused.
  switch (mask) {
    case kEmsAlignMask:
      e->tags.alignment = static_cast<uint8_t>((e->tags.alignment & ~mask) | (mask & change->value));
      return kEngineOk;
    case 12:
    case 16:
    case 32:
    case 64:
    case 128:
      // Only the bits under the mask change: 0x14 with mask 12 and value 8 becomes 0x10 | 8 =
      // 0x18. This sets the editor's own format state; no tag is touched and nothing is redrawn.
      e->tags.formatByte = static_cast<uint8_t>((e->tags.formatByte & ~mask) | (mask & change->value));
      return kEngineOk;
    default:
      return kEngineRefused;
  }
}

EngineResult SoftkeyDelete(Editor* e, const uint32_t* number) {
  // Kinds 9 and 10 delete the character before the cursor; the node serves
  // the others.
  if (number == nullptr || *number > 2) return kEngineNoSoftkey;
  if (!IsEditorMode(e)) return kEngineOk;
  // Without softkeys the command is 0, which deletes nothing.
  const uint32_t command = e->softkeys != nullptr ? e->softkeys[*number].command : 0;
  if ((command != 9 && command != 10) || e->display.selecting != 0) return kEngineOk;
  const uint32_t r = TagManager_Backspace(&e->tags);
  if (r != 0) return r;
  return SettleAndRedraw(e);
}

EngineResult DisplaySizeChanged(Editor* e) {
  DL_Reset();
  const DeviceRect rect = DL_GetAvailableRect();
  e->display.view.width = DL_RectWidth(rect);
  e->display.view.height = DL_RectHeight(rect);
  e->display.view.step = static_cast<uint16_t>(e->display.view.height / 5);
  e->display.width = e->display.view.width;
  // Line breaks depend on the width, so the layout is dropped before the cursor's line is looked
  // up.
  DisplayMgr_Invalidate(&e->display, nullptr);
  // In the editor this moves the cursor to the start of its line, and in the viewer it changes
  // nothing. Without a mode it refuses, and then neither Settle nor the redraw runs.
  EngineResult r = View_LeftOfLine(&e->display);
  View_UpdateExtractableData(&e->display);
  if (r == kEngineOk) r = Settle(e);
  if (r != kEngineOk) return r;
  return Editor_Redraw(e);
}

const TInfo* FocusTag(const Editor* e) {
  const DLElement* element = e->display.cursor.element;
  return element != nullptr ? element->tag : nullptr;
}

EngineResult SoundFinished(Editor* e) {
  TInfo* tag = const_cast<TInfo*>(FocusTag(e));
  bool redraw = true;
  if (tag != nullptr && TagAccessor_IsAuralTag(tag)) {
    tag->media.number = kEditorSoundPlayed;
    if (IsViewerMode(e)) {
      bool moved = false;
      const EngineResult r = View_FocusForward(&e->display, &moved);
      // A failed walk only leaves out the redraw; the function still returns kEngineOk.
      if (r != kEngineOk) redraw = false;
      // No further object took the focus. The cursor goes to the beginning without a tag, so the
      // next forward walk starts at the top visible line.
      if (!moved) {
        e->display.cursor.element = DisplayMgr_GetBOF(&e->display);
        e->display.cursor.line = 0;
        e->display.cursor.offset = 0;
        TagPosition_Preset(&e->tags.cursor);
      }
    }
  } else if (tag != nullptr && TagAccessor_HasColocatedSound(tag)) {
    tag->media.colocatedSound->number = kEditorSoundPlayed;
  }
  View_UpdateExtractableData(&e->display);
  return redraw ? Editor_Redraw(e) : kEngineOk;
}

EngineResult TimerExpired(Editor* e, uint8_t handle) {
  // Handle 0 is excluded, because an idle keyTimer is 0 as well and would match.
  if (handle != 0 && handle == e->keyTimer) {
    DL_HandleKeyTimer(&e->keyTimer);
    e->keyTimer = 0;
    return kEngineOk;
  }
  // Compared before the call, while blinkTimer still holds the handle that expired.
  const bool blink = handle != 0 && handle == e->display.render.blinkTimer;
  bool taken = false;
  const EngineResult r = Render_TimerExpired(&e->display, handle, &taken);
  if (taken && blink) Dev().DeviceDrawScrollbarUpdate(0);
  return r;
}

// Puts the cursor back at a character position, an object rank or the top
// after the tag list was rebuilt.
EngineResult RestoreCursor(Editor* e, bool top, bool text, uint16_t place) {
  if (top) return View_TopOfMessage(&e->display) == kEngineOk ? kEngineOk : kEngineResourceMissing;
  uint32_t count = 0;
  uint16_t rank = 0;
  bool afterText = false;
  for (TInfo* t = e->tags.list->first; t != nullptr; t = t->next) {
    if (IsTextTag(t)) {
      // Reverses the count of CharactersBefore. With text of 5, a picture and text of 3, position
      // 8 passes the first text and the picture, which brings count to 6, and gives index 8 - 6 -
      // 1 = 1 in the second text.
      if (text && count + t->media.length >= place) {
        e->tags.cursor.tag = t;
        e->tags.cursor.index = static_cast<uint16_t>(place - count - 1);
        return DisplayMgr_UpdateCursor(&e->display);
      }
      count += t->media.length;
      afterText = true;
    } else {
      if (afterText) ++count;
      afterText = false;
      // Ranks count only objects, from 0, the way Editor_MessageSize numbered them.
      if (!text && rank++ == place) {
        e->tags.cursor.tag = t;
        e->tags.cursor.index = 0;
        return DisplayMgr_UpdateCursor(&e->display);
      }
    }
  }
  // The place was not found in the rebuilt list, so the cursor goes to the top.
  return View_TopOfMessage(&e->display) == kEngineOk ? kEngineOk : kEngineResourceMissing;
}

}  // namespace

void Editor_InvalidateEdited(Editor* e) {
  // The flag is cleared after use, so several calls after one edit invalidate the line only once.
  if (e->tags.redrawLine == 0) return;
  DisplayMgr_InvalidateCursorLine(&e->display);
  e->tags.redrawLine = 0;
}

// Clears the whole editor and then links its parts again. display.tags points into the same
// object, so an Editor must not be copied or moved afterwards. softkeys is null or an array of at
// least three, which is not freed here.
void Editor_Preset(Editor* e, Softkey* softkeys) {
  *e = Editor{};
  e->softkeys = softkeys;
  e->tags.alignment = kEmsFormatDefault;
  e->tags.formatByte = 0;
  TagPosition_Preset(&e->tags.cursor);
  TagPosition_Preset(&e->display.anchorTag);
  e->display.tags = &e->tags;
  e->display.thirdSoftkey = softkeys != nullptr ? &softkeys[2] : nullptr;
  DisplayMgr_Preset(&e->display);
  View_Preset(&e->display);
  Render_Preset(&e->display);
}

EngineResult Editor_Set(Editor* e) {
  const EngineResult r = DisplayMgr_Set(&e->display);
  if (r == kEngineOk) Dev().DeviceFocusChange(0, nullptr);
  return r;
}

void Editor_Reset(Editor* e) {
  Dev().DeviceFocusChange(0, nullptr);
  // Has to come before Editor_Preset, which wipes the handle.
  StopKeyTimer(e);
  DisplayMgr_Reset(&e->display);
  // This clears the pointer to the tag list without freeing the list. Editor_Teardown does the
  // freeing, so it has to run earlier if a list is still held.
  Editor_Preset(e, e->softkeys);
}

// The editor takes over the list, and Editor_Teardown destroys it; a list held before is not freed
// here. mode has to be set already, because the View functions read the copy in tags.mode.
void Editor_Take(Editor* e, uintptr_t firstWord, TagQueue* tags) {
  e->firstWord = firstWord;
  e->tags.list = tags;
  e->tags.mode = static_cast<uint8_t>(e->mode);
}

void Editor_Teardown(Editor* e) {
  // Melodies and blinking stop while the tags still exist.
  StopMedia(e);
  TagQueue_Destroy(e->tags.list);
  // Without a list Editor_Message serves only timers and the notice of a new message.
  e->tags.list = nullptr;
  TagPosition_Preset(&e->tags.cursor);
}

EngineResult Editor_Draw(Editor* e) { return Render_Display(&e->display); }

EngineResult Editor_Redraw(Editor* e) {
  // Editor_Draw uses whatever render mode it finds, so the full redraw has to be asked for here.
  e->display.render.mode = kRenderFull;
  EngineResult r = Editor_Draw(e);
  if (r != kEngineOk) return r;
  if (e->softkeys == nullptr) return kEngineOk;
  for (int i = 0; i < 3; ++i) {
    const EngineResult s = Softkey_Draw(&e->softkeys[i]);
    // All three softkeys are drawn even if one fails; the first error is the one returned.
    if (r == kEngineOk) r = s;
  }
  return r;
}

EngineResult Editor_InsertText(Editor* e, const EditorText* text) {
  if (!IsEditorMode(e)) return kEngineOk;
  if (text == nullptr || text->text == nullptr) return kEngineRowNotServed;
  uint16_t length = 0;
  EngineResult result = kEngineOk;
  // The break skips ++length, so length counts only the characters that went in.
  for (const uint16_t* p = text->text; *p != 0; ++p, ++length) {
    result = TagManager_InsertCharacter(&e->tags, *p);
    if (result != kEngineOk) break;
  }
  // The pending word is the text just inserted: "cat" with pending set gives 3, and without it the
  // length is 0.
  e->tags.cursor.pendingLength = text->pending != 0 ? length : 0;
  // Runs after a failed insert as well, because the characters before it are already in the tags.
  // Nothing is redrawn here.
  const EngineResult settled = Settle(e);
  return result != kEngineOk ? result : settled;
}

EngineResult Editor_Backspaces(Editor* e, uint8_t count) {
  // A message shown read-only is never changed.
  if (!IsEditorMode(e)) return kEngineOk;
  for (uint8_t i = 0; i < count; ++i) {
    // Running out of things to delete before count is reached ends the loop without an error.
    if (TagManager_Backspace(&e->tags) != 0) break;
  }
  return Settle(e);
}

EngineResult Editor_ExtractText(Editor* e, EditorExtract* x) {
  if (x == nullptr || x->buffer == nullptr) return kEngineRowNotServed;
  // count holds the room on entry and the number written on return; no closing zero is added.
  // "Hi", two pictures and "you", read from start 0 with room for 10, give "Hi,you" and 6.
  const uint16_t room = x->count;
  uint16_t written = 0;
  uint32_t position = 0;
  bool afterText = false;
  bool collapsed = false;  // the current run of objects already stands as one comma
  for (const TInfo* t = e->tags.list != nullptr ? e->tags.list->first : nullptr; t != nullptr && written < room;
       t = t->next) {
    if (IsTextTag(t)) {
      for (uint16_t i = 0; i < t->media.length && written < room; ++i, ++position) {
        if (position >= x->start) x->buffer[written++] = t->media.text[i];
      }
      afterText = true;
      collapsed = false;
    } else if (collapsed) {
      continue;
    } else if (afterText && position > x->start) {
      // A run of objects after text reads as one comma.
      x->buffer[written++] = u',';
      ++position;
      collapsed = true;
      afterText = false;
    } else {
      ++position;
      afterText = false;
    }
  }
  x->count = written;
  return kEngineOk;
}

uint16_t Editor_CursorPosition(Editor* e) {
  const TagPosition& c = e->tags.cursor;
  if (c.tag == nullptr) return 0;
  const uint16_t count = e->tags.list->first != c.tag ? CharactersBefore(e->tags.list, c.tag) : 0;
  // Positions count from 1, as index names the character before the cursor: index 1 in the first
  // text gives 2. On a picture after text of 5 the result is 5 + 0 + 1 = 6.
  if (count != 0 || IsTextTag(c.tag)) return static_cast<uint16_t>(count + c.index + 1);
  // An object with no text before it has the same position as the beginning of the message.
  return 0;
}

EngineResult Editor_MessageSize(Editor* e, EditorSize* size) {
  if (size == nullptr) return kEngineRowNotServed;
  const TagPosition c = e->tags.cursor;
  const bool top = c.tag == nullptr;
  const bool text = IsTextTag(c.tag);
  uint16_t place = 0;
  if (text) {
    // The place is kept as a number, because the tags may be rebuilt below and c.tag would then
    // point to a former one.
    place = static_cast<uint16_t>(CharactersBefore(e->tags.list, c.tag) + c.index + 1);
  } else if (!top) {
    for (const TInfo* t = e->tags.list->first; t != nullptr && t != c.tag; t = t->next) {
      if (!IsTextTag(t)) ++place;
    }
  }
  SMS_PACKET* first = nullptr;
  // The message is packed only to be measured; the packets are freed on each way out.
  const EngineResult packed = EMS_Packer(e->tags.list, &first, 0);
  if (packed != kEngineOk) {
    FreeSMS_PACKET_LIST(first);
    return packed;
  }
  // Form 1 is the one the editor works on. If packing left another, PostParse restores it, the
  // layout is dropped and the cursor is looked up in the rebuilt list.
  if (e->tags.list->runForm != 1) {
    const EngineResult restored = TagManager_PostParse(e->tags.list);
    DisplayMgr_Invalidate(&e->display, nullptr);
    const EngineResult back = restored != kEngineOk ? restored : RestoreCursor(e, top, text, place);
    if (back != kEngineOk) {
      FreeSMS_PACKET_LIST(first);
      return back;
    }
  }
  uint8_t count = 0;
  const SMS_PACKET* last = nullptr;
  for (const SMS_PACKET* p = first; p != nullptr; p = p->next) {
    ++count;
    last = p;
  }
  size->packets = count;
  size->lastLength = last != nullptr ? last->record.userDataLength : 0;
  size->coding = first != nullptr ? first->record.dataCoding : 0;
  FreeSMS_PACKET_LIST(first);
  return kEngineOk;
}

// Hands the packets to the caller, who gives them back through Editor_DestroyMessage. A failed
// packing leaves a null list and count 0.
EngineResult Editor_BuildMessage(Editor* e, EditorBuild* build) {
  if (build == nullptr) return kEngineRowNotServed;
  build->packets = nullptr;
  build->count = 0;
  const EngineResult packed =
      EMS_PackWithForwarding(e->tags.list, &build->packets, build->noForward == 0 ? 1 : 0, 1);
  for (const SMS_PACKET* p = build->packets; p != nullptr; p = p->next) ++build->count;
  // Runs even when packing failed, because the editor goes on using this tag list.
  const EngineResult restored = TagManager_PostParse(e->tags.list);
  if (packed != kEngineOk) {
    FreeSMS_PACKET_LIST(build->packets);
    build->packets = nullptr;
    build->count = 0;
    return packed;
  }
  // An error from the restoring step is returned with the packets still handed over.
  return restored;
}

EngineResult Editor_DestroyMessage(SMS_PACKET* packets) {
  FreeSMS_PACKET_LIST(packets);
  return kEngineOk;
}

EngineResult Editor_BuildTPDU(const EditorTpdu* tpdu) {
  if (tpdu == nullptr || tpdu->packet == nullptr || tpdu->buffer == nullptr) return kEngineRowNotServed;
  uint8_t* stream = nullptr;
  uint8_t length = 0;
  const EngineResult r = SmsToBytestream(tpdu->packet, 1, &stream, &length);
  // The buffer has to hold the whole stream, which is at most 255 bytes because length is a
  // uint8_t. The length itself is not reported.
  if (r == kEngineOk && stream != nullptr) EmsCopy(tpdu->buffer, stream, length);
  // The stream is a temporary copy and is freed whether or not the conversion worked.
  EmsFree(stream);
  return r;
}

uint32_t Editor_LookupMediaType(const TInfo* tag) {
  if (tag == nullptr) return 0;
  switch (tag->baseType) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5:
    case 11: return 5;
    case 6: return 6;
    // Subtypes 1 to 3 have media types of their own, 7 to 9; subtype 2 gives 8. That is why base
    // types 8 to 10 continue at 10 and not at 8.
    case 7: return tag->subType >= 1 && tag->subType <= 3 ? 6u + tag->subType : 0u;
    case 8: return 10;
    case 9: return 11;
    case 10: return 12;
    default: return 0;
  }
}

EngineResult Editor_Activate(Editor* e) {
  if (e->tags.list == nullptr) return kEngineRowNotServed;
  if (e->tags.list->runForm != 1) {
    const EngineResult r = TagManager_PostParse(e->tags.list);
    if (r != kEngineOk) return r;
  }
  if (IsEditorMode(e)) {
    const EngineResult r = TagManager_ColocateAndSeparateMedia(&e->tags.list->first);
    // Media that could not be separated from their neighbours do not keep the message from being
    // shown.
    if (r != kEngineOk && r != kEngineMediaNeighbours) return r;
  }
  // The steps above may have changed the tags, so the layout has to go before View_TopOfMessage
  // reads lines.
  DisplayMgr_Invalidate(&e->display, nullptr);
  const EngineResult top = View_TopOfMessage(&e->display);
  if (top != kEngineOk) return top;
  Editor_SetCursorMode(e);
  View_UpdateExtractableData(&e->display);
  Render_Preset(&e->display);
  return Editor_Redraw(e);
}

// Stops timers and sounds and takes the focus from the device but keeps the message, so
// Editor_Activate can show it again.
void Editor_Deactivate(Editor* e) {
  StopKeyTimer(e);
  StopMedia(e);
  Dev().DeviceFocusChange(0, nullptr);
}

EngineResult Editor_CancelLong(Editor* e) {
  StopMedia(e);
  Editor_EndSelection(e);
  // Outside editor mode only the media and the selection end; the message stays and nothing is
  // redrawn.
  if (!IsEditorMode(e)) return kEngineOk;
  DestroyTList(e->tags.list->first);
  e->tags.list->first = nullptr;
  // The tag cursor, the layout and the display cursor may still point to the destroyed tags, so
  // all three are cleared before View_TopOfMessage uses them. The empty list itself stays in use.
  TagPosition_Preset(&e->tags.cursor);
  DisplayMgr_Invalidate(&e->display, nullptr);
  e->display.cursor = DisplayPosition{nullptr, 0, 0};
  const EngineResult r = View_TopOfMessage(&e->display);
  if (r != kEngineOk) return r;
  return Editor_Redraw(e);
}

EngineResult Editor_Message(Editor* e, uint32_t type, uint32_t param, uintptr_t data) {
  if (param != 0) {
    // A param other than 0 belongs to a notification; with any other type the message is ignored
    // and counts as served.
    if (type != kEditorNotify) return kEngineOk;
    if (e->tags.list == nullptr && param != kEditorNotifyNewMessage) return kEngineRowNotServed;
    switch (param) {
      case kEditorNotifyNewMessage:
        Dev().DeviceSetNewMessageIndication(1, static_cast<int>(data));
        return kEngineOk;
      case kEditorNotifyActivate:
        return Editor_Activate(e);
      case kEditorNotifyDeactivate:
        Editor_Deactivate(e);
        return kEngineOk;
      case kEditorNotifyFormat:
        return FormatChange(e, reinterpret_cast<const EditorFormatChange*>(data));
      default:
        return kEngineOk;
    }
  }
  // Before it has a message the editor serves only its timers.
  if (e->tags.list == nullptr && type != kEditorTimer) return kEngineRowNotServed;
  const bool anyMode = e->mode != kEditorModeNone;
  EngineResult r = kEngineOk;
  switch (type) {
    case kEditorTimer:
      return TimerExpired(e, static_cast<uint8_t>(data));
    case 4:
    case 51:
    case 55:
      return anyMode ? Backward(e) : kEngineRefused;
    case 5:
    case 53:
    case 57:
      return anyMode ? Forward(e) : kEngineRefused;
    case 6:
      return WordBackward(e);
    case 7:
      return WordForward(e);
    case 8:
    case 47:
      return LineBackward(e);
    case 9:
    case 49:
      return LineForward(e);
    case kEditorMessageSize:
      return Editor_MessageSize(e, reinterpret_cast<EditorSize*>(data));
    case kEditorRenderSize:
      return Render_Size(&e->display, reinterpret_cast<RenderScrollSize*>(data));
    case kEditorBuildTpdu:
      return Editor_BuildTPDU(reinterpret_cast<const EditorTpdu*>(data));
    case kEditorExtractText:
      return Editor_ExtractText(e, reinterpret_cast<EditorExtract*>(data));
    case kEditorCursorPosition:
      if (!IsEditorMode(e)) return anyMode ? kEngineOk : kEngineRefused;
      if (data == 0) return kEngineRowNotServed;
      // The caller's value stays unchanged when the cursor has no position, so it should be set
      // beforehand.
      if (const uint16_t at = Editor_CursorPosition(e); at != 0) *reinterpret_cast<uint16_t*>(data) = at;
      return kEngineOk;
    case kEditorBackspaces:
      r = Editor_Backspaces(e, static_cast<uint8_t>(data & 0xFFu));
      // The scroll bar is updated whether or not the edit worked, since part of it may have been
      // done.
      Dev().DeviceDrawScrollbarUpdate(1);
      return r;
    case kEditorInsertText:
      r = Editor_InsertText(e, reinterpret_cast<const EditorText*>(data));
      Dev().DeviceDrawScrollbarUpdate(1);
      return r;
    case kEditorInsertFormatting:
      e->tags.alignment = static_cast<uint8_t>(data & kEmsAlignMask);
      e->tags.formatByte = static_cast<uint8_t>(data & 0xFFu);
      return kEngineOk;
    case kEditorGetFormatting:
      if (data == 0) return kEngineRowNotServed;
      *reinterpret_cast<uint8_t*>(data) = static_cast<uint8_t>(e->tags.formatByte | e->tags.alignment);
      return kEngineOk;
    case kEditorInsertObject:
      r = Editor_InsertObject(e, reinterpret_cast<const EditorObject*>(data));
      Dev().DeviceDrawScrollbarUpdate(3);
      return r;
    case kEditorObjectsInFocus:
    case kEditorObjects: {
      if (data == 0) return kEngineRowNotServed;
      const TInfo* tag = e->tags.cursor.tag;
      const uint8_t base = tag != nullptr ? tag->baseType : 0;
      uint8_t n = 0;
      if (type == kEditorObjects) {
        // Here the tag under the cursor counts as one object at most; its sound is not counted
        // separately.
        n = (base >= 1 && base <= 6) || base == 8 || base == 9 ? 1 : 0;
      } else if (base >= 3 && base <= 5) {
        // A sound of its own beside the object counts as a second one, while a shared sound does
        // not.
        n = tag->media.colocatedSound != nullptr && tag->media.soundShared == 0 ? 2 : 1;
      } else if (base == 2) {
        // Here only the sound can count, and only if it is not shared.
        n = tag->media.colocatedSound != nullptr && tag->media.soundShared == 0 ? 1 : 0;
      } else if (base == 6 || base == 8 || base == 9) {
        n = 1;
      }
      *reinterpret_cast<uint8_t*>(data) = n;
      return kEngineOk;
    }
    case kEditorGetFocusObject:
      return Editor_MUGetFocusObject(e, reinterpret_cast<EditorFocusRequest*>(data));
    case kEditorDestroyFocusObject:
      return Editor_DestroyFocusObject(e, reinterpret_cast<EditorFocusRequest*>(data));
    case kEditorForwardable: {
      if (data == 0) return kEngineRowNotServed;
      uint8_t forwardable = 1;
      for (const TInfo* t = e->tags.list != nullptr ? e->tags.list->first : nullptr; t != nullptr; t = t->next) {
        // A single tag with this flag is enough to make the whole message not forwardable.
        if ((t->control & kEmsControlNoForward) != 0) forwardable = 0;
      }
      *reinterpret_cast<uint8_t*>(data) = forwardable;
      return kEngineOk;
    }
    case kEditorBuildMessage:
      return Editor_BuildMessage(e, reinterpret_cast<EditorBuild*>(data));
    case kEditorDestroyMessage:
      return Editor_DestroyMessage(reinterpret_cast<SMS_PACKET*>(data));
    case kEditorRedraw:
      return Editor_Redraw(e);
    case kEditorClientActive:
      if (data == 0) return kEngineRowNotServed;
      *reinterpret_cast<uint32_t*>(data) = e->mode;
      return kEngineOk;
    case kEditorStorePacket:
      return PDU_ASM_StoreSMSPacket(reinterpret_cast<const SmsStreamPair*>(data), 1);
    case kEditorKeyPress:
      return KeyPress(e, static_cast<uint32_t>(data));
    case kEditorInsertCharacter:
      return InsertOne(e, static_cast<uint16_t>(data & 0xFFFFu));
    case kEditorSoftkey:
      return SoftkeyDelete(e, reinterpret_cast<const uint32_t*>(data));
    case kEditorEndSelection:
      Render_StopMediaPlaying(&e->display);
      Editor_EndSelection(e);
      return Editor_Redraw(e);
    case kEditorCancelLong:
      r = Editor_CancelLong(e);
      Dev().DeviceDrawScrollbarUpdate(3);
      return r;
    case 48:
    case 56:
      return anyMode ? Moved(e, View_TopOfMessage(&e->display)) : kEngineRefused;
    case 50:
    case 58:
      return anyMode ? Moved(e, View_BottomOfMessage(&e->display)) : kEngineRefused;
    case 52:
      return EditorOnlyMove(e, View_LeftOfLine);
    case 54:
      return EditorOnlyMove(e, View_RightOfLine);
    case kEditorExtractFocus:
      return Editor_ExtractFocus(e, reinterpret_cast<NativeObject*>(data));
    case kEditorCountFocus:
      if (data == 0) return kEngineRowNotServed;
      *reinterpret_cast<uint8_t*>(data) = Editor_CountFocus(e);
      return kEngineOk;
    case kEditorDisplaySize:
      r = DisplaySizeChanged(e);
      Dev().DeviceDrawScrollbarUpdate(3);
      return r;
    case kEditorStartCut:
    case kEditorStartCopy:
      return Editor_StartSelection(e, type == kEditorStartCut);
    case kEditorPaste:
      r = Editor_Paste(e);
      Dev().DeviceDrawScrollbarUpdate(3);
      return r;
    case kEditorStopCutCopy:
      return Editor_StopCutCopy(e);
    case kEditorInsertNative:
      r = Editor_InsertNative(e, reinterpret_cast<const NativeObject*>(data));
      Dev().DeviceDrawScrollbarUpdate(3);
      return r;
    case kEditorSoundFinished:
      // Only the value 2 marks the sound as played and moves the viewer's focus on; other values
      // are accepted and ignored.
      return data == 2 ? SoundFinished(e) : kEngineOk;
    default:
      return kEngineOk;
  }
}
