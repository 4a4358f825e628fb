// Integrity check values of the signalling messages: HMAC-SHA1 under the
// session's authentication key over the whole encoded message, the ICV
// field zero while the digest is taken, truncated to the field's length.
// The field is found by searching the encoding for a byte pattern: the
// sender's placeholder, or the value received.
#pragma once

#include "libmerrow/security/crypto_key.h"

class ICVProcessor {
 public:
  // Results.
  static constexpr int ICV_OK = 0;
  static constexpr int ICV_NOT_UNIQUE = 1;  // the pattern occurs more than once (or, received, not once)
  static constexpr int ICV_NOT_FOUND = 2;   // the placeholder does not occur
  static constexpr int ICV_WRONG = 3;       // the received value is wrong, empty or longer than a digest
  static constexpr int ICV_NO_OUTPUT = 4;
  static constexpr int ICV_NO_PLACEHOLDER = 5;  // none given, empty or longer than a digest
  static constexpr int ICV_NO_KEY = 6;  // the key has no bytes: nothing is computed or written
  static constexpr int ICV_NO_DIGEST = 7;  // the digest failed (out of memory): the message unchanged

  // The longest field: the whole HMAC-SHA1 digest.
  static constexpr int ICV_MAX_LENGTH = 20;

  explicit ICVProcessor(const CryptoKey& key);
  ICVProcessor(const ICVProcessor& other);
  ICVProcessor& operator=(const ICVProcessor& other);
  virtual ~ICVProcessor();

  // A new key after renegotiation.
  void Regenerate(const CryptoKey& key);

  // Writes the ICV over the one placeholder of length bytes in the n-byte
  // message and into out. Every occurrence of the placeholder counts,
  // overlapping ones included.
  int GenerateICV(unsigned char* message, int n, const unsigned char* placeholder, int length,
                  unsigned char* out);
  // Checks the received value, which must occur exactly once in the
  // message (a scan that goes on at the second byte behind each match);
  // the message is left with the field zero when it does.
  int AuthenticateICV(unsigned char* message, int n, const unsigned char* icv, int length);

 private:
  // The digest of the n bytes into digest (20 bytes); false on failure.
  bool Digest(const unsigned char* message, int n, unsigned char* digest) const;

  CryptoKey mKey;
};
