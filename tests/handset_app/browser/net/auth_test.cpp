// The credential wallet over the kit's key store, the status messages, the
// password page's variables, and Basic and Digest answers taken to a real
// lighttpd with mod_auth (tools/web-peers).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/net/auth_answer.h"
#include "handset_app/browser/net/auth_prompts.h"
#include "handset_app/browser/net/auth_wallet.h"
#include "handset_app/browser/net/request_action.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/net/retry_pages.h"
#include "tests/support/web_peers.h"

using namespace reqman;

namespace {

constexpr const char* kPeers = "127.0.0.236";

std::string Take(HZN32MID mid) {
  std::string out = mid == kNoMID ? "" : static_cast<const char*>(HZN32GetMIDData(mid));
  HZN32MemDecUseCount(mid);
  return out;
}

HZN32MID Text(const std::string& s) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(s.size() + 1), 0);
  std::memcpy(HZN32GetMIDData(mid), s.c_str(), s.size() + 1);
  return mid;
}

class KitHeap : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    browser_early_globals.apiDepth = 1;
    heap.assign(512 * 1024 / 4, 0);
    MemCreateHeap(heap.data(), 512 * 1024);
    StoreInit();
    AuthWalletInit();
  }
  void TearDown() override {
    StoreShutdown();
    BrowserEarlyGlobalsClear();
  }
  // Finds and returns "user/password", or "" when not found.
  static std::string Find(const char* host, const char* path, char kind, const char* realm) {
    HZN32MID user = kNoMID;
    HZN32MID password = kNoMID;
    if (AuthWalletFind(host, path, kind, realm, &user, &password) == 0) return "";
    return Take(user) + "/" + Take(password);
  }
  // Every stored value of the wallet, as one text.
  static std::string StoredBytes() {
    std::string all;
    for (const std::string& key : StoreKeyNames("auth")) {
      HZN32MID v = StoreKeyGet(kNoMID, "%s", key.c_str());
      all += key + "=" + std::string(static_cast<const char*>(HZN32GetMIDData(v)), HZN32GetMIDSize(v)) + "\n";
      HZN32MemDecUseCount(v);
    }
    return all;
  }
  std::vector<uint32_t> heap;
};

// ---- Wallet ----

using Wallet = KitHeap;

TEST_F(Wallet, BasicMatchesHostAndRealmExactlyDigestIgnoresCase) {
  AuthWalletStore("Host", nullptr, "Realm", "ann", "pw-basic", kAuthBasic);
  AuthWalletStore("Host", nullptr, "Realm", "bob", "pw-digest", kAuthDigest);
  EXPECT_EQ(Find("Host", nullptr, 'B', "Realm"), "ann/pw-basic");
  EXPECT_EQ(Find("host", nullptr, 'B', "Realm"), "");
  EXPECT_EQ(Find("Host", nullptr, 'B', "realm"), "");
  EXPECT_EQ(Find("host", "/x", 'D', "REALM"), "bob/pw-digest");
  EXPECT_EQ(Find("Host", nullptr, 'C', "Realm"), "");  // a proxy kind is another kind
  EXPECT_EQ(AuthWalletCount(), 2);
}

TEST_F(Wallet, PasswordsAreNotStoredInTheClear) {
  AuthWalletStore("h:80", nullptr, "r", "ann", "s3cret-Password", kAuthBasic);
  std::string stored = StoredBytes();
  EXPECT_NE(stored.find("auth:entry..0.username=ann"), std::string::npos);
  EXPECT_EQ(stored.find("s3cret-Password"), std::string::npos);
  EXPECT_EQ(Find("h:80", nullptr, 'B', "r"), "ann/s3cret-Password");
  // A sealed password moved to another entry does not open there.
  AuthWalletStore("other:80", nullptr, "r", "eve", "x", kAuthBasic);
  HZN32MID sealed = StoreKeyGet(kNoMID, "auth:entry..0.password");
  StoreKeySet(kNoMID, sealed, "auth:entry..1.password");
  HZN32MemDecUseCount(sealed);
  EXPECT_EQ(Find("other:80", nullptr, 'B', "r"), "");
}

