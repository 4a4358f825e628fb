// The simulated DSP: register file and firmware.
#include "platform/dsp/sim_dsp.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/board/clock.h"
#include "platform/dsp/amr_memo.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/echo_canceller.h"
#include "platform/dsp/poly_player.h"
#include "platform/dsp/poly_ring.h"
#include "platform/kernel/board_side.h"

namespace plat::dsp {

namespace {

constexpr uint16_t PatchWord(size_t image, size_t i) { return static_cast<uint16_t>((image << 12) | (i & 0x0FFF)); }

// The band-split filter: 40 symmetric taps (the 20 the host gives and
// their mirror), whose sum is 2^15.
constexpr unsigned kQmfTaps = 40;
constexpr int kQmfShift = 15;

// opencore-amrnb's storage-format frame: the table-of-contents byte (frame
// type in bits 3-6, quality bit 2), then up to 31 bytes of core bits.
constexpr size_t kStorageBytes = 32;
constexpr unsigned kStorageSid = 8;
constexpr unsigned kStorageNoData = 15;
constexpr uint8_t kStorageQuality = 0x04;

// Frames the frame clock may fall behind before it starts again from now.
constexpr board::Nanos kFrameCatchUp = 5;

// How often the firmware looks at the I2S count in wideband operation.
constexpr std::chrono::milliseconds kWidebandPoll{5};

template <size_t N>
constexpr std::array<uint16_t, N> MakeImage(size_t image) {
  std::array<uint16_t, N> a{};
  for (size_t i = 0; i < N; ++i) a[i] = PatchWord(image, i);
  return a;
}

class Dsp {
 public:
  ~Dsp() { Stop(); }

  void Write8(uint32_t addr, uint8_t v) {
    if (addr == kRegReset) {
      {
        std::lock_guard<std::mutex> lk(mu_);
        regs_[addr] = v;
      }
      if (v & kResetHold)
        Stop();
      else if (v & kResetRun)
        Start();
      return;
    }
    std::lock_guard<std::mutex> lk(mu_);
    regs_[addr] = v;
    // The firmware takes what the ring holds before the write returns.
    if (addr == kRegDoorbell && v == kDoorbellRing) Wake();
  }
  void Write32(uint32_t addr, uint32_t v) {
    std::lock_guard<std::mutex> lk(mu_);
    regs_[addr] = v;
  }
  uint32_t Read32(uint32_t addr) {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = regs_.find(addr);
    return it == regs_.end() ? 0 : it->second;
  }

  void Reset() {
    Stop();
    std::lock_guard<std::mutex> lk(mu_);
    frames_ = 0;
    echo_.Reset();
    echoRef_.fill(0);
    ResetAudio();
    version_ = 2;
    take_ = true;
    acks_ = true;
    mode_ = 0;
    taken_ = 0;
    data_.fill(0);
    prog_.fill(0);
    regs_.clear();
  }
  void SetVersion(uint16_t v) {
    std::lock_guard<std::mutex> lk(mu_);
    version_ = v;
  }
  void SetTake(bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    take_ = on;
    Wake();
  }
  void SetHifiRequests(bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    hifiRequests_ = on;
  }
  void SetAcks(bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    acks_ = on;
  }
  void Post(uint16_t code, uint16_t a, uint16_t b, uint16_t c) {
    std::lock_guard<std::mutex> lk(mu_);
    if (void* ctl = Control()) {
      PostStatus(ctl, code, a, b, c);
      plat::kernel::RaiseIrq(IRQ_SV1160_DSP);
    }
  }
  bool Running() {
    std::lock_guard<std::mutex> lk(mu_);
    return thread_.joinable();
  }
  uint16_t Data(uint16_t a) {
    std::lock_guard<std::mutex> lk(mu_);
    return data_[a];
  }
  uint16_t Prog(uint16_t a) {
    std::lock_guard<std::mutex> lk(mu_);
    return prog_[a];
  }
  uint16_t Mode() {
    std::lock_guard<std::mutex> lk(mu_);
    return mode_;
  }
  unsigned long Taken() {
    std::lock_guard<std::mutex> lk(mu_);
    return taken_;
  }
  unsigned long Frames() {
    std::lock_guard<std::mutex> lk(mu_);
    return frames_;
  }
  unsigned HifiPending() {
    std::lock_guard<std::mutex> lk(mu_);
    return hifiAvail_;
  }

