// Request defaults, body decoding, local answers, multipart documents and
// the response cache, over a scripted proxy, the kit's heap, a record store
// kept in memory across restarts of the kit, and bodies made by Python's
// zlib, gzip and email modules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/net/cache_handover.h"
#include "handset_app/browser/net/multipart.h"
#include "handset_app/browser/net/request_defaults.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/net/response_cache.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

using namespace reqman;

namespace {

// ---- Oracles ----

// Runs a Python program and returns its standard output.
std::string Python(const std::string& program) {
  // The program goes to the shell between single quotes, so it must not hold a single quote
  // itself; the Python snippets in these tests use double quotes throughout.
  std::string command = std::string(HANDSET_PYTHON3) + " -c '" + program + "'";
  FILE* f = popen(command.c_str(), "r");
  // A failed start gives an empty string, which looks the same as a program that printed nothing.
  if (f == nullptr) return "";
  std::string out;
  char buffer[4096];
  // Bytes are appended by count and not as a C string, so zero bytes in compressed output survive.
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  pclose(f);
  return out;
}

// Python's bytes of an expression over `data` (a bytes literal), written raw.
std::string PyBytes(const std::string& imports, const std::string& expression) {
  // Writing through sys.stdout.buffer skips Python's text layer, which would otherwise encode the
  // output or refuse bytes objects.
  return Python("import sys," + imports + "; sys.stdout.buffer.write(" + expression + ")");
}

const char kText[] = "The quick brown fox jumps over the lazy dog. ";
// Builds 200 numbered lines, "... dog. 0" to "... dog. 199": 200 * 45 bytes of text, 490 digits
// and 200 newlines make 9690 bytes.
std::string Plain() {
  std::string s;
  for (int k = 0; k < 200; ++k) s += kText + std::to_string(k) + "\n";
  return s;
}
// The same text as Plain(), as a Python expression. The two must change together, because decoded
// bodies are compared with Plain() byte for byte.
const char kPyPlain[] = "b\"\".join(b\"The quick brown fox jumps over the lazy dog. \" + str(k).encode() + b\"\\n\" for k in range(200))";

// ---- The device record store, kept across restarts ----

struct Records {
  // Ordered by id, which lets the first/next operations below walk the records in ascending order.
  std::map<uint16_t, std::string> records;
  // Where the search for a new id starts.
  uint16_t next = 100;
  // The single instance lives outside the kit's heap, so it outlasts Restart(); SetUp replaces it
  // with an empty one for the next test.
  static Records& Get() {
    static Records r;
    return r;
  }
};

// Points the device's record operations at Records. The lambdas capture nothing and reach their
// state through Records::Get().
void FillRecordStore(BrowserDevOps* ops) {
  ops->DevStoreNewRecordId = [](uint16_t) -> uint16_t {
    Records& r = Records::Get();
    while (r.records.count(r.next) != 0) ++r.next;
    // Indexing creates the empty record, so the id counts as taken and can be opened before
    // anything is written to it.
    r.records[r.next];
    return r.next++;
  };
  ops->DevStoreReserveRecord = [](uint16_t store) -> uint16_t {
    // The id depends on the store number alone, so after a restart the same store gets its old
    // record back, and indexing leaves the contents as they were.
    uint16_t id = static_cast<uint16_t>(store + 1);
    Records::Get().records[id];
    return id;
  };
  ops->DevStoreOpenRecord = [](uint16_t, uint16_t id, uint16_t mode) -> int16_t {
    auto& m = Records::Get().records;
    // Mode 2 creates the record or empties an existing one. Other modes just test whether it
    // exists.
    if (mode == 2) {
      m[id].clear();
      return 0;
    }
    return m.count(id) != 0 ? 0 : -1;
  };
  ops->DevStoreReadRecord = [](uint16_t, uint16_t id, uint32_t offset, void* buffer, uint32_t length) -> int16_t {
    auto& m = Records::Get().records;
    auto it = m.find(id);
    // The offset is tested before the subtraction, which could otherwise wrap round. There are no
    // short reads: with 10 bytes stored, offset 8 and length 3 fail as a whole, while length 2
    // succeeds.
    if (it == m.end() || offset > it->second.size() || length > it->second.size() - offset) return -1;
    std::memcpy(buffer, it->second.data() + offset, length);
    return 0;
  };
  auto write = [](uint16_t, uint16_t id, uint32_t offset, const void* data, uint32_t length) -> int16_t {
    std::string& r = Records::Get().records[id];
    // A write grows the record when needed, filling a gap with zeros, but does not shorten it: 2
    // bytes written at offset 0 of a 10-byte record leave 10 bytes.
    if (r.size() < offset + length) r.resize(offset + length);
    std::memcpy(r.data() + offset, data, length);
    return 0;
  };
  // Both ways of writing behave alike here.
  ops->DevStoreUpdateRecord = write;
  ops->DevPMWrite = write;
  ops->DevStoreDeleteRecord = [](uint16_t, uint16_t id) -> int16_t {
    Records::Get().records.erase(id);
    return 0;
  };
  ops->DevStoreFirstRecord = [](uint16_t) -> uint16_t {
    auto& m = Records::Get().records;
    // 0 stands for "no record", here and in the next operation, and ends a walk.
    return m.empty() ? 0 : m.begin()->first;
  };
  ops->DevStoreNextRecord = [](uint16_t, uint16_t id) -> uint16_t {
    auto& m = Records::Get().records;
    // Searching for the first id above the given one lets a walk go on even if that record was
    // deleted in the meantime.
    auto it = m.upper_bound(id);
    return it == m.end() ? 0 : it->first;
  };
}

// ---- A scripted proxy ----

struct FakeProxy {
  // Must stay the first member: pointers are cast between IProxy and FakeProxy in both directions.
  IProxy base;
  int state;
};
// A log of the URLs that reached the proxy. Answering does not shorten it, so its size tells how
// many requests went to the network.
std::vector<std::string> gStarted;
// The started actions still waiting for an answer, used as a stack by Answer().
std::vector<HZN32MID> gStartedActions;
// The tick count in milliseconds. Time stands still unless a test moves it on.
uint32_t gNow = 5000;
// The device's clock in seconds. SetUp does not reset it, so a test that changes it has to put it
// back.
uint32_t gDeviceTime = 1800000000u;

std::string UrlOf(HZN32MID action) {
  HZN32MID url = ActionRec(action)->request.urlMID;
  return url == kNoMID ? "" : static_cast<const char*>(HZN32GetMIDData(url));
}

// Built by a lambda that runs once, so operations not named here stay null.
const IProxyOps kOps = [] {
  IProxyOps ops{};
  ops.GetState = [](IProxy* p) { return reinterpret_cast<FakeProxy*>(p)->state; };
  ops.AcceptAction = [](IProxy*, HZN32MID) { return 1; };
  // Starting an action just notes it. The response comes when the test calls Answer(), which
  // leaves room to look at the request in between.
  ops.StartAction = [](IProxy*, HZN32MID action) {
    gStarted.push_back(UrlOf(action));
    gStartedActions.push_back(action);
  };
  ops.AbortAction = [](IProxy*, HZN32MID) {};
  ops.ActionDone = [](IProxy*, HZN32MID) {};
  ops.NapConflict = [](IProxy*, uint8_t, uint8_t) { return 0; };
  ops.Destroy = [](IProxy* p) { ProxyCommonRelease(p); };
  return ops;
}();

// What a test can check after an action has ended. It holds copies, because the action and its
// headers may be gone by then.
struct Outcome {
  std::string what;
  uint32_t status;
  std::string url;
  std::string body;
  std::string contentType;
  bool hasLength;
  bool hasEncoding;
};
std::vector<Outcome> gOutcomes;

// Copies what the tests need and then gives up the use counts on the header list and the action
// that come with the callback. Nothing may read either of them through this callback's counts
// afterwards.
void Record(const char* what, HZN32MID action, uint32_t status, HZN32MID headers) {
  Outcome o{what, status, UrlOf(action), "", "", false, false};
  HZN32MID entity = ActionRec(action)->document.entityMID;
  // Copied by size, so a binary body such as the 256-byte image part arrives whole.
  if (entity != kNoMID) o.body.assign(static_cast<const char*>(HZN32GetMIDData(entity)), HZN32GetMIDSize(entity));
  std::string v;
  HeaderListGet(headers, "Content-Type", &o.contentType);
  o.hasLength = HeaderListGet(headers, "Content-Length", &v);
  o.hasEncoding = HeaderListGet(headers, "Content-Encoding", &v);
  gOutcomes.push_back(o);
  HZN32MemDecUseCount(headers);
  ActionDecUseCount(action);
}

// Success and failure share one recorder; the text in "what" tells them apart.
const ActionBlock kBlock = {[](HZN32MID a, uint32_t s, HZN32MID h) { Record("complete", a, s, h); },
                            [](HZN32MID a, uint32_t s, HZN32MID h) { Record("fail", a, s, h); }};

// Events the request manager has posted and Pump() has not yet delivered.
std::vector<std::pair<uint16_t, uint32_t>> gPosted;

class Local : public KitHeapTest<2 * 1024 * 1024> {
 protected:
  // The heap comes first, then the shared state of the previous test is cleared, and the kit
  // starts last because it already reads the records and the clock.
  void SetUp() override {
    KitHeapTest::SetUp();
    Records::Get() = Records{};
    gStarted.clear();
    gStartedActions.clear();
    gOutcomes.clear();
    gPosted.clear();
    gNow = 5000;
    StartKit();
  }
  void TearDown() override {
    // The kit has to release what it holds before the heap under it is taken down.
    StopKit();
    KitHeapTest::TearDown();
  }

