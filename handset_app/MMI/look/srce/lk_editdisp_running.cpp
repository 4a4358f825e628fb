// The running editor's edit display: its screens shown and refreshed as the
// editor process asks, through the edit display's operations.
#include <algorithm>

#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk_calc_screen.h"
#include "handset_app/MMI/look/srce/lk_editdisp.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_sms_services.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint16_t kWhite = 0xFFFF;

uint8_t DisplayType() { return gs_Editor.param != nullptr ? gs_Editor.param->display_type : 0; }

LkInputSoftkeys SoftkeysOfEditor() {
  LkInputSoftkeys k{};
  k.editor_type = gs_Editor.v_Editor;
  k.editor_kind = gs_Editor.kind;
  k.input_mode = gs_Editor.p9.input_mode;
  k.shift_state = gs_Editor.p9.shift_state;
  // A negative parameter counts as 0; cast directly, -1 would become 65535.
  k.count = static_cast<uint16_t>(gs_Editor.parameter < 0 ? 0 : gs_Editor.parameter);
  k.left_id = gs_Editor.edit_params.left;
  k.alternative_left_id = gs_Editor.alt_left_softkey;
  k.right_id = gs_Editor.edit_params.edit;
  k.selector = static_cast<uint8_t>(gs_Editor.edit_params.selector);
  k.mode_parameter = gs_Editor.p9.mode_parameter;
  k.has_text = gs_Editor.text[0] != '\0';
  return k;
}

}  // namespace

// Takes text and cursor afresh from gs_Editor on each call. Code that moves the cursor in the
// display must therefore store the position in gs_Editor before it asks for a drawing.
void lk_DrawRunningEditDisplay() {
  LkEditDisplay& d = gs_lk_EditDisplay;
  d.cursor.span = gs_Editor.block_span;
  lk_SetEditDisplayText(&d, gs_Editor.text, gs_Editor.cursor, DisplayType());
  lk_DrawEditDisplay(&d);
}

void lk_DrawRunningInputSoftkeys(uint8_t compact) { InputSoftkey_Display(SoftkeysOfEditor(), compact); }

