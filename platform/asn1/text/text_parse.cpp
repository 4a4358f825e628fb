// Text form of values: the parser driven by the type descriptors.
#include "platform/asn1/text/text.h"
#include "platform/asn1/text/text_internal.h"
#include "platform/asn1/value_access.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace plat::asn1 {
namespace {

using detail::IsSigned;
using detail::LoadSigned;
using detail::LoadStringData;
using detail::LoadText;
using detail::LoadUnsigned;
using detail::StoreUnsigned;
using detail::ValidIntSize;
using text_detail::AppendUtf8;
using text_detail::SequenceBits;

// Component and alternative names match with '-' and '_' taken as equal.
bool SameName(std::string_view a, const char* b) {
  size_t n = std::strlen(b);
  // Equal lengths are settled first, so the loop can index both strings by n. Case still matters.
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i] == '-' ? '_' : a[i];
    char y = b[i] == '-' ? '_' : b[i];
    if (x != y) return false;
  }
  return true;
}

std::string NameList(const Type& t) {
  std::string s;
  for (uint16_t i = 0; i < t.fieldCount; ++i) {
    if (i) s += ", ";
    // Used for error messages, where a table entry without a name must not cause a failure of its
    // own.
    s += t.fields[i].name ? t.fields[i].name : "?";
  }
  return s;
}

std::string TypeName(const Type& t) { return t.name ? t.name : "the value"; }

bool SizeInRoot(const Type& t, uint64_t n) {
  // An extensible size accepts any count here; whether the value fits its C field is checked
  // separately by the callers.
  if (t.extensible) return true;
  // The sign tests come before the casts, since a negative bound would turn into a huge unsigned
  // one.
  if (t.hasLb && t.lb > 0 && n < static_cast<uint64_t>(t.lb)) return false;
  if (t.hasUb && t.ub >= 0 && n > static_cast<uint64_t>(t.ub)) return false;
  return true;
}

std::string SizeText(const Type& t) {
  std::string lb = t.hasLb ? std::to_string(t.lb) : "0";
  std::string ub = t.hasUb ? std::to_string(t.ub) : "MAX";
  // Equal bounds collapse to one number: "4", but "1..8" or "0..MAX".
  return lb == ub ? lb : lb + ".." + ub;
}

bool InCharset(const Type& t, char32_t c) {
  // A permitted alphabet replaces the character set's own test altogether.
  if (t.alphabet) {
    for (const char16_t* p = t.alphabet; *p; ++p)
      if (*p == c) return true;
    return false;
  }
  switch (t.charset) {
    case CharSet::IA5: return c <= 127;
    case CharSet::Visible: return c >= 32 && c <= 126;
    case CharSet::BMP: return c <= 0xFFFF;
    case CharSet::Numeric: return c == U' ' || (c >= U'0' && c <= U'9');
    case CharSet::Printable:
      // The c < 128 test keeps the argument within what isalnum accepts. strchr also finds the
      // terminating NUL, hence the separate test for zero.
      return c < 128 && (std::isalnum(static_cast<int>(c)) ||
                         std::strchr(" '()+,-./:=?", static_cast<int>(c)) != nullptr) &&
             c != 0;
  }
  return false;
}

// Recursive descent over the text, led by the type descriptor: Value picks a function by kind, and
// that function reads from pos_ and stores the C form at v. Variable-length data goes to the
// arena. Parsing stops at the first error: Fail records the place and message, and its status is
// handed up through the callers. pos_ is the one cursor, so functions save it before reading if
// they may need to report where an item began.
class Parser {
 public:
  Parser(std::string_view text, Arena* arena, TextError* error)
      : text_(text), arena_(arena), error_(error) {}
  int Value(const Type& t, uint8_t* v, int depth);
  int End();

