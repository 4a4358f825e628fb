// Reports and confirmation boxes, and the shading of page 0.
#include "handset_app/MMI/look/srce/lk_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk7_popup.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/MMI/look/srce/toolkit/lk_shade.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/ids/message_ids.h"

namespace {

constexpr uint16_t kReportColour[kLkColorThemes] = {0xCE9F, 0xFD9A, 0xA79F, 0x95B3};
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kFrame = 0x0000;
constexpr uint8_t kBoxFont = 4;
constexpr int16_t kTitleBand = 11;  // rows 25 to 35, the line at 36
constexpr uint8_t kTitleFont = 1;
constexpr uint16_t kBackLabel = 15;
constexpr size_t kTextMax = 512;

uint16_t ReportColour() { return kReportColour[ColorThemeIndex < kLkColorThemes ? ColorThemeIndex : 0]; }

void Write(const LookRect& r, const char* text, uint16_t options, uint8_t font = kBoxFont) {
  if (text == nullptr || text[0] == '\0') return;
  const size_t n = std::strlen(text);
  lk4_10WriteWindow1(r.x, r.y, r.width, r.height, font, text, static_cast<uint16_t>(n < kTextMax ? n : kTextMax),
                     options, 0, 0, 0);
}

// The box over the darkened screen: frame, title band and softkey band.
void DrawBox(const char* title, const char* left, const char* right) {
  const LookRect& b = kLkReportBox;
  lk_ShadeScreen(b, 1, 0);
  FillBoxColorInvalid(b.x, b.y, b.width, b.height, ReportColour());
  DrawBoxColorInvalid(b.x, b.y, b.width, b.height, 1, kFrame);
  FillBoxColorInvalid(static_cast<int16_t>(b.x + 1), static_cast<int16_t>(b.y + 1), static_cast<int16_t>(b.width - 2),
                      kTitleBand, kWhite);
  Write(LookRect{static_cast<int16_t>(b.x + 2), b.y, static_cast<int16_t>(b.width - 4),
                 static_cast<int16_t>(kTitleBand + 1)},
        title, kLkWinCentre, kTitleFont);
  DrawHLine(b.x, static_cast<int16_t>(b.y + kTitleBand + 1), b.width, 1, kFrame);
  const LookRect& s = kLkReportSoftkeys;
  const int16_t half = static_cast<int16_t>(s.width / 2);
  Write(LookRect{s.x, s.y, half, s.height}, left, 0);
  if (right != nullptr && right[0] != '\0') {
    Write(LookRect{static_cast<int16_t>(s.x + half), s.y, half, s.height}, right, kLkWinFromEnd);
  }
}

// The text in the rectangle, wrapped and each line centred; a line feed
// (or CR LF) ends a line, and the text after it begins on the next.
void WriteLines(const LookRect& r, const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  const size_t n = std::min(std::strlen(text), kTextMax);
  const int16_t line = aFontHeight[kBoxFont];
  auto lock = lcd_LockScreen();
  fx_pos = r.x, fy_pos = r.y, f_width = r.width, f_height = r.height, f_font = kBoxFont;
  size_t start = 0;
  while (start <= n && f_height >= line) {
    size_t end = start;
    while (end < n && text[end] != '\n') ++end;
    size_t len = end - start;
    if (len > 0 && text[start + len - 1] == '\r') --len;
    if (len > 0) {
      lk4_10WriteWindow(text + start, static_cast<uint16_t>(len), kLkWinWrap | kLkWinCentre, 0, 0, 0);
    } else if (end < n) {
      fy_pos = static_cast<int16_t>(fy_pos + line);
      f_height = static_cast<int16_t>(f_height - line);
    }
    if (end >= n) break;
    start = end + 1;
  }
}

const char* Softkey(uint16_t id) {
  const char* text = lk_get_sofk(id);
  return text != nullptr ? text : "";
}

}  // namespace

uint16_t lk_ReportTitle(uint8_t type) {
  switch (type) {
    case 5:
    case 10:
      return kLkTitleWarning;
    case 6:
      return kLkTitleError;
    default:
      return kLkTitleInformation;
  }
}

const char* lk_DisplayReport(uint8_t type, const char* text, uint8_t softkey_kind, uint8_t title_only) {
  const char* title = gs_lk_TextServices.lk_get_text(lk_ReportTitle(type));
  if (title_only != 0) return title;
  const bool locked = (gs_look.v_flag.load() & FL_KEYPAD_LOCKED) != 0;
  DrawBox(type == 0 && locked ? "" : title, nullptr,
          softkey_kind == kLkReportBackSoftkey ? Softkey(kBackLabel) : nullptr);
  Write(kLkReportText, text, kLkWinWrap | kLkWinCentre);
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
  return title;
}

