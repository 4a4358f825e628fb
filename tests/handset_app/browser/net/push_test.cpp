// Push content through the dispatcher's content table: SI, SL and CO
// documents compiled by libwbxml2's xml2wbxml, the service-loading queue
// over the kit's heap, a scripted proxy and the browser timers on a virtual
// clock; the request manager, the message store and the HTTP server are
// recording stand-ins.
#include "handset_app/browser/net/push.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/queue.h"
#include "handset_app/browser/net/http_proxy.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/push/push_apps.h"
#include "platform/browserkit/service_push.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

using namespace reqman;

namespace {

// The document compiled by xml2wbxml.
std::string Compile(const std::string& xml) {
  // mkdtemp rewrites the X characters in place, so the template has to be a writable array. The
  // directory name it makes is unique, which keeps parallel runs apart.
  char dir[] = "/tmp/push_test_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/in.xml", out = std::string(dir) + "/out.wbxml";
  // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before xml2wbxml opens it.
  std::ofstream(in) << xml;
  std::string bytes;
  // A nonzero status, which is also what the shell gives when the tool is not installed, leaves
  // bytes empty. Tests assert that some compiled documents are not empty, so a missing tool shows
  // up there and not as a puzzling rejection later.
  if (std::system(("xml2wbxml -o " + out + " " + in + " >/dev/null 2>&1").c_str()) == 0) {
    std::ifstream f(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  // A directory can be removed only when it is empty, so both files go first. Removing an output
  // that was never written just fails, and the result is ignored.
  std::remove(dir);
  return bytes;
}

// The body is the whole indication element with its attributes; it goes into the markup as it
// stands, so the caller writes any XML escapes.
std::string Si(const std::string& body) {
  return Compile("<?xml version=\"1.0\"?>\n<!DOCTYPE si PUBLIC \"-//WAPFORUM//DTD SI 1.0//EN\" "
                 "\"http://www.wapforum.org/DTD/si.dtd\">\n<si>" + body + "</si>");
}
// The href is put into the attribute unescaped: a URL with an ampersand has to arrive here already
// written as an entity.
std::string Sl(const std::string& href, const char* action) {
  return Compile("<?xml version=\"1.0\"?>\n<!DOCTYPE sl PUBLIC \"-//WAPFORUM//DTD SL 1.0//EN\" "
                 "\"http://www.wapforum.org/DTD/sl.dtd\">\n<sl href=\"" + href + "\" action=\"" + action + "\"/>");
}
std::string Co(const std::string& uri) {
  return Compile("<?xml version=\"1.0\"?>\n<!DOCTYPE co PUBLIC \"-//WAPFORUM//DTD CO 1.0//EN\" "
                 "\"http://www.wapforum.org/DTD/co_1.0.dtd\">\n<co><invalidate-object uri=\"" + uri + "\"/></co>");
}

HZN32MID Text(const std::string& s) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(s.size() + 1), 0);
  std::memcpy(HZN32GetMIDData(mid), s.c_str(), s.size() + 1);
  return mid;
}
HZN32MID Bytes(const std::string& s) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(s.size()), 0);
  std::memcpy(HZN32GetMIDData(mid), s.data(), s.size());
  return mid;
}
// The scan is bounded by the block size, so it reads terminated text as well as blocks without a
// terminator. kNoMID gives the empty string.
std::string Str(HZN32MID mid) {
  return mid == kNoMID ? "" : std::string(static_cast<const char*>(HZN32GetMIDData(mid)),
                                          strnlen(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid)));
}

struct World {
  uint32_t now = 1000;
  std::map<std::string, std::string> objects;  // device objects, without "phone:"
  int allowSi = 1, allowSl = 1, allowProv = 1;
  int proxyState = kProxyConnected;
  // Proxy parameter 8. With this default, http URLs on trusted.example count as trusted; an empty
  // string makes the parameter absent.
  std::string trustedDomain = "http:trusted.example";
  int proxyCredentials = 0;
  std::string autoSia;
  bool noProxy = false;
  // Zero makes ResolveHost fail, which is how a test runs a push start that gets no address to
  // listen on.
  uint32_t listenAddress = 0;
  HZN32MID waiting = kNoMID;
  // Events the request manager posted and Pump has not yet delivered, as pairs of the two event
  // arguments.
  std::vector<std::pair<uint16_t, uint32_t>> posted;
  std::vector<std::string> contactPoints;  // "kind: record bytes" asked of the proxy selection
  std::vector<std::string> device;    // device calls
  std::vector<std::string> messages;  // "urgency|text|link"
  std::vector<SiDocument> indications;
  std::vector<HZN32MID> fetches;      // submitted actions, in order
  std::vector<std::string> handed;    // other handlers and the content layer
  std::vector<PushSession*> closed;
  std::vector<uint32_t> alerts;       // virtual times of the alert timer
  // Returns a reference to the static pointer, so SetUp can assign the fixture's instance and
  // TearDown can clear it.
  static World*& Current() {
    static World* w = nullptr;
    return w;
  }
};
World& W() { return *World::Current(); }

// The answers are read from World at call time. A test can therefore change the proxy's state or
// parameters halfway through without making a new proxy.
const IProxyOps kOps = [] {
  IProxyOps ops{};
  ops.GetState = [](IProxy*) { return W().proxyState; };
  // This index comes back in the device calls as "SIAOn 7".
  ops.GetProxyIndex = [](IProxy*) { return 7; };
  // A found parameter is returned as a newly allocated block with answer 1; anything else leaves
  // kNoMID in *out and answers 0.
  ops.GetParamMID = [](IProxy*, int number, HZN32MID* out) {
    *out = kNoMID;
    if (number == 8 && !W().trustedDomain.empty()) *out = Text(W().trustedDomain);
    if (number == 13 && W().proxyCredentials) *out = Text("user");
    if (number == kProxyParamAutoSia && !W().autoSia.empty()) *out = Text(W().autoSia);
    return *out != kNoMID ? 1 : 0;
  };
  ops.Destroy = [](IProxy* p) { ProxyCommonRelease(p); };
  return ops;
}();

// Made anew for each test in SetUp, which holds one reference. Tests that end with fRefCnt equal
// to 1 show that every other holder gave its reference back.
IProxy* gProxy = nullptr;

