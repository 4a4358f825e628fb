/*
 * Turns an SI or SL push document into a plain struct by one of two routes. The compiled form is
 * walked with WbxmlReader and CompiledAttrs spells its tokens out as text; the XML form is read
 * into a libxml2 tree and flattened by XmlAttrs. Both routes end in the same list of Attr pairs,
 * so ApplySi and ApplySl hold the attribute rules once for either form. Packed dates become ISO
 * text on the way, which lets one date check serve both. The parsers fill a local struct and copy
 * it out only at success, so a refused document leaves *out untouched.
 */
#include "platform/browserkit/service_push.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/browserkit/service_push_tokens.h"
#include "platform/browserkit/wbxml_reader.h"

namespace {

using service_push_tokens::kSiAttrs;
using service_push_tokens::kSiTagIndication;
using service_push_tokens::kSiTagInfo;
using service_push_tokens::kSiTagSi;
using service_push_tokens::kSiValues;
using service_push_tokens::kSlAttrs;
using service_push_tokens::kSlTagSl;
using service_push_tokens::kSlValues;
using SiAttrStart = service_push_tokens::AttrStart;
using ValueToken = service_push_tokens::ValueToken;

// The table's size comes from its type, so the SI and SL tables share this lookup. Null means an
// unknown token, on which CompiledAttrs gives up.
template <size_t N>
const SiAttrStart* Start(const SiAttrStart (&table)[N], uint8_t token) {
  for (const SiAttrStart& a : table) {
    if (a.token == token) return &a;
  }
  return nullptr;
}

// A date in the opaque form: two decimal digits a byte, YYYYMMDDhhmmss,
// trailing zero bytes left out.
bool OpaqueDate(const uint8_t* p, uint32_t n, std::string* text) {
  // Seven bytes make a full date; a longer run would overflow `b` in the copy below.
  if (n == 0 || n > 7) return false;
  // The zeros stand in for the trailing bytes left out: hex 19 99 04 30 gives
  // "1999-04-30T00:00:00Z".
  uint8_t b[7] = {0, 0, 0, 0, 0, 0, 0};
  std::memcpy(b, p, n);
  std::string digits;
  for (uint8_t v : b) {
    // Each half of a byte must be a decimal digit, so 0x1A is refused.
    if ((v >> 4) > 9 || (v & 15) > 9) return false;
    digits.push_back(static_cast<char>('0' + (v >> 4)));
    digits.push_back(static_cast<char>('0' + (v & 15)));
  }
  *text = digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2) + "T" + digits.substr(8, 2) +
          ":" + digits.substr(10, 2) + ":" + digits.substr(12, 2) + "Z";
  return true;
}

// "YYYY-MM-DDThh:mm:ssZ" in seconds since 1970.
bool IsoDate(const std::string& s, int64_t* out) {
  int y, mo, d, h, mi, se;
  char t, z, tail;
  // "%2d" also takes a single digit, so a text with short fields and extra characters could still
  // be 20 long. `tail` then picks up the surplus as a ninth conversion and the count is no longer
  // 8.
  if (s.size() != 20 || std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c%c", &y, &mo, &d, &t, &h, &mi, &se, &z, &tail) != 8 ||
      t != 'T' || z != 'Z')
    return false;
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return false;
  // tm counts years from 1900 and months from 0, so April 1999 is 99 and 3. timegm reads the
  // fields as UTC, whatever the local time zone.
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = se;
  *out = static_cast<int64_t>(timegm(&tm));
  return true;
}

// Attribute name and value pairs of an element, as the handlers want them.
struct Attr {
  std::string name, value;
};

template <size_t N>
const char* ValueText(const ValueToken (&table)[N], uint8_t token) {
  for (const ValueToken& v : table) {
    if (v.token == token) return v.text;
  }
  return nullptr;
}

