// BSD-style sockets for kernel threads: a kernel level on descriptor
// numbers (negative error numbers, one last error for the module) and the
// portable level on handles (BOS_STATUS). Every descriptor created or
// accepted here is registered, so any thread may use it.
#pragma once

#include <cstdint>

#include "kvd/xchg_common/bos/LinuxKernel/bos.h"

typedef struct {
  int s;               // descriptor; -1 once closed
  int isNonBlocking;
} BOS_SOCKET;

typedef struct {
  uint16_t sin_family;  // BOS_AF_INET
  uint16_t sin_port;    // network order
  uint32_t sin_addr;    // network order
  uint8_t sin_zero[8];
} BOS_SOCKET_ADDR_IN;
static_assert(sizeof(BOS_SOCKET_ADDR_IN) == 16, "an IPv4 socket address is 16 bytes");

typedef uint32_t BOS_SOCKET_IP_ADDR;  // host order, first number in the high byte
typedef int BOS_SOCKET_ADDR_LEN;

#define BOS_AF_INET 2
#define BOS_SOCKET_MAX_REGISTERED 30
#define BOS_SOCKET_FD_SET_BYTES 128
#define BOS_SOCKET_HOST_TEXT_MAX 63

typedef struct {
  uint8_t bits[BOS_SOCKET_FD_SET_BYTES];
} BOS_SOCKET_FD_SET;

// Function indices of the socket module's names (function id 0x0400 + index).
enum {
  BOS_SOCKET_INIT_FUNC_ID,
  BOS_SOCKET_TERM_FUNC_ID,
  BOS_SOCKET_ACCEPT_FUNC_ID,
  BOS_SOCKET_BIND_FUNC_ID,
  BOS_SOCKET_CLOSE_FUNC_ID,
  BOS_SOCKET_CLOSE_SHARED_FUNC_ID,
  BOS_SOCKET_CONNECT_FUNC_ID,
  BOS_SOCKET_CREATE_FUNC_ID,
  BOS_SOCKET_GET_OPTION_FUNC_ID,
  BOS_SOCKET_LISTEN_FUNC_ID,
  BOS_SOCKET_RECV_FUNC_ID,
  BOS_SOCKET_RECV_FROM_FUNC_ID,
  BOS_SOCKET_SHARE_FUNC_ID,
  BOS_SOCKET_SELECT_FUNC_ID,
  BOS_SOCKET_SEND_FUNC_ID,
  BOS_SOCKET_SEND_TO_FUNC_ID,
  BOS_SOCKET_SET_NO_DELAY_FUNC_ID,
  BOS_SOCKET_SET_NON_BLOCKING_FUNC_ID,
  BOS_SOCKET_SET_OPTION_FUNC_ID,
  BOS_SOCKET_SHUTDOWN_FUNC_ID,
  BOS_SOCKET_SET_IP_TOS_FUNC_ID,
  BOS_SOCKET_GET_NAME_FUNC_ID,
  BOS_SOCKET_GET_PEER_NAME_FUNC_ID,
  BOS_SOCKET_NUM_FUNC_ID
};

BOS_STATUS bosSocketInit();
BOS_STATUS bosSocketTerm();

// ---- portable level ----------------------------------------------------------

BOS_STATUS bosSocketCreate(int addressFamily, int socketType, int protocol, BOS_SOCKET* s);
BOS_STATUS bosSocketBind(BOS_SOCKET* s, const BOS_SOCKET_ADDR_IN* addr, BOS_SOCKET_ADDR_LEN addrLen);
BOS_STATUS bosSocketBindIp(BOS_SOCKET* s, BOS_SOCKET_IP_ADDR ipAddr, uint16_t port);
BOS_STATUS bosSocketConnect(BOS_SOCKET* s, const BOS_SOCKET_ADDR_IN* addr, BOS_SOCKET_ADDR_LEN addrLen);
BOS_STATUS bosSocketConnectIp(BOS_SOCKET* s, BOS_SOCKET_IP_ADDR ipAddr, uint16_t port);
BOS_STATUS bosSocketListen(BOS_SOCKET* s, int backlog);
BOS_STATUS bosSocketAccept(BOS_SOCKET* s, BOS_SOCKET_ADDR_IN* remote, BOS_SOCKET_ADDR_LEN* remoteLen,
                           BOS_SOCKET* newSocket);
