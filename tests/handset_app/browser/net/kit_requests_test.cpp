// The kit's requests through the request manager over a scripted proxy:
// who holds which use of the kit action and of its request, from the
// submission to the answer, the failure's page and the cancel.
#include "handset_app/browser/net/kit_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/net/retry_pages.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

// Submits kit actions to the request manager over a proxy that connects nowhere, then compares
// outcomes, use counts and free heap bytes. NewKit makes an action, KitRequestSubmit takes it,
// Pump delivers the posted events, and the proxy's StartAction notes the request in
// World::started. From there Answer completes it or KitRequestCancel ends it, and the callbacks of
// kFetch or kGo write what they were told into World::outcomes. The hooks have no captures and
// find the test through World::Current(), valid between SetUp and TearDown. Leaked stops
// everything and compares the heap with the baseline, so a test calls it last, after releasing its
// own uses.
struct World {
  std::vector<std::pair<uint16_t, uint32_t>> posted;
  std::vector<HZN32MID> started;
  std::vector<std::string> outcomes;
  reqman::IProxy* proxy = nullptr;
  int proxyState = reqman::kProxyConnected;
  // The failure's page and the use it holds of the request.
  HZN32MID pageHolds = kNoMID;
  int pagesOpened = 0;
  static World*& Current() {
    static World* w = nullptr;
    return w;
  }
};
World& Wd() { return *World::Current(); }

// Filled by a lambda that runs once, at initialisation. StartAction notes the request and answers
// nothing, so a request stays in flight until the test ends it.
const reqman::IProxyOps kProxyOps = [] {
  reqman::IProxyOps ops{};
  ops.GetState = [](reqman::IProxy*) { return Wd().proxyState; };
  ops.AcceptAction = [](reqman::IProxy*, HZN32MID) { return 1; };
  ops.StartAction = [](reqman::IProxy*, HZN32MID action) { Wd().started.push_back(action); };
  ops.Destroy = [](reqman::IProxy* p) { reqman::ProxyCommonRelease(p); };
  return ops;
}();

void Record(const char* what, HZN32MID action, int status) {
  // Reads the URL through the action, so it has to run before the callback releases its use.
  std::string url = HandleText(ActionAt(action)->request.url.get());
  Wd().outcomes.push_back(std::string(what) + " " + std::to_string(status) + " " + url);
}

// A fetch that hands its use to the request: its callbacks release it.
const KitBlockTable kFetch = {[](HZN32MID action, int status, HZN32MID headers) {
                                // Owns the header list and the use handed over at submission; both
                                // are released after the outcome is noted.
                                Record("complete", action, status);
                                HeaderListFree(headers);
                                ActionDecUseCount(action);
                              },
                              [](HZN32MID action, int status, HZN32MID headers) {
                                Record("error", action, status);
                                HeaderListFree(headers);
                                ActionDecUseCount(action);
                              }};
// A navigation keeps its action itself (as its interaction's pending go
// does): its callbacks release nothing.
const KitBlockTable kGo = {[](HZN32MID action, int status, HZN32MID headers) {
                             Record("complete", action, status);
                             HeaderListFree(headers);
                           },
                           [](HZN32MID action, int status, HZN32MID headers) {
                             Record("error", action, status);
                             HeaderListFree(headers);
                           }};

