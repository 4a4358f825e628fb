// libFuzzer target: the browser kit's compiled WML deck queries over
// arbitrary bytes (cards, tags, attribute texts, meta markers, the event
// table and receive lists), seeded with the compiled test decks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "handset_app/browser/script/install.h"
#include "tests/fuzz/seed_dir.h"

// Sets up the browser heap and installs the script and deck query entries once, since the queries
// are reached through the neighbour table. Each input is then copied into a heap block of its own
// and queried card by card, then as a whole deck, and the block is freed at the end. Handles
// returned by the text and list queries are released at once, so the fixed heap does not fill up
// from run to run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Static because the heap stays in use after this function returns; 65536 words of 4 bytes make
  // the 256 KB passed below.
  static std::vector<uint32_t> heap(256 * 1024 / 4);
  browser_early_globals.apiDepth = 1;
  HZN32InitHeap(heap.data(), 256 * 1024);
  BrowserScriptInstall();
  WmlDeckQueriesInstall();
  std::vector<std::string> seeds;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(WBXML_DECK_DIR, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  WriteSeedsInto(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The cap keeps a deck to a quarter of the heap, leaving room for the texts the queries make.
  if (size == 0 || size > 64 * 1024) return 0;
  HZN32MID deck = HZN32AllocMID(static_cast<uint32_t>(size), 1);
  if (deck == kNoMID) return 0;
  std::memcpy(HZN32GetMIDData(deck), data, size);
  const BrowserNeighbours& n = browser_Neighbours();
  const char* const names[] = {"id", "title", "href", "value", "name", "content", "type", "window", "newcontext",
                               "onenterforward", "wax:version"};
  uint32_t root = n.DeckRootElement(deck);
  int cards = 0;
  // The count of 64 ends the walk even if damaged bytes make the card chain very long or circular.
  for (uint32_t card = n.DeckFirstCard(deck); card != 0 && cards < 64; card = n.DeckNextCard(deck, card), ++cards) {
    for (const char* name : names) HZN32MemDecUseCount(n.DeckAttributeText(deck, card, name));
    uint32_t table[39] = {};
    uint32_t timer = n.EventTableBuild(kNoMID, deck, card, 0, table);
    if (timer != 0) HZN32MemDecUseCount(n.DeckAttributeText(deck, timer, "value"));
    for (uint32_t slot : table) {
      // Empty slots and those with the top bit set are not passed on as task elements: 0x80000010
      // is skipped, 0x10 is queried.
      if (slot != 0 && (slot & 0x80000000u) == 0) HZN32MemDecUseCount(n.WmlTaskGetValueList(deck, slot, 1));
    }
    n.DeckTagIs(deck, card, "card");
  }
  if (root != 0) HZN32MemDecUseCount(n.DeckAttributeText(deck, root, "wax:version"));
  HZN32MemDecUseCount(n.DeckMetaText(deck, "vnd.up.nodisplay"));
  n.WmlDeckMetaFlag(deck, "vnd.up.hdml", "main", 1, 0);
  HZN32FreeMID(deck);
  return 0;
}
