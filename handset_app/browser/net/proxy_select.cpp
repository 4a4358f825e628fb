/*
 * Chooses the proxies that a browser request may use and gathers them in a group, working from the
 * proxy, access point, rule and bootstrap settings. A lookup first becomes a Request; a live proxy
 * whose stored criteria cover it is shared, otherwise Fill scores candidates and turns them into
 * routes, one per access point and bearer. The criteria stored with a group record which parts of
 * the request influenced the choice, which decides what later lookups may share it. Without
 * provisioning, lookups give groups holding criteria only, and ProxyProvisioningChanged fills
 * those later. Settings are read through caches, which have to be reset when the settings change.
 */
#include "handset_app/browser/net/proxy_select.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/net/group_proxy.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/net/settings_objects.h"

namespace reqman {

namespace {

// Add keeps the list at this size by dropping the lowest score when an eleventh candidate is
// inserted.
constexpr int kCandidatesMax = 10;
constexpr int kDeviceIndexMax = 64;
// Tells an access point id from a logical proxy id: access point 3 is 0x8003. Children accepts
// only indexes below 0x7FFF, which leaves this bit free.
constexpr uint16_t kNapBit = 0x8000;
constexpr uint32_t kUnlimited = 0xFFFFFFFFu;

// Route building calls HttpProxyObtain through this, so the neighbours have to be installed before
// a lookup on a provisioned phone.
ProxySelectNeighbours gSelect;

// Only reports. The callers go on after a failed check and handle the bad value themselves, by
// cutting or skipping it.
void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleProxySelect, line, what);
}

// ---- settings access ----

bool IsPhone(const std::string& key) { return key.compare(0, 6, "phone:") == 0; }

// A setting's text (to its first NUL); none when absent. Longer than max:
// an assertion, and the text is cut.
std::optional<std::string> Get(const std::string& key, size_t max) {
  HZN32MID value = kNoMID;
  if (ObjectReadMID(key.c_str(), &value) == 0 || value == kNoMID) return std::nullopt;
  const char* data = static_cast<const char*>(HZN32GetMIDData(value));
  size_t size = HZN32GetMIDSize(value);
  // The stored size bounds the scan, as the value may hold no NUL.
  std::string text(data, strnlen(data, size));
  // The handle is released only now that the text has been copied out of it.
  HZN32MemDecUseCount(value);
  if (text.size() > max) {
    Check(false, __LINE__, "setting fits its buffer");
    text.resize(max);
  }
  return text;
}

// The indexed children "key..N" in enumeration order. Device objects have
// no enumeration: indexes count up while one of the probe fields exists.
std::vector<int> Children(const std::string& key, std::initializer_list<const char*> probes) {
  std::vector<int> out;
  if (IsPhone(key)) {
    // The first index without any probe field ends the scan: with entries 0, 1 and 3, only 0 and 1
    // are returned. An empty probe tests "key..N" itself, which is what List needs.
    for (int n = 0; n < kDeviceIndexMax; ++n) {
      bool any = false;
      for (const char* probe : probes) {
        std::string name = key + ".." + std::to_string(n) + (probe[0] != '\0' ? "." : "") + probe;
        any = any || Get(name, 4096).has_value();
      }
      if (!any) break;
      out.push_back(n);
    }
    return out;
  }
  HZN32MID parent = StoreKeyFormat(kNoMID, "%s..", key.c_str());
  if (parent == kNoMID) return out;
  for (int i = 0;; ++i) {
    HZN32MID child = StoreKeyChildName(parent, '*', i, 0, nullptr);
    if (child == kNoMID) break;
    const char* name = static_cast<const char*>(HZN32GetMIDData(child));
    char* end = nullptr;
    long n = std::strtol(name, &end, 10);
    // Only names that are decimal throughout count: "12" is taken, "12a" is passed over.
    if (end != name && *end == '\0' && n >= 0 && n < 0x7FFF) out.push_back(static_cast<int>(n));
    HZN32MemDecUseCount(child);
  }
  HZN32MemDecUseCount(parent);
  return out;
}

std::string Idx(const std::string& key, int n) { return key + ".." + std::to_string(n); }

