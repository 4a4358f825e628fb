#include "handset_app/WAP/wctr/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr int kRoundMs = 100;
constexpr uint32_t kDefCloseFailed = 0xC2020807;

struct Reader {
  int32_t socket = -1;
  bool in_use = false;
  std::atomic<bool> stop{false};
  int wake = -1;  // eventfd: written to stop the reader
  std::thread thread;
};

std::mutex& SlotLock() {
  static std::mutex m;
  return m;
}
Reader readers[kWctrReaderSlots];
std::atomic<bool> socket_open{false};

void PostNotice(int32_t socket, uint8_t type) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(20));
  if (!m) return;
  uint8_t* p = RtkParams(m);
  std::memset(p, 0, 12);
  std::memcpy(p, &socket, 4);
  p[8] = type;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_WNET), RtkAddress(0, PID_WNET), WNET_PPP_NOTIFICATION_IND, m);
}

void ReaderLoop(Reader* r, int32_t socket, int wake) {
  int data_rounds = -1, window_rounds = -1;  // -1: no notice outstanding
  while (!r->stop.load()) {
    pollfd fds[2] = {{socket, 0, 0}, {wake, POLLIN, 0}};
    if (data_rounds < 0) fds[0].events |= POLLIN;
    if (window_rounds < 0) fds[0].events |= POLLOUT;
    if (poll(fds, 2, kRoundMs) < 0 && errno != EINTR) break;
    if (r->stop.load() || (fds[1].revents & POLLIN)) break;
    if (data_rounds < 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      PostNotice(socket, kWctrNoticeReadable);
      data_rounds = 0;
    }
    if (window_rounds < 0 && (fds[0].revents & POLLOUT)) {
      PostNotice(socket, kWctrNoticeWritable);
      window_rounds = 0;
    }
    if (data_rounds >= 0 && ++data_rounds > kWctrNoticeRounds) data_rounds = -1;
    if (window_rounds >= 0 && ++window_rounds > kWctrNoticeRounds) window_rounds = -1;
    // The round's pause, cut short by a stop.
    pollfd stop_fd{wake, POLLIN, 0};
    if (poll(&stop_fd, 1, kRoundMs) > 0) break;
  }
}

bool StartReader(int32_t socket) {
  std::lock_guard<std::mutex> lock(SlotLock());
  for (Reader& r : readers) {
    if (r.in_use) continue;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return false;
    r.in_use = true;
    r.socket = socket;
    r.wake = wake;
    r.stop.store(false);
    try {
      r.thread = std::thread(ReaderLoop, &r, socket, wake);
    } catch (...) {
      close(wake);
      r.in_use = false;
      r.socket = -1;
      r.wake = -1;
      return false;
    }
    return true;
  }
  upv2_1SpvTrace(PID_WCTR, "DevSocketTCPOpen: every reader in use");
  return false;
}

// Stops and joins the socket's reader; false when no reader holds it.
bool StopReader(int32_t socket) {
  std::thread thread;
  int wake = -1;
  {
    std::lock_guard<std::mutex> lock(SlotLock());
    Reader* found = nullptr;
    for (Reader& r : readers)
      if (r.in_use && r.socket == socket) found = &r;
    if (!found) return false;
    found->stop.store(true);
    const uint64_t one = 1;
    if (write(found->wake, &one, sizeof one) < 0) {
      // the flag alone ends the reader within a round
    }
    thread = std::move(found->thread);
    wake = found->wake;
    found->wake = -1;
    found->socket = -1;
    found->in_use = false;
  }
  if (thread.joinable()) thread.join();
  close(wake);
  return true;
}

bool Ours(int32_t socket) {
  std::lock_guard<std::mutex> lock(SlotLock());
  for (const Reader& r : readers)
    if (r.in_use && r.socket == socket) return true;
  return false;
}

}  // namespace

