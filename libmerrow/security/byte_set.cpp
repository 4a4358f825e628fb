#include "libmerrow/security/byte_set.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A broken caller assumption: reported and fatal.
[[noreturn]] void Fail(const char* condition, const char* source) {
  std::fprintf(stderr, "Assert: %s %s\n", condition, source);
  std::abort();
}

// Words are most significant first.
void ShiftLeft(uint32_t* w, int n, int b) {
  if (b >= 32 * n) {
    std::memset(w, 0, sizeof(uint32_t) * n);
    return;
  }
  const int words = b / 32;
  const int bits = b % 32;
  for (int i = 0; i < n; ++i) {
    const int src = i + words;
    uint32_t v = 0;
    if (src < n) {
      v = w[src] << bits;
      if (bits != 0 && src + 1 < n) v |= w[src + 1] >> (32 - bits);
    }
    w[i] = v;
  }
}

void ShiftRight(uint32_t* w, int n, int b) {
  if (b >= 32 * n) {
    std::memset(w, 0, sizeof(uint32_t) * n);
    return;
  }
  const int words = b / 32;
  const int bits = b % 32;
  for (int i = n - 1; i >= 0; --i) {
    const int src = i - words;
    uint32_t v = 0;
    if (src >= 0) {
      v = w[src] >> bits;
      if (bits != 0 && src - 1 >= 0) v |= w[src - 1] << (32 - bits);
    }
    w[i] = v;
  }
}

// Adds v at word i and carries toward word 0; an overflow of word 0 is lost.
void AddAt(uint32_t* w, int i, uint32_t v) {
  uint64_t carry = v;
  for (; i >= 0 && carry != 0; --i) {
    const uint64_t s = static_cast<uint64_t>(w[i]) + carry;
    w[i] = static_cast<uint32_t>(s);
    carry = s >> 32;
  }
}

void AddWords(uint32_t* w, const uint32_t* o, int n) {
  uint64_t carry = 0;
  for (int i = n - 1; i >= 0; --i) {
    const uint64_t s = static_cast<uint64_t>(w[i]) + o[i] + carry;
    w[i] = static_cast<uint32_t>(s);
    carry = s >> 32;
  }
}

int ClampBytes(int n) { return n < 0 ? 0 : (n > uByteSet::kMaxBytes ? uByteSet::kMaxBytes : n); }

}  // namespace

void PUTU32(unsigned char* buffer, uint32_t value) {
  buffer[0] = static_cast<unsigned char>(value >> 24);
  buffer[1] = static_cast<unsigned char>(value >> 16);
  buffer[2] = static_cast<unsigned char>(value >> 8);
  buffer[3] = static_cast<unsigned char>(value);
}

uint32_t GETU32(const unsigned char* buffer) {
  return (static_cast<uint32_t>(buffer[0]) << 24) | (static_cast<uint32_t>(buffer[1]) << 16) |
         (static_cast<uint32_t>(buffer[2]) << 8) | static_cast<uint32_t>(buffer[3]);
}

// uByteSet

uByteSet::uByteSet(int n) : mBytes(ClampBytes(n)), mWords{}, mView{} {}

uByteSet::uByteSet(int n, const unsigned& v) : mBytes(ClampBytes(n)), mWords{}, mView{} {
  mWords[kWords - 1] = v;
}

uByteSet::uByteSet(const uByteSet& other) : mBytes(other.mBytes), mView{} {
  std::memcpy(mWords, other.mWords, sizeof(mWords));
}

uByteSet::~uByteSet() {
  OPENSSL_cleanse(mWords, sizeof(mWords));
  OPENSSL_cleanse(mView, sizeof(mView));
}

uByteSet& uByteSet::operator=(const uByteSet& other) {
  if (this != &other) {
    mBytes = other.mBytes;
    std::memcpy(mWords, other.mWords, sizeof(mWords));
  }
  return *this;
}

uByteSet& uByteSet::operator=(const unsigned& v) {
  std::memset(mWords, 0, sizeof(mWords));
  mWords[kWords - 1] = v;
  return *this;
}

uByteSet& uByteSet::operator=(const unsigned char* p) {
  std::memset(mWords, 0, sizeof(mWords));
  if (p == nullptr) return *this;
  // Right-aligned: byte j of n lands at position kMaxBytes - n + j.
  unsigned char full[kMaxBytes] = {};
  std::memcpy(full + kMaxBytes - mBytes, p, mBytes);
  for (int i = 0; i < kWords; ++i) mWords[i] = GETU32(full + 4 * i);
  OPENSSL_cleanse(full, sizeof(full));
  return *this;
}

