/*
 * Breaks a run's text into lines, keeps the result on the run, and answers height, position and
 * cursor questions from it. The run holds two memory handles, its text and an array of breaks; a
 * line reaches from the end of the break before it to its own m_end, which is a byte offset. The
 * helpers copy both into a string and a vector, Breaker works on the copies, and StoreText and
 * StoreBreaks write them back. A width of -1 marks a line still to be measured by
 * DrawTextMeasureLines. Line questions make sense only after a breaking call.
 */
#include "handset_app/browser/layout/draw_text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"

namespace {

// A style with any of these flags keeps its leading spaces, and a space that ends a line still
// counts in the line's width.
constexpr uint32_t kKeepSpaceFlags = kTextImage | kTextInput | kTextPreformatted;

// Callers do not rely on this to stop them: each one goes on with a fallback or returns after a
// failed check.
void Assert(bool ok, const char* text) {
  if (!ok) BrowserAssertFailed(kModuleTextRuns, static_cast<uint16_t>(__LINE__), text);
}

// Copies up to the first zero byte or the handle's size, whichever comes first, so a text without
// a terminator is not read past its end. No handle gives an empty string.
std::string TextOf(const DrawText* run) {
  HZN32MID mid = run->m_textMID.get();
  if (mid == kNoMID) return {};
  const uint32_t size = HZN32GetMIDSize(mid);
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  if (data == nullptr || size == 0) return {};
  return std::string(data, strnlen(data, size));
}

// The count is capped by what the handle can hold, so the result may have fewer entries than
// m_numBreaks. It is a copy; changes reach the run only through StoreBreaks or a write into the
// handle.
std::vector<TextBreak> BreaksOf(const DrawText* run) {
  std::vector<TextBreak> out;
  HZN32MID mid = run->m_breaksMID.get();
  if (mid == kNoMID || run->m_numBreaks <= 0) return out;
  const uint32_t room = HZN32GetMIDSize(mid) / sizeof(TextBreak);
  const uint32_t n = std::min<uint32_t>(room, static_cast<uint32_t>(run->m_numBreaks));
  out.resize(n);
  std::memcpy(out.data(), HZN32GetMIDData(mid), n * sizeof(TextBreak));
  return out;
}

// Keeps the text as the run's handle (size length + 1).
void StoreText(DrawText* run, const std::string& text) {
  HZN32MID mid = run->m_textMID.get();
  const uint32_t size = static_cast<uint32_t>(text.size() + 1);
  if (mid == kNoMID) {
    mid = HZN32AllocMID(size, 1);
    if (mid == kNoMID) return;
    run->m_textMID.set(mid);
  } else if (HZN32GetMIDSize(mid) != size && HZN32ResizeMID(mid, size, 1) != 0) {
    return;
  }
  // The size counts the terminator, so the copy brings it along and DrawTextChars can hand out the
  // data as a C string.
  std::memcpy(HZN32GetMIDData(mid), text.c_str(), size);
}

// The handle only grows; m_numBreaks, not its size, tells how many entries count. At least 8 bytes
// are asked for, so a run without breaks still gets a handle. When memory fails the run is left
// with no lines.
void StoreBreaks(DrawText* run, const std::vector<TextBreak>& breaks) {
  HZN32MID mid = run->m_breaksMID.get();
  const uint32_t size = static_cast<uint32_t>(std::max<size_t>(8, breaks.size() * sizeof(TextBreak)));
  if (mid == kNoMID) {
    mid = HZN32AllocMID(size, 1);
    if (mid == kNoMID) {
      run->m_numBreaks = 0;
      return;
    }
    run->m_breaksMID.set(mid);
  } else if (HZN32GetMIDSize(mid) < size && HZN32ResizeMID(mid, size, 1) != 0) {
    run->m_numBreaks = 0;
    return;
  }
  if (!breaks.empty()) std::memcpy(HZN32GetMIDData(mid), breaks.data(), breaks.size() * sizeof(TextBreak));
  run->m_numBreaks = static_cast<int16_t>(breaks.size());
}

bool IsSpace(const char* p) { return *p != 0 && browser_DevOps().DevITextIsSpace(p) != 0; }

// An empty text is measured too, because the height is wanted even when the width is 0.
int16_t Measure(const char* text, int32_t bytes, const TextStyle* style, int16_t* height = nullptr) {
  int16_t w = 0, h = 0, b = 0;
  if (bytes > 0) browser_DevOps().DevIFontTextMeasure(text, bytes, style, &w, &h, &b);
  else browser_DevOps().DevIFontTextMeasure("", 0, style, &w, &h, &b);
  if (height != nullptr) *height = h;
  return bytes > 0 ? w : 0;
}

size_t SkipSpaces(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && IsSpace(text.c_str() + at)) {
    const uint16_t n = browser_DevOps().DevITextCharLen(text.c_str() + at);
    Assert(n != 0, "bytes");
    // A character length of 0 still moves one byte on, otherwise the loop would never end.
    at += n != 0 ? n : 1;
  }
  return std::min(at, text.size());
}

