// The converter, checked against Python's codecs where one exists.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "handset_app/charset/cnv.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads two digits at a time. A single digit left at the end is ignored, and stoi throws on a pair
// that doesn't start with a hex digit.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Lower case digits, because the result is compared as text with what Python's hex() prints.
std::string ToHex(const uint8_t* b, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[b[i] >> 4];
    s += kDigits[b[i] & 0xF];
  }
  return s;
}

struct Converted {
  uint8_t result;
  std::string chars;  // hex of the UCS-2 characters
};

// The converter writes a 16-bit character count, high byte first, and then the characters. The
// count is read back here whatever the result was, so out_size must be at least 2; the test with a
// single byte calls the converter directly.
Converted Convert(const Bytes& in, uint8_t set, uint8_t coding, size_t out_size = 512) {
  std::vector<uint8_t> out(out_size, 0xAA);
  const uint8_t r = cnv_ConvertText(in.data(), in.size(), set, coding, out.size(), out.data());
  const size_t count = static_cast<size_t>(out[0] << 8 | out[1]);
  return {r, ToHex(out.data() + 2, count * 2)};
}

// Python's reading of hex input as UTF-16BE hex, or "ERR". Characters
// beyond 16 bits read as FFFF, as the handset keeps them.
std::string Python(const std::string& decode, const std::string& hex) {
  // The script is put between single quotes for the shell, so neither it nor a decode expression
  // may contain one. On a decoding error it prints ERR and still exits with 0, which keeps bad
  // input apart from a Python that can't run.
  const std::string script =
      "import sys,quopri\n"
      "b=bytes.fromhex(sys.argv[1])\n"
      "try:\n"
      " t=" + decode + "\n"
      "except Exception:\n"
      " print(\"ERR\");sys.exit()\n"
      "print(\"\".join(chr(0xFFFF) if ord(c)>0xFFFF else c for c in t).encode(\"utf-16-be\").hex())\n";
  // Empty input is passed as a quoted empty argument, since sys.argv[1] must exist. The shell's
  // own message about a missing command is thrown away.
  const std::string cmd = "python3 -c '" + script + "' " + (hex.empty() ? "''" : hex) + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "NOPY";
  char line[4096] = {};
  std::string out = fgets(line, sizeof line, p) != nullptr ? line : "NOPY";
  // The shell reports a missing command with a non-zero status, so this gives NOPY even though
  // popen itself succeeded.
  if (pclose(p) != 0) return "NOPY";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The what text also becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores only.
struct RefCase {
  const char* what;
  uint8_t set;
  uint8_t coding;
  const char* decode;  // Python expression over b
  const char* hex;
};

// GoogleTest finds this by the argument type and uses it to show a failing case as its name and
// input; otherwise it would print raw bytes.
void PrintTo(const RefCase& c, std::ostream* os) { *os << c.what << " " << c.hex; }

class ConvertAgainstPython : public ::testing::TestWithParam<RefCase> {};

TEST_P(ConvertAgainstPython, SameCharacters) {
  const RefCase& c = GetParam();
  const std::string want = Python(c.decode, c.hex);
  // Without Python there is nothing to compare with, so the case is skipped and not failed.
  if (want == "NOPY") GTEST_SKIP() << "missing capability: command python3";
  const Converted got = Convert(FromHex(c.hex), c.set, c.coding);
  // Malformed input yields no characters at all, not even the good ones in front: 41 80 starts
  // with a valid 'A', which is dropped as well.
  if (want == "ERR") {
    EXPECT_EQ(got.result, kCnvMalformed);
    EXPECT_EQ(got.chars, "");
  } else {
    EXPECT_EQ(got.result, kCnvDone);
    EXPECT_EQ(got.chars, want);
  }
}

// Expressions for Python's side. The quoted-printable ones undo the quoting first and then decode
// the bytes, so a character may be split by a soft line break.
constexpr const char* kUtf8 = "b.decode(\"utf-8\")";
constexpr const char* kQp = "quopri.decodestring(b).decode(\"latin-1\")";
constexpr const char* kQpUtf8 = "quopri.decodestring(b).decode(\"utf-8\")";
constexpr const char* kUcs2 = "b.decode(\"utf-16-be\")";
constexpr const char* kLatin1 = "b.decode(\"latin-1\")";

// Some values to follow: four_byte is 'A', U+1F600 and 'B' and gives 0041 ffff 0042. qp_soft_crlf
// is "=41", a soft break and 'B', and gives 0041 0042. In qp_utf8_soft_inside the break falls
// between C3 and A9, which must still join to U+00E9.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertAgainstPython,
    ::testing::Values(
        RefCase{"ascii", kCnvSetUtf8, 0, kUtf8, "48656c6c6f"},
        RefCase{"two_byte", kCnvSetUtf8, 0, kUtf8, "c3a9"},
        RefCase{"three_byte", kCnvSetUtf8, 0, kUtf8, "e4b880e38182"},
        RefCase{"four_byte", kCnvSetUtf8, 0, kUtf8, "41f09f988042"},
        RefCase{"bad_continuation", kCnvSetUtf8, 0, kUtf8, "c341"},
        RefCase{"stray_continuation", kCnvSetUtf8, 0, kUtf8, "4180"},
        RefCase{"truncated", kCnvSetUtf8, 0, kUtf8, "41e4b8"},
        RefCase{"bad_lead", kCnvSetUtf8, 0, kUtf8, "ff"},
        RefCase{"ucs2", kCnvSetUcs2, 0, kUcs2, "00414e0000e9"},
        RefCase{"ucs2_odd", kCnvSetUcs2, 0, kUcs2, "004100"},
        RefCase{"latin1", kCnvSetLatin1, 0, kLatin1, "41e9ff"},
        RefCase{"qp_hex", kCnvSetLatin1, kCnvCodingQp, kQp, "3d34313d3631"},  // =41=61
        RefCase{"qp_soft_crlf", kCnvSetLatin1, kCnvCodingQp, kQp, "3d34313d0d0a42"},
        RefCase{"qp_soft_lf", kCnvSetLatin1, kCnvCodingQp, kQp, "413d0a42"},
        RefCase{"qp_lone_equals", kCnvSetLatin1, kCnvCodingQp, kQp, "413d5a42"},
        RefCase{"qp_utf8", kCnvSetUtf8, kCnvCodingQp, kQpUtf8, "3d43333d41393d45343d42383d3830"},
        RefCase{"qp_utf8_soft_inside", kCnvSetUtf8, kCnvCodingQp, kQpUtf8, "3d43333d0d0a3d4139"}),
    [](const ::testing::TestParamInfo<RefCase>& info) { return std::string(info.param.what); });

