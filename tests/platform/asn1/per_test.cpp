// Aligned PER codec: hand-derived X.691 vectors, round trips, malformed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/asn1/per.h"

namespace plat::asn1 {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads two digits at a time and skips spaces between the pairs. A single digit left at the end is
// dropped without notice, so vectors must be written in full pairs.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// Puts the space before each octet but the first, so the result can be compared directly with the
// vectors as they are written. The buffer of four holds a space, two digits and the closing zero.
std::string ToHex(const Bytes& b) {
  std::string s;
  char tmp[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(tmp, sizeof tmp, i ? " %02X" : "%02X", b[i]);
    s += tmp;
  }
  return s;
}

// A decode with its own heap arena.
struct Decoded {
  int rc;
  size_t consumed = 0;
};
// The arena comes from the caller, because decoded strings and lists live in it and are looked at
// after this function has returned.
Decoded DecodeInto(const Type& t, const Bytes& in, void* value, Arena& arena) {
  Decoded d;
  d.rc = Decode(t, in.data(), in.size(), value, &arena, &d.consumed);
  return d;
}

// Integers, held as int64_t.
constexpr Type Int(int64_t lb, int64_t ub, bool ext = false) {
  return Type{.name = "INTEGER", .kind = Kind::Integer, .size = 8, .extensible = ext,
              .hasLb = true, .hasUb = true, .lb = lb, .ub = ub};
}
// The ranges sit on both sides of the limits where aligned PER changes form: 8 and 11 values fit
// in a bit-field, 256 take one octet, 65536 take two, and 65538 need a length in front.
const Type kU8 = Int(0, 255);
const Type kR1To64K = Int(1, 65536);
const Type kR0To7 = Int(0, 7);
const Type kBig = Int(0, 65537);
const Type kNeg = Int(-5, 5);
const Type kExt0To7 = Int(0, 7, true);
const Type kExt0To16383 = Int(0, 16383, true);
// With a lower bound alone the offset is unsigned, so 128 fits in one octet. The type without
// bounds below uses two's complement and needs 00 80 for the same value.
const Type kSemi{.name = "SEMI", .kind = Kind::Integer, .size = 8, .hasLb = true, .lb = 0};
const Type kUnc{.name = "UNC", .kind = Kind::Integer, .size = 8};

struct IntCase {
  const Type* type;
  int64_t value;
  const char* hex;
};
// The test framework finds this by its name and signature and prints the type and value of a
// failing case instead of its raw bytes.
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.type->name << " " << c.value; }

class IntegerVectors : public ::testing::TestWithParam<IntCase> {};

// The value is passed by address as an int64_t, so the types listed below must have size 8.
TEST_P(IntegerVectors, EncodeAndDecode) {
  const IntCase& c = GetParam();
  Bytes out;
  ASSERT_EQ(Encode(*c.type, &c.value, &out), kOk);
  EXPECT_EQ(ToHex(out), c.hex);
  int64_t back = 0;
  Arena arena(1024);
  Decoded d = DecodeInto(*c.type, out, &back, arena);
  ASSERT_EQ(d.rc, kOk);
  EXPECT_EQ(back, c.value);
  // The octets used must equal the whole output, or a decoder that stopped early with the right
  // value would pass.
  EXPECT_EQ(d.consumed, out.size());
}

// For 0..65537 the octet count is 1 to 3 and takes two bits: 65537 needs three octets, so the
// count is sent as binary 10, padded to 80, followed by 01 00 01. In an extensible type a first
// bit of 0 means inside the root: 3 is 0 011, which pads to 30. Outside, the bit is 1 and the
// value is coded as if it had no bounds, so 16739672 (FF 6D 58) gets a leading 00 to stay
// positive.
INSTANTIATE_TEST_SUITE_P(
    Aligned, IntegerVectors,
    ::testing::Values(IntCase{&kU8, 5, "05"},                   // range 256: one octet
                      IntCase{&kR1To64K, 1, "00 00"},           // range 64K: two octets
                      IntCase{&kR1To64K, 257, "01 00"},
                      IntCase{&kR1To64K, 65536, "FF FF"},
                      IntCase{&kR0To7, 5, "A0"},                // range <= 255: bit-field
                      IntCase{&kNeg, -5, "00"},
                      IntCase{&kNeg, 5, "A0"},
                      IntCase{&kBig, 5, "00 05"},               // > 64K: octet count, then octets
                      IntCase{&kBig, 65537, "80 01 00 01"},
                      IntCase{&kSemi, 128, "01 80"},
                      IntCase{&kSemi, 256, "02 01 00"},
                      IntCase{&kUnc, -1, "01 FF"},
                      IntCase{&kUnc, 128, "02 00 80"},
                      IntCase{&kUnc, -129, "02 FF 7F"},
                      IntCase{&kExt0To7, 3, "30"},              // in the root
                      IntCase{&kExt0To7, 9, "80 01 09"},        // outside: unconstrained
                      IntCase{&kExt0To16383, 16383, "00 3F FF"},
                      IntCase{&kExt0To16383, 70000, "80 03 01 11 70"},
                      IntCase{&kExt0To16383, 16739672, "80 04 00 FF 6D 58"},
                      IntCase{&kExt0To16383, -1, "80 01 FF"},
                      IntCase{&kExt0To16383, INT64_MIN, "80 08 80 00 00 00 00 00 00 00"}),
    [](const ::testing::TestParamInfo<IntCase>& info) {
      // Test names may hold only letters, digits and underscores, so the minus sign becomes m. The
      // index keeps names apart where a value occurs more than once, as 5 does.
      std::string v = std::to_string(info.param.value);
      if (v[0] == '-') v[0] = 'm';
      return std::to_string(info.index) + "_" + v;
    });

TEST(Integer, OutsideConstraintIsRefused) {
  int64_t v = 256;
  Bytes out;
  EXPECT_EQ(Encode(kU8, &v, &out), kConstraint);
  // 0..7 in three bits holds all eight values; 1..65536 in 16 bits too, but
  // a narrower C field must hold the result.
  const Type narrow{.name = "N", .kind = Kind::Integer, .size = 1, .hasLb = true, .hasUb = true,
                    .lb = 0, .ub = 1000};
  uint8_t small = 0;
  Arena arena(64);
  // 03 E7 is 999, which the table allows but a one-byte field cannot hold. It is refused, not cut
  // to its low byte.
  EXPECT_EQ(DecodeInto(narrow, FromHex("03 E7"), &small, arena).rc, kConstraint);
  // (-5..5) has 11 values in four bits: 15 is out of range.
  int64_t x = 0;
  // F0 starts with binary 1111, which is 15, while the highest offset in -5..5 is 10.
  EXPECT_EQ(DecodeInto(kNeg, FromHex("F0"), &x, arena).rc, kConstraint);
}

// Simple types.
const Type kBool{.name = "BOOLEAN", .kind = Kind::Boolean, .size = 1};
const Type kNull{.name = "NULL", .kind = Kind::Null, .size = 0};
// Items 0 to 2 are in the root and 3 and 4 are additions, so the two groups are coded differently.
const Type kEnum{.name = "E", .kind = Kind::Enumerated, .size = 4, .extensible = true,
                 .rootCount = 3, .itemCount = 5};