TEST_F(Wallet, DigestPathListsAnswerBelowTheirPathsOnTheirHostOnly) {
  AuthWalletStore("h.test", "/a http://h.test/b", "r", "ann", "pw", kAuthDigest);
  struct Case {
    const char* host;
    const char* path;
    bool found;
  } cases[] = {{"h.test", "/a/x", true}, {"H.TEST", "/b", true},   {"h.test", "/c", false},
               {"g.test", "/a", false},  {"h.test", "/", false},   {"h.test", "/A/page", true}};
  for (const Case& c : cases) EXPECT_EQ(!Find(c.host, c.path, 'D', "R").empty(), c.found) << c.host << c.path;
}

TEST_F(Wallet, AnEleventhRealmReplacesTheLeastRecentlyUsedAndANewPasswordReplacesInPlace) {
  for (int i = 0; i < kWalletMaxEntries; ++i) {
    AuthWalletStore("h", nullptr, ("realm" + std::to_string(i)).c_str(), "u", "p", kAuthBasic);
  }
  // Touch all but realm3, then make it the oldest.
  for (int i = 0; i < kWalletMaxEntries; ++i) {
    if (i == 3) continue;
    HZN32MID stamp = Text("100");
    StoreKeySet(kNoMID, stamp, "auth:entry..%d.timestamp", i);
    HZN32MemDecUseCount(stamp);
  }
  HZN32MID old = Text("7");
  StoreKeySet(kNoMID, old, "auth:entry..3.timestamp");
  HZN32MemDecUseCount(old);
  AuthWalletStore("h", nullptr, "realm10", "u", "p10", kAuthBasic);
  EXPECT_EQ(AuthWalletCount(), kWalletMaxEntries);
  EXPECT_EQ(Find("h", nullptr, 'B', "realm3"), "");
  EXPECT_EQ(Find("h", nullptr, 'B', "realm10"), "u/p10");
  EXPECT_EQ(Take(StoreKeyGet(kNoMID, "auth:entry..3.realm")), "realm10");
  AuthWalletStore("h", nullptr, "realm5", "u2", "new", kAuthBasic);
  EXPECT_EQ(AuthWalletCount(), kWalletMaxEntries);
  EXPECT_EQ(Find("h", nullptr, 'B', "realm5"), "u2/new");
  EXPECT_EQ(Take(StoreKeyGet(kNoMID, "auth:entry..5.username")), "u2");
}

TEST_F(Wallet, TheLastEntryIsForgottenOrConfirmedAndGapsAreRefilled) {
  AuthWalletStore("a", nullptr, "r", "u", "p", kAuthBasic);
  AuthWalletStore("b", nullptr, "r", "u", "p", kAuthBasic);
  AuthWalletStore("c", nullptr, "r", "u", "p", kAuthBasic);
  AuthWalletForgetLast();
  AuthWalletConfirmLast();  // nothing left to confirm
  EXPECT_EQ(AuthWalletCount(), 2);
  EXPECT_EQ(Find("c", nullptr, 'B', "r"), "");
  AuthWalletStore("d", nullptr, "r", "u", "p", kAuthBasic);
  AuthWalletConfirmLast();
  AuthWalletForgetLast();  // confirmed: stays
  EXPECT_EQ(Find("d", nullptr, 'B', "r"), "u/p");
  // Forgetting the middle entry leaves a gap the next store fills, keeping
  // the entry after it.
  AuthWalletStore("b", nullptr, "r", "u", "p2", kAuthBasic);
  AuthWalletForgetLast();
  AuthWalletStore("e", nullptr, "r", "u", "p", kAuthBasic);
  EXPECT_EQ(Find("d", nullptr, 'B', "r"), "u/p");
  EXPECT_EQ(Find("e", nullptr, 'B', "r"), "u/p");
  EXPECT_EQ(AuthWalletCount(), 3);
}

