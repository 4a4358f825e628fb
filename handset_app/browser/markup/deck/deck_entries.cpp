// The neighbour table's plain deck queries over the compiled deck's
// handle: each opens the deck, keeping variable references as text (the
// interaction layer substitutes with its own variables), answers, and
// closes it before anything is allocated.
#include <strings.h>

#include <string>

#include "handset_app/browser/core/base/neighbours.h"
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

}  // namespace

void WmlDeckQueriesInstall() {
  BrowserNeighbours n = browser_Neighbours();
  n.DeckRootElement = RootElement;
  n.DeckFirstCard = FirstCard;
  n.DeckNextCard = NextCard;
  n.DeckTagIs = TagIs;
  n.DeckAttributeText = AttributeText;
  n.DeckMetaText = MetaText;
  browser_InstallNeighbours(n);
}
