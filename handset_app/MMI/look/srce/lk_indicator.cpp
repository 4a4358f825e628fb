// The indicator slots, their icons and the registration LED.
#include "handset_app/MMI/look/srce/lk_indicator.h"

#include <array>
#include <cstring>
#include <vector>

#include "handset_app/MMI/look/srce/lk_sms_services.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

// Holds the state of the status icons, draws them into the bar at the top of the screen and makes
// them flash. lk_ConvertIndicator maps an indicator type to a slot and step and passes them to
// lk_SetIndicator, which updates the slot, redraws the bar on a change and runs the shared flash
// timer. lk_FlashIndicators advances the flashing slots and rearms that timer while one still
// flashes. The icons are painted in memory on first use and then kept. lk_InitIndicatorTable must
// run first, since it fills in the step counts that lk_SetIndicator clamps against.
LkIndicatorSlot gs_lk_Indicators[kLkIndicatorSlots];

namespace {

// Position and size in pixels, and the number of steps, so valid steps run from 0 to steps - 1.
struct SlotPlace {
  int16_t x, y, width, height;
  uint8_t steps;
};
// Several slots share a place: 3, 4 and 5 have the same rectangle at x 36, and 6 and 7 both start
// at x 49. Hidden decides which of these is drawn, so a change of position here may need a change
// there.
constexpr SlotPlace kPlaces[kLkIndicatorSlots] = {
    {0, 2, 24, 14, 7},  {27, 2, 16, 14, 2},  {27, 2, 12, 14, 2}, {36, 2, 13, 14, 2}, {36, 2, 13, 14, 2},
    {36, 2, 13, 14, 2}, {49, 2, 13, 14, 5},  {49, 2, 12, 14, 2}, {61, 2, 11, 14, 2}, {61, 2, 14, 14, 5},
    {75, 2, 11, 14, 3}, {86, 2, 11, 14, 3},  {97, 2, 14, 14, 4}, {111, 2, 17, 14, 5}, {27, 2, 16, 14, 5},
};

// 0xFF stands for no state sent yet, so the first lk_ConvertIndicator call with another
// registration state sends the LED pattern.
uint8_t g_last_registration = 0xFF;

bool AnyFlashing() {
  for (const LkIndicatorSlot& s : gs_lk_Indicators) {
    if (s.state == kLkIndicatorFlashing) return true;
  }
  return false;
}

// Stopping first makes the next flash come a full period, 128 ticks or 1000 ms, after this call.
void RestartFlashTimer() {
  lk_StopMmiTimer(MMI_INDICATOR_FLASH_TIMER);
  lk_StartMmiTimerTicks(MMI_INDICATOR_FLASH_TIMER, kLkIndicatorFlashTicks, 0, 1000);
}

void RedrawBar() {
  const LkMeState& me = gs_look.s_me;
  lk_DrawIndicatorBar(me.indicator_bar_shown, me.indicator_second);
  // The drawing goes to a page; the invalidate is what asks for those rows to be shown on the
  // display.
  if (me.indicator_bar_shown == 1) lk4_9LcdInvalidate(0, 0, kLcdWidth, kLkIndicatorBarHeight, 0, 0);
}

// Gives the order of precedence among slots that share a place: 4 before 3 before 5, 1 before 2,
// and 6 before 7. A hidden slot keeps its state and appears again once the slot above it goes off.
bool Hidden(uint8_t slot) {
  auto on = [](uint8_t s) { return gs_lk_Indicators[s].state != kLkIndicatorOff; };
  switch (slot) {
    case 2: return on(1);
    case 3: return on(4);
    case 5: return on(4) || on(3);
    case 7: return on(6);
    default: return false;
  }
}

void SendRegistrationLed(uint8_t registration) {
  auto* m = static_cast<CycServiceLedReq*>(RtkGetMemory(sizeof(CycServiceLedReq)));
  if (m == nullptr) return;
  // Zeroing starts after the RtkMessage header, so what RtkGetMemory left in the header survives.
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof *m - sizeof(RtkMessage));
  // Registration states other than 2 and 4 send colour 0; the on and off times stay the same.
  m->colour = registration == 2 || registration == 4 ? gv_set_ServiceLedMode : 0;
  m->on_ms = kLkRegistrationLedOnMs;
  m->off_ms = kLkRegistrationLedOffMs;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_CYC), CYC_SERVICE_LED_REQ, m);
}