// The last character boundary at or before `limit`.
size_t BoundaryBefore(const char* text, size_t length, size_t limit) {
  // Walks from the front because the lengths are known only from a character's first byte. With
  // three-byte characters and a limit of 4 the answer is 3; a first character longer than the
  // limit gives 0.
  size_t at = 0;
  while (at < length) {
    const size_t n = static_cast<size_t>(CharLen(text + at));
    if (at + n > limit) break;
    at += n;
  }
  return at;
}

const LineExtents& ExtentsOf(const DrawText* run, int line, int lines, int singleLine) {
  // The last line is tested first, so a run of one line takes m_lastLine and not m_firstLine.
  if (singleLine || line == lines - 1) return run->m_lastLine;
  return line == 0 ? run->m_firstLine : run->m_midLine;
}

// The working state of one DrawTextBreakLines call, which fills the members in this order. On
// entry to Run, breaks holds the lines to keep, and new ones are added behind them. A lineHeight
// of -1 means not yet known.
struct Breaker {
  DrawText* run;
  HZN32MID list;
  const TextStyle* style;
  int16_t rightLimit;
  int16_t indent;
  int singleLine;
  int16_t heightLimit;
  std::string text;
  std::vector<TextBreak> breaks;
  int16_t lineHeight = -1;

  int16_t Spacing() const { return kLineSpacing; }
  int16_t Height() const { return lineHeight > 0 ? lineHeight : 0; }

  int16_t MeasureNoting(const char* p, int32_t n) {
    int16_t h = 0;
    const int16_t w = Measure(p, n, style, &h);
    // The first text measured that is not empty sets the height for the whole run; later chunks do
    // not change it.
    if (lineHeight < 0 && n > 0) lineHeight = h;
    return w;
  }