TEST_F(Wallet, DisablingAndEnablingLeavesItEmpty) {
  AuthWalletStore("a", nullptr, "r", "u", "p", kAuthBasic);
  AuthWalletEnable(0);
  EXPECT_EQ(AuthWalletIsEnabled(), 0);
  EXPECT_EQ(Take(StoreKeyGet(kNoMID, "auth:enabled")), "0");
  AuthSaveCredentials("http://a/", nullptr, "r", kAuthBasic, "u", "p");
  EXPECT_EQ(AuthWalletCount(), 0);
  AuthWalletEnable(1);
  EXPECT_EQ(AuthWalletIsEnabled(), 1);
  EXPECT_EQ(AuthWalletCount(), 0);
  EXPECT_EQ(Find("a", nullptr, 'B', "r"), "");
}

// ---- Messages and the password page ----

using Prompts = KitHeap;

TEST_F(Prompts, StatusesMapToTheirMessages) {
  struct Case {
    uint32_t status;
    uint16_t resource;
    const char* text;
  } cases[] = {
      {1, 7714, "Network error"},
      {8, 7719, "Error: Cannot resolve hostname"},
      {33, 7735, "Security Error: Could not decrypt server certificate"},
      {41, 19465, "Item not found"},
      {401, 7761, "HTTP Error: 401 Unauthorized"},
      {417, 7777, "HTTP Error: 417 Expectation Failed"},
      {505, 7797, "HTTP Error: 505 HTTP Version"},
      {55, 32677, ""},
      {4, 7714, "Network error"},
      {999, 7714, "Network error"},
      {1000, 7714, "Network error"},
      {(20784u << 16) | 0x8000u, 20784, "Authentication failed for "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusToMessageId(c.status), c.resource) << c.status;
    EXPECT_EQ(MessageTextOf(StatusToMessageId(c.status)), c.text) << c.status;
  }
}

TEST_F(Prompts, PasswordPageVariablesComeFromTheChallenge) {
  PageVars vars;
  ASSERT_TRUE(PasswordPageVars("Basic realm=\"lab\"", false, &vars));
  EXPECT_EQ(vars, (PageVars{{"descriptor", "B"},
                            {"realm", "lab"},
                            {"realmprefix", "Authentication required for "},
                            {"realmsuffix", "."}}));
  ASSERT_TRUE(PasswordPageVars("Digest realm=\"lab\", nonce=\"n1\", opaque=\"o\", qop=\"auth,auth-int\", "
                               "algorithm=SHA-1, domain=\"/a /b\"",
                               true, &vars));
  EXPECT_EQ(vars, (PageVars{{"descriptor", "D"},
                            {"realm", "lab"},
                            {"domain", "/a /b"},
                            {"nonce", "n1"},
                            {"opaque", "o"},
                            {"alg", "SHA-1"},
                            {"qop", "3"},
                            {"realmprefix", "Authentication failed for "},
                            {"realmsuffix", ". Retry?"}}));
  for (const char* bad : {"", "Basic", "Digest realm=\"x\"", "Negotiate abc", "Digest nonce=\"n\"", "Basic realm=\"x",
                          "Digest realm=\"x\", nonce=\"n\", algorithm=MD5-sess"}) {
    EXPECT_FALSE(PasswordPageVars(bad, false, &vars)) << bad;
  }
}

// ---- Answers checked by lighttpd ----

