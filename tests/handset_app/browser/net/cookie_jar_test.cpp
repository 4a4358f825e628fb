/*
 * Tests a cookie jar over two stores: a map in memory that can lose what was not committed, and
 * the kit's key store on a heap of its own. Cookies enter as Set-Cookie headers tied to a request,
 * are kept as keys and records in the store, and are read back through the Cookie header for a
 * request or by walking the jar. The jar asks a callback for the time, so last use and expiry
 * depend only on how a test moves its clock. A later browser session is another jar started over
 * the same store. Two tests without a jar check the encoding of keys and records.
 */
#include "handset_app/browser/net/cookie_jar.h"

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/store/store.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The store as a plain map, with the order keys were first stored.
class MemoryStore : public CookieStore {
 public:
  bool Get(const std::string& key, std::string* value) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    *value = it->second;
    return true;
  }
  void Set(const std::string& key, const std::string& value) override {
    // Storing a known key again keeps its place in the order, while a key that was deleted and
    // stored anew goes to the end.
    if (values_.count(key) == 0) order_.push_back(key);
    values_[key] = value;
  }
  void Delete(const std::string& key) override {
    values_.erase(key);
    std::erase(order_, key);
  }
  std::vector<std::string> Keys() const override { return order_; }
  bool Commit() override {
    ++commits;
    // Values and order are saved together, so that after Crash() the list of keys again agrees
    // with the map.
    committed_ = values_;
    committedOrder_ = order_;
    return true;
  }
  // What a crash leaves: the values as last committed.
  void Crash() {
    values_ = committed_;
    order_ = committedOrder_;
  }
  int commits = 0;

 private:
  std::map<std::string, std::string> committed_;
  std::vector<std::string> committedOrder_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> order_;
};

class Jar : public ::testing::Test {
 protected:
  Jar() : jar(store, [this] { return now; }) { jar.Start("on"); }
  CookieRequest Request(const std::string& host, const std::string& path = "/") {
    CookieRequest r;
    r.host = host;
    r.path = path;
    return r;
  }
  std::vector<std::string> Names(const std::string* domain = nullptr) {
    std::vector<std::string> names;
    jar.Iterate(domain, [&](const Cookie& c) {
      names.push_back(c.name);
      return CookieWalk::kRetain;
    });
    return names;
  }
  // Sets "name=value" from host at the current time, one second apart.
  bool Set(const std::string& host, const std::string& header) {
    // The clock moves before the cookie is set, so each cookie gets its own last-used time and the
    // order of eviction is never a tie. The result is false for a refused cookie and also for a
    // header that only deletes.
    ++now;
    return jar.SetFromHeader(header, false, Request(host)) == 1;
  }

  // The store and the clock are declared before the jar because the jar's construction and Start()
  // already use them; members are built in this order and destroyed in reverse.
  MemoryStore store;
  uint32_t now = 1700000000;
  CookieJar jar;
};

// A dot becomes "_", so "_" and "-" in a name must be escaped as "-" and their hex code: "my-host"
// is stored as "my-2Dhost". The leading dot is dropped from the key, which is why decoding takes
// it as a separate flag.
TEST(CookieKeys, DomainsEncodeAndDecode) {
  struct Case {
    const char* domain;
    const char* key;
  };
  for (const Case& c : {Case{".example.com", "cookie:example_com"}, Case{"www.my-host.test", "cookie:www_my-2Dhost_test"},
                        Case{"a_b.test", "cookie:a-5Fb_test"}, Case{"10.0.0.1", "cookie:10_0_0_1"}}) {
    EXPECT_EQ(CookieDomainKey(c.domain), c.key);
    const bool dot = c.domain[0] == '.';
    EXPECT_EQ(CookieDomainFromKey(c.key, dot), c.domain);
  }
  EXPECT_EQ(CookieDomainKey(""), "");
  EXPECT_EQ(CookieDomainKey("."), "");
  // 268 encoded bytes fit the 276 of a key; a '-' takes three.
  EXPECT_NE(CookieDomainKey(std::string(255, 'a')), "");
  // 90 dashes encode to 270 bytes, past the 268 that fit, while the 255 plain letters above stay
  // at 255. A domain too long gets an empty key, just as an empty one does.
  EXPECT_EQ(CookieDomainKey(std::string(90, '-')), "");
}

