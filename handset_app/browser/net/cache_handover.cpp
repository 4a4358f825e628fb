/*
 * Answers requests without the network where it can, and feeds finished responses into the
 * response cache. RequestTakeNew tries the parts of a multipart document, local files and the
 * cache before it dispatches. ActionConvertReceived and ActionConvertBody unpack or convert a
 * received body, and ActionStoreInCache files it under the policy read from the headers.
 * RequestKey ties storing to lookup, so both must build it alike. The Retry-After slots are filled
 * through ActionRetryAfter503 and consulted by RequestTakeNew. Cache operation documents and the
 * kit's neighbour entries remove cached URLs again.
 */
#include "handset_app/browser/net/cache_handover.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/core/base/local_files.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/kit_time.h"
#include "handset_app/browser/markup/charset/charset.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/net/multipart.h"
#include "handset_app/browser/net/request_defaults.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/net/response_cache.h"
#include "platform/browserkit/url_resolve.h"
#include "platform/browserkit/wbxml_reader.h"

namespace reqman {

namespace {

constexpr int32_t kModuleHandover = 1112;
// The content type of a cache operation document, which ActionConvertBody passes over when it
// looks for a part to show.
constexpr uint8_t kContentCacheOperation = 4;
constexpr uint8_t kClassNoCache = 0x02;
constexpr uint32_t kTypeDisplayable = 0x2;
constexpr uint32_t kTypeExternal = 0x20;

// One host that asked to be left alone for a while. The expiry is in the seconds of NowSeconds,
// not a date, and counts while used is set.
struct RetrySlot {
  std::string host;
  uint16_t port = 0;
  uint32_t expiry = 0xFFFFFFFFu;
  bool used = false;
};
RetrySlot gRetry[kRetryAfterSlots];

// Reports a broken assumption and returns, so the caller still has to handle the case itself.
void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleHandover, line, what);
}

Action* A(HZN32MID action) { return ActionRec(action); }
// The pointer belongs to the handle's data: copy the text before the handle is released, as
// RequestTakeNew does with a file's type and charset.
const char* Text(HZN32MID mid) { return mid == kNoMID ? "" : static_cast<const char*>(HZN32GetMIDData(mid)); }

bool PrefixNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t k = 0; k < n; ++k) {
    if (std::tolower(static_cast<unsigned char>(text[k])) != std::tolower(static_cast<unsigned char>(prefix[k]))) {
      return false;
    }
  }
  return true;
}

// Host and port of a URL ("scheme://[user@]host[:port]/...").
bool HostPort(const char* url, std::string* host, long* port) {
  *port = 0;
  host->clear();
  if (url == nullptr) return false;
  const char* p = std::strstr(url, "://");
  if (p == nullptr) return false;
  p += 3;
  const char* end = p + std::strcspn(p, "/?#");
  std::string authority(p, static_cast<size_t>(end - p));
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  size_t colon = authority.rfind(':');
  // A bracketed IPv6 address holds colons of its own, so there a colon counts as the port's when
  // it follows the bracket: "[::1]:80" gives "[::1]" and 80, while "[::1]" keeps port 0.
  if (colon != std::string::npos && authority.find(']') == std::string::npos) {
    *port = std::atol(authority.c_str() + colon + 1);
    authority = authority.substr(0, colon);
  } else if (colon != std::string::npos && colon > authority.find(']')) {
    *port = std::atol(authority.c_str() + colon + 1);
    authority = authority.substr(0, colon);
  }
  *host = authority;
  return true;
}

// Ticks measure waiting times for the Retry-After slots; where a date is needed, ReadPolicy uses
// CacheNow instead.
uint32_t NowSeconds() { return browser_DevOps().DevGetTickCount() / 1000; }

// The caching policy of a response's headers.
struct Policy {
  // The lifetime is in seconds, and the default stands when neither max-age nor Expires gives one.
  bool noStore = false;
  bool mustRevalidate = false;
  uint32_t lifetime = kCacheDefaultLifetime;
};

// Looks for a directive in a comma-separated list. The whole key has to match, case aside, so
// "max-age" is not found in "s-maxage=5". In "private, max-age = 60" the key is trimmed to
// "max-age" and the argument is " 60", whose blank ParseSeconds skips.
bool Directive(const std::string& value, const char* name, std::string* argument) {
  size_t at = 0;
  while (at < value.size()) {
    size_t comma = value.find(',', at);
    std::string item = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    at = comma == std::string::npos ? value.size() : comma + 1;
    size_t b = item.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    item = item.substr(b);
    size_t eq = item.find('=');
    std::string key = item.substr(0, eq);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    if (key.size() == std::strlen(name) && PrefixNoCase(key, name)) {
      if (argument != nullptr) *argument = eq == std::string::npos ? "" : item.substr(eq + 1);
      return true;
    }
  }
  return false;
}

// Skips leading blanks and a quote, then needs a digit. Large values are capped at 0x7FFFFFFF, so
// a lifetime still fits the signed seconds that CacheGetTimeLeft returns.
uint32_t ParseSeconds(const std::string& text, bool* ok) {
  size_t b = text.find_first_not_of(" \t\"");
  *ok = b != std::string::npos && std::isdigit(static_cast<unsigned char>(text[b])) != 0;
  if (!*ok) return 0;
  unsigned long long v = std::strtoull(text.c_str() + b, nullptr, 10);
  return v > 0x7FFFFFFFull ? 0x7FFFFFFFu : static_cast<uint32_t>(v);
}

