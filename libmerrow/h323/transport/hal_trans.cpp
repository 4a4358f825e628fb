#include "libmerrow/h323/transport/hal_trans.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/transport/hal_quality.h"

int tcp_keepidle = 0;
int tcp_keepintvl = 0;
int tcp_keepcnt = 0;

namespace {

// Standard descriptors a socket call may hand out while the standard
// streams are closed; three of them restart the phone.
constexpr int kSetAsideLimit = 3;

sockaddr_in Address(uint32_t ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ip;
  a.sin_port = port;
  return a;
}

struct SetAside {
  int fd[kSetAsideLimit];
  int count = 0;
  void CloseAll(const char* who) {
    for (int i = 0; i < count; ++i) {
      mHAL_Log(8, "%s:  Closing fd %d", who, fd[i]);
      close(fd[i]);
    }
    count = 0;
  }
};

// A socket above 2 of `type`: descriptors 0 to 2 are kept aside until one
// comes. -1 when creation fails (errno kept) or after the restart that
// three set-aside descriptors ask for (*restarted set).
int CreateSocket(int type, SetAside* aside, const char* who, const char* reboot_line, bool* restarted) {
  for (;;) {
    // Close-on-exec: a program the handset starts never holds its ports.
    const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    if (s > 2) return s;
    aside->fd[aside->count++] = s;
    if (aside->count == kSetAsideLimit) {
      mHAL_Log(0, "%s", reboot_line);
      Net0_Do_Restart_Phone(reboot_line);
      aside->CloseAll(who);
      *restarted = true;
      return -1;
    }
  }
}

bool SetInt(int s, int level, int name, int value) {
  return setsockopt(s, level, name, &value, sizeof value) == 0;
}

}  // namespace

int TransSyncConnectTCP3(uint32_t localIp, uint16_t localPort, uint32_t remoteIp, uint16_t remotePort) {
  const char* who = "TransSyncConnectTCP3";
  const sockaddr_in local = Address(localIp, localPort);
  const sockaddr_in remote = Address(remoteIp, remotePort);
  SetAside aside;
  int sock = -1;
  bool pause = true;
  for (int attempt = 1; attempt <= kTransConnectAttempts && sock < 0; ++attempt) {
    if (pause && attempt % 3 == 0) mLIB_Delay(sysClkRateGet() * 2);
    pause = true;
    bool restarted = false;
    const int s = CreateSocket(SOCK_STREAM, &aside, who,
                               "TransSyncConnectTCP3: dvrx socket create failed, invalid socket - REBOOT",
                               &restarted);
    if (restarted) return -1;
    if (s < 0) {
      mHAL_Log(4, "TransSyncConnectTCP3: dvrx socket create failed at attempt=%d, errno=%d", attempt + 1,
               errno);
      pause = false;
      continue;
    }
    aside.CloseAll(who);
    mHAL_Log(8, "TransSyncConnectTCP3: Socket fd = %d", s);
    const char* failed = nullptr;
    if (!SetInt(s, SOL_SOCKET, SO_REUSEADDR, 1)) {
      failed = "SO_REUSEADDR option";
    } else if (tcp_keepcnt > 0 && !SetInt(s, SOL_SOCKET, SO_KEEPALIVE, 1)) {
      failed = "SO_KEEPALIVE option";
    } else if (tcp_keepcnt > 0 && !SetInt(s, IPPROTO_TCP, TCP_KEEPIDLE, tcp_keepidle)) {
      failed = "TCP_KEEPIDLE option";
    } else if (tcp_keepcnt > 0 && !SetInt(s, IPPROTO_TCP, TCP_KEEPINTVL, tcp_keepintvl)) {
      failed = "TCP_KEEPINTVL option";
    } else if (tcp_keepcnt > 0 && !SetInt(s, IPPROTO_TCP, TCP_KEEPCNT, tcp_keepcnt)) {
      failed = "TCP_KEEPCNT option";
    } else if (!SetInt(s, IPPROTO_TCP, TCP_NODELAY, 1)) {
      failed = "TCP_NODELAY option";
    } else if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      mHAL_Log(4, "TransSyncConnectTCP3: dvrx socket could not bind, errno=%d", errno);
      close(s);
      continue;
    }
    if (failed != nullptr) {
      mHAL_Log(4, "TransSyncConnectTCP3: dvrx socket could not set %s, errno=%d", failed, errno);
      close(s);
      continue;
    }
    sock = s;
  }
  if (sock < 0) {
    aside.CloseAll(who);
    mHAL_Log(2, "TransSyncConnectTCP3: tried 10 times - dvrx socket couldn't create/setsockopt/bind dvrx socket");
    mHAL_Log(2, "TransSyncConnectTCP3: will reboot the phone");
    mHAL_Log(0, "TransSyncConnectTCP3: REBOOT");
    Net0_Do_Restart_Phone("no call-signalling socket after 10 tries");
    return -1;
  }
  if (connect(sock, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    const int e = errno;
    mHAL_Log(2, "TransSyncConnectTCP3: DVRX 'TCP connect' failed, errno=%d", e);
    close(sock);
    errno = e;
    return -1;
  }
  return sock;
}

