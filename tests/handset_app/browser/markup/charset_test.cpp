/*
 * Checks charset lookup, the UTF-8 and UTF-16 converters, charset sniffing, the conversion of
 * received bodies to the native charset and the encoding of form values. The conversion tests
 * install a porting layer with a chosen native charset, pass headers and a body handle to
 * ContentConvertToNative, then compare the returned bytes and the content type left in the
 * headers. Samples and many expected results come from iconv, which serves as an independent
 * reference. Charsets are identified by number throughout: 106 is UTF-8, 4 is Latin-1, and 0 means
 * none was recognised.
 */
#include "handset_app/browser/markup/charset/charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/markup/charset/charsets_data.h"
#include "tests/handset_app/browser/core/kit_recorder.h"
#include "tests/handset_app/browser/markup/iconv_porting.h"

namespace {

// The handle is exactly as long as the bytes, with no terminator, as a received body would be;
// zero bytes inside are kept.
HZN32MID Mid(const std::string& bytes) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 0);
  std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  return mid;
}

// Reads by the handle's size and not up to a NUL, so UTF-16 zero bytes and leftover terminators
// show in comparisons.
std::string Text(HZN32MID mid) {
  return std::string(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
}

TEST(CharsetNames, TableLookups) {
  EXPECT_EQ(CharsetFromName("UTF-8"), 106);
  // Names match whole and without regard to case, but near spellings do not count: there is no
  // "utf8", and a known name with a letter added is unknown.
  EXPECT_EQ(CharsetFromName("utf8"), 0);
  EXPECT_EQ(CharsetFromName("Shift_JIS"), 17);
  EXPECT_EQ(CharsetFromName("X-EUC-JP"), 18);
  EXPECT_EQ(CharsetFromName("iso-8859-1x"), 0);
  // With the length given as 10, only "iso-8859-1" is seen, which is number 4.
  EXPECT_EQ(CharsetFromName("iso-8859-15", 10), 4);  // by its length
  EXPECT_EQ(CharsetFromName(""), 0);
  EXPECT_EQ(CharsetFromName(std::string(100, 'a').c_str()), 0);
  // The way back from number to name gives one fixed spelling, not the one looked up: "Shift_JIS"
  // gives 17, and 17 gives "x-sjis".
  EXPECT_STREQ(CharsetNameFromMIB(18), "x-euc-jp");
  EXPECT_STREQ(CharsetNameFromMIB(17), "x-sjis");
  EXPECT_STREQ(CharsetNameFromMIB(1014), "utf-16le");
  EXPECT_EQ(CharsetNameFromMIB(9999), nullptr);
  for (const CharsetRow& row : kCharsetTable) {
    EXPECT_EQ(CharsetFromName(row.name), row.mib) << row.name;
    std::string upper = row.name;
    // The cast matters because toupper is undefined for negative values, which a plain char may
    // hold.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(CharsetFromName(upper.c_str()), row.mib) << upper;
  }
}

// One conversion with its expected end state. consumed counts source bytes, so it pins down where
// the source pointer must stop, including on failure.
struct Utf16Case {
  const char* label;
  std::string in;
  bool strict, little;
  int result;
  std::string out;
  size_t consumed;
};

TEST(CharsetUtf, Utf16ToUtf8Cases) {
  // On an illegal unit the source stops in front of it and the output before it stays. Without
  // strict, a lone surrogate is written as three bytes, 0xDC00 as ED B0 80; a high surrogate at
  // the very end passes even in strict mode. The pair D83D DE00 is 0x10000 + (0x3D << 10) + 0x200
  // = 0x1F600, in UTF-8 F0 9F 98 80.
  const Utf16Case cases[] = {
      {"ascii BE", std::string("\0A\0b", 4), true, false, kUtfDone, "Ab", 4},
      {"ascii LE", std::string("A\0b\0", 4), true, true, kUtfDone, "Ab", 4},
      {"odd byte ignored", std::string("\0A\0", 3), true, false, kUtfDone, "A", 2},
      {"two and three bytes", std::string("\x00\xE9\x20\xAC", 4), true, false, kUtfDone, "\xC3\xA9\xE2\x82\xAC", 4},
      {"pair", std::string("\xD8\x3D\xDE\x00", 4), true, false, kUtfDone, "\xF0\x9F\x98\x80", 4},
      {"lone low strict", std::string("\0A\xDC\x00", 4), true, false, kUtfIllegal, "A", 2},
      {"lone low passes", std::string("\xDC\x00", 2), false, false, kUtfDone, "\xED\xB0\x80", 2},
      {"high then other strict", std::string("\xD8\x00\x00\x41", 4), true, false, kUtfIllegal, "", 0},
      {"high then other passes", std::string("\xD8\x00\x00\x41", 4), false, false, kUtfDone, "\xED\xA0\x80" "A", 4},
      {"high last passes", std::string("\0A\xD8\x00", 4), true, false, kUtfDone, "A\xED\xA0\x80", 4},
  };
  for (const Utf16Case& c : cases) {
    uint8_t out[32];
    const uint8_t* s = reinterpret_cast<const uint8_t*>(c.in.data());
    uint8_t* t = out;
    int r = Utf16ToUtf8(&s, s + c.in.size(), &t, out + sizeof out, c.strict, c.little);
    EXPECT_EQ(r, c.result) << c.label;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(t - out)), c.out) << c.label;
    EXPECT_EQ(static_cast<size_t>(s - reinterpret_cast<const uint8_t*>(c.in.data())), c.consumed) << c.label;
  }
  // A character that does not fit stops before it.
  std::string in("\x20\xAC", 2);
  // The character needs three bytes and the buffer has two, so nothing may be written, not even
  // its first bytes.
  uint8_t out[2];
  const uint8_t* s = reinterpret_cast<const uint8_t*>(in.data());
  uint8_t* t = out;
  EXPECT_EQ(Utf16ToUtf8(&s, s + 2, &t, out + 2, true, false), kUtfTargetFull);
  EXPECT_EQ(t, out);
}

