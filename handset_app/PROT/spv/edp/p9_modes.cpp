// The predictive editor's input modes.
#include "handset_app/PROT/spv/edp/p9_modes.h"

#include <cstring>

#include "handset_app/PROT/spv/edp/edp4_kbd.h"
#include "handset_app/charset/cnv_text.h"

namespace {

P9Field* F() { return p9_CurrentField(); }
P9InputState* S() { return p9_CurrentState(); }
uint32_t Mode() { return S() != nullptr ? S()->current_mode : 0; }
uint8_t Primary() { return F() != nullptr ? static_cast<uint8_t>(F()->language) : 0; }
bool IsDigitKey(uint16_t key) { return p9_DigitOfKey(key) != 0; }
uint16_t DigitChar(uint16_t key) {
  const uint8_t d = p9_DigitOfKey(key);
  return static_cast<uint16_t>(d == 10 ? '0' : '0' + d);
}

bool g_language_changed = false;

// ---- The symbol page --------------------------------------------------------

constexpr int kSymbolRows = 5;
constexpr int kSymbolColumns = 9;
struct SymbolPage {
  uint16_t zero;
  uint8_t rows;
  uint8_t zero3;
  uint16_t cells[kSymbolRows * kSymbolColumns];
};
constexpr SymbolPage kSymbolPage0{
    0,
    kSymbolRows,
    0,
    {'.', ',', '-', '!', '?', '@', '~', ':', '_',                                 //
     '\\', '/', '&', '"', '\'', ';', '^', '|', 0x00B0,                           //
     '(', ')', '<', '{', '}', '>', '[', ']', '=',                                //
     0x20AC, '$', 0x00A3, 0x00A4, 0x00A2, 0x00A5, '*', '+', '#',                 //
     0x00AB, 0x00BB, 0x00A7, '%', 0x00BF, 0x00A1, 0x00AE, 0x00A9, kP9SymbolLineBreak}};

uint8_t g_symbol_row = 0;
uint8_t g_symbol_selection = 0xFF;

// ---- Common steps -----------------------------------------------------------

uint16_t MoveLeft() {
  if (F()->cursor == 0) return 0;
  F()->cursor--;
  return 1;
}

uint16_t MoveRight() {
  if (F()->cursor >= F()->length) return 0;
  F()->cursor++;
  return 1;
}

uint16_t InsertOne(uint16_t c) {
  const uint16_t taken = p9_InsertChars(&c, 1);
  F()->word_length = 1;
  return taken;
}

// The long press that the text modes share; an outcome.
uint16_t CommonLong(uint16_t key) {
  const uint32_t mode = Mode();
  if (key == kP9kClear) {
    P9Field* f = F();
    if (f->length == 0) return 0;
    const size_t bytes = f->capacity * 2 + kP9FieldSpareBytes;
    std::memset(f->text, 0, bytes);
    std::memset(f->second, 0, bytes);
    f->length = f->cursor = f->word_length = 0;
    return 1;
  }
  if (IsDigitKey(key)) return p9_InsertChar(DigitChar(key));
  switch (key) {
    case kP9kHash:
      if (mode == kP9ModeAddWord) return 0;
      if (mode == kP9ModeMixed) {
        const uint32_t last = S()->last_text_mode;
        if (p9_IsLanguageMode(last)) {
          p9_SwitchMode(S()->remembered_mode);
        } else {
          p9_SwitchMode(last == 0 ? kP9ModeMultitap : last);
        }
      } else {
        p9_SwitchMode(kP9ModeMixed);
      }
      return 1;
    case kP9kStar:
      if (mode == kP9ModeAddWord) return 0;
      p9_SwitchMode(mode == kP9ModeSymbols ? S()->previous_mode : kP9ModeSymbols);
      return 1;
    case kP9kLeft: F()->cursor = 0; return 1;
    case kP9kRight: F()->cursor = F()->length; return 1;
    case kP9kMenu:
      switch (mode) {
        case kP9ModeAddWord: return 0;
        case kP9ModeMixed: p9_SwitchMode(kP9ModeSymbols); break;
        case kP9ModeMultitap: p9_SwitchMode(S()->remembered_mode); break;
        case kP9ModeSymbols: p9_SwitchMode(kP9ModeMultitap); break;
        default: p9_SwitchMode(kP9ModeMixed); break;
      }
      return 1;
    default: return 0;
  }
}

uint16_t Activated(void*) { return 1; }
uint16_t Spare(uint16_t) { return 1; }
uint16_t Deactivated(uint16_t) { return 1; }

// ---- Digits (mode 0) --------------------------------------------------------

uint16_t DigitsActivate(void*) {
  p9_Command(kP9CmdDigitsOn);
  edp4_SendKbdConfig(0);
  return 1;
}

// The digits and phone rules: a character put at the cursor, inserted by
// the engine in the phone mode when the cursor stands inside the text.
uint16_t DigitKeys(uint16_t key, bool phone) {
  uint16_t c = 0;
  if (IsDigitKey(key)) c = DigitChar(key);
  if (phone && key == kP9kHash) c = '#';
  if (phone && key == kP9kStar) c = '*';
  uint16_t outcome = 0;
  if (c != 0) {
    outcome = !phone || F()->cursor >= F()->length ? p9_PutChar(c) : p9_InsertChar(c);
  } else if (key == kP9kClear) {
    outcome = p9_SendKey(key);
  } else if (key == kP9kLeft) {
    outcome = MoveLeft();
  } else if (key == kP9kRight) {
    outcome = MoveRight();
  }
  return p9_ShortPressResult(key, outcome);
}

uint16_t DigitsKey(uint16_t key) { return DigitKeys(key, false); }

uint16_t DigitsLong(uint16_t key) {
  const uint16_t outcome = key == kP9kClear || key == kP9kLeft || key == kP9kRight ? CommonLong(key) : 1;
  return p9_LongPressResult(key, outcome);
}

// ---- Phone digits (mode 1) --------------------------------------------------

uint16_t PhoneActivate(void*) {
  p9_Command(kP9CmdPhoneOn);
  edp4_SendKbdConfig(1);
  return 1;
}

uint16_t PhoneKey(uint16_t key) { return DigitKeys(key, true); }

uint16_t PhoneLong(uint16_t key) {
  if (IsDigitKey(key) && key != kP9k0) return p9_LongPressResult(key, 255);
  uint16_t c = 0;
  if (key == kP9k0) c = '+';
  if (key == kP9kHash) c = '/';
  if (key == kP9kStar) c = 'P';
  if (c != 0) {
    p9_SendKey(kP9kClear);
    if (p9_InsertChar(c) != 0) return p9_LongPressResult(key, 1);
  }
  return p9_LongPressResult(key, CommonLong(key));
}

// ---- Symbols (mode 2) -------------------------------------------------------

uint16_t SymbolsActivate(void*) {
  g_symbol_row = 0;
  g_symbol_selection = 0xFF;
  p9_Command(kP9CmdSymbolOn);
  edp4_SendKbdConfig(2);
  return 1;
}

uint16_t SymbolsDeactivate(uint16_t) {
  p9_Command(kP9CmdSymbolOff);
  return 1;
}

uint16_t SymbolsKey(uint16_t key) {
  const uint8_t digit = p9_DigitOfKey(key);
  if (digit >= 1 && digit <= 9) {
    const uint8_t column = static_cast<uint8_t>(digit - 1);
    g_symbol_selection = column;
    const uint16_t c = kSymbolPage0.cells[g_symbol_row * kSymbolColumns + column];
    if (c == 0) return p9_ShortPressResult(key, 0);
    if (c == kP9SymbolLineBreak) {
      const uint16_t taken = p9_InsertChar(10);
      F()->word_length = 0;
      return taken;
    }
    return p9_ShortPressResult(key, InsertOne(c));
  }
  switch (key) {
    case kP9kLeft: MoveLeft(); return p9_ShortPressResult(key, 1);
    case kP9kRight: MoveRight(); return p9_ShortPressResult(key, 1);
    case kP9kUp:
      g_symbol_row = static_cast<uint8_t>(g_symbol_row == 0 ? kSymbolRows - 1 : g_symbol_row - 1);
      return kP9ResultCursor;
    case kP9kDown:
      g_symbol_row = static_cast<uint8_t>(g_symbol_row + 1 >= kSymbolRows ? 0 : g_symbol_row + 1);
      return kP9ResultCursor;
    case kP9kClear:
    case kP9kHash:
    case kP9kStar:
    case kP9kMenu:
    case kP9kSelect: return p9_ShortPressResult(key, p9_SendKey(key));
    default: return 0;
  }
}

uint16_t SymbolsLong(uint16_t key) {
  const uint16_t outcome = key == kP9kStar || key == kP9kMenu || key == kP9kClear ? CommonLong(key) : 0;
  return p9_LongPressResult(key, outcome);
}

// ---- Digits and symbols (mode 3) --------------------------------------------

uint16_t MixedActivate(void*) {
  p9_Command(kP9CmdPhoneOn);
  p9_Command(kP9CmdMixedOn);
  edp4_SendKbdConfig(3);
  return 1;
}

const P9HandlerTable* TableOf(uint32_t mode);

uint16_t MixedDeactivate(uint16_t) {
  p9_Command(kP9CmdDigitsOn);
  S()->sub->last_left = TableOf(kP9ModeMixed);
  return 1;
}

uint16_t MixedKey(uint16_t key) {
  if (key == kP9kHash) {
    const uint16_t taken = p9_SendKey(key);
    if (taken != 0) return 1;
    return p9_ShortPressResult(key, 0);
  }
  if (IsDigitKey(key)) return p9_ShortPressResult(key, InsertOne(DigitChar(key)));
  switch (key) {
    case kP9kLeft: MoveLeft(); return p9_ShortPressResult(key, 1);
    case kP9kRight: MoveRight(); return p9_ShortPressResult(key, 1);
    case kP9kUp:
    case kP9kDown: return 0;
    default: return p9_ShortPressResult(key, p9_SendKey(key));
  }
}

uint16_t MixedLong(uint16_t key) {
  if (key == kP9k0) return p9_LongPressResult(key, p9_PutChar('+'));
  if (IsDigitKey(key)) return p9_LongPressResult(key, 0);
  return p9_LongPressResult(key, CommonLong(key));
}

// ---- Multi-tap (modes 4 and 5) ----------------------------------------------

uint16_t MultitapActivate(void*) {
  P9Field* f = F();
  P9InputState* s = S();
  if (f->language != s->language) p9_ChangeLanguage(s->language);
  const uint8_t primary = static_cast<uint8_t>(s->language);
  if (primary != kP9LangChinese && primary != kP9LangKorean) p9_Command(kP9CmdMultitapOn);
  p9_SetRememberedMode(p9_LanguageMode(f->language));
  edp4_SendKbdConfig(s->current_mode == kP9ModeAddWord ? 5 : 4);
  return 1;
}

uint16_t MultitapDeactivate(uint16_t) {
  S()->sub->last_left = TableOf(kP9ModeMultitap);
  return 1;
}

uint16_t Shift() {
  const uint8_t primary = Primary();
  if (primary == kP9LangHebrew || primary == kP9LangArabic) {
    p9_ErrorTone();
    return 1;
  }
  const uint32_t flags = F()->flags;
  uint16_t done;
  if ((flags & kP9FlagShiftOnce) != 0) {
    done = p9_Command(kP9CmdShiftClear);
    done = p9_Command(kP9CmdShiftLock);
  } else if ((flags & kP9FlagShiftLock) != 0) {
    done = p9_Command(kP9CmdShiftClear);
    done = p9_Command(kP9CmdShiftLower);
  } else {
    done = p9_Command(kP9CmdShiftOnce);
  }
  p9_SetStateChange(1);
  return done;
}

uint16_t MultitapKey(uint16_t key) {
  if (key == kP9kClear) {
    const uint16_t taken = p9_SendKey(key);
    p9_CommitMultitap();
    return p9_ShortPressResult(key, taken);
  }
  if (IsDigitKey(key)) {
    const bool waited = p9_StopMultitap();
    const uint16_t result = p9_ShortPressResult(key, p9_SendKey(key));
    return waited && result == 0 ? 1 : result;
  }
  switch (key) {
    case kP9kHash:
      if (p9_AddWordFlag()) {
        p9_ErrorTone();
        return p9_ShortPressResult(key, 0);
      }
      p9_StopMultitap();
      return p9_ShortPressResult(key, p9_SendKey(key));
    case kP9kStar: return p9_ShortPressResult(key, Shift());
    case kP9kLeft:
      p9_StopMultitap();
      return p9_ShortPressResult(key, p9_MoveClusterLeft());
    case kP9kRight:
      p9_StopMultitap();
      return p9_ShortPressResult(key, p9_MoveClusterRight());
    case kP9kUp:
    case kP9kDown: return 0;
    case kP9kSelect: p9_StopMultitap(); return 0;
    default: p9_StopMultitap(); return p9_ShortPressResult(key, p9_SendKey(key));
  }
}

uint16_t TextLong(uint16_t key) { return p9_LongPressResult(key, CommonLong(key)); }

// ---- Predictive (modes 6 to 31) ---------------------------------------------

uint16_t PredictiveActivate(void*) {
  P9InputState* s = S();
  if (g_language_changed) {
    uint32_t language = s->language;
    if (static_cast<uint8_t>(language) == kP9LangChinese) language |= s->sub_language | kP9LangChinese;
    p9_ChangeLanguage(language);
    g_language_changed = false;
  }
  if ((F()->flags & kP9FlagProgram) == 0) p9_Command(kP9CmdPredictiveOn);
  edp4_SendKbdConfig(8);
  return 1;
}

uint16_t PredictiveDeactivate(uint16_t) {
  S()->sub->last_left = TableOf(kP9ModeEnglish);
  return 1;
}

uint16_t NoFurtherWord() {
  p9_SetStateChange(2);
  return kP9ResultNewWord;
}

uint16_t PredictiveKey(uint16_t key) {
  P9Field* f = F();
  switch (key) {
    case kP9kClear: return p9_ShortPressResult(key, p9_SendKey(key));
    case kP9k0: {
      if (f->option == 0) return NoFurtherWord();
      const uint32_t before = f->candidate_index;
      p9_SendKey(kP9kDown);
      return f->candidate_index > before ? kP9ResultText : NoFurtherWord();
    }
    case kP9kDown: {
      const uint32_t before = f->candidate_index;
      p9_SendKey(key);
      return f->candidate_index > before ? kP9ResultText : NoFurtherWord();
    }
    case kP9kUp: {
      const uint32_t before = f->candidate_index;
      const uint32_t word = f->word_length;
      p9_SendKey(key);
      const uint32_t after = f->candidate_index;
      if (before != 0 && (after == before || (word != 0 && after > before))) return NoFurtherWord();
      return kP9ResultText;
    }
    case kP9kStar: {
      const uint8_t primary = Primary();
      if (primary == kP9LangHebrew || primary == kP9LangArabic) {
        p9_ErrorTone();
        return p9_ShortPressResult(key, 1);
      }
      return p9_ShortPressResult(key, p9_SendKey(key));
    }
    default: return p9_ShortPressResult(key, p9_SendKey(key));
  }
}

// ---- Inert (modes 32 and 33) ------------------------------------------------

uint16_t Inert(uint16_t) { return 0; }

const P9HandlerTable kDigits{DigitsActivate, DigitsKey, Spare, DigitsLong, Deactivated};
const P9HandlerTable kPhone{PhoneActivate, PhoneKey, Spare, PhoneLong, Deactivated};
const P9HandlerTable kSymbols{SymbolsActivate, SymbolsKey, Spare, SymbolsLong, SymbolsDeactivate};
const P9HandlerTable kMixed{MixedActivate, MixedKey, Spare, MixedLong, MixedDeactivate};
const P9HandlerTable kMultitap{MultitapActivate, MultitapKey, Spare, TextLong, MultitapDeactivate};
const P9HandlerTable kPredictive{PredictiveActivate, PredictiveKey, Spare, TextLong, PredictiveDeactivate};
const P9HandlerTable kInert{Activated, Inert, Spare, Inert, Deactivated};

constexpr uint16_t K = kP9KeepLanguage;
const P9ModeRow kModes[kP9ModeCount] = {
    {9, 0, &kDigits},          {9, 0, &kPhone},           {K, 0, &kSymbols},         {K, 0, &kMixed},
    {K, 0, &kMultitap},        {K, 0, &kMultitap},        {0x06, 0, &kPredictive},   {0x13, 0, &kPredictive},
    {0x09, 0, &kPredictive},   {0x0B, 0, &kPredictive},   {0x0C, 0, &kPredictive},   {0x07, 0, &kPredictive},
    {0x10, 0, &kPredictive},   {0x14, 0, &kPredictive},   {0x16, 0, &kPredictive},   {0x0A, 0, &kPredictive},
    {0x1D, 0, &kPredictive},   {0x1F, 0, &kPredictive},   {0x01, 0, &kPredictive},   {0x02, 0, &kPredictive},
    {0x05, 0, &kPredictive},   {0x08, 0, &kPredictive},   {0x0D, 0, &kPredictive},   {0x0E, 0, &kPredictive},
    {0x21, 0, &kPredictive},   {0x3E, 0, &kPredictive},   {0x15, 0, &kPredictive},   {0x18, 0, &kPredictive},
    {0x19, 0, &kPredictive},   {0x1A, 0, &kPredictive},   {0x1B, 0, &kPredictive},   {0x24, 0, &kPredictive},
    {0x1E, 0, &kInert},        {0x2A, 0, &kInert},
};

const P9HandlerTable* TableOf(uint32_t mode) { return kModes[mode].table; }

}  // namespace

