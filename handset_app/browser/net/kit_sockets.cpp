/*
 * Keeps one heap record per device socket, turns porting-layer socket events into owner callbacks,
 * and puts a TLS session between owner and device once one is started. Events arrive with a device
 * id in SockHandleEvent, which finds the record and either passes the event straight on or first
 * drives the handshake or tries to decrypt; owners address sockets by handle instead. A closed
 * record stays in the list, marked dead, until its posted release event comes back. The NAP
 * transaction table shares the same layer state, and a lost bearer runs through both.
 */
#include "handset_app/browser/net/kit_sockets.h"

#include <list>
#include <memory>

#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"

namespace {

// The module number of the socket layer in its assertion reports.
constexpr int32_t kSockModule = 1107;

// A record is closed once the peer or the bearer has ended it and dead once the owner has called
// SockClose; a closed record is still live and still needs that call. The two ready flags matter
// only under TLS: the transport callbacks clear them when they try a direction, and after the
// handshake readReady means the owner was told of data it has not read yet.
struct SocketCB {
  SockHandle handle = kNoSock;
  int16_t dev = -1;
  SockNotify notify = nullptr;
  uint32_t status = 0;
  uint16_t bearer = 0;
  uint16_t remotePort = 0;
  std::unique_ptr<TlsSession> ssl;
  SockTlsState tlsState = SockTlsState::kNone;
  CertListHandle certs = nullptr;
  bool readReady = false;
  bool writeReady = false;
  bool closed = false;
  bool certsFetched = false;
  // Set at the first failed device read and never cleared. DevRead answers -1 both for a failure
  // and for an empty socket, so this flag is what lets EstablishedEvent tell a transport failure
  // from a TLS one.
  bool readFailed = false;
  bool dead = false;
  uint32_t uses = 1;  // the list's, plus one while a TLS event is handled
};

struct NapEntry {
  NapListener listener = nullptr;
  uint16_t code = 0;
  bool persistent = false;
  bool used = false;
};

// The kit's event post for the socket events (never keys).
int PostKitEvent(uint16_t eventClass, uint32_t code, int) { return EventPostEx(static_cast<int16_t>(eventClass), code, 1); }

struct Layer {
  bool started = false;
  SockEventPoster poster = PostKitEvent;
  // In list order: a new record goes after the first dead one of its id,
  // else at the front, so that lookups by id find the dead one first.
  std::list<std::unique_ptr<SocketCB>> sockets;
  // SockInit leaves this counter alone, so a handle kept from before a restart matches no new
  // record unless the counter has wrapped.
  SockHandle nextHandle = 1;
  NapEntry naps[kNapTransactions];
};
Layer& L() {
  static Layer layer;
  return layer;
}

void Assert(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kSockModule, line, what);
}

SocketCB* ByHandle(SockHandle h) {
  for (auto& s : L().sockets) {
    if (s->handle == h) return s.get();
  }
  return nullptr;
}
SocketCB* ByDev(int32_t dev) {
  for (auto& s : L().sockets) {
    if (s->dev == dev) return s.get();
  }
  return nullptr;
}

// The first cause sticks: a 3 from a failed handshake is not replaced by the 1 that a later
// network loss would set.
void SetStatus(SocketCB* s, uint32_t status) {
  if (s->status == 0) s->status = status;
}

// Matches by pointer rather than by device id, because a dead and a live record can hold the same
// id at once.
void Free(SocketCB* s) {
  auto& list = L().sockets;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == s) {
      list.erase(it);
      return;
    }
  }
}

// The owner may call SockClose inside the callback, which destroys the session and marks the
// record dead. All state is therefore settled before the call, and the callers leave the record
// alone after it.
void Notify(SocketCB* s, uint16_t notification) {
  // The peer list is taken at the first notification only. The flag, not the handle's value,
  // remembers this, and SockClose uses it to release what was added here.
  if (s->ssl != nullptr && !s->certsFetched) {
    s->certs = CertStoreAdd(CertListFromSession(*s->ssl));
    s->certsFetched = true;
  }
  if (notification == kSockClosed) s->closed = true;
  if (s->notify != nullptr) s->notify(s->handle, notification, s->ssl != nullptr ? s->certs : nullptr);
}

// The TLS transport: the device socket of the record.
int32_t DevRead(void* user, void* buffer, int32_t size) {
  auto* s = static_cast<SocketCB*>(user);
  // Trying the read uses up the readiness whatever comes back; HandshakeEvent watches this to see
  // whether a step touched the read side.
  s->readReady = false;
  const int32_t n = browser_DevOps().DevSocketRead(s->dev, buffer, size);
  if (n < 0) {
    s->readFailed = true;
    return -1;
  }
  // The porting call answers 0 both while nothing has come and at the
  // peer's close, which it also tells as an event: only that ends the
  // stream.
  if (n == 0 && !s->closed) return -1;
  return n;
}
int32_t DevWrite(void* user, const void* data, int32_t length) {
  auto* s = static_cast<SocketCB*>(user);
  s->writeReady = false;
  // A closed record answers -2 without touching the device, while a device result of 0 or below
  // becomes -1.
  if (s->closed) return -2;
  const int32_t n = browser_DevOps().DevSocketWrite(s->dev, data, length);
  return n > 0 ? n : -1;
}

