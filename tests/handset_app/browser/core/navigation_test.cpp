// Navigation through the go, the scripted request manager and the
// activation: each scenario scripts the responses and checks what the
// interaction shows, its history and the requests that went out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/go.h"
#include "platform/fs/root_fs.h"
#include "tests/handset_app/browser/core/scripted_net.h"
#include "tests/handset_app/browser/core/text_deck.h"
#include "tests/handset_app/browser/core/wml_fixture.h"
#include "tests/support/temp_root.h"

namespace {

// A snapshot of what the root interaction shows, copied into plain values by What(). An empty
// string means that the interaction holds no such text.
struct Shown {
  std::string url;
  std::string fragment;
  uint32_t card = 0;
  int historyCount = 0;
  uint32_t timerDelay = 0;
  std::string refreshUrl;
};

// The fixture owns one root interaction and one scripted network. Requests are recorded when they
// are submitted and answered in Pump(), so a test can look at the pending state between the two.
class Navigation : public WmlTest {
 public:
  // A request manager answering from `site`; any other URL fails with 5.
  void NewNet() {
    // The responder captures the fixture and looks URLs up in `site`, so decks added after this
    // call are found too.
    net = std::make_unique<ScriptedNet>();
    net->responder = [this](const RecordedRequest& r) {
      auto found = site.find(r.url);
      if (found != site.end()) return found->second(r);
      ScriptedResponse missing;
      missing.error = 5;
      return missing;
    };
  }
  void SetUp() override {
    WmlTest::SetUp();
    InstallDeckReader();
    NewNet();
    BrowserNeighbours n = browser_Neighbours();
    // Performed actions are recorded as text and not carried out: the type, then the task if there
    // is one, as in "20 internal:loop" or plain "28". Without captures, the function reaches the
    // running test through WmlEvents::Current().
    n.ActionPerform = [](HZN32MID, int type, HZN32MID task, HZN32MID, uint32_t) {
      std::string text = std::to_string(type);
      if (task != kNoMID) text += std::string(" ") + static_cast<const char*>(HZN32GetMIDData(task));
      WmlEvents::Current()->actions.push_back(text);
      return 0;
    };
    browser_InstallNeighbours(n);
    root = InteractionNew(1, 0, 0, [](uint32_t) {}, nullptr, nullptr, kNoMID);
    InteractionSetRoot(root);
    // Drops the count from InteractionNew. From here the root slot alone keeps the interaction
    // alive, so clearing the slot releases it.
    InteractionDecUseCount(root);
  }
  WmlEvents& Events() { return events; }
  void TearDown() override {
    // The order matters for the heap check below: outstanding answers are delivered first, then
    // the root and the network let go of their memory. Anything still held after that shows as a
    // difference from the baseline.
    net->Pump();
    InteractionSetRoot(kNoMID);
    net.reset();
    EXPECT_EQ(FreeAfterCompaction(), baseline);
    WmlTest::TearDown();
  }
  // Serves a deck at `url`.
  void Deck(const std::string& url, const std::string& text) {
    // The text is captured by value because the responder runs long after this call has returned.
    site[url] = [text](const RecordedRequest&) {
      ScriptedResponse r;
      r.body = text;
      return r;
    };
  }
  // Submits and answers in one step. Tests that need to see a pending go call InteractionGo
  // themselves and pump later.
  void Go(const char* url, HZN32MID body = kNoMID, int reload = 0) {
    InteractionGo(root, url, body, reload);
    net->Pump();
  }
  // Back one entry: the entry's document is at hand.
  void Prev() {
    WMLNavState state{};
    state.contextStep = 0;
    // This field is unsigned, so one step back is stored as 255, while history.step below takes
    // the signed -1.
    state.historyStep = static_cast<uint8_t>(-1);
    state.history.step = -1;
    // Makes the arrival count as a backward one, so it is not handled as a forward entry into the
    // card.
    state.events.eventIndex = kEventOnEnterBackward;
    WMLActivation before{};
    ASSERT_TRUE(HistoryGetEntry(root, 0, -1, &before));
    state.doc = before.rootDoc;
    // The state now refers to the same document as the history entry, so it needs a use of its
    // own; otherwise the two would share a single count.
    browser_Neighbours().DocInfoAddUse(&state.doc);
    HZN32MID action = ActionNew();
    // set() takes over the count it is given. The extra count keeps the history entry's URL valid
    // when the action is released.
    ActionAt(action)->request.url.set(HZN32MemIncUseCount(before.request.url.get()));
    InteractionStartGo(root, &state, action);
    net->Pump();
  }
  Shown What() const {
    Shown s;
    auto text = [](HZN32MID mid) { return mid != kNoMID ? std::string(static_cast<const char*>(HZN32GetMIDData(mid))) : ""; };
    s.url = text(InteractionGetUrlMID(root));
    s.fragment = text(WI(root)->activation.fragment.get());
    s.card = WI(root)->activation.card;
    const WMLContext* c = HistoryCurrentStableContext(root);
    // Without a stable context there is no activation stack to measure, and the count is reported
    // as 0.
    s.historyCount = c != nullptr ? interactionWMLActivationStackMeasure(c->activationsMID.get()) : 0;
    s.timerDelay = WI(root)->activation.timerDelay;
    s.refreshUrl = text(WI(root)->activation.refreshUrl.get());
    return s;
  }

