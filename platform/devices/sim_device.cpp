// The SIM card interface /dev/simi and its virtual card. Bytes the card
// sends wait in the line queue until the handset expects them; an expected
// count that the queue holds raises receive complete, one that the card
// never fills raises the time-out bit after the waiting time (board time).
#include "platform/devices/sim_device.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <mutex>

#include "platform/board/clock.h"
#include "platform/board/control.h"
#include "platform/board/device.h"
#include "platform/devices/open_list_device.h"
#include "platform/fs/root_fs.h"

namespace plat::devices {

std::mutex& SimFilesMutex() {
  static std::mutex mu;
  return mu;
}

namespace {

using plat::board::OpenFile;

SimCardFiles::Answer FilesCommand(SimCardFiles& files, const uint8_t* header, const std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> lk(SimFilesMutex());
  return files.Command(header, data);
}

constexpr plat::board::Nanos kWaitingUnit = 100 * 1000;  // 100 us
constexpr uint32_t kDefaultWaitingTime = 0x100;
constexpr uint8_t kNull = 0x60;

// Instructions whose data go to the card (T=0 case 3).
bool IncomingIns(uint8_t ins) {
  static constexpr uint8_t kIns[] = {0xA4, 0xD6, 0xDC, 0x20, 0x24, 0x26, 0x28, 0x2C,
                                     0x88, 0x32, 0xC2, 0x14, 0x10, 0xE2};
  return std::find(std::begin(kIns), std::end(kIns), ins) != std::end(kIns);
}

class SimDevice : public OpenListDevice {
 public:
  SimDevice() : OpenListDevice("/dev/simi") {}

  unsigned Poll(OpenFile&) override {
    std::lock_guard<std::mutex> lk(mu_);
    return POLLOUT | (irq_ != 0 ? POLLIN : 0u);
  }

  ssize_t Write(OpenFile&, const void* buf, size_t n) override {
    std::lock_guard<std::mutex> lk(mu_);
    if (tx_.size() + n > static_cast<size_t>(kSimMaxTransfer)) return -ENOSPC;
    std::vector<uint8_t> bytes(n);
    if (int e = plat::board::CopyFromUser(bytes.data(), reinterpret_cast<uintptr_t>(buf), n)) return e;
    tx_.insert(tx_.end(), bytes.begin(), bytes.end());
    return static_cast<ssize_t>(n);
  }

  ssize_t Read(OpenFile&, void* buf, size_t n) override {
    std::vector<uint8_t> bytes;
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (received_.empty()) return -EAGAIN;
      size_t k = std::min(n, received_.size());
      bytes.assign(received_.begin(), received_.begin() + static_cast<long>(k));
      received_.erase(received_.begin(), received_.begin() + static_cast<long>(k));
    }
    if (int e = plat::board::CopyToUser(reinterpret_cast<uintptr_t>(buf), bytes.data(), bytes.size())) return e;
    return static_cast<ssize_t>(bytes.size());
  }

