// The running editor of the MMI process and its accessors.
#include "handset_app/MMI/look/srce/lk2_editor.h"

LkEditor gs_Editor{};

namespace {
LkEditDisplayOps g_display_ops{};
}  // namespace

uint8_t lk_GetEditorType() { return gs_Editor.v_Editor; }
uint8_t lk2_IsEditorTypeYorE() { return gs_Editor.v_Editor == 89 || gs_Editor.v_Editor == 69 ? 1 : 0; }
uint8_t lk_IsEditorType75() { return gs_Editor.v_Editor == 75 ? 1 : 0; }
uint8_t lk_IsEditorType27() { return gs_Editor.v_Editor == 27 ? 1 : 0; }
void lk_SetEditorSubMode(uint8_t mode) { gs_Editor.sub_mode = mode; }
uint8_t lk_GetEditorSubMode() { return gs_Editor.sub_mode; }
uint8_t lk_GetEditorTypeCode() { return gs_Editor.v_Editor; }

const LkEditorParam* lk2_GetEditorParams() { return gs_Editor.v_Editor == 0 ? nullptr : gs_Editor.param; }

void lk_SetEditDisplayOps(const LkEditDisplayOps& ops) { g_display_ops = ops; }
const LkEditDisplayOps& lk_GetEditDisplayOps() { return g_display_ops; }
