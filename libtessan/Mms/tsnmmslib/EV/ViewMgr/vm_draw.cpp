/*
 * Paints the current slide of a message into the off-screen buffer and pushes it to the screen.
 * VM_DisplayMessage redraws everything from scratch, while VM_PlayMessage draws only what the text
 * and image draw states ask for: 0 draws and moves to 1, 1 does nothing, 2 clears the object's
 * region. The drawing functions share the offscreenCleared flag, so the view is wiped at most once
 * before objects are laid over each other. Layout positions are unscrolled, and the scroll offset
 * is subtracted at drawing time.
 */
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/vm_draw.h"

#include <algorithm>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

constexpr uint16_t kMeasure[] = {'A', 'B', 'C', 'D'};
// Renders of a frame that answer "not complete" before the view manager gives up.
constexpr int kMaxRenderPasses = 256;

const MmsDeviceOps& Ops() { return mms_DeviceOps(); }

// The first row below the view, so the last visible row is one less.
int32_t ViewBottom(const DisplayInfo& d) { return d.viewTop + d.viewHeight; }

// Clears the region moved up by the scroll offset and cut to the view.
void ClearCut(const DmEditor* e, const DmRegion& r) {
  const DisplayInfo& d = e->display;
  // With a view of rows 20 to 119 and a scroll offset of 30, a region at top 40 with height 50
  // moves to row 10, loses the 10 rows above the view and clears rows 20 to 59.
  int32_t top = r.top - d.scrollPosition;
  int32_t height = r.height;
  if (top < d.viewTop) {
    height -= d.viewTop - top;
    top = d.viewTop;
  }
  height = std::min<int32_t>(height, ViewBottom(d) - top);
  if (height <= 0 || r.width <= 0) return;
  const MmsDeviceRegion region{r.left, static_cast<int16_t>(top), static_cast<uint16_t>(r.width),
                               static_cast<uint16_t>(height)};
  Ops().DeviceMMSClearRegion(&region);
}

void ClearView(DmEditor* e) {
  // Text and image both call this before drawing; without the flag the second would erase the
  // first. VM_DisplayMessage resets the flag, but VM_PlayMessage uses it as it finds it.
  if (e->offscreenCleared != 0) return;
  VM_ClearOffScreenBuffer(e);
  e->offscreenCleared = 1;
}

// Loads the image bytes once and keeps the record in the editor, so later frames return at once
// until FreeImageData drops it. Storage kind 1 comes from the object manager and kind 0 from the
// open session. The data pointer points into the record and must not be used after the record is
// released.
uint32_t FetchImage(DmEditor* e, const SmilImageObject* image) {
  if (e->imageRecord != nullptr) return 0;
  if (image->storageKind == 1) {
    OmObjectItem* item = nullptr;
    OmObjectAttrib* a = nullptr;
    // The attributes are needed only for the media type and are released at once. A failure here
    // is reported as an invalid media type, not with the object manager's own status.
    if (OM_GetAttrib(static_cast<int32_t>(image->objectId), &a) != 0) return EInvalidMediaType;
    e->imageType = a->type;
    a->release(a);
    const uint32_t status = OM_RetrieveObject(&item, static_cast<int32_t>(image->objectId));
    if (status != 0) return status;
    e->imageRecord = item;
    e->imageData = item->data;
    e->imageLength = item->size;
    return 0;
  }
  if (image->storageKind != 0) return EVmUnknownStorage;
  if (e->hasSession == 0) return EInvalidMediaType;
  // A forward-locked session image is refused in edit mode only.
  if (image->forwardLock != 0 && e->mode == kDmEditMode) return EInvalidMediaType;
  PPObjectData* data = nullptr;
  const uint32_t status = PP_GetObjectByID(e->session, image->objectId, &data);
  if (status != 0) return status;
  e->imageRecord = data;
  e->imageData = static_cast<const uint8_t*>(data->buffer);
  e->imageLength = data->length;
  e->imageType = data->objectType;
  return 0;
}

}  // namespace

void ResetDisplayInfo(DmEditor* e) {
  DisplayInfo& d = e->display;
  d.cursorLine = 0;
  d.cursorLineCopy = 0;
  d.cursorLeft = d.cursorX = d.cursorTop = 0;
  d.cursorBottom = 0;
  d.paragraphDirection = kDmLeftToRight;
  d.lineCount = 0;
  d.firstVisibleLine = d.lastVisibleLine = 0;
  // Dropping the held image makes the next draw fetch again, starting from frame 1.
  FreeImageData(e);
  e->imageFrame = 1;
  d.scrollPosition = 0;
  d.scrollBar = DmScrollBar{};
  d.title = DmTitleInfo{};
  d.title.mediaStatus = 3;
  d.fullRedraw = 0;
}