// The order gives the precedence: no-cache, from either header, ends the search with lifetime 0,
// then max-age counts, then Expires. A max-age that is not a number falls through to Expires. The
// no-store flag is read before the first return and so survives no-cache.
Policy ReadPolicy(HZN32MID headers) {
  Policy p;
  std::string cc, pragma, arg, value;
  bool hasCc = HeaderListGet(headers, "Cache-Control", &cc);
  if (hasCc && Directive(cc, "must-revalidate", nullptr)) p.mustRevalidate = true;
  if (hasCc && Directive(cc, "no-store", nullptr)) p.noStore = true;
  bool noCache = (hasCc && Directive(cc, "no-cache", nullptr)) ||
                 (HeaderListGet(headers, "Pragma", &pragma) && Directive(pragma, "no-cache", nullptr));
  uint32_t age = 0;
  bool ok = false;
  if (HeaderListGet(headers, "Age", &value)) {
    age = ParseSeconds(value, &ok);
    if (!ok) age = 0;
  }
  if (noCache) {
    p.lifetime = 0;
    p.mustRevalidate = true;
    return p;
  }
  if (hasCc && Directive(cc, "max-age", &arg)) {
    uint32_t maxAge = ParseSeconds(arg, &ok);
    if (ok) {
      // Time the response has already spent in other caches is taken off: max-age=600 with Age:
      // 100 leaves 500. The comparison keeps the unsigned difference from wrapping when Age is
      // larger.
      p.lifetime = maxAge > age ? maxAge - age : 0;
      return p;
    }
  }
  if (HeaderListGet(headers, "Expires", &value)) {
    uint32_t expires = TimeParseSeconds(value.c_str());
    uint32_t date = 0;
    if (HeaderListGet(headers, "Date", &arg)) date = TimeParseSeconds(arg.c_str());
    // Expires is measured against the server's own Date where there is one, so a wrong device
    // clock does not change the lifetime; the clock is the fallback.
    if (date == 0) date = CacheNow();
    uint32_t life = expires > date ? expires - date : 0;
    p.lifetime = life > age ? life - age : 0;
  }
  return p;
}

HZN32MID CopyHandle(HZN32MID mid) { return mid == kNoMID ? kNoMID : MemDuplicateMID(mid); }

// Reads a cache entry as a response; false when it has no body.
bool ReadEntry(CacheHandle h, CachedResponse* out) {
  *out = CachedResponse{};
  // Fills out with uses of its own on the entry's handles, which the caller must hand on or
  // release. Handles already in out are overwritten, not released.
  HZN32MID entity = CacheGetEntityMID(h);
  if (entity == kNoMID) return false;
  out->entity = HZN32MemIncUseCount(entity);
  HZN32MID uri = CacheGetResponseUriMID(h);
  out->responseUri = HZN32MemIncUseCount(uri);
  // The header list is built anew from the stored type, charset and body size, so other headers of
  // the original response are not in a cached answer.
  HZN32MID headers = HeaderListNew();
  const char* type = ContentTypeGetName(static_cast<uint8_t>(CacheGetContentType(h)));
  if (type != nullptr) {
    std::string value = type;
    const char* charset = CharsetNameFromMIB(CacheGetCharset(h));
    if (CacheGetCharset(h) != 0 && charset != nullptr) value += std::string("; charset=") + charset;
    headers = HeaderListSetId(headers, kHeaderContentType, value.c_str());
  }
  headers = HeaderListSetId(headers, kHeaderContentLength, std::to_string(HZN32GetMIDSize(entity)).c_str());
  out->headers = headers;
  out->mustRevalidate = static_cast<uint32_t>(CacheGetMustRevalidate(h));
  out->cacheInfo = CacheGetCacheInfo(h);
  HZN32MID certs = CacheGetCertificatesMID(h);
  if (certs != kNoMID) {
    ActionGetReleasers().certAddUse(certs);
    out->certificate = certs;
  }
  return true;
}

// The body goes into the key for a POST, so two POSTs to one URL with different bodies get
// separate entries.
uint32_t RequestKey(const ReqDesc& request) {
  return ReqDescHashParts(request.requestType, request.urlMID,
                          request.requestType == kRequestPost ? request.bodyMID : kNoMID);
}

// The entry for a request: fresh ones, or expired ones when allowed.
CacheHandle LookupUrl(const char* url, uint32_t key, int allowStale) {
  CacheHandle h = CacheFindUrl(url, key);
  if (h == kNoCacheHandle) return h;
  if (CacheGetTimeLeft(h) > 0) return h;
  // An expired entry is served when the request allows it and the response did not demand
  // revalidation. Otherwise it stays in the cache, where ActionAddConditionalHeaders can still
  // find it.
  if (allowStale != 0 && CacheGetMustRevalidate(h) == 0) return h;
  return kNoCacheHandle;
}

// The handles in c pass to ReqDeliverLocal, and the record is blanked so that they are not used a
// second time.
void Deliver(HZN32MID action, uint32_t status, CachedResponse* c) {
  CacheRecord record{c->cacheInfo, c->mustRevalidate};
  ReqDeliverLocal(action, status, c->responseUri, c->headers, c->entity, c->certificate, record);
  *c = CachedResponse{};
}

}  // namespace

// ---- The request manager's entries ----

HZN32MID ResolveHomeUse(HZN32MID url, IProxy* proxy) {
  // Adds a use for UrlResolveHome, so the caller keeps its own use of url.
  return UrlResolveHome(HZN32MemIncUseCount(url), proxy);
}

// The header list comes from the action's request work; the second argument is not used.
void ActionOfferToCache(HZN32MID action, HZN32MID) {
  ReqData* w = ActionWork(action);
  HZN32MID headers = kNoMID;
  if (w != nullptr) headers = w->header;
  HZN32MID certificate = A(action)->document.certificateMID;
  ActionStoreInCache(action, headers, certificate);
}

int ActionAppendPiece(HZN32MID action, HZN32MID piece, int last, HZN32MID* out, uint32_t* error) {
  // The extra use lets ReqAppendBody replace the chunk while the caller's use of piece stays as it
  // was. On result 2 that use is given back and out is empty; other results count as success.
  HZN32MID chunk = HZN32MemIncUseCount(piece);
  uint32_t length = piece == kNoMID ? 0 : HZN32GetMIDSize(piece);
  int hasData = 0;
  int rc = ReqAppendBody(action, last, &chunk, &length, &hasData, error);
  if (rc == 2) {
    HZN32MemDecUseCount(chunk);
    *out = kNoMID;
    return 2;
  }
  *out = chunk;
  return 0;
}