TEST(CharsetUtf, Utf8ToUtf16Cases) {
  // Characters before a bad sequence are still converted. A sequence cut off by the end of input
  // has its own result, so a caller can tell missing bytes from wrong ones. F4 90 80 80 is refused
  // because it stands for 0x110000, one past the last code point.
  struct Case {
    const char* label;
    std::string in;
    bool strict;
    int result;
    std::string out;
  } cases[] = {
      {"ascii", "Ab", true, kUtfDone, std::string("\0A\0b", 4)},
      {"four bytes", "\xF0\x9F\x98\x80", true, kUtfDone, std::string("\xD8\x3D\xDE\x00", 4)},
      {"overlong", "\xC0\x80", true, kUtfIllegal, ""},
      {"overlong three", "\xE0\x80\x80", true, kUtfIllegal, ""},
      {"above 10FFFF", "\xF4\x90\x80\x80", true, kUtfIllegal, ""},
      {"bad continuation", "a\xC3\x41", true, kUtfIllegal, std::string("\0a", 2)},
      {"cut sequence", "a\xE2\x82", true, kUtfSourceExhausted, std::string("\0a", 2)},
      {"surrogate strict", "\xED\xA0\x80", true, kUtfIllegal, ""},
      {"surrogate lax", "\xED\xA0\x80", false, kUtfDone, std::string("\xD8\x00", 2)},
  };
  for (const Case& c : cases) {
    uint8_t out[16];
    const uint8_t* s = reinterpret_cast<const uint8_t*>(c.in.data());
    uint8_t* t = out;
    EXPECT_EQ(Utf8ToUtf16(&s, s + c.in.size(), &t, out + sizeof out, c.strict), c.result) << c.label;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(t - out)), c.out) << c.label;
  }
  // Both directions against iconv over characters from each plane.
  std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF~";
  std::string expected;
  ASSERT_TRUE(IconvConvert("UTF-8", "UTF-16BE", utf8, &expected));
  uint8_t out[64];
  const uint8_t* s = reinterpret_cast<const uint8_t*>(utf8.data());
  uint8_t* t = out;
  ASSERT_EQ(Utf8ToUtf16(&s, s + utf8.size(), &t, out + sizeof out, true), kUtfDone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(t - out)), expected);
  std::string little;
  ASSERT_TRUE(IconvConvert("UTF-8", "UTF-16LE", utf8, &little));
  uint8_t back[64];
  // The little-endian text from iconv goes back through the other converter and must give the
  // original bytes, which tests the two directions against each other as well.
  s = reinterpret_cast<const uint8_t*>(little.data());
  t = back;
  ASSERT_EQ(Utf16ToUtf8(&s, s + little.size(), &t, back + sizeof back, true, true), kUtfDone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), static_cast<size_t>(t - back)), utf8);
  // No room for a pair.
  s = reinterpret_cast<const uint8_t*>("\xF0\x9F\x98\x80");
  t = out;
  // The pair takes four bytes and only three are offered.
  EXPECT_EQ(Utf8ToUtf16(&s, s + 4, &t, out + 3, true), kUtfTargetFull);
}

