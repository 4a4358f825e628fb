// The audio format tables by multi-frame mode, codec and payload-type
// mapping, the RTP header checks and field routines, the wrap counter.
#include "libmerrow/audio/audio_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libmerrow/h323/config/hal_config.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

// Table tests choose a multi-frame mode through the configuration, then read the format table that
// follows from it, by index, by id or up to the closing row whose id is 0. Packet tests work on
// plain byte arrays in network order and need no mode. The configuration, the G.726 payload type
// and the captured log are shared by the whole process, so the fixture clears the log before each
// test and restores the other two after it.
class AudioFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override { merrow_test::ClearSyslogLines(); }
  void TearDown() override {
    merrow_test::ResetH323Items();
    mHAL_Init();
    // PayloadTypes changes this process-wide setting to 97.
    mAAL_SetG726PayloadType(kCodecG726_32);
  }
  // The item is set before mHAL_Init, which takes it over; the last check proves that the mode
  // arrived.
  static void Mode(int mode) {
    merrow_test::ResetH323Items();
    merrow_test::SetH323Value(16, mode);
    ASSERT_EQ(mHAL_Init(), 0);
    ASSERT_EQ(mHAL_cfg_getMultiFrame(), mode);
  }
  static std::vector<int> Ids() {
    std::vector<int> ids;
    for (const AudioFormat* f = mAAL_FormatTable(); f->id != 0; ++f) ids.push_back(f->id);
    return ids;
  }
};

TEST_F(AudioFormatsTest, TablesByMode) {
  struct Case {
    int mode;
    std::vector<int> ids;
  };
  // Mode 7 yields the table of mode 0. Order counts as well as content, because callers address
  // rows by index: in mode 1 the ids 1014 to 1018 stand before 1007.
  const Case cases[] = {
      {0, {1002, 1003, 1004, 1005, 1014, 1015, 1028, 1029}},
      {1, {1002, 1003, 1004, 1005, 1014, 1015, 1016, 1017, 1018, 1007, 1008, 1009, 1010, 1011,
           1012, 1028, 1029, 1030, 1031, 1032}},
      {2, {1000, 1001, 1002, 1003, 1004, 1005, 1013, 1014, 1015, 1016, 1017, 1018,
           1007, 1008, 1009, 1010, 1011, 1012, 1027, 1028, 1029, 1030, 1031, 1032}},
      {7, {1002, 1003, 1004, 1005, 1014, 1015, 1028, 1029}},
  };
  for (const Case& c : cases) {
    Mode(c.mode);
    EXPECT_EQ(Ids(), c.ids) << "mode " << c.mode;
    EXPECT_EQ(mAAL_FormatCount(), static_cast<int>(c.ids.size()));
    // The closing row sits at index count, one past the last format.
    EXPECT_STREQ(mAAL_FormatTable()[c.ids.size()].name, "End of format table");
  }
}

TEST_F(AudioFormatsTest, RowsOfModeTwo) {
  Mode(2);
  struct Case {
    int index;
    const char* name;
    int bytes, frames, codec, delay;
  };
  // The numbers in a name repeat the row: frame time in ms, bytes per frame, frames per packet.
  // The last two columns are the codec and the total delay.
  const Case cases[] = {
      {0, "G711ULAWF10, 10, 80, 1", 80, 1, 0, 10},
      {3, "G711ALAWF20, 10, 80, 2", 80, 2, 8, 20},
      {6, "G729ABF10,   10, 10, 1", 10, 1, 18, 15},
      {11, "G729ABF60,   10, 10, 6", 10, 6, 18, 65},
      {13, "G711ALAWF40, 10, 80, 4", 80, 4, 8, 40},
      {16, "G711ULAWF60, 10, 80, 6", 80, 6, 0, 60},
      {23, "G726A32F60, 10, 40, 6", 40, 6, 2, 60},
  };
  for (const Case& c : cases) {
    const AudioFormat* f = mAAL_FormatAt(c.index);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, c.name);
    EXPECT_EQ(f->frameMs, 10);
    EXPECT_EQ(f->frameBytes, c.bytes);
    EXPECT_EQ(f->frames, c.frames);
    EXPECT_EQ(mAAL_DetCodec(c.index), c.codec) << c.name;
    // Packet time plus the codec's extra delay: G.729 with 6 frames gives 6 * 10 + 5 = 65 ms,
    // while G.711 adds nothing.
    EXPECT_EQ(f->frames * f->frameMs + mAAL_ExtraDelayMs(c.index), c.delay) << c.name;
  }
}

