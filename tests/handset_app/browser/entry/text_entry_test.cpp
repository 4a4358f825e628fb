// The text entry engine over the handset's own entry modes and text calls:
// key sequences to text, cursor and mode label.
#include "handset_app/browser/entry/text_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/text_services.h"
#include "handset_app/WAP/wctr/ui_input_modes.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/entry/entry_modes.h"
#include "handset_app/browser/core/navbase/events.h"
#include "handset_app/eep/hfd/hfd_store.h"

namespace {

constexpr uint32_t kHeapBytes = 1024 * 1024;

// The one field under test, or kNoMID for none. It is a global because the UIHandleEvent lambda
// below captures nothing; Make replaces it and TearDown destroys it.
HZN32MID g_focus = kNoMID;
std::vector<uint32_t> g_errors;
std::vector<int> g_illegal;

class TextEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    area.assign(kHeapBytes / 4, 0);
    BrowserStart(area.data(), kHeapBytes, kKitRevisions);
    ASSERT_NE(browser_globals_ptr, nullptr);
    browser_early_globals.apiDepth = 1;
    // The handset's native set: UTF-8.
    uint8_t* block = hfd2_30ReadBlockNameInRamImage(kNativeCharsetBlock);
    ASSERT_NE(block, nullptr);
    block[0] = 0;
    block[1] = kSetUtf8;
    BrowserDevOps ops;
    ops.DevITextCharLen = DevITextCharLen;
    ops.DevITextPrevChar = DevITextPrevChar;
    ops.DevITextIsSpace = DevITextIsSpace;
    ops.DevITextIsDigit = DevITextIsDigit;
    ops.DevITextIsAlpha = DevITextIsAlpha;
    ops.DevITextToUpper = DevITextToUpper;
    ops.DevITextToLower = DevITextToLower;
    // Records just the keys reported with legal 0, so g_illegal lists the refused keys in the
    // order they came.
    ops.DevKeyLegal = [](int key, int legal) {
      if (!legal) g_illegal.push_back(key);
    };
    wctr_InputModesFill(&ops);
    browser_InstallDevOps(ops);
    TextEntryInstall();
    // The window manager's part: a focused field takes keys and characters.
    BrowserNeighbours n = browser_Neighbours();
    // Errors are logged even with no field focused. Keys and characters go to the focused field,
    // and its answer is flattened to 0 or 1, so a field's 2 reaches the caller as 1.
    n.UIHandleEvent = [](uint16_t eventClass, uint32_t code) -> int {
      if (eventClass == kEntryEventError) g_errors.push_back(code);
      if (g_focus == kNoMID || (eventClass != kEntryEventKey && eventClass != kEntryEventChar)) return 0;
      return EntryHandleEvent(g_focus, EntryEvent{eventClass, 0, code}) != 0 ? 1 : 0;
    };
    browser_InstallNeighbours(n);
    g_errors.clear();
    g_illegal.clear();
  }
  // The field goes before BrowserStop, while the browser memory holding its record is still up;
  // clearing g_focus keeps the next test from destroying a stale handle.
  void TearDown() override {
    if (g_focus != kNoMID) EntryDestroy(g_focus);
    g_focus = kNoMID;
    BrowserStop();
    browser_InstallNeighbours(BrowserNeighbours{});
    browser_InstallDevOps(BrowserDevOps{});
    BrowserEarlyGlobalsClear();
  }

  // Replaces the field of the previous call, so a test can call it in a loop without cleaning up.
  // The new field is made active and mode activation follows; EntryActivateMode needs the handle
  // that EntryCreate just gave.
  HZN32MID Make(uint16_t flags, uint32_t type, const char* format, int16_t maxLength) {
    if (g_focus != kNoMID) EntryDestroy(g_focus);
    g_focus = EntryCreate(flags, type, format, "f", 0, 0, maxLength);
    EntryActivate(g_focus);
    EntryActivateMode(g_focus, 1);
    return g_focus;
  }
  // Delivers posted events until a step answers non-zero. The bound of 100 steps keeps events that
  // post further events from hanging the test.
  static void Pump() {
    for (int k = 0; k < 100 && EventDispatchStep() == 0; ++k) {
    }
  }
  // Keys: a digit, '*' or '#' a key press; '.' the multi-tap timeout;
  // '<' '>' cursor back and forward; 'D' delete; 'C' clear; 'S' shift;
  // '_' the space command; "[name]" a mode chosen by its label.
  static int Keys(const std::string& keys) {
    // Keeps the answer of the last key or mode choice; '.' leaves it as it was, and an empty
    // sequence answers 0.
    int last = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
      const char c = keys[k];
      uint32_t code = 0;
      switch (c) {
        // Calls the timeout directly, so no clock is needed: after "2" the cursor is still on the
        // "a" at 0, after "2." it has passed it to 1.
        case '.': EntryCycleTimeout(0, 0); Pump(); continue;
        case '<': code = kEntryCmdBack; break;
        case '>': code = kEntryCmdForward; break;
        case 'D': code = kEntryCmdDelete; break;
        case 'C': code = kEntryCmdClear; break;
        case 'S': code = kEntryCmdShift; break;
        case '_': code = kEntryCmdSpace; break;
        case '[': {
          // In "[123]1" the bracket closes at index 4, the name is the 3 characters from index 1,
          // and k moves to 4 so that the loop goes on with "1". Each '[' must have its ']'.
          const size_t end = keys.find(']', k);
          last = EntrySelectModeByName(g_focus, keys.substr(k + 1, end - k - 1).c_str());
          k = end;
          continue;
        }
        // The cast through uint8_t keeps a byte above 127 from becoming a huge code by sign
        // extension.
        default: code = static_cast<uint8_t>(c);
      }
      last = EntryHandleEvent(g_focus, EntryEvent{kEntryEventKey, 0, code});
      Pump();
    }
    return last;
  }
  // Sends one whole UTF-8 character, packed into a single code, past the keypad's multi-tap. The
  // tests expect 1 for a character taken, 2 when the field is full and 0 when it is inactive.
  static int Char(const char* character) {
    const int r = EntryHandleEvent(g_focus, EntryEvent{kEntryEventChar, 0, EntryCharToCode(character)});
    Pump();
    return r;
  }
  // The string is copied out before the lock's destructor runs, so the result stays valid after
  // the field changes.
  static std::string Text() {
    EntryLock lock(g_focus);
    return EntryGetBuffer(lock.get());
  }
  // The text as the user sees it, with mask literals or stars, where Text gives the stored one.
  // The returned handle carries a use count that must be given back, and the copy is made before
  // that.
  static std::string Shown() {
    HZN32MID mid = EntryGetFormattedText(g_focus, 1);
    std::string s = mid != kNoMID ? static_cast<const char*>(HZN32GetMIDData(mid)) : "";
    DocMemDecUseCount(mid);
    return s;
  }
  // A byte offset into the buffer, not a character count: behind one accented letter of 2 bytes it
  // is 2.
  static int Cursor() {
    EntryLock lock(g_focus);
    return lock.get()->cursor;
  }
  static std::string Label() {
    char out[32];
    EntryGetInfo(g_focus, out, sizeof out, nullptr);
    return out;
  }
  // The raw record, with no lock held. The tests fetch it anew for each use and keep no pointer
  // across calls that may change the field.
  static TextEntry* Rec() { return static_cast<TextEntry*>(HZN32GetMIDData(g_focus)); }

  // The memory behind the browser heap, counted in 32-bit words; it has to stay in place until
  // BrowserStop has run.
  std::vector<uint32_t> area;
};

