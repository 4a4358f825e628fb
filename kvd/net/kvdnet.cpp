#include "kvd/net/kvdnet.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "kvd/hdsp/hdsp.h"
#include "kvd/hdsp/kvd_stream_parm.h"
#include "kvd/kvdmsg/kvdmsg.h"
#include "kvd/kvdprop/kvd_prop.h"
#include "kvd/kvdprop/kvd_srtp_ops.h"
#include "platform/kernel/kapi.h"
#include "platform/kernel/ksocket.h"

namespace kvd {
namespace {

constexpr int kQueueSlots = 16;
constexpr int kSrtpRoom = 16;  // the tag's room in an ingress buffer
constexpr long kExitWaitMs = 100;

struct IngressBuf {
  int kind;
  int length;
  uint8_t data[kMaxPacketBytes + kSrtpRoom];
};

enum { kEgrRtp = 0, kEgrRtcp = 1 };

struct NetStream {
  std::mutex mu;  // the ingress queue
  IngressBuf bufs[kQueueSlots];
  bool used[kQueueSlots];
  int order[kQueueSlots];  // queued slots, oldest first
  int count;
  struct semaphore queueSem;
  struct completion ingressReady;  // the thread holds its sockets, or gave up
  struct completion ingressExit;
  struct completion egressExit[2];
  std::atomic<bool> ingressActive;
  std::atomic<bool> ingressStarted;
  std::atomic<bool> egressRunning[2];
  std::atomic<int> egressPid[2];
  std::atomic<bool> exitRequest;
};

NetStream gNet[kNumStreams];

bool StreamOk(int s) { return s >= 0 && s < kNumStreams; }

void Count(int s, int word) { __atomic_add_fetch(&kvdProp.netStats[s][word], 1, __ATOMIC_RELAXED); }
void Zero(int s, int word) { __atomic_store_n(&kvdProp.netStats[s][word], 0, __ATOMIC_RELAXED); }

// Takes the oldest queued buffer's slot, or -1.
int Pop(NetStream& n) {
  std::lock_guard<std::mutex> lk(n.mu);
  if (n.count == 0) return -1;
  const int slot = n.order[0];
  memmove(n.order, n.order + 1, static_cast<size_t>(n.count - 1) * sizeof n.order[0]);
  --n.count;
  return slot;
}

void Release(NetStream& n, int slot) {
  std::lock_guard<std::mutex> lk(n.mu);
  n.used[slot] = false;
}

struct socket* MapSock(int fd, int* err) { return sockfd_lookup(fd, err); }

// A word of the stream's parameters, read as a stream update writes them
// (interrupts off).
template <class T>
T ParmOf(const T& field) {
  unsigned long flags;
  local_irq_save(flags);
  const T v = field;
  local_irq_restore(flags);
  return v;
}
int SockOf(const int& field) { return ParmOf(field); }
void UnmapSock(struct socket* s) {
  if (s != nullptr) fput(s->file);
}

int SendAll(struct socket* sock, const uint8_t* data, int length) {
  iovec iov{const_cast<uint8_t*>(data), static_cast<size_t>(length)};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  return sock_sendmsg(sock, &m, static_cast<size_t>(length));
}

int IngressThread(void* arg) {
  const int s = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  NetStream& n = gNet[s];
  daemonize("ingThread");
  setScheduler(current, SCHED_FIFO, 99);
  const KVD_STREAM_PARM& p = StreamParm(s);
  int err = 0;
  struct socket* rtp = MapSock(SockOf(p.rtpSock), &err);
  struct socket* rtcp = rtp != nullptr ? MapSock(SockOf(p.rtcpSock), &err) : nullptr;
  if (rtp == nullptr || rtcp == nullptr) {
    printk("kvdnet: Unable to map RTP socket in ingress thread, quitting thread errno=%i\n", -err);
    UnmapSock(rtp);
    n.ingressStarted = false;
    complete(&n.ingressReady);
    complete_and_exit(&n.ingressExit, 0);
  }
  n.ingressActive = true;
  complete(&n.ingressReady);
  for (;;) {
    if (down_interruptible(&n.queueSem) != 0) break;
    const int slot = Pop(n);
    if (slot < 0) break;  // the stop request
    IngressBuf& b = n.bufs[slot];
    int len = b.length;
    bool send = true;
    if (b.kind == kPktKindRtp && kvdSrtpOps.srtpIngress(s, b.data, &len, static_cast<int>(sizeof b.data)) != 0) {
      Count(s, kNetEncryptErr);
      printk("kvdnet: Failed to encrypt packet\n");
      send = false;
    }
    if (send && b.kind != kPktKindRtp && b.kind != kPktKindRtcp) {
      printk("kvdnet: Error unrecognized media type %d. Tossing ingress packet\n", b.kind);
      send = false;
    }
    if (send) {
      const int sent = SendAll(b.kind == kPktKindRtp ? rtp : rtcp, b.data, len);
      if (sent != len) Count(s, b.kind == kPktKindRtp ? kNetIngRtpSendErr : kNetIngRtcpSendErr);
    }
    Release(n, slot);
  }
  n.ingressActive = false;
  for (int slot; (slot = Pop(n)) >= 0;) {
    Release(n, slot);
    if (down_trylock(&n.queueSem) != 0) printk("kvdnetwork: Error decrementing semaphore in queue flush rc=%i\n", 1);
  }
  UnmapSock(rtp);
  UnmapSock(rtcp);
  printk("kvdnet: Ingress thread exitting\n");
  n.ingressStarted = false;
  complete_and_exit(&n.ingressExit, 0);
}

int EgressThread(void* arg) {
  const intptr_t a = reinterpret_cast<intptr_t>(arg);
  const int s = static_cast<int>(a & 0xFF);
  const int which = static_cast<int>(a >> 8);
  NetStream& n = gNet[s];
  daemonize(which == kEgrRtp ? "egrRtpThread" : "egrRtcpThread");
  allow_signal(SIGKILL);
  setScheduler(current, SCHED_FIFO, 99);
  const KVD_STREAM_PARM& p = StreamParm(s);
  int err = 0;
  struct socket* sock = MapSock(SockOf(which == kEgrRtp ? p.rtpSock : p.rtcpSock), &err);
  if (sock == nullptr) {
    printk("kvdnet: Unable to map socket in egress thread, quitting errno=%i\n", -err);
    n.egressRunning[which] = false;
    complete_and_exit(&n.egressExit[which], 0);
  }
  auto* buf = static_cast<uint8_t*>(kmalloc(kMaxPacketBytes, GFP_KERNEL));
  if (buf == nullptr) {
    printk("kvdnet: Fatal error: unable to malloc buffer for ingress data storage\n");
    UnmapSock(sock);
    n.egressRunning[which] = false;
    complete_and_exit(&n.egressExit[which], 0);
  }
  const int errWord = which == kEgrRtp ? kNetEgrRtpErr : kNetEgrRtcpErr;
  while (!n.exitRequest) {
    iovec iov{buf, static_cast<size_t>(kMaxPacketBytes)};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    int len = sock_recvmsg(sock, &m, kMaxPacketBytes, 0);
    if (len == -ERESTARTSYS || len == -EINTR || n.exitRequest) break;
    if (len <= 0) {
      Count(s, errWord);
      continue;
    }
    if (ParmOf(StreamParm(s).cnxMode) == KVDCNXMODE_TXONLY) continue;
    if (which == kEgrRtp && ParmOf(StreamParm(s).srtp[0]) != 0 && kvdSrtpOps.srtpEgressRaw != nullptr &&
        kvdSrtpOps.srtpEgressRaw(s, buf, &len) != 0) {
      Count(s, kNetDecryptErr);
      printk("kvdnet: Failed to decrypt egress RTP packet on stream %i, tossing packet\n", s);
      continue;
    }
    if (hdspRTPRTCPPacketSend(kvdProp.streams[s].netVhd, buf, len, which == kEgrRtp) != 0) Count(s, errWord);
  }
  UnmapSock(sock);
  kfree(buf);
  printk("kvdnet: Egress %s thread exitting for stream %i\n", which == kEgrRtp ? "RTP" : "RTCP", s);
  n.egressRunning[which] = false;
  complete_and_exit(&n.egressExit[which], 0);
}

bool WaitDone(struct completion* c) {
  return wait_for_completion_timeout(c, msecs_to_jiffies(kExitWaitMs)) != 0;
}

}  // namespace

int kvdNetInit() {
  for (NetStream& n : gNet) {
    std::lock_guard<std::mutex> lk(n.mu);
    memset(n.used, 0, sizeof n.used);
    n.count = 0;
    sema_init(&n.queueSem, 0);
    init_completion(&n.ingressReady);
    init_completion(&n.ingressExit);
    init_completion(&n.egressExit[0]);
    init_completion(&n.egressExit[1]);
    n.ingressActive = false;
    n.ingressStarted = false;
    n.egressRunning[0] = n.egressRunning[1] = false;
    n.egressPid[0] = n.egressPid[1] = 0;
    n.exitRequest = false;
  }
  memset(kvdProp.netThreads, 0, sizeof kvdProp.netThreads);
  return 0;
}

int kvdNetCleanup() {
  for (int s = 0; s < kNumStreams; ++s) kvdNetKillThreads(s);
  return 0;
}

int kvdNetSockCheck(int fd) {
  int err = 0;
  struct socket* sock = sockfd_lookup(fd, &err);
  if (sock == nullptr) return -err;
  // The threads send without an address: the socket must have its peer.
  sockaddr_storage peer{};
  int len = sizeof peer;
  const int rc = kernel_getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &len);
  fput(sock->file);
  return rc == 0 ? 0 : -rc;
}

