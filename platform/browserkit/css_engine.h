// The CSS engine (CSS2 and WAP CSS 1.1): a tokenizer, a style sheet parser
// that keeps the rules of a collection, the cascade over a document the
// caller describes, and the name table of the style lookup's property and
// attribute ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- The name table ----
inline constexpr int kCssNone = 0;
inline constexpr int kCssFirstProperty = 1;
inline constexpr int kCssLastProperty = 79;
inline constexpr int kCssFirstAttribute = 80;
inline constexpr int kCssLastAttribute = 144;

// The name of an id, or null outside 0 to 144.
const char* CssTableName(int id);
// The id of a name (exact, lower case), or -1.
int CssTableId(const char* name, size_t length);
// The id of a property name (ASCII case ignored), or -1 when the name is
// not one of the properties 1 to 79.
int CssPropertyId(const char* name, size_t length);
// Whether a property's value passes to the children.
bool CssPropertyInherited(int id);

// ---- Tokens ----
enum class CssTokenKind : uint8_t {
  kIdent,
  kFunction,   // text: the name; the source runs through the "("
  kAtKeyword,  // text: the name after "@"
  kHash,       // text: the name after "#"; idLike when it reads as an identifier
  kString,     // text: the value without quotes
  kBadString,
  kUrl,        // url(...) without quotes; text: the address
  kBadUrl,
  kDelim,      // text: the character
  kNumber,
  kPercentage,
  kDimension,  // text: the unit
  kWhitespace,
  kCdo,
  kCdc,
  kColon,
  kSemicolon,
  kComma,
  kOpenSquare,
  kCloseSquare,
  kOpenParen,
  kCloseParen,
  kOpenCurly,
  kCloseCurly,
};

struct CssToken {
  CssTokenKind kind;
  bool idLike = false;
  std::string text;  // the value with escapes resolved (UTF-8)
  double number = 0;
  size_t start = 0;  // the token's source bytes
  size_t end = 0;
};

// The tokens of a sheet text (comments dropped), as CSS Syntax Level 3
// reads them.
std::vector<CssToken> CssTokenize(const char* text, size_t length);

// The first address an `@import` rule of the sheet names (its string or
// url()), or false when the sheet has none.
bool CssFirstImportUrl(const char* text, size_t length, std::string* url);

// ---- The document the cascade walks ----
// Elements are the caller's numbers, 0 naming none.
struct CssDocument {
  void* context = nullptr;
  // The parent element, 0 at the root.
  uint32_t (*parent)(void* context, uint32_t element) = nullptr;
  // The element's tag name in lower case; false when it has none.
  bool (*tagName)(void* context, uint32_t element, std::string* name) = nullptr;
  // An attribute of the element by name, for the property (or attribute)
  // id asking; false when it gives nothing. The selectors ask for "id" and
  // "class", inline declarations for "style"; a property with no
  // declaration asks for its presentational attribute.
  bool (*attribute)(void* context, uint32_t element, const char* name, int id, std::string* value) = nullptr;
};

// ---- Rules ----
struct CssCompound {
  std::string tag;  // empty: any
  std::string id;
  std::vector<std::string> classes;
  char combinator = 0;  // to the compound before: 0 none, ' ' descendant, '>' child
};

struct CssSelector {
  std::vector<CssCompound> compounds;  // left to right
  uint32_t specificity = 0;            // ids << 16 | classes << 8 | types
};

struct CssDeclaration {
  int property = 0;
  std::string value;  // the value's source, white space runs made one space
  bool important = false;
};

struct CssRule {
  std::vector<CssSelector> selectors;
  std::vector<CssDeclaration> declarations;
  uint32_t order = 0;
};

// The rules of the sheets of one collection, in the order given.
class CssCollection {
 public:
  // Parses a sheet and adds its rules; returns the number of rules added.
  // Rules inside `@media` apply when the list names "all" or "handheld";
  // other at-rules, rules with a selector the engine does not take and
  // declarations of unknown properties are dropped, as CSS2 drops them.
  size_t ParseSheet(const char* text, size_t length);
  void Clear() { rules_.clear(); order_ = 0; }
  const std::vector<CssRule>& Rules() const { return rules_; }

  // The cascaded value of property `id` (1 to 79) of an element, or an
  // attribute id's value (80 to 144, and 0 with the name "none") through
  // the document's attribute call; false when there is none.
  bool Lookup(const CssDocument& doc, uint32_t element, int id, std::string* value) const;

 private:
  bool Declared(const CssDocument& doc, uint32_t element, int id, std::string* value) const;
  std::vector<CssRule> rules_;
  uint32_t order_ = 0;
};

// The declarations of a declaration list (an inline `style` attribute).
std::vector<CssDeclaration> CssParseDeclarations(const char* text, size_t length);
// Whether a selector matches the element.
bool CssSelectorMatches(const CssSelector& selector, const CssDocument& doc, uint32_t element);
