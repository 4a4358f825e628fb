/*
 * Answers the library calls the interpreter settles by itself, and reads literals and numeric
 * prefixes. CallStandardLibrary picks a handler by library number; the handler picks the operation
 * by function number and reads its arguments through the shared conversions. Handlers index the
 * argument list directly, so the caller must pass as many values as the function takes. An
 * unusable argument gives an invalid value, not an error status; only exit and abort set a status.
 * Text stays UTF-8 and is indexed by character through a table of byte offsets. The one state kept
 * between calls is the random seed, which the caller owns.
 */
#include "platform/browserkit/wmls_lib.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace wmls {

namespace {

bool IsWs(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Byte offsets of each character of a UTF-8 text, and the end.
std::vector<size_t> Offsets(const std::string& s) {
  std::vector<size_t> o;
  for (size_t k = 0; k < s.size(); ++k) {
    // A byte of the form 10xxxxxx continues a character, any other byte starts one. "aé" is the
    // bytes 61 c3 a9 and gives 0, 1, 3.
    if ((static_cast<unsigned char>(s[k]) & 0xc0) != 0x80) o.push_back(k);
  }
  // With the end as last entry, character k spans o[k] to o[k + 1] and the character count is
  // size() - 1, which is 0 for an empty text.
  o.push_back(s.size());
  return o;
}

// Fails for an invalid value and then leaves *out as it was.
bool Str(const Value& v, std::string* out) { return ToString(v, out); }

// An integer argument: integers, floats truncated, numeric strings.
bool Int(const Value& v, int32_t* out) {
  // The string "7.9" becomes the float 7.9 and then 7; a boolean counts as 0 or 1.
  Value n = ToIntegerValue(v);
  if (n.type != Type::kInteger) return false;
  *out = n.i;
  return true;
}

Value IntOrInvalid(double d) {
  // The negated range test also turns away NaN. It must come before the cast, which is undefined
  // for a double that does not fit.
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) return Value::Invalid();
  return Value::Int(static_cast<int32_t>(d));
}

// Elements of a text split at the first character of a separator.
std::vector<std::string> Split(const std::string& s, const std::string& sepChar) {
  // n separators give n + 1 parts, so the result is never empty: "a,,b" gives "a", "", "b", and ""
  // gives one empty part. sepChar must not be empty, or find would match at start forever;
  // Separator sees to that.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sepChar, start);
    if (at == std::string::npos) break;
    parts.push_back(s.substr(start, at - start));
    start = at + sepChar.size();
  }
  parts.push_back(s.substr(start));
  return parts;
}

std::string Join(const std::vector<std::string>& parts, const std::string& sepChar) {
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    // The separator goes between parts only, so joining what Split returned with the same
    // separator restores the text.
    if (k) out += sepChar;
    out += parts[k];
  }
  return out;
}

// Only the first character of the argument separates: ", " splits at "," alone. Empty or invalid
// arguments are refused.
bool Separator(const Value& v, std::string* sepChar) {
  std::string s;
  if (!Str(v, &s) || s.empty()) return false;
  // Stray continuation bytes alone hold no character.
  std::vector<size_t> o = Offsets(s);
  if (o.size() < 2) return false;
  *sepChar = s.substr(0, o[1]);
  return true;
}

size_t ClampIndex(int32_t index, size_t count) {
  // count must be at least 1, since count - 1 would wrap at 0; callers pass the size of a Split
  // result. Of 4 elements, index -3 picks 0 and index 9 picks 3.
  if (index < 0) return 0;
  if (static_cast<size_t>(index) >= count) return count - 1;
  return static_cast<size_t>(index);
}

