// The steps the predictive editor's key steps share.
#include "handset_app/PROT/spv/edp/edp4_base.h"

#include <cstring>

#include "handset_app/PROT/spv/edp/edp4_state.h"
#include "handset_app/PROT/spv/edp/edp_send.h"
#include "handset_app/PROT/spv/edp/p9_modes.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/ids/message_ids.h"

namespace {

#define EDP4_TRACE(...) EDP_TRACE_AT("edp4", __VA_ARGS__)

EdpAddWordContext g_add_word{};

bool IsTessan(const EdpEditor* ed) { return ed->s.kind == kEdpTessan; }

}  // namespace

void edp4_SaveAddWordContextFor(EdpEditor* ed) {
  g_add_word.state = p9_CurrentState();
  g_add_word.field = p9_CurrentField();
  g_add_word.slot = edp_SlotOf(ed);
  p9_SetAddWordFlag(true);
  ed->add_word = kEdpAddWordRuns;
}

EdpAddWordContext& edp4_AddWordContext() { return g_add_word; }

uint16_t edp4_P9KeyOf(const EdpKeyInfo& key) {
  switch (key.type) {
    case 3: return p9_KeyOfDigit(key.digit);
    case 12: return kP9kHash;
    case 11: return kP9kStar;
    case 1:
    case 2: return kP9kClear;
    case 7: return kP9kRight;
    case 6: return kP9kLeft;
    case 4: return kP9kUp;
    case 5: return kP9kDown;
    case 15: return kP9kMenu;
    case 14:
    case 8: return kP9kSelect;
    default: return 0;
  }
}

void ConvertP9Info(EdpEditor* ed) {
  P9Field* f = ed->p9_field;
  P9InputState* s = ed->p9_state;
  if (f == nullptr || s == nullptr || ed->text == nullptr) return;
  EDP4_TRACE("ConvertP9Info(Type:%d, Mode:%d)", ed->s.kind, static_cast<int>(s->remembered_mode));
  if (IsTessan(ed) && s->current_mode != kP9ModeSymbols) {
    ed->remaining = 0;
    ed->cursor = 0;
    ed->word_length = 0;
    ed->length = 0;
    ed->text[0] = '\0';
    return;
  }
  const uint32_t length = f->length <= f->capacity ? f->length : f->capacity;
  const uint32_t cursor = f->cursor <= length ? f->cursor : length;
  const uint32_t word = f->word_length <= cursor ? f->word_length : cursor;
  // The text is bounded by the editor's buffer and by the echo's text room.
  int budget = static_cast<int>(ed->text_size) - 1;
  if (budget > kEdpAnswerTextSize - 1) budget = kEdpAnswerTextSize - 1;
  if (budget < 0) budget = 0;
  auto* out = reinterpret_cast<uint8_t*>(ed->text);
  const int n = UCS2toUTF8byLen(f->text, static_cast<int>(length), out, budget);
  const int taken_chars = GetNbUTF8Char(out, n);
  const uint32_t shown = taken_chars < 0 ? 0 : static_cast<uint32_t>(taken_chars);
  const uint32_t c = cursor <= shown ? cursor : shown;
  ed->cursor = static_cast<uint16_t>(UCS2toUTF8byLen(f->text, static_cast<int>(c), nullptr, budget));
  const uint32_t wstart = c >= word ? c - word : 0;
  ed->word_length = static_cast<uint8_t>(UCS2toUTF8byLen(f->text + wstart, static_cast<int>(c - wstart), nullptr, budget));
  int remaining;
  switch (ed->s.counting_mode) {
    case 1:
      ed->length = static_cast<uint16_t>(n);
      remaining = static_cast<int>(ed->s.capacity) - n;
      break;
    case 2:
    case 3:
      ed->length = static_cast<uint16_t>(n);
      remaining = GetRemainSimLength(f->text, static_cast<int>(length * 2), ed->s.capacity);
      break;
    case 4: {
      ed->length = static_cast<uint16_t>(n);
      remaining = GetRemainingRoom(f->text, static_cast<int>(length), ed->s.capacity, 3);
      break;
    }
    default:
      ed->length = static_cast<uint16_t>(length);
      remaining = static_cast<int>(f->capacity) - static_cast<int>(length);
      break;
  }
  ed->remaining = static_cast<int16_t>(remaining);
  if (remaining > 0) {
    f->capacity = length + static_cast<uint32_t>(remaining);
  } else if (static_cast<uint8_t>(f->language) != kP9LangKorean) {
    f->capacity = length;
  }
  EDP4_TRACE("Convert UTF8: Length=%d, wordlen=%d, Cursor=%d", n, ed->word_length, ed->cursor);
  ed->text[n] = '\0';
}

void edp4_SendEnterMenuInd(uint8_t type) {
  auto* m = static_cast<EdpP9MenuMsg*>(RtkGetMemory(sizeof(EdpP9MenuMsg)));
  if (m == nullptr) return;
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(EdpP9MenuMsg) - sizeof(RtkMessage));
  m->type = type;
  edp_Answer(APPI_EDP_P9_ENTERMENU_IND, m);
}

void edp4_SendModeChangeInd(uint8_t type, EdpEditor* ed) {
  auto* m = static_cast<EdpP9Ind*>(RtkGetMemory(sizeof(EdpP9Ind)));
  if (m == nullptr) return;
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(EdpP9Ind) - sizeof(RtkMessage));
  m->type = type;
  edp4_GetP9State(ed, &m->p9);
  EDP4_TRACE("SEND MODE CHANGE EVENT type:%d mode:%d", type, m->p9.input_mode);
  edp_Answer(APPI_EDP_P9_MODECHANGE_IND, m);
}

void edp4_PlayKeyTone(uint16_t result, const EdpKeyInfo& key) {
  const uint8_t tone = p9_KeyTone();
  if (result != 0) {
    if (tone != kP9NoTone) {
      edp_Tone(tone);
    } else {
      edp_Tone(key.type == 3 ? static_cast<uint8_t>(key.digit + 115) : kEdpToneClick);
    }
  } else if (tone != kP9NoTone) {
    edp_Tone(tone);
  }
}
