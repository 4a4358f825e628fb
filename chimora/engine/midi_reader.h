// Standard MIDI files (and RIFF "RMID" wrappers) read in place: one event
// at a time in time order, with the tempo map that turns ticks into engine
// time (units of 0.1 ms), and the length of the piece.
#pragma once

#include <cstdint>

#include "chimora/engine/chunk.h"

namespace chimora {

inline constexpr unsigned kMidiMaxTracks = 40;
inline constexpr uint32_t kMidiDefaultTempo = 480000;  // microseconds per quarter note
inline constexpr uint32_t kMidiInlineBytes = 32;
inline constexpr uint32_t kMidiMaxEventBytes = 65535;

struct MidiEvent {
  uint8_t status;
  const uint8_t* data;
  uint16_t count;
  uint8_t inline_[kMidiInlineBytes];
  uint8_t* temp;
  uint32_t tempSize;
};

void MidiEvent_Construct(MidiEvent* e);
// Room for n data bytes: 0 when the scratch arena has none.
int MidiEvent_SetupData(MidiEvent* e, uint32_t n);
void MidiEvent_Destruct(MidiEvent* e);

struct MidiTrack {
  Chunk chunk;
  uint32_t tick;
  uint8_t status;
  uint8_t metaType;
  uint8_t running;
  uint8_t valid;
  uint8_t used;  // the slot holds an "MTrk" chunk
};

struct MidiReader {
  uint16_t format;
  uint16_t numTracks;
  uint16_t division;
  MidiTrack tracks[kMidiMaxTracks];
  uint32_t duration;
  uint32_t tempo;
  uint32_t timePerTick;  // 16.16, engine time per tick
  uint32_t changeTick;
  uint32_t changeTime;
  int nextTrack;  // -1 at the end
  uint32_t nextTick;
};

void MidiReader_Construct(MidiReader* r);
int MidiReader_OpenMemory(MidiReader* r, BytePtr p, uint32_t size);
int MidiReader_OpenChunk(MidiReader* r, Chunk* c);
void MidiReader_Rewind(MidiReader* r);
int MidiReader_GetNextEventTime(MidiReader* r, uint32_t* tick);
int MidiReader_ReadEvent(MidiReader* r, MidiEvent* e);
uint32_t MidiReader_TicksToTime(const MidiReader* r, uint32_t tick);
uint32_t MidiReader_GetPosition(const MidiReader* r);
uint32_t MidiReader_GetDuration(MidiReader* r);
int MidiReader_IsDone(const MidiReader* r);
void MidiReader_Close(MidiReader* r);
void MidiReader_Destruct(MidiReader* r);

}  // namespace chimora
