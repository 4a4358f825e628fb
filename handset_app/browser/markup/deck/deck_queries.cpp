#include "handset_app/browser/markup/deck/deck_queries.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "handset_app/browser/core/deck/wml_tokens.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/markup/tables/markup_tables.h"
#include "platform/browserkit/url_escape.h"
#include "platform/browserkit/utf8.h"

namespace {

constexpr uint8_t kEnd = 0x01, kStrI = 0x03;
constexpr size_t kIdBytes = 33;

const char* TokenOrName(const WbxmlAttribute* a, uint8_t token, const char* name) {
  if (a->token != 0) return a->page == 0 && a->token == token ? "" : nullptr;
  if (name != nullptr && a->name != nullptr && a->nameLength == std::strlen(name) &&
      std::memcmp(a->name, name, a->nameLength) == 0)
    return "";
  return nullptr;
}

size_t Put(uint8_t* out, size_t at, const void* bytes, size_t n) {
  if (out != nullptr) std::memcpy(out + at, bytes, n);
  return n;
}
size_t PutByte(uint8_t* out, size_t at, uint8_t b) { return Put(out, at, &b, 1); }
size_t PutInline(uint8_t* out, size_t at, const char* text) {
  size_t n = PutByte(out, at, kStrI);
  n += Put(out, at + n, text, std::strlen(text) + 1);
  return n;
}

// Copies text (at most size - 1 bytes and a NUL); its length + 1, or size
// when it did not fit.
size_t CopyOut(const std::string& text, char* out, size_t size) {
  size_t need = text.size() + 1;
  if (out != nullptr && size > 0) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  if (out != nullptr && need > size) return size;
  return need;
}

}  // namespace

int WmlDeckOpen(const uint8_t* buffer, size_t length, WmlDeckReader* r, HZN32MID variables) {
  if (r == nullptr) return 0;
  r->data = buffer;
  r->length = length;
  r->variables = variables;
  r->keepNames = false;
  r->keepText = false;
  if (buffer == nullptr) return 0;
  return r->reader.Open(buffer, length) == WbxmlStatus::kOk ? 1 : 0;
}

void WmlDeckOpenKeepVariables(WmlDeckReader* r) {
  if (r != nullptr) {
    r->keepNames = true;
    r->keepText = false;
  }
}

void WmlDeckOpenKeepReferences(WmlDeckReader* r) {
  if (r != nullptr) {
    r->keepText = true;
    r->keepNames = false;
  }
}

namespace {

WbxmlPos FindDeckChild(const WmlDeckReader* r, uint8_t token) {
  if (r == nullptr || !r->reader.IsOpen()) return 0;
  for (WbxmlPos c = r->reader.FirstChild(r->reader.Root()); c != kWbxmlNoElement; c = r->reader.NextSibling(c)) {
    if (r->reader.TagIs(c, 0, kWmlTokenCard)) return 0;
    if (r->reader.TagIs(c, 0, token)) return c;
  }
  return 0;
}

// The select matching the id, in document order below pos (no recursion:
// a received deck may nest deeper than the stack).
WbxmlPos FindSelect(const WmlDeckReader* r, WbxmlPos pos, const char* id) {
  WbxmlPos c = r->reader.FirstChild(pos);
  while (c != kWbxmlNoElement) {
    if (r->reader.TagIs(c, 0, kWmlTokenSelect)) {
      std::string value;
      char buffer[kIdBytes] = {};
      if (WmlDeckAttributeText(r, c, kWmlAttrId, "id", &value))
        std::strncpy(buffer, value.c_str(), kIdBytes - 1);
      if (id == nullptr || std::strncmp(buffer, id, kIdBytes - 1) == 0) return c;
    }
    const WbxmlElement* e = r->reader.Element(c);
    WbxmlPos child = e != nullptr && e->hasContent ? r->reader.FirstChild(c) : kWbxmlNoElement;
    if (child != kWbxmlNoElement) {
      c = child;
      continue;
    }
    // The next element after c's subtree, without leaving pos.
    while (c != kWbxmlNoElement && c != pos) {
      WbxmlPos next = r->reader.NextSibling(c);
      if (next != kWbxmlNoElement) {
        c = next;
        break;
      }
      c = r->reader.Parent(c);
    }
    if (c == pos) return kWbxmlNoElement;
  }
  return kWbxmlNoElement;
}

}  // namespace