// Reads white space, a sign and digits and ignores what follows: "  -12px" gives -12 and "3.9"
// gives 3. A sign with no digit is invalid.
Value ParseIntPrefix(const std::string& s) {
  size_t k = 0;
  while (k < s.size() && IsWs(static_cast<unsigned char>(s[k]))) ++k;
  size_t begin = k;
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
  size_t digits = k;
  while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
  if (k == digits) return Value::Invalid();
  // strtoll does not clear errno on success, so an older error would look like an overflow here.
  errno = 0;
  long long v = std::strtoll(s.substr(begin, k - begin).c_str(), nullptr, 10);
  if (errno != 0 || v < INT32_MIN || v > INT32_MAX) return Value::Invalid();
  return Value::Int(static_cast<int32_t>(v));
}

// One "%[width][.precision]type" of String.format.
bool FormatOne(const std::string& fmt, size_t* pos, const Value& value, std::string* out, bool use) {
  // *pos stands on the '%' and is moved past the type letter. With use false the specifier is
  // still checked, but nothing is written and the value is not read.
  size_t k = *pos + 1;
  int width = -1, precision = -1;
  if (k < fmt.size() && fmt[k] >= '0' && fmt[k] <= '9') {
    // Reading stops once the number reaches 1000. In "%12345d" the 5 is then taken as the type
    // letter and the whole format fails.
    width = 0;
    while (k < fmt.size() && fmt[k] >= '0' && fmt[k] <= '9' && width < 1000) width = width * 10 + (fmt[k++] - '0');
  }
  if (k < fmt.size() && fmt[k] == '.') {
    ++k;
    precision = 0;
    while (k < fmt.size() && fmt[k] >= '0' && fmt[k] <= '9' && precision < 1000) precision = precision * 10 + (fmt[k++] - '0');
  }
  if (k >= fmt.size()) return false;
  char type = fmt[k];
  *pos = k + 1;
  if (type != 'd' && type != 'f' && type != 's') return false;
  if (!use) return true;
  std::string body;
  char buf[1100];
  if (type == 'd') {
    int32_t v;
    if (!Int(value, &v)) return false;
    // Precision is the least number of digits: 7 with ".3" prints 007. The default of 1 makes zero
    // print as 0, where an explicit 0 would print nothing.
    std::snprintf(buf, sizeof buf, "%.*d", precision < 0 ? 1 : precision, v);
    body = buf;
  } else if (type == 'f') {
    Value n = ToNumberValue(value);
    if (n.type == Type::kInvalid) return false;
    double d = n.type == Type::kFloat ? n.f : n.i;
    std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 6 : precision, d);
    body = buf;
  } else {
    if (!Str(value, &body)) return false;
    if (precision >= 0) {
      std::vector<size_t> o = Offsets(body);
      // Precision counts characters, so the cut falls on a character boundary: "héllo" with ".2"
      // has o[2] = 3 and keeps the 3 bytes of "hé".
      if (static_cast<size_t>(precision) + 1 < o.size()) body.resize(o[static_cast<size_t>(precision)]);
    }
  }
  // Width also counts characters. It pads with spaces on the left and never shortens the text.
  size_t chars = Offsets(body).size() - 1;
  if (width > 0 && chars < static_cast<size_t>(width)) body.insert(0, static_cast<size_t>(width) - chars, ' ');
  *out += body;
  return true;
}

// Wraps a plain result; the status stays 0, so the script goes on.
LibResult R(Value v) {
  LibResult r;
  r.value = std::move(v);
  return r;
}

