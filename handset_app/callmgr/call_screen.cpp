// The call screen drawn through the look engine's toolkit, and the call
// manager's pages that signal its redraws.
#include "handset_app/callmgr/call_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_log.h"
#include "handset_app/callmgr/list_nav.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/lk_call_front_end.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_idle.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk_menu_value.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/rtk/rtk.h"

DvrxLabelScroll gs_DvrxLabelScroll;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr uint16_t kSettingsDisplay = 0x2301;
constexpr int kTimeBalloonOff = 6;  // word: 1 hides the time balloon
constexpr int kNoViewSwitch = 8;    // word: not 0 keeps the view on ringing
constexpr uint16_t kHeaderColour = 0xc800;
constexpr uint16_t kWhite = 0xffff;
constexpr uint16_t kBlack = 0x0000;
constexpr uint16_t kLabelColour = 31;
constexpr uint16_t kBoxColour = 0x8410;
constexpr int kCols = kCaFbLineUnits;
constexpr int kRowTop = 56;
constexpr int kRowStep = 18;
constexpr uint16_t kIconLeftArrow = 242, kIconRightArrow = 243, kIconScreen = 244;
constexpr uint16_t kIconRinging = 240;
constexpr uint16_t kTextCallFeatures = 3194, kTextEnterPin = 3221;
constexpr uint8_t kImageFromTable = 3;
// A single line on the list colour, no scroll bar.
constexpr uint8_t kInfoTextPreset = 6;
constexpr uint16_t kImageMode = 38;
// The time balloon: outline, body and its two edges.
constexpr uint16_t kBalloonLine = 0x4208, kBalloonBody = 0xffd6;

bool DefaultShown() { return gv_CallMgr.callScreenShown; }

// The script that ran when the list was last drawn: its moving texts are
// the call screen's only while that script still runs (a screen opened
// over it has texts of its own).
const LkScript* g_drawn_by = nullptr;
const LkScript* RunningScript() {
  return gs_look.s_me.p_mcc != nullptr ? lk_ScriptOf(gs_look.s_me.p_mcc) : nullptr;
}
bool (*g_shown)() = DefaultShown;

uint16_t Setting(int offset) { return CallMgr_Outlet().settingWord(kSettingsDisplay, offset); }

// UTF-16 (stops at 0) into 0-terminated UTF-8.
void ToUtf8(const uint16_t* in, int n, char* out, size_t size) {
  size_t k = 0;
  for (int i = 0; i < n && in[i] != 0; ++i) {
    const uint16_t u = in[i];
    const size_t need = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    if (k + need >= size) break;
    if (need == 1) {
      out[k++] = static_cast<char>(u);
    } else if (need == 2) {
      out[k++] = static_cast<char>(0xc0 | u >> 6);
      out[k++] = static_cast<char>(0x80 | (u & 0x3f));
    } else {
      out[k++] = static_cast<char>(0xe0 | u >> 12);
      out[k++] = static_cast<char>(0x80 | (u >> 6 & 0x3f));
      out[k++] = static_cast<char>(0x80 | (u & 0x3f));
    }
  }
  if (size != 0) out[k] = 0;
}

// Runs of spaces reduced to one, trailing spaces dropped; the units written.
int Reduce(const uint16_t* in, int n, uint16_t* out) {
  int k = 0;
  for (int i = 0; i < n && in[i] != 0; ++i) {
    if (in[i] == ' ' && (k == 0 || out[k - 1] == ' ')) continue;
    out[k++] = in[i];
  }
  while (k > 0 && out[k - 1] == ' ') --k;
  out[k] = 0;
  return k;
}

bool Matches(const DvrxChoiceRow& row, int view, int state, int sub, int others, bool bridged) {
  if (row.view != view) return false;
  if (row.state >= 0 && row.state != state) return false;
  if (sub < 0 || sub > 4 || (row.subs & 1u << sub) == 0) return false;
  if (others < -1 || others > 3 || (row.others & 1u << (others + 1)) == 0) return false;
  return row.bridged < 0 || row.bridged == (bridged ? 1 : 0);
}

