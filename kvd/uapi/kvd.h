// The endpoint device's user-space interface (/dev/kvd0), shared by the
// driver and its user-space client: the ioctl request numbers (type 'E',
// numbers 0 to 28), their argument records, the device and stream
// parameter numbers, and the event message KVD_MSG that Waitmsg delivers.
// Words are 32-bit in native byte order. A user address is widened to 64
// bits, each pointer field 8-aligned, so every field after the first
// pointer of a record sits further on than on the 32-bit board; the
// static_asserts fix each offset and size, and a command's copysize is the
// size of its record here. Header-only: nothing of the driver is linked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvd {

// ---- Event messages -------------------------------------------------------

// A user-space address carried in a record (never dereferenced by kvd).
using UserAddr = uint64_t;

constexpr int kMsgKindSignal = 0;
constexpr int kMsgKindEvent = 1;
constexpr int kMsgKindPacket = 2;
constexpr int kMsgKindListen = 3;

constexpr int kPktKindRtp = 0;
constexpr int kPktKindRtcp = 1;

// Signal event bits (kind 0).
constexpr uint32_t kSigToneOn = 1;
constexpr uint32_t kSigToneOff = 2;
constexpr uint32_t kSigCadenceOn = 4;
constexpr uint32_t kSigCadenceOff = 8;

// Largest packet a message or a packet command carries.
constexpr int kMaxPacketBytes = 20480;
// Extension bytes of an event that reach user space.
constexpr int kMaxDeliveredExtBytes = 300;

struct KvdSignalBody {
  uint32_t eventBits;  // 16
  int32_t streamId;    // 20
  uint16_t slotNum;    // 24
  uint16_t index;      // 26
};

struct KvdEventBody {
  uint32_t code;     // 16
  int32_t arg1;      // 20: the extension length when an extension is present
  int32_t arg2;      // 24
  int32_t arg3;      // 28
  int32_t arg4;      // 32
  uint32_t pad;      // 36
  UserAddr extPtr;   // 40: as the producer gave it
  int32_t extLen;    // 48: 0 when none
  uint8_t extData[kMaxPacketBytes - 12];  // 52, to the end of the message
};

struct KvdPacketBody {
  int32_t pktKind;   // 16
  uint32_t pad;      // 20
  UserAddr dataPtr;  // 24
  int32_t streamId;  // 32
  int32_t length;    // 36
  uint8_t data[kMaxPacketBytes];  // 40
};

struct KVD_MSG {
  int32_t kind;       // 0
  uint32_t pad;       // 4
  UserAddr callback;  // 8: the receiving open's callback, filled at delivery
  union {
    KvdSignalBody sig;
    KvdEventBody evt;
    KvdPacketBody pkt;
  };
};

static_assert(offsetof(KVD_MSG, callback) == 8);
static_assert(offsetof(KVD_MSG, sig) == 16);
static_assert(offsetof(KVD_MSG, sig.slotNum) == 24);
static_assert(offsetof(KVD_MSG, evt.extPtr) == 40);
static_assert(offsetof(KVD_MSG, evt.extLen) == 48);
static_assert(offsetof(KVD_MSG, evt.extData) == 52);
static_assert(offsetof(KVD_MSG, pkt.dataPtr) == 24);
static_assert(offsetof(KVD_MSG, pkt.streamId) == 32);
static_assert(offsetof(KVD_MSG, pkt.length) == 36);
static_assert(offsetof(KVD_MSG, pkt.data) == 40);
// 20,504 bytes on the board; the three widened pointers add 16.
static_assert(sizeof(KVD_MSG) == 20520);

// Bytes Waitmsg copies to the caller, by kind.
constexpr size_t kDeliverSignalBytes = offsetof(KVD_MSG, sig) + sizeof(KvdSignalBody);                // 28
constexpr size_t kDeliverEventBytes = offsetof(KVD_MSG, evt.extData) + kMaxDeliveredExtBytes;         // 352
constexpr size_t kDeliverPacketBytes = sizeof(KVD_MSG);                                               // 20520
static_assert(kDeliverSignalBytes == 28 && kDeliverEventBytes == 352);

