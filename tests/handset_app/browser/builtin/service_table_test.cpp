// Every row of the built-in service table through the dispatcher in a
// running kit, with and without the internal-access flag; the scheme
// tests, the error-page choice and the handlers' settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/builtin/builtin_decks.h"
#include "handset_app/browser/builtin/builtin_entries.h"
#include "handset_app/browser/builtin/history_list.h"
#include "handset_app/browser/builtin/service_table.h"
#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/guards.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/history.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/markup/deck/deck_queries.h"

namespace {

struct Calls {
  std::vector<int> dialogs;
  std::vector<std::string> actions;  // "type url e=..."
  std::vector<std::string> dials;
};
Calls* calls = nullptr;

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    calls = &seen;
    BrowserEarlyGlobalsClear();
    area.assign(512 * 1024 / 4, 0);
    keys = browser_StoreKeys();
    devOps = browser_DevOps();
    BrowserDevOps ops = devOps;
    ops.DevCall = [](const char* number, const char* postd, const char* isub, const char* context) {
      calls->dials.push_back(std::string(number) + "|" + (postd ? postd : "-") + "|" + (isub ? isub : "-") + "|" +
                             (context ? context : "-"));
      return 1;
    };
    // The porting layer serves the kit's resources, as WAP control does.
    ops.DevGetResource = [](int id, int32_t* length) -> const void* {
      uint32_t n = 0;
      const char* bytes = browser_Neighbours().PageResourceLookup(static_cast<uint16_t>(id), &n);
      *length = static_cast<int32_t>(n);
      return bytes;
    };
    browser_InstallDevOps(ops);
    WmlDeckQueriesInstall();
    BuiltinPagesInstall();
    BuiltinInstallKitEntries();
    ASSERT_EQ(UPStart(area.data(), 512 * 1024, kKitRevisions), 1);
    BrowserNeighbours n = browser_Neighbours();
    n.DialogShowError = [](int message) { calls->dialogs.push_back(message); };
    n.ActionPerform = [](HZN32MID, int type, HZN32MID task, HZN32MID setvars, uint32_t) {
      std::string e = setvars != kNoMID && VarListGetValue(setvars, "e") ? VarListGetValue(setvars, "e") : "";
      calls->actions.push_back(std::to_string(type) + " " + HandleText(task) + " e=" + e);
      return 0;
    };
    browser_InstallNeighbours(n);
  }
  void TearDown() override {
    UPStop(nullptr);
    browser_InstallNeighbours(BrowserNeighbours{});
    browser_InstallStoreKeys(keys);
    browser_InstallDevOps(devOps);
    BrowserEarlyGlobalsClear();
    calls = nullptr;
  }
  template <typename F>
  void Inside(F&& f) {
    BrowserOutermostEntry(1, [&] { f(); });
  }
  struct Result {
    int served = -1;
    std::string page;  // the state's document bytes
    std::string vars;  // name=value;... of the page variables
    std::string url;   // the request's address afterwards
    uint8_t flags = 0;
  };
  // `given` are the go's variables, as name and value pairs.
  Result Run(const std::string& url, bool internalAccess,
             const std::vector<std::pair<std::string, std::string>>& given = {}) {
    Result r;
    Inside([&] {
      HZN32MID action = ActionNew();
      HZN32MID u = HandleFromString(url.c_str());
      ActionAt(action)->request.url.set(u);
      if (internalAccess) ActionAt(action)->requestFlags |= kRequestFlagInternalAccess;
      WMLNavState state{};
      if (!given.empty()) {
        HZN32MID list = VarListNew();
        for (const auto& [name, value] : given) list = VarListSetValue(list, name.c_str(), value.c_str());
        state.history.vars.set(list);
      }
      r.served = InternalServiceDispatch(BrowserGetRoot(), &state, action);
      if (state.doc.entity) {
        HZN32MID page = state.doc.entity.get();
        r.page.assign(static_cast<const char*>(HZN32GetMIDData(page)), HZN32GetMIDSize(page));
      }
      if (state.history.vars) {
        HZN32MID v = state.history.vars.get();
        std::string bytes(static_cast<const char*>(HZN32GetMIDData(v)), HZN32GetMIDSize(v));
        for (size_t at = 0; at < bytes.size() && bytes[at] != '\0';) {
          std::string name = bytes.c_str() + at;
          at += name.size() + 1;
          std::string value = at < bytes.size() ? bytes.c_str() + at : "";
          at += value.size() + 1;
          r.vars += name + "=" + value + ";";
        }
      }
      r.url = HandleText(ActionAt(action)->request.url.get());
      r.flags = state.flags;
      NavStateRelease(&state);
      ActionDecUseCount(action);
    });
    return r;
  }
  static std::string Resource(uint16_t id) {
    uint32_t length = 0;
    const char* bytes = BuiltinResourceFind(id, &length);
    return bytes != nullptr ? std::string(bytes, length) : std::string();
  }
  std::string Setting(const char* key) {
    std::string out;
    Inside([&] {
      HZN32MID v = SettingGetMID(key);
      out = HandleText(v);
      HZN32MemDecUseCount(v);
    });
    return out;
  }

  Calls seen;
  std::vector<uint32_t> area;
  BrowserStoreKeyOps keys;
  BrowserDevOps devOps;
};

