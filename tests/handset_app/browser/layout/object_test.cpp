// Objects of a page: their URLs and parameters, the modes compiled pages
// lay them out in, their fetches through a fake request manager (reuse of
// earlier fetches and of saved records), and what the display list asks
// of object drawables.
#include "handset_app/browser/layout/object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/form_values.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "layout_fixture.h"
#include "platform/browserkit/url_resolve.h"
#include "plugin_fake.h"

namespace {

using plugin_testing::Net;
using plugin_testing::NewAction;
using plugin_testing::NewData;
using plugin_testing::NewHeaders;
using plugin_testing::Text;

constexpr char kBase[] = "http://h/d/p.html";

// The hooks installed in SetUp capture nothing, so they reach the test's state through function
// statics such as this one. While it is null, ElementAttribute answers from the fixture's
// attribute map instead of a compiled deck.
const WmlDeckReader*& Deck() {
  static const WmlDeckReader* deck = nullptr;
  return deck;
}
std::string& Language() {
  static std::string language = "en";
  return language;
}
// One entry for each replaced box laid out, in order: 1 where a placeholder may be drawn, 0 where
// the caller forbade it.
std::vector<int>& Placeholders() {
  static std::vector<int> v;
  return v;
}
// The device calls in the order made, each as its name and the handle, such as "suspend 5".
std::vector<std::string>& DeviceCalls() {
  static std::vector<std::string> v;
  return v;
}

// Resolves in two passes: the first, with no buffer, only returns the length, and a negative
// length means the URL can't be resolved. The extra byte holds the terminator, and the string is
// adopted into document memory for the caller.
HZN32MID Resolve(const char* base, const char* url) {
  const long n = UrlResolve(base, url, nullptr, 0);
  if (n < 0) return kNoMID;
  std::string out(static_cast<size_t>(n) + 1, '\0');
  UrlResolve(base, url, out.data(), out.size());
  return DocMemAdoptMID(MemNewStringMID(out.c_str()));
}

// A test either fills the attribute map and calls the object functions directly, or compiles a
// page with Open and lays it out with Layout. Fetches go to the fake in plugin_testing, where they
// stay pending until the test feeds them through kObjectStream.
class ObjectTest : public layout_testing::LayoutFixture {
 protected:
  // The statics outlive a test, so they are reset here first. The neighbours are filled in layers,
  // display list, layout, plug-in fake and objects, and the test's own hooks are set last so that
  // no fill can replace them.
  void SetUp() override {
    LayoutFixture::SetUp();
    Language() = "en";
    Placeholders().clear();
    DeviceCalls().clear();
    BrowserDevOps ops = browser_DevOps();
    // Only the object word has a text, chosen by the language at the time of the call. The length
    // counts the terminator, so even an empty text has length 1.
    ops.DevGetResource = [](int id, int32_t* length) -> const void* {
      const char* text = id != kObjectWordResource ? "" : Language() == "de" ? "Objekt" : "object";
      *length = static_cast<int32_t>(std::strlen(text) + 1);
      return text;
    };
    // The device has one picture, "phone".
    ops.DevLocalSrcIndex = [](const char* name) { return std::strcmp(name, "phone") == 0 ? 7 : 0; };
    ops.DevGetLocalSrcImage = [](int code, int32_t* size) -> const void* {
      static const uint8_t bytes[] = {1, 2, 3};
      *size = code == 7 ? 3 : 0;
      return code == 7 ? bytes : nullptr;
    };
    // A type whose name contains "/x-dev" goes to the device, and every other type is left to the
    // browser's own handling.
    ops.DevGetPluginType = [](const char* mime, int*) { return std::strstr(mime, "/x-dev") != nullptr ? 1 : 0; };
    // The handle of every device instance, which is why the call log speaks of "suspend 5" and
    // "destroy 5".
    ops.DevPluginDataBegin = [](int32_t, const char*, const char*, const void*) { return 5; };
    ops.DevPluginData = [](int, const void*, int32_t) { return 1; };
    ops.DevPluginDataEnd = [](int) { return 1; };
    ops.DevPluginResume = [](int h) { DeviceCalls().push_back("resume " + std::to_string(h)); };
    ops.DevPluginDestroy = [](int h) { DeviceCalls().push_back("destroy " + std::to_string(h)); };
    ops.DevPluginExecute = [](int h) {
      DeviceCalls().push_back("execute " + std::to_string(h));
      return 1;
    };
    browser_InstallDevOps(ops);
    LayoutNeighbours n;
    DispListFillNeighbours(&n);
    LayoutFillNeighbours(&n);
    plugin_testing::Install(&n);
    ObjectFillNeighbours(&n);
    // Without a deck the element is just a key of the attribute map. Both sources give a new
    // string MID, or kNoMID for an attribute that is absent, while an empty one is still a string.
    n.ElementAttribute = [](WbxmlPos element, const char* name) -> HZN32MID {
      if (Deck() == nullptr) {
        auto e = layout_testing::Attributes().find(element);
        if (e == layout_testing::Attributes().end()) return kNoMID;
        auto a = e->second.find(name);
        return a == e->second.end() ? kNoMID : MemNewStringMID(a->second.c_str());
      }
      std::string out;
      return WmlDeckAttributeNamed(Deck(), element, name, &out) ? MemNewStringMID(out.c_str()) : kNoMID;
    };
    n.DocResolveUrl = [](const WmlDeckReader*, const char* url) -> HZN32MID { return Resolve(kBase, url); };
    // Records the call and takes no room of its own, so widths seen in the tests come from the
    // object's text.
    n.ReplacedBoxLayout = [](LayoutGlobals*, HZN32MID, int, int noPlaceholder) -> int16_t {
      Placeholders().push_back(noPlaceholder ? 0 : 1);
      return 0;
    };
    n.DevPluginSuspend = [](int h) { DeviceCalls().push_back("suspend " + std::to_string(h)); };
    n.TopWindowList = []() -> DisplayList* { return TopList(); };
    layout_InstallNeighbours(n);
    LayoutResetElementHandlers();
    PluginRefreshReset();
    // The page counts as loading and reuse isn't allowed, unless a test sets other flags.
    Net().ownerFlags = kObjectPageLoading;
    // A zeroed interaction stands as the owner of the fetches and is passed to each layout.
    owner = HZN32AllocMID(sizeof(navWMLInteraction), 0);
    std::memset(HZN32GetMIDData(owner), 0, sizeof(navWMLInteraction));
    list = HZN32AllocMID(sizeof(DisplayList), 0);
    std::memset(HZN32GetMIDData(list), 0, sizeof(DisplayList));
    TopList() = List();
  }
  // The top list is unset before anything is torn down, and the drawables are cleared before the
  // block that holds their list is freed. The page object holds plug-in records, so it is released
  // before the fake's own state is cleared.
  void TearDown() override {
    TopList() = nullptr;
    LayoutProgressCancel(List());
    DispListClear(List(), 0, 0);
    HZN32FreeMID(list);
    if (pageObject != kNoMID) PageObjectRelease(pageObject);
    plugin_testing::Clear();
    HZN32FreeMID(owner);
    Deck() = nullptr;
    LayoutResetElementHandlers();
    PluginRefreshReset();
    LayoutFixture::TearDown();
  }