TEST(CharsetSniff, Declarations) {
  // An unknown name in the XML declaration lets the search go on to the meta elements, but an
  // unknown charset in a meta element ends it with 0, even if a later one is good. The search also
  // ends at the body or the end of the head, and a bare charset attribute is not read.
  struct Case {
    const char* label;
    const char* text;
    uint16_t mib;
  } cases[] = {
      {"xml utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><wml/>", 106},
      {"xml capitals", "<?XML VERSION='1.0' ENCODING = 'EUC-JP' ?>", 18},
      {"xml unknown then meta", "<?xml encoding=\"bogus\"?><html><head><meta http-equiv=\"Content-Type\" "
                                "content=\"text/html; charset=iso-8859-2\"></head>",
       5},
      {"meta content-type", "<html><head><title>x</title><meta http-equiv=Content-Type "
                            "content='text/html;charset=ISO-8859-1'/></head><body></body></html>",
       4},
      {"meta http-equiv charset", "<html><meta http-equiv=\"charset\" content=\"big5\">", 2026},
      {"meta unknown charset stops", "<meta http-equiv=content-type content=\"text/html; charset=foo\">"
                                     "<meta http-equiv=charset content=utf-8>",
       0},
      {"meta charset only", "<html><head><meta charset=\"utf-8\"></head></html>", 0},
      {"body first", "<html><body><meta http-equiv=charset content=utf-8>", 0},
      {"head end", "<html><head></head><meta http-equiv=charset content=utf-8>", 0},
      {"none", "<wml><card>hello</card></wml>", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MarkupSniffCharsetBytes(c.text, std::strlen(c.text)), c.mib) << c.label;
  // Only the first 64 KiB are read.
  std::string far(70000, ' ');
  far += "<?xml encoding=\"utf-8\"?>";
  EXPECT_EQ(MarkupSniffCharsetBytes(far.data(), far.size()), 0);
  // Starting 65536 bytes in, the same declaration is found behind 4464 spaces, so it was the limit
  // and not the leading spaces that hid it above.
  EXPECT_EQ(MarkupSniffCharsetBytes(far.data() + 65536, far.size() - 65536), 106);
}

// Starts each test with UTF-8 as the native charset; a test may install another one midway.
// TearDown checks that no converter is left open, which covers the failing conversions too.
class CharsetConvert : public KitHeapTest<512 * 1024> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    IconvPorting::Install(106);
  }
  void TearDown() override {
    EXPECT_EQ(IconvPorting::Opened(), 0);
    KitHeapTest::TearDown();
  }
  // Returns the whole content type with its parameters, so tests see both what was added and what
  // was left alone.
  static std::string Param(HZN32MID headers) {
    std::string type;
    HeaderListGetId(headers, kHeaderContentType, &type);
    return type;
  }
};