// The values of a list "key..K" with their K.
std::vector<std::pair<int, std::string>> List(const std::string& key, size_t max) {
  // K is returned along with the value because ListScore ranks an entry by its K, which may have
  // gaps.
  std::vector<std::pair<int, std::string>> out;
  for (int k : Children(key, {""})) {
    if (std::optional<std::string> v = Get(Idx(key, k), max)) out.emplace_back(k, *v);
  }
  return out;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// ---- caches ----

struct NapEntry {
  std::string napId;
  bool internet = false;
  // Bit i stands for entry i of DevGetBearers, and HttpRoutes and NapRoutes make one route for
  // each bit set.
  uint32_t bearers = 0;
  // Last second at which the access point is usable; 0 when its validity entries exclude the
  // current network.
  uint32_t validUntil = kUnlimited;
};

// Filled on first use. A slot's position is the index in the settings, and an empty slot means
// that the index has no id. The access point map is also rebuilt when the current network changes,
// since its validity times depend on the network.
struct Caches {
  bool proxyBuilt = false;
  std::vector<std::optional<std::string>> proxyMap;  // indexed by L
  bool napBuilt = false;
  std::vector<std::optional<NapEntry>> napMap;  // indexed by N
  bool networkBuilt = false;
  std::string network;
  // Logical proxies permitted on the current network; an empty list means no restriction.
  std::vector<uint8_t> allowed;
};
Caches gCaches;

void BuildProxyMap() {
  if (gCaches.proxyBuilt) return;
  gCaches.proxyBuilt = true;
  gCaches.proxyMap.assign(10, std::nullopt);
  for (int n : Children("browser:pxlogical", {"proxy-id"})) {
    std::optional<std::string> id = Get(Idx("browser:pxlogical", n) + ".proxy-id", 64);
    if (!id) continue;
    // Enumeration may yield indexes beyond the ten initial slots, so the map grows to fit.
    if (static_cast<size_t>(n) >= gCaches.proxyMap.size()) gCaches.proxyMap.resize(static_cast<size_t>(n) + 1);
    gCaches.proxyMap[static_cast<size_t>(n)] = *id;
  }
}

// The valid-until time of access point n.
uint32_t NapValidity(int n, const std::string& network) {
  // A network "234.15" splits into country "234" and net "15"; without a dot the whole text is the
  // country and the net stays empty. The first entry that applies decides the result.
  std::string country;
  std::string net;
  size_t dot = network.find('.');
  if (dot != std::string::npos) {
    country = network.substr(0, dot);
    net = network.substr(dot + 1);
  } else {
    country = network;
  }
  std::string key = Idx("phone:napdef", n) + ".validity";
  uint32_t result = kUnlimited;
  for (int k : Children(key, {"country", "network", "validuntil"})) {
    std::string entry = Idx(key, k);
    // A device object that answers an empty text holds no value.
    std::optional<std::string> c = Get(entry + ".country", 32);
    if (c && c->empty()) c.reset();
    if (c && !country.empty()) {
      // From the first entry that names a country on, the access point is tied to the listed
      // networks. If no later entry applies, 0 is returned and the access point counts as expired.
      result = 0;
      if (*c != country) continue;
      std::optional<std::string> nets = Get(entry + ".network", 256);
      bool listed = false;
      if (nets) {
        size_t start = 0;
        while (start <= nets->size()) {
          size_t comma = nets->find(',', start);
          std::string one = nets->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
          // Compared as numbers, so "015" equals "15". The test for an empty net is needed because
          // an empty text converts to 0 and would equal a listed "0".
          if (!one.empty() && std::strtoul(one.c_str(), nullptr, 10) == std::strtoul(net.c_str(), nullptr, 10) &&
              !net.empty()) {
            listed = true;
          }
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
      }
      if (!listed) continue;
    }
    std::optional<std::string> until = Get(entry + ".validuntil", 16);
    if (until && !until->empty()) {
      return static_cast<uint32_t>(std::strtoul(until->c_str(), nullptr, 10));
    }
    // The entry fits this network and sets no end, so the 0 left by earlier entries must not be
    // returned.
    if (c) return kUnlimited;
    return result;
  }
  return result;
}

std::string CurrentNetwork() { return Get("phone:network.current", 32).value_or(""); }

void BuildNapMap() {
  if (gCaches.napBuilt) return;
  gCaches.napBuilt = true;
  gCaches.napMap.assign(10, std::nullopt);
  int16_t count = 0;
  const DevBearerEntry* bearers = browser_DevOps().DevGetBearers(&count);
  Check(count <= 32, __LINE__, "at most 32 device bearers");
  // NapEntry's mask has 32 bits, and a larger count would shift past its width below.
  if (count > 32) count = 32;
  std::string network = CurrentNetwork();
  for (int n : Children("phone:napdef", {"napid"})) {
    std::string key = Idx("phone:napdef", n);
    std::optional<std::string> id = Get(key + ".napid", 64);
    if (!id) continue;
    NapEntry e;
    e.napId = *id;
    std::optional<std::string> internet = Get(key + ".internet", 8);
    // A present value other than "f" turns the flag on, even an empty one. NapMapLookup uses it
    // for the id "INTERNET".
    e.internet = internet.has_value() && *internet != "f";
    for (const auto& [m, name] : List(key + ".bearer", 64)) {
      (void)m;
      for (int i = 0; i < count; ++i) {
        if (bearers != nullptr && bearers[i].name != nullptr && EqualNoCase(name, bearers[i].name)) e.bearers |= 1u << i;
      }
    }
    e.validUntil = NapValidity(n, network);
    if (static_cast<size_t>(n) >= gCaches.napMap.size()) gCaches.napMap.resize(static_cast<size_t>(n) + 1);
    gCaches.napMap[static_cast<size_t>(n)] = e;
  }
}

// The allowed list of the current network; true when it or the NAP map changed.
bool BuildNetworkList() {
  std::string network = CurrentNetwork();
  // The list stands while the network name stays the same; changed settings on the same network
  // are seen only after ProxySettingsCachesReset.
  if (gCaches.networkBuilt && network == gCaches.network) return false;
  BuildProxyMap();
  std::vector<uint8_t> allowed;
  std::string country = network.substr(0, network.find('.'));
  std::string net = network.find('.') == std::string::npos ? "" : network.substr(network.find('.') + 1);
  int taken = -1;
  int fallback = -1;
  // An entry naming the country must also list the network, and the first such entry wins at once.
  // An entry without a country but with a "provurl" serves as the fallback, and an entry with
  // neither ends the scan.
  for (int n : Children("browser:bootstrap", {"country", "provurl"})) {
    std::string key = Idx("browser:bootstrap", n);
    std::optional<std::string> c = Get(key + ".country", 32);
    if (c) {
      if (*c != country) continue;
      bool listed = false;
      for (const auto& [m, value] : List(key + ".network", 32)) listed = listed || value == net;
      if (listed) {
        taken = n;
        break;
      }
      continue;
    }
    if (Get(key + ".provurl", 1024)) {
      Check(fallback == -1, __LINE__, "defboot == -1");
      if (fallback == -1) fallback = n;
      continue;
    }
    break;
  }
  int chosen = taken >= 0 ? taken : fallback;
  if (chosen >= 0) {
    for (const auto& [k, id] : List(Idx("browser:bootstrap", chosen) + ".proxy-id", 64)) {
      int l = ProxyMapLookup(id.c_str());
      if (l >= 0) allowed.push_back(static_cast<uint8_t>(l));
    }
  }
  // Validity times depend on the network, so the access point map is built anew. The old copy
  // shows whether an entry really changed, which decides whether existing groups must be
  // forgotten.
  std::vector<std::optional<NapEntry>> oldNaps = gCaches.napMap;
  bool hadNaps = gCaches.napBuilt;
  gCaches.napBuilt = false;
  BuildNapMap();
  bool napChanged = !hadNaps || oldNaps.size() != gCaches.napMap.size();
  for (size_t i = 0; !napChanged && i < oldNaps.size(); ++i) {
    const auto& a = oldNaps[i];
    const auto& b = gCaches.napMap[i];
    napChanged = a.has_value() != b.has_value() ||
                 (a && (a->napId != b->napId || a->bearers != b->bearers || a->validUntil != b->validUntil ||
                        a->internet != b->internet));
  }
  // The first build after a reset counts as a change, whatever the list holds.
  bool changed = !gCaches.networkBuilt || allowed != gCaches.allowed || napChanged;
  gCaches.networkBuilt = true;
  gCaches.network = network;
  gCaches.allowed = allowed;
  return changed;
}

bool Allowed(int logical) {
  if (gCaches.allowed.empty()) return true;
  return std::find(gCaches.allowed.begin(), gCaches.allowed.end(), static_cast<uint8_t>(logical)) !=
         gCaches.allowed.end();
}

// The pointer leads into the cache and ends with the next rebuild or reset, so nothing called
// while it is in use may reset the caches. Null for an unknown index, including the -1 of a failed
// NapMapLookup.
const NapEntry* Nap(int n) {
  BuildNapMap();
  if (n < 0 || static_cast<size_t>(n) >= gCaches.napMap.size() || !gCaches.napMap[static_cast<size_t>(n)]) {
    return nullptr;
  }
  return &*gCaches.napMap[static_cast<size_t>(n)];
}

// ---- request criteria ----

struct Request {
  std::optional<std::string> app;
  std::optional<std::string> provider;
  std::optional<std::string> url;
  std::optional<std::string> proxyId;
  bool hasAddress = false;
  uint8_t addressType = 0;
  std::vector<uint8_t> address;  // first byte n and the n + 3 bytes after it
  // Only a port that was asked for as a criterion; one found in the URL goes to
  // Selection::portText instead.
  std::optional<uint16_t> port;
  // Holds back the proxies named by rules and trusted domains in favour of access points. ReadTags
  // refuses it together with a port.
  bool direct = false;
};

// The parts of a URL, and what domain rules matched of it.
struct UrlState {
  bool valid = false;
  std::string scheme, host, port, path;
  bool hasHost = false, hasPath = false;
  // Longest rule domain and rule path matched so far; Encode shortens the stored URL to these
  // lengths.
  size_t domainLength = 0, pathLength = 0;
  // Bits: 0x02 is device:home, 0x04 same scheme as the rule, 0x08 URL path below the rule's, 0x10
  // host below a rule domain with a leading dot, 0x20 same host, 0x40 rule path below the URL's,
  // 0x80 rule domain below the host. DomainMatch only adds bits, so they collect over all rules
  // tried.
  uint16_t flags = 0;
};

UrlState ParseUrl(const std::string& url) {
  UrlState u;
  u.valid = true;
  size_t colon = url.find(':');
  if (colon == std::string::npos) {
    u.path = url;
    u.hasPath = !url.empty();
    return u;
  }
  u.scheme = url.substr(0, colon);
  std::string rest = url.substr(colon + 1);
  if (rest.compare(0, 2, "//") == 0) {
    rest = rest.substr(2);
    size_t slash = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, slash);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    size_t portColon = authority.rfind(':');
    if (portColon != std::string::npos && authority.find(']') == std::string::npos) {
      u.port = authority.substr(portColon + 1);
      authority = authority.substr(0, portColon);
    }
    u.host = authority;
    u.hasHost = !authority.empty();
    if (slash != std::string::npos && rest[slash] == '/') {
      std::string path = rest.substr(slash + 1);
      path = path.substr(0, path.find_first_of("?#"));
      u.path = path;
      u.hasPath = true;
    }
  } else {
    u.path = rest;
    u.hasPath = !rest.empty();
  }
  // This page has no host, yet access point routes can serve it, so AddList and NapRoutes test the
  // bit where they would otherwise need a host.
  if (EqualNoCase(u.scheme, "device") && u.path == "home") u.flags |= 0x02;
  return u;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && strcasecmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// Matches a rule (domain, domain/path or scheme://domain[:port][/path]).
bool DomainMatch(UrlState* u, const std::string& ruleText) {
  std::string rule = ruleText;
  size_t sep = rule.find("://");
  if (sep != std::string::npos) {
    // Another scheme does not fail the match here. Covers tests this bit itself when the stored
    // URL carries a scheme.
    if (EqualNoCase(rule.substr(0, sep), u->scheme)) u->flags |= 0x04;
    rule = rule.substr(sep + 3);
  }
  size_t slash = rule.find('/');
  std::string domain = rule.substr(0, slash);
  std::string path = slash == std::string::npos ? std::string() : rule.substr(slash + 1);
  bool hasRulePath = slash != std::string::npos && !path.empty();
  size_t portColon = domain.find(':');
  if (portColon != std::string::npos) domain = domain.substr(0, portColon);
  const std::string& host = u->host;
  if (domain.size() > host.size()) {
    // A near miss: host "site" against rule "wap.site" has its dot at index 8 - 4 - 1 = 3. The
    // match fails, but the bit tells Fill that hosts below this one may be chosen differently.
    if (!host.empty() && EndsWithNoCase(domain, host) && domain[domain.size() - host.size() - 1] == '.') {
      u->flags |= 0x80;
    }
    return false;
  }
  if (!EndsWithNoCase(host, domain)) return false;
  // Rule "wap.site" matches that host alone. Rule ".site" matches "wap.site" through its leading
  // dot, while "site" does not.
  if (domain.size() == host.size()) {
    u->flags |= 0x20;
  } else if (!domain.empty() && domain[0] == '.') {
    u->flags |= 0x10;
  } else {
    return false;
  }
  u->domainLength = std::max(u->domainLength, domain.size());
  if (!hasRulePath) return true;
  if (!u->hasPath) {
    u->flags |= 0x40;
    return false;
  }
  const std::string& p = u->path;
  // With rule path "a/b", URL path "a" is a near miss and sets 0x40, "a/b/c" matches and sets
  // 0x08, and "a/bc" fails because a match has to end at a slash.
  if (p.size() < path.size()) {
    if (path.compare(0, p.size(), p) == 0 && path[p.size()] == '/') u->flags |= 0x40;
    return false;
  }
  if (p.compare(0, path.size(), path) != 0) return false;
  if (p.size() > path.size()) {
    if (p[path.size()] != '/') return false;
    u->flags |= 0x08;
  }
  u->pathLength = std::max(u->pathLength, path.size());
  return true;
}

// ---- the encoded criteria ----

void PutText(std::vector<uint8_t>* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
  out->push_back(0);
}

// Layout: the flags word, low byte first, then a one-byte tag before each part present, then the
// end tag. Decode relies on the same layout, so the two have to change together.
std::vector<uint8_t> Encode(const Request& r, uint16_t flags, const UrlState* matched) {
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(flags & 0xFF));
  out.push_back(static_cast<uint8_t>(flags >> 8));
  if (r.app) {
    out.push_back(kApp_ProxyCriteria);
    PutText(&out, *r.app);
    // An absent provider is written as an empty text, which Decode turns back into none.
    PutText(&out, r.provider.value_or(""));
  }
  if (r.url) {
    out.push_back(kUrl_ProxyCriteria);
    // When a domain rule decided, only the matched part is stored, so that other URLs under it can
    // share the group. For host "wap.site" and rule ".site" the domain length is 5, and the stored
    // text is the scheme, "://" and ".site".
    if ((flags & 0x20) != 0 && matched != nullptr && matched->domainLength > 0) {
      const std::string& host = matched->host;
      size_t n = std::min(matched->domainLength, host.size());
      std::string text = matched->scheme + "://" + host.substr(host.size() - n);
      if (matched->pathLength > 0) text += "/" + matched->path.substr(0, matched->pathLength);
      PutText(&out, text);
    } else {
      PutText(&out, *r.url);
    }
  }
  if (r.proxyId) {
    out.push_back(kProxyId_ProxyCriteria);
    PutText(&out, *r.proxyId);
  }
  if (r.hasAddress) {
    out.push_back(kAddress_ProxyCriteria);
    out.push_back(r.addressType);
    out.insert(out.end(), r.address.begin(), r.address.end());
  }
  if (r.port) {
    out.push_back(kPort_ProxyCriteria);
    uint16_t p = *r.port;
    uint8_t bytes[2];
    // Copied in the machine's own byte order; Decode copies it back in the same way.
    std::memcpy(bytes, &p, 2);
    out.insert(out.end(), bytes, bytes + 2);
  }
  if (r.direct) out.push_back(kDirect_ProxyCriteria);
  out.push_back(kEnd_ProxyCriteria);
  return out;
}

// Gives kNoMID when the allocation fails; both callers test for that before they store or pass on
// the handle.
HZN32MID ToHandle(const std::vector<uint8_t>& bytes) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 0);
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  return mid;
}

