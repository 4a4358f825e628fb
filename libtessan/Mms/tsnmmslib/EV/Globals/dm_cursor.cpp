/*
 * Keeps the cursor, the scroll position and the highlight of a shown slide in step, working from
 * the laid-out text runs in the editor's display info. A character position becomes a line and
 * pixel place by walking the runs and measuring text; line moves go the other way, from a pixel
 * column back to a position. Scrolling changes one shared offset, from which redraw, visibility
 * tests and the scroll bar follow. A cursor move passes through DM_CursorHandler, which expects
 * the new character position and the last event to be stored in the editor already. In a stopped
 * viewer, scroll events go to installed hooks that work on extractable items instead.
 */
#include <algorithm>
#include <cstdlib>

#include "libtessan/Mms/tsnmmslib/EV/Globals/dm_display.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"

namespace {

// Both pointers are null until DM_SetExtractHooks is called, so the callers test them before use.
DmExtractHooks g_extract{};

// Pixel width of the first `count` characters of a run. A count of zero returns at once without
// measuring.
int Width(const TextSegment* s, uint16_t count, const SmilSlide* slide) {
  if (count == 0) return 0;
  uint16_t w = 0;
  DM_TextMeasure(s->text, count, slide != nullptr ? slide->text : nullptr, &w, nullptr);
  return w;
}

// The editor works on the slide under the cursor, any other mode on the slide being played; may be
// null.
SmilSlide* Shown(const DmEditor* e) { return e->mode == kDmEditMode ? e->cursorSlide : e->display.playSlide; }

// Takes the largest line number found, and 0 when there are no runs.
uint16_t LastLine(const DisplayInfo& d) {
  uint16_t last = 0;
  for (const LLNode* n = d.segments; n != nullptr; n = n->next) last = std::max(last, dm_Segment(n)->line);
  return last;
}

// The first and last run of a line; false when the line has none.
bool LineRuns(const DisplayInfo& d, uint16_t line, const LLNode** first, const LLNode** last) {
  *first = nullptr;
  *last = nullptr;
  for (const LLNode* n = d.segments; n != nullptr; n = n->next) {
    // A line can consist of several runs, so the walk goes on to find the last one.
    if (dm_Segment(n)->line != line) continue;
    if (*first == nullptr) *first = n;
    *last = n;
  }
  return *first != nullptr;
}

// The position just after the run's last character. DM_SegmentStart has already counted the
// paragraph break in front of the run.
uint32_t RunEnd(const DisplayInfo& d, const LLNode* n) { return DM_SegmentStart(&d, n) + dm_Segment(n)->length; }

int32_t TextLength(const SmilSlide* slide) {
  if (slide == nullptr || slide->text == nullptr || slide->text->text == nullptr) return 0;
  return std::max<int32_t>(0, slide->text->charCount);
}

// Finds the character position on the line above or below that lies nearest to the cursor's pixel
// column. -1 means there is no move: an object is selected, there are no runs, or the cursor is
// already on the outermost line. The editor is not changed here.
int32_t CursorOnLine(DmEditor* e, bool up) {
  DisplayInfo& d = e->display;
  if (Shown(e) == nullptr) return 0;
  if (e->objectSelected == 1) return -1;
  if (e->objectSelected != 0) return 0;
  if (d.segments == nullptr) return -1;
  if (up && d.cursorLine <= 1) return -1;
  if (!up && d.cursorLine >= LastLine(d)) return -1;
  const uint16_t target = static_cast<uint16_t>(up ? d.cursorLine - 1 : d.cursorLine + 1);
  const int x = d.cursorX;
  const SmilSlide* slide = Shown(e);
  int32_t count = 0;
  for (const LLNode* n = d.segments; n != nullptr; n = n->next) {
    const TextSegment* s = dm_Segment(n);
    if (s->line < target) {
      count += s->length + s->paragraph;
      continue;
    }
    // Relies on the runs being in line order: `count` now covers the whole text before this run.
    if (s->line > target) break;
    // The break before a paragraph takes a position of its own, so it is counted before the run's
    // text.
    if (s->paragraph != 0) ++count;
    if (s->length == 0) return count;
    if (s->x > x || s->x == x) return count;
    int previous = s->x;
    for (uint16_t i = 1; i <= s->length; ++i) {
      // Compares the column with the gaps between characters and takes the nearer one. With gaps
      // at 10 and 20, column 14 gives the gap at 10 (4 against 6), while column 15 is a tie and
      // gives the one at 20.
      const int boundary = s->x + Width(s, i, slide);
      if (boundary >= x) {
        const bool takePrevious = (x - previous) < (boundary - x) && boundary != x;
        return count + (takePrevious ? i - 1 : i);
      }
      previous = boundary;
    }
    // The column lies right of this run, so the search goes on in the next run of the line. If
    // there is none, the end of the line is the answer.
    count += s->length;
  }
  return count;
}

// `before` is the scroll position from before the change. An unchanged position asks for no
// redraw, but the scroll bar is brought up to date either way.
void AfterMove(DmEditor* e, int32_t before) {
  DisplayInfo& d = e->display;
  if (d.scrollPosition != before) {
    d.fullRedraw = 1;
    DM_SetTextBoundary(&d, e->layoutType, e->layout.text);
  }
  d.scrollBar.position = static_cast<uint16_t>(d.scrollPosition);
}

// One text line while text is in view; otherwise a quarter of the image height, at most one view;
// a whole view when neither shows. An image 200 high in a view of 120 moves by 50.
int32_t ScrollStep(const DmEditor* e) {
  const DisplayInfo& d = e->display;
  if (DM_IsTextVisible(&d) != 0) return d.lineHeight;
  if (DM_IsImageVisible(e) != 0) return std::min<int32_t>(e->layout.image.height / 4, d.viewHeight);
  return d.viewHeight;
}

// Clearing comes first because DM_HighlightRegion adds marks and leaves those outside the new
// range as they are.
void Rehighlight(DmEditor* e) {
  DM_ClearHighlight(&e->display);
  if (e->selecting != 0) DM_HighlightRegion(e, e->cursorPosition, e->selectionAnchor);
}

}  // namespace