TEST_F(CharsetConvert, SniffGrowsTheHandleByTwoNuls) {
  // The text is 24 bytes long, so the handle must hold 26 afterwards, the last two of them zero.
  // Callers that hand the body on have to allow for this growth.
  HZN32MID body = Mid("<?xml encoding='utf-8'?>");
  EXPECT_EQ(MarkupSniffCharset(body), 106);
  EXPECT_EQ(Text(body), std::string("<?xml encoding='utf-8'?>\0\0", 26));
  HZN32FreeMID(body);
}

TEST_F(CharsetConvert, Utf16LittleEndianBodyWithItsMark) {
  std::string wml = "<?xml version=\"1.0\"?><wml>\xC3\xA9</wml>";
  std::string utf16;
  ASSERT_TRUE(IconvConvert("UTF-8", "UTF-16LE", wml, &utf16));
  HZN32MID headers = HeaderListSetId(kNoMID, kHeaderContentType, "text/vnd.wap.wml");
  // The body handle is given up to the call, and only the handle it returns is freed. The mark
  // selects the byte order and is not part of the result, and the charset found is added to the
  // content type.
  HZN32MID out = ContentConvertToNative(headers, Mid("\xFF\xFE" + utf16), 11);
  EXPECT_EQ(Text(out), wml);
  EXPECT_EQ(Param(headers), "text/vnd.wap.wml; charset=utf-16le");
  HZN32FreeMID(out);
  // Without a mark, "<?" in little-endian units is enough.
  out = ContentConvertToNative(headers, Mid(utf16), 12);  // the header now names the charset
  EXPECT_EQ(Text(out), wml);
  HZN32FreeMID(out);
  HeaderListFree(headers);
}

TEST_F(CharsetConvert, HeaderCharsetIsUsedAndKept) {
  std::string sjis;
  ASSERT_TRUE(IconvConvert("UTF-8", "SHIFT_JIS", "<p>\xE6\x97\xA5\xE6\x9C\xAC</p>", &sjis));
  // The parameter may be in quotes. When the charset comes from the header itself, the header is
  // left exactly as it was, quotes included.
  HZN32MID headers = HeaderListSetId(kNoMID, kHeaderContentType, "text/html; charset=\"x-sjis\"");
  HZN32MID out = ContentConvertToNative(headers, Mid(sjis), 12);
  EXPECT_EQ(Text(out), "<p>\xE6\x97\xA5\xE6\x9C\xAC</p>");
  EXPECT_EQ(Param(headers), "text/html; charset=\"x-sjis\"");
  HZN32FreeMID(out);
  // The transcoding header wins over the parameter.
  headers = HeaderListSet(headers, "X-Up-Transcoding-Charset", "iso-8859-1");
  EXPECT_EQ(ContentCharset(headers, 0), 4);
  HeaderListFree(headers);
  // Without headers the second argument comes back as the answer.
  EXPECT_EQ(ContentCharset(kNoMID, 7), 7);
}

TEST_F(CharsetConvert, DeclaredCharsetRewritesTheHeader) {
  std::string euc;
  ASSERT_TRUE(IconvConvert("UTF-8", "EUC-JP", "<?xml version='1.0' encoding='EUC-JP'?><wml>\xE6\x97\xA5</wml>", &euc));
  HZN32MID headers = HeaderListSetId(kNoMID, kHeaderContentType, "text/vnd.wap.wml;level=1");
  HZN32MID out = ContentConvertToNative(headers, Mid(euc), 12);
  EXPECT_EQ(Text(out), "<?xml version='1.0' encoding='EUC-JP'?><wml>\xE6\x97\xA5</wml>");
  // The existing parameter is kept, and the charset is added under the table's own name, x-euc-jp,
  // not as the document spelled it. The encoding named inside the body stays unchanged.
  EXPECT_EQ(Param(headers), "text/vnd.wap.wml; level=1; charset=x-euc-jp");
  HZN32FreeMID(out);
  HeaderListFree(headers);
}