  // Breaks from `start` on; x and y are the pen on the line that starts
  // there. Returns x after the last line and leaves y on its top.
  void Run(size_t start, int32_t* x, int32_t* y, int32_t* lastX) {
    const uint32_t flags = style != nullptr ? style->flags : 0;
    // Equality, not a bit test: a style that combines one of these flags with another is not
    // strict, and a space at the cut is then swallowed.
    const bool strictSpace = flags == kTextInput || flags == kTextPreformatted;
    const char* s = text.c_str();
    const size_t length = text.size();
    size_t lineStart = start;
    *lastX = *x;
    while (lineStart < length) {
      int16_t marginLeft = 0, marginRight = 0;
      // Margins are asked for afresh at each line's top, since they may differ from line to line.
      layout_Neighbours().DispListLineMargins(list, static_cast<int16_t>(*y), &marginLeft, &marginRight);
      const int32_t available = int32_t{rightLimit} - marginLeft - marginRight;
      // A limit of 0 means none. With a height plus spacing of 12 and a limit of 30, lines start
      // at 0, 12 and 24 and the loop stops at 36. The text left over then has no break, so the
      // last m_end can lie before the text's end.
      if (heightLimit > 0 &&
          static_cast<int32_t>(breaks.size()) * (Height() + Spacing()) >= heightLimit)
        break;
      const int32_t origin = *x + indent;
      // Caps how much is searched and measured at once, cutting at a character boundary so that no
      // character is split between two measurements.
      auto windowEnd = [&](size_t from) {
        const size_t rest = length - from;
        return rest <= static_cast<size_t>(kBreakWindow)
                   ? length
                   : from + BoundaryBefore(s + from, rest, static_cast<size_t>(kBreakWindow));
      };
      size_t pos = lineStart;
      size_t window = windowEnd(pos);
      int32_t width = 0;
      bool anyFit = false;
      size_t breakAt = SIZE_MAX;  // the break character after the last fitting chunk
      int16_t breakWidth = 0;
      size_t lineEnd = length;
      bool ended = false;
      while (!ended) {
        if (pos >= length) {
          lineEnd = length;
          break;
        }
        if (pos >= window) window = windowEnd(pos);
        // Takes the text up to the next break character as one chunk, then that character by
        // itself. With 100 available, "hello" of 50 and a space of 5 give 55; "world" of 50 would
        // make 105, so the line ends behind the space, at byte 6.
        const int found = browser_DevOps().DevITextNextBreak(s + pos, static_cast<int32_t>(window - pos));
        const size_t chunkEnd = found >= 0 ? std::min(window, pos + static_cast<size_t>(found)) : window;
        const int16_t w = MeasureNoting(s + pos, static_cast<int32_t>(chunkEnd - pos));
        if (origin + width + w <= available) {
          width += w;
          anyFit = true;
          pos = chunkEnd;
          if (pos >= length) {
            lineEnd = length;
            breakAt = SIZE_MAX;
            break;
          }
          // No break character was found, so the word goes on in the next window and breakAt keeps
          // pointing at the earlier one.
          if (found < 0) continue;  // the window ended inside a word
          breakAt = pos;
          const int n = CharLen(s + pos);
          // The break character is added without a test against the available width; an overflow
          // is settled after the loop, once it is known whether the line ends here.
          breakWidth = MeasureNoting(s + pos, n);
          width += breakWidth;
          pos += static_cast<size_t>(n);
          if (pos >= length) {
            lineEnd = length;
            break;
          }
          continue;
        }
        // The chunk does not fit.
        const bool first = pos == lineStart;
        // The chunk has a whole line to itself and is still too wide, so it is cut between
        // characters. Input text is cut this way even behind a pen that is not at 0, instead of
        // moving to the next line.
        if (first && ((*x == 0) || ((flags & kTextInput) != 0 && *x > 0))) {
          size_t at = pos;
          while (at < chunkEnd) {
            const int n = CharLen(s + at);
            const int16_t cw = MeasureNoting(s + at, n);
            if (origin + width + cw > available) {
              // The space that would overflow is taken into this line, so the next one does not
              // begin with it.
              if (IsSpace(s + at) && !strictSpace) at += static_cast<size_t>(n);
              break;
            }
            width += cw;
            at += static_cast<size_t>(n);
          }
          lineEnd = at;
          breakAt = SIZE_MAX;
        } else if (anyFit || *x == 0) {
          lineEnd = pos;
        } else {
          // Nothing fits behind what already stands on the line. With the pen at 80, 100 available
          // and a word of 40, this line gets an empty entry of width 0 and the word starts the
          // next one at 0.
          lineEnd = lineStart;
          if (IsSpace(s + lineStart) && !strictSpace) lineEnd += static_cast<size_t>(CharLen(s + lineStart));
          width = 0;
          breakAt = SIZE_MAX;
        }
        ended = true;
      }
      // The break character that closes the line.
      if (breakAt != SIZE_MAX && breakAt + static_cast<size_t>(CharLen(s + breakAt)) == lineEnd) {
        if (!IsSpace(s + breakAt) || (flags & kKeepSpaceFlags) != 0) {
          // A visible or kept break character that overflows moves to the next line, unless it
          // ends the text.
          if (origin + width > available && lineEnd < length) {
            lineEnd = breakAt;
            width -= breakWidth;
          }
        } else if (!singleLine) {
          // The closing space stays in the line's bytes but not in its width: the 55 of the
          // example becomes 50.
          width -= breakWidth;
        }
      }
      if (lineEnd == lineStart && (!breaks.empty() || *x == 0)) {
        if (!breaks.empty() && lineStart == 0) Assert(false, "!\"mark == 0 please investigate\"");
        // Each line must take at least one character, even one wider than the line, or the loop
        // would stand still. The empty first entry behind a pen that is not at 0 is the exception.
        lineEnd = lineStart + static_cast<size_t>(CharLen(s + lineStart));
        // A lead byte whose sequence the text cuts short ends at the text.
        if (lineEnd > length) lineEnd = length;
        width = MeasureNoting(s + lineStart, static_cast<int32_t>(lineEnd - lineStart));
      }
      if (lineEnd > length) lineEnd = length;
      // A hard break ends the line after it.
      bool hard = false;
      // Wrapping above pays no heed to line ends, so the line is cut back here at the first one,
      // with "\r\n" counted as one. The summed width may include text behind the cut, so -1 is
      // stored in its place. A break at the very end of the text opens no further line.
      for (size_t at = lineStart; at < lineEnd; ++at) {
        if (s[at] == '\r' || s[at] == '\n') {
          size_t end = at + 1;
          if (s[at] == '\r' && end < length && s[end] == '\n') ++end;
          lineEnd = end;
          hard = true;
          break;
        }
      }
      if (lineEnd > static_cast<size_t>(kTextRunLimit)) lineEnd = length;
      // Happens when no chunk with text was measured; the height is needed below to move y down.
      if (lineHeight < 0) MeasureNoting(s + lineStart, static_cast<int32_t>(std::max<size_t>(lineEnd - lineStart, 1)));
      breaks.push_back(TextBreak{static_cast<int16_t>(lineEnd), marginLeft, marginRight,
                                 static_cast<int16_t>(hard ? -1 : std::max<int32_t>(width, 0))});
      *lastX = *x;
      lineStart = lineEnd;
      if (lineStart < length) {
        *x = 0;
        if (!singleLine) *y += Height() + Spacing();
      }
    }
  }
};

}  // namespace