  std::unique_ptr<ScriptedNet> net;
  std::map<std::string, std::function<ScriptedResponse(const RecordedRequest&)>> site;
  HZN32MID root = kNoMID;
};

// Without a request manager, "file:" addresses of the browser's data
// folder are answered from the file; others fail as a network would.
TEST_F(Navigation, FileAddressesOfTheDataFolder) {
  handset_testing::TempRoot dir("nav-files");
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(plat::fs::ReplaceFile("/data/wap/browser/a.wmlc", "cards=a,b|a.title=First", 0644), 0);
  // This file lies one level above the browser folder. The "../b.wmlc" address below thus names a
  // file that exists, and its refusal comes from the path and not from a missing file.
  ASSERT_EQ(plat::fs::ReplaceFile("/data/wap/b.wmlc", "cards=b", 0644), 0);
  BrowserNeighbours n = browser_Neighbours();
  // Takes the submit function from a default table, which puts the scripted network out of play
  // for this test. The check that net->requests stays empty confirms it.
  n.RequestSubmit = BrowserNeighbours{}.RequestSubmit;
  // The registry's id of the compiled deck type.
  n.ContentTypeGetName = [](int id) -> const char* { return id == kContentWml ? "application/vnd.wap.wmlc" : nullptr; };
  browser_InstallNeighbours(n);
  Go("file:///data/wap/browser/a.wmlc");
  Shown s = What();
  EXPECT_EQ(s.url, "file:///data/wap/browser/a.wmlc");
  EXPECT_EQ(s.card, 10u);
  EXPECT_EQ(s.historyCount, 1);
  // Three ways to miss the folder: climbing out with "..", naming a place beside it, and using
  // another scheme. Each must leave the page that was shown before.
  for (const char* refused : {"file:///data/wap/browser/../b.wmlc", "file:///data/wap/b.wmlc", "http://h/a.wmlc"}) {
    SCOPED_TRACE(refused);
    Go(refused);
    EXPECT_EQ(What().url, "file:///data/wap/browser/a.wmlc");
  }
  EXPECT_TRUE(net->requests.empty());
}

TEST_F(Navigation, Scenarios) {
  // `run` performs the steps and `check` gets the snapshot taken after them. Both receive the
  // fixture, because the lambdas in the table capture nothing.
  struct Scenario {
    const char* name;
    std::function<void(Navigation*)> run;
    std::function<void(Navigation*, const Shown&)> check;
  };
  const Scenario scenarios[] = {
      {"go",
       [](Navigation* t) {
         t->Deck("http://h/a.wml", "cards=a,b|a.title=First");
         t->Go("http://h/a.wml");
       },
       [](Navigation* t, const Shown& s) {
         EXPECT_EQ(s.url, "http://h/a.wml");
         // The first card of a deck gets number 10 in these tests, so this says that the go landed
         // on card "a".
         EXPECT_EQ(s.card, 10u);
         EXPECT_EQ(s.historyCount, 1);
         EXPECT_EQ(t->net->requests.size(), 1u);
         EXPECT_EQ(t->net->requests[0].Header("Cache-Control"), "<none>");
       }},
      {"go then prev",
       [](Navigation* t) {
         t->Deck("http://h/a.wml", "cards=a");
         t->Deck("http://h/b.wml", "cards=b");
         t->Go("http://h/a.wml");
         t->Go("http://h/b.wml");
         t->Prev();
       },
       [](Navigation* t, const Shown& s) {
         EXPECT_EQ(s.url, "http://h/a.wml");
         // Going back moves the position in the history and does not remove the newer entry, so
         // both are still counted.
         EXPECT_EQ(s.historyCount, 2);
         EXPECT_EQ(t->net->requests.size(), 2u);  // the prev needed no fetch
       }},
      {"a history jump of two back, then one forward",
       [](Navigation* t) {
         for (const char* url : {"http://h/a.wml", "http://h/b.wml", "http://h/c.wml"}) {
           t->Deck(url, "cards=x");
           t->Go(url);
         }
         // With a, b and c visited, the position is at c. Steps of 2 and -3 leave the list and
         // return 0 without a go. A step of -2 reaches a, and 1 from there reaches b.
         EXPECT_EQ(InteractionHistoryJump(t->root, 2), 0);  // nothing newer
         EXPECT_EQ(InteractionHistoryJump(t->root, -3), 0);  // nothing that old
         EXPECT_EQ(InteractionHistoryJump(t->root, -2), 1);
         t->net->Pump();
         EXPECT_EQ(t->What().url, "http://h/a.wml");
         EXPECT_EQ(InteractionHistoryJump(t->root, 1), 1);
         // An accepted jump starts a go like any other, so it has to be pumped before the URL is
         // read.
         t->net->Pump();
       },
       [](Navigation* t, const Shown& s) {
         EXPECT_EQ(s.url, "http://h/b.wml");
         EXPECT_EQ(s.historyCount, 3);
         EXPECT_EQ(t->net->requests.size(), 3u);  // the entries' documents were at hand
       }},
      {"reload asks past the cache",
       [](Navigation* t) {
         t->Deck("http://h/a.wml", "cards=a");
         t->Go("http://h/a.wml");
         t->Go("http://h/a.wml", kNoMID, 1);
       },
       [](Navigation* t, const Shown& s) {
         ASSERT_EQ(t->net->requests.size(), 2u);
         EXPECT_EQ(t->net->requests[1].Header("Cache-Control"), "no-cache");
         EXPECT_EQ(s.historyCount, 1);  // the same request stays on its entry
       }},
      {"newcontext",
       [](Navigation* t) {
         t->Deck("http://h/a.wml", "cards=a");
         // The newcontext card throws the earlier history away: the count below is 1 although two
         // decks were visited.
         t->Deck("http://h/b.wml", "cards=b|b.newcontext=true");
         t->Go("http://h/a.wml");
         t->Go("http://h/b.wml");
       },
       [](Navigation*, const Shown& s) {
         EXPECT_EQ(s.url, "http://h/b.wml");
         EXPECT_EQ(s.historyCount, 1);
       }},
      {"a timer of 50",
       [](Navigation* t) {
         // Card timers are given in tenths of a second, so 50 becomes 5000 ms.
         t->Deck("http://h/t.wml", "cards=a|a.timer=50");
         t->Go("http://h/t.wml");
       },
       [](Navigation*, const Shown& s) { EXPECT_EQ(s.timerDelay, 5000u); }},
      {"meta refresh",
       [](Navigation* t) {
         // The refresh delay is in seconds, unlike the card timer: 5 gives the same 5000 ms. The
         // target is kept as written and is not resolved against the deck's address at this point.
         t->Deck("http://h/r.wml", "cards=a|refresh=5;url=next.wml");
         t->Go("http://h/r.wml");
       },
       [](Navigation*, const Shown& s) {
         EXPECT_EQ(s.timerDelay, 5000u);
         EXPECT_EQ(s.refreshUrl, "next.wml");
       }},
      {"onenterforward loop",
       [](Navigation* t) {
         // The two decks send the user to each other without end. The browser breaks the chain
         // after 12 requests, performs the loop action and sets its chain counter back to 0, so
         // that the next go starts counting afresh.
         t->Deck("http://h/p.wml", "cards=a|a.onenterforward=http://h/q.wml");
         t->Deck("http://h/q.wml", "cards=a|a.onenterforward=http://h/p.wml");
         t->Go("http://h/p.wml");
       },
       [](Navigation* t, const Shown&) {
         EXPECT_EQ(t->Events().actions, std::vector<std::string>{"20 internal:loop"});
         EXPECT_EQ(WI(t->root)->enterForwardChain, 0);
         EXPECT_EQ(t->net->requests.size(), 12u);
       }},
      {"204 and 205 keep the page",
       [](Navigation* t) {
         t->Deck("http://h/a.wml", "cards=a,b");
         t->Go("http://h/a.wml");
         for (int status : {204, 205}) {
           std::string url = "http://h/none" + std::to_string(status);
           // The status is captured by value because the entry in `site` outlives this pass of the
           // loop.
           t->site[url] = [status](const RecordedRequest&) {
             ScriptedResponse r;
             r.status = status;
             return r;
           };
           t->Go(url.c_str());
         }
       },
       [](Navigation*, const Shown& s) {
         EXPECT_EQ(s.url, "http://h/a.wml");
         // Neither status adds an entry, so the history still holds only the first deck.
         EXPECT_EQ(s.historyCount, 1);
       }},
      {"POST redirected to GET",
       [](Navigation* t) {
         t->site["http://h/form"] = [](const RecordedRequest&) {
           ScriptedResponse r;
           r.body = "cards=done";
           // The response reports another final URL and method 0, as after a redirect. The history
           // must describe the request that produced the page, so the entry ends up without the
           // post data and returning to it does not post the form again.
           r.finalUrl = "http://h/done.wml";
           r.method = 0;
           return r;
         };
         HZN32MID body = MemNewStringMID("a=1");
         t->Go("http://h/form", body);
         // Releases the test's own count. InteractionGo does not take it over.
         HZN32MemDecUseCount(body);
       },
       [](Navigation* t, const Shown& s) {
         EXPECT_EQ(s.url, "http://h/done.wml");
         // The recorded request keeps the method it was sent with; only the history entry changes.
         EXPECT_EQ(t->net->requests[0].method, kRequestPost);
         const WMLActivation* entry = HistoryCurrentStableActivation(t->root);
         ASSERT_NE(entry, nullptr);
         EXPECT_EQ(entry->request.method, 0u);
         EXPECT_FALSE(entry->request.postData);
       }},
      {"a fragment naming no card",
       [](Navigation* t) {
         t->Deck("http://h/a.wml", "cards=a,b,c");
         t->Go("http://h/a.wml#zz");
       },
       [](Navigation* t, const Shown& s) {
         // An unknown fragment falls back to the first card, and the flag checked below is the
         // only sign that the name was not found. The fragment is not part of the URL that is
         // reported.
         EXPECT_EQ(s.card, 10u);
         EXPECT_EQ(s.url, "http://h/a.wml");
         EXPECT_NE(WI(t->root)->activation.flags2 & kActivationFragmentNotFound, 0);
       }},
      {"window dialog",
       [](Navigation* t) {
         t->Deck("http://h/d.wml", "cards=a|a.window=dialog");
         t->Go("http://h/d.wml");
       },
       [](Navigation* t, const Shown&) {
         // The kind is read twice, from the activation and through the interaction, since both
         // must agree on the dialog.
         EXPECT_EQ(WI(t->root)->activation.windowKind, 1u);
         EXPECT_EQ(InteractionWindowKind(t->root, nullptr), 1);
       }},
      {"an image as target",
       [](Navigation* t) {
         t->site["http://h/pic.png?v=2"] = [](const RecordedRequest&) {
           ScriptedResponse r;
           r.contentType = "image/png";
           r.contentTypeId = 30;
           // With this flag the image is not read as a deck: the browser shows it on a page of its
           // own and hands over its address in variables.
           r.contentFlags = kContentOwnPage;
           r.body = "PNG";
           return r;
         };
         t->Go("http://h/pic.png?v=2");
       },
       [](Navigation* t, const Shown& s) {
         EXPECT_EQ(s.url, "http://h/pic.png?v=2");
         const WMLContext* c = HistoryCurrentStableContext(t->root);
         ASSERT_NE(c, nullptr);
         EXPECT_STREQ(VarListLookup(c->vars.get(), "x"), "http://h/pic.png?v=2");
         // The name is the last part of the path with the query cut off: "pic.png?v=2" becomes
         // "pic.png".
         EXPECT_STREQ(VarListLookup(c->vars.get(), "y"), "pic.png");
       }},
      {"a failed root go with no history closes the browser",
       [](Navigation* t) { t->Go("http://h/missing"); },
       [](Navigation* t, const Shown& s) {
         // The URL is not in `site`, so the answer is error 5. With no earlier page to stay on,
         // the close action is performed, and the go must not remain pending.
         EXPECT_EQ(s.historyCount, 0);
         EXPECT_EQ(t->Events().actions, std::vector<std::string>{"28"});
         EXPECT_EQ(WI(t->root)->go.goFlags & kGoPending, 0u);
       }},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // Each scenario starts from a fresh root.
    net->Pump();
    // The old root goes before its network, and the old network before NewNet. Assigning over
    // `net` directly would build the new one while the old one still existed.
    InteractionSetRoot(kNoMID);
    net.reset();
    NewNet();
    site.clear();
    events.actions.clear();
    root = InteractionNew(1, 0, 0, [](uint32_t) {}, nullptr, nullptr, kNoMID);
    InteractionSetRoot(root);
    InteractionDecUseCount(root);
    scenario.run(this);
    // The snapshot is taken after the whole run, so a scenario that needs values in between has to
    // call What() itself.
    scenario.check(this, What());
    EXPECT_EQ(Asserts(), 0u);
  }
}

}  // namespace

