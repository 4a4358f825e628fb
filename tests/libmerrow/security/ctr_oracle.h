// AES-128 from OpenSSL's own ECB and counter modes: oracles beside the
// library's counter loop.
#pragma once

#include <openssl/evp.h>

#include <vector>

namespace security_test {

// Runs a whole encryption with the given cipher and returns the bytes it produced. The key must be
// 16 bytes for both ciphers used here; the ECB caller passes no vector.
inline std::vector<unsigned char> AesRun(const EVP_CIPHER* cipher, const std::vector<unsigned char>& key,
                                         const unsigned char* iv, const std::vector<unsigned char>& in) {
  std::vector<unsigned char> out(in.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  int f = 0;
  EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv);
  // Without this, ECB would add a whole padding block to a 16-byte input.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + n, &f);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + f));
  return out;
}

// Counter mode from the 16-byte initial counter block.
inline std::vector<unsigned char> AesCtr(const std::vector<unsigned char>& key,
                                         const std::vector<unsigned char>& counter,
                                         const std::vector<unsigned char>& in) {
  // The same call decrypts, because counter mode only XORs a keystream.
  return AesRun(EVP_aes_128_ctr(), key, counter.data(), in);
}

inline std::vector<unsigned char> AesBlock(const std::vector<unsigned char>& key,
                                           const std::vector<unsigned char>& block) {
  // Padding is off, so the input has to be a multiple of 16 bytes.
  return AesRun(EVP_aes_128_ecb(), key, nullptr, block);
}

}  // namespace security_test
