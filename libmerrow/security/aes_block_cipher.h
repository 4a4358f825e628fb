// AES (FIPS-197) with 128-, 192- and 256-bit keys behind key instances and
// cipher instances: ECB, CBC and 1-bit CFB, and padded ECB and CBC. The
// block operations are OpenSSL's.
#pragma once

#include <cstdint>

struct evp_cipher_ctx_st;
struct cipherInstance;

inline constexpr uint8_t DIR_ENCRYPT = 0;
inline constexpr uint8_t DIR_DECRYPT = 1;

inline constexpr uint8_t MODE_ECB = 1;
inline constexpr uint8_t MODE_CBC = 2;
inline constexpr uint8_t MODE_CFB1 = 3;

// Results: 1 success, negative failures; the block operations return the
// number of bits processed, the padded ones the number of bytes.
inline constexpr int AES_SUCCESS = 1;
inline constexpr int AES_BAD_KEY_DIR = -1;
inline constexpr int AES_BAD_KEY_MAT = -2;  // key length, or no key bytes
inline constexpr int AES_BAD_KEY_INSTANCE = -3;
inline constexpr int AES_BAD_CIPHER_MODE = -4;
inline constexpr int AES_BAD_CIPHER_STATE = -5;
inline constexpr int AES_BAD_CIPHER_INSTANCE = -7;  // vector text
inline constexpr int AES_BAD_DATA = -8;
inline constexpr int AES_BAD_OTHER = -9;  // the cipher library refused

inline constexpr int AES_BLOCK_BYTES = 16;
inline constexpr int AES_MAX_KEY_BYTES = 32;
inline constexpr int AES_KEY_MATERIAL_BYTES = 65;
inline constexpr int AES_IV_TEXT_DIGITS = 32;

// The key of one direction. Copies carry their own schedule; the key bytes
// are wiped when the instance goes.
class keyInstance {
 public:
  keyInstance() = default;
  keyInstance(const keyInstance& other);
  keyInstance& operator=(const keyInstance& other);
  ~keyInstance();

  uint8_t direction = DIR_ENCRYPT;
  int keyLen = 0;  // bits
  uint8_t keyMaterial[AES_KEY_MATERIAL_BYTES] = {};
  int Nr = 0;

 private:
  friend int makeKey(keyInstance*, uint8_t, int, const uint8_t*);
  friend int blockEncrypt(cipherInstance*, keyInstance*, const uint8_t*, int, uint8_t*);
  friend int blockDecrypt(cipherInstance*, keyInstance*, const uint8_t*, int, uint8_t*);
  friend int padEncrypt(cipherInstance*, keyInstance*, const uint8_t*, int, uint8_t*);
  friend int padDecrypt(cipherInstance*, keyInstance*, const uint8_t*, int, uint8_t*);
  void Release();

  evp_cipher_ctx_st* ecb_ = nullptr;  // ECB in the key's direction
};

struct cipherInstance {
  uint8_t mode = MODE_ECB;
  uint8_t IV[AES_BLOCK_BYTES] = {};
};

// Direction 0 or 1, 128, 192 or 256 bits, keyLen/8 key bytes.
int makeKey(keyInstance* key, uint8_t direction, int keyLen, const uint8_t* keyMaterial);
// The vector is 32 hexadecimal digits; null gives 16 zero bytes.
int cipherInit(cipherInstance* cipher, uint8_t mode, const char* IV);
// lengthBits/128 whole blocks; a partial block is ignored.
int blockEncrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputLen,
                 uint8_t* outBuffer);
int blockDecrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputLen,
                 uint8_t* outBuffer);
// ECB or CBC; the output holds inputOctets rounded up to the next whole
// block (a full block of padding after a whole number of blocks).
int padEncrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputOctets,
               uint8_t* outBuffer);
// The output holds inputOctets less the padding.
int padDecrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputOctets,
               uint8_t* outBuffer);
