// A SMAF ("MMMD") file image read in place: its CRC, its score and audio
// tracks with their set-up and sequence data and seek and phrase info, the
// time readers of the two event formats, the waves a track names and the
// length of the piece.
//
// Malformed data ends what it is found in, never the system: seek and
// phrase info stops at an item without its ':'; a duration scan stops at
// an MA-3 data byte where a status is due, at FF 2F not followed by 00, at
// an FF event other than FF 2F and FF 00, at an MA-2 gate of 0 or an MA-2
// exclusive without its F7. A stream wave with a bit-depth index above 3,
// and a ninth distinct wave, are not found.
#pragma once

#include <cstdint>

#include "chimora/engine/chunk.h"

namespace chimora {

inline constexpr unsigned kSmafMaxTracks = 5;
inline constexpr unsigned kSmafMaxMa2Tracks = 4;
inline constexpr unsigned kSmafWaveCache = 8;
inline constexpr unsigned kSmafNamePool = 16;
inline constexpr uint16_t kWaveTagPcm = 1;
inline constexpr uint16_t kWaveTagYamahaAdpcm = 0x20;

enum SmafKind : uint8_t { kSmafMa2Score = 0, kSmafMa3Score = 1, kSmafAudio = 2 };

struct WaveFormat {
  uint16_t tag;
  uint16_t channels;
  uint32_t rate;
  uint32_t byteRate;
  uint16_t blockAlign;
  uint16_t bits;
};

struct PhraseEntry {
  PhraseEntry* next;
  char type;
  int32_t start;
  int32_t stop;
};

struct SeekPhraseInfo {
  int32_t start;
  int32_t stop;
  uint8_t startByte;
  uint8_t stopByte;
  PhraseEntry* phrases;
  const char* name;
};

struct SmafTrack {
  SmafTrack* next;
  Chunk trackChunk;
  uint8_t kind;
  uint8_t number;
  uint8_t sequenceType;
  SeekPhraseInfo seekPhrase;
  int32_t durationBase;
  int32_t gateBase;
  uint8_t channelStatus[16];
  int32_t subChunkStart;
  WaveFormat format;
  Chunk streamWaves;
  Chunk setupData;
  Chunk sequenceData;
  uint8_t timeValid;
  uint8_t done;
  int32_t ticks;
};

struct SmafWave {
  uint8_t kind;
  uint8_t id;
  uint32_t length;
  BytePtr data;
  WaveFormat format;
  uint8_t twosComplement;
};

struct SmafFile {
  SmafTrack* tracks;  // newest first
  int32_t ma2TrackCount;
  int32_t ma3TrackCount;
  int32_t audioTrackCount;
  SmafTrack slots[kSmafMaxTracks];
  int32_t trackCount;
  PhraseEntry phrase;
  int32_t phraseCount;
  char names[kSmafNamePool];
  uint32_t namesUsed;
  SmafWave waves[kSmafWaveCache];
  uint32_t waveCount;
  int32_t duration;  // ms; 0 until measured
  int32_t firstNoteTime;
};

// 1 when the chunk's last two bytes are the CRC-16/GENIBUS of the bytes
// from its ID up to them.
int CSmafSynth_CheckCRC(const Chunk* c);
uint16_t SmafCrc16(const uint8_t* data, uint32_t n);

// Reads the file's structure; 0 when it is refused.
int SmafFile_Open(SmafFile* f, BytePtr p, uint32_t size);
void SmafTrack_Rewind(SmafTrack* t);
// The next delta of the track's sequence: 0 (and the track done) at its end.
int SmafTrack_UpdateMA2Time(SmafTrack* t);
int SmafTrack_UpdateMA3Time(SmafTrack* t);
// The length of the piece in tenths of a millisecond, from its first note
// to the latest track end.
uint32_t SmafFile_GetDuration(SmafFile* f);
// Wave id of the track (its stream waves, or an audio track's own waves).
const SmafWave* SmafTrack_FindWave(SmafFile* f, const SmafTrack* t, uint8_t id);

}  // namespace chimora
