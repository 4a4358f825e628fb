// The MMI text, ASCII and GSM maps, the coded lengths and the export coding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/charset/cnv.h"
#include "handset_app/charset/cnv_maps.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What a map returned, with the output cut to the length it reported.
struct MapRun {
  uint8_t result;
  Bytes out;
};

// Runs any of the maps, as they share one signature. The default limit is far above the length of
// these inputs, so only a test that passes max meets it.
MapRun Convert(uint8_t (*map)(const uint8_t*, size_t, uint8_t*, size_t*, size_t), const Bytes& in, size_t max = 0xFFFF) {
  // The spare byte and the 0xEE fill make a wrong length visible, and n starts at 99 so that a map
  // which never sets it can't pass as one that wrote nothing.
  Bytes out(in.size() + 1, 0xEE);
  size_t n = 99;
  const uint8_t r = map(in.data(), in.size(), out.data(), &n, max);
  out.resize(n);
  return {r, out};
}

TEST(CnvMaps, AsciiAndMmiTextRoundTrip) {
  // Mostly characters whose MMI code differs from ASCII, such as '@' as 0x80, '$' as 0x02 and '['
  // as 0x90, mixed with letters and line ends that keep theirs. Each takes one byte in both
  // codings, so the length never changes.
  const std::string all = "a@b_c$[^]\\{|}~ z\r\n";
  const MapRun to = Convert(cnv_AsciiToMmiText, Bytes(all.begin(), all.end()));
  EXPECT_EQ(to.result, kCnvMapExact);
  const Bytes want = {0x61, 0x80, 0x62, 0x11, 0x63, 0x02, 0x90, 0x91, 0x92, 0x93, 0xA2, 0xA3, 0xB2, 0xEF, 0x20, 0x7A, 0x0D, 0x0A};
  EXPECT_EQ(to.out, want);
  const MapRun back = Convert(cnv_MmiTextToAscii, to.out);
  EXPECT_EQ(back.result, kCnvMapExact);
  EXPECT_EQ(std::string(back.out.begin(), back.out.end()), all);
}

// One byte in, one byte out, and the result: 0 for an exact match, 1 for a near one, 2 where '?'
// stands in for a character that has no match.
struct OneCase {
  uint8_t in, out, result;
};

TEST(CnvMaps, SingleCharacters) {
  // Zero passes through unchanged, but the other control characters tried here, tab included,
  // become '?'.
  const OneCase ascii_to_mmi[] = {{0x00, 0x00, 0}, {0x01, '?', 2}, {0x7F, '?', 2}, {0x09, '?', 2}, {'A', 'A', 0}};
  for (const auto& c : ascii_to_mmi) {
    const MapRun r = Convert(cnv_AsciiToMmiText, {c.in});
    EXPECT_EQ(r.result, c.result) << int{c.in};
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_EQ(r.out[0], c.out) << int{c.in};
  }
  // The ASCII codes of '@' and '$' aren't valid MMI text, where these characters are 0x80 and
  // 0x02. 0x5F is accepted as '_' although the other direction writes 0x11, so two codes lead to
  // the same character.
  const OneCase mmi_to_ascii[] = {{0x40, '?', 2}, {0x24, '?', 2}, {0x60, '?', 2}, {0x7B, '?', 2}, {0x5F, '_', 0},
                                  {0x81, '?', 2}, {0x10, '?', 2}, {0x0A, 0x0A, 0}, {'q', 'q', 0}};
  for (const auto& c : mmi_to_ascii) {
    const MapRun r = Convert(cnv_MmiTextToAscii, {c.in});
    EXPECT_EQ(r.result, c.result) << int{c.in};
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_EQ(r.out[0], c.out) << int{c.in};
  }
  // Accents are dropped with result 1, so 0x7D (n with tilde) gives 'n'. The result also separates
  // two kinds of '?': 0x60, the inverted question mark, is a near match with 1, while 0x10, the
  // Greek delta, has none and gives 2. The escape 0x1B passes through as it is.
  const OneCase gsm[] = {{0x7D, 'n', 1}, {0x10, '?', 2}, {0x00, '@', 0}, {0x02, '$', 0}, {0x11, '_', 0}, {0x04, 'e', 1},
                         {0x60, '?', 1}, {0x40, '!', 1}, {0x24, '?', 2}, {0x5F, '?', 2}, {0x1B, 0x1B, 0}, {'%', '%', 0}};
  for (const auto& c : gsm) {
    const MapRun r = Convert(cnv_Gsm7ToAscii, {c.in});
    EXPECT_EQ(r.result, c.result) << int{c.in};
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_EQ(r.out[0], c.out) << int{c.in};
  }
}