int ActionConvertReceived(HZN32MID action, HZN32MID headers) {
  std::string contentType;
  HeaderListGetId(headers, kHeaderContentType, &contentType);
  uint8_t type = ContentTypeFromName(MimeBaseType(contentType).c_str());
  if (type == 5 || type == 28) A(action)->control.flags2 |= kNoSuspendP;
  // Multipart bodies are unpacked whether or not the action asks for converted documents, and are
  // passed on with converters off, so the root part's body comes out unconverted.
  const bool multipart = type == 7 || type == 8 || type == 22 || type == 23;
  // Other types go through the content converters (a connectivity document
  // to its handler) when the action asks for converted documents.
  if (!multipart && (A(action)->control.flags2 & kConvertDocP) == 0) return 1;
  // The body is taken out of the action while it is converted, because ActionConvertBody may
  // release it and put another in its place. The action gets back whatever handle results.
  HZN32MID entity = A(action)->document.entityMID;
  A(action)->document.entityMID = kNoMID;
  int ok = 1;
  type = ActionConvertBody(action, headers, &entity, ActionWork(action)->status, &ok, multipart ? 0 : 1);
  Action* a = A(action);
  a->document.entityMID = entity;
  a->document.type = type;
  return ok != 0 ? 1 : 0;
}

uint32_t ActionRetryAfter503Response(HZN32MID action, HZN32MID headers) {
  std::string url = Text(A(action)->request.urlMID);
  return ActionRetryAfter503(url.c_str(), headers);
}

void CacheInstallKitEntries() {
  // Starts from the entries now installed and changes just the cache ones, so what others have set
  // stays in force.
  BrowserNeighbours n = browser_Neighbours();
  n.CacheFreeSpace = CacheMakeRoom;
  n.CacheClearGroup = CacheClearGroup;
  n.CacheInvalidateUrl = [](const char* url, int type) { CacheInvalidateByKind(url, type); };
  n.CacheApplyOperation = [](HZN32MID action) {
    Action* a = A(action);
    if (a == nullptr || a->document.entityMID == kNoMID) return;
    // Relative URIs in the operation resolve against where the document really came from, else
    // against the URL that was asked for. Base and bytes are copied, so reading them depends on no
    // handle while entries are removed.
    HZN32MID baseMID = a->document.responseUriMID;
    if (baseMID == kNoMID) baseMID = a->request.urlMID;
    std::string base = Text(baseMID);
    HZN32MID entity = a->document.entityMID;
    std::string bytes(static_cast<const char*>(HZN32GetMIDData(entity)), HZN32GetMIDSize(entity));
    CacheOperationApply(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                        base.empty() ? nullptr : base.c_str());
  };
  n.CacheRemoveUrl = [](HZN32MID url, uint32_t key) {
    CacheHandle h = CacheFindUrlMID(url, key);
    if (h != kNoCacheHandle) FreeCacheHandle(h);
  };
  browser_InstallNeighbours(n);
}

// Builds a header list from the deck's own meta elements, or returns kNoMID when they say nothing
// of caching. In ActionStoreInCache this list replaces the response headers as the source of the
// policy, so a deck that names just Expires also sets aside the server's Cache-Control. The caller
// releases the list.
HZN32MID HttpEquivHeaders(uint8_t type, HZN32MID entity, HZN32MID responseHeaders) {
  if (type != 9 || entity == kNoMID) return kNoMID;
  WmlDeck deck;
  if (!deck.Open(entity)) return kNoMID;
  HZN32MID list = kNoMID;
  std::string content;
  for (const char* name : {"Cache-Control", "cache-control"}) {
    if (deck.Meta(name, &content)) {
      list = HeaderListSet(list == kNoMID ? HeaderListNew() : list, "Cache-Control", content.c_str());
      break;
    }
  }
  for (const char* name : {"Expires", "expires"}) {
    if (deck.Meta(name, &content)) {
      list = HeaderListSet(list == kNoMID ? HeaderListNew() : list, "Expires", content.c_str());
      break;
    }
  }
  if (list == kNoMID) return kNoMID;
  // ReadPolicy needs Age and Date to work out a lifetime, and these come from the response, not
  // the deck.
  for (const char* name : {"Age", "Date"}) {
    if (HeaderListGet(responseHeaders, name, &content)) list = HeaderListSet(list, name, content.c_str());
  }
  return list;
}

// ---- Taking new actions ----

void RequestTakeNew(HZN32MID action) {
  // The order of the steps matters: sources that need no proxy come first, then the cache, then
  // the Retry-After check, and the request goes out last. Every path but the last finishes or
  // delivers the action and returns.
  Action* a = A(action);
  if (a->request.urlMID == kNoMID) {
    RequestFinish(action, kStatusBadUrl);
    return;
  }
  std::string url = Text(a->request.urlMID);
  // A link inside a multipart document is answered from its parts before anything else, since such
  // a location may exist nowhere but there.
  if (a->request.multipartMID != kNoMID) {
    int part = MultipartFind(a->request.multipartMID, url.c_str());
    if (part != 0) {
      HZN32MID headers = kNoMID, body = kNoMID, location = kNoMID;
      MultipartPart(a->request.multipartMID, part, &headers, &body, &location);
      ReqDeliverLocal(action, 200, location, headers, body, kNoMID, CacheRecord{0, 0});
      return;
    }
  }
  // A message-part URL that was not found among the parts cannot be fetched from a server.
  if (UrlIsMessagePart(A(action)->request.urlMID) != 0) {
    RequestFinish(action, 404);
    return;
  }
  a = A(action);
  // A navigation that leaves the multipart document no longer needs it; other requests keep it.
  if ((a->control.flags1 & kNavRequestP) != 0 && a->request.multipartMID != kNoMID) {
    ActionGetReleasers().multipartRelease(a->request.multipartMID);
    a->request.multipartMID = kNoMID;
  }
  if (UrlIsFileScheme(A(action)->request.urlMID) != 0) {
    HZN32MID type = kNoMID, charset = kNoMID;
    uint32_t size = 0;
    if (LocalFileInfo(url.c_str(), &type, &charset, &size) != 0) {
      // Copied before the two handles are released, because ReqDeliverFile is given the text.
      std::string t = Text(type), c = Text(charset);
      HZN32MemDecUseCount(type);
      HZN32MemDecUseCount(charset);
      ReqDeliverFile(action, t.empty() ? nullptr : t.c_str(), c.empty() ? nullptr : c.c_str(), size,
                     A(action)->document.cacheInfo, RequestLocalFileData, 1);
    } else {
      RequestFinish(action, kStatusFileUnreadable);
    }
    return;
  }
  if (A(action)->proxy == nullptr) {
    if (PrefixNoCase(url, "device:home")) {
      RequestFinish(action, kStatusNoHomeProxy);
      return;
    }
    std::string host;
    long port = 0;
    HostPort(url.c_str(), &host, &port);
    // HostPort returns the port without a range check, so a URL with port 70000 is reported as bad
    // here and one with port 80 as lacking a proxy.
    RequestFinish(action, port >= 65536 ? kStatusBadUrl : kStatusNoProxy);
    return;
  }
  CachedResponse cached{};
  // Asked before the Retry-After check, so a cached page is still shown while its host wants no
  // requests. The lookup leaves the cached status in the action, from where Deliver takes it.
  if (ActionCacheLookup(action, &cached) != 0) {
    Deliver(action, A(action)->status, &cached);
    return;
  }
  if (RetryAfterBlocked(url.c_str()) != 0) {
    RequestFinish(action, 503);
    return;
  }
  // Reached when the cache could not answer by itself; an expired entry may still spare the
  // transfer of the body.
  ActionAddConditionalHeaders(action);
  RequestDispatch(action, 0, 0);
}

