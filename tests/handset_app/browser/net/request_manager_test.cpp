// The request manager over a scripted proxy kind, the kit's heap and its
// browser timers on a virtual clock.
#include "handset_app/browser/net/request_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/net/retry_pages.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

using namespace reqman;

namespace {

// F() casts an IProxy* straight to a FakeProxy*, so base must stay the first member. The fields
// after it are the answers that kFakeOps gives to the manager; a test sets them directly to steer
// the next run.
struct FakeProxy {
  IProxy base;
  int state;
  int accept;
  int conflict;
  uint16_t bearer;
  // Counts calls of the Destroy entry, so a test can tell one destruction from none or from two.
  int destroyed;
};

// What the callbacks below read and write. They are lambdas without captures, so they cannot reach
// the fixture and go through Current() instead.
struct World {
  uint32_t now = 5000;
  std::vector<std::pair<uint16_t, uint32_t>> posted;
  std::vector<std::string> log;
  // Handles in the order they were started, recorded without taking a use. An entry may be read
  // only while something else still holds that action.
  std::vector<HZN32MID> started;
  // How many of the next event posts are to fail; each failed post lowers it by one.
  int postFails = 0;
  // Returns a reference to the pointer, so the same call both reads and sets it. It is null except
  // between SetUp and TearDown, and Wd() dereferences it unchecked.
  static World*& Current() {
    static World* w = nullptr;
    return w;
  }
};

World& Wd() { return *World::Current(); }
FakeProxy* F(IProxy* p) { return reinterpret_cast<FakeProxy*>(p); }

// Reads the address from the record at the time of the call. After a redirect, a log line
// therefore shows the address the action has now, not the one it was submitted with. An action
// without a URL gives an empty string.
std::string UrlOf(HZN32MID action) {
  HZN32MID url = ActionRec(action)->request.urlMID;
  return url == kNoMID ? "" : static_cast<const char*>(HZN32GetMIDData(url));
}

// The table is filled by a lambda that runs once, which lets it be const. IProxyOps ops{} leaves
// the entries not set here null, among them RerouteOnBootstrap, which the suspend test adds in its
// own copy.
const IProxyOps kFakeOps = [] {
  IProxyOps ops{};
  ops.GetState = [](IProxy* p) { return F(p)->state; };
  ops.GetBearer = [](IProxy* p) { return F(p)->bearer; };
  ops.AcceptAction = [](IProxy* p, HZN32MID) { return F(p)->accept; };
  ops.StartAction = [](IProxy*, HZN32MID action) {
    Wd().started.push_back(action);
    Wd().log.push_back("start " + UrlOf(action));
  };
  ops.AbortAction = [](IProxy*, HZN32MID action) { Wd().log.push_back("abort " + UrlOf(action)); };
  ops.ActionDone = [](IProxy*, HZN32MID action) { Wd().log.push_back("done " + UrlOf(action)); };
  // The two numbers passed in are ignored: a fake either conflicts with whatever is asked about or
  // with nothing.
  ops.NapConflict = [](IProxy* p, uint8_t, uint8_t) { return F(p)->conflict; };
  ops.Destroy = [](IProxy* p) {
    ++F(p)->destroyed;
    Wd().log.push_back("destroy");
    ProxyCommonRelease(p);
  };
  return ops;
}();

// Outcome callbacks that record and release the working use.
struct Outcome {
  // One log shared by the whole program run. SetUp clears it, and tests that loop over cases clear
  // it again in each round, or outcomes of the round before would be compared too.
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
};
// The entries are positional: completion first, failure second. Each callback is handed a use of
// the headers and a use of the action and has to give both back, otherwise Leaked() sees the
// difference.
const ActionBlock kBlock = {
    [](HZN32MID action, uint32_t status, HZN32MID headers) {
      Outcome::Log().push_back("complete " + std::to_string(status) + " " + UrlOf(action));
      HZN32MemDecUseCount(headers);
      ActionDecUseCount(action);
    },
    [](HZN32MID action, uint32_t status, HZN32MID headers) {
      Outcome::Log().push_back("fail " + std::to_string(status) + " " + UrlOf(action));
      HZN32MemDecUseCount(headers);
      ActionDecUseCount(action);
    }};

class RequestManager : public KitHeapTest<1024 * 1024> {
 protected:
  // Order matters here. World::Current() is set before the clock and post hooks that go through it
  // are installed, the proxy module is up before the manager starts, and the free-byte baseline is
  // taken last, when the setup's own allocations are done.
  void SetUp() override {
    KitHeapTest::SetUp();
    BrowserGlobalsCreate();
    World::Current() = &world;
    Outcome::Log().clear();
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetTickCount = [] { return Wd().now; };
    // Scheduling and cancelling do nothing, so no timer fires by itself. Timers run only when
    // Advance() moves the clock and calls TimerTick().
    ops.DevTimerSchedule = [](uint32_t) {};
    ops.DevTimerCancel = [] {};
    browser_InstallDevOps(ops);
    ProxyModuleInit();
    ReqManNeighbours n;
    // Posting only records the event. The manager does nothing about it until Pump() delivers it,
    // which lets a test look at the queues and the posted list in between.
    n.EventPost = [](uint16_t cls, uint32_t code) {
      if (Wd().postFails > 0) {
        --Wd().postFails;
        return -1;
      }
      Wd().posted.emplace_back(cls, code);
      return 0;
    };
    n.Now = [] { return Wd().now; };
    ReqManInstallNeighbours(n);
    ReqManStart();
    StoreInit();
    // The settings store's own tables, made on first use.
    char provider[4];
    int32_t length = 4;
    // Done for its side effect; the value read is not used. Without it, the first settings access
    // inside a test would allocate those tables after the baseline and look like a leak.
    ObjectReadData("browser:provider-id", provider, &length);
    // Leaked() compacts in the same way before it measures, so both readings are taken from a heap
    // in the same condition.
    HZN32CompactHeap(kHZN32CompactAll);
    baseline = HZN32FreeBytes();
  }
  void TearDown() override {
    // A test may have stopped the manager already, directly or through Leaked(), so it is stopped
    // only while it is available.
    if (ReqManGetAvailable() != 0) ReqManStop();
    // Shutting down can destroy fakes, and their Destroy entry writes to Wd().log.
    // World::Current() therefore has to stay set until after this call.
    ProxyShutdown();
    StoreShutdown();
    ReqManInstallNeighbours(ReqManNeighbours{});
    World::Current() = nullptr;
    KitHeapTest::TearDown();
  }

  // Returns a proxy with one use, which belongs to the test and is given back with
  // IProxyDecRefCnt. By default it accepts what it is offered; with accept 0, actions stay queued.
  FakeProxy* Proxy(int state, int accept = 1) {
    FakeProxy* p = F(ProxyCreate(kProxyHttp, &kFakeOps));
    p->state = state;
    p->accept = accept;
    return p;
  }
  // The field is changed before the listeners are told, so a listener or run that asks GetState
  // already gets the new value. Tests that want a silent change write p->state themselves.
  void SetState(FakeProxy* p, int state) {
    p->state = state;
    IProxyNotifyStatus(&p->base, state);
  }

  // Delivers posted events until none is left.
  void Pump() {
    // Handling an event may post more events, which are delivered in the same call. The bound of
    // 100 ends the loop if two events keep causing each other.
    for (int guard = 0; guard < 100 && !world.posted.empty(); ++guard) {
      // The event is copied and erased before it is handled, because the handler can append to the
      // vector and so move its elements.
      auto e = world.posted.front();
      world.posted.erase(world.posted.begin());
      ReqManEvent(e.first, e.second);
    }
  }
  // Moves the clock in one jump and ticks once, however long the jump. What a timer posts as a
  // result still waits for Pump().
  void Advance(uint32_t ms) {
    world.now += ms;
    TimerTick();
  }

  // Builds a request that reports to kBlock and returns the handle from RequestSubmit. The caller
  // gets no use of its own: a test that reads the record after the outcome callback must first
  // take one with ActionIncUseCount.
  HZN32MID Submit(const char* url, FakeProxy* proxy, bool foreground, int8_t type = kRequestGet,
                  const char* body = nullptr, uint8_t nav = 0) {
    Action d{};
    d.request.urlMID = MemNewStringMID(url);
    d.request.requestType = type;
    if (body != nullptr) d.request.bodyMID = MemNewStringMID(body);
    // nav is combined with the foreground bit, so kNavRequestP can be given without a further
    // parameter. With foreground false and nav 0 the action is an ordinary background one.
    d.control.flags1 = static_cast<uint8_t>((foreground ? kForegroundP : 0) | nav);
    // No use is added for the action here. The tests drop their own use right after submitting and
    // the queued action still reaches the proxy, so the manager holds one itself.
    d.proxy = proxy == nullptr ? nullptr : &proxy->base;
    d.block = &kBlock;
    return RequestSubmit(d);
  }

  // Stops the manager (its lists live until then) and compares the heap.
  bool Leaked() {
    if (ReqManGetAvailable() != 0) ReqManStop();
    HZN32CompactHeap(kHZN32CompactAll);
    // Compares for inequality, not for less. A block released once too often would leave more free
    // bytes than the baseline, and that counts as a failure as well.
    return HZN32FreeBytes() != baseline;
  }

