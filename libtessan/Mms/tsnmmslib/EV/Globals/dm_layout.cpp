/*
 * Breaks slide text into positioned runs and places the image and text regions around them.
 * DM_CreateDisplayInfo drives a rebuild: font, region widths, region heights with the text layout
 * inside them, cursor, scroll bar, then the visible lines. Each step reads what the earlier ones
 * left in the display and layout records, so the order matters. Edit mode lays out a whole text at
 * once, while the other modes go one view at a time and resume from counters kept in the text
 * object. Those counters must match the run list whenever it is freed or extended.
 */
#include <algorithm>
#include <vector>

#include "libtessan/Mms/tsnmmslib/EV/Globals/dm_display.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

constexpr uint16_t kLineFeed = 0x0A;
constexpr uint16_t kCarriageReturn = 0x0D;
constexpr uint16_t kSpace = 0x20;
constexpr uint16_t kTab = 0x09;
constexpr uint16_t kMeasureText[] = {'A', 'B', 'C', 'D'};

bool IsBreakCharacter(uint16_t c) { return c == kSpace || c == kTab || c == kLineFeed || c == kCarriageReturn; }
// A space after one of these is no place to break, so the words on both sides of it stay on one
// line.
bool IsGlue(uint16_t c) { return c == kNoBreakSpace || c == kNonBreakingHyphen || c == kZeroWidthNoBreak; }

int TextWidth(const uint16_t* text, uint16_t count, const SmilTextObject* style) {
  if (count == 0) return 0;
  uint16_t w = 0;
  uint16_t h = 0;
  DM_TextMeasure(text, count, style, &w, &h);
  return w;
}

// The layout of one pass: the pen, the line and the tail of the run list.
struct Pass {
  DmEditor* editor;
  const SmilTextObject* style;
  const DmRegion* region;
  // The last line this pass may fill; UINT32_MAX in edit mode, where the pass runs to the end of
  // the text.
  uint32_t maxLine;
  uint32_t line;
  // The x position where the next run starts.
  int pen;
  // Set by a line feed and taken by the next run, so only the first run of a paragraph carries it.
  uint8_t paragraph;
  LLNode* tail;
  uint32_t status;
};

// The edge is inclusive: left 0 and width 176 give 175, the last pixel a run may cover.
int RightEdge(const DmRegion& r) { return r.left + r.width - 1; }

// Appends one run at the pen and moves the pen past it. The run points into the slide's text
// instead of copying it, so the text must outlive the run list.
bool AddRun(Pass& p, const uint16_t* text, uint16_t length) {
  DisplayInfo& d = p.editor->display;
  auto* seg = static_cast<TextSegment*>(MMS_MemMgr_Callocate(1, sizeof(TextSegment)));
  if (seg == nullptr) {
    p.status = EDmSegmentMemory;
    return false;
  }
  LLNode* node = CreateLLNode();
  if (node == nullptr) {
    MMS_MemMgr_Deallocate(seg);
    // The whole list goes, so the tail, which pointed into it, has to be cleared with it.
    DM_FreeSegments(&d);
    p.tail = nullptr;
    p.status = EDmSegmentMemory;
    return false;
  }
  seg->text = text;
  seg->length = length;
  seg->paragraph = p.paragraph;
  p.paragraph = 0;
  seg->line = static_cast<uint16_t>(p.line);
  seg->runDirection = kDmLeftToRight;
  seg->paragraphDirection = kDmLeftToRight;
  const int width = TextWidth(text, length, p.style);
  seg->x = static_cast<int16_t>(p.pen);
  p.pen += width;
  seg->y = static_cast<int16_t>(p.region->top + d.lineHeight * (static_cast<int>(p.line) - 1));
  StoreInfoIntoLLNode(node, seg);
  if (p.tail == nullptr) {
    d.segments = node;
  } else {
    InsertIntoLLNode(p.tail, node);
  }
  p.tail = node;
  return true;
}

