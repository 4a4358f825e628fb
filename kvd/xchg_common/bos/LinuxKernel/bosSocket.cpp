// The socket layer's portable level: each call logged, failures mapped to
// BOS_STATUS through the error path, and the address-and-port parser.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvd/xchg_common/bos/LinuxKernel/bosPrivate.h"
#include "kvd/xchg_common/bos/LinuxKernel/bosSocket.h"
#include "kvd/xchg_common/bos/LinuxKernel/bosSocketPrivate.h"

#include "platform/kernel/kapi.h"

namespace {

const char* const kSocketNames[BOS_SOCKET_NUM_FUNC_ID] = {
    "bosSocketInit",       "bosSocketTerm",        "bosSocketAccept",         "bosSocketBind",
    "bosSocketClose",      "bosSocketCloseShared", "bosSocketConnect",        "bosSocketCreate",
    "bosSocketGetOption",  "bosSocketListen",      "bosSocketRecv",           "bosSocketRecvFrom",
    "bosSocketShare",      "bosSocketSelect",      "bosSocketSend",           "bosSocketSendTo",
    "bosSocketSetNoDelay", "bosSocketSetNonBlocking", "bosSocketSetOption",   "bosSocketShutdown",
    "bosSocketSetIpTos",   "bosSocketGetName",     "bosSocketGetPeerName"};

std::atomic<bool> gBosSocketInitialized{false};

constexpr int kTcpLevel = 6;
constexpr int kTcpNoDelay = 1;

BOS_FUNCTION_ID Fid(int index) { return BOS_MAKE_FUNCTION_ID(BOS_SOCKET_MODULE, index); }

// A kernel result to a status: negative results through the error path.
BOS_STATUS Check(int rc, int index) {
  if (rc >= 0) return BOS_STATUS_OK;
  return bosErrorCheckStatusLinuxKernel(-rc, Fid(index));
}

// Receive and send: "try again" is WOULD_BLOCK with count 0.
BOS_STATUS CheckTransfer(int rc, int index, int* count) {
  if (rc >= 0) {
    if (count != nullptr) *count = rc;
    return BOS_STATUS_OK;
  }
  if (count != nullptr) *count = 0;
  if (rc == -EAGAIN) return BOS_STATUS_WOULD_BLOCK;
  return bosErrorCheckStatusLinuxKernel(-rc, Fid(index));
}

void Called(const char* name) {
  XCHG_ASSERT(gBosSocketInitialized);
  bosSocketLinuxKernelClearError();
  bosLog(BOS_LOG_USER8, name, "%s called\n", name);
}

void LogSocket(const char* name, const BOS_SOCKET* s) { bosLog(BOS_LOG_USER8, name, "       socket = %d\n", s->s); }

void LogAddr(const char* name, const BOS_SOCKET_ADDR_IN* a) {
  if (a == nullptr) return;
  const auto* ip = reinterpret_cast<const uint8_t*>(&a->sin_addr);
  const auto* port = reinterpret_cast<const uint8_t*>(&a->sin_port);
  bosLog(BOS_LOG_USER8, name, "  addr.ipAddr = %d.%d.%d.%d\n", ip[0], ip[1], ip[2], ip[3]);
  bosLog(BOS_LOG_USER8, name, "    addr.port = %d\n", (port[0] << 8) | port[1]);
}

BOS_SOCKET_ADDR_IN MakeAddr(BOS_SOCKET_IP_ADDR ip, uint16_t port) {
  BOS_SOCKET_ADDR_IN a = {};
  a.sin_family = BOS_AF_INET;
  auto* p = reinterpret_cast<uint8_t*>(&a.sin_port);
  p[0] = static_cast<uint8_t>(port >> 8);
  p[1] = static_cast<uint8_t>(port);
  auto* q = reinterpret_cast<uint8_t*>(&a.sin_addr);
  q[0] = static_cast<uint8_t>(ip >> 24);
  q[1] = static_cast<uint8_t>(ip >> 16);
  q[2] = static_cast<uint8_t>(ip >> 8);
  q[3] = static_cast<uint8_t>(ip);
  return a;
}

BOS_STATUS Fail(char* errText, int size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
BOS_STATUS Fail(char* errText, int size, const char* fmt, ...) {
  if (errText != nullptr && size > 0) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(errText, static_cast<size_t>(size), fmt, ap);
    va_end(ap);
  }
  return BOS_STATUS_ERR;
}

}  // namespace

BOS_STATUS bosSocketInit() {
  XCHG_ASSERT(!gBosSocketInitialized);
  bosErrorAddFunctionStrings(BOS_SOCKET_MODULE, kSocketNames, BOS_SOCKET_NUM_FUNC_ID);
  bosSocketRegistryInit();
  gBosSocketInitialized = true;
  return BOS_STATUS_OK;
}