// ---- Icons ------------------------------------------------------------------------

constexpr uint16_t kInk = 0x0000;
constexpr uint16_t kGrey = 0xB596;
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kGreen = 0x0560;
// Colours are RGB 5-6-5 words: 0xC000 puts 24 in the five red bits and leaves green and blue at 0.
constexpr uint16_t kRed = 0xC000;
constexpr uint16_t kBlue = 0x021F;
constexpr uint16_t kAmber = 0xE400;

// A pixel buffer in the layout the icon rows declare, two bytes a pixel, low byte first, row by
// row. A 24 by 14 icon takes 672 bytes. It starts out white, so what a drawing leaves untouched
// matches the bar's background.
struct Canvas {
  int w, h;
  std::vector<uint8_t> bytes;
  Canvas(int width, int height) : w(width), h(height), bytes(static_cast<size_t>(width * height * 2)) {
    Fill(0, 0, width, height, kWhite);
  }
  void Put(int x, int y, uint16_t c) {
    // Clipping here lets the shape helpers run past an edge without writing outside the buffer.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    bytes[static_cast<size_t>((y * w + x) * 2)] = static_cast<uint8_t>(c);
    bytes[static_cast<size_t>((y * w + x) * 2 + 1)] = static_cast<uint8_t>(c >> 8);
  }
  void Fill(int x, int y, int fw, int fh, uint16_t c) {
    for (int j = y; j < y + fh; ++j)
      for (int i = x; i < x + fw; ++i) Put(i, j, c);
  }
  void Box(int x, int y, int bw, int bh, uint16_t c) {
    Fill(x, y, bw, 1, c);
    Fill(x, y + bh - 1, bw, 1, c);
    Fill(x, y, 1, bh, c);
    Fill(x + bw - 1, y, 1, bh, c);
  }
};

// Rising bars, `level` of `count` filled.
void Bars(Canvas& c, int count, int level, uint16_t colour) {
  // At 17 pixels and 4 bars, bw is 4: three pixels of bar and one of gap.
  const int bw = (c.w - 1) / count;
  for (int i = 0; i < count; ++i) {
    // With a height of 14 and 4 bars the heights are 5, 8, 10 and 13; the division comes last to
    // keep the rounding small.
    const int bh = 3 + (c.h - 4) * (i + 1) / count;
    const int x = i * bw;
    if (i < level) {
      c.Fill(x, c.h - bh, bw - 1, bh, colour);
    } else {
      c.Box(x, c.h - bh, bw - 1, bh, kGrey);
    }
  }
}

// A battery of `count` cells, `level` filled.
void Battery(Canvas& c, int count, int level) {
  c.Box(0, 3, c.w - 3, c.h - 5, kInk);
  c.Fill(c.w - 3, 6, 2, c.h - 11, kInk);
  // What is left for the cells inside the outline, 17 pixels for a 24-pixel icon.
  const int inner = c.w - 7;
  for (int i = 0; i < level && i < count; ++i) {
    // Both edges are scaled from the cell number, so rounding does not add up: with 17 pixels and
    // 6 cells, the first runs from 2 to 4 and the last ends at 19. One column of each cell is left
    // as the gap.
    const int x0 = 2 + inner * i / count;
    const int x1 = 2 + inner * (i + 1) / count;
    c.Fill(x0, 5, x1 - x0 - 1, c.h - 9, level <= 1 ? kRed : kGreen);
  }
}

void Envelope(Canvas& c, uint16_t colour) {
  c.Box(0, 3, c.w, c.h - 5, colour);
  // Two flap edges fall from the top corners towards the middle; at 13 by 14, column 5 lies 35 /
  // 13 = 2 rows down.
  for (int i = 0; i < c.w / 2; ++i) {
    c.Put(i, 3 + i * (c.h - 7) / c.w, colour);
    c.Put(c.w - 1 - i, 3 + i * (c.h - 7) / c.w, colour);
  }
}