// The packet header of the Packet and playback commands: {kind, data pointer}.
struct KVD_PKT_HDR {
  int32_t kind;
  uint32_t pad;
  UserAddr data;
};
static_assert(offsetof(KVD_PKT_HDR, data) == 8 && sizeof(KVD_PKT_HDR) == 16);
// A packet message's body begins with the packet header.
static_assert(offsetof(KvdPacketBody, pktKind) == offsetof(KVD_PKT_HDR, kind));
static_assert(offsetof(KvdPacketBody, dataPtr) == offsetof(KVD_PKT_HDR, data));

// ---- Commands -------------------------------------------------------------

constexpr unsigned kIoctlType = 0x45;  // 'E'
constexpr unsigned kTermQuery = 0x5401;  // the terminal-attributes query
constexpr int kNumCommands = 29;  // numbers 0 to 28

enum KvdCmdNr : unsigned {
  kCmdStartup = 0,
  kCmdSetDevice = 1,
  kCmdQueryDevice = 2,
  kCmdQueryStream = 3,
  kCmdCreateStream = 4,
  kCmdModifyStream = 5,
  kCmdDeleteStream = 6,
  kCmdAttachDevice = 7,
  kCmdDetachDevice = 8,
  kCmdTopology = 9,
  kCmdSignalStream = 10,
  kCmdSignalEvent = 11,
  kCmdPacket = 12,
  kCmdTestMode = 13,
  kCmdAttachDevDev = 14,
  kCmdDetachDevDev = 15,
  kCmdProgramRingProfile = 16,
  kCmdProgramToneProfile = 17,
  kCmdRedirectIngress = 18,
  kCmdIsConnected = 19,
  kCmdIoDebugSetup = 20,
  kCmdWaitmsg = 21,
  kCmdPlatformIo = 22,
  kCmdPlayRtpFirstPkt = 23,
  kCmdPlayRtp = 24,
  kCmdListenRtp = 25,
  kCmdWriteStream = 26,
  kCmdSetGVAD = 27,
  kCmdQueryGVAD = 28,
};

// Sizes of the records the commands copy further.
constexpr size_t kStreamParmBytes = 812;
constexpr size_t kSignalRecBytes = 28;
constexpr size_t kRingProfileBytes = 248;
constexpr size_t kToneProfileBytes = 156;

// A tone profile (ProgramToneProfile's record): a name word, then the
// tone-generation data of up to four components played through segments,
// each segment sounding the components of its mask. Signals 18 to 33 play
// the programmed tones.
constexpr int kSigFirstCustomTone = 18;
constexpr int kSigLastCustomTone = 33;
constexpr int kMaxToneSegs = 16;
constexpr int kMaxToneComps = 4;
// Segment control bits.
constexpr uint16_t kSegToneOn = 0x01;
constexpr uint16_t kSegAmpMod = 0x02;
constexpr uint16_t kSegEndless = 0x20;
constexpr uint16_t kSegLast = 0x40;
constexpr uint16_t kSegRepeat = 0x80;
constexpr uint16_t kSegReport = 0x100;

struct TONE_SEG {
  uint16_t ctrl;
  uint16_t next;
  uint16_t mask;
  uint16_t durMs;
};

// The tone engine's tone-generation data, without its level and generator
// words.
struct TONE_GEN {
  uint16_t waveform;  // high byte waveform, low byte component count
  uint16_t freq[kMaxToneComps];
  uint16_t amp[kMaxToneComps];
  uint16_t repeat;
  uint16_t durMs;
  uint16_t numSegs;
  TONE_SEG seg[kMaxToneSegs];
};
static_assert(sizeof(TONE_GEN) == 152 && offsetof(TONE_GEN, durMs) == 20 && offsetof(TONE_GEN, numSegs) == 22 &&
              offsetof(TONE_GEN, seg) == 24);
static_assert(kToneProfileBytes == 4 + sizeof(TONE_GEN));

constexpr int kFilterTaps = 35;
constexpr size_t kFilterRecBytes = 2 * kFilterTaps * sizeof(int16_t);  // 140
constexpr size_t kGvadRecBytes = 28;
constexpr int kGvadScaledValues = 10;

// The signal record of SignalStream: a tone or ring started, stopped or
// set in level on one slot of the stream, towards the local user
// (egress), the network (ingress) or both. A stop names the slot and
// direction its start used.
struct KVD_SIG_REC {
  int32_t op;     // kSigOpStart, kSigOpStop, kSigOpVolume
  int32_t a;      // a tone's duration in ms, -1 until stopped
  int32_t b;      // a tone's first level (dB)
  int32_t level;  // dB
  int32_t dir;    // kSigDirEgress, kSigDirIngress, kSigDirBoth
  int32_t slot;   // 0 to 2; kAllSlots for every slot
  uint8_t flag;
  uint8_t pad[3];
};
static_assert(sizeof(KVD_SIG_REC) == kSignalRecBytes);

