/*
 * Edits a message held as a doubly linked list of tags, where text sits in runs of one format and
 * other objects are tags of their own. The cursor names the item just before the insertion point,
 * and a null tag means the place before the first item. Operations that take a context pass
 * through ValidCursor first, then split, fill, remove or join runs and move the cursor to match. A
 * run with lineEnd set closes a line, and alignment is spread over a whole line at a time.
 */
#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"

#include "libtessan/Sms/tsnsmslib/ems/ems_heap.h"

namespace {

void NoStop() {}
void (*gStopMedia)() = NoStop;
const TagEditContext* gLastContext = nullptr;
TagPosition gCursorAtValidation = {nullptr, 0, 0, 0};

constexpr uint16_t kCr = 0x000D;
constexpr uint16_t kLf = 0x000A;

bool IsText(const TInfo* t) { return t && t->baseType == kEmsBaseText; }

// Compares addresses and never reads through tag, so a pointer whose tag was already freed is
// simply not found.
bool ListHolds(const TInfo* tag, const TagQueue* list) {
  for (const TInfo* t = list ? list->first : nullptr; t; t = t->next)
    if (t == tag) return true;
  return false;
}

// Validates the cursor: null, or a tag of the list, on a text run clamped
// to its last character.
bool ValidCursor(TagEditContext* ctx) {
  if (!ctx || !ctx->list) return false;
  // Recorded before the cursor is checked, so TagManager_LastContext also returns a context whose
  // cursor was then refused.
  gLastContext = ctx;
  TagPosition& c = ctx->cursor;
  gCursorAtValidation = c;
  if (!c.tag) return true;
  if (!ListHolds(c.tag, ctx->list)) return false;
  if (IsText(c.tag)) {
    // An empty run has no character to stand on, and length - 1 below would wrap to 65535.
    if (c.tag->media.length == 0) return false;
    if (c.index >= c.tag->media.length) c.index = uint16_t(c.tag->media.length - 1);
  }
  return true;
}

void SetCursor(TagEditContext* ctx, TInfo* tag, uint16_t index) {
  ctx->cursor.tag = tag;
  ctx->cursor.index = index;
  ctx->cursor.pendingLength = 0;
  ctx->cursor.followCount = 0;
}

bool OnLastChar(const TagPosition& c) {
  return IsText(c.tag) && c.index + 1 >= c.tag->media.length;
}

// Inserts `count` characters into a run before index `at`.
bool InsertChars(TInfo* run, uint16_t at, const uint16_t* chars, uint16_t count) {
  uint32_t n = run->media.length;
  // The run is changed only once the new buffer is filled, so a failed allocation leaves it as it
  // was.
  auto* text = static_cast<uint16_t*>(EmsAlloc(2u * (n + count)));
  if (!text) return false;
  for (uint32_t i = 0; i < at; ++i) text[i] = run->media.text[i];
  for (uint32_t i = 0; i < count; ++i) text[at + i] = chars[i];
  for (uint32_t i = at; i < n; ++i) text[i + count] = run->media.text[i];
  EmsFree(run->media.text);
  run->media.text = text;
  run->media.length = uint16_t(n + count);
  return true;
}

void RemoveChar(TInfo* run, uint16_t at) {
  for (uint32_t i = at; i + 1 < run->media.length; ++i) run->media.text[i] = run->media.text[i + 1];
  run->media.length = uint16_t(run->media.length - 1);
}

// Formats are compared whole, so runs that differ in alignment alone stay apart. A run that closes
// a line must not absorb the next line, and a run with a subtype keeps its own tag.
bool Joinable(const TInfo* a, const TInfo* b) {
  return IsText(a) && IsText(b) && a->media.format == b->media.format && a->media.lineEnd == 0 &&
         a->subType == 0 && b->subType == 0;
}

// Joins b into a (a directly before b) when the joining rule allows; 1 when
// joined, 0 when not allowed, 2 when the heap ran out.
int Join(TagQueue* list, TInfo* a, TInfo* b) {
  if (!a || !b || a->next != b || !Joinable(a, b)) return 0;
  if (!InsertChars(a, a->media.length, b->media.text, b->media.length)) return 2;
  a->media.lineEnd = b->media.lineEnd;
  RemoveTagFromList(b, list);
  return 1;
}

uint8_t Style(uint8_t format) { return uint8_t(format & ~kEmsAlignMask); }

}  // namespace

