/*
 * Runs editable text fields: a record in one handle block, its text in a second, with the cursor
 * held as a byte offset while length limits count characters. An event for an active field goes to
 * the field type's key operation, then to the current input mode, and last to the built-in command
 * or a plain insertion. Functions that take a handle lock the record through EntryLock for their
 * own duration; those that take a record pointer expect it locked already. Edits set the changed
 * and redraw marks and tell the type through Notify. The default mode, the remembered mode and the
 * field with a pending character are shared by all fields.
 */
#include "handset_app/browser/entry/text_entry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/entry/entry_modes.h"

namespace {

// The engine's state across fields (one task, no locks).
int16_t g_defaultMode = -1;
// Carries a mode from one field to the next: EntryDestroy stores it and EntryCreate makes it the
// default again, if its row is still default-capable.
int16_t g_rememberedMode = -1;
// The field whose mode last received a key. EntryCycleTimeout has no other way to find its field,
// so EntryDestroy must clear this when that field goes.
HZN32MID g_cycleEntry = kNoMID;

const BrowserDevOps& D() { return browser_DevOps(); }

void Assert(bool ok, uint16_t line, const char* expression) {
  if (!ok) BrowserAssertFailed(kEntryFile, line, expression);
}

uint16_t CharLen(const char* p) { return D().DevITextCharLen(p); }

// The pointer holds until the next GrowBuffer, which may move the block; code that keeps a
// position across an insertion must keep it as an offset.
char* Buf(const TextEntry* e) { return static_cast<char*>(HZN32GetMIDData(e->text.get())); }

// Length in bytes, not characters. The scan is bounded by the capacity, and a missing buffer
// counts as empty.
int32_t Len(const TextEntry* e) {
  const char* b = Buf(e);
  return b != nullptr ? static_cast<int32_t>(strnlen(b, static_cast<size_t>(e->capacity) + 1)) : 0;
}

const FieldTypeDesc* Type(const TextEntry* e) { return e->fieldType.get(); }

void Notify(TextEntry* e) {
  const FieldTypeDesc* t = Type(e);
  if (t != nullptr && t->typeNotify != nullptr) t->typeNotify(e, e->typeData);
}

void Post(uint16_t eventClass, uint32_t code) { EventPostEx(eventClass, code, 0); }

// Grows the text buffer by at least the step; 1 when it grew.
int GrowBuffer(TextEntry* e, int32_t wanted) {
  const int32_t by = std::max(wanted, kEntryGrowStep);
  HZN32MID mid = e->text.get();
  // The text block is otherwise kept locked, so it has to be unlocked to be resized and locked
  // again whether or not the resize worked.
  HZN32UnlockMID(mid);
  // A failed growth is reported by the handles.
  const int failed = HZN32ResizeMID(mid, static_cast<uint32_t>(e->capacity + by), 1);
  HZN32LockMID(mid);
  if (failed != 0) return 0;
  // The capacity is read back from the handle instead of being computed, with one byte kept for
  // the terminator.
  e->capacity = static_cast<int32_t>(HZN32GetMIDSize(mid)) - 1;
  return 1;
}

// Bytes of a multi-byte character can't be told apart reliably going backwards, so the device's
// answer is accepted just when the character it names ends exactly at the given position.
// Otherwise the text is walked from its start. At the start itself the result is the start.
char* PrevChar(char* at, char* start) {
  if (at <= start) return start;
  const char* p = D().DevITextPrevChar(at, start);
  // The character found must end at `at`; else step forward by lengths.
  if (p != nullptr && p >= start && p < at && p + CharLen(p) == at) return const_cast<char*>(p);
  char* q = start;
  char* last = start;
  while (q < at && *q != '\0') {
    last = q;
    const uint16_t n = CharLen(q);
    // A zero length still moves one byte, which keeps the walk from standing still on bytes the
    // device can't measure.
    q += n > 0 ? n : 1;
  }
  return last;
}

// The bytes of one formatted text; the scratch is sized from the field.
struct Scratch {
  HZN32MID mid = kNoMID;
  char* data = nullptr;
  uint16_t size = 0;
  explicit Scratch(const TextEntry* e) {
    // A negative maximum means no limit and is sized as kEntryMaxChars. The present character
    // count can raise the figure, since a text may already be longer than a maximum set later.
    int32_t chars = e->maxChars < 0 || e->maxChars > kEntryMaxChars ? kEntryMaxChars : e->maxChars;
    chars = std::max(chars, static_cast<int32_t>(e->charCount));
    // Literals of a mask may show beside every typed character.
    uint32_t bytes = 4u * static_cast<uint32_t>(chars) * 2u + 1u + static_cast<uint32_t>(Len(e));
    // The type's format operation takes a 16-bit size, so the scratch stops at 65535 bytes. For
    // example, a maximum of 10 characters and a text of 12 bytes give 4 * 10 * 2 + 1 + 12 = 93.
    bytes = std::min<uint32_t>(bytes, 0xffffu);
    mid = MemAllocMID(bytes, 1);
    // When the allocation fails, data stays null and size 0. Users of the scratch must test data,
    // as Format does before it writes.
    if (mid != kNoMID) {
      data = static_cast<char*>(HZN32LockMID(mid));
      size = static_cast<uint16_t>(bytes);
      data[0] = '\0';
    }
  }
  ~Scratch() {
    if (mid != kNoMID) {
      HZN32UnlockMID(mid);
      HZN32FreeMID(mid);
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// Formats the text into the scratch; the cursor in it.
int Format(TextEntry* e, Scratch& s) {
  int cursor = 0;
  if (s.data == nullptr) return 0;
  const FieldTypeDesc* t = Type(e);
  if (t != nullptr && t->typeFormat != nullptr) {
    t->typeFormat(e, e->typeData, s.size, s.data, Buf(e), &cursor, e->cursor);
  } else {
    TextCopyCut(s.size, s.data, Buf(e), &cursor, e->cursor);
  }
  // Ends the text inside the scratch whatever the type's operation wrote; the size is at least 1
  // here, so the index is valid.
  s.data[s.size - 1] = '\0';
  return cursor;
}

static_assert(kHZN32MasterSlots < 0xffff, "a handle index fits the record's 16-bit self field");

}  // namespace

// No handle, or a lock that gives nothing, leaves a null record, so callers test get() before use.
EntryLock::EntryLock(HZN32MID entry) : mid_(entry), record_(nullptr) {
  if (mid_ != kNoMID) record_ = static_cast<TextEntry*>(HZN32LockMID(mid_));
}
EntryLock::~EntryLock() {
  if (record_ != nullptr) HZN32UnlockMID(mid_);
}

void TextEntryReset() {
  g_defaultMode = -1;
  g_rememberedMode = -1;
  g_cycleEntry = kNoMID;
}

// ---- Text operations ----

int32_t EntryCountChars(const char* text) {
  if (text == nullptr) return 0;
  int32_t count = 0;
  // A run of bytes that the device gives length 0 counts as one character: a letter, two such
  // bytes and a letter make 3.
  bool inZeroRun = false;
  for (const char* p = text; *p != '\0';) {
    const uint16_t n = CharLen(p);
    if (n == 0) {
      if (!inZeroRun) ++count;
      inZeroRun = true;
      ++p;
      continue;
    }
    inZeroRun = false;
    ++count;
    // Advancing byte by byte stops at the terminator when the last character is cut short, where
    // adding the whole length would run past the end.
    for (uint16_t k = 0; k < n && *p != '\0'; ++k) ++p;
  }
  return count;
}

// Gives the bytes taken by the first n characters, or by the whole text if it is shorter. With
// characters of 1, 3 and 1 bytes, n = 2 gives 4. The terminator is not counted.
int32_t TextBytesOfChars(const char* text, int32_t n) {
  if (text == nullptr) return 0;
  const char* p = text;
  for (int32_t k = 0; k < n && *p != '\0'; ++k) {
    const uint16_t len = CharLen(p);
    const uint16_t step = len > 0 ? len : 1;
    for (uint16_t b = 0; b < step && *p != '\0'; ++b) ++p;
  }
  return static_cast<int32_t>(p - text);
}

const char* TextSkipChars(const char* text, int32_t n) {
  if (text == nullptr || n <= 0) return text;
  return text + TextBytesOfChars(text, n);
}

// Counts the characters that begin before the position, so a position one byte into a leading
// 3-byte character gives 1. The count ends at the terminator even if the position lies beyond it.
int32_t EntryCharIndexOf(const char* text, const char* position) {
  if (text == nullptr || position == nullptr) return 0;
  int32_t count = 0;
  for (const char* p = text; p < position && *p != '\0'; ++count) {
    const uint16_t n = CharLen(p);
    if (n == 0) {
      Assert(false, __LINE__, "bytes");
      return count;
    }
    for (uint16_t b = 0; b < n && *p != '\0'; ++b) ++p;
  }
  return count;
}

// Packs the bytes of one character with the first byte highest: 0xC3 0xA9 becomes 0xC3A9. The
// result 0 stands for no character: null, empty, cut short or longer than four bytes.
uint32_t EntryCharToCode(const char* character) {
  if (character == nullptr) return 0;
  const uint16_t n = CharLen(character);
  if (n == 0 || n > 4) return 0;
  uint32_t code = 0;
  for (uint16_t k = 0; k < n; ++k) {
    if (character[k] == '\0') return 0;
    code = (code << 8) | static_cast<uint8_t>(character[k]);
  }
  return code;
}

// The reverse of EntryCharToCode. Leading zero bytes are dropped, so 0xC3A9 gives two bytes and a
// terminator, and code 0 gives an empty string. The buffer needs five bytes for a full four-byte
// code.
void EntryCodeToChar(uint32_t code, char* buffer) {
  int at = 0;
  bool started = false;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char byte = static_cast<char>((code >> shift) & 0xff);
    if (byte == 0 && !started) continue;
    started = true;
    buffer[at++] = byte;
  }
  buffer[at] = '\0';
}

// The result points at the space itself, or at the end or start of the text when there is none. In
// "go to it", forward from offset 2 steps over that space and stops at 5; backward from 5 stops at
// 2.
const char* TextFindWordBoundary(const char* start, const char* at, int forward) {
  if (start == nullptr || at == nullptr) return at;
  if (forward) {
    const char* p = at;
    if (*p != '\0' && D().DevITextIsSpace(p)) p += std::max<uint16_t>(CharLen(p), 1);
    while (*p != '\0' && !D().DevITextIsSpace(p)) p += std::max<uint16_t>(CharLen(p), 1);
    return p;
  }
  char* p = const_cast<char*>(at);
  char* s = const_cast<char*>(start);
  while (p > s) {
    char* q = PrevChar(p, s);
    if (D().DevITextIsSpace(q)) return q;
    p = q;
  }
  return start;
}

// Lengths above 65535 are reported as 65535 instead of wrapping to a small number.
uint16_t StrLen16(const char* text) {
  return text != nullptr ? static_cast<uint16_t>(strnlen(text, 0xffff)) : 0;
}

// ---- Lifecycle ----

HZN32MID EntryCreate(uint16_t creationFlags, uint32_t fieldTypeKey, const char* format, const char* name,
                     int16_t creatorValue1, int16_t creatorValue2, int16_t maxLength) {
  HZN32MID mid = MemAllocMID(sizeof(TextEntry), 1);
  if (mid == kNoMID) return kNoMID;
  HZN32MID textMid = MemAllocMID(kEntryInitialBytes, 1);
  if (textMid == kNoMID) {
    // The record block is given back if the text block can't be had, so the caller receives a
    // whole field or kNoMID.
    HZN32FreeMID(mid);
    return kNoMID;
  }
  TextEntry* e = static_cast<TextEntry*>(HZN32LockMID(mid));
  // Everything not set below starts at zero, including the cursor, the character count and the
  // active flag. A new field therefore ignores events, other than the activation class, until
  // EntryActivate.
  std::memset(e, 0, sizeof *e);
  // Record-level functions receive a bare pointer; this index lets EntryHandleOf get back to the
  // handle.
  e->self = static_cast<uint16_t>(HZN32MIDIndex(mid));
  e->creatorValues[0] = creatorValue1;
  e->creatorValues[1] = creatorValue2;
  e->maxChars = maxLength < 0 || maxLength > kEntryMaxChars ? kEntryMaxChars : maxLength;
  if (format != nullptr) e->format.set(MemNewStringMID(format));
  if (name != nullptr) e->name.set(MemNewStringMID(name));
  e->text.set(textMid);
  // This lock is held for the life of the field and released in EntryDestroy. That is why Buf can
  // fetch the data pointer without locking.
  char* text = static_cast<char*>(HZN32LockMID(textMid));
  text[0] = '\0';
  e->capacity = kEntryInitialBytes;
  e->redraw = 1;
  e->insertMode = 1;
  e->insertNext = 1;
  e->mode = -1;
  e->preferredMode = -1;
  // The resulting values are 0 for a field that must not be empty, 1 for one that may be, and 2
  // when kEntryEmptyUnsaid is also given. That second flag has no effect by itself.
  if ((creationFlags & kEntryMayBeEmpty) == 0) {
    e->createMode = 0;
  } else {
    e->createMode = (creationFlags & kEntryEmptyUnsaid) != 0 ? 2 : 1;
  }
  e->masked = (creationFlags & kEntryMasked) != 0 ? 1 : 0;
  e->flag100 = (creationFlags & kEntryFlag100) != 0 ? 1 : 0;
  e->creationFlags = creationFlags;
  const FieldTypeDesc* type = FieldTypeLookup(fieldTypeKey);
  e->fieldType.set(type);
  // A missing format makes the type start with "*M", while the record's own format stays unset and
  // EntryGetFormat returns null.
  if (type->typeInit != nullptr) type->typeInit(e, e->typeData, format != nullptr ? format : "*M");
  Notify(e);
  // The remembered mode becomes the default only if its row exists and carries
  // kModeDefaultCapable; otherwise row 0 is used. This must come before EntryChooseMode, which
  // reads the default.
  g_defaultMode = g_rememberedMode;
  const EntryModeRecord* remembered = ModeTableRow(g_defaultMode);
  if (g_defaultMode < 0 || remembered == nullptr || (remembered->flags & kModeDefaultCapable) == 0) g_defaultMode = 0;
  EntryChooseMode(e, 0, 0, 1, 0, creationFlags);
  e->preferredMode = e->mode;
  // Choosing a mode also enters it. It is left again here because the field isn't in use yet; the
  // mode index stays in the record, and EntryActivateMode can enter it later.
  ModeCallLeave(e);
  HZN32UnlockMID(mid);
  return mid;
}

HZN32MID EntryCreateSimple(int16_t creatorValue1, int16_t creatorValue2, int16_t maxLength) {
  return EntryCreate(0, 0, "*M", "Generic", creatorValue1, creatorValue2, maxLength);
}

void EntryDestroy(HZN32MID entry) {
  if (entry == kNoMID) return;
  {
    // The inner block ends this lock before the record itself is freed below.
    EntryLock lock(entry);
    TextEntry* e = lock.get();
    const EntryModeRecord* mode = EntryGetMode(e);
    if (mode != nullptr && (mode->flags & kModeDefaultCapable) != 0) {
      g_defaultMode = e->mode;
      g_rememberedMode = e->mode;
    }
    // The mode and the type are shut down while the record and its text still exist, since their
    // operations are handed the record.
    ModeCallLeave(e);
    const FieldTypeDesc* t = Type(e);
    if (t != nullptr && t->typeDestroy != nullptr) t->typeDestroy(e, e->typeData);
    HZN32MID text = e->text.get();
    if (text != kNoMID) {
      HZN32UnlockMID(text);
      HZN32FreeMID(text);
    }
    // Format and name are counted strings, so their use count is lowered instead of the blocks
    // being freed outright.
    HZN32MemDecUseCount(e->format.get());
    HZN32MemDecUseCount(e->name.get());
  }
  if (g_cycleEntry == entry) g_cycleEntry = kNoMID;
  HZN32FreeMID(entry);
}

int EntryActivate(HZN32MID entry) {
  EntryLock lock(entry);
  if (lock.get() != nullptr) lock.get()->active = 1;
  return 0;
}

void EntryDeactivate(HZN32MID entry) {
  EntryLock lock(entry);
  if (lock.get() != nullptr) lock.get()->active = 0;
}

// Enters or leaves the current mode without changing which one the field has, so turning it off
// and on returns to the same mode.
void EntryActivateMode(HZN32MID entry, int on) {
  EntryLock lock(entry);
  TextEntry* e = lock.get();
  if (e == nullptr || EntryGetMode(e) == nullptr) return;
  if (on) {
    ModeCallEnter(e);
  } else {
    ModeCallLeave(e);
  }
}

// Leaves the current mode just for the two tags compared here; other modes carry on. The mode
// index is kept, so the field still names the same mode.
void EntrySuspendTextMode(HZN32MID entry) {
  EntryLock lock(entry);
  TextEntry* e = lock.get();
  if (e == nullptr) return;
  const uint32_t tag = ModeTag(EntryGetMode(e));
  if (tag == kModeTagAlpha || tag == kModeTagPr) ModeCallLeave(e);
}

// ---- Text ----

int EntryValidateText(HZN32MID entry, const char* text) {
  EntryLock lock(entry);
  return EntryValidateTextRecord(lock.get(), text);
}

HZN32MID EntryHandleOf(const TextEntry* e) { return e != nullptr ? HZN32MIDFromIndex(e->self) : kNoMID; }

int EntryValidateTextRecord(TextEntry* e, const char* text) {
  if (e == nullptr) return 0;
  const FieldTypeDesc* t = Type(e);
  // The test after the assertion repeats it on purpose: if the assertion handler returns, the text
  // is refused instead of a null operation being called.
  Assert(t != nullptr, __LINE__, "td->pFieldTypeDesc != NULL");
  if (t == nullptr) return 0;
  Assert(t->typeValidateText != nullptr, __LINE__, "td->pFieldTypeDesc->typeValidateText != NULL");
  if (t->typeValidateText == nullptr) return 0;
  return t->typeValidateText(e, e->typeData, text);
}

// Puts nChars characters of the text at a position in the field's own buffer, inserting or
// overwriting. The cursor is not moved; callers step it afterwards. On a refusal the result is 0
// and the text is as before, though the buffer may have grown.
int EntryInsertText(TextEntry* e, char* at, const char* text, int nChars, int insert) {
  if (e == nullptr || text == nullptr || nChars <= 0) return 0;
  char* buf = Buf(e);
  const int32_t offset = static_cast<int32_t>(at - buf);
  Assert(offset >= 0, __LINE__, "bufCursorOffset >= 0");
  if (offset < 0) return 0;
  int32_t len = Len(e);
  if (offset > len) {
    Assert(false, __LINE__, "tailLen > 0 && bufferPos <= bufferEnd");
    return 0;
  }
  const int32_t nBytes = TextBytesOfChars(text, nChars);
  if (nBytes <= 0) return 0;
  if (insert && e->full) return 0;
  if (e->maxChars != -1) {
    // An insertion adds to the whole count, while overwriting replaces what follows the position,
    // so there only the characters before it count. With 5 of 5 characters used, overwriting the
    // last gives 4 + 1 = 5 and passes; inserting one gives 6 and is refused.
    const int32_t count = insert ? e->charCount : EntryCharIndexOf(buf, at);
    if (count + nChars > e->maxChars) return 0;
  }
  int32_t room = insert ? e->capacity - len : e->capacity - offset;
  // Room for the terminator is part of the test, and overwriting is judged as if nothing were
  // replaced. With capacity 20, length 18 and 2 new bytes, 18 + 2 + 1 = 21 calls for growth.
  if (nBytes >= room || len + nBytes + 1 > e->capacity) {
    if (!GrowBuffer(e, std::max(len + nBytes - e->capacity + 1, nBytes + 1))) return 0;
    // Growing may have moved the block, so the position is rebuilt from its offset.
    buf = Buf(e);
    at = buf + offset;
    room = insert ? e->capacity - len : e->capacity - offset;
    if (room <= nBytes) return 0;
  }
  if (insert) {
    // The tail includes the terminator. With length 5, offset 2 and one new byte, 4 bytes move
    // from 2 to 3; the ranges overlap, hence memmove.
    const int32_t tail = len - offset + 1;
    Assert(tail > 0, __LINE__, "tailLen > 0 && bufferPos <= bufferEnd");
    std::memmove(at + nBytes, at, static_cast<size_t>(tail));
    std::memcpy(at, text, static_cast<size_t>(nBytes));
    e->charCount = static_cast<uint16_t>(e->charCount + nChars);
  } else {
    const int32_t old = TextBytesOfChars(at, nChars);
    const int32_t tail = len - offset;
    // Counted before the copy below destroys the old characters. Overwriting 3 characters where 1
    // remains replaces one and adds two to the count.
    const int32_t tailChars = EntryCountChars(at);
    // Old and new characters can differ in bytes. Replacing a 1-byte character at offset 1 of a
    // 5-byte text with a 2-byte one moves the 4 bytes from 2, terminator included, to 3. When the
    // sizes match, nothing has to move.
    if (old != nBytes) {
      if (e->full && nChars > tailChars) return 0;
      if (room <= nBytes - old) return 0;
      std::memmove(at + nBytes, at + old, static_cast<size_t>(tail - old + 1));
    }
    std::memcpy(at, text, static_cast<size_t>(nBytes));
    if (nChars > tailChars) e->charCount = static_cast<uint16_t>(e->charCount + nChars - tailChars);
  }
  e->changed = 1;
  e->redraw = 1;
  Notify(e);
  const EntryModeRecord* mode = EntryGetMode(e);
  // A one-insert mode is not stored as preferred here, so the reset can go back to the mode of the
  // last ordinary insertion. Other modes become the preferred one, and also the shared default if
  // their row allows it.
  if (mode != nullptr && (mode->flags & kModeOneInsert) != 0) {
    EntryResetMode(e);
  } else {
    e->preferredMode = e->mode;
    if (mode != nullptr && (mode->flags & kModeDefaultCapable) != 0) g_defaultMode = e->mode;
  }
  return 1;
}

// Removes up to n characters from the position on and closes the gap. Neither the cursor nor the
// type's notification is handled here; EntryHandleCommand does both after the call. A position at
// or past the end gives 0.
int EntryDeleteChars(TextEntry* e, char* at, int n) {
  if (e == nullptr || at == nullptr) return 0;
  char* buf = Buf(e);
  if (at < buf || at >= buf + Len(e) || *at == '\0') return 0;
  n = std::min<int>(n, e->charCount);
  if (n <= 0) return 0;
  const int32_t bytes = TextBytesOfChars(at, n);
  // The removed count is taken as a difference before the bytes move, so it is right even when
  // fewer than n characters were left.
  const int32_t removed = EntryCountChars(at) - EntryCountChars(at + bytes);
  std::memmove(at, at + bytes, std::strlen(at + bytes) + 1);
  e->charCount = static_cast<uint16_t>(std::max<int32_t>(0, e->charCount - removed));
  if (e->maxChars < 0 || e->charCount < e->maxChars) e->full = 0;
  e->changed = 1;
  e->redraw = 1;
  return 1;
}

// Clears in stages, one for each call. The scheme followed by a.b is cut after its first dot, then
// to the bare scheme, then to nothing; a.b without a scheme becomes "a." and then nothing. The
// result is 0 when there was nothing to clear.
int EntryClearUrl(TextEntry* e, char* start, int n) {
  if (e == nullptr) return 0;
  char* text = start != nullptr ? start : Buf(e);
  (void)n;
  if (text[0] == '\0') return 0;
  static const char kHttp[] = "http://";
  const size_t httpLen = sizeof kHttp - 1;
  const char* dot = std::strchr(text, '.');
  if (std::strcmp(text, kHttp) == 0) {
    text[0] = '\0';
  } else if (dot != nullptr && dot[1] != '\0') {
    text[dot - text + 1] = '\0';
  } else if (std::strncmp(text, kHttp, httpLen) == 0) {
    text[httpLen] = '\0';
  } else {
    text[0] = '\0';
  }
  // The count is taken over the whole buffer, since the start given may lie inside it.
  e->charCount = static_cast<uint16_t>(EntryCountChars(Buf(e)));
  if (e->maxChars < 0 || e->charCount < e->maxChars) e->full = 0;
  e->changed = 1;
  e->redraw = 1;
  return 1;
}

void EntryReplaceText(HZN32MID entry, const char* text) {
  EntryLock lock(entry);
  TextEntry* e = lock.get();
  if (e == nullptr) return;
  char* buf = Buf(e);
  // The field is emptied first so that a full mark or an old count can't make EntryInsertText
  // refuse the new text. The source must therefore not point into this field's own buffer.
  buf[0] = '\0';
  e->charCount = 0;
  e->full = 0;
  if (text != nullptr && text[0] != '\0') {
    const size_t len = std::strlen(text);
    // A text that fits is copied straight in; a longer one takes the insertion path, which can
    // grow the buffer. If that growth fails, the field stays empty.
    if (len < static_cast<size_t>(e->capacity)) {
      // Cut at a character boundary within the maximum.
      const int32_t keep = e->maxChars < 0 ? static_cast<int32_t>(len) : TextBytesOfChars(text, e->maxChars);
      std::memcpy(buf, text, static_cast<size_t>(keep));
      buf[keep] = '\0';
      e->charCount = static_cast<uint16_t>(EntryCountChars(buf));
    } else {
      int32_t chars = EntryCountChars(text);
      if (e->maxChars >= 0) chars = std::min(chars, e->maxChars);
      EntryInsertText(e, buf, text, chars, 1);
    }
  }
  Notify(e);
  e->changed = 1;
  EntryResetCursor(e, 1);
}

int EntrySetText(HZN32MID entry, const char* text) {
  // Null or empty text is refused with the field untouched, so this call can't be used to clear
  // it.
  if (text == nullptr || text[0] == '\0') return 0;
  {
    EntryLock lock(entry);
    TextEntry* e = lock.get();
    if (e == nullptr) return 0;
    e->redraw = 1;
    e->changed = 1;
    if (!EntryValidateTextRecord(e, text)) {
      // Refused text doesn't empty the field here. A clear command is posted instead, and takes
      // effect when that event is handled.
      if (Buf(e)[0] != '\0') Post(kEntryEventKey, kEntryCmdClear);
      return 0;
    }
    const size_t len = std::strlen(text);
    // The output block has just the input's length plus a terminator, so the type's operation may
    // drop or change characters but not lengthen the text.
    HZN32MID out = MemAllocMID(static_cast<uint32_t>(len + 1), 1);
    if (out == kNoMID) return 0;
    char* o = static_cast<char*>(HZN32LockMID(out));
    const FieldTypeDesc* t = Type(e);
    int cursor = 0;
    if (t->typeSetText != nullptr) {
      t->typeSetText(e, e->typeData, static_cast<uint16_t>(std::min<size_t>(len + 1, 0xffff)), o, text, &cursor, 0);
    } else {
      TextCopyCut(static_cast<uint16_t>(std::min<size_t>(len + 1, 0xffff)), o, text, &cursor, 0);
    }
    o[len] = '\0';
    // This locks the same record a second time while the outer lock is held, so it relies on locks
    // of one handle nesting.
    EntryReplaceText(entry, o);
    HZN32UnlockMID(out);
    HZN32FreeMID(out);
  }
  return 1;
}

int EntryInsertString(HZN32MID entry, const char* text, int withSpace) {
  EntryLock lock(entry);
  return EntryInsertStringRecord(lock.get(), text, withSpace);
}

int EntryInsertStringRecord(TextEntry* e, const char* text, int withSpace) {
  // The text is validated as a whole before the first change. A later refusal, such as the maximum
  // being reached, returns 0 but leaves the characters already inserted in place.
  if (e == nullptr || text == nullptr || !EntryValidateTextRecord(e, text)) return 0;
  if (withSpace && Buf(e)[0] != '\0') {
    if (!EntryInsertText(e, EntryGetCursorPtr(e), " ", 1, EntryInsertsNext(e))) return 0;
    EntryStepCursor(e, 1);
  }
  for (const char* p = text; *p != '\0';) {
    const uint16_t n = std::max<uint16_t>(CharLen(p), 1);
    // Cursor and insert state are read again for each character, because an insertion can move the
    // buffer or change the mode, and choosing a mode resets insertNext.
    if (!EntryInsertText(e, EntryGetCursorPtr(e), p, 1, EntryInsertsNext(e))) return 0;
    EntryStepCursor(e, 1);
    for (uint16_t b = 0; b < n && *p != '\0'; ++b) ++p;
  }
  return 1;
}

HZN32MID EntryGetFormattedText(HZN32MID entry, int keepMask) {
  EntryLock lock(entry);
  TextEntry* e = lock.get();
  if (e == nullptr) return kNoMID;
  const int32_t masked = e->masked;
  // The mask is taken off just while the text is formatted, so the type's operation sees an
  // unmasked field; the old value is put back below.
  if (!keepMask) e->masked = 0;
  HZN32MID out = kNoMID;
  {
    Scratch s(e);
    Format(e, s);
    if (s.data != nullptr) out = DocMemAdoptMID(MemNewStringMID(s.data));
  }
  if (masked) {
    e->masked = masked;
    e->changed = 1;
  }
  return out;
}

HZN32MID EntryCopyText(HZN32MID entry) {
  EntryLock lock(entry);
  TextEntry* e = lock.get();
  return e != nullptr ? MemNewStringMID(Buf(e)) : kNoMID;
}

// Returns the cursor's place in the formatted text, which can differ from the byte offset when the
// type adds literals. The text itself is dropped with the scratch.
int EntryGetTextAndCursor(HZN32MID entry, int* insertNext) {
  EntryLock lock(entry);
  TextEntry* e = lock.get();
  if (e == nullptr) return 0;
  if (insertNext != nullptr) *insertNext = EntryInsertsNext(e);
  Scratch s(e);
  return Format(e, s);
}

char* EntryGetBuffer(TextEntry* e) { return e != nullptr ? Buf(e) : nullptr; }
char* EntryGetCursorPtr(TextEntry* e) { return e != nullptr ? Buf(e) + e->cursor : nullptr; }

// ---- Cursor ----

void EntrySetCursor(TextEntry* e, char* position) {
  if (e == nullptr) return;
  char* buf = Buf(e);
  // An unchanged position ends here, so it causes no redraw, mode check, shift reset or
  // notification.
  if (position == buf + e->cursor || position < buf) return;
  char* end = buf + Len(e);
  // A full field has no free place after its last character, so the cursor rests on that character
  // instead of behind it.
  if (position >= end) position = e->full ? PrevChar(end, buf) : end;
  e->cursor = static_cast<uint16_t>(position - buf);
  e->redraw = 1;
  // The modes a type accepts can depend on the cursor's position, so the current one is checked
  // again after the move.
  EntryCheckModeAllowed(e, e->changed);
  // A single shift ends with the move, while caps lock keeps it: state 1 becomes 0 and state 2
  // stays 2.
  if (!e->capsLock) e->shift = 0;
  Notify(e);
}

int EntryStepCursor(TextEntry* e, int forward) {
  if (e == nullptr) return 0;
  char* buf = Buf(e);
  char* at = buf + e->cursor;
  const uint16_t before = e->cursor;
  if (forward) {
    if (*at == '\0') return 0;
    char* next = at + TextBytesOfChars(at, 1);
    // When overwriting in a full field, the step off the last character is refused, in line with
    // where EntrySetCursor would put the cursor.
    if (!e->insertMode && e->full && *next == '\0') return 0;
    EntrySetCursor(e, next);
  } else {
    if (e->cursor == 0) return 0;
    EntrySetCursor(e, PrevChar(at, buf));
  }
  return e->cursor != before ? 1 : 0;
}

// Writes the cursor directly instead of through EntrySetCursor, so shift is kept. Moving to the
// end also recounts the characters, which EntryReplaceText relies on.
void EntryResetCursor(TextEntry* e, int toEnd) {
  if (e == nullptr) return;
  char* buf = Buf(e);
  if (toEnd) {
    e->charCount = static_cast<uint16_t>(EntryCountChars(buf));
    const int32_t len = Len(e);
    e->cursor = static_cast<uint16_t>(len);
    if (e->full && !e->insertMode && len > 0) e->cursor = static_cast<uint16_t>(PrevChar(buf + len, buf) - buf);
  } else {
    e->cursor = 0;
  }
  EntryCheckModeAllowed(e, 0);
  e->redraw = 1;
}

void EntryCursorToStart(HZN32MID entry) {
  EntryLock lock(entry);
  EntryResetCursor(lock.get(), 0);
}

void EntrySetCursorIndex(HZN32MID entry, int index) {
  EntryLock lock(entry);
  TextEntry* e = lock.get();
  if (e == nullptr) return;
  if (!e->masked) {
    // For an unmasked field the index is a byte offset into the raw text, held between 0 and its
    // length.
    EntrySetCursor(e, Buf(e) + std::clamp(index, 0, Len(e)));
    return;
  }
  int formatted = 0;
  {
    Scratch s(e);
    formatted = Format(e, s);
  }
  // For a masked field the index refers to the formatted text, so the cursor is stepped by the
  // difference: index 5 with a formatted cursor of 3 means two steps forward. Stepping ends early
  // at either end of the text.
  const bool forward = index > formatted;
  for (int k = std::abs(index - formatted); k > 0; --k) {
    if (!EntryStepCursor(e, forward ? 1 : 0)) break;
  }
}

// ---- Events and commands ----

int EntryHandleEventRecord(TextEntry* e, const EntryEvent& event) {
  if (e == nullptr) return 0;
  if (!e->active && event.eventClass != kEntryEventActivate) return 0;
  const FieldTypeDesc* t = Type(e);
  uint16_t errorText = kEntryTextInvalid;
  // The type decides first: -1 ends the event as not handled, 1 as handled, and 2 refuses it and
  // posts the error text. With 0 the event goes on to the mode.
  const int typeResult = t != nullptr && t->typeKey != nullptr ? t->typeKey(e, e->typeData, &event, &errorText) : 0;
  if (typeResult == -1) return 0;
  if (typeResult == 2) {
    Post(kEntryEventError, errorText);
    return 2;
  }
  if (typeResult == 1) return 1;
  if (event.eventClass == kEntryEventKey) {
    // This code is the notice EntryCommitPending posts, not a user's key, so it is taken here and
    // kept from the mode.
    if (event.code == kEntryCmdCommitted) return 1;
    // Set before the mode runs, so the field is already known if the mode leaves a character
    // pending for EntryCycleTimeout.
    g_cycleEntry = EntryHandleOf(e);
    const int r = ModeCallKey(e, event.code);
    return r != 0 ? r : EntryHandleCommand(e, event.code);
  }
  if (event.eventClass == kEntryEventChar) {
    char character[5];
    EntryCodeToChar(event.code, character);
    const int r = ModeCallChar(e, character);
    if (r != 0) return r;
    // The code must unpack to exactly one whole character. 0x4142 unpacks to "AB", counts 2 and is
    // refused with 2.
    if (EntryCountChars(character) != 1 || CharLen(character) != std::strlen(character)) {
      Assert(false, __LINE__, "numBytes == 1");
      return 2;
    }
    if (!EntryInsertText(e, EntryGetCursorPtr(e), character, 1, EntryInsertsNext(e))) return 2;
    EntryStepCursor(e, 1);
    return 1;
  }
  return typeResult;
}

int EntryHandleEvent(HZN32MID entry, const EntryEvent& event) {
  EntryLock lock(entry);
  return EntryHandleEventRecord(lock.get(), event);
}

// The result is 1 for a command carried out, 2 for one refused and 0 for a code not known here.
int EntryHandleCommand(TextEntry* e, uint32_t code) {
  char* buf = Buf(e);
  switch (code) {
    case kEntryCmdSpace:
      // Posted as a character event instead of being inserted, so the type and the mode get to
      // judge it like a typed character.
      Post(kEntryEventChar, static_cast<uint32_t>(' '));
      return 1;
    case kEntryCmdDelete: {
      if (e->cursor == 0 || buf[0] == '\0') {
        D().DevKeyLegal(static_cast<int>(kEntryCmdDelete), 0);
        Notify(e);
        return 1;
      }
      char* at = buf + e->cursor;
      // In insert mode, or at the end of the text, the character before the cursor goes; when
      // overwriting, the one under the cursor goes. The cursor ends where the deleted character
      // began.
      if (*at == '\0' || e->insertMode) at = PrevChar(at, buf);
      const int ok = EntryDeleteChars(e, at, 1);
      e->cursor = static_cast<uint16_t>(at - buf);
      e->redraw = 1;
      Notify(e);
      return ok ? 1 : 2;
    }
    case kEntryCmdClear: {
      int ok = 0;
      if (EntryIsUrlField(e)) {
        // An address field is cleared one stage at a time, so text may remain and the cursor goes
        // to its new end.
        ok = EntryClearUrl(e, buf, e->charCount);
        e->cursor = static_cast<uint16_t>(Len(e));
      } else if (buf[0] != '\0') {
        ok = EntryDeleteChars(e, buf, e->charCount);
        e->cursor = 0;
      }
      e->capsLock = 0;
      e->redraw = 1;
      Notify(e);
      return ok ? 1 : 2;
    }
    case kEntryCmdBack:
      return EntryStepCursor(e, 0) ? 1 : 2;
    case kEntryCmdForward: {
      // Moving forward at the end types a space, by way of the space command, unless the field is
      // full.
      if (buf[e->cursor] == '\0') {
        if (e->full) return 2;
        e->redraw = 1;
        Post(kEntryEventKey, kEntryCmdSpace);
        return 1;
      }
      return EntryStepCursor(e, 1) ? 1 : 2;
    }
    case kEntryCmdShift:
      // Steps through 0, 1 and 2 and back to 0: no shift, single shift, caps lock.
      EntrySetShiftState(e, (EntryGetShiftState(e) + 1) % 3);
      e->redraw = 1;
      Notify(e);
      return 1;
    default:
      return 0;
  }
}

// The mode settles its pending character first; then the cursor steps past it. The order matters
// because the character stays under the cursor until it is settled.
void EntryCommitPending(TextEntry* e, int notify) {
  if (e == nullptr) return;
  ModeCallCommit(e);
  EntryStepCursor(e, 1);
  if (notify) Post(kEntryEventKey, kEntryCmdCommitted);
  if (e->masked) e->changed = 1;
}

void EntryCycleTimeout(uint32_t, uint32_t) {
  Assert(g_cycleEntry != kNoMID, __LINE__, "TextCycleCBMID");
  if (g_cycleEntry == kNoMID) return;
  EntryLock lock(g_cycleEntry);
  EntryCommitPending(lock.get(), 1);
}

int EntryCommandAvailable(HZN32MID entry, uint32_t code) {
  EntryLock lock(entry);
  return EntryCommandAvailableRecord(lock.get(), code);
}

// Here 0 means not available. Clear with text present gives -1, the same as commands this function
// doesn't judge, so callers should compare with 0 and not test for a positive answer.
int EntryCommandAvailableRecord(TextEntry* e, uint32_t code) {
  if (e == nullptr) return -1;
  const char* buf = Buf(e);
  if (code == kEntryCmdDelete) {
    if (e->cursor == 0 && e->insertMode) return 0;
    return buf[0] != '\0' ? 1 : 0;
  }
  if (code == kEntryCmdClear) return buf[0] != '\0' ? -1 : 0;
  return -1;
}

// ---- Modes ----

const EntryModeRecord* EntryGetMode(const TextEntry* e) { return e != nullptr ? ModeTableRow(e->mode) : nullptr; }

uint16_t EntryGetTypeModeFlags(TextEntry* e) {
  const FieldTypeDesc* t = Type(e);
  if (t == nullptr || t->typeModeFlags == nullptr) return 0;
  return t->typeModeFlags(e, e->typeData, EntryGetMode(e), 1);
}

uint16_t EntryGetModeFlags(TextEntry* e) {
  if (EntryGetMode(e) == nullptr) return 0;
  return static_cast<uint16_t>(ModeCallFlags(e) & EntryGetTypeModeFlags(e));
}

void EntryCheckModeAllowed(TextEntry* e, int tryPreferred) {
  // Zero means the type accepts nothing of the current mode at this position, so another is
  // chosen; otherwise the mode is left alone.
  if (EntryGetTypeModeFlags(e) == 0) {
    EntryChooseMode(e, 0, tryPreferred, 0, 0, 0);
    Notify(e);
  }
}

int EntryTryMode(TextEntry* e, EntryTryState* state, int index) {
  Assert(index < 32, __LINE__, "(S16)(sizeof(long) * 8) > i");
  // The tried set is a 32-bit word with one bit for each row, which limits the usable rows to 0
  // through 31.
  if (index < 0 || index >= 32) return 0;
  const EntryModeRecord* mode = ModeTableRow(index);
  if (mode == nullptr) return 0;
  if ((state->tried & (1u << index)) != 0) return 0;
  state->tried |= 1u << index;
  // While a skip mark is set, candidates are passed over until the marked mode turns up, and the
  // next acceptable one wins. With mark 2 and rows offered as 0, 2, 3, row 0 is passed over, 2
  // clears the mark and 3 can be taken. This is how cycling finds the next mode.
  if (state->skip >= 0) {
    if (state->skip == index) state->skip = -1;
    return 0;
  }
  const FieldTypeDesc* t = Type(e);
  const uint16_t allowed = t != nullptr && t->typeModeFlags != nullptr ? t->typeModeFlags(e, e->typeData, mode, 0) : 0;
  if ((allowed & mode->flags) == 0) return 0;
  if (e->masked && (mode->flags & kModeMaskedOk) == 0) return 0;
  if (index != e->mode) {
    ModeCallLeave(e);
    e->mode = static_cast<int16_t>(index);
    // The old mode has already been left, so a failed entry leaves -1 until a later candidate
    // succeeds.
    if (!ModeCallEnter(e)) {
      e->mode = -1;
      return 0;
    }
  }
  return 1;
}

int EntryTryModes(TextEntry* e, EntryTryState* state, uint16_t mask, uint16_t value) {
  for (int k = 0; k < ModeTableCount(); ++k) {
    const EntryModeRecord* mode = ModeTableRow(k);
    // Rows are tried in table order. A value of 0 picks the rows that lack the masked flags.
    if ((mode->flags & mask) == value && EntryTryMode(e, state, k)) return 1;
  }
  return 0;
}

// Takes the first acceptable mode in a fixed order: hints, the preferred mode when asked for, the
// shared default, then groups of rows by flag. A mode is entered as part of being accepted.
void EntryChooseMode(TextEntry* e, int cycleFromCurrent, int tryPreferred, int preferDefaultCapable,
                     int preferSymbols, uint16_t hints) {
  if (e == nullptr) return;
  e->insertNext = 1;
  e->cycling = 0;
  EntryTryState st{0, static_cast<int16_t>(cycleFromCurrent ? e->mode : -1)};
  // Cycling needs two passes to wrap around. If the current mode is last in the order, the first
  // pass merely finds it and clears the mark; the second, with an empty tried set, starts again
  // from the top.
  for (int pass = 0; pass < 2; ++pass) {
    st.tried = 0;
    if ((hints & kEntryHintWord) && EntryTryModes(e, &st, kModeWord, kModeWord)) return;
    if ((hints & kEntryHintHiragana) && EntryTryModes(e, &st, kModeHiragana, kModeHiragana)) return;
    if ((hints & kEntryHintHankaku) && EntryTryModes(e, &st, kModeHankaku, kModeHankaku)) return;
    if ((hints & kEntryHintKatakana) && EntryTryModes(e, &st, kModeKatakana, kModeKatakana)) return;
    if ((hints & kEntryHintNumeric) && EntryTryModes(e, &st, kModeNumericHint, kModeNumericHint)) return;
    for (uint16_t h : {kEntryHintAlphabet, kEntryHintUpper, kEntryHintAa, kEntryHintT}) {
      if ((hints & h) && EntryTryModes(e, &st, kModeAlphabet, kModeAlphabet)) return;
    }
    if ((cycleFromCurrent || tryPreferred) && e->preferredMode >= 0 && EntryTryMode(e, &st, e->preferredMode)) return;
    if (g_defaultMode >= 0 && EntryTryMode(e, &st, g_defaultMode)) return;
    if (preferDefaultCapable) {
      if (EntryTryModes(e, &st, kModeDefaultCapable, kModeDefaultCapable)) return;
    } else if (preferSymbols) {
      // 0x0038 joins the symbol, digit and default-capable flags, so this takes symbol rows that
      // have neither of the other two.
      if (EntryTryModes(e, &st, 0x0038, kModeSymbols)) return;
    }
    // 0x0018 joins the digit and default-capable flags, so digit rows that are also
    // default-capable wait for the last group.
    if (EntryTryModes(e, &st, 0x0018, kModeDigits)) return;
    if (EntryTryModes(e, &st, kModeDefaultCapable, 0)) return;
    if (EntryTryModes(e, &st, kModeWeb, kModeWeb)) return;
    if (EntryTryModes(e, &st, kModeDefaultCapable, kModeDefaultCapable)) return;
    // The second pass reaches what the skip marker hid.
    st.skip = -1;
  }
  // If no row was accepted, row 0 is set without being entered, so the index is valid for table
  // lookups.
  if (e->mode < 0) e->mode = 0;
}

void EntryResetMode(TextEntry* e) { EntryChooseMode(e, 0, 1, 0, 0, 0); }

// Walks the modes by really switching the field through them and reading the labels of each.
// Without a name it lists or counts them and returns to the first mode; with a name it stays in
// the mode whose label matches. The result is 1 on success and 2 for an unknown name.
int EntryEnumModes(TextEntry* e, const char* name, int* count, int wantList, int16_t* icons, HZN32MID* labels,
                   uint16_t* flags, uint16_t hints) {
  if (e == nullptr) return 2;
  // On entry the count is the room in the caller's arrays, and on return it is the number listed.
  // It limits the walk's output just when a list is wanted.
  const int limit = count != nullptr ? *count : 0;
  int listed = 0;
  const int16_t start = e->mode;
  const int32_t insertNext = e->insertNext;
  const int32_t cycling = e->cycling;
  int result = name != nullptr ? 0 : 1;
  for (int guard = 0; guard < kModeTableMax; ++guard) {
    EntryLabels l{};
    int16_t icon = kModeNoIcon;
    ModeCallInfo(e, &l, 2, &icon);
    const FieldTypeDesc* t = Type(e);
    if (t != nullptr && t->typeInfo != nullptr) t->typeInfo(e, e->typeData, &l, 2, &icon);
    Assert(icon != kModeNoIcon, __LINE__, "icon != kModeNoIcon");
    if (e->mode >= 0) {
      if (name != nullptr) {
        if (std::strcmp(l.text[1], name) == 0) {
          result = 1;
          break;
        }
      } else if (listed < limit || !wantList) {
        if (wantList) {
          if (labels != nullptr) labels[listed] = DocMemAdoptMID(MemNewStringMID(l.text[1]));
          if (icons != nullptr) icons[listed] = icon;
          const EntryModeRecord* m = EntryGetMode(e);
          if (flags != nullptr) flags[listed] = m != nullptr ? m->flags : 0;
        }
        ++listed;
      }
    }
    const int16_t before = e->mode;
    EntryChooseMode(e, 1, 0, 0, 1, hints);
    // The walk ends when it comes back to its first mode or when no other mode can be reached.
    if (e->mode == start || e->mode == before) break;
  }
  if (name == nullptr) {
    if (count != nullptr) *count = listed;
    // Listing leaves the field in its mode.
    if (e->mode != start) {
      EntryTryState st{0, -1};
      // If the first mode can't be entered again, its index is still put back, so listing doesn't
      // change which mode the field names.
      if (!EntryTryMode(e, &st, start)) e->mode = start;
    }
    // Choosing a mode resets both of these, so they are put back to keep a pending character's
    // state across the listing.
    e->insertNext = insertNext;
    e->cycling = cycling;
    return 1;
  }
  if (result == 1) return 1;
  if (e->mode != start) {
    EntryTryState st{0, -1};
    if (!EntryTryMode(e, &st, start)) e->mode = start;
  }
  // These two names are looked at after the mode labels, so a mode with the same label wins. The
  // choice of overwrite is marked as explicit, and EntrySetInsertMode then has no effect until
  // "insert" is selected.
  if (std::strcmp(name, "overwrite") == 0) {
    e->insertMode = 0;
    e->explicitOverwrite = 1;
    return 1;
  }
  if (std::strcmp(name, "insert") == 0) {
    e->insertMode = 1;
    e->explicitOverwrite = 0;
    return 1;
  }
  return 2;
}

void EntryGetModeList(HZN32MID entry, int* count, int16_t* icons, HZN32MID* labels, uint16_t* flags) {
  EntryLock lock(entry);
  TextEntry* e = lock.get();
  // The creation flags serve as hints again, so the modes come in the order that the field was
  // first set up with.
  if (e == nullptr || EntryEnumModes(e, nullptr, count, 1, icons, labels, flags, e->creationFlags) != 1) {
    if (count != nullptr) *count = 0;
  }
}

int EntrySelectModeByName(HZN32MID entry, const char* name) {
  EntryLock lock(entry);
  return EntrySelectModeByNameRecord(lock.get(), name);
}

int EntrySelectModeByNameRecord(TextEntry* e, const char* name) {
  if (e == nullptr || name == nullptr) return 0;
  const int result = EntryEnumModes(e, name, nullptr, 0, nullptr, nullptr, nullptr, e->creationFlags);
  e->redraw = 1;
  // A masked field commits its pending character at once.
  if (e->masked && g_cycleEntry == EntryHandleOf(e) && e->cycling) EntryCommitPending(e, 1);
  return result == 1 ? 1 : 0;
}

uint32_t EntryGetModeTag(HZN32MID entry) {
  EntryLock lock(entry);
  return ModeTag(EntryGetMode(lock.get()));
}

int16_t EntryGetInfo(HZN32MID entry, char* out, int n, int16_t* icon) {
  EntryLock lock(entry);
  TextEntry* e = lock.get();
  if (e == nullptr) return -1;
  EntryLabels l{};
  int16_t ic = kModeNoIcon;
  const int16_t id = ModeCallInfo(e, &l, n, &ic);
  const FieldTypeDesc* t = Type(e);
  // The type is asked after the mode, so it can replace the mode's label and icon.
  if (t != nullptr && t->typeInfo != nullptr) t->typeInfo(e, e->typeData, &l, n, &ic);
  if (icon != nullptr) *icon = ic;
  if (out != nullptr && n > 0) {
    const char* label = l.text[1];
    if (label[0] == '\0' && e->createMode == 0 && e->acceptable == 0) label = "";
    // The label is cut to n - 1 bytes, which leaves room for the terminator in the caller's
    // buffer.
    const size_t len = strnlen(label, static_cast<size_t>(n) - 1);
    std::memcpy(out, label, len);
    out[len] = '\0';
  }
  return id;
}

int EntryModeUpdate(HZN32MID entry) {
  EntryLock lock(entry);
  return lock.get() != nullptr ? ModeCallUpdate(lock.get()) : 0;
}
int EntryModeQuery(HZN32MID entry) {
  EntryLock lock(entry);
  return lock.get() != nullptr ? ModeCallQuery(lock.get(), 1) : 0;
}
uint16_t EntryModeQuery2(HZN32MID entry) {
  EntryLock lock(entry);
  return lock.get() != nullptr ? ModeCallFlags(lock.get()) : 0;
}

// ---- Accessors ----

int32_t EntryGetShiftState(const TextEntry* e) {
  // Caps lock counts only together with shift, so a cleared shift reads as 0 whatever the other
  // flag holds.
  if (e == nullptr || !e->shift) return 0;
  return e->capsLock ? 2 : 1;
}
void EntrySetShiftState(TextEntry* e, int32_t state) {
  e->shift = state >= 1 ? 1 : 0;
  e->capsLock = state == 2 ? 1 : 0;
}
void EntrySetShift(TextEntry* e, int32_t shift) {
  e->shift = shift ? 1 : 0;
  // Turning shift off ends caps lock too, while turning it on leaves caps lock as it was.
  if (!shift) e->capsLock = 0;
}
// Both flags must agree: insertMode is the lasting setting, and insertNext can make the coming
// character overwrite.
int32_t EntryInsertsNext(const TextEntry* e) { return e != nullptr && e->insertMode && e->insertNext ? 1 : 0; }
void EntrySetInsertMode(TextEntry* e, int32_t insert) {
  if (!e->explicitOverwrite) e->insertMode = insert ? 1 : 0;
}
void EntrySetMaxLength(TextEntry* e, int32_t maxLength) {
  // Unlike in EntryCreate, a negative value is kept, and -1 lifts the limit in EntryInsertText.
  // Text already longer than the new maximum is not cut.
  e->maxChars = maxLength >= kEntryMaxChars ? kEntryMaxChars : maxLength;
}
// A limit in bytes, which in multi-byte text is reached with fewer characters.
int32_t EntryGetBufferLimit(const TextEntry* e) { return e->capacity - 1; }
int32_t EntryIsUrlField(const TextEntry* e) { return e != nullptr && (e->creationFlags & kEntryUrlField) != 0 ? 1 : 0; }
const FieldTypeDesc* EntryGetFieldType(const TextEntry* e) { return e != nullptr ? Type(e) : nullptr; }
void EntryInvalidate(TextEntry* e) {
  if (e != nullptr) e->redraw = 1;
}
void EntrySetExtent(TextEntry* e, int16_t a, int16_t b) {
  // Compared before the new values are stored, so setting the same extent again causes no redraw.
  if (e->extent[0] != a || e->extent[1] != b) e->redraw = 1;
  e->extent[0] = a;
  e->extent[1] = b;
}
const char* EntryGetFormat(const TextEntry* e) {
  // The pointer leads into the field's own string and must not be used after the field is
  // destroyed.
  return e != nullptr && e->format ? static_cast<const char*>(HZN32GetMIDData(e->format.get())) : nullptr;
}
const char* EntryGetName(const TextEntry* e) {
  return e != nullptr && e->name ? static_cast<const char*>(HZN32GetMIDData(e->name.get())) : nullptr;
}
uint32_t EntryGetModeWord(const TextEntry* e) { return e != nullptr ? e->modeData[7] : 0; }
