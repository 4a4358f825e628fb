/*
 * Turns a ClearToken into an encrypted answer: the token is ASN.1-encoded, a DES key is folded
 * from the password, and the encoding is encrypted block by block, an uneven tail being stolen
 * from the last whole block. _encrypt and _decrypt check their arguments, work on a copy and write
 * to the caller's buffer only on success; the copy and the key are wiped afterwards. The ASN.1
 * context is shared by the process, so _encryptChallenge holds a lock while it uses it.
 */
#include "libmerrow/security/crypto_agent.h"

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "libmerrow/security/des.h"

_EmASN1Context CCryptoAgent::_asn1Context{};
bool CCryptoAgent::_initialized = false;

namespace {

constexpr int kBlock = CCryptoAgent::CYPHERBLOCK_SIZE;

// The challenge context is process-wide: one answer at a time.
std::mutex g_context_mutex;

bool KnownType(int type) { return type == CCryptoAgent::TYPE_OLD || type == CCryptoAgent::TYPE_NEW; }

// The password key, wiped when it goes.
struct PasswordKey {
  char bytes[CCryptoAgent::KEY_BUFFER_SIZE] = {};
  PasswordKey(const char* password, int type) {
    // ok stays false for a null password or an unknown type; _encrypt and _decrypt test it before
    // they use the bytes.
    ok = password != nullptr && CCryptoAgent::_filterPassword(password, bytes, type);
  }
  ~PasswordKey() { OPENSSL_cleanse(bytes, sizeof bytes); }
  PasswordKey(const PasswordKey&) = delete;
  PasswordKey& operator=(const PasswordKey&) = delete;
  bool ok = false;
};

int DecryptECB(char* buffer, const char* key, int length) {
  for (int i = 0; i + kBlock <= length; i += kBlock) {
    if (!DesDecrypt(buffer + i, buffer + i, key)) return -1;
  }
  return 0;
}

}  // namespace