uint8_t CachePriorityForUrl(const char* url, IProxy* proxy) {
  HZN32MID home = IProxyGetHomePage(proxy);
  uint8_t priority = 0xF4;
  if (home != kNoMID && url != nullptr) {
    const char* h = Text(home);
    size_t n = std::strlen(h);
    if (std::strcmp(url, h) == 0) {
      priority = 0xF2;
    } else if (n != 0 && std::strncmp(url, h, n) == 0) {
      priority = 0xF3;
    }
  }
  HZN32MemDecUseCount(home);
  return priority;
}

// ---- Cache lookups ----

uint32_t CacheLookupForRequest(const ReqDesc& request, CachedResponse* out) {
  *out = CachedResponse{};
  if ((request.cacheFlags & (kCacheBypass | kCacheAskServer)) != 0 || request.urlMID == kNoMID) return 0;
  // A POST is answered from the cache just when its flag allows it. ActionIsCacheable applies the
  // same rule to storing, and the two must stay in step.
  if (request.requestType != kRequestGet &&
      !(request.requestType == kRequestPost && (request.cacheFlags & kCachePostOk) != 0)) {
    return 0;
  }
  CacheHandle h = LookupUrl(Text(request.urlMID), RequestKey(request), (request.cacheFlags & kCacheExpiredOk) != 0);
  if (h == kNoCacheHandle || !ReadEntry(h, out)) return 0;
  int32_t left = CacheGetTimeLeft(h);
  // Marks the entry as used with the time it has left; an expired one is passed as 0, not as a
  // negative number turned unsigned.
  CacheTouchEntry(h, left > 0 ? static_cast<uint32_t>(left) : 0);
  uint16_t status = CacheGetStatus(h);
  Check(status != 0, __LINE__, "cached status != 0");
  // Zero means a miss to the callers, so an entry without a status is reported and answered as
  // 200.
  return status != 0 ? status : 200;
}

int ActionCacheLookup(HZN32MID action, CachedResponse* out) {
  // A plain copy that adds no uses; the handles still belong to the action. A miss sets the
  // action's status to 0.
  ReqDesc request = A(action)->request;
  uint32_t status = CacheLookupForRequest(request, out);
  A(action)->status = status;
  return status != 0 ? 1 : 0;
}

void ActionAddConditionalHeaders(HZN32MID action) {
  Action* a = A(action);
  if (a->request.requestType != kRequestGet || (a->request.cacheFlags & kCacheBypass) != 0) return;
  ReqData* w = ActionWork(action);
  if (w == nullptr) return;
  // Searches directly and not through LookupUrl, since an expired entry is just what is wanted
  // here.
  CacheHandle h = CacheFindUrl(Text(a->request.urlMID), RequestKey(a->request));
  if (h == kNoCacheHandle) return;
  char etag[kCacheEtagBytes];
  bool hasEtag = CacheGetEtag(h, etag) != 0;
  uint32_t lastModified = CacheGetLastModified(h);
  // Without an ETag or a modification date the server has nothing to compare, so the request goes
  // out unconditional.
  if (!hasEtag && lastModified == 0) return;
  w = ActionWork(action);
  bool empty = w->cache.entityMID == kNoMID && w->cache.headerMID == kNoMID;
  if (!empty) {
    // A retried request keeps the copy and the headers it was sent with.
    std::string sent;
    HZN32MID requestHeaders = A(action)->request.headerMID;
    Check(HeaderListGet(requestHeaders, "If-None-Match", &sent) || HeaderListGet(requestHeaders, "If-Modified-Since", &sent),
          __LINE__, "no conditional copy yet");
    return;
  }
  CachedResponse c{};
  if (!ReadEntry(h, &c)) return;
  w = ActionWork(action);
  // The copy is held with uses of its own in the request's work, so the body is still there for a
  // "not modified" answer even if the cache drops the entry meanwhile.
  w->cache.responseUriMID = c.responseUri;
  w->cache.headerMID = c.headers;
  w->cache.entityMID = c.entity;
  w->cache.certificatesMID = c.certificate;
  w->cache.mustRevalidate = c.mustRevalidate;
  HZN32MID headers = A(action)->request.headerMID;
  if (hasEtag) headers = HeaderListSet(headers, "If-None-Match", etag);
  if (lastModified != 0) {
    char date[64];
    uint32_t t = lastModified;
    TimeRec rec{};
    TimeToRecCopy(&t, &rec);
    // Five bytes are held back for " GMT" and its NUL. The result has the form HTTP asks for, such
    // as "Sun, 06 Nov 1994 08:49:37 GMT".
    size_t n = TimeFormat(date, sizeof date - 5, "%a, %d %b %Y %H:%M:%S", &rec, 0);
    std::strcpy(date + n, " GMT");
    headers = HeaderListSet(headers, "If-Modified-Since", date);
  }
  A(action)->request.headerMID = headers;
}

void ActionCacheTouch(HZN32MID action) {
  Action* a = A(action);
  CacheHandle h = CacheFindUrl(Text(a->request.urlMID), RequestKey(a->request));
  if (h == kNoCacheHandle) return;
  // Starts the entry's full lifetime again, counted from now, without storing the body anew.
  CacheSetLifetime(h, CacheGetMaxAge(h));
  CacheCommitEntry(h);
}