template <size_t N, size_t M>
bool CompiledAttrs(const WbxmlReader& r, WbxmlPos pos, const SiAttrStart (&table)[N], const ValueToken (&values)[M],
                   std::vector<Attr>* out) {
  const WbxmlElement* e = r.Element(pos);
  for (uint32_t i = 0; e && i < e->attributeCount; ++i) {
    const WbxmlAttribute* a = r.Attribute(pos, i);
    if (a == nullptr || a->page != 0) return false;
    const SiAttrStart* s = Start(table, a->token);
    if (s == nullptr) return false;
    Attr attr{s->name, s->prefix};
    // These names must stay the same as those ApplySi hands to IsoDate.
    const bool date = attr.name == "created" || attr.name == "si-expires";
    for (uint32_t k = 0; k < a->partCount; ++k) {
      const WbxmlPart* p = r.AttributePart(a, k);
      if (p == nullptr) return false;
      if (date) {
        // A date is one opaque part and nothing else, and OpaqueDate replaces the value instead of
        // adding to it.
        if (p->kind != WbxmlPartKind::kOpaque || a->partCount != 1 || !OpaqueDate(p->data, p->length, &attr.value))
          return false;
      } else if (p->kind == WbxmlPartKind::kString) {
        attr.value.append(reinterpret_cast<const char*>(p->data), p->length);
      } else if (p->kind == WbxmlPartKind::kValueToken && p->page == 0 && ValueText(values, p->token) != nullptr) {
        attr.value += ValueText(values, p->token);
      } else if (p->kind == WbxmlPartKind::kEntity && p->value < 0x80) {
        // Below 0x80 a character is one byte, the same in ASCII and UTF-8; a higher one would need
        // encoding and is refused.
        attr.value.push_back(static_cast<char>(p->value));
      } else {
        return false;
      }
      // Checked after each part, so a long list of parts cannot build up a huge value first.
      if (attr.value.size() > kServicePushTextMax) return false;
    }
    out->push_back(attr);
  }
  return true;
}

std::vector<Attr> XmlAttrs(xmlNode* n) {
  std::vector<Attr> out;
  for (xmlAttr* a = n->properties; a; a = a->next) {
    // libxml2 allocates this text, so it is copied and then freed. An attribute without content
    // gives null, which becomes an empty string.
    xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
    out.push_back({reinterpret_cast<const char*>(a->name), v ? reinterpret_cast<const char*>(v) : ""});
    xmlFree(v);
  }
  return out;
}

xmlDoc* ReadXml(const uint8_t* data, size_t length) {
  // The limit also keeps the length within the int that xmlReadMemory takes.
  if (length > 65536) return nullptr;
  return xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(length), nullptr, nullptr,
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

// Passes over the text and comment nodes that libxml2 keeps between elements. A null start, as
// from a root with no children, gives null.
xmlNode* FirstElement(xmlNode* n) {
  for (; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) return n;
  }
  return nullptr;
}

bool ApplySi(const std::vector<Attr>& attrs, SiDocument* si) {
  bool action = false;
  for (const Attr& a : attrs) {
    if (a.name == "action") {
      // The index is cast to SiAction, so this order must follow the enum: "signal-high" is at 3,
      // which is kSignalHigh.
      static const char* const kNames[] = {"signal-none", "signal-low", "signal-medium", "signal-high", "delete"};
      bool known = false;
      for (int i = 0; i < 5; ++i) {
        if (a.value == kNames[i]) si->action = static_cast<SiAction>(i), known = true;
      }
      // A second action is refused; with none, the struct's default stays.
      if (!known || action) return false;
      action = true;
    } else if (a.name == "href") {
      si->href = a.value;
    } else if (a.name == "si-id") {
      si->siId = a.value;
    } else if (a.name == "created" || a.name == "si-expires") {
      if (!IsoDate(a.value, a.name == "created" ? &si->created : &si->expires)) return false;
    } else if (a.name != "class") {
      // "class" is accepted but not stored, while a name that has no branch here refuses the
      // document.
      return false;
    }
    if (a.value.size() > kServicePushTextMax) return false;
  }
  return true;
}