// One HTTP/1.0 exchange with the peers' web server: the status and the
// response's headers.
int Fetch(const std::string& path, const std::string& authorization, std::string* challenge, uint16_t port = 8080,
          const std::string& proxyAuthorization = "") {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, kPeers, &a.sin_addr);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  std::string target = port == 8080 ? path : std::string("http://") + kPeers + ":8080" + path;
  std::string request = "GET " + target + " HTTP/1.0\r\nHost: " + kPeers + ":8080\r\n";
  if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
  if (!proxyAuthorization.empty()) request += "Proxy-Authorization: " + proxyAuthorization + "\r\n";
  request += "\r\n";
  send(s, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[2048];
  for (;;) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) break;
    ssize_t n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(s);
  if (answer.compare(0, 9, "HTTP/1.0 ") != 0 && answer.compare(0, 9, "HTTP/1.1 ") != 0) return -1;
  if (challenge != nullptr) {
    challenge->clear();
    std::string name = port == 8080 ? "\r\nWWW-Authenticate: " : "\r\nProxy-Authenticate: ";
    size_t at = answer.find(name);
    if (at != std::string::npos) {
      size_t start = at + name.size();
      *challenge = answer.substr(start, answer.find("\r\n", start) - start);
    }
  }
  return std::stoi(answer.substr(9, 3));
}

class AuthPeers : public KitHeap {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(peers_.Start(HANDSET_SOURCE_DIR, kPeers, "auth_peers")) << peers_.Output();
    std::ifstream f(peers_.state() + "/password");
    std::getline(f, password_);
  }
  static void TearDownTestSuite() { peers_.Stop(); }

  // An action for a URL of the peers, with an empty header list.
  static HZN32MID NewAction(const std::string& path) {
    Action d{};
    d.request.urlMID = Text(std::string("http://") + kPeers + ":8080" + path);
    d.request.headerMID = HeaderListNew();
    d.request.requestType = kRequestGet;
    d.workMID = ReqDataNew();
    d.workRelease = ReqDataRelease;
    return ActionFromDesc(d);  // takes the description's uses
  }
  static std::string Header(HZN32MID action, const char* name) {
    std::string v;
    HeaderListGet(ActionRec(action)->request.headerMID, name, &v);
    return v;
  }
  // The 401 response's headers as the request manager gets them.
  static HZN32MID ChallengeHeaders(const std::string& path) {
    std::string challenge;
    EXPECT_EQ(Fetch(path, "", &challenge), 401);
    return HeaderListSet(kNoMID, "WWW-Authenticate", challenge.c_str());
  }

  static handset_testing::WebPeers peers_;
  static std::string password_;
};
handset_testing::WebPeers AuthPeers::peers_;
std::string AuthPeers::password_;

TEST_F(AuthPeers, BasicAndDigestAnswersAreAccepted) {
  ASSERT_FALSE(password_.empty());
  std::string challenge;
  ASSERT_EQ(Fetch("/basic/", "", &challenge), 401);
  EXPECT_EQ(Fetch("/basic/", AuthBasicValue("tester", password_.c_str()), nullptr), 200);
  EXPECT_EQ(Fetch("/basic/", AuthBasicValue("tester", "wrong"), nullptr), 401);
  ASSERT_EQ(Fetch("/digest/", "", &challenge), 401);
  HZN32MID c = AuthChallengeParse(challenge.c_str());
  ASSERT_NE(c, kNoMID) << challenge;
  ASSERT_EQ(AuthChallengeRec(c)->scheme, kAuthSchemeDigest);
  std::string first = AuthDigestValue(c, "GET", "/digest/", "", "tester", password_.c_str());
  EXPECT_EQ(Fetch("/digest/", first, nullptr), 200) << first;
  EXPECT_NE(first.find(",qop=auth,nc=00000001"), std::string::npos) << first;
  std::string second = AuthDigestValue(c, "GET", "/digest/", "", "tester", password_.c_str());
  EXPECT_NE(second.find(",nc=00000002"), std::string::npos) << second;
  EXPECT_EQ(Fetch("/digest/", AuthDigestValue(c, "GET", "/digest/", "", "tester", "wrong"), nullptr), 401);
  // A value that would break the header's quoting gives no answer.
  EXPECT_EQ(AuthDigestValue(c, "GET", "/digest/", "", "tes\"ter", password_.c_str()), "");
  EXPECT_EQ(AuthBasicValue("tester\r\nX-Evil: 1", "p"), "");
  AuthChallengeFree(c);
}

