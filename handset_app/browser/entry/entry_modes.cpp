/*
 * Gives a text entry its two sets of callbacks, the input mode's slots and the field type's rules,
 * and adds a small growable vector of 32-bit items. A mode call looks up the entry's current mode,
 * falls back to a default result where a slot is empty, and otherwise runs the slot on an aligned
 * copy of the mode's private state. Field types are rows of function pointers: row 0 applies a
 * format mask, row 1 leaves much of the choice to the device. The mask is compiled once into a
 * memory block, and the other format callbacks read it back through the five words of typeData, so
 * compiling must come first.
 */
#include "handset_app/browser/entry/entry_modes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/base/guards.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui_internal.h"

namespace {

const BrowserDevOps& D() { return browser_DevOps(); }

// ---- Mode state ----
// A mode's private data is 28 bytes of the record, 4 bytes into modeData.
// Heap records are 4-byte aligned; the mode gets an aligned copy for the
// outermost call on a record, which nested calls on it share.
constexpr size_t kModeStateBytes = 28;
// The first 24 bytes are written back after every outermost call. The 4 bytes behind them form one
// word that is written back only if the call changed it.
constexpr size_t kModeStateKept = 24;
// Limits how many different records can have a call in progress at once. Nested calls on the same
// record use no further scope.
constexpr int kStateScopes = 8;

struct StateScope {
  TextEntry* record;
  alignas(8) unsigned char bytes[kModeStateBytes];
  uint32_t last;
};
// Used as a stack, with g_scopeDepth as the number of live entries. Nothing locks it, so mode
// calls have to stay on one thread.
StateScope g_scopes[kStateScopes];
int g_scopeDepth = 0;

unsigned char* ModeDataBytes(TextEntry* e) { return reinterpret_cast<unsigned char*>(e->modeData) + 4; }

template <typename F>
intptr_t WithState(TextEntry* e, F&& call) {
  // An inner call on a record that is already active must share the outer copy. With a copy of its
  // own it would miss the outer call's changes, and its results would be overwritten when the
  // outer scope is written back.
  for (int k = g_scopeDepth - 1; k >= 0; --k) {
    if (g_scopes[k].record == e) return call(static_cast<void*>(g_scopes[k].bytes));
  }
  // With eight records active the function is not run at all, and the caller sees 0 just as if the
  // function had returned it.
  if (g_scopeDepth >= kStateScopes) return 0;
  StateScope& s = g_scopes[g_scopeDepth++];
  s.record = e;
  std::memcpy(s.bytes, ModeDataBytes(e), kModeStateBytes);
  std::memcpy(&s.last, s.bytes + kModeStateKept, 4);
  // The write-back sits in a destructor so that it also happens when an exception unwinds through
  // the call.
  struct Pop {
    StateScope& s;
    TextEntry* e;
    ~Pop() {
      std::memcpy(ModeDataBytes(e), s.bytes, kModeStateKept);
      uint32_t now = 0;
      std::memcpy(&now, s.bytes + kModeStateKept, 4);
      // Leaves alone a value stored straight into the record during the call. If the word was 5 on
      // entry, the record was set to 7 meanwhile and the copy still holds 5, the record keeps 7.
      if (now != s.last) std::memcpy(ModeDataBytes(e) + kModeStateKept, &now, 4);
      s.record = nullptr;
      --g_scopeDepth;
    }
  } pop{s, e};
  return call(static_cast<void*>(s.bytes));
}

// Slots of the device record after the key function.
enum Slot { kSlotChar, kSlotQuery, kSlotEnter, kSlotLeave, kSlotCommit, kSlotInfo, kSlotUpdate, kSlotFlags };

// A device slot, through the call-out guard when the row is external.
intptr_t CallSlot(TextEntry* e, const EntryModeRecord* m, Slot slot, intptr_t argument, bool unwinds) {
  // The slot is not tested for null here, so callers must do that first.
  auto fn = m->slots[slot];
  return WithState(e, [&](void* state) -> intptr_t {
    if (m->reserved != 0) {
      return BrowserCallOut(unwinds, [&] { return fn(e, state, argument); });
    }
    return fn(e, state, argument);
  });
}

std::string KitText(uint16_t id) { return ui_Text(id); }

// The output must have room for kEntryLabelBytes. Null text gives an empty label, and longer text
// is cut so that the terminator still fits.
void CopyLabel(char* out, const char* text) {
  const size_t n = text != nullptr ? strnlen(text, kEntryLabelBytes - 1) : 0;
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

// ---- Format mask ----
// typeData: [0] start | literal offset << 16, [1] the compiled mask,
// [2] mask length | repeat << 16, [3] the cursor at the last key,
// [4] single class | input positions << 16.
enum MaskClass : uint8_t {
  // Numbering starts at 1 because 0 is taken: ClassOf returns it for a character that is no class
  // letter, and the single-class field holds it when a mask mixes classes.
  kClassLiteral = 1,
  kClassDigit,
  kClassNoLetter,
  kClassUpperNoDigit,
  kClassLowerNoDigit,
  kClassUpper,
  kClassLower,
  kClassAnyUpperStart,
  kClassAnyLowerStart
};
// Differs from a cursor at 0, so the first notification counts as a move even though no key has
// been seen.
constexpr uint32_t kNoKeyYet = 0xffffffffu;

int ClassOf(char c) {
  switch (c) {
    case 'N': return kClassDigit;
    case 'n': return kClassNoLetter;
    case 'A': return kClassUpperNoDigit;
    case 'a': return kClassLowerNoDigit;
    case 'X': return kClassUpper;
    case 'x': return kClassLower;
    case 'M': return kClassAnyUpperStart;
    case 'm': return kClassAnyLowerStart;
    default: return 0;
  }
}

// Length and repeat share one word. A length of 3 with an unlimited repeat of -1 is stored as
// 0xffff0003, and MaskRepeat needs its signed cast to get -1 back.
uint16_t MaskLength(const uint32_t* d) { return static_cast<uint16_t>(d[2] & 0xffff); }
int16_t MaskRepeat(const uint32_t* d) { return static_cast<int16_t>(d[2] >> 16); }
uint8_t MaskSingle(const uint32_t* d) { return static_cast<uint8_t>(d[4] & 0xff); }
uint16_t MaskInputs(const uint32_t* d) { return static_cast<uint16_t>(d[4] >> 16); }
// The address is looked up from the stored index at each use instead of being kept in typeData.
// The result is null when there is no block.
const uint8_t* MaskBytes(const uint32_t* d) {
  HZN32MID mid = HZN32MIDFromIndex(d[1]);
  return mid != kNoMID ? static_cast<const uint8_t*>(HZN32GetMIDData(mid)) : nullptr;
}
uint16_t LiteralOffset(const uint32_t* d) { return static_cast<uint16_t>(d[0] >> 16); }

// The class at a mask position (past the end: the repeated or last one).
uint8_t ClassAt(const uint32_t* d, int position) {
  const uint8_t* m = MaskBytes(d);
  const uint16_t length = MaskLength(d);
  if (m == nullptr) return kClassAnyUpperStart;
  // A repeated class takes one extra slot behind the fixed ones. "NN*X" has length 2 and 3 slots,
  // so position 7 is clamped to index 2 and yields X.
  const int slots = length + (MaskRepeat(d) != 0 ? 1 : 0);
  if (slots == 0) return kClassAnyUpperStart;
  return m[std::min(position, slots - 1)];
}

bool HasLiterals(const uint32_t* d) {
  const uint8_t* m = MaskBytes(d);
  if (m == nullptr) return false;
  // The repeated slot needs no check, because the parser takes its class from ClassOf, which never
  // yields a literal.
  for (int k = 0; k < MaskLength(d); ++k) {
    if (m[k] == kClassLiteral) return true;
  }
  return false;
}

// The literal text of a literal position.
const char* LiteralAt(const uint32_t* d, int position) {
  const uint8_t* m = MaskBytes(d);
  const char* lit = reinterpret_cast<const char*>(m) + LiteralOffset(d);
  // Literals are stored back to back without separators, so the wanted one is found by stepping
  // over the text of each earlier literal. The mask block must exist.
  for (int k = 0; k < position; ++k) {
    if (m[k] == kClassLiteral) lit += std::max<uint16_t>(D().DevITextCharLen(lit), 1);
  }
  return lit;
}

// The mask position of the n-th typed character.
int PositionOfInput(const uint32_t* d, int n) {
  const uint8_t* m = MaskBytes(d);
  const int length = MaskLength(d);
  int pos = 0;
  for (; pos < length; ++pos) {
    if (m[pos] == kClassLiteral) continue;
    if (n == 0) return pos;
    --n;
  }
  // Input beyond the mask counts on from its end. With one literal followed by NNN, n = 0 gives
  // position 1, n = 3 gives 4 and n = 5 gives 6.
  return pos + n;
}

// A mask with one class throughout needs no position. Otherwise the buffer's character index is
// translated, since the buffer holds typed characters without the literals.
int ClassAtCursor(TextEntry* e, const uint32_t* d) {
  const uint8_t single = MaskSingle(d);
  if (single != 0) return single;
  const int chars = EntryCharIndexOf(EntryGetBuffer(e), EntryGetCursorPtr(e));
  return ClassAt(d, HasLiterals(d) ? PositionOfInput(d, chars) : chars);
}

bool IsDigit(const char* c) { return D().DevITextIsDigit(c) != 0; }
bool IsLetter(const char* c) { return D().DevITextIsAlpha(c) != 0; }

// Whether a character equals its upper (or lower) form.
bool IsCase(const char* c, bool upper) {
  char out[8] = {};
  int32_t length = 7;
  const int status = upper ? D().DevITextToUpper(c, out, &length) : D().DevITextToLower(c, out, &length);
  // A character the service does not convert counts as being in the requested case, so characters
  // without case forms are not refused for that reason.
  if (status != kDevTextConverted || length <= 0) return true;
  const uint16_t n = std::max<uint16_t>(D().DevITextCharLen(c), 1);
  return static_cast<uint16_t>(length) == n && std::memcmp(out, c, n) == 0;
}

// Classes M and m accept any character; they influence only the shift state set in FormatNotify.
bool ClassAccepts(uint8_t cls, const char* c) {
  switch (cls) {
    case kClassDigit: return IsDigit(c);
    case kClassNoLetter: return !IsLetter(c);
    case kClassUpperNoDigit: return !IsDigit(c) && IsCase(c, true);
    case kClassLowerNoDigit: return !IsDigit(c) && IsCase(c, false);
    case kClassUpper: return IsCase(c, true);
    case kClassLower: return IsCase(c, false);
    default: return true;
  }
}

void FormatMaskCompile(TextEntry* e, uint32_t* d, const char* format) {
  e->modeData[7] = 0;
  FormatMask mask;
  // The result can be ignored because a rejected format leaves a usable fallback mask of unlimited
  // M.
  FormatMaskParse(format, &mask);
  if (mask.numeric) e->modeData[7] = 1;
  const int slots = mask.length + (mask.repeat != 0 ? 1 : 0);
  size_t literalBytes = strnlen(mask.literals, sizeof mask.literals);
  const size_t bytes = static_cast<size_t>(slots) + 1 + literalBytes + 1;
  HZN32MID mid = MemAllocMID(static_cast<uint32_t>(bytes), 1);
  // Cleared before the allocation result is tested, so a failed allocation leaves zero lengths and
  // no old block index behind.
  std::memset(d, 0, 5 * sizeof(uint32_t));
  d[3] = kNoKeyYet;
  if (mid == kNoMID) return;
  uint8_t* m = static_cast<uint8_t*>(HZN32GetMIDData(mid));
  // The block holds the class bytes, a zero, the literal text and its terminator. Three digits in
  // escaped brackets followed by NNN give 8 slots, literal offset 9 and 12 bytes in all; with 6
  // inputs, all of class N, d[4] becomes 0x00060002.
  std::memcpy(m, mask.classes, static_cast<size_t>(slots));
  m[slots] = 0;
  std::memcpy(m + slots + 1, mask.literals, literalBytes + 1);
  int inputs = 0;
  for (int k = 0; k < mask.length; ++k) inputs += mask.classes[k] != kClassLiteral ? 1 : 0;
  d[0] = static_cast<uint32_t>(slots + 1) << 16;
  d[1] = HZN32MIDIndex(mid);
  d[2] = static_cast<uint32_t>(mask.length) | (static_cast<uint32_t>(static_cast<uint16_t>(mask.repeat)) << 16);
  d[4] = mask.single | (static_cast<uint32_t>(inputs) << 16);
}

void FormatDestroy(TextEntry* e, uint32_t* d) {
  const uint8_t single = MaskSingle(d);
  // Only an unmasked free-text field hands its text to the device as a word: no fixed positions,
  // unlimited repeat, class M or m. A field with a fixed layout or hidden text is never passed on.
  if (!e->masked && MaskLength(d) == 0 && MaskRepeat(d) == -1 &&
      (single == kClassAnyUpperStart || single == kClassAnyLowerStart)) {
    const char* text = EntryGetBuffer(e);
    if (text != nullptr && text[0] != '\0') D().DevP9SetWord(text, static_cast<int32_t>(std::strlen(text)));
  }
  HZN32MID mid = HZN32MIDFromIndex(d[1]);
  if (mid != kNoMID) HZN32FreeMID(mid);
  d[1] = 0;
}

// Returns 0 to refuse the mode for the class at the cursor, otherwise a set of flags for it.
uint16_t FormatModeFlags(TextEntry* e, uint32_t* d, const EntryModeRecord* mode, int32_t) {
  if (mode == nullptr) return 0;
  const int cls = ClassAtCursor(e, d);
  uint16_t value = 0;
  switch (cls) {
    case kClassLiteral: return kFormatTypeFlags;
    case kClassDigit: return (mode->flags & 0x18) == kModeDigits ? kModeDigits : 0;
    case kClassNoLetter: return ModeTag(mode) == kModeTagAlpha ? 0 : 0x30;
    case kClassUpperNoDigit: value = 0xA022; break;
    case kClassLowerNoDigit: value = 0xA024; break;
    case kClassUpper: value = 0xA032; break;
    case kClassLower: value = 0xA034; break;
    default: value = 0xA03E; break;
  }
  // The 0x48 bits are added only after the test and cannot make a mode match. For class X, mode
  // flags 0x0002 give 0xA07A, while mode flags 0x0008 give 0.
  return (value & mode->flags) != 0 ? static_cast<uint16_t>(value | 0x48) : 0;
}

// Checks displayed text, literals included, against the mask. Text that stops early still passes,
// so a half-filled field is valid here; FormatNotify decides whether it is complete.
int FormatValidate(TextEntry* e, uint32_t* d, const char* text) {
  if (text == nullptr) return 0;
  const uint8_t* m = MaskBytes(d);
  if (m == nullptr) return 1;
  const int length = MaskLength(d);
  const int16_t repeat = MaskRepeat(d);
  int pos = 0;
  int repeated = 0;
  int typed = 0;
  for (const char* p = text; *p != '\0';) {
    const uint16_t n = std::max<uint16_t>(D().DevITextCharLen(p), 1);
    if (pos >= length) {
      // A repeat of 0 allows nothing after the fixed positions, a positive one caps the extra
      // characters and -1 sets no cap. With "NN2X", "12AB" passes and "12ABC" fails at the C.
      if (repeat == 0) return 0;
      if (repeat > 0 && repeated >= repeat) return 0;
      if (!ClassAccepts(m[length], p)) return 0;
      ++repeated;
      ++typed;
    } else if (m[pos] == kClassLiteral) {
      const char* lit = LiteralAt(d, pos);
      const uint16_t ln = std::max<uint16_t>(D().DevITextCharLen(lit), 1);
      if (ln != n || std::strncmp(lit, p, n) != 0) return 0;
      ++pos;
    } else {
      if (!ClassAccepts(m[pos], p)) return 0;
      ++pos;
      ++typed;
    }
    // Steps byte by byte and stops at the terminator, so a multi-byte character cut short at the
    // end cannot carry the pointer past the string.
    for (uint16_t b = 0; b < n && *p != '\0'; ++b) ++p;
  }
  // Literals are not counted against the limit, and a negative maxChars means there is none.
  if (e->maxChars >= 0 && typed > e->maxChars) return 0;
  return 1;
}

// Returns 0 to let the event through, 1 when a converted character was posted in its place, 2 with
// errorText set when it is refused, and -1 for the right soft key in an all-digit field.
int FormatKey(TextEntry* e, uint32_t* d, const EntryEvent* event, uint16_t* errorText) {
  // Taken before the key has any effect, so that FormatNotify can later tell whether the cursor
  // moved.
  d[3] = e->cursor;
  const uint8_t single = MaskSingle(d);
  if (event->eventClass == kEntryEventKey) {
    if (event->code == kEntryCmdSoftRight && single == kClassDigit) return -1;
    if (event->code == kEntryCmdDelete && single == 0) {
      const char* at = EntryGetCursorPtr(e);
      // In a mixed mask, deleting a character with others behind it would shift those into
      // positions of another class. For "NNAA" holding "12AB", deleting the 2 is refused but
      // deleting the B is not.
      if (at != nullptr && at[0] != '\0' && at[std::max<uint16_t>(D().DevITextCharLen(at), 1)] != '\0') {
        *errorText = kEntryTextClearValid;
        return 2;
      }
    }
    return 0;
  }
  if (event->eventClass != kEntryEventChar) return 0;
  char c[5];
  EntryCodeToChar(event->code, c);
  const int cls = ClassAtCursor(e, d);
  if ((cls == kClassDigit && !IsDigit(c)) || (cls == kClassNoLetter && IsLetter(c))) {
    *errorText = kEntryTextNumber;
    return 2;
  }
  if ((cls == kClassUpperNoDigit || cls == kClassLowerNoDigit) && IsDigit(c)) {
    *errorText = kEntryTextNoNumber;
    return 2;
  }
  const bool upper = cls == kClassUpperNoDigit || cls == kClassUpper;
  const bool lower = cls == kClassLowerNoDigit || cls == kClassLower;
  if (upper || lower) {
    char out[8] = {};
    int32_t length = 4;
    const int status = upper ? D().DevITextToUpper(c, out, &length) : D().DevITextToLower(c, out, &length);
    // The converted character is posted as a new event and comes through here again. It then
    // already has the right case, the comparison finds no difference, and 0 is returned instead of
    // another post.
    if (status == kDevTextConverted && length > 0 && length <= 4 && std::strncmp(out, c, 5) != 0) {
      out[length] = '\0';
      EventPostEx(kEntryEventChar, EntryCharToCode(out), 0);
      return 1;
    }
  }
  return 0;
}

void FormatDisplay(TextEntry* e, uint32_t* d, uint16_t size, char* out, const char* text, int* cursorOut,
                   int cursorIn) {
  if (size == 0) return;
  // With nothing to hide and nothing to insert, the text and cursor are copied as they are.
  if (!e->masked && !HasLiterals(d)) {
    TextCopyCut(size, out, text, cursorOut, cursorIn);
    return;
  }
  const uint8_t* m = MaskBytes(d);
  const int length = MaskLength(d);
  size_t o = 0;
  int pos = 0;
  bool cursorSet = false;
  const char* p = text;
  auto put = [&](const char* bytes, size_t n) {
    // Keeps one byte free for the terminator and refuses a piece that does not fit whole, so the
    // output never ends inside a character.
    if (o + n + 1 > size) return false;
    std::memcpy(out + o, bytes, n);
    o += n;
    return true;
  };
  while (*p != '\0') {
    // Literals are written only while typed text remains. With brackets around the first three
    // digits, "123" shows as "(123", and the closing bracket appears with the next digit, as in
    // "(123)4".
    if (m != nullptr && pos < length && m[pos] == kClassLiteral) {
      const char* lit = LiteralAt(d, pos);
      if (!put(lit, std::max<uint16_t>(D().DevITextCharLen(lit), 1))) break;
      ++pos;
      continue;
    }
    // Tested after pending literals are written, so the cursor lands behind them: offset 3 in
    // "1234" becomes offset 5 in "(123)4".
    if (!cursorSet && p - text >= cursorIn) {
      *cursorOut = static_cast<int>(o);
      cursorSet = true;
    }
    const uint16_t n = std::max<uint16_t>(D().DevITextCharLen(p), 1);
    // While the entry is cycling, the character at the cursor stays readable in a masked field;
    // the others show as stars.
    const bool cycled = e->cycling && p - text == cursorIn;
    const bool ok = e->masked && !cycled ? put("*", 1) : put(p, std::min<size_t>(n, std::strlen(p)));
    if (!ok) break;
    for (uint16_t b = 0; b < n && *p != '\0'; ++b) ++p;
    ++pos;
  }
  out[o] = '\0';
  // The cursor was at or behind the end of what was written.
  if (!cursorSet) *cursorOut = static_cast<int>(o);
}

void FormatSetText(TextEntry*, uint32_t* d, uint16_t size, char* out, const char* text, int* cursorOut, int) {
  if (size == 0) return;
  const uint8_t* m = MaskBytes(d);
  const int length = MaskLength(d);
  size_t o = 0;
  int pos = 0;
  for (const char* p = text; *p != '\0';) {
    const uint16_t n = std::max<uint16_t>(D().DevITextCharLen(p), 1);
    const size_t bytes = std::min<size_t>(n, std::strlen(p));
    // Reverses FormatDisplay by dropping whatever stands at a literal position, without comparing
    // it to the literal. "(123)4" becomes "1234", and the cursor goes to the end.
    const bool literal = m != nullptr && pos < length && m[pos] == kClassLiteral;
    if (!literal) {
      if (o + bytes + 1 > size) break;
      std::memcpy(out + o, p, bytes);
      o += bytes;
    }
    p += bytes;
    ++pos;
  }
  out[o] = '\0';
  if (cursorOut != nullptr) *cursorOut = static_cast<int>(o);
}

bool CapitaliseHere(const char* text, int cursor, uint16_t flags) {
  // This hint wins over everything below, even at the start of the text.
  if (flags & kEntryHintAlphabet) return false;
  if (cursor == 0 || (flags & kEntryHintUpper)) return true;
  // Both helpers reject negative offsets first, so the look-back near the start of the text never
  // reads before the buffer.
  auto space = [&](int at) { return at >= 0 && text[at] != '\0' && D().DevITextIsSpace(text + at) != 0; };
  auto stop = [&](int at) { return at >= 0 && (text[at] == '.' || text[at] == '?' || text[at] == '!'); };
  if ((flags & kEntryHintT) && space(cursor - 1)) return true;
  if (space(cursor - 1) && stop(cursor - 2)) return true;
  // Allows two spaces after a sentence: in "Hi.  " with the cursor at 5, offsets 4 and 3 are
  // spaces and offset 2 is the stop.
  return space(cursor - 1) && space(cursor - 2) && stop(cursor - 3);
}

void FormatNotify(TextEntry* e, uint32_t* d) {
  const int cls = ClassAtCursor(e, d);
  if (cls == kClassUpperNoDigit || cls == kClassUpper) {
    e->shift = 1;
  } else if (cls == kClassAnyUpperStart || cls == kClassAnyLowerStart) {
    // Shift is raised only after a move, so a shift state chosen without moving the cursor is left
    // alone. Class m also skips the very start of the text.
    const bool moved = d[3] != e->cursor;
    const bool start = e->cursor == 0;
    if (moved && !(cls == kClassAnyLowerStart && start) &&
        CapitaliseHere(EntryGetBuffer(e), e->cursor, e->creationFlags))
      e->shift = 1;
  } else {
    e->shift = 0;
  }
  const int inputs = MaskInputs(d);
  const bool fills = e->charCount >= inputs;
  if (e->charCount == 0) {
    // An empty field is acceptable in create mode 1, and in create mode 2 only if the mask has no
    // fixed input positions.
    e->acceptable = e->createMode == 1 || (e->createMode == 2 && fills) ? 1 : 0;
  } else {
    e->acceptable = fills ? 1 : 0;
  }
  const int16_t repeat = MaskRepeat(d);
  // "NN2X" has 2 inputs and repeat 2, so the limit becomes 4. An unlimited repeat leaves maxChars
  // as it was set elsewhere.
  if (repeat >= 0) e->maxChars = std::min<int32_t>(inputs + repeat, kEntryMaxChars);
  e->full = e->maxChars >= 0 && e->charCount >= e->maxChars ? 1 : 0;
  // A full single-class field stays in insert mode, so a further character
  // is refused instead of replacing the last one.
  if (!e->explicitOverwrite) e->insertMode = MaskSingle(d) != 0 ? 1 : 0;
}

void FormatInfo(TextEntry*, uint32_t* d, EntryLabels* labels, int, int16_t*) {
  // An all-digit field blanks both labels.
  if (MaskSingle(d) == kClassDigit && labels != nullptr) {
    labels->text[0][0] = '\0';
    labels->text[1][0] = '\0';
  }
}

// ---- Phone number ----
uint16_t PhoneModeFlags(TextEntry* e, uint32_t* d, const EntryModeRecord* mode, int32_t moved) {
  const EntryFieldType* dev = D().FieldType;
  // A device filter replaces the built-in rule entirely and keeps its own state in d[0].
  if (dev != nullptr && dev->filter != nullptr) {
    return static_cast<uint16_t>(dev->filter(e, reinterpret_cast<int32_t*>(&d[0]), mode));
  }
  if (mode == nullptr) return 0;
  // Until a digits mode has been offered, every other mode is refused. That first digits mode
  // clears d[0], and from then on any mode without the word flag is judged by the field type's
  // flags.
  if (d[0] != 0) {
    if ((mode->flags & 0x18) != kModeDigits) return 0;
    d[0] = 0;
    return static_cast<uint16_t>(mode->flags & 0x18);
  }
  if (mode->flags & kModeWord) return 0;
  return EntryModeAllowed(e, d, mode, moved);
}

void PhoneInit(TextEntry* e, uint32_t* d, const char* format) {
  const EntryFieldType* dev = D().FieldType;
  if (dev != nullptr && dev->slots[6] != nullptr) {
    dev->slots[6](e, reinterpret_cast<intptr_t>(format), reinterpret_cast<intptr_t>(&d[0]));
  } else {
    // Arms the digits-first rule in PhoneModeFlags.
    d[0] = 1;
  }
}

}  // namespace

// ---- Tables ----

const FieldTypeDesc formatTypeDesc = {0,
                                      0,
                                      kFormatTypeFlags,
                                      FormatModeFlags,
                                      FormatValidate,
                                      FormatKey,
                                      FormatDisplay,
                                      FormatSetText,
                                      FormatNotify,
                                      FormatInfo,
                                      FormatMaskCompile,
                                      FormatDestroy};

namespace {
// Built on request rather than as a constant, because its flags come from the device's field type,
// with 0x003e used when there is none.
FieldTypeDesc PhoneRow() {
  const EntryFieldType* dev = browser_DevOps().FieldType;
  return FieldTypeDesc{1,
                       0,
                       dev != nullptr ? dev->flags : static_cast<uint16_t>(0x003e),
                       PhoneModeFlags,
                       TypeValidateAll,
                       EntryNoopCB,
                       FieldTypeCopyText,
                       FieldTypeCopyText,
                       TypeNotifyCount,
                       nullptr,
                       PhoneInit,
                       nullptr};
}
// Refilled on each request for row 1, so callers share one address whose contents can be
// rewritten.
FieldTypeDesc g_phone = {};
}  // namespace

const FieldTypeDesc* FieldTypeTable(int row) {
  if (row == 0) return &formatTypeDesc;
  if (row == 1) {
    g_phone = PhoneRow();
    return &g_phone;
  }
  return nullptr;
}

// An unknown key gets the format row, so the result is never null.
const FieldTypeDesc* FieldTypeLookup(uint32_t key) {
  for (int row = 0; FieldTypeTable(row) != nullptr; ++row) {
    if (FieldTypeTable(row)->key == key) return FieldTypeTable(row);
  }
  return FieldTypeTable(0);
}

const EntryModeRecord* ModeTableRow(int index) {
  const EntryModeRecord* const* table = browser_DevOps().ModeTable;
  if (table == nullptr || index < 0 || index >= kModeTableMax) return nullptr;
  // A null entry ends the table, so each entry up to the index is checked and nothing behind the
  // end is read.
  for (int k = 0; k <= index; ++k) {
    if (table[k] == nullptr) return nullptr;
  }
  return table[index];
}

int ModeTableCount() {
  int n = 0;
  while (n < kModeTableMax && ModeTableRow(n) != nullptr) ++n;
  return n;
}

uint32_t ModeTag(const EntryModeRecord* mode) {
  if (mode == nullptr) return 0;
  // The first tag character goes into the top byte, so "Ab12" becomes 0x41623132. The casts to
  // uint8_t keep a negative char from spreading its sign into the other bytes.
  return (static_cast<uint32_t>(static_cast<uint8_t>(mode->tag[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(mode->tag[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(mode->tag[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(mode->tag[3]));
}

// ---- Mode calls ----

int ModeCallKey(TextEntry* e, uint32_t code) {
  const EntryModeRecord* m = EntryGetMode(e);
  if (m == nullptr || m->key == nullptr) return 0;
  // The key function is a separate member and not a slot, so the state and call-out handling of
  // CallSlot is repeated here.
  return static_cast<int>(WithState(e, [&](void* state) -> intptr_t {
    if (m->reserved != 0) return BrowserCallOut(true, [&] { return m->key(e, state, static_cast<int>(code)); });
    return m->key(e, state, static_cast<int>(code));
  }));
}

int ModeCallChar(TextEntry* e, const char* character) {
  const EntryModeRecord* m = EntryGetMode(e);
  if (m == nullptr || m->slots[kSlotChar] == nullptr) return 0;
  return static_cast<int>(CallSlot(e, m, kSlotChar, reinterpret_cast<intptr_t>(character), true));
}

uint16_t ModeCallQuery(TextEntry* e, uint16_t value) {
  const EntryModeRecord* m = EntryGetMode(e);
  if (m == nullptr || m->slots[kSlotQuery] == nullptr) return 0;
  return static_cast<uint16_t>(CallSlot(e, m, kSlotQuery, value, false));
}

int ModeCallEnter(TextEntry* e) {
  const EntryModeRecord* m = EntryGetMode(e);
  if (m == nullptr) return 0;
  // A mode without this slot counts as entered, while an entry without a mode does not.
  if (m->slots[kSlotEnter] == nullptr) return 1;
  return CallSlot(e, m, kSlotEnter, 0, false) != 0 ? 1 : 0;
}

void ModeCallLeave(TextEntry* e) {
  const EntryModeRecord* m = EntryGetMode(e);
  if (m != nullptr && m->slots[kSlotLeave] != nullptr) CallSlot(e, m, kSlotLeave, 0, false);
}

void ModeCallCommit(TextEntry* e) {
  const EntryModeRecord* m = EntryGetMode(e);
  if (m != nullptr && m->slots[kSlotCommit] != nullptr) CallSlot(e, m, kSlotCommit, 0, false);
}

int16_t ModeCallInfo(TextEntry* e, EntryLabels* labels, int n, int16_t* icon) {
  const EntryModeRecord* m = EntryGetMode(e);
  if (m == nullptr) {
    if (icon != nullptr) *icon = kModeNoIcon;
    return 0;
  }
  if (m->slots[kSlotInfo] == nullptr) return ModeInfoDefault(e, m, labels, n, icon);
  const auto* dev = reinterpret_cast<const DevModeLabels*>(CallSlot(e, m, kSlotInfo, n, false));
  if (dev != nullptr) {
    if (icon != nullptr) *icon = static_cast<int16_t>(dev->icon);
    if (labels != nullptr && n > 0) {
      CopyLabel(labels->text[0], dev->first);
      // A device record with a single label shows it in both places.
      CopyLabel(labels->text[1], dev->count >= 2 ? dev->second : dev->first);
    }
  }
  // Returned whether or not the slot supplied labels.
  return static_cast<int16_t>(m->indicators[0]);
}

int ModeCallUpdate(TextEntry* e) {
  const EntryModeRecord* m = EntryGetMode(e);
  if (m == nullptr || m->slots[kSlotUpdate] == nullptr) return 0;
  return CallSlot(e, m, kSlotUpdate, 0, false) != 0 ? 1 : 0;
}

uint16_t ModeCallFlags(TextEntry* e) {
  const EntryModeRecord* m = EntryGetMode(e);
  if (m == nullptr) return 0;
  if (m->slots[kSlotFlags] == nullptr) return m->flags;
  return static_cast<uint16_t>(CallSlot(e, m, kSlotFlags, 0, false));
}

// ---- Defaults ----

int16_t ModeInfoDefault(TextEntry* e, const EntryModeRecord* mode, EntryLabels* labels, int n, int16_t* icon) {
  const int32_t state = EntryGetShiftState(e);
  // The state indexes the indicator and icon arrays, so anything outside 0 to 2 is turned away
  // first.
  if (state < 0 || state > 2) {
    if (icon != nullptr) *icon = kModeNoIcon;
    return 0;
  }
  const uint16_t id = mode->indicators[state];
  if (icon != nullptr) *icon = static_cast<int16_t>(mode->icons[state]);
  // Fills only the second label; the first keeps what the caller put there.
  if (n > 0 && id != 0 && labels != nullptr) CopyLabel(labels->text[1], KitText(id).c_str());
  return static_cast<int16_t>(id);
}

uint16_t EntryModeAllowed(TextEntry* e, uint32_t*, const EntryModeRecord* mode, int32_t) {
  const FieldTypeDesc* t = EntryGetFieldType(e);
  if (t == nullptr || mode == nullptr) return 0;
  // Any shared bit is enough, and the answer is the field type's whole flag set, not the overlap:
  // 0x003e against a mode with 0x0002 gives 0x003e.
  return (t->flags & mode->flags) != 0 ? t->flags : 0;
}

int TypeValidateAll(TextEntry*, uint32_t*, const char*) { return 1; }

int EntryNoopCB(TextEntry*, uint32_t*, const EntryEvent*, uint16_t*) { return 0; }

void TextCopyCut(uint16_t size, char* out, const char* text, int* cursorOut, int cursorIn) {
  if (size == 0 || out == nullptr) return;
  const size_t n = text != nullptr ? strnlen(text, size - 1u) : 0;
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
  // Keeps the cursor inside the copied part. With size 5, "abcdefg" becomes "abcd" and a cursor of
  // 6 becomes 4.
  if (cursorOut != nullptr) *cursorOut = std::clamp(cursorIn, 0, static_cast<int>(n));
}

void FieldTypeCopyText(TextEntry*, uint32_t*, uint16_t size, char* out, const char* text, int* cursorOut,
                       int cursorIn) {
  TextCopyCut(size, out, text, cursorOut, cursorIn);
}

void TypeNotifyCount(TextEntry* e, uint32_t*) {
  e->full = e->maxChars >= 0 && e->charCount >= e->maxChars ? 1 : 0;
  e->acceptable = e->charCount > 0 || e->createMode != 0 ? 1 : 0;
}

int EntryFormatClassAtCursor(TextEntry* e) {
  // The type is recognised by its address, so typeData is read as a mask only when it was laid out
  // as one.
  if (EntryGetFieldType(e) != &formatTypeDesc) return 0;
  return ClassAtCursor(e, e->typeData);
}

// Accepts class letters, backslash-escaped literals and, at the end only, a count or star followed
// by one class letter. Anything else discards the partial result, stores an unlimited M and
// returns 0.
int FormatMaskParse(const char* format, FormatMask* out) {
  std::memset(out, 0, sizeof *out);
  auto fallback = [&] {
    std::memset(out, 0, sizeof *out);
    out->classes[0] = kClassAnyUpperStart;
    out->repeat = -1;
    out->single = kClassAnyUpperStart;
    return 0;
  };
  if (format == nullptr || format[0] == '\0') return fallback();
  // One slot is held back for a repeated class, which is stored at index length even when the
  // fixed positions are full.
  const size_t maxPositions = sizeof out->classes - 1;
  size_t lit = 0;
  int length = 0;
  for (const char* p = format; *p != '\0';) {
    if (*p == '*' || (*p >= '0' && *p <= '9')) {
      int repeat = -1;
      if (*p == '*') {
        ++p;
        if (*p >= '0' && *p <= '9') return fallback();
      } else {
        repeat = 0;
        while (*p >= '0' && *p <= '9') {
          repeat = repeat * 10 + (*p - '0');
          // Checked after each digit, so a long number is rejected before it can overflow.
          if (repeat > kEntryMaxChars) return fallback();
          ++p;
        }
        if (*p == '*' || repeat == 0) return fallback();
      }
      const int cls = ClassOf(*p);
      // Nothing may follow the repeated class: "2N" is accepted and "2NA" falls back.
      if (cls == 0 || p[1] != '\0') return fallback();
      out->classes[length] = static_cast<uint8_t>(cls);
      out->repeat = static_cast<int16_t>(repeat);
      break;
    }
    if (static_cast<size_t>(length) >= maxPositions) return fallback();
    if (*p == '\\') {
      // The escaped character may be any character, including a digit, a star or a class letter,
      // and may span several bytes.
      ++p;
      if (*p == '\0') return fallback();
      const uint16_t n = std::max<uint16_t>(D().DevITextCharLen(p), 1);
      if (std::strlen(p) < n || lit + n + 1 > sizeof out->literals) return fallback();
      std::memcpy(out->literals + lit, p, n);
      lit += n;
      out->classes[length++] = kClassLiteral;
      p += n;
      continue;
    }
    const int cls = ClassOf(*p);
    if (cls == 0) return fallback();
    out->classes[length++] = static_cast<uint8_t>(cls);
    ++p;
  }
  out->literals[lit] = '\0';
  out->length = static_cast<uint16_t>(length);
  const int slots = length + (out->repeat != 0 ? 1 : 0);
  if (slots == 0) return fallback();
  uint8_t single = 0;
  bool mixed = false;
  for (int k = 0; k < slots; ++k) {
    const uint8_t c = out->classes[k];
    if (c == kClassDigit || c == kClassNoLetter) out->numeric = 1;
    // Literals do not count as a class, so a mask of brackets and N positions still has the single
    // class N, while "NNA" is mixed and gets 0.
    if (c == kClassLiteral) continue;
    if (single == 0) {
      single = c;
    } else if (single != c) {
      mixed = true;
    }
  }
  out->single = mixed ? 0 : single;
  return 1;
}

// ---- Pointer vector ----

void PtrVecInit(PtrVec* v, uint16_t step) {
  // Allocates nothing; the first push creates the block. A step of 0 becomes 1, since otherwise
  // the vector could never grow.
  v->count = 0;
  v->capacity = 0;
  v->items = kNoMID;
  v->step = step > 0 ? step : 1;
}

int PtrVecPush(PtrVec* v, uint32_t item) {
  // The count is 16 bits wide, so a full vector refuses the item instead of wrapping to 0.
  if (v->count == 0xffff) return 0;
  if (v->items == kNoMID) {
    v->items = MemAllocMID(static_cast<uint32_t>(v->step) * 4u, 1);
    if (v->items == kNoMID) return 0;
    v->capacity = v->step;
  } else if (v->count >= v->capacity) {
    // Capacity is capped to fit 16 bits: 65530 with a step of 10 becomes 65535.
    const uint32_t capacity = std::min<uint32_t>(static_cast<uint32_t>(v->capacity) + v->step, 0xffff);
    // On failure the count and capacity stay unchanged and the item is not added.
    if (HZN32ResizeMID(v->items, capacity * 4u, 1) != 0) return 0;
    v->capacity = static_cast<uint16_t>(capacity);
  }
  // Fetched only after any resize, because resizing can move the block.
  uint32_t* items = static_cast<uint32_t*>(HZN32GetMIDData(v->items));
  items[v->count++] = item;
  return 1;
}

uint32_t PtrVecPop(PtrVec* v) {
  if (v->items == kNoMID || v->count == 0) return 0;
  const uint32_t item = static_cast<uint32_t*>(HZN32GetMIDData(v->items))[--v->count];
  // Gives up the block with the last item, which returns the vector to its initial state with the
  // step kept. The item was read beforehand, and a stored 0 looks the same as popping from an
  // empty vector.
  if (v->count == 0) {
    HZN32MemDecUseCount(v->items);
    v->items = kNoMID;
    v->capacity = 0;
  }
  return item;
}

uint32_t PtrVecGet(const PtrVec* v, uint16_t index) {
  if (v->items == kNoMID || index >= v->count) return 0;
  return static_cast<const uint32_t*>(HZN32GetMIDData(v->items))[index];
}

uint16_t PtrVecCount(const PtrVec* v) { return v->count; }
int PtrVecIsEmpty(const PtrVec* v) { return v->count == 0 ? 1 : 0; }

// Searches every item in turn. A result of 0 means either that the item was already present or
// that the push failed.
int PtrVecAddUnique(PtrVec* v, uint32_t item) {
  for (uint16_t k = 0; k < v->count; ++k) {
    if (PtrVecGet(v, k) == item) return 0;
  }
  return PtrVecPush(v, item);
}
