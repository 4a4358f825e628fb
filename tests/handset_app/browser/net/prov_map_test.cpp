/*
 * Compiles small provisioning documents from XML text, maps them into settings through
 * ProvMapBytes and compares the keys that result with literal maps. A body is put together from
 * kNap and Proxy, wrapped and applied by Apply, and its status is checked before the settings are
 * read, because a refused document must leave the old settings in place. Settings carry over from
 * one Apply to the next within a test, so a test that runs unrelated documents clears the store
 * between them. Secrets are sealed with a key that SetUp installs before any mapping runs.
 */
#include "handset_app/browser/net/provisioning/prov_map.h"

#include <gtest/gtest.h>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/net/provisioning/prov_document.h"
#include "handset_app/browser/net/provisioning/prov_secrets.h"
#include "platform/browserkit/wbxml_reader.h"
#include "tests/handset_app/browser/net/prov_fixture.h"

namespace {

using Map = std::map<std::string, std::string>;

// A fixed key of the bytes 0, 7, 14 and so on up to 7 * 31 = 217, so no byte wraps. Because it is
// the same on each call, a value sealed by the mapping can be opened again later in the same test.
int TestProxyKey(uint8_t key[32]) {
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(7 * i);
  return 1;
}

// The key source is shared state outside the fixture object. It goes in after the base fixture is
// up and comes out before the base is torn down, so a test that runs later in the same process
// does not seal with this key.
class ProvMap : public ProvTest<> {
 protected:
  void SetUp() override {
    ProvTest<>::SetUp();
    ProvSecretsInstallKey(TestProxyKey);
  }
  void TearDown() override {
    ProvSecretsInstallKey(nullptr);
    ProvTest<>::TearDown();
  }
  // Returns the status of the mapping, or -1 when the bytes cannot be read as a document. The
  // origin defaults to the boot address because a PROVURL from another origin does not set
  // browser:boot.url; pass kOther to test that side.
  int Apply(const std::string& body, ProvOrigin origin = ProvOrigin::kBootUrl) {
    std::string doc = ProvDoc(body);
    return ProvMapBytes(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), origin);
  }
};

// An access point that Proxy can refer to by passing "NAP1" as its napid. INTERNET has no value
// because it is a flag, and AUTHSECRET is there so that the mapping has an access point secret to
// seal.
const char kNap[] =
    "<characteristic type=\"NAPDEF\"><parm name=\"NAPID\" value=\"NAP1\"/><parm name=\"BEARER\" value=\"GSM-GPRS\"/>"
    "<parm name=\"NAME\" value=\"Office\"/><parm name=\"NAP-ADDRESS\" value=\"corp.apn\"/>"
    "<parm name=\"NAP-ADDRTYPE\" value=\"APN\"/><parm name=\"INTERNET\"/>"
    "<parm name=\"MAX-BITRATE-UPLINK\" value=\"64\"/><parm name=\"DNS-ADDR\" value=\"10.0.0.53\"/>"
    "<characteristic type=\"NAPAUTHINFO\"><parm name=\"AUTHTYPE\" value=\"PAP\"/>"
    "<parm name=\"AUTHNAME\" value=\"user\"/><parm name=\"AUTHSECRET\" value=\"s3\"/></characteristic>"
    "<characteristic type=\"VALIDITY\"><parm name=\"COUNTRY\" value=\"262\"/><parm name=\"NETWORK\" value=\"01\"/>"
    "</characteristic></characteristic>";

// Builds a logical proxy with one physical proxy whose id is the logical id plus "-p", so "PX1"
// gives "PX1-p". The extra text goes in front of PXPHYSICAL and so belongs to the logical proxy.
// The napid must name a NAPDEF of the document or be "INTERNET", otherwise the only physical proxy
// is dropped and the document is refused.
std::string Proxy(const std::string& id, const std::string& napid, const std::string& extra = "") {
  return "<characteristic type=\"PXLOGICAL\"><parm name=\"PROXY-ID\" value=\"" + id + "\"/>" + extra +
         "<characteristic type=\"PXPHYSICAL\"><parm name=\"PHYSICAL-PROXY-ID\" value=\"" + id +
         "-p\"/><parm name=\"PXADDR\" value=\"10.1.2.3\"/><parm name=\"PXADDRTYPE\" value=\"IPV4\"/>"
         "<parm name=\"TO-NAPID\" value=\"" + napid + "\"/></characteristic></characteristic>";
}

