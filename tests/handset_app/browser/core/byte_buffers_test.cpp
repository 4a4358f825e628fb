/*
 * Edits handle-held byte buffers in place and turns characters into integer codes and back. The
 * buffer tests run several edits on one handle and check its content or size along the way, so
 * each edit starts from the result of the one before.
 */
#include "handset_app/browser/core/util/byte_buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handset_app/browser/core/mem/mem.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

using ByteBuffers = KitHeapTest<64 * 1024>;

// Reads by the recorded size, not up to a zero, so trailing and embedded zeros take part in the
// comparison.
std::string Bytes(HZN32MID h) { return std::string(static_cast<const char*>(HZN32GetMIDData(h)), HZN32GetMIDSize(h)); }

TEST_F(ByteBuffers, GapsDeletionsAndTruncation) {
  HZN32MID h = HandleFromRange("abcdef", "abcdef" + 6);
  EXPECT_EQ(Bytes(h), std::string("abcdef\0", 7));
  char* at = static_cast<char*>(HandleInsertGap(h, 2, 3));
  ASSERT_NE(at, nullptr);
  std::memcpy(at, "XYZ", 3);
  EXPECT_EQ(Bytes(h), std::string("abXYZcdef\0", 10));
  // Removes four bytes from offset 1, the b and XYZ, which leaves acdef and its zero.
  HandleDeleteBytes(h, 1, 4);
  EXPECT_EQ(Bytes(h), std::string("acdef\0", 6));
  // The count is what to cut off the end: 6 - 2 = 4 bytes stay, so the zero and the f go.
  EXPECT_EQ(HandleTruncate(h, 2), 0);
  EXPECT_EQ(Bytes(h), "acde");
  // Out of range: reported, nothing changes.
  EXPECT_EQ(HandleDeleteBytes(h, 3, 2), nullptr);
  EXPECT_NE(HandleTruncate(h, 5), 0);
  EXPECT_EQ(HandleInsertGap(h, 9, 1), nullptr);
  EXPECT_EQ(Bytes(h), "acde");
  ASSERT_EQ(rec.reports.size(), 2u);
  EXPECT_EQ(rec.reports[0].lineNumber, 77);
  EXPECT_EQ(rec.reports[1].lineNumber, 90);
  HZN32MemDecUseCount(h);
}

TEST_F(ByteBuffers, StringAppends) {
  HZN32MID h = MemNewStringMID("one");
  HandleAppendString(h, "-two");
  HZN32MID second = MemNewStringMID("+three");
  HandleAppendStringMID(h, second);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(h)), "one-two+three");
  EXPECT_EQ(HZN32GetMIDSize(h), 14u);
  // The seven bytes of +three and its zero land behind the existing zero, 14 + 7 = 21, whereas the
  // string appends above joined the texts.
  HandleAppendMID(h, second);  // raw bytes, the second's use released
  EXPECT_EQ(HZN32GetMIDSize(h), 21u);
  HandleAppendMID(h, kNoMID);
  EXPECT_EQ(HZN32GetMIDSize(h), 21u);
  HZN32MemDecUseCount(h);
}

TEST_F(ByteBuffers, CharacterCodes) {
  EXPECT_EQ(TextCodeLength(0), 1);
  EXPECT_EQ(TextCodeLength(0x41), 1);
  EXPECT_EQ(TextCodeLength(0xC3A9), 2);
  char out[8] = "zzzzzzz";
  EXPECT_EQ(TextPutCode(out, 0), out + 1);
  EXPECT_EQ(out[0], '\0');
  // The high byte is written first: 0x41 is A, 0x42 is B.
  EXPECT_EQ(TextPutCode(out, 0x4142), out + 2);
  EXPECT_EQ(std::string(out, 2), "AB");
  uint32_t code = 7;
  const char* text = "A";
  EXPECT_EQ(TextCharCode(text, &code), text + 1);
  EXPECT_EQ(code, 0x41u);
  // At the terminator the pointer does not advance and the code becomes 0, so a reading loop has
  // to stop on the code.
  EXPECT_EQ(TextCharCode(text + 1, &code), text + 1);
  EXPECT_EQ(code, 0u);
}

// A character read into a code is written back as the same bytes.
TEST_F(ByteBuffers, CharacterCodesRoundTrip) {
  BrowserDevOps ops = browser_DevOps();
  ops.DevITextCharLen = [](const char* text) -> uint16_t {
    auto lead = static_cast<uint8_t>(*text);
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  };
  browser_InstallDevOps(ops);
  struct Case {
    const char* text;
    uint32_t code;
  };
  // Codes pack the raw UTF-8 bytes, first byte highest; they are not Unicode code points.
  const Case cases[] = {{"A", 0x41}, {"\xC3\xA9", 0xC3A9}, {"\xE2\x82\xAC", 0xE282AC}, {"\xF0\x9F\x98\x80", 0xF09F9880}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t size = std::strlen(c.text);
    uint32_t code = 0;
    EXPECT_EQ(TextCharCode(c.text, &code), c.text + size);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(TextCodeLength(code), static_cast<int>(size));
    char out[8] = {};
    EXPECT_EQ(TextPutCode(out, code), out + size);
    EXPECT_EQ(std::string(out), c.text);
  }
  EXPECT_TRUE(rec.reports.empty());
}

}  // namespace