const DvrxChoiceRow* Choose(const DvrxChoiceRow* rows, int count, int view, int record) {
  if (record < 0 || record >= kCaFbCount) return nullptr;
  const CaFb& r = pCaFb[record];
  if (r.state < caIdle || r.state > caInUse) return nullptr;
  const int others = CallMgr_OthersCallState(record);
  const bool bridged = (r.flags & kCaFbFlagNonPrimary) != 0;
  for (int i = 0; i < count; ++i)
    if (Matches(rows[i], view, r.state, r.subState, others, bridged)) return &rows[i];
  return nullptr;
}

int ViewOf(int view) {
  if (gv_CallMgr.unnamed) return kDvrxViewUnnamed;
  return view == 1 ? kDvrxViewFb : kDvrxViewCa;
}

// An icon of the icon table drawn through the image variables.
void DrawIcon(uint16_t id, int x, int y, uint8_t raster) {
  IconTimerId = static_cast<uint8_t>(id);
  DisplayIcon(0);
  lk4_8GraphicWindow(0, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(Iwidth),
                     static_cast<uint16_t>(Iheight), Isize, Ibit_size, Iversion, IGraphic, raster, 0);
}

void Write(int x, int y, int width, int height, uint8_t font, const char* text, uint16_t options) {
  lk4_10WriteWindow1(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
                     static_cast<int16_t>(height), font, text, static_cast<uint16_t>(std::strlen(text)), options, 0,
                     0, 0);
}

int TextWidth(const char* text, uint8_t font) {
  return CountImagLength(text, static_cast<uint16_t>(std::strlen(text)), font);
}

// The record's list text: the server label in the feature-button view,
// else its label while Idle or its display line with runs of spaces
// reduced.
void EntryText(int view, int record, char* out, size_t size) {
  const CaFb& r = pCaFb[record];
  uint16_t units[kCols + 1] = {};
  if (view == 1) {
    std::copy(r.serverLabel, r.serverLabel + kCaFbLabelMax, units);
  } else if (r.state == caIdle) {
    const uint16_t* label = r.userLabelPresent != 0 ? r.userLabel : r.serverLabel;
    std::copy(label, label + kCaFbLabelMax, units);
  } else {
    Reduce(r.displayLine, kCols, units);
  }
  ToUtf8(units, kCols, out, size);
}

void DrawLabelText() {
  DvrxLabelScroll& s = gs_DvrxLabelScroll;
  const uint16_t saved = gv_LcdTextColor;
  gv_LcdTextColor = kLabelColour;
  const bool centred = (s.options & kLkWinCentre) != 0;
  const int x = centred ? 0 : 5;
  const int width = centred ? 126 : 129;
  Write(x - s.position, 38, width + s.position, 14, 5, s.text, s.options);
  gv_LcdTextColor = saved;
}

// The label line: the top-line text, scrolling when wider than the line.
void DrawLabelLine() {
  DvrxLabelScroll& s = gs_DvrxLabelScroll;
  uint16_t top[kCols + 1] = {};
  const int clock = CallMgr_GetTopLineText(top);
  top[kCols] = 0;
  ToUtf8(top, kCols, s.text, sizeof s.text);
  s.options = clock != 0 ? 0x8b5 : 0x8b1;
  s.position = 0;
  const int w = TextWidth(s.text, 5);
  if (w > kDvrxLabelWidth) {
    s.running = true;
    s.height = 14;
    s.overflow = w - kDvrxLabelWidth;
    s.width = kDvrxLabelWidth;
    DrawLabelText();
    lk_StartMmiTimerTicks(MMI_DISP_TIMER, kDvrxScrollTicks, 0, 100);
  } else {
    s.running = false;
    s.overflow = 0;
    DrawLabelText();
    lk_StopMmiTimer(MMI_DISP_TIMER);
  }
}

