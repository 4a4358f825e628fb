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

constexpr uint8_t kExtInline0 = 0x40;
constexpr uint8_t kExtTable0 = 0x80;

template <size_t n>
const WmlToken* Find(const WmlToken (&table)[n], uint8_t token) {
  for (const WmlToken& t : table) {
    if (t.token == token) return &t;
  }
  return nullptr;
}

void AppendUtf8(std::string* out, uint32_t code) { browserkit::AppendUtf8(out, code); }

// ---- Neighbour entries ----

int EventIndex(const std::string& type) {
  if (type == "onenterforward") return kEventOnEnterForward;
  if (type == "onenterbackward") return kEventOnEnterBackward;
  if (type == "ontimer") return kEventOnTimer;
  return 0;
}

// Fills the slots of one element (a card or the template): its event
// attributes stand for themselves, then its onevent children.
void Collect(const WmlDeck& d, WbxmlPos element, uint32_t* table) {
  if (element == 0) return;
  const char* const attributes[] = {"onenterforward", "onenterbackward", "ontimer"};
  for (const char* a : attributes) {
    int index = EventIndex(a);
    if (table[index] == 0 && d.Attribute(element, a, nullptr)) table[index] = element;
  }
  for (WbxmlPos child : d.Children(element)) {
    std::string type;
    if (!d.TagIs(child, "onevent") || !d.Attribute(child, "type", &type)) continue;
    int index = EventIndex(type);
    if (index != 0 && table[index] == 0) table[index] = child;
  }
}

uint32_t EventTableCollect(HZN32MID, HZN32MID deck, uint32_t card, uint32_t* table) {
  WmlDeck d;
  if (!d.Open(deck) || card == 0 || table == nullptr) return 0;
  Collect(d, card, table);
  Collect(d, d.Child(d.Root(), "template"), table);
  WbxmlPos timer = d.Child(card, "timer");
  if (timer != 0) return timer;
  WbxmlPos refresh = 0;
  std::string content;
  return d.Meta("refresh", &content, &refresh) ? refresh : 0u;
}

const char* EventAttribute(int index) {
  switch (index) {
    case kEventOnEnterForward: return "onenterforward";
    case kEventOnEnterBackward: return "onenterbackward";
    case kEventOnTimer: return "ontimer";
    default: return nullptr;
  }
}

// A card event's task: a go runs (its href resolved against the page's
// base), other tasks are left to the navigation layer.
int FireEvent(HZN32MID iMID, int index) {
  if (iMID == kNoMID || index < 0 || index >= kEventTableSize) return 0;
  const InteractionActivation& a = WI(iMID)->activation;
  HZN32MID table = a.eventTable.get();
  HZN32MID deckMID = a.currentDocumentMID.get();
  if (table == kNoMID || deckMID == kNoMID) return 0;
  uint32_t slot = static_cast<const uint32_t*>(HZN32GetMIDData(table))[index];
  if (slot == 0) return 0;
  std::string href;
  {
    WmlDeck d;
    if (!d.Open(deckMID)) return 0;
    if (d.TagIs(slot, "onevent")) {
      WbxmlPos go = d.Child(slot, "go");
      if (go == 0 || !d.Attribute(go, "href", &href)) return 0;
    } else {
      const char* attribute = EventAttribute(index);
      if (attribute == nullptr || !d.Attribute(slot, attribute, &href)) return 0;
    }
  }
  HZN32MID baseMID = WI(iMID)->activation.baseUrl ? WI(iMID)->activation.baseUrl.get() : InteractionGetUrlMID(iMID);
  std::string base = baseMID != kNoMID ? static_cast<const char*>(HZN32GetMIDData(baseMID)) : "";
  std::vector<char> out(base.size() + href.size() + 64);
  long length = UrlResolve(base.c_str(), href.c_str(), out.data(), out.size());
  if (length < 0 || static_cast<size_t>(length) >= out.size()) return 0;
  // Only a built-in page's own tasks reach the built-in addresses.
  HZN32MID shown = InteractionGetEffectiveUrlMID(iMID);
  const char* shownUrl = shown != kNoMID ? static_cast<const char*>(HZN32GetMIDData(shown)) : nullptr;
  const uint8_t flags =
      shownUrl != nullptr && browser_Neighbours().UrlIsBuiltInScheme(shownUrl) ? kRequestFlagInternalAccess : 0;
  InteractionGoFlagged(iMID, out.data(), kNoMID, 0, flags);
  return 1;
}

