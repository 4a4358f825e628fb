#include "handset_app/hw/ring/ring.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "chimora/chimora_ioctl.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "platform/board/dev_io.h"

std::atomic<uint8_t> smafplaying2{0};
std::atomic<uint32_t> Sizeof_MIDI{0};

namespace {

constexpr char kDevice[] = "/dev/chimora";
constexpr const char* kCounters[] = {
    "/proc/sys/chimora/cancelPlayEvt", "/proc/sys/chimora/donePlayEvt", "/proc/sys/chimora/playEvtDone",
    "/proc/sys/chimora/swfifoempty",   "/proc/sys/chimora/unknownevt",
};
constexpr int kMelodyInCallFloor1 = 0xAB;
constexpr int kMelodyInCallFloor2 = 0x96;
constexpr int kMelodyRefusedInCall = 0xA9;
constexpr int kIdlePriority = 4;

int g_fd = -1;
int g_saved_handset = kRingHandsetFloorDb;
int g_saved_headset = kRingHeadsetFloorDb;
bool g_gain_unchanged = false;
uint8_t g_pending_level = 0;

// The defaults: gains, votes and mute kept here.
std::mutex g_default_mu;
int g_handset_gain = kRingHandsetFloorDb;
int g_headset_gain = kRingHeadsetFloorDb;
uint32_t g_votes = 0;
bool g_muted = false;

RingPath DefaultPath() { return RingPath::kHandset; }
int HandsetGet() {
  std::lock_guard<std::mutex> lk(g_default_mu);
  return g_handset_gain;
}
void HandsetSet(int db) {
  std::lock_guard<std::mutex> lk(g_default_mu);
  g_handset_gain = db;
  g_muted = false;
}
int HeadsetGet() {
  std::lock_guard<std::mutex> lk(g_default_mu);
  return g_headset_gain;
}
void HeadsetSet(int db) {
  std::lock_guard<std::mutex> lk(g_default_mu);
  g_headset_gain = db;
  g_muted = false;
}
void Mute() {
  std::lock_guard<std::mutex> lk(g_default_mu);
  g_muted = true;
}
uint32_t PowerState() {
  std::lock_guard<std::mutex> lk(g_default_mu);
  return g_votes;
}
void PowerOn(int voter) {
  std::lock_guard<std::mutex> lk(g_default_mu);
  g_votes |= static_cast<uint32_t>(voter);
}
void PowerOff(int voter) {
  std::lock_guard<std::mutex> lk(g_default_mu);
  g_votes &= ~static_cast<uint32_t>(voter);
}
int InCall() {
  auto f = hs_Services<HsMmiServices>().lk_IsInCall;
  return f != nullptr ? f() : 0;
}
void NoPriority(int) {}
void NoTimer(uint32_t) {}

RingAudioPort Defaults() {
  RingAudioPort p;
  p.current_path = DefaultPath;
  p.handset_get_gain = HandsetGet;
  p.handset_set_gain = HandsetSet;
  p.headset_get_gain = HeadsetGet;
  p.headset_set_gain = HeadsetSet;
  p.mute = Mute;
  p.dsp_power_state = PowerState;
  p.dsp_power_on = PowerOn;
  p.dsp_power_off = PowerOff;
  p.in_call = InCall;
  p.set_melody_priority = NoPriority;
  p.start_ring_timer = NoTimer;
  return p;
}

RingAudioPort g_port = Defaults();

template <class F>
void Keep(F& mine, F theirs) {
  if (theirs != nullptr) mine = theirs;
}

void Perror(const char* what) { std::perror(what); }

// Under the DSP mutex.
void SetGainLocked(int level, int melody_id) {
  if (g_port.dsp_power_state() & 0x2) {
    g_saved_handset = g_port.handset_get_gain();
    g_saved_headset = g_port.headset_get_gain();
  }
  switch (g_port.current_path()) {
    case RingPath::kHandset: {
      int db = level - 24;
      if (db < kRingHandsetFloorDb) db = kRingHandsetFloorDb;
      if (g_port.in_call() && (melody_id == kMelodyInCallFloor1 || melody_id == kMelodyInCallFloor2)) {
        db = kRingHandsetFloorDb;
      }
      g_port.handset_set_gain(db);
      g_gain_unchanged = db == g_saved_handset;
      break;
    }
    case RingPath::kHeadset: {
      int db = level - 30;
      if (db < kRingHeadsetFloorDb) db = kRingHeadsetFloorDb;
      g_port.headset_set_gain(db);
      g_gain_unchanged = db == g_saved_headset;
      break;
    }
    case RingPath::kOther:
      break;
  }
}

// Steps 2 to 4 of the end, under the DSP mutex; 1 when nothing played.
int EndLocked() {
  if (!smafplaying2) return 1;
  if (plat_ioctl(g_fd, chimora::kIoctlCancel) < 0) Perror("cancel ioctl call failed\n");
  g_port.set_melody_priority(kIdlePriority);
  smafplaying2 = 0;
  dpw0_2SleepModeAllowed(kRingSleepVoter);
  return 0;
}

class DspLock {
 public:
  DspLock() { hs_Services<HsDspServices>().dsp_mutex_lock(); }
  ~DspLock() { hs_Services<HsDspServices>().dsp_mutex_unlock(); }
  DspLock(const DspLock&) = delete;
  DspLock& operator=(const DspLock&) = delete;
};

}  // namespace