// Clears the run without releasing anything, so a run that still holds handles has to go through
// DrawTextRelease first. The two -1 values mean "none" and "unknown", as 0 would be a real value.
// Leading spaces are dropped whatever the style.
void DrawTextInit(DrawText* run, const char* text) {
  std::memset(run, 0, sizeof *run);
  run->m_hyphenPos = -1;
  run->m_lineHeight = -1;
  StoreBreaks(run, {});
  const std::string all = text != nullptr ? text : "";
  StoreText(run, all.substr(SkipSpaces(all)));
}

// The run takes the handle itself, with no copy and no added use count, so the caller's count
// passes to the run and DrawTextRelease gives it up. Leading spaces stay.
void DrawTextInitFromMID(DrawText* run, HZN32MID text) {
  std::memset(run, 0, sizeof *run);
  run->m_hyphenPos = -1;
  run->m_lineHeight = -1;
  StoreBreaks(run, {});
  run->m_textMID.set(text);
}

void DrawTextRelease(DrawText* run) {
  HZN32MemDecUseCount(run->m_breaksMID.get());
  HZN32MemDecUseCount(run->m_textMID.get());
  run->m_breaksMID.set(kNoMID);
  run->m_textMID.set(kNoMID);
  run->m_numBreaks = 0;
}

// Adds a use count for the caller, who has to give it back.
HZN32MID DrawTextGetText(const DrawText* run) { return HZN32MemIncUseCount(run->m_textMID.get()); }

int DrawTextHasText(const char* text) { return text != nullptr && text[0] != 0 ? 1 : 0; }

// The pointer leads into the handle, so it must not be kept across a call that stores or releases
// the text.
const char* DrawTextChars(const DrawText* run) {
  HZN32MID mid = run->m_textMID.get();
  if (mid == kNoMID || HZN32GetMIDSize(mid) == 0) return "";
  return static_cast<const char*>(HZN32GetMIDData(mid));
}

int32_t DrawTextLength(const DrawText* run) { return static_cast<int32_t>(TextOf(run).size()); }

const TextBreak* DrawTextBreaks(const DrawText* run) {
  HZN32MID mid = run->m_breaksMID.get();
  return mid != kNoMID ? static_cast<const TextBreak*>(HZN32GetMIDData(mid)) : nullptr;
}

