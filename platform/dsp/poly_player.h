// The firmware's ringtone player (inside platform/dsp): it takes the
// records of the area-4 ring at the synthesis rate, renders their voice
// commands from the wavetable region and reports through the events of
// poly_ring.h.
//
// Pacing: each 10 ms frame owes 220.5 samples at 22,050 Hz; a record
// stands for one block of the samples per block that command 93 gave, and
// is taken (and rendered) once the frames owe a whole block. A frame that
// took records posts one event 28; a frame that owed a block and found the
// ring empty posts event 29, once until a record comes again. The end
// record (n = 0) posts event 30 and stops the player; command 94 stops it
// and posts 31. A record whose length passes the ring ends the stream.
//
// Rendering choices: 64 note voices and 4 stream voices; a voice reads its
// wave from the wavetable region (set-up address page 0) with linear
// interpolation at its pitch ratio, loops between the loop points once
// they are given, and ends (setting its voice-finished bit) at a stop or
// when a wave without a loop runs out. Gain, pan and pitch move linearly
// to each new target over the ramp given with it. Stream voices play the
// bytes their stream-data commands bring (8-bit, 16-bit big-endian or
// Yamaha ADPCM). 16-bit wavetable samples are big-endian, as the region's
// other fields. The mix is mono (the loudspeaker has one channel, so pan
// does not change it), clipped to 16 bits, and goes to the loudspeaker's
// 22,050 Hz hi-fi output; the DAC filter words are not applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dsp/yamaha_adpcm.h"

namespace plat::dsp {

inline constexpr unsigned kPolySynthRate = 22050;

// The wavetable region the DSP reads (the board's memory driver's): the
// board's own bank, unless a test set another one (null: the board's again).
void SimSetWavetable(const uint8_t* data, size_t size);
const uint8_t* SimWavetable(size_t* size);
const uint8_t* BoardWavetable(size_t* size);

struct PolyVoice {
  bool active = false;
  bool stream = false;
  uint32_t addr = 0;
  uint32_t frames = 0;
  unsigned format = 0;
  bool looping = false;
  uint32_t loopStart = 0, loopEnd = 0;
  uint64_t pos = 0;  // 16.16 frames
  int64_t gain = 0, gainStep = 0;  // Q15 << 16
  uint32_t gainLeft = 0;
  int64_t pitch = 0x10000LL << 16, pitchStep = 0;  // 16.16 << 16
  uint32_t pitchLeft = 0;
  std::vector<int16_t> fifo;  // stream voices: decoded input
  size_t fifoPos = 0;
  YamahaAdpcm adpcm;
};

class PolyPlayer {
 public:
  void Reset();
  // Commands 93 and 94 on the shared block; returns the event to post, or 0.
  uint16_t Command(void* block, uint16_t code, uint16_t op1, uint16_t op2);
  // One frame; appends the events to post.
  void Frame(void* block, std::vector<uint16_t>& events);
  bool Running() const { return running_; }
  unsigned long Records() const { return records_; }

 private:
  void Render(char* area, unsigned start, unsigned n);
  void Apply(char* area, unsigned voice, const uint16_t* w, unsigned type, const uint16_t* end);
  void Finish(char* area, unsigned voice);
  int32_t Sample(PolyVoice& v);

  bool running_ = false;
  bool emptyReported_ = false;
  unsigned blockSamples_ = 0;
  uint32_t owed_ = 0;  // samples owed, in hundredths
  unsigned long records_ = 0;
  PolyVoice voices_[68];
};

}  // namespace plat::dsp
