// The SRTP glue's table. Until it is loaded the module's defaults pass
// packets as they are.
#pragma once

namespace kvd {

struct KVD_SRTP_OPS {
  void (*srtpReset)();
  int (*srtpSet)(int stream, const void* parms);  // the record's 84 SRTP bytes
  void (*srtpClear)(int stream);
  // Protects (or passes) a packet in place; 0 or -1. *length may grow.
  int (*srtpIngress)(int stream, void* data, int* length, int room);
};

extern "C" {
extern KVD_SRTP_OPS kvdSrtpOps;
}

}  // namespace kvd