TEST(Convert, ResultCodes) {
  const Bytes seven{'a', 'b', 'c', 'd', 'e', 'f', 'g'};
  // Ten bytes less two for the count leave room for four characters, so "abcd" is kept together
  // with the result for a full output.
  Converted full = Convert(seven, kCnvSetLatin1, 0, 10);
  EXPECT_EQ(full.result, kCnvOutputFull);
  EXPECT_EQ(full.chars, "0061006200630064");

  EXPECT_EQ(Convert(seven, 3, 0).result, kCnvBadCharset);
  EXPECT_EQ(Convert(seven, kCnvSetLatin1, 8).result, kCnvBadCoding);
  EXPECT_EQ(Convert(seven, kCnvSetLatin1, 8).chars, "");
  // No input is a result of its own and not an empty success.
  EXPECT_EQ(Convert({}, kCnvSetLatin1, 0).result, kCnvNoData);

  // A single byte can't hold the count, so the buffer must stay untouched. With two bytes the
  // count fits but no character does, which is a full output instead.
  uint8_t one = 0xEE;
  EXPECT_EQ(cnv_ConvertText(seven.data(), seven.size(), kCnvSetLatin1, 0, 1, &one), kCnvNoData);
  EXPECT_EQ(one, 0xEE);
  EXPECT_EQ(Convert(seven, kCnvSetLatin1, 0, 2).result, kCnvOutputFull);
}

