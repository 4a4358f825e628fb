// The editor kinds typed key by key: numeric, telephone, password and
// alphanumeric (multi-tap).
#include <cstdio>
#include <cstring>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/PROT/spv/edp/edp2pars.h"
#include "handset_app/PROT/spv/edp/edp_kinds.h"
#include "handset_app/PROT/spv/edp/edp_send.h"
#include "handset_app/PROT/spv/edp/edp_text.h"
#include "handset_app/trace/trace.h"

namespace {

#define EDP1_TRACE(...) EDP_TRACE_AT("edp1", __VA_ARGS__)

constexpr char kPhoneChars[] = " 1234567890*#WP/+?";
constexpr char kHex[2][4] = {{'2', 'A', 'B', 'C'}, {'3', 'D', 'E', 'F'}};

// The key's digit inserted at the cursor, which moves past it; a text with
// no room forwards the key instead (false).
bool InsertDigit(EdpEditor* ed, uint8_t value) {
  if (!edp_InsertChar(ed, kEdpDigits[value])) {
    edp1_105ForwardKeyInfo(0);
    return false;
  }
  ed->cursor = static_cast<uint16_t>(ed->cursor + 1);
  return true;
}

}  // namespace

namespace edp_ops {

// ---- Numeric kinds --------------------------------------------------------------

void NumericInit(EdpEditor* ed) {
  ed->length = edp_Len(ed);
  ed->cursor = ed->length;
}

void AddDigit(EdpEditor* ed, uint8_t value, uint8_t) {
  const uint32_t flags = edp_Flags(ed);
  const bool full = edp_Status(ed) == kEdpStatusFull;
  if (!full) edp_KeyTone(value);
  if ((value == kEdpKeyStar && (flags & kEdpStarInput) == 0) || (value == kEdpKeyHash && (flags & kEdpHashInput) == 0)) {
    edp1_105ForwardKeyInfo(1);
    return;
  }
  if (full && ed->s.capacity != 1) {
    EDP1_TRACE("\t\t\t Not Add digit because status is full");
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (ed->s.capacity == 1 && edp_Cur(ed) != 0) edp1_108ClearEditedString(ed);
  if (value > 12) value = 0;
  if (!InsertDigit(ed, value)) return;
  ed->length = edp_Len(ed);
  edp_Echo(ed);
}

void AddDigitWithPoint(EdpEditor* ed, uint8_t value, uint8_t press) {
  if (press == kEdpLongPress) {
    edp_Tone(kEdpToneError);
    return;
  }
  if (value == kEdpKeyHash) {
    const bool has_point = std::strchr(ed->text, '.') != nullptr;
    if (edp_Status(ed) == kEdpStatusFull || (has_point && (edp_Flags(ed) & kEdpOnePoint) != 0) ||
        !edp_InsertChar(ed, '.')) {
      edp_Tone(kEdpToneError);
      return;
    }
    edp_Tone(124);
    ed->cursor = static_cast<uint16_t>(ed->cursor + 1);
    ed->length = edp_Len(ed);
    edp_Echo(ed);
    return;
  }
  AddDigit(ed, value, press);
}

void ClearNumeric(EdpEditor* ed, uint8_t mode) {
  if (mode == 0) {
    edp1_107RemoveDigitInEditedString(ed);
  } else {
    edp1_108ClearEditedString(ed);
  }
  ed->length = edp_Len(ed);
  if (mode != 2) {
    edp_Tone(kEdpToneClick);
    edp_Echo(ed);
  }
}


// ---- Telephone kinds ---------------------------------------------------------------

void PhoneInit(EdpEditor* ed) {
  ed->cursor = edp_Len(ed);
  ed->masked_size = static_cast<uint16_t>(ed->s.capacity + 2u > ed->text_size ? ed->s.capacity + 2u : ed->text_size);
  ed->masked = static_cast<char*>(RtkGetMemory(ed->masked_size));
  if (ed->masked != nullptr) std::memset(ed->masked, 0, ed->masked_size);
  edp_CopyMasked(ed);
  ed->length = edp_Len(ed);
  // The text the editor opened with: the restricted kinds keep it.
  ed->protected_length = ed->length;
  edp1_116SearchPassword(ed, 1);
  edp1_114InitPhoneEditData(ed);
  if ((edp_Flags(ed) & kEdpToneKeyboard) != 0) edp_SendToneKeyboard(ed);
}

void AddPhoneDigit(EdpEditor* ed, uint8_t value, uint8_t press) {
  const uint32_t flags = edp_Flags(ed);
  const bool long_press = press == kEdpLongPress;
  const uint8_t key = value;
  if (value > 12) value = 0;
  if (long_press && value == 10 && ed->no_plus == 1) value = 16;
  if (long_press && value == kEdpKeyStar) value = (flags & kEdpLongStarPause) != 0 ? 14 : kEdpKeyStar;
  const uint16_t at = edp_Cur(ed);
  const bool full = edp_Status(ed) == kEdpStatusFull;
  bool silent = full;
  if (long_press && key != 10 && key != kEdpKeyStar && edp_Len(ed) == 1) {
    const EdpMmiHooks& h = edp_Hooks();
    if (h.script_key_flag != nullptr && h.script_key_flag() != 0) silent = true;
  }
  if (!silent) edp_KeyTone(key);
  const bool on_wildcard = at < edp_Len(ed) && ed->text[at] == '?';
  if (full && ed->s.capacity != 1 && !on_wildcard && !(long_press && ed->s.kind == kEdpPhoneWildcard)) {
    EDP1_TRACE("\t\t\tNot Add Phone digit because status is full");
    edp1_105ForwardKeyInfo(0);
    return;
  }
  const char c = kPhoneChars[value];
  if (on_wildcard) {
    ed->text[at] = c;
    ed->cursor = edp_Len(ed);
  } else {
    if (ed->s.capacity == 1 && at != 0) edp1_108ClearEditedString(ed);
    ed->last_key_info = press;
    const uint16_t pos = edp_Cur(ed);
    if (long_press && pos != 0) {
      ed->text[pos - 1] = c;
      ed->cursor = pos;
    } else {
      ed->cursor = pos;
      if (!edp_InsertChar(ed, c)) {
        edp1_105ForwardKeyInfo(0);
        return;
      }
      ed->cursor = static_cast<uint16_t>(pos + 1);
    }
  }
  edp1_123SearchGSMIdentifier(ed);
}

void ClearPhoneDigit(EdpEditor* ed, uint8_t mode) {
  if (ed->wildcard != 0) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  edp_Tone(kEdpToneClick);
  if (mode == 0) {
    edp1_107RemoveDigitInEditedString(ed);
  } else {
    edp1_108ClearEditedString(ed);
  }
  edp_CopyMasked(ed);
  if (mode != 2) edp1_123SearchGSMIdentifier(ed);
}

// The restricted kinds delete and move only beyond the text they opened with.
uint16_t Protected(const EdpEditor* ed) { return ed->protected_length; }

void ClearPhoneRestricted(EdpEditor* ed, uint8_t mode) {
  if (ed->wildcard != 0 || mode == 1) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (mode == 2) return;
  if (edp_Cur(ed) > Protected(ed)) {
    edp_Tone(kEdpToneClick);
    edp1_107RemoveDigitInEditedString(ed);
    edp_CopyMasked(ed);
    edp1_123SearchGSMIdentifier(ed);
  } else {
    edp1_105ForwardKeyInfo(0);
  }
}

void MoveLeftRestricted(EdpEditor* ed, uint8_t press) {
  if (edp_Cur(ed) > Protected(ed)) {
    edp_MoveLeft(ed, press);
    if (edp_Cur(ed) < Protected(ed)) ed->cursor = Protected(ed);
  } else {
    edp1_105ForwardKeyInfo(0);
  }
}

// ---- Password kind ------------------------------------------------------------------

void PasswordInit(EdpEditor* ed) {
  ed->cursor = edp_Len(ed);
  ed->masked_size = static_cast<uint16_t>(ed->s.capacity + 42u);
  ed->masked = static_cast<char*>(RtkGetMemory(ed->masked_size));
  if (ed->masked != nullptr) std::memset(ed->masked, 0, ed->masked_size);
}

bool ServiceClass(const EdpEditor* ed) { return ed->s.password_class == 17 || ed->s.password_class == 18; }

void AddPasswordDigit(EdpEditor* ed, uint8_t value, uint8_t press) {
  if (press == kEdpLongPress) {
    edp_Tone(kEdpToneError);
    return;
  }
  if (value > 12) value = 0;
  const uint8_t status = edp_Status(ed);
  if (ServiceClass(ed) && value == kEdpKeyStar && ed->text[0] == '\0') {
    // A service string starts.
    edp_Tone(125);
    ed->text[0] = '*';
    ed->text[1] = '\0';
    ed->cursor = 1;
    ed->extra = 40;
    edp_CopyMasked(ed);
    edp_Echo(ed);
    return;
  }
  if (ed->text[0] == '*') {
    if (ServiceClass(ed) && status == kEdpStatusFull) {
      edp1_105ForwardKeyInfo(0);
      return;
    }
    edp_KeyTone(value);
    if (!InsertDigit(ed, value)) return;
    edp_CopyMasked(ed);
    if (!edp1_116SearchPassword(ed, 2)) edp_Echo(ed);
    return;
  }
  if (value == kEdpKeyHash && (status == kEdpStatusMinimum || status == kEdpStatusFull)) {
    edp_Tone(126);
    auto* m = static_cast<EdpActivationInd*>(RtkGetMemory(sizeof(EdpActivationInd)));
    if (m != nullptr) {
      std::memset(m->app, 0, sizeof(EdpActivationInd) - sizeof(RtkMessage));
      m->code = kEdpCodePasswordConfirmed;
      edp_Answer(APPI_EDP_ACTIVATION_INT_IND, m);
    }
    return;
  }
  if (status == kEdpStatusFull || value == kEdpKeyStar || value == kEdpKeyHash) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  edp_KeyTone(value);
  if (!InsertDigit(ed, value)) return;
  edp_StoreLastPassword(ed->text);
  edp_Echo(ed);
}

void ClearPasswordDigit(EdpEditor* ed, uint8_t mode) {
  edp_Tone(kEdpToneClick);
  if (mode == 0) {
    edp1_107RemoveDigitInEditedString(ed);
  } else {
    edp1_108ClearEditedString(ed);
  }
  if (ed->text[0] == '\0') ed->extra = 0;
  edp_StoreLastPassword(ed->text);
  if (ed->text[0] == '*') {
    edp_CopyMasked(ed);
    if (edp1_116SearchPassword(ed, 2)) return;
  }
  if (mode != 2) edp_Echo(ed);
}

// ---- Alphanumeric kinds ---------------------------------------------------------------

void AlphaInit(EdpEditor* ed) {
  const uint16_t len = edp_Len(ed);
  ed->cursor = len;
  ed->config_size = ed->text_size;
  ed->config = static_cast<uint8_t*>(RtkGetMemory(ed->config_size));
  if (ed->config != nullptr) std::memset(ed->config, 0, ed->config_size);
  ed->caps = 0, ed->mt_key = 0, ed->mt_index = 0, ed->mt_pending = 0;
  for (uint16_t i = 0; i < len; ++i) {
    const uint8_t c = static_cast<uint8_t>(ed->text[i]);
    uint8_t byte = kEdpMtEnd;
    bool found = false;
    for (uint8_t caps : {uint8_t{0}, uint8_t{0x80}}) {
      for (uint8_t row = 0; row < 11 && !found; ++row) {
        for (uint8_t idx = 0; idx < kEdpMtRowBytes && edp_MultiTapTable(caps)[row][idx] != kEdpMtEnd; ++idx) {
          if (edp_MultiTapTable(caps)[row][idx] == c) {
            byte = edp_ConfigByte(caps, idx, static_cast<uint8_t>(row + 1));
            found = true;
            break;
          }
        }
      }
      if (found) break;
    }
    if (!found) ed->text[i] = ' ';
    if (ed->config != nullptr) ed->config[i] = byte;
  }
  if (ed->s.kind != kEdpTextView) edp1_113ReinitIndexTable(ed, false);
}

void AddChar(EdpEditor* ed, uint8_t value, uint8_t) {
  const bool hex = ed->s.kind == kEdpHex;
  if (!hex && value == kEdpKeyHash) {
    EDP1_TRACE("\t\t\t Not Add char because it's Caps Toggle");
    edp1_105ForwardKeyInfo(1);
    return;
  }
  if (value < 1 || value > 11) {
    edp1_105ForwardKeyInfo(1);
    return;
  }
  edp_SendTimer(false);
  if (value != ed->mt_key && edp_Status(ed) == kEdpStatusFull && ed->s.capacity != 1) {
    EDP1_TRACE("\t\t\t Not Add char because status is full");
    edp1_105ForwardKeyInfo(0);
    return;
  }
  const bool hex_cycle = hex && (value == 2 || value == 3);
  if (value != ed->mt_key || (hex && !hex_cycle)) {
    if (ed->s.capacity == 1) edp1_108ClearEditedString(ed);
    if (ed->mt_key != 0 && ed->cursor != kEdpCursorFull && ed->cursor < edp_Len(ed)) ed->cursor = static_cast<uint16_t>(ed->cursor + 1);
    ed->cursor = edp_Cur(ed);
    if (edp_Len(ed) + 2u > ed->text_size) {
      edp1_105ForwardKeyInfo(0);
      return;
    }
    edp1_103InsertOneInEditedString(ed);
    edp1_113ReinitIndexTable(ed, false);
  }
  ed->mt_key = value;
  const uint16_t at = edp_Cur(ed);
  ed->cursor = at;
  bool cycling = true;
  if (hex) {
    if (hex_cycle) {
      ed->text[at] = kHex[value - 2][ed->mt_index % 4];
    } else {
      ed->text[at] = kEdpDigits[value];
      cycling = false;
    }
  } else {
    ed->text[at] = static_cast<char>(edp_MultiTapTable(ed->caps)[value - 1][ed->mt_index]);
  }
  if (ed->config != nullptr && at < ed->config_size) ed->config[at] = edp_ConfigByte(ed->caps, ed->mt_index, value);
  if (!cycling) {
    ed->cursor = static_cast<uint16_t>(at + 1);
    ed->mt_key = 0;
    ed->mt_index = 0;
    edp_Echo(ed);
    return;
  }
  ed->mt_index = static_cast<uint8_t>(ed->mt_index + 1);
  if (hex) {
    ed->mt_index %= 4;
  } else if (ed->mt_index >= kEdpMtRowBytes || edp_MultiTapTable(ed->caps)[value - 1][ed->mt_index] == kEdpMtEnd) {
    ed->mt_index = 0;
  }
  edp_SendTimer(true);
  ed->mt_pending = 1;
  edp1_64SendIndicate(ed, APPI_EDP_EDITOR_ECHO_IND, hex);
}

void ClearChar(EdpEditor* ed, uint8_t mode) {
  if (mode != 0) {
    edp1_108ClearEditedString(ed);
  } else {
    if (ed->mt_key != 0 && ed->mt_pending != 0 && edp_Cur(ed) < edp_Len(ed)) ed->cursor = static_cast<uint16_t>(edp_Cur(ed) + 1);
    edp1_107RemoveDigitInEditedString(ed);
  }
  edp1_113ReinitIndexTable(ed, false);
  if (mode != 2) edp_Echo(ed);
}

}  // namespace edp_ops