  World world;
  uint32_t baseline = 0;
};

// ---- Request keys and names ----

TEST_F(RequestManager, RequestKeysMatchPythonsZlibCrc32) {
  // Expected values from Python: type + zlib.crc32(url) + zlib.crc32(body),
  // each over the handle's bytes (the URL's terminator included), mod 2^32.
  struct Case {
    int8_t type;
    const char* url;
    const char* body;
    // The type is simply added to the sums. The same URL as GET and as POST gives 0xee7ad7ab and
    // 0xee7ad7ac, and an absent URL and body add nothing, so type 4 alone has key 4. An empty URL
    // still hashes its terminator: 0xd202ef8d for one zero byte, less 1 for type -1, is
    // 0xd202ef8c.
    uint32_t key;
  } cases[] = {
      {0, "http://a.example/", nullptr, 0xee7ad7abu},
      {1, "http://a.example/", nullptr, 0xee7ad7acu},
      {1, "http://a.example/form", "x=1", 0xf2319941u},
      {1, "http://a.example/form", "x=2", 0x5b38ea87u},
      {-1, "", nullptr, 0xd202ef8cu},
      {4, nullptr, nullptr, 4u},
  };
  for (const Case& c : cases) {
    HZN32MID url = c.url == nullptr ? kNoMID : MemNewStringMID(c.url);
    HZN32MID body = kNoMID;
    if (c.body != nullptr) {
      // The body is allocated at exactly its length, without a terminator, while MemNewStringMID
      // stores one for the URL. Making the body with MemNewStringMID would hash one more byte and
      // change the key.
      body = HZN32AllocMID(static_cast<uint32_t>(std::strlen(c.body)), 0);
      std::memcpy(HZN32GetMIDData(body), c.body, std::strlen(c.body));
    }
    EXPECT_EQ(ReqDescHashParts(c.type, url, body), c.key) << (c.url ? c.url : "(none)");
    // The rows without a URL or body reach these releases with kNoMID.
    HZN32MemDecUseCount(url);
    HZN32MemDecUseCount(body);
  }
  // A body of two raw bytes.
  HZN32MID url = MemNewStringMID("http://push.example/si");
  HZN32MID body = HZN32AllocMID(2, 0);
  static_cast<uint8_t*>(HZN32GetMIDData(body))[0] = 1;
  static_cast<uint8_t*>(HZN32GetMIDData(body))[1] = 2;
  // Bytes 1 and 2 are no printable text; the key comes from the block's size and contents, so a
  // binary body is hashed like a text one.
  EXPECT_EQ(ReqDescHashParts(kRequestPush, url, body), 0xb03df819u);
  HZN32MemDecUseCount(url);
  HZN32MemDecUseCount(body);
}

TEST_F(RequestManager, MethodNames) {
  struct {
    const char* name;
    int8_t type;
  } cases[] = {{"GET", 0}, {"POST", 1}, {"HEAD", 2}, {"PUT", 3}, {"DELETE", 4}, {"OPTIONS", 0}, {"post", 0}, {nullptr, 0}};
  // Names are matched with their case, so "post" is not POST. An unknown name and a null one both
  // give 0, the number of GET, and the caller cannot tell them from a real GET.
  for (const auto& c : cases) EXPECT_EQ(RequestTypeFromName(c.name), c.type) << (c.name ? c.name : "(null)");
}

// ---- Action sets and releases ----

TEST_F(RequestManager, ActionSetsKeepOneEntryPerRequestAndReleaseWhatTheyHold) {
  // Sets and free-standing actions do not need a running manager. Once it is stopped, Leaked() and
  // TearDown see it as unavailable and do not stop it again.
  ReqManStop();
  auto make = [](const char* url) {
    Action d{};
    d.request.urlMID = MemNewStringMID(url);
    // Gives a new action with one use. That use passes to the set in ActionSetAdd, which is why
    // this test releases none of the actions itself.
    return ActionFromDesc(d);
  };
  auto key = [](HZN32MID action) { return ReqDescHash(ActionRec(action)->request); };
  HZN32MID a1 = make("http://a.example/1");
  HZN32MID a2 = make("http://a.example/2");
  HZN32MID a3 = make("http://a.example/1");
  HZN32MID set = ActionSetNew();
  ActionSetAdd(set, 0, key(a1), a1);
  ActionSetAdd(set, 0, key(a2), a2);
  ASSERT_EQ(ActionSetCount(set), 2u);
  // The same request takes the entry; the old action loses its use (freed).
  ActionSetAdd(set, 1, key(a3), a3);
  EXPECT_EQ(ActionSetCount(set), 2u);
  EXPECT_EQ(ActionSetLookup(set, key(a3)), a3);
  EXPECT_EQ(ActionSetEntryAt(set, 0)->flags & kSetReplaced, kSetReplaced);
  EXPECT_EQ(ActionSetEntryAt(set, 1)->kind, 32);
  // A key shared by another request is not a match: a second entry.
  HZN32MID other = make("http://a.example/other");
  // Filed on purpose under the key of a3 to produce a collision. The set compares the requests
  // themselves and not only their keys, so this becomes a third entry and does not replace a3.
  ActionSetAdd(set, 0, key(a3), other);
  EXPECT_EQ(ActionSetCount(set), 3u);
  EXPECT_EQ(ActionSetFind(set, ActionRec(a3)->request), a3);
  // Find works from the request's own hash, and this action is not filed under it, so it is not
  // found although it is in the set.
  EXPECT_EQ(ActionSetFind(set, ActionRec(other)->request), kNoMID);
  uint32_t shared = key(a3);
  // Removal takes one entry for a key, the first. Afterwards the lookup of the shared key gives
  // the other action, and a second removal is needed to clear the key, leaving only a2.
  ActionSetRemove(set, shared);
  EXPECT_EQ(ActionSetLookup(set, shared), other);
  ActionSetRemove(set, shared);
  EXPECT_EQ(ActionSetSetResult(set, key(a2), MemNewStringMID("r"), 5, 1), 1);
  // No entry has key 9, so the answer is 0. No result handle is passed, which leaves nothing to be
  // released in this case.
  EXPECT_EQ(ActionSetSetResult(set, 9, kNoMID, 0, 0), 0);
  // Starts at a value that cannot be the right answer, so the check for 1 shows that the call
  // wrote it.
  uint32_t count = 9;
  HZN32MID results = ActionSetCollectResults(set, &count);
  EXPECT_EQ(count, 1u);
  const auto* r = static_cast<const ActionSetResultEntry*>(HZN32GetMIDData(results));
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(r->urlMID)), "http://a.example/2");
  EXPECT_EQ(r->final, kSetFinal);
  // The caller owns the returned array and also the two handles in each of its entries. They are
  // released first, since their values are read from the array's own memory.
  HZN32MemDecUseCount(r->urlMID);
  HZN32MemDecUseCount(r->resultMID);
  HZN32MemDecUseCount(results);
  // Every action cancelled: the set empties.
  a1 = make("http://a.example/3");
  ActionSetAdd(set, 0, key(a1), a1);
  // 24 is the status of a cancelled action. Both remaining actions get it, because the new a1 and
  // the older a2 must both leave the set.
  ActionRec(a1)->status = 24;
  ActionRec(a2)->status = 24;
  // Two entries go but the result is 1: it says that something was removed, not how many. The
  // second call finds nothing and gives 0.
  EXPECT_EQ(ActionSetRemoveCancelled(set), 1);
  EXPECT_EQ(ActionSetCount(set), 0u);
  EXPECT_EQ(ActionSetRemoveCancelled(set), 0);
  ActionSetFree(set);
  EXPECT_FALSE(Leaked());
  EXPECT_TRUE(rec.reports.empty());
}

TEST_F(RequestManager, KeysAreMadeForBodiesOfAnySize) {
  // 300 KiB is 307200 bytes, more than a 16-bit length can hold, so a size cut to 16 bits would
  // give another key.
  HZN32MID body = HZN32AllocMID(300 * 1024, 0);
  ASSERT_NE(body, kNoMID);
  std::memset(HZN32GetMIDData(body), 'x', 300 * 1024);
  // Python: 1 + zlib.crc32(b"x" * 307200)
  EXPECT_EQ(ReqDescHashParts(kRequestPost, kNoMID, body), 0x47621502u + 1);
  EXPECT_TRUE(rec.reports.empty());
  HZN32MemDecUseCount(body);
}

TEST_F(RequestManager, TheLastReleaseFreesEverythingOnceAndADoubleReleaseIsCaught) {
  // Static because the release callback has no captures. It is set to 0 separately, since the
  // initialiser runs only once even if the test is repeated in the same process.
  static int dataReleases = 0;
  dataReleases = 0;
  FakeProxy* p = Proxy(kProxyConnected);
  Action d{};
  d.request.urlMID = MemNewStringMID("http://a.example/");
  d.request.bodyMID = MemNewStringMID("body");
  d.streamData = MemNewStringMID("stream data");
  d.streamDataRelease = [](HZN32MID data) {
    ++dataReleases;
    HZN32MemDecUseCount(data);
  };
  // The action gets a use of its own, which makes the count 2. The last release of the action must
  // take it back to 1 and leave the test's use alone.
  d.proxy = IProxyAddRef(&p->base);
  d.workMID = ReqDataNew();
  d.workRelease = ReqDataRelease;
  // From here on the action owns the handles in d. The test does not release them, and the even
  // heap at the end shows that the action did.
  HZN32MID action = ActionFromDesc(d);
  // A balanced pair: the count goes to 2 and back to 1, and nothing the action holds may be
  // released yet.
  ActionIncUseCount(action);
  ActionDecUseCount(action);
  EXPECT_EQ(dataReleases, 0);
  EXPECT_EQ(p->base.fRefCnt, 2);
  ActionDecUseCount(action);
  EXPECT_EQ(dataReleases, 1);
  EXPECT_EQ(p->base.fRefCnt, 1);
  // The action's use was not the last one, so the proxy has not begun to linger.
  EXPECT_FALSE(IProxyLingers(&p->base));
  // Two releases for one use: the first turns the proxy into a lingering one with its count still
  // at 1, and the second ends that at once without waiting for the clock.
  IProxyDecRefCnt(&p->base);
  IProxyDecRefCnt(&p->base);
  EXPECT_FALSE(Leaked());
  EXPECT_TRUE(rec.reports.empty());
}

// ---- Redirect allowance ----