constexpr int kRedirect = -1;
constexpr int kHidden = -2;

struct Row {
  const char* url;
  int page;       // resource id, 0 none, kRedirect, kHidden
  int withoutAccess;  // the dispatcher's answer without the flag
};

// Each row's address (with a tail where the handler needs one), the page
// it gives with internal access, and the answer without it. With the flag
// every built-in address is dealt with here (1).
const Row kRows[] = {
    {"mailto:a@example.com", 0, 1},
    {"tel:123", 0, 1},
    {"wtai://wp/mc;123", 0, 1},
    {"wtai://wp/sd;1", 0, 1},
    {"wtai://wp/ap;1", 0, 1},
    {"device:status", 20495, 1},
    {"device:goto", 21285, 1},
    {"internal:cookieclr", 0, 0},
    {"internal:ccmenu", 20563, 0},
    {"device:retry", 0, 1},
    {"device:reload", 0, 1},
    {"device:mt", kHidden, 1},
    {"internal:main-menu", 20490, 0},
    {"internal:forward", 0, 0},
    {"internal:aboutSSLCert?0", 20592, 0},
    {"internal:about", 20492, 0},
    {"internal:advanced", 0, 0},
    {"internal:error-text", 20483, 0},
    {"internal:apperr-text", 20482, 0},
    {"internal:error-noresp", 20480, 0},
    {"internal:e2e-expired", 20541, 0},
    {"internal:loop", 20519, 0},
    {"internal:home-edit", 20534, 0},
    {"internal:home-enter", 20534, 0},
    {"internal:key-press-timer", 20566, 0},
    {"internal:scroll-mode", 20560, 0},
    {"internal:security-menu", 20565, 0},
    {"internal:security-prompt", 20561, 0},
    {"internal:showcert", 20498, 0},
    {"internal:show-url", 20537, 0},
    {"internal:goto-url", 21285, 0},
    {"internal:clearmenu", 20618, 0},
    {"internal:prev", 0, 0},
    {"internal:suck-url", 20537, 0},
    {"internal:help", 0, 0},
    {"internal:set-repost", 26625, 0},
    {"internal:syserr-text", 20483, 0},
    {"internal:flush-cache", 0, 0},
    {"internal:exit", 0, 0},
    {"internal:prompt-user", 20604, 0},
    {"internal:///goto?http%3A%2F%2Fh%2F", kRedirect, 0},
    {"internal:gototil?20490", 20490, 0},
    {"internal:password?h?r", 20497, 0},
    {"internal:authfail", 20497, 0},
    {"internal:realm", 0, 0},
    {"internal:wallet", 20562, 0},
    {"internal:togWallet", 0, 0},
    {"internal:timeout", 21271, 0},
    {"internal:title-region", 21248, 0},
    {"internal:httpSendReferer", 21296, 0},
    {"internal:objects", 21250, 0},
    {"internal:WMLS:dialog-alert-input", 0, 0},
    {"internal:mmc-retry", 0, 0},
    {"device:mmc-display", 0, 1},
    {"device:mmc-confirm;yes", 20482, 0},
    {"internal:mmc-error", 20596, 0},
    {"internal:clear-history", 0, 0},
    {"internal:rootcert", 20624, 0},
    {"internal:wapprov", 20594, 0},
    {"internal:settings", 0, 0},
    {"internal:circuit-prompt", 20558, 0},
    {"internal:circuit-linger", 0, 0},
    {"internal:historyNav/list", 0, 0},
    {"internal:historyNav/start", 0, 0},
    {"internal:historyNav/jump", 0, 0},
    {"internal:historyNav/next", 0, 0},
    {"internal:historyNav/prev", 0, 0},
    {"internal:historyNav/reset?url=device:home", 0, 0},
    {"internal:historylist/list", 0, 0},
    {"internal:historylist/start", 0, 0},
    {"internal:historylist/jump", 0, 0},
    {"internal:historylist/next", 0, 0},
    {"internal:historylist/prev", 0, 0},
    {"internal:nothing-here", 0, 0},
};

