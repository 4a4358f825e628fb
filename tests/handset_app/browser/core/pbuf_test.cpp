/*
 * Exercises a growing byte buffer and a string tokenizer on a small test heap. The buffer has one
 * offset shared by reads and writes, a separate length, and marks that remember positions for
 * later inserts. The write test builds up one buffer step by step, so each expected position
 * depends on the calls before it.
 */
#include "handset_app/browser/core/util/pbuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

class BrowserPbuf : public KitHeapTest<> {
 protected:
  // Uses the length and not a closing zero, since the buffer also holds zero bytes.
  static std::string Bytes(const PacketBuffer& p) { return std::string(reinterpret_cast<char*>(p.data), p.buflength); }
};

TEST_F(BrowserPbuf, WritesGrowAndMarks) {
  PacketBuffer p;
  PbufInit(&p, 10, 10);
  PbufPutBytes(&p, "12345678", 8);
  PbufPutBytes(&p, "abcde", 5);
  // 8 + 5 = 13 bytes exceed the first 10, so the buffer grows by its step of 10.
  EXPECT_EQ(p.capacity, 20u);
  PbufSeek(&p, 2);
  PbufPutByte(&p, 'X');
  // Writing inside the existing data overwrites and does not lengthen it.
  EXPECT_EQ(p.buflength, 13u);
  PbufSeek(&p, 13);
  PbufPutUInt16(&p, 0x0102);
  PbufPutUInt32(&p, 0x03040506);
  // Numbers are written with the high byte first.
  EXPECT_EQ(Bytes(p).substr(13), std::string("\x01\x02\x03\x04\x05\x06", 6));
  PbufPutPadded(&p, "ab", 4);
  PbufPutPadded(&p, "abcdef", 4);
  // Short text is padded on the left; long text is cut to the width.
  EXPECT_EQ(Bytes(p).substr(19), "  ababcd");
  EXPECT_EQ(PbufPutPrefixZ(&p, "xy", 3), 0);
  EXPECT_EQ(PbufPutPrefixZ(&p, "xyz", 2), 1);
  PbufPutDotDotDecimal(&p, 12);
  PbufPutSignedDecimal(&p, -3);
  PbufPutEscaped(&p, "a b");
  EXPECT_EQ(Bytes(p).substr(27), std::string("xy\0..12-3a%20b", 14));
  // A gap at a mark behind the offset moves the offset.
  p.marks[0] = 2;
  uint32_t offset = p.offset;
  PbufInsertAtMark(&p, 0, "__", 2);
  EXPECT_EQ(p.offset, offset + 2);
  EXPECT_EQ(Bytes(p).substr(0, 6), "12__X4");
  p.marks[1] = 0;
  PbufSeek(&p, 4);
  PbufReverseFromMark(&p, 1);
  // Reverses the bytes from the mark up to the offset: "12__" becomes "__21".
  EXPECT_EQ(Bytes(p).substr(0, 4), "__21");
  EXPECT_EQ(PbufDistanceToMark(&p, 1), 4u);
  HZN32MID mid = PbufDetachMID(&p);
  // 13 + 6 + 8 + 14 bytes plus the 2 inserted: the detached block is cut to the length.
  EXPECT_EQ(HZN32GetMIDSize(mid), 43u);
  EXPECT_TRUE(rec.reports.empty());
}

TEST_F(BrowserPbuf, ReadsAreCheckedAgainstTheLength) {
  PacketBuffer p;
  PbufInit(&p, 8, 8);
  PbufPutBytes(&p, "\x01\x02\x03", 3);
  PbufSeek(&p, 0);
  // Here the low byte comes first, the opposite of PbufPutUInt16.
  EXPECT_EQ(PbufGetUInt16(&p), 0x0201);
  EXPECT_EQ(p.offset, 2u);
  // Two bytes from offset 2 would pass the length: refused, offset kept.
  EXPECT_EQ(PbufGetUInt16(&p), 0);
  EXPECT_EQ(p.offset, 2u);
  PbufSeek(&p, 0);
  EXPECT_EQ(PbufGetUInt32(&p), 0u);
  EXPECT_EQ(p.offset, 0u);
  char out[4];
  EXPECT_EQ(PbufGetBytes(&p, out, 4), 0);
  EXPECT_EQ(PbufGetBytes(&p, out, 3), 1);
  p.marks[0] = 2;
  PbufWriteAtMark(&p, 0, "zz", 2);
  EXPECT_EQ(p.marks[0], 2);
  size_t asserts = 0;
  for (const ErrorReport& r : rec.reports) asserts += r.ErrorType == kErrorAssert && r.fileNumber == 151;
  // One report for each refused call: the two number reads, the 4-byte read and the write at the
  // mark.
  EXPECT_EQ(asserts, 4u);
  // Detaching an empty buffer keeps the full capacity.
  PacketBuffer empty;
  PbufInit(&empty, 16, 4);
  HZN32MID mid = PbufDetachMID(&empty);
  EXPECT_EQ(HZN32GetMIDSize(mid), 16u);
}

TEST_F(BrowserPbuf, Tokenizer) {
  Tokenizer tok;
  TokenizerInit(&tok, "a, b", ", ");
  std::vector<std::string> tokens;
  for (const char* t; (t = TokenizerNext(&tok)) != nullptr;) tokens.push_back(t);
  // Each delimiter character splits by itself, so the comma and the space enclose an empty token.
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "", "b"}));
  // Counts from 0 and still works after the tokens have been read through.
  EXPECT_STREQ(TokenizerGetNth(&tok, 2), "b");
  EXPECT_EQ(TokenizerGetNth(&tok, 3), nullptr);
  TokenizerFree(&tok);
  HZN32CompactHeap(kHZN32CompactAll);
  EXPECT_EQ(HZN32FreeBytes(), 256u * 1024 - kHZN32MasterBytes - 4 - 12);
}

}  // namespace
