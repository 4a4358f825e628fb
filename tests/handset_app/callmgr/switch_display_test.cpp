// The switch display: cursor sequences, call-associated lines, the
// conference capture, the caller-name lookup, display control and the
// switch's date and time.
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/callmgr/terminal_charset.h"
#include "handset_app/hw/date/clk_date.h"
#include "handset_app/ids/message_ids.h"
#include "tests/handset_app/callmgr/callmgr_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds display elements from the switch to the call manager as raw bytes and checks the shared
// state they change: the 40-column line, the records' own lines, timers, the call log and the
// records sent to the router. Show passes one element, and helpers such as Home, Clear and Cat put
// its escape sequences and text together. The cursor and the line live on between elements, so
// most tests begin one with Clear or Home. Lamp and hook changes bring calls up and end them, and
// ending one writes its log entry.
class SwitchDisplay : public CallMgrTest {
 protected:
  void Show(const Bytes& b, bool utf8 = false) { CallMgr_VrkE3msg(b.data(), static_cast<int>(b.size()), utf8); }
  void Show(const std::string& s) { Show(Bytes(s.begin(), s.end())); }
  static std::u16string Line() {
    return std::u16string(reinterpret_cast<const char16_t*>(gv_CallMgr.switchDisplay), kCaFbLineUnits);
  }
  static std::u16string Units(const uint16_t* p, int n) {
    return std::u16string(reinterpret_cast<const char16_t*>(p), n);
  }
  // `s` may be at most 40 units long; the subtraction is unsigned and would wrap for a longer one.
  static std::u16string Padded(const std::u16string& s) { return s + std::u16string(kCaFbLineUnits - s.size(), u' '); }
  // Records of `id` sent to the router.
  int Count(uint16_t id) const {
    int n = 0;
    for (const Sent& s : On(kCallMgrQueueRouter)) {
      uint16_t v = 0;
      // The message id is the last field of the 8-byte header, at byte 6, so a record on this
      // queue must have at least 8 bytes.
      std::memcpy(&v, s.bytes.data() + 6, 2);
      n += v == id;
    }
    return n;
  }
  // Parameters are raw byte values, not digit characters: 0 here is the byte zero. The column is
  // left out and counts as 0.
  static Bytes Home() { return {0x1b, '[', 0, ';', 'H'}; }
  // Hides the fixture's Clear, which empties the captured messages; tests that mean that one write
  // CallMgrTest::Clear().
  static Bytes Clear() { return {0x1b, '[', 2, 'K'}; }
  static Bytes Cat(Bytes a, const std::string& s) {
    a.insert(a.end(), s.begin(), s.end());
    return a;
  }
};

TEST_F(SwitchDisplay, CursorSequences) {
  Show(Cat(Clear(), "HELLO WORLD"));
  EXPECT_EQ(Line(), Padded(u"HELLO WORLD"));
  CallMgrTest::Clear();
  Show(Clear());
  EXPECT_EQ(Line(), Padded(u""));
  EXPECT_EQ(Units(gv_CallMgr.ncaDisplay, kCaFbLineUnits), Padded(u""));
  EXPECT_EQ(gv_CallMgr.switchCursor, 0);
  // The empty line goes to the top line once.
  EXPECT_EQ(Count(APPI_CALL_USER_ALERT_IND), 1);
  // Row 0, column 5: three letters in columns 5 to 7.
  Show(Cat({0x1b, '[', 0, ';', 5, 'H'}, "ABC"));
  EXPECT_EQ(Line(), Padded(u"     ABC"));
  EXPECT_EQ(gv_CallMgr.switchCursor, 8);
  EXPECT_EQ(gv_CallMgr.digitsCursor, 8);
  // Erase to the end from the cursor, then erase to the cursor.
  Show(Cat({0x1b, '[', 0, ';', 6, 'H', 0x1b, '[', 0, 'K'}, ""));
  EXPECT_EQ(Line(), Padded(u"     A"));
  // Erasing to the cursor blanks columns 0 to 5 and leaves the cursor at column 0, where the Z
  // lands.
  Show(Cat({0x1b, '[', 0, ';', 5, 'H', 0x1b, '[', 1, 'K'}, "Z"));
  EXPECT_EQ(Line(), Padded(u"Z"));
  // A column past 39 and an unknown erase end the element.
  Show(Cat({0x1b, '[', 0, ';', 40, 'H'}, "Q"));
  EXPECT_EQ(Line(), Padded(u"Z"));
  Show(Cat({0x1b, '[', 3, 'K'}, "Q"));
  EXPECT_EQ(Line(), Padded(u"Z"));
  // An escape cut by the end of the element.
  Show(Bytes{0x1b, '[', 0, ';'});
  Show(Bytes{0x1b});
  EXPECT_EQ(Line(), Padded(u"Z"));
}

