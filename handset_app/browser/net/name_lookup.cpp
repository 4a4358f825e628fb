/*
 * Answers host name queries from one linked queue, each query in its caller's own record.
 * DnsQueryStart appends a query and DnsQueryRun tries it at once; a query the resolver cannot take
 * stays queued with submitted at 0. DnsQueryResult brings in late answers. A queued query ends in
 * DnsQueryComplete, which unlinks it, runs the next waiting one and then calls the callback, so
 * the callback can run before DnsQueryStart returns.
 */
#include "handset_app/browser/net/name_lookup.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>
#include <string>

#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/net/proxy_select.h"

namespace reqman {
namespace {

DnsQuery* gHead = nullptr;

// Control comes back to the caller if BrowserAssertFailed returns, so conditions that would
// corrupt the queue are tested again after the check.
void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleNameLookup, line, what);
}

const char* Host(const DnsQuery* q) {
  return q->fHostname == kNoMID ? "" : static_cast<const char*>(HZN32GetMIDData(q->fHostname));
}

// A dotted IPv4 literal, first octet highest.
bool NumericAddress(const std::string& text, uint32_t* out) {
  in_addr a{};
  if (text.empty() || inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  *out = ntohl(a.s_addr);
  return true;
}

// Compares addresses and never reads through q, so a null or finished query simply gives false.
bool Queued(const DnsQuery* q) {
  for (DnsQuery* p = gHead; p != nullptr; p = p->fNext) {
    if (p == q) return true;
  }
  return false;
}

// The addresses of "net:dns.<label>": numbers separated by commas and white
// space; any other character ends the list.
int FromSettings(DnsQuery* q, const char* host) {
  const char* dot = std::strchr(host, '.');
  int label = static_cast<int>(dot != nullptr ? dot - host : static_cast<long>(std::strlen(host)));
  const std::string first(host, static_cast<size_t>(label));
  HZN32MID value = StoreKeyGet(kNoMID, "net:dns.%s", first.c_str());
  if (value == kNoMID) return kDnsFail;
  std::string list(static_cast<const char*>(HZN32GetMIDData(value)), HZN32GetMIDSize(value));
  HZN32MemDecUseCount(value);
  list = list.substr(0, list.find('\0'));
  uint8_t room = q->fNumAddrs;
  uint8_t found = 0;
  size_t i = 0;
  while (i < list.size() && found < room) {
    while (i < list.size() && (list[i] == ',' || std::isspace(static_cast<unsigned char>(list[i])) != 0)) ++i;
    size_t start = i;
    while (i < list.size() && (std::isdigit(static_cast<unsigned char>(list[i])) != 0 || list[i] == '.')) ++i;
    // Without this exit a character such as a letter would leave i where it is and the loop would
    // not end.
    if (i == start) break;
    uint32_t address = 0;
    if (NumericAddress(list.substr(start, i - start), &address)) q->fAddrs[found++] = address;
  }
  q->fNumAddrs = found;
  return found != 0 ? kDnsSuccess : kDnsFail;
}

}  // namespace


DnsQuery* DnsQueueHead() { return gHead; }

int DnsQueryStart(DnsQuery* query) {
  Check(query != nullptr && query->fHostname != kNoMID && query->fCallback != nullptr, __LINE__,
        "query, host and callback set");
  if (query == nullptr) return kDnsFail;
  Check(query->fNumAddrs >= 1, __LINE__, "fNumAddrs >= 1");
  Check(!Queued(query), __LINE__, "query not queued");
  // Appending a queued record again would clear its fNext, dropping those behind it, and then link
  // it to itself.
  if (Queued(query)) return kDnsFail;
  query->fNext = nullptr;
  query->submitted = 0;
  DnsQuery** tail = &gHead;
  while (*tail != nullptr) tail = &(*tail)->fNext;
  *tail = query;
  return DnsQueryRun(query);
}

