#include "handset_app/browser/builtin/service_table.h"

#include <cstring>
#include <string>

#include "handset_app/browser/builtin/builtin_decks.h"
#include "handset_app/browser/builtin/handlers.h"
#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/history.h"

namespace {

constexpr int32_t kModule = 25110;
constexpr uint32_t kDeviceDeckBytes = 2056;
constexpr int kMessageMalformedUrl = 7715;
constexpr int kActionGoWithVars = 8;

constexpr uint32_t Len(uint8_t n) { return static_cast<uint32_t>(n) << 24; }

bool HasPrefixNoCase(const char* url, const char* prefix) {
  return url != nullptr && strncasecmp(url, prefix, std::strlen(prefix)) == 0;
}

bool AnyPrefixNoCase(const char* url, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes) {
    if (HasPrefixNoCase(url, p)) return true;
  }
  return false;
}

}  // namespace

const InternalServiceMapping kInternalServiceMappings[kInternalServiceRows] = {
    {"mailto:", ServeMailto, Len(7), 1},
    {"tel:", ServeTel, Len(4), 1},
    {"wtai://wp/mc", ServeWtaiMakeCall, Len(12), 1},
    {"wtai://wp/sd", ServeWtaiSendDtmf, Len(12), 1},
    {"wtai://wp/ap", ServeWtaiAddEntry, Len(12), 1},
    {"device:status", ServeAlerts, Len(13), 1},
    {"device:goto", ServeDeviceGoto, Len(11), 1},
    {"internal:cookieclr", ServeCookieClear, Len(18), 1},
    {"internal:ccmenu", ServeCookieMenu, Len(15), 1},
    {"device:retry", ServeRetry, Len(12), 0},
    {"device:reload", ServeReload, Len(13), 0},
    {"device:mt", ServeHiddenPage, Len(50), 1},
    {"internal:main-menu", ServeMainMenu, Len(18), 1},
    {"internal:forward", ServeForward, Len(16), 1},
    {"internal:aboutSSLCert", ServeAboutCert, Len(21), 1},
    {"internal:about", ServeAbout, Len(14), 1},
    {"internal:advanced", ServeAdvanced, Len(17), 1},
    {"internal:error-text", ServeErrorText, Len(19), 1},
    {"internal:apperr-text", ServeAppError, Len(20), 1},
    {"internal:error-noresp", ServeNoResponse, Len(21), 1},
    {"internal:e2e-expired", ServeE2EExpired, Len(20), 1},
    {"internal:loop", ServeLoop, Len(13), 1},
    {"internal:home-edit", ServeHomeEdit, Len(18), 1},
    {"internal:home-enter", ServeHomeEnter, Len(19), 1},
    {"internal:key-press-timer", ServeKeyPressTimer, Len(24), 1},
    {"internal:scroll-mode", ServeScrollMode, Len(20), 1},
    {"internal:security-menu", ServeSecurityMenu, Len(22), 1},
    {"internal:security-prompt", ServeSecurityPrompt, Len(24), 1},
    {"internal:showcert", ServeShowCert, Len(17), 1},
    {"internal:show-url", ServeShowUrl, Len(17), 0},
    {"internal:goto-url", ServeGotoUrl, Len(17), 1},
    {"internal:clearmenu", ServeClearMenu, Len(18), 1},
    {"internal:prev", ServePrev, Len(13), 0},
    {"internal:suck-url", ServeSuckUrl, Len(17), 1},
    {"internal:help", ServeHelp, Len(13), 0},
    {"internal:set-repost", ServeSetRepost, Len(19), 1},
    {"internal:syserr-text", ServeErrorText, Len(20), 1},
    {"internal:flush-cache", ServeFlushCache, Len(20), 1},
    {"internal:exit", ServeExit, Len(13), 1},
    {"internal:prompt-user", ServePromptUser, Len(20), 1},
    {"internal:///goto?", ServeRedirect, Len(17), 1},
    {"internal:gototil?", ServeGotoTil, Len(17), 1},
    {"internal:password", ServePassword, Len(17), 1},
    {"internal:authfail", ServePassword, Len(17), 1},
    {"internal:realm", ServeStay, Len(14), 0},
    {"internal:wallet", ServeWallet, Len(15), 1},
    {"internal:togWallet", ServeToggleWallet, Len(18), 1},
    {"internal:timeout", ServeTimeout, Len(16), 1},
    {"internal:title-region", ServeTitleRegion, Len(21), 1},
    {"internal:httpSendReferer", ServeSendReferer, Len(24), 1},
    {"internal:objects", ServeObjects, Len(16), 1},
    {"internal:WMLS:dialog-", ServeScriptDialog, Len(21), 1},
    {"internal:mmc-retry", ServeStay, Len(18), 1},
    {"device:mmc-display", ServeMmcDisplay, Len(18), 0},
    {"device:mmc-confirm", ServeMmcConfirm, Len(18), 1},
    {"internal:mmc-error", ServeMmcError, Len(18), 1},
    {"internal:clear-history", ServeClearHistory, Len(22), 1},
    {"internal:rootcert", ServeRootCert, Len(17), 1},
    {"internal:wapprov", ServeWapProv, Len(16), 1},
    {"internal:settings", ServeSettings, Len(17), 1},
    {"internal:circuit-prompt", ServeCircuitPrompt, Len(23), 1},
    {"internal:circuit-linger", ServeCircuitLinger, Len(23), 1},
    {"internal:historyNav/list", ServeHistoryNavList, Len(24), 1},
    {"internal:historyNav/start", ServeHistoryNavStart, Len(25), 1},
    {"internal:historyNav/jump", ServeHistoryNavJump, Len(24), 1},
    {"internal:historyNav/next", ServeHistoryNavNext, Len(24), 1},
    {"internal:historyNav/prev", ServeHistoryNavPrev, Len(24), 1},
    {"internal:historyNav/reset?url=", ServeHistoryNavReset, Len(30), 1},
    {"internal:historylist/list", ServeHistoryListList, Len(25), 1},
    {"internal:historylist/start", ServeHistoryListStart, Len(26), 1},
    {"internal:historylist/jump", ServeHistoryListJump, Len(25), 1},
    {"internal:historylist/next", ServeHistoryListNext, Len(25), 1},
    {"internal:historylist/prev", ServeHistoryListPrev, Len(25), 1},
    {"", ServeDefault, Len(0), 0},
};

