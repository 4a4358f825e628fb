// Drawing primitives and colour themes: golden pixels of fills, lines,
// boxes, shade and invert with clipping, the refreshes they ask for, the
// themed scrollbar's rows and the theme columns.
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/hkbd/hkbd.h"
#include "handset_app/ids/message_ids.h"
#include "tests/handset_app/MMI/look/look_sent_recorder.h"

namespace {

using look_testing::SentMessage;

// Two different values, so a pixel drawn by mistake or left out by mistake shows up in a page
// comparison.
constexpr uint16_t kBack = 0x1234;
constexpr uint16_t kInk = 0xA5A5;

// Builds on the recorder fixture, so each test can check both results of a drawing call: the
// pixels in the pages and the messages sent.
class DrawTest : public look_testing::SentRecorderFixture {
 protected:
  void SetUp() override {
    SentRecorderFixture::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this test the
    // fill below would run on a screen that was not set up.
    if (HasFatalFailure()) return;
    // Page 4 is left out on purpose: a test below expects it to be still all zero.
    for (int p = 0; p < 4; ++p) FillPage(p, kBack);
  }
  // The page as it should be: background, with `ink` where `in(x, y)`.
  static void ExpectPage(int page, const std::function<bool(int, int)>& in, uint16_t ink) {
    int wrong = 0;
    for (int y = 0; y < kLcdHeight; ++y) {
      for (int x = 0; x < kLcdWidth; ++x) {
        const uint16_t want = in(x, y) ? ink : kBack;
        // The count rises only on a mismatch, because && stops early, and it caps the report at
        // three pixels out of the whole page.
        if (At(page, x, y) != want && ++wrong <= 3) {
          ADD_FAILURE() << "page " << page << " (" << x << "," << y << ") is " << std::hex << At(page, x, y)
                        << " not " << want;
        }
      }
    }
  }
  // The right and bottom edges are exclusive. No clipping is needed here, since ExpectPage asks
  // only about points on the page: Rect(-5, -3, 10, 8) is true for columns 0 to 4 and rows 0 to 4.
  // A zero or negative size is true nowhere.
  static std::function<bool(int, int)> Rect(int x, int y, int w, int h) {
    return [=](int px, int py) { return px >= x && px < x + w && py >= y && py < y + h; };
  }
  static HscInvalidReq Invalid(const SentMessage& m) {
    HscInvalidReq q{};
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. A message that is too
    // short therefore fails here and yields the zeroed request instead of a read past its end.
    EXPECT_EQ(m.receiver, PID_HSC);
    EXPECT_EQ(m.id, MOBI_LCD_INVALID_REQ);
    EXPECT_GE(m.params.size(), sizeof q);
    if (m.params.size() >= sizeof q) std::memcpy(&q, m.params.data(), sizeof q);
    return q;
  }
  // Exactly one message must have arrived, so a test that checks a second refresh calls ClearSent
  // first.
  void ExpectRefresh(int x, int y, int w, int h) {
    const auto sent = Sent(1);
    ASSERT_EQ(sent.size(), 1u);
    const HscInvalidReq q = Invalid(sent[0]);
    EXPECT_EQ(q.x, x);
    EXPECT_EQ(q.y, y);
    EXPECT_EQ(q.width, w);
    EXPECT_EQ(q.height, h);
    EXPECT_EQ(q.keep_page, 0);
    EXPECT_EQ(q.page, 0);
  }
};

TEST_F(DrawTest, FillsCoverTheirRectangleClippedToThePage) {
  struct Case {
    const char* name;
    std::function<void(int16_t, int16_t, int16_t, int16_t)> fill;
  };
  // Each entry adapts one function to the order x, y, w, h. DrawVLine takes its length before its
  // width, hence the swapped arguments. The null entry selects the branch below for the function
  // that takes a LookRect and no colour.
  const Case fills[] = {
      {"FillBoxColorInvalid", [](int16_t x, int16_t y, int16_t w, int16_t h) { FillBoxColorInvalid(x, y, w, h, kInk); }},
      {"FillScreenInvalid", [](int16_t x, int16_t y, int16_t w, int16_t h) { FillScreenInvalid(x, y, w, h, kInk); }},
      {"DrawHLine", [](int16_t x, int16_t y, int16_t w, int16_t h) { DrawHLine(x, y, w, h, kInk); }},
      {"DrawVLine", [](int16_t x, int16_t y, int16_t w, int16_t h) { DrawVLine(x, y, h, w, kInk); }},
      {"FillBoxWhiteInvalid", nullptr},
  };
  struct Box {
    int16_t x, y, w, h;
  };
  // In order: inside, the full page, cut at the top left, cut at the bottom right, one full
  // column, wholly off to the left and to the right, then zero width, zero height and negative
  // width. {120, 125, 20, 10} leaves columns 120 to 127 of rows 125 to 127.
  const Box rects[] = {
      {10, 20, 30, 5}, {0, 0, 128, 128}, {-5, -3, 10, 8}, {120, 125, 20, 10}, {5, 0, 1, 128},
      {-200, 10, 100, 5}, {130, 10, 5, 5}, {10, 10, 0, 5}, {10, 10, 5, 0}, {10, 10, -4, 5},
  };
  for (const Case& c : fills) {
    for (const Box& r : rects) {
      SCOPED_TRACE(testing::Message() << c.name << " " << r.x << "," << r.y << " " << r.w << "x" << r.h);
      FillPage(0, kBack);
      uint16_t ink = kInk;
      if (c.fill) {
        c.fill(r.x, r.y, r.w, r.h);
      } else {
        const LookRect lr{r.x, r.y, r.w, r.h};
        FillBoxWhiteInvalid(&lr);
        ink = kLcdWhite;
      }
      ExpectPage(0, Rect(r.x, r.y, r.w, r.h), ink);
      // The predicate is never true, so the other three pages must be plain background.
      for (int p = 1; p < 4; ++p) ExpectPage(p, [](int, int) { return false; }, kInk);
    }
  }
  FillBoxWhiteInvalid(nullptr);  // nothing
  // A single check covers all the calls above and costs one short wait instead of one for each
  // rectangle.
  EXPECT_TRUE(SentOnly(0));      // none of these refreshes
}

TEST_F(DrawTest, PageFillTakesPagesOneToThreeAndPageZeroForAnyOther) {
  const struct {
    uint8_t page;
    int filled;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {255, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << int{c.page});
    for (int p = 0; p < 4; ++p) FillPage(p, kBack);
    FillBoxPageInvalid(c.page, 3, 4, 5, 6, kInk);
    for (int p = 0; p < 4; ++p) {
      // For page 255 the box is expected on page 0 and pages 1 to 3 must stay plain.
      ExpectPage(p, p == c.filled ? Rect(3, 4, 5, 6) : std::function<bool(int, int)>([](int, int) { return false; }), kInk);
    }
  }
  // Page 4 (the cursor page) is never written.
  EXPECT_TRUE(std::all_of(Page(4), Page(4) + kLcdPagePixels, [](uint16_t v) { return v == 0; }));
}

TEST_F(DrawTest, BoxOfLineWidthTwoLeavesItsInsideAndRefreshesItsRectangle) {
  // The box spans columns 10 to 29 and rows 10 to 17, and its lines grow inwards, so columns 12 to
  // 27 of rows 12 to 15 keep the background.
  DrawBoxColor(10, 10, 20, 8, 2, kInk);
  ExpectPage(0,
             [](int x, int y) {
               if (x < 10 || x > 29 || y < 10 || y > 17) return false;
               return y <= 11 || y >= 16 || x <= 11 || x >= 28;
             },
             kInk);
  // One request for the whole box, not one for each side.
  ExpectRefresh(10, 10, 20, 8);
}

TEST_F(DrawTest, BoxSidesAreChosenByTheirFlags) {
  const LookRect r{20, 30, 40, 10};
  struct Case {
    uint8_t top, bottom, left, right;
  };
  const Case cases[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.top} << int{c.bottom} << int{c.left} << int{c.right});
    FillPage(0, kBack);
    // The expected page holds only kInk and background, so a pixel coloured from the fourth
    // argument would fail.
    DrawBoxSides(&r, 3, kInk, 0xDEADBEEF, c.top, c.bottom, c.left, c.right);
    ExpectPage(0,
               [&](int x, int y) {
                 if (x < 20 || x >= 60 || y < 30 || y >= 40) return false;
                 return (c.top && y < 33) || (c.bottom && y >= 37) || (c.left && x < 23) || (c.right && x >= 57);
               },
               kInk);
  }
  DrawBoxSides(nullptr, 3, kInk, 0, 1, 1, 1, 1);  // nothing
  // A box partly off the screen is cut; its refresh is the part on it.
  FillPage(0, kBack);
  // The full box is columns -4 to 15 and rows 120 to 139. Its left and bottom lines fall off the
  // page and are not moved to the page edge, so only row 120 and column 15 show.
  DrawBoxColor(-4, 120, 20, 20, 1, kInk);
  ExpectPage(0, [](int x, int y) { return x < 16 && y >= 120 && (x == 15 || y == 120); }, kInk);
  // This also proves that the DrawBoxSides calls above sent nothing, as the messages were not
  // cleared in between.
  ExpectRefresh(0, 120, 16, 8);
}