// Each case types a key sequence into a fresh field and checks text, cursor and label together,
// because a letter still being cycled is already in the text while the cursor has not yet moved
// past it.
TEST_F(TextEntryTest, MultiTapThroughTheDeviceModes) {
  struct Case {
    uint16_t flags;
    // Null leaves the choice of mask to the field.
    const char* format;
    const char* keys;
    const char* text;
    int cursor;
    const char* label;
  };
  // In "22.2" two presses give "b", the timeout commits it, and the next press starts an "a" at
  // offset 1. In "23" no timeout is needed, since a different key commits the letter before it.
  const Case cases[] = {
      // Lower-case letters (the alphabet hint never capitalises).
      {kEntryHintAlphabet, nullptr, "2", "a", 0, "abc"},
      {kEntryHintAlphabet, nullptr, "22", "b", 0, "abc"},
      {kEntryHintAlphabet, nullptr, "2.", "a", 1, "abc"},
      {kEntryHintAlphabet, nullptr, "22.2", "ba", 1, "abc"},
      {kEntryHintAlphabet, nullptr, "23", "ad", 1, "abc"},
      // The digit and the accented letters follow the letters of a key.
      {kEntryHintAlphabet, nullptr, "2222.", "2", 1, "abc"},
      {kEntryHintAlphabet, nullptr, "22222.", "\xc3\xa1", 2, "abc"},
      {kEntryHintAlphabet, nullptr, "33344455533.00000.", "file:", 5, "abc"},
      // Shift once, caps lock, off; a one-shot shift ends with the cursor move.
      {kEntryHintAlphabet, nullptr, "S", "", 0, "ABC"},
      {kEntryHintAlphabet, nullptr, "S2.2.", "Aa", 2, "abc"},
      {kEntryHintAlphabet, nullptr, "SS", "", 0, "+ALPHA"},
      {kEntryHintAlphabet, nullptr, "SS2.2.", "AA", 2, "+ALPHA"},
      {kEntryHintAlphabet, nullptr, "SSS", "", 0, "abc"},
      // An "M" format capitalises the start of the text.
      {0, nullptr, "", "", 0, "ABC"},
      {0, nullptr, "2.2.", "Aa", 2, "abc"},
      // Digits, then back to letters by name.
      {kEntryHintAlphabet, nullptr, "[123]123", "123", 3, "123"},
      {kEntryHintAlphabet, nullptr, "[123]1[abc]2.", "1a", 2, "abc"},
      // Editing: back, delete before the cursor, clear, forward posts a space.
      {kEntryHintAlphabet, nullptr, "2.3.<D", "d", 0, "abc"},
      {kEntryHintAlphabet, nullptr, "2.3.D", "a", 1, "abc"},
      {kEntryHintAlphabet, nullptr, "2.3.C", "", 0, "abc"},
      {kEntryHintAlphabet, nullptr, "2.>2.", "a a", 3, "abc"},
      {kEntryHintAlphabet, nullptr, "2._", "a ", 2, "abc"},
      // A numeric format opens in the numeric mode and shows no label.
      {0, "NNN", "123", "123", 2, ""},
  };
  for (const Case& c : cases) {
    Make(c.flags, 0, c.format, -1);
    Keys(c.keys);
    EXPECT_EQ(Text(), c.text) << c.keys;
    EXPECT_EQ(Cursor(), c.cursor) << c.keys;
    EXPECT_EQ(Label(), c.label) << c.keys;
  }
}