TEST(Simple, BooleanNullEnumerated) {
  uint8_t t = 1;
  Bytes out;
  // The same vector is used for one call after another: a successful Encode replaces its contents
  // and does not append.
  ASSERT_EQ(Encode(kBool, &t, &out), kOk);
  EXPECT_EQ(ToHex(out), "80");
  ASSERT_EQ(Encode(kNull, &t, &out), kOk);
  EXPECT_EQ(ToHex(out), "00");  // a complete encoding is at least one octet

  // In the root, an extension bit of 0 is followed by a two-bit index: 1 is 0 01, which pads to
  // 20. Additions start with a 1 and then count from the first addition: item 3 is 80 and item 4
  // is 81.
  struct { uint32_t idx; const char* hex; } cases[] = {{1, "20"}, {2, "40"}, {3, "80"}, {4, "81"}};
  for (auto& c : cases) {
    ASSERT_EQ(Encode(kEnum, &c.idx, &out), kOk);
    EXPECT_EQ(ToHex(out), c.hex) << c.idx;
    // 99 is not a valid item, so a decoder that reported success without writing the index would
    // be noticed.
    uint32_t back = 99;
    Arena arena(64);
    ASSERT_EQ(DecodeInto(kEnum, out, &back, arena).rc, kOk);
    EXPECT_EQ(back, c.idx);
  }
  // Equal to the item count, so the first index that does not exist.
  uint32_t bad = 5;
  EXPECT_EQ(Encode(kEnum, &bad, &out), kUnknownValue);
  // The root has three items: index 3 is not a valid root encoding.
  uint32_t back = 0;
  Arena arena(64);
  // 60 is binary 0 11: extension bit clear, index 3.
  EXPECT_EQ(DecodeInto(kEnum, FromHex("60"), &back, arena).rc, kConstraint);
}

// Strings.
const Type kBits4{.name = "B4", .kind = Kind::BitString, .size = sizeof(Bits), .hasLb = true,
                  .hasUb = true, .lb = 4, .ub = 4};
const Type kBitsAny{.name = "B", .kind = Kind::BitString, .size = sizeof(Bits)};
// Inline types keep the length and the octets in the value itself. Sizes 2 and 3 lie on either
// side of the 16-bit limit up to which a fixed-size string is not aligned.
const Type kOct2{.name = "O2", .kind = Kind::OctetString, .size = sizeof(InlineOctets<2>),
                 .hasLb = true, .hasUb = true, .lb = 2, .ub = 2, .store = Store::Inline};
const Type kOct3{.name = "O3", .kind = Kind::OctetString, .size = sizeof(InlineOctets<3>),
                 .hasLb = true, .hasUb = true, .lb = 3, .ub = 3, .store = Store::Inline};
const Type kOctAny{.name = "O", .kind = Kind::OctetString, .size = sizeof(Octets)};
const Type kOct1To4{.name = "O14", .kind = Kind::OctetString, .size = sizeof(Octets),
                    .hasLb = true, .hasUb = true, .lb = 1, .ub = 4};

TEST(BitString, FixedAndVariable) {
  uint8_t data[] = {0xA0};
  Bits b{4, data};
  Bytes out;
  ASSERT_EQ(Encode(kBits4, &b, &out), kOk);
  EXPECT_EQ(ToHex(out), "A0");  // fixed size <= 16: no length, no alignment
  // The length of a bit string counts bits. Three bits still take a whole content octet, with the
  // unused bits zero.
  b.length = 3;
  ASSERT_EQ(Encode(kBitsAny, &b, &out), kOk);
  EXPECT_EQ(ToHex(out), "03 A0");
  // A fixed size is never sent, so a value of another length has to be refused here; the receiver
  // could not notice it.
  EXPECT_EQ(Encode(kBits4, &b, &out), kConstraint);
  Bits back{};
  Arena arena(64);
  ASSERT_EQ(DecodeInto(kBitsAny, FromHex("03 A0"), &back, arena).rc, kOk);
  ASSERT_EQ(back.length, 3u);
  EXPECT_EQ(back.value[0], 0xA0);
}

// A boolean then a fixed-size octet string: two octets are not aligned,
// three are.
struct BoolOct2 {
  uint8_t flag;
  InlineOctets<2> o;
};
struct BoolOct3 {
  uint8_t flag;
  InlineOctets<3> o;
};
const Field kBoolOct2Fields[] = {{"flag", &kBool, offsetof(BoolOct2, flag), 0},
                                 {"o", &kOct2, offsetof(BoolOct2, o), 0}};
const Field kBoolOct3Fields[] = {{"flag", &kBool, offsetof(BoolOct3, flag), 0},
                                 {"o", &kOct3, offsetof(BoolOct3, o), 0}};
const Type kBoolOct2T{.name = "BO2", .kind = Kind::Sequence, .size = sizeof(BoolOct2),
                      .fields = kBoolOct2Fields, .fieldCount = 2, .rootCount = 2};
const Type kBoolOct3T{.name = "BO3", .kind = Kind::Sequence, .size = sizeof(BoolOct3),
                      .fields = kBoolOct3Fields, .fieldCount = 2, .rootCount = 2};

TEST(OctetString, FixedSizeAlignment) {
  BoolOct2 a{1, {2, {0xAB, 0xCD}}};
  Bytes out;
  ASSERT_EQ(Encode(kBoolOct2T, &a, &out), kOk);
  // The flag takes the first bit and shifts the octets by one: 1 10101011 11001101, padded, is D5
  // E6 80. With three octets the string is aligned instead, and AB CD EF appear unshifted after
  // the 80.
  EXPECT_EQ(ToHex(out), "D5 E6 80");
  BoolOct3 b{1, {3, {0xAB, 0xCD, 0xEF}}};
  ASSERT_EQ(Encode(kBoolOct3T, &b, &out), kOk);
  EXPECT_EQ(ToHex(out), "80 AB CD EF");
  BoolOct3 back{};
  Arena arena(64);
  ASSERT_EQ(DecodeInto(kBoolOct3T, out, &back, arena).rc, kOk);
  EXPECT_EQ(back.o.length, 3);
  EXPECT_EQ(back.o.value[2], 0xEF);
}

TEST(OctetString, SizeConstrainedLength) {
  uint8_t data[] = {1, 2, 3, 4, 5};
  Octets o{3, data};
  Bytes out;
  ASSERT_EQ(Encode(kOct1To4, &o, &out), kOk);
  EXPECT_EQ(ToHex(out), "80 01 02 03");  // length 3 as 2 bits (3-1), then aligned octets
  o.length = 5;
  // data really holds five octets, so the refusal comes from the size limit of 4.
  EXPECT_EQ(Encode(kOct1To4, &o, &out), kConstraint);
}