void DrawEntry(int view, int k, int record, bool highlighted) {
  const CaFb& r = pCaFb[record];
  const int y = kRowTop + kRowStep * k;
  const bool idleCa = view == 0 && r.state == caIdle;
  if (highlighted) DrawHLine(0, static_cast<int16_t>(y - 2), 128, 18, ListActiveColor);
  char text[3 * kCols + 1];
  EntryText(view, record, text, sizeof text);
  uint16_t options = highlighted ? 0x91 : 0x81;
  if (idleCa) options = static_cast<uint16_t>(options | 0x100);
  const int x = idleCa ? 0 : 18, width = idleCa ? 122 : 104;
  // The highlighted row's text is held: a wider one scrolls as a menu row's.
  if (highlighted) {
    lk_HoldSelectedItemText(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width), text);
  }
  Write(x, y, width, 14, 4, text, options);

  const DvrxChoiceRow* row = lk_DvrxLampRow(view, record);
  const uint16_t icon = row != nullptr ? row->value : kDvrxNoIcon;
  const int ix = view == 1 ? 1 : 0;
  const int iy = view == 1 ? kRowTop + kRowStep * k : kRowTop - 1 + kRowStep * k;
  if (row != nullptr && row->image != 0) {
    const LkDspImage& image = t_DspImage[row->image];
    const LkImageFrame* f = image.frame_count > 0 ? image.frames : nullptr;
    const LookRect rect{static_cast<int16_t>(ix), static_cast<int16_t>(iy), f != nullptr ? f->width : int16_t{16},
                        f != nullptr ? f->height : int16_t{16}};
    // No fill behind the image: it lies on the row's own colour.
    // Registered with the screen, so that a blinking lamp moves on its
    // timer; the list's earlier images were released before the redraw.
    Reg_Draw_Image(&rect, kImageFromTable, row->image, kWhite, 7, kImageMode);
  } else if (icon != kDvrxNoIcon) {
    DrawIcon(icon, ix, iy, view == 0 && highlighted ? 8 : 7);
  }
}

}  // namespace

// ---- Choices ------------------------------------------------------------------

const DvrxChoiceRow* lk_DvrxLampRow(int view, int record) {
  Guard g(CallMgr_Lock());
  return Choose(kDvrxLampIcons, kDvrxLampIconRows, ViewOf(view), record);
}

int lk_DvrxGetLampIcon(int view, int record) {
  const DvrxChoiceRow* row = lk_DvrxLampRow(view, record);
  return row != nullptr ? row->value : kDvrxNoIcon;
}

int lk_DvrxStateTextId(int record) {
  Guard g(CallMgr_Lock());
  const DvrxChoiceRow* row =
      Choose(kDvrxHeaderTexts, kDvrxHeaderTextRows, gv_CallMgr.unnamed ? kDvrxViewUnnamed : kDvrxViewCa, record);
  return row != nullptr ? row->value : 0;
}

int lk_DvrxStateText(int record, char* buffer, size_t size) {
  const int id = lk_DvrxStateTextId(record);
  if (id == 0 || buffer == nullptr || size == 0) return 0;
  const char* text = lk_get_text(id);
  std::snprintf(buffer, size, "%s", text != nullptr ? text : "");
  return id;
}

void lk_DvrxSetShownQuery(bool (*shown)()) { g_shown = shown != nullptr ? shown : DefaultShown; }

void lk_DvrxInstallOutlet() {
  Guard g(CallMgr_Lock());
  CallMgrOutlet o = CallMgr_Outlet();
  o.showTimer = lk_DvrxShowTimer;
  o.textWidth = [](const char* text) { return TextWidth(text, 4); };
  o.keyTone = [](int tone) { generate_key_tone(static_cast<uint8_t>(tone)); };
  CallMgr_SetOutlet(&o);
  gs_lk_CallFrontEnd.CallMgr_ScrollStep = [] { return static_cast<uint8_t>(lk_DvrxScrollStep()); };
}