BOS_STATUS bosSocketTerm() {
  XCHG_ASSERT(gBosSocketInitialized);
  bosSocketRegistryTerm();
  gBosSocketInitialized = false;
  return BOS_STATUS_OK;
}

BOS_STATUS bosSocketCreate(int addressFamily, int socketType, int protocol, BOS_SOCKET* s) {
  Called(__func__);
  bosLog(BOS_LOG_USER8, __func__, "       family = %d\n         type = %d\n     protocol = %d\n", addressFamily,
         socketType, protocol);
  const int fd = bosSocketLinuxKernelSocket(addressFamily, socketType, protocol);
  if (fd < 0) {
    bosLog(BOS_LOG_USER8, __func__, "bosSocketCreate failed\n");
    const int err = bosSocketLinuxKernelGetError();
    return bosErrorCheckStatusLinuxKernel(err < 0 ? -err : EMFILE, Fid(BOS_SOCKET_CREATE_FUNC_ID));
  }
  s->s = fd;
  s->isNonBlocking = 0;
  bosLog(BOS_LOG_USER8, __func__, "bosSocketCreate succeeded: socket %d was opened\n", fd);
  return BOS_STATUS_OK;
}

BOS_STATUS bosSocketBind(BOS_SOCKET* s, const BOS_SOCKET_ADDR_IN* addr, BOS_SOCKET_ADDR_LEN addrLen) {
  Called(__func__);
  LogSocket(__func__, s);
  LogAddr(__func__, addr);
  const int rc = bosSocketLinuxKernelBind(s->s, addr, addrLen);
  if (rc < 0) bosLog(BOS_LOG_USER8, __func__, "bosSocketBind failed: status = %d\n", rc);
  return Check(rc, BOS_SOCKET_BIND_FUNC_ID);
}

BOS_STATUS bosSocketBindIp(BOS_SOCKET* s, BOS_SOCKET_IP_ADDR ipAddr, uint16_t port) {
  const BOS_SOCKET_ADDR_IN a = MakeAddr(ipAddr, port);
  return bosSocketBind(s, &a, sizeof a);
}

BOS_STATUS bosSocketConnect(BOS_SOCKET* s, const BOS_SOCKET_ADDR_IN* addr, BOS_SOCKET_ADDR_LEN addrLen) {
  Called(__func__);
  LogSocket(__func__, s);
  LogAddr(__func__, addr);
  return Check(bosSocketLinuxKernelConnect(s->s, addr, addrLen), BOS_SOCKET_CONNECT_FUNC_ID);
}

BOS_STATUS bosSocketConnectIp(BOS_SOCKET* s, BOS_SOCKET_IP_ADDR ipAddr, uint16_t port) {
  const BOS_SOCKET_ADDR_IN a = MakeAddr(ipAddr, port);
  return bosSocketConnect(s, &a, sizeof a);
}

BOS_STATUS bosSocketListen(BOS_SOCKET* s, int backlog) {
  Called(__func__);
  LogSocket(__func__, s);
  bosLog(BOS_LOG_USER8, __func__, "      backlog = %d\n", backlog);
  return Check(bosSocketLinuxKernelListen(s->s, backlog), BOS_SOCKET_LISTEN_FUNC_ID);
}

BOS_STATUS bosSocketAccept(BOS_SOCKET* s, BOS_SOCKET_ADDR_IN* remote, BOS_SOCKET_ADDR_LEN* remoteLen,
                           BOS_SOCKET* newSocket) {
  Called(__func__);
  LogSocket(__func__, s);
  const int fd = bosSocketLinuxKernelAccept(s->s, remote, remoteLen);
  if (fd < 0) return Check(fd, BOS_SOCKET_ACCEPT_FUNC_ID);
  newSocket->s = fd;
  newSocket->isNonBlocking = 0;
  bosLog(BOS_LOG_USER8, __func__, "bosSocketAccept succeeded: socket %d was opened\n", fd);
  return BOS_STATUS_OK;
}

BOS_STATUS bosSocketSend(BOS_SOCKET* s, const void* data, int len, int flags, int* sent) {
  Called(__func__);
  LogSocket(__func__, s);
  const BOS_STATUS st = CheckTransfer(bosSocketLinuxKernelSend(s->s, data, len, flags), BOS_SOCKET_SEND_FUNC_ID, sent);
  if (st == BOS_STATUS_OK) bosLog(BOS_LOG_USER8, __func__, "bosSocketSend succeeded, %d bytes sent\n", *sent);
  return st;
}

