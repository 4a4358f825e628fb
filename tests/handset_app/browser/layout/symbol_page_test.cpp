/*
 * Lays out the symbol page from a fixed symbol table and compares each drawable's place and text
 * with positions worked out from the same table. It also checks the width the page asks for and
 * which input elements are laid out as buttons. The fixture first replaces two device operations
 * and installs the layout neighbours, because the layout calls reach the symbols, the line-break
 * label and each other through them. The drawables end up in a display list held in a memory
 * block, which the tests read back by handle.
 */
#include "handset_app/browser/layout/symbol_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace {

using layout_testing::LayoutFixture;

// Five rows of nine: 41 symbols, one of them a line break, and the last
// row's four empty places.
const DevSymbolPage kSymbols[] = {
    {{".", ",", "?", "!", "'", "\"", ":", ";", "-"}},
    {{"(", ")", "[", "]", "{", "}", "<", ">", "/"}},
    {{"\\", "|", "@", "#", "$", "%", "&", "*", "+"}},
    {{"=", "_", "~", "^", "`", "\n", "1", "2", "3"}},
    {{"4", "5", "6", "7", "8", nullptr, "", nullptr, ""}},
};

class SymbolPageTest : public LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    // Starts from the operations already installed by the base SetUp and changes two, so text
    // measuring and the rest stay as the base fixture left them.
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetPunctuationList = [](int* count) -> const DevSymbolPage* {
      *count = 5;
      return kSymbols;
    };
    // Only the line-break label has a text, "CR", with length 2; other ids give null and length 0.
    ops.DevGetResource = [](int id, int32_t* length) -> const void* {
      *length = id == kSymbolReturnResource ? 2 : 0;
      return id == kSymbolReturnResource ? "CR" : nullptr;
    };
    browser_InstallDevOps(ops);
    LayoutNeighbours n;
    DispListFillNeighbours(&n);
    LayoutFillNeighbours(&n);
    SymbolPageFillNeighbours(&n);
    layout_InstallNeighbours(n);
    list = HZN32AllocMID(sizeof(DisplayList), 0);
    // Zeroed so that the list starts with no items and no flags.
    std::memset(HZN32GetMIDData(list), 0, sizeof(DisplayList));
  }
  void TearDown() override {
    // The list's items are released through the list itself, so this has to precede freeing its
    // block.
    DispListClear(List(), 0, 0);
    HZN32FreeMID(list);
    LayoutFixture::TearDown();
  }
  DisplayList* List() const { return static_cast<DisplayList*>(HZN32GetMIDData(list)); }

  HZN32MID list = kNoMID;
};

TEST_F(SymbolPageTest, TheSymbolsStandInRowsOfFour) {
  std::vector<uint8_t> bytes;
  WmlDeckReader deck;
  LayoutRequest request{};
  request.kind = kLayoutSymbols;
  request.width = 100;
  request.height = 100;
  EXPECT_EQ(LayoutPage(list, ElementRef{}, &deck, &request), 0);
  const DisplayList* dl = List();
  EXPECT_NE(dl->flags & kListSymbolPage, 0);
  ASSERT_EQ(dl->m_numElems, 41);
  const int16_t cell = static_cast<int16_t>(dl->viewport.width / kSymTableColumns);
  TextStyle font{};
  FontRecordDefault(static_cast<uint8_t>(kTypeString), kLayoutSymbols, &font);
  int16_t w = 0, lh = 0, b = 0;
  browser_DevOps().DevIFontTextMeasure("A", 1, &font, &w, &lh, &b);
  const int step = lh + kLineSpacing;
  int shown = 0;
  // The same index is split two ways: by nine to find the entry, by four to find its place. Index
  // 10 is ")", the second entry of the second source row, and stands in column 2 of row 2, counted
  // from 0.
  for (int cellIndex = 0; cellIndex < 45; ++cellIndex) {
    const char* entry = kSymbols[cellIndex / 9].symbols[cellIndex % 9];
    if (entry == nullptr || entry[0] == '\0') continue;
    // shown counts drawables, not cells, since null and empty entries keep their cell but produce
    // no drawable.
    HZN32MID d = DispListItemAt(dl, shown++);
    const DrawableHeader* h = DrawableAt(d);
    ASSERT_EQ(h->m_type, kTypeString);
    EXPECT_EQ(h->m_x, (cellIndex % 4) * cell) << cellIndex;
    EXPECT_EQ(h->m_y, (cellIndex / 4) * step) << cellIndex;
    // The line break, index 32, is drawn with the resource's label instead of its own character.
    EXPECT_STREQ(DrawTextChars(DrawableRun(d)), std::strcmp(entry, "\n") == 0 ? "CR" : entry);
  }
  // 45 cells: the eleventh row ends with "8" and three empty cells; the
  // last cell, empty, takes no line.
  EXPECT_EQ(dl->viewport.contentHeight, 11 * step);
}

