/*
 * Turns key presses into text for the browser's entry fields, through mode records for multi-tap
 * letters, digits and symbols. In multi-tap, wui_MultiTapKey stops the cycle timer, then inserts
 * the key's next character or commits the pending one when another key arrives. The multi-tap
 * state is passed in by the caller and set up by AlphaStart, while the symbol page and the labels
 * are shared by the whole file. Field changes go through the functions of browser_Neighbours.
 */
#include "handset_app/WAP/wctr/ui_input_modes.h"

#include <cstring>

#include "handset_app/WAP/wctr/text_services.h"
#include "handset_app/WAP/wctr/ui_resources.h"
#include "handset_app/WAP/wctr/ui_tables.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/errors.h"

namespace {

// The module number of these functions' assertions.
constexpr int32_t kInputModesModule = 1812;
constexpr int kKeyZero = '0';
constexpr int kKeyNine = '9';
constexpr int kKeyStar = '*';
constexpr int kKeyHash = '#';
constexpr int kKeySpace = ' ';
constexpr int kKeyUp = 210;
constexpr int kKeyDown = 211;
constexpr int kKeySoft1 = 212;
constexpr int kKeySoft2 = 213;
constexpr int kKeyClear = 224;
constexpr int kKeyDelete = 231;
constexpr int kKeyLeft = 232;
constexpr int kKeyRight = 233;
constexpr int kKeyShift = 236;
constexpr uint16_t kKeyEventClass = 1;

// Shared by the symbol and web symbol modes, which use the same key handler, and kept when a mode
// is left. Its value stays below kWuiSymbolPageCount.
uint16_t symbol_page = 0;
WuiModeLabels labels = {};

const BrowserNeighbours& N() { return browser_Neighbours(); }

WuiMultiTapState* State(void* state) { return static_cast<WuiMultiTapState*>(state); }

// Clearing the handle makes a second call do nothing.
void CancelTimer(WuiMultiTapState* st) {
  if (st->timer != 0) TimerCancel(st->timer);
  st->timer = 0;
}

// last_key is kept while current is cleared, so the same key pressed again starts at the first
// character of its sequence. The timer is left to the caller.
int Commit(void* field, WuiMultiTapState* st, int flag) {
  const int result = N().EntryCommitPending(field, flag);
  st->pending = 0;
  st->current = nullptr;
  return result;
}

// Drops the cycle without calling EntryCommitPending, and puts the field back to inserting.
void Reset(void* field, WuiMultiTapState* st) {
  CancelTimer(st);
  st->current = nullptr;
  st->pending = 0;
  N().EntrySetInsertNext(field, 1);
  N().EntrySetCycling(field, 0);
}

// Matches one-character key strings. A key missing from the map raises an assertion and gives
// null, which the callers turn into a result of 2.
const DevKeyMapEntry* FindKey(int key) {
  int count = 0;
  const DevKeyMapEntry* map = DevGetSymbolList(&count);
  for (int i = 0; i < count; ++i) {
    if (map[i].key[0] == key && map[i].key[1] == '\0') return &map[i];
  }
  BrowserAssertFailed(kInputModesModule, __LINE__, "p");
  return nullptr;
}

// The character of the key's sequence after `current` (the first when
// none or past the end), stepping over digits unless they are allowed.
const char* NextChar(const DevKeyMapEntry* entry, const char* current, bool digits) {
  const char* seq = entry->sequence;
  const size_t bytes = std::strlen(seq);
  if (bytes == 0) return nullptr;
  const char* at = seq;
  // current may be null or point into another key's sequence; the search then begins at the first
  // character.
  if (current != nullptr && current >= seq && current < seq + bytes) {
    const uint16_t n = DevITextCharLen(current);
    if (n == 0) {
      BrowserAssertFailed(kInputModesModule, __LINE__, "bytes");
      return nullptr;
    }
    at = current + n;
    if (at >= seq + bytes) at = seq;
  }
  if (digits) return at;
  size_t chars = 0;
  for (const char* p = seq; p < seq + bytes;) {
    const uint16_t n = DevITextCharLen(p);
    if (n == 0) {
      BrowserAssertFailed(kInputModesModule, __LINE__, "bytes");
      return nullptr;
    }
    p += n;
    ++chars;
  }
  if (chars < 2) return nullptr;
  // In a sequence such as "abc2" with current on 'c', at moves to '2', is skipped as a digit,
  // wraps round and returns 'a'. The count of tries ends the loop when there are digits alone.
  for (size_t tries = 0; tries < chars; ++tries) {
    if (DevITextIsDigit(at) == 0) return at;
    at += DevITextCharLen(at);
    if (at >= seq + bytes) at = seq;
  }
  return nullptr;
}

bool IsTapKey(int key) { return (key >= kKeyZero && key <= kKeyNine) || key == kKeyStar || key == kKeyHash; }

int TapCharacter(void* field, WuiMultiTapState* st, int key) {
  if (key != st->last_key) {
    if (st->pending) Commit(field, st, 0);
    // Without kModeFlagNextKey the key is posted as an event, nothing is inserted by this call and
    // last_key keeps its value.
    if ((N().EntryGetModeFlags(field) & kModeFlagNextKey) == 0) {
      EventPostEx(kKeyEventClass, static_cast<uint32_t>(key), 0);
      return 1;
    }
    st->last_key = key;
    st->current = nullptr;
  }
  const int32_t was_pending = st->pending;
  st->pending = 1;
  const DevKeyMapEntry* entry = FindKey(key);
  const bool digits = (N().EntryGetModeFlags(field) & kModeFlagDigits) != 0;
  const char* c = entry != nullptr ? NextChar(entry, st->current, digits) : nullptr;
  if (c == nullptr) {
    // Nothing was inserted: nothing new is pending.
    st->pending = was_pending;
    return 2;
  }
  st->current = c;
  const uint16_t length = DevITextCharLen(c);
  // Holds one character of up to four bytes. The fifth byte stays zero as the terminator, which
  // the case functions do not write.
  char one[5] = {};
  std::memcpy(one, c, length < 4 ? length : 4);
  char cased[5] = {};
  int32_t cased_length = 4;
  const int status = N().EntryGetShift(field) != 0 ? DevITextToUpper(one, cased, &cased_length)
                                                   : DevITextToLower(one, cased, &cased_length);
  // When the case change fails, the character goes in as the key map has it.
  const char* text = status == kTextConverted && cased_length > 0 ? cased : one;
  const int overwrite = N().EntryInsertsNext(field) != 0 ? 0 : 1;
  if (N().EntryInsertText(field, text, 1, overwrite) != 0) {
    // The next tap of the same key now overwrites this character, so two taps leave one character
    // in the field.
    N().EntrySetInsertNext(field, 0);
    N().EntrySetCycling(field, 1);
    // wui_MultiTapKey has already cancelled the previous timer, so storing the new handle loses
    // none.
    st->timer = TimerSetByIndex(N().UIGetCycleTime(), kMultiTapTimerFunc, 0);
    return 1;
  }
  if (st->pending) Reset(field, st);
  return 2;
}

intptr_t AlphaLeave(void* field, void* state, intptr_t) {
  WuiMultiTapState* st = State(state);
  if (st->pending) {
    CancelTimer(st);
    Commit(field, st, 0);
  }
  return 0;
}

// The old timer must be cancelled before its handle is overwritten, so the block must hold a valid
// handle or zero on entry. The -1 matches no key, which makes the first tap count as a change of
// key.
intptr_t AlphaStart(void*, void* state, intptr_t) {
  WuiMultiTapState* st = State(state);
  if (st->timer != 0) TimerCancel(st->timer);
  *st = WuiMultiTapState{0, -1, nullptr, 0};
  return 1;
}

// Unlike AlphaLeave, commits with flag 1 and passes the commit's result on.
intptr_t AlphaClose(void* field, void* state, intptr_t) {
  WuiMultiTapState* st = State(state);
  if (!st->pending) return 0;
  CancelTimer(st);
  return Commit(field, st, 1);
}

intptr_t AlphaReset(void* field, void* state, intptr_t) {
  Reset(field, State(state));
  return 0;
}

intptr_t One(void*, void*, intptr_t) { return 1; }

// As the start callback, gives 1 for a URL field and 0 for other fields.
intptr_t WebStart(void* field, void*, intptr_t) {
  return N().EntryIsUrlField(field) != 0 ? 1 : 0;
}

void CopyLabel(char* out, uint16_t id) {
  int32_t length = 0;
  const char* text = static_cast<const char*>(DevGetResource(id, &length));
  std::memset(out, 0, kModeLabelBytes);
  // The last byte stays zero from the memset, so a long text is cut but still terminated. A
  // missing resource leaves an empty label.
  if (text != nullptr) std::strncpy(out, text, kModeLabelBytes - 1);
}

// Returns the address of the shared labels, which the next call overwrites. The count is held to 0
// through 2: asking for 3 gives 2.
intptr_t SymbolLabels(void*, void*, intptr_t count) {
  labels = WuiModeLabels{};
  labels.icon = kSymbolIcon;
  if (count >= 1) CopyLabel(labels.first, kResSymbolMore);
  if (count >= 2) CopyLabel(labels.second, kResSymbolSym);
  labels.count = static_cast<uint16_t>(count >= 2 ? 2 : count >= 1 ? 1 : 0);
  return reinterpret_cast<intptr_t>(&labels);
}

int FieldFilter(void* field, int32_t* word, const EntryModeRecord* mode) {
  const uint16_t f = mode != nullptr ? mode->flags : 0;
  if (word != nullptr && *word != 0) {
    // Needs bit 0x10 set and 0x08 clear. Of the modes below, numeric (0x0990) passes, while alpha
    // (0x179E) has both bits and the symbol modes have neither. Clearing the word makes this a
    // one-time choice: later calls go on to EntryModeAllowed.
    if ((f & 0x18) == 0x10) {
      *word = 0;
      return 0x10;
    }
    return 0;
  }
  if ((f & 0x40) != 0) return 0;
  return N().EntryModeAllowed(field, mode);
}

// out carries the address of an int32_t as an integer; zero means there is nowhere to write.
intptr_t FieldSlot7(void*, intptr_t, intptr_t out) {
  if (out != 0) *reinterpret_cast<int32_t*>(out) = 1;
  return 0;
}

}  // namespace

