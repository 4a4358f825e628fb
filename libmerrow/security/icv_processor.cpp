#include "libmerrow/security/icv_processor.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

namespace {

constexpr int kDigestBytes = ICVProcessor::ICV_MAX_LENGTH;

// Occurrences of the pattern at every position of the message, overlapping
// ones included; the last one in *last.
int Occurrences(const unsigned char* message, int n, const unsigned char* pattern, int length,
                int* last) {
  int count = 0;
  for (int i = 0; i + length <= n; ++i) {
    if (std::memcmp(message + i, pattern, static_cast<size_t>(length)) == 0) {
      ++count;
      *last = i;
    }
  }
  return count;
}

// Occurrences of a received value: after a match the scan goes on at the
// second byte behind it, after a mismatch one byte after the attempt's
// start. The last one in *last.
int ReceivedOccurrences(const unsigned char* message, int n, const unsigned char* value,
                        int length, int* last) {
  int count = 0;
  for (long i = 0; i + length <= n;) {
    if (std::memcmp(message + i, value, static_cast<size_t>(length)) == 0) {
      ++count;
      *last = static_cast<int>(i);
      i += length + 1;
    } else {
      ++i;
    }
  }
  return count;
}

// A field the digest can fill.
bool ValidLength(int length) { return length > 0 && length <= ICVProcessor::ICV_MAX_LENGTH; }

}  // namespace

ICVProcessor::ICVProcessor(const CryptoKey& key) : mKey(key) {}

ICVProcessor::ICVProcessor(const ICVProcessor& other) : mKey(other.mKey) {}

ICVProcessor& ICVProcessor::operator=(const ICVProcessor& other) {
  mKey = other.mKey;
  return *this;
}

ICVProcessor::~ICVProcessor() = default;

void ICVProcessor::Regenerate(const CryptoKey& key) { mKey = key; }

bool ICVProcessor::Digest(const unsigned char* message, int n, unsigned char* digest) const {
  unsigned int digestLength = 0;
  const unsigned char* key = mKey.Value();
  return HMAC(EVP_sha1(), key, mKey.Size(), message, static_cast<size_t>(n), digest,
              &digestLength) != nullptr &&
         digestLength == kDigestBytes;
}

int ICVProcessor::GenerateICV(unsigned char* message, int n, const unsigned char* placeholder,
                              int length, unsigned char* out) {
  if (mKey.Size() == 0) return ICV_NO_KEY;
  if (placeholder == nullptr || !ValidLength(length)) return ICV_NO_PLACEHOLDER;
  if (message == nullptr || n < length) return ICV_NOT_FOUND;
  int at = 0;
  const int count = Occurrences(message, n, placeholder, length, &at);
  if (count == 0) return ICV_NOT_FOUND;
  if (count > 1) return ICV_NOT_UNIQUE;
  std::memset(message + at, 0, static_cast<size_t>(length));
  unsigned char digest[kDigestBytes];
  if (!Digest(message, n, digest)) {
    std::memcpy(message + at, placeholder, static_cast<size_t>(length));
    return ICV_NO_DIGEST;
  }
  if (out == nullptr) return ICV_NO_OUTPUT;
  std::memcpy(out, digest, static_cast<size_t>(length));
  std::memcpy(message + at, digest, static_cast<size_t>(length));
  return ICV_OK;
}

int ICVProcessor::AuthenticateICV(unsigned char* message, int n, const unsigned char* icv,
                                  int length) {
  if (mKey.Size() == 0) return ICV_NO_KEY;
  if (icv == nullptr || !ValidLength(length)) return ICV_WRONG;
  if (message == nullptr || n < length) return ICV_NOT_UNIQUE;
  // The value may lie in the message itself; keep it before the field is cleared.
  unsigned char received[ICV_MAX_LENGTH];
  std::memcpy(received, icv, static_cast<size_t>(length));
  int at = 0;
  if (ReceivedOccurrences(message, n, received, length, &at) != 1) return ICV_NOT_UNIQUE;
  std::memset(message + at, 0, static_cast<size_t>(length));
  unsigned char digest[kDigestBytes];
  if (!Digest(message, n, digest)) return ICV_WRONG;
  return CRYPTO_memcmp(digest, received, static_cast<size_t>(length)) == 0 ? ICV_OK : ICV_WRONG;
}