// Both directions are first assumed ready and the handshake is stepped until it ends or stops
// making a difference. If a readable event's first step only tries to read, readReady falls while
// writeReady stays, so it steps again; the second step changes neither flag and the loop ends.
void HandshakeEvent(SocketCB* s, uint16_t eventClass) {
  const bool byRead = eventClass == kSockReadable;
  const bool otherBefore = byRead ? s->writeReady : s->readReady;
  s->readReady = s->writeReady = true;
  TlsStep step;
  for (;;) {
    const bool r = s->readReady, w = s->writeReady;
    step = s->ssl->Handshake();
    if (step != TlsStep::kWant) break;
    const bool changed = r != s->readReady || w != s->writeReady;
    if (!(s->readReady || s->writeReady) || !changed) break;
  }
  if (step == TlsStep::kDone) {
    s->tlsState = SockTlsState::kEstablished;
    s->readReady = s->writeReady = false;
    Notify(s, kSockWritable);
    return;
  }
  if (step == TlsStep::kFailed || step == TlsStep::kClosed) {
    s->tlsState = SockTlsState::kNone;
    if (step == TlsStep::kFailed) SetStatus(s, 3);
    Notify(s, kSockClosed);
    return;
  }
  // Waiting: a readiness the event did not bring and that was not there
  // before is not claimed.
  if (byRead && !otherBefore) s->writeReady = false;
  if (!byRead && !otherBefore) s->readReady = false;
}

// A readable device socket may hold only part of a TLS record, so a one-byte Peek decides whether
// the owner has anything to read. A negative result other than -2, with the peer still open, just
// waits for the next event.
void EstablishedEvent(SocketCB* s, uint16_t eventClass) {
  if (eventClass == kSockReadable) {
    if (s->readReady) return;
    char byte;
    const int32_t n = s->ssl->Peek(&byte, 1);
    if (n > 0) {
      // Set before the callback, because the owner may call SockRead in it and that clears the
      // flag. Set afterwards, it would stay on and the check above would swallow later readable
      // events.
      s->readReady = true;
      Notify(s, kSockReadable);
    } else if (n == 0 || s->ssl->PeerClosed()) {
      s->tlsState = SockTlsState::kNone;
      Notify(s, kSockClosed);
    } else if (n == -2) {
      if (s->readFailed) {
        // No status is recorded and the owner is not told yet: in this state only a closed event
        // is passed on.
        s->tlsState = SockTlsState::kStalled;
      } else {
        s->tlsState = SockTlsState::kNone;
        SetStatus(s, 3);
        Notify(s, kSockClosed);
      }
    }
    return;
  }
  if (eventClass == kSockWritable) {
    s->writeReady = true;
    Notify(s, kSockWritable);
    return;
  }
  Notify(s, eventClass);
}

}  // namespace

void SockInit(SockEventPoster poster) {
  Layer& l = L();
  l.sockets.clear();
  l.poster = poster != nullptr ? poster : PostKitEvent;
  for (NapEntry& e : l.naps) e = NapEntry{};
  l.started = true;
  CertTrustInit();
}

void SockShutdown() {
  Layer& l = L();
  for (auto& s : l.sockets) Assert(s->dead, __LINE__, "socket alive at shutdown");
  // The records go before the certificate trust, so no session outlives it. A release event still
  // queued then finds no record and is ignored.
  l.sockets.clear();
  CertTrustShutdown();
  l.started = false;
}

SockHandle SockTcpOpen(uint32_t address, uint16_t bearer, uint16_t localPort, uint16_t remotePort, SockNotify notify) {
  const BrowserDevOps& dev = browser_DevOps();
  const int b = bearer & 0xFF, nap = bearer >> 8;
  // Announced before the open and balanced on both paths: a failed open ends it below, a
  // successful one leaves that to SockClose.
  dev.DevNapTxnStarted(b, nap, 0);
  const int32_t id = dev.DevSocketTCPOpen(b, nap, address, localPort, remotePort);
  // The record keeps the id as int16_t. An id such as 0x8000 would turn negative there and never
  // match its events, so it is closed at once and refused.
  if (id < 0 || id > 0x7FFF) {
    if (id >= 0) dev.DevSocketClose(id, 1);
    dev.DevNapTxnEnded(b, nap, 0);
    return kNoSock;
  }
  auto s = std::make_unique<SocketCB>();
  s->handle = L().nextHandle++;
  if (L().nextHandle == kNoSock) L().nextHandle = 1;
  s->dev = static_cast<int16_t>(id);
  s->notify = notify;
  s->bearer = bearer;
  s->remotePort = remotePort;
  auto& list = L().sockets;
  auto at = list.begin();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->dev == s->dev) {
      Assert((*it)->dead, __LINE__, "a live socket with the same id");
      at = std::next(it);
      break;
    }
  }
  const SockHandle h = s->handle;
  list.insert(at, std::move(s));
  return h;
}

