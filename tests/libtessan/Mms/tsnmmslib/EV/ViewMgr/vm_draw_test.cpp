/*
 * Checks the view manager's drawing calls by swapping device operations for recorders and
 * comparing the ordered log with the calls expected. A test builds a slide, lays it out with Show,
 * adjusts the editor's draw states and calls a drawing routine. The recorders capture nothing, so
 * they report through the file-level log and take their answers from two file-level variables;
 * SetUp resets all three because they outlive a test. The base fixture must be set up first, since
 * its operations are the ones extended here.
 */
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/vm_draw.h"

#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/PP/pp_mime.h"
#include "tests/libtessan/Mms/tsnmmslib/EV/Globals/dm_fixture.h"

namespace dm_test {
namespace {

// What the view manager asked of the device layer, in order.
struct Call {
  std::string what;
  int x, y, w, h;
  std::u16string text;
  // Compares every field, because EXPECT_EQ on two logs has to notice a wrong position as well as
  // a wrong order.
  bool operator==(const Call& o) const {
    return what == o.what && x == o.x && y == o.y && w == o.w && h == o.h && text == o.text;
  }
};
// GoogleTest finds this by argument-dependent lookup and uses it to show a mismatching call in
// readable form.
void PrintTo(const Call& c, std::ostream* os) {
  *os << c.what << "(" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ", \"";
  for (char16_t ch : c.text) *os << (ch < 0x80 ? static_cast<char>(ch) : '?');
  *os << "\")";
}

std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}
// Answer of the image recorder once no incomplete renders are left; it applies to type 8 only.
uint32_t g_renderStatus = 0;
// Number of coming renders that report ECodecInComplete before one is answered normally.
int g_incomplete = 0;

class Vm : public DmTest {
 protected:
  void SetUp() override {
    DmTest::SetUp();
    MmsDeviceOps ops = mms_DeviceOps();
    ops.DeviceMMSDrawText = [](const MmsDevicePoint* p, const uint16_t* t, uint16_t n, uint8_t, uint16_t) {
      // The text is copied by its count n, so it needs no terminator and the log stays valid after
      // the call.
      Calls().push_back({"text", p->x, p->y, 0, 0, std::u16string(t, t + n)});
      return 0;
    };
    ops.DeviceMMSClearRegion = [](const MmsDeviceRegion* r) {
      Calls().push_back({"clear", r->x, r->y, r->width, r->height, u""});
    };
    ops.DeviceHighlightRegion = [](const MmsDeviceRegion* r) {
      Calls().push_back({"invert", r->x, r->y, r->width, r->height, u""});
      return 0;
    };
    // The device takes height before width; the log stores width first, like the other calls.
    ops.DeviceImageRender = [](const uint8_t* data, uint32_t type, uint16_t h, uint16_t w, int16_t x, int16_t y,
                               uint16_t, uint8_t first, uint16_t*, void**, uint32_t length) -> uint32_t {
      // Each image byte becomes one 16-bit unit, so the data of the test JPEG can be compared with
      // u"JPEG".
      Calls().push_back({"image", x, y, w, h, std::u16string(data, data + length)});
      if (g_incomplete > 0) {
        --g_incomplete;
        return ECodecInComplete;
      }
      // A type other than 8 gets a non-zero status, so passing the wrong type shows up as a failed
      // render.
      return type == 8 ? g_renderStatus : 22;
    };
    ops.DeviceSetScroll = [](const void* s) {
      const auto* scroll = static_cast<const VmScroll*>(s);
      // Position, range and view size are logged in x, y and w.
      Calls().push_back({"scroll", scroll->position, scroll->range, scroll->view, 0, u""});
      return 0;
    };
    ops.DeviceSetTitle = [](const void* t) {
      const auto* title = static_cast<const VmTitle*>(t);
      Calls().push_back({"title", title->slideNumber, title->slideCount, 0, 0, u""});
      return 0;
    };
    ops.DeviceUpdateScreen = [] { Calls().push_back({"update", 0, 0, 0, 0, u""}); };
    mms_InstallDeviceOps(ops);
    Calls().clear();
    g_renderStatus = 0;
    g_incomplete = 0;
    Mime_Initialize();
  }
  void TearDown() override {
    FreeDisplayInfo(&editor_);
    Mime_UnInitialize();
    DmTest::TearDown();
  }
  // A parse session holding one JPEG part; the slide's image refers to it.
  void GiveImage(SmilSlide* slide, uint16_t width, uint16_t height) {
    // A failed ASSERT here leaves only this helper, and the calling test carries on.
    ASSERT_EQ(Mime_TakeSessionRow(&editor_.session), 0u);
    editor_.hasSession = 1;
    ObjInfoTable* o = nullptr;
    ObjDataPtr* piece = nullptr;
    ASSERT_EQ(CreateObjInfoTable(&o), 0u);
    ASSERT_EQ(CreateObjDataPtr(&piece), 0u);
    o->contentType.objectType = 8;
    o->objectId = Mime_NextObjectId();
    // The piece points straight into jpeg_, which is a fixture member so that the bytes outlive
    // the drawing. The end is one past the last byte.
    piece->start = reinterpret_cast<uint8_t*>(jpeg_.data());
    piece->end = piece->start + jpeg_.size();
    o->data->next = piece;
    o->size = static_cast<uint32_t>(jpeg_.size());
    Mime_AppendObject(editor_.session, o);
    slide->image = CreateSmilImageObject();
    slide->image->storageKind = 0;
    slide->image->objectId = o->objectId;
    // Scaled and natural sizes are equal, so the expected image rectangle is simply the size
    // passed in.
    slide->image->scaledWidth = slide->image->naturalWidth = width;
    slide->image->scaledHeight = slide->image->naturalHeight = height;
  }
  std::string jpeg_ = "JPEG";
};

std::vector<Call> Only(const std::string& what) {
  std::vector<Call> out;
  for (const Call& c : Calls()) {
    if (c.what == what) out.push_back(c);
  }
  return out;
}

TEST_F(Vm, EditViewDrawsLinesCursorAndRefreshes) {
  SmilSlide* slide = AddSlide(u"AB CD\nEF");
  // The text has 5 + 1 + 2 = 8 units, so cursor position 8 lies behind the last one. On screen
  // that is x = 12 on the second line, whose top is 18 + 12 = 30.
  Show(slide, kDmEditMode, 8);
  editor_.titleUpdate = 1;
  ASSERT_EQ(VM_DisplayMessage(&editor_), 0u);
  const std::vector<Call> want = {
      {"title", 1, 1, 0, 0, u""},
      {"clear", 0, 18, 122, 92, u""},
      {"text", 0, 18, 0, 0, u"AB CD"},
      {"text", 0, 30, 0, 0, u"EF"},
      {"invert", 12, 30, 1, 12, u""},  // the cursor after "EF"
      {"update", 0, 0, 0, 0, u""},
  };
  EXPECT_EQ(Calls(), want);
  // Drawing the title uses up the request, so the next pass would not draw it again.
  EXPECT_EQ(editor_.titleUpdate, 0);
}

TEST_F(Vm, PlayViewDrawsTheVisibleLinesScrolled) {
  std::u16string text;
  for (int k = 0; k < 100; ++k) text += u"ABCD ";
  SmilSlide* slide = AddSlide(text);
  Show(slide, kDmPlayMode);
  DM_ScrollDown(&editor_);
  DM_ScrollDown(&editor_);
  editor_.textDrawState = 0;
  ASSERT_EQ(VM_PlayMessage(&editor_), 0u);
  const std::vector<Call> scroll = Only("scroll");
  ASSERT_EQ(scroll.size(), 1u);
  EXPECT_EQ(scroll[0].x, 24);
  const std::vector<Call> lines = Only("text");
  ASSERT_EQ(lines.size(), 8u);  // lines 3 to 10
  // The scroll of 24 hides two lines of 12, so the first line drawn has k = 0 and y = 18 + 24 - 24
  // = 18. The eighth has y = 102; it starts inside the view, which ends at 109, and is drawn
  // although its lower part does not fit.
  for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k].y, 18 + 12 * static_cast<int>(k + 2) - 24);
  EXPECT_EQ(Only("update").size(), 1u);
}