void Letter(Canvas& c, int step, uint16_t colour) {
  // A filled disc with `step` dots under it.
  const int r = std::min(c.w, c.h - 4) / 2 - 1;
  // On a 13 by 14 icon the radius is 10 / 2 - 1 = 4, so the disc takes rows 1 to 9 and the dots
  // rows 12 and 13.
  const int cx = c.w / 2, cy = r + 1;
  for (int y = -r; y <= r; ++y)
    for (int x = -r; x <= r; ++x)
      if (x * x + y * y <= r * r) c.Put(cx + x, cy + y, colour);
  for (int i = 0; i < step; ++i) c.Fill(1 + i * 3, c.h - 2, 2, 2, kInk);
}

// A lightning bolt: the charging mark.
void Bolt(Canvas& c) {
  // At 16 by 14 the upper stroke moves from x 11 in row 1 to x 6 in row 7, and the lower one from
  // x 9 to x 6 in row 12.
  const int mid = c.h / 2;
  for (int y = 1; y <= mid; ++y) c.Fill(c.w / 2 + 3 - (y * 5) / mid, y, 3, 1, kAmber);
  c.Fill(c.w / 2 - 3, mid, 7, 1, kAmber);
  for (int y = mid; y < c.h - 1; ++y) c.Fill(c.w / 2 + 1 - ((y - mid) * 5) / mid, y, 3, 1, kAmber);
}

// A headset: the band over two ear cups.
void Headset(Canvas& c) {
  c.Fill(2, 2, c.w - 4, 1, kInk);
  c.Fill(1, 3, 1, 5, kInk);
  c.Fill(c.w - 2, 3, 1, 5, kInk);
  c.Fill(0, 7, 3, 5, kInk);
  c.Fill(c.w - 3, 7, 3, 5, kInk);
}

// Slots without a case of their own get the disc. Step 0 of slots 1 and 11 stays plain white, so
// flashing between steps 0 and 1 blinks the mark on and off.
Canvas Draw(uint8_t slot, uint8_t step) {
  const SlotPlace& p = kPlaces[slot];
  Canvas c(p.width, p.height);
  switch (slot) {
    case 0: Battery(c, 6, step); break;
    case 1: if (step != 0) Bolt(c); break;
    case 11: if (step != 0) Headset(c); break;
    case 13: Bars(c, 4, step, kInk); break;
    case 3: case 5: Envelope(c, step != 0 ? kInk : kGrey); break;
    case 4: Envelope(c, step != 0 ? kRed : kGrey); break;
    case 6: case 9: Letter(c, step, kBlue); break;
    case 12: Bars(c, 3, step, kBlue); break;
    case 14: Bars(c, 4, step, kGreen); break;
    default: Letter(c, step, step != 0 ? kInk : kGrey); break;
  }
  return c;
}

// The rows hold raw pointers into the buffers owned by pixels, so the buffers must not change once
// the rows exist. A copy of the store would still point into the original.
struct IconStore {
  std::array<std::vector<LkIconRow>, kLkIndicatorSlots> rows;
  std::array<std::vector<std::vector<uint8_t>>, kLkIndicatorSlots> pixels;
  IconStore() {
    for (uint8_t s = 0; s < kLkIndicatorSlots; ++s) {
      const SlotPlace& p = kPlaces[s];
      // The slot's buffers are complete before the first row takes an address from them.
      for (uint8_t step = 0; step < p.steps; ++step) pixels[s].push_back(Draw(s, step).bytes);
      for (uint8_t step = 0; step < p.steps; ++step) {
        rows[s].push_back(LkIconRow{p.x, p.y, p.width, p.height, static_cast<uint16_t>(pixels[s][step].size()), 3, 6,
                                    pixels[s][step].data(), -1, 0});
      }
    }
  }
};

const IconStore& Icons() {
  // Built on the first call and kept until the program ends, so the row pointers handed out stay
  // valid.
  static const IconStore store;
  return store;
}

}  // namespace

