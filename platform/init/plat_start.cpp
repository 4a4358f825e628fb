// Start-up of a handset program, before its main: the root folder from
// "--root DIR", real-time scheduling from "--realtime", the board with the
// SIM card of "--sim-card PATH" (a card file under the root folder), then
// the modules and their nodes as the boot scripts load them; "--network"
// puts the WLAN driver in its network mode. At exit the
// modules go in reverse order, then the board.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/board/dev_io.h"
#include "platform/devices/accessory_commands.h"
#include "platform/devices/board_devices.h"
#include "platform/devices/halaudio_device.h"
#include "platform/devices/sim_device.h"
#include "platform/dsp/audio_control.h"
#include "platform/dsp/audio_port.h"
#include "platform/fs/root_fs.h"
#include "platform/kernel/loader.h"
#include "platform/os/os.h"
#include "platform/wlan/wlan.h"

namespace {

struct Module {
  const char* name;
  const char* node;
  unsigned major;
  unsigned minor;
};

// The malloc arenas the board's threads share: each arena keeps pages of
// its own, and the threads allocate little at a time.
constexpr int kMallocArenas = 2;

// In the order of the boot scripts: kvd first.
constexpr Module kModules[] = {
    {"kvd", "/dev/kvd0", 241, 0},
    {"chimora", "/dev/chimora", 250, 0},
};

// Plain data: no static destructor may run before PlatStop.
bool g_board_started = false;
const char* g_loaded[std::size(kModules)];  // the modules loaded, in order
size_t g_loaded_count = 0;

const char* ProgramName(int argc, char** argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return "handset";
  const char* slash = std::strrchr(argv[0], '/');
  return slash ? slash + 1 : argv[0];
}

[[noreturn]] void Fail(const char* prog, const std::string& msg) {
  std::fprintf(stderr, "%s: %s\n", prog, msg.c_str());
  _exit(2);
}

// The platform's threads take no process signals (the program waits for
// them in its own threads): they are created with every asynchronous
// signal blocked. Faults stay deliverable.
class BlockSignals {
 public:
  BlockSignals() {
    sigset_t set;
    sigfillset(&set);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  BlockSignals(const BlockSignals&) = delete;
  BlockSignals& operator=(const BlockSignals&) = delete;

 private:
  sigset_t old_;
};

// What a shell command writes into a device node or a /proc/sys entry
// ("echo 0 > /proc/sys/gpio/29") reaches the node through the board.
int WriteToNode(const std::string& path, const std::string& data) {
  const int fd = plat_open(path.c_str(), O_WRONLY);
  if (fd < 0) return -errno;
  const ssize_t n = plat_write(fd, data.data(), data.size());
  const int err = n < 0 ? errno : 0;
  plat_close(fd);
  return n < 0 ? -err : 0;
}

// glibc passes the program's arguments to the constructors of the main
// executable. The environment is not read.
// The DSP's outputs go where the audio path driver routes them.
plat::dsp::OutputPort PortOf(plat::devices::HalOutput o) {
  switch (o) {
    case plat::devices::HalOutput::kEarpiece: return plat::dsp::OutputPort::kEarpiece;
    case plat::devices::HalOutput::kLoudspeaker: return plat::dsp::OutputPort::kLoudspeaker;
    case plat::devices::HalOutput::kHeadset: return plat::dsp::OutputPort::kHeadset;
    case plat::devices::HalOutput::kOff: return plat::dsp::OutputPort::kOff;
  }
  return plat::dsp::OutputPort::kOff;
}
void SendCodecRoutes(const plat::devices::HalAudioStatus& s) {
  plat::dsp::OutputRoutes r;
  r.voice = PortOf(s.voiceOutput);
  r.ringer = PortOf(s.ringerOutput);
  const int path = s.handsetAudio ? plat::devices::kHalPathOutput : plat::devices::kHalPathHeadsetOutput;
  r.ringerGainDb = s.gains[path].analog;
  plat::dsp::SetOutputRoutes(r);
}

__attribute__((constructor)) void PlatStart(int argc, char** argv, char** /*envp*/) {
  const char* prog = ProgramName(argc, argv);
  const char* root = nullptr;
  bool realtime = false;
  bool charging = false;
  const char* sim_card = nullptr;
  const char* network = nullptr;
  for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
    if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc && argv[i + 1] != nullptr) {
      root = argv[++i];
    } else if (std::strcmp(argv[i], "--realtime") == 0) {
      realtime = true;
    } else if (std::strcmp(argv[i], "--charging") == 0) {
      charging = true;
    } else if (std::strcmp(argv[i], "--sim-card") == 0 && i + 1 < argc && argv[i + 1] != nullptr) {
      sim_card = argv[++i];
    } else if (std::strcmp(argv[i], "--network") == 0 && i + 1 < argc && argv[i + 1] != nullptr) {
      network = argv[++i];
    }
  }
  // Before any thread starts, so that none has an arena of its own.
  plat::os::LimitMallocArenas(kMallocArenas);
  if (root == nullptr || root[0] == '\0') Fail(prog, "no root folder (--root DIR)");
  std::string err;
  if (!plat::fs::SetRoot(root, &err)) Fail(prog, err);
  plat::os::SetRealtimeAllowed(realtime);
  // --network HOST_NETNS,FD from boot: the namespace boot left and its
  // routing socket in the air namespace.
  if (network != nullptr) {
    unsigned long long ino = 0;
    int fd = -1;
    char tail = 0;
    if (std::sscanf(network, "%llu,%d%c", &ino, &fd, &tail) != 2 || fd < 0) Fail(prog, "bad --network value");
    if (!plat::wlan::EnableNetworkMode(static_cast<ino_t>(ino))) {
      Fail(prog, "--network, but the program is still in the namespace boot started in");
    }
    plat::wlan::UseAir(fd);
  }

