// The edit opcodes: MCC_EBUF, MCC_SET_EDIT_PARAM, MCC_EDIT, MCC_EDIT_CURRENT,
// MCC_EDIT_START, MCC_EDIT_S, MCC_EDIT_END, MCC_EDIT_START_S, MCC_P9PARAM.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/lk_sms_services.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk8_mcc_display.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/lk_editdisp.h"
#include "handset_app/MMI/look/srce/lk_idle.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kTraceId = PID_MMI;
constexpr uint8_t kTypeDial = 12;
constexpr uint8_t kTypeDialTone = 13;
constexpr uint8_t kTypeDigits = 24;
constexpr uint8_t kTypeTessan = 56;
constexpr uint8_t kTypeOperator = 75;
constexpr uint8_t kTypeSettings = 86;
constexpr uint8_t kTypeSymbolic = 40;
constexpr uint16_t kSymbolicTitleText = 558;
constexpr uint8_t kP9MenuScript = 4;
constexpr uint8_t kP9FrameType = 2;
constexpr uint8_t kRedrawFrame = 0x08;
constexpr uint8_t kPredictiveEntered = 1;
constexpr uint8_t kPredictiveLeft = 2;

// The script's state of the running edit.
uint8_t g_owner = 0;
uint8_t g_shortcut = 0;
uint8_t g_pending_digits = 0;
char g_digits[100];
char g_prefill[kLkEditorTextMax + 1];
char g_previous_dial[21];
char g_digit_text[kLkEditorTextMax + 1];
uint8_t g_shortcut_index = 0;

bool IsTimer() { return p_mes.kind == 1; }
bool Is(uint16_t id) { return p_mes.kind == 0 && p_mes.v_OpType == id; }
const uint8_t* Block() { return p_mes.kind == 0 && p_mes.message != nullptr ? reinterpret_cast<const uint8_t*>(p_mes.message) : nullptr; }
uint16_t BlockLength() { return p_mes.kind == 0 && p_mes.message != nullptr ? p_mes.message->length : 0; }


const LkEditDisplayOps& Ops() { return lk_GetEditDisplayOps(); }
void DisplayInit() {
  if (Ops().init != nullptr) Ops().init();
}
// The engine draws the message editor itself: the look's edit display
// keeps no box, scrollbar or cursor of an earlier editor to draw over it.
void ForgetEditDisplay() { lk_ResetEditDisplay(&gs_lk_EditDisplay); }
void DisplayIndication() {
  if (Ops().handle_indication != nullptr) Ops().handle_indication();
}
void DisplayRedraw(uint8_t flags) {
  if (Ops().set_redraw != nullptr) Ops().set_redraw(flags);
}

void Tone(uint8_t tone) {
  if (gs_lk_DriverServices.generate_key_tone != nullptr) gs_lk_DriverServices.generate_key_tone(tone);
}

void StartScript(const char* name, const char* text) {
  const MccRecord* script = lk_FindScript(name);
  if (script != nullptr) lk2_12start_menu_edit_fsm(script, text);
}

// The cursor of EDP mapped onto the grouped shown text.
uint16_t MapCursor(uint16_t cursor) { return lk2_ShownCursor(cursor); }

void CopyText(const char* text, size_t room) {
  const size_t n = strnlen(text, room);
  const size_t take = n > kLkEditorTextMax ? kLkEditorTextMax : n;
  std::memcpy(gs_Editor.text, text, take);
  gs_Editor.text[take] = '\0';
}

void ReleaseHeld() {
  for (uint8_t i = 0; i < gs_Editor.held_count && i < kLkHeldStrings; ++i) {
    if (gs_Editor.held[i] != nullptr) RtkReleaseMemory(gs_Editor.held[i]);
    gs_Editor.held[i] = nullptr;
  }
  gs_Editor.held_count = 0;
}

char* CopyBlock(const char* text) {
  const size_t n = std::strlen(text);
  if (n >= 0xFFF0) return nullptr;
  auto* copy = static_cast<char*>(RtkGetMemory(static_cast<uint16_t>(n + 1)));
  if (copy != nullptr) std::memcpy(copy, text, n + 1);
  return copy;
}

