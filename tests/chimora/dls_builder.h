// Small DLS banks in the wavetable region's big-endian layout, for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "chimora/engine/dls_bank.h"

namespace dls_builder {

using chimora::kDlsDrumBank;
using Bytes = std::vector<uint8_t>;

// The helpers nest from the inside out: numbers become big-endian bytes, chunks wrap bytes, lists
// wrap chunks, and Bank wraps the lot in one RIFF chunk. Each returns a finished byte vector, so a
// size is known before its header is written. Be16 keeps only the low 16 bits of its value.
inline Bytes Be16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Reads exactly four characters, so shorter tags need their trailing spaces, as in "rgn " and "ins
// ".
inline Bytes Id(const char* s) { return Bytes(s, s + 4); }
inline Bytes Ck(const char* id, const Bytes& data) {
  Bytes out = Cat({Id(id), Be32(static_cast<uint32_t>(data.size())), data});
  // Odd data gets a zero pad byte that the size field leaves out: 3 data bytes give size 3 and a
  // 12-byte chunk.
  if (data.size() & 1) out.push_back(0);
  return out;
}
inline Bytes List(const char* type, const std::vector<Bytes>& kids) {
  // The type tag is part of the body, so the list's size counts its four bytes too.
  Bytes body = Id(type);
  for (const auto& k : kids) body.insert(body.end(), k.begin(), k.end());
  return Ck("LIST", body);
}

struct Region {
  uint16_t lo, hi;
  // Index into the ptbl cues that Bank writes, not a byte offset.
  uint32_t wave;
  uint16_t unity = 60;
  uint32_t loopStart = 4;
  uint32_t loopLength = 8;
};

inline Bytes Art(int32_t scale) {
  return List("lart", {Ck("art1", Cat({Be32(8), Be32(1), Be16(0), Be16(0), Be16(0x206), Be16(0), Be32(uint32_t(scale))}))});
}

// An announce of zero or more replaces the region count in insh while lrgn still holds all the
// regions, so a test can make the two disagree.
inline Bytes Instrument(uint32_t bank, uint32_t program, const std::vector<Region>& regions, int announce = -1) {
  std::vector<Bytes> rgns;
  for (const auto& r : regions)
    rgns.push_back(List("rgn ", {Ck("rgnh", Cat({Be16(r.lo), Be16(r.hi), Be16(0), Be16(127), Be16(0), Be16(0)})),
                                 Ck("wsmp", Cat({Be32(20), Be16(r.unity), Be16(0), Be32(0), Be32(0), Be32(1), Be32(16),
                                                 Be32(0), Be32(r.loopStart), Be32(r.loopLength)})),
                                 Ck("wlnk", Cat({Be16(0), Be16(0), Be32(1), Be32(r.wave)}))}));
  const uint32_t n = announce < 0 ? static_cast<uint32_t>(regions.size()) : static_cast<uint32_t>(announce);
  return List("ins ", {Ck("insh", Cat({Be32(n), Be32(bank), Be32(program)})), List("lrgn", rgns), Art(1000)});
}

// The length is in bytes, two to a sample; a fill of 0x10 makes every sample 0x1010.
inline Bytes Wave(uint8_t fill, size_t bytes) {
  return List("wave", {Ck("fmt ", Cat({Be16(1), Be16(1), Be32(22050), Be32(44100), Be16(2), Be16(16)})),
                       Ck("data", Bytes(bytes, fill))});
}

// A wave of periods whole periods of a sine of period samples, 16-bit
// big-endian at 22,050 Hz.
inline Bytes SineWave(unsigned period, unsigned periods, double amplitude) {
  Bytes data;
  for (unsigned i = 0; i < period * periods; ++i) {
    // The amplitude must stay within the int16_t range, as converting a larger double is
    // undefined.
    const auto v = static_cast<int16_t>(amplitude * __builtin_sin(2 * 3.14159265358979 * i / period));
    data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    data.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  return List("wave", {Ck("fmt ", Cat({Be16(1), Be16(1), Be32(22050), Be32(44100), Be16(2), Be16(16)})),
                       Ck("data", data)});
}

// Entries of given replace the first generated waves; those past the waves count are ignored.
inline Bytes Bank(const std::vector<Bytes>& instruments, int waves = 3, std::vector<Bytes> given = {}) {
  std::vector<Bytes> ws;
  Bytes cues;
  uint32_t at = 0;
  for (int i = 0; i < waves; ++i) {
    ws.push_back(i < static_cast<int>(given.size()) ? given[i] : Wave(static_cast<uint8_t>(0x10 + i), 16 + 2 * i));
    cues = Cat({cues, Be32(at)});
    // A cue is the wave's offset from the first one, headers included. The default waves take 60,
    // 62 and 64 bytes, so the cues are 0, 60 and 122.
    at += static_cast<uint32_t>(ws.back().size());
  }
  return Ck("RIFF", Cat({Id("DLS "), Ck("colh", Be32(static_cast<uint32_t>(instruments.size()))),
                         Ck("ptbl", Cat({Be32(8), Be32(static_cast<uint32_t>(waves)), cues})), List("lins", instruments),
                         List("wvpl", ws)}));
}

}  // namespace dls_builder