int kvdNetStartIngressThreads(int s) {
  if (!StreamOk(s)) return -1;
  NetStream& n = gNet[s];
  if (n.ingressStarted.exchange(true)) return 0;
  for (int w : {kNetIngRtpSendErr, kNetIngRtcpSendErr, kNetEncryptErr}) Zero(s, w);
  INIT_COMPLETION(n.ingressExit);
  INIT_COMPLETION(n.ingressReady);
  const int pid = kernel_thread(IngressThread, reinterpret_cast<void*>(static_cast<intptr_t>(s)), CLONE_KERNEL);
  if (pid < 0) {
    n.ingressStarted = false;
    printk("kvdnet: Failed to launch RTP ingress packet thread with return code %i\n", pid);
    return -1;
  }
  // Packets queued once this returns reach the thread.
  WaitDone(&n.ingressReady);
  return 0;
}

int kvdNetStartEgressThreads(int s) {
  if (!StreamOk(s)) return -1;
  NetStream& n = gNet[s];
  n.exitRequest = false;
  for (int w : {kNetEgrRtpErr, kNetEgrRtcpErr, kNetDecryptErr}) Zero(s, w);
  for (int which : {kEgrRtp, kEgrRtcp}) {
    if (n.egressRunning[which].exchange(true)) continue;
    INIT_COMPLETION(n.egressExit[which]);
    const int pid =
        kernel_thread(EgressThread, reinterpret_cast<void*>(static_cast<intptr_t>(s | which << 8)), CLONE_KERNEL);
    if (pid < 0) {
      n.egressRunning[which] = false;
      printk(which == kEgrRtp ? "kvdnet: Failed to launch RTP egress packet thread with return code %i\n"
                              : "kvdnet: Failed to launch RTCP egress packet thread with return code %i\n",
             pid);
      return -1;
    }
    n.egressPid[which] = pid;
  }
  return 0;
}

