// The predictive kinds inside the editor process.
#include "handset_app/PROT/spv/edp/edp4_p9.h"

#include <vector>

#include "handset_app/PROT/spv/edp/edp4_kbd.h"
#include "handset_app/PROT/spv/edp/edp_send.h"
#include "handset_app/PROT/spv/edp/p9_modes.h"
#include "handset_app/charset/cnv_text.h"

namespace {

#define EDP4_TRACE(...) EDP_TRACE_AT("edp4", __VA_ARGS__)

bool IsTessan(const EdpEditor* ed) { return ed->s.kind == kEdpTessan; }

void MakeCurrent(EdpEditor* ed) { p9_MakeCurrent(ed->p9_field, ed->p9_state); }

}  // namespace

void edp4_StartP9Editor(EdpEditor* ed) {
  auto guard = p9_Guard();
  if (ed->p9_field != nullptr || ed->p9_state != nullptr) edp4_DestroyP9Client(ed);
  const uint16_t status = p9_StartField(ed, ed->text);
  ed->add_word = 0;
  if (status != kP9StatusOk && status != kP9StatusStarted) {
    EDP4_TRACE("P9 INIT ERROR!!! = %d", status);
    return;
  }
  ConvertP9Info(ed);
  if (IsTessan(ed) && edp4_TsnSizeCheck() != 0) edp4_StartTsnPackedTimer();
}

uint16_t edp4_P9KeyInfo(EdpEditor* ed, EdpKeyInfo* key) {
  auto guard = p9_Guard();
  MakeCurrent(ed);
  P9InputState* s = ed->p9_state;
  P9Field* f = ed->p9_field;
  if (s == nullptr || f == nullptr) return 0;
  const uint16_t p9key = edp4_P9KeyOf(*key);
  EDP4_TRACE("<P9 KEY> KeyInfo: %d, DigitValue: %d, Press: %d P9Key: %d", key->type, key->digit, key->press, p9key);
  p9_SetKeyTone(kP9NoTone);
  if (p9key == 0) return 0;
  const uint32_t mode = s->current_mode;
  uint16_t result = 0;
  if (p9key == kP9kMenu) {
    p9_ClearStateChange();
    const uint8_t kind = ed->s.kind;
    if (kind == 19 || kind == 20 || kind == 24) {
      if (key->press == 0) {
        result = s->table->long_press(kP9kMenu);
        if (result == 0) result = kP9ResultNoEcho;
      } else if (mode == kP9ModeSymbols) {
        result = s->table->long_press(kP9kStar);
      } else if (mode == kP9ModeAddWord) {
        result = 0;
      } else {
        edp4_SendEnterMenuInd(kEdpMenuOpen);
        EDP4_TRACE("SEND ENTER MENU EVENT");
        result = kP9ResultNoEcho;
      }
    }
  } else if (p9key == kP9kSelect) {
    if (mode == kP9ModeSymbols) {
      result = s->table->long_press(kP9kMenu);
    } else if (GetStateChange() == 2) {
      p9_ClearStateChange();
      edp4_SaveAddWordContextFor(ed);
      edp4_SendEnterMenuInd(kEdpMenuAddWord);
      EDP4_TRACE("SEND EDP_P9_ADDWORD_STATE EVENT");
      result = kP9ResultNoEcho;
    }
  } else if ((p9key == kP9kUp || p9key == kP9kDown) && mode != kP9ModeSymbols &&
             (ed->s.left_key != 0 || ed->s.right_key != 0)) {
    result = 0;
  } else {
    s->timer_id = p9_EdpTimerId();
    EDP4_TRACE("SAVE TIMER ID:%d", static_cast<int>(s->timer_id));
    if (key->press == 1) {
      result = s->table->long_press(p9key);
    } else {
      result = s->table->key(p9key);
      if (result == 0 && (p9key == kP9kLeft || p9key == kP9kRight)) result = kP9ResultCursor;
    }
  }
  if (p9key == kP9kClear && f->length == 0 && f->cursor == 0) *key = EdpKeyInfo{1, 1, 0};
  if ((result >= 1 && result <= 12) || result == kP9ResultMode2) {
    p9_ClearStateChange();
    ConvertP9Info(ed);
  } else if (result == kP9ResultNewWord) {
    ConvertP9Info(ed);
  }
  ed->last_result = result;
  edp4_PlayKeyTone(result, *key);
  return result;
}

uint8_t EditP9StateChange(uint8_t state, EdpEditor* ed) {
  auto guard = p9_Guard();
  EDP4_TRACE("EditP9StateChange(MODE:%d, EditorType:%d)", state, ed->s.kind);
  if (state == 1 && ed->p9_state != nullptr) {
    MakeCurrent(ed);
    edp4_SendKbdConfig(ed->p9_state->current_mode);
  }
  if (IsTessan(ed)) return edp4_TsnStateChange(state, ed);
  return state;
}

