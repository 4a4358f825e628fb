// The event message KVD_MSG that Waitmsg delivers to user space, and the
// packet header that commands and messages carry. Native byte order; the
// pointer fields are 64 bits wide, so every field after the first pointer
// sits further on than on the 32-bit board.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvd {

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

}  // namespace kvd