// ---- Drawing --------------------------------------------------------------------

int lk_DvrxEntryRecord(int view, int top, int k, int count) {
  if (count <= 0) return -1;
  return CallMgr_GetNthAppearance(view, ((top + k) % count + count) % count);
}

void lk_DvrxDrawAppearanceList() {
  Guard g(CallMgr_Lock());
  if (CallMgr_IsRinging() && Setting(kNoViewSwitch) == 0) CallMgr_SetFbView(0);
  int view = 0, top = 0, line = 0;
  CallMgr_GetScrollPos(&view, &top, &line);
  const bool unnamed = gv_CallMgr.unnamed;
  const int caCount = unnamed ? 1 : CallMgr_ViewCount(0);
  CallMgr_SetCaCount(caCount);
  const int count = view == 1 && !unnamed ? CallMgr_ViewCount(1) : caCount;
  const int highlighted = lk_DvrxEntryRecord(view, top, line, count);
  if (highlighted >= 0) lk_DvrxUpdateSubStates(highlighted);

  DrawHLine(0, 16, 128, 94, kWhite);
  DrawHLine(0, 16, 128, 20, kHeaderColour);
  DrawHLine(0, 35, 128, 1, kBlack);
  char header[kDvrxHeaderTextBytes] = {};
  if (view == 1 && !unnamed) {
    std::snprintf(header, sizeof header, "%s", lk_get_text(kTextCallFeatures));
  } else if (highlighted >= 0) {
    lk_DvrxStateText(highlighted, header, sizeof header);
  }
  Write(12, 19, 104, 14, 4, header, 0x496);
  if (!unnamed) {
    DrawIcon(kIconLeftArrow, 0, 18, 7);
    DrawIcon(kIconRightArrow, 118, 18, 7);
  }
  DrawHLine(0, 54, 128, 56, ListNormalColor);
  // The lamps drawn before belong to rows that are drawn again.
  lk9_ReleaseImagesIn(LookRect{0, 54, 128, 56});
  DrawLabelLine();
  for (int y : {71, 89, 107}) DrawHLine(0, static_cast<int16_t>(y), 128, 1, ListOneLineColor);
  gs_lk_MovingItemText = LkMovingText{};
  for (int k = 0; k < kListLines && k < count; ++k) {
    const int record = lk_DvrxEntryRecord(view, top, k, count);
    DrawEntry(view, k, record, k == line);
  }
  g_drawn_by = RunningScript();
  // One timer moves the label line and the highlighted row's text.
  if (gs_DvrxLabelScroll.running) lk_StartMmiTimerTicks(MMI_DISP_TIMER, kDvrxScrollTicks, 0, 100);
  ScrollbarState bar{1, static_cast<uint16_t>(count), kListLines, static_cast<uint16_t>(top + line),
                     static_cast<uint16_t>(top)};
  DisplayScrollbar(LkListRect{kLkScrollbarX, 54, kLkScrollbarWidth, 56}, bar);
  if (lk_IsInCall() == 0) lk_idle_ShowMissedCalls();
  lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
}

int lk_DvrxScrollLabelStep() {
  Guard g(CallMgr_Lock());
  DvrxLabelScroll& s = gs_DvrxLabelScroll;
  if (!s.running) return 0;
  s.position = s.position >= s.overflow ? 0 : std::min(s.position + 2, s.overflow);
  DrawHLine(0, 36, 128, 18, kWhite);
  DrawLabelText();
  lk4_9LcdInvalidate(0, 36, kLcdWidth, 18, 0, 0);
  lk_StartMmiTimerTicks(MMI_DISP_TIMER, kDvrxScrollTicks, 0, 100);
  return 1;
}

