// The display opcodes: texts in fixed windows and in the format rectangle,
// boxes, fills and clearing, refreshes, softkey bars, titles, icons, the
// timed text box and the volume popup.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk7_popup.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk8_mcc_display.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_call_front_end.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"

// Carries out the script opcodes that draw, and the few that then wait for a key, a timer or an
// indication. Most handlers decode the record's attributes, call a drawing helper and step on. A
// waiting opcode draws, sets me->state to its companion opcode and returns MCC_TAKEN; the
// companion then judges each event in p_mes and stays, steps on, runs the opcode again or gives
// the screen away. The box opcodes draw in the rectangle that McSetFmt left in globals. Icons and
// animations also live in globals, so lk_AnimatedIconStep can carry on what McDspAnimIcon began.
LkSoftkeyRecord gs_lk_CurrentSoftkeys = {};
uint8_t gv_lk_VolumePopupFlag = 0;

// Of lk8_mcc_services.h, whose AMR volume entry clashes with the display
// driver's.
uint8_t lk_GetKeyHeldFlag();

namespace {

constexpr uint8_t kWholeScreenRows = 0x1A;
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kTimedBoxMask = 128;
constexpr uint16_t kKeyMaskClass = 4;
constexpr uint8_t kVolumeFirstIcon = 175;
constexpr uint8_t kVolumeMax = 5;
constexpr uint8_t kVolumeMin = 1;

uint8_t Advance(LkMeState* me) {
  lk_NextRecord(me);
  return MCC_CONTINUE;
}
uint16_t Hi5(const MccRecord* r) { return r->v_attrib5; }
uint8_t B5(const MccRecord* r) { return static_cast<uint8_t>(r->v_attrib5); }
uint8_t Lo(uint16_t v) { return static_cast<uint8_t>(v); }
const char* Text(uint16_t id) { return gs_lk_TextServices.lk_get_text(id); }
// A null text counts as empty, so the window writers get length 0 with it.
uint16_t Len(const char* t) { return t == nullptr ? 0 : static_cast<uint16_t>(std::strlen(t)); }

// ---- Texts ----------------------------------------------------------------------------

uint8_t Display(LkMeState* me, uint8_t refresh) {
  const MccRecord* r = me->p_mcc;
  const char* t = Text(r->v_attrib3);
  lk4_7WriteWindow(Lo(r->v_attrib2), t, Len(t), r->v_attrib4, refresh, 0);
  return Advance(me);
}
uint8_t McDisplay(LkMeState* me) { return Display(me, 1); }
uint8_t McDisplayInvalid(LkMeState* me) { return Display(me, 0); }

uint8_t McSetFmt(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  // These four globals stay in force until the next McSetFmt, so several box opcodes can follow a
  // single one. The casts make attributes above 32767 negative: 0xFFFF is -1.
  fx_pos = static_cast<int16_t>(r->v_attrib2);
  fy_pos = static_cast<int16_t>(r->v_attrib3);
  f_width = static_cast<int16_t>(r->v_attrib4);
  f_height = static_cast<int16_t>(Hi5(r));
  return Advance(me);
}

uint8_t McFmtDisplay(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  // The font is not an argument of the write below, so it has to be in the global before that
  // call.
  f_font = Lo(r->v_attrib2);
  const char* t = Text(r->v_attrib3);
  // Any non-zero fifth attribute is reduced to 1 here, unlike in McSkDisplay, where only the value
  // 1 counts.
  lk4_10WriteWindow(t, Len(t), r->v_attrib4, static_cast<uint8_t>(B5(r) != 0 ? 1 : 0), 0, 0);
  return Advance(me);
}

// The name of streaming profile `entry` as the title; false when the
// entry or its block is not there.
bool StreamingProfileTitle(uint8_t entry, char* title) {
  // The entry is checked before it is used as an offset into the block. On false, `title` is
  // untouched and the caller must fill it.
  if (entry >= kSmsStreamingProfiles) return false;
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kSmsStreamingBlock);
  if (block == nullptr) return false;
  const uint8_t* name = block + entry * kSmsStreamingProfileSize + kSmsStreamingNameAt;
  // The name may fill its whole field without a terminator, so the search is bounded and the zero
  // is added by hand. `title` therefore needs kSmsStreamingNameSize + 1 bytes.
  const size_t n = strnlen(reinterpret_cast<const char*>(name), kSmsStreamingNameSize);
  std::memcpy(title, name, n);
  title[n] = '\0';
  return true;
}

uint8_t McDispTitle(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  char title[152];
  // The SMS module's one-shot request names the title once.
  const bool requested = sms_TitleRequest != 0;
  // Cleared before the lookup, so the request is used up even when the profile cannot be read and
  // the record's own text is shown instead.
  sms_TitleRequest = 0;
  if (!requested || !StreamingProfileTitle(sms_TitleEntry, title)) {
    // strncpy writes no terminator when the text has 151 bytes or more, hence the explicit zero on
    // the last byte.
    std::strncpy(title, Text(r->v_attrib2), sizeof title - 1);
    title[sizeof title - 1] = '\0';
  }
  Reg_Draw_Title(title, Lo(r->v_attrib3), Lo(r->v_attrib4) == 1 ? 1 : 0);
  return Advance(me);
}

// The title of a menu level, drawn when the level is.
uint8_t McTitle(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  CopyMenuTextTitle(Text(r->v_attrib2), Lo(r->v_attrib3));
  return Advance(me);
}