  static DisplayList*& TopList() {
    static DisplayList* top = nullptr;
    return top;
  }
  DisplayList* List() const { return static_cast<DisplayList*>(HZN32GetMIDData(list)); }

  // The compiler replaces the markup in the same MID with the compiled page, so data and size are
  // fetched again after the call. The result is copied to a member, which keeps the memory given
  // to WmlDeckOpen alive as long as the reader.
  void Open(const std::string& source) {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(source.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), source.data(), source.size());
    ASSERT_EQ(MarkupCompileText(0, mid), 0) << source;
    const uint8_t* p = static_cast<const uint8_t*>(HZN32GetMIDData(mid));
    bytes.assign(p, p + HZN32GetMIDSize(mid));
    HZN32FreeMID(mid);
    ASSERT_EQ(WmlDeckOpen(bytes.data(), bytes.size(), &deck), 1);
    Deck() = &deck;
  }
  // Clears the list first, so a second call in a test builds all drawables anew. Only what
  // pageObject keeps can carry over from the earlier layout.
  void Layout() {
    DispListClear(List(), 0, 0);
    LayoutRequest request{};
    request.kind = kLayoutNestedPage;
    request.width = 124;
    request.height = 100;
    request.fresh = 1;
    request.interaction = owner;
    request.pageObjectParts = pageObject;
    TopList() = List();
    ASSERT_EQ(LayoutPage(list, ElementRef{}, &deck, &request), 1);
  }
  // The object drawables: "mode text focusable hidden".
  std::vector<std::string> Objects() const {
    std::vector<std::string> out;
    const DisplayList* dl = List();
    // Drawables of other types are skipped, so the plain text of a page never shows up in the
    // result.
    for (int i = 0; i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      const DrawableHeader* h = DrawableAt(d);
      if (h->m_type != kTypeObject) continue;
      const ObjectData* o = GetObjectData(d);
      std::ostringstream line;
      line << (o->displayMode == kObjectImage ? "image" : "text") << " \"" << DrawTextChars(&o->image.label) << "\""
           << ((h->m_flags & kDrawFocusable) != 0 ? " focusable" : "") << ((h->m_flags & kDrawHidden) != 0 ? " hidden" : "");
      out.push_back(line.str());
    }
    return out;
  }
  HZN32MID FirstObject() const {
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      if (DrawableAt(d)->m_type == kTypeObject) return d;
    }
    return kNoMID;
  }
  // Serves the only fetch: a response of a type with the body.
  void Serve(const std::string& type, const std::string& body) {
    // Plays the request manager's part in its order: status and headers, then the body, then the
    // end. It needs exactly one action to exist. A failed ASSERT leaves only this helper, and the
    // test goes on after it.
    ASSERT_EQ(Net().actions.size(), 1u);
    HZN32MID action = Net().actions.begin()->first;
    const ObjectStream* stream = Net().actions[action].stream;
    ASSERT_EQ(stream, &kObjectStream);
    Net().actions[action].status = 200;
    ASSERT_EQ(stream->start(action, 200, NewHeaders({{"Content-Type", type}})), 1);
    ASSERT_EQ(stream->data(action, NewData(body)), 1);
    stream->end(action);
  }

  // Backs the deck reader, so it changes only when Open replaces both.
  std::vector<uint8_t> bytes;
  WmlDeckReader deck{};
  HZN32MID list = kNoMID;
  HZN32MID owner = kNoMID;
  // Passed to every layout. It stays kNoMID until a test creates a page object, and TearDown
  // releases it.
  HZN32MID pageObject = kNoMID;
};

