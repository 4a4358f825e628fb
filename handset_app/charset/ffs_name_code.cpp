// File names over a 64-symbol alphabet: 6 bits of the UCS-2 name a symbol.
#include <cstring>

#include "handset_app/charset/cnv.h"
#include "handset_app/rtk/rtk.h"

namespace {

constexpr char kAlphabet[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
static_assert(sizeof(kAlphabet) == 65);

int SymbolValue(char c) {
  if (c == '\0') return -1;
  const char* p = strchr(kAlphabet, c);
  return p == nullptr ? -1 : static_cast<int>(p - kAlphabet);
}

size_t EncodedLength(size_t chars) {
  const size_t rest = chars % 3;
  return chars / 3 * 8 + (rest == 1 ? 3 : rest == 2 ? 6 : 0);
}

}  // namespace

int ffsEncodeFileName(const uint8_t* counted_name, char** out) {
  if (counted_name == nullptr || out == nullptr) return 0;
  const size_t count = counted_name[1];  // the low byte of the count
  if (count > kFfsNameMaxChars) return 0;
  const uint8_t* chars = counted_name + 2;
  auto ch = [chars](size_t i) { return static_cast<unsigned>(chars[2 * i] << 8 | chars[2 * i + 1]); };

  const size_t length = EncodedLength(count);
  char* text = static_cast<char*>(RtkGetDynMemory(static_cast<uint32_t>(length + 1)));
  if (text == nullptr) return 0;
  size_t n = 0;
  auto put = [&](unsigned v) { text[n++] = kAlphabet[v & 0x3F]; };
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const unsigned c1 = ch(i), c2 = ch(i + 1), c3 = ch(i + 2);
    put(c1 >> 10);
    put(c1 >> 4);
    put((c1 & 0xF) << 2 | c2 >> 14);
    put(c2 >> 8);
    put(c2 >> 2);
    put((c2 & 0x3) << 4 | c3 >> 12);
    put(c3 >> 6);
    put(c3);
  }
  if (count - i == 1) {
    const unsigned c1 = ch(i);
    put(c1 >> 10);
    put(c1 >> 4);
    put(c1 & 0xF);
  } else if (count - i == 2) {
    const unsigned c1 = ch(i), c2 = ch(i + 1);
    put(c1 >> 10);
    put(c1 >> 4);
    put((c1 & 0xF) << 2 | c2 >> 14);
    put(c2 >> 8);
    put(c2 >> 2);
    put(c2 & 0x3);
  }
  text[n] = '\0';
  *out = text;
  return 1;
}

int ffsDecodeFileName(const char* encoded, uint8_t** out) {
  if (encoded == nullptr || out == nullptr) return 0;
  const size_t length = strlen(encoded);
  const size_t rest = length % 8;
  if (rest != 0 && rest != 3 && rest != 6) return 0;
  for (size_t i = 0; i < length; ++i) {
    if (SymbolValue(encoded[i]) < 0) return 0;
  }
  const size_t count = length / 8 * 3 + rest / 3;
  if (count > 0xFFFF) return 0;
  auto* name = static_cast<uint8_t*>(RtkGetDynMemory(static_cast<uint32_t>(2 + 2 * count)));
  if (name == nullptr) return 0;
  name[0] = static_cast<uint8_t>(count >> 8);
  name[1] = static_cast<uint8_t>(count);
  size_t n = 0;
  auto put = [&](unsigned c) {
    name[2 + 2 * n] = static_cast<uint8_t>(c >> 8);
    name[3 + 2 * n] = static_cast<uint8_t>(c);
    ++n;
  };
  auto v = [encoded](size_t i) { return static_cast<unsigned>(SymbolValue(encoded[i])); };
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    put(v(i) << 10 | v(i + 1) << 4 | v(i + 2) >> 2);
    put((v(i + 2) & 0x3) << 14 | v(i + 3) << 8 | v(i + 4) << 2 | v(i + 5) >> 4);
    put((v(i + 5) & 0xF) << 12 | v(i + 6) << 6 | v(i + 7));
  }
  if (length - i == 3) {
    put(v(i) << 10 | v(i + 1) << 4 | (v(i + 2) & 0xF));
  } else if (length - i == 6) {
    put(v(i) << 10 | v(i + 1) << 4 | v(i + 2) >> 2);
    put((v(i + 2) & 0x3) << 14 | v(i + 3) << 8 | v(i + 4) << 2 | (v(i + 5) & 0x3));
  }
  *out = name;
  return 1;
}
