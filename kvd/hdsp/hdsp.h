// Framework control: the driver's commands to the voice framework through
// the host API (send helpers and the thin wrappers with their packing), the
// codec and payload-type maps, the switchboard records, the framework's start
// and stop with the virtual modules, the statistics requests, and hdspEvntCb,
// which turns the framework's events into messages, statistics and packets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvd/framework/hapi/hapi.h"
#include "kvd/framework/swb/swb.h"
#include "kvd/framework/vhd/vhd.h"
#include "kvd/hdsp/kvd_stream_parm.h"
#include "kvd/kvdprop/kvd_prop.h"

namespace kvd {

// The framework's system handle (switchboard, profiler, frame services).
constexpr uint16_t kSysHandle = 0x30;
constexpr uint16_t kNoLineVhd = 0xFF;

// Framework device types of hapiOpen.
constexpr uint16_t kVhdTypeVoice = VHD_TYPE_PHONE;
constexpr uint16_t kVhdTypeLineEcan = VHD_TYPE_LINE_ECAN;
constexpr uint16_t kVhdTypeVideo = VHD_TYPE_VIDEO;

// VHD kinds of a stream entry.
constexpr uint16_t kVhdKindVoice = 3;
constexpr uint16_t kVhdKindVideo = 5;

// Media types of a stream slot.
constexpr int32_t kMediaVoice = 0;
constexpr int32_t kMediaVideo = 1;

// Commands the driver sends.
enum HdspCmd : uint16_t {
  kCmdRtpStatsGet = 0x06B5,
  kCmdRtpStatsReset = 0x06B8,
  kCmdVideoOn = 0x0680,
  kCmdNamedEvent = 0x0683,
  kCmdToneRelayCfgWrite = 0x3002,
  kCmdToneRelayCfgRead = 0x3003,
  kCmdJitterStatus = 0x300E,
  kCmdJitterCfgWrite = 0x3011,
  kCmdJitterCfgRead = 0x3012,
  kCmdRtpCfgWrite = 0x3023,
  kCmdRtpCfgRead = 0x3025,
  kCmdSetMode = 0x3085,
  kCmdSetCodec = 0x3088,
  kCmdVoiceParm = 0x3099,
  kCmdVoiceOption = 0x309B,
  kCmdToneRelay = 0x309F,
  kCmdRtpField = 0x30A4,
  kCmdEqInit = 0x3680,
  kCmdVideoCfgWrite = 0x4532,
  kCmdVideoCfgRead = 0x4505,
  kCmdVideoEnable = 0x45B0,
  kCmdIcpStats = 0x8382,
  kCmdIcpReset = 0x8383,
  kCmdSysCfgB0 = 0x83B0,
  kCmdSysCfgB8 = 0x83B8,
  kCmdSwbConnect = 0x8500,
  kCmdSwbDisconnect = 0x8501,
  kCmdSwbFlush = 0x8582,
};

// Framework events hdspEvntCb handles.
enum HdspEvt : uint16_t {
  kEvtSync = 0x0254,
  kEvtRateChange = 0x02C1,
  kEvtCodecException = 0x02C4,
  kEvtCngState = 0x02C8,
  kEvtSuperPktSize = 0x03C1,
  kEvtRtpStats = 0x0646,
  kEvtRtpRxError = 0x06C2,
  kEvtSsrcCollision = 0x06C3,
  kEvtToneGen = 0x0942,
  kEvtDigitRelay = 0x09C4,
  kEvtModeChange = 0x30C2,
  kEvtJitter = 0x30C5,
  kEvtVhdException = 0x30C6,
  kEvtPveStats = 0x3047,
  kEvtPveState = 0x304A,
  kEvtAecCoeffs = 0x4350,
  kEvtAecState = 0x434F,
  kEvtAecCanceller = 0x43C0,
  kEvtEcanCanceller = 0x44C0,
  kEvtEcanState = 0x444F,
  kEvtEcanCoeffs = 0x4450,
  kEvtVideoStats = 0x4540,
  kEvtVideoSync = 0x4541,
  kEvtVideoState = 0x4542,
  kEvtFrameworkError = 0x80C0,
  kEvtRmDebug = 0x80C1,
  kEvtIcpLoad = 0x8341,
};

// KVD event codes (kind 1 messages).
enum KvdEvtCode : uint32_t {
  kKvdEvtDigit = 1,
  kKvdEvtDecoderRate = 3,
  kKvdEvtCng = 4,
  kKvdEvtAecCoeffs = 5,
  kKvdEvtAecState = 6,
  kKvdEvtEcanState = 7,
  kKvdEvtEcanCoeffs = 8,
  kKvdEvtDspAssert = 9,
};

// Driver codec numbers the code names.
constexpr int kCodecNte = 13;  // RFC 2833 telephone events: no framework codec

struct KVD_CODEC_MAP {
  int32_t drvCodec;
  int32_t fwCodec;
  int32_t frameMs;
  int32_t frameBytes;
};

constexpr int kPtTableEntries = 26;

// Configuration block sizes the wrappers read and write.
constexpr size_t kToneRelayCfgBytes = 24;
constexpr size_t kJitterCfgBytes = 16;
constexpr size_t kRtpCfgBytes = 464;
constexpr size_t kVideoCfgBytes = 56;
constexpr size_t kJitterStatusBytes = 48;
// Byte offsets inside the RTP configuration.
constexpr uint16_t kRtpCfgOptions = 0;
constexpr uint16_t kRtpCfgNteIngress = 6;
constexpr uint16_t kRtpCfgMapIngress = 8;
constexpr uint16_t kRtpCfgNteEgress = 270;
constexpr uint16_t kRtpCfgMapEgress = 272;
constexpr uint16_t kRtpCfgSyncVhd = 460;
constexpr uint16_t kRtpCfgMediaType = 462;
constexpr uint16_t kRtpOptRtcpOn = 0x2;
constexpr int kRtcpMinIntervalMs = 5000;

// The 12-byte record of commands 0x8500 and 0x8501 as the driver fills it:
// party types are the switchboard's port directions.
struct KVD_SB_REC {
  uint16_t src;
  uint16_t srcType;
  uint16_t dst;
  uint16_t dstType;
  uint16_t duplex;
  uint16_t spare;
};
static_assert(sizeof(KVD_SB_REC) == sizeof(SWB_CONNECT_REC));
static_assert(offsetof(KVD_SB_REC, srcType) == offsetof(SWB_CONNECT_REC, srcDir));
static_assert(offsetof(KVD_SB_REC, dst) == offsetof(SWB_CONNECT_REC, dstHandle));
static_assert(offsetof(KVD_SB_REC, dstType) == offsetof(SWB_CONNECT_REC, dstDir));
static_assert(offsetof(KVD_SB_REC, duplex) == offsetof(SWB_CONNECT_REC, duplex));

// Party types of kvdSBconnect and its directions.
constexpr int kPartyDevice = 0;
constexpr int kPartyStream = 1;
constexpr int kSbOneWay = 1;
constexpr int kSbBothWays = 2;

// Waits for the statistics events.
constexpr unsigned kRtpStatsWaitMs = 500;
constexpr unsigned kIcpWaitMs = 1500;

// The stored parameter record of a stream.
inline KVD_STREAM_PARM& StreamParm(int s) { return *reinterpret_cast<KVD_STREAM_PARM*>(kvdProp.streamParm[s]); }

extern "C" {
extern const KVD_CODEC_MAP kvdCodecMap[];

// The send helpers: the framework's 16-bit status, sign-extended.
int hdspSendCmd(uint16_t vhd, uint16_t cmd, uint16_t format, uint16_t op1, uint16_t op2);
int hdspSendCmdAsync(uint16_t vhd, uint16_t cmd, uint16_t format, uint16_t op1, uint16_t op2);
int hdspSendCmdData(uint16_t vhd, uint16_t cmd, uint16_t format, uint16_t length, void* data);
int hdspSendCmdDataAsync(uint16_t vhd, uint16_t cmd, uint16_t format, uint16_t length, void* data);

// Driver codec to framework codec (0xFF when unknown), and back (-1).
int kvdCodecToFramework(int drvCodec);
int kvdCodecFromFramework(int fwCodec);

int hdspSetMode(uint16_t vhd, uint16_t mode, uint16_t value);
int hdspSetVoiceCodec(uint16_t vhd, int codec, int vad, int period);
int hdspSetVoiceDefaults(uint16_t vhd, int codec, int vad, int period);
int hdspSetToneRelayDefaults(uint16_t vhd, int mode, int period);
int hdspSetJitter(uint16_t vhd, int min, int max, int nominal, int options);
int hdspSetVideoDefaults(uint16_t vhd, int fwCodec, int kbps, int fps, const KVD_STREAM_PARM* rec);
int hdspRTPRTCPPacketSend(uint16_t vhd, void* data, int length, int isRtp);
int setNtePayloadType(uint16_t vhd, int ingress, int type);
int setNonNtePayloadType(uint16_t vhd, int ingress, const uint16_t table[kPtTableEntries]);
int setRTPPayloadType(uint16_t vhd, int ingress, const KVD_PT_MAP* map);
int setRTCPInterval(uint16_t vhd, int interval);
int hdspGetRtpStats(uint16_t vhd, int reset);
int hdspUpdateDspIcpState(int reset);
// The echo canceller's statistics into the performance summary.
void hdspUpdateEcanStats();

// Switchboard connect and disconnect of two parties; 0 or -1.
int kvdSBconnect(int src, int srcType, int dst, int dstType, int dir);
int kvdSBdisconnect(int src, int srcType, int dst, int dstType, int dir);

// The stream whose network VHD is vhd (a present slot), or -1.
int hdspVhdToStream(uint16_t vhd);

// Opens the streams' VHDs and the line echo canceller at start.
int vmInit(HAPICALLBACK cb);

int hdspInit();
int hdspStartup();
int hdspShutdown();
void hdspEvntCb(HAPI_EVT* evt, int dspNum);
// Releases the waiter of hdspGetRtpStats or hdspUpdateDspIcpState.
void hdspRtpStatsArrived();
void hdspIcpStatsArrived();
}

}  // namespace kvd
