#include "handset_app/browser/script/expr.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/util/var_list.h"

namespace {

constexpr int32_t kExprFile = 1123;
constexpr char kMarkHide = 1;
constexpr char kMarkShow = 2;
// Nesting of evaluations (arguments, keys, aliases, flattened lists).
constexpr int kMaxDepth = 24;
// Elements one flattened list may yield.
constexpr size_t kMaxFlatElements = 1024;

ExprDialogOps& DialogOps() {
  static ExprDialogOps ops;
  return ops;
}

// The elements one outermost flatten examines, yielded or not, nested
// flattens included: a vector may count up to 2^31 elements.
struct FlatBudget {
  static int& Nesting() {
    static int nesting = 0;
    return nesting;
  }
  static int32_t& Steps() {
    static int32_t steps = 0;
    return steps;
  }
  FlatBudget() {
    if (Nesting()++ == 0) Steps() = 0;
  }
  ~FlatBudget() { --Nesting(); }
  bool Spend() {
    if (Steps() >= expr::kMaxVectorWalk) return false;
    ++Steps();
    return true;
  }
};

struct Depth {
  static int& Level() {
    static int level = 0;
    return level;
  }
  Depth() { ++Level(); }
  ~Depth() { --Level(); }
  bool Exceeded() const { return Level() > kMaxDepth; }
};

bool IsSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool IsWordEnd(char c) { return IsSpace(c) || (c != '\0' && std::strchr("!\"'()*+,>[]^{}", c) != nullptr); }
bool IsWild(char c) { return c == '*' || c == '!' || c == '+'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Trim(const char* b, const char* e) {
  while (b < e && IsSpace(*b)) ++b;
  while (e > b && IsSpace(e[-1])) --e;
  return std::string(b, e);
}

// The end of a group opened at p (the byte after its closing byte), or
// nullptr when it never closes or a closing byte comes unbalanced.
const char* GroupEnd(const char* p, const char* end) {
  char open = *p;
  if (open == '"' || open == '\'') {
    const char* q = static_cast<const char*>(std::memchr(p + 1, open, static_cast<size_t>(end - p - 1)));
    return q != nullptr ? q + 1 : nullptr;
  }
  int paren = 0, square = 0, brace = 0;
  for (const char* q = p; q < end; ++q) {
    switch (*q) {
      case '"':
      case '\'': {
        const char* close = static_cast<const char*>(std::memchr(q + 1, *q, static_cast<size_t>(end - q - 1)));
        if (close == nullptr) return nullptr;
        q = close;
        break;
      }
      case '(': ++paren; break;
      case '[': ++square; break;
      case '{': ++brace; break;
      case ')': --paren; break;
      case ']': --square; break;
      case '}': --brace; break;
      default: break;
    }
    if (paren < 0 || square < 0 || brace < 0) return nullptr;
    int level = open == '(' ? paren : open == '[' ? square : brace;
    if (level == 0) return q + 1;
  }
  return nullptr;
}

// The parts of a text split at commas outside groups, trimmed, empty
// parts left out; false when a group does not close.
bool SplitTop(const char* b, const char* e, std::vector<std::string>* parts) {
  const char* start = b;
  for (const char* q = b; q <= e; ++q) {
    if (q == e || *q == ',') {
      std::string part = Trim(start, q);
      if (!part.empty()) parts->push_back(part);
      start = q + 1;
      continue;
    }
    if (*q == '"' || *q == '\'' || *q == '(' || *q == '[' || *q == '{') {
      const char* close = GroupEnd(q, e);
      if (close == nullptr) return false;
      q = close - 1;
    }
  }
  return true;
}

struct Token {
  int kind = 0;
  int order = kWMOrderNone;
  const char* text = nullptr;  // the word, or a group's inside
  const char* textEnd = nullptr;
  const char* next = nullptr;
  const ExprOperator* op = nullptr;
  std::vector<std::string> args;
  char wild = 0;
  bool fromLast = false;
};

const ExprOperator* FindOperator(const std::string& word) {
  if (word.empty()) return nullptr;
  for (const ExprOperator& o : FlaxUnaries) {
    if (std::strncmp(o.name, word.c_str(), word.size()) == 0) return &o;
  }
  for (const ExprOperator& o : FlaxBinaries) {
    if (std::strncmp(o.name, word.c_str(), word.size()) == 0) return &o;
  }
  for (const ExprOperator& o : FlaxTernaries) {
    if (std::strncmp(o.name, word.c_str(), word.size()) == 0) return &o;
  }
  return nullptr;
}

int ArgumentCount(const ExprOperator* op) {
  if (op->kind < 20) return 1;
  if (op->kind < 36) return 2;
  return 3;
}

Token NextToken(const char* p, const char* end) {
  Token t;
  if (p >= end) return t;
  char c = *p;
  if (IsSpace(c)) {
    const char* q = p;
    while (q < end && IsSpace(*q)) ++q;
    t.kind = 4, t.order = kWMOrderScalar, t.text = p, t.textEnd = q, t.next = q;
    return t;
  }
  if (c == '^') {
    int digits = 2;
    const char* q = p + 1;
    if (q < end && *q == '#') {
      ++q, digits = 4;
      if (q < end && *q == '#') ++q, digits = 8;
    }
    if (end - q < digits) return t;
    for (int i = 0; i < digits; ++i) {
      if (HexValue(q[i]) < 0) return t;
    }
    t.kind = 2, t.order = kWMOrderScalar, t.text = q, t.textEnd = q + digits, t.next = q + digits;
    return t;
  }
  if (IsWild(c) || c == '>') {
    const char* q = p;
    if (c == '>') {
      ++q;
      if (q < end && *q == '~') ++q, t.fromLast = true;
      if (q >= end || !IsWild(*q)) return t;
    }
    t.kind = 5, t.order = kWMOrderVector, t.wild = *q, t.text = p, t.textEnd = q + 1, t.next = q + 1;
    return t;
  }
  if (c == ')' || c == ']' || c == '}') return t;
  if (c == '"' || c == '\'' || c == '(' || c == '[' || c == '{') {
    const char* close = GroupEnd(p, end);
    if (close == nullptr || close - p < 3) return t;
    t.next = close;
    const char* in = p + 1;
    const char* inEnd = close - 1;
    if (c == '"' || c == '\'') {
      t.kind = 3, t.order = kWMOrderScalar, t.text = in, t.textEnd = inEnd;
      return t;
    }
    if (c == '[') {
      t.kind = 10, t.order = kWMOrderScalar, t.text = in, t.textEnd = inEnd;
      return t;
    }
    if (c == '{') {
      while (in < inEnd && IsSpace(*in)) ++in;
      while (inEnd > in && IsSpace(inEnd[-1])) --inEnd;
      if (in == inEnd) return t;
      t.kind = 9, t.order = kWMOrderScalar;
      if (inEnd - in >= 2 && *in == '(' && inEnd[-1] == ')') {
        ++in, --inEnd;
        t.order = kWMOrderVector;
      }
      t.text = in, t.textEnd = inEnd;
      return t;
    }
    // A parenthesis.
    if (*in == '>') {
      ++in;
      while (in < inEnd && IsSpace(*in)) ++in;
      while (inEnd > in && IsSpace(inEnd[-1])) --inEnd;
      if (in == inEnd) return t;
      t.kind = 6, t.order = kWMOrderScalar, t.text = in, t.textEnd = inEnd;
      return t;
    }
    if (*in == '=') {
      t.kind = 8, t.order = kWMOrderVector, t.text = in + 1, t.textEnd = inEnd;
      return t;
    }
    if (*in == ':') {
      const char* w = in + 1;
      while (w < inEnd && IsSpace(*w)) ++w;
      const char* we = w;
      while (we < inEnd && !IsWordEnd(*we)) ++we;
      const ExprOperator* op = FindOperator(std::string(w, we));
      if (op == nullptr) return t;
      if (!SplitTop(we, inEnd, &t.args)) return t;
      t.kind = op->kind, t.order = op->order, t.op = op, t.text = we, t.textEnd = inEnd;
      return t;
    }
    t.kind = 7, t.order = kWMOrderVector, t.text = in, t.textEnd = inEnd;
    return t;
  }
  const char* q = p + 1;
  while (q < end && !IsWordEnd(*q)) ++q;
  t.kind = 1, t.order = kWMOrderScalar, t.text = p, t.textEnd = q, t.next = q;
  return t;
}

// ---- Alias cache ----

struct AliasCache {
  struct Slot {
    uint8_t offset;
    uint8_t nameLength;
    uint8_t valueLength;
  };
  Slot slots[64];
  char pool[256];
  int used;
  int fill;
};

AliasCache& Cache() {
  static AliasCache cache{};
  return cache;
}

size_t SlotOf(const std::string& name) {
  return (static_cast<unsigned char>(name.front()) + static_cast<unsigned char>(name.back()) + name.size()) % 64;
}

bool CacheFind(const std::string& name, std::string* value) {
  AliasCache& c = Cache();
  if (name.empty() || name.size() > 255) return false;
  size_t i = SlotOf(name);
  for (int n = 0; n < 64; ++n, i = (i + 1) % 64) {
    const AliasCache::Slot& s = c.slots[i];
    if (s.nameLength == 0) return false;
    if (s.nameLength == name.size() && std::memcmp(c.pool + s.offset, name.data(), name.size()) == 0) {
      value->assign(c.pool + s.offset + s.nameLength, s.valueLength);
      return true;
    }
  }
  return false;
}

void CacheStore(const std::string& name, const std::string& value) {
  AliasCache& c = Cache();
  if (name.empty() || name.size() > 255 || value.size() > 255 || c.used >= 63) return;
  if (static_cast<size_t>(c.fill) + name.size() + value.size() > sizeof c.pool) return;
  size_t i = SlotOf(name);
  while (c.slots[i].nameLength != 0) i = (i + 1) % 64;
  c.slots[i] = {static_cast<uint8_t>(c.fill), static_cast<uint8_t>(name.size()), static_cast<uint8_t>(value.size())};
  std::memcpy(c.pool + c.fill, name.data(), name.size());
  std::memcpy(c.pool + c.fill + name.size(), value.data(), value.size());
  c.fill += static_cast<int>(name.size() + value.size());
  ++c.used;
}

// The raw value of the page's alias `name`.
bool AliasRaw(const ExprContext* context, const std::string& name, std::string* value) {
  if (name == "wml") {
    *value = "wml:";
    return true;
  }
  if (context == nullptr || context->deck == kNoMID) return false;
  WmlDeck d;
  if (!d.Open(context->deck)) return false;
  for (WbxmlPos child : d.Children(d.Root())) {
    std::string aliasName;
    if (!d.TagIs(child, "alias") || !d.Attribute(child, "name", &aliasName)) continue;
    if (aliasName.compare(0, name.size(), name) != 0) continue;
    return d.Attribute(child, "value", value);
  }
  return false;
}

// ---- Evaluation ----

bool EvalSegment(const ExprContext* context, const char* p, const char* end, std::string* out);

void Finish(const std::string& raw, std::string* out) {
  out->clear();
  bool hidden = false;
  for (char c : raw) {
    if (c == kMarkHide) {
      hidden = true;
      continue;
    }
    if (c == kMarkShow) {
      hidden = false;
      continue;
    }
    if (hidden) continue;
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\r') out->push_back(c);
  }
}

bool EvalText(const ExprContext* context, const std::string& text, std::string* out) {
  if (!expr::NeedsEvaluation(text)) {
    *out = text;
    return true;
  }
  Depth depth;
  if (depth.Exceeded()) return false;
  std::string raw;
  if (!EvalSegment(context, text.data(), text.data() + text.size(), &raw)) return false;
  Finish(raw, out);
  return true;
}

// Reads a signed decimal number: leading white space and a sign, the
// digits wrapping at 32 bits; a number only when nonzero or a "0" first.
bool ReadInt(const std::string& text, int32_t* value) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  size_t first = i;
  uint32_t v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = v * 10u + static_cast<uint32_t>(text[i++] - '0');
  if (negative) v = 0u - v;
  *value = static_cast<int32_t>(v);
  return v != 0 || (first < text.size() && text[first] == '0');
}

bool IntArg(const ExprContext* context, const std::string& arg, int32_t* value) {
  std::string text;
  return EvalText(context, arg, &text) && ReadInt(text, value);
}

void AppendInt(std::string* out, int32_t value) { *out += std::to_string(value); }

bool StoreValue(const ExprContext* context, const std::string& key, std::string* out) {
  static const char kVariable[] = "wml:variable.";
  if (key.compare(0, sizeof kVariable - 1, kVariable) == 0) {
    if (context != nullptr && context->variables != kNoMID) {
      const char* value = VarListGetValue(context->variables, key.c_str());
      if (value != nullptr) *out += value;
    }
    return true;
  }
  if (!expr::KeyReadable(key)) return false;
  HZN32MID value = StoreKeyGet(kNoMID, "%s", key.c_str());
  if (value == kNoMID) return false;
  const char* data = static_cast<const char*>(HZN32GetMIDData(value));
  size_t length = strnlen(data, HZN32GetMIDSize(value));
  bool ok = true;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c < 0x20 && c != '\n' && c != '\r') ok = false;
  }
  if (ok) out->append(data, length);
  HZN32MemDecUseCount(value);
  return ok;
}