TEST_F(Dispatch, EveryRowWithAndWithoutInternalAccess) {
  static_assert(sizeof kRows / sizeof kRows[0] == kInternalServiceRows, "one case a row");
  for (size_t i = 0; i < kInternalServiceRows; ++i) {
    const Row& c = kRows[i];
    const InternalServiceMapping& row = kInternalServiceMappings[i];
    if (i + 1 < kInternalServiceRows) {
      EXPECT_EQ(std::strncmp(c.url, row.prefix, row.lengthWord >> 24), 0) << c.url;
    }
    Result r = Run(c.url, true);
    EXPECT_EQ(r.served, 1) << c.url;
    if (c.page > 0) {
      EXPECT_EQ(r.page, Resource(static_cast<uint16_t>(c.page))) << c.url;
    } else if (c.page == kRedirect) {
      EXPECT_EQ(r.page, std::string(reinterpret_cast<const char*>(igotoTIL), kRedirectPageSize)) << c.url;
    } else if (c.page == kHidden) {
      EXPECT_EQ(r.page, std::string(reinterpret_cast<const char*>(kUrlDeviceRecord) + 9, 42)) << c.url;
    } else {
      EXPECT_TRUE(r.page.empty()) << c.url;
    }
    Result without = Run(c.url, false);
    EXPECT_EQ(without.served, c.withoutAccess) << c.url;
    if (c.withoutAccess == 0) {
      EXPECT_TRUE(without.page.empty()) << c.url;
    }
  }
  // No address of the table is a malformed one.
  EXPECT_TRUE(seen.dialogs.empty());
}