void lk_DrawConfirmBox(uint8_t, const char* title, const char* left, const char* right, const char* text,
                       uint8_t invalidate) {
  DrawBox(title, left, right);
  WriteLines(kLkConfirmText, text);
  if (invalidate != 0) lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
}

void Reg_Draw_Confirm(uint8_t type, const char* title, const char* left, uint8_t, const char* right, uint8_t,
                      const char* text, uint8_t invalidate) {
  lk_DrawConfirmBox(type, title, left, right, text != nullptr ? text : "", invalidate);
}

namespace {

constexpr LookRect kReportMoreText{13, 47, 102, 52};
constexpr LookRect kNoticeText{11, 65, 108, 30};
constexpr LookRect kEditBufferText{13, 37, 102, 56};
constexpr uint16_t kSwVersionTitle = 482;
constexpr size_t kJoinedMax = 1536;

// A part as drawn: the text and a line feed, or a single space.
void Part(char* out, size_t size, const char* text, bool line_feed) {
  if (text == nullptr || text[0] == '\0') {
    std::snprintf(out, size, " ");
  } else {
    std::snprintf(out, size, line_feed ? "%.512s\n" : "%.512s", text);
  }
}

}  // namespace

const char* lk_DisplayReportMore(uint8_t type, const char* text1, const char* text2, char* text3,
                                 uint8_t title_only) {
  const char* title = gs_lk_TextServices.lk_get_text(lk_ReportTitle(type));
  if (title_only != 0) return title;
  DrawBox(title, nullptr, nullptr);
  char p1[kTextMax + 2], p2[kTextMax + 2], p3[kTextMax + 2];
  Part(p1, sizeof p1, text1, true);
  Part(p2, sizeof p2, text2, true);
  if (text3 != nullptr && text3[0] != '\0') StringAbbreviation(text3, kBoxFont, kLkReportText.width, 14);
  Part(p3, sizeof p3, text3, false);
  char joined[kJoinedMax + 1];
  const size_t n1 = std::strlen(p1), n2 = std::strlen(p2), n3 = std::strlen(p3);
  size_t n = 0;
  for (const auto& [part, len] : {std::pair<const char*, size_t>{p1, n1}, {p2, n2}, {p3, n3}}) {
    const size_t take = len < kJoinedMax - n ? len : kJoinedMax - n;
    std::memcpy(joined + n, part, take);
    n += take;
  }
  joined[n] = '\0';
  lk4_10WriteWindow1(kReportMoreText.x, kReportMoreText.y, kReportMoreText.width, kReportMoreText.height, kBoxFont,
                     joined, static_cast<uint16_t>(std::strlen(joined)), kLkWinWrap | kLkWinCentre, 0, 0, 0);
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
  return title;
}

void lk_DisplayNotice(const char* text) {
  DrawBox(nullptr, nullptr, nullptr);
  Write(kNoticeText, text, kLkWinWrap | kLkWinCentre);
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
}

namespace {

constexpr LookRect kAnimatedNoticeText{14, 60, 108, 42};

// The animated-icon kind of a notice type, 0 for a type that keeps the
// kind in force.
uint8_t NoticeKind(uint8_t type) {
  switch (type) {
    case 0: case 1: return 3;
    case 2: return 4;
    case 3: return 5;
    case 5: return 6;
    default: return 0;
  }
}

}  // namespace

void lk_ShowAnimatedNotice(uint8_t type, const char* text) {
  const uint8_t kind = NoticeKind(type);
  if (kind != 0) gv_lk_AnimIconKind = kind;
  gv_lk_AnimIconRunning = 1;
  if (lk_SelectAnimatedIcon(0)) {
    lk_DrawAnimatedIcon(0);
    const auto ms = static_cast<uint32_t>(gs_lk_AnimIcon.period);
    lk_StartMmiTimerTicks(MMI_ICON_TIMER, lk_AnimationTicks(ms), 1, ms);
  }
  Write(kAnimatedNoticeText, text != nullptr ? text : "", kLkWinWrap | kLkWinCentre);
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
}

void lk_RemoveAnimatedNotice(uint8_t type) {
  const uint8_t kind = NoticeKind(type);
  if (kind == 0 || gv_lk_AnimIconKind == kind) {
    gv_lk_AnimIconKind = 0;
    gv_lk_AnimIconRunning = 0;
    gs_lk_AnimIcon = LkAnimatedIconFrame{};
  }
  lk_StopMmiTimer(MMI_ICON_TIMER);
}

void lk_DisplayEditBufferTextBox() {
  gs_lk_EditBuffer.position = 0;
  const char* text = lk3_3ReadEditBuffer();
  DrawBox(gs_lk_TextServices.lk_get_text(kSwVersionTitle), nullptr, Softkey(kBackLabel));
  Write(kEditBufferText, text, kLkWinWrap | kLkWinCentre);
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
}