int ActionIsCacheable(HZN32MID action) {
  // Judges by document.type, so the type must be set, and any conversion done, before this is
  // called.
  Action* a = A(action);
  if ((a->request.cacheFlags & kCacheNoStore) != 0) return 0;
  bool method = a->request.requestType == kRequestGet ||
                (a->request.requestType == kRequestPost && (a->request.cacheFlags & kCachePostOk) != 0);
  if (!method) return 0;
  return (ContentTypeGetClass(a->document.type) & kClassNoCache) == 0 ? 1 : 0;
}

int ActionStoreInCache(HZN32MID action, HZN32MID headers, HZN32MID certificate) {
  HZN32MID equiv = HttpEquivHeaders(A(action)->document.type, A(action)->document.entityMID, headers);
  Policy policy = ReadPolicy(equiv != kNoMID ? equiv : headers);
  ActionGetReleasers().headerListRelease(equiv);
  // The document is marked even when the response is then not stored, so the mark does not depend
  // on the cache.
  if (policy.mustRevalidate) A(action)->document.docFlags |= kMustRevalidateP;
  if (ActionIsCacheable(action) == 0 || policy.noStore) return 0;
  Action* a = A(action);
  if (a->document.entityMID == kNoMID || a->request.urlMID == kNoMID) return 0;
  std::string value;
  uint32_t lastModified = 0;
  if (HeaderListGet(headers, "Last-Modified", &value)) lastModified = TimeParseSeconds(value.c_str());
  std::string etag;
  // An ETag that is too long is left out altogether; a shortened one would not match the server's.
  if (HeaderListGet(headers, "ETag", &value) && value.size() < kCacheEtagKeepMax) etag = value;
  // An action without request work, as the temporary ones for multipart parts can be, counts as a
  // 200.
  uint32_t status = ActionWork(action) != nullptr ? ActionWork(action)->status : 200;
  a = A(action);
  CachePutArgs args{};
  args.url = MemDuplicateMID(a->request.urlMID);
  // Drops bit 15, which StatusToMessageId treats as a mark and not as part of the status.
  args.status = static_cast<uint16_t>(status & 0x7fff);
  args.requestKey = RequestKey(a->request);
  args.entity = HZN32MemIncUseCount(A(action)->document.entityMID);
  a = A(action);
  // The response URI is kept when it differs from the requested URL, as after a redirect;
  // otherwise the entry's own URL says it already.
  if (a->document.responseUriMID != kNoMID && std::strcmp(Text(a->document.responseUriMID), Text(a->request.urlMID)) != 0) {
    args.responseUri = CopyHandle(a->document.responseUriMID);
  }
  a = A(action);
  args.priority = CachePriorityForUrl(Text(a->request.urlMID), a->proxy);
  args.lifetime = policy.lifetime;
  a = A(action);
  args.contentType = a->document.type;
  args.charset = a->document.charset;
  args.etag = etag.empty() ? nullptr : etag.c_str();
  args.lastModified = lastModified;
  args.mustRevalidate = policy.mustRevalidate ? 1 : 0;
  args.cacheInfo = a->document.cacheInfo;
  args.certificates = certificate;
  CacheHandle h = CachePutEntry(args);
  if (h == kNoCacheHandle) return 0;
  CacheCommitEntry(h);
  return 1;
}

// ---- Retry-After ----

void RetryAfterInit() {
  for (RetrySlot& s : gRetry) s = RetrySlot{};
}
void RetryAfterClear() { RetryAfterInit(); }

// Notes how long a host is to be left alone and returns the seconds. A value made of digits alone
// is taken up to kRetryAfterMax; an absent value or an HTTP date gets the default. A URL without a
// host part, or with too long a host, is not noted and gives 0.
uint32_t RetryAfterAdd(const char* url, const char* retryAfter) {
  std::string host;
  long port = 0;
  if (!HostPort(url, &host, &port) || host.size() > kRetryAfterHostMax) return 0;
  uint32_t interval = kRetryAfterDefault;
  std::string v = retryAfter != nullptr ? retryAfter : "";
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  size_t b = v.find_first_not_of(" \t");
  v = b == std::string::npos ? "" : v.substr(b);
  bool digits = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
  if (digits) {
    unsigned long long n = v.size() > 10 ? kRetryAfterMax : std::strtoull(v.c_str(), nullptr, 10);
    interval = n > kRetryAfterMax ? kRetryAfterMax : static_cast<uint32_t>(n);
  }
  uint32_t now = NowSeconds();
  // Expired slots are freed first, so a live one is given up when there is no other choice.
  for (RetrySlot& s : gRetry) {
    if (s.used && s.expiry <= now) s = RetrySlot{};
  }
  RetrySlot* slot = nullptr;
  for (RetrySlot& s : gRetry) {
    if (!s.used) {
      slot = &s;
      break;
    }
  }
  // With the table full, the wait that would end soonest is replaced, which loses the least
  // waiting time.
  if (slot == nullptr) {
    slot = &gRetry[0];
    for (RetrySlot& s : gRetry) {
      if (s.expiry < slot->expiry) slot = &s;
    }
  }
  slot->used = true;
  slot->host = host;
  slot->port = static_cast<uint16_t>(port);
  slot->expiry = now + interval;
  return interval;
}

// Walks the whole table even after a hit, so matching slots that have run out are cleared on the
// way. An interval of 0 blocks nothing, because the expiry then equals the current second.
int RetryAfterBlocked(const char* url) {
  std::string host;
  long port = 0;
  if (!HostPort(url, &host, &port)) return 0;
  uint32_t now = NowSeconds();
  int blocked = 0;
  for (RetrySlot& s : gRetry) {
    if (!s.used || s.port != static_cast<uint16_t>(port) || s.host.compare(0, host.size(), host) != 0) continue;
    if (now < s.expiry) {
      blocked = 1;
    } else {
      s = RetrySlot{};
    }
  }
  return blocked;
}