TEST_F(DrawTest, FillsWithRefreshAndTheScreenClears) {
  FillBoxColor(1, 2, 3, 4, kInk);
  ExpectPage(0, Rect(1, 2, 3, 4), kInk);
  ExpectRefresh(1, 2, 3, 4);
  ClearSent();
  FillPage(0, kBack);
  // Only the low 16 bits may reach the page; the high half is there to show that it is dropped.
  FillBoxColorWord(5, 6, 7, 8, 0xABCD0000u | kInk);
  ExpectPage(0, Rect(5, 6, 7, 8), kInk);
  ExpectRefresh(5, 6, 7, 8);
  ClearSent();
  lk_ClearScreenInvalid();
  ExpectPage(0, [](int, int) { return true; }, kLcdWhite);
  EXPECT_TRUE(SentOnly(0));
  // Removes the white of the first clear, which would otherwise let the second one pass without
  // drawing.
  FillPage(0, kBack);
  lk_ClearScreen();
  ExpectPage(0, [](int, int) { return true; }, kLcdWhite);
  ExpectRefresh(0, 0, 128, 128);
  ClearSent();
  FillBoxColor(10, 10, 0, 5, kInk);  // empty: nothing drawn, nothing refreshed
  EXPECT_TRUE(SentOnly(0));
}