namespace {

TEST_F(Navigation, CredentialsAreKeptOnlyFromATrustedProxy) {
  // The untrusted answer comes first. A header kept from the trusted pass could otherwise satisfy
  // or spoil the other check.
  for (bool trusted : {false, true}) {
    site["http://h/auth.wml"] = [trusted](const RecordedRequest&) {
      ScriptedResponse r;
      r.body = "cards=a";
      r.headers = {{"Authorization", "Basic dTpw"}, {"x-up-proxy-ba-realm", "realm"}};
      r.trustedProxy = trusted;
      return r;
    };
    Go("http://h/auth.wml");
    std::string value;
    // The return value tells whether the header is in the list, so it must equal `trusted`.
    EXPECT_EQ(HeaderListGet(WI(root)->go.authHeaders.get(), "Authorization", &value), trusted);
    if (trusted) {
      EXPECT_EQ(value, "Basic dTpw");
    }
  }
}

TEST_F(Navigation, ASecondGoCancelsThePendingOne) {
  Deck("http://h/a.wml", "cards=a");
  Deck("http://h/b.wml", "cards=b");
  // Not pumped, so that this request is still waiting when the second go arrives.
  InteractionGo(root, "http://h/a.wml", kNoMID, 0);
  EXPECT_NE(WI(root)->go.goFlags & kGoPending, 0u);
  InteractionGo(root, "http://h/b.wml", kNoMID, 0);
  EXPECT_EQ(net->cancelled.size(), 1u);
  net->Pump();
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(InteractionGetUrlMID(root))), "http://h/b.wml");
  // Both requests were sent. Cancelling drops the first one's answer, not its record.
  EXPECT_EQ(net->requests.size(), 2u);
  // A go to "device:retry" sets the retry bit; the next go clears it.
  InteractionGo(root, "device:retry", kNoMID, 0);
  EXPECT_NE(WI(root)->go.goFlags & kGoRetry, 0u);
  net->Pump();
  Go("http://h/a.wml");
  EXPECT_EQ(WI(root)->go.goFlags & kGoRetry, 0u);
}