void FreeDisplayInfo(DmEditor* e) {
  // The slide is only forgotten here, not freed.
  e->display.playSlide = nullptr;
  DM_FreeSegments(&e->display);
  FreeImageData(e);
  DM_ReleaseExtractList(&e->display);
}

uint32_t InitDisplayInfo(DmEditor* e) {
  DisplayInfo& d = e->display;
  uint16_t w = 0;
  uint16_t h = 0;
  DM_TextMeasure(kMeasure, 4, nullptr, &w, &h);
  d.lineHeight = h;
  // The average over the four sample letters, rounded down: a measured width of 34 gives 8.
  d.averageCharWidth = static_cast<uint16_t>(w / 4);
  d.playSlide = nullptr;
  DM_TakeClientRect(&d);
  // A view that is too narrow returns before the layout size and the cursor, line and scroll
  // fields are set, so the display must not be used after this status.
  if (d.viewWidth < kVmMinViewWidth) return ESmallScreenWidth;
  e->layout.contentWidth = static_cast<int16_t>(d.viewWidth);
  e->layout.contentHeight = static_cast<int16_t>(d.viewHeight);
  ResetDisplayInfo(e);
  return 0;
}

void VM_ClearOffScreenBuffer(DmEditor* e) {
  const DisplayInfo& d = e->display;
  const MmsDeviceRegion r{d.viewLeft, d.viewTop, d.viewWidth, d.viewHeight};
  Ops().DeviceMMSClearRegion(&r);
}

void VM_RefreshScreen(DmEditor* e) {
  if (e->suspended == 0) Ops().DeviceUpdateScreen();
}

void VM_UpdateRegion(DmEditor* e, const DmRegion& r) {
  const DisplayInfo& d = e->display;
  // Both edges are inclusive and clamped to the view: with rows 20 to 119 visible, a region at top
  // 100 with height 50 updates rows 100 to 119. A region wholly outside collapses to a single row
  // and is skipped. The region is taken in screen rows, with no scroll offset applied.
  const int32_t top = std::clamp<int32_t>(r.top, d.viewTop, ViewBottom(d) - 1);
  const int32_t bottom = std::clamp<int32_t>(r.top + r.height - 1, d.viewTop, ViewBottom(d) - 1);
  if (top >= bottom || e->suspended != 0) return;
  const MmsDeviceRect rect{r.left, static_cast<int16_t>(top), static_cast<int16_t>(r.left + r.width - 1),
                           static_cast<int16_t>(bottom)};
  Ops().DeviceUpdateScreenRegion(&rect);
}

uint32_t VM_DrawText(DmEditor* e) {
  if (e->suspended != 0) return 0;
  DisplayInfo& d = e->display;
  const SmilTextObject* t = d.playSlide != nullptr ? d.playSlide->text : nullptr;
  const uint8_t style = DM_TextStyle(t);
  const auto colour = static_cast<uint16_t>(t != nullptr ? t->foreground : 0);
  if (e->textDrawState == 0) {
    if (d.segments != nullptr) {
      const uint16_t firstLaid = dm_Segment(d.segments)->line;
      // The segment list may begin after the first visible line, so drawing starts at the later of
      // the two.
      const uint16_t from = std::max(d.firstVisibleLine, firstLaid);
      // A zero line number means that no visible range is set, as after ResetDisplayInfo; nothing
      // is drawn then, yet the state still moves to 1.
      if (d.firstVisibleLine != 0 && d.lastVisibleLine != 0) {
        ClearView(e);
        for (const LLNode* n = d.segments; n != nullptr; n = n->next) {
          const TextSegment* s = dm_Segment(n);
          if (s->line < from || s->line > d.lastVisibleLine) continue;
          const MmsDevicePoint at{s->x, static_cast<int16_t>(s->y - d.scrollPosition)};
          if (s->length > 0) Ops().DeviceMMSDrawText(&at, s->text, s->length, style, colour);
          // The highlight follows the text it covers, and a segment of length zero can still have
          // one.
          if (s->highlighted != 0) {
            const MmsDeviceRegion r{s->highlightX, static_cast<int16_t>(s->highlightY - d.scrollPosition),
                                    s->highlightWidth, s->highlightHeight};
            Ops().DeviceHighlightRegion(&r);
          }
        }
      }
    }
    e->textDrawState = 1;
  } else if (e->textDrawState == 2) {
    ClearCut(e, e->layout.text);
  }
  return 0;
}