int TransSyncConnectUDP(uint32_t localIp, uint16_t localPort, uint32_t remoteIp, uint16_t remotePort) {
  const char* who = "TransSyncConnectUDP";
  const sockaddr_in local = Address(localIp, localPort);
  const sockaddr_in remote = Address(remoteIp, remotePort);
  SetAside aside;
  bool restarted = false;
  const int s = CreateSocket(SOCK_DGRAM, &aside, who,
                             "TransSyncConnectUDP: socket create failed, invalid socket - REBOOT", &restarted);
  if (s < 0) {
    const int e = errno;
    aside.CloseAll(who);
    errno = e;
    return -1;
  }
  aside.CloseAll(who);
  mHAL_Log(8, "TransSyncConnectUDP: Socket fd = %d", s);
  // No SO_REUSEADDR: while the handset holds its RAS port, no other socket
  // may bind it and read the gatekeeper's answers.
  if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    const int e = errno;
    mHAL_Log(3, "TransSyncConnectUDP: bind failed, errno = %d", e);
    close(s);
    errno = e;
    return -1;
  }
  if (connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    const int e = errno;
    mHAL_Log(3, "TransSyncConnectUDP: Connect failed ,errno = %d", e);
    close(s);
    errno = e;
    return -1;
  }
  return s;
}

int TransSend(int sock, const void* data, int len) {
  if (len < 0) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(send(sock, data, static_cast<size_t>(len), 0));
}

int TransRecv(int sock, void* buf, int size) {
  if (size < 0) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(recv(sock, buf, static_cast<size_t>(size), 0));
}

int TransClose(int sock) {
  shutdown(sock, SHUT_RDWR);
  return close(sock);
}

int TransErrorCode() { return errno; }

void mHAL_Trans_SetTOS(int sock) {
  if (sock < 0) return;
  const int dscp = mHAL_init_getDSCPsignal();
  mHAL_Log(8, "mHAL_Trans_SetTOS: set DSCPsig TOS (%d)", dscp);
  const int converted = mHAL_api_getWMMConversion(dscp);
  mHAL_Log(8, "mHAL_Trans_SetTOS: changed DSCPsig TOS (%d)", converted);
  if (!SetInt(sock, IPPROTO_IP, IP_TOS, (converted << 2) & 0xFF))
    mHAL_Log(4, "mHAL_Trans_SetTOS: could not set IP_TOS, errno=%d", errno);
}

void mHAL_close_EndpTransport(void) {
  _RASEndpointInfo& info = g_ras_term_info;
  if (info.rasSocket != -1) {
    TransClose(info.rasSocket);
    info.rasSocket = -1;
  }
  if (info.sigSocket != -1) {
    TransClose(info.sigSocket);
    info.sigSocket = -1;
  }
}