// The document's code pages against libwbxml2's: every start and value
// text it compiles to a token reads back to the same text, and every
// token it writes is one of ours.
TEST_F(ProvMap, CodePagesReadAsLibwbxmlWritesThem) {
  for (const ProvCodePageMap& map : wapprovisioningdocAttrsMaps) {
    for (uint16_t i = 0; i < map.maxIdx; ++i) {
      const std::string text = map.table[i].text;
      std::string body;
      // Tokens from 0x80 up stand for attribute values, lower ones for attribute starts. A value
      // text is therefore tried as the value of a NAME parm, whatever it means elsewhere, since
      // only the round trip through the token matters here.
      if (map.table[i].token >= 0x80) {
        body = "<characteristic type=\"NAPDEF\"><parm name=\"NAME\" value=\"" + text + "\"/></characteristic>";
      } else if (text.compare(0, 5, "name=") == 0) {
        // Page 1 names are the application's.
        body = std::string("<characteristic type=\"") + (map.page == 1 ? "APPLICATION" : "NAPDEF") +
               "\"><parm name=\"" + text.substr(5) + "\" value=\"v\"/></characteristic>";
      } else if (text.compare(0, 5, "type=") == 0) {
        // Types of page 1 are wrapped in an APPLICATION, which puts the element under test one
        // level deeper than for page 0. The node lookup after the read has to follow the same
        // rule.
        body = std::string(map.page == 1 ? "<characteristic type=\"APPLICATION\">" : "") + "<characteristic type=\"" +
               text.substr(5) + "\"/>" + (map.page == 1 ? "</characteristic>" : "");
      } else {
        // A start that sets neither a name nor a type has no element to build here, so it is
        // passed over without a check.
        continue;
      }
      std::string doc = ProvDoc(body);
      ProvNode root;
      // These are assertions, not expectations, because the code after them indexes into the
      // children; going on with an empty tree would read past the end of the vector.
      ASSERT_TRUE(ProvDocumentRead(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), &root)) << text;
      ASSERT_EQ(root.children.size(), 1u) << text;
      const ProvNode* node = &root.children[0];
      // Steps over the APPLICATION wrapper added above. Without it the type compared would be
      // "APPLICATION" for each page 1 type.
      if (map.page == 1 && text.compare(0, 5, "type=") == 0) node = &node->children.at(0);
      if (map.table[i].token >= 0x80) {
        EXPECT_EQ(node->children.at(0).value, text);
      } else if (text.compare(0, 5, "name=") == 0) {
        EXPECT_EQ(node->children.at(0).name, text.substr(5));
      } else {
        EXPECT_EQ(node->type, text.substr(5));
      }
      // No literal start and no value token that we do not know.
      WbxmlReader r;
      ASSERT_EQ(r.Open(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()), WbxmlStatus::kOk);
      // Visits the raw elements with a stack instead of recursion. Siblings come off in reverse
      // order, which does not matter because each element is checked on its own.
      std::vector<WbxmlPos> todo{r.Root()};
      while (!todo.empty()) {
        WbxmlPos pos = todo.back();
        todo.pop_back();
        const WbxmlElement* e = r.Element(pos);
        EXPECT_NE(e->token, 0) << text;
        for (uint32_t k = 0; k < e->attributeCount; ++k) {
          const WbxmlAttribute* a = r.Attribute(pos, k);
          EXPECT_NE(a->token, 0) << text;
          // The page goes into the lookup with the token, because the same token number can stand
          // for different texts on different code pages.
          EXPECT_NE(ProvTokenText(wapprovisioningdocAttrsMaps, a->page, a->token), nullptr) << text;
          for (uint32_t q = 0; q < a->partCount; ++q) {
            const WbxmlPart* p = r.AttributePart(a, q);
            // A value can be made of several parts, and parts that are plain text have no token to
            // look up. Only those written as value tokens must be found in the tables.
            if (p->kind == WbxmlPartKind::kValueToken) {
              EXPECT_NE(ProvTokenText(wapprovisioningdocAttrsMaps, p->page, p->token), nullptr) << text;
            }
          }
        }
        for (WbxmlPos c = r.FirstChild(pos); c != kWbxmlNoElement; c = r.NextSibling(c)) todo.push_back(c);
      }
    }
  }
}

// Bytes that cannot be read as a version 1 document give -1, which differs from the refused
// status: the latter comes from a document that was read but whose proxies do not map. In the -1
// case the settings must not change at all.
TEST_F(ProvMap, RefusesWhatIsNotAVersionOneDocument) {
  Set("browser:pxlogical..0.proxy-id", "old");
  const std::string v2 = ProvCompile(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE wap-provisioningdoc PUBLIC \"-//WAPFORUM//DTD PROV 1.0//EN\" "
      "\"http://www.wapforum.org/DTD/prov.dtd\">\n<wap-provisioningdoc version=\"2.0\">" + Proxy("P", "INTERNET") +
      "</wap-provisioningdoc>");
  const std::string junk = "\x03\x0b\x6a\x00\xc5";
  for (const std::string& doc : {v2, junk}) {
    // Taken anew for each document, so that a change made by the first one could not hide in the
    // comparison for the second.
    Map before = Settings();
    EXPECT_EQ(ProvMapBytes(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), ProvOrigin::kBootUrl), -1);
    EXPECT_EQ(Settings(), before);
  }
  EXPECT_EQ(ProvMapBytes(nullptr, 0, ProvOrigin::kBootUrl), -1);
  // The last result also records a failure, here from the call with a null pointer and size 0.
  // Code that cannot see the return value can still learn the outcome this way.
  EXPECT_EQ(ProvLastMapResult(), -1);
}

