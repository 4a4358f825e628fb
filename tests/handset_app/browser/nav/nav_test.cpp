/*
 * Drives the navigation engine inside a fixture that replaces its surroundings: settings live in a
 * map, the network answers from a map of pages, the clock is a number, and card events, prompts
 * and error pages are recorded. A typical test fills the site, shows a page, performs an action or
 * sends an event, settles the queued work and reads the recorded requests and the root
 * interaction. The hooks are plain function pointers and reach the fixture through a static
 * pointer. Handles a test owns must be released, because the teardown compares the free heap with
 * its baseline.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/image_bodies.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/ui/layout_ops.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "handset_app/browser/nav/actions.h"
#include "handset_app/browser/nav/dialogs.h"
#include "handset_app/browser/nav/engine.h"
#include "handset_app/browser/nav/go_request.h"
#include "handset_app/browser/nav/resources.h"
#include "handset_app/browser/nav/retry_dialog.h"
#include "handset_app/browser/nav/show.h"
#include "handset_app/browser/script/install.h"
#include "tests/handset_app/browser/core/scripted_net.h"
#include "tests/handset_app/browser/core/test_builtin_page.h"
#include "tests/handset_app/browser/core/text_deck.h"
#include "tests/handset_app/browser/core/wml_fixture.h"

namespace {

// What the navigation calls around it: settings in memory, card events
// fired, prompts and error pages asked for, key verdicts, the clock.
struct World {
  // A missing key makes the Get hook answer kNoMID, which is how a test expresses an absent
  // setting.
  std::map<std::string, std::string> keys;
  std::vector<int> fired;
  // Returned by the EventPerform hook. With 0 the engine goes on to its own default for the key,
  // as help does with its error page; with 1 the card's binding has dealt with it and the default
  // is left out.
  int fireAnswer = 0;
  std::vector<int> errorPages;
  int prompts = 0;
  std::vector<std::pair<int, int>> verdicts;
  // Milliseconds given to the engine as its tick count. The type is unsigned, so a test can add
  // past the top and have the count wrap.
  uint32_t now = 5000;
  std::vector<std::string> languages;
  // Storage behind the array DevGetLanguages returns. The engine gets a raw pointer, so the array
  // must outlive the hook's call, and its entries point into languages, which must not change
  // while they are in use.
  std::vector<const char*> languagePtrs;
  // Gives a reference to the static pointer so that SetUp can assign it. The hooks are lambdas
  // without captures and have no other way to the running test's state.
  static World*& Current() {
    static World* current = nullptr;
    return current;
  }
};

// Each hook table is changed by taking a copy of the installed one, replacing some members and
// installing the copy, so members not named keep what they had. Tests that need more hooks do the
// same after SetUp has run.
class Nav : public WmlTest {
 public:
  void SetUp() override {
    WmlTest::SetUp();
    World::Current() = &world;
    BrowserStoreKeyOps ops = browser_StoreKeys();
    ops.Set = [](const char* key, HZN32MID value) {
      // The value's handle may hold no terminator, so the text length is bounded by the handle's
      // size.
      World::Current()->keys[key].assign(static_cast<const char*>(HZN32GetMIDData(value)),
                                         strnlen(static_cast<const char*>(HZN32GetMIDData(value)), HZN32GetMIDSize(value)));
      return 0;
    };
    ops.Get = [](const char* key) {
      auto& k = World::Current()->keys;
      auto found = k.find(key);
      // A fresh handle is made at every call, so nothing the engine does with it reaches the map.
      return found == k.end() ? kNoMID : MemNewStringMID(found->second.c_str());
    };
    ops.Delete = [](const char* key) {
      World::Current()->keys.erase(key);
      return 0;
    };
    ops.Commit = [](const char*) { return 0; };
    browser_InstallStoreKeys(ops);
    BrowserDevOps dev = browser_DevOps();
    dev.DevKeyLegal = [](int key, int legal) { World::Current()->verdicts.emplace_back(key, legal); };
    dev.DevGetTickCount = [] { return World::Current()->now; };
    dev.DevGetLanguages = []() -> const char* const* {
      World* w = World::Current();
      // Rebuilt at every call, since a test may have assigned other languages in between; the null
      // pointer at the end marks the end of the list.
      w->languagePtrs.clear();
      for (const std::string& l : w->languages) w->languagePtrs.push_back(l.c_str());
      w->languagePtrs.push_back(nullptr);
      return w->languagePtrs.data();
    };
    browser_InstallDevOps(dev);
    InstallDeckReader();
    net = std::make_unique<ScriptedNet>();
    net->ServeSite(&site);
    BrowserGlobalsReset();
    BrowserApiInstall();
    InstallTestBuiltinPage();
    NavEngineInit();
    // The copy is taken after the installs above, so the hooks they may have set stay in place
    // beside the three replaced here.
    BrowserNeighbours n = browser_Neighbours();
    n.EventPerform = [](HZN32MID, int index) {
      World::Current()->fired.push_back(index);
      return World::Current()->fireAnswer;
    };
    n.GoErrorPage = [](HZN32MID, int message) { World::Current()->errorPages.push_back(message); };
    n.RepostPromptShow = [](HZN32MID, int message, const char* url, void* state, HZN32MID action) {
      EXPECT_EQ(message, 0x6800);
      EXPECT_STREQ(url, "internal:repost");
      ++World::Current()->prompts;
      NavStateRelease(static_cast<WMLNavState*>(state));
      ActionDecUseCount(action);
      return 1;
    };
    browser_InstallNeighbours(n);
    // The modules start once the hooks are in place, so whatever they read or call while starting
    // already meets the replacements.
    BrowserModulesStart();
    BrowserModulesStartLate();
    ResourceTableReset();
    // Events posted during the start are dropped, so that Posted and the checks for an empty queue
    // see only what the test itself caused.
    events.posted.clear();
  }
  // The order matters: waiting answers are delivered while the modules still run, the root is
  // dropped before the network goes, and the World pointer is cleared after the store and device
  // hooks are put back, since a hook may be called until then. The heap is compared while it still
  // exists, before the base class tears down.
  void TearDown() override {
    net->Pump();
    BrowserModulesStop();
    BrowserModulesStopLate();
    InteractionSetRoot(kNoMID);
    net.reset();
    browser_InstallStoreKeys(saved);
    browser_InstallDevOps(BrowserDevOps{});
    ResourceTableReset();
    World::Current() = nullptr;
    EXPECT_EQ(FreeAfterCompaction(), baseline);
    WmlTest::TearDown();
  }
  HZN32MID Root() { return BrowserGetRoot(); }
  // Answers are pumped first so that event 66 finds them already taken in. Tests that skip this
  // after a go see it still pending.
  void Settle() {
    net->Pump();
    BrowserApiDispatch(66, 0);
  }
  void Show(const char* url) {
    BrowserGoUrl(url);
    Settle();
  }
  std::string Resolve(const char* href, const char* query, std::string* fragment) {
    HZN32MID frag = kNoMID;
    // GoUrlResolve takes over the href handle made here, while the address and the fragment it
    // gives back belong to the caller and are released below.
    HZN32MID url = GoUrlResolve(Root(), MemNewStringMID(href), &frag, query);
    std::string text = HandleText(url);
    // The marker text tells an address without a fragment from one whose fragment is empty.
    if (fragment != nullptr) *fragment = frag != kNoMID ? HandleText(frag) : "<none>";
    HZN32MemDecUseCount(url);
    HZN32MemDecUseCount(frag);
    return text;
  }
  // The headers GoRequestBuild gives a request for `href` from the shown page.
  RecordedRequest Build(const char* href, GoRequestArgs args) {
    // The request is built into an action that is never performed, so a test can look at its
    // address, method and headers without any network traffic. The href in args is overwritten
    // with the one made here, and the empty state means no earlier navigation is carried in.
    HZN32MID action = ActionNew();
    WMLNavState state{};
    HZN32MID h = MemNewStringMID(href);
    args.href = h;
    EXPECT_EQ(GoRequestBuild(Root(), &state, action, nullptr, args), 0);
    RecordedRequest r;
    const KitAction* a = ActionAt(action);
    // The values are copied out before the action is released, since its handles go with it.
    r.url = HandleText(a->request.url.get());
    r.method = a->request.method;
    r.cacheFlags = a->cacheFlags;
    r.headers = ScriptedNetHeaders(a->request.headers.get());
    HZN32MemDecUseCount(h);
    NavStateRelease(&state);
    ActionDecUseCount(action);
    return r;
  }
  // The list is a run of name and value texts, each ended by a NUL, and an empty name ends it. The
  // five bytes A NUL b NUL NUL give one pair: the name is read at 0, the value at 2, and at 4 the
  // NUL stops the loop. Reads are bounded by the handle's size as well.
  static std::vector<std::pair<std::string, std::string>> ScriptedNetHeaders(HZN32MID list) {
    std::vector<std::pair<std::string, std::string>> out;
    if (list == kNoMID) return out;
    const char* data = static_cast<const char*>(HZN32GetMIDData(list));
    uint32_t size = HZN32GetMIDSize(list), at = 0;
    while (at < size && data[at] != '\0') {
      std::string name(data + at, strnlen(data + at, size - at));
      at += static_cast<uint32_t>(name.size()) + 1;
      std::string value(data + at, strnlen(data + at, size - at));
      at += static_cast<uint32_t>(value.size()) + 1;
      out.emplace_back(name, value);
    }
    return out;
  }
  // An HTML or XHTML page as the markup compiler makes it.
  static std::string Compiled(const std::string& source) {
    // The source goes in without a terminator, in a handle of exactly its length. The compiler
    // puts its result into the same handle, which is why pointer and size are fetched again
    // afterwards; the bytes may contain NULs, so the string is built with a length.
    HZN32MID compiled = HZN32AllocMID(static_cast<uint32_t>(source.size()), 0);
    std::memcpy(HZN32GetMIDData(compiled), source.data(), source.size());
    EXPECT_EQ(MarkupCompileText(0, compiled), 0);
    std::string bytes(static_cast<const char*>(HZN32GetMIDData(compiled)), HZN32GetMIDSize(compiled));
    HZN32FreeMID(compiled);
    return bytes;
  }
  // Counts matches of both class and code. Reading does not empty the queue, so counts add up over
  // a test unless it clears events.posted.
  int Posted(uint16_t cls, uint32_t code) const {
    int count = 0;
    for (const auto& p : events.posted) count += p.first == cls && p.second == code ? 1 : 0;
    return count;
  }

  World world;
  // Read when the fixture is constructed, before SetUp installs its own operations, so TearDown
  // can put back what was there.
  BrowserStoreKeyOps saved = browser_StoreKeys();
  std::unique_ptr<ScriptedNet> net;
  std::map<std::string, std::string> site;
};

// A query given apart from the href is joined by what the href already has: no query gets a
// question mark, a=1 gets an ampersand, and an empty query or the bare word flag gets the text
// directly. A fragment is split off for page addresses, but the # in the tel address stays part of
// it.
TEST_F(Nav, HrefsResolveAgainstThePageWithFragmentsAndQueryData) {
  site["http://h/dir/a.wml"] = "cards=a";
  Show("http://h/dir/a.wml");
  struct Case {
    const char* href;
    const char* query;
    const char* url;
    const char* fragment;
  } cases[] = {
      {"b.wml", nullptr, "http://h/dir/b.wml", "<none>"},
      {"../up.wml#c2", nullptr, "http://h/up.wml", "c2"},
      {"#c2", nullptr, "http://h/dir/a.wml", "c2"},
      {"tel:123#45", nullptr, "tel:123#45", "<none>"},
      {"x.wml?a=1", "b=2", "http://h/dir/x.wml?a=1&b=2", "<none>"},
      {"x.wml?", "b=2", "http://h/dir/x.wml?b=2", "<none>"},
      {"x.wml?flag", "b=2", "http://h/dir/x.wml?flagb=2", "<none>"},
      {"x.wml", "b=2", "http://h/dir/x.wml?b=2", "<none>"},
      {"http://other/p", nullptr, "http://other/p", "<none>"},
  };
  for (const Case& c : cases) {
    std::string fragment;
    EXPECT_EQ(Resolve(c.href, c.query, &fragment), c.url) << c.href;
    EXPECT_EQ(fragment, c.fragment) << c.href;
  }
}

TEST_F(Nav, RequestUrlsAreEscapedAndBoundedToTheirLength) {
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  // Spaces at both ends are cut off, while those inside and the quotation marks are escaped.
  EXPECT_EQ(Build("  b c.wml?q=\"x\"  ", GoRequestArgs{}).url, "http://h/b%20c.wml?q=%22x%22");
  // The prefix has 9 characters, so the whole address has exactly 1024, the longest accepted. One
  // more letter turns the result into kBadUrl.
  std::string fits = "http://h/" + std::string(1024 - 9, 'a');
  EXPECT_EQ(Build(fits.c_str(), GoRequestArgs{}).url, fits);
  std::string longer = fits + "a";
  EXPECT_EQ(Build(longer.c_str(), GoRequestArgs{}).url, kBadUrl);
  // Escaping may make a short href too long.
  std::string spaces = "http://h/" + std::string(400, ' ') + "x";
  // The href has 9 + 400 + 1 = 410 characters, but each space becomes three, giving 9 + 1200 + 1 =
  // 1210, past the limit of 1024. The length must therefore be measured after escaping.
  EXPECT_EQ(Build(spaces.c_str(), GoRequestArgs{}).url, kBadUrl);
}

// Three conditions meet: the setting must be "1", a secure page must not give its address to a
// plain target, and a deck must in addition be asked for the referer by force. The compiled HTML
// pages need no force but obey the other two.
TEST_F(Nav, ReferersFollowTheSettingAndTheSchemes) {
  site["http://h/a.wml"] = "cards=a";
  site["https://s/a.wml"] = "cards=a";
  site["http://h/p.html"] = Compiled("<html><body><p>Page</p></body></html>");
  site["https://s/p.html"] = site["http://h/p.html"];
  struct Case {
    const char* setting;  // null: absent
    const char* page;
    const char* target;
    int force;
    const char* referer;
  } cases[] = {
      {"1", "http://h/a.wml", "http://x/", 1, "http://h/a.wml"},
      {"1", "http://h/a.wml", "http://x/", 0, "<none>"},
      {"0", "http://h/a.wml", "http://x/", 1, "<none>"},
      {nullptr, "http://h/a.wml", "http://x/", 1, "<none>"},
      {"1", "https://s/a.wml", "http://x/", 1, "<none>"},
      {"1", "https://s/a.wml", "https://x/", 1, "https://s/a.wml"},
      // A page of the web sends one unforced, under the same rules.
      {"1", "http://h/p.html", "http://x/", 0, "http://h/p.html"},
      {"0", "http://h/p.html", "http://x/", 0, "<none>"},
      {"1", "https://s/p.html", "http://x/", 0, "<none>"},
      {"1", "https://s/p.html", "https://x/", 0, "https://s/p.html"},
  };
  for (const Case& c : cases) {
    // The map keeps its values from case to case, so an absent setting has to be erased and not
    // just left unset.
    if (c.setting != nullptr) {
      world.keys["browser:http.referer"] = c.setting;
    } else {
      world.keys.erase("browser:http.referer");
    }
    Show(c.page);
    GoRequestArgs args;
    args.forceReferer = c.force;
    EXPECT_EQ(Build(c.target, args).Header("Referer"), c.referer) << c.page << " -> " << c.target;
  }
}

// Credentials go along when the new address lies under the base directory of the shown page. The
// first half pins down that base, the second what is then copied into a request.
TEST_F(Nav, CredentialsAreReusedWithinTheSameDirectory) {
  struct Case {
    const char* url;
    const char* base;
  } bases[] = {
      {"http://h/dir/page.wml", "http://h/dir/"},
      {"http://h/dir/sub", "http://h/dir/sub"},
      {"http://h/dir/q?x=1", "http://h/dir/"},
      {"http://h/", "http://h/"},
      {"http://h", "http://h"},
      {"tel:123", "tel:123"},
  };
  // A last segment such as page.wml or q?x=1 is cut back to the slash, while the bare segment sub
  // is kept whole. Addresses without a path, or of another scheme, come back unchanged.
  for (const Case& c : bases) EXPECT_EQ(UrlBaseDirectory(c.url), c.base) << c.url;
  site["http://h/dir/a.wml"] = "cards=a";
  Show("http://h/dir/a.wml");
  // The shown page was fetched with credentials.
  KitRequestDesc& r = WI(Root())->activation.request;
  // Every call returns the list handle to go on with, so the result is passed to the next call and
  // finally stored back in the request.
  HZN32MID headers = HeaderListSetId(r.headers.get(), kHeaderAuthorization, "Basic dTpw");
  headers = HeaderListSetId(headers, kHeaderProxyRealm, "realm");
  WI(Root())->activation.request.headers.set(headers);
  RecordedRequest same = Build("b.wml", GoRequestArgs{});
  EXPECT_EQ(same.Header("Authorization"), "Basic dTpw");
  EXPECT_EQ(same.Header("x-up-proxy-ba-realm"), "realm");
  EXPECT_EQ(Build("/other/b.wml", GoRequestArgs{}).Header("Authorization"), "<none>");
  EXPECT_EQ(Build("http://elsewhere/dir/b.wml", GoRequestArgs{}).Header("Authorization"), "<none>");
}

// The default type depends on the multipart flag, and a type given by the caller wins over either
// default.
TEST_F(Nav, PostsGetTheirContentTypeDefaults) {
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  HZN32MID body = MemNewStringMID("a=1");
  struct Case {
    int multipart;
    const char* given;
    const char* type;
  } cases[] = {
      {0, nullptr, "application/x-www-form-urlencoded"},
      {1, nullptr, "multipart/form-data; boundary=--RE.Zizizur.Boundary"},
      {1, "multipart/form-data; boundary=b1", "multipart/form-data; boundary=b1"},
      {0, "text/plain", "text/plain"},
  };
  for (const Case& c : cases) {
    GoRequestArgs args;
    args.isPost = 1;
    args.body = body;
    args.multipart = c.multipart;
    // Building a request does not take over the caller's header list, so the test frees it after
    // each case.
    HZN32MID given = c.given != nullptr ? HeaderListSetId(kNoMID, kHeaderContentType, c.given) : kNoMID;
    args.headers = given;
    RecordedRequest r = Build("p", args);
    EXPECT_EQ(r.method, 1u);
    EXPECT_EQ(r.Header("Content-Type"), c.type);
    HeaderListFree(given);
  }
  GoRequestArgs get;
  // A get carries no body and so gets no content type, while the noCache argument shows up as a
  // Cache-Control header.
  get.noCache = 1;
  RecordedRequest r = Build("p", get);
  EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
  EXPECT_EQ(r.Header("Content-Type"), "<none>");
  HZN32MemDecUseCount(body);
}

TEST_F(Nav, AReloadOfAPostedPageAsksFirstUnlessThePromptIsOff) {
  site["http://h/form.wml"] = "cards=a";
  // The server answers a post as a post.
  ScriptedNet::Responder served = net->responder;
  // Wraps the responder that serves the site, held by copy in the lambda. Setting the answer's
  // method lets the engine know the shown page came from a post, which the reload below depends
  // on.
  net->responder = [served](const RecordedRequest& r) {
    ScriptedResponse response = served(r);
    response.method = r.method;
    return response;
  };
  HZN32MID url = MemNewStringMID("http://h/form.wml");
  HZN32MID body = MemNewStringMID("q=1");
  ASSERT_EQ(ActionPerformPost(Root(), kActionGo, url, body, kNoMID, 0), 0);
  Settle();
  ASSERT_EQ(net->requests.size(), 1u);
  EXPECT_EQ(net->requests[0].method, 1u);
  EXPECT_EQ(net->requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // Prompt absent: asked.
  ActionPerform(Root(), kActionReload, kNoMID, kNoMID, 0);
  // The prompt hook only counts and releases what it was given, so the reload ends there and no
  // second request goes out.
  Settle();
  EXPECT_EQ(world.prompts, 1);
  EXPECT_EQ(net->requests.size(), 1u);
  // "OFF": repeated at once, as a post.
  world.keys["ui:RepostPrompt"] = "OFF";
  ActionPerform(Root(), kActionReload, kNoMID, kNoMID, 0);
  Settle();
  EXPECT_EQ(world.prompts, 1);
  ASSERT_EQ(net->requests.size(), 2u);
  EXPECT_EQ(net->requests[1].method, 1u);
  // Only the leading characters are compared, so bytes after the text, such as a terminator, do
  // not matter.
  EXPECT_EQ(net->requests[1].body.substr(0, 3), "q=1");
  EXPECT_EQ(net->requests[1].Header("Cache-Control"), "no-cache");
  HZN32MemDecUseCount(url);
  HZN32MemDecUseCount(body);
}

TEST_F(Nav, ActionTypesAsNumbered) {
  site["http://h/a.wml"] = "cards=a";
  // The home address comes from this setting, so a go to device:home ends in a request for a.wml.
  world.keys["browser:homepage"] = "http://h/a.wml";
  // 6 to "device:home" goes home.
  HZN32MID home = MemNewStringMID("device:home");
  EXPECT_EQ(ActionPerform(Root(), kActionGo, home, kNoMID, 0), 0);
  Settle();
  ASSERT_EQ(net->requests.size(), 1u);
  EXPECT_EQ(net->requests[0].url, "http://h/a.wml");
  // 4 does nothing; 30 only posts {115, 8965}.
  EXPECT_EQ(ActionPerform(Root(), kActionNoop, kNoMID, kNoMID, 0), 0);
  EXPECT_EQ(ActionPerform(Root(), kActionImageLimit, kNoMID, kNoMID, 0), 0);
  Settle();
  EXPECT_EQ(net->requests.size(), 1u);
  EXPECT_EQ(Posted(115, 8965), 1);
  // Handles given to the types that take none are reported.
  size_t before = Asserts();
  // From here on the test counts reported misuse through Asserts: variables given to the empty
  // action make one, an address given to a refresh makes the second.
  HZN32MID vars = MemNewStringMID("x=1");
  ActionPerform(Root(), kActionEmpty, kNoMID, vars, 0);
  EXPECT_EQ(Asserts(), before + 1);
  ActionPerform(Root(), kActionRefresh, home, kNoMID, 0);
  EXPECT_EQ(Asserts(), before + 2);
  // The invalid types.
  for (int type : {2, 7, 9, 10, 12, 15, 21}) ActionPerform(Root(), type, kNoMID, kNoMID, 0);
  // The seven invalid types report once each, so with the two above the count is 2 + 7 = 9 more
  // than before.
  EXPECT_EQ(Asserts(), before + 9);
  Settle();
  HZN32MemDecUseCount(vars);
  HZN32MemDecUseCount(home);
}

// With no earlier entry the engine marks key 229 as not available and shows device:home. No
// homepage setting exists in this test, so that address itself stays the shown one.
TEST_F(Nav, APrevWithNothingBeforeGoesHomeWithTheErrorTone) {
  site["http://h/a.wml"] = "cards=a";
  site["http://h/b.wml"] = "cards=b";
  Show("http://h/a.wml");
  world.verdicts.clear();
  ActionPerform(Root(), kActionPrev, kNoMID, kNoMID, 0);
  Settle();
  EXPECT_EQ(world.verdicts, (std::vector<std::pair<int, int>>{{229, 0}}));
  EXPECT_EQ(HandleText(InteractionGetUrlMID(Root())), "device:home");
  // With an entry before, a prev steps back without a request.
  Show("http://h/a.wml");
  Show("http://h/b.wml");
  // Taken after both pages are loaded, so an equal count at the end proves that the step back used
  // the page kept in the history.
  size_t fetched = net->requests.size();
  ActionPerform(Root(), kActionPrev, kNoMID, kNoMID, 0);
  Settle();
  EXPECT_EQ(HandleText(InteractionGetUrlMID(Root())), "http://h/a.wml");
  EXPECT_EQ(net->requests.size(), fetched);
}

// Codes 146, 150 and 167 fire the event numbered code minus 145, giving 1, 5 and 22. The others
// have indexes of their own, and 181 and 244 share 33. The fire hook answers 0 here, yet the key
// still counts as taken.
TEST_F(Nav, KeyCommandsBecomeCardEventsAndActions) {
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  struct Case {
    uint32_t code;
    int event;
  } cases[] = {{146, 1}, {150, 5}, {167, 22}, {177, 28}, {178, 29}, {179, 30}, {208, 24}, {181, 33}, {244, 33}};
  for (const Case& c : cases) {
    world.fired.clear();
    KeyResult r = InteractionHandleKey(Root(), c.code);
    EXPECT_EQ(r.taken, 1) << c.code;
    EXPECT_EQ(world.fired, std::vector<int>{c.event}) << c.code;
  }
  // The alert list's digits.
  KeyResult digit = InteractionHandleKey(Root(), 199);
  EXPECT_EQ(digit.taken, 1);
  // A digit key answers with a number beside the taken flag: code 199 gives 4.
  EXPECT_EQ(digit.value, 4);
  // Help without a binding: the error page of "No help available".
  world.fired.clear();
  // The fire hook still answers 0, so event 23 counts as unbound and the engine goes on to its
  // error page.
  EXPECT_EQ(InteractionHandleKey(Root(), 230).taken, 1);
  EXPECT_EQ(world.fired, std::vector<int>{23});
  EXPECT_EQ(world.errorPages, std::vector<int>{5125});
  uint32_t length = 0;
  EXPECT_STREQ(ResourceLookup(5125, &length), "No help available");
  // Back with a prev binding runs the binding only.
  world.fireAnswer = 1;
  world.fired.clear();
  size_t fetched = net->requests.size();
  EXPECT_EQ(InteractionHandleKey(Root(), 229).taken, 1);
  EXPECT_EQ(world.fired, std::vector<int>{26});
  EXPECT_EQ(net->requests.size(), fetched);
  // Keys the engine does not know go on to the next consumer.
  EXPECT_EQ(InteractionHandleKey(Root(), 53).taken, 0);
  // Class 1 carries a key code, so a key sent as an event must give the same answer as the direct
  // call.
  EXPECT_EQ(NavHandleEvent(1, 53), 0);
  // Forward with no later entry is not available and not taken.
  EXPECT_EQ(NavQueryCommand(238), 0);
  EXPECT_EQ(InteractionHandleKey(Root(), 238).taken, 0);
  EXPECT_EQ(NavQueryCommand(209), 0);
  EXPECT_EQ(NavQueryCommand(235), 1);
}

// The key does not leave the browser within its own handling; it posts the exit event, and the
// fixture only records that. What the event then does is tested with NavLeave.
TEST_F(Nav, TheEndKeyStopsAndLeavesTheBrowser) {
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  EXPECT_EQ(NavHandleEvent(1, 209), 1);
  EXPECT_EQ(Posted(kClassBrowserExit, 0), 1);
}

// A missing address or a negative length is refused with 0, and nothing may have been posted for
// it, since a queued event would later act on incomplete data.
TEST_F(Nav, PostedGoesCopyTheirTextsAndRefuseBadArguments) {
  EXPECT_EQ(PostGo(0, nullptr, "x", 1), 0);
  EXPECT_EQ(PostGo(0, "http://h/a.wml", "x", -1), 0);
  EXPECT_EQ(PostGoWithBody(0, "http://h/a.wml", "text/plain", -1, "x", 1), 0);
  EXPECT_TRUE(events.posted.empty());
  site["http://h/a.wml"] = "cards=a";
  // The lengths are given apart from the texts: 10 for text/plain and 3 for k=v.
  ASSERT_EQ(PostGoWithBody(0, "http://h/a.wml", "text/plain", 10, "k=v", 3), 1);
  ASSERT_EQ(events.posted.size(), 1u);
  EXPECT_EQ(events.posted[0].first, kClassGoWithBody);
  // The fixture records events without delivering them, so the test hands the recorded class and
  // code to the engine itself. The code alone must lead the handler to the copied address, type
  // and body.
  EXPECT_EQ(NavHandleEvent(events.posted[0].first, events.posted[0].second), 1);
  Settle();
  ASSERT_EQ(net->requests.size(), 1u);
  EXPECT_EQ(net->requests[0].method, 1u);
  EXPECT_EQ(net->requests[0].body, "k=v");
  EXPECT_EQ(net->requests[0].Header("Content-Type"), "text/plain");
}

TEST_F(Nav, ResourceTextsInTheDeviceLanguage) {
  uint32_t length = 9;
  EXPECT_STREQ(ResourceLookup(6682, &length), "WWW");
  // The length counts the terminator, so three letters give 4. A missing id must set it to 0 and
  // not leave the earlier value, which is why the same variable is used again.
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(ResourceLookup(6683, &length), nullptr);
  EXPECT_EQ(length, 0u);
  // Case is ignored, and the device's tag ends at a semicolon or a space. A bare language fits a
  // regional table tag, so de matches de-de, but a region the device gives must match too: de-at
  // does not fit de-de, nor en-gb the plain en.
  struct Match {
    const char* device;
    const char* table;
    int matches;
  } matches[] = {{"de", "de-de", 1},    {"DE", "de-de", 1},   {"de;q=0.8", "de-de", 1}, {"de ", "de-de", 1},
                 {"de-at", "de-de", 0}, {"en", "en", 1},      {"en-gb", "en", 0},       {"en", "en-gb", 1},
                 {"e", "en", 0},        {"english", "en", 0}};
  for (const Match& m : matches) EXPECT_EQ(LanguageTagMatch(m.device, m.table), m.matches) << m.device << " " << m.table;
  auto tagOf = [](int index) { return std::string(DevLanguageMap[index].tag); };
  world.languages = {"de"};
  EXPECT_EQ(tagOf(ResourceTableSelect()), "de-de");
  // The device's languages are tried in their order, and when none has a table, as here, or the
  // list is empty, as at the end, the English table is chosen.
  world.languages = {"de-at", "pt"};
  EXPECT_EQ(tagOf(ResourceTableSelect()), "en");
  world.languages = {"pt", "fr-fr"};
  EXPECT_EQ(tagOf(ResourceTableSelect()), "fr-fr");
  world.languages = {};
  EXPECT_EQ(tagOf(ResourceTableSelect()), "en");
}

// The expected numbers follow 20 + (heap - 350000) / 10000 in whole steps: 359999 still gives 20,
// 360000 gives 21 and 450000 gives 30. Smaller heaps keep 20.
TEST_F(Nav, ImageLimitsScaleWithTheHeap) {
  struct Case {
    uint32_t heap;
    uint16_t requests;
  } cases[] = {{0, 20}, {350000, 20}, {359999, 20}, {360000, 21}, {450000, 30}, {0xFFFFFFFFu, 0xFFFF - 100}};
  // The upper bound of 65435 leaves room for the 100 added to form the image count limit, so that
  // sum still fits in 16 bits.
  for (const Case& c : cases) EXPECT_EQ(ShowImageRequestLimit(c.heap), c.requests) << c.heap;
  ShowInit(450000);
  EXPECT_EQ(ShowState().imageRequestLimit, 30);
  EXPECT_EQ(ShowState().imageCountLimit, 130);
}

TEST_F(Nav, ImageRequestsGiveTheirResults) {
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  // A heap of 450000 sets the limits this test works with: 30 requests at a time and 130 counted
  // images.
  ShowInit(450000);
  int result = -1;
  HZN32MID icon = MemNewStringMID("rozede:///icon/star");
  // The first two handles are the picture's address and a local source. An icon alone needs no
  // network and is reported as not fetched; with neither handle the address is bad.
  EXPECT_EQ(ShowRequestImage(kNoMID, icon, 1, 0, Root(), &result), kNoMID);
  EXPECT_EQ(result, kImageNotFetched);
  EXPECT_EQ(ShowRequestImage(kNoMID, kNoMID, 1, 0, Root(), &result), kNoMID);
  EXPECT_EQ(result, kImageBadUrl);
  HZN32MID pic = MemNewStringMID("pic.png");
  EXPECT_EQ(ShowRequestImage(pic, kNoMID, 1, 0, kNoMID, &result), kNoMID);
  EXPECT_EQ(result, kImageNoInteraction);
  // With the third argument 0 the call only looks for a picture at hand and starts nothing.
  EXPECT_EQ(ShowRequestImage(pic, kNoMID, 0, 0, Root(), &result), kNoMID);
  EXPECT_EQ(result, kImageNotFetched);
  // Counted: requested, up to the request limit.
  size_t before = net->requests.size();
  // Nothing is pumped within the loop, so all 30 requests stay open and use up the request limit
  // exactly.
  for (int i = 0; i < 30; ++i) {
    std::string u = "p" + std::to_string(i) + ".png";
    HZN32MID m = MemNewStringMID(u.c_str());
    ShowRequestImage(m, kNoMID, 1, 0, Root(), &result);
    EXPECT_EQ(result, kImageStarted);
    HZN32MemDecUseCount(m);
  }
  EXPECT_EQ(net->requests.size(), before + 30);
  EXPECT_EQ(net->requests.back().url, "http://h/p29.png");
  gMaxImageCountExceeded = 0;
  ShowRequestImage(pic, kNoMID, 1, 0, Root(), &result);
  EXPECT_EQ(result, kImageTooManyRequests);
  EXPECT_EQ(gMaxImageCountExceeded, 1);
  // The refused 31st picture was not counted, otherwise this would be 31.
  EXPECT_EQ(WI(Root())->user.imageCount, 30);
  // The answers lower the request count again.
  net->Pump();
  EXPECT_EQ(WI(Root())->user.imageRequestCount, 0);
  // The 131st counted image of the page is refused.
  WI(Root())->user.imageCount = 130;
  gMaxImageCountExceeded = 0;
  ShowRequestImage(pic, kNoMID, 1, 0, Root(), &result);
  EXPECT_EQ(result, kImageTooMany);
  EXPECT_EQ(gMaxImageCountExceeded, 1);
  WI(Root())->user.imageCount = 0;
  gMaxImageCountExceeded = 0;
  HZN32MemDecUseCount(icon);
  HZN32MemDecUseCount(pic);
}

// A function's static, since the arrival hook has no captures. It lives as long as the program, so
// the test clears it before use.
std::vector<std::string>& ArrivedSheets() {
  static std::vector<std::string> arrived;
  return arrived;
}

TEST_F(Nav, StyleSheetRequestsAreCountedKeptAndHandedOn) {
  site["http://h/dir/a.wml"] = "cards=a";
  site["http://h/dir/s.css"] = "em { color: red }";
  Show("http://h/dir/a.wml");
  ShowInit(450000);
  ShowBegin(Root());
  ArrivedSheets().clear();
  BrowserNeighbours n = browser_Neighbours();
  n.StyleSheetArrived = [](const char* text, uint32_t length) {
    // A null text is turned into a marker, so a sheet that failed and one that arrived empty would
    // look different in the list.
    ArrivedSheets().push_back(text != nullptr ? std::string(text, length) : "<none>");
  };
  browser_InstallNeighbours(n);
  int result = -1;
  EXPECT_EQ(ShowRequestStyleSheet(kNoMID, 1, &result), kNoMID);
  EXPECT_EQ(result, kSheetBadUrl);
  HZN32MID css = MemNewStringMID("s.css");
  HZN32MID missing = MemNewStringMID("gone.css");
  // The second argument 0 asks only for a sheet already at hand, so nothing is requested yet.
  EXPECT_EQ(ShowRequestStyleSheet(css, 0, &result), kNoMID);
  EXPECT_EQ(result, kSheetNotFetched);
  const size_t before = net->requests.size();
  EXPECT_EQ(ShowRequestStyleSheet(css, 1, &result), kNoMID);
  EXPECT_EQ(result, kSheetStarted);
  ASSERT_EQ(net->requests.size(), before + 1);
  // Resolved against the page.
  EXPECT_EQ(net->requests.back().url, "http://h/dir/s.css");
  // In flight: not asked for again.
  EXPECT_EQ(ShowRequestStyleSheet(css, 1, &result), kNoMID);
  // The repeated call reports the same as the first. That no request was added shows below, where
  // the count is before + 2 after the second address and not before + 3.
  EXPECT_EQ(result, kSheetStarted);
  EXPECT_EQ(ShowRequestStyleSheet(missing, 1, &result), kNoMID);
  EXPECT_EQ(net->requests.size(), before + 2);
  EXPECT_EQ(WI(Root())->user.cssRequestCount, 2);
  net->Pump();
  EXPECT_EQ(WI(Root())->user.cssRequestCount, 0);
  // A failed request is handed on without text.
  EXPECT_EQ(ArrivedSheets(), (std::vector<std::string>{"em { color: red }", "<none>"}));
  // Once arrived, the sheet is found even with fetching turned off. The handle returned is the
  // caller's to release.
  HZN32MID body = ShowRequestStyleSheet(css, 0, &result);
  EXPECT_EQ(result, kSheetAvailable);
  ASSERT_NE(body, kNoMID);
  EXPECT_EQ(std::string(static_cast<const char*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body)), "em { color: red }");
  HZN32MemDecUseCount(body);
  EXPECT_EQ(ShowRequestStyleSheet(missing, 1, &result), kNoMID);
  // A failure is remembered for the page: asking again with fetching allowed starts no new
  // request, so a page laid out again does not keep asking for a missing sheet.
  EXPECT_EQ(result, kSheetNotFetched);
  EXPECT_EQ(net->requests.size(), before + 2);
  // Another page's requests are not this one's.
  ShowStyleSheetsDrop();
  // After the drop the sheet that was at hand a moment ago is unknown again.
  EXPECT_EQ(ShowRequestStyleSheet(css, 0, &result), kNoMID);
  EXPECT_EQ(result, kSheetNotFetched);
  HZN32MemDecUseCount(css);
  HZN32MemDecUseCount(missing);
}

// The window manager's page layouts, counted.
int g_pageLayouts = 0;
// The layout operations in force before the counting wrapper, kept at file level because the
// wrapper has no captures and must still call through to them.
UILayoutOps g_layoutOps;

TEST_F(Nav, APictureAnsweredAtOnceComesBackAndOneArrivingLaterLaysThePageOutAgain) {
  site["http://h/a.wml"] = "cards=a";
  site["http://h/now.png"] = "now";
  site["http://h/late1.png"] = "late1";
  site["http://h/late2.png"] = "late2";
  // The window manager shows the page.
  UIInit();
  UIStart();
  Show("http://h/a.wml");
  ASSERT_NE(UIGetTopWindow(), nullptr);
  ShowInit(450000);
  g_layoutOps = ui_LayoutOps();
  UILayoutOps counted = g_layoutOps;
  counted.LayoutPage = [](HZN32MID content, UIView* view, const UILayoutParams* p) {
    ++g_pageLayouts;
    return g_layoutOps.LayoutPage(content, view, p);
  };
  ui_InstallLayoutOps(counted);
  // Reset after the page was first shown and the wrapper installed, so that only layouts caused by
  // pictures are counted.
  g_pageLayouts = 0;
  // The address handle is released at once, as the image request does not take it over. The image
  // handle returned is the caller's.
  auto request = [&](const char* url, int* result) {
    HZN32MID u = MemNewStringMID(url);
    HZN32MID image = ShowRequestImage(u, kNoMID, 1, 0, Root(), result);
    HZN32MemDecUseCount(u);
    return image;
  };
  // A local answer: the picture at once, and no new layout for it.
  net->answerAtOnce = true;
  int result = -1;
  HZN32MID image = request("now.png", &result);
  EXPECT_EQ(result, kImageAvailable);
  ASSERT_NE(image, kNoMID);
  EXPECT_EQ(std::string(static_cast<const char*>(HZN32GetMIDData(image)), HZN32GetMIDSize(image)), "now");
  HZN32MemDecUseCount(image);
  // A request answered within the call is already finished on return, so it is no longer counted
  // as open.
  EXPECT_EQ(WI(Root())->user.imageRequestCount, 0);
  EXPECT_EQ(g_pageLayouts, 0);
  // Two requests in flight: the page is laid out again once both are in.
  net->answerAtOnce = false;
  EXPECT_EQ(request("late1.png", &result), kNoMID);
  EXPECT_EQ(result, kImageStarted);
  EXPECT_EQ(request("late2.png", &result), kNoMID);
  EXPECT_EQ(result, kImageStarted);
  // One of the two answers is delivered. The other is still open, so the layout waits and both
  // pictures cost a single layout.
  net->Pump(1);
  EXPECT_EQ(g_pageLayouts, 0);
  net->Pump();
  EXPECT_EQ(WI(Root())->user.imageRequestCount, 0);
  // One layout for two arrivals: it is asked for when the last open request is done, not for each
  // picture.
  EXPECT_EQ(g_pageLayouts, 1);
  // Laid out again, the page finds the pictures kept.
  image = request("late2.png", &result);
  EXPECT_EQ(result, kImageAvailable);
  EXPECT_NE(image, kNoMID);
  HZN32MemDecUseCount(image);
  // A picture that fails to come asks for no layout.
  EXPECT_EQ(request("missing.png", &result), kNoMID);
  net->Pump();
  EXPECT_EQ(g_pageLayouts, 1);
  // The wrapper is removed before the window manager stops, so no later layout reaches this test's
  // counter.
  ui_InstallLayoutOps(g_layoutOps);
  WI(Root())->user.imageCount = 0;
  UIStop();
  // The pictures kept for the page hold heap memory, which would otherwise show up in the heap
  // comparison of TearDown.
  ImageBodiesFree();
}

// The shown page's soft keys are the soft-key positions of its card's
// event table, so that entry k is what command 145 + k fires; a do bound
// to a typed event ("prev", index 26) is no soft key.
TEST_F(Nav, TheShownPagesTaskListIsItsEventTablesSoftKeyPositions) {
  site["http://h/a.wml"] = "cards=a";
  BrowserNeighbours n = browser_Neighbours();
  const BrowserNeighbours saved = n;
  // Fills one soft-key position and one typed position, so a list that copied the whole table
  // would show 57 as well.
  n.EventTableBuild = [](HZN32MID, HZN32MID, uint32_t, uint32_t, uint32_t* table) -> uint32_t {
    table[2] = 41;
    table[26] = 57;
    return 0;
  };
  browser_InstallNeighbours(n);
  UIInit();
  UIStart();
  Show("http://h/a.wml");
  UIWindow* w = UIGetTopWindow();
  ASSERT_NE(w, nullptr);
  HZN32MID list = w->taskList.get();
  ASSERT_NE(list, kNoMID);
  const auto* words = static_cast<const uint32_t*>(HZN32GetMIDData(list));
  // The handle's size is in bytes, so it is divided by the size of an entry to get the number of
  // words.
  std::vector<uint32_t> got(words, words + HZN32GetMIDSize(list) / sizeof(uint32_t));
  // Comparing whole vectors checks the length too: exactly kSoftkeyEntries words, zero wherever no
  // key is bound.
  std::vector<uint32_t> want(kSoftkeyEntries, 0);
  want[2] = 41;
  EXPECT_EQ(got, want);
  UIStop();
  // The page is shown no longer, and the event table hook is put back so that the teardown meets
  // the fixture's own hooks.
  browser_InstallNeighbours(saved);
}

TEST_F(Nav, TheCardTimerGoesOnAcrossShowEndAndShowBegin) {
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  ShowInit(450000);
  ShowBegin(Root());
  // A timer of 5000 that has run for 2000 is saved with 3000 left when the show ends, and no
  // device timer stays behind.
  CardTimerStart(Root(), 5000);
  world.now += 2000;
  TimerTick();
  ShowEnd();
  EXPECT_EQ(ShowState().savedTimerLeft, 3000);
  EXPECT_EQ(ShowState().cardTimer, 0u);
  world.now += 60000;  // not shown: the timer waits
  TimerTick();
  EXPECT_EQ(Posted(1, 179), 0);
  ShowBegin(Root());
  // Starting again takes the saved rest over into a running timer, so the saved value goes back to
  // 0; left there, it could start a second time.
  EXPECT_EQ(ShowState().savedTimerLeft, 0);
  // The rest of 3000 is tested at its edge: after 2999 nothing is posted, and one more millisecond
  // posts the timer key exactly once.
  world.now += 2999;
  TimerTick();
  EXPECT_EQ(Posted(1, 179), 0);
  world.now += 1;
  TimerTick();
  EXPECT_EQ(Posted(1, 179), 1);
  EXPECT_EQ(ShowState().cardTimer, 0u);
  // The key runs the card's ontimer event.
  world.fired.clear();
  EXPECT_EQ(NavHandleEvent(1, 179), 1);
  EXPECT_EQ(world.fired, std::vector<int>{30});
  ShowEnd();
  // The timer has already fired, so ending the show has no rest to save.
  EXPECT_EQ(ShowState().savedTimerLeft, 0);
}

TEST_F(Nav, TheCardTimerSurvivesTheTickCountWrapping) {
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  ShowInit(450000);
  // Set before the timer starts, so that its start lies just below the wrap of the 32-bit count.
  world.now = 0xFFFFFF00u;
  ShowBegin(Root());
  CardTimerStart(Root(), 1000);
  world.now += 0x200;  // wrapped
  // The clock now reads 0x100, less than at the start, but the unsigned difference is still 0x200,
  // that is 512. Of 1000 milliseconds 488 remain; a plain comparison of the two times would get
  // this wrong.
  EXPECT_EQ(CardTimerStop(), 1000u - 0x200);
  ShowEnd();
}

// Two credit screens 500 ms apart, then the held events; a second start
// while they run is ignored, and without a version text none is drawn.
TEST_F(Nav, TheCreditScreensDrawTwiceThenPostTheHeldEvents) {
  // Static because the drawing hook has no captures, and set to 0 by hand because it keeps its
  // value between runs.
  static int drawn;
  drawn = 0;
  BrowserDevOps dev = browser_DevOps();
  dev.DevDrawSplash = [] { return ++drawn; };
  browser_InstallDevOps(dev);
  // The two numbers are the codes later posted, 7 with class 65 and 9 with class 96.
  SplashSetPendingEvents(7, 9);
  SplashStart("v1");
  // The timer's id is the evidence that the second start did nothing: a restart would have set a
  // new timer.
  const uint32_t timer = ShowState().splashTimer;
  SplashStart("v1");
  EXPECT_EQ(ShowState().splashTimer, timer);
  // Each step checks both sides of the 500 millisecond interval. Steps 1 and 2 draw a screen each;
  // step 3 draws nothing and ends the sequence, so the count stays at 2.
  for (int step = 1; step <= 3; ++step) {
    world.now += 499;
    TimerTick();
    EXPECT_EQ(drawn, step - 1);
    world.now += 1;
    TimerTick();
  }
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(ShowState().splashDone, 1);
  EXPECT_EQ(ShowState().splashTimer, 0u);
  EXPECT_EQ(Posted(65, 7), 1);
  EXPECT_EQ(Posted(96, 9), 1);
  // Cleared once posted, so the shorter run below cannot post the class 96 event again. The class
  // 65 event is posted at the end of both runs.
  EXPECT_EQ(ShowState().pendingEvent96, 0u);

  SplashStart("");
  world.now += 500;
  TimerTick();
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(ShowState().splashDone, 1);
  EXPECT_EQ(Posted(65, 7), 2);
  EXPECT_EQ(Posted(96, 9), 1);
}

}  // namespace

namespace {

// Addresses handed to the internal service hook, each with a number the recording hook chooses, in
// most tests 1 for internal access. The list outlives a test, so its users clear it first.
std::vector<std::pair<std::string, int>>& Served() {
  static std::vector<std::pair<std::string, int>> served;
  return served;
}

TEST_F(Nav, OnlyTheUserAndBuiltInPagesReachInternalAddresses) {
  BrowserNeighbours n = browser_Neighbours();
  n.InternalServiceDispatch = [](HZN32MID, void*, HZN32MID action) {
    const KitAction* a = ActionAt(action);
    // Ordinary page loads pass through the same hook and are left out, so the list holds only
    // internal addresses. The hook answers 0 in either case.
    if (HandleText(a->request.url.get()).rfind("internal:", 0) != 0) return 0;
    Served().emplace_back(HandleText(a->request.url.get()), (a->requestFlags & kRequestFlagInternalAccess) != 0 ? 1 : 0);
    return 0;
  };
  browser_InstallNeighbours(n);
  Served().clear();
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  HZN32MID target = MemNewStringMID("internal:menu");
  // A network page's link and a script's go: no internal access.
  ActionPerform(Root(), kActionGo, target, kNoMID, 0);
  ActionPerform(Root(), kActionScriptGo, target, kNoMID, 0);
  // The user's go: internal access.
  ActionPerform(Root(), kActionGo, target, kNoMID, kActionFromUser);
  // A direct go by address counts as the user's own, so it is expected to carry internal access
  // without any flag being given.
  BrowserGoUrl("internal:menu");
  std::vector<std::pair<std::string, int>> expected = {
      {"internal:menu", 0}, {"internal:menu", 0}, {"internal:menu", 1}, {"internal:menu", 1}};
  // Order and flags are compared together: the page's link and the script's go give 0, the two gos
  // of the user give 1.
  EXPECT_EQ(Served(), expected);
  Settle();
  HZN32MemDecUseCount(target);
}

// Class 38 gives a shown text page the chosen charset and fetches it again;
// a compiled deck stays as it is.
TEST_F(Nav, ACharsetChoiceReloadsATextPage) {
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  ASSERT_EQ(net->requests.size(), 1u);
  // The event is taken, as the result 1 says, although the shown deck gives it nothing to do.
  EXPECT_EQ(NavHandleEvent(38, 2026), 1);
  Settle();
  EXPECT_EQ(net->requests.size(), 1u);
  // The shown document is relabelled as HTML in place, which is enough for the engine to treat it
  // as a text page.
  WI(Root())->activation.currentDoc.type = ContentTypeFromName("text/html");
  EXPECT_EQ(NavHandleEvent(38, 2026), 1);
  // The charset is already set before the new fetch is settled, so the repeated load can use it.
  EXPECT_EQ(WI(Root())->activation.currentDoc.charset, 2026);
  Settle();
  ASSERT_EQ(net->requests.size(), 2u);
  EXPECT_EQ(net->requests[1].url, "http://h/a.wml");
}

// The message classes open a dialog of their kind holding the message's
// text id; its answer closes it and nothing else follows.
TEST_F(Nav, MessageEventsOpenTheirDialogs) {
  const struct {
    uint16_t eventClass;
    uint32_t code;
  } cases[] = {{115, 8965}, {116, 7715}, {117, 5140}, {122, 5125}};
  for (const auto& c : cases) {
    EXPECT_EQ(NavHandleEvent(c.eventClass, c.code), 1) << c.eventClass;
    // One dialog record is current at a time. The answer below must both clear it and empty the
    // child's slot, so that the next case starts without an open dialog.
    HZN32MID record = NavDialogRecord();
    ASSERT_NE(record, kNoMID) << c.eventClass;
    EXPECT_EQ(DialogRecordGet(record).messageId, c.code);
    EXPECT_EQ(DialogRecordGet(record).iMID, kNoMID);
    EXPECT_NE(InteractionGetChild(kDialogChild), kNoMID);
    EXPECT_EQ(NavDialogAnswer(1), 1);
    EXPECT_EQ(NavDialogRecord(), kNoMID);
    EXPECT_EQ(InteractionGetChild(kDialogChild), kNoMID);
    Settle();
  }
}

// A go's scheme and host fold to lower case before the built-in pages and
// the network see it; the path keeps its case.
TEST_F(Nav, GoAddressesHaveTheirSchemeAndHostInLowerCase) {
  BrowserNeighbours n = browser_Neighbours();
  n.InternalServiceDispatch = [](HZN32MID, void*, HZN32MID action) {
    const std::string url = HandleText(ActionAt(action)->request.url.get());
    // Web addresses are left out here, because their folded form is checked through the recorded
    // network request.
    if (url.rfind("http:", 0) == 0) return 0;
    Served().emplace_back(url, 0);
    return 0;
  };
  browser_InstallNeighbours(n);
  Served().clear();
  site["http://h/A.wml"] = "cards=a";
  Show("HTTP://H/A.wml");
  ASSERT_EQ(net->requests.size(), 1u);
  EXPECT_EQ(net->requests[0].url, "http://h/A.wml");
  HZN32MID target = MemNewStringMID("INTERNAL:Menu");
  ActionPerform(Root(), kActionGo, target, kNoMID, kActionFromUser);
  // The 0 is the constant this hook records, not the access flag, so only the address is tested
  // here: scheme in small letters, Menu unchanged.
  std::vector<std::pair<std::string, int>> expected = {{"internal:Menu", 0}};
  EXPECT_EQ(Served(), expected);
  Settle();
  HZN32MemDecUseCount(target);
}

}  // namespace

namespace {

// A failed request's page opens in the dialog child at its card with its
// variables, internal access granted; the waiting action is answered only
// while that dialog is up.
TEST_F(Nav, TheRetryDialogOpensItsPageAndKnowsItsWaitingAction) {
  BrowserNeighbours n = browser_Neighbours();
  n.InternalServiceDispatch = [](HZN32MID, void*, HZN32MID action) {
    const KitAction* a = ActionAt(action);
    if (HandleText(a->request.url.get()).rfind("internal:", 0) != 0) return 0;
    Served().emplace_back(HandleText(a->request.url.get()), (a->requestFlags & kRequestFlagInternalAccess) != 0 ? 1 : 0);
    return 0;
  };
  browser_InstallNeighbours(n);
  Served().clear();
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  HZN32MID waiting = MemNewStringMID("request");
  HZN32MID vars = VarListNew();
  HZN32MID set = VarListSetValue(vars, "e", "Error: Server not responding");
  // A handle other than kNoMID replaces the one held, and it is the one released at the end.
  if (set != kNoMID) vars = set;
  ASSERT_EQ(RetryDialogOpen(waiting, "internal:error-noresp", "prompt", vars), 1);
  EXPECT_NE(InteractionGetChild(5), kNoMID);
  EXPECT_EQ(RetryDialogWaiting(), waiting);
  // The page is opened without any go of the user, yet its request must carry internal access,
  // shown by the 1.
  std::vector<std::pair<std::string, int>> expected = {{"internal:error-noresp", 1}};
  EXPECT_EQ(Served(), expected);
  // The operator's page variables, only while it runs.
  EXPECT_STREQ(RetryDialogPageVar("e"), "");
  // The setter does not take the list over: the test resets it to kNoMID afterwards and goes on
  // using the same list for the second dialog.
  RetryDialogSetPageVars(vars);
  EXPECT_STREQ(RetryDialogPageVar("e"), "Error: Server not responding");
  // A variable the list does not hold reads as an empty text, not as a null pointer.
  EXPECT_STREQ(RetryDialogPageVar("password"), "");
  RetryDialogSetPageVars(kNoMID);
  // Unbound: the dialog stays, nothing waits.
  RetryDialogForget();
  EXPECT_EQ(RetryDialogWaiting(), kNoMID);
  EXPECT_NE(InteractionGetChild(5), kNoMID);
  RetryDialogClose();
  EXPECT_EQ(InteractionGetChild(5), kNoMID);
  // A dialog closed by another page no longer answers for the action.
  ASSERT_EQ(RetryDialogOpen(waiting, "internal:password", "card2", vars), 1);
  // The slot is emptied directly, without the retry dialog being told. It must notice on its own
  // that its child is gone; otherwise a stale dialog would still claim the action.
  InteractionSetChild(5, kNoMID, 1);
  EXPECT_EQ(RetryDialogWaiting(), kNoMID);
  RetryDialogClose();
  Settle();
  // Neither open took over the variables or the waiting action, so both are released here by the
  // test.
  HZN32MemDecUseCount(vars);
  HZN32MemDecUseCount(waiting);
}

TEST_F(Nav, APageThatIsPushedAgainIsReloadedOnceWhenIdle) {
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  size_t fetched = net->requests.size();
  HZN32MID other = MemNewStringMID("http://h/other.wml");
  // An address other than the shown one must leave no mark, which shows in the single request
  // counted below.
  NavReloadIfCurrent(other);
  HZN32MID same = MemNewStringMID("http://h/a.wml");
  NavReloadIfCurrent(same);
  // The reload waits for the idle event. The result 0 lets that event go on to others who want it.
  EXPECT_EQ(NavHandleEvent(kClassNavIdle, 0), 0);
  Settle();
  ASSERT_EQ(net->requests.size(), fetched + 1);
  EXPECT_EQ(net->requests.back().url, "http://h/a.wml");
  EXPECT_EQ(net->requests.back().Header("Cache-Control"), "no-cache");
  // The mark was used up by the first reload, so a second idle event fetches nothing.
  NavHandleEvent(kClassNavIdle, 0);
  Settle();
  EXPECT_EQ(net->requests.size(), fetched + 1);
  HZN32MemDecUseCount(other);
  HZN32MemDecUseCount(same);
}

}  // namespace

namespace {

TEST_F(Nav, AGoToACardOfTheShownDeckMakesNoRequest) {
  site["http://h/a.wml"] = "cards=a,c2|a.title=First|c2.title=Second";
  Show("http://h/a.wml");
  size_t fetched = net->requests.size();
  // A reference made of a fragment alone resolves to the shown address, so the deck at hand serves
  // and only the card changes, as the title proves.
  HZN32MID href = MemNewStringMID("#c2");
  EXPECT_EQ(ActionPerform(Root(), kActionGo, href, kNoMID, 0), 0);
  Settle();
  EXPECT_EQ(net->requests.size(), fetched);
  char title[32];
  ASSERT_GT(BrowserCopyCurrentTitle(title, sizeof title), 0);
  EXPECT_STREQ(title, "Second");
  HZN32MemDecUseCount(href);
}

}  // namespace

namespace {

// The interaction walked last becomes the top. The one before it is kept as the one below only if
// its level was 2, as for a in the first round; with level 1 in the second round it is dropped.
TEST_F(Nav, TheWalkKeepsTheTopAndTheVisibleOneBelowIt) {
  ShowInit(450000);
  HZN32MID a = Root();
  HZN32MID b = reinterpret_cast<HZN32MID>(&world);  // only compared
  showIterate(a, 2);
  showIterate(b, 1);
  EXPECT_EQ(ShowState().topMID, b);
  EXPECT_EQ(ShowState().belowMID, a);
  // Starting the show state anew clears the pair, so the second round does not see the first one's
  // result.
  ShowInit(450000);
  showIterate(a, 1);
  showIterate(b, 1);
  EXPECT_EQ(ShowState().topMID, b);
  EXPECT_EQ(ShowState().belowMID, kNoMID);
  // A level of 0 skips the interaction.
  showIterate(a, 0);
  EXPECT_EQ(ShowState().topMID, b);
  // Clears the made-up handle out of the show state before the teardown, where it could be used as
  // a real one.
  ShowInit(450000);
}

}  // namespace

namespace {

// Closing adds 1 and starting adds 10, so one number tells both counts: 11 is one of each, 22 two
// of each. It does not tell their order.
int& P9Calls() {
  static int calls;
  return calls;
}

TEST_F(Nav, ALanguageChangeRestartsPredictiveTextAndLeavesTheResetToTheApi) {
  P9Calls() = 0;
  BrowserDevOps dev = browser_DevOps();
  dev.DevP9Close = [] {
    P9Calls() += 1;
    return 1;
  };
  dev.DevP9Init = [] {
    P9Calls() += 10;
    return 0;
  };
  browser_InstallDevOps(dev);
  world.languages = {"nl-NL"};
  // The result 0 passes the event on, so that the part of the browser that resets the resources
  // still gets it. Both classes, 92 and 8, are treated alike.
  EXPECT_EQ(NavHandleEvent(92, 0), 0);
  EXPECT_EQ(P9Calls(), 11);
  EXPECT_EQ(NavHandleEvent(8, 0), 0);
  EXPECT_EQ(P9Calls(), 22);
  uint32_t length = 0;
  // The resource texts still read as before, since this handler does not choose a new table.
  EXPECT_STREQ(ResourceLookup(5125, &length), "No help available");
}

}  // namespace

namespace {

// What the browser's leave touches beyond the interactions.
struct LeaveLog {
  // One list for several hooks, so a comparison checks the order of the calls as well as their
  // number.
  std::vector<std::string> calls;
  static LeaveLog*& Current() {
    static LeaveLog* current = nullptr;
    return current;
  }
};

// Its hooks are laid over those of Nav, so the base SetUp runs first and its replacements are
// carried along in the copies.
class NavLeave : public Nav {
 public:
  void SetUp() override {
    Nav::SetUp();
    LeaveLog::Current() = &log;
    BrowserNeighbours n = browser_Neighbours();
    n.CacheClearGroup = [](int group) {
      LeaveLog::Current()->calls.push_back("cache " + std::to_string(group));
      return 1;
    };
    n.MmcContextReset = [] { LeaveLog::Current()->calls.push_back("mmc"); };
    n.AutofillFlush = [] { LeaveLog::Current()->calls.push_back("autofill"); };
    n.CookieJarSave = [] { LeaveLog::Current()->calls.push_back("cookies"); };
    browser_InstallNeighbours(n);
    BrowserDevOps dev = browser_DevOps();
    dev.DevDeactivate = [] { LeaveLog::Current()->calls.push_back("device"); };
    browser_InstallDevOps(dev);
  }
  void TearDown() override {
    // The base teardown stops the modules and may still reach these hooks, so the log pointer is
    // cleared only after it.
    Nav::TearDown();
    LeaveLog::Current() = nullptr;
  }
  using Calls = std::vector<std::string>;
  LeaveLog log;
};

TEST_F(NavLeave, ACacheGroupIsClearedWithItsOffsetAndTheClearingPosted) {
  EXPECT_EQ(NavHandleEvent(39, 5), 1);
  // The cache's own group numbers lie 30 above the event's codes, so 5 clears group 35.
  EXPECT_EQ(log.calls, (Calls{"cache 35"}));
  EXPECT_EQ(Posted(9, 0), 1);
}

TEST_F(NavLeave, LeavingCancelsTheGoAndWritesTheStoresOut) {
  site["http://h/a.wml"] = "cards=a";
  site["http://h/b.wml"] = "cards=b";
  Show("http://h/a.wml");
  BrowserGoUrl("http://h/b.wml");
  // Nothing was pumped after the go, so it must still be pending here; otherwise the test would
  // not cover the cancelling.
  ASSERT_NE(WI(Root())->go.goFlags & kGoPending, 0u);
  EXPECT_EQ(NavHandleEvent(kClassBrowserExit, 0), 1);
  EXPECT_EQ(WI(Root())->go.goFlags & kGoPending, 0u);
  EXPECT_EQ(net->cancelled.size(), 1u);
  // The device is told last, after the stores have been written out.
  EXPECT_EQ(log.calls, (Calls{"mmc", "autofill", "cookies", "device"}));
  Settle();
}

// A child's notice leaves the browser only when nothing of it is left on
// screen: not while the child of the kind named still works, nor while
// another page is shown.
// The request manager answers a cancel with notice: the go's failure
// arrives as cancelled before the cancel returns, with no error page and
// no second go, whether a page is shown or not.
TEST_F(NavLeave, ACancelAnsweredAsCancelledEndsTheGoOnce) {
  // Static for the hook without captures. It is cleared once and not between the two rounds, so
  // the entries add up.
  static std::vector<int> modes;
  modes.clear();
  BrowserNeighbours n = browser_Neighbours();
  n.ActionCancel = [](HZN32MID action, int mode) {
    modes.push_back(mode);
    // In mode 0 the action is dropped without telling its callbacks; only the other mode answers
    // with -24.
    if (mode == 0) return;
    // The callbacks may release the action, so an extra use keeps it alive until both have run.
    ActionAddUse(action);
    KitStatusFn status = ActionAt(action)->statusFn.get();
    if (status != nullptr) status(action, -24);
    const KitBlockTable* block = ActionAt(action)->block.get();
    if (block != nullptr) block->error(action, -24, kNoMID);
    ActionDecUseCount(action);
  };
  browser_InstallNeighbours(n);
  site["http://h/a.wml"] = "cards=a";
  site["http://h/b.wml"] = "cards=b";
  // The first round runs before any page was shown, the second with a page up, as the two may take
  // different paths through the end of a go.
  for (bool shown : {false, true}) {
    if (shown) Show("http://h/a.wml");
    const size_t requests = net->requests.size();
    const size_t asserts = Asserts();
    BrowserGoUrl("http://h/b.wml");
    ASSERT_NE(WI(Root())->go.goFlags & kGoPending, 0u);
    EXPECT_EQ(NavHandleEvent(kClassBrowserExit, 0), 1);
    EXPECT_EQ(WI(Root())->go.goFlags & kGoPending, 0u);
    // The vector has one or two entries, each of them 1: one cancel per round, and each in the
    // mode that notifies.
    EXPECT_EQ(modes, std::vector<int>(shown ? 2 : 1, 1));
    EXPECT_TRUE(world.errorPages.empty());
    EXPECT_EQ(Asserts(), asserts) << shown;
    // One request for the go itself and none after it, so the failure did not start another go.
    EXPECT_EQ(net->requests.size(), requests + 1) << shown;
  }
  Settle();
}

// The handler answers 1 whether it leaves or stays, so the log of calls is what tells the two
// apart: four entries mean it left, an empty list that it stayed.
TEST_F(NavLeave, AChildNoticeLeavesOnlyWhenNothingIsShown) {
  site["http://h/a.wml"] = "cards=a";
  site["http://h/c.wml"] = "cards=c";
  // Nothing shown: leaves.
  EXPECT_EQ(NavHandleEvent(kClassChildNotice, 4), 1);
  EXPECT_EQ(log.calls, (Calls{"mmc", "autofill", "cookies", "device"}));
  // A child of that kind showing a page: stays.
  log.calls.clear();
  HZN32MID url = MemNewStringMID("http://h/c.wml");
  // The address handle stays with the caller and is released next, while the child keeps the page
  // it loads.
  ASSERT_NE(ChildCreate(4, url), kNoMID);
  HZN32MemDecUseCount(url);
  Settle();
  ASSERT_NE(InteractionGetChild(4), kNoMID);
  EXPECT_EQ(NavHandleEvent(kClassChildNotice, 4), 1);
  EXPECT_EQ(log.calls, Calls{});
  // The child gone, the root's page shown: stays; out-of-range kinds too.
  InteractionSetChild(4, kNoMID, 1);
  Show("http://h/a.wml");
  // Kinds 8 and 65535 name no child slot. They must be met without a reported assertion, and the
  // shown page keeps the browser open.
  for (uint32_t kind : {4u, 8u, 0xFFFFu}) {
    EXPECT_EQ(NavHandleEvent(kClassChildNotice, kind), 1) << kind;
  }
  EXPECT_EQ(log.calls, Calls{});
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(Nav, AHistoryJumpGoesToTheEntryNumberedAtMostTheLast) {
  for (const char* page : {"a", "b", "c"}) {
    const std::string url = std::string("http://h/") + page + ".wml";
    site[url] = std::string("cards=") + page;
    Show(url.c_str());
  }
  // Three different pages give the entries 0, 1 and 2.
  ASSERT_EQ(BrowserHistoryCount(), 3);
  const struct {
    uint32_t number;
    const char* shown;
  } cases[] = {{0, "http://h/a.wml"}, {1, "http://h/b.wml"}, {99, "http://h/c.wml"}, {2, "http://h/c.wml"}};
  // The number 99 is limited to the last entry, 2. The count stays 3 throughout, since a jump
  // moves within the history and neither adds nor cuts entries.
  for (const auto& c : cases) {
    EXPECT_EQ(NavHandleEvent(kClassHistoryJump, c.number), 1) << c.number;
    Settle();
    EXPECT_EQ(HandleText(InteractionGetUrlMID(Root())), c.shown) << c.number;
    EXPECT_EQ(BrowserHistoryCount(), 3) << c.number;
  }
}

// A go to a document at hand shows it without a request, as a new entry
// at the fragment's card.
TEST_F(Nav, AGoToADocumentAtHandMakesNoRequest) {
  site["http://h/a.wml"] = "cards=a,c2|a.title=First|c2.title=Second";
  Show("http://h/a.wml");
  const size_t fetched = net->requests.size();
  // Copies and not references, because the go replaces the very activation these values come from.
  KitDocInfo doc = WI(Root())->activation.currentDoc;
  KitRequestDesc request = WI(Root())->activation.request;
  HZN32MID fragment = MemNewStringMID("c2");
  EXPECT_EQ(NavGo(Root(), 1, 0, &doc, &request, fragment, kNoMID), 0);
  // The go does not take over the caller's fragment, so it can be released before the work is
  // settled.
  HZN32MemDecUseCount(fragment);
  Settle();
  EXPECT_EQ(net->requests.size(), fetched);
  char title[32];
  ASSERT_GT(BrowserCopyCurrentTitle(title, sizeof title), 0);
  EXPECT_STREQ(title, "Second");
  // The document is the same one, but the go still makes an entry of its own.
  EXPECT_EQ(BrowserHistoryCount(), 2);
}

// The end of a pending go: finished, the current page shown again, the
// failed form with its error page; without a pending go each is refused.
TEST_F(Nav, APendingGoEndsCompletedOrFailed) {
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  const struct {
    bool failed;
    std::vector<int> errorPages;
  } cases[] = {{false, {}}, {true, {5135}}};
  // The page b.wml is never pumped in, so each round ends its go by hand. In both, the earlier
  // page stays the shown one; only the failed form adds an error page.
  for (const auto& c : cases) {
    world.errorPages.clear();
    BrowserGoUrl("http://h/b.wml");
    ASSERT_NE(WI(Root())->go.goFlags & kGoPending, 0u);
    // The request itself is dropped as the network would drop it.
    browser_Neighbours().ActionCancel(WI(Root())->go.pendingActionMID.get(), 1);
    if (c.failed) {
      NavGoFailed(Root(), 5135);
    } else {
      NavGoComplete(Root());
    }
    EXPECT_EQ(WI(Root())->go.goFlags & kGoPending, 0u);
    EXPECT_EQ(HandleText(InteractionGetUrlMID(Root())), "http://h/a.wml");
    EXPECT_EQ(world.errorPages, c.errorPages);
    EXPECT_EQ(Asserts(), 0u);
  }
  NavGoComplete(Root());
  NavGoFailed(Root(), 5135);
  // With nothing pending, each of the two calls reports one assertion and has no other effect: the
  // error page list still holds only the 5135 of the second round.
  EXPECT_EQ(Asserts(), 2u);
  EXPECT_EQ(world.errorPages, (std::vector<int>{5135}));
  Settle();
}

TEST_F(Nav, APendingGoTakesAFragmentOnlyForANewEntry) {
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  // No go pending: refused, the fragment released.
  NavGoSetFragment(Root(), MemNewStringMID("lost"));
  // The engine takes over the fragment handle even when it refuses it, which is why the test keeps
  // no copy to release.
  EXPECT_EQ(Asserts(), 1u);
  BrowserGoUrl("http://h/b.wml");
  ASSERT_NE(WI(Root())->go.goFlags & kGoPending, 0u);
  NavGoSetFragment(Root(), MemNewStringMID("first"));
  // The later fragment replaces the earlier one, and the engine has to release the first.
  NavGoSetFragment(Root(), MemNewStringMID("second"));
  const WMLNavState* state = static_cast<const WMLNavState*>(HZN32GetMIDData(WI(Root())->go.goState.get()));
  EXPECT_EQ(HandleText(state->history.fragment.get()), "second");
  InteractionCancelGo(Root());
  // A pending reload makes no new entry: the fragment is released.
  ActionPerform(Root(), kActionReload, kNoMID, kNoMID, 0);
  ASSERT_NE(WI(Root())->go.goFlags & kGoPending, 0u);
  NavGoSetFragment(Root(), MemNewStringMID("dropped"));
  // Fetched again, because the cancelled go and the reload do not share a state and the earlier
  // pointer must not be used any longer.
  state = static_cast<const WMLNavState*>(HZN32GetMIDData(WI(Root())->go.goState.get()));
  EXPECT_FALSE(state->history.fragment);
  Settle();
  // Still the one assertion from the start: dropping the fragment of a reload is a normal case and
  // is not reported.
  EXPECT_EQ(Asserts(), 1u);
}

// A dialog opened over an open one closes it: the old record is released
// and the navigation it held dropped, the waiting page shown again.
TEST_F(Nav, ADialogOverAnOpenOneReleasesTheOldRecord) {
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  Settle();
  // Measured after the page has settled, so that a difference at the end can only come from the
  // two dialogs.
  const uint32_t before = FreeAfterCompaction();
  WMLNavState state{};
  NavStateLoadCurrent(Root(), &state);
  HZN32MID action = ActionNew();
  ASSERT_EQ(RepostPromptShow(Root(), &state, action, 0x6800), 1);
  const HZN32MID first = NavDialogRecord();
  ASSERT_NE(first, kNoMID);
  EXPECT_EQ(NavHandleEvent(115, 8965), 1);
  const HZN32MID second = NavDialogRecord();
  ASSERT_NE(second, kNoMID);
  EXPECT_EQ(DialogRecordGet(second).messageId, 8965);
  // The slot is occupied by the second dialog; closing the first must not have taken the new child
  // with it.
  EXPECT_NE(InteractionGetChild(kDialogChild), kNoMID);
  EXPECT_EQ(NavDialogAnswer(1), 1);
  EXPECT_EQ(NavDialogRecord(), kNoMID);
  EXPECT_EQ(InteractionGetChild(kDialogChild), kNoMID);
  Settle();
  EXPECT_EQ(HandleText(InteractionGetUrlMID(Root())), "http://h/a.wml");
  events.posted.clear();
  // Equal free memory shows that the first record, the state and the action it held were all
  // released when the second dialog took its place.
  EXPECT_EQ(FreeAfterCompaction(), before);
}

// The end routine runs when the child leaves its slot, removed or
// replaced, as well as after a failed go.
TEST_F(Nav, AChildsEndRoutineRunsWhenItsWindowCloses) {
  static std::vector<uint32_t> ended;
  ended.clear();
  const InteractionEndFn record = [](uint32_t data) { ended.push_back(data); };
  HZN32MID child = ChildCreate(5, kNoMID);
  ASSERT_NE(child, kNoMID);
  InteractionSetEnd(child, record);
  InteractionSetChild(5, kNoMID, 1);
  // The routine is given the number of the slot the child was in.
  EXPECT_EQ(ended, (std::vector<uint32_t>{5}));
  child = ChildCreate(6, kNoMID);
  InteractionSetEnd(child, record);
  // Creating a child in an occupied slot closes the old one and runs its routine. The new child
  // has none set, so removing it below adds nothing to the list.
  ASSERT_NE(ChildCreate(6, kNoMID), kNoMID);
  EXPECT_EQ(ended, (std::vector<uint32_t>{5, 6}));
  InteractionSetChild(6, kNoMID, 1);
  EXPECT_EQ(ended, (std::vector<uint32_t>{5, 6}));
  // A failed go of a child runs it too.
  child = ChildCreate(5, kNoMID);
  InteractionSetEnd(child, record);
  HZN32MID url = MemNewStringMID("http://h/missing.wml");
  ActionPerform(child, kActionGo, url, kNoMID, 0);
  HZN32MemDecUseCount(url);
  net->Pump();
  // The failed go runs the routine while the child stays in its slot, so the removal that follows
  // runs it a second time and the list ends with two fives.
  EXPECT_EQ(ended, (std::vector<uint32_t>{5, 6, 5}));
  InteractionSetChild(5, kNoMID, 1);
  EXPECT_EQ(ended, (std::vector<uint32_t>{5, 6, 5, 5}));
  Settle();
}

// The element a child exits through carries store and clear children: on a
// trusted page they reach the settings as the root shows its deck again.
// A compiled form page of the web: its form element's action and method,
// the fields its controls gave going as the post's body or the get's query,
// and the page's address as the referer.
TEST_F(Nav, AWebPagesFormGoesToItsActionWithItsFieldsAndTheReferer) {
  world.keys["browser:http.referer"] = "1";
  WmlDeckQueriesInstall();
  // The cases cover a leading space in the action, a method in capitals, a missing method, which
  // means get, and an action that already has a query, to which the fields are joined with an
  // ampersand.
  struct Case {
    const char* form;
    uint32_t method;
    const char* url;
    const char* body;
  } cases[] = {
      {"<form action=\" /cgi-bin/echo\" method=\"post\">", 1, "http://h/cgi-bin/echo", "q=ab&c=on"},
      {"<form action=\"/cgi-bin/echo\" method=\"POST\">", 1, "http://h/cgi-bin/echo", "q=ab&c=on"},
      {"<form action=\"find?x=1\">", 0, "http://h/find?x=1&q=ab&c=on", ""},
  };
  for (const Case& c : cases) {
    site["http://h/f.html"] = Compiled(std::string("<html><head><title>F</title></head><body>") + c.form +
                                       "<p><input type=\"text\" name=\"q\"/></p></form></body></html>");
    Show("http://h/f.html");
    HZN32MID shown = WI(Root())->activation.currentDocumentMID.get();
    uint32_t form = 0;
    {
      // The reader is confined to its own block, so it is finished with the document before the
      // form is run.
      WmlDeck d;
      ASSERT_TRUE(d.Open(shown));
      // The form lies two levels below the root: first the head and the body, then their children.
      // The position found stays usable as a plain number after the reader is gone.
      for (WbxmlPos part : d.Children(d.Root()))
        for (WbxmlPos e : d.Children(part))
          if (d.TagIs(e, "form")) form = e;
    }
    ASSERT_NE(form, 0u) << c.form;
    HZN32MID fields = MemNewStringMID("q=ab&c=on");
    HZN32MID kinds = MemNewStringMID("nn");
    const size_t requests = net->requests.size();
    EXPECT_EQ(FormTaskRun(Root(), form, fields, kinds), 0);
    HZN32MemDecUseCount(fields);
    HZN32MemDecUseCount(kinds);
    ASSERT_EQ(net->requests.size(), requests + 1) << c.form;
    const RecordedRequest& r = net->requests.back();
    EXPECT_EQ(r.url, c.url) << c.form;
    EXPECT_EQ(r.method, c.method) << c.form;
    EXPECT_EQ(r.body.substr(0, std::strlen(c.body)), c.body) << c.form;
    if (c.method == 1) {
      // Searching backwards from position 0 tests only the beginning, so parameters after the type
      // are allowed.
      EXPECT_EQ(r.Header("Content-Type").rfind("application/x-www-form-urlencoded", 0), 0u);
    }
    EXPECT_EQ(r.Header("Referer"), "http://h/f.html") << c.form;
    Settle();
  }
}

TEST_F(Nav, AnExitsStoreElementsRunOnlyOnATrustedPage) {
  // Read in binary mode, since the deck is compiled and a text translation on some platforms would
  // change its bytes.
  std::ifstream in(std::string(NAV_DECK_DIR) + "/effect.wmlc", std::ios::binary);
  const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(deck.empty());
  WmlDeckQueriesInstall();
  BrowserScriptInstall();
  BrowserNeighbours n = browser_Neighbours();
  // The compared prefix has 15 characters including the slash after the host, so a longer host
  // name beginning the same way does not match.
  n.ProxyTrustsUrl = [](const char* url) { return std::strncmp(url, "http://trusted/", 15) == 0 ? 1 : 0; };
  browser_InstallNeighbours(n);
  for (const char* url : {"http://h/effect.wml", "http://trusted/effect.wml"}) {
    const bool trusted = std::strncmp(url, "http://trusted/", 15) == 0;
    // The settings are emptied for each address, so that what the exit writes or removes in one
    // round cannot be mistaken for the other's.
    world.keys.clear();
    world.keys["ui:old"] = "kept";
    site[url] = deck;
    Show(url);
    ASSERT_EQ(HandleText(InteractionGetUrlMID(Root())), url);
    HZN32MID shown = WI(Root())->activation.currentDocumentMID.get();
    uint32_t exitElement = 0;
    {
      WmlDeck d;
      ASSERT_TRUE(d.Open(shown));
      for (WbxmlPos card : d.Children(d.Root())) {
        for (WbxmlPos c : d.Children(card)) {
          // The exit is the first child of the card's do element, and its position in the deck is
          // what the action gets as its last argument.
          if (d.TagIs(c, "do")) exitElement = d.Children(c).front();
        }
      }
    }
    ASSERT_NE(exitElement, 0u);
    const size_t requests = net->requests.size();
    EXPECT_EQ(ActionPerform(Root(), kActionExitArrival, kNoMID, kNoMID, exitElement), 0);
    Settle();
    // The exit works on the deck at hand, so neither round may fetch anything.
    EXPECT_EQ(net->requests.size(), requests) << url;
    if (trusted) {
      EXPECT_EQ(world.keys["ui:picked"], "yes");
      EXPECT_EQ(world.keys.count("ui:old"), 0u);
    } else {
      // Counting is used for keys that should be absent, because reading one with brackets would
      // add it to the map.
      EXPECT_EQ(world.keys.count("ui:picked"), 0u);
      EXPECT_EQ(world.keys["ui:old"], "kept");
    }
    // Checked for both addresses: this key does not reach the settings even where the page's other
    // stores do.
    EXPECT_EQ(world.keys.count("auth:x"), 0u) << url;
  }
}

}  // namespace

namespace {

// A go from an https page to a plain address waits in the dialog child
// (the confirmation over the page); its answer closes the dialog and the
// page below is the top window again: with No the secure page, fetched
// once, with nothing else fetched.
TEST_F(Nav, TheSecurePromptsAnswerShowsThePageBelowAgain) {
  site["https://h/a.wml"] = "cards=a";
  site["http://h/b.wml"] = "cards=b";
  NavDialogsInstall();
  BrowserNeighbours n = browser_Neighbours();
  // Turns the confirmation on. Without it the go to the plain address could proceed at once and no
  // dialog would hold it.
  n.NavSecurityPromptOn = [] { return 1; };
  browser_InstallNeighbours(n);
  UIInit();
  UIStart();
  Show("https://h/a.wml");
  HZN32MID href = MemNewStringMID("http://h/b.wml");
  ActionPerform(Root(), kActionGo, href, kNoMID, 0);
  HZN32MemDecUseCount(href);
  Settle();
  // The top window is brought up to date before it is inspected, so that it can show the dialog
  // that has just been opened.
  ShowTop(kNoMID);
  HZN32MID dialog = InteractionGetChild(3);
  ASSERT_NE(dialog, kNoMID);
  ASSERT_NE(UIGetTopWindow(), nullptr);
  EXPECT_EQ(UIGetTopWindow()->content.get(), dialog);
  // The answer 0 is No: the dialog closes and the go it held is dropped.
  EXPECT_EQ(NavDialogAnswer(0), 1);
  Settle();
  EXPECT_EQ(InteractionGetChild(3), kNoMID);
  ASSERT_NE(UIGetTopWindow(), nullptr);
  EXPECT_EQ(UIGetTopWindow()->content.get(), Root());
  EXPECT_EQ(HandleText(InteractionGetEffectiveUrlMID(Root())), "https://h/a.wml");
  // The single request is the one for the secure page, so it was neither fetched again nor was the
  // refused address asked for.
  EXPECT_EQ(net->requests.size(), 1u);
  UIStop();
}

}  // namespace