void DM_SetExtractHooks(const DmExtractHooks& hooks) { g_extract = hooks; }

void DM_ReleaseExtractList(DisplayInfo* info) {
  if (info->extractList == nullptr) return;
  // The list is handled without knowing its type, so its first member must be the release
  // function, as in ExtractableMessageList.
  MmsRelease release = *static_cast<MmsRelease*>(info->extractList);
  if (release != nullptr) release(info->extractList);
  // Clearing the pointer prevents a second release and lets dm_FindExtractable search again.
  info->extractList = nullptr;
}

// Marks already set on other runs are not cleared here and would be drawn too, so an earlier item
// has to be de-highlighted first. `end` and `start` may come in either order, since
// DM_HighlightRegion sorts them.
void DM_HighlightExtractObject(DmEditor* editor, uint32_t end, uint32_t start, uint16_t index) {
  DisplayInfo& d = editor->display;
  DM_HighlightRegion(editor, start, end);
  for (const LLNode* n = d.segments; n != nullptr; n = n->next) {
    const TextSegment* s = dm_Segment(n);
    if (s->highlighted == 0) continue;
    // Runs are placed in content coordinates; taking off the scroll position gives the place on
    // screen.
    const MmsDeviceRegion r{s->highlightX, static_cast<int16_t>(s->highlightY - d.scrollPosition), s->highlightWidth,
                            s->highlightHeight};
    mms_DeviceOps().DeviceHighlightRegion(&r);
  }
  mms_DeviceOps().DeviceMMSFocusChange(d.extractList, 0, index);
}