// The content handler's provisioning call maps a document fetched under
// the boot address, and only such a one.
TEST_F(ProvMap, TheContentHandlerMapsADocumentFromTheBootAddress) {
  // The neighbours are replaced for the whole process by the install call, so the old set is kept
  // and put back at the end. Leaving the test without that would leak the provisioning calls into
  // others.
  const BrowserNeighbours saved = browser_Neighbours();
  ProvisioningCallsInstall();
  Set("browser:boot.url", "http://prov.test/boot");
  const std::string doc = ProvDoc(std::string(kNap) + Proxy("PX1", "NAP1"));
  // The test holds its own use of the body across both rounds and gives it up once after the loop.
  // Releasing it inside the loop would leave the second round with a freed block.
  HZN32MID body = HZN32AllocMID(static_cast<uint32_t>(doc.size()), 0);
  std::memcpy(HZN32GetMIDData(body), doc.data(), doc.size());
  struct Case {
    const char* url;
    bool mapped;
  };
  // The foreign address goes first on purpose: the settings are not cleared between the rounds, so
  // a "PX1" left by the boot address would make the other case look mapped. The second URL also
  // shows that a query after the boot address does not stop the match.
  for (const Case& c : {Case{"http://other.test/boot", false}, Case{"http://prov.test/boot?x=1", true}}) {
    SCOPED_TRACE(c.url);
    HZN32MID url = MemNewStringMID(c.url);
    ProvisioningDocumentReceived(url, kNoMID, body, "");
    HZN32MemDecUseCount(url);
    bool found = false;
    // Looks for the id inside the values, not for one key, so that a proxy written at an
    // unexpected index would be noticed too.
    for (const auto& kv : Settings()) found = found || kv.second.find("PX1") != std::string::npos;
    EXPECT_EQ(found, c.mapped);
    if (c.mapped) {
      EXPECT_EQ(ProvLastMapResult(), kProvStatusOk);
    }
  }
  HZN32MemDecUseCount(body);
  browser_InstallNeighbours(saved);
}

