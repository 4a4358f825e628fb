/*
 * Runs RTCP reception on a thread of its own while sends go straight to the sockets on the
 * caller's thread. The constructor sets up the semaphore and the pipe before it spawns the reader,
 * which then loops in ReceiveRTCP, selecting on the pipe and, while receiving_ is set, on the
 * endpoint socket. Open, Close and the destructor steer that loop through sendMsg, which blocks on
 * ack_ until the command has been applied. This handshake lets them replace or close the endpoint
 * socket without the reader still selecting on it. Each datagram is copied to a heap block whose
 * pointer travels in the queue message.
 */
#include "libmerrow/rtcp/rtcp_controller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/rtcp/ntp_timestamp.h"
#include "libmerrow/rtcp/qos_log.h"
#include "libmerrow/rtcp/qos_messages.h"

namespace {

constexpr int kReaderPriority = 86;

// Only the port is swapped; addr is already in network order and keeps its low 32 bits. Port 5005
// (0x138D) is stored as the bytes 13 8D.
sockaddr_in Address(long addr, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = static_cast<uint32_t>(addr);
  return a;
}

}  // namespace

RTCPController::RTCPController() {
  // Starts at 0, so a sender's wait blocks until the reader posts. If this fails there is no pipe
  // and no reader, and sendMsg returns at once.
  if (sem_init(&ack_, 0, 0) != 0) {
    mQOS_Log(3, "RTCPController::RTCPController: Error creating semaphore");
    return;
  }
  sem_ok_ = true;
  if (pipe2(pipe_, O_CLOEXEC) != 0) {
    // Marks both ends as not open, which sendMsg and the destructor test for.
    pipe_[0] = pipe_[1] = -1;
    mQOS_Log(3, "RTCPController::RTCPController: Error opening control pipe");
    return;
  }
  pthread_attr_t attr;
  mTSK_Init(&attr, kReaderPriority, mTSK_RR, 0);
  // The destructor joins this thread, so it must not be detached.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
  mQOS_Log(8, "RTCPController::RTCPController: Spawning tRTCPReceiver with priority=%d",
           kReaderPriority);
  // Spawned last, because the reader uses pipe_ and ack_ as soon as it runs.
  if (mTSK_Spawn(&reader_, &attr, RTCPReader, this) != 0) {
    mQOS_Log(3, "RTCPController::RTCPController: pthread_create(RTCPReader) error");
  } else {
    reader_started_ = true;
    mQOS_Log(8, "RTCPController::RTCPController: done with spawning RTCPReader");
  }
  pthread_attr_destroy(&attr);
}

