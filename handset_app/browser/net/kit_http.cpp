#include "handset_app/browser/net/kit_http.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/net/cert_store.h"
#include "handset_app/browser/net/http_proxy.h"
#include "handset_app/browser/net/kit_sockets.h"
#include "handset_app/browser/net/request_defaults.h"
#include "handset_app/browser/net/request_manager.h"
#include "platform/browserkit/http_client.h"

namespace reqman {

namespace {

// A refused certificate fails the request with the status naming the fault;
// any other failure keeps the socket's status.
uint32_t SockFailStatus(SockHandle sock) {
  const uint32_t cert = SockCertError(sock);
  return cert != 0 ? CertRequestStatus(cert) : SockGetError(sock);
}

enum class Phase { kTunnel, kTls, kBusy, kIdle };

struct Conn {
  uint32_t id = 0;
  SockHandle sock = kNoSock;
  IProxy* proxy = nullptr;
  uint32_t address = 0;
  uint16_t port = 0;
  bool secure = false;
  std::string tlsHost;  // the origin a secure connection is for
  Phase phase = Phase::kBusy;
  HZN32MID action = kNoMID;  // one use held while it runs
  std::string out;           // bytes not written yet
  std::string request;       // the request, sent once the tunnel or TLS is up
  std::string pending;       // body bytes not taken yet
  std::string method;
  std::unique_ptr<HttpResponseReader> reader;
  bool started = false;
  bool reused = false;
  bool gotBytes = false;
};

struct Waiting {
  IProxy* proxy;
  HZN32MID action;
};

std::vector<std::unique_ptr<Conn>> gConns;
std::vector<Waiting> gWaiting;
uint32_t gNextId = 1;

const char* TextOf(HZN32MID mid) { return mid == kNoMID ? "" : static_cast<const char*>(HZN32GetMIDData(mid)); }

Conn* ById(uint32_t id) {
  for (auto& c : gConns) {
    if (c->id == id) return c.get();
  }
  return nullptr;
}

Conn* BySock(SockHandle sock) {
  for (auto& c : gConns) {
    if (c->sock == sock) return c.get();
  }
  return nullptr;
}

void Drop(uint32_t id, bool closeSocket) {
  for (auto it = gConns.begin(); it != gConns.end(); ++it) {
    if ((*it)->id != id) continue;
    std::unique_ptr<Conn> c = std::move(*it);
    gConns.erase(it);
    if (closeSocket && c->sock != kNoSock) SockClose(c->sock, 1);
    return;
  }
}

// The status of a route whose far end did not answer: the provisioned
// proxy, or the server of a direct route.
uint32_t NoAnswerStatus(IProxy* proxy) {
  const HttpProxy* p = AsHttpProxy(proxy);
  return p != nullptr && (p->fFlags & kHttpDirect) == 0 ? kStatusProxyUnreachable : kStatusServerNotResponding;
}

// The transaction's end without a response: the request manager completes
// the action with the status.
void Fail(HZN32MID action, uint32_t status) {
  ActionComplete(action, status);
  ActionDecUseCount(action);
}

// Walks a kit header list: name, zero, value, zero, then a final zero.
HttpHeaderList HeadersOf(HZN32MID list) {
  HttpHeaderList out;
  if (list == kNoMID) return out;
  const char* p = static_cast<const char*>(HZN32GetMIDData(list));
  const char* end = p + HZN32GetMIDSize(list);
  while (p < end && *p != '\0') {
    const char* name = p;
    const size_t n = strnlen(name, static_cast<size_t>(end - name));
    if (name + n >= end) break;
    const char* value = name + n + 1;
    const size_t v = strnlen(value, static_cast<size_t>(end - value));
    if (value + v >= end) break;
    out.emplace_back(std::string(name, n), std::string(value, v));
    p = value + v + 1;
  }
  return out;
}

std::string BodyOf(HZN32MID action) {
  const Action* a = ActionRec(action);
  std::string body;
  if (a->request.bodyMID != kNoMID) {
    body.assign(static_cast<const char*>(HZN32GetMIDData(a->request.bodyMID)), HZN32GetMIDSize(a->request.bodyMID));
  } else if (a->request.entityRead != nullptr) {
    const EntityReadFn read = a->request.entityRead;
    char buffer[4096];
    for (uint32_t at = 0;;) {
      const int32_t n = read(action, buffer, at, sizeof buffer);
      if (n <= 0) break;
      body.append(buffer, static_cast<size_t>(n));
      at += static_cast<uint32_t>(n);
    }
  }
  return body;
}

// The request's bytes for the route; empty when the request cannot be
// framed.
bool BuildRequest(IProxy* proxy, HZN32MID action, const UrlParts& url, std::string* bytes, std::string* method) {
  const Action* a = ActionRec(action);
  const int type = a->request.requestType;
  HttpClientRequest r;
  r.method = type >= 0 && type < 5 ? gRequestTypeNames[type] : "GET";
  const bool defaultPort = url.port == 0 || url.port == (url.scheme == "https" ? 443 : 80);
  r.host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  if (!defaultPort) r.host += ":" + std::to_string(url.port);
  const HttpProxy* p = AsHttpProxy(proxy);
  const bool viaProxy = p != nullptr && (p->fFlags & kHttpDirect) == 0;
  r.target = viaProxy && url.scheme == "http" ? url.scheme + "://" + r.host + url.target : url.target;
  for (auto& h : HeadersOf(a->request.headerMID)) {
    if (strcasecmp(h.first.c_str(), "Host") == 0 || strcasecmp(h.first.c_str(), "Content-Length") == 0) continue;
    r.headers.push_back(h);
  }
  // The default headers the request does not set itself.
  const HZN32MID defaults = ReqDefaultHeaders();
  for (auto& h : HeadersOf(defaults)) {
    bool present = false;
    for (const auto& own : r.headers) present = present || strcasecmp(own.first.c_str(), h.first.c_str()) == 0;
    if (!present) r.headers.push_back(h);
  }
  HeaderListFree(defaults);
  r.body = BodyOf(action);
  *method = r.method;
  *bytes = HttpRequestBytes(r);
  return !bytes->empty();
}

void Flush(Conn* c) {
  while (!c->out.empty()) {
    const int32_t n = SockWrite(c->sock, c->out.data(), static_cast<int32_t>(c->out.size()));
    if (n <= 0) return;
    c->out.erase(0, static_cast<size_t>(n));
  }
}

void SendRequest(Conn* c) {
  c->phase = Phase::kBusy;
  c->reader = std::make_unique<HttpResponseReader>(c->method);
  c->started = false;
  c->gotBytes = false;
  c->pending.clear();
  c->out += c->request;
  c->request.clear();
  Flush(c);
}

void OnSocket(SockHandle sock, uint16_t note, CertListHandle certs);
void Launch(IProxy* proxy, HZN32MID action, bool fresh);

// Hands what the reader holds to the request manager; false when the
// connection is gone.
bool Deliver(uint32_t id) {
  Conn* c = ById(id);
  if (c == nullptr || c->action == kNoMID) return c != nullptr;
  const HZN32MID action = c->action;
  HttpResponseReader& reader = *c->reader;
  if (reader.state() == HttpResponseReader::State::kFailed) {
    c->action = kNoMID;
    Drop(id, true);
    Fail(action, kStatusBadResponse);
    return false;
  }
  if (reader.state() == HttpResponseReader::State::kHeaders) return true;
  if (c->phase == Phase::kTunnel) {
    if (reader.state() != HttpResponseReader::State::kDone) return true;
    const int status = reader.status();
    if (status < 200 || status > 299 || SockTlsStart(c->sock, c->tlsHost) == 0) {
      c->action = kNoMID;
      Drop(id, true);
      Fail(action, status >= 300 ? static_cast<uint32_t>(status) : kStatusConnectFailed);
      return false;
    }
    c->phase = Phase::kTls;
    return true;
  }
  if (!c->started) {
    c->started = true;
    HZN32MID list = HeaderListNew();
    for (const auto& h : reader.headers()) list = HeaderListSet(list, h.first.c_str(), h.second.c_str());
    int32_t length = -1;
    if (const std::string* cl = reader.Header("Content-Length")) length = static_cast<int32_t>(std::atol(cl->c_str()));
    ActionResponseStart(action, static_cast<uint32_t>(reader.status()), list, length);
    HeaderListFree(list);
    c = ById(id);
    if (c == nullptr || c->action != action) return c != nullptr;
  }
  c->pending += c->reader->TakeBody();
  const bool last = c->reader->state() == HttpResponseReader::State::kDone;
  // A whole-body action takes its body with the last piece; a stream takes
  // pieces as they come (one it leaves is offered again with more).
  if (!last && (ActionRec(action)->stream == nullptr || c->pending.empty())) return true;
  std::string bytes;
  bytes.swap(c->pending);
  bool keep = false;
  if (last) {
    keep = c->reader->KeepAlive() && c->reader->Leftover().empty();
    c->action = kNoMID;
    if (keep) {
      c->phase = Phase::kIdle;
    } else {
      Drop(id, true);
    }
  }
  HZN32MID piece = kNoMID;
  if (!bytes.empty()) {
    piece = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 1);
    if (piece == kNoMID) {
      if (!last) {
        c->action = kNoMID;
        Drop(id, true);
      }
      Fail(action, kStatusBadResponse);
      return false;
    }
    std::memcpy(HZN32GetMIDData(piece), bytes.data(), bytes.size());
  }
  int consumed = 0;
  ActionResponseData(action, piece, static_cast<uint32_t>(bytes.size()), last ? kDataLast : 0, &consumed);
  if (consumed == 0 && piece != kNoMID) HZN32MemDecUseCount(piece);
  if (last) {
    ActionDecUseCount(action);
    return keep;
  }
  c = ById(id);
  if (c == nullptr) return false;
  if (consumed == 0 && c->action == action) c->pending.insert(0, bytes);
  return true;
}

void Readable(uint32_t id) {
  char buffer[16384];
  for (;;) {
    Conn* c = ById(id);
    if (c == nullptr) return;
    const int32_t n = SockRead(c->sock, buffer, sizeof buffer);
    if (n <= 0) return;
    if (c->phase == Phase::kIdle || c->reader == nullptr) {
      // Bytes nobody asked for: the connection is not reusable.
      Drop(id, true);
      return;
    }
    c->gotBytes = true;
    c->reader->Feed(buffer, static_cast<size_t>(n));
    if (!Deliver(id)) return;
  }
}

void Closed(uint32_t id) {
  Conn* c = ById(id);
  if (c == nullptr) return;
  const HZN32MID action = c->action;
  IProxy* proxy = c->proxy;
  if (action == kNoMID) {
    Drop(id, true);
    return;
  }
  if (c->reused && !c->gotBytes && c->phase == Phase::kBusy) {
    // A kept connection the server had closed: once more on a new one.
    c->action = kNoMID;
    Drop(id, true);
    Launch(proxy, action, true);
    return;
  }
  if (c->phase == Phase::kBusy && c->reader != nullptr && c->reader->state() != HttpResponseReader::State::kDone) {
    c->reader->Close();
    if (c->reader->state() == HttpResponseReader::State::kDone) {
      Deliver(id);
      Drop(id, true);
      return;
    }
  }
  uint32_t status = SockFailStatus(c->sock);
  if (status == 0 || Status2xx(status)) {
    status = c->started || c->gotBytes ? kStatusBadResponse : NoAnswerStatus(proxy);
  }
  c->action = kNoMID;
  Drop(id, true);
  Fail(action, status);
}

void OnSocket(SockHandle sock, uint16_t note, CertListHandle) {
  Conn* c = BySock(sock);
  if (c == nullptr) return;
  const uint32_t id = c->id;
  switch (note) {
    case kSockWritable:
      if (c->phase == Phase::kTls) {
        if (SockGetTlsState(sock) == SockTlsState::kEstablished) SendRequest(c);
      } else {
        Flush(c);
      }
      break;
    case kSockReadable:
      Readable(id);
      break;
    case kSockClosed:
      Closed(id);
      break;
    case kSockRelease:
      if (c->action == kNoMID) {
        c->sock = kNoSock;
        Drop(id, false);
      }
      break;
    default:
      break;
  }
}

void Launch(IProxy* proxy, HZN32MID action, bool fresh) {
  HttpProxy* p = AsHttpProxy(proxy);
  UrlParts url;
  if (p == nullptr || !UrlSplit(TextOf(ActionRec(action)->request.urlMID), &url)) {
    Fail(action, kStatusBadUrl);
    return;
  }
  std::string request, method;
  if (!BuildRequest(proxy, action, url, &request, &method)) {
    Fail(action, kStatusBadUrl);
    return;
  }
  p = AsHttpProxy(proxy);
  const bool direct = (p->fFlags & kHttpDirect) != 0;
  const bool secure = url.scheme == "https";
  const uint32_t address = p->address.address;
  const uint16_t port = direct ? p->address.port : secure ? p->address.connectPort : p->address.port;
  const uint16_t urlPort = url.port != 0 ? url.port : (secure ? 443 : 80);
  const std::string origin = url.host + ":" + std::to_string(urlPort);
  if (!fresh) {
    for (auto& c : gConns) {
      if (c->phase != Phase::kIdle || c->proxy != proxy || c->address != address || c->port != port ||
          c->secure != secure || (secure && c->tlsHost + ":" + std::to_string(urlPort) != origin)) {
        continue;
      }
      c->action = action;
      c->reused = true;
      c->method = method;
      c->request = request;
      SendRequest(c.get());
      return;
    }
  }
  const SockHandle sock = SockTcpOpen(address, p->fBearer, 0, port, OnSocket);
  if (sock == kNoSock) {
    Fail(action, NoAnswerStatus(proxy));
    return;
  }
  auto conn = std::make_unique<Conn>();
  Conn* c = conn.get();
  c->id = gNextId++;
  c->sock = sock;
  c->proxy = proxy;
  c->address = address;
  c->port = port;
  c->secure = secure;
  c->tlsHost = url.host;
  c->action = action;
  c->method = method;
  c->request = request;
  gConns.push_back(std::move(conn));
  if (secure && !direct) {
    // A tunnel through the proxy to the origin, then TLS inside it.
    HttpClientRequest connect;
    connect.method = "CONNECT";
    connect.target = origin;
    connect.host = origin;
    c->phase = Phase::kTunnel;
    c->reader = std::make_unique<HttpResponseReader>("CONNECT");
    c->out = HttpRequestBytes(connect);
    Flush(c);
  } else if (secure) {
    c->phase = Phase::kTls;
    if (SockTlsStart(sock, url.host) == 0) {
      const uint32_t id = c->id;
      uint32_t status = SockFailStatus(sock);
      c->action = kNoMID;
      Drop(id, true);
      Fail(action, status != 0 ? status : kStatusConnectFailed);
    }
  } else {
    SendRequest(c);
  }
}

}  // namespace