int SockTlsStart(SockHandle socket, const std::string& host) {
  SocketCB* s = ByHandle(socket);
  if (s == nullptr || s->dead) {
    Assert(false, __LINE__, "TLS start on a dead socket");
    return 0;
  }
  TlsContext* context = CertTlsContext();
  if (context == nullptr) return 0;
  // The session keeps the raw record pointer for its transport callbacks. That holds because
  // records are heap objects that do not move when the list changes.
  auto session = std::make_unique<TlsSession>(*context, host, s->remotePort, TlsTransport{DevRead, DevWrite, s});
  if (!session->ok()) return 0;
  s->tlsState = SockTlsState::kHandshaking;
  s->readReady = s->writeReady = false;
  s->ssl = std::move(session);
  const TlsStep step = s->ssl->Handshake();
  if (step == TlsStep::kFailed || step == TlsStep::kClosed) {
    s->tlsState = SockTlsState::kNone;
    SetStatus(s, 3);
    return 0;
  }
  if (step == TlsStep::kDone) {
    // Done in one step: the owner hears of it as from a socket event.
    s->tlsState = SockTlsState::kEstablished;
    // Posted rather than called, so the owner's callback does not run inside SockTlsStart. The
    // state is already kEstablished, so the event reaches EstablishedEvent.
    L().poster(kSockWritable, static_cast<uint32_t>(s->dev), 0);
  }
  return 1;
}

int32_t SockRead(SockHandle socket, void* buffer, int32_t size) {
  SocketCB* s = ByHandle(socket);
  if (s == nullptr || s->dead) {
    Assert(false, __LINE__, "read on a dead socket");
    return -1;
  }
  if (s->ssl == nullptr) return browser_DevOps().DevSocketRead(s->dev, buffer, size);
  const bool wasReady = s->readReady;
  const int32_t n = s->ssl->Read(buffer, size);
  if (wasReady && n > 0) {
    char byte;
    // More already decrypted or waiting: the owner is called again.
    if (s->ssl->Peek(&byte, 1) > 0) L().poster(kSockReadable, static_cast<uint32_t>(s->dev), 0);
  }
  // Cleared last, after the Peek above: a flag left on would make EstablishedEvent drop the
  // readable event just posted.
  s->readReady = false;
  return n < 0 ? -1 : n;
}

int32_t SockWrite(SockHandle socket, const void* data, int32_t length) {
  SocketCB* s = ByHandle(socket);
  if (s == nullptr || s->dead) {
    Assert(false, __LINE__, "write on a dead socket");
    return -1;
  }
  if (s->ssl == nullptr) return browser_DevOps().DevSocketWrite(s->dev, data, length);
  s->writeReady = false;
  if (s->closed) return -1;
  const int32_t n = s->ssl->Write(data, length);
  return n < 0 ? -1 : n;
}

// The session shuts down first because it writes through the device socket closed further on. The
// record is only marked dead, since event handlers up the stack may still hold it or be walking
// the list; the release event frees it. A second close does nothing.
void SockClose(SockHandle socket, int abort) {
  SocketCB* s = ByHandle(socket);
  if (s == nullptr || s->dead) return;
  if (s->ssl != nullptr) {
    s->ssl->Shutdown();
    s->ssl.reset();
  }
  if (s->certsFetched) CertStoreRelease(s->certs);
  s->certs = nullptr;
  const BrowserDevOps& dev = browser_DevOps();
  dev.DevSocketClose(s->dev, abort);
  s->dead = true;
  L().poster(kSockRelease, static_cast<uint32_t>(s->dev), 0);
  dev.DevNapTxnEnded(s->bearer & 0xFF, s->bearer >> 8, 0);
}

// Ask before SockClose: closing destroys the session, and with it the verification result, leaving
// just the recorded status.
uint32_t SockGetError(SockHandle socket) {
  SocketCB* s = ByHandle(socket);
  if (s == nullptr) return 0;
  if (s->ssl == nullptr) return s->status;
  const uint32_t verified = CertKitStatus(s->ssl->VerifyResult(), s->ssl->NameMismatch());
  return verified == 0 ? s->status : verified;
}

uint32_t SockCertError(SockHandle socket) {
  SocketCB* s = ByHandle(socket);
  if (s == nullptr || s->ssl == nullptr) return 0;
  return CertKitStatus(s->ssl->VerifyResult(), s->ssl->NameMismatch());
}

