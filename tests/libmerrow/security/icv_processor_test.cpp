// Integrity check values: HMAC-SHA1 (checked against RFC 2202) over the
// message with the field zero, the placeholder search and the received
// value's scan, tampering, and lengths the digest cannot fill.
#include "libmerrow/security/icv_processor.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/libmerrow/security/hex_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using security_test::Hex;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// HMAC-SHA1 through OpenSSL's MAC interface.
Bytes HmacSha1(const Bytes& key, const Bytes& data) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  char digest[] = "SHA1";
  // A length of 0 makes OpenSSL measure the string itself. The parameter only points at digest,
  // which therefore has to stay alive until EVP_MAC_init has read it.
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_end()};
  Bytes out(20);
  size_t n = 0;
  const bool ok = EVP_MAC_init(ctx, key.data(), key.size(), params) == 1 &&
                  EVP_MAC_update(ctx, data.data(), data.size()) == 1 &&
                  EVP_MAC_final(ctx, out.data(), &n, out.size()) == 1;
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  // An empty result cannot equal a 20-byte digest, so an OpenSSL failure shows up as a failed
  // comparison.
  if (!ok) out.clear();
  return out;
}

const Bytes kKey(20, 0x0c);
const Bytes kPlaceholder = Hex("a1a2a3a4a5a6a7a8a9aaabac");

CryptoKey Key(const Bytes& k) { return CryptoKey(static_cast<int>(k.size()), k.data()); }

// "Test With Truncation", the field, a tail.
Bytes Message() {
  // The text is 20 bytes, so the field lies at 20 to 31 and the tail at 32 to 35. The offsets in
  // the tests below depend on this layout.
  Bytes m = Text("Test With Truncation");
  m.insert(m.end(), kPlaceholder.begin(), kPlaceholder.end());
  const Bytes tail = Text(" end");
  m.insert(m.end(), tail.begin(), tail.end());
  return m;
}