TEST_F(AuthPeers, TheWalletAnswersPerRealmAndHost) {
  std::string netloc = std::string(kPeers) + ":8080";
  AuthWalletStore(netloc.c_str(), nullptr, "handset-lab", "tester", password_.c_str(), kAuthDigest);
  AuthWalletStore(netloc.c_str(), nullptr, "handset-lab", "tester", password_.c_str(), kAuthBasic);
  AuthWalletStore("127.0.0.1:8080", nullptr, "other", "tester", "nope", kAuthDigest);
  for (const char* path : {"/digest/", "/basic/"}) {
    HZN32MID action = NewAction(path);
    HZN32MID headers = ChallengeHeaders(path);
    ASSERT_EQ(AuthAnswerChallenge(action, headers, 0), 1) << path;
    EXPECT_EQ(Fetch(path, Header(action, "Authorization"), nullptr), 200) << path;
    // Once answered the request keeps its Authorization: no second answer.
    EXPECT_EQ(AuthAnswerChallenge(action, headers, 0), 0);
    HZN32MemDecUseCount(headers);
    ActionDecUseCount(action);
  }
  // Another host's action finds nothing for the realm.
  AuthWalletClear();
  AuthWalletStore("127.0.0.1:8080", nullptr, "handset-lab", "tester", password_.c_str(), kAuthDigest);
  HZN32MID action = NewAction("/digest/");
  HZN32MID headers = ChallengeHeaders("/digest/");
  EXPECT_EQ(AuthAnswerChallenge(action, headers, 0), 0);
  EXPECT_EQ(Header(action, "Authorization"), "");
  HZN32MemDecUseCount(headers);
  ActionDecUseCount(action);
}

TEST_F(AuthPeers, AWrongPasswordIsTriedOnceThenForgotten) {
  AuthSaveCredentials((std::string("http://") + kPeers + ":8080/digest/").c_str(), nullptr, "handset-lab",
                      kAuthDigest, "tester", "wrong");
  HZN32MID action = NewAction("/digest/");
  HZN32MID headers = ChallengeHeaders("/digest/");
  ASSERT_EQ(AuthAnswerChallenge(action, headers, 0), 1);
  std::string challenge;
  EXPECT_EQ(Fetch("/digest/", Header(action, "Authorization"), &challenge), 401);
  // The retried request already carried credentials: refused, and the
  // credentials just stored are dropped.
  HZN32MID again = HeaderListSet(kNoMID, "WWW-Authenticate", challenge.c_str());
  EXPECT_EQ(AuthAnswerChallenge(action, again, 0), 0);
  AuthWalletForgetLast();
  EXPECT_EQ(AuthWalletCount(), 0);
  HZN32MemDecUseCount(again);
  HZN32MemDecUseCount(headers);
  ActionDecUseCount(action);
}

TEST_F(AuthPeers, TheUsersAnswerIsSentAndStoredUnderItsKind) {
  HZN32MID action = NewAction("/digest/");
  std::string challenge;
  ASSERT_EQ(Fetch("/digest/", "", &challenge), 401);
  PageVars vars;
  ASSERT_TRUE(PasswordPageVars(challenge.c_str(), false, &vars));
  auto var = [&](const char* name) -> const char* {
    for (const auto& v : vars) {
      if (v.first == name) return v.second.c_str();
    }
    return nullptr;
  };
  HZN32MID c = AuthChallengeFromVars(var("descriptor"), var("realm"), var("domain"), var("nonce"), var("opaque"),
                                     var("alg"), var("qop"));
  ActionWork(action)->status = 401;
  AuthAnswerFromUser(action, c, var("descriptor")[0], var("realm"), "tester", password_.c_str());
  EXPECT_EQ(Fetch("/digest/", Header(action, "Authorization"), nullptr), 200);
  EXPECT_EQ(Take(StoreKeyGet(kNoMID, "auth:entry..0.descriptor")), "D");
  // The same answer to a proxy's 407 is stored as the proxy kind.
  ActionWork(action)->status = 407;
  AuthAnswerFromUser(action, c, 'D', "proxy-realm", "tester", "pw");
  EXPECT_NE(Header(action, "Proxy-Authorization").find("Digest username=\"tester\""), std::string::npos);
  EXPECT_EQ(Take(StoreKeyGet(kNoMID, "auth:entry..1.descriptor")), "E");
  AuthChallengeFree(c);
  ActionDecUseCount(action);
}