WbxmlPos WmlDeckFindHead(const WmlDeckReader* r) { return FindDeckChild(r, kWmlTokenHead); }
WbxmlPos WmlDeckFindTemplate(const WmlDeckReader* r) { return FindDeckChild(r, kWmlTokenTemplate); }

bool WmlDeckIsWebPage(const WmlDeckReader* r) {
  if (r == nullptr || !r->reader.IsOpen()) return false;
  for (WbxmlPos c = r->reader.FirstChild(r->reader.Root()); c != kWbxmlNoElement && c != 0; c = r->reader.NextSibling(c))
    if (WmlDeckTagNamed(r, c, "body")) return true;
  return false;
}

size_t WmlDeckFindSelectById(const WmlDeckReader* r, const char* id, uint8_t* out, int* needsEnd) {
  if (needsEnd != nullptr) *needsEnd = 0;
  if (r == nullptr || !r->reader.IsOpen()) return 0;
  WbxmlPos select = FindSelect(r, r->reader.Root(), id);
  const WbxmlElement* e = select != kWbxmlNoElement ? r->reader.Element(select) : nullptr;
  if (e == nullptr) return 0;
  size_t n;
  if (e->hasContent) {
    n = e->end - 1;  // its END
    for (WbxmlPos c = r->reader.FirstChild(select); c != kWbxmlNoElement; c = r->reader.NextSibling(c)) {
      if (r->reader.TagIs(c, 0, kWmlTokenOption)) {
        n = c;
        break;
      }
    }
  } else {
    n = e->end;
    if (needsEnd != nullptr) *needsEnd = 1;
  }
  if (n > r->length || e->pos >= r->length) return 0;
  if (out != nullptr) {
    std::memcpy(out, r->data, n);
    if (!e->hasContent) out[e->pos] = static_cast<uint8_t>(out[e->pos] | 0x40);
  }
  return n;
}

uint32_t WmlOptionFindOnpick(const WmlDeckReader* r, WbxmlPos option) {
  if (r == nullptr || option == 0 || !r->reader.TagIs(option, 0, kWmlTokenOption)) return 0;
  const WbxmlElement* e = r->reader.Element(option);
  for (uint32_t k = 0; e != nullptr && k < e->attributeCount; ++k) {
    const WbxmlAttribute* a = r->reader.Attribute(option, k);
    if (a != nullptr && a->page == 0 && a->token == kWmlAttrOnpick) return a->pos;
    if (a != nullptr && a->token == 0 && a->nameLength == 6 && std::memcmp(a->name, "onpick", 6) == 0) return a->pos;
  }
  if (e == nullptr || !e->hasContent) return 0;
  for (WbxmlPos c = r->reader.FirstChild(option); c != kWbxmlNoElement; c = r->reader.NextSibling(c))
    if (r->reader.TagIs(c, 0, kWmlTokenOnevent)) return c;
  return 0;
}

namespace {

// A variable reference of an attribute value (its name inline or in the
// string table) appended as the reader's mode gives it.
void AppendVariablePart(const WmlDeckReader* r, const WbxmlPart* p, std::string* out) {
  if (p->kind != WbxmlPartKind::kExtension) return;
  const uint8_t* vname = p->data;
  uint32_t vlength = p->length;
  if (vname == nullptr && p->token >= 0x80 && p->token <= 0x82) vname = r->reader.TableString(p->value, &vlength);
  char value[256];
  size_t n = WmlVarSubstituteCB(r, p->token, vname, vlength, value, sizeof value);
  if (n > 0) out->append(value, r->keepNames ? n : std::strlen(value));
}

}  // namespace

bool WmlDeckVariableText(const WmlDeckReader* r, const WbxmlPart* p, std::string* out) {
  if (r == nullptr || p == nullptr || p->kind != WbxmlPartKind::kExtension) return false;
  const uint8_t t = p->token;
  if (!((t >= 0x40 && t <= 0x42) || (t >= 0x80 && t <= 0x82))) return false;
  out->clear();
  AppendVariablePart(r, p, out);
  return true;
}

bool WmlDeckAttributeText(const WmlDeckReader* r, WbxmlPos pos, uint8_t token, const char* name, std::string* out) {
  const WbxmlElement* e = r->reader.Element(pos);
  if (e == nullptr) return false;
  for (uint32_t k = 0; k < e->attributeCount; ++k) {
    const WbxmlAttribute* a = r->reader.Attribute(pos, k);
    if (a == nullptr || TokenOrName(a, token, name) == nullptr) continue;
    out->clear();
    for (uint32_t i = 0; i < a->partCount; ++i) {
      const WbxmlPart* p = r->reader.AttributePart(a, i);
      if (p == nullptr) break;
      if (p->kind == WbxmlPartKind::kString) {
        out->append(reinterpret_cast<const char*>(p->data), p->length);
      } else if (p->kind == WbxmlPartKind::kExtension) {
        AppendVariablePart(r, p, out);
      }
    }
    return true;
  }
  return false;
}

