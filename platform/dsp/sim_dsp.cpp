// The simulated DSP: register file and firmware thread.
#include "platform/dsp/sim_dsp.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/kernel/board_side.h"

namespace plat::dsp {

namespace {

constexpr uint16_t PatchWord(size_t image, size_t i) { return static_cast<uint16_t>((image << 12) | (i & 0x0FFF)); }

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
    if (addr == kRegDoorbell && v == kDoorbellRing) {
      bell_ = true;
      cv_.notify_all();
    }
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
    bell_ = true;
    cv_.notify_all();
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

 private:
  void Start() {
    std::lock_guard<std::mutex> lk(mu_);
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    std::thread t;
    {
      std::lock_guard<std::mutex> lk(mu_);
      stop_ = true;
      cv_.notify_all();
      t = std::move(thread_);
    }
    if (t.joinable()) t.join();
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

  void Run() {
    std::unique_lock<std::mutex> lk(mu_);
    while (!stop_) {
      cv_.wait_for(lk, std::chrono::milliseconds(5), [this] { return stop_ || bell_; });
      bell_ = false;
      if (stop_) break;
      void* ctl = Control();
      if (!ctl || !take_) continue;
      uint16_t wake = ShmGet16(ctl, kCtlWakeCount);
      ShmPut16(ctl, kCtlWakeCount, static_cast<uint16_t>(wake + 1));
      if (Serve(ctl)) plat::kernel::RaiseIrq(IRQ_SV1160_DSP);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::thread thread_;
  bool stop_ = false;
  bool bell_ = false;
  uint16_t version_ = 2;
  bool take_ = true;
  bool acks_ = true;
  uint16_t mode_ = 0;
  unsigned long taken_ = 0;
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

}  // namespace plat::dsp