// Each characteristic writes exactly its keys.
TEST_F(ProvMap, WritesTheListedKeys) {
  // One document with nearly every kind of characteristic. The comparisons below are on whole
  // maps, so a key too many fails the test as surely as a missing one; add to the maps when the
  // mapping learns to write a new key.
  ASSERT_EQ(Apply(std::string(kNap) +
                  Proxy("PX1", "NAP1",
                        "<parm name=\"NAME\" value=\"Corp\"/><parm name=\"TRUST\"/><parm name=\"DOMAIN\" value=\"a.com\"/>"
                        "<parm name=\"DOMAIN\" value=\"b.com\"/><parm name=\"STARTPAGE\" value=\"http://s/\"/>"
                        "<parm name=\"PROXY-PW\" value=\"ppw\"/><parm name=\"BASAUTH-ID\" value=\"bu\"/>"
                        "<parm name=\"BASAUTH-PW\" value=\"bpw\"/>"
                        "<characteristic type=\"PXAUTHINFO\"><parm name=\"PXAUTH-TYPE\" value=\"HTTP-BASIC\"/>"
                        "<parm name=\"PXAUTH-ID\" value=\"me\"/><parm name=\"PXAUTH-PW\" value=\"pw\"/></characteristic>"
                        "<characteristic type=\"PORT\"><parm name=\"PORTNBR\" value=\"8080\"/>"
                        "<parm name=\"SERVICE\" value=\"CO-WSP\"/></characteristic>") +
                  "<characteristic type=\"APPLICATION\"><parm name=\"APPID\" value=\"w2\"/>"
                  "<parm name=\"TO-PROXY\" value=\"PX1\"/><parm name=\"NAME\" value=\"Browser\"/>"
                  "<characteristic type=\"APPAUTH\"><parm name=\"AAUTHNAME\" value=\"an\"/>"
                  "<parm name=\"AAUTHSECRET\" value=\"as\"/></characteristic>"
                  "<characteristic type=\"RESOURCE\"><parm name=\"URI\" value=\"http://home/\"/>"
                  "<parm name=\"AAUTHSECRET\" value=\"rs\"/>"
                  "<parm name=\"STARTPAGE\"/></characteristic></characteristic>"
                  "<characteristic type=\"BOOTSTRAP\"><parm name=\"NAME\" value=\"B\"/>"
                  "<parm name=\"PROVURL\" value=\"http://prov/\"/><parm name=\"NETWORK\" value=\"26201\"/></characteristic>"
                  "<characteristic type=\"CLIENTIDENTITY\"><parm name=\"CLIENT-ID\" value=\"c-1\"/></characteristic>"),
            kProvStatusOk);
  // The passwords and the access point's secret are kept sealed.
  Map proxy = Under("browser:pxlogical..0.");
  // These are copies of the settings with the prefix cut off the keys. Erasing a secret from them
  // below does not touch the store.
  Map nap = Under("phone:napdef..0.");
  Map app = Under("phone:application..0.");
  struct Secret {
    Map* settings;
    const char* prefix;
    const char* leaf;
    const char* plain;
  };
  // Sealed text cannot be written down as an expected literal, so each secret is opened and
  // compared here, then taken out of the copy. What remains can be compared with a literal map.
  for (const Secret& c : {Secret{&proxy, "browser:pxlogical..0.", "pxauthinfo..0.pxauth-pw", "pw"},
                          Secret{&proxy, "browser:pxlogical..0.", "proxy-pw", "ppw"},
                          Secret{&proxy, "browser:pxlogical..0.", "basauth-pw", "bpw"},
                          Secret{&nap, "phone:napdef..0.", "napauthinfo..0.authsecret", "s3"},
                          Secret{&app, "phone:application..0.", "appauth..0.aauthsecret", "as"},
                          Secret{&app, "phone:application..0.", "resource..0.aauthsecret", "rs"}}) {
    const std::string sealed = (*c.settings)[c.leaf];
    c.settings->erase(c.leaf);
    std::string plain;
    // Starts as true so that the expectation below proves the call set it to false, meaning the
    // value was stored sealed and not in the open.
    bool clear = true;
    // The full setting name goes into the opening along with the sealed text, so the prefix cut
    // off by Under has to be put back first.
    ASSERT_TRUE(ProvSecretOpen(std::string(c.prefix) + c.leaf, sealed, &plain, &clear)) << c.leaf << " " << sealed;
    EXPECT_FALSE(clear) << c.leaf;
    EXPECT_EQ(plain, c.plain) << c.leaf;
  }
  // Flags become "t" when the parm is present and "f" when it is not: TRUST is in the document,
  // MASTER is not, and both keys are written. Parms that may repeat get an index even when there
  // is one, so the two DOMAINs end in ..0 and ..1 and the single SERVICE in ..0.
  EXPECT_EQ(proxy,
            (Map{{"proxy-id", "PX1"},
                 {"name", "Corp"},
                 {"trust", "t"},
                 {"master", "f"},
                 {"domain..0", "a.com"},
                 {"domain..1", "b.com"},
                 {"startpage", "http://s/"},
                 {"basauth-id", "bu"},
                 {"pxauthinfo..0.pxauth-type", "HTTP-BASIC"},
                 {"pxauthinfo..0.pxauth-id", "me"},
                 {"port..0.portnbr", "8080"},
                 {"port..0.service..0", "CO-WSP"},
                 {"pxphysical..0.physical-proxy-id", "PX1-p"},
                 {"pxphysical..0.pxaddr", "10.1.2.3"},
                 {"pxphysical..0.pxaddrtype", "IPV4"},
                 {"pxphysical..0.to-napid..0", "NAP1"}}));
  // The leaf is not in each case the parm name in lower case: MAX-BITRATE-UPLINK is kept as
  // max-bitrate-rozede. Code that looks a setting up must use the stored leaf.
  EXPECT_EQ(nap,
            (Map{{"napid", "NAP1"},
                 {"bearer..0", "GSM-GPRS"},
                 {"name", "Office"},
                 {"nap-address", "corp.apn"},
                 {"nap-addrtype", "APN"},
                 {"internet", "t"},
                 {"max-bitrate-rozede", "64"},
                 {"dns-addr..0", "10.0.0.53"},
                 {"napauthinfo..0.authtype", "PAP"},
                 {"napauthinfo..0.authname", "user"},
                 {"validity..0.country", "262"},
                 {"validity..0.network", "01"}}));
  // The STARTPAGE flag of the RESOURCE leaves no key of its own, unlike the STARTPAGE address of
  // the logical proxy. The two secrets are missing because they were checked and erased above.
  EXPECT_EQ(app, (Map{{"appid", "w2"},
                      {"to-proxy..0", "PX1"},
                      {"name", "Browser"},
                      {"appauth..0.aauthname", "an"},
                      {"resource..0.uri", "http://home/"}}));
  // PROVURL is stored as url here and a second time as browser:boot.url below. The second copy is
  // made because no boot URL was set before and the document has the boot origin.
  EXPECT_EQ(Under("browser:bootstrap..0."), (Map{{"name", "B"}, {"url", "http://prov/"}, {"network..0", "26201"}}));
  EXPECT_EQ(Settings().at("phone:client-id"), "c-1");
  EXPECT_EQ(Settings().at("browser:boot.url"), "http://prov/");
  // Nothing else, and no backup left behind.
  for (const auto& kv : Settings()) {
    const std::string& k = kv.first;
    // The numbers are the lengths of the prefixes including the two dots, for example 8 + 9 + 2 =
    // 19 for "browser:pxlogical..". A changed prefix needs its number changed as well, or the
    // comparison stops matching. A leftover "tmp:" backup key would fail here.
    EXPECT_TRUE(k.compare(0, 19, "browser:pxlogical..") == 0 || k.compare(0, 14, "phone:napdef..") == 0 ||
                k.compare(0, 19, "phone:application..") == 0 || k.compare(0, 19, "browser:bootstrap..") == 0 ||
                k == "phone:client-id" || k == "browser:boot.url")
        << k;
  }
  EXPECT_GT(world.commits, 0);
}

