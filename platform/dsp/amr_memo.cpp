#include "platform/dsp/amr_memo.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace plat::dsp {

namespace {

constexpr size_t kSpeechSamples = 160;  // 20 ms at 8 kHz
constexpr size_t kMaxFrameBytes = 32;
constexpr uint8_t kNoData = 0x7C;
constexpr uint32_t kProgressFrames = 50;  // one progress a second
constexpr uint8_t kFrameSize[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};

enum class Run { kNone, kRecord, kPlayback };

struct Memo {
  std::mutex mu;
  Run run = Run::kNone;
  MemoSink sink{};
  // Recording.
  void* enc = nullptr;
  uint8_t* blocks = nullptr;
  uint8_t mode = 0;
  uint32_t max_frames = 0, frames = 0, counted = 0;
  unsigned half = 0;
  size_t fill = 0;
  // Playback.
  void* dec = nullptr;
  const uint8_t* play = nullptr;
  uint32_t length = 0, at = 0, played_frames = 0;
  // The 20-ms frame being gathered or played out.
  int16_t speech[kSpeechSamples]{};
  size_t pos = 0;
};
Memo m;

// What to tell the sink once the lock is free.
// A frame can fill one half and end the run with the other.
struct Report {
  struct Block {
    unsigned half;
    uint32_t length, counted;
  } blocks[2]{};
  unsigned block_count = 0;
  bool progress = false, end = false, playback = false;
  uint32_t played = 0;
};

void Deliver(const MemoSink& s, const Report& r) {
  for (unsigned i = 0; i < r.block_count; ++i) {
    if (s.block) s.block(s.context, r.blocks[i].half, r.blocks[i].length, r.blocks[i].counted);
  }
  if (r.progress && s.progress) s.progress(s.context, r.played);
  if (r.end && s.end) s.end(s.context, r.playback);
}

// Under the lock: the half in hand as a block, the next half taken.
void FlushHalf(Report* r) {
  if (m.fill == 0 || r->block_count >= 2) return;
  r->blocks[r->block_count++] = {m.half, static_cast<uint32_t>(m.fill), m.counted};
  m.half ^= 1U;
  m.fill = 0;
}

void EndLocked(Report* r) {
  if (m.run == Run::kRecord) {
    FlushHalf(r);
    if (m.enc != nullptr) Encoder_Interface_exit(m.enc);
    m.enc = nullptr;
  } else if (m.run == Run::kPlayback) {
    r->playback = true;
    if (m.dec != nullptr) Decoder_Interface_exit(m.dec);
    m.dec = nullptr;
  }
  r->end = m.run != Run::kNone;
  m.run = Run::kNone;
}

void EncodeFrame(Report* r) {
  uint8_t frame[kMaxFrameBytes + 1];
  const int n = Encoder_Interface_Encode(m.enc, static_cast<enum Mode>(m.mode), m.speech, frame, 0);
  if (n <= 0) return;
  if (m.fill + static_cast<size_t>(n) > kMemoHalfBytes) FlushHalf(r);
  std::memcpy(m.blocks + m.half * kMemoHalfBytes + m.fill, frame, static_cast<size_t>(n));
  m.fill += static_cast<size_t>(n);
  m.counted += static_cast<uint32_t>(n);
  if (++m.frames >= m.max_frames) EndLocked(r);
}

// The next frame of the clip into `speech`; false at its end.
bool DecodeFrame() {
  if (m.at >= m.length) return false;
  const uint8_t type = m.play[m.at] >> 3 & 0x0F;
  const size_t size = m.play[m.at] == kNoData ? 1 : kFrameSize[type];
  if (m.at + size > m.length) return false;
  uint8_t frame[kMaxFrameBytes + 1] = {};
  std::memcpy(frame, m.play + m.at, size);
  Decoder_Interface_Decode(m.dec, frame, m.speech, 0);
  m.at += static_cast<uint32_t>(size);
  return true;
}

}  // namespace

bool MemoStartRecord(uint8_t* blocks, uint8_t mode, uint32_t max_frames, const MemoSink& sink) {
  if (blocks == nullptr || mode > 7) return false;
  Report r;
  {
    std::lock_guard<std::mutex> lk(m.mu);
    if (m.run != Run::kNone) return false;
    m.enc = Encoder_Interface_init(0);
    if (m.enc == nullptr) return false;
    m.run = Run::kRecord;
    m.sink = sink;
    m.blocks = blocks;
    m.mode = mode;
    m.max_frames = max_frames;
    m.frames = m.counted = 0;
    m.half = 0;
    m.fill = m.pos = 0;
    if (max_frames == 0) EndLocked(&r);
  }
  Deliver(sink, r);
  return true;
}

bool MemoStartPlayback(const uint8_t* frames, uint32_t length, const MemoSink& sink) {
  if (frames == nullptr && length > 0) return false;
  std::lock_guard<std::mutex> lk(m.mu);
  if (m.run != Run::kNone) return false;
  m.dec = Decoder_Interface_init();
  if (m.dec == nullptr) return false;
  m.run = Run::kPlayback;
  m.sink = sink;
  m.play = frames;
  m.length = length;
  m.at = 0;
  m.played_frames = 0;
  m.pos = kSpeechSamples;  // decode at the first frame
  return true;
}

void MemoStop() {
  Report r;
  MemoSink sink;
  {
    std::lock_guard<std::mutex> lk(m.mu);
    sink = m.sink;
    EndLocked(&r);
  }
  Deliver(sink, r);
}

bool MemoRunning() {
  std::lock_guard<std::mutex> lk(m.mu);
  return m.run != Run::kNone;
}

void MemoFrame(const int16_t* mic, int16_t* out, size_t n) {
  Report r;
  MemoSink sink;
  {
    std::lock_guard<std::mutex> lk(m.mu);
    sink = m.sink;
    if (m.run == Run::kRecord && mic != nullptr) {
      for (size_t i = 0; i < n && m.run == Run::kRecord; ++i) {
        m.speech[m.pos++] = mic[i];
        if (m.pos == kSpeechSamples) {
          m.pos = 0;
          EncodeFrame(&r);
        }
      }
    } else if (m.run == Run::kPlayback && out != nullptr) {
      for (size_t i = 0; i < n; ++i) {
        if (m.pos == kSpeechSamples) {
          if (!DecodeFrame()) {
            std::fill(out + i, out + n, int16_t{0});
            EndLocked(&r);
            break;
          }
          m.pos = 0;
          if (++m.played_frames % kProgressFrames == 0) {
            r.progress = true;
            r.played = m.at;
          }
        }
        out[i] = m.speech[m.pos++];
      }
    }
  }
  Deliver(sink, r);
}

}  // namespace plat::dsp
