#include "libmerrow/foundation/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLine = 64;

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

extern "C" {

int mB64_Encode(const unsigned char* bytes, char* text, int count) {
  if (bytes == nullptr || text == nullptr || count <= 0) return 0;
  int out = 0;
  int on_line = 0;
  auto line_end = [&] {
    text[out++] = '\r';
    text[out++] = '\n';
    on_line = 0;
  };
  int i = 0;
  for (; i + 3 <= count; i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    text[out++] = kAlphabet[(v >> 18) & 63];
    text[out++] = kAlphabet[(v >> 12) & 63];
    text[out++] = kAlphabet[(v >> 6) & 63];
    text[out++] = kAlphabet[v & 63];
    on_line += 4;
    if (on_line >= kLine) line_end();
  }
  const int rest = count - i;
  if (rest > 0) {
    const unsigned v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    text[out++] = kAlphabet[(v >> 18) & 63];
    text[out++] = kAlphabet[(v >> 12) & 63];
    text[out++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    text[out++] = '=';
    on_line += 4;
    line_end();
  }
  return out;
}

int base64enc_buffer(const unsigned char* bytes, char* text, int count) {
  return mB64_Encode(bytes, text, count);
}

int mB64_Decode(const char* text, unsigned char* bytes, int count) {
  if (text == nullptr || bytes == nullptr || count <= 3) return 0;
  while (count > 0 && IsLineEnd(text[count - 1])) --count;
  int out = 0;
  int i = 0;
  while (count - i > 3) {
    const char* g = text + i;
    const bool last = count - i == 4;
    int v[4];
    int pads = 0;
    for (int k = 0; k < 4; ++k) {
      if (g[k] == '=' && last && k >= 2) {
        v[k] = 0;
        ++pads;
        continue;
      }
      if (pads > 0) return -1;  // data after a fill character
      v[k] = Value(g[k]);
      if (v[k] < 0) return -1;
    }
    const unsigned bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    bytes[out++] = static_cast<unsigned char>(bits >> 16);
    if (pads < 2) bytes[out++] = static_cast<unsigned char>(bits >> 8);
    if (pads < 1) bytes[out++] = static_cast<unsigned char>(bits);
    i += 4;
    while (i < count && IsLineEnd(text[i])) ++i;
  }
  return out;
}

int base64dec_buffer(const char* text, unsigned char* bytes, int count) {
  return mB64_Decode(text, bytes, count);
}

}  // extern "C"