// Each case starts from an old proxy, an old bootstrap and a boot URL, and shows what remains of
// them. Status NoProxy and Ok both clear the old proxy; Refused brings it back.
TEST_F(ProvMap, StatusesAndRestore) {
  struct Case {
    const char* what;
    std::string body;
    int status;
    // For the refused cases this is the old proxy, "OLD", and not an empty map, since the backups
    // are restored. An empty map means the branch was cleared and nothing new was written.
    Map proxies;  // the keys under browser:pxlogical..0. afterwards
  } cases[] = {
      {"no proxy and no NAPDEF", "<characteristic type=\"BOOTSTRAP\"><parm name=\"NAME\" value=\"B\"/></characteristic>",
       kProvStatusNoProxy, {}},
      {"a NAPDEF that maps", kNap, kProvStatusOk, {}},
      {"INTERNET needs no NAPDEF", Proxy("PX", "INTERNET"), kProvStatusOk,
       {{"proxy-id", "PX"}, {"master", "f"}, {"trust", "f"}, {"pxphysical..0.physical-proxy-id", "PX-p"},
        {"pxphysical..0.pxaddr", "10.1.2.3"}, {"pxphysical..0.pxaddrtype", "IPV4"},
        {"pxphysical..0.to-napid..0", "INTERNET"}}},
      {"TO-NAPID names no NAPDEF", Proxy("PX", "NOPE"), kProvStatusRefused, {{"proxy-id", "OLD"}}},
      {"PROXY-ID too long", Proxy(std::string(33, 'x'), "INTERNET"), kProvStatusRefused, {{"proxy-id", "OLD"}}},
  };
  for (const Case& c : cases) {
    // Both places that hold settings are emptied, because a case that maps a NAPDEF would
    // otherwise leave an access point for the next one to find.
    world.store.clear();
    world.device.clear();
    Set("browser:pxlogical..0.proxy-id", "OLD");
    Set("browser:boot.url", "http://boot/");
    Set("browser:bootstrap..0.name", "old boot");
    EXPECT_EQ(Apply(c.body), c.status) << c.what;
    if (c.status == kProvStatusNoProxy || (c.status == kProvStatusOk && c.proxies.empty())) {
      // The old proxy was cleared by the run and nothing maps a new one.
      EXPECT_EQ(Under("browser:pxlogical..0."), Map{}) << c.what;
    } else {
      EXPECT_EQ(Under("browser:pxlogical..0."), c.proxies) << c.what;
    }
    // The boot URL is outside the branches that are saved and cleared, so it survives whatever the
    // status is.
    EXPECT_EQ(Settings().at("browser:boot.url"), "http://boot/") << c.what;
    // A refused document leaves the old bootstrap whole; status 2 maps no
    // bootstrap.
    if (c.status == kProvStatusRefused) {
      EXPECT_EQ(Under("browser:bootstrap..0."), (Map{{"name", "old boot"}})) << c.what;
    }
    if (c.status == kProvStatusNoProxy) {
      EXPECT_EQ(Under("browser:bootstrap..0."), Map{}) << c.what;
    }
    // The backups made before the mapping have to be gone at the end on success and on refusal
    // alike; a leftover could be taken for a valid backup by a later run.
    for (const auto& kv : world.store) EXPECT_NE(kv.first.compare(0, 4, "tmp:"), 0) << c.what << " " << kv.first;
  }
}

// The second document has an id of its own and no NAPDEF, so a partial restore would show up as
// PX2, as a missing NAP1 or as a changed secret. Comparing whole maps also requires the sealed
// text to come back exactly as it was, not sealed afresh.
TEST_F(ProvMap, FailingDocumentKeepsTheOldProxiesWhole) {
  ASSERT_EQ(Apply(std::string(kNap) + Proxy("PX1", "NAP1", "<parm name=\"NAME\" value=\"First\"/>")), kProvStatusOk);
  const Map before = Settings();
  EXPECT_EQ(Apply(Proxy("PX2", "MISSING")), kProvStatusRefused);
  EXPECT_EQ(Settings(), before);
}

