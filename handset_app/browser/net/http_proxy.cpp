/*
 * Implements the HTTP kind of proxy object: kHttpProxyOps plugs its behaviour into the shared
 * proxy pool, and the public functions find or create such proxies from a host, a URL, provisioned
 * settings or a route. Creation funnels through HttpProxyObtain, which shares a matching pool
 * entry before it makes a new one. Accept and Start screen an action, Start hands ordinary
 * requests to the KitHttp functions but parks a push action on the proxy, and Done undoes the
 * bookkeeping. Host names are resolved by HttpProxyResolveHost, whose result arrives through
 * HttpProxyLookupDone.
 */
#include "handset_app/browser/net/http_proxy.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/net/kit_http.h"
#include "handset_app/browser/net/kit_sockets.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/net/provisioning/prov_secrets.h"
#include "platform/browserkit/http_auth.h"

namespace reqman {

namespace {

// Bearer, NAP and push questions go through this one table, which HttpProxyInstallNeighbours
// replaces as a whole.
HttpProxyNeighbours gNeighbours;

// Gives no result back, so callers that must not go on, such as State and SetAuth, add their own
// return for the failing case.
void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleHttpProxy, line, what);
}

// Checks nothing, and the cast holds only while an HttpProxy begins with its IProxy part.
// AsHttpProxy is the variant that answers null for an invalid proxy.
HttpProxy* H(IProxy* p) { return reinterpret_cast<HttpProxy*>(p); }

// An absent handle reads as an empty string, so callers can compare or print without a test. The
// pointer leads into the handle's own data: copy the text before giving up the use count.
const char* TextOf(HZN32MID mid) { return mid == kNoMID ? "" : static_cast<const char*>(HZN32GetMIDData(mid)); }

// Drops one use count and empties the variable, so calling it twice on the same field does no
// harm.
void Release(HZN32MID* mid) {
  if (*mid != kNoMID) HZN32MemDecUseCount(*mid);
  *mid = kNoMID;
}

bool Direct(const HttpProxy* p) { return (p->fFlags & kHttpDirect) != 0; }

std::string Key(const char* format, uint32_t a) {
  char key[kParamKeyMax];
  std::snprintf(key, sizeof key, format, a);
  return key;
}

// A missing key and an empty value both give an empty string; use ReadHandle where the difference
// matters.
std::string ReadText(const std::string& key) {
  HZN32MID value = kNoMID;
  if (ObjectReadMID(key.c_str(), &value) == 0 || value == kNoMID) return std::string();
  // The block's size bounds the scan, so a value stored without a terminating zero is not read
  // past its end.
  std::string text(TextOf(value), strnlen(TextOf(value), HZN32GetMIDSize(value)));
  HZN32MemDecUseCount(value);
  return text;
}

// The caller owns one use count on the result and has to drop it, as Setting does.
HZN32MID ReadHandle(const std::string& key) {
  HZN32MID value = kNoMID;
  if (ObjectReadMID(key.c_str(), &value) == 0) return kNoMID;
  return value;
}

// A provisioned password opened for sending; one stored in the clear by an
// older handset is sealed in its place.
HZN32MID ReadPassword(const std::string& key) {
  HZN32MID stored = ReadHandle(key);
  if (stored == kNoMID) return kNoMID;
  const std::string value(TextOf(stored), strnlen(TextOf(stored), HZN32GetMIDSize(stored)));
  HZN32MemDecUseCount(stored);
  std::string plain;
  bool clear = false;
  if (!ProvSecretOpen(key, value, &plain, &clear)) {
    BrowserAssertFailed(kModuleHttpProxy, __LINE__, "proxy password opens");
    return kNoMID;
  }
  // Sealing is best effort: if it or the write fails, the stored value stays as it was and the
  // opened password is still returned.
  if (clear) {
    const std::string sealed = ProvSecretSeal(key, plain);
    if (!sealed.empty() && ObjectWriteString(key.c_str(), sealed.c_str()) != 0) {
      StoreKeyCommit(kNoMID, "%s", key.c_str());
    }
  }
  // The extra byte holds the terminating zero that TextOf's callers depend on.
  HZN32MID out = HZN32AllocMID(static_cast<uint32_t>(plain.size() + 1), 0);
  if (out != kNoMID) std::memcpy(HZN32GetMIDData(out), plain.c_str(), plain.size() + 1);
  // A std::string does not wipe its memory when destroyed, so the plain copy is overwritten here
  // by hand.
  OPENSSL_cleanse(plain.data(), plain.size());
  return out;
}

// The text stored under key, as parameters 0, 3, 12 and 13 answer it.
// The proxy password of 13 is answered in its stored form (no user sends
// it); one an older handset kept in the clear is sealed in its place.
std::string Setting(const std::string& key, bool* found) {
  HZN32MID value = ReadHandle(key);
  *found = value != kNoMID;
  if (value == kNoMID) return std::string();
  std::string text(TextOf(value), strnlen(TextOf(value), HZN32GetMIDSize(value)));
  HZN32MemDecUseCount(value);
  // Only a non-empty value under a key that ProvSecretName recognises, and that is not sealed yet,
  // is converted. Other settings pass through unchanged.
  if (!text.empty() && ProvSecretName(key) && !ProvSecretSealed(text)) {
    std::string sealed = ProvSecretSeal(key, text);
    OPENSSL_cleanse(text.data(), text.size());
    if (!sealed.empty() && ObjectWriteString(key.c_str(), sealed.c_str()) != 0) {
      StoreKeyCommit(kNoMID, "%s", key.c_str());
    }
    // If sealing failed, this makes the answer an empty string, with found still true, instead of
    // the clear password.
    text = sealed;
  }
  return text;
}

// Parameter 4: the start page's password, opened to be sent.
std::string Password(const std::string& key, bool* found) {
  HZN32MID value = ReadPassword(key);
  *found = value != kNoMID;
  if (value == kNoMID) return std::string();
  std::string text(TextOf(value));
  // ReadPassword made this block for this call alone, so it can be wiped; that must come before
  // the decrement, after which the block may be gone.
  OPENSSL_cleanse(HZN32GetMIDData(value), HZN32GetMIDSize(value));
  HZN32MemDecUseCount(value);
  return text;
}