// Reads an encoded list back; returns the stored flags.
uint16_t Decode(const uint8_t* data, size_t size, Request* r) {
  *r = Request{};
  size_t at = 0;
  uint16_t flags = 0;
  // Every list made here starts with its flags word (never 0).
  if (size >= 2) {
    flags = static_cast<uint16_t>(data[0] | data[1] << 8);
    at = 2;
  }
  auto text = [&](std::string* out) {
    size_t end = at;
    while (end < size && data[end] != 0) ++end;
    // A text that lacks its NUL runs to the end of the list, and the outer loop then stops.
    out->assign(reinterpret_cast<const char*>(data + at), end - at);
    at = end < size ? end + 1 : size;
  };
  while (at < size) {
    uint8_t tag = data[at++];
    switch (tag) {
      case kApp_ProxyCriteria: {
        std::string id, provider;
        text(&id);
        text(&provider);
        r->app = id;
        if (!provider.empty()) r->provider = provider;
        break;
      }
      case kUrl_ProxyCriteria: {
        std::string url;
        text(&url);
        r->url = url;
        break;
      }
      case kProxyId_ProxyCriteria: {
        std::string id;
        text(&id);
        r->proxyId = id;
        break;
      }
      case kAddress_ProxyCriteria: {
        // A list cut short ends the reading here and leaves the parts decoded so far in place.
        if (at + 2 > size) return flags;
        r->hasAddress = true;
        r->addressType = data[at++];
        // The length byte counts the address alone. Adding 4 takes in the length byte itself and
        // the three bytes after it, so a length of 4 copies 8 bytes.
        size_t n = static_cast<size_t>(data[at]) + 4;
        if (at + n > size) return flags;
        r->address.assign(data + at, data + at + n);
        at += n;
        break;
      }
      case kPort_ProxyCriteria: {
        if (at + 2 > size) return flags;
        uint16_t p = 0;
        std::memcpy(&p, data + at, 2);
        r->port = p;
        at += 2;
        break;
      }
      case kDirect_ProxyCriteria:
        r->direct = true;
        break;
      case kEnd_ProxyCriteria:
        return flags;
      default:
        Check(false, __LINE__, "invalid criterion in list");
        break;
    }
  }
  return flags;
}

// ---- coverage ----

bool Covers(IProxy* proxy, const Request& r) {
  // Kind 1 is set by Fill for a choice made from the settings, and kind 2 is a group still to be
  // filled. Other proxies, including those ForgetOwned has reset to 0, are never shared by
  // criteria.
  if ((proxy->criteriaKind != 1 && proxy->criteriaKind != 2) || proxy->criteria == kNoMID) return false;
  Request stored;
  uint16_t flags = Decode(static_cast<const uint8_t*>(HZN32GetMIDData(proxy->criteria)),
                          HZN32GetMIDSize(proxy->criteria), &stored);
  // Collects request parts that the stored criteria do not mention. Such a part excludes the proxy
  // only if its bit in flags says that it mattered: a group chosen while no rule looked at the
  // application also serves requests that name one.
  uint16_t unsatisfied = 0;
  if (r.app) unsatisfied |= 0x02;
  if (r.url) unsatisfied |= 0x40;
  UrlState url = r.url ? ParseUrl(*r.url) : UrlState{};
  // These bits say that an application, a domain or a port decided the choice, so a request
  // lacking that part could not have led to it.
  if ((flags & 0x01) != 0 && !r.app) return false;
  if ((flags & 0x20) != 0 && !url.hasHost) return false;
  if ((flags & 0x400) != 0 && !r.port) return false;
  if (r.hasAddress && (flags & 0x200) == 0) return false;
  if (stored.app) {
    bool equal = r.app && *r.app == *stored.app;
    if (!equal && (flags & 0x03) != 0) return false;
    if ((flags & 0x100) != 0 && stored.provider != r.provider) return false;
    unsatisfied &= static_cast<uint16_t>(~0x02);
  }
  if (stored.url) {
    // The copy starts with the device:home bit alone, so that the bits tested below stem from this
    // one match.
    UrlState probe = url;
    probe.flags = url.flags & 0x02;
    bool match = r.url && DomainMatch(&probe, *stored.url);
    if (match) {
      bool schemeRule = stored.url->find("://") != std::string::npos;
      if (schemeRule && (probe.flags & 0x04) == 0) return false;
      // The stored choice nearly met a rule for a longer domain (0x08) or a deeper path (0x10). A
      // URL further down might meet that rule, so it needs a selection of its own.
      if ((probe.flags & 0x10) != 0 && (flags & 0x08) != 0) return false;
      if ((probe.flags & 0x08) != 0 && (flags & 0x10) != 0) return false;
    } else if ((flags & 0x60) != 0) {
      return false;
    }
    unsatisfied &= static_cast<uint16_t>(~0x40);
  }
  if (stored.proxyId && (!r.proxyId || *r.proxyId != *stored.proxyId)) return false;
  if (stored.hasAddress && (!r.hasAddress || r.addressType != stored.addressType || r.address != stored.address)) {
    return false;
  }
  if (stored.port && (!r.port || *r.port != *stored.port)) return false;
  return (unsatisfied & flags) == 0;
}