constexpr int32_t kSigOpStart = 0;
constexpr int32_t kSigOpStop = 1;
constexpr int32_t kSigOpVolume = 2;
constexpr int32_t kSigDirEgress = 0;
constexpr int32_t kSigDirIngress = 1;
constexpr int32_t kSigDirBoth = 2;
constexpr int32_t kAllSlots = 3;

struct KvdStartupArgs {
  UserAddr eventCb;
  UserAddr packetCb;
  int32_t country;
  uint32_t pad;
};
struct KvdDevParmArgs {  // SetDevice, QueryDevice, QueryStream
  int32_t id;
  int32_t parm;
  UserAddr value;
};
struct KvdCreateStreamArgs {
  UserAddr streamIdOut;
  UserAddr parms;
  int32_t type;
  uint32_t pad;
};
struct KvdModifyStreamArgs {
  int32_t streamId;
  uint32_t pad;
  UserAddr parms;
};
struct KvdDevStreamArgs {  // AttachDevice, DetachDevice
  int32_t deviceId;
  int32_t streamId;
};
struct KvdTopologyArgs {
  int32_t party1;
  int32_t party2;
  int32_t cnxType;
  int32_t mode;
};
struct KvdSignalStreamArgs {
  int32_t streamId;
  int32_t signal;
  UserAddr sigRec;
};
struct KvdSignalEventArgs {
  uint32_t mask;
  uint32_t pad;
  UserAddr signalCb;
};
struct KvdPacketArgs {
  int32_t streamId;
  uint32_t pad;
  UserAddr hdr;  // a KVD_PKT_HDR
  int32_t length;
  uint32_t pad2;
};
struct KvdTestModeArgs {
  int32_t unused0;
  int32_t n;
  int32_t unused2;
  int32_t unused3;
};
struct KvdDevDevArgs {
  int32_t dev1;
  int32_t dev2;
};
struct KvdRingProfileArgs {
  int32_t ring;
  int16_t profile;
  uint16_t pad;
  UserAddr rec;
};
struct KvdToneProfileArgs {
  int32_t tone;
  uint32_t pad;
  UserAddr rec;
};
struct KvdStreamCbArgs {  // RedirectIngress, ListenRtp
  int32_t streamId;
  uint32_t pad;
  UserAddr cb;
};
struct KvdIoDebugArgs {
  int32_t unused[3];
};
struct KvdPlatformIoArgs {
  int32_t op;
  uint32_t pad;
  UserAddr rec;
};
struct KvdPlayRtpArgs {
  int32_t streamId;
  uint32_t pad;
  UserAddr hdr;  // a KVD_PKT_HDR
  int32_t length;
  int32_t clockMode;
};
struct KvdWriteStreamArgs {
  int32_t codec;
  int32_t streamId;
  UserAddr data;
  int32_t length;
  uint32_t pad;
};
struct KvdGvadArgs {
  UserAddr rec;
};

// Each record's fields where the driver reads them. The records without a
// pointer keep the board's size, which is their command's copysize there.
static_assert(sizeof(KvdStartupArgs) == 24 && offsetof(KvdStartupArgs, packetCb) == 8 &&
              offsetof(KvdStartupArgs, country) == 16);
static_assert(sizeof(KvdDevParmArgs) == 16 && offsetof(KvdDevParmArgs, parm) == 4 &&
              offsetof(KvdDevParmArgs, value) == 8);
static_assert(sizeof(KvdCreateStreamArgs) == 24 && offsetof(KvdCreateStreamArgs, parms) == 8 &&
              offsetof(KvdCreateStreamArgs, type) == 16);
static_assert(sizeof(KvdModifyStreamArgs) == 16 && offsetof(KvdModifyStreamArgs, parms) == 8);
static_assert(sizeof(KvdDevStreamArgs) == 8 && offsetof(KvdDevStreamArgs, streamId) == 4);
static_assert(sizeof(KvdTopologyArgs) == 16 && offsetof(KvdTopologyArgs, party2) == 4 &&
              offsetof(KvdTopologyArgs, cnxType) == 8 && offsetof(KvdTopologyArgs, mode) == 12);
