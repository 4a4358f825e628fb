// The argument records of the endpoint device's ioctl commands (type 'E',
// numbers 0 to 28). Words are 32-bit, pointers are user addresses widened
// to 64 bits (each pointer field 8-aligned), so a record's size, and the
// copysize of its command, follows the layout here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvd/kvdprop/kvd_msg.h"

namespace kvd {

constexpr unsigned kIoctlType = 0x45;  // 'E'
constexpr unsigned kTermQuery = 0x5401;
constexpr int kNumCommands = 29;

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
constexpr int kFilterTaps = 35;
constexpr size_t kFilterRecBytes = 2 * kFilterTaps * sizeof(int16_t);  // 140
constexpr size_t kGvadRecBytes = 28;
constexpr int kGvadScaledValues = 10;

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

static_assert(sizeof(KvdStartupArgs) == 24 && offsetof(KvdStartupArgs, country) == 16);
static_assert(sizeof(KvdDevParmArgs) == 16 && offsetof(KvdDevParmArgs, value) == 8);
static_assert(sizeof(KvdCreateStreamArgs) == 24 && offsetof(KvdCreateStreamArgs, type) == 16);
static_assert(sizeof(KvdModifyStreamArgs) == 16 && offsetof(KvdModifyStreamArgs, parms) == 8);
static_assert(sizeof(KvdDevStreamArgs) == 8);
static_assert(sizeof(KvdTopologyArgs) == 16);
static_assert(sizeof(KvdSignalStreamArgs) == 16 && offsetof(KvdSignalStreamArgs, sigRec) == 8);
static_assert(sizeof(KvdSignalEventArgs) == 16 && offsetof(KvdSignalEventArgs, signalCb) == 8);
static_assert(sizeof(KvdPacketArgs) == 24 && offsetof(KvdPacketArgs, length) == 16);
static_assert(sizeof(KvdTestModeArgs) == 16);
static_assert(sizeof(KvdDevDevArgs) == 8);
static_assert(sizeof(KvdRingProfileArgs) == 16 && offsetof(KvdRingProfileArgs, profile) == 4);
static_assert(sizeof(KvdToneProfileArgs) == 16 && offsetof(KvdToneProfileArgs, rec) == 8);
static_assert(sizeof(KvdStreamCbArgs) == 16 && offsetof(KvdStreamCbArgs, cb) == 8);
static_assert(sizeof(KvdIoDebugArgs) == 12);
static_assert(sizeof(KvdPlatformIoArgs) == 16 && offsetof(KvdPlatformIoArgs, rec) == 8);
static_assert(sizeof(KvdPlayRtpArgs) == 24 && offsetof(KvdPlayRtpArgs, clockMode) == 20);
static_assert(sizeof(KvdWriteStreamArgs) == 24 && offsetof(KvdWriteStreamArgs, length) == 16);
static_assert(sizeof(KvdGvadArgs) == 8);

}  // namespace kvd