// ---- selection ----

struct Candidate {
  // Bands: from 0xC000 for application rules and for access points tied to a URL host, from 0x8000
  // for access rules, from 0x4000 for trusted domains and push, and up to 1008 for the fallback.
  // The highest access rule score, 0xB800 + 0x3F0 + 15 = 0xBBFF, stays below 0xC000.
  uint16_t score;
  uint16_t id;
};

struct Selection {
  Request r;
  UrlState url;
  // Becomes the flags word of the stored criteria. 0x01, 0x20 and 0x400 mean that an application,
  // domain or port match supplied a candidate, 0x02 and 0x40 that the application or URL could
  // matter, 0x200 a push match, and 0x4000 that something was offered.
  uint16_t flags = 0;
  std::string portText;
  // Separates a port taken from the URL, which leads to HTTP routes, from a requested port, which
  // leads to plain access point routes.
  bool portFromUrl = false;
  // Sorted by falling score; Fill builds routes in this order until the group is full.
  std::vector<Candidate> candidates;
  std::vector<std::pair<uint16_t, uint16_t>> napRoutes;  // (score, nap) needing a URL host
  ServicePorts pushPorts{};
  int pushPhysical = -1;
  int added = 0;  // candidates offered (new or moved)
  bool Full() const { return candidates.size() >= kCandidatesMax; }
};

void Add(Selection* s, uint16_t id, uint16_t score) {
  bool nap = (id & kNapBit) != 0;
  if (!nap) {
    // Brings the allowed list up to the current network before Allowed reads it. Access points are
    // not subject to that list.
    BuildNetworkList();
    if (!Allowed(id)) return;
  }
  s->flags |= 0x4000;
  // Counted even if the candidate is already listed or finds no room. Callers compare the count
  // before and after to see whether their rule yielded anything.
  ++s->added;
  if (nap && (s->portFromUrl || s->r.direct)) s->flags |= 0x40;
  auto& c = s->candidates;
  auto existing = std::find_if(c.begin(), c.end(), [&](const Candidate& e) { return e.id == id; });
  auto lower = std::find_if(c.begin(), c.end(), [&](const Candidate& e) { return e.score < score; });
  if (existing != c.end()) {
    // A known candidate only ever moves up. The insert position lies before the erased element, so
    // it stays valid after the erase.
    if (lower != c.end() && lower < existing) {
      Candidate moved{score, id};
      c.erase(existing);
      c.insert(lower, moved);
    }
    return;
  }
  if (c.size() >= kCandidatesMax && lower == c.end()) return;
  // The position is the first strictly smaller score, so equal scores keep their order of arrival.
  c.insert(lower, Candidate{score, id});
  if (c.size() > kCandidatesMax) c.pop_back();
}

// Earlier list entries score higher: K 0 adds 15, K 3 adds 12, and from K 15 on nothing is added.
uint16_t ListScore(uint16_t base, int k) { return static_cast<uint16_t>(base + (k <= 15 ? 15 - k : 0)); }

// A rule's ".to-proxy" or ".to-napid" list; false when a NAP list needing a
// URL host was abandoned.
bool AddList(Selection* s, const std::string& key, bool naps, uint16_t base, bool needsHost) {
  // HTTP straight over an access point needs a host to connect to. Without one the list is dropped
  // and 0x40 is recorded, which keeps a later request with a URL from sharing this group.
  if (naps && needsHost && !s->url.hasHost && (s->url.flags & 0x02) == 0) {
    s->flags |= 0x40;
    return false;
  }
  for (const auto& [k, value] : List(key, 64)) {
    int index = naps ? NapMapLookup(value.c_str()) : ProxyMapLookup(value.c_str());
    if (index < 0) continue;
    uint16_t id = static_cast<uint16_t>(naps ? (index | kNapBit) : index);
    // Access points for a URL request are scored from 0xC000 whatever the base, which puts them
    // above the proxies of access rules.
    Add(s, id, ListScore(naps && needsHost ? 0xC000 : base, k));
  }
  return true;
}

// Takes one application entry. A request with a provider needs an entry with the same one; a
// request without prefers an entry that has no provider and falls back to the lowest index that
// has one.
void ApplicationRule(Selection* s) {
  bool explicitPort = s->r.port.has_value();
  int taken = -1;
  int lowestWithProvider = -1;
  for (int n : Children("phone:application", {"appid"})) {
    std::string key = Idx("phone:application", n);
    std::optional<std::string> appId = Get(key + ".appid", 64);
    if (!appId) break;
    // Set once an entry exists, even if the request names no application, because a request that
    // does name one might be chosen differently.
    s->flags |= 0x02;
    if (!s->r.app) break;
    if (*appId != *s->r.app) continue;
    std::optional<std::string> provider = Get(key + ".provider-id", 64);
    if (s->r.provider) {
      if (provider && *provider == *s->r.provider) {
        taken = n;
        break;
      }
      continue;
    }
    if (!provider) {
      taken = n;
      break;
    }
    if (lowestWithProvider < 0 || n < lowestWithProvider) lowestWithProvider = n;
  }
  if (taken < 0 && !s->r.provider) taken = lowestWithProvider;
  if (taken < 0) return;
  std::string key = Idx("phone:application", taken);
  int before = s->added;
  // A requested port uses the access points alone and needs no host. Otherwise the rule's proxies
  // are offered first, unless the request is direct, and then its access points.
  if (!s->r.direct) AddList(s, key + (explicitPort ? ".to-napid" : ".to-proxy"), explicitPort, 0xC000, false);
  if (!explicitPort) AddList(s, key + ".to-napid", true, 0xC000, true);
  if (s->added != before) s->flags |= 0x01;
}

