/*
 * Receives pushed content and runs the fetches and sessions it leads to. A push's content type
 * picks a row of the content table, whose handler parses the body, asks the device for leave and
 * then stores a message or queues a URL. Queued URLs are fetched one at a time: SlFetchNext
 * submits an action, and its outcome callback releases it and moves to the next item, all through
 * gSlQueue, gSlFetch and gSlFetchItem. Push sessions live on a separate linked list, each with a
 * timer that ends it. SlModuleInit has to create the queue before a dispatched URL can be kept,
 * and PushCallsInstall connects these functions to the rest of the browser.
 */
#include "handset_app/browser/net/push.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstring>
#include <string>

#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/queue.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/net/cache_handover.h"
#include "handset_app/browser/net/http_proxy.h"
#include "handset_app/browser/net/proxy_select.h"
#include "handset_app/browser/net/response_cache.h"
#include "handset_app/browser/net/request_manager.h"
#include "platform/browserkit/service_push.h"

namespace reqman {

namespace {

constexpr uint8_t kWmlAttrTitle = 0x36;

void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModulePush, line, what);
}

// The length is bounded by the block's size, so a block without a terminating zero is not read
// past its end. kNoMID gives an empty string.
std::string MidText(HZN32MID mid) {
  if (mid == kNoMID) return {};
  const char* p = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(p, strnlen(p, HZN32GetMIDSize(mid)));
}

// The block includes the terminating zero, and its single use belongs to the caller. kNoMID means
// the allocation failed.
HZN32MID NewText(const std::string& text) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(text.size() + 1), 1);
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), text.c_str(), text.size() + 1);
  return mid;
}

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool StartsNoCase(const std::string& a, const char* prefix) {
  size_t n = std::strlen(prefix);
  return a.size() >= n && EqualNoCase(a.substr(0, n), prefix);
}

// A device configuration object's text; false when it does not exist.
bool DeviceObject(const char* key, std::string* text) {
  HZN32MID mid = kNoMID;
  if (ObjectReadMID(key, &mid) == 0 || mid == kNoMID) return false;
  *text = MidText(mid);
  // The text has been copied out by now, so the use obtained by the read can go.
  HZN32MemDecUseCount(mid);
  return true;
}

int BrowserActive() { return browser_globals_ptr != nullptr && browser_globals_ptr->uiActive != 0 ? 1 : 0; }

// The push's content type without its parameters, and one parameter's value.
std::string ContentType(HZN32MID headers, std::string* full = nullptr) {
  std::string value;
  if (headers == kNoMID || !HeaderListGetId(headers, kHeaderContentType, &value)) value.clear();
  if (full != nullptr) *full = value;
  size_t semi = value.find(';');
  // Without a semicolon, find gives npos and the whole value is taken. "text/vnd.wap.sl ;
  // charset=utf-8" gives "text/vnd.wap.sl" once the trailing space is removed.
  std::string type = value.substr(0, semi);
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return type;
}