// Breaks text[0, length) into runs from the pen; answers the characters
// laid out (fewer when the maximum line was passed or a run failed).
uint32_t BreakParagraph(Pass& p, const uint16_t* text, uint32_t length) {
  // Words are gathered while they fit and written as one run when the next does not. With the pen
  // at 0, a right edge of 99 and words 40, 50 and 30 pixels wide, the first two end at pixel 89
  // and the third would end at 119, so a run of 90 is written and the third word starts the next
  // line.
  const int right = RightEdge(*p.region);
  const DisplayInfo& d = p.editor->display;
  uint32_t runStart = 0;
  uint32_t pending = 0;
  int pendingWidth = 0;
  uint32_t i = 0;
  while (i < length) {
    uint32_t wordEnd;
    // A break character met at the start of a word, such as the second of two spaces, is a word by
    // itself.
    if (DM_IsBreakOpportunity(text, i)) {
      wordEnd = i + 1;
    } else {
      wordEnd = i + 1;
      while (wordEnd < length && !DM_IsBreakOpportunity(text, wordEnd)) ++wordEnd;
      if (wordEnd < length) ++wordEnd;  // the break character ends the word
    }
    const auto wordLength = static_cast<uint16_t>(wordEnd - i);
    const int wordWidth = TextWidth(text + i, wordLength, p.style);
    // The - 1 turns a width into the last pixel covered, to match the inclusive right edge.
    if (p.pen + pendingWidth + wordWidth - 1 <= right) {
      if (pending == 0) runStart = i;
      pending += wordLength;
      pendingWidth += wordWidth;
      i = wordEnd;
      continue;
    }
    if (pending > 0) {
      // The word that did not fit is not consumed: i stays, and the word is tried again on the new
      // line. On failure the answer is runStart, because the gathered characters were not laid
      // out.
      if (!AddRun(p, text + runStart, static_cast<uint16_t>(pending))) return runStart;
      pending = 0;
      pendingWidth = 0;
    } else {
      // The word is too wide even for an empty line, so it is split at the last character that
      // fits.
      uint16_t n = DM_FitCharacters(text + i, wordLength, right - p.pen + 1, d.averageCharWidth, p.style);
      // Without this the loop would never advance past such a character.
      if (n == 0) n = 1;  // a character wider than the region still goes on a line of its own
      if (!AddRun(p, text + i, n)) return i;
      i += n;
      // Returning before the line is advanced keeps p.line on the line just filled, so the next
      // paragraph does not skip one.
      if (i >= length) return i;
    }
    ++p.line;
    p.pen = p.region->left;
    if (p.line > p.maxLine) return i;
  }
  if (pending > 0 && !AddRun(p, text + runStart, static_cast<uint16_t>(pending))) return runStart;
  return length;
}

}  // namespace

// Large bold text gives 4 + 16 = 20. A textSize other than 0 or 2 sets no size bit.
uint8_t DM_TextStyle(const SmilTextObject* text) {
  if (text == nullptr) return 0;
  uint8_t style = 0;
  if (text->textSize == 0) style |= 8;
  if (text->textSize == 2) style |= 4;
  if (text->bold != 0) style |= 16;
  if (text->italic != 0) style |= 32;
  if (text->underline != 0) style |= 64;
  if (text->strikethrough != 0) style |= 128;
  return style;
}