// Repeats the device call on the marked rectangles, then drops the marks. It must run before the
// scroll position or the runs change, or the rectangles no longer match those that were drawn.
void DM_DeHighlightExtractObject(DmEditor* editor) {
  DisplayInfo& d = editor->display;
  for (LLNode* n = d.segments; n != nullptr; n = n->next) {
    TextSegment* s = dm_Segment(n);
    if (s->highlighted == 0) continue;
    const MmsDeviceRegion r{s->highlightX, static_cast<int16_t>(s->highlightY - d.scrollPosition), s->highlightWidth,
                            s->highlightHeight};
    mms_DeviceOps().DeviceHighlightRegion(&r);
    s->highlighted = 0;
  }
  mms_DeviceOps().DeviceMMSFocusChange(nullptr, 4, 0);
}

// Position of the run's first character, after its own paragraph break. With a first run of 5
// characters and a second one opening a paragraph, the second starts at 5 + 1 = 6. A null node
// gives the length of all runs with their breaks.
uint32_t DM_SegmentStart(const DisplayInfo* info, const LLNode* node) {
  uint32_t sum = 0;
  for (const LLNode* n = info->segments; n != nullptr && n != node; n = n->next) {
    sum += dm_Segment(n)->length + dm_Segment(n)->paragraph;
  }
  return node != nullptr ? sum + dm_Segment(node)->paragraph : sum;
}

void DM_SetDisplayCursorPosition(DmEditor* editor, uint32_t position, uint32_t lastEvent) {
  DisplayInfo& d = editor->display;
  const SmilSlide* slide = Shown(editor);
  // The two selection events leave the displayed cursor where it is.
  if (slide == nullptr || lastEvent == ETSN_EditSelectStart || lastEvent == ETSN_EditSelectCancel) return;
  const DmRegion& region = editor->layout.text;
  const int right = region.left + region.width - 1;
  const uint16_t previousLine = d.cursorLine;
  int x = region.left;
  int y = region.top;
  uint16_t line = 1;
  if (position > 0 && d.segments != nullptr) {
    const LLNode* run = nullptr;
    uint32_t before = 0;
    for (const LLNode* n = d.segments; n != nullptr; n = n->next) {
      run = n;
      const TextSegment* s = dm_Segment(n);
      // `>=` picks the earlier run when the position lies between two runs, so position 5 after a
      // run of 5 characters is that run's end. The switch below may move it to the next run.
      if (before + s->length + s->paragraph >= position) break;
      before += s->length + s->paragraph;
    }
    const TextSegment* s = dm_Segment(run);
    const uint32_t start = before + s->paragraph;
    // Clamped at both ends: a position on the paragraph break gives offset 0, and one beyond the
    // text gives the run's end.
    uint16_t offset = static_cast<uint16_t>(std::min<uint32_t>(position > start ? position - start : 0, s->length));
    const LLNode* next = run->next;
    // Without a paragraph break, the end of this run and the start of the next are the same
    // character position but can be two places on screen. The last event decides which one is
    // shown.
    if (offset == s->length && next != nullptr && dm_Segment(next)->paragraph == 0) {
      bool move = false;
      switch (lastEvent) {
        case ETSN_CursorLeft:
        case ETSN_CursorRight:
          move = true;
          break;
        case ETSN_CursorUp:
          move = previousLine != dm_Segment(d.segments)->line && previousLine != s->line + 1;
          break;
        case ETSN_CursorDown:
          move = previousLine != LastLine(d) && previousLine + 1 != s->line;
          break;
        case ETSN_StartOfLine:
        case ETSN_EndOfLine:
          // These keys must keep the cursor on its line, so a run found on another line means the
          // next run is wanted.
          move = s->line != previousLine;
          break;
        default:
          break;
      }
      if (move) {
        run = next;
        s = dm_Segment(run);
        offset = 0;
      }
    }
    x = s->x + Width(s, offset, slide);
    // Pulls the cursor back one pixel from the last column of the text region.
    if (x == right) --x;
    y = s->y;
    line = s->line;
  }
  d.cursorLeft = static_cast<int16_t>(x);
  // CursorOnLine reads this column as its target for the next move up or down.
  d.cursorX = static_cast<int16_t>(x);
  d.cursorTop = static_cast<int16_t>(y);
  d.cursorBottom = static_cast<uint16_t>(y + d.lineHeight - 1);
  d.cursorLineCopy = previousLine;
  d.cursorLine = line;
}