const DevKeyMapEntry* DevGetSymbolList(int* count) {
  if (count != nullptr) *count = kWuiKeyMapEntries;
  // The map must be in the native set, because NextChar steps through its sequences with
  // DevITextCharLen.
  const uint16_t set = DevGetNativeCharset();
  if (set == kSetUtf8) return kWuiKeyMapUtf8;
  if (set == kSetLatin1) return kWuiKeyMapLatin1;
  return kWuiKeyMapOther;
}

const DevSymbolPage* DevGetPunctuationList(int* count) {
  if (count != nullptr) *count = kWuiSymbolPageCount;
  return kWuiSymbolPages;
}

uint16_t wui_SymbolPage() { return symbol_page; }
void wui_SetSymbolPage(uint16_t page) { symbol_page = page < kWuiSymbolPageCount ? page : 0; }

int wui_MultiTapKey(void* field, void* state, int key) {
  WuiMultiTapState* st = State(state);
  // Done for every key before it is handled, so the timer can't run on from the previous tap.
  CancelTimer(st);
  if (IsTapKey(key)) return TapCharacter(field, st, key);
  switch (key) {
    case kKeyLeft: {
      if (!st->pending) return 0;
      // The cursor is read before the commit and put back afterwards, so it ends where it was
      // whatever the commit does to it.
      char* cursor = N().EntryGetCursorPtr(field);
      Commit(field, st, 0);
      N().EntrySetCursor(field, cursor);
      return N().EntryInsertsNext(field) != 0 ? 1 : 0;
    }
    case kKeySoft2:
      if (st->pending) Commit(field, st, 1);
      return 0;
    case kKeyRight:
      if (!st->pending) return 0;
      Commit(field, st, 1);
      return 1;
    default:
      if (st->pending) Commit(field, st, 0);
      return 0;
  }
}

