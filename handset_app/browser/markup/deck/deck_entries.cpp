// The neighbour table's plain deck queries over the compiled deck's
// handle: each opens the deck, keeping variable references as text (the
// interaction layer substitutes with its own variables), answers, and
// closes it before anything is allocated.
#include <strings.h>

#include <string>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/markup/deck/deck_queries.h"

namespace {

bool Open(HZN32MID deck, WmlDeckReader* r) {
  if (deck == kNoMID) return false;
  if (WmlDeckOpen(static_cast<const uint8_t*>(HZN32GetMIDData(deck)), HZN32GetMIDSize(deck), r) == 0) return false;
  WmlDeckOpenKeepReferences(r);
  return true;
}

uint32_t RootElement(HZN32MID deck) {
  WmlDeckReader r;
  return Open(deck, &r) ? r.reader.Root() : 0u;
}

uint32_t NextCardFrom(const WmlDeckReader& r, WbxmlPos c) {
  for (; c != kWbxmlNoElement; c = r.reader.NextSibling(c))
    if (r.reader.TagIs(c, 0, kWmlTokenCard)) return c;
  return 0;
}

uint32_t FirstCard(HZN32MID deck) {
  WmlDeckReader r;
  return Open(deck, &r) ? NextCardFrom(r, r.reader.FirstChild(r.reader.Root())) : 0u;
}

uint32_t NextCard(HZN32MID deck, uint32_t card) {
  WmlDeckReader r;
  if (card == 0 || !Open(deck, &r) || r.reader.Element(card) == nullptr) return 0;
  return NextCardFrom(r, r.reader.NextSibling(card));
}

int TagIs(HZN32MID deck, uint32_t element, const char* tag) {
  WmlDeckReader r;
  return element != 0 && Open(deck, &r) && WmlDeckTagNamed(&r, element, tag) ? 1 : 0;
}

HZN32MID AttributeText(HZN32MID deck, uint32_t element, const char* name) {
  std::string value;
  {
    WmlDeckReader r;
    if (element == 0 || !Open(deck, &r) || !WmlDeckAttributeNamed(&r, element, name, &value)) return kNoMID;
  }
  return MemNewStringMID(value.c_str());
}

HZN32MID MetaText(HZN32MID deck, const char* name) {
  std::string value;
  {
    WmlDeckReader r;
    if (!Open(deck, &r) || !WmlDeckMetaContent(&r, name, &value)) return kNoMID;
  }
  return MemNewStringMID(value.c_str());
}

constexpr size_t kTitleMaxBytes = 256;

// A card's title: its "title" attribute, else the template's, else the
// text of the deck's title element (under the root or in its head), as a
// page converted from HTML has it.
std::string Title(const WmlDeck& d, uint32_t card) {
  std::string title;
  if (card != 0 && d.Attribute(card, "title", &title) && !title.empty()) return title;
  const WbxmlPos shared = d.Child(d.Root(), "template");
  if (shared != kWbxmlNoElement && d.Attribute(shared, "title", &title) && !title.empty()) return title;
  WbxmlPos element = d.Child(d.Root(), "title");
  if (element == kWbxmlNoElement) element = d.Child(d.Child(d.Root(), "head"), "title");
  return element != kWbxmlNoElement ? d.Text(element, {}) : std::string();
}

// The title cut to `maxChars` characters; none when it measures less than
// 2 or more than 256 bytes with its terminator.
HZN32MID TitleMID(HZN32MID deck, uint32_t card, int maxChars) {
  std::string title;
  {
    WmlDeck d;
    if (deck == kNoMID || !d.Open(deck)) return kNoMID;
    title = Title(d, card);
  }
  if (title.size() + 1 < 2 || title.size() + 1 > kTitleMaxBytes) return kNoMID;
  size_t end = 0;
  for (int chars = 0; end < title.size() && chars < maxChars; ++chars) {
    ++end;
    while (end < title.size() && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) ++end;
  }
  title.resize(maxChars > 0 ? end : title.size());
  return MemNewStringMID(title.c_str());
}

}  // namespace

void WmlDeckQueriesInstall() {
  BrowserNeighbours n = browser_Neighbours();
  n.DeckRootElement = RootElement;
  n.DeckFirstCard = FirstCard;
  n.DeckNextCard = NextCard;
  n.DeckTagIs = TagIs;
  n.DeckAttributeText = AttributeText;
  n.DeckMetaText = MetaText;
  n.DeckGetTitleMID = TitleMID;
  browser_InstallNeighbours(n);
}
