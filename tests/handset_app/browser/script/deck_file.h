// Compiled test decks (xml2wbxml output) as heap handles, and their cards
// by id.
#pragma once

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "handset_app/browser/core/deck/wml_deck.h"

inline HZN32MID LoadDeck(const char* name) {
  std::ifstream in(std::string(SCRIPT_DECK_DIR) + "/" + name + ".wmlc", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return kNoMID;
  HZN32MID deck = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 0);
  std::memcpy(HZN32GetMIDData(deck), bytes.data(), bytes.size());
  return deck;
}

inline uint32_t CardById(HZN32MID deck, const char* id) {
  WmlDeck d;
  if (!d.Open(deck)) return 0;
  for (WbxmlPos c : d.Children(d.Root())) {
    std::string value;
    if (d.TagIs(c, "card") && d.Attribute(c, "id", &value) && value == id) return c;
  }
  return 0;
}

inline std::string AttrOf(HZN32MID deck, uint32_t element, const char* name) {
  WmlDeck d;
  std::string value;
  if (!d.Open(deck) || !d.Attribute(element, name, &value)) return "-";
  return value;
}