int32_t DM_GetNewCursorPositionUp(DmEditor* editor) { return CursorOnLine(editor, true); }
int32_t DM_GetNewCursorPositionDown(DmEditor* editor) { return CursorOnLine(editor, false); }

// Stores the new position for the start and end of line events; any other event just returns the
// current one. The line comes from the displayed cursor, because the position alone cannot tell a
// line's end from the start of the next.
int32_t SetCursorToBeginOrEndOfLine(DmEditor* editor) {
  const DisplayInfo& d = editor->display;
  if (d.segments == nullptr) return -1;
  if (d.cursorLine < dm_Segment(d.segments)->line) return -1;
  const LLNode* first = nullptr;
  const LLNode* last = nullptr;
  if (!LineRuns(d, d.cursorLine, &first, &last)) return -1;
  if (editor->lastEvent == ETSN_StartOfLine) {
    editor->cursorPosition = DM_SegmentStart(&d, first);
  } else if (editor->lastEvent == ETSN_EndOfLine) {
    editor->cursorPosition = RunEnd(d, last);
  }
  return static_cast<int32_t>(editor->cursorPosition);
}

// Answers 0 at the start of the cursor's line, 1 at its end and 2 elsewhere or without runs. On an
// empty line both ends coincide and the answer is 0.
int GetCursorAtBeginOrEndofLine(const DmEditor* editor, int* where) {
  const DisplayInfo& d = editor->display;
  int answer = 2;
  const LLNode* first = nullptr;
  const LLNode* last = nullptr;
  if (d.segments != nullptr && LineRuns(d, d.cursorLine, &first, &last)) {
    if (editor->cursorPosition == DM_SegmentStart(&d, first)) {
      answer = 0;
    } else if (editor->cursorPosition == RunEnd(d, last)) {
      answer = 1;
    }
  }
  if (where != nullptr) *where = answer;
  return answer;
}

int DM_IsImageVisible(const DmEditor* editor) {
  const DisplayInfo& d = editor->display;
  const int32_t s = d.scrollPosition;
  const int32_t v = d.viewHeight;
  const int32_t h = editor->layout.image.height;
  if (h <= 0) return 0;
  if (editor->layoutType == kDmImageFirst) return s < h ? 1 : 0;
  // Image and view are compared as ranges measured from the top of the content. An image at 120
  // with height 50 shows in a view of 100 while the scroll position is between 21 and 169.
  const int32_t t = editor->layout.image.top - d.viewTop;
  return t < s + v && s < t + h ? 1 : 0;
}

void DM_ScrollUp(DmEditor* editor) {
  DisplayInfo& d = editor->display;
  if (d.scrollable == 0) return;
  const int32_t before = d.scrollPosition;
  d.scrollPosition = std::max<int32_t>(0, before - ScrollStep(editor));
  AfterMove(editor, before);
}

// Lays out more of the played slide's text and stretches the layout by the added lines. Returns
// true when further characters were laid out.
bool DM_LayOutNextView(DmEditor* editor) {
  DisplayInfo& d = editor->display;
  DmLayout& l = editor->layout;
  if (editor->mode == kDmEditMode || d.playSlide == nullptr || d.playSlide->text == nullptr) return false;
  // Taken before the line count is overwritten. Growing from 6 to 10 lines of 16 pixels gives 160
  // - 96 = 64.
  const int32_t oldText = d.lineCount * d.lineHeight;
  const uint32_t laidOut = d.playSlide->text->charsLaidOut;
  uint16_t lines = 0;
  DM_SetTextNode(editor, d.playSlide, l.text, false, &lines);
  d.lineCount = lines;
  const int32_t grown = lines * d.lineHeight - oldText;
  if (grown != 0) {
    l.text.height = static_cast<int16_t>(l.text.height + grown);
    l.contentHeight = static_cast<int16_t>(std::max<int32_t>(d.viewHeight, l.contentHeight + grown));
    if (editor->layoutType == kDmTextFirst) {
      // With the text on top, what lies below it has to move down by the same amount.
      l.image.top = static_cast<int16_t>(l.image.top + grown);
      if (l.boundary.top != 0) l.boundary.top = static_cast<int16_t>(l.boundary.top + grown);
    }
    DM_EnableAndSetScrollBarInfo(editor);
  }
  return d.playSlide->text->charsLaidOut > laidOut;
}

