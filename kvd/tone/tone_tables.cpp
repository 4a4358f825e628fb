// The built-in tone table, the ten country tables, the tone map and the
// ring table.
#include <initializer_list>

#include "kvd/kvdcmd/kvdcmd.h"
#include "kvd/tone/tone.h"

namespace kvd {
namespace {

struct Comp {
  uint16_t f, a;
};

TONE_PROFILE Tone(const char* name, std::initializer_list<Comp> comps, uint16_t repeat,
                  std::initializer_list<TONE_SEG> segs) {
  TONE_PROFILE p{};
  p.name = name;
  int k = 0;
  for (const Comp& c : comps) {
    p.gen.freq[k] = c.f;
    p.gen.amp[k] = c.a;
    ++k;
  }
  p.gen.waveform = static_cast<uint16_t>(k);  // sine
  p.gen.repeat = repeat;
  int s = 0;
  for (const TONE_SEG& g : segs) p.gen.seg[s++] = g;
  p.gen.numSegs = static_cast<uint16_t>(s);
  return p;
}

constexpr uint16_t kA1 = 16020;
constexpr uint16_t kA2 = 22656;
constexpr uint16_t kA3 = 11328;
constexpr uint16_t kRowAmp = 14092;
constexpr uint16_t kColAmp = 17740;
constexpr uint16_t kRowFreq[4] = {697, 770, 852, 941};
constexpr uint16_t kColFreq[4] = {1209, 1336, 1477, 1633};
// (row, column) of digits 0 to 15 (10 star, 11 hash, 12 to 15 A to D).
constexpr uint8_t kDigitRowCol[16][2] = {{3, 1}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0},
                                         {2, 1}, {2, 2}, {3, 0}, {3, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}};
const char* const kDtmfNames[16] = {"DTMF0 L", "DTMF1 L", "DTMF2 L", "DTMF3 L", "DTMF4 L", "DTMF5 L",
                                    "DTMF6 L", "DTMF7 L", "DTMF8 L", "DTMF9 L", "DTMFS L", "DTMFH L",
                                    "DTMFA L", "DTMFB L", "DTMFC L", "DTMFD L"};
const char* const kCustomNames[16] = {"Custom 1",  "Custom 2",  "Custom 3",  "Custom 4",  "Custom 5",  "Custom 6",
                                      "Custom 7",  "Custom 8",  "Custom 9",  "Custom 10", "Custom 11", "Custom 12",
                                      "Custom 13", "Custom 14", "Custom 15", "Custom 16"};

struct Tables {
  TONE_PROFILE tones[kNumTones];
  TONE_PROFILE country[kNumToneCountries][kNumCountryTones];
  RING_PROFILE rings[kNumRings][kRingProfiles];
  Tables();
};

// Country patterns over the components given (amplitude 22,656 each).
struct CountryTone {
  const char* name;
  TONE_PROFILE Of(std::initializer_list<uint16_t> freqs, uint16_t repeat, std::initializer_list<TONE_SEG> segs) const {
    TONE_PROFILE p = Tone(name, {}, repeat, segs);
    int k = 0;
    for (uint16_t f : freqs) {
      p.gen.freq[k] = f;
      p.gen.amp[k] = kA2;
      ++k;
    }
    p.gen.waveform = static_cast<uint16_t>(k);
    return p;
  }
};

uint16_t MaskOf(std::initializer_list<uint16_t> freqs) { return static_cast<uint16_t>((1U << freqs.size()) - 1); }

TONE_PROFILE Continuous(const char* n, std::initializer_list<uint16_t> f) {
  return CountryTone{n}.Of(f, 0, {{0x21, 0, MaskOf(f), 0}});
}
TONE_PROFILE Stutter(const char* n, std::initializer_list<uint16_t> f, uint16_t r) {
  const uint16_t m = MaskOf(f);
  return CountryTone{n}.Of(f, r, {{0x1, 1, m, 100}, {0x80, 0, m, 100}, {0x21, 0, m, 0}});
}
TONE_PROFILE Confirm(const char* n, std::initializer_list<uint16_t> f) {
  const uint16_t m = MaskOf(f);
  return CountryTone{n}.Of(f, 3, {{0x1, 1, m, 100}, {0x80, 0, m, 100}, {0x40, 0, 0, 5}});
}
TONE_PROFILE OnOff(const char* n, std::initializer_list<uint16_t> f, uint16_t on, uint16_t off) {
  const uint16_t m = MaskOf(f);
  return CountryTone{n}.Of(f, 0, {{0x1, 1, m, on}, {0x0, 0, m, off}});
}

const char* const kCountryNames[kNumCountryTones] = {"DIALTONE", "STUTTERDIAL", "MESSAGE WAITING", "CONFIRMATION",
                                                     "RINGBACK", "BUSY",        "CONGESTION",      "ROH"};

// The common rows: continuous dial tone, stutters, confirmation.
void Common(TONE_PROFILE* t, std::initializer_list<uint16_t> dial, std::initializer_list<uint16_t> stut) {
  t[0] = Continuous(kCountryNames[0], dial);
  t[1] = Stutter(kCountryNames[1], stut, 3);
  t[2] = Stutter(kCountryNames[2], stut, 10);
  t[3] = Confirm(kCountryNames[3], stut);
}

RING_PROFILE Ring(std::initializer_list<Comp> comps, std::initializer_list<TONE_SEG> segs,
                  std::initializer_list<CADENCE_STEP> steps) {
  RING_PROFILE r{};
  r.gen = Tone(nullptr, comps, 0, segs).gen;
  int i = 0;
  for (const CADENCE_STEP& s : steps) r.step[i++] = s;
  return r;
}

CADENCE_STEP On(uint32_t ms, uint8_t next, int16_t adv) { return CADENCE_STEP{1, {}, ms, next, 0, adv}; }
CADENCE_STEP Off(uint32_t ms, uint8_t next, int16_t adv) { return CADENCE_STEP{0, {}, ms, next, 0, adv}; }

Tables::Tables() : tones{}, country{}, rings{} {
  TONE_PROFILE* t = tones;
  t[0] = Tone("DIALTONE", {{350, kA1}, {440, kA1}}, 0, {{0x29, 0, 3, 0}});
  t[1] = Tone("STUTTERDIAL", {{350, kA1}, {440, kA1}}, 3, {{0x9, 1, 3, 100}, {0x88, 0, 3, 100}, {0x29, 0, 3, 0}});
  t[2] = Tone("MESSAGE WAITING", {{350, kA1}, {440, kA1}}, 10, {{0x1, 1, 3, 100}, {0x80, 0, 3, 100}, {0x21, 0, 3, 0}});
  t[3] = Tone("CONFIRMATION", {{350, kA1}, {440, kA1}}, 3, {{0x1, 1, 3, 100}, {0x80, 0, 3, 100}, {0x40, 0, 0, 5}});
  t[4] = Tone("RINGBACK", {{440, kA1}, {480, kA1}}, 0, {{0x1, 1, 3, 2000}, {0x0, 0, 3, 4000}});
  t[5] = Tone("BUSY", {{480, kA1}, {620, kA1}}, 0, {{0x1, 1, 3, 500}, {0x0, 0, 0, 500}});
  t[6] = Tone("CONGESTION", {{480, kA1}, {620, kA1}}, 0, {{0x1, 1, 3, 240}, {0x0, 0, 0, 260}});
  t[7] = Tone("ROH", {{1400, kA3}, {2060, kA3}, {2450, kA3}, {2600, kA3}}, 0, {{0x9, 1, 15, 100}, {0x0, 0, 0, 100}});
  t[8] = Tone("DOUBLE RINGBACK", {{440, kA1}, {480, kA1}}, 0,
              {{0x1, 1, 3, 500}, {0x0, 2, 0, 200}, {0x1, 3, 3, 500}, {0x0, 0, 0, 4000}});
  const std::initializer_list<Comp> sit = {{950, kA2}, {1400, kA2}, {1750, kA2}};
  t[9] = Tone("SIT-NO CIRCUIT", sit, 0, {{0x9, 1, 1, 500}, {0x9, 2, 2, 500}, {0x49, 0, 4, 500}});
  t[10] = Tone("SIT-INTERCEPT", sit, 0, {{0x9, 1, 1, 250}, {0x9, 2, 2, 250}, {0x49, 0, 4, 500}});
  t[11] = Tone("SIT-VACANT", sit, 0, {{0x9, 1, 1, 400}, {0x9, 2, 2, 250}, {0x49, 0, 4, 400}});
  t[12] = Tone("SIT-REORDER", sit, 0, {{0x9, 1, 1, 250}, {0x9, 2, 2, 400}, {0x49, 0, 4, 400}});
  t[13] = Tone("UK DIALTONE", {{395, kA2}}, 0, {{0x29, 0, 1, 0}});
  t[14] = Tone("UK RINGBACK", {{400, kA1}, {450, kA1}}, 0,
               {{0x9, 1, 3, 350}, {0x8, 4, 3, 200}, {0x9, 3, 3, 400}, {0x8, 4, 3, 200}, {0x9, 5, 3, 400},
                {0x8, 2, 3, 2000}});
  t[15] = Tone("UK BUSY", {{400, kA2}}, 0, {{0x9, 1, 1, 375}, {0x0, 0, 0, 375}});
  t[16] = Tone("UK CONGESTION", {{400, kA3}, {400, kA2}}, 0,
               {{0x9, 1, 1, 400}, {0x8, 2, 0, 350}, {0x9, 3, 2, 225}, {0x0, 0, 0, 525}});
  const std::initializer_list<Comp> card = {{941, kA1}, {1477, kA1}, {440, kA1}, {350, kA1}};
  t[17] = Tone("CALLING CARD WITH EVENT", card, 64971, {{0x109, 1, 3, 60}, {0x14d, 0, 12, 940}});
  t[18] = Tone("CALLING CARD", card, 64971, {{0x9, 1, 3, 60}, {0x45, 0, 12, 940}});
  t[19] = Tone("Call  Waiting", {{440, kA2}}, 0, {{0x149, 0, 1, 300}});
  t[20] = Tone("Class2    CAS", {{2130, kA1}, {2750, kA1}}, 0, {{0x149, 0, 3, 80}});
  t[21] = Tone("Class2SAS&CAS", {{440, kA2}, {2130, kA2}, {2750, kA2}}, 0,
               {{0x9, 1, 1, 300}, {0x0, 2, 0, 30}, {0x149, 0, 6, 80}});
  t[22] = Tone("DIALTONE2", {{350, kA1}, {440, kA1}}, 0, {{0x9, 1, 3, 250}, {0x0, 0, 0, 250}});
  t[23] = Tone("DIALTONESP", {{440, kA1}, {440, kA1}}, 0, {{0x9, 1, 3, 125}, {0x0, 0, 0, 125}});
  t[24] = Tone("HOWLER", {{2400, kA1}, {16, kA1}}, 0, {{0x29, 0, 3, 0}});
  t[25] = Tone("CAMPONALERT", {{440, kA1}, {440, kA1}}, 0, {{0x9, 1, 3, 0}});
  t[26] = Tone("Call Waiting 2", {{440, kA2}, {400, kA2}}, 0, {{0x149, 0, 1, 1000}});
  t[27] = Tone("Error", {{620, kA1}, {620, kA1}}, 0, {{0x29, 0, 3, 0}});
  t[28] = Tone("DIT", {{480, kA1}, {620, kA1}}, 0, {{0x29, 0, 3, 0}});
  t[29] = Tone("RINGBACK2", {{440, kA1}, {480, kA1}}, 0, {{0x9, 1, 3, 1000}, {0x8, 0, 3, 2000}});
  t[30] = Tone("AEC1KHZTONE", {{1000, kA2}}, 0, {{0x29, 0, 1, 0}});
  for (int d = 0; d < 16; ++d) {
    t[kFirstDtmfTone + d] = Tone(kDtmfNames[d], {{kRowFreq[kDigitRowCol[d][0]], kRowAmp}, {kColFreq[kDigitRowCol[d][1]], kColAmp}},
                                 0, {{0x29, 0, 3, 0}});
  }
  t[47] = Tone("TONE OFF", {}, 0, {{0x40, 0, 0, 1}});
  for (int c = 0; c < 16; ++c) t[kFirstCustomTone + c] = Tone(kCustomNames[c], {}, 0, {{0x40, 0, 0, 1}});
  t[50].gen.seg[0] = TONE_SEG{0, 0, 0, 0};

  const char* const* n = kCountryNames;
  // 0 North America
  TONE_PROFILE* c = country[0];
  Common(c, {350, 440}, {350, 440});
  c[4] = OnOff(n[4], {440, 480}, 2000, 4000);
  c[5] = OnOff(n[5], {480, 620}, 500, 500);
  c[6] = OnOff(n[6], {480, 620}, 240, 260);
  c[7] = OnOff(n[7], {1400, 2060, 2450, 2600}, 100, 100);
  // 1 Japan
  c = country[1];
  c[0] = Continuous(n[0], {400});
  for (int i : {1, 2, 3, 6, 7}) c[i] = Continuous(n[i], {350, 440});
  c[4] = Tone(n[4], {{400, kA2}, {16, 32768}}, 0, {{0x3, 1, 3, 1000}, {0x0, 0, 0, 2000}});
  c[5] = OnOff(n[5], {400}, 500, 500);
  // 2 England
  c = country[2];
  Common(c, {350, 440}, {400});
  c[4] = CountryTone{n[4]}.Of({400, 450}, 0,
                              {{0x1, 1, 3, 350}, {0x0, 4, 3, 200}, {0x1, 3, 3, 400}, {0x0, 4, 3, 200}, {0x1, 5, 3, 400},
                               {0x0, 2, 3, 2000}});
  c[5] = OnOff(n[5], {400}, 375, 375);
  c[6] = Tone(n[6], {{400, kA2}, {400, kA3}}, 0, {{0x1, 1, 1, 400}, {0x0, 2, 0, 350}, {0x1, 3, 2, 225}, {0x0, 0, 0, 525}});
  c[7] = OnOff(n[7], {400}, 100, 100);
  // 3 Sweden
  c = country[3];
  Common(c, {425}, {425});
  c[4] = OnOff(n[4], {425}, 1000, 5000);
  c[5] = OnOff(n[5], {425}, 250, 250);
  c[6] = OnOff(n[6], {425}, 250, 750);
  c[7] = OnOff(n[7], {425}, 100, 100);
  // 4 Germany
  c = country[4];
  Common(c, {425}, {350, 440});
  c[4] = OnOff(n[4], {425}, 1000, 4000);
  c[5] = OnOff(n[5], {425}, 500, 500);
  c[6] = OnOff(n[6], {425}, 250, 250);
  c[7] = OnOff(n[7], {1400, 2060, 2450, 2600}, 100, 100);
  // 5 France
  c = country[5];
  Common(c, {440}, {440});
  c[4] = OnOff(n[4], {440}, 1500, 3500);
  c[5] = OnOff(n[5], {440}, 500, 500);
  c[6] = OnOff(n[6], {440}, 500, 500);
  c[7] = OnOff(n[7], {440}, 500, 500);
  // 6 Tr57
  c = country[6];
  Common(c, {425}, {425});
  c[4] = OnOff(n[4], {425}, 1500, 3000);
  c[5] = OnOff(n[5], {425}, 200, 200);
  c[6] = CountryTone{n[6]}.Of({425}, 0,
                              {{0x1, 1, 1, 200}, {0x0, 2, 0, 200}, {0x1, 3, 1, 200}, {0x0, 4, 0, 200}, {0x1, 5, 1, 200},
                               {0x0, 0, 0, 600}});
  c[7] = OnOff(n[7], {425}, 100, 100);
  // 7 Belgium
  c = country[7];
  Common(c, {440}, {440});
  c[4] = OnOff(n[4], {440}, 1000, 3000);
  c[5] = OnOff(n[5], {440}, 500, 500);
  c[6] = OnOff(n[6], {440}, 167, 167);
  c[7] = OnOff(n[7], {440}, 100, 100);
  // 8 Finland, 9 Italy
  for (int k : {8, 9}) {
    c = country[k];
    Common(c, {425}, {425});
    c[4] = OnOff(n[4], {425}, 1000, 4000);
    c[5] = OnOff(n[5], {425}, k == 8 ? 300 : 500, k == 8 ? 300 : 500);
    c[6] = OnOff(n[6], {425}, 200, 200);
    c[7] = OnOff(n[7], {425}, 100, 100);
  }

  const RING_PROFILE silent = Ring({}, {{0x40, 0, 0, 1}}, {});
  for (auto& ring : rings) {
    for (auto& p : ring) p = silent;
  }
  auto R = [this](int signal, int profile) -> RING_PROFILE& {
    return rings[signal - KVDSIG_CUSTOM_RING1][profile];
  };
  R(59, 0) = Ring({{800, kA1}, {800, kA1}}, {{0x1, 1, 3, 15}, {0x0, 0, 3, 15}},
                  {Off(0, 1, 0), On(2000, 2, 0), Off(4000, 1, 0)});
  R(60, 0) = Ring({{800, kA1}, {800, kA1}}, {{0x1, 1, 3, 15}, {0x0, 0, 3, 15}}, {On(500, 1, 0), Off(500, 0, 0)});
  R(61, 0) = Ring({{250, kA1}, {2500, kA1}, {2000, kA1}, {200, kA1}},
                  {{0x1, 1, 3, 125}, {0x1, 2, 12, 125}, {0x1, 0, 5, 250}}, {On(10000, 0, 0)});
  R(62, 0) = Ring({{466, kA2}, {587, kA2}}, {{0x1, 1, 1, 100}, {0x1, 0, 2, 100}}, {On(2000, 1, 0), Off(4000, 0, 0)});
  R(63, 0) = Ring({{880, kA2}, {659, kA2}, {987, kA2}},
                  {{0x1, 1, 1, 240}, {0x1, 2, 2, 120}, {0x1, 3, 1, 120}, {0x1, 4, 4, 240}, {0x1, 5, 2, 120},
                   {0x1, 0, 4, 120}},
                  {On(960, 0, 1)});
  R(63, 1) = Ring({{1046, kA2}, {1318, kA2}, {880, kA2}, {987, kA2}},
                  {{0x1, 1, 1, 120}, {0x1, 2, 2, 120}, {0x1, 3, 1, 120}, {0x1, 4, 4, 120}, {0x1, 0, 8, 240}},
                  {On(720, 1, 0), Off(2000, 0, -1)});
  R(64, 0) = Ring({{587, kA2}, {659, kA2}, {698, kA2}, {740, kA2}},
                  {{0x1, 1, 1, 100}, {0x0, 2, 0, 100}, {0x1, 3, 1, 100}, {0x1, 4, 2, 200}, {0x1, 5, 4, 200},
                   {0x1, 6, 8, 200}, {0x0, 7, 0, 100}, {0x1, 0, 8, 100}},
                  {On(1100, 0, 1)});
  R(64, 1) = Ring({{659, kA2}, {587, kA2}}, {{0x1, 1, 1, 200}, {0x1, 0, 2, 200}}, {On(400, 1, 0), Off(2000, 0, -1)});
  R(65, 0) = Ring({{700, kA2}, {786, kA2}, {880, kA2}, {700, kA2}},
                  {{0x1, 1, 1, 100}, {0x1, 2, 2, 100}, {0x1, 3, 4, 100}, {0x1, 4, 1, 100}, {0x1, 5, 2, 100},
                   {0x1, 6, 4, 100}, {0x0, 7, 0, 100}, {0x1, 0, 1, 100}},
                  {On(800, 0, 1)});
  R(65, 1) = Ring({{700, kA2}, {786, kA2}, {880, kA2}},
                  {{0x1, 1, 2, 100}, {0x1, 2, 4, 100}, {0x1, 3, 1, 100}, {0x1, 4, 4, 100}, {0x1, 5, 2, 100},
                   {0x1, 0, 1, 100}},
                  {On(600, 1, 0), Off(2000, 0, -1)});
  R(66, 0) = Ring({{440, kA2}},
                  {{0x1, 1, 1, 70}, {0x0, 2, 0, 30}, {0x1, 3, 1, 70}, {0x0, 4, 0, 30}, {0x1, 5, 1, 70}, {0x0, 0, 0, 130}},
                  {On(1000, 0, 1)});
  R(66, 1) = Ring({{594, kA2}, {660, kA2}, {740, kA2}},
                  {{0x1, 1, 1, 100}, {0x0, 2, 0, 100}, {0x1, 3, 2, 100}, {0x0, 4, 0, 100}, {0x1, 0, 4, 400}},
                  {On(800, 1, 0), Off(3000, 0, -1)});
  R(67, 0) = Ring({{1760, kA2}, {1568, kA2}, {1396, kA2}, {1318, kA2}},
                  {{0x1, 1, 1, 100}, {0x1, 2, 2, 100}, {0x1, 3, 1, 100}, {0x1, 4, 4, 100}, {0x1, 5, 1, 100},
                   {0x1, 6, 8, 100}, {0x1, 0, 1, 100}},
                  {On(700, 0, 1)});
  R(67, 1) = Ring({{1760, kA2}, {1174, kA2}, {1167, kA2}, {1318, kA2}},
                  {{0x1, 1, 2, 100}, {0x1, 2, 1, 100}, {0x1, 3, 4, 100}, {0x1, 4, 1, 100}, {0x1, 5, 2, 100},
                   {0x1, 6, 1, 100}, {0x1, 7, 8, 100}, {0x1, 7, 1, 100}},
                  {On(800, 0, 1)});
  R(67, 2) = Ring({{523, kA2}, {640, kA2}, {1396, kA2}, {660, kA2}}, {{0x1, 0, 4, 100}},
                  {On(100, 1, 0), Off(1500, 0, -2)});
}

const Tables& Built() {
  static const Tables tables;
  return tables;
}

// {signal, tone}, in the table's own order, ending with {-1, -1}.
struct MapPair {
  int signal, tone;
};
const MapPair kvdToneMap[] = {
    {34, 5},  {36, 0},  {40, 4},  {39, 6},  {46, 7},  {47, 26}, {48, 19}, {45, 9},  {50, 18}, {49, 3},
    {41, 1},  {35, 3},  {38, 7},  {37, 2},  {42, 17}, {43, 6},  {51, 22}, {52, 23}, {39, 6},  {53, 25},
    {54, 29}, {55, 28}, {56, 24}, {57, 27}, {18, 48}, {19, 49}, {20, 50}, {21, 51}, {22, 52}, {23, 53},
    {24, 54}, {25, 55}, {26, 56}, {27, 57}, {28, 58}, {29, 59}, {30, 60}, {31, 61}, {32, 62}, {33, 63},
    {2, 31},  {3, 32},  {4, 33},  {5, 34},  {6, 35},  {7, 36},  {8, 37},  {9, 38},  {10, 39}, {11, 40},
    {12, 41}, {13, 42}, {14, 43}, {15, 44}, {16, 45}, {17, 46}, {-1, -1}};

}  // namespace

const TONE_PROFILE& toneBuiltIn(int tone) { return Built().tones[tone]; }
const TONE_PROFILE& toneCountryBuiltIn(int country, int tone) { return Built().country[country][tone]; }
const RING_PROFILE& ringBuiltIn(int ring, int profile) { return Built().rings[ring][profile]; }

int toneMapLookup(int signal) {
  for (const MapPair* p = kvdToneMap; p->signal != -1; ++p) {
    if (p->signal == signal) return p->tone;
  }
  return -1;
}

}  // namespace kvd