 private:
  int Fail(size_t at, int status, std::string message);
  void SkipSpace();
  bool AtEnd() { SkipSpace(); return pos_ >= text_.size(); }
  // Gives '\0' at the end of the text, so Accept fails there for all the punctuation the parser
  // asks for.
  char Peek() { SkipSpace(); return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool Accept(char c) {
    // Peek has skipped space and comments even when the character doesn't match, so pos_ then
    // stands on the next token. Expect relies on this for its error position.
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  int Expect(char c, const char* what);
  bool Identifier(std::string_view* out);
  int Number(int64_t* out, const char* what);
  int Quoted(std::string* body, char* suffix);
  int Utf8(std::string_view bytes, size_t at, std::u32string* out);
  void* Alloc(size_t n) { return arena_->Alloc(n); }

  int Boolean(const Type& t, uint8_t* v);
  int Integer(const Type& t, uint8_t* v);
  int Enumerated(const Type& t, uint8_t* v);
  int BitString(const Type& t, uint8_t* v);
  int OctetString(const Type& t, uint8_t* v);
  int CharString(const Type& t, uint8_t* v);
  int ObjectId(uint8_t* v);
  int Sequence(const Type& t, uint8_t* v, int depth);
  int SequenceOf(const Type& t, uint8_t* v, int depth);
  int Choice(const Type& t, uint8_t* v, int depth);

  std::string_view text_;
  size_t pos_ = 0;
  Arena* arena_;
  TextError* error_;
};

int Parser::Fail(size_t at, int status, std::string message) {
  if (error_) {
    int line = 1, column = 1;
    for (size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    error_->line = line;
    error_->column = column;
    error_->message = std::move(message);
  }
  // Returning the status lets callers write "return Fail(...)", also when no TextError was given.
  return status;
}

void Parser::SkipSpace() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++pos_;
    } else if (text_.compare(pos_, 2, "--") == 0) {
      pos_ += 2;
      while (pos_ < text_.size() && text_[pos_] != '\n' && text_.compare(pos_, 2, "--") != 0) ++pos_;
      // The inner loop stops at a line break, at the end or at a closing "--", so a '-' here is
      // the first of that pair. A line break is left for the outer loop.
      if (pos_ < text_.size() && text_[pos_] == '-') pos_ += 2;
    } else {
      break;
    }
  }
}

int Parser::Expect(char c, const char* what) {
  if (Accept(c)) return kOk;
  return Fail(pos_, kBadArgument, std::string("expected ") + what);
}

bool Parser::Identifier(std::string_view* out) {
  // On failure no more than space and comments have been consumed. On success the word is gone
  // even if the caller then rejects it, which is why callers note the position first.
  SkipSpace();
  size_t start = pos_;
  if (pos_ >= text_.size() || !std::isalpha(static_cast<unsigned char>(text_[pos_]))) return false;
  ++pos_;
  while (pos_ < text_.size()) {
    // A '-' belongs to the name when a letter, digit or '_' follows. "a-b" is one name, while
    // "a--b" is the name a followed by a comment.
    char c = text_[pos_];
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      ++pos_;
    } else if (c == '-' && pos_ + 1 < text_.size() && text_[pos_ + 1] != '-' &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_ + 1])) || text_[pos_ + 1] == '_')) {
      ++pos_;
    } else {
      break;
    }
  }
  *out = text_.substr(start, pos_ - start);
  return true;
}

int Parser::Number(int64_t* out, const char* what) {
  SkipSpace();
  size_t start = pos_;
  bool negative = pos_ < text_.size() && text_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_])))
    return Fail(start, kBadArgument, std::string("expected ") + what);
  // Collected unsigned, because the magnitude of the lowest int64_t, 2^63, doesn't fit in an
  // int64_t.
  uint64_t magnitude = 0;
  bool overflow = false;
  while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
    unsigned d = static_cast<unsigned>(text_[pos_] - '0');
    // Tests whether magnitude * 10 + d would exceed 64 bits without computing it. Digits are still
    // consumed after an overflow, so the message can quote the whole number.
    if (magnitude > (UINT64_MAX - d) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + d;
    ++pos_;
  }
  // One more is allowed below zero: -9223372036854775808 is accepted, but 9223372036854775808 is
  // not. The negation below is done unsigned so that this lowest value doesn't overflow.
  uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
  if (overflow || magnitude > limit)
    return Fail(start, kConstraint, "number " + std::string(text_.substr(start, pos_ - start)) +
                                        " is too large");
  *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return kOk;
}