// ---- Opcodes -------------------------------------------------------------------

uint8_t McEbuf(LkMeState* me) {
  const uint8_t a = me->p_mcc->v_attrib1;
  if (a == 0) lk3_0InitEditBuffer();
  else if (a == 1 || a == 2) lk3_1SetEditBufferPosition(a);
  return lk_Advance(me);
}

uint8_t McSetEditParam(LkMeState* me) {
  tra1_3trace(kTraceId, "<MMI> MCC_SET_EDIT_PARAM : %d", me->p_mcc->v_attrib2);
  gs_Editor.edit_params.edit = me->p_mcc->v_attrib2;
  // The Select/OK flag follows the edit softkey's label, when it has one.
  const char* label = lk_get_sofk(me->p_mcc->v_attrib2);
  if (label != nullptr && label[0] != '\0') {
    const char* select = lk_get_sofk(kLkSoftkeySelect);
    const char* ok = lk_get_sofk(kLkSoftkeyOk);
    SoftkeyLeftIsSelect = (select != nullptr && strcasecmp(label, select) == 0) ||
                                  (ok != nullptr && strcasecmp(label, ok) == 0)
                              ? 1
                              : 0;
  }
  return lk_Advance(me);
}

// A stored message editor comes back: its context when one holds it,
// otherwise its input, which EDP still keeps.
bool RestoreTessan(LkMeState* me) {
  LkTsnEditorStore& t = gs_lk_TsnEditor;
  if (t.started == 0 || t.editor_type != kTypeTessan) return false;
  if (t.context != 0) {
    tra1_3trace(kTraceId, "<MMI> MCC_EDIT : Restore TSN CONTEXT");
    lk6_1RestoreContext(1, t.context);
    return true;
  }
  tra1_3trace(kTraceId, "<MMI> MCC_EDIT : Restore TSN Input");
  gs_Editor.v_Editor = kTypeTessan;
  gs_Editor.editor_id = t.editor_id;
  gs_Editor.active = 1;
  gs_Editor.started = 1;
  t = LkTsnEditorStore{};
  me->state = MCC_EDIT_S;
  me->event_mask = 4;
  lk6_RegisterEditRestoreProc();
  lk_SetKeyboardConfig(5);
  return true;
}

uint8_t McEdit(LkMeState* me) {
  g_pending_digits = 0;
  std::memset(g_digits, 0, sizeof g_digits);
  g_shortcut = 0;
  const MccRecord* r = me->p_mcc;
  g_owner = r->v_attrib1;
  uint8_t type = static_cast<uint8_t>(r->v_attrib2);
  if ((type & 0x80) != 0) {
    g_shortcut = 1;
    type &= 0x7F;
  }
  me->key_mask = r->v_attrib3;
  const char* own_title = lk7_TakeNextEditorTitle();
  const char* title = own_title != nullptr ? own_title : lk_get_text(r->v_attrib4);
  if (type == kTypeTessan && RestoreTessan(me)) return MCC_TAKEN;
  lk2_20_init_editor(type, static_cast<uint8_t>(r->v_attrib5 >> 8));
  const uint8_t t = gs_Editor.v_Editor;
  const char* current = lk3_3ReadEditBuffer();
  if (t == kTypeDigits) {
    lk_SetKeyboardConfig(6);
    std::memset(g_previous_dial, 0, sizeof g_previous_dial);
  } else if (t == kTypeDial || t == kTypeDialTone) {
    if (current != nullptr) std::snprintf(g_prefill, sizeof g_prefill, "%s", current);
    Reg_Draw_Title(title, 0, 1);
    lk_SetKeyboardConfig(t == kTypeDialTone ? 4 : 5);
  } else if (t == 14) {
    std::snprintf(g_prefill, sizeof g_prefill, "%s", current != nullptr ? current : "");
    lk_SetKeyboardConfig(4);
  } else if (t <= 11 || t == 18 || t == 19 || t == 30 || t == 34 || (t >= 38 && t <= 40) || t == 47 || t == 56 ||
             t == 63) {
    lk_SetKeyboardConfig(5);
  } else {
    if (t != 72 && t != 73 && t != 75 && t != 86 && t != 88) Reg_Draw_Title(title, 0, 1);
    lk_SetKeyboardConfig(5);
  }
  return lk_Wait(me, MCC_EDIT_START_S, 0);
}