uint8_t McDisplayText(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  auto* d = static_cast<LkDisplayText*>(lk6_look_dsptext_register());
  if (d != nullptr) {
    // 0xFFFF is not looked up as a text id: it selects the current content of the edit buffer.
    const char* t = r->v_attrib2 == 0xFFFF ? lk3_3ReadEditBuffer() : Text(r->v_attrib2);
    lk_SetDisplayTextString(d, r->v_attrib1, t);
    lk_LayoutDisplayText(d);
    // The new string can change the layout, so text, scrollbar and frame are all marked before
    // drawing.
    d->redraw_text = d->redraw_scrollbar = d->redraw_frame = 1;
    lk_DrawDisplayText(d);
    if (r->v_attrib3 == 1 && d->hidden == 0) {
      // A negative origin is raised to 0 before the cast, since -3 would otherwise become 65533. A
      // hidden display text is not refreshed at all.
      lk4_9LcdInvalidate(static_cast<uint16_t>(std::max<int16_t>(d->rect.x, 0)),
                         static_cast<uint16_t>(std::max<int16_t>(d->rect.y, 0)), static_cast<uint16_t>(d->rect.width),
                         static_cast<uint16_t>(d->rect.height), 0, 0);
    }
  }
  return Advance(me);
}

// ---- Boxes and fills -------------------------------------------------------------------

uint16_t BoxColour(const MccRecord* r) {
  // Attribute 2 is a plain colour unless attribute 1 is 1. Then it is a theme code, and any code
  // other than 0xFFF1 to 0xFFF5 gives the clock background.
  if (r->v_attrib1 != 1) return r->v_attrib2;
  switch (r->v_attrib2) {
    case 0xFFF1: return TitleColor;
    case 0xFFF2: return SoftColor;
    case 0xFFF3: return ListNormalColor;
    case 0xFFF4: return ListActiveColor;
    case 0xFFF5: return ListOneLineColor;
    default: return ClockBackColor;
  }
}

uint8_t McBoxDsp(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const auto line = static_cast<uint8_t>(r->v_attrib3);
  if (r->v_attrib4 == 1) DrawBoxColor(fx_pos, fy_pos, f_width, f_height, line, BoxColour(r));
  else DrawBoxColorInvalid(fx_pos, fy_pos, f_width, f_height, line, BoxColour(r));
  return Advance(me);
}

uint8_t McBoxFill(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  if (r->v_attrib3 == 1) FillBoxColor(fx_pos, fy_pos, f_width, f_height, BoxColour(r));
  else FillBoxColorInvalid(fx_pos, fy_pos, f_width, f_height, BoxColour(r));
  return Advance(me);
}

// The rectangle comes from attributes 1 to 4 and the colour from 5. The format rectangle is
// neither read nor changed.
uint8_t FillScreen(LkMeState* me, bool refresh) {
  const MccRecord* r = me->p_mcc;
  const auto x = static_cast<int16_t>(r->v_attrib1), y = static_cast<int16_t>(r->v_attrib2);
  const auto w = static_cast<int16_t>(r->v_attrib3), h = static_cast<int16_t>(r->v_attrib4);
  if (refresh) FillBoxColor(x, y, w, h, Hi5(r));
  else FillBoxColorInvalid(x, y, w, h, Hi5(r));
  return Advance(me);
}
uint8_t McFillScreen(LkMeState* me) { return FillScreen(me, true); }
uint8_t McFillScreenInvalid(LkMeState* me) { return FillScreen(me, false); }

// The rectangle sits one attribute later than in FillScreen, in 2 to 5, and the colour is fixed to
// white. Despite the opcode's name, the globals of McSetFmt are not used.
uint8_t ClearFmt(LkMeState* me, bool refresh) {
  const MccRecord* r = me->p_mcc;
  const auto x = static_cast<int16_t>(r->v_attrib2), y = static_cast<int16_t>(r->v_attrib3);
  const auto w = static_cast<int16_t>(r->v_attrib4), h = static_cast<int16_t>(Hi5(r));
  if (refresh) FillBoxColor(x, y, w, h, kWhite);
  else FillBoxColorInvalid(x, y, w, h, kWhite);
  return Advance(me);
}
uint8_t McClearFmt(LkMeState* me) { return ClearFmt(me, true); }
uint8_t McClearFmtInvalid(LkMeState* me) { return ClearFmt(me, false); }

uint8_t McClearScreen(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const LookRect rect{static_cast<int16_t>(r->v_attrib1), static_cast<int16_t>(r->v_attrib2),
                      static_cast<int16_t>(r->v_attrib3), static_cast<int16_t>(r->v_attrib4)};
  FillBoxWhiteInvalid(&rect);
  return Advance(me);
}

uint8_t ClearDisplay(LkMeState* me, bool refresh) {
  const uint8_t rows = Lo(me->p_mcc->v_attrib2);
  // This value has to be caught before the split into halves: read that way, 0x1A would clear from
  // row 16 down and leave the first 16 rows standing.
  if (rows == kWholeScreenRows) {
    if (refresh) lk_ClearScreen();
    else lk_ClearScreenInvalid();
    return Advance(me);
  }
  // The high half is the first band and the low half the number of bands, each 16 rows high. 0x23
  // gives y = 32 and h = 48, so rows 32 to 79 are cleared.
  const int first = rows >> 4, count = rows & 0x0F;
  // The height is cut at the bottom edge: 0x7F gives y = 112 and h = min(240, 16) = 16. From band
  // 8 on nothing is left, and the test below skips the fill.
  const int y = 16 * first, h = std::min(16 * count, kLcdHeight - y);
  if (h > 0 && y < kLcdHeight) {
    if (refresh) FillBoxColor(0, static_cast<int16_t>(y), kLcdWidth, static_cast<int16_t>(h), kWhite);
    else FillBoxColorInvalid(0, static_cast<int16_t>(y), kLcdWidth, static_cast<int16_t>(h), kWhite);
  }
  return Advance(me);
}
uint8_t McClearDisplay(LkMeState* me) { return ClearDisplay(me, true); }
uint8_t McClearDisplayInvalid(LkMeState* me) { return ClearDisplay(me, false); }