TEST_F(Navigation, AChildKeepsOrHandsOverItsGo) {
  Deck("http://h/c.wml", "cards=c");
  Deck("http://h/r.wml", "cards=r");
  // The first argument is the slot under which InteractionGetChild finds the child.
  HZN32MID child = ChildCreate(2, kNoMID);
  ASSERT_NE(child, kNoMID);
  InteractionGo(child, "http://h/c.wml", kNoMID, 0);
  net->Pump();
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(InteractionGetUrlMID(child))), "http://h/c.wml");
  EXPECT_EQ(InteractionGetChild(2), child);
  // A child whose callback hands the go over: the children close and the
  // root goes.
  WI(child)->navigate.set([](uint32_t, HZN32MID, HZN32MID) { return 2; });
  // The callback's answer of 2 acts before the page is fetched, so the child's slot is empty and
  // the root shows the deck. Compare the answer of 3 in the next test, which waits for the
  // response.
  InteractionGo(child, "http://h/r.wml", kNoMID, 0);
  net->Pump();
  EXPECT_EQ(InteractionGetChild(2), kNoMID);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(InteractionGetUrlMID(root))), "http://h/r.wml");
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(Navigation, AHandOverOnResponseMovesTheGoToTheRoot) {
  Deck("http://h/r.wml", "cards=r");
  HZN32MID child = ChildCreate(3, kNoMID);
  // An answer of 3 leaves the child in charge until the response arrives. Before the pump it is
  // still in its slot with the go pending; afterwards it is closed and the root has the page, with
  // nothing left pending on it.
  WI(child)->navigate.set([](uint32_t, HZN32MID, HZN32MID) { return 3; });
  InteractionGo(child, "http://h/r.wml", kNoMID, 0);
  EXPECT_NE(WI(child)->go.goFlags & kGoPending, 0u);
  EXPECT_EQ(InteractionGetChild(3), child);
  net->Pump();
  EXPECT_EQ(InteractionGetChild(3), kNoMID);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(InteractionGetUrlMID(root))), "http://h/r.wml");
  EXPECT_EQ(WI(root)->go.goFlags & kGoPending, 0u);
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(Navigation, ARefusedGoReactivatesTheChild) {
  HZN32MID child = ChildCreate(1, kNoMID);
  // An answer of 1 refuses the go before anything is sent, which is why there is no request and no
  // need to pump.
  WI(child)->navigate.set([](uint32_t, HZN32MID, HZN32MID) { return 1; });
  InteractionGo(child, "http://h/x", kNoMID, 0);
  EXPECT_TRUE(net->requests.empty());
  EXPECT_EQ(WI(child)->go.goFlags & kGoPending, 0u);
}

}  // namespace