uint32_t VM_DrawImage(DmEditor* e) {
  if (e->suspended != 0) return 0;
  DisplayInfo& d = e->display;
  if (e->imageDrawState == 2) {
    ClearCut(e, e->layout.image);
    return 0;
  }
  const SmilImageObject* image = d.playSlide != nullptr ? d.playSlide->image : nullptr;
  if (e->imageDrawState != 0 || image == nullptr) return 0;
  uint32_t status = FetchImage(e, image);
  // Unknown storage leaves the draw state at 0, so the next call tries again. Other failures go on
  // and mark the image as drawn.
  if (status == EVmUnknownStorage) return status;
  int32_t x = e->layout.image.left;
  const int32_t y = e->layout.image.top - d.scrollPosition;
  const uint16_t width = image->scaledWidth;
  const uint16_t height = image->scaledHeight;
  // An image narrower than the view is centred, whatever its layout left: 100 pixels in a view of
  // 176 starts 38 from the view's left edge. A wider one keeps its layout position.
  if (width < d.viewWidth) x = d.viewLeft + (d.viewWidth - width) / 2;
  ClearView(e);
  // A stopped GIF shows its first frame instead of the frame that playback reached.
  const uint16_t frame = e->imageType == mms_object::kGif && e->playState == kDmPlayStopped ? 1 : e->imageFrame;
  uint16_t delay = 0;
  if (status == 0) {
    status = Ops().DeviceImageRender(e->imageData, e->imageType, height, width, static_cast<int16_t>(x),
                                     static_cast<int16_t>(y), frame, 1, &delay, &e->imageDecoder, e->imageLength);
    // Follow-up passes give 0 where the first gave 1, and share the same decoder. If the image is
    // still incomplete after the last pass, that status is returned as a failure and the data is
    // dropped.
    for (int pass = 0; status == ECodecInComplete && pass < kMaxRenderPasses; ++pass) {
      status = Ops().DeviceImageRender(e->imageData, e->imageType, height, width, static_cast<int16_t>(x),
                                       static_cast<int16_t>(y), frame, 0, &delay, &e->imageDecoder, e->imageLength);
    }
    e->frameDelay = delay;
  }
  // The record survives only a successful draw outside edit mode, where the next frame can reuse
  // it.
  if (status != 0) {
    // The device layer drew its placeholder in the image's place.
    FreeImageData(e);
  } else if (e->mode == kDmEditMode) {
    FreeImageData(e);
  }
  e->imageDrawState = 1;
  return status;
}

uint32_t VM_DrawCursor(DmEditor* e) {
  if (e->suspended != 0) return 0;
  const DisplayInfo& d = e->display;
  // The cursor is one pixel wide and its bottom row is inclusive: top 10 and bottom 25 give a
  // height of 16. Draw modes other than 0 and 2 leave the buffer alone.
  const MmsDeviceRegion r{d.cursorX, static_cast<int16_t>(d.cursorTop - d.scrollPosition), 1,
                          static_cast<uint16_t>(d.cursorBottom - d.cursorTop + 1)};
  if (e->cursorDrawMode == 0) Ops().DeviceHighlightRegion(&r);
  if (e->cursorDrawMode == 2) Ops().DeviceMMSClearRegion(&r);
  return 0;
}

// Clears the layout's boundary region. Callers run it after text and image, so it removes whatever
// they drew there.
uint32_t VM_DrawGuardBand(DmEditor* e) {
  const DisplayInfo& d = e->display;
  const DmRegion& g = e->layout.boundary;
  int32_t top = g.top - d.scrollPosition;
  int32_t height = g.height;
  if (top < d.viewTop) {
    height -= d.viewTop - top;
    top = d.viewTop;
  }
  if (height > 0 && top < ViewBottom(d)) {
    const MmsDeviceRegion r{g.left, static_cast<int16_t>(top), static_cast<uint16_t>(g.width),
                            static_cast<uint16_t>(height)};
    Ops().DeviceMMSClearRegion(&r);
  }
  return 0;
}

uint32_t VM_SetScrollBarInfo(DmEditor* e) {
  DisplayInfo& d = e->display;
  uint32_t status = 0;
  if (d.scrollable != 0) {
    Ops().DeviceEnableScroll();
    const VmScroll scroll{d.scrollBar.position, d.scrollBar.contentHeight, d.scrollBar.viewHeight};
    status = static_cast<uint32_t>(Ops().DeviceSetScroll(&scroll));
  } else {
    Ops().DeviceDisableScroll();
  }
  d.fullRedraw = 0;
  return status;
}

