// A window laid out by the page layout through the window manager's
// operations: the layout's entries installed over the table's, compiled
// documents kept for the test, and everything put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/layout/layout_install.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_view.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace layout_testing {

class PageViewFixture : public LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    saved = ui_LayoutOps();
    InstallOtherWindows();
    LayoutInstall();
    LayoutViewOpsInstall();
    LayoutResetElementHandlers();
  }
  void TearDown() override {
    ui_LayoutOps().DispListClear(&view, 0);
    for (HZN32MID deck : decks) HZN32FreeMID(deck);
    ui_InstallLayoutOps(saved);
    layout_InstallNeighbours(LayoutNeighbours{});
    LayoutResetElementHandlers();
    ReleaseOwn();
    LayoutFixture::TearDown();
  }
  // What the table holds before the page layout's entries replace them.
  virtual void InstallOtherWindows() {}
  // What a test keeps of its own in the kit's heap.
  virtual void ReleaseOwn() {}

  // A compiled document in a handle of its own.
  HZN32MID Deck(const std::string& source) {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(source.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), source.data(), source.size());
    EXPECT_EQ(MarkupCompileText(0, mid), 0) << source;
    decks.push_back(mid);
    return mid;
  }

  // Lays the page out in the page window, focuses it and forgets what the
  // layout painted on the way.
  template <typename Paints>
  void ShowPage(const std::string& source, HZN32MID content, Paints& paints) {
    ui_LayoutOps().DispListClear(&view, 1);
    UILayoutParams p{};
    p.deck = Deck(source);
    p.content = content;
    p.kind = kWindowPage;
    ASSERT_EQ(ui_LayoutOps().LayoutPage(kNoMID, &view, &p), 1);
    paints.clear();
    ui_LayoutOps().DispListMoveFocus(&view, -1, -1, nullptr, 0);
  }

  UILayoutOps saved;
  UIView view{};
  std::vector<HZN32MID> decks;
};

}  // namespace layout_testing