TEST_F(SymbolPageTest, ThePageIsFourCellsWide) {
  TextStyle font{};
  FontRecordDefault(static_cast<uint8_t>(kTypeString), kLayoutSymbols, &font);
  int16_t cr = 0, h = 0, b = 0;
  browser_DevOps().DevIFontTextMeasure("CR", 2, &font, &cr, &h, &b);
  // A cell is twice the font height or the width of "CR", whichever is larger, then rounded up to
  // an even number: 27 becomes 28, 28 stays.
  int cell = std::max<int>(2 * FontHeightOf(&font, 0), cr);
  cell += cell & 1;
  EXPECT_EQ(SymbolPageWidth(kLayoutSymbols), 2 * kInsetDialog + 4 * cell + ScrollBarWidth() + 2 * kInsetProper);
}

TEST_F(SymbolPageTest, OnlyButtonTypedElementsAreButtons) {
  const std::string source =
      "<html><body><input id=\"a\" type=\"BUTTON\" value=\"Go\"/><input id=\"b\" type=\"text\"/></body></html>";
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(source.size()), 0);
  std::memcpy(HZN32GetMIDData(mid), source.data(), source.size());
  ASSERT_EQ(MarkupCompileText(0, mid), 0);
  const uint8_t* p = static_cast<const uint8_t*>(HZN32GetMIDData(mid));
  // The compiler leaves its result in the same block, so address and size are read again after it,
  // and the bytes are copied out before the block is freed.
  std::vector<uint8_t> bytes(p, p + HZN32GetMIDSize(mid));
  HZN32FreeMID(mid);
  WmlDeckReader deck;
  ASSERT_EQ(WmlDeckOpen(bytes.data(), bytes.size(), &deck), 1);
  LayoutDoc* doc = LayoutDocOpen(&deck);
  LayoutGlobals g{};
  LayoutGlobalsInit(&g, 100, kLayoutNestedPage);
  g.doc = doc;
  std::vector<int> results;
  StyleContext context;
  context.page = &deck;
  // Tries every byte position, skipping those where no element is found. The id then filters out
  // html and body, leaving the two inputs in document order.
  for (WbxmlPos pos = 1; pos < bytes.size(); ++pos) {
    if (deck.reader.Element(pos) == nullptr) continue;
    std::optional<std::string> id = StyleValueText(&context, pos, kAttrId);
    if (!id) continue;
    ElementRef ref{pos, 0, 0};
    NodeClassify(&ref, doc);
    results.push_back(ButtonElementLayout(ref, kNoMID, &g));
  }
  // The upper-case "BUTTON" is accepted and gives 3; the text input gives 0.
  EXPECT_EQ(results, (std::vector<int>{3, 0}));
  // The globals point to the document, so they are freed before it is closed.
  LayoutGlobalsFree(&g);
  LayoutDocClose(doc);
}

}  // namespace