// Only a running lookup has a request to cancel. A finished one keeps its result, while a
// cancelled one returns to idle so that HttpProxyResolveHost can start it afresh.
void CancelLookup(HttpProxy* p) {
  if (p->lookup.state != LookupState::kRunning) return;
  browser_DevOps().DevDnsCancelResolve(p->lookup.request);
  p->lookup.state = LookupState::kIdle;
}

// The challenge and the credentials chosen for it go together: GetAuth searches the store only
// while user is empty, so a leftover user would be offered for a challenge of another scheme.
void ClearAuth(HttpProxy* p) {
  Release(&p->challenge.value);
  p->challenge.scheme = 0;
  Release(&p->user);
  Release(&p->password);
}

// The address text of parameter 11.
std::string AddressText(const HttpProxy* p) {
  const ProxyAddress& a = p->address;
  char text[96];
  std::snprintf(text, sizeof text, "[%d.%d.%d.%d/%u/%u/%u:%s(%x)]", static_cast<int>(a.address >> 24),
                static_cast<int>((a.address >> 16) & 0xFF), static_cast<int>((a.address >> 8) & 0xFF),
                static_cast<int>(a.address & 0xFF), a.port, a.connectPort, a.securePort, a.secure ? "sec" : "unsec",
                a.secure);
  return text;
}

// Builds the text for the numbers OwnParam claims. found tells a missing value from an empty one,
// and a direct proxy, which has no provisioned settings, answers only number 11.
std::string Param(IProxy* proxy, int number, bool* found) {
  HttpProxy* p = H(proxy);
  *found = true;
  const std::string logical = Key("browser:pxlogical..%d", p->logical);
  if (Direct(p) && number != 11) {
    *found = false;
    return std::string();
  }
  switch (number) {
    case 0:
      return Setting(logical + ".startpage", found);
    case 3:
      return Setting(logical + ".basauth-id", found);
    case 4:
      return Password(logical + ".basauth-pw", found);
    case 7:
      return "t";
    case 8:
      *found = false;
      return std::string();
    // Tries the common parameter 10, then 6, and last makes up a name from the two indexes:
    // logical 2 and physical 0 give "pxl2,pxp0".
    case 10: {
      HZN32MID v = kNoMID;
      if (IProxyCommonGetParamMID(proxy, 10, &v) != 0 && v != kNoMID) {
        std::string text = TextOf(v);
        HZN32MemDecUseCount(v);
        return text;
      }
      if (IProxyCommonGetParamMID(proxy, 6, &v) != 0 && v != kNoMID) {
        std::string text = TextOf(v);
        HZN32MemDecUseCount(v);
        return text;
      }
      char text[32];
      std::snprintf(text, sizeof text, "pxl%d,pxp%d", p->logical, p->physical);
      return text;
    }
    case 11:
      return AddressText(p);
    case 12:
    case 13: {
      if (p->common.path == kNoMID) {
        *found = false;
        return std::string();
      }
      const char* path = TextOf(p->common.path);
      // The prefix is 19 characters long. With logical 2, the path
      // "browser:pxlogical..2.pxphysical..0" leads to the key "browser:pxlogical..2.proxy-id", one
      // level above the physical entry; other paths get the suffix appended directly.
      if (strncasecmp(path, "browser:pxlogical..", 19) == 0) {
        return Setting(logical + (number == 12 ? ".proxy-id" : ".proxy-pw"), found);
      }
      return Setting(std::string(path) + (number == 12 ? ".pxauth.username" : ".pxauth.password"), found);
    }
    default:
      *found = false;
      return std::string();
  }
}

// Numbers 8 and 9 are claimed although Param finds no value for them, which keeps them from
// reaching the common code.
bool OwnParam(int number) { return number == 0 || number == 3 || number == 4 || (number >= 7 && number <= 13); }

// For these numbers size is the buffer's capacity on entry and the full length with terminator on
// return. "abcde" with a size of 4 copies "abc", stores 6 and still returns 1, so callers detect a
// cut by comparing sizes; a null buffer just asks for the length.
int GetParam(IProxy* proxy, int number, void* buffer, int32_t* size) {
  if (!OwnParam(number)) return IProxyCommonGetParam(proxy, number, buffer, size);
  bool found = false;
  std::string text = Param(proxy, number, &found);
  if (found && size != nullptr) {
    if (buffer != nullptr && *size > 0) {
      const size_t n = std::min(text.size(), static_cast<size_t>(*size - 1));
      std::memcpy(buffer, text.data(), n);
      static_cast<char*>(buffer)[n] = '\0';
    }
    *size = static_cast<int32_t>(text.size() + 1);
  }
  // The text may be the opened password of parameter 4, so it is wiped whatever the number was.
  OPENSSL_cleanse(text.data(), text.size());
  return found && size != nullptr ? 1 : 0;
}

// A new handle belongs to the caller. If it cannot be allocated the result is 0, the same as for a
// missing value.
int GetParamMID(IProxy* proxy, int number, HZN32MID* out) {
  if (out != nullptr) *out = kNoMID;
  if (!OwnParam(number)) return IProxyCommonGetParamMID(proxy, number, out);
  bool found = false;
  std::string text = Param(proxy, number, &found);
  if (found && out != nullptr) *out = MemNewStringMID(text.c_str());
  OPENSSL_cleanse(text.data(), text.size());
  return out != nullptr && *out != kNoMID ? 1 : 0;
}

// Refuses the start page values, which Param reads straight from the store, and refuses every
// number on a direct proxy.
int SetParam(IProxy* proxy, int number, const char* text) {
  if (number == 0 || number == 3 || number == 4 || Direct(H(proxy))) return 0;
  return IProxyCommonSetParam(proxy, number, text);
}