TEST_F(DrawTest, ShadeWashesOutAndInvertFlipsInsideTheClippedRectangle) {
  // Multiplying by 7 gives each pixel of the page its own value even after the wrap to 16 bits, so
  // a result computed from the wrong pixel is noticed.
  for (int i = 0; i < kLcdPagePixels; ++i) Page(0)[i] = static_cast<uint16_t>(i * 7);
  std::vector<uint16_t> before(Page(0), Page(0) + kLcdPagePixels);
  ShadeBoxInvalid(120, -2, 20, 6);
  lk_InvertBoxInvalid(-3, 100, 8, 3);
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      const uint16_t p = before[y * kLcdWidth + x];
      uint16_t want = p;
      // Clipping leaves columns 120 to 127 of rows 0 to 3. At (120, 0) the pixel is 840, or
      // 0x0348; shifted it is 0x00D2, and the OR makes it 0xC6DA.
      if (x >= 120 && y < 4) want = static_cast<uint16_t>((p >> 2) | 0xC618);
      if (x < 5 && y >= 100 && y < 103) want = static_cast<uint16_t>(~p);
      ASSERT_EQ(At(0, x, y), want) << x << "," << y;
    }
  }
  EXPECT_EQ(CurWorkingScreen.load(), 0);
  EXPECT_TRUE(SentOnly(0));
}