uint32_t ActionRetryAfter503(const char* url, HZN32MID headers) {
  std::string value;
  // Without the header no slot is taken, and the next request may go out at once.
  if (!HeaderListGet(headers, "Retry-After", &value)) return 503;
  uint32_t interval = RetryAfterAdd(url, value.c_str());
  std::string length;
  if (HeaderListGetId(headers, kHeaderContentLength, &length) && std::atol(length.c_str()) > 0) {
    // A 503 that brings a page is treated as a normal answer that stays fresh for the waiting
    // time: Retry-After: 120 becomes "max-age=120" if the cap allows it. A 503 without a body
    // stays an error.
    HeaderListRemove(headers, "Cache-Control");
    char text[32];
    std::snprintf(text, sizeof text, "max-age=%d", static_cast<int>(interval));
    HeaderListSet(headers, "Cache-Control", text);
    return 200;
  }
  return 503;
}

// ---- Body conversion ----

uint8_t ActionConvertBody(HZN32MID action, HZN32MID headers, HZN32MID* entity, uint32_t status, int* ok,
                          int converters) {
  *ok = 1;
  // Works in two stages: a multipart body is split and its root part takes the body's place, then
  // the converters may turn the result into another type. The return value is the type of what
  // *entity holds at the end. The header's type outranks document.type, which stands in when there
  // is no header.
  std::string contentType;
  HeaderListGetId(headers, kHeaderContentType, &contentType);
  uint8_t type = A(action)->document.type;
  if (!contentType.empty()) type = ContentTypeFromName(MimeBaseType(contentType).c_str());
  if ((type == 7 || type == 8 || type == 22 || type == 23) && *entity != kNoMID) {
    std::string base = Text(A(action)->document.responseUriMID);
    if (base.empty()) base = Text(A(action)->request.urlMID);
    std::string body(static_cast<const char*>(HZN32GetMIDData(*entity)), HZN32GetMIDSize(*entity));
    HZN32MID doc = MultipartDocumentNew(contentType.c_str(), reinterpret_cast<const uint8_t*>(body.data()),
                                        body.size(), base.c_str());
    int root = 0;
    if (doc != kNoMID) {
      int count = MultipartCount(doc);
      // For types 7 and 22 the parts are converted and cached one by one; types 8 and 23 go
      // straight to the choice of a root.
      if (type == 7 || type == 22) {
        for (int n = 1; n <= count; ++n) {
          HZN32MID partHeaders = kNoMID, partBody = kNoMID, location = kNoMID;
          MultipartPart(doc, n, &partHeaders, &partBody, &location);
          // A part without a location gets a name by position, "seq:3" for the third, so it has a
          // URL to be stored under.
          if (location == kNoMID) location = MemNewStringMID(("seq:" + std::to_string(n)).c_str());
          uint8_t partType = ContentTypeFromName(MimeBaseType(MultipartPartType(doc, n)).c_str());
          uint32_t flags = ContentTypeGetFlags(partType);
          if ((flags & kTypeDisplayable) == 0 && (flags & kTypeExternal) == 0 && partBody != kNoMID) {
            // ContentConvert uses up one use of the body, so one is added. If conversion fails,
            // the original part still stands and is cached as it is.
            HZN32MID converted = ContentConvert(location, partHeaders, HZN32MemIncUseCount(partBody), &partType);
            if (converted != kNoMID) {
              MultipartSetBody(doc, n, converted);
              HZN32MemDecUseCount(partBody);
              partBody = converted;
            }
          }
          uint32_t s = status & 0x7fff;
          // Parts are cached under the response's own status, with bit 15 masked off, and just for
          // these four.
          if ((s == 200 || s == 203 || s == 300 || s == 410) && location != kNoMID && partBody != kNoMID) {
            // A temporary action lets a part pass through ActionStoreInCache like a response of
            // its own. The copied handles are cleared, because releasing the temporary action
            // would otherwise release the real request's.
            Action copy{};
            copy.request = A(action)->request;
            copy.request.urlMID = location;
            copy.request.bodyMID = kNoMID;
            copy.request.headerMID = kNoMID;
            copy.request.refererMID = kNoMID;
            copy.request.multipartMID = kNoMID;
            copy.document.entityMID = partBody;
            copy.document.type = partType;
            copy.proxy = nullptr;
            HZN32MID temp = ActionFromDesc(copy);
            if (temp != kNoMID) {
              // The temporary action owns its URL, body and response URI and gives them up in
              // ActionDecUseCount. These uses balance that, so the releases at the end of the loop
              // still hold.
              HZN32MemIncUseCount(location);
              HZN32MemIncUseCount(partBody);
              ActionRec(temp)->document.responseUriMID = HZN32MemIncUseCount(location);
              ActionStoreInCache(temp, partHeaders, A(action)->document.certificateMID);
              ActionDecUseCount(temp);
            }
          }
          ActionGetReleasers().headerListRelease(partHeaders);
          HZN32MemDecUseCount(partBody);
          HZN32MemDecUseCount(location);
        }
      }
      std::string responseUrl = base;
      for (int n = 1; n <= count && root == 0; ++n) {
        if (MultipartPartLocation(doc, n) == responseUrl) root = n;
      }
      // The root is the part located at the response's URL, else the one MultipartStart names,
      // else the first that is not a cache operation.
      if (root == 0) root = MultipartStart(doc);
      for (int n = 1; n <= count && root == 0; ++n) {
        if (ContentTypeFromName(MimeBaseType(MultipartPartType(doc, n)).c_str()) != kContentCacheOperation) root = n;
      }
    }
    // Nothing to show: the document did not parse or holds no usable part. *entity is left as it
    // was, and the caller learns of it through ok.
    if (root == 0) {
      HZN32MemDecUseCount(doc);
      *ok = 0;
      return 0;
    }
    MultipartSetRoot(doc, root);
    HZN32MID rootHeaders = kNoMID, rootBody = kNoMID, location = kNoMID;
    MultipartPart(doc, root, &rootHeaders, &rootBody, &location);
    std::string rootLocation = Text(location);
    // Placeholder locations do not replace the response URI. For a real one the handle moves to
    // the action, and location is cleared so the release below does not take it back.
    if (location != kNoMID && rootLocation != "thismessage:/" && rootLocation != "seq:1") {
      Action* a = A(action);
      HZN32MemDecUseCount(a->document.responseUriMID);
      a->document.responseUriMID = location;
      location = kNoMID;
    }
    HZN32MemDecUseCount(location);
    // The root's headers stand for the response's.
    if (headers != kNoMID && rootHeaders != kNoMID) {
      uint32_t size = HZN32GetMIDSize(rootHeaders);
      // The caller holds this list by its handle, so the bytes are replaced in place. If the
      // resize fails, the old headers stay.
      if (HZN32ResizeMID(headers, size, 1) == 0) {
        std::memcpy(HZN32GetMIDData(headers), HZN32GetMIDData(rootHeaders), size);
      }
    }
    ActionGetReleasers().headerListRelease(rootHeaders);
    std::string rootType = MimeBaseType(MultipartPartType(doc, root));
    type = ContentTypeFromName(rootType.c_str());
    Action* a = A(action);
    HZN32MemDecUseCount(a->document.originalTypeMID);
    HZN32MID typeName = MemNewStringMID(rootType.c_str());
    a = A(action);
    a->document.originalTypeMID = typeName;
    // The request now keeps this document in place of the former one, which is how RequestTakeNew
    // later finds links between the parts.
    ActionGetReleasers().multipartRelease(a->request.multipartMID);
    a->request.multipartMID = doc;
    HZN32MemDecUseCount(*entity);
    *entity = rootBody;
  }
  if (type == 5 || type == 28) A(action)->control.flags2 |= kNoSuspendP;
  uint32_t flags = ContentTypeGetFlags(type);
  uint8_t f2 = A(action)->control.flags2;
  // Both conditions have to hold: a displayable type is converted when kConvertDocP is set, an
  // external one when kConvertExtP is set, and a type that is neither needs no flag.
  if (converters != 0 && ((flags & kTypeDisplayable) == 0 || (f2 & kConvertDocP) != 0) &&
      ((flags & kTypeExternal) == 0 || (f2 & kConvertExtP) != 0) && *entity != kNoMID) {
    HZN32MID url = A(action)->document.responseUriMID;
    if (url == kNoMID) url = A(action)->request.urlMID;
    HZN32MID converted = ContentConvert(url, headers, *entity, &type);
    *entity = converted;
    // No body together with type 0 is a failure; no body with a type is accepted, as when a
    // converter has dealt with the content itself.
    if (converted == kNoMID && type == 0) *ok = 0;
  }
  return type;
}