TEST(OctetString, ExtensibleSizeConstraint) {
  // OCTET STRING (SIZE (1..2, ...))
  const Type t{.name = "OX", .kind = Kind::OctetString, .size = sizeof(Octets),
               .extensible = true, .hasLb = true, .hasUb = true, .lb = 1, .ub = 2};
  uint8_t data[] = {1, 2, 3};
  Octets o{1, data};
  Bytes out;
  ASSERT_EQ(Encode(t, &o, &out), kOk);
  EXPECT_EQ(ToHex(out), "00 01");  // in the root: bit 0, length 1 as one bit, aligned octet
  o.length = 3;
  ASSERT_EQ(Encode(t, &o, &out), kOk);
  EXPECT_EQ(ToHex(out), "80 03 01 02 03");  // outside: bit 1, unconstrained length
  Octets back{};
  Arena arena(64);
  // Reads the form outside the root. The extension bit makes the decoder use a general length
  // instead of the one-bit length of SIZE (1..2).
  ASSERT_EQ(DecodeInto(t, out, &back, arena).rc, kOk);
  EXPECT_EQ(back.length, 3u);
}

TEST(BuildingBlocks, NormallySmallNumber) {
  // Up to 63 the number is a 0 bit and six bits: 63 is 0 111111, padded to 7E. From 64 on it is a
  // 1 bit, then an aligned octet count and the octets, so 300 gives 80 02 01 2C.
  struct { uint64_t n; const char* hex; } cases[] = {{0, "00"}, {63, "7E"}, {64, "80 01 40"},
                                                     {300, "80 02 01 2C"}};
  for (auto& c : cases) {
    BitWriter w;
    ASSERT_EQ(EncodeSmallNumber(w, c.n), kOk);
    // Finish pads the last octet with zero bits, which is why seven bits come out as one whole
    // octet.
    Bytes out = w.Finish();
    EXPECT_EQ(ToHex(out), c.hex) << c.n;
    BitReader r(out.data(), out.size());
    uint64_t back = 0;
    ASSERT_EQ(DecodeSmallNumber(r, &back), kOk);
    EXPECT_EQ(back, c.n);
  }
}

TEST(BuildingBlocks, BitWriterAgainstABitByBitModel) {
  // Fields of every width from 0 to 64 at every offset, between aligned
  // octets and open types; the model appends one bit at a time.
  BitWriter w;
  std::vector<bool> model;
  // Gives the same field to the writer and to the model, highest bit first. For a width of 0 both
  // must stay as they are.
  auto bits = [&](uint64_t v, unsigned n) {
    w.Bits(v, n);
    for (unsigned i = n; i-- > 0;) model.push_back((v >> i) & 1);
  };
  auto align = [&] {
    w.Align();
    while (model.size() % 8) model.push_back(false);
  };
  uint64_t x = 0x9E3779B97F4A7C15;
  for (unsigned round = 0; round < 3; ++round) {
    for (unsigned n = 0; n <= 64; ++n) {
      // A simple generator with a fixed start, so each run uses the same values. The
      // multiplication is meant to wrap in 64 bits.
      x = x * 6364136223846793005 + 1442695040888963407;
      // Bit 63 is forced on, so for widths below 64 there is always a set bit above the field that
      // would show up if the writer failed to mask it.
      bits(x | (uint64_t{1} << 63), n);  // bits above n are ignored
      ASSERT_EQ(w.BitCount(), model.size()) << n;
      if (n % 9 == 4) {
        const uint8_t run[3] = {0xA5, 0x00, 0x5A};
        w.Octets(run, sizeof run);
        // Octets has already aligned the writer, so the Align inside this call adds nothing there.
        // The model gets its padding here, before the three octets are appended to it.
        align();
        for (uint8_t b : run)
          for (int i = 7; i >= 0; --i) model.push_back((b >> i) & 1);
      }
      if (n % 13 == 7) {
        size_t mark = w.OpenBegin();
        // The same order as for Octets: OpenBegin has aligned the writer, and this pads the model
        // before its length octet.
        align();
        size_t at = model.size();
        for (int i = 0; i < 8; ++i) model.push_back(false);  // the length, set below
        // Eleven bits pad to two octets, and that is the length OpenEnd must fill in.
        bits(x, 11);
        w.OpenEnd(mark);
        align();
        // Writes the number 2 bit by bit into the eight places held free for the length.
        for (int i = 0; i < 8; ++i) model[at + static_cast<size_t>(i)] = (2 >> (7 - i)) & 1;
      }
    }
  }
  Bytes out = w.Finish();
  ASSERT_EQ(out.size(), (model.size() + 7) / 8);
  for (size_t i = 0; i < model.size(); ++i)
    ASSERT_EQ((out[i / 8] >> (7 - i % 8)) & 1, model[i] ? 1 : 0) << "bit " << i;
  // The model has no entries for the padding after the last field, so those bits are checked on
  // their own.
  for (size_t i = model.size(); i < out.size() * 8; ++i)
    ASSERT_EQ((out[i / 8] >> (7 - i % 8)) & 1, 0) << "padding bit " << i;
}

// Length determinants of unconstrained strings, with fragmentation.
struct LengthCase {
  size_t n;
  const char* prefix;      // octets before the first content octet
  size_t tailAt;           // where a second length sits (0: none)
  const char* tail;
};
// Failure messages then name the length instead of dumping the struct.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << "length " << c.n; }

class LengthDeterminant : public ::testing::TestWithParam<LengthCase> {};

