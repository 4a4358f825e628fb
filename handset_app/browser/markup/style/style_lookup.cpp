#include "handset_app/browser/markup/style/style_lookup.h"

#include <cstring>
#include <string>

#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/markup/tables/markup_tables.h"

namespace {

// The ids 1 to 64 that fall back on an attribute.
constexpr int kColor = 6;
constexpr int kWidth = 19;
constexpr int kHeight = 20;
constexpr int kVerticalAlign = 39;
constexpr int kLastPlainProperty = 64;

HZN32MID NewCountedText(const std::string& text) {
  HZN32MID mid = DocMemAllocMID(static_cast<uint32_t>(text.size() + 1));
  if (mid == kNoMID) return kNoMID;
  char* data = static_cast<char*>(HZN32GetMIDData(mid));
  std::memcpy(data, text.c_str(), text.size() + 1);
  return mid;
}

bool AttributeText(const WmlDeckReader* page, WbxmlPos element, const char* name, std::string* out) {
  return WmlDeckAttributeNamed(page, element, name, out);
}

struct Walk {
  const StyleContext* context;
};

CssDocument Document(const Walk* walk) {
  CssDocument d;
  d.context = const_cast<Walk*>(walk);
  d.parent = [](void* c, uint32_t e) -> uint32_t {
    const WmlDeckReader* page = static_cast<Walk*>(c)->context->page;
    return page->reader.Parent(e);
  };
  d.tagName = [](void* c, uint32_t e, std::string* name) {
    return StyleElementTagName(static_cast<Walk*>(c)->context->page, e, name);
  };
  d.attribute = [](void* c, uint32_t e, const char* name, int id, std::string* value) {
    const StyleContext* context = static_cast<Walk*>(c)->context;
    if (context->getElementAttr == nullptr) return false;
    // vertical-align is written as valign in markup.
    if (id == kVerticalAlign) name = "valign";
    HZN32MID mid = context->getElementAttr(e, name, id, context->page);
    if (mid == kNoMID) return false;
    uint32_t size = HZN32GetMIDSize(mid);
    const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
    value->assign(data, size > 0 ? strnlen(data, size) : 0);
    DocMemDecUseCount(mid);
    return true;
  };
  return d;
}

}  // namespace

bool StyleElementTagName(const WmlDeckReader* page, WbxmlPos element, std::string* name) {
  if (page == nullptr || name == nullptr) return false;
  const WbxmlElement* e = page->reader.Element(element);
  if (e == nullptr) return false;
  if (e->token == 0) {
    if (e->name == nullptr) return false;
    name->assign(reinterpret_cast<const char*>(e->name), e->nameLength);
    for (char& ch : *name)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return true;
  }
  if (e->page != 0) return false;
  const char* n = MarkupElementNameOfToken(e->token);
  if (n == nullptr) return false;
  *name = n;
  return true;
}

HZN32MID StyleGetElementAttr(WbxmlPos element, const char* name, int property, const WmlDeckReader* reader) {
  if (element == kWbxmlNoElement || reader == nullptr || name == nullptr) return kNoMID;
  if (property >= 1 && property <= kLastPlainProperty && property != kColor && property != kWidth &&
      property != kHeight && property != kVerticalAlign)
    return kNoMID;
  std::string value;
  if (!AttributeText(reader, element, name, &value)) return kNoMID;
  return NewCountedText(value);
}

HZN32MID StyleLookupValue(const StyleContext* context, WbxmlPos element, int property) {
  if (context == nullptr || context->page == nullptr || element == kWbxmlNoElement) return kNoMID;
  if (context->page->reader.Element(element) == nullptr) return kNoMID;
  Walk walk{context};
  CssDocument doc = Document(&walk);
  static const CssCollection kNoSheets;
  const CssCollection& sheets = context->sheets != nullptr ? *context->sheets : kNoSheets;
  std::string value;
  if (!sheets.Lookup(doc, element, property, &value)) return kNoMID;
  return NewCountedText(value);
}