namespace {

void OpsInit() {
  LkEditDisplay& d = gs_lk_EditDisplay;
  // The text lines must be released before the next statement overwrites the display, which would
  // drop the only record of them held here.
  lk_ReleaseEditDisplayText(&d.lines);
  d = LkEditDisplay{};
  d.cursor_override = gs_Editor.cursor_kind;
  d.block_span = gs_Editor.block_span;
  d.input_mode = gs_Editor.p9.input_mode;
  d.shift_state = gs_Editor.p9.shift_state;
  d.mode_parameter = gs_Editor.p9.mode_parameter;
  lk_InitEditDisplay(&d, gs_Editor.layout, gs_Editor.text, gs_Editor.cursor, DisplayType());
}

constexpr uint8_t kTypeCalculator = 46;
constexpr uint8_t kTypeConversion = 47;

// The calculator is redrawn whole whatever the part, with the answer label standing in for an
// empty entry. Other editors pass the part on.
void OpsRefresh(uint8_t part) {
  if (gs_Editor.v_Editor == kTypeCalculator) {
    lk_DisplayCalculator(LkCalculatorView{gs_Editor.text[0] != '\0' ? gs_Editor.text : lk_get_text(717), 0, 0, 0, 0});
    return;
  }
  lk_RefreshEditDisplay(part);
}

// Negative values become 0 before the cast to unsigned; an x of -3 would otherwise turn into
// 65533.
void Invalidate(const LookRect& r) {
  lk4_9LcdInvalidate(static_cast<uint16_t>(std::max<int16_t>(r.x, 0)), static_cast<uint16_t>(std::max<int16_t>(r.y, 0)),
                     static_cast<uint16_t>(std::max<int16_t>(r.width, 0)),
                     static_cast<uint16_t>(std::max<int16_t>(r.height, 0)), 0, 0);
}

// The entries of a date field (type 18) and of a time field (19 and 63).
constexpr uint8_t kDateEntry = 18;
constexpr uint8_t kTimeEntry = 19;
constexpr uint8_t kTimeEntryOther = 63;
constexpr uint8_t kTextFrame = 30;
constexpr uint8_t kDigitEditor = 24;
constexpr uint8_t kTypeMessageSoftkeys = 34;
constexpr uint8_t kTypeMessage = 56;

// Serves the trace only. The type is read from the message once it is known to exist and to be at
// least as long as an EdpP9Ind; in other cases the trace shows 0.
uint8_t ModeChangeType() {
  const auto* m = reinterpret_cast<const uint8_t*>(p_mes.message);
  return m != nullptr && p_mes.message->length >= sizeof(EdpP9Ind) ? reinterpret_cast<const EdpP9Ind*>(m)->type : 0;
}

// The editor's confirmation (init or state change): its screen.
void ShowEditor() {
  const uint8_t type = gs_Editor.v_Editor;
  if (type <= 11) {
    lk_DrawRunningEditDisplay();
    lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
  } else if (type == kDateEntry) {
    lk_ShowEditTimeDate(0, kLkEditFieldDate, 0);
  } else if (type == kTimeEntry || type == kTimeEntryOther) {
    lk_ShowEditTimeDate(0, kLkEditFieldTime, 0);
  } else if (type == kTextFrame) {
    lk_ShowEditFrame(0, 0);
  } else if (type == kTypeCalculator) {
    lk_DisplayCalculator(LkCalculatorView{lk_get_text(717), 0, 0, 0, 0});
  } else if (type == kTypeConversion) {
    // A newly shown converter keeps its category but starts at the amount field, with both units
    // at 0 and no result. The new state is built in full before it is assigned, so reading the
    // category from the old one works.
    gs_lk_Converter = LkConverterState{gs_lk_Converter.category, 0, 0, 0, {}};
    lk_ShowConverter();
  } else if (type == kTypeMessageSoftkeys) {
    lk_Sms().edit_softkeys();
    // The message service has just drawn the softkeys, so part 2 limits the refresh to the display
    // and leaves them alone.
    lk_RefreshEditDisplay(2);
  } else {
    if (type == kTypeMessage && gs_Editor.p9.input_mode != kEdpDisplaySymbols) {
      lk_Sms().refresh_title(1, 0);
      lk_Sms().engine_redraw();
    }
    lk_RefreshEditDisplay(0);
  }
}

// An echo of the edited text.
void Echo() {
  const uint8_t type = gs_Editor.v_Editor;
  if (type == 12 || type == 13) {
    // These two types have rows 20 to 109 painted white before the display is drawn on them.
    FillBoxColor(0, 20, kLcdWidth, 90, kWhite);
    lk_RefreshEditDisplay(0);
  } else if (type == kTypeConversion) {
    lk_ShowConverter();
  } else if (type == kDateEntry || type == kTimeEntry || type == kTimeEntryOther) {
    lk_RefreshEditDisplay(2);
  } else if (type == kTextFrame) {
    lk_ShowEditFrame(0, 1);
  } else if (type == kTypeMessageSoftkeys) {
    lk_Sms().edit_softkeys();
    lk_RefreshEditDisplay(2);
  } else {
    if (type == kTypeMessage && gs_Editor.p9.input_mode != kEdpDisplaySymbols) {
      lk_Sms().refresh_title(0, 0);
      lk_Sms().engine_redraw();
    }
    lk_RefreshEditDisplay(0);
  }
}

// The input mode changed: the message editor's title goes with its plain
// layout; other editors refresh in the new mode.
void ModeChange() {
  tra1_3trace(PID_MMI, "APPI_EDP_P9_MODECHANGE_IND gs_Editor.v_Editor:%d, p_Ind->type:%d, p_Ind->State.v_Mode:%d",
              gs_Editor.v_Editor, ModeChangeType(), gs_Editor.p9.input_mode);
  if (gs_Editor.v_Editor == kTypeMessage && gs_Editor.p9.input_mode != kEdpDisplaySymbols) lk_Sms().refresh_title(1, 0);
  lk_RefreshEditDisplay(0);
}

// The edit buffer position is set for every editor type, before any early return. The calculator
// and converter then handle the key themselves, the digit editor ignores it, and the rest treat it
// as a possible cursor move.
void KeyInfo() {
  lk3_1SetEditBufferPosition(1);
  if (gs_Editor.v_Editor == kDigitEditor) return;
  if (gs_Editor.v_Editor == kTypeCalculator) {
    lk_HandleCalculatorKey(p_mes.key_code);
    return;
  }
  if (gs_Editor.v_Editor == kTypeConversion) {
    lk_HandleConversionKey(p_mes.key_code);
    return;
  }
  LkEditDisplay& d = gs_lk_EditDisplay;
  // Zero means the cursor did not move, so nothing needs to be redrawn.
  if (lk_MoveCursorLine(&d, p_mes.key_code) == 0) return;
  gs_Editor.cursor = d.cursor.position;
  lk_RefreshEditDisplay(0);
}

// The clock's minute: the date or time entry's current-value field.
void OpsClockField() {
  if (gs_Editor.v_Editor == kDateEntry) lk_ShowEditTimeDate(0, kLkEditFieldDate, 1);
  if (gs_Editor.v_Editor == kTimeEntry) lk_ShowEditTimeDate(0, kLkEditFieldTime, 1);
}

void OpsHandleIndication() {
  LkEditDisplay& d = gs_lk_EditDisplay;
  // Kind 1 is a timer message and is told apart by its timer, so it must not reach the switch on
  // the operation type. Only the cursor timer matters here.
  if (p_mes.kind == 1) {
    if (p_mes.timer_id != MMI_DISPLAY_CURSOR) return;
    // A blink redraws the cursor and invalidates just the text rectangle, not the whole screen.
    d.redraw_cursor = 1;
    lk_DrawEditDisplay(&d);
    Invalidate(d.text);
    return;
  }
  switch (p_mes.v_OpType) {
    case APPI_EDP_INIT_EDITOR_CNF:
    case APPI_EDP_CHANGE_EDITOR_STATE_CNF: ShowEditor(); break;
    case APPI_EDP_EDITOR_ECHO_IND: Echo(); break;
    case APPI_EDP_KEY_INFO_IND: KeyInfo(); break;
    case APPI_EDP_P9_MODECHANGE_IND: ModeChange(); break;
    default: break;
  }
}

// Resets the predictive display only; OpsInit() releases and rebuilds the plain one.
void OpsReset() { lk_ResetEditDisplay(&gs_lk_PredictiveDisplay); }

void OpsInitPredictive() {
  LkEditDisplay& d = gs_lk_PredictiveDisplay;
  d.cursor_override = gs_Editor.cursor_kind;
  d.block_span = gs_Editor.block_span;
  d.input_mode = gs_Editor.p9.input_mode;
  d.shift_state = gs_Editor.p9.shift_state;
  d.mode_parameter = gs_Editor.p9.mode_parameter;
  lk_InitPredictiveEditDisplay(&d, gs_Editor.layout, gs_Editor.text, gs_Editor.cursor, DisplayType());
}

void OpsRestoreParams() { lk_RestoreEditDisplayParams(&gs_lk_PredictiveDisplay); }

// Bits 0 to 3 stand for text, cursor, scrollbar and frame. Flags of 9 request text and frame and
// clear the other two, so a call replaces earlier requests instead of adding to them. For the
// predictive display, bit 3 asks for the selection panel.
void SetRedraw(LkEditDisplay& d, uint8_t flags) {
  d.redraw_text = flags & 1;
  d.redraw_cursor = (flags >> 1) & 1;
  d.redraw_scrollbar = (flags >> 2) & 1;
  d.redraw_frame = (flags >> 3) & 1;
}
void OpsSetRedraw(uint8_t flags) { SetRedraw(gs_lk_EditDisplay, flags); }
void OpsSetPredictiveRedraw(uint8_t flags) { SetRedraw(gs_lk_PredictiveDisplay, flags); }

// The functions above are local to this namespace and are reached from elsewhere through this
// table. A new operation has to be assigned before lk_SetEditDisplayOps() is called.
const LkServiceRegistration kRegistration([](LkLookServices&) {
  LkEditDisplayOps ops{};
  ops.init = OpsInit;
  ops.handle_indication = OpsHandleIndication;
  ops.refresh = OpsRefresh;
  ops.reset = OpsReset;
  ops.set_redraw = OpsSetRedraw;
  ops.init_predictive = OpsInitPredictive;
  ops.set_predictive_redraw = OpsSetPredictiveRedraw;
  ops.restore_params = OpsRestoreParams;
  ops.clock_field = OpsClockField;
  lk_SetEditDisplayOps(ops);
});

}  // namespace