// Inserts the map entry's digit instead of its sequence and steps the cursor at once, as no later
// tap will replace it.
int wui_NumericKey(void* field, void*, int key) {
  if (key < kKeyZero || key > kKeyNine) return 0;
  const DevKeyMapEntry* entry = FindKey(key);
  if (entry == nullptr) return 2;
  if (N().EntryInsertText(field, entry->digit, 1, 0) == 0) return 2;
  N().EntryStepCursor(field, 1);
  return 1;
}

int wui_SymbolKey(void* field, void*, int key) {
  if (key >= '1' && key <= kKeyNine) {
    // Keys 1 to 9 pick symbols 0 to 8, so '5' gives index 4. An empty place on the page is null
    // and answers 2.
    const char* symbol = kWuiSymbolPages[symbol_page % kWuiSymbolPageCount].symbols[key - '1'];
    if (symbol == nullptr) return 2;
    if (N().EntryInsertText(field, symbol, N().EntryCountChars(symbol), 0) == 0) {
      N().EntryResetMode(field);
      return 2;
    }
    N().EntryStepCursor(field, 1);
    N().EntryInvalidate(field);
    return 0;
  }
  switch (key) {
    case kKeyDown: case kKeySoft1:
      symbol_page = static_cast<uint16_t>((symbol_page + 1) % kWuiSymbolPageCount);
      N().EntryInvalidate(field);
      return 0;
    case kKeyUp:
      // Page 0 is handled apart, since subtracting 1 would wrap the unsigned page number to 65535.
      symbol_page = static_cast<uint16_t>(symbol_page == 0 ? kWuiSymbolPageCount - 1 : symbol_page - 1);
      N().EntryInvalidate(field);
      return 0;
    case kKeyZero: case kKeyClear:
      N().EntryResetMode(field);
      N().EntryInvalidate(field);
      return 0;
    case kKeySpace: case kKeyDelete: case kKeyLeft: case kKeyRight: case kKeyShift: return 2;
    default: return 0;
  }
}

