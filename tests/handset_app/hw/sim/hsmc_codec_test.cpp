#include <gtest/gtest.h>

#include <vector>

#include "handset_app/hw/sim/hsmc_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds a card's answer through the reception plan as the driver would:
// the blocks asked for, and how many bytes were taken.
struct Reception {
  std::vector<int> blocks;
  HsmcAtrReader reader;
};
Reception Receive(const Bytes& atr) {
  Reception r;
  int want = hsmc_AtrNext(&r.reader, 0);
  size_t at = 0;
  while (want > 0) {
    r.blocks.push_back(want);
    for (int i = 0; i < want; ++i) r.reader.bytes[r.reader.count + i] = at < atr.size() ? atr[at++] : 0;
    want = hsmc_AtrNext(&r.reader, want);
  }
  return r;
}

TEST(HsmcCodecTest, InverseConventionTable) {
  EXPECT_EQ(hsmc_Inverse(0x00), 0xFF);
  EXPECT_EQ(hsmc_Inverse(0x03), 0x3F);
  EXPECT_EQ(hsmc_Inverse(0x3F), 0x03);
  EXPECT_EQ(hsmc_Inverse(0x60), 0xF9);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(hsmc_Inverse(hsmc_Inverse(static_cast<uint8_t>(b))), b);
}