// Walks the pieces between semicolons and stops at the first whose name matches, ignoring case and
// the spaces around name and value. For name "sec", the value "a/b; SEC = 1; MAC=x" gives "1".
// When nothing matches, out is left as it was.
bool ContentTypeParam(const std::string& full, const char* name, std::string* out) {
  size_t pos = full.find(';');
  while (pos != std::string::npos) {
    size_t next = full.find(';', pos + 1);
    std::string part = full.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    size_t eq = part.find('=');
    std::string key = part.substr(0, eq);
    while (!key.empty() && key.front() == ' ') key.erase(0, 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (eq != std::string::npos && EqualNoCase(key, name)) {
      std::string v = part.substr(eq + 1);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      // One enclosing pair of quotes is taken off. The size test keeps a lone quote from counting
      // as both the opening and the closing one.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      *out = v;
      return true;
    }
    pos = next;
  }
  return false;
}

// Compiled (WBXML) by the content type; by the version byte without one.
bool Compiled(HZN32MID headers, const uint8_t* data, uint32_t size) {
  std::string type = ContentType(headers);
  if (EqualNoCase(type, "application/vnd.wap.sic") || EqualNoCase(type, "application/vnd.wap.slc")) return true;
  // A declared text type settles the matter before the data is looked at. Without a telling type
  // the first byte decides: WBXML 1.3 starts with 0x03, while XML text starts with '<', which is
  // 0x3C and so reads as text.
  if (StartsNoCase(type, "text/")) return false;
  return size > 0 && data[0] <= 0x03;
}

// The header list as "name: value" lines ending in CR LF.
std::string HeaderLines(HZN32MID headers) {
  std::string out;
  if (headers == kNoMID) return out;
  // The block is a run of zero-terminated name and value pairs, closed by an empty name or by the
  // end of the block. A pair whose name or value lacks its terminator inside the block is left
  // out.
  const char* p = static_cast<const char*>(HZN32GetMIDData(headers));
  const char* end = p + HZN32GetMIDSize(headers);
  while (p < end && *p != '\0') {
    size_t n = strnlen(p, static_cast<size_t>(end - p));
    if (p + n >= end) break;
    const char* value = p + n + 1;
    size_t m = strnlen(value, static_cast<size_t>(end - value));
    if (value + m >= end) break;
    out.append(p, n).append(": ").append(value, m).append("\r\n");
    p = value + m + 1;
  }
  return out;
}

// These three rows look up gPushNeighbours when a push arrives, so the constant table follows
// whichever neighbours are installed at that moment.
int CacheOperationRow(HZN32MID h, HZN32MID b, const uint8_t* o) { return gPushNeighbours.CacheOperation(h, b, o); }
int MultipartRow(HZN32MID h, HZN32MID b, const uint8_t* o) { return gPushNeighbours.Multipart(h, b, o); }
int DefaultRow(HZN32MID h, HZN32MID b, const uint8_t* o) { return gPushNeighbours.Default(h, b, o); }

// ---- The service-loading queue ----

HZN32MID gSlQueue = kNoMID;
// While set, SlFetchNext starts nothing, but SlDispatch goes on queueing items.
bool gSlSuspended = false;
HZN32MID gSlFetch = kNoMID;  // the action in progress (its working use is the callbacks')
SlItem gSlFetchItem{};       // its item, the URL's use held
// An outcome delivered while the submission runs.
bool gSlSubmitting = false, gSlSyncOutcome = false, gSlDeferredNext = false;
// The proxy watched until it connects. While set, one use of it is held and SiaStatusChanged is
// registered on it; both must be given up together.
IProxy* gSiaProxy = nullptr;
uint32_t gPushAlertTimer = 0;
// Head of the open sessions, linked through next. The list does not own them: some are slots of
// gStartSessions, others belong to whoever called PushSessionOpen.
PushSession* gPushSessions = nullptr;
// Sessions opened at contact points; each holds one use of its proxy while
// its state is not 0.
PushSession gStartSessions[kPushStartSessions] = {};

// Decides by address whether a session is one of the array's slots. Only those hold a proxy use
// that PushSessionEnd has to give back.
bool StartSession(const PushSession* session) {
  return session >= gStartSessions && session < gStartSessions + kPushStartSessions;
}

// The queue is created with this as its element release, so an item left in a queue gives up the
// URL use it owns. The copy avoids assuming an alignment for the element's storage.
void SlItemFree(uint32_t, void* element) {
  SlItem item;
  std::memcpy(&item, element, sizeof item);
  HZN32MemDecUseCount(item.url);
}

HZN32MID SlQueueNew() { return QueueCreate(kSlQueueId, sizeof(SlItem), 0, nullptr, SlItemFree, nullptr, 0); }

// A lower rank goes first: 'H' is 0, 'L' is 1 and any other letter 2, in either case.
int UrgencyRank(uint8_t letter) {
  int c = std::tolower(letter);
  return c == 'h' ? 0 : c == 'l' ? 1 : 2;
}

// Compares the texts and not the handles, since two pushes of one URL arrive in separate blocks.
bool SameUrl(const SlItem& a, const SlItem& b) { return MidText(a.url) == MidText(b.url); }

// Only these schemes make SlFetchNext look at the proxy's state. An item with another scheme is
// submitted whatever that state is.
bool NeedsProxy(const std::string& url) {
  return StartsNoCase(url, "http:") || StartsNoCase(url, "https:") || StartsNoCase(url, "proxy:") ||
         StartsNoCase(url, "proxys:");
}

void SlNext();

// Whether an outcome is the fetch in progress's; one inside the submission
// is, and defers its next step to the submission's end.
bool SlOwnOutcome(HZN32MID action) {
  // Submit may deliver the outcome before it has returned the handle. gSlFetch is still kNoMID
  // then, so there is nothing to compare with, and the outcome is taken as belonging to the
  // submission under way.
  if (gSlSubmitting && gSlFetch == kNoMID) {
    gSlSyncOutcome = true;
    return true;
  }
  // An action cancelled by SlSuspend or SlModuleStop no longer equals gSlFetch, so its late
  // outcome is not mistaken for the current one.
  return action != kNoMID && action == gSlFetch;
}

// Starting the next fetch from inside Submit would nest SlFetchNext in itself and overwrite its
// flags. The flag leaves that step to SlFetchNext, once Submit has returned.
void SlGoOn() {
  if (gSlSubmitting) {
    gSlDeferredNext = true;
  } else {
    SlNext();
  }
}

void SlFetchRelease(HZN32MID action, HZN32MID headers) {
  HZN32MemDecUseCount(headers);
  Action* a = ActionRec(action);
  if (a != nullptr) {
    HZN32MID requester = a->requesterMID;
    // The field is cleared before the use is given back, so the action does not go on carrying a
    // handle it no longer has a use of.
    a->requesterMID = kNoMID;
    HZN32MemDecUseCount(requester);
  }
  ActionDecUseCount(action);
}

// Reads back the one byte SlFetchNext stored as the action's requester. When the action or that
// block is gone, 'L' stands in.
uint8_t SlFetchUrgency(HZN32MID action) {
  Action* a = ActionRec(action);
  if (a == nullptr || a->requesterMID == kNoMID || HZN32GetMIDSize(a->requesterMID) < 1) return 'L';
  return *static_cast<const uint8_t*>(HZN32GetMIDData(a->requesterMID));
}

void SlFetchDone(HZN32MID action, uint32_t, HZN32MID headers) {
  // Released up front, which is why SlFetchRelease gets kNoMID on both paths below; passing the
  // headers again would drop their use twice.
  HZN32MemDecUseCount(headers);
  // For a foreign outcome only the action is released. gSlFetchItem may already describe another
  // fetch, or its item may be back in the queue.
  if (!SlOwnOutcome(action)) {
    SlFetchRelease(action, kNoMID);
    return;
  }
  uint8_t urgency = SlFetchUrgency(action);
  // A 'C' item is only loaded and leaves no message. For the others the page title becomes the
  // message text and the pushed URL its link.
  if (urgency != 'C') {
    HZN32MID title = SlPageTitle(action);
    if (title != kNoMID) {
      std::string text = MidText(title), link = MidText(gSlFetchItem.url);
      gPushNeighbours.StoreMessage(static_cast<uint8_t>(std::tolower(urgency)), text.c_str(), link.c_str());
      HZN32MemDecUseCount(title);
    }
  }
  // Urgency and title are both read from the action, so its use may only be dropped after them.
  SlFetchRelease(action, kNoMID);
  HZN32MemDecUseCount(gSlFetchItem.url);
  gSlFetchItem = SlItem{};
  SlGoOn();
}

void SlFetchFailed(HZN32MID action, uint32_t status, HZN32MID headers) {
  if (!SlOwnOutcome(action)) {
    SlFetchRelease(action, headers);
    return;
  }
  SlFetchRelease(action, headers);
  // The item moves out of gSlFetchItem so that its URL use has one owner: below it either returns
  // to the queue or is released.
  SlItem item = gSlFetchItem;
  gSlFetchItem = SlItem{};
  if (status == kSlStatusNetworkDown) {
    // Kept for later: back at the front, nothing started.
    QueuePushFront(gSlQueue, &item);
    // SlNext is not called here, as it would fetch the same item again at once over a network that
    // is down. The item waits for a later kick or dispatch.
    gSlFetch = kNoMID;
    return;
  }
  HZN32MemDecUseCount(item.url);
  SlGoOn();
}

const ActionBlock kSlFetchBlock = {SlFetchDone, SlFetchFailed};

void SlNext() {
  // Cleared first, because SlFetchNext returns at once while a fetch is recorded.
  gSlFetch = kNoMID;
  if (QueueIsEmpty(gSlQueue)) {
    // The counterpart of DevNotifySLOn, which SlDispatch sends when an item arrives at an empty
    // queue.
    browser_DevOps().DevNotifySLOff();
  } else {
    SlFetchNext();
  }
}

// The text of the title element of an HTML or XHTML page's head.
bool HtmlTitle(const uint8_t* data, uint32_t size, std::string* title, bool* opened) {
  *opened = false;
  // The parser is told to keep what it can of broken markup and to fetch nothing from the network.
  // With opened, the caller can tell a page that has no title from data that gave no document.
  htmlDocPtr doc = htmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), nullptr, nullptr,
                                  HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  if (doc == nullptr) return false;
  *opened = true;
  bool found = false;
  xmlNode* root = xmlDocGetRootElement(doc);
  // Only a head directly under the root is searched, and only a title directly under that head.
  for (xmlNode* n = root ? root->children : nullptr; n && !found; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || xmlStrcasecmp(n->name, BAD_CAST "head") != 0) continue;
    for (xmlNode* c = n->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE || xmlStrcasecmp(c->name, BAD_CAST "title") != 0) continue;
      xmlChar* text = xmlNodeGetContent(c);
      std::string t = text ? reinterpret_cast<const char*>(text) : "";
      xmlFree(text);
      // Runs of white space read as one space.
      std::string clean;
      // Leading white space is dropped because nothing is in clean yet, and the loop after this
      // one removes a trailing space. "\n My \t page\n" becomes "My page".
      for (char ch : t) {
        bool space = ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
        if (space) {
          if (!clean.empty() && clean.back() != ' ') clean.push_back(' ');
        } else {
          clean.push_back(ch);
        }
      }
      while (!clean.empty() && clean.back() == ' ') clean.pop_back();
      if (!clean.empty()) {
        *title = clean;
        found = true;
      }
      // The first title of a head decides, even when it is empty.
      break;
    }
  }
  xmlFreeDoc(doc);
  return found;
}