TEST_F(SwitchDisplay, CursorStopsAtLastColumn) {
  // Forty x fill columns 0 to 39. The 41st character, Y, overwrites the last one, because the
  // cursor does not move past 39.
  Show(Cat(Home(), std::string(41, 'x').replace(40, 1, "Y")));
  EXPECT_EQ(Line(), std::u16string(39, u'x') + u"Y");
  EXPECT_EQ(gv_CallMgr.switchCursor, 39);
}

TEST_F(SwitchDisplay, TerminalCharacters) {
  // Code 0xa9 gives the capital at the start of a word and the small letter inside one. The
  // literal is split so that the following letter a is not read as part of the hex escape.
  Show(Cat(Home(), "\xa9" "a \xa9" "\xa9 #\x7f"));
  const std::u16string nca = Units(gv_CallMgr.ncaDisplay, 8);
  EXPECT_EQ(nca, std::u16string(u"\u0106a \u0106\u0107 #\u2592"));
}

TEST_F(SwitchDisplay, Utf8Display) {
  Show(Cat(Home(), "a=Jos\xc3\xa9"), true);
  // The two bytes of the accented letter take one column: a, =, J, o and s fill 0 to 4, the letter
  // is at 5 and the cursor stops at 6.
  EXPECT_EQ(pCaFb[0].displayLine[5], 0xe9);
  EXPECT_EQ(gv_CallMgr.switchCursor, 6);
  // An illegal byte ends the element; what was written stays.
  Show(Cat(Home(), "AB\xff" "CD"), true);
  // AB replaced "a=" before the illegal byte; CD behind it was not written.
  EXPECT_EQ(Line().substr(0, 6), u"ABJos\u00e9");
  EXPECT_EQ(gv_CallMgr.switchCursor, 2);
}

TEST_F(SwitchDisplay, CallAssociatedLetters) {
  const struct {
    char letter;
    int record;
  } cases[] = {{'a', 0}, {'x', 23}, {'y', 24}, {'z', 25}, {'A', 26}, {'V', 47}, {'W', -1}, {'Z', -1}};
  for (const auto& c : cases) {
    CallMgr_ResetState();
    Show(Cat(Cat(Clear(), std::string(1, c.letter)), "=hello"));
    EXPECT_EQ(gv_CallMgr.displayCA, c.record) << c.letter;
    if (c.record >= 0) {
      EXPECT_EQ(Units(pCaFb[c.record].displayLine + 2, 5), u"hello") << c.letter;
    }
  }
}

TEST_F(SwitchDisplay, UnnamedRegistration) {
  CallMgr_EnterUnnamedRegi();
  Show(Cat(Clear(), "b=other"));
  // Only the letter a is taken while unnamed, and it stands for the unnamed record and not for
  // record 0.
  EXPECT_EQ(gv_CallMgr.displayCA, -1);
  Show(Cat(Clear(), "a=mine"));
  EXPECT_EQ(gv_CallMgr.displayCA, kCaFbUnnamed);
  EXPECT_EQ(Units(pCaFb[kCaFbUnnamed].displayLine + 2, 4), u"mine");
}

TEST_F(SwitchDisplay, CallEstablishedStartsTimer) {
  MakeCa(0);
  pCaFb[0].state = caActive;
  Show(Cat(Clear(), "a=1234"));
  // -1 is the state of a started timer. Four digits after "a=" reach column 5, which is enough.
  EXPECT_EQ(gv_CallMgr.callTimerState[0], -1);
  // A timer already shown is left running.
  pCaFb[0].callTimer[2] = 9;
  Show(Cat(Clear(), "a=12345"));
  EXPECT_EQ(pCaFb[0].callTimer[2], 9);
}