bool UrlSplit(const char* text, UrlParts* parts) {
  if (text == nullptr) return false;
  std::string url(text);
  const size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  UrlParts out;
  out.scheme = url.substr(0, colon);
  std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(), [](unsigned char ch) {
    return static_cast<char>(std::tolower(ch));
  });
  if (out.scheme != "http" && out.scheme != "https") return false;
  std::string rest = url.substr(colon + 3);
  rest = rest.substr(0, rest.find('#'));
  const size_t slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  out.target = slash == std::string::npos ? "/" : rest.substr(slash);
  if (out.target[0] == '?') out.target = "/" + out.target;
  if (authority.find('@') != std::string::npos) authority = authority.substr(authority.rfind('@') + 1);
  std::string port;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    out.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      port = authority.substr(close + 2);
    }
  } else {
    const size_t c = authority.find(':');
    out.host = authority.substr(0, c);
    if (c != std::string::npos) port = authority.substr(c + 1);
  }
  if (out.host.empty()) return false;
  if (!port.empty()) {
    uint32_t value = 0;
    for (char ch : port) {
      if (ch < '0' || ch > '9') return false;
      value = value * 10 + static_cast<uint32_t>(ch - '0');
      if (value > 65535) return false;
    }
    if (value == 0) return false;
    out.port = static_cast<uint16_t>(value);
  }
  *parts = out;
  return true;
}