  // The card is loaded before the board's devices, so that the SIM
  // interface starts with it inserted.
  if (sim_card != nullptr) {
    plat::devices::SimCardScript card;
    if (!plat::devices::SimParseCard({std::string("file=") + sim_card}, &card, &err)) {
      Fail(prog, "cannot load the SIM card: " + err);
    }
    plat::devices::SimInsertCard(card);
  }

  BlockSignals blocked;
  if (!plat::board::StartBoard(&err)) Fail(prog, "cannot start the board: " + err);
  g_board_started = true;
  if (!plat::devices::RegisterBoardDevices(&err)) Fail(prog, "cannot register the board devices: " + err);
  plat::dsp::RegisterAudioCommands();
  plat::devices::SetHalAudioRouteListener(SendCodecRoutes);
  // Switched off on its charger: the board starts with the charger in.
  if (charging) plat::devices::PlugCharger(true);
  plat::os::SetUptimeSource([] {
    return static_cast<double>(plat::board::Clock::Now()) / plat::board::kSeconds;
  });
  plat::os::SetDeviceWriteHook(WriteToNode);
  for (const Module& m : kModules) {
    const int rc = plat::os::ModuleLoad(m.name);
    if (rc != 0) {
      std::fprintf(stderr, "%s: module %s did not load: %s\n", prog, m.name,
                   rc < 0 ? std::strerror(-rc) : "error");
      continue;
    }
    g_loaded[g_loaded_count++] = m.name;
  }
  // The nodes are made whatever loaded: opening one without its driver
  // fails with ENXIO.
  for (const Module& m : kModules) {
    const int rc = plat::kernel::MakeNode(m.node, m.major, m.minor);
    if (rc != 0) {
      std::fprintf(stderr, "%s: cannot make %s: %s\n", prog, m.node,
                   rc < 0 ? std::strerror(-rc) : "error");
    }
  }
}

__attribute__((destructor)) void PlatStop() {
  while (g_loaded_count > 0) plat::os::ModuleUnload(g_loaded[--g_loaded_count]);
  if (g_board_started) {
    plat::os::SetDeviceWriteHook(nullptr);
    plat::os::SetUptimeSource(nullptr);
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
  }
  g_board_started = false;
}

}  // namespace
