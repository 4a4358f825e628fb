/*
 * Exercises the browser's formatting, time, colour and text helpers on a fresh kit heap for each
 * test. Where the C library offers the same service, its result is the expected value; elsewhere
 * the expected values are written out and pin down the kit's own behaviour. Handles made along the
 * way come from the kit heap, and reports end up in the recorder the fixture supplies.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/util/colour.h"
#include "handset_app/browser/core/util/kit_printf.h"
#include "handset_app/browser/core/util/kit_time.h"
#include "handset_app/browser/core/util/text.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

class BrowserUtil : public KitHeapTest<> {
 protected:
};

// Consumes args, so a caller must start a new list for each call. The result is read back as a C
// string and is therefore cut at 255 characters.
std::string Format(bool kit, const char* format, va_list args) {
  char buffer[256];
  if (kit) {
    xvsnprintf(buffer, sizeof buffer, format, args);
  } else {
    vsnprintf(buffer, sizeof buffer, format, args);
  }
  return buffer;
}

// Expects the enclosing function to call its last named parameter format. The text is built before
// va_end, and the final return takes its semicolon from the place of use.
#define HS_FORMAT_WITH(kit)                             \
  va_list args;                                         \
  va_start(args, format);                               \
  std::string text = Format(kit, format, args);         \
  va_end(args);                                         \
  return text

std::string Kit(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Kit(const char* format, ...) { HS_FORMAT_WITH(true); }
// The kit's own dialect, which the compiler's format check does not know.
std::string Own(const char* format, ...) { HS_FORMAT_WITH(true); }
std::string Libc(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Libc(const char* format, ...) { HS_FORMAT_WITH(false); }
#undef HS_FORMAT_WITH

// The conversions the kit shares with the C library give what glibc gives.
TEST_F(BrowserUtil, PrintfAgreesWithGlibc) {
#define SAME(...) EXPECT_EQ(Kit(__VA_ARGS__), Libc(__VA_ARGS__)) << #__VA_ARGS__
  SAME("%d|%i|%u", -42, 17, 4000000000u);
  SAME("%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42);
  SAME("%x|%X|%#x|%#X|%o|%#o", 255u, 255u, 255u, 255u, 8u, 8u);
  SAME("%.3d|%8.3d|%-8.3d|%.0s|", 5, -5, 5, "abc");
  SAME("%ld|%lu|%lx", -1234567890123L, 18446744073709551615UL, 0xdeadbeefcafeUL);
  SAME("%c|%3c|%-3c|", 'a', 'b', 'c');
  SAME("%s|%5s|%-5s|%.1s|%*s|%-*s|", "x", "ab", "ab", "abc", 4, "q", 4, "r");
  SAME("%*d|%.*d|%%|", -6, 3, 4, 7);
  SAME("%hd|%hu", 12, 13);
#undef SAME
}

TEST_F(BrowserUtil, PrintfOwnConversions) {
  char buffer[8];
  // With a real buffer the result counts the characters stored, 4 here, where C's snprintf would
  // give 6. Only the null buffer call below yields the full length.
  EXPECT_EQ(xsnprintf(buffer, 5, "%d", 705312), 4u);
  EXPECT_STREQ(buffer, "7053");
  EXPECT_EQ(xsnprintf(nullptr, 0, "%d", 705312), 6u);
  // The zero flag still pads to the width of 8 although a precision is given; the C library
  // ignores the flag in that case.
  EXPECT_EQ(Own("%08.3d", -5), "-0000005");
  EXPECT_EQ(Own("%s", static_cast<const char*>(nullptr)), "<NULL>");
  // An unknown conversion is copied through with its percent sign, while a lone percent at the end
  // disappears.
  EXPECT_EQ(Own("%q|%"), "%q|");
  EXPECT_EQ(Kit("%p", reinterpret_cast<void*>(0x1234)), "00001234");
  HZN32MID text = HZN32AllocMID(4, 0);
  std::memcpy(HZN32GetMIDData(text), "hey", 4);
  EXPECT_EQ(Own("<%m>", text), "<hey>");
  EXPECT_EQ(Own("<%m>", static_cast<HZN32MID>(kNoMID)), "<>");
  // Each dumped byte takes three columns, so three bytes use 9 of the 52 and 43 spaces follow
  // before the text column. The unprintable 0x01 shows as a dot.
  EXPECT_EQ(Own("%.3B", "A\x01z"), "\n41 01 7A " + std::string(52 - 9, ' ') + "A.z\n");
  EXPECT_EQ(Own("%.0B", "x"), "\n");
  int count = 0;
  EXPECT_EQ(Kit("abc%nd", &count), "abcd");
  EXPECT_EQ(count, 3);
  HZN32MID out = kNoMID;
  std::string longText(100, 'L');
  // The result leaves out the terminator and the block size includes it: 100 letters plus "-7"
  // make 102 characters in 103 bytes.
  EXPECT_EQ(rsprintf(&out, "%s-%d", longText.c_str(), 7), 102u);
  EXPECT_STREQ(static_cast<char*>(HZN32GetMIDData(out)), (longText + "-7").c_str());
  EXPECT_EQ(HZN32GetMIDSize(out), 103u);
  // Every argument fills one uintptr_t slot, whether pointer or integer, in the order of the
  // conversions.
  uintptr_t argv[] = {reinterpret_cast<uintptr_t>("v"), 12};
  char wide[32];
  xsnprintfArgv(wide, sizeof wide, "%s=%d", argv);
  EXPECT_STREQ(wide, "v=12");
  // Exactly two digits per byte and no room for a terminator, so the text is read back below with
  // an explicit length.
  char hex[6];
  const uint8_t bytes[] = {0xAB, 0x01, 0xF0};
  HexEncode(bytes, 3, hex);
  EXPECT_EQ(std::string(hex, 6), "ab01f0");
  uint8_t back[4];
  size_t n = 9;
  EXPECT_EQ(HexDecode(back, sizeof back, "AB01f0", &n), 1);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(back[0], 0xAB);
  // Decoding fails on an odd digit count, on a character that is no hex digit and on three bytes
  // for a two-byte buffer. Empty input succeeds with a length of 0.
  EXPECT_EQ(HexDecode(back, sizeof back, "abc", &n), 0);
  EXPECT_EQ(HexDecode(back, sizeof back, "zz", &n), 0);
  EXPECT_EQ(HexDecode(back, 2, "aabbcc", &n), 0);
  EXPECT_EQ(HexDecode(back, 2, "", &n), 1);
  EXPECT_EQ(n, 0u);
}

TEST_F(BrowserUtil, DebugPrintFlushesInPieces) {
  std::string big(3000, 'x');
  uintptr_t argv[] = {reinterpret_cast<uintptr_t>(big.c_str())};
  BrowserDebugPrint("%s!", argv);
  EXPECT_EQ(rec.log, big + "!");
  // After printing, the shared buffer must be empty again, or leftovers could leak into the next
  // message.
  EXPECT_EQ(browser_early_globals.printBuffer[0], '\0');
}

// The three date forms give the same instant; formatting gives it back.
TEST_F(BrowserUtil, TimeParseForms) {
  const char* forms[] = {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"};
  for (const char* form : forms) {
    TimeRec rec;
    ASSERT_EQ(TimeParse(form, &rec), 0) << form;
    EXPECT_EQ(TimeFromRec(&rec), 784111777u) << form;
  }
  struct Bad {
    const char* text;
  };
  // In order: hour 24, minute 60, day 32, an unknown month, missing seconds, a letter in the day,
  // a one-digit hour and empty text.
  const Bad bad[] = {{"Sun, 06 Nov 1994 24:49:37 GMT"}, {"Sun, 06 Nov 1994 08:60:37 GMT"}, {"Sun, 32 Nov 1994 08:49:37 GMT"},
                     {"Sun, 06 Nox 1994 08:49:37 GMT"}, {"Sun, 06 Nov 1994 08:49"},         {"Sun, 0x Nov 1994 08:49:37 GMT"},
                     {"Sun, 06 Nov 1994 8:49:37 GMT"},  {""}};
  for (const Bad& b : bad) {
    TimeRec rec;
    EXPECT_EQ(TimeParse(b.text, &rec), -1) << b.text;
  }
  EXPECT_EQ(TimeParseSeconds("Sun, 06 Nov 1994 08:49:37 +0100"), 784111777u + 3600);
  // Round trips over a range of instants, against gmtime as well.
  for (uint32_t t = 0; t < 4000000000u; t += 86399u * 997u) {
    TimeRec rec = *TimeToRec(t);
    time_t tt = t;
    struct tm g;
    gmtime_r(&tt, &g);
    ASSERT_EQ(rec.tm_year, g.tm_year) << t;
    ASSERT_EQ(rec.tm_yday, g.tm_yday) << t;
    ASSERT_EQ(rec.tm_mday, g.tm_mday) << t;
    ASSERT_EQ(rec.tm_wday, g.tm_wday) << t;
    char text[64];
    ASSERT_GT(TimeFormat(text, sizeof text, "%a, %d %b %Y %H:%M:%S %Z", &rec, 0), 0u);
    TimeRec parsed;
    ASSERT_EQ(TimeParse(text, &parsed), 0) << text;
    ASSERT_EQ(TimeFromRec(&parsed), t) << text;
  }
}

TEST_F(BrowserUtil, TimeEdgeCases) {
  const TimeRec* r = TimeToRec(0);
  // Weekdays count from Sunday as 0, and 1 January 1970 was a Thursday.
  EXPECT_EQ(r->tm_wday, 4);
  EXPECT_EQ(r->tm_yday, 0);
  EXPECT_EQ(r->tm_year, 70);
  // Midnight on 29 February 2000, a leap day in a century year; months count from 0.
  r = TimeToRec(951782400u);
  EXPECT_EQ(r->tm_mon, 1);
  EXPECT_EQ(r->tm_mday, 29);
  TimeRec rec = *TimeToRec(5 * 60);
  char text[16];
  EXPECT_EQ(TimeFormat(text, sizeof text, "%I:%M %p", &rec, 0), 8u);
  EXPECT_STREQ(text, "12:05 AM");
  std::memset(text, 'z', sizeof text);
  // The text needs 8 characters plus a terminator, so 8 bytes are too few: the result is 0 and the
  // first byte keeps its old value. A null buffer of size 0 only measures.
  EXPECT_EQ(TimeFormat(text, 8, "%I:%M %p", &rec, 0), 0u);
  EXPECT_EQ(text[0], 'z');
  EXPECT_EQ(TimeFormat(nullptr, 0, "%Y", &rec, 0), 4u);
}

TEST_F(BrowserUtil, ColorParseTable) {
  struct Case {
    const char* text;
    int ok;
    uint32_t value;
  };
  // Two hex digits are read as 3 bits red, 3 green and 2 blue, each widened to 8 bits: e0 is 111
  // 000 00, which gives FF0000. In rgb() 50% of 255 is cut to 127, or 7F, while 300 and -5 are
  // clamped to 255 and 0.
  const Case cases[] = {
      {"#f00", 1, 0xFF0000},         {"#e0", 1, 0xFF0000},        {"#03", 1, 0x0000FF},     {"#1c", 1, 0x00FF00},
      {"#123456", 1, 0x123456},      {"#12345", 0, 0},            {"rgb(100%, 0, 50%)", 1, 0xFF007F},
      {"rgb(300, -5, 10)", 1, 0xFF000A}, {"LightGrey", 1, 0xD3D3D3}, {"lightgrey", 1, 0xD3D3D3},
      {"grey", 0, 0},                {"aliceblue", 1, 0xF0F8FF},   {"yellowgreen", 1, 0x9ACD32},
      {"a1b2c3", 1, 0xA1B2C3},       {"a1b2cz", 0, 0},             {"zzzzzzzzz", 0, 0},      {"", 0, 0},
  };
  for (const Case& c : cases) {
    // The preset value shows that a failed parse leaves the output untouched.
    uint32_t v = 0xDEAD;
    EXPECT_EQ(ColorParse(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 0xDEADu) << c.text;
  }
  // Every name of the table is found.
  for (const ColourName& n : std::vector<ColourName>(kColourNames, kColourNames + kColourNameCount)) {
    uint32_t v = 0;
    EXPECT_EQ(ColorLookupName(n.name, &v), 1) << n.name;
    EXPECT_EQ(v, n.value);
  }
}

TEST_F(BrowserUtil, TextEdgeCases) {
  char buffer[16];
  // The smallest integer has no positive counterpart in 32 bits, so plain negation would overflow.
  // It needs 11 characters and a terminator.
  EXPECT_EQ(IntToDecimal(INT32_MIN, buffer), 11);
  EXPECT_STREQ(buffer, "-2147483648");
  EXPECT_EQ(UIntToDecimal(0, buffer), 1);
  EXPECT_STREQ(buffer, "0");
  char text[] = "a,,b";
  char* cursor = text;
  std::vector<std::string> tokens;
  for (char* t; (t = StrSep(&cursor, ",")) != nullptr;) tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "", "b"}));
  // A fresh array is needed because splitting overwrote the separators in the first one.
  char again[] = "a,,b";
  cursor = again;
  tokens.clear();
  for (char* t; (t = StrTokNextNonEmpty(&cursor, ",")) != nullptr;) tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b"}));
  const char* same = "abc";
  // Text that is already lower case comes back as the same pointer; otherwise the result is a
  // separate copy, released with StringFreeTemp.
  EXPECT_EQ(op_string_xform_lc(nullptr, same, 3), same);
  const char* copy = op_string_xform_lc(nullptr, "aBc", 3);
  EXPECT_STREQ(copy, "abc");
  StringFreeTemp(copy);
  struct Entry {
    const char* name;
  };
  const Entry table[] = {{"apple"}, {"kiwi"}, {"pear"}};
  EXPECT_EQ(StrTableSearch(table, 3, sizeof(Entry), "kiwi", -1, nullptr), 1);
  // A miss returns the complement of the index where the name would be inserted, so the table must
  // be sorted. "banana" belongs at index 1, between "apple" and "kiwi", and gives ~1.
  EXPECT_EQ(StrTableSearch(table, 3, sizeof(Entry), "zebra", -1, nullptr), ~3);
  EXPECT_EQ(StrTableSearch(table, 3, sizeof(Entry), "banana", -1, nullptr), ~1);
  EXPECT_EQ(StrTableSearch(table, 3, sizeof(Entry), "kiw", -1, nullptr), ~1);
  EXPECT_EQ(StrListIndex("b", "a,b,c", ','), 1);
  EXPECT_EQ(StrListIndex("d", "a,b,c", ','), -1);
  HZN32MID h = HandleFromBytes("abc", 3);
  HandleStringFit(h);
  // Fitting leaves three characters and the terminator.
  EXPECT_EQ(HZN32GetMIDSize(h), 4u);
  EXPECT_STREQ(static_cast<char*>(HZN32GetMIDData(h)), "abc");
  EXPECT_EQ(HandleEqualsStringNoCase(h, "ABC"), 1);
  EXPECT_EQ(HandleStartsWithNoCase(h, "AB"), 1);
  char bounded[4];
  StrCopyBounded(bounded, sizeof bounded, "abcdef");
  EXPECT_STREQ(bounded, "abc");
  EXPECT_TRUE(rec.reports.empty());
}

}  // namespace