int KitHttpAccept(IProxy*, HZN32MID) { return 1; }

void KitHttpStart(IProxy* proxy, HZN32MID action) {
  ActionIncUseCount(action);
  ProxyAddress address{};
  const int r = HttpProxyResolveHost(proxy, &address);
  if (r == 3) {
    gWaiting.push_back({proxy, action});
    return;
  }
  if (r == 4) {
    Fail(action, kStatusNoAddress);
    return;
  }
  Launch(proxy, action, false);
}

void KitHttpAbort(HZN32MID action) {
  for (auto it = gWaiting.begin(); it != gWaiting.end(); ++it) {
    if (it->action == action) {
      gWaiting.erase(it);
      ActionDecUseCount(action);
      return;
    }
  }
  for (auto& c : gConns) {
    if (c->action != action) continue;
    c->action = kNoMID;
    Drop(c->id, true);
    ActionDecUseCount(action);
    return;
  }
}

int KitHttpConnected(IProxy* proxy) {
  for (auto& c : gConns) {
    if (c->proxy == proxy && (c->phase == Phase::kIdle || c->phase == Phase::kBusy)) return 1;
  }
  return 0;
}

void KitHttpCloseProxy(IProxy* proxy) {
  std::vector<HZN32MID> ended;
  for (auto it = gConns.begin(); it != gConns.end();) {
    if ((*it)->proxy != proxy) {
      ++it;
      continue;
    }
    if ((*it)->action != kNoMID) ended.push_back((*it)->action);
    if ((*it)->sock != kNoSock) SockClose((*it)->sock, 1);
    it = gConns.erase(it);
  }
  for (auto it = gWaiting.begin(); it != gWaiting.end();) {
    if (it->proxy == proxy) {
      ended.push_back(it->action);
      it = gWaiting.erase(it);
    } else {
      ++it;
    }
  }
  for (HZN32MID action : ended) Fail(action, kStatusConnectFailed);
}