namespace {

TEST_F(Navigation, ACachedDocumentServesThePendingGo) {
  BrowserNeighbours n = browser_Neighbours();
  n.CacheEntryDocument = [](uint32_t entry, HZN32MID* url, KitDocInfo* doc) {
    // Only entry 7 exists. The URL and the document body are new blocks whose counts pass to the
    // caller.
    if (entry != 7) return 0;
    *url = MemNewStringMID("http://h/cached.wml");
    doc->entity.set(MemNewStringMID("cards=c|c.title=Cached"));
    return 1;
  };
  browser_InstallNeighbours(n);
  InteractionGo(root, "http://h/slow.wml", kNoMID, 0);
  ASSERT_NE(WI(root)->go.goFlags & kGoPending, 0u);
  // Remembered because the go lets go of the action once the cached document is shown. The request
  // is still unanswered, and the test looks at its action afterwards.
  HZN32MID action = WI(root)->go.pendingActionMID.get();
  GoCachedDocument(root, 7);
  EXPECT_EQ(WI(root)->go.goFlags & kGoPending, 0u);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(InteractionGetUrlMID(root))), "http://h/cached.wml");
  EXPECT_EQ(ActionAt(action)->owner.get(), kNoMID);  // the request answers no one now
  EXPECT_EQ(Asserts(), 0u);
  // Without a pending go it is refused.
  GoCachedDocument(root, 7);
  EXPECT_EQ(Asserts(), 1u);
  // Clears the report of the refused call, so the next count covers the late answer alone.
  rec.reports.clear();
  net->Pump();  // the late answer finds no interaction and is reported
  EXPECT_EQ(Asserts(), 1u);
}

}  // namespace