TEST_F(RequestManager, TheRedirectAllowanceCountsDownModuloEight) {
  HZN32MID work = ReqDataNew();
  EXPECT_EQ(ReqDataRedirectsLeft(work), 7u);
  // Saved before counting so that the bits outside kRedirectMask can be compared at the end. Fresh
  // work starts with the three retry permissions set and seven redirects left.
  uint32_t retry = ReqDataRec(work)->retryFlags;
  EXPECT_EQ(retry & (kRetryProxyAuth | kRetryAuth | kRetrySession), kRetryProxyAuth | kRetryAuth | kRetrySession);
  // k is unsigned, so the loop cannot end on k >= 0. It runs for 6 down to 0; then --k wraps to
  // the largest value, k + 1 becomes 0 and the loop stops after seven rounds.
  for (uint32_t k = 6; k + 1 > 0; --k) {
    ReqDataUseRedirect(work);
    EXPECT_EQ(ReqDataRedirectsLeft(work), k);
  }
  // One use more than the allowance: the count goes from 0 back to 7. A caller has to check for 0
  // before using a redirect, or the limit would start anew.
  ReqDataUseRedirect(work);
  EXPECT_EQ(ReqDataRedirectsLeft(work), 7u);
  // The other retry bits are untouched by the count.
  EXPECT_EQ(ReqDataRec(work)->retryFlags & ~kRedirectMask, retry & ~kRedirectMask);
  ReqDataRelease(work);
  EXPECT_FALSE(Leaked());
}

// Runs a response start and a last empty piece.
void Respond(HZN32MID action, uint32_t status, std::vector<std::pair<const char*, const char*>> headers) {
  HZN32MID list = HeaderListNew();
  // HeaderListSet returns the handle to go on with, so its result has to replace the old one.
  for (auto& h : headers) list = HeaderListSet(list, h.first, h.second);
  ActionResponseStart(action, status, list, 0);
  // The manager has taken what it needs from the list by now; this gives back the use from
  // HeaderListNew.
  HZN32MemDecUseCount(list);
  int consumed = 0;
  // The empty last piece ends the response. ActionResponseStart alone gives only the status and
  // headers.
  ActionResponseData(action, kNoMID, 0, kDataLast, &consumed);
}

TEST_F(RequestManager, RedirectsAreFollowedSevenTimesThenNavigationGets19AndOthersThe3xx) {
  // Both rounds exhaust the allowance in the same way. Only the status reported at the end depends
  // on whether the action is a navigation.
  for (bool nav : {true, false}) {
    Outcome::Log().clear();
    FakeProxy* p = Proxy(kProxyConnected);
    HZN32MID action = Submit("http://a.example/0", p, true, kRequestGet, nullptr, nav ? kNavRequestP : 0);
    IProxyDecRefCnt(&p->base);
    Pump();
    // Reply k sends the action on to /k. The seven replies for /1 to /7 are followed; the eighth,
    // which names /8, finds no redirect left, so the failure still carries the URL /7.
    for (int k = 1; k <= 8; ++k) {
      // Each followed redirect is one more start of the same action. The assert stops the test
      // here, since answering an action that was not started would make the later checks
      // meaningless.
      ASSERT_EQ(world.started.size(), static_cast<size_t>(k)) << k;
      std::string next = "/" + std::to_string(k);
      Respond(action, 302, {{"Location", next.c_str()}});
      Pump();
    }
    ASSERT_EQ(Outcome::Log().size(), 1u);
    EXPECT_EQ(Outcome::Log()[0], nav ? "fail 19 http://a.example/7" : "fail 302 http://a.example/7");
    // The same world serves both rounds, and the checks count starts from 1.
    world.started.clear();
    EXPECT_TRUE(RequestListCount(&gRequestQueue.blockedQ) == 0);
  }
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, RedirectsOfAPost) {
  struct {
    uint32_t status;
    const char* location;
    int8_t type;
    // Whether the body survives. The Content-Type header is expected to stay or go with it, so the
    // same flag is used for both checks.
    bool body;
    const char* url;
  } cases[] = {
      {302, "done?x=1", kRequestGet, false, "http://a.example/form/done?x=1"},
      {303, "/other", kRequestGet, false, "http://a.example/other"},
      {301, "http://b.example/", kRequestGet, false, "http://b.example/"},
      {307, "again", kRequestPost, true, "http://a.example/form/again"},
  };
  for (const auto& c : cases) {
    Outcome::Log().clear();
    world.started.clear();
    FakeProxy* p = Proxy(kProxyConnected);
    HZN32MID action = Submit("http://a.example/form/post", p, true, kRequestPost, "x=1");
    IProxyDecRefCnt(&p->base);
    Pump();
    // Submit() sets no headers, so the type is added to the record after the start. A redirect
    // that drops the body must also drop this header, which would otherwise describe a body that
    // is not sent.
    ActionRec(action)->request.headerMID = HeaderListSet(ActionRec(action)->request.headerMID, "Content-Type",
                                                         "application/x-www-form-urlencoded");
    // The location is resolved against the request's address: "done?x=1" replaces only the last
    // segment of /form/post, "/other" the whole path, and a full URL everything.
    Respond(action, c.status, {{"Location", c.location}});
    Pump();
    ASSERT_EQ(world.started.size(), 2u) << c.status;
    Action* a = ActionRec(action);
    EXPECT_EQ(UrlOf(action), c.url);
    EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(a->document.responseUriMID)), c.url);
    // Statuses 301, 302 and 303 turn the POST into a GET without a body; 307 repeats the POST as
    // it was, with body and type.
    EXPECT_EQ(a->request.requestType, c.type);
    EXPECT_EQ(a->request.bodyMID != kNoMID, c.body);
    std::string type;
    EXPECT_EQ(HeaderListGet(a->request.headerMID, "Content-Type", &type), c.body);
    // Ends the action so that its uses are given back before the next round. The outcome also
    // shows that the new address is the one reported.
    Respond(action, 200, {{"Content-Type", "text/plain"}});
    Pump();
    EXPECT_EQ(Outcome::Log(), (std::vector<std::string>{std::string("complete 200 ") + c.url}));
  }
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, StatusesChangedOnArrival) {
  struct {
    uint32_t status;
    std::vector<std::pair<const char*, const char*>> headers;
    // Null marks the row for 499, which has no outcome after the first reply and is continued
    // separately below.
    const char* outcome;
  } cases[] = {
      {498, {}, "fail 400 http://a.example/"},
      {304, {}, "fail 20 http://a.example/"},
      {404, {}, "fail 404 http://a.example/"},
      {499, {}, nullptr},
      {200, {{"Content-Type", "text/plain"}}, "complete 200 http://a.example/"},
  };
  for (const auto& c : cases) {
    Outcome::Log().clear();
    world.started.clear();
    FakeProxy* p = Proxy(kProxyConnected);
    HZN32MID action = Submit("http://a.example/", p, true);
    IProxyDecRefCnt(&p->base);
    Pump();
    // Status 498 is reported as 400. A 304 without a cached copy cannot be shown and fails with
    // 20, unlike the 304 test further down, where a copy exists.
    Respond(action, c.status, c.headers);
    Pump();
    if (c.outcome == nullptr) {
      // 499: retried once after the session expired, then 403.
      ASSERT_EQ(world.started.size(), 2u);
      // The first 499 used up the session retry, so the same reply now ends the action.
      Respond(action, 499, {});
      Pump();
      EXPECT_EQ(Outcome::Log(), (std::vector<std::string>{"fail 403 http://a.example/"}));
    } else {
      EXPECT_EQ(Outcome::Log(), (std::vector<std::string>{c.outcome})) << c.status;
    }
  }
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, A401IsRetriedOnceWithStoredCredentials) {
  // Starts from the neighbours in place and changes one entry. Installing a fresh structure would
  // drop the post and clock hooks from SetUp, and the manager's events would no longer arrive in
  // world.posted.
  ReqManNeighbours n = ReqManGetNeighbours();
  n.AnswerAuthChallenge = [](HZN32MID action, HZN32MID) {
    Action* a = ActionRec(action);
    a->request.headerMID = HeaderListSet(a->request.headerMID, "Authorization", "Basic dGVzdA==");
    // 1 means that the challenge was answered and the request can be sent again with the header
    // just added.
    return 1;
  };
  ReqManInstallNeighbours(n);
  FakeProxy* p = Proxy(kProxyConnected);
  HZN32MID action = Submit("http://a.example/private", p, true);
  IProxyDecRefCnt(&p->base);
  Pump();
  Respond(action, 401, {{"WWW-Authenticate", "Basic realm=\"x\""}});
  Pump();
  ASSERT_EQ(world.started.size(), 2u);
  std::string auth;
  EXPECT_TRUE(HeaderListGet(ActionRec(action)->request.headerMID, "Authorization", &auth));
  // The neighbour would answer again, but the authentication retry was spent on the first 401.
  // Without that limit, wrong credentials would be sent over and over.
  Respond(action, 401, {{"WWW-Authenticate", "Basic realm=\"x\""}});
  Pump();
  EXPECT_EQ(world.started.size(), 2u);
  EXPECT_EQ(Outcome::Log(), (std::vector<std::string>{"fail 401 http://a.example/private"}));
  EXPECT_FALSE(Leaked());
}

// A stream that keeps what it is given.
struct Sink {
  static std::string& Bytes() {
    static std::string b;
    return b;
  }
  static int& Ends() {
    static int e = 0;
    return e;
  }
};
// A stream takes the response piece by piece, where kBlock gets only the outcome. The callbacks
// are in the order start, piece, end, and each gives back what it was handed: the headers, the
// piece, the action.
const ActionStream kSink = {
    [](HZN32MID, uint32_t, HZN32MID headers) {
      HZN32MemDecUseCount(headers);
      return 1;
    },
    [](HZN32MID, HZN32MID piece) {
      // A piece is raw bytes without a terminator, so its length has to come from the handle.
      Sink::Bytes().append(static_cast<const char*>(HZN32GetMIDData(piece)), HZN32GetMIDSize(piece));
      HZN32MemDecUseCount(piece);
      return 1;
    },
    [](HZN32MID action) {
      ++Sink::Ends();
      ActionDecUseCount(action);
    },
    512};