int KitHttpConflict(IProxy* proxy) {
  bool busy = false, other = false, any = false;
  for (auto& c : gConns) {
    if (c->proxy != proxy) continue;
    any = true;
    if (c->phase == Phase::kBusy) busy = true;
    if (c->phase == Phase::kTunnel || c->phase == Phase::kTls) other = true;
  }
  if (!any) return 0;
  if (busy) return 1;
  if (other) return 3;
  for (auto it = gConns.begin(); it != gConns.end();) {
    if ((*it)->proxy == proxy && (*it)->phase == Phase::kIdle) {
      SockClose((*it)->sock, 1);
      it = gConns.erase(it);
    } else {
      ++it;
    }
  }
  return 2;
}

void KitHttpLookupDone(IProxy* proxy) {
  std::vector<HZN32MID> ready;
  for (auto it = gWaiting.begin(); it != gWaiting.end();) {
    if (it->proxy == proxy) {
      ready.push_back(it->action);
      it = gWaiting.erase(it);
    } else {
      ++it;
    }
  }
  for (HZN32MID action : ready) {
    ProxyAddress address{};
    if (HttpProxyResolveHost(proxy, &address) == 1 && address.address != 0) {
      Launch(proxy, action, false);
    } else {
      Fail(action, kStatusNoAddress);
    }
  }
}

size_t KitHttpConnectionCount() { return gConns.size(); }

size_t KitHttpOpenCount() {
  size_t n = gWaiting.size();
  for (auto& c : gConns) n += c->action != kNoMID ? 1 : 0;
  return n;
}

void KitHttpShutdown() {
  for (auto& c : gConns) {
    if (c->sock != kNoSock) SockClose(c->sock, 1);
    if (c->action != kNoMID) ActionDecUseCount(c->action);
  }
  gConns.clear();
  for (auto& w : gWaiting) ActionDecUseCount(w.action);
  gWaiting.clear();
}

}  // namespace reqman