uint8_t McScreenDisplay(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  lk4_9LcdInvalidate(r->v_attrib2, r->v_attrib3, r->v_attrib4, Hi5(r), 0, 0);
  return Advance(me);
}
uint8_t McBackDisplay(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  lk4_InvalidateRect(r->v_attrib2, r->v_attrib3, r->v_attrib4, Hi5(r), 1);
  return Advance(me);
}

// ---- Softkeys ---------------------------------------------------------------------------

bool IsExit(uint16_t id) {
  // A plain list of softkey text ids, searched from the front. McSkDisplay applies it to the right
  // key only, to show the Back label in place of these texts.
  static constexpr uint16_t kExit[] = {12, 21, 29, 34, 39, 46, 56, 71, 76, 81, 89, 100, 107, 117, 119, 133, 152};
  return std::find(std::begin(kExit), std::end(kExit), id) != std::end(kExit);
}

uint8_t McSkDisplay(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const uint8_t selector = r->v_attrib1;
  const char* left = lk_get_sofk(r->v_attrib3);
  const char* right = lk_get_sofk(r->v_attrib4);
  uint8_t left_icon = 0, right_icon = 0, middle_icon = 0;
  // Selector 20 shows an icon for text 46 on either side; the text is set to null so that the icon
  // stands in its place. Other selectors keep the left text as it is, and the mute symbol appears
  // for selector 0 alone.
  if (selector == 20) {
    if (r->v_attrib3 == 46) left = nullptr, left_icon = kLkIconExit;
    if (r->v_attrib4 == 46) right = nullptr, right_icon = kLkIconExit;
  } else {
    if (IsExit(r->v_attrib4)) right = lk_get_sofk(kLkSoftkeyBack);
    if (selector == 0 && gv_Mute != 0 && gv_lk_NoMuteSymbol == 0) middle_icon = kLkIconMute;
  }
  // The ids are recorded as the script gave them, not as shown. With 46 on the right the record
  // holds 46, although the bar shows the Back label or the exit icon.
  gs_lk_CurrentSoftkeys = LkSoftkeyRecord{selector, r->v_attrib3, r->v_attrib4};
  Reg_Draw_Softkey(left, left_icon, right, right_icon, nullptr, middle_icon, B5(r) == 1 ? 1 : 0);
  return Advance(me);
}

uint8_t McSkDisplayInvalid(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  SoftkeyDisplayInvalid(r->v_attrib1, r->v_attrib3, r->v_attrib4);
  return Advance(me);
}
uint8_t McSgSkDisplay(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  lk_DrawSoftkeysById(r->v_attrib1, r->v_attrib3, r->v_attrib4);
  return Advance(me);
}

// ---- Icons -----------------------------------------------------------------------------

uint8_t McNothing(LkMeState* me) { return Advance(me); }

uint8_t McSetIcon(LkMeState* me) {
  IconTimerId = me->p_mcc->v_attrib1;
  return Advance(me);
}

void DrawImageVariables(uint8_t refresh) {
  // Both callers run DisplayIcon first; a null IGraphic after that means there is no picture, and
  // nothing is drawn.
  if (IGraphic == nullptr) return;
  lk4_8GraphicWindow(0, Ix_pos, Iy_pos, static_cast<uint16_t>(Iwidth), static_cast<uint16_t>(Iheight), Isize,
                     Ibit_size, Iversion, IGraphic, Irop, refresh);
}

uint8_t McDspIcon(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  // The low half selects the command and anything above it suppresses the refresh: 4 draws and
  // refreshes, while 0x14 (20) only draws.
  if ((r->v_attrib1 & 0x0F) == 4) {
    IconTimerV = 0;
    DisplayIcon(0);
    DrawImageVariables(r->v_attrib1 > 15 ? 0 : 1);
  } else if (r->v_attrib1 == 5) {
    // DisplayIcon comes before the overrides, which would otherwise be lost. An attribute of 255
    // keeps the icon's own value, so 255 itself cannot be given as a position or size.
    DisplayIcon(IconTimerV);
    if (r->v_attrib2 != 255) Ix_pos = static_cast<int16_t>(r->v_attrib2);
    if (r->v_attrib3 != 255) Iy_pos = static_cast<int16_t>(r->v_attrib3);
    if (r->v_attrib4 != 255) Iwidth = static_cast<int16_t>(r->v_attrib4);
    if (Hi5(r) != 255) Iheight = static_cast<int16_t>(Hi5(r));
    DrawImageVariables(1);
  }
  return Advance(me);
}

uint8_t McCursor(LkMeState* me) {
  // The value 1 does nothing here; every other value stops the cursor timer.
  if (me->p_mcc->v_attrib1 != 1) lk_StopCursorTimer();
  return Advance(me);
}


// ---- Images and animations ---------------------------------------------------------------

// The animation slot table: what started each animation number.
struct AnimationSlot {
  // Points at the script record itself, while the attributes beside it are copies taken at the
  // start.
  const MccRecord* record;
  uint16_t att3, att4;
  uint8_t att1;
};
// Indexed by animation number, 0 to 24. McAnimation checks the range before writing, and a higher
// number still plays, without a slot.
AnimationSlot g_animation_slots[25];
uint8_t g_animation_started = 0;  // MCC_DSPANIM's started flag
constexpr uint8_t kOnceAnimation = 15;

// One step of animation `id` from the frame counter, drawn; the timer
// started for the frame period.
void StartAnimation(LkMeState* me, uint8_t id, bool refresh) {
  // The old timer stops before the shared ids change, so that its period does not go on driving
  // the new animation.
  lk_StopMmiTimer(MMI_ANIMATION_TIMER);
  AnimationTimerId = id;
  AnimatedImageId = id;
  lk_PlayImageAnimationStep(TimerV);
  // A period of 0xFFFF ends the start here, with no frame drawn and no timer running. A period of
  // 0 draws the frame once and leaves the timer off, which gives a still picture.
  if (gs_lk_AnimFrame.period == 0xFFFF) return;
  if (gs_lk_AnimFrame.period != 0) {
    lk_StartMmiTimerTicks(MMI_ANIMATION_TIMER, lk_AnimationTicks(gs_lk_AnimFrame.period), 1, gs_lk_AnimFrame.period);
  }
  lk_DrawAnimFrame(gs_lk_AnimFrame, gs_lk_AnimFrame.raster, 0);
  if (refresh) lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
  (void)me;
}

