/*
 * Lays out pages with pictures and objects and checks the boxes they get: size, borders, floats,
 * rows, and the placeholder shown when there is no picture. The neighbours installed by SetUp
 * answer picture requests from the Pictures map and note each one in Requested, so nothing is
 * fetched from outside. A test fills Pictures and sets the globals first, because the layout reads
 * them while it runs, then calls Layout and inspects the list. Layout empties the list each time,
 * so a drawable handle from an earlier call must not be used after it.
 */
#include "handset_app/browser/layout/replaced_box.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/image/image_decoder.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A WBMP multi-byte integer.
void PutNumber(Bytes* b, uint32_t v) {
  Bytes digits{static_cast<uint8_t>(v & 0x7F)};
  for (v >>= 7; v != 0; v >>= 7) digits.insert(digits.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  b->insert(b->end(), digits.begin(), digits.end());
}

// A white type 0 wireless bitmap of a size.
Bytes Wbmp(uint32_t width, uint32_t height) {
  Bytes b{0, 0};
  PutNumber(&b, width);
  PutNumber(&b, height);
  // Each row is padded to whole bytes: a width of 100 takes 13 bytes, so 40 rows take 520. Set
  // bits are white.
  b.resize(b.size() + (width + 7) / 8 * height, 0xFF);
  return b;
}

// The pictures the requests find, by source URL, and what was asked.
std::map<std::string, Bytes>& Pictures() {
  static std::map<std::string, Bytes> pictures;
  return pictures;
}
// One memory handle per URL, made at the first request and given out again for later ones.
// TearDown frees them.
std::map<std::string, HZN32MID>& Handles() {
  static std::map<std::string, HZN32MID> handles;
  return handles;
}
// In the order of the requests, with those that found no picture included.
std::vector<std::string>& Requested() {
  static std::vector<std::string> requested;
  return requested;
}
// Read by the neighbours' lambdas during a layout, which is why they are globals and not members.
// SetUp puts both settings back to 0.
int g_imagesOff = 0;
uint8_t g_pageFlags = 0;
// Its address serves as the page's docInfo.
int g_page = 0;

class ReplacedBoxTest : public layout_testing::LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    ImageCtxCallsInstall();
    Pictures().clear();
    Handles().clear();
    Requested().clear();
    g_imagesOff = 0;
    g_pageFlags = 0;
    // Begins with the table already installed, lets the display list and the layout fill in their
    // entries, and then replaces single entries. The replacements have to come after the fills,
    // which could otherwise overwrite them.
    LayoutNeighbours n = layout_Neighbours();
    DispListFillNeighbours(&n);
    LayoutFillNeighbours(&n);
    n.ImageStoreRelease = ImageStoreRelease;
    // Answers for one setting only; any other reads as 0.
    n.SettingGetBool = [](const char* name) {
      return std::strcmp(name, "browser:disable.images") == 0 ? g_imagesOff : 0;
    };
    n.PageRecordFlags = [](const void*) { return g_pageFlags; };
    // An element without a src attribute has no URL, which is told by kNoMID.
    n.ImageSourceUrl = [](const WmlDeckReader* page, WbxmlPos element, int) -> HZN32MID {
      std::string src;
      return WmlDeckAttributeNamed(page, element, "src", &src) ? MemNewStringMID(src.c_str()) : kNoMID;
    };
    // A request without a URL is noted as an empty string, so that it still counts in Requested.
    n.ShowRequestImage = [](HZN32MID url, uint32_t, uint32_t, const void*, int* status) -> HZN32MID {
      const std::string u = url != kNoMID ? static_cast<const char*>(HZN32GetMIDData(url)) : "";
      Requested().push_back(u);
      auto p = Pictures().find(u);
      if (p == Pictures().end()) {
        *status = 10;  // not found
        return kNoMID;
      }
      *status = 0;
      // Looking the URL up creates its entry, which starts out zero. That is how the first request
      // is told from a later one, which gets the same handle back without another copy.
      HZN32MID& mid = Handles()[u];
      if (mid == kNoMID) {
        mid = DocMemAllocMID(static_cast<uint32_t>(p->second.size()));
        std::memcpy(HZN32GetMIDData(mid), p->second.data(), p->second.size());
      }
      return mid;
    };
    layout_InstallNeighbours(n);
    LayoutResetElementHandlers();
    list = HZN32AllocMID(sizeof(DisplayList), 0);
    // The new memory is zeroed so that the first DispListClear and layout find an empty list and
    // not stray handles.
    std::memset(HZN32GetMIDData(list), 0, sizeof(DisplayList));
  }
  // The order matters: pending progress is cancelled and the drawables released while the list's
  // memory still exists. The pictures are freed after the drawables that may refer to them.
  void TearDown() override {
    LayoutProgressCancel(List());
    DispListClear(List(), 0, 0);
    HZN32FreeMID(list);
    for (auto& [url, mid] : Handles()) DocMemFreeMID(mid);
    image_InstallLayoutCalls(ImageLayoutCalls{});
    LayoutResetElementHandlers();
    LayoutFixture::TearDown();
  }

  DisplayList* List() const { return static_cast<DisplayList*>(HZN32GetMIDData(list)); }

  // The compiler replaces the source inside the handle, so pointer and size are taken again
  // afterwards. The compiled bytes are kept in a member, and the storage the deck was opened on
  // therefore outlives this call. A failed ASSERT here leaves only this function; the test goes
  // on.
  void Open(const std::string& source) {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(source.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), source.data(), source.size());
    ASSERT_EQ(MarkupCompileText(0, mid), 0) << source;
    const uint8_t* p = static_cast<const uint8_t*>(HZN32GetMIDData(mid));
    bytes.assign(p, p + HZN32GetMIDSize(mid));
    HZN32FreeMID(mid);
    ASSERT_EQ(WmlDeckOpen(bytes.data(), bytes.size(), &deck), 1);
  }

  // Opens the source and lays it out in an emptied list. The default kind finishes in one call, so
  // the boxes can be read straight away.
  void Layout(const std::string& source, int16_t width = 124, int16_t kind = kLayoutNestedPage) {
    Open(source);
    DispListClear(List(), 0, 0);
    LayoutRequest request{};
    request.kind = kind;
    request.width = width;
    request.height = 100;
    request.fresh = 1;
    request.docInfo = &g_page;
    LayoutPage(list, ElementRef{}, &deck, &request);
  }

  // The replaced boxes: type, x, y, width, height, float and flags.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
      if (h->m_type != kTypeImage) continue;
      std::ostringstream line;
      // Of the flags only the placeholder bit is written, so other flags may differ without
      // failing a comparison.
      line << h->m_x << " " << h->m_y << " " << h->m_width << " " << h->m_height << " f" << h->m_float << " 0x"
           << std::hex << (h->m_flags & kDrawPlaceholder);
      out.push_back(line.str());
    }
    return out;
  }
  HZN32MID FirstImage() const {
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      if (DrawableAt(d)->m_type == kTypeImage) return d;
    }
    return kNoMID;
  }
  // Writes the same format as Boxes, and the two have to change together. In the tests a float of
  // 0 is an inline box, 3 one on the left and 4 one on the right.
  static std::string Box(int x, int y, int w, int h, int f, int flags = 0) {
    std::ostringstream line;
    line << x << " " << y << " " << w << " " << h << " f" << f << " 0x" << std::hex << flags;
    return line.str();
  }
  // The page's flow width.
  int F() const { return List()->viewport.width; }
  // The size of a special glyph in a font.
  static std::pair<int16_t, int16_t> Glyph(int glyph, const TextStyle* font) {
    int16_t w = 0, h = 0, b = 0;
    browser_DevOps().DevSpecialMeasure(glyph, font, &w, &h, &b);
    return {w, h};
  }

  Bytes bytes;
  WmlDeckReader deck;
  HZN32MID list = kNoMID;
};