TEST(HsmcCodecTest, AnswerToResetReceptionAndCheck) {
  struct Case {
    const char* what;
    Bytes atr;
    std::vector<int> blocks;
    HsmcAtrVerdict verdict;
    uint8_t ta1;
    uint16_t protocols;
    uint32_t waiting_time;
  };
  const Case cases[] = {
      {"no interface or historical bytes", {0x3B, 0x00}, {2}, HsmcAtrVerdict::kGood, 0x11, 1, 0x1000},
      {"historical bytes only", {0x3B, 0x02, 0x14, 0x50}, {2, 2}, HsmcAtrVerdict::kGood, 0x11, 1, 0x1000},
      {"TA1 0x11 needs no PPS", {0x3B, 0x10, 0x11}, {2, 1}, HsmcAtrVerdict::kGood, 0x11, 1, 0x1000},
      {"TA1 0x01 needs no PPS", {0x3B, 0x10, 0x01}, {2, 1}, HsmcAtrVerdict::kGood, 0x01, 1, 0x1000},
      {"TA1 0x95 asks for PPS", {0x3B, 0x10, 0x95}, {2, 1}, HsmcAtrVerdict::kGoodWithPps, 0x95, 1, 0x1000},
      {"TB1 0 passes", {0x3B, 0x20, 0x00}, {2, 1}, HsmcAtrVerdict::kGood, 0x11, 1, 0x1000},
      {"TB1 0x25 rejects", {0x3B, 0x20, 0x25}, {2, 1}, HsmcAtrVerdict::kReject, 0, 0, 0},
      {"TC1 255 passes", {0x3B, 0x40, 0xFF}, {2, 1}, HsmcAtrVerdict::kGood, 0x11, 1, 0x1000},
      {"TC1 3 rejects", {0x3B, 0x40, 0x03}, {2, 1}, HsmcAtrVerdict::kReject, 0, 0, 0},
      // TD1 T=0, TC2 0x0A: the waiting time follows it; no TCK for T=0.
      {"TD1 T=0 with TC2", {0x3B, 0x90, 0x95, 0x40, 0x0A}, {2, 2, 1}, HsmcAtrVerdict::kGoodWithPps, 0x95, 1,
       0x100A},
      // TD1 T=1 then TCK: the XOR of T0..TCK is 0.
      {"T=1 with a good TCK", {0x3B, 0x81, 0x01, 0x55, 0xD5}, {2, 1, 2}, HsmcAtrVerdict::kGood, 0x11, 3,
       0x1000},
      {"T=1 with a bad TCK", {0x3B, 0x81, 0x01, 0x55, 0xD4}, {2, 1, 2}, HsmcAtrVerdict::kReject, 0, 0, 0},
      // TD1 T=0, TD2 T=15 with TA3: protocols 0 and 15, TCK checked.
      {"TD1 and TD2 chain", {0x3B, 0x80, 0x80, 0x1F, 0xC7, 0xD8}, {2, 1, 1, 1, 1}, HsmcAtrVerdict::kGood, 0x11,
       0x8001, 0x1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reception r = Receive(c.atr);
    EXPECT_EQ(r.blocks, c.blocks);
    ASSERT_EQ(r.reader.count, static_cast<int>(c.atr.size()));
    EXPECT_FALSE(r.reader.overflow);
    HsmcAtrParams p;
    EXPECT_EQ(hsmc_CheckAtr(r.reader.bytes, r.reader.count, r.reader.overflow, &p), c.verdict);
    if (c.verdict == HsmcAtrVerdict::kReject) continue;
    EXPECT_EQ(p.ta1, c.ta1);
    EXPECT_EQ(p.protocols, c.protocols);
    EXPECT_EQ(p.waiting_time, c.waiting_time);
  }
}

TEST(HsmcCodecTest, AnswerToResetIsBoundedAt33Bytes) {
  // Each TD announces a full group and another TD: the chain never ends.
  Bytes endless = {0x3B, 0xF0};
  for (int i = 0; i < 40; ++i) endless.insert(endless.end(), {0x11, 0x00, 0x00, 0xF0});
  Reception r = Receive(endless);
  EXPECT_TRUE(r.reader.overflow);
  EXPECT_LE(r.reader.count, kHsmcAtrMax);
  EXPECT_EQ(hsmc_CheckAtr(r.reader.bytes, r.reader.count, true, nullptr), HsmcAtrVerdict::kReject);

  // 15 historical bytes after 16 interface bytes and TCK: 34 in all.
  Bytes big = {0x3B, 0xFF, 0x11, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x00, 0xF1,
               0x00, 0x00, 0x00, 0x01, 0x00};
  big.resize(34, 0);
  r = Receive(big);
  EXPECT_TRUE(r.reader.overflow);
  EXPECT_LE(r.reader.count, kHsmcAtrMax);

  // Exactly 33 bytes pass the bound.
  Bytes full = {0x3B, 0x0F};  // 15 historical bytes
  full.resize(17, 0x41);
  r = Receive(full);
  EXPECT_FALSE(r.reader.overflow);
  EXPECT_EQ(r.reader.count, 17);
}

TEST(HsmcCodecTest, PpsReplies) {
  struct Case {
    Bytes reply;
    bool ok;
  };
  const Case cases[] = {
      {{0xFF, 0x00, 0xFF}, true},
      {{0xFF, 0x10, 0x11, 0xEE}, true},   // PPS1 as requested
      {{0xFF, 0x10, 0x95, 0x6A}, false},  // PPS1 other than the request
      {{0xFE, 0x00, 0xFE}, false},        // PPSS
      {{0xFF, 0x01, 0xFE}, false},        // another protocol
      {{0xFF, 0x20, 0x00, 0xDF}, false},  // PPS2
      {{0xFF, 0x40, 0x00, 0xBF}, false},  // PPS3
  };
  EXPECT_EQ(hsmc_PpsRest(0x00), 1);
  EXPECT_EQ(hsmc_PpsRest(0x10), 2);
  EXPECT_EQ(hsmc_PpsRest(0x70), 4);
  for (const Case& c : cases) {
    uint8_t fidi = 0;
    EXPECT_EQ(hsmc_CheckPpsReply(c.reply.data(), static_cast<int>(c.reply.size()), &fidi), c.ok)
        << int(c.reply[1]);
    if (c.ok) {
      EXPECT_EQ(fidi, 0x11);
    }
  }
}

TEST(HsmcCodecTest, ProcedureBytes) {
  struct Case {
    uint8_t byte;
    bool send;
    HsmcProcedure kind;
  };
  const uint8_t ins = 0xD6;
  const Case cases[] = {
      {0x60, false, HsmcProcedure::kNull},   {0x60, true, HsmcProcedure::kNull},
      {0xD6, false, HsmcProcedure::kAckAll}, {0xD6, true, HsmcProcedure::kAckAll},
      {0xD7, true, HsmcProcedure::kAckAll},  {0x29, true, HsmcProcedure::kAckOne},
      {0x28, true, HsmcProcedure::kAckOne},  {0x29, false, HsmcProcedure::kInvalid},
      {0x90, false, HsmcProcedure::kSw1},    {0x6A, true, HsmcProcedure::kSw1},
      {0x9F, false, HsmcProcedure::kSw1},    {0x61, false, HsmcProcedure::kSw1},
      {0x00, false, HsmcProcedure::kInvalid}, {0xA0, true, HsmcProcedure::kInvalid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hsmc_Procedure(c.byte, ins, c.send), c.kind) << int(c.byte) << " send " << c.send;
  }
  EXPECT_EQ(hsmc_MaxNulls(0x1000), 800);  // WI 10: 9600 elementary times
  EXPECT_EQ(hsmc_MaxNulls(0x1000 + 20), 1600);
}

}  // namespace
