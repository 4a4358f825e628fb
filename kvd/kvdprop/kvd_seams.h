// The one table through which the driver spine reaches the layers that sit
// above it (streams, device commands, tones, network, SRTP, echo, voice
// activity, the voice framework and the audio hardware layer). The module
// fills it with its defaults at load; a layer that is present installs its
// own entries.
#pragma once

#include <cstdint>

#include "kvd/uapi/kvd.h"
#include "platform/kernel/ktypes.h"

namespace kvd {

// The echo path's numbered operations (echoCmd): the line canceller's; the
// acoustic canceller's are kEchoAecOps more.
enum EchoOp : int {
  kEchoSetRegs = 0,
  kEchoSetReg = 1,
  kEchoGetRegs = 2,
  kEchoGetReg = 3,
  kEchoGetState = 4,
  kEchoGetCoeffs = 5,
};
constexpr int kEchoAecOps = 8;
// A canceller's state block and the words of it that the statistics use
// (ERL and ERLE estimates, ingress and egress losses in 1/16 dB).
constexpr int kEchoStateBytes = 120;
constexpr int kEchoStateErl = 13;
constexpr int kEchoStateErle = 15;
constexpr int kEchoStateIngressLoss = 56;
constexpr int kEchoStateEgressLoss = 57;

struct KVD_SEAMS {
  // Start-up and shut-down.
  int (*hdspInit)();
  int (*hdspStartup)();
  int (*hdspShutdown)();
  int (*halInit)(void* params);
  void (*halExit)();
  void (*halShimConfigVideo)(int video);
  void (*topologyReset)();
  void (*initStreamParm)(int stream, void* parm);
  void (*srtpReset)();
  int (*deviceIsAudio)(int dev);
  int (*setDeviceDefault)(int dev, int parm, int32_t value);
  int (*setGains)(int dev, int rxDb, int txDb);

  // Streams and topology.
  int (*queryStream)(int stream, int parm, void __user* result);
  int (*streamCreate)(void __user* streamIdOut, const void* parm, int type);
  int (*streamModify)(int stream, const void* parm);
  int (*streamDelete)(int stream);
  int (*streamDevAttach)(int stream, int dev);
  int (*streamDevDetach)(int stream, int dev);
  int (*streamDevTopology)(int party1, int party2, int cnxType, int mode);

  // Device commands.
  int (*setDevice)(int dev, int parm, void __user* value);
  int (*queryDevice)(int dev, int parm, void __user* result);
  int (*handleSigCmd)(int stream, int signal, const void* rec);
  int (*attachDevs)(int dev1, int dev2);
  int (*detachDevs)(int dev1, int dev2);

  // Tones and ring cadences.
  int (*cadenceInit)();
  void (*cadenceShutdown)();
  int (*addRing)(int ring, int profile, const void* rec);
  int (*addTone)(int tone, const void* rec);

  // Network threads and media paths.
  int (*netInit)();
  int (*netCleanup)();
  void (*writeInit)();
  int (*netThreadStart)(int stream);
  int (*netThreadKill)(int stream);
  int (*dspPacket)(int stream, const KVD_PKT_HDR* pkt, int length);
  int (*packet)(int stream, const KVD_PKT_HDR* pkt, int length);
  int (*playRtpFirstPkt)(int stream, const KVD_PKT_HDR* pkt, int length, int clockMode);
  int (*playRtp)(int stream, const KVD_PKT_HDR* pkt, int length, int clockMode);
  int (*writeStream)(int codec, int stream, const void* data, int length);
  int (*write)(int dev, const void __user* buf, size_t count);

  // SRTP: protects (or passes) a packet in place; 0 or -1. *length may grow.
  int (*srtpIngress)(int stream, void* data, int* length, int room);

  // DSP voice filters.
  int (*dspConfigVoiceFilters)(const int16_t* dac, const int16_t* adc);

  // Echo control.
  void (*dspEchoInit)();
  void (*dspEchoCleanup)();

  // Voice activity detector parameters (28 bytes each way).
  void (*gvadSet)(const void* rec);
  void (*gvadGet)(void* rec);

  // Statistics refreshes (/proc/sys/kvd).
  void (*rtpStatsRefresh)(int stream, int reset);
  void (*ecanStatsRefresh)();
  int (*dspUsageRefresh)(int reset);

  // Audio hardware layer, once per frame: the HAL shim's audio entries (the
  // layer installs the shim's own) and the echo path's block processing
  // (80 samples, native order).
  int (*halShimChannelActive)(uint16_t halIndex);  // enabled, stream attached
  void (*halShimAudio_Set_Narrowband)(uint16_t halShimIndex);
  void (*halShimIngress)(const int16_t* samples, uint16_t halIndex);
  void (*halShimEgress)(int16_t* out, uint16_t halIndex);
  void (*halShimIngressSplit)(const int16_t* low, const int16_t* high, uint16_t halIndex);
  void (*halShimEgressSplit)(int16_t* lowOut, int16_t* highOut, uint16_t halIndex);
  void (*echoBlockIngress)(int16_t* samples, int count);
  void (*echoBlockEgress)(const int16_t* ingress, int16_t* egress, int count);
  // What streams and the framework control call in device commands, tones,
  // SRTP, the network threads and kernel sockets.
  int (*devType)(int dev);  // 0 audio, 1 video; -1 when the device does not exist
  void (*devInstall)(int dev, int type, int handle, int connected);  // at start
  void (*devEnable)(int dev, int on);
  int (*devCallsetup)(int dev, int on);  // the echo canceller's call-setup state
  int (*devEgrToneMode)(int dev);
  int (*streamEgrToneActive)(int stream);  // 1 while an egress tone slot is active
  void (*ringEvent)(int stream, int slot, int index, int state, int cadenceEvent);
  void (*toneInit)();
  int (*srtpSet)(int stream, const void* parms);  // the record's 84 SRTP bytes
  void (*srtpClear)(int stream);
  int (*netStartEgress)(int stream);
  int (*netStartIngress)(int stream);
  int (*sockCheck)(int fd);  // 0 when fd names a socket of the caller, else an errno
  int (*videoService)();     // 1 when the framework runs a video service

  // What the device commands reach in the echo path and the tone engine.
  // The echo path's numbered operations: an index or a length, a buffer of
  // 16-bit words.
  int (*echoCmd)(int op, int lengthOrIndex, void* buffer);
  int (*echoModeSwitch)(int aec);
  int (*echoAecIsEnabled)();
  void (*echoProcessEnable)(int on);
  void (*echoNlpEnable)(int on);
  void (*echoNoiseSupEnable)(int on);
  int (*genTone)(int stream, int signal, int dir, int duration, int level1, int level2, int slot, int flag);
  int (*stopTone)(int stream, int slot, int dir);
  int (*setLaudRing)(int stream, int signal, int duration, int slot, int power, int block);
  int (*toneVol)(int stream, int level, int slot);
  int (*ringCadenceActive)(int stream, int slot);  // slot 3: any slot
};

extern "C" {
// The table in force.
extern KVD_SEAMS kvdSeams;
}

}  // namespace kvd