// Conditions of different kinds in a rule must all hold, while one hit is enough within a kind; a
// rule without conditions fits every request. Under each access entry the first fitting rule is
// taken and the rest are not looked at.
void AccessRules(Selection* s) {
  bool explicitPort = s->r.port.has_value() && !s->portFromUrl;
  for (int n : Children("browser:access", {"rule"})) {
    if (s->Full()) return;
    std::string access = Idx("browser:access", n);
    for (int m : Children(access + ".rule", {"appid", "portnbr", "domain", "to-proxy", "to-napid"})) {
      std::string rule = Idx(access + ".rule", m);
      auto apps = List(rule + ".appid", 64);
      auto ports = List(rule + ".portnbr", 64);
      auto domains = List(rule + ".domain", 128);
      bool ok = true, byApp = false, byPort = false, byDomain = false;
      if (!apps.empty()) {
        if (!s->r.app) {
          s->flags |= 0x02;
          ok = false;
        } else {
          byApp = std::any_of(apps.begin(), apps.end(), [&](const auto& a) { return a.second == *s->r.app; });
          ok = ok && byApp;
        }
      }
      if (!ports.empty()) {
        byPort = std::any_of(ports.begin(), ports.end(), [&](const auto& p) { return p.second == s->portText; });
        ok = ok && byPort;
      }
      if (!domains.empty()) {
        if (!s->r.url) {
          s->flags |= 0x40;
          ok = false;
        } else {
          // The call stands before the "||" so that every domain is tried even after a hit. The
          // near-miss bits and the longest match must cover the whole list.
          for (const auto& d : domains) byDomain = DomainMatch(&s->url, d.second) || byDomain;
          if (!byDomain) s->flags |= 0x40;
          ok = ok && byDomain;
        }
      }
      if (!ok) continue;
      // For entry 2 matched by application and domain the base is 0x8000 + 0x20 + 0x2000 + 0x800 =
      // 0xA820, and list entry 1 then scores 0xA82E. With the same conditions, a higher entry
      // index wins.
      uint16_t base = static_cast<uint16_t>(0x8000 + (n % 64) * 16 + (byApp ? 0x2000 : 0) + (byPort ? 0x1000 : 0) +
                                            (byDomain ? 0x800 : 0));
      int before = s->added;
      // A rule matched by the port in the URL offers no proxies, only its access points below.
      if (!s->r.direct && (explicitPort || !byPort)) {
        AddList(s, rule + (explicitPort ? ".to-napid" : ".to-proxy"), explicitPort, base, false);
      }
      if (!explicitPort) AddList(s, rule + ".to-napid", true, 0xC000, true);
      if (s->added != before) {
        if (byApp) s->flags |= 0x01;
        if (byDomain) s->flags |= 0x20;
        if (byPort) s->flags |= 0x400;
      }
      // Ends the rules of this entry even when the rule offered nothing.
      break;
    }
  }
}

// Offers proxies by their own domain lists. Not used for a requested port or a direct request,
// since both go to access points.
void TrustedDomains(Selection* s) {
  if ((s->r.port && !s->portFromUrl) || s->r.direct) return;
  // Taken before the loop, so that proxies added here do not stop later ones without a domain list
  // from being offered.
  bool wasEmpty = s->candidates.empty();
  BuildProxyMap();
  BuildNetworkList();
  for (int l : Children("browser:pxlogical", {"proxy-id"})) {
    if (s->Full()) return;
    // Keys left below an index without a "proxy-id" make no proxy.
    if (static_cast<size_t>(l) >= gCaches.proxyMap.size() || !gCaches.proxyMap[static_cast<size_t>(l)]) continue;
    if (!Allowed(l)) continue;
    std::string key = Idx("browser:pxlogical", l);
    auto domains = List(key + ".domain", 128);
    if (!s->r.url) {
      // The domain lists cannot be judged without a URL. The bit keeps requests that have one from
      // sharing this choice.
      s->flags |= 0x40;
      return;
    }
    if (domains.empty()) {
      // Lower indexes score higher: proxy 2 gets 0x4000 + 1008 - 32 = 0x43D0, or 0x4BD0 when one
      // of its domains matches.
      if (wasEmpty) Add(s, static_cast<uint16_t>(l), static_cast<uint16_t>(0x4000 + (1008 - 16 * l)));
      continue;
    }
    bool matched = false;
    for (const auto& d : domains) {
      if (DomainMatch(&s->url, d.second)) {
        matched = true;
        break;
      }
    }
    if (matched) {
      s->flags |= 0x20;
      Add(s, static_cast<uint16_t>(l), static_cast<uint16_t>(0x4800 + (1008 - 16 * l)));
    } else {
      s->flags |= 0x40;
    }
  }
}

int ServiceByName(const std::string& name) {
  // The position of a name is its service number, so this order has to agree with the kSvc
  // constants, and there must be at least kServiceCount names.
  static const char* const kNames[] = {"CO-WSP",      "CO-SEC-WSP",      "HTTP",        "HTTPS",          "HTTP-CONNECT",
                                       "OTA-HTTP-TO", "OTA-HTTP-TLS-TO", "OTA-HTTP-PO", "OTA-HTTP-TLS-PO"};
  for (int i = 0; i < kServiceCount; ++i) {
    if (EqualNoCase(name, kNames[i])) return i;
  }
  return -1;
}

struct WellKnown {
  int service;
  uint16_t port;
};
// Each port occurs once, so the direction of a search does not matter, while a service such as
// HTTP may have several ports.
constexpr WellKnown kWellKnown[] = {{kSvcHttp, 80},          {kSvcHttp, 8008},         {kSvcHttp, 8080},
                                    {kSvcHttps, 443},        {kSvcOtaHttpTo, 4035},    {kSvcOtaHttpTlsTo, 4036},
                                    {kSvcCoWsp, 9201},       {kSvcCoSecWsp, 9203}};

bool HasHttpClass(const ServicePorts& p) { return p.Has(kSvcHttp) || p.Has(kSvcHttps) || p.Has(kSvcHttpConnect); }
bool HasOta(const ServicePorts& p) {
  return p.Has(kSvcOtaHttpTo) || p.Has(kSvcOtaHttpTlsTo) || p.Has(kSvcOtaHttpPo) || p.Has(kSvcOtaHttpTlsPo);
}

// A physical proxy's own ports replace the logical proxy's service by service. The two flags are
// joined by OR, so a physical proxy can switch them on but not off.
void Overlay(ServicePorts* base, const ServicePorts& over) {
  for (int i = 0; i < kServiceCount; ++i) {
    if (over.Has(i)) base->Put(i, over.port[i]);
  }
  base->pushEnabled = static_cast<uint8_t>(base->pushEnabled | over.pushEnabled);
  base->numbered = static_cast<uint8_t>(base->numbered | over.numbered);
}

void Defaults(ServicePorts* p) {
  if (p->set == 0) {
    p->Put(kSvcHttp, 80);
    p->Put(kSvcHttps, 443);
  }
}

void RemoveOta(ServicePorts* p) {
  for (int i : {kSvcOtaHttpTo, kSvcOtaHttpTlsTo, kSvcOtaHttpPo, kSvcOtaHttpTlsPo}) {
    p->set = static_cast<uint16_t>(p->set & ~(1u << i));
    p->port[i] = 0;
  }
}

void Member(GroupProxy* group, IProxy* proxy, uint16_t score) {
  if (proxy != nullptr) GroupProxyAddMember(group, proxy, score);
}

// Makes one route for each access point in the physical proxy's "to-napid" list and each of its
// bearers. Ids that are not in the map are skipped.
void HttpRoutes(GroupProxy* group, int logical, int physical, const ServicePorts& ports, uint16_t score, bool push) {
  std::string key = Idx(Idx("browser:pxlogical", logical) + ".pxphysical", physical);
  for (const auto& [k, napId] : List(key + ".to-napid", 64)) {
    int nap = NapMapLookup(napId.c_str());
    const NapEntry* e = Nap(nap);
    if (e == nullptr) continue;
    for (int i = 0; i < 32; ++i) {
      if ((e->bearers >> i & 1) == 0) continue;
      if (group->fNumProxies >= kGroupMembersMax) return;
      // A proxy offering neither HTTP nor OTA services, for example one with WSP ports alone, gets
      // no routes.
      if (!HasHttpClass(ports) && !HasOta(ports)) return;
      HttpRoute route{logical, physical, nap, i, ports, nullptr, nullptr, push ? 1 : 0};
      Member(group, gSelect.HttpProxyObtain(route), score);
    }
  }
}

void ProxyRoutes(Selection* s, GroupProxy* group, int logical, uint16_t score) {
  std::string key = Idx("browser:pxlogical", logical);
  ServicePorts logicalPorts{};
  ServicePortsRead(key, &logicalPorts);
  for (int p : Children(key + ".pxphysical", {"pxaddr", "to-napid"})) {
    if (group->fNumProxies >= kGroupMembersMax) return;
    ServicePorts ports = logicalPorts;
    ServicePorts own{};
    ServicePortsRead(Idx(key + ".pxphysical", p), &own);
    Overlay(&ports, own);
    // Defaults must come before RemoveOta. A proxy with OTA ports only then counts as configured
    // and ends up with no services, instead of being given ports 80 and 443.
    Defaults(&ports);
    RemoveOta(&ports);
    HttpRoutes(group, logical, p, ports, score, false);
  }
  (void)s;
}