LibResult Lang(uint8_t fn, const std::vector<Value>& a, uint32_t* seed) {
  switch (fn) {
    case 0: {  // abs
      Value n = ToNumberValue(a[0]);
      if (n.type == Type::kFloat) return R(Value::Float(std::fabs(n.f)));
      // The magnitude of INT32_MIN does not fit in 32 bits, and negating it would be undefined.
      if (n.type == Type::kInteger) return R(n.i == INT32_MIN ? Value::Invalid() : Value::Int(n.i < 0 ? -n.i : n.i));
      return R(Value::Invalid());
    }
    case 1: case 2: {  // min, max
      Value x = ToNumberValue(a[0]), y = ToNumberValue(a[1]);
      if (x.type == Type::kInvalid || y.type == Type::kInvalid) return R(Value::Invalid());
      // A double holds each int32 and float exactly, so mixed types compare without rounding. The
      // converted operand is returned with its own type: min of 3 and 2.5 is the float 2.5. On a
      // tie the first one wins.
      double dx = x.type == Type::kFloat ? x.f : x.i, dy = y.type == Type::kFloat ? y.f : y.i;
      if (fn == 1) return R(dy < dx ? y : x);
      return R(dy > dx ? y : x);
    }
    case 3: {  // parseInt
      std::string s;
      if (!Str(a[0], &s)) return R(Value::Invalid());
      return R(ParseIntPrefix(s));
    }
    case 4: {  // parseFloat
      std::string s;
      Value f;
      if (!Str(a[0], &s) || !ParseFloatPrefix(s, &f, nullptr)) return R(Value::Invalid());
      if (f.type == Type::kInteger) f = Value::Float(static_cast<float>(f.i));
      return R(f);
    }
    case 5: case 6: {  // isInt, isFloat
      if (a[0].type == Type::kInvalid) return R(Value::Invalid());
      std::string s;
      // This cannot fail, as invalid was answered above. Both tests look at a prefix only, so
      // "12px" passes as an integer, and as a float too.
      Str(a[0], &s);
      if (fn == 5) return R(Value::Bool(ParseIntPrefix(s).type == Type::kInteger));
      Value f;
      return R(Value::Bool(ParseFloatPrefix(s, &f, nullptr)));
    }
    case 7: return R(Value::Int(INT32_MAX));
    case 8: return R(Value::Int(INT32_MIN));
    case 9: return R(Value::Bool(true));
    case 10: {  // exit
      LibResult r;
      // The value is handed over unconverted; the run loop sees the status and drops all frames.
      r.status = kExited;
      r.value = a[0];
      return r;
    }
    case 11: {  // abort
      LibResult r;
      r.status = kAborted;
      std::string s;
      r.value = Str(a[0], &s) ? Value::Str(s) : Value::Str("invalid");
      return r;
    }
    case 12: {  // random
      int32_t v;
      if (!Int(a[0], &v) || v < 0) return R(Value::Invalid());
      *seed = *seed * 1103515245u + 12345u;
      // The lowest bit of this generator just alternates, so it is shifted out. The remaining 31
      // bits are never negative as an int32_t.
      uint32_t r = (*seed >> 1) & 0x7fffffff;
      // The result lies in 0 to v inclusive. v + 1 is formed unsigned because v may be INT32_MAX.
      return R(Value::Int(v == 0 ? 0 : static_cast<int32_t>(r % (static_cast<uint32_t>(v) + 1))));
    }
    case 13: {  // seed
      // A negative argument does not become the seed itself; it scrambles the current one, so the
      // outcome depends on earlier calls.
      int32_t v;
      if (!Int(a[0], &v)) return R(Value::Invalid());
      *seed = v >= 0 ? static_cast<uint32_t>(v) : *seed ^ 0x5bd1e995u;
      return R(Value::Str(""));
    }
    case 14: return R(Value::Int(106));
    default: return R(Value::Invalid());
  }
}

