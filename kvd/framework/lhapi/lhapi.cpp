// The porting interface.
#include <cstdarg>
#include <cstdio>

#include "kvd/framework/audioclock/halAudioClock.h"
#include "kvd/framework/lhapi/lhapi.h"

#include "platform/kernel/kapi.h"

namespace {

constexpr uint32_t kTimerPer16Samples = 1625;
constexpr uint32_t kSampleRate = 8000;
constexpr uint32_t kUsPerSample = 125;
constexpr size_t kErrorPrintSize = 1024;

// The module's random numbers: a 32-bit xorshift, seeded from the timer.
std::atomic<uint32_t> gRandState{0};

uint32_t kvdRand() {
  uint32_t x = gRandState.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = x != 0 ? x : (sv1160_timer_read() | 1U);
    next ^= next << 13;
    next ^= next >> 17;
    next ^= next << 5;
  } while (!gRandState.compare_exchange_weak(x, next, std::memory_order_relaxed));
  return next;
}

const char* const commandstr[] = {"ve_add_dec_stream", "ve_add_enc_stream", "ve_region",    "ve_encode",
                                  "ve_encode",         "ve_del_stream",     "ve_get_timestamp", "ve_set_transform",
                                  "ve_get_clock",      "get_stat",          "reset_stat",   "tasks",
                                  "load_application",  "end_application",   "ve_get_status", "ve_get_status"};
const char* const encoderstr[] = {"h263", "h264", "mpeg4"};
const char* const gEncoderPayloadFmtStr[] = {"rtp", "rtp", "raw"};
const char* const plcOptionstr[] = {"IGNORE", "FREEZE"};
const char* const rotate_angle[] = {"rot90", "rot180", "rot270"};
const char* const startstr[] = {"stop", "start"};

template <size_t N>
const char* Word(const char* const (&table)[N], unsigned i) {
  return i < N ? table[i] : "";
}

}  // namespace

BOS_STATUS lhapiOsSemCreate(BOS_SEM* sem) { return bosSemCreate(nullptr, 0, 1, sem); }
BOS_STATUS lhapiOsSemGive(BOS_SEM sem) { return bosSemGive(&sem); }
BOS_STATUS lhapiOsSemTake(BOS_SEM sem, unsigned long timeoutMs) { return bosSemTimedTake(&sem, timeoutMs); }
BOS_STATUS lhapiOsSemReset(BOS_SEM sem) { return bosSemReset(&sem); }
int lhapiOsTaskLock() { return 0; }
int lhapiOsTaskUnlock() { return 0; }

uint32_t lhapiGetAudioClkCoarse_in_8Khz() { return gKnlCountIn8K.load(std::memory_order_acquire); }

uint32_t lhapiGetAudioClkFine_in_8Khz() {
  // The tick sets its count and timer with interrupts off: read them as a pair.
  unsigned long flags;
  local_irq_save(flags);
  uint32_t coarse = gKnlCountIn8K.load(std::memory_order_acquire);
  uint32_t atTick = gKnlTimerAtTick.load(std::memory_order_relaxed);
  uint32_t now = sv1160_timer_read();
  local_irq_restore(flags);
  uint32_t since = ((now - atTick) * 16U + kTimerPer16Samples / 2) / kTimerPer16Samples;
  if (static_cast<int32_t>(since) < 0) {
    lhapiErrorPrint("lhapiGetAudioClkFine_in_8Khz: timer reads out of order (tick 0x%08x, now 0x%08x)\n", atTick,
                    now);
  }
  return coarse + since;
}

void lhapiRtpTimeGet(uint32_t* seconds, uint32_t* microseconds) {
  uint32_t clock = lhapiGetAudioClkFine_in_8Khz();
  if (seconds != nullptr) *seconds = clock / kSampleRate;
  if (microseconds != nullptr) *microseconds = clock % kSampleRate * kUsPerSample;
}

uint16_t lhapiRtpRand16() { return static_cast<uint16_t>(kvdRand() & 0xFFFF); }

uint32_t lhapiClockConvert(uint32_t value, LHAPI_CLOCK_STATE* state) {
  if (state->lastValue > value) ++state->wraps;
  state->lastValue = value;
  uint64_t extended = (static_cast<uint64_t>(state->wraps) << 32) + value;
  unsigned __int128 scaled = static_cast<unsigned __int128>(extended) * state->multiplier;
  if (state->divisor != 0) scaled /= state->divisor;
  return static_cast<uint32_t>(scaled);
}

void lhapiErrorPrint(const char* fmt, ...) {
  char text[kErrorPrintSize];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  printk("%s", text);
}

bool lhapiVR02CommandText(const VR02_MSG* msg, char* text, size_t size) {
  if (msg == nullptr || text == nullptr || size == 0) return false;
  const uint16_t* a = msg->args;
  const char* cmd = Word(commandstr, msg->type);
  int n = -1;
  switch (msg->type) {
    case VR02_ADD_DEC_STREAM:
      n = std::snprintf(text, size, "%s %s %s 0 %d %d %d %d %d middle %s\n", cmd, Word(encoderstr, a[0]),
                        Word(gEncoderPayloadFmtStr, a[0]), a[1], a[2], a[3], a[4], static_cast<int16_t>(a[5]),
                        Word(plcOptionstr, a[6]));
      break;
    case VR02_ADD_ENC_STREAM: {
      unsigned whole = a[3] >> 8;
      unsigned hundredths = (a[3] & 0xFFU) * 100U / 256U;
      n = std::snprintf(text, size, "%s %s %s %d %d %d.%02d %d %d\n", cmd, Word(encoderstr, a[0]),
                        Word(gEncoderPayloadFmtStr, a[0]), a[1], a[2], whole, hundredths,
                        static_cast<int>((static_cast<uint32_t>(a[4]) << 16) | a[5]),
                        static_cast<int>((static_cast<uint32_t>(a[6]) * whole) >> 8));
      break;
    }
    case VR02_REGION:
      if (a[3] == 0 || a[4] == 0) return false;
      n = std::snprintf(text, size, "%s %d %d %d %d %d %d %d\n", cmd, 0, a[1], a[2], a[3], a[4],
                        static_cast<int16_t>(a[5]), 0);
      break;
    case VR02_ENCODE_START:
    case VR02_ENCODE_STOP:
      n = std::snprintf(text, size, "%s %d %s\n", cmd, a[0], Word(startstr, msg->type == VR02_ENCODE_START ? 1U : 0U));
      break;
    case VR02_DEL_STREAM:
    case VR02_END_APPLICATION:
    case VR02_GET_ENC_STATUS:
    case VR02_GET_DEC_STATUS:
      n = std::snprintf(text, size, "%s %d\n", cmd, a[0]);
      break;
    case VR02_GET_TIMESTAMP:
    case VR02_GET_CLOCK:
      n = std::snprintf(text, size, "%s\n", cmd);
      break;
    case VR02_SET_TRANSFORM:
      n = std::snprintf(text, size, "%s %d %s\n", cmd, a[0], Word(rotate_angle, a[1]));
      break;
    case VR02_GET_ICP_STATS:
    case VR02_RESET_ICP_STATS:
      n = std::snprintf(text, size, "%s %s\n", cmd, "icp");
      break;
    case VR02_LOAD_APPLICATION:
      n = std::snprintf(text, size, "%s %s\n", cmd, "vengine_mw.vll");
      break;
    default:
      return false;
  }
  return n >= 0;
}

int dprInitProc() { return 0; }

void dprCleanupProc() {}