// Routes that use an access point without a proxy, marked by -1 for both proxy indexes.
void NapRoutes(Selection* s, GroupProxy* group, int nap, uint16_t score) {
  const NapEntry* e = Nap(nap);
  if (e == nullptr) return;
  bool explicitPort = s->r.port && !s->portFromUrl;
  std::string host = (s->url.flags & 0x02) != 0 && !s->url.hasHost ? "device.home" : s->url.host;
  std::string port = s->portText.empty() ? "80" : s->portText;
  for (int i = 0; i < 32; ++i) {
    if ((e->bearers >> i & 1) == 0) continue;
    if (group->fNumProxies >= kGroupMembersMax) return;
    if (explicitPort) {
      // The caller named a port itself, so the member is a plain access point connection and not
      // an HTTP route.
      Member(group, NapProxyObtain(nap, i), score);
    } else {
      // The host and port pointers refer to strings local to this function and are valid only
      // until it returns.
      HttpRoute route{-1, -1, nap, i, ServicePorts{}, host.c_str(), port.c_str(), 0};
      Member(group, gSelect.HttpProxyObtain(route), score);
    }
  }
}

// The push rule: the physical proxy whose "pxaddr" is the push source.
void PushRule(Selection* s, GroupProxy* group) {
  const std::vector<uint8_t>& source = s->r.address;
  if (source.size() < 4) return;
  // Bytes 2 and 3 hold the port, high byte first: 0x23, 0xF1 is 9201. Byte 0 is the address
  // length, and the address starts at byte 4.
  uint16_t p = static_cast<uint16_t>(source[2] << 8 | source[3]);
  for (int l : Children("browser:pxlogical", {"proxy-id"})) {
    std::string key = Idx("browser:pxlogical", l);
    ServicePorts logicalPorts{};
    ServicePortsRead(key, &logicalPorts);
    for (int ph : Children(key + ".pxphysical", {"pxaddr", "to-napid"})) {
      std::string pkey = Idx(key + ".pxphysical", ph);
      std::optional<std::string> hex = Get(pkey + ".pxaddr", 64);
      if (!hex) continue;
      AddressRecord rec{};
      if (AddressFromHex(&rec, hex->c_str()) == 0) continue;
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&rec);
      size_t n = std::min<size_t>(rec.length, 25);
      // The port is left out of this comparison, because the switch below checks it against the
      // ports of the services.
      if (source[0] != bytes[0] || source[1] != bytes[1] || source.size() < 4 + n ||
          std::memcmp(source.data() + 4, rec.address, n) != 0) {
        continue;
      }
      ServicePorts ports = logicalPorts;
      ServicePorts own{};
      ServicePortsRead(pkey, &own);
      Overlay(&ports, own);
      ServicePorts push{};
      // The address type selects the services that may have sent the push. A "continue" in the
      // switch moves on to the next physical proxy, and the first one accepted ends the search.
      switch (s->r.addressType) {
        case 1:
          if (!ports.Has(kSvcCoWsp) && !ports.Has(kSvcCoSecWsp)) continue;
          // Port 0 stands for any port here; another value must be one of the two WSP ports.
          if (p != 0 && p != ports.port[kSvcCoWsp] && p != ports.port[kSvcCoSecWsp]) continue;
          if (ports.Has(kSvcCoWsp)) push.Put(kSvcCoWsp, ports.port[kSvcCoWsp]);
          if (ports.Has(kSvcCoSecWsp)) push.Put(kSvcCoSecWsp, ports.port[kSvcCoSecWsp]);
          break;
        case 2:
          if (!ports.Has(kSvcOtaHttpTo)) continue;
          if (p == ports.port[kSvcOtaHttpTo]) push.Put(kSvcOtaHttpTo, p);
          if (ports.Has(kSvcOtaHttpTlsTo) && p == ports.port[kSvcOtaHttpTlsTo]) push.Put(kSvcOtaHttpTlsTo, p);
          break;
        case 3:
          if (!ports.Has(kSvcOtaHttpPo) && ports.pushEnabled == 0) continue;
          if (ports.Has(kSvcOtaHttpPo) && p == ports.port[kSvcOtaHttpPo]) {
            push.Put(kSvcOtaHttpPo, p);
          } else if (ports.Has(kSvcOtaHttpTlsPo) && p == ports.port[kSvcOtaHttpTlsPo]) {
            push.Put(kSvcOtaHttpTlsPo, p);
          } else if (ports.pushEnabled != 0) {
            // With push enabled, a source port that matches no configured service is accepted as
            // it stands.
            push.Put(kSvcOtaHttpPo, p);
          }
          break;
        default:
          continue;
      }
      s->flags |= 0x200;
      uint16_t score = static_cast<uint16_t>(0x43F0 + ph);
      Add(s, static_cast<uint16_t>(l), score);
      s->pushPorts = push;
      s->pushPhysical = ph;
      // Routes are made here for the matched physical proxy only, since Fill does not expand the
      // candidates of a push request.
      if (group != nullptr && (HasHttpClass(push) || HasOta(push))) HttpRoutes(group, l, ph, push, score, true);
      return;
    }
  }
}

// Reads tag and argument pairs up to the end tag. A null argument leaves its part unset, so
// callers can pass optional values straight through.
Request ReadTags(int tag, va_list args, bool* ok) {
  Request r;
  *ok = true;
  while (tag != kEnd_ProxyCriteria) {
    switch (tag) {
      case kApp_ProxyCriteria: {
        const char* id = va_arg(args, const char*);
        const char* provider = va_arg(args, const char*);
        if (id != nullptr) r.app = id;
        if (provider != nullptr) r.provider = provider;
        break;
      }
      case kUrl_ProxyCriteria: {
        const char* url = va_arg(args, const char*);
        if (url != nullptr) r.url = url;
        break;
      }
      case kUrlMID_ProxyCriteria: {
        HZN32MID url = va_arg(args, HZN32MID);
        if (url != kNoMID) {
          const char* text = static_cast<const char*>(HZN32LockMID(url));
          r.url = std::string(text, strnlen(text, HZN32GetMIDSize(url)));
          HZN32UnlockMID(url);
        }
        break;
      }
      case kProxyId_ProxyCriteria: {
        const char* id = va_arg(args, const char*);
        if (id != nullptr) r.proxyId = id;
        break;
      }
      case kAddress_ProxyCriteria: {
        int type = va_arg(args, int);
        const uint8_t* record = va_arg(args, const uint8_t*);
        if (record != nullptr) {
          // Byte 0 is the address length, capped at 25. The caller's record must be readable for
          // that length plus the 4 bytes before the address.
          size_t n = std::min<size_t>(record[0], 25);
          r.hasAddress = true;
          r.addressType = static_cast<uint8_t>(type);
          r.address.assign(record, record + n + 4);
        }
        break;
      }
      case kCriteria_ProxyCriteria: {
        HZN32MID criteria = va_arg(args, HZN32MID);
        if (criteria != kNoMID) {
          // Replaces everything read so far, so this tag has to come before tags meant to add to
          // the stored criteria or override them.
          Decode(static_cast<const uint8_t*>(HZN32GetMIDData(criteria)), HZN32GetMIDSize(criteria), &r);
        } else {
          r = Request{};
        }
        break;
      }
      case kPort_ProxyCriteria:
        r.port = static_cast<uint16_t>(va_arg(args, int));
        break;
      case kDirect_ProxyCriteria:
        r.direct = true;
        break;
      default:
        // The type of an unknown tag's argument cannot be known, so the rest of the list cannot be
        // read and the lookup is given up.
        Check(false, __LINE__, "invalid criterion specified");
        *ok = false;
        return r;
    }
    tag = va_arg(args, int);
  }
  if (r.direct && r.port) {
    Check(false, __LINE__, "direct with a port criterion");
    *ok = false;
  }
  return r;
}

// No rules have been consulted yet, so nearly every bit is set and the group is shared only by
// closely matching requests. A URL alone gives 0x02 | 0xFC = 0xFE; an application alone gives
// 0x5F, without 0x20, which would demand a URL host.
uint16_t CriteriaOnlyFlags(const Request& r) {
  uint16_t flags = 0x02;
  if (r.app) flags |= 0x01;
  if (r.provider) flags |= 0x100;
  flags |= r.url ? 0xFC : 0x5C;
  if (r.hasAddress) flags |= 0x200;
  if (r.port) flags |= 0x400;
  return flags;
}