uint8_t McEditStart(LkMeState* me) {
  g_owner = me->p_mcc->v_attrib1;
  me->wait_sub_state = 1;
  lk_ApplyColorTheme();
  return McEdit(me);
}

uint8_t McEditEnd(LkMeState* me) {
  lk2_CloseActiveEditor();
  me->wait_sub_state = 0;
  return lk_Advance(me);
}

uint8_t McEditCurrent(LkMeState* me) {
  if (gs_Editor.p9.input_mode == kEdpDisplaySymbols) {
    if (Ops().set_predictive_redraw != nullptr) Ops().set_predictive_redraw(kLkRedrawAll);
    if (Ops().restore_params != nullptr) Ops().restore_params();
  } else {
    DisplayRedraw(kLkRedrawAll);
  }
  if (Ops().refresh != nullptr) Ops().refresh(0);
  return lk_Wait(me, MCC_EDIT_S, 4);
}

uint8_t McP9Param(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  gs_lk_P9Param = LkP9Param{{r->v_attrib1, r->v_attrib2, r->v_attrib3, r->v_attrib4,
                             static_cast<uint16_t>(r->v_attrib5 & 0x0FFF), static_cast<uint16_t>(r->v_attrib5 >> 12)}};
  return lk_Advance(me);
}

// Takes the text, lengths and cursor of an init answer or an echo.
void TakeAnswer(const char* text, uint16_t length, int16_t parameter, uint16_t cursor, uint8_t cursor_kind,
                uint8_t span, const EdpP9State& p9) {
  CopyText(text, kEdpAnswerTextSize);
  gs_Editor.length = length;
  gs_Editor.parameter = parameter;
  gs_Editor.cursor = MapCursor(cursor);
  if (cursor_kind != kEdpNoCursorType) gs_Editor.cursor_kind = cursor_kind;
  gs_Editor.block_span = span;
  gs_Editor.p9 = p9;
}

uint8_t McEditStartS(LkMeState* me) {
  if (IsTimer()) return MCC_TAKEN;
  if (Is(APPI_EDP_INIT_EDITOR_CNF) && BlockLength() >= offsetof(EdpInitCnf, text)) {
    const auto* c = reinterpret_cast<const EdpInitCnf*>(Block());
    gs_Editor.active = 1;
    gs_Editor.editor_id = c->editor_id;
    gs_Editor.p9 = c->p9;
    const size_t room = BlockLength() - offsetof(EdpInitCnf, text);
    char text[kLkEditorTextMax + 1];
    const size_t n = strnlen(c->text, room < sizeof text - 1 ? room : sizeof text - 1);
    std::memcpy(text, c->text, n);
    text[n] = '\0';
    if (gs_Editor.v_Editor == kTypeTessan) {
      gs_Editor.length = 0;
      gs_Editor.cursor = 0;
      ForgetEditDisplay();
    } else {
      TakeAnswer(text, c->length, c->remaining, c->cursor, c->cursor_type, c->word_length, c->p9);
      DisplayInit();
    }
    if ((me->p_mcc->v_attrib5 & 0xFF) == 1 && gs_Editor.held_count > 0) {
      lk3_0InitEditBuffer();
      for (int i = gs_Editor.held_count - 1; i >= 0; --i) {
        lk3_2WriteEditBuffer(gs_Editor.held[i]);
        if (i > 0) lk3_1SetEditBufferPosition(2);
      }
      ReleaseHeld();
    } else {
      lk3_2WriteEditBuffer(gs_Editor.text);
    }
    DisplayRedraw(kLkRedrawAll);
    lk6_RegisterEditRestoreProc();
    DisplayIndication();
    return lk_Wait(me, MCC_EDIT_S, 4);
  }
  if (Is(APPI_EDP_INIT_EDITOR_ERR)) {
    lk2_SendEndEditorReq(kEdpEndCurrent);
    lk6_2ClearContext(1);
    lk6_2ClearContext(2);
    return lk_ScriptReset(me, false);
  }
  if (Is(APPI_EDP_KEY_INFO_IND)) {
    if (gs_Editor.v_Editor == kTypeDial && p_mes.key_code == kLkKeyDigit) {
      const uint8_t v = p_mes.key_char;
      char c = 0;
      if (v <= 9) c = static_cast<char>('0' + v);
      else if (v == 10) c = '0';
      else if (v == 11) c = '*';
      else if (v == 12) c = '#';
      const size_t n = std::strlen(g_digits);
      if (c != 0 && n + 1 < sizeof g_digits) {
        g_digits[n] = c;
        g_digits[n + 1] = '\0';
        ++g_pending_digits;
      }
      lk5_0StoreMsg();
    }
    return MCC_TAKEN;
  }
  if (Is(APPI_NET_ORVEX_STARTUP_UPDATE_IND)) {
    if (gs_Editor.v_Editor == kTypeOperator) return MCC_TAKEN;
    if (gs_Editor.v_Editor == kTypeSettings || gs_Editor.v_Editor == 0) {
      StartScript("mcc_lk_idle_screen", nullptr);
      return MCC_TAKEN;
    }
  }
  lk5_0StoreMsg();
  return MCC_TAKEN;
}

