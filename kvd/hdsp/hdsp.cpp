// Framework control: send helpers, wrappers, codec and payload maps,
// switchboard records, start and stop, statistics requests.
#include "kvd/hdsp/hdsp.h"

#include <cstring>

#include "kvd/halaudio/halaudio_board.h"
#include "kvd/kvdprop/kvd_device_ops.h"
#include "kvd/kvdprop/kvd_tone_ops.h"
#include "kvd/kvdprop/kvd_video_ops.h"

namespace kvd {

extern "C" {

const KVD_CODEC_MAP kvdCodecMap[] = {
    {0, 0, 5, 40},    {1, 1, 5, 40},    {2, 2, 5, 10},    {3, 3, 5, 15},    {4, 4, 5, 20},   {5, 5, 5, 25},
    {7, 6, 10, 10},   {6, 6, 10, 10},   {8, 8, 10, 15},   {9, 9, 30, 20},   {10, 10, 30, 24}, {11, 11, 5, 10},
    {27, 38, 5, 20},  {12, 12, 5, 10},  {14, 13, 5, 80},  {31, 39, 5, 160}, {25, 36, 5, 80}, {26, 37, 5, 80},
    {28, 40, 5, 40},  {29, 41, 5, 40},  {30, 42, 5, 40},  {15, 18, 20, 13}, {16, 19, 20, 14}, {17, 20, 20, 16},
    {18, 21, 20, 18}, {19, 22, 20, 20}, {20, 23, 20, 21}, {21, 24, 20, 27}, {22, 25, 20, 32}, {23, 90, 20, 32},
    {32, 0, -1, -1},  {33, 1, -1, -1},  {34, 2, -1, -1},  {-1, -1, -1, -1},
};

}  // extern "C"

static_assert(sizeof(kvdCodecMap) / sizeof(kvdCodecMap[0]) == 34);

namespace {

BOS_SEM gRtpSem;
BOS_SEM gIcpSem;

int Send(uint16_t vhd, uint16_t cmd, uint16_t format, uint16_t op1, HAPI_OP2 op2, bool async) {
  halAudio_enableAudio(-1, 0);
  HAPI_CMD c{};
  c.hsxdevhdl = vhd;
  c.hsxcmd = cmd;
  c.hsxformat = format;
  c.hsxop1 = op1;
  c.hsxop2 = op2;
  int rc = async ? hapiAsyncIOctl(&c, 0) : hapiIOctl(&c, 0);
  return static_cast<int16_t>(rc);
}

HAPI_OP2 Val(uint16_t v) {
  HAPI_OP2 o{};
  o.val = v;
  return o;
}

HAPI_OP2 Ref(void* p) {
  HAPI_OP2 o{};
  o.ref = p;
  return o;
}

int ReadCfg(uint16_t vhd, uint16_t cmd, void* buf, size_t n) {
  return hdspSendCmdData(vhd, cmd, HAPI_FORMAT_EXT, static_cast<uint16_t>(n), buf) == 0 ? 0 : -1;
}

}  // namespace

extern "C" {

int hdspSendCmd(uint16_t vhd, uint16_t cmd, uint16_t format, uint16_t op1, uint16_t op2) {
  return Send(vhd, cmd, format, op1, Val(op2), false);
}

int hdspSendCmdAsync(uint16_t vhd, uint16_t cmd, uint16_t format, uint16_t op1, uint16_t op2) {
  return Send(vhd, cmd, format, op1, Val(op2), true);
}

int hdspSendCmdData(uint16_t vhd, uint16_t cmd, uint16_t format, uint16_t length, void* data) {
  return Send(vhd, cmd, format, length, Ref(data), false);
}

int hdspSendCmdDataAsync(uint16_t vhd, uint16_t cmd, uint16_t format, uint16_t length, void* data) {
  return Send(vhd, cmd, format, length, Ref(data), true);
}

int kvdCodecToFramework(int drvCodec) {
  for (const KVD_CODEC_MAP* m = kvdCodecMap; m->drvCodec != -1; ++m) {
    if (m->drvCodec == drvCodec) return m->fwCodec;
  }
  return 0xFF;
}

int kvdCodecFromFramework(int fwCodec) {
  for (const KVD_CODEC_MAP* m = kvdCodecMap; m->drvCodec != -1; ++m) {
    if (m->fwCodec == fwCodec) return m->drvCodec;
  }
  return -1;
}

int hdspSetMode(uint16_t vhd, uint16_t mode, uint16_t value) {
  return hdspSendCmd(vhd, kCmdSetMode, HAPI_FORMAT_STD, mode, value);
}

int hdspSetVoiceCodec(uint16_t vhd, int codec, int vad, int period) {
  return hdspSendCmdAsync(vhd, kCmdSetCodec, HAPI_FORMAT_STD, static_cast<uint16_t>(codec + vad * 256),
                          static_cast<uint16_t>(period * 8));
}

int hdspSetVoiceDefaults(uint16_t vhd, int codec, int vad, int period) {
  hdspSendCmdAsync(vhd, kCmdVoiceParm, HAPI_FORMAT_STD, 14, static_cast<uint16_t>(codec + vad * 256));
  hdspSendCmdAsync(vhd, kCmdVoiceParm, HAPI_FORMAT_STD, 18, static_cast<uint16_t>(period * 8));
  return 0;
}

int hdspSetToneRelayDefaults(uint16_t vhd, int mode, int period) {
  uint16_t cfg[kToneRelayCfgBytes / 2];
  if (ReadCfg(vhd, kCmdToneRelayCfgRead, cfg, sizeof cfg) != 0) return -1;
  if (mode == 0) {
    cfg[5] &= static_cast<uint16_t>(~0x10);
    cfg[6] &= static_cast<uint16_t>(~0x10);
    hdspSendCmdAsync(vhd, kCmdToneRelay, HAPI_FORMAT_STD, 0, 0);
  } else if (mode == 1) {
    cfg[5] &= static_cast<uint16_t>(~0x10);
    cfg[6] |= 0x10;
    hdspSendCmdAsync(vhd, kCmdToneRelay, HAPI_FORMAT_STD, 0, static_cast<uint16_t>(period * 8));
  } else {
    return -1;
  }
  return hdspSendCmdData(vhd, kCmdToneRelayCfgWrite, HAPI_FORMAT_EXT, sizeof cfg, cfg) == 0 ? 0 : -1;
}

int hdspSetJitter(uint16_t vhd, int min, int max, int nominal, int options) {
  uint16_t cfg[kJitterCfgBytes / 2];
  if (ReadCfg(vhd, kCmdJitterCfgRead, cfg, sizeof cfg) != 0) return -1;
  cfg[2] = static_cast<uint16_t>(min * 8);
  cfg[3] = static_cast<uint16_t>(max * 8);
  cfg[4] = static_cast<uint16_t>(nominal * 8);
  cfg[5] = static_cast<uint16_t>(options);
  return hdspSendCmdData(vhd, kCmdJitterCfgWrite, HAPI_FORMAT_EXT, sizeof cfg, cfg);
}

int hdspSetVideoDefaults(uint16_t vhd, int fwCodec, int kbps, int fps, const KVD_STREAM_PARM* rec) {
  const uint16_t voiceVhd = kvdProp.streams[0].netVhd;
  uint16_t video[kVideoCfgBytes / 2];
  uint16_t jitter[kJitterCfgBytes / 2];
  uint8_t rtpVideo[kRtpCfgBytes];
  uint8_t rtpVoice[kRtpCfgBytes];
  if (ReadCfg(vhd, kCmdVideoCfgRead, video, sizeof video) != 0) return -1;
  if (ReadCfg(voiceVhd, kCmdJitterCfgRead, jitter, sizeof jitter) != 0) return -1;
  if (ReadCfg(vhd, kCmdRtpCfgRead, rtpVideo, sizeof rtpVideo) != 0) return -1;
  if (ReadCfg(voiceVhd, kCmdRtpCfgRead, rtpVoice, sizeof rtpVoice) != 0) return -1;

  constexpr int kDecWords[5] = {7, 8, 11, 12, 15};
  constexpr int kEncWords[5] = {9, 10, 13, 14, 16};
  for (int i = 0; i < 5; ++i) {
    video[kDecWords[i]] = static_cast<uint16_t>(rec->decSet[i]);
    video[kEncWords[i]] = static_cast<uint16_t>(rec->encSet[i]);
  }
  video[17] = static_cast<uint16_t>(rec->videoSet[0]);
  video[18] = static_cast<uint16_t>(rec->videoSet[1]);
  video[19] = static_cast<uint16_t>(fps);
  video[20] = static_cast<uint16_t>(static_cast<uint32_t>(kbps) >> 16);
  video[21] = static_cast<uint16_t>(kbps);
  video[22] = static_cast<uint16_t>(fwCodec);
  video[23] = static_cast<uint16_t>(rec->encStream);
  video[24] = rec->decWord24 == 0 ? 1 : 0;

  uint16_t syncVideo = 0xFF;
  uint16_t syncVoice = 0xFF;
  if (rec->avSync != 0) {
    jitter[5] |= 0x1000;
    syncVideo = voiceVhd;
    syncVoice = vhd;
  } else {
    jitter[5] &= static_cast<uint16_t>(~0x1000);
  }
  video[4] = syncVideo;
  jitter[7] = syncVoice;
  memcpy(rtpVideo + kRtpCfgSyncVhd, &syncVideo, 2);
  memcpy(rtpVoice + kRtpCfgSyncVhd, &syncVoice, 2);

  int rc = hdspSendCmdData(voiceVhd, kCmdJitterCfgWrite, HAPI_FORMAT_EXT, sizeof jitter, jitter);
  rc |= hdspSendCmdData(vhd, kCmdVideoCfgWrite, HAPI_FORMAT_EXT, sizeof video, video);
  rc |= hdspSendCmdData(vhd, kCmdRtpCfgWrite, HAPI_FORMAT_EXT, sizeof rtpVideo, rtpVideo);
  rc |= hdspSendCmdData(voiceVhd, kCmdRtpCfgWrite, HAPI_FORMAT_EXT, sizeof rtpVoice, rtpVoice);
  hdspSendCmd(vhd, kCmdRtpField, HAPI_FORMAT_STD, kRtpCfgMediaType, 1);
  return rc;
}

int hdspRTPRTCPPacketSend(uint16_t vhd, void* data, int length, int isRtp) {
  if (length < 0 || length > 0xFFFF) return -1;
  return hdspSendCmdDataAsync(vhd, isRtp ? HAPI_NET_EGRESS_RTP_CMD : HAPI_NET_EGRESS_RTCP_CMD, HAPI_FORMAT_EXT,
                              static_cast<uint16_t>(length), data);
}

int setNtePayloadType(uint16_t vhd, int ingress, int type) {
  return hdspSendCmdAsync(vhd, kCmdRtpField, HAPI_FORMAT_STD, ingress ? kRtpCfgNteIngress : kRtpCfgNteEgress,
                          static_cast<uint16_t>(type));
}

int setNonNtePayloadType(uint16_t vhd, int ingress, const uint16_t table[kPtTableEntries]) {
  uint8_t cfg[kRtpCfgBytes];
  if (ReadCfg(vhd, kCmdRtpCfgRead, cfg, sizeof cfg) != 0) return -1;
  memcpy(cfg + (ingress ? kRtpCfgMapIngress : kRtpCfgMapEgress), table, kPtTableEntries * sizeof(uint16_t));
  return hdspSendCmdData(vhd, kCmdRtpCfgWrite, HAPI_FORMAT_EXT, sizeof cfg, cfg);
}

int setRTPPayloadType(uint16_t vhd, int ingress, const KVD_PT_MAP* map) {
  if (map->count < 0 || map->count > kMaxPtMapEntries) return -1;
  uint16_t table[kPtTableEntries];
  int n = 0;
  for (int i = 0; i < map->count; ++i) {
    const int codec = map->entry[i].codec;
    const int pt = map->entry[i].payloadType & 0xFF;
    if (codec == kCodecNte) {
      setNtePayloadType(vhd, ingress, pt);
      continue;
    }
    const int fw = kvdCodecToFramework(codec);
    if (fw != 0xFF && n < kPtTableEntries) table[n++] = static_cast<uint16_t>(pt * 256 + fw);
  }
  if (n == 0) return 0;
  for (int i = n; i < kPtTableEntries; ++i) table[i] = table[n - 1];
  return setNonNtePayloadType(vhd, ingress, table);
}

int setRTCPInterval(uint16_t vhd, int interval) {
  if (interval > 0 && interval < kRtcpMinIntervalMs) {
    printk("setRTCPInterval: RTCPPacketInterval must be at least %d\n", kRtcpMinIntervalMs);
    return 1;
  }
  uint8_t cfg[kRtpCfgBytes];
  if (ReadCfg(vhd, kCmdRtpCfgRead, cfg, sizeof cfg) != 0) return -1;
  uint16_t options;
  memcpy(&options, cfg + kRtpCfgOptions, sizeof options);
  if (interval == 0) {
    options = static_cast<uint16_t>(options & ~kRtpOptRtcpOn);
  } else {
    int rc = hdspSendCmd(vhd, kCmdRtpField, HAPI_FORMAT_STD, 2, static_cast<uint16_t>(interval));
    if (rc != 0) return rc;
    options = static_cast<uint16_t>(options | kRtpOptRtcpOn);
  }
  return hdspSendCmd(vhd, kCmdRtpField, HAPI_FORMAT_STD, kRtpCfgOptions, options);
}

int hdspGetRtpStats(uint16_t vhd, int reset) {
  bosSemReset(&gRtpSem);
  if (hdspSendCmd(vhd, kCmdRtpStatsGet, HAPI_FORMAT_STD, static_cast<uint16_t>(reset), 0) != 0) {
    printk("kvdQuery: DSP RTP getstats request failed\n");
    return -1;
  }
  BOS_STATUS rc = bosSemTimedTake(&gRtpSem, kRtpStatsWaitMs);
  if (rc != BOS_STATUS_OK) {
    printk("kvdQuery: Timed out or failed waiting for RTP async event rc %i\n", static_cast<int>(rc));
    return -1;
  }
  return 0;
}

int hdspUpdateDspIcpState(int reset) {
  bosSemReset(&gIcpSem);
  if ((reset && hdspSendCmd(kSysHandle, kCmdIcpReset, HAPI_FORMAT_STD, 0, 0) != 0) ||
      hdspSendCmd(kSysHandle, kCmdIcpStats, HAPI_FORMAT_STD, 0, 0) != 0) {
    printk("kvdQuery: ICP GETSTATS request failed\n");
    return -1;
  }
  BOS_STATUS rc = bosSemTimedTake(&gIcpSem, kIcpWaitMs);
  if (rc != BOS_STATUS_OK) {
    printk("kvdQuery: Timed out or failed waiting for ICP async event rc %i\n", static_cast<int>(rc));
    return -1;
  }
  return 0;
}

int kvdSBconnect(int src, int srcType, int dst, int dstType, int dir) {
  if (dir != kSbOneWay && dir != kSbBothWays) {
    printk("invalid dir %d\n", dir);
    return -1;
  }
  SWB_CONNECT_REC rec{static_cast<uint16_t>(src), static_cast<uint16_t>(srcType), static_cast<uint16_t>(dst),
                 static_cast<uint16_t>(dstType), static_cast<uint16_t>(dir == kSbBothWays ? 1 : 0), 0};
  if (hdspSendCmdData(kSysHandle, kCmdSwbConnect, HAPI_FORMAT_EXT, sizeof rec, &rec) != 0) {
    printk("kvd: ERROR setting switchboard src %d dst %d\n", src, dst);
    return -1;
  }
  return 0;
}

int kvdSBdisconnect(int src, int srcType, int dst, int dstType, int dir) {
  if (dir != kSbOneWay && dir != kSbBothWays) {
    printk("kvdSBdisconnect: invalid direction %d\n", dir);
    return -1;
  }
  SWB_CONNECT_REC rec{static_cast<uint16_t>(src), static_cast<uint16_t>(srcType), static_cast<uint16_t>(dst),
                 static_cast<uint16_t>(dstType), static_cast<uint16_t>(dir == kSbBothWays ? 1 : 0), 0};
  const bool ok = hdspSendCmdData(kSysHandle, kCmdSwbDisconnect, HAPI_FORMAT_EXT, sizeof rec, &rec) == 0;
  if (dir == kSbOneWay) {
    printk(ok ? "kvdSBdisconnect: simplex disconnect src %d dst %d\n"
              : "kvdSBdisconnect: ERROR simplex disconnect failed src %d dst %d\n",
           src, dst);
  } else {
    printk(ok ? "kvdSBdisconnect: disconnect successful src %d dst %d\n"
              : "kvdSBdisconnect: duplex disconnect failed src %d dst %d\n",
           src, dst);
  }
  return ok ? 0 : -1;
}

int hdspVhdToStream(uint16_t vhd) {
  if (vhd == HAPI_NO_DEVICE) return -1;
  for (int s = 0; s < kNumStreams; ++s) {
    if (kvdProp.slots[s].present && kvdProp.streams[s].netVhd == vhd) return s;
  }
  return -1;
}

int vmInit(HAPICALLBACK cb) {
  halAudio_enableAudio(-1, 0);
  for (int s = 0; s < kVideoStream; ++s) {
    KvdStreamEntry& e = kvdProp.streams[s];
    uint16_t h = hapiOpen(kVhdTypeVoice, cb, 0);
    if (h == HAPI_NO_DEVICE) {
      printk("vmInit: Error opening voice VHD.\n");
      kvdProp.slots[s].present = 0;
      return -1;
    }
    e.netVhd = h;
    e.vhdKind = kVhdKindVoice;
    e.state = 0;
    e.vhdMode = 0;
    hdspSetMode(h, 0, 0);
    hdspSendCmd(h, kCmdVoiceParm, HAPI_FORMAT_STD, 0, 1000);
    kvdProp.slots[s].mediaType = kMediaVoice;
    kvdProp.slots[s].present = 1;
    printk("vmInit: hapiOpen voice VHD success. VHD (0x%x)\n", h);
  }
  // Without a video service no video VHD is opened; a video VHD that cannot
  // be opened leaves voice going on without the video stream.
  if (kvdProp.videoFlag) {
    KvdStreamEntry& e = kvdProp.streams[kVideoStream];
    uint16_t h = kvdVideoOps.videoService() ? hapiOpen(kVhdTypeVideo, cb, 0) : HAPI_NO_DEVICE;
    if (h == HAPI_NO_DEVICE) {
      printk("vmInit: Error opening video VHD.\n");
      kvdProp.slots[kVideoStream].present = 0;
    } else {
      e.netVhd = h;
      e.vhdKind = kVhdKindVideo;
      e.state = 0;
      e.vhdMode = 0;
      hdspSetMode(h, 0, 0);
      kvdProp.slots[kVideoStream].mediaType = kMediaVideo;
      kvdProp.slots[kVideoStream].present = 1;
      printk("vmInit: hapiOpen video VHD success. VHD (0x%x)\n", h);
    }
  }
  hdspSendCmd(kSysHandle, kCmdSysCfgB8, HAPI_FORMAT_STD, 0, 0);
  hdspSendCmd(kSysHandle, kCmdSysCfgB0, HAPI_FORMAT_STD, 0, 1);
  halAudio_enableAudio(0, 0);

  uint16_t line = hapiOpen(kVhdTypeLineEcan, cb, 0);
  if (line == HAPI_NO_DEVICE) {
    printk("vmInit: ERROR hapiOpen line Ecan VHD failed\n");
    kvdDeviceOps.devInstall(0, kMediaVoice, -1, 0);
    return -1;
  }
  printk("vmInit: hapiOpen line-ecan VHD success. VHD (0x%x)\n", line);
  kvdProp.lineVhd[0] = line;
  // The HAL's capture into the canceller's ingress side, its egress output
  // back to the HAL.
  const int connected = kvdSBconnect(kvdProp.halHandle[0], kPartyDevice, line, kPartyStream, kSbBothWays) == 0;
  kvdDeviceOps.devInstall(0, kMediaVoice, kvdProp.halHandle[0], connected);
  if (kvdProp.videoFlag) {
    kvdProp.lineVhd[1] = kNoLineVhd;
    kvdDeviceOps.devInstall(1, kMediaVideo, 1, 0);
  }
  hdspSendCmd(kvdProp.lineVhd[1], kCmdEqInit, HAPI_FORMAT_STD, 0, 0);
  return 0;
}

int hdspInit() {
  int rc = hapiInit(hdspEvntCb, 0);
  if (rc != 0) {
    printk("kvd: hapiInit failed with error code %i\n", rc);
    return -1;
  }
  if ((rc = static_cast<int>(bosSemCreate("rtpsem", 0, 1000, &gRtpSem))) != 0) {
    printk("kvd: Failed to init RTP event semaphore with rc %i\n", rc);
    return -1;
  }
  if ((rc = static_cast<int>(bosSemCreate("icpdsp", 0, 1000, &gIcpSem))) != 0) {
    printk("kvd: Failed to init ICP dsp event semaphore with rc %i\n", rc);
    return -1;
  }
  return 0;
}

int hdspStartup() {
  int rc = vmInit(hdspEvntCb);
  if (rc != 0) {
    printk("KVD: vmInit failed with error code %i\n", rc);
    return rc;
  }
  kvdToneOps.toneInit();
  return 0;
}

int hdspShutdown() {
  int result = 0;
  int rc = static_cast<int>(bosSemDestroy(&gRtpSem));
  if (rc != 0) {
    printk("kvdQuery: Failed to cleanup RTP event semaphore with rc %i\n", rc);
    result = -1;
  }
  if ((rc = static_cast<int>(bosSemDestroy(&gIcpSem))) != 0) {
    printk("kvdQuery: Failed to cleanup ICP dsp event semaphore with rc %i\n", rc);
    result = -1;
  }
  return result;
}

// Releases the waiters of the statistics requests (from the event callback).
void hdspRtpStatsArrived() {
  BOS_STATUS rc = bosSemGive(&gRtpSem);
  if (rc != BOS_STATUS_OK) printk("kvd: Failed to give RTP stats semaphore with err %i\n", static_cast<int>(rc));
}

void hdspIcpStatsArrived() {
  BOS_STATUS rc = bosSemGive(&gIcpSem);
  if (rc != BOS_STATUS_OK) printk("kvd: Failed to give Dsp ICP stats semaphore with err %i\n", static_cast<int>(rc));
}

}  // extern "C"

}  // namespace kvd