  void StartKit() {
    BrowserGlobalsCreate();
    // Starts from a copy of the installed table, so the operations not replaced below keep working
    // as before.
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetTickCount = [] { return gNow; };
    ops.DevCurrentTimeSeconds = [] { return gDeviceTime; };
    // Timers are accepted but don't fire. Tests move gNow and submit again instead.
    ops.DevTimerSchedule = [](uint32_t) {};
    ops.DevTimerCancel = [] {};
    // The record operations must be in place before StoreInit() and CacheInit(), which have to
    // find the records of the run before a restart.
    FillRecordStore(&ops);
    browser_InstallDevOps(ops);
    ProxyModuleInit();
    ReqManNeighbours n;
    // Posting queues the event instead of handling it at once, so the manager is not entered again
    // from inside its own call.
    n.EventPost = [](uint16_t cls, uint32_t code) {
      gPosted.emplace_back(cls, code);
      return 0;
    };
    n.Now = [] { return gNow; };
    ReqManInstallNeighbours(n);
    ReqManStart();
    StoreInit();
    CacheInit();
    RetryAfterInit();
    proxy = reinterpret_cast<FakeProxy*>(ProxyCreate(kProxyHttp, &kOps));
    proxy->state = kProxyConnected;
  }
  // Also runs in the middle of a test through Restart(), so it must leave everything ready for
  // another StartKit().
  void StopKit() {
    // The fixture's reference goes while the modules are still running, because the last release
    // ends in the proxy's Destroy operation.
    if (proxy != nullptr) IProxyDecRefCnt(&proxy->base);
    proxy = nullptr;
    if (ReqManGetAvailable() != 0) ReqManStop();
    // The cache is shut down before the record store it keeps its entries in, the reverse of the
    // starting order.
    CacheShutdown();
    ProxyShutdown();
    StoreShutdown();
    ReqManInstallNeighbours(ReqManNeighbours{});
  }
  // The kit stops and starts again over the same records (a new heap).
  void Restart() {
    StopKit();
    // Calls the base class versions on purpose. The fixture's own SetUp would empty Records and
    // set gNow back, and nothing would be left to survive. Recorded outcomes and started URLs stay
    // too, so tests clear them where they matter.
    KitHeapTest::TearDown();
    KitHeapTest::SetUp();
    StartKit();
  }

  void Pump() {
    // Handling one event may post another, which is delivered in the same call. The limit of 100
    // ends the loop if events keep causing events.
    for (int guard = 0; guard < 100 && !gPosted.empty(); ++guard) {
      auto e = gPosted.front();
      // The event is copied and taken off the queue before it is handled, since a new post may
      // move the vector's storage.
      gPosted.erase(gPosted.begin());
      ReqManEvent(e.first, e.second);
    }
  }

  // Submits a foreground request and delivers the events it causes. On return a request answered
  // locally already has its outcome, while a network one waits in gStartedActions. The handle
  // carries no use count for the caller: a test that reads the action after its end must call
  // ActionIncUseCount first.
  HZN32MID Submit(const char* url, uint8_t cacheFlags = 0, const ActionStream* stream = nullptr, uint8_t flags2 = 0) {
    Action d{};
    d.request.urlMID = MemNewStringMID(url);
    d.request.cacheFlags = cacheFlags;
    d.control.flags1 = kForegroundP;
    d.control.flags2 = flags2;
    d.proxy = &proxy->base;
    // Keeps the proxy alive across the submission; this reference is dropped right after it.
    IProxyAddRef(d.proxy);
    // An action reports either to a stream or to a block, here the recording one.
    if (stream != nullptr) {
      d.stream = stream;
    } else {
      d.block = &kBlock;
    }
    HZN32MID action = RequestSubmit(d);
    IProxyDecRefCnt(d.proxy);
    Pump();
    return action;
  }

  // The proxy answers the last started action.
  void Answer(uint32_t status, const std::vector<std::pair<std::string, std::string>>& headers,
              const std::string& body, size_t piece = 0) {
    // A failed assertion leaves this helper, not the test that called it.
    ASSERT_FALSE(gStartedActions.empty());
    HZN32MID action = gStartedActions.back();
    gStartedActions.pop_back();
    HZN32MID list = HeaderListNew();
    // The handle returned by each call replaces the earlier one, so it must be stored back.
    for (const auto& h : headers) list = HeaderListSet(list, h.first.c_str(), h.second.c_str());
    // The announced length is that of the bytes sent, so for a compressed body it is the
    // compressed size.
    ActionResponseStart(action, status, list, static_cast<int32_t>(body.size()));
    HZN32MemDecUseCount(list);
    // A piece of 0 means the whole body at once. An empty body gets 1, which keeps the step above
    // zero.
    if (piece == 0) piece = body.size() == 0 ? 1 : body.size();
    if (body.empty()) {
      // Without bytes there is no block to hand over, but the end still has to be signalled or the
      // action would not finish.
      int consumed = 0;
      ActionResponseData(action, kNoMID, 0, kDataLast, &consumed);
    }
    for (size_t at = 0; at < body.size(); at += piece) {
      size_t n = std::min(piece, body.size() - at);
      HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(n), 0);
      std::memcpy(HZN32GetMIDData(mid), body.data() + at, n);
      int consumed = 0;
      // The last flag goes with the piece that reaches the end: 100 bytes in pieces of 33 start at
      // 0, 33, 66 and 99, and the final single byte carries it.
      int more = ActionResponseData(action, mid, static_cast<uint32_t>(n), at + n == body.size() ? kDataLast : 0,
                                    &consumed);
      // A block the action did not take over still belongs to this function.
      if (consumed == 0) HZN32MemDecUseCount(mid);
      if (more == 0) break;
    }
    Pump();
  }