TEST_F(RequestManager, AStreamedBodyIsCopiedForTheCacheUpTo64KiB) {
  static int offers = 0;
  ReqManNeighbours n = ReqManGetNeighbours();
  n.CacheOffer = [](HZN32MID, HZN32MID) { ++offers; };
  ReqManInstallNeighbours(n);
  // 65536 is exactly the limit and is still kept; 70000 is over it.
  for (uint32_t total : {65536u, 70000u}) {
    offers = 0;
    Sink::Bytes().clear();
    Sink::Ends() = 0;
    FakeProxy* p = Proxy(kProxyConnected);
    Action d{};
    d.request.urlMID = MemNewStringMID("http://a.example/big");
    d.control.flags1 = kForegroundP;
    d.proxy = &p->base;
    d.stream = &kSink;
    HZN32MID action = RequestSubmit(d);
    IProxyDecRefCnt(&p->base);
    // The stream's end callback releases the action. This extra use keeps the record readable for
    // the checks that follow, and is given back at the end of the round.
    ActionIncUseCount(action);
    Pump();
    HZN32MID headers = HeaderListSet(HeaderListNew(), "Content-Type", "application/octet-stream");
    ActionResponseStart(action, 200, headers, -1);
    HZN32MemDecUseCount(headers);
    std::string sent;
    // The header does not advance at; the body does, before it checks for the last piece. 65536
    // bytes go out as six pieces of 10000 and one of 5536, and 70000 as seven of 10000.
    for (uint32_t at = 0; at < total;) {
      uint32_t n1 = total - at < 10000 ? total - at : 10000;
      HZN32MID piece = HZN32AllocMID(n1, 0);
      // Each piece is filled with its own letter, from 'a' on, so a lost, repeated or swapped
      // piece shows up in the comparison.
      std::memset(HZN32GetMIDData(piece), 'a' + static_cast<int>(at / 10000), n1);
      // Copied before the piece is handed over, because the sink releases it during the call.
      sent.append(static_cast<const char*>(HZN32GetMIDData(piece)), n1);
      at += n1;
      int consumed = 0;
      ActionResponseData(action, piece, n1, at == total ? kDataLast : 0, &consumed);
      EXPECT_EQ(consumed, 1);
    }
    Pump();
    // The stream gets the full body for both sizes. The limit applies only to the copy kept beside
    // it.
    EXPECT_EQ(Sink::Bytes(), sent);
    EXPECT_EQ(Sink::Ends(), 1);
    Action* a = ActionRec(action);
    bool truncated = (a->document.docFlags & kTruncatedP) != 0;
    EXPECT_EQ(truncated, total > 65536) << total;
    EXPECT_EQ(offers, total > 65536 ? 0 : 1);
    // Past the limit the copy is given up entirely and not kept in part. The document is marked
    // truncated, has no entity, and is not offered to the cache.
    EXPECT_EQ(a->document.entityMID != kNoMID, total <= 65536);
    if (a->document.entityMID != kNoMID) {
      EXPECT_EQ(HZN32GetMIDSize(a->document.entityMID), total);
    }
    ActionDecUseCount(action);
  }
  EXPECT_FALSE(Leaked());
}

// ---- Proxies ----

TEST_F(RequestManager, TheLastReleaseLingersThirtySeconds) {
  FakeProxy* p = Proxy(kProxyReady);
  // The last release does not bring the count to 0. The lingering state itself stands for one use,
  // which the timer gives up after 30 seconds.
  IProxyDecRefCnt(&p->base);
  EXPECT_TRUE(IProxyLingers(&p->base));
  EXPECT_EQ(p->base.fRefCnt, 1);
  Advance(29000);
  EXPECT_EQ(p->destroyed, 0);
  // Taken again: no longer lingering, the count stays 1.
  IProxyAddRef(&p->base);
  EXPECT_FALSE(IProxyLingers(&p->base));
  EXPECT_EQ(p->base.fRefCnt, 1);
  // 34 seconds after the first release. A timer left running by the second taking would have
  // destroyed the proxy by now.
  Advance(5000);
  EXPECT_EQ(p->destroyed, 0);
  IProxyDecRefCnt(&p->base);
  // The second release starts a full 30 seconds again. One millisecond short of it the proxy is
  // still there, which fixes the limit exactly.
  Advance(29999);
  EXPECT_EQ(p->destroyed, 0);
  Advance(1);
  EXPECT_EQ(p->destroyed, 1);
  EXPECT_EQ(p->base.fRefCnt, 0);
  // Released once more while lingering: destroyed at once, listeners told 0.
  static std::vector<int> states;
  states.clear();
  FakeProxy* q = Proxy(kProxyReady);
  // A new listener is told the current state as it is added. That explains the kProxyReady entry
  // in the list below before anything has changed.
  IProxyAddStatusCallback(&q->base, [](IProxy*, int s, uintptr_t, const void*) { states.push_back(s); }, 0);
  IProxyDecRefCnt(&q->base);
  IProxyDecRefCnt(&q->base);
  EXPECT_EQ(q->destroyed, 1);
  EXPECT_EQ(states, (std::vector<int>{kProxyReady, kProxyNoAddress}));
  // Count 0: an assertion, nothing changes.
  IProxyDecRefCnt(&q->base);
  EXPECT_EQ(q->destroyed, 1);
  EXPECT_FALSE(rec.reports.empty());
  // Destruction on an early release also has to remove the linger timer, which would otherwise
  // fire later for a proxy that is gone.
  EXPECT_EQ(TimerCount(), 0);
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, DuringShutdownTheLastReleaseDestroysAtOnce) {
  FakeProxy* p = Proxy(kProxyReady);
  FakeProxy* lingering = Proxy(kProxyReady);
  IProxyDecRefCnt(&lingering->base);
  // The count is now 2 and is not brought down again. Shutdown destroys the proxy all the same,
  // without waiting for its holders.
  IProxyAddRef(&p->base);
  ProxyShutdown();
  EXPECT_EQ(lingering->destroyed, 1);
  EXPECT_EQ(p->destroyed, 1);
  EXPECT_EQ(TimerCount(), 0);
}