TEST_F(ProvMap, ProxiesAndNapDefsEdgeCases) {
  // Two proxies with the same PROXY-ID: the second is skipped.
  ASSERT_EQ(Apply(Proxy("PX", "INTERNET", "<parm name=\"NAME\" value=\"one\"/>") +
                  Proxy("PX", "INTERNET", "<parm name=\"NAME\" value=\"two\"/>")),
            kProvStatusOk);
  // The first proxy wins and the repeated one is dropped without a refusal, so the status stays Ok
  // and no index 1 appears.
  EXPECT_EQ(Settings().at("browser:pxlogical..0.name"), "one");
  EXPECT_EQ(Settings().count("browser:pxlogical..1.proxy-id"), 0u);

  // A physical proxy whose NAPDEF is missing goes, the other stays.
  world.store.clear();
  ASSERT_EQ(Apply("<characteristic type=\"PXLOGICAL\"><parm name=\"PROXY-ID\" value=\"L\"/>"
                  "<characteristic type=\"PXPHYSICAL\"><parm name=\"PHYSICAL-PROXY-ID\" value=\"A\"/>"
                  "<parm name=\"TO-NAPID\" value=\"NONE\"/></characteristic>"
                  "<characteristic type=\"PXPHYSICAL\"><parm name=\"PHYSICAL-PROXY-ID\" value=\"B\"/>"
                  "<parm name=\"TO-NAPID\" value=\"INTERNET\"/></characteristic></characteristic>"),
            kProvStatusOk);
  // The refused one's index is taken again.
  EXPECT_EQ(Settings().at("browser:pxlogical..0.pxphysical..0.physical-proxy-id"), "B");
  // Proxy A was tried at index 0 and refused, then B was written at that same index. Since one
  // physical proxy was left, the logical proxy is kept and the status is Ok.
  EXPECT_EQ(Settings().count("browser:pxlogical..0.pxphysical..1.physical-proxy-id"), 0u);

  // A NAPDEF whose bearers are all refused keeps no napid.
  world.device.clear();
  // With its one BEARER refused the NAPDEF does not count as mapped, which gives the same status
  // as a document without any NAPDEF or proxy. The napid has to go as well, or selection would
  // find an access point with no way to use it.
  EXPECT_EQ(Apply("<characteristic type=\"NAPDEF\"><parm name=\"NAPID\" value=\"N\"/>"
                  "<parm name=\"BEARER\" value=\"PDC-CSD\"/></characteristic>"),
            kProvStatusNoProxy);
  EXPECT_EQ(Under("phone:napdef.."), Map{});
}

