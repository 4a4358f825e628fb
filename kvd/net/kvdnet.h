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
// PlayRtpFirstPkt and PlayRtp: RTP to the stream's device at its own pace.
int kvdDrvPlayRtpFirstPkt(int stream, const KVD_PKT_HDR* pkt, int length, int clockMode);
int kvdDrvPlayRtp(int stream, const KVD_PKT_HDR* pkt, int length, int clockMode);
// WriteStream: one coded frame to the stream's decoder, paced; 0 once
// checked, whether or not the device took it.
int kvdDrvWriteStream(int codec, int stream, const void* data, int length);
// The device's write: PCM or G.711 to the line, paced by the frame credit;
// -> the bytes consumed.
int kvdWrite(int dev, const void __user* buf, size_t count);
// The write records, stream-write timestamps and play flag at start.
void kvdWriteInit();
// The network layer's entries, over the defaults for the rest.
void kvdNetInstallOps(KVD_NET_OPS* ops);

}  // namespace kvd