uint32_t VM_UpdateTitleBar(DmEditor* e) {
  uint32_t status = 0;
  DmTitleInfo& t = e->display.title;
  if (e->titleUpdate == 1) {
    const VmTitle title = t;
    status = static_cast<uint32_t>(Ops().DeviceSetTitle(&title));
    // The media states are cleared once sent, so the next title update does not repeat them.
    t.textState = t.imageState = t.audioState = 0;
  }
  e->titleUpdate = 0;
  return status;
}

uint32_t VM_DisplayMessage(DmEditor* e) {
  // The title is updated even while the editor is suspended; all other drawing waits.
  const uint32_t title = VM_UpdateTitleBar(e);
  if (e->suspended != 0) return title;
  if (e->clearBeforeDraw != 0) {
    Ops().DeviceMMSClearOffscreenBuffer();
    e->clearBeforeDraw = 0;
  }
  const MsgTree* tree = e->tree;
  if (tree == nullptr || tree->doc == nullptr || tree->doc->slideCount <= 0) return title;
  // Resetting the states forces a full redraw, and the view is cleared here so that it ends up
  // blank even if neither object draws.
  e->textDrawState = 0;
  e->imageDrawState = 0;
  e->offscreenCleared = 0;
  ClearView(e);
  const uint32_t text = VM_DrawText(e);
  const uint32_t image = VM_DrawImage(e);
  const uint32_t cursor = VM_DrawCursor(e);
  const uint32_t scroll = VM_SetScrollBarInfo(e);
  const uint32_t guard = VM_DrawGuardBand(e);
  VM_RefreshScreen(e);
  // Every step runs and the screen is refreshed even after a failure. The list is in reverse
  // drawing order, so the latest failing step gives the result: if text and image both fail, the
  // image status is returned.
  for (uint32_t r : {guard, scroll, cursor, image, text, title}) {
    if (r != 0) return r;
  }
  return 0;
}

uint32_t VM_PlayMessage(DmEditor* e) {
  if (e->suspended != 0) return 0;
  DisplayInfo& d = e->display;
  if (d.scrollable != 0) {
    const VmScroll scroll{d.scrollBar.position, d.scrollBar.contentHeight, d.scrollBar.viewHeight};
    Ops().DeviceSetScroll(&scroll);
  }
  uint32_t image = 0;
  uint32_t text = 0;
  // When both objects are to be removed, one wipe of the view replaces two region clears.
  if (e->textDrawState != 2 || e->imageDrawState != 2) {
    image = VM_DrawImage(e);
    text = VM_DrawText(e);
  } else {
    ClearView(e);
  }
  const uint32_t title = VM_UpdateTitleBar(e);
  e->clearBeforeDraw = 0;
  const uint32_t guard = VM_DrawGuardBand(e);
  // If nothing has wiped the view so far, it is blanked now, except when playback is stopped in
  // play mode, where the last picture stays.
  if (e->offscreenCleared == 0 && !(e->mode == kDmPlayMode && e->playState == kDmPlayStopped)) ClearView(e);
  if (e->playState != kVmPlayNoRefresh) VM_RefreshScreen(e);
  for (uint32_t r : {guard, title, text, image}) {
    if (r != 0) return r;
  }
  return 0;
}

// Turns the percentages of both regions into pixels of the root size, which must be set first, as
// MTM_InitLayoutInfo does. With a root height of 120, a top of 50 becomes 60; fractions are cut
// off.
void MTM_ConvertPercentageToPixel(SmilDoc* doc) {
  if (doc == nullptr) return;
  const int32_t h = doc->rootHeight;
  const int32_t w = doc->rootWidth;
  for (SmilRegion* r : {&doc->image, &doc->text}) {
    if (r->topPx == 0) r->top = static_cast<int16_t>(r->top * h / 100);
    if (r->heightPx == 0) r->height = static_cast<int16_t>(r->height * h / 100);
    if (r->leftPx == 0) r->left = static_cast<int16_t>(r->left * w / 100);
    if (r->widthPx == 0) r->width = static_cast<int16_t>(r->width * w / 100);
    // Marking every value as pixels makes a second call harmless, since percentages would
    // otherwise be scaled twice.
    r->topPx = r->heightPx = r->leftPx = r->widthPx = 1;
  }
}

void MTM_InitLayoutInfo(DmEditor* e) {
  SmilDoc* doc = e->tree != nullptr ? e->tree->doc : nullptr;
  if (doc == nullptr) return;
  // Text comes first if it starts further left or higher than the image; at equal positions the
  // image comes first.
  const bool textFirst = doc->text.left < doc->image.left || doc->text.top < doc->image.top;
  e->objectOrder = textFirst ? 1 : kDmImageFirstOrder;
  doc->rootHeight = e->display.viewHeight;
  doc->rootWidth = static_cast<int16_t>(e->display.viewWidth);
}