// Uses no deck: the attributes come from the map, under element numbers the loop makes up.
TEST_F(ObjectTest, AnObjectsUrlIsResolvedThroughItsCodebase) {
  struct Case {
    std::map<std::string, std::string> attributes;
    const char* url;  // null: none
  };
  const Case cases[] = {
      {{{"data", "a.txt"}}, "http://h/d/a.txt"},
      {{{"data", "a.txt"}, {"codebase", "/lib/"}}, "http://h/lib/a.txt"},
      {{{"data", "../x.txt"}, {"codebase", "sub/"}}, "http://h/d/x.txt"},
      {{{"data", "http://o/y"}, {"codebase", "/lib/"}}, "http://o/y"},
      {{{"data", ""}}, nullptr},
      {{{"codebase", "/lib/"}}, nullptr},
  };
  WbxmlPos element = 1;
  for (const Case& c : cases) {
    layout_testing::Attributes()[element] = c.attributes;
    HZN32MID url = ObjectUrl(nullptr, element);
    EXPECT_EQ(Text(url), c.url != nullptr ? c.url : "<none>");
    // ObjectUrl hands its caller a use count, which has to be given back.
    if (url != kNoMID) DocMemDecUseCount(url);
    ++element;
  }
}

// Follows one record from the pending fetch through its content to a second layout that takes the
// same record again.
TEST_F(ObjectTest, ATextObjectIsFetchedOnceShownAsItsTextAndReusedWhenLaidOutAgain) {
  Open("<html><body><p>a<object data=\"t.txt\" standby=\"Wait\"></object></p></body></html>");
  Layout();
  EXPECT_EQ(Objects(), std::vector<std::string>{"text \"Wait\""});
  // It stands on the line after the text, as wide as its text.
  EXPECT_EQ(DrawableAt(FirstObject())->m_x, W("a"));
  EXPECT_EQ(DrawableAt(FirstObject())->m_y, 0);
  // Until the content arrives the object is as wide as its standby text.
  EXPECT_EQ(DrawableAt(FirstObject())->m_width, W("Wait"));
  ASSERT_EQ(Net().started, 1);
  const plugin_testing::FakeAction& fetch = Net().actions.begin()->second;
  EXPECT_EQ(fetch.url, "http://h/d/t.txt");
  EXPECT_EQ(fetch.cacheFlags, 0x80);  // the page is loading
  EXPECT_EQ(fetch.controlFlags, 0x42);
  EXPECT_EQ(Net().loading, 1);
  EXPECT_EQ(Placeholders(), std::vector<int>{0});  // text mode: no placeholder
  HZN32MID d = FirstObject();
  HZN32MID info = ObjectPluginInfo(d);
  ASSERT_NE(info, kNoMID);
  // Idle covers a fetch still under way, so ObjectIsLoading is what tells that something is
  // awaited.
  EXPECT_EQ(PluginInfoOf(info)->state, kPluginIdle);
  EXPECT_EQ(ObjectIsLoading(d), 1);

  Serve("text/plain", "Hello there");
  EXPECT_EQ(PluginInfoOf(info)->state, kPluginComplete);
  // The count of loading fetches went up to 1 when the fetch started and must return to 0 at its
  // end, together with exactly one refresh of the page.
  EXPECT_EQ(Net().loading, 0);
  EXPECT_EQ(Net().refreshes, 1);
  EXPECT_EQ(Net().completed, std::vector<std::string>{"http://h/d/t.txt|Wait|-1"});
  EXPECT_EQ(ObjectIsLoading(d), 0);
  EXPECT_EQ(ObjectIsDrawnInPage(d), 1);
  int16_t w = 0, h = 0;
  // The size now comes from the content, although the drawable's label is still the standby text,
  // as the dump after the second layout shows.
  ObjectMeasure(d, &w, &h, 124);
  EXPECT_EQ(w, W("Hello there"));
  EXPECT_GT(h, 0);

  // The page object keeps the record; the next layout finds it by URL and
  // element, takes the focus and asks for nothing.
  pageObject = PageObjectCreate(List(), 0);
  ASSERT_EQ(static_cast<const PageObject*>(HZN32GetMIDData(pageObject))->plugins.count, 1u);
  // The first drawable goes with the cleared list. The record survives since the page object holds
  // it.
  Layout();
  EXPECT_EQ(Net().started, 1);
  d = FirstObject();
  // The very same MID, not a copy: no second fetch was started, and the content is there to be
  // measured at once.
  EXPECT_EQ(ObjectPluginInfo(d), info);
  EXPECT_EQ(Objects(), std::vector<std::string>{"text \"Wait\" focusable"});
  EXPECT_EQ(DrawableAt(d)->m_width, W("Hello there"));
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

// Every case runs with the same finished picture fetch in place, and checks the mode, the fetches
// started and whether a placeholder was allowed.
TEST_F(ObjectTest, ObjectsAreShownInTheModeTheirContentAsks) {
  struct Case {
    const char* name;
    const char* source;
    const char* language;
    int objectsOff;
    std::vector<std::string> objects;
    int fetches;
    std::vector<int> placeholders;
  };
  const Case cases[] = {
      {"a device picture", "<html><body><object data=\"pict:phone\" standby=\"P\"></object></body></html>", "en", 0,
       {"image \"P\" focusable"}, 0, {1}},
      // The page already fetched it as a picture: the image path shows it
      // (the null plug-in takes the content), inside a link too.
      {"a picture fetched by the page", "<html><body><object data=\"i.png\" standby=\"I\"></object></body></html>",
       "en", 0, {"image \"I\" focusable"}, 0, {0}},
      {"a declared object", "<html><body><object data=\"a.mid\" declare=\"declare\"></object></body></html>", "en",
       0, {"text \"\" hidden"}, 0, {}},
      {"no standby text", "<html><body><object data=\"a.mid\"></object></body></html>", "de", 0,
       {"text \"Objekt\""}, 1, {0}},
      {"no standby text in English", "<html><body><object data=\"a.mid\"></object></body></html>", "en", 0,
       {"text \"object\""}, 1, {0}},
      {"objects switched off", "<html><body><object data=\"a.mid\" standby=\"Tune\"></object></body></html>", "en",
       1, {"text \"Tune\""}, 0, {0}},
      {"no data", "<html><body><object standby=\"x\"></object></body></html>", "en", 0, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plugin_testing::Clear();
    // Reuse has to be allowed here, or the page's earlier fetch of the picture couldn't serve the
    // object.
    Net().ownerFlags = kObjectPageLoading | kObjectReuseAllowed;
    Net().settings["browser:disable.objects"] = c.objectsOff;
    Language() = c.language;
    Placeholders().clear();
    Open(c.source);
    // Finished before the layout and filed under i.png, so only the second case finds it by its
    // URL. The other objects must fetch or do without.
    HZN32MID earlier = NewAction();
    Net().actions[earlier].status = 200;
    Net().actions[earlier].entity = NewData("png");
    Net().actions[earlier].originalType = MemNewStringMID("image/png");
    Net().kids[plugin_testing::KeyOf("http://h/d/i.png")] = earlier;
    Layout();
    EXPECT_EQ(Objects(), c.objects);
    EXPECT_EQ(Net().started, c.fetches);
    EXPECT_EQ(Placeholders(), c.placeholders);
    if (c.objectsOff) {
      // With objects switched off the drawable still has a record, marked failed without a fetch,
      // and its standby text remains visible.
      EXPECT_EQ(PluginInfoOf(ObjectPluginInfo(FirstObject()))->state, kPluginFailed);
    }
    // The drawables go before the next turn clears the fake's actions and opens another deck.
    DispListClear(List(), 0, 0);
  }
}

// The object is declared only, so it gets its record and parameters but starts no fetch.
TEST_F(ObjectTest, TheParametersComeFromTheAttributesThenTheParamChildren) {
  Open("<html><body><object data=\"a.x-dev\" classid=\"c1\" archive=\"z.jar\" declare=\"declare\">"
       "<param name=\"loop\" value=\"2\"/><param name=\"empty\"/></object></body></html>");
  Layout();
  HZN32MID d = FirstObject();
  ASSERT_NE(d, kNoMID);
  EXPECT_EQ(ObjectIsDeclared(d), 1);
  EXPECT_EQ(Net().started, 0);
  HZN32MID params = PluginInfoOf(ObjectPluginInfo(d))->params.get();
  std::vector<std::string> pairs;
  // The parameters lie one after another in a single block, in the order they were collected, so
  // it is read as an array.
  for (uint32_t i = 0; i < PluginParamsCount(params); ++i) {
    const PluginParam& p = static_cast<const PluginParam*>(HZN32GetMIDData(params))[i];
    pairs.push_back(Text(p.name.get()) + "=" + Text(p.value.get()));
  }
  const std::vector<std::string> expected = {"classid=c1", "archive=z.jar", "declare=declare", "loop=2",
                                             "empty=<none>"};
  EXPECT_EQ(pairs, expected);
}

// Calls ObjectFetch without a layout, with one action for the URL already in place, and tells
// reuse, a new request and a refusal apart.
TEST_F(ObjectTest, AFetchReusesTheActionsOfThePageByItsRules) {
  struct Case {
    const char* name;
    uint32_t flags;
    int loading;
    int32_t status;  // of the existing action; 0 running
    // Whether the kept content was passed into the record before ObjectFetch returned.
    int fed;
    int newRequest;
    int result;  // 1 an action, 0 none
    uint32_t state;
  };
  // While the page loads without reuse, a finished fetch is made anew, but a running one yields no
  // action at all. Once loading is over the same flags allow reuse. Forcing asks again even where
  // reuse is allowed. A reused 404 returns its action and marks the record failed.
  const Case cases[] = {
      {"reuse of a finished fetch", kObjectReuseAllowed, 1, 200, 1, 0, 1, kPluginComplete},
      {"reuse while not loading", 0, 0, 200, 1, 0, 1, kPluginComplete},
      {"a failed fetch", kObjectReuseAllowed, 1, 404, 0, 0, 1, kPluginFailed},
      {"a running fetch", kObjectReuseAllowed, 1, 0, 0, 0, 1, kPluginIdle},
      {"reuse forbidden, running", 0, 1, 0, 0, 0, 0, kPluginIdle},
      {"reuse forbidden, finished", 0, 1, 200, 0, 1, 1, kPluginIdle},
      {"forced, finished", kObjectReuseAllowed | kObjectForceFetch, 1, 200, 0, 1, 1, kPluginIdle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plugin_testing::Clear();
    Net().ownerFlags = c.flags;
    HZN32MID info = PluginInfoNew(owner);
    PluginInfoOf(info)->url.set(DocMemAdoptMID(MemNewStringMID("http://h/t.txt")));
    HZN32MID existing = NewAction();
    Net().actions[existing].status = c.status;
    Net().actions[existing].entity = NewData("kept");
    Net().actions[existing].originalType = MemNewStringMID("text/plain");
    Net().kids[plugin_testing::KeyOf("http://h/t.txt")] = existing;
    const HZN32MID action = ObjectFetch(info, &kObjectStream, c.loading);
    // kNoMID is a valid answer here: it belongs to the case where a running fetch may not be
    // shared.
    EXPECT_EQ(action != kNoMID, c.result != 0);
    EXPECT_EQ(Net().started, c.newRequest);
    if (c.newRequest) {
      EXPECT_NE(action, existing);
      EXPECT_EQ(Net().loading, 1);
    } else if (c.result) {
      EXPECT_EQ(action, existing);
    }
    EXPECT_EQ(PluginInfoOf(info)->state, c.fed ? kPluginComplete : c.state);
    if (c.fed) {
      EXPECT_EQ(Text(PluginInfoOf(info)->mimeType.get()), "text/plain");
      // The four bytes of "kept".
      EXPECT_EQ(PluginInfoOf(info)->totalLength, 4);
    }
    // Gives back the record made in this turn, since no drawable holds it.
    PluginInfoDecUseCount(info);
  }
}

// Two objects share the page: the first gets a device instance, and the second finishes its fetch
// while the first is suspended.
TEST_F(ObjectTest, ASuspendedDeviceObjectHoldsBackTheRefreshUntilResumed) {
  Open("<html><body><object data=\"a.x-dev\" standby=\"A\"></object><object data=\"b.txt\"></object></body></html>");
  Layout();
  ASSERT_EQ(Net().started, 2);
  // The first object's device instance.
  auto it = Net().actions.begin();
  HZN32MID first = it->first, second = std::next(it)->first;
  // The order of the actions needn't be the order of the objects, so the URL decides which is
  // which.
  if (Net().actions[first].url != "http://h/d/a.x-dev") std::swap(first, second);
  Net().actions[first].status = 200;
  // The device type in the headers is enough to start an instance. No body is sent before the end.
  ASSERT_EQ(kObjectStream.start(first, 200, NewHeaders({{"Content-Type", "audio/x-dev"}})), 1);
  kObjectStream.end(first);
  HZN32MID d = FirstObject();
  ASSERT_NE(PluginInfoOf(ObjectPluginInfo(d))->handle, 0u);
  DrawableAt(d)->m_width = 10;
  DrawableAt(d)->m_height = 10;
  // The first visibility only records the state; hiding suspends.
  ObjectSetVisible(d, 1);
  EXPECT_TRUE(DeviceCalls().empty());
  ObjectSetVisible(d, 0);
  EXPECT_EQ(DeviceCalls(), std::vector<std::string>{"suspend 5"});
  EXPECT_EQ(PluginSuspendedCount(), 1);
  // Taken while one instance is suspended. The second object's end must leave the count as it is,
  // and the resume below adds exactly one for the refresh that was held back.
  const int before = Net().refreshes;
  Net().actions[second].status = 200;
  ASSERT_EQ(kObjectStream.start(second, 200, NewHeaders({{"Content-Type", "text/plain"}})), 1);
  ASSERT_EQ(kObjectStream.data(second, NewData("b")), 1);
  kObjectStream.end(second);
  EXPECT_EQ(Net().refreshes, before);
  ObjectSetVisible(d, 1);
  EXPECT_EQ(DeviceCalls().back(), "resume 5");
  EXPECT_EQ(Net().refreshes, before + 1);
  // A blocked record passes nothing on.
  PluginInfoOf(ObjectPluginInfo(d))->blocked = 1;
  // Neither call may reach the device while the record is blocked, so the last entry of the log
  // stays the earlier resume.
  ObjectNotify(d, 1);
  ObjectSuspend(d);
  EXPECT_EQ(DeviceCalls().back(), "resume 5");
  PluginInfoOf(ObjectPluginInfo(d))->blocked = 0;
  // Activating the focused object runs it; releasing with stop ends it.
  List()->focus = 0;
  EXPECT_EQ(ObjectExecuteFocused(DrawableAt(d)->m_element), 1);
  EXPECT_EQ(DeviceCalls().back(), "execute 5");
  // The element must be the one in focus: the next number runs nothing and gives 0.
  EXPECT_EQ(ObjectExecuteFocused(DrawableAt(d)->m_element + 1), 0);
  HZN32MID info = ObjectPluginInfo(d);
  // ObjectRelease drops the drawable's hold on the record. The extra count keeps it readable for
  // the state check, and is given back at the end.
  PluginInfoIncUseCount(info);
  ObjectRelease(d, 1);
  EXPECT_EQ(DeviceCalls().back(), "destroy 5");
  EXPECT_EQ(ObjectPluginInfo(d), kNoMID);
  EXPECT_EQ(PluginInfoOf(info)->state, kPluginIdle);
  PluginInfoDecUseCount(info);
}

TEST_F(ObjectTest, AReloadEndsTheInstanceAndFetchesAgain) {
  Open("<html><body><object data=\"t.txt\" standby=\"W\"></object></body></html>");
  Layout();
  Serve("text/plain", "one");
  HZN32MID d = FirstObject();
  HZN32MID info = ObjectPluginInfo(d);
  ASSERT_NE(PluginInfoOf(info)->handle, 0u);
  // The drawable keeps its record. Only the instance goes: the handle becomes 0 and the state is
  // idle again while the second fetch runs.
  EXPECT_EQ(ObjectReload(d), 1);
  EXPECT_EQ(PluginInfoOf(info)->handle, 0u);
  EXPECT_EQ(PluginInfoOf(info)->state, kPluginIdle);
  // Reuse is not allowed for this page: the finished fetch is not taken.
  EXPECT_EQ(Net().started, 2);
}

}  // namespace