size_t WmlVariableValue(HZN32MID list, const char* name, int mode, char* out, size_t size) {
  if (name == nullptr) return 0;
  if (name[0] == '^') {
    int id = 0;
    for (int i = 1; i <= 4; ++i) {
      char c = name[i];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d >= 0) id |= d << (4 * (4 - i));
      if (c == '\0') break;
    }
    int32_t length = 0;
    const void* text = browser_DevOps().DevGetResource(id, &length);
    std::string value = text != nullptr && length > 0
                            ? std::string(static_cast<const char*>(text), strnlen(static_cast<const char*>(text),
                                                                                 static_cast<size_t>(length)))
                            : std::string(name);
    return CopyOut(value, out, size);
  }
  if (list == kNoMID) return 0;
  const char* value = VarListGetValue(list, name);
  if (value == nullptr || *value == '\0') return 0;
  std::string text = value;
  if (mode == 0) {
    std::string escaped(UrlEscapedLength(text.data(), text.size()), '\0');
    UrlEscape(text.data(), text.size(), escaped.data());
    text = escaped;
  } else if (mode == 1) {
    text.resize(UrlUnescapeInPlace(text.data()));
  }
  return CopyOut(text, out, size);
}

size_t WmlVarSubstituteCB(const WmlDeckReader* r, uint8_t token, const uint8_t* name, size_t nameLength, char* out,
                          size_t size) {
  bool inlineName = token >= 0x40 && token <= 0x42;
  bool tableName = token >= 0x80 && token <= 0x82;
  if (r == nullptr || (!inlineName && !tableName)) return 0;
  if (name == nullptr) return 0;
  std::string n(reinterpret_cast<const char*>(name), strnlen(reinterpret_cast<const char*>(name), nameLength));
  if (r->keepNames) {
    if (out == nullptr || size < 2) return 0;
    size_t k = n.size() < size - 2 ? n.size() : size - 2;
    out[0] = static_cast<char>(kWmlKeptVariable);
    std::memcpy(out + 1, n.data(), k);
    out[1 + k] = '\0';
    return k + 2;
  }
  if (r->keepText) {
    int mode = token & 0x03;
    std::string text = "$(" + n + (mode == 0 ? ":escape" : mode == 1 ? ":unesc" : "") + ")";
    return CopyOut(text, out, size);
  }
  return WmlVariableValue(r->variables, n.c_str(), token & 0x03, out, size);
}

size_t WbxmlPutDeckStart(uint8_t* out) {
  static const uint8_t kStart[] = {0x00, 0x01, 0x00, 0x7F, 0x67};
  return Put(out, 0, kStart, sizeof kStart);
}

size_t WbxmlPutImgLocal(uint8_t* out, int number) {
  if (number < 0) number = 0;
  if (number > 999) number = 999;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%d", number);
  size_t n = PutByte(out, 0, 0xAE);
  n += PutByte(out, n, 0x52);
  n += PutInline(out, n, "baseline");
  n += PutByte(out, n, 0x19);
  n += PutInline(out, n, digits);
  n += PutByte(out, n, 0x0C);
  n += PutInline(out, n, "");
  n += PutByte(out, n, kEnd);
  return n;
}

size_t WbxmlPutEnd(uint8_t* out) { return PutByte(out, 0, kEnd); }

size_t WbxmlPutEnd2(uint8_t* out) {
  size_t n = PutByte(out, 0, kEnd);
  return n + PutByte(out, n, kEnd);
}

size_t WbxmlPutOptionValue(uint8_t* out, const char* value) {
  if (value == nullptr) return PutByte(out, 0, 0x75);
  size_t n = PutByte(out, 0, 0xF5);
  n += PutByte(out, n, 0x4D);
  n += PutInline(out, n, value);
  n += PutByte(out, n, kEnd);
  return n;
}