  long Ioctl(OpenFile&, unsigned long request, uintptr_t arg) override {
    std::lock_guard<std::mutex> nl(notify_mu_);
    std::unique_lock<std::mutex> lk(mu_);
    long result = 0;
    switch (request) {
      case kSimResetLine:
        if (arg > 1) return -EINVAL;
        if (arg == 1 && reset_line_ == 0) CardReset();
        if (arg == 0) CardOff();
        reset_line_ = static_cast<int>(arg);
        break;
      case kSimSupply:
        if (arg > 2) return -EINVAL;
        supply_ = static_cast<int>(arg);
        if (supply_ == 0) CardOff();
        break;
      case kSimExpect:
        if (arg < 1 || arg > static_cast<uintptr_t>(kSimMaxTransfer)) return -EINVAL;
        expect_ = static_cast<size_t>(arg);
        received_.clear();
        Deliver();
        break;
      case kSimTransmit:
        if (arg < 1 || arg > tx_.size()) return -EINVAL;
        ++transmits_;
        for (size_t i = 0; i < arg; ++i) CardTake(tx_[i]);
        tx_.clear();
        irq_ |= kSimIrqTxDone;
        Deliver();
        break;
      case kSimIrqStatus:
        result = irq_;
        irq_ = 0;
        break;
      case kSimReadControl: {
        const uint32_t v = (control_ & ~kSimControlCardPresent) | (inserted_ ? kSimControlCardPresent : 0u);
        if (int e = plat::board::CopyToUser(arg, &v, sizeof v)) return e;
        break;
      }
      case kSimWriteControl:
        control_ = static_cast<uint32_t>(arg);
        break;
      case kSimClearAux:
        aux_ &= ~static_cast<uint32_t>(arg);
        break;
      case kSimSetAux:
        aux_ |= static_cast<uint32_t>(arg);
        break;
      case kSimResetInterface:  // the bytes in flight are lost
        irq_ &= kSimIrqPresence;
        expect_ = 0;
        line_.clear();
        received_.clear();
        tx_.clear();
        CancelTimeout();
        break;
      case kSimWaitingTime:
        if (arg < 1 || arg > 0xFFFF) return -EINVAL;
        waiting_time_ = static_cast<uint32_t>(arg);
        break;
      default:
        return -ENOTTY;
    }
    NotifyLocked(lk);
    return result;
  }

  // ---- board side ----
  // Every insertion raises the presence interrupt but that of the card a
  // new board starts with.
  void Insert(const SimCardScript& card, bool raise = true) {
    std::lock_guard<std::mutex> nl(notify_mu_);
    std::unique_lock<std::mutex> lk(mu_);
    card_ = card;
    inserted_ = true;
    if (raise) irq_ |= kSimIrqPresence;
    log_.clear();
    resets_ = 0;
    CardOff();
    NotifyLocked(lk);
  }
  void Remove() {
    std::lock_guard<std::mutex> nl(notify_mu_);
    std::unique_lock<std::mutex> lk(mu_);
    if (inserted_) irq_ |= kSimIrqPresence;
    inserted_ = false;
    CardOff();
    NotifyLocked(lk);
  }
  bool Inserted() {
    std::lock_guard<std::mutex> lk(mu_);
    return inserted_;
  }
  void Raise(uint16_t bits) {
    std::lock_guard<std::mutex> nl(notify_mu_);
    std::unique_lock<std::mutex> lk(mu_);
    irq_ |= bits;
    NotifyLocked(lk);
  }
  std::vector<std::vector<uint8_t>> Log() {
    std::lock_guard<std::mutex> lk(mu_);
    return log_;
  }
  SimInterfaceState State() {
    std::lock_guard<std::mutex> lk(mu_);
    return {supply_, reset_line_, control_, aux_, waiting_time_, transmits_, resets_,
            line_.size() + received_.size()};
  }

 private:
  enum class Card { kOff, kAnswered, kPps, kHeader, kData, kIdle };

  uint8_t Line(uint8_t b) const { return card_.inverse ? SimInverse(b) : b; }
  void Send(uint8_t b) { line_.push_back(Line(b)); }

  void CardOff() {
    state_ = Card::kOff;
    line_.clear();
    input_.clear();
    endless_ = false;
  }

  void CardReset() {
    CardOff();
    if (!inserted_ || supply_ == 0) return;
    ++resets_;
    if (card_.files) {
      std::lock_guard<std::mutex> lk(SimFilesMutex());
      card_.files->Reset();
    }
    for (uint8_t b : card_.atr) Send(b);
    state_ = Card::kAnswered;
  }

  void SendNulls() {
    if (card_.nulls < 0) {
      endless_ = true;
      return;
    }
    for (int i = 0; i < card_.nulls; ++i) Send(kNull);
  }

  void SendStatus() {
    Send(card_.sw1);
    Send(card_.sw2);
    log_.push_back(input_);
    input_.clear();
    state_ = Card::kIdle;
  }