// The short-cuts of the dial editor: true when one was taken.
bool DialShortcut(LkMeState* me, const EdpEchoInd& echo, uint8_t* result) {
  if (gs_Editor.v_Editor != kTypeDial || (gs_look.v_flag.load() & FL_KEYPAD_LOCKED) != 0 || echo.last_key_info != 1 ||
      g_shortcut == 0 || std::strlen(gs_Editor.text) != 1) {
    return false;
  }
  const char c = gs_Editor.text[0];
  *result = MCC_TAKEN;
  if (c == '1') {
    lk2_CloseActiveEditor();
    g_shortcut = 0;
    StartScript("mcc_dir_shortcut_1", "");
    return true;
  }
  if (c >= '2' && c <= '9') {
    g_shortcut = 0;
    if (gv_dir_ShortcutBlocked.load() != 0) {
      *result = MCC_TO_ROOT;
      return true;
    }
    lk2_CloseActiveEditor();
    g_shortcut_index = static_cast<uint8_t>(c - '0');
    lk3_7WriteVariable(g_shortcut_index);
    StartScript("mcc_dir_shortcut", nullptr);
    return true;
  }
  if (c == '#' && lk_IsInCall() == 0) {
    lk2_CloseActiveEditor();
    g_shortcut = 0;
    StartScript("mcc_dir_shortcut_hash", nullptr);
    return true;
  }
  const uint32_t flags = gs_look.v_flag.load();
  if (c == 'P' && (flags & (FL_INCALL | FL_DATA_CALL | FL_AT_CALL)) == 0 && (gv_lk_LockSettingWord & 0x10) == 0) {
    lk2_CloseActiveEditor();
    if (gs_lk_DriverServices.lk4_KeylockInd != nullptr) gs_lk_DriverServices.lk4_KeylockInd(1);
    StartScript("mcc_lk_keypad_lock", nullptr);
    return true;
  }
  (void)me;
  return false;
}

uint8_t Echo(LkMeState* me) {
  lk_StopMmiTimer(MMI_USER_WAIT_TIMER);
  if (gs_Editor.active == 0) return MCC_TAKEN;
  if (BlockLength() < offsetof(EdpEchoInd, text)) return MCC_TAKEN;
  const auto& e = *reinterpret_cast<const EdpEchoInd*>(Block());
  const size_t room = BlockLength() - offsetof(EdpEchoInd, text);
  char text[kLkEditorTextMax + 1];
  const size_t n = strnlen(e.text, room < sizeof text - 1 ? room : sizeof text - 1);
  std::memcpy(text, e.text, n);
  text[n] = '\0';
  TakeAnswer(text, e.length, e.remaining, e.cursor, e.cursor_type, e.word_length, e.p9);
  uint8_t result = MCC_TAKEN;
  if (DialShortcut(me, e, &result)) return result;
  if (gs_Editor.v_Editor != kTypeDigits) lk3_2WriteEditBuffer(gs_Editor.text);
  lk_StopMmiTimer(MMI_DISPLAY_CURSOR);
  DisplayIndication();
  if (gs_Editor.v_Editor == kTypeDigits) {
    const bool changed = gs_Editor.text[0] != '\0' && std::strncmp(gs_Editor.text, g_previous_dial, 20) != 0;
    lk3_2WriteEditBuffer(gs_Editor.text);
    std::snprintf(g_previous_dial, sizeof g_previous_dial, "%.20s", gs_Editor.text);
    if (changed) return lk_Advance(me);
  }
  return MCC_TAKEN;
}

