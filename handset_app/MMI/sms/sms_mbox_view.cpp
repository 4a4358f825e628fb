/*
 * Draws one mailbox picture at a time, steps it as an animation, and draws the details rows. The
 * two display functions share g_view, which holds the picture on show and its frame number; a call
 * for another picture replaces it and so starts at frame 0. Each drawing ends by setting the
 * animation timer, and sms_MboxAnimationStep raises the frame and calls the display function
 * again, which keeps the cycle going until a still picture, a failed load or sms_MboxViewerReset
 * ends it.
 */
#include "handset_app/MMI/sms/sms_mbox_view.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/mbox/mbox_wallpaper.h"
#include "handset_app/MMI/sms/sms_trace.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/uitexts/lk_texts.h"

namespace {

// The area covers y 20 to 109, so its centre is x 64 and y 65, the two figures Mbox_DisplayImage
// centres on; moving the area means changing them too.
constexpr int16_t kAreaX = 0, kAreaY = 20, kAreaWidth = 128, kAreaHeight = 90;
constexpr uint16_t kBack = 0xFFFF;
constexpr uint16_t kNoNameText = 1798, kSelectText = 68, kOptionsText = 49, kEmsSoftkeyText = 47;

struct Viewer {
  uint16_t frame = 0;
  bool mms = false;  // what the timer steps: an MMS image or a stored picture
  uint16_t index = 0;
  uint16_t kind = 0;
  uint8_t select = 0;
};
Viewer g_view;
// The list mode the MMS viewer was opened in: 1 choose, 2 manage.
uint8_t g_mms_list_mode = 0;

const char* Text(uint16_t id) {
  const char* t = lk_get_text(id);
  return t != nullptr ? t : "";
}
const char* Softkey(uint16_t id) {
  const char* t = lk_get_sofk(id);
  return t != nullptr ? t : "";
}

// The old timer is stopped first, so that a leftover period cannot step the new picture. A frame
// time of 0 or kMboxStill leaves it stopped.
void StartTimer(uint16_t frame_time) {
  lk_StopMmiTimer(MMI_MBOX_ANIM_TIMER);
  if (frame_time != kMboxStill && frame_time != 0) {
    lk_StartMmiTimer(MMI_MBOX_ANIM_TIMER, frame_time);
  }
}

// frame_bytes is held at 65535 before it is narrowed to 16 bits; 65540 would otherwise wrap to 4.
void DrawPixels(const MboxPicture& p, const uint8_t* pixels, int16_t x, int16_t y) {
  // The frame keeps its own size; the drawing is clipped to the area.
  lk4_8GraphicWindow(0, x, y, p.width, p.height, static_cast<uint16_t>(p.frame_bytes > 0xFFFF ? 0xFFFF : p.frame_bytes),
                     p.bits, p.version, pixels, 0, 0);
}

void DrawPosition(const char* softkey, uint16_t position, uint16_t total) {
  char where[16];
  std::snprintf(where, sizeof where, "%u/%u", position, total);
  Reg_Draw_Softkey(softkey, 0, nullptr, 0, where, 0, 0);
}

// A stored picture's list position and list size in a list kind.
bool Position(uint16_t row, uint16_t kind, uint16_t* position, uint16_t* total, const char** softkey) {
  const uint16_t all = static_cast<uint16_t>(gv_NbImage + gv_NbMMSImage);
  switch (kind) {
    case kMboxListEms: {
      uint8_t list[kMboxSlots];
      const uint8_t slot = gMboxFixedImageList[row];
      const bool still = gMboxImageHeaders[slot].frame_time == kMboxStill;
      // The EMS kind has two lists, and the picture's frame time picks the one it is counted in:
      // in a list of slots 2, 5 and 7, the picture in slot 5 shows as 2/3. A slot missing from the
      // list leaves position 0.
      const uint8_t n = still ? sms6_EmsPictureList(list) : sms6_AnimationList(list);
      *position = 0;
      for (uint8_t i = 0; i < n; ++i) {
        if (list[i] == slot) *position = static_cast<uint16_t>(i + 1);
      }
      *total = n;
      *softkey = Softkey(kEmsSoftkeyText);
      return true;
    }
    case kMboxListChoose:
    case kMboxListManage:
      *position = static_cast<uint16_t>(row + 1);
      *total = all;
      *softkey = Softkey(kind == kMboxListChoose ? kEmsSoftkeyText : kOptionsText);
      return true;
    default: return false;
  }
}

}  // namespace