TEST_F(RequestManager, ListenersThatRemoveThemselvesDoNotMakeTheWalkSkipOrRepeat) {
  static std::vector<int> calls;
  calls.clear();
  FakeProxy* p = Proxy(kProxyReady);
  // The lambda has to pass itself to IProxyRemoveStatusCallback and cannot capture anything, so it
  // finds itself through this static.
  static ProxyStatusFn self = nullptr;
  self = [](IProxy* proxy, int state, uintptr_t user, const void*) {
    // Leaves out the call made on registration, which reports kProxyReady, so that only the walks
    // started by SetState are counted.
    if (state != kProxyConnected) return;
    calls.push_back(static_cast<int>(user));
    // Odd listeners leave from inside their call.
    if (user % 2 == 1) {
      EXPECT_EQ(IProxyRemoveStatusCallback(proxy, self, user), 1);
    }
  };
  // The same function is registered five times. The entries differ only in the user value, so
  // removal has to compare both.
  for (uintptr_t k = 1; k <= 5; ++k) IProxyAddStatusCallback(&p->base, self, k);
  SetState(p, kProxyConnected);
  // The walk goes from the newest listener to the oldest. An entry removed from inside its own
  // call moves only entries already visited, so 5, 3 and 1 can leave without 4 or 2 being missed
  // or called twice.
  EXPECT_EQ(calls, (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(IProxyStatusCallbackCount(&p->base), 2);
  calls.clear();
  SetState(p, kProxyConnected);
  EXPECT_EQ(calls, (std::vector<int>{4, 2}));
  // The handle goes when the last listener leaves.
  EXPECT_EQ(IProxyRemoveStatusCallback(&p->base, self, 2), 1);
  EXPECT_EQ(IProxyRemoveStatusCallback(&p->base, self, 4), 1);
  EXPECT_EQ(p->base.fCallbacks, kNoMID);
  // Nothing is registered any more and the handle is gone; removing then answers 0.
  EXPECT_EQ(IProxyRemoveStatusCallback(&p->base, self, 4), 0);
  IProxyDecRefCnt(&p->base);
  IProxyDecRefCnt(&p->base);
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, ParametersAndCriteria) {
  FakeProxy* p = Proxy(kProxyReady);
  char buffer[8] = {};
  int32_t size = 8;
  // Without criteria the answer is 0, and size is set to 0 rather than left at the room passed in.
  EXPECT_EQ(IProxyGetCriteria(&p->base, buffer, &size), 0);
  EXPECT_EQ(size, 0);
  p->base.criteriaKind = 1;
  // The proxy owns this handle from now on; it goes together with the proxy at ProxyShutdown.
  p->base.criteria = HZN32AllocMID(12, 0);
  std::memset(HZN32GetMIDData(p->base.criteria), 7, 12);
  size = 8;
  // size is the room on the way in and the full length on the way out. With 8 bytes of room for
  // 12, the call succeeds, fills the 8 and reports 12, so a caller sees the cut by comparing the
  // two.
  EXPECT_EQ(IProxyGetCriteria(&p->base, buffer, &size), 1);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(buffer[7], 7);
  // Unnamed numbers are not available; a number of 14 is an assertion.
  EXPECT_STREQ(ProxyParamName(0), "homepage.url");
  EXPECT_EQ(ProxyParamName(7), nullptr);
  EXPECT_STREQ(ProxyParamName(10), "name");
  p->base.path = MemNewStringMID("browser:pxlogical..0.pxphysical..0");
  // 7 is inside the range but has no name: refused quietly. 14 lies past the end of the range and
  // is reported as well.
  EXPECT_EQ(IProxyCommonSetParam(&p->base, 7, "t"), 0);
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_EQ(IProxyCommonSetParam(&p->base, 14, "t"), 0);
  EXPECT_FALSE(rec.reports.empty());
  // Cleared so that the last check can be met only by a report from the oversized key.
  rec.reports.clear();
  // A key past 128 bytes is refused with an assertion.
  HZN32MemDecUseCount(p->base.path);
  p->base.path = MemNewStringMID(std::string(130, 'x').c_str());
  EXPECT_EQ(IProxyCommonGetParam(&p->base, 0, buffer, &size), 0);
  EXPECT_FALSE(rec.reports.empty());
  ProxyShutdown();
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, TheCurrentProxyIsFoundForW2AndDroppedByResetAll) {
  static std::string asked;
  static FakeProxy* made = nullptr;
  ProxyNeighbours n;
  // Stands in for the lookup of a proxy for an application. It keeps what was asked and what was
  // made in statics, since it cannot capture.
  n.FindForApplication = [](const char* app, const char* provider) {
    asked = std::string(app) + "/" + (provider == nullptr ? "-" : provider);
    made = F(ProxyCreate(kProxyHttp, &kFakeOps));
    return &made->base;
  };
  ProxyInstallNeighbours(n);
  IProxy* current = IProxyGetCurrent();
  EXPECT_EQ(asked, "w2/-");
  // One use belongs to the remembered current proxy, from its creation, and one to the caller. The
  // next call returns the same proxy with another use, so two releases bring the count back to 1.
  EXPECT_EQ(current->fRefCnt, 2);
  EXPECT_EQ(IProxyGetCurrent(), current);
  IProxyDecRefCnt(current);
  IProxyDecRefCnt(current);
  EXPECT_EQ(current->fRefCnt, 1);
  // Reset releases the current proxy, which then lingers and is destroyed.
  ProxyResetAll();
  EXPECT_EQ(made->destroyed, 1);
  EXPECT_EQ(TimerCount(), 0);
  // Found again on the next use.
  current = IProxyGetCurrent();
  EXPECT_NE(current, nullptr);
  IProxyDecRefCnt(current);
  ProxyInstallNeighbours(ProxyNeighbours{});
  EXPECT_FALSE(Leaked());
}

// ---- Queues ----

TEST_F(RequestManager, ForegroundActionsGoFirstEachFromTheHead) {
  FakeProxy* p = Proxy(kProxyConnected);
  // Submitted in mixed order. The run must take the two foreground ones first and keep the order
  // of submission within each group.
  Submit("http://a.example/bg1", p, false);
  Submit("http://a.example/fg1", p, true);
  Submit("http://a.example/bg2", p, false);
  Submit("http://a.example/fg2", p, true);
  Submit("http://a.example/bg3", p, false);
  // One run event however many submissions.
  EXPECT_EQ(world.posted, (std::vector<std::pair<uint16_t, uint32_t>>{{82, 0}}));
  // The proxy accepts throughout, so one run starts all five.
  Pump();
  std::vector<std::string> urls;
  for (HZN32MID a : world.started) urls.push_back(UrlOf(a));
  EXPECT_EQ(urls, (std::vector<std::string>{"http://a.example/fg1", "http://a.example/fg2", "http://a.example/bg1",
                                            "http://a.example/bg2", "http://a.example/bg3"}));
  EXPECT_EQ(RequestListCount(&gRequestQueue.runningQ), 5);
  // The running queue holds the latest first.
  EXPECT_EQ(UrlOf(RequestListPeekHead(&gRequestQueue.runningQ)), "http://a.example/bg3");
  IProxyDecRefCnt(&p->base);
  ReqManStop();
  // Stopping with five actions running calls none of their outcome callbacks; the actions are just
  // released.
  EXPECT_EQ(Outcome::Log().size(), 0u);
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, AFailedRunPostIsTriedAgain) {
  FakeProxy* p = Proxy(kProxyConnected);
  // Only the first post fails. The manager must not count that run as pending, or the second
  // submission would post nothing and both actions would wait for good. The one run that does get
  // posted starts both.
  world.postFails = 1;
  Submit("http://a.example/1", p, true);
  EXPECT_TRUE(world.posted.empty());
  Submit("http://a.example/2", p, true);
  EXPECT_EQ(world.posted.size(), 1u);
  Pump();
  EXPECT_EQ(world.started.size(), 2u);
  IProxyDecRefCnt(&p->base);
}

TEST_F(RequestManager, DispatchByProxyState) {
  struct {
    int state;
    const char* outcome;
    int blocked;
    bool activating;
  } cases[] = {
      {kProxyNoAddress, "fail 8 http://a.example/", 0, false},
      {kProxyUnusable, "fail 5 http://a.example/", 0, false},
      // Alone, it is the idle check's candidate at once.
      {kProxyMustActivate, nullptr, 0, true},
      {kProxyActivating, nullptr, 0, true},
      {kProxyReady, nullptr, 0, true},
      {kProxyConnected, nullptr, 0, false},
  };
  for (const auto& c : cases) {
    Outcome::Log().clear();
    world.started.clear();
    // Accepts nothing, so even on a connected proxy the action stays queued. What is left to
    // compare is the effect of the proxy's state alone.
    FakeProxy* p = Proxy(c.state, 0);
    Submit("http://a.example/", p, true);
    IProxyDecRefCnt(&p->base);
    Pump();
    if (c.outcome != nullptr) {
      EXPECT_EQ(Outcome::Log(), (std::vector<std::string>{c.outcome})) << c.state;
    } else {
      EXPECT_TRUE(Outcome::Log().empty()) << c.state;
    }
    EXPECT_EQ(RequestListCount(&gRequestQueue.blockedQ), c.blocked) << c.state;
    EXPECT_EQ(gRequestQueue.gActivating != nullptr, c.activating) << c.state;
    // An action left waiting and the proxy being activated would carry over into the next row.
    // Both modules are therefore taken down and brought up again, the proxies before the manager
    // as in SetUp.
    ReqManStop();
    ProxyShutdown();
    ProxyModuleInit();
    ReqManStart();
  }
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, ActivationWaitsForConflictingProxiesThenFollowsTheBearerUp) {
  FakeProxy* other = Proxy(kProxyConnected);
  // other is connected and says it conflicts, so the activation of p has to wait until other has
  // closed.
  other->conflict = 1;
  FakeProxy* p = Proxy(kProxyMustActivate, 0);
  p->bearer = 0x0102;
  // A blocked foreground action on a proxy that must activate: the first
  // candidate of the idle check.
  HZN32MID action = Submit("http://a.example/", p, true);
  IProxyDecRefCnt(&p->base);
  Pump();
  EXPECT_EQ(gRequestQueue.activatingAction, action);
  // One connection stands in the way. The action stays in the blocked queue until this count is
  // down to 0.
  EXPECT_EQ(ActionWork(action)->pendingProxies, 1);
  EXPECT_EQ(RequestListCount(&gRequestQueue.blockedQ), 1);
  // The conflicting proxy closes: event 124 unblocks the action.
  SetState(other, kProxyReady);
  EXPECT_EQ(world.posted.back().first, kEventConflictsClosed);
  // Written directly, without SetState(), so no listener is told. The run in Pump() just finds the
  // proxy already activating when it asks.
  p->state = kProxyActivating;
  Pump();
  EXPECT_EQ(RequestListCount(&gRequestQueue.blockedQ), 0);
  // Ready but not started: the proxy still refuses it, and its bearer is not up.
  EXPECT_EQ(RequestListCount(&gRequestQueue.fgReadyQ), 1);
  // The bearer comes up: event 123 ends the activation and the run starts it.
  p->accept = 1;
  SetState(p, kProxyConnected);
  EXPECT_EQ(world.posted.front().first, kEventActivationDone);
  Pump();
  EXPECT_EQ(gRequestQueue.gActivating, nullptr);
  ASSERT_EQ(world.started.size(), 1u);
  Respond(action, 200, {{"Content-Type", "text/plain"}});
  Pump();
  EXPECT_EQ(Outcome::Log(), (std::vector<std::string>{"complete 200 http://a.example/"}));
  IProxyDecRefCnt(&other->base);
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, BackgroundActionsActivateOnlyAfterThirtySecondsIdle) {
  FakeProxy* p = Proxy(kProxyMustActivate);
  Submit("http://a.example/bg", p, false);
  IProxyDecRefCnt(&p->base);
  Pump();
  // A foreground action here would have begun activation at once, as the dispatch test shows. The
  // background one only starts the idle timer.
  EXPECT_EQ(gRequestQueue.gActivating, nullptr);
  EXPECT_NE(gRequestQueue.idleTimer, 0u);
  Advance(20000);
  Pump();
  EXPECT_EQ(gRequestQueue.gActivating, nullptr);
  // Together with the 20 seconds before, this makes exactly 30 seconds. The activation begins, and
  // the idle stamp and timer are both cleared.
  Advance(10000);
  Pump();
  EXPECT_EQ(&p->base, gRequestQueue.gActivating);
  EXPECT_EQ(gRequestQueue.idleStamp, 0u);
  EXPECT_EQ(gRequestQueue.idleTimer, 0u);
}

TEST_F(RequestManager, AReadyBackgroundActionWaitsWhileAForegroundOneWaitsForActivation) {
  FakeProxy* slow = Proxy(kProxyMustActivate, 0);
  FakeProxy* ready = Proxy(kProxyConnected);
  // The foreground activation waits for this proxy's connection to close.
  FakeProxy* conflicting = Proxy(kProxyConnected, 0);
  conflicting->conflict = 1;
  Submit("http://a.example/fg", slow, true);
  HZN32MID bg = Submit("http://b.example/bg", ready, false);
  IProxyDecRefCnt(&slow->base);
  IProxyDecRefCnt(&ready->base);
  Pump();
  EXPECT_TRUE(world.started.empty());
  // The background proxy is connected and would accept, so it is the waiting foreground action
  // alone that keeps this one blocked.
  EXPECT_TRUE(RequestListHasAction(&gRequestQueue.blockedQ, bg));
  EXPECT_EQ(gRequestQueue.gActivating, &slow->base);
  // Its own proxy's news does not release it while the candidate waits.
  SetState(ready, kProxyConnected);
  Pump();
  EXPECT_TRUE(world.started.empty());
  // The conflict closes: the foreground action leaves the blocked queue, the
  // background one becomes ready behind it, and the run stops at the
  // foreground head until its bearer is up.
  SetState(conflicting, kProxyReady);
  Pump();
  EXPECT_TRUE(world.started.empty());
  EXPECT_TRUE(RequestListHasAction(&gRequestQueue.bgReadyQ, bg));
  slow->accept = 1;
  SetState(slow, kProxyConnected);
  Pump();
  // One event from the foreground proxy releases both: the foreground action starts first, and the
  // background one behind it in the same run.
  ASSERT_EQ(world.started.size(), 2u);
  EXPECT_EQ(UrlOf(world.started[0]), "http://a.example/fg");
  EXPECT_EQ(UrlOf(world.started[1]), "http://b.example/bg");
  IProxyDecRefCnt(&conflicting->base);
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, CancellingWithAndWithoutNotification) {
  FakeProxy* p = Proxy(kProxyConnected);
  HZN32MID quiet = Submit("http://a.example/quiet", p, true);
  HZN32MID told = Submit("http://a.example/told", p, true);
  HZN32MID queued = Submit("http://a.example/queued", p, true);
  IProxyDecRefCnt(&p->base);
  Pump();
  // Set once all three are running, so that the cancels below are observed without anything being
  // started in between.
  p->accept = 0;
  // The second argument decides whether the owner is told. With 0 the action ends silently; with 1
  // its failure callback gets status 24.
  ActionCancel(quiet, 0);
  ActionCancel(told, 1);
  EXPECT_EQ(Outcome::Log(), (std::vector<std::string>{"fail 24 http://a.example/told"}));
  // The proxy hears of both cancels in the same way, abort and then done. Leaving out the
  // notification concerns only the owner.
  EXPECT_EQ(world.log, (std::vector<std::string>{"start http://a.example/quiet", "start http://a.example/told",
                                                 "start http://a.example/queued", "abort http://a.example/quiet",
                                                 "done http://a.example/quiet", "abort http://a.example/told",
                                                 "done http://a.example/told"}));
  (void)queued;
  EXPECT_EQ(RequestListCount(&gRequestQueue.runningQ), 1);
  // The third action is still running. Stopping releases it, so that the heap can come out even.
  ReqManStop();
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, CancellingABlockedActionRunsItsContextsTerminateFirst) {
  FakeProxy* p = Proxy(kProxyConnected);
  HZN32MID action = Submit("http://a.example/", p, true, kRequestGet, nullptr, kNavRequestP);
  IProxyDecRefCnt(&p->base);
  Pump();
  static std::vector<std::string> order;
  order.clear();
  // Keeps the action alive between leaving the running queue and entering the blocked one, when no
  // queue holds it.
  ActionIncUseCount(action);
  ASSERT_EQ(ContextPush(action, &gReqContinueCallbacks, nullptr, nullptr), 1);
  // The terminate callback is handed a use of the action and gives it back, like the outcome
  // callbacks do.
  ContextSetTerminate(action, [](HZN32MID a) {
    order.push_back("terminate");
    ActionDecUseCount(a);
  });
  // A second context cannot be stacked.
  EXPECT_EQ(ContextPush(action, &gReqRetryCallbacks, nullptr, nullptr), 0);
  RequestListDelete(&gRequestQueue.runningQ, action);
  RequestBlock(action);
  ActionDecUseCount(action);
  ActionCancel(action, 1);
  EXPECT_EQ(Outcome::Log(), (std::vector<std::string>{"fail 24 http://a.example/"}));
  EXPECT_EQ(order, (std::vector<std::string>{"terminate"}));
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, RequestGroupsWrapAndHoldTwo) {
  // Entry 0 holds the last number given out. After 255 the numbering goes on with 1 and leaves out
  // 0, which stands for no group.
  gReqGroup[0] = 254;
  EXPECT_EQ(ReqGroupNew(), 255);
  EXPECT_EQ(ReqGroupNew(), 1);
  EXPECT_TRUE(rec.reports.empty());
  // Two groups are in use, 255 and 1, and there is no room for a third. The answer is 0 together
  // with a report.
  EXPECT_EQ(ReqGroupNew(), 0);
  EXPECT_FALSE(rec.reports.empty());
  ReqGroupFree(255);
  // The freed place is used again but the number is not: counting goes on from 1 to 2, so a late
  // reference to group 255 does not hit the new group.
  EXPECT_EQ(ReqGroupNew(), 2);
}

TEST_F(RequestManager, CancellingAGroupCancelsOnlyItsActions) {
  FakeProxy* p = Proxy(kProxyConnected);
  uint8_t group = ReqGroupNew();
  Action d{};
  for (const char* url : {"http://a.example/g1", "http://a.example/other", "http://a.example/g2"}) {
    // Starts from an empty record each time. The one before has handed its URL handle over to the
    // manager.
    d = Action{};
    d.request.urlMID = MemNewStringMID(url);
    d.control.flags1 = kForegroundP;
    // Only the paths beginning with "/g" join the group; the action for /other has to survive the
    // cancel.
    d.control.groupId = std::strstr(url, "/g") != nullptr ? group : 0;
    d.proxy = &p->base;
    d.block = &kBlock;
    RequestSubmit(d);
  }
  IProxyDecRefCnt(&p->base);
  // Two started, one still new.
  p->accept = 1;
  Pump();
  Submit("http://a.example/g3", p, true);
  // Submit() has no parameter for a group, so it is set on the record. The run before has emptied
  // the new queue, which makes its head the action just submitted.
  ActionRec(RequestListPeekHead(&gRequestQueue.newQ))->control.groupId = group;
  ReqGroupCancel(group, 1);
  // Running actions are cancelled before the new one, and among the running ones the latest start
  // comes first.
  EXPECT_EQ(Outcome::Log(), (std::vector<std::string>{"fail 24 http://a.example/g2", "fail 24 http://a.example/g1",
                                                      "fail 24 http://a.example/g3"}));
  // Cancelling also frees the group's place, so ReqGroupNew() can hand it out again.
  EXPECT_EQ(gReqGroup[1], 0);
  ReqManStop();
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, StoppingReleasesEveryQueuedAction) {
  FakeProxy* connected = Proxy(kProxyConnected);
  FakeProxy* down = Proxy(kProxyMustActivate);
  Submit("http://a.example/run", connected, true);
  Pump();
  // From here on the connected proxy takes nothing more, so the next actions remain queued. The
  // first one is already running.
  connected->accept = 0;
  Submit("http://a.example/ready", connected, false);
  Submit("http://b.example/blocked", down, false);
  Pump();
  // No Pump() follows before the stop, so this one is still in the new queue.
  Submit("http://a.example/new", connected, true);
  IProxyDecRefCnt(&connected->base);
  IProxyDecRefCnt(&down->base);
  EXPECT_EQ(RequestListCount(&gRequestQueue.newQ), 1);
  EXPECT_EQ(RequestListCount(&gRequestQueue.runningQ), 1);
  // Which of the two queues holds the refused background action is left open; only the sum is
  // checked.
  EXPECT_EQ(RequestListCount(&gRequestQueue.bgReadyQ) + RequestListCount(&gRequestQueue.blockedQ), 2);
  ReqManStop();
  // The manager listens on the proxies of its actions. It has to remove its callbacks when it
  // stops, since the proxies can outlive it.
  EXPECT_EQ(IProxyStatusCallbackCount(&connected->base), 0);
  EXPECT_EQ(IProxyStatusCallbackCount(&down->base), 0);
  EXPECT_EQ(Outcome::Log().size(), 0u);
  EXPECT_EQ(gRequestQueue.newQ.itemsMID, kNoMID);
  // A stopped manager refuses quietly: no handle, no report.
  EXPECT_EQ(RequestSubmit(Action{}), kNoMID);
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, RequeueAskedByAProxy) {
  static IProxy* spare = nullptr;
  ReqManNeighbours n = ReqManGetNeighbours();
  // The caller gets the other proxy with a use of its own. The static is changed during the test
  // to choose the answer.
  n.FindOther = [](IProxy*, const char*) { return IProxyAddRef(spare); };
  ReqManInstallNeighbours(n);
  FakeProxy* p = Proxy(kProxyConnected);
  FakeProxy* q = Proxy(kProxyConnected);
  spare = &q->base;
  HZN32MID action = Submit("http://a.example/", p, true);
  IProxyDecRefCnt(&p->base);
  Pump();
  // Asks for another start on the same proxy, which is why the proxy is unchanged afterwards.
  ActionRequeue(action, kStatusRequeue, 0);
  Pump();
  EXPECT_EQ(world.started.size(), 2u);
  EXPECT_EQ(ActionGetProxy(action), &p->base);
  // The action gives up its proxy for the one from FindOther and is started there.
  ActionRequeue(action, kStatusOtherProxy, 0);
  Pump();
  EXPECT_EQ(world.started.size(), 3u);
  EXPECT_EQ(ActionGetProxy(action), &q->base);
  spare = nullptr;
  // With no other proxy to be had, the request cannot go on. The failure is reported from inside
  // this call, so no Pump() is needed before the check.
  ActionRequeue(action, kStatusOtherProxy, 0);
  EXPECT_EQ(Outcome::Log(), (std::vector<std::string>{"fail 43 http://a.example/"}));
  IProxyDecRefCnt(&q->base);
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, A304WithACachedCopyDeliversTheCopy) {
  FakeProxy* p = Proxy(kProxyConnected);
  HZN32MID action = Submit("http://a.example/page", p, true);
  IProxyDecRefCnt(&p->base);
  // What the cache gave for the conditional request.
  ReqData* w = ActionWork(action);
  w->cache.headerMID = HeaderListSet(HeaderListNew(), "Content-Type", "text/plain; charset=iso-8859-1");
  w->cache.entityMID = MemNewStringMID("cached body");
  w->cache.responseUriMID = MemNewStringMID("http://a.example/page?v=1");
  w->cache.mustRevalidate = 1;
  static int touched = 0;
  touched = 0;
  ReqManNeighbours n = ReqManGetNeighbours();
  n.CacheTouch = [](HZN32MID) { ++touched; };
  ReqManInstallNeighbours(n);
  Pump();
  Respond(action, 304, {{"ETag", "\"1\""}});
  Pump();
  ASSERT_EQ(Outcome::Log().size(), 1u);
  // A 304 with a copy becomes a plain 200 for the owner. The URL logged is the request's own, not
  // the cached response address ending in ?v=1, because UrlOf() reads the request.
  EXPECT_EQ(Outcome::Log()[0], "complete 200 http://a.example/page");
  EXPECT_EQ(touched, 1);
  // The caller kept no use: the record is gone, so check through a second run
  // that keeps one.
  Outcome::Log().clear();
  // The proxy's last use went with the first action, so it is only lingering. The clock has not
  // moved since, and submitting takes it up again.
  action = Submit("http://a.example/page", p, true);
  ActionIncUseCount(action);
  w = ActionWork(action);
  w->cache.headerMID = HeaderListSet(HeaderListNew(), "Content-Type", "text/plain; charset=iso-8859-1");
  w->cache.entityMID = MemNewStringMID("cached body");
  w->cache.mustRevalidate = 1;
  Pump();
  Respond(action, 304, {});
  Pump();
  Action* a = ActionRec(action);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(a->document.entityMID)), "cached body");
  // The reply had no headers at all, so this comes from the charset in the cached Content-Type.
  EXPECT_EQ(a->document.charset, 4);
  // The copy's mustRevalidate mark has to pass on to the document, or a later use could show it
  // without asking the server.
  EXPECT_NE(a->document.docFlags & kMustRevalidateP, 0);
  EXPECT_EQ(a->status, 200u);
  ActionDecUseCount(action);
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, SuspendAndResumeAroundBootstrapping) {
  static int reroute = 1;
  IProxyOps ops = kFakeOps;
  ops.RerouteOnBootstrap = [](IProxy*, HZN32MID) { return reroute; };
  // Static because the proxy is given a pointer to this table, which must stay valid as long as
  // the proxy may call through it.
  static IProxyOps bootOps;
  bootOps = ops;
  FakeProxy* p = F(ProxyCreate(kProxyHttp, &bootOps));
  p->state = kProxyConnected;
  p->accept = 1;
  HZN32MID running = Submit("http://a.example/running", p, true);
  Pump();
  // The first action is already running. From now on the proxy refuses, so the next two stay in
  // the ready queue.
  p->accept = 0;
  HZN32MID ready = Submit("http://a.example/ready", p, true);
  Action d{};
  d.request.urlMID = MemNewStringMID("http://a.example/keep");
  d.control.flags1 = kForegroundP;
  // Exempts this action from suspension: it has to be still in its ready queue after
  // RequestSuspendAll().
  d.control.flags2 = kNoSuspendP;
  d.proxy = &p->base;
  d.block = &kBlock;
  HZN32MID keep = RequestSubmit(d);
  Pump();
  IProxyDecRefCnt(&p->base);
  RequestSuspendAll();
  // Suspension empties the running queue as well as the ready one. The mark in the work record
  // distinguishes these actions from others that are blocked.
  EXPECT_EQ(ActionWork(running)->status, kStatusSuspended);
  EXPECT_EQ(ActionWork(ready)->status, kStatusSuspended);
  EXPECT_TRUE(RequestListHasAction(&gRequestQueue.blockedQ, running));
  EXPECT_TRUE(RequestListHasAction(&gRequestQueue.blockedQ, ready));
  EXPECT_TRUE(RequestListHasAction(&gRequestQueue.fgReadyQ, keep));
  EXPECT_EQ(RequestListCount(&gRequestQueue.runningQ), 0);
  // Resumed without waiting: the suspended ones end with status 2 (the walk
  // goes from the last blocked to the first).
  RequestResumeAll(0);
  Pump();
  EXPECT_EQ(Outcome::Log(), (std::vector<std::string>{"fail 2 http://a.example/running", "fail 2 http://a.example/ready"}));
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, ARunningBackgroundActionIsToldOnceWhenAForegroundOneMustActivate) {
  static int told = 0;
  told = 0;
  FakeProxy* ready = Proxy(kProxyConnected);
  Action d{};
  d.request.urlMID = MemNewStringMID("http://b.example/bg");
  d.proxy = &ready->base;
  d.block = &kBlock;
  // Called on a running background action when a foreground one needs to activate a connection. It
  // is only a notice; the action itself goes on.
  d.control.preemptNotify = [](HZN32MID) { ++told; };
  RequestSubmit(d);
  Pump();
  ASSERT_EQ(world.started.size(), 1u);
  FakeProxy* slow = Proxy(kProxyMustActivate, 0);
  Submit("http://a.example/fg1", slow, true);
  Submit("http://a.example/fg2", slow, true);
  Pump();
  // Two foreground actions want the activation, but the running one is told a single time.
  EXPECT_EQ(told, 1);
  IProxyDecRefCnt(&ready->base);
  IProxyDecRefCnt(&slow->base);
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, ManagerEvents) {
  static int drops = 0;
  static int challenges = 0;
  static int flag6 = 0;
  drops = challenges = flag6 = 0;
  ReqManNeighbours n = ReqManGetNeighbours();
  n.DropDefaultHeaders = [] { ++drops; };
  n.ClearProxyChallenges = [] { ++challenges; };
  n.ClearCacheFlag6 = [] { ++flag6; };
  ReqManInstallNeighbours(n);
  struct {
    uint32_t code;
    int handled;
  } cases[] = {{82, 1}, {123, 1}, {124, 1}, {9, 1}, {17, 0}, {44, 0}, {10, 0}};
  // The queues are empty here, so the run and activation events must also cope with having nothing
  // to do. The result says whether the manager counts the event as handled.
  for (const auto& c : cases) EXPECT_EQ(ReqManEvent(c.code, 0), c.handled) << c.code;
  // Totals over the whole table: the cache flag is cleared twice, the other two actions happen
  // once.
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(challenges, 1);
  EXPECT_EQ(flag6, 2);
}