TEST_F(AudioFormatsTest, IndexOfIdAndOutsideTheTable) {
  for (int mode : {0, 1}) {
    Mode(mode);
    EXPECT_EQ(mAAL_GetFormatIndex(1000), -1);
    EXPECT_EQ(mAAL_GetFormatIndex(1005), 3);
  }
  Mode(2);
  EXPECT_EQ(mAAL_GetFormatIndex(1000), 0);
  // Id 0 marks the closing row and isn't found as a format.
  EXPECT_EQ(mAAL_GetFormatIndex(0), -1);
  Mode(0);
  merrow_test::ClearSyslogLines();
  // Mode 0 has eight formats, indexes 0 to 7, so 8 is the closing row.
  EXPECT_EQ(mAAL_DetCodec(8), -1);
  EXPECT_FALSE(isRtpPayloadGood(0, 8));
  EXPECT_FALSE(isRtpPayloadGood(0, -1));
  EXPECT_TRUE(merrow_test::Logged("CAudioSession::detCodecs: Unknown Codec"));
  EXPECT_TRUE(merrow_test::Logged("isRtpPayloadGood: Can't Support this Codec FrameSize"));
}

TEST_F(AudioFormatsTest, PayloadTypes) {
  Mode(0);
  // Rows 0 µ-law, 1 A-law, 4 G.729, 6 G.726.
  EXPECT_TRUE(isRtpPayloadGood(0, 0));
  EXPECT_FALSE(isRtpPayloadGood(8, 0));
  EXPECT_TRUE(isRtpPayloadGood(8, 1));
  EXPECT_FALSE(isRtpPayloadGood(0, 1));
  EXPECT_TRUE(isRtpPayloadGood(18, 4));
  EXPECT_FALSE(isRtpPayloadGood(96, 4));
  // The G.726 row accepts 96 as well as the static type 2, although 2 is the type sent at this
  // point.
  EXPECT_TRUE(isRtpPayloadGood(96, 6));
  EXPECT_TRUE(isRtpPayloadGood(2, 6));
  for (int c : {0, 4, 8, 18}) EXPECT_EQ(CodecToRtpPayloadType(c), c);
  EXPECT_EQ(CodecToRtpPayloadType(2), 2);
  mAAL_SetG726PayloadType(97);
  EXPECT_EQ(CodecToRtpPayloadType(2), 97);
  // An unknown codec maps to 0, which is also the µ-law type, so the result alone doesn't show the
  // failure.
  EXPECT_EQ(CodecToRtpPayloadType(3), 0);
  EXPECT_EQ(CodecToRtpPayloadType(-1), 0);
}