uint8_t KeyInfo(LkMeState* me) {
  lk_StopMmiTimer(MMI_USER_WAIT_TIMER);
  if (gs_Editor.active == 0) return MCC_TAKEN;
  tra1_3trace(kTraceId, "<MMI>KEY INFO keyInfo:%d, keyFilter:%d", p_mes.key_code, me->key_mask);
  const bool ends = p_mes.key_code != 2 &&
                    lk2_33key_in_filter(p_mes.key_code, p_mes.key_char, me->key_mask, me->long_key_mask, p_mes.key_type) == 1;
  const uint8_t t = gs_Editor.v_Editor;
  if (!ends) {
    if (g_pending_digits > 0 && p_mes.key_code == kLkKeyDigit && t == kTypeDial) {
      Tone(0x51);
      if (--g_pending_digits == 0) {
        std::snprintf(g_digit_text, sizeof g_digit_text, "%.48s%s", gs_Editor.text, g_digits);
        lk2_CloseActiveEditor();
        return lk_Advance(me);
      }
      return MCC_TAKEN;
    }
    if (t == 46 || t == 47 || p_mes.key_code == 4 || p_mes.key_code == 5) {
      DisplayIndication();
      return MCC_TAKEN;
    }
    Tone(0x6E);
    return MCC_TAKEN;
  }
  if (p_mes.key_code != 16 && p_mes.key_code != 19) Tone(0x51);
  const uint8_t code = p_mes.key_code;
  if (t == kTypeTessan && (code == 8 || code == 14)) {
    tra1_3trace(kTraceId, "<MMI> Store TSN Input");
    lk6_0StoreContext(2, 0);
    return lk_Advance(me);
  }
  if ((code == 8 || code == 14) && gs_Editor.second != 0xFFFF) {
    const char* current = lk3_3ReadEditBuffer();
    if (std::strlen(current != nullptr ? current : "") < gs_Editor.second) return MCC_TAKEN;
  }
  if ((code == 16 || code == 19) && t == kTypeDial) return lk_ScriptReset(me, true);
  if ((code == 4 || code == 5) && t == kTypeDigits) {
    lk6_ClearOneContext(3, 0);
    return lk_Advance(me);
  }
  if (me->wait_sub_state == 0) lk2_CloseActiveEditor();
  return lk_Advance(me);
}

uint8_t CloseAndEnd(LkMeState* me) {
  lk2_CloseActiveEditor();
  me->state = 0;
  me->wait_sub_state = 0;
  return MCC_TO_ROOT;
}

uint8_t P9EnterMenu(LkMeState* me) {
  const auto& ind = *reinterpret_cast<const EdpP9MenuMsg*>(Block());
  if (ind.type == kP9MenuScript) {
    lk_ScriptReset(me, true);
    StartScript("mcc_lk_predictive_menu", nullptr);
    return MCC_TAKEN;
  }
  gs_Editor.sub_mode = ind.type;
  tra1_3trace(kTraceId, "<MMI> APPI_EDP_P9_ENTERMENU_IND(Type=%d)", ind.type);
  return lk_ScriptReset(me, true);
}

void PlainRedraw(uint8_t flags) {
  if (gs_Editor.v_Editor != kTypeTessan) DisplayRedraw(flags);
}
void PredictiveRedraw(uint8_t flags) {
  if (Ops().set_predictive_redraw != nullptr) Ops().set_predictive_redraw(flags);
}

