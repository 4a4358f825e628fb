/*
 * Accumulates idle counts from a pluggable counter and turns their growth over each statistics
 * period into a last value, sum, average, minimum and maximum. The tick in icpProcess drives this:
 * it adds the newest idle delta to the shared ICP_gState, closes a measurement when the period
 * ends and sends the statistics to the host if a report is due. Host commands enter through icpio,
 * which refuses to change the configuration or clear the statistics while profiling is enabled.
 */
#include "kvd/framework/icp/icp.h"

#include <cstddef>
#include <cstring>

#include "kvd/framework/lhapi/lhapi.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"
#include "platform/kernel/ktime.h"

namespace {

// A measurement every 50 ticks (500 ms), with periodic and on-change reports both off.
constexpr ICP_CONFIG kDefaultConfig = {50, 0, 0, 5};
constexpr uint16_t kTickMs = 10;

uint32_t (*gReadIdle)() = nullptr;
ICP_VR02_QUEUE_FN gVR02Queue = nullptr;

uint32_t ReadIdle() { return gReadIdle != nullptr ? gReadIdle() : 0; }

void SendStats() {
  LDX_SendExtMsgToHost(LDX_RM_HANDLE, ICP_EVT_STATS, &ICP_gState.stats, sizeof(ICP_STATS), 0, 0, 0, 0);
}

void ClearCounts() {
  ICP_gState.statsTimer = 0;
  ICP_gState.reportTimer = 0;
  ICP_gState.count = 0;
  ICP_gState.previousCount = 0;
}

// Replies with len bytes of data in the request message itself.
void Reply(LDX_SOCKET_MSG* msg, void* data, uint16_t len, int* freeMsg, int* sendReply) {
  msg->msg.ext.len = len;
  // The message points at data rather than holding a copy, so data must outlive this call; icpio
  // passes fields of the global state.
  msg->msg.ext.bufp = data;
  *freeMsg = 0;
  *sendReply = 0;
  LDX_GiveMsgToHost(LDX_RM_HANDLE, msg);
}

}  // namespace

ICP_STATE ICP_gState = {0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu}, kDefaultConfig};
ICP_DATA gIcpData;

void lhapiIcpSetIdleCounter(uint32_t (*read)()) { gReadIdle = read; }

void icpSetVR02QueueFn(ICP_VR02_QUEUE_FN fn) { gVR02Queue = fn; }

void lhapiIcpCalibrate() {
  unsigned long flags;
  uint32_t idle[2];
  uint32_t timer[2];
  for (int i = 0; i < 2; ++i) {
    // Interrupts stay off across both reads so that the idle and timer values belong to the same
    // moment.
    local_irq_save(flags);
    idle[i] = ReadIdle();
    timer[i] = sv1160_timer_read();
    local_irq_restore(flags);
  }
  gIcpData.idleDelta = idle[1] - idle[0];
  gIcpData.timerDelta = timer[1] - timer[0];
  gIcpData.lastIdle = idle[1];
  gIcpData.lastTimer = timer[1];
  icpSetCount(ICP_CALIBRATION_COUNT);
}

void lhapiIcpUpdateCount() {
  unsigned long flags;
  local_irq_save(flags);
  const uint32_t idle = ReadIdle();
  const uint32_t timer = sv1160_timer_read();
  // Unsigned subtraction stays right across one counter wrap: from 0xFFFFFFF0 to 0x10 gives 0x20.
  gIcpData.idleDelta = idle - gIcpData.lastIdle;
  gIcpData.timerDelta = timer - gIcpData.lastTimer;
  gIcpData.lastIdle = idle;
  gIcpData.lastTimer = timer;
  ICP_gState.count += gIcpData.idleDelta;
  local_irq_restore(flags);
}

void icpCalibrate() {
  lhapiIcpCalibrate();
  ICP_gState.stats.calibration = icpGetCount();
}

void icpSetCount(uint32_t value) { ICP_gState.count = value; }
uint32_t icpGetCount() { return ICP_gState.count; }

// Busy-waits, so the flag must be cleared from another context; volatile forces a fresh read on
// each pass.
void icpCount(volatile uint32_t* flag) {
  while (*flag != 0) ICP_gState.count++;
}

void icpProfile() {
  if (ICP_gState.enabled == 0) return;
  ICP_gState.count = 0;
  ICP_gState.previousCount = 0;
  icpCount(&ICP_gState.enabled);
}

