/*
 * Implements AES for 128, 192 and 256-bit keys, with ECB, CBC and one-bit CFB on top. The lookup
 * tables are computed at compile time from field arithmetic. makeKey expands a key for one
 * direction and cipherInit sets mode and vector; both must succeed before the block and pad calls.
 * Those choose on each call between two engines with equal results, table lookups or x86 AES
 * instructions, by one process-wide switch. Lengths are in bits for blockEncrypt and blockDecrypt,
 * but in bytes for padEncrypt and padDecrypt.
 */
#include "libmerrow/security/aes_block_cipher.h"

#include <openssl/crypto.h>

#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MERROW_AES_INSTRUCTIONS 1
#endif

namespace {

// GF(2^8) with the polynomial x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t XTime(uint8_t a) {
  // Multiplies by x. A bit shifted out at the top is reduced by the polynomial: 0x80 becomes 0x1b,
  // while 0x40 simply becomes 0x80.
  return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) != 0 ? 0x1b : 0x00));
}

// Shift-and-add multiplication in which adding is XOR. For b = 3 both low bits are set, so the
// product is a ^ XTime(a).
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b != 0) {
    if ((b & 1) != 0) product ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return product;
}

// a^254, the multiplicative inverse (0 for 0).
constexpr uint8_t GfInverse(uint8_t a) {
  uint8_t result = 1;
  uint8_t power = a;
  // Square and multiply: 254 has every bit but the lowest set, so the result is a^2 * a^4 * ... *
  // a^128. As a^255 is 1 for any nonzero a, a^254 is its inverse.
  for (int e = 254; e != 0; e >>= 1) {
    if ((e & 1) != 0) result = GfMul(result, power);
    power = GfMul(power, power);
  }
  return result;
}

// Valid for n from 1 to 7. The shift is done in int, and the cast drops the bits above the byte.
constexpr uint8_t Rotl8(uint8_t b, int n) {
  return static_cast<uint8_t>((b << n) | (b >> (8 - n)));
}

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t{b0} << 24 | uint32_t{b1} << 16 | uint32_t{b2} << 8 | uint32_t{b3};
}

// Zero is handled apart, because a shift by 32 is undefined and would not even compile in the
// constant tables.
constexpr uint32_t Rotr32(uint32_t w, int n) { return n == 0 ? w : (w >> n) | (w << (32 - n)); }

using ByteTable = std::array<uint8_t, 256>;
using WordTable = std::array<uint32_t, 256>;

// SubBytes: the inverse followed by the affine transformation.
constexpr ByteTable MakeSbox() {
  ByteTable s{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t b = GfInverse(static_cast<uint8_t>(x));
    s[static_cast<size_t>(x)] =
        static_cast<uint8_t>(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
  }
  return s;
}

constexpr ByteTable kSbox = MakeSbox();

constexpr ByteTable MakeInvSbox() {
  ByteTable si{};
  // The S-box is a permutation, so every entry is written exactly once.
  for (int x = 0; x < 256; ++x) si[kSbox[static_cast<size_t>(x)]] = static_cast<uint8_t>(x);
  return si;
}

constexpr ByteTable kInvSbox = MakeInvSbox();

// SubBytes and MixColumns of one state byte, rotated for row `row`:
// column (2s, s, s, 3s).
constexpr WordTable MakeTe(int row) {
  WordTable t{};
  for (size_t x = 0; x < 256; ++x) {
    const uint8_t s = kSbox[x];
    // Each row's table is the first one rotated by whole bytes. A round then gets a full output
    // column from four lookups and XORs, with no field multiplication at run time.
    t[x] = Rotr32(Word(GfMul(s, 2), s, s, GfMul(s, 3)), 8 * row);
  }
  return t;
}

// InvSubBytes and InvMixColumns: column (14s, 9s, 13s, 11s).
constexpr WordTable MakeTd(int row) {
  WordTable t{};
  for (size_t x = 0; x < 256; ++x) {
    const uint8_t s = kInvSbox[x];
    t[x] = Rotr32(Word(GfMul(s, 14), GfMul(s, 9), GfMul(s, 13), GfMul(s, 11)), 8 * row);
  }
  return t;
}

constexpr WordTable kTe0 = MakeTe(0);
constexpr WordTable kTe1 = MakeTe(1);
constexpr WordTable kTe2 = MakeTe(2);
constexpr WordTable kTe3 = MakeTe(3);
constexpr WordTable kTd0 = MakeTd(0);
constexpr WordTable kTd1 = MakeTd(1);
constexpr WordTable kTd2 = MakeTd(2);
constexpr WordTable kTd3 = MakeTd(3);

// The round constants x^(i-1) in the first byte of a word.
constexpr std::array<uint32_t, 10> MakeRcon() {
  std::array<uint32_t, 10> r{};
  uint8_t c = 1;
  for (uint32_t& w : r) {
    w = uint32_t{c} << 24;
    // Doubling runs 1, 2, 4 up to 0x80, then wraps through the polynomial to 0x1b and 0x36. Ten
    // constants suffice, as the 128-bit key uses the most, one for each of its ten rounds.
    c = XTime(c);
  }
  return r;
}

constexpr std::array<uint32_t, 10> kRcon = MakeRcon();

// Checks known values while compiling, so a mistake in the table generators breaks the build and
// not the cipher.
static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xed && kInvSbox[0xed] == 0x53);
static_assert(kRcon[9] == 0x36000000);