 private:
  void Start() {
    std::lock_guard<std::mutex> lk(mu_);
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    std::thread t;
    board::TimerHandle h = 0;
    {
      std::lock_guard<std::mutex> lk(mu_);
      stop_ = true;
      cv_.notify_all();
      t = std::move(thread_);
      framesOn_ = false;
      h = frameTimer_;
      frameTimer_ = 0;
    }
    if (h != 0) board::Cancel(h);
    if (t.joinable()) t.join();
    std::lock_guard<std::mutex> lk(mu_);
    FreeEncoder();
    FreeDecoder();
    dtx_ = 0;
  }

  void ResetAudio() {
    hifiRunning_ = false;
    hifiRequests_ = true;
    hifiAvail_ = 0;
    hifiAcc_ = 0;
    poly_.Reset();
    dtx_ = 0;
    qmf_.fill(0);
    for (auto& q : qmfBands_) q.fill(0);
    qmfCoeffs_.fill(0);
  }

  // The first window's block, or null before it is set. During a frame,
  // the one the frame started with.
  void* Block() {
    if (frameBlock_ != nullptr) return frameBlock_;
    auto it = regs_.find(kRegWindow0);
    if (it == regs_.end()) return nullptr;
    return plat::kernel::BusToVirt(static_cast<dma_addr_t>(it->second & ~0x1FFFU), kSharedSize);
  }

  // Under mu_: the frame clock starts once the firmware runs.
  void StartFrames() {
    if (framesOn_) return;
    framesOn_ = true;
    nextFrame_ = board::Clock::Now() + kFrameNanos;
    frameTimer_ = board::ScheduleAt(nextFrame_, [this] { Frame(); });
  }

  // Under mu_: the next frame on the converters' own clock, one period
  // after the last one was due, however late that one ran. A clock that
  // fell more than a few frames behind (a stopped host) starts again from
  // now rather than running the missed frames back to back.
  void ScheduleNextFrame() {
    const board::Nanos now = board::Clock::Now();
    nextFrame_ += kFrameNanos;
    // A stepped clock owes no frames: running them is the stepper's part.
    const bool restart = board::Clock::IsVirtual() ? nextFrame_ <= now
                                                   : now - nextFrame_ > kFrameCatchUp * kFrameNanos;
    if (restart) nextFrame_ = now + kFrameNanos;
    frameTimer_ = board::ScheduleAt(nextFrame_, [this] { Frame(); });
  }

  // On the board's timer thread; the interrupt is taken there too, once
  // the frame is in place and mu_ is free for the handler's commands.
  void Frame() {
    if (FrameLocked()) plat::kernel::DeliverIrq(IRQ_SV1160_DSP);
  }
  bool FrameLocked() {
    std::lock_guard<std::mutex> lk(mu_);
    if (!framesOn_) return false;
    ScheduleNextFrame();
    frameBlock_ = Block();
    if (frameBlock_ == nullptr) return false;
    const bool ran = RunFrame(static_cast<char*>(frameBlock_) + kControlArea * kAreaSize);
    frameBlock_ = nullptr;
    return ran;
  }
  bool RunFrame(void* ctl) {
    if (mode_ & kModeWideband) {
      // The I2S port paces wideband frames, the ringtone's with them.
      HifiFrame(ctl);
      return true;
    }
    const uint16_t count = ShmGet16(ctl, kCtlAudioIsrCount);
    const unsigned half = count & 1U;
    NarrowbandFrame(ctl, half);
    HifiFrame(ctl);
    PolyFrame(ctl);
    ShmPut16(ctl, kCtlBufferIndex, static_cast<uint16_t>(half));
    ShmPut16(ctl, kCtlAudioIsrCount, static_cast<uint16_t>(count + 1));
    ++frames_;
    PostStatus(ctl, kStatusFrame, static_cast<uint16_t>(count + 1), 0, 0);
    return true;
  }