// Without appended text the whole run is broken anew. With it, the last line is reopened and
// breaking resumes there, which needs x and y as the previous call left them: x behind the last
// line, y at its bottom. Both are left that way again, and the first line's width is returned.
int16_t DrawTextBreakLines(DrawText* run, HZN32MID list, int16_t* x, int16_t* y, int16_t rightLimit,
                           const TextStyle* style, int16_t leftIndent, TextBox* box, const char* appended,
                           int hyphenate, int singleLine, int stripLeadingSpace, int textNode, int16_t heightLimit) {
  Breaker b{run, list, style, rightLimit, leftIndent, singleLine, heightLimit, TextOf(run), BreaksOf(run)};
  b.lineHeight = run->m_lineHeight;
  const uint32_t flags = style != nullptr ? style->flags : 0;
  int32_t px = *x, py = *y;
  size_t start = 0;
  const bool strip = *x == 0 && stripLeadingSpace && (flags & kKeepSpaceFlags) == 0;
  if (appended != nullptr && b.text.empty()) {
    b.text = appended;
    b.breaks.clear();
    b.lineHeight = -1;
    if (!textNode && strip) b.text.erase(0, SkipSpaces(b.text));
  } else if (appended != nullptr) {
    // Drops the last line's break and moves y from its bottom back to its top: with a height of
    // 12, 40 becomes 28. Lines before it stay as they are.
    Assert(!b.breaks.empty(), "dt->m_numBreaks");
    const bool only = b.breaks.size() <= 1;
    if (!b.breaks.empty()) b.breaks.pop_back();
    start = b.breaks.empty() ? 0 : static_cast<size_t>(b.breaks.back().m_end);
    py -= b.Height();
    bool hyphenBroke = false;
    if (hyphenate) {
      int16_t ml = 0, mr = 0;
      layout_Neighbours().DispListLineMargins(list, static_cast<int16_t>(py), &ml, &mr);
      const int32_t room = int32_t{rightLimit} - ml - mr - (px + leftIndent);
      const int32_t hyphen = Measure("-", 1, style);
      // If a hyphen still fits but the first appended word does not, the hyphen goes behind the
      // old text and a new line starts. If the word fits, the joint is remembered in m_hyphenPos
      // for a later call.
      if (room >= hyphen) {
        const std::string add = appended;
        const int found = browser_DevOps().DevITextNextBreak(add.c_str(), static_cast<int32_t>(add.size()));
        const size_t word = found >= 0 ? static_cast<size_t>(found) : add.size();
        if (Measure(add.c_str(), static_cast<int32_t>(word), style) > room) {
          b.text += "-";
          b.breaks.push_back(TextBreak{static_cast<int16_t>(b.text.size()), ml, mr, -1});
          start = b.text.size();
          py += b.Height() + kLineSpacing;
          hyphenBroke = true;
        } else {
          run->m_hyphenPos = static_cast<int16_t>(b.text.size());
        }
      } else if (run->m_hyphenPos >= 0 && static_cast<size_t>(run->m_hyphenPos) > start &&
                 static_cast<size_t>(run->m_hyphenPos) <= b.text.size()) {
        // No room even for a hyphen, so the line is broken at the remembered joint, provided it
        // lies on the reopened line. For "database" with the joint at 4, the text becomes
        // "data-base", the line ends at 5 and "base" starts the next.
        const size_t at = static_cast<size_t>(run->m_hyphenPos);
        b.text.insert(at, "-");
        b.breaks.push_back(TextBreak{static_cast<int16_t>(at + 1), ml, mr, -1});
        start = at + 1;
        py += b.Height() + kLineSpacing;
        hyphenBroke = true;
        run->m_hyphenPos = -1;
      }
    }
    // Brings the pen back to the start of the reopened line: 0 if another line comes before it,
    // otherwise x less the width of the old text, so 70 with a text of 50 gives 20. The appended
    // text must be added after this, or it would be measured as well.
    if (hyphenBroke || !only) {
      px = 0;
    } else if ((flags & kTextInput) == 0) {
      px -= Measure(b.text.c_str() + start, static_cast<int32_t>(b.text.size() - start), style);
      if (px < 0) px = 0;
    }
    b.text += appended;
  } else {
    b.breaks.clear();
    // The height is forgotten too, as a full break may come with another style.
    b.lineHeight = -1;
    if (strip) b.text.erase(0, SkipSpaces(b.text));
  }
  // With no text left, x and y stay untouched and the box is emptied.
  if (b.text.empty()) {
    StoreText(run, b.text);
    StoreBreaks(run, {});
    run->m_numBreaks = 0;
    if (box != nullptr) *box = TextBox{0, 0};
    return 0;
  }
  // Break ends are 16-bit offsets, so a text of 32768 bytes or more is cut at a character boundary
  // and the rest is dropped.
  if (b.text.size() + 1 > 32768u) b.text.resize(BoundaryBefore(b.text.c_str(), b.text.size(), kTextRunLimit));
  int32_t lastX = px;
  b.Run(start, &px, &py, &lastX);
  run->m_lineHeight = b.lineHeight;
  // Text, breaks and height go to the run before the next step, because DrawTextMeasureLines reads
  // them from there to fill in the widths left at -1.
  StoreText(run, b.text);
  StoreBreaks(run, b.breaks);
  const int16_t first = DrawTextMeasureLines(run, style);
  const std::vector<TextBreak> done = BreaksOf(run);
  const int16_t lastWidth = done.empty() ? 0 : done.back().m_width;
  *x = static_cast<int16_t>(lastX + lastWidth);
  *y = static_cast<int16_t>(py + b.Height());
  if (box != nullptr) {
    // A single line is as wide as its text; several lines claim the full width up to the right
    // limit.
    box->width = done.size() == 1 ? lastWidth : rightLimit;
    box->height = DrawTextHeight(run, run->m_lineHeight, singleLine);
  }
  return first;
}