bool EvalScalar(const ExprContext* context, const Token& t, std::string* out) {
  switch (t.kind) {
    case 1:
    case 3:
      out->append(t.text, t.textEnd);
      return true;
    case 4:
      out->push_back(' ');
      return true;
    case 2: {
      uint32_t code = 0;
      for (const char* q = t.text; q < t.textEnd; ++q) code = code << 4 | static_cast<uint32_t>(HexValue(*q));
      uint8_t byte = static_cast<uint8_t>(code);
      if (code < 0x20 && code != '\n' && code != '\r') return false;
      out->push_back(static_cast<char>(byte));
      return true;
    }
    case 6: {
      std::string key;
      if (!EvalText(context, std::string(t.text, t.textEnd), &key)) return false;
      return StoreValue(context, key, out);
    }
    case 9: {
      std::string name(t.text, t.textEnd), value;
      if (!CacheFind(name, &value)) {
        std::string raw;
        if (!AliasRaw(context, name, &raw) || !EvalText(context, raw, &value)) return false;
        CacheStore(name, value);
      }
      *out += value;
      return true;
    }
    case 10:
      out->push_back(kMarkHide);
      if (!EvalSegment(context, t.text, t.textEnd, out)) return false;
      out->push_back(kMarkShow);
      return true;
    default:
      break;
  }
  if (t.op == nullptr) return false;
  if (t.op->order != kWMOrderScalar) {
    BrowserAssertFailed(kExprFile, __LINE__, t.kind < 20   ? "unary->order == kWMOrderScalar"
                                     : t.kind < 36 ? "binary->order == kWMOrderScalar"
                                                   : "ternary->order == kWMOrderScalar");
    return false;
  }
  if (t.args.size() < static_cast<size_t>(ArgumentCount(t.op))) return false;
  return t.op->scalar(context, t.args.data(), out);
}

