// The cursor type and P9State of a predictive editor.
#include "handset_app/PROT/spv/edp/edp4_state.h"

#include "handset_app/PROT/spv/edp/p9_modes.h"

namespace {

#define EDP4_TRACE(...) EDP_TRACE_AT("edp4", __VA_ARGS__)

uint32_t CurrentMode(const EdpEditor* ed) { return ed->p9_state != nullptr ? ed->p9_state->current_mode : 0; }

uint8_t DisplayMode(uint32_t mode) {
  switch (mode) {
    case kP9ModeMultitap: return 0;
    case kP9ModeAddWord: return 1;
    case kP9ModeMixed: return 3;
    case kP9ModeSymbols: return kEdpDisplaySymbols;
    case kP9ModeDigits:
    case kP9ModePhone: return 5;
    default: return 2;
  }
}

}  // namespace

uint8_t edp4_GetCursorType(const EdpEditor* ed) {
  if (!edp_IsPredictive(ed->s.kind) || ed->p9_field == nullptr) return kEdpNoCursorType;
  const uint32_t mode = CurrentMode(ed);
  uint8_t type = 1;
  if (p9_IsLanguageMode(mode)) {
    type = ed->p9_field->word_length != 0 ? 3 : 1;
  } else if (mode == kP9ModeMultitap || mode == kP9ModeAddWord) {
    type = p9_MultitapWaiting() ? 2 : 1;
  }
  EDP4_TRACE("EDP CURSOR TYPE : %d", type);
  return type;
}

void edp4_GetP9State(const EdpEditor* ed, EdpP9State* out) {
  *out = EdpP9State{};
  if (!edp_IsPredictive(ed->s.kind) || ed->p9_field == nullptr) return;
  const uint8_t display = DisplayMode(CurrentMode(ed));
  const uint32_t flags = ed->p9_field->flags;
  out->input_mode = display;
  out->shift_state = (flags & kP9FlagShiftOnce) != 0 ? 1 : (flags & kP9FlagShiftLock) != 0 ? 2 : 0;
  out->mode_parameter = ed->last_result;
  EDP4_TRACE("EDP P9 state : mode:%d, Shift:%d", out->input_mode, out->shift_state);
}

extern "C" {
uint8_t edp_GetCurrentInputModule(void) {
  auto guard = p9_Guard();
  const P9InputState* s = p9_CurrentState();
  return s != nullptr ? static_cast<uint8_t>(s->current_mode) : 0;
}
uint8_t edp_GetLastInputModule(void) {
  auto guard = p9_Guard();
  const P9InputState* s = p9_CurrentState();
  return s != nullptr ? static_cast<uint8_t>(s->previous_mode) : 0;
}
}