// The expected values in later tests come from HmacSha1, so it is first held against published
// digests.
TEST(IcvProcessor, OracleReproducesRfc2202) {
  struct Case {
    Bytes key;
    Bytes data;
    const char* digest;
  } cases[] = {
      {Bytes(20, 0x0b), Text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Text("Jefe"), Text("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {Hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {Bytes(20, 0x0c), Text("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {Bytes(80, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.digest);
    EXPECT_EQ(HmacSha1(k.key, k.data), Hex(k.digest));
  }
}

TEST(IcvProcessor, GeneratedValueIsTheTruncatedDigestAndAuthenticates) {
  for (int length : {8, 12, 16, 20}) {
    SCOPED_TRACE(length);
    Bytes message = Text("Test With Truncation");
    // The placeholder constant has 12 bytes. Length 8 takes its first 8, while 16 and 20 are
    // filled up with 4 and 8 bytes of 0xb0, a value found nowhere else in the message, so the
    // field still occurs once.
    const Bytes placeholder(kPlaceholder.begin(), kPlaceholder.begin() + std::min(length, 12));
    Bytes field = placeholder;
    while (static_cast<int>(field.size()) < length) field.push_back(0xb0);
    message.insert(message.end(), field.begin(), field.end());
    Bytes zeroed = Text("Test With Truncation");
    // The digest covers the message with the whole field set to zero, which is why the receiver
    // can recompute it without knowing the placeholder.
    zeroed.insert(zeroed.end(), static_cast<size_t>(length), 0);
    const Bytes digest = HmacSha1(kKey, zeroed);

    ICVProcessor icv(Key(kKey));
    Bytes out(static_cast<size_t>(length));
    ASSERT_EQ(icv.GenerateICV(message.data(), static_cast<int>(message.size()), field.data(), length,
                              out.data()),
              ICVProcessor::ICV_OK);
    EXPECT_EQ(out, Bytes(digest.begin(), digest.begin() + length));
    // The value is also written into the message where the placeholder was, not just to the output
    // buffer.
    EXPECT_EQ(Bytes(message.end() - length, message.end()), out);

    ASSERT_EQ(icv.AuthenticateICV(message.data(), static_cast<int>(message.size()), out.data(), length),
              ICVProcessor::ICV_OK);
    // Authentication leaves the field zero even on success. The same buffer cannot be checked a
    // second time, since the value is no longer in it.
    EXPECT_EQ(message, zeroed);
  }
}

TEST(IcvProcessor, PlaceholderMustOccurOnceWithinTheMessage) {
  ICVProcessor icv(Key(kKey));
  // The fill is compared again after the three searches that fail, to show that none of them wrote
  // an output.
  Bytes out(12, 0xEE);
  // Twice: refused, unchanged.
  Bytes twice = Message();
  twice.insert(twice.end(), kPlaceholder.begin(), kPlaceholder.end());
  const Bytes before = twice;
  EXPECT_EQ(icv.GenerateICV(twice.data(), static_cast<int>(twice.size()), kPlaceholder.data(), 12,
                            out.data()),
            ICVProcessor::ICV_NOT_UNIQUE);
  EXPECT_EQ(twice, before);
  // Overlapping itself: two occurrences.
  const Bytes repeating = Hex("5a5a5a5a5a5a5a5a5a5a5a5a");
  Bytes overlap = Text("head");
  // Thirteen equal bytes hold the 12-byte placeholder at offsets 4 and 5, so the search has to
  // step by single bytes to notice the second.
  for (int i = 0; i < 13; ++i) overlap.push_back(0x5a);
  EXPECT_EQ(icv.GenerateICV(overlap.data(), static_cast<int>(overlap.size()), repeating.data(), 12,
                            out.data()),
            ICVProcessor::ICV_NOT_UNIQUE);
  // Straddling the end: not found.
  const Bytes whole = Message();
  // Only 9 of the placeholder's 12 bytes are left before the end; the search must not read on past
  // the given length.
  Bytes cut(whole.begin(), whole.begin() + 20 + 9);
  EXPECT_EQ(icv.GenerateICV(cut.data(), static_cast<int>(cut.size()), kPlaceholder.data(), 12,
                            out.data()),
            ICVProcessor::ICV_NOT_FOUND);
  EXPECT_EQ(out, Bytes(12, 0xEE));
  // No placeholder, an empty one, or one longer than the digest.
  Bytes m = Message();
  EXPECT_EQ(icv.GenerateICV(m.data(), static_cast<int>(m.size()), nullptr, 12, out.data()),
            ICVProcessor::ICV_NO_PLACEHOLDER);
  // 21 is one more than SHA-1 yields. It also exceeds the 12 bytes behind the pointer, so the
  // length has to be refused before the placeholder is read.
  for (int bad : {-1, 0, 21}) {
    EXPECT_EQ(icv.GenerateICV(m.data(), static_cast<int>(m.size()), kPlaceholder.data(), bad,
                              out.data()),
              ICVProcessor::ICV_NO_PLACEHOLDER);
  }
  EXPECT_EQ(m, Message());
  // No output: the field is left zero.
  EXPECT_EQ(icv.GenerateICV(m.data(), static_cast<int>(m.size()), kPlaceholder.data(), 12, nullptr),
            ICVProcessor::ICV_NO_OUTPUT);
  // Unlike the refusals above, this one comes after the field was cleared, so the caller's message
  // has changed.
  EXPECT_EQ(Bytes(m.begin() + 20, m.begin() + 32), Bytes(12, 0));
}

// The byte before the field begins the placeholder and matches its second
// byte too: the search still finds the field, and the value goes there.
TEST(IcvProcessor, PlaceholderIsFoundBehindAPartialMatch) {
  // The message reads "head", a1, then a1 a1 a2 and so on. A match begun at offset 4 fails at its
  // third byte, and the search must resume at 5, where the field really starts; skipping the bytes
  // already compared would miss it.
  const Bytes placeholder = Hex("a1a1a2a3a4a5a6a7a8a9aaab");
  Bytes message = Text("head");
  message.push_back(0xa1);
  message.insert(message.end(), placeholder.begin(), placeholder.end());
  const Bytes tail = Text(" end");
  message.insert(message.end(), tail.begin(), tail.end());
  Bytes zeroed = message;
  std::fill(zeroed.begin() + 5, zeroed.begin() + 17, 0);
  const Bytes digest = HmacSha1(kKey, zeroed);

  ICVProcessor icv(Key(kKey));
  Bytes out(12);
  ASSERT_EQ(icv.GenerateICV(message.data(), static_cast<int>(message.size()), placeholder.data(), 12,
                            out.data()),
            ICVProcessor::ICV_OK);
  EXPECT_EQ(out, Bytes(digest.begin(), digest.begin() + 12));
  // Only the 12 field bytes may differ from the zeroed message; a value written one byte early
  // would show here.
  Bytes expected = zeroed;
  std::copy(out.begin(), out.end(), expected.begin() + 5);
  EXPECT_EQ(message, expected);
}

// Starts each test with a message that already carries its valid value, kept in value_ as well.
class Protected : public ::testing::Test {
 protected:
  void SetUp() override {
    message_ = Message();
    ASSERT_EQ(icv_.GenerateICV(message_.data(), static_cast<int>(message_.size()),
                               kPlaceholder.data(), 12, value_),
              ICVProcessor::ICV_OK);
  }
  // Takes the message by value because the check clears the field in the buffer it is given;
  // message_ stays usable for the next call.
  int Authenticate(Bytes m, const unsigned char* value, int length = 12) {
    return icv_.AuthenticateICV(m.data(), static_cast<int>(m.size()), value, length);
  }
  ICVProcessor icv_{Key(kKey)};
  Bytes message_;
  unsigned char value_[12];
};

TEST_F(Protected, AnyChangedByteOutsideTheFieldFails) {
  EXPECT_EQ(Authenticate(message_, value_), ICVProcessor::ICV_OK);
  for (size_t i = 0; i < message_.size(); ++i) {
    // A change inside the field would make the value impossible to find, which gives
    // ICV_NOT_UNIQUE instead of ICV_WRONG.
    if (i >= 20 && i < 32) continue;
    SCOPED_TRACE(i);
    Bytes tampered = message_;
    tampered[i] ^= 0x01;
    EXPECT_EQ(Authenticate(tampered, value_), ICVProcessor::ICV_WRONG);
  }
  // The value found, but a byte of it changed in both places.
  Bytes forged = message_;
  unsigned char other[12];
  std::copy(value_, value_ + 12, other);
  other[0] ^= 0x80;
  // Field and received value get the same change, so the scan succeeds and only the digest
  // comparison can reject them.
  forged[20] ^= 0x80;
  EXPECT_EQ(Authenticate(forged, other), ICVProcessor::ICV_WRONG);
}

TEST_F(Protected, ReceivedValueMustOccurExactlyOnce) {
  // A second copy of the value (the field is at 20). The scan goes on at
  // the second byte behind a match, so a copy right behind one is passed
  // over and the check itself fails on it; any other copy is a second
  // occurrence.
  struct Case {
    size_t at;
    int result;
  } cases[] = {{32, ICVProcessor::ICV_WRONG},      {20, ICVProcessor::ICV_WRONG},
               {33, ICVProcessor::ICV_NOT_UNIQUE}, {36, ICVProcessor::ICV_NOT_UNIQUE},
               {4, ICVProcessor::ICV_NOT_UNIQUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    Bytes m = message_;
    // Inserting at 32 or at 20 gives the same bytes, with copies at 20 and 32, and the scan
    // resumes at 33. Inserting at 33 leaves one byte between the copies, 36 appends at the very
    // end, and 4 pushes the original field to 32.
    m.insert(m.begin() + static_cast<long>(c.at), value_, value_ + 12);
    EXPECT_EQ(Authenticate(m, value_), c.result);
  }
  // Absent.
  unsigned char absent[12] = {};
  // No occurrence and several occurrences share one result code.
  EXPECT_EQ(Authenticate(message_, absent), ICVProcessor::ICV_NOT_UNIQUE);
}

TEST_F(Protected, ReceivedValueEmptyOrLongerThanTheDigestFails) {
  // value_ holds 12 bytes, so 21 and 64 must be turned down by length alone, before anything is
  // read through the pointer.
  for (int length : {-1, 0, 21, 64}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Authenticate(message_, value_, length), ICVProcessor::ICV_WRONG);
  }
  EXPECT_EQ(Authenticate(message_, nullptr), ICVProcessor::ICV_WRONG);
  // A message shorter than the value.
  EXPECT_EQ(icv_.AuthenticateICV(message_.data(), 11, value_, 12), ICVProcessor::ICV_NOT_UNIQUE);
  // A negative message length counts as too short to hold the value.
  EXPECT_EQ(icv_.AuthenticateICV(message_.data(), -5, value_, 12), ICVProcessor::ICV_NOT_UNIQUE);
  // The value read from the message itself.
  Bytes m = message_;
  // The received value points into the field that the check clears, so success shows that the
  // comparison still works on the bytes as received.
  EXPECT_EQ(icv_.AuthenticateICV(m.data(), static_cast<int>(m.size()), m.data() + 20, 12),
            ICVProcessor::ICV_OK);
}

TEST_F(Protected, RenegotiatedKeyRejectsTheOldValue) {
  ICVProcessor copy(icv_);
  EXPECT_EQ(copy.AuthenticateICV(message_.data(), static_cast<int>(message_.size()), value_, 12),
            ICVProcessor::ICV_OK);
  // The call above cleared the field in message_ itself. Message and value are made again under
  // the old key, otherwise the next check would fail for want of the value and not because of the
  // new key.
  SetUp();
  icv_.Regenerate(Key(Bytes(20, 0x0d)));
  EXPECT_EQ(Authenticate(message_, value_), ICVProcessor::ICV_WRONG);
  // Assignment must carry the new key over: until here the copy held the old one, which would have
  // accepted this message.
  copy = icv_;
  EXPECT_EQ(copy.AuthenticateICV(message_.data(), static_cast<int>(message_.size()), value_, 12),
            ICVProcessor::ICV_WRONG);
}

}  // namespace
