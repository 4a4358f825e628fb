// The password-based DES answer of the H.235 signalling: a ClearToken
// challenge, PER-encoded and DES-encrypted under a key folded from the
// user's password; and DES over buffers of any length from one block up
// (ECB, the tail stolen from the last whole block).
#pragma once

#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"

class CCryptoAgent {
 public:
  static constexpr int CYPHERBLOCK_SIZE = 8;
  static constexpr int KEY_SIZE = 7;  // password key bytes of the old type
  static constexpr int KEY_BUFFER_SIZE = 9;
  // The room of an answer buffer; a longer encoding is refused.
  static constexpr unsigned int MAX_ANSWER_SIZE = 256;

  static constexpr int TYPE_OLD = 1;
  static constexpr int TYPE_NEW = 2;

  // Failures of the answer besides the encoder's own results.
  static constexpr uint32_t E_NO_CONTEXT = EmErrorCode(0, 0, 1);
  static constexpr uint32_t E_ANSWER_TOO_LONG = EmErrorCode(0, 0, 2);
  static constexpr uint32_t E_CIPHER_FAILED = EmErrorCode(0, 0, 3);
  // An encoding shorter than one block: the tail rule has no block to
  // steal from.
  static constexpr uint32_t E_ANSWER_TOO_SHORT = EmErrorCode(0, 0, 4);

  // Encodes the token and encrypts the encoding into answer (at least
  // MAX_ANSWER_SIZE bytes). The result of freeing the encoding on
  // success; on a failure an empty answer (first byte 0, length 0) and
  // the failure.
  static uint32_t _encryptChallenge(const EmClearToken& token, char* password,
                                    unsigned char* answer, unsigned int& answerLength, int type);
  // 0, or -1 when the ASN.1 layer refuses the context.
  static int _initContext();

  // n data bytes into n output bytes (the two may be the same). 0; -1,
  // with output length 0 and the output untouched, for an unknown type,
  // a buffer of 1 to 7 bytes (the tail needs a whole block before it) or
  // a failure of the cipher.
  static int _encrypt(const unsigned char* data, char* password, unsigned int length,
                      unsigned char* output, unsigned int& outLength, int type);
  // In place, the inverse of _encrypt; 0 or -1 as there (the buffer then
  // unchanged).
  static int _decrypt(unsigned char* buffer, char* password, unsigned int length, int type);
  // DES-encrypts every whole block in place; 0, or -1 when the cipher fails.
  static int _encryptECB(char* buffer, char* key, int length);
  // Folds the password into the KEY_BUFFER_SIZE bytes of key; false (key
  // zero) for an unknown type.
  static bool _filterPassword(const char* password, char* key, int type);

 private:
  static _EmASN1Context _asn1Context;
  static bool _initialized;
};

// Exchanges n bytes of two buffers.
void Swap(char* a, char* b, int n);