int32_t wctr_DevSocketTCPOpen(int bearer, int nap, uint32_t address, uint16_t, uint16_t remote_port) {
  upv2_1SpvTrace(PID_WCTR, "DevSocketTCPOpen bearer[%d] nap[%d] start time[%ld] ms", bearer, nap,
                 static_cast<long>(wctr_ElapsedMilliseconds()));
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    upv2_1SpvTrace(PID_WCTR, "DevSocketTCPOpen() socket() call ERROR BSD_INVALID_SOCKET (%d)", fd);
    return -1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(remote_port);
  to.sin_addr.s_addr = htonl(address);
  const int r = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (r != 0 && errno != EINPROGRESS && errno != EALREADY) {
    upv2_1SpvTrace(PID_WCTR, "DevSocketTCPOpen(ESocketError) server=[%x], nPort=%d", address, remote_port);
    close(fd);
    return -1;
  }
  if (!StartReader(fd)) {
    close(fd);
    return -1;
  }
  socket_open.store(true);
  upv2_1SpvTrace(PID_WCTR, "DevSocketTCPOpen(ESocketSucc) server=[%x], nPort=%d", address, remote_port);
  return fd;
}

int32_t wctr_DevSocketRead(int32_t socket, void* buffer, int32_t size) {
  if (!Ours(socket) || !buffer || size <= 0) return -1;
  const ssize_t n = recv(socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  if (n < 0) return 0;
  if (n == 0) {
    wcr_PostAndRun(kWctrEventClosed, static_cast<uintptr_t>(socket));
    return 0;
  }
  return static_cast<int32_t>(n);
}

int32_t wctr_DevSocketWrite(int32_t socket, const void* data, int32_t length) {
  if (!Ours(socket) || !data || length < 0) return -1;
  upv2_1SpvTrace(PID_WCTR, "DevSocketWrite() socket(%d), nbytes(%d)", socket, length);
  const int tos = kWctrSocketTos;
  setsockopt(socket, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
  const ssize_t n = send(socket, data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

int wctr_DevSocketClose(int32_t socket, int abort) {
  upv2_1SpvTrace(PID_WCTR, "DevSocketClose() socket[%d] abortP[%d]", socket, abort);
  if (!StopReader(socket)) return -1;  // not a socket of ours: never close another descriptor
  if (close(socket) != 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefCloseFailed);
    upv2_1SpvTrace(PID_WCTR, "DevSocketClose() close ERRor");
    return -1;
  }
  return 0;
}

void wctr_DevSocketServiceNotify(int32_t socket, int event) {
  upv2_1SpvTrace(PID_WCTR, "DevSocketServiceNotify(%d, %d)", socket, event);
}

int wctr_ReaderCount() {
  std::lock_guard<std::mutex> lock(SlotLock());
  int n = 0;
  for (const Reader& r : readers) n += r.in_use;
  return n;
}

int wctr_ReaderSockets(int32_t* sockets) {
  std::lock_guard<std::mutex> lock(SlotLock());
  int n = 0;
  for (const Reader& r : readers)
    if (r.in_use) sockets[n++] = r.socket;
  return n;
}

bool wctr_SocketOpen() { return socket_open.load(); }
void wctr_ClearSocketOpen() { socket_open.store(false); }

void wctr_SocketsFill(BrowserDevOps* ops) {
  ops->DevSocketTCPOpen = wctr_DevSocketTCPOpen;
  ops->DevSocketRead = wctr_DevSocketRead;
  ops->DevSocketWrite = wctr_DevSocketWrite;
  ops->DevSocketClose = [](int32_t socket, int abort) { wctr_DevSocketClose(socket, abort); };
  // UDP, listening and accepting are not supported.
  ops->DevSocketUDPOpen = [](int, int, uint32_t, uint16_t) -> int32_t {
    upv2_1SpvTrace(PID_WCTR, "DevSocketUDPOpen() return[-1]");
    return -1;
  };
  ops->DevSocketTCPListen = [](int, int, uint16_t port) -> int32_t {
    upv2_1SpvTrace(PID_WCTR, "DevSocketTCPListen() port[%d] return[-1]", port);
    return -1;
  };
  ops->DevSocketTCPAccept = [](int32_t socket, void*) -> int32_t {
    upv2_1SpvTrace(PID_WCTR, "DevSocketTCPAccept() socket[%d] return[-1]", static_cast<int>(socket));
    return -1;
  };
}