void TagManager_SetStopMediaHook(void (*stop)()) { gStopMedia = stop ? stop : NoStop; }

const TagEditContext* TagManager_LastContext() { return gLastContext; }

TInfo* TagManager_NewTextRun(uint8_t format, const uint16_t* chars, uint16_t count) {
  TInfo* run = TInfo_Create();
  if (!run) return nullptr;
  run->iei = kIeiTextFormat;
  run->baseType = kEmsBaseText;
  run->media.format = format;
  if (count) {
    run->media.text = static_cast<uint16_t*>(EmsAlloc(2u * count));
    if (!run->media.text) {
      EmsFree(run);
      return nullptr;
    }
    for (uint16_t i = 0; i < count; ++i) run->media.text[i] = chars[i];
    run->media.length = count;
  }
  return run;
}

bool TagManager_IsLineBreakCharacter(uint16_t character) { return character == kCr || character == kLf; }

// The search includes tag itself, while the backward search starts one tag earlier; pass tag->next
// to skip the current run.
TInfo* TagManager_GetNextFormattedTextTag(TInfo* tag) {
  for (; tag; tag = tag->next)
    if (IsText(tag)) return tag;
  return nullptr;
}

TInfo* TagManager_GetPrevFormattedTextTag(TInfo* tag) {
  for (tag = tag ? tag->prev : nullptr; tag; tag = tag->prev)
    if (IsText(tag)) return tag;
  return nullptr;
}

// The character at index stays in the left run: "ABCDE" split at index 1 gives "AB" and "CDE". The
// left run keeps its node, so a cursor on it stays valid and the list head needs no update. A
// position on the last character is refused, so callers test for that first.
uint32_t TagManager_SplitFormattedTextTag(const TagPosition* position) {
  if (!position) return kEngineNoSoftkey;
  TInfo* run = position->tag;
  if (!IsText(run) || position->index + 1 >= run->media.length) return kEngineRowNotServed;
  uint16_t keep = uint16_t(position->index + 1);
  TInfo* tail = TagManager_NewTextRun(run->media.format, run->media.text + keep, uint16_t(run->media.length - keep));
  if (!tail) return kEngineOutOfMemory;
  run->media.length = keep;
  // The line end moves with the line's last character.
  tail->media.lineEnd = run->media.lineEnd;
  run->media.lineEnd = 0;
  tail->prev = run;
  tail->next = run->next;
  if (run->next) run->next->prev = tail;
  run->next = tail;
  return 0;
}

// A non-text tag takes the alignment of the nearest run before it, unless that run closes the
// previous line, and then of the next run after it. With no such run an editor context supplies
// its current alignment; failing that, the result is 3. A null tag asks the first run of the list.
uint8_t TagManager_GetAlignment(const TagEditContext* context, const TInfo* tag) {
  if (IsText(tag)) return tag->media.format & kEmsAlignMask;
  const TInfo* before = tag ? TagManager_GetPrevFormattedTextTag(const_cast<TInfo*>(tag)) : nullptr;
  if (before && before->media.lineEnd == 0) return before->media.format & kEmsAlignMask;
  const TInfo* after = nullptr;
  if (tag) {
    after = TagManager_GetNextFormattedTextTag(tag->next);
  } else if (context && context->list) {
    after = TagManager_GetNextFormattedTextTag(context->list->first);
  }
  if (after) return after->media.format & kEmsAlignMask;
  if (context && context->mode == kTagEditModeEditor) return context->alignment & kEmsAlignMask;
  return 3;
}

// Aligns the whole line around tag. Going forward, the run with lineEnd still belongs to the line
// and is set before the loop stops; going backward, such a run closes the line before and is left
// alone.
void TagManager_PropagateAlignment(TInfo* tag, uint8_t alignment) {
  if (!tag) return;
  for (TInfo* t = tag; t; t = t->next) {
    if (!IsText(t)) continue;
    TagAccessor_SetTextAlignment(t, alignment);
    if (t->media.lineEnd) break;
  }
  for (TInfo* t = tag->prev; t; t = t->prev) {
    if (!IsText(t)) continue;
    if (t->media.lineEnd) break;
    TagAccessor_SetTextAlignment(t, alignment);
  }
}