BOS_STATUS bosSocketSendTo(BOS_SOCKET* s, const void* data, int len, int flags, const BOS_SOCKET_ADDR_IN* to,
                           BOS_SOCKET_ADDR_LEN toLen, int* sent) {
  Called(__func__);
  LogSocket(__func__, s);
  LogAddr(__func__, to);
  const BOS_STATUS st =
      CheckTransfer(bosSocketLinuxKernelSendto(s->s, data, len, flags, to, toLen), BOS_SOCKET_SEND_TO_FUNC_ID, sent);
  if (st == BOS_STATUS_OK) bosLog(BOS_LOG_USER8, __func__, "bosSocketSendTo succeeded, %d bytes sent\n", *sent);
  return st;
}

BOS_STATUS bosSocketRecv(BOS_SOCKET* s, void* buf, int size, int flags, int* received) {
  Called(__func__);
  LogSocket(__func__, s);
  const BOS_STATUS st =
      CheckTransfer(bosSocketLinuxKernelRecv(s->s, buf, size, flags), BOS_SOCKET_RECV_FUNC_ID, received);
  if (st == BOS_STATUS_OK) bosLog(BOS_LOG_USER8, __func__, "bosSocketRecv succeeded, %d bytes received\n", *received);
  return st;
}

BOS_STATUS bosSocketRecvFrom(BOS_SOCKET* s, void* buf, int size, int flags, BOS_SOCKET_ADDR_IN* from,
                             BOS_SOCKET_ADDR_LEN fromLen, int* received) {
  Called(__func__);
  LogSocket(__func__, s);
  const BOS_STATUS st = CheckTransfer(bosSocketLinuxKernelRecvFrom(s->s, buf, size, flags, from, fromLen),
                                      BOS_SOCKET_RECV_FROM_FUNC_ID, received);
  if (st == BOS_STATUS_OK) {
    bosLog(BOS_LOG_USER8, __func__, "bosSocketRecvFrom succeeded, %d bytes received\n", *received);
  }
  return st;
}

BOS_STATUS bosSocketSelect(int numSockets, BOS_SOCKET_FD_SET* readSet, BOS_SOCKET_FD_SET* writeSet,
                           BOS_SOCKET_FD_SET* exceptSet, uint32_t timeoutMs, int* count) {
  Called(__func__);
  bosLog(BOS_LOG_USER8, __func__, "   numSockets = %d\n      timeout = %u\n", numSockets, timeoutMs);
  const int n = bosSocketLinuxKernelSelect(numSockets, readSet, writeSet, exceptSet, timeoutMs);
  if (count != nullptr) *count = n;
  if (n > 0) {
    bosLog(BOS_LOG_USER8, __func__, "bosSocketSelect succeeded, %d sockets selected\n", n);
    return BOS_STATUS_OK;
  }
  for (BOS_SOCKET_FD_SET* set : {readSet, writeSet, exceptSet}) {
    if (set != nullptr) std::memset(set, 0, sizeof *set);
  }
  if (n == 0) return BOS_STATUS_TIMEOUT;
  return bosErrorCheckStatusLinuxKernel(-n, Fid(BOS_SOCKET_SELECT_FUNC_ID));
}

BOS_STATUS bosSocketSetOption(BOS_SOCKET* s, int level, int option, const void* value, int len) {
  Called(__func__);
  LogSocket(__func__, s);
  bosLog(BOS_LOG_USER8, __func__, "        level = %d\n       option = %d\n", level, option);
  const int rc = bosSocketLinuxKernelSetOpt(s->s, level, option, value, len);
  if (rc < 0) bosLog(BOS_LOG_USER8, __func__, "bosSocketSetOption failed\n");
  return Check(rc, BOS_SOCKET_SET_OPTION_FUNC_ID);
}

BOS_STATUS bosSocketGetOption(BOS_SOCKET* s, int level, int option, void* value, int* len) {
  Called(__func__);
  LogSocket(__func__, s);
  return Check(bosSocketLinuxKernelGetOpt(s->s, level, option, value, len), BOS_SOCKET_GET_OPTION_FUNC_ID);
}

BOS_STATUS bosSocketSetNoDelay(BOS_SOCKET* s, BOS_BOOL on) {
  const int32_t v = on != BOS_FALSE ? 1 : 0;
  const BOS_STATUS st = bosSocketSetOption(s, kTcpLevel, kTcpNoDelay, &v, sizeof v);
  if (st != BOS_STATUS_OK) {
    bosLog(BOS_LOG_USER8, __func__, "bosSocketSetNoDelay failed\n");
    return bosErrorCheckStatusLinuxKernel(static_cast<int>(st), Fid(BOS_SOCKET_SET_NO_DELAY_FUNC_ID));
  }
  return BOS_STATUS_OK;
}