constexpr uint8_t B0(uint32_t w) { return static_cast<uint8_t>(w >> 24); }
constexpr uint8_t B1(uint32_t w) { return static_cast<uint8_t>(w >> 16); }
constexpr uint8_t B2(uint32_t w) { return static_cast<uint8_t>(w >> 8); }
constexpr uint8_t B3(uint32_t w) { return static_cast<uint8_t>(w); }

// Words are big-endian whatever the processor's byte order, so the schedule and the tables work
// the same everywhere.
uint32_t Get32(const uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }

void Put32(uint8_t* p, uint32_t w) {
  p[0] = B0(w);
  p[1] = B1(w);
  p[2] = B2(w);
  p[3] = B3(w);
}

uint32_t SubWord(uint32_t w) {
  return Word(kSbox[B0(w)], kSbox[B1(w)], kSbox[B2(w)], kSbox[B3(w)]);
}

// InvMixColumns of one word: the decryption tables undo their inverse
// S-box on S-box values.
uint32_t InvMixColumn(uint32_t w) {
  // The table applies the inverse S-box first, which turns kSbox[x] back into x and leaves just
  // the column mixing.
  return kTd0[kSbox[B0(w)]] ^ kTd1[kSbox[B1(w)]] ^ kTd2[kSbox[B2(w)]] ^ kTd3[kSbox[B3(w)]];
}

// Also serves as the check for a valid key length; 0 means unsupported.
int RoundsFor(int keyBits) {
  switch (keyBits) {
    case 128:
      return 10;
    case 192:
      return 12;
    case 256:
      return 14;
    default:
      return 0;
  }
}

// A run of whole blocks under one schedule.
using BlocksFn = void (*)(const uint32_t* rk, int Nr, const uint8_t* in, uint8_t* out,
                          size_t blocks);

// The two directions are kept together, so the mode code can work without knowing which
// implementation runs. Each function expects the schedule made for its own direction.
struct Engine {
  BlocksFn encrypt;
  BlocksFn decrypt;
};

// Output may be the same buffer as the input, since each block is read completely before it is
// written.
void TableEncryptBlocks(const uint32_t* rk, int Nr, const uint8_t* in, uint8_t* out,
                        size_t blocks) {
  for (size_t b = 0; b < blocks; ++b)
    rijndaelEncrypt(rk, Nr, in + AES_BLOCK_BYTES * b, out + AES_BLOCK_BYTES * b);
}

void TableDecryptBlocks(const uint32_t* rk, int Nr, const uint8_t* in, uint8_t* out,
                        size_t blocks) {
  for (size_t b = 0; b < blocks; ++b)
    rijndaelDecrypt(rk, Nr, in + AES_BLOCK_BYTES * b, out + AES_BLOCK_BYTES * b);
}

constexpr Engine kTableEngine{TableEncryptBlocks, TableDecryptBlocks};

#ifdef MERROW_AES_INSTRUCTIONS

// The instructions take the round keys as the bytes of the schedule; the
// big-endian words are swapped on loading. Four blocks go through the
// rounds side by side.
#define MERROW_AES_TARGET __attribute__((target("aes,sse4.1")))

MERROW_AES_TARGET void LoadRoundKeys(const uint32_t* rk, int Nr, __m128i* k) {
  // Reverses the bytes within each 32-bit word, as x86 is little-endian and the schedule words
  // hold their first byte on top.
  const __m128i swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  for (int r = 0; r <= Nr; ++r)
    k[r] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 4 * r)), swap);
}