// The edit area under the predictive display, kept on the background page.
void SaveEditArea() { lk4_CopyScreenRect(kLcdBackgroundPage, 0, 0, kLcdWidth, kLcdHeight, 0, 0, 0, kLcdWidth, kLcdHeight); }
void RestoreEditArea() { lk4_CopyScreenRect(0, 0, 0, kLcdWidth, kLcdHeight, kLcdBackgroundPage, 0, 0, kLcdWidth, kLcdHeight); }

uint8_t P9ModeChange(LkMeState* me) {
  const auto& ind = *reinterpret_cast<const EdpP9Ind*>(Block());
  const uint8_t old_mode = gs_Editor.p9.input_mode;
  tra1_3trace(kTraceId, "<MMI> APPI_EDP_P9_MODECHANGE_IND");
  tra1_3trace(kTraceId, "<MMI> TYPE:%d, MODE:%d OLDMODE:%d", ind.type, ind.p9.input_mode, old_mode);
  gs_Editor.p9 = ind.p9;
  const bool was = old_mode == kEdpDisplaySymbols;
  const bool is = ind.p9.input_mode == kEdpDisplaySymbols;
  if (ind.type != 0) {
    if (ind.type == kP9FrameType) PredictiveRedraw(kRedrawFrame);
  } else if (was && !is) {
    RestoreEditArea();
    if (Ops().reset != nullptr) Ops().reset();
    PlainRedraw(kLkRedrawAll);
    PredictiveRedraw(0);
    if (gs_Editor.v_Editor == kTypeDigits) {
      lk6_ClearOneContext(3, 0);
      lk6_RegisterEditRestoreProc();
      lk3_2WriteEditBuffer(g_previous_dial);
      return lk_Advance(me);
    }
    lk2_PostMmiSelfMsg(kPredictiveLeft);
  } else if (!was && is) {
    SaveEditArea();
    if (gs_Editor.v_Editor == kTypeTessan) {
      gs_Editor.text[0] = '\0';
      gs_Editor.cursor = 0;
    }
    if (Ops().init_predictive != nullptr) Ops().init_predictive();
    PredictiveRedraw(kLkRedrawAll);
    PlainRedraw(0);
    if (gs_Editor.v_Editor == kTypeSymbolic) Reg_Draw_Title(lk_get_text(kSymbolicTitleText), 0, 1);
    lk2_PostMmiSelfMsg(kPredictiveEntered);
  } else {
    DisplayRedraw(0);
    PredictiveRedraw(0);
  }
  DisplayIndication();
  return MCC_TAKEN;
}

