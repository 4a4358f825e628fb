// The echo cancellers' command services of the line echo-canceller device:
// ECAN (hands-free, 32-byte register block) and AEC (acoustic, 260 bytes),
// over the echo-control layer's access functions. Until that layer installs
// its own, the access keeps the registers written and reads back zeros for
// coefficients and state.
#include <algorithm>
#include <cstring>

#include "kvd/framework/services/services.h"
#include "platform/kernel/klock.h"

namespace {

constexpr int kRegsBytes = 352;    // the layer's whole register set
constexpr int kStateBytes = 120;   // its state block
constexpr int kCoeffBytes = 640;   // 320 coefficients
constexpr int kStateMinBytes = 48;
constexpr uint16_t kCoeffPiece = 64;

// The least access: a register store of its own per canceller.
struct Store {
  uint8_t regs[kRegsBytes];
};
Store gStore[2];

template <int K>
constexpr ECHO_EXT_OPS DefaultOps() {
  return ECHO_EXT_OPS{
      .init = [](void*) { memset(gStore[K].regs, 0, sizeof gStore[K].regs); },
      .setRegs =
          [](const void* regs, int bytes) {
            memcpy(gStore[K].regs, regs, static_cast<size_t>(std::clamp(bytes, 0, kRegsBytes)));
          },
      .reset = [](void*, uint16_t) {},
      .resetCoeff = [](void*, uint16_t) {},
      .coeffBytes = [] { return kCoeffBytes; },
      .getCoeff = [](void* buf, int bytes) { memset(buf, 0, static_cast<size_t>(std::max(bytes, 0))); },
      .enable = [](int) {},
      .getRegs =
          [](void* regs, int bytes) {
            memcpy(regs, gStore[K].regs, static_cast<size_t>(std::clamp(bytes, 0, kRegsBytes)));
          },
      .getState = [](void* state, int bytes) {
        memset(state, 0, static_cast<size_t>(std::clamp(bytes, 0, kStateBytes)));
      },
  };
}

// One canceller's command set: its service id (the commands' high byte),
// its register block's size and its access.
struct Canceller {
  uint8_t id;
  uint16_t blockBytes;
  ECHO_EXT_OPS* ops;
};

// The instance: the last full register block written, then the layer's
// record.
constexpr size_t kRecordOffset = 264;

void Event(uint16_t evt, const void* data, uint16_t len) { srvQueueExt(evt, data, len, 1, 0); }

uint16_t Cmd(const Canceller& c, uint8_t low) { return static_cast<uint16_t>(c.id << 8 | low); }

int Io(const Canceller& c, uint8_t* instance, LDX_SOCKET_MSG* msg) {
  const ECHO_EXT_OPS& ops = *c.ops;
  void* record = instance + kRecordOffset;
  const uint16_t cmd = msg->msg.std.header;
  const uint16_t op1 = msg->msg.std.op1, op2 = msg->msg.std.op2;
  if (cmd == Cmd(c, 0x32)) {
    if ((msg->msgFlags & LDX_MsgFlagExtData) == 0 || msg->msg.ext.bufp == nullptr ||
        msg->msg.ext.len < c.blockBytes) {
      return -1;
    }
    memcpy(instance, msg->msg.ext.bufp, c.blockBytes);
    ops.setRegs(instance, c.blockBytes);
    return 0;
  }
  if (cmd == Cmd(c, 0x84)) {
    ops.reset(record, op1);
    return 0;
  }
  if (cmd == Cmd(c, 0x85)) {
    ops.resetCoeff(record, op1);
    return 0;
  }
  if (cmd == Cmd(c, 0x86)) {
    const int bytes = std::clamp(ops.coeffBytes(), 0, kCoeffBytes);
    auto* buf = static_cast<uint8_t*>(hsfMemAllocScratch(static_cast<uint32_t>(bytes)));
    if (buf == nullptr) return -1;
    ops.getCoeff(buf, bytes);
    for (int at = 0; at < bytes; at += kCoeffPiece) {
      Event(Cmd(c, 0x50), buf + at, static_cast<uint16_t>(std::min<int>(kCoeffPiece, bytes - at)));
    }
    return 0;
  }
  if (cmd == Cmd(c, 0xB0)) {
    if (op1 == 0) {
      ops.enable(0);
    } else {
      ops.reset(record, 4);
      ops.enable(1);
    }
    return 0;
  }
  if (cmd == Cmd(c, 0xB1) || cmd == Cmd(c, 0xB6)) {
    const bool regs = cmd == Cmd(c, 0xB1);
    const uint16_t bytes = std::max<uint16_t>(op1, regs ? c.blockBytes : kStateMinBytes);
    auto* buf = static_cast<uint8_t*>(hsfMemAllocScratch(bytes));
    if (buf == nullptr) return -1;
    memset(buf, 0, bytes);
    if (regs) {
      ops.getRegs(buf, bytes);
    } else {
      ops.getState(buf, bytes);
    }
    Event(Cmd(c, regs ? 0x49 : 0x4F), buf, bytes);
    return 0;
  }
  if (cmd == Cmd(c, 0xB4)) {
    // An odd offset names no register: refused.
    if ((op1 & 1) != 0) return -1;
    const uint16_t bytes = std::max<uint16_t>(c.blockBytes, static_cast<uint16_t>(op1 + 2));
    if (bytes > kRegsBytes) return -1;
    auto* buf = static_cast<uint8_t*>(hsfMemAllocScratch(bytes));
    if (buf == nullptr) return -1;
    memset(buf, 0, bytes);
    ops.getRegs(buf, bytes);
    memcpy(buf + op1, &op2, sizeof op2);
    ops.setRegs(buf, bytes);
    return 0;
  }
  return -1;
}

const Canceller kEcan{SRV_ID_ECAN, 32, &ecanExtOps};
const Canceller kAec{SRV_ID_AEC, 260, &aecExtOps};

int ecanIo(void* instance, LDX_SOCKET_MSG* msg, LDX_SOCKET_MSG* /*rsp*/) {
  return Io(kEcan, static_cast<uint8_t*>(instance), msg);
}
int aec_io(void* instance, LDX_SOCKET_MSG* msg, LDX_SOCKET_MSG* /*rsp*/) {
  return Io(kAec, static_cast<uint8_t*>(instance), msg);
}
int ecanSrvInit(void* instance) {
  ecanExtOps.init(static_cast<uint8_t*>(instance) + kRecordOffset);
  return 0;
}
int aec_init(void* instance) {
  aecExtOps.init(static_cast<uint8_t*>(instance) + kRecordOffset);
  return 0;
}

}  // namespace

ECHO_EXT_OPS ecanExtOps = DefaultOps<0>();
ECHO_EXT_OPS aecExtOps = DefaultOps<1>();

const LDX_SERVICE_ARCHIVE ecanarc = {SRV_ID_ECAN, 2436, ecanIo, nullptr, nullptr, ecanSrvInit, nullptr};
const LDX_SERVICE_ARCHIVE aecarc = {SRV_ID_AEC, 5388, aec_io, nullptr, nullptr, aec_init, nullptr};