// The enhancement a provisioned proxy's ".enhance" setting gives.
uint8_t EnhancementOf(HZN32MID path) {
  char value[16] = {};
  int32_t length = sizeof value - 1;
  const std::string key = std::string(TextOf(path)) + ".enhance";
  if (ObjectReadData(key.c_str(), value, &length) == 0) return kUnknown_ProxyEnhancement;
  // The length is forced into 0..15 before it indexes value: a negative one ends the text at once,
  // and 40 would end it at index 15.
  value[length < 0 ? 0 : std::min<int32_t>(length, 15)] = '\0';
  if (std::strcmp(value, "t") == 0) return kYes_ProxyEnhancement;
  if (std::strcmp(value, "f") == 0) return kNo_ProxyEnhancement;
  return kUnknown_ProxyEnhancement;
}

// The tests run from the most basic need to the last: a valid proxy, an address, a usable NAP, an
// active bearer, and only then an open connection. The first one that fails decides the answer.
int State(IProxy* proxy) {
  if (!HttpProxyValid(proxy)) {
    Check(false, __LINE__, "httpProxyValid");
    return kProxyUnusable;
  }
  HttpProxy* p = H(proxy);
  // A zero address counts as missing only when nothing can still supply one: there is no host
  // name, or its lookup has ended. A name not yet resolved passes on to the bearer tests.
  if (p->address.address == 0 && (p->lookup.fHostname == kNoMID || p->lookup.state == LookupState::kFinished)) {
    return kProxyNoAddress;
  }
  if (gNeighbours.NapValid(p->fBearer) == 0) return kProxyUnusable;
  // fBearer packs the bearer in its low byte and the NAP in its high byte, so 0x0203 means bearer
  // 3 on NAP 2.
  switch (gNeighbours.BearerState(static_cast<uint8_t>(p->fBearer & 0xFF), static_cast<uint8_t>(p->fBearer >> 8))) {
    case 1:
      return kProxyUnusable;
    case 2:
      return kProxyActivating;
    case 4:
      return kProxyMustActivate;
    case 3:
      break;
    default:
      Check(false, __LINE__, "bearer state 1..4");
      return kProxyUnusable;
  }
  return KitHttpConnected(proxy) != 0 ? kProxyConnected : kProxyReady;
}

// The URL's host and port against a direct proxy's: true when they differ.
bool Mismatch(HttpProxy* p, HZN32MID action) {
  // A provisioned proxy carries requests for other hosts, so only a direct one is tied to a single
  // host and port.
  if (!Direct(p)) return false;
  const char* url = TextOf(ActionRec(action)->request.urlMID);
  std::string host;
  uint16_t port = 0;
  if (strncasecmp(url, "device:home", 11) == 0) {
    host = "device.home";
    port = 80;
  } else {
    UrlParts parts;
    if (!UrlSplit(url, &parts)) return true;
    host = parts.host;
    // An https URL without a port counts as 443, so it differs from a direct proxy for the same
    // host on port 80.
    port = parts.port != 0 ? parts.port : (parts.scheme == "https" ? 443 : 80);
  }
  return strcasecmp(host.c_str(), TextOf(p->lookup.fHostname)) != 0 || port != p->address.port;
}

// Asserts that the action's own routing demands, a direct proxy or a certain bearer, agree with
// the proxy it was given to. It reports only and does not stop the action.
void CheckAction(HttpProxy* p, HZN32MID action) {
  const Action* a = ActionRec(action);
  Check((a->control.flags2 & kDirectP) == 0 || Direct(p), __LINE__, "directP on a direct proxy");
  Check((a->control.flags1 & kBearerP) == 0 || a->control.bearerId == (p->fBearer & 0xFF), __LINE__,
        "bearerId == fBearer");
}

int Accept(IProxy* proxy, HZN32MID action) {
  HttpProxy* p = H(proxy);
  CheckAction(p, action);
  if (ActionRec(action)->request.requestType == kRequestPush) {
    Check((p->fFlags & kHttpPush) != 0, __LINE__, "push action on a push proxy");
    // A push action is taken only while no push session is active.
    return gNeighbours.PushSessionsActive() == 0 ? 1 : 0;
  }
  // A mismatched URL is accepted here, and Start then sends the action back with kStatusOtherProxy
  // before the KitHttp code sees it.
  if (Mismatch(p, action)) return 1;
  return KitHttpAccept(proxy, action);
}

void Start(IProxy* proxy, HZN32MID action) {
  HttpProxy* p = H(proxy);
  // Counted ahead of all the early exits below, because Done takes one off without knowing how far
  // Start got.
  ++p->fNumActive;
  // Only this exact text ends here. A longer URL with the same beginning goes on to Mismatch,
  // which treats it as host device.home on port 80.
  if (std::strcmp(TextOf(ActionRec(action)->request.urlMID), "device:home") == 0) {
    ActionComplete(action, kStatusNoHomeProxy);
    return;
  }
  CheckAction(p, action);
  if (Mismatch(p, action)) {
    ActionRequeue(action, kStatusOtherProxy, 0);
    return;
  }
  // While bootstrapping is under way, only actions marked kNoSuspendP go on; the others are queued
  // again.
  if (gIsBootstrapping != 0 && (ActionRec(action)->control.flags2 & kNoSuspendP) == 0) {
    ActionRequeue(action, kStatusSuspended, 0);
    return;
  }
  if (ActionRec(action)->request.requestType == kRequestPush) {
    Check((p->fFlags & kHttpPush) != 0, __LINE__, "push action on a push proxy");
    // There is room for one waiting push action per proxy, so a second one is completed at once
    // with status 1 and the first stays.
    if (p->waitingPush != kNoMID) {
      ActionComplete(action, 1);
      return;
    }
    p->waitingPush = action;
    // The flag records that the connection was up while the push waited. HttpProxyNotify relies on
    // it to cancel the push when that connection is lost.
    if (State(proxy) == kProxyConnected) p->fFlags |= kHttpPushWaiting;
    gNeighbours.PushServerListen(proxy);
    return;
  }
  Action* a = ActionRec(action);
  if ((a->request.cacheFlags & kCacheAnyType) == 0) {
    std::string accept;
    // A request that already names its own Accept header keeps it; the list is built only when
    // there is none.
    if (!HeaderListGet(a->request.headerMID, "Accept", &accept)) {
      HZN32MID list = AcceptHeaderBuild(a->request.acceptClass, a->request.headerMID);
      ActionRec(action)->request.headerMID = list;
    }
  }
  KitHttpStart(proxy, action);
}

