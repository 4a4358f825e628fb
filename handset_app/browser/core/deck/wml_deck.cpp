/*
 * Reads a binary-encoded WML deck and gives callers tag names, attribute values and text as plain
 * strings. Open hands the deck's bytes to reader_, and the other methods then query that reader by
 * element position. Numeric codes become names through the WML token tables, while names spelled
 * out in the deck are taken as they stand. Variables are not resolved here: they come out as
 * $(name) references inside the returned text.
 */
#include "handset_app/browser/core/deck/wml_deck.h"

#include <strings.h>

#include <cstring>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_tokens.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/wml/binding.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "platform/browserkit/url_resolve.h"
#include "platform/browserkit/utf8.h"

namespace {

// Each base is the first of three consecutive codes, and the distance from the base gives the
// escaping kind, 0 to 2.
constexpr uint8_t kExtInline0 = 0x40;
constexpr uint8_t kExtTable0 = 0x80;

// Linear scan that returns a pointer into the table itself, or nullptr for an unlisted token; if a
// token is listed twice, the first entry wins.
template <size_t n>
const WmlToken* Find(const WmlToken (&table)[n], uint8_t token) {
  for (const WmlToken& t : table) {
    if (t.token == token) return &t;
  }
  return nullptr;
}

void AppendUtf8(std::string* out, uint32_t code) { browserkit::AppendUtf8(out, code); }

}  // namespace

bool WmlDeck::Open(HZN32MID deck) {
  if (deck == kNoMID) return false;
  return reader_.Open(static_cast<const uint8_t*>(HZN32GetMIDData(deck)), HZN32GetMIDSize(deck)) == WbxmlStatus::kOk;
}

// An empty result covers a missing element, a code page other than 0 and an unlisted token alike.
// Token 0 marks a name spelled out in the deck, copied by its length.
std::string WmlDeck::Tag(WbxmlPos pos) const {
  const WbxmlElement* e = reader_.Element(pos);
  if (e == nullptr) return std::string();
  if (e->token == 0) return e->name != nullptr ? std::string(reinterpret_cast<const char*>(e->name), e->nameLength) : "";
  if (e->page != 0) return std::string();
  const WmlToken* t = Find(kWmlTags, e->token);
  return t != nullptr ? t->name : std::string();
}

// The first attribute with a matching name wins. Passing a null value makes this a pure presence
// test, and value is left untouched when the result is false.
bool WmlDeck::Attribute(WbxmlPos pos, const char* name, std::string* value) const {
  const WbxmlElement* e = reader_.Element(pos);
  if (e == nullptr || name == nullptr) return false;
  for (uint32_t k = 0; k < e->attributeCount; ++k) {
    const WbxmlAttribute* a = reader_.Attribute(pos, k);
    if (a == nullptr) break;
    std::string start;
    std::string text;
    if (a->token == 0) {
      start.assign(reinterpret_cast<const char*>(a->name), a->nameLength);
    } else {
      // A start token can stand for a name plus the beginning of its value. If its entry holds
      // "ac" as value and a string part "cept" follows, the result is "accept".
      const WmlToken* t = a->page == 0 ? Find(kWmlAttributeStarts, a->token) : nullptr;
      // An unrecognised start is passed over so that later attributes can still match.
      if (t == nullptr) continue;
      start = t->name;
      text = t->value;
    }
    if (start != name) continue;
    if (value == nullptr) return true;
    for (uint32_t p = 0; p < a->partCount; ++p) {
      const WbxmlPart* part = reader_.AttributePart(a, p);
      if (part == nullptr) break;
      switch (part->kind) {
        case WbxmlPartKind::kString:
          text.append(reinterpret_cast<const char*>(part->data), part->length);
          break;
        case WbxmlPartKind::kEntity:
          AppendUtf8(&text, part->value);
          break;
        case WbxmlPartKind::kValueToken: {
          const WmlToken* v = part->page == 0 ? Find(kWmlAttributeValues, part->token) : nullptr;
          if (v != nullptr) text += v->name;
          break;
        }
        case WbxmlPartKind::kExtension:
          text += VariableReference(part);
          break;
        default:
          break;
      }
    }
    *value = text;
    return true;
  }
  return false;
}

// Variables: escaped (0), unescaped (1) or as they are (2), named inline
// or by a string table offset.
std::string WmlDeck::VariableReference(const WbxmlPart* part) const {
  std::string variable;
  int kind = 0;
  // Here the name travels in the part itself. Token 0x41 gives kind 1, so the data "user" becomes
  // "$(user:unesc)".
  if (part->token >= kExtInline0 && part->token <= kExtInline0 + 2 && part->data != nullptr) {
    kind = part->token - kExtInline0;
    variable.assign(reinterpret_cast<const char*>(part->data), part->length);
  } else if (part->token >= kExtTable0 && part->token <= kExtTable0 + 2) {
    kind = part->token - kExtTable0;
    uint32_t length = 0;
    // In this form value is an offset into the string table. Token 0x82 gives kind 2, which adds
    // no suffix.
    const uint8_t* named = reader_.TableString(part->value, &length);
    if (named == nullptr) return std::string();
    variable.assign(reinterpret_cast<const char*>(named), length);
  } else {
    return std::string();
  }
  const char* suffix = kind == 0 ? ":escape" : kind == 1 ? ":unesc" : "";
  return "$(" + variable + suffix + ")";
}