TEST_F(CharsetConvert, PlainTextIsNeverSniffedAndShortBodiesHaveNoMark) {
  // With Latin-1 as native, the lone E9 byte is valid text. Had the declaration in the body been
  // followed, it would have been read as broken UTF-8.
  IconvPorting::Install(4);
  HZN32MID headers = HeaderListSetId(kNoMID, kHeaderContentType, "text/plain");
  std::string text = "<?xml encoding='utf-8'?>\xE9";
  HZN32MID out = ContentConvertToNative(headers, Mid(text), kContentIdPlainText);
  EXPECT_EQ(Text(out), text);  // read as the native Latin-1
  EXPECT_EQ(Param(headers), "text/plain");
  HZN32FreeMID(out);
  IconvPorting::Install(106);
  out = ContentConvertToNative(headers, Mid("\xEF\xBB\xBF" "ab"), kContentIdPlainText);
  EXPECT_EQ(Text(out), "ab");
  HZN32FreeMID(out);
  // Four bytes in all, so the mark is kept as text; the five-byte body above loses it.
  out = ContentConvertToNative(headers, Mid("\xEF\xBB\xBF" "a"), kContentIdPlainText);
  EXPECT_EQ(Text(out), "\xEF\xBB\xBF" "a");
  HZN32FreeMID(out);
  HeaderListFree(headers);
}

TEST_F(CharsetConvert, Utf16KeepsEveryUnitAndDropsOnlyAnOddByte) {
  HZN32MID headers = HeaderListSetId(kNoMID, kHeaderContentType, "text/plain; charset=utf-16");
  // The nine bytes are a mark, three units and one byte over. The header's plain utf-16 becomes
  // utf-16be, because the mark settles the byte order.
  HZN32MID out = ContentConvertToNative(headers, Mid(std::string("\xFE\xFF\0a\0b\0c\0", 9)), kContentIdPlainText);
  EXPECT_EQ(Text(out), "abc");
  EXPECT_EQ(Param(headers), "text/plain; charset=utf-16be");
  HZN32FreeMID(out);
  HeaderListFree(headers);
  // A lone surrogate leaves the body as received.
  headers = HeaderListSetId(kNoMID, kHeaderContentType, "text/plain; charset=utf-16be");
  // The "a" ahead of the bad unit converts well, but a partial result is never returned: the six
  // bytes come back untouched.
  std::string bad("\0a\xDC\x00\0b", 6);
  out = ContentConvertToNative(headers, Mid(bad), kContentIdPlainText);
  EXPECT_EQ(Text(out), bad);
  HZN32FreeMID(out);
  HeaderListFree(headers);
}

TEST_F(CharsetConvert, FailuresLeaveTheBodyAsReceived) {
  // Makes the opening of a converter fail, so the charset is found but cannot be used. The same
  // handle must come back, and the header must not claim a conversion that did not take place.
  IconvPorting::FailInit() = true;
  HZN32MID headers = HeaderListSetId(kNoMID, kHeaderContentType, "text/html");
  std::string html = "<html><head><meta http-equiv=charset content=big5></head></html>";
  HZN32MID body = Mid(html);
  HZN32MID out = ContentConvertToNative(headers, body, 12);
  EXPECT_EQ(out, body);
  EXPECT_EQ(Text(out), html);  // the sniffer's two NULs are taken off again
  EXPECT_EQ(Param(headers), "text/html");
  HZN32FreeMID(out);
  IconvPorting::FailInit() = false;
  // An unknown header charset (0) is the native one.
  headers = HeaderListSetId(headers, kHeaderContentType, "text/html; charset=klingon");
  out = ContentConvertToNative(headers, Mid("abc"), 12);
  EXPECT_EQ(Text(out), "abc");
  HZN32FreeMID(out);
  HeaderListFree(headers);
  EXPECT_EQ(ContentConvertToNative(kNoMID, kNoMID, 12), kNoMID);
}

