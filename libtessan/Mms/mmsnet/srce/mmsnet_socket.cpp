#include "libtessan/Mms/mmsnet/srce/mmsnet_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "platform/board/clock.h"

MmsSocketSlot gv_MmsSocketQueue[kMmsSocketSlots];
std::atomic<uint8_t> gv_transaction_cancel{0};
MmsSocketAddress ga_httpaddr;

#define NET_TRACE(...)                                                      \
  do {                                                                      \
    if (gv_upv_print_flag.load() != 0) upv2_1SpvTrace(PID_MMSNET, __VA_ARGS__); \
  } while (0)

namespace {

void Wait(int ms) { plat::board::Clock::SleepFor(static_cast<plat::board::Nanos>(ms) * plat::board::kMillis); }

// True once when the user cancelled: the flag is cleared.
bool TakeCancel() {
  if (gv_transaction_cancel == 0) return false;
  gv_transaction_cancel = 0;
  return true;
}

MmsSocketSlot* Find(int16_t descriptor) {
  for (auto& slot : gv_MmsSocketQueue) {
    if (slot.inUse != 0 && slot.descriptor == descriptor) return &slot;
  }
  NET_TRACE("Error!! Cannot find socket(%d)!!!", descriptor);
  return nullptr;
}

bool Retryable(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

void RunRecordRoutine(DeviceSocketRecord* socket, uint32_t status) {
  if (socket->notify != nullptr) socket->notify(3, status, socket->user, socket->descriptor);
}

}  // namespace

int mmsnet_AddSocketQueue(int16_t descriptor, uint16_t type) {
  for (auto& slot : gv_MmsSocketQueue) {
    if (slot.inUse == 0) {
      slot = MmsSocketSlot{};
      slot.descriptor = descriptor;
      slot.inUse = 1;
      slot.type = type;
      return 1;
    }
  }
  NET_TRACE("Error!! There is no free socket!!!");
  return 0;
}

int mmsnet_ClearSocketQueue(int16_t descriptor) {
  MmsSocketSlot* slot = Find(descriptor);
  if (slot == nullptr) return 0;
  *slot = MmsSocketSlot{};
  return 1;
}

void mmsnet_SetSocketCallback(int16_t descriptor, DeviceSocketNotify routine, void* user) {
  if (MmsSocketSlot* slot = Find(descriptor)) {
    slot->notify = routine;
    slot->user = user;
  }
}

void mmsnet_SetSocketState(int16_t descriptor, uint8_t state) {
  if (MmsSocketSlot* slot = Find(descriptor)) slot->state = state;
}

int mmsnet_GetSocketState(int16_t descriptor) {
  MmsSocketSlot* slot = Find(descriptor);
  return slot == nullptr ? -1 : slot->state;
}

int mmsnet_GetSocketType(int16_t descriptor) {
  MmsSocketSlot* slot = Find(descriptor);
  return slot == nullptr ? 255 : slot->type;
}

void mmsnet_RunSocketCallback(int16_t descriptor, int kind, uint32_t status) {
  MmsSocketSlot* slot = Find(descriptor);
  if (slot != nullptr && slot->notify != nullptr) slot->notify(kind, status, slot->user, descriptor);
}

int DeviceSocketOpenCommSession(int major, int minor) {
  NET_TRACE("DeviceSocketOpenCommSession() major=%d, minor=%d", major, minor);
  return 1;
}

void DeviceSocketCloseCommSession() {
  for (auto& slot : gv_MmsSocketQueue) {
    if (slot.inUse != 0) {
      close(slot.descriptor);
      slot = MmsSocketSlot{};
    }
  }
}

int DeviceSocketNew(DeviceSocketRecord** socket, int type) {
  NET_TRACE("DeviceSocketNew() nType=%d", type);
  if (socket == nullptr) return 0;
  *socket = nullptr;
  int kind = 0;
  int protocol = 0;
  switch (type) {
    case kDeviceSocketStream: kind = SOCK_STREAM; protocol = IPPROTO_TCP; break;
    case kDeviceSocketDatagram: kind = SOCK_DGRAM; protocol = IPPROTO_UDP; break;
    case kDeviceSocketRaw: kind = SOCK_RAW; protocol = 0; break;
    default:
      NET_TRACE("DeviceSocketNew() Unknown socket type");
      return 0;
  }
  const int fd = ::socket(AF_INET, kind | SOCK_CLOEXEC, protocol);
  if (fd < 0 || fd >= kDeviceSocketInvalid) {
    NET_TRACE("DeviceSocketNew() ESocketInvalid error=[%d]", fd < 0 ? errno : 0);
    if (fd >= 0) close(fd);
    return 0;
  }
  auto* record = static_cast<DeviceSocketRecord*>(RtkGetDynMemory(sizeof(DeviceSocketRecord)));
  if (record == nullptr) {
    close(fd);
    return 0;
  }
  std::memset(record, 0, sizeof(*record));
  record->descriptor = static_cast<int16_t>(fd);
  int size = 0;
  socklen_t len = sizeof(size);
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &len);
  NET_TRACE("DeviceSocketNew() orgrecvBufSize=%u", static_cast<unsigned>(size));
  size = kMmsSocketRecvBuffer;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  len = sizeof(size);
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &len);
  NET_TRACE("DeviceSocketNew() New orgrecvBufSize=%u", static_cast<unsigned>(size));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  mmsnet_AddSocketQueue(record->descriptor, static_cast<uint16_t>(type));
  *socket = record;
  return 1;
}