bool Mbox_DisplayImage(uint16_t row, uint16_t kind) {
  SMS_TRACE("Mbox_DisplayImage index[%d]", row);
  // Rows past the stored pictures belong to the MMS images: with gv_NbImage at 4, row 6 is MMS
  // image 2. This has to come before the row is used as an index into gMboxFixedImageList.
  if (row >= gv_NbImage) return sms6_DisplayMmsImage(static_cast<uint16_t>(row - gv_NbImage), kind == kMboxListChoose ? 1 : 0);
  // The same row and kind keep the frame number, so a timer step or a plain redraw goes on with
  // the animation.
  if (g_view.mms || g_view.index != row || g_view.kind != kind) g_view = Viewer{0, false, row, kind, 0};
  sms6_ReleaseMmsImage();
  FillBoxColorInvalid(kAreaX, kAreaY, kAreaWidth, kAreaHeight, kBack);
  const uint8_t slot = gMboxFixedImageList[row];
  MboxPicture p{};
  uint32_t bytes = 0;
  const uint8_t* pixels = sms6_ReadMboxPicture(slot, &p) ? sms6_LoadMboxImage(slot, g_view.frame, &bytes) : nullptr;
  if (pixels != nullptr) DrawPixels(p, pixels, static_cast<int16_t>(64 - p.width / 2), static_cast<int16_t>(65 - p.height / 2));
  const MboxImageHeader& h = gMboxImageHeaders[slot];
  // The name may fill its field to the end without a terminator, hence the bounded length.
  const std::string name(h.name, strnlen(h.name, sizeof h.name));
  const std::string title = name.empty() ? Text(kNoNameText) : name + ".bmp";
  Reg_Draw_Title(title.c_str(), 0, 0);
  uint16_t position = 0, total = 0;
  const char* softkey = nullptr;
  if (Position(row, kind, &position, &total, &softkey)) DrawPosition(softkey, position, total);
  lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
  StartTimer(pixels != nullptr ? p.frame_time : kMboxStill);
  return pixels != nullptr;
}

bool sms6_DisplayMmsImage(uint16_t index, uint8_t select) {
  if (!g_view.mms || g_view.index != index) g_view = Viewer{0, true, index, 0, select};
  g_mms_list_mode = select == 1 ? 1 : 2;
  FillBoxColorInvalid(kAreaX, kAreaY, kAreaWidth, kAreaHeight, kBack);
  MboxPicture p{};
  const uint8_t* pixels = sms6_GetMmsImageFrame(index, g_view.frame, &p);
  if (pixels != nullptr) DrawPixels(p, pixels, p.x, p.y);
  const char* name = sms6_MmsFileName(kMboxDirImage, index);
  Reg_Draw_Title(name != nullptr ? name : "", 0, 0);
  // With 4 stored pictures, MMS image 2 shows as position 7.
  DrawPosition(Softkey(select == 1 ? kSelectText : kOptionsText), static_cast<uint16_t>(gv_NbImage + index + 1),
               static_cast<uint16_t>(gv_NbImage + gv_NbMMSImage));
  lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
  StartTimer(pixels != nullptr ? p.frame_time : kMboxStill);
  return pixels != nullptr;
}

void sms_MboxAnimationStep() {
  // The number runs on without regard to how many frames the picture has, and wraps after 65535;
  // the loaders receive it as it stands.
  ++g_view.frame;
  if (g_view.mms) {
    sms6_DisplayMmsImage(g_view.index, g_view.select);
  } else {
    Mbox_DisplayImage(g_view.index, g_view.kind);
  }
}

void sms_MboxViewerReset() {
  lk_StopMmiTimer(MMI_MBOX_ANIM_TIMER);
  g_view = Viewer{};
  sms6_ReleaseMmsImage();
}

void sms6_DrawDetails(const MboxDetails* d) {
  if (d == nullptr) return;
  constexpr int16_t kRowWidth = 122, kRowHeight = 14, kRowStep = 15;
  constexpr uint8_t kFont = 4;
  constexpr uint16_t kFilled = 0x100;
  FillBoxColorInvalid(kAreaX, kAreaY, kAreaWidth, kAreaHeight, ListNormalColor);
  const uint8_t rows = d->rows < kMboxDetailRows ? d->rows : static_cast<uint8_t>(kMboxDetailRows);
  int16_t y = kAreaY;
  // Rows start at y 20, 35, 50, 65, 80 and 95; one at 110 would end below the area, so at most six
  // are drawn, the same 6 the scrollbar is given.
  for (uint8_t i = d->first; i < rows && y + kRowHeight <= kAreaY + kAreaHeight; ++i, y = static_cast<int16_t>(y + kRowStep)) {
    const uint16_t attribute = d->attributes[i];
    // Bit 8 fills the row with the highlight colour; the rest are the
    // writer's options.
    if ((attribute & kFilled) != 0) FillBoxColorInvalid(0, y, kRowWidth, kRowHeight, ListActiveColor);
    const char* text = d->texts[i];
    SMS_TRACE("s_detail->a_String[v_Index] = [%s]", text);
    fx_pos = 0, fy_pos = y, f_width = kRowWidth, f_height = kRowHeight, f_font = kFont;
    lk4_10WriteWindow(text, static_cast<uint16_t>(strnlen(text, kMboxDetailTextSize)),
                      static_cast<uint16_t>(attribute & ~kFilled), 0, 0, 0);
  }
  SMS_TRACE("[%d],[%d],[%d],[%d]", 122, 20, 6, 90);
  DisplayScrollbar(LkListRect{122, kAreaY, 6, kAreaHeight}, ScrollbarState{1, rows, 6, d->first, d->first});
  lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
}

void sms6_SetTwoLineEditBuffer(const char* first, const char* second, const char* suffix) {
  char text[2 * kMboxDetailTextSize];
  std::snprintf(text, sizeof text, "%s\n%s%s\n", first != nullptr ? first : "", second != nullptr ? second : "",
                suffix != nullptr ? suffix : "");
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer(text);
}