LibResult FloatLib(uint8_t fn, const std::vector<Value>& a) {
  // These two are answered before a[0] is touched, so they work with an empty argument list.
  if (fn == 6) return R(Value::Float(FLT_MAX));
  if (fn == 7) return R(Value::Float(FLT_MIN));
  Value x = ToNumberValue(a[0]);
  if (x.type == Type::kInvalid) return R(Value::Invalid());
  double d = x.type == Type::kFloat ? x.f : x.i;
  switch (fn) {
    // Integers pass through the rounding functions unchanged. For -2.7, cases 0 and 2 give -2 and
    // case 1 gives -3.
    case 0: return R(x.type == Type::kInteger ? x : IntOrInvalid(std::trunc(d)));
    case 1: return R(x.type == Type::kInteger ? x : IntOrInvalid(std::floor(d)));
    case 2: return R(x.type == Type::kInteger ? x : IntOrInvalid(std::ceil(d)));
    case 3: {
      Value y = ToNumberValue(a[1]);
      if (y.type == Type::kInvalid) return R(Value::Invalid());
      double e = y.type == Type::kFloat ? y.f : y.i;
      // Zero to a negative power and a negative base with a fractional exponent have no finite
      // real result.
      if (d == 0 && e < 0) return R(Value::Invalid());
      if (d < 0 && e != std::trunc(e)) return R(Value::Invalid());
      return R(Value::Float(static_cast<float>(std::pow(d, e))));
    }
    // Halves round upward: 2.5 gives 3 and -2.5 gives -2.
    case 4: return R(x.type == Type::kInteger ? x : IntOrInvalid(std::floor(d + 0.5)));
    case 5:
      if (d < 0) return R(Value::Invalid());
      return R(Value::Float(static_cast<float>(std::sqrt(d))));
    default: return R(Value::Invalid());
  }
}