// The order matters: the reader is told to exit and joined before the sockets, the pipe and the
// semaphore go away. The acknowledgement alone is not enough, since the thread may still be inside
// sem_post when the waiter wakes; the join settles that.
RTCPController::~RTCPController() {
  if (reader_started_) {
    sendMsg(ExitReader);
    pthread_join(reader_, nullptr);
    reader_started_ = false;
    mQOS_Log(8, "RTCPController::~RTCPController: Stopped RTCP receiver thread");
  } else {
    mQOS_Log(8, "RTCPController::~RTCPController: already Stopped RTCP receiver thread");
  }
  monitor_.Close();
  endpoint_.Close();
  for (int& fd : pipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (sem_ok_) sem_destroy(&ack_);
}

void RTCPController::Open(int localIpPort, int bearerDSCP, bool enableQ8021q, int bearer8021p,
                          int bearer8021, long remoteIpAddr, int remoteIpPort, long monitorAddr,
                          int monitorPort, long localIpAddr) {
  // Takes the endpoint out of the reader's select set before the socket is set up anew.
  if (receiving_.load()) sendMsg(StopReceiving);
  const auto own = static_cast<uint32_t>(localIpAddr);
  endpoint_.Create(static_cast<unsigned short>(localIpPort), bearerDSCP, enableQ8021q,
                   bearer8021p, bearer8021, own);
  const sockaddr_in remote = Address(remoteIpAddr, remoteIpPort);
  endpoint_.Connect(reinterpret_cast<const sockaddr*>(&remote));
  if (monitorAddr != 0) {
    // The monitor socket gets the local port two above the endpoint's, for example 5007 beside
    // 5005.
    monitor_.Create(static_cast<unsigned short>(localIpPort + 2), bearerDSCP, enableQ8021q,
                    bearer8021p, bearer8021, own);
    const sockaddr_in mon = Address(monitorAddr, monitorPort);
    monitor_.Connect(reinterpret_cast<const sockaddr*>(&mon));
  }
  // Sent last, so the reader picks up the descriptor of the finished socket when it next builds
  // its set.
  sendMsg(StartReceiving);
}

void RTCPController::Close() {
  // Must come before the closes: once this returns, receiving_ is false and the reader's next
  // round leaves the socket out.
  sendMsg(StopReceiving);
  endpoint_.Close();
  monitor_.Close();
}

void RTCPController::SetDSCP(int dscp) {
  endpoint_.SetDSCP(dscp);
  monitor_.SetDSCP(dscp);
}

int RTCPController::SendToEndPoint(const unsigned char* data, int length) {
  return endpoint_.Send(data, length);
}

int RTCPController::SendToMonitor(const unsigned char* data, int length) {
  return monitor_.Send(data, length);
}

// Must not be called on the reader thread, which would then wait for a post that only it can make.
void RTCPController::sendMsg(int msg) const {
  if (pipe_[1] < 0 || !reader_started_) return;
  // A fixed four-byte value is far below the pipe's atomic write limit, so the reader gets it
  // whole.
  const int32_t value = msg;
  ssize_t w;
  do {
    w = write(pipe_[1], &value, sizeof value);
  } while (w < 0 && errno == EINTR);
  // Without a complete write no acknowledgement would follow, and the wait below would hang.
  if (w != static_cast<ssize_t>(sizeof value)) return;
  while (sem_wait(&ack_) != 0 && errno == EINTR) {
  }
}

void RTCPController::ReceiveRTCP() {
  mMSG_MsgHdr hdr{};
  mMSG_LoadMsgHdr(&hdr, mtQOS, stQOSRTCPPACKET, 0, 0);
  bool exit = false;
  while (!exit) {
    // select overwrites the set, so it is rebuilt each round; this is also where a changed
    // receiving_ or socket takes effect.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(pipe_[0], &set);
    int top = pipe_[0];
    const int sock = endpoint_.GetFd();
    // Remembered for the test after select, so that sock is examined only if it was added in this
    // same round.
    const bool watch = receiving_.load() && sock != -1;
    if (watch) {
      FD_SET(sock, &set);
      if (sock > top) top = sock;
    }
    if (select(top + 1, &set, nullptr, nullptr, nullptr) < 0) {
      if (errno == EINTR) continue;
      mQOS_Log(8, "RTCPController::ReceiveRTCP: Select returned error");
      // Pauses so that a lasting error does not turn the loop into a busy spin.
      mLIB_Delay(2000);
      continue;
    }
    if (FD_ISSET(pipe_[0], &set)) {
      int32_t value = -1;
      if (read(pipe_[0], &value, sizeof value) <= 0) continue;
      mQOS_Log(8, "RTCPController::ReceiveRTCP: Control message in pipe (%d)", value);
      switch (value) {
        case StartReceiving: receiving_.store(true); break;
        case StopReceiving: receiving_.store(false); break;
        case ExitReader: exit = true; break;
        default: break;
      }
      // Posted after the command is applied, and for unknown values too, so the sender is released
      // in either case.
      sem_post(&ack_);
      // Skips the socket for this round even if it is ready: after StopReceiving the waiting
      // thread may already be closing it.
      continue;
    }
    if (watch && FD_ISSET(sock, &set)) {
      mQOS_Log(8, "RTCPController::ReceiveRTCP: RTCP message on socket");
      sockaddr_in source{};
      unsigned char buffer[kRTCPMaxDatagram];
      const int got = endpoint_.ReceiveFrom(reinterpret_cast<sockaddr*>(&source), buffer,
                                            sizeof buffer);
      if (got <= 0) continue;
      // Stamped right after the receive, so that allocation and queueing do not add to the arrival
      // time.
      NTPTimeStamp arrival;
      arrival.SetCurrentTime();
      auto* block = static_cast<unsigned char*>(malloc(kRTCPMaxDatagram));
      if (block == nullptr) {
        mQOS_Log(3, "RTCPController::ReceiveRTCP: Failed to allocate memory for incoming packet");
        continue;
      }
      memcpy(block, buffer, static_cast<size_t>(got));
      qosRTCPPacketMsg msg{};
      msg.hdr = hdr;
      // Address and port stay in network order, as the socket layer delivers them.
      msg.srcAddr = source.sin_addr.s_addr;
      msg.srcPort = source.sin_port;
      msg.packet = block;
      msg.length = static_cast<uint32_t>(got);
      msg.ntpSeconds = arrival.Seconds();
      msg.ntpFraction = arrival.Fraction();
      // A successful send hands block on with the message, and this loop does not touch it again;
      // after a failed one it is still ours to free.
      if (mMSG_SendToQOS(&msg, sizeof msg) == -1) {
        mQOS_Log(3, "RTCPController::ReceiveRTCP: Send msg to tQos failed");
        free(block);
      } else {
        mQOS_Log(8, "RTCPController::ReceiveRTCP: msg sent, length = %d",
                 static_cast<int>(sizeof msg));
      }
    }
  }
}

void* RTCPReader(void* controller) {
  pthread_setname_np(pthread_self(), "RTCPReader");
  if (controller != nullptr) static_cast<RTCPController*>(controller)->ReceiveRTCP();
  return nullptr;
}