// 'body'H or 'body'B, white space inside the quotes ignored.
int Parser::Quoted(std::string* body, char* suffix) {
  SkipSpace();
  size_t start = pos_;
  if (pos_ >= text_.size() || text_[pos_] != '\'')
    return Fail(start, kBadArgument, "expected a 'hex'H or 'bits'B string");
  ++pos_;
  body->clear();
  // Source offset of each kept character. White space is dropped from body, so an index into body
  // no longer tells where a bad digit stands in the text.
  std::vector<size_t> where;
  while (pos_ < text_.size() && text_[pos_] != '\'') {
    char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      body->push_back(c);
      where.push_back(pos_);
    }
    ++pos_;
  }
  // Also catches text that ended before a closing quote, since pos_ is then at the end.
  if (pos_ + 1 >= text_.size() || (text_[pos_ + 1] != 'H' && text_[pos_ + 1] != 'B'))
    return Fail(start, kBadArgument, "unterminated string: expected 'hex'H or 'bits'B");
  *suffix = text_[pos_ + 1];
  pos_ += 2;
  // The digits are checked after the loop because the suffix that decides which are allowed comes
  // last.
  const char* digits = *suffix == 'H' ? "0123456789ABCDEFabcdef" : "01";
  for (size_t i = 0; i < body->size(); ++i) {
    if (!std::strchr(digits, (*body)[i]))
      return Fail(where[i], kBadArgument,
                  std::string(*suffix == 'H' ? "not a hex digit" : "not a binary digit") + ": '" +
                      (*body)[i] + "'");
  }
  return kOk;
}

int Parser::Utf8(std::string_view bytes, size_t at, std::u32string* out) {
  for (size_t i = 0; i < bytes.size();) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    // n is the number of continuation octets the lead octet calls for; 9 marks an octet that can't
    // start a character.
    unsigned n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 9;
    if (n == 9 || i + n >= bytes.size()) return Fail(at, kBadArgument, "invalid UTF-8 in string");
    // The mask keeps the lead octet's payload: 1F, 0F or 07 for n = 1, 2, 3. For E2 82 AC that is
    // 2, and the loop adds six bits twice to reach U+20AC.
    char32_t c = n == 0 ? b : b & (0x3F >> n);
    for (unsigned k = 1; k <= n; ++k) {
      unsigned char x = static_cast<unsigned char>(bytes[i + k]);
      if ((x & 0xC0) != 0x80) return Fail(at, kBadArgument, "invalid UTF-8 in string");
      c = (c << 6) | (x & 0x3F);
    }
    // Smallest code point for each length. A longer form than needed is refused: C0 80 decodes to
    // 0, below the 0x80 that two octets must reach.
    static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF) return Fail(at, kBadArgument, "invalid UTF-8 in string");
    out->push_back(c);
    i += n + 1;
  }
  return kOk;
}

int Parser::Boolean(const Type& t, uint8_t* v) {
  // Space is skipped first so that an error points at the word and not at the gap before it.
  size_t at = (SkipSpace(), pos_);
  std::string_view id;
  if (Identifier(&id) && (id == "TRUE" || id == "FALSE")) {
    v[0] = id == "TRUE";
    return kOk;
  }
  return Fail(at, kBadArgument, "expected TRUE or FALSE");
}