LibResult StringLib(uint8_t fn, const std::vector<Value>& a) {
  std::string s;
  if (fn == 14) {  // toString: invalid as its name
    if (!Str(a[0], &s)) s = "invalid";
    return R(Value::Str(s));
  }
  if (!Str(a[0], &s)) return R(Value::Invalid());
  std::vector<size_t> o = Offsets(s);
  size_t count = o.size() - 1;
  // Turns a range of characters into bytes. from + n must not exceed count, the last index of o,
  // so callers clamp first.
  auto sub = [&](size_t from, size_t n) { return s.substr(o[from], o[from + n] - o[from]); };
  switch (fn) {
    case 0: return R(Value::Int(static_cast<int32_t>(count)));
    case 1: return R(Value::Bool(count == 0));
    case 2: {
      int32_t i;
      if (!Int(a[1], &i)) return R(Value::Invalid());
      // An index outside the text gives an empty string; only an argument that is no number gives
      // invalid.
      if (i < 0 || static_cast<size_t>(i) >= count) return R(Value::Str(""));
      return R(Value::Str(sub(static_cast<size_t>(i), 1)));
    }
    case 3: {
      int32_t st, len;
      if (!Int(a[1], &st) || !Int(a[2], &len)) return R(Value::Invalid());
      // A negative start moves to 0 without shortening the length: start -2, length 3 on "hello"
      // gives "hel".
      if (st < 0) st = 0;
      if (len <= 0 || static_cast<size_t>(st) >= count) return R(Value::Str(""));
      // Clamped to what is left: start 3, length 10 on 5 characters takes 2.
      size_t n = std::min(static_cast<size_t>(len), count - static_cast<size_t>(st));
      return R(Value::Str(sub(static_cast<size_t>(st), n)));
    }
    case 4: {
      std::string t;
      if (!Str(a[1], &t) || t.empty()) return R(Value::Invalid());
      size_t at = s.find(t);
      if (at == std::string::npos) return R(Value::Int(-1));
      // find gives a byte offset; counting the characters before it gives the index. "a" in "éa"
      // is at byte 2 but index 1.
      return R(Value::Int(static_cast<int32_t>(Offsets(s.substr(0, at)).size() - 1)));
    }
    case 5: {
      std::string from, to;
      // An empty search text would match without moving k, and the loop below would not end.
      if (!Str(a[1], &from) || !Str(a[2], &to) || from.empty()) return R(Value::Invalid());
      std::string out;
      size_t k = 0;
      for (;;) {
        size_t at = s.find(from, k);
        if (at == std::string::npos) break;
        out += s.substr(k, at - k) + to;
        // The search goes on behind the match in the source, so inserted text is not searched
        // again: "aaa" with "aa" replaced by "b" gives "ba".
        k = at + from.size();
      }
      out += s.substr(k);
      return R(Value::Str(out));
    }
    case 6: {
      std::string sep;
      if (!Separator(a[1], &sep)) return R(Value::Invalid());
      return R(Value::Int(static_cast<int32_t>(Split(s, sep).size())));
    }
    case 7: case 8: {  // elementAt, removeAt
      int32_t i;
      std::string sep;
      if (!Int(a[1], &i) || !Separator(a[2], &sep)) return R(Value::Invalid());
      std::vector<std::string> parts = Split(s, sep);
      size_t k = ClampIndex(i, parts.size());
      if (fn == 7) return R(Value::Str(parts[k]));
      parts.erase(parts.begin() + static_cast<long>(k));
      return R(Value::Str(Join(parts, sep)));
    }
    case 9: case 10: {  // replaceAt, insertAt
      std::string element, sep;
      int32_t i;
      if (!Str(a[1], &element) || !Int(a[2], &i) || !Separator(a[3], &sep)) return R(Value::Invalid());
      // Split would give one empty part here, and inserting "x" before it would leave a stray
      // separator, "x,".
      if (s.empty()) return R(Value::Str(element));
      std::vector<std::string> parts = Split(s, sep);
      if (fn == 9) {
        parts[ClampIndex(i, parts.size())] = element;
      } else {
        // Insertion may also go behind the last element, so the limit is size, not size - 1. At
        // index 9, "a,b" becomes "a,b,x", while replaceAt changes the last element to give "a,x".
        size_t k = i < 0 ? 0 : std::min(static_cast<size_t>(i), parts.size());
        parts.insert(parts.begin() + static_cast<long>(k), element);
      }
      return R(Value::Str(Join(parts, sep)));
    }
    case 11: {  // squeeze
      std::string out;
      bool ws = false;
      for (char c : s) {
        if (IsWs(static_cast<unsigned char>(c))) {
          // Only the first white space of a run writes a space, also at the ends of the text: " a
          // \t b" gives " a b".
          if (!ws) out += ' ';
          ws = true;
        } else {
          out += c;
          ws = false;
        }
      }
      return R(Value::Str(out));
    }
    case 12: {
      size_t b = 0, e = s.size();
      while (b < e && IsWs(static_cast<unsigned char>(s[b]))) ++b;
      while (e > b && IsWs(static_cast<unsigned char>(s[e - 1]))) --e;
      return R(Value::Str(s.substr(b, e - b)));
    }
    case 13: {
      std::string t;
      if (!Str(a[1], &t)) return R(Value::Invalid());
      // Only the sign of compare is specified, so it is reduced to -1, 0 or 1.
      int c = s.compare(t);
      return R(Value::Int(c < 0 ? -1 : c > 0 ? 1 : 0));
    }
    case 15: {  // format: the first specifier takes the value, later ones are dropped
      std::string out;
      bool used = false;
      // Each branch moves k itself; for a specifier FormatOne does. A single '%' at the end fails
      // there and makes the result invalid.
      for (size_t k = 0; k < s.size();) {
        if (s[k] != '%') {
          out += s[k++];
          continue;
        }
        if (k + 1 < s.size() && s[k + 1] == '%') {
          out += '%';
          k += 2;
          continue;
        }
        std::string piece;
        if (!FormatOne(s, &k, a[1], &piece, !used)) return R(Value::Invalid());
        out += piece;
        used = true;
      }
      return R(Value::Str(out));
    }
    default: return R(Value::Invalid());
  }
}

}  // namespace