void StopAnimation(LkMeState* me, uint8_t id) {
  // Stopping a number that is not running leaves the timers and the frame counter of the current
  // animation alone. Only me->v_TimerId is cleared in either case.
  if (id == AnimationTimerId) {
    AnimationTimerId = 0;
    TimerV = 0;
    lk6_ForgetAnimationTimer(id);
    lk_StopMmiTimer(MMI_ANIMATION_TIMER);
    lk_StopMmiTimer(MMI_TEXT_SHIFT);
  }
  me->v_TimerId = 0;
}

uint8_t McDspAnim(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const auto id = static_cast<uint8_t>(r->v_attrib3);
  switch (r->v_attrib4) {
    case 0:
      // This test has to run before StopAnimation, which sets AnimationTimerId to 0 and would make
      // the comparison fail.
      if (id == AnimationTimerId) {
        if (id == kOnceAnimation) g_animation_started = 0;
      }
      StopAnimation(me, id);
      break;
    // Stops whichever animation is running, whatever id the record names. Unlike StopAnimation, it
    // leaves MMI_TEXT_SHIFT running.
    case 3:
      TimerV = 0;
      AnimationTimerId = 0;
      me->v_TimerId = 0;
      lk_StopMmiTimer(MMI_ANIMATION_TIMER);
      break;
    case 2:
      TimerV = 0;
      // Command 2 starts from frame 0 even if animation 15 is already marked as started; the
      // default command would skip it.
      if (id == kOnceAnimation) g_animation_started = 1;
      StartAnimation(me, id, true);
      break;
    default:
      // Keeps a repeated start from throwing animation 15 back to its first frame. Other numbers
      // are started again each time.
      if (g_animation_started != 0 && id == kOnceAnimation) break;
      TimerV = 0;
      g_animation_started = 1;
      StartAnimation(me, id, true);
      break;
  }
  return Advance(me);
}

uint8_t McAnimation(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const auto id = static_cast<uint8_t>(r->v_attrib2);
  const uint16_t command = r->v_attrib1;
  if (command == 0) return Advance(me);
  if (command == 1 || command == 2 || command == 4) {
    // Commands 1 and 4 on the running number keep TimerV, so the animation goes on from its
    // current frame. Command 2, or another number, begins at frame 0.
    const bool continues = command != 2 && id == AnimationTimerId;
    if (id < 25) g_animation_slots[id] = AnimationSlot{r, r->v_attrib3, r->v_attrib4, r->v_attrib1};
    if (!continues) TimerV = 0;
    // Numbers 24 and 25 are drawn without a refresh, so their picture becomes visible with the
    // next refresh from elsewhere.
    StartAnimation(me, id, id != 24 && id != 25);
  } else {
    StopAnimation(me, id);
  }
  return Advance(me);
}

uint8_t McSetImage(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  uint16_t colour = Hi5(r);
  // Theme codes are resolved before the colour is compared with 0xFFFF below, so a theme colour
  // that turns out white is drawn with 7 just like a plain white.
  if (colour >= 0xFFE0 && colour <= 0xFFFA) colour = lk_ResolveThemeColour(colour);
  const LookRect rect{static_cast<int16_t>(Lo(r->v_attrib3)), static_cast<int16_t>(Lo(r->v_attrib4)), 0, 0};
  Reg_Draw_Image(&rect, 3, r->v_attrib2, colour, colour == 0xFFFF ? 7 : 0, r->v_attrib1);
  return Advance(me);
}

uint8_t McScreenNoSim(LkMeState* me) {
  // Clears rows 14 to 109, which ends exactly above the softkey bar at row 110.
  FillBoxColorInvalid(0, 14, 128, 96, kWhite);
  const LookRect at{7, 32, 0, 0};
  Reg_Draw_Image(&at, 3, 61, 0xFFFF, 7, 3);
  const char* t = Text(me->p_mcc->v_attrib2);
  if (t != nullptr && t[0] != '\0') {
    char text[513];
    // Texts are cut to 512 bytes, and the next line supplies the terminator that strncpy leaves
    // out for a longer one.
    std::strncpy(text, t, sizeof text - 1);
    text[sizeof text - 1] = '\0';
    LkTextStyle style{};
    style.font = 10;
    style.valign = kLkAlignTop;
    style.halign = 1;
    style.mode = kLkWrapWords;
    lk_DrawWrappedText(LookRect{10, 69, 108, 34}, style, text);
  }
  return Advance(me);
}


// ---- Indicators --------------------------------------------------------------------

