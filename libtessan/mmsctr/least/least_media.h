// The least MMS media process (44) and the engine's melody calls that send
// to it: a play request carries the object type, the data and the
// completion block, and is answered at once with end reason 0; a stop
// request has nothing left to stop.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

struct EngineRequest;

// MMSMEDIA_PLAY_MELODY_REQ.
struct MmsMediaPlayMelodyReq {
  RtkMessage header;
  uint32_t objectType;
  uint32_t length;
  const uint8_t* data;
  EngineRequest* done;
};
// MMSMEDIA_STOP_MELODY_REQ.
struct MmsMediaStopMelodyReq {
  RtkMessage header;
  uint32_t handle;
};

// The sound types the media process plays.
bool mmsctr_LeastIsMelodyType(int objectType);
// Sends the play request and gives the new play handle (1 to 255); a type
// it does not play sends nothing and gives the previous handle.
uint8_t mmsctr_LeastPlayMelody(int objectType, const uint8_t* data, uint32_t length, EngineRequest* done);
// Sends the stop request while a melody plays.
void mmsctr_LeastCancelMelody(uint8_t handle);
// Whether a melody was sent and not cancelled.
bool mmsctr_LeastMelodyPlaying();

extern const RtkTransition s_mmsmedia_LeastState[];