// The result is a float even for plain digits. Only the scanned slice reaches strtod, so words
// such as "inf" or "nan" and hex forms are not accepted.
bool ParseFloatPrefix(const std::string& text, Value* out, size_t* used) {
  size_t k = 0;
  while (k < text.size() && IsWs(static_cast<unsigned char>(text[k]))) ++k;
  size_t begin = k;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
  size_t intDigits = 0, fracDigits = 0;
  while (k < text.size() && text[k] >= '0' && text[k] <= '9') { ++k; ++intDigits; }
  if (k < text.size() && text[k] == '.') {
    size_t j = k + 1;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') { ++j; ++fracDigits; }
    // The dot is taken with a digit on at least one side: "5." and ".5" read, "." does not.
    if (intDigits + fracDigits > 0) k = j;
  }
  if (intDigits + fracDigits == 0) return false;
  if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
    size_t j = k + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t d = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    // An exponent without digits is left unread: "2e" gives 2.0 with one byte used.
    if (j > d) k = j;
  }
  double d = std::strtod(text.substr(begin, k - begin).c_str(), nullptr);
  // Rejects what a float cannot hold before the cast below.
  if (!(std::fabs(d) <= FLT_MAX)) return false;
  *out = Value::Float(static_cast<float>(d));
  if (used) *used = k;
  return out->type == Type::kFloat;
}

// The whole text must be one literal, unlike the prefix readers above; *out is set only on
// success.
bool ParseLiteral(const std::string& text, Value* out) {
  if (text == "true") { *out = Value::Bool(true); return true; }
  if (text == "false") { *out = Value::Bool(false); return true; }
  if (text == "invalid") { *out = Value::Invalid(); return true; }
  // The length test keeps a lone quote from being both the opening and the closing one.
  if (text.size() >= 2 && (text[0] == '\'' || text[0] == '"') && text.back() == text[0]) {
    std::string s;
    for (size_t k = 1; k + 1 < text.size(); ++k) {
      char c = text[k];
      // An escape must not take the closing quote, so a backslash right before it stands for
      // itself.
      if (c == '\\' && k + 2 < text.size()) {
        char e = text[++k];
        switch (e) {
          case 'n': s += '\n'; break;
          case 't': s += '\t'; break;
          case 'r': s += '\r'; break;
          case 'b': s += '\b'; break;
          case 'f': s += '\f'; break;
          // Other escaped characters stand for themselves, which covers quotes and the backslash.
          default: s += e; break;
        }
      } else if (c == text[0]) {
        return false;
      } else {
        s += c;
      }
    }
    *out = Value::Str(s);
    return true;
  }
  if (text.empty()) return false;
  size_t k = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (text.size() > k + 2 && text[k] == '0' && (text[k + 1] == 'x' || text[k + 1] == 'X')) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str() + k + 2, &end, 16);
    // One more than INT32_MAX passes here so that -0x80000000 can be read; without the minus the
    // test below rejects it.
    if (errno != 0 || *end != '\0' || v > INT32_MAX + 1LL) return false;
    if (text[0] == '-') v = -v;
    if (v > INT32_MAX) return false;
    *out = Value::Int(static_cast<int32_t>(v));
    return true;
  }
  bool digits = k < text.size();
  for (size_t j = k; j < text.size(); ++j) digits = digits && text[j] >= '0' && text[j] <= '9';
  if (digits) {
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) {
      *out = Value::Int(static_cast<int32_t>(v));
      return true;
    }
    // An integer literal out of range fails instead of becoming a float.
    return false;
  }
  size_t used = 0;
  Value f;
  // Everything must be used up, so "1.5px" is no literal.
  if (ParseFloatPrefix(text, &f, &used) && used == text.size() && (text[0] != ' ')) {
    *out = f;
    return true;
  }
  return false;
}

LibResult CallStandardLibrary(uint16_t lib, uint8_t fn, const std::vector<Value>& args, uint32_t* seed) {
  switch (lib) {
    case 0: return Lang(fn, args, seed);
    case 1: return FloatLib(fn, args);
    case 2: return StringLib(fn, args);
    default: return R(Value::Invalid());
  }
}

}  // namespace wmls
