// The internal codec front end (DSP register writes) and hi-fi playback
// through the DSP's area-5 FIFO.
#pragma once

#include <cstdint>

#include "kvd/hal/audio/halAudioTypes.h"

// Internal codec registers (DSP addresses).
#define HAL_REG_AMCR 0xE540
#define HAL_REG_E543 0xE543
#define HAL_REG_AUDATT 0xE545
#define HAL_REG_APOWER 0xE546
#define HAL_AMCR_MIC2 0x0010
#define HAL_AMCR_CODEC 0x0020
#define HAL_AUDATT_INIT 0x0A80
#define HAL_APOWER_OFF 0x83E6
#define HAL_APOWER_LEVEL1 0x80E6
#define HAL_APOWER_LEVEL2 0x0000

// Host registers of the audio front end.
#define HAL_REG_ANALOG_PD 0xF8880080U  // bits 11-13: internal codec power-downs
#define HAL_REG_POWER_HOLD 0xF88800A8U  // bit 17: power level 2
#define HAL_REG_SYSTIMER 0xF8800010U

// Hi-fi FIFO.
#define HAL_HIFI_WAIT_MS 441
#define HAL_HIFI_SYNC_MAX 1000

extern const HAL_AUDIO_FNCS halAudioInternalFncs;

// Digital playback gains, dB (-63 to 0), and the Q16 factors of -k dB.
extern int gHalAudioAlsaDigitalDbEarSpkr;
extern int gHalAudioAlsaDigitalDbAuxSpkr;
extern const uint16_t q16GainMap[64];

// The frame tick (slot 1 of the internal table), from the DSP's status 0.
void halAudioInternalIsr();

// Internal codec operations.
int halAudioInternalInit(const void* param);
int halAudioInternalExit();
int halAudioInternalEnable(int level);
int halAudioInternalGainSetAnalogHardware(int block, int db);
int halAudioInternalGainSetDigitalHardware(int block, int db);
int halAudioInternalMicSel(int n);
int halAudioInternalWrite(int bytes, int channels, void* buffer, HAL_AUDIO_DONE_CB cb);
int halAudioInternalRead(int count, int channels, void* buffer, HAL_AUDIO_DONE_CB cb);
int halAudioInternalSelectMode(int mode, int frequency);
int halAudioInternalGetCapabilities(int block, HAL_AUDIO_CAPABILITIES* rec);
int halAudioInternalGetFrequencies(int mode, HAL_AUDIO_FREQUENCIES* rec);
// The codec shadows {amcr, audatt}.
void halAudioInternalRegs(uint16_t* amcr, uint16_t* audatt);

// Hi-fi playback: bytes taken, or -1.
int halHifiAudioWrite(const void* userBuffer, int bytes);
void halHifiSync();
int halHifiReset();
int halHifiInit();
void halHifiCleanup();