bool EvalSegment(const ExprContext* context, const char* p, const char* end, std::string* out) {
  Depth depth;
  if (depth.Exceeded()) return false;
  while (p < end) {
    Token t = NextToken(p, end);
    if (t.order != kWMOrderScalar) return false;
    if (!EvalScalar(context, t, out)) return false;
    p = t.next;
  }
  return true;
}

// ---- Vectors ----

struct VectorScan {
  bool found = false;
  std::string prefix;  // the scalar tokens before the vector, evaluated
  Token token;
  std::string suffix;  // the text after it, raw
};

bool Scan(const ExprContext* context, const std::string& text, VectorScan* scan) {
  const char* p = text.data();
  const char* end = p + text.size();
  std::string raw;
  while (p < end) {
    Token t = NextToken(p, end);
    if (t.order == kWMOrderNone) return false;
    if (t.order == kWMOrderVector) {
      Finish(raw, &scan->prefix);
      scan->found = true;
      scan->token = t;
      scan->suffix.assign(t.next, end);
      return true;
    }
    if (!EvalScalar(context, t, &raw)) return false;
    p = t.next;
  }
  return false;
}

int32_t WildCount(const VectorScan& s) {
  int n = StoreKeyCount(kNoMID, s.token.wild, "%s", s.prefix.c_str());
  return n > 0 ? n : 0;
}