class Push : public KitHeapTest<1024 * 1024> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    BrowserGlobalsCreate();
    // Has to come before the operations below are used: each of them goes through W().
    World::Current() = &world;
    // Works on a copy of the current table, so the operations not replaced here keep their present
    // functions.
    BrowserDevOps ops = browser_DevOps();
    // Virtual milliseconds. They start at 1000 and move only in Advance, so timer checks are exact
    // to the millisecond.
    ops.DevGetTickCount = [] { return W().now; };
    // Follows a two-step protocol: a null buffer asks for the size, and a second call copies the
    // data. A name not in objects answers kStsMMCBadObject, which differs from an object that
    // exists but is empty.
    ops.DevReadObject = [](const char* name, void* buffer, int32_t* length, int32_t) {
      auto it = W().objects.find(name);
      if (it == W().objects.end()) return static_cast<int>(kStsMMCBadObject);
      if (buffer == nullptr) {
        *length = static_cast<int32_t>(it->second.size());
        return 0;
      }
      // Copies no more than the caller's buffer holds and reports the count really copied. No
      // terminator is added.
      int32_t n = std::min<int32_t>(*length, static_cast<int32_t>(it->second.size()));
      std::memcpy(buffer, it->second.data(), static_cast<size_t>(n));
      *length = n;
      return 0;
    };
    // The call is recorded before the answer is given, so a refused push still leaves its trace. A
    // dash stands for a null origin.
    ops.DevPushAllowSI = [](const char* origin, int action, int zero, const char* text, const char* url) {
      W().device.push_back("allowSI " + std::string(origin ? origin : "-") + " " + std::to_string(action) + " " +
                           std::to_string(zero) + " " + text + " " + url);
      return W().allowSi;
    };
    ops.DevPushAllowSL = [](const char* origin, const char* url, int urgency) {
      W().device.push_back("allowSL " + std::string(origin ? origin : "-") + " " + url + " " +
                           static_cast<char>(urgency));
      return W().allowSl;
    };
    // The header text comes with a length and is copied by it. The body's length follows it
    // directly in the record, then the sec value or a dash.
    ops.DevPushAllowWapProv = [](const char* origin, const char* headers, int32_t headerLength, const uint8_t*,
                                 int32_t length, const char* sec) {
      W().device.push_back("allowProv " + std::string(origin ? origin : "-") + " " +
                           std::string(headers, static_cast<size_t>(headerLength)) + std::to_string(length) + " " +
                           (sec ? sec : "-"));
      return W().allowProv;
    };
    ops.DevNotifySLOn = [](const char* url, int urgency) {
      W().device.push_back(std::string("SLOn ") + url + " " + static_cast<char>(urgency));
    };
    ops.DevNotifySLOff = [] { W().device.push_back("SLOff"); };
    ops.DevNotifySIAOn = [](int index) { W().device.push_back("SIAOn " + std::to_string(index)); };
    ops.DevNotifySIAOff = [] { W().device.push_back("SIAOff"); };
    ops.DevActivate = [](int reason) { W().device.push_back("activate " + std::to_string(reason)); };
    browser_InstallDevOps(ops);
    StoreInit();
    ProxyModuleInit();
    gProxy = ProxyCreate(kProxyHttp, &kOps);
    ProxyNeighbours pn;
    // Each lookup hands out a reference of its own, which the caller has to release; otherwise the
    // count checks on gProxy fail.
    pn.FindForApplication = [](const char*, const char*) { return IProxyAddRef(gProxy); };
    ProxyInstallNeighbours(pn);
    // Replaces the alert itself by a note of the virtual time, so a test can see when the timer
    // ran and how often.
    TimerFuncInstall(kPushAlertTimerFunc, [](uint32_t, uint32_t) { W().alerts.push_back(W().now); });

    // Starts from the reset table, so no replacement from an earlier test remains under the ones
    // set below.
    PushNeighboursReset();
    // Restarts the alert timer as well as recording, because the delay to the alert is counted
    // from the last stored item.
    gPushNeighbours.StoreIndication = [](const SiDocument& si) {
      W().indications.push_back(si);
      PushAlertTimerRestart();
      return 1;
    };
    gPushNeighbours.StoreMessage = [](uint8_t urgency, const char* text, const char* link) {
      W().messages.push_back(std::string(1, static_cast<char>(urgency)) + "|" + text + "|" + link);
      PushAlertTimerRestart();
      return 1;
    };
    // Builds a real action record but runs nothing. The fetch stays in progress until the test
    // calls Complete or Fail on it, which lets a test look at the queue in between.
    gPushNeighbours.Submit = [](const Action& d) {
      HZN32MID a = ActionFromDesc(d);
      W().fetches.push_back(a);
      return a;
    };
    // The fail callback runs inside this call, so a cancelled fetch has been dealt with by the
    // time SlSuspend or SlModuleStop returns. The URL is noted first, while the action is still
    // untouched.
    gPushNeighbours.Cancel = [](HZN32MID a) {
      W().handed.push_back("cancel " + Str(ActionRec(a)->request.urlMID));
      ActionRec(a)->block->fail(a, kStatusCancelled, kNoMID);
    };
    gPushNeighbours.CacheOperation = [](HZN32MID, HZN32MID body, const uint8_t* origin) {
      W().handed.push_back("co " + std::to_string(HZN32GetMIDSize(body)) + (origin ? " origin" : ""));
      HZN32MemDecUseCount(body);
      return 1;
    };
    gPushNeighbours.ConnectivityContent = [](HZN32MID, HZN32MID body) {
      W().handed.push_back("connectivity " + std::to_string(HZN32GetMIDSize(body)));
      HZN32MemDecUseCount(body);
    };
    gPushNeighbours.ServerClose = [](PushSession* s) { W().closed.push_back(s); };
    SlModuleInit();
    SetActive(true);
  }
  // The queue stops first because that cancels a fetch in progress, and the cancel runs through
  // gPushNeighbours and W(). Both must still be in place at that point.
  void TearDown() override {
    SlModuleStop();
    PushSessionsReset();
    PushNeighboursReset();
    // Gives back the reference from ProxyCreate.
    IProxyDecRefCnt(gProxy);
    ProxyShutdown();
    StoreShutdown();
    World::Current() = nullptr;
    KitHeapTest::TearDown();
  }

  void SetActive(bool on) { browser_globals_ptr->uiActive = on ? 1 : 0; }
  // Moves the clock in one jump and ticks once. Tests step to one millisecond before a timer is
  // due and then one more, which pins the delay from both sides.
  void Advance(uint32_t ms) {
    world.now += ms;
    TimerTick();
  }

  // Dispatches a push by its content type; the handler's answer.
  int Dispatch(const char* type, const std::string& body, const char* origin) {
    // The header keeps the full type with its parameters, since the connectivity handler reads
    // "sec" from it.
    HZN32MID headers = HeaderListSetId(kNoMID, kHeaderContentType, type);
    uint8_t block[kPushOriginBytes] = {};
    // The block is zeroed and the copy stops one byte short, so the origin stays terminated even
    // when it is too long and gets cut.
    if (origin != nullptr) std::strncpy(reinterpret_cast<char*>(block), origin, sizeof block - 1);
    std::string bare(type);
    // The table is searched by the bare type: "application/vnd.wap.connectivity-wbxml;
    // sec=NETWPIN" is cut at the semicolon. Without one, find gives npos and substr keeps the
    // whole string.
    bare = bare.substr(0, bare.find(';'));
    // A missing origin is passed as a null pointer, not as a zeroed block, because the handlers
    // treat the two differently. The body block goes over to the handler; only the headers are
    // freed here.
    int answer = gPushContentDefinitions[PushContentTypeIndex(bare.c_str())].handler(headers, Bytes(body),
                                                                                     origin ? block : nullptr);
    HeaderListFree(headers);
    return answer;
  }
  int PushSl(const std::string& href, const char* action, const char* origin = nullptr) {
    return Dispatch("application/vnd.wap.slc", Sl(href, action), origin);
  }

  // The queue's URLs and letters in order ("url/H", "url/h*" auto-loaded).
  std::vector<std::string> Queued() {
    std::vector<std::string> out;
    QueueIterate(
        SlQueueHandle(),
        [](const void* e, void* user) {
          const SlItem* it = static_cast<const SlItem*>(e);
          static_cast<std::vector<std::string>*>(user)->push_back(Str(it->url) + "/" +
                                                                   static_cast<char>(it->urgency) +
                                                                   (it->autoLoad ? "*" : ""));
          return 1;
        },
        &out);
    return out;
  }

  // Ends the fetch with a document of a content-type id, or fails it.
  void Complete(HZN32MID action, uint8_t type, const std::string& body) {
    // The entity and its type are stored in the action before the complete callback runs, because
    // that callback looks for the page title in them.
    HZN32MID entity = Bytes(body);
    ActionRec(action)->document.entityMID = entity;
    ActionRec(action)->document.type = type;
    ActionRec(action)->block->complete(action, 200, kNoMID);
  }
  void Fail(HZN32MID action, uint32_t status) { ActionRec(action)->block->fail(action, status, kNoMID); }
  std::string FetchUrl(size_t i) { return Str(ActionRec(world.fetches.at(i))->request.urlMID); }

  // A member of the fixture, so every test starts with default answers and empty records.
  World world;
};

