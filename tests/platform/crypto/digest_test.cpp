/*
 * Runs the MD5 and SHA-1 functions over published messages and compares the results as lowercase
 * hex, then checks what they do with missing buffers. A refused call returns 0 and must leave the
 * output alone.
 */
#include "platform/crypto/digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const unsigned char* bytes, size_t n) {
  std::string out;
  // Two digits and the terminating null. The zero padding matters: byte 0x0a must give "0a", or
  // the text would come out short.
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// A null digest means the table has no answer for that function, and the test skips it.
struct Vector {
  std::string input;
  const char* md5;
  const char* sha1;
};

// RFC 1321 appendix A.5; FIPS 180-1 appendices A and B, and the empty message.
const Vector kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"a", "0cc175b9c0f1b6a831c399e269772661", nullptr},
    {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", nullptr},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", nullptr},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f", nullptr},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a", nullptr},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", nullptr,
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {std::string(1000000, 'a'), nullptr, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

TEST(Digest, KnownAnswers) {
  for (const Vector& v : kVectors) {
    // Cut to 40 characters, so a failure on the million-byte message stays readable.
    SCOPED_TRACE(v.input.substr(0, 40));
    if (v.md5 != nullptr) {
      unsigned char out[kDigestMD5Size];
      ASSERT_EQ(DigestMD5(v.input.data(), v.input.size(), out), 1);
      EXPECT_EQ(Hex(out, sizeof out), v.md5);
    }
    if (v.sha1 != nullptr) {
      unsigned char out[kDigestSHA1Size];
      ASSERT_EQ(DigestSHA1(v.input.data(), v.input.size(), out), 1);
      EXPECT_EQ(Hex(out, sizeof out), v.sha1);
    }
  }
}

TEST(Digest, RefusesMissingBuffers) {
  // The marker in the first byte shows whether a refused call wrote anything.
  unsigned char out[kDigestSHA1Size] = {0x5a};
  EXPECT_EQ(DigestMD5(nullptr, 3, out), 0);
  EXPECT_EQ(DigestSHA1("abc", 3, nullptr), 0);
  EXPECT_EQ(out[0], 0x5a);
  // A null pointer with length 0 is the empty message and is accepted. This call overwrites the
  // marker, so it has to come after the check.
  EXPECT_EQ(DigestMD5(nullptr, 0, out), 1);
}

}  // namespace
