// The DLS Level 1 bank in the wavetable region (page 0), stored with
// big-endian lengths and fields: an index of its banks, instruments and
// regions, and the choice of the wave, region and articulation that sound
// a bank, program and key, with the General MIDI substitutes as fallback.
//
// The bank is checked at open: an instrument whose region count differs
// from its header or that has no region list, a region chunk at an offset
// of 32767 or more in its instrument, refuse the bank; a wave link outside
// the pool table finds no sound.
#pragma once

#include <cstdint>

#include "chimora/engine/chunk.h"

namespace chimora {

inline constexpr unsigned DLS_MAX_BANKS = 2;
inline constexpr unsigned DLS_MAX_INSTRUMENTS = 88;
inline constexpr unsigned DLS_MAX_REGIONS = 232;
inline constexpr uint32_t kDlsDrumBank = 0x80000000;
inline constexpr unsigned kDlsConnectionBytes = 12;

struct DlsBankRequest {
  int32_t percussion;
  uint16_t bank;
  uint8_t program;
  uint8_t note;
  uint8_t velocity;
};

struct DlsConnection {
  uint16_t source;
  uint16_t control;
  uint16_t destination;
  uint16_t transform;
  int32_t scale;
};

struct DlsSound {
  // rgnh
  uint16_t keyLow, keyHigh, velLow, velHigh, regionOptions, keyGroup;
  // wsmp and its first loop
  uint8_t hasSample;
  uint16_t unityNote;
  int16_t fineTune;
  int32_t attenuation;
  uint32_t sampleOptions;
  uint8_t hasLoop;
  uint32_t loopType, loopStart, loopLength;
  // wlnk
  uint16_t linkOptions, phaseGroup;
  uint32_t channel, tableIndex;
  // the first 18 bytes of "fmt "
  uint16_t formatTag, channels;
  uint32_t samplesPerSec, avgBytesPerSec;
  uint16_t blockAlign, bitsPerSample;
  // connection blocks (the region's, else the instrument's)
  BytePtr art;
  uint32_t artCount;
  BytePtr data;
  uint32_t dataLength;
};

struct DlsBankEntry {
  uint16_t bank;
  uint16_t first;
  uint16_t count;
};

struct DlsRegionEntry {
  uint8_t low;
  uint8_t high;
  uint16_t offset;  // of the region chunk in its instrument chunk
};

struct DlsBank {
  Chunk lins;
  Chunk wvpl;
  Chunk ptbl;
  uint32_t cues;
  DlsBankEntry banks[DLS_MAX_BANKS];
  uint32_t melodicBanks;
  uint32_t drumBanks;
  int8_t programs[DLS_MAX_INSTRUMENTS];
  uint32_t instOffsets[DLS_MAX_INSTRUMENTS];  // of the instrument chunk in "lins"
  uint16_t firstRegion[DLS_MAX_INSTRUMENTS];
  uint16_t regionCount[DLS_MAX_INSTRUMENTS];
  uint32_t instruments;
  DlsRegionEntry regions[DLS_MAX_REGIONS];
  uint32_t regionTotal;
  uint32_t playbackRate;
};

void DLS_Construct(DlsBank* d);
DlsBank* DLS_OpenMemory(DlsBank* d, BytePtr p, uint32_t size);
DlsBank* DLS_OpenChunk(DlsBank* d, Chunk* c);
void DLS_SetPlaybackRate(DlsBank* d, uint32_t rate);
// 1 with the sound filled; a drum fallback may write a substitute note
// back into the request.
int DLS_GetSound(const DlsBank* d, DlsSound* s, DlsBankRequest* req, int fallback);
int DLS_GetConnection(const DlsSound* s, uint32_t i, DlsConnection* out);
int search_sint8(int8_t key, const int8_t* a, uint32_t n, uint32_t* at);
int search_sint16(int16_t key, const int16_t* a, uint32_t n, uint32_t* at);

// The General MIDI substitutes: a program by program, a drum key for keys
// 30 to 81 (others give themselves).
uint8_t DLS_SubstituteProgram(uint8_t program);
uint8_t DLS_SubstituteDrumKey(uint8_t key);

}  // namespace chimora