TEST_F(RequestManager, AWakingPushRequestWakesAnInactiveDeviceOnce) {
  static int wakes = 0;
  wakes = 0;
  ReqManNeighbours n = ReqManGetNeighbours();
  n.BrowserActive = [] { return 0; };
  n.WakeDevice = [] { ++wakes; };
  ReqManInstallNeighbours(n);
  // Refuses both requests, so they are still pending when the counts are read.
  FakeProxy* p = Proxy(kProxyConnected, 0);
  for (int k = 0; k < 2; ++k) {
    Action d{};
    d.request.urlMID = MemNewStringMID("http://push.example/si");
    d.request.requestType = kRequestPush;
    d.control.flags1 = kWakeP;
    d.proxy = &p->base;
    d.block = &kBlock;
    RequestSubmit(d);
  }
  // The second waking request comes while the first is pending and does not wake the device again,
  // though both are counted as push requests.
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(RequestPushCount(), 2);
  IProxyDecRefCnt(&p->base);
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, ContentAcceptabilityByAcceptClass) {
  struct {
    uint8_t acceptClass;
    uint8_t cacheFlags;
    // The request's own Accept header. The table gives it only with class 5, where a missing
    // header admits any type. Wildcards match, and letter case and quality values make no
    // difference, but a longer name such as text/vnd.wap.wmlscript does not admit
    // text/vnd.wap.wml.
    const char* accept;
    const char* type;
    // The response's type as received. Parameters after a semicolon do not take part in the
    // comparison, and a response without a type is refused.
    bool trusted;
    int ok;
  } cases[] = {
      {0, 0, nullptr, nullptr, false, 0},
      {0, kCacheAnyType, nullptr, "application/x-unknown", false, 1},
      {0, 0, nullptr, "text/vnd.wap.wml; charset=utf-8", false, 1},
      {1, 0, nullptr, "text/vnd.wap.wml", false, 1},
      {1, 0, nullptr, "image/gif", false, 1},
      {1, 0, nullptr, "text/css", false, 0},
      {2, 0, nullptr, "image/gif", false, 1},
      {2, 0, nullptr, "text/vnd.wap.wml", false, 0},
      // Class 4 takes only type 24, the style sheet.
      {4, 0, nullptr, "text/css", false, 1},
      {4, 0, nullptr, "text/html", false, 0},
      {0, 0, nullptr, "application/x-unknown", false, 0},
      // A type of handling-class bit 0x04 only from a trusted document.
      {0, 0, nullptr, "application/vnd.rireride.mmc-xml", false, 0},
      {0, 0, nullptr, "application/vnd.rireride.mmc-xml", true, 1},
      // Handling-class bit 0x01: never.
      {0, 0, nullptr, "application/vnd.vivirod.cacheop-wbxml", true, 0},
      {5, 0, nullptr, "text/anything", false, 1},
      {5, 0, "text/vnd.wap.wml, image/*", "text/vnd.wap.wml", false, 1},
      {5, 0, "text/vnd.wap.wmlscript", "text/vnd.wap.wml", false, 0},
      {5, 0, "image/gif;q=0.5", "IMAGE/GIF", false, 1},
      {5, 0, "text/html, */*;q=0.1", "image/png", false, 1},
      {5, 0, "text/html", "image/png", false, 0},
  };
  for (const auto& c : cases) {
    ReqDesc request{};
    request.acceptClass = c.acceptClass;
    request.cacheFlags = c.cacheFlags;
    if (c.accept != nullptr) request.headerMID = HeaderListSet(HeaderListNew(), "Accept", c.accept);
    ActionDocument document{};
    if (c.type != nullptr) document.originalTypeMID = MemNewStringMID(c.type);
    if (c.trusted) document.docFlags = kTrustedP;
    // The class is a uint8_t, which a stream would print as a character; int() makes it a readable
    // number in the message.
    EXPECT_EQ(ActionAcceptable(request, document), c.ok) << int(c.acceptClass) << " " << (c.type ? c.type : "-");
    HZN32MemDecUseCount(request.headerMID);
    HZN32MemDecUseCount(document.originalTypeMID);
  }
  // The Accept value of a class: its types, with their fixed parameters.
  HZN32MID headers = AcceptHeaderBuild(2, HeaderListNew());
  std::string accept;
  ASSERT_TRUE(HeaderListGet(headers, "Accept", &accept));
  EXPECT_NE(accept.find("image/gif"), std::string::npos);
  EXPECT_EQ(accept.find("text/vnd.wap.wml"), std::string::npos);
  HZN32MemDecUseCount(headers);
  headers = AcceptHeaderBuild(1, HeaderListNew());
  ASSERT_TRUE(HeaderListGet(headers, "Accept", &accept));
  EXPECT_NE(accept.find("text/vnd.wap.wml;type=4365"), std::string::npos);
  HZN32MemDecUseCount(headers);
  // Class 5 has no list of its own, so no Accept header is built for it.
  headers = AcceptHeaderBuild(5, HeaderListNew());
  EXPECT_FALSE(HeaderListGet(headers, "Accept", &accept));
  HZN32MemDecUseCount(headers);
  EXPECT_FALSE(Leaked());
}

