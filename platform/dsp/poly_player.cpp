#include "platform/dsp/poly_player.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/dsp/audio_port.h"
#include "platform/dsp/poly_ring.h"
#include "platform/dsp/shared_block.h"

namespace plat::dsp {

namespace {

constexpr unsigned kVoices = kPolyNoteVoices + kPolyStreamVoices;
constexpr uint16_t kSectionNote = 0xE000, kSectionStream = 0xE800, kEnd = 0xEFFF;

std::mutex g_tableMu;
const uint8_t* g_table = nullptr;
size_t g_tableSize = 0;
bool g_tableSet = false;

char* Area(void* block) { return static_cast<char*>(block) + kPolyArea * kAreaSize; }
char* Ring(void* block) { return static_cast<char*>(block) + kHifiArea * kAreaSize; }

uint32_t Word32(const uint16_t* w) { return w[0] | (uint32_t{w[1]} << 16); }

unsigned CommandWords(unsigned type, const uint16_t* w, const uint16_t* end) {
  switch (type) {
    case 0:
    case 1: return 4;
    case 2:
    case 3: return 2;
    case 4: return 3;
    case 7: return w < end ? 1 + (w[0] + 1U) / 2 : 1;
    default: return 0;
  }
}

}  // namespace

void SimSetWavetable(const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> lk(g_tableMu);
  g_tableSet = data != nullptr;
  g_table = data;
  g_tableSize = data != nullptr ? size : 0;
}

const uint8_t* SimWavetable(size_t* size) {
  std::lock_guard<std::mutex> lk(g_tableMu);
  if (!g_tableSet) {
    size_t n = 0;
    const uint8_t* board = BoardWavetable(&n);
    if (size != nullptr) *size = n;
    return board;
  }
  if (size != nullptr) *size = g_tableSize;
  return g_table;
}

void PolyPlayer::Reset() { *this = PolyPlayer{}; }

uint16_t PolyPlayer::Command(void* block, uint16_t code, uint16_t op1, uint16_t op2) {
  if (code == kCmdPolyStart) {
    running_ = true;
    draining_ = false;
    emptyReported_ = false;
    wideband_ = op2 == 1;
    hostCopied_ = false;
    blockSamples_ = op1 == 0 ? 1 : op1;
    owed_ = 0;
    rateDown_.Reset();
    for (auto& v : voices_) v = PolyVoice{};
    if (block != nullptr) ClearRing(Ring(block));
    return 0;
  }
  if (code == kCmdPolyCancel) {
    running_ = false;
    draining_ = false;
    for (auto& v : voices_) v = PolyVoice{};
    if (block != nullptr) ClearRing(Ring(block));
    return kStatusPolyCancelled;
  }
  return 0;
}

void PolyPlayer::ClearRing(char* ring) {
  for (unsigned i = 0; i < kHifiRingSamples; ++i) ShmPut16(ring, kHifiRing + 2 * size_t{i}, 0);
  index_ = 0;
  ahead_ = 0;
  ShmPut16(ring, kHifiReadIndex, 0);
}

void PolyPlayer::Queue(char* ring, const std::vector<int16_t>& samples) {
  // One slot stays free, as in the hi-fi FIFO; what does not fit is lost.
  const size_t room = kHifiRingSamples - 1 - ahead_;
  const size_t n = std::min(samples.size(), room);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = (index_ + ahead_ + i) % kHifiRingSamples;
    ShmPut16(ring, kHifiRing + 2 * at, static_cast<uint16_t>(samples[i]));
  }
  ahead_ += static_cast<unsigned>(n);
}

void PolyPlayer::Consume(char* ring, unsigned n, int16_t* out) {
  for (unsigned i = 0; i < n; ++i) {
    const size_t at = kHifiRing + 2 * static_cast<size_t>((index_ + i) % kHifiRingSamples);
    if (out != nullptr) out[i] = static_cast<int16_t>(ShmGet16(ring, at));
    ShmPut16(ring, at, 0);
  }
  index_ = (index_ + n) % kHifiRingSamples;
  ahead_ -= std::min(ahead_, n);
  ShmPut16(ring, kHifiReadIndex, static_cast<uint16_t>(index_));
}

void PolyPlayer::Finish(char* area, unsigned voice) {
  voices_[voice] = PolyVoice{};
  const size_t word = voice < kPolyNoteVoices ? voice / 16 : 4;
  const unsigned bit = voice < kPolyNoteVoices ? voice % 16 : voice - kPolyNoteVoices;
  const size_t off = kPolyFinished + 2 * word;
  ShmPut16(area, off, static_cast<uint16_t>(ShmGet16(area, off) | (1U << bit)));
}