TEST_F(Vm, ImageOnTopIsCentredAboveTheText) {
  SmilSlide* slide = AddSlide(u"AB");
  GiveImage(slide, 80, 50);
  editor_.objectOrder = kDmImageFirstOrder;
  Show(slide, kDmPlayMode);
  ASSERT_EQ(VM_PlayMessage(&editor_), 0u);
  // The image is centred at (122 - 80) / 2 = 21, and the text starts right below it at 18 + 50 =
  // 68.
  const std::vector<Call> want = {
      {"clear", 0, 18, 122, 92, u""},
      {"image", 21, 18, 80, 50, u"JPEG"},
      {"text", 0, 68, 0, 0, u"AB"},
      {"update", 0, 0, 0, 0, u""},
  };
  EXPECT_EQ(Calls(), want);
  EXPECT_EQ(editor_.imageDrawState, 1);
  EXPECT_NE(editor_.imageRecord, nullptr);  // kept for the next frames
}

TEST_F(Vm, IncompleteRendersAreRepeatedAndFailuresReleaseTheData) {
  SmilSlide* slide = AddSlide(u"");
  GiveImage(slide, 40, 40);
  Show(slide, kDmPlayMode);
  g_incomplete = 2;
  EXPECT_EQ(VM_DrawImage(&editor_), 0u);
  // Two incomplete answers and the final one make three renders.
  EXPECT_EQ(Only("image").size(), 3u);
  // A finished draw leaves the state at 1; back at 0, the image is rendered again, this time with
  // the failing status.
  editor_.imageDrawState = 0;
  g_renderStatus = EInvalidMediaType;
  EXPECT_EQ(VM_DrawImage(&editor_), EInvalidMediaType);
  EXPECT_EQ(editor_.imageRecord, nullptr);
  EXPECT_EQ(editor_.imageType, 0u);
}

