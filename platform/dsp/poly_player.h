// The firmware's ringtone player (inside platform/dsp): it takes the
// records of the area-4 ring, renders their voice commands from the
// wavetable region into the samples of the area-5 ring and reports
// through the events of poly_ring.h.
//
// Rendering is at the synthesis rate, 22,050 Hz, the rate the voice
// commands' pitch steps are made for. Where the samples go follows the
// output mode command 93 gave:
// - narrowband (0, the internal codec): the DSP plays the ring itself, as
//   it plays the hi-fi FIFO: each 10 ms frame owes 220.5 samples at
//   22,050 Hz, taken from the ring's index word on, zeroed once played,
//   to the loudspeaker's hi-fi output;
// - wideband (1, the external codec): the samples are converted to
//   16,000 Hz (rate_down.h) before the ring; each frame the host copies
//   (and zeroes) 160 from the index word into the wideband egress, and
//   the DSP's next frame moves the index word past them.
// A frame renders records, one block of the samples per block command 93
// gave each, until the ring holds what the frame plays; a frame that took
// records posts one event 28, one that found the record ring empty posts
// event 29 (once until a record comes again) and plays or leaves silence
// where samples are missing. The end record (n = 0) stops the taking; once
// the samples before it have played, event 30 stops the player. Command 94
// stops it at once, clears the ring and posts 31. A record whose length
// passes the ring ends the stream.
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
// does not change it) and clipped to 16 bits; the DAC filter words are not
// applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dsp/rate_down.h"
#include "platform/dsp/yamaha_adpcm.h"

namespace plat::dsp {

inline constexpr unsigned kPolySynthRate = 22050;

// The wavetable region the DSP reads (the board's memory driver's): the
// board's own bank, unless a test set another one (null: the board's again).
void SimSetWavetable(const uint8_t* data, size_t size);
const uint8_t* SimWavetable(size_t* size);
const uint8_t* BoardWavetable(size_t* size);

// The wavetable region as a rendering reads it.
struct PolyRegion {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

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
  std::vector<int16_t> Render(char* area, unsigned start, unsigned n);
  void Apply(char* area, unsigned voice, const uint16_t* w, unsigned type, const uint16_t* end);
  void Finish(char* area, unsigned voice);
  // Mixing into mix_ from sample from to sample to (a voice that ends
  // stops there).
  void MixVoices(char* area, const PolyRegion& region, unsigned from, unsigned to);
  template <unsigned kFormat>
  void MixNote(char* area, unsigned voice, const PolyRegion& region, unsigned from, unsigned to);
  void MixStream(char* area, unsigned voice, unsigned from, unsigned to);
  // Appends samples behind the ones the ring holds; consumes n from the
  // index word on (zeroed, and copied to out when given).
  void Queue(char* ring, const std::vector<int16_t>& samples);
  void Consume(char* ring, unsigned n, int16_t* out);
  void ClearRing(char* ring);

  bool running_ = false;
  bool draining_ = false;  // the end record came: playing out the rest
  bool emptyReported_ = false;
  bool wideband_ = false;  // output mode 1: the host copies the ring
  bool hostCopied_ = false;  // wideband: a frame was left to the host
  unsigned blockSamples_ = 0;
  uint32_t owed_ = 0;  // narrowband: samples owed, in hundredths
  unsigned index_ = 0;  // the ring's index word
  unsigned ahead_ = 0;  // samples the ring holds from the index word on
  unsigned long records_ = 0;
  RateDown rateDown_;
  PolyVoice voices_[68];
  // Render's buffers: the record's words, its commands, the block's mix.
  struct Due {
    unsigned offset, voice, type;
    const uint16_t* w;
  };
  std::vector<uint16_t> words_;
  std::vector<Due> due_;
  std::vector<int64_t> mix_;
};

}  // namespace plat::dsp
