// The packet tone engine: three egress and three ingress tone generators
// driven by tone commands (up to four components, 16 cadence segments,
// waveforms, modulation, decay, repeats), generated ingress DTMF relayed as
// tone events, and relayed DTMF digits from the network played out of a
// 32-entry queue with minimum durations and gaps. Work is done in 5 ms
// blocks of 40 samples at 8 kHz.
#pragma once

#include <cstdint>

#include "kvd/framework/sigutil/sigutil.h"

#define PTE_NUM_GENS 3
#define PTE_MAX_COMPS 4
#define PTE_MAX_SEGS 16
#define PTE_RELAY_QUEUE 32
#define PTE_BLOCK TONE5MSBLOCK

// Commands.
#define PTE_CMD_TONE_EXT 0x901
#define PTE_CMD_TONE 0x909
#define PTE_CMD_CONFIG 0x932
#define PTE_CMD_STOP 0x980
#define PTE_CMD_LEVEL 0x987
#define PTE_CMD_TAG 0x988
#define PTE_CMD_RELAY 0x9B0
#define PTE_CMD_GET_CONFIG 0x9B1
#define PTE_CMD_SET_CONFIG_WORD 0x9B4
#define PTE_CMD_GET_STATS 0x9B5
#define PTE_CMD_GET_RELAY_STATUS 0x9B6
#define PTE_CMD_RESET_STATS 0x9B8

// Events to the host.
#define PTE_EVT_DONE 0x942
#define PTE_EVT_CONFIG 0x948
#define PTE_EVT_STATS 0x949
#define PTE_EVT_RELAY_STATUS 0x94A
#define PTE_EVT_RELAY_DIGIT 0x9C4

// Tone event and packet words.
#define PTE_TONE_CLASS 0x0300
#define PTE_TC_DTMF_ON 0x00
#define PTE_TC_DTMF_OFF 0x01
#define PTE_TC_NONE 0xFF
#define PTE_RELAY_PAUSE 0xFF

// Statistics words.
#define PTE_STAT_RELAY_DROPPED 2
#define PTE_STAT_RELAY_PLAYED 3

struct PTE_SEG {
  uint16_t ctrl;
  uint16_t next;
  uint16_t mask;
  uint16_t durMs;
};

// A tone command in its internal form.
struct PTE_TONE_CMD {
  uint16_t level;  // ingress level high byte, egress level low byte (dB of attenuation)
  uint16_t gen;    // generator index high byte; bits 0 egress, 1 ingress, 2 replace
  uint16_t waveform;  // waveform high byte, component count low byte
  uint16_t repeat;
  uint16_t durMs;
  uint16_t numSegs;
  PTE_SEG seg[PTE_MAX_SEGS];
  struct {
    uint16_t freq;
    uint16_t amp;
  } comp[PTE_MAX_COMPS];
};
static_assert(sizeof(PTE_TONE_CMD) == 156);

enum PTE_RELAY_STATE : uint8_t { PTE_RELAY_OFF, PTE_RELAY_START, PTE_RELAY_RUN, PTE_RELAY_END };

struct PTE_GEN {
  HSF_TONE osc[PTE_MAX_COMPS];
  PTE_SEG seg[PTE_MAX_SEGS];
  int32_t stopCount;  // 5 ms blocks left; 0: none
  int32_t elapsedMs;
  uint16_t repeat, repeatReload;
  int16_t cur;
  int16_t numComps;
  int16_t numSegs;
  uint8_t replace;
  PTE_SEG prev;
  int16_t baseAmp[PTE_MAX_COMPS];
  uint16_t freq[PTE_MAX_COMPS];
  int16_t gainQ15;
  int16_t waveform;
  uint8_t relayDigit;
  uint16_t relayDur;
  uint16_t relayRefresh;
  uint8_t relayVol;
  PTE_RELAY_STATE relayState;
  uint8_t fadeOut, fadeIn, stopped, active;
};

// Relay playout of relayed digits (egress).
struct PTE_PLAYOUT {
  int32_t timer;  // samples
  int32_t pause, minTone, gap;
  uint16_t lastId;
  uint8_t volume;
  uint8_t queue[PTE_RELAY_QUEUE];
  int16_t count, readIdx;
  uint8_t idle, newEvent;
  uint8_t digit;
  HSF_TONE row, col;
};

// Where the engine's events go.
struct PTE_SINK {
  void* ctx;
  // An event to the host: its code and words.
  void (*host)(void* ctx, uint16_t evt, const uint16_t* words, int count);
  // A tone event up to the codec service (three words).
  void (*codec)(void* ctx, const uint16_t ev[3]);
};

#define PTE_MODE_NO_CODE_OWED 0x08
#define PTE_MODE_RELAY_PLAYOUT 0x20
#define PTE_MODE_TONE_GEN 0x40
#define PTE_MODE_MASK 0x60
#define PTE_MODE_RELAY_ENABLED 0x80

struct PTE_INST {
  uint16_t config[8];
  uint16_t stats[4];
  uint16_t relayStatus[6];
  PTE_GEN egr[PTE_NUM_GENS];
  PTE_GEN ing[PTE_NUM_GENS];
  uint16_t relayOptions;
  uint8_t ingRunning, egrRunning;
  uint16_t tag;
  uint8_t mode;
  PTE_PLAYOUT playout;
  PTE_SINK sink;
};

void pteInit(PTE_INST* p);
// 0, 1 for a refused operand, 2 for an unknown command. data/len: the
// extended data of 0x901, 0x909 and 0x932.
int pteIOctl(PTE_INST* p, uint16_t cmd, uint16_t op1, uint16_t op2, const void* data, int len);
// One egress tick: the tone packets the codec service passed down (six
// words each), then n samples (a multiple of 40) of frame mixed with tones.
void pteEgress(PTE_INST* p, const uint16_t (*pkts)[6], int numPkts, int16_t* frame, int n);
// One ingress tick over the device's frame of n samples.
void pteIngress(PTE_INST* p, int16_t* frame, int n);
// The digit of a DTMF pair, or 16.
int pteCheckDtmfDigits(int row, int col);