// ---- Push sessions ----

void PushSessionEnd(PushSession* session);

void PushSessionTimerExpired(uint32_t, uint32_t id) {
  for (PushSession* s = gPushSessions; s != nullptr; s = s->next) {
    if (s->timer == id) {
      // The timer has already fired, so its id is zeroed to keep PushSessionEnd from cancelling
      // it. The walk must stop after that call, which unlinks s and clears its next.
      s->timer = 0;
      PushSessionEnd(s);
      return;
    }
  }
  Check(false, __LINE__, "session->timer");
}

void PushSessionEnd(PushSession* session) {
  // State 0 means closed, so ending a session twice does nothing the second time.
  if (session == nullptr || session->state == 0) return;
  // Walking the links instead of the sessions lets the head be removed like any other entry. A
  // session that is not on the list is passed over.
  for (PushSession** p = &gPushSessions; *p != nullptr; p = &(*p)->next) {
    if (*p == session) {
      *p = session->next;
      break;
    }
  }
  session->next = nullptr;
  if (session->timer != 0) TimerCancel(session->timer);
  session->timer = 0;
  // State, timer and link are settled before ServerClose runs, so a call that comes back here for
  // the same session ends at the first test.
  session->state = 0;
  gPushNeighbours.ServerClose(session);
  if (StartSession(session)) {
    IProxy* proxy = session->proxy;
    // A slot counts as free in SiaSessionOpened only with state 0 and no proxy, so this assignment
    // makes it usable again.
    session->proxy = nullptr;
    IProxyDecRefCnt(proxy);
  }
}

// scheme ':' host of a URL text ("//" authority form); the text as it
// stands when it has no authority.
std::string SchemeAndHost(const std::string& url) {
  // Gives the form TrustedDomainMatch expects. The authority "me@host:8080" under the scheme http
  // comes out as "http:host".
  size_t colon = url.find(':');
  if (colon == std::string::npos || url.compare(colon + 1, 2, "//") != 0) return url;
  size_t start = colon + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The last '@' is the separator, so user information that itself contains one is removed whole.
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  size_t port = authority.rfind(':');
  if (port != std::string::npos && authority.find(']') == std::string::npos) authority.erase(port);
  // In a bracketed host the colons inside the brackets are part of the address. Only a colon after
  // ']' starts a port: "[a::b]:80" becomes "[a::b]", while "[a::b]" stays as it is.
  if (port != std::string::npos && authority.find(']') != std::string::npos && port > authority.find(']'))
    authority.erase(port);
  return url.substr(0, colon + 1) + authority;
}

