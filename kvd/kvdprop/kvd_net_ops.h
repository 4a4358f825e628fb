// The network layer's table: the network threads on the caller's sockets and
// the media paths (packets, RTP playback, stream and device writes). Until
// the network layer is loaded the module's defaults start nothing, refuse
// the media commands and queue the DSP's packets to user space.
#pragma once

#include <cstddef>

#include "kvd/uapi/kvd.h"
#include "platform/kernel/ktypes.h"

namespace kvd {

struct KVD_NET_OPS {
  int (*netInit)();
  int (*netCleanup)();
  void (*writeInit)();
  int (*netThreadStart)(int stream);
  int (*netThreadKill)(int stream);
  int (*netStartEgress)(int stream);
  int (*netStartIngress)(int stream);
  int (*sockCheck)(int fd);  // 0 when fd names a socket of the caller, else an errno
  int (*dspPacket)(int stream, const KVD_PKT_HDR* pkt, int length);
  int (*packet)(int stream, const KVD_PKT_HDR* pkt, int length);
  int (*playRtpFirstPkt)(int stream, const KVD_PKT_HDR* pkt, int length, int clockMode);
  int (*playRtp)(int stream, const KVD_PKT_HDR* pkt, int length, int clockMode);
  int (*writeStream)(int codec, int stream, const void* data, int length);
  int (*write)(int dev, const void __user* buf, size_t count);
};

extern "C" {
extern KVD_NET_OPS kvdNetOps;
}

}  // namespace kvd