  // The fixture's own reference, taken in StartKit() and dropped in StopKit().
  FakeProxy* proxy = nullptr;
};

// ---- Body decoding ----

TEST_F(Local, PythonsGzipZlibAndRawDeflateDecodeInAnyPieces) {
  const std::string plain = Plain();
  // "deflate" comes twice because the name is used for two formats: data in a zlib wrapper, and
  // raw deflate data, made here with a window size of -15. The decoder has to tell them apart from
  // the bytes.
  struct Case {
    const char* encoding;
    std::string bytes;
  } cases[] = {
      {"gzip", PyBytes("gzip", std::string("gzip.compress(") + kPyPlain + ")")},
      {"x-gzip", PyBytes("gzip", std::string("gzip.compress(") + kPyPlain + ", 1)")},
      {"deflate", PyBytes("zlib", std::string("zlib.compress(") + kPyPlain + ")")},
      {"deflate", PyBytes("zlib", std::string("(lambda c: c.compress(") + kPyPlain + ") + c.flush())(zlib.compressobj(9, zlib.DEFLATED, -15))")},
  };
  for (const Case& c : cases) {
    // Catches a Python run that gave nothing before the decoder gets the blame.
    ASSERT_GT(c.bytes.size(), 10u) << c.encoding;
    // Pieces of 1 byte split each header and trailer field, 7 gives uneven cuts, and 100000
    // exceeds the whole body and so passes it in one piece.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{100000}}) {
      std::vector<const uint8_t*> pieces;
      std::vector<uint32_t> lengths;
      for (size_t at = 0; at < c.bytes.size(); at += piece) {
        // The pieces point into the case's own string, which must stay unchanged until decoding is
        // done.
        pieces.push_back(reinterpret_cast<const uint8_t*>(c.bytes.data()) + at);
        lengths.push_back(static_cast<uint32_t>(std::min(piece, c.bytes.size() - at)));
      }
      HZN32MID body = kNoMID;
      // On success the body comes back with a use count that the caller releases.
      ASSERT_EQ(ReqDecodeBytes(c.encoding, pieces.data(), lengths.data(), static_cast<int>(pieces.size()), &body), 200u)
          << c.encoding << " " << piece;
      EXPECT_EQ(std::string(static_cast<const char*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body)), plain);
      HZN32MemDecUseCount(body);
    }
  }
}

TEST_F(Local, TruncatedAndCorruptBodiesFailAsInvalidData) {
  std::string gz = PyBytes("gzip", std::string("gzip.compress(") + kPyPlain + ")");
  std::string corrupt = gz;
  // Damages the compressed data in the middle and leaves header and trailer alone.
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x5a);
  std::string badCrc = gz;
  // A gzip stream ends with a 4-byte CRC and a 4-byte length, so the sixth byte from the end lies
  // in the CRC. The data still unpacks, and just the checksum comparison can notice.
  badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 1);
  // Cutting 5 bytes leaves all the data but 3 of the 8 trailer bytes; cutting to 20 ends soon
  // after the header. Both must fail, the first although the full text could be unpacked.
  for (const std::string& bytes : {gz.substr(0, gz.size() - 5), gz.substr(0, 20), corrupt, badCrc,
                                   std::string("not compressed at all")}) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    uint32_t n = static_cast<uint32_t>(bytes.size());
    HZN32MID body = kNoMID;
    EXPECT_EQ(ReqDecodeBytes("gzip", &p, &n, 1, &body), static_cast<uint32_t>(kStatusLocalFailed));
    EXPECT_EQ(body, kNoMID);
  }
}

TEST_F(Local, AGzipResponseInChunksReachesThePageDecodedWithoutLength) {
  std::string gz = PyBytes("gzip", std::string("gzip.compress(") + kPyPlain + ")");
  Submit("http://a.example/z");
  ASSERT_EQ(gStarted.size(), 1u);
  // Content-Length gives the compressed size, which is wrong for the decoded body. That is why
  // neither it nor Content-Encoding may reach the receiver.
  Answer(200, {{"Content-Type", "text/plain"}, {"Content-Encoding", "gzip"}, {"Content-Length", std::to_string(gz.size())}},
         gz, 33);
  ASSERT_EQ(gOutcomes.size(), 1u);
  EXPECT_EQ(gOutcomes[0].what, "complete");
  EXPECT_EQ(gOutcomes[0].body, Plain());
  EXPECT_FALSE(gOutcomes[0].hasLength);
  EXPECT_FALSE(gOutcomes[0].hasEncoding);
  // A truncated one fails with 23.
  Submit("http://a.example/t");
  Answer(200, {{"Content-Type", "text/plain"}, {"Content-Encoding", "gzip"}}, gz.substr(0, gz.size() / 2), 50);
  ASSERT_EQ(gOutcomes.size(), 2u);
  EXPECT_EQ(gOutcomes[1].what, "fail");
  EXPECT_EQ(gOutcomes[1].status, static_cast<uint32_t>(kStatusLocalFailed));
}

// A displayable document goes through the content converters only for an
// action that asks for converted documents (a page's go does).
TEST_F(Local, ConvertedDocumentsOnlyWhenTheActionAsks) {
  Submit("http://a.example/plain", 0, nullptr, kConvertDocP);
  Answer(200, {{"Content-Type", "text/plain"}}, "Hello");
  Submit("http://a.example/raw");
  Answer(200, {{"Content-Type", "text/plain"}}, "Hello");
  ASSERT_EQ(gOutcomes.size(), 2u);
  EXPECT_EQ(gOutcomes[0].what, "complete");
  EXPECT_EQ(gOutcomes[0].contentType, "application/vnd.wap.wmlc");
  ASSERT_FALSE(gOutcomes[0].body.empty());
  EXPECT_EQ(gOutcomes[0].body[0], '\x03');  // WBXML 1.3
  EXPECT_NE(gOutcomes[0].body.find("Hello"), std::string::npos);
  EXPECT_EQ(gOutcomes[1].contentType, "text/plain");
  EXPECT_EQ(gOutcomes[1].body, "Hello");
  // A compressed one is decoded once, then converted.
  const std::string gz = PyBytes("gzip", "gzip.compress(b\"Hello\")");
  Submit("http://a.example/gz", 0, nullptr, kConvertDocP);
  Answer(200, {{"Content-Type", "text/plain"}, {"Content-Encoding", "gzip"}}, gz, 7);
  ASSERT_EQ(gOutcomes.size(), 3u);
  EXPECT_EQ(gOutcomes[2].what, "complete");
  // Equal to the first outcome because both started from "Hello". A second decoding would have
  // failed on plain text.
  EXPECT_EQ(gOutcomes[2].body, gOutcomes[0].body);
}

// ---- Defaults, schemes and rewrites ----