void Flatten(const ExprContext* context, const std::string& text, std::vector<std::string>* results);

int32_t ScanCount(const ExprContext* context, const VectorScan& s);
bool ScanElement(const ExprContext* context, const VectorScan& s, int32_t index, std::string* out);

std::vector<std::string> ListItems(const Token& t) {
  std::vector<std::string> items;
  SplitTop(t.text, t.textEnd, &items);
  return items;
}

int32_t ScanCount(const ExprContext* context, const VectorScan& s) {
  Depth depth;
  if (depth.Exceeded()) return 0;
  const Token& t = s.token;
  switch (t.kind) {
    case 5:
      return WildCount(s);
    case 7:
      return static_cast<int32_t>(ListItems(t).size());
    case 8: {
      std::vector<std::string> results;
      Flatten(context, expr::EncodeVisual(s.prefix) + std::string(t.text, t.textEnd), &results);
      return static_cast<int32_t>(results.size());
    }
    case 9: {
      std::string raw;
      if (!AliasRaw(context, std::string(t.text, t.textEnd), &raw)) return 0;
      return expr::VectorCount(context, raw);
    }
    default:
      if (t.op != nullptr && t.op->order == kWMOrderVector && t.args.size() >= static_cast<size_t>(ArgumentCount(t.op)))
        return t.op->vectorCount(context, t.args.data());
      return 0;
  }
}