TEST_F(RequestManager, NavigationFailuresPassThroughTheRetryContext) {
  static int cleared = 0;
  cleared = 0;
  ReqManNeighbours n = ReqManGetNeighbours();
  // Counts the calls over both navigations below; the single call checked at the end is for the
  // cancelled one.
  n.ClearPendingPrev = [](HZN32MID, HZN32MID) { ++cleared; };
  ReqManInstallNeighbours(n);
  FakeProxy* gone = Proxy(kProxyNoAddress);
  Submit("http://a.example/", gone, true, kRequestGet, nullptr, kNavRequestP);
  IProxyDecRefCnt(&gone->base);
  Pump();
  // Although a navigation's failure goes through the retry context first, it ends with the same
  // status 8 that an ordinary request gets, and the action is not left waiting in the blocked
  // queue.
  EXPECT_EQ(Outcome::Log(), (std::vector<std::string>{"fail 8 http://a.example/"}));
  EXPECT_EQ(RequestListCount(&gRequestQueue.blockedQ), 0);
  // A navigation cancelled drops its interaction's pending back request.
  FakeProxy* p = Proxy(kProxyConnected);
  HZN32MID action = Submit("http://a.example/2", p, true, kRequestGet, nullptr, kNavRequestP);
  IProxyDecRefCnt(&p->base);
  Pump();
  ActionCancel(action, 1);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(Outcome::Log().back(), "fail 24 http://a.example/2");
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_FALSE(Leaked());
}