TEST_F(Local, DefaultHeadersCarryAgentCharsetLanguagesAndQuotedProfile) {
  // A bare profile URL is sent in quotes, one already quoted is not quoted again, and without a
  // profile the header is left out.
  struct Case {
    const char* profile;
    const char* sent;
  } cases[] = {{"http://p.example/ua.xml", "\"http://p.example/ua.xml\""},
               {"\"http://p.example/q.xml\"", "\"http://p.example/q.xml\""},
               {nullptr, nullptr}};
  for (const Case& c : cases) {
    // Static because the captureless DevReadObject lambda below reads it; it is set anew for each
    // case.
    static const char* profile;
    profile = c.profile;
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetModel = [] { return "H1"; };
    ops.DevGetLanguages = []() -> const char* const* {
      static const char* const list[] = {"en", "de", nullptr};
      return list;
    };
    ops.DevReadObject = [](const char* name, void* buffer, int32_t* length, int32_t) {
      if (profile == nullptr || std::strcmp(name, "uaprof..0.url") != 0) {
        *length = 0;
        return -101;
      }
      // Reports the full length even if the buffer is missing or smaller, so a caller can ask for
      // the size first.
      int32_t n = static_cast<int32_t>(std::strlen(profile));
      if (buffer != nullptr) std::memcpy(buffer, profile, static_cast<size_t>(std::min(n, *length)));
      *length = n;
      return 0;
    };
    ops.DevGetExtraHeaders = [](char* buffer, int32_t size) -> int32_t {
      const char extra[] = "x-up-devcap-titlebar: 1\r\nX-Extra: yes\r\n";
      if (buffer != nullptr && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", extra);
      // The size includes the closing zero and is returned for a null buffer as well.
      return static_cast<int32_t>(sizeof extra);
    };
    browser_InstallDevOps(ops);
    // The device's extra headers say titlebar 1, while this setting turns titles off. The list
    // must end up with 0, so the setting wins over the extra header.
    ObjectWriteInt("browser:disable.title", 1);
    HZN32MID list = ReqDefaultHeaders();
    std::string v;
    ASSERT_TRUE(HeaderListGet(list, "User-Agent", &v));
    EXPECT_EQ(v, "H1 RE.Zizizur/6.2.3.3.c.1.102 (GUI) MMP/2.0");
    ASSERT_TRUE(HeaderListGet(list, "Accept-Charset", &v));
    EXPECT_EQ(v, "utf-8");
    ASSERT_TRUE(HeaderListGet(list, "Accept-Language", &v));
    EXPECT_EQ(v, "en, de");
    EXPECT_EQ(HeaderListGet(list, "x-wap-profile", &v), c.sent != nullptr);
    if (c.sent != nullptr) {
      EXPECT_EQ(v, c.sent);
    }
    ASSERT_TRUE(HeaderListGet(list, "X-Extra", &v));
    EXPECT_EQ(v, "yes");
    ASSERT_TRUE(HeaderListGet(list, "x-up-devcap-titlebar", &v));
    EXPECT_EQ(v, "0");
    HZN32MemDecUseCount(list);
  }
}

TEST_F(Local, SchemeTestsAndRewrites) {
  // Scheme tests ignore case, unlike the rewrite further down.
  EXPECT_EQ(UrlIsWebScheme("PROXYS://a/"), 1);
  EXPECT_EQ(UrlIsWebScheme("ftp://a/"), 0);
  EXPECT_EQ(UrlIsMailtoScheme("MailTo:x@y"), 1);
  EXPECT_EQ(UrlIsTelScheme("tel:123"), 1);
  HZN32MID u = MemNewStringMID("cid:x");
  EXPECT_EQ(UrlIsMessagePart(u), 1);
  HZN32MemDecUseCount(u);
  // "PROXYS:" upper case is refused by the exact rewrite (and reported).
  size_t reports = rec.reports.size();
  // The rewrites take over the string they are given and return the one to use from then on, so a
  // single release at the end is enough.
  u = UrlProxysToHttps(MemNewStringMID("PROXYS://a/"));
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(u)), "PROXYS://a/");
  EXPECT_GT(rec.reports.size(), reports);
  HZN32MemDecUseCount(u);
  // There and back again gives the same URL, with path and query untouched.
  u = UrlHttpsToProxys(UrlProxysToHttps(MemNewStringMID("proxys://a/b?c")));
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(u)), "proxys://a/b?c");
  u = UrlStripQuery(u);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(u)), "proxys://a/b");
  HZN32MemDecUseCount(u);

  // "proxy:download" with and without the server's URL.
  static bool server;
  for (bool s : {true, false}) {
    // Static, as the captureless lambda below needs it.
    server = s;
    BrowserDevOps ops = browser_DevOps();
    ops.DevReadObject = [](const char* name, void* buffer, int32_t* length, int32_t) {
      const char url[] = "http://dl.example/get";
      if (!server || std::strcmp(name, "downloadserver.url") != 0) {
        *length = 0;
        return -101;
      }
      if (buffer != nullptr) std::memcpy(buffer, url, std::min<size_t>(sizeof url, static_cast<size_t>(*length)));
      *length = sizeof url;
      // This object's length counts the closing zero, unlike the profile above. The expected URL
      // shows that the zero must not end up between the address and the query.
      return 0;
    };
    browser_InstallDevOps(ops);
    // The name is matched without regard to case and the query moves over to the server's URL.
    // With no server configured the URL comes back unchanged.
    HZN32MID out = UrlResolveHome(MemNewStringMID("Proxy:Download?id=7"), nullptr);
    EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(out)), s ? "http://dl.example/get?id=7" : "Proxy:Download?id=7");
    HZN32MemDecUseCount(out);
  }
  // "device:home" alone and with a relative path.
  ObjectWriteString("browser:homepage", "http://home.example/portal/index.wml");
  HZN32MID out = UrlResolveHome(MemNewStringMID("device:home"), nullptr);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(out)), "http://home.example/portal/index.wml");
  HZN32MemDecUseCount(out);
  // The rest is resolved against the folder of the home page: /portal/ plus news/../today.wml
  // gives /portal/today.wml.
  out = UrlResolveHome(MemNewStringMID("device:home/news/../today.wml"), nullptr);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(out)), "http://home.example/portal/today.wml");
  HZN32MemDecUseCount(out);
}

// ---- Local files ----

struct Chunks {
  // A function-local static, since the stream's callbacks capture nothing.
  static std::vector<size_t>& Sizes() {
    static std::vector<size_t> s;
    return s;
  }
};
// Notes the size of each piece and releases what it is handed: the headers, each data block and,
// at the end, one use count of the action.
const ActionStream kChunkStream = {
    [](HZN32MID, uint32_t, HZN32MID headers) {
      HZN32MemDecUseCount(headers);
      return 1;
    },
    [](HZN32MID, HZN32MID data) {
      Chunks::Sizes().push_back(HZN32GetMIDSize(data));
      HZN32MemDecUseCount(data);
      return 1;
    },
    [](HZN32MID action) { ActionDecUseCount(action); }, 0};

TEST_F(Local, AFileArrivesInChunksOfTheStreamsSizeOrWhole) {
  // Static so that the captureless read function can reach it.
  static const std::string file(2500, 'f');
  LocalReadFn read = [](const char*, uint32_t offset, uint32_t length) {
    HZN32MID mid = HZN32AllocMID(length, 0);
    std::memcpy(HZN32GetMIDData(mid), file.data() + offset, length);
    return mid;
  };
  for (int chunked : {1, 0}) {
    Chunks::Sizes().clear();
    Action d{};
    d.request.urlMID = MemNewStringMID("file:///a.txt");
    d.stream = &kChunkStream;
    HZN32MID action = ActionFromDesc(d);
    ActionPrepare(action);
    // The stream's last callback drops one use count. This second one keeps the action readable
    // for the check of its document.
    ActionIncUseCount(action);
    ReqDeliverFile(action, "text/plain", nullptr, 2500, 0, read, chunked);
    // 2500 bytes split into 1024 + 1024 + 452, or arrive as one block.
    EXPECT_EQ(Chunks::Sizes(), chunked != 0 ? std::vector<size_t>({1024, 1024, 452}) : std::vector<size_t>({2500}));
    // Chunked or not, the action's document holds the whole file as well.
    EXPECT_EQ(HZN32GetMIDSize(ActionRec(action)->document.entityMID), 2500u);
    ActionDecUseCount(action);
  }
}