int DnsQueryRun(DnsQuery* q) {
  q->state = kDnsRunning;
  const char* host = Host(q);
  int code = kDnsFail;
  uint32_t address = 0;
  if (q->fNumAddrs == 0) q->fNumAddrs = 1;
  if (NumericAddress(host, &address)) {
    q->fAddrs[0] = address;
    q->fNumAddrs = 1;
    code = kDnsSuccess;
  } else if (ProxyIsDeviceManagementHost(host) != 0) {
    code = FromSettings(q, host);
  } else {
    // The resolver gets a copy of the room, so fNumAddrs still holds the limit for a later run or
    // for DnsQueryResult.
    int count = q->fNumAddrs;
    int r = browser_DevOps().DevDnsResolveHostname(host, q->bearer, &q->requestId, q->fAddrs, &count);
    switch (r) {
      case 0:
        q->fNumAddrs = 0;
        code = kDnsFail;
        break;
      case 1:
        q->submitted = 0;
        // A waiting query is retried when another one completes, so alone in the queue it would
        // have nothing to wake it.
        Check(gHead != q || q->fNext != nullptr, __LINE__, "busy with another query queued");
        return r;
      case 2:
        q->submitted = 1;
        return r;
      case 3:
        // With room for 2, a count of 5 becomes 2 and a count of -1 becomes 0, which is a failure.
        q->fNumAddrs = static_cast<uint8_t>(count < 0 ? 0 : (count > q->fNumAddrs ? q->fNumAddrs : count));
        code = q->fNumAddrs != 0 ? kDnsSuccess : kDnsFail;
        break;
      default:
        Check(false, __LINE__, "resolver answer 0 to 3");
        q->fNumAddrs = 0;
        code = kDnsFail;
        break;
    }
  }
  if (code == kDnsFail) q->fNumAddrs = 0;
  // The callback may release the record, so nothing of q is read after this call.
  DnsQueryComplete(q, code);
  return code;
}

void DnsQueryComplete(DnsQuery* query, int code) {
  Check(code == kDnsSuccess || code == kDnsFail || code == kDnsCancel, __LINE__, "known result code");
  DnsQuery** link = &gHead;
  while (*link != nullptr && *link != query) link = &(*link)->fNext;
  Check(*link == query, __LINE__, "query queued");
  if (*link == query) *link = query->fNext;
  query->fNext = nullptr;
  query->submitted = 0;
  for (DnsQuery* p = gHead; p != nullptr; p = p->fNext) {
    if (p->submitted == 0) {
      // One run is enough: if p finishes at once, its own completion starts the next. The list may
      // have changed by then, so p->fNext must not be followed.
      DnsQueryRun(p);
      break;
    }
  }
  // The query is already out of the list here, so its callback may queue or release it.
  if (code != kDnsCancel) query->fCallback(query, code == kDnsSuccess ? 1 : 0);
}

void DnsQueryCancel(DnsQuery* query) {
  if (query == nullptr || !Queued(query)) return;
  if (query->submitted != 0) browser_DevOps().DevDnsCancelResolve(query->requestId);
  query->state = kDnsIdle;
  DnsQueryComplete(query, kDnsCancel);
}

void DnsQueryResult(int32_t requestId, const uint32_t* addresses, int count) {
  // The callback can run while this lock is held; the recursive mutex lets it enter locked code
  // again on the same thread.
  std::lock_guard<std::recursive_mutex> lock(KitLock());
  DnsQuery* q = gHead;
  while (q != nullptr && !(q->submitted != 0 && q->requestId == requestId)) q = q->fNext;
  Check(q != nullptr, __LINE__, "received result for unknown query");
  if (q == nullptr) return;
  int room = q->fNumAddrs;
  int n = addresses == nullptr || count < 0 ? 0 : (count < room ? count : room);
  for (int i = 0; i < n; ++i) q->fAddrs[i] = addresses[i];
  q->fNumAddrs = static_cast<uint8_t>(n);
  DnsQueryComplete(q, n != 0 ? kDnsSuccess : kDnsFail);
}

}  // namespace reqman
