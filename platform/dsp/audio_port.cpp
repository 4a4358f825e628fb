// The audio ports and WAV files.
#include "platform/dsp/audio_port.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <mutex>

#include "platform/board/clock.h"
#include "platform/dsp/shared_block.h"

namespace plat::dsp {

namespace {

// The hi-fi output kept until taken: at most a minute.
constexpr size_t kHifiKeep = 60U * kHifiRate;
// An earpiece recording: at most an hour.
constexpr size_t kEarpieceKeep = 3600U * kVoiceRate;

// An output's samples with a write position for each source, so the voice
// and the ringer that play in the same DSP frames are mixed, not appended.
// A source that wrote within the last few 10-ms frames of board time goes
// on where it stopped, so it is never shifted; one that starts (or starts
// again) joins the frame: the voice, written first in a frame, at the end,
// the ringer over the frame's last samples.
enum Source { kVoice = 0, kRinger = 1 };
constexpr uint64_t kNever = ~uint64_t{0};
constexpr uint64_t kGoesOnFrames = 5;
struct Stream {
  std::vector<int16_t> samples;
  size_t at[2] = {0, 0};
  uint64_t frame[2] = {kNever, kNever};

  void Clear() {
    samples.clear();
    at[kVoice] = at[kRinger] = 0;
    frame[kVoice] = frame[kRinger] = kNever;
  }
  void Mix(Source src, const int16_t* in, size_t n, size_t limit, uint64_t now) {
    const size_t end = samples.size();
    size_t pos = at[src];
    const bool goes_on = frame[src] != kNever && now >= frame[src] && now - frame[src] <= kGoesOnFrames;
    if (!goes_on) pos = src == kVoice ? end : end - std::min(end, n);
    frame[src] = now;
    if (pos + n > limit) return;
    if (pos > end) samples.resize(pos, 0);
    for (size_t i = 0; i < n; ++i) {
      if (pos + i < samples.size()) {
        const int32_t v = samples[pos + i] + in[i];
        samples[pos + i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
      } else {
        samples.push_back(in[i]);
      }
    }
    at[src] = pos + n;
  }
};

// Linear interpolation from one rate to another, across calls.
struct Resampler {
  double pos = 0;    // the next output's place in the input, from its first sample
  int16_t last = 0;  // the input sample before the first

  std::vector<int16_t> Run(const int16_t* in, size_t n, unsigned from, unsigned to) {
    std::vector<int16_t> out;
    if (n == 0) return out;
    const double step = static_cast<double>(from) / to;
    while (pos <= static_cast<double>(n - 1)) {
      const double f = std::floor(pos);
      const long i = static_cast<long>(f);
      const double a = i < 0 ? last : in[i];
      const double b = in[std::min<long>(i + 1, static_cast<long>(n) - 1)];
      out.push_back(static_cast<int16_t>(std::lround(a + (b - a) * (pos - f))));
      pos += step;
    }
    pos -= static_cast<double>(n);
    last = in[n - 1];
    return out;
  }
};

struct Ports {
  std::mutex mu;
  std::vector<int16_t> mic;
  size_t micPos = 0;
  bool recording = false;
  Stream earpiece;  // 8 kHz, while recording
  Stream hifi;      // the loudspeaker, 22,050 Hz, kept until taken
  Stream headset;   // 22,050 Hz, kept until taken
  Resampler voiceUp[2];  // voice to the loudspeaker, to the headset
  Resampler ringerDown;  // ringer to the earpiece
  AcousticPath path;
  std::vector<int16_t> played;  // the earpiece's last samples, newest last
  OutputRoutes routes;
};

constexpr size_t kPlayedKeep = 8000;
constexpr int kMaxPathDelay = 4000;
constexpr size_t kMaxPathTaps = 512;

Ports& ThePorts() {
  static Ports p;
  return p;
}

uint32_t Le32(std::string_view b, size_t off) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[off])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[off + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[off + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[off + 3])) << 24;
}
uint16_t Le16(std::string_view b, size_t off) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[off]) | static_cast<uint8_t>(b[off + 1]) << 8);
}
void PutLe32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}
void PutLe16(std::string* s, uint16_t v) {
  s->push_back(static_cast<char>(v));
  s->push_back(static_cast<char>(v >> 8));
}

}  // namespace

const char* OutputPortName(OutputPort o) {
  switch (o) {
    case OutputPort::kEarpiece: return "earpiece";
    case OutputPort::kLoudspeaker: return "loudspeaker";
    case OutputPort::kHeadset: return "headset";
    case OutputPort::kOff: return "off";
  }
  return "off";
}