TEST_F(ReplacedBoxTest, ShrinkScalesTheMetricsAndGivesTheRemainderToTheRightMargin) {
  // In the first case the box needs 10 + 5 + 5 + 200 + 5 + 5 + 10 = 240 on a line of 120, so all
  // is halved and rounded down: 5, 2, 2, 100, 2, 2, 5. That is 118, and the 2 left over make the
  // right margin 7. In the zeroed case the margin of 1 would become 0; it is kept at 1 and the
  // left border drops from 2 to 1. For the picture 100 * 123 / 1990 gives a height of 6.
  struct Case {
    const char* what;
    int16_t line;
    int16_t in[6];  // margin, border, padding left; padding, border, margin right
    int16_t content;
    int scaleHeight;
    int16_t height;
    int16_t out[6];
    int16_t outContent;
    int16_t outHeight;
  } const cases[] = {
      {"120/240", 120, {10, 5, 5, 5, 5, 10}, 200, 0, 30, {5, 2, 2, 2, 2, 7}, 100, 30},
      {"fits", 240, {10, 5, 5, 5, 5, 10}, 200, 0, 30, {10, 5, 5, 5, 5, 10}, 200, 30},
      // The left margin scaled to 0 takes a pixel from the left border.
      {"zeroed margin", 50, {1, 4, 0, 0, 0, 0}, 95, 0, 10, {1, 1, 0, 0, 0, 1}, 47, 10},
      // A picture's height follows the width; a height that becomes 0 is
      // at most 2.
      {"picture", 124, {0, 0, 0, 0, 0, 0}, 1990, 1, 100, {0, 0, 0, 0, 0, 1}, 123, 6},
      {"flat picture", 124, {0, 0, 0, 0, 0, 0}, 1990, 1, 10, {0, 0, 0, 0, 0, 1}, 123, 2},
      // Narrower than the metrics: each is a pixel, and no content is
      // left (never a negative width).
      {"narrow", 4, {10, 5, 5, 5, 5, 10}, 200, 0, 30, {1, 1, 1, 1, 1, 1}, 0, 30},
  };
  for (const Case& c : cases) {
    // All but the right edge stays 0, so the line is exactly c.line wide.
    LayoutGlobals g{};
    g.right = c.line;
    ReplacedBox box{};
    box.margin[kSideLeft] = c.in[0];
    box.border[kSideLeft] = c.in[1];
    box.padding[kSideLeft] = c.in[2];
    box.padding[kSideRight] = c.in[3];
    box.border[kSideRight] = c.in[4];
    box.margin[kSideRight] = c.in[5];
    box.margin[kSideTop] = 8;
    // At a width of 1, halving would round this border down to 0, which makes it the metric that
    // shows the one-pixel minimum at work.
    box.border[kSideBottom] = 1;
    int16_t width = c.content, height = c.height;
    BoxShrinkToFit(&g, &box, &width, 0, &height, 0, c.scaleHeight);
    const int16_t got[6] = {box.margin[kSideLeft],   box.border[kSideLeft],  box.padding[kSideLeft],
                            box.padding[kSideRight], box.border[kSideRight], box.margin[kSideRight]};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.out[i]) << c.what << " metric " << i;
    EXPECT_EQ(width, c.outContent) << c.what;
    EXPECT_EQ(height, c.outHeight) << c.what;
    // A vertical metric that is not 0 stays at least a pixel.
    EXPECT_GE(box.border[kSideBottom], 1) << c.what;
    // The six metrics of the main cases add up to 40, so this holds only for the case that fits,
    // 240 against 200 + 40. There nothing may be scaled, the top margin included.
    if (c.line >= c.content + 40) {
      EXPECT_EQ(box.margin[kSideTop], 8) << c.what;
    }
  }
}