// ---- Scheme tests ----

int UrlIsNetworkScheme(const char* url) {
  return AnyPrefixNoCase(url, {"http:", "https:", "proxy:", "proxys:", "rozede:", "file:", "cid:", "seq:",
                               "thismessage:"})
             ? 1
             : 0;
}

int UrlIsStoreScheme(const char* url) {
  return AnyPrefixNoCase(url, {"snap:", "jam:", "vuda:", "dazadede:", "vivirod:", "rireride:", "phcm:", "phone:", "op:",
                               "cookie:", "auth:", "ui:", "browser:", "tmp:", "error:", "bad:"})
             ? 1
             : 0;
}

int UrlIsBuiltInScheme(const char* url) {
  if (url == nullptr) return 0;
  if (HasPrefixNoCase(url, kUrlInternalPrefix)) return 1;
  if (HasPrefixNoCase(url, kUrlDevicePrefix)) return strcasecmp(url, kUrlDeviceSearch) != 0 ? 1 : 0;
  return AnyPrefixNoCase(url, {"tel:", "mailto:", "wtai:", "mms:", "app:"}) ? 1 : 0;
}

int UrlIsWtaiScheme(const char* url) { return HasPrefixNoCase(url, "wtai:") ? 1 : 0; }
int UrlIsDeviceScheme(const char* url) { return HasPrefixNoCase(url, kUrlDevicePrefix) ? 1 : 0; }
int UrlIsInternalScheme(const char* url) { return HasPrefixNoCase(url, kUrlInternalPrefix) ? 1 : 0; }
int UrlIsErrorScheme(const char* url) { return HasPrefixNoCase(url, kUrlOffalPrefix) ? 1 : 0; }
int UrlIsFileScheme(const char* url) { return HasPrefixNoCase(url, "file:") ? 1 : 0; }
int UrlIsSnapScheme(const char* url) { return HasPrefixNoCase(url, "snap:") ? 1 : 0; }
int UrlIsProxyScheme(const char* url) { return HasPrefixNoCase(url, "proxy:") ? 1 : 0; }
int UrlIsMmsScheme(const char* url) { return HasPrefixNoCase(url, "mms:") ? 1 : 0; }
int UrlIsAppScheme(const char* url) { return HasPrefixNoCase(url, "app:") ? 1 : 0; }
int UrlIsDownloadScheme(const char* url) {
  return HasPrefixNoCase(url, "proxy:download") || HasPrefixNoCase(url, "rozede:download") ? 1 : 0;
}
int UrlIsLocalPart(const char* url) {
  if (url == nullptr) return 0;
  return HasPrefixNoCase(url, "seq:") || HasPrefixNoCase(url, "cid:") || std::strchr(url, ':') == nullptr ? 1 : 0;
}

