/*
 * Seals short texts under a key and additional data, then checks that they open again only when
 * key, data and every tried byte are unchanged. The failing calls share one output string, which
 * must keep its earlier value through all of them.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/crypto/base64.h"
#include "platform/crypto/seal.h"

namespace {

const uint8_t kKey[kSealKeySize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// A sealed secret opens only under its key and additional data, and not
// once a byte of it changes; two seals of one secret differ.
TEST(SealText, OpensOnlyWhatWasSealedUnderTheSameKeyAndData) {
  const std::string sealed = SealText(kKey, "walnut", "proxy");
  ASSERT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.find("walnut"), std::string::npos);
  // Sealing the same input twice must not give the same text.
  EXPECT_NE(SealText(kKey, "walnut", "proxy"), sealed);
  std::string plain;
  ASSERT_TRUE(OpenSealedText(kKey, sealed, "proxy", &plain));
  EXPECT_EQ(plain, "walnut");
  uint8_t other[kSealKeySize] = {};
  plain = "kept";
  EXPECT_FALSE(OpenSealedText(other, sealed, "proxy", &plain));
  EXPECT_FALSE(OpenSealedText(kKey, sealed, "wallet", &plain));
  std::string bytes;
  ASSERT_TRUE(Base64Decode(sealed, &bytes));
  // Flips one bit in the first byte, byte 12 and the last. Encoding the result again keeps it
  // valid Base64, so the refusal has to come from opening it.
  for (size_t at : {size_t{0}, size_t{12}, bytes.size() - 1}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    EXPECT_FALSE(OpenSealedText(kKey, Base64Encode(changed.data(), changed.size()), "proxy", &plain)) << at;
  }
  for (const char* bad : {"", "walnut", "AAAA"}) EXPECT_FALSE(OpenSealedText(kKey, bad, "proxy", &plain)) << bad;
  EXPECT_EQ(plain, "kept");
  // An empty secret is valid: opening it succeeds and replaces "kept" with an empty string.
  const std::string empty = SealText(kKey, "", "");
  ASSERT_TRUE(OpenSealedText(kKey, empty, "", &plain));
  EXPECT_EQ(plain, "");
}

}  // namespace
