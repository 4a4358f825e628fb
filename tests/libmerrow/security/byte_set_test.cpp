#include "libmerrow/security/byte_set.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes View(const uByteSet& s) {
  const unsigned char* p = s;
  return Bytes(p, p + s.Bytes());
}

Bytes View(const u128& v) {
  const unsigned char* p = v;
  return Bytes(p, p + 16);
}

Bytes Counting() {
  Bytes b(16);
  for (int i = 0; i < 16; ++i) b[i] = static_cast<unsigned char>(i);
  return b;
}

unsigned __int128 Native(const u128& v) {
  unsigned __int128 n = 0;
  for (int i = 0; i < 4; ++i) n = (n << 32) | v.Word(i);
  return n;
}

u128 FromNative(unsigned __int128 n) {
  unsigned char b[16];
  for (int i = 15; i >= 0; --i, n >>= 8) b[i] = static_cast<unsigned char>(n);
  u128 v;
  v = b;
  return v;
}

TEST(ByteOrder, WordsAreBigEndian) {
  unsigned char b[4];
  PUTU32(b, 0x12345678u);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(GETU32(b), 0x12345678u);
  uByteSet::putU32(b, 0xA1B2C3D4u);
  EXPECT_EQ(uByteSet::getU32(b), 0xA1B2C3D4u);
  EXPECT_EQ(u128::get32(b), 0xA1B2C3D4u);
}

TEST(UByteSet, LoadsAndRendersRightAligned) {
  const unsigned char challenge[] = {0x00, 0x00, 0x7F, 0xFE};
  uByteSet re(4);
  re = challenge;
  EXPECT_EQ(View(re), Bytes(challenge, challenge + 4));
  EXPECT_EQ(re.Word(4), 0x7FFEu);
  EXPECT_EQ(re.Word(3), 0u);

  uByteSet number(4, 0x5A3Cu);
  EXPECT_EQ(View(number), (Bytes{0x00, 0x00, 0x5A, 0x3C}));

  Bytes digest(20);
  for (int i = 0; i < 20; ++i) digest[i] = static_cast<unsigned char>(0xF0 - 7 * i);
  uByteSet full(20);
  full = digest.data();
  EXPECT_EQ(View(full), digest);
  EXPECT_EQ(full.Word(0), 0xF0E9E2DBu);

  // Six bytes straddle two words.
  const unsigned char six[] = {1, 2, 3, 4, 5, 6};
  uByteSet s(6);
  s = six;
  EXPECT_EQ(s.Word(3), 0x0102u);
  EXPECT_EQ(s.Word(4), 0x03040506u);
  EXPECT_EQ(View(s), Bytes(six, six + 6));
}

TEST(UByteSet, NullAndNumberKeepTheByteCount) {
  const unsigned char ones[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uByteSet s(8);
  s = ones;
  s = static_cast<const unsigned char*>(nullptr);
  EXPECT_EQ(s.Bytes(), 8);
  EXPECT_EQ(View(s), Bytes(8, 0));
  s = ones;
  s = 0x01020304u;
  EXPECT_EQ(View(s), (Bytes{0, 0, 0, 0, 1, 2, 3, 4}));

  uByteSet copy(2);
  copy = s;
  EXPECT_EQ(copy.Bytes(), 8);
  EXPECT_EQ(View(copy), View(s));
}

TEST(UByteSet, ByteCountIsHeldToTheViewSize) {
  // A count outside 0..20 would point the view outside its buffer.
  EXPECT_EQ(uByteSet(21).Bytes(), 20);
  EXPECT_EQ(uByteSet(-1).Bytes(), 0);
  uByteSet big(1000, 7u);
  EXPECT_EQ(View(big).back(), 7);
}

TEST(UByteSet, ArithmeticCarriesAcrossWords) {
  uByteSet s(20, 0xFFFFFFFFu);
  s += 1;
  EXPECT_EQ(s.Word(4), 0u);
  EXPECT_EQ(s.Word(3), 1u);

  const Bytes all_ones(20, 0xFF);
  uByteSet max(20);
  max = all_ones.data();
  uByteSet one(20, 1u);
  max += one;
  EXPECT_EQ(View(max), Bytes(20, 0));  // modulo 2^160

  uByteSet a(20, 0x80000000u), b(20, 0x80000001u);
  a += b;
  EXPECT_EQ(a.Word(4), 1u);
  EXPECT_EQ(a.Word(3), 1u);

  uByteSet x(4, 0xF0F0F0F0u), y(4, 0xFF00FF00u);
  x ^= y;
  EXPECT_EQ(x.Word(4), 0x0FF00FF0u);
}

TEST(UByteSet, Shifts) {
  struct Case {
    bool left;
    int bits;
    unsigned start;
    uint32_t w3, w4;
    uint32_t w0;
  };
  const Case cases[] = {
      {true, 0, 0x80000001u, 0, 0x80000001u, 0},
      {true, 1, 0x80000001u, 1, 0x00000002u, 0},
      {true, 36, 0x0000000Fu, 0xF0u, 0, 0},
      {true, 128, 0x00000003u, 0, 0, 3},
      {true, 159, 0x00000003u, 0, 0, 0x80000000u},
      {true, 160, 0xFFFFFFFFu, 0, 0, 0},
      {true, 500, 0xFFFFFFFFu, 0, 0, 0},
      {false, 4, 0x000000F1u, 0, 0x0000000Fu, 0},
      {false, 0, 0x000000F1u, 0, 0x000000F1u, 0},
      {false, -3, 0x000000F1u, 0, 0x000000F1u, 0},
  };
  for (const Case& c : cases) {
    uByteSet s(20, c.start);
    if (c.left) {
      s <<= c.bits;
    } else {
      s >>= c.bits;
    }
    EXPECT_EQ(s.Word(3), c.w3) << c.left << " " << c.bits;
    EXPECT_EQ(s.Word(4), c.w4) << c.left << " " << c.bits;
    EXPECT_EQ(s.Word(0), c.w0) << c.left << " " << c.bits;
  }
  uByteSet top(20);
  top = Bytes(20, 0xFF).data();
  top >>= 156;
  EXPECT_EQ(View(top), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0F}));
  top = Bytes(20, 0xFF).data();
  top >>= 160;
  EXPECT_EQ(View(top), Bytes(20, 0));
}