// Fills a group shell (or a criteria-only group) from the settings.
void Fill(GroupProxy* group, const Request& r) {
  Selection s;
  s.r = r;
  if (r.url) s.url = ParseUrl(*r.url);
  // A requested port comes before the one in the URL. A URL with a host but no port gets 443 for
  // https and 80 otherwise.
  if (r.port) {
    char text[8];
    std::snprintf(text, sizeof text, "%hu", *r.port);
    s.portText = text;
  } else if (s.url.hasHost) {
    std::string port = s.url.port;
    Check(port.size() < 8, __LINE__, "port text < 8");
    if (port.size() > 6) port.resize(6);
    if (port.empty()) port = EqualNoCase(s.url.scheme, "https") ? "443" : "80";
    char* end = nullptr;
    unsigned long value = std::strtoul(port.c_str(), &end, 10);
    // A port that is no number below 65536, such as "99999", leaves portText empty and portFromUrl
    // false.
    if (end != port.c_str() && *end == '\0' && value < 65536) {
      s.portText = port;
      s.portFromUrl = true;
    }
  } else if ((s.url.flags & 0x02) != 0) {
    s.portText = "80";
    s.portFromUrl = true;
  }
  BuildProxyMap();
  BuildNapMap();
  bool push = r.hasAddress;
  if (push) {
    PushRule(&s, group);
  } else {
    // The order runs from the highest score band to the lowest. TrustedDomains also depends on it,
    // as it checks whether the earlier rules found anything.
    if (!s.Full()) ApplicationRule(&s);
    if (!s.Full()) AccessRules(&s);
    if (!s.Full()) TrustedDomains(&s);
    if (!s.Full() && r.proxyId) {
      int l = ProxyMapLookup(r.proxyId->c_str());
      // Score 0 puts the named proxy last, unless a rule has already offered it with a higher
      // score.
      if (l >= 0) Add(&s, static_cast<uint16_t>(l), 0);
    }
    // No rule offered anything, so all allowed proxies are tried in index order with scores 1008,
    // 992, 976 and so on. Access points take their place for a direct request or requested port,
    // or when no proxy is left and the URL supplied a port.
    if (s.candidates.empty() && (s.flags & 0x4000) == 0) {
      uint16_t k = 0;
      bool allNaps = r.direct || (r.port && !s.portFromUrl);
      if (!allNaps) {
        for (size_t l = 0; l < gCaches.proxyMap.size(); ++l) {
          if (!gCaches.proxyMap[l] || !Allowed(static_cast<int>(l))) continue;
          Add(&s, static_cast<uint16_t>(l), static_cast<uint16_t>(1008 - 16 * k++));
        }
      }
      if (allNaps || (s.candidates.empty() && s.portFromUrl)) {
        k = 0;
        for (size_t n = 0; n < gCaches.napMap.size(); ++n) {
          if (!gCaches.napMap[n]) continue;
          Add(&s, static_cast<uint16_t>(n | kNapBit), static_cast<uint16_t>(1008 - 16 * k++));
        }
      }
    }
    for (const Candidate& c : s.candidates) {
      if (group->fNumProxies >= kGroupMembersMax) break;
      if ((c.id & kNapBit) != 0) {
        NapRoutes(&s, group, c.id & 0x7FFF, c.score);
      } else {
        ProxyRoutes(&s, group, c.id, c.score);
      }
    }
  }
  uint16_t flags = s.flags;
  // Carries the near misses over into the bits that Covers reads: a deeper rule path becomes 0x10,
  // a longer rule domain 0x08. An equal host is noted as 0x04.
  if ((s.url.flags & 0x40) != 0) flags |= 0x10;
  if ((s.url.flags & 0x80) != 0) flags |= 0x08;
  if ((s.url.flags & 0x20) != 0) flags |= 0x04;
  // A push request leaves criteria that the group already has untouched.
  if (push && group->base.criteriaKind != 0) return;
  // Encoded after the selection, because the flags and matched lengths are known only then. Bit
  // 0x8000 keeps the flags word from being 0.
  HZN32MID criteria = ToHandle(Encode(r, static_cast<uint16_t>(flags | 0x8000), &s.url));
  if (criteria == kNoMID) return;
  // The old handle is given up only once the new one exists, so a failed allocation leaves the
  // group as it was.
  if (group->base.criteriaKind == 1 || group->base.criteriaKind == 2) HZN32MemDecUseCount(group->base.criteria);
  group->base.criteria = criteria;
  group->base.criteriaKind = 1;
}

struct CoverSearch {
  const Request* r;
  IProxy* found;
};

int FindCovering(IProxy* p, uintptr_t user) {
  CoverSearch* s = reinterpret_cast<CoverSearch*>(user);
  // Returning 1 goes on to the next proxy, while 0 ends the walk at the first one that covers the
  // request.
  if (!Covers(p, *s->r)) return 1;
  s->found = p;
  return 0;
}

IProxy* Find(const Request& r) {
  if (ProxyIsProvisioned() == 0) {
    HZN32MID criteria = ToHandle(Encode(r, CriteriaOnlyFlags(r), nullptr));
    if (criteria == kNoMID) return nullptr;
    return GroupProxyForCriteria(criteria);
  }
  // Has to run before the search: after a network change it strips the criteria from groups chosen
  // for the old network, and the search then passes them by.
  ProxyRefreshNetworkList();
  CoverSearch search{&r, nullptr};
  ProxyForEach(FindCovering, reinterpret_cast<uintptr_t>(&search));
  // The proxy found is shared, so the caller is given a reference of its own.
  if (search.found != nullptr) return IProxyAddRef(search.found);
  GroupProxy* shell = GroupProxyNewShell();
  if (shell == nullptr) return nullptr;
  Fill(shell, r);
  return GroupProxyFinish(shell);
}

// Drops criteria of kind 1 only. The proxy lives on for its present users but is no longer found
// by a search; groups waiting to be filled keep theirs.
int ForgetOwned(IProxy* p, uintptr_t) {
  if (p->criteriaKind == 1) {
    HZN32MemDecUseCount(p->criteria);
    p->criteria = kNoMID;
    p->criteriaKind = 0;
  }
  return 1;
}

}  // namespace

void ProxySelectInstallNeighbours(const ProxySelectNeighbours& neighbours) { gSelect = neighbours; }

void ServicePortsRead(const std::string& key, ServicePorts* ports) {
  // Only adds to what the caller passes in and never clears a field, so the structure has to start
  // out zeroed.
  if (std::optional<std::string> push = Get(key + ".pushenabled", 16)) {
    if (std::strtol(push->c_str(), nullptr, 10) != 0) ports->pushEnabled = 1;
  }
  for (int k : Children(key + ".port", {"portnbr"})) {
    std::string port = Idx(key + ".port", k);
    std::optional<std::string> number = Get(port + ".portnbr", 32);
    if (!number) continue;
    ports->numbered = 1;
    uint16_t value = static_cast<uint16_t>(std::strtoul(number->c_str(), nullptr, 10));
    bool any = false;
    bool secWsp = false;
    for (const auto& [m, name] : List(port + ".service", 32)) {
      int service = -1;
      if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
        uint16_t n = static_cast<uint16_t>(std::strtoul(name.c_str(), nullptr, 10));
        // A service given as a number is looked up as a well-known port: "443" means HTTPS, on
        // whatever port this entry names.
        for (int i = static_cast<int>(std::size(kWellKnown)) - 1; i >= 0; --i) {
          if (kWellKnown[i].port == n) {
            service = kWellKnown[i].service;
            break;
          }
        }
      } else {
        service = ServiceByName(name);
      }
      if (service < 0) continue;
      if (service == kSvcCoSecWsp) secWsp = true;
      // Secure WSP takes precedence, so plain WSP is skipped once the secure service is known.
      if (service == kSvcCoWsp && (secWsp || ports->Has(kSvcCoSecWsp))) continue;
      ports->Put(service, value);
      any = true;
    }
    if (!any) {
      // Without a usable service name the port number decides: 9201 gives WSP, and a port not in
      // the table, such as 3128, gives HTTP.
      int service = kSvcHttp;
      for (const WellKnown& w : kWellKnown) {
        if (w.port == value) {
          service = w.service;
          break;
        }
      }
      ports->Put(service, value);
    }
  }
}