TEST_F(Local, AFileOutsideTheDataFolderEndsWith38) {
  Submit("file:///../../etc/passwd");
  ASSERT_EQ(gOutcomes.size(), 1u);
  EXPECT_EQ(gOutcomes[0].status, static_cast<uint32_t>(kStatusFileUnreadable));
  // The refusal happens locally; no request reaches the proxy.
  EXPECT_TRUE(gStarted.empty());
}

// ---- Multipart documents ----

std::string PyMultipart() {
  // Makes three parts: an HTML root, 256 binary bytes with a Content-ID, and UTF-8 text with a
  // relative location. The final split drops the message's own headers, because the content type
  // is passed to the parser separately. Python ends these lines with a bare line feed, so the
  // parser must accept that as well as CRLF.
  return Python(
      "import sys\n"
      "from email.mime.multipart import MIMEMultipart\n"
      "from email.mime.text import MIMEText\n"
      "from email.mime.application import MIMEApplication\n"
      "m = MIMEMultipart(\"related\", boundary=\"==b0undary==\")\n"
      "r = MIMEText(\"<html><body><img src=\\\"cid:pic1\\\"/></body></html>\", \"html\")\n"
      "r[\"Content-Location\"] = \"thismessage:/\"\n"
      "m.attach(r)\n"
      "p = MIMEApplication(bytes(range(256)), \"octet-stream\")\n"
      "p[\"Content-ID\"] = \"<pic1>\"\n"
      "m.attach(p)\n"
      "t = MIMEText(\"caf\\u00e9 ok\", \"plain\", \"utf-8\")\n"
      "t[\"Content-Location\"] = \"notes/readme.txt\"\n"
      "m.attach(t)\n"
      "sys.stdout.write(m.as_string().split(\"\\n\\n\", 1)[1])\n");
}

TEST_F(Local, PythonsMultipartPartsAreFoundByIdSequenceAndLocation) {
  std::string body = PyMultipart();
  ASSERT_FALSE(body.empty());
  HZN32MID doc = MultipartDocumentNew("multipart/related; boundary=\"==b0undary==\"",
                                      reinterpret_cast<const uint8_t*>(body.data()), body.size(),
                                      "http://m.example/dir/page");
  ASSERT_NE(doc, kNoMID);
  EXPECT_EQ(MultipartCount(doc), 3);
  // The angle brackets of the Content-ID "<pic1>" are not part of the name. Parts are numbered
  // from 1, so 0 means not found.
  EXPECT_EQ(MultipartFind(doc, "cid:pic1"), 2);
  EXPECT_EQ(MultipartFind(doc, "seq:3"), 3);
  EXPECT_EQ(MultipartFind(doc, "seq:4"), 0);
  // The third part's location "notes/readme.txt" is resolved against the page's folder, /dir/.
  EXPECT_EQ(MultipartFind(doc, "http://m.example/dir/notes/readme.txt"), 3);
  EXPECT_EQ(MultipartFind(doc, "cid:none"), 0);
  HZN32MID headers = kNoMID, part = kNoMID, location = kNoMID;
  ASSERT_TRUE(MultipartPart(doc, 2, &headers, &part, &location));
  std::string bytes(static_cast<const char*>(HZN32GetMIDData(part)), HZN32GetMIDSize(part));
  std::string expected;
  // All 256 byte values, so any slip in undoing the part's base64 encoding shows up.
  for (int k = 0; k < 256; ++k) expected.push_back(static_cast<char>(k));
  EXPECT_EQ(bytes, expected);
  std::string v;
  // The part is handed out decoded, so the header naming its transfer encoding must be gone.
  EXPECT_FALSE(HeaderListGet(headers, "Content-Transfer-Encoding", &v));
  HZN32MemDecUseCount(headers);
  HZN32MemDecUseCount(part);
  HZN32MemDecUseCount(location);
  // Outputs the caller has no use for may be null.
  ASSERT_TRUE(MultipartPart(doc, 3, nullptr, &part, nullptr));
  EXPECT_EQ(std::string(static_cast<const char*>(HZN32GetMIDData(part)), HZN32GetMIDSize(part)), "caf\xc3\xa9 ok");
  HZN32MemDecUseCount(part);
  HZN32MemDecUseCount(doc);
  // A location holding a control byte names nothing: the part is found by
  // its place only.
  const std::string odd = std::string("--b\r\nContent-Location: a\0b:/x\r\n\r\nbody\r\n--b--\r\n", 46);
  doc = MultipartDocumentNew("multipart/mixed; boundary=b", reinterpret_cast<const uint8_t*>(odd.data()), odd.size(),
                             "http://m.example/");
  ASSERT_NE(doc, kNoMID);
  EXPECT_EQ(MultipartCount(doc), 1);
  EXPECT_EQ(MultipartFind(doc, "seq:1"), 1);
  EXPECT_EQ(MultipartPartLocation(doc, 1), "");
  HZN32MemDecUseCount(doc);
  // Bodies without their delimiters or with broken part headers are refused.
  std::vector<MimePart> parts;
  // In turn: no delimiter at all, a header line without a colon, and a part that is not closed by
  // a delimiter.
  for (const char* bad : {"no delimiter here", "--==b0undary==\r\nbroken header line\r\n\r\nx\r\n--==b0undary==--",
                          "--==b0undary==\r\nA: b\r\n\r\nunterminated"}) {
    EXPECT_FALSE(MultipartParse(reinterpret_cast<const uint8_t*>(bad), std::strlen(bad), "==b0undary==", &parts)) << bad;
  }
}

TEST_F(Local, AMultipartPageKeepsItsUrlAndItsImagesComeFromTheDocument) {
  std::string body = PyMultipart();
  HZN32MID action = Submit("http://m.example/dir/page");
  // The action is read after its end, when the recorder has dropped its count, so the test holds
  // one of its own.
  ActionIncUseCount(action);
  Answer(200, {{"Content-Type", "multipart/related; boundary=\"==b0undary==\""}}, body);
  ASSERT_EQ(gOutcomes.size(), 1u);
  EXPECT_EQ(gOutcomes[0].what, "complete");
  Action* a = ActionRec(action);
  // The page takes the type of the root part, not that of the multipart wrapper.
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(a->document.originalTypeMID)), "text/html");
  HZN32MID document = a->request.multipartMID;
  ASSERT_NE(document, kNoMID);
  EXPECT_EQ(MultipartRoot(document), 1);
  // The page's image: from the document, without the network.
  Action d{};
  d.request.urlMID = MemNewStringMID("cid:pic1");
  d.request.multipartMID = document;
  // The new request gives back one use count of the document when it ends. The page's own must
  // remain.
  HZN32MemIncUseCount(d.request.multipartMID);
  d.block = &kBlock;
  d.proxy = &proxy->base;
  IProxyAddRef(d.proxy);
  RequestSubmit(d);
  IProxyDecRefCnt(d.proxy);
  Pump();
  ASSERT_EQ(gOutcomes.size(), 2u);
  EXPECT_EQ(gOutcomes[1].what, "complete");
  EXPECT_EQ(gOutcomes[1].body.size(), 256u);
  // Still the single request for the page itself.
  EXPECT_EQ(gStarted.size(), 1u);
  ActionDecUseCount(action);
  // A part the document lacks ends with 404.
  Submit("cid:missing");
  ASSERT_EQ(gOutcomes.size(), 3u);
  EXPECT_EQ(gOutcomes[2].status, 404u);
}

// ---- The response cache ----