const P9ModeRow& p9_ModeRow(uint32_t mode) {
  static const P9ModeRow kNone{0, 0, &kInert};
  return mode < kP9ModeCount ? kModes[mode] : kNone;
}

uint32_t p9_LanguageMode(uint32_t language) {
  const uint8_t primary = static_cast<uint8_t>(language);
  const uint8_t sub = static_cast<uint8_t>(language >> 8);
  for (uint32_t m = kP9ModeFirstLanguage; m < kP9ModeCount; ++m) {
    if (static_cast<uint8_t>(kModes[m].language) == primary && (kModes[m].sub_language == sub || kModes[m].sub_language == 0))
      return m;
  }
  return kP9ModeCount;
}

uint32_t p9_StartLanguageMode(uint32_t language) {
  const uint32_t mode = p9_LanguageMode(language);
  return mode < kP9ModeCount ? mode : kP9ModeEnglish;
}

uint32_t p9_ModeLanguage(uint32_t mode) {
  if (mode >= kP9ModeCount) return 0;
  if (kModes[mode].language != kP9KeepLanguage) return kModes[mode].language;
  const P9InputState* s = S();
  if (s != nullptr && s->language != 0) return s->language;
  return p9_Resources().settings_language_id();
}

void p9_SetRememberedMode(uint32_t mode) {
  if (mode < kP9ModeCount && S() != nullptr) S()->remembered_mode = mode;
}

