// The UTF-8, UCS-2 and GSM conversions: against iconv where the rules are
// the standard ones, against their own rules for invalid input, the GSM
// mapping, 7-bit packing, the SIM record scheme and the room left.
#include "handset_app/charset/cnv_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

namespace {


// iconv's UTF-8 of a BMP text.
std::string IconvUtf8(const std::u16string& text) {
  // Naming the byte order keeps iconv from expecting or writing a byte order mark. The text is
  // handed over as it lies in memory, so this fits a little-endian host.
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  std::string in(reinterpret_cast<const char*>(text.data()), 2 * text.size());
  // A BMP character takes at most three bytes in UTF-8, so four for each is always enough.
  std::string out(4 * text.size() + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // iconv lowers ol by what it wrote, so the difference is the length of the result.
  out.resize(out.size() - ol);
  return out;
}

std::u16string IconvUcs2(const std::string& utf8) {
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  // No UTF-8 byte gives more than one 16-bit unit, so two bytes of output for each byte of input
  // suffice.
  std::string in = utf8, out(2 * utf8.size() + 2, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return std::u16string(reinterpret_cast<const char16_t*>(out.data()), out.size() / 2);
}

// Besides ordinary words these hold the edges of the coding: U+07FF is the last character of two
// bytes and U+0800 the first of three.
const char16_t* const kTexts[] = {u"hello", u"\u00e9t\u00e9", u"\u20ac 5", u"\u0416\u0438\u0437\u043d\u044c",
                                  u"\u65e5\u672c", u"a\u07ff\u0800\uffef", u"\u00a9 2026"};

TEST(Utf8Conversions, AgreeWithIconvOnValidText) {
  for (const char16_t* t : kTexts) {
    const std::u16string s = t;
    const auto* w = reinterpret_cast<const uint16_t*>(s.c_str());
    std::string out(4 * s.size() + 1, '\0');
    const int n = UCS2toUTF8(w, static_cast<int>(s.size()), reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    EXPECT_EQ(out, IconvUtf8(s));
    // A null output only measures: the same length is returned and nothing is written, so a caller
    // can size its buffer first.
    EXPECT_EQ(UCS2toUTF8(w, static_cast<int>(s.size()), nullptr), n);

    // One unit for each byte is the most that can come out, and one more takes the terminator,
    // which the returned count leaves out.
    std::vector<uint16_t> back(out.size() + 1);
    const int chars = UTF8toUCS2(reinterpret_cast<const uint8_t*>(out.data()), n, back.data());
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(back.data()), chars), IconvUcs2(out));
    EXPECT_EQ(back[chars], 0);
    EXPECT_EQ(GetNbUTF8Char(reinterpret_cast<const uint8_t*>(out.c_str()), n), chars);
  }
}

// Where the rules leave the standard: invalid sequences, stray bytes and
// characters beyond 16 bits.
TEST(Utf8Conversions, InvalidInputFollowsTheirOwnRules) {
  // The two functions treat a broken sequence differently: C3 41 gives '?' and 'A' in the first,
  // while the second keeps the byte C3 as the character U+00C3. In both the 41 survives. A lone A9
  // is taken as a character by both, and the cut E2 82 becomes a single character.
  struct Case {
    std::vector<uint8_t> in;
    std::u16string strict;  // UTF8toUCS2
    std::u16string by_len;  // UTF8toUCS2byLen
  } cases[] = {
      {{0xC3, 0x41}, u"?A", u"\u00c3A"},
      {{0xA9}, u"\u00a9", u"\u00a9"},
      {{0xF8}, u"?", u"\u00f8"},
      {{0xFC, 0x41}, u"?A", u"\u00fcA"},
      {{0xF0, 0x9F, 0x98, 0x80}, u"\xf600", u"\xf600"},  // U+1F600 keeps its low 16 bits
      {{0xE2, 0x82}, u"?", u"\u00e2"},
  };
  for (const Case& c : cases) {
    uint16_t out[8];
    int n = UTF8toUCS2(c.in.data(), static_cast<int>(c.in.size()), out);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), n), c.strict);
    n = UTF8toUCS2byLen(c.in.data(), static_cast<int>(c.in.size()), out, 8);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), n), c.by_len);
  }
  uint16_t out[4];
  const uint8_t abc[] = "abc";
  // The limit of 2 counts characters without the terminator, which goes to out[2]. The buffer
  // needs one unit more than the limit.
  EXPECT_EQ(UTF8toUCS2byLen(abc, 3, out, 2), 2);
  EXPECT_EQ(out[2], 0);
}

