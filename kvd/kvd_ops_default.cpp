// The entries of the services that are not loaded: start-up steps succeed,
// media commands fail (the network threads, the Packet command, SRTP and
// the echo path are served by kvd/net, kvd/srtp and kvd/hal/hec), tones do
// nothing and the voice-activity parameters are kept here.
#include "kvd/kvd_ops_default.h"

#include <cerrno>
#include <cstring>

#include "kvd/hal/hec/echo.h"
#include "kvd/kvdmsg/kvdmsg.h"
#include "kvd/uapi/kvd.h"
#include "kvd/kvdprop/kvd_echo_ops.h"
#include "kvd/kvdprop/kvd_net_ops.h"
#include "kvd/kvdprop/kvd_srtp_ops.h"
#include "kvd/kvdprop/kvd_tone_ops.h"
#include "kvd/kvdprop/kvd_vad_ops.h"
#include "kvd/kvdprop/kvd_video_ops.h"
#include "kvd/net/kvdnet.h"
#include "kvd/srtp/srtp_glue.h"

namespace kvd {
namespace {

unsigned char gGvad[kGvadRecBytes];

int Ok() { return 0; }
void Nothing() {}

}  // namespace

void kvdInstallDefaultOps() {
  kvdToneOps = KVD_TONE_OPS{
      .cadenceInit = Ok,
      .cadenceShutdown = Nothing,
      .addRing = [](int, int, const void*) { return 0; },
      .addTone = [](int, const void*) { return 0; },
      .toneInit = Nothing,
      .genTone = [](int, int, int, int, int, int, int, int) { return 0; },
      .stopTone = [](int, int, int) { return 0; },
      .setLaudRing = [](int, int, int, int, int, int) { return 0; },
      .toneVol = [](int, int, int) { return 0; },
      .ringCadenceActive = [](int, int) { return 0; },
      .ringEvent = [](int, int, int, int, int) {},
      .streamEgrToneActive = [](int) { return 0; },
  };

  kvdNetOps = KVD_NET_OPS{
      .netInit = Ok,
      .netCleanup = Ok,
      .writeInit = Nothing,
      .netThreadStart = [](int) { return 0; },
      .netThreadKill = [](int) { return 0; },
      .netStartEgress = [](int) { return 0; },
      .netStartIngress = [](int) { return 0; },
      .sockCheck = [](int fd) { return fd < 0 ? EBADF : 0; },
      .dspPacket = kvdPacketQueue,
      .packet = [](int, const KVD_PKT_HDR*, int) { return -1; },
      .playRtpFirstPkt = [](int, const KVD_PKT_HDR*, int, int) { return -1; },
      .playRtp = [](int, const KVD_PKT_HDR*, int, int) { return -1; },
      .writeStream = [](int, int, const void*, int) { return -1; },
      .write = [](int, const void __user*, size_t) -> int { return -EINVAL; },
  };
  kvdNetInstallOps(&kvdNetOps);

  kvdSrtpOps = srtpGlueOps();

  kvdEchoOps = hec::echoPathOps();

  memset(gGvad, 0, sizeof gGvad);
  kvdVadOps = KVD_VAD_OPS{
      .gvadSet = [](const void* rec) { memcpy(gGvad, rec, sizeof gGvad); },
      .gvadGet = [](void* rec) { memcpy(rec, gGvad, sizeof gGvad); },
  };

  kvdVideoOps = KVD_VIDEO_OPS{.videoService = [] { return 0; }};
}

}  // namespace kvd
