/*
 * Checks a provisioning document's MAC and commits the document, against a settings store and
 * device objects kept as maps by the ProvTest fixture. The tests put the security method, the MAC
 * and the compiled document under the "wapprov:" keys, then call ProvCheckMac and
 * ProvCommitDocument directly or through the neighbour table. Expected codes come from Python, so
 * they do not depend on the code under test. The outcome is read from the return value, the mapped
 * "browser:" settings and the "wapprov:" keys that remain.
 */
#include "handset_app/browser/net/provisioning/prov_commit.h"

#include <gtest/gtest.h>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/net/provisioning/prov_map.h"

#include "tests/handset_app/browser/net/prov_fixture.h"

namespace {

// The expected code, made by Python's hmac module: the HMAC-SHA-1 of the
// file under the key (hex) in upper-case hex, or the USERPINMAC digits.
std::string PythonMac(const std::string& keyHex, const std::string& document, bool digits) {
  char path[] = "/tmp/prov_mac_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "wb");
  fwrite(document.data(), 1, document.size(), f);
  fclose(f);
  // The digit form takes as many digest bytes as the key is long, each modulo 10: a byte of 171
  // gives the digit 1.
  std::string script = digits ? "d=hmac.new(k,m,hashlib.sha1).digest()[:len(k)];print(''.join(str(b%10) for b in d))"
                              : "print(hmac.new(k,m,hashlib.sha1).hexdigest().upper())";
  // The key travels as hex because it may hold zero bytes, which no command argument can carry. An
  // empty key is written as '' so that the path remains the second argument.
  std::string cmd = std::string(HANDSET_PYTHON3) +
                    " -c \"import hmac,hashlib,sys;k=bytes.fromhex(sys.argv[1]);m=open(sys.argv[2],'rb').read();" +
                    script + "\" " + (keyHex.empty() ? "''" : keyHex) + " " + path;
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[128];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  std::remove(path);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += d[c >> 4], out += d[c & 15];
  return out;
}

// An IMSI in the semi-octet form of the mobile identity (3GPP TS 24.008):
// the first digit with the odd/even flag and type 1, then the digits in
// swapped pairs, an odd count padded with F.
std::string ImsiSemiOctets(const std::string& imsi) {
  std::string out;
  // For 262010000012345, 15 digits, the first byte is 0x29: digit 2 above, odd flag and type
  // below. The pairs follow as 26 10 00 00 10 32 54. With an even number of digits the last pair
  // has F in its high half.
  out += static_cast<char>(((imsi[0] - '0') << 4) | (imsi.size() % 2 == 1 ? 0x9 : 0x1));
  for (size_t i = 1; i < imsi.size(); i += 2) {
    int lo = imsi[i] - '0';
    int hi = i + 1 < imsi.size() ? imsi[i + 1] - '0' : 0xF;
    out += static_cast<char>((hi << 4) | lo);
  }
  return out;
}

class ProvCommit : public ProvTest<> {
 protected:
  // Method and MAC are stored as text with a NUL, the document as bare bytes. An empty mac writes
  // nothing, so a MAC stored earlier stays in place.
  void Store(const std::string& sec, const std::string& mac, const std::string& document) {
    world.store["wapprov:sec"] = sec + '\0';
    if (!mac.empty()) world.store["wapprov:mac"] = mac + '\0';
    world.store["wapprov:message"] = document;
  }
  // Compiled while the fixture is being constructed, before SetUp runs, so it cannot rely on the
  // kit heap or the installed hooks.
  std::string document = ProvDoc(
      "<characteristic type=\"PXLOGICAL\"><parm name=\"PROXY-ID\" value=\"PX\"/>"
      "<characteristic type=\"PXPHYSICAL\"><parm name=\"PHYSICAL-PROXY-ID\" value=\"P\"/>"
      "<parm name=\"PXADDR\" value=\"10.0.0.1\"/><parm name=\"TO-NAPID\" value=\"INTERNET\"/>"
      "</characteristic></characteristic>");
};

TEST_F(ProvCommit, MacsOfTheFourMethods) {
  const std::string imsi = ImsiSemiOctets("262010000012345");
  ASSERT_EQ(imsi.size(), 8u);
  // Such a key shows that its length is taken from the object: cut at the first zero byte, it
  // would give another code.
  ASSERT_NE(imsi.find('\0'), std::string::npos);  // a zero semi-octet pair
  const std::string pin10 = "0123456789";
  const std::string user40(40, 'u');
  struct Case {
    const char* what;
    char sec;
    // network is what the device object holds, key the full HMAC key for the expected code, pin
    // what the user enters. USERNETWPIN joins the network PIN and the user PIN in that order; the
    // text object's closing NUL is not part of the key.
    std::string network, key, pin;
    bool digits;
  } cases[] = {
      {"NETWPIN, IMSI key", '0', imsi, imsi, "", false},
      {"USERPIN", '1', "", "1234", "1234", false},
      {"USERNETWPIN, 50-byte key", '2', pin10, pin10 + user40, user40, false},
      {"NETWPIN as a text object", '0', pin10 + '\0', pin10, "", false},
      {"USERPINMAC, 7 characters", '3', "", "123", "", true},
      {"USERPINMAC, 10 characters", '3', "", "12345", "", true},
  };
  for (const Case& c : cases) {
    // A network PIN left by the row before must not reach a method that has none.
    world.device.clear();
    if (!c.network.empty()) world.device["prov.network.pin"] = c.network;
    const std::string expected = PythonMac(Hex(c.key), document, c.digits);
    ASSERT_FALSE(expected.empty()) << c.what;
    if (c.digits) {
      // The key half, then the digits; a 7-character entry's last one is left over.
      std::string entry = c.key + expected + (c.key.size() == 3 ? "9" : "");
      // USERPINMAC carries its code inside the entry, so no MAC is stored with it.
      Store("3", "", document);
      EXPECT_EQ(ProvCheckMac(entry.c_str()), 1) << c.what;
      std::string wrong = entry;
      // Changes the first digit of the code, just behind the key. In the 7-character entry a
      // change to the last character would prove nothing, as that one is left over.
      wrong[c.key.size()] = wrong[c.key.size()] == '0' ? '1' : '0';
      EXPECT_EQ(ProvCheckMac(wrong.c_str()), 0) << c.what;
      continue;
    }
    ASSERT_EQ(expected.size(), 40u);
    Store(std::string(1, c.sec), expected, document);
    EXPECT_EQ(ProvCheckMac(c.pin.c_str()), 1) << c.what;
    std::string lower = expected;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    Store(std::string(1, c.sec), lower, document);
    EXPECT_EQ(ProvCheckMac(c.pin.c_str()), 1) << c.what << " lower case";
    std::string bad = expected;
    // Only the last of the 40 hex digits differs, so a comparison that stops early would be
    // caught.
    bad[39] = bad[39] == '0' ? '1' : '0';
    Store(std::string(1, c.sec), bad, document);
    EXPECT_EQ(ProvCheckMac(c.pin.c_str()), 0) << c.what << " one digit off";
    // NETWPIN is left out because its key holds no user PIN. For the 40-character PIN the added
    // letter also breaks the length limit.
    if (c.sec != '0') {
      Store(std::string(1, c.sec), expected, document);
      EXPECT_EQ(ProvCheckMac((c.pin + "x").c_str()), 0) << c.what << " other PIN";
    }
  }
}

TEST_F(ProvCommit, Refusals) {
  struct Case {
    const char* what;
    const char* sec;  // null: none stored
    const char* mac;  // null: none stored
    std::string network;  // empty: none stored
    std::string pin;
  } cases[] = {
      {"no security", nullptr, "00", "1", "1"},
      {"unknown method", "7", "00", "1", "1"},
      {"MAC missing", "1", nullptr, "", "1"},
      {"MAC too long", "1", "0000000000000000000000000000000000000000A", "", "1"},
      {"network PIN empty", "0", "00", "", ""},
      {"network PIN empty, with user PIN", "2", "00", "", "1"},
      {"network PIN over 10 bytes", "0", "00", "01234567890", ""},
      {"network PIN terminator only", "0", "00", std::string(1, '\0'), ""},
      {"user PIN over 40", "1", "00", "", std::string(41, 'p')},
      {"USERPINMAC empty", "3", nullptr, "", ""},
      {"USERPINMAC 9 characters", "3", nullptr, "", "123456789"},
      {"USERPINMAC over 40", "3", nullptr, "", std::string(42, '1')},
  };
  for (const Case& c : cases) {
    world.store.clear();
    world.device.clear();
    // A null entry leaves the key absent altogether, which is not the same as storing an empty
    // text.
    if (c.sec) world.store["wapprov:sec"] = std::string(c.sec) + '\0';
    if (c.mac) world.store["wapprov:mac"] = std::string(c.mac) + '\0';
    world.store["wapprov:message"] = document;
    if (!c.network.empty()) world.device["prov.network.pin"] = c.network;
    const auto before = world.store;
    EXPECT_EQ(ProvCheckMac(c.pin.c_str()), 0) << c.what;
    EXPECT_EQ(ProvCommitDocument(c.pin.c_str()), 0) << c.what;
    // A refusal must leave method, MAC and document as they were, so that the user can try another
    // PIN.
    EXPECT_EQ(world.store, before) << c.what;
  }
}

TEST_F(ProvCommit, CommitMapsAndClears) {
  const std::string mac = PythonMac(Hex("4321"), document, false);
  Store("1", mac, document);
  EXPECT_EQ(ProvDocumentPending(), 1);
  EXPECT_EQ(ProvCommitDocument("4321"), 1);
  EXPECT_EQ(world.store.count("wapprov:sec") + world.store.count("wapprov:mac") + world.store.count("wapprov:message"),
            0u);
  EXPECT_EQ(ProvDocumentPending(), 0);
  // The PROXY-ID parm of the first PXLOGICAL ends up here, stored with its NUL.
  EXPECT_EQ(world.store.at("browser:pxlogical..0.proxy-id"), std::string("PX") + '\0');

  // A valid method without a document is accepted and commits nothing.
  world.store.clear();
  world.store["wapprov:sec"] = std::string("1") + '\0';
  world.store["wapprov:mac"] = std::string("00") + '\0';
  // With no document there is nothing to compare the code with, so the placeholder "00" passes,
  // and the method and MAC are cleared all the same.
  EXPECT_EQ(ProvCommitDocument("1"), 1);
  EXPECT_TRUE(world.store.empty());
  // "wapprov:mac" does not matter for USERPINMAC.
  world.store["wapprov:sec"] = std::string("3") + '\0';
  EXPECT_EQ(ProvCheckMac("12"), 1);
}

// The provisioning page's PIN reaches the commit through the core's table:
// 0 accepted (mapped and cleared), non-zero refused (nothing changes).
TEST_F(ProvCommit, ThePinPageCommitsThroughTheNeighbourTable) {
  // The neighbour table is shared by the whole process, so the copy is put back at the end for the
  // tests that follow.
  const BrowserNeighbours saved = browser_Neighbours();
  ProvisioningCallsInstall();
  const std::string mac = PythonMac(Hex("4321"), document, false);
  Store("1", mac, document);
  const auto before = world.store;
  // The table reports the other way round from the direct call, where 1 means accepted.
  EXPECT_NE(browser_Neighbours().ProvCommitDocument("1234"), 0);
  EXPECT_EQ(world.store, before);
  EXPECT_EQ(browser_Neighbours().ProvCommitDocument("4321"), 0);
  EXPECT_EQ(world.store.at("browser:pxlogical..0.proxy-id"), std::string("PX") + '\0');
  EXPECT_EQ(ProvDocumentPending(), 0);

  // Finishing drops a document still waiting.
  Store("1", mac, document);
  browser_Neighbours().ProvFinish();
  EXPECT_EQ(world.store.count("wapprov:sec") + world.store.count("wapprov:mac") + world.store.count("wapprov:message"),
            0u);
  browser_InstallNeighbours(saved);
}

TEST_F(ProvCommit, MacText) {
  uint8_t out[20];
  ProvMacTextToBytes("0aFf", out);
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(out[2], 0);
  ProvMacTextToBytes("zz1", out);
  // A character that is no hex digit counts as 255, and only the low byte of the sum is kept: 4335
  // is 0x10EF, so 0xEF is stored.
  EXPECT_EQ(out[0], static_cast<uint8_t>(255 * 16 + 255));
  // The first call left 0xFF in this slot, so the zero shows that the unused tail is written again
  // on each call.
  EXPECT_EQ(out[1], 0);  // "1" then the end
  EXPECT_EQ(out[2], 0);
}

}  // namespace