int Parser::Integer(const Type& t, uint8_t* v) {
  if (!ValidIntSize(t.size)) return Fail(pos_, kBadTable, "bad table for " + TypeName(t));
  SkipSpace();
  size_t at = pos_;
  int64_t x;
  TEXT_TRY(Number(&x, "a number"));
  // Two separate limits: an extensible type may leave its bounds, but the number must still fit
  // the C field in any case.
  bool root = (!t.hasLb || x >= t.lb) && (!t.hasUb || x <= t.ub);
  bool fits;
  if (IsSigned(t)) {
    // Size 8 is settled first, as the shifts for it would overflow. One signed octet takes
    // -128..127.
    fits = t.size == 8 || (x >= -(int64_t{1} << (8 * t.size - 1)) && x < (int64_t{1} << (8 * t.size - 1)));
  } else {
    // Here too size 8 avoids a shift by 64. For one octet, 300 >> 8 is 1, so 300 doesn't fit.
    fits = x >= 0 && (t.size == 8 || static_cast<uint64_t>(x) >> (8 * t.size) == 0);
  }
  if ((!root && !t.extensible) || !fits) {
    std::string range = (t.hasLb ? std::to_string(t.lb) : "MIN") + ".." +
                        (t.hasUb ? std::to_string(t.ub) : "MAX");
    return Fail(at, kConstraint, std::to_string(x) + " is outside " + range);
  }
  // Storing the low octets of the two's complement form serves signed fields as well: -2 in one
  // octet is FE.
  StoreUnsigned(v, t.size, static_cast<uint64_t>(x));
  return kOk;
}

int Parser::Enumerated(const Type& t, uint8_t* v) {
  if (!ValidIntSize(t.size)) return Fail(pos_, kBadTable, "bad table for " + TypeName(t));
  uint16_t total = std::max(t.itemCount, t.rootCount);
  SkipSpace();
  size_t at = pos_;
  uint64_t idx = 0;
  // Mirrors the printer, which writes a bare index when the table has no names.
  if (!t.itemNames) {
    int64_t x;
    TEXT_TRY(Number(&x, "an item number"));
    if (x < 0 || x >= total)
      return Fail(at, kConstraint, "item " + std::to_string(x) + " is not in " + TypeName(t));
    idx = static_cast<uint64_t>(x);
  } else {
    std::string_view id;
    std::string names;
    for (uint16_t i = 0; i < total; ++i) {
      if (t.itemNames[i]) names += std::string(i ? ", " : "") + t.itemNames[i];
    }
    if (!Identifier(&id)) return Fail(at, kBadArgument, "expected one of: " + names);
    // The position of the name in the table is the stored value; reaching total means that no name
    // matched.
    for (idx = 0; idx < total; ++idx)
      if (t.itemNames[idx] && SameName(id, t.itemNames[idx])) break;
    if (idx == total)
      return Fail(at, kBadArgument, "unknown item '" + std::string(id) + "' of " + TypeName(t) +
                                        "; expected one of: " + names);
  }
  // The index must fit the field, so one octet allows up to 255. The size test avoids a shift by
  // 64.
  if (t.size < 8 && idx >> (8 * t.size)) return Fail(at, kBadTable, "bad table for " + TypeName(t));
  StoreUnsigned(v, t.size, idx);
  return kOk;
}