// Scrollbar geometry (offset, length) and the rows drawn.
TEST_F(DrawTest, ThemedScrollThumbGeometry) {
  struct Case {
    int p, count, v, h;
    int n, t;
  };
  // The divisions truncate: for 60 of 100 the offset is 90 * 55 / 100 = 49 and the length 90 * 5 /
  // 100 = 4. At the last item the length is what remains below the offset, 90 - 85 = 5, so the
  // thumb reaches the bottom. A count of 0 gives the full height.
  const Case cases[] = {
      {1, 10, 5, 90, 0, 45},   // at the top
      {7, 10, 5, 90, 18, 45},  // h (p - v) / count
      {10, 10, 5, 90, 45, 45}, // the last item: to the bottom
      {3, 100, 5, 90, 0, 4},   // at least 4
      {60, 100, 5, 90, 49, 4},
      {100, 100, 5, 90, 85, 5},
      {2, 5, 5, 90, 0, 90},    // everything visible
      {0, 0, 5, 90, 0, 90},
      {150, 100, 5, 90, 85, 5},  // a position past the end is the last one
  };
  for (const Case& c : cases) {
    const LkScrollThumb got = lk_ThemedScrollThumb(c.p, c.count, c.v, c.h);
    EXPECT_EQ(got.offset, c.n) << c.p << "/" << c.count << " v " << c.v;
    EXPECT_EQ(got.length, c.t) << c.p << "/" << c.count << " v " << c.v;
  }
}

TEST_F(DrawTest, ThemedScrollbarRows) {
  // The index must be set before lk_ApplyColorTheme, which picks the colours by it.
  ColorThemeIndex = 3;
  lk_ApplyColorTheme();
  // p 7 of 10 with 5 shown over rows 20 to 109: track 20-37, thumb 38-82,
  // track 83-109.
  lk_DrawThemedScrollbar(7, 10, 5, 20, 90);
  const uint16_t te = 0x632C, tl = 0x9CEF, tf = 0xF79E, he = 0x0000, hl = 0xCE79, hf = 0x3186;
  // Kind 0 is a closing row all in e, kind 1 the row under the top edge with e and then l, kind 2
  // a body row of e, l and four pixels of f.
  auto row = [](uint16_t e, uint16_t l, uint16_t f, int kind) {
    std::vector<uint16_t> r(6, f);
    if (kind == 0) return std::vector<uint16_t>(6, e);
    r[0] = e;
    if (kind == 1) std::fill(r.begin() + 1, r.end(), l);
    else r[1] = l;
    return r;
  };
  // The thumb has offset 18 and length 45, so it covers rows 38 to 82. The track has no edge rows
  // of its own next to the thumb: rows 37 and 83 are plain body rows.
  for (int y = 0; y < kLcdHeight; ++y) {
    std::vector<uint16_t> want(6, kBack);
    if (y == 20 || y == 109) want = row(te, tl, tf, 0);
    else if (y == 21) want = row(te, tl, tf, 1);
    else if (y > 21 && y < 38) want = row(te, tl, tf, 2);
    else if (y == 38 || y == 82) want = row(he, hl, hf, 0);
    else if (y == 39) want = row(he, hl, hf, 1);
    else if (y > 39 && y < 82) want = row(he, hl, hf, 2);
    else if (y > 82 && y < 109) want = row(te, tl, tf, 2);
    std::vector<uint16_t> got(&At(0, 122, y), &At(0, 122, y) + 6);
    EXPECT_EQ(got, want) << "row " << y;
    for (int x = 0; x < 122; ++x) ASSERT_EQ(At(0, x, y), kBack) << x << "," << y;
  }
  EXPECT_TRUE(SentOnly(0));
}

