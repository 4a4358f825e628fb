// Pages compiled from markup and laid out by LayoutPage, with dumps of
// the drawables made.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace layout_testing {

// A test calls Open, then Layout, and reads the drawables back with Strings or Dump. Open comes
// first, because the layout, the element walk and the style context all use the deck it sets.
class PageLayoutFixture : public LayoutFixture {
 protected:
  // The display list fills its neighbours before the layout fills its own, and the set is
  // installed only when both are done. The list starts zeroed, which is an empty list.
  void SetUp() override {
    LayoutFixture::SetUp();
    LayoutNeighbours n;
    DispListFillNeighbours(&n);
    LayoutFillNeighbours(&n);
    layout_InstallNeighbours(n);
    LayoutResetElementHandlers();
    list = HZN32AllocMID(sizeof(DisplayList), 0);
    std::memset(HZN32GetMIDData(list), 0, sizeof(DisplayList));
  }
  // A layout still in progress is cancelled before its list is cleared, and the list is cleared
  // before its memory is freed.
  void TearDown() override {
    LayoutProgressCancel(List());
    DispListClear(List(), 0, 0);
    HZN32FreeMID(list);
    LayoutResetElementHandlers();
    LayoutFixture::TearDown();
  }

  DisplayList* List() const { return static_cast<DisplayList*>(HZN32GetMIDData(list)); }

  void Open(const std::string& source) {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(source.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), source.data(), source.size());
    // Compiles in place: the MID holds markup before the call and the compiled page after it,
    // usually of another size. The bytes member then outlives the MID, for the reader's sake.
    ASSERT_EQ(MarkupCompileText(0, mid), 0) << source;
    const uint8_t* p = static_cast<const uint8_t*>(HZN32GetMIDData(mid));
    bytes.assign(p, p + HZN32GetMIDSize(mid));
    HZN32FreeMID(mid);
    ASSERT_EQ(WmlDeckOpen(bytes.data(), bytes.size(), &deck), 1);
  }

  // Hands back LayoutPage's result unchecked, so that a test can expect a failure too. The list is
  // not cleared here first.
  int Layout(int16_t width = 124, int16_t kind = kLayoutNestedPage) {
    LayoutRequest request{};
    request.kind = kind;
    request.width = width;
    request.height = 100;
    request.fresh = 1;
    return LayoutPage(list, ElementRef{}, &deck, &request);
  }

  // The elements of a kind in document order.
  std::vector<ElementRef> ElementsOf(uint8_t kind) {
    std::vector<ElementRef> out;
    // The walk has a document of its own, closed before the return, so the references are handed
    // out without it.
    LayoutDoc* doc = LayoutDocOpen(&deck);
    std::vector<ElementRef> todo{LayoutDocRoot(doc)};
    while (!todo.empty()) {
      ElementRef e = todo.back();
      todo.pop_back();
      if (e.kind == kind) out.push_back(e);
      std::vector<ElementRef> children;
      for (ElementRef c = NodeFirstChild(e, doc); !ElementRefEmpty(c); c = NodeNextSibling(c, doc)) children.push_back(c);
      // The stack is popped from its end, so the children go in reversed: for children b and c, b
      // comes out first, and its whole subtree before c.
      todo.insert(todo.end(), children.rbegin(), children.rend());
    }
    LayoutDocClose(doc);
    return out;
  }

  // One line per string drawable: x, y and text.
  std::vector<std::string> Strings() const {
    std::vector<std::string> out;
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      const DrawableHeader* h = DrawableAt(d);
      if (h->m_type != kTypeString) continue;
      std::ostringstream line;
      // m_x counts from the left edge of the line, so both are added to get the place on the page.
      line << h->m_lineLeft + h->m_x << " " << h->m_y << " " << DrawTextChars(DrawableRun(d));
      out.push_back(line.str());
    }
    return out;
  }

  // One line per drawable: type, left edge plus x, y, and a string's text
  // or an item's marker.
  std::vector<std::string> Dump() const {
    std::vector<std::string> out;
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      const DrawableHeader* h = DrawableAt(d);
      std::ostringstream line;
      line << h->m_type << " " << h->m_lineLeft + h->m_x << " " << h->m_y;
      if (h->m_type == kTypeString) line << " \"" << DrawTextChars(DrawableRun(d)) << "\"";
      if (h->m_type == kTypeListItem) line << " [" << DrawTextChars(&GetButtonData(d)->marker) << "]";
      out.push_back(line.str());
    }
    return out;
  }

  // Refers to the fixture's own deck, so it is of use only after Open and while the fixture lives.
  StyleContext Context() {
    StyleContext c;
    c.page = &deck;
    return c;
  }

  std::vector<uint8_t> bytes;
  WmlDeckReader deck;
  HZN32MID list = kNoMID;
};

}  // namespace layout_testing