// A proxy whose stored challenge and credentials are the test's.
struct AuthProxy {
  static HZN32MID& Challenge() {
    static HZN32MID c = kNoMID;
    return c;
  }
  static std::string& User() {
    static std::string u;
    return u;
  }
  static std::string& Password() {
    static std::string p;
    return p;
  }
  static std::vector<HZN32MID>& Set() {
    static std::vector<HZN32MID> s;
    return s;
  }
  static const IProxyOps* Ops() {
    static const IProxyOps ops = [] {
      IProxyOps o{};
      o.GetAuth = [](IProxy*, HZN32MID* challenge, HZN32MID* user, HZN32MID* password) {
        *challenge = Challenge();
        *user = User().empty() ? kNoMID : Text(User());
        *password = Password().empty() ? kNoMID : Text(Password());
      };
      o.SetAuth = [](IProxy*, HZN32MID value) {
        Set().push_back(value);
        return 1;
      };
      o.GetParamMID = [](IProxy*, int number, HZN32MID* out) {
        *out = number == 0 ? Text(User()) : number == 3 ? Text("start-user") : number == 4 ? Text("start-pw") : kNoMID;
        return *out != kNoMID ? 1 : 0;
      };
      o.Destroy = [](IProxy* p) { ProxyCommonRelease(p); };
      return o;
    }();
    return &ops;
  }
};

TEST_F(AuthPeers, ProxyAuthorizationIsAcceptedByTheProxy) {
  ProxyModuleInit();
  IProxy* proxy = ProxyCreate(kProxyHttp, AuthProxy::Ops());
  ASSERT_NE(proxy, nullptr);
  std::string challenge;
  ASSERT_EQ(Fetch("/index.wml", "", &challenge, 8889), 407);
  AuthProxy::Challenge() = AuthChallengeParse(challenge.c_str());
  ASSERT_NE(AuthProxy::Challenge(), kNoMID) << challenge;
  AuthProxy::User() = "tester";
  AuthProxy::Password() = password_;
  std::string value = Take(ReqProxyAuthorization(proxy, "GET", "/index.wml"));
  EXPECT_EQ(value.rfind("Basic ", 0), 0u);
  EXPECT_EQ(Fetch("/index.wml", "", nullptr, 8889, value), 200);
  AuthProxy::Password() = "wrong";
  // tinyproxy refuses wrong credentials with a 401.
  EXPECT_EQ(Fetch("/index.wml", "", nullptr, 8889, Take(ReqProxyAuthorization(proxy, "GET", "/index.wml"))), 401);
  // No user name: no answer.
  AuthProxy::User().clear();
  EXPECT_EQ(ReqProxyAuthorization(proxy, "GET", "/"), kNoMID);
  // A Digest challenge is answered with the counted nonce.
  AuthChallengeFree(AuthProxy::Challenge());
  AuthProxy::Challenge() = AuthChallengeParse("Digest realm=\"p\", nonce=\"n\", qop=\"auth\", opaque=\"op\"");
  AuthProxy::User() = "u";
  value = Take(ReqProxyAuthorization(proxy, "GET", "http://x/"));
  EXPECT_EQ(value.rfind("Digest username=\"u\",realm=\"p\",nonce=\"n\",uri=\"http://x/\",response=\"", 0), 0u) << value;
  EXPECT_NE(value.find("\",algorithm=\"MD5\",opaque=\"op\",cnonce=\""), std::string::npos) << value;
  EXPECT_NE(value.find("\",qop=auth,nc=00000001"), std::string::npos) << value;
  // Every proxy forgets its challenge.
  ReqClearProxyChallenges();
  EXPECT_EQ(AuthProxy::Set(), std::vector<HZN32MID>{kNoMID});
  AuthChallengeFree(AuthProxy::Challenge());
  AuthProxy::Challenge() = kNoMID;
  IProxyDecRefCnt(proxy);
  ProxyShutdown();
}