TEST(CookieKeys, RecordsRoundTripAndBadOnesAreRefused) {
  Cookie c;
  c.name = "id";
  c.value = "42";
  c.domain = ".example.com";
  c.path = "/a";
  c.kind = 2;
  c.version = 1;
  c.secure = true;
  c.expires = 0x12345678;
  const std::string record = CookieEncodeRecord(c);
  ASSERT_EQ(record.size(), 16u + 3 + 3 + 3 + 3);
  EXPECT_EQ(static_cast<uint8_t>(record[0]), 2 | 8 | 16);
  // The expiry is stored at offset 8 with its highest byte first, whatever the order of the
  // machine.
  EXPECT_EQ(record.substr(8, 4), std::string("\x12\x34\x56\x78"));
  Cookie back;
  bool dot = false;
  ASSERT_TRUE(CookieDecodeRecord(record, &back, &dot));
  EXPECT_TRUE(dot);
  EXPECT_EQ(back.name, "id");
  EXPECT_EQ(back.value, "42");
  EXPECT_EQ(back.path, "/a");
  EXPECT_EQ(back.expires, 0x12345678u);
  EXPECT_TRUE(back.secure);
  // 18 of the record's 28 bytes: the strings after the fixed part are cut off.
  EXPECT_FALSE(CookieDecodeRecord(record.substr(0, 18), &back, &dot));
  std::string longer = record;
  longer[7] = 100;  // a path length past the record
  EXPECT_FALSE(CookieDecodeRecord(longer, &back, &dot));
  // name 3 + value 3 + path 3 + 2 * 13 + 18, and 2 * 2 + 37 for sequence "1".
  c.sequence = "1";
  EXPECT_EQ(CookieGetStoredSize(c), 9u + 26 + 18 + 41);
}

TEST_F(Jar, ADomainKeepsTenCookiesAndLosesTheLeastRecentlyUsed) {
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Set("a.test", "c" + std::to_string(i) + "=v"));
  // c0 was used last of all: sent to a request now.
  ++now;
  // c0 was set first and would be the next to go; the touch makes c1 the oldest.
  jar.Iterate(nullptr, [&](const Cookie& c) {
    if (c.name == "c0") jar.Touch(c);
    return CookieWalk::kRetain;
  });
  ASSERT_TRUE(Set("a.test", "c10=v"));
  std::vector<std::string> names = Names();
  EXPECT_EQ(names.size(), 10u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "c1"), 0) << "the least recently used goes";
  EXPECT_EQ(std::count(names.begin(), names.end(), "c0"), 1);
  EXPECT_EQ(names.back(), "c10");
}

TEST_F(Jar, LimitsAsATable) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> sets;  // host, header
    std::vector<std::string> kept;
  };
  const std::string k1(1000, 'x');
  const std::string k3(3000, 'y');
  const std::string k29(2900, 'w');
  const std::string k4(4100, 'z');
  // Stored sizes: 1078 for a value of 1000 bytes, 2978 for 2900, 3078 for
  // 3000 (names of one letter, path "/", domain "a.test").
  const std::vector<Case> cases = {
      {"a cookie bigger than a domain holds is not kept", {{"a.test", "big=" + k4}}, {}},
      {"the domain's 4096 bytes evict the oldest", {{"a.test", "a=" + k1}, {"a.test", "b=" + k1}, {"a.test", "c=" + k29}},
       {"b", "c"}},
      {"evicted until the new one fits", {{"a.test", "a=" + k1}, {"a.test", "b=" + k1}, {"a.test", "c=" + k3}}, {"c"}},
      {"the jar's 8192 bytes evict the oldest of any domain",
       {{"a.test", "a=" + k3}, {"b.test", "b=" + k3}, {"c.test", "c=" + k3}},
       {"b", "c"}},
      {"the same name and path replace", {{"a.test", "a=1"}, {"a.test", "a=2"}}, {"a"}},
      {"another path is another cookie", {{"a.test", "a=1; path=/"}, {"a.test", "a=2; path=/x"}}, {"a", "a"}},
      {"an expired Set-Cookie deletes", {{"a.test", "a=1"}, {"a.test", "a=1; max-age=0"}}, {}},
      {"an expired Set-Cookie of another domain deletes nothing here",
       {{"a.test", "a=1"}, {"b.test", "a=1; max-age=0"}}, {"a"}},
  };
  // Two cookies of 1078 bytes and one of 2978 make 5134, over 4096; without "a" they are 4056 and
  // fit. With 3078 the last two still make 4156, so "b" goes too. Across domains three of 3078
  // make 9234, over 8192, and dropping one leaves 6156.
  for (const Case& c : cases) {
    jar.DeleteAll();
    // The result is not asserted, since some headers in the table are meant to be refused or to
    // delete. The clock moves after each one to keep the last-used times apart.
    for (const auto& [host, header] : c.sets) jar.SetFromHeader(header, false, Request(host)), ++now;
    EXPECT_EQ(Names(), c.kept) << c.what;
  }
}