uint16_t p9_SwitchMode(uint32_t mode) {
  P9InputState* s = S();
  if (s == nullptr || mode >= kP9ModeCount || mode == s->current_mode) return 0;
  const uint16_t fired = p9_CommitMultitap();
  s->table->deactivate(fired);
  s->previous_mode = s->current_mode;
  if (s->current_mode != kP9ModeSymbols && s->current_mode != kP9ModeMixed) s->last_text_mode = s->current_mode;
  const P9ModeRow& row = kModes[mode];
  s->language = row.language == kP9KeepLanguage ? s->default_language : row.language;
  if (row.sub_language != 0) s->sub_language = row.sub_language;
  s->table = row.table;
  s->sub->current = row.table;
  s->current_mode = mode;
  s->table->activate(nullptr);
  s->state_change = 1;
  g_language_changed = true;
  return 1;
}

uint16_t p9_SwitchLanguage(uint32_t mode) {
  P9InputState* s = S();
  if (s == nullptr || mode >= kP9ModeCount) return 0;
  const uint16_t fired = p9_CommitMultitap();
  s->table->deactivate(fired);
  const P9ModeRow& row = kModes[mode];
  if (row.language == kP9KeepLanguage) {
    s->language = s->default_language;
  } else {
    s->language = s->default_language = row.language;
    s->sub_language = s->default_sub_language = row.sub_language;
  }
  if (p9_IsLanguageMode(s->current_mode)) {
    s->current_mode = mode;
    s->table = row.table;
    s->sub->current = row.table;
  }
  s->remembered_mode = mode;
  g_language_changed = true;
  s->table->activate(nullptr);
  s->state_change = 1;
  return 1;
}