TEST_F(Vm, HiddenTextAndImageClearOnce) {
  SmilSlide* slide = AddSlide(u"AB");
  Show(slide, kDmPlayMode);
  // State 2 hides an object: its area is cleared and nothing is drawn.
  editor_.textDrawState = 2;
  editor_.imageDrawState = 2;
  // Both objects are hidden and two passes follow, yet one clear must be enough for all of it.
  editor_.offscreenCleared = 0;
  ASSERT_EQ(VM_PlayMessage(&editor_), 0u);
  ASSERT_EQ(VM_PlayMessage(&editor_), 0u);
  EXPECT_EQ(Only("clear").size(), 1u);
  EXPECT_TRUE(Only("text").empty());
}

TEST_F(Vm, HiddenTextClearsItsRegionCutToTheView) {
  std::u16string text;
  for (int k = 0; k < 100; ++k) text += u"ABCD ";
  SmilSlide* slide = AddSlide(text);
  Show(slide, kDmPlayMode);
  // Scrolled by 30, the text region starts at 18 - 30 = -12, above the view, and runs on below it.
  // Both edges must be cut, which leaves exactly the view.
  editor_.display.scrollPosition = 30;
  editor_.textDrawState = 2;
  VM_DrawText(&editor_);
  const std::vector<Call> want = {{"clear", 0, 18, 122, 92, u""}};
  EXPECT_EQ(Calls(), want);
}

TEST_F(Vm, NarrowViewIsRefused) {
  MmsDeviceOps ops = mms_DeviceOps();
  ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 11, 109}; };
  mms_InstallDeviceOps(ops);
  EXPECT_EQ(InitDisplayInfo(&editor_), ESmallScreenWidth);
  // One pixel more on the right edge is the narrowest view accepted here, so the two rectangles
  // pin the limit from both sides.
  ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 12, 109}; };
  mms_InstallDeviceOps(ops);
  EXPECT_EQ(InitDisplayInfo(&editor_), 0u);
  EXPECT_EQ(editor_.display.lineHeight, kLineHeight);
  EXPECT_EQ(editor_.display.averageCharWidth, kCharWidth);
}

TEST_F(Vm, PercentagesBecomePixels) {
  SmilDoc* doc = tree_->doc;
  doc->rootHeight = 200;
  doc->rootWidth = 100;
  // A zero flag marks a value as a percentage; a flag of 1 marks it as pixels that must stay
  // unchanged.
  auto set = [](SmilRegion& r, int16_t h, int16_t w, int16_t t, int16_t l, uint8_t hPx, uint8_t lPx) {
    r.height = h;
    r.width = w;
    r.top = t;
    r.left = l;
    r.heightPx = hPx;
    r.widthPx = 0;
    r.topPx = 0;
    r.leftPx = lPx;
  };
  set(doc->image, 50, 100, 0, 0, 0, 0);
  set(doc->text, 40, 90, 50, 10, 1, 1);
  // Heights and tops are taken from rootHeight, so 50 percent of 200 gives 100. Widths and lefts
  // use rootWidth, where 100 makes percentages and pixels equal numbers; the widthPx check shows
  // that the conversion took place.
  MTM_ConvertPercentageToPixel(doc);
  EXPECT_EQ(doc->image.height, 100);
  EXPECT_EQ(doc->image.width, 100);
  EXPECT_EQ(doc->text.height, 40);   // already pixels
  EXPECT_EQ(doc->text.width, 90);
  EXPECT_EQ(doc->text.top, 100);
  EXPECT_EQ(doc->text.left, 10);
  EXPECT_EQ(doc->text.widthPx, 1);
  editor_.tree = tree_;
  DM_TakeClientRect(&editor_.display);
  // This comes after the conversion because it overwrites the root size with that of the view. The
  // image top 0 lies above the text top 100, hence image first.
  MTM_InitLayoutInfo(&editor_);
  EXPECT_EQ(editor_.objectOrder, kDmImageFirstOrder);
  EXPECT_EQ(doc->rootHeight, 92);
  EXPECT_EQ(doc->rootWidth, 122);
}

}  // namespace
}  // namespace dm_test