class KitRequests : public KitHeapTest<1024 * 1024> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    BrowserGlobalsCreate();
    World::Current() = &world;
    // Starts from the hooks already installed and changes three of them.
    BrowserDevOps ops = browser_DevOps();
    // The clock stands still and the timers do nothing, so no timeout can end a request behind the
    // test's back.
    ops.DevGetTickCount = [] { return 5000u; };
    ops.DevTimerSchedule = [](uint32_t) {};
    ops.DevTimerCancel = [] {};
    browser_InstallDevOps(ops);
    StoreInit();
    char provider[4];
    int32_t length = 4;
    // The value is not used. Reading it here puts whatever the read leaves in the heap before the
    // baseline.
    ObjectReadData("browser:provider-id", provider, &length);
    reqman::ReqManNeighbours n;
    n.EventPost = [](uint16_t cls, uint32_t code) {
      Wd().posted.emplace_back(cls, code);
      return 0;
    };
    n.Now = [] { return 5000u; };
    // Hands out an added use, so world.proxy is still there for the next request.
    n.FindForUrl = [](const char*, int) { return reqman::IProxyAddRef(Wd().proxy); };
    n.FindOther = [](reqman::IProxy*, const char*) -> reqman::IProxy* { return nullptr; };
    n.LocalRequest = [](HZN32MID) { return 1; };
    reqman::ReqManInstallNeighbours(n);
    reqman::RetryPageNeighbours pages;
    // Stands for the failure's page: it keeps a use of the waiting request until Unbind gives it
    // back.
    pages.OpenBuiltinPage = [](HZN32MID action, const char*, uint16_t, const char*, const reqman::PageVars&) {
      reqman::ActionIncUseCount(action);
      Wd().pageHolds = action;
      ++Wd().pagesOpened;
      return 1;
    };
    pages.Unbind = [](HZN32MID action) {
      // Another action, or a second call for the same one, releases nothing. The field is cleared
      // before the release, so a nested call finds it empty.
      if (Wd().pageHolds != action) return;
      Wd().pageHolds = kNoMID;
      reqman::ActionDecUseCount(action);
    };
    pages.WaitingAction = [] { return Wd().pageHolds; };
    reqman::RetryPagesInstallNeighbours(pages);
    // What a start keeps after its stop is made once here.
    KitNetStart();
    KitNetStop();
    // Compacted before both measurements, here and in Leaked, so that the free bytes can be
    // compared.
    HZN32CompactHeap(kHZN32CompactAll);
    baseline = HZN32FreeBytes();
    KitNetStart();
    world.proxy = reqman::ProxyCreate(reqman::kProxyHttp, &kProxyOps);
  }
  // The net may already be stopped by Leaked, so this is often a repeated stop. World::Current()
  // is cleared after the neighbours that use it are gone.
  void TearDown() override {
    KitNetStop();
    reqman::RetryPagesInstallNeighbours(reqman::RetryPageNeighbours{});
    reqman::ReqManInstallNeighbours(reqman::ReqManNeighbours{});
    StoreShutdown();
    World::Current() = nullptr;
    KitHeapTest::TearDown();
  }

  void Pump() {
    // The limit of 100 events ends a test in which handlers keep posting.
    for (int guard = 0; guard < 100 && !world.posted.empty(); ++guard) {
      // Copied and taken off the queue before it is handled, because the handler may append and
      // move the vector's storage.
      auto e = world.posted.front();
      world.posted.erase(world.posted.begin());
      KitNetHandleEvent(e.first, e.second);
    }
  }
  // The returned action carries one use. A fetch hands it to the request with the submission; for
  // a navigation it stays with the caller, and the flag marks it as one.
  HZN32MID NewKit(const char* url, bool navigation) {
    HZN32MID action = ActionNew();
    ActionAt(action)->request.url.set(MemNewStringMID(url));
    ActionAt(action)->block.set(navigation ? &kGo : &kFetch);
    if (navigation) ActionAt(action)->flags2 |= reqman::kConvertDocP;
    return action;
  }
  // The request carrying the kit action: the one the proxy was given last.
  HZN32MID Started() { return world.started.empty() ? kNoMID : world.started.back(); }
  // A complete answer without a body: the headers, then 0 bytes marked as the last data.
  void Answer(HZN32MID request, uint32_t status) {
    HZN32MID list = HeaderListSet(HeaderListNew(), "Content-Type", "text/plain");
    reqman::ActionResponseStart(request, status, list, 0);
    HZN32MemDecUseCount(list);
    int consumed = 0;
    reqman::ActionResponseData(request, kNoMID, 0, reqman::kDataLast, &consumed);
  }
  // Everything the kit and the request manager made is gone again.
  bool Leaked() {
    KitNetStop();
    HZN32CompactHeap(kHZN32CompactAll);
    // Any difference counts, in either direction, even a single byte.
    return HZN32FreeBytes() != baseline;
  }

  World world;
  uint32_t baseline = 0;
};

TEST_F(KitRequests, ACancelInFlightEndsTheRequestOnceForEitherKindOfCaller) {
  struct {
    bool navigation;
    // Mode 1 tells the caller with an error of -24; mode 0 ends the request without a callback.
    int mode;
    std::vector<std::string> outcomes;
  } cases[] = {
      {true, 1, {"error -24 http://a.example/"}},
      {false, 1, {"error -24 http://a.example/"}},
      {false, 0, {}},
  };
  for (const auto& c : cases) {
    world.outcomes.clear();
    world.started.clear();
    HZN32MID kit = NewKit("http://a.example/", c.navigation);
    // The count goes from 1 to 2 here and back to 1 after the submission, and 1 is what must be
    // left after the cancel.
    if (c.navigation) ActionAddUse(kit);  // the interaction's use
    ASSERT_EQ(KitRequestSubmit(kit), 0);
    if (c.navigation) ActionDecUseCount(kit);  // the go's caller lets go of its own
    Pump();
    ASSERT_NE(Started(), kNoMID);
    EXPECT_EQ(KitRequestsRunning(), 1u);
    KitRequestCancel(kit, c.mode);
    EXPECT_EQ(world.outcomes, c.outcomes) << c.navigation << c.mode;
    EXPECT_EQ(KitRequestsRunning(), 0u);
    EXPECT_EQ(reqman::RequestListCount(&reqman::gRequestQueue.runningQ), 0);
    if (c.navigation) {
      // Only the interaction's use is left, and it is still good.
      ASSERT_EQ(HZN32MemGetUseCount(kit), 1u);
      ActionDecUseCount(kit);
    }
    // A second cancel finds nothing to end.
    KitRequestCancel(kit, c.mode);
  }
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_FALSE(Leaked());
}