int Parser::BitString(const Type& t, uint8_t* v) {
  SkipSpace();
  size_t at = pos_;
  std::string body;
  char suffix;
  TEXT_TRY(Quoted(&body, &suffix));
  std::vector<uint8_t> bits;
  uint64_t n = 0;
  for (char c : body) {
    unsigned value = suffix == 'B' ? static_cast<unsigned>(c - '0')
                                   : static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                               ? c - '0'
                                                               : (std::toupper(c) - 'A' + 10));
    // A hex digit stands for four bits, so lengths that aren't a multiple of 4 need the 'bits'B
    // form.
    unsigned width = suffix == 'B' ? 1 : 4;
    for (unsigned k = width; k-- > 0; ++n) {
      // A new zero octet starts every eight bits and is filled from the top, which leaves unused
      // bits zero: '101'B gives n = 3 and the octet A0.
      if (n % 8 == 0) bits.push_back(0);
      if ((value >> k) & 1) bits.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    }
  }
  if (!SizeInRoot(t, n))
    return Fail(at, kConstraint, std::to_string(n) + " bits, outside SIZE (" + SizeText(t) + ")");
  if (t.store == Store::Inline) {
    // The inline form is a 16-bit count of bits followed by the data, both within t.size. A field
    // of 6 octets thus holds up to 32 bits.
    if (n > 0xFFFF || 2 + bits.size() > t.size)
      return Fail(at, kConstraint, std::to_string(n) + " bits do not fit the field");
    uint16_t len = static_cast<uint16_t>(n);
    std::memcpy(v, &len, 2);
    if (!bits.empty()) std::memcpy(v + 2, bits.data(), bits.size());
    return kOk;
  }
  if (n > UINT32_MAX) return Fail(at, kConstraint, "bit string too long");
  Bits out{static_cast<uint32_t>(n), nullptr};
  // An empty string keeps a null pointer and takes nothing from the arena.
  if (n) {
    out.value = static_cast<uint8_t*>(Alloc(bits.size()));
    if (!out.value) return Fail(at, kNoMemory, "out of memory for the value");
    std::memcpy(out.value, bits.data(), bits.size());
  }
  std::memcpy(v, &out, sizeof out);
  return kOk;
}

int Parser::OctetString(const Type& t, uint8_t* v) {
  SkipSpace();
  size_t at = pos_;
  std::string body;
  char suffix;
  TEXT_TRY(Quoted(&body, &suffix));
  if (suffix != 'H') return Fail(at, kBadArgument, "expected a 'hex'H string");
  if (body.size() % 2) return Fail(at, kBadArgument, "odd number of hex digits");
  std::vector<uint8_t> data(body.size() / 2);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(std::stoi(body.substr(2 * i, 2), nullptr, 16));
  uint64_t n = data.size();
  // Open types come here too. Size bounds and inline storage concern OCTET STRING alone, so an
  // open type is stored as a count and pointer whatever its table says.
  if (t.kind == Kind::OctetString && !SizeInRoot(t, n))
    return Fail(at, kConstraint, std::to_string(n) + " octets, outside SIZE (" + SizeText(t) + ")");
  if (t.kind == Kind::OctetString && t.store == Store::Inline) {
    // The count takes 2 octets of the field: a size of 10 leaves room for 8.
    if (n > 0xFFFF || 2 + n > t.size)
      return Fail(at, kConstraint, std::to_string(n) + " octets do not fit the field");
    uint16_t len = static_cast<uint16_t>(n);
    std::memcpy(v, &len, 2);
    if (n) std::memcpy(v + 2, data.data(), n);
    return kOk;
  }
  if (n > UINT32_MAX) return Fail(at, kConstraint, "octet string too long");
  Octets out{static_cast<uint32_t>(n), nullptr};
  if (n) {
    out.value = static_cast<uint8_t*>(Alloc(n));
    if (!out.value) return Fail(at, kNoMemory, "out of memory for the value");
    std::memcpy(out.value, data.data(), n);
  }
  std::memcpy(v, &out, sizeof out);
  return kOk;
}

