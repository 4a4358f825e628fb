// A deck reader over decks written as text, for tests of navigation:
// "cards=a,b|a.title=T|a.timer=50|a.onenterforward=URL|refresh=5;url=x".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/wml/binding.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/interaction.h"

namespace {

// A deck as text: "cards=a,b|a.title=T|a.timer=50|refresh=5;url=x|...".
// Elements: 1 the root, 10+k card k, 50+k the timer of card k, 60 the
// head's meta refresh.
struct TextDeck {
  // When a key occurs twice in the deck text, the later value replaces the earlier one.
  std::map<std::string, std::string> keys;
  std::vector<std::string> cards;
  // Splits the text at each bar and each item at its first equals sign, so "refresh=5;url=x" gives
  // the key refresh with the value "5;url=x". Items without an equals sign are ignored, and kNoMID
  // gives a deck without cards.
  explicit TextDeck(HZN32MID deck) {
    if (deck == kNoMID) return;
    std::string text(static_cast<const char*>(HZN32GetMIDData(deck)), HZN32GetMIDSize(deck));
    size_t at = 0;
    while (at <= text.size()) {
      size_t end = text.find('|', at);
      if (end == std::string::npos) end = text.size();
      std::string item = text.substr(at, end - at);
      size_t eq = item.find('=');
      if (eq != std::string::npos) keys[item.substr(0, eq)] = item.substr(eq + 1);
      at = end + 1;
    }
    std::string list = keys["cards"];
    // The check for an empty list matters: without it the loop would add one card with an empty
    // name.
    for (size_t p = 0; !list.empty() && p <= list.size();) {
      size_t comma = list.find(',', p);
      if (comma == std::string::npos) comma = list.size();
      cards.push_back(list.substr(p, comma - p));
      p = comma + 1;
    }
  }
  // Maps a card or its timer to the same card name: with cards a and b, elements 11 and 51 both
  // give k = 1 and keys such as "b.timer". Numbers below 10 wrap to a huge k and, like those past
  // the last card, give an empty key.
  std::string CardKey(uint32_t element, const std::string& name) const {
    size_t k = element >= 50 ? element - 50 : element - 10;
    return k < cards.size() ? cards[k] + "." + name : std::string();
  }
  bool Has(const std::string& key) const { return keys.count(key) != 0; }
  std::string Get(const std::string& key) const {
    auto it = keys.find(key);
    return it != keys.end() ? it->second : std::string();
  }
};

inline HZN32MID NewText(const std::string& text) { return MemNewStringMID(text.c_str()); }

inline void InstallDeckReader() {
  // Each entry parses the deck text anew from its MID, so no state is kept between calls and
  // several decks can be in use together.
  BrowserNeighbours n = browser_Neighbours();
  n.DeckRootElement = [](HZN32MID) { return 1u; };
  n.DeckFirstCard = [](HZN32MID deck) { return TextDeck(deck).cards.empty() ? 0u : 10u; };
  n.DeckNextCard = [](HZN32MID deck, uint32_t card) {
    // With two cards the bound is 12: card 10 is followed by 11, and after 11 comes 0 for no
    // further card.
    return card + 1 < 10 + TextDeck(deck).cards.size() ? card + 1 : 0u;
  };
  n.DeckTagIs = [](HZN32MID, uint32_t element, const char* tag) {
    // 60 is tested before the timer range, which it would otherwise fall into. A deck can
    // therefore have timers on its first ten cards only, elements 50 to 59.
    std::string t = element == 1 ? "wml" : element == 60 ? "meta" : element >= 50 ? "timer" : "card";
    return t == tag ? 1 : 0;
  };
  n.DeckAttributeText = [](HZN32MID deck, uint32_t element, const char* name) {
    TextDeck d(deck);
    std::string attribute = name;
    if (element == 60) return attribute == "content" && d.Has("refresh") ? NewText(d.Get("refresh")) : kNoMID;
    if (element >= 50) {
      std::string key = d.CardKey(element, "timer");
      return attribute == "value" && d.Has(key) ? NewText(d.Get(key)) : kNoMID;
    }
    if (element < 10) return kNoMID;
    if (attribute == "id") {
      size_t k = element - 10;
      return k < d.cards.size() ? NewText(d.cards[k]) : kNoMID;
    }
    // Any other attribute of a card is looked up under the card's name, as in "a.title".
    std::string key = d.CardKey(element, attribute);
    return d.Has(key) ? NewText(d.Get(key)) : kNoMID;
  };
  n.EventTableBuild = [](HZN32MID, HZN32MID deck, uint32_t card, uint32_t, uint32_t* table) {
    TextDeck d(deck);
    // Fills the event's slot with the card's own element and returns the element of the timer to
    // run: 51 for card 11. The card's timer comes before the head's refresh, and 0 means neither.
    if (d.Has(d.CardKey(card, "onenterforward"))) table[kEventOnEnterForward] = card;
    if (d.Has(d.CardKey(card, "timer"))) return card + 40;
    return d.Has("refresh") ? 60u : 0u;
  };
  n.EventPerform = [](HZN32MID iMID, int index) {
    HZN32MID deck = WI(iMID)->activation.currentDocumentMID.get();
    TextDeck d(deck);
    std::string key = d.CardKey(WI(iMID)->activation.card, "onenterforward");
    // Returns 0 for events the deck text does not define, so the caller can tell that nothing was
    // started.
    if (index != kEventOnEnterForward || !d.Has(key)) return 0;
    InteractionGo(iMID, d.Get(key).c_str(), kNoMID, 0);
    return 1;
  };
  browser_InstallNeighbours(n);
}

}  // namespace