// Receives and sends give BOS_STATUS_WOULD_BLOCK and count 0 on "try again".
BOS_STATUS bosSocketSend(BOS_SOCKET* s, const void* data, int len, int flags, int* sent);
BOS_STATUS bosSocketSendTo(BOS_SOCKET* s, const void* data, int len, int flags, const BOS_SOCKET_ADDR_IN* to,
                           BOS_SOCKET_ADDR_LEN toLen, int* sent);
BOS_STATUS bosSocketRecv(BOS_SOCKET* s, void* buf, int size, int flags, int* received);
BOS_STATUS bosSocketRecvFrom(BOS_SOCKET* s, void* buf, int size, int flags, BOS_SOCKET_ADDR_IN* from,
                             BOS_SOCKET_ADDR_LEN fromLen, int* received);
// BOS_WAIT_FOREVER waits for ever. A positive count is BOS_STATUS_OK, 0
// BOS_STATUS_TIMEOUT; on time-out and error the given sets are cleared.
BOS_STATUS bosSocketSelect(int numSockets, BOS_SOCKET_FD_SET* readSet, BOS_SOCKET_FD_SET* writeSet,
                           BOS_SOCKET_FD_SET* exceptSet, uint32_t timeoutMs, int* count);
BOS_STATUS bosSocketSetOption(BOS_SOCKET* s, int level, int option, const void* value, int len);
BOS_STATUS bosSocketGetOption(BOS_SOCKET* s, int level, int option, void* value, int* len);
BOS_STATUS bosSocketSetNoDelay(BOS_SOCKET* s, BOS_BOOL on);
BOS_STATUS bosSocketSetNonBlocking(BOS_SOCKET* s, BOS_BOOL on);
BOS_STATUS bosSocketClose(BOS_SOCKET* s);
// Not supported: reported through the error path.
BOS_STATUS bosSocketShutdown(BOS_SOCKET* s);
BOS_STATUS bosSocketGetName(BOS_SOCKET* s);
BOS_STATUS bosSocketGetPeerName(BOS_SOCKET* s);
// Not supported, without a report.
BOS_STATUS bosSocketShare(BOS_SOCKET* s);
BOS_STATUS bosSocketCloseShared(BOS_SOCKET* s);
BOS_STATUS bosSocketSetIpTos(BOS_SOCKET* s);
void bosSocketNtoHU16Array(uint16_t* dst, const uint16_t* src, int count);
// a.b.c.d or a.b.c.d:port. The port is written high byte first and left
// alone without ':'. A failure writes its reason into errText.
BOS_STATUS bosSocketLookupServerAndPort(const char* text, BOS_SOCKET_IP_ADDR* ipAddr, uint8_t port[2],
                                        char* errText, int errTextSize);

// ---- kernel level: descriptors, negative error numbers -----------------------

int bosSocketLinuxKernelSocket(int family, int type, int protocol);
int bosSocketLinuxKernelAccept(int fd, void* addr, int* addrLen);
int bosSocketLinuxKernelBind(int fd, const void* addr, int addrLen);
int bosSocketLinuxKernelConnect(int fd, const void* addr, int addrLen);
int bosSocketLinuxKernelListen(int fd, int backlog);
int bosSocketLinuxKernelGetOpt(int fd, int level, int option, void* value, int* len);
int bosSocketLinuxKernelSetOpt(int fd, int level, int option, const void* value, int len);
int bosSocketLinuxKernelRecvFrom(int fd, void* buf, int size, int flags, void* from, int fromLen);
int bosSocketLinuxKernelRecv(int fd, void* buf, int size, int flags);
int bosSocketLinuxKernelSendto(int fd, const void* data, int len, int flags, const void* to, int toLen);
int bosSocketLinuxKernelSend(int fd, const void* data, int len, int flags);
// timeoutMs: BOS_WAIT_FOREVER or milliseconds.
int bosSocketLinuxKernelSelect(int n, BOS_SOCKET_FD_SET* r, BOS_SOCKET_FD_SET* w, BOS_SOCKET_FD_SET* e,
                               uint32_t timeoutMs);
int bosSocketLinuxKernelSetNonBlocking(int fd, int on);
int bosSocketLinuxKernelClose(int fd);
void bosSocketLinuxKernelClearError();
int bosSocketLinuxKernelGetError();
// Registered descriptors, for inspection.
int bosSocketLinuxKernelRegisteredCount();