TEST_P(LengthDeterminant, OctetStringRoundTrip) {
  const LengthCase& c = GetParam();
  Bytes data(c.n);
  // The pattern changes from octet to octet, so lost, repeated or shifted content shows in the
  // comparison.
  for (size_t i = 0; i < c.n; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  Octets o{static_cast<uint32_t>(c.n), data.data()};
  Bytes out;
  ASSERT_EQ(Encode(kOctAny, &o, &out), kOk);
  Bytes prefix = FromHex(c.prefix);
  ASSERT_GE(out.size(), prefix.size());
  EXPECT_EQ(ToHex(Bytes(out.begin(), out.begin() + prefix.size())), c.prefix);
  if (c.tailAt) {
    Bytes tail = FromHex(c.tail);
    // tailAt counts from the end of the first length. For 20000 octets that is position 1 + 16384,
    // where the length of the remaining 3616 must stand.
    size_t at = prefix.size() + c.tailAt;
    ASSERT_GE(out.size(), at + tail.size());
    EXPECT_EQ(ToHex(Bytes(out.begin() + at, out.begin() + at + tail.size())), c.tail);
  }
  Octets back{};
  // One mebibyte leaves ample room for the longest case of 70000 octets.
  Arena arena(1 << 20);
  Decoded d = DecodeInto(kOctAny, out, &back, arena);
  ASSERT_EQ(d.rc, kOk);
  EXPECT_EQ(d.consumed, out.size());
  ASSERT_EQ(back.length, c.n);
  // An empty string may come with a null pointer, which must not be given to memcmp.
  if (c.n) {
    EXPECT_EQ(0, std::memcmp(back.value, data.data(), c.n));
  }
}

// One octet covers lengths up to 127. Two octets marked with the top bits 10 cover up to 16383,
// which is 3F FF and so BF FF. From 16384 on, C0 plus m announces m blocks of 16384 octets, with m
// at most 4. A length must follow a block even if nothing is left. For 70000 that is C4, 65536
// octets, then 4464 (11 70) as 91 70.
INSTANTIATE_TEST_SUITE_P(
    Aligned, LengthDeterminant,
    ::testing::Values(LengthCase{0, "00", 0, ""}, LengthCase{127, "7F", 0, ""},
                      LengthCase{128, "80 80", 0, ""}, LengthCase{16383, "BF FF", 0, ""},
                      LengthCase{16384, "C1", 16384, "00"},        // one fragment, then length 0
                      LengthCase{16385, "C1", 16384, "01"},
                      LengthCase{20000, "C1", 16384, "8E 20"},
                      LengthCase{65536, "C4", 65536, "00"},
                      LengthCase{70000, "C4", 65536, "91 70"}),
    [](const ::testing::TestParamInfo<LengthCase>& info) {
      return "Octets" + std::to_string(info.param.n);
    });

// Too few octets and an impossible length give different codes. 7F promises 127 octets and two
// follow, C1 promises a full block and none follows, and a lone 80 lacks the second half of its
// own length.
TEST(LengthDeterminant, MalformedInput) {
  Octets back{};
  Arena arena(1 << 20);
  EXPECT_EQ(DecodeInto(kOctAny, FromHex("7F 01 02"), &back, arena).rc, kMoreInput);
  EXPECT_EQ(DecodeInto(kOctAny, FromHex("BF FF 00"), &back, arena).rc, kMoreInput);
  EXPECT_EQ(DecodeInto(kOctAny, FromHex("C5 00"), &back, arena).rc, kBadEncoding);  // m > 4
  EXPECT_EQ(DecodeInto(kOctAny, FromHex("C1"), &back, arena).rc, kMoreInput);
  EXPECT_EQ(DecodeInto(kOctAny, FromHex("80"), &back, arena).rc, kMoreInput);
}

// Character strings.
const Type kDigits{.name = "Digits", .kind = Kind::CharString, .size = 129, .hasLb = true,
                   .hasUb = true, .lb = 1, .ub = 128, .store = Store::Inline,
                   .charset = CharSet::IA5, .alphabet = u"0123456789#*,"};
// The length 1..256 has 256 values and is sent as one octet holding the length minus one.
const Type kBmp{.name = "Bmp", .kind = Kind::CharString, .size = sizeof(BmpChars), .hasLb = true,
                .hasUb = true, .lb = 1, .ub = 256, .charset = CharSet::BMP};
// Size 5 leaves room for four characters and the closing zero. The other inline character strings
// are sized by the same rule.
const Type kNum4{.name = "Num", .kind = Kind::CharString, .size = 5, .hasLb = true, .hasUb = true,
                 .lb = 1, .ub = 4, .store = Store::Inline, .charset = CharSet::Numeric};
// The value is a char pointer, so Encode and DecodeInto are given the address of the pointer and
// not the text itself.
const Type kIa5{.name = "IA5", .kind = Kind::CharString, .size = sizeof(char*)};
const Type kPrintable{.name = "Pr", .kind = Kind::CharString, .size = 9, .hasLb = true,
                      .hasUb = true, .lb = 0, .ub = 8, .store = Store::Inline,
                      .charset = CharSet::Printable};

TEST(CharString, PermittedAlphabetUsesFourBitIndices) {
  char s[129] = "123";
  Bytes out;
  ASSERT_EQ(Encode(kDigits, s, &out), kOk);
  // Indices follow the character codes, not the order in the table: # * , are 0 to 2 and the
  // digits are 3 to 12, so "123" is 4 5 6. The length 3 is sent as 2 in seven bits, and the
  // padding makes that octet 04.
  EXPECT_EQ(ToHex(out), "04 45 60");
  std::strcpy(s, "#*,90");
  ASSERT_EQ(Encode(kDigits, s, &out), kOk);
  char back[129];
  Arena arena(64);
  ASSERT_EQ(DecodeInto(kDigits, out, back, arena).rc, kOk);
  EXPECT_STREQ(back, "#*,90");
  std::strcpy(s, "12a");
  EXPECT_EQ(Encode(kDigits, s, &out), kBadAlphabet);
  // Index 13 is past the 13-character alphabet.
  EXPECT_EQ(DecodeInto(kDigits, FromHex("00 D0"), back, arena).rc, kBadAlphabet);
}

TEST(CharString, LongPermittedAlphabetIsSortedIntoIndices) {
  // 200 BMP characters U+0100..U+01C7, listed backwards: 8-bit indices.
  std::u16string alphabet;
  // Listed backwards so that the order in the table and the order of the indices disagree; a codec
  // that skipped the sorting would give C7 for the first character.
  for (char16_t c = 0x1C7; c >= 0x100; --c) alphabet.push_back(c);
  const Type t{.name = "B", .kind = Kind::CharString, .size = sizeof(BmpChars),
               .charset = CharSet::BMP, .alphabet = alphabet.c_str()};
  // The lowest, the highest and a middle character: indices 0, 199 (C7) and 80 (50).
  char16_t text[] = {0x100, 0x1C7, 0x150};
  BmpChars b{3, text};
  Bytes out;
  ASSERT_EQ(Encode(t, &b, &out), kOk);
  EXPECT_EQ(ToHex(out), "03 00 C7 50");
  BmpChars back{};
  Arena arena(64);
  ASSERT_EQ(DecodeInto(t, out, &back, arena).rc, kOk);
  ASSERT_EQ(back.length, 3u);
  EXPECT_EQ(0, std::memcmp(back.value, text, sizeof text));
  EXPECT_EQ(DecodeInto(t, FromHex("01 C8"), &back, arena).rc, kBadAlphabet);  // index 200
  // The code just below the first permitted one.
  text[1] = 0xFF;
  EXPECT_EQ(Encode(t, &b, &out), kBadAlphabet);
}

TEST(CharString, BmpNumericPrintableIa5) {
  char16_t hi[] = {u'H', u'i'};
  BmpChars b{2, hi};
  Bytes out;
  ASSERT_EQ(Encode(kBmp, &b, &out), kOk);
  // 01 is the length 2 minus the lower bound 1. Each character then takes two octets, high octet
  // first.
  EXPECT_EQ(ToHex(out), "01 00 48 00 69");
  BmpChars bb{};
  Arena arena(256);
  ASSERT_EQ(DecodeInto(kBmp, out, &bb, arena).rc, kOk);
  ASSERT_EQ(bb.length, 2u);
  EXPECT_EQ(bb.value[1], u'i');

  char num[5] = "12";
  // In NumericString the space has index 0, so '1' is 2 and '2' is 3. The length 2 is sent as
  // binary 01, which pads to 40.
  ASSERT_EQ(Encode(kNum4, num, &out), kOk);
  EXPECT_EQ(ToHex(out), "40 23");  // bound 4 x 4 bits: aligned; indices of '1', '2'
  // SIZE (0..3): a bound of 12 bits leaves the characters unaligned.
  const Type num3{.name = "Num3", .kind = Kind::CharString, .size = 4, .hasLb = true,
                  .hasUb = true, .lb = 0, .ub = 3, .store = Store::Inline,
                  .charset = CharSet::Numeric};
  ASSERT_EQ(Encode(num3, num, &out), kOk);
  EXPECT_EQ(ToHex(out), "88 C0");  // length 2 in 2 bits, then 0010 0011
  char fixed2[3] = "12";
  const Type numFixed{.name = "NumF", .kind = Kind::CharString, .size = 3, .hasLb = true,
                      .hasUb = true, .lb = 2, .ub = 2, .store = Store::Inline,
                      .charset = CharSet::Numeric};
  // With a fixed size no length is sent, and two characters of four bits fill exactly one octet.
  ASSERT_EQ(Encode(numFixed, fixed2, &out), kOk);
  EXPECT_EQ(ToHex(out), "23");

  char pr[9] = "A b";
  ASSERT_EQ(Encode(kPrintable, pr, &out), kOk);
  EXPECT_EQ(ToHex(out), "30 41 20 62");  // length 3 in 4 bits, then 8-bit codes aligned
  std::strcpy(pr, "a@b");
  // '@' is an ordinary ASCII character but not part of PrintableString.
  EXPECT_EQ(Encode(kPrintable, pr, &out), kBadAlphabet);

  const char* text = "IP_Phone";
  ASSERT_EQ(Encode(kIa5, &text, &out), kOk);
  EXPECT_EQ(ToHex(out), "08 49 50 5F 50 68 6F 6E 65");
  char* back = nullptr;
  // The text is placed in the arena, and back is set to point at it.
  ASSERT_EQ(DecodeInto(kIa5, out, &back, arena).rc, kOk);
  EXPECT_STREQ(back, "IP_Phone");
  // 0xC1 is outside IA5's 0..127.
  EXPECT_EQ(DecodeInto(kIa5, FromHex("01 C1"), &back, arena).rc, kBadAlphabet);
}

// Object identifiers.
const Type kOid{.name = "OID", .kind = Kind::ObjectId, .size = sizeof(Em_ObjectID)};

TEST(ObjectId, H225ProtocolIdentifier) {
  uint32_t arcs[] = {0, 0, 8, 2250, 0, 2};
  Em_ObjectID id{6, arcs};
  Bytes out;
  ASSERT_EQ(Encode(kOid, &id, &out), kOk);
  EXPECT_EQ(ToHex(out), "06 00 08 91 4A 00 02");
  Em_ObjectID back{};
  Arena arena(256);
  ASSERT_EQ(DecodeInto(kOid, out, &back, arena).rc, kOk);
  ASSERT_EQ(back.count, 6);
  EXPECT_EQ(back.value[3], 2250u);

  uint32_t joint[] = {2, 16, 840, 1};
  id = {4, joint};
  ASSERT_EQ(Encode(kOid, &id, &out), kOk);
  // The first two arcs share one number, 40 * 2 + 16 = 96, which is 60. 840 = 6 * 128 + 72 gives
  // 86 48; the top bit marks an octet that another one follows.
  EXPECT_EQ(ToHex(out), "04 60 86 48 01");
  ASSERT_EQ(DecodeInto(kOid, out, &back, arena).rc, kOk);
  ASSERT_EQ(back.count, 4);
  // The 96 must be split into 2 and 16 again. A plain division by 40 would give 2 and 16 here too,
  // but for a second arc of 40 or more under 2 it would not.
  EXPECT_EQ(back.value[0], 2u);
  EXPECT_EQ(back.value[1], 16u);

  // Four kinds of broken input: fewer octets than announced, a last octet that says another
  // follows, an arc that starts with an empty septet, and no content at all.
  EXPECT_EQ(DecodeInto(kOid, FromHex("06 00 08 91"), &back, arena).rc, kMoreInput);
  EXPECT_EQ(DecodeInto(kOid, FromHex("02 00 91"), &back, arena).rc, kBadEncoding);  // unfinished arc
  EXPECT_EQ(DecodeInto(kOid, FromHex("02 80 01"), &back, arena).rc, kBadEncoding);  // leading zero
  EXPECT_EQ(DecodeInto(kOid, FromHex("00"), &back, arena).rc, kBadEncoding);
  // One arc cannot form the first number, which needs two.
  id = {1, arcs};
  EXPECT_EQ(Encode(kOid, &id, &out), kConstraint);
}

TEST(ObjectId, LongIdentifiers) {
  // 1.2 then arcs of five septets: 130 content octets take a two-octet
  // length; 16384 or more are refused.
  std::vector<uint32_t> arcs(28, 0xFFFFFFFF);
  arcs[0] = 1;
  arcs[1] = 2;
  Em_ObjectID id{static_cast<uint16_t>(arcs.size()), arcs.data()};
  Bytes out;
  ASSERT_EQ(Encode(kOid, &id, &out), kOk);
  // Two length octets, one for 1.2 and five for each of the other 26 arcs. The content is 131
  // octets, hence the length 80 83; 2A is 40 + 2.
  ASSERT_EQ(out.size(), 2u + 1 + 26 * 5);
  EXPECT_EQ(ToHex(Bytes(out.begin(), out.begin() + 8)), "80 83 2A 8F FF FF FF 7F");
  Em_ObjectID back{};
  Arena arena(1024);
  ASSERT_EQ(DecodeInto(kOid, out, &back, arena).rc, kOk);
  ASSERT_EQ(back.count, arcs.size());
  EXPECT_EQ(0, std::memcmp(back.value, arcs.data(), arcs.size() * 4));
  arcs.resize(3300, 0xFFFFFFFF);
  // The resize may have moved the array, so the pointer has to be taken again. With 3300 arcs the
  // content is 1 + 3298 * 5 = 16491 octets, past the limit.
  id = {static_cast<uint16_t>(arcs.size()), arcs.data()};
  EXPECT_EQ(Encode(kOid, &id, &out), kConstraint);
}

// SEQUENCE { a INTEGER (0..255), b BOOLEAN OPTIONAL, ..., c INTEGER (0..7) }
struct Ext {
  uint8_t mask;  // 0x80 b, 0x40 c
  int64_t a;
  uint8_t b;
  int64_t c;
};
// The flags decide where presence is coded: b has a bit in the preamble, while c is listed in the
// extension bit map and wrapped with a length of its own.
const Field kExtFields[] = {{"a", &kU8, offsetof(Ext, a), 0},
                            {"b", &kBool, offsetof(Ext, b), kOptional},
                            {"c", &kR0To7, offsetof(Ext, c), kAddition}};
const Type kExtT{.name = "Ext", .kind = Kind::Sequence, .size = sizeof(Ext), .extensible = true,
                 .fields = kExtFields, .fieldCount = 3, .rootCount = 2, .maskOffset = 0,
                 .maskSize = 1};
// The same type as a peer without the addition knows it.
const Type kExtRootT{.name = "ExtRoot", .kind = Kind::Sequence, .size = sizeof(Ext),
                     .extensible = true, .fields = kExtFields, .fieldCount = 2, .rootCount = 2,
                     .maskOffset = 0, .maskSize = 1};

TEST(Sequence, ExtensionAdditionsAndUnknownSkipped) {
  Ext v{0xC0, 5, 1, 5};
  Bytes out;
  ASSERT_EQ(Encode(kExtT, &v, &out), kOk);
  // C0 holds the extension bit and b's presence bit. 05 is a. The next 80 is b's value followed by
  // the number of additions minus one, in seven bits. The second 80 is the bit map with c present,
  // and 01 A0 is c as one octet holding binary 101.
  EXPECT_EQ(ToHex(out), "C0 05 80 80 01 A0");
  v.mask = 0;
  ASSERT_EQ(Encode(kExtT, &v, &out), kOk);
  EXPECT_EQ(ToHex(out), "00 05");  // extension and preamble bits clear

  // Two additions present: c and one this table does not know.
  Bytes in = FromHex("C0 05 81 C0 01 A0 02 DE AD");
  Ext back{};
  Arena arena(256);
  // 81 announces two additions and C0 marks both as present. The second is passed over by its
  // length, 02, without the table having to know its type.
  Decoded d = DecodeInto(kExtT, in, &back, arena);
  ASSERT_EQ(d.rc, kOk);
  EXPECT_EQ(d.consumed, in.size());
  EXPECT_EQ(back.mask, 0xC0);
  EXPECT_EQ(back.a, 5);
  EXPECT_EQ(back.b, 1);
  EXPECT_EQ(back.c, 5);
  // An older table skips both.
  Ext old{};
  d = DecodeInto(kExtRootT, in, &old, arena);
  ASSERT_EQ(d.rc, kOk);
  EXPECT_EQ(d.consumed, in.size());
  // The mask shows only what this table knows, so the bit for c stays clear although c was in the
  // input.
  EXPECT_EQ(old.mask, 0x80);
  EXPECT_EQ(old.c, 0);

  // Truncated in the unknown addition.
  in.pop_back();
  EXPECT_EQ(DecodeInto(kExtT, in, &back, arena).rc, kMoreInput);
}

// SEQUENCE { a INTEGER (0..255), ..., d OCTET STRING }
struct ExtOct {
  uint8_t mask;  // 0x80 d
  int64_t a;
  Octets d;
};
// a is the whole root, so the preamble is nothing but the extension bit.
const Field kExtOctFields[] = {{"a", &kU8, offsetof(ExtOct, a), 0},
                               {"d", &kOctAny, offsetof(ExtOct, d), kAddition}};
const Type kExtOctT{.name = "ExtOct", .kind = Kind::Sequence, .size = sizeof(ExtOct),
                    .extensible = true, .fields = kExtOctFields, .fieldCount = 2, .rootCount = 1,
                    .maskOffset = 0, .maskSize = 1};

// X.691 10.9: n octets as length determinants and chunks.
Bytes WithLengths(const Bytes& content) {
  // Built without the codec's own length code, so a mistake there cannot hide by appearing on both
  // sides of the comparison.
  Bytes out;
  size_t at = 0;
  for (;;) {
    size_t left = content.size() - at;
    size_t k = left;
    if (left < 128) {
      out.push_back(static_cast<uint8_t>(left));
    } else if (left < 16384) {
      out.push_back(static_cast<uint8_t>(0x80 | (left >> 8)));
      out.push_back(static_cast<uint8_t>(left));
    } else {
      // One block carries at most 4 * 16384 octets; what lies beyond gets a length of its own on
      // the next pass.
      size_t m = std::min<size_t>(4, left / 16384);
      out.push_back(static_cast<uint8_t>(0xC0 | m));
      k = m * 16384;
    }
    out.insert(out.end(), content.begin() + at, content.begin() + at + k);
    at += k;
    if (k == left) return out;
  }
}

TEST(Sequence, AdditionsOfEveryLengthFormRoundTrip) {
  // The addition is its value's own encoding behind length determinants.
  for (size_t n : {0, 1, 125, 126, 127, 200, 16380, 16381, 16383, 20000, 70000}) {
    // The addition also contains the string's own length, so its size passes the limits a little
    // earlier: 126 octets of data make 127, the last one-octet length, and 127 make 129 with their
    // one-octet length and content, counting the outer length as well.
    Bytes data(n);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 13 + 5);
    ExtOct v{0x80, 5, {static_cast<uint32_t>(n), data.data()}};
    Bytes inner, out;
    // The string is encoded alone first. The expected output is this encoding with the outer
    // lengths added.
    ASSERT_EQ(Encode(kOctAny, &v.d, &inner), kOk);
    ASSERT_EQ(Encode(kExtOctT, &v, &out), kOk) << n;
    // 80 is the extension bit, 05 is a, and 01 is one addition, sent as 0 in seven bits, followed
    // by its presence bit.
    Bytes expect = FromHex("80 05 01");
    Bytes wrapped = WithLengths(inner);
    expect.insert(expect.end(), wrapped.begin(), wrapped.end());
    ASSERT_EQ(out, expect) << n;
    ExtOct back{};
    // Holds the longest string, 70000 octets, with room to spare.
    Arena arena(1 << 20);
    Decoded d = DecodeInto(kExtOctT, out, &back, arena);
    ASSERT_EQ(d.rc, kOk) << n;
    EXPECT_EQ(d.consumed, out.size());
    EXPECT_EQ(back.mask, 0x80);
    ASSERT_EQ(back.d.length, n);
    if (n) {
      EXPECT_EQ(0, std::memcmp(back.d.value, data.data(), n)) << n;
    }
  }
}

