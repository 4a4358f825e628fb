// The SRTP glue's table. Until it is loaded the module's defaults pass
// packets as they are.
#pragma once

namespace kvd {

struct KVD_SRTP_OPS {
  void (*srtpReset)();
  void (*srtpShutdown)();
  int (*srtpSet)(int stream, const void* parms);  // the record's 84 SRTP bytes
  void (*srtpClear)(int stream);
  // Protects (or passes) a packet in place; 0 or -1. *length may grow.
  int (*srtpIngress)(int stream, void* data, int* length, int room);
  // Unprotects (or passes) a packet from user space; RTCP is refused while
  // SRTP is on.
  int (*srtpEgress)(int stream, void* data, int* length, int rtcp);
  // Unprotects a packet the network thread received.
  int (*srtpEgressRaw)(int stream, void* data, int* length);
};

extern "C" {
extern KVD_SRTP_OPS kvdSrtpOps;
}

}  // namespace kvd
