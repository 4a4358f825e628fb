// The RTCP transport of one session: the socket towards the far end, the
// socket towards the monitor, and the reader thread that hands received
// datagrams to tQos on the QoS queue. The reader is steered through a
// private pipe and acknowledges each control message.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>

#include "libmerrow/rtcp/rtcp_socket.h"

class RTCPController {
 public:
  enum MsgType : int { StartReceiving = 0, StopReceiving = 1, ExitReader = 2 };

  RTCPController();
  ~RTCPController();
  RTCPController(const RTCPController&) = delete;
  RTCPController& operator=(const RTCPController&) = delete;

  // Addresses in network order, ports in host order; monitorAddr 0 leaves
  // the monitor socket alone. The sockets bind the handset's own address
  // as its RTP socket does (0: any), so that handsets sharing a machine
  // each have their RTCP ports.
  void Open(int localIpPort, int bearerDSCP, bool enableQ8021q, int bearer8021p, int bearer8021,
            long remoteIpAddr, int remoteIpPort, long monitorAddr, int monitorPort,
            long localIpAddr = 0);
  void Close();
  void SetDSCP(int dscp);
  int SendToEndPoint(const unsigned char* data, int length);
  int SendToMonitor(const unsigned char* data, int length);
  // Writes one control message and waits until the reader has applied it;
  // nothing when no reader runs.
  void sendMsg(int msg) const;
  // The reader loop; returns once ExitReader has been applied.
  void ReceiveRTCP();

  bool Receiving() const { return receiving_.load(); }
  bool ReaderRunning() const { return reader_started_; }
  int EndpointFd() const { return endpoint_.GetFd(); }
  int MonitorFd() const { return monitor_.GetFd(); }

 private:
  RTCPSocket endpoint_;
  RTCPSocket monitor_;
  pthread_t reader_{};
  bool reader_started_ = false;
  int pipe_[2] = {-1, -1};
  mutable sem_t ack_{};
  bool sem_ok_ = false;
  std::atomic<bool> receiving_{false};
};

// The reader thread's entry; the argument is the controller.
void* RTCPReader(void* controller);