// The path of a URL text: after the authority (or the scheme's colon) up
// to '?' or '#'; the leading '/' of an authority form left out.
std::string UrlPath(const std::string& url) {
  // "proxy:download?x" gives "download", and a URL whose part after the scheme is "//host/a/b#c"
  // gives "a/b". An authority followed directly by '?', '#' or nothing has an empty path.
  size_t colon = url.find(':');
  if (colon == std::string::npos) return {};
  size_t start = colon + 1;
  if (url.compare(start, 2, "//") == 0) {
    size_t slash = url.find_first_of("/?#", start + 2);
    if (slash == std::string::npos || url[slash] != '/') return {};
    start = slash + 1;
  }
  size_t end = url.find_first_of("?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// ---- The content table ----

const PushContentDefinition gPushContentDefinitions[kPushContentRows] = {
    {nullptr, DefaultRow},
    {"application/vnd.wap.coc", CacheOperationRow},
    {"application/vnd.wap.connectivity-wbxml", PushConnectivityHandler},
    {"application/vnd.wap.multipart.mixed", MultipartRow},
    {"application/vnd.wap.multipart.related", MultipartRow},
    {"application/vnd.wap.sic", PushSiHandler},
    {"application/vnd.wap.slc", PushSlHandler},
    {"application/vnd.wap.wmlc", DefaultRow},
    {"application/vnd.wap.xhtml+xml", DefaultRow},
    {"multipart/mixed", MultipartRow},
    {"multipart/related", MultipartRow},
    {"text/plain", DefaultRow},
    {"text/vnd.wap.co", CacheOperationRow},
    {"text/vnd.wap.si", PushSiHandler},
    {"text/vnd.wap.sl", PushSlHandler},
    {"text/vnd.wap.wml", DefaultRow},
};

// Row 0 is the default row, returned for a null or unknown type. The search starts at 1 because
// row 0 has no name to compare with.
int PushContentTypeIndex(const char* mimeType) {
  if (mimeType == nullptr) return 0;
  for (int i = 1; i < kPushContentRows; ++i) {
    if (EqualNoCase(mimeType, gPushContentDefinitions[i].mimeType)) return i;
  }
  return 0;
}

// Takes over the body's use, whatever the result. The return value is 1 when the indication was
// stored and 0 when it was malformed or refused.
int PushSiHandler(HZN32MID headers, HZN32MID body, const uint8_t* origin) {
  SiDocument si;
  const uint8_t* data = body == kNoMID ? nullptr : static_cast<const uint8_t*>(HZN32GetMIDData(body));
  uint32_t size = body == kNoMID ? 0 : HZN32GetMIDSize(body);
  bool parsed = data != nullptr && SiParse(data, size, Compiled(headers, data, size), &si);
  HZN32MemDecUseCount(body);
  if (!parsed) return 0;
  // The device is asked only when the push has an origin; a null origin skips the question.
  if (origin != nullptr &&
      browser_DevOps().DevPushAllowSI(reinterpret_cast<const char*>(origin), static_cast<int>(si.action), 0,
                                      si.text.c_str(), si.href.c_str()) == 0)
    return 0;
  gPushNeighbours.StoreIndication(si);
  return 1;
}

int PushSlHandler(HZN32MID headers, HZN32MID body, const uint8_t* origin) {
  SlDocument sl;
  const uint8_t* data = body == kNoMID ? nullptr : static_cast<const uint8_t*>(HZN32GetMIDData(body));
  uint32_t size = body == kNoMID ? 0 : HZN32GetMIDSize(body);
  bool parsed = data != nullptr && SlParse(data, size, Compiled(headers, data, size), &sl);
  // The parsed document is all that is needed from here on, so the body goes before the result is
  // checked and no return path has to release it.
  HZN32MemDecUseCount(body);
  if (!parsed) return 0;
  if (origin != nullptr &&
      browser_DevOps().DevPushAllowSL(reinterpret_cast<const char*>(origin), sl.href.c_str(), sl.urgency) == 0)
    return 0;
  HZN32MID url = NewText(sl.href);
  if (url == kNoMID) return 0;
  // SlDispatch takes over the URL's use, so nothing is released after it. The 1 returned here says
  // the push was accepted, not that the page was fetched.
  SlDispatch(url, static_cast<uint8_t>(sl.urgency));
  return 1;
}

int PushConnectivityHandler(HZN32MID headers, HZN32MID body, const uint8_t* origin) {
  std::string full, sec;
  ContentType(headers, &full);
  bool hasSec = ContentTypeParam(full, "sec", &sec);
  std::string lines = HeaderLines(headers);
  const uint8_t* data = body == kNoMID ? nullptr : static_cast<const uint8_t*>(HZN32GetMIDData(body));
  int32_t size = body == kNoMID ? 0 : static_cast<int32_t>(HZN32GetMIDSize(body));
  // Unlike the SI and SL handlers, this one asks the device even when origin is null. A missing
  // "sec" parameter is passed as null, which keeps it apart from an empty one.
  if (browser_DevOps().DevPushAllowWapProv(reinterpret_cast<const char*>(origin), lines.c_str(),
                                           static_cast<int32_t>(lines.size()), data, size,
                                           hasSec ? sec.c_str() : nullptr) == 0) {
    HZN32MemDecUseCount(body);
    return 0;
  }
  // Only the refusal above releases the body here; on this path it is passed on together with the
  // headers.
  gPushNeighbours.ConnectivityContent(headers, body);
  return 1;
}

// ---- The service-loading queue ----

int SlCompare(const SlItem* a, const SlItem* b) {
  // A negative result puts a first. Automatic loading outweighs urgency: an auto-loading 'l' goes
  // ahead of an 'H' that is not. Between two items alike in that, 'H' precedes 'L' and 'L'
  // precedes 'C'.
  if ((a->autoLoad != 0) != (b->autoLoad != 0)) return a->autoLoad != 0 ? -1 : 1;
  return UrgencyRank(a->urgency) - UrgencyRank(b->urgency);
}

// Inserts by rebuilding the queue: the old items are moved one by one into a fresh queue, with the
// new item slotted in on the way. It takes over the URL's use, and gSlQueue has a new handle
// afterwards, so one obtained earlier must not be used again.
void SlQueueInsert(const SlItem& given, int beforeEquals) {
  SlItem item = given;
  // Done before the walk so that the duplicate test compares normalised texts; the items already
  // queued came through here too.
  browser_Neighbours().UrlNormalise(item.url);
  HZN32MID old = gSlQueue;
  HZN32MID fresh = SlQueueNew();
  // The old queue has not been touched yet, so a failure loses only the new item.
  if (fresh == kNoMID) {
    HZN32MemDecUseCount(item.url);
    return;
  }
  bool placed = false, dropped = false, sameSeen = false;
  SlItem it;
  // The walk must empty the old queue even if it is held, since whatever stayed behind would be
  // released by QueueFree.
  while (QueueGetForced(old, &it, 1) != 0) {
    if (!placed && !dropped) {
      int rank = SlCompare(&item, &it);
      // With beforeEquals 0 the new item goes behind those of equal rank, which keeps them in
      // order of arrival; otherwise it goes in front of them.
      if (rank < 0 || (beforeEquals != 0 && rank == 0)) {
        QueueAppend(fresh, &item);
        placed = true;
      }
    }
    // Of two items with the same URL, the one nearer the front survives. If X is queued as 'L' and
    // arrives as 'H', the new X is placed first and the old one released here. If X arrives as 'L'
    // again, it is not yet placed when the old X is met, so the old one stays and the new one is
    // dropped.
    if (!sameSeen && SameUrl(it, item)) {
      sameSeen = true;
      if (placed) {
        HZN32MemDecUseCount(it.url);
        continue;
      }
      dropped = true;
    }
    QueueAppend(fresh, &it);
  }
  if (!placed && !dropped) QueueAppend(fresh, &item);
  if (dropped) HZN32MemDecUseCount(item.url);
  Check(QueueIsEmpty(old) != 0, __LINE__, "walked queue empty");
  // The hold belongs to the queue object, so it is carried over by hand; otherwise an insertion
  // would release a held queue.
  if (QueueIsHeld(old) != 0) QueueHold(fresh);
  QueueFree(old);
  gSlQueue = fresh;
}

// Overwrites the state without releasing anything, so it suits a first start or one that follows
// SlModuleStop.
void SlModuleInit() {
  gSlQueue = SlQueueNew();
  gSlSuspended = false;
  gSlFetch = kNoMID;
  gSlFetchItem = SlItem{};
  gSiaProxy = nullptr;
}

void SlModuleStop() {
  // Sessions opened at contact points end with the browser.
  for (PushSession& session : gStartSessions) PushSessionEnd(&session);
  if (gSiaProxy != nullptr) {
    IProxyRemoveStatusCallback(gSiaProxy, SiaStatusChanged, 0);
    IProxyDecRefCnt(gSiaProxy);
    gSiaProxy = nullptr;
  }
  QueueFree(gSlQueue);
  gSlQueue = kNoMID;
  HZN32MID fetch = gSlFetch;
  // Cleared before Cancel, so an outcome delivered from there fails SlOwnOutcome and only releases
  // its action, leaving the freed queue alone.
  gSlFetch = kNoMID;
  HZN32MemDecUseCount(gSlFetchItem.url);
  gSlFetchItem = SlItem{};
  if (fetch != kNoMID) gPushNeighbours.Cancel(fetch);
}

void SlSuspend() {
  if (gSlSuspended) return;
  gSlSuspended = true;
  // The queue's own hold is lifted here; while suspended, it is the flag that keeps SlFetchNext
  // from taking items.
  QueueResume(gSlQueue);
  if (gSlFetch != kNoMID) {
    HZN32MID fetch = gSlFetch;
    gSlFetch = kNoMID;
    // The item returns to the front with its URL use, which is why gSlFetchItem is then blanked
    // and not released. gSlFetch is already cleared, so an outcome from Cancel cannot consume the
    // item as well.
    QueuePushFront(gSlQueue, &gSlFetchItem);
    gSlFetchItem = SlItem{};
    gPushNeighbours.Cancel(fetch);
  }
}

void SlResume() {
  // Has to precede SlKick, which returns at once while the flag is set.
  gSlSuspended = false;
  SlKick();
}

// Lifts the hold SlDispatch set while the browser was inactive and starts the next fetch. It does
// nothing until the browser is active.
void SlKick() {
  if (gSlSuspended || BrowserActive() == 0) return;
  QueueResume(gSlQueue);
  SlFetchNext();
}

// Takes over the URL's use: each path either releases it or hands it to the queue.
void SlDispatch(HZN32MID url, uint8_t urgency) {
  std::string text = MidText(url);
  std::string mode;
  // In "convert" mode nothing is fetched; the URL is stored as a message, serving as both its text
  // and its link.
  if (DeviceObject("phone:slmode", &mode) && mode == "convert") {
    gPushNeighbours.StoreMessage('L', text.c_str(), text.c_str());
    HZN32MemDecUseCount(url);
    return;
  }
  // A wtai: URL names a telephony function and not a page to fetch, so it too becomes a message.
  if (StartsNoCase(text, "wtai:")) {
    Check(urgency == 'H' || urgency == 'L', __LINE__, "urgency 'H' or 'L'");
    gPushNeighbours.StoreMessage(urgency, text.c_str(), text.c_str());
    HZN32MemDecUseCount(url);
    return;
  }
  if (gSlQueue == kNoMID) {
    HZN32MemDecUseCount(url);
    return;
  }
  // Tested before the insertion, so only an item that finds the queue empty is announced.
  if (QueueIsEmpty(gSlQueue)) browser_DevOps().DevNotifySLOn(text.c_str(), urgency);
  SlItem item{};
  item.url = url;
  item.urgency = urgency;
  std::string autosl;
  if (DeviceObject("phone:autosl", &autosl)) {
    IProxy* proxy = IProxyGetCurrent();
    bool trusted = UrlTrustedByProxy(url, proxy) != 0;
    IProxyDecRefCnt(proxy);
    // The letter's case carries the trust: upper for a URL the proxy trusts, lower otherwise. With
    // "phone:autosl" set to "Hl", a trusted 'h' becomes 'H' and loads by itself, while an
    // untrusted 'H' becomes 'h', is not found and does not.
    char letter = static_cast<char>(trusted ? std::toupper(urgency) : std::tolower(urgency));
    item.autoLoad = autosl.find(letter) != std::string::npos ? 1 : 0;
    if (!gSlSuspended) {
      if (BrowserActive() != 0) {
        QueueResume(gSlQueue);
      } else {
        // The queue stays held until a later call finds the browser active. Only an auto-loading
        // item asks the device to bring the browser up for it.
        QueueHold(gSlQueue);
        if (item.autoLoad != 0) browser_DevOps().DevActivate(kPushActivateReason);
      }
    }
  }
  SlQueueInsert(item, 0);
  SlFetchNext();
}

void SlFetchNext() {
  // One fetch at a time: a recorded fetch, a suspension or a missing queue ends the call, so
  // callers may call this freely.
  if (gSlSuspended || gSlFetch != kNoMID || gSlQueue == kNoMID) return;
  SlItem item;
  if (QueueGet(gSlQueue, &item, 1) == 0) return;
  std::string url = MidText(item.url);
  // An item that does not load by itself must not bring up a connection. It goes back to the front
  // unless the current proxy is already activating, ready or connected.
  if (item.autoLoad == 0 && NeedsProxy(url)) {
    IProxy* proxy = IProxyGetCurrent();
    int state = IProxyGetState(proxy);
    IProxyDecRefCnt(proxy);
    if (state != kProxyActivating && state != kProxyReady && state != kProxyConnected) {
      QueuePushFront(gSlQueue, &item);
      return;
    }
  }
  // A one-byte block that carries the urgency along with the action, for SlFetchUrgency to read
  // when the outcome comes.
  HZN32MID requester = HZN32AllocMID(1, 1);
  if (requester == kNoMID) {
    QueuePushFront(gSlQueue, &item);
    return;
  }
  *static_cast<uint8_t*>(HZN32GetMIDData(requester)) = item.urgency;
  Action d{};
  // The action gets a use of its own; the item keeps its use in gSlFetchItem, so that it can be
  // queued again if the network is down.
  d.request.urlMID = HZN32MemIncUseCount(item.url);
  d.request.requestType = kRequestGet;
  d.request.cacheFlags = kCacheBypass;
  if (item.autoLoad != 0) d.control.flags1 |= kWakeP;
  d.control.flags2 |= kConvertDocP;
  d.block = &kSlFetchBlock;
  d.stream = nullptr;
  d.client = gPushNeighbours.uiFeedback;
  d.requesterMID = requester;
  // Set before Submit, because the outcome callbacks may run inside it and they read the item.
  gSlFetchItem = item;
  gSlSubmitting = true;
  gSlSyncOutcome = false;
  gSlDeferredNext = false;
  HZN32MID action = gPushNeighbours.Submit(d);
  gSlSubmitting = false;
  // Tested before the handle: the outcome has already released the action, so storing the handle
  // in gSlFetch would leave a fetch recorded that never ends.
  if (gSlSyncOutcome) {
    // Answered within the submission: its outcome is taken already.
    if (gSlDeferredNext) SlNext();
    return;
  }
  if (action == kNoMID) {
    // The request manager took nothing: the item waits for the next kick.
    HZN32MemDecUseCount(d.request.urlMID);
    HZN32MemDecUseCount(requester);
    // The action's use of the URL was given back above. The item's own use travels back to the
    // queue with it, so it is not released here.
    gSlFetchItem = SlItem{};
    QueuePushFront(gSlQueue, &item);
    return;
  }
  gSlFetch = action;
}

// Returns a new text block the caller must release. kNoMID means there was no body or it could not
// be opened, and SlFetchDone then stores no message.
HZN32MID SlPageTitle(HZN32MID action) {
  Action* a = ActionRec(action);
  if (a == nullptr) return kNoMID;
  HZN32MID body = a->document.entityMID;
  uint8_t type = a->document.type;
  std::string url = MidText(a->request.urlMID);
  if (body == kNoMID) return kNoMID;
  const uint8_t* data = static_cast<const uint8_t*>(HZN32GetMIDData(body));
  uint32_t size = HZN32GetMIDSize(body);
  if (type == 9 || type == 29) {
    WmlDeckReader r;
    if (WmlDeckOpen(data, size, &r) == 0) return kNoMID;
    WbxmlPos card = 0;
    // The first card among the root's children supplies the title; position 0 means no card was
    // found.
    for (WbxmlPos c = r.reader.FirstChild(r.reader.Root()); c != 0; c = r.reader.NextSibling(c)) {
      if (r.reader.TagIs(c, 0, kWmlTokenCard)) {
        card = c;
        break;
      }
    }
    if (card == 0) return kNoMID;
    std::string title;
    // A missing or empty title falls back to the URL, so the message never has an empty text on
    // that account.
    if (!WmlDeckAttributeText(&r, card, kWmlAttrTitle, "title", &title) || title.empty()) title = url;
    return NewText(title);
  }
  if (type == 11 || type == 12 || type == 25) {
    std::string title;
    bool opened = false;
    if (!HtmlTitle(data, size, &title, &opened)) {
      // A page that opened but has no title uses the URL; data that gave no document yields
      // nothing.
      if (!opened) return kNoMID;
      title = url;
    }
    return NewText(title);
  }
  return NewText(url);
}

HZN32MID SlQueueHandle() { return gSlQueue; }
HZN32MID SlFetchInProgress() { return gSlFetch; }
int SlIsSuspended() { return gSlSuspended ? 1 : 0; }

// ---- Session initiation ----

void SiaNotify(IProxy* proxy, uint32_t) {
  // The device is given -1 when there is no proxy or the proxy's kind offers no index.
  int index = proxy != nullptr && proxy->ops != nullptr && proxy->ops->GetProxyIndex != nullptr
                  ? proxy->ops->GetProxyIndex(proxy)
                  : -1;
  browser_DevOps().DevNotifySIAOn(index);
  // Only one proxy is watched at a time. While one is pending, a further proxy is announced to the
  // device but not watched.
  if (gSiaProxy == nullptr && proxy != nullptr) {
    gSiaProxy = IProxyAddRef(proxy);
    IProxyAddStatusCallback(proxy, SiaStatusChanged, 0);
  }
}

void SiaStatusChanged(IProxy* proxy, int state, uintptr_t, const void*) {
  Check(proxy == gSiaProxy, __LINE__, "proxy == gSiaProxy");
  // Other states are ignored, so the notice stays on until the watched proxy is connected.
  if (proxy != gSiaProxy || state != kProxyConnected) return;
  browser_DevOps().DevNotifySIAOff();
  // Cleared first, so the next SiaNotify can watch another proxy. The callback comes off while the
  // use is still held, since dropping the use may end the proxy.
  gSiaProxy = nullptr;
  IProxyRemoveStatusCallback(proxy, SiaStatusChanged, 0);
  IProxyDecRefCnt(proxy);
}

// No use is added, so a caller that keeps the proxy must take its own.
IProxy* SiaProxyHeld() { return gSiaProxy; }

namespace {

// The outcome comes last of the request manager's calls: the action's use
// is released there.
const ActionBlock kPushStartBlock = {PushStartDone, PushStartDone};

// The proxy's text parameter, empty when unset.
std::string ProxyParam(IProxy* proxy, int number) {
  HZN32MID mid = kNoMID;
  if (IProxyGetParamMID(proxy, number, &mid) == 0) return {};
  std::string text = MidText(mid);
  HZN32MemDecUseCount(mid);
  return text;
}

}  // namespace

int PushSessionStartAt(const uint8_t* address, uint8_t length, uint16_t port, uint8_t bearer,
                       const uint8_t* applicationIds, uint32_t idsLength) {
  // The length is checked against the address field, since that many bytes are copied into it
  // below.
  if (address == nullptr || length == 0 || length > kWdpAddressBytes) return 0;
  WdpAddress point{};
  point.addrLen = length;
  point.bearerType = bearer;
  WdpSetPort(&point, port);
  std::memcpy(point.address, address, length);
  IProxy* proxy = gPushNeighbours.ProxyForContactPoint(kPushContactPointKind, &point);
  if (proxy == nullptr) return 0;
  int started = 0;
  // A proxy that is already connected needs no push start, and the result is then 0 as for a
  // failure.
  if (IProxyGetState(proxy) != kProxyConnected) {
    HZN32MID ids = HZN32AllocMID(idsLength, 1);
    if (ids != kNoMID && idsLength != 0) std::memcpy(HZN32GetMIDData(ids), applicationIds, idsLength);
    // The start takes over the use of ids on each path and adds its own use of the proxy, so only
    // the use from the lookup is dropped below.
    started = PushSessionStart(proxy, ids);
  }
  IProxyDecRefCnt(proxy);
  return started;
}

// Takes over the use of applicationIds but not that of proxy. A result of 1 means the request was
// submitted; whether the session opened is reported later to PushStartStatus.
int PushSessionStart(IProxy* proxy, HZN32MID applicationIds) {
  HZN32MID url = MemNewStringMID(kPushStartUrl);
  if (proxy == nullptr || url == kNoMID) {
    HZN32MemDecUseCount(url);
    HZN32MemDecUseCount(applicationIds);
    return 0;
  }
  Action d{};
  d.proxy = IProxyAddRef(proxy);
  d.request.urlMID = url;
  d.request.requestType = kRequestPush;
  // An automatic session initiation wakes the device for its connection.
  if (ProxyParam(proxy, kProxyParamAutoSia) == "1") d.control.flags1 |= kWakeP;
  d.notify = PushStartStatus;
  d.block = &kPushStartBlock;
  d.stream = nullptr;
  d.client = &kNoClientCallbacks;
  // The ids travel with the action, and PushStartRelease is named as the function that gives up
  // their use.
  d.streamData = applicationIds;
  d.streamDataRelease = PushStartRelease;
  HZN32MID action = gPushNeighbours.Submit(d);
  // Nothing was taken by the request manager, so the uses gathered for the action are given back
  // here.
  if (action == kNoMID) {
    IProxyDecRefCnt(d.proxy);
    HZN32MemDecUseCount(url);
    PushStartRelease(applicationIds);
    return 0;
  }
  return 1;
}

void PushStartStatus(HZN32MID action, uint32_t status) {
  // PushServerListen completes the waiting start with this value once it listens; other values
  // open no session.
  if (status != kPushStartOpened) return;
  Action* a = ActionRec(action);
  if (a != nullptr) SiaSessionOpened(a->proxy, action);
}

void PushStartRelease(HZN32MID applicationIds) { HZN32MemDecUseCount(applicationIds); }

// Serves as both the success and the failure callback, since either way only the headers and the
// action's use remain to be released.
void PushStartDone(HZN32MID action, uint32_t, HZN32MID headers) {
  HZN32MemDecUseCount(headers);
  ActionDecUseCount(action);
}

void SiaSessionOpened(IProxy* proxy, HZN32MID) {
  if (proxy == nullptr) return;
  PushSession* session = nullptr;
  for (PushSession& s : gStartSessions) {
    // Both tests are needed: while PushSessionEnd is closing a session its state is already 0 but
    // the slot still holds its proxy. When no slot is free, no session is opened, yet the device
    // is still notified.
    if (s.state == 0 && s.proxy == nullptr) {
      session = &s;
      break;
    }
  }
  if (session != nullptr) {
    *session = PushSession{};
    // The use belongs to the slot until PushSessionEnd or PushSessionsReset gives it back.
    session->proxy = IProxyAddRef(proxy);
    PushSessionOpen(session);
  }
  SiaNotify(proxy, 0);
}

void PushAlertTimerRestart() {
  // Cancelling first keeps a single alert pending, with the delay counted from the latest call.
  if (gPushAlertTimer != 0) TimerCancel(gPushAlertTimer);
  gPushAlertTimer = TimerSetByIndex(kPushAlertDelayMs, kPushAlertTimerFunc, 0);
}

// ---- Trusted domains ----

int TrustedDomainMatch(const char* text, IProxy* proxy) {
  if (text == nullptr) return 0;
  HZN32MID mid = IProxyGetTrustedDomain(proxy);
  std::string domain = MidText(mid);
  HZN32MemDecUseCount(mid);
  std::string t = text;
  size_t tc = t.find(':'), dc = domain.find(':');
  if (tc == std::string::npos || dc == std::string::npos) return 0;
  // A domain that starts with ':' has no scheme and accepts any.
  if (dc != 0 && !EqualNoCase(t.substr(0, tc), domain.substr(0, dc).c_str())) return 0;
  size_t tEnd = t.find(':', tc + 1), dEnd = domain.find(':', dc + 1);
  std::string host = t.substr(tc + 1, tEnd == std::string::npos ? std::string::npos : tEnd - tc - 1);
  std::string dhost = domain.substr(dc + 1, dEnd == std::string::npos ? std::string::npos : dEnd - dc - 1);
  bool suffix = !dhost.empty() && dhost[0] == '.';
  if (suffix ? host.size() < dhost.size() : host.size() != dhost.size()) return 0;
  // Comparing from the end serves both cases: it covers the whole host for an exact match and only
  // its tail for a suffix.
  for (size_t i = 1; i <= dhost.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(host[host.size() - i])) !=
        std::tolower(static_cast<unsigned char>(dhost[dhost.size() - i])))
      return 0;
  }
  return 1;
}

