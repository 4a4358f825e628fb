// The display toolkit's character conversions, against glibc's iconv for
// UCS-2 and against the known GSM and Latin-1 vectors.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/lk_common_cnv.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Prefix(const uint8_t* data, size_t n) { return Bytes(data, data + n); }

TEST(Utf8Decode, OneChar) {
  struct Case {
    Bytes in;
    uint16_t code;
    uint8_t taken;
  };
  const Case cases[] = {
      {{0x41, 0}, 0x41, 1},
      {{0xC3, 0xA9, 0}, 0xE9, 2},
      {{0xE2, 0x82, 0xAC, 0}, 0x20AC, 3},
      {{0xF0, 0x9F, 0x98, 0x80, 0}, 0x20, 1},
      {{0x80, 0}, 0x20, 1},
      // A sequence cut by the end of the text never reads past its zero.
      {{0xE2, 0x82, 0}, 0x20, 1},
      {{0xC3, 0}, 0x20, 1},
  };
  for (const Case& c : cases) {
    uint16_t code = 0xFFFF;
    EXPECT_EQ(UTF8DecodeOneChar(c.in.data(), &code), c.taken);
    EXPECT_EQ(code, c.code);
  }
}

TEST(Utf8Decode, StringStopsAt160AndAtTheCount) {
  const std::string ascii(200, 'a');
  std::vector<uint16_t> codes(kLkUtf8MaxCodes + 1, 0xFFFF);
  EXPECT_EQ(Utf8DecodeString(reinterpret_cast<const uint8_t*>(ascii.data()), codes.data(), ascii.size()),
            160u);
  EXPECT_EQ(codes[160], 0);

  const uint8_t mixed[] = {'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'Z'};
  EXPECT_EQ(Utf8DecodeString(mixed, codes.data(), sizeof mixed), 4u);
  EXPECT_EQ(std::vector<uint16_t>(codes.begin(), codes.begin() + 5),
            (std::vector<uint16_t>{0x41, 0xE9, 0x20AC, 0x5A, 0}));
  // The euro sign cut by the count: a space, nothing read past the count.
  EXPECT_EQ(Utf8DecodeString(mixed, codes.data(), 5), 4u);
  EXPECT_EQ(std::vector<uint16_t>(codes.begin(), codes.begin() + 5),
            (std::vector<uint16_t>{0x41, 0xE9, 0x20, 0x20, 0}));

  codes[0] = 0xFFFF;
  EXPECT_EQ(Utf8DecodeString(mixed, codes.data(), 0), 0u);
  EXPECT_EQ(codes[0], 0xFFFF);
}

std::string IconvUcs2ToUtf8(const Bytes& ucs2) {
  iconv_t cd = iconv_open("UTF-8", "UCS-2BE");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(ucs2.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(reinterpret_cast<const char*>(ucs2.data()));
  size_t in_left = ucs2.size();
  char* o = out.data();
  size_t o_left = out.size();
  iconv(cd, &in, &in_left, &o, &o_left);
  iconv_close(cd);
  out.resize(out.size() - o_left);
  return out;
}

TEST(Ucs2ToUtf8, KnownVectorAndIconvOverTheBmp) {
  uint8_t buffer[16] = {0x00, 0x41, 0x00, 0xE9, 0x20, 0xAC};
  EXPECT_EQ(lk_Ucs2BeToUtf8InPlace(buffer, 6, sizeof buffer), 6u);
  EXPECT_EQ(Prefix(buffer, 7), (Bytes{0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0}));

  // Every BMP code outside the surrogates, 100 at a time (300 bytes fit).
  for (uint32_t first = 1; first < 0x10000; first += 100) {
    Bytes ucs2;
    for (uint32_t c = first; c < first + 100 && c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      ucs2.push_back(static_cast<uint8_t>(c >> 8));
      ucs2.push_back(static_cast<uint8_t>(c));
    }
    if (ucs2.empty()) continue;
    Bytes work = ucs2;
    work.resize(kLkCnvResultMax);
    const size_t n = lk_Ucs2BeToUtf8InPlace(work.data(), ucs2.size(), work.size());
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(work.data()), n), IconvUcs2ToUtf8(ucs2)) << first;
    EXPECT_EQ(work[n], 0);
  }
}

TEST(Ucs2ToUtf8, EndsAtZeroUnitAndFitsTheBuffer) {
  uint8_t buffer[8] = {0x00, 0x41, 0x00, 0x00, 0x00, 0x42};
  EXPECT_STREQ(reinterpret_cast<char*>(lk_Ucs2BeToUtf8Text(buffer, 6, sizeof buffer)), "A");
  // Two euro signs need 6 bytes and the zero: a buffer of 6 keeps one whole.
  uint8_t small[6] = {0x20, 0xAC, 0x20, 0xAC, 0, 0};
  EXPECT_EQ(lk_Ucs2BeToUtf8InPlace(small, 4, sizeof small), 3u);
  EXPECT_EQ(Prefix(small, 4), (Bytes{0xE2, 0x82, 0xAC, 0}));
}

// Known answers of the in-place converter: 2- and 3-byte characters, a
// surrogate pair (two units, each written as its own 3-byte sequence, as
// UCS-2 text holds them), and the cut before the character that would not
// leave room for the zero byte.
TEST(Ucs2ToUtf8, CutAtAWholeCharacter) {
  const Bytes text = {0x00, 0x41, 0x00, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00, 0x07, 0xFF, 0x08, 0x00};
  const Bytes all = {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80};
  struct Case {
    size_t capacity;
    size_t length;
  };
  const Case cases[] = {{1, 0}, {2, 1}, {3, 1}, {4, 3}, {6, 3}, {7, 6}, {9, 6}, {13, 12},
                        {14, 12}, {15, 14}, {17, 14}, {18, 17}, {64, 17}};
  for (const Case& c : cases) {
    Bytes buffer = text;
    buffer.resize(std::max(text.size(), c.capacity) + 1, 0xEE);
    EXPECT_EQ(lk_Ucs2BeToUtf8InPlace(buffer.data(), text.size(), c.capacity), c.length) << c.capacity;
    Bytes want(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.length));
    want.push_back(0);
    EXPECT_EQ(Prefix(buffer.data(), c.length + 1), want) << c.capacity;
  }
}