namespace {

TEST_F(Navigation, AReloadKeepsTheRequestsOtherHeaders) {
  // Either bit must lead to the same header. The action is submitted without any interaction, so
  // only the building of the request is tested.
  for (uint8_t bit : {kCacheReload, kCacheReloadAll}) {
    HZN32MID action = ActionNew();
    ActionAt(action)->request.url.set(MemNewStringMID("http://h/r"));
    ActionAt(action)->request.headers.set(HeaderListSet(kNoMID, "Accept", "text/vnd.wap.wml"));
    ActionAt(action)->cacheFlags = bit;
    EXPECT_EQ(NavRequestSubmit(action), 0);
    const RecordedRequest& r = net->requests.back();
    // Cache-Control is added to the list the action already had; replacing the list would lose
    // Accept.
    EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
    EXPECT_EQ(r.Header("Accept"), "text/vnd.wap.wml");
    net->Pump();
    // Released only after the pump, when the answer has been delivered to the action.
    ActionDecUseCount(action);
  }
  // Without a reload bit no header is added.
  HZN32MID action = ActionNew();
  ActionAt(action)->request.url.set(MemNewStringMID("http://h/r"));
  NavRequestSubmit(action);
  EXPECT_EQ(net->requests.back().Header("Cache-Control"), "<none>");
  net->Pump();
  ActionDecUseCount(action);
}

TEST_F(Navigation, ErrorTwentyTwoOnCompiledWmlStillShowsTheDocument) {
  site["http://h/w.wml"] = [](const RecordedRequest&) {
    ScriptedResponse r;
    r.body = "cards=w|w.title=Shown";
    // The answer carries both a body and an error. Unlike error 5, this one does not stop the
    // page: the deck is shown, an event is posted beside it and the go is completed.
    r.error = kErrorCompiledWml;
    return r;
  };
  Go("http://h/w.wml");
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(InteractionGetUrlMID(root))), "http://h/w.wml");
  EXPECT_NE(std::find(events.posted.begin(), events.posted.end(), std::pair<uint16_t, uint32_t>{116, 8966}),
            events.posted.end());
  EXPECT_EQ(WI(root)->go.goFlags & kGoPending, 0u);
  EXPECT_EQ(Asserts(), 0u);
}

}  // namespace