void Abort(IProxy* proxy, HZN32MID action) {
  (void)proxy;
  // Start never passes a push action to the KitHttp code, so there is nothing to abort there. Done
  // clears waitingPush.
  if (ActionRec(action)->request.requestType == kRequestPush) return;
  KitHttpAbort(action);
}

void Done(IProxy* proxy, HZN32MID action) {
  HttpProxy* p = H(proxy);
  Check(p->fNumActive != 0, __LINE__, "fNumActive != 0");
  // The test is repeated after the assertion so that an unmatched Done cannot take the count below
  // zero.
  if (p->fNumActive != 0) --p->fNumActive;
  if (p->waitingPush == action) {
    p->waitingPush = kNoMID;
    p->fFlags &= static_cast<uint8_t>(~kHttpPushWaiting);
  }
  if (p->fNumActive == 0) {
    CancelLookup(p);
    // With the last action gone, a lookup that found nothing goes back to idle, so the next action
    // tries the name again. A successful result is kept.
    if (p->lookup.state == LookupState::kFinished && p->lookup.count == 0) p->lookup.state = LookupState::kIdle;
  }
}

// Each handle given out carries its own use count, which the caller must drop. A null output
// pointer means that item is not wanted.
void GetAuth(IProxy* proxy, HZN32MID* challenge, HZN32MID* user, HZN32MID* password) {
  HttpProxy* p = H(proxy);
  if (challenge != nullptr) *challenge = p->challenge.value != kNoMID ? HZN32MemIncUseCount(p->challenge.value) : kNoMID;
  if (user != nullptr) *user = kNoMID;
  if (password != nullptr) *password = kNoMID;
  if (Direct(p)) return;
  // The store is searched only while no user is held. A match is kept on the proxy until
  // ClearAuth, so later calls skip the search.
  if (p->user == kNoMID) {
    const std::string base = Key("browser:pxlogical..%d", p->logical) + ".pxauthinfo";
    // Entries are numbered from 0, and the search ends at the first one that has neither a type
    // nor an id, or after 16.
    for (int i = 0; i < 16; ++i) {
      const std::string child = base + ".." + std::to_string(i);
      const std::string type = ReadText(child + ".pxauth-type");
      if (type.empty() && ReadHandle(child + ".pxauth-id") == kNoMID) break;
      // SetAuth stores 1 for Basic and 2 for Digest. Without a challenge the scheme is 0, so no
      // entry matches and no credentials are given out.
      const bool basic = type == "HTTP-BASIC" && p->challenge.scheme == 1;
      const bool digest = type == "HTTP-DIGEST" && p->challenge.scheme == 2;
      if (!basic && !digest) continue;
      p = H(proxy);
      HZN32MID id = ReadHandle(child + ".pxauth-id");
      HZN32MID pw = id != kNoMID ? ReadPassword(child + ".pxauth-pw") : kNoMID;
      p = H(proxy);
      p->user = id;
      p->password = pw;
      break;
    }
  }
  p = H(proxy);
  if (user != nullptr && p->user != kNoMID) *user = HZN32MemIncUseCount(p->user);
  if (password != nullptr && p->password != kNoMID) *password = HZN32MemIncUseCount(p->password);
}

int SetAuth(IProxy* proxy, HZN32MID value) {
  HttpProxy* p = H(proxy);
  // An empty value forgets the challenge alone; the user and password found earlier stay.
  if (value == kNoMID) {
    Release(&p->challenge.value);
    p->challenge.scheme = 0;
    return 1;
  }
  Check(!Direct(p), __LINE__, "no challenge on a direct proxy");
  if (Direct(p)) return 0;
  const std::string text(TextOf(value), strnlen(TextOf(value), HZN32GetMIDSize(value)));
  const std::vector<HttpChallenge> challenges = HttpChallengesParse(text);
  uint32_t scheme = 0;
  // The first supported scheme in the server's order wins: Negotiate, Digest, Basic gives 2, even
  // though Basic is listed too.
  for (const HttpChallenge& c : challenges) {
    if (strcasecmp(c.scheme.c_str(), "Basic") == 0) scheme = 1;
    if (strcasecmp(c.scheme.c_str(), "Digest") == 0) scheme = 2;
    if (scheme != 0) break;
  }
  // A challenge with no supported scheme leaves the earlier challenge and credentials untouched.
  if (scheme == 0) return 0;
  ClearAuth(p);
  p->challenge.value = HZN32MemIncUseCount(value);
  p->challenge.scheme = scheme;
  return 1;
}

void ClearAll(IProxy* proxy, uint32_t) {
  HttpProxyClearCaches(proxy);
  ClearAuth(H(proxy));
}

// Returns 0 when ready and 1 when already connected. Any other state, a missing address included,
// is answered by NapTxnStart for this bearer.
int Prepare(IProxy* proxy) {
  const int state = State(proxy);
  if (state == kProxyReady) return 0;
  if (state == kProxyConnected) return 1;
  return NapTxnStart(nullptr, H(proxy)->fBearer);
}

void Close(IProxy* proxy) {
  ClearAll(proxy, 0);
  KitHttpCloseProxy(proxy);
  HttpProxy* p = H(proxy);
  CancelLookup(p);
  // A provisioned proxy reads its address, ports and host name from the store again, which
  // discards a looked-up address and picks up changed settings. The idle state lets the new name
  // be resolved. A direct proxy keeps its host and address.
  if (!Direct(p) && p->common.path != kNoMID) {
    Release(&p->lookup.fHostname);
    p->lookup.state = LookupState::kIdle;
    unsigned logical = p->logical, physical = p->physical;
    uint8_t flags = p->fFlags;
    ProxyAddress address{};
    HZN32MID host = kNoMID;
    HttpProxyReadAddress(logical, physical, nullptr, flags, &address, &host);
    p = H(proxy);
    p->address = address;
    // The use count that HttpProxyReadAddress handed over now belongs to the proxy.
    p->lookup.fHostname = host;
  }
}