TEST(ByteSetDeathTest, NegativeLeftShiftIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uByteSet s(4, 1u);
  EXPECT_DEATH(s <<= -1, "b>=0 uByteSet");
  u128 v(1u);
  EXPECT_DEATH(v <<= -1, "b>=0 u128");
  EXPECT_DEATH(v >>= -1, "b>=0 u128");
}

TEST(U128, IncrementWrapsAndCarries) {
  u128 v;
  v = Bytes(16, 0xFF).data();
  v++;
  EXPECT_EQ(View(v), Bytes(16, 0));

  u128 c(0xFFFFFFFFu);
  const u128 before = c++;
  EXPECT_EQ(before.Word(3), 0xFFFFFFFFu);
  EXPECT_EQ(c.Word(2), 1u);
  EXPECT_EQ(c.Word(3), 0u);
}

TEST(U128, ArithmeticAgreesWithNative) {
  const unsigned __int128 values[] = {
      0, 1, ~static_cast<unsigned __int128>(0),
      (static_cast<unsigned __int128>(0x0123456789ABCDEFull) << 64) | 0xFEDCBA9876543210ull,
      (static_cast<unsigned __int128>(0x80000000FFFFFFFFull) << 64) | 0xFFFFFFFF00000001ull};
  const int shifts[] = {0, 1, 16, 31, 32, 33, 64, 95, 127};
  for (unsigned __int128 a : values) {
    for (unsigned __int128 b : values) {
      EXPECT_TRUE(Native(FromNative(a) + FromNative(b)) == a + b);
      EXPECT_TRUE(Native(FromNative(a) ^ FromNative(b)) == (a ^ b));
    }
    for (int s : shifts) {
      EXPECT_TRUE(Native(FromNative(a) << s) == a << s) << s;
      EXPECT_TRUE(Native(FromNative(a) >> s) == a >> s) << s;
    }
    EXPECT_TRUE(Native(FromNative(a) << 128) == 0);
    EXPECT_TRUE(Native(FromNative(a) >> 200) == 0);
    u128 plus = FromNative(a);
    plus += 0x7FFFFFFF;
    EXPECT_TRUE(Native(plus) == a + 0x7FFFFFFF);
    u128 all = FromNative(a);
    all += -1;  // taken as the unsigned value 0xFFFFFFFF
    EXPECT_TRUE(Native(all) == a + 0xFFFFFFFFu);
    EXPECT_TRUE(Native(FromNative(a) / 0) == 0);
    EXPECT_TRUE(Native(FromNative(a) / 3) == a / 3);
    EXPECT_TRUE(Native(FromNative(a) / 0x7FFFFFFF) == a / 0x7FFFFFFF);
  }
}

TEST(U128, LoadCompareAndHex) {
  const Bytes counting = Counting();
  u128 v;
  v = counting.data();
  EXPECT_EQ(View(v), counting);
  EXPECT_STREQ(v.HexString(), "000102030405060708090a0b0c0d0e0f");
  u128 w(v);
  EXPECT_TRUE(w == v);
  w ^= u128(1u);
  EXPECT_FALSE(w == v);
  w = 5u;
  EXPECT_EQ(View(w), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}));
}

TEST(U128, AesCounterForms) {
  const Bytes counting = Counting();
  u128 v;
  v = counting.data();
  v.ConvertToAES112Bits();
  EXPECT_EQ(View(v), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 0}));

  v = counting.data();
  v.ConvertToAES96Bits();
  EXPECT_EQ(View(v), (Bytes{0, 0, 0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));

  // The discriminator lands in the top 16 bits, which are 0 here.
  v.SetDiscriminator(0x3636u);
  EXPECT_EQ(View(v), (Bytes{0x36, 0x36, 0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

}  // namespace
