// The firmware's ringtone player (inside platform/dsp): it takes the
// records of the area-4 ring at the synthesis rate and reports through the
// events of poly_ring.h.
//
// Pacing: each 10 ms frame owes 220.5 samples at 22,050 Hz; a record
// stands for one block of the samples per block that command 93 gave, and
// is taken once the frames owe a whole block. A frame that took records
// posts one event 28; a frame that owed a block and found the ring empty
// posts event 29, once until a record comes again. The end record (n = 0)
// posts event 30 and stops the player; command 94 stops it and posts 31.
// A record whose length passes the ring is taken as the end of the stream.
#pragma once

#include <cstdint>
#include <vector>

namespace plat::dsp {

inline constexpr unsigned kPolySynthRate = 22050;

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
  bool running_ = false;
  bool emptyReported_ = false;
  unsigned blockSamples_ = 0;
  uint32_t owed_ = 0;  // samples owed, in hundredths
  unsigned long records_ = 0;
};

}  // namespace plat::dsp