void PolyPlayer::Apply(char* area, unsigned voice, const uint16_t* w, unsigned type, const uint16_t* end) {
  PolyVoice& v = voices_[voice];
  switch (type) {
    case 0: {
      const uint32_t addr = Word32(w), b = Word32(w + 2);
      v = PolyVoice{};
      v.active = true;
      v.stream = voice >= kPolyNoteVoices;
      v.addr = addr;
      v.frames = b & 0xFFFFF;
      v.format = (b >> 20) & 0xFFF;  // above 7: unknown, muted
      v.pos = 0;
      break;
    }
    case 1:
      v.looping = Word32(w + 2) > Word32(w);
      v.loopStart = Word32(w);
      v.loopEnd = Word32(w + 2);
      break;
    case 2: {
      const int64_t target = int64_t{w[0]} << 16;
      if (w[1] == 0) {
        v.gain = target;
        v.gainLeft = 0;
      } else {
        v.gainStep = (target - v.gain) / w[1];
        v.gainLeft = w[1];
      }
      break;
    }
    case 4: {
      const int64_t target = int64_t{Word32(w)} << 16;
      if (w[2] == 0) {
        v.pitch = target;
        v.pitchLeft = 0;
      } else {
        v.pitchStep = (target - v.pitch) / w[2];
        v.pitchLeft = w[2];
      }
      break;
    }
    case 7: {
      if (!v.active || w >= end) break;
      const unsigned bytes = w[0];
      std::vector<uint8_t> data;
      for (unsigned i = 0; i < (bytes + 1) / 2 && w + 1 + i < end; ++i) {
        data.push_back(static_cast<uint8_t>(w[1 + i] & 0xFF));
        data.push_back(static_cast<uint8_t>(w[1 + i] >> 8));
      }
      data.resize(std::min<size_t>(data.size(), bytes));
      const unsigned fmt = v.format & 7;
      if (fmt == 3) {
        for (uint8_t b : data) {
          v.fifo.push_back(YamahaAdpcmNibble(v.adpcm, b & 15U));
          v.fifo.push_back(YamahaAdpcmNibble(v.adpcm, b >> 4));
        }
      } else if (fmt == 2) {
        for (size_t i = 0; i + 1 < data.size(); i += 2)
          v.fifo.push_back(static_cast<int16_t>((data[i] << 8) | data[i + 1]));
      } else {
        for (uint8_t b : data)
          v.fifo.push_back(static_cast<int16_t>((fmt == 0 ? static_cast<int8_t>(b) : b - 128) * 256));
      }
      break;
    }
    case 15:
      Finish(area, voice);
      break;
    default:
      break;
  }
}

int32_t PolyPlayer::Sample(PolyVoice& v) {
  const uint32_t frame = static_cast<uint32_t>(v.pos >> 16);
  const auto frac = static_cast<int32_t>(v.pos & 0xFFFF);
  int32_t a = 0, b = 0;
  if (v.stream) {
    const size_t i = v.fifoPos + frame;
    a = i < v.fifo.size() ? v.fifo[i] : 0;
    b = i + 1 < v.fifo.size() ? v.fifo[i + 1] : a;
  } else {
    size_t size = 0;
    const uint8_t* table = SimWavetable(&size);
    const uint32_t off = v.addr & 0x00FFFFFF;
    auto at = [&](uint32_t f) -> int32_t {
      if (v.looping && f >= v.loopEnd) f = v.loopStart + (f - v.loopStart) % (v.loopEnd - v.loopStart);
      if (f >= v.frames || table == nullptr || (v.addr >> 24) != 0) return 0;
      switch (v.format) {
        case 2: {
          const size_t p = off + 2 * size_t{f};
          return p + 1 < size ? static_cast<int16_t>((table[p] << 8) | table[p + 1]) : 0;
        }
        case 0: return off + f < size ? static_cast<int8_t>(table[off + f]) * 256 : 0;
        case 1: return off + f < size ? (table[off + f] - 128) * 256 : 0;
        default: return 0;
      }
    };
    a = at(frame);
    b = at(frame + 1);
  }
  return a + (((b - a) * frac) >> 16);
}