TEST_F(TextEntryTest, WebAddressFieldsOfferTheAddressMode) {
  struct Case {
    uint16_t flags;
    bool www;
  };
  // A masked field does not offer the address mode even when it is a web-address field.
  for (const Case& c : {Case{0, false}, Case{kEntryUrlField, true}, Case{kEntryUrlField | kEntryMasked, false}}) {
    Make(c.flags, 0, nullptr, -1);
    // Goes in as the room in the three arrays and comes back as the number of modes filled in.
    int count = 10;
    int16_t icons[10];
    HZN32MID labels[10] = {};
    uint16_t flags[10];
    EntryGetModeList(g_focus, &count, icons, labels, flags);
    bool www = false;
    for (int k = 0; k < count; ++k) {
      // The label's handle is released in a statement of its own, so this short circuit never
      // skips a release.
      www = www || std::strcmp(static_cast<const char*>(HZN32GetMIDData(labels[k])), "WWW") == 0;
      DocMemDecUseCount(labels[k]);
    }
    EXPECT_EQ(www, c.www) << c.flags;
    // Without this an empty list would pass as "no WWW mode".
    EXPECT_GT(count, 0);
  }
  // In a web-address field the address mode takes the keys.
  Make(kEntryUrlField | kEntryHintAlphabet, 0, nullptr, -1);
  EXPECT_EQ(EntrySelectModeByName(g_focus, "WWW"), 1);
  EXPECT_EQ(Label(), "WWW");
}