TEST_F(Local, AStoredResponseIsAnsweredFromTheCacheUntilItExpires) {
  Submit("http://c.example/a");
  Answer(200, {{"Content-Type", "text/plain"}, {"Cache-Control", "max-age=60"}, {"ETag", "\"v1\""}}, "first body");
  ASSERT_EQ(gStarted.size(), 1u);
  CacheHandle h = CacheFirst();
  ASSERT_NE(h, kNoCacheHandle);
  EXPECT_EQ(CacheGetMaxAge(h), 60u);
  EXPECT_EQ(CacheGetPriority(h), 0xF4);
  // A hit: no network.
  Submit("http://c.example/a");
  EXPECT_EQ(gStarted.size(), 1u);
  ASSERT_EQ(gOutcomes.size(), 2u);
  EXPECT_EQ(gOutcomes[1].body, "first body");
  // The cached answer names the charset, although the response said just "text/plain".
  EXPECT_EQ(gOutcomes[1].contentType, "text/plain; charset=utf-8");
  // The same URL posted is another request.
  Action d{};
  d.request.urlMID = MemNewStringMID("http://c.example/a");
  d.request.requestType = kRequestPost;
  d.request.bodyMID = MemNewStringMID("x=1");
  // Even when a post may use the cache, its body makes it a different request from the stored get.
  d.request.cacheFlags = kCachePostOk;
  d.block = &kBlock;
  d.proxy = &proxy->base;
  IProxyAddRef(d.proxy);
  RequestSubmit(d);
  IProxyDecRefCnt(d.proxy);
  Pump();
  EXPECT_EQ(gStarted.size(), 2u);
  // The post stays unanswered and leaves no outcome; the counts below rely on that.
  gStartedActions.clear();
  // Expired: a conditional request; its 304 answers with the kept copy.
  gNow += 61000;
  HZN32MID action = Submit("http://c.example/a");
  ASSERT_EQ(gStarted.size(), 3u);
  std::string inm;
  ASSERT_TRUE(HeaderListGet(ActionRec(action)->request.headerMID, "If-None-Match", &inm));
  EXPECT_EQ(inm, "\"v1\"");
  Answer(304, {}, "");
  ASSERT_EQ(gOutcomes.size(), 3u);
  EXPECT_EQ(gOutcomes[2].what, "complete");
  EXPECT_EQ(gOutcomes[2].body, "first body");
  // The 304 renewed the lifetime: a hit again.
  Submit("http://c.example/a");
  EXPECT_EQ(gStarted.size(), 3u);
  // "no-store" is not kept; a bypassing request goes to the network.
  Submit("http://c.example/n");
  Answer(200, {{"Content-Type", "text/plain"}, {"Cache-Control", "no-store"}}, "secret");
  // A lookup needs the URL and the request key, computed here as for a request without a body.
  EXPECT_EQ(CacheFindUrl("http://c.example/n", ReqDescHashParts(0, MemNewStringMID("http://c.example/n"), kNoMID)),
            kNoCacheHandle);
  Submit("http://c.example/a", kCacheBypass);
  // The network saw five requests: the first, the post, the conditional one, the "no-store" page
  // and this one.
  EXPECT_EQ(gStarted.size(), 5u);
}

// Stores an entry under request key 7, which lookups must repeat. The entry is in memory only
// until it is committed, and it takes over the URL and the body.
CacheHandle Put(const std::string& url, uint32_t size, uint8_t priority = 0xF4, uint32_t lifetime = 100) {
  CachePutArgs args{};
  args.url = MemNewStringMID(url.c_str());
  args.status = 200;
  args.requestKey = 7;
  args.entity = HZN32AllocMID(size, 0);
  std::memset(HZN32GetMIDData(args.entity), 'e', size);
  args.priority = priority;
  args.lifetime = lifetime;
  args.contentType = 26;
  return CachePutEntry(args);
}

TEST_F(Local, CommitsEvictTheLeastValuableThenTheOldestUntilTheLimitsHold) {
  // 120 entries of 100 bytes: the entry limit keeps 100.
  for (int k = 0; k < 120; ++k) {
    // Gives the entries different ages, so which one is oldest is not left to chance.
    gNow += 1000;
    CacheCommitEntry(Put("http://e.example/" + std::to_string(k), 100));
  }
  EXPECT_EQ(CacheEntryCount(), 100);
  // With 120 committed and 100 kept, numbers 0 to 19 are gone and 20 is the oldest left.
  EXPECT_EQ(CacheFindUrl("http://e.example/19", 7), kNoCacheHandle);
  EXPECT_NE(CacheFindUrl("http://e.example/20", 7), kNoCacheHandle);
  CacheClearAll();
  EXPECT_EQ(CacheEntryCount(), 0);
  // Bytes: 30 KB entries, the home page kept; touching protects an entry.
  CacheHandle home = Put("http://e.example/home", 30000, 0xF2);
  CacheCommitEntry(home);
  gNow += 1000;
  CacheCommitEntry(Put("http://e.example/a", 30000));
  gNow += 1000;
  CacheCommitEntry(Put("http://e.example/b", 30000));
  gNow += 1000;
  // Touching makes "a" younger than "b". Four entries of 30000 bytes are too many, so "b" is the
  // one to go when "c" is committed.
  EXPECT_EQ(CacheTouchUrl("http://e.example/a", 7), 1);
  gNow += 1000;
  CacheCommitEntry(Put("http://e.example/c", 30000));
  EXPECT_NE(CacheFindUrl("http://e.example/home", 7), kNoCacheHandle);
  EXPECT_NE(CacheFindUrl("http://e.example/a", 7), kNoCacheHandle);
  EXPECT_EQ(CacheFindUrl("http://e.example/b", 7), kNoCacheHandle);
  EXPECT_NE(CacheFindUrl("http://e.example/c", 7), kNoCacheHandle);
  // A held body or a pin keeps an entry from eviction and purges.
  CacheHandle a = CacheFindUrl("http://e.example/a", 7);
  // A second use count on the body, as a page still showing it would hold.
  HZN32MID held = HZN32MemIncUseCount(CacheGetEntityMID(a));
  CacheHandle c = CacheFindUrl("http://e.example/c", 7);
  CachePin(c);
  // The purge covers all groups but removes just "home": "a" has its body held and "c" is pinned.
  EXPECT_EQ(CacheClearGroup(-1), 1);
  EXPECT_NE(CacheFindUrl("http://e.example/a", 7), kNoCacheHandle);
  EXPECT_NE(CacheFindUrl("http://e.example/c", 7), kNoCacheHandle);
  EXPECT_EQ(CacheFindUrl("http://e.example/home", 7), kNoCacheHandle);
  HZN32MemDecUseCount(held);
  CacheUnpin(c);
}

TEST_F(Local, ExpiredEntriesGoUnlessTheyCanBeRevalidated) {
  CachePutArgs args{};
  args.url = MemNewStringMID("http://x.example/etag");
  args.entity = MemNewStringMID("b");
  args.priority = 0xF4;
  args.lifetime = 1;
  // With an ETag the server can be asked whether the copy is still good, so the entry is worth
  // keeping past its lifetime.
  args.etag = "\"e\"";
  CachePutEntry(args);
  Put("http://x.example/plain", 10, 0xF4, 1);
  // Five seconds later both one-second lifetimes are over.
  gNow += 5000;
  EXPECT_EQ(CacheRemoveExpired(), 1);
  EXPECT_EQ(CacheEntryCount(), 1);
  char etag[kCacheEtagBytes];
  EXPECT_EQ(CacheGetEtag(CacheFirst(), etag), 1);
  EXPECT_STREQ(etag, "\"e\"");
}

