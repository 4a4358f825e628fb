// What elements add inline: line breaks, frames and areas as links,
// file and phone-number inputs, background sounds and catalogue pages.
#include "handset_app/browser/layout/inline_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace {

// What the porting layer's plug-ins were handed.
struct PluginCalls {
  int begun = 0;
  int destroyed = 0;
  std::string mime;
  std::vector<std::string> params;
  int32_t length = 0;
};
PluginCalls& Plugins() {
  static PluginCalls calls;
  return calls;
}
bool gSoundOff = false;

class InlineLayoutTest : public layout_testing::PageLayoutFixture {
 protected:
  void SetUp() override {
    PageLayoutFixture::SetUp();
    Plugins() = PluginCalls{};
    gSoundOff = false;
    // Fields and buttons show as their kind's name.
    for (uint8_t kind : {kKindInput, kKindButton}) {
      LayoutElementHandler h = LayoutElementHandlerOf(kind);
      h.inlineLeaf = kind == kKindInput ? [](LayoutGlobals* g, ElementRef) { DispListAddText(g->list, g, "[field]", 0); }
                                        : [](LayoutGlobals* g, ElementRef) { DispListAddText(g->list, g, "[button]", 0); };
      LayoutSetElementHandler(kind, h);
    }
  }
};

std::vector<std::string> Texts(const std::vector<std::string>& dump) {
  std::vector<std::string> out;
  for (const std::string& line : dump) {
    const size_t quote = line.find('"');
    if (quote != std::string::npos) out.push_back(line.substr(quote + 1, line.size() - quote - 2));
  }
  return out;
}

TEST_F(InlineLayoutTest, TwoBreaksInARowMakeOneEmptyLineOfTheHeightOfM) {
  Open("<html><body>a<br/>b<br/><br/>c</body></html>");
  Layout();
  const std::vector<std::string> strings = Strings();
  ASSERT_EQ(strings.size(), 3u);
  auto y = [&](size_t k) { return std::stoi(strings[k].substr(strings[k].find(' ') + 1)); };
  const int line = y(1) - y(0);
  EXPECT_GT(line, 0);
  // The second br of the pair stands on an empty line: one more "M" down.
  TextStyle body{};
  FontRecordDefault(kKindBody, kLayoutNestedPage, &body);
  EXPECT_EQ(y(2) - y(1), line + FontHeightOf(&body, 1));
}

TEST_F(InlineLayoutTest, FramesAndAreasShowTheirLabelsAsLinks) {
  Open("<html><body><frame name=\"top\" src=\"t.html\"/><frame src=\"s.html\"/><frame/>"
       "<map><area href=\"a.html\"/><area alt=\"Home\" href=\"h.html\"/></map></body></html>");
  Layout();
  EXPECT_EQ(Texts(Dump()), (std::vector<std::string>{"Frame: ", "top", "Frame: ", "s.html", "Map Area: ", "a.html",
                                                     "Map Area: ", "Home"}));
  // Each label is a link of its own line.
  const DisplayList* dl = List();
  int links = 0;
  for (int i = 0; i < dl->m_numElems; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (h->m_type == kTypeString && (GetStringData(DispListItemAt(dl, i))->style.flags & kTextLink) != 0) ++links;
  }
  EXPECT_EQ(links, 4);
}

TEST_F(InlineLayoutTest, FileAndPhoneInputsAreAFieldAndAButtonOnALineOfTheirOwn) {
  Open("<html><body>x<input type=\"file\" name=\"f\"/>y<input type=\"phonenum\" name=\"p\"/></body></html>");
  Layout();
  const std::vector<std::string> strings = Strings();
  ASSERT_EQ(strings.size(), 6u);
  std::vector<std::string> texts;
  std::vector<int> ys;
  for (const std::string& s : strings) {
    texts.push_back(s.substr(s.rfind(' ') + 1));
    ys.push_back(std::stoi(s.substr(s.find(' ') + 1)));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"x", "[field]", "[button]", "y", "[button]", "[field]"}));
  EXPECT_LT(ys[0], ys[1]);
  EXPECT_EQ(ys[1], ys[2]);
  EXPECT_LT(ys[2], ys[3]);
  EXPECT_LT(ys[3], ys[4]);
  EXPECT_EQ(ys[4], ys[5]);
}

