// The network threads on the call manager's own UDP sockets: one ingress
// thread per stream sends the DSP's packets (protected), two egress threads
// receive RTP and RTCP for the stream's network device; and the Packet
// command's road from user space.
#pragma once

#include "kvd/kvdprop/kvd_net_ops.h"

namespace kvd {

// Per stream counters of netStats.
enum {
  kNetIngRtpSendErr = 0,
  kNetIngRtcpSendErr = 1,
  kNetEncryptErr = 2,
  kNetEgrRtpErr = 3,
  kNetEgrRtcpErr = 4,
  kNetDecryptErr = 5,
};

int kvdNetInit();
int kvdNetCleanup();
int kvdNetStartIngressThreads(int stream);
int kvdNetStartEgressThreads(int stream);
int kvdNetKillThreads(int stream);
// 0 when fd names a connected socket of the caller, else an errno.
int kvdNetSockCheck(int fd);
int kvdNetworkQueue(int stream, int kind, const void* data, int length);
// Packets the DSP made: to user space, else to the send thread; listeners
// get a copy.
int ingressPacketHandler(int stream, const KVD_PKT_HDR* pkt, int length);
// The Packet command: unprotected, then to the stream's network device.
int kvdPacket(int stream, const KVD_PKT_HDR* pkt, int length);
// The network layer's entries, over the defaults for the rest.
void kvdNetInstallOps(KVD_NET_OPS* ops);

}  // namespace kvd