TEST(Utf8Conversions, BudgetsSteppingAndLengths) {
  const std::u16string ae = u"a\u00e9";
  const auto* w = reinterpret_cast<const uint16_t*>(ae.c_str());
  uint8_t out[4] = {};
  // The 'a' takes one byte and the next character needs two. Only one is left of the budget of 2,
  // so the output stops after 'a' and doesn't split the character.
  EXPECT_EQ(UCS2toUTF8byLen(w, 2, out, 2), 1);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(UCS2toUTF8(w + 1, 1, out), 2);
  EXPECT_EQ(out[0], 0xC3);
  EXPECT_EQ(out[1], 0xA9);

  // The characters start at bytes 0, 1, 3, 6 and 7, and the terminator is at 8. Byte 6 begins no
  // valid sequence.
  const auto* text = reinterpret_cast<const uint8_t*>("a\xc3\xa9\xe2\x82\xac\xf8z");
  // The second byte is the first half of a character, which is still counted, so the result is 2.
  EXPECT_EQ(GetNbUTF8Char(text, 2), 2);
  struct Step {
    int at, len, next_len;
    // GetUTF8CharLen gives 0 both for the invalid byte and for the terminator, while UTF8NextChar
    // gives 1 for both. It would step over the end of the text, so a loop has to stop when the
    // character is 0.
    uint16_t ch;
  } steps[] = {{0, 1, 1, 'a'}, {1, 2, 2, 0xE9}, {3, 3, 3, 0x20AC}, {6, 0, 1, 0xF8}, {7, 1, 1, 'z'}, {8, 0, 1, 0}};
  for (const Step& s : steps) {
    EXPECT_EQ(GetUTF8CharLen(text + s.at), s.len) << s.at;
    uint16_t ch = 1;
    EXPECT_EQ(UTF8NextChar(&ch, text + s.at), s.next_len) << s.at;
    EXPECT_EQ(ch, s.ch) << s.at;
  }
  int len = -1;
  // Skipping passes an invalid byte as one, but at the terminator it stays in place and reports 0,
  // so repeated calls never leave the text.
  EXPECT_EQ(UTF8SkipChar(text + 6, &len), text + 7);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(UTF8SkipChar(text + 8, &len), text + 8);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(GetUTF8CharLen(nullptr), -1);
  // The lead byte isn't followed by a continuation, so it is returned alone as 0xC3 and the 'z' is
  // left for the next call.
  const auto* bad = reinterpret_cast<const uint8_t*>("\xc3z");
  uint16_t ch = 0;
  EXPECT_EQ(UTF8NextChar(&ch, bad), 1);
  EXPECT_EQ(ch, 0xC3);

  uint16_t wide[8];
  const auto* latin = reinterpret_cast<const uint8_t*>("\xe9t\0x");
  // The zero ends the text before the length of 4 is reached: two characters are converted and the
  // 'x' isn't.
  EXPECT_EQ(Latin1toUCS2(wide, latin, 4), 2);
  EXPECT_EQ(wide[0], 0xE9);
  EXPECT_EQ(wide[2], 0);
}