TEST(CnvMaps, OutOfRangeStopsAndWorstResultWins) {
  // A byte above 0x7F ends the conversion at once: 'a' is kept, and the 'b' behind it is never
  // reached.
  MapRun r = Convert(cnv_AsciiToMmiText, {'a', 0x80, 'b'});
  EXPECT_EQ(r.result, kCnvMapOutOfRange);
  EXPECT_EQ(r.out, Bytes{'a'});
  // Unlike an out-of-range byte, these don't stop the map. The three characters rate 1, 2 and 0,
  // and the highest is returned whatever comes after it.
  r = Convert(cnv_Gsm7ToAscii, {0x7D, 0x10, 'x'});
  EXPECT_EQ(r.result, kCnvMapNotRepresentable);
  EXPECT_EQ(r.out, (Bytes{'n', '?', 'x'}));
  r = Convert(cnv_AsciiToMmiText, {'a', 'b', 'c'}, 2);  // no room for all: a failure
  EXPECT_EQ(r.result, kCnvOutputFull);
  EXPECT_EQ(r.out, (Bytes{'a', 'b'}));
}

TEST(CnvMaps, CodedLengths) {
  const std::string t = "proxy";
  const auto* p = reinterpret_cast<const uint8_t*>(t.data());
  // Five characters of one byte each, well under the limit of 42. The next call lowers the limit
  // to 3 and gets 3.
  EXPECT_EQ(cnv_CountCodedLength(p, t.size(), 3, kCnvKindText, 2, false, 42), 5u);
  EXPECT_EQ(cnv_CountCodedLength(p, t.size(), 3, kCnvKindText, 2, false, 3), 3u);
  EXPECT_EQ(cnv_CountCodedLength(p, t.size(), 3, kCnvKindText, kCnvCodingUcs2, false, 0xFFFF), 10u);
  // Two bytes for the byte order mark and 5 * 2 for the text. With a limit of 7 the count stops at
  // 2 + 2 * 2 = 6, because a third character would make 8: only whole characters are counted.
  EXPECT_EQ(cnv_CountCodedLength(p, t.size(), 3, kCnvKindText, kCnvCodingUcs2Bom, false, 0xFFFF), 12u);
  EXPECT_EQ(cnv_CountCodedLength(p, t.size(), 3, kCnvKindText, kCnvCodingUcs2Bom, false, 7), 6u);
  EXPECT_EQ(cnv_CountCodedLength(p, t.size(), 3, kCnvKindText, 2, true, 42), 0u);
  EXPECT_EQ(cnv_CountCodedLength(p, t.size(), 6, kCnvKindText, 2, false, 42), 0u);  // no such source coding
  const Bytes utf8 = {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xE2, 0x82};  // a, é, €, a cut sequence
  // The three whole characters count one each, and the cut sequence at the end adds nothing.
  EXPECT_EQ(cnv_CountCodedLength(utf8.data(), utf8.size(), kCnvCodingUtf8Text, kCnvKindText, 8, false, 99), 3u);
  // A set top bit means that another byte follows: 81 80 05 is one integer, 07 is the next, and 90
  // lacks its end and isn't counted.
  const Bytes ints = {0x81, 0x80, 0x05, 0x07, 0x90};  // two integers, then a cut one
  EXPECT_EQ(cnv_CountCodedLength(ints.data(), ints.size(), 0, kCnvKindUintvar, 8, false, 99), 2u);
  size_t n = 0;
  EXPECT_EQ(cnv_CharCodedLength(ints.data(), ints.size(), 0, 2, 8, false, &n), 0);  // no such kind
  // The return value is the number of source bytes used and n the number of target bytes. Both are
  // 2 for this character, which has two bytes in UTF-8 and in UCS-2.
  EXPECT_EQ(cnv_CharCodedLength(utf8.data() + 1, 2, kCnvCodingUtf8Text, kCnvKindText, kCnvCodingUcs2, false, &n), 2);
  EXPECT_EQ(n, 2u);
}

