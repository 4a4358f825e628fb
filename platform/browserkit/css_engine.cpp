/*
 * Turns CSS text into rules and answers which value a property has for an element of a document
 * reached through callbacks. Text goes through the tokenizer, then a parser that works on index
 * ranges of the token list and yields rules with selectors and declarations. ParseSheet adds those
 * rules to the collection with a running order number, so sheets have to be parsed in cascade
 * order. Lookup then walks from the element towards the root, weighing matching rules, the style
 * attribute and a like-named attribute at each step. Input that cannot be read is dropped
 * piecewise, and parsing goes on after it.
 */
#include "platform/browserkit/css_engine.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/browserkit/css_property_table.h"
#include "platform/browserkit/utf8.h"

// Ids index the name table directly, so the table and the id constants have to change together.
// CssTableName checks against the table's count while Lookup checks against the last attribute,
// and this equality makes the two bounds agree.
static_assert(kCssTableCount == kCssLastAttribute + 1);
static_assert(kCssTableFirstAttribute == kCssFirstAttribute);

// ---- The name table ----

const char* CssTableName(int id) { return id >= 0 && id < kCssTableCount ? kCssTableNames[id] : nullptr; }

// Binary search over kCssTableByName, which holds ids sorted by the bytes of their names. A new
// name has to be entered there in sorted position or the search can miss it. The comparison is
// case-sensitive, and -1 means not found.
int CssTableId(const char* name, size_t length) {
  if (name == nullptr) return -1;
  size_t lo = 0;
  size_t hi = kCssTableCount;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    const char* n = kCssTableNames[kCssTableByName[mid]];
    size_t nl = std::strlen(n);
    int c = std::memcmp(n, name, std::min(nl, length));
    // On a shared prefix the shorter name sorts first. Looking for "font" and probing "font-size",
    // the four common bytes are equal, 9 > 4 gives 1, and the search goes on in the lower half.
    if (c == 0) c = nl < length ? -1 : (nl > length ? 1 : 0);
    if (c == 0) return kCssTableByName[mid];
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return -1;
}

namespace {

// Folds ASCII letters alone and ignores the locale, so the bytes of UTF-8 sequences pass
// unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = Lower(c);
  return out;
}

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

// Lower-cases the name before the case-sensitive table search. A name that is in the table but
// outside the property range, such as a plain attribute, also gives -1.
int CssPropertyId(const char* name, size_t length) {
  // The limit of 64 keeps the copy within the stack buffer below.
  if (name == nullptr || length == 0 || length > 64) return -1;
  char lower[65];
  for (size_t i = 0; i < length; ++i) lower[i] = Lower(name[i]);
  int id = CssTableId(lower, length);
  return id >= kCssFirstProperty && id <= kCssLastProperty ? id : -1;
}

// The range test has to come first, since it guards the index into the inherited table.
bool CssPropertyInherited(int id) { return id >= kCssFirstProperty && id <= kCssLastProperty && kCssTableInherited[id]; }

// ---- Tokenizer ----

namespace {

// Makes one forward pass over the bytes with p_ as the shared cursor. Each Next call consumes at
// least one byte, which is what ends the loop in Run. The text is not copied, so it must stay
// valid while the tokenizer runs.
class Tokenizer {
 public:
  Tokenizer(const char* text, size_t length) : s_(text), n_(text != nullptr ? length : 0) {}

  std::vector<CssToken> Run() {
    std::vector<CssToken> out;
    for (;;) {
      SkipComments();
      if (p_ >= n_) break;
      CssToken t;
      // The offsets give the token's span in the source, from which Declaration later copies
      // values. Comments lie between the spans and so belong to no token.
      t.start = p_;
      Next(&t);
      t.end = p_;
      out.push_back(std::move(t));
    }
    return out;
  }

 private:
  // Gives -1 past the end, so lookahead elsewhere needs no bounds check. Bytes are read as
  // unsigned, otherwise those from 0x80 up would turn negative and fail the test in IsNameStart.
  int At(size_t k) const { return p_ + k < n_ ? static_cast<unsigned char>(s_[p_ + k]) : -1; }
  static bool IsWs(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
  static bool IsNewline(int c) { return c == '\n' || c == '\r' || c == '\f'; }
  static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
  static bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  // Each byte of a multi-byte UTF-8 character is 0x80 or more, so non-ASCII names are accepted
  // byte by byte without decoding.
  static bool IsNameStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
  static bool IsName(int c) { return IsNameStart(c) || IsDigit(c) || c == '-'; }
  static bool ValidEscape(int a, int b) { return a == '\\' && b != -1 && !IsNewline(b); }
  // A leading '-' needs a further look: "-x" and "--" start a name, "-5" does not.
  bool StartsIdent(size_t k) const {
    int a = At(k);
    if (a == '-') return IsNameStart(At(k + 1)) || At(k + 1) == '-' || ValidEscape(At(k + 1), At(k + 2));
    if (IsNameStart(a)) return true;
    return ValidEscape(a, At(k + 1));
  }
  // A sign or a point counts when digits follow: "+.5" starts a number, "+." and a lone "." do
  // not.
  bool StartsNumber() const {
    int a = At(0);
    if (a == '+' || a == '-') return IsDigit(At(1)) || (At(1) == '.' && IsDigit(At(2)));
    if (a == '.') return IsDigit(At(1));
    return IsDigit(a);
  }

  void SkipComments() {
    while (At(0) == '/' && At(1) == '*') {
      const void* end = p_ + 2 < n_ ? ::memmem(s_ + p_ + 2, n_ - p_ - 2, "*/", 2) : nullptr;
      p_ = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - s_) + 2 : n_;
    }
  }