uint8_t McIcon(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  // Indicators 25 and 39 go to the call front end instead of the indicator service. McIconUpdate
  // makes no such distinction.
  if (r->v_attrib1 == 25 || r->v_attrib1 == 39) gs_lk_CallFrontEnd.CallMgr_SetIndicator(r->v_attrib1, Lo(r->v_attrib2));
  else gs_lk_IndicatorServices.lk_ConvertIndicator(r->v_attrib1, Lo(r->v_attrib2));
  return Advance(me);
}
uint8_t McIconUpdate(LkMeState* me) {
  gs_lk_IndicatorServices.lk_ConvertIndicator(me->p_mcc->v_attrib1, Lo(me->p_mcc->v_attrib2));
  return Advance(me);
}
uint8_t McSetIndicator(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  gs_lk_IndicatorServices.lk_SetIndicator(r->v_attrib1, Lo(r->v_attrib2), Lo(r->v_attrib3), Lo(r->v_attrib4));
  return Advance(me);
}
uint8_t McDisplayIndicator(LkMeState* me) {
  // Both choices are kept in the engine state so that McIcon1Line can redraw the bar with the same
  // second setting. Attribute 2 is inverted: 0 gives indicator_second = 1.
  me->indicator_bar_shown = me->p_mcc->v_attrib1 == 1 ? 1 : 0;
  me->indicator_second = Lo(me->p_mcc->v_attrib2) == 0 ? 1 : 0;
  gs_lk_IndicatorServices.lk_DrawIndicatorBar(me->indicator_bar_shown, me->indicator_second);
  return Advance(me);
}
uint8_t McIcon1Line(LkMeState* me) {
  if (me->p_mcc->v_attrib1 == 1) {
    me->indicator_bar_shown = 1;
    gs_lk_IndicatorServices.lk_DrawIndicatorBar(1, me->indicator_second);
  }
  return Advance(me);
}

// ---- Scrolling text ------------------------------------------------------------------

constexpr uint8_t kScrollTextMelody = 0xA7;
constexpr uint8_t kScrollTextMelodyMode = 5;
constexpr uint8_t kScrollTextKeyboard = 2;
constexpr uint32_t kNoMelodyScreenFlag2 = 1u << 6;

void ShowScrollText(uint8_t style) {
  auto* d = static_cast<LkDisplayText*>(lk6_look_dsptext_register());
  // Without a display text nothing is drawn, but McScrollText carries on and waits all the same.
  if (d == nullptr) return;
  lk3_1SetEditBufferPosition(1);
  lk_SetDisplayTextString(d, style, lk3_3ReadEditBuffer());
  lk_LayoutDisplayText(d);
  d->redraw_text = d->redraw_scrollbar = d->redraw_frame = 1;
  lk_DrawDisplayText(d);
  lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
}

uint8_t McScrollText(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  // Each flag word is read once, so the tests below judge the same snapshot even if another task
  // changes the flags meanwhile.
  const uint32_t flag = gs_look.v_flag.load(), flag2 = gs_look.v_flag2.load();
  // In this case the text is only shown: no melody, no timeout and no wait, and the script
  // continues at once.
  if ((flag & FL_KEYPAD_LOCKED) != 0 && ((flag & FL_SMS_NOT_STORED) != 0 || (flag2 & kNoMelodyScreenFlag2) != 0)) {
    ShowScrollText(r->v_attrib1);
    return Advance(me);
  }
  if ((flag & FL_INCALL) == 0 && (r->v_attrib1 == 2 || r->v_attrib1 == 3)) {
    hmel1_20SendStartMessage_chk(kScrollTextMelody, lk4_GetKeyToneVolume(), kScrollTextMelodyMode);
  }
  // Style 3 would show a fixed text buffer that nothing fills: slot 0 is shown.
  ShowScrollText(r->v_attrib1);
  me->key_mask = r->v_attrib2;
  // The attribute is in seconds. With 0 no timer is started, and the text stays until an accepted
  // key or another indication. The cast keeps the product in 32 bits: 65535 gives 65,535,000 ms.
  if (r->v_attrib3 != 0) lk_StartMmiTimer(MMI_DISPLAY_TIMEOUT, static_cast<uint32_t>(r->v_attrib3) * 1000);
  me->state = MCC_SCROLL_TEXT_S;
  lk_SetKeyboardConfig(kScrollTextKeyboard);
  me->event_mask = kKeyMaskClass;
  return MCC_TAKEN;
}