void MicPlay(std::vector<int16_t> samples) {
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  p.mic = std::move(samples);
  p.micPos = 0;
}

void MicStop() { MicPlay({}); }

size_t MicPending() {
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  return p.mic.size() - p.micPos;
}

void MicTake(int16_t* out, size_t n) {
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  size_t k = std::min(n, p.mic.size() - p.micPos);
  std::copy_n(p.mic.begin() + static_cast<std::ptrdiff_t>(p.micPos), k, out);
  std::fill(out + k, out + n, int16_t{0});
  p.micPos += k;
}

void EarpieceRecordStart() {
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  p.earpiece.Clear();
  p.recording = true;
}

std::vector<int16_t> EarpieceRecordStop() {
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  p.recording = false;
  std::vector<int16_t> out = std::move(p.earpiece.samples);
  p.earpiece.Clear();
  return out;
}

bool EarpieceRecording() {
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  return p.recording;
}

// Board time in 10-ms frames.
static uint64_t FrameNow() { return static_cast<uint64_t>(board::Clock::Now() / (10 * board::kMillis)); }

void SetOutputRoutes(const OutputRoutes& routes) {
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  p.routes = routes;
}

OutputRoutes CurrentOutputRoutes() {
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  return p.routes;
}

void EarpiecePut(const int16_t* in, size_t n) {
  const uint64_t now = FrameNow();
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  switch (p.routes.voice) {
    case OutputPort::kEarpiece:
      if (p.path.on) {
        p.played.insert(p.played.end(), in, in + n);
        if (p.played.size() > kPlayedKeep) p.played.erase(p.played.begin(), p.played.end() - kPlayedKeep);
      }
      if (p.recording) p.earpiece.Mix(kVoice, in, n, kEarpieceKeep, now);
      break;
    case OutputPort::kLoudspeaker: {
      const std::vector<int16_t> up = p.voiceUp[0].Run(in, n, kVoiceRate, kHifiRate);
      p.hifi.Mix(kVoice, up.data(), up.size(), kHifiKeep, now);
      break;
    }
    case OutputPort::kHeadset: {
      const std::vector<int16_t> up = p.voiceUp[1].Run(in, n, kVoiceRate, kHifiRate);
      p.headset.Mix(kVoice, up.data(), up.size(), kHifiKeep, now);
      break;
    }
    case OutputPort::kOff:
      break;
  }
}

bool AcousticPathSet(const AcousticPath& path) {
  if (path.on && (path.delay < 0 || path.delay > kMaxPathDelay || path.fir.empty() || path.fir.size() > kMaxPathTaps)) {
    return false;
  }
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  p.path = path;
  p.played.assign(kPlayedKeep, 0);
  return true;
}

AcousticPath AcousticPathGet() {
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  return p.path;
}

void AcousticEchoAdd(int16_t* mic, size_t n) {
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  if (!p.path.on) return;
  const double g = std::pow(10.0, p.path.gainDb / 20.0);
  // Sample i of this frame hears the earpiece n - i samples back and more:
  // the earpiece played the previous frame while this one was taken.
  const long last = static_cast<long>(p.played.size()) - 1;
  for (size_t i = 0; i < n; ++i) {
    double acc = 0;
    for (size_t k = 0; k < p.path.fir.size(); ++k) {
      const long idx = last - static_cast<long>(n) + 1 + static_cast<long>(i) - p.path.delay - static_cast<long>(k);
      if (idx >= 0 && idx <= last) acc += p.path.fir[k] * p.played[static_cast<size_t>(idx)];
    }
    mic[i] = static_cast<int16_t>(std::clamp(std::lround(mic[i] + acc * g), -32768L, 32767L));
  }
}

std::vector<int16_t> TakeHifiOutput() {
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  std::vector<int16_t> out = std::move(p.hifi.samples);
  p.hifi.Clear();
  return out;
}

std::vector<int16_t> TakeHeadsetOutput() {
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  std::vector<int16_t> out = std::move(p.headset.samples);
  p.headset.Clear();
  return out;
}