void edp4_DestroyP9Client(EdpEditor* ed) {
  auto guard = p9_Guard();
  const P9InputState* own = ed->p9_state;
  if (ed->p9_field != nullptr) MakeCurrent(ed);
  p9_ReleaseClient(ed);
  if (p9_AddWordFlag()) {
    p9_SetAddWordFlag(false);
    EdpAddWordContext& context = edp4_AddWordContext();
    // The saved state is cleared unless it went with this editor.
    if (context.state != nullptr && context.state != own) context.state->state_change = 0;
    context = EdpAddWordContext{};
  }
  if (IsTessan(ed)) {
    EDP4_TRACE("TESSAN P9 CLIENT DESTROY!!!");
    edp4_StopTsnPackedTimer();
    edp4_TsnContextDestroy();
  }
  p9_StopMultitap();
}

bool edp4_SetP9Mode(EdpEditor* ed, uint8_t menu_type, uint8_t selection) {
  auto guard = p9_Guard();
  MakeCurrent(ed);
  P9InputState* s = ed->p9_state;
  if (s == nullptr) return false;
  bool tessan_step = false;
  EDP4_TRACE("SET EDP P9 MODE: MenuType:%d, Select:%d", menu_type, selection);
  switch (menu_type) {
    case kEdpMenuClosed: ed->add_word = 0; break;
    case kEdpMenuInputMode: {
      uint32_t mode = kP9ModeCount;
      switch (selection) {
        case 0: mode = kP9ModeMultitap; break;
        case 1: mode = s->remembered_mode; break;
        case 2: mode = kP9ModeSymbols; break;
        case 3: mode = kP9ModeMixed; break;
        case 4:
          EDP4_TRACE("ENTER ADDWORD");
          p9_SetStateChange(2);
          edp4_SaveAddWordContextFor(ed);
          break;
        case 5: ed->add_word = kEdpAddWordChosen; break;
        default: break;
      }
      if (mode < kP9ModeCount) {
        ed->add_word = 0;
        if (p9_SwitchMode(mode) != 0) {
          if (IsTessan(ed)) {
            edp4_TsnKeyInfo(ed, EdpTsnCause::kMenuAnswer, nullptr);
            tessan_step = true;
          }
          ConvertP9Info(ed);
          edp4_SendModeChangeInd(0, ed);
        }
      }
      break;
    }
    case kEdpMenuLanguage: {
      const uint32_t language = p9_Resources().language_id(selection);
      const uint32_t mode = p9_StartLanguageMode(language);
      p9_Resources().select_language(selection);
      p9_SwitchLanguage(mode);
      ConvertP9Info(ed);
      edp_Echo(ed);
      ed->add_word = 0;
      break;
    }
    case kEdpMenuSaveWord:
      EDP4_TRACE("SAVE ADDWORD");
      ed->add_word = 0;
      if (edp4_addword_save(ed->s.counting_mode) == 0) edp4_SendEnterMenuInd(kEdpMenuNotAll);
      break;
    default: break;
  }
  if (ed->add_word == 0) p9_ClearStateChange();
  return tessan_step;
}

uint16_t edp4_addword_save(uint8_t counting_mode) {
  auto guard = p9_Guard();
  P9Field* add_field = p9_CurrentField();
  P9InputState* add_state = p9_CurrentState();
  if (add_field == nullptr || edp4_AddWordContext().field == nullptr || edp4_AddWordContext().slot >= kEdpEditorCount) return 1;
  const uint32_t n_all = add_field->length <= add_field->capacity ? add_field->length : add_field->capacity;
  std::vector<uint16_t> word(add_field->text, add_field->text + n_all);
  P9Request store{};
  store.type = kP9ReqDatabase;
  store.value = kP9DbStoreWord;
  store.value2 = 1;
  p9_Request(add_field, &store);
  p9_Resources().write_udb(p9_UserImage());
  EdpEditor* starting = &g_edp.editors[edp4_AddWordContext().slot];
  p9_MakeCurrent(edp4_AddWordContext().field, edp4_AddWordContext().state);
  uint32_t left = n_all;
  const bool gsm_ok = counting_mode != 4 || CheckGSMAlphabet(word.data(), static_cast<int>(n_all)) != kGsmNotRepresentable;
  if (n_all > 0 && gsm_ok) {
    if (IsTessan(starting)) {
      p9_ReplaceWord(word.data(), n_all);
      left = 0;
    } else {
      // The added word takes the place of the letters typed for it.
      p9_RemoveWordInProgress();
      ConvertP9Info(starting);
      for (uint32_t i = 0; i < n_all && starting->remaining > 0; ++i) {
        p9_InsertChars(&word[i], 1);
        ConvertP9Info(starting);
        --left;
      }
    }
  }
  edp4_AddWordContext().field->word_length = 0;
  EDP4_TRACE("edp4_addword_save len:%d, Total:%d", static_cast<int>(left), static_cast<int>(n_all));
  p9_MakeCurrent(add_field, add_state);
  return IsTessan(starting) || left == 0 ? 1 : 0;
}