// Runs of types turn into steps by subtraction: type 8 gives slot 0, step 3, and type 38 gives
// slot 14, step 2. Types 3 and 4 both give step 4 of the gauge slot. Types 16 and 24 read their
// step from live data, so the same type can give another step later.
void lk_IndicatorOfType(uint8_t type, uint8_t* slot, uint8_t* step) {
  uint8_t sl = 0, st = 0;
  if (type <= 2) { sl = kLkFieldSlot; st = static_cast<uint8_t>(type + 1); }
  else if (type <= 4) { sl = kLkFieldSlot; st = 4; }
  else if (type >= 6 && type <= 11) { sl = 0; st = static_cast<uint8_t>(type - 5); }
  else if (type >= 20 && type <= 22) { sl = 12; st = static_cast<uint8_t>(type - 19); }
  else if (type >= 37 && type <= 40) { sl = 14; st = static_cast<uint8_t>(type - 36); }
  else {
    switch (type) {
      case 12: sl = 1; st = 1; break;
      case 13: sl = 3; st = 1; break;
      case 14: sl = 4; st = 1; break;
      case 15: sl = 5; st = 1; break;
      case 16: sl = 6; st = lk_Sms().voicemail_step(); break;
      case 17: sl = 10; st = 2; break;
      case 18: sl = 10; st = 1; break;
      case 19: sl = 7; st = 1; break;
      case 23: sl = 8; st = 1; break;
      case 24: sl = 9; st = gv_ind_Type24Step; break;
      case 25: sl = 2; st = 1; break;
      default: break;
    }
  }
  if (slot != nullptr) *slot = sl;
  if (step != nullptr) *step = st;
}

void lk_InitIndicatorTable() {
  for (uint8_t s = 0; s < kLkIndicatorSlots; ++s) gs_lk_Indicators[s] = {0, kPlaces[s].steps, 0, 0};
  // Forgetting the last registration makes the next lk_ConvertIndicator call send the LED pattern
  // again.
  g_last_registration = 0xFF;
}

void lk_ConvertIndicator(uint8_t type, uint8_t state) {
  const uint8_t registration = gv_net_RegState;
  // The LED follows registration, not the indicator being set, so a call for an unrelated type may
  // send it too.
  if (registration != g_last_registration) {
    SendRegistrationLed(registration);
    g_last_registration = registration;
  }
  uint8_t slot = 0, step = 0;
  lk_IndicatorOfType(type, &slot, &step);
  const LkIndicatorSlot& now = gs_lk_Indicators[slot];
  uint8_t flash = 0;
  switch (state) {
    case kLkIndicatorOff:
      if (slot == kLkFieldSlot) return;
      // Slot 10 falls back to step 2 instead of going dark while gv_net_State is 2.
      if (slot == 10 && gv_net_State == 2) {
        state = kLkIndicatorOn;
        step = 2;
      } else {
        step = 0;
      }
      break;
    case kLkIndicatorOn:
      // Type 17 would set step 2 of slot 10; it yields while step 1, which type 18 sets, is
      // showing.
      if (type == 17 && now.state != kLkIndicatorOff && now.current_step == 1) return;
      break;
    case kLkIndicatorFlashing:
      // Flashing runs through steps 0 to step: type 9 is step 4 of slot 0, so it gets 5 flash
      // steps, 0 to 4.
      flash = static_cast<uint8_t>(step + 1);
      // Repeating the same request leaves the animation where it is instead of jumping back to its
      // top step.
      if (now.state == kLkIndicatorFlashing && now.flash_steps == flash) return;
      break;
    default:
      state = kLkIndicatorOff;
      break;
  }
  lk_SetIndicator(slot, state, step, flash);
}

void lk_SetIndicator(uint8_t slot, uint8_t state, uint8_t step, uint8_t flash_steps) {
  if (slot >= kLkIndicatorSlots) return;
  upv2_0SpvTrace("lk_SetIndicator(Id:%d, State:%d, CurStep:%d, FlashStep:%d", slot, state, step, flash_steps);
  // Taken before the slot changes, so that the first flashing slot can be told from one that joins
  // others.
  const bool flashing_before = AnyFlashing();
  LkIndicatorSlot& s = gs_lk_Indicators[slot];
  bool changed = false;
  bool restarted = false;
  if (s.state != state) {
    s.state = state;
    changed = true;
  }
  if (step != s.current_step) {
    // A step past the end becomes the last one: step 9 in slot 0, with 7 steps, is stored as 6.
    s.current_step = step < s.steps ? step : static_cast<uint8_t>(s.steps - 1);
    changed = true;
  }
  if (state == kLkIndicatorFlashing) {
    const uint8_t f = flash_steps > s.steps ? s.steps : flash_steps;
    if (f != s.flash_steps) {
      s.flash_steps = f;
      restarted = true;
    }
  } else {
    s.flash_steps = s.steps;
  }
  if (changed) RedrawBar();
  // The first flashing slot starts the timer and the last one to end stops it. In between, a new
  // flash range restarts the period, while other changes leave it running, so the flashing slots
  // keep in step.
  if (!flashing_before && state == kLkIndicatorFlashing) {
    RestartFlashTimer();
  } else if (flashing_before) {
    if (!AnyFlashing()) {
      lk_StopMmiTimer(MMI_INDICATOR_FLASH_TIMER);
    } else if (restarted) {
      RestartFlashTimer();
    }
  }
}