class BackSoundTest : public InlineLayoutTest {
 protected:
  void SetUp() override {
    InlineLayoutTest::SetUp();
    LayoutNeighbours n = layout_Neighbours();
    n.SettingGetBool = [](const char* name) { return gSoundOff && std::string(name) == "browser:disable.sound" ? 1 : 0; };
    n.ImageValueRequest = [](LayoutGlobals*, WbxmlPos, const char* url, const char** type) -> HZN32MID {
      *type = "audio/midi";
      return MemNewStringMID(url);
    };
    layout_InstallNeighbours(n);
    BrowserDevOps ops = browser_DevOps();
    ops.DevPluginDataBegin = [](int32_t length, const char* mime, const char*, const void* descriptor) {
      PluginCalls& p = Plugins();
      ++p.begun;
      p.length = length;
      p.mime = mime != nullptr ? mime : "";
      for (const auto* d = static_cast<const DevPluginParam*>(descriptor); d->name != nullptr; ++d)
        p.params.push_back(std::string(d->name) + "=" + d->value);
      return 7;
    };
    ops.DevPluginData = [](int, const void*, int32_t) { return 0; };
    ops.DevPluginDestroy = [](int plugin) { Plugins().destroyed = plugin; };
    browser_InstallDevOps(ops);
  }
};

TEST_F(BackSoundTest, ASoundGoesToAPluginWithItsParameters) {
  Open("<html><body><bgsound src=\"tune.mid\" loop=\"3\" dur=\"10s\"/></body></html>");
  Layout();
  EXPECT_EQ(Plugins().begun, 1);
  EXPECT_EQ(Plugins().mime, "audio/midi");
  EXPECT_EQ(Plugins().length, static_cast<int32_t>(sizeof "tune.mid"));
  EXPECT_EQ(Plugins().params, (std::vector<std::string>{"background=true", "loop=3", "dur=10s"}));
  // The porting layer dropped the data: the instance is destroyed.
  EXPECT_EQ(Plugins().destroyed, 7);
}

bool gDataTaken = false;

TEST_F(BackSoundTest, TheSoundDrawableKeepsAnInstanceThatTookTheData) {
  // The sound's own leaf makes its drawable, as the drawable maker does.
  LayoutElementHandler h = LayoutElementHandlerOf(kKindBackSound);
  h.inlineLeaf = [](LayoutGlobals* g, ElementRef e) {
    LayoutPen pen = LayoutPenOf(g);
    DrawableCreate(&pen, e.pos, kTypeBackSound, g->list, nullptr);
  };
  LayoutSetElementHandler(kKindBackSound, h);
  BrowserDevOps ops = browser_DevOps();
  ops.DevPluginData = [](int, const void*, int32_t) { return gDataTaken ? 1 : 0; };
  browser_InstallDevOps(ops);
  for (bool taken : {true, false}) {
    gDataTaken = taken;
    Plugins() = PluginCalls{};
    Open("<html><body><bgsound src=\"tune.mid\"/></body></html>");
    Layout();
    const DisplayList* dl = List();
    ASSERT_EQ(dl->m_numElems, 1);
    HZN32MID d = DispListItemAt(dl, 0);
    ASSERT_EQ(DrawableAt(d)->m_type, kTypeBackSound);
    EXPECT_EQ(GetBackSoundData(d)->plugin, taken ? 7u : 0u);
    EXPECT_EQ(Plugins().destroyed, taken ? 0 : 7);
    DispListClear(List(), 0, 0);
  }
}

TEST_F(BackSoundTest, AnInstanceWithNoSoundDrawableIsNotLeftRunning) {
  BrowserDevOps ops = browser_DevOps();
  ops.DevPluginData = [](int, const void*, int32_t) { return 1; };
  browser_InstallDevOps(ops);
  Open("<html><body><bgsound src=\"tune.mid\"/></body></html>");
  Layout();
  EXPECT_EQ(Plugins().begun, 1);
  EXPECT_EQ(Plugins().destroyed, 7);
}

TEST_F(BackSoundTest, WithSoundSwitchedOffNoInstanceIsMade) {
  gSoundOff = true;
  Open("<html><body><bgsound src=\"tune.mid\"/></body></html>");
  Layout();
  EXPECT_EQ(Plugins().begun, 0);
}

