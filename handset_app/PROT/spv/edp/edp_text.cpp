// The editor process's text steps: the cursor, insertion and removal, the
// multi-tap tables and the case change, the cursor moves every kind shares.
#include "handset_app/PROT/spv/edp/edp_text.h"

#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/edp/edp_send.h"
#include "handset_app/trace/trace.h"

namespace {

#define EDP1_TRACE(...) EDP_TRACE_AT("edp1", __VA_ARGS__)

// Multi-tap rows of the keys 1..9, 0 and star (GSM alphabet codes; 0x80
// stands for '@').
constexpr uint8_t kCapital[11][kEdpMtRowBytes] = {
    {' ', '1', 0x80, 0x11, '#', '=', '<', '>', '(', ')', '&', 0x01, 0x02, 0x03, kEdpMtEnd},
    {'A', 'B', 'C', '2', 'A', 0x5B, 0x0E, 0x1C, 0x09, kEdpMtEnd},
    {'D', 'E', 'F', '3', 0x1F, 'E', 0x10, 0x12, kEdpMtEnd},
    {'G', 'H', 'I', '4', 0x13, 'I', kEdpMtEnd},
    {'J', 'K', 'L', '5', 0x14, kEdpMtEnd},
    {'M', 'N', 'O', '6', 0x5D, 0x08, 0x5C, 0x0B, kEdpMtEnd},
    {'P', 'Q', 'R', 'S', '7', 0x1E, 0x16, 0x19, 0x18, kEdpMtEnd},
    {'T', 'U', 'V', '8', 0x5E, 0x06, kEdpMtEnd},
    {'W', 'X', 'Y', 'Z', '9', 0x15, 0x1A, 0x17, kEdpMtEnd},
    {'.', '0', '"', '\'', '?', '!', ',', ':', ';', 0x40, 0x60, kEdpMtEnd},
    {'*', '+', '-', '/', '%', kEdpMtEnd},
};
constexpr uint8_t kSmall[11][kEdpMtRowBytes] = {
    {' ', '1', 0x80, 0x11, '#', '=', '<', '>', '(', ')', '&', 0x01, 0x02, 0x03, kEdpMtEnd},
    {'a', 'b', 'c', '2', 0x7F, 0x7B, 0x0F, 0x1D, 0x09, kEdpMtEnd},
    {'d', 'e', 'f', '3', 0x05, 0x04, 0x10, 0x12, kEdpMtEnd},
    {'g', 'h', 'i', '4', 0x13, 0x07, kEdpMtEnd},
    {'j', 'k', 'l', '5', 0x14, kEdpMtEnd},
    {'m', 'n', 'o', '6', 0x7D, 0x08, 0x7C, 0x0C, kEdpMtEnd},
    {'p', 'q', 'r', 's', '7', 0x1E, 0x16, 0x19, 0x18, kEdpMtEnd},
    {'t', 'u', 'v', '8', 0x7E, 0x06, kEdpMtEnd},
    {'w', 'x', 'y', 'z', '9', 0x15, 0x1A, 0x17, kEdpMtEnd},
    {'.', '0', '"', '\'', '?', '!', ',', ':', ';', 0x40, 0x60, kEdpMtEnd},
    {'*', '+', '-', '/', '%', kEdpMtEnd},
};

}  // namespace

const uint8_t (*edp_MultiTapTable(uint8_t caps))[kEdpMtRowBytes] { return caps == 0 ? kCapital : kSmall; }

uint8_t edp_ConfigByte(uint8_t caps, uint8_t index, uint8_t value) {
  // Keys 1, 0 and star have no case.
  if (value == 1 || value == 10 || value == 11) return kEdpMtEnd;
  return static_cast<uint8_t>(caps | (index << 3) | (value - 2));
}


uint16_t edp_Cur(const EdpEditor* ed) {
  const uint16_t len = edp_Len(ed);
  return ed->cursor == kEdpCursorFull || ed->cursor > len ? len : ed->cursor;
}

void edp_KeyTone(uint8_t value) { edp_Tone(static_cast<uint8_t>(value + 114)); }

