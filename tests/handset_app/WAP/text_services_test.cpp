/*
 * Checks conversion between character sets and the per-character calls that work in the handset's
 * native set. Convert drives the measure and convert pair for Latin-1, UTF-8 and GSM text, and
 * Iconv supplies an independent answer to compare with. The DevIText calls take sets by number and
 * convert to or from the native set, which SetNative writes into a RAM image block. That setting
 * outlasts a test, so a test that depends on it has to know which value is in force.
 */
#include "handset_app/WAP/wctr/text_services.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>

#include "handset_app/eep/hfd/hfd_store.h"

namespace {

// The number is stored high byte first: 106 would become 0 and 106. A failed ASSERT here leaves
// this helper but not the calling test.
void SetNative(uint16_t mib) {
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(kNativeCharsetBlock);
  ASSERT_NE(block, nullptr);
  block[0] = static_cast<uint8_t>(mib >> 8);
  block[1] = static_cast<uint8_t>(mib);
}

// Measures first, then converts into a buffer of that size plus one, and expects both passes to
// agree on the length. Every test using this helper therefore checks the measuring too.
std::string Convert(const std::string& in, uint8_t from, uint8_t to, int* status = nullptr) {
  size_t n = wui_MeasureText(reinterpret_cast<const uint8_t*>(in.data()), in.size(), from, to);
  std::string out(n + 1, '\0');
  size_t written = 0;
  int s = wui_ConvertText(reinterpret_cast<const uint8_t*>(in.data()), in.size(), from,
                          reinterpret_cast<uint8_t*>(out.data()), &written, to);
  if (status != nullptr) *status = s;
  EXPECT_EQ(written, n);
  out.resize(written);
  return out;
}

std::string Iconv(const std::string& in, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  // Four bytes of room for each input byte, plus four, so that the output fits in one call. iconv
  // counts room down, which makes the size less the remaining room the length written.
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t left = in.size(), room = out.size();
  char* dst = out.data();
  size_t r = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "<fail>";
  out.resize(out.size() - room);
  return out;
}

// Latin-1 and UTF-8 both ways against iconv over every Latin-1 byte and
// random texts of the Basic Multilingual Plane.
TEST(TextServices, ConversionsAgreeWithIconv) {
  std::string latin;
  // Starts at 1, leaving the zero byte out of the text.
  for (int c = 1; c < 256; ++c) latin.push_back(static_cast<char>(c));
  std::string utf8 = Iconv(latin, "ISO-8859-1", "UTF-8");
  EXPECT_EQ(Convert(latin, kSetLatin1, kSetUtf8), utf8);
  EXPECT_EQ(Convert(utf8, kSetUtf8, kSetLatin1), latin);
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::u16string wide;
    for (int i = 0; i < 40; ++i) {
      // The remainder is 0 to 0xD7FE, so adding 1 gives 1 to 0xD7FF. That leaves out zero and the
      // surrogates, and each 16-bit unit is a whole character.
      char16_t c = static_cast<char16_t>(1 + rng() % 0xD7FF);
      wide.push_back(c);
    }
    std::string ucs(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    std::string text = Iconv(ucs, "UTF-16LE", "UTF-8");
    EXPECT_EQ(Convert(text, kSetUtf8, kSetUtf8), text);
    // To Latin-1 every character outside it becomes "?".
    std::string expected;
    for (char16_t c : wide) expected.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    EXPECT_EQ(Convert(text, kSetUtf8, kSetLatin1), expected);
  }
}

TEST(TextServices, BadUtf8ConsumesOneByte) {
  int status = 0;
  struct Case {
    std::string in;
    std::string out;
  };
  // A lead byte without its continuation passes through as a single byte and reading resumes right
  // after it: in C3 28 the bracket survives. The complete pair C3 A9 becomes the one byte E9.
  const Case cases[] = {
      {"\xC3", "\xC3"}, {"\xE2\x82", "\xE2\x82"}, {"\xC3(", "\xC3("}, {"\x80z", "\x80z"}, {"a\xC3\xA9", "a\xE9"},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.in, kSetUtf8, kSetLatin1, &status), c.out);
  // The output byte C3 is also what a genuine U+00C3 gives in Latin-1, so the status is what tells
  // the two apart.
  Convert("\xC3", kSetUtf8, kSetLatin1, &status);
  EXPECT_EQ(status, kTextNoForm);
}