bool ScanElement(const ExprContext* context, const VectorScan& s, int32_t index, std::string* out) {
  Depth depth;
  if (depth.Exceeded() || index < 0) return false;
  const Token& t = s.token;
  std::string element;
  switch (t.kind) {
    case 5: {
      int32_t count = WildCount(s);
      if (index >= count) return false;
      HZN32MID key = MemNewStringMID(s.prefix.c_str());
      if (key == kNoMID) return false;
      HZN32MID child = StoreKeyChildName(key, t.wild, t.fromLast ? count - 1 - index : index, 0, nullptr);
      HZN32MemDecUseCount(key);
      if (child == kNoMID) return false;
      const char* name = static_cast<const char*>(HZN32GetMIDData(child));
      element = expr::EncodeVisual(s.prefix + t.wild + std::string(name, strnlen(name, HZN32GetMIDSize(child))));
      HZN32MemDecUseCount(child);
      break;
    }
    case 7: {
      std::vector<std::string> items = ListItems(t);
      if (static_cast<size_t>(index) >= items.size()) return false;
      element = expr::EncodeVisual(s.prefix) + items[static_cast<size_t>(index)];
      break;
    }
    case 8: {
      std::vector<std::string> results;
      Flatten(context, expr::EncodeVisual(s.prefix) + std::string(t.text, t.textEnd), &results);
      if (static_cast<size_t>(index) >= results.size()) return false;
      *out = results[static_cast<size_t>(index)];
      return true;
    }
    case 9: {
      std::string raw, inner;
      if (!AliasRaw(context, std::string(t.text, t.textEnd), &raw)) return false;
      if (!expr::VectorElement(context, raw, index, &inner)) return false;
      element = expr::EncodeVisual(s.prefix) + inner;
      break;
    }
    default:
      if (t.op == nullptr || t.op->order != kWMOrderVector ||
          t.args.size() < static_cast<size_t>(ArgumentCount(t.op)))
        return false;
      if (!t.op->vectorElement(context, t.args.data(), index, &element)) return false;
      element = expr::EncodeVisual(s.prefix + element);
      break;
  }
  *out = element + s.suffix;
  return true;
}

void Flatten(const ExprContext* context, const std::string& text, std::vector<std::string>* results) {
  Depth depth;
  FlatBudget budget;
  if (depth.Exceeded() || results->size() >= kMaxFlatElements) return;
  std::string value;
  if (EvalText(context, text, &value)) {
    results->push_back(value);
    return;
  }
  VectorScan s;
  if (!Scan(context, text, &s)) return;
  int32_t count = ScanCount(context, s);
  for (int32_t i = 0; i < count && results->size() < kMaxFlatElements && budget.Spend(); ++i) {
    std::string element;
    if (ScanElement(context, s, i, &element)) Flatten(context, element, results);
  }
}

// ---- Operators ----

std::string Bool(bool b) { return b ? "true" : "false"; }