// The list walk tolerates removals of the current and later-visited entries.
TEST_F(RequestManager, ListsGrowByFourAndWalkBackwards) {
  RequestList list;
  RequestListInit(&list);
  std::vector<HZN32MID> items;
  for (int k = 0; k < 10; ++k) {
    // The list does not look inside its items, so small plain blocks serve as well as actions.
    items.push_back(HZN32AllocMID(4, 0));
    RequestListAddTail(&list, items.back());
  }
  // Ten items in steps of four: room for 4, then 8, then 12.
  EXPECT_EQ(list.capacity, 12);
  static RequestList* walked = nullptr;
  static std::vector<HZN32MID> seen;
  walked = &list;
  seen.clear();
  RequestListForEach(
      &list,
      [](HZN32MID a, uintptr_t) {
        seen.push_back(a);
        // Deletes the entry being visited. Walking from the end, this disturbs only places already
        // passed, so all ten are still seen.
        RequestListDelete(walked, a);
        return 1;
      },
      0);
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen.front(), items.back());
  EXPECT_EQ(list.items, 0);
  // An emptied list gives its extra room back and keeps the first step of four.
  EXPECT_EQ(list.capacity, 4);
  RequestListFree(&list);
  // The list took its own use of each item and has dropped it on deletion; these are the uses from
  // the allocation.
  for (HZN32MID m : items) HZN32MemDecUseCount(m);
  EXPECT_FALSE(Leaked());
}

// A navigation whose connection failed waits on its no-response page,
// which holds a use of it: the page's retry (RequestManager:Retry 0)
// starts the same action again, which then completes; its cancel
// (RequestManager:Cancel 0) ends it with status 24; its menu
// (RequestManager:Cancel 1) leaves it waiting until it is cancelled. Every
// use is given back once.
struct WaitingPage {
  // While set, the page holds one use of this action. Whoever clears it has to give that use back.
  HZN32MID action = kNoMID;
  std::vector<std::string> log;
  static WaitingPage& Get() {
    static WaitingPage w;
    return w;
  }
};

TEST_F(RequestManager, TheNoResponsePagesAnswersRetryOrEndTheWaitingAction) {
  RetryPageNeighbours pages;
  // Plays the browser showing a built-in page. It notes the address, the card ("-" for none) and
  // the value of the first variable, and takes the page's use of the action.
  pages.OpenBuiltinPage = [](HZN32MID action, const char* url, uint16_t, const char* card, const PageVars& vars) {
    WaitingPage::Get().action = action;
    ActionIncUseCount(action);
    WaitingPage::Get().log.push_back(std::string(url) + " " + (card != nullptr ? card : "-") + " " +
                                     (vars.empty() ? "" : vars[0].second));
    return 1;
  };
  pages.WaitingAction = [] { return WaitingPage::Get().action; };
  pages.Unbind = [](HZN32MID action) {
    WaitingPage::Get().log.push_back("unbind");
    // The call is logged even if the page no longer holds this action, as in the menu case, but
    // the use is given back only if it does. Otherwise it would be released twice.
    if (WaitingPage::Get().action != action) return;
    WaitingPage::Get().action = kNoMID;
    ActionDecUseCount(action);
  };
  // Going elsewhere leaves the no-response page, so its use of the action ends here. The handle is
  // cleared before the release, which keeps WaitingAction from returning an action that may be
  // gone.
  pages.GoInCurrent = [](const char* url) {
    WaitingPage::Get().log.push_back(std::string("go ") + url);
    HZN32MID action = WaitingPage::Get().action;
    WaitingPage::Get().action = kNoMID;
    ActionDecUseCount(action);
  };
  // Going back also leaves the page and gives up its use, in the same order as above.
  pages.ClearPendingPrev = [] {
    WaitingPage::Get().log.push_back("clear back");
    HZN32MID action = WaitingPage::Get().action;
    WaitingPage::Get().action = kNoMID;
    ActionDecUseCount(action);
  };
  RetryPagesInstallNeighbours(pages);
  const std::string shown = "internal:error-noresp - Error: Server not responding";
  struct Case {
    const char* answer;
    // The expected page calls in order, with the opening of the page first.
    std::vector<std::string> page;
    std::vector<std::string> outcome;
    size_t starts;
  };
  const Case cases[] = {
      {"retry", {shown, "unbind"}, {"complete 200 http://a.example/down"}, 2},
      {"cancel", {shown, "clear back"}, {"fail 24 http://a.example/down"}, 1},
      {"menu", {shown, "go internal:main-menu", "unbind"}, {"fail 24 http://a.example/down"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Overwrites the handle without releasing it, so each round has to end with the page's use
    // given back.
    WaitingPage::Get() = WaitingPage();
    Outcome::Log().clear();
    world.started.clear();
    FakeProxy* p = Proxy(kProxyConnected);
    HZN32MID action = Submit("http://a.example/down", p, true, kRequestGet, nullptr, kNavRequestP);
    IProxyDecRefCnt(&p->base);
    Pump();
    ASSERT_EQ(world.started.size(), 1u);
    // Ends the started request with status 18, a failed connection. For a navigation this opens
    // the page and holds back the failure callback, as the empty outcome log below shows.
    ActionComplete(action, 18);
    Pump();
    ASSERT_EQ(WaitingPage::Get().log, std::vector<std::string>{shown});
    EXPECT_TRUE(Outcome::Log().empty());
    const std::string answer = c.answer;
    if (answer == "retry") {
      EXPECT_EQ(ReqManOpRetry("0"), 0);
      Pump();
      ASSERT_EQ(world.started.size(), 2u);
      // The same action is started again, not a copy, so its owner and callbacks remain the ones
      // from the submission.
      EXPECT_EQ(world.started[1], action);
      Respond(action, 200, {{"Content-Type", "text/vnd.wap.wml"}});
    } else if (answer == "cancel") {
      EXPECT_EQ(ReqManOpCancel("0"), 0);
    } else {
      // The menu only leaves the page. The action has lost the page's use but is still waiting and
      // has reported nothing.
      EXPECT_EQ(ReqManOpCancel("1"), 0);
      EXPECT_TRUE(Outcome::Log().empty());
      // Cancelled later, as a navigation away cancels it.
      EXPECT_EQ(ReqRetryPageCancel(action), 1);
    }
    Pump();
    EXPECT_EQ(Outcome::Log(), c.outcome);
    EXPECT_EQ(WaitingPage::Get().log, c.page);
    EXPECT_EQ(world.started.size(), c.starts);
  }
  // The installed callbacks refer to this test's page, so they are taken out before the next test
  // can reach them.
  RetryPagesInstallNeighbours(RetryPageNeighbours());
  EXPECT_FALSE(Leaked());
}

}  // namespace