// Direct child elements only, in document order. Meta passes kWbxmlNoElement when there is no
// head, so this relies on the reader to report no children for it.
std::vector<WbxmlPos> WmlDeck::Children(WbxmlPos pos) const {
  std::vector<WbxmlPos> out;
  for (WbxmlPos c = reader_.FirstChild(pos); c != kWbxmlNoElement; c = reader_.NextSibling(c)) out.push_back(c);
  return out;
}

// Walks the content depth first, and a skipped tag drops its whole subtree. With "Hello ", an
// element b holding "big ", then "world", skipping b gives "Hello world". Variable references are
// dropped unless variables is true.
std::string WmlDeck::Text(WbxmlPos pos, const std::vector<std::string>& skip, bool variables) const {
  std::string out;
  if (pos == kWbxmlNoElement) return out;
  for (const WbxmlPart* p = reader_.FirstContent(pos); p != nullptr; p = reader_.NextContent(p)) {
    if (p->kind == WbxmlPartKind::kString) {
      out.append(reinterpret_cast<const char*>(p->data), p->length);
    } else if (p->kind == WbxmlPartKind::kEntity) {
      AppendUtf8(&out, p->value);
    } else if (p->kind == WbxmlPartKind::kElement) {
      bool skipped = false;
      for (const std::string& tag : skip) skipped = skipped || TagIs(p->value, tag.c_str());
      if (!skipped) out += Text(p->value, skip, variables);
    } else if (p->kind == WbxmlPartKind::kExtension && variables) {
      out += VariableReference(p);
    }
  }
  return out;
}

// Unlike the skip list of Text, a stop ends the whole walk, so nothing after it is collected.
// Variable references are left out.
std::string WmlDeck::LeadingText(WbxmlPos pos, const std::vector<std::string>& stops) const {
  std::string out;
  LeadingTextInto(pos, stops, &out);
  return out;
}

// False once a stop element was met.
bool WmlDeck::LeadingTextInto(WbxmlPos pos, const std::vector<std::string>& stops, std::string* out) const {
  if (pos == kWbxmlNoElement) return true;
  for (const WbxmlPart* p = reader_.FirstContent(pos); p != nullptr; p = reader_.NextContent(p)) {
    if (p->kind == WbxmlPartKind::kString) {
      out->append(reinterpret_cast<const char*>(p->data), p->length);
    } else if (p->kind == WbxmlPartKind::kEntity) {
      AppendUtf8(out, p->value);
    } else if (p->kind == WbxmlPartKind::kElement) {
      for (const std::string& tag : stops) {
        if (TagIs(p->value, tag.c_str())) return false;
      }
      // The false result must pass up through every level; otherwise an outer element would go on
      // adding text that follows a nested stop.
      if (!LeadingTextInto(p->value, stops, out)) return false;
    }
  }
  return true;
}

WbxmlPos WmlDeck::Child(WbxmlPos pos, const char* tag) const {
  if (pos == kWbxmlNoElement) return kWbxmlNoElement;
  for (WbxmlPos c = reader_.FirstChild(pos); c != kWbxmlNoElement; c = reader_.NextSibling(c)) {
    if (TagIs(c, tag)) return c;
  }
  return kWbxmlNoElement;
}

// Starts after pos, so calling Child once and then this repeatedly visits each sibling with that
// tag once.
WbxmlPos WmlDeck::NextNamed(WbxmlPos pos, const char* tag) const {
  for (WbxmlPos c = reader_.NextSibling(pos); c != kWbxmlNoElement; c = reader_.NextSibling(c)) {
    if (TagIs(c, tag)) return c;
  }
  return kWbxmlNoElement;
}

// The outputs are written only on a match. The content pointer must not be null, because it is
// cleared when the attribute is absent.
bool WmlDeck::Meta(const char* name, std::string* content, WbxmlPos* pos) const {
  WbxmlPos head = Child(Root(), "head");
  for (WbxmlPos m : Children(head)) {
    if (!TagIs(m, "meta")) continue;
    std::string key;
    // The http-equiv key is consulted only when the element has no name attribute.
    if (!Attribute(m, "name", &key) && !Attribute(m, "http-equiv", &key)) continue;
    if (strcasecmp(key.c_str(), name) != 0) continue;
    // A matching meta without content still counts as found, with an empty string replacing
    // whatever the caller had there.
    if (!Attribute(m, "content", content)) content->clear();
    if (pos != nullptr) *pos = m;
    return true;
  }
  return false;
}
