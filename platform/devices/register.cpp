// Registration of the board devices, their control commands and the
// board-side accessors.
#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/board/control.h"
#include "platform/devices/devices_internal.h"
#include "platform/devices/accessory_commands.h"
#include "platform/devices/halaudio_device.h"
#include "platform/devices/lights_command.h"
#include "platform/devices/sim_device.h"
#include "platform/devices/keypad_device.h"
#include "platform/devices/lcd_device.h"
#include "platform/devices/watchdog_device.h"
#include "platform/ipc/ipc.h"

namespace plat::devices {
namespace {

// Counts of a freshly started board: headset key released (channel 1),
// a charged battery at room temperature (3, 4), board revision 3 (5).
constexpr uint16_t kAdcDefaults[kAdcChannels] = {1023, 0, 600, 536, 100};

struct Board {
  std::shared_ptr<TimerService> timers;
  std::shared_ptr<PmuDevice> pmu;
  std::shared_ptr<GpioDevice> gpio;
  std::array<std::shared_ptr<AdcDevice>, kAdcChannels> adc;
  std::shared_ptr<VersionDevice> version;
  std::shared_ptr<ComctlDevice> comctl;
  std::shared_ptr<WatchdogDevice> watchdog;
  std::shared_ptr<KeypadDevice> keypad;
  std::shared_ptr<LcdDevice> lcd;
  std::vector<std::string> nodes;
};

std::mutex g_mu;
std::shared_ptr<Board> g_board;
// The board's queues take a timer record as a pointer-sized payload.
int MsgPost(int queue_id, void* record) {
  struct {
    long type;
    void* record;
  } msg{kRelPostType, record};
  return plat_msgsnd(queue_id, &msg, sizeof msg.record, IPC_NOWAIT) == 0 ? 0 : -errno;
}

QueuePost g_post = MsgPost;  // kept across re-registration
bool g_commands = false;

std::shared_ptr<Board> Current() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_board;
}

// Decimal or 0x-hex number in [0, max].
bool ParseNumber(std::string_view s, unsigned long max, unsigned long* out) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  if (s.empty()) return false;
  unsigned long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size() || v > max) return false;
  *out = v;
  return true;
}

plat::board::ControlReply Err(std::string why) {
  plat::board::ControlReply r;
  r.ok = false;
  r.error = std::move(why);
  return r;
}

plat::board::ControlReply PmuCommand(const std::vector<std::string>& args) {
  auto b = Current();
  if (!b) return Err("no board");
  unsigned long n, v;
  if (args.size() == 3 && args[1] == "irq") {
    if (!ParseNumber(args[2], kPmuSources - 1, &n)) return Err("source must be 0 to 23");
    b->pmu->Raise(static_cast<int>(n));
    return {};
  }
  if ((args.size() == 3 || args.size() == 4) && args[1] == "reg") {
    if (!ParseNumber(args[2], kPmuRegisters - 1, &n)) return Err("register must be 0 to 63");
    plat::board::ControlReply r;
    if (args.size() == 3) {
      r.lines.push_back(std::to_string(b->pmu->Get(static_cast<int>(n))));
      return r;
    }
    if (!ParseNumber(args[3], 255, &v)) return Err("value must be 0 to 255");
    b->pmu->Set(static_cast<int>(n), static_cast<uint8_t>(v));
    return r;
  }
  return Err("usage: pmu irq N | pmu reg R [V]");
}

plat::board::ControlReply GpioCommand(const std::vector<std::string>& args) {
  auto b = Current();
  if (!b) return Err("no board");
  unsigned long n, v;
  if (args.size() == 3 && args[1] == "irq") {
    if (!ParseNumber(args[2], kGpioLines - 1, &n)) return Err("line must be 0 to 31");
    b->gpio->Raise(static_cast<int>(n));
    return {};
  }
  if (args.size() == 2 || args.size() == 3) {
    if (!ParseNumber(args[1], kGpioLines - 1, &n)) return Err("line must be 0 to 31");
    plat::board::ControlReply r;
    if (args.size() == 2) {
      r.lines.push_back(b->gpio->Level(static_cast<int>(n)) ? "1" : "0");
      return r;
    }
    if (!ParseNumber(args[2], 1, &v)) return Err("level must be 0 or 1");
    b->gpio->SetLevel(static_cast<int>(n), v != 0);
    return r;
  }
  return Err("usage: gpio N [0|1] | gpio irq N");
}

plat::board::ControlReply AdcCommand(const std::vector<std::string>& args) {
  auto b = Current();
  if (!b) return Err("no board");
  unsigned long n, v;
  if (args.size() < 2 || args.size() > 3) return Err("usage: adc N [VALUE]");
  if (!ParseNumber(args[1], kAdcChannels, &n) || n < 1) return Err("channel must be 1 to 5");
  auto& dev = b->adc[n - 1];
  plat::board::ControlReply r;
  if (args.size() == 2) {
    r.lines.push_back(std::to_string(dev->Get()));
    return r;
  }
  if (!ParseNumber(args[2], 65535, &v)) return Err("value must be 0 to 65535");
  dev->Set(static_cast<uint16_t>(v));
  return r;
}

}  // namespace