  static void AppendUtf8(std::string* out, uint32_t c) { browserkit::AppendUtf8(out, c); }

  // After the backslash of a valid escape (or at the end).
  void Escape(std::string* out) {
    int c = At(0);
    if (c == -1) {
      AppendUtf8(out, 0xFFFD);
      return;
    }
    if (IsHex(c)) {
      uint32_t v = 0;
      // Takes at most six hex digits, so v stays within 24 bits and cannot overflow.
      for (int k = 0; k < 6 && IsHex(At(0)); ++k) {
        int h = At(0);
        // Setting bit 0x20 folds the letter to lower case: 'C' becomes 'c', and 'c' - 'a' + 10 is
        // 12.
        v = v * 16 + static_cast<uint32_t>(IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
        ++p_;
      }
      // One white space character after the digits belongs to the escape, with CR LF counting as
      // one. So "\41 B" reads as "AB", while "\41B" is the single code point 0x41B.
      if (At(0) == '\r' && At(1) == '\n')
        p_ += 2;
      else if (IsWs(At(0)))
        ++p_;
      // Zero, surrogates and values above 0x10FFFF become the replacement character.
      if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) v = 0xFFFD;
      AppendUtf8(out, v);
      return;
    }
    // Takes a single byte even when a multi-byte character is escaped. Its remaining bytes are
    // 0x80 or more, and the caller's loop appends them as ordinary characters.
    out->push_back(static_cast<char>(c));
    ++p_;
  }

  // Reads as far as name characters and valid escapes go and returns the decoded text. It yields
  // an empty string when none stands at the cursor, so callers test the start first.
  std::string Name() {
    std::string out;
    for (;;) {
      int c = At(0);
      if (IsName(c)) {
        out.push_back(static_cast<char>(c));
        ++p_;
      } else if (ValidEscape(c, At(1))) {
        ++p_;
        Escape(&out);
      } else {
        return out;
      }
    }
  }

  void String(CssToken* t, int quote) {
    ++p_;
    t->kind = CssTokenKind::kString;
    for (;;) {
      int c = At(0);
      // A string cut off by the end of the text still counts as a good string.
      if (c == -1) return;
      if (c == quote) {
        ++p_;
        return;
      }
      if (IsNewline(c)) {
        // The line break is not consumed, so it becomes the white space token that follows.
        // Declaration drops a value holding a bad string.
        t->kind = CssTokenKind::kBadString;
        return;
      }
      if (c == '\\') {
        // A backslash at the very end adds nothing. Before a line break it continues the string on
        // the next line, and CR LF is skipped as one break, hence three bytes with the backslash.
        if (At(1) == -1) {
          ++p_;
        } else if (IsNewline(At(1))) {
          p_ += (At(1) == '\r' && At(2) == '\n') ? 3 : 2;
        } else {
          ++p_;
          Escape(&t->text);
        }
        continue;
      }
      t->text.push_back(static_cast<char>(c));
      ++p_;
    }
  }

  // Skips to the closing parenthesis so that the whole broken address is one token and its
  // contents are not read as CSS. An escaped ')' does not end it.
  void BadUrlRemnants() {
    for (;;) {
      int c = At(0);
      if (c == -1) return;
      if (c == ')') {
        ++p_;
        return;
      }
      if (ValidEscape(c, At(1))) {
        ++p_;
        // The escape is decoded just to move the cursor past it.
        std::string ignored;
        Escape(&ignored);
      } else {
        ++p_;
      }
    }
  }

  // Entered with the cursor after "url(" when no quote follows. The closing parenthesis is
  // consumed as part of the token, so the parser has no bracket to balance here.
  void Url(CssToken* t) {
    t->kind = CssTokenKind::kUrl;
    while (IsWs(At(0))) ++p_;
    for (;;) {
      int c = At(0);
      if (c == -1) return;
      if (c == ')') {
        ++p_;
        return;
      }
      // White space may stand before the closing parenthesis or the end of the text, but not
      // inside the address: "url(a )" is good, "url(a b)" is bad.
      if (IsWs(c)) {
        while (IsWs(At(0))) ++p_;
        if (At(0) == ')') {
          ++p_;
          return;
        }
        if (At(0) == -1) return;
        t->kind = CssTokenKind::kBadUrl;
        BadUrlRemnants();
        return;
      }
      if (c == '"' || c == '\'' || c == '(' || c == 0x0B || c == 0x7F || (c < 0x20 && c != '\t') || c == 0x08) {
        t->kind = CssTokenKind::kBadUrl;
        BadUrlRemnants();
        return;
      }
      if (c == '\\') {
        if (ValidEscape(c, At(1))) {
          ++p_;
          Escape(&t->text);
          continue;
        }
        t->kind = CssTokenKind::kBadUrl;
        BadUrlRemnants();
        return;
      }
      t->text.push_back(static_cast<char>(c));
      ++p_;
    }
  }