TEST_F(KitRequests, ACancelOfAGoHeldByItsFailuresPageEndsThePageAndTheRequest) {
  for (int mode : {1, 0}) {
    world.outcomes.clear();
    world.started.clear();
    // Without an address the request fails instead of starting, and its failure opens the page.
    world.proxyState = reqman::kProxyNoAddress;
    HZN32MID kit = NewKit("http://gone.example/", true);
    // No use is added here: the one from NewKit plays the interaction's part and is released at
    // the end of the round.
    ASSERT_EQ(KitRequestSubmit(kit), 0);
    Pump();
    // The counter is not reset between the rounds, so it reads 1 in the first and 2 in the second.
    ASSERT_EQ(world.pagesOpened, mode == 1 ? 1 : 2);
    ASSERT_NE(world.pageHolds, kNoMID);
    // The failure waits on its page; the kit has no answer yet.
    EXPECT_TRUE(world.outcomes.empty());
    EXPECT_EQ(KitRequestsRunning(), 1u);
    KitRequestCancel(kit, mode);
    // The page's use must be gone too, given back through Unbind.
    EXPECT_EQ(world.pageHolds, kNoMID);
    EXPECT_EQ(world.outcomes,
              mode == 1 ? std::vector<std::string>{"error -24 http://gone.example/"} : std::vector<std::string>{});
    EXPECT_EQ(KitRequestsRunning(), 0u);
    ASSERT_EQ(HZN32MemGetUseCount(kit), 1u);
    ActionDecUseCount(kit);
  }
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_FALSE(Leaked());
}

TEST_F(KitRequests, ACancelAfterTheAnswerReleasesNothingMore) {
  for (bool navigation : {true, false}) {
    world.outcomes.clear();
    world.started.clear();
    HZN32MID kit = NewKit("http://a.example/done", navigation);
    if (navigation) ActionAddUse(kit);
    ASSERT_EQ(KitRequestSubmit(kit), 0);
    if (navigation) ActionDecUseCount(kit);
    Pump();
    Answer(Started(), 200);
    Pump();
    EXPECT_EQ(world.outcomes, std::vector<std::string>{"complete 200 http://a.example/done"});
    EXPECT_EQ(KitRequestsRunning(), 0u);
    // A fetch was released by its own callback and its MID is no longer the test's to touch, so
    // just the navigation is cancelled afterwards.
    if (navigation) {
      // Neither mode may add an outcome's release of its own: the count has to stay at 1.
      KitRequestCancel(kit, 1);
      KitRequestCancel(kit, 0);
      ASSERT_EQ(HZN32MemGetUseCount(kit), 1u);
      ActionDecUseCount(kit);
    }
  }
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_FALSE(Leaked());
}

TEST_F(KitRequests, StoppingEndsWhatStillRunsWithoutAnswers) {
  HZN32MID go = NewKit("http://a.example/go", true);
  ActionAddUse(go);
  ASSERT_EQ(KitRequestSubmit(go), 0);
  ActionDecUseCount(go);
  // The fetch's single use goes with the submission, so the test keeps no handle to it.
  ASSERT_EQ(KitRequestSubmit(NewKit("http://a.example/fetch", false)), 0);
  Pump();
  EXPECT_EQ(world.started.size(), 2u);
  // Ends both while in flight. As no callback runs, the stop itself has to release the fetch's use
  // and leave the navigation's alone.
  KitNetStop();
  EXPECT_EQ(KitRequestsRunning(), 0u);
  EXPECT_TRUE(world.outcomes.empty());
  ASSERT_EQ(HZN32MemGetUseCount(go), 1u);
  ActionDecUseCount(go);
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_FALSE(Leaked());
}

}  // namespace
