// The audio hardware layer's shared vocabulary: modes, gain blocks, the
// board driver's mute values and records, and the audio function table
// each front end fills.
#pragma once

#include <cstdint>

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
