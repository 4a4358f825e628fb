// The rewrite reads the document into a tree of byte ranges (tags,
// attribute starts and values, other tokens as they are) and writes the
// tree again. The header and string table are copied unchanged, so table
// references stay valid.
#include "handset_app/browser/builtin/wax.h"

#include <cstring>
#include <memory>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_tokens.h"
#include "handset_app/browser/script/expr.h"

namespace {

constexpr uint8_t kSwitchPage = 0x00, kEnd = 0x01, kEntity = 0x02, kStrI = 0x03, kLiteral = 0x04;
constexpr uint8_t kExtI0 = 0x40, kExtI2 = 0x42, kPi = 0x43;
constexpr uint8_t kExtT0 = 0x80, kExtT2 = 0x82, kStrT = 0x83;
constexpr uint8_t kExt0 = 0xC0, kExt2 = 0xC2, kOpaque = 0xC3;
constexpr int kMaxDepth = 64;

struct Binding {
  std::string name, value;
};
std::vector<Binding> bindings;

struct Attr {
  std::string start;  // the start token (or LITERAL and index), with a page switch before it
  std::string name;
  std::string value;  // the value tokens as they are
  std::string text;   // the value as text when it is only strings
  bool textOnly = true;
};

struct Node {
  bool element = false;
  std::string raw;  // a token that is not an element, as it is
  std::string tag;  // the tag bytes (page switch, tag byte, literal index)
  size_t tagByte = 0;  // position of the tag byte in `tag`
  std::string name;
  std::vector<Attr> attrs;
  std::vector<std::unique_ptr<Node>> children;
};

struct Reader {
  const uint8_t* d;
  uint32_t n;
  uint32_t pos = 0;
  uint32_t tableStart = 0, tableLength = 0;
  bool ok = true;