int lk_DvrxScrollStep() {
  if (!g_shown() || RunningScript() != g_drawn_by) return 0;
  if (gs_lk_MovingItemText.limit > 0) lk_MenuTextScrollStep(MMI_DISP_TIMER);
  lk_DvrxScrollLabelStep();
  return 1;
}

void lk_DvrxShowTimer(int row, const char* text) {
  if (text == nullptr || row < 0 || row >= kListLines) return;
  if (Setting(kTimeBalloonOff) == 1 || !g_shown()) return;
  int y = kRowTop - 1 + kRowStep * row;
  y = y <= 92 ? y + 18 : y - 17;
  const int w = TextWidth(text, 4);
  const int x = 114 - w;
  // Left edge (2 by 19) and right edge (3 by 19): outline and body.
  DrawHLine(static_cast<int16_t>(x), static_cast<int16_t>(y - 2), 1, 17, kBalloonLine);
  DrawHLine(static_cast<int16_t>(x + 1), static_cast<int16_t>(y - 3), 1, 19, kBalloonLine);
  DrawHLine(static_cast<int16_t>(x + 1), static_cast<int16_t>(y - 2), 1, 17, kBalloonBody);
  DrawHLine(119, static_cast<int16_t>(y - 3), 2, 19, kBalloonLine);
  DrawHLine(119, static_cast<int16_t>(y - 2), 1, 17, kBalloonBody);
  DrawHLine(121, static_cast<int16_t>(y - 2), 1, 17, kBalloonLine);
  const int16_t bx = static_cast<int16_t>(x + 2), bw = static_cast<int16_t>(w + 4);
  DrawHLine(bx, static_cast<int16_t>(y - 3), bw, 1, kBalloonLine);
  DrawHLine(bx, static_cast<int16_t>(y - 2), bw, 16, kBalloonBody);
  DrawHLine(bx, static_cast<int16_t>(y + 14), bw, 1, kBalloonBody);
  DrawHLine(bx, static_cast<int16_t>(y + 15), bw, 1, kBalloonLine);
  Write(x + 4, y, w + 2, 14, 4, text, 0x81);
  lk4_9LcdInvalidate(static_cast<uint16_t>(std::max(x, 0)), static_cast<uint16_t>(y - 3),
                     static_cast<uint16_t>(w + 10), 19, 0, 0);
}

void lk_DvrxRefreshScreen(int screenId) {
  const uint8_t kind = screenId >= 0 && screenId < kDvrxScreenIds ? kDvrxScreenBackground[screenId] : uint8_t{kDvrxBgNone};
  switch (kind) {
    case kDvrxBgStartup: {
      FillBoxColorInvalid(0, 0, kLcdWidth, kLcdHeight, kWhite);
      lk_PlayImageAnimationStep(0);
      const LkAnimFrame& f = gs_lk_AnimFrame;
      if (f.period != 0xFFFF && f.period != 0)
        lk_StartMmiTimerTicks(MMI_ANIMATION_TIMER, lk_AnimationTicks(f.period), 0, f.period);
      lk_DrawAnimFrame(f, 0, 0);
      break;
    }
    case kDvrxBgList:
    case kDvrxBgListIcon:
      FillBoxColorInvalid(0, 0, kLcdWidth, kLcdHeight, ListNormalColor);
      lk_DrawIndicatorBar(1, 0);
      if (kind == kDvrxBgListIcon) DrawIcon(kIconScreen, 0, 16, 7);
      break;
    default:
      return;
  }
  lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
}

void lk_DvrxShowEditText(bool textFlag, const char* status, const char* entry) {
  if (!textFlag && status != nullptr) {
    Write(4, 56, 120, 32, 0, status, 0x486);
    lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
  }
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer(entry != nullptr ? entry : "");
}

