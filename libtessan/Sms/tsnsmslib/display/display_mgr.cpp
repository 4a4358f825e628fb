/*
 * Breaks a message's tags (text, pictures, sounds, cards) into lines of display elements and hands
 * them out one at a time. Elements live in a chain of blocks and are numbered through, with
 * element 0 marking the beginning. DisplayMgr_Set must build the first block before anything is
 * read. DisplayMgr_Read lays out a whole line when it meets an element that is not valid, then
 * steps in the current direction. The first element with `valid` at 0 ends the laid-out part: the
 * searches stop there, and invalidating a line clears only that line's first element, so what
 * follows is rebuilt on the next read.
 */
#include "libtessan/Sms/tsnsmslib/display/display_mgr.h"

#include <algorithm>
#include <cstring>

#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

// Goes up by one on every DL_GetFittingChars call, those that return early included.
uint32_t DL_GFCCalls = 0;

namespace {

// 8 x 8 and 16 x 16 glyphs, 1 bit per pixel, rows of whole bytes.
constexpr uint8_t kNote[8] = {0x0F, 0x09, 0x09, 0x09, 0x09, 0x79, 0xF9, 0x70};
constexpr uint8_t kBadNote[8] = {0x8F, 0x49, 0x29, 0x19, 0x19, 0x7D, 0xFB, 0x71};
constexpr uint8_t kCard[32] = {0xFF, 0xFF, 0x80, 0x01, 0xB8, 0x01, 0xA8, 0xFD, 0xB8, 0x01, 0x80, 0xF1,
                               0xBC, 0x01, 0x80, 0x01, 0xBF, 0xFD, 0x80, 0x01, 0xBF, 0xFD, 0x80, 0x01,
                               0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0xFF, 0xFF};
constexpr uint8_t kCal[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x01, 0x92, 0x49, 0x80, 0x01, 0x92, 0x49,
                              0x80, 0x01, 0x92, 0x49, 0x80, 0x01, 0x92, 0x49, 0x80, 0x01, 0x92, 0x49,
                              0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0xFF, 0xFF};
constexpr uint8_t kBlob[32] = {0x07, 0xE0, 0x18, 0x18, 0x20, 0x04, 0x40, 0x02, 0x40, 0x02, 0x80, 0x01,
                               0x80, 0x01, 0x81, 0x81, 0x81, 0x81, 0x80, 0x01, 0x80, 0x01, 0x40, 0x02,
                               0x40, 0x02, 0x20, 0x04, 0x18, 0x18, 0x07, 0xE0};

constexpr uint16_t kStartX = 2;
constexpr uint16_t kGap = 2;
constexpr uint16_t kBofHeight = 8;

// A null tag is accepted here, so that CharAfter and the layout can ask about any tag; the two
// tests below need a real one.
bool IsText(const TInfo* t) { return t != nullptr && t->baseType == kEmsBaseText; }
bool IsSound(const TInfo* t) { return t->baseType == kEmsBasePredefSound || t->baseType == kEmsBaseUserSound; }
// Relies on the animation and picture types being numbered without a gap between these two
// constants.
bool IsPicture(const TInfo* t) { return t->baseType >= kEmsBasePredefAnim && t->baseType <= kEmsBaseUserAnim; }

const DisplayPicture& SoundGlyph(const TInfo* t) {
  const uint8_t n = t->media.number;
  // Number 254 gets the invalid note for any sound. Numbers 10 to 253 get it only for the two
  // listed element types, so a number of 12 in another type still shows the normal note.
  if (n == 254 || ((t->iei == kIeiPredefSound || t->iei == kIeiExtObject) && n >= 10 && n <= 253)) {
    return kDLInvalidMusicNote;
  }
  return kDLMusicNote;
}

// Returns null for text, pictures and unknown types and then leaves `kind` unset, so callers must
// test the result before using it.
const DisplayPicture* GlyphOf(const TInfo* t, uint32_t* kind) {
  if (IsSound(t)) {
    *kind = kDLSound;
    return &SoundGlyph(t);
  }
  switch (t->baseType) {
    case kEmsBaseVCard: *kind = kDLVCard; return &kDLVCardGlyph;
    case kEmsBaseVCalendar: *kind = kDLVCalendar; return &kDLVCalGlyph;
    case kEmsBaseData: *kind = kDLData; return &kDLBlobGlyph;
    default: return nullptr;
  }
}

TInfo* FirstTag(const DisplayView* v) { return v->tags != nullptr && v->tags->list != nullptr ? v->tags->list->first : nullptr; }

void Clear(DLElement* e, uint16_t index) {
  std::memset(e, 0, sizeof *e);
  e->kind = kDLFree;
  e->index = index;
}

// Appends a block when `e` is the last allocated element.
bool Grow(DisplayView* v, const DLElement* e) {
  // Guarantees that the element after `e` exists, which the layout needs to move on and to mark
  // the next line. Blocks are linked at the end and never moved, so pointers held by the cursor
  // and the read position stay good.
  if (e->index + 1 < v->mgr.capacity) return true;
  auto* block = static_cast<DLBlock*>(MemMgr_Allocate(sizeof(DLBlock)));
  if (block == nullptr) return false;
  for (uint16_t i = 0; i < kDLBlockElements; ++i) Clear(&block->elements[i], static_cast<uint16_t>(v->mgr.capacity + i));
  block->next = nullptr;
  DLBlock* last = v->mgr.first;
  while (last->next != nullptr) last = last->next;
  last->next = block;
  v->mgr.capacity = static_cast<uint16_t>(v->mgr.capacity + kDLBlockElements);
  return true;
}

DLElement* At(const DisplayView* v, uint16_t index) { return DisplayMgr_GetDLElement(v, index); }

uint16_t TextLengthOf(const uint16_t* text, uint16_t length) {
  // A length of 0 means that the text ends at its first zero character, not that it is empty.
  if (length != 0 || text == nullptr) return length;
  uint16_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

uint16_t Measure(const uint16_t* text, uint16_t count, uint8_t font, uint16_t* height) {
  uint16_t w = 0, h = 0;
  tsn_DeviceOps().DeviceTextMeasure(text, count, font, &w, &h);
  if (height != nullptr) *height = h;
  return w;
}

// The x the elements of a line reach, placed from `x` (step 8's rules).
template <typename Each>
uint16_t Walk(DisplayView* v, uint16_t first, uint16_t last, uint16_t x, Each each) {
  const DLElement* prev = nullptr;
  for (uint16_t i = first; i <= last; ++i) {
    DLElement* e = At(v, i);
    if (prev != nullptr) {
      // Each element is followed by a gap, which is taken back between two text runs so that split
      // text joins up. A run of width 30 at x 2 leaves x at 34, and the next run starts at 32. The
      // same happens after a text of no width, so a swallowed space or break does not shift what
      // follows.
      const bool after_text = prev->kind == kDLText && e->kind == kDLText;
      const bool after_empty = prev->kind == kDLText && prev->width == 0;
      if ((after_text || after_empty) && x >= kGap) x = static_cast<uint16_t>(x - kGap);
    }
    each(e, x);
    x = static_cast<uint16_t>(x + e->width + kGap);
    prev = e;
  }
  // The returned x includes the gap after the last element.
  return x;
}

// The character after the run `e` (the same tag's, or the next text tag's
// first), or 0 when there is none.
uint16_t CharAfter(const DLElement* e, bool* is_last) {
  // `e` must be a text element with a tag. A result of 0 without `is_last` means that an object or
  // an empty text follows.
  const TInfo* t = e->tag;
  const uint32_t end = static_cast<uint32_t>(e->textStart) + e->textLength;
  *is_last = false;
  if (end < t->media.length) return t->media.text[end];
  if (t->next == nullptr) {
    *is_last = true;
    return 0;
  }
  if (IsText(t->next) && t->next->media.length > 0) return t->next->media.text[0];
  return 0;
}

// Character positions within one tag: the pending word runs from word_start up to word_end, and
// the characters after it up to follow_end; each end is exclusive.
struct Pending {
  bool on;
  uint32_t word_start, word_end, follow_end;
};

Pending PendingOf(const DisplayView* v, const TInfo* tag) {
  Pending p{false, 0, 0, 0};
  const TagEditContext* c = v->tags;
  if (c == nullptr || c->mode != kTagEditModeEditor || c->cursor.tag != tag || c->cursor.pendingLength == 0) return p;
  // The cursor index is the last character of the pending word. With index 7, a pending length of
  // 3 and a follow count of 2, the word is 5 to 8 and the follow part 8 to 10.
  const uint32_t end = static_cast<uint32_t>(c->cursor.index) + 1;
  p.on = true;
  p.word_end = end;
  p.word_start = end >= c->cursor.pendingLength ? end - c->cursor.pendingLength : 0;
  p.follow_end = end + c->cursor.followCount;
  return p;
}

// Lays out the line that starts at `start`.
EngineResult LayoutLine(DisplayView* v, DLElement* start) {
  // `start` must be the first element of its line, because the line number and the text position
  // are derived from the element before it. Element 0 is the beginning mark and is never laid out,
  // so a start there moves to element 1.
  if (start->index == 0) start = At(v, 1);
  uint16_t line;
  TInfo* tag;
  uint32_t at;
  const DLElement* prev = At(v, static_cast<uint16_t>(start->index - 1));
  if (start->index == 1) {
    line = 0;
    tag = FirstTag(v);
    at = 0;
  } else {
    line = static_cast<uint16_t>(prev->line + 1);
    if (line == 2 && start->index == 2 && prev->swallowed != 0) {
      // A message that begins with a swallowed break: its first line again.
      start = At(v, 1);
      line = prev->line;
      tag = FirstTag(v);
      at = 0;
    } else if (prev->kind == kDLText && static_cast<uint32_t>(prev->textStart) + prev->textLength < prev->tag->media.length) {
      // The last run stopped inside its tag, so this line carries on at the next character;
      // otherwise it begins with the following tag.
      tag = prev->tag;
      at = static_cast<uint32_t>(prev->textStart) + prev->textLength;
    } else {
      tag = prev->tag != nullptr ? prev->tag->next : nullptr;
      at = 0;
    }
  }

  const uint16_t width = v->width;
  uint16_t x = kStartX;
  uint16_t first = start->index, last = start->index;
  bool placed_any = false, cut_at_highlight = false, line_ends = false, eof = false;
  DLElement* e = start;
  while (!line_ends) {
    if (!Grow(v, e)) return kEngineOutOfMemory;
    const bool first_on_line = !placed_any;
    const DLElement* before = first_on_line ? nullptr : At(v, static_cast<uint16_t>(e->index - 1));
    e->highlight = 0;
    e->swallowed = 0;
    e->line = line;
    e->tag = tag;
    e->textStart = e->textLength = 0;
    // The end mark takes an element of its own on the current line and borrows the height of the
    // element before it. In an empty message it is element 1, with the height of the beginning
    // mark.
    if (tag == nullptr) {
      e->kind = kDLEof;
      e->valid = 1;
      e->width = 0;
      e->height = e->index == 1 ? kBofHeight : At(v, static_cast<uint16_t>(e->index - 1))->height;
      eof = true;
      last = e->index;
      placed_any = true;
      break;
    }
    uint32_t kind = 0;
    const DisplayPicture* glyph = GlyphOf(tag, &kind);
    if (glyph != nullptr || IsPicture(tag)) {
      uint16_t w = glyph != nullptr ? glyph->width : tag->media.width;
      const uint16_t h = glyph != nullptr ? glyph->height : tag->media.height;
      // Room for the trailing gap is part of the test: at x 2 in a view 100 wide, a width of 96
      // fits and 97 does not.
      const bool fits = x + w + kGap <= width;
      // An object always goes on an empty line.
      if (!fits && placed_any) break;
      if (glyph == nullptr && x + w > width) {
        // A picture too wide even for an empty line is cut to leave 2 on each side: 120 in a view
        // 100 wide becomes 96. Fill passes this width on in the item.
        w = width > 4 ? static_cast<uint16_t>(width - 4) : 0;
        line_ends = true;
      }
      e->kind = glyph != nullptr ? kind : kDLPicture;
      e->valid = 1;
      e->width = w;
      e->height = h;
      x = static_cast<uint16_t>(x + w + kGap);
      tag = tag->next;
      at = 0;
    } else if (IsText(tag)) {
      const uint32_t length = tag->media.length;
      // A text tag with nothing left uses up no element; the same element is tried with the next
      // tag.
      if (at >= length || tag->media.text == nullptr) {
        tag = tag->next;
        at = 0;
        continue;
      }
      const uint16_t* chars = tag->media.text + at;
      if (before != nullptr && before->kind == kDLText && x >= kGap) x = static_cast<uint16_t>(x - kGap);
      uint16_t count = 0, w = 0, h = 0;
      bool swallowed = false;
      uint32_t limit = length - at;
      const Pending p = PendingOf(v, tag);
      uint8_t highlight = 0;
      if (p.on) {
        // A run is cut at the nearest highlight edge so that it carries one highlight value. For
        // 20 characters with the word at 5 to 8 and the follow part at 8 to 10, the runs are 0 to
        // 5 plain, 5 to 8 with 1, 8 to 10 with 2, and 10 to 20 plain.
        for (uint32_t b : {p.word_start, p.word_end, p.follow_end}) {
          if (b > at && b - at < limit) limit = b - at;
        }
        if (at >= p.word_start && at < p.word_end) highlight = 1;
        else if (at >= p.word_end && at < p.follow_end) highlight = 2;
      }
      // The space that step 5 pushed over from the line before lands here. It keeps an element, so
      // the cursor can still be placed on it, but takes no width.
      if (first_on_line && line != 0 && chars[0] == ' ') {
        swallowed = true;
        count = 1;
      } else {
        const uint16_t room_used = static_cast<uint16_t>(x);
        DL_GetFittingChars(chars, tag->media.format, width, static_cast<uint16_t>(room_used + kGap), &count, &w,
                           static_cast<uint16_t>(limit), true);
        const bool line_empty = x <= kStartX;
        // No whole word fits. On an empty line the word is longer than the line, and after a
        // highlight cut the run may start inside a word, so both cases split by characters.
        // Elsewhere the word waits for the next line.
        if (count == 0 && (line_empty || cut_at_highlight)) {
          DL_GetFittingChars(chars, tag->media.format, width, static_cast<uint16_t>(room_used + kGap), &count, &w,
                             static_cast<uint16_t>(limit), false);
        }
        if (count == 0 && line_empty && x + kGap < width) count = 1;  // a line always holds something
        if (count == 0) break;
        const bool reaches_end = at + count == length;
        if (reaches_end && tag->media.lineEnd == 1 && TagManager_IsLineBreakCharacter(chars[count - 1])) {
          if (count == 1) {
            // The break ends the line before it and is the next line's
            // first element, taking no room.
            if (!first_on_line) break;
            swallowed = true;
            if (e->index == 1) e->line = line = 1;
          } else {
            // The break is left out of this run and becomes the first element of the next line. A
            // tag of "Hi" and a break has length 3: this run takes 2 characters, and the next line
            // starts at character 2 with a swallowed element.
            count = static_cast<uint16_t>(count - 1);
            line_ends = true;
          }
        }
      }
      // The width is measured again because the count may have changed since the fitting call, by
      // the forced single character or the dropped break.
      w = Measure(chars, count, tag->media.format, &h);
      e->kind = kDLText;
      e->valid = 1;
      e->textStart = static_cast<uint16_t>(at);
      e->textLength = count;
      e->swallowed = swallowed ? 1 : 0;
      e->highlight = highlight;
      e->width = swallowed ? 0 : w;
      e->height = h;
      x = static_cast<uint16_t>(x + e->width + kGap);
      at += count;
      cut_at_highlight = p.on && count == limit && at < length;
      // Stopping short of the limit means that the line is full. A swallowed space also counts 1
      // of many, but the line must go on after it.
      if (!swallowed && count < limit) line_ends = true;
      if (at >= length) {
        tag = tag->next;
        at = 0;
      }
    } else {
      tag = tag->next;
      at = 0;
      continue;
    }
    placed_any = true;
    last = e->index;
    e = At(v, static_cast<uint16_t>(e->index + 1));
  }
  if (!placed_any) return kEngineOk;

  // Step 5: a space at the wrap goes to the next line.
  DLElement* tail = At(v, last);
  // With "one two" wrapped after the space, the tail "one " is followed by a letter, so it shrinks
  // to "one" and the space opens the next line, where it is swallowed. It stays when the message
  // ends here or when another space or a break follows.
  if (!eof && tail->kind == kDLText && tail->swallowed == 0 && tail->textLength > 0 &&
      tail->tag->media.text[tail->textStart + tail->textLength - 1] == ' ') {
    bool is_last = false;
    const uint16_t next = CharAfter(tail, &is_last);
    const bool keep = is_last || next == ' ' || TagManager_IsLineBreakCharacter(next);
    if (!keep) {
      if (tail->textLength == 1 && last > first) {
        // The space was an element of its own, so the element is given up and the next line starts
        // at it. If it is the only one on the line, it stays below with no width, as a line cannot
        // be left without elements.
        tail->valid = 0;
        last = static_cast<uint16_t>(last - 1);
      } else if (tail->textLength == 1) {
        tail->swallowed = 1;
        tail->width = 0;
      } else {
        tail->textLength = static_cast<uint16_t>(tail->textLength - 1);
        tail->width = Measure(tail->tag->media.text + tail->textStart, tail->textLength, tail->tag->media.format, nullptr);
      }
    }
  }

  // Steps 6 to 8: the height, the alignment and the places.
  uint16_t tallest = 0;
  // The tallest element sets the line height, and the elements are placed to share a bottom edge.
  // With a text 10 high and a picture 16 high, the line is 18 and their y values are 8 and 2.
  for (uint16_t i = first; i <= last; ++i) tallest = std::max(tallest, At(v, i)->height);
  if (tallest == 0) tallest = At(v, first)->height;
  const uint16_t height = static_cast<uint16_t>(tallest + kGap);
  // The EOF takes no room.
  const uint16_t content_last = eof ? static_cast<uint16_t>(last - 1) : last;
  const uint16_t end_x =
      content_last >= first ? Walk(v, first, content_last, kStartX, [](DLElement*, uint16_t) {}) : kStartX;
  const DLElement* lead = At(v, first);
  // A swallowed first element can belong to the tag that ended the line before, so the alignment
  // comes from the element after it.
  if (lead->swallowed != 0 && first < last) lead = At(v, static_cast<uint16_t>(first + 1));
  const uint8_t alignment = lead->tag != nullptr ? TagManager_GetAlignment(v->tags, lead->tag) : 0;
  const uint16_t slack = end_x < width ? static_cast<uint16_t>(width - end_x) : 0;
  uint16_t start_x = kStartX;
  // In a view 100 wide, a text 30 wide reaches x 34 and leaves a slack of 66. Centred, it starts
  // at 35 with 35 free on either side; with alignment 2 it starts at 66, and an object of that
  // width at 68.
  if (alignment == 1) start_x = static_cast<uint16_t>((slack + 4) / 2);
  if (alignment == 2) start_x = At(v, first)->kind == kDLText ? slack : static_cast<uint16_t>(slack + kGap);
  Walk(v, first, last, start_x, [height](DLElement* el, uint16_t ex) {
    el->x = ex;
    el->y = el->height <= height ? static_cast<uint16_t>(height - el->height) : 0;
  });
  // The beginning mark copies the place and height of element 1, so a cursor shown on it sits
  // where the message starts.
  if (first == 1) {
    DLElement* bof = At(v, 0);
    const DLElement* one = At(v, 1);
    bof->x = one->x;
    bof->y = one->y;
    bof->height = one->height;
    bof->width = 0;
  }
  // Step 9: the next line is laid out when it is read.
  if (!eof && last + 1 < v->mgr.capacity) At(v, static_cast<uint16_t>(last + 1))->valid = 0;
  return kEngineOk;
}

bool NeedsLayout(const DisplayView* v, const DLElement* e) {
  // A valid end mark is final; laying it out again would look for content past the end.
  if (e->valid != 0 && e->kind == kDLEof) return false;
  return e->valid == 0 || (e->index + 1 >= v->mgr.capacity && e->kind == kDLFree);
}

void Fill(const DLElement* e, DisplayItem* item) {
  std::memset(item, 0, sizeof *item);
  item->kind = e->kind;
  item->index = e->index;
  item->line = e->line;
  item->x = e->x;
  item->y = e->y;
  item->width = e->width;
  item->height = e->height;
  item->element = const_cast<DLElement*>(e);
  const TInfo* t = e->tag;
  switch (e->kind) {
    case kDLText:
      item->text = t->media.text + e->textStart;
      // Swallowed text is reported with no characters, although the element still covers one in
      // the tag.
      item->length = e->swallowed != 0 ? 0 : e->textLength;
      item->format = t->media.format;
      break;
    case kDLPicture: {
      item->picture = {t->media.height, t->media.width, t->media.data, t->media.bitsPerPixel, t->media.frames,
                       t->media.frameTime};
      item->picture.width = e->width;
      item->loopCount = t->media.loopCount;
      const EmsMedia* s = t->media.colocatedSound;
      if (s != nullptr) {
        // The first source present wins, in the order tone sequence, data, polyphonic data, and
        // the last field (1, 2 or 3) tells the reader which it is.
        if (s->toneSequence != nullptr) item->sound = {s->toneSequence, 0, 1};
        else if (s->data != nullptr) item->sound = {s->data, s->dataLength, 2};
        else if (s->polyData != nullptr) item->sound = {s->polyData, s->polyLength, 3};
      }
      break;
    }
    case kDLSound:
    case kDLVCard:
    case kDLVCalendar:
    case kDLData: {
      uint32_t kind = 0;
      // Sounds, cards and data are handed out as pictures of their glyph; the real kind can still
      // be read through `element`.
      item->kind = kDLPicture;
      item->picture = *GlyphOf(t, &kind);
      if (e->kind == kDLSound) {
        const EmsMedia& m = t->media;
        if (t->baseType == kEmsBasePredefSound) item->sound = {m.toneSequence, 0, 1};
        else if (m.data != nullptr) item->sound = {m.data, m.dataLength, 2};
        else if (m.polyData != nullptr) item->sound = {m.polyData, m.polyLength, 3};
      }
      break;
    }
    case kDLBof:
    case kDLEof: item->width = 0; break;
    default: item->kind = kDLFree; break;
  }
}

}  // namespace

const DisplayPicture kDLMusicNote{8, 8, kNote, 1, 1, 0};
const DisplayPicture kDLInvalidMusicNote{8, 8, kBadNote, 1, 1, 0};
const DisplayPicture kDLVCardGlyph{16, 16, kCard, 1, 1, 0};
const DisplayPicture kDLVCalGlyph{16, 16, kCal, 1, 1, 0};
const DisplayPicture kDLBlobGlyph{16, 16, kBlob, 1, 1, 0};

// Puts the view in an empty state without allocating, so that DisplayMgr_Reset can run on it even
// if DisplayMgr_Set never did.
void DisplayMgr_Preset(DisplayView* v) {
  v->mgr = DisplayMgr{nullptr, nullptr, 0, 1};
  v->cursor = DisplayPosition{nullptr, 0, kDLNoLine};
}

EngineResult DisplayMgr_Set(DisplayView* v) {
  auto* block = static_cast<DLBlock*>(MemMgr_Allocate(sizeof(DLBlock)));
  if (block == nullptr) return kEngineOutOfMemory;
  for (uint16_t i = 0; i < kDLBlockElements; ++i) Clear(&block->elements[i], i);
  block->next = nullptr;
  DLElement* bof = &block->elements[0];
  bof->kind = kDLBof;
  bof->valid = 1;
  bof->height = kBofHeight;
  // Overwrites the manager without freeing a chain it may hold, so a view in use must go through
  // DisplayMgr_Reset first. If the allocation fails, the view is left as it was.
  v->mgr = DisplayMgr{block, bof, kDLBlockElements, 1};
  v->cursor = DisplayPosition{bof, 0, 0};
  return kEngineOk;
}

void DisplayMgr_Reset(DisplayView* v) {
  for (DLBlock* b = v->mgr.first; b != nullptr;) {
    DLBlock* next = b->next;
    MemMgr_Deallocate(b);
    b = next;
  }
  v->mgr.first = nullptr;
  v->mgr.current = nullptr;
  v->mgr.capacity = 0;
  v->cursor = DisplayPosition{nullptr, 0, kDLNoLine};
}

DLElement* DisplayMgr_GetDLElement(const DisplayView* v, uint16_t index) {
  DLBlock* b = v->mgr.first;
  // Walks one block per kDLBlockElements indexes and gives null past the last block.
  for (uint16_t n = index / kDLBlockElements; b != nullptr && n > 0; --n) b = b->next;
  return b != nullptr ? &b->elements[index % kDLBlockElements] : nullptr;
}

DLElement* DisplayMgr_GetNextDLElement(const DisplayView* v, const DLElement* e) {
  return e != nullptr ? At(v, static_cast<uint16_t>(e->index + 1)) : nullptr;
}

DLElement* DisplayMgr_GetPrevDLElement(const DisplayView* v, const DLElement* e) {
  return e != nullptr && e->index > 0 ? At(v, static_cast<uint16_t>(e->index - 1)) : nullptr;
}

DLElement* DisplayMgr_GetBOF(const DisplayView* v) { return At(v, 0); }

uint16_t DisplayMgr_SetAtLineStart(DisplayView* v, uint16_t line) {
  DLElement* best = At(v, 0);
  uint16_t reached = 0;
  for (uint16_t i = 0; i < v->mgr.capacity; ++i) {
    DLElement* e = At(v, i);
    if (e->valid == 0 || e->line > line) break;
    if (e->line > reached || i == 0) {
      if (e->line > reached) best = e;
      reached = e->line;
    }
  }
  v->mgr.current = best;
  return reached;
}

// Moves to the last laid-out element at or before `line`; the returned line is lower than asked
// when the layout has not come that far.
uint16_t DisplayMgr_SetAtLineEnd(DisplayView* v, uint16_t line) {
  DLElement* best = At(v, 0);
  for (uint16_t i = 0; i < v->mgr.capacity; ++i) {
    DLElement* e = At(v, i);
    if (e->valid == 0 || e->line > line) break;
    best = e;
  }
  v->mgr.current = best;
  return best->line;
}

uint16_t DisplayMgr_SetAtCursor(DisplayView* v) {
  if (v->cursor.element == nullptr || v->cursor.element->valid == 0) return kDLNoLine;
  v->mgr.current = v->cursor.element;
  return v->cursor.element->line;
}

void DisplayMgr_SetReadForward(DisplayView* v) { v->mgr.forward = 1; }
void DisplayMgr_SetReadBackward(DisplayView* v) { v->mgr.forward = 0; }

EngineResult DisplayMgr_Read(DisplayView* v, DisplayItem* item) {
  DLElement* e = v->mgr.current;
  if (e == nullptr) return kEngineOutOfMemory;
  if (NeedsLayout(v, e)) {
    const EngineResult r = LayoutLine(v, e);
    if (r != kEngineOk) return r;
  }
  Fill(e, item);
  const bool at_eof = e->kind == kDLEof;
  // Reading on from the end mark steps back even in the forward direction, so a reading loop must
  // stop at kDLEof. Backward reading stays on element 0.
  if (v->mgr.forward != 0 && !at_eof) {
    v->mgr.current = At(v, static_cast<uint16_t>(e->index + 1));
  } else if (e->index > 0) {
    v->mgr.current = At(v, static_cast<uint16_t>(e->index - 1));
  }
  return kEngineOk;
}

EngineResult DisplayMgr_GetDisplayInfo(DisplayView* v, const TagPosition* pos, DisplayPosition* out) {
  if (FirstTag(v) == nullptr || pos == nullptr || pos->tag == nullptr) {
    *out = DisplayPosition{At(v, 0), 0, 0};
    return kEngineOk;
  }
  // Lays out lines as it goes until the element holding the position turns up. When the end mark
  // comes first, the result is still kEngineOk and `out` keeps its former value.
  for (uint16_t i = 1;; ++i) {
    DLElement* e = At(v, i);
    if (e == nullptr) return kEngineOk;
    if (NeedsLayout(v, e)) {
      const EngineResult r = LayoutLine(v, e);
      if (r != kEngineOk) return r;
      e = At(v, i);
    }
    if (e->valid == 0) continue;
    if (e->kind == kDLEof) return kEngineOk;
    if (e->tag != pos->tag) continue;
    if (!IsText(e->tag)) {
      *out = DisplayPosition{e, 0, e->line};
      return kEngineOk;
    }
    // The runs of a tag come in order, so the first one ending past the index holds it. For a run
    // at 10 with 5 characters, index 12 gives offset 2, while index 15 belongs to the next run.
    if (static_cast<uint32_t>(e->textStart) + e->textLength > pos->index) {
      *out = DisplayPosition{e, static_cast<uint16_t>(pos->index - e->textStart), e->line};
      return kEngineOk;
    }
  }
}

EngineResult DisplayMgr_UpdateCursor(DisplayView* v) {
  if (v->tags == nullptr) return kEngineOk;
  return DisplayMgr_GetDisplayInfo(v, &v->tags->cursor, &v->cursor);
}

uint16_t DisplayMgr_GetCursor(DisplayView* v, DisplayItem* item) {
  const DLElement* e = v->cursor.element;
  if (e == nullptr || e->valid == 0) {
    std::memset(item, 0, sizeof *item);
    item->kind = kDLEof;
    v->cursorLineTop = kDLNoLine;
    return 0;
  }
  Fill(e, item);
  uint16_t top = 0, first = 0;
  if (e->line < v->firstLine || DisplayMgr_GetLinePosition(v, e->line, &top) != kEngineOk ||
      DisplayMgr_GetLinePosition(v, v->firstLine, &first) != kEngineOk) {
    v->cursorLineTop = kDLNoLine;
  } else {
    v->cursorLineTop = static_cast<uint16_t>(top - first);
  }
  return v->cursor.offset;
}

EngineResult DisplayMgr_GetLineHeight(DisplayView* v, uint16_t line, uint16_t* height) {
  // Measuring works through DisplayMgr_Read, which moves the read position, so position and
  // direction are saved here and put back on every path.
  DLElement* saved = v->mgr.current;
  const uint8_t direction = v->mgr.forward;
  v->mgr.forward = 1;
  EngineResult result = kEngineOk;
  DisplayItem item;
  uint16_t reached = DisplayMgr_SetAtLineStart(v, line);
  // Reads forward until the line has been laid out. Meeting the end mark on an earlier line means
  // that the line does not exist.
  while (reached < line) {
    const EngineResult r = DisplayMgr_Read(v, &item);
    if (r != kEngineOk) {
      result = r;
      break;
    }
    if (item.kind == kDLEof && item.line < line) {
      result = kEngineNoSuchLine;
      break;
    }
    if (item.line > reached) reached = item.line;
  }
  if (result == kEngineOk) {
    DisplayMgr_SetAtLineStart(v, line);
    uint16_t wide = 0, narrow = 0;
    bool any_wide = false;
    for (;;) {
      // Taken before the read, which moves the current position on.
      const DLElement* e = v->mgr.current;
      const EngineResult r = DisplayMgr_Read(v, &item);
      if (r != kEngineOk) {
        result = r;
        break;
      }
      if (item.line != line) break;
      if (e->index != 0) {
        // Elements without width, such as a swallowed break or the end mark, set the height only
        // when the line holds nothing wider.
        if (e->width != 0) {
          any_wide = true;
          wide = std::max<uint16_t>(wide, static_cast<uint16_t>(e->height + kGap));
        } else {
          narrow = std::max<uint16_t>(narrow, static_cast<uint16_t>(e->height + kGap));
        }
      }
      if (item.kind == kDLEof) break;
    }
    uint16_t h = any_wide ? wide : narrow;
    if (h == 0 && line == 0) h = static_cast<uint16_t>(At(v, 0)->height + kGap);
    *height = h;
  }
  v->mgr.current = saved;
  v->mgr.forward = direction;
  return result;
}

EngineResult DisplayMgr_GetLinePosition(DisplayView* v, uint16_t line, uint16_t* y) {
  uint32_t sum = 0;
  for (uint16_t l = 0; l < line; ++l) {
    uint16_t h = 0;
    const EngineResult r = DisplayMgr_GetLineHeight(v, l, &h);
    if (r != kEngineOk) return r;
    sum += h;
  }
  *y = static_cast<uint16_t>(std::min<uint32_t>(sum, 0xFFFF));
  return kEngineOk;
}

void DisplayMgr_InvalidateLine(DisplayView* v, uint16_t line) {
  // Starts at 1 because the beginning mark must stay valid. Meeting an invalid element first means
  // that the line is due for layout anyway.
  for (uint16_t i = 1; i < v->mgr.capacity; ++i) {
    DLElement* e = At(v, i);
    if (e->valid == 0) return;
    if (e->line == line) {
      e->valid = 0;
      return;
    }
    if (e->line > line) return;
  }
}

void DisplayMgr_Invalidate(DisplayView* v, const TInfo* tag) {
  int32_t last_of_tag = -1;
  bool other_after = false;
  if (tag != nullptr) {
    for (uint16_t i = 1; i < v->mgr.capacity; ++i) {
      const DLElement* e = At(v, i);
      if (e->valid == 0) break;
      if (e->tag == tag) {
        last_of_tag = i;
      } else if (last_of_tag >= 0 && e->kind != kDLEof) {
        other_after = true;
        break;
      }
    }
  }
  // With no tag, a tag not laid out yet, or one with nothing but the end mark after it, the layout
  // restarts from element 1 and reading from the beginning mark. Otherwise it restarts at the line
  // of the tag's last element, and the read position is kept.
  if (last_of_tag < 0 || !other_after) {
    v->mgr.current = At(v, 0);
    DLElement* one = At(v, 1);
    one->valid = 0;
    one->line = 0;
    return;
  }
  DisplayMgr_InvalidateLine(v, At(v, static_cast<uint16_t>(last_of_tag))->line);
}

void DisplayMgr_InvalidateCursorLine(DisplayView* v) {
  const uint16_t line = v->cursor.element != nullptr && v->cursor.line != kDLNoLine ? v->cursor.line : 0;
  DisplayMgr_InvalidateLine(v, line > 0 ? static_cast<uint16_t>(line - 1) : 0);
}

// `used` is the width already taken, so `lineWidth - used` is the room. Both results stay 0 when
// the text is empty or nothing fits.
void DL_GetFittingChars(const uint16_t* text, uint8_t font, uint16_t lineWidth, uint16_t used, uint16_t* count,
                        uint16_t* width, uint16_t length, bool wordMode) {
  ++DL_GFCCalls;
  *count = 0;
  *width = 0;
  length = TextLengthOf(text, length);
  if (text == nullptr || length == 0 || used >= lineWidth) return;
  const uint32_t room = static_cast<uint32_t>(lineWidth - used);
  const TsnDeviceOps& dev = tsn_DeviceOps();
  if (wordMode) {
    uint32_t pos = 0, sum = 0;
    for (;;) {
      const int32_t brk = dev.DeviceFindNextWordBreak(text, length, static_cast<uint16_t>(pos));
      const uint32_t end = brk < 0 || static_cast<uint32_t>(brk) > length ? length : static_cast<uint32_t>(brk);
      const uint32_t w = Measure(text + pos, static_cast<uint16_t>(end - pos), font, nullptr);
      // Words are added while they fit whole: with a room of 96 and words of 40, 35 and 30, the
      // third would make 105, so the result is the first two with a width of 75.
      if (sum + w > room) break;
      sum += w;
      pos = end;
      if (end >= length) break;
    }
    *count = static_cast<uint16_t>(pos);
    *width = static_cast<uint16_t>(sum);
    return;
  }
  // The count starts from a guess of one character per 4 units of room, 24 for a room of 96, and
  // is then corrected by measuring.
  uint32_t guess = std::min<uint32_t>(room / 4, length);
  if (guess == length && Measure(text, static_cast<uint16_t>(guess), font, nullptr) <= room) {
    *count = static_cast<uint16_t>(guess);
    *width = Measure(text, static_cast<uint16_t>(guess), font, nullptr);
    return;
  }
  // Moves the guess to a character break, so that a character made of several units is not split;
  // the loops below also move from break to break.
  int32_t p = dev.DeviceFindPrevCharacterBreak(text, length, static_cast<uint16_t>(guess + 1));
  uint32_t pos = p < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(p), length);
  uint32_t w = Measure(text, static_cast<uint16_t>(pos), font, nullptr);
  if (w <= room) {
    // The guess fits, so it grows one character at a time until the next would be too wide, the
    // text ends or the room is used exactly.
    while (w != room) {
      const int32_t n = dev.DeviceFindNextCharacterBreak(text, length, static_cast<uint16_t>(pos));
      if (n < 0 || static_cast<uint32_t>(n) > length) break;
      const uint32_t nw = Measure(text, static_cast<uint16_t>(n), font, nullptr);
      if (nw > room) break;
      pos = static_cast<uint32_t>(n);
      w = nw;
    }
  } else {
    // The guess is too wide, so it shrinks until it fits; with no earlier break left, the result
    // is 0 characters.
    while (w > room) {
      const int32_t b = dev.DeviceFindPrevCharacterBreak(text, length, static_cast<uint16_t>(pos));
      if (b < 0) {
        pos = 0;
        w = 0;
        break;
      }
      pos = static_cast<uint32_t>(b);
      w = Measure(text, static_cast<uint16_t>(pos), font, nullptr);
    }
  }
  *count = static_cast<uint16_t>(pos);
  *width = static_cast<uint16_t>(w);
}
