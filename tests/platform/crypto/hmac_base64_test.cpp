/*
 * Tests the two HMAC functions against published answers, the constant-time comparison on ranges
 * that differ late, and Base64 in both directions. Besides right answers, the HMAC and Base64
 * tests check that a refused call reports failure and leaves the caller's output as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/crypto/base64.h"
#include "platform/crypto/hmac.h"

namespace {

// The bytes must be unsigned. A signed 0x80 would widen to ffffff80, and the buffer would keep
// only "ff".
std::string Hex(const unsigned char* bytes, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// RFC 2202 section 3.
TEST(HmacSHA1, KnownAnswers) {
  struct Case {
    std::string key, data;
    const char* mac;
  };
  // The 80-byte key is longer than SHA-1's 64-byte block, so HMAC hashes it first. The last case
  // has an empty key and empty data, which is valid input.
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {"", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
  };
  for (const Case& c : cases) {
    unsigned char out[kDigestSHA1Size];
    ASSERT_EQ(HmacSHA1(c.key.data(), c.key.size(), c.data.data(), c.data.size(), out), 1);
    EXPECT_EQ(Hex(out, sizeof out), c.mac) << c.data;
  }
  unsigned char out[kDigestSHA1Size] = {7};
  // A null key with a length of 3 is refused, and the 7 must survive.
  EXPECT_EQ(HmacSHA1(nullptr, 3, "x", 1, out), 0);
  EXPECT_EQ(out[0], 7);
}

// RFC 4231 section 4 (case 5 gives the first 128 bits only).
TEST(HmacSHA256, KnownAnswers) {
  std::string key4;
  // Builds the 25 bytes 0x01 to 0x19.
  for (char c = 1; c <= 25; ++c) key4 += c;
  struct Case {
    std::string key, data;
    const char* mac;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {key4, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases) {
    unsigned char out[kHmacSHA256Size];
    ASSERT_EQ(HmacSHA256(c.key.data(), c.key.size(), c.data.data(), c.data.size(), out), 1);
    const std::string mac = c.mac;
    // The expected text decides how much is compared: 32 hex digits, or 16 bytes, for the
    // truncated case and all 64 for the others.
    EXPECT_EQ(Hex(out, sizeof out).substr(0, mac.size()), mac) << c.data;
  }
  unsigned char out[kHmacSHA256Size] = {7};
  // Here the data is missing and not the key, so the other pointer gets checked too.
  EXPECT_EQ(HmacSHA256("k", 1, nullptr, 2, out), 0);
  EXPECT_EQ(out[0], 7);
}

// RFC 4648 section 10, and text that is not Base64.
TEST(ConstantTimeEqual, ComparesWholeRanges) {
  // The bytes not listed are zero, so a and c differ only in the last one, at index 19.
  const unsigned char a[20] = {1, 2, 3}, b[20] = {1, 2, 3}, c[20] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
  EXPECT_EQ(ConstantTimeEqual(a, b, 20), 1);
  EXPECT_EQ(ConstantTimeEqual(a, c, 20), 0);
  // 19 bytes stop just short of the difference, so the ranges are equal. Below, two nulls of
  // length 0 are equal as well, but a null with a length is not.
  EXPECT_EQ(ConstantTimeEqual(a, c, 19), 1);
  EXPECT_EQ(ConstantTimeEqual(nullptr, nullptr, 0), 1);
  EXPECT_EQ(ConstantTimeEqual(a, nullptr, 1), 0);
}

TEST(Base64, RoundTripsAndRefusals) {
  // Lengths 0 to 6 cover each kind of ending twice or more: "f" needs two padding signs, "fo" one
  // and "foo" none.
  const char* const plain[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
  const char* const coded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(Base64Encode(plain[i], std::string(plain[i]).size()), coded[i]);
    std::string back;
    ASSERT_TRUE(Base64Decode(coded[i], &back)) << coded[i];
    EXPECT_EQ(back, plain[i]);
  }
  // The length is given because the first byte is zero and would otherwise end the string at once.
  const std::string binary("\x00\xff\x10\x80", 4);
  std::string back;
  ASSERT_TRUE(Base64Decode(Base64Encode(binary.data(), binary.size()), &back));
  EXPECT_EQ(back, binary);
  // A line break between groups is skipped and does not count as a bad character.
  ASSERT_TRUE(Base64Decode("Zm9v\r\nYmFy", &back));
  EXPECT_EQ(back, "foobar");
  // In turn: a group cut short, a foreign character, one digit that cannot fill a byte, data after
  // padding, padding alone, and padding before the end.
  for (const char* bad : {"Zm9", "Zm9v!", "Z===", "Zg=a", "====", "Zm=vYg=="}) {
    back = "kept";
    EXPECT_FALSE(Base64Decode(bad, &back)) << bad;
    EXPECT_EQ(back, "kept");
  }
}

}  // namespace
