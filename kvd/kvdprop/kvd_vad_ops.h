// The voice activity detector's table: its parameters, 28 bytes each way.
// Until the detector is loaded the module's defaults keep them.
#pragma once

namespace kvd {

struct KVD_VAD_OPS {
  void (*gvadSet)(const void* rec);
  void (*gvadGet)(void* rec);
};

extern "C" {
extern KVD_VAD_OPS kvdVadOps;
}

}  // namespace kvd