  // One byte from the handset, as it stands on the line.
  void CardTake(uint8_t line_byte) {
    if (state_ == Card::kOff || !inserted_ || supply_ == 0) return;
    const uint8_t b = card_.inverse ? SimInverse(line_byte) : line_byte;
    input_.push_back(b);
    if (state_ == Card::kAnswered) state_ = b == 0xFF ? Card::kPps : Card::kHeader;
    if (state_ == Card::kIdle) state_ = Card::kHeader;
    if (state_ == Card::kPps) {
      size_t want = 3;  // PPSS, PPS0, PCK
      if (input_.size() >= 2) {
        for (int bit = 4; bit <= 6; ++bit) want += (input_[1] >> bit) & 1;
      }
      if (input_.size() < want) return;
      const std::vector<uint8_t>& reply = card_.pps.empty() ? input_ : card_.pps;
      for (uint8_t r : reply) Send(r);
      log_.push_back(input_);
      input_.clear();
      state_ = Card::kIdle;
      return;
    }
    if (state_ == Card::kHeader) {
      if (input_.size() < 5) return;
      const uint8_t ins = input_[1];
      const size_t p3 = input_[4];
      SendNulls();
      if (endless_) return;
      if (!card_.ack) {
        SendStatus();
        return;
      }
      if (card_.files) {
        FilesHeader();
        return;
      }
      Send(ins);
      if (IncomingIns(ins) && p3 > 0) {
        data_left_ = p3;
        state_ = Card::kData;
        return;
      }
      const size_t le = p3 == 0 ? 256 : p3;
      for (size_t i = 0; i < le && !IncomingIns(ins); ++i) {
        Send(card_.data.empty() ? static_cast<uint8_t>(i) : card_.data[i % card_.data.size()]);
      }
      SendStatus();
      return;
    }
    if (state_ == Card::kData && --data_left_ == 0) {
      if (card_.files) {
        const std::vector<uint8_t> data(input_.begin() + 5, input_.end());
        const SimCardFiles::Answer a = FilesCommand(*card_.files, input_.data(), data);
        SendWord(a.sw1, a.sw2);
        return;
      }
      SendStatus();
    }
  }

  // A command header for the file system: the procedure byte and the data
  // of a read, or the status word alone when the card refuses.
  void FilesHeader() {
    const uint8_t ins = input_[1];
    if (SimCardFiles::Incoming(ins) && input_[4] > 0) {
      Send(ins);
      data_left_ = input_[4];
      state_ = Card::kData;
      return;
    }
    const SimCardFiles::Answer a = FilesCommand(*card_.files, input_.data(), {});
    if (!a.data.empty()) {
      Send(ins);
      for (uint8_t b : a.data) Send(b);
    }
    SendWord(a.sw1, a.sw2);
  }

  void SendWord(uint8_t sw1, uint8_t sw2) {
    Send(sw1);
    Send(sw2);
    log_.push_back(input_);
    input_.clear();
    state_ = Card::kIdle;
  }

  // Hands the expected bytes over when the line holds them; else waits for
  // the waiting time.
  void Deliver() {
    if (expect_ == 0) return;
    if (endless_) {
      while (line_.size() < expect_) line_.push_back(Line(kNull));
    }
    if (line_.size() >= expect_) {
      CancelTimeout();
      received_.assign(line_.begin(), line_.begin() + static_cast<long>(expect_));
      line_.erase(line_.begin(), line_.begin() + static_cast<long>(expect_));
      expect_ = 0;
      irq_ |= kSimIrqRxDone;
      return;
    }
    if (timing_) return;
    timing_ = true;
    const uint64_t gen = ++timeout_gen_;
    std::weak_ptr<plat::board::Device> weak = weak_from_this();
    plat::board::ScheduleAfter(waiting_time_ * kWaitingUnit, [weak, gen] {
      auto dev = std::static_pointer_cast<SimDevice>(weak.lock());
      if (dev) dev->TimedOut(gen);
    });
  }

  void TimedOut(uint64_t gen) {
    std::lock_guard<std::mutex> nl(notify_mu_);
    std::unique_lock<std::mutex> lk(mu_);
    if (gen != timeout_gen_ || expect_ == 0) return;
    timing_ = false;
    expect_ = 0;
    irq_ |= kSimIrqTimeout;
    NotifyLocked(lk);
  }