// A call placed here, its lamps active from the off-hook on: the switch
// writing the called number past column 5, or the inspect mode, starts
// its timer, and the call is logged as dialled with that number (not as a
// missed call).
TEST_F(SwitchDisplay, APlacedCallIsLoggedAsDialled) {
  for (const bool inspect : {false, true}) {
    SCOPED_TRACE(inspect ? "inspect mode" : "the number on the display");
    CallMgr_ResetState();
    log().logged.clear();
    log().missed = 0;
    MakeCa(0);
    CallMgr_SetHookState(1);
    Lamps(0, 7, 7);
    ASSERT_EQ(pCaFb[0].state, caActive);
    gv_CallMgr.selectedCA = 0;
    // The number in the log comes from these stored digits; the display line carries the word
    // "calling" as well.
    for (char16_t d : std::u16string(u"4712")) StoreDigit(0, d);
    if (inspect) CallMgr_DisplayControl(0x42);
    Show(Cat(Clear(), "a=4712 calling"));
    EXPECT_EQ(gv_CallMgr.callTimerState[0], -1);
    // Both lamps off end the call, and that is when it is logged.
    Lamps(0, 0, 0);
    ASSERT_EQ(log().logged.size(), 1u);
    EXPECT_EQ(log().logged[0].callType, kCallDialled);
    EXPECT_EQ(Units(log().logged[0].number, log().logged[0].numberLength), u"4712");
    EXPECT_EQ(log().missed, 0);
    CallMgr_SetHookState(0);
  }
}

// Dots and not blanks fill the line, since a line with blanks at its end would not count as full.
// `s` may be at most 40 characters long.
std::string FullLine(const std::string& s) { return s + std::string(40 - s.size(), '.'); }

TEST_F(SwitchDisplay, ConferenceCaptureEndsOnWrap) {
  CallMgr_StartConfCapture();
  // The switch repeats its list from the start, so seeing "one" again ends the capture. The repeat
  // is not stored, which leaves three lines.
  for (const char* l : {"one", "two", "three", "one"}) Show(Cat(Home(), FullLine(l)));
  EXPECT_FALSE(gv_CallMgr.confCapture);
  EXPECT_EQ(gv_CallMgr.confCount, 3);
  EXPECT_EQ(Count(APPI_CALL_CONF_DETAILS_CNF), 1);
  EXPECT_EQ(Units(gv_CallMgr.confLines[2], 5), u"three");
  EXPECT_EQ(gv_CallMgr.confLines[2][kCaFbLineUnits], 0);
}

TEST_F(SwitchDisplay, ConferenceCaptureKeepsTen) {
  CallMgr_StartConfCapture();
  // A line that is not full does not count.
  Show(Cat(Home(), "short"));
  for (int i = 0; i < 11; ++i) Show(Cat(Home(), FullLine("line" + std::to_string(i))));
  EXPECT_FALSE(gv_CallMgr.confCapture);
  EXPECT_EQ(gv_CallMgr.confCount, 10);
  EXPECT_EQ(Units(gv_CallMgr.confLines[9], 5), u"line9");
}

TEST_F(SwitchDisplay, DropSeekPressesDrop) {
  gv_CallMgr.buttonInfoReceived = true;
  // The seek needs a button to page with: record 5 is made the next-line button.
  gv_CallMgr.buttonType[5] = kFeatureConfNext;
  CallMgr_StartConfCapture();
  for (const char* l : {"one", "two", "one"}) Show(Cat(Home(), FullLine(l)));
  ASSERT_EQ(gv_CallMgr.confCount, 2);
  CallMgr_StartConfSeek(1, true);
  CallMgrTest::Clear();
  // Not the line sought, so the next-line button is pressed and the seek goes on.
  Show(Cat(Home(), FullLine("one")));
  EXPECT_TRUE(gv_CallMgr.dropSeek);
  Show(Cat(Home(), FullLine("two")));
  EXPECT_FALSE(gv_CallMgr.dropSeek);
  // The next-line button once, then fixed button 2 (code 4).
  std::vector<int> pushes;
  for (const Sent& s : On(kCallMgrQueueParse)) pushes.push_back(s.bytes[24]);
  EXPECT_EQ(pushes, (std::vector<int>{2 * 5 + 14, 4}));
}