// A cut to a byte budget never ends inside a character.
TEST(Utf8Conversions, FitLengthEndsBetweenCharacters) {
  struct Case {
    const char* text;
    size_t max, fits;
  };
  // The first text has character ends at 1, 3 and 6 bytes. A limit of 2 falls inside the second
  // character and gives 1, and 5 falls inside the third and gives 3.
  const Case cases[] = {
      {"a\xc3\xa9\xe2\x82\xac", 1, 1}, {"a\xc3\xa9\xe2\x82\xac", 2, 1}, {"a\xc3\xa9\xe2\x82\xac", 3, 3},
      {"a\xc3\xa9\xe2\x82\xac", 5, 3}, {"a\xc3\xa9\xe2\x82\xac", 6, 6}, {"a\xc3\xa9\xe2\x82\xac", 32, 6},
      {"ab\xc3", 32, 2},  // a character cut by the terminator
      {"\xf8z", 2, 2},     // a byte that starts no character counts as one
      {"", 32, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(cnv_Utf8FitLength(c.text, c.max), c.fits) << c.text << " " << c.max;
  EXPECT_EQ(cnv_Utf8FitLength(nullptr, 4), 0u);
}

TEST(GsmAlphabet, MappingOfCharacters) {
  // Extension characters have 0x1B in the high byte. The 8-bit form drops it and sets the top bit
  // instead, so '[' is 0x1B3C and 0xBC. '@' has the GSM code 0 and becomes 0x80, which keeps it
  // apart from a terminator. 0xFFFF means no match, while the bell character turns into a space.
  struct Case {
    char16_t c;
    uint16_t gsm, gsm8;
  } cases[] = {
      {u'@', 0x0000, 0x80},   {u'A', 0x41, 0x41},       {u'[', 0x1B3C, 0xBC},     {u'\\', 0x1B2F, 0xAF},
      {u']', 0x1B3E, 0xBE},   {u'^', 0x1B14, 0x94},     {u'{', 0x1B28, 0xA8},     {u'|', 0x1B40, 0xC0},
      {u'}', 0x1B29, 0xA9},   {u'~', 0x1B3D, 0xBD},     {u'\u20ac', 0x1B65, 0xE5}, {u'\u0416', 0xFFFF, 0xFFFF},
      {u'\u00e9', 0x05, 0x05}, {u'\u00c7', 0x09, 0x09}, {u'\u00a0', 0x20, 0x20},   {u'\x07', 0x20, 0x20},
      {u'\n', 0x0A, 0x0A},    {u'\u00b5', 0xFFFF, 0xFFFF}, {u'\u0394', 0x10, 0x10}, {u'\u03a9', 0x15, 0x15},
      {u'$', 0x02, 0x02},     {u'_', 0x11, 0x11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UCS2toGSMChar(c.c), c.gsm) << std::hex << int(c.c);
    EXPECT_EQ(UCS2toGSM8Char(c.c), c.gsm8) << std::hex << int(c.c);
  }
  EXPECT_EQ(UCS2toGSMChar(0), 0);
  // The extension table has a form feed at 0x0A. A code with no entry, such as 0x11, reads as a
  // space.
  EXPECT_EQ(cnv_GsmExtensionToUcs2(0x0A), 0x000C);
  EXPECT_EQ(cnv_GsmExtensionToUcs2(0x11), 0x0020);
  EXPECT_EQ(kGsmDefaultToUcs2[0x1B], 0x0020);

  const std::u16string ok = u"ab[", bad = u"a\u0416b";
  // A length of 0 means up to the terminator: the Cyrillic letter in the second text is still
  // found. The 0xBC is the 8-bit code of '[', so the result says more than yes or no.
  EXPECT_EQ(CheckGSMAlphabet(reinterpret_cast<const uint16_t*>(ok.c_str()), 0), 0xBC);
  EXPECT_EQ(CheckGSMAlphabet(reinterpret_cast<const uint16_t*>(bad.c_str()), 0), 0xFFFF);
  EXPECT_EQ(CheckGSMAlphabet(reinterpret_cast<const uint16_t*>(u""), 0), 0);
  int len = 0;
  // The length is in septets, and '[' takes two with its escape: 1 + 1 + 2 = 4.
  EXPECT_EQ(GetGSMLength(reinterpret_cast<const uint16_t*>(ok.c_str()), 3, &len), 0);
  EXPECT_EQ(len, 4);
  const std::u16string mixed = u"[\u0416";
  EXPECT_EQ(GetGSMLength(reinterpret_cast<const uint16_t*>(mixed.c_str()), 2, &len), 0xFFFF);
  EXPECT_EQ(len, 1);  // the extension characters seen
}

TEST(GsmAlphabet, SevenBitPacking) {
  const std::u16string hello = u"hello";
  uint8_t out[16] = {};
  // Five septets are 35 bits and need five octets. The first octet is 'h' (0x68) with the lowest
  // bit of 'e' (0x65) on top, which gives 0xE8.
  EXPECT_EQ(UCS2toGSMPacked(out, reinterpret_cast<const uint16_t*>(hello.c_str()), 16, 5, 1), 5);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0xE8, 0x32, 0x9B, 0xFD, 0x06}));
  EXPECT_EQ(UCS2toGSMPacked(out, reinterpret_cast<const uint16_t*>(hello.c_str()), 16, 5, 0), 5);
  // Eight septets in seven octets (the TS 23.038 example "hellohello").
  const std::u16string hh = u"hellohello";
  // Ten septets are 70 bits, so nine octets. The first four match those of "hello"; the fifth
  // already holds bits of the next 'h' and is 0x46 instead of 0x06.
  EXPECT_EQ(UCS2toGSMPacked(out, reinterpret_cast<const uint16_t*>(hh.c_str()), 16, 10, 0), 9);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 9),
            (std::vector<uint8_t>{0xE8, 0x32, 0x9B, 0xFD, 0x46, 0x97, 0xD9, 0xEC, 0x37}));
  const std::u16string euro = u"\u20ac";
  EXPECT_EQ(UCS2toGSMPacked(out, reinterpret_cast<const uint16_t*>(euro.c_str()), 16, 1, 1), 2);
  // The escape 0x1B comes first, and the lowest bit of 0x65 fills the free top bit, which gives
  // 0x9B. The 14 bits take two octets.
  EXPECT_EQ(out[0], 0x1B | (0x65 << 7 & 0xFF));
  const std::u16string bad = u"a\u0416";
  // One character without a GSM code fails the whole text, although the 'a' before it could be
  // packed.
  EXPECT_EQ(UCS2toGSMPacked(out, reinterpret_cast<const uint16_t*>(bad.c_str()), 16, 2, 1), 0xFFFF);
  // The output limit: 3 octets take 3 septets.
  EXPECT_EQ(UCS2toGSMPacked(out, reinterpret_cast<const uint16_t*>(hello.c_str()), 3, 5, 1), 3);

  EXPECT_EQ(Latin1toGSMPacked(out, reinterpret_cast<const uint8_t*>("hello"), 16, 0, 1), 5);
  EXPECT_EQ(out[0], 0xE8);
  // Empty text returns 0 octets and yet writes 0xFF to the first byte, so the buffer must have
  // room even then.
  EXPECT_EQ(Latin1toGSMPacked(out, reinterpret_cast<const uint8_t*>(""), 16, 0, 1), 0);
  EXPECT_EQ(out[0], 0xFF);
}