size_t WbxmlPutOptionPick(uint8_t* out, const char* onpick, const char* title, const char* id, const char* accesskey) {
  if (onpick == nullptr) return PutByte(out, 0, 0x75);
  size_t n = PutByte(out, 0, 0xF5);
  n += PutByte(out, n, kWmlAttrOnpick);
  n += PutInline(out, n, onpick);
  const struct {
    uint8_t token;
    const char* text;
  } rest[] = {{0x36, title}, {kWmlAttrId, id}, {0x76, accesskey}};
  for (const auto& a : rest) {
    if (a.text == nullptr) continue;
    n += PutByte(out, n, a.token);
    n += PutInline(out, n, a.text);
  }
  n += PutByte(out, n, kEnd);
  return n;
}

namespace {

const WmlToken* FindToken(const WmlToken* table, size_t n, uint8_t token) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].token == token) return &table[i];
  return nullptr;
}

void AppendCode(std::string* out, uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = '?';
  browserkit::AppendUtf8(out, c);
}

}  // namespace

bool WmlDeckAttributeNamed(const WmlDeckReader* r, WbxmlPos pos, const char* name, std::string* out) {
  if (r == nullptr || name == nullptr) return false;
  const WbxmlElement* e = r->reader.Element(pos);
  if (e == nullptr) return false;
  size_t nameLength = std::strlen(name);
  for (uint32_t k = 0; k < e->attributeCount; ++k) {
    const WbxmlAttribute* a = r->reader.Attribute(pos, k);
    if (a == nullptr) break;
    const char* prefix = "";
    if (a->token == 0) {
      if (a->name == nullptr || a->nameLength != nameLength || std::memcmp(a->name, name, nameLength) != 0) continue;
    } else {
      // The markup compiler's token for the name, else a WML start token
      // with its value prefix.
      const MarkupAttributeRow* row = MarkupAttributeLookup(name, nameLength);
      if (a->page != 0) continue;
      if (row == nullptr || row->token != a->token) {
        const WmlToken* t = FindToken(kWmlAttributeStarts, std::size(kWmlAttributeStarts), a->token);
        if (t == nullptr || std::strcmp(t->name, name) != 0) continue;
        prefix = t->value != nullptr ? t->value : "";
      }
    }
    if (out == nullptr) return true;
    out->assign(prefix);
    for (uint32_t i = 0; i < a->partCount; ++i) {
      const WbxmlPart* p = r->reader.AttributePart(a, i);
      if (p == nullptr) break;
      if (p->kind == WbxmlPartKind::kString) {
        out->append(reinterpret_cast<const char*>(p->data), p->length);
      } else if (p->kind == WbxmlPartKind::kEntity) {
        AppendCode(out, p->value);
      } else if (p->kind == WbxmlPartKind::kValueToken) {
        const WmlToken* v =
            p->page == 0 ? FindToken(kWmlAttributeValues, std::size(kWmlAttributeValues), p->token) : nullptr;
        if (v != nullptr) out->append(v->name);
      } else if (p->kind == WbxmlPartKind::kExtension) {
        AppendVariablePart(r, p, out);
      }
    }
    return true;
  }
  return false;
}

bool WmlDeckTagNamed(const WmlDeckReader* r, WbxmlPos pos, const char* name) {
  if (r == nullptr || name == nullptr) return false;
  const WbxmlElement* e = r->reader.Element(pos);
  if (e == nullptr) return false;
  size_t length = std::strlen(name);
  if (e->token == 0) return e->name != nullptr && e->nameLength == length && std::memcmp(e->name, name, length) == 0;
  if (e->page != 0) return false;
  for (const WmlToken& t : kWmlTags)
    if (std::strcmp(t.name, name) == 0) return t.token == e->token;
  const MarkupElementRow* row = MarkupTokenElementLookup(name, length);
  return row != nullptr && row->token != 0 && row->token == e->token;
}

bool WmlDeckMetaContent(const WmlDeckReader* r, const char* name, std::string* out) {
  if (r == nullptr || name == nullptr) return false;
  WbxmlPos head = WmlDeckFindHead(r);
  if (head == 0) return false;
  for (WbxmlPos m = r->reader.FirstChild(head); m != kWbxmlNoElement; m = r->reader.NextSibling(m)) {
    if (!WmlDeckTagNamed(r, m, "meta")) continue;
    std::string key;
    if (!WmlDeckAttributeNamed(r, m, "name", &key) && !WmlDeckAttributeNamed(r, m, "http-equiv", &key)) continue;
    if (strcasecmp(key.c_str(), name) != 0) continue;
    if (out != nullptr && !WmlDeckAttributeNamed(r, m, "content", out)) out->clear();
    return true;
  }
  return false;
}