TEST_F(Dispatch, AddressesDeclinedOrLeftForTheNetwork) {
  struct Case {
    const char* url;
    bool access;
    int served;
    int page = 0;  // the page's resource, 0 none
  };
  const Case cases[] = {
      {"HTTP://h/", true, 0},            // network schemes ignore case
      {"browser:homepage", true, 0},     // a store name
      {"device:key-exch", true, 0},      // served by the network
      {"device:search.url", true, 0},
      {"device:status?g=1", false, 0},   // alert commands need internal access
      {"device:status-set?i=1", false, 1, 20591},  // pop-ups already on: the empty page
      {"device:mt2", true, 1},           // row 11 is exact: the default handler
      {"INTERNAL:main-menu", false, 1},  // passes the case-sensitive access check, no row
  };
  for (const Case& c : cases) {
    Result r = Run(c.url, c.access);
    EXPECT_EQ(r.served, c.served) << c.url;
    EXPECT_EQ(r.page, c.page != 0 ? Resource(static_cast<uint16_t>(c.page)) : std::string()) << c.url;
  }
  EXPECT_TRUE(seen.dialogs.empty());
  // An address no handler serves and that is not built-in: one error
  // dialog for the default row.
  Result r = Run("foo:bar", true);
  EXPECT_EQ(r.served, 1);
  EXPECT_EQ(seen.dialogs, std::vector<int>{7715});
  // A long address is matched on its first 1024 characters and stays cut.
  std::string longUrl = "internal:gototil?20490" + std::string(1500, '0');
  r = Run(longUrl, true);
  EXPECT_EQ(r.url.size(), kUrlMaxServed);
}

TEST_F(Dispatch, SchemeTests) {
  struct Case {
    const char* url;
    int network, store, builtIn, local;
  };
  const Case cases[] = {
      {"http://a/", 1, 0, 0, 0},      {"Https://a/", 1, 0, 0, 0},    {"proxys:x", 1, 0, 0, 0},
      {"thismessage:/x", 1, 0, 0, 0}, {"cid:x", 1, 0, 0, 1},          {"snap:x", 0, 1, 0, 0},
      {"TMP:x", 0, 1, 0, 0},          {"bad://url", 0, 1, 0, 0},      {"Internal:x", 0, 0, 1, 0},
      {"device:home", 0, 0, 1, 0},    {"device:search.url", 0, 0, 0, 0}, {"WTAI://wp/mc;1", 0, 0, 1, 0},
      {"mms:x", 0, 0, 1, 0},          {"app:x", 0, 0, 1, 0},          {"relative/path", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlIsNetworkScheme(c.url), c.network) << c.url;
    EXPECT_EQ(UrlIsStoreScheme(c.url), c.store) << c.url;
    EXPECT_EQ(UrlIsBuiltInScheme(c.url), c.builtIn) << c.url;
    EXPECT_EQ(UrlIsLocalPart(c.url), c.local) << c.url;
  }
  EXPECT_EQ(UrlIsDownloadScheme("PROXY:download/x"), 1);
  EXPECT_EQ(UrlIsDownloadScheme("rozede:download"), 1);
  EXPECT_EQ(UrlIsDownloadScheme("proxy:x"), 0);
}

TEST_F(Dispatch, ErrorPagesByMessage) {
  struct Case {
    int message;
    const char* url;
  };
  const Case cases[] = {{8963, "internal:encryption#error-cip"}, {8964, "internal:encryption#required-cip"},
                        {7731, "internal:syserr-text"},          {5123, "internal:syserr-text"},
                        {7712, "internal:error-noresp#prompt"},  {5140, "internal:error-noresp#std"}};
  for (const Case& c : cases) {
    seen.actions.clear();
    Inside([&] { ErrorPageShow(BrowserGetRoot(), c.message); });
    ASSERT_EQ(seen.actions.size(), 1u) << c.message;
    const std::string text = c.message == 5140 ? "Invalid entry. Please try again."
                             : c.message == 7712 ? "Circuit is down. Start data call?"
                                                 : "";
    EXPECT_EQ(seen.actions[0], std::string("8 ") + c.url + " e=" + text) << c.message;
  }
}

