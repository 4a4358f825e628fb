// The edit display of predictive input: a three-line text box over the
// selection panel of what the editor process offers for keys 1 to 9.
#include <cstring>

#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk_editdisp.h"
#include "handset_app/uitexts/lk_texts.h"

// Lays out, draws and restores the edit display used for predictive input. Initialisation forces a
// fixed box onto the editor's layout and saves the resulting geometry in g_saved, from which
// lk_RestoreEditDisplayParams() later puts it back. Drawing goes through the common edit display,
// then adds the selection panel on request, the softkeys and, for one editor type, a title.
LkEditDisplay gs_lk_PredictiveDisplay;

namespace {

constexpr uint16_t kBox[4] = {0, 20, 128, 31};
constexpr LookRect kInner{2, 20, 118, 31};
constexpr LookRect kScrollbar{122, 20, 6, 31};
constexpr uint8_t kFont = 2;
constexpr uint8_t kTop = 1;
constexpr uint8_t kTypeTessan = 56;
constexpr uint16_t kSymbolicText = 558;

// The box parameters the display was laid out with, for
// lk_RestoreEditDisplayParams.
struct SavedBox {
  LookRect frame, text, inner, scrollbar;
  LkTextStyle style;
  LkEditScroll scroll;
};
// There is one slot, so it holds the geometry of the display initialised last. It is all zero
// until then, which is why a restore has to follow an initialisation.
SavedBox g_saved{};

void Save(const LkEditDisplay& d) { g_saved = SavedBox{d.frame, d.text, d.inner, d.scrollbar, d.style, d.scroll}; }

}  // namespace

void lk_InitPredictiveEditDisplay(LkEditDisplay* d, const LkEditLayout& layout, const char* text, uint16_t cursor,
                                  uint8_t display_type) {
  if (d == nullptr) return;
  lk_ResetEditDisplay(d);
  LkEditLayout box = layout;
  std::memcpy(box.frame, kBox, sizeof box.frame);
  std::memcpy(box.text, kBox, sizeof box.text);
  box.frame_flag = 0;
  box.scrollbar_flag = 1;
  LkTextStyle style{};
  // The layout keeps the style as raw storage, so it is copied out, changed and copied back.
  std::memcpy(&style, box.style, sizeof style);
  style.font = kFont;
  style.valign = kTop;
  style.halign = 0;
  std::memcpy(box.style, &style, sizeof style);
  lk_InitEditDisplay(d, box, text, cursor, display_type);
  // These replace what lk_InitEditDisplay() has set, so they must come after it. The text is then
  // set once more for the narrower area, and Save() comes last to catch the final values.
  d->inner = kInner;
  d->scrollbar = kScrollbar;
  lk_SetPredictiveDisplayText(d, text, cursor, display_type);
  d->cursor.blink = 2;
  d->redraw_frame = 1;
  Save(*d);
}

void lk_SetPredictiveDisplayText(LkEditDisplay* d, const char* text, uint16_t cursor, uint8_t display_type) {
  lk_SetEditDisplayText(d, text, cursor, display_type);
}

void lk_DrawPredictiveEditDisplay(LkEditDisplay* d) {
  if (d == nullptr) return;
  // The frame flag stands for the selection panel.
  const bool panel = d->redraw_frame != 0;
  d->redraw_frame = 0;
  lk_DrawEditDisplay(d);
  if (panel) lk_DrawPredictivePanel(d->shift_state, nullptr, 0);
  lk_DrawRunningInputSoftkeys(0);
  if (gs_Editor.v_Editor == kTypeTessan) DrawTitle(lk_get_text(kSymbolicText), 0, 0);
}

// Brings back geometry, style and scroll position but not the text. All four redraw flags are set,
// so the panel is drawn again as well.
void lk_RestoreEditDisplayParams(LkEditDisplay* d) {
  if (d == nullptr) return;
  d->frame = g_saved.frame;
  d->text = g_saved.text;
  d->inner = g_saved.inner;
  d->scrollbar = g_saved.scrollbar;
  d->style = g_saved.style;
  d->scroll = g_saved.scroll;
  d->redraw_text = d->redraw_cursor = d->redraw_scrollbar = d->redraw_frame = 1;
  lk_DrawPredictiveEditDisplay(d);
}

// Copies the running editor's state into the display before drawing. It does not ask for the
// selection panel itself; that depends on redraw_frame having been set earlier.
void lk_DrawRunningPredictiveDisplay() {
  LkEditDisplay& d = gs_lk_PredictiveDisplay;
  d.cursor.span = gs_Editor.block_span;
  d.input_mode = gs_Editor.p9.input_mode;
  d.shift_state = gs_Editor.p9.shift_state;
  lk_SetPredictiveDisplayText(&d, gs_Editor.text, gs_Editor.cursor,
                              gs_Editor.param != nullptr ? gs_Editor.param->display_type : 0);
  lk_DrawPredictiveEditDisplay(&d);
}