void Destroy(IProxy* proxy) {
  KitHttpCloseProxy(proxy);
  HttpProxy* p = H(proxy);
  Release(&p->sessionHeaders);
  Release(&p->capabilities);
  ClearAuth(p);
  CancelLookup(p);
  Release(&p->lookup.fHostname);
  // Has to come last, since the steps above still use the proxy's own fields.
  ProxyCommonRelease(proxy);
}

void SendPushStatus(IProxy* proxy, uint32_t, uint32_t code) {
  Check((H(proxy)->fFlags & kHttpPush) != 0, __LINE__, "push status on a push proxy");
  Check(code != 1, __LINE__, "push status code != 1");
}

int Conflict(IProxy* proxy, uint8_t bearer, uint8_t nap) {
  HttpProxy* p = H(proxy);
  // Tested before the bearers are compared, so a proxy with active actions answers 3 even for its
  // own bearer and NAP.
  if (p->fNumActive != 0) return 3;
  const uint8_t own = static_cast<uint8_t>(p->fBearer & 0xFF), ownNap = static_cast<uint8_t>(p->fBearer >> 8);
  if ((own == bearer && ownNap == nap) || gNeighbours.NapConflicts(own, ownNap, bearer, nap) == 0) return 0;
  return KitHttpConflict(proxy);
}

// Returns the whole length without the terminator, even when the copy was cut, so a result of size
// or more means text is missing. GetParam, by contrast, counts the terminator.
int Describe(IProxy* proxy, char* text, size_t size) {
  HttpProxy* p = H(proxy);
  char head[160];
  std::snprintf(head, sizeof head, "%p(%s%s%s%s) ", static_cast<void*>(proxy), TextOf(p->common.path),
                (p->fFlags & kHttpPush) ? ";push" : "", (p->fFlags & kHttpBoot) ? ";boot" : "",
                Direct(p) ? ";direct" : "");
  std::string out = head + AddressText(p);
  if (p->lookup.fHostname != kNoMID) out += std::string("@") + TextOf(p->lookup.fHostname) + ":" + std::to_string(p->address.port);
  out += " over (" + std::to_string(p->fBearer & 0xFF) + ", " + std::to_string(p->fBearer >> 8) + ")";
  if (text != nullptr && size > 0) {
    const size_t n = std::min(out.size(), size - 1);
    std::memcpy(text, out.data(), n);
    text[n] = '\0';
  }
  return static_cast<int>(out.size());
}

}  // namespace

// The table's address also serves as identity: HttpProxyObtain creates proxies with it and
// HttpProxyValid passes it to ProxyIsValid. Entries not set here stay zero.
const IProxyOps kHttpProxyOps = [] {
  IProxyOps ops{};
  ops.GetState = State;
  ops.GetBearer = [](IProxy* p) { return H(p)->fBearer; };
  ops.GetTransport = [](IProxy*) { return 0; };
  ops.GetAttr3 = [](IProxy*) { return 0; };
  ops.GetMaxPduSize = [](IProxy* p) { return static_cast<int>(H(p)->maxPduSize); };
  ops.GetProxyIndex = [](IProxy* p) { return static_cast<int>(H(p)->logical); };
  ops.Describe = Describe;
  ops.GetProtocol = [](IProxy*) { return 0; };
  ops.GetParam = GetParam;
  ops.SetParam = SetParam;
  ops.GetParamMID = GetParamMID;
  ops.GetAuth = GetAuth;
  ops.SetAuth = SetAuth;
  ops.PrepareConnection = Prepare;
  ops.Close = Close;
  ops.ClearAuth = ClearAll;
  ops.ActionEnded = [](IProxy*, HZN32MID, uint32_t) { return 0; };
  ops.AcceptAction = Accept;
  ops.StartAction = Start;
  ops.AbortAction = Abort;
  ops.RerouteOnBootstrap = [](IProxy*, HZN32MID) { return 0; };
  ops.ActionDone = Done;
  ops.Destroy = Destroy;
  ops.SendPushStatus = SendPushStatus;
  ops.NapConflict = Conflict;
  return ops;
}();

void HttpProxyInstallNeighbours(const HttpProxyNeighbours& neighbours) { gNeighbours = neighbours; }
const HttpProxyNeighbours& HttpProxyGetNeighbours() { return gNeighbours; }

// The count test rejects pool slots that nobody holds; the loops over the pool use this to skip
// them.
bool HttpProxyValid(const IProxy* proxy) {
  return proxy != nullptr && ProxyIsValid(proxy, kProxyHttp, &kHttpProxyOps) && proxy->fRefCnt != 0;
}

HttpProxy* AsHttpProxy(IProxy* proxy) { return HttpProxyValid(proxy) ? H(proxy) : nullptr; }

// Returns a reference that the caller owns, or null if the bearer is out of range or excluded by
// its flags, or the pool gives no proxy. The proxy takes its own use counts on path and host, so
// callers still release theirs.
IProxy* HttpProxyObtain(HZN32MID path, const ProxyAddress& address, uint16_t bearer, uint8_t flags, HZN32MID host) {
  const int index = bearer & 0xFF;
  if (index >= gNeighbours.BearerCount() || (gNeighbours.BearerFlags(index) & 0x0C) != 0) return nullptr;
  const bool direct = (flags & kHttpDirect) != 0;
  for (int slot = 0; slot < kProxyPoolSize[kProxyHttp]; ++slot) {
    IProxy* proxy = ProxyPoolAt(kProxyHttp, slot);
    if (!HttpProxyValid(proxy)) continue;
    HttpProxy* p = H(proxy);
    // Flags outside the mask may differ without preventing reuse.
    if (p->fBearer != bearer || (p->fFlags & 0x94) != (flags & 0x94)) continue;
    // A direct proxy is matched by host name, ignoring case, and port. Its address is left out
    // because a lookup may fill it in after creation.
    if (direct) {
      if (strcasecmp(TextOf(p->lookup.fHostname), TextOf(host)) != 0 || p->address.port != address.port) continue;
    } else {
      if (p->common.path == kNoMID || path == kNoMID || std::strcmp(TextOf(p->common.path), TextOf(path)) != 0) continue;
      // Secure is compared as yes or no, so the values 1 and 2 would count as equal.
      if (p->address.address != address.address || p->address.port != address.port ||
          (p->address.secure != 0) != (address.secure != 0)) {
        continue;
      }
    }
    return IProxyAddRef(proxy);
  }
  IProxy* proxy = ProxyCreate(kProxyHttp, &kHttpProxyOps);
  if (proxy == nullptr) return nullptr;
  HttpProxy* p = H(proxy);
  p->common.path = path != kNoMID ? HZN32MemIncUseCount(path) : kNoMID;
  p->fBearer = bearer;
  p->address = address;
  p->fFlags = flags;
  const uint8_t enhancement = direct ? uint8_t{kNo_ProxyEnhancement} : EnhancementOf(path);
  p = H(proxy);
  p->fFlags = static_cast<uint8_t>((p->fFlags & ~kHttpEnhanceMask) | (enhancement << kHttpEnhanceShift));
  p->lookup.fHostname = host != kNoMID ? HZN32MemIncUseCount(host) : kNoMID;
  // The high byte is the NAP, so despite its name this field holds the NAP number that is later
  // passed to DevDnsResolveHostname.
  p->lookup.bearer = static_cast<uint8_t>(bearer >> 8);
  return proxy;
}