  // The pending time-out, if any, finds its generation gone and does nothing
  // (no Cancel under the lock: it waits for a callback that takes it).
  void CancelTimeout() {
    ++timeout_gen_;
    timing_ = false;
  }

  SimCardScript card_;
  bool inserted_ = true;
  Card state_ = Card::kOff;
  std::deque<uint8_t> line_;       // sent by the card, not yet expected
  std::vector<uint8_t> received_;  // expected and complete, for read
  std::vector<uint8_t> input_;     // the card's current request
  std::vector<uint8_t> tx_;
  std::vector<std::vector<uint8_t>> log_;
  bool endless_ = false;
  size_t data_left_ = 0;
  size_t expect_ = 0;
  uint16_t irq_ = 0;
  int supply_ = 0;
  int reset_line_ = 0;
  uint32_t control_ = 0;
  uint32_t aux_ = 0;
  uint32_t waiting_time_ = kDefaultWaitingTime;
  int transmits_ = 0;
  int resets_ = 0;
  bool timing_ = false;
  uint64_t timeout_gen_ = 0;
};

std::mutex g_mu;
std::shared_ptr<SimDevice> g_sim;
SimCardScript g_card;  // the card last loaded

std::shared_ptr<SimDevice> Current() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_sim;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(const std::string& s, std::vector<uint8_t>* out) {
  if (s.size() % 2 != 0 || s.size() / 2 > static_cast<size_t>(kSimMaxTransfer)) return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

plat::board::ControlReply SimCommand(const std::vector<std::string>& args) {
  auto dev = Current();
  if (!dev) return plat::board::ControlError("no board");
  if (args.size() == 2 && args[1] == "insert") {
    SimInsertCard();
    return {};
  }
  if (args.size() == 2 && args[1] == "remove") {
    dev->Remove();
    return {};
  }
  if (args.size() >= 2 && args[1] == "card") {
    SimCardScript card;
    std::string err;
    if (!SimParseCard(std::vector<std::string>(args.begin() + 2, args.end()), &card, &err)) {
      return plat::board::ControlError(err);
    }
    SimInsertCard(card);
    return {};
  }
  if (args.size() == 3 && args[1] == "proactive") {
    std::vector<uint8_t> command;
    if (!ParseHex(args[2], &command) || command.empty() || command.size() > 255) {
      return plat::board::ControlError("sim proactive: 1 to 255 hex bytes");
    }
    if (!SimQueueProactive(command)) return plat::board::ControlError("sim proactive: the card has no file system");
    return {};
  }
  if (args.size() == 2 && args[1] == "toolkit") {
    // What the card in use was sent: "profile HEX", "response HEX" and
    // "envelope HEX" lines, each kind in order.
    std::shared_ptr<SimCardFiles> files = SimCardFileSystem();
    if (!files) return plat::board::ControlError("sim toolkit: the card has no file system");
    plat::board::ControlReply r;
    auto hex = [](const std::vector<uint8_t>& b) {
      static const char kDigits[] = "0123456789ABCDEF";
      std::string out;
      for (uint8_t v : b) out += {kDigits[v >> 4], kDigits[v & 0x0F]};
      return out;
    };
    std::lock_guard<std::mutex> lk(SimFilesMutex());
    for (const auto& b : files->Profiles()) r.lines.push_back("profile " + hex(b));
    for (const auto& b : files->Responses()) r.lines.push_back("response " + hex(b));
    for (const auto& b : files->Envelopes()) r.lines.push_back("envelope " + hex(b));
    return r;
  }
  if (args.size() == 2 && args[1] == "status") {
    const SimInterfaceState s = dev->State();
    plat::board::ControlReply r;
    r.lines.push_back(std::string("card ") + (dev->Inserted() ? "inserted" : "absent"));
    r.lines.push_back("supply " + std::to_string(s.supply) + " reset " + std::to_string(s.reset_line));
    r.lines.push_back("answers to reset " + std::to_string(s.resets) + ", bytes unread " + std::to_string(s.unread));
    return r;
  }
  return plat::board::ControlError("usage: sim insert | sim remove | sim status | sim card [WORDS] | sim proactive HEX | sim toolkit");
}

}  // namespace

uint8_t SimInverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | ((b >> i) & 1) << (7 - i));
  return static_cast<uint8_t>(~r);
}