// Null or empty text measures 0 x 0 without reaching the device. Either output may be null.
void DM_TextMeasure(const uint16_t* text, uint16_t count, const SmilTextObject* style, uint16_t* width,
                    uint16_t* height) {
  uint16_t w = 0;
  uint16_t h = 0;
  if (text != nullptr && count > 0) mms_DeviceOps().DeviceMMSTextMeasure(text, count, DM_TextStyle(style), &w, &h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

void DM_MeasureFont(DisplayInfo* info, const SmilTextObject* style) {
  uint16_t w = 0;
  uint16_t h = 0;
  DM_TextMeasure(kMeasureText, 4, style, &w, &h);
  info->lineHeight = h;
  // A rounded-down average, 30 / 4 = 7 for example. It may be 0; DM_FitCharacters uses it just as
  // a first guess.
  info->averageCharWidth = static_cast<uint16_t>(w / 4);
}

void DM_TakeClientRect(DisplayInfo* info) {
  MmsDeviceRect r{};
  mms_DeviceOps().DeviceMMSGetClientRect(&r);
  // The rectangle's edges are inclusive: top 0 and bottom 159 make a height of 160.
  info->viewHeight = static_cast<uint16_t>(r.bottom - r.top + 1);
  info->viewWidth = static_cast<uint16_t>(r.right - r.left + 1);
  info->viewTop = r.top;
  info->viewLeft = r.left;
}

// Frees nodes and runs but not the text they point into. The layout counters in the text object
// are not touched, so a caller that will lay out again has to reset them.
void DM_FreeSegments(DisplayInfo* info) {
  LLNode* node = info->segments;
  while (node != nullptr) {
    LLNode* next = node->next;
    MMS_MemMgr_Deallocate(node->info);
    MMS_MemMgr_Deallocate(node);
    node = next;
  }
  info->segments = nullptr;
}

bool DM_IsBreakOpportunity(const uint16_t* text, uint32_t index) {
  if (!IsBreakCharacter(text[index])) return false;
  return index == 0 || !IsGlue(text[index - 1]);
}

uint16_t DM_FitCharacters(const uint16_t* text, uint16_t count, int width, uint16_t averageWidth,
                          const SmilTextObject* style) {
  if (width <= 0 || count == 0) return 0;
  // The average gives a starting count that is then corrected by measuring. For a width of 50 and
  // an average of 7 it starts at 7 characters: if they measure 46 the count grows while one more
  // still fits, and if they measure 55 it shrinks. An average of 0 starts from nothing.
  int n = averageWidth == 0 ? 0 : std::min<int>(count, width / averageWidth);
  int w = TextWidth(text, static_cast<uint16_t>(n), style);
  if (w == width) return static_cast<uint16_t>(n);
  if (w < width) {
    while (n < count && TextWidth(text, static_cast<uint16_t>(n + 1), style) <= width) ++n;
    return static_cast<uint16_t>(n);
  }
  while (n > 0) {
    --n;
    if (TextWidth(text, static_cast<uint16_t>(n), style) < width) return static_cast<uint16_t>(n);
  }
  return 0;
}

// With `fromCursor` the old runs are dropped and the layout starts at the first character. Without
// it, edit mode just answers the stored count, while the other modes add the next view's lines
// behind the existing runs. The region's left, top and width must be set beforehand, since runs
// take their positions from them.
uint32_t DM_SetTextNode(DmEditor* editor, SmilSlide* slide, const DmRegion& region, bool fromCursor,
                        uint16_t* lineCount) {
  DisplayInfo& d = editor->display;
  SmilTextObject* t = slide != nullptr ? slide->text : nullptr;
  *lineCount = 0;
  // The counters are zeroed with the runs, so an empty text never looks partly laid out.
  if (t == nullptr || t->text == nullptr || t->charCount <= 0) {
    if (fromCursor) DM_FreeSegments(&d);
    if (t != nullptr) {
      t->lineCount = 0;
      t->charsLaidOut = 0;
      t->linesLaidOut = 0;
    }
    return 0;
  }
  const auto length = static_cast<uint32_t>(t->charCount);
  const bool play = editor->mode != kDmEditMode;
  if (!play && !fromCursor) {
    *lineCount = t->lineCount;
    return 0;
  }
  // A view of 160 with lines of 15 takes 160 / 15 + 1 = 11, the extra line covering the one cut
  // off at the bottom. A line height of 0 counts as one line instead of dividing by it.
  const uint32_t perView = d.lineHeight == 0 ? 1 : d.viewHeight / d.lineHeight + 1;
  Pass p{editor, t, &region, UINT32_MAX, 1, region.left, 0, nullptr, 0};
  if (fromCursor) {
    DM_FreeSegments(&d);
    t->charsLaidOut = 0;
    t->linesLaidOut = 0;
  }
  if (play) {
    p.maxLine = t->linesLaidOut + perView;
    p.line = t->linesLaidOut + 1u;
  }
  if (t->charsLaidOut >= length) {
    *lineCount = t->lineCount;
    return 0;
  }
  // New runs are linked behind the last existing one, which has to be found again because the list
  // keeps no tail between passes.
  for (LLNode* n = d.segments; n != nullptr; n = n->next) p.tail = n;

  const uint16_t* text = t->text;
  uint32_t k = t->charsLaidOut;
  bool first = true;
  while (k < length && p.line <= p.maxLine) {
    if (text[k] == kLineFeed) {
      // When a pass opens on a line feed, p.line is already the line to fill and must not move
      // again.
      if (!first) {
        if (p.line + 1 > p.maxLine) break;
        ++p.line;
      }
      ++k;
      p.paragraph = 1;
      p.pen = region.left;
    }
    first = false;
    uint32_t end = k;
    while (end < length && text[end] != kLineFeed) ++end;
    if (end == k) {
      if (p.paragraph != 0 && !AddRun(p, text + k, 0)) break;
      p.paragraph = 0;
      continue;
    }
    const uint32_t done = BreakParagraph(p, text + k, end - k);
    const bool whole = done == end - k;
    k += done;
    if (p.status != 0 || !whole) break;
  }
  // The next pass resumes at this character.
  t->charsLaidOut = k;
  const uint32_t lastLine = p.line;
  if (!play || k >= length) {
    t->lineCount = static_cast<uint16_t>(lastLine);
    t->linesLaidOut = static_cast<uint16_t>(lastLine);
  } else {
    const uint32_t done = lastLine > 1 ? lastLine - 1 : 1;
    // The rest of the text is estimated from the average so far: 300 characters in 10 lines are 30
    // a line, so 700 more need 24 lines when rounded up, and the count becomes 34. It turns exact
    // once the last character is laid out.
    uint32_t perLine = k / done;
    if (perLine == 0) perLine = 1;
    t->linesLaidOut = static_cast<uint16_t>(done);
    t->lineCount = static_cast<uint16_t>(done + (length - k + perLine - 1) / perLine);
  }
  *lineCount = t->lineCount;
  return p.status;
}

void DM_SetTextBoundary(DisplayInfo* info, uint32_t layoutType, const DmRegion& textRegion) {
  const int32_t s = info->scrollPosition;
  const int32_t h = info->viewHeight;
  const int32_t c = info->lineHeight;
  const int32_t n = info->lineCount;
  // The text's offset below the top of the content, which is the image height when the image comes
  // first.
  const int32_t o = textRegion.top - info->viewTop;
  info->firstVisibleLine = 0;
  info->lastVisibleLine = 0;
  if (n == 0 || c == 0) return;
  if (layoutType == kDmImageFirst) {
    if (s + h < o) return;
    // The text starts inside the view. With an offset of 60, a view of 160, lines of 15 and no
    // scroll, the last visible line is (160 - 60) / 15 + 1 = 7, or the last line there is.
    if (o >= s) {
      info->firstVisibleLine = 1;
      info->lastVisibleLine = static_cast<uint16_t>(std::min(n, (s + h - o) / c + 1));
      return;
    }
  } else if (s >= n * c + o) {
    return;
  }
  // The text's start has scrolled off: at position 35 with lines of 15 and no offset, the first
  // visible line is 35 / 15 + 1 = 3. A first line past the end leaves both bounds 0, which
  // DM_IsTextVisible reads as no text showing.
  const int32_t first = (s - o) / c + 1;
  if (first > n || first < 1) return;
  info->firstVisibleLine = static_cast<uint16_t>(first);
  info->lastVisibleLine = static_cast<uint16_t>(std::min(n, first + h / c));
}

int DM_IsTextVisible(const DisplayInfo* info) { return info->firstVisibleLine != 0 && info->lastVisibleLine != 0; }

void DM_SetLayoutRegionTypeWidth(DmEditor* editor) {
  // Without a slide the previous layout type and widths stay. DM_CreateDisplayInfo sets playSlide
  // before calling this, in edit mode as well.
  if (editor->display.playSlide == nullptr) return;
  editor->layoutType = editor->objectOrder == kDmImageFirstOrder ? kDmImageFirst : kDmTextFirst;
  editor->layout.text.width = editor->layout.contentWidth;
  editor->layout.image.width = editor->layout.contentWidth;
}

// Needs the widths and layout type from DM_SetLayoutRegionTypeWidth and the line height from
// DM_MeasureFont. With `max` set no text is laid out, so the line count kept in the display does
// not change.
uint32_t DM_SetLayoutRegionHeight(DmEditor* editor, uint8_t max) {
  DisplayInfo& d = editor->display;
  DmLayout& l = editor->layout;
  SmilSlide* slide = editor->mode == kDmEditMode ? editor->cursorSlide : d.playSlide;
  const int32_t v = d.viewHeight;
  int32_t image = slide != nullptr && slide->image != nullptr ? slide->image->scaledHeight : 0;
  if (max != 0) {
    uint16_t h = 0;
    uint16_t w = 0;
    DM_GetImageMaxScaledHeightWidth(editor, &h, &w);
    image = h;
  }
  l.text.left = d.viewLeft;
  l.image.left = d.viewLeft;
  l.text.top = d.viewTop;
  // Set before the text is laid out, because each run stores a y position counted from the
  // region's top.
  if (editor->layoutType == kDmImageFirst) l.text.top = static_cast<int16_t>(d.viewTop + image);
  uint16_t lines = 0;
  uint32_t status = 0;
  if (max == 0) {
    status = DM_SetTextNode(editor, slide, l.text, true, &lines);
    d.lineCount = lines;
  }
  int32_t text = lines * d.lineHeight;
  l.boundary = DmRegion{0, l.contentWidth, 0, d.viewLeft};
  if (editor->layoutType == kDmImageFirst) {
    // The content is at least one view high, and the spare height goes to the lower region. A view
    // of 160 with an image of 60 and text of 45 gives the text region 100 here; with the text
    // first, the image region gets 115.
    const int32_t content = std::max(v, text + image);
    l.contentHeight = static_cast<int16_t>(content);
    l.image.top = d.viewTop;
    l.image.height = static_cast<int16_t>(image);
    l.text.height = static_cast<int16_t>(content - image);
    if (lines > 0) l.boundary.top = static_cast<int16_t>(image);
  } else {
    // While editing, an empty text keeps the height of one line above the image.
    if (text == 0 && editor->mode == kDmEditMode) text = d.lineHeight;
    const int32_t content = std::max(v, text + image);
    l.contentHeight = static_cast<int16_t>(content);
    l.text.height = static_cast<int16_t>(text);
    l.image.top = static_cast<int16_t>(d.viewTop + text);
    l.image.height = static_cast<int16_t>(content - text);
    if (image > 0) l.boundary.top = static_cast<int16_t>(text);
  }
  return status;
}

uint32_t DM_CreateDisplayInfo(DmEditor* editor) {
  DisplayInfo& d = editor->display;
  if (editor->tree == nullptr) return EDmNoMessageTree;
  // A height of 0 means the view has not been measured yet. The extractable record is released
  // before the new view is taken.
  if (d.viewReset != 0 || d.viewHeight == 0) {
    DM_ReleaseExtractList(&d);
    DM_TakeClientRect(&d);
    editor->layout.contentWidth = static_cast<int16_t>(d.viewWidth);
    editor->layout.contentHeight = static_cast<int16_t>(d.viewHeight);
  }
  if (editor->mode == kDmEditMode) d.playSlide = editor->cursorSlide;
  SmilSlide* slide = d.playSlide;
  if (slide == nullptr) {
    DM_FreeSegments(&d);
    d.lineCount = 0;
    mms_DeviceOps().DeviceMMSClearOffscreenBuffer();
    DM_RefreshTitleInfo(editor);
    return 0;
  }
  // An edit slide whose image went or changed drops the old picture's data;
  // its lines are laid out again and a new or changed image is measured
  // and scaled by the device layer's rule.
  if (editor->mode == kDmEditMode && editor->imageLayoutState != kDmImageLaidOut) {
    // The state is read and then set to laid out, so one change of the image is handled once and
    // later rebuilds keep the picture's data.
    const uint32_t state = editor->imageLayoutState;
    if (state == kDmImageRemoved || state == kDmImageReplaced) FreeImageData(editor);
    DM_FreeSegments(&d);
    editor->imageLayoutState = kDmImageLaidOut;
    if (state != kDmImageRemoved && slide->image != nullptr) {
      DM_SetCurrentImageHeightWidth(editor);
      const uint32_t scaled = DM_ApplyImageScalingRule(editor);
      if (scaled != 0) return scaled;
    }
  }
  // The line height has to be current before the heights are worked out, as it sets both the run
  // positions and the lines per view.
  DM_MeasureFont(&d, slide->text);
  DM_SetLayoutRegionTypeWidth(editor);
  const uint32_t status = DM_SetLayoutRegionHeight(editor);
  if (status != 0) return status;
  // The cursor bar is placed on the runs, so it follows the layout.
  if (editor->mode == kDmEditMode) DM_SetDisplayCursorPosition(editor, editor->cursorPosition, editor->lastEvent);
  DM_ClearHighlight(&d);
  DM_EnableAndSetScrollBarInfo(editor);
  // The scroll bar narrows the client area (and its end widens it): the
  // slide is laid out again in the new width.
  if (d.scrollable != 0) {
    mms_DeviceOps().DeviceEnableScroll();
  } else {
    mms_DeviceOps().DeviceDisableScroll();
  }
  // Kept to notice whether switching the scroll bar changed the client width.
  const uint16_t width = d.viewWidth;
  DM_TakeClientRect(&d);
  if (d.viewWidth != width) {
    editor->layout.contentWidth = static_cast<int16_t>(d.viewWidth);
    // Images come before the regions again, since a new scaled height moves the text.
    const uint32_t scaled = DM_ApplyImageScalingRule(editor);
    if (scaled != 0) return scaled;
    DM_SetLayoutRegionTypeWidth(editor);
    const uint32_t again = DM_SetLayoutRegionHeight(editor);
    if (again != 0) return again;
    if (editor->mode == kDmEditMode) DM_SetDisplayCursorPosition(editor, editor->cursorPosition, editor->lastEvent);
    DM_EnableAndSetScrollBarInfo(editor);
  }
  // Scrolling to the cursor may move the scroll position, from which the visible lines below are
  // worked out.
  if (editor->mode == kDmEditMode) DM_ScrollBasedOnCursorPos(editor);
  DM_SetTextBoundary(&d, editor->layoutType, editor->layout.text);
  // The result is held until the title has been refreshed, so a failure here still leaves the
  // title up to date.
  const uint32_t found = dm_FindExtractable(editor);
  DM_RefreshTitleInfo(editor);
  return found;
}

uint32_t DM_ResizeScreen(DmEditor* editor, uint8_t keep) {
  DisplayInfo& d = editor->display;
  SmilSlide* slide = editor->mode == kDmEditMode ? editor->cursorSlide : d.playSlide;
  DM_MeasureFont(&d, slide != nullptr ? slide->text : nullptr);
  DM_TakeClientRect(&d);
  editor->layout.contentWidth = static_cast<int16_t>(d.viewWidth);
  editor->layout.contentHeight = static_cast<int16_t>(d.viewHeight);
  const uint8_t previous = d.viewReset;
  // viewReset is borrowed for this one rebuild and put back afterwards. A value of 1 makes
  // DM_CreateDisplayInfo release the extractable record and take the view again.
  d.viewReset = keep == 1 ? 1 : 0;
  DM_FreeSegments(&d);
  if (slide != nullptr && slide->text != nullptr) {
    // The runs are gone, so the counters must say that nothing is laid out. This matters most when
    // the editor is suspended and no rebuild follows.
    slide->text->charsLaidOut = 0;
    slide->text->linesLaidOut = 0;
  }
  const uint32_t status = editor->suspended != 0 ? 0 : DM_CreateDisplayInfo(editor);
  d.viewReset = previous;
  // Play mode laid out the first view again: the views down to the one
  // scrolled to follow, and a position past the new end is pulled back.
  if (status == 0 && editor->suspended == 0 && editor->mode != kDmEditMode && slide != nullptr &&
      slide->text != nullptr) {
    // At scroll position 300 with a view of 160, the text has to reach 460: with lines of 15 and
    // no image above, views are added until at least 31 lines are laid out. The loop also ends
    // when there is no more text to add.
    const int32_t wanted = d.scrollPosition + d.viewHeight;
    while (editor->layout.text.top - d.viewTop + slide->text->linesLaidOut * d.lineHeight < wanted &&
           DM_LayOutNextView(editor)) {
    }
    // With content of 400 and a view of 160 the furthest position is 240, so 300 is pulled back to
    // 240. Content shorter than the view gives 0.
    const int32_t limit = std::max<int32_t>(0, editor->layout.contentHeight - d.viewHeight);
    if (d.scrollPosition > limit) d.scrollPosition = limit;
    DM_SetTextBoundary(&d, editor->layoutType, editor->layout.text);
  }
  return status;
}

uint32_t DM_SetTextNumOfLines(DmEditor* editor) {
  const LLNode* n = editor->tree != nullptr && editor->tree->doc != nullptr ? editor->tree->doc->slideList : nullptr;
  const uint32_t mode = editor->mode;
  // Edit mode makes the layout run through each whole text, so the stored counts are exact and not
  // estimates. The real mode is put back after the loop, also when a slide fails.
  editor->mode = kDmEditMode;
  uint32_t status = 0;
  for (; n != nullptr && status == 0; n = n->next) {
    auto* slide = static_cast<SmilSlide*>(n->info);
    uint16_t lines = 0;
    if (slide != nullptr) status = DM_SetTextNode(editor, slide, editor->layout.text, true, &lines);
  }
  editor->mode = mode;
  // Only the last slide's runs are left by now. The display holds none after this, so a layout
  // must follow before the text can be shown.
  DM_FreeSegments(&editor->display);
  return status;
}

// Reads the stored counts without laying anything out, so a text laid out only in part contributes
// its estimate.
uint16_t DM_GetTextMaxNumOfLines(const DmEditor* editor) {
  uint16_t most = 0;
  const LLNode* n = editor->tree != nullptr && editor->tree->doc != nullptr ? editor->tree->doc->slideList : nullptr;
  for (; n != nullptr; n = n->next) {
    const auto* slide = static_cast<const SmilSlide*>(n->info);
    if (slide != nullptr && slide->text != nullptr) most = std::max(most, slide->text->lineCount);
  }
  return most;
}

uint32_t DM_GetCharacterDirection(uint16_t) { return kDmLeftToRight; }
uint32_t DM_GetDefaultTextDirection() { return 0; }

// The first character that has a direction decides, and kDmStrongArabic counts as right to left.
// Null or empty text takes the default, which is left to right because DM_GetDefaultTextDirection
// does not answer 1.
uint32_t DM_GetMessageDirection(const uint16_t* text, uint32_t count) {
  for (uint32_t k = 0; text != nullptr && k < count; ++k) {
    const uint32_t c = DM_GetCharacterDirection(text[k]);
    if (c == kDmLeftToRight || c == kDmRightToLeft) return c;
    if (c == kDmStrongArabic) return kDmRightToLeft;
  }
  return DM_GetDefaultTextDirection() == 1 ? kDmRightToLeft : kDmLeftToRight;
}

uint32_t DM_GetParagraphDirection(const DisplayInfo* info, const uint16_t* text, uint32_t count) {
  if (text == nullptr || count == 0) return info->paragraphDirection == kDmLeftToRight ? kDmLeftToRight : kDmRightToLeft;
  return DM_GetMessageDirection(text, count);
}

void DM_ResolveWeakCharacters(uint32_t count, uint32_t* classes, uint32_t startClass) {
  uint32_t run = startClass;
  for (uint32_t k = 0; k < count; ++k) {
    switch (classes[k]) {
      case 1:
        classes[k] = run == kDmStrongArabic ? kDmRightToLeft : kDmLeftToRight;
        break;
      case 2:
        classes[k] = kDmRightToLeft;
        break;
      case kDmStrongArabic:
        classes[k] = kDmRightToLeft;
        // Class 1 entries after this one turn right to left: with start class 3, the classes 1, 5,
        // 1 become 3, 4, 4.
        run = kDmStrongArabic;
        break;
      case kDmLeftToRight:
      case kDmRightToLeft:
        classes[k] = run;
        break;
      // Neutral entries (0) pass through unchanged for DM_ResolveNeutralCharacters.
      default:
        break;
    }
  }
}

void DM_ResolveNeutralCharacters(uint32_t count, uint32_t* classes, uint32_t embedding) {
  if (count == 0) return;
  // Neighbours are read from this copy, so a neutral resolved earlier does not influence the next
  // one. With embedding 4, the classes 3, 0, 3 become 3, 3, 3, but 3, 0, 0, 3 become 3, 4, 4, 3,
  // since each neutral there has a neutral neighbour.
  std::vector<uint32_t> before(classes, classes + count);
  for (uint32_t k = 0; k < count; ++k) {
    if (before[k] != 0) continue;
    // The ends lack a neighbour on one side, and the reads below would leave the array.
    if (k == 0 || k + 1 == count) {
      classes[k] = embedding;
      continue;
    }
    const uint32_t a = before[k - 1];
    const uint32_t b = before[k + 1];
    classes[k] = (a == b && (a == kDmLeftToRight || a == kDmRightToLeft)) ? a : embedding;
  }
}
