#include "handset_app/browser/script/access.h"

#include <cctype>
#include <cstring>
#include <string>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/script/deck_readers.h"

namespace {

// The host (no user, no port) and the path of an absolute URL; false
// for each part the URL lacks.
void SplitUrl(const char* url, std::string* host, bool* hasHost, std::string* path, bool* hasPath) {
  *hasHost = *hasPath = false;
  if (url == nullptr) return;
  std::string u(url);
  size_t end = u.find_first_of("?#");
  if (end != std::string::npos) u.resize(end);
  size_t colon = u.find(':');
  size_t rest = 0;
  if (colon != std::string::npos && u.find('/') > colon) rest = colon + 1;
  if (u.compare(rest, 2, "//") == 0) {
    size_t authority = rest + 2;
    size_t slash = u.find('/', authority);
    std::string a = u.substr(authority, slash == std::string::npos ? std::string::npos : slash - authority);
    size_t at = a.rfind('@');
    if (at != std::string::npos) a = a.substr(at + 1);
    size_t port = a.rfind(':');
    if (port != std::string::npos && a.find(']', port) == std::string::npos) a.resize(port);
    *host = a;
    *hasHost = !a.empty();
    rest = slash == std::string::npos ? u.size() : slash;
  }
  *path = u.substr(rest);
  *hasPath = !path->empty();
}

std::string Text(HZN32MID mid) {
  if (mid == kNoMID) return std::string();
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(data, strnlen(data, HZN32GetMIDSize(mid)));
}

bool ShowsWmlDeck(HZN32MID iMID) {
  if (iMID == kNoMID) return false;
  const InteractionActivation& a = WI(iMID)->activation;
  HZN32MID deck = a.currentDocumentMID.get();
  if ((a.flags & kActivationCurrent) == 0 || deck == kNoMID) return false;
  WmlDeck d;
  return d.Open(deck) && d.TagIs(d.Root(), "wml");
}

}  // namespace

int AccessSuffixMatch(const char* domain, size_t domainLength, const char* host, size_t hostLength) {
  if (host == nullptr || hostLength == 0) return 0;
  size_t i = 0;
  while (i < domainLength && i < hostLength &&
         std::tolower(static_cast<unsigned char>(domain[domainLength - 1 - i])) ==
             std::tolower(static_cast<unsigned char>(host[hostLength - 1 - i])))
    ++i;
  if (i == domainLength && i == hostLength) return 1;
  return i == domainLength && i < hostLength && host[hostLength - 1 - i] == '.' ? 1 : 0;
}

int AccessPrefixMatch(const char* path, size_t pathLength, const char* urlPath, size_t urlPathLength) {
  if (urlPath == nullptr || urlPathLength == 0) return 1;
  if (urlPathLength < pathLength || std::memcmp(path, urlPath, pathLength) != 0) return 0;
  if (urlPathLength == pathLength) return 1;
  if (pathLength > 0 && path[pathLength - 1] == '/') return 1;
  return urlPath[pathLength] == '/' ? 1 : 0;
}

int AccessDomainMatch(const char* url, const char* domain, size_t domainLength) {
  std::string host, path;
  bool hasHost, hasPath;
  SplitUrl(url, &host, &hasHost, &path, &hasPath);
  return hasHost ? AccessSuffixMatch(domain, domainLength, host.data(), host.size()) : 0;
}

int AccessPathMatch(const char* url, const char* path, size_t pathLength) {
  std::string host, urlPath;
  bool hasHost, hasPath;
  SplitUrl(url, &host, &hasHost, &urlPath, &hasPath);
  return hasPath ? AccessPrefixMatch(path, pathLength, urlPath.data(), urlPath.size()) : 1;
}

int AccessCheck(const char* refererUrl, const char* deckUrl, const char* domain, const char* path) {
  if (refererUrl != nullptr && browser_Neighbours().UrlIsBuiltInScheme(refererUrl)) return 1;
  std::string d, p;
  if (domain != nullptr) {
    d = domain;
  } else {
    bool hasHost, hasPath;
    std::string ignored;
    SplitUrl(deckUrl, &d, &hasHost, &ignored, &hasPath);
  }
  p = path != nullptr ? path : "/";
  return AccessDomainMatch(refererUrl, d.data(), d.size()) && AccessPathMatch(refererUrl, p.data(), p.size()) ? 1 : 0;
}

int DeckAccessAllowed(HZN32MID iMID, HZN32MID deckUrl, HZN32MID deck) {
  HZN32MID domain = kNoMID, path = kNoMID;
  if (!WmlDeckGetAccess(deck, &domain, &path)) return 1;
  int allowed = 1;
  if (ShowsWmlDeck(iMID)) {
    std::string referer = Text(InteractionGetEffectiveUrlMID(iMID));
    std::string d = Text(domain), p = Text(path), url = Text(deckUrl);
    allowed = AccessCheck(referer.c_str(), url.c_str(), domain != kNoMID ? d.c_str() : nullptr,
                          path != kNoMID ? p.c_str() : nullptr);
  }
  HZN32MemDecUseCount(domain);
  HZN32MemDecUseCount(path);
  return allowed;
}