bool SimParseCard(const std::vector<std::string>& words, SimCardScript* out, std::string* err) {
  SimCardScript card;
  for (const std::string& w : words) {
    const size_t eq = w.find('=');
    const std::string key = w.substr(0, eq == std::string::npos ? w.size() : eq);
    const std::string value = eq == std::string::npos ? "" : w.substr(eq + 1);
    uint64_t n = 0;
    std::vector<uint8_t> bytes;
    bool ok = true;
    if (key == "atr") {
      ok = ParseHex(value, &bytes) && !bytes.empty();
      card.atr = bytes;
    } else if (key == "pps") {
      ok = ParseHex(value, &card.pps);
    } else if (key == "data") {
      ok = ParseHex(value, &card.data);
    } else if (key == "sw") {
      ok = ParseHex(value, &bytes) && bytes.size() == 2;
      if (ok) card.sw1 = bytes[0], card.sw2 = bytes[1];
    } else if (key == "nulls") {
      if (value == "forever") {
        card.nulls = -1;
      } else {
        ok = plat::board::ParseUnsigned(value, &n) && n <= 1000;
        card.nulls = static_cast<int>(n);
      }
    } else if (key == "file") {
      std::string text, why;
      auto files = std::make_shared<SimCardFiles>();
      ok = plat::fs::ReadFile(value, &text, 1 << 20) >= 0 && SimCardFiles::Parse(text, files.get(), &why);
      if (!ok && err) *err = why.empty() ? "cannot read card file " + value : why;
      if (!ok) return false;
      card.files = files;
    } else if (key == "inverse" || key == "ack") {
      ok = value == "0" || value == "1";
      (key == "inverse" ? card.inverse : card.ack) = value == "1";
    } else {
      ok = false;
    }
    if (!ok) {
      if (err) *err = "bad card word: " + w;
      return false;
    }
  }
  *out = std::move(card);
  return true;
}

std::shared_ptr<plat::board::Device> NewSimDevice() {
  auto dev = std::make_shared<SimDevice>();
  std::lock_guard<std::mutex> lk(g_mu);
  dev->Insert(g_card, false);
  g_sim = dev;
  return dev;
}

void RegisterSimCommands() {
  plat::board::RegisterControlCommand(
      "sim", "sim insert | sim remove | sim status | sim card [atr=HEX inverse=0|1 pps=HEX "
             "nulls=N|forever ack=0|1 data=HEX sw=HHHH file=PATH] | sim proactive HEX: the virtual SIM card",
      SimCommand);
}

bool SimInsertCard(const SimCardScript& card) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_card = card;
  }
  auto dev = Current();
  if (!dev) return false;
  dev->Insert(card);
  return true;
}

bool SimInsertCard() {
  SimCardScript card;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    card = g_card;
  }
  auto dev = Current();
  if (!dev) return false;
  dev->Insert(card);
  return true;
}

bool SimRemoveCard() {
  auto dev = Current();
  if (!dev) return false;
  dev->Remove();
  return true;
}

bool SimCardInserted() {
  auto dev = Current();
  return dev && dev->Inserted();
}

bool SimRaiseIrq(uint16_t bits) {
  auto dev = Current();
  if (!dev) return false;
  dev->Raise(bits);
  return true;
}

std::vector<std::vector<uint8_t>> SimCardReceived() {
  auto dev = Current();
  return dev ? dev->Log() : std::vector<std::vector<uint8_t>>();
}

bool SimQueueProactive(const std::vector<uint8_t>& command) {
  std::shared_ptr<SimCardFiles> files = SimCardFileSystem();
  if (!files) return false;
  std::lock_guard<std::mutex> lk(SimFilesMutex());
  files->QueueProactive(command);
  return true;
}

std::shared_ptr<SimCardFiles> SimCardFileSystem() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_card.files;
}

SimInterfaceState SimState() {
  auto dev = Current();
  return dev ? dev->State() : SimInterfaceState{};
}

}  // namespace plat::devices