  void IdentLike(CssToken* t) {
    t->text = Name();
    if (At(0) == '(') {
      ++p_;
      if (EqualNoCase(t->text, "url")) {
        // Looks past white space without consuming it. A quoted address keeps its function token,
        // followed by separate white space and string tokens, and FirstImport handles both forms.
        size_t k = 0;
        while (IsWs(At(k))) ++k;
        if (At(k) != '"' && At(k) != '\'') {
          t->text.clear();
          Url(t);
          return;
        }
      }
      t->kind = CssTokenKind::kFunction;
      return;
    }
    t->kind = CssTokenKind::kIdent;
  }

  void Numeric(CssToken* t) {
    size_t start = p_;
    if (At(0) == '+' || At(0) == '-') ++p_;
    while (IsDigit(At(0))) ++p_;
    // The point is taken when a digit follows it; "1." is the number 1 and then a delimiter.
    if (At(0) == '.' && IsDigit(At(1))) {
      ++p_;
      while (IsDigit(At(0))) ++p_;
    }
    // An 'e' is an exponent when digits follow, with or without a sign. "1e3" is 1000, whereas
    // "2em" stays 2 with the unit "em".
    if ((At(0) == 'e' || At(0) == 'E') &&
        (IsDigit(At(1)) || ((At(1) == '+' || At(1) == '-') && IsDigit(At(2))))) {
      p_ += 2;
      while (IsDigit(At(0))) ++p_;
    }
    // Copied because the text need not end in a NUL, and so that strtod sees just the characters
    // accepted above. On the raw text "0x10" it could read a hexadecimal number; here it gets "0"
    // and "x10" becomes the unit.
    std::string digits(s_ + start, p_ - start);
    t->number = std::strtod(digits.c_str(), nullptr);
    if (StartsIdent(0)) {
      t->kind = CssTokenKind::kDimension;
      t->text = Name();
    } else if (At(0) == '%') {
      ++p_;
      t->kind = CssTokenKind::kPercentage;
    } else {
      t->kind = CssTokenKind::kNumber;
    }
  }

  void Delim(CssToken* t) {
    t->kind = CssTokenKind::kDelim;
    t->text.assign(1, s_[p_]);
    ++p_;
  }

  // Picks the token by its first byte and has to be called with the cursor before the end.
  void Next(CssToken* t) {
    int c = At(0);
    if (IsWs(c)) {
      t->kind = CssTokenKind::kWhitespace;
      while (IsWs(At(0))) ++p_;
      return;
    }
    switch (c) {
      case '"':
      case '\'':
        String(t, c);
        return;
      case '#':
        if (IsName(At(1)) || ValidEscape(At(1), At(2))) {
          ++p_;
          // "#123" is a hash token but not idLike. It stays usable in values, while Selectors
          // refuses it as an id.
          t->idLike = StartsIdent(0);
          t->kind = CssTokenKind::kHash;
          t->text = Name();
          return;
        }
        Delim(t);
        return;
      case '(': t->kind = CssTokenKind::kOpenParen; ++p_; return;
      case ')': t->kind = CssTokenKind::kCloseParen; ++p_; return;
      case '[': t->kind = CssTokenKind::kOpenSquare; ++p_; return;
      case ']': t->kind = CssTokenKind::kCloseSquare; ++p_; return;
      case '{': t->kind = CssTokenKind::kOpenCurly; ++p_; return;
      case '}': t->kind = CssTokenKind::kCloseCurly; ++p_; return;
      case ',': t->kind = CssTokenKind::kComma; ++p_; return;
      case ':': t->kind = CssTokenKind::kColon; ++p_; return;
      case ';': t->kind = CssTokenKind::kSemicolon; ++p_; return;
      case '+':
      case '.':
        if (StartsNumber()) {
          Numeric(t);
          return;
        }
        Delim(t);
        return;
      case '-':
        // The order matters: "-->" also passes StartsIdent because of its two dashes, so it has to
        // be tested before names.
        if (StartsNumber()) {
          Numeric(t);
        } else if (At(1) == '-' && At(2) == '>') {
          t->kind = CssTokenKind::kCdc;
          p_ += 3;
        } else if (StartsIdent(0)) {
          IdentLike(t);
        } else {
          Delim(t);
        }
        return;
      case '<':
        if (At(1) == '!' && At(2) == '-' && At(3) == '-') {
          t->kind = CssTokenKind::kCdo;
          p_ += 4;
          return;
        }
        Delim(t);
        return;
      case '@':
        ++p_;
        if (StartsIdent(0)) {
          t->kind = CssTokenKind::kAtKeyword;
          t->text = Name();
          return;
        }
        // The '@' is already consumed, so the token is filled in by hand; Delim would take the
        // next byte instead.
        t->kind = CssTokenKind::kDelim;
        t->text.assign(1, '@');
        return;
      case '\\':
        if (ValidEscape(c, At(1))) {
          IdentLike(t);
          return;
        }
        Delim(t);
        return;
      default:
        break;
    }
    if (IsDigit(c)) {
      Numeric(t);
      return;
    }
    if (IsNameStart(c)) {
      IdentLike(t);
      return;
    }
    Delim(t);
  }

