// The external codec front end: the board's codec behind the I2S port,
// wideband voice through the DSP's band split, and hi-fi playback from a
// ping-pong buffer straight to the port.
#pragma once

#include <cstdint>

#include "kvd/hal/audio/halAudioTypes.h"

extern const HAL_AUDIO_FNCS halAudioExternalFncs;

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