void DM_ScrollDown(DmEditor* editor) {
  DisplayInfo& d = editor->display;
  DmLayout& l = editor->layout;
  // Must come before the test and the limit below, because new lines can make the content
  // scrollable and increase its height.
  DM_LayOutNextView(editor);
  if (d.scrollable == 0) return;
  const int32_t before = d.scrollPosition;
  const int32_t limit = std::max<int32_t>(0, l.contentHeight - d.viewHeight);
  d.scrollPosition = std::min<int32_t>(before + ScrollStep(editor), limit);
  AfterMove(editor, before);
}

void DM_ScrollBasedOnCursorPos(DmEditor* editor) {
  DisplayInfo& d = editor->display;
  const int32_t before = d.scrollPosition;
  if (d.cursorTop < d.viewTop + d.scrollPosition) {
    // Scrolls just far enough to put the cursor's top at the top of the view.
    d.scrollPosition = d.cursorTop - d.viewTop;
    d.fullRedraw = 1;
  } else if (d.viewTop + d.scrollPosition + d.viewHeight < d.cursorBottom + 1) {
    const int32_t limit = std::max<int32_t>(0, editor->layout.contentHeight - d.viewHeight);
    // Puts the cursor's bottom at the bottom of the view. With a view top of 10, a height of 100
    // and a cursor bottom of 135, the position becomes 136 - 10 - 100 = 26, if the limit allows
    // it.
    d.scrollPosition = std::min<int32_t>(d.cursorBottom + 1 - d.viewTop - d.viewHeight, limit);
    d.fullRedraw = 1;
  }
  if (d.scrollPosition != before) DM_SetTextBoundary(&d, editor->layoutType, editor->layout.text);
  d.scrollBar.position = static_cast<uint16_t>(d.scrollPosition);
}

void DM_EnableAndSetScrollBarInfo(DmEditor* editor) {
  DisplayInfo& d = editor->display;
  const DmLayout& l = editor->layout;
  const SmilSlide* slide = Shown(editor);
  const int32_t v = d.viewHeight;
  const int32_t image = slide != nullptr && slide->image != nullptr ? slide->image->scaledHeight : 0;
  const int32_t text = d.lineCount * d.lineHeight;
  // Content that fits is reported as high as the view, which leaves no scroll range.
  int32_t content = v;
  bool scrolls = false;
  if (editor->layoutType == kDmImageFirst) {
    if (text == 0) {
      scrolls = image > v;
      if (scrolls) content = image;
    } else {
      scrolls = l.image.height + text > v;
      if (scrolls) content = l.image.height + text + l.boundary.height;
    }
  } else if (image == 0) {
    scrolls = text > v;
    if (scrolls) content = text;
  } else {
    scrolls = image + l.text.height > v;
    if (scrolls) content = image + l.text.height + l.boundary.height;
  }
  // Content may have become shorter than the current position allows: with content 300 and view
  // 120, a position of 200 drops to 180.
  if (d.scrollPosition > content - v) d.scrollPosition = std::max<int32_t>(0, content - v);
  d.scrollable = scrolls ? 1 : 0;
  d.scrollBar.contentHeight = static_cast<uint16_t>(content);
  d.scrollBar.viewHeight = static_cast<uint16_t>(v);
  d.scrollBar.position = static_cast<uint16_t>(d.scrollPosition);
}

