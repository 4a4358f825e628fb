/*
 * Draws a view's visible lines, selection, cursor and scroll state, and keeps its cursor blink,
 * picture animation and melody going. Render_Display branches on the render mode: a full redraw
 * reads items from the display manager, while the two timer modes touch only the cursor or the
 * cursor's picture. Those ticks rely on the cursor item and line position that the last full
 * redraw stored in the render record. Render_TimerExpired picks the mode by comparing the expired
 * handle with the stored ones, where 0 means no timer. Render_Size walks the same items without
 * drawing, to work out scroll extents.
 */
#include "libtessan/Sms/tsnsmslib/display/render.h"

#include <algorithm>
#include <cstring>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/display/view.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

namespace {

constexpr uint16_t kGap = 2;

const TsnDeviceOps& Dev() { return tsn_DeviceOps(); }

// Null or empty text gives width and height 0 without asking the device.
uint16_t MeasureWidth(const uint16_t* text, uint16_t count, uint8_t font, uint16_t* height = nullptr) {
  uint16_t w = 0, h = 0;
  if (text != nullptr && count > 0) Dev().DeviceTextMeasure(text, count, font, &w, &h);
  if (height != nullptr) *height = h;
  return w;
}

void Invert(int32_t x, int32_t y, int32_t height, int32_t width) {
  // Sizes of zero or less stop here, because the casts below would turn a negative one into a huge
  // unsigned extent.
  if (height <= 0 || width <= 0) return;
  const DeviceRegion r{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(height),
                       static_cast<uint16_t>(width)};
  Dev().DeviceInvertRegion(&r);
}

// An inverted column from (c, y1) to (c, y2).
void Column(int32_t c, int32_t y1, int32_t y2) { Invert(c, y1, y2 - y1 + 1, 1); }

// Rows are packed without padding and only the whole frame is rounded up to a byte: 10 x 3 pixels
// at 1 bit take 30 bits, so 4 bytes.
uint32_t FrameBytes(const DisplayPicture& p, uint16_t width) {
  return (static_cast<uint32_t>(width) * p.height * p.bitsPerPixel + 7) / 8;
}

// The picture's own width (an item carries its laid-out width).
uint16_t PictureWidth(const DisplayItem& item) {
  // The bitmap's real width is needed to find rows and frames in the data; the laid-out width may
  // be smaller and would give wrong offsets.
  const DLElement* e = item.element;
  if (e != nullptr && e->kind == kDLPicture && e->tag != nullptr) return e->tag->media.width;
  return item.picture.width;
}

uint16_t TopLine(const DisplayView* v) { return v->view.topLine == kDLNoLine ? 0 : v->view.topLine; }

// Draws the picture of `item` at (x, y), frame `frame`; cut to the laid-out
// width row by row when it is wider, rows below the view left out.
EngineResult DrawPicture(const DisplayView* v, const DisplayItem& item, int32_t x, int32_t y, uint16_t frame) {
  const DisplayPicture& p = item.picture;
  if (p.data == nullptr || p.height == 0) return kEngineOk;
  const uint16_t width = PictureWidth(item);
  const uint8_t* data = p.data + static_cast<uint32_t>(frame) * FrameBytes(p, width);
  const DevicePoint at{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  if (item.width >= width) {
    return DL_DrawPicture(at, DeviceBitmap{p.height, width, data, p.bitsPerPixel});
  }
  // Rows are not byte-aligned, so a cut picture can't be drawn by just lowering its width. Each
  // row is copied out to a byte boundary and drawn as a bitmap one row high.
  for (uint16_t row = 0; row < p.height && y + row < v->view.height; ++row) {
    // One row: the copy covers rows [row, row + 1).
    DeviceBitmap one{static_cast<uint16_t>(row + 1), width, data, p.bitsPerPixel};
    if (Render_OffsetRawBits(row, &one) != kEngineOk) return kEngineOutOfMemory;
    // Narrowed only after the copy, since Render_OffsetRawBits computes the row's bit offset from
    // the full width.
    one.width = item.width;
    const DevicePoint rat{static_cast<int16_t>(x), static_cast<int16_t>(y + row)};
    const EngineResult r = DL_DrawPicture(rat, one);
    // The row copy belongs to this loop and is released before the result is tested, so a failed
    // draw does not leak it.
    MemMgr_Deallocate(const_cast<uint8_t*>(one.data));
    if (r != kEngineOk) return r;
  }
  return kEngineOk;
}

// The right edge of the character at `offset` of a text run.
int32_t CharRight(const DisplayItem& item, uint16_t offset) {
  if (item.length == 0) return item.x;
  const uint16_t n = std::min<uint16_t>(static_cast<uint16_t>(offset + 1), item.length);
  return item.x + MeasureWidth(item.text, n, item.format);
}

// The selection starts after the character at start.offset and includes the one at end.offset:
// with offsets 2 and 5 in one run, characters 3, 4 and 5 are inverted. A start index of 0 lies
// before the first element, so that element is then inverted from its left edge.
void InvertSelected(const DisplayItem& item, int32_t y, const DisplayPosition& start, const DisplayPosition& end) {
  const uint16_t index = item.index;
  const uint16_t first = start.element != nullptr ? start.element->index : 0;
  const uint16_t last = end.element != nullptr ? end.element->index : 0;
  if (index == 0 || index < first || index > last || item.kind == kDLEof) return;
  const bool text = item.kind == kDLText;
  if (!text && index == first && first != 0) {
    // The selection begins after this object.
    Invert(item.x + item.width, y, item.height, 1);
    return;
  }
  int32_t from = item.x;
  int32_t to = item.x + item.width;
  if (text && index == first && first != 0) from = CharRight(item, start.offset);
  if (text && index == last) to = CharRight(item, end.offset);
  // At least one pixel column is inverted, so an empty selection still shows.
  Invert(from, y, item.height, std::max<int32_t>(to - from, 1));
}

// The view whose media play, for the tag manager's stop before it drops a
// co-located sound.
DisplayView* g_playing = nullptr;

// The hook takes no view, so the view to stop comes from g_playing; null means nothing is playing.
void StopPlaying() {
  if (g_playing != nullptr) Render_StopMediaPlaying(g_playing);
}

void CancelMelody(DisplayView* v) {
  if (v->render.melody != 0) {
    Dev().DeviceCancelMelody();
    v->render.melody = 0;
  }
}

void KillAnimation(DisplayView* v) {
  if (v->render.animTimer != 0) {
    Dev().DeviceKillTimer(v->render.animTimer);
    v->render.animTimer = 0;
  }
}

// The BOF cursor: before the first tag.
void DrawBofCursor(DisplayView* v) {
  const DLElement* one = DisplayMgr_GetDLElement(v, 1);
  const TInfo* first = v->tags != nullptr && v->tags->list != nullptr ? v->tags->list->first : nullptr;
  if (one == nullptr || one->valid == 0 || one->kind == kDLEof || one->line > 0) {
    const uint8_t alignment = TagManager_GetAlignment(v->tags, first);
    int32_t c = 2;
    if (alignment == 1) c = v->view.width / 2;
    if (alignment == 2) c = v->view.width - 2;
    static constexpr uint16_t kLg[2] = {'l', 'g'};
    uint16_t h = 0;
    MeasureWidth(kLg, 2, v->tags != nullptr ? v->tags->formatByte : 0, &h);
    Column(c, 0, h);
    return;
  }
  // The column stands one pixel left of element 1 and starts one pixel above it: x 10, y 3, height
  // 12 and no top offset give column 9 from 2 to 15.
  const int32_t c = std::max<int32_t>(one->x - 1, 0);
  const int32_t bottom = one->height + one->y - v->view.topOffset;
  Column(c, std::max<int32_t>(bottom - one->height - 1, 0), bottom);
}

// The text cursor is drawn by inverting pixels, so a second call with the same state removes it;
// blinking depends on this.
void DrawCursor(DisplayView* v) {
  RenderRecord& r = v->render;
  const DisplayItem& ci = r.cursorItem;
  r.flags ^= kRenderCursorDrawn;
  const bool at_bof = v->cursor.element == nullptr || v->cursor.element->index == 0;
  switch (v->cursorMode) {
    case kCursorText: {
      if (at_bof) {
        DrawBofCursor(v);
        return;
      }
      if (r.cursorLineY == kDLNoLine) return;
      const int32_t y = r.cursorLineY + ci.y - v->view.topOffset;
      if (ci.kind == kDLText) {
        const uint16_t* text = ci.text;
        // The cursor stands behind the character at cursorOffset, so offset 2 measures three
        // characters. An empty run measures one character only to get a height.
        const uint16_t count = ci.length != 0 ? std::min<uint16_t>(static_cast<uint16_t>(r.cursorOffset + 1), ci.length) : 1;
        uint16_t h = 0;
        const uint16_t w = MeasureWidth(text, count, ci.format, &h);
        int32_t c = ci.x + (ci.length != 0 ? w : 0);
        if (ci.length == 0 && c != 0) c -= 1;
        Column(c, y, y + h - 1);
      } else {
        Column(ci.x + ci.width + 1, std::max<int32_t>(y - 1, 0), y + ci.height + 1);
      }
      return;
    }
    case kCursorFocus: {
      if (ci.kind != kDLPicture || r.cursorLineY == kDLNoLine) return;
      const int32_t y = r.cursorLineY + ci.y - v->view.topOffset;
      // The frame starts two pixels outside the picture, held at 0 so that it does not begin off
      // the screen.
      DevicePoint from{static_cast<int16_t>(std::max<int32_t>(ci.x - 2, 0)), static_cast<int16_t>(std::max<int32_t>(y - 2, 0))};
      DevicePoint to{static_cast<int16_t>(ci.x + ci.width + 1), static_cast<int16_t>(y + ci.height + 1)};
      Dev().DeviceDrawFocusLine(&from, &to);
      return;
    }
    case kCursorSelecting:
      if ((v->tags == nullptr || v->tags->cursor.tag == nullptr || v->anchorTag.tag == nullptr) && TopLine(v) == 0) {
        DrawBofCursor(v);
      }
      return;
    default: return;
  }
}

// Draws the visible lines; `*sounded` tells whether a drawn picture carried
// a sound reference.
EngineResult DrawLines(DisplayView* v) {
  DisplayPosition start{}, end{};
  if (v->selecting != 0) {
    const EngineResult r = View_GetSelectCursors(v, &start, &end);
    if (r != kEngineOk) return r;
  }
  RenderRecord& rr = v->render;
  ViewWindow& w = v->view;
  DL_ClearDisplay();
  const uint16_t top = TopLine(v);
  if (top > 0 || w.topOffset != 0) rr.scrollState |= kRenderContentAbove;
  // The lines up to and including the top line laid out.
  uint16_t ignored = 0;
  EngineResult r = DisplayMgr_GetLineHeight(v, top, &ignored);
  // A missing top line is not an error here; reading goes on with the lines there are.
  if (r != kEngineOk && r != kEngineNoSuchLine) return r;
  DisplayMgr_SetAtLineStart(v, top);
  DisplayMgr_SetReadForward(v);
  int32_t line_y = 0;
  uint16_t line = top;
  uint16_t wide = 0, narrow = 0;
  bool sounded = false;
  // The bound ends the loop even if the reads never deliver an end item.
  for (int guard = 0; guard < 0x10000; ++guard) {
    DisplayItem item{};
    r = DisplayMgr_Read(v, &item);
    if (r != kEngineOk) return r;
    // Index 0 is the start marker, and items of lines above the top one must not add to line_y.
    if (item.index == 0 || item.line < top) continue;
    if (item.line != line) {
      // A line is as high as its tallest item with a width; zero-width items count only when it
      // has no other. Heights 12 and 16 beside a zero-width 20 advance by 16 + 2 = 18.
      line_y += (wide != 0 ? wide : narrow) + kGap;
      wide = narrow = 0;
      line = item.line;
      // In a view 64 high with no top offset, a line starting at 62 is still drawn and one
      // starting at 63 is not.
      if (line_y - w.topOffset + kGap > w.height) {
        rr.scrollState |= kRenderContentBelow;
        break;
      }
    }
    if (item.width != 0) wide = std::max(wide, item.height);
    else narrow = std::max(narrow, item.height);
    const int32_t x = item.x;
    const int32_t y = line_y + item.y - w.topOffset;
    if (item.kind == kDLText) {
      if (item.length != 0) {
        const DevicePoint at{static_cast<int16_t>(x), static_cast<int16_t>(y)};
        Dev().DeviceDrawText(&at, item.text, item.length, item.format);
        if (item.element->highlight == 1) {
          Invert(x, y, item.height, item.width);
        } else if (item.element->highlight == 2) {
          Invert(x, y, 1, item.width);
          Invert(x, y + item.height - 1, 1, item.width);
          Invert(x + item.width, y, item.height, 1);
        }
      }
    } else if (item.kind == kDLPicture) {
      // Only the picture at the cursor is animated; all others show frame 0.
      const uint16_t frame = item.index == rr.cursorItem.index ? rr.frame : 0;
      r = DrawPicture(v, item, x, y, frame);
      if (r != kEngineOk) return r;
      if (item.sound.kind != 0) sounded = true;
    }
    // Must follow the item's own drawing, because it inverts the pixels already on the display.
    if (v->selecting != 0) InvertSelected(item, y, start, end);
    if (item.kind == kDLEof) break;
  }
  // A melody may go on only while some drawn picture carries a sound.
  if (!sounded) CancelMelody(v);
  return kEngineOk;
}

// Draws the cursor's picture again (animation tick); true when drawn.
bool RedrawCursorPicture(DisplayView* v, EngineResult* result) {
  // Draws over the old frame at the stored position, without clearing or laying out anything.
  // False means nothing was drawn or drawing failed, and *result is set only if drawing was tried.
  const RenderRecord& r = v->render;
  const DisplayItem& ci = r.cursorItem;
  if (ci.kind != kDLPicture || r.cursorLineY == kDLNoLine) return false;
  const int32_t y = r.cursorLineY + ci.y - v->view.topOffset;
  *result = DrawPicture(v, ci, ci.x, y, r.frame);
  return *result == kEngineOk;
}

void SendScrollState(const DisplayView* v) { DL_DrawScrollBar(static_cast<int32_t>(v->render.scrollState)); }

EngineResult FullRedraw(DisplayView* v) {
  RenderRecord& r = v->render;
  // Kept before DisplayMgr_GetCursor overwrites the stored item, to tell below whether the cursor
  // has moved to another one.
  const uint16_t before = r.cursorItem.index;
  const DLElement* before_element = r.cursorItem.element;
  r.cursorOffset = DisplayMgr_GetCursor(v, &r.cursorItem);
  r.cursorLineY = v->cursorLineTop;
  const bool changed = r.cursorItem.index != before || r.cursorItem.element != before_element;
  if (r.cursorItem.index != before) r.frame = 0;
  if (v->cursorMode == kCursorHidden) Render_StopMediaPlaying(v);
  r.scrollState = 0;
  EngineResult result = DrawLines(v);
  if (result == kEngineOk) {
    // DrawLines has cleared the display and the cursor with it, so the flag is reset before
    // DrawCursor toggles it.
    r.flags &= static_cast<uint8_t>(~kRenderCursorDrawn);
    DrawCursor(v);
    // Media start only when the cursor item changed; a redraw in place would otherwise restart the
    // melody and animation each time.
    if (changed) Render_StartMediaPlaying(v);
    Render_StartCursorBlinking(v);
  }
  // The scroll state is sent even after a failed draw, but the screen is refreshed only after a
  // good one.
  SendScrollState(v);
  if (result == kEngineOk) Dev().DeviceRefreshScreen();
  return result;
}

EngineResult AnimationTick(DisplayView* v) {
  RenderRecord& r = v->render;
  // The expired handle is forgotten first, so nothing later kills a timer that has already run
  // out. A further frame needs the new timer made below.
  r.animTimer = 0;
  EngineResult result = kEngineOk;
  bool drawn = false;
  const DisplayItem& ci = r.cursorItem;
  if (ci.kind == kDLPicture && ci.picture.frames > 1) {
    const uint16_t frames = ci.picture.frames;
    r.frame = static_cast<uint16_t>(r.frame + 1 >= frames ? 0 : r.frame + 1);
    bool goes_on = true;
    // A pass is counted on reaching the last frame. With 3 frames and repeat 2 the frames run 0,
    // 1, 2, 0, 1, 2 and stay on 2; a repeat of 0 never ends.
    if (r.frame == frames - 1) {
      if (r.repeat == 1) goes_on = false;
      else if (r.repeat > 1) --r.repeat;
    }
    if (goes_on) r.animTimer = Dev().DeviceCreateTimer(ci.picture.frameTime, 0);
    drawn = RedrawCursorPicture(v, &result);
  }
  SendScrollState(v);
  if (drawn) Dev().DeviceRefreshScreen();
  return result;
}

}  // namespace

void Render_Preset(DisplayView* v) {
  RenderRecord& r = v->render;
  // Handles are zeroed, not killed, so a view with running timers or a melody has to be stopped
  // before it is preset.
  std::memset(&r, 0, sizeof r);
  // With this kind the animation and media paths find no picture until a full redraw fills the
  // item in.
  r.cursorItem.kind = kDLFree;
  if (g_playing == v) g_playing = nullptr;
  TagManager_SetStopMediaHook(StopPlaying);
}

EngineResult Render_Display(DisplayView* v) {
  switch (v->render.mode) {
    case kRenderFull: return FullRedraw(v);
    case kRenderAnimate: return AnimationTick(v);
    case kRenderBlink:
      // Each blink timer serves one blink. Outside text mode no new one is made, so blinking ends
      // by itself.
      v->render.blinkTimer = 0;
      if (v->cursorMode == kCursorText) {
        DrawCursor(v);
        v->render.blinkTimer = Dev().DeviceCreateTimer(kRenderBlinkMs, 0);
      }
      Dev().DeviceRefreshScreen();
      return kEngineOk;
    default: Dev().DeviceRefreshScreen(); return kEngineOk;
  }
}

EngineResult Render_TimerExpired(DisplayView* v, uint8_t handle, bool* taken) {
  *taken = false;
  // Handle 0 has to leave early, since it would match a stored handle of 0 that stands for no
  // timer.
  if (handle == 0) return kEngineOk;
  if (handle == v->render.blinkTimer) {
    v->render.mode = kRenderBlink;
  } else if (handle == v->render.animTimer) {
    v->render.mode = kRenderAnimate;
  } else {
    return kEngineOk;
  }
  *taken = true;
  return Render_Display(v);
}

void Render_StartMediaPlaying(DisplayView* v) {
  RenderRecord& r = v->render;
  if (v->cursorMode == kCursorText) CancelMelody(v);
  if (v->cursorMode == kCursorHidden || v->cursorMode == kCursorSelecting) return;
  const DisplayItem& ci = r.cursorItem;
  if (ci.kind != kDLPicture) return;
  // AnimationTick counts this down, so starting again also restores the full number of passes.
  r.repeat = ci.loopCount;
  r.frame = 0;
  KillAnimation(v);
  if (ci.picture.frames > 1) r.animTimer = Dev().DeviceCreateTimer(ci.picture.frameTime, 0);
  if (ci.sound.kind != 0) {
    CancelMelody(v);
    r.melody = Dev().DevicePlayMelody(ci.sound.kind, ci.sound.data, ci.sound.length);
  }
  // Recorded only if the device gave a timer or melody handle, so the stop hook finds a view that
  // has something to stop.
  if (r.animTimer != 0 || r.melody != 0) g_playing = v;
}

void Render_StopMediaPlaying(DisplayView* v) {
  KillAnimation(v);
  v->render.frame = 0;
  CancelMelody(v);
  if (g_playing == v) g_playing = nullptr;
}

void Render_StartCursorBlinking(DisplayView* v) {
  if (v->cursorMode != kCursorText) return;
  // The old timer is killed first; overwriting its handle would leave it running with no way to
  // match or stop it.
  Render_StopCursorBlinking(v);
  v->render.blinkTimer = Dev().DeviceCreateTimer(kRenderBlinkMs, 0);
}

void Render_StopCursorBlinking(DisplayView* v) {
  if (v->render.blinkTimer != 0) {
    Dev().DeviceKillTimer(v->render.blinkTimer);
    v->render.blinkTimer = 0;
  }
}

// Replaces the picture's data with a new copy that starts at firstRow, and lowers its height to
// the remaining rows. The caller must free the copy with MemMgr_Deallocate and still owns the old
// data. If allocation fails, the picture is unchanged.
EngineResult Render_OffsetRawBits(uint16_t firstRow, DeviceBitmap* picture) {
  const uint16_t rows = firstRow < picture->height ? static_cast<uint16_t>(picture->height - firstRow) : 0;
  const uint32_t row_bits = static_cast<uint32_t>(picture->width) * picture->bitsPerPixel;
  const uint32_t bits = row_bits * rows;
  const uint32_t bytes = (bits + 7) / 8;
  // At least one byte is requested, so a null result means failure even when no rows remain.
  auto* copy = static_cast<uint8_t*>(MemMgr_Allocate(bytes != 0 ? bytes : 1));
  if (copy == nullptr) return kEngineOutOfMemory;
  const uint32_t from = row_bits * firstRow;
  const uint8_t* src = picture->data;
  const uint32_t shift = from % 8;
  const uint32_t base = from / 8;
  const uint32_t total = (row_bits * picture->height + 7) / 8;
  // Each output byte joins two source bytes. For width 10 at 1 bit and firstRow 1, the start is
  // bit 10: base 1, shift 2, so copy[0] is src[1] << 2 joined with src[2] >> 6. The test against
  // total keeps the last byte from reading past the data.
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint32_t at = base + i;
    uint8_t b = static_cast<uint8_t>(src[at] << shift);
    if (shift != 0 && at + 1 < total) b = static_cast<uint8_t>(b | (src[at + 1] >> (8 - shift)));
    copy[i] = b;
  }
  picture->data = copy;
  picture->height = rows;
  return kEngineOk;
}