TEST_F(ReplacedBoxTest, APictureTakesItsSizeOrItsAspectAndIsDroppedPastTwoThousand) {
  Pictures()["a.wbmp"] = Wbmp(100, 40);
  Pictures()["tall.wbmp"] = Wbmp(100, 1990);
  Pictures()["wide.wbmp"] = Wbmp(1990, 100);
  // A page without pictures, laid out only to learn the flow width that the expected boxes are
  // worked out from.
  Layout("<html><body>x</body></html>");
  const int f = F();
  // A picture 100 wide has to fit unscaled, or the first cases would measure shrinking instead.
  ASSERT_GT(f, 100);
  // Half the width, worked out in hundredths and converted by the layout's own helper, so that no
  // second rounding rule is written down here. With a width of 124 the picture would be 62 wide
  // and 62 * 40 / 100 = 24 high.
  const int half = static_cast<int>(StyleFixedHundredth(50 * f));
  struct Case {
    const char* source;
    std::string box;
    bool kept;
  } const cases[] = {
      {"<img src=\"a.wbmp\"/>", Box(0, 0, 100, 40, 0), true},
      {"<img src=\"a.wbmp\" width=\"50\"/>", Box(0, 0, 50, 20, 0), true},
      {"<img src=\"a.wbmp\" height=\"20\"/>", Box(0, 0, 50, 20, 0), true},
      {"<img src=\"a.wbmp\" width=\"30\" height=\"30\"/>", Box(0, 0, 30, 30, 0), true},
      {"<img src=\"a.wbmp\" width=\"50%\"/>", Box(0, 0, half, half * 40 / 100, 0), true},
      // Scaled down to the line and kept.
      {"<img src=\"wide.wbmp\"/>", Box(0, 0, f, 100 * f / 1990, 0), true},
      // Margins and borders count: 50 + 2 x 3 + 2 x 4.
      {"<img src=\"a.wbmp\" width=\"50\" style=\"margin-left:3px;margin-right:3px;border-left-width:4px;"
       "border-left-style:solid;border-right-width:4px;border-right-style:solid\"/>",
       Box(0, 0, 64, 20, 0), true},
  };
  // One attribute sets the other side by aspect: a width of 50 gives 50 * 40 / 100 = 20, and a
  // height of 20 gives 20 * 100 / 40 = 50. With both given, the aspect is ignored.
  for (const Case& c : cases) {
    Layout(std::string("<html><body>") + c.source + "</body></html>");
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box}) << c.source;
    HZN32MID d = FirstImage();
    ASSERT_NE(d, kNoMID);
    EXPECT_EQ(GetImageData(d)->image.get() != kNoMID, c.kept) << c.source;
    EXPECT_EQ(GetImageData(d)->context.get() != kNoMID, c.kept) << c.source;
  }
  // 1990 + 6 + 6 > 2000: the picture is released and the box shows its
  // placeholder inside a one-pixel frame space.
  Layout("<html><body><img src=\"tall.wbmp\" style=\"border-top-width:6px;border-top-style:solid;"
         "border-bottom-width:6px;border-bottom-style:solid\"/></body></html>");
  HZN32MID d = FirstImage();
  ASSERT_NE(d, kNoMID);
  EXPECT_EQ(GetImageData(d)->image.get(), kNoMID);
  EXPECT_EQ(GetImageData(d)->context.get(), kNoMID);
  const ReplacedBox* box = ReplacedBoxOf(d);
  EXPECT_EQ(box->border[kSideTop], 6);
  // Text is missing here, and so is the frame: the box keeps its own border of 6 and one pixel of
  // space on each side.
  EXPECT_EQ(box->flags & kBoxFrame, 0);
  const auto [gw, gh] = Glyph(kGlyphImage, &box->font);
  int16_t tw = 0, lh = 0, b = 0;
  browser_DevOps().DevIFontTextMeasure("M", 1, &box->font, &tw, &lh, &b);
  // Glyph and line height are measured, not written down, as they depend on the device's font. The
  // 2 is the space on both sides, the 12 the two borders.
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(0, 0, gw + 2, std::max(gh, lh) + 2 + 12, 0)});
  // A size asked for goes with the dropped picture.
  Layout("<html><body><img src=\"tall.wbmp\" width=\"100\" height=\"1995\" style=\"border-top-width:6px;"
         "border-top-style:solid\"/></body></html>");
  // 1995 + 6 is 2001, again past the limit. The box does not keep the 100 by 1995 asked for, and
  // with only a top border 6 is added instead of 12.
  EXPECT_EQ(GetImageData(FirstImage())->image.get(), kNoMID);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(0, 0, gw + 2, std::max(gh, lh) + 2 + 6, 0)});
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