  bool MbInt(uint32_t* v) {
    *v = 0;
    for (int i = 0; i < 5; ++i) {
      if (pos >= n) return ok = false;
      uint8_t b = d[pos++];
      *v = (*v << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return true;
    }
    return ok = false;
  }
  std::string TableText(uint32_t offset) {
    if (offset >= tableLength) {
      ok = false;
      return {};
    }
    const char* s = reinterpret_cast<const char*>(d + tableStart + offset);
    const void* end = std::memchr(s, 0, tableLength - offset);
    if (end == nullptr) {
      ok = false;
      return {};
    }
    return std::string(s, static_cast<const char*>(end));
  }
  std::string InlineText() {
    const void* end = pos < n ? std::memchr(d + pos, 0, n - pos) : nullptr;
    if (end == nullptr) {
      ok = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(d + pos), static_cast<const char*>(end));
    pos += static_cast<uint32_t>(s.size()) + 1;
    return s;
  }
  std::string Range(uint32_t from) { return std::string(reinterpret_cast<const char*>(d + from), pos - from); }

  // One global token that is not an element or END (at pos); its bytes,
  // and its text when it is a string.
  bool Global(uint8_t t, std::string* text, bool* isText) {
    *isText = false;
    uint32_t v = 0;
    if (t == kStrI) {
      *text = InlineText();
      *isText = true;
    } else if (t == kStrT) {
      if (MbInt(&v)) *text = TableText(v);
      *isText = true;
    } else if (t == kEntity || (t >= kExtT0 && t <= kExtT2)) {
      MbInt(&v);
    } else if (t >= kExtI0 && t <= kExtI2) {
      InlineText();
    } else if (t == kOpaque) {
      if (MbInt(&v) && v <= n - pos) {
        pos += v;
      } else {
        ok = false;
      }
    } else if (t >= kExt0 && t <= kExt2) {
    } else {
      return false;
    }
    return ok;
  }
};

std::string TokenName(const WmlToken* table, size_t count, uint8_t token) {
  for (size_t i = 0; i < count; ++i) {
    if (table[i].token == token) return table[i].name;
  }
  return {};
}

bool ReadElement(Reader& r, Node* node, int depth);

// Content up to and including END.
bool ReadContent(Reader& r, Node* node, int depth) {
  while (r.ok && r.pos < r.n) {
    uint32_t from = r.pos;
    uint8_t t = r.d[r.pos];
    if (t == kEnd) {
      ++r.pos;
      return true;
    }
    if (t == kSwitchPage) {
      r.pos += 2;
      if (r.pos > r.n) return false;
      auto raw = std::make_unique<Node>();
      raw->raw = r.Range(from);
      node->children.push_back(std::move(raw));
      continue;
    }
    ++r.pos;
    std::string text;
    bool isText = false;
    if (t == kPi) {
      // A target and value until END.
      while (r.ok && r.pos < r.n && r.d[r.pos] != kEnd) {
        uint8_t a = r.d[r.pos++];
        uint32_t index = 0;
        if (a == kLiteral) {
          r.MbInt(&index);
        } else if (a == kSwitchPage) {
          ++r.pos;
        } else {
          r.Global(a, &text, &isText);  // else a one-byte start or value token
        }
      }
      ++r.pos;
      if (r.pos > r.n) return false;
      auto raw = std::make_unique<Node>();
      raw->raw = std::string(reinterpret_cast<const char*>(r.d + from), r.pos - from);
      node->children.push_back(std::move(raw));
      continue;
    }
    if (r.Global(t, &text, &isText)) {
      auto raw = std::make_unique<Node>();
      raw->raw = r.Range(from);
      node->children.push_back(std::move(raw));
      continue;
    }
    if (!r.ok) return false;
    r.pos = from;
    auto child = std::make_unique<Node>();
    if (!ReadElement(r, child.get(), depth + 1)) return false;
    node->children.push_back(std::move(child));
  }
  return false;
}

bool ReadElement(Reader& r, Node* node, int depth) {
  if (depth > kMaxDepth || r.pos >= r.n) return false;
  node->element = true;
  uint32_t from = r.pos;
  uint8_t t = r.d[r.pos++];
  node->tagByte = 0;
  if ((t & 0x3F) == kLiteral) {
    uint32_t index = 0;
    if (!r.MbInt(&index)) return false;
    node->name = r.TableText(index);
  } else if ((t & 0x3F) < 5) {
    return false;
  } else {
    node->name = TokenName(kWmlTags, std::size(kWmlTags), static_cast<uint8_t>(t & 0x3F));
  }
  node->tag = r.Range(from);
  if ((t & 0x80) != 0) {
    Attr* current = nullptr;
    uint8_t page = 0;
    std::string pending;  // a page switch before a start
    while (r.ok) {
      if (r.pos >= r.n) return false;
      uint32_t at = r.pos;
      uint8_t a = r.d[r.pos++];
      if (a == kEnd) break;
      if (a == kSwitchPage) {
        if (r.pos >= r.n) return false;
        page = r.d[r.pos++];
        if (current != nullptr) {
          current->value += r.Range(at);
        } else {
          pending = r.Range(at);
        }
        continue;
      }
      std::string text;
      bool isText = false;
      if (a == kLiteral || a < 0x80) {
        node->attrs.emplace_back();
        current = &node->attrs.back();
        if (a == kLiteral) {
          uint32_t index = 0;
          if (!r.MbInt(&index)) return false;
          current->name = r.TableText(index);
        } else {
          if (page == 0) {
            for (const WmlToken& w : kWmlAttributeStarts) {
              if (w.token == a) {
                current->name = w.name;
                current->text = w.value;
              }
            }
          }
          current->textOnly = page == 0;
        }
        current->start = pending + r.Range(at);
        pending.clear();
        continue;
      }
      if (current == nullptr) return false;
      if (r.Global(a, &text, &isText)) {
        current->value += r.Range(at);
        if (isText) {
          current->text += text;
        } else {
          current->textOnly = false;
        }
      } else if (a >= 0x80 && r.ok) {
        current->value += r.Range(at);  // a value token
        current->textOnly = false;
      } else {
        return false;
      }
    }
  }
  if ((t & 0x40) != 0) return ReadContent(r, node, depth);
  return r.ok;
}

// ---- Writing ----

HZN32MID context = kNoMID;

std::string TextOf(HZN32MID mid) {
  const char* v = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(v, strnlen(v, HZN32GetMIDSize(mid)));
}

std::string Evaluated(const Attr& a, bool* changed) {
  std::string text = a.text;
  *changed = false;
  if (!a.textOnly) return text;
  if (WaxEvaluate(&text)) *changed = true;
  HZN32MID source = HZN32AllocMID(static_cast<uint32_t>(text.size()) + 1, 1);
  if (source == kNoMID) return text;
  std::memcpy(HZN32GetMIDData(source), text.c_str(), text.size() + 1);
  HZN32MID value = browser_Neighbours().ExprEvaluate(context, source);
  HZN32MemDecUseCount(source);
  if (value != kNoMID) {
    std::string s = TextOf(value);
    HZN32MemDecUseCount(value);
    if (s != text) *changed = true;
    text = s;
  }
  return text;
}

// The elements of a vector text.
std::vector<std::string> Vector(const std::string& text) {
  std::vector<std::string> items;
  HZN32MID source = HZN32AllocMID(static_cast<uint32_t>(text.size()) + 1, 1);
  if (source == kNoMID) return items;
  std::memcpy(HZN32GetMIDData(source), text.c_str(), text.size() + 1);
  const BrowserNeighbours& n = browser_Neighbours();
  int count = n.ExprVectorCount(context, source);
  for (int i = 0; i < count && i < expr::kMaxVectorWalk; ++i) {
    HZN32MID item = n.ExprVectorElement(context, source, i);
    if (item == kNoMID) continue;
    items.push_back(TextOf(item));
    HZN32MemDecUseCount(item);
  }
  HZN32MemDecUseCount(source);
  return items;
}

void PutStrI(std::string* out, const std::string& text) {
  out->push_back(static_cast<char>(kStrI));
  out->append(text.c_str());
  out->push_back('\0');
}

const Attr* Find(const Node& e, const char* name) {
  for (const Attr& a : e.attrs) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

void WriteNode(const Node& node, std::string* out, bool inLoop);

// The tag, its attributes (without "wax:" ones, values substituted) and
// its content rewritten.
void WriteCopy(const Node& e, std::string* out, bool inLoop, bool keepWax = false) {
  // The tag byte follows a page switch when there is one.
  size_t tagAt = out->size() + ((e.tag.size() >= 2 && static_cast<uint8_t>(e.tag[0]) == kSwitchPage) ? 2 : 0);
  out->append(e.tag);
  bool anyAttr = false;
  for (const Attr& a : e.attrs) {
    if (!keepWax && a.name.rfind("wax:", 0) == 0) continue;
    anyAttr = true;
    out->append(a.start);
    bool changed = false;
    std::string text = Evaluated(a, &changed);
    if (changed) {
      // The start token's own value part stays in front of the new text.
      std::string prefix;
      for (const WmlToken& w : kWmlAttributeStarts) {
        if (a.start.size() == 1 && w.token == static_cast<uint8_t>(a.start[0])) prefix = w.value;
      }
      PutStrI(out, text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text);
    } else {
      out->append(a.value);
    }
  }
  if (!e.attrs.empty()) {
    if (anyAttr) {
      out->push_back(static_cast<char>(kEnd));
    } else {
      (*out)[tagAt] = static_cast<char>(static_cast<uint8_t>((*out)[tagAt]) & 0x7F);
    }
  }
  if ((static_cast<uint8_t>((*out)[tagAt]) & 0x40) == 0) return;
  size_t before = out->size();
  for (const auto& child : e.children) WriteNode(*child, out, inLoop);
  // Only content that wrote nothing is dropped: a child of one token
  // (<prev/>, <br/>) is content.
  if (out->size() == before) {
    out->resize(before);
    (*out)[tagAt] = static_cast<char>(static_cast<uint8_t>((*out)[tagAt]) & 0xBF);
    return;
  }
  out->push_back(static_cast<char>(kEnd));
}

// Step 4: the pseudo-elements, else the copy.
void WriteKept(const Node& e, std::string* out, bool inLoop) {
  if ((e.name == "text" || e.name == "variable") && !e.attrs.empty() && e.attrs[0].name == "value") {
    bool changed = false;
    std::string text = Evaluated(e.attrs[0], &changed);
    if (e.name == "variable" || (!text.empty() && (static_cast<uint8_t>(text[0]) == kStrI ||
                                                   static_cast<uint8_t>(text[0]) == kOpaque))) {
      out->append(text);
    } else if (!text.empty()) {
      PutStrI(out, text);
    }
    return;
  }
  WriteCopy(e, out, inLoop);
}

std::string WaxValue(const Node& e, const char* name, bool* present) {
  const Attr* a = Find(e, name);
  *present = a != nullptr;
  if (a == nullptr) return {};
  bool changed = false;
  return Evaluated(*a, &changed);
}

void WriteElement(const Node& e, std::string* out, bool inLoop) {
  bool hasForeach = false, hasIn = false, hasUnless = false, hasIf = false;
  std::string foreachV = WaxValue(e, "wax:foreach", &hasForeach);
  std::string inV = WaxValue(e, "wax:in", &hasIn);
  std::string unlessV = WaxValue(e, "wax:unless", &hasUnless);
  std::string ifV = WaxValue(e, "wax:if", &hasIf);
  if (hasForeach != hasIn) return;  // dropped
  if (hasForeach) {
    std::vector<std::string> nameList = Vector(foreachV);
    std::vector<std::string> itemList = Vector(inV);
    if (nameList.size() != 1 || nameList[0].empty()) return;
    for (const std::string& item : itemList) {
      if (WaxLoopPush(nameList[0], item) != 0) return;
      bool unused = false;
      std::string ifNow = WaxValue(e, "wax:if", &unused);
      std::string unlessNow = WaxValue(e, "wax:unless", &unused);
      if ((!hasIf || ifNow == "true") && (!hasUnless || unlessNow != "true")) WriteKept(e, out, true);
      WaxLoopPop();
    }
    return;
  }
  if (inLoop) {
    if ((hasIf && ifV != "true") || (hasUnless && unlessV == "true")) return;
  } else if ((hasIf && ifV == "false") || (hasUnless && unlessV == "true")) {
    return;
  }
  WriteKept(e, out, inLoop);
}

void WriteNode(const Node& node, std::string* out, bool inLoop) {
  if (!node.element) {
    out->append(node.raw);
    return;
  }
  WriteElement(node, out, inLoop);
}

}  // namespace

int WaxLoopPush(const std::string& name, const std::string& value) {
  if (bindings.size() >= kWaxMaxBindings) return -1;
  bindings.push_back({name, value});
  return 0;
}

void WaxLoopPop() {
  if (!bindings.empty()) bindings.pop_back();
}

int WaxLoopDepth() { return static_cast<int>(bindings.size()); }

int WaxEvaluate(std::string* text) {
  for (auto b = bindings.rbegin(); b != bindings.rend(); ++b) {
    std::string key = "{" + b->name + "}";
    bool inQuote = false, applied = false;
    std::string out;
    for (size_t i = 0; i < text->size();) {
      char c = (*text)[i];
      if (c == '\'' || c == '"') inQuote = !inQuote;
      if (!inQuote && text->compare(i, key.size(), key) == 0) {
        out += b->value;
        i += key.size();
        applied = true;
      } else {
        out += c;
        ++i;
      }
    }
    if (applied) {
      *text = out;
      return 1;
    }
  }
  return 0;
}

bool WaxRewriteBytes(const uint8_t* data, uint32_t length, HZN32MID vars, std::string* out) {
  Reader r{data, length};
  uint32_t v = 0;
  if (length < 4) return false;
  r.pos = 1;  // version
  if (!r.MbInt(&v)) return false;
  if (v == 0 && !r.MbInt(&v)) return false;  // public id as a table index
  if (!r.MbInt(&v)) return false;              // charset
  if (!r.MbInt(&v) || v > length - r.pos) return false;
  r.tableStart = r.pos;
  r.tableLength = v;
  r.pos += v;
  uint32_t bodyStart = r.pos;
  // Processing instructions before the root are kept as they are.
  Node root;
  if (!ReadElement(r, &root, 0) || !r.ok) return false;
  bindings.clear();
  context = vars;
  out->assign(reinterpret_cast<const char*>(data), bodyStart);
  WriteCopy(root, out, false, true);
  out->append(reinterpret_cast<const char*>(data + r.pos), length - r.pos);
  bindings.clear();
  context = kNoMID;
  return true;
}

HZN32MID WaxConvertDeck(HZN32MID deck, HZN32MID vars) {
  if (deck == kNoMID) return kNoMID;
  std::string bytes(static_cast<const char*>(HZN32GetMIDData(deck)), HZN32GetMIDSize(deck));
  std::string out;
  if (!WaxRewriteBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), vars,
                       &out)) {
    return kNoMID;
  }
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(out.size()), 1);
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), out.data(), out.size());
  return mid;
}