TEST_F(DrawTest, ThemeColumnsAndTheColumnForOtherNumbers) {
  struct Case {
    uint8_t theme;
    uint16_t title, soft, list_active, content, header, dir_a, dir_b;
    uint8_t bullet, left_cap;
    uint16_t panel3;
  };
  // Numbers above 3 do not fall back to theme 0: they share its title, soft and list colours and
  // its images, but have their own content, header and directory colours.
  const Case cases[] = {
      {0, 0x21D2, 0x02D3, 0x5DDE, 0x96DF, 0x44FD, 0xBF5F, 0x2396, 53, 134, 199},
      {1, 0xA334, 0x8A72, 0xBE8D, 0xF78E, 0xD628, 0xFFF7, 0xA4CA, 54, 136, 200},
      {2, 0xFD80, 0xFB80, 0x9C89, 0x9F4B, 0x6E02, 0xBFF2, 0x5461, 55, 138, 201},
      {3, 0xC800, 0x3186, 0x0000, 0xFF90, 0xDE49, 0xFFB7, 0xACCA, 56, 140, 202},
      {4, 0x21D2, 0x02D3, 0x5DDE, 0xC75E, 0x953B, 0xD6FF, 0x5B74, 53, 134, 199},
      {255, 0x21D2, 0x02D3, 0x5DDE, 0xC75E, 0x953B, 0xD6FF, 0x5B74, 53, 134, 199},
  };
  // A marker set before any theme is applied, so that a theme writing this variable is caught
  // after the loop.
  gv_LcdTextColor = 0x1111;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "theme " << int{c.theme});
    ColorThemeIndex = c.theme;
    lk_ApplyColorTheme();
    EXPECT_EQ(TitleColor, c.title);
    EXPECT_EQ(SoftColor, c.soft);
    EXPECT_EQ(ListActiveColor, c.list_active);
    EXPECT_EQ(ContentBackColor, c.content);
    EXPECT_EQ(HeaderBandColor, c.header);
    EXPECT_EQ(DirectoryColorA, c.dir_a);
    EXPECT_EQ(DirectoryColorB, c.dir_b);
    EXPECT_EQ(ItemBulletImage, c.bullet);
    EXPECT_EQ(ValueBoxLeftImage, c.left_cap);
    EXPECT_EQ(PanelImage3, c.panel3);
    // An unknown number is kept as it is, so 255 stays 255.
    EXPECT_EQ(ColorThemeIndex, c.theme);
  }
  EXPECT_EQ(gv_LcdTextColor, 0x1111);  // not a theme colour
  EXPECT_TRUE(SentOnly(0));
}

TEST_F(DrawTest, ReloadTakesTheStoredThemeOnlyWhenItDiffers) {
  // The pointer leads into the RAM image, so writing its first byte changes the stored theme that
  // the reload reads.
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(kLkColorThemeBlock);
  ASSERT_NE(block, nullptr);
  block[0] = 2;
  ColorThemeIndex = 0;
  lk_ApplyColorTheme();
  lk_ReloadColorTheme();
  EXPECT_EQ(ColorThemeIndex, 2);
  EXPECT_EQ(TitleColor, 0xFD80);
  // Unchanged: nothing is stored (a member changed by hand stays).
  TitleColor = 0x4242;
  // The stored theme and the index are both 2 here, so the marker survives. The next reload finds
  // 0 against 2, applies the theme and overwrites it.
  lk_ReloadColorTheme();
  EXPECT_EQ(TitleColor, 0x4242);
  block[0] = 0;
  lk_ReloadColorTheme();
  EXPECT_EQ(ColorThemeIndex, 0);
  EXPECT_EQ(TitleColor, 0x21D2);
}

}  // namespace