int kvdNetKillThreads(int s) {
  if (!StreamOk(s)) return -1;
  NetStream& n = gNet[s];
  int rc = 0;
  if (n.ingressStarted) {
    up(&n.queueSem);  // no buffer: the stop request
    if (!WaitDone(&n.ingressExit)) {
      printk("kvdnet: Failed to synchronize ingresss thread close\n");
      rc = -1;
    }
  }
  n.exitRequest = true;
  for (int which : {kEgrRtp, kEgrRtcp}) {
    if (!n.egressRunning[which]) continue;
    const int kr = kill_proc(n.egressPid[which], SIGKILL, 1);
    if (kr != 0 && kr != -ESRCH) {
      printk("kvdnet: Failed to cleanup egress thread with errno=%i\n", kr);
      rc = -1;
    }
    if (!WaitDone(&n.egressExit[which])) {
      printk("kvdnet: Failed to synchronize egress thread close\n");
      rc = -1;
    }
  }
  return rc;
}

int kvdNetworkQueue(int s, int kind, const void* data, int length) {
  if (!StreamOk(s) || length < 0 || length > kMaxPacketBytes) return -1;
  NetStream& n = gNet[s];
  if (!n.ingressActive) return 0;
  int slot = -1;
  {
    std::lock_guard<std::mutex> lk(n.mu);
    for (int i = 0; i < kQueueSlots && slot < 0; ++i) {
      if (!n.used[i]) slot = i;
    }
    if (slot < 0) {
      printk("kvdnet: Failed to allocate msg buffer for %s packet streamId %i len %i\n",
             kind == kPktKindRtcp ? "RTCP" : "RTP", s, length);
      return -1;
    }
    n.used[slot] = true;
    IngressBuf& b = n.bufs[slot];
    b.kind = kind;
    b.length = length;
    memcpy(b.data, data, static_cast<size_t>(length));
    n.order[n.count++] = slot;
  }
  up(&n.queueSem);
  return 0;
}