TEST(CnvMaps, ExportCoding) {
  struct Case {
    std::u16string text;
    uint8_t charset, encoding;
  };
  // A single '=' is enough to move a text from encoding 0 to 4, while a tab isn't. The empty text
  // gets the same answer as plain letters.
  const Case cases[] = {{u"abc", 8, 0}, {u"a=b", 8, 4}, {u"\u20AC", 7, 4}, {u"\u00E9", 8, 0}, {u"tab\tok", 8, 0},
                        {u"\u4E2D", 7, 0}, {u"\u0101", 7, 4}, {u"", 8, 0}};
  for (const auto& c : cases) {
    // The text is preceded by a 16-bit count with its top bit set, high byte first: "abc" becomes
    // 80 03 00 61 00 62 00 63.
    Bytes counted = {static_cast<uint8_t>(0x80 | c.text.size() >> 8), static_cast<uint8_t>(c.text.size())};
    for (char16_t ch : c.text) {
      counted.push_back(static_cast<uint8_t>(ch >> 8));
      counted.push_back(static_cast<uint8_t>(ch));
    }
    uint8_t charset = 0, encoding = 0;
    EXPECT_EQ(cnv_ChooseExportCoding(counted.data(), &charset, &encoding), 0);
    EXPECT_EQ(charset, c.charset);
    EXPECT_EQ(encoding, c.encoding);
  }
  uint8_t charset = 0;
  // Null text is answered with 1. One variable can serve for both outputs because neither is
  // looked at.
  EXPECT_EQ(cnv_ChooseExportCoding(nullptr, &charset, &charset), 1);
}

TEST(CnvMaps, ByteSequences) {
  // The length follows from the lead byte alone. 0x80 only continues a sequence and 0xF8 lies past
  // the four-byte leads, so both give 0, and the values between are the upper ends of their
  // ranges.
  EXPECT_EQ(cnv_Utf8SequenceLength(0x80), 0);
  EXPECT_EQ(cnv_Utf8SequenceLength(0x7F), 1);
  EXPECT_EQ(cnv_Utf8SequenceLength(0xDF), 2);
  EXPECT_EQ(cnv_Utf8SequenceLength(0xEF), 3);
  EXPECT_EQ(cnv_Utf8SequenceLength(0xF7), 4);
  EXPECT_EQ(cnv_Utf8SequenceLength(0xF8), 0);
  const Bytes v = {0x81, 0x80, 0x05};
  EXPECT_EQ(cnv_UintvarLength(v.data(), v.size()), 3u);
  // Within two bytes the integer hasn't ended, so the length is 0 and not 2.
  EXPECT_EQ(cnv_UintvarLength(v.data(), 2), 0u);
  // Three is the length of the quoted form, '=' and two digits. The equals sign needs it itself,
  // since it starts every such form. Tab is let through although it lies among the control bytes,
  // and the upper range starts at 0xA1.
  for (int q : {0x00, 0x1F, 0x7F, 0xA0, int{'='}}) EXPECT_EQ(cnv_NeedsQuoting(static_cast<uint8_t>(q)), 3) << q;
  for (int q : {0x09, 0x20, 0x61, 0xA1, 0xFF}) EXPECT_EQ(cnv_NeedsQuoting(static_cast<uint8_t>(q)), 1) << q;
  uint8_t out[3];
  EXPECT_EQ(cnv_Ucs2CharToUtf8(0x20AC, out, out + 3), 3u);
  EXPECT_EQ(out[0], 0xE2);
  EXPECT_EQ(out[1], 0x82);
  EXPECT_EQ(out[2], 0xAC);
  // The last argument is the end of the buffer. With two bytes left for a three-byte character the
  // result is 0, so a caller must not take 0 for an empty character.
  EXPECT_EQ(cnv_Ucs2CharToUtf8(0x20AC, out, out + 2), 0u);
  // 0x7FF is the last character of two bytes and 0x800 the first of three.
  EXPECT_EQ(cnv_Ucs2CharToUtf8(0x7FF, out, out + 3), 2u);
  EXPECT_EQ(cnv_Ucs2Utf8Length(0x7F), 1);
  EXPECT_EQ(cnv_Ucs2Utf8Length(0x800), 3);
  EXPECT_EQ(cnv_CheckTextLength(v.data(), 3), 3u);
  EXPECT_EQ(cnv_CheckTextLength(nullptr, 3), 0u);
}

}  // namespace