uint16_t p9_ShortPressResult(uint16_t key, uint16_t outcome) {
  if (outcome == 0) return kP9ResultNone;
  if (outcome == 255) return kP9ResultNoEcho;
  const uint32_t mode = Mode();
  switch (key) {
    case kP9kClear: return kP9ResultCleared;
    case kP9kHash: return kP9ResultText;
    case kP9kStar: return mode <= kP9ModeSymbols ? kP9ResultText : mode == kP9ModeMixed ? kP9ResultNone : kP9ResultModeShift;
    case kP9kMenu: return kP9ResultModeShift;
    case kP9kUp:
    case kP9kDown:
      if (mode == kP9ModeSymbols) return kP9ResultCursor;
      return Primary() == kP9LangChinese ? kP9ResultCandidate : kP9ResultText;
    case kP9kLeft:
    case kP9kRight: return kP9ResultCursor;
    default: return GetStateChange() == 2 ? kP9ResultNewWord : kP9ResultText;
  }
}

uint16_t p9_LongPressResult(uint16_t key, uint16_t outcome) {
  if (outcome == 0) return kP9ResultNone;
  if (outcome == 255) return kP9ResultNoEcho;
  const uint32_t mode = Mode();
  switch (key) {
    case kP9kClear: return kP9ResultCleared;
    case kP9kHash:
    case kP9kStar: return mode <= kP9ModePhone ? kP9ResultText : kP9ResultMode;
    case kP9kUp:
    case kP9kDown:
      if (mode == kP9ModeSymbols) return kP9ResultCursor;
      return Primary() == kP9LangChinese ? kP9ResultCandidate : kP9ResultText;
    case kP9kLeft:
    case kP9kRight: return kP9ResultCursor;
    case kP9kMenu: return kP9ResultMode;
    default: return GetStateChange() == 2 ? kP9ResultNewWord : kP9ResultText;
  }
}

uint16_t p9_GetSymbolText(uint8_t column, char* buffer) {
  if (column >= kSymbolColumns) {
    if (buffer != nullptr) buffer[0] = '\0';
    return 0;
  }
  const uint16_t c = kSymbolPage0.cells[g_symbol_row * kSymbolColumns + column];
  if (buffer != nullptr) {
    const int n = UCS2toUTF8(&c, 1, reinterpret_cast<uint8_t*>(buffer));
    buffer[n > 0 ? n : 0] = '\0';
  }
  return c;
}

uint8_t p9_GetSymbolSelection() { return g_symbol_selection; }
uint8_t p9_GetSymbolRow() { return g_symbol_row; }
bool p9_LanguageChanged() { return g_language_changed; }