namespace {

// Records the handler's calls and decides through `accept` whether the open succeeds. The
// callbacks are plain functions, so they find the log through Current(), which returns a reference
// in order to be assignable. It must be set before the handler runs.
struct HandlerLog {
  std::vector<std::string> calls;
  int accept = 1;
  static HandlerLog*& Current() {
    static HandlerLog* current = nullptr;
    return current;
  }
};

// An absent value becomes an empty string, which is why a missing parameter is logged as
// "no-store=".
std::string MidText(HZN32MID mid) { return mid != kNoMID ? static_cast<const char*>(HZN32GetMIDData(mid)) : ""; }

const KitContentHandler kLoggingHandler = {
    [](KitContentHandlerRecord* r) {
      std::string params;
      for (const char* name : {"no-store", "no-transfer", "boundary"}) {
        HZN32MID value = VarListLookupMID(r->params, name);
        params += std::string(" ") + name + "=" + MidText(value);
        // The lookup returns a counted value, so each one is released here; TearDown would
        // otherwise find the heap changed.
        HZN32MemDecUseCount(value);
      }
      HandlerLog::Current()->calls.push_back("open " + MidText(r->url) + params);
      return HandlerLog::Current()->accept;
    },
    [](KitContentHandlerRecord*, const void* data, uint32_t length) {
      // The data has no closing zero, so the length must be passed along.
      HandlerLog::Current()->calls.push_back("write " + std::string(static_cast<const char*>(data), length));
      return 1;
    },
    [](KitContentHandlerRecord*) { HandlerLog::Current()->calls.push_back("end"); },
    [](KitContentHandlerRecord*) { HandlerLog::Current()->calls.push_back("done"); },
    [](KitContentHandlerRecord*) { HandlerLog::Current()->calls.push_back("close"); },
};

}  // namespace

TEST_F(Navigation, HandlerContentGoesToItsHandlerWithItsParameters) {
  HandlerLog log;
  HandlerLog::Current() = &log;
  BrowserNeighbours n = browser_Neighbours();
  n.ContentHandlerFind = [](HZN32MID, uint32_t) { return &kLoggingHandler; };
  browser_InstallNeighbours(n);
  Deck("http://h/a.wml", "cards=a");
  // Gives the root a page, so that the refused delivery below has something to stay on.
  Go("http://h/a.wml");
  // A response delivered whole with handler content (as a cached one).
  auto deliver = [this](uint32_t flags) {
    // Builds a finished response by hand and completes it directly, without a request. The action
    // must be tied to the root and marked as its pending go first, because GoComplete finds the
    // interaction through it.
    HZN32MID action = ActionNew();
    KitAction* a = ActionAt(action);
    a->request.url.set(MemNewStringMID("http://h/m"));
    // The parameter is written with a capital and in quotes; the handler must still find it as
    // "boundary" with the plain value xyz.
    a->contentType.set(MemNewStringMID("multipart/mixed; charset=utf-8; Boundary=\"xyz\""));
    a->contentTypeId = 40;
    a->contentFlags = kContentHandler | flags;
    HZN32MID body = HZN32AllocMID(4, 0);
    std::memcpy(HZN32GetMIDData(body), "BODY", 4);
    ActionAt(action)->body.set(body);
    ActionSetInteraction(action, root, 0);
    // Hands the action's count to the go, so this function does not release it.
    WI(root)->go.pendingActionMID.set(action);
    WI(root)->go.goFlags |= kGoPending;
    GoComplete(action, 200, kNoMID);
  };
  deliver(kContentNoStore);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"open http://h/m no-store=true no-transfer= boundary=xyz",
                                                 "write BODY", "end", "done", "close"}));
  // A handler that refuses the open gets nothing more; the page stays.
  log.calls.clear();
  log.accept = 0;
  deliver(kContentNoTransfer);
  // An assertion rather than an expectation, because the next line reads the first element.
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0], "open http://h/m no-store= no-transfer=true boundary=xyz");
  EXPECT_EQ(What().url, "http://h/a.wml");
  EXPECT_EQ((WI(root)->go.goFlags & kGoPending), 0);
  // The log is a local variable, so the pointer must not outlive the test.
  HandlerLog::Current() = nullptr;
}

