// The entries the driver uses while the layers above the spine are not
// loaded: start-up steps succeed, commands of absent layers fail, the DSP
// packet path queues to user space, SRTP passes packets as they are, echo
// control does nothing and the voice-activity parameters are kept here.
#include "kvd/kvd_seams_default.h"

#include "kvd/framework/halshim/halshim.h"
#include "kvd/kvdmsg/kvdmsg.h"
#include "kvd/uapi/kvd.h"
#include "platform/dsp/sim_dsp.h"

namespace kvd {
namespace {

unsigned char gGvad[kGvadRecBytes];
int gDevType[kNumDevices];
int gDevHandle[kNumDevices];

int Ok() { return 0; }
void Nothing() {}

}  // namespace

KVD_SEAMS DefaultSeams() {
  KVD_SEAMS s{};
  s.hdspInit = Ok;
  s.hdspStartup = Ok;
  s.hdspShutdown = Ok;
  s.halInit = [](void*) { return 0; };
  s.halExit = Nothing;
  s.halShimConfigVideo = [](int) {};
  s.topologyReset = Nothing;
  s.initStreamParm = [](int, void* parm) { memset(parm, 0, kStreamParmBytes); };
  s.srtpReset = Nothing;
  s.deviceIsAudio = [](int) { return 0; };
  s.setDeviceDefault = [](int, int, int32_t) { return 0; };
  s.setGains = [](int, int, int) { return 0; };

  s.queryStream = [](int, int, void __user*) { return -1; };
  s.streamCreate = [](void __user*, const void*, int) { return -1; };
  s.streamModify = [](int, const void*) { return -1; };
  s.streamDelete = [](int) { return -1; };
  s.streamDevAttach = [](int, int) { return -1; };
  s.streamDevDetach = [](int, int) { return -1; };
  s.streamDevTopology = [](int, int, int, int) { return -1; };

  s.setDevice = [](int, int, void __user*) { return -1; };
  s.queryDevice = [](int, int, void __user*) { return -1; };
  s.handleSigCmd = [](int, int, const void*) { return -1; };
  s.attachDevs = [](int, int) { return -1; };
  s.detachDevs = [](int, int) { return -1; };

  s.cadenceInit = Ok;
  s.cadenceShutdown = Nothing;
  s.addRing = [](int, int, const void*) { return 0; };
  s.addTone = [](int, const void*) { return 0; };

  s.netInit = Ok;
  s.netCleanup = Ok;
  s.writeInit = Nothing;
  s.netThreadStart = [](int) { return 0; };
  s.netThreadKill = [](int) { return 0; };
  s.dspPacket = kvdPacketQueue;
  s.packet = [](int, const KVD_PKT_HDR*, int) { return -1; };
  s.playRtpFirstPkt = [](int, const KVD_PKT_HDR*, int, int) { return -1; };
  s.playRtp = [](int, const KVD_PKT_HDR*, int, int) { return -1; };
  s.writeStream = [](int, int, const void*, int) { return -1; };
  s.write = [](int, const void __user*, size_t) -> int { return -EINVAL; };

  s.srtpIngress = [](int, void*, int*, int) { return 0; };

  s.dspConfigVoiceFilters = [](const int16_t*, const int16_t*) { return -1; };

  s.dspEchoInit = Nothing;
  s.dspEchoCleanup = Nothing;

  memset(gGvad, 0, sizeof gGvad);
  s.gvadSet = [](const void* rec) { memcpy(gGvad, rec, sizeof gGvad); };
  s.gvadGet = [](void* rec) { memcpy(rec, gGvad, sizeof gGvad); };

  s.rtpStatsRefresh = [](int, int) {};
  s.ecanStatsRefresh = [] {};
  s.dspUsageRefresh = [](int) { return 0; };

  // The HAL shim is in the module: the video entry follows the module parameter.
  s.halShimConfigVideo = halShimConfigVideo;

  // Until the audio layer installs the HAL shim's own entries (halInstallSeams):
  // no channel takes frames; echo passes frames through.
  s.halShimChannelActive = [](uint16_t) { return 0; };
  s.halShimAudio_Set_Narrowband = [](uint16_t) {};
  s.halShimIngress = [](const int16_t*, uint16_t) {};
  s.halShimEgress = [](int16_t* out, uint16_t) { memset(out, 0, plat::dsp::kNbFrameSamples * sizeof(int16_t)); };
  s.halShimIngressSplit = [](const int16_t*, const int16_t*, uint16_t) {};
  s.halShimEgressSplit = [](int16_t* low, int16_t* high, uint16_t) {
    memset(low, 0, plat::dsp::kBandSamples * sizeof(int16_t));
    memset(high, 0, plat::dsp::kWbFrameSamples * sizeof(int16_t));
  };
  s.echoBlockIngress = [](int16_t*, int) {};
  s.echoBlockEgress = [](const int16_t*, int16_t*, int) {};

  // Devices keep their start values (type audio, handle 0) until start-up
  // records them; tones, SRTP and network threads are absent.
  memset(gDevType, 0, sizeof gDevType);
  memset(gDevHandle, 0, sizeof gDevHandle);
  s.devType = [](int dev) { return gDevHandle[dev] == -1 ? -1 : gDevType[dev]; };
  s.devInstall = [](int dev, int type, int handle, int) {
    gDevType[dev] = type;
    gDevHandle[dev] = handle;
  };
  s.devEnable = [](int, int) {};
  s.devCallsetup = [](int, int) { return 0; };
  s.devEgrToneMode = [](int) { return 0; };
  s.streamEgrToneActive = [](int) { return 0; };
  s.ringEvent = [](int, int, int, int, int) {};
  s.toneInit = Nothing;
  s.srtpSet = [](int, const void*) { return 0; };
  s.srtpClear = [](int) {};
  s.netStartEgress = [](int) { return 0; };
  s.netStartIngress = [](int) { return 0; };
  s.sockCheck = [](int fd) { return fd < 0 ? EBADF : 0; };
  s.videoService = [] { return 0; };

  // Echo path and tone engine absent: nothing is done, and answers are 0.
  s.echoCmd = [](int, int, void*) { return 0; };
  s.echoModeSwitch = [](int) { return 1; };
  s.echoAecIsEnabled = [] { return 0; };
  s.echoProcessEnable = [](int) {};
  s.echoNlpEnable = [](int) {};
  s.echoNoiseSupEnable = [](int) {};
  s.genTone = [](int, int, int, int, int, int, int, int) { return 0; };
  s.stopTone = [](int, int, int) { return 0; };
  s.setLaudRing = [](int, int, int, int, int, int) { return 0; };
  s.toneVol = [](int, int, int) { return 0; };
  s.ringCadenceActive = [](int, int) { return 0; };
  return s;
}

}  // namespace kvd