TEST_F(Jar, ExpiredCookiesGoBeforeTheLeastRecentlyUsed) {
  ASSERT_TRUE(Set("a.test", "old=1"));
  ASSERT_TRUE(Set("a.test", "soon=1; max-age=5"));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(Set("a.test", "c" + std::to_string(i) + "=v"));
  now += 10;  // "soon" has expired
  ASSERT_TRUE(Set("a.test", "new=1"));
  std::vector<std::string> names = Names();
  EXPECT_EQ(names.size(), 10u);
  // "old" is the least recently used, yet it stays: the expired cookie has made the room for the
  // new one.
  EXPECT_EQ(names.front(), "old");
  EXPECT_EQ(std::count(names.begin(), names.end(), "soon"), 0);
}

TEST_F(Jar, SessionCookiesLiveForTheirSessionAndModesHold) {
  ASSERT_TRUE(Set("a.test", "s=1"));
  ASSERT_TRUE(Set("a.test", "p=1; max-age=3600"));
  EXPECT_EQ(jar.HeaderFor(Request("a.test")), "s=1; p=1");
  jar.Stop();
  EXPECT_GE(store.commits, 1);
  // A new browser session: the session cookie is dead.
  CookieJar next(store, [this] { return now; });
  next.Start("on");
  EXPECT_EQ(next.sessionId(), jar.sessionId() + 1);
  EXPECT_EQ(next.HeaderFor(Request("a.test")), "p=1");
  // Names() walks the first jar, which shares only the store with the new one, so "s" has been
  // deleted from the store and not merely left out of the header.
  EXPECT_EQ(Names(), std::vector<std::string>{"p"});
  // Off: nothing kept, nothing sent.
  CookieJar off(store, [this] { return now; });
  off.Start("off");
  EXPECT_EQ(off.SetFromHeader("q=1", false, Request("a.test")), 0);
  EXPECT_EQ(off.HeaderFor(Request("a.test")), "");
  // Session mode: the jar goes at the stop.
  CookieJar session(store, [this] { return now; });
  session.Start("session");
  EXPECT_EQ(session.SetFromHeader("q=1", false, Request("a.test")), 1);
  session.Stop();
  // The stop in session mode empties the whole store, including "p", which an earlier jar had put
  // there.
  EXPECT_TRUE(Names().empty());
}

// Each change is written out at once: a crash of the browser before its
// stop keeps a new cookie and a deletion.
TEST_F(Jar, ChangesOutliveACrashBeforeTheStop) {
  // max-age matters here: a session cookie would be gone in the next jar even if it had been
  // written out.
  ASSERT_TRUE(Set("a.test", "p=1; max-age=3600"));
  ASSERT_TRUE(Set("a.test", "q=1; max-age=3600"));
  store.Crash();
  CookieJar next(store, [this] { return now; });
  next.Start("on");
  EXPECT_EQ(next.HeaderFor(Request("a.test")), "p=1; q=1");
  // A deletion returns 0, as a refusal does, but it is committed: after the crash "p" stays away.
  EXPECT_EQ(next.SetFromHeader("p=1; max-age=0", false, Request("a.test")), 0);
  store.Crash();
  CookieJar third(store, [this] { return now; });
  third.Start("on");
  EXPECT_EQ(third.HeaderFor(Request("a.test")), "q=1");
  // A refused cookie changes nothing and writes nothing.
  const int commits = store.commits;
  EXPECT_EQ(third.SetFromHeader("x=1; domain=other.test", false, Request("a.test")), 0);
  EXPECT_EQ(store.commits, commits);
}

