// The router's table and copies, and the forwarder's.
#include "handset_app/rout/rout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handset_app/ids/process_ids.h"

namespace {

std::vector<uint8_t> Record(uint16_t id, int length, uint8_t fill) {
  std::vector<uint8_t> r(length, fill);
  RtkMessage h{static_cast<uint16_t>(length), 0, 0, id};
  std::memcpy(r.data(), &h, sizeof h);
  return r;
}

TEST(Router, Table) {
  struct Row {
    uint16_t id;
    int bytes;
    uint8_t dest;
  } rows[] = {
      {0x2c01, 20, PID_SPC}, {0x2d43, 16, PID_MMI}, {0x2ceb, 12, PID_MMI}, {0x223b, 20, PID_MMI},
      {0x2c8a, 308, PID_SPC}, {0x400b, 8, PID_SR}, {0x4003, 20, PID_SR}, {0x55e0, 140, PID_MMS}, {0x9233, 16, PID_SPN},
      {0xa801, 516, PID_SPM}, {0xa80b, 512, PID_SPM}, {0xa811, 12, PID_SPM}, {0x1800, 16, PID_CLK}, {0x2c00, 0, 0},
  };
  for (const Row& r : rows) {
    const auto rec = Record(r.id, r.bytes == 0 ? 16 : r.bytes, 0x55);
    uint8_t out[kRoutBufferSize];
    uint8_t dest = 0;
    EXPECT_EQ(siptx_Build(rec.data(), static_cast<int>(rec.size()), out, &dest), r.bytes) << std::hex << r.id;
    EXPECT_EQ(dest, r.dest) << std::hex << r.id;
    if (r.bytes) {
      EXPECT_EQ(std::memcmp(out, rec.data(), r.bytes), 0);
    }
  }
}

TEST(Router, ShortRecordZeroFilled) {
  // 12 bytes received for a 20-byte message: the rest is zeros, not what
  // an earlier record left.
  const auto rec = Record(0x2c01, 12, 0x77);
  uint8_t out[kRoutBufferSize];
  std::memset(out, 0xee, sizeof out);
  uint8_t dest = 0;
  ASSERT_EQ(siptx_Build(rec.data(), 12, out, &dest), 20);
  EXPECT_EQ(std::memcmp(out, rec.data(), 12), 0);
  for (int i = 12; i < 20; ++i) EXPECT_EQ(out[i], 0) << i;
  // Shorter than a header: dropped.
  EXPECT_EQ(siptx_Build(rec.data(), 7, out, &dest), 0);
}

TEST(Router, RequesterOfTheRecording) {
  const auto rec = Record(0x41bb, 12, 1);
  uint8_t out[kRoutBufferSize];
  uint8_t dest = 0;
  EXPECT_EQ(siptx_Build(rec.data(), 12, out, &dest), 12);
  EXPECT_EQ(dest, PID_SR);
  siptx_SetRecordRequester(PID_MMI);
  siptx_Build(rec.data(), 12, out, &dest);
  EXPECT_EQ(dest, PID_MMI);
  siptx_SetRecordRequester(PID_SR);
}

TEST(Forwarder, CopiesAreBounded) {
  struct Row {
    uint16_t length;
    size_t block;
    int sent;
    int copied;
  } rows[] = {{16, 16, 16, 16}, {40, 16, 40, 16}, {3000, 3000, kRoutBufferSize, kRoutBufferSize}};
  for (const Row& r : rows) {
    std::vector<uint8_t> block(r.block, 0x33);
    RtkMessage h{r.length, 0x0106, 0x001b, 0x2c01};
    std::memcpy(block.data(), &h, sizeof h);
    uint8_t out[kRoutBufferSize];
    std::memset(out, 0xee, sizeof out);
    ASSERT_EQ(siprx_Copy(reinterpret_cast<const RtkMessage*>(block.data()), r.block, out), r.sent);
    EXPECT_EQ(std::memcmp(out, block.data(), r.copied), 0);
    for (int i = r.copied; i < r.sent; ++i) ASSERT_EQ(out[i], 0) << i;
  }
}

}  // namespace