MERROW_AES_TARGET __m128i LoadBlock(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

MERROW_AES_TARGET void StoreBlock(uint8_t* p, __m128i x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}

// The rounds of one direction: the encryption instructions, or the
// decryption ones (the decryption schedule is already the equivalent
// inverse cipher's, the order those instructions take).
struct EncryptRounds {
  MERROW_AES_TARGET static __m128i Round(__m128i x, __m128i k) { return _mm_aesenc_si128(x, k); }
  MERROW_AES_TARGET static __m128i Last(__m128i x, __m128i k) { return _mm_aesenclast_si128(x, k); }
};
// Needs the schedule from rijndaelKeySetupDec: reversed, with the inner round keys passed through
// InvMixColumns.
struct DecryptRounds {
  MERROW_AES_TARGET static __m128i Round(__m128i x, __m128i k) { return _mm_aesdec_si128(x, k); }
  MERROW_AES_TARGET static __m128i Last(__m128i x, __m128i k) { return _mm_aesdeclast_si128(x, k); }
};

// Four blocks at a time, then one by one.
template <class Rounds>
MERROW_AES_TARGET void InstructionBlocks(const uint32_t* rk, int Nr, const uint8_t* in, uint8_t* out,
                                         size_t blocks) {
  // Sized for the longest key, 14 rounds plus the initial key.
  __m128i k[AES_MAXNR + 1];
  LoadRoundKeys(rk, Nr, k);
  size_t b = 0;
  // The rounds of one block depend on each other, but those of four blocks do not, so the
  // processor can overlap them. Seven blocks take one pass here and three in the loop below.
  for (; b + 4 <= blocks; b += 4) {
    const uint8_t* src = in + AES_BLOCK_BYTES * b;
    __m128i x0 = _mm_xor_si128(LoadBlock(src), k[0]);
    __m128i x1 = _mm_xor_si128(LoadBlock(src + 16), k[0]);
    __m128i x2 = _mm_xor_si128(LoadBlock(src + 32), k[0]);
    __m128i x3 = _mm_xor_si128(LoadBlock(src + 48), k[0]);
    for (int r = 1; r < Nr; ++r) {
      x0 = Rounds::Round(x0, k[r]);
      x1 = Rounds::Round(x1, k[r]);
      x2 = Rounds::Round(x2, k[r]);
      x3 = Rounds::Round(x3, k[r]);
    }
    // All four blocks are in registers by now, so writing over the input does no harm.
    uint8_t* dst = out + AES_BLOCK_BYTES * b;
    StoreBlock(dst, Rounds::Last(x0, k[Nr]));
    StoreBlock(dst + 16, Rounds::Last(x1, k[Nr]));
    StoreBlock(dst + 32, Rounds::Last(x2, k[Nr]));
    StoreBlock(dst + 48, Rounds::Last(x3, k[Nr]));
  }
  for (; b < blocks; ++b) {
    __m128i x = _mm_xor_si128(LoadBlock(in + AES_BLOCK_BYTES * b), k[0]);
    for (int r = 1; r < Nr; ++r) x = Rounds::Round(x, k[r]);
    StoreBlock(out + AES_BLOCK_BYTES * b, Rounds::Last(x, k[Nr]));
  }
}

constexpr Engine kInstructionEngine{InstructionBlocks<EncryptRounds>, InstructionBlocks<DecryptRounds>};

// One block on the byte schedule: the rounds of the shortest key unrolled,
// those of longer keys after them.
MERROW_AES_TARGET void InstructionEncryptBlock(const uint8_t* schedule, int Nr, const uint8_t* in,
                                               uint8_t* out) {
  // Takes rkBytes, which is already in byte order, and so saves the loading and swapping of round
  // keys for a single block. The aligned loads require the schedule to start on a 16-byte
  // boundary.
  const auto* k = reinterpret_cast<const __m128i*>(schedule);
  __m128i x = _mm_xor_si128(LoadBlock(in), _mm_load_si128(k));
  x = _mm_aesenc_si128(x, _mm_load_si128(k + 1));
  x = _mm_aesenc_si128(x, _mm_load_si128(k + 2));
  x = _mm_aesenc_si128(x, _mm_load_si128(k + 3));
  x = _mm_aesenc_si128(x, _mm_load_si128(k + 4));
  x = _mm_aesenc_si128(x, _mm_load_si128(k + 5));
  x = _mm_aesenc_si128(x, _mm_load_si128(k + 6));
  x = _mm_aesenc_si128(x, _mm_load_si128(k + 7));
  x = _mm_aesenc_si128(x, _mm_load_si128(k + 8));
  x = _mm_aesenc_si128(x, _mm_load_si128(k + 9));
  // Does nothing for 10 rounds. For 14 it applies keys 10 to 13 and leaves key 14 to the last
  // round, which has no column mixing.
  for (int r = 10; r < Nr; ++r) x = _mm_aesenc_si128(x, _mm_load_si128(k + r));
  StoreBlock(out, _mm_aesenclast_si128(x, _mm_load_si128(k + Nr)));
}

bool ProcessorHasAes() {
  // Must come before the queries in case this runs before the runtime's own constructors;
  // repeating it is harmless.
  __builtin_cpu_init();
  return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

#endif

std::atomic<bool>& InstructionsWanted() {
  // A function-local static is set up on first use, so ciphers used by other static initialisers
  // also find a valid value. It starts as whatever the processor supports.
  static std::atomic<bool> wanted{aesInstructionsAvailable()};
  return wanted;
}

const Engine& CurrentEngine() {
#ifdef MERROW_AES_INSTRUCTIONS
  // Relaxed order is enough: the flag guards no other data, and both engines give the same result
  // if it changes between calls.
  if (InstructionsWanted().load(std::memory_order_relaxed)) return kInstructionEngine;
#endif
  return kTableEngine;
}

void XorBlock(uint8_t* out, const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < AES_BLOCK_BYTES; ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

// The 128-bit register moved one bit to the left, `bit` coming in last.
void ShiftIn(uint8_t reg[AES_BLOCK_BYTES], uint8_t bit) {
  // Each byte takes the top bit of its right neighbour, which must still be unshifted, so the loop
  // runs from left to right.
  for (int i = 0; i < AES_BLOCK_BYTES - 1; ++i)
    reg[i] = static_cast<uint8_t>(reg[i] << 1 | reg[i + 1] >> 7);
  reg[AES_BLOCK_BYTES - 1] = static_cast<uint8_t>(reg[AES_BLOCK_BYTES - 1] << 1 | bit);
}

// One-bit cipher feedback, most significant bit first; the ciphertext bits
// feed the register in both directions.
void Cfb1(const Engine& engine, const keyInstance& key, uint8_t reg[AES_BLOCK_BYTES],
          const uint8_t* in, uint8_t* out, size_t bytes, bool encrypt) {
  uint8_t stream[AES_BLOCK_BYTES];
  for (size_t i = 0; i < bytes; ++i) {
    const uint8_t x = in[i];
    uint8_t y = 0;
    for (int bit = 7; bit >= 0; --bit) {
      // A whole block encryption per bit, 128 for each 16 bytes, of which only the top bit of the
      // result is used. Decryption needs the same keystream, so it too runs the cipher forwards,
      // on key.ek.
      engine.encrypt(key.ek, key.Nr, reg, stream, 1);
      const uint8_t inBit = (x >> bit) & 1;
      const uint8_t outBit = static_cast<uint8_t>(inBit ^ (stream[0] >> 7));
      y = static_cast<uint8_t>(y | outBit << bit);
      // The register is the caller's vector, so it carries the last 128 ciphertext bits into the
      // next call.
      ShiftIn(reg, encrypt ? outBit : inBit);
    }
    out[i] = y;
  }
  OPENSSL_cleanse(stream, sizeof stream);
}

// Returns -1 for anything else, including the terminator of a string that is too short.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Nr stays 0 until makeKey has succeeded, so it marks a usable key.
bool Made(const keyInstance* key) { return key != nullptr && key->Nr != 0; }

}  // namespace

// Writes 4 * (Nr + 1) words, 44, 52 or 60 by key length, and rk must have room for them. Returns
// the number of rounds, or 0 without writing for an unsupported length.
int rijndaelKeySetupEnc(uint32_t rk[], const uint8_t cipherKey[], int keyBits) {
  const int Nr = RoundsFor(keyBits);
  if (Nr == 0) return 0;
  const int nk = keyBits / 32;
  for (int i = 0; i < nk; ++i) rk[i] = Get32(cipherKey + 4 * i);
  for (int i = nk; i < 4 * (Nr + 1); ++i) {
    uint32_t temp = rk[i - 1];
    // Rotating right by 24 is rotating left by one byte. With 4 key words this happens at words 4,
    // 8 up to 40, and word 40 uses the last constant, index 9.
    if (i % nk == 0)
      temp = SubWord(Rotr32(temp, 24)) ^ kRcon[static_cast<size_t>(i / nk - 1)];
    else if (nk > 6 && i % nk == 4)
      temp = SubWord(temp);
    rk[i] = rk[i - nk] ^ temp;
  }
  return Nr;
}

// Builds the schedule of the equivalent inverse cipher, which lets decryption have the same round
// structure as encryption and use merged tables.
int rijndaelKeySetupDec(uint32_t rk[], const uint8_t cipherKey[], int keyBits) {
  const int Nr = rijndaelKeySetupEnc(rk, cipherKey, keyBits);
  if (Nr == 0) return 0;
  // Swaps whole round keys from both ends inwards. With 10 rounds, words 0 to 3 change places with
  // 40 to 43, and the middle key at word 20 stays.
  for (int i = 0, j = 4 * Nr; i < j; i += 4, j -= 4)
    for (int c = 0; c < 4; ++c) {
      const uint32_t w = rk[i + c];
      rk[i + c] = rk[j + c];
      rk[j + c] = w;
    }
  // The first and last round keys are left out, because they are not combined with a column mixing
  // step.
  for (int i = 4; i < 4 * Nr; ++i) rk[i] = InvMixColumn(rk[i]);
  return Nr;
}

void rijndaelEncrypt(const uint32_t rk[], int Nr, const uint8_t pt[16], uint8_t ct[16]) {
  // All input is read into the four column words before anything is written, so ct may be the same
  // buffer as pt.
  uint32_t s0 = Get32(pt) ^ rk[0];
  uint32_t s1 = Get32(pt + 4) ^ rk[1];
  uint32_t s2 = Get32(pt + 8) ^ rk[2];
  uint32_t s3 = Get32(pt + 12) ^ rk[3];
  for (int r = 1; r < Nr; ++r) {
    rk += 4;
    // Taking each byte from the next column is ShiftRows. The results go to new variables because
    // every old column is needed by all four.
    const uint32_t t0 = kTe0[B0(s0)] ^ kTe1[B1(s1)] ^ kTe2[B2(s2)] ^ kTe3[B3(s3)] ^ rk[0];
    const uint32_t t1 = kTe0[B0(s1)] ^ kTe1[B1(s2)] ^ kTe2[B2(s3)] ^ kTe3[B3(s0)] ^ rk[1];
    const uint32_t t2 = kTe0[B0(s2)] ^ kTe1[B1(s3)] ^ kTe2[B2(s0)] ^ kTe3[B3(s1)] ^ rk[2];
    const uint32_t t3 = kTe0[B0(s3)] ^ kTe1[B1(s0)] ^ kTe2[B2(s1)] ^ kTe3[B3(s2)] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  // The last round has no MixColumns, so it uses the plain S-box and not the merged tables.
  Put32(ct, Word(kSbox[B0(s0)], kSbox[B1(s1)], kSbox[B2(s2)], kSbox[B3(s3)]) ^ rk[0]);
  Put32(ct + 4, Word(kSbox[B0(s1)], kSbox[B1(s2)], kSbox[B2(s3)], kSbox[B3(s0)]) ^ rk[1]);
  Put32(ct + 8, Word(kSbox[B0(s2)], kSbox[B1(s3)], kSbox[B2(s0)], kSbox[B3(s1)]) ^ rk[2]);
  Put32(ct + 12, Word(kSbox[B0(s3)], kSbox[B1(s0)], kSbox[B2(s1)], kSbox[B3(s2)]) ^ rk[3]);
}

void rijndaelDecrypt(const uint32_t rk[], int Nr, const uint8_t ct[16], uint8_t pt[16]) {
  uint32_t s0 = Get32(ct) ^ rk[0];
  uint32_t s1 = Get32(ct + 4) ^ rk[1];
  uint32_t s2 = Get32(ct + 8) ^ rk[2];
  uint32_t s3 = Get32(ct + 12) ^ rk[3];
  for (int r = 1; r < Nr; ++r) {
    rk += 4;
    // The columns are taken in the opposite order to encryption, s0, s3, s2, s1, which undoes
    // ShiftRows.
    const uint32_t t0 = kTd0[B0(s0)] ^ kTd1[B1(s3)] ^ kTd2[B2(s2)] ^ kTd3[B3(s1)] ^ rk[0];
    const uint32_t t1 = kTd0[B0(s1)] ^ kTd1[B1(s0)] ^ kTd2[B2(s3)] ^ kTd3[B3(s2)] ^ rk[1];
    const uint32_t t2 = kTd0[B0(s2)] ^ kTd1[B1(s1)] ^ kTd2[B2(s0)] ^ kTd3[B3(s3)] ^ rk[2];
    const uint32_t t3 = kTd0[B0(s3)] ^ kTd1[B1(s2)] ^ kTd2[B2(s1)] ^ kTd3[B3(s0)] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  Put32(pt, Word(kInvSbox[B0(s0)], kInvSbox[B1(s3)], kInvSbox[B2(s2)], kInvSbox[B3(s1)]) ^ rk[0]);
  Put32(pt + 4,
        Word(kInvSbox[B0(s1)], kInvSbox[B1(s0)], kInvSbox[B2(s3)], kInvSbox[B3(s2)]) ^ rk[1]);
  Put32(pt + 8,
        Word(kInvSbox[B0(s2)], kInvSbox[B1(s1)], kInvSbox[B2(s0)], kInvSbox[B3(s3)]) ^ rk[2]);
  Put32(pt + 12,
        Word(kInvSbox[B0(s3)], kInvSbox[B1(s2)], kInvSbox[B2(s1)], kInvSbox[B3(s0)]) ^ rk[3]);
}

bool aesInstructionsAvailable() {
#ifdef MERROW_AES_INSTRUCTIONS
  // The processor is asked once; later calls return the stored answer.
  static const bool available = ProcessorHasAes();
  return available;
#else
  return false;
#endif
}

bool aesInstructionsInUse() { return InstructionsWanted().load(std::memory_order_relaxed); }

// Switches the engine for the whole process and returns the state that results. Asking for the
// instructions where they are missing leaves the tables in use and returns false.
bool aesUseInstructions(bool use) {
  InstructionsWanted().store(use && aesInstructionsAvailable(), std::memory_order_relaxed);
  return aesInstructionsInUse();
}

keyInstance::~keyInstance() {
  // OPENSSL_cleanse is used since a compiler may drop a plain memset on an object about to
  // disappear.
  OPENSSL_cleanse(keyMaterial, sizeof keyMaterial);
  OPENSSL_cleanse(rk, sizeof rk);
  OPENSSL_cleanse(ek, sizeof ek);
  OPENSSL_cleanse(rkBytes, sizeof rkBytes);
}

// keyLen is in bits. The arguments are checked before the instance is touched, so a refused call
// leaves an earlier key as it was.
int makeKey(keyInstance* key, uint8_t direction, int keyLen, const uint8_t* keyMaterial) {
  if (key == nullptr) return AES_BAD_KEY_INSTANCE;
  if (direction != DIR_ENCRYPT && direction != DIR_DECRYPT) return AES_BAD_KEY_DIR;
  if (RoundsFor(keyLen) == 0 || keyMaterial == nullptr) return AES_BAD_KEY_MAT;
  *key = keyInstance();
  // The instance has just been reset, so no words of a longer earlier schedule remain behind a
  // shorter one.
  key->direction = direction;
  key->keyLen = keyLen;
  std::memcpy(key->keyMaterial, keyMaterial, static_cast<size_t>(keyLen / 8));
  key->Nr = direction == DIR_ENCRYPT ? rijndaelKeySetupEnc(key->rk, key->keyMaterial, keyLen)
                                     : rijndaelKeySetupDec(key->rk, key->keyMaterial, keyLen);
  // The forward schedule is made for both directions, because CFB1 encrypts the register even when
  // it decrypts data.
  rijndaelKeySetupEnc(key->ek, key->keyMaterial, keyLen);
  // The same schedule as rk, as big-endian bytes. Any change to rk has to be repeated here, or the
  // single-block path would use a different key from the engines.
  for (int i = 0; i < 4 * (key->Nr + 1); ++i) Put32(key->rkBytes + 4 * i, key->rk[i]);
  return AES_SUCCESS;
}

int cipherInit(cipherInstance* cipher, uint8_t mode, const char* IV) {
  if (cipher == nullptr) return AES_BAD_CIPHER_STATE;
  if (mode != MODE_ECB && mode != MODE_CBC && mode != MODE_CFB1) return AES_BAD_CIPHER_MODE;
  cipher->mode = mode;
  // The digits are parsed into a local copy, so a bad one leaves the cipher's old vector in place.
  // Without a text the vector is all zeros.
  uint8_t iv[AES_BLOCK_BYTES] = {};
  if (IV != nullptr) {
    for (int i = 0; i < AES_IV_TEXT_DIGITS; ++i) {
      const int v = HexValue(IV[i]);
      // Returning at the first bad character also keeps the loop from reading past the end of a
      // short string.
      if (v < 0) return AES_BAD_CIPHER_INSTANCE;
      // The even digit sets the high half of the byte and the odd one adds the low half: "a" then
      // "5" gives 0xa0, then 0xa5.
      iv[i / 2] = static_cast<uint8_t>(i % 2 == 0 ? v << 4 : iv[i / 2] | v);
    }
  }
  std::memcpy(cipher->IV, iv, sizeof iv);
  return AES_SUCCESS;
}

// inputLen is in bits, and only whole blocks are processed: 300 gives two blocks and returns 256,
// leaving the last 44 bits untouched. Empty input returns 0, and errors are the AES_BAD codes.
int blockEncrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputLen,
                 uint8_t* outBuffer) {
  if (cipher == nullptr || !Made(key) || key->direction == DIR_DECRYPT) return AES_BAD_CIPHER_STATE;
  if (input == nullptr || inputLen <= 0) return 0;
  const int blocks = inputLen / 128;
  if (blocks == 0) return 0;
  if (outBuffer == nullptr) return AES_BAD_CIPHER_STATE;
#ifdef MERROW_AES_INSTRUCTIONS
  // The counter modes' single block, straight onto the instructions.
  if (blocks == 1 && cipher->mode == MODE_ECB &&
      InstructionsWanted().load(std::memory_order_relaxed)) {
    InstructionEncryptBlock(key->rkBytes, key->Nr, input, outBuffer);
    return 128;
  }
#endif
  const Engine& engine = CurrentEngine();
  const size_t n = static_cast<size_t>(blocks);
  switch (cipher->mode) {
    case MODE_ECB:
      engine.encrypt(key->rk, key->Nr, input, outBuffer, n);
      break;
    case MODE_CBC: {
      // Points at the previous ciphertext block, first the vector and then the output just
      // written. The input block is mixed into a separate buffer before that write, so working in
      // place is possible.
      const uint8_t* chain = cipher->IV;
      uint8_t block[AES_BLOCK_BYTES];
      for (size_t b = 0; b < n; ++b) {
        uint8_t* out = outBuffer + AES_BLOCK_BYTES * b;
        XorBlock(block, input + AES_BLOCK_BYTES * b, chain);
        engine.encrypt(key->rk, key->Nr, block, out, 1);
        chain = out;
      }
      OPENSSL_cleanse(block, sizeof block);
      break;
    }
    case MODE_CFB1:
      Cfb1(engine, *key, cipher->IV, input, outBuffer, n * AES_BLOCK_BYTES, true);
      break;
    default:
      return AES_BAD_CIPHER_STATE;
  }
  return 128 * blocks;
}

// Lengths work as in blockEncrypt. An encryption key is refused except in CFB1, which uses the
// forward schedule that every key has.
int blockDecrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputLen,
                 uint8_t* outBuffer) {
  if (cipher == nullptr || !Made(key) ||
      (cipher->mode != MODE_CFB1 && key->direction == DIR_ENCRYPT))
    return AES_BAD_CIPHER_STATE;
  if (input == nullptr || inputLen <= 0) return 0;
  const int blocks = inputLen / 128;
  if (blocks == 0) return 0;
  if (outBuffer == nullptr) return AES_BAD_CIPHER_STATE;
  const Engine& engine = CurrentEngine();
  const size_t n = static_cast<size_t>(blocks);
  switch (cipher->mode) {
    case MODE_ECB:
      engine.decrypt(key->rk, key->Nr, input, outBuffer, n);
      break;
    case MODE_CBC: {
      uint8_t sealed[AES_BLOCK_BYTES];
      uint8_t plain[AES_BLOCK_BYTES];
      for (size_t b = 0; b < n; ++b) {
        // Saves the ciphertext first: in place, writing the plain block would destroy it, and it
        // is needed as the vector of the next block. The vector also carries over to the next
        // call.
        std::memcpy(sealed, input + AES_BLOCK_BYTES * b, AES_BLOCK_BYTES);
        engine.decrypt(key->rk, key->Nr, sealed, plain, 1);
        XorBlock(outBuffer + AES_BLOCK_BYTES * b, plain, cipher->IV);
        std::memcpy(cipher->IV, sealed, AES_BLOCK_BYTES);
      }
      OPENSSL_cleanse(plain, sizeof plain);
      break;
    }
    case MODE_CFB1:
      Cfb1(engine, *key, cipher->IV, input, outBuffer, n * AES_BLOCK_BYTES, false);
      break;
    default:
      return AES_BAD_CIPHER_STATE;
  }
  return 128 * blocks;
}

// Always adds padding, so the output needs room for up to 16 bytes more than the input. Each
// padding byte holds the padding length: 20 bytes get 12 bytes of value 12 and return 32, and 16
// bytes get a full block of 16s and also return 32.
int padEncrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputOctets,
               uint8_t* outBuffer) {
  if (cipher == nullptr || !Made(key) || key->direction == DIR_DECRYPT ||
      (cipher->mode != MODE_ECB && cipher->mode != MODE_CBC))
    return AES_BAD_CIPHER_STATE;
  if (input == nullptr || inputOctets <= 0) return 0;
  if (outBuffer == nullptr) return AES_BAD_CIPHER_STATE;
  const int whole = inputOctets / AES_BLOCK_BYTES;
  const int rest = inputOctets - whole * AES_BLOCK_BYTES;
  const int padLen = AES_BLOCK_BYTES - rest;
  assert(padLen > 0 && padLen <= 16);
  uint8_t last[AES_BLOCK_BYTES];
  // The tail is copied before any output is written, as the padded last block would overwrite it
  // when working in place.
  std::memcpy(last, input + whole * AES_BLOCK_BYTES, static_cast<size_t>(rest));
  std::memset(last + rest, padLen, static_cast<size_t>(padLen));
  const Engine& engine = CurrentEngine();
  const size_t n = static_cast<size_t>(whole);
  if (cipher->mode == MODE_ECB) {
    engine.encrypt(key->rk, key->Nr, input, outBuffer, n);
    engine.encrypt(key->rk, key->Nr, last, outBuffer + AES_BLOCK_BYTES * n, 1);
  } else {
    const uint8_t* chain = cipher->IV;
    uint8_t block[AES_BLOCK_BYTES];
    // Runs one step beyond the whole blocks; at b == n the padded block takes the place of the
    // input.
    for (size_t b = 0; b <= n; ++b) {
      uint8_t* out = outBuffer + AES_BLOCK_BYTES * b;
      XorBlock(block, b < n ? input + AES_BLOCK_BYTES * b : last, chain);
      engine.encrypt(key->rk, key->Nr, block, out, 1);
      chain = out;
    }
    OPENSSL_cleanse(block, sizeof block);
  }
  OPENSSL_cleanse(last, sizeof last);
  return AES_BLOCK_BYTES * (whole + 1);
}

// Returns the length without padding, which is 0 for a single block of nothing but padding. On bad
// padding neither the output nor the vector is changed.
int padDecrypt(cipherInstance* cipher, keyInstance* key, const uint8_t* input, int inputOctets,
               uint8_t* outBuffer) {
  if (cipher == nullptr || !Made(key) || key->direction == DIR_ENCRYPT ||
      (cipher->mode != MODE_ECB && cipher->mode != MODE_CBC))
    return AES_BAD_CIPHER_STATE;
  if (input == nullptr || inputOctets <= 0) return 0;
  if (inputOctets % AES_BLOCK_BYTES != 0) return AES_BAD_DATA;
  if (outBuffer == nullptr) return AES_BAD_CIPHER_STATE;
  const size_t n = static_cast<size_t>(inputOctets / AES_BLOCK_BYTES);
  // Decrypts into a buffer of its own, so the ciphertext remains readable for the chaining below
  // and nothing reaches the caller before the padding is checked.
  std::vector<uint8_t> plain(static_cast<size_t>(inputOctets));
  CurrentEngine().decrypt(key->rk, key->Nr, input, plain.data(), n);
  if (cipher->mode == MODE_CBC) {
    // Each block is combined with the ciphertext block before it; the first one has none and takes
    // the vector instead.
    for (size_t b = n; b-- > 1;)
      XorBlock(&plain[AES_BLOCK_BYTES * b], &plain[AES_BLOCK_BYTES * b],
               input + AES_BLOCK_BYTES * (b - 1));
    XorBlock(plain.data(), plain.data(), cipher->IV);
  }
  // The length is a positive multiple of 16 here, so a last byte exists and a padding of up to 16
  // stays within the data.
  const int pad = plain.back();
  bool good = pad >= 1 && pad <= AES_BLOCK_BYTES;
  // Every padding byte must hold the count: with a last byte of 3, the last three bytes must all
  // be 3.
  for (int i = 0; good && i < pad; ++i) good = plain[plain.size() - 1 - static_cast<size_t>(i)] == pad;
  int result = AES_BAD_DATA;
  if (good) {
    result = inputOctets - pad;
    // The vector first: the output may be the input.
    if (cipher->mode == MODE_CBC)
      std::memcpy(cipher->IV, input + inputOctets - AES_BLOCK_BYTES, AES_BLOCK_BYTES);
    std::memcpy(outBuffer, plain.data(), static_cast<size_t>(result));
  }
  OPENSSL_cleanse(plain.data(), plain.size());
  return result;
}
