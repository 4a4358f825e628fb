// The audio power state and mode both front ends share, the front end's
// table in use, and the delayed power-down thread.
#pragma once

#include "kvd/hal/audio/halAudioTypes.h"

// Power: frames before an armed power-down.
#define HAL_POWER_DOWN_FRAMES 80
#define HAL_POWER_ON_FRAMES 50

// The table in use (null before halInit).
extern const HAL_AUDIO_FNCS* halAudioFncs;
// Changes the table in use with interrupts off, as the DSP's interrupt
// reads it.
void halAudioSetFncs(const HAL_AUDIO_FNCS* fncs);

// The power state cleared, its mutex, semaphore and power-down thread
// created: 0, or the first failure (then nothing is left behind).
int halAudioPowerInit();
// The power-down thread ended, the state's mutex and semaphore gone and
// the state cleared.
void halAudioPowerExit();
// One frame of the power-down countdown (the DSP's status 0): at its end
// the power-down thread is woken.
void halAudioPowerFrame();

int halAudioSelectPower(int level);
int halAudioQueryPower(int* level, int* armed);
int halAudioGetMode();
int halAudioSetMode(int mode);