void icpUpdateStats() {
  ICP_STATE& s = ICP_gState;
  const uint32_t measurement = s.count - s.previousCount;
  s.previousCount = s.count;
  bool significant = false;
  if (s.config.reportOnChange != 0) {
    const uint32_t diff = measurement > s.lastReported ? measurement - s.lastReported : s.lastReported - measurement;
    // The percentage becomes 128ths, rounded down: 5 gives 6, so with 1000 last reported the limit
    // is 46 and a difference of 47 is reported. With 0 last reported, any non-zero measurement is.
    // The 64-bit product cannot overflow.
    const uint64_t limit = static_cast<uint64_t>(s.config.changeThreshold * 128u / 100u) * s.lastReported / 128u;
    significant = diff > limit;
  }
  s.stats.measurements++;
  s.stats.last = measurement;
  const uint32_t sum = s.stats.sum + measurement;
  // A sum smaller than before has wrapped, so the full total is sumOverflows * 2^32 + sum.
  if (sum < s.stats.sum) s.stats.sumOverflows++;
  s.stats.sum = sum;
  if (measurement > s.stats.maximum) s.stats.maximum = measurement;
  if (measurement < s.stats.minimum) s.stats.minimum = measurement;
  // Each new measurement weighs half: starting from 0, two measurements of 100 give 50, then 75.
  s.stats.average = static_cast<uint32_t>((static_cast<uint64_t>(s.stats.average) + measurement) / 2);
  if (significant) {
    s.lastReported = measurement;
    SendStats();
  }
}

void icpProcess() {
  ICP_STATE& s = ICP_gState;
  if (s.enabled == 0) return;
  lhapiIcpUpdateCount();
  s.statsTimer = static_cast<uint16_t>(s.statsTimer + kTickMs);
  // With a period of 50 this matches on the 50th tick. Enabling zeroes the timer, and the period
  // cannot change while enabled.
  if (s.statsTimer == s.config.statsPeriod * kTickMs) {
    s.statsTimer = 0;
    icpUpdateStats();
  }
  // Runs after the statistics update, so a report due on the same tick includes the new
  // measurement.
  if (s.config.reportPeriod != 0) {
    s.reportTimer = static_cast<uint16_t>(s.reportTimer + kTickMs);
    if (s.reportTimer == s.config.reportPeriod * kTickMs) {
      s.reportTimer = 0;
      SendStats();
    }
  }
}

int icpio(LDX_SOCKET_MSG* msg, int* freeMsg, int* sendReply) {
  ICP_STATE& s = ICP_gState;
  *freeMsg = 1;
  *sendReply = 1;
  switch (msg->msg.std.header) {
    case ICP_CMD_GET_CONFIG:
      Reply(msg, &s.config, sizeof(s.config), freeMsg, sendReply);
      return 0;
    case ICP_CMD_GET_STATS:
      Reply(msg, &s.stats, sizeof(s.stats), freeMsg, sendReply);
      return 0;
    case ICP_CMD_SET_CONFIG:
      // Data longer than the configuration is accepted and the excess ignored.
      if (s.enabled != 0 || msg->msg.ext.bufp == nullptr || msg->msg.ext.len < sizeof(ICP_CONFIG)) return -1;
      std::memcpy(&s.config, msg->msg.ext.bufp, sizeof(ICP_CONFIG));
      return 0;
    case ICP_CMD_ENABLE:
      s.enabled = msg->msg.std.op1 != 0 ? 1 : 0;
      if (s.enabled != 0) ClearCounts();
      return 0;
    case ICP_CMD_SET_CONFIG_WORD: {
      XCHG_ASSERT(( (msg->msg.std.op1) & 1 ) == 0);
      const uint16_t offset = msg->msg.std.op1;
      // The operand is a byte offset, so 0, 2, 4 and 6 are valid; 6 replaces changeThreshold.
      if (s.enabled != 0 || (offset & 1) != 0 || offset >= sizeof(ICP_CONFIG)) return -1;
      uint16_t words[sizeof(ICP_CONFIG) / 2];
      std::memcpy(words, &s.config, sizeof(words));
      words[offset / 2] = msg->msg.std.op2;
      std::memcpy(&s.config, words, sizeof(words));
      return 0;
    }
    case ICP_CMD_CLEAR:
      if (s.enabled != 0) return -1;
      {
        const uint32_t calibration = s.stats.calibration;
        std::memset(&s.stats, 0, sizeof(s.stats));
        s.stats.calibration = calibration;
        // Starting at the largest value lets the first measurement become the minimum.
        s.stats.minimum = 0xFFFFFFFFu;
      }
      ClearCounts();
      return 0;
    case ICP_CMD_VR02_STATS:
    case ICP_CMD_VR02_RESET: {
      const uint16_t type = msg->msg.std.header == ICP_CMD_VR02_STATS ? VR02_GET_ICP_STATS : VR02_RESET_ICP_STATS;
      // Success means only that the request was queued.
      return gVR02Queue != nullptr && gVR02Queue(0, type, nullptr) == 1 ? 0 : -1;
    }
    default:
      return -1;
  }
}