TEST_F(ReplacedBoxTest, PlaceholdersShowTheRequestOutcomeOrThatImagesAreOff) {
  Pictures()["a.wbmp"] = Wbmp(100, 40);
  // A request that ends with status 10 leaves 6 in the box and shows the second request glyph.
  // With images off there is no request at all, and the placeholder flag is set. A glyph of 0
  // marks the case in which the picture itself is shown.
  struct Case {
    const char* source;
    int imagesOff;
    uint8_t pageFlags;
    int glyph;
    uint16_t flags;
    int status;
    size_t requests;
  } const cases[] = {
      {"<img src=\"missing\" alt=\"Pic\"/>", 0, 0, kGlyphRequestFirst + 1, 0, 6, 1},
      {"<img src=\"a.wbmp\" alt=\"Pic\"/>", 1, 0, kGlyphImageOff, kDrawPlaceholder, 0, 0},
      // The page record lets this page show images whatever the setting.
      {"<img src=\"a.wbmp\" alt=\"Pic\"/>", 1, 0x08, 0, 0, kImagePending, 1},
  };
  for (const Case& c : cases) {
    g_imagesOff = c.imagesOff;
    g_pageFlags = c.pageFlags;
    // Emptied for each case, so that the request count is that case's own.
    Requested().clear();
    Layout(std::string("<html><body>") + c.source + "</body></html>");
    HZN32MID d = FirstImage();
    ASSERT_NE(d, kNoMID) << c.source;
    const ReplacedBox* box = ReplacedBoxOf(d);
    EXPECT_EQ(box->status, c.status) << c.source;
    EXPECT_EQ(Requested().size(), c.requests) << c.source;
    const DrawableHeader* h = DrawableAt(d);
    EXPECT_EQ(h->m_flags & kDrawPlaceholder, c.flags) << c.source;
    if (c.glyph != 0) {
      EXPECT_EQ(PlaceholderGlyph(d, c.imagesOff, 0), c.glyph) << c.source;
    }
    if (c.glyph == 0) {
      EXPECT_EQ(Boxes(), std::vector<std::string>{Box(0, 0, 100, 40, 0)});
      continue;
    }
    // Frame space 2 each side, the glyph, the gap and the text; the text
    // or glyph height in the frame.
    const auto [gw, gh] = Glyph(c.glyph, &box->font);
    int16_t tw = 0, th = 0, b = 0;
    browser_DevOps().DevIFontTextMeasure("Pic", 3, &box->font, &tw, &th, &b);
    // The gap counts only when the glyph has a width, so a device without that glyph gets the text
    // and the frame alone.
    EXPECT_EQ(h->m_width, gw + (gw != 0 ? kBufferX : 0) + tw + 4) << c.source;
    EXPECT_EQ(h->m_height, std::max(gh, th) + 4) << c.source;
    EXPECT_NE(box->flags & kBoxFrame, 0);
    EXPECT_EQ(DrawTextChars(&GetImageData(d)->label), std::string("Pic"));
  }
}