bool RegisterBoardDevices(std::string* err) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_board) return true;
  auto b = std::make_shared<Board>();
  b->timers = std::make_shared<TimerService>();
  b->timers->SetPost(g_post);
  b->pmu = std::make_shared<PmuDevice>();
  b->gpio = std::make_shared<GpioDevice>();
  // A fresh board has neither charger nor headset plugged.
  b->pmu->Set(kPowerRegister, kNoExternalPowerBit);
  b->gpio->SetLevel(kHeadsetLine, true);
  for (int i = 0; i < kAdcChannels; ++i) b->adc[i] = std::make_shared<AdcDevice>(i + 1, kAdcDefaults[i]);
  b->version = std::make_shared<VersionDevice>();
  b->comctl = std::make_shared<ComctlDevice>();
  b->watchdog = std::make_shared<WatchdogDevice>();
  b->keypad = std::make_shared<KeypadDevice>();
  b->lcd = std::make_shared<LcdDevice>();

  std::vector<std::shared_ptr<plat::board::Device>> devs = {
      std::make_shared<TimerDevice>("/dev/rel", b->timers),
      std::make_shared<TimerDevice>("/dev/reltime", b->timers), b->pmu, b->gpio, b->version, b->comctl,
      b->watchdog, b->keypad, b->lcd};
  devs.insert(devs.end(), b->adc.begin(), b->adc.end());
  devs.push_back(NewSimDevice());
  devs.push_back(NewHalAudioDevice());
  for (int line : kGpioTextLines) devs.push_back(std::make_shared<GpioTextNode>(b->gpio, line));
  for (auto& d : devs) {
    if (!plat::board::RegisterDevice(d)) {
      if (err) *err = d->node() + " is taken";
      for (const auto& n : b->nodes) plat::board::UnregisterDevice(n);
      return false;
    }
    b->nodes.push_back(d->node());
  }
  if (!g_commands) {
    g_commands = true;
    plat::board::RegisterControlCommand(
        "pmu", "pmu irq N | pmu reg R [V]: raise PMU interrupt source N, read or set register R",
        PmuCommand);
    plat::board::RegisterControlCommand(
        "gpio", "gpio N [0|1] | gpio irq N: read or set the level of GPIO line N, raise its interrupt",
        GpioCommand);
    plat::board::RegisterControlCommand("adc", "adc N [VALUE]: read or set converter channel N (1-5)",
                                        AdcCommand);
    RegisterWatchdogCommands();
    RegisterLightsCommand();
    RegisterAccessoryCommands();
    RegisterKeypadCommands();
    RegisterLcdCommands();
    RegisterSimCommands();
    RegisterHalAudioCommands();
  }
  g_board = std::move(b);
  return true;
}

void UnregisterBoardDevices() {
  std::shared_ptr<Board> b;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    b = std::move(g_board);
  }
  if (!b) return;
  b->watchdog->Disable();  // no reset of a board that is down
  for (const auto& n : b->nodes) plat::board::UnregisterDevice(n);
  b->timers->Release(nullptr);
}

void SetTimerQueuePost(QueuePost post) {
  if (!post) post = MsgPost;
  std::shared_ptr<Board> b;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_post = post;
    b = g_board;
  }
  if (b) b->timers->SetPost(std::move(post));
}

uint32_t TimerTicks() { return static_cast<uint32_t>(plat::board::Clock::Now() / kRelTickNanos); }

int RunningTimers() {
  auto b = Current();
  return b ? b->timers->Running() : 0;
}

bool PmuRaiseInterrupt(int source) {
  auto b = Current();
  return b && b->pmu->Raise(source);
}

uint8_t PmuRegister(int reg) {
  auto b = Current();
  return b ? b->pmu->Get(reg) : 0;
}

bool PmuSetRegister(int reg, uint8_t value) {
  auto b = Current();
  return b && b->pmu->Set(reg, value);
}

int PmuRestartControls() {
  auto b = Current();
  return b ? b->pmu->RestartControls() : 0;
}

bool GpioSetLevel(int line, bool high) {
  auto b = Current();
  return b && b->gpio->SetLevel(line, high);
}

bool GpioLevel(int line) {
  auto b = Current();
  return b && b->gpio->Level(line);
}

bool GpioRaiseInterrupt(int line) {
  auto b = Current();
  return b && b->gpio->Raise(line);
}

uint32_t GpioPending() {
  auto b = Current();
  return b ? b->gpio->Pending() : 0;
}

uint32_t GpioInterruptsEnabled() {
  auto b = Current();
  return b ? b->gpio->Enabled() : 0;
}

bool SetAdcValue(int channel, uint16_t value) {
  auto b = Current();
  if (!b || channel < 1 || channel > kAdcChannels) return false;
  b->adc[channel - 1]->Set(value);
  return true;
}

uint16_t AdcValue(int channel) {
  auto b = Current();
  if (!b || channel < 1 || channel > kAdcChannels) return 0;
  return b->adc[channel - 1]->Get();
}

std::vector<uint8_t> VersionTable() {
  auto b = Current();
  return b ? b->version->Table() : std::vector<uint8_t>();
}

void SetVersionTable(const std::vector<uint8_t>& table) {
  if (auto b = Current()) b->version->SetTable(table);
}

std::vector<ComctlRequest> ComctlRequests() {
  auto b = Current();
  return b ? b->comctl->Requests() : std::vector<ComctlRequest>();
}

void ClearComctlRequests() {
  if (auto b = Current()) b->comctl->Clear();
}

bool ComctlSleepAllowed() {
  auto b = Current();
  return b && b->comctl->SleepAllowed();
}

bool ComctlVibratorOn() {
  auto b = Current();
  return b && b->comctl->VibratorOn();
}

}  // namespace plat::devices