uint32_t DM_UpdateScrollInfo(uint32_t event, DmEditor* editor) {
  if (editor->tree == nullptr) return EDmNoMessageTree;
  if (event != ETSN_ScrollDown && event != ETSN_ScrollUp) return 22;
  const bool down = event == ETSN_ScrollDown;
  // In a stopped viewer the hook takes the scroll event, with 1 for down and 0 for up, and its
  // status is returned.
  if (editor->mode == kDmPlayMode && editor->playState == kDmPlayStopped && g_extract.scroll != nullptr) {
    return g_extract.scroll(editor, down ? 1 : 0);
  }
  if (down) {
    DM_ScrollDown(editor);
  } else {
    DM_ScrollUp(editor);
  }
  if (editor->mode == kDmEditMode) Rehighlight(editor);
  return 0;
}

void DM_ClearHighlight(DisplayInfo* info) {
  for (LLNode* n = info->segments; n != nullptr; n = n->next) {
    TextSegment* s = dm_Segment(n);
    s->highlighted = 0;
    s->highlightX = s->highlightY = 0;
    s->highlightWidth = s->highlightHeight = 0;
  }
}

// Marks the part of each run between the two positions, given in either order; the higher one is
// not included. Nothing is drawn here, and existing marks outside the range remain.
void DM_HighlightRegion(DmEditor* editor, uint32_t from, uint32_t to) {
  DisplayInfo& d = editor->display;
  if (d.segments == nullptr || from == to) return;
  const uint32_t lo = std::min(from, to);
  const uint32_t hi = std::max(from, to);
  const SmilSlide* slide = Shown(editor);
  uint32_t before = 0;
  for (LLNode* n = d.segments; n != nullptr; n = n->next) {
    TextSegment* s = dm_Segment(n);
    const uint32_t start = before + s->paragraph;
    const uint32_t end = start + s->length;
    before = end;
    // Cuts the range to the run. For a run from 6 to 10 and a range from 8 to 20, characters 8 and
    // 9 are marked. Paragraph breaks fall outside the runs and are never marked.
    const uint32_t a = std::max(lo, start);
    const uint32_t b = std::min(hi, end);
    if (a >= b) continue;
    const int left = Width(s, static_cast<uint16_t>(a - start), slide);
    const int right = Width(s, static_cast<uint16_t>(b - start), slide);
    s->highlighted = 1;
    s->highlightX = static_cast<int16_t>(s->x + left);
    s->highlightY = s->y;
    s->highlightWidth = static_cast<uint16_t>(right - left);
    s->highlightHeight = d.lineHeight;
  }
}

// Reports the first and last lines that are shown well enough, by character position. The status
// is 0 even when no line qualifies; `out` then stays zeroed.
uint32_t DM_GetVisibleScreenInfo(const DmEditor* editor, DmVisibleText* out) {
  *out = DmVisibleText{};
  const DisplayInfo& d = editor->display;
  if (d.segments == nullptr || DM_IsTextVisible(&d) == 0) return 0;
  const int32_t c = d.lineHeight;
  // A line cut off by the view's edge counts if at least three quarters of it show: 12 pixels for
  // a line height of 16.
  const int32_t need = c * 75 / 100;
  const int32_t top = d.viewTop + d.scrollPosition;
  const int32_t bottom = top + d.viewHeight;
  const int32_t lineTop0 = editor->layout.text.top;
  uint16_t first = d.firstVisibleLine;
  uint16_t last = d.lastVisibleLine;
  const int32_t firstTop = lineTop0 + c * (first - 1);
  if (firstTop < top && firstTop + c - top < need) {
    if (first >= d.lineCount) return 0;
    ++first;
  }
  const int32_t lastTop = lineTop0 + c * (last - 1);
  if (lastTop + c > bottom && bottom - lastTop < need) {
    if (last <= first) return 0;
    --last;
  }
  if (last < first) return 0;
  const LLNode* firstStart = nullptr;
  const LLNode* firstEnd = nullptr;
  const LLNode* lastStart = nullptr;
  const LLNode* lastEnd = nullptr;
  if (!LineRuns(d, first, &firstStart, &firstEnd) || !LineRuns(d, last, &lastStart, &lastEnd)) return 0;
  auto lastChar = [&](const LLNode* n) {
    const uint32_t end = RunEnd(d, n);
    // These ends are inclusive, unlike RunEnd; an empty run has no last character and keeps its
    // end position.
    return static_cast<uint16_t>(dm_Segment(n)->length > 0 ? end - 1 : end);
  };
  out->firstStart = static_cast<uint16_t>(DM_SegmentStart(&d, firstStart));
  out->lastEnd = lastChar(lastEnd);
  out->firstEnd = lastChar(firstEnd);
  out->lastStart = static_cast<uint16_t>(DM_SegmentStart(&d, lastStart));
  return 0;
}