// Replaces the text but breaks again only from the line that holds the first difference. Here y is
// the top of the run on entry, and its bottom on return. The new handle is used up in every case:
// it becomes the run's own or its count is dropped.
void DrawTextUpdate(DrawText* run, int16_t* x, int16_t* y, int16_t rightLimit, const TextStyle* style,
                    int16_t leftIndent, TextBox* box, HZN32MID newText) {
  if (run->m_textMID.get() == kNoMID || DrawTextLength(run) == 0) {
    HZN32MemDecUseCount(run->m_textMID.get());
    run->m_textMID.set(newText);
    run->m_numBreaks = 0;
    DrawTextBreakLines(run, kNoMID, x, y, rightLimit, style, leftIndent, box, nullptr, 0, 0, 0, 1, 0);
    return;
  }
  const std::string old = TextOf(run);
  std::string fresh;
  if (newText != kNoMID && HZN32GetMIDSize(newText) > 0) {
    const char* data = static_cast<const char*>(HZN32GetMIDData(newText));
    fresh.assign(data, strnlen(data, HZN32GetMIDSize(newText)));
  }
  HZN32MemDecUseCount(newText);
  size_t diff = 0;
  while (diff < old.size() && diff < fresh.size() && old[diff] == fresh[diff]) ++diff;
  // Equal texts leave x, y and the box as they were.
  if (diff == old.size() && diff == fresh.size()) return;
  // Back to the start of the character that holds the difference.
  size_t at = 0;
  // Bytes are compared, so the difference can fall inside a character: two three-byte characters
  // that share two bytes differ at 2, but the cut goes back to 0.
  while (at < diff) {
    const size_t n = static_cast<size_t>(CharLen(old.c_str() + at));
    if (at + n > diff) break;
    at += n;
  }
  std::vector<TextBreak> breaks = BreaksOf(run);
  int32_t top = *y;
  // Keeps the lines that end before the cut; one that ends exactly at it is reopened. With ends 6,
  // 12 and 18 and a cut at 12, one line is kept and breaking resumes at byte 6.
  size_t kept = 0;
  while (kept < breaks.size() && static_cast<size_t>(breaks[kept].m_end) < at) ++kept;
  for (size_t k = 0; k < kept; ++k) top += std::max<int16_t>(run->m_lineHeight, 0) + kLineSpacing;
  const size_t lineStart = kept == 0 ? 0 : static_cast<size_t>(breaks[kept - 1].m_end);
  breaks.resize(kept);
  const TextBreak reopened{static_cast<int16_t>(at), 0, 0, -1};
  const std::string head = old.substr(0, at);
  const std::string tail = fresh.substr(at);
  // Nothing is kept, so the run starts over and the new text is broken as its first.
  if (head.empty()) {
    DrawTextRelease(run);
    DrawTextInit(run, "");
    *box = TextBox{0, 0};
    int16_t bx = *x, by = *y;
    DrawTextBreakLines(run, kNoMID, &bx, &by, rightLimit, style, leftIndent, box, tail.c_str(), 0, 0, 0, 1, 0);
    *x = bx;
    *y = by;
    return;
  }
  breaks.push_back(reopened);
  StoreText(run, head);
  StoreBreaks(run, breaks);
  int32_t px = kept == 0 ? *x + Measure(head.c_str(), static_cast<int32_t>(head.size()), style)
                         : Measure(head.c_str() + lineStart, static_cast<int32_t>(at - lineStart), style);
  int16_t bx = static_cast<int16_t>(px);
  // The append path takes y as the bottom of the last line and subtracts the height again, so it
  // has to be added here.
  int16_t by = static_cast<int16_t>(top + std::max<int16_t>(run->m_lineHeight, 0));
  // The text only got shorter, so no line can overflow; the reopened line just needs its width.
  if (tail.empty()) {
    breaks.back().m_width = -1;
    StoreBreaks(run, breaks);
    DrawTextMeasureLines(run, style);
    *x = bx;
    *y = by;
    if (box != nullptr) *box = TextBox{breaks.size() == 1 ? BreaksOf(run).back().m_width : rightLimit,
                                       DrawTextHeight(run, run->m_lineHeight, 0)};
    return;
  }
  DrawTextBreakLines(run, kNoMID, &bx, &by, rightLimit, style, leftIndent, box, tail.c_str(), 0, 0, 0, 1, 0);
  *x = bx;
  *y = by;
}