// Puts ch after the cursor and moves the cursor onto it. A run of the same style takes ch
// directly; a cursor inside a run of another style splits that run; otherwise ch goes to the front
// of a matching next run or into a new one. With the cursor on B of "ABC", an x in another style
// gives "AB", "x", "C".
uint32_t TagManager_InsertCharacter(TagEditContext* ctx, uint16_t ch) {
  if (!ValidCursor(ctx)) return kEngineRowNotServed;
  TagPosition& c = ctx->cursor;
  TagQueue* list = ctx->list;
  const uint8_t f = uint8_t((ctx->formatByte & ~kEmsAlignMask) | (ctx->alignment & kEmsAlignMask));

  TInfo* from = c.tag ? c.tag : list->first;
  // Behind a line end the new character opens the next line, so that line is aligned; at the end
  // of the list from is null and nothing is set.
  if (OnLastChar(c) && c.tag->media.lineEnd) from = c.tag->next;
  TagManager_PropagateAlignment(from, f & kEmsAlignMask);
  ctx->redrawLine = 1;

  bool placed = false;
  if (IsText(c.tag) && !(OnLastChar(c) && c.tag->media.lineEnd)) {
    if (Style(c.tag->media.format) == Style(f)) {
      if (!InsertChars(c.tag, uint16_t(c.index + 1), &ch, 1)) return kEngineOutOfMemory;
      SetCursor(ctx, c.tag, uint16_t(c.index + 1));
      placed = true;
    } else if (!OnLastChar(c)) {
      // Made before the split, so a failed allocation here leaves the text in one piece.
      TInfo* run = TagManager_NewTextRun(f, &ch, 1);
      if (!run) return kEngineOutOfMemory;
      uint32_t r = TagManager_SplitFormattedTextTag(&c);
      if (r != 0) {
        DestroyTInfo(run);
        EmsFree(run);
        return r;
      }
      TagManager_InsertTagIntoList(list, c.tag, run);
      SetCursor(ctx, run, 0);
      placed = true;
    }
  }
  if (!placed) {
    TInfo* left = c.tag;
    TInfo* next = left ? left->next : list->first;
    if (IsText(next) && Style(next->media.format) == Style(f)) {
      if (!InsertChars(next, 0, &ch, 1)) return kEngineOutOfMemory;
      SetCursor(ctx, next, 0);
    } else {
      TInfo* run = TagManager_NewTextRun(f, &ch, 1);
      if (!run) return kEngineOutOfMemory;
      TagManager_InsertTagIntoList(list, left, run);
      SetCursor(ctx, run, 0);
    }
  }
  if (TagManager_IsLineBreakCharacter(ch)) {
    // lineEnd describes the end of a run, so a break must be its run's last character. Text behind
    // it moves to a new run, which inherits the former line end.
    if (!OnLastChar(c)) {
      uint32_t r = TagManager_SplitFormattedTextTag(&c);
      if (r != 0) return r;
    }
    c.tag->media.lineEnd = 1;
  }
  return 0;
}

uint32_t TagManager_ReplaceCharacter(TagEditContext* ctx, uint16_t ch) {
  if (!ValidCursor(ctx)) return kEngineRowNotServed;
  TagPosition& c = ctx->cursor;
  if (!IsText(c.tag)) return 0;
  TInfo* run = c.tag;
  uint16_t old = run->media.text[c.index];
  if (old == ch) return 0;
  bool endedLine = OnLastChar(c) && run->media.lineEnd && TagManager_IsLineBreakCharacter(old);
  run->media.text[c.index] = ch;
  ctx->redrawLine = 1;
  if (TagManager_IsLineBreakCharacter(ch)) {
    if (!OnLastChar(c)) {
      uint32_t r = TagManager_SplitFormattedTextTag(&c);
      if (r != 0) return r;
    }
    run->media.lineEnd = 1;
    return 0;
  }
  if (endedLine) {
    // Cleared first, because a set lineEnd would stop the propagation at this run and forbid the
    // join.
    run->media.lineEnd = 0;
    TagManager_PropagateAlignment(run, run->media.format & kEmsAlignMask);
    if (Join(ctx->list, run, run->next) == 2) return kEngineOutOfMemory;
  }
  return 0;
}