void Swap(char* a, char* b, int n) {
  for (int i = 0; i < n; ++i) {
    const char t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

bool CCryptoAgent::_filterPassword(const char* password, char* key, int type) {
  std::memset(key, 0, KEY_BUFFER_SIZE);
  if (!KnownType(type) || password == nullptr) return false;
  for (int i = 0; password[i] != '\0'; ++i) {
    const auto c = static_cast<unsigned char>(password[i]);
    // The new type shifts each character left so that its low seven bits fill the key bits DES
    // uses, the lowest bit of a key byte being parity: 'a' (0x61) becomes 0xC2. Positions wrap
    // after 8 characters, so the ninth is XORed into byte 0. The old type XORs unshifted
    // characters into 7 bytes, so there the eighth lands in byte 0 and key byte 7 stays zero.
    if (type == TYPE_NEW)
      key[i % kBlock] = static_cast<char>(key[i % kBlock] ^ static_cast<char>((c << 1) & 0xFF));
    else
      key[i % KEY_SIZE] = static_cast<char>(key[i % KEY_SIZE] ^ static_cast<char>(c));
  }
  return true;
}

int CCryptoAgent::_encryptECB(char* buffer, char* key, int length) {
  // A partial block at the end is left as it is; _encrypt deals with it after this returns.
  for (int i = 0; i + kBlock <= length; i += kBlock) {
    if (!DesEncrypt(buffer + i, buffer + i, key)) return -1;
  }
  return 0;
}

int CCryptoAgent::_encrypt(const unsigned char* data, char* password, unsigned int length,
                           unsigned char* output, unsigned int& outLength, int type) {
  outLength = 0;
  if (!KnownType(type) || data == nullptr || output == nullptr) return -1;
  const unsigned int rest = length % kBlock;
  if (length < static_cast<unsigned int>(kBlock) && rest != 0) return -1;
  if (length > 0x7FFFFFFFu) return -1;
  // Tested before the key is made, so empty input succeeds even with a null password.
  if (length == 0) return 0;
  PasswordKey key(password, type);
  if (!key.ok) return -1;
  std::vector<char> work(data, data + length);
  const int n = static_cast<int>(length);
  int result = _encryptECB(work.data(), key.bytes, n);
  if (result == 0 && rest != 0) {
    const int r = static_cast<int>(rest);
    // For 13 bytes, r is 5: bytes 0..7 are already encrypted, bytes 8..12 are still plain. The
    // swap puts the plain tail at 0..4 and the first 5 cipher bytes at 8..12, then block 0..7 is
    // encrypted again. The output is thus as long as the input.
    Swap(work.data() + n - r, work.data() + n - r - kBlock, r);
    if (!DesEncrypt(work.data() + n - r - kBlock, work.data() + n - r - kBlock, key.bytes))
      result = -1;
  }
  if (result == 0) {
    std::memcpy(output, work.data(), length);
    outLength = length;
  }
  OPENSSL_cleanse(work.data(), work.size());
  return result;
}

int CCryptoAgent::_decrypt(unsigned char* buffer, char* password, unsigned int length, int type) {
  if (!KnownType(type) || buffer == nullptr) return -1;
  const unsigned int rest = length % kBlock;
  if (length < static_cast<unsigned int>(kBlock) && rest != 0) return -1;
  if (length > 0x7FFFFFFFu) return -1;
  if (length == 0) return 0;
  PasswordKey key(password, type);
  if (!key.ok) return -1;
  std::vector<char> work(buffer, buffer + length);
  const int n = static_cast<int>(length);
  int result = DecryptECB(work.data(), key.bytes, n);
  if (result == 0 && rest != 0) {
    const int r = static_cast<int>(rest);
    // Undoes the stealing for 13 bytes: decrypting block 0..7 gave the plain tail in 0..4, and the
    // swap sends it to 8..12 while the 5 stolen cipher bytes return to 0..4. The block is then
    // whole, and the second decryption yields its plaintext.
    Swap(work.data() + n - r, work.data() + n - r - kBlock, r);
    if (!DesDecrypt(work.data() + n - r - kBlock, work.data() + n - r - kBlock, key.bytes))
      result = -1;
  }
  if (result == 0) std::memcpy(buffer, work.data(), length);
  OPENSSL_cleanse(work.data(), work.size());
  return result;
}

int CCryptoAgent::_initContext() {
  if (_initialized) EmASN1UnInitContext(&_asn1Context);
  // Cleared before the attempt, so that after a refusal the next _encryptChallenge tries again.
  _initialized = false;
  _asn1Context = _EmASN1Context{};
  if (EmFailed(EmASN1InitContext(&_asn1Context, EM_ASN1_PDUTYPE_H225_CLEARTOKEN))) return -1;
  _initialized = true;
  return 0;
}

uint32_t CCryptoAgent::_encryptChallenge(const EmClearToken& token, char* password,
                                         unsigned char* answer, unsigned int& answerLength,
                                         int type) {
  std::lock_guard<std::mutex> lock(g_context_mutex);
  answerLength = 0;
  if (answer == nullptr) return E_CIPHER_FAILED;
  answer[0] = 0;
  // _initContext runs with the lock already held, so it must not take this mutex itself.
  if (!_initialized && _initContext() != 0) return E_NO_CONTEXT;
  uint8_t* encoding = nullptr;
  long length = 0;
  const uint32_t encoded = EmASN1EncodePDU(&_asn1Context, &token, &encoding, &length);
  if (EmFailed(encoded)) return encoded;
  uint32_t result = 0;
  if (length < 0 || static_cast<unsigned long>(length) > MAX_ANSWER_SIZE) {
    result = E_ANSWER_TOO_LONG;
  } else if (length < CYPHERBLOCK_SIZE) {
    result = E_ANSWER_TOO_SHORT;
  } else if (_encrypt(encoding, password, static_cast<unsigned int>(length), answer, answerLength,
                      type) != 0) {
    result = E_CIPHER_FAILED;
  }
  // From here the encoder's buffer is released on success and failure alike, which is why the
  // checks above set result instead of returning.
  const uint32_t freed = EmASN1FreeBuf(&_asn1Context, encoding);
  if (result != 0) {
    answer[0] = 0;
    answerLength = 0;
    return result;
  }
  return freed;
}