void lk_DvrxShowInfoScreen() {
  FillBoxColorInvalid(0, 0, kLcdWidth, kLcdHeight, ListNormalColor);
  lk_DrawIndicatorBar(1, 0);
  DrawIcon(kIconScreen, 0, 16, 7);
  auto* record = static_cast<LkDisplayText*>(lk6_look_dsptext_register());
  lk_TextDisplay(5, 50, 118, 15, 0, record, kInfoTextPreset, lk_get_text(kTextEnterPin), 0);
  const LookRect box{10, 83, 108, 22};
  DrawBoxSides(&box, 1, kBoxColour, 0, 1, 1, 1, 1);
  lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
}

void lk_DvrxUpdateSubStates(int record) {
  Guard g(CallMgr_Lock());
  if (record < 0 || record >= kCaFbCount) return;
  const uint16_t* d = gv_CallMgr.switchDisplay;
  auto begins = [&](int from, const char* s) {
    for (int i = 0; s[i] != 0; ++i)
      if (from + i >= kCols || d[from + i] != static_cast<uint8_t>(s[i])) return false;
    return true;
  };
  const int sel = gv_CallMgr.selectedCA;
  const bool selValid = sel >= 0 && sel < kCaFbCount;
  if (selValid && pCaFb[sel].state == caActive && pCaFb[sel].subState == subConf && begins(2, "party conf")) {
    CaFb_SaveSubState(sel, subInConf);
  } else if (pCaFb[record].subState == subTrsf && record == gv_CallMgr.displayCA &&
             begins(0, "Transfer canceled.")) {
    CaFb_SaveSubState(record, subNorm);
  } else if (CallMgr_IsSoftHeld() && selValid && pCaFb[sel].state == caActive && pCaFb[sel].subState == subDial &&
             (begins(0, "Press conf") || begins(0, "Press tran"))) {
    CaFb_SaveSubState(record, subNorm);
  }
}

void lk_DvrxKeyTone() { generate_key_tone(kDvrxKeyTone); }

// ---- Pages -------------------------------------------------------------------------

void CallMgr_ShowTopLine(int record) {
  Guard g(CallMgr_Lock());
  if (record < 0 || record >= kCaFbCount) return;
  uint16_t reduced[kCols + 1];
  const int n = Reduce(pCaFb[record].displayLine + 2, kCols - 2, reduced);
  CallMgr_Log("I have to display [");
  for (int i = 0; i < n; ++i) CallMgr_Log("%c", static_cast<char>(reduced[i] < 0x80 ? reduced[i] : '?'));
  CallMgr_Log("] to top line !!\n ");
  CallMgr_SendUserAlertInd();
}

void CallMgr_ShowPage(int page) {
  Guard g(CallMgr_Lock());
  CallMgrState& s = gv_CallMgr;
  const int wm = s.widthMode == 1 ? 1 : 0;
  if (page < 0 || page >= s.pageCount[wm]) return;
  auto onPage = [&](int record) { return pCaFb[record].page[wm] == s.currentPage; };
  if (s.unnamed) {
    CallMgr_SendUserAlertInd();
    if (s.toplineCA >= 0 && (wm == 0 || s.toplineCA != kCaFbUnnamed)) {
      CallMgr_RemoveCATopLn();
      s.toplineCA = -1;
    }
    return;
  }
  if (s.altMode) {
    for (int i = 0; i < kLayoutHalfRows; ++i) CallMgr_SendUserAlertInd();
  } else {
    const int rows = wm == 1 ? kLayoutHalfRows : kLayoutRows;
    for (int row = page * kLayoutPageRows; row < (page + 1) * kLayoutPageRows && row < rows; ++row) {
      const int left = s.layout[wm][row][0], right = s.layout[wm][row][1];
      if (left < 0 || left >= kCaFbOwnButtons) continue;
      CallMgr_SendUserAlertInd();
      if ((wm == 1 || !CaFb_IsCa(left)) && right >= 0 && right < kCaFbOwnButtons) CallMgr_SendUserAlertInd();
    }
    if (wm == 0 && s.toplineCA >= 0 && s.toplineCA < kCaFbCount && onPage(s.toplineCA)) {
      CallMgr_RemoveCATopLn();
      s.toplineCA = -1;
    }
  }
  const int d = s.displayCA;
  if (d >= 0 && d < kCaFbCount && d != s.toplineCA && (s.altMode || !onPage(d))) {
    CallMgr_ShowTopLine(d);
    s.toplineCA = d;
  }
}