  // The microphone's last 80 samples into the half just used; out to the
  // earpiece the other half, which the host filled at the last frame and
  // the converter plays from now on.
  void NarrowbandFrame(void* ctl, unsigned half) {
    int16_t buf[kHalfWords] = {};
    MicTake(buf, kNbFrameSamples);
    AcousticEchoAdd(buf, kNbFrameSamples);
    if (ShmGet16(ctl, kCtlAudioReg) & kAudioRegMicMuted) std::fill_n(buf, kNbFrameSamples, int16_t{0});
    EchoFrame(buf);
    MemoFrame(buf, nullptr, kNbFrameSamples);
    ShmPutSamples(ctl, HalfOffset(kCtlIngress, half), buf, kHalfWords);
    ShmGetSamples(ctl, NbSampleOffset(kCtlEgress, half ^ 1U, 0), buf, kNbFrameSamples);
    MemoFrame(nullptr, buf, kNbFrameSamples);
    EarpiecePut(buf, kNbFrameSamples);
    std::copy_n(buf, kNbFrameSamples, echoRef_.begin());
  }

  // The echo canceller on the microphone's frame, while modeControl has
  // its echo bit and the host's mode control word is 1, with the
  // parameters of the host's block; its levels and both coefficient sets
  // go to the echo area.
  void EchoFrame(int16_t* mic) {
    if ((mode_ & kModeEcho) == 0) return;
    char* block = static_cast<char*>(Block());
    if (block == nullptr || ShmGet16(block, kEchoModeControl) != 1) return;
    EchoParams p;
    p.taps = static_cast<int16_t>(ShmGet16(block, kEchoNoCoefs));
    if (p.taps <= 0) p.taps = 1;
    p.uStep = ShmGet16(block, kEchoUStep);
    p.dtdHang = ShmGet16(block, kEchoDtdHang);
    p.dtdThresh = static_cast<int16_t>(ShmGet16(block, kEchoDtdThresh));
    p.nlpGain = ShmGet16(block, kEchoNlpGain);
    p.nlpOn = (ShmGet16(block, kEchoNlpCtrl) & 1) == 0;
    p.comfortNoise = ShmGet16(block, kEchoCngEnable) == 1;
    echo_.SetParams(p);
    char* area = block + kEchoArea * kAreaSize;
    // Sets the host wrote since the last frame are taken up.
    auto sentAt = [](int k) { return kEchoOfflineCoefs + 2 * static_cast<size_t>(k); };
    auto adaptingAt = [](int k) { return kEchoOnlineCoefs + 2 * static_cast<size_t>(k); };
    bool written = false;
    for (int k = 0; k < kEcMaxTaps && !written; ++k) {
      written = static_cast<int16_t>(ShmGet16(area, sentAt(k))) != echo_.SentQ15()[k] ||
                static_cast<int16_t>(ShmGet16(area, adaptingAt(k))) != echo_.AdaptingQ15()[k];
    }
    if (written) {
      std::array<int16_t, kEcMaxTaps> adapting{}, sent{};
      for (int k = 0; k < kEcMaxTaps; ++k) {
        sent[k] = static_cast<int16_t>(ShmGet16(area, sentAt(k)));
        adapting[k] = static_cast<int16_t>(ShmGet16(area, adaptingAt(k)));
      }
      echo_.LoadQ15(adapting, sent);
    }
    // The area holds both sets as they are now.
    const uint32_t gen = echo_.Q15Generation();
    const std::array<int16_t, kEcMaxTaps> sent = echo_.SentQ15();
    const std::array<int16_t, kEcMaxTaps> adapting = echo_.AdaptingQ15();
    if (ShmGet16(block, kEchoTransferFlag) == 1) {
      echo_.Transfer();
      ShmPut16(block, kEchoTransferFlag, 0);
    }
    const EchoLevels lv = echo_.Process(mic, echoRef_.data(), mic, kNbFrameSamples);
    ShmPut16(area, kEchoFarIn, static_cast<uint16_t>(lv.farIn));
    ShmPut16(area, kEchoFarOut, static_cast<uint16_t>(lv.farOut));
    ShmPut16(area, kEchoNearIn, static_cast<uint16_t>(lv.nearIn));
    ShmPut16(area, kEchoOnlineOut, static_cast<uint16_t>(lv.onlineOut));
    if (echo_.Q15Generation() == gen) return;
    // Only the words the frame changed: the area holds the rest already.
    for (int k = 0; k < kEcMaxTaps; ++k) {
      if (echo_.SentQ15()[k] != sent[k]) ShmPut16(area, sentAt(k), static_cast<uint16_t>(echo_.SentQ15()[k]));
      if (echo_.AdaptingQ15()[k] != adapting[k])
        ShmPut16(area, adaptingAt(k), static_cast<uint16_t>(echo_.AdaptingQ15()[k]));
    }
  }