  const char* s_;
  size_t n_;
  size_t p_ = 0;
};

}  // namespace

std::vector<CssToken> CssTokenize(const char* text, size_t length) { return Tokenizer(text, length).Run(); }

// ---- Parser ----

namespace {

// A function token includes its opening parenthesis, so it opens a block just as '(' does, and
// Closer pairs both with ')'.
bool Opens(CssTokenKind k) {
  return k == CssTokenKind::kFunction || k == CssTokenKind::kOpenParen || k == CssTokenKind::kOpenSquare ||
         k == CssTokenKind::kOpenCurly;
}
CssTokenKind Closer(CssTokenKind k) {
  if (k == CssTokenKind::kOpenSquare) return CssTokenKind::kCloseSquare;
  if (k == CssTokenKind::kOpenCurly) return CssTokenKind::kCloseCurly;
  return CssTokenKind::kCloseParen;
}

// A half-open range of tokens.
struct Range {
  size_t begin;
  size_t end;
};

// Owns the tokens and keeps a pointer into the source. Its methods pass token ranges to one
// another rather than copies.
class Parser {
 public:
  Parser(const char* text, size_t length) : text_(text), tokens_(CssTokenize(text, length)) {}

  const std::vector<CssToken>& Tokens() const { return tokens_; }

  // The index after the component value at i (a block with its contents
  // and its closer, cut at `limit`).
  size_t SkipComponent(size_t i, size_t limit, bool* closed = nullptr) const {
    if (closed != nullptr) *closed = false;
    if (!Opens(tokens_[i].kind)) return i + 1;
    // A stack of the closers still awaited, innermost last. A closer that does not match the
    // innermost one is passed over, so in "( ] )" the ']' has no effect.
    std::vector<CssTokenKind> want{Closer(tokens_[i].kind)};
    ++i;
    while (i < limit && !want.empty()) {
      CssTokenKind k = tokens_[i].kind;
      if (k == want.back())
        want.pop_back();
      else if (Opens(k))
        want.push_back(Closer(k));
      ++i;
    }
    if (closed != nullptr) *closed = want.empty();
    return i;
  }

  // The contents of the {} block at j (its closer left out when the block
  // was closed), and the index after it.
  Range Block(size_t j, size_t limit, size_t* after) const {
    bool closed = false;
    *after = SkipComponent(j, limit, &closed);
    // For "{a}" at index 0 the index after is 3 and the contents are 1 to 2. For an unclosed "{a"
    // the index after is 2 and nothing is taken off, so the contents are again 1 to 2.
    return Range{j + 1, closed ? *after - 1 : *after};
  }

  // Rules of a rule list; `top` skips CDO and CDC.
  void RuleList(Range r, bool top, bool inMedia, CssCollection* into, std::vector<CssRule>* rules) {
    size_t i = r.begin;
    while (i < r.end) {
      CssTokenKind k = tokens_[i].kind;
      if (k == CssTokenKind::kWhitespace || (top && (k == CssTokenKind::kCdo || k == CssTokenKind::kCdc))) {
        ++i;
        continue;
      }
      // An at-rule ends at its first semicolon or after its first block. Stepping by whole
      // components keeps a semicolon inside parentheses from ending it early.
      if (k == CssTokenKind::kAtKeyword) {
        Range prelude{i + 1, i + 1};
        size_t j = i + 1;
        Range block{0, 0};
        bool hasBlock = false;
        while (j < r.end) {
          if (tokens_[j].kind == CssTokenKind::kSemicolon) {
            prelude.end = j;
            ++j;
            break;
          }
          if (tokens_[j].kind == CssTokenKind::kOpenCurly) {
            prelude.end = j;
            size_t after = 0;
            block = Block(j, r.end, &after);
            hasBlock = true;
            j = after;
            break;
          }
          j = SkipComponent(j, r.end);
          prelude.end = j;
        }
        // A media block that applies is read in place, so its rules keep their source position
        // among the others. Other at-rules are skipped, as is a media rule inside a media block.
        if (hasBlock && !inMedia && EqualNoCase(tokens_[i].text, "media") && MediaApplies(prelude))
          RuleList(block, false, true, into, rules);
        i = j;
        continue;
      }
      // A qualified rule: its prelude up to a {} block.
      size_t j = i;
      while (j < r.end && tokens_[j].kind != CssTokenKind::kOpenCurly) j = SkipComponent(j, r.end);
      if (j >= r.end) return;  // no block: dropped
      size_t after = 0;
      Range block = Block(j, r.end, &after);
      CssRule rule;
      // One selector that cannot be read drops the whole rule: "a, b:hover {...}" gives nothing
      // for "a" either. Parsing resumes after the block in both cases.
      if (Selectors(Range{i, j}, &rule.selectors)) {
        rule.declarations = Declarations(block);
        if (!rule.declarations.empty()) rules->push_back(std::move(rule));
      }
      (void)into;
      i = after;
    }
  }

