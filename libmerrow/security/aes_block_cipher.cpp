#include "libmerrow/security/aes_block_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

namespace {

const EVP_CIPHER* Cipher(int keyLen, uint8_t mode) {
  switch (mode) {
    case MODE_ECB:
      return keyLen == 128 ? EVP_aes_128_ecb() : keyLen == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    case MODE_CBC:
      return keyLen == 128 ? EVP_aes_128_cbc() : keyLen == 192 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    case MODE_CFB1:
      return keyLen == 128 ? EVP_aes_128_cfb1()
                           : keyLen == 192 ? EVP_aes_192_cfb1() : EVP_aes_256_cfb1();
    default:
      return nullptr;
  }
}

bool ValidKeyLen(int keyLen) { return keyLen == 128 || keyLen == 192 || keyLen == 256; }

// A context for one call, from the key bytes; freed (and wiped) at the end
// of the scope.
class Context {
 public:
  Context(const keyInstance& key, uint8_t mode, bool encrypt, const uint8_t* iv, bool padding)
      : ctx_(EVP_CIPHER_CTX_new()) {
    const EVP_CIPHER* cipher = ValidKeyLen(key.keyLen) ? Cipher(key.keyLen, mode) : nullptr;
    ok_ = ctx_ != nullptr && cipher != nullptr &&
          EVP_CipherInit_ex(ctx_, cipher, nullptr, key.keyMaterial, iv, encrypt ? 1 : 0) == 1 &&
          EVP_CIPHER_CTX_set_padding(ctx_, padding ? 1 : 0) == 1;
  }
  ~Context() { EVP_CIPHER_CTX_free(ctx_); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  bool ok() const { return ok_; }
  // The whole input, in one update; false unless all of it came out.
  bool Run(const uint8_t* in, int n, uint8_t* out) {
    int outl = 0;
    return ok_ && EVP_CipherUpdate(ctx_, out, &outl, in, n) == 1 && outl == n;
  }
  // Update and final; the number of bytes written, or -1.
  int RunPadded(const uint8_t* in, int n, uint8_t* out) {
    int outl = 0;
    int finl = 0;
    if (!ok_ || EVP_CipherUpdate(ctx_, out, &outl, in, n) != 1) return -1;
    if (EVP_CipherFinal_ex(ctx_, out + outl, &finl) != 1) return -1;
    return outl + finl;
  }

 private:
  EVP_CIPHER_CTX* ctx_;
  bool ok_ = false;
};

int Rounds(int keyLen) { return keyLen == 128 ? 10 : keyLen == 192 ? 12 : 14; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

keyInstance::keyInstance(const keyInstance& other) { *this = other; }

keyInstance& keyInstance::operator=(const keyInstance& other) {
  if (this == &other) return *this;
  Release();
  direction = other.direction;
  keyLen = other.keyLen;
  std::memcpy(keyMaterial, other.keyMaterial, sizeof keyMaterial);
  Nr = other.Nr;
  if (other.ecb_ != nullptr) {
    ecb_ = EVP_CIPHER_CTX_new();
    if (ecb_ != nullptr && EVP_CIPHER_CTX_copy(ecb_, other.ecb_) != 1) {
      EVP_CIPHER_CTX_free(ecb_);
      ecb_ = nullptr;
    }
  }
  return *this;
}

keyInstance::~keyInstance() { Release(); }

void keyInstance::Release() {
  EVP_CIPHER_CTX_free(ecb_);
  ecb_ = nullptr;
  OPENSSL_cleanse(keyMaterial, sizeof keyMaterial);
  keyLen = 0;
  Nr = 0;
}

int makeKey(keyInstance* key, uint8_t direction, int keyLen, const uint8_t* keyMaterial) {
  if (key == nullptr) return AES_BAD_KEY_INSTANCE;
  if (direction != DIR_ENCRYPT && direction != DIR_DECRYPT) return AES_BAD_KEY_DIR;
  if (!ValidKeyLen(keyLen) || keyMaterial == nullptr) return AES_BAD_KEY_MAT;
  key->Release();
  key->direction = direction;
  key->keyLen = keyLen;
  std::memcpy(key->keyMaterial, keyMaterial, static_cast<size_t>(keyLen / 8));
  key->ecb_ = EVP_CIPHER_CTX_new();
  if (key->ecb_ == nullptr ||
      EVP_CipherInit_ex(key->ecb_, Cipher(keyLen, MODE_ECB), nullptr, key->keyMaterial, nullptr,
                        direction == DIR_ENCRYPT ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(key->ecb_, 0) != 1) {
    key->Release();
    return AES_BAD_OTHER;
  }
  key->Nr = Rounds(keyLen);
  return AES_SUCCESS;
}

int cipherInit(cipherInstance* cipher, uint8_t mode, const char* IV) {
  if (cipher == nullptr) return AES_BAD_CIPHER_STATE;
  if (mode != MODE_ECB && mode != MODE_CBC && mode != MODE_CFB1) return AES_BAD_CIPHER_MODE;
  cipher->mode = mode;
  uint8_t iv[AES_BLOCK_BYTES] = {};
  if (IV != nullptr) {
    for (int i = 0; i < AES_IV_TEXT_DIGITS; ++i) {
      const int v = HexValue(IV[i]);
      if (v < 0) return AES_BAD_CIPHER_INSTANCE;
      iv[i / 2] = static_cast<uint8_t>(i % 2 == 0 ? v << 4 : iv[i / 2] | v);
    }
  }
  std::memcpy(cipher->IV, iv, sizeof iv);
  return AES_SUCCESS;
}

int blockEncrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputLen,
                 uint8_t* outBuffer) {
  if (cipher == nullptr || key == nullptr || key->direction == DIR_DECRYPT || key->ecb_ == nullptr)
    return AES_BAD_CIPHER_STATE;
  if (input == nullptr || inputLen <= 0) return 0;
  const int blocks = inputLen / 128;
  if (blocks == 0) return 0;
  if (outBuffer == nullptr) return AES_BAD_CIPHER_STATE;
  const int n = blocks * AES_BLOCK_BYTES;
  switch (cipher->mode) {
    case MODE_ECB: {
      int outl = 0;
      if (EVP_EncryptUpdate(key->ecb_, outBuffer, &outl, input, n) != 1 || outl != n)
        return AES_BAD_OTHER;
      break;
    }
    case MODE_CBC: {
      Context ctx(*key, MODE_CBC, true, cipher->IV, false);
      if (!ctx.Run(input, n, outBuffer)) return AES_BAD_OTHER;
      break;
    }
    case MODE_CFB1: {
      Context ctx(*key, MODE_CFB1, true, cipher->IV, false);
      if (!ctx.Run(input, n, outBuffer)) return AES_BAD_OTHER;
      // The shift register now holds the last 128 ciphertext bits.
      std::memcpy(cipher->IV, outBuffer + n - AES_BLOCK_BYTES, AES_BLOCK_BYTES);
      break;
    }
    default:
      return AES_BAD_CIPHER_STATE;
  }
  return 128 * blocks;
}

int blockDecrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputLen,
                 uint8_t* outBuffer) {
  if (cipher == nullptr || key == nullptr || key->ecb_ == nullptr ||
      (cipher->mode != MODE_CFB1 && key->direction == DIR_ENCRYPT))
    return AES_BAD_CIPHER_STATE;
  if (input == nullptr || inputLen <= 0) return 0;
  const int blocks = inputLen / 128;
  if (blocks == 0) return 0;
  if (outBuffer == nullptr) return AES_BAD_CIPHER_STATE;
  const int n = blocks * AES_BLOCK_BYTES;
  uint8_t last[AES_BLOCK_BYTES];
  std::memcpy(last, input + n - AES_BLOCK_BYTES, AES_BLOCK_BYTES);
  switch (cipher->mode) {
    case MODE_ECB: {
      int outl = 0;
      if (EVP_DecryptUpdate(key->ecb_, outBuffer, &outl, input, n) != 1 || outl != n)
        return AES_BAD_OTHER;
      return 128 * blocks;
    }
    case MODE_CBC: {
      Context ctx(*key, MODE_CBC, false, cipher->IV, false);
      if (!ctx.Run(input, n, outBuffer)) return AES_BAD_OTHER;
      break;
    }
    case MODE_CFB1: {
      // Cipher feedback runs the block cipher forwards in both directions.
      Context ctx(*key, MODE_CFB1, false, cipher->IV, false);
      if (!ctx.Run(input, n, outBuffer)) return AES_BAD_OTHER;
      break;
    }
    default:
      return AES_BAD_CIPHER_STATE;
  }
  std::memcpy(cipher->IV, last, AES_BLOCK_BYTES);
  return 128 * blocks;
}

int padEncrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputOctets,
               uint8_t* outBuffer) {
  if (cipher == nullptr || key == nullptr || key->direction == DIR_DECRYPT || key->ecb_ == nullptr ||
      (cipher->mode != MODE_ECB && cipher->mode != MODE_CBC))
    return AES_BAD_CIPHER_STATE;
  if (input == nullptr || inputOctets <= 0) return 0;
  if (outBuffer == nullptr) return AES_BAD_CIPHER_STATE;
  // The cipher library's block padding is p bytes of value p, 1 to 16.
  Context ctx(*key, cipher->mode, true, cipher->IV, true);
  const int n = ctx.RunPadded(input, inputOctets, outBuffer);
  if (n != (inputOctets / AES_BLOCK_BYTES + 1) * AES_BLOCK_BYTES) return AES_BAD_OTHER;
  return n;
}

int padDecrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputOctets,
               uint8_t* outBuffer) {
  if (cipher == nullptr || key == nullptr || key->direction == DIR_ENCRYPT || key->ecb_ == nullptr ||
      (cipher->mode != MODE_ECB && cipher->mode != MODE_CBC))
    return AES_BAD_CIPHER_STATE;
  if (input == nullptr || inputOctets <= 0) return 0;
  if (inputOctets % AES_BLOCK_BYTES != 0) return AES_BAD_DATA;
  if (outBuffer == nullptr) return AES_BAD_CIPHER_STATE;
  std::vector<uint8_t> plain(static_cast<size_t>(inputOctets));
  Context ctx(*key, cipher->mode, false, cipher->IV, false);
  if (!ctx.Run(input, inputOctets, plain.data())) return AES_BAD_OTHER;
  const int pad = plain.back();
  bool good = pad >= 1 && pad <= AES_BLOCK_BYTES;
  for (int i = 0; good && i < pad; ++i) good = plain[plain.size() - 1 - i] == pad;
  int result = AES_BAD_DATA;
  if (good) {
    result = inputOctets - pad;
    std::memcpy(outBuffer, plain.data(), static_cast<size_t>(result));
    if (cipher->mode == MODE_CBC)
      std::memcpy(cipher->IV, input + inputOctets - AES_BLOCK_BYTES, AES_BLOCK_BYTES);
  }
  OPENSSL_cleanse(plain.data(), plain.size());
  return result;
}