uint16_t DM_NavigationFlags(const DmEditor* editor) {
  const SmilSlide* slide = editor->cursorSlide;
  const MsgTree* tree = editor->tree;
  const int16_t slides = tree != nullptr && tree->doc != nullptr ? tree->doc->slideCount : 0;
  // Outside edit mode the flags are not worked out here; those stored in the title are handed
  // back.
  if (editor->mode != kDmEditMode) return slide == nullptr ? 0 : editor->display.title.navigation;
  if (slide == nullptr || slides <= 0) return kNavNoSlide;
  const bool lastSlide = editor->slideNumber >= slides;
  const int32_t length = TextLength(slide);
  // Empty text ends the search at once, so none of the line and position flags are combined with
  // it.
  if (length == 0) return lastSlide ? kNavLastSlideEmpty : kNavTextEmpty;
  const DisplayInfo& d = editor->display;
  uint16_t flags = 0;
  if (editor->cursorPosition == 0) flags |= editor->slideNumber <= 1 ? kNavFirstSlideStart : kNavTextStart;
  if (static_cast<int32_t>(editor->cursorPosition) >= length) flags |= lastSlide ? kNavLastSlideEnd : kNavTextEnd;
  if (d.cursorLine <= 1) {
    flags |= kNavFirstLine;
  } else if (d.cursorLine >= d.lineCount) {
    flags |= kNavLastLine;
  }
  const int at = GetCursorAtBeginOrEndofLine(editor, nullptr);
  if (at == 0) flags |= kNavLineStart;
  if (at == 1) flags |= kNavLineEnd;
  return flags;
}

void DM_RefreshTitleInfo(DmEditor* editor) {
  DmTitleInfo& t = editor->display.title;
  const MsgTree* tree = editor->tree;
  const SmilSlide* slide = editor->display.playSlide;
  t.slideCount = tree != nullptr && tree->doc != nullptr ? static_cast<uint16_t>(tree->doc->slideCount) : 0;
  t.slideNumber = editor->slideNumber;
  t.mediaStatus = DM_SoundMediaStatus(editor, slide != nullptr ? slide->sound : nullptr);
  t.messageSize = editor->messageSize;
  t.durationFlag = slide != nullptr && slide->duration != 0 ? 1 : 0;
  t.attachment = tree != nullptr && tree->attachments != nullptr ? 1 : 0;
  // Outside edit mode the stored navigation flags stay untouched, as DM_NavigationFlags would just
  // return them.
  if (editor->mode == kDmEditMode) t.navigation = DM_NavigationFlags(editor);
}

uint32_t dm_FindExtractable(DmEditor* editor) {
  // An existing list stops a new search, so DM_ReleaseExtractList has to run before items can be
  // looked up again.
  if (editor->mode != kDmPlayMode || editor->display.extractList != nullptr || g_extract.find == nullptr) return 0;
  return g_extract.find(editor);
}

// The order matters: scrolling needs the cursor's new pixel place, and the title's navigation
// flags need its new line.
void DM_CursorHandler(DmEditor* editor) {
  DM_SetDisplayCursorPosition(editor, editor->cursorPosition, editor->lastEvent);
  DM_ScrollBasedOnCursorPos(editor);
  DM_SetTextBoundary(&editor->display, editor->layoutType, editor->layout.text);
  Rehighlight(editor);
  DM_RefreshTitleInfo(editor);
}
