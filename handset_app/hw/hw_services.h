// Services of the call-manager library (libmerrow) that the hardware layer
// calls; the program binds them when it links the library.
#pragma once

extern "C" {

// The recursive mutex around every audio-device command; taken before any
// kernel mutex.
void dsp_mutex_lock(void);
void dsp_mutex_unlock(void);
// SET_POWER of the audio device: 0 off, 2 on.
void dsp_power_level(int level);

}  // extern "C"