int UrlTrustedByCurrentProxy(const char* url) {
  if (url == nullptr) return 0;
  IProxy* proxy = IProxyGetCurrent();
  int trusted = TrustedDomainMatch(SchemeAndHost(url).c_str(), proxy);
  IProxyDecRefCnt(proxy);
  return trusted;
}

int UrlTrustedByProxy(HZN32MID url, IProxy* proxy) {
  std::string text = MidText(url);
  size_t colon = text.find(':');
  if (colon == std::string::npos) return 0;
  std::string scheme = text.substr(0, colon);
  // These two schemes with the path "download" are decided before the proxy's trusted domain is
  // consulted.
  if ((EqualNoCase(scheme, "rozede") || EqualNoCase(scheme, "proxy")) && EqualNoCase(UrlPath(text), "download"))
    return 1;
  return TrustedDomainMatch(SchemeAndHost(text).c_str(), proxy);
}

namespace {

// A pushed page converted and kept in the response cache with status 200.
int PushCacheStoreEntry(const char* url, HZN32MID headers, HZN32MID body, uint16_t charset, uint32_t lifetime) {
  uint8_t id = ContentTypeFromName(ContentType(headers).c_str());
  if (id == 0) {
    HZN32MemDecUseCount(body);
    return 0;
  }
  HZN32MID urlMid = MemNewStringMID(url);
  // The id goes in as the type of the body and may come back changed, so it is tested again below
  // and the entry records the converted type. The body is not released here after this call,
  // unlike on the refusal above.
  HZN32MID converted = ContentConvert(urlMid, headers, body, &id);
  if (converted == kNoMID || id == 0 || (ContentTypeGetClass(id) & 0x02) != 0) {
    HZN32MemDecUseCount(converted);
    HZN32MemDecUseCount(urlMid);
    return 0;
  }
  CachePutArgs args{};
  args.url = urlMid;
  args.status = 200;
  args.entity = converted;
  args.responseUri = kNoMID;
  args.priority = CachePriorityForUrl(url, nullptr);
  args.lifetime = lifetime;
  args.contentType = id;
  args.charset = charset;
  args.certificates = kNoMID;
  // The entry carries the uses of the URL and the converted document; nothing is released here
  // after the put.
  return CachePutEntry(args) != kNoCacheHandle ? 1 : 0;
}

}  // namespace

