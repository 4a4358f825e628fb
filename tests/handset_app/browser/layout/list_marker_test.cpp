// The marker texts of list items, by list type and item number.
#include "handset_app/browser/layout/list_marker.h"

#include <gtest/gtest.h>

#include <string>

#include "handset_app/browser/layout/list_select.h"

namespace {

// Returns the marker as a string and, on each call, checks the reported length against the text up
// to the terminator, so the count must leave the terminator out. The longest marker asked for
// here, 32767 in Roman, has 41 characters and fits the 80 bytes uncut.
std::string Marker(uint32_t type, int32_t number) {
  char out[80];
  const size_t n = ListMarkerText(type, number, out, sizeof out);
  EXPECT_EQ(n, std::string(out).size());
  return out;
}

TEST(ListMarker, EveryListTypeWritesItsNumberForm) {
  struct Case {
    uint32_t type;
    int32_t number;
    const char* marker;
  };
  // Letters count in base 26 without a zero digit: 26 is "z", 27 starts again at "aa", 702 is "zz"
  // and 703 "aaa". For 32767, A=1, V=22, L=12, G=7 give 17576 + 22*676 + 12*26 + 7. Roman and
  // letter forms have nothing for 0 or below, so a single space stands before the period, while
  // decimal prints those numbers as they are.
  const Case cases[] = {
      {kMarkerDecimal, 1, "1."},
      {kMarkerDecimal, 40, "40."},
      {kMarkerDecimal, 0, "0."},
      {kMarkerDecimal, -1, "-1."},
      {kMarkerDecimal, 32767, "32767."},
      {kMarkerLowerRoman, 1, "i."},
      {kMarkerLowerRoman, 4, "iv."},
      {kMarkerLowerRoman, 9, "ix."},
      {kMarkerLowerRoman, 14, "xiv."},
      {kMarkerLowerRoman, 40, "xl."},
      {kMarkerLowerRoman, 90, "xc."},
      {kMarkerLowerRoman, 400, "cd."},
      {kMarkerLowerRoman, 900, "cm."},
      {kMarkerLowerRoman, 1994, "mcmxciv."},
      {kMarkerLowerRoman, 3888, "mmmdccclxxxviii."},
      {kMarkerLowerRoman, 3999, "mmmcmxcix."},
      {kMarkerLowerRoman, 4000, "mmmm."},
      // Past 3999 the thousands go on as one letter each.
      {kMarkerLowerRoman, 32767, "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmdcclxvii."},
      {kMarkerLowerRoman, 0, " ."},
      {kMarkerLowerRoman, -1, " ."},
      {kMarkerUpperRoman, 1, "I."},
      {kMarkerUpperRoman, 14, "XIV."},
      {kMarkerUpperRoman, 1994, "MCMXCIV."},
      {kMarkerUpperRoman, 3999, "MMMCMXCIX."},
      {kMarkerUpperRoman, 4000, "MMMM."},
      {kMarkerUpperRoman, 0, " ."},
      {kMarkerUpperRoman, -12, " ."},
      {kMarkerLowerAlpha, 1, "a."},
      {kMarkerLowerAlpha, 26, "z."},
      {kMarkerLowerAlpha, 27, "aa."},
      {kMarkerLowerAlpha, 28, "ab."},
      {kMarkerLowerAlpha, 52, "az."},
      {kMarkerLowerAlpha, 53, "ba."},
      {kMarkerLowerAlpha, 702, "zz."},
      {kMarkerLowerAlpha, 703, "aaa."},
      {kMarkerLowerAlpha, 18279, "aaaa."},
      {kMarkerLowerAlpha, 0, " ."},
      // A negative number gives the space 0 gives, not the bytes below "a".
      {kMarkerLowerAlpha, -1, " ."},
      {kMarkerUpperAlpha, 1, "A."},
      {kMarkerUpperAlpha, 26, "Z."},
      {kMarkerUpperAlpha, 27, "AA."},
      {kMarkerUpperAlpha, 52, "AZ."},
      {kMarkerUpperAlpha, 53, "BA."},
      {kMarkerUpperAlpha, 702, "ZZ."},
      {kMarkerUpperAlpha, 703, "AAA."},
      {kMarkerUpperAlpha, 32767, "AVLG."},
      {kMarkerUpperAlpha, 0, " ."},
      {kMarkerUpperAlpha, -30, " ."},
      // Bullets, definition lists, pop-ups and alphabetic selects: no text.
      {kMarkerBullet, 3, ""},
      {kSelectPopup, 3, ""},
      {kMarkerNone, 3, ""},
      {kSelectAlpha, 3, ""},
      {kSelectRadio, 3, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Marker(c.type, c.number), c.marker) << "type " << c.type << " number " << c.number;
  }
}

// A second reading of the Roman form: each value from its letters.
int RomanValue(const std::string& text) {
  // An unknown character is worth -100000, which throws the total far outside the range tested.
  // The period must therefore be taken off before the text is read.
  auto letter = [](char c) {
    switch (c) {
      case 'i': return 1; case 'v': return 5; case 'x': return 10; case 'l': return 50;
      case 'c': return 100; case 'd': return 500; case 'm': return 1000; default: return -100000;
    }
  };
  int total = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    const int v = letter(text[k]);
    // A letter smaller than the one after it is subtracted: "xiv" is 10 - 1 + 5 = 14. The last
    // letter has no follower and is added.
    total += k + 1 < text.size() && v < letter(text[k + 1]) ? -v : v;
  }
  return total;
}

TEST(ListMarker, RomanNumeralsReadBackAsTheirNumbers) {
  // Running to 4999 crosses 3999, where a fourth "m" begins. Reading back proves the value only,
  // since "iiii" would also read as 4; the table above pins the spelling.
  for (int32_t n = 1; n <= 4999; ++n) {
    std::string m = Marker(kMarkerLowerRoman, n);
    // An ASSERT, because without the period pop_back would remove a letter of the numeral.
    ASSERT_EQ(m.back(), '.');
    m.pop_back();
    EXPECT_EQ(RomanValue(m), n) << m;
  }
}

TEST(ListMarker, ALongMarkerIsCutToTheBufferGiven) {
  // Four bytes hold three letters and the terminator. The result is the 3 characters written, not
  // the 16 that the whole marker for 3888 needs.
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(ListMarkerText(kMarkerLowerRoman, 3888, small, sizeof small), 3u);
  EXPECT_STREQ(small, "mmm");
  // With size 0 there is no room even for a terminator, so the byte must keep its "x".
  char none[1] = {'x'};
  EXPECT_EQ(ListMarkerText(kMarkerDecimal, 12, none, 0), 0u);
  EXPECT_EQ(none[0], 'x');
}

}  // namespace
