/*
 * Checks how content types are named, numbered and converted, and what is stored when a
 * provisioning document arrives. The Content fixture swaps the key store for a map in memory and
 * reports two plug-in types, so each test sees the same type table. ContentConvert takes a type id
 * by pointer and rewrites it: 9 after a compile to a deck, 0 after a failure, unchanged when the
 * body is passed through. The tests hand the body over to it and free only the handle that comes
 * back. The last test replaces the action hook to watch for page reloads.
 */
#include "handset_app/browser/markup/content/content_types.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>
#include <string>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/util/header_list.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

// Kept behind a function so that the hooks, lambdas without captures, can reach it. It outlives a
// single test, so SetUp empties it.
std::map<std::string, std::string>& Keys() {
  static std::map<std::string, std::string> keys;
  return keys;
}

// The handle gets exactly the given bytes with no NUL added, so embedded NULs survive and the size
// is the length of the text.
HZN32MID Mid(const std::string& bytes) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 0);
  std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  return mid;
}

std::string Bytes(HZN32MID mid) {
  return std::string(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
}

// The position fixes the id: the first plug-in type is 30 and the second 31. The capital G is
// there to show that plug-in names are matched by case.
const char* kPlugins[] = {"application/x-Game", "audio/midi"};

class Content : public KitHeapTest<1024 * 1024> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    Keys().clear();
    // Saved before the hooks are replaced, since TearDown installs this copy again.
    saved_ = browser_StoreKeys();
    BrowserStoreKeyOps keys = saved_;
    // Reads the value up to its NUL, so callers have to pass a terminated string.
    keys.Set = [](const char* key, HZN32MID value) {
      Keys()[key] = std::string(static_cast<const char*>(HZN32GetMIDData(value)));
      return 0;
    };
    // Each call makes a new handle with its own copy of the value; a key that was never set gives
    // kNoMID.
    keys.Get = [](const char* key) -> HZN32MID {
      auto it = Keys().find(key);
      return it == Keys().end() ? kNoMID : MemNewStringMID(it->second.c_str());
    };
    browser_InstallStoreKeys(keys);
    BrowserDevOps ops = browser_DevOps();
    ops.DevPluginGetMimeCount = [] { return 2; };
    ops.DevPluginGetMimeType = [](int i) -> const char* { return i >= 0 && i < 2 ? kPlugins[i] : nullptr; };
    ops.DevPluginGetMimeFlags = [](int i) { return i == 0 ? 0x1800u : 0x800u; };
    // An exact comparison, which is why APPLICATION/X-GAME ends up as id 0 while TEXT/VND.WAP.WML,
    // a built-in name, is still found as 29.
    ops.DevPluginFindMimeType = [](const char* name) {
      for (int i = 0; i < 2; ++i)
        if (std::strcmp(name, kPlugins[i]) == 0) return i;
      return -1;
    };
    browser_InstallDevOps(ops);
  }
  void TearDown() override {
    browser_InstallStoreKeys(saved_);
    KitHeapTest::TearDown();
  }
  BrowserStoreKeyOps saved_;
};

