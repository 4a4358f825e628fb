#include "handset_app/browser/net/kit_cookies.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/net/cookie_jar.h"
#include "handset_app/browser/net/kit_http.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/net/response_cache.h"

using namespace reqman;

namespace {

constexpr const char* kModeKey = "browser:cookie.mode";

std::unique_ptr<CookieJar> gJar;

CookieJar& Jar() {
  if (!gJar) gJar = std::make_unique<CookieJar>(KitCookieStore(), [] { return CacheNow(); });
  return *gJar;
}

std::string Text(HZN32MID mid) {
  if (mid == kNoMID) return std::string();
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(data, strnlen(data, HZN32GetMIDSize(mid)));
}

// The request a cookie is judged against: the action's own URL.
bool RequestOf(HZN32MID action, CookieRequest* request) {
  const Action* a = action != kNoMID ? ActionRec(action) : nullptr;
  if (a == nullptr) return false;
  const std::string url = Text(a->request.urlMID);
  UrlParts parts;
  if (url.empty() || !UrlSplit(url.c_str(), &parts) || parts.host.empty()) return false;
  request->host = parts.host;
  request->secure = parts.scheme == "https";
  request->port = parts.port != 0 ? parts.port : (request->secure ? 443 : 80);
  std::string path = parts.target.substr(0, parts.target.find_first_of("?#"));
  request->path = path.empty() ? "/" : path;
  return true;
}

}  // namespace

void KitCookiesAdd(HZN32MID action) {
  if (action == kNoMID || ActionRec(action) == nullptr) return;
  const HZN32MID headers = ActionRec(action)->request.headerMID;
  if (headers != kNoMID) HeaderListRemove(headers, "Cookie");
  CookieRequest request;
  if (!RequestOf(action, &request)) return;
  const std::string header = Jar().HeaderFor(request);
  if (header.empty()) return;
  const HZN32MID list = HeaderListSet(headers, "Cookie", header.c_str());
  if (list != kNoMID) ActionRec(action)->request.headerMID = list;
}

void KitCookiesTake(HZN32MID action, HZN32MID headers) {
  if (headers == kNoMID) return;
  CookieRequest request;
  if (!RequestOf(action, &request)) return;
  // Every header of the list: name, zero, value, zero; a lone zero ends it.
  const char* data = static_cast<const char*>(HZN32GetMIDData(headers));
  const size_t size = HZN32GetMIDSize(headers);
  std::string copy(data, size);
  size_t at = 0;
  while (at < copy.size() && copy[at] != '\0') {
    const size_t nameEnd = copy.find('\0', at);
    if (nameEnd == std::string::npos) break;
    const size_t valueEnd = copy.find('\0', nameEnd + 1);
    if (valueEnd == std::string::npos) break;
    const std::string name = copy.substr(at, nameEnd - at);
    const std::string value = copy.substr(nameEnd + 1, valueEnd - nameEnd - 1);
    if (strcasecmp(name.c_str(), "Set-Cookie") == 0) Jar().SetFromHeader(value, false, request);
    if (strcasecmp(name.c_str(), "Set-Cookie2") == 0) Jar().SetFromHeader(value, true, request);
    at = valueEnd + 1;
  }
}

void KitCookiesStart() {
  HZN32MID mode = kNoMID;
  std::string text;
  if (ObjectReadMID(kModeKey, &mode) == 0 || mode == kNoMID) {
    ObjectWriteString(kModeKey, "on");
    text = "on";
  } else {
    text = Text(mode);
    HZN32MemDecUseCount(mode);
  }
  Jar().Start(text);
}

void KitCookiesStop() {
  if (gJar) Jar().Stop();
  gJar.reset();
}

void KitCookiesInstall() {
  ReqManNeighbours n = ReqManGetNeighbours();
  n.AddCookies = KitCookiesAdd;
  n.TakeResponseCookies = KitCookiesTake;
  n.CookieJarInit = KitCookiesStart;
  ReqManInstallNeighbours(n);
  BrowserNeighbours kit = browser_Neighbours();
  kit.CookieJarSave = [] {
    if (gJar) Jar().Stop();
  };
  browser_InstallNeighbours(kit);
}
