/*
 * Turns WBXML bytes into a tree of ProvNode values. ProvDocumentRead opens the reader and checks
 * the root, then ReadChildren walks down recursively, taking names from TagName and attributes
 * from Attributes. Both resolve tokens through ProvTokenText, while literal names come straight
 * from the reader. The tree holds its own strings, so it does not depend on the input bytes
 * afterwards.
 */
#include "handset_app/browser/net/provisioning/prov_document.h"

#include <cstring>

#include "handset_app/browser/net/provisioning/prov_code_pages.h"
#include "platform/browserkit/utf8.h"
#include "platform/browserkit/wbxml_reader.h"

const ProvCodePageMap wapprovisioningdocTagsMaps[2] = {kProvTagMaps[0], kProvTagMaps[1]};
const ProvCodePageMap wapprovisioningdocAttrsMaps[2] = {kProvAttrMaps[0], kProvAttrMaps[1]};

namespace {

static_assert(sizeof kProvTagPage0 / sizeof kProvTagPage0[0] == 3, "tag page 0");
static_assert(sizeof kProvTagPage1 / sizeof kProvTagPage1[0] == 2, "tag page 1");

// Characteristics nest a few levels; deeper elements are ignored.
constexpr int kDeepest = 8;
// A value longer than this is not a provisioning value.
constexpr size_t kLongestValue = 4096;

// An unknown token gives an empty name, which matches no tag, so the element is skipped.
std::string TagName(const WbxmlReader& r, const WbxmlElement* e) {
  if (e->token == 0) return std::string(reinterpret_cast<const char*>(e->name), e->nameLength);
  const char* text = ProvTokenText(wapprovisioningdocTagsMaps, e->page, e->token);
  return text != nullptr ? text : std::string();
}

struct Attr {
  std::string name, value;
};

// The attributes of an element; one that names an unknown token or carries
// a part that is not text is left out.
std::vector<Attr> Attributes(const WbxmlReader& r, WbxmlPos pos) {
  std::vector<Attr> out;
  const WbxmlElement* e = r.Element(pos);
  for (uint32_t i = 0; e != nullptr && i < e->attributeCount; ++i) {
    const WbxmlAttribute* a = r.Attribute(pos, i);
    if (a == nullptr) continue;
    Attr attr;
    if (a->token == 0) {
      attr.name.assign(reinterpret_cast<const char*>(a->name), a->nameLength);
    } else {
      const char* start = ProvTokenText(wapprovisioningdocAttrsMaps, a->page, a->token);
      if (start == nullptr) continue;
      // A start text may carry the beginning of the value: "name=NAPID" gives the name "name" and
      // the value "NAPID", and the parts that follow are appended to it.
      const char* eq = std::strchr(start, '=');
      attr.name.assign(start, eq != nullptr ? static_cast<size_t>(eq - start) : std::strlen(start));
      if (eq != nullptr) attr.value = eq + 1;
    }
    bool ok = true;
    for (uint32_t k = 0; ok && k < a->partCount; ++k) {
      const WbxmlPart* p = r.AttributePart(a, k);
      if (p == nullptr) ok = false;
      else if (p->kind == WbxmlPartKind::kString) attr.value.append(reinterpret_cast<const char*>(p->data), p->length);
      else if (p->kind == WbxmlPartKind::kEntity && p->value != 0) browserkit::AppendUtf8(&attr.value, p->value);
      else if (p->kind == WbxmlPartKind::kValueToken) {
        const char* text = ProvTokenText(wapprovisioningdocAttrsMaps, p->page, p->token);
        if (text == nullptr) ok = false;
        else attr.value += text;
      } else {
        ok = false;
      }
      // Tested after each part, so an oversized value stops growing and its attribute is dropped.
      if (attr.value.size() > kLongestValue) ok = false;
    }
    // A value ends at a NUL, as the settings keep it.
    size_t nul = attr.value.find('\0');
    if (nul != std::string::npos) attr.value.resize(nul);
    if (ok) out.push_back(attr);
  }
  return out;
}

void ReadChildren(const WbxmlReader& r, WbxmlPos parent, ProvNode* into, int depth) {
  // The root's children are read at depth 0, so depths 0 to 8 are read; a characteristic found at
  // depth 8 is kept without children.
  if (depth > kDeepest) return;
  for (WbxmlPos c = r.FirstChild(parent); c != kWbxmlNoElement; c = r.NextSibling(c)) {
    const WbxmlElement* e = r.Element(c);
    if (e == nullptr) continue;
    const std::string tag = TagName(r, e);
    ProvNode node;
    if (tag == "characteristic") {
      node.characteristic = true;
      for (const Attr& a : Attributes(r, c)) {
        // A repeated attribute overwrites, so the last one counts.
        if (a.name == "type") node.type = a.value;
      }
      ReadChildren(r, c, &node, depth + 1);
    } else if (tag == "parm") {
      // hasValue keeps an empty value apart from a missing one, which the mapping needs: a flag
      // parameter must have none.
      for (const Attr& a : Attributes(r, c)) {
        if (a.name == "name") node.name = a.value;
        else if (a.name == "value") node.value = a.value, node.hasValue = true;
      }
    } else {
      // An unknown element is left out with everything below it.
      continue;
    }
    into->children.push_back(std::move(node));
  }
}

}  // namespace

const char* ProvTokenText(const ProvCodePageMap* maps, uint8_t page, uint8_t token) {
  // Both page maps are searched, so maps must point to two entries.
  for (int m = 0; m < 2; ++m) {
    if (maps[m].page != page) continue;
    for (uint16_t i = 0; i < maps[m].maxIdx; ++i) {
      if (maps[m].table[i].token == token) return maps[m].table[i].text;
    }
  }
  return nullptr;
}

bool ProvDocumentRead(const uint8_t* data, size_t length, ProvNode* root) {
  *root = ProvNode{};
  WbxmlReader r;
  if (data == nullptr || r.Open(data, length) != WbxmlStatus::kOk) return false;
  const WbxmlPos top = r.Root();
  const WbxmlElement* e = r.Element(top);
  if (e == nullptr || TagName(r, e) != "wap-provisioningdoc") return false;
  for (const Attr& a : Attributes(r, top)) {
    // "1.0" passes; "2.0" and a bare "1" fail, and a document without the attribute is accepted.
    if (a.name == "version" && a.value.compare(0, 2, "1.") != 0) return false;
  }
  ReadChildren(r, top, root, 0);
  return true;
}