std::vector<int16_t> PolyPlayer::Render(char* area, unsigned start, unsigned n) {
  // Commands in record order, each at its block offset.
  struct Due {
    unsigned offset, voice, type;
    const uint16_t* w;
  };
  std::vector<uint16_t> words(n);
  for (unsigned i = 0; i < n; ++i) words[i] = ShmGet16(area, PolyRingOffset((start + i) % kPolyRingWords));
  const uint16_t* p = words.data();
  const uint16_t* end = p + n;
  std::vector<Due> due;
  int voice = -1;
  while (p < end) {
    const uint16_t h = *p++;
    if (h == kEnd) break;
    if ((h & 0xF800) == kSectionNote && (h & 0x7FF) < kPolyNoteVoices) {
      voice = h & 0x7FF;
      continue;
    }
    if ((h & 0xFFFC) == kSectionStream) {
      voice = static_cast<int>(kPolyNoteVoices + (h & 3));
      continue;
    }
    const unsigned type = h >> 12;
    const unsigned words_ = CommandWords(type, p, end);
    if (voice >= 0) due.push_back({h & 0x0FFFU, static_cast<unsigned>(voice), type, p});
    p += std::min<size_t>(words_, static_cast<size_t>(end - p));
  }
  std::stable_sort(due.begin(), due.end(), [](const Due& x, const Due& y) { return x.offset < y.offset; });
  std::vector<int16_t> out(blockSamples_);
  size_t next = 0;
  for (unsigned t = 0; t < blockSamples_; ++t) {
    while (next < due.size() && due[next].offset <= t) {
      Apply(area, due[next].voice, due[next].w, due[next].type, end);
      ++next;
    }
    int64_t mix = 0;
    for (unsigned i = 0; i < kVoices; ++i) {
      PolyVoice& v = voices_[i];
      if (!v.active) continue;
      if (v.format > 3) {
        continue;  // an unknown format is muted
      }
      mix += (int64_t{Sample(v)} * (v.gain >> 16)) >> 15;
      if (v.gainLeft > 0) {
        v.gain += v.gainStep;
        --v.gainLeft;
      }
      if (v.pitchLeft > 0) {
        v.pitch += v.pitchStep;
        --v.pitchLeft;
      }
      v.pos += static_cast<uint64_t>(std::max<int64_t>(v.pitch >> 16, 0));
      const uint64_t frame = v.pos >> 16;
      if (v.stream) {
        if (v.fifoPos + frame >= v.fifo.size() && v.fifo.size() >= v.frames) Finish(area, i);
      } else if (!v.looping && frame >= v.frames) {
        Finish(area, i);
      } else if (v.looping && frame >= v.loopEnd) {
        v.pos -= uint64_t{v.loopEnd - v.loopStart} << 16;
      }
    }
    out[t] = static_cast<int16_t>(std::clamp<int64_t>(mix, -32768, 32767));
  }
  for (; next < due.size(); ++next) Apply(area, due[next].voice, due[next].w, due[next].type, end);
  return out;
}

void PolyPlayer::Frame(void* block, std::vector<uint16_t>& events) {
  if (!running_ || block == nullptr) return;
  char* area = Area(block);
  char* ring = Ring(block);
  unsigned need = kWbFrameSamples;
  if (wideband_) {
    // The host took the last frame's samples: the index word moves on.
    if (hostCopied_) Consume(ring, kWbFrameSamples, nullptr);
    hostCopied_ = true;
  } else {
    owed_ += kPolySynthRate;
    need = owed_ / 100;
    owed_ %= 100;
  }
  bool took = false;
  while (!draining_ && ahead_ < need) {
    unsigned r = ShmGet16(area, kPolyReadIndex) % kPolyRingWords;
    const unsigned w = ShmGet16(area, kPolyWriteIndex) % kPolyRingWords;
    if (r == w) {
      if (!emptyReported_) events.push_back(kStatusPolyEmpty);
      emptyReported_ = true;
      break;
    }
    emptyReported_ = false;
    const unsigned used = (w + kPolyRingWords - r) % kPolyRingWords;
    const unsigned n = ShmGet16(area, PolyRingOffset(r));
    if (n == 0 || n >= used) {
      ShmPut16(area, kPolyReadIndex, static_cast<uint16_t>(w));
      draining_ = true;
      break;
    }
    const std::vector<int16_t> pcm = Render(area, (r + 1) % kPolyRingWords, n);
    if (wideband_) {
      std::vector<int16_t> down;
      rateDown_.Run(pcm.data(), pcm.size(), down);
      Queue(ring, down);
    } else {
      Queue(ring, pcm);
    }
    r = (r + 1 + n) % kPolyRingWords;
    ShmPut16(area, kPolyReadIndex, static_cast<uint16_t>(r));
    ++records_;
    took = true;
  }
  if (took) events.push_back(kStatusPolyConsumed);
  if (!wideband_) {
    // Missing samples play as the zeros the ring holds there.
    std::vector<int16_t> out(need);
    Consume(ring, need, out.data());
    HifiPut(out.data(), out.size());
  }
  if (draining_ && ahead_ == 0) {
    running_ = false;
    events.push_back(kStatusPolyDone);
  }
}

}  // namespace plat::dsp