// Adds up the lines with the extents above and below them, and spacing between lines but not after
// the last. On a single line the largest extents of the three kinds are added to one line height.
// A negative lineHeight means the run's own.
int16_t DrawTextHeight(const DrawText* run, int16_t lineHeight, int singleLine) {
  const int lines = run->m_numBreaks;
  if (lines <= 0) return 0;
  const int32_t lh = lineHeight >= 0 ? lineHeight : std::max<int16_t>(run->m_lineHeight, 0);
  if (singleLine) {
    int32_t most = 0;
    for (const LineExtents* e : {&run->m_firstLine, &run->m_midLine, &run->m_lastLine})
      most = std::max<int32_t>(most, e->above + e->below);
    return static_cast<int16_t>(lh + most);
  }
  int32_t total = 0;
  for (int k = 0; k < lines; ++k) {
    const LineExtents& e = ExtentsOf(run, k, lines, 0);
    total += lh + e.above + e.below;
  }
  total += int32_t{kLineSpacing} * (lines - 1);
  return static_cast<int16_t>(std::clamp<int32_t>(total, INT16_MIN, INT16_MAX));
}

int16_t DrawTextLastLine(const DrawText* run) { return static_cast<int16_t>(run->m_numBreaks - 1); }

int16_t DrawTextLineOfPos(const DrawText* run, int32_t pos) {
  const std::vector<TextBreak> breaks = BreaksOf(run);
  if (breaks.empty()) return 0;
  for (size_t k = 0; k < breaks.size(); ++k)
    if (breaks[k].m_end > pos) return static_cast<int16_t>(k);
  return static_cast<int16_t>(breaks.size() - 1);
}

// Measured from the run's top to the line's text, so the line's own extent above is included;
// extentsOnly leaves out the lines before it.
int16_t DrawTextLineTop(const DrawText* run, int32_t pos, int extentsOnly) {
  const int lines = run->m_numBreaks;
  if (lines <= 0) return 0;
  const int line = DrawTextLineOfPos(run, pos);
  const int32_t lh = std::max<int16_t>(run->m_lineHeight, 0);
  int32_t top = 0;
  if (!extentsOnly) {
    for (int k = 0; k < line; ++k) {
      const LineExtents& e = ExtentsOf(run, k, lines, 0);
      top += lh + e.above + e.below + kLineSpacing;
    }
  }
  return static_cast<int16_t>(top + ExtentsOf(run, line, lines, 0).above);
}

int DrawTextPosAtY(const DrawText* run, int32_t offset, int32_t* pos) {
  const std::vector<TextBreak> breaks = BreaksOf(run);
  const int lines = static_cast<int>(breaks.size());
  const int32_t lh = std::max<int16_t>(run->m_lineHeight, 0);
  int32_t y = 0;
  for (int k = 0; k < lines; ++k) {
    const LineExtents& e = ExtentsOf(run, k, lines, 0);
    if (y + e.above >= offset) {
      *pos = k == 0 ? 0 : breaks[static_cast<size_t>(k - 1)].m_end;
      return 1;
    }
    y += lh + e.above + e.below + kLineSpacing;
  }
  if (lines > 0 && y >= offset) {
    *pos = DrawTextLength(run);
    return 1;
  }
  return 0;
}

