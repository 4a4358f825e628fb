// GSM-AMR on the DSP: the codec's four entry points, each one command on
// the busy-wait path with its buffer copied through the control area. The
// DSP holds the one encoder and the one decoder, so the state pointers are
// not used. Speech is 160 samples, the serial 246 words in the DSP's
// format (platform/dsp/sim_dsp.h). Each returns 0, or the command's error
// with the output buffer left as it was.
#pragma once

#include <cstdint>

// dtx: not 0 for discontinuous transmission.
int gsmamr_Speech_Encode_Frame_init(void* state, int dtx);
// mode: 0 to 7, MR475 to MR122.
int gsmamr_Speech_Encode_Frame(void* state, int mode, const int16_t* speech, int16_t* serial);
int gsmamr_Speech_Decode_Frame_init(void* state);
int gsmamr_Speech_Decode_Frame(void* state, const int16_t* serial, int16_t* speech);