  // Wideband: the host's I2S interrupt fills and plays the double buffers
  // at 16 kHz and counts each 160 pairs in i2sIsrCount; the DSP then splits
  // the half just filled into its two bands and reports a frame. Once the
  // host has written its two egress bands (counted at 0x720), the DSP
  // joins them into that half, which the port plays next.
  // True when it posted a status.
  bool WidebandService(void* ctl) {
    bool posted = false;
    const uint16_t i2s = ShmGet16(ctl, kCtlI2sIsrCount);
    const unsigned half = (i2s - 1U) & 1U;
    if (i2s != lastI2s_) {
      lastI2s_ = i2s;
      SplitHalf(ctl, half);
      PolyFrame(ctl);
      const uint16_t count = ShmGet16(ctl, kCtlAudioIsrCount);
      ShmPut16(ctl, kCtlBufferIndex, static_cast<uint16_t>(half));
      ShmPut16(ctl, kCtlAudioIsrCount, static_cast<uint16_t>(count + 1));
      ++frames_;
      PostStatus(ctl, kStatusFrame, static_cast<uint16_t>(count + 1), 0, 0);
      posted = true;
    }
    const uint16_t egress = ShmGet16(ctl, kCtlWbEgressCount);
    if (egress != lastWbEgress_) {
      lastWbEgress_ = egress;
      JoinBands(ctl, half);
    }
    return posted;
  }

  void SplitHalf(void* ctl, unsigned half) {
    int16_t wide[kWbFrameSamples], low[kBandSamples], high[kBandSamples];
    ShmGetSamples(ctl, HalfOffset(kCtlIngress, half), wide, kWbFrameSamples);
    if (ShmGet16(ctl, kCtlAudioReg) & kAudioRegMicMuted) std::fill_n(wide, kWbFrameSamples, int16_t{0});
    for (size_t m = 0; m < kBandSamples; ++m) {
      Shift(qmf_, wide[2 * m]);
      Shift(qmf_, wide[2 * m + 1]);
      int64_t even = 0, odd = 0;
      for (unsigned k = 0; k < kQmfTaps; k += 2) {
        even += static_cast<int64_t>(qmfCoeffs_[k]) * qmf_[k];
        odd += static_cast<int64_t>(qmfCoeffs_[k + 1]) * qmf_[k + 1];
      }
      low[m] = Sat((even + odd) >> kQmfShift);
      high[m] = Sat((even - odd) >> kQmfShift);
    }
    ShmPutSamples(ctl, kCtlIngressLow, low, kBandSamples);
    ShmPutSamples(ctl, kCtlIngressHigh, high, kBandSamples);
  }

  void JoinBands(void* ctl, unsigned half) {
    int16_t wide[kWbFrameSamples], low[kBandSamples], high[kBandSamples];
    ShmGetSamples(ctl, kCtlEgressLow, low, kBandSamples);
    ShmGetSamples(ctl, kCtlEgressHigh, high, kBandSamples);
    for (size_t m = 0; m < kBandSamples; ++m) {
      for (unsigned j = 0; j < 2; ++j) {
        // The bands upsampled by two: a sample, then a zero.
        Shift(qmfBands_[0], j == 0 ? low[m] : 0);
        Shift(qmfBands_[1], j == 0 ? high[m] : 0);
        int64_t acc = 0;
        for (unsigned k = 0; k < kQmfTaps; ++k) {
          int32_t hk = qmfCoeffs_[k];
          acc += static_cast<int64_t>(hk) * qmfBands_[0][k] - ((k & 1U) ? -hk : hk) * static_cast<int64_t>(qmfBands_[1][k]);
        }
        wide[2 * m + j] = Sat(acc >> (kQmfShift - 1));
      }
    }
    ShmPutSamples(ctl, HalfOffset(kCtlEgress, half), wide, kWbFrameSamples);
  }