TEST_F(AuthPeers, StartPageCredentialsGoWithTheStartPageOnly) {
  ProxyModuleInit();
  IProxy* proxy = ProxyCreate(kProxyHttp, AuthProxy::Ops());
  ASSERT_NE(proxy, nullptr);
  struct Case {
    const char* start;
    const char* url;
    bool sent;
  } cases[] = {
      {"//portal.test/home", "http://portal.test/home", true},
      {"//portal.test/home", "https://portal.test/home", true},
      {"//portal.test/home", "ftp://portal.test/home", false},
      {"//portal.test/home", "http://portal.test/other", false},
      {"http://portal.test/home", "http://portal.test/home", true},
      {"http://portal.test/home", "https://portal.test/home", false},
  };
  for (const Case& c : cases) {
    AuthProxy::User() = c.start;  // parameter 0 of the test proxy
    Action d{};
    d.proxy = proxy;
    d.request.urlMID = Text(c.url);
    d.document.responseUriMID = Text(c.url);
    HZN32MID action = ActionFromDesc(d);
    ActionStartPageCredentials(action);
    std::string v;
    bool sent = HeaderListGetId(ActionRec(action)->request.headerMID, kHeaderAuthorization, &v);
    EXPECT_EQ(sent, c.sent) << c.start << " " << c.url;
    if (sent) {
      EXPECT_EQ(v, AuthBasicValue("start-user", "start-pw"));
    }
    ActionRec(action)->proxy = nullptr;
    ActionDecUseCount(action);
  }
  AuthProxy::User().clear();
  IProxyDecRefCnt(proxy);
  ProxyShutdown();
}

TEST_F(Prompts, LeavingTheSecureAreaIsConfirmedOnlyWhenTheSettingIsOn) {
  static int promptOn = 1;
  BrowserNeighbours n;
  n.NavSecurityPromptOn = [] { return promptOn; };
  browser_InstallNeighbours(n);
  struct Case {
    const char* previous;
    const char* next;
    uint8_t flags;
    int on;
    int prompt;
  } cases[] = {
      {"https://a/", "http://b/", kNavRequestP, 1, 1},   {"HTTPS://a/", "http://b/", kNavRequestP, 1, 1},
      {"proxys://a/", "http://b/", kNavRequestP, 1, 1},  {"https://a/", "http://b/", kNavRequestP, 0, 0},
      {"https://a/", "https://b/", kNavRequestP, 1, 0},  {"http://a/", "http://b/", kNavRequestP, 1, 0},
      {"https://a/", "http://b/", 0, 1, 0},
  };
  for (const Case& c : cases) {
    promptOn = c.on;
    Action d{};
    d.request.urlMID = Text(c.next);
    d.control.flags1 = c.flags;
    HZN32MID action = ActionFromDesc(d);
    HZN32MID previous = Text(c.previous);
    EXPECT_EQ(ReqNeedsSecurePrompt(action, previous), c.prompt) << c.previous << " " << c.next << " " << c.on;
    HZN32MemDecUseCount(previous);
    ActionDecUseCount(action);
  }
  browser_InstallNeighbours(BrowserNeighbours());
}

// The pages a failed navigation gets, recorded.
struct Pages {
  std::vector<std::string> log;
  static Pages& Get() {
    static Pages p;
    return p;
  }
};