// ---- Finished actions ----

HZN32MID ActionNewCompleted(const ReqDesc& request, HZN32MID entity, HZN32MID headers, HZN32MID responseUri,
                            HZN32MID certificate, uint32_t cacheInfo, IProxy* proxy) {
  // Takes over the entity, headers, response URI and certificate, whether or not it succeeds.
  // Request and proxy stay the caller's, and uses are added for the new action. The headers are
  // read for the type alone and then released.
  Action d{};
  d.request = request;
  ReqDescAddUse(&d.request);
  d.proxy = IProxyAddRef(proxy);
  d.document.entityMID = entity;
  d.document.responseUriMID = responseUri;
  d.document.certificateMID = certificate;
  d.document.cacheInfo = cacheInfo;
  d.status = 200;
  std::string type;
  if (HeaderListGetId(headers, kHeaderContentType, &type)) {
    std::string base = MimeBaseType(type);
    d.document.originalTypeMID = MemNewStringMID(base.c_str());
    d.document.type = ContentTypeFromName(base.c_str());
  }
  ActionGetReleasers().headerListRelease(headers);
  HZN32MID action = ActionFromDesc(d);
  // ActionFromDesc has not taken the handles in this case, so they are released here.
  if (action == kNoMID) {
    ReqDescRelease(&d.request);
    ActionDocumentRelease(&d.document);
    IProxyDecRefCnt(d.proxy);
  }
  return action;
}

HZN32MID ActionFromLocalSources(const ReqDesc& request, int useMultipart, IProxy* proxy) {
  // Tries the parts, the cache and local files in turn, and returns kNoMID when none of them has
  // the document. Unlike RequestTakeNew it neither dispatches nor reports an error status.
  if (request.urlMID == kNoMID) return kNoMID;
  std::string url = Text(request.urlMID);
  if (useMultipart != 0 && request.multipartMID != kNoMID) {
    int part = MultipartFind(request.multipartMID, url.c_str());
    if (part != 0) {
      HZN32MID headers = kNoMID, body = kNoMID, location = kNoMID;
      MultipartPart(request.multipartMID, part, &headers, &body, &location);
      return ActionNewCompleted(request, body, headers, location, kNoMID, 0, proxy);
    }
  }
  CachedResponse c{};
  if (CacheLookupForRequest(request, &c) != 0) {
    return ActionNewCompleted(request, c.entity, c.headers, c.responseUri, c.certificate, c.cacheInfo, proxy);
  }
  HZN32MID type = kNoMID, charset = kNoMID;
  uint32_t size = 0;
  if (UrlIsFileScheme(request.urlMID) != 0 && LocalFileInfo(url.c_str(), &type, &charset, &size) != 0) {
    HZN32MID body = RequestLocalFileData(url.c_str(), 0, size);
    HZN32MID headers = HeaderListSetId(HeaderListNew(), kHeaderContentType, Text(type));
    HZN32MemDecUseCount(type);
    HZN32MemDecUseCount(charset);
    // The file was readable a moment ago but its data could not be had now; the header list has no
    // owner yet and is released here.
    if (body == kNoMID) {
      ActionGetReleasers().headerListRelease(headers);
      return kNoMID;
    }
    return ActionNewCompleted(request, body, headers, kNoMID, kNoMID, 0, proxy);
  }
  return kNoMID;
}

// ---- Cache invalidation ----

namespace {
// Null until CacheSetPushRemoval is called; until then CacheInvalidateByKind ignores kind 2.
void (*gPushRemoval)(const char* text) = nullptr;
}

void CacheSetPushRemoval(void (*fn)(const char* text)) { gPushRemoval = fn; }