TEST(TextServices, NativeCallsInLatin1) {
  SetNative(kSetLatin1);
  char out[8];
  int32_t n = 0;
  EXPECT_NE(DevITextConvertFromUTF8("\xC3\xA9", 2, out, &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(static_cast<uint8_t>(out[0]), 0xE9);
  EXPECT_NE(DevITextConvertFromUTF8("\xE2\x82\xAC", 3, out, &n), 0);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "?");
  // Without an output buffer the call still reports the length.
  EXPECT_NE(DevITextConvertFromUTF8("\xC3\xA9", 2, nullptr, &n), 0);
  EXPECT_EQ(n, 1);
  // The multiplication and division signs, D7 and F7, sit among the accented letters and must not
  // count as letters. FF gives 0 as well.
  const char alpha[] = "\xD8\xF8\xD7\xF7\xFF";
  EXPECT_EQ(DevITextIsAlpha(alpha), 1);
  EXPECT_EQ(DevITextIsAlpha(alpha + 1), 1);
  EXPECT_EQ(DevITextIsAlpha(alpha + 2), 0);
  EXPECT_EQ(DevITextIsAlpha(alpha + 3), 0);
  EXPECT_EQ(DevITextIsAlpha(alpha + 4), 0);
  // The capital of FF is U+0178, which Latin-1 lacks, so the byte stays as it is. E9 has its
  // capital 0x20 lower, at C9.
  EXPECT_EQ(DevITextToUpper("\xFF", out, &n), kTextConverted);
  EXPECT_EQ(static_cast<uint8_t>(out[0]), 0xFF);
  EXPECT_EQ(DevITextToUpper("\xE9", out, &n), kTextConverted);
  EXPECT_EQ(static_cast<uint8_t>(out[0]), 0xC9);
  // The result is the index of the space, or -1 if there is none within the given length: in the
  // third call the space at 4 lies beyond 3.
  EXPECT_EQ(DevITextNextBreak("abc def", 7), 3);
  EXPECT_EQ(DevITextNextBreak("abcdef", 6), -1);
  EXPECT_EQ(DevITextNextBreak("abcd ef", 3), -1);
}

TEST(TextServices, NativeCallsInUtf8) {
  SetNative(kSetUtf8);
  // The length comes from the lead byte alone, as these strings hold nothing after it. A
  // continuation byte or the end of the text gives 0.
  EXPECT_EQ(DevITextCharLen("\xC3"), 2);
  EXPECT_EQ(DevITextCharLen("\xE2"), 3);
  EXPECT_EQ(DevITextCharLen("\xF0"), 4);
  EXPECT_EQ(DevITextCharLen("\x80"), 0);
  EXPECT_EQ(DevITextCharLen(""), 0);
  const char text[] = "a\xC3\xA9";
  // From offset 3 the step back passes the continuation byte at 2 and stops at the lead byte at 1.
  // It does not go before the start of the text.
  EXPECT_EQ(DevITextPrevChar(text + 3, text), text + 1);
  EXPECT_EQ(DevITextPrevChar(text + 1, text), text);
  EXPECT_EQ(DevITextPrevChar(text, text), text);
  char out[8];
  int32_t n = 0;
  EXPECT_EQ(DevITextToUpper("\xCE\xB1", out, &n), kTextConverted);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "?");
  EXPECT_NE(DevITextConvertFromNative(106, nullptr, "x\xC3\xA9", 3, out, &n), 0);
  EXPECT_EQ(n, 3);
}

TEST(TextServices, GsmTables) {
  EXPECT_EQ(Convert("\x10", kSetGsm, kSetUtf8), "\xCE\x94");
  EXPECT_EQ(Convert("\x10", kSetGsm, kSetLatin1), "?");
  // In the GSM alphabet "@" is code 0; here it becomes 0x80, so the converted text holds no zero
  // byte.
  EXPECT_EQ(Convert("@", kSetLatin1, kSetGsm), "\x80");
  EXPECT_EQ(Convert("\x80\x81\x88", kSetGsm, kSetLatin1), "@~}");
  // Characters without a GSM code get a near one: grave and acute accents become apostrophes, the
  // no-break space a space and the soft hyphen a hyphen.
  EXPECT_EQ(Convert("`\xB4\xA0\xAD", kSetLatin1, kSetGsm), "'' -");
  EXPECT_EQ(Convert("\xCE\xA3", kSetUtf8, kSetGsm), "\x18");
  EXPECT_EQ(Convert("\x13", kSetGsm, kSetUtf8), "?");
  // Every GSM code with a Latin-1 form comes back.
  for (int c = 0; c < 0x89; ++c) {
    std::string one(1, static_cast<char>(c));
    std::string latin = Convert(one, kSetGsm, kSetLatin1);
    // A "?" means that the code has no Latin-1 form, except for 0x3F, which is the question mark
    // itself.
    if (latin == "?" && c != 0x3F) continue;
    std::string back = Convert(latin, kSetLatin1, kSetGsm);
    // Codes 0x00 and 0x80 both stand for "@", and the way back yields 0x80.
    if (c == 0x00) {
      EXPECT_EQ(back, "\x80");
    } else {
      EXPECT_EQ(back, one) << c;
    }
  }
}

}  // namespace