int ingressPacketHandler(int s, const KVD_PKT_HDR* pkt, int length) {
  int rc = kvdPacketQueue(s, pkt, length);
  if (rc < 0) rc = kvdNetworkQueue(s, pkt->kind, reinterpret_cast<const void*>(pkt->data), length);
  kvdListenQueue(s, pkt, length);
  return rc;
}

int kvdPacket(int s, const KVD_PKT_HDR* pkt, int length) {
  if (!StreamOk(s) || (kvdProp.attached[s][0] < 0 && kvdProp.attached[s][1] < 0) || pkt == nullptr ||
      pkt->data == 0 || length < 0) {
    return -1;
  }
  const int mode = ParmOf(StreamParm(s).cnxMode);
  if (mode != 0 && mode != 2) return 0;
  void* data = reinterpret_cast<void*>(pkt->data);
  int len = length;
  if (kvdSrtpOps.srtpEgress != nullptr && kvdSrtpOps.srtpEgress(s, data, &len, pkt->kind == kPktKindRtcp) != 0) {
    return -1;
  }
  if (pkt->kind != kPktKindRtp && pkt->kind != kPktKindRtcp) return -1;
  hdspRTPRTCPPacketSend(kvdProp.streams[s].netVhd, data, len, pkt->kind == kPktKindRtp);
  return 0;
}

void kvdNetInstallOps(KVD_NET_OPS* ops) {
  ops->netInit = kvdNetInit;
  ops->netCleanup = kvdNetCleanup;
  ops->netThreadKill = kvdNetKillThreads;
  ops->netStartEgress = kvdNetStartEgressThreads;
  ops->netStartIngress = kvdNetStartIngressThreads;
  ops->sockCheck = kvdNetSockCheck;
  ops->dspPacket = ingressPacketHandler;
  ops->packet = kvdPacket;
  ops->playRtpFirstPkt = kvdDrvPlayRtpFirstPkt;
  ops->playRtp = kvdDrvPlayRtp;
  ops->writeStream = kvdDrvWriteStream;
  ops->write = kvdWrite;
  ops->writeInit = kvdWriteInit;
}

}  // namespace kvd