TEST_F(Jar, CookiesBelongToTheRequestThatSetThem) {
  ASSERT_TRUE(Set("www.shop.test", "cart=3; path=/store"));
  EXPECT_FALSE(Set("www.shop.test", "x=1; domain=other.test"));
  EXPECT_EQ(jar.HeaderFor(Request("www.shop.test", "/store/item")), "cart=3");
  EXPECT_EQ(jar.HeaderFor(Request("www.shop.test", "/")), "");
  EXPECT_EQ(jar.HeaderFor(Request("other.test", "/store")), "");
  // Touching on each send keeps a used cookie from eviction.
  uint32_t used = 0;
  jar.Iterate(nullptr, [&](const Cookie& c) {
    used = c.lastUsed;
    return CookieWalk::kRetain;
  });
  // The refused Set above moved the clock one second past the time "cart" was set, so this
  // equality can only come from HeaderFor touching the cookie.
  EXPECT_EQ(used, now);
}

TEST_F(Jar, WalksStopAndDeleteAsTheCallbackSays) {
  for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(Set("a.test", std::string(n) + "=1"));
  ASSERT_TRUE(Set("b.test", "d=1"));
  const std::string a = "a.test";
  EXPECT_EQ(jar.Iterate(&a, [](const Cookie& c) { return c.name == "b" ? CookieWalk::kDeleteStop : CookieWalk::kRetain; }),
            1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c", "d"}));
  // The callback stops at the first cookie and the result is 2, so the number returned is not a
  // count of the cookies seen.
  EXPECT_EQ(jar.Iterate(nullptr, [](const Cookie&) { return CookieWalk::kRetainStop; }), 2);
}

}  // namespace

// ---- Over the kit's key store ----

namespace {

class KitJar : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    browser_early_globals.apiDepth = 1;
    // 65536 words of four bytes are the 256 KiB handed to MemCreateHeap. The vector is a member so
    // that the memory outlives StoreShutdown in TearDown.
    heap.assign(256 * 1024 / 4, 0);
    MemCreateHeap(heap.data(), 256 * 1024);
    StoreInit();
  }
  void TearDown() override {
    StoreShutdown();
    BrowserEarlyGlobalsClear();
  }
  std::vector<uint32_t> heap;
};

TEST_F(KitJar, CookiesLiveInTheCookieStoreOfTheSettingsTree) {
  CookieStore& store = KitCookieStore();
  uint32_t now = 1000;
  CookieJar jar(store, [&] { return now; });
  jar.Start("on");
  CookieRequest a;
  a.host = "www.a.test";
  a.path = "/";
  CookieRequest b = a;
  b.host = "b.test";
  EXPECT_EQ(jar.SetFromHeader("x=1", false, a), 1);
  EXPECT_EQ(jar.SetFromHeader("y=2", false, a), 1);
  EXPECT_EQ(jar.SetFromHeader("z=3; max-age=60", false, b), 1);
  std::string bytes;
  // Keys are built from the encoded domain, the cookie's sequence number and a field name. The
  // numbers run through all domains: "x" and "y" take 1 and 2, and "z" of the other host takes 3.
  ASSERT_TRUE(store.Get("cookie:www_a_test..1.cookie", &bytes));
  ASSERT_TRUE(store.Get("cookie:b_test..3.last_used", &bytes));
  // The clock's 1000 is 0x03e8, in four bytes with the highest first. The explicit length is
  // needed because the string begins with zero bytes.
  EXPECT_EQ(bytes, std::string("\0\0\x03\xe8", 4));
  ASSERT_TRUE(store.Get("cookie:sequence", &bytes));
  // The stored sequence is the next one to give out: 4 after three cookies.
  EXPECT_EQ(bytes, std::string("\0\0\0\x04", 4));
  EXPECT_EQ(jar.HeaderFor(a), "x=1; y=2");
  EXPECT_EQ(jar.HeaderFor(b), "z=3");
  EXPECT_EQ(jar.Iterate(nullptr, [](const Cookie&) { return CookieWalk::kRetain; }), 3);
  jar.DeleteAll();
  // The sequence key goes along with the cookies, so nothing is left in the store.
  EXPECT_TRUE(store.Keys().empty());
}

}  // namespace