TEST(Ucs2Length, BytesAndCodes) {
  const uint8_t a[] = {0x00, 0x41, 0xFF, 0xFF};
  EXPECT_EQ(lk_Ucs2ByteLength(a), 2u);
  const uint8_t b[] = {0x00, 0x41, 0x04, 0x10, 0x00, 0x00};
  EXPECT_EQ(lk_Ucs2ByteLength(b), 4u);
  const uint16_t codes[] = {0x61, 0x0394, 0xFFFF, 0};
  EXPECT_EQ(lk_Ucs2CharCount(codes), 3u);
}

std::string Gsm(Bytes in) {
  const size_t n = in.size();
  in.resize(kLkCnvResultMax);
  const size_t len = lk_Gsm7ToUtf8InPlace(in.data(), n, in.size());
  EXPECT_EQ(in[len], 0);
  return std::string(reinterpret_cast<const char*>(in.data()), len);
}

TEST(GsmToUtf8, HeldFormWithItsDeviations) {
  EXPECT_EQ(Gsm({0x80, 0x41, 0xE5}), "@A\xE2\x82\xAC");
  EXPECT_EQ(Gsm({0x1B}), " ");
  EXPECT_EQ(Gsm({0x09}), "\xC3\xA7");
  EXPECT_EQ(Gsm({0x8A}), "\n");
  EXPECT_EQ(Gsm({0x94, 0xA8, 0xA9, 0xAF, 0xBC, 0xBD, 0xBE, 0xC0}), "^{}\\[~]|");
  EXPECT_EQ(Gsm({0x10, 0x1F, 0x24, 0x40, 0x60, 0x7F}), "\xCE\x94\xC3\x89\xC2\xA4\xC2\xA1\xC2\xBF\xC3\xA0");
  // An extension code without a character reads as Latin-1.
  EXPECT_EQ(Gsm({0x81, 0xFF}), "\xC2\x81\xC3\xBF");
  // More than 202 characters: the rest is not taken.
  EXPECT_EQ(Gsm(Bytes(250, 0x41)), std::string(kLkCnvGsmCharsMax, 'A'));
}

TEST(GsmToUtf8, SixteenBitUnits) {
  uint8_t buffer[32] = {0x00, 0x00, 0x00, 0x80, 0x00, 0xE5, 0x00, 0x81, 0x04, 0x10};
  const size_t n = lk_GsmUnitsToUtf8InPlace(buffer, 10, sizeof buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "@@\xE2\x82\xAC\xC2\x81\xD0\x90");
}

TEST(Latin1ToGsm, Alphabet) {
  uint8_t a[8] = {0x40, 0x5B, 0x61};
  EXPECT_EQ(lk_Latin1ToGsmAlphabet(a, 3, sizeof a), 3u);
  EXPECT_EQ(Prefix(a, 4), (Bytes{0x80, 0xBC, 0x61, 0}));
  uint8_t b[4] = {0xE8, 0x24, 0xA4};
  lk_Latin1ToGsmAlphabet(b, 3, sizeof b);
  EXPECT_EQ(Prefix(b, 4), (Bytes{0x04, 0x02, 0x24, 0}));
  uint8_t c[8] = {0x0A, 0x0D, 0x01, 0x85, 0x60, 0x7F, 0xE7, 0xC7};
  lk_Latin1ToGsmAlphabet(c, 8, sizeof c);  // the last byte gives way to the zero
  EXPECT_EQ(Prefix(c, 8), (Bytes{0x0A, 0x0D, 0x20, 0x20, 0x8A, 0x8A, 0x8A, 0}));
  uint8_t d[2] = {0x41, 0x42};
  EXPECT_EQ(lk_Latin1ToGsmAlphabet(d, 0, sizeof d), 0u);
  EXPECT_EQ(Prefix(d, 2), (Bytes{0x41, 0x42}));
}

TEST(Latin1ToGsm, EveryBasicCharacterComesBack) {
  // A Latin-1 character the table puts in the basic alphabet reads back as
  // itself through the GSM table; only U+00C7 reads back as U+00E7.
  for (unsigned b = 0x20; b < 0x100; ++b) {
    const uint8_t g = Latin1ToGsm7Table[b];
    if (g > kLkGsmBasicMax || g == 0x20) continue;
    EXPECT_EQ(Gsm7Ucs2Table[g], b == 0xC7 ? 0xE7 : b) << std::hex << b;
  }
}

TEST(GsmEncodable, Codes) {
  const uint16_t yes[] = {0x61, 0x62, 0x63, 0};
  const uint16_t bracket[] = {0x61, 0x5B, 0};
  const uint16_t grave[] = {0x60, 0};
  const uint16_t delta[] = {0x0394, 0};
  EXPECT_EQ(lk_IsUcs2GsmEncodable(yes), 1);
  EXPECT_EQ(lk_IsUcs2GsmEncodable(bracket), 0);
  EXPECT_EQ(lk_IsUcs2GsmEncodable(grave), 0);
  EXPECT_EQ(lk_IsUcs2GsmEncodable(delta), 0);
}

}  // namespace