  bool MediaApplies(Range r) const {
    // Comma-separated media types; a part applies when it is the type
    // "all" or "handheld" alone (after an optional "only").
    std::vector<std::string> words;
    bool other = false;
    // Runs one step past the last token so that the final part is judged like those ended by a
    // comma. Testing for the end first keeps the index in range.
    for (size_t i = r.begin; i <= r.end; ++i) {
      if (i == r.end || tokens_[i].kind == CssTokenKind::kComma) {
        // "only handheld" applies; "screen" and "not handheld" do not. An expression in
        // parentheses sets other and rules its part out, and an empty prelude applies to nothing.
        if (!other && (words.size() == 1 || (words.size() == 2 && EqualNoCase(words[0], "only")))) {
          const std::string& type = words.back();
          if (EqualNoCase(type, "all") || EqualNoCase(type, "handheld")) return true;
        }
        words.clear();
        other = false;
        continue;
      }
      if (tokens_[i].kind == CssTokenKind::kWhitespace) continue;
      if (tokens_[i].kind == CssTokenKind::kIdent)
        words.push_back(tokens_[i].text);
      else
        other = true;
    }
    return false;
  }

  // Reads the list token by token, collecting parts in compound and moving finished ones into sel.
  // A false result may leave selectors already added to out, so the caller has to discard them.
  bool Selectors(Range r, std::vector<CssSelector>* out) const {
    CssSelector sel;
    CssCompound compound;
    bool inCompound = false;
    char pending = 0;
    auto finishCompound = [&]() -> bool {
      if (!inCompound) return false;
      // The combinator ties a compound to the one before it, so the first has 0. Without a '>' in
      // between, the link is the descendant one.
      compound.combinator = sel.compounds.empty() ? 0 : (pending != 0 ? pending : ' ');
      sel.compounds.push_back(std::move(compound));
      compound = CssCompound{};
      inCompound = false;
      pending = 0;
      return true;
    };
    auto finishSelector = [&]() -> bool {
      if (inCompound && !finishCompound()) return false;
      // An empty selector, as a stray comma leaves, and a '>' with nothing after it both fail.
      if (sel.compounds.empty() || pending == '>') return false;
      // Also bounds the recursion of MatchFrom, which goes one level deeper per compound.
      if (sel.compounds.size() > 16) return false;
      uint32_t ids = 0, classes = 0, types = 0;
      for (const CssCompound& c : sel.compounds) {
        if (!c.id.empty()) ++ids;
        classes += static_cast<uint32_t>(c.classes.size());
        if (!c.tag.empty()) ++types;
      }
      // Each count is capped at 255 to stay in its own byte, so no number of classes outweighs an
      // id. "div.a.b #x" has one id, two classes and one type: 0x010201.
      sel.specificity = std::min<uint32_t>(ids, 255) << 16 | std::min<uint32_t>(classes, 255) << 8 |
                        std::min<uint32_t>(types, 255);
      out->push_back(std::move(sel));
      sel = CssSelector{};
      pending = 0;
      return true;
    };
    bool sawWs = false;
    for (size_t i = r.begin; i < r.end; ++i) {
      const CssToken& t = tokens_[i];
      switch (t.kind) {
        case CssTokenKind::kWhitespace:
          if (inCompound) {
            finishCompound();
            sawWs = true;
          }
          continue;
        case CssTokenKind::kComma:
          if (!finishSelector()) return false;
          sawWs = false;
          continue;
        case CssTokenKind::kDelim:
          if (t.text == ">") {
            if (inCompound) finishCompound();
            if (sel.compounds.empty() || pending == '>') return false;
            pending = '>';
            sawWs = false;
            continue;
          }
          // Sets no field, so the compound matches any element and adds nothing to specificity;
          // inCompound alone records that it exists.
          if (t.text == "*" && !inCompound) {
            if (!sel.compounds.empty() && pending == 0 && !sawWs) return false;
            inCompound = true;
            sawWs = false;
            continue;
          }
          if (t.text == "." && i + 1 < r.end && tokens_[i + 1].kind == CssTokenKind::kIdent) {
            // Class names and ids keep their case and are compared exactly, unlike tags, which are
            // lower-cased here and so need lower-case names from the document's callback.
            compound.classes.push_back(tokens_[i + 1].text);
            inCompound = true;
            ++i;
            continue;
          }
          return false;
        case CssTokenKind::kIdent:
          if (inCompound) return false;  // a type name after other parts
          compound.tag = LowerText(t.text);
          inCompound = true;
          sawWs = false;
          continue;
        case CssTokenKind::kHash:
          if (!t.idLike || !compound.id.empty()) return false;
          compound.id = t.text;
          inCompound = true;
          continue;
        default:
          return false;  // pseudo-classes, attributes and the rest are not taken
      }
    }
    return finishSelector();
  }

