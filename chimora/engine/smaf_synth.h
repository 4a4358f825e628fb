// The SMAF synthesizer: a SMAF file's tracks played through the MIDI
// synthesizer's player, from the first note on, with their notes from the
// main DLS bank and their PCM and ADPCM waves on the stream voices.
//
// Malformed sequence data ends its track: an MA-3 data byte where a status
// is due, FF 2F not followed by 00, an FF event other than FF 2F and FF 00,
// an MA-2 gate of 0, an MA-2 exclusive of length 0 or without its F7.
#pragma once

#include <cstdint>

#include "chimora/engine/midi_synth.h"
#include "chimora/engine/smaf_file.h"

namespace chimora {

inline constexpr unsigned kPcmWaveIds = 16;

struct CSmafSynth {
  CMidiSynth* midiSynth;
  CMidiPlayer* player;
  SmafFile file;
  int32_t pcmWaveIds[kPcmWaveIds];
  int32_t pcmWavePans[kPcmWaveIds];
  int32_t pcmWaveCount;
  uint8_t lastVelocity[kChannels];
  uint8_t done;
  SmafTrack* nextTrack;
  int32_t nextEventTime;  // samples
};

void CSmafSynth_Construct(CSmafSynth* s, CMidiSynth* midi);
int CSmafSynth_OpenMemory(CSmafSynth* s, BytePtr p, uint32_t size);
void CSmafSynth_Close(CSmafSynth* s);
int CSmafSynth_IsDone(const CSmafSynth* s);
// Back to the start and on to the first note, the voices stopped.
void CSmafSynth_Rewind(CSmafSynth* s);
// Length and position in tenths of a millisecond; a position moves there
// (rewinding when it lies before the current one). SetPosition returns 1.
uint32_t CSmafSynth_GetDuration(CSmafSynth* s);
uint32_t CSmafSynth_GetPosition(const CSmafSynth* s);
int CSmafSynth_SetPosition(CSmafSynth* s, uint32_t position);
// The scheduler's hook (SmafPlayerOps).
extern const SmafPlayerOps kSmafPlayerOps;

}  // namespace chimora