// CHOICE { x INTEGER (0..255), y BOOLEAN, ..., z NULL }
struct Ch {
  // Counts from 1 in the order of the field table, so 0 never names an alternative. The octets
  // carry the index counted from 0.
  uint16_t choice;
  union {
    int64_t x;
    uint8_t y;
  } u;
};
// The alternatives share one offset because they lie in a union. Only the member that choice names
// may be read.
const Field kChFields[] = {{"x", &kU8, offsetof(Ch, u), 0},
                           {"y", &kBool, offsetof(Ch, u), 0},
                           {"z", &kNull, offsetof(Ch, u), 0}};
const Type kChT{.name = "Ch", .kind = Kind::Choice, .size = sizeof(Ch), .extensible = true,
                .fields = kChFields, .fieldCount = 3, .rootCount = 2};

TEST(Choice, OneBasedNumbersAndExtensions) {
  Ch v{};
  v.choice = 2;
  v.u.y = 1;
  Bytes out;
  ASSERT_EQ(Encode(kChT, &v, &out), kOk);
  // Binary 0 1 1: not an extension, the second of two root alternatives, and the value TRUE.
  EXPECT_EQ(ToHex(out), "60");
  v.choice = 1;
  v.u.x = 200;
  ASSERT_EQ(Encode(kChT, &v, &out), kOk);
  // The extension bit and the index leave six padding bits before the aligned octet for 200.
  EXPECT_EQ(ToHex(out), "00 C8");
  v.choice = 3;
  ASSERT_EQ(Encode(kChT, &v, &out), kOk);
  // An addition is wrapped with its length, and a NULL still takes one octet there, hence 01 00.
  EXPECT_EQ(ToHex(out), "80 01 00");
  Ch back{};
  Arena arena(64);
  ASSERT_EQ(DecodeInto(kChT, out, &back, arena).rc, kOk);
  EXPECT_EQ(back.choice, 3);
  // An alternative this table does not know: its number, its value skipped.
  Decoded d = DecodeInto(kChT, FromHex("81 02 AA BB"), &back, arena);
  ASSERT_EQ(d.rc, kOk);
  // The index 1 among the additions comes after two root alternatives, so the number is 2 + 1 + 1
  // = 4. The caller can tell which alternative came, although u holds no value for it.
  EXPECT_EQ(back.choice, 4);
  EXPECT_EQ(d.consumed, 4u);
  // The table has three alternatives, so 0 and 4 lie just outside. A 4 that was received cannot be
  // sent on.
  for (uint16_t bad : {0, 4}) {
    v.choice = bad;
    EXPECT_EQ(Encode(kChT, &v, &out), kUnknownValue) << bad;
  }
}