HZN32MID ElementSetvars(HZN32MID deck, uint32_t element) {
  std::string names;
  {
    WmlDeck d;
    if (!d.Open(deck) || element == 0) return kNoMID;
    std::vector<WbxmlPos> work{element};
    while (!work.empty()) {
      WbxmlPos at = work.back();
      work.pop_back();
      for (WbxmlPos child : d.Children(at)) {
        std::string name;
        if (d.TagIs(child, "setvar") && d.Attribute(child, "name", &name)) {
          names += name;
          names += '\0';
        }
        work.push_back(child);
      }
    }
  }
  if (names.empty()) return kNoMID;
  HZN32MID list = HZN32AllocMID(static_cast<uint32_t>(names.size()), 0);
  if (list != kNoMID) std::memcpy(HZN32GetMIDData(list), names.data(), names.size());
  return list;
}

}  // namespace

bool WmlDeck::Open(HZN32MID deck) {
  if (deck == kNoMID) return false;
  return reader_.Open(static_cast<const uint8_t*>(HZN32GetMIDData(deck)), HZN32GetMIDSize(deck)) == WbxmlStatus::kOk;
}

std::string WmlDeck::Tag(WbxmlPos pos) const {
  const WbxmlElement* e = reader_.Element(pos);
  if (e == nullptr) return std::string();
  if (e->token == 0) return e->name != nullptr ? std::string(reinterpret_cast<const char*>(e->name), e->nameLength) : "";
  if (e->page != 0) return std::string();
  const WmlToken* t = Find(kWmlTags, e->token);
  return t != nullptr ? t->name : std::string();
}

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
      const WmlToken* t = a->page == 0 ? Find(kWmlAttributeStarts, a->token) : nullptr;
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
        case WbxmlPartKind::kExtension: {
          // Variables: escaped (0), unescaped (1) or as they are (2),
          // named inline or by a string table offset.
          std::string variable;
          int kind = 0;
          if (part->token >= kExtInline0 && part->token <= kExtInline0 + 2 && part->data != nullptr) {
            kind = part->token - kExtInline0;
            variable.assign(reinterpret_cast<const char*>(part->data), part->length);
          } else if (part->token >= kExtTable0 && part->token <= kExtTable0 + 2) {
            kind = part->token - kExtTable0;
            uint32_t length = 0;
            const uint8_t* named = reader_.TableString(part->value, &length);
            if (named == nullptr) break;
            variable.assign(reinterpret_cast<const char*>(named), length);
          } else {
            break;
          }
          const char* suffix = kind == 0 ? ":escape" : kind == 1 ? ":unesc" : "";
          text += "$(" + variable + suffix + ")";
          break;
        }
        default:
          break;
      }
    }
    *value = text;
    return true;
  }
  return false;
}

std::vector<WbxmlPos> WmlDeck::Children(WbxmlPos pos) const {
  std::vector<WbxmlPos> out;
  for (WbxmlPos c = reader_.FirstChild(pos); c != kWbxmlNoElement; c = reader_.NextSibling(c)) out.push_back(c);
  return out;
}

std::string WmlDeck::Text(WbxmlPos pos, const std::vector<std::string>& skip) const {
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
      if (!skipped) out += Text(p->value, skip);
    }
  }
  return out;
}

WbxmlPos WmlDeck::Child(WbxmlPos pos, const char* tag) const {
  if (pos == kWbxmlNoElement) return kWbxmlNoElement;
  for (WbxmlPos c = reader_.FirstChild(pos); c != kWbxmlNoElement; c = reader_.NextSibling(c)) {
    if (TagIs(c, tag)) return c;
  }
  return kWbxmlNoElement;
}

WbxmlPos WmlDeck::NextNamed(WbxmlPos pos, const char* tag) const {
  for (WbxmlPos c = reader_.NextSibling(pos); c != kWbxmlNoElement; c = reader_.NextSibling(c)) {
    if (TagIs(c, tag)) return c;
  }
  return kWbxmlNoElement;
}

bool WmlDeck::Meta(const char* name, std::string* content, WbxmlPos* pos) const {
  WbxmlPos head = Child(Root(), "head");
  for (WbxmlPos m : Children(head)) {
    if (!TagIs(m, "meta")) continue;
    std::string key;
    if (!Attribute(m, "name", &key) && !Attribute(m, "http-equiv", &key)) continue;
    if (strcasecmp(key.c_str(), name) != 0) continue;
    if (!Attribute(m, "content", content)) content->clear();
    if (pos != nullptr) *pos = m;
    return true;
  }
  return false;
}

void WmlDeckInstall() {
  BrowserNeighbours n = browser_Neighbours();
  n.EventTableCollect = EventTableCollect;
  n.InteractionFireEvent = FireEvent;
  n.DeckElementSetvars = ElementSetvars;
  browser_InstallNeighbours(n);
}