TEST(Convert, Latin1RefusesWideCharacters) {
  // E4 B8 80 is U+4E00, which doesn't fit the eight bits of Latin-1. The whole text is refused,
  // the 'A' before it included.
  const Converted c = Convert({0x41, 0xE4, 0xB8, 0x80}, kCnvSetLatin1, kCnvCodingUtf8);
  EXPECT_EQ(c.result, kCnvOutOfRepertoire);
  EXPECT_EQ(c.chars, "");
}

TEST(Convert, QpDropsControlBytes) {
  // Of these bytes 01, 7F and A0 vanish without an error, while the carriage return is kept.
  EXPECT_EQ(Convert({'A', 0x01, 0x7F, 0xA0, '\r', 'B'}, kCnvSetLatin1, kCnvCodingQp).chars,
            "0041000d0042");
}

TEST(Convert, BackslashEscapes) {
  // The backslash goes and the character after it stays. The last one has nothing to escape and is
  // kept as itself.
  EXPECT_EQ(Convert({'a', '\\', ';', 'b', '\\'}, kCnvSetLatin1, kCnvCodingBackslash).chars,
            "0061003b0062005c");
  // The escape covers a whole character, not one byte: C3 A9 behind the backslash still becomes
  // U+00E9.
  EXPECT_EQ(Convert({'\\', 0xC3, 0xA9}, kCnvSetUtf8, kCnvCodingBackslash).chars, "00e9");
  // The codings are bits and can be combined. The backslash then applies to what the quoted form
  // stands for, so "\=41" is 'A', and in the next case two quoted bytes make up the one escaped
  // character.
  EXPECT_EQ(Convert({'\\', '=', '4', '1', 'B'}, kCnvSetLatin1, kCnvCodingBackslash | kCnvCodingQp).chars,
            "00410042");
  EXPECT_EQ(Convert({'\\', '=', 'C', '3', '=', 'A', '9'}, kCnvSetUtf8,
                    kCnvCodingBackslash | kCnvCodingQp).chars,
            "00e9");
}

TEST(WideScript, Ranges) {
  const uint8_t thai[] = {0x0E, 0x01};
  const uint8_t past_thai[] = {0x0E, 0x71};
  const uint8_t mixed[] = {0x00, 0x41, 0x9F, 0xAF};
  // The length is in bytes. With 3 the last byte is only half a character and must not be judged
  // by its value, though 4E alone would suggest a wide one.
  const uint8_t cjk_half[] = {0x00, 0x41, 0x4E};
  EXPECT_EQ(ucs2_HasWideScript(thai, 2), 1);
  EXPECT_EQ(ucs2_HasWideScript(past_thai, 2), 0);
  EXPECT_EQ(ucs2_HasWideScript(mixed, 4), 1);
  EXPECT_EQ(ucs2_HasWideScript(cjk_half, 3), 0);
  // The answer 2 means that there was nothing to examine, so a caller can't treat the result as a
  // plain yes or no.
  EXPECT_EQ(ucs2_HasWideScript(nullptr, 2), 2);
  EXPECT_EQ(ucs2_HasWideScript(thai, 0), 2);
}

TEST(Language, Names) {
  char buffer[16] = {};
  // The buffer is optional. When there is one it receives the name as well, and null is allowed
  // for callers that need only the returned pointer.
  EXPECT_STREQ(GetLanguageName(3, buffer), "Deutsch");
  EXPECT_STREQ(buffer, "Deutsch");
  EXPECT_STREQ(GetLanguageName(0, nullptr), "English");
  // The literal is split because the 'a' of "ais" would otherwise be read as another digit of the
  // hex escape.
  EXPECT_STREQ(GetLanguageName(2, nullptr), "Fran\xC3\xA7" "ais");
  EXPECT_EQ(GetLanguageName(5, nullptr), nullptr);
}

}  // namespace