TEST_F(Push, ContentTypesFindTheirRows) {
  // Matching ignores case but needs the whole type: "text/vnd.wap.s" is a prefix of two rows and
  // still gives 0. Row 0 is the default, also used for the empty string and for null.
  const std::pair<const char*, int> cases[] = {
      {"application/vnd.wap.coc", 1}, {"APPLICATION/VND.WAP.CONNECTIVITY-WBXML", 2}, {"application/vnd.wap.sic", 5},
      {"application/vnd.wap.slc", 6}, {"multipart/related", 10},                      {"text/vnd.wap.co", 12},
      {"text/vnd.wap.si", 13},        {"Text/Vnd.Wap.Sl", 14},                        {"text/vnd.wap.wml", 15},
      {"text/html", 0},               {"text/vnd.wap.s", 0},                          {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PushContentTypeIndex(c.first), c.second) << c.first;
  EXPECT_EQ(PushContentTypeIndex(nullptr), 0);
  // The compiled and the text form of a document have separate rows but share a handler; 5 is the
  // compiled SI and 14 the text SL.
  EXPECT_EQ(gPushContentDefinitions[5].handler, &PushSiHandler);
  EXPECT_EQ(gPushContentDefinitions[14].handler, &PushSlHandler);
  EXPECT_EQ(gPushContentDefinitions[2].handler, &PushConnectivityHandler);
}

// Inserts straight into a suspended queue (nothing is fetched): the order.
TEST_F(Push, ServiceLoadingQueueOrder) {
  struct Case {
    const char* name;
    std::vector<std::tuple<const char*, char, int>> items;  // url, urgency, auto-load
    std::vector<std::string> order;
  };
  // Auto-loaded items rank first, then high, low and cache; 'H' and 'h' are equal, and equals keep
  // their arrival order. A URL is queued once: with x/L and a/L waiting, a new a/H outranks the
  // old a and replaces it, giving a/H, x/L. A new entry of equal or lower rank is dropped.
  const Case cases[] = {
      {"high before low", {{"a", 'L', 0}, {"b", 'H', 0}}, {"b/H", "a/L"}},
      {"equals keep arrival", {{"a", 'H', 0}, {"b", 'H', 0}, {"c", 'h', 0}}, {"a/H", "b/H", "c/h"}},
      {"auto-load first", {{"a", 'H', 0}, {"b", 'L', 1}}, {"b/L*", "a/H"}},
      {"cache last", {{"a", 'C', 0}, {"b", 'L', 0}, {"c", 'H', 0}}, {"c/H", "b/L", "a/C"}},
      {"same URL behind is dropped", {{"a", 'H', 0}, {"a", 'L', 0}}, {"a/H"}},
      {"same URL equal rank is dropped", {{"a", 'L', 0}, {"x", 'L', 0}, {"a", 'L', 0}}, {"a/L", "x/L"}},
      {"higher replaces", {{"x", 'L', 0}, {"a", 'L', 0}, {"a", 'H', 0}}, {"a/H", "x/L"}},
      {"auto replaces", {{"a", 'H', 0}, {"a", 'H', 1}}, {"a/H*"}},
  };
  for (const Case& c : cases) {
    // A stop and a new start empty the queue between cases. The suspend has to follow the start,
    // because a newly started queue is not suspended and would begin fetching.
    SlModuleStop();
    SlModuleInit();
    SlSuspend();
    for (const auto& [url, urgency, autoLoad] : c.items) {
      SlItem it{};
      it.url = Text(url);
      it.urgency = static_cast<uint8_t>(urgency);
      it.autoLoad = static_cast<uint8_t>(autoLoad);
      // The item's url block goes into the queue with it, or is dropped with a duplicate; this
      // test does not release it.
      SlQueueInsert(it, 0);
    }
    EXPECT_EQ(Queued(), c.order) << c.name;
  }
  // A negative result means the first item goes earlier. A letter outside the known ones ranks
  // behind 'L'.
  SlItem h{}, l{}, other{};
  h.urgency = 'h', l.urgency = 'L', other.urgency = 'x';
  EXPECT_LT(SlCompare(&h, &l), 0);
  EXPECT_LT(SlCompare(&l, &other), 0);
  SlItem big = h;
  big.urgency = 'H';
  EXPECT_EQ(SlCompare(&h, &big), 0);
  EXPECT_TRUE(rec.reports.empty());
}

TEST_F(Push, SlFetchesOneAtATimeAndStoresTheTitle) {
  ASSERT_EQ(PushSl("http://a.example/deck.wml", "execute-high", "origin-1"), 1);
  ASSERT_EQ(PushSl("http://b.example/page.html", "execute-low"), 1);
  // No SLOn for this one: b is still waiting behind the fetch of a, so the queue is not empty when
  // c arrives.
  ASSERT_EQ(PushSl("http://c.example/x", "cache"), 1);
  // Asked with the origin only; the device told whenever the queue was empty
  // (the first went to its fetch at once).
  EXPECT_EQ(world.device, (std::vector<std::string>{"allowSL origin-1 http://a.example/deck.wml H",
                                                     "SLOn http://a.example/deck.wml H",
                                                     "SLOn http://b.example/page.html L"}));
  // Three pushes and one submitted fetch: the next starts only when the current one ends.
  ASSERT_EQ(world.fetches.size(), 1u);
  const Action* a = ActionRec(world.fetches[0]);
  EXPECT_EQ(a->request.cacheFlags, kCacheBypass);
  EXPECT_EQ(a->request.requestType, kRequestGet);
  EXPECT_NE(a->control.flags2 & kConvertDocP, 0);
  EXPECT_EQ(a->control.flags1 & kWakeP, 0);
  // The requester block begins with the item's urgency letter.
  EXPECT_EQ(*static_cast<const uint8_t*>(HZN32GetMIDData(a->requesterMID)), 'H');
  EXPECT_EQ(Queued(), (std::vector<std::string>{"http://b.example/page.html/L", "http://c.example/x/C"}));

  // A compiled deck: its first card's title.
  std::string deck = Compile("<?xml version=\"1.0\"?>\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" "
                             "\"http://www.wapforum.org/DTD/wml_1.1.xml\">\n<wml><card id=\"c\" title=\"Deck news\">"
                             "<p>x</p></card></wml>");
  // Stops here if the deck was not compiled; otherwise the title check below would fail for a
  // reason that has nothing to do with the queue.
  ASSERT_FALSE(deck.empty());
  // The complete callback stores the message and submits the next fetch before it returns, so b is
  // already in fetches on the next line.
  Complete(world.fetches[0], 9, deck);
  ASSERT_EQ(world.fetches.size(), 2u);
  EXPECT_EQ(FetchUrl(1), "http://b.example/page.html");
  // The white space in the title is trimmed at the ends and collapsed inside: " Low\n news " is
  // stored as "Low news".
  Complete(world.fetches[1], 12, "<html><head><title> Low\n news </title></head><body>b</body></html>");
  ASSERT_EQ(world.fetches.size(), 3u);
  // 'C' is fetched but leaves no message.
  Complete(world.fetches[2], 12, "<html><head><title>Cached</title></head></html>");
  // The letters are lower case after a fetch, 'H' becoming 'h' and 'L' becoming 'l'. Messages
  // stored without a fetch carry upper-case letters, as the convert test shows.
  EXPECT_EQ(world.messages, (std::vector<std::string>{"h|Deck news|http://a.example/deck.wml",
                                                       "l|Low news|http://b.example/page.html"}));
  EXPECT_EQ(world.device.back(), "SLOff");
  EXPECT_EQ(SlFetchInProgress(), kNoMID);
  // The alert timer runs 2000 ms after the last message.
  Advance(1999);
  EXPECT_TRUE(world.alerts.empty());
  Advance(1);
  // The clock stood at 1000 when the last message was stored, so 2000 ms later is 3000. One entry
  // for two messages shows that the second restarted the timer.
  EXPECT_EQ(world.alerts, std::vector<uint32_t>{3000});
  EXPECT_TRUE(rec.reports.empty());
}

// The kit's start makes the service-loading queue and its stop frees it,
// with the fetch in progress cancelled.
TEST_F(Push, TheKitStartAndStopRunTheQueue) {
  // PushCallsInstall changes the shared neighbour table, so a copy is kept and put back at the end
  // of the test.
  const BrowserNeighbours saved = browser_Neighbours();
  PushCallsInstall();
  // Takes down the queue SetUp made, so that the handle seen below can only come from PushInit.
  SlModuleStop();
  ASSERT_EQ(SlQueueHandle(), kNoMID);
  browser_Neighbours().PushInit();
  ASSERT_NE(SlQueueHandle(), kNoMID);
  EXPECT_EQ(SlIsSuspended(), 0);
  ASSERT_EQ(PushSl("http://a.example/one", "execute-high"), 1);
  ASSERT_EQ(PushSl("http://b.example/two", "execute-low"), 1);
  ASSERT_EQ(world.fetches.size(), 1u);
  EXPECT_EQ(Queued(), std::vector<std::string>{"http://b.example/two/L"});
  browser_Neighbours().PushStop();
  EXPECT_EQ(SlQueueHandle(), kNoMID);
  EXPECT_EQ(SlFetchInProgress(), kNoMID);
  EXPECT_EQ(world.handed.back(), "cancel http://a.example/one");
  browser_InstallNeighbours(saved);
  // Leaves a running queue behind, as SetUp did, for the SlModuleStop in TearDown.
  SlModuleInit();
}

TEST_F(Push, PageTitlesByContentType) {
  struct Case {
    uint8_t type;
    std::string body;
    const char* message;  // null: none
  };
  const std::string deckNoTitle =
      Compile("<?xml version=\"1.0\"?>\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" "
              "\"http://www.wapforum.org/DTD/wml_1.1.xml\">\n<wml><card id=\"c\"><p>x</p></card></wml>");
  // A page that offers no title is stored under its URL, and so is a body of another kind, such as
  // the GIF bytes. A body of type 9 that does not read as a deck leaves no message at all.
  // Entities in an HTML title are decoded, so "T&amp;C" becomes "T&C".
  const Case cases[] = {
      {29, deckNoTitle, "http://t/"},
      {9, "not a deck", nullptr},
      {11, "<html><head></head><body>x</body></html>", "http://t/"},
      {25, "<html><head><title>T&amp;C</title></head></html>", "T&C"},
      {3, "GIF89a", "http://t/"},
  };
  for (const Case& c : cases) {
    // Cleared in every round, so fetches[0] and the message list belong to this case alone.
    world.messages.clear();
    world.fetches.clear();
    ASSERT_EQ(PushSl("http://t/", "execute-low"), 1);
    ASSERT_EQ(world.fetches.size(), 1u);
    Complete(world.fetches[0], c.type, c.body);
    if (c.message == nullptr) {
      EXPECT_TRUE(world.messages.empty()) << int(c.type);
    } else {
      EXPECT_EQ(world.messages, std::vector<std::string>{std::string("l|") + c.message + "|http://t/"}) << int(c.type);
    }
  }
}

TEST_F(Push, NetworkDownKeepsTheItemOtherFailuresDropIt) {
  ASSERT_EQ(PushSl("http://a/", "execute-high"), 1);
  ASSERT_EQ(PushSl("http://b/", "execute-low"), 1);
  // This status puts the item back at the head and starts nothing else, since b would meet the
  // same dead network. The queue then waits for a kick.
  Fail(world.fetches[0], kSlStatusNetworkDown);
  EXPECT_EQ(world.fetches.size(), 1u);
  EXPECT_EQ(SlFetchInProgress(), kNoMID);
  EXPECT_EQ(Queued(), (std::vector<std::string>{"http://a//H", "http://b//L"}));
  SlKick();
  ASSERT_EQ(world.fetches.size(), 2u);
  EXPECT_EQ(FetchUrl(1), "http://a/");
  // Any other failure used here costs the item its place: a is gone and the fetch of b starts
  // inside the callback.
  Fail(world.fetches[1], kStatusBadUrl);
  ASSERT_EQ(world.fetches.size(), 3u);
  EXPECT_EQ(FetchUrl(2), "http://b/");
  EXPECT_EQ(Queued(), std::vector<std::string>{});
  // The last item fails too, so the queue runs empty: the device gets SLOff although no message
  // was stored.
  Fail(world.fetches[2], 404);
  EXPECT_EQ(world.device.back(), "SLOff");
  EXPECT_TRUE(world.messages.empty());
}

TEST_F(Push, SuspendPutsTheFetchBack) {
  ASSERT_EQ(PushSl("http://a/", "execute-high"), 1);
  // Suspending cancels the running fetch, and the cancelled item returns to the queue with its
  // letter, so nothing is lost.
  SlSuspend();
  EXPECT_EQ(world.handed, std::vector<std::string>{"cancel http://a/"});
  EXPECT_EQ(Queued(), std::vector<std::string>{"http://a//H"});
  // Accepted and queued, but not fetched while suspended. It has the same rank as a, so it goes
  // behind it and a is fetched first after the resume.
  ASSERT_EQ(PushSl("http://b/", "execute-high"), 1);
  EXPECT_EQ(world.fetches.size(), 1u);
  SlResume();
  ASSERT_EQ(world.fetches.size(), 2u);
  EXPECT_EQ(FetchUrl(1), "http://a/");
}

TEST_F(Push, ConvertModeStoresAMessageAndFetchesNothing) {
  // In this mode the URL serves as both the text and the link of the message, and the letter is
  // 'L' whatever the action was: execute-high and cache give the same.
  world.objects["slmode"] = "convert";
  ASSERT_EQ(PushSl("http://a.example/x", "execute-high"), 1);
  ASSERT_EQ(PushSl("http://a.example/y", "cache"), 1);
  EXPECT_TRUE(world.fetches.empty());
  EXPECT_EQ(world.messages, (std::vector<std::string>{"L|http://a.example/x|http://a.example/x",
                                                       "L|http://a.example/y|http://a.example/y"}));
  world.objects["slmode"] = "fetch";
  world.messages.clear();
  // Outside convert mode a wtai URL is still not fetched. It becomes a message as well, but keeps
  // its own letter 'H'.
  ASSERT_EQ(PushSl("wtai://wp/mc;123", "execute-high"), 1);
  EXPECT_TRUE(world.fetches.empty());
  EXPECT_EQ(world.messages, std::vector<std::string>{"H|wtai://wp/mc;123|wtai://wp/mc;123"});
}

TEST_F(Push, AutoLoadByLetterAndTrust) {
  struct Case {
    const char* autosl;
    const char* url;
    const char* action;
    bool autoLoad;
  };
  // An upper-case letter in autosl loads items of that urgency from trusted hosts, a lower-case
  // one from hosts that are not trusted. So "Hh" loads other.example through its 'h', while "h"
  // alone does not load trusted.example. The port plays no part in the trust: trusted.example:8080
  // matches.
  const Case cases[] = {
      {"H", "http://trusted.example/a", "execute-high", true},
      {"H", "http://other.example/a", "execute-high", false},
      {"Hh", "http://other.example/a", "execute-high", true},
      {"h", "http://trusted.example/a", "execute-high", false},
      {"H", "http://trusted.example/a", "execute-low", false},
      {"LH", "http://trusted.example:8080/a", "execute-low", true},
      {"", "http://trusted.example/a", "execute-high", false},
  };
  world.proxyState = kProxyNoAddress;  // only auto-loaded items fetch
  for (const Case& c : cases) {
    SlModuleStop();
    SlModuleInit();
    world.fetches.clear();
    world.device.clear();
    world.objects["autosl"] = c.autosl;
    // Pushing while the browser is inactive shows both halves: an auto-loaded item is held and
    // asks the device to activate, and it is fetched only after activity and a kick.
    SetActive(false);
    ASSERT_EQ(PushSl(c.url, c.action), 1);
    const std::string what = std::string(c.autosl) + " " + c.url + " " + c.action;
    if (c.autoLoad) {
      ASSERT_EQ(world.fetches.size(), 0u) << what;  // held while the browser is inactive
      EXPECT_EQ(world.device.back(), "activate 2") << what;
      SetActive(true);
      SlKick();
      ASSERT_EQ(world.fetches.size(), 1u) << what;
      // The wake flag is set for auto-loaded fetches only; the ordinary fetch at the end of this
      // test has it clear.
      EXPECT_NE(ActionRec(world.fetches[0])->control.flags1 & kWakeP, 0) << what;
    } else {
      EXPECT_NE(world.device.back(), "activate 2") << what;
      SetActive(true);
      SlKick();
      // The item is queued, but the proxy has no address and the item is not auto-loaded, so the
      // kick fetches nothing.
      EXPECT_EQ(world.fetches.size(), 0u) << what;
    }
  }
  // Without "phone:autosl" nothing is auto-loaded, and the queue is not held.
  SlModuleStop();
  SlModuleInit();
  // Removes the object instead of emptying it, so the read fails; the case with "" above covers an
  // object that exists without letters.
  world.objects.erase("autosl");
  world.fetches.clear();
  world.proxyState = kProxyReady;
  ASSERT_EQ(PushSl("http://trusted.example/a", "execute-high"), 1);
  ASSERT_EQ(world.fetches.size(), 1u);
  EXPECT_EQ(ActionRec(world.fetches[0])->control.flags1 & kWakeP, 0);
}

TEST_F(Push, DeviceIsAskedOnlyWithAnOrigin) {
  // The refusal stays set for both pushes below. The second is accepted because without an origin
  // the device is not asked.
  world.allowSl = 0;
  EXPECT_EQ(PushSl("http://a/", "execute-high", "sender"), 0);
  EXPECT_TRUE(world.fetches.empty());
  EXPECT_EQ(PushSl("http://a/", "execute-high"), 1);
  EXPECT_EQ(world.fetches.size(), 1u);

  const std::string si = Si("<indication href=\"http://www.news.example/today\" si-id=\"n1\" "
                            "action=\"signal-high\">Today's news</indication>");
  ASSERT_FALSE(si.empty());
  world.allowSi = 0;
  world.device.clear();
  EXPECT_EQ(Dispatch("application/vnd.wap.sic", si, "sender"), 0);
  // The fields are the origin, the action number passed for signal-high (3), the constant 0, the
  // text and the URL.
  EXPECT_EQ(world.device,
            std::vector<std::string>{"allowSI sender 3 0 Today's news http://www.news.example/today"});
  EXPECT_TRUE(world.indications.empty());
  EXPECT_EQ(Dispatch("application/vnd.wap.sic", si, nullptr), 1);
  ASSERT_EQ(world.indications.size(), 1u);
  EXPECT_EQ(world.indications[0].siId, "n1");
  world.allowSi = 1;
  const std::string text = "<si><indication href=\"http://x/\">Plain</indication></si>";
  // The text type takes the XML as it is, without compilation and without the document type line.
  EXPECT_EQ(Dispatch("text/vnd.wap.si", text, "sender"), 1);
  EXPECT_EQ(world.indications.back().text, "Plain");
  // Documents that do not read are rejected.
  EXPECT_EQ(Dispatch("application/vnd.wap.sic", "\x03\x05\x6a", nullptr), 0);
  // A well-formed document of the other kind is refused as well: the SL handler does not accept a
  // compiled SI.
  EXPECT_EQ(Dispatch("application/vnd.wap.slc", si, nullptr), 0);
}

TEST_F(Push, CacheOperationsAndConnectivityGoToTheirLayers) {
  const std::string co = Co("http://www.example.com/cached");
  ASSERT_FALSE(co.empty());
  // The recorded size equals the compiled size, so the whole document reaches the cache layer,
  // together with the origin.
  EXPECT_EQ(Dispatch("application/vnd.wap.coc", co, "sender"), 1);
  EXPECT_EQ(world.handed, std::vector<std::string>{"co " + std::to_string(co.size()) + " origin"});
  // The connectivity push always asks the device, with the "sec" parameter.
  world.handed.clear();
  world.allowProv = 0;
  // The length 4 is given explicitly because the body ends in a zero byte, which the plain string
  // constructor would cut off.
  EXPECT_EQ(Dispatch("application/vnd.wap.connectivity-wbxml; sec=NETWPIN; mac=AB12",
                     std::string("\x03\x0b\x6a\x00", 4), nullptr),
            0);
  EXPECT_TRUE(world.handed.empty());
  EXPECT_EQ(world.device.back(),
            "allowProv - Content-Type: application/vnd.wap.connectivity-wbxml; sec=NETWPIN; mac=AB12\r\n4 NETWPIN");
  world.allowProv = 1;
  EXPECT_EQ(Dispatch("application/vnd.wap.connectivity-wbxml", std::string("\x03\x0b\x6a\x00", 4), "sender"), 1);
  EXPECT_EQ(world.device.back(), "allowProv sender Content-Type: application/vnd.wap.connectivity-wbxml\r\n4 -");
  EXPECT_EQ(world.handed, std::vector<std::string>{"connectivity 4"});
  // A type of the default row: its handler (the least form rejects).
  PushNeighboursReset();
  EXPECT_EQ(Dispatch("text/plain", "hello", nullptr), 0);
}

TEST_F(Push, TrustedDomains) {
  struct Case {
    const char* domain;
    const char* text;
    int trusted;
  };
  // A domain is a scheme, a colon and a host. An empty scheme matches any scheme; a host with a
  // leading dot matches names below it at any depth, but neither the name itself nor a longer
  // label such as badexample.com. Case and ports on either side are ignored. A domain or text
  // without a colon matches nothing, and neither does an empty domain.
  const Case cases[] = {
      {":.example.com", "http:a.example.com", 1},
      {":.example.com", "wtai:deep.a.EXAMPLE.com", 1},
      {":.example.com", "http:example.com", 0},
      {":.example.com", "http:badexample.com", 0},
      {"http:example.com", "http:example.com", 1},
      {"http:example.com", "HTTP:Example.Com:8080", 1},
      {"http:example.com", "https:example.com", 0},
      {"http:example.com", "http:a.example.com", 0},
      {"http:example.com", "http:example.co", 0},
      {"http:example.com:80", "http:example.com", 1},
      {"example.com", "http:example.com", 0},
      {"http:example.com", "example.com", 0},
      {"", "http:example.com", 0},
  };
  for (const Case& c : cases) {
    world.trustedDomain = c.domain;
    EXPECT_EQ(TrustedDomainMatch(c.text, gProxy), c.trusted) << c.domain << " " << c.text;
  }
  world.trustedDomain = "http:.example.com";
  // The scheme and host are taken from the URL and compared as above, so user name, port and query
  // do not matter. The proxy: and rozede: download URLs are trusted without regard to the domain;
  // case and a query are ignored, but the word must be exact, so "downloads" is not trusted.
  const std::pair<const char*, int> urls[] = {
      {"http://www.example.com/a?b", 1},     {"http://user@www.example.com:81/", 1},
      {"https://www.example.com/", 0},       {"http://example.com/", 0},
      {"proxy:download", 1},                 {"rozede:DOWNLOAD", 1},
      {"proxy:downloads", 0},                {"proxy://h/download", 1},
      {"rozede:download?x", 1},              {"ftp://www.example.com/", 0},
  };
  for (const auto& u : urls) {
    HZN32MID url = Text(u.first);
    EXPECT_EQ(UrlTrustedByProxy(url, gProxy), u.second) << u.first;
    HZN32MemDecUseCount(url);
  }
  EXPECT_EQ(UrlTrustedByCurrentProxy("http://www.example.com/x"), 1);
  EXPECT_EQ(UrlTrustedByCurrentProxy("http://www.example.org/x"), 0);
}

TEST_F(Push, SessionsEndAfterTheirTimers) {
  // The sessions are linked by address and live on this stack frame, so all of them must have
  // ended before the test returns.
  PushSession a{}, b{}, c{};
  a.proxy = gProxy;
  world.proxyCredentials = 1;
  PushSessionOpen(&a);
  EXPECT_EQ(a.state, 1);
  // Taken when the session opens: a keeps 1 from the user parameter, while b, opened after that
  // parameter is gone, gets 0.
  EXPECT_EQ(a.proxyCredentials, 1);
  world.proxyCredentials = 0;
  b.proxy = gProxy;
  PushSessionOpen(&b);
  EXPECT_EQ(b.proxyCredentials, 0);
  // A new session goes to the front of the list.
  EXPECT_EQ(PushSessionsHead(), &b);
  EXPECT_EQ(PushSessionsActive(), 1);
  Advance(60000);
  // Replaces the timer set at opening with a short one and moves the session to state 2; a keeps
  // its own timer.
  PushSessionSetTimer(&b, 500);  // closing
  EXPECT_EQ(b.state, 2);
  Advance(499);
  EXPECT_TRUE(world.closed.empty());
  Advance(1);
  EXPECT_EQ(world.closed, std::vector<PushSession*>{&b});
  EXPECT_EQ(b.state, 0);
  // 60000 + 499 + 1 + 119499 = 179999, one millisecond before the 180000 ms of session a are up.
  Advance(119499);  // 179999 ms after a's opening
  EXPECT_EQ(world.closed.size(), 1u);
  Advance(1);
  EXPECT_EQ(world.closed, (std::vector<PushSession*>{&b, &a}));
  EXPECT_EQ(PushSessionsActive(), 0);
  EXPECT_EQ(PushSessionsHead(), nullptr);
  // Delay 0 ends at once; ending all ends the rest; a state 0 session is left alone.
  PushSessionOpen(&a);
  PushSessionOpen(&c);
  // With delay 0 the close happens inside the call, without a tick of the clock.
  PushSessionSetTimer(&c, 0);
  EXPECT_EQ(world.closed.back(), &c);
  // The session has ended already, so no timer is armed for it; TimerCount below would show one.
  PushSessionSetTimer(&c, 100);
  EXPECT_EQ(c.state, 0);
  PushSessionsEndAll();
  EXPECT_EQ(world.closed.back(), &a);
  EXPECT_EQ(PushSessionsActive(), 0);
  EXPECT_EQ(TimerCount(), 0);
  EXPECT_TRUE(rec.reports.empty());
}

TEST_F(Push, SessionInitiationWaitsForTheProxy) {
  world.proxyState = kProxyActivating;
  // The proxy is not connected yet, so it is held and a status callback is registered to learn
  // when it connects.
  SiaNotify(gProxy, 0);
  EXPECT_EQ(SiaProxyHeld(), gProxy);
  EXPECT_EQ(IProxyStatusCallbackCount(gProxy), 1);
  // The device is told a second time, but the hold and the callback are not doubled. One status
  // change is then enough to release the proxy.
  SiaNotify(gProxy, 0);  // told again, held once
  EXPECT_EQ(IProxyStatusCallbackCount(gProxy), 1);
  IProxyNotifyStatus(gProxy, kProxyActivating);
  EXPECT_EQ(SiaProxyHeld(), gProxy);
  // Connecting ends the wait: the callback is removed, the proxy let go and SIAOff sent.
  IProxyNotifyStatus(gProxy, kProxyConnected);
  EXPECT_EQ(SiaProxyHeld(), nullptr);
  EXPECT_EQ(IProxyStatusCallbackCount(gProxy), 0);
  EXPECT_EQ(world.device, (std::vector<std::string>{"SIAOn 7", "SIAOn 7", "SIAOff"}));
  // A connected proxy is let go at once.
  world.proxyState = kProxyConnected;
  SiaNotify(gProxy, 0);
  EXPECT_EQ(SiaProxyHeld(), nullptr);
}


// A session-initiation body: version 1; the application id list; no WSP
// contact points; the non-WSP contact points given; the protocol options
// (one selector per contact point); an empty provisioning URL; no CPI tags.
std::string SiaBody(const std::vector<uint8_t>& points, const std::vector<uint8_t>& selectors) {
  // Each size is one byte before its field. With kTwoPoints (13 bytes) and selectors {0, 2} the
  // body is 4 + 1 + 13 + 1 + 2 + 2 = 23 bytes.
  std::string b;
  b.push_back(0x01);                                // version
  b.push_back(0x01);                                // application id list: 1 byte
  b.push_back(static_cast<char>(0x82));             //   application 2 (the user agent), short integer
  b.push_back(0x00);                                // WSP contact points: none
  b.push_back(static_cast<char>(points.size()));    // non-WSP contact points
  b.append(points.begin(), points.end());
  b.push_back(static_cast<char>(selectors.size()));  // protocol options
  b.append(selectors.begin(), selectors.end());
  b.push_back(0x00);  // provisioning URL: none
  b.push_back(0x00);  // CPI tags: none
  return b;
}

class SessionInitiation : public Push {
 protected:
  void SetUp() override {
    Push::SetUp();
    // Both neighbour tables outlive a test and are changed by this fixture, so their old contents
    // are kept for TearDown.
    saved = browser_Neighbours();
    savedHttp = HttpProxyGetNeighbours();
    PushCallsInstall();
    gPushNeighbours.ProxyForContactPoint = [](int kind, const WdpAddress* point) -> IProxy* {
      std::string text = std::to_string(kind) + ":";
      const uint8_t* b = reinterpret_cast<const uint8_t*>(point);
      // Dumps the 4 bytes before the address and then addrLen address bytes. In "4 0 15 195 10 0 0
      // 2" they are the length 4, bearer 0, the port 15 * 256 + 195 = 4035, and 10.0.0.2.
      for (int i = 0; i < 4 + point->addrLen; ++i) text += " " + std::to_string(b[i]);
      W().contactPoints.push_back(text);
      // The caller receives its own reference, as a real selection would give.
      return W().noProxy ? nullptr : IProxyAddRef(gProxy);
    };
    gPushNeighbours.ResolveHost = [](IProxy*, uint32_t* address, uint16_t* port) {
      if (W().listenAddress == 0) return 0;
      *address = W().listenAddress;
      *port = 4035;
      return 1;
    };
    gPushNeighbours.ServerListen = [](uint32_t address, uint16_t port) {
      // Only the top byte of the address is recorded: 0x0A000001 gives 10.
      W().handed.push_back("listen " + std::to_string(address >> 24) + " " + std::to_string(port));
    };
    gPushNeighbours.WaitingPush = [](IProxy*) { return W().waiting; };
    // The request manager's completion as the push start sees it.
    gPushNeighbours.Complete = [](HZN32MID action, uint32_t status) {
      W().handed.push_back("complete " + std::to_string(status));
      // Cleared before the notification, so a further PushServerListen finds no start waiting and
      // does nothing.
      W().waiting = kNoMID;
      Action* a = ActionRec(action);
      a->notify(action, status);
      // The record is looked up again by its handle, so nothing depends on the pointer a still
      // being valid after notify has run.
      ActionRec(action)->block->fail(action, status, kNoMID);
    };
  }
  void TearDown() override {
    browser_InstallNeighbours(saved);
    HttpProxyInstallNeighbours(savedHttp);
    Push::TearDown();
  }
  // Goes through the application table by its id, not through the content-type table that
  // Push::Dispatch uses.
  int DispatchSia(const std::string& body, const char* type = "application/vnd.wap.sia") {
    HZN32MID message = HeaderListSet(kNoMID, "Content-Type", type);
    return PushDispatchApp(PushAppIndex("x-wap-application:push.sia"), message, Bytes(body), kNoMID);
  }
  BrowserNeighbours saved;
  HttpProxyNeighbours savedHttp;
};

// 10.0.0.2 without bearer or port; 10.0.0.3 on bearer 6, port 9200.
const std::vector<uint8_t> kTwoPoints = {0x04, 10, 0, 0, 2, 0xC4, 6, 0x23, 0xF0, 10, 0, 0, 3};

TEST_F(SessionInitiation, StartsTheSessionAtTheContactPointAndEndsItOnTheTimer) {
  // Ready and not yet connected: with a connected proxy the push would start nothing.
  world.proxyState = kProxyReady;
  world.autoSia = "1";
  world.listenAddress = 0x0A000001;
  // The second contact point's selector 2 leaves it out.
  EXPECT_EQ(DispatchSia(SiaBody(kTwoPoints, {0, 2})), kPushProcessed);
  // The OTA-HTTP-TO push source: 4 address bytes, bearer 0, port 4035.
  EXPECT_EQ(world.contactPoints, (std::vector<std::string>{"2: 4 0 15 195 10 0 0 2"}));
  ASSERT_EQ(world.fetches.size(), 1u);
  HZN32MID start = world.fetches[0];
  EXPECT_EQ(FetchUrl(0), "push:start");
  EXPECT_EQ(ActionRec(start)->request.requestType, kRequestPush);
  IProxy* carrier = ActionRec(start)->proxy;  // the record is 4-byte aligned
  EXPECT_EQ(carrier, gProxy);
  EXPECT_NE(ActionRec(start)->control.flags1 & kWakeP, 0);
  // The start carries the application id list of the body, here the single byte 0x82.
  EXPECT_EQ(Str(ActionRec(start)->streamData), "\x82");
  // The notice belongs to the opening of the session; submitting the start does not show it yet.
  EXPECT_TRUE(world.device.empty());
  // The HTTP proxy takes the start: its session opens at once.
  world.waiting = start;
  PushServerListen(gProxy);
  // The status is 9 when the start got an address to listen on; without one it is 8 and there is
  // no listen.
  EXPECT_EQ(world.handed, (std::vector<std::string>{"listen 10 4035", "complete 9"}));
  PushSession* session = PushSessionsHead();
  ASSERT_NE(session, nullptr);
  // Copied to a local first, as with carrier above: EXPECT_EQ takes its arguments by reference and
  // should not bind to a field inside the record.
  IProxy* sessionProxy = session->proxy;
  EXPECT_EQ(sessionProxy, gProxy);
  EXPECT_EQ(session->state, 1);
  EXPECT_EQ(SiaProxyHeld(), gProxy);
  EXPECT_EQ(world.device, (std::vector<std::string>{"SIAOn 7"}));
  // The proxy connects: the notice goes.
  world.proxyState = kProxyConnected;
  IProxyNotifyStatus(gProxy, kProxyConnected);
  EXPECT_EQ(world.device, (std::vector<std::string>{"SIAOn 7", "SIAOff"}));
  EXPECT_EQ(SiaProxyHeld(), nullptr);
  // 180 s after its opening the session ends.
  Advance(179999);
  EXPECT_TRUE(world.closed.empty());
  Advance(1);
  EXPECT_EQ(world.closed, std::vector<PushSession*>{session});
  EXPECT_EQ(PushSessionsActive(), 0);
  EXPECT_EQ(TimerCount(), 0);
  EXPECT_EQ(gProxy->fRefCnt, 1u);  // the start and the session let it go
  EXPECT_TRUE(rec.reports.empty());
}

TEST_F(SessionInitiation, WithoutAnAddressTheStartEndsWithoutASession) {
  world.proxyState = kProxyReady;
  EXPECT_EQ(DispatchSia(SiaBody(kTwoPoints, {0, 0})), kPushProcessed);
  // Both selectors are 0, so both points are used. In 0xC4 the two top bits announce a bearer and
  // a port and the rest is the length 4; bearer 6 and the port bytes 35 and 240 (35 * 256 + 240 =
  // 9200) follow.
  EXPECT_EQ(world.contactPoints,
            (std::vector<std::string>{"2: 4 0 15 195 10 0 0 2", "2: 4 6 35 240 10 0 0 3"}));
  ASSERT_EQ(world.fetches.size(), 2u);
  // Without "autosia" 1 the start does not wake the device.
  EXPECT_EQ(ActionRec(world.fetches[0])->control.flags1 & kWakeP, 0);
  // Kept because nothing takes this start. It still holds a reference to the proxy and is ended by
  // hand before the count is checked.
  HZN32MID second = world.fetches[1];
  world.waiting = world.fetches[0];
  PushServerListen(gProxy);
  EXPECT_EQ(world.handed, (std::vector<std::string>{"complete 8"}));
  EXPECT_EQ(PushSessionsHead(), nullptr);
  EXPECT_TRUE(world.device.empty());
  // No start waits: nothing more.
  PushServerListen(gProxy);
  EXPECT_EQ(world.handed.size(), 1u);
  ActionRec(second)->block->fail(second, kStatusCancelled, kNoMID);
  EXPECT_EQ(gProxy->fRefCnt, 1u);
}

TEST_F(SessionInitiation, TheBrowserStopEndsTheSession) {
  world.proxyState = kProxyReady;
  world.listenAddress = 0x0A000001;
  ASSERT_EQ(DispatchSia(SiaBody(kTwoPoints, {0, 2})), kPushProcessed);
  ASSERT_EQ(world.fetches.size(), 1u);
  world.waiting = world.fetches[0];
  PushServerListen(gProxy);
  PushSession* session = PushSessionsHead();
  ASSERT_NE(session, nullptr);
  // Stopping the queue module also ends the open session, lets the held proxy go and leaves no
  // timer, without waiting for the 180 seconds.
  SlModuleStop();
  EXPECT_EQ(world.closed, std::vector<PushSession*>{session});
  EXPECT_EQ(SiaProxyHeld(), nullptr);
  EXPECT_EQ(gProxy->fRefCnt, 1u);
  EXPECT_EQ(TimerCount(), 0);
  SlModuleInit();
}

TEST_F(SessionInitiation, BodiesThatStartNothing) {
  struct Case {
    const char* what;
    std::string body;
    const char* type;
    int proxyState;
    bool noProxy;
    size_t asked;  // contact points asked of the proxy selection
  };
  // The first 8 bytes are 01 01 82 00 0D 04 0A 00: the field claims 13 bytes and only 3 are there.
  std::string cut = SiaBody(kTwoPoints, {0, 0});
  cut.resize(8);  // the contact point field runs past the end
  // A malformed body is rejected before a proxy is asked for, hence 0 in the last column: 0x08
  // promises 8 address bytes where 4 follow, and 0x1A is 26, one over the limit. The last two
  // cases are well formed and ask once, since selector 2 leaves out the second point.
  std::vector<Case> cases = {
      {"version 0", std::string("\x00\x01\x82\x00", 4), "application/vnd.wap.sia", kProxyReady, false, 0},
      {"field past the end", cut, "application/vnd.wap.sia", kProxyReady, false, 0},
      {"address past its field", SiaBody({0x08, 10, 0, 0, 2}, {0}), "application/vnd.wap.sia", kProxyReady, false, 0},
      {"address over 25 bytes", SiaBody({0x1A, 1, 2, 3}, {0}), "application/vnd.wap.sia", kProxyReady, false, 0},
      {"another content type", SiaBody(kTwoPoints, {0, 0}), "application/vnd.wap.sic", kProxyReady, false, 0},
      {"no proxy for the point", SiaBody(kTwoPoints, {0, 2}), "application/vnd.wap.sia", kProxyReady, true, 1},
      {"proxy connected already", SiaBody(kTwoPoints, {0, 2}), "application/vnd.wap.sia", kProxyConnected, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.contactPoints.clear();
    world.proxyState = c.proxyState;
    world.noProxy = c.noProxy;
    EXPECT_EQ(DispatchSia(c.body, c.type), kPushNotProcessed);
    EXPECT_EQ(world.contactPoints.size(), c.asked);
    EXPECT_TRUE(world.fetches.empty());
    EXPECT_EQ(PushSessionsHead(), nullptr);
    EXPECT_TRUE(world.device.empty());
  }
  EXPECT_TRUE(rec.reports.empty());
}


// The whole way through the request manager and an HTTP push proxy.
class SessionInitiationThroughTheProxy : public SessionInitiation {
 protected:
  void SetUp() override {
    SessionInitiation::SetUp();
    PushNeighboursReset();
    gPushNeighbours.ServerClose = [](PushSession* s) { W().closed.push_back(s); };
    ReqManNeighbours n;
    // Only queues the event. Delivery waits for Pump, so the request manager is not entered again
    // from inside its own call.
    n.EventPost = [](uint16_t c, uint32_t code) {
      W().posted.emplace_back(c, code);
      return 0;
    };
    // The request manager counts in seconds: the starting clock of 1000 ms reads as 1.
    n.Now = [] { return W().now / 1000; };
    ReqManInstallNeighbours(n);
    ReqManStart();
    ProxyAddress address{};
    address.address = 0x0A000002;
    address.port = 4035;
    push = HttpProxyObtain(MemNewStringMID("browser:pxlogical..1.pxphysical..0"), address, 0, kHttpPush, kNoMID);
  }
  void TearDown() override {
    IProxyDecRefCnt(push);
    // Stops the manager only while it reports itself available.
    if (ReqManGetAvailable() != 0) ReqManStop();
    ReqManInstallNeighbours(ReqManNeighbours{});
    SessionInitiation::TearDown();
  }
  void Pump() {
    // The bound keeps events that post themselves again from hanging the test.
    for (int round = 0; round < 50 && !world.posted.empty(); ++round) {
      // Works on a copy and clears the list first, because handling an event may post more; adding
      // to the vector during the loop would invalidate its iterators.
      auto posted = world.posted;
      world.posted.clear();
      for (const auto& [c, code] : posted) ReqManEvent(c, code);
    }
  }
  IProxy* push = nullptr;
};

TEST_F(SessionInitiationThroughTheProxy, TheProxyTakesTheStartAndTheSessionOpens) {
  ASSERT_NE(push, nullptr);
  ASSERT_EQ(IProxyGetState(push), kProxyReady);
  gPushNeighbours.ProxyForContactPoint = [](int, const WdpAddress*) -> IProxy* { return nullptr; };
  HZN32MID ids = HZN32AllocMID(1, 1);
  EXPECT_EQ(PushSessionStart(push, ids), 1);
  // The start waits in the request manager until Pump delivers the events; after that the count is
  // 0, because the proxy has taken it.
  EXPECT_EQ(RequestPushCount(), 1);
  Pump();
  // This proxy does not use kOps, so its index is asked for instead of expecting 7.
  EXPECT_EQ(world.device, (std::vector<std::string>{"SIAOn " + std::to_string(push->ops->GetProxyIndex(push))}));
  PushSession* session = PushSessionsHead();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->state, 1);
  EXPECT_EQ(SiaProxyHeld(), push);
  EXPECT_EQ(RequestPushCount(), 0);
  // While the session is open the HTTP proxy takes no other push action.
  EXPECT_EQ(PushSessionsActive(), 1);
  Advance(180000);
  EXPECT_EQ(PushSessionsActive(), 0);
  EXPECT_EQ(world.closed, std::vector<PushSession*>{session});
  EXPECT_TRUE(rec.reports.empty());
}

}  // namespace