// SEQUENCE (SIZE (1..3)) OF INTEGER (0..255)
const Type kList{.name = "List", .kind = Kind::SequenceOf, .size = sizeof(SeqOf), .hasLb = true,
                 .hasUb = true, .lb = 1, .ub = 3, .element = &kU8};

TEST(SequenceOf, SizeConstraint) {
  int64_t items[] = {10, 11, 12, 13};
  SeqOf s{2, items};
  Bytes out;
  ASSERT_EQ(Encode(kList, &s, &out), kOk);
  // The count 2 is sent as 1 in two bits, which pads to 40, followed by one octet for each item.
  EXPECT_EQ(ToHex(out), "40 0A 0B");
  SeqOf back{};
  Arena arena(256);
  ASSERT_EQ(DecodeInto(kList, out, &back, arena).rc, kOk);
  ASSERT_EQ(back.count, 2u);
  EXPECT_EQ(static_cast<int64_t*>(back.value)[1], 11);
  // items really has four entries, so the size limit alone causes the refusal.
  s.count = 4;
  EXPECT_EQ(Encode(kList, &s, &out), kConstraint);
  s.count = 0;
  EXPECT_EQ(Encode(kList, &s, &out), kConstraint);
  // Count field 3 means 4 items: over the constraint.
  EXPECT_EQ(DecodeInto(kList, FromHex("C0 01 02 03 04"), &back, arena).rc, kConstraint);
  // Count field 2 means three items, and two follow.
  EXPECT_EQ(DecodeInto(kList, FromHex("80 01 02"), &back, arena).rc, kMoreInput);
}

