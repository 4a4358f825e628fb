/*
 * Runs the volume or modulation envelopes and the low-frequency oscillator in whole samples, using
 * integer arithmetic. An envelope is set up by BeginSetup, then the setters, then EndSetup, which
 * turns timecents into sample lengths. After that the caller alternates GetScale and Advance,
 * whose result of 1 says that a part or phase has ended and a new segment begins. Both structs
 * carry their position between calls, so each voice needs its own.
 */
#include "chimora/engine/envelope.h"

#include <algorithm>

namespace chimora {

namespace {

// 65536 x 2^(x / 1200) for x = 1024 k, 32 k and k, and for their negatives.
constexpr uint32_t kUp1024[2] = {
    65536, 118402};
constexpr uint32_t kUp32[32] = {
    65536, 66759, 68004, 69273, 70565, 71882, 73223, 74589,
    75980, 77398, 78841, 80312, 81811, 83337, 84892, 86475,
    88089, 89732, 91406, 93111, 94848, 96618, 98420, 100256,
    102127, 104032, 105973, 107950, 109964, 112015, 114105, 116234};
constexpr uint32_t kUp1[32] = {
    65536, 65574, 65612, 65650, 65688, 65726, 65764, 65802,
    65840, 65878, 65916, 65954, 65992, 66030, 66068, 66106,
    66144, 66183, 66221, 66259, 66297, 66336, 66374, 66412,
    66451, 66489, 66528, 66566, 66605, 66643, 66682, 66720};
constexpr uint32_t kDown1024[2] = {
    65536, 36274};
constexpr uint32_t kDown32[32] = {
    65536, 64336, 63158, 62001, 60865, 59751, 58656, 57582,
    56528, 55492, 54476, 53478, 52499, 51537, 50594, 49667,
    48757, 47864, 46988, 46127, 45283, 44453, 43639, 42840,
    42055, 41285, 40529, 39787, 39058, 38343, 37641, 36951};
constexpr uint32_t kDown1[32] = {
    65536, 65498, 65460, 65423, 65385, 65347, 65309, 65272,
    65234, 65196, 65159, 65121, 65083, 65046, 65008, 64971,
    64933, 64896, 64858, 64821, 64783, 64746, 64708, 64671,
    64634, 64596, 64559, 64522, 64485, 64447, 64410, 64373};

// Keeps a wait within 32767 samples. A longer stretch is counted in pieces: LFOEnvelope_Advance
// works out the rest from the position each time.
int32_t Cap(int32_t v) { return std::min<int32_t>(v, 32767); }

// Multiplies by a 16.16 factor, rounding to nearest, and saturates instead of wrapping.
uint32_t Scale(uint32_t value, uint32_t factor) {
  const uint64_t p = (static_cast<uint64_t>(value) * factor + 0x8000) >> 16;
  return p > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(p);
}

// A Q15 part of a length in samples.
int32_t Part(MixScale q15, int32_t samples) { return MixScale_ScaleByInt32(q15, samples); }

// Splits a phase into parts. A phase of 400 samples gets parts of 100, 100 and 200 when advanced
// exactly to each end; one of 2000 gets 1024 and 976. An endless phase gets -1.
void SetupPartCounter(DlsEnvelope* e) {
  if (e->phaseLength < 0) {
    e->partCounter = -1;
    return;
  }
  const int32_t r = e->phaseLength - e->phaseCounter;
  if (r <= 63)
    e->partCounter = r;
  else if (r >= 1024)
    e->partCounter = 1024;
  else if (e->phaseCounter == 0 || e->phaseCounter == e->phaseLength / 4)
    e->partCounter = e->phaseLength / 4;
  else
    e->partCounter = r;
}

// Starts phase p or the next one that has a length. Sustain at level 0 goes straight to finished,
// so a silent voice does not hold on forever.
void SetupPhase(DlsEnvelope* e, unsigned p, uint32_t rate) {
  for (;; ++p) {
    if (p == kSustain && e->sustainLevel == 0) p = kFinished;
    if (p >= kFinished) {
      e->phase = kFinished;
      e->phaseLength = -1;
      e->phaseCounter = 0;
      e->phaseRate = 0;
      return;
    }
    const int16_t time = e->phaseTimes[p];
    if (time == kTimeZero) continue;
    const uint32_t t = ScaleByCents(time, rate);
    int32_t length;
    if (t == kScaleInfinite || t > 0x7FFFFFFF)
      length = -1;
    else if (p == kDecay)
      length = Part(static_cast<MixScale>(kMixScaleOne - e->sustainLevel), static_cast<int32_t>(t));
    else if (p == kRelease)
      length = Part(e->releaseLevel, static_cast<int32_t>(t));
    else
      length = static_cast<int32_t>(t);
    if (length == 0) continue;
    e->phase = static_cast<uint8_t>(p);
    e->phaseLength = length;
    e->phaseRate = length < 0 || t <= 1 ? 0 : Fix16_Reciprocal(t);
    e->phaseCounter = 0;
    return;
  }
}

}  // namespace

// Multiplies value by 2^(cents / 1200), by whole octaves first and then by table steps. For 1000
// at 1900 cents: one doubling gives 2000, then entry 21 of the 32-cent table gives 2949 and entry
// 28 of the 1-cent table 2997.
uint32_t ScaleByCents(int32_t cents, uint32_t value) {
  if (cents >= 32767) return kScaleInfinite;
  if (cents <= -32768) return 0;
  if (cents == 0) return value;
  const bool up = cents > 0;
  int32_t c = up ? cents : -cents;
  const uint32_t* t1024 = up ? kUp1024 : kDown1024;
  const uint32_t* t32 = up ? kUp32 : kDown32;
  const uint32_t* t1 = up ? kUp1 : kDown1;
  while (c > 1199) {
    c -= 1200;
    if (up)
      value = value > 0x7FFFFFFF ? kScaleInfinite : value << 1;
    else
      value >>= 1;
  }
  if (c >= 1024) {
    value = Scale(value, t1024[1]);
    c -= 1024;
  }
  if (c > 31) {
    value = Scale(value, t32[c / 32]);
    c %= 32;
  }
  if (c != 0) value = Scale(value, t1[c]);
  return value;
}

uint32_t DlsScaleTime(int32_t timecents16, uint32_t value) { return ScaleByCents(timecents16 / 65536, value); }

// A higher pitch leaves fewer cents and so a shorter period; an octave up about halves it.
uint32_t ScaleToPeriod(int32_t pitch16, uint32_t rate) {
  return DlsScaleTime(static_cast<int32_t>(int64_t{kPitchToPeriod} - pitch16), rate);
}

// Ten times a 16.16 value, fraction dropped: 98304 (1.5) gives 15. The product needs 64 bits.
int32_t RelGainToCents(int32_t gain16) { return static_cast<int32_t>(int64_t{gain16} * 10 / 65536); }

// The two special times are markers, not amounts, so they pass through unchanged; a skipped phase
// stays skipped.
int16_t AddCents(int16_t a, int16_t b) {
  if (a == kTimeZero || a == kTimeEndless || b == 0) return a;
  const int32_t s = int32_t{a} + b;
  return static_cast<int16_t>(std::clamp<int32_t>(s, -32768, 32767));
}

// Until EndSetup, the phase field holds the phase to start with. It begins at sustain, and the
// setters move it earlier as phases gain a time or level.
void DlsEnvelope_BeginSetup(DlsEnvelope* e) {
  *e = DlsEnvelope{};
  e->phaseTimes[kAttack] = e->phaseTimes[kDecay] = e->phaseTimes[kRelease] = kTimeZero;
  e->phaseTimes[kSustain] = kTimeEndless;
  e->sustainLevel = e->releaseLevel = kMixScaleOne;
  e->phase = kSustain;
}

void DlsEnvelope_SetPhaseTime(DlsEnvelope* e, unsigned phase, int32_t timecents16) {
  if (phase > kRelease) return;
  e->phaseTimes[phase] = static_cast<int16_t>(std::clamp<int32_t>(timecents16 / 65536, -32768, 32767));
  if (e->phase > phase) e->phase = static_cast<uint8_t>(phase);
}

// Takes tenths of a percent: 500 gives 16384. A level below full needs a decay to reach it, so the
// starting phase moves back to decay; at full level a decay start is dropped.
void DlsEnvelope_SetSustainLevel(DlsEnvelope* e, int32_t x) {
  int16_t level;
  if (x <= 0)
    level = 0;
  else if (x >= 1000)
    level = kMixScaleOne;
  else
    level = static_cast<int16_t>(x * 32768 / 1000);
  e->sustainLevel = e->releaseLevel = level;
  if (level < kMixScaleOne && e->phase > kDecay) e->phase = kDecay;
  if (level == kMixScaleOne && e->phase == kDecay) e->phase = kSustain;
}

// Adds to the time already set, so it has to follow DlsEnvelope_SetPhaseTime, which overwrites it.
void DlsEnvelope_ScaleAttackTime(DlsEnvelope* e, int32_t x) {
  e->phaseTimes[kAttack] = AddCents(e->phaseTimes[kAttack], static_cast<int16_t>(std::clamp<int32_t>(x / 65536, -32768, 32767)));
}

void DlsEnvelope_ScaleDecayTime(DlsEnvelope* e, int32_t x) {
  e->phaseTimes[kDecay] = AddCents(e->phaseTimes[kDecay], static_cast<int16_t>(std::clamp<int32_t>(x / 65536, -32768, 32767)));
}

void DlsEnvelope_EndSetup(DlsEnvelope* e, uint32_t rate) {
  SetupPhase(e, e->phase, rate);
  SetupPartCounter(e);
}

int DlsEnvelope_Advance(DlsEnvelope* e, int32_t n, uint32_t rate) {
  if (n <= 0 || e->phaseLength < 0) return 0;
  // Samples beyond the end of the phase are dropped, not carried into the next one.
  e->phaseCounter = std::min(e->phaseLength, e->phaseCounter + n);
  if (e->phaseCounter == e->phaseLength) {
    SetupPhase(e, e->phase + 1U, rate);
    SetupPartCounter(e);
    return 1;
  }
  e->partCounter -= n;
  if (e->partCounter <= 0) {
    SetupPartCounter(e);
    return 1;
  }
  return 0;
}

// Gives the level offset samples from now without moving the envelope. In a decay with a full time
// of 1000, t = 250 makes x 8192, so the level is about three quarters.
MixScale DlsEnvelope_GetScale(const DlsEnvelope* e, int32_t offset) {
  const int32_t t = e->phaseCounter + offset;
  const Fix16 f = Fix16_Multiply(static_cast<uint32_t>(std::max(t, 0)), e->phaseRate) >> 1;
  const auto x = static_cast<int16_t>(std::min<Fix16>(f, 32767));
  const bool atEnd = e->phaseLength >= 0 && t >= e->phaseLength;
  switch (e->phase) {
    case kAttack:
      return t <= 0 ? MixScale{0} : (atEnd ? kMixScaleOne : x);
    case kDecay:
      if (t <= 0) return kMixScaleOne;
      return atEnd ? e->sustainLevel : std::max<MixScale>(e->sustainLevel, static_cast<MixScale>(kMixScaleOne - x));
    case kSustain:
      return e->sustainLevel;
    case kRelease:
      if (t <= 0) return e->releaseLevel;
      return atEnd ? MixScale{0} : std::max<MixScale>(0, static_cast<MixScale>(e->releaseLevel - x));
    default:
      return 0;
  }
}

void DlsEnvelope_StartRelease(DlsEnvelope* e, uint32_t rate) {
  // The level has to be read before SetupPhase changes the phase: it sets both where the release
  // starts and how long it lasts.
  e->releaseLevel = DlsEnvelope_GetScale(e, 0);
  SetupPhase(e, kRelease, rate);
  SetupPartCounter(e);
}

// Fails when the level has already fallen below sustain, and the release then goes on.
int DlsEnvelope_CancelRelease(DlsEnvelope* e, uint32_t rate) {
  if (e->phase != kRelease) return 0;
  const MixScale level = DlsEnvelope_GetScale(e, 0);
  if (level < e->sustainLevel) return 0;
  if (level == e->sustainLevel) {
    SetupPhase(e, kSustain, rate);
    SetupPartCounter(e);
    return 1;
  }
  const uint32_t d = ScaleByCents(e->phaseTimes[kDecay], rate);
  const int32_t dl = d > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(d);
  e->phase = kDecay;
  e->phaseRate = d <= 1 ? 0 : Fix16_Reciprocal(d);
  e->phaseLength = Part(static_cast<MixScale>(kMixScaleOne - e->sustainLevel), dl);
  // Rejoins the decay where it would have had the current level: with a full time of 1000, sustain
  // 16384 and level 24576, about 250 into a length of 500.
  e->phaseCounter = std::min(e->phaseLength, Part(static_cast<MixScale>(kMixScaleOne - level), dl));
  e->releaseLevel = e->sustainLevel;
  SetupPartCounter(e);
  return 1;
}

// Replaces the envelope's own release time for good, then releases from the current level, even
// when a release is already running.
void DlsEnvelope_Shutdown(DlsEnvelope* e, uint32_t rate) {
  e->phaseTimes[kRelease] = kShutdownTime;
  DlsEnvelope_StartRelease(e, rate);
}

void LFOEnvelope_BeginSetup(LFOEnvelope* l) { *l = LFOEnvelope{}; }

void LFOEnvelope_SetPeriod(LFOEnvelope* l, int32_t samples) {
  if (samples < 0) return;
  l->halfPeriod = samples / 2;
  // Zero makes LFOEnvelope_GetLevel work out the rate again for the new period.
  l->lfoRate = 0;
  // Position and wait both 0 mean no delay was set, so the oscillator starts at once. A delay set
  // earlier is kept.
  if (l->lfoPosition == 0 && l->nextChange == 0) LFOEnvelope_SetDelay(l, 0);
}

void LFOEnvelope_SetDelay(LFOEnvelope* l, int32_t samples) {
  if (samples < 0) return;
  if (samples == 0) {
    // No delay: from the rising zero crossing at once.
    l->lfoPosition = l->halfPeriod / 2;
    l->nextChange = Cap(l->halfPeriod - l->halfPeriod / 2);
    return;
  }
  l->lfoPosition = -samples;
  l->nextChange = Cap(samples);
}

// A triangle: positions 0 to h rise from lowest to highest, h to 2h mirror back down. With h =
// 100, positions 50 and 150 both give 0. During the delay the level is 0.
MixScale LFOEnvelope_GetLevel(LFOEnvelope* l, int32_t offset) {
  if (l->halfPeriod == 0 || l->lfoPosition < 0) return 0;
  if (l->lfoRate == 0) l->lfoRate = Fix16_Reciprocal(static_cast<uint32_t>(l->halfPeriod));
  int32_t p = l->lfoPosition + offset;
  if (p > l->halfPeriod) p = 2 * l->halfPeriod - p;
  p = std::max(p, 0);
  const Fix16 f = std::min<Fix16>(Fix16_Multiply(static_cast<uint32_t>(p), l->lfoRate), 0x10000);
  return MixScale_Init(static_cast<int32_t>(f) - 0x8000);
}

// The exact tests for 0 and h below expect steps no longer than nextChange.
int LFOEnvelope_Advance(LFOEnvelope* l, int32_t n) {
  if (n <= 0 || l->halfPeriod == 0) return 0;
  l->lfoPosition += n;
  l->nextChange -= n;
  if (l->nextChange > 0) return 0;
  const int32_t h = l->halfPeriod;
  if (l->lfoPosition < 0) {
    l->nextChange = Cap(-l->lfoPosition);
    return 0;
  }
  // Reached as a delay ends: jumping to the middle of the rise starts the swing from level 0
  // instead of its lowest point.
  if (l->lfoPosition == 0) {
    l->lfoPosition = h / 2;
    l->nextChange = Cap(h - h / 2);
  } else if (l->lfoPosition == h) {
    l->nextChange = Cap(h);
  } else if (l->lfoPosition >= 2 * h) {
    l->lfoPosition = 0;
    l->nextChange = Cap(h);
  } else {
    l->nextChange = Cap(l->lfoPosition < h ? h - l->lfoPosition : 2 * h - l->lfoPosition);
  }
  return 1;
}

// Drops any delay still running and restarts at the rising zero crossing; the period is kept.
void LFOEnvelope_Reset(LFOEnvelope* l) {
  l->lfoPosition = l->halfPeriod / 2;
  l->nextChange = Cap(l->halfPeriod / 2);
}

}  // namespace chimora