void PushCallsInstall() {
  // The current table is copied, changed and installed again, so entries set by other modules
  // survive. The HTTP proxy's table below is treated the same way.
  BrowserNeighbours n = browser_Neighbours();
  n.ProxyTrustsUrl = UrlTrustedByCurrentProxy;
  n.PushContentIndex = PushContentTypeIndex;
  n.PushContentTypeName = [](int row) -> const char* {
    // Row 0 and rows outside the table have no name and give null.
    return row > 0 && row < kPushContentRows ? gPushContentDefinitions[row].mimeType : nullptr;
  };
  n.PushContentRun = [](int row, HZN32MID headers, HZN32MID body, const uint8_t* origin) {
    if (row < 0 || row >= kPushContentRows || gPushContentDefinitions[row].handler == nullptr) {
      BrowserAssertFailed(52004, __LINE__, "def && def->process");
      // A handler would have taken over the body, so it has to be released here when none runs.
      HZN32MemDecUseCount(body);
      return 0;
    }
    return gPushContentDefinitions[row].handler(headers, body, origin);
  };
  n.PushCacheStore = PushCacheStoreEntry;
  n.PushCompileText = [](HZN32MID document) { return MarkupCompileText(0, document) == 0 ? 0 : 1; };
  n.PushInit = SlModuleInit;
  n.PushStop = SlModuleStop;
  n.PushSessionPending = RequestPushCount;
  n.PushSessionStartAt = PushSessionStartAt;
  browser_InstallNeighbours(n);
  HttpProxyNeighbours h = HttpProxyGetNeighbours();
  h.PushSessionsActive = PushSessionsActive;
  h.PushServerListen = PushServerListen;
  HttpProxyInstallNeighbours(h);
}