uByteSet& uByteSet::operator^=(const uByteSet& other) {
  for (int i = 0; i < kWords; ++i) mWords[i] ^= other.mWords[i];
  return *this;
}

uByteSet& uByteSet::operator+=(const uByteSet& other) {
  AddWords(mWords, other.mWords, kWords);
  return *this;
}

uByteSet& uByteSet::operator+=(int v) {
  AddAt(mWords, kWords - 1, static_cast<uint32_t>(v));
  return *this;
}

uByteSet& uByteSet::operator<<=(int b) {
  if (b < 0) Fail("b>=0", "uByteSet");
  ShiftLeft(mWords, kWords, b);
  return *this;
}

uByteSet& uByteSet::operator>>=(int b) {
  if (b > 0) ShiftRight(mWords, kWords, b);
  return *this;
}

uByteSet::operator const unsigned char*() const {
  for (int i = 0; i < kWords; ++i) PUTU32(mView + 4 * i, mWords[i]);
  return mView + kMaxBytes - mBytes;
}

// u128

u128::u128() : mWords{}, mView{}, mHex{} {}

u128::u128(const unsigned& v) : mWords{}, mView{}, mHex{} { mWords[kWords - 1] = v; }

u128::u128(const u128& other) : mView{}, mHex{} {
  std::memcpy(mWords, other.mWords, sizeof(mWords));
}

u128::~u128() {
  OPENSSL_cleanse(mWords, sizeof(mWords));
  OPENSSL_cleanse(mView, sizeof(mView));
  OPENSSL_cleanse(mHex, sizeof(mHex));
}

u128& u128::operator=(const u128& other) {
  if (this != &other) std::memcpy(mWords, other.mWords, sizeof(mWords));
  return *this;
}

u128& u128::operator=(const unsigned& v) {
  std::memset(mWords, 0, sizeof(mWords));
  mWords[kWords - 1] = v;
  return *this;
}

u128& u128::operator=(const unsigned char* p) {
  for (int i = 0; i < kWords; ++i) mWords[i] = GETU32(p + 4 * i);
  return *this;
}

u128& u128::operator^=(const u128& other) {
  for (int i = 0; i < kWords; ++i) mWords[i] ^= other.mWords[i];
  return *this;
}

u128& u128::operator+=(const u128& other) {
  AddWords(mWords, other.mWords, kWords);
  return *this;
}

u128& u128::operator+=(int v) {
  AddAt(mWords, kWords - 1, static_cast<uint32_t>(v));
  return *this;
}

u128 u128::operator++(int) {
  u128 before(*this);
  AddAt(mWords, kWords - 1, 1);
  return before;
}

u128& u128::operator<<=(int b) {
  if (b < 0) Fail("b>=0", "u128");
  ShiftLeft(mWords, kWords, b);
  return *this;
}

u128& u128::operator>>=(int b) {
  if (b < 0) Fail("b>=0", "u128");
  ShiftRight(mWords, kWords, b);
  return *this;
}

bool u128::operator==(const u128& other) const {
  for (int i = 0; i < kWords; ++i)
    if (mWords[i] != other.mWords[i]) return false;
  return true;
}

u128::operator const unsigned char*() const {
  for (int i = 0; i < kWords; ++i) PUTU32(mView + 4 * i, mWords[i]);
  return mView;
}

void u128::ConvertToAES112Bits() { mWords[kWords - 1] &= 0xFFFF0000u; }

void u128::ConvertToAES96Bits() {
  ShiftRight(mWords, kWords, 16);
  mWords[0] = 0;
}

void u128::SetDiscriminator(const unsigned& d) { mWords[0] += d * 65536u; }

const char* u128::HexString() const {
  for (int i = 0; i < kWords; ++i)
    std::snprintf(mHex + 8 * i, sizeof(mHex) - 8 * i, "%.8x", static_cast<unsigned>(mWords[i]));
  return mHex;
}

u128 operator+(u128 a, const u128& b) { return a += b; }
u128 operator^(u128 a, const u128& b) { return a ^= b; }
u128 operator<<(u128 a, int b) { return a <<= b; }
u128 operator>>(u128 a, int b) { return a >>= b; }

u128 operator/(const u128& a, int divisor) {
  u128 q;
  const uint64_t d = static_cast<uint32_t>(divisor);
  if (d == 0) return q;
  uint64_t rem = 0;
  for (int i = 0; i < u128::kWords; ++i) {
    const uint64_t cur = (rem << 32) | a.mWords[i];
    q.mWords[i] = static_cast<uint32_t>(cur / d);
    rem = cur % d;
  }
  return q;
}
