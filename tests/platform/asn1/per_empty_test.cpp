// An empty string of a variable size between two booleans: its length
// field, then its field aligned though it holds nothing, as X.691 adds
// every such field octet-aligned. The expected octets are those Erlang's
// asn1 (aligned PER) gives for the same types and values; the unaligned
// form is not read as the value.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/asn1/per.h"

namespace plat::asn1 {
namespace {

struct Holder {
  uint8_t a;
  alignas(8) uint8_t s[40];
  uint8_t b;
};

const Type kBoolean{.name = "BOOLEAN", .kind = Kind::Boolean, .size = 1};

TEST(EmptyString, ItsFieldIsAlignedAsErlangAlignsIt) {
  const Type kinds[] = {
      // IA5String (SIZE (0..6)) (FROM ("#*0123456789"))
      {.name = "Digits", .kind = Kind::CharString, .size = 7, .hasLb = true, .hasUb = true, .lb = 0,
       .ub = 6, .store = Store::Inline, .charset = CharSet::IA5, .alphabet = u"#*0123456789"},
      // IA5String (SIZE (0..16)) and (SIZE (0..2))
      {.name = "Text", .kind = Kind::CharString, .size = 17, .hasLb = true, .hasUb = true, .lb = 0,
       .ub = 16, .store = Store::Inline, .charset = CharSet::IA5},
      {.name = "Short", .kind = Kind::CharString, .size = 3, .hasLb = true, .hasUb = true, .lb = 0,
       .ub = 2, .store = Store::Inline, .charset = CharSet::IA5},
      // BMPString (SIZE (0..16))
      {.name = "Bmp", .kind = Kind::CharString, .size = sizeof(BmpChars), .hasLb = true,
       .hasUb = true, .lb = 0, .ub = 16, .charset = CharSet::BMP},
      // OCTET STRING (SIZE (0..10)), BIT STRING (SIZE (0..40))
      {.name = "Octets", .kind = Kind::OctetString, .size = sizeof(Octets), .hasLb = true,
       .hasUb = true, .lb = 0, .ub = 10},
      {.name = "Bits", .kind = Kind::BitString, .size = sizeof(Bits), .hasLb = true, .hasUb = true,
       .lb = 0, .ub = 40},
  };
  for (const Type& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const Field fields[] = {{"a", &kBoolean, offsetof(Holder, a), 0},
                            {"s", &kind, offsetof(Holder, s), 0},
                            {"b", &kBoolean, offsetof(Holder, b), 0}};
    const Type seq{.name = "S", .kind = Kind::Sequence, .size = sizeof(Holder), .fields = fields,
                   .fieldCount = 3, .rootCount = 3};
    Holder h{};
    h.a = 1;
    h.b = 1;
    std::vector<uint8_t> out;
    ASSERT_EQ(Encode(seq, &h, &out), kOk);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x80, 0x80}));
    Holder back{};
    Arena arena(256);
    size_t used = 0;
    ASSERT_EQ(Decode(seq, out.data(), out.size(), &back, &arena, &used), kOk);
    EXPECT_EQ(used, out.size());
    EXPECT_EQ(back.a, 1);
    EXPECT_EQ(back.b, 1);
    // Empty: a first character of 0, or a count of 0.
    const uint8_t zero[4] = {};
    EXPECT_EQ(std::memcmp(back.s, zero, sizeof zero), 0);
    // Without the padding the second boolean is not where it is read.
    int lengthBits = 0;
    while ((int64_t{1} << lengthBits) < kind.ub - kind.lb + 1) ++lengthBits;
    const uint8_t unaligned = static_cast<uint8_t>(0x80 | (0x80 >> (1 + lengthBits)));
    Holder wrong{};
    const int rc = Decode(seq, &unaligned, 1, &wrong, &arena, &used);
    EXPECT_TRUE(rc != kOk || wrong.b != 1);
  }
}

}  // namespace
}  // namespace plat::asn1