bool OpNo(const ExprContext* c, const std::string* a, std::string* out) {
  std::string v;
  *out += Bool(!EvalText(c, a[0], &v));
  return true;
}
bool OpAny(const ExprContext* c, const std::string* a, std::string* out) {
  std::string v;
  *out += Bool(EvalText(c, a[0], &v));
  return true;
}
bool OpEmpty(const ExprContext* c, const std::string* a, std::string* out) {
  std::string v;
  *out += Bool(!EvalText(c, a[0], &v) || v.empty());
  return true;
}
bool OpCount(const ExprContext* c, const std::string* a, std::string* out) {
  AppendInt(out, expr::VectorCount(c, a[0]));
  return true;
}
template <int (*ExprDialogOps::*hook)(const ExprContext*, int32_t)>
bool OpDialog(const ExprContext* c, const std::string* a, std::string*) {
  int32_t answer = 0;
  if (!IntArg(c, a[0], &answer)) return false;
  return (DialogOps().*hook)(c, answer) != 0;
}

bool OpIndex(const ExprContext* c, const std::string* a, std::string* out) {
  int32_t i = 0;
  std::string element, value;
  if (!IntArg(c, a[1], &i) || i < 0) return false;
  if (!expr::VectorElement(c, a[0], i, &element) || !EvalText(c, element, &value)) return false;
  *out += value;
  return true;
}

bool TwoTexts(const ExprContext* c, const std::string* a, std::string* x, std::string* y) {
  return EvalText(c, a[0], x) && EvalText(c, a[1], y);
}
bool OpOr(const ExprContext* c, const std::string* a, std::string* out) {
  std::string x, y;
  if (!TwoTexts(c, a, &x, &y)) return false;
  *out += Bool(x == "true" || y == "true");
  return true;
}
bool OpAnd(const ExprContext* c, const std::string* a, std::string* out) {
  std::string x, y;
  if (!TwoTexts(c, a, &x, &y)) return false;
  *out += Bool(x == "true" && y == "true");
  return true;
}
bool OpEq(const ExprContext* c, const std::string* a, std::string* out) {
  std::string x, y;
  if (!TwoTexts(c, a, &x, &y)) return false;
  *out += Bool(x == y);
  return true;
}
bool OpNeq(const ExprContext* c, const std::string* a, std::string* out) {
  std::string x, y;
  if (!TwoTexts(c, a, &x, &y)) return false;
  *out += Bool(x != y);
  return true;
}

// Integer operators work on the unsigned forms, so every result wraps.
template <int op>
bool OpInt(const ExprContext* c, const std::string* a, std::string* out) {
  int32_t x = 0, y = 0;
  if (!IntArg(c, a[0], &x) || !IntArg(c, a[1], &y)) return false;
  uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  switch (op) {
    case 25: AppendInt(out, static_cast<int32_t>(ux + uy)); return true;
    case 26: AppendInt(out, static_cast<int32_t>(ux - uy)); return true;
    case 28: AppendInt(out, static_cast<int32_t>(ux * uy)); return true;
    case 27:
    case 29: {
      if (y == 0) return false;
      if (y == -1) {
        AppendInt(out, op == 27 ? static_cast<int32_t>(0u - ux) : 0);
        return true;
      }
      AppendInt(out, op == 27 ? x / y : x % y);
      return true;
    }
    case 30: AppendInt(out, x < y ? x : y); return true;
    case 31: AppendInt(out, x > y ? x : y); return true;
    case 32: *out += Bool(x < y); return true;
    case 33: *out += Bool(x > y); return true;
    default: return false;
  }
}

int32_t RangeCount(const ExprContext* c, const std::string* a) {
  int32_t x = 0, y = 0;
  if (!IntArg(c, a[0], &x) || !IntArg(c, a[1], &y) || y < x) return 0;
  int64_t n = static_cast<int64_t>(y) - x + 1;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}
bool RangeElement(const ExprContext* c, const std::string* a, int32_t index, std::string* out) {
  int32_t x = 0;
  if (index < 0 || index >= RangeCount(c, a) || !IntArg(c, a[0], &x)) return false;
  AppendInt(out, static_cast<int32_t>(x + static_cast<int64_t>(index)));
  return true;
}

bool OpCond(const ExprContext* c, const std::string* a, std::string* out) {
  std::string cond, x, y;
  if (!EvalText(c, a[0], &cond)) return false;
  bool hasX = EvalText(c, a[1], &x);
  bool hasY = EvalText(c, a[2], &y);
  if (cond == "true") {
    if (hasX) *out += x;
  } else if (hasY) {
    *out += y;
  }
  return true;
}

}  // namespace