// Decides by the kind of event: the display timeout steps on, other timers are ignored, messages
// that are not indications are stored, and indications other than keys give the screen away.
uint8_t McScrollTextS(LkMeState* me) {
  if (p_mes.kind == 1) {
    if (p_mes.timer_id == MMI_DISPLAY_TIMEOUT) return Advance(me);
    return MCC_TAKEN;
  }
  if (p_mes.msg_class != LK_CLASS_IND) {
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  if (p_mes.v_OpType != APPI_EDP_KEY_INFO_IND) {
    // A disconnect names the stack for screens without a call, since the call is ending; other
    // indications use the stack of the present call state.
    const uint8_t selector = p_mes.v_OpType == APPI_CALL_ASYNC_DISCONNECT_IND ? uint8_t{kLkStackNoCall}
                                                                              : uint8_t{kLkStackOfCall};
    return lk_GiveWay(me, selector);
  }
  // Uses the key mask that McScrollText took from its record. A key outside it gets the refusal
  // tone and the text stays.
  if (lk2_33key_in_filter(p_mes.key_code, p_mes.key_char, me->key_mask, 0, p_mes.key_type) == 1) {
    gs_lk_DriverServices.generate_key_tone(kLkToneAccepted);
    // Both timers are stopped before stepping on, so that a timeout meant for this text does not
    // reach the next record.
    lk_StopMmiTimer(MMI_TEXT_SHIFT);
    lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
    return Advance(me);
  }
  gs_lk_DriverServices.generate_key_tone(kLkToneRefused);
  return MCC_TAKEN;
}


// ---- Animated icon ---------------------------------------------------------------------

struct IconSlot {
  const MccRecord* record;
  uint16_t att3, att4;
};
IconSlot g_icon_slots[8];
uint8_t g_icon_frame = 0;

uint8_t McDspAnimIcon(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const auto icon = static_cast<uint8_t>(r->v_attrib2);
  // The low half is the command. A value above 15 also suppresses the refresh of the first frame,
  // so 0x11 starts the icon without one.
  const uint8_t command = r->v_attrib1 & 0x0F;
  // Icons from 8 up have no slot but can still run, so each use of the pointer checks for null.
  IconSlot* slot = icon < 8 ? &g_icon_slots[icon] : nullptr;
  if (command == 0 || command == 3) {
    // A stop that names another icon is ignored, so a late stop does not end the icon that has
    // since taken over.
    if (icon == AnimIconTimerId) {
      me->v_ITimerId = 0;
      AnimIconTimerId = 0;
      if (slot != nullptr) *slot = IconSlot{};
      lk_StopMmiTimer(MMI_ICON_TIMER);
    }
  } else if (command == 1 || command == 2) {
    // Command 1 for the icon already running changes nothing, which keeps its frames from jumping
    // back. Command 2 resets the counter and claims the slot, but neither draws nor starts the
    // timer.
    if (!(icon == AnimIconTimerId && command == 1)) {
      lk_StopMmiTimer(MMI_ICON_TIMER);
      g_icon_frame = 0;
      AnimIconTimerId = icon;
      if (slot != nullptr) *slot = IconSlot{r, r->v_attrib3, r->v_attrib4};
      if (command == 1) {
        gv_lk_AnimIconKind = 1;
        gv_lk_AnimIconRunning = 1;
        // If there is no frame 0, no timer is started, and the icon id stays set.
        if (lk_SelectAnimatedIcon(0)) {
          const auto ms = static_cast<uint32_t>(gs_lk_AnimIcon.period);
          lk_StartMmiTimerTicks(MMI_ICON_TIMER, lk_AnimationTicks(ms), 1, ms);
          lk_DrawAnimatedIcon(r->v_attrib1 > 15 ? 0 : 1);
        }
      }
    }
  }
  return Advance(me);
}

// ---- Timed text box --------------------------------------------------------------------

uint8_t McTDisplay(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  lk_DrawTextBox(Text(r->v_attrib3), Lo(r->v_attrib4));
  // Stopping first makes the time count from this drawing, also when the companion runs this
  // opcode again after some other timer.
  lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
  lk_StartMmiTimer(MMI_DISPLAY_TIMEOUT, static_cast<uint32_t>(r->v_attrib2) * 1000);
  me->event_mask = kTimedBoxMask;
  me->state = MCC_TDISPLAY_S;
  return MCC_TAKEN;
}

// Indications the timed box sits through. McTDisplayS drops them without storing them, so even a
// key press does not close the box early.
bool Staying(uint16_t id) {
  return id == APPI_PAP_BAT_FIELD_STATUS_IND || id == APPI_CALL_MO_ALERT_IND || id == APPI_CALL_MO_CONNECT_IND ||
         id == APPI_CALL_NOTIFICATION_IND || id == APPI_CALL_ASYNC_DISCONNECT_IND || id == APPI_EDP_KEY_INFO_IND;
}

uint8_t McTDisplayS(LkMeState* me) {
  if (p_mes.kind == 1) {
    if (p_mes.timer_id == MMI_DISPLAY_TIMEOUT) return Advance(me);
    return MCC_CONTINUE;  // re-run: the box again, the time again
  }
  if (p_mes.msg_class != LK_CLASS_IND) {
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  if (Staying(p_mes.v_OpType)) return MCC_TAKEN;
  // The timeout is stopped before the screen is handed over, so that it does not expire in the
  // screen that follows.
  lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
  return lk_GiveWay(me, kLkStackOfCall);
}

// ---- Volume popup ----------------------------------------------------------------------

struct VolumeField {
  // The field lies in bits shift to shift + bits - 1 of the given byte of this block. Byte 3,
  // shift 4, bits 3 means bits 4 to 6, the mask 0x70.
  uint16_t block;
  uint8_t byte;
  uint8_t shift;
  uint8_t bits;
};

// The level's field and whether the change is a key tone (else a volume).
VolumeField FieldOf(uint8_t kind, bool car_kit) {
  // With a car kit every kind but 0 shares one field. Kind 0 gets its block from here, but
  // SaveLevel writes its bits separately because they span two bytes.
  if (car_kit) return kind == 0 ? VolumeField{0x0F06, 2, 0, 3} : VolumeField{0x0F06, 3, 3, 4};
  if (kind == 3) return VolumeField{0x0F0A, 1, 5, 3};
  if (kind == 1) return VolumeField{eep::block::HEE_SOUNDSET_BITFIELDS, 3, 0, 4};
  return VolumeField{eep::block::HEE_SOUNDSET_BITFIELDS, 3, 4, 3};
}

// The level of a kind: the key-tone volume for kind 0 without a car kit,
// else the popup's own level of the kind.
uint8_t GetLevel(uint8_t kind, uint8_t* own) {
  if (kind == 0 && gv_MmiCarKitState.load() == 0) return keytone_volume.load();
  // The mask keeps the index within the four entries, so kind 4 would use the level of kind 0.
  return own[kind & 3];
}
// Working levels in memory, starting at 3. They are written to the settings blocks by SaveLevel
// and are not read back from them here.
uint8_t g_levels[4] = {3, 3, 3, 3};
void SetLevel(uint8_t kind, uint8_t level) {
  // Kind 0 without a car kit sets both the live key-tone volume and the table, while GetLevel then
  // reads the live one.
  if (kind == 0 && gv_MmiCarKitState.load() == 0) keytone_volume.store(level);
  g_levels[kind & 3] = level;
}

void SaveLevel(uint8_t kind, uint8_t level) {
  // Read once, so that the choice of field and the split write below agree even if the car kit is
  // connected in between.
  const bool car_kit = gv_MmiCarKitState.load() != 0;
  const VolumeField f = FieldOf(kind, car_kit);
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(f.block);
  if (block != nullptr) {
    if (car_kit && kind == 0) {
      // Three bits across two bytes: the upper two go to the bottom of byte 2 and the lowest to
      // the top bit of byte 3. Level 5 (binary 101) puts binary 10 in byte 2 and sets 0x80 in byte
      // 3.
      block[2] = static_cast<uint8_t>((block[2] & ~0x03) | ((level >> 1) & 0x03));
      block[3] = static_cast<uint8_t>((block[3] & 0x7F) | (level & 1) << 7);
    } else {
      // Changes only the field and keeps its neighbours. With bits 3 and shift 4 the mask is 0x70,
      // and level 5 is stored as 0x50.
      const auto mask = static_cast<uint8_t>(((1u << f.bits) - 1) << f.shift);
      block[f.byte] = static_cast<uint8_t>((block[f.byte] & ~mask) | ((level << f.shift) & mask));
    }
    hfd2_31SaveBlockNameInRamImage(f.block, block);
  }
  // Sounds after the level has been set, so the user hears the new key-tone volume. It plays even
  // when the block could not be read.
  if (kind == 0) gs_lk_DriverServices.generate_key_tone(kLkToneAccepted);
}

// Runs once to open the popup and again after each volume key, since McDisplayVolumeS returns
// MCC_CONTINUE without moving the record. Each pass saves the level, redraws the picture and waits
// again.
uint8_t McDisplayVolume(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const auto kind = static_cast<uint8_t>(r->v_attrib3);
  const uint8_t level = GetLevel(kind, g_levels);
  SaveLevel(kind, level);
  const uint32_t ms = static_cast<uint32_t>(r->v_attrib4) * 1000;
  // The flag is 0 on opening, which draws the whole box with its softkey. After a volume key it is
  // 1, and only the inside is wiped, so the frame and the text are not drawn again.
  if (gv_lk_VolumePopupFlag == 0) {
    lk_ClearInitFlag();
    lk_DrawReportBox(Text(r->v_attrib2), nullptr, 0, lk_get_sofk(kLkSoftkeyBack), 0);
    lk6_StartRestorableTimer(MMI_DISPLAY_TIMEOUT, ms);
  } else {
    FillBoxColorInvalid(14, 37, 99, 59, ListNormalColor);
  }
  IconTimerV = 0;
  // The level pictures are consecutive icons: level 3 shows icon 178.
  IconTimerId = static_cast<uint8_t>(kVolumeFirstIcon + level);
  DisplayIcon(0);
  if (IGraphic != nullptr) {
    // The limits keep the picture inside the wiped area: that area ends at row 37 + 59 = 96, and
    // so does a picture of 56 rows from row 40.
    lk4_8GraphicWindow(0, 14, 40, static_cast<uint16_t>(std::min<int16_t>(Iwidth, 99)),
                       static_cast<uint16_t>(std::min<int16_t>(Iheight, 56)), Isize, Ibit_size, Iversion, IGraphic, 7,
                       0);
  }
  lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
  // Cleared on each pass, so the next popup opens with its full box unless a volume key sets the
  // flag again first.
  gv_lk_VolumePopupFlag = 0;
  // Restarted on both paths, so the display time counts from the last change of volume.
  lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
  lk_StartMmiTimer(MMI_DISPLAY_TIMEOUT, ms);
  me->state = MCC_DISPLAY_VOLUME_S;
  me->event_mask = kKeyMaskClass;
  return MCC_TAKEN;
}

uint8_t McDisplayVolumeS(LkMeState* me) {
  if (p_mes.kind == 1) {
    if (p_mes.timer_id != MMI_DISPLAY_TIMEOUT) return MCC_TAKEN;
    gv_lk_VolumePopupFlag = 0;
    lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
    return Advance(me);
  }
  if (p_mes.msg_class != LK_CLASS_IND) {
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  const uint16_t id = p_mes.v_OpType;
  if (id == APPI_EDP_KEY_INFO_IND) {
    const uint8_t key = p_mes.key_code;
    // Softkey 2 and the end key close the popup. The level stays as it is, because each change was
    // saved when it was made.
    if (key == kLkKeySoftkey2 || key == kLkKeyEnd) {
      gv_lk_VolumePopupFlag = 0;
      gs_lk_DriverServices.generate_key_tone(kLkToneAccepted);
      lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
      lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
      return Advance(me);
    }
    const bool up = key == 4 || key == kLkKeyVolUp, down = key == 5 || key == kLkKeyVolDown;
    if (up || down) {
      // Only key events of type 0 change the level; other types of the same keys are swallowed
      // without a tone.
      if (p_mes.key_type != 0) return MCC_TAKEN;
      const auto kind = static_cast<uint8_t>(me->p_mcc->v_attrib3);
      const uint8_t level = GetLevel(kind, g_levels);
      // The sum is done in int and held between 1 and 5, so up at level 5 stays at 5. The popup is
      // still run again, which renews its timeout.
      SetLevel(kind, static_cast<uint8_t>(up ? std::min<int>(level + 1, kVolumeMax) : std::max<int>(level - 1, kVolumeMin)));
      gv_lk_VolumePopupFlag = 1;
      return MCC_CONTINUE;  // re-run
    }
    // A key that is being held does not sound the refusal tone over and over.
    if (lk_GetKeyHeldFlag() == 0) gs_lk_DriverServices.generate_key_tone(kLkToneRefused);
    return MCC_TAKEN;
  }
  // These call events leave through lk_DropOut, while the remaining indications give way and name
  // the stack of the present call state.
  if (id == APPI_CALL_ASYNC_DISCONNECT_IND || id == APPI_CALL_DISCONNECT_IND || id == APPI_CALL_MO_CONNECT_IND ||
      id == APPI_CALL_MO_SETUP_IND || id == APPI_CALL_USER_ALERT_IND) {
    return lk_DropOut(me);
  }
  return lk_GiveWay(me, kLkStackOfCall);
}

// Pairs each opcode with its handler. A waiting opcode needs two entries, its own and the
// companion it puts in me->state, as with MCC_TDISPLAY and MCC_TDISPLAY_S.
const LkMccRegistration kDisplayOpcodes{
    {MCC_DISPLAY, McDisplay},
    {MCC_DISPLAYINVALID, McDisplayInvalid},
    {MCC_SETFMT, McSetFmt},
    {MCC_FMTDISPLAY, McFmtDisplay},
    {MCC_DISP_TITLE, McDispTitle},
    {MCC_TITLE, McTitle},
    {MCC_DISPLAY_TEXT, McDisplayText},
    {MCC_BOXDSP, McBoxDsp},
    {MCC_BOXFILL, McBoxFill},
    {MCC_FILLSCREEN, McFillScreen},
    {MCC_FILLSCREEN_INVALID, McFillScreenInvalid},
    {MCC_CLEAR_FMT, McClearFmt},
    {MCC_CLEAR_FMTINVALID, McClearFmtInvalid},
    {MCC_CLEAR_SCREEN, McClearScreen},
    {MCC_CLEAR_DISPLAY, McClearDisplay},
    {MCC_CLEAR_DISPLAYINVALID, McClearDisplayInvalid},
    {MCC_SCREEN_DISPLAY, McScreenDisplay},
    {MCC_BACKDISPLAY, McBackDisplay},
    {MCC_SKDISPLAY, McSkDisplay},
    {MCC_SKDISPLAYINVALID, McSkDisplayInvalid},
    {MCC_SG_SKDISPLAY, McSgSkDisplay},
    {MCC_SG_SKDISPLAY_INVALID, McSkDisplayInvalid},
    {MCC_ICON_ENABLE, McNothing},
    {MCC_ICON_DISABLE, McNothing},
    {MCC_SETICON, McSetIcon},
    {MCC_DSPICON, McDspIcon},
    {MCC_CURSOR, McCursor},
    {MCC_TDISPLAY, McTDisplay},
    {MCC_TDISPLAY_S, McTDisplayS},
    {MCC_DISPLAY_VOLUME, McDisplayVolume},
    {MCC_DISPLAY_VOLUME_S, McDisplayVolumeS},
    {MCC_DSPANIM, McDspAnim},
    {MCC_ANIMATION, McAnimation},
    {MCC_SET_IMAGE, McSetImage},
    {MCC_SCREEN_NOSIM, McScreenNoSim},
    {MCC_ICON, McIcon},
    {MCC_ICON_UPDATE, McIconUpdate},
    {MCC_SET_INDICATOR, McSetIndicator},
    {MCC_DISPLAY_INDICATOR, McDisplayIndicator},
    {MCC_ICON1LINE, McIcon1Line},
    {MCC_SCROLL_TEXT, McScrollText},
    {MCC_SCROLL_TEXT_S, McScrollTextS},
    {MCC_DSPANIMICON, McDspAnimIcon},
};

}  // namespace

// The animated icon's step on MMI_ICON_TIMER: the next frame drawn and the
// timer started again.
void lk_AnimatedIconStep() {
  // Catches an expiry that was already on its way when the icon was stopped: without this check it
  // would draw a frame and start the timer again.
  if (AnimIconTimerId == 0 || gv_lk_AnimIconRunning == 0) return;
  ++g_icon_frame;
  // No such frame means the sequence has run out, so it goes back to frame 0 of kind 1. With four
  // frames the counter runs 0, 1, 2, 3, and the try at 4 fails. A kind chosen through SelectKind
  // is thus played once before kind 1 takes over.
  if (!lk_SelectAnimatedIcon(g_icon_frame)) {
    g_icon_frame = 0;
    gv_lk_AnimIconKind = 1;
    gv_lk_AnimIconRunning = 1;
    // If kind 1 has no first frame either, the timer is not started again and the animation ends
    // here.
    if (!lk_SelectAnimatedIcon(0)) return;
  }
  lk_DrawAnimatedIcon(1);
  const auto ms = static_cast<uint32_t>(gs_lk_AnimIcon.period);
  // The timer is started anew for each frame, so frames can have different periods.
  lk_StartMmiTimerTicks(MMI_ICON_TIMER, lk_AnimationTicks(ms), 1, ms);
}

namespace {

// The animated-icon kind of a kind code; others keep the kind in force.
void SelectKind(uint8_t kind_code) {
  static constexpr uint8_t kKinds[] = {3, 3, 4, 5, 0, 6};
  // sizeof gives the number of entries because they are single bytes. Code 2 selects kind 4; code
  // 4 maps to 0 and, like any code above 5, leaves the kind alone.
  if (kind_code < sizeof kKinds && kKinds[kind_code] != 0) gv_lk_AnimIconKind = kKinds[kind_code];
}

}  // namespace

void lk_StopAnimatedIcon(uint8_t kind_code) {
  SelectKind(kind_code);
  // The id can be 8 or higher for an icon without a slot, hence the range check before clearing.
  if (AnimIconTimerId < std::size(g_icon_slots)) g_icon_slots[AnimIconTimerId] = IconSlot{};
  lk_StopMmiTimer(MMI_ICON_TIMER);
  gv_lk_AnimIconKind = 0;
  // AnimIconTimerId keeps its value, so it is this flag that makes lk_AnimatedIconStep ignore a
  // late expiry.
  gv_lk_AnimIconRunning = 0;
}

// Does not set AnimIconTimerId: the first frame is drawn in any case, but lk_AnimatedIconStep
// continues only if an icon id is already in force.
void lk_RestartAnimatedIcon(uint8_t kind_code, const char*) {
  lk_StopMmiTimer(MMI_ICON_TIMER);
  SelectKind(kind_code);
  gv_lk_AnimIconRunning = 1;
  // The counter has to go back to 0 along with the frame drawn below, or the next step would jump
  // into the middle of the new sequence.
  g_icon_frame = 0;
  if (!lk_SelectAnimatedIcon(0)) return;
  lk_DrawAnimatedIcon(1);
  const auto ms = static_cast<uint32_t>(gs_lk_AnimIcon.period);
  lk_StartMmiTimerTicks(MMI_ICON_TIMER, lk_AnimationTicks(ms), 1, ms);
}