extern "C" {

void ring_Init(void) {
  g_fd = plat_open(kDevice, O_RDWR);
  if (g_fd < 0) Perror("chimora open fail\n");
  for (const char* path : kCounters) {
    const int fd = plat_open(path, O_WRONLY);
    if (fd < 0) {
      Perror(path);
      continue;
    }
    if (plat_write(fd, "0", 1) != 1) Perror(path);
    plat_close(fd);
  }
  g_saved_handset = kRingHandsetFloorDb;
  g_saved_headset = kRingHeadsetFloorDb;
}

void ring_SetRingerGain(int level, int melody_id) {
  DspLock lock;
  SetGainLocked(level, melody_id);
}

int ring_Play(const uint8_t* file, int repeat, int level, uint32_t length, int melody_id) {
  if (g_port.in_call() && melody_id == kMelodyRefusedInCall) return -1;
  DspLock lock;
  if (smafplaying2) EndLocked();
  dpw0_1SleepModeForbiden(kRingSleepVoter);
  g_port.dsp_power_on(kRingDspVoter);
  SetGainLocked(level, melody_id);
  smafplaying2 = 1;
  uint32_t size = length != 0 ? length : Sizeof_MIDI.load();
  if (plat_ioctl(g_fd, chimora::kIoctlSetFilesize, &size) < 0) Perror("set filesize ioctl call failed");
  if (plat_write(g_fd, file, size) < 0) din3_0GeneralDefense(2, kRingLoadDefence);
  Sizeof_MIDI = 0;
  if (repeat) {
    if (plat_ioctl(g_fd, chimora::kIoctlPlayLoop) < 0) Perror("play forever ioctl call failed\n");
  } else if (plat_ioctl(g_fd, chimora::kIoctlPlay) < 0) {
    Perror("play ioctl call failed\n");
  }
  return 0;
}

int ring_PlayEnd(void) {
  DspLock lock;
  return EndLocked();
}

int ring_RestoreGains(void) {
  if (g_gain_unchanged) return 0;
  g_port.handset_set_gain(g_saved_handset);
  g_port.headset_set_gain(g_saved_headset);
  return 1;
}

void ring_CheckPlayback(void) {
  DspLock lock;
  uint32_t state = 0;
  if (plat_ioctl(g_fd, chimora::kIoctlGetState, &state) < 0) {
    Perror("state ioctl call failed\n");
    state = 0;
  }
  if (state < static_cast<uint32_t>(chimora::kStatePlaying)) {
    smafplaying2 = 0;
    if (g_port.dsp_power_state() == 2) {
      g_port.mute();
    } else {
      ring_RestoreGains();
    }
    g_port.start_ring_timer(kRingCheckTicks);
  } else if (g_pending_level != 0) {
    SetGainLocked(g_pending_level, 0);
    g_pending_level = 0;
  }
}

void ring_SetPendingLevel(uint8_t level) {
  DspLock lock;
  g_pending_level = level;
}

void ring_ReleaseDsp(void) {
  DspLock lock;
  g_port.dsp_power_off(kRingDspVoter);
}

uint8_t ring_ConvertLevel(uint8_t level) { return level; }

}  // extern "C"

void ring_InstallAudioPort(const RingAudioPort& port) {
  DspLock lock;
  Keep(g_port.current_path, port.current_path);
  Keep(g_port.handset_get_gain, port.handset_get_gain);
  Keep(g_port.handset_set_gain, port.handset_set_gain);
  Keep(g_port.headset_get_gain, port.headset_get_gain);
  Keep(g_port.headset_set_gain, port.headset_set_gain);
  Keep(g_port.mute, port.mute);
  Keep(g_port.dsp_power_state, port.dsp_power_state);
  Keep(g_port.dsp_power_on, port.dsp_power_on);
  Keep(g_port.dsp_power_off, port.dsp_power_off);
  Keep(g_port.in_call, port.in_call);
  Keep(g_port.set_melody_priority, port.set_melody_priority);
  Keep(g_port.start_ring_timer, port.start_ring_timer);
}

void ring_Reset() {
  DspLock lock;
  if (g_fd >= 0) plat_close(g_fd);
  g_fd = -1;
  g_port = Defaults();
  smafplaying2 = 0;
  Sizeof_MIDI = 0;
  g_gain_unchanged = false;
  g_pending_level = 0;
  std::lock_guard<std::mutex> lk(g_default_mu);
  g_handset_gain = kRingHandsetFloorDb;
  g_headset_gain = kRingHeadsetFloorDb;
  g_votes = 0;
  g_muted = false;
}

int ring_DefaultGain(RingPath path) {
  std::lock_guard<std::mutex> lk(g_default_mu);
  return path == RingPath::kHeadset ? g_headset_gain : g_handset_gain;
}

bool ring_DefaultMuted() {
  std::lock_guard<std::mutex> lk(g_default_mu);
  return g_muted;
}