IProxy* IProxyFind(int tag, ...) {
  va_list args;
  va_start(args, tag);
  bool ok = true;
  Request r = ReadTags(tag, args, &ok);
  va_end(args);
  if (!ok) return nullptr;
  return Find(r);
}

IProxy* ProxyFindForUrl(const char* url, int direct) {
  if (direct != 0) return IProxyFind(kUrl_ProxyCriteria, url, kDirect_ProxyCriteria, kEnd_ProxyCriteria);
  return IProxyFind(kUrl_ProxyCriteria, url, kEnd_ProxyCriteria);
}

IProxy* IProxyForContactPoint(int kind, const WdpAddress* point) {
  if (point == nullptr || point->addrLen > kWdpAddressBytes) return nullptr;
  // The structure is read as raw bytes, so its layout has to be length, one further byte, two port
  // bytes with the high one first, then the address.
  return IProxyFind(kAddress_ProxyCriteria, kind, reinterpret_cast<const uint8_t*>(point), kEnd_ProxyCriteria);
}

IProxy* ProxyFindOther(IProxy* failed, const char* url) {
  HZN32MID criteria = kNoMID;
  if (failed != nullptr && failed->ops != nullptr && failed->ops->GetParamMID != nullptr) {
    failed->ops->GetParamMID(failed, 9, &criteria);
  }
  // The stored criteria come first and the URL then replaces theirs; with a null URL the stored
  // one remains. If no criteria were obtained, the request consists of the URL alone.
  IProxy* proxy = IProxyFind(kCriteria_ProxyCriteria, criteria, kUrl_ProxyCriteria, url, kEnd_ProxyCriteria);
  HZN32MemDecUseCount(criteria);
  return proxy;
}

IProxy* ProxyFindForApplication(const char* appId, const char* providerId) {
  return IProxyFind(kApp_ProxyCriteria, appId, providerId, kEnd_ProxyCriteria);
}

uint8_t ProxyIsProvisionedInSettings() {
  // Looks at index 0 only: settings that start at a higher index do not count as provisioned.
  return Get("browser:pxlogical..0.proxy-id", 64) || Get("phone:napdef..0.napid", 64) ? 1 : 0;
}

uint8_t ProxyIsProvisioned() {
  if (gIsProvisioned == 0 && ProxyIsProvisionedInSettings() != 0) {
    // Set before the two calls, so that a lookup made from within them does not start the change
    // again. Once set, the settings are not asked again until ProxyProvisioningChanged clears it.
    gIsProvisioned = 1;
    ProxyBootstrapStarted();
    ProxyProvisioningChanged(1);
  }
  return gIsProvisioned;
}

// Suspends requests before it touches the proxies. Groups still to be filled are told that they
// must activate, and other proxies in use are closed. ProxyProvisioningChanged is the counterpart
// that resumes requests.
void ProxyBootstrapStarted() {
  gIsBootstrapping = 1;
  RequestSuspendAll();
  for (int kind : {kProxyGroup, kProxyHttp, kProxyNap}) {
    for (int i = 0; i < kProxyPoolSize[kind]; ++i) {
      IProxy* p = ProxyPoolAt(static_cast<ProxyKind>(kind), i);
      if (p->fRefCnt == 0) continue;
      if (p->criteriaKind == 2) {
        IProxyNotifyStatus(p, kProxyMustActivate);
      } else if (p->ops != nullptr && p->ops->Close != nullptr) {
        p->ops->Close(p);
      }
    }
  }
}

// Turns a group holding criteria only into one with members, in place, so that its present holders
// keep the same object. Does nothing if the group already has members.
void ProxyFillCriteriaGroup(IProxy* group) {
  if (!GroupProxyValid(group) || group->criteriaKind != 2 || group->criteria == kNoMID) return;
  GroupProxy* g = reinterpret_cast<GroupProxy*>(group);
  if (g->fNumProxies != 0) return;
  Request r;
  Decode(static_cast<const uint8_t*>(HZN32GetMIDData(group->criteria)), HZN32GetMIDSize(group->criteria), &r);
  HZN32MID old = group->criteria;
  // The criteria are detached first: Fill would otherwise release the old handle itself, and for a
  // push request it would keep the old criteria instead of storing new ones.
  group->criteria = kNoMID;
  group->criteriaKind = 0;
  Fill(g, r);
  HZN32MemDecUseCount(old);
  // Nothing fitted, so the criteria go and the empty group is not handed to later lookups.
  if (g->fNumProxies == 0 && group->criteriaKind == 1) {
    HZN32MemDecUseCount(group->criteria);
    group->criteria = kNoMID;
    group->criteriaKind = 0;
  }
}

void ProxyProvisioningChanged(int provisioned) {
  gIsProvisioned = provisioned != 0 ? 1 : 0;
  gIsBootstrapping = 0;
  // Has to come before the groups are filled, or Fill would choose from the old settings.
  ProxySettingsCachesReset();
  for (int i = 0; i < kProxyPoolSize[kProxyGroup]; ++i) {
    IProxy* p = ProxyPoolAt(kProxyGroup, i);
    if (p->fRefCnt == 0 || p->criteriaKind != 2 || !GroupProxyValid(p)) continue;
    if (provisioned != 0) {
      // Filled before the notification, so that the state reported is the one the group has with
      // its members.
      ProxyFillCriteriaGroup(p);
      IProxyNotifyStatus(p, IProxyGetState(p));
    } else {
      IProxyNotifyStatus(p, kProxyActivating);
    }
  }
  if (ReqManGetAvailable() != 0) RequestResumeAll(0);
}

int ProxyNapIsValid(int nap) {
  BuildNapMap();
  Check(gCaches.napBuilt, __LINE__, "gNapMap");
  const NapEntry* e = Nap(nap);
  if (e == nullptr) return 0;
  // The end time itself still counts as valid. An access point without a limit holds the largest
  // 32-bit value, and one excluded from the network holds 0.
  return e->validUntil >= browser_DevOps().DevCurrentTimeSeconds() ? 1 : 0;
}

void ProxyRefreshNetworkList() {
  if (BuildNetworkList()) ProxyForEach(ForgetOwned, 0);
}

int ProxyIsDeviceManagementHost(const char* host) {
  if (host == nullptr || gSelect.dmDomainSuffix == nullptr) return 0;
  size_t n = std::strlen(host);
  size_t s = std::strlen(gSelect.dmDomainSuffix);
  // Hosts shorter than 19 characters never match, whatever the suffix; the second test keeps the
  // pointer below from starting before the host.
  if (n < 19 || n < s) return 0;
  return strcasecmp(host + n - s, gSelect.dmDomainSuffix) == 0 ? 1 : 0;
}

// Ends every pointer that Nap has handed out. The next network check rebuilds the lists and
// reports a change, which also makes groups chosen from the settings lose their criteria.
void ProxySettingsCachesReset() { gCaches = Caches{}; }

int ProxyMapLookup(const char* proxyId) {
  if (proxyId == nullptr) return -1;
  BuildProxyMap();
  for (size_t i = 0; i < gCaches.proxyMap.size(); ++i) {
    // The first empty slot ends the search: with index 2 empty, an id at index 3 is not found.
    if (!gCaches.proxyMap[i]) break;
    if (EqualNoCase(*gCaches.proxyMap[i], proxyId)) return static_cast<int>(i);
  }
  return -1;
}

int NapMapLookup(const char* napId) {
  if (napId == nullptr) return -1;
  BuildNapMap();
  bool internet = EqualNoCase(napId, "INTERNET");
  for (size_t i = 0; i < gCaches.napMap.size(); ++i) {
    if (!gCaches.napMap[i]) break;
    // "INTERNET", in upper or lower case, takes the first access point with the internet flag. An
    // entry whose id is that word also matches, and the lower index wins.
    if (internet && gCaches.napMap[i]->internet) return static_cast<int>(i);
    if (EqualNoCase(gCaches.napMap[i]->napId, napId)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace reqman