void HifiPut(const int16_t* in, size_t n) {
  const OutputRoutes r = CurrentOutputRoutes();
  const uint64_t now = FrameNow();
  std::vector<int16_t> scaled(in, in + n);
  if (r.ringerGainDb != 0) {
    const double g = std::pow(10.0, r.ringerGainDb / 20.0);
    for (int16_t& v : scaled) v = static_cast<int16_t>(std::clamp(std::lround(v * g), -32768L, 32767L));
  }
  Ports& p = ThePorts();
  std::lock_guard<std::mutex> lk(p.mu);
  switch (r.ringer) {
    case OutputPort::kEarpiece: {
      const std::vector<int16_t> down = p.ringerDown.Run(scaled.data(), n, kHifiRate, kVoiceRate);
      if (p.recording) p.earpiece.Mix(kRinger, down.data(), down.size(), kEarpieceKeep, now);
      break;
    }
    case OutputPort::kLoudspeaker:
      p.hifi.Mix(kRinger, scaled.data(), n, kHifiKeep, now);
      break;
    case OutputPort::kHeadset:
      p.headset.Mix(kRinger, scaled.data(), n, kHifiKeep, now);
      break;
    case OutputPort::kOff:
      break;
  }
}

bool ParseWav(std::string_view b, Wav* out, std::string* err) {
  auto fail = [err](const char* why) {
    *err = why;
    return false;
  };
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return fail("not a WAV file");
  size_t off = 12;
  bool haveFmt = false;
  unsigned channels = 0, rate = 0;
  while (off + 8 <= b.size()) {
    std::string_view id = b.substr(off, 4);
    uint32_t len = Le32(b, off + 4);
    off += 8;
    if (len > b.size() - off) return fail("WAV chunk runs past the end of the file");
    if (id == "fmt ") {
      if (len < 16) return fail("WAV format chunk too short");
      uint16_t format = Le16(b, off);
      channels = Le16(b, off + 2);
      rate = Le32(b, off + 4);
      uint16_t bits = Le16(b, off + 14);
      if (format != 1 || bits != 16) return fail("only 16-bit PCM WAV files are supported");
      if (channels < 1 || channels > 2) return fail("only mono or stereo WAV files are supported");
      if (rate < 1000 || rate > 192000) return fail("WAV sample rate out of range");
      haveFmt = true;
    } else if (id == "data") {
      if (!haveFmt) return fail("WAV data before its format");
      size_t n = len / 2;
      out->rate = rate;
      out->channels = channels;
      out->samples.resize(n);
      for (size_t i = 0; i < n; ++i) out->samples[i] = static_cast<int16_t>(Le16(b, off + 2 * i));
      out->samples.resize(n - n % channels);
      return true;
    }
    off += len + (len & 1U);
  }
  return fail("WAV file without data");
}

std::string MakeWav(const std::vector<int16_t>& mono, unsigned rate) {
  std::string s = "RIFF";
  const auto dataLen = static_cast<uint32_t>(mono.size() * 2);
  PutLe32(&s, 36 + dataLen);
  s += "WAVEfmt ";
  PutLe32(&s, 16);
  PutLe16(&s, 1);
  PutLe16(&s, 1);
  PutLe32(&s, rate);
  PutLe32(&s, rate * 2);
  PutLe16(&s, 2);
  PutLe16(&s, 16);
  s += "data";
  PutLe32(&s, dataLen);
  for (int16_t v : mono) PutLe16(&s, static_cast<uint16_t>(v));
  return s;
}

std::vector<int16_t> ToMono(const Wav& wav, unsigned rate) {
  const size_t frames = wav.channels ? wav.samples.size() / wav.channels : 0;
  std::vector<int32_t> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    int32_t sum = 0;
    for (unsigned c = 0; c < wav.channels; ++c) sum += wav.samples[i * wav.channels + c];
    mono[i] = sum / static_cast<int32_t>(wav.channels);
  }
  if (wav.rate == rate || frames == 0) return std::vector<int16_t>(mono.begin(), mono.end());
  const size_t outN = static_cast<size_t>(static_cast<uint64_t>(frames) * rate / wav.rate);
  std::vector<int16_t> out(outN);
  for (size_t j = 0; j < outN; ++j) {
    // Position j * wav.rate / rate in input samples, in 1/rate steps.
    uint64_t num = static_cast<uint64_t>(j) * wav.rate;
    size_t i = static_cast<size_t>(num / rate);
    int64_t frac = static_cast<int64_t>(num % rate);
    int64_t a = mono[i], b = i + 1 < frames ? mono[i + 1] : mono[i];
    out[j] = static_cast<int16_t>(a + (b - a) * frac / static_cast<int64_t>(rate));
  }
  return out;
}

}  // namespace plat::dsp