uint8_t McEditS(LkMeState* me) {
  gs_Editor.sub_mode = 0;
  if (IsTimer()) {
    if (p_mes.timer_id == MMI_DISPLAY_CURSOR) {
      DisplayIndication();
      return MCC_TAKEN;
    }
    if (p_mes.timer_id == MMI_USER_WAIT_TIMER) {
      if (me->wait_sub_state == 0) lk2_CloseActiveEditor();
      return lk_Advance(me);
    }
    return MCC_TAKEN;
  }
  if (Is(APPI_EDP_EDITOR_ECHO_IND)) return Echo(me);
  if (Is(APPI_EDP_CHANGE_EDITOR_STATE_CNF) && BlockLength() >= offsetof(EdpStateCnf, text)) {
    const MccRecord* r = me->p_mcc;
    g_owner = r->v_attrib1;
    g_shortcut = (r->v_attrib2 & 0x80) != 0 ? 1 : 0;
    me->key_mask = r->v_attrib3;
    lk2_GetEditorParams(&gs_Editor);
    gs_Editor.active = 1;
    const auto& c = *reinterpret_cast<const EdpStateCnf*>(Block());
    const size_t room = BlockLength() - offsetof(EdpStateCnf, text);
    char text[kLkEditorTextMax + 1];
    const size_t n = strnlen(c.text, room < sizeof text - 1 ? room : sizeof text - 1);
    std::memcpy(text, c.text, n);
    text[n] = '\0';
    gs_Editor.editor_id = c.editor_id;
    if (gs_Editor.v_Editor == kTypeTessan) {
      // The message is the engine's, which drew it again on its restore.
      gs_Editor.length = 0;
      gs_Editor.cursor = 0;
      gs_Editor.p9 = c.p9;
      ForgetEditDisplay();
    } else {
      TakeAnswer(text, c.length, c.remaining, c.cursor, c.cursor_type, c.word_length, c.p9);
      DisplayInit();
    }
    DisplayRedraw(kLkRedrawAll);
    if (gs_Editor.v_Editor != kTypeDigits) {
      lk3_0InitEditBuffer();
      lk3_2WriteEditBuffer(gs_Editor.text);
    }
    // Drawn anew: the cursor starts its blink from the drawn phase, not
    // from the phase the stored picture caught.
    DisplayIndication();
    return MCC_TAKEN;
  }
  if (Is(APPI_EDP_KEY_INFO_IND)) return KeyInfo(me);
  if (Is(APPI_EDP_TSN_DISPLAY_PACKEDSIZE_IND)) {
    tra1_3trace(kTraceId, "<MMI>APPI_EDP_TSN_DISPLAY_PACKEDSIZE_IND");
    lk_Sms().editor_title(1);
    return MCC_TAKEN;
  }
  if (Is(APPI_EDP_P9_ENTERMENU_IND) && BlockLength() >= sizeof(EdpP9MenuMsg)) return P9EnterMenu(me);
  if (Is(APPI_EDP_P9_MODECHANGE_IND) && BlockLength() >= sizeof(EdpP9Ind)) return P9ModeChange(me);
  if (Is(APPI_EDP_ACTIVATION_DBG_STR_IND)) return CloseAndEnd(me);
  if (Is(APPI_EDP_DBG_STR_ERR)) {
    lk6_0StoreContext(2, 1);
    return CloseAndEnd(me);
  }
  if (Is(APPI_EDP_ACTIVATION_INT_IND)) {
    const uint8_t* b = Block();
    const uint8_t code = b != nullptr && BlockLength() > 12 ? b[12] : 0;
    if (gs_Editor.kind == kEdpPassword && code != 11 && code != 12) return lk_Advance(me);
    return CloseAndEnd(me);
  }
  if (Is(MOBI_CLK_EVENT_IND)) {
    // The time and date entries show the clock's new value.
    if (gs_Editor.v_Editor == 18 || gs_Editor.v_Editor == 19) {
      lk3_1SetEditBufferPosition(1);
      DisplayRedraw(kLkRedrawAll);
      if (Ops().clock_field != nullptr) Ops().clock_field();
    }
    if (lk_IsBatteryInfoPending() != 0) return lk_ScriptReset(me, true);
    return MCC_TAKEN;
  }
  if (Is(APPI_NET_ORVEX_STARTUP_UPDATE_IND)) {
    if (gs_Editor.v_Editor == kTypeOperator) {
      lk2_CloseActiveEditor();
      return lk_Advance(me);
    }
    if (gs_Editor.v_Editor == kTypeSettings || gs_Editor.v_Editor == 0) {
      StartScript("mcc_lk_idle_screen", nullptr);
      return MCC_TAKEN;
    }
  }
  if (p_mes.msg_class != LK_CLASS_IND && !Is(APPI_STK_SEND_SMS_CNF) && !Is(APPI_STK_SEND_SMS_ERR)) {
    if (p_mes.msg_class == LK_CLASS_ERR && (gs_look.v_flag.load() & FL_SS_PASSWORD) != 0) return MCC_TO_ROOT;
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  // Any other indication interrupts the edit: the screen is stored and comes back.
  me->wait_sub_state = 0;
  if (gs_Editor.v_Editor == kTypeDigits) {
    lk6_0StoreContext(2, 1);
    me->state = 0;
    return MCC_TO_ROOT;
  }
  return lk_ScriptReset(me, true);
}

const LkMccRegistration kRegistration{
    {MCC_EBUF, McEbuf},
    {MCC_SET_EDIT_PARAM, McSetEditParam},
    {MCC_EDIT, McEdit},
    {MCC_EDIT_CURRENT, McEditCurrent},
    {MCC_EDIT_START, McEditStart},
    {MCC_EDIT_S, McEditS},
    {MCC_EDIT_END, McEditEnd},
    {MCC_EDIT_START_S, McEditStartS},
    {MCC_P9PARAM, McP9Param},
};

}  // namespace