TEST(SequenceOf, HugeCountAgainstShortInputIsRefused) {
  const Type unbounded{.name = "L", .kind = Kind::SequenceOf, .size = sizeof(SeqOf),
                       .element = &kU8};
  SeqOf back{};
  Arena arena(1 << 20);
  // C4 claims 65536 items and two octets follow. The shortage must come back as an error code and
  // must not depend on the claimed count being believed.
  EXPECT_EQ(DecodeInto(unbounded, FromHex("C4 00 00"), &back, arena).rc, kMoreInput);
  // Zero-bit elements cannot be checked against the input; the arena's cap stops them.
  const Type nulls{.name = "N", .kind = Kind::SequenceOf, .size = sizeof(SeqOf),
                   .element = &kNull};
  // Each C4 claims another 65536 elements that use no input, so the next octet is read as the next
  // length. 400 octets would amount to over 26 million elements.
  Bytes many(400, 0xC4);
  Arena small(4096);
  EXPECT_EQ(DecodeInto(nulls, many, &back, small).rc, kNoMemory);
}

// Node ::= SEQUENCE { children SEQUENCE (SIZE (0..1)) OF Node }
struct Node {
  SeqOf children;
};
// Node and its list refer to each other, so one of them has to be declared before it is defined. A
// const object needs extern for that.
extern const Type kNodeT;
const Type kNodeList{.name = "Children", .kind = Kind::SequenceOf, .size = sizeof(SeqOf),
                     .hasLb = true, .hasUb = true, .lb = 0, .ub = 1, .element = &kNodeT};
const Field kNodeFields[] = {{"children", &kNodeList, offsetof(Node, children), 0}};
const Type kNodeT{.name = "Node", .kind = Kind::Sequence, .size = sizeof(Node),
                  .fields = kNodeFields, .fieldCount = 1, .rootCount = 1};

TEST(Nesting, DepthIsBounded) {
  Node back{};
  Arena arena(1 << 20);
  // Three levels: 1, 1, 0.
  ASSERT_EQ(DecodeInto(kNodeT, FromHex("C0"), &back, arena).rc, kOk);
  // Each level reads a single count bit, so C0 (binary 110) is a node with a child that has a
  // child without children.
  ASSERT_EQ(back.children.count, 1u);
  Bytes deep(40, 0xFF);  // 320 nested levels
  // Very little input can ask for very deep nesting, here eight levels for each octet. The decoder
  // must stop by counting levels, before the call stack runs out.
  EXPECT_EQ(DecodeInto(kNodeT, deep, &back, arena).rc, kTooDeep);
}

TEST(Tables, InconsistentTablesAreRefused) {
  // Additions on a type without an extension marker; a mask too narrow.
  const Type noMarker{.name = "T", .kind = Kind::Sequence, .size = sizeof(Ext),
                      .fields = kExtFields, .fieldCount = 3, .rootCount = 2, .maskSize = 1};
  const Type noMask{.name = "T", .kind = Kind::Sequence, .size = sizeof(Ext), .extensible = true,
                    .fields = kExtFields, .fieldCount = 3, .rootCount = 2};
  Ext v{0x80, 5, 1, 0};
  Bytes out;
  Arena arena(256);
  // Both directions must notice a faulty table by themselves, since a table may be used for
  // decoding alone.
  for (const Type* t : {&noMarker, &noMask}) {
    EXPECT_EQ(Encode(*t, &v, &out), kBadTable);
    EXPECT_EQ(DecodeInto(*t, FromHex("80 05 80"), &v, arena).rc, kBadTable);
  }
}

