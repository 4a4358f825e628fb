// Signal primitives of the voice services: levels in Q8 dB, the generic
// voice activity detector, comfort noise, frame-repeat concealment, dB
// scaling, the band split and combine filters and the tone oscillators.
#pragma once

#include <cstdint>

// ---- Levels (Q8 dB) and noise.
// Level of a block power: 3 dB per bit, 16 steps within a bit.
int16_t utilPower2dB(uint32_t power, int16_t offset);
// Q8 dB gain -> Q15 scale (0 dB and above: 32,767; -90 dB and below: 0).
int16_t utildB2scale(int32_t gainQ8);
// One noise sample of the given amplitude; advances the 16-bit state.
int16_t utilRand(uint16_t* state, int16_t amplitude);
// Scales a 32-bit value by whole dB (20 log10), saturating.
int32_t hsfdB20(int32_t dB, int32_t value);

// ---- Generic voice activity detector.
#define GVAD_MAX_FRAME 240
#define GVAD_RING 7
struct GVAD_LEVEL_EST {
  int32_t smooth;
  uint32_t ring[GVAD_RING];
  int16_t pos;
  int16_t floor;
  int16_t max;
  int16_t slowFloor;
  int16_t hang;
  int16_t slowHang;
  int16_t blockCount;
  int16_t slowCount;
  int16_t stLevel;
  int16_t ltLevel;
  int16_t reserved[2];
};
static_assert(sizeof(GVAD_LEVEL_EST) == 56);

struct GVAD {
  GVAD_LEVEL_EST estA;  // emphasised block power
  GVAD_LEVEL_EST estB;  // plain block power
  int32_t mode;
  int32_t sidUpdate;
  int16_t sidTime;   // ms since the SID reference
  int16_t hang;      // decision hang, ms
  int16_t speechCount;
  int16_t sidRef;
};

// The module's parameter table (14 words).
#define GVAD_NUM_PARMS 14
extern int16_t gvadParms[GVAD_NUM_PARMS];
void gvadParmsReset();

void gvadInit(GVAD* vad, int mode);
// -> 1 silence, 0 speech.
int gvad(GVAD* vad, const int16_t* samples, int n, int force);
// -> 2 with the SID word written, or 0 when no update is due.
int gvadGenSID(GVAD* vad, uint16_t* out);
// The floor and maximum tracker of both estimators.
#define LEVEL_TRACK_HOLD 0x1
#define LEVEL_TRACK_SLOW 0x2
void levelMinimaxTrack(int16_t* floor, int16_t* max, int16_t level, int16_t* hang, int flags);

// ---- Comfort noise.
#define CNG_MODE_SILENCE 0
#define CNG_MODE_WHITE 1
#define CNG_MODE_SHAPED 2
#define CNG_MODE_SHAPED_WB 3
#define CNG_ORDER 6
#define CNG_LEVEL_MIN (-23040)
struct CNG {
  int32_t mode;
  int16_t band;  // 1: wideband
  int16_t bcState[20];
  uint16_t noiseState;
  int16_t gainWord;
  int16_t level;
  int16_t a[CNG_ORDER + 1];
  int16_t mem[CNG_ORDER];
};
void cngInit(CNG* cng, int mode);
void cngCfg(CNG* cng, int mode, int band);
// Fills n samples (2n for a wideband band) from the last SID.
void cngProcess(CNG* cng, int16_t* out, const uint16_t* sid, int sidCount, int n);
// One block of noise, white (order 0) or through the all-pole filter.
void cng(int16_t* out, const int16_t* filter, int16_t* memory, uint16_t* noiseState, int16_t level,
         int16_t gainWord, int order, int n);

// ---- Frame-repeat concealment.
#define CONCEAL_MAX_LOST 12
struct HSF_CONCEAL {
  int16_t* buf;
  uint16_t length;
  uint16_t lost;
};
void hsfInitConceal(HSF_CONCEAL* rec);
void hsfCfgConceal(HSF_CONCEAL* rec, int16_t* buffer, uint16_t length);
void hsfConceal(HSF_CONCEAL* rec, int16_t* frame, int lost);

// ---- Band split and combine (16 kHz <-> 8 kHz).
#define BS_NB_BLOCK 80
#define BS_WB_BLOCK 160
#define BS_TAPS 40
// The decimator's history (39 wideband samples) and the interpolator's
// (20 low-band samples).
struct BS_SPLIT_STATE {
  int16_t hist[BS_TAPS];
};
struct BS_COMBINE_STATE {
  int16_t hist[BS_TAPS / 2];
};
static_assert(sizeof(BS_COMBINE_STATE) == 40);
// The filter's first half is the DSP's band-split table (dspcmds.h).
extern const int16_t bs_qmf40_odd[BS_TAPS / 2];
// n wideband samples (a multiple of 8) -> n / 2 low-band samples.
void bs_firdown(const int16_t* in, int16_t* out, int n, int16_t* hist);
// n low-band samples (a multiple of 4) -> 2n samples.
void bs_firup(const int16_t* in, int16_t* out, int n, int16_t* hist);
// Blocks of 160 wideband samples: the low band (80 samples per block)
// replaces the start of each block's samples.
void bandSplit(void* unused1, void* unused2, int16_t* wideband, BS_SPLIT_STATE* state);
// 80 low-band samples interpolated to 160, plus `added` (may be null).
void bandCombine(const int16_t* low, const int16_t* added, int16_t* out, BS_COMBINE_STATE* state);
// n low-band samples and a silent high band (null) -> 2n wideband samples.
void bandCombine2(const int16_t* low, const int16_t* high, int16_t* out, int n, BS_COMBINE_STATE* state);

// ---- Tone oscillators (8 kHz output).
#define TONE5MSBLOCK 40
#define TONE_MAX_UPSAMP 12000
#define TONE_RS_HIST 7
struct HSF_TONE {
  uint16_t phase;
  int16_t amp;         // Q15
  uint16_t incr;       // Q16 fraction of the 8 kHz rate
  uint16_t rsPos;      // resampler position, fraction (Q16)
  int16_t repCount;    // position within the period
  uint16_t upsampFreq; // frequency x period
  int16_t period;      // samples per period at upsampFreq (even)
  int16_t saved[2];
  int16_t rsPhase;     // resampler position, whole samples
  int16_t hist[TONE_RS_HIST];
  int16_t freq;
};
static_assert(sizeof(HSF_TONE) == 36);
extern const int16_t sineCoefficients[5];
extern const int16_t farrow_coeff[3][8];

void hsfToneReset(HSF_TONE* tone, int freq, int16_t amp);
void hsfToneChangeFreq(HSF_TONE* tone, int freq);
// Adds n samples of the sine tone to out.
void hsfToneGen(int16_t* out, HSF_TONE* tone, int n);
// Q15 sine of a 16-bit phase (a full turn is 65,536).
int16_t hsfSin(uint16_t phase);
// Add n (at most 40) samples of the waveform to out.
void hsfToneGenSquare(HSF_TONE* tone, int16_t* out, int n);
void hsfToneGenTriangle(HSF_TONE* tone, int16_t* out, int n);
void hsfToneGenRamp(HSF_TONE* tone, int16_t* out, int n);
// `count` samples generated at upsampFreq -> `want` samples at 8 kHz added
// to out.
void resample_tone(HSF_TONE* tone, const int16_t* gen, int count, int16_t* out, int want);
// out = carrier x (1 + modulator / 8,192), rounded and saturated.
void toneAmplitudeMod(int count, int16_t* out, const int16_t* carrier, const int16_t* modulator);