// Returns 1 when the cursor moved. Text takes one step per character and any other tag one step,
// so going from null through "AB", a picture and "C" takes four steps.
uint32_t TagManager_Forward(TagEditContext* ctx) {
  if (!ValidCursor(ctx)) return 0;
  TagPosition& c = ctx->cursor;
  if (!c.tag) {
    if (!ctx->list->first) return 0;
    SetCursor(ctx, ctx->list->first, 0);
    return 1;
  }
  if (IsText(c.tag) && !OnLastChar(c)) {
    SetCursor(ctx, c.tag, uint16_t(c.index + 1));
    return 1;
  }
  if (!c.tag->next) return 0;
  SetCursor(ctx, c.tag->next, 0);
  return 1;
}

uint32_t TagManager_Backward(TagEditContext* ctx) {
  if (!ValidCursor(ctx)) return 0;
  TagPosition& c = ctx->cursor;
  if (!c.tag) return 0;
  if (IsText(c.tag) && c.index > 0) {
    SetCursor(ctx, c.tag, uint16_t(c.index - 1));
    return 1;
  }
  TInfo* prev = c.tag->prev;
  if (IsText(prev)) {
    SetCursor(ctx, prev, uint16_t(prev->media.length ? prev->media.length - 1 : 0));
  } else {
    SetCursor(ctx, prev, 0);
  }
  return 1;
}

uint32_t TagManager_Backspace(TagEditContext* ctx) {
  if (!ValidCursor(ctx)) return kEngineRowNotServed;
  TagPosition& c = ctx->cursor;
  if (!c.tag) return 0;
  TInfo* item = c.tag;
  // The first call on a visual tag with a sound removes just the sound and leaves the cursor
  // there; a second call removes the tag. Playback stops before the buffers are freed.
  if (TagAccessor_IsVisualTag(item) && item->media.colocatedSound) {
    gStopMedia();
    DestroyColocatedSound(&item->media);
    ctx->redrawLine = 1;
    return 0;
  }
  uint16_t index = c.index;
  // The cursor steps back while item is still linked, because item may be freed below; its index
  // was saved for the removal.
  TagManager_Backward(ctx);
  if (IsText(item)) {
    bool finalBreak = index + 1 == item->media.length && item->media.lineEnd &&
                      TagManager_IsLineBreakCharacter(item->media.text[index]);
    RemoveChar(item, index);
    if (item->media.length == 0) {
      RemoveTagFromList(item, ctx->list);
    } else if (finalBreak) {
      item->media.lineEnd = 0;
    }
    if (finalBreak) {
      TInfo* from = c.tag ? c.tag : ctx->list->first;
      TagManager_PropagateAlignment(from, TagManager_GetAlignment(ctx, c.tag));
    }
  } else {
    RemoveTagFromList(item, ctx->list);
  }
  // The removal can make two matching runs neighbours: taking x out of "A", "x", "B" gives "AB" if
  // A and B are joinable.
  if (IsText(c.tag)) {
    uint16_t at = c.index;
    if (Join(ctx->list, c.tag, c.tag->next) == 2) return kEngineOutOfMemory;
    c.index = at;
  }
  ctx->redrawLine = 1;
  return 0;
}

uint32_t TagManager_InsertMedia(TagEditContext* ctx, TInfo* tag) {
  if (!tag || !ValidCursor(ctx)) return kEngineRowNotServed;
  TagPosition& c = ctx->cursor;
  if (IsText(c.tag) && !OnLastChar(c)) {
    uint32_t r = TagManager_SplitFormattedTextTag(&c);
    if (r != 0) return r;
  }
  TagManager_InsertTagIntoList(ctx->list, c.tag, tag);
  SetCursor(ctx, tag, 0);
  if (IsText(tag) && tag->media.length) {
    SetCursor(ctx, tag, uint16_t(tag->media.length - 1));
    // Joining the next run first keeps the cursor index right, since its characters are added
    // behind the cursor.
    if (Join(ctx->list, tag, tag->next) == 2) return kEngineOutOfMemory;
    TInfo* prev = tag->prev;
    if (prev && Joinable(prev, tag)) {
      // Worked out before the join, which frees tag and lengthens prev: "ab" before an inserted
      // "cd" gives 2 + 1 = 3, the d.
      uint16_t at = uint16_t(prev->media.length + ctx->cursor.index);
      if (Join(ctx->list, prev, tag) == 2) return kEngineOutOfMemory;
      SetCursor(ctx, prev, at);
    }
  }
  // Goes through the cursor because tag itself may have been freed by the join.
  TagManager_PropagateAlignment(ctx->cursor.tag, ctx->alignment & kEmsAlignMask);
  ctx->redrawLine = 1;
  return 0;
}