const ExprOperator FlaxUnaries[8] = {
    {"no", 11, kWMOrderScalar, OpNo, nullptr, nullptr},
    {"any", 12, kWMOrderScalar, OpAny, nullptr, nullptr},
    {"emptyStr", 13, kWMOrderScalar, OpEmpty, nullptr, nullptr},
    {"count", 14, kWMOrderScalar, OpCount, nullptr, nullptr},
    {"RequestManager:Cancel", 15, kWMOrderScalar, OpDialog<&ExprDialogOps::RequestCancel>, nullptr, nullptr},
    {"RequestManager:Retry", 16, kWMOrderScalar, OpDialog<&ExprDialogOps::RequestRetry>, nullptr, nullptr},
    {"GoSecure", 17, kWMOrderScalar, OpDialog<&ExprDialogOps::GoSecure>, nullptr, nullptr},
    {"NavDialogPrompt", 18, kWMOrderScalar, OpDialog<&ExprDialogOps::NavDialogPrompt>, nullptr, nullptr},
};

const ExprOperator FlaxBinaries[15] = {
    {"index", 20, kWMOrderScalar, OpIndex, nullptr, nullptr},
    {"or", 21, kWMOrderScalar, OpOr, nullptr, nullptr},
    {"and", 22, kWMOrderScalar, OpAnd, nullptr, nullptr},
    {"eq", 23, kWMOrderScalar, OpEq, nullptr, nullptr},
    {"neq", 24, kWMOrderScalar, OpNeq, nullptr, nullptr},
    {"add", 25, kWMOrderScalar, OpInt<25>, nullptr, nullptr},
    {"sub", 26, kWMOrderScalar, OpInt<26>, nullptr, nullptr},
    {"div", 27, kWMOrderScalar, OpInt<27>, nullptr, nullptr},
    {"mul", 28, kWMOrderScalar, OpInt<28>, nullptr, nullptr},
    {"mod", 29, kWMOrderScalar, OpInt<29>, nullptr, nullptr},
    {"min", 30, kWMOrderScalar, OpInt<30>, nullptr, nullptr},
    {"max", 31, kWMOrderScalar, OpInt<31>, nullptr, nullptr},
    {"lessthan", 32, kWMOrderScalar, OpInt<32>, nullptr, nullptr},
    {"greaterthan", 33, kWMOrderScalar, OpInt<33>, nullptr, nullptr},
    {"range", 34, kWMOrderVector, nullptr, RangeCount, RangeElement},
};

const ExprOperator FlaxTernaries[1] = {
    {"cond", 36, kWMOrderScalar, OpCond, nullptr, nullptr},
};

void ExprInstallDialogOps(const ExprDialogOps& ops) { DialogOps() = ops; }
const ExprDialogOps& ExprGetDialogOps() { return DialogOps(); }

namespace expr {

bool NeedsEvaluation(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0xC0 && i + 5 < text.size() + 0 && text[i + 1] == '^' && HexValue(text[i + 2]) >= 0 &&
        HexValue(text[i + 3]) >= 0 && HexValue(text[i + 4]) >= 0 && HexValue(text[i + 5]) >= 0) {
      i += 5;
      continue;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c > 0x7D) continue;
    if (std::strchr(" :/?.-_#&", static_cast<char>(c)) != nullptr && c != 0) continue;
    return true;
  }
  return false;
}

bool Evaluate(const ExprContext* context, const std::string& text, std::string* out) {
  return EvalText(context, text, out);
}

bool EvalInt(const ExprContext* context, const std::string& text, int32_t* value) {
  return IntArg(context, text, value);
}

int32_t VectorCount(const ExprContext* context, const std::string& text) {
  VectorScan s;
  if (!Scan(context, text, &s)) return 0;
  return ScanCount(context, s);
}

bool VectorElement(const ExprContext* context, const std::string& text, int32_t index, std::string* out) {
  VectorScan s;
  if (!Scan(context, text, &s)) return false;
  return ScanElement(context, s, index, out);
}