TEST_F(InlineLayoutTest, ACataloguePageShowsItsHeadingEntriesAndOffers) {
  Open("<mcd><catalog href=\"more.mcd\"/><category name=\"Music\"><channel number=\"1\" type=\"audio/vnd.qcelp\" "
       "name=\"Song\" href=\"s.qcp\" active=\"YES\"/><channel number=\"2\" type=\"video/mp4\" name=\"Clip\" "
       "href=\"c.mp4\" active=\"no\" subscription=\"buy.html\"/></category><category/></mcd>");
  Layout();
  EXPECT_EQ(Texts(Dump()), (std::vector<std::string>{"Torvan Media Player", "Online Catalog", "Music", "1", "Song", "2",
                                                     "Clip", "Buy It!"}));
  const DisplayList* dl = List();
  std::vector<std::pair<std::string, uint32_t>> colours;
  int rules = 0;
  for (int i = 0; i < dl->m_numElems; ++i) {
    HZN32MID d = DispListItemAt(dl, i);
    const DrawableHeader* h = DrawableAt(d);
    if (h->m_type == kTypeHrule) ++rules;
    if (h->m_type != kTypeString) continue;
    const StringData* s = GetStringData(d);
    colours.emplace_back(DrawTextChars(DrawableRun(d)), s->style.colour);
  }
  EXPECT_EQ(rules, 1);
  ASSERT_EQ(colours.size(), 8u);
  EXPECT_EQ(colours[0].second, kColorRed);
  EXPECT_EQ(colours[4].second, kCatalogueActiveColour);
  EXPECT_EQ(colours[6].second, kCatalogueInactiveColour);
  EXPECT_EQ(colours[7].second, kCatalogueActiveColour);
}

std::vector<std::string>& Titles() {
  static std::vector<std::string> titles;
  return titles;
}

TEST_F(InlineLayoutTest, ATitleNamesThePageOnTheDeviceAndIsNotShown) {
  Titles().clear();
  BrowserDevOps ops = browser_DevOps();
  ops.DevSetTitle = [](const char* title) {
    Titles().push_back(title);
    return 1;
  };
  browser_InstallDevOps(ops);
  Open("<html><head><title>Front page</title></head><body>x</body></html>");
  Layout(124, kLayoutPage);
  // The page's default title is cleared first; its title element names it.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"", "Front page"}));
  EXPECT_NE(List()->flags & kListTitlePassed, 0);
  EXPECT_EQ(Texts(Dump()), (std::vector<std::string>{"x"}));
}

TEST_F(InlineLayoutTest, DoButtonsAndZoomGoToTheirPartners) {
  static std::vector<std::string> calls;
  calls.clear();
  LayoutNeighbours n = layout_Neighbours();
  n.ButtonElementLayout = [](LayoutGlobals*, WbxmlPos) { calls.push_back("button"); };
  n.ChildrenLayoutIndented = [](LayoutGlobals*, WbxmlPos) {
    calls.push_back("zoom");
    return 1;
  };
  layout_InstallNeighbours(n);
  Open("<html><body><p:do type=\"BUTTON\">b</p:do><p:do type=\"accept\">c</p:do><zoom>z</zoom>t</body></html>");
  Layout();
  EXPECT_EQ(calls, (std::vector<std::string>{"button", "zoom"}));
  // Neither the do elements' nor the zoom's content is walked again.
  EXPECT_EQ(Texts(Dump()), (std::vector<std::string>{"t"}));
}

TEST_F(InlineLayoutTest, CatalogueEntryIconsFollowTheirContentTypes) {
  const std::pair<const char*, int> cases[] = {
      {"application/x-pcs-mcd+xml", 100}, {"application/sdp", 101}, {"audio/x-pn-realaudio", 102},
      {"audio/vnd.qcelp", 103},           {"audio/mp4a-latm", 104}, {"video/mp4v-es", 105},
      {"video/mp4", 106},                 {"text/html", 0},         {"", 0}};
  for (const auto& [type, icon] : cases) EXPECT_EQ(CatalogueIconOf(type), icon) << type;
}

}  // namespace