// Alone in having leave, close and reset callbacks, because it holds a pending character between
// key presses.
const EntryModeRecord kWuiModeAlpha = {
    {'U', 'P', 'a', 'l'}, 0, 0x179E, {6671, 6670, 6662}, {503, 502, 502}, wui_MultiTapKey,
    {AlphaLeave, nullptr, AlphaStart, AlphaClose, AlphaReset, nullptr, nullptr, nullptr}};
const EntryModeRecord kWuiModeSymbol = {
    {'U', 'P', 's', 'y'}, 0, 0x0121, {6658, 6658, 6658}, {505, 505, 505}, wui_SymbolKey,
    {nullptr, One, nullptr, nullptr, nullptr, SymbolLabels, One, nullptr}};
const EntryModeRecord kWuiModeNumeric = {
    {'U', 'P', 'n', 'u'}, 0, 0x0990, {6674, 6674, 6674}, {504, 504, 504}, wui_NumericKey,
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
const EntryModeRecord kWuiModeWebSymbol = {
    {'U', 'P', 'w', 'w'}, 0, 0x8001, {6682, 6682, 6682}, {572, 572, 572}, wui_SymbolKey,
    {nullptr, nullptr, WebStart, nullptr, nullptr, nullptr, One, nullptr}};
// The null entry marks the end of the table.
const EntryModeRecord* const kWuiModeTable[5] = {&kWuiModeAlpha, &kWuiModeSymbol, &kWuiModeNumeric, &kWuiModeWebSymbol,
                                                 nullptr};
const EntryFieldType kWuiFieldType = {
    1, 0, 0x003E, FieldFilter, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, FieldSlot7, nullptr}};

// The table keeps pointers to these records, which live as long as the program.
void wctr_InputModesFill(BrowserDevOps* ops) {
  ops->DevGetSymbolList = DevGetSymbolList;
  ops->DevGetPunctuationList = DevGetPunctuationList;
  ops->ModeTable = kWuiModeTable;
  ops->FieldType = &kWuiFieldType;
}