LkP9Param gs_lk_P9Param{};

const char* lk_GetDialDigitText() { return g_digit_text; }
uint8_t lk_GetShortcutIndex() { return g_shortcut_index; }

// ---- lk2_20_init_editor ------------------------------------------------------------

void lk2_20_init_editor(uint8_t type, uint8_t text_mode) {
  auto* req = static_cast<EdpInitEditorReq*>(RtkGetMemory(kEdpInitReqSize));
  if (req == nullptr) return;
  std::memset(reinterpret_cast<uint8_t*>(req) + sizeof(RtkMessage), 0, kEdpInitReqSize - sizeof(RtkMessage));
  const LkEditorTypeRow& row = lk_EditorTypeRow(type);
  const LkEditorParam& p = *row.param;
  auto length = [](uint16_t v) -> uint16_t {
    if (v == kLkLengthCodeM15 || v == kLkLengthCodeM14 || v == kLkLengthCodeM13) {
      return static_cast<uint16_t>(lk3_6ReadInteger(v));
    }
    return v;
  };
  EdpSettings& s = req->settings;
  s.kind = p.kind;
  s.mode = p.display_type;
  s.capacity = length(p.maximum);
  s.minimum = length(p.second);
  s.left_key = p.key_option1;
  s.right_key = p.key_option2;
  s.password_class = p.option;
  s.counting_mode = p.width_flag;
  ReleaseHeld();
  const char* initial = nullptr;
  if (text_mode != 1) {
    initial = lk3_3ReadEditBuffer();
    if (initial == nullptr) initial = "";
    // A code or a number is not traced.
    if (p.kind == kEdpPassword || (p.kind >= 1 && p.kind <= 5) || p.kind == kEdpPhoneWildcard) {
      tra1_3trace(kTraceId, "Input Init string: (%u characters)", static_cast<unsigned>(std::strlen(initial)));
    } else {
      tra1_3trace(kTraceId, "Input Init string: %s", initial);
    }
  } else {
    lk3_1SetEditBufferPosition(1);
    initial = lk3_3ReadEditBuffer();
    for (const char* slot = initial; slot != nullptr && gs_Editor.held_count < kLkHeldStrings;) {
      gs_Editor.held[gs_Editor.held_count++] = CopyBlock(slot);
      lk3_1SetEditBufferPosition(2);
      slot = lk3_3ReadEditBuffer();
    }
    lk3_1SetEditBufferPosition(1);
    initial = gs_Editor.held_count > 0 && gs_Editor.held[0] != nullptr ? gs_Editor.held[0] : "";
  }
  std::snprintf(req->text, sizeof(req->text), "%s", initial);
  gs_Editor.v_Editor = type;
  gs_Editor.param = row.param;
  gs_Editor.kind = p.kind;
  gs_Editor.maximum = s.capacity;
  gs_Editor.second = s.minimum;
  gs_Editor.active = 0;
  gs_Editor.started = 1;
  CopyText(initial, kLkEditorTextMax + 1);
  gs_Editor.layout = *row.layout;
  gs_Editor.cursor_kind = kEdpNoCursorType;
  gs_Editor.edit_params.selector = gs_lk_CurrentSoftkeys.selector;
  gs_Editor.edit_params.left = gs_lk_CurrentSoftkeys.left;
  gs_Editor.edit_params.right = gs_lk_CurrentSoftkeys.right;
  gv_lk_EditorKind = p.kind;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_EDP), APPI_EDP_INIT_EDITOR_REQ, req);
}

void lk2_ResetScreenState() {
  g_pending_digits = 0;
  std::memset(g_digits, 0, sizeof g_digits);
  g_shortcut = 0;
  g_shortcut_index = 0;
  gv_lk_CalcResult[0] = '\0';
  gv_lk_CalcResultShown = 0;
  gs_look.v_KeyReleaseTaken = 0;
}
