// Big-endian value types of the signalling security: uByteSet, a number of
// up to 160 bits with a byte count; u128, a 128-bit number with the
// arithmetic of counter mode. Both keep 32-bit words, most significant
// first, so their byte views are the same on every host. Both wipe their
// words and views when destroyed.
#pragma once

#include <cstdint>

// Stores the value into 4 bytes, most significant byte first.
void PUTU32(unsigned char* buffer, uint32_t value);
// Reads 4 bytes as a big-endian value.
uint32_t GETU32(const unsigned char* buffer);

class uByteSet {
 public:
  static constexpr int kWords = 5;
  static constexpr int kMaxBytes = 4 * kWords;

  // Byte count n (held to 0..20), value 0 or v in the least significant word.
  explicit uByteSet(int n = 0);
  uByteSet(int n, const unsigned& v);
  uByteSet(const uByteSet& other);
  ~uByteSet();

  uByteSet& operator=(const uByteSet& other);
  // v in the least significant word, the others 0; the byte count stays.
  uByteSet& operator=(const unsigned& v);
  // The first n bytes at p (n = the byte count), first byte most
  // significant; a null p sets the value to 0.
  uByteSet& operator=(const unsigned char* p);

  uByteSet& operator^=(const uByteSet& other);
  // Modulo 2^160.
  uByteSet& operator+=(const uByteSet& other);
  uByteSet& operator+=(int v);
  // Logical shifts; b must not be negative; 160 or more gives 0.
  uByteSet& operator<<=(int b);
  uByteSet& operator>>=(int b);

  // The big-endian view, exactly the byte count long.
  operator const unsigned char*() const;  // NOLINT: the byte view
  int Bytes() const { return mBytes; }
  // The 32-bit word i, 0 the most significant.
  uint32_t Word(int i) const { return mWords[i]; }

  static void putU32(unsigned char* buffer, uint32_t value) { PUTU32(buffer, value); }
  static uint32_t getU32(const unsigned char* buffer) { return GETU32(buffer); }

 private:
  int mBytes;
  uint32_t mWords[kWords];
  mutable unsigned char mView[kMaxBytes];
};

class u128 {
 public:
  static constexpr int kWords = 4;
  static constexpr int kBytes = 4 * kWords;

  u128();
  u128(const unsigned& v);  // NOLINT: a counter from a number
  u128(const u128& other);
  ~u128();

  u128& operator=(const u128& other);
  // v in the least significant word, the others 0.
  u128& operator=(const unsigned& v);
  // The 16 bytes at p, big-endian.
  u128& operator=(const unsigned char* p);

  u128& operator^=(const u128& other);
  // Modulo 2^128.
  u128& operator+=(const u128& other);
  // Adds v as an unsigned value.
  u128& operator+=(int v);
  // Adds 1.
  u128 operator++(int);
  // Logical shifts; b must not be negative; 128 or more gives 0.
  u128& operator<<=(int b);
  u128& operator>>=(int b);
  bool operator==(const u128& other) const;
  bool operator!=(const u128& other) const { return !(*this == other); }

  // The 16-byte big-endian view.
  operator const unsigned char*() const;  // NOLINT: the byte view

  // Clears the 16 least significant bits.
  void ConvertToAES112Bits();
  // Shifts right by 16 bits, then clears the most significant word.
  void ConvertToAES96Bits();
  // Adds d * 65536 to the most significant word.
  void SetDiscriminator(const unsigned& d);
  // 32 lowercase hex digits, most significant first.
  const char* HexString() const;

  uint32_t Word(int i) const { return mWords[i]; }

  static void put32(unsigned char* buffer, uint32_t value) { PUTU32(buffer, value); }
  static uint32_t get32(const unsigned char* buffer) { return GETU32(buffer); }

  // Quotient by an unsigned 32-bit divisor; a divisor of 0 gives 0.
  friend u128 operator/(const u128& a, int divisor);

 private:
  uint32_t mWords[kWords];
  mutable unsigned char mView[kBytes];
  mutable char mHex[40];
};

u128 operator+(u128 a, const u128& b);
u128 operator^(u128 a, const u128& b);
u128 operator<<(u128 a, int b);
u128 operator>>(u128 a, int b);
u128 operator/(const u128& a, int divisor);