int Parser::CharString(const Type& t, uint8_t* v) {
  SkipSpace();
  size_t at = pos_;
  if (pos_ >= text_.size() || text_[pos_] != '"') return Fail(at, kBadArgument, "expected a \"string\"");
  ++pos_;
  std::string raw;
  // Works on bytes before decoding, which is sound because no octet of a multi-byte UTF-8
  // character equals '"'. Two quotes in a row give one and go on; a single one ends the string. A
  // "--" in here is plain text, as SkipSpace isn't called.
  for (;;) {
    if (pos_ >= text_.size()) return Fail(at, kBadArgument, "unterminated string");
    char c = text_[pos_++];
    if (c == '"') {
      if (pos_ < text_.size() && text_[pos_] == '"') {
        raw.push_back('"');
        ++pos_;
        continue;
      }
      break;
    }
    raw.push_back(c);
  }
  std::u32string chars;
  TEXT_TRY(Utf8(raw, at, &chars));
  bool bmp = t.charset == CharSet::BMP;
  for (char32_t c : chars) {
    // A NUL would cut a C string short, so it is refused unless the string is stored with a count.
    if (!InCharset(t, c) || (!bmp && c == 0)) {
      std::string shown;
      AppendUtf8(&shown, c);
      return Fail(at, kBadAlphabet, "character '" + shown + "' is not allowed in " + TypeName(t));
    }
  }
  // Sizes count characters, not UTF-8 bytes.
  uint64_t n = chars.size();
  if (!SizeInRoot(t, n))
    return Fail(at, kConstraint, std::to_string(n) + " characters, outside SIZE (" + SizeText(t) + ")");
  if (bmp) {
    if (n > UINT32_MAX) return Fail(at, kConstraint, "string too long");
    BmpChars out{static_cast<uint32_t>(n), nullptr};
    if (n) {
      out.value = static_cast<char16_t*>(Alloc(n * sizeof(char16_t)));
      if (!out.value) return Fail(at, kNoMemory, "out of memory for the value");
      // The cast loses nothing: InCharset has let through no character above 0xFFFF for this
      // character set.
      for (uint64_t i = 0; i < n; ++i) out.value[i] = static_cast<char16_t>(chars[i]);
    }
    std::memcpy(v, &out, sizeof out);
    return kOk;
  }
  char* dst;
  if (t.store == Store::Inline) {
    // The terminator needs a place as well, so a field of 8 takes 7 characters.
    if (n + 1 > t.size) return Fail(at, kConstraint, std::to_string(n) + " characters do not fit the field");
    dst = reinterpret_cast<char*>(v);
  } else {
    dst = static_cast<char*>(Alloc(n + 1));
    if (!dst) return Fail(at, kNoMemory, "out of memory for the value");
    std::memcpy(v, &dst, sizeof dst);
  }
  for (uint64_t i = 0; i < n; ++i) dst[i] = static_cast<char>(chars[i]);
  dst[n] = 0;
  return kOk;
}

// { 0 0 8 2250 0 2 }; an arc may carry a name: itu-t(0).
int Parser::ObjectId(uint8_t* v) {
  SkipSpace();
  size_t at = pos_;
  TEXT_TRY(Expect('{', "'{' to open an object identifier"));
  std::vector<uint32_t> arcs;
  while (!Accept('}')) {
    SkipSpace();
    size_t arcAt = pos_;
    std::string_view name;
    bool named = Identifier(&name);
    // A name has to be followed by its number in parentheses. The two aren't compared; the number
    // is what gets stored.
    if (named) TEXT_TRY(Expect('(', "'(' after the arc name"));
    int64_t x;
    TEXT_TRY(Number(&x, "an arc number or '}'"));
    if (x < 0 || x > UINT32_MAX) return Fail(arcAt, kConstraint, "arc " + std::to_string(x) + " is outside 0..4294967295");
    if (named) TEXT_TRY(Expect(')', "')' after the arc number"));
    arcs.push_back(static_cast<uint32_t>(x));
  }
  // The same limits on the first two arcs as the encoder applies, so it won't refuse these arcs
  // later. The count must also fit its 16-bit field.
  if (arcs.size() < 2 || arcs.size() > 0xFFFF || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40))
    return Fail(at, kConstraint, "not a valid object identifier");
  Em_ObjectID id{static_cast<uint16_t>(arcs.size()), nullptr};
  id.value = static_cast<uint32_t*>(Alloc(arcs.size() * sizeof(uint32_t)));
  if (!id.value) return Fail(at, kNoMemory, "out of memory for the value");
  std::memcpy(id.value, arcs.data(), arcs.size() * sizeof(uint32_t));
  std::memcpy(v, &id, sizeof id);
  return kOk;
}