namespace {

// Works like HandlerLog; `start` is what the plug-in returns when its stream starts.
struct PluginLog {
  std::vector<std::string> calls;
  int start = 1;
  static PluginLog*& Current() {
    static PluginLog* current = nullptr;
    return current;
  }
};

}  // namespace

// Streamed content goes into a plug-in whose info owns the request,
// whether or not the plug-in starts; no go stays pending.
TEST_F(Navigation, StreamedContentGoesIntoItsPlugin) {
  // The same calls are expected for both values: even after a start that returns 0, the data,
  // finish and end still arrive.
  for (int start : {1, 0}) {
    SCOPED_TRACE(start);
    PluginLog log;
    log.start = start;
    PluginLog::Current() = &log;
    BrowserNeighbours n = browser_Neighbours();
    n.PluginInfoCreate = [](HZN32MID iMID) {
      HZN32MID info = HZN32AllocMID(sizeof(uint32_t), 0);
      *static_cast<uint32_t*>(HZN32GetMIDData(info)) = HZN32MIDIndex(iMID);
      return info;
    };
    n.PluginInfoInteraction = [](HZN32MID info) {
      return HZN32MIDFromIndex(*static_cast<const uint32_t*>(HZN32GetMIDData(info)));
    };
    n.PluginInfoSetUrl = [](HZN32MID, HZN32MID url) {
      PluginLog::Current()->calls.push_back(std::string("url ") + static_cast<const char*>(HZN32GetMIDData(url)));
      // The URL's count passes to this function, so it has to be released even though only the
      // text is used.
      HZN32MemDecUseCount(url);
    };
    n.PluginStreamStart = [](HZN32MID, int status, HZN32MID) {
      PluginLog::Current()->calls.push_back("start " + std::to_string(status));
      return PluginLog::Current()->start;
    };
    n.PluginStreamData = [](HZN32MID, HZN32MID data) {
      PluginLog::Current()->calls.push_back("data " + std::to_string(HZN32GetMIDSize(data)));
      return 0;
    };
    n.PluginStreamFinish = [](HZN32MID) { PluginLog::Current()->calls.push_back("finish"); };
    n.PluginEnd = [](HZN32MID, HZN32MID) { PluginLog::Current()->calls.push_back("end"); };
    browser_InstallNeighbours(n);
    Deck("http://h/a.wml", "cards=a");
    Go("http://h/a.wml");
    site["http://h/tune"] = [](const RecordedRequest&) {
      ScriptedResponse r;
      r.contentType = "audio/midi";
      r.contentTypeId = 41;
      r.contentFlags = kContentHandler;
      // 300 bytes arrive as a single block, logged as "data 300".
      r.body = std::string(300, 'm');
      return r;
    };
    // Compared as a difference because both passes use the same root and the counter keeps
    // growing.
    int16_t starts = WI(root)->user.pluginStarts;
    Go("http://h/tune");
    EXPECT_EQ(WI(root)->user.pluginStarts, starts + 1);
    ASSERT_NE(WI(root)->pluginInfoMID.get(), kNoMID);
    // A count of 1 shows that the interaction is the only holder, so no reference is left with the
    // finished stream.
    EXPECT_EQ(HZN32MemGetUseCount(WI(root)->pluginInfoMID.get()), 1u);
    std::vector<std::string> expected = {"url http://h/tune", "start 200", "data 300", "finish", "end"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ((WI(root)->go.goFlags & kGoPending), 0);
    PluginLog::Current() = nullptr;
  }
}