// ---- Page handles ----

HZN32MID BytesToMID(const void* bytes, uint32_t length) {
  if (bytes == nullptr) {
    BrowserAssertFailed(kModule, __LINE__, "ptr");
    return kNoMID;
  }
  HZN32MID mid = HZN32AllocMID(length, 0);
  if (mid != kNoMID && length != 0) std::memcpy(HZN32GetMIDData(mid), bytes, length);
  return mid;
}

HZN32MID ResourceLoadMID(uint16_t id) {
  int32_t length = 0;
  const void* bytes = browser_DevOps().DevGetResource(id, &length);
  if (bytes == nullptr || length <= 0) return kNoMID;
  return BytesToMID(bytes, static_cast<uint32_t>(length));
}

HZN32MID RedirectPageMID() { return BytesToMID(igotoTIL, kRedirectPageSize); }

HZN32MID EmptyPageMID() { return ResourceLoadMID(kResEmptyPage); }

HZN32MID StringJoinMID(HZN32MID handle, const char* text, int textFirst) {
  std::string first = HandleText(handle);
  std::string second = text != nullptr ? text : "";
  if (textFirst) std::swap(first, second);
  HZN32MID joined = HandleFromString((first + second).c_str());
  HZN32MemDecUseCount(handle);
  return joined;
}

const char* ResourceText(uint16_t id) {
  int32_t length = 0;
  const void* bytes = browser_DevOps().DevGetResource(id, &length);
  if (bytes == nullptr || length <= 0) return "";
  const char* text = static_cast<const char*>(bytes);
  return text[length - 1] == '\0' ? text : "";
}

// ---- Error pages ----

void ErrorPageShow(HZN32MID iMID, int message) {
  const char* url = kUrlErrorNetStd;
  switch (message) {
    case 8963: url = kUrlKeyError; break;
    case 8964: url = kUrlKeyRequired; break;
    case 7734:
    case 7731:
    case 7732:
    case 7733:
    case 5123: url = kUrlSysError; break;
    case 7712: url = kUrlErrorNetPrompt; break;
    default: break;
  }
  ErrorPageShowText(iMID, message, url);
}

void ErrorPageShowText(HZN32MID iMID, int message, const char* url) {
  ErrorPageGo(iMID, ResourceText(static_cast<uint16_t>(message)), url);
}

void ErrorPageGo(HZN32MID iMID, const char* text, const char* url) {
  HZN32MID vars = VarListNew();
  if (vars != kNoMID) vars = VarListSetValue(vars, "e", text != nullptr ? text : "");
  HZN32MID target = HandleFromString(url);
  // The handset's own page: it goes with internal access whatever page
  // the failed request came from.
  browser_Neighbours().ActionPerform(iMID, kActionGoWithVars, target, vars, kBuiltInChildGo);
  HZN32MemDecUseCount(target);
  HZN32MemDecUseCount(vars);
}

// ---- Query texts ----

void UrlUnescape(const char* text, size_t length, int plusSpace, char* out, size_t* outLength) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  size_t o = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < length && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out[o++] = static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else if (c == '+' && plusSpace) {
      out[o++] = ' ';
    } else {
      out[o++] = c;
    }
  }
  out[o] = '\0';
  *outLength = o;
}