TEST_F(AudioFormatsTest, HeaderChecksAndFields) {
  uint8_t p[16] = {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
  // Twelve bytes are a header without payload and are refused. With a thirteenth, a header whose
  // sequence number and timestamp are both zero is still refused; either one being nonzero is
  // enough.
  EXPECT_FALSE(isRtpHeaderGood(p, 12));
  EXPECT_FALSE(isRtpHeaderGood(p, 13));
  p[7] = 1;
  EXPECT_TRUE(isRtpHeaderGood(p, 13));
  EXPECT_FALSE(isRtpHeaderGood(p, 12));
  p[7] = 0;
  p[3] = 1;
  EXPECT_TRUE(isRtpHeaderGood(p, 13));

  InsertSeqnumInRTPHeader(p, 0xBEEF);
  EXPECT_EQ(p[2], 0xBE);
  EXPECT_EQ(p[3], 0xEF);
  InsertSSrcInRTPHeader(p, 0xCAFEF00D);
  EXPECT_EQ(p[8], 0xCA);
  EXPECT_EQ(p[11], 0x0D);
  p[4] = 0x01, p[5] = 0x02, p[6] = 0x03, p[7] = 0x04;
  uint16_t seq = 0;
  uint32_t ssrc = 0, ts = 0;
  extractRTPheader(p, &seq, &ssrc, &ts);
  EXPECT_EQ(seq, 0xBEEF);
  EXPECT_EQ(ssrc, 0xCAFEF00Du);
  EXPECT_EQ(ts, 0x01020304u);
  EXPECT_EQ(ExtractTimestamp(p), 0x01020304u);

  p[1] = 0x80;
  // The whole byte is replaced, so the marker is lost: 0x80 becomes 0x12.
  EncryptPayloadTypeInRTPHeader(p, 18);
  EXPECT_EQ(p[1], 0x12);
  p[1] = 0xE0;
  // Here the marker survives and the type is replaced: 0xE0 keeps 0x80 and takes 2.
  DecryptPayloadTypeInRTPHeader(p, 2);
  EXPECT_EQ(p[1], 0x82);
  p[1] = 0x60;
  // The type is cut to seven bits, so 0x88 yields 8 and can't set the marker.
  DecryptPayloadTypeInRTPHeader(p, 0x88);
  EXPECT_EQ(p[1], 0x08);
}

// A sent packet keeps the endpoint's marker; a clear comfort-noise packet
// keeps its type too.
TEST_F(AudioFormatsTest, SentPayloadTypeKeepsTheMarkerAndClearComfortNoise) {
  struct Case {
    uint8_t from;
    int type;
    bool ciphered;
    // 0x8D is the marker plus type 13, which clear media keeps even though the session's type is
    // 0. Enciphered, 13 gives way to 101.
    uint8_t sent;
  } cases[] = {
      {0x80, 0, false, 0x80}, {0x00, 18, false, 0x12}, {0x8D, 0, false, 0x8D},
      {0x0D, 0, false, 0x0D}, {0x0D, 101, true, 101},  {0x80, 101, true, 0x80 | 101},
  };
  for (const Case& c : cases) {
    uint8_t p[12] = {0x80, c.from};
    SetSentPayloadType(p, c.type, c.ciphered);
    EXPECT_EQ(p[1], c.sent) << int(c.from) << " " << c.type << " " << c.ciphered;
  }
}

TEST_F(AudioFormatsTest, PayloadBoundedByCsrcExtensionAndPadding) {
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    int length, offset;
  };
  const std::vector<uint8_t> h = {0x80, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9};
  // Puts a chosen first byte on the 12-byte header. Its low four bits count CSRCs, 0x10 announces
  // an extension and 0x20 padding.
  auto with = [&](uint8_t b0, std::vector<uint8_t> rest) {
    std::vector<uint8_t> p = h;
    p[0] = b0;
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
  };
  // Two CSRCs move the payload to 12 + 2 * 4 = 20. An extension of one word takes 4 + 4 bytes,
  // also 20, and leaves 2 of 22. A padding count includes its own octet, so 2 of 4 bytes remain.
  const Case cases[] = {
      {"plain", with(0x80, {1, 2, 3}), 3, 12},
      {"header only", with(0x80, {}), 0, 12},
      {"two CSRCs", with(0x82, {0, 0, 0, 1, 0, 0, 0, 2, 7}), 1, 20},
      {"CSRCs beyond the end", with(0x8F, {1, 2, 3, 4}), -1, 0},
      {"extension of one word", with(0x90, {0xBE, 0xDE, 0, 1, 9, 9, 9, 9, 5, 6}), 2, 20},
      {"extension beyond the end", with(0x90, {0xBE, 0xDE, 0, 9, 1}), -1, 0},
      {"extension head cut", with(0x90, {0xBE, 0xDE}), -1, 0},
      {"padding", with(0xA0, {1, 2, 0, 2}), 2, 12},
      {"padding beyond the payload", with(0xA0, {1, 9}), -1, 0},
      {"padding of zero", with(0xA0, {1, 0}), -1, 0},
  };
  for (const Case& c : cases) {
    // A start value that no case expects, so an offset left unwritten on success is noticed.
    int offset = -7;
    EXPECT_EQ(RtpPayloadBounds(c.packet.data(), static_cast<int>(c.packet.size()), &offset),
              c.length)
        << c.what;
    if (c.length >= 0) {
      EXPECT_EQ(offset, c.offset) << c.what;
    }
  }
  // One byte short of the fixed header; a null offset is passed along with it.
  EXPECT_EQ(RtpPayloadBounds(h.data(), 11, nullptr), -1);
}

TEST_F(AudioFormatsTest, WrapCounter) {
  struct Case {
    uint16_t previous, current;
    int step;
  };
  // A step counts as a wrap when the numbers lie more than 32768 apart. 40000 to 1 falls by 39999
  // and adds a cycle; 1 to 40000 is a late packet of the previous cycle and takes one off; 100 to
  // 32868 is exactly half the range and changes nothing.
  const Case cases[] = {
      {65535, 0, +1}, {0, 65535, -1}, {100, 32868, 0}, {32868, 100, 0},
      {100, 101, 0},  {7, 7, 0},      {40000, 1, +1},  {1, 40000, -1},
  };
  for (const Case& c : cases) {
    // Starting at 5 leaves room for a step down in an unsigned counter.
    uint32_t cycle = 5;
    UpdateSequenceCycle(c.current, c.previous, cycle);
    EXPECT_EQ(static_cast<int>(cycle) - 5, c.step) << c.previous << " -> " << c.current;
  }
  EXPECT_EQ(ExtendedSequence(2, 3), 2u * 65536 + 3);
}

}  // namespace