TEST_F(ReplacedBoxTest, BordersComeFromTheAttributeAndTheStyles) {
  Pictures()["a.wbmp"] = Wbmp(10, 10);
  // The sides are in the order top, bottom, left, right, the same order the box's arrays are
  // indexed in. In the first case the attribute gives 2 all round and the style none takes the top
  // away. In the second the bottom has a style but no width, so it stays 0 wide. In the third
  // thick counts as 3, and the style's 1px wins on the right.
  struct Case {
    const char* attrs;
    int16_t width[4];  // top, bottom, left, right
    uint32_t style[4];
    uint8_t sides;
  } const cases[] = {
      {"border=\"2\" style=\"border-top-style:none\"", {0, 2, 2, 2}, {0, 0, 0, 0}, 0},
      {"style=\"border-left-width:3px;border-left-style:dashed;border-left-color:red;border-bottom-style:dotted\"",
       {0, 0, 3, 0},
       {0, 2, 3, 0},
       kBorderSideLeft},
      {"border=\"thick\" style=\"border-right-width:1px;border-top-color:#00ff00\"", {3, 3, 3, 1}, {0, 0, 0, 0},
       kBorderSideTop},
  };
  for (const Case& c : cases) {
    Layout(std::string("<html><body><img src=\"a.wbmp\" ") + c.attrs + "/></body></html>");
    HZN32MID d = FirstImage();
    ASSERT_NE(d, kNoMID) << c.attrs;
    const ReplacedBox* box = ReplacedBoxOf(d);
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(box->border[s], c.width[s]) << c.attrs << " side " << s;
      EXPECT_EQ(box->borderStyle[s], c.style[s]) << c.attrs << " side " << s;
    }
    // Only a side that was given a colour of its own is marked, whatever its width or style.
    EXPECT_EQ(box->sides, c.sides) << c.attrs;
    // The borders add to the 10 by 10 picture: in the first case 2 + 2 across and 0 + 2 down give
    // a box of 14 by 12.
    const int32_t w = c.width[2] + c.width[3], hgt = c.width[0] + c.width[1];
    EXPECT_EQ(Boxes(), std::vector<std::string>{Box(0, 0, 10 + w, 10 + hgt, 0)}) << c.attrs;
  }
  Layout("<html><body><img src=\"a.wbmp\" border=\"1\" style=\"border-top-color:#ff0000\"/></body></html>");
  EXPECT_EQ(ReplacedBoxOf(FirstImage())->borderColour[kSideTop], 0xFF0000u);
}

TEST_F(ReplacedBoxTest, FloatsGoToTheirSideAndBelowWhenThereIsNoRoom) {
  Pictures()["a.wbmp"] = Wbmp(100, 40);
  Pictures()["s.wbmp"] = Wbmp(30, 20);
  // A right float with no room beside a right float moves below it.
  Layout("<html><body><img src=\"a.wbmp\" align=\"right\"/><img src=\"a.wbmp\" align=\"right\"/></body></html>");
  // Two pictures of 100 do not fit side by side, so the second float sits 40 lower, at the bottom
  // of the first, and still against the right edge.
  const int f = F();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(f - 100, 0, 100, 40, 4), Box(f - 100, 40, 100, 40, 4)}));
  // A left float and a right float share the line; the float property
  // places too.
  Layout("<html><body><img src=\"s.wbmp\" style=\"float:left\"/><img src=\"s.wbmp\" align=\"right\"/></body></html>");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(0, 0, 30, 20, 3), Box(f - 30, 0, 30, 20, 4)}));
  // The first drawable of the list is a float, so the list's first float has index 0.
  EXPECT_EQ(List()->firstFloat, 0);
  // An inline picture beside a left float starts after it; one that does
  // not fit beside it goes below.
  Layout("<html><body><img src=\"s.wbmp\" align=\"left\"/><img src=\"s.wbmp\"/><img src=\"a.wbmp\"/></body></html>");
  // After the float and the inline picture 60 pixels are taken, and another 100 do not fit. The
  // last picture goes to y 20, the float's bottom, with no line spacing added.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(0, 0, 30, 20, 3), Box(30, 0, 30, 20, 0), Box(0, 20, 100, 40, 0)}));
  // A left float after text on the line starts below that line.
  Layout("<html><body>ab<img src=\"s.wbmp\" align=\"left\"/></body></html>");
  // One drawable for the text and one for the picture; the ASSERT guards the look at the first
  // below.
  ASSERT_EQ(List()->m_numElems, 2);
  const DrawableHeader* text = DrawableAt(DispListItemAt(List(), 0));
  EXPECT_EQ(text->m_type, kTypeString);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(0, text->m_y + text->m_height, 30, 20, 3)}));
}