  // Serves both the contents of a rule's block and a whole style attribute. Whatever does not
  // start with a name is skipped up to the next semicolon, so one broken entry does not spoil
  // those after it.
  std::vector<CssDeclaration> Declarations(Range r) const {
    std::vector<CssDeclaration> out;
    size_t i = r.begin;
    while (i < r.end) {
      CssTokenKind k = tokens_[i].kind;
      if (k == CssTokenKind::kWhitespace || k == CssTokenKind::kSemicolon) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < r.end && tokens_[j].kind != CssTokenKind::kSemicolon) {
        bool block = k == CssTokenKind::kAtKeyword && tokens_[j].kind == CssTokenKind::kOpenCurly;
        // Whole components are stepped over, so a semicolon inside parentheses or a nested block
        // does not split a declaration.
        j = SkipComponent(j, r.end);
        if (block) break;  // an at-rule ends with its block
      }
      if (k == CssTokenKind::kIdent) Declaration(Range{i, j}, &out);
      i = j;
    }
    return out;
  }

  void Declaration(Range r, std::vector<CssDeclaration>* out) const {
    size_t i = r.begin + 1;
    while (i < r.end && tokens_[i].kind == CssTokenKind::kWhitespace) ++i;
    if (i >= r.end || tokens_[i].kind != CssTokenKind::kColon) return;
    ++i;
    // Trailing white space and `!important`.
    size_t end = r.end;
    auto trim = [&] {
      while (end > i && tokens_[end - 1].kind == CssTokenKind::kWhitespace) --end;
    };
    trim();
    bool important = false;
    // Works backwards from the end, allowing white space around the '!': "red ! important" leaves
    // the value "red". The word without a '!' stays part of the value.
    if (end > i && tokens_[end - 1].kind == CssTokenKind::kIdent && EqualNoCase(tokens_[end - 1].text, "important")) {
      size_t b = end - 1;
      while (b > i && tokens_[b - 1].kind == CssTokenKind::kWhitespace) --b;
      if (b > i && tokens_[b - 1].kind == CssTokenKind::kDelim && tokens_[b - 1].text == "!") {
        important = true;
        end = b - 1;
        trim();
      }
    }
    while (i < end && tokens_[i].kind == CssTokenKind::kWhitespace) ++i;
    // Nothing left means no declaration, which covers "color:" and "color: !important" alike.
    if (i >= end) return;
    const std::string& name = tokens_[r.begin].text;
    int id = CssPropertyId(name.data(), name.size());
    if (id < 0) return;
    for (size_t k = i; k < end; ++k)
      if (tokens_[k].kind == CssTokenKind::kBadString || tokens_[k].kind == CssTokenKind::kBadUrl) return;
    CssDeclaration d;
    d.property = id;
    d.important = important;
    // Rebuilds the value from source spans: a white space token becomes one space, comments
    // vanish, and quotes and escapes stay as written. So "1px   solid" gives "1px solid".
    for (size_t k = i; k < end; ++k) {
      if (tokens_[k].kind == CssTokenKind::kWhitespace)
        d.value.push_back(' ');
      else
        d.value.append(text_ + tokens_[k].start, tokens_[k].end - tokens_[k].start);
    }
    out->push_back(std::move(d));
  }

