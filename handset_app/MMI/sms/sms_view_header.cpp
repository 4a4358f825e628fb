/*
 * Draws the two caller-filled header buffers as two display-text lines, one after the other.
 */
#include "handset_app/MMI/sms/sms_view_header.h"

#include <algorithm>
#include <cstring>

#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"

char gv_SmsViewHeaderDate[kSmsViewHeaderBytes] = {};
char gv_SmsViewHeaderTime[kSmsViewHeaderBytes] = {};

namespace {

// The display-text presets of the first two lines under the title.
constexpr uint8_t kDateLine = 4;
constexpr uint8_t kTimeLine = 5;

void DrawLine(uint8_t preset, const char* buffer) {
  // A buffer may hold 15 characters without a terminator; the extra zeroed byte ends the copy.
  char text[kSmsViewHeaderBytes + 1] = {};
  std::memcpy(text, buffer, strnlen(buffer, kSmsViewHeaderBytes));
  auto* d = static_cast<LkDisplayText*>(lk6_look_dsptext_register());
  // Without a display-text object the line is skipped.
  if (d == nullptr) return;
  lk_SetDisplayTextString(d, preset, text);
  lk_LayoutDisplayText(d);
  d->redraw_text = d->redraw_scrollbar = d->redraw_frame = 1;
  lk_DrawDisplayText(d);
  if (d->hidden == 0) {
    // Negative positions are raised to 0 before the cast, because -3 would turn into 65533. A
    // hidden text causes no refresh.
    lk4_9LcdInvalidate(static_cast<uint16_t>(std::max<int16_t>(d->rect.x, 0)),
                       static_cast<uint16_t>(std::max<int16_t>(d->rect.y, 0)), static_cast<uint16_t>(d->rect.width),
                       static_cast<uint16_t>(d->rect.height), 0, 0);
  }
}

}  // namespace

void sms_DrawMessageViewHeader(uint8_t) {
  DrawLine(kDateLine, gv_SmsViewHeaderDate);
  DrawLine(kTimeLine, gv_SmsViewHeaderTime);
}