namespace {

// The number given to the kit and the name given to iconv must mean the same set, since the bytes
// of one are compared with those of the other.
struct Sample {
  int mib;
  const char* iconvName;
  const char* utf8;  // representable in the set
};
const Sample kSamples[] = {
    {3, "US-ASCII", "plain text"},
    {4, "ISO-8859-1", "caf\xC3\xA9 \xC3\xBF"},
    {111, "ISO-8859-15", "\xE2\x82\xAC 5"},
    {2252, "CP1252", "\xE2\x80\x9Cq\xE2\x80\x9D \xC3\xA9"},
    {17, "SHIFT_JIS", "\xE6\x97\xA5\xE6\x9C\xAC"},
    {18, "EUC-JP", "\xE6\x97\xA5\xE6\x9C\xAC"},
    {2026, "BIG5", "\xE4\xB8\xAD\xE6\x96\x87"},
    {106, "UTF-8", "\xE2\x82\xAC \xC3\xA9"},
};

// The kit's conversion calls honour their charset: bytes of each set (made
// by iconv) become the native UTF-8 text, and native text becomes the
// set's bytes; measuring first gives the length written.
TEST(TextServices, ConversionsHonourTheCharset) {
  SetNative(kSetUtf8);
  for (const Sample& s : kSamples) {
    std::string bytes = Iconv(s.utf8, "UTF-8", s.iconvName);
    ASSERT_NE(bytes, "<fail>") << s.iconvName;
    DevITextContext context{};
    // The second argument is the direction, 1 towards the native set and 0 away from it, so the
    // context is set up again before the way back.
    ASSERT_EQ(wctr_DevITextConversionContextInit(s.mib, 1, &context), 1) << s.mib;
    int32_t n = -1;
    ASSERT_NE(DevITextConvertToNative(s.mib, &context, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, &n),
              0)
        << s.mib;
    std::string out(static_cast<size_t>(n), '\0');
    int32_t written = n;
    ASSERT_NE(DevITextConvertToNative(s.mib, &context, bytes.data(), static_cast<int32_t>(bytes.size()), out.data(),
                                      &written),
              0);
    EXPECT_EQ(written, n);
    EXPECT_EQ(out, s.utf8) << s.mib;
    ASSERT_EQ(wctr_DevITextConversionContextInit(s.mib, 0, &context), 1);
    // A length of -1 takes the text up to its terminating zero.
    ASSERT_NE(DevITextConvertFromNative(s.mib, &context, s.utf8, -1, nullptr, &n), 0) << s.mib;
    out.assign(static_cast<size_t>(n), '\0');
    ASSERT_NE(DevITextConvertFromNative(s.mib, &context, s.utf8, -1, out.data(), &written), 0);
    EXPECT_EQ(out, bytes) << s.mib;
  }
  // Latin-1 native: a Latin-1 page's bytes stay as they are.
  SetNative(kSetLatin1);
  int32_t n = 0;
  char out[16];
  ASSERT_NE(DevITextConvertToNative(4, nullptr, "caf\xE9", 4, out, &n), 0);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "caf\xE9");
  ASSERT_NE(DevITextConvertToNative(106, nullptr, "caf\xC3\xA9", 5, out, &n), 0);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "caf\xE9");
  // Later tests find this value: the next one passes UTF-8 as native text without setting the
  // native set itself.
  SetNative(kSetUtf8);
}

TEST(TextServices, UnknownSetsAndBadBytesAreRefused) {
  DevITextContext context{};
  EXPECT_EQ(wctr_DevITextConversionContextInit(9999, 1, &context), 0);
  EXPECT_EQ(wctr_DevITextConversionContextInit(0, 1, &context), 0);
  // Set 17 is known, so it is the null context that is refused.
  EXPECT_EQ(wctr_DevITextConversionContextInit(17, 1, nullptr), 0);
  int32_t n = 0;
  EXPECT_EQ(DevITextConvertToNative(9999, nullptr, "abc", 3, nullptr, &n), 0);
  // An incomplete Shift_JIS pair.
  EXPECT_EQ(DevITextConvertToNative(17, nullptr, "\x93", 1, nullptr, &n), 0);
  // A character Big5 lacks.
  EXPECT_EQ(DevITextConvertFromNative(2026, nullptr, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", -1, nullptr, &n), 0);
}

}  // namespace
