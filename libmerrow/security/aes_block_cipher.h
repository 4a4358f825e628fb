// AES (FIPS-197) with 128-, 192- and 256-bit keys: the Rijndael core with
// the 32-bit table method, and key instances and cipher instances over it
// with ECB, CBC and 1-bit CFB, and padded ECB and CBC. Where the processor
// has AES instructions the same round keys drive them for the block
// operations, with identical results.
#pragma once

#include <cstdint>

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

inline constexpr int AES_BLOCK_BYTES = 16;
inline constexpr int AES_MAX_KEY_BYTES = 32;
inline constexpr int AES_KEY_MATERIAL_BYTES = 65;
inline constexpr int AES_IV_TEXT_DIGITS = 32;
inline constexpr int AES_MAXNR = 14;
// Round-key words of the longest schedule: four per round and one set more.
inline constexpr int AES_SCHEDULE_WORDS = 4 * (AES_MAXNR + 1);

// The key of one direction. Round keys are big-endian words of the key
// schedule. The key bytes and schedules are wiped when the instance goes.
struct keyInstance {
  keyInstance() = default;
  keyInstance(const keyInstance& other) = default;
  keyInstance& operator=(const keyInstance& other) = default;
  ~keyInstance();

  uint8_t direction = DIR_ENCRYPT;
  int keyLen = 0;  // bits
  uint8_t keyMaterial[AES_KEY_MATERIAL_BYTES] = {};
  int Nr = 0;  // 0 until makeKey succeeds
  uint32_t rk[AES_SCHEDULE_WORDS] = {};  // schedule of the key's direction
  uint32_t ek[AES_SCHEDULE_WORDS] = {};  // always the encryption schedule
  // rk as bytes, 16 a round, the form the AES instructions load.
  alignas(16) uint8_t rkBytes[4 * AES_SCHEDULE_WORDS] = {};
};

struct cipherInstance {
  uint8_t mode = MODE_ECB;
  uint8_t IV[AES_BLOCK_BYTES] = {};
};

// The core. The key set-ups fill 4 * (rounds + 1) words and return the
// number of rounds (10, 12 or 14), or 0 for a length other than 128, 192 or
// 256 bits. The decryption schedule is that of the equivalent inverse
// cipher: the encryption round keys in reverse order, the inner ones through
// InvMixColumns.
int rijndaelKeySetupEnc(uint32_t rk[], const uint8_t cipherKey[], int keyBits);
int rijndaelKeySetupDec(uint32_t rk[], const uint8_t cipherKey[], int keyBits);
// One 16-byte block on the round tables; source and result may be the same.
void rijndaelEncrypt(const uint32_t rk[], int Nr, const uint8_t pt[16], uint8_t ct[16]);
void rijndaelDecrypt(const uint32_t rk[], int Nr, const uint8_t ct[16], uint8_t pt[16]);

// Whether the processor has the AES instructions, and whether the block
// operations of the mode functions run on them (the default where they
// exist) or on the round tables. aesUseInstructions asks for one or the
// other (the instructions only where they exist) and returns whether the
// instructions are in use.
bool aesInstructionsAvailable();
bool aesInstructionsInUse();
bool aesUseInstructions(bool use);

// Direction 0 or 1, 128, 192 or 256 bits, keyLen/8 key bytes.
int makeKey(keyInstance* key, uint8_t direction, int keyLen, const uint8_t* keyMaterial);
// The vector is 32 hexadecimal digits; null gives 16 zero bytes.
int cipherInit(cipherInstance* cipher, uint8_t mode, const char* IV);
// lengthBits/128 whole blocks; a partial block is ignored. Source and
// output may be the same buffer. CBC encryption leaves the vector as it is;
// CBC decryption and CFB leave the chaining state in it.
int blockEncrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputLen,
                 uint8_t* outBuffer);
int blockDecrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputLen,
                 uint8_t* outBuffer);
// ECB or CBC; the output holds inputOctets rounded up to the next whole
// block (a full block of padding after a whole number of blocks).
int padEncrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputOctets,
               uint8_t* outBuffer);
// The output holds inputOctets less the padding; nothing is written when
// the padding is bad.
int padDecrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputOctets,
               uint8_t* outBuffer);