std::string EncodeVisual(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // 0xC0 is escaped: before "^" and four hex digits it reads as plain.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c > 0x7D && c != 0xC0)) {
      out.push_back(ch);
    } else if (c == kMarkHide) {
      out.push_back('[');
    } else if (c == kMarkShow) {
      out.push_back(']');
    } else if (c < 0x20 && c != '\n' && c != '\r') {
      continue;
    } else {
      out.push_back('^');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool KeyReadable(const std::string& key) {
  if (strncasecmp(key.c_str(), "auth:", 5) == 0) return false;
  if (strncasecmp(key.c_str(), "browser:ppg", 11) == 0 && strcasestr(key.c_str(), "password") != nullptr) return false;
  return true;
}

}  // namespace expr

namespace {
std::string Text(HZN32MID mid) {
  if (mid == kNoMID) return std::string();
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(data, strnlen(data, HZN32GetMIDSize(mid)));
}
}  // namespace

HZN32MID ExprEvaluate(const ExprContext* context, HZN32MID text) {
  if (text == kNoMID) return kNoMID;
  std::string source = Text(text);
  if (!expr::NeedsEvaluation(source)) return HZN32MemIncUseCount(text);
  std::string out;
  if (!EvalText(context, source, &out)) return kNoMID;
  return MemNewStringMID(out.c_str());
}

int ExprEvalInt(const ExprContext* context, HZN32MID text, int32_t* value) {
  int32_t v = 0;
  if (text == kNoMID || !IntArg(context, Text(text), &v)) return 0;
  if (value != nullptr) *value = v;
  return 1;
}

int32_t ExprVectorCount(const ExprContext* context, HZN32MID text) {
  return text == kNoMID ? 0 : expr::VectorCount(context, Text(text));
}

HZN32MID ExprVectorElement(const ExprContext* context, HZN32MID text, int32_t index) {
  std::string out;
  if (text == kNoMID || !expr::VectorElement(context, Text(text), index, &out)) return kNoMID;
  return MemNewStringMID(out.c_str());
}

HZN32MID ExprSubstitute(HZN32MID text, const char* name, const char* value) {
  if (text == kNoMID) return kNoMID;
  std::string source = Text(text), out;
  bool replaced = false;
  for (size_t i = 0; i < source.size(); ++i) {
    char c = source[i];
    if (c == '"' || c == '\'') {
      size_t close = source.find(c, i + 1);
      size_t stop = close == std::string::npos ? source.size() : close + 1;
      out.append(source, i, stop - i);
      i = stop - 1;
      continue;
    }
    if (c == '{') {
      size_t close = source.find('}', i + 1);
      if (close != std::string::npos &&
          Trim(source.data() + i + 1, source.data() + close) == (name != nullptr ? name : "")) {
        out += value != nullptr ? value : "";
        replaced = true;
        i = close;
        continue;
      }
    }
    out.push_back(c);
  }
  if (!replaced) {
    HZN32MemDecUseCount(text);
    return kNoMID;
  }
  if (HZN32ResizeMID(text, static_cast<uint32_t>(out.size() + 1), 1) != 0) {
    HZN32MemDecUseCount(text);
    return kNoMID;
  }
  std::memcpy(HZN32GetMIDData(text), out.c_str(), out.size() + 1);
  return text;
}

HZN32MID ExprEncodeVisual(HZN32MID text) {
  std::string source = Text(text);
  HZN32MemDecUseCount(text);
  return MemNewStringMID(expr::EncodeVisual(source).c_str());
}

void ExprCacheReset() { Cache() = AliasCache{}; }

HZN32MID ExprAppendInt(HZN32MID buffer, int32_t value) {
  std::string digits = std::to_string(value);
  uint32_t used = 0;
  if (buffer != kNoMID) {
    used = static_cast<uint32_t>(strnlen(static_cast<const char*>(HZN32GetMIDData(buffer)), HZN32GetMIDSize(buffer)));
    if (HZN32ResizeMID(buffer, used + static_cast<uint32_t>(digits.size()) + 1, 1) != 0) return buffer;
  } else {
    buffer = HZN32AllocMID(static_cast<uint32_t>(digits.size()) + 1, 1);
    if (buffer == kNoMID) return kNoMID;
  }
  std::memcpy(static_cast<char*>(HZN32GetMIDData(buffer)) + used, digits.c_str(), digits.size() + 1);
  return buffer;
}