static_assert(sizeof(KvdSignalStreamArgs) == 16 && offsetof(KvdSignalStreamArgs, signal) == 4 &&
              offsetof(KvdSignalStreamArgs, sigRec) == 8);
static_assert(sizeof(KvdSignalEventArgs) == 16 && offsetof(KvdSignalEventArgs, signalCb) == 8);
static_assert(sizeof(KvdPacketArgs) == 24 && offsetof(KvdPacketArgs, hdr) == 8 &&
              offsetof(KvdPacketArgs, length) == 16);
static_assert(sizeof(KvdTestModeArgs) == 16 && offsetof(KvdTestModeArgs, n) == 4);
static_assert(sizeof(KvdDevDevArgs) == 8 && offsetof(KvdDevDevArgs, dev2) == 4);
static_assert(sizeof(KvdRingProfileArgs) == 16 && offsetof(KvdRingProfileArgs, profile) == 4 &&
              offsetof(KvdRingProfileArgs, rec) == 8);
static_assert(sizeof(KvdToneProfileArgs) == 16 && offsetof(KvdToneProfileArgs, rec) == 8);
static_assert(sizeof(KvdStreamCbArgs) == 16 && offsetof(KvdStreamCbArgs, cb) == 8);
static_assert(sizeof(KvdIoDebugArgs) == 12);
static_assert(sizeof(KvdPlatformIoArgs) == 16 && offsetof(KvdPlatformIoArgs, rec) == 8);
static_assert(sizeof(KvdPlayRtpArgs) == 24 && offsetof(KvdPlayRtpArgs, hdr) == 8 &&
              offsetof(KvdPlayRtpArgs, length) == 16 && offsetof(KvdPlayRtpArgs, clockMode) == 20);
static_assert(sizeof(KvdWriteStreamArgs) == 24 && offsetof(KvdWriteStreamArgs, streamId) == 4 &&
              offsetof(KvdWriteStreamArgs, data) == 8 && offsetof(KvdWriteStreamArgs, length) == 16);
static_assert(sizeof(KvdGvadArgs) == 8);
static_assert(kFilterRecBytes == 140);

// ---- Parameter numbers ----------------------------------------------------

// Device parameter numbers (SetDevice, QueryDevice).
enum KvdDevParm : int {
  KVDPARM_RXGAIN = 1,
  KVDPARM_TXGAIN = 2,
  KVDPARM_WRITE_FORMAT = 3,
  KVDPARM_DSP_MODE = 8,
  KVDPARM_AEC_ENABLE = 9,
  KVDPARM_AEC_REG28 = 10,
  KVDPARM_AEC_REGS = 12,
  KVDPARM_AEC_REG1 = 13,
  KVDPARM_AEC_COEFFS = 14,
  KVDPARM_AEC_STATE = 15,
  KVDPARM_ECAN_ENABLE = 19,
  KVDPARM_FLAG20 = 20,
  KVDPARM_ECAN_NLP = 21,
  KVDPARM_ECAN_REG14 = 22,
  KVDPARM_ECAN_REGS = 26,
  KVDPARM_ECAN_REG1 = 27,
  KVDPARM_ECAN_STATE = 28,
  KVDPARM_ECAN_COEFFS = 29,
  KVDPARM_EQU_FILTER_ENABLE = 30,
  KVDPARM_EQU_FILTER_ORDER = 31,
  KVDPARM_EQU_FILTER_COEFFS = 32,
  KVDPARM_EGRESS_TONE_MODE = 33,
  KVDPARM_NOISESUP_ENABLE = 34,
  KVDPARM_VIDEO = 36,
  KVDPARM_ANY = 38,
};

// Query stream parameter numbers (QueryStream).
constexpr int KVDPARM_VOICE_CODEC = 40;
constexpr int KVDPARM_VOICE_PKTPERIOD = 41;
constexpr int KVDPARM_VOICE_SILSUP = 42;
constexpr int KVDPARM_VOICE_PLC = 43;
constexpr int KVDPARM_VIDEO_FIRST = 45;
constexpr int KVDPARM_JITTER = 47;  // the jitter-buffer delay, ms
constexpr int KVDPARM_GET_STREAMPARM = 48;
constexpr int KVDPARM_GET_RTP_STATS = 49;

}  // namespace kvd