// Puts c at the cursor (a position opened there); false when the block is full.
bool edp_InsertChar(EdpEditor* ed, char c) {
  const uint16_t at = edp_Cur(ed);
  ed->cursor = at;
  if (edp_Len(ed) + 2u > ed->text_size) return false;
  edp1_103InsertOneInEditedString(ed);
  ed->text[at] = c;
  return true;
}

void edp_MoveLeft(EdpEditor* ed, uint8_t press) {
  const uint16_t at = edp_Cur(ed);
  if (at == 0 || ed->wildcard != 0) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (press == kEdpLongPress && (edp_Flags(ed) & kEdpLongMovesToEnds) != 0) {
    EDP1_TRACE("\t\t\tSpeed Move Left (Go to the begin of edited string)");
    ed->cursor = 0;
  } else {
    ed->cursor = static_cast<uint16_t>(at - 1);
  }
  edp_Tone(kEdpToneClick);
  if (edp_IsMultiTap(ed->s.kind) || ed->s.kind == kEdpHex) edp1_113ReinitIndexTable(ed, false);
  edp_Echo(ed);
}

void edp_MoveRight(EdpEditor* ed, uint8_t press) {
  const uint16_t len = edp_Len(ed);
  const uint16_t at = edp_Cur(ed);
  const bool multi = edp_IsMultiTap(ed->s.kind) || ed->s.kind == kEdpHex;
  if (at < len && ed->wildcard == 0) {
    ed->cursor = press == kEdpLongPress && (edp_Flags(ed) & kEdpLongMovesToEnds) != 0 ? len : static_cast<uint16_t>(at + 1);
    edp_Tone(kEdpToneClick);
    if (multi) edp1_113ReinitIndexTable(ed, false);
    edp_Echo(ed);
    return;
  }
  if (edp_IsMultiTap(ed->s.kind) && ed->wildcard == 0 && len > 0 && ed->text[len - 1] != ' ' &&
      edp_Status(ed) != kEdpStatusFull) {
    ed->cursor = len;
    if (edp_InsertChar(ed, ' ')) {
      if (ed->config != nullptr && len < ed->config_size) ed->config[len] = kEdpMtEnd;
      EDP1_TRACE("\t\t\tAdd one space char at the end of edited string");
      ed->cursor = static_cast<uint16_t>(len + 1);
    }
    edp1_113ReinitIndexTable(ed, false);
    edp_Echo(ed);
    return;
  }
  edp1_105ForwardKeyInfo(0);
}


// ---- Text steps ---------------------------------------------------------------------------

void edp1_103InsertOneInEditedString(EdpEditor* ed) {
  const uint16_t len = edp_Len(ed);
  const uint16_t at = ed->cursor > len ? len : ed->cursor;
  if (len + 2u > ed->text_size) return;
  std::memmove(ed->text + at + 1, ed->text + at, len - at + 1u);
  ed->text[at] = ' ';
  if (ed->config != nullptr && len + 1u < ed->config_size) {
    std::memmove(ed->config + at + 1, ed->config + at, len - at);
    ed->config[at] = 0;
  }
}

void edp1_107RemoveDigitInEditedString(EdpEditor* ed) {
  const uint16_t len = edp_Len(ed);
  if (len == 0) {
    ed->cursor = 0;
    edp1_114InitPhoneEditData(ed);
    return;
  }
  uint16_t at = ed->cursor == kEdpCursorFull || ed->cursor > len ? len : ed->cursor;
  if (at > 0) --at;
  std::memmove(ed->text + at, ed->text + at + 1, len - at);
  if (ed->config != nullptr && len <= ed->config_size) std::memmove(ed->config + at, ed->config + at + 1, len - at - 1u);
  ed->cursor = at;
  if (edp_Len(ed) < ed->cursor) ed->cursor = static_cast<uint16_t>(ed->cursor - 1);
  edp1_114InitPhoneEditData(ed);
}

