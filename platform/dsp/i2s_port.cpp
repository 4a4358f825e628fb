// The I2S audio port of the external codec: a 16 kHz stereo FIFO in each
// direction behind 16-bit registers. While on, every 2 ms of board time it
// takes 32 microphone pairs (the 8 kHz microphone, each sample twice),
// hands what was written to the earpiece (every other pair's left sample)
// and raises its interrupt line.
#include <deque>
#include <map>
#include <mutex>

#include "platform/board/clock.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/board_side.h"

namespace plat::dsp {

namespace {

constexpr board::Nanos kTick = board::kSeconds / (kI2sPairRate / kI2sPairsPerIrq);

class I2sPort {
 public:
  void Write(uint32_t addr, uint16_t v) {
    board::TimerHandle stop = 0;
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (addr == kRegI2sFifo) {
        out_.push_back(static_cast<int16_t>(v));
        if (out_.size() > 4 * kI2sFifoWords) out_.pop_front();
        return;
      }
      regs_[addr] = v;
      if (addr != kRegI2sEnable) return;
      const bool on = (v & kI2sEnableBits) == kI2sEnableBits;
      if (on && timer_ == 0) {
        timer_ = board::ScheduleAfter(kTick, [this] { Tick(); });
      } else if (!on && timer_ != 0) {
        stop = timer_;
        timer_ = 0;
        in_.clear();
        out_.clear();
      }
    }
    if (stop != 0) board::Cancel(stop);
  }

  uint16_t Read(uint32_t addr) {
    std::lock_guard<std::mutex> lk(mu_);
    if (addr == kRegI2sFifo) {
      if (in_.empty()) return 0;
      int16_t v = in_.front();
      in_.pop_front();
      return static_cast<uint16_t>(v);
    }
    if (addr == kRegI2sStatus) {
      size_t n = in_.size() < kI2sFifoWords ? in_.size() : kI2sFifoWords;
      return static_cast<uint16_t>(n << 8);
    }
    auto it = regs_.find(addr);
    return it == regs_.end() ? 0 : it->second;
  }

 private:
  void Tick() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (timer_ == 0) return;
      timer_ = board::ScheduleAfter(kTick, [this] { Tick(); });
      int16_t mic[kI2sPairsPerIrq / 2];
      MicTake(mic, kI2sPairsPerIrq / 2);
      for (unsigned p = 0; p < kI2sPairsPerIrq; ++p) {
        if (in_.size() + 2 > kI2sFifoWords) break;  // overrun: the host is late
        in_.push_back(mic[p / 2]);
        in_.push_back(mic[p / 2]);
      }
      int16_t ear[kI2sPairsPerIrq / 2];
      unsigned n = 0;
      for (unsigned p = 0; p < kI2sPairsPerIrq && out_.size() >= 2; ++p) {
        int16_t left = out_.front();
        out_.pop_front();
        out_.pop_front();
        if (p % 2 == 0) ear[n++] = left;
      }
      EarpiecePut(ear, n);
    }
    plat::kernel::RaiseIrq(IRQ_SV1160_I2S);
  }

  std::mutex mu_;
  std::map<uint32_t, uint16_t> regs_;
  std::deque<int16_t> in_, out_;
  board::TimerHandle timer_ = 0;
};

I2sPort& ThePort() {
  static I2sPort p;
  return p;
}

bool IsI2s(uint32_t addr) { return addr >= kRegI2sCtlA && addr <= kRegI2sStatus; }

}  // namespace

void I2sWrite(uint32_t addr, uint16_t v) { ThePort().Write(addr, v); }
uint16_t I2sRead(uint32_t addr) { return ThePort().Read(addr); }
bool I2sRegister(uint32_t addr) { return IsI2s(addr); }

}  // namespace plat::dsp