TEST_F(TextEntryTest, ClearInWebAddressFieldsKeepsTheLead) {
  Make(kEntryUrlField, 0, nullptr, -1);
  EXPECT_EQ(EntrySetText(g_focus, "http://www.example.com"), 1);
  const char* steps[] = {"http://www.", "http://", ""};
  for (const char* want : steps) {
    EXPECT_EQ(EntryHandleCommand(Rec(), kEntryCmdClear), 1);
    EXPECT_EQ(Text(), want);
    EXPECT_EQ(Cursor(), static_cast<int>(std::strlen(want)));
  }
  // With nothing left to clear the command answers 2 instead of 1.
  EXPECT_EQ(EntryHandleCommand(Rec(), kEntryCmdClear), 2);
}

TEST_F(TextEntryTest, MaxCharsCountsCharactersNotBytes) {
  // 2-, 3- and 4-byte characters count one each.
  Make(kEntryHintAlphabet, 0, nullptr, 3);
  // The three characters take 2 + 3 + 4 = 9 bytes, yet they fill a field of 3.
  EXPECT_EQ(Char("\xc3\xa9"), 1);
  EXPECT_EQ(Char("\xe2\x82\xac"), 1);
  EXPECT_EQ(Char("\xf0\x9f\x98\x80"), 1);
  EXPECT_EQ(Char("x"), 2);
  EXPECT_EQ(Text(), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(Rec()->charCount, 3);
  EXPECT_EQ(Rec()->full, 1);
  // A full field keeps the cursor on its last character; back over the
  // 3-byte character is one step.
  EXPECT_EQ(Cursor(), 5);
  // The cursor stood at 5, where the 4-byte character starts (2 + 3), and not at the end, 9. One
  // step back leads over 3 bytes to 2.
  EXPECT_EQ(EntryHandleCommand(Rec(), kEntryCmdBack), 1);
  EXPECT_EQ(Cursor(), 2);
  // A page's 2000 becomes 1024; the buffer grows past its 32 bytes.
  Make(kEntryHintAlphabet, 0, nullptr, 2000);
  EXPECT_EQ(Rec()->maxChars, 1024);
  // "a" and a 2-byte letter take turns: 512 * 1 + 512 * 2 = 1536 bytes for 1024 characters, which
  // is the size checked below.
  for (int k = 0; k < 1024; ++k) ASSERT_EQ(Char(k % 2 ? "\xc3\xa9" : "a"), 1) << k;
  EXPECT_EQ(Char("a"), 2);
  EXPECT_EQ(Rec()->charCount, 1024);
  EXPECT_EQ(Text().size(), 1536u);
  EXPECT_GE(Rec()->capacity, 1536);
}

TEST_F(TextEntryTest, OverwriteAppendsAtTheEndAndReplacesInTheMiddle) {
  Make(kEntryHintAlphabet, 0, nullptr, -1);
  EXPECT_EQ(EntrySetText(g_focus, "abc"), 1);
  EXPECT_EQ(EntrySelectModeByName(g_focus, "overwrite"), 1);
  // Asking for insertion has no effect while the overwrite mode is chosen: insertMode stays 0.
  EntrySetInsertMode(Rec(), 1);
  EXPECT_EQ(Rec()->insertMode, 0);
  EXPECT_EQ(Char("d"), 1);
  EXPECT_EQ(Text(), "abcd");
  EXPECT_EQ(Rec()->charCount, 4);
  // Puts the cursor on "b". The 2-byte letter typed next replaces that one byte, so the tail "cd"
  // has to shift while the character count stays 4.
  EntrySetCursor(Rec(), EntryGetBuffer(Rec()) + 1);
  EXPECT_EQ(Char("\xc3\xa9"), 1);
  // The literal is split because "c" and "d" are hex digits and would be read as part of the
  // escape before them.
  EXPECT_EQ(Text(), "a\xc3\xa9" "cd");
  EXPECT_EQ(Rec()->charCount, 4);
  // In overwrite mode delete takes the character under the cursor.
  EXPECT_EQ(Keys("D"), 1);
  EXPECT_EQ(Text(), "a\xc3\xa9" "d");
  // Delete at the start sounds the error tone.
  EntryCursorToStart(g_focus);
  // The key still counts as handled and answers 1; the refusal shows just in the key reported as
  // illegal.
  EXPECT_EQ(Keys("D"), 1);
  EXPECT_EQ(g_illegal, std::vector<int>{static_cast<int>(kEntryCmdDelete)});
}

// Typed characters are checked one by one against the mask. Literals are left out of the stored
// text and put in for display, up to the next open position: "\\(NN\\)" with "12" shows "(12",
// without the closing bracket.
TEST_F(TextEntryTest, FormatMasks) {
  struct Case {
    const char* format;
    const char* chars;  // typed one character at a time
    const char* stored;
    const char* shown;
    // The error events expected, in order. A character typed past the mask's end posts none, as
    // "1234" into "3N" shows.
    std::vector<uint32_t> errors;
  };
  const Case cases[] = {
      {"NNN", "1a23", "123", "123", {kEntryTextNumber}},
      {"NNNN", "12", "12", "12", {}},
      {"AAA", "b1c", "BC", "BC", {kEntryTextNoNumber}},
      {"aa", "Q", "q", "q", {}},
      {"NNN\\-NNNN", "1234567", "1234567", "123-4567", {}},
      {"\\(NN\\)", "12", "12", "(12", {}},
      {"3N", "1234", "123", "123", {}},
      {"*x", "AB", "ab", "ab", {}},
  };
  for (const Case& c : cases) {
    Make(0, 0, c.format, -1);
    // Cleared after Make, so errors posted while the field is built do not count.
    g_errors.clear();
    for (const char* p = c.chars; *p != '\0'; ++p) {
      const char one[2] = {*p, '\0'};
      Char(one);
    }
    EXPECT_EQ(Text(), c.stored) << c.format;
    EXPECT_EQ(Shown(), c.shown) << c.format;
    EXPECT_EQ(g_errors, c.errors) << c.format;
  }
  // A value is validated with its literals and stored without them.
  Make(0, 0, "NNN\\-NNNN", -1);
  EXPECT_EQ(EntrySetText(g_focus, "555-1234"), 1);
  EXPECT_EQ(Text(), "5551234");
  EXPECT_EQ(Rec()->acceptable, 1);
  // The letter stands where the mask wants a digit, so the whole value is refused.
  EXPECT_EQ(EntrySetText(g_focus, "55a-1234"), 0);
  EXPECT_EQ(EntryGetModeWord(Rec()), 1u);
  // A masked field shows stars.
  Make(kEntryMasked, 0, "*M", -1);
  EXPECT_EQ(EntrySetText(g_focus, "pw"), 1);
  EXPECT_EQ(Shown(), "**");
  EXPECT_EQ(EntryHandleCommand(Rec(), kEntryCmdDelete), 1);
  EXPECT_EQ(Text(), "p");
}

TEST_F(TextEntryTest, RefusedTextsAndInactiveFields) {
  Make(0, 0, "NNN", -1);
  EXPECT_EQ(EntrySetText(g_focus, "12"), 1);
  // An empty text changes nothing; one the mask refuses clears the field
  // through the posted clear command.
  EXPECT_EQ(EntrySetText(g_focus, ""), 0);
  EXPECT_EQ(Text(), "12");
  // The refusal is answered at once, but the text goes only when the posted clear command is
  // dispatched, hence the Pump before the check.
  EXPECT_EQ(EntrySetText(g_focus, "ab"), 0);
  Pump();
  EXPECT_EQ(Text(), "");
  // An inactive field takes no keys or characters.
  EntryDeactivate(g_focus);
  // An inactive field answers 0, which differs from the 2 of a full one.
  EXPECT_EQ(Char("1"), 0);
  EXPECT_EQ(Keys("1"), 0);
  EXPECT_EQ(Text(), "");
}

// A refused format must leave the mask with the same values that "*M" compiles to, so the failing
// rows check the fields too. A repeat has to come last and needs a count of 1 or more: "3NN" and
// "0N" fail.
TEST_F(TextEntryTest, FormatMaskCompiler) {
  struct Case {
    const char* format;
    int ok;
    // Positions outside the repeat, literals included: 2 for "\\-N", 0 for "3N".
    uint16_t length;
    // 0 for no repeat, the count for a limited one (3 for "3N"), -1 for one without limit.
    int16_t repeat;
    // Non-zero when one character class serves the whole mask; "AA*a" mixes two and gives 0.
    uint8_t single;
    uint8_t numeric;
  };
  const Case cases[] = {
      {"*M", 1, 0, -1, 8, 0}, {"NNN", 1, 3, 0, 2, 1},   {"3N", 1, 0, 3, 2, 1},  {"AA*a", 1, 2, -1, 0, 0},
      {"\\-N", 1, 2, 0, 2, 1}, {"", 0, 0, -1, 8, 0},      {"N*", 0, 0, -1, 8, 0}, {"*3N", 0, 0, -1, 8, 0},
      {"3*N", 0, 0, -1, 8, 0}, {"NQ", 0, 0, -1, 8, 0},    {"\\", 0, 0, -1, 8, 0}, {"3NN", 0, 0, -1, 8, 0},
      {"0N", 0, 0, -1, 8, 0},  {"99999N", 0, 0, -1, 8, 0},
  };
  for (const Case& c : cases) {
    FormatMask m;
    EXPECT_EQ(FormatMaskParse(c.format, &m), c.ok) << c.format;
    EXPECT_EQ(m.length, c.length) << c.format;
    EXPECT_EQ(m.repeat, c.repeat) << c.format;
    EXPECT_EQ(m.single, c.single) << c.format;
    EXPECT_EQ(m.numeric, c.numeric) << c.format;
  }
}

TEST_F(TextEntryTest, PhoneNumbersOpenInTheNumericMode) {
  Make(0, 1, nullptr, -1);
  EXPECT_EQ(Label(), "123");
  Keys("555");
  EXPECT_EQ(Text(), "555");
  // Changing the mode keeps the digits typed so far, and letters go on after them.
  EXPECT_EQ(EntrySelectModeByName(g_focus, "abc"), 1);
  Keys("2.");
  EXPECT_EQ(Text(), "555a");
}

TEST_F(TextEntryTest, CopyCutAndPointerVector) {
  char out[4];
  int cursor = -1;
  // With 4 bytes of room, 3 characters and the terminator fit, so the cursor at 5 is drawn back to
  // 3, the end of the cut text.
  TextCopyCut(sizeof out, out, "abcdef", &cursor, 5);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(cursor, 3);
  PtrVec v;
  // Five pushes follow a size of 2, so the vector has to grow.
  PtrVecInit(&v, 2);
  EXPECT_EQ(PtrVecPop(&v), 0u);
  for (uint32_t k = 1; k <= 5; ++k) EXPECT_EQ(PtrVecPush(&v, k), 1);
  EXPECT_EQ(PtrVecAddUnique(&v, 3), 0);
  EXPECT_EQ(PtrVecCount(&v), 5);
  EXPECT_EQ(PtrVecGet(&v, 4), 5u);
  // Reading past the end answers 0, as popping from an empty vector does, so a stored 0 could not
  // be told from a missing item.
  EXPECT_EQ(PtrVecGet(&v, 5), 0u);
  for (uint32_t k = 5; k >= 1; --k) EXPECT_EQ(PtrVecPop(&v), k);
  // Popping the last item also gives up the storage, and the vector is as if nothing had been
  // pushed.
  EXPECT_EQ(v.items, kNoMID);
  EXPECT_EQ(PtrVecPop(&v), 0u);
  EXPECT_EQ(PtrVecIsEmpty(&v), 1);
}

}  // namespace