// Deletes the text behind start up to and including end; a null start means from the beginning. It
// works on copies of both positions and leaves the context's cursor alone; out receives the place
// ahead of the gap, with a null tag for the start of the list.
uint32_t TagManager_DeleteTextTags(TagEditContext* ctx, const TagPosition* start, const TagPosition* end,
                                   TagPosition* out) {
  TagPosition_Preset(out);
  if (!ValidCursor(ctx) || !end || !end->tag || !ListHolds(end->tag, ctx->list)) return kEngineRowNotServed;
  TagQueue* list = ctx->list;
  TagPosition e = *end;
  TInfo* first = nullptr;
  if (!start || !start->tag) {
    first = list->first;
  } else {
    if (!ListHolds(start->tag, list)) return kEngineRowNotServed;
    TagPosition s = *start;
    if (IsText(s.tag) && s.index + 1 < s.tag->media.length) {
      uint32_t r = TagManager_SplitFormattedTextTag(&s);
      if (r != 0) return r;
      if (e.tag == s.tag) {
        if (e.index <= s.index) return kEngineRowNotServed;
        e.tag = s.tag->next;
        // Rebases end onto the tail: in "ABCDE" with start 1 and end 3, the tail is "CDE" and the
        // index becomes 3 - 1 - 1 = 1, the D.
        e.index = uint16_t(e.index - s.index - 1);
      }
    } else if (e.tag == s.tag) {
      return kEngineRowNotServed;
    }
    first = s.tag->next;
  }
  if (IsText(e.tag) && e.index + 1 < e.tag->media.length) {
    uint32_t r = TagManager_SplitFormattedTextTag(&e);
    if (r != 0) return r;
  }
  TInfo* before = first ? first->prev : nullptr;
  TInfo* after = e.tag->next;
  for (TInfo* t = first; t;) {
    TInfo* next = t->next;
    bool last = t == e.tag;
    // Tags other than text stay in the list. The pass ends early at one that directly follows a
    // sound or picture, even if the text between them was removed just now.
    if (IsText(t)) {
      RemoveTagFromList(t, list);
    } else if (TagAccessor_IsAuralOrVisualTag(t->prev)) {
      break;
    }
    if (last) break;
    t = next;
  }
  if (before) {
    out->tag = before;
    out->index = uint16_t(IsText(before) && before->media.length ? before->media.length - 1 : 0);
  }
  if (!list->first) return 0;
  if (!after) {
    after = list->first;
    while (after->next) after = after->next;
  }
  TInfo* pred = after->prev;
  if (Joinable(pred, after)) return Join(list, pred, after) == 2 ? 1 : 0;
  if (IsText(pred) && IsText(after) && pred->media.format == after->media.format &&
      (pred->subType != 0 || after->subType != 0))
    return 0;
  // The text is already gone on this path. The code reports that the tags tested did not qualify
  // for joining, so it is no proof that nothing was deleted.
  return kEngineRowNotServed;
}

// Checks without changing the list: 82 means that two sound or picture tags stand side by side, 0
// that none do.
uint32_t TagManager_ColocateAndSeparateMedia(TInfo* const* first) {
  if (!first) return kEngineRowNotServed;
  for (const TInfo* t = *first; t && t->next; t = t->next)
    if (TagAccessor_IsAuralOrVisualTag(t) && TagAccessor_IsAuralOrVisualTag(t->next)) return 82;
  return 0;
}

// Strictly earlier: (2, 5) comes before (3, 0), but equal positions give false.
bool TagManager_CursorsInSequence(uint16_t elementA, uint16_t offsetA, uint16_t elementB, uint16_t offsetB) {
  return elementA < elementB || (elementA == elementB && offsetA < offsetB);
}