TEST(GsmAlphabet, SimSchemeAndRoomLeft) {
  uint16_t base = 1;
  // Scheme 1 needs the characters to share one block of 128: U+0416 and U+0438 do, but U+047F and
  // U+0480 lie on either side of a border and get scheme 2. Characters further apart, like plain
  // GSM text, give 0. The base is the lowest character, or 0 for scheme 0.
  struct Case {
    const char16_t* text;
    uint8_t scheme;
    uint16_t base;
  } cases[] = {
      {u"abc", 0, 0},
      {u"a\u0416\u0438", 1, 0x0416},
      {u"\u047f\u0480", 2, 0x047F},
      {u"\u0416\u65e5", 0, 0},
      {u"", 255, 1},
  };
  for (const Case& c : cases) {
    // Set again for each case because the call overwrites it. Only the empty text leaves it alone,
    // which the last case sees as 1.
    base = 1;
    EXPECT_EQ(GetSimUCS2Scheme(reinterpret_cast<const uint16_t*>(c.text), 0, &base), c.scheme);
    EXPECT_EQ(base, c.base);
  }
  // Type 3 counts septets: the euro sign takes two, so 160 - 5 = 155, and text outside GSM gives
  // -1. Type 2 starts from 140 octets, which are 160 septets less 3 for "abc", or 70 characters of
  // 16 bits less 1. Type 0 uses two octets for each character: 100 / 2 - 2 = 48.
  struct Room {
    const char16_t* text;
    int capacity, type, left;
  } rooms[] = {
      {u"\u20acabc", 160, 3, 155}, {u"a\u0416", 160, 3, -1},   {u"abc", 20, 1, 17},
      {u"\u0416\u0438", 20, 1, 15}, {u"\u047f\u0480", 20, 1, 14}, {u"\u0416\u65e5", 20, 1, 7},
      {u"abc", 140, 2, 157},        {u"\u0416", 140, 2, 69},     {u"ab", 100, 0, 48},
  };
  // Type 1 depends on the SIM scheme. GSM text leaves 20 - 3 = 17. Scheme 1 costs three octets
  // besides the two characters and leaves 15, and scheme 2 costs four and leaves 14. Plain 16-bit
  // text costs one, so 19 / 2 gives 9 whole characters, less 2 makes 7.
  for (const Room& r : rooms) {
    const std::u16string s = r.text;
    EXPECT_EQ(GetRemainingRoom(reinterpret_cast<const uint16_t*>(s.c_str()), static_cast<int>(s.size()), r.capacity,
                               r.type),
              r.left)
        << r.type << " " << r.capacity;
  }
}

}  // namespace