HZN32MID QueryToVariables(HZN32MID list, const char* text) {
  if (text == nullptr) return list;
  std::string all = text;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find('&', start);
    if (end == std::string::npos) end = all.size();
    std::string pair = all.substr(start, end - start);
    size_t eq = pair.find('=');
    if (eq != std::string::npos && eq > 0) {
      std::string name = pair.substr(0, eq);
      std::string value = pair.substr(eq + 1);
      if (name != "url") {
        std::string decoded(value.size() + 1, '\0');
        size_t n = 0;
        UrlUnescape(value.data(), value.size(), 1, decoded.data(), &n);
        decoded.resize(n);
        value = decoded;
      }
      list = VarListSetN(list, name.data(), name.size(), value.data(), value.size());
    }
    start = end + 1;
  }
  return list;
}

// ---- The dispatcher ----

namespace {

// Sets the state's document to a compiled page.
void MarkCompiled(WMLNavState* state) {
  state->doc.type = static_cast<uint8_t>(kContentWml);
  if (!state->doc.kids) state->doc.kids.set(browser_Neighbours().ActionSetNew());
}

void MarkNoPage(HZN32MID iMID, WMLNavState* state) {
  NavStateLoadCurrent(iMID, state);
  state->flags |= kNavReactivateOnly;
}

// 1 when the device served the address (with a page or none).
int InternalDeckFromDevice(HZN32MID iMID, WMLNavState* state, const std::string& url, int internalAccess) {
  HZN32MID buffer = HZN32AllocMID(kDeviceDeckBytes, 0);
  if (buffer == kNoMID) {
    BrowserAssertFailed(kModule, __LINE__, "!\"not enough memory to get internal deck\"");
    return 0;
  }
  std::string referer;
  if (!internalAccess) referer = HandleText(InteractionGetEffectiveUrlMID(iMID));
  int32_t length = static_cast<int32_t>(kDeviceDeckBytes);
  int served = browser_DevOps().DevGetInternalDeck(url.c_str(), HZN32GetMIDData(buffer), &length,
                                                   internalAccess ? nullptr : referer.c_str());
  if (served == 0 || length < 0 || length > static_cast<int32_t>(kDeviceDeckBytes)) {
    HZN32FreeMID(buffer);
    return 0;
  }
  if (length == 0) {
    HZN32FreeMID(buffer);
    MarkNoPage(iMID, state);
    return 1;
  }
  HZN32ResizeMID(buffer, static_cast<uint32_t>(length), 0);
  state->doc.entity.set(buffer);
  MarkCompiled(state);
  return 1;
}

}  // namespace