  bool FirstImport(std::string* url) const {
    for (size_t i = 0; i < tokens_.size();) {
      CssTokenKind k = tokens_[i].kind;
      if (k == CssTokenKind::kWhitespace || k == CssTokenKind::kCdo || k == CssTokenKind::kCdc) {
        ++i;
        continue;
      }
      if (k != CssTokenKind::kAtKeyword) return false;  // imports stand before every rule set
      bool import = EqualNoCase(tokens_[i].text, "import");
      bool charset = EqualNoCase(tokens_[i].text, "charset");
      size_t j = i + 1;
      while (j < tokens_.size() && tokens_[j].kind == CssTokenKind::kWhitespace) ++j;
      if (import && j < tokens_.size()) {
        const CssToken& t = tokens_[j];
        if (t.kind == CssTokenKind::kString || t.kind == CssTokenKind::kUrl) {
          *url = t.text;
          return true;
        }
        // The quoted form url("...") arrives as a function token and a string, the unquoted one as
        // a single token handled above.
        if (t.kind == CssTokenKind::kFunction && EqualNoCase(t.text, "url")) {
          size_t s = j + 1;
          while (s < tokens_.size() && tokens_[s].kind == CssTokenKind::kWhitespace) ++s;
          if (s < tokens_.size() && tokens_[s].kind == CssTokenKind::kString) {
            *url = tokens_[s].text;
            return true;
          }
        }
      }
      // A charset rule, or an import whose address could not be read, is passed over and the
      // search goes on; other at-rules end it.
      if (!import && !charset) return false;
      // The rest of this at-rule.
      while (j < tokens_.size() && tokens_[j].kind != CssTokenKind::kSemicolon &&
             tokens_[j].kind != CssTokenKind::kOpenCurly)
        j = SkipComponent(j, tokens_.size());
      // Steps over the semicolon or the entire block that ended the at-rule.
      if (j < tokens_.size()) j = SkipComponent(j, tokens_.size());
      i = j;
    }
    return false;
  }

 private:
  // Not owned; the text has to outlive the parser, because declaration values are copied from it.
  const char* text_;
  std::vector<CssToken> tokens_;
};

}  // namespace

// When the result is false, url is left untouched.
bool CssFirstImportUrl(const char* text, size_t length, std::string* url) {
  if (text == nullptr || url == nullptr) return false;
  return Parser(text, length).FirstImport(url);
}

size_t CssCollection::ParseSheet(const char* text, size_t length) {
  if (text == nullptr) return 0;
  Parser parser(text, length);
  std::vector<CssRule> rules;
  parser.RuleList(Range{0, parser.Tokens().size()}, true, false, this, &rules);
  for (CssRule& r : rules) {
    // The number runs on across sheets, so at equal specificity a rule from a later sheet beats
    // one from an earlier sheet.
    r.order = order_++;
    rules_.push_back(std::move(r));
  }
  // Moving the rules out leaves the vector's size unchanged, so this is still the number added.
  return rules.size();
}

std::vector<CssDeclaration> CssParseDeclarations(const char* text, size_t length) {
  if (text == nullptr) return {};
  Parser parser(text, length);
  return parser.Declarations(Range{0, parser.Tokens().size()});
}

// ---- Cascade ----

namespace {

// Compares whole words of a white-space separated list, so "btn" is not found in "btn-big". An
// empty name is never found.
bool HasClass(const std::string& list, const std::string& name) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == '\n' || list[i] == '\r' || list[i] == '\f'))
      ++i;
    size_t j = i;
    while (j < list.size() && !(list[j] == ' ' || list[j] == '\t' || list[j] == '\n' || list[j] == '\r' || list[j] == '\f'))
      ++j;
    if (j > i && list.compare(i, j - i, name) == 0) return true;
    i = j;
  }
  return false;
}

// Parts absent from the compound are not checked. For those present, a missing callback or
// attribute counts as no match. Element 0 stands for no element.
bool CompoundMatches(const CssCompound& c, const CssDocument& doc, uint32_t element) {
  if (element == 0) return false;
  if (!c.tag.empty()) {
    std::string tag;
    if (doc.tagName == nullptr || !doc.tagName(doc.context, element, &tag) || tag != c.tag) return false;
  }
  if (!c.id.empty()) {
    std::string id;
    if (doc.attribute == nullptr || !doc.attribute(doc.context, element, "id", CssTableId("id", 2), &id) || id != c.id)
      return false;
  }
  if (!c.classes.empty()) {
    std::string list;
    if (doc.attribute == nullptr || !doc.attribute(doc.context, element, "class", CssTableId("class", 5), &list))
      return false;
    for (const std::string& name : c.classes)
      if (!HasClass(list, name)) return false;
  }
  return true;
}

// Callers climb until this gives 0, so the document's parent chain has to end in 0.
uint32_t Parent(const CssDocument& doc, uint32_t element) {
  return doc.parent != nullptr ? doc.parent(doc.context, element) : 0;
}

// Compound k and those before it against an element and its ancestors.
// Failures are remembered by (compound, element), so a long selector on a
// deep document costs compounds x depth steps, not their combinations.
bool MatchFrom(const CssSelector& s, size_t k, const CssDocument& doc, uint32_t element,
               std::unordered_set<uint64_t>* failed) {
  // Compound index in the upper half, element in the lower: compound 2 and element 5 give
  // 0x200000005.
  uint64_t key = static_cast<uint64_t>(k) << 32 | element;
  if (!failed->empty() && failed->count(key) != 0) return false;
  bool ok = false;
  if (CompoundMatches(s.compounds[k], doc, element)) {
    if (k == 0) {
      ok = true;
    } else if (s.compounds[k].combinator == '>') {
      uint32_t p = Parent(doc, element);
      ok = p != 0 && MatchFrom(s, k - 1, doc, p, failed);
    } else {
      // All ancestors are tried, since the nearest match may fail further left. For "div > p
      // span", an inner p inside a section fails on its parent, but an outer p directly in a div
      // can still succeed.
      for (uint32_t a = Parent(doc, element); a != 0 && !ok; a = Parent(doc, a)) ok = MatchFrom(s, k - 1, doc, a, failed);
    }
  }
  // Successes need no record, because the first one ends the search at every level.
  if (!ok) failed->insert(key);
  return ok;
}

}  // namespace