class RetryPages : public KitHeap {
 protected:
  void SetUp() override {
    KitHeap::SetUp();
    Pages::Get() = Pages();
    RetryPageNeighbours n;
    n.OpenBuiltinPage = [](HZN32MID, const char* url, uint16_t deck, const char* card, const PageVars& vars) {
      std::string line = std::string(url) + " " + std::to_string(deck) + " " + (card != nullptr ? card : "-");
      for (const auto& v : vars) line += " " + v.first + "=" + v.second;
      Pages::Get().log.push_back(line);
      return 1;
    };
    n.EndPageGroup = [] { Pages::Get().log.push_back("end group"); };
    n.GoToUrl = [](const char* url) { Pages::Get().log.push_back(std::string("go ") + url); };
    n.GoInCurrent = [](const char* url) { Pages::Get().log.push_back(std::string("here ") + url); };
    RetryPagesInstallNeighbours(n);
  }
  void TearDown() override {
    RetryPagesInstallNeighbours(RetryPageNeighbours());
    KitHeap::TearDown();
  }
  static HZN32MID NavAction(const char* url, bool authorized) {
    Action d{};
    d.request.urlMID = Text(url);
    d.request.headerMID = authorized ? HeaderListSet(kNoMID, "Authorization", "Basic eDp5") : kNoMID;
    d.control.flags1 = kNavRequestP;
    return ActionFromDesc(d);
  }
};

TEST_F(RetryPages, EachFailureGetsItsPageAndCard) {
  struct Case {
    uint32_t status;
    const char* challenge;
    bool authorized;
    std::vector<std::string> log;
  } cases[] = {
      {4, nullptr, false, {"end group", "go internal:home-edit"}},
      {41, nullptr, false, {"end group", "internal:error-noresp 20480 cancel e=Item not found"}},
      {9, nullptr, false, {"end group", "internal:error-noresp 20480 prompt e=Circuit is down. Start data call?"}},
      {502, nullptr, false, {"end group", "internal:error-noresp 20480 - e=HTTP Error: 502 Bad Gateway"}},
      {401, nullptr, false, {"end group", "internal:error-noresp 20480 - e=HTTP Error: 401 Unauthorized"}},
      {401, "Digest bad", false, {"end group", "internal:error-noresp 20480 - e=HTTP Error: 401 Unauthorized"}},
      {401,
       "Basic realm=\"lab\"",
       true,
       {"end group", "internal:password 20497 card2 descriptor=B realm=lab realmprefix=Authentication failed for  "
                     "realmsuffix=. Retry?"}},
      {302,
       nullptr,
       false,
       {"end group", "internal:error-noresp 20480 prompt e=Entering a non-secure area. OK?"}},
      {kStatusCancelled, nullptr, false, {}},
  };
  for (const Case& c : cases) {
    Pages::Get().log.clear();
    HZN32MID action = NavAction("http://plain.test/", c.authorized);
    HZN32MID headers = c.challenge != nullptr ? HeaderListSet(kNoMID, "WWW-Authenticate", c.challenge) : kNoMID;
    int shown = ReqRetryHandler(action, c.status, headers);
    EXPECT_EQ(shown, c.log.empty() ? 0 : 1) << c.status;
    if (shown == 0) HZN32MemDecUseCount(headers);
    EXPECT_EQ(Pages::Get().log, c.log) << c.status;
    ActionDecUseCount(action);
  }
}

TEST_F(RetryPages, TheOperatorsCheckTheirArgument) {
  EXPECT_EQ(ReqManOpRetry("x"), 1);
  EXPECT_EQ(ReqManOpCancel(""), 1);
  EXPECT_EQ(ReqManOpRetry("1"), 0);  // no waiting action
  EXPECT_EQ(ReqManOpCancel("1"), 0);
  EXPECT_EQ(Pages::Get().log, std::vector<std::string>{"here internal:main-menu"});
}

}  // namespace
