// The running editor of the MMI process and its accessors.
#include "handset_app/MMI/look/srce/lk2_editor.h"

#include <cstring>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/PROT/spv/edp/edp.h"
#include "handset_app/ids/message_ids.h"

// Holds the MMI's single editor record and gives EDP access to it through hooks installed at
// static initialisation. The type in v_Editor selects the parameters and layout, and also decides
// how cursor positions are converted. Closing sends the end request first, then clears the display
// state, then the type and the started flag.
LkEditor gs_Editor{};
char gv_lk_CalcResult[kLkCalcResultSize] = {};
uint8_t gv_lk_CalcResultShown = 0;
uint16_t gv_lk_LockSettingWord = 0;

namespace {
// All entries are null until lk_SetEditDisplayOps runs, so each call through them needs a null
// test.
LkEditDisplayOps g_display_ops{};

// What EDP reads of the MMI, on the same task thread.
void KeyTone(uint8_t tone) {
  if (gs_lk_DriverServices.generate_key_tone != nullptr) gs_lk_DriverServices.generate_key_tone(tone);
}
// Type 0 counts as no editor here, even though the type table has a row 0.
uint8_t EditScreen() { return gs_Editor.v_Editor != 0 && gs_Editor.active != 0 ? 1 : 0; }
char* CalculatorResult() { return gv_lk_CalcResult; }
uint8_t* CalculatorResultShown() { return &gv_lk_CalcResultShown; }
// Adapts the argument order: the hook passes the output last, the matcher takes it first.
void SsPatternMask(const char* text, uint16_t length, char* out) { edp_MatchSsCodePattern(out, text, length); }

struct InstallEdpHooks {
  InstallEdpHooks() {
    EdpMmiHooks hooks;
    hooks.key_tone = KeyTone;
    hooks.edit_screen = EditScreen;
    hooks.editor_type_code = lk_GetEditorTypeCode;
    hooks.calculator_result = CalculatorResult;
    hooks.calculator_result_shown = CalculatorResultShown;
    edp_SetMmiHooks(hooks);
    kcp_SetSsPatternMask(SsPatternMask);
  }
} g_install_edp_hooks;
}  // namespace

uint8_t lk_GetEditorType() { return gs_Editor.v_Editor; }
uint8_t lk2_IsEditorTypeYorE() { return gs_Editor.v_Editor == 89 || gs_Editor.v_Editor == 69 ? 1 : 0; }
uint8_t lk_IsEditorType75() { return gs_Editor.v_Editor == 75 ? 1 : 0; }
uint8_t lk_IsEditorType27() { return gs_Editor.v_Editor == 27 ? 1 : 0; }
void lk_SetEditorSubMode(uint8_t mode) { gs_Editor.sub_mode = mode; }
uint8_t lk_GetEditorSubMode() { return gs_Editor.sub_mode; }
uint8_t lk_GetEditorTypeCode() { return gs_Editor.v_Editor; }

// Adds one separator per full group: four digits for type 27, two for hex. Cursor 8 becomes 8 + 2
// = 10 in type 27, and 5 becomes 5 + 2 = 7 in hex. kEdpCursorFull is a marker, not a position, and
// passes unchanged.
uint16_t lk2_ShownCursor(uint16_t cursor) {
  if (cursor == kEdpCursorFull) return cursor;
  if (gs_Editor.v_Editor == 27) return static_cast<uint16_t>(cursor + cursor / 4);
  if (gs_Editor.kind == kEdpHex) return static_cast<uint16_t>(cursor + cursor / 2);
  return cursor;
}

// Inverse of lk2_ShownCursor: 10 gives 10 - 2 = 8 for type 27. Positions on either side of a
// separator fall together, so 4 and 5 both give 4.
uint16_t lk2_EditorCursor(uint16_t shown) {
  if (shown == kEdpCursorFull) return shown;
  if (gs_Editor.v_Editor == 27) return static_cast<uint16_t>(shown - shown / 5);
  if (gs_Editor.kind == kEdpHex) return static_cast<uint16_t>(shown - shown / 3);
  return shown;
}

// Set v_Editor first. The parameters stay shared with the constant table, but the layout is
// copied, so lk2_ClearEditorDisplay can zero it without harming the table.
void lk2_GetEditorParams(LkEditor* editor) {
  const LkEditorTypeRow& row = lk_EditorTypeRow(editor->v_Editor);
  editor->param = row.param;
  editor->kind = row.param->kind;
  editor->layout = *row.layout;
}

void lk2_ClearEditorDisplay() {
  // Cleared before the reset call, so EditScreen already answers 0 while the display resets.
  gs_Editor.active = 0;
  if (g_display_ops.reset != nullptr) g_display_ops.reset();
  std::memset(&gs_Editor.layout, 0, sizeof gs_Editor.layout);
  std::memset(gs_Editor.text, 0, sizeof gs_Editor.text);
  lk_StopMmiTimer(MMI_DISPLAY_CURSOR);
}

void lk2_CloseActiveEditor() {
  // Either flag is enough to send the end request. Both are 0 afterwards, so a repeated call sends
  // nothing.
  if (gs_Editor.active == 0 && gs_Editor.started == 0) return;
  lk2_SendEndEditorReq(gs_Editor.editor_id);
  lk2_ClearEditorDisplay();
  gs_Editor.v_Editor = 0;
  gs_Editor.started = 0;
}

// Has no such test: the request goes out even when no editor runs.
void lk2_EndTsnEditor() {
  lk2_SendEndEditorReq(kEdpEndAll);
  gs_look.v_flag.fetch_or(FL_LK_EDITOR_END_IN_PROCESS);
  lk2_ClearEditorDisplay();
  gs_Editor.v_Editor = 0;
  gs_Editor.started = 0;
}

void lk_SetEditDisplayOps(const LkEditDisplayOps& ops) { g_display_ops = ops; }
const LkEditDisplayOps& lk_GetEditDisplayOps() { return g_display_ops; }