// Makes or shares a direct proxy. An empty port means 80, while a port with any non-digit or a
// value above 65535 gives null.
IProxy* HttpProxyForHost(const char* host, size_t hostLength, const char* port, size_t portLength, uint8_t nap,
                         uint8_t bearer) {
  if (host == nullptr || hostLength == 0) return nullptr;
  uint32_t value = 80;
  if (port != nullptr && portLength > 0) {
    value = 0;
    for (size_t i = 0; i < portLength; ++i) {
      if (port[i] < '0' || port[i] > '9') return nullptr;
      value = value * 10 + static_cast<uint32_t>(port[i] - '0');
      // Testing after each digit keeps the sum small: value is at most 65535 before the next step,
      // so value * 10 + 9 cannot overflow 32 bits. "65536" is refused at its last digit.
      if (value > 65535) return nullptr;
    }
  }
  ProxyAddress address{};
  // With only one port given, plain, CONNECT and secure traffic all use it.
  address.port = address.connectPort = address.securePort = static_cast<uint16_t>(value);
  HZN32MID name = MemNewStringMID(std::string(host, strnlen(host, hostLength)).c_str());
  if (name == kNoMID) return nullptr;
  IProxy* proxy = HttpProxyObtain(kNoMID, address, static_cast<uint16_t>(nap << 8 | bearer), kHttpDirect, name);
  HZN32MemDecUseCount(name);
  return proxy;
}

void HttpProxyReadAddress(uint32_t logical, uint32_t physical, const HttpServicePorts* given, uint8_t flags,
                          ProxyAddress* address, HZN32MID* host) {
  const std::string lkey = Key("browser:pxlogical..%u", logical);
  const std::string key = lkey + Key(".pxphysical..%u", physical);
  HttpServicePorts ports{};
  if (given != nullptr) {
    ports = *given;
  } else {
    // The physical entry is read second, over the result of the logical one, so this order decides
    // which level has the last word.
    gNeighbours.ReadServicePorts(lkey.c_str(), &ports);
    gNeighbours.ReadServicePorts(key.c_str(), &ports);
    if ((ports.flags & (kHttpSvcHttp | kHttpSvcCoSecWsp | kHttpSvcCoWsp | kHttpSvcNumbered)) == 0) {
      ports.http = 80;
      ports.https = 443;
      ports.flags |= kHttpSvcHttp;
    }
    // The HTTP ports are tried first further down, so a push proxy must lose this flag to end up
    // with the OTA ports. Ports passed in by the caller are used as they are.
    if ((flags & kHttpPush) != 0) ports.flags &= static_cast<uint8_t>(~kHttpSvcHttp);
  }
  // The address sits in bytes 4 to 7. Hex text fills the record from byte 0, so "0000000001020304"
  // gives 0x01020304, while dotted text is written straight into those four bytes.
  uint8_t record[32] = {};
  const std::string type = ReadText(key + ".pxaddrtype");
  const std::string text = ReadText(key + ".pxaddr");
  auto hex = [&]() {
    if (text.empty() || text.size() % 2 != 0 || text.size() > 64) return false;
    // Decoded into a separate buffer so that text failing halfway leaves record all zero for the
    // dotted attempt.
    uint8_t out[32] = {};
    for (size_t i = 0; i < text.size(); i += 2) {
      unsigned v = 0;
      // sscanf alone would accept a blank or a sign in place of a digit, so both characters are
      // checked as well.
      if (std::sscanf(text.c_str() + i, "%2x", &v) != 1 || !isxdigit(static_cast<unsigned char>(text[i])) ||
          !isxdigit(static_cast<unsigned char>(text[i + 1]))) {
        return false;
      }
      out[i / 2] = static_cast<uint8_t>(v);
    }
    std::memcpy(record, out, sizeof record);
    return true;
  };
  auto dotted = [&]() {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    const uint32_t v = ntohl(a.s_addr);
    record[4] = static_cast<uint8_t>(v >> 24);
    record[5] = static_cast<uint8_t>(v >> 16);
    record[6] = static_cast<uint8_t>(v >> 8);
    record[7] = static_cast<uint8_t>(v);
    return true;
  };
  // A named type fixes the format; only an entry without one tries hex first and then dotted. If
  // nothing parses, the address stays 0 and the proxy depends on its host name.
  if (type == "WDP") {
    hex();
  } else if (!type.empty()) {
    dotted();
  } else if (!hex()) {
    dotted();
  }
  ProxyAddress out{};
  out.address = uint32_t{record[4]} << 24 | uint32_t{record[5]} << 16 | uint32_t{record[6]} << 8 | record[7];
  if ((ports.flags & kHttpSvcHttp) != 0) {
    out.port = ports.http;
    out.connectPort = ports.httpConnect != 0 ? ports.httpConnect : ports.http;
    out.securePort = ports.https;
  } else if ((ports.flags & kHttpSvcOtaTo) != 0) {
    out.port = out.connectPort = ports.otaHttpTo;
    out.securePort = ports.otaHttpTlsTo;
  } else {
    out.port = out.connectPort = ports.otaHttpPo;
    out.securePort = ports.otaHttpTlsPo;
  }
  out.secure = out.securePort != 0 ? 1 : 0;
  *address = out;
  // The caller owns the returned host name and must release it; passing null skips the read.
  if (host != nullptr) {
    *host = ReadHandle(key + ".pxaddr-fqdn");
  }
}