// ---- Push sessions ----

void PushSessionOpen(PushSession* session) {
  // The caller sets session->proxy beforehand, since the credentials are looked up on it. The
  // session must not be on the list already, as linking it twice could close the list into a loop.
  if (session == nullptr) return;
  session->state = 1;
  session->timer = 0;
  HZN32MID credentials = kNoMID;
  // Only whether the parameter is set matters, so its value is released straight away.
  session->proxyCredentials = IProxyGetParamMID(session->proxy, 13, &credentials) != 0 && credentials != kNoMID;
  HZN32MemDecUseCount(credentials);
  Check(session->state == 1, __LINE__, "state == 1");
  session->timer = TimerSet(kPushSessionMs, PushSessionTimerExpired, 0);
  session->next = gPushSessions;
  gPushSessions = session;
}

// Restarts the session's remaining time and moves it to state 2. A delay of 0 ends the session at
// once, and a closed session is left alone.
void PushSessionSetTimer(PushSession* session, uint32_t delayMs) {
  if (session == nullptr || session->state == 0) return;
  // The old timer is cancelled so that it cannot end the session before the new delay is over.
  if (session->timer != 0) TimerCancel(session->timer);
  session->timer = 0;
  if (delayMs == 0) {
    PushSessionEnd(session);
    return;
  }
  session->timer = TimerSet(delayMs, PushSessionTimerExpired, 0);
  session->state = 2;
}

