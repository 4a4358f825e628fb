#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kvd/framework/sigutil/sigutil.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

namespace {

constexpr int16_t kDefaultParms[GVAD_NUM_PARMS] = {-16640, -12800, -10752, -17408, -15360, -14336, 1536,
                                                   3072,   10240,  7680,   50,     10,     10,     0};
constexpr int kBlock = 40;
constexpr int16_t kFloorLow = -18432;
constexpr int16_t kFloorHigh = -9216;
constexpr int16_t kMaxLow = -11520;
constexpr int16_t kSidLevelGate = -16640;
constexpr int kSlowTakeover = 200;

uint32_t Sat31(uint64_t v) { return v > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(v); }

uint32_t levelBlockPwrHpf(int32_t* s, const int16_t* x, int n) {
  uint64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t d = (x[i] >> 2) - (*s >> 2);
    *s += d;
    sum += static_cast<uint64_t>(static_cast<int64_t>(d) * d);
  }
  return Sat31(sum >> 4);
}

uint32_t levelBlockPower(const int16_t* x, int n) {
  uint64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<uint64_t>(static_cast<int32_t>(x[i]) * x[i]);
  return Sat31(sum >> 8);
}

void levelEstimator(GVAD_LEVEL_EST* e, uint32_t power) {
  e->ring[e->pos] = power;
  e->pos = static_cast<int16_t>((e->pos + 1) % GVAD_RING);
  uint64_t sum = 0;
  for (uint32_t p : e->ring) sum += p;
  e->stLevel = utilPower2dB(power, 4073);
  e->ltLevel = utilPower2dB(Sat31(sum), 1920);
  if (++e->blockCount < 4) return;
  e->blockCount = 0;
  levelMinimaxTrack(&e->floor, &e->max, e->ltLevel, &e->hang, 0);
  levelMinimaxTrack(&e->slowFloor, nullptr, e->ltLevel, &e->slowHang, LEVEL_TRACK_SLOW);
  if (e->slowFloor < e->floor) {
    e->slowCount = 0;
  } else if (++e->slowCount > kSlowTakeover) {
    e->floor = e->slowFloor;
    e->slowCount = 0;
  }
}

void EstimatorInit(GVAD_LEVEL_EST* e) {
  memset(e, 0, sizeof *e);
  e->floor = e->max = e->slowFloor = kFloorHigh;
  e->slowHang = 85;
}

// Speech (0) or silence (1) from estimator A's levels.
int gvadDecision(GVAD* v, int durMs) {
  const int16_t* p = gvadParms;
  int32_t floor = v->estA.floor;
  const int32_t max = v->estA.max;
  switch (v->mode) {
    case 1:
      floor = std::clamp<int32_t>(floor, p[3], p[0]);
      break;
    case 2:
      floor = std::clamp<int32_t>(floor, p[4], p[1]);
      if (floor < max - p[8]) floor = (floor + max - p[8]) / 2;
      break;
    case 3:
      floor = std::clamp<int32_t>(floor, p[5], p[2]);
      if (floor < max - p[9]) floor = (floor + max - p[9]) / 2;
      break;
    default:
      XCHG_ASSERT(0);
      return 0;
  }
  if (v->estA.ltLevel > floor + p[6] || v->estA.stLevel > floor + p[7]) {
    const bool reached = v->speechCount >= p[12];
    if (v->speechCount < p[12]) v->speechCount = static_cast<int16_t>(v->speechCount + durMs);
    v->hang = std::max<int16_t>(v->hang, reached ? p[10] : p[11]);
    return 0;
  }
  if (v->hang > 0) {
    v->hang = static_cast<int16_t>(v->hang - durMs);
    return 0;
  }
  v->speechCount = 0;
  v->hang = 0;
  return 1;
}

}  // namespace

int16_t gvadParms[GVAD_NUM_PARMS] = {-16640, -12800, -10752, -17408, -15360, -14336, 1536,
                                     3072,   10240,  7680,   50,     10,     10,     0};

void gvadParmsReset() { memcpy(gvadParms, kDefaultParms, sizeof gvadParms); }

void levelMinimaxTrack(int16_t* floor, int16_t* max, int16_t level, int16_t* hang, int flags) {
  const bool slow = (flags & LEVEL_TRACK_SLOW) != 0;
  int32_t f = *floor;
  if (level < f - 768) {
    if (!slow && *hang <= 0) {
      f += (level - f) >> 3;
    } else {
      f = level;
    }
  } else if (level < f) {
    f += (level - f) >> 5;
  } else if (level > kFloorHigh) {
    *hang = 25;
  } else if ((flags & LEVEL_TRACK_HOLD) == 0 && *hang <= 0) {
    if (level - f <= 768) {
      f += (level - f) >> 5;
    } else {
      f += slow ? 32 : 9;
    }
  }
  *floor = static_cast<int16_t>(std::clamp<int32_t>(f, kFloorLow, kFloorHigh));
  if (!slow && max != nullptr) {
    int32_t m = *max;
    if (level > m) {
      m += (level - m) >> 3;
    } else if (level > *floor + 2560) {
      m += (level - m) >> 7;
    }
    *max = static_cast<int16_t>(std::max<int32_t>(m, kMaxLow));
  }
  *hang = static_cast<int16_t>(*hang - 1);
}

void gvadInit(GVAD* vad, int mode) {
  EstimatorInit(&vad->estA);
  EstimatorInit(&vad->estB);
  vad->mode = mode;
  vad->sidUpdate = 0;
  vad->sidTime = 0;
  vad->speechCount = 0;
  vad->hang = 300;
  vad->sidRef = 0;
}

int gvad(GVAD* vad, const int16_t* samples, int n, int force) {
  XCHG_ASSERT(n <= 240);
  if (n > GVAD_MAX_FRAME) return 0;
  if (vad->mode == 0) {
    vad->sidUpdate = 1;
    return 0;
  }
  for (int i = 0; i + kBlock <= n; i += kBlock) {
    levelEstimator(&vad->estA, levelBlockPwrHpf(&vad->estA.smooth, samples + i, kBlock));
    levelEstimator(&vad->estB, levelBlockPower(samples + i, kBlock));
  }
  const int durMs = n / 8;
  const int silence = gvadDecision(vad, durMs);
  if (silence == 0 || force != 0) {
    vad->sidUpdate = 1;
  } else {
    if (vad->sidTime < 1000) vad->sidTime = static_cast<int16_t>(vad->sidTime + durMs);
    const int16_t floorB = vad->estB.floor;
    if (((floorB > kSidLevelGate || vad->sidRef > kSidLevelGate) && std::abs(floorB - vad->sidRef) > 512 &&
         vad->sidTime > 249) ||
        vad->sidTime >= 1000) {
      vad->sidUpdate = 1;
    }
  }
  if (vad->sidUpdate != 0) {
    vad->sidRef = vad->estB.floor;
    vad->sidTime = 0;
  }
  return silence;
}

int gvadGenSID(GVAD* vad, uint16_t* out) {
  if (vad->sidUpdate == 0) return 0;
  out[0] = static_cast<uint16_t>((-static_cast<int32_t>(vad->estB.floor)) & 0xFF00);
  vad->sidUpdate = 0;
  return 2;
}