TEST_F(Local, CommittedEntriesSurviveARestartAndTheRebalance) {
  CacheCommitEntry(Put("http://r.example/kept", 500));
  HZN32MID certs = MemNewStringMID("cert");
  CachePutArgs args{};
  args.url = MemNewStringMID("https://r.example/secure");
  args.entity = MemNewStringMID("s");
  args.priority = 0xF4;
  args.lifetime = 100;
  // An entry with certificates is usable in this run, but must not come back after the restart
  // even though it is committed.
  args.certificates = certs;
  CacheCommitEntry(CachePutEntry(args));
  HZN32MemDecUseCount(certs);
  // Not committed by the test. It is found after the restart because CacheRebalance() writes it
  // out.
  Put("http://r.example/memory-only", 50);
  CacheRebalance();
  Restart();
  EXPECT_EQ(CacheWasEmptyAtStart(), 0);
  EXPECT_EQ(CacheEntryCount(), 2);
  CacheHandle h = CacheFindUrl("http://r.example/kept", 7);
  ASSERT_NE(h, kNoCacheHandle);
  EXPECT_EQ(HZN32GetMIDSize(CacheGetEntityMID(h)), 500u);
  EXPECT_EQ(CacheGetStatus(h), 200);
  EXPECT_NE(CacheFindUrl("http://r.example/memory-only", 7), kNoCacheHandle);
  // Looked up with key 0, the value its cleared arguments gave it.
  EXPECT_EQ(CacheFindUrl("https://r.example/secure", 0), kNoCacheHandle);
  // A page fetched before the restart is answered from the cache after it.
  Submit("http://r.example/page");
  Answer(200, {{"Content-Type", "text/plain"}}, "persisted page");
  Restart();
  // Restart() leaves these lists alone, so they are emptied to show the second run by itself.
  gStarted.clear();
  gOutcomes.clear();
  Submit("http://r.example/page");
  EXPECT_TRUE(gStarted.empty());
  ASSERT_EQ(gOutcomes.size(), 1u);
  EXPECT_EQ(gOutcomes[0].body, "persisted page");
}

TEST_F(Local, RevalidationCallbacksAndTheClockMovingBack) {
  static int calls;
  calls = 0;
  // Four callbacks add 1 and the fifth adds 100, so the total tells which of them ran.
  CacheRevalFn fns[5] = {[](HZN32MID) { ++calls; }, [](HZN32MID) { ++calls; }, [](HZN32MID) { ++calls; },
                         [](HZN32MID) { ++calls; }, [](HZN32MID) { calls += 100; }};
  for (CacheRevalFn fn : fns) CacheRegisterReval(fn);
  Put("http://v.example/svc/a", 10);
  Put("http://v.example/svc/b", 10);
  Put("http://v.example/other", 10);
  HZN32MID prefix = MemNewStringMID("http://v.example/svc/");
  // The result of 1 is not a count, as two entries go.
  EXPECT_EQ(CacheRemoveUrlPrefix(prefix), 1);
  HZN32MemDecUseCount(prefix);
  // Two removed entries times four callbacks. The table takes four, so the fifth was not
  // registered; it would have added 200.
  EXPECT_EQ(calls, 8);
  EXPECT_EQ(CacheEntryCount(), 1);
  for (int k = 0; k < 4; ++k) CacheUnregisterReval(fns[k]);
  uint32_t now = CacheNow();
  // Setting the clock back by two minutes empties the cache, including the entry that was left.
  ClockSetFromProxy(now - 120);
  EXPECT_EQ(CacheEntryCount(), 0);
  EXPECT_EQ(CacheNow(), now - 120);
}

// ---- Retry-After ----

TEST_F(Local, RetryAfterIntervalsAndSlots) {
  // This date gives a fixed 180 seconds, and plain seconds are capped at 1800.
  EXPECT_EQ(RetryAfterAdd("http://h1.example/", "Fri, 31 Dec 1999 23:59:59 GMT"), 180u);
  EXPECT_EQ(RetryAfterAdd("http://h2.example/", "99999"), 1800u);
  EXPECT_EQ(RetryAfterAdd("http://h3.example:8080/", "120"), 120u);
  EXPECT_EQ(RetryAfterBlocked("http://h3.example:8080/x"), 1);
  // The port is part of the host's identity: blocking 8080 leaves the default port open.
  EXPECT_EQ(RetryAfterBlocked("http://h3.example/x"), 0);
  EXPECT_EQ(RetryAfterAdd("http://h4.example/", "600"), 600u);
  // There are three slots. The fourth host replaces h3, whose 120 seconds would have ended first;
  // h1 with 180 keeps its slot.
  EXPECT_EQ(RetryAfterBlocked("http://h3.example:8080/x"), 0);
  EXPECT_EQ(RetryAfterBlocked("http://h1.example/"), 1);
  // A host name of 65 characters is not taken, shown by an interval of 0.
  EXPECT_EQ(RetryAfterAdd(("http://" + std::string(65, 'h') + "/").c_str(), "5"), 0u);
  // 1801 seconds, just past the cap of 1800.
  gNow += 1801000;
  EXPECT_EQ(RetryAfterBlocked("http://h2.example/"), 0);
}

TEST_F(Local, A503WithBodyAndRetryAfterIsCachedAndTheHostIsLeftAlone) {
  HZN32MID headers = HeaderListSet(HeaderListNew(), "Retry-After", "120");
  headers = HeaderListSet(headers, "Content-Length", "10");
  headers = HeaderListSet(headers, "Cache-Control", "no-cache");
  // A 503 that has a body and an interval is turned into a 200 the cache can keep. Its
  // Cache-Control is replaced, since the server's "no-cache" would prevent that.
  EXPECT_EQ(ActionRetryAfter503("http://busy.example/p", headers), 200u);
  std::string v;
  ASSERT_TRUE(HeaderListGet(headers, "Cache-Control", &v));
  EXPECT_EQ(v, "max-age=120");
  HZN32MemDecUseCount(headers);
  Submit("http://busy.example/other");
  // Another page of the same host is answered with 503 locally, without asking the busy server.
  EXPECT_TRUE(gStarted.empty());
  ASSERT_EQ(gOutcomes.size(), 1u);
  EXPECT_EQ(gOutcomes[0].status, 503u);
  // Through the network: the page is kept for the interval, the host left alone.
  RetryAfterClear();
  Submit("http://busy2.example/page");
  ASSERT_EQ(gStarted.size(), 1u);
  Answer(503, {{"Content-Type", "text/plain"}, {"Retry-After", "120"}, {"Content-Length", "9"}}, "busy page");
  ASSERT_EQ(gOutcomes.size(), 2u);
  EXPECT_EQ(gOutcomes[1].status, 200u);
  // The page itself comes from the cache, while the other URL of that host gets the local 503.
  // Neither adds to the started requests.
  Submit("http://busy2.example/page");
  Submit("http://busy2.example/else");
  EXPECT_EQ(gStarted.size(), 1u);
  ASSERT_EQ(gOutcomes.size(), 4u);
  EXPECT_EQ(gOutcomes[2].body, "busy page");
  EXPECT_EQ(gOutcomes[3].status, 503u);
  // 121 seconds, just past the interval of 120.
  gNow += 121000;
  Submit("http://busy2.example/else");
  EXPECT_EQ(gStarted.size(), 2u);
  // With an empty body there is nothing to show or keep, so the 503 stays a 503.
  headers = HeaderListSet(HeaderListNew(), "Content-Length", "0");
  EXPECT_EQ(ActionRetryAfter503("http://b2.example/", headers), 503u);
  HZN32MemDecUseCount(headers);
}

}  // namespace