TEST_F(Dispatch, TelAddressesPlaceOneCallWithTheAllowedParts) {
  struct Case {
    const char* url;
    const char* dial;  // null: no call
  };
  const Case cases[] = {
      {"tel:+1%20(555)%20123-4567;postd=pp12;isub=12.3", "+1(555)123-4567|pp12|12.3|-"},
      {"tel:5551234;isub=12a;phone-context=%2B44", "5551234|-|-|+44"},
      {"tel:5551234;postd=1x2", "5551234|-|-|-"},
      {"tel:;isub=1", nullptr},
  };
  for (const Case& c : cases) {
    seen.dials.clear();
    Result r = Run(c.url, false);
    EXPECT_EQ(r.served, 1) << c.url;
    if (c.dial == nullptr) {
      EXPECT_TRUE(seen.dials.empty()) << c.url;
    } else {
      EXPECT_EQ(seen.dials, std::vector<std::string>{c.dial}) << c.url;
    }
  }
}

// A page's call address reaches the porting layer's dial with its number;
// one the parameter rules refuse dials nothing.
TEST_F(Dispatch, WtaiCallAddressesDialTheirNumber) {
  struct Case {
    const char* url;
    const char* dial;  // null: no call
  };
  const Case cases[] = {
      {"wtai://wp/mc;4712", "4712|-|-|-"},
      {"wtai://wp/mc;%2B15551234", "+15551234|-|-|-"},
      {"wtai://wp/mc;4712;extra", nullptr},
      {"wtai://wp/mc;47%0012", nullptr},
      {"wtai://wp/mc4712", nullptr},
  };
  for (const Case& c : cases) {
    seen.dials.clear();
    Run(c.url, false);
    if (c.dial == nullptr) {
      EXPECT_TRUE(seen.dials.empty()) << c.url;
    } else {
      EXPECT_EQ(seen.dials, std::vector<std::string>{c.dial}) << c.url;
    }
  }
}

TEST_F(Dispatch, TypedAddressesAndTheHomePageAreSchemeChecked) {
  // A typed host with blanks and a trailing "%20" gets "http://".
  Result r = Run("internal:goto-url?ok?%20 example.com %20", true);
  EXPECT_EQ(r.served, 1);
  EXPECT_EQ(Setting("tmp:ui.prevGotoURL"), "http://example.com");
  // Another scheme is refused with the invalid-entry page.
  r = Run("internal:goto-url?ok?ftp://h/", true);
  EXPECT_EQ(r.page, std::string(reinterpret_cast<const char*>(igotoTIL), kRedirectPageSize));
  EXPECT_NE(r.vars.find("e=Invalid entry. Please try again.;"), std::string::npos) << r.vars;
  EXPECT_NE(r.vars.find("url=internal:syserr-text;"), std::string::npos) << r.vars;
  // The home page: saved with its scheme checked, on the 'A' path too.
  r = Run("internal:home-edit?0:http://home.example/", true);
  EXPECT_EQ(r.page, Resource(20610));
  EXPECT_NE(r.vars.find("homeurl=http://home.example/;"), std::string::npos) << r.vars;
  r = Run("internal:home-enter?A0:javascript:alert(1)", true);
  EXPECT_EQ(r.page, std::string(reinterpret_cast<const char*>(igotoTIL), kRedirectPageSize));
  // A malformed tail declines: the default handler leaves no page.
  r = Run("internal:home-edit?x", true);
  EXPECT_TRUE(r.page.empty());
}

TEST_F(Dispatch, HomeEditorVariables) {
  Result r = Run("internal:home-edit", true);
  EXPECT_EQ(r.page, Resource(20534));
  EXPECT_NE(r.vars.find("cur="), std::string::npos) << r.vars;
  EXPECT_NE(r.vars.find("input=http://localhost/;"), std::string::npos) << r.vars;
  EXPECT_NE(r.vars.find("defaulturltitle=http://localhost/;durldotdot=;"), std::string::npos) << r.vars;
  EXPECT_EQ(Setting("tmp:home.initialurl"), "http://localhost/");
  EXPECT_EQ(Setting("tmp:home.hascurrenturl"), "false");
}