TEST(Encode, AFailureLeavesTheOutputAsItCame) {
  // Bits written before the fault are not handed out.
  Ext v{0xC0, 5, 1, 9};  // c is 0..7
  Bytes out;
  // c is coded last, so the preamble, a and b have already been written when the fault is found.
  EXPECT_EQ(Encode(kExtT, &v, &out), kConstraint);
  EXPECT_TRUE(out.empty());
  // A vector that already has contents shows that a failed call neither clears it nor appends to
  // it; an empty one could not.
  out = {1, 2, 3};
  EXPECT_EQ(Encode(kExtT, &v, &out), kConstraint);
  EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

TEST(Tables, GivenFiguresAreCheckedAndUsed) {
  // kExtT with its figure: one optional root field.
  Type figured = kExtT;
  // For the one optional root field of kExtT the right figure is 2, and 3 is refused below. kExtT
  // itself sets no figure and passes too.
  figured.optionalFigure = 2;
  EXPECT_EQ(CheckTable(kExtT), kOk);
  EXPECT_EQ(CheckTable(figured), kOk);
  Ext v{0xC0, 5, 1, 5};
  Bytes plain, out;
  ASSERT_EQ(Encode(kExtT, &v, &plain), kOk);
  ASSERT_EQ(Encode(figured, &v, &out), kOk);
  // The figure must not change a single octet of the output.
  EXPECT_EQ(out, plain);
  Ext back{};
  Arena arena(256);
  ASSERT_EQ(DecodeInto(figured, out, &back, arena).rc, kOk);
  EXPECT_EQ(back.mask, 0xC0);
  EXPECT_EQ(back.c, 5);
  Type wrong = kExtT;
  wrong.optionalFigure = 3;
  EXPECT_EQ(CheckTable(wrong), kBadTable);
  // c is still an addition, so without the extension marker the table contradicts itself although
  // its figure is right.
  Type noMarker = figured;
  noMarker.extensible = false;
  EXPECT_EQ(CheckTable(noMarker), kBadTable);
  // An integer has no fields for the figure to describe.
  Type onInteger = kU8;
  onInteger.optionalFigure = 1;
  EXPECT_EQ(CheckTable(onInteger), kBadTable);

  // The permitted alphabet sorted, with its count: the same coding.
  Type sorted = kDigits;
  // Ascending by character code, as a table with a count must list its characters. The octets
  // match those of the unsorted kDigits, since the indices follow the codes in both.
  sorted.alphabet = u"#*,0123456789";
  sorted.alphabetCount = 13;
  EXPECT_EQ(CheckTable(sorted), kOk);
  char s[129] = "#*,90";
  ASSERT_EQ(Encode(kDigits, s, &plain), kOk);
  ASSERT_EQ(Encode(sorted, s, &out), kOk);
  EXPECT_EQ(out, plain);
  char text[129];
  ASSERT_EQ(DecodeInto(sorted, out, text, arena).rc, kOk);
  EXPECT_STREQ(text, "#*,90");
  std::strcpy(s, "12a");
  EXPECT_EQ(Encode(sorted, s, &out), kBadAlphabet);
  EXPECT_EQ(DecodeInto(sorted, FromHex("00 D0"), text, arena).rc, kBadAlphabet);
  // A count on an unsorted alphabet is refused: the same order without a count is accepted in
  // kDigits.
  Type unsorted = kDigits;
  unsorted.alphabetCount = 13;
  EXPECT_EQ(CheckTable(unsorted), kBadTable);
  Type miscounted = sorted;
  miscounted.alphabetCount = 12;
  EXPECT_EQ(CheckTable(miscounted), kBadTable);
  // The count of 14 is right here, but '0' occurs twice and would have two indices.
  Type twice = sorted;
  twice.alphabet = u"#*,00123456789";
  twice.alphabetCount = 14;
  EXPECT_EQ(CheckTable(twice), kBadTable);
}

TEST(Sequence, ExtensionBitMapOfMoreThanSixtyFourBits) {
  // 70 additions announced: c (the first) and the 66th present.
  Bytes in = FromHex("C0 05 C0 01 45 80 00 00 00 00 00 00 00 40 01 A0 02 DE AD");
  // After b's bit comes a 1 for the long form of the count, then 01 45: 69, which is 70 minus one.
  // The bit map takes nine octets: the leading 80 is the first addition, and the 40 in the ninth
  // octet is bit 64 + 2 = 66. Then c follows as 01 A0 and the unknown one as 02 DE AD.
  Ext back{};
  Arena arena(256);
  Decoded d = DecodeInto(kExtT, in, &back, arena);
  ASSERT_EQ(d.rc, kOk);
  EXPECT_EQ(d.consumed, in.size());
  EXPECT_EQ(back.mask, 0xC0);
  EXPECT_EQ(back.c, 5);
  Ext old{};
  ASSERT_EQ(DecodeInto(kExtRootT, in, &old, arena).rc, kOk);
  // The older table has to step over both additions, including the one announced beyond the first
  // 64 bits.
  EXPECT_EQ(old.mask, 0x80);
  in.pop_back();
  EXPECT_EQ(DecodeInto(kExtT, in, &back, arena).rc, kMoreInput);
}

TEST(Sequence, AnAdditionIsReadOnlyWithinItsLength) {
  // d's open type holds one octet (d's length, 1) though the octet that
  // would be d's content follows it.
  ExtOct back{};
  Arena arena(256);
  // The octet AA is there in the input but lies outside the addition, so reading it would take
  // data that belongs to whatever comes next.
  EXPECT_EQ(DecodeInto(kExtOctT, FromHex("80 05 01 01 01 AA BB CC DD EE FF 00 11 22"), &back, arena).rc,
            kMoreInput);
  Decoded d = DecodeInto(kExtOctT, FromHex("80 05 01 02 01 AA BB CC DD EE FF 00 11 22"), &back, arena);
  ASSERT_EQ(d.rc, kOk);
  // 80 05 01, the length 02 and its two octets make six; the octets after them are left for the
  // caller.
  EXPECT_EQ(d.consumed, 6u);
  ASSERT_EQ(back.d.length, 1u);
  EXPECT_EQ(back.d.value[0], 0xAA);
}

TEST(Malformed, TruncationOfEveryPrefixIsAnError) {
  // Any prefix of a valid encoding that ends inside it fails cleanly.
  Ext v{0xC0, 5, 1, 5};
  Bytes out;
  ASSERT_EQ(Encode(kExtT, &v, &out), kOk);
  // Starts with the empty input and stops one short of the full encoding, which would decode
  // without error.
  for (size_t n = 0; n < out.size(); ++n) {
    Bytes cut(out.begin(), out.begin() + n);
    Ext back{};
    Arena arena(256);
    EXPECT_NE(DecodeInto(kExtT, cut, &back, arena).rc, kOk) << n;
  }
}

TEST(Arena, BlocksGrowUpToTheCapAndAreZeroed) {
  // Past the first block's room, and up to the cap exactly.
  const size_t cap = 3 * Arena::kFirstBlock;
  Arena arena(cap);
  size_t got = 0;
  // After 24 bytes a request the size of the first block no longer fits in what is left of it, so
  // the arena must get more memory.
  for (size_t n : {size_t{24}, Arena::kFirstBlock, size_t{8}, Arena::kFirstBlock - 40}) {
    auto* p = static_cast<uint8_t*>(arena.Alloc(n));
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0) << n;
    // Fills the piece with a pattern. If a later piece overlapped this one, its own check for
    // zeros would fail.
    std::memset(p, 0xA5, n);
    got += n;
  }
  // The requests now add up to the cap exactly. Room left unused in earlier blocks must therefore
  // not count against it, and one more byte is refused.
  EXPECT_NE(arena.Alloc(cap - got), nullptr);
  EXPECT_EQ(arena.Alloc(1), nullptr);
  // A first block of the caller's, then the heap.
  alignas(8) uint8_t first[64];
  Arena seeded(1024, first, sizeof first);
  EXPECT_EQ(seeded.Alloc(40), first);
  // 24 bytes remain in the caller's 64, too few for 40, so this piece has to come from outside the
  // caller's block.
  void* next = seeded.Alloc(40);
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next < static_cast<void*>(first) || next >= static_cast<void*>(first + 64));
  // 80 bytes are in use, so another 1024 would pass the cap.
  EXPECT_EQ(seeded.Alloc(1024), nullptr);
}

TEST(Arena, SizesNearTheTopAreRefused) {
  Arena arena(SIZE_MAX);
  // Rounding SIZE_MAX or SIZE_MAX - 1 up to a multiple of 8 wraps round to 0, and the cap of
  // SIZE_MAX would not stop it. SIZE_MAX - 7 is a multiple of 8 already but leaves no room for
  // anything added to it.
  for (size_t n : {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX - 7}) EXPECT_EQ(arena.Alloc(n), nullptr) << n;
  // The refused requests must not use up any room or leave the arena unusable.
  EXPECT_NE(arena.Alloc(8), nullptr);
}

}  // namespace
}  // namespace plat::asn1