IProxy* HttpProxyForSettings(uint32_t logical, uint32_t physical, uint8_t nap, uint8_t bearer,
                             const HttpServicePorts* ports) {
  const uint16_t code = static_cast<uint16_t>(nap << 8 | bearer);
  // Push or not is decided only by OTA flags in the given ports; without a port table the proxy is
  // an ordinary one.
  const uint8_t pushFlags = ports != nullptr && (ports->flags & (kHttpSvcOtaTo | kHttpSvcOtaPo)) != 0 ? kHttpPush : 0;
  // This pass compares numbers without reading the store. A proxy it misses can still be matched
  // by path and address in HttpProxyObtain.
  for (int slot = 0; slot < kProxyPoolSize[kProxyHttp]; ++slot) {
    IProxy* proxy = ProxyPoolAt(kProxyHttp, slot);
    if (!HttpProxyValid(proxy)) continue;
    HttpProxy* p = H(proxy);
    if (p->logical == logical && p->physical == physical && p->fBearer == code && p->fFlags == pushFlags) {
      return IProxyAddRef(proxy);
    }
  }
  ProxyAddress address{};
  HZN32MID host = kNoMID;
  HttpProxyReadAddress(logical, physical, ports, pushFlags, &address, &host);
  char path[kParamKeyMax];
  std::snprintf(path, sizeof path, "browser:pxlogical..%u.pxphysical..%u", logical, physical);
  HZN32MID pathMID = MemNewStringMID(path);
  IProxy* proxy = pathMID != kNoMID ? HttpProxyObtain(pathMID, address, code, pushFlags, host) : nullptr;
  Release(&pathMID);
  Release(&host);
  if (proxy != nullptr) {
    // HttpProxyObtain is not told these indexes, yet Param and Close build their store keys from
    // them, so they are set before the proxy is handed out.
    H(proxy)->logical = static_cast<uint8_t>(logical);
    H(proxy)->physical = static_cast<uint8_t>(physical);
  }
  return proxy;
}

// Accepts http and https only and gives a direct proxy on NAP 0 and bearer 0, with the scheme's
// default port if the URL has none.
IProxy* HttpProxyForUrl(const char* url) {
  UrlParts parts;
  if (url == nullptr || !UrlSplit(url, &parts) || (parts.scheme != "http" && parts.scheme != "https")) return nullptr;
  const std::string port = std::to_string(parts.port != 0 ? parts.port : (parts.scheme == "https" ? 443 : 80));
  return HttpProxyForHost(parts.host.c_str(), parts.host.size(), port.c_str(), port.size(), 0, 0);
}

// Returns 1 when the address can be used, 3 while a lookup is running and 4 when the name gave
// nothing and no address was known. Push and boot proxies, and those without a host name, use
// their address as it is.
int HttpProxyResolveHost(IProxy* proxy, ProxyAddress* address) {
  HttpProxy* p = H(proxy);
  if ((p->fFlags & (kHttpPush | kHttpBoot)) == 0 && p->lookup.fHostname != kNoMID) {
    if (p->lookup.state == LookupState::kIdle) {
      // An address literal needs no lookup.
      in_addr a{};
      const std::string host = TextOf(p->lookup.fHostname);
      if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
        const uint32_t found = ntohl(a.s_addr);
        HttpProxyLookupDone(proxy, &found, 1);
      } else {
        // Set before the call so that an answer given at once, 3 for found or 0 for failed, can
        // move it on to finished. Any other result leaves it running until HttpProxyLookupDone is
        // called.
        p->lookup.state = LookupState::kRunning;
        int32_t request = 0;
        uint32_t found = 0;
        int count = 0;
        const int r = browser_DevOps().DevDnsResolveHostname(host.c_str(), p->lookup.bearer, &request, &found, &count);
        p = H(proxy);
        p->lookup.request = request;
        if (r == 3) {
          HttpProxyLookupDone(proxy, &found, count > 0 ? 1 : 0);
        } else if (r == 0) {
          HttpProxyLookupDone(proxy, nullptr, 0);
        }
      }
      p = H(proxy);
    }
    if (p->lookup.state == LookupState::kRunning) return 3;
    // A failed lookup is fatal only without a provisioned address; otherwise that address is used
    // and the result is 1.
    if (p->lookup.state == LookupState::kFinished && p->lookup.count == 0 && p->address.address == 0) return 4;
  }
  if (address != nullptr) *address = p->address;
  return 1;
}

void HttpProxyLookupDone(IProxy* proxy, const uint32_t* addresses, int count) {
  if (!HttpProxyValid(proxy)) return;
  HttpProxy* p = H(proxy);
  p->lookup.count = 0;
  // Only the first address is used, and a zero one counts as no result. On failure the address
  // held before is kept.
  if (count > 0 && addresses != nullptr && addresses[0] != 0) {
    p->address.address = addresses[0];
    p->lookup.found = addresses[0];
    p->lookup.count = 1;
  }
  // Must precede KitHttpLookupDone, so that code run from there sees the outcome and not a running
  // lookup.
  p->lookup.state = LookupState::kFinished;
  KitHttpLookupDone(proxy);
  // Validity is tested again after the call out, because State raises an assertion for a proxy
  // that is no longer valid.
  if (HttpProxyValid(proxy) && State(proxy) == kProxyConnected) IProxyNotifyStatus(proxy, kProxyConnected);
}

