#include "kvd/kvdprop/kvd_prop.h"

#include "kvd/kvdprop/kvd_device_ops.h"
#include "kvd/kvdprop/kvd_echo_ops.h"
#include "kvd/kvdprop/kvd_net_ops.h"
#include "kvd/kvdprop/kvd_srtp_ops.h"
#include "kvd/kvdprop/kvd_stream_ops.h"
#include "kvd/kvdprop/kvd_tone_ops.h"
#include "kvd/kvdprop/kvd_vad_ops.h"
#include "kvd/kvdprop/kvd_video_ops.h"

extern "C" {

kvd::KVD_PROP kvdProp;
int kvdDebugTrace;
// The layers' tables, filled at load.
kvd::KVD_STREAM_OPS kvdStreamOps;
kvd::KVD_DEVICE_OPS kvdDeviceOps;
kvd::KVD_TONE_OPS kvdToneOps;
kvd::KVD_NET_OPS kvdNetOps;
kvd::KVD_SRTP_OPS kvdSrtpOps;
kvd::KVD_ECHO_OPS kvdEchoOps;
kvd::KVD_VAD_OPS kvdVadOps;
kvd::KVD_VIDEO_OPS kvdVideoOps;

unsigned long kvdCopyToUser(void __user* to, const void* from, unsigned long n) {
  if (n == 0) return 0;
  return copy_to_user(to, from, n) != 0 ? n : 0;
}

unsigned long kvdCopyFromUser(void* to, const void __user* from, unsigned long n) {
  if (n == 0) return 0;
  if (copy_from_user(to, from, n) != 0) {
    memset(to, 0, n);
    return n;
  }
  return 0;
}

void kvdAssertFailed(const char* expr, const char* file, int line) {
  printk("KVD/Tonware Assertion failed: %s, file %s, line %d\n", expr, file, line);
  for (;;) msleep(1000);
}
}
