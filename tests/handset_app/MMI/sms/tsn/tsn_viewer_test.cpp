// The message viewer's header and the editor's title bar and frame on the
// panel: each status's header and the title's counters against golden
// screenshots, and what the header leaves alone.
#include "handset_app/MMI/sms/tsn/tsn_viewer.h"

#include <string>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/sms/tsn/tsn_editor.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/sms/tsn/tsn_test_fixture.h"

namespace {

using namespace tsn_testing;

// Draws the viewer and editor screens into page 0, copies the page to the panel with ExpectGolden
// and compares the screenshot with a stored picture by name. SetUp puts the base fixture's kernel
// and fake engine in place first, then opens the display, applies the colour theme and fixes the
// date and time, since the pictures must be the same on each run. Two tests loop over several
// pictures and repaint the page white before each one.
class TsnViewerTest : public TsnScreenTest {
 protected:
  void SetUp() override {
    TsnScreenTest::SetUp();
    if (HasFatalFailure()) return;
    lcd_OpenDevice();
    lk_ApplyColorTheme();
    FillPage(0, kWhite);
    tsn_SetDateTimeTexts(TsnTimeStamp{{"26", "12", "31", "19", "05", "07"}});
  }
  void TearDown() override {
    engine_.on_event = nullptr;
    TsnScreenTest::TearDown();
  }
  void ExpectGolden(const std::string& name) {
    // The header is drawn without a refresh, so the page has to be flushed here before the
    // screenshot can show it.
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    const plat::png::Picture565 got = look_testing::Screenshot(root_);
    ASSERT_EQ(got.width, kLcdWidth);
    look_testing::ExpectGoldenPicture(name, got, root_);
  }
};

TEST_F(TsnViewerTest, EachStatusDrawsItsHeaderAboveTheViewer) {
  struct Case {
    uint8_t status, storage, in_list;
    const char* golden;
  };
  const Case cases[] = {
      {kTsnStatusUnread, 1, 0, "tsn_viewer_unread"},
      {kTsnStatusRead, 0, 0, "tsn_viewer_read_sim"},
      {kTsnStatusRead, 1, 1, "tsn_viewer_read_list"},
      {kTsnStatusSent, 1, 0, "tsn_viewer_sent"},
      {kTsnStatusToSend, 0, 0, "tsn_viewer_to_send"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    FillPage(0, kWhite);
    tsn_DrawViewerHeader(c.status, c.storage, c.in_list);
    ExpectGolden(c.golden);
  }
}

TEST_F(TsnViewerTest, ThePushHeaderShowsItsTwoTextsAndItsSoftkeys) {
  tsn_DrawPushHeader(kTsnStatusUnread, "Service", "wap.example");
  ExpectGolden("tsn_viewer_push");
}

TEST_F(TsnViewerTest, TheHeaderIsDrawnWithoutRefreshAndLeavesTheScrollbarColumn) {
  FillPage(0, kBack);
  tsn_DrawViewerHeader(kTsnStatusRead, 1, 0);
  EXPECT_TRUE(Refreshes(0).empty());
  // Column 125 must still hold the background on rows 39 to 109, below the title line that the
  // next check finds on row 38.
  for (int y = 39; y < 110; ++y) EXPECT_EQ(At(0, 125, y), kBack) << y;
  EXPECT_EQ(At(0, 60, 38), TitleBottomLineColor);
}

TEST_F(TsnViewerTest, TheEditorFrameShowsTheTitleCountersAndStyle) {
  struct Case {
    TsnMsgSizeRecord size;
    TsnWriteStyleRecord style;
    const char* golden;
  };
  const Case cases[] = {
      {{1, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, "tsn_editor_empty"},
      {{3, 100, 0, 0}, {2, 1, 1, 0, 0, 0}, "tsn_editor_three_segments_large_bold"},
      {{5, 3, 0, 0}, {0, 0, 0, 1, 0, 0}, "tsn_editor_full_small_italic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    FillPage(0, kWhite);
    const TsnMsgSizeRecord size = c.size;
    // EngineEntry stores the event's data pointer before it calls on_event, so data.back() is the
    // record that the current caller wants filled. The size is captured by value because the
    // function stays installed after this pass of the loop ends.
    engine_.on_event = [this, size](uint32_t event) {
      if (event == kTsnEventMsgSize) *reinterpret_cast<TsnMsgSizeRecord*>(engine_.data.back()) = size;
    };
    TsnWriteStyle = c.style;
    tsn_DrawEditorFrame();
    ExpectGolden(c.golden);
  }
}

}  // namespace