SockTlsState SockGetTlsState(SockHandle socket) {
  SocketCB* s = ByHandle(socket);
  return s != nullptr ? s->tlsState : SockTlsState::kNone;
}

// Counts dead records too, until their release events arrive.
size_t SockCount() { return L().sockets.size(); }

int SockHandleEvent(uint16_t eventClass, uint32_t code) {
  if (eventClass == kSockBearerLost) {
    const uint16_t bearer = static_cast<uint16_t>(code >> 16);
    for (auto& s : L().sockets) {
      if (s->dead || s->bearer != bearer) continue;
      // The high half of the code is the bearer and the low half the reason: 0x01020003 hits
      // sockets opened with bearer code 0x0102 and gives them status 15.
      SetStatus(s.get(), (code & 0xFFFF) + 12);
      s->closed = true;
      if (s->notify != nullptr) s->notify(s->handle, kSockClosed, nullptr);
    }
    NapNotify(code >> 16, code | 0x80000000u);
    return 1;
  }
  if (eventClass != kSockReadable && eventClass != kSockWritable && eventClass != kSockClosed &&
      eventClass != kSockRelease) {
    return 0;
  }
  SocketCB* s = ByDev(static_cast<int32_t>(code));
  if (s == nullptr) return -1;
  // The id may already belong to a newer live socket, but the dead record is found first, so the
  // release event frees the right one.
  if (s->dead) {
    if (eventClass == kSockRelease) Free(s);
    return -1;
  }
  if (s->ssl == nullptr) {
    if (s->notify != nullptr) s->notify(s->handle, eventClass, nullptr);
    return 1;
  }
  switch (s->tlsState) {
    case SockTlsState::kHandshaking:
      if (eventClass == kSockReadable || eventClass == kSockWritable) {
        HandshakeEvent(s, eventClass);
      } else if (eventClass == kSockClosed) {
        SetStatus(s, 4);
        Notify(s, kSockClosed);
      }
      break;
    case SockTlsState::kEstablished:
      EstablishedEvent(s, eventClass);
      break;
    case SockTlsState::kStalled:
      if (eventClass == kSockClosed) Notify(s, kSockClosed);
      break;
    case SockTlsState::kNone:
      break;
  }
  return 1;
}

int NapTxnStart(NapListener listener, uint16_t bearer) {
  for (NapEntry& e : L().naps) {
    if (e.used) continue;
    e = NapEntry{listener, bearer, false, true};
    browser_DevOps().DevNapTxnStarted(bearer & 0xFF, bearer >> 8, 0);
    return 1;
  }
  Assert(false, __LINE__, "NAP transaction table full");
  return 1;
}

void NapTxnEnd(NapListener listener, uint16_t bearer) {
  for (NapEntry& e : L().naps) {
    if (e.used && e.listener == listener && e.code == bearer) {
      e = NapEntry{};
      browser_DevOps().DevNapTxnEnded(bearer & 0xFF, bearer >> 8, 0);
      return;
    }
  }
  Assert(false, __LINE__, "end of an unknown NAP transaction");
}

// A high byte of 0xFF stands for every NAP of a bearer: 0xFF02 matches an entry with code 0x0102,
// whose listener then receives 0x0102. Code 0xFFFFFFFF matches every entry in use. When no entry
// was cleared, the loss goes to the live sockets instead, whatever their bearer.
void NapNotify(uint32_t code, uint32_t status) {
  bool cleared = false;
  const uint16_t c = static_cast<uint16_t>(code);
  const bool anyNap = (c >> 8) == 0xFF;
  for (NapEntry& e : L().naps) {
    if (!e.used) continue;
    const bool match = code == 0xFFFFFFFFu || e.persistent || c == e.code || (anyNap && (c & 0xFF) == (e.code & 0xFF));
    if (!match) continue;
    const uint32_t passed = anyNap && (e.code >> 8) != 0xFF ? e.code : code;
    // The slot is emptied before the listener runs, so the listener can start a new transaction in
    // it. It must not call NapTxnEnd for the one being reported, which is no longer in the table.
    const NapEntry entry = e;
    if (!entry.persistent) {
      e = NapEntry{};
      cleared = true;
    }
    if (entry.listener != nullptr) entry.listener(passed, status);
    if (!entry.persistent) browser_DevOps().DevNapTxnEnded(entry.code & 0xFF, entry.code >> 8, 0);
  }
  if (cleared) return;
  // A socket already told of its close is not told again.
  for (auto& s : L().sockets) {
    if (s->dead || s->closed) continue;
    SetStatus(s.get(), 1);
    s->closed = true;
    if (s->notify != nullptr) s->notify(s->handle, kSockClosed, nullptr);
  }
}