void edp1_108ClearEditedString(EdpEditor* ed) {
  if (ed->text != nullptr) std::memset(ed->text, 0, ed->text_size);
  ed->cursor = 0;
  edp1_114InitPhoneEditData(ed);
}

void edp1_114InitPhoneEditData(EdpEditor* ed) {
  ed->wildcard = 0;
  ed->extra = 0;
  if (!edp_IsPhoneKind(ed->s.kind)) return;
  ed->no_pause = 1, ed->scan = 1, ed->no_plus = 1;
  const uint32_t flags = edp_Flags(ed);
  for (char* p = ed->text; *p != '\0'; ++p) {
    if (*p == 'P' || *p == 'W') {
      *p = 'P';
      ed->no_pause = 0;
    } else if (*p == '+' && ed->s.kind != kEdpPhoneWildcard) {
      ed->no_plus = 0;
      if ((flags & kEdpPlusNoExtra) == 0) ed->extra = 1;
    } else if (*p == '?' && ed->wildcard == 0) {
      ed->wildcard = 1;
      ed->cursor = static_cast<uint16_t>(p - ed->text);
    }
  }
}

void edp1_113ReinitIndexTable(EdpEditor* ed, bool for_timer) {
  if (!for_timer) {
    ed->mt_pending = 0;
    edp_SendTimer(false);
  }
  const uint16_t at = edp_Cur(ed);
  const char* t = ed->text;
  uint8_t caps = 0x80;
  switch (ed->s.mode) {
    case 0:
      caps = at == 0 || t[at - 1] == ' ' ? 0 : 0x80;
      break;
    case 1: {
      if (at == 0 || (at == 1 && t[0] == ' ')) {
        caps = 0;
      } else {
        int i = at - 1;
        while (i >= 0 && t[i] == ' ') --i;
        const uint8_t c = i >= 0 ? static_cast<uint8_t>(t[i]) : 0;
        caps = i < 0 || c == 0x2E || c == 0x21 || c == 0x3F || c == 0x40 || c == 0x60 ? 0 : 0x80;
      }
      break;
    }
    case 2:
      caps = 0;
      break;
    default:
      caps = 0x80;
      break;
  }
  ed->caps = caps;
  ed->mt_key = 0;
  ed->mt_index = 0;
}

void edp1_111ChangeUpperLowercase(EdpEditor* ed, uint8_t mode) {
  if (!edp_IsMultiTap(ed->s.kind) || ed->config == nullptr) {
    edp1_105ForwardKeyInfo(1);
    return;
  }
  if (edp_Cur(ed) == 0) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (ed->mt_pending != 0) {
    edp_SendTimer(false);
    ed->mt_pending = 0;
  } else {
    ed->cursor = static_cast<uint16_t>(edp_Cur(ed) - 1);
  }
  const uint16_t at = edp_Cur(ed);
  const uint8_t b = at < ed->config_size ? ed->config[at] : kEdpMtEnd;
  if (b != kEdpMtEnd && (b & 0x80) != mode) {
    const uint8_t index = static_cast<uint8_t>((b >> 3) & 0x0F), key = static_cast<uint8_t>((b & 7) + 2);
    ed->caps = mode;
    ed->text[at] = static_cast<char>(edp_MultiTapTable(mode)[key - 1][index]);
    ed->config[at] = edp_ConfigByte(mode, index, key);
    ed->mt_key = key;
    ed->mt_index = static_cast<uint8_t>(index + 1);
    if (ed->mt_index >= kEdpMtRowBytes || edp_MultiTapTable(mode)[key - 1][ed->mt_index] == kEdpMtEnd) ed->mt_index = 0;
    edp_SendTimer(true);
    ed->mt_pending = 1;
    edp1_64SendIndicate(ed, APPI_EDP_EDITOR_ECHO_IND, false);
    return;
  }
  edp_SendTimer(true);
  ed->mt_pending = 1;
  edp1_105ForwardKeyInfo(0);
}

void edp_CopyMasked(EdpEditor* ed) {
  if (ed->masked == nullptr || ed->text == nullptr) return;
  std::snprintf(ed->masked, ed->masked_size, "%s", ed->text);
}