int Parser::Sequence(const Type& t, uint8_t* v, int depth) {
  std::vector<int> bits;
  if (!SequenceBits(t, &bits)) return Fail(pos_, kBadTable, "bad table for " + TypeName(t));
  TEXT_TRY(Expect('{', ("'{' to open " + TypeName(t)).c_str()));
  // Kept apart from the mask because mandatory components have no presence bit, yet must be caught
  // when repeated or missing.
  std::vector<bool> seen(t.fieldCount, false);
  uint64_t mask = 0;
  bool first = true;
  for (;;) {
    if (Accept('}')) break;
    // After a comma a name is required, so "{ a 1, }" fails at the brace.
    if (!first) TEXT_TRY(Expect(',', "',' or '}'"));
    first = false;
    SkipSpace();
    size_t at = pos_;
    std::string_view name;
    if (!Identifier(&name))
      return Fail(at, kBadArgument, "expected a component of " + TypeName(t) + " (" + NameList(t) + ")");
    uint16_t i = 0;
    while (i < t.fieldCount && !SameName(name, t.fields[i].name)) ++i;
    if (i == t.fieldCount)
      return Fail(at, kBadArgument, "unknown component '" + std::string(name) + "' of " + TypeName(t) +
                                        "; expected one of: " + NameList(t));
    if (seen[i]) return Fail(at, kBadArgument, "component '" + std::string(name) + "' given twice");
    seen[i] = true;
    // A number of 0 or more means SequenceBits has already found the mask size valid and large
    // enough.
    if (bits[i] >= 0) mask |= PresenceBit(t.maskSize, static_cast<unsigned>(bits[i]));
    TEXT_TRY(Value(*t.fields[i].type, v + t.fields[i].offset, depth));
  }
  for (uint16_t i = 0; i < t.fieldCount; ++i) {
    // Components without a presence bit are mandatory. pos_ is just past the closing brace, so the
    // error points at the brace.
    if (bits[i] < 0 && !seen[i])
      return Fail(pos_ - 1, kBadArgument,
                  "missing component '" + std::string(t.fields[i].name) + "' of " + TypeName(t));
  }
  // Written once all components are known, with zero bits for those left out.
  if (ValidIntSize(t.maskSize)) StoreUnsigned(v + t.maskOffset, t.maskSize, mask);
  return kOk;
}

int Parser::SequenceOf(const Type& t, uint8_t* v, int depth) {
  const Type* e = t.element;
  if (!e || (e->size == 0 && e->kind != Kind::Null))
    return Fail(pos_, kBadTable, "bad table for " + TypeName(t));
  SkipSpace();
  size_t at = pos_;
  TEXT_TRY(Expect('{', ("'{' to open " + TypeName(t)).c_str()));
  // NULL elements may have size 0; counting them as one octet keeps the buffer and the allocation
  // non-empty, so the list gets a real pointer.
  size_t elemSize = std::max<size_t>(e->size, 1);
  std::vector<uint8_t> items;
  uint64_t n = 0;
  while (!Accept('}')) {
    if (n) TEXT_TRY(Expect(',', "',' or '}'"));
    // resize zero-fills the new element, which does for it what ParseValue's memset does for the
    // outermost value.
    items.resize(items.size() + elemSize);
    // Values hold no pointers into themselves, so the element may move.
    TEXT_TRY(Value(*e, items.data() + n * elemSize, depth));
    ++n;
  }
  if (!SizeInRoot(t, n))
    return Fail(at, kConstraint, std::to_string(n) + " elements, outside SIZE (" + SizeText(t) + ")");
  if (n > UINT32_MAX) return Fail(at, kConstraint, "too many elements");
  SeqOf out{static_cast<uint32_t>(n), nullptr};
  if (n) {
    // Copied to the arena in one piece at the end, since the number of elements isn't known until
    // the closing brace.
    out.value = Alloc(items.size());
    if (!out.value) return Fail(at, kNoMemory, "out of memory for the value");
    std::memcpy(out.value, items.data(), items.size());
  }
  std::memcpy(v, &out, sizeof out);
  return kOk;
}