BOS_STATUS bosSocketSetNonBlocking(BOS_SOCKET* s, BOS_BOOL on) {
  Called(__func__);
  LogSocket(__func__, s);
  const int rc = bosSocketLinuxKernelSetNonBlocking(s->s, on != BOS_FALSE ? 1 : 0);
  if (rc < 0) {
    bosLog(BOS_LOG_USER8, __func__, "bosSocketSetNonBlocking failed\n");
    return Check(rc, BOS_SOCKET_SET_NON_BLOCKING_FUNC_ID);
  }
  s->isNonBlocking = on != BOS_FALSE ? 1 : 0;
  return BOS_STATUS_OK;
}

BOS_STATUS bosSocketClose(BOS_SOCKET* s) {
  Called(__func__);
  LogSocket(__func__, s);
  const int rc = bosSocketLinuxKernelClose(s->s);
  if (rc < 0) {
    bosLog(BOS_LOG_USER8, __func__, "bosSocketClose failed\n");
    return Check(rc, BOS_SOCKET_CLOSE_FUNC_ID);
  }
  s->s = -1;
  return BOS_STATUS_OK;
}

BOS_STATUS bosSocketShutdown(BOS_SOCKET* /*s*/) { return bosUnsupported(Fid(BOS_SOCKET_SHUTDOWN_FUNC_ID)); }
BOS_STATUS bosSocketGetName(BOS_SOCKET* /*s*/) { return bosUnsupported(Fid(BOS_SOCKET_GET_NAME_FUNC_ID)); }
BOS_STATUS bosSocketGetPeerName(BOS_SOCKET* /*s*/) { return bosUnsupported(Fid(BOS_SOCKET_GET_PEER_NAME_FUNC_ID)); }
BOS_STATUS bosSocketShare(BOS_SOCKET* /*s*/) { return BOS_STATUS_ERR; }
BOS_STATUS bosSocketCloseShared(BOS_SOCKET* /*s*/) { return BOS_STATUS_ERR; }
BOS_STATUS bosSocketSetIpTos(BOS_SOCKET* /*s*/) { return BOS_STATUS_ERR; }

void bosSocketNtoHU16Array(uint16_t* dst, const uint16_t* src, int count) {
  // Network order is the processor's own on this board.
  if (dst == src || count <= 0) return;
  std::memmove(dst, src, static_cast<size_t>(count) * sizeof *dst);
}

BOS_STATUS bosSocketLookupServerAndPort(const char* text, BOS_SOCKET_IP_ADDR* ipAddr, uint8_t port[2],
                                        char* errText, int errTextSize) {
  if (errText != nullptr && errTextSize > 0) errText[0] = '\0';
  if (text == nullptr) return Fail(errText, errTextSize, "Expecting IP address of the form a.b.c.d, found: ''");
  char host[BOS_SOCKET_HOST_TEXT_MAX + 1];
  const char* colon = std::strchr(text, ':');
  const size_t hostLen = colon != nullptr ? static_cast<size_t>(colon - text) : std::strlen(text);
  const size_t n = hostLen < BOS_SOCKET_HOST_TEXT_MAX ? hostLen : BOS_SOCKET_HOST_TEXT_MAX;
  std::memcpy(host, text, n);
  host[n] = '\0';
  if (colon != nullptr) {
    const char* portText = colon + 1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(portText, &end, 0);
    if (end == portText || *end != '\0') {
      return Fail(errText, errTextSize, "Expecting a positive numeric port specifier; Found '%s'", portText);
    }
    if (errno == ERANGE || value < 1 || value > 65535) {
      return Fail(errText, errTextSize, "Expecting port to be between 1 and 65535; Found: %ld", value);
    }
    port[0] = static_cast<uint8_t>(value >> 8);
    port[1] = static_cast<uint8_t>(value);
  }
  for (const char* c = host; *c != '\0'; ++c) {
    if ((*c < '0' || *c > '9') && *c != '.') {
      return Fail(errText, errTextSize, "Non-numeric IP address encountered: '%s'", host);
    }
  }
  uint32_t addr = 0;
  const char* c = host;
  for (int i = 0; i < 4; ++i) {
    if (*c < '0' || *c > '9') {
      return Fail(errText, errTextSize, "Expecting IP address of the form a.b.c.d, found: '%s'", host);
    }
    unsigned long v = 0;
    const char* start = c;
    while (*c >= '0' && *c <= '9') {
      v = v * 10 + static_cast<unsigned long>(*c - '0');
      if (v > 255) return Fail(errText, errTextSize, "Expecting a positive number between 0 and 255, found: '%s'", start);
      ++c;
    }
    addr = (addr << 8) | static_cast<uint32_t>(v);
    if (i < 3) {
      if (*c != '.') return Fail(errText, errTextSize, "Expecting IP address of the form a.b.c.d, found: '%s'", host);
      ++c;
    } else if (*c != '\0') {
      return Fail(errText, errTextSize, "Expecting IP address of the form a.b.c.d, found: '%s'", host);
    }
  }
  *ipAddr = addr;
  return BOS_STATUS_OK;
}