namespace {

TEST_F(Local, InvalidatedObjectsAndServicesLeaveTheCache) {
  Put("http://i.example/svc/a", 10);
  Put("http://i.example/svc/b?x=1", 10);
  Put("http://i.example/obj", 10);
  Put("http://i.example/keep", 10);
  CacheInvalidate("obj", "http://i.example/dir", 0);
  EXPECT_EQ(CacheFindUrl("http://i.example/obj", 7), kNoCacheHandle);
  // A relative address without a base names nothing, so all three remaining entries stay.
  CacheInvalidate("relative/only", nullptr, 1);
  EXPECT_EQ(CacheEntryCount(), 3);
  // The query is dropped and the rest used as a prefix, which matches both /svc/a and /svc/b?x=1.
  CacheInvalidateByKind("http://i.example/svc/?q=1", 1);
  EXPECT_EQ(CacheEntryCount(), 1);
  EXPECT_NE(CacheFindUrl("http://i.example/keep", 7), kNoCacheHandle);
}

TEST_F(Local, AnEmbeddedObjectIsAnsweredFromTheCacheAsAFinishedAction) {
  Submit("http://o.example/img");
  Answer(200, {{"Content-Type", "image/gif"}}, "GIF89a");
  ReqDesc request{};
  request.urlMID = MemNewStringMID("http://o.example/img");
  // Answers on the spot, without a callback. The caller gets a use count on the action and still
  // owns the request's URL, as the releases below show.
  HZN32MID action = ActionFromLocalSources(request, 0, &proxy->base);
  ASSERT_NE(action, kNoMID);
  Action* a = ActionRec(action);
  EXPECT_EQ(a->status, 200u);
  HZN32MID entity = a->document.entityMID;
  EXPECT_EQ(std::string(static_cast<const char*>(HZN32GetMIDData(entity)), HZN32GetMIDSize(entity)), "GIF89a");
  ActionDecUseCount(action);
  HZN32MemDecUseCount(request.urlMID);
  request.urlMID = MemNewStringMID("http://o.example/none");
  EXPECT_EQ(ActionFromLocalSources(request, 1, &proxy->base), kNoMID);
  HZN32MemDecUseCount(request.urlMID);
}

}  // namespace

namespace {

// A document compiled by libwbxml2's xml2wbxml.
std::string Compile(const std::string& xml) {
  // mkdtemp replaces the X characters in place, so the name must be a writable array.
  char dir[] = "/tmp/local_test_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/in.xml", out = std::string(dir) + "/out.wbxml";
  if (FILE* f = std::fopen(in.c_str(), "w")) {
    std::fputs(xml.c_str(), f);
    std::fclose(f);
  }
  const std::string cmd = "xml2wbxml -o " + out + " " + in + " >/dev/null 2>&1";
  std::string bytes;
  // If the tool is absent or fails, the result stays empty; tests assert on that before using the
  // document.
  if (std::system(cmd.c_str()) == 0) {
    if (FILE* f = std::fopen(out.c_str(), "rb")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
      std::fclose(f);
    }
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  // The folder goes last, because it can be removed only when empty.
  std::remove(dir);
  return bytes;
}

// A small deck with the given elements inside its head, so a test can vary its meta headers.
std::string CompileDeck(const std::string& head) {
  return Compile(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" "
      "\"http://www.wapforum.org/DTD/wml_1.1.xml\">\n<wml><head>" +
      head + "</head><card id=\"a\"><p>x</p></card></wml>\n");
}

TEST_F(Local, CacheOperationDocumentsInvalidateObjectsAndServices) {
  std::string doc = Compile(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE co PUBLIC \"-//WAPFORUM//DTD CO 1.0//EN\" "
      "\"http://www.wapforum.org/DTD/co_1.0.dtd\">\n<co><invalidate-object uri=\"obj\"/>"
      "<invalidate-service uri=\"http://i.example/svc/?x=1\"/></co>\n");
  ASSERT_FALSE(doc.empty());
  Put("http://i.example/dir/obj", 10);
  Put("http://i.example/svc/a", 10);
  Put("http://i.example/svc/b", 10);
  Put("http://i.example/dir/keep", 10);
  // The page's address is the base for the relative "obj", which becomes /dir/obj. The service
  // address loses its query and takes both /svc/ entries along, leaving one of four.
  CacheOperationApply(reinterpret_cast<const uint8_t*>(doc.data()), static_cast<uint32_t>(doc.size()),
                      "http://i.example/dir/page");
  EXPECT_EQ(CacheEntryCount(), 1);
  EXPECT_NE(CacheFindUrl("http://i.example/dir/keep", 7), kNoCacheHandle);
  // A WML deck is not a cache operation: reported, nothing removed.
  std::string deck = CompileDeck("");
  size_t reports = rec.reports.size();
  CacheOperationApply(reinterpret_cast<const uint8_t*>(deck.data()), static_cast<uint32_t>(deck.size()), nullptr);
  EXPECT_GT(rec.reports.size(), reports);
  EXPECT_EQ(CacheEntryCount(), 1);
}

TEST_F(Local, ADecksHttpEquivCacheHeadersDecideItsStoring) {
  struct Case {
    const char* head;
    bool stored;
  } cases[] = {{"<meta http-equiv=\"Cache-Control\" content=\"no-store\"/>", false},
               {"<meta http-equiv=\"cache-control\" content=\"max-age=30\"/>", true},
               {"", true}};
  int k = 0;
  for (const Case& c : cases) {
    std::string deck = CompileDeck(c.head);
    ASSERT_FALSE(deck.empty()) << c.head;
    // Each case has its own URL, so none is answered from the copy an earlier case stored.
    std::string url = "http://w.example/deck" + std::to_string(k++);
    Submit(url.c_str());
    Answer(200, {{"Content-Type", "application/vnd.wap.wmlc"}}, deck);
    HZN32MID mid = MemNewStringMID(url.c_str());
    CacheHandle h = CacheFindUrl(url.c_str(), ReqDescHashParts(0, mid, kNoMID));
    HZN32MemDecUseCount(mid);
    EXPECT_EQ(h != kNoCacheHandle, c.stored) << c.head;
    // Picks out the max-age=30 case, where the lifetime must come from the deck, as the response
    // itself had no such header.
    if (h != kNoCacheHandle && std::strstr(c.head, "30") != nullptr) {
      EXPECT_EQ(CacheGetMaxAge(h), 30u);
    }
  }
}

}  // namespace

namespace {

TEST_F(Local, TheClockCountsSecondsWithAndWithoutTheDeviceTime) {
  uint32_t t0 = CacheNow();
  EXPECT_EQ(t0, gDeviceTime);
  // 400 ms do not make a full second; with the next 2600 ms exactly three have passed.
  gNow += 400;
  EXPECT_EQ(CacheNow(), t0);
  gNow += 2600;
  EXPECT_EQ(CacheNow(), t0 + 3);
  // A clock never set on a device without time: seconds since then, never back.
  CacheClockReset();
  uint32_t saved = gDeviceTime;
  gDeviceTime = 0;
  uint32_t last = CacheNow();
  for (int k = 0; k < 10; ++k) {
    gNow += 700;
    uint32_t now = CacheNow();
    EXPECT_GE(now, last);
    last = now;
  }
  // Ten steps of 700 ms make 7 seconds. Asking for 6 leaves room for a first reading that falls
  // within a second.
  EXPECT_GE(last, 6u);
  // Later tests start from this value, because SetUp does not restore it.
  gDeviceTime = saved;
}

}  // namespace
