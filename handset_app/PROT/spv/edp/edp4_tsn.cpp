// The Tessan message editor (kind 22): every key step ends in an edit
// event for the Tessan input parser, and the packed-size timer keeps the
// MMI's message-size display current.
#include <cstring>

#include "handset_app/PROT/spv/edp/edp4_tsn.h"

#include "handset_app/PROT/spv/edp/edp_send.h"
#include "handset_app/PROT/spv/edp/p9_modes.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"

namespace {

#define TSN_TRACE(...) EDP_TRACE_AT("edp4tsn", __VA_ARGS__)

constexpr uint32_t kWordCopyChars = 33;
uint16_t g_word_copy[kWordCopyChars + 1];

// Until the MMI binds its adapter the context calls do nothing, no size
// is known and the message is never full.
void NoContextStep() {}
uint16_t NoSize() { return 0; }
uint16_t NoParse(uint16_t, uint16_t, uint8_t, uint16_t) { return 0; }
uint8_t g_no_block = 0;
uint8_t g_no_last_part = 0;
const EdpTsnAdapter kDefaultAdapter{NoParse,        NoSize,        NoContextStep,  NoContextStep,
                                    NoContextStep,  &g_no_block,   &g_no_last_part};
EdpTsnAdapter g_adapter = kDefaultAdapter;

RtkTimerId PackedTimerId() { return RtkMakeTimerId(0, PID_EDP, EDP_TSN_PACKED_TIMER); }

// Saves the word in progress (at most 33 characters before the cursor).
uint32_t SaveWord() {
  std::memset(g_word_copy, 0, sizeof g_word_copy);
  const P9Field* f = p9_CurrentField();
  if (f == nullptr || f->text == nullptr) return 0;
  const uint32_t cursor = f->cursor <= f->length ? f->cursor : f->length;
  uint32_t n = f->word_length <= cursor ? f->word_length : cursor;
  if (n > kWordCopyChars) n = kWordCopyChars;
  std::memcpy(g_word_copy, f->text + cursor - n, n * 2);
  return n;
}

void SendPackedSizeInd() {
  auto* m = static_cast<EdpP9MenuMsg*>(RtkGetMemory(sizeof(EdpP9MenuMsg)));
  if (m == nullptr) return;
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(EdpP9MenuMsg) - sizeof(RtkMessage));
  edp_Answer(APPI_EDP_TSN_DISPLAY_PACKEDSIZE_IND, m);
}

// The character before the cursor of the word in progress, 0 when none.
uint16_t CharBeforeCursor(const P9Field* f) {
  if (f == nullptr || f->text == nullptr || f->cursor == 0 || f->cursor > f->length) return 0;
  return f->text[f->cursor - 1];
}

constexpr uint32_t kNoPreChar = 0x10000;

// preChar: the character the key produced before the change when given,
// else the first character of the word.
uint16_t Parse(uint16_t event, uint16_t p9key, uint8_t press, uint32_t before = kNoPreChar) {
  const P9Field* f = p9_CurrentField();
  const uint16_t first = f != nullptr && f->text != nullptr && f->cursor != 0 ? f->text[0] : 0;
  return g_adapter.parser(event, p9key, press, before != kNoPreChar ? static_cast<uint16_t>(before) : first);
}

}  // namespace

void edp4_SetTsnAdapter(const EdpTsnAdapter* adapter) { g_adapter = adapter != nullptr ? *adapter : kDefaultAdapter; }

const uint16_t* edp4_TsnWordCopy() { return g_word_copy; }

void edp4_TsnContextDestroy() { g_adapter.destroy(); }

uint16_t edp4_TsnSizeCheck() { return g_adapter.size_check(); }

void edp4_StartTsnPackedTimer() {
  RtkStopTimer(PackedTimerId());
  RtkStartTimer(PackedTimerId(), kRtkProcessTask[PID_EDP], kEdpTsnPackedTicks, 1);
}

void edp4_StopTsnPackedTimer() { RtkStopTimer(PackedTimerId()); }

