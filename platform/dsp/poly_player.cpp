/*
 * Plays note and stream voices from command records the host writes into a ring in shared memory.
 * Command starts or cancels playback; Frame, once per DSP frame, takes records until enough
 * samples lie ahead. Render splits each record into commands, applies each at its offset in the
 * block and mixes the voices between them. The samples go through the hi-fi ring: at the synth
 * rate Frame passes them on to HifiPut, in wideband mode they are rate-converted and left there
 * for the host. A start command must come first, since Frame does nothing until then.
 */
#include "platform/dsp/poly_player.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/dsp/audio_port.h"
#include "platform/dsp/poly_ring.h"
#include "platform/dsp/shared_block.h"

namespace plat::dsp {

namespace {

constexpr unsigned kVoices = kPolyNoteVoices + kPolyStreamVoices;
constexpr uint16_t kSectionNote = 0xE000, kSectionStream = 0xE800, kEnd = 0xEFFF;

// Guards the pointer and size below as a pair. The bytes themselves are not copied, so a table
// that is set must outlive its use.
std::mutex g_tableMu;
const uint8_t* g_table = nullptr;
size_t g_tableSize = 0;
bool g_tableSet = false;

char* Area(void* block) { return static_cast<char*>(block) + kPolyArea * kAreaSize; }
char* Ring(void* block) { return static_cast<char*>(block) + kHifiArea * kAreaSize; }

// The low word comes first: the words 0x5678, 0x1234 give 0x12345678.
uint32_t Word32(const uint16_t* w) { return w[0] | (uint32_t{w[1]} << 16); }

// Counts the operand words after a command's header, so Render can step over it even when it
// applies to no voice. Type 7 has a byte count and then the bytes two to a word: 5 bytes take 1 +
// 3 = 4 words.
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

// Null drops the table set here, and SimWavetable goes back to the board's.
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
    // At least one sample, because a block of none would use up records and queue nothing.
    blockSamples_ = op1 == 0 ? 1 : op1;
    owed_ = 0;
    rateDown_.Reset();
    // Voices left from an earlier run would otherwise sound on into the new one.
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

// Appends behind the samples still waiting. Capping at the free room keeps ahead_ at or below
// kHifiRingSamples - 1, so the subtraction for room cannot wrap.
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

// Moves the read position on by n even when fewer samples are waiting; ahead_ then stops at 0.
void PolyPlayer::Consume(char* ring, unsigned n, int16_t* out) {
  for (unsigned i = 0; i < n; ++i) {
    const size_t at = kHifiRing + 2 * static_cast<size_t>((index_ + i) % kHifiRingSamples);
    if (out != nullptr) out[i] = static_cast<int16_t>(ShmGet16(ring, at));
    // Cleared once read, so a later underrun gives silence and not old samples.
    ShmPut16(ring, at, 0);
  }
  index_ = (index_ + n) % kHifiRingSamples;
  ahead_ -= std::min(ahead_, n);
  ShmPut16(ring, kHifiReadIndex, static_cast<uint16_t>(index_));
}

// Frees the voice and sets its bit in the finished words the host reads. Note voice 18 is bit 2 of
// word 1; the first stream voice is bit 0 of word 4. The bit is ORed in so that those already set
// stay.
void PolyPlayer::Finish(char* area, unsigned voice) {
  voices_[voice] = PolyVoice{};
  const size_t word = voice < kPolyNoteVoices ? voice / 16 : 4;
  const unsigned bit = voice < kPolyNoteVoices ? voice % 16 : voice - kPolyNoteVoices;
  const size_t off = kPolyFinished + 2 * word;
  ShmPut16(area, off, static_cast<uint16_t>(ShmGet16(area, off) | (1U << bit)));
}

// Changes one voice by one command. w points at the operands in Render's words_, and end bounds
// the variable-length data of type 7.
void PolyPlayer::Apply(char* area, unsigned voice, const uint16_t* w, unsigned type, const uint16_t* end) {
  PolyVoice& v = voices_[voice];
  switch (type) {
    case 0: {
      const uint32_t addr = Word32(w), b = Word32(w + 2);
      // A restart drops the old loop, ramps and queued stream data, so commands that set these
      // must follow the start.
      v = PolyVoice{};
      v.active = true;
      v.stream = voice >= kPolyNoteVoices;
      v.addr = addr;
      // The low 20 bits are the length and the upper 12 the format: 0x00200100 is 256 frames of
      // format 2.
      v.frames = b & 0xFFFFF;
      v.format = (b >> 20) & 0xFFF;  // above 7: unknown, muted
      v.pos = 0;
      break;
    }
    case 1:
      // Requiring the end to lie above the start keeps the loop length nonzero, which WaveAt's
      // modulo depends on.
      v.looping = Word32(w + 2) > Word32(w);
      v.loopStart = Word32(w);
      v.loopEnd = Word32(w + 2);
      break;
    case 2: {
      // Gain has 16 fraction bits, with 32768 as unity in the mix. A ramp from 0 to 32768 over 64
      // samples adds 512 a sample; the division's remainder leaves its end less than one unit off
      // the target.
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
      // The operand is frames per output sample with 16 fraction bits, so 0x18000 is 1.5. The
      // shift adds 16 more bits for slow ramps.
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
      // An odd byte count leaves a filler byte in the last word, dropped here.
      data.resize(std::min<size_t>(data.size(), bytes));
      const unsigned fmt = v.format & 7;
      if (fmt == 3) {
        // The low nibble is the earlier sample. v.adpcm carries the decoder's state from one data
        // command to the next.
        for (uint8_t b : data) {
          v.fifo.push_back(YamahaAdpcmNibble(v.adpcm, b & 15U));
          v.fifo.push_back(YamahaAdpcmNibble(v.adpcm, b >> 4));
        }
      } else if (fmt == 2) {
        // 16-bit samples are stored high byte first; a lone last byte is ignored.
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

namespace {

// Frame f of a note voice's wave: within the loop once it loops, 0 past the
// wave's end or the region's.
int32_t WaveAt(const PolyVoice& v, const PolyRegion& r, uint32_t f) {
  // With a loop from 100 to 150, frame 150 reads 100 and frame 152 reads 102; the frame at loopEnd
  // itself is not played.
  if (v.looping && f >= v.loopEnd) f = v.loopStart + (f - v.loopStart) % (v.loopEnd - v.loopStart);
  if (f >= v.frames || r.data == nullptr || (v.addr >> 24) != 0) return 0;
  const uint32_t off = v.addr & 0x00FFFFFF;
  switch (v.format) {
    case 2: {
      const size_t p = off + 2 * size_t{f};
      return p + 1 < r.size ? static_cast<int16_t>((r.data[p] << 8) | r.data[p + 1]) : 0;
    }
    case 0: return off + f < r.size ? static_cast<int8_t>(r.data[off + f]) * 256 : 0;
    case 1: return off + f < r.size ? (r.data[off + f] - 128) * 256 : 0;
    default: return 0;
  }
}

// The frames below which WaveAt reads the region directly (no wrap, no end).
uint32_t DirectFrames(const PolyVoice& v, const PolyRegion& r) {
  if (r.data == nullptr || (v.addr >> 24) != 0 || v.format > 2) return 0;
  const size_t off = v.addr & 0x00FFFFFF;
  if (off >= r.size) return 0;
  const size_t bytes = v.format == 2 ? (r.size - off) / 2 : r.size - off;
  size_t n = std::min<size_t>(v.frames, bytes);
  if (v.looping) n = std::min<size_t>(n, v.loopEnd);
  return static_cast<uint32_t>(n);
}

// Frames f and f + 1 of a wave both below its direct frames.
template <unsigned kFormat>
void DirectPair(const uint8_t* wave, uint32_t f, int32_t& a, int32_t& b) {
  if constexpr (kFormat == 2) {
    uint32_t x = 0;
    // memcpy because the wave may start at an odd address. Bytes 12 34 56 78 (hex) become
    // 0x12345678 after the swap, giving a = 0x1234 and b = 0x5678.
    std::memcpy(&x, wave + 2 * size_t{f}, sizeof x);
    x = __builtin_bswap32(x);
    a = static_cast<int16_t>(x >> 16);
    b = static_cast<int16_t>(x & 0xFFFF);
  } else if constexpr (kFormat == 0) {
    a = static_cast<int8_t>(wave[f]) * 256;
    b = static_cast<int8_t>(wave[f + 1]) * 256;
  } else {
    a = (wave[f] - 128) * 256;
    b = (wave[f + 1] - 128) * 256;
  }
}

// The product needs 64 bits: a difference of 65535 times a fraction of 65535 overflows 32.
int32_t Lerp(int32_t a, int32_t b, int32_t frac) { return a + static_cast<int32_t>((int64_t{b - a} * frac) >> 16); }

}  // namespace

// Mixes samples from up to to of one note voice, alternating between fast runs without checks and
// single samples with all of them. Position, gain and pitch are kept in locals and stored back at
// the end.
template <unsigned kFormat>
void PolyPlayer::MixNote(char* area, unsigned i, const PolyRegion& r, unsigned from, unsigned to) {
  PolyVoice& v = voices_[i];
  const uint32_t direct = DirectFrames(v, r);
  const uint8_t* wave = direct > 0 ? r.data + (v.addr & 0x00FFFFFF) : nullptr;
  // Below this position a sample reads both its frames directly and the
  // voice neither ends nor loops.
  const uint64_t safe = direct >= 2 ? uint64_t{direct - 1} << 16 : 0;
  const bool looping = v.looping;
  const uint64_t frames = v.frames, loopEnd = v.loopEnd;
  const uint64_t loopBack = uint64_t{v.loopEnd - v.loopStart} << 16;
  uint64_t pos = v.pos;
  int64_t gain = v.gain, pitch = v.pitch;
  uint32_t gainLeft = v.gainLeft, pitchLeft = v.pitchLeft;
  int64_t* mix = mix_.data();
  for (unsigned t = from; t < to;) {
    // A run in which neither ramp ends and no check is due.
    unsigned run = to - t;
    // Ending the run where a ramp ends lets both steps be constant within it.
    if (gainLeft > 0) run = std::min(run, gainLeft);
    if (pitchLeft > 0) run = std::min(run, pitchLeft);
    const int64_t gainStep = gainLeft > 0 ? v.gainStep : 0;
    const int64_t pitchStep = pitchLeft > 0 ? v.pitchStep : 0;
    // Pitch moves linearly over the run: its largest step is at one end.
    const int64_t most = std::max(pitch + pitchStep, pitch + pitchStep * run) >> 16;
    const uint64_t step = static_cast<uint64_t>(std::max<int64_t>(most, 0));
    if (pos >= safe) {
      run = 0;
    } else if (step > 0) {
      // Keeps the position below safe even after the run's last step. With safe at 9 frames, a
      // start at 0 and one frame a sample, the run is 8 samples and the ninth takes the checked
      // path.
      run = static_cast<unsigned>(std::min<uint64_t>(run, (safe - 1 - pos) / step));
    }
    for (unsigned k = 0; k < run; ++k, ++t) {
      int32_t a = 0, b = 0;
      DirectPair<kFormat>(wave, static_cast<uint32_t>(pos >> 16), a, b);
      mix[t] += (int64_t{Lerp(a, b, static_cast<int32_t>(pos & 0xFFFF))} * (gain >> 16)) >> 15;
      gain += gainStep;
      pitch += pitchStep;
      pos += static_cast<uint64_t>(std::max<int64_t>(pitch >> 16, 0));
    }
    if (gainLeft > 0) gainLeft -= run;
    if (pitchLeft > 0) pitchLeft -= run;
    if (t == to) break;
    // One sample with every check.
    const uint32_t frame = static_cast<uint32_t>(pos >> 16);
    const int32_t s = Lerp(WaveAt(v, r, frame), WaveAt(v, r, frame + 1), static_cast<int32_t>(pos & 0xFFFF));
    mix[t++] += (int64_t{s} * (gain >> 16)) >> 15;
    if (gainLeft > 0) {
      gain += v.gainStep;
      --gainLeft;
    }
    if (pitchLeft > 0) {
      pitch += v.pitchStep;
      --pitchLeft;
    }
    pos += static_cast<uint64_t>(std::max<int64_t>(pitch >> 16, 0));
    const uint64_t next = pos >> 16;
    if (!looping && next >= frames) {
      // Returns without storing the locals, which would put old state back into the freed voice.
      Finish(area, i);
      return;
    }
    // Only whole frames are subtracted, so the fraction survives: in a loop from 100 to 150,
    // position 150.25 becomes 100.25.
    if (looping && next >= loopEnd) pos -= loopBack;
  }
  v.pos = pos;
  v.gain = gain;
  v.pitch = pitch;
  v.gainLeft = gainLeft;
  v.pitchLeft = pitchLeft;
}

void PolyPlayer::MixStream(char* area, unsigned i, unsigned from, unsigned to) {
  PolyVoice& v = voices_[i];
  int64_t* mix = mix_.data();
  for (unsigned t = from; t < to; ++t) {
    const size_t at = v.fifoPos + static_cast<uint32_t>(v.pos >> 16);
    // Frames that have not arrived yet play as 0.
    const int32_t a = at < v.fifo.size() ? v.fifo[at] : 0;
    const int32_t b = at + 1 < v.fifo.size() ? v.fifo[at + 1] : a;
    const int32_t s = Lerp(a, b, static_cast<int32_t>(v.pos & 0xFFFF));
    mix[t] += (int64_t{s} * (v.gain >> 16)) >> 15;
    if (v.gainLeft > 0) {
      v.gain += v.gainStep;
      --v.gainLeft;
    }
    if (v.pitchLeft > 0) {
      v.pitch += v.pitchStep;
      --v.pitchLeft;
    }
    v.pos += static_cast<uint64_t>(std::max<int64_t>(v.pitch >> 16, 0));
    // Running out of data is not the end by itself: the voice finishes once as many frames as its
    // start command announced have also arrived.
    if (v.fifoPos + (v.pos >> 16) >= v.fifo.size() && v.fifo.size() >= v.frames) {
      Finish(area, i);
      return;
    }
  }
}

void PolyPlayer::MixVoices(char* area, const PolyRegion& r, unsigned from, unsigned to) {
  for (unsigned i = 0; i < kVoices; ++i) {
    const PolyVoice& v = voices_[i];
    if (!v.active || v.format > 3) continue;  // an unknown format is muted
    if (v.stream) {
      MixStream(area, i, from, to);
      continue;
    }
    switch (v.format) {
      case 0: MixNote<0>(area, i, r, from, to); break;
      case 1: MixNote<1>(area, i, r, from, to); break;
      // Format 3 also lands here for a note voice. DirectFrames and WaveAt both give 0 for it, so
      // it is silent but still advances and finishes.
      default: MixNote<2>(area, i, r, from, to); break;
    }
  }
}

std::vector<int16_t> PolyPlayer::Render(char* area, unsigned start, unsigned n) {
  // Commands in record order, each at its block offset.
  words_.resize(n);
  // Copied out because a record may wrap around the ring's end. due_ points into words_, which
  // must not be resized until the last Apply.
  for (unsigned i = 0; i < n; ++i) words_[i] = ShmGet16(area, PolyRingOffset((start + i) % kPolyRingWords));
  const uint16_t* p = words_.data();
  const uint16_t* end = p + n;
  due_.clear();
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
    // The top 4 bits are the type and the low 12 the offset: 0x2040 is a gain command at sample
    // 64.
    const unsigned type = h >> 12;
    const unsigned words = CommandWords(type, p, end);
    if (voice >= 0) due_.push_back({h & 0x0FFFU, static_cast<unsigned>(voice), type, p});
    p += std::min<size_t>(words, static_cast<size_t>(end - p));
  }
  // Stable, so commands at one offset keep their order: a gain sorted ahead of its voice's start
  // would be wiped by it.
  std::stable_sort(due_.begin(), due_.end(), [](const Due& x, const Due& y) { return x.offset < y.offset; });
  PolyRegion region;
  region.data = SimWavetable(&region.size);
  mix_.assign(blockSamples_, 0);
  // Each voice is mixed a stretch at a time, between the offsets where
  // commands fall.
  size_t next = 0;
  for (unsigned t = 0; t < blockSamples_;) {
    while (next < due_.size() && due_[next].offset <= t) {
      Apply(area, due_[next].voice, due_[next].w, due_[next].type, end);
      ++next;
    }
    // Always beyond t, as everything due by t has been applied. In a block of 256, commands at 0
    // and 100 give the stretches 0 to 100 and 100 to 256.
    const unsigned until = next < due_.size() ? std::min<unsigned>(due_[next].offset, blockSamples_) : blockSamples_;
    MixVoices(area, region, t, until);
    t = until;
  }
  // Offsets at or past the block's end still take effect, in time for the next record.
  for (; next < due_.size(); ++next) Apply(area, due_[next].voice, due_[next].w, due_[next].type, end);
  std::vector<int16_t> out(blockSamples_);
  for (unsigned t = 0; t < blockSamples_; ++t) out[t] = static_cast<int16_t>(std::clamp<int64_t>(mix_[t], -32768, 32767));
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
    // Carries the remainder between frames: a rate of 22,050 would give 220 and 221 samples in
    // turn.
    owed_ += kPolySynthRate;
    need = owed_ / 100;
    owed_ %= 100;
  }
  bool took = false;
  while (!draining_ && ahead_ < need) {
    unsigned r = ShmGet16(area, kPolyReadIndex) % kPolyRingWords;
    const unsigned w = ShmGet16(area, kPolyWriteIndex) % kPolyRingWords;
    if (r == w) {
      // Reported once per dry spell; the next record found arms it again.
      if (!emptyReported_) events.push_back(kStatusPolyEmpty);
      emptyReported_ = true;
      break;
    }
    emptyReported_ = false;
    const unsigned used = (w + kPolyRingWords - r) % kPolyRingWords;
    const unsigned n = ShmGet16(area, PolyRingOffset(r));
    // A record is a length word and n more, so n must be below used. A zero or too large length
    // ends the stream: the rest of the ring is skipped and the queued samples play out.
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
    // Moved on after Render has copied the words, since this frees their space for the host.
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
  // In wideband mode the last samples count as taken at the start of the next Frame, so done is
  // reported then.
  if (draining_ && ahead_ == 0) {
    running_ = false;
    events.push_back(kStatusPolyDone);
  }
}

}  // namespace plat::dsp