  template <size_t N>
  static void Shift(std::array<int32_t, N>& line, int32_t v) {
    for (size_t k = N - 1; k > 0; --k) line[k] = line[k - 1];
    line[0] = v;
  }
  static int16_t Sat(int64_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

  // Plays this frame's share of the area-5 ring at 22,050 Hz and asks for
  // more while a chunk has room. While a ringtone plays, the ring is its.
  void HifiFrame(void* ctl) {
    if (!hifiRunning_ || poly_.Running()) return;
    char* area = static_cast<char*>(Block()) + kHifiArea * kAreaSize;
    hifiAcc_ += kHifiRate;
    unsigned want = hifiAcc_ / 100;
    hifiAcc_ %= 100;
    unsigned take = want < hifiAvail_ ? want : hifiAvail_;
    unsigned r = ShmGet16(area, kHifiReadIndex) % kHifiRingSamples;
    int16_t out[kHifiRate / 100 + 1];
    for (unsigned i = 0; i < take; ++i) {
      out[i] = static_cast<int16_t>(ShmGet16(area, kHifiRing + 2 * r));
      r = (r + 1) % kHifiRingSamples;
    }
    HifiPut(out, take);
    hifiAvail_ -= take;
    ShmPut16(area, kHifiReadIndex, static_cast<uint16_t>(r));
    if (hifiRequests_ && kHifiRingSamples - 1 - hifiAvail_ >= kHifiChunk) PostStatus(ctl, kStatusHifi, 0, 0, 0);
  }

  void PolyFrame(void* ctl) {
    std::vector<uint16_t> events;
    poly_.Frame(Block(), events);
    for (uint16_t e : events) PostStatus(ctl, e, 0, 0, 0);
  }

  void HifiCommand(void* ctl, uint16_t code, uint16_t op1) {
    void* block = Block();
    char* area = static_cast<char*>(block) + kHifiArea * kAreaSize;
    switch (code) {
      case kCmdHifiStart:
        if (poly_.Running()) break;  // refused: no data is asked for
        hifiRunning_ = true;
        hifiAvail_ = 0;
        hifiAcc_ = 0;
        ShmPut16(area, kHifiReadIndex, 0);
        ShmPut16(block, kHifiRunning, 1);
        PostStatus(ctl, kStatusHifi, 0, 0, 0);
        break;
      case kCmdHifiFilled:
        if (hifiRunning_) hifiAvail_ = std::min<unsigned>(hifiAvail_ + op1, kHifiRingSamples - 1);
        break;
      default:
        hifiRunning_ = false;
        hifiAvail_ = 0;
        ShmPut16(block, kHifiRunning, 0);
        break;
    }
  }

  // Under mu_: the coders, made on first use.
  void AmrCommand(void* ctl, uint16_t code, uint16_t op1) {
    switch (code) {
      case kCmdAmrEncInit:
        FreeEncoder();
        dtx_ = op1;
        enc_ = Encoder_Interface_init(dtx_ != 0 ? 1 : 0);
        break;
      case kCmdAmrEncode:
        AmrEncode(ctl, static_cast<uint8_t>(op1));
        break;
      case kCmdAmrDecInit:
        FreeDecoder();
        dec_ = Decoder_Interface_init();
        break;
      default:
        AmrDecode(ctl);
        break;
    }
  }

  void AmrEncode(void* ctl, uint8_t mode) {
    std::array<uint16_t, kAmrSerialWords> serial{};
    serial[0] = kAmrTxNoData;
    serial[kAmrSerialModeWord] = mode;
    if (enc_ == nullptr) enc_ = Encoder_Interface_init(dtx_ != 0 ? 1 : 0);
    if (mode < kAmrModes && enc_ != nullptr) {
      // The encoder works on its input in place.
      int16_t speech[kAmrSpeechSamples];
      ShmGetSamples(ctl, kCtlAmrVoice, speech, kAmrSpeechSamples);
      std::array<uint8_t, kStorageBytes> frame{};
      int n = Encoder_Interface_Encode(enc_, static_cast<enum Mode>(mode), speech, frame.data(), 0);
      const unsigned ft = (frame[0] >> 3) & 0x0FU;
      if (n > 1 && ft < kAmrModes) {
        serial[0] = kAmrTxSpeechGood;
      } else if (n > 1 && ft == kStorageSid) {
        const bool update = ((frame[1 + kAmrSidTypeBit / 8] >> (7 - kAmrSidTypeBit % 8)) & 1U) != 0;
        serial[0] = update ? kAmrTxSidUpdate : kAmrTxSidFirst;
      } else {
        n = 1;
      }
      const size_t bits = std::min<size_t>(static_cast<size_t>(n - 1) * 8, kAmrMaxBits);
      for (size_t i = 0; i < bits; ++i) serial[1 + i] = (frame[1 + i / 8] >> (7 - i % 8)) & 1U;
    }
    for (size_t i = 0; i < kAmrSerialWords; ++i) ShmPut16(ctl, kCtlAmrSerial + 2 * i, serial[i]);
  }

  // The received serial as a storage-format frame: its table-of-contents
  // byte, then the core bits. False when the serial is malformed.
  static bool AmrStorage(const std::array<uint16_t, kAmrSerialWords>& serial,
                         std::array<uint8_t, kStorageBytes>& frame) {
    const uint16_t type = serial[0], mode = serial[kAmrSerialModeWord];
    if (type > kAmrRxNoData || mode >= kAmrModes) return false;
    for (size_t i = 1; i <= kAmrMaxBits; ++i)
      if (serial[i] > 1) return false;
    std::array<uint16_t, kAmrMaxBits> bits{};
    std::copy_n(serial.begin() + 1, kAmrMaxBits, bits.begin());
    unsigned ft = kStorageNoData;
    size_t count = 0;
    bool good = true;
    switch (type) {
      case kAmrRxSpeechBad:
        good = false;
        [[fallthrough]];
      case kAmrRxSpeechGood:
      case kAmrRxSpeechDegraded:
        ft = mode;
        count = kAmrCoreBits[mode];
        break;
      case kAmrRxSidBad:
        good = false;
        [[fallthrough]];
      case kAmrRxSidFirst:
      case kAmrRxSidUpdate:
        // The frame type and mode words say what the SID's own bits say.
        ft = kStorageSid;
        count = kAmrSidBits;
        if (type != kAmrRxSidBad) bits[kAmrSidTypeBit] = type == kAmrRxSidUpdate ? 1 : 0;
        for (unsigned b = 0; b < 3; ++b) bits[kAmrSidTypeBit + 1 + b] = (mode >> b) & 1U;
        break;
      default:  // onset, no data
        break;
    }
    frame.fill(0);
    frame[0] = static_cast<uint8_t>(ft << 3 | (good ? kStorageQuality : 0));
    for (size_t i = 0; i < count; ++i) frame[1 + i / 8] |= static_cast<uint8_t>(bits[i] << (7 - i % 8));
    return true;
  }

  void AmrDecode(void* ctl) {
    std::array<uint16_t, kAmrSerialWords> serial{};
    for (size_t i = 0; i < kAmrSerialWords; ++i) serial[i] = ShmGet16(ctl, kCtlAmrSerial + 2 * i);
    int16_t speech[kAmrSpeechSamples] = {};
    std::array<uint8_t, kStorageBytes> frame{};
    if (dec_ == nullptr) dec_ = Decoder_Interface_init();
    if (dec_ != nullptr && AmrStorage(serial, frame)) Decoder_Interface_Decode(dec_, frame.data(), speech, 0);
    ShmPutSamples(ctl, kCtlAmrVoice, speech, kAmrSpeechSamples);
  }

  void FreeEncoder() {
    if (enc_ != nullptr) Encoder_Interface_exit(enc_);
    enc_ = nullptr;
  }
  void FreeDecoder() {
    if (dec_ != nullptr) Decoder_Interface_exit(dec_);
    dec_ = nullptr;
  }

  // The control area through the first window, or null before it is set.
  void* Control() {
    auto it = regs_.find(kRegWindow0);
    if (it == regs_.end()) return nullptr;
    void* block = plat::kernel::BusToVirt(static_cast<dma_addr_t>(it->second & ~0x1FFFU), kSharedSize);
    return block ? static_cast<char*>(block) + kControlArea * kAreaSize : nullptr;
  }

  static void PostStatus(void* ctl, uint16_t code, uint16_t a, uint16_t b, uint16_t c) {
    unsigned w = ShmGet16(ctl, kCtlStatusWrite) % kRingEntries;
    unsigned next = (w + 1) % kRingEntries;
    if (next == ShmGet16(ctl, kCtlStatusRead)) return;  // host behind: lost
    size_t e = kCtlStatusRing + w * kRingEntrySize;
    ShmPut16(ctl, e, code);
    ShmPut16(ctl, e + 2, a);
    ShmPut16(ctl, e + 4, b);
    ShmPut16(ctl, e + 6, c);
    ShmPut16(ctl, kCtlStatusWrite, static_cast<uint16_t>(next));
  }

  // Takes every pending command; true when it posted a status.
  bool Serve(void* ctl) {
    bool posted = false;
    for (;;) {
      unsigned r = ShmGet16(ctl, kCtlCmdRead) % kRingEntries;
      if (r == ShmGet16(ctl, kCtlCmdWrite) % kRingEntries) break;
      size_t e = kCtlCmdRing + r * kRingEntrySize;
      uint16_t code = ShmGet16(ctl, e), op1 = ShmGet16(ctl, e + 2), op2 = ShmGet16(ctl, e + 4);
      uint16_t ack = ShmGet16(ctl, e + 6);
      switch (code) {
        case kCmdVersion:
          PostStatus(ctl, kStatusVersion, version_, 0, 0);
          posted = true;
          break;
        case kCmdConnect:
          ShmPut16(ctl, kCtlProcessId, kRunningMark);
          StartFrames();
          break;
        case kCmdRawDataWrite:
        case kCmdDataWrite:
          data_[op1] = op2;
          break;
        case kCmdRawProgWrite:
        case kCmdProgWrite:
          prog_[op1] = op2;
          break;
        case kCmdModeControl:
          mode_ = ShmGet16(ctl, kCtlModeControl);
          lastI2s_ = ShmGet16(ctl, kCtlI2sIsrCount);
          lastWbEgress_ = ShmGet16(ctl, kCtlWbEgressCount);
          cv_.notify_all();  // the thread's poll follows the mode
          break;
        case kCmdBandSplit:
          for (unsigned k = 0; k < kBandSplitCoeffs; ++k) {
            auto c = static_cast<int16_t>(ShmGet16(ctl, kCtlAmrSerial + 2 * k));
            qmfCoeffs_[k] = c;
            qmfCoeffs_[kQmfTaps - 1 - k] = c;
          }
          break;
        case kCmdHifiStart:
        case kCmdHifiFilled:
        case kCmdHifiStop:
          HifiCommand(ctl, code, op1);
          posted = posted || code == kCmdHifiStart;
          break;
        case kCmdAmrEncInit:
        case kCmdAmrEncode:
        case kCmdAmrDecInit:
        case kCmdAmrDecode:
          AmrCommand(ctl, code, op1);
          break;
        case kCmdPolyStart:
        case kCmdPolyCancel:
          // A ringtone takes the area-5 ring over from hi-fi playback.
          if (code == kCmdPolyStart && hifiRunning_) HifiCommand(ctl, kCmdHifiStop, 0);
          if (uint16_t e = poly_.Command(Block(), code, op1, op2)) {
            PostStatus(ctl, e, 0, 0, 0);
            posted = true;
          }
          break;
        default:
          break;
      }
      ++taken_;
      ShmPut16(ctl, kCtlCmdRead, static_cast<uint16_t>((r + 1) % kRingEntries));
      if (ack == 1 && acks_) {
        PostStatus(ctl, kStatusAck, 0, 0, 0);
        posted = true;
      }
    }
    return posted;
  }

  // Under mu_: one pass of the firmware's loop, on the doorbell (in the
  // writer's thread) and, in wideband operation, on the firmware thread's
  // poll of the I2S count. Nothing runs before the reset is released.
  void Wake() {
    if (!thread_.joinable() || stop_) return;
    void* ctl = Control();
    if (!ctl || !take_) return;
    uint16_t wake = ShmGet16(ctl, kCtlWakeCount);
    ShmPut16(ctl, kCtlWakeCount, static_cast<uint16_t>(wake + 1));
    bool posted = Serve(ctl);
    if (mode_ & kModeWideband) posted = WidebandService(ctl) || posted;
    if (posted) plat::kernel::RaiseIrq(IRQ_SV1160_DSP);
  }

  // Commands come on the doorbell; the thread only polls for wideband
  // frames and sleeps otherwise.
  void Run() {
    std::unique_lock<std::mutex> lk(mu_);
    while (!stop_) {
      if (mode_ & kModeWideband)
        cv_.wait_for(lk, kWidebandPoll);
      else
        cv_.wait(lk);
      if (stop_) break;
      if (mode_ & kModeWideband) Wake();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::thread thread_;
  bool stop_ = false;
  uint16_t version_ = 2;
  bool take_ = true;
  bool acks_ = true;
  uint16_t mode_ = 0;
  unsigned long taken_ = 0;
  bool framesOn_ = false;
  board::TimerHandle frameTimer_ = 0;
  board::Nanos nextFrame_ = 0;
  void* frameBlock_ = nullptr;  // the block while a frame runs
  unsigned long frames_ = 0;
  EchoCanceller echo_;
  std::array<int16_t, kEcFrame> echoRef_{};  // the frame the earpiece plays
  bool hifiRunning_ = false;
  bool hifiRequests_ = true;
  unsigned hifiAvail_ = 0;
  unsigned hifiAcc_ = 0;
  PolyPlayer poly_;
  uint16_t dtx_ = 0;
  void* enc_ = nullptr;
  void* dec_ = nullptr;
  uint16_t lastI2s_ = 0;
  uint16_t lastWbEgress_ = 0;
  std::array<int32_t, kQmfTaps> qmf_{};
  std::array<int32_t, kQmfTaps> qmfBands_[2]{};
  std::array<int32_t, kQmfTaps> qmfCoeffs_{};
  std::map<uint32_t, uint32_t> regs_;
  std::array<uint16_t, 65536> data_{};
  std::array<uint16_t, 65536> prog_{};
};

Dsp& TheDsp() {
  static Dsp d;
  return d;
}


}  // namespace

constinit const std::array<uint16_t, kPatchTrapWords> patch_trap_array = MakeImage<kPatchTrapWords>(1);
constinit const std::array<uint16_t, kPatchMainWords> patch_main_array_A1 = MakeImage<kPatchMainWords>(2);
constinit const std::array<uint16_t, kPatchAudioIsrWords> patch_audioisr_A1 = MakeImage<kPatchAudioIsrWords>(3);

// The I2S port's registers (i2s_port.cpp).
void I2sWrite(uint32_t addr, uint16_t v);
uint16_t I2sRead(uint32_t addr);
bool I2sRegister(uint32_t addr);

void RegWrite16(uint32_t addr, uint16_t v) {
  if (I2sRegister(addr))
    I2sWrite(addr, v);
  else
    TheDsp().Write32(addr, v);
}
uint16_t RegRead16(uint32_t addr) {
  return I2sRegister(addr) ? I2sRead(addr) : static_cast<uint16_t>(TheDsp().Read32(addr));
}
void RegWrite8(uint32_t addr, uint8_t v) { TheDsp().Write8(addr, v); }
void RegWrite32(uint32_t addr, uint32_t v) { TheDsp().Write32(addr, v); }
uint32_t RegRead32(uint32_t addr) { return TheDsp().Read32(addr); }
void SimReset() { TheDsp().Reset(); }
void SimSetVersion(uint16_t v) { TheDsp().SetVersion(v); }
void SimSetTakeCommands(bool on) { TheDsp().SetTake(on); }
void SimSetAnswerAcks(bool on) { TheDsp().SetAcks(on); }
void SimPostStatus(uint16_t code, uint16_t a, uint16_t b, uint16_t c) { TheDsp().Post(code, a, b, c); }
bool SimRunning() { return TheDsp().Running(); }
uint16_t SimDataWord(uint16_t addr) { return TheDsp().Data(addr); }
uint16_t SimProgramWord(uint16_t addr) { return TheDsp().Prog(addr); }
uint16_t SimModeControl() { return TheDsp().Mode(); }
unsigned long SimCommandsTaken() { return TheDsp().Taken(); }
void SimSetHifiRequests(bool on) { TheDsp().SetHifiRequests(on); }
unsigned long SimFrames() { return TheDsp().Frames(); }
unsigned SimHifiPending() { return TheDsp().HifiPending(); }

}  // namespace plat::dsp
