// The audio hardware layer: the audio function table registered with the
// board's audio driver, the audio power state, the per-frame ingress and
// egress processing, hi-fi playback through the DSP and the start of the
// DSP itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvd/halaudio/halaudio_board.h"

// Audio modes.
#define HAL_AUDIO_MODE_NONE 0
#define HAL_AUDIO_MODE_VOICE 1
#define HAL_AUDIO_MODE_HIFI 2
#define HAL_AUDIO_MODE_HIFI2 3

// Gain blocks (the board driver's numbering).
#define HAL_AUDIO_BLOCK_MIC0 0
#define HAL_AUDIO_BLOCK_MIC1 1
#define HAL_AUDIO_BLOCK_EARPIECE 2
#define HAL_AUDIO_BLOCK_AUXSPKR 3
#define HAL_AUDIO_BLOCK_SIDETONE 4
#define HAL_AUDIO_NUM_BLOCKS 5
// The board driver's mute values, in dB.
#define HAL_AUDIO_DB_MUTE (-1000)
#define HAL_AUDIO_DB_MUTE2 (-1001)

// Power: frames before an armed power-down.
#define HAL_POWER_DOWN_FRAMES 80
#define HAL_POWER_ON_FRAMES 50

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

// Done callback of a write or read: (samples, buffer).
typedef void (*HAL_AUDIO_DONE_CB)(int count, void* buffer);

// Capability record (the layout is this driver's and the board's).
typedef struct {
  int analogCurrent, analogMin, analogMax, analogReserved, analogStep;
  int digitalCurrent, digitalMin, digitalMax, digitalReserved, digitalStep;
} HAL_AUDIO_CAPABILITIES;

#define HAL_AUDIO_MAX_FREQS 4
typedef struct {
  int count;
  int freq[HAL_AUDIO_MAX_FREQS];
} HAL_AUDIO_FREQUENCIES;

// The audio function table, slots 1 to 15.
typedef struct {
  void (*isr)();
  int (*init)(const void* param);
  int (*exit)();
  int (*enable)(int level);
  int (*gainSetAnalog)(int block, int db);
  int (*gainSetDigital)(int block, int db);
  int (*micSel)(int n);
  int (*write)(int bytes, int channels, void* buffer, HAL_AUDIO_DONE_CB cb);
  int (*read)(int count, int channels, void* buffer, HAL_AUDIO_DONE_CB cb);
  int (*getMode)();
  int (*selectMode)(int mode, int frequency);
  int (*getCapabilities)(int block, HAL_AUDIO_CAPABILITIES* rec);
  int (*getFrequencies)(int mode, HAL_AUDIO_FREQUENCIES* rec);
  int (*selectPower)(int level);
  int (*queryPower)(int* level, int* armed);
} HAL_AUDIO_FNCS;

extern const HAL_AUDIO_FNCS halAudioInternalFncs;
extern const HAL_AUDIO_FNCS halAudioExternalFncs;
// The table in use (null before halInit).
extern const HAL_AUDIO_FNCS* halAudioFncs;

// Digital playback gains, dB (-63 to 0), and the Q16 factors of -k dB.
extern int gHalAudioAlsaDigitalDbEarSpkr;
extern int gHalAudioAlsaDigitalDbAuxSpkr;
extern const uint16_t q16GainMap[64];

// Start and end of the layer (and of the DSP): 0 or the first failure.
int halInit(const kvd::HalAudioExternalParams* params);
void halExit();
// Fills the layer's tables: the DSP's voice filters, and the HAL shim's
// audio entries of the frame path.
void halInstallOps();

int halAudioSelectPower(int level);
int halAudioQueryPower(int* level, int* armed);
int halAudioGetMode();
int halAudioSetMode(int mode);

// The frame tick (slot 1 of the internal table), from the DSP's status 0.
void halAudioInternalIsr();
// Frame processing of the internal front end, and the frame entry's two
// steps that run the front end's by the system configuration, then the
// video co-processor's when video is supported.
void halAudioProcessIngress();
void halAudioProcessEgress();
void halAudioFrameIngress();
void halAudioFrameEgress();
// The video co-processor's steps of each frame, installed by the layer
// that owns them before the framework starts (none: skipped).
typedef void (*HAL_VIDEO_FRAME_FN)();
void halSetVideoFrameFns(HAL_VIDEO_FRAME_FN ingress, HAL_VIDEO_FRAME_FN egress);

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

// External codec operations (the board's codec behind the I2S port).
void halAudioExternalIsr();
int halAudioExternalInit(const void* param);
int halAudioExternalExit();
int halAudioExternalEnable(int level);
int halAudioExternalGainSetAnalogHardware(int block, int db);
int halAudioExternalGainSetDigitalHardware(int block, int db);
int halAudioExternalMicSel(int n);
int halAudioExternalWrite(int samples, int channels, void* buffer, HAL_AUDIO_DONE_CB cb);
int halAudioExternalRead(int count, int channels, void* buffer, HAL_AUDIO_DONE_CB cb);
int halAudioExternalSelectMode(int mode, int frequency);
int halAudioExternalGetCapabilities(int block, HAL_AUDIO_CAPABILITIES* rec);
int halAudioExternalGetFrequencies(int mode, HAL_AUDIO_FREQUENCIES* rec);
void halExtAudioProcessIngress();
void halExtAudioProcessEgress();

// External hi-fi playback: two ping-pong buffers played by the I2S
// interrupt.
#define HAL_WRITE_BUFFER_SAMPLES 5512
typedef struct {
  unsigned samples;   // of the last write; its low 16 bits go to the callback
  unsigned channels;  // 1 mono, 2 interleaved stereo
  HAL_AUDIO_DONE_CB callback;
  void* data;  // the caller's buffer
  int16_t buffer[2][HAL_WRITE_BUFFER_SAMPLES];
  unsigned playing;
  unsigned position;
  unsigned count[2];  // 0: empty
} HAL_WRITE_VARS;
extern HAL_WRITE_VARS halWriteVars;
extern uint16_t extIsr;
extern uint16_t i2sFifoErrors;
extern unsigned gDoubleIndex;

// The I2S port.
int i2s_init(void (*tick)());
void i2s_exit();
int i2s_enable();
int i2s_disable();

// Hi-fi playback: bytes taken, or -1.
int halHifiAudioWrite(const void* userBuffer, int bytes);
void halHifiSync();
int halHifiReset();
int halHifiInit();
void halHifiCleanup();