int InternalServiceDispatch(HZN32MID iMID, WMLNavState* state, HZN32MID action) {
  if (iMID == kNoMID || state == nullptr || action == kNoMID) return 0;
  const BrowserNeighbours& n = browser_Neighbours();
  const uint8_t requestFlags = ActionAt(action)->requestFlags;
  const int internalAccess = (requestFlags & kRequestFlagInternalAccess) != 0 ? 1 : 0;

  // 1. The address.
  KitMID address;
  if ((requestFlags & kRequestFlagHistoryStep) != 0) {
    if ((state->history.stepFlags & 0xE0) != 0) return 0;
    HZN32MID entryUrl = HistoryGetEntryUrlMID(iMID, state->contextStep, state->historyStep);
    if (entryUrl == kNoMID) return 0;
    std::string text = HandleText(entryUrl);
    bool offsets = state->contextStep != 0 || state->historyStep != 0;
    if (!(text.rfind(kUrlDevicePrefix, 0) == 0 ||
          ((text.rfind(kUrlGotoUrl, 0) == 0 || text.rfind(kUrlInternalGotoTIL, 0) == 0) && offsets))) {
      return 0;
    }
    address.set(entryUrl);
  } else {
    address = ActionAt(action)->request.url;
  }
  if (!address) return 0;

  // 2. Hold the address, keep the state's document aside.
  HZN32MID url = HZN32MemIncUseCount(address.get());
  const KitDocInfo saved = state->doc;
  state->doc = KitDocInfo{};
  auto decline = [&]() {
    n.DocInfoRelease(&state->doc);
    state->doc = saved;
    HZN32MemDecUseCount(url);
    return 0;
  };
  auto finish = [&]() {
    KitDocInfo old = saved;
    n.DocInfoRelease(&old);
    HZN32MemDecUseCount(url);
    return 1;
  };

  std::string text = HandleText(url);
  // 3. Network and store addresses.
  if (UrlIsNetworkScheme(text.c_str()) || UrlIsStoreScheme(text.c_str())) return decline();
  // 4. Cut to 1024 characters.
  if (text.size() > kUrlMaxServed) {
    text.resize(kUrlMaxServed);
    char* data = static_cast<char*>(HZN32GetMIDData(url));
    data[kUrlMaxServed] = '\0';
  }
  // 5. The home address without a configured home page.
  if (text.compare(0, 11, kUrlHome) == 0) {
    HZN32MID home = BrowserGetHomePageMID();
    if (home != kNoMID) {
      HZN32MemDecUseCount(home);
      return decline();
    }
    if (n.IProxyHomeIndex() < 0) return decline();
    char answer = n.IProxyHomeProperty();
    if (answer != 0 && answer != 'f') return decline();
    HZN32MID editor = HandleFromString(kUrlHomePage);
    if (editor == kNoMID) return decline();
    HZN32MemDecUseCount(url);
    url = editor;
    text = kUrlHomePage;
  }
  // 6. Addresses the network serves.
  if (text == kUrlKeyExchange || text == kUrlE2EStart || text == kUrlDeviceSearch) return decline();
  // 7. Built-in pages need internal access; the alert list's commands too.
  if (!internalAccess) {
    if (text.rfind(kUrlInternalPrefix, 0) == 0) return decline();
    if (text.rfind(kUrlAlerts, 0) == 0 && text != kUrlAlerts && text.rfind(kUrlAlertsSet, 0) != 0) return decline();
    if (text.rfind(kUrlMMCConfirm, 0) == 0) return decline();
  }
  // 8. The device's own pages.
  if (InternalDeckFromDevice(iMID, state, text, internalAccess)) return finish();
  // 9. The table.
  const InternalServiceMapping* served = nullptr;
  for (const InternalServiceMapping& row : kInternalServiceMappings) {
    const size_t length = row.lengthWord >> 24;
    if (std::strncmp(text.c_str(), row.prefix, length) != 0) continue;
    HZN32MID vars = VarListNew();
    const size_t prefixLength = std::strlen(row.prefix);
    const char* tail = text.c_str() + (prefixLength < text.size() ? prefixLength : text.size());
    int result = row.handler(iMID, state, row.prefix, tail, &vars);
    if (vars != kNoMID && !VarListIsEmpty(vars)) {
      if (!state->history.vars) {
        state->history.vars.set(HZN32MemIncUseCount(vars));
      } else {
        state->history.vars.set(VarListMerge(state->history.vars.get(), vars));
      }
    }
    HZN32MemDecUseCount(vars);
    if (result != 0) {
      served = &row;
      break;
    }
    if (!UrlIsBuiltInScheme(text.c_str())) n.DialogShowError(kMessageMalformedUrl);
  }
  if (served == nullptr) {
    MarkNoPage(iMID, state);
  } else if (state->doc.entity) {
    if (served->pageFlag == 1) MarkCompiled(state);
  } else if (served->pageFlag == 1) {
    NavStateLoadCurrent(iMID, state);
  }
  if (served != nullptr) HistoryTouchEntry(iMID);
  return finish();
}

// ---- Installation ----

void BuiltinPagesInstall() {
  BrowserNeighbours n = browser_Neighbours();
  n.InternalServiceDispatch = [](HZN32MID iMID, void* state, HZN32MID action) {
    return InternalServiceDispatch(iMID, static_cast<WMLNavState*>(state), action);
  };
  n.UrlIsBuiltInScheme = UrlIsBuiltInScheme;
  n.GoErrorPage = ErrorPageShow;
  n.PageResourceLookup = BuiltinResourceFind;
  browser_InstallNeighbours(n);
}
