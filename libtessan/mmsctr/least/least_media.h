// The engine's melody calls that send to the media process (44): a play
// request carries the data, its object type and the completion block; a
// stop request stops what plays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

struct EngineRequest;

// MMSMEDIA_PLAY_MELODY_REQ: the data's length, the data, the format
// (engine object type) and the engine's event handle of the melody; the
// pointers widened.
struct MmsMediaPlayMelodyReq {
  RtkMessage header;
  uint32_t length;
  const uint8_t* data;
  uint8_t format;
  EngineRequest* evtHandle;
};
static_assert(offsetof(MmsMediaPlayMelodyReq, length) == 8);
static_assert(offsetof(MmsMediaPlayMelodyReq, data) == 16);
static_assert(offsetof(MmsMediaPlayMelodyReq, format) == 24);
static_assert(offsetof(MmsMediaPlayMelodyReq, evtHandle) == 32);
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