TEST_F(ReplacedBoxTest, PicturesFollowEachOtherOnTheLineAndBreakWhenFull) {
  Pictures()["s.wbmp"] = Wbmp(50, 20);
  Layout("<html><body><img src=\"s.wbmp\"/><img src=\"s.wbmp\"/><img src=\"s.wbmp\"/></body></html>");
  // Two pictures of 50 fill 100 of the line and a third would need 150. An ordinary break adds
  // kLineSpacing below the row's height of 20.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(0, 0, 50, 20, 0), Box(50, 0, 50, 20, 0),
                                               Box(0, 20 + kLineSpacing, 50, 20, 0)}));
  const DrawableHeader* second = DrawableAt(DispListItemAt(List(), 1));
  // The last drawable before the break holds the width the line has left over.
  EXPECT_EQ(second->m_slack, F() - 100);
}

}  // namespace

namespace {

TEST_F(ReplacedBoxTest, ABackgroundFetchPreparesAPictureOnceAndMarksOneThatFails) {
  Pictures()["a.wbmp"] = Wbmp(100, 40);
  Pictures()["bad"] = Bytes{1, 2, 3};
  // With images off the layout makes both boxes without a request, so the fetches below are the
  // first to ask for the pictures.
  g_imagesOff = 1;
  Layout("<html><body><img src=\"a.wbmp\" width=\"20\" height=\"10\"/><img src=\"bad\"/></body></html>");
  EXPECT_TRUE(Requested().empty());
  const DisplayList* dl = List();
  ASSERT_EQ(dl->m_numElems, 2);
  HZN32MID good = DispListItemAt(dl, 0), bad = DispListItemAt(dl, 1);
  EXPECT_EQ(GetImageData(good)->image.get(), kNoMID);
  g_imagesOff = 0;
  EXPECT_EQ(BackgroundImageFetch(good, &deck, &g_page), 1);
  ASSERT_NE(GetImageData(good)->context.get(), kNoMID);
  // The picture is prepared for the size the element asks for, 20, and not for its own 100.
  EXPECT_EQ(ImageCtxAt(GetImageData(good)->context.get())->displayWidth, 20);
  // Once prepared it is not fetched again.
  EXPECT_EQ(BackgroundImageFetch(good, &deck, &g_page), 0);
  EXPECT_EQ(Requested(), std::vector<std::string>{"a.wbmp"});
  // Data no decoder takes: marked, and never asked for again.
  EXPECT_EQ(BackgroundImageFetch(bad, &deck, &g_page), 0);
  // The mark is what stops the second attempt: the request list at the end still holds this URL
  // once.
  EXPECT_NE(DrawableAt(bad)->m_flags & kDrawImageRecorded, 0);
  EXPECT_EQ(GetImageData(bad)->image.get(), kNoMID);
  EXPECT_EQ(BackgroundImageFetch(bad, &deck, &g_page), 0);
  EXPECT_EQ(Requested(), (std::vector<std::string>{"a.wbmp", "bad"}));
}

}  // namespace

namespace {

TEST_F(ReplacedBoxTest, NoWrapPicturesStartRowsOfTheirOwnAndMeasuringTakesTheBoxWidth) {
  Pictures()["s.wbmp"] = Wbmp(50, 20);
  // Option lists lay their content out with no wrap.
  Layout("<html><body><img src=\"s.wbmp\"/><img src=\"s.wbmp\"/><img src=\"s.wbmp\"/></body></html>", 124,
         kLayoutSelectOptions);
  // Three pictures of 50 must not fit on one row, or the third would have no reason to start
  // another.
  ASSERT_LT(F(), 150);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(0, 0, 50, 20, 0), Box(50, 0, 50, 20, 0), Box(0, 0, 50, 20, 0)}));
  // The third box has the same x and y as the first, so only the row number tells that it stands
  // on a row of its own.
  std::vector<int> rows;
  for (int i = 0; i < List()->m_numElems; ++i) rows.push_back(ReplacedBoxOf(DispListItemAt(List(), i))->row);
  EXPECT_EQ(rows, (std::vector<int>{1, 1, 2}));
  // A measured pop-up is as much wider as the picture with its margins.
  Open("<html><body><p>a</p></body></html>");
  // The width of the same pop-up without the picture, so that the next check sees only what the
  // picture adds: 50 and a margin of 2 on each side.
  const int16_t plain = LayoutMeasureWidth(ElementRef{}, &deck, 0, kLayoutPopup);
  Open("<html><body><p>a<img src=\"s.wbmp\" hspace=\"2\"/></p></body></html>");
  EXPECT_EQ(LayoutMeasureWidth(ElementRef{}, &deck, 0, kLayoutPopup), plain + 54);
  // Measuring adds nothing to the page's list.
  EXPECT_EQ(List()->m_numElems, 3);
}

}  // namespace

