// The running editor of the MMI process (`gs_Editor`), the editor type
// table, the request that opens an editor in EDP and the editor helpers
// of the edit opcodes and the edit display.
#pragma once

#include <array>
#include <cstdint>

#include "handset_app/layouts/edp_layouts.h"

extern LkEditor gs_Editor;

// The editor type table (90 rows) and the edit display layouts it points at.
extern const std::array<LkEditorTypeRow, kLkEditorTypeCount> ga_lk_EditorTypeTable;
extern const std::array<LkEditLayout, kLkEditorTypeCount> ga_lk_EditLayout;

// Row of a type (row 0 for a type beyond the table).
const LkEditorTypeRow& lk_EditorTypeRow(uint8_t type);

// Accessors of gs_Editor.
uint8_t lk_GetEditorType();
uint8_t lk2_IsEditorTypeYorE();  // 1 for the types 89 and 69
uint8_t lk_IsEditorType75();
uint8_t lk_IsEditorType27();
void lk_SetEditorSubMode(uint8_t mode);
uint8_t lk_GetEditorSubMode();

// The look editor type code that EDP tests: the running editor's type
// ('Y' 89, 'E' 69, 'K' 75 among them), 0 when none runs.
uint8_t lk_GetEditorTypeCode();

// Builds and sends APPI_EDP_INIT_EDITOR_REQ for the type and fills
// gs_Editor; text_mode 1 takes every slot of the edit buffer.
void lk2_20_init_editor(uint8_t type, uint8_t text_mode);

// Editor helpers.
// When the editor is active: the end request for its id, the editor state
// cleared (lk2_ClearEditorDisplay).
void lk2_CloseActiveEditor();
// Editor-active flag 0; the edit display reset; the layout copy and the
// kept text cleared; the cursor timer stopped.
void lk2_ClearEditorDisplay();
// The type's parameter record and a copy of its layout into the record.
void lk2_GetEditorParams(LkEditor* editor);
// The end request for editor id 4 (every editor), bit 24 of v_flag set,
// the editor state cleared.
void lk2_EndTsnEditor();
// Clears the transient state of the edit screen: the pending dial digits,
// the short-cut flag and index, the calculator's result and the key release
// taken during a module wait. The sub mode stays: the predictive editor's
// indication sets it for the handler that the same event starts.
void lk2_ResetScreenState();
// The calculator screen's result text and result-shown byte, which the
// editor process reads and clears when the next key continues from or
// replaces the result.
constexpr unsigned kLkCalcResultSize = 30;
extern char gv_lk_CalcResult[kLkCalcResultSize];
extern uint8_t gv_lk_CalcResultShown;

// EDP's cursor (a byte of its text) and the cursor in the shown text,
// whose groups add a separator (the grouped dial layout, hex pairs).
uint16_t lk2_ShownCursor(uint16_t edp_cursor);
uint16_t lk2_EditorCursor(uint16_t shown_cursor);

// The dial editor's result when digits were typed before EDP answered
// (the text followed by those digits), and the short-cut index 2..9.
const char* lk_GetDialDigitText();
uint8_t lk_GetShortcutIndex();

// The predictive-input parameter record that MCC_P9PARAM fills: att1 to
// att4, then att5's low 12 bits and its top 4 bits.
struct LkP9Param {
  uint16_t values[6];
};
extern LkP9Param gs_lk_P9Param;

// Bit 4: the dial editor's "P" short-cut does not lock the keypad.
extern uint16_t gv_lk_LockSettingWord;

// The edit display's entries that the edit opcodes call; the edit display
// installs them (each may stay null: nothing is drawn).
struct LkEditDisplayOps {
  void (*init)();                      // lk_InitEditDisplay for gs_Editor
  void (*handle_indication)();         // lk_HandleEditorIndication for p_mes
  void (*refresh)(uint8_t mode);       // lk_RefreshEditDisplay
  void (*restore_params)();            // lk_RestoreEditDisplayParams
  void (*reset)();                     // lk_ResetEditDisplay
  void (*init_predictive)();           // lk_InitPredictiveEditDisplay
  void (*set_redraw)(uint8_t flags);   // the four redraw flags (bit 0 text .. bit 3 frame)
  void (*set_predictive_redraw)(uint8_t flags);
  void (*clock_field)();               // the time or date entry's clock field
};
constexpr uint8_t kLkRedrawAll = 0x0F;
void lk_SetEditDisplayOps(const LkEditDisplayOps& ops);
const LkEditDisplayOps& lk_GetEditDisplayOps();