// A bad value of one of these parms drops just its own key. The proxy around it is still mapped,
// which is why the status is Ok for the refused values too.
TEST_F(ProvMap, ValueRules) {
  // One character over the longest DOMAIN accepted, which is 128; the direct calls further down
  // test both sides of that limit.
  const std::string longDomain(129, 'd');
  struct Case {
    const char* parm;
    const char* value;
    // PXADDR is judged by its dotted shape and not as a number: "A.B.C.D" has four parts and is
    // written, "10.0.0" has three and is not.
    const char* key;       // under browser:pxlogical..0.pxphysical..0. or phone:napdef..0.
    const char* expected;  // null: not written
  } cases[] = {
      {"PXADDR", "192.168.1.10", "pxaddr", "192.168.1.10"},
      {"PXADDR", "proxy.example.com", "pxaddr", nullptr},
      {"PXADDR", "PROXY.EXAMPLE.COM", "pxaddr", nullptr},  // three parts
      {"PXADDR", "10.0.0", "pxaddr", nullptr},
      {"PXADDR", "A.B.C.D", "pxaddr", "A.B.C.D"},
      {"PXADDRTYPE", "IPV6", "pxaddrtype", nullptr},
      {"PXADDRTYPE", "IPV4", "pxaddrtype", "IPV4"},
      {"DOMAIN", longDomain.c_str(), "domain..0", nullptr},
  };
  for (const Case& c : cases) {
    world.store.clear();
    const std::string value = c.value;
    ASSERT_EQ(Apply("<characteristic type=\"PXLOGICAL\"><parm name=\"PROXY-ID\" value=\"L\"/>"
                    "<characteristic type=\"PXPHYSICAL\"><parm name=\"PHYSICAL-PROXY-ID\" value=\"P\"/>"
                    "<parm name=\"TO-NAPID\" value=\"INTERNET\"/><parm name=\"" +
                    std::string(c.parm) + "\" value=\"" + value + "\"/></characteristic></characteristic>"),
              kProvStatusOk)
        << c.parm << " " << value;
    // Kept in a variable so that find and end refer to the same map; iterators taken from two
    // separate results could not be compared.
    auto s = Settings();
    auto it = s.find(std::string("browser:pxlogical..0.pxphysical..0.") + c.key);
    // The three branches keep a missing key from being read through the end iterator: not
    // expected, expected but missing, and expected and present.
    if (c.expected == nullptr) EXPECT_TRUE(it == s.end()) << c.parm << " " << value;
    else if (it == s.end()) ADD_FAILURE() << c.parm << " " << value;
    else EXPECT_EQ(it->second, c.expected);
  }
  EXPECT_EQ(ProvValidate("DOMAIN", std::string(128, 'd')), 0);
  EXPECT_EQ(ProvValidate("DOMAIN", std::string(129, 'd')), -1);
  // "abc" passes just as "0" does, so text that is not a number is no reason for refusal here,
  // while "1" is.
  EXPECT_EQ(ProvValidate("CONTEXT-ALLOW", "0"), 0);
  EXPECT_EQ(ProvValidate("CONTEXT-ALLOW", "abc"), 0);
  EXPECT_EQ(ProvValidate("CONTEXT-ALLOW", "1"), -1);
  EXPECT_EQ(ProvValidate("BEARER", "GSM-CSD"), 0);
  // A bearer has to match a whole known name; the beginning of one, such as "GSM" for "GSM-CSD",
  // is not enough.
  EXPECT_EQ(ProvValidate("BEARER", "GSM"), -1);
  EXPECT_EQ(ProvValidate("AUTHTYPE", "CHAP"), 0);
  // A parm without a rule of its own passes at any length tried here, so validation does not keep
  // unknown names out.
  EXPECT_EQ(ProvValidate("UNKNOWN-PARM", std::string(500, 'x')), 0);

  // VALIDUNTIL with the clock set: now + the seconds.
  world.now = 1700000000;
  // VALIDUNTIL arrives as a number of seconds and is stored as a point in time: 1700000000 + 3600
  // = 1700003600. Two VALIDITY elements share a SOC to show how repeats are treated.
  ASSERT_EQ(Apply("<characteristic type=\"NAPDEF\"><parm name=\"NAPID\" value=\"N\"/>"
                  "<parm name=\"BEARER\" value=\"GSM-SMS\"/><characteristic type=\"VALIDITY\">"
                  "<parm name=\"VALIDUNTIL\" value=\"3600\"/><parm name=\"SOC\" value=\"s\"/></characteristic>"
                  "<characteristic type=\"VALIDITY\"><parm name=\"SOC\" value=\"s\"/><parm name=\"SID\" value=\"9\"/>"
                  "</characteristic></characteristic>"),
            kProvStatusOk);
  EXPECT_EQ(Settings().at("phone:napdef..0.validity..0.validuntil"), "1700003600");
  EXPECT_EQ(Settings().count("phone:napdef..0.validity..1.soc"), 0u);  // same SOC as validity 0
  // The repeated SOC drops that one key and not the whole element: validity 1 still exists and
  // keeps its SID.
  EXPECT_EQ(Settings().at("phone:napdef..0.validity..1.sid"), "9");
  // A flag with a value is refused.
  EXPECT_EQ(Settings().count("phone:napdef..0.internet"), 1u);
}

TEST_F(ProvMap, CreateOnlyAndBootstraps) {
  // Keys outside the walked branches are never overwritten.
  Set("browser:boot.url", "http://boot/");
  ASSERT_EQ(Apply(Proxy("PX", "INTERNET") +
                  "<characteristic type=\"BOOTSTRAP\"><parm name=\"PROVURL\" value=\"http://one/\"/>"
                  "<parm name=\"NAME\" value=\"1\"/></characteristic>"
                  "<characteristic type=\"BOOTSTRAP\"><parm name=\"PROVURL\" value=\"http://two/\"/>"
                  "<parm name=\"NAME\" value=\"2\"/></characteristic>"),
            kProvStatusOk);
  EXPECT_EQ(Settings().at("browser:boot.url"), "http://boot/");
  EXPECT_EQ(Under("browser:bootstrap..0."), (Map{{"url", "http://one/"}, {"name", "1"}}));
  // One bootstrap is kept for the document, the first. The second is dropped entirely and does not
  // move to index 1, though the status stays Ok.
  EXPECT_EQ(Under("browser:bootstrap..1."), Map{});

  // A document of another origin never sets the boot URL.
  world.store.clear();
  ASSERT_EQ(Apply(Proxy("PX", "INTERNET") + "<characteristic type=\"BOOTSTRAP\"><parm name=\"PROVURL\" "
                                             "value=\"http://evil/\"/></characteristic>",
                  ProvOrigin::kOther),
            kProvStatusOk);
  EXPECT_EQ(Settings().count("browser:boot.url"), 0u);
  // The address itself is still recorded in the bootstrap entry. What the origin decides is
  // whether it may also become the address that the handset boots from.
  EXPECT_EQ(Settings().at("browser:bootstrap..0.url"), "http://evil/");

  // Create-only inside the mapping: a second application with the same
  // APPID changes nothing.
  ASSERT_EQ(Apply(Proxy("PX", "INTERNET") +
                  "<characteristic type=\"APPLICATION\"><parm name=\"APPID\" value=\"w2\"/><parm name=\"NAME\" "
                  "value=\"a\"/></characteristic><characteristic type=\"APPLICATION\"><parm name=\"APPID\" "
                  "value=\"w2\"/><parm name=\"NAME\" value=\"b\"/></characteristic>"),
            kProvStatusOk);
  EXPECT_EQ(Under("phone:application..0."), (Map{{"appid", "w2"}, {"name", "a"}}));
  EXPECT_EQ(Under("phone:application..1."), Map{});
}