namespace {

// Appends one PNG chunk: the length, the type, the data and the checksum, both numbers with the
// high byte first. The length counts the data alone, while the checksum covers type and data.
void Chunk(Bytes* b, const char* type, const Bytes& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) b->push_back(static_cast<uint8_t>(n >> s));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  b->insert(b->end(), body.begin(), body.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  for (int s = 24; s >= 0; s -= 8) b->push_back(static_cast<uint8_t>(crc >> s));
}

// A PNG whose header gives a size but whose pixels do not decode.
Bytes BrokenPng(uint8_t width, uint8_t height) {
  Bytes b{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Chunk(&b, "IHDR", {0, 0, 0, width, 0, 0, 0, height, 8, 2, 0, 0, 0});
  Chunk(&b, "IDAT", {1, 2, 3, 4});
  Chunk(&b, "IEND", {});
  return b;
}

TEST_F(ReplacedBoxTest, APictureThatCannotBePreparedIsReleasedAndShowsItsPlaceholder) {
  Pictures()["broken.png"] = BrokenPng(40, 30);
  Layout("<html><body><img src=\"broken.png\"/></body></html>");
  HZN32MID d = FirstImage();
  ASSERT_NE(d, kNoMID);
  EXPECT_EQ(GetImageData(d)->image.get(), kNoMID);
  EXPECT_EQ(GetImageData(d)->context.get(), kNoMID);
  // Differs from kImageFailed, which is the status of data no decoder reads. Here the header was
  // good, and the failure came only when the picture was prepared.
  EXPECT_EQ(ReplacedBoxOf(d)->status, kImageUnprepared);
  EXPECT_EQ(PlaceholderGlyph(d, 0, 0), kGlyphUnprepared);
  // The placeholder's box, not the picture's.
  EXPECT_NE(DrawableAt(d)->m_width, 40);
}

// The kit's compact bitmap: a "CF" header and big-endian 16-bit pixels.
Bytes CompactBitmap(uint16_t width, uint16_t height, uint16_t pixel) {
  Bytes b{'C', 'F', 16, 0, static_cast<uint8_t>(width * 2 >> 8), static_cast<uint8_t>(width * 2),
          static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(height >> 8),
          static_cast<uint8_t>(height), 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < width * height; ++i) {
    b.push_back(static_cast<uint8_t>(pixel >> 8));
    b.push_back(static_cast<uint8_t>(pixel));
  }
  return b;
}

TEST_F(ReplacedBoxTest, AKitCompactBitmapIsAPictureAndDataNoDecoderReadsIsNot) {
  // The registry has no row for the compact bitmap's type.
  ASSERT_EQ(ContentTypeFromName("image/x-up-cbmp"), 0);
  Pictures()["a.cbmp"] = CompactBitmap(12, 5, 0xF800);
  Pictures()["text.png"] = Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!'};
  Layout("<html><body><img src=\"a.cbmp\"/></body></html>");
  HZN32MID d = FirstImage();
  ASSERT_NE(d, kNoMID);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(0, 0, 12, 5, 0)}));
  EXPECT_NE(GetImageData(d)->context.get(), kNoMID);
  // A picture that is shown keeps the pending status; the failure statuses are set only when there
  // is none to show.
  EXPECT_EQ(ReplacedBoxOf(d)->status, kImagePending);
  Layout("<html><body><img src=\"text.png\"/></body></html>");
  d = FirstImage();
  ASSERT_NE(d, kNoMID);
  EXPECT_EQ(GetImageData(d)->context.get(), kNoMID);
  // The name ends in png but the bytes are plain text, and it is the content that decides.
  EXPECT_EQ(ReplacedBoxOf(d)->status, kImageFailed);
  EXPECT_EQ(PlaceholderGlyph(d, 0, 0), kGlyphImage);
}

TEST_F(ReplacedBoxTest, ADevicePictureNamedByLocalsrcIsShownWithoutARequest) {
  Layout("<html><body><img localsrc=\"star1\" src=\"far.png\" alt=\"x\"/></body></html>");
  HZN32MID d = FirstImage();
  ASSERT_NE(d, kNoMID);
  // The src names a picture that is not in the map. A request for it would be noted here even
  // though it fails.
  EXPECT_TRUE(Requested().empty());
  EXPECT_NE(GetImageData(d)->context.get(), kNoMID);
  // The size of the device's own picture, as the element gives none.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(0, 0, 15, 14, 0)}));
}

}  // namespace

