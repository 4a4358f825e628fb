// A voice's control-rate blocks: scaling by cents, the DLS envelope
// (volume and pitch) and the triangle LFO. Envelopes and the LFO report
// the points where the voice recomputes its targets; times are samples at
// the mixer rate, levels Q15.
//
// A step of 0 samples, a negative period or delay and a negative value to
// scale are refused (nothing changes, the result is 0). An LFO without a
// start delay starts at its rising zero crossing at once.
#pragma once

#include <cstdint>

#include "chimora/engine/mix_scale.h"

namespace chimora {

inline constexpr int16_t kTimeZero = -32768;
inline constexpr int16_t kTimeEndless = 32767;
inline constexpr uint32_t kScaleInfinite = 0xFFFFFFFF;
// 6900 - 1200 log2 440 cents, in 16.16.
inline constexpr int32_t kPitchToPeriod = -238395828;
// The release time of a voice shut down (about 15 ms).
inline constexpr int16_t kShutdownTime = -7271;

enum DlsPhase : uint8_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3, kFinished = 4 };

uint32_t ScaleByCents(int32_t cents, uint32_t value);
uint32_t DlsScaleTime(int32_t timecents16, uint32_t value);
uint32_t ScaleToPeriod(int32_t pitch16, uint32_t rate);
int32_t RelGainToCents(int32_t gain16);
int16_t AddCents(int16_t a, int16_t b);

struct DlsEnvelope {
  int16_t phaseTimes[4];
  int16_t sustainLevel;
  int16_t releaseLevel;
  int32_t phaseLength;
  int32_t phaseCounter;
  int32_t partCounter;
  uint8_t phase;
  uint32_t phaseRate;
};

void DlsEnvelope_BeginSetup(DlsEnvelope* e);
void DlsEnvelope_SetPhaseTime(DlsEnvelope* e, unsigned phase, int32_t timecents16);
void DlsEnvelope_SetSustainLevel(DlsEnvelope* e, int32_t tenthsOfPercent);
void DlsEnvelope_ScaleAttackTime(DlsEnvelope* e, int32_t timecents16);
void DlsEnvelope_ScaleDecayTime(DlsEnvelope* e, int32_t timecents16);
void DlsEnvelope_EndSetup(DlsEnvelope* e, uint32_t rate);
int DlsEnvelope_Advance(DlsEnvelope* e, int32_t n, uint32_t rate);
MixScale DlsEnvelope_GetScale(const DlsEnvelope* e, int32_t offset);
void DlsEnvelope_StartRelease(DlsEnvelope* e, uint32_t rate);
int DlsEnvelope_CancelRelease(DlsEnvelope* e, uint32_t rate);
void DlsEnvelope_Shutdown(DlsEnvelope* e, uint32_t rate);

struct LFOEnvelope {
  int32_t halfPeriod;
  int32_t lfoPosition;
  int32_t nextChange;
  uint32_t lfoRate;
};

void LFOEnvelope_BeginSetup(LFOEnvelope* l);
void LFOEnvelope_SetPeriod(LFOEnvelope* l, int32_t samples);
void LFOEnvelope_SetDelay(LFOEnvelope* l, int32_t samples);
MixScale LFOEnvelope_GetLevel(LFOEnvelope* l, int32_t offset);
int LFOEnvelope_Advance(LFOEnvelope* l, int32_t n);
void LFOEnvelope_Reset(LFOEnvelope* l);

}  // namespace chimora