// Each charset of the table: a UTF-8 sample made into it by iconv comes
// back as the native UTF-8 or Latin-1.
TEST_F(CharsetConvert, EveryTableCharsetToNative) {
  const char* samples[] = {"Hello, world 0123", "caf\xC3\xA9 \xC2\xBD \xC3\xBF", "\xE2\x82\xAC\xC5\xA1\xCE\xA9",
                           "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xD7\xA9\xD8\xB3\xC4\x9F\xC6\xB0"};
  int converted = 0;
  // Runs the table once for each native charset. Samples that iconv cannot express in the source
  // or the native charset are skipped, so Latin-1 as native gets fewer of them.
  for (int native : {106, 4}) {
    IconvPorting::Install(native);
    for (const CharsetRow& row : kCharsetTable) {
      // The byte order and mark rules of UTF-16 have their own tests above.
      if (CharsetIsUtf16(row.mib)) continue;
      for (const char* sample : samples) {
        std::string source, expected;
        if (!IconvConvert("UTF-8", IconvName(row.mib), sample, &source)) continue;
        if (!IconvConvert("UTF-8", IconvName(native), sample, &expected)) continue;
        std::string type = std::string("text/plain; charset=") + row.name;
        HZN32MID headers = HeaderListSetId(kNoMID, kHeaderContentType, type.c_str());
        HZN32MID out = ContentConvertToNative(headers, Mid(source), kContentIdPlainText);
        EXPECT_EQ(Text(out), expected) << row.name << " " << sample;
        EXPECT_EQ(Param(headers), type);
        HZN32FreeMID(out);
        HeaderListFree(headers);
        ++converted;
      }
    }
  }
  // Since samples may be skipped, this guards against a run that converts next to nothing and
  // still passes.
  EXPECT_GT(converted, 40);
}

TEST_F(CharsetConvert, ValueEncodeTargets) {
  // unescape undoes the percent and plus escapes before the conversion; raw returns the converted
  // bytes without escaping them. With both, "a+b%C3%A9" becomes "a b\xC3\xA9" and then, in
  // Latin-1, 61 20 62 E9 and a NUL, five bytes. The UTF-16 and UCS-2 targets begin with a byte
  // order mark, and the raw UTF-16 result ends in a two-byte terminator.
  struct Case {
    const char* label;
    const char* text;
    uint16_t target;
    bool unescape, raw;
    std::string expected;
  } cases[] = {
      {"latin-1 escaped", "caf\xC3\xA9 au lait", 4, false, false, "caf%E9+au+lait"},
      {"utf-8 escaped", "a&b=\xE2\x82\xAC", 106, false, false, "a%26b%3D%E2%82%AC"},
      {"unescaped first, raw", "a+b%C3%A9", 4, true, true, std::string("a b\xE9\0", 5)},
      {"utf-16le escaped", "a b", 1014, false, false, "%FF%FEa%00+%00b%00"},
      {"utf-16 raw", "\xC3\xA9", 1015, false, true, std::string("\xFE\xFF\x00\xE9\0\0", 6)},
      {"ucs-2 escaped", "\xF0\x9F\x98\x80", 1000, false, false, "%FE%FF%D8%3D%DE%00"},
  };
  for (const Case& c : cases) {
    HZN32MID text = MemNewStringMID(c.text);
    HZN32MID out = ValueEncode(text, c.target, c.unescape, c.raw);
    // A successful conversion comes back in a new handle and uses up the old one, so only the
    // result is freed.
    ASSERT_NE(out, text) << c.label;
    std::string got = Text(out);
    if (!c.raw) got = got.substr(0, got.size() - 1);  // the terminator
    EXPECT_EQ(got, c.expected) << c.label;
    HZN32FreeMID(out);
  }
  // A character the target lacks leaves the value as it was.
  HZN32MID text = MemNewStringMID("\xE2\x82\xAC");
  // Returning the same handle is how a caller learns that nothing was converted; the handle is
  // still valid and is freed once.
  EXPECT_EQ(ValueEncode(text, 4, false, false), text);
  EXPECT_EQ(Text(text), std::string("\xE2\x82\xAC\0", 4));
  HZN32FreeMID(text);
  EXPECT_EQ(ValueEncode(kNoMID, 4, false, false), kNoMID);
}

}  // namespace