EngineResult Render_Size(DisplayView* v, RenderScrollSize* size) {
  // The flag works both ways: non-zero on entry limits the walk to elements already laid out, and
  // on return 1 means no sizes were found and 0 that they are filled in.
  const bool laid_out_only = size->flag != 0;
  size->total = size->top = size->bottom = 0;
  size->flag = 1;
  const ViewWindow& w = v->view;
  if (w.topLine == kDLNoLine) return kEngineOk;
  // The walk moves the manager's read position and direction, so both are saved here and put back
  // before any result is looked at.
  DLElement* saved = v->mgr.current;
  const uint8_t direction = v->mgr.forward;
  v->mgr.current = DisplayMgr_GetBOF(v);
  DisplayMgr_SetReadForward(v);
  uint32_t line_y = 0, top_y = 0, after_bottom = 0;
  uint16_t line = 0, wide = 0, narrow = 0;
  bool have_top = w.topLine == 0, have_after = false, complete = false;
  EngineResult result = kEngineOk;
  for (int guard = 0; guard < 0x10000; ++guard) {
    const DLElement* e = v->mgr.current;
    if (laid_out_only && (e == nullptr || e->valid == 0 || e->kind == kDLFree)) break;
    DisplayItem item{};
    result = DisplayMgr_Read(v, &item);
    if (result != kEngineOk) break;
    if (item.index == 0) continue;
    uint16_t item_line = item.line;
    if (item_line == 1 && line == 0 && item.kind == kDLText && item.element->textLength > 0 &&
        TagManager_IsLineBreakCharacter(item.element->tag->media.text[item.element->textStart])) {
      item_line = 0;
    }
    if (item_line != line) {
      line_y += (wide != 0 ? wide : narrow) + kGap;
      wide = narrow = 0;
      line = item_line;
      if (line == w.topLine) {
        top_y = line_y;
        have_top = true;
      }
      if (!have_after && w.bottomLine != kDLNoLine && line == w.bottomLine + 1) {
        after_bottom = line_y;
        have_after = true;
      }
    }
    if (item.width != 0) wide = std::max(wide, item.height);
    else narrow = std::max(narrow, item.height);
    if (item.kind == kDLEof) {
      line_y += (wide != 0 ? wide : narrow) + kGap;
      complete = true;
      break;
    }
  }
  v->mgr.current = saved;
  v->mgr.forward = direction;
  if (result != kEngineOk) return result;
  // The walk stopped before the end item, so the total is unknown; the sizes stay 0 and the flag
  // stays 1.
  if (!complete) return kEngineOk;
  if (!have_top) top_y = 0;
  // No line follows the bottom one, so the end of the content serves as its lower edge.
  if (!have_after) after_bottom = line_y;
  const uint32_t total = line_y;
  const uint32_t avail = DL_RectHeight(DL_GetAvailableRect());
  uint32_t bottom;
  // With total 200, 64 available and the top line at 50, bottom is 114 and top is 50. In viewer
  // mode the bottom line decides instead: if the next line starts at 120, bottom is 119 and top is
  // 55.
  if (total > avail) {
    bottom = std::min(top_y + avail, total);
    if (v->tags != nullptr && v->tags->mode == kTagEditModeViewer) {
      bottom = std::max<uint32_t>(after_bottom > 0 ? after_bottom - 1 : 0, avail);
    }
  } else {
    bottom = total + top_y;
  }
  const uint32_t top = bottom > avail ? bottom - avail : 0;
  size->total = static_cast<uint16_t>(std::min<uint32_t>(total, 0xFFFF));
  size->bottom = static_cast<uint16_t>(std::min<uint32_t>(bottom, 0xFFFF));
  size->top = static_cast<uint16_t>(top);
  size->flag = 0;
  return kEngineOk;
}
