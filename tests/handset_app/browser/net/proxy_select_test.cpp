// Proxy and bearer selection over provisioned settings: which routes a
// request gets, in which order and with which scores; reuse, the network
// list, access-point validity, the unprovisioned path.
#include "handset_app/browser/net/proxy_select.h"

#include <cstring>

#include "tests/handset_app/browser/net/settings_fixture.h"

using namespace settings_test;
using namespace reqman;

namespace {

// Writes provisioned settings, asks for a proxy and turns the answer into short strings. Settings
// written by hand have to be announced with ProxyProvisioningChanged before the request, and each
// proxy that was found must be released by the test.
class ProxySelection : public SettingsFixture {
 protected:
  // Logical proxy L with one physical proxy reaching the access points.
  void Logical(int l, const std::string& id, std::vector<std::string> naps, std::vector<std::string> domains = {}) {
    std::string key = "browser:pxlogical.." + std::to_string(l);
    Set(key + ".proxy-id", id);
    Set(key + ".pxphysical..0.pxaddr", "040a000001");
    for (size_t k = 0; k < naps.size(); ++k) Set(key + ".pxphysical..0.to-napid.." + std::to_string(k), naps[k]);
    for (size_t k = 0; k < domains.size(); ++k) Set(key + ".domain.." + std::to_string(k), domains[k]);
  }
  void AccessPoint(int n, const std::string& id, std::vector<std::string> bearers) {
    std::string key = "phone:napdef.." + std::to_string(n);
    Set(key + ".napid", id);
    for (size_t m = 0; m < bearers.size(); ++m) Set(key + ".bearer.." + std::to_string(m), bearers[m]);
  }
  // The common setup: both proxies go through ap0, while ap1 with its two bearers is reached by
  // none. A route over ap1 therefore shows that no logical proxy was used. The change is announced
  // after the last setting is written, so the maps are not built from half of them.
  void Provisioned() {
    AccessPoint(0, "ap0", {"GPRS"});
    AccessPoint(1, "ap1", {"GPRS", "CSD"});
    Logical(0, "px0", {"ap0"}, {"other.example"});
    Logical(1, "px1", {"ap0"}, {"other.example"});
    ProxyProvisioningChanged(1);
    Mark();
  }
  // The criteria are a variable argument list, so the end marker is required; without it the
  // callee would read on past the arguments.
  IProxy* ForUrl(const char* url) { return IProxyFind(kUrl_ProxyCriteria, url, kEnd_ProxyCriteria); }
  // The members of a group as "L/nap/bearer" (NAP proxies as "nap N/b"),
  // or the lone route.
  std::vector<std::string> Routes(IProxy* p) {
    std::vector<std::string> out;
    auto one = [&](IProxy* m) {
      // The table of operations tells which concrete type is behind the pointer, and has to be
      // compared before the cast.
      if (m->ops == &kFakeHttpOps) {
        FakeHttp* f = FH(m);
        out.push_back(f->logical >= 0 ? std::to_string(f->logical) + "/" + std::to_string(f->nap) + "/" +
                                            std::to_string(f->bearer)
                                      : std::string("direct ") + f->host + ":" + f->port + " " +
                                            std::to_string(f->nap) + "/" + std::to_string(f->bearer));
      } else if (m->ops == &kNapProxyOps) {
        // The access point is in the high byte and the bearer in the low one, so 0x0101 reads as
        // "nap 1/1".
        uint16_t b = m->ops->GetBearer(m);
        out.push_back("nap " + std::to_string(b >> 8) + "/" + std::to_string(b & 0xFF));
      } else {
        // A route of another kind shows as "?" and fails the comparison, where skipping it would
        // hide it.
        out.push_back("?");
      }
    };
    // Nothing found becomes an empty list, so a test can compare without checking for null first.
    if (p == nullptr) return out;
    if (GroupProxyValid(p)) {
      GroupProxy* g = reinterpret_cast<GroupProxy*>(p);
      for (int i = 0; i < g->fNumProxies; ++i) one(g->members[i]);
    } else {
      one(p);
    }
    return out;
  }
  std::vector<uint16_t> Scores(IProxy* p) {
    // A lone route carries no scores, so an empty list here means "not a group" and not "score 0".
    if (!GroupProxyValid(p)) return {};
    GroupProxy* g = reinterpret_cast<GroupProxy*>(p);
    return std::vector<uint16_t>(g->scores, g->scores + g->fNumProxies);
  }
  uint16_t Flags(IProxy* p) {
    uint8_t bytes[2] = {};
    int32_t size = 2;
    IProxyGetCriteria(p, bytes, &size);
    // The first two bytes of the criteria form the flags, low byte first. They start as zero, so
    // flags that were not filled in read as 0.
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  }
};

TEST_F(ProxySelection, WithoutAMatchingRuleAllAllowedProxiesInMapOrder) {
  Provisioned();
  IProxy* p = ForUrl("http://a.example/x");
  EXPECT_EQ(Routes(p), (std::vector<std::string>{"0/0/0", "1/0/0"}));
  // Without a rule the score is 1008 less 16 for each place in the map: 1008 for px0 and 992 for
  // px1.
  EXPECT_EQ(Scores(p), (std::vector<uint16_t>{1008, 992}));
  EXPECT_EQ(FH(reinterpret_cast<GroupProxy*>(p)->members[0])->httpPort, 80);
  IProxyDecRefCnt(p);
}

// Country and network must match together. Entry 0 has network 91 but country 310; entry 1 has
// country 244 and lists 91 second, so for 244.91 only px1 is left.
TEST_F(ProxySelection, TheBootstrapEntryOfTheNetworkLimitsTheProxies) {
  Set("phone:network.current", "244.91");
  Set("browser:bootstrap..0.country", "310");
  Set("browser:bootstrap..0.network..0", "91");
  Set("browser:bootstrap..0.proxy-id..0", "px0");
  Set("browser:bootstrap..1.country", "244");
  Set("browser:bootstrap..1.network..0", "05");
  Set("browser:bootstrap..1.network..1", "91");
  Set("browser:bootstrap..1.proxy-id..0", "px1");
  Provisioned();
  // A single route: the route's own proxy, not a group.
  IProxy* p = ForUrl("http://a.example/");
  EXPECT_FALSE(GroupProxyValid(p));
  EXPECT_EQ(Routes(p), (std::vector<std::string>{"1/0/0"}));
  // Another network: the list is rebuilt and the old choice not reused.
  device.objects["network.current"] = std::string("999.1") + '\0';
  IProxy* q = ForUrl("http://a.example/");
  // No bootstrap entry names 999.1, and then the proxies are not limited at all.
  EXPECT_EQ(Routes(q), (std::vector<std::string>{"0/0/0", "1/0/0"}));
  // The old proxy is still held by the test, but it has lost its criteria so that later requests
  // cannot be given it.
  EXPECT_EQ(p->criteriaKind, 0u);
  IProxyDecRefCnt(p);
  IProxyDecRefCnt(q);
}

// A leading dot matches hosts below the domain, while a name without one must equal the whole
// host: "example" misses a.example. A path matches up to a segment end, so /docs covers /docs/x
// but not /docsx. The score drops by one for each place in the to-proxy list, 0x8000 + 0x800 + 16
// + 15 = 0x881F for px1 and 0x881E for px0, which reverses the map order.
TEST_F(ProxySelection, AccessRuleDomainEntriesRankByRuleAndPosition) {
  struct Case {
    const char* domain;
    const char* url;
    std::vector<std::string> routes;
    std::vector<uint16_t> scores;
  } cases[] = {
      {".example", "http://a.example/", {"1/0/0", "0/0/0"}, {0x8000 + 0x800 + 16 + 15, 0x8000 + 0x800 + 16 + 14}},
      {"a.example", "http://a.example/", {"1/0/0", "0/0/0"}, {0x8000 + 0x800 + 16 + 15, 0x8000 + 0x800 + 16 + 14}},
      {"example", "http://a.example/", {"0/0/0", "1/0/0"}, {1008, 992}},
      {".example/docs", "http://a.example/docs/x", {"1/0/0", "0/0/0"}, {0x881F, 0x881E}},
      {".example/docs", "http://a.example/docsx", {"0/0/0", "1/0/0"}, {1008, 992}},
      {"https://.example", "https://a.example/", {"1/0/0", "0/0/0"}, {0x881F, 0x881E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.domain) + " for " + c.url);
    Set("browser:access..1.rule..0.domain..0", c.domain);
    Set("browser:access..1.rule..0.to-proxy..0", "px1");
    Set("browser:access..1.rule..0.to-proxy..1", "px0");
    Provisioned();
    IProxy* p = ForUrl(c.url);
    EXPECT_EQ(Routes(p), c.routes);
    EXPECT_EQ(Scores(p), c.scores);
    IProxyDecRefCnt(p);
    // Drops the live proxies, so the next case is routed by its own rule and not answered with a
    // proxy from this one.
    ProxyResetAll();
  }
}

TEST_F(ProxySelection, ATrustedDomainOutranksTheRest) {
  AccessPoint(0, "ap0", {"GPRS"});
  Logical(0, "px0", {"ap0"}, {".other.example"});
  Logical(1, "px1", {"ap0"}, {".a.example"});
  Logical(2, "px2", {"ap0"});
  ProxyProvisioningChanged(1);
  IProxy* p = ForUrl("http://www.a.example/");
  // px0 is tied to a different domain and gets no route, while px2 has no domain and stays as a
  // second choice.
  EXPECT_EQ(Routes(p), (std::vector<std::string>{"1/0/0", "2/0/0"}));
  // The step of 16 for each map index still applies, on top of a higher base: 1008 - 16 for index
  // 1 and 1008 - 32 for index 2. The matching domain adds 0x800, far more than any of these steps.
  EXPECT_EQ(Scores(p), (std::vector<uint16_t>{0x4800 + 1008 - 16, 0x4000 + 1008 - 32}));
  EXPECT_NE(Flags(p) & 0x20, 0);
  EXPECT_NE(Flags(p) & 0x8000, 0);
  IProxyDecRefCnt(p);
}

TEST_F(ProxySelection, RawSocketsGoOverAccessPointsOnly) {
  Provisioned();
  IProxy* p = IProxyFind(kPort_ProxyCriteria, 5060, kEnd_ProxyCriteria);
  // With just a port given, the routes are the bearers of the access points in map order, although
  // two proxies are provisioned.
  EXPECT_EQ(Routes(p), (std::vector<std::string>{"nap 0/0", "nap 1/0", "nap 1/1"}));
  IProxyDecRefCnt(p);
  ProxyResetAll();
  Set("browser:access..0.rule..0.portnbr..0", "5060");
  Set("browser:access..0.rule..0.to-napid..0", "ap1");
  Provisioned();
  IProxy* q = IProxyFind(kPort_ProxyCriteria, 5060, kEnd_ProxyCriteria);
  // The rule for port 5060 names ap1, so ap0 is left out and both bearers of ap1 remain.
  EXPECT_EQ(Routes(q), (std::vector<std::string>{"nap 1/0", "nap 1/1"}));
  IProxyDecRefCnt(q);
}

TEST_F(ProxySelection, ApplicationEntriesAndDirectRoutes) {
  Provisioned();
  Set("phone:application..0.appid", "w2");
  Set("phone:application..0.to-napid..0", "ap1");
  // The application's access point gives direct routes to the URL's host.
  IProxy* p = IProxyFind(kApp_ProxyCriteria, "w2", nullptr, kUrl_ProxyCriteria, "http://h.example:8080/",
                         kEnd_ProxyCriteria);
  EXPECT_EQ(Routes(p), (std::vector<std::string>{"direct h.example:8080 1/0", "direct h.example:8080 1/1"}));
  // Both routes come from the same to-napid entry, so they tie, and the order of the bearers
  // decides.
  EXPECT_EQ(Scores(p), (std::vector<uint16_t>{0xC00F, 0xC00F}));
  IProxyDecRefCnt(p);
  // "device:home" without a host goes to "device.home".
  IProxy* home = IProxyFind(kApp_ProxyCriteria, "w2", nullptr, kUrl_ProxyCriteria, "device:home", kEnd_ProxyCriteria);
  EXPECT_EQ(Routes(home), (std::vector<std::string>{"direct device.home:80 1/0", "direct device.home:80 1/1"}));
  IProxyDecRefCnt(home);
}

TEST_F(ProxySelection, LiveProxiesAreReusedForCoveredRequests) {
  Provisioned();
  IProxy* p = ForUrl("http://a.example/x");
  IProxy* q = ForUrl("http://b.example/y");
  // The second host differs, but no rule tells the two apart, so the same group serves both and
  // gains a reference.
  EXPECT_EQ(q, p);
  EXPECT_EQ(p->fRefCnt, 2);
  // Re-routing with the proxy's own criteria comes back to it.
  IProxy* r = ProxyFindOther(p, "http://a.example/z");
  EXPECT_EQ(r, p);
  // Three calls handed out the same object, and each gave a reference of its own to return.
  for (IProxy* x : {p, q, r}) IProxyDecRefCnt(x);
}

// Before any settings exist, a request gets a group that holds its criteria and no routes. Equal
// requests share it, another host gets its own. Once provisioning appears the same object is
// filled in, so callers who already hold it need not ask again.
TEST_F(ProxySelection, BeforeProvisioningOneCriteriaOnlyGroupThenItsRoutes) {
  IProxy* p = ForUrl("http://a.example/");
  IProxy* q = ForUrl("http://a.example/");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(q, p);
  EXPECT_EQ(p->criteriaKind, 2u);
  EXPECT_EQ(IProxyGetState(p), kProxyActivating);
  EXPECT_EQ(Flags(p), 0xFC | 0x02);
  IProxy* other = ForUrl("http://b.example/");
  EXPECT_NE(other, p);
  // The callback is a plain function pointer, so the lambda cannot capture and the list has to be
  // static. It is cleared because static data would outlast a repeated run.
  static std::vector<int> told;
  told.clear();
  IProxyAddStatusCallback(p, [](IProxy*, int state, uintptr_t, const void*) { told.push_back(state); }, 0);
  AccessPoint(0, "ap0", {"GPRS"});
  Logical(0, "px0", {"ap0"}, {"x.example"});
  Logical(1, "px1", {"ap0"}, {"x.example"});
  // No change is announced here. This call finds the new settings by itself and gives the waiting
  // group its routes, which the lines below rely on.
  EXPECT_EQ(ProxyIsProvisioned(), 1);
  EXPECT_EQ(Routes(p), (std::vector<std::string>{"0/0/0", "1/0/0"}));
  EXPECT_EQ(p->criteriaKind, 1u);
  EXPECT_EQ(told, (std::vector<int>{kProxyActivating, kProxyMustActivate, kProxyReady}));
  EXPECT_EQ(gIsBootstrapping, 0);
  // p and q are the same object, so it is released twice, once for each find.
  for (IProxy* x : {p, q, other}) IProxyDecRefCnt(x);
}

TEST_F(ProxySelection, PushSourcesFindTheirPhysicalProxy) {
  Provisioned();
  // px1's physical proxy: address 10.0.0.2 on bearer 6, OTA-HTTP-TO on 4035.
  Set("browser:pxlogical..1.pxphysical..0.pxaddr", "84060a000002");
  Set("browser:pxlogical..1.pxphysical..0.port..0.portnbr", "4035");
  Mark();
  // The port stands high byte first ahead of the address: 0x0F, 0xC3 is 15 * 256 + 195 = 4035, the
  // port provisioned above.
  const uint8_t source[] = {4, 6, 0x0F, 0xC3, 10, 0, 0, 2};
  IProxy* p = IProxyFind(kAddress_ProxyCriteria, 2, source, kEnd_ProxyCriteria);
  EXPECT_EQ(Routes(p), (std::vector<std::string>{"1/0/0"}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(FH(p)->push, 1);
  EXPECT_NE(Flags(p) & 0x200, 0);
  // Another port: not a push proxy of this kind; another address: none.
  const uint8_t wrongPort[] = {4, 6, 0x0F, 0xC4, 10, 0, 0, 2};
  // 0xC4 makes the port 4036, which this physical proxy does not have, so the matching address
  // alone is not enough.
  IProxy* q = IProxyFind(kAddress_ProxyCriteria, 2, wrongPort, kEnd_ProxyCriteria);
  EXPECT_EQ(q, nullptr);
  const uint8_t stranger[] = {4, 6, 0x0F, 0xC3, 10, 0, 0, 9};
  EXPECT_EQ(IProxyFind(kAddress_ProxyCriteria, 2, stranger, kEnd_ProxyCriteria), nullptr);
  IProxyDecRefCnt(p);
}

TEST_F(ProxySelection, ContactPointsOfSessionInitiationFindTheirPushProxy) {
  Provisioned();
  Set("browser:pxlogical..1.pxphysical..0.pxaddr", "84060a000002");
  Set("browser:pxlogical..1.pxphysical..0.port..0.portnbr", "4035");
  Mark();
  // 10.0.0.2 on bearer 6 with the contact point's default port.
  WdpAddress point{};
  point.addrLen = 4;
  point.bearerType = 6;
  WdpSetPort(&point, 4035);
  const uint8_t address[] = {10, 0, 0, 2};
  std::memcpy(point.address, address, sizeof address);
  // The same lookup as for a push source, but starting from a filled address structure. Address,
  // bearer and port all agree with px1 here.
  IProxy* p = IProxyForContactPoint(2, &point);
  EXPECT_EQ(Routes(p), (std::vector<std::string>{"1/0/0"}));
  IProxyDecRefCnt(p);
  WdpSetPort(&point, 9200);
  EXPECT_EQ(IProxyForContactPoint(2, &point), nullptr);
  // A missing contact point finds nothing and is not an error for the caller to guard against.
  EXPECT_EQ(IProxyForContactPoint(2, nullptr), nullptr);
}

// Now is 1000000 in this test. ap0 fails on its country, ap1 has no validity and so no limit, ap2
// passes with 91 as the second item of "5,91" and an end still to come, and ap3 matches the
// network but ended one second earlier.
TEST_F(ProxySelection, AccessPointValidity) {
  Set("phone:network.current", "244.91");
  AccessPoint(0, "ap0", {"GPRS"});
  Set("phone:napdef..0.validity..0.country", "310");
  Set("phone:napdef..0.validity..0.network", "91");
  AccessPoint(1, "ap1", {"GPRS"});
  AccessPoint(2, "ap2", {"GPRS"});
  Set("phone:napdef..2.validity..0.country", "244");
  Set("phone:napdef..2.validity..0.network", "5,91");
  Set("phone:napdef..2.validity..0.validuntil", "2000000");
  AccessPoint(3, "ap3", {"GPRS"});
  Set("phone:napdef..3.validity..0.country", "244");
  Set("phone:napdef..3.validity..0.network", "91");
  Set("phone:napdef..3.validity..0.validuntil", "999999");
  EXPECT_EQ(ProxyNapIsValid(0), 0);
  EXPECT_EQ(ProxyNapIsValid(1), 1);
  EXPECT_EQ(ProxyNapIsValid(2), 1);
  EXPECT_EQ(ProxyNapIsValid(3), 0);  // ended before now (1000000)
  // An index without an access point counts as not valid.
  EXPECT_EQ(ProxyNapIsValid(7), 0);
  // The id was stored as "ap2", so the lookup ignores case and returns the index.
  EXPECT_EQ(NapMapLookup("AP2"), 2);
}

TEST_F(ProxySelection, EmptyDeviceValuesAreNoValidityLimit) {
  Set("phone:network.current", "244.91");
  AccessPoint(0, "ap0", {"GPRS"});
  Set("phone:napdef..0.validity..0.country", "");
  Set("phone:napdef..0.validity..0.validuntil", "");
  // A key that is present but empty counts like a missing one. Read as a value, the empty end time
  // would be 0 and long past.
  EXPECT_EQ(ProxyNapIsValid(0), 1);
}

TEST_F(ProxySelection, KeysOfALogicalProxyWithoutItsIdMakeNoCandidate) {
  // What a proxyless profile leaves behind: no "proxy-id", stray keys.
  Set("browser:pxlogical..0.port..0.service..0", "HTTP");
  Set("browser:pxlogical..0.pxphysical..0.pxaddrtype", "IPV4");
  AccessPoint(0, "ap0", {"GPRS"});
  ProxyProvisioningChanged(1);
  Mark();
  IProxy* p = ForUrl("http://a.example:8080/x");
  // With no usable logical proxy the request goes straight to the URL's host and port over the
  // access point.
  EXPECT_EQ(Routes(p), (std::vector<std::string>{"direct a.example:8080 0/0"}));
  IProxyDecRefCnt(p);
}

// Without a service the port number decides, as for 8080 and 4036. With several services the first
// counts, so port 1 gives CO-SEC-WSP and not CO-WSP. Names match in any case, and the HTTP entry
// without a number does not replace the 8080 found before.
TEST_F(ProxySelection, ServicePortsOfAKey) {
  const std::string key = "browser:pxlogical..0";
  Set(key + ".port..0.portnbr", "8080");
  Set(key + ".port..1.portnbr", "9203");
  Set(key + ".port..1.service..0", "CO-SEC-WSP");
  Set(key + ".port..1.service..1", "CO-WSP");
  Set(key + ".port..2.portnbr", "4036");
  Set(key + ".port..3.portnbr", "8443");
  Set(key + ".port..3.service..0", "https");
  Set(key + ".port..4.service..0", "HTTP");  // no number: skipped
  Set(key + ".pushenabled", "1");
  ServicePorts ports{};
  ServicePortsRead(key, &ports);
  EXPECT_EQ(ports.port[kSvcHttp], 8080);
  EXPECT_TRUE(ports.Has(kSvcCoSecWsp));
  EXPECT_FALSE(ports.Has(kSvcCoWsp));
  EXPECT_EQ(ports.port[kSvcOtaHttpTlsTo], 4036);
  EXPECT_EQ(ports.port[kSvcHttps], 8443);
  EXPECT_EQ(ports.pushEnabled, 1);
}

TEST_F(ProxySelection, BadCriteriaFindNothing) {
  Provisioned();
  EXPECT_EQ(IProxyFind(42, kEnd_ProxyCriteria), nullptr);
  // Asking for a direct route together with a port is refused, although each of these is a known
  // criterion.
  EXPECT_EQ(IProxyFind(kDirect_ProxyCriteria, kPort_ProxyCriteria, 80, kEnd_ProxyCriteria), nullptr);
  EXPECT_TRUE(Reported(kModuleProxySelect));
}

TEST_F(ProxySelection, DeviceManagementHosts) {
  struct Case {
    const char* host;
    int result;
  } cases[] = {{"dm1.mmc.handset.test", 1}, {"DM.MMC.HANDSET.TEST", 1}, {"xmmc.handset.test", 0},
               {"evilmmc.handset.test", 0}, {"mmc.handset.test", 0},   {nullptr, 0}};
  // The host must end in the domain with a dot and at least one label ahead of it, in any case.
  // "xmmc" and "evilmmc" share the ending but lack the dot, the bare domain has no label, and null
  // gives 0.
  for (const Case& c : cases) EXPECT_EQ(ProxyIsDeviceManagementHost(c.host), c.result) << (c.host ? c.host : "null");
}

}  // namespace