bool CssSelectorMatches(const CssSelector& selector, const CssDocument& doc, uint32_t element) {
  if (selector.compounds.empty() || element == 0) return false;
  // Keys hold no selector or document, so the set is valid for this one call and must not be
  // shared between calls.
  std::unordered_set<uint64_t> failed;
  // Starts at the last compound, which is the one that describes the element itself.
  return MatchFrom(selector, selector.compounds.size() - 1, doc, element, &failed);
}

bool CssCollection::Declared(const CssDocument& doc, uint32_t element, int id, std::string* value) const {
  // The winner by (important, inline, specificity, order, place in its block).
  bool found = false;
  bool bestImportant = false;
  uint64_t bestKey = 0;
  for (const CssRule& rule : rules_) {
    // Index 0 holds the rule's last normal declaration of the property and index 1 its last
    // important one; later entries in the block overwrite earlier ones.
    const CssDeclaration* last[2] = {nullptr, nullptr};
    for (const CssDeclaration& d : rule.declarations)
      if (d.property == id) last[d.important ? 1 : 0] = &d;
    if (last[0] == nullptr && last[1] == nullptr) continue;
    bool matched = false;
    uint32_t spec = 0;
    for (const CssSelector& s : rule.selectors) {
      // The rule counts with the highest specificity among its matching selectors. Once one has
      // matched, those that cannot raise it are not tested.
      if ((!matched || s.specificity > spec) && CssSelectorMatches(s, doc, element)) {
        matched = true;
        spec = std::max(spec, s.specificity);
      }
    }
    if (!matched) continue;
    // Specificity fills the upper half, so order decides just between equals: a class rule (0x100)
    // with order 3 beats a type rule (1) with order 900.
    uint64_t key = static_cast<uint64_t>(spec) << 32 | rule.order;
    for (int imp = 0; imp < 2; ++imp) {
      const CssDeclaration* d = last[imp];
      if (d == nullptr) continue;
      // An important declaration displaces a normal one whatever their keys; keys are compared
      // between two of the same importance.
      bool better = !found || (imp == 1 && !bestImportant) || (static_cast<bool>(imp) == bestImportant && key >= bestKey);
      if (better) {
        found = true;
        bestImportant = imp == 1;
        bestKey = key;
        *value = d->value;
      }
    }
  }
  std::string style;
  if (doc.attribute != nullptr && doc.attribute(doc.context, element, "style", CssTableId("style", 5), &style)) {
    const CssDeclaration* last[2] = {nullptr, nullptr};
    std::vector<CssDeclaration> inline_ = CssParseDeclarations(style.data(), style.size());
    for (const CssDeclaration& d : inline_)
      if (d.property == id) last[d.important ? 1 : 0] = &d;
    // An important inline declaration beats anything the sheets offer. A normal one beats normal
    // sheet declarations but yields to an important one.
    if (last[1] != nullptr) {
      *value = last[1]->value;
      return true;
    }
    if (last[0] != nullptr && !(found && bestImportant)) {
      *value = last[0]->value;
      return true;
    }
  }
  return found;
}

// At each element a declaration comes first, then an attribute named like the property, and then
// the parent if the property inherits. Reaching the root without a value gives false.
bool CssCollection::Lookup(const CssDocument& doc, uint32_t element, int id, std::string* value) const {
  if (value == nullptr || element == 0 || id < 0 || id > kCssLastAttribute) return false;
  const char* name = CssTableName(id);
  // These ids have no cascade and no inheritance; the element's own attribute is the whole answer.
  if (id == kCssNone || id >= kCssFirstAttribute)
    return doc.attribute != nullptr && doc.attribute(doc.context, element, name, id, value);
  bool inherited = CssPropertyInherited(id);
  for (uint32_t e = element; e != 0; e = Parent(doc, e)) {
    std::string v;
    if (Declared(doc, e, id, &v)) {
      // The keyword sends the search to the parent even for a property that does not inherit by
      // itself. The parent is then judged by the same steps, so its own "inherit" climbs further.
      if (!EqualNoCase(v, "inherit")) {
        *value = std::move(v);
        return true;
      }
      continue;  // the parent's value
    }
    if (doc.attribute != nullptr && doc.attribute(doc.context, e, name, id, &v)) {
      *value = std::move(v);
      return true;
    }
    // Without an explicit "inherit", a property that does not inherit stops at the first element
    // that has no value for it.
    if (!inherited) return false;
  }
  return false;
}