void CallMgr_ResetScreenState() {
  Guard g(CallMgr_Lock());
  std::printf("Ringer Switch Off\nVisual ringing OFF\n");
  for (int i = 0; i < kCaFbCount; ++i) {
    gv_CallMgr.callTimerState[i] = gv_CallMgr.holdTimerState[i] = 0;
    CaFb_ClearRecord(i);
  }
  std::fill_n(gv_CallMgr.timeText, 16, u' ');
  gv_CallMgr.displayCA = -1;
  gv_CallMgr.dateFormat = 0;
  std::memset(gv_CallMgr.clock, 0, sizeof gv_CallMgr.clock);
  gv_CallMgr.mwLamp = 0;
  gv_CallMgr.toplineCT = gv_CallMgr.selectedCA = gv_CallMgr.toplineCA = -1;
  std::printf("Led msg (Message OFF)\n");
  gv_CallMgr.normalDisplay = true;
  gv_CallMgr.switchCursor = 0;
  std::printf("CallMgr_BlankAllTopLine() - clear top line ...\n");
  if (gv_CallMgr.altMode) {
    gv_CallMgr.widthMode = 0;
    for (int i = 0; i < 12; ++i) std::memset(pCaFb[i].altLabel, 0, sizeof pCaFb[i].altLabel);
    gv_CallMgr.altMode = false;
  }
  gv_CallMgr.labelUpload = 0;
  gv_CallMgr.currentPage = 0;
  if (gv_CallMgr.callScreenShown) CallMgr_ShowPage(0);
  gv_CallMgr.topIndex = gv_CallMgr.highlightLine = 0;
  gv_CallMgr.topIndexFb = gv_CallMgr.highlightLineFb = 0;
  gv_CallMgr.fbView = false;
  std::memset(gv_CallMgr.buttonType, 0, sizeof gv_CallMgr.buttonType);
  gv_CallMgr.labelsComplete = false;
}

namespace {

int StepPage(int step) {
  Guard g(CallMgr_Lock());
  CallMgrState& s = gv_CallMgr;
  const int n = s.pageCount[s.widthMode == 1 ? 1 : 0];
  if (s.unnamed || n <= 1) return 0;
  s.currentPage = ((s.currentPage + step) % n + n) % n;
  if (s.callScreenShown) CallMgr_ShowPage(s.currentPage);
  return 1;
}

}  // namespace

int CallMgr_PrevPage() { return StepPage(-1); }
int CallMgr_NextPage() { return StepPage(1); }

void CallMgr_ScreenMode(int mode) {
  Guard g(CallMgr_Lock());
  CallMgrState& s = gv_CallMgr;
  if (mode == 1) {
    if (!s.unnamed) {
      s.widthMode = s.altMode ? 1 : 0;
      if (s.dateFormat != 0) {
        CallMgr_BuildTimeText();
        CallMgr_Log("display date/time ...\n");
      }
    }
    CallMgr_ShowPage(s.currentPage);
    s.callScreenShown = true;
    return;
  }
  if (s.displayCA >= 0 && s.displayCA != s.toplineCA) {
    CallMgr_ShowTopLine(s.displayCA);
    s.toplineCA = s.displayCA;
  }
  s.currentPage = 0;
  s.callScreenShown = false;
}

void CallMgr_ScreenOff() {
  Guard g(CallMgr_Lock());
  gv_CallMgr.currentPage = 0;
  if (gv_CallMgr.callScreenShown) CallMgr_ShowPage(0);
}