uint32_t DeviceSocketClose(DeviceSocketRecord** socket) {
  if (socket == nullptr || *socket == nullptr) return ESocketErr;
  DeviceSocketRecord* record = *socket;
  mmsnet_SetSocketState(record->descriptor, 0);
  mmsnet_ClearSocketQueue(record->descriptor);
  close(record->descriptor);
  RtkReleaseMemory(record);
  *socket = nullptr;
  return 0;
}

void DeviceSocketSetCallback(DeviceSocketRecord* socket, DeviceSocketNotify routine, void* user) {
  if (socket != nullptr) mmsnet_SetSocketCallback(socket->descriptor, routine, user);
}

void* M4_DeviceSocketGetUserData(const DeviceSocketRecord* socket) {
  if (socket == nullptr) return nullptr;
  for (const auto& slot : gv_MmsSocketQueue) {
    if (slot.inUse != 0 && slot.descriptor == socket->descriptor) return slot.user;
  }
  return nullptr;
}

void DeviceSocketHeartBeat() { NET_TRACE("DeviceSocketHeartBeat()"); }

uint32_t DeviceSocketConnect(DeviceSocketRecord* socket, const char* server, uint16_t port) {
  if (socket == nullptr || socket->descriptor == kDeviceSocketInvalid) return ESocketInvalid;
  if (IsEmptyA(server) != 0) return EInvalidArgument;
  NET_TRACE("DeviceSocketConnect() pszServer:%s", server);
  uint32_t address = 0;
  if (std::isalpha(static_cast<unsigned char>(server[0])) != 0) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(server, nullptr, &hints, &found) != 0 || found == nullptr) {
      NET_TRACE("ERROR:Can't Find the Server Address Invalid");
      return ESocketErr;
    }
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
  } else {
    address = GetValidIntergerIPAddr(server);
  }
  ga_httpaddr = MmsSocketAddress{AF_INET, port, address};
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(address);
  const int fd = socket->descriptor;
  int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  int pending = 0;
  socklen_t len = sizeof(pending);
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len) != 0) return ESocketErr;
  int error = result == 0 ? 0 : errno;
  int retries = 0;
  // A connect that completes at once, or finds the socket connected, counts.
  while (error != 0 && error != EINPROGRESS && error != EALREADY && error != EISCONN) {
    NET_TRACE("DeviceSocketConnect Delayed .......");
    Wait(kConnectStepMs);
    if (TakeCancel()) {
      NET_TRACE("DeviceSocketConnect(CANCEL)");
      return ETransactionCancelled;
    }
    if (++retries > kConnectRetries) return ESocketErr;
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    error = result == 0 ? 0 : errno;
  }
  mmsnet_SetSocketState(socket->descriptor, 1);
  NET_TRACE("DeviceSocketConnect(ESocketSucc) ps=0x%x, server=[%s], nPort=%d",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(socket)), server, port);
  return ESocketSucc;
}

uint32_t DeviceSocketBind(DeviceSocketRecord* socket, uint16_t port) {
  if (socket == nullptr || socket->descriptor == kDeviceSocketInvalid) return ESocketInvalid;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  return bind(socket->descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0 ? ESocketSucc
                                                                                               : ESocketErr;
}

uint32_t DeviceSocketSend(DeviceSocketRecord* socket, const uint8_t* data, uint16_t length, int) {
  if (socket == nullptr) return ESocketErr;
  NET_TRACE("DeviceSocketSend() socketId=%d, nLen=%d, pBuf=0x%x", socket->descriptor, length,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)));
  const int tos = kMmsSocketTos;
  setsockopt(socket->descriptor, IPPROTO_IP, IP_TOS, &tos, sizeof(tos));
  uint16_t sent = 0;
  int failures = 0;
  // An empty piece is sent as nothing.
  while (sent < length) {
    const ssize_t n = ::send(socket->descriptor, data + sent, length - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent = static_cast<uint16_t>(sent + n);
      continue;
    }
    if (n < 0 && !Retryable(errno) && errno != ENOTCONN) {
      NET_TRACE("DeviceSocketSend(ESocketErr)");
      return ESocketErr;
    }
    NET_TRACE("DeviceSocketSend Delayed(%d).........", failures);
    if (++failures >= kSendRecvAttempts) {
      NET_TRACE("DeviceSocketSend(ESocketErr)");
      return ESocketErr;
    }
    Wait(kSendRecvStepMs);
    if (TakeCancel()) {
      NET_TRACE("DeviceSocketSend(CANCEL)");
      return ETransactionCancelled;
    }
  }
  NET_TRACE("DeviceSocketSend(ESocketSucc)");
  return ESocketSucc;
}