int PushSessionsActive() {
  for (PushSession* s = gPushSessions; s != nullptr; s = s->next) {
    if (s->state != 0) return 1;
  }
  return 0;
}

void PushSessionsEndAll() {
  while (gPushSessions != nullptr) {
    PushSession* s = gPushSessions;
    // PushSessionEnd returns at once for state 0 and would leave the entry at the head, so the
    // loop would never finish; such an entry is unlinked here instead.
    if (s->state == 0) {
      gPushSessions = s->next;
      s->next = nullptr;
      continue;
    }
    PushSessionEnd(s);
  }
}

// Drops the list and blanks the slots without calling ServerClose, unlike PushSessionsEndAll.
void PushSessionsReset() {
  gPushSessions = nullptr;
  for (PushSession& s : gStartSessions) {
    if (s.timer != 0) TimerCancel(s.timer);
    // Saved first, because the assignment that blanks the slot would lose the only pointer to the
    // use being released.
    IProxy* proxy = s.proxy;
    s = PushSession{};
    IProxyDecRefCnt(proxy);
  }
}

void PushServerListen(IProxy* proxy) {
  uint32_t address = 0;
  uint16_t port = 0;
  // A lookup that succeeds with address 0 counts as a failure too.
  bool listening = gPushNeighbours.ResolveHost(proxy, &address, &port) != 0 && address != 0;
  if (listening) gPushNeighbours.ServerListen(address, port);
  // The push start waiting on the proxy ends: its session is open, or the
  // proxy gave no address to listen on.
  HZN32MID waiting = gPushNeighbours.WaitingPush(proxy);
  // Comes after ServerListen, so the server has been told to listen before PushStartStatus hears
  // that the session is open.
  if (waiting != kNoMID) gPushNeighbours.Complete(waiting, listening ? kPushStartOpened : kStatusNoAddress);
}

PushSession* PushSessionsHead() { return gPushSessions; }

}  // namespace reqman