// A document received (pushed, or from an address outside the boot
// address) is kept under "wapprov:message" and then taken by its security
// method: applied at once with the network PIN alone, tried with a PIN
// given, or waiting for the PIN page (the browser asked to open).
TEST_F(ProvCommit, ADocumentReceivedIsTakenByItsSecurityMethod) {
  const BrowserNeighbours saved = browser_Neighbours();
  const BrowserDevOps ops = browser_DevOps();
  // Static because the hook below captures nothing. The counter is set back to 0 for each row.
  static int activations;
  BrowserDevOps counting = ops;
  // An activation for any other reason adds 100, so it can't pass for the single expected one.
  counting.DevActivate = [](int reason) { activations += reason == 0 ? 1 : 100; };
  browser_InstallDevOps(counting);
  ProvisioningCallsInstall();
  const std::string userMac = PythonMac(Hex("4321"), document, false);
  const std::string networkMac = PythonMac(Hex("0123456789"), document, false);
  const std::string mapped = std::string("PX") + '\0';
  struct Case {
    const char* what;
    const char* sec;  // null: none stored
    std::string mac;
    const char* pin;  // null: none given
    // 1 also covers a document that is merely kept; the one row with 0 is the wrong PIN given
    // along with it.
    int result;
    bool applied;
    int activations;
  } cases[] = {
      {"no method: kept", nullptr, userMac, nullptr, 1, false, 0},
      {"network PIN: applied", "0", networkMac, nullptr, 1, true, 0},
      {"network PIN, wrong code: kept", "0", userMac, nullptr, 1, false, 0},
      {"user PIN given", "1", userMac, "4321", 1, true, 0},
      {"user PIN given, wrong", "1", userMac, "1234", 0, false, 0},
      {"user PIN to come: the browser opens", "1", userMac, nullptr, 1, false, 1},
  };
  for (const Case& c : cases) {
    world.store.clear();
    world.device.clear();
    world.device["prov.network.pin"] = "0123456789";
    activations = 0;
    if (c.sec) world.store["wapprov:sec"] = std::string(c.sec) + '\0';
    world.store["wapprov:mac"] = c.mac + '\0';
    // Exactly the document's size with no NUL added, as the kept copy is compared byte for byte.
    HZN32MID body = HZN32AllocMID(static_cast<uint32_t>(document.size()), 0);
    std::memcpy(HZN32GetMIDData(body), document.data(), document.size());
    EXPECT_EQ(browser_Neighbours().ProvDocumentArrived(body, c.pin), c.result) << c.what;
    // Drops the test's own count only after the call, which needs the body alive while it runs.
    HZN32MemDecUseCount(body);
    EXPECT_EQ(activations, c.activations) << c.what;
    if (c.applied) {
      // Looking with count first turns a missing key into a failed comparison with the row's name,
      // where at() alone would throw.
      EXPECT_EQ(world.store.count("browser:pxlogical..0.proxy-id") ? world.store.at("browser:pxlogical..0.proxy-id") : "",
                mapped)
          << c.what;
      EXPECT_EQ(world.store.count("wapprov:message"), 0u) << c.what;
    } else {
      EXPECT_EQ(world.store.count("browser:pxlogical..0.proxy-id"), 0u) << c.what;
      // The document as it came, byte for byte, for the PIN page.
      EXPECT_EQ(world.store.count("wapprov:message") ? world.store.at("wapprov:message") : "", document) << c.what;
    }
  }
  browser_InstallDevOps(ops);
  browser_InstallNeighbours(saved);
}