uint32_t DeviceSocketRecv(DeviceSocketRecord* socket, uint8_t* buffer, int16_t* length) {
  if (socket == nullptr || buffer == nullptr || length == nullptr || *length <= 0) return EInvalidArgument;
  int failures = 0;
  for (;;) {
    const ssize_t n = ::recv(socket->descriptor, buffer, static_cast<size_t>(*length), 0);
    if (n > 0) {
      *length = static_cast<int16_t>(n);
      NET_TRACE("DeviceSocketRecv()  Return with *pLen=%d", *length);
      return ESocketSucc;
    }
    if (n == 0) {
      // The peer closed: the end of the stream.
      *length = 0;
      NET_TRACE("DeviceSocketRecv() end of stream");
      return ESocketNotConnected;
    }
    const int error = errno;
    if (!Retryable(error) && error != ENOTCONN) {
      *length = 0;
      RunRecordRoutine(socket, ESocketErr);
      NET_TRACE("DeviceSocketRecv(ESocketErr)");
      return ESocketErr;
    }
    NET_TRACE("DeviceSocketRecv Delayed(%d).........", failures);
    if (++failures >= kSendRecvAttempts) {
      *length = 0;
      RunRecordRoutine(socket, ESocketErr);
      NET_TRACE("DeviceSocketRecv(ESocketErr)");
      return ESocketErr;
    }
    Wait(kSendRecvStepMs);
    if (TakeCancel()) {
      *length = 0;
      RunRecordRoutine(socket, ETransactionCancelled);
      NET_TRACE("DeviceSocketRecv(CANCEL)");
      return ETransactionCancelled;
    }
  }
}

uint32_t DeviceSocketRecvLine(DeviceSocketRecord* socket, uint8_t* buffer, int16_t* length) {
  if (socket == nullptr || socket->descriptor == kDeviceSocketInvalid) return ESocketInvalid;
  if (buffer == nullptr || length == nullptr) return EInvalidArgument;
  for (int i = 0; i < kRecvLineSteps; ++i) {
    if (DeviceSocketCanRead(socket, 0) != 0) break;
    Wait(kRecvLineStepMs);
  }
  return ESocketNoData;
}

int DeviceSocketCanRead(DeviceSocketRecord* socket, int) {
  if (socket != nullptr && mmsnet_GetSocketState(socket->descriptor) == 1) {
    uint8_t peek[128];
    (void)::recv(socket->descriptor, peek, sizeof(peek), MSG_PEEK | MSG_DONTWAIT);
  }
  return 0;
}

int DeviceSocketIsValid(const DeviceSocketRecord* socket) {
  if (socket == nullptr) return 0;
  if (mmsnet_GetSocketType(socket->descriptor) != kDeviceSocketStream) {
    NET_TRACE("DeviceSocketIsValid() TRUE (UDP or RAW socket) socketId=%d", socket->descriptor);
    return 1;
  }
  int type = 0;
  socklen_t len = sizeof(type);
  return getsockopt(socket->descriptor, SOL_SOCKET, SO_TYPE, &type, &len) == 0 ? 1 : 0;
}

uint16_t DeviceSocketGetMaxPacketSize() {
  NET_TRACE("DeviceSocketGetMaxPacketSize MMS_PDU_LENGTH_TCP =[%d]", kMmsPduLengthTcp);
  return kMmsPduLengthTcp;
}

uint32_t GetValidIntergerIPAddr(const char* text) {
  if (text == nullptr || std::strlen(text) > 18) return 0;
  uint32_t parts[4] = {};
  int count = 0;
  const char* p = text;
  for (;;) {
    // Each part: one to three decimal digits, at most 255.
    if (count == 4 || std::isdigit(static_cast<unsigned char>(*p)) == 0) return 0;
    uint32_t value = 0;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
      value = value * 10 + static_cast<uint32_t>(*p++ - '0');
      if (++digits > 3) return 0;
    }
    if (value > 255) return 0;
    parts[count++] = value;
    if (*p == '\0') break;
    if (*p++ != '.') return 0;
  }
  if (count != 4) return 0;
  const uint32_t address = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
  NET_TRACE("GetValidIntergerIPAddr (%s) is converted to 0x%x%x%x%x(%u.%u.%u.%u)", text, parts[0], parts[1],
            parts[2], parts[3], parts[0], parts[1], parts[2], parts[3]);
  return address;
}

int IsEmptyA(const char* text) { return text == nullptr || text[0] == '\0' ? 1 : 0; }