TEST_F(Dispatch, PreferenceAnswersWriteTheirSettings) {
  struct Case {
    const char* url;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"internal:timeout?60", "browser:http.timeout", "60"},
      {"internal:title-region?select", "browser:disable.title", "1"},
      {"internal:title-region?select1;2", "browser:disable.wraptitle", "0"},
      {"internal:objects?select1", "browser:disable.images", "1"},
      {"internal:objects?selectx", "browser:disable.sound", "0"},
      {"internal:scroll-mode?ScrollMode=Block?ScrollSpeed=Slow", "ui:scroll.time", "1200"},
      {"internal:scroll-mode?ScrollMode=Smooth?ScrollSpeed=Fast", "ui:scroll.dist", "6"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.url, true);
    EXPECT_EQ(r.page, Resource(kResEmptyPage)) << c.url;
    EXPECT_EQ(Setting(c.key), c.value) << c.url;
  }
  // The time-out stores only a decimal number.
  Run("internal:timeout?30;drop", true);
  EXPECT_EQ(Setting("browser:http.timeout"), "60");
  // A query the objects page does not know declines.
  Result r = Run("internal:objects?other", true);
  EXPECT_TRUE(r.page.empty());
}

// The browser's start stores the preferences not yet stored: the referrer
// is sent, titles, pictures and sounds shown; a stored choice stays.
TEST_F(Dispatch, TheBrowsersStartStoresTheMissingPreferences) {
  Run("internal:objects?select1", true);
  ASSERT_EQ(Setting("browser:disable.images"), "1");
  browser_Neighbours().BuiltinInit();
  EXPECT_EQ(Setting("browser:http.referer"), "1");
  EXPECT_EQ(Setting("browser:disable.title"), "0");
  EXPECT_EQ(Setting("browser:disable.images"), "1");
}

TEST_F(Dispatch, HandlersVariablesStayWhenTheyDecline) {
  // The redirect's variable is the decoded rest of the address.
  Result r = Run("internal:///goto?http%3A%2F%2Fh%2Fa%3Fb%3D1", true);
  EXPECT_EQ(r.vars, "url=http://h/a?b=1;");
  // Remembered credentials give the user name, never the password.
  const BrowserNeighbours saved = browser_Neighbours();
  BrowserNeighbours n = saved;
  n.WalletLookup = [](const char*, const char*, HZN32MID* user, HZN32MID* password) {
    *user = HandleFromString("ann");
    *password = HandleFromString("s3cret");
  };
  browser_InstallNeighbours(n);
  r = Run("internal:password?host:80?Realm%20A", true);
  browser_InstallNeighbours(saved);
  EXPECT_NE(r.vars.find("realmprefix=Authentication required for ;"), std::string::npos) << r.vars;
  EXPECT_NE(r.vars.find("netloc=host:80;"), std::string::npos) << r.vars;
  EXPECT_NE(r.vars.find("username=ann;"), std::string::npos) << r.vars;
  EXPECT_EQ(r.vars.find("s3cret"), std::string::npos) << r.vars;
  r = Run("internal:authfail", true);
  EXPECT_NE(r.vars.find("realmsuffix=. Retry?;"), std::string::npos) << r.vars;
  // A retry refused again opens the page with its own texts, which stay.
  r = Run("internal:password", true,
          {{"realmprefix", "Authentication failed for "}, {"realmsuffix", ". Retry?"}, {"realm", "lab"}});
  EXPECT_NE(r.vars.find("realmprefix=Authentication failed for ;"), std::string::npos) << r.vars;
  EXPECT_NE(r.vars.find("realmsuffix=. Retry?;"), std::string::npos) << r.vars;
  EXPECT_EQ(r.vars.find("required"), std::string::npos) << r.vars;
}

