#include "handset_app/browser/layout/list_marker.h"

#include <cstdio>

#include "handset_app/browser/layout/list_select.h"

namespace {

// Appends text while there is room (one byte kept for the NUL).
struct Writer {
  char* out;
  size_t size;
  size_t length = 0;
  void Put(char c) {
    if (size != 0 && length + 1 < size) out[length] = c;
    ++length;
  }
  void Put(const char* s) {
    while (*s != '\0') Put(*s++);
  }
  size_t Finish() {
    if (size != 0) out[length < size ? length : size - 1] = '\0';
    return length < size ? length : (size != 0 ? size - 1 : 0);
  }
};

void PutDecimal(Writer* w, int32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
  w->Put(digits);
}

char Cased(char c, bool upper) { return upper ? static_cast<char>(c - 'a' + 'A') : c; }

void PutRoman(Writer* w, int32_t value, bool upper) {
  if (value < 1) {
    w->Put(' ');
    return;
  }
  // The digit patterns over the place's one, five and ten letters.
  static const char* const kPatterns[10] = {"", "a", "aa", "aaa", "ab", "b", "ba", "baa", "baaa", "ac"};
  static const char kLetters[3][3] = {{'c', 'd', 'm'}, {'x', 'l', 'c'}, {'i', 'v', 'x'}};
  for (int32_t k = 0; k < value / 1000; ++k) w->Put(Cased('m', upper));
  const int32_t places[3] = {value / 100 % 10, value / 10 % 10, value % 10};
  for (int p = 0; p < 3; ++p) {
    for (const char* s = kPatterns[places[p]]; *s != '\0'; ++s) w->Put(Cased(kLetters[p][*s - 'a'], upper));
  }
}

void PutLetters(Writer* w, int32_t value, bool upper) {
  if (value < 1) {
    w->Put(' ');
    return;
  }
  char letters[8];
  int n = 0;
  for (int32_t v = value; v > 0 && n < static_cast<int>(sizeof letters); v = (v - 1) / 26) {
    letters[n++] = Cased(static_cast<char>('a' + (v - 1) % 26), upper);
  }
  while (n > 0) w->Put(letters[--n]);
}

}  // namespace

size_t ListMarkerText(uint32_t listType, int32_t number, char* out, size_t size) {
  Writer w{out, size};
  switch (listType) {
    case kMarkerDecimal: PutDecimal(&w, number); break;
    case kMarkerLowerRoman: case kMarkerUpperRoman: PutRoman(&w, number, listType == kMarkerUpperRoman); break;
    case kMarkerLowerAlpha: case kMarkerUpperAlpha: PutLetters(&w, number, listType == kMarkerUpperAlpha); break;
    default: return w.Finish();
  }
  w.Put('.');
  return w.Finish();
}
