#include "handset_app/browser/nav/dialogs.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/nav/base/store_keys.h"

namespace {

std::string Text(HZN32MID mid) {
  if (mid == kNoMID) return {};
  const char* text = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(text, strnlen(text, HZN32GetMIDSize(mid)));
}

bool StartsNoCase(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

bool SecureAddress(const char* url) { return StartsNoCase(url, "https:") || StartsNoCase(url, "proxys:"); }

}  // namespace

const char* NavDialogKind(uint32_t code) {
  switch (code >> 16) {
    case 0:
      return "info";
    case 1:
      return "error";
    case 2:
      return "confirm";
    default:
      BrowserAssertFailed(kDialogFile, __LINE__, "!\"Not yet implemented\"");
      return nullptr;
  }
}

int RepostPromptEnabled() {
  HZN32MID v = StoreKeyGet(kNoMID, "ui:RepostPrompt");
  const std::string value = Text(v);
  HZN32MemDecUseCount(v);
  return value == "OFF" ? 0 : 1;
}

int GoSecureTransitionUrls(const char* currentUrl, int level, const char* targetUrl, const char* homeUrl) {
  const bool secure = (currentUrl != nullptr && SecureAddress(currentUrl)) || level > 0;
  if (!secure || targetUrl == nullptr) return 0;
  if (StartsNoCase(targetUrl, "device:home")) {
    if (homeUrl == nullptr || *homeUrl == '\0') return 0;
    targetUrl = homeUrl;
  }
  if (browser_Neighbours().UrlIsBuiltInScheme(targetUrl) || SecureAddress(targetUrl)) return 0;
  return -1;
}

int GoSecureTransition(HZN32MID iMID, HZN32MID url) {
  const std::string currentUrl = Text(InteractionGetEffectiveUrlMID(iMID));
  HZN32MID home = BrowserGetHomePageMID();
  const std::string homeUrl = Text(home);
  HZN32MemDecUseCount(home);
  const std::string target = Text(url);
  return GoSecureTransitionUrls(currentUrl.c_str(), 0, target.c_str(), home == kNoMID ? nullptr : homeUrl.c_str());
}

void NavDialogsInstall() {
  BrowserNeighbours n = browser_Neighbours();
  n.NavSecurityCheck = [](HZN32MID iMID, HZN32MID url) { return GoSecureTransition(iMID, url) != 0 ? 0x8000u : 0u; };
  browser_InstallNeighbours(n);
}
