// Tones and ring cadences: the tone table, the country tables and the ring
// table, the tone commands to a stream's network VHD, the per-stream tone
// slots and the ring-cadence thread on its 20 ms tick.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvd/uapi/kvd.h"

namespace kvd {

constexpr int kNumTones = 64;
constexpr int kFirstCustomTone = 48;
constexpr int kFirstDtmfTone = 31;
constexpr int kLastDtmfTone = 46;
constexpr int kNumCountryTones = 8;
constexpr int kNumToneCountries = 10;
constexpr int kNumRings = 40;
constexpr int kRingProfiles = 8;
constexpr int kCadenceSteps = 8;
constexpr int kCadenceTickMs = 20;

// Tone engine commands a tone profile travels with.
constexpr uint16_t kCmdToneGen = 0x901;
constexpr uint16_t kCmdToneStop = 0x980;
constexpr uint16_t kCmdToneLevel = 0x987;

struct TONE_PROFILE {
  const char* name;
  TONE_GEN gen;
};

struct CADENCE_STEP {
  uint8_t on;
  uint8_t spare[3];
  uint32_t durMs;
  uint8_t next;
  uint8_t spare2;
  int16_t advance;
};
static_assert(sizeof(CADENCE_STEP) == 12);

struct RING_PROFILE {
  TONE_GEN gen;
  CADENCE_STEP step[kCadenceSteps];
};
static_assert(sizeof(RING_PROFILE) == kRingProfileBytes);

// The user records of ProgramToneProfile: a 4-byte name word, then the data.
constexpr size_t kToneProfileNameBytes = kToneProfileBytes - sizeof(TONE_GEN);

// The tables as built in (country -1: the tone table itself).
const TONE_PROFILE& toneBuiltIn(int tone);
const TONE_PROFILE& toneCountryBuiltIn(int country, int tone);
const RING_PROFILE& ringBuiltIn(int ring, int profile);
// The tone index of a signal, or -1.
int toneMapLookup(int signal);

// The profile a tone index plays now (the country's for 0 to 7).
const TONE_PROFILE* toneProfile(int tone);
const RING_PROFILE* ringProfile(int ring, int profile);

// The one cadence request of the driver.
struct CADENCE_REQ {
  int32_t durMs;
  uint16_t vhd;
  int32_t ring;  // 0 to 39
  int32_t slot;
  int32_t power;
  int32_t block;
};

// Where a cadence is: its request, the profile and step, the time left in
// the step.
struct CADENCE_POS {
  CADENCE_REQ req;
  bool running;
  int profile;
  int step;
  int32_t stepLeft;
};

// The cadence thread's work: a new request, then one pass per 20 ms tick
// (false once the cadence has ended and its ring was stopped).
void cadenceStart(CADENCE_POS& c, const CADENCE_REQ& req);
bool cadencePass(CADENCE_POS& c);

void hdspToneInit();
void hdspToneDeinit();
int hdspToneOn(uint16_t vhd, int tone, int level1, int level2, int slot, int dir, int flag, int duration);
int hdspToneOff(uint16_t vhd, int slot, int dir);
int hdspToneVol(uint16_t vhd, int slot, int level);
int genTone(int stream, int signal, int dir, int duration, int level1, int level2, int slot, int flag);
int stopTone(int stream, int slot, int dir);
int hdspctrl_toneVol(int stream, int level, int slot);
int addTone(int signal, const void* profile);
int addRing(int signal, int profileIndex, const void* profile);
int setLaudRing(int stream, int signal, int duration, int slot, int power, int block);
int startRing(uint16_t vhd, int ring, int profile, int slot, int power);
int stopRing(uint16_t vhd, int slot);
void ringEventHandler(int stream, int slot, int index, int state, int cadenceEvent);
int CadenceInit();
void CadenceShutdown();

// Fills kvdToneOps.
void toneInstallOps();

}  // namespace kvd