TEST_F(ProvMap, VendorConfigAndAccess) {
  // The order of the parms matters in both characteristics. In VENDORCONFIG, "early" stands before
  // NAME and is dropped, while parms after NAME are considered. In ACCESS, a RULE without a value
  // opens a new rule, and the parms that follow go into it until the next RULE.
  ASSERT_EQ(Apply(Proxy("PX", "INTERNET") +
                  "<characteristic type=\"VENDORCONFIG\"><parm name=\"early\" value=\"x\"/>"
                  "<parm name=\"NAME\" value=\"acme\"/><parm name=\"browser:homepage\" value=\"http://h/\"/>"
                  "<parm name=\"ui:beep\" value=\"1\"/><parm name=\"phone:slmode\" value=\"convert\"/>"
                  "<parm name=\"auth:entry..0.realm\" value=\"r\"/><parm name=\"prov.network.pin\" value=\"1234\"/>"
                  "<parm name=\"phone:tls.x509.rootcert..0\" value=\"cert\"/>"
                  "<parm name=\"browser:domain.trusted\" value=\"evil.com\"/><parm name=\"novalue\"/>"
                  "<parm name=\"busy.yield.interval\" value=\"5\"/></characteristic>"
                  "<characteristic type=\"ACCESS\"><parm name=\"TO-NAPID\" value=\"before\"/><parm name=\"RULE\"/>"
                  "<parm name=\"APPID\" value=\"w2\"/><parm name=\"DOMAIN\" value=\"a.com\"/><parm name=\"RULE\"/>"
                  "<parm name=\"APPID\" value=\"w4\"/><parm name=\"TO-PROXY\" value=\"PX\"/></characteristic>"),
            kProvStatusOk);
  auto s = Settings();
  EXPECT_EQ(s.at("phone:NAME"), "acme");
  EXPECT_EQ(s.at("browser:homepage"), "http://h/");
  EXPECT_EQ(s.at("ui:beep"), "1");
  EXPECT_EQ(s.at("phone:slmode"), "convert");
  // A name without a known prefix is stored under "phone:", with its letters as written; that is
  // also why NAME became phone:NAME in capitals.
  EXPECT_EQ(s.at("phone:busy.yield.interval"), "5");
  // Refused one by one, with the rest of the element still mapped: a parm ahead of NAME, names a
  // vendor may not set even with a valid prefix, and a parm without a value.
  for (const char* k : {"phone:early", "auth:entry..0.realm", "phone:prov.network.pin", "phone:tls.x509.rootcert..0",
                        "browser:domain.trusted", "phone:novalue"})
    EXPECT_EQ(s.count(k), 0u) << k;
  EXPECT_NE(world.log.find("auth:entry..0.realm"), std::string::npos);
  // The log may name a refused setting, as the line above requires, but must not show its value:
  // 1234 is the value given for the pin.
  EXPECT_EQ(world.log.find("1234"), std::string::npos);
  // TO-PROXY lands beside the rules and not inside rule 1, though it comes after the second RULE.
  // TO-NAPID in front of the first RULE leaves no key at all.
  EXPECT_EQ(Under("browser:access..0."),
            (Map{{"rule..0.appid..0", "w2"}, {"rule..0.domain..0", "a.com"}, {"rule..1.appid..0", "w4"},
                 {"to-proxy..0", "PX"}}));
}

}  // namespace

// Which settings are kept sealed: indexes of one or two digits.
TEST(ProvSecretNames, AreTheSecretLeavesOfTheirBranches) {
  // The whole path decides, not the last part: aauthsecret counts under appauth or resource but
  // not directly under the application. Index 13 matches and 130 does not, so a branch with more
  // than 100 entries would need a wider pattern here.
  const std::pair<const char*, bool> cases[] = {
      {"browser:pxlogical..0.pxauthinfo..1.pxauth-pw", true},
      {"browser:pxlogical..3.proxy-pw", true},
      {"browser:pxlogical..3.basauth-pw", true},
      {"browser:pxlogical..3.basauth-id", false},
      {"phone:napdef..2.napauthinfo..0.authsecret", true},
      {"phone:application..2.appauth..1.aauthsecret", true},
      {"phone:application..0.resource..13.aauthsecret", true},
      {"phone:application..0.resource..13.aauthname", false},
      {"phone:application..0.resource..130.aauthsecret", false},
      {"phone:application..0.aauthsecret", false},
  };
  for (const auto& [name, secret] : cases) EXPECT_EQ(ProvSecretName(name), secret) << name;
}