uint16_t edp4_TsnKeyInfo(EdpEditor* ed, EdpTsnCause cause, EdpKeyInfo* key) {
  auto guard = p9_Guard();
  p9_MakeCurrent(ed->p9_field, ed->p9_state);
  P9InputState* s = ed->p9_state;
  P9Field* f = ed->p9_field;
  if (s == nullptr || f == nullptr) return 0;
  uint16_t event = 0;
  uint16_t p9key = 0;
  uint8_t press = 0;
  uint32_t before = kNoPreChar;
  if (cause == EdpTsnCause::kPackedTimer) {
    TSN_TRACE("TIMER ID: 0x%x", static_cast<unsigned>(PackedTimerId()));
    p9_SetKeyTone(kP9NoTone);
    const uint16_t size = g_adapter.size_check();
    SendPackedSizeInd();
    if (size != 0) {
      edp4_StartTsnPackedTimer();
      TSN_TRACE("TSN_PACKED_TIMER");
    }
    return 0;
  }
  if (cause == EdpTsnCause::kMultitapTimer) {
    TSN_TRACE("TIMER ID: 0x%x", static_cast<unsigned>(p9_EdpTimerId()));
    event = 8;
  } else if (cause == EdpTsnCause::kMenuAnswer) {
    event = 2;
    p9_SetKeyTone(kP9NoTone);
  } else {
    if (key == nullptr) return 0;
    p9key = edp4_P9KeyOf(*key);
    press = key->press;
    TSN_TRACE("<TESSAN> KeyInfo: %d, DigitValue: %d, Press: %d P9Key: %d", key->type, key->digit, key->press, p9key);
    p9_SetKeyTone(kP9NoTone);
    if (p9key == 0) return 0;
    before = CharBeforeCursor(f);
    const uint32_t mode = s->current_mode;
    if (p9key == kP9kMenu || p9key == kP9kSelect) {
      if (p9key == kP9kMenu) p9_ClearStateChange();
      bool entered = false;
      if (p9key == kP9kMenu) {
        if (press == 0) {
          event = s->table->long_press(kP9kMenu);
          if (event == 0) event = kP9ResultNoEcho;
        } else if (mode == kP9ModeSymbols) {
          event = s->table->long_press(kP9kStar);
        } else if (mode != kP9ModeAddWord) {
          edp4_StopTsnPackedTimer();
          edp4_SendEnterMenuInd(kEdpMenuOpen);
          entered = true;
        }
      } else if (mode == kP9ModeSymbols) {
        event = s->table->long_press(kP9kMenu);
      } else if (GetStateChange() == 2) {
        edp4_SaveAddWordContextFor(ed);
        edp4_StopTsnPackedTimer();
        edp4_SendEnterMenuInd(kEdpMenuAddWord);
        entered = true;
      }
      if (entered) {
        SaveWord();
        event = kP9ResultNoEcho;
      }
      if (event == 0) return 0;
    } else {
      s->timer_id = p9_EdpTimerId();
      bool repeat = false;
      bool waiting = false;
      if (mode == kP9ModeSymbols) {
      } else if (mode <= kP9ModeAddWord) {
        waiting = p9_MultitapWaiting();
        if (mode == kP9ModeMultitap) {
          repeat = waiting && p9key == ed->last_key;
          if (!repeat) p9_ClearCurrentWord();
          ed->last_key = p9key;
        } else {
          p9_ClearCurrentWord();
          ed->last_key = 0;
        }
      } else {
        ed->last_key = 0;
        const uint32_t n = SaveWord();
        TSN_TRACE("BACKUP len=%d", static_cast<int>(n));
      }
      if (press == 0 || press == 2) {
        if (p9key == kP9kClear) {
          s->table->key(p9key);
          event = 3;
        } else if (p9key == kP9kLeft || p9key == kP9kRight || p9key == kP9kUp || p9key == kP9kDown) {
          event = mode == kP9ModeSymbols ? s->table->key(p9key) : 4;
        } else {
          event = s->table->key(p9key);
          if (event == kP9ResultText && repeat) {
            const bool space = f->cursor != 0 && f->cursor <= f->length && f->text[f->cursor - 1] == 0x20;
            if (space) ed->last_key = 0;
            event = space ? 1 : 11;
          }
        }
      } else if (press == 1) {
        const uint16_t result = s->table->long_press(p9key);
        if (p9key == kP9kClear) {
          event = 9;
        } else if ((p9key == kP9kLeft || p9key == kP9kRight) && result != 0) {
          event = waiting ? 4 : 8;
        } else {
          f->word_length = 0;
          event = result;
        }
      }
      if (event == 0) return 0;
    }
    if (p9_KeyTone() == kP9NoTone) {
      p9_SetKeyTone(key->type == 3 ? static_cast<uint8_t>(key->digit + 115) : kEdpToneClick);
    }
  }
  const bool symbols = s->current_mode == kP9ModeSymbols;
  bool parse = true;
  if (event == 2 || event == 5) {
    if (symbols) {
      edp4_StopTsnPackedTimer();
    } else {
      edp4_StartTsnPackedTimer();
    }
  } else if (event != kP9ResultNewWord && event != kP9ResultNoEcho) {
    p9_ClearStateChange();
    if (symbols) parse = false;
  }
  if (parse) {
    const uint8_t last_part = *g_adapter.last_part;
    const uint16_t answer = Parse(event, p9key, press, before);
    if (answer != 0) {
      if ((event == 3 || event == 9) && *g_adapter.block_state == 0) {
        if (key != nullptr) *key = EdpKeyInfo{1, 1, 0};
        p9_SetKeyTone(0);
        event = 0;
      } else if (event == 2 && s->previous_mode == kP9ModeSymbols && s->current_mode != kP9ModeSymbols) {
        p9_SetKeyTone(static_cast<uint8_t>(answer));
        edp4_StopTsnPackedTimer();
        edp4_SendEnterMenuInd(kEdpMenuNotAll);
      } else {
        p9_SetKeyTone(static_cast<uint8_t>(answer));
      }
    }
    if (*g_adapter.block_state != 1 && last_part == 1 && *g_adapter.last_part == 0) {
      TSN_TRACE("TSN_PACKED_TIMER START");
      edp4_StartTsnPackedTimer();
    }
  }
  ConvertP9Info(ed);
  ed->last_result = event;
  if (p9_KeyTone() != kP9NoTone) edp_Tone(p9_KeyTone());
  return event;
}

uint8_t edp4_TsnStateChange(uint8_t state, EdpEditor* ed) {
  auto guard = p9_Guard();
  if (ed->p9_state == nullptr || ed->p9_state->current_mode == kP9ModeSymbols) return state;
  if (state == 0) {
    g_adapter.deactive();
    edp4_StopTsnPackedTimer();
    return state;
  }
  g_adapter.active();
  edp4_StartTsnPackedTimer();
  if (ed->add_word == kEdpAddWordRuns) {
    p9_MakeCurrent(ed->p9_field, ed->p9_state);
    ed->p9_field->word_length = ed->p9_field->length;
    if (Parse(6, 0, 0) != 0) {
      edp4_SendEnterMenuInd(kEdpMenuNotAll);
      edp4_StopTsnPackedTimer();
    }
    ed->add_word = 0;
  }
  return state;
}