// The visited-pages list of 12 pages: the newest nine first, the three
// oldest on the page before; a listed entry gone to, removed, and all of
// them cleared.
TEST_F(Dispatch, VisitedPagesAreListedPagedAndCleared) {
  Inside([] {
    for (int k = 1; k <= 12; ++k) {
      KitRequestDesc request{};
      const std::string url = "http://h/" + std::to_string(k);
      request.url.set(HandleFromString(url.c_str()));
      HZN32MID title = HandleFromString(("page " + std::to_string(k)).c_str());
      HistoryAddVisit(&request, kNoMID, title, kNoMID, kNoMID);
      HZN32MemDecUseCount(request.url.get());
      HZN32MemDecUseCount(title);
    }
  });
  // Without the window's data there is nothing to list.
  EXPECT_TRUE(Run("internal:historylist/list", true).page.empty());
  Run("internal:historylist/start", true);
  Result r = Run("internal:historylist/list", true);
  EXPECT_EQ(r.page, Resource(26374));
  EXPECT_EQ(Setting("tmp:history..1.title"), "page 12");
  EXPECT_EQ(Setting("tmp:history..9.title"), "page 4");
  EXPECT_EQ(Setting("tmp:history.prev"), "true");
  EXPECT_EQ(Setting("tmp:history.next"), "false");
  r = Run("internal:historylist/prev", true);
  EXPECT_EQ(r.page, Resource(26374));
  EXPECT_EQ(Setting("tmp:history..1.title"), "page 3");
  EXPECT_EQ(Setting("tmp:history..3.title"), "page 1");
  EXPECT_EQ(Setting("tmp:history..4.title"), "");
  EXPECT_EQ(Setting("tmp:history.next"), "true");
  // Exactly one digit: the listed entry is gone to.
  seen.actions.clear();
  EXPECT_EQ(Run("internal:historylist/jump?12", true).page, "");
  EXPECT_TRUE(seen.actions.empty());
  Run("internal:historylist/jump?2", true);
  ASSERT_EQ(seen.actions.size(), 1u);
  EXPECT_EQ(seen.actions[0], "6 http://h/2 e=");
  // One entry removed, the first page listed again.
  Run("internal:historylist/start", true);
  r = Run("internal:clear-history?1", true);
  EXPECT_EQ(r.page, Resource(26374));
  EXPECT_EQ(Setting("tmp:history..1.title"), "page 11");
  EXPECT_EQ(Setting("tmp:history..9.title"), "page 3");
  EXPECT_EQ(Run("internal:clear-history?10", true).page, "");
  // All of them: the list is empty and opens no window.
  Run("internal:clear-history?all", true);
  Inside([] { EXPECT_EQ(HistoryCount(), 0); });
  EXPECT_EQ(Setting("tmp:history..1.title"), "");
}

// "Yes" on the clear confirmation closes it, and the visited-pages window
// whose entries it cleared.
TEST_F(Dispatch, ClearingAllHistoryClosesTheConfirmationAndTheList) {
  Inside([] {
    KitRequestDesc request{};
    request.url.set(HandleFromString("http://h/1"));
    HistoryAddVisit(&request, kNoMID, kNoMID, kNoMID, kNoMID);
    HZN32MemDecUseCount(request.url.get());
  });
  Run("internal:historylist/start", true);
  EXPECT_EQ(Run("internal:clear-history", true).served, 1);
  Inside([] {
    EXPECT_NE(InteractionGetChild(0), kNoMID);
    EXPECT_NE(InteractionGetChild(5), kNoMID);
  });
  EXPECT_EQ(Run("internal:clear-history?all", true).served, 1);
  Inside([] {
    EXPECT_EQ(InteractionGetChild(5), kNoMID);
    EXPECT_EQ(InteractionGetChild(0), kNoMID);
    EXPECT_EQ(HistoryCount(), 0);
  });
  // With nothing listed any more, the list page has no data to show.
  EXPECT_TRUE(Run("internal:historylist/list", true).page.empty());
}