void HttpProxyNotify(IProxy* proxy, int status) {
  if (!HttpProxyValid(proxy)) return;
  HttpProxy* p = H(proxy);
  // Status 0 asks for the current state to be worked out here; any other value is passed on as
  // given.
  if (status == 0) {
    status = State(proxy);
    p = H(proxy);
    if (status != kProxyConnected && (p->fFlags & kHttpPushWaiting) != 0) {
      p->fFlags &= static_cast<uint8_t>(~kHttpPushWaiting);
      HZN32MID waiting = p->waitingPush;
      // Emptied before ActionCancel, so that a Done reached through it finds no waiting push left
      // to clear.
      p->waitingPush = kNoMID;
      if (waiting != kNoMID) ActionCancel(waiting, 1);
    }
  } else if (status == kProxyConnected && p->waitingPush != kNoMID) {
    p->fFlags |= kHttpPushWaiting;
  }
  IProxyNotifyStatus(proxy, status);
}

uint8_t HttpProxyGetEnhancement(IProxy* proxy) {
  return static_cast<uint8_t>((H(proxy)->fFlags & kHttpEnhanceMask) >> kHttpEnhanceShift);
}

void HttpProxySetEnhancement(IProxy* proxy, uint8_t value) {
  Check(value == kYes_ProxyEnhancement || value == kNo_ProxyEnhancement, __LINE__, "enhancement yes or no");
  HttpProxy* p = H(proxy);
  // The value is cut to two bits before the shift, so a larger one cannot spill into higher flags.
  p->fFlags = static_cast<uint8_t>((p->fFlags & ~kHttpEnhanceMask) | ((value & 3) << kHttpEnhanceShift));
}

// The handle is lent without a new use count; the proxy goes on owning it.
HZN32MID HttpProxyGetSessionHeaders(IProxy* proxy) { return H(proxy)->sessionHeaders; }
// Takes over the caller's use count instead of adding one, so the caller must not release the list
// afterwards.
void HttpProxySetSessionHeaders(IProxy* proxy, HZN32MID list) {
  Release(&H(proxy)->sessionHeaders);
  H(proxy)->sessionHeaders = list;
}
HZN32MID HttpProxyGetCapabilities(IProxy* proxy) { return H(proxy)->capabilities; }
// Ownership passes to the proxy here too, as with the session headers.
void HttpProxySetCapabilities(IProxy* proxy, HZN32MID list) {
  Release(&H(proxy)->capabilities);
  H(proxy)->capabilities = list;
}
uint32_t HttpProxyGetMaxPduSize(IProxy* proxy) { return H(proxy)->maxPduSize; }
void HttpProxySetMaxPduSize(IProxy* proxy, uint32_t size) { H(proxy)->maxPduSize = size; }
void HttpProxyClearCaches(IProxy* proxy) {
  HttpProxy* p = H(proxy);
  Release(&p->sessionHeaders);
  Release(&p->capabilities);
  p->maxPduSize = 0;
}

// Stops when the callback returns 0 and then returns 0 itself; 1 means the whole pool was visited,
// even if no proxy was valid.
int HttpProxyForEach(int (*callback)(IProxy* proxy, uintptr_t user), uintptr_t user) {
  for (int slot = 0; slot < kProxyPoolSize[kProxyHttp]; ++slot) {
    IProxy* proxy = ProxyPoolAt(kProxyHttp, slot);
    if (HttpProxyValid(proxy) && callback(proxy, user) == 0) return 0;
  }
  return 1;
}

// Empty when there is no host name. The pointer lasts only as long as the proxy holds that name,
// and Close may replace it.
const char* HttpProxyHost(IProxy* proxy) { return TextOf(H(proxy)->lookup.fHostname); }

IProxy* HttpProxyForRoute(const HttpRoute& route) {
  const auto nap = static_cast<uint8_t>(route.nap < 0 ? 0 : route.nap);
  const auto bearer = static_cast<uint8_t>(route.bearer < 0 ? 0 : route.bearer);
  // Without both indexes the route cannot name a provisioned proxy, so its host decides, and a
  // null host gives no proxy.
  if (route.logical < 0 || route.physical < 0) {
    if (route.host == nullptr) return nullptr;
    const char* port = route.port != nullptr ? route.port : "";
    return HttpProxyForHost(route.host, std::strlen(route.host), port, std::strlen(port), nap, bearer);
  }
  // The selection's port table in the proxy's own form.
  const ServicePorts& from = route.ports;
  HttpServicePorts ports{};
  // Copies a port only if the selection has that service, and sets the flag of its group, so HTTPS
  // and CONNECT also mark the HTTP group.
  auto take = [&](int service, uint16_t* to, uint8_t flag) {
    if (!from.Has(service)) return;
    *to = from.port[service];
    ports.flags = static_cast<uint8_t>(ports.flags | flag);
  };
  take(kSvcHttp, &ports.http, kHttpSvcHttp);
  take(kSvcHttps, &ports.https, kHttpSvcHttp);
  take(kSvcHttpConnect, &ports.httpConnect, kHttpSvcHttp);
  take(kSvcOtaHttpTo, &ports.otaHttpTo, kHttpSvcOtaTo);
  take(kSvcOtaHttpTlsTo, &ports.otaHttpTlsTo, kHttpSvcOtaTo);
  take(kSvcOtaHttpPo, &ports.otaHttpPo, kHttpSvcOtaPo);
  take(kSvcOtaHttpTlsPo, &ports.otaHttpTlsPo, kHttpSvcOtaPo);
  take(kSvcCoWsp, &ports.wsp, kHttpSvcCoWsp);
  // Both WSP kinds share one field, so the secure port replaces the other when both are present.
  take(kSvcCoSecWsp, &ports.wsp, kHttpSvcCoSecWsp);
  if (from.numbered != 0) ports.flags = static_cast<uint8_t>(ports.flags | kHttpSvcNumbered);
  if (ports.flags == 0) {
    ports.http = 80;
    ports.https = 443;
    ports.flags = kHttpSvcHttp;
  }
  // Without these flags HttpProxyForSettings does not mark the proxy as push.
  if (route.push == 0) ports.flags = static_cast<uint8_t>(ports.flags & ~(kHttpSvcOtaTo | kHttpSvcOtaPo));
  return HttpProxyForSettings(static_cast<uint32_t>(route.logical), static_cast<uint32_t>(route.physical), nap,
                              bearer, &ports);
}

}  // namespace reqman