// The logged name is never one of the switch's display words: it is the
// caller-name line's, else the phonebook's for the number, else none.
TEST_F(SwitchDisplay, LoggedNamesComeFromTheNameLineOrThePhonebook) {
  // ESC T is followed by four bytes: name column 2, name length 8, number column 12 and number
  // length 4.
  const std::string lookup("\x1bT\x02\x08\x0c\x04");
  struct Case {
    const char* what;
    bool dialled;
    std::vector<std::string> lines;  // after the clear; the first may ask for the caller's name
    const char16_t* phonebook;       // the other party's name there, or none
    const char16_t* logged;
  };
  const Case cases[] = {
      {"dialled, unknown", true, {"a=4712 calling", "a=4712 talk"}, nullptr, u""},
      {"dialled, in the phonebook", true, {"a=4712 calling", "a=4712 talk"}, u"Bo Lind", u"Bo Lind"},
      {"answered, unknown", false, {"a=4711", "a=4711 talk"}, nullptr, u""},
      {"answered, in the phonebook", false, {"a=4711", "a=4711 talk"}, u"Anna Berg", u"Anna Berg"},
      {"answered, the switch's name", false, {"a=CALLER    4711" + lookup, "a=4711 talk"}, nullptr, u"CALLER"},
      {"answered, a blank name field", false, {"a=          4711" + lookup, "a=4711 talk"}, nullptr, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallMgr_ResetState();
    log().logged.clear();
    log().phonebook.clear();
    const std::string number = c.dialled ? "4712" : "4711";
    if (c.phonebook != nullptr) log().phonebook[number] = c.phonebook;
    MakeCa(0);
    if (c.dialled) {
      CallMgr_SetHookState(1);
      Lamps(0, 7, 7);
      gv_CallMgr.selectedCA = 0;
      for (char d : number) StoreDigit(0, static_cast<char16_t>(d));
    } else {
      // An incoming call rings first and is answered after its first display line, so the lookup
      // happens while it rings. A dialled call is off hook from the beginning.
      Lamps(0, 4, 0);
    }
    Show(Cat(Clear(), c.lines[0]));
    if (!c.dialled) {
      CallMgr_SetHookState(1);
      Lamps(0, 7, 7);
    }
    // The second line carries the word "talk" where a name could stand; it must not reach the log.
    Show(Cat(Clear(), c.lines[1]));
    Lamps(0, 0, 0);
    ASSERT_EQ(log().logged.size(), 1u);
    const CaFbCallLog& e = log().logged[0];
    EXPECT_EQ(e.callType, c.dialled ? kCallDialled : kCallAnswered);
    EXPECT_EQ(Units(e.number, e.numberLength), std::u16string(number.begin(), number.end()));
    EXPECT_EQ(Units(e.name, e.nameLength), c.logged);
    CallMgr_SetHookState(0);
  }
}

TEST_F(SwitchDisplay, CallerNameLookup) {
  log().phonebook["4711"] = u"Anna Berg";
  MakeCa(0);
  // a=, the name field at 2 (8 long), the number at 12 (4 long).
  Show(Cat(Cat(Clear(), "a=CALLER    4711"), std::string("\x1bT\x02\x08\x0c\x04")));
  EXPECT_STREQ(gv_PhoneNumber, "4711");
  // The name may run up to the number: columns 2 to 11, 10 units, although its field is given as
  // 8. The nine letters are followed by one blank.
  EXPECT_EQ(Line().substr(0, 16), u"a=Anna Berg 4711");
  EXPECT_EQ(Units(pCaFb[0].log.name, 10), u"Anna Berg ");
  EXPECT_EQ(pCaFb[0].log.nameLength, 10);
  EXPECT_EQ(Units(pCaFb[0].log.number, 4), u"4711");
  // Not found: the line's own name stays.
  Show(Cat(Cat(Clear(), "a=CALLER    4712"), std::string("\x1bT\x02\x08\x0c\x04")));
  EXPECT_EQ(Units(pCaFb[0].log.name, 6), u"CALLER");
}

TEST_F(SwitchDisplay, CallerNameInTheLinesCharacters) {
  struct Case {
    std::u16string name;
    std::u16string shown;  // on the call screen, 8 units
    std::string line;      // the 8-bit line's name field
  };
  // The name is turned into the line's 8-bit codes, and the screen and the log show what those
  // codes read back as. A character without a code is therefore a question mark in both.
  const Case cases[] = {
      {u"Zo\u00eb", u"Zo\u00eb     ", "Zo\xe7     "},
      // Word-start capitals; the capital has no code inside a word, nor a
      // small letter whose code stands for a capital at a word start.
      {u"\u00d6d \u0160o", u"\u00d6d \u0160o   ", "\xef" "d \xe9o   "},
      {u"K\u00d6 \u0161", u"K? ?    ", "K? ?    "},
      {u"Li \u4e2d\u2592", u"Li ?\u2592   ", "Li ?\x7f   "},
  };
  MakeCa(0);
  for (const Case& c : cases) {
    log().phonebook["4711"] = c.name;
    Show(Cat(Cat(Clear(), "a=CALLER    4711"), std::string("\x1bT\x02\x08\x0c\x04")));
    std::string field;
    // Columns 2 to 9 are the 8-column name field.
    for (int k = 2; k < 10; ++k) field += static_cast<char>(gv_CallMgr.switchDisplay[k]);
    EXPECT_EQ(field, c.line);
    EXPECT_EQ(Units(pCaFb[0].log.name, 8), c.shown);
    EXPECT_EQ(Units(pCaFb[0].displayLine + 2, 8), c.shown);
  }
  // An extended line carries the name as it is.
  log().phonebook["4711"] = u"K\u00d6 \u4e2d";
  Show(Cat(Cat(Clear(), "a=CALLER    4711"), std::string("\x1bT\x02\x08\x0c\x04")), true);
  EXPECT_EQ(Units(pCaFb[0].log.name, 8), u"K\u00d6 \u4e2d    ");
}

// The two conversions have to be inverses for both word positions. Two codes giving the same
// character in one position would fail here, because just one of them can come back.
TEST(TerminalCharset, EveryShownCharacterWritesBackAsItsCode) {
  for (int ws = 0; ws < 2; ++ws) {
    for (int c = 0x20; c <= 0xFF; ++c) {
      const uint16_t u = CallMgr_TerminalCharToUcs2(static_cast<uint8_t>(c), ws != 0, false);
      // 0xFFFF marks a code that shows no character, so there is nothing to write back.
      if (u == 0xFFFF) continue;
      EXPECT_EQ(CallMgr_Ucs2ToTerminalChar(u, ws != 0), c) << std::hex << c << " " << ws;
    }
  }
  EXPECT_EQ(CallMgr_Ucs2ToTerminalChar(0xFFFF, false), kTerminalSubstitute);
  EXPECT_EQ(CallMgr_Ucs2ToTerminalChar(0x0A, false), kTerminalSubstitute);
}

TEST_F(SwitchDisplay, CallerNameLookupBounds) {
  // The phonebook entry has exactly the 28 digits that the cut below leaves, so the name is found
  // only if the cut is right.
  log().phonebook[std::string(28, '1')] = u"A name far longer than its field";
  MakeCa(0);
  std::memset(gv_PhoneNumber, 0, sizeof gv_PhoneNumber);
  // A name column of 40 changes nothing.
  Show(Cat(Cat(Clear(), "a=CALLER    4711"), std::string("\x1bT\x28\x08\x0c\x04")));
  EXPECT_EQ(gv_PhoneNumber[0], 0);
  // Fields past column 40 are cut; the number buffer keeps its bound.
  Show(Cat(Cat(Clear(), "a=N" + std::string(37, '1')), std::string("\x1bT\x02\x30\x0c\xff")));
  EXPECT_EQ(std::strlen(gv_PhoneNumber), 28u);
  EXPECT_EQ(Line().substr(2, 10), u"A name far");
  EXPECT_EQ(pCaFb[0].log.numberLength, 28);
  // Only call appearances look names up.
  std::memset(gv_PhoneNumber, 0, sizeof gv_PhoneNumber);
  // The letter y is record 24, which is no call appearance.
  Show(Cat(Cat(Clear(), "y=CALLER    4711"), std::string("\x1bT\x02\x08\x0c\x04")));
  EXPECT_EQ(gv_PhoneNumber[0], 0);
}

TEST_F(SwitchDisplay, LookupWhileRingingUpdatesRinger) {
  log().phonebook["4711"] = u"Anna";
  gv_CallMgr.ringRate = 11;
  // Puts a ringer state and value in place, which the lookup's update has to build on; the message
  // itself is cleared away below.
  CallMgr_SendRingerUpdateInd(11, 3);
  CallMgrTest::Clear();
  Show(Cat(Cat(Clear(), "a=CALLER    4711"), std::string("\x1bT\x02\x08\x0c\x04")));
  ASSERT_EQ(Count(APPI_CALL_RINGER_UPDATE_IND), 1);
  EXPECT_EQ(gv_CallMgr.lastRingerState, 0xFB);
  // The value 3 is kept from the earlier update, while the state is replaced.
  EXPECT_EQ(gv_CallMgr.lastRingerValue, 3);
}

TEST_F(SwitchDisplay, DisplayControl) {
  CallMgr_DisplayControl(0x42);
  EXPECT_FALSE(gv_CallMgr.normalDisplay);
  CallMgr_DisplayControl(0x01);  // not a display mode
  EXPECT_FALSE(gv_CallMgr.normalDisplay);
  CallMgr_DisplayControl(0x41);
  EXPECT_TRUE(gv_CallMgr.normalDisplay);
  // Inspect with three digits dialled off hook starts the call timer.
  MakeCa(0);
  gv_CallMgr.selectedCA = 0;
  for (char16_t d : std::u16string(u"123")) StoreDigit(0, d);
  // The digits alone start no timer; the inspect mode does, and it needs the phone off hook.
  CallMgr_StoreHookState(1);
  CallMgrTest::Clear();
  CallMgr_DisplayControl(0x42);
  EXPECT_EQ(gv_CallMgr.callTimerState[0], -1);
  EXPECT_EQ(Count(APPI_CALL_USER_ALERT_IND), 1);
  CallMgr_StoreHookState(0);
}

TEST_F(SwitchDisplay, FactoryResetSilencesUserAlert) {
  gv_FactoryResetMode = 0xFF;
  Show(Clear());
  EXPECT_EQ(Count(APPI_CALL_USER_ALERT_IND), 0);
  // The mode is a global outside the call manager's state, so it is put back for the tests that
  // follow.
  gv_FactoryResetMode = 0;
}

// The element is its identifier 7, the flags, then hour, minute, second, day, month and year, one
// byte each.
Bytes DateElement(uint8_t flags, std::vector<uint8_t> fields) {
  Bytes b(2 + fields.size());
  b[0] = 7;
  b[1] = flags;
  // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
  if (!fields.empty()) std::memcpy(b.data() + 2, fields.data(), fields.size());
  return b;
}

TEST_F(SwitchDisplay, DateAndTime) {
  const struct {
    uint8_t flags;
    const char16_t* text;
    std::pair<int, int> look;
  } cases[] = {
      {0x01, u"14:05   12/31/07", {0, 2}},
      {0x0D, u"14:05   07/12/31", {0, 1}},
      {0x05, u"14:05   31/12/07", {0, 0}},
      {0x00, u" 2:05pm 12/31/07", {1, 2}},
  };
  for (const auto& c : cases) {
    log().dateFormats.clear();
    CallMgrTest::Clear();
    const Bytes e = DateElement(c.flags, {14, 5, 0, 31, 12, 7});
    CallMgr_SetDateTime(e.data(), static_cast<int>(e.size()));
    EXPECT_EQ(Units(gv_CallMgr.timeText, 16), c.text) << int(c.flags);
    // Bit 0x80 is added to the stored flags, so the format is not zero even when the switch sends
    // flags of 0x00.
    EXPECT_EQ(gv_CallMgr.dateFormat, c.flags | 0x80);
    ASSERT_EQ(log().dateFormats.size(), 1u);
    EXPECT_EQ(log().dateFormats[0], c.look);
    EXPECT_EQ(gv_TimeFormat.load(), c.look.first);
    EXPECT_EQ(gv_DateFormat.load(), c.look.second);
    ASSERT_EQ(Count(0x1800), 1);
    const std::vector<uint8_t> m = On(kCallMgrQueueRouter)[0].bytes;
    ASSERT_EQ(m.size(), 16u);
    uint32_t packed = 0;
    std::memcpy(&packed, m.data() + 8, 4);
    // The two-digit year 7 is taken as 2007.
    EXPECT_EQ(packed, clk_Make(2007, 12, 31, 14, 5));
    // Bytes 2 and 4 lie in the sender and receiver fields of the kernel header.
    EXPECT_EQ(m[2], 27);
    EXPECT_EQ(m[4], 12);
  }
  EXPECT_TRUE(gv_CallMgr.timeKnown);
}

TEST_F(SwitchDisplay, DateAndTimeRefused) {
  const Bytes good = DateElement(1, {14, 5, 0, 31, 12, 7});
  CallMgr_SetDateTime(good.data(), static_cast<int>(good.size()));
  const std::u16string before = Units(gv_CallMgr.timeText, 16);
  CallMgrTest::Clear();
  // Each element breaks one rule: a field just past its range, a day or month of 0, a missing
  // year, or another identifier than 7.
  const Bytes cases[] = {
      DateElement(1, {24, 5, 0, 31, 12, 7}), DateElement(1, {14, 60, 0, 31, 12, 7}),
      DateElement(1, {14, 5, 60, 31, 12, 7}), DateElement(1, {14, 5, 0, 0, 12, 7}),
      DateElement(1, {14, 5, 0, 32, 12, 7}), DateElement(1, {14, 5, 0, 31, 13, 7}),
      DateElement(1, {14, 5, 0, 31, 0, 7}), DateElement(1, {14, 5, 0, 31, 12, 100}),
      DateElement(1, {14, 5, 0, 31, 12}), Bytes{6, 1, 14, 5, 0, 31, 12, 7},
  };
  for (const Bytes& e : cases) CallMgr_SetDateTime(e.data(), static_cast<int>(e.size()));
  // A refused element leaves the old time standing and tells the router nothing; no valid fields
  // are taken from it.
  EXPECT_EQ(Units(gv_CallMgr.timeText, 16), before);
  EXPECT_TRUE(On(kCallMgrQueueRouter).empty());
}

TEST_F(SwitchDisplay, TopLineText) {
  // One unit more than a line, for the closing zero.
  uint16_t out[kCaFbLineUnits + 1];
  const Bytes e = DateElement(1, {14, 5, 0, 31, 12, 7});
  CallMgr_SetDateTime(e.data(), static_cast<int>(e.size()));
  // A line starting with two spaces leaves the clock.
  Show(Cat(Clear(), "  idle"));
  EXPECT_EQ(CallMgr_GetTopLineText(out), 1);
  EXPECT_EQ(Units(out, 5), u"14:05");
  Show(Cat(Clear(), "Conf   with   two"));
  EXPECT_EQ(CallMgr_GetTopLineText(out), 0);
  // Runs of blanks shrink to one, so 17 characters become 13 and the 14th unit is the closing
  // zero.
  EXPECT_EQ(Units(out, 14), std::u16string(u"Conf with two\0", 14));
}

TEST_F(SwitchDisplay, DigitEcho) {
  MakeCa(2);
  gv_CallMgr.selectedCA = 2;
  CallMgr_StoreHookState(1);
  Show(Cat(Clear(), "c="));
  // The echo goes to the cursor, so it must stand right behind "c=".
  ASSERT_EQ(gv_CallMgr.switchCursor, 2);
  CallMgr_DialDigit('5');
  CallMgr_DialDigit('6');
  EXPECT_EQ(Line().substr(0, 5), u"c=56 ");
  EXPECT_EQ(Units(pCaFb[2].displayLine + 2, 2), u"56");
  EXPECT_EQ(gv_CallMgr.displayCA, 2);
  EXPECT_EQ(CaFb_GetDigitCount(2), 2);
  // The switch writes past column 2: its own echo from then on.
  Show(Cat({0x1b, '[', 0, ';', 2, 'H'}, "56"));
  // The digit is still stored and counted, but the phone no longer draws it, or it would appear
  // twice once the switch echoes it.
  CallMgr_DialDigit('7');
  EXPECT_EQ(Line().substr(0, 5), u"c=56 ");
  EXPECT_EQ(CaFb_GetDigitCount(2), 3);
  CallMgr_StoreHookState(0);
}

TEST_F(SwitchDisplay, DigitEchoNeedsOffHookAndNormalDisplay) {
  MakeCa(0);
  gv_CallMgr.selectedCA = 0;
  Show(Cat(Clear(), "a="));
  CallMgr_DialDigit('1');
  // On hook, a digit is not echoed.
  EXPECT_EQ(Line()[2], u' ');
  CallMgr_StoreHookState(1);
  CallMgr_DisplayControl(0x42);
  CallMgr_DialDigit('1');
  EXPECT_EQ(Line()[2], u' ');
  // Unnamed registration echoes behind "a=" whatever the display mode.
  CallMgr_EnterUnnamedRegi();
  // The line is cleared without an "a=" from the switch; the digit must land in column 2 all the
  // same.
  Show(Clear());
  CallMgr_DialDigit('9');
  EXPECT_EQ(Line()[2], u'9');
  EXPECT_EQ(gv_CallMgr.displayCA, kCaFbUnnamed);
  CallMgr_StoreHookState(0);
}

}  // namespace