int Parser::Choice(const Type& t, uint8_t* v, int depth) {
  if (t.fieldCount == 0 || !t.fields) return Fail(pos_, kBadTable, "bad table for " + TypeName(t));
  SkipSpace();
  size_t at = pos_;
  std::string_view name;
  if (!Identifier(&name))
    return Fail(at, kBadArgument, "expected an alternative of " + TypeName(t) + " (" + NameList(t) + ")");
  uint16_t i = 0;
  while (i < t.fieldCount && !(t.fields[i].name && SameName(name, t.fields[i].name))) ++i;
  if (i == t.fieldCount)
    return Fail(at, kBadArgument, "unknown alternative '" + std::string(name) + "' of " + TypeName(t) +
                                      "; expected one of: " + NameList(t));
  if (!t.fields[i].type) return Fail(at, kBadTable, "bad table for " + TypeName(t));
  TEXT_TRY(Expect(':', ("':' after the alternative " + std::string(name)).c_str()));
  // Counted from 1, as the encoder and printer read it; 0 is left to mean that nothing is chosen.
  uint16_t choice = static_cast<uint16_t>(i + 1);
  std::memcpy(v, &choice, 2);
  return Value(*t.fields[i].type, v + t.fields[i].offset, depth);
}

int Parser::Value(const Type& t, uint8_t* v, int depth) {
  // depth is this call's own copy, so siblings don't add up; what counts is how deep the value is
  // nested.
  if (++depth > kMaxDepth) return Fail(pos_, kTooDeep, "value nested too deeply");
  switch (t.kind) {
    case Kind::Boolean: return Boolean(t, v);
    case Kind::Null: {
      SkipSpace();
      size_t at = pos_;
      std::string_view id;
      if (Identifier(&id) && id == "NULL") return kOk;
      return Fail(at, kBadArgument, "expected NULL");
    }
    case Kind::Integer: return Integer(t, v);
    case Kind::Enumerated: return Enumerated(t, v);
    case Kind::BitString: return BitString(t, v);
    case Kind::OctetString:
    case Kind::OpenType: return OctetString(t, v);
    case Kind::CharString: return CharString(t, v);
    case Kind::ObjectId: return ObjectId(v);
    case Kind::Sequence: return Sequence(t, v, depth);
    case Kind::SequenceOf: return SequenceOf(t, v, depth);
    case Kind::Choice: return Choice(t, v, depth);
    case Kind::Pointer: {
      if (!t.element) return Fail(pos_, kBadTable, "bad table for " + TypeName(t));
      // At least one octet is requested, so a pointer to a NULL of size 0 still gets a target; the
      // encoder and printer refuse a null pointer.
      uint8_t* target = static_cast<uint8_t*>(Alloc(std::max<size_t>(t.element->size, 1)));
      if (!target) return Fail(pos_, kNoMemory, "out of memory for the value");
      std::memcpy(v, &target, sizeof target);
      return Value(*t.element, target, depth);
    }
  }
  return Fail(pos_, kBadTable, "bad table for " + TypeName(t));
}

int Parser::End() {
  // Trailing space and comments are allowed, as AtEnd skips them before looking.
  if (AtEnd()) return kOk;
  return Fail(pos_, kBadArgument, "unexpected text after the value");
}

}  // namespace

std::string TextError::ToString() const {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
}

int ParseValue(const Type& type, std::string_view text, void* value, Arena* arena, TextError* error) {
  if (!value || !arena) return kBadArgument;
  // Components left out of the text stay zero. A failed parse may leave the value partly filled.
  std::memset(value, 0, type.size);
  Parser p(text, arena, error);
  // End runs after a complete value, so text left over turns an otherwise good parse into an
  // error.
  TEXT_TRY(p.Value(type, static_cast<uint8_t*>(value), 0));
  return p.End();
}

}  // namespace plat::asn1