void lk_DrawIndicatorBar(uint8_t shown, uint8_t) {
  if (shown != 1) return;
  FillBoxPageInvalid(0, 0, 0, kLcdWidth, kLkIndicatorBarHeight, 0xFFFF);
  for (uint8_t slot = 0; slot < kLkIndicatorSlots; ++slot) {
    const LkIndicatorSlot& s = gs_lk_Indicators[slot];
    if (s.state == kLkIndicatorOff || Hidden(slot)) continue;
    const LkIconRow* icon = lk_GetIndicatorIcon(0, slot, s.current_step);
    // A step beyond the slot's range has no icon, so that slot is left out and the rest still
    // drawn.
    if (icon == nullptr) continue;
    lk4_8GraphicWindow(0, icon->x, icon->y, static_cast<uint16_t>(icon->width), static_cast<uint16_t>(icon->height),
                       icon->size, icon->bit_size, icon->format, icon->bitmap, 0, 0);
  }
  // Page 4 gets a copy of the finished bar from page 0.
  lk4_CopyScreenRect(4, 0, 0, kLcdWidth, kLkIndicatorBarHeight, 0, 0, 0, kLcdWidth, kLkIndicatorBarHeight);
}

void lk_FlashIndicators() {
  bool advanced = false;
  for (uint8_t slot = 0; slot < kLkIndicatorSlots; ++slot) {
    LkIndicatorSlot& s = gs_lk_Indicators[slot];
    if (s.state != kLkIndicatorFlashing || s.flash_steps == 0) continue;
    // With 3 flash steps the order is 0, 1, 2, 0.
    s.current_step = static_cast<uint8_t>((s.current_step + 1) % s.flash_steps);
    // The gauge skips its empty step when it has more than two: with 4 flash steps it goes 1, 2,
    // 3, 1.
    if (slot == kLkFieldSlot && s.flash_steps > 2 && s.current_step == 0) s.current_step = 1;
    advanced = true;
  }
  if (advanced) RedrawBar();
  // The timer is one-shot: it runs on while a slot flashes.
  if (AnyFlashing()) RestartFlashTimer();
}

void lk_SetIndicatorBarFlags(LkMeState* context, uint8_t shown, uint8_t flag) {
  LkMeState* me = context != nullptr ? context : &gs_look.s_me;
  me->indicator_bar_shown = shown == 1 ? 1 : 0;
  // The flag is stored inverted: 0 sets indicator_second to 1, and other values clear it.
  me->indicator_second = flag == 0 ? 1 : 0;
}

uint8_t lk_GetIndicatorState(uint8_t slot) { return slot < kLkIndicatorSlots ? gs_lk_Indicators[slot].state : 0; }

// Writes the slot as given, with no clamping, redraw or timer change; lk_SetIndicator does those.
void lk_SetIndicatorSlot(uint8_t slot, uint8_t state, uint8_t step, uint8_t flash_steps) {
  if (slot >= kLkIndicatorSlots) return;
  gs_lk_Indicators[slot] = {state, kPlaces[slot].steps, step, flash_steps};
}

const LkIconRow* lk_GetIndicatorIcon(uint8_t, uint8_t slot, uint8_t step) {
  if (slot >= kLkIndicatorSlots || step >= kPlaces[slot].steps) return nullptr;
  return &Icons().rows[slot][step];
}

constinit LkIndicatorServices gs_lk_IndicatorServices = {
    .lk_InitIndicatorTable = lk_InitIndicatorTable,
    .lk_FlashIndicators = lk_FlashIndicators,
    .lk_ConvertIndicator = lk_ConvertIndicator,
    .lk_SetIndicator = lk_SetIndicator,
    .lk_DrawIndicatorBar = lk_DrawIndicatorBar,
};