TEST_F(Content, NamesAndIds) {
  struct Case {
    const char* name;
    int id;
  } cases[] = {
      {"TEXT/VND.WAP.WML", 29}, {"image/vnd.wap.wpng", 20}, {"text/x-unknown", 26}, {"multipart/form-data", 22},
      {"application/x-Game", 30}, {"audio/midi", 31},         {"APPLICATION/X-GAME", 0},  {"application/zip", 0},
      {"application/octet-stream", 1}, {"text/vnd.wap.wml", 29}, {"application/vnd.wap.wmlc", 9}, {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ContentTypeFromName(c.name), c.id) << c.name;
  EXPECT_EQ(ContentTypeFromName(nullptr), 0);
  for (uint8_t id = 1; id <= kContentIdLastRow; ++id) {
    // An alias row shares its meaning with another row, so looking up its name gives the id of
    // that other row and not its own.
    uint8_t expected = ContentDefinitions[id].alias != 0 ? ContentDefinitions[id].alias : id;
    EXPECT_EQ(ContentTypeFromName(ContentTypeGetName(id)), expected) << ContentTypeGetName(id);
  }
  // The count includes id 0: the plug-in types start at 30 and there are two, so 32 is the first
  // id without a name.
  EXPECT_EQ(ContentTypeGetCount(), 32);
  EXPECT_STREQ(ContentTypeGetName(31), "audio/midi");
  EXPECT_EQ(ContentTypeGetName(32), nullptr);
  EXPECT_EQ(ContentTypeGetName(0), nullptr);
  EXPECT_EQ(ContentTypeGetFlags(30), 0x1800u);
  // Ids outside the table still get an answer: 1 for the flags, 0 for the class.
  EXPECT_EQ(ContentTypeGetFlags(40), 1u);
  EXPECT_EQ(ContentTypeGetFlags(17), 0x0804u);
  EXPECT_EQ(ContentTypeGetClass(19), 0x01);
  EXPECT_EQ(ContentTypeGetClass(200), 0);
  EXPECT_STREQ(ContentTypeGetParam(29), "type=4365");
  EXPECT_EQ(ContentTypeGetParam(30), nullptr);
  EXPECT_EQ(ContentTypeNameEquals("Text/Plain", 26), 1);
  // Id 0 stands for no known type and matches no name, not even a valid one.
  EXPECT_EQ(ContentTypeNameEquals("text/plain", 0), 0);
}

TEST_F(Content, WmlSourceBecomesACompiledDeck) {
  HZN32MID headers = HeaderListSetId(kNoMID, kHeaderContentType, "text/vnd.wap.wml; charset=utf-8");
  uint8_t id = 29;
  HZN32MID out = ContentConvert(kNoMID, headers, Mid("<wml><card id=\"a\"><p>hi</p></card></wml>"), &id);
  ASSERT_NE(out, kNoMID);
  EXPECT_EQ(id, 9);
  std::string type;
  ASSERT_TRUE(HeaderListGetId(headers, kHeaderContentType, &type));
  // The header is rewritten along with the body, and the charset parameter goes, so later readers
  // see the compiled type.
  EXPECT_EQ(type, "application/vnd.wap.wmlc");
  // The length is given because the third byte is a NUL, at which a plain literal would end.
  EXPECT_EQ(Bytes(out).substr(0, 3), std::string("\x03\x01\x00", 3));
  HZN32FreeMID(out);
  // Text after the root's end tag still lies inside the compiled root.
  id = 25;
  // The headers still name the compiled type from the first call; the id passed in is what picks
  // the conversion.
  out = ContentConvert(kNoMID, headers, Mid("<html><body><p>x</p></body></html>\n<!-- c -->tail"), &id);
  ASSERT_NE(out, kNoMID);
  EXPECT_EQ(id, 9);
  HZN32FreeMID(out);
  // A type without converter comes back as it was.
  id = 17;
  HZN32MID png = Mid("\x89PNG");
  // The same handle comes back, so it is freed once, through png.
  EXPECT_EQ(ContentConvert(kNoMID, headers, png, &id), png);
  EXPECT_EQ(id, 17);
  HZN32FreeMID(png);
  id = 30;
  HZN32MID game = Mid("x");
  EXPECT_EQ(ContentConvert(kNoMID, headers, game, &id), game);
  HZN32FreeMID(game);
  HeaderListFree(headers);
}

TEST_F(Content, PlainTextFillsTheTemplate) {
  HZN32MID headers = HeaderListSetId(kNoMID, kHeaderContentType, "text/plain");
  uint8_t id = 26;
  HZN32MID out = ContentConvert(kNoMID, headers, Mid("abc"), &id);
  ASSERT_NE(out, kNoMID);
  EXPECT_EQ(id, 9);
  // After the 4 header bytes come 8 bytes of string table: a space at 0, pre at 2 and x at 6. The
  // body starts at 12, and the variable 82 06, which refers to x, sits at 18 and 19.
  const std::string tmpl("\x03\x01\x00\x08\x20\x00\x70\x72\x65\x00\x78\x00\x7F\x67\x83\x00\x44\x02\x82\x06"
                         "\x01\x01\x01\x01\x01\x01\x01\x01",
                         28);
  // The two variable bytes give way to an inline string, 03 abc 00, and one more 01, so 28 bytes
  // become 32. The literal is split after \x03 because a, b and c are hex digits and would be read
  // as part of the escape.
  EXPECT_EQ(Bytes(out), tmpl.substr(0, 18) + std::string("\x03" "abc\x00\x01", 6) + tmpl.substr(20));
  HZN32FreeMID(out);
  // A NUL in the text fails the conversion.
  id = 26;
  // The text is stored as an inline string that ends at its first NUL, so a NUL inside it cannot
  // be represented.
  EXPECT_EQ(ContentConvert(kNoMID, headers, Mid(std::string("a\0b", 3)), &id), kNoMID);
  EXPECT_EQ(id, 0);
  HeaderListFree(headers);
}

TEST_F(Content, PlainTextNeedsAPlaceInTheTemplate) {
  // Static so that the lambda can use it without a capture; the data it returns stays valid until
  // the next assignment.
  static std::string resource;
  BrowserDevOps ops = browser_DevOps();
  ops.DevGetResource = [](int id, int32_t* length) -> const void* {
    if (id != kPlainTextTemplateResource) return nullptr;
    *length = static_cast<int32_t>(resource.size());
    return resource.data();
  };
  browser_InstallDevOps(ops);
  // The first template has no variable at all, and the second ends right after the 82, without the
  // offset that belongs to it.
  for (const std::string& bad : {std::string("\x03\x01\x00\x00\x01", 5), std::string("\x03\x01\x00\x00\x82", 5)}) {
    resource = bad;
    HZN32MID slot = kNoMID;
    EXPECT_EQ(ContentConvertPlainText(kNoMID, Mid("abc"), &slot), 0);
    EXPECT_EQ(slot, kNoMID);
  }
  resource = std::string("\x03\x01\x00\x00\x82\x00\x01", 7);
  HZN32MID slot = kNoMID;
  ASSERT_EQ(ContentConvertPlainText(kNoMID, Mid("z"), &slot), 9);
  // The four header bytes stay, 82 00 becomes 03 z 00 and an added 01, and the template's own 01
  // follows: 9 bytes.
  EXPECT_EQ(Bytes(slot), std::string("\x03\x01\x00\x00\x03z\x00\x01\x01", 9));
  HZN32FreeMID(slot);
}

TEST_F(Content, ConnectivityDocuments) {
  HZN32MID headers =
      HeaderListSetId(kNoMID, kHeaderContentType, "text/vnd.wap.connectivity-xml; sec=USERNETWPIN; mac=\"A1B2\"");
  uint8_t id = 28;
  // The end tag is broken by a line end, so the compile fails before the handler is reached.
  EXPECT_EQ(ContentConvert(kNoMID, headers, Mid("<wap-provisioningdoc></x y\n>"), &id), kNoMID);
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(Keys().empty());  // a document that does not compile is never provisioned
  id = 28;
  EXPECT_EQ(ContentConvert(kNoMID, headers,
                           Mid("<wap-provisioningdoc><characteristic type=\"BOOTSTRAP\"/></wap-provisioningdoc>"),
                           &id),
            kNoMID);
  // No body comes back here either, but the id is 5 and not 0: the handler has used the document
  // up, which differs from a failure.
  EXPECT_EQ(id, 5);
  // The chain names the compiled type without parameters before the handler reads them.
  EXPECT_EQ(Keys().count("wapprov:sec"), 0u);
  HeaderListFree(headers);
  headers = HeaderListSetId(kNoMID, kHeaderContentType, "application/vnd.wap.connectivity-wbxml; sec=USERNETWPIN; mac=\"A1B2\"");
  HZN32MID compiled = Mid("<wap-provisioningdoc/>");
  // Called directly, the handler sees the parameters: USERNETWPIN is stored as 2, and mac without
  // its quotes. It leaves the body to the caller, unlike ContentConvert.
  EXPECT_EQ(ProvisioningDocumentReceived(kNoMID, headers, compiled, nullptr), 0);
  HZN32FreeMID(compiled);
  EXPECT_EQ(Keys()["wapprov:sec"], "2");
  EXPECT_EQ(Keys()["wapprov:mac"], "A1B2");
  HeaderListFree(headers);
  // A null stored means that no key may be written. Names are matched by case, so userpin counts
  // for nothing; a number is read from its leading digits, so 1x gives 1, and 9 is out of range.
  struct Sec {
    const char* value;
    const char* stored;
  } secs[] = {{"2", "2"}, {"USERPINMAC", "3"}, {"1x", "1"}, {"NETWPIN", "0"}, {"userpin", nullptr}, {"9", nullptr}};
  for (const Sec& s : secs) {
    Keys().clear();
    headers = HeaderListSetId(kNoMID, kHeaderContentType, (std::string("x/y; sec=") + s.value).c_str());
    HZN32MID body = Mid("<a/>");
    EXPECT_EQ(ProvisioningDocumentReceived(kNoMID, headers, body, nullptr), 0);
    HZN32FreeMID(body);
    // Absence is tested with count, because operator[] would itself add an empty entry.
    if (s.stored != nullptr)
      EXPECT_EQ(Keys()["wapprov:sec"], s.stored) << s.value;
    else
      EXPECT_EQ(Keys().count("wapprov:sec"), 0u) << s.value;
    HeaderListFree(headers);
  }
  // From an address outside the boot address nothing is stored.
  Keys().clear();
  Keys()["browser:boot.url"] = "http://prov.example";
  headers = HeaderListSetId(kNoMID, kHeaderContentType, "x/y; sec=1");
  // The boot address is a plain prefix of this one but the host is another, so sec must not be
  // stored even though the call returns 0.
  HZN32MID url = MemNewStringMID("http://prov.example.evil/");
  HZN32MID body = Mid("<a/>");
  EXPECT_EQ(ProvisioningDocumentReceived(url, headers, body, nullptr), 0);
  EXPECT_EQ(Keys().count("wapprov:sec"), 0u);
  HZN32FreeMID(body);
  HZN32FreeMID(url);
  HeaderListFree(headers);
}

TEST(ContentBoot, AddressUnderBoot) {
  struct Case {
    const char* url;
    const char* boot;
    bool under;
  } cases[] = {
      {"http://prov.example", "http://prov.example", true},
      {"http://prov.example/x", "http://prov.example", true},
      {"http://prov.example?a", "http://prov.example", true},
      {"http://prov.example#f", "http://prov.example", true},
      {"http://prov.example.evil/", "http://prov.example", false},
      {"http://prov.example:81/", "http://prov.example", false},
      {"http://prov.example/dir/x", "http://prov.example/dir/", true},
      {"http://prov.example/directory", "http://prov.example/dir", false},
      {"http://other/", "http://prov.example", false},
      {"http://prov.exampl", "http://prov.example", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ProvisioningAddressUnderBoot(c.url, c.boot), c.under) << c.url;
}

// Decks made by libwbxml2's xml2wbxml pass the compiled-deck check.
TEST_F(Content, DecksMadeByXml2wbxml) {
  std::string dir = ::testing::TempDir() + "wmlc_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  FILE* f = std::fopen((dir + "/deck.wml").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("<?xml version=\"1.0\"?><!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.3//EN\" "
             "\"http://www.wapforum.org/DTD/wml13.dtd\"><wml><card id=\"a\" title=\"T\"><p>Hello</p></card></wml>",
             f);
  std::fclose(f);
  // A missing xml2wbxml fails the test here instead of leaving an empty deck to be checked.
  ASSERT_EQ(system(("xml2wbxml -o " + dir + "/deck.wmlc " + dir + "/deck.wml >/dev/null 2>&1").c_str()), 0);
  std::string bytes;
  f = std::fopen((dir + "/deck.wmlc").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
  uint8_t id = 9;
  HZN32MID body = Mid(bytes);
  // A deck that is already compiled is checked and handed back as the same handle with its id
  // kept; no headers are needed for that.
  EXPECT_EQ(ContentConvert(kNoMID, kNoMID, body, &id), body);
  EXPECT_EQ(id, 9);
  HZN32FreeMID(body);
  id = 9;
  EXPECT_EQ(ContentConvert(kNoMID, kNoMID, Mid("not a deck"), &id), kNoMID);
  EXPECT_EQ(id, 0);
}

}  // namespace

namespace {

// One recorded ActionPerform call: the interaction and the action type it was given.
struct Reload {
  HZN32MID iMID;
  int type;
};
std::vector<Reload>& Reloads() {
  static std::vector<Reload> calls;
  return calls;
}

TEST_F(Content, CharsetOverrideReloadsTextPages) {
  BrowserGlobalsCreate();
  ASSERT_NE(browser_globals_ptr, nullptr);
  BrowserNeighbours saved = browser_Neighbours();
  BrowserNeighbours n = saved;
  n.ActionPerform = [](HZN32MID iMID, int type, HZN32MID, HZN32MID, uint32_t) {
    Reloads().push_back({iMID, type});
    return 0;
  };
  browser_InstallNeighbours(n);
  // No interaction shown: nothing happens.
  Reloads().clear();
  // Has to run before currentInteraction is set below, as it covers the case where no page is
  // shown.
  PageCharsetOverride(4);
  EXPECT_TRUE(Reloads().empty());

  HZN32MID iMID = HZN32AllocMID(sizeof(navWMLInteraction), 0);
  ASSERT_NE(iMID, kNoMID);
  std::memset(HZN32GetMIDData(iMID), 0, sizeof(navWMLInteraction));
  // The globals hold the handle's index, not the handle itself.
  browser_globals_ptr->currentInteraction = HZN32MIDIndex(iMID);
  struct Case {
    const char* type;
    bool reloads;
  } cases[] = {{"text/html", true},         {"application/xhtml+xml", true}, {"application/vnd.wap.xhtml+xml", true},
               {"text/vnd.wap.wml", true},  {"text/plain", true},            {"application/vnd.wap.wmlc", false},
               {"image/gif", false},        {"text/css", false},             {"application/octet-stream", false}};
  for (const Case& c : cases) {
    Reloads().clear();
    WI(iMID)->activation.currentDoc.type = ContentTypeFromName(c.type);
    WI(iMID)->activation.currentDoc.charset = 0;
    // Type, charset and state are set anew for each row, since a reload changes the last two. Both
    // bits are set to show that a reload clears kStateRefreshed and leaves kStateFirstVisit alone.
    WI(iMID)->state = kStateRefreshed | kStateFirstVisit;
    PageCharsetOverride(2026);
    if (c.reloads) {
      ASSERT_EQ(Reloads().size(), 1u) << c.type;
      EXPECT_EQ(Reloads()[0].iMID, iMID);
      EXPECT_EQ(Reloads()[0].type, 24);
      EXPECT_EQ(WI(iMID)->activation.currentDoc.charset, 2026) << c.type;
      EXPECT_EQ(WI(iMID)->state, kStateFirstVisit) << c.type;
    } else {
      // Compiled decks, images and style sheets have no source text to read again in another
      // charset, so nothing about the page may change.
      EXPECT_TRUE(Reloads().empty()) << c.type;
      EXPECT_EQ(WI(iMID)->activation.currentDoc.charset, 0) << c.type;
      EXPECT_EQ(WI(iMID)->state, kStateRefreshed | kStateFirstVisit) << c.type;
    }
  }
  // Cleared before the handle is freed, so that the globals do not refer to freed memory.
  browser_globals_ptr->currentInteraction = 0;
  HZN32FreeMID(iMID);
  browser_InstallNeighbours(saved);
}

}  // namespace