namespace {

// An object row that lays its box out here, as the objects' own row does.
void ObjectLeaf(LayoutGlobals* g, ElementRef element) {
  LayoutPen pen = LayoutPenOf(g);
  HZN32MID d = DrawableNew(&pen, kTypeObject, element.pos);
  ReplacedBoxLayout(d, g, element, nullptr, 0);
  DispListAddItem(static_cast<DisplayList*>(HZN32GetMIDData(g->list)), d);
}

int g_added = 0;

TEST_F(ReplacedBoxTest, AnObjectShownByAPlugInTakesItsMeasuredSizeByAspect) {
  LayoutNeighbours n = layout_Neighbours();
  // Makes the object one a plug-in shows, with a measured size of 80 by 20. The width of 40 asked
  // for then gives a height of 40 * 20 / 80 = 10.
  n.ObjectPluginState = [](HZN32MID) { return 2; };
  n.ObjectMeasuredSize = [](HZN32MID, int16_t, int16_t* w, int16_t* h) {
    *w = 80;
    *h = 20;
  };
  // Takes over the caller's hold on the URL and lets it go at once, then returns a running number
  // as the request's result.
  n.PageRequestAdd = [](const void*, HZN32MID url, WbxmlPos, int32_t, int) {
    HZN32MemDecUseCount(url);
    return ++g_added;
  };
  layout_InstallNeighbours(n);
  LayoutElementHandler row = LayoutDefaultElementHandler(kTypeObject);
  row.inlineLeaf = ObjectLeaf;
  row.inlineLayout = [](LayoutGlobals*, ElementRef) { return 0; };
  LayoutSetElementHandler(kTypeObject, row);
  Layout("<html><body><object data=\"x.bin\" width=\"40\"/></body></html>");
  ASSERT_EQ(List()->m_numElems, 1);
  const DrawableHeader* h = DrawableAt(DispListItemAt(List(), 0));
  EXPECT_EQ(h->m_type, kTypeObject);
  EXPECT_EQ(h->m_width, 40);
  EXPECT_EQ(h->m_height, 10);
  // No picture was asked for.
  EXPECT_TRUE(Requested().empty());
  // A request taken by the page, and one that has no page to go to.
  g_added = 0;
  EXPECT_EQ(ObjectRequestAdd(&g_page, MemNewStringMID("u"), 0, 0, 0), 1);
  const uint32_t handles = browser_globals_ptr->countedHandles;
  EXPECT_EQ(ObjectRequestAdd(nullptr, MemNewStringMID("u"), 0, 0, 0), 0);
  // The URL string is created in the call itself. Without a page nothing else takes it over, so
  // ObjectRequestAdd has to release it, and the handle count must end where it began.
  EXPECT_EQ(browser_globals_ptr->countedHandles, handles);
}

}  // namespace

namespace {

// Checks only what must hold for any input, not exact boxes: no negative size, a page no taller
// than the limit, and no asserts raised.
TEST_F(ReplacedBoxTest, OddPicturesAreLaidOutWithoutFault) {
  Pictures()["a.wbmp"] = Wbmp(100, 40);
  const char* const sources[] = {
      "<img/>",
      "<img src=\"\" alt=\"\"/>",
      "<img src=\"a.wbmp\" width=\"-5\" height=\"0\"/>",
      "<img src=\"a.wbmp\" width=\"99999\"/>",
      "<img alt=\"a very long alternate text that wraps over many lines of the box\" width=\"30\" height=\"99999\"/>",
      "<img src=\"a.wbmp\" style=\"margin-left:500px;padding-right:500px\"/>",
      "<a href=\"x\"><img src=\"a.wbmp\" align=\"left\"/>t<img src=\"a.wbmp\" align=\"right\"/></a>",
      "<table><tr><td><img src=\"a.wbmp\"/></td></tr></table>",
  };
  for (const char* source : sources) {
    // Emptied for each source, so that a failure names the markup that caused it.
    layout_testing::Asserts().clear();
    Layout(std::string("<html><body>") + source + "</body></html>");
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
      EXPECT_GE(h->m_width, 0) << source;
      EXPECT_GE(h->m_height, 0) << source;
      // The limit on the sides is checked only for a picture that is there to be drawn. A
      // placeholder has no context and is left out.
      if (h->m_type == kTypeImage && GetImageData(DispListItemAt(dl, i))->context) {
        EXPECT_LE(h->m_width, kReplacedMaxSide) << source;
        EXPECT_LE(h->m_height, kReplacedMaxSide) << source;
      }
    }
    EXPECT_LE(dl->viewport.contentHeight, kLayoutMaxY) << source;
    // The message is built only when the check fails, so front() is never called on an empty log.
    EXPECT_TRUE(layout_testing::Asserts().empty()) << source << ": " << layout_testing::Asserts().front();
  }
}

}  // namespace
