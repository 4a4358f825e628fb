// The start of a predictive field: its blocks, its start mode and the
// engine's init.
#include <cstdlib>
#include <cstring>

#include "handset_app/PROT/spv/edp/edp_internal.h"
#include "handset_app/PROT/spv/edp/p9_modes.h"

namespace {

// Starts a predictive field for an editor. p9_StartField allocates the field and its input state,
// picks the mode from the editor's kind and makes the pair current; p9_InitField then allocates
// the buffers, sets the callbacks, sends the engine its init and database requests and activates
// the mode's handlers. The pair must be current before p9_InitField runs, because that function
// takes its field from the current pointer and its commands go there too.
uint16_t SendSimple(P9Field* f, uint16_t type, uint16_t value = 0) {
  P9Request r{};
  r.type = type;
  r.value = value;
  return p9_Request(f, &r);
}

}  // namespace

uint16_t p9_StartField(EdpEditor* ed, const char* utf8) {
  if (ed->s.kind == kEdpKindFree) return 0;
  // A second start on the same editor ends and frees the old pair first, because the new pointers
  // overwrite the ones that own it.
  if (ed->p9_field != nullptr || ed->p9_state != nullptr) p9_ReleaseClient(ed);
  auto* field = new P9Field{};
  auto* state = new P9InputState{};
  state->sub = new P9SubRecord{};
  const uint32_t settings_mode = p9_StartLanguageMode(p9_Resources().settings_language_id());
  uint32_t mode = settings_mode;
  switch (ed->s.kind) {
    case 20: mode = kP9ModeMultitap; break;
    case 21:
      mode = kP9ModeAddWord;
      if (p9_AddWordFlag() && p9_CurrentState() != nullptr) state->language = p9_CurrentState()->language;
      break;
    case 23: mode = kP9ModePhone; break;
    case 24: mode = kP9ModeMixed; break;
    case 25: mode = kP9ModeDigits; break;
    default: break;
  }
  ed->p9_field = field;
  ed->p9_state = state;
  p9_MakeCurrent(field, state);
  // Kept apart from the starting mode: kind 25 starts in digits but still remembers the mode of
  // the settings language.
  state->remembered_mode = settings_mode;
  const uint16_t status = p9_InitField(state, mode, ed->s.capacity);
  switch (ed->s.mode & 0x0F) {
    case 2:
      p9_Command(kP9CmdShiftOnce);
      p9_Command(kP9CmdShiftLock);
      break;
    case 3:
      p9_Command(kP9CmdShiftLower);
      p9_Command(kP9CmdShiftClear);
      break;
    default: break;
  }
  // The text goes in last, since p9_InitField zeroes the buffers and would wipe it.
  if (utf8 != nullptr) p9_LoadText(utf8);
  return status;
}

uint16_t p9_InitField(P9InputState* state, uint32_t mode, uint32_t capacity) {
  P9Field* f = p9_CurrentField();
  if (mode >= kP9ModeCount) mode = kP9ModeEnglish;
  // Two bytes per character plus a spare tail. A full field still gets a space and a 0 after its
  // text, and the clears below write capacity * 2 + 6 bytes.
  const uint32_t bytes = capacity * 2 + kP9FieldSpareBytes;
  f->text = static_cast<uint16_t*>(std::calloc(bytes, 1));
  f->second = static_cast<uint16_t*>(std::calloc(bytes, 1));
  f->capacity = capacity;
  f->length = f->cursor = f->word_length = 0;
  f->candidate_state = f->candidate_index = 0;
  f->one = 1;
  f->zero60 = f->zero80 = 0;
  f->flags = kP9FlagProgram;
  f->ideographic = nullptr;
  f->work = static_cast<uint8_t*>(std::calloc(kP9WorkBlockSize, 1));
  f->request_callback = p9_EngineRequest;
  f->read_ldb_callback = p9_ReadLdbData;
  f->check_char_callback = p9_CheckChar;
  p9_SetInitialised(true);
  p9_Resources().read_udb(p9_UserImage());
  f->user_database = p9_UserImage();

  state->start_value = kP9StartValue;
  uint32_t language = p9_ModeLanguage(mode);
  // A mode without a language of its own runs on English.
  if (language == 0) language = kP9LangEnglish;
  state->language = language;
  state->default_language = state->language;
  state->default_sub_language = p9_ModeRow(mode).sub_language;
  state->sub_language = 0;
  const P9HandlerTable* table = p9_ModeRow(mode).table;
  const uint8_t primary = static_cast<uint8_t>(state->language);
  state->sub->current = table;
  // Only the sub-record changes to the Thai or Vietnamese table; state->table keeps the mode's
  // own.
  if (primary == kP9LangThai) state->sub->current = p9_ModeRow(kP9ModeThai).table;
  if (primary == kP9LangVietnamese) state->sub->current = p9_ModeRow(kP9ModeVietnamese).table;
  state->previous_mode = state->current_mode = mode;
  f->language = state->language | state->default_sub_language;
  const uint16_t status = SendSimple(f, kP9ReqInit);
  std::memset(f->text, 0, capacity * 2 + 6);
  std::memset(f->second, 0, capacity * 2 + 6);
  if (status != kP9StatusOk && status != kP9StatusStarted) p9_ErrorTone();
  SendSimple(f, kP9ReqDatabase, kP9DbOpen);
  state->state_change = 1;
  state->table = table;
  table->activate(nullptr);
  p9_Command(kP9CmdShiftOnce);
  // With the zeroed character after it, this is the form p9_Terminate gives an empty text.
  f->text[0] = 0x20;
  return status;
}