// Returns the new cursor offset, or -1 when the cursor cannot move. The column is counted in
// characters and kept by the caller between moves, so crossing a short line does not lose it; -1
// makes the next move count it afresh.
int32_t DrawTextMoveVertical(const DrawText* run, int up, int32_t* column, int32_t cursor, int insert,
                             const char*) {
  const std::vector<TextBreak> breaks = BreaksOf(run);
  if (breaks.empty()) return -1;
  const std::string text = TextOf(run);
  const int32_t length = static_cast<int32_t>(text.size());
  if (cursor < 0 || cursor > length) {
    Assert(false, "No Cursor Here, Boss");
    return -1;
  }
  const int line = DrawTextLineOfPos(run, cursor);
  const int last = static_cast<int>(breaks.size()) - 1;
  const char* s = text.c_str();
  auto startOf = [&](int k) { return k == 0 ? 0 : int32_t{breaks[static_cast<size_t>(k - 1)].m_end}; };
  auto prevChar = [&](int32_t at, int32_t from) {
    return static_cast<int32_t>(browser_DevOps().DevITextPrevChar(s + at, s + from) - s);
  };
  if (up && line == 0) {
    if (cursor == 0) return -1;
    *column = -1;
    return 0;
  }
  if (!up && line == last) {
    // When inserting, the cursor may stand behind the last character; otherwise it stops on it.
    const int32_t target = insert || length == 0 ? length : prevChar(length, startOf(last));
    if (cursor == target) return -1;
    *column = -1;
    return target;
  }
  if (*column < 0) {
    int32_t count = 0;
    for (int32_t at = startOf(line); at < cursor; at += CharLen(s + at)) ++count;
    *column = count;
  }
  const int target = up ? line - 1 : line + 1;
  const int32_t start = startOf(target);
  const int32_t end = breaks[static_cast<size_t>(target)].m_end;
  // The end of any line but the last already belongs to the next line, so the cursor stops at the
  // start of the last character. Moving up with column 8 to a line of bytes 0 to 6 gives 5.
  const int32_t limit = target == last ? end : std::max(start, prevChar(end, start));
  int32_t at = start;
  for (int32_t k = 0; k < *column && at < limit; ++k) at = std::min(limit, at + CharLen(s + at));
  return at;
}

// Measures only lines whose width is negative and writes them straight back into the handle, since
// the number of breaks stays the same.
int16_t DrawTextMeasureLines(DrawText* run, const TextStyle* style) {
  std::vector<TextBreak> breaks = BreaksOf(run);
  if (breaks.empty()) return 0;
  const std::string text = TextOf(run);
  bool changed = false;
  int32_t start = 0;
  for (TextBreak& b : breaks) {
    const int32_t end = std::min<int32_t>(b.m_end, static_cast<int32_t>(text.size()));
    if (b.m_width < 0) {
      int16_t h = 0;
      b.m_width = Measure(text.c_str() + start, std::max(end - start, 0), style, &h);
      if (run->m_lineHeight < 0) run->m_lineHeight = h;
      changed = true;
    }
    start = end;
  }
  if (changed) {
    HZN32MID mid = run->m_breaksMID.get();
    std::memcpy(HZN32GetMIDData(mid), breaks.data(), breaks.size() * sizeof(TextBreak));
  }
  return breaks.front().m_width;
}

// Treats keys as a list of single characters and tells whether the text begins with one of them in
// either case: keys "ab" match "Bcd" through the upper case of b.
int DrawTextStartsWithKey(const DrawText* run, const char* keys) {
  const char* text = DrawTextChars(run);
  if (keys == nullptr || text[0] == 0) return 0;
  const BrowserDevOps& ops = browser_DevOps();
  for (const char* k = keys; *k != 0;) {
    // A character cut short by the terminator counts only its bytes.
    const uint16_t n = static_cast<uint16_t>(strnlen(k, ops.DevITextCharLen(k)));
    if (n == 0) {
      Assert(false, "numbytes");
      return 0;
    }
    if (n > 8) {
      // A letter that long cannot be folded in the buffers: refused.
      Assert(false, "numbytes < 10");
      k += n;
      continue;
    }
    char letter[9] = {};
    std::memcpy(letter, k, n);
    for (int fold = 0; fold < 2; ++fold) {
      char out[16] = {};
      int32_t outLength = sizeof out - 1;
      const int status = fold == 0 ? ops.DevITextToUpper(letter, out, &outLength)
                                   : ops.DevITextToLower(letter, out, &outLength);
      // A failed conversion, or a length that does not fit the buffer, falls back to the letter as
      // given.
      const char* probe = status == kDevTextConverted && outLength > 0 && outLength < 16 ? out : letter;
      const size_t probeLength = probe == out ? static_cast<size_t>(outLength) : n;
      if (std::strncmp(text, probe, probeLength) == 0) return 1;
    }
    k += n;
  }
  return 0;
}