void CacheInvalidate(const char* uri, const char* base, int service) {
  if (uri == nullptr) return;
  std::string target = uri;
  long n = -1;
  // The first call, without a buffer, gives the length, and the second writes into a buffer one
  // byte longer for the NUL, which is then cut off. A negative length means the URI could not be
  // resolved.
  if (base != nullptr) n = UrlResolve(base, uri, nullptr, 0);
  if (n >= 0) {
    std::string out(static_cast<size_t>(n) + 1, '\0');
    UrlResolve(base, uri, out.data(), out.size());
    out.resize(static_cast<size_t>(n));
    target = out;
  } else {
    // Without a base only an absolute URI names anything.
    long self = UrlResolve(uri, uri, nullptr, 0);
    if (self < 0) return;
  }
  HZN32MID mid = UrlNormalize(MemNewStringMID(target.c_str()));
  // A service removes every entry whose URL begins with the target once its query is cut; an
  // object removes entries for exactly that URL.
  if (service != 0) {
    mid = UrlStripQuery(mid);
    CacheRemoveUrlPrefix(mid);
  } else {
    CacheRemoveUrlExact(Text(mid));
  }
  HZN32MemDecUseCount(mid);
}

void CacheOperationApply(const uint8_t* bytes, uint32_t length, const char* baseUri) {
  if (bytes == nullptr) return;
  WbxmlReader reader;
  if (reader.Open(bytes, length) != WbxmlStatus::kOk) return;
  WbxmlPos root = reader.Root();
  bool ok = reader.TagIs(root, 0, kCoTagCacheOperation) != 0;
  Check(ok, __LINE__, "root is CACHE-OPERATION");
  if (!ok) return;
  // Targets are collected while reading and applied afterwards, so a document that fails the root
  // check removes nothing.
  std::vector<std::pair<std::string, int>> targets;
  for (WbxmlPos child = reader.FirstChild(root); child != kWbxmlNoElement; child = reader.NextSibling(child)) {
    int service = reader.TagIs(child, 0, kCoTagInvalidateService) != 0 ? 1 : 0;
    if (service == 0 && reader.TagIs(child, 0, kCoTagInvalidateObject) == 0) continue;
    const WbxmlElement* e = reader.Element(child);
    for (uint32_t k = 0; e != nullptr && k < e->attributeCount; ++k) {
      const WbxmlAttribute* a = reader.Attribute(child, k);
      // The token range also keeps the index into kPrefixes within its five entries.
      if (a == nullptr || a->page != 0 || a->token < kCoAttrUri || a->token > kCoAttrUri + 4) continue;
      // Tokens 6 to 9 carry the value's prefix.
      static const char* const kPrefixes[] = {"", "http://", "http://www.", "https://", "https://www."};
      std::string uri = kPrefixes[a->token - kCoAttrUri];
      for (uint32_t p = 0; p < a->partCount; ++p) {
        const WbxmlPart* part = reader.AttributePart(a, p);
        if (part != nullptr && part->kind == WbxmlPartKind::kString) {
          uri.append(reinterpret_cast<const char*>(part->data), part->length);
        }
      }
      targets.emplace_back(uri, service);
    }
  }
  for (const auto& t : targets) CacheInvalidate(t.first.c_str(), baseUri, t.second);
}

void CacheInvalidateByKind(const char* text, int kind) {
  // Kinds 0 and 1 are handed on directly as the service flag: one object, or a whole service.
  if (kind == 0 || kind == 1) {
    CacheInvalidate(text, nullptr, kind);
  } else if (kind == 2 && gPushRemoval != nullptr) {
    gPushRemoval(text);
  }
}

// ---- Character sets ----

void DocumentCharsetFromHeaders(HZN32MID action, HZN32MID headers) {
  std::string type;
  uint16_t mib = 0;
  if (HeaderListGetId(headers, kHeaderContentType, &type)) {
    std::string name = MimeParam(type, "charset");
    if (!name.empty()) mib = CharsetFromName(name.c_str());
  }
  // Covers both a missing charset and a name that CharsetFromName does not know.
  if (mib == 0) mib = browser_DevOps().DevGetNativeCharset();
  A(action)->document.charset = mib;
}

HZN32MID DocumentCharsetSet(HZN32MID action, HZN32MID headers, const char* charsetName) {
  std::string type;
  HeaderListGetId(headers, kHeaderContentType, &type);
  if (charsetName != nullptr && *charsetName != 0) {
    // Existing parameters are dropped, so the type does not end up with two charsets: "text/html;
    // charset=x" with "utf-8" becomes "text/html; charset=utf-8". The caller must go on with the
    // returned list.
    std::string base = type.empty() ? "text/plain" : type.substr(0, type.find(';'));
    headers = HeaderListSetId(headers, kHeaderContentType, (base + "; charset=" + charsetName).c_str());
  }
  DocumentCharsetFromHeaders(action, headers);
  return headers;
}

// ---- Local files ----

int LocalFileInfo(const char* url, HZN32MID* type, HZN32MID* charsetName, uint32_t* size) {
  *type = kNoMID;
  *charsetName = kNoMID;
  *size = 0;
  std::string relative, body;
  // The file is read whole just to learn its size. The charset name is not filled in here and
  // stays kNoMID.
  if (url == nullptr || !LocalFilePath(url, &relative) || LocalFileRead(relative, &body) != 0) return 0;
  // Tries whether memory for the file and some room beyond it can be had, and frees it at once, so
  // a file too large is refused before delivery starts.
  HZN32MID probe = MemAllocMID(static_cast<uint32_t>(body.size()) + 2000, 2);
  if (probe == kNoMID) return 0;
  HZN32MemDecUseCount(probe);
  const char* mime = LocalFileMimeType(relative);
  *type = MemNewStringMID(mime != nullptr ? mime : "application/octet-stream");
  *size = static_cast<uint32_t>(body.size());
  return 1;
}

// Returns a new handle with one piece of the file, which is read whole on each call. Comparing
// with what is left avoids an overflow of offset plus size: of 100 bytes, offset 90 and size 20
// give 10. An offset at the end asks for an empty piece, one beyond it gives kNoMID.
HZN32MID RequestLocalFileData(const char* url, uint32_t offset, uint32_t size) {
  std::string relative, body;
  if (url == nullptr || !LocalFilePath(url, &relative) || LocalFileRead(relative, &body) != 0) return kNoMID;
  if (offset > body.size()) return kNoMID;
  if (size > body.size() - offset) size = static_cast<uint32_t>(body.size() - offset);
  HZN32MID mid = MemAllocMID(size, 2);
  if (mid == kNoMID) return kNoMID;
  std::memcpy(HZN32GetMIDData(mid), body.data() + offset, size);
  return mid;
}

}  // namespace reqman