bool ApplySl(const std::vector<Attr>& attrs, SlDocument* sl) {
  bool href = false;
  for (const Attr& a : attrs) {
    if (a.name == "action") {
      if (a.value == "execute-low") sl->urgency = 'L';
      else if (a.value == "execute-high") sl->urgency = 'H';
      else if (a.value == "cache") sl->urgency = 'C';
      else return false;
    } else if (a.name == "href") {
      sl->href = a.value;
      href = true;
    } else {
      return false;
    }
    if (a.value.size() > kServicePushTextMax) return false;
  }
  // The action may be missing, which leaves 'L', but there must be an href and it must not be
  // empty.
  return href && !sl->href.empty();
}

}  // namespace

bool SiParse(const uint8_t* data, size_t length, bool compiled, SiDocument* out) {
  SiDocument si;
  if (compiled) {
    WbxmlReader r;
    if (r.Open(data, length) != WbxmlStatus::kOk) return false;
    const WbxmlPos root = r.Root();
    if (!r.TagIs(root, 0, kSiTagSi)) return false;
    WbxmlPos ind = kWbxmlNoElement;
    for (WbxmlPos c = r.FirstChild(root); c != kWbxmlNoElement; c = r.NextSibling(c)) {
      // A second indication fails this test, is not an info element either, and so refuses the
      // document. Info elements are allowed but their content is not read.
      if (r.TagIs(c, 0, kSiTagIndication) && ind == kWbxmlNoElement) ind = c;
      else if (!r.TagIs(c, 0, kSiTagInfo)) return false;
    }
    if (ind == kWbxmlNoElement) return false;
    std::vector<Attr> attrs;
    if (!CompiledAttrs(r, ind, kSiAttrs, kSiValues, &attrs) || !ApplySi(attrs, &si)) return false;
    for (const WbxmlPart* p = r.FirstContent(ind); p; p = r.NextContent(p)) {
      if (p->kind == WbxmlPartKind::kString) si.text.append(reinterpret_cast<const char*>(p->data), p->length);
      else if (p->kind == WbxmlPartKind::kEntity && p->value < 0x80) si.text.push_back(static_cast<char>(p->value));
      else return false;
      if (si.text.size() > kServicePushTextMax) return false;
    }
  } else {
    xmlDoc* doc = ReadXml(data, length);
    if (doc == nullptr) return false;
    xmlNode* root = xmlDocGetRootElement(doc);
    xmlNode* ind = root ? FirstElement(root->children) : nullptr;
    // The order of the tests matters: names are read only from nodes known to exist, and
    // attributes only from the right element.
    bool ok = root && std::strcmp(reinterpret_cast<const char*>(root->name), "si") == 0 && ind &&
              std::strcmp(reinterpret_cast<const char*>(ind->name), "indication") == 0 && ApplySi(XmlAttrs(ind), &si);
    if (ok) {
      xmlChar* text = xmlNodeGetContent(ind);
      si.text = text ? reinterpret_cast<const char*>(text) : "";
      xmlFree(text);
      ok = si.text.size() <= kServicePushTextMax;
    }
    // `si` holds copies by now, so the tree can go before either return.
    xmlFreeDoc(doc);
    if (!ok) return false;
  }
  *out = si;
  return true;
}

bool SlParse(const uint8_t* data, size_t length, bool compiled, SlDocument* out) {
  SlDocument sl;
  if (compiled) {
    WbxmlReader r;
    if (r.Open(data, length) != WbxmlStatus::kOk) return false;
    const WbxmlPos root = r.Root();
    std::vector<Attr> attrs;
    // An SL carries its attributes on the root itself, so a child element refuses it.
    if (!r.TagIs(root, 0, kSlTagSl) || r.FirstChild(root) != kWbxmlNoElement ||
        !CompiledAttrs(r, root, kSlAttrs, kSlValues, &attrs) || !ApplySl(attrs, &sl))
      return false;
  } else {
    xmlDoc* doc = ReadXml(data, length);
    if (doc == nullptr) return false;
    xmlNode* root = xmlDocGetRootElement(doc);
    const bool ok =
        root && std::strcmp(reinterpret_cast<const char*>(root->name), "sl") == 0 && ApplySl(XmlAttrs(root), &sl);
    xmlFreeDoc(doc);
    if (!ok) return false;
  }
  *out = sl;
  return true;
}