// The navigation list over the main window's back-stack "a b c d", at "b":
// newest first, the current entry framed and bold, its number in "id";
// "Show URL" of a listed entry; the jump closes the window; the reset goes.
TEST_F(Dispatch, TheNavigationListShowsTheBackStack) {
  Inside([] {
    HZN32MID root = BrowserGetRoot();
    InteractionProcessBegin(root);
    for (const char* url : {"http://h/a", "http://h/b", "http://h/c", "http://h/d"}) {
      KitDocInfo doc{};
      doc.entity.set(HZN32AllocMID(16, 0));
      KitRequestDesc request{};
      request.url.set(HandleFromString(url));
      InteractionPushActivation(root, &doc, &request, HandleFromString(url + 9), kNoMID, kNoMID, kNoMID, 0);
    }
    InteractionBackEntry(root);
    InteractionBackEntry(root);
    InteractionProcessCommit(root);
  });
  EXPECT_TRUE(Run("internal:historyNav/list", true).page.empty());
  Run("internal:historyNav/start", true);
  Inside([] { EXPECT_NE(InteractionGetChild(0), kNoMID); });
  Result r = Run("internal:historyNav/list", true);
  EXPECT_EQ(r.page, Resource(26368));
  EXPECT_NE(r.vars.find("id=3;"), std::string::npos) << r.vars;
  EXPECT_EQ(Setting("tmp:history..1.title"), "d");
  EXPECT_EQ(Setting("tmp:history..3.title"), " << b >> ");
  EXPECT_EQ(Setting("tmp:history..3.bold"), "true");
  EXPECT_EQ(Setting("tmp:history..4.title"), "a");
  EXPECT_EQ(Setting("tmp:history..4.bold"), "false");
  EXPECT_EQ(Setting("tmp:history..5.title"), "");
  EXPECT_EQ(Setting("tmp:history.next"), "false");
  EXPECT_EQ(Setting("tmp:history.prev"), "false");
  // Nothing newer or older to page to.
  EXPECT_TRUE(Run("internal:historyNav/next", true).page.empty());
  EXPECT_TRUE(Run("internal:historyNav/prev", true).page.empty());
  // "Show URL" of listed entries; a number past the list shows no address.
  EXPECT_NE(Run("internal:show-url?1", true).vars.find(";e=http://h/d;"), std::string::npos);
  EXPECT_NE(Run("internal:show-url?4", true).vars.find(";e=http://h/a;"), std::string::npos);
  EXPECT_EQ(Run("internal:show-url?5", true).vars.find(";e="), std::string::npos);
  EXPECT_EQ(Run("internal:show-url?x", true).vars.find(";e="), std::string::npos);
  // Two digits decline; one jumps and closes the window.
  EXPECT_EQ(Run("internal:historyNav/jump?12", true).page, "");
  r = Run("internal:historyNav/jump?3", true);
  EXPECT_EQ(r.served, 1);
  Inside([] { EXPECT_EQ(InteractionGetChild(0), kNoMID); });
  seen.actions.clear();
  EXPECT_EQ(Run("internal:historyNav/reset?url=", true).page, "");
  EXPECT_TRUE(seen.actions.empty());
  Run("internal:historyNav/reset?url=http://h/z", true);
  ASSERT_EQ(seen.actions.size(), 1u);
  EXPECT_EQ(seen.actions[0], "20 http://h/z e=");
}

// "Show URL" of a visited-pages entry.
TEST_F(Dispatch, ShowUrlOfAVisitedPage) {
  Inside([] {
    KitRequestDesc request{};
    request.url.set(HandleFromString("http://h/seen"));
    HistoryAddVisit(&request, kNoMID, kNoMID, kNoMID, kNoMID);
    HZN32MemDecUseCount(request.url.get());
  });
  EXPECT_EQ(Run("internal:show-url?1", true).vars.find(";e="), std::string::npos);
  Run("internal:historylist/start", true);
  Result r = Run("internal:show-url?1", true);
  EXPECT_EQ(r.page, Resource(20537));
  EXPECT_NE(r.vars.find(";e=http://h/seen;"), std::string::npos) << r.vars;
}

}  // namespace
