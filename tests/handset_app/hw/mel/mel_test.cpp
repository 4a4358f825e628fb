// The melody process on a small kernel beside the loaded ringtone driver:
// MEL in task 2 with a probe process behind it, the board on the virtual
// clock, ringtone files in a root folder of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/files/ffs.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/hw/mel/mel_ems_list.h"
#include "handset_app/hw/mel/mel_tones.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/board.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "platform/fs/root_fs.h"
#include "tests/chimora/chimora_test_util.h"
#include "tests/support/kernel_tables.h"

namespace {

using chimora_test::Sysctl;

// One track: a note of a quarter at 96 ticks a quarter, then the end.
const std::string kMidi =
    std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) +
    std::string("MTrk\0\0\0\x0C\0\x90\x3C\x64\x60\x80\x3C\0\0\xFF\x2F\0", 20);

constexpr uint8_t kProbePid = PID_HAU;  // a stand-in in MEL's task
constexpr RtkMessageId kProbe = 0x0001;

struct Shared {
  std::mutex mu;
  std::condition_variable cv;
  uint64_t probes = 0;
  bool hold = false;  // the probe keeps MEL's task until released
  uint8_t path = 0;
  std::vector<std::string> routes;
  std::vector<int> power_offs;
};
Shared g;

int Probe(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage || r->message->op != kProbe) return 0;
  std::unique_lock<std::mutex> lk(g.mu);
  g.cv.wait(lk, [] { return !g.hold; });
  ++g.probes;
  g.cv.notify_all();
  return 0;
}

RtkFsmControl g_fsm;
const RtkProcessRecord kMelRecords[] = {
    {&g_fsm, nullptr, s_mel_Idle, kRtkStateMachine, PID_MEL},
    {nullptr, Probe, nullptr, kRtkFunctionProcess, kProbePid},
};
const RtkTaskDescriptor kMelDesc{kMelRecords, kMelTask, kMelTask, 2};

void* MelTask(void*) {
  uint8_t n;
  Rtk05_3CreateProcessInstance(PID_MEL, &n);
  Rtk05_3CreateProcessInstance(PID_MEL, &n);
  mel_CreateProcess();
  RtkTaskLoop(&kMelDesc);
  return nullptr;
}

const RtkTaskDefinition kTasks[] = {
    {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
    {"Task1", 1, 4096, nullptr, 0xFF, 0xFF},
    {"RtkTask2", 75, 65536, MelTask, 0xFF, 0xFF},
};
static_assert(kMelTask == 2);

struct Processes {
  RtkProcessIndex rows[2]{};
  Processes() {
    rows[PID_MEL] = {&kMelDesc, 0};
    rows[kProbePid] = {&kMelDesc, 1};
  }
};
const Processes kProcesses;

class MelTest : public chimora_test::ChimoraTest {
 protected:
  void SetUp() override {
    ChimoraTest::SetUp();
    if (HasFatalFailure()) return;
    std::string err;
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    for (const char* dir : {"/phone/user/sounds", "/phone/wap/sounds", TFS3FsDirs[kMelMmsSoundDir]})
      ASSERT_TRUE(plat::fs::MakeDirs(plat::fs::Map(dir), 0755, &err)) << err;
    {
      std::lock_guard<std::mutex> lk(g.mu);
      g.probes = 0;
      g.hold = false;
      g.path = 0;
      g.routes.clear();
      g.power_offs.clear();
    }
    dpw_OpenPowerControl();
    mel_Reset();
    MelAudioPort port;
    port.current_audio_path = [] {
      std::lock_guard<std::mutex> lk(g.mu);
      return g.path;
    };
    port.chimora_handset_on = [] { Route("handset"); };
    port.chimora_headset_on = [] { Route("headset"); };
    mel_InstallAudioPort(port);
    RtkInitWithTables(handset_testing::KernelTables(kTasks, 3, kProcesses.rows, 2).Program());
    ring_Init();
    RingAudioPort ring;
    ring.dsp_power_off = [](int voter) {
      std::lock_guard<std::mutex> lk(g.mu);
      g.power_offs.push_back(voter);
      g.cv.notify_all();
    };
    ring_InstallAudioPort(ring);
    fd_ = Open();
    ASSERT_GE(fd_, 0);
    plat::devices::ClearComctlRequests();
  }
  void TearDown() override {
    Release();
    RtkStop();
    RtkCloseTimerDevice();
    ring_Reset();
    mel_Reset();
    hs_ResetNeighbourServices();
    dpw_ClosePowerControl();
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    ChimoraTest::TearDown();
  }

  static void Route(const char* to) {
    std::lock_guard<std::mutex> lk(g.mu);
    g.routes.emplace_back(to);
  }
  static void SetPath(uint8_t path) {
    std::lock_guard<std::mutex> lk(g.mu);
    g.path = path;
  }
  // Everything sent to MEL before has been handled once the probe behind
  // it arrives.
  static bool Settle() {
    uint64_t want;
    {
      std::lock_guard<std::mutex> lk(g.mu);
      want = g.probes + 1;
    }
    SendProbe();
    std::unique_lock<std::mutex> lk(g.mu);
    return g.cv.wait_for(lk, std::chrono::seconds(10), [&] { return g.probes >= want; });
  }
  static void SendProbe() {
    void* block = RtkGetMemory(sizeof(RtkMessage));
    Rtk05_2SendMsgToProcess(RtkAddress(0, kProbePid), RtkAddress(0, kProbePid), kProbe, block);
  }
  static void Hold() {
    {
      std::lock_guard<std::mutex> lk(g.mu);
      g.hold = true;
    }
    SendProbe();
  }
  // Lets the held probe go and waits until it has been counted.
  static void Release() {
    std::unique_lock<std::mutex> lk(g.mu);
    if (!g.hold) return;
    const uint64_t want = g.probes + 1;
    g.hold = false;
    g.cv.notify_all();
    g.cv.wait_for(lk, std::chrono::seconds(10), [&] { return g.probes >= want; });
  }
  static void Save(const char* path, const std::string& bytes) {
    int h = -1;
    ASSERT_EQ(ffsCreateFile(&h, path, 0), kFfsOk) << path;
    ASSERT_EQ(ffsWriteFile(h, bytes.data(), static_cast<uint32_t>(bytes.size())), kFfsOk);
    ffsCloseFile(h);
  }
  static const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
  static void Start(uint8_t id, uint8_t kind = 5) { hmel1_20SendStartMessageExt(id, 2, kind, 0, 0, 1, nullptr); }

  int fd_ = -1;
};

// A ringtone file of the file-name table rings through MEL until stopped,
// and stops at once.
TEST_F(MelTest, ARingtoneFileRingsUntilStopped) {
  Save(ffsFileNameOfRow(3), kMidi);
  Start(1);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Sysctl("filesize"), static_cast<long>(kMidi.size()));
  EXPECT_EQ(State(fd_), static_cast<uint32_t>(chimora::kStateLooping));
  Frames(300);  // past the note's end: still ringing
  EXPECT_EQ(State(fd_), static_cast<uint32_t>(chimora::kStateLooping));
  EXPECT_EQ(hmel1_21SendStopMessage(0, 3), 0);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(smafplaying2.load(), 0);
  EXPECT_TRUE(FramesUntilState(fd_, chimora::kStateIdle, 2));
}

// The caller's melody is copied when the start returns: its buffer may go
// before MEL plays it.
TEST_F(MelTest, TheCallersMelodyMayGoOnceTheStartReturned) {
  Hold();
  {
    std::string mine = kMidi;
    Sizeof_MIDI = static_cast<uint32_t>(mine.size());
    hmel1_20SendStartMessageExt(0, 10, 5, 0, 0, 0, Bytes(mine));
    mine.assign(mine.size(), '\0');
  }
  Release();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Sysctl("filesize"), static_cast<long>(kMidi.size()));
  EXPECT_EQ(State(fd_), static_cast<uint32_t>(chimora::kStatePlaying));
}

// A one-shot melody's end is found by the ring timer, which gives back the
// DSP vote.
TEST_F(MelTest, TheEndOfAOneShotMelodyGivesBackTheDsp) {
  Start(151);  // a key tone, built in, played once
  ASSERT_TRUE(Settle());
  EXPECT_EQ(smafplaying2.load(), 1);
  ASSERT_TRUE(FramesUntilState(fd_, chimora::kStateIdle, 200));
  Frames(300);  // the checks of the next seconds
  std::unique_lock<std::mutex> lk(g.mu);
  EXPECT_TRUE(g.cv.wait_for(lk, std::chrono::seconds(10), [] { return !g.power_offs.empty(); }));
  EXPECT_EQ(g.power_offs.front(), kRingDspVoter);
  EXPECT_EQ(smafplaying2.load(), 0);
  EXPECT_EQ(mel_CurrentPriority(), kMelIdlePriority);
}

struct PriorityCase {
  uint8_t kind;
  bool replaces;
};

// While a ringtone of priority 2 plays, a start of a lower priority is
// ignored and one of equal or higher priority replaces it.
TEST_F(MelTest, APlayingRingtoneKeepsLowerPrioritiesOut) {
  Save(ffsFileNameOfRow(3), kMidi);
  for (const PriorityCase& c : {PriorityCase{0x11, false}, PriorityCase{0x12, true}, PriorityCase{0x13, true}}) {
    SCOPED_TRACE(c.kind);
    Start(1, 0x12);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(mel_CurrentPriority(), 2);
    Start(151, c.kind);  // a key tone, played once
    ASSERT_TRUE(Settle());
    EXPECT_EQ(State(fd_), static_cast<uint32_t>(c.replaces ? chimora::kStatePlaying : chimora::kStateLooping));
    hmel1_21SendStopMessage(0, 3);
    ASSERT_TRUE(Settle());
  }
}

struct StartCase {
  const char* what;
  uint8_t quiet;
  uint8_t id;
  uint32_t state;
};

// Quiet mode keeps all but the alert melodies quiet; melody 0xFF rings
// melody 139 repeatedly; kinds above 134 play nothing, kind 2 (the
// screens' melodies) plays.
TEST_F(MelTest, StartFilters) {
  Save(ffsFileNameOfRow(3), kMidi);
  for (const StartCase& c : {StartCase{"quiet, melody 95", 1, 95, chimora::kStatePlaying},
                             StartCase{"quiet, melody 1", 1, 1, chimora::kStateIdle},
                             StartCase{"melody 0xFF", 0, 0xFF, chimora::kStateLooping}}) {
    SCOPED_TRACE(c.what);
    mmi_quiet_mode_onoff = c.quiet;
    Start(c.id);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(State(fd_), c.state);
    hmel1_21SendStopMessage(0, 3);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(FramesUntilState(fd_, chimora::kStateIdle, 2));
  }
  mmi_quiet_mode_onoff = 0;
  Start(1, kMelHighestKind + 1);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(smafplaying2.load(), 0);
  Start(1, 2);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(smafplaying2.load(), 1);
  EXPECT_EQ(mel_CurrentPriority(), 2);
  hmel1_21SendStopMessage(0, 3);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(hmel1_21SendStopMessage(0, 1), 24);
}

// With a headset in, a start rings on the headset unless its kind byte
// forces the handset; the end routes a forced ringtone back to the headset.
TEST_F(MelTest, TheKindByteForcesTheHandsetPath) {
  SetPath(kMelHeadsetPathA);
  Start(151, 0x05);
  Start(151, 0x85);
  ASSERT_TRUE(Settle());
  hmel1_51Yamaha_PlayEnd();
  std::lock_guard<std::mutex> lk(g.mu);
  EXPECT_EQ(g.routes, (std::vector<std::string>{"headset", "handset", "headset"}));
}

// A WAP melody plays from 40 bytes into its file.
TEST_F(MelTest, AWapMelodyPlaysPastItsHead) {
  Save(ffsFileNameOfRow(kMelWapFirstRow), std::string(kMelWapSkip, 'h') + kMidi);
  Start(kMelFirstWap);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Sysctl("filesize"), static_cast<long>(kMidi.size()));
  EXPECT_EQ(State(fd_), static_cast<uint32_t>(chimora::kStateLooping));
}

// MMS sound files play by extension, in any case; iMelody waits for the
// messaging layer, and a name that leaves the folder reads nothing.
TEST_F(MelTest, MmsSoundsPlayByTheirExtension) {
  const std::string folder = TFS3FsDirs[kMelMmsSoundDir];
  for (const char* name : {"a.MID", "b.imy"}) Save((folder + "/" + name).c_str(), kMidi);
  Save("/phone/user/sounds/c.mid", kMidi);
  Play_MMSSound("b.imy");
  Play_MMSSound("../../user/sounds/c.mid");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(State(fd_), static_cast<uint32_t>(chimora::kStateIdle));
  Play_MMSSound("a.MID");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(State(fd_), static_cast<uint32_t>(chimora::kStatePlaying));
}

// An installed iMelody player takes the EMS melodies: an .imy MMS sound
// file's bytes reach it; without one they are refused.
std::string g_ems_played;
TEST_F(MelTest, EmsMelodiesGoToTheInstalledPlayer) {
  const std::string folder = TFS3FsDirs[kMelMmsSoundDir];
  const std::string text = "BEGIN:IMELODY\r\nMELODY:c2\r\nEND:IMELODY\r\n";
  ASSERT_EQ(plat::fs::ReplaceFile(folder + "/t.imy", text, 0644), 0);
  const uint8_t byte = 1;
  EXPECT_EQ(mel_PlayEmsMelody(&byte, 1, 44), -1);
  g_ems_played.clear();
  mel_InstallEmsMelodyPlayer([](const uint8_t* data, uint32_t length) {
    g_ems_played.assign(reinterpret_cast<const char*>(data), length);
  });
  Play_MMSSound("t.imy");
  EXPECT_EQ(g_ems_played.substr(0, text.size()), text);
  EXPECT_EQ(mel_PlayEmsMelody(nullptr, 1, 44), -1);
  mel_InstallEmsMelodyPlayer(nullptr);
}

// The vibrator's device controls so far were one on and one off.
void ExpectVibratorOnThenOff() {
  std::vector<std::pair<unsigned long, uintptr_t>> vib;
  for (const auto& r : plat::devices::ComctlRequests()) {
    if (r.request != plat::devices::kComctlSleep) vib.emplace_back(r.request, r.arg);
  }
  EXPECT_EQ(vib, (std::vector<std::pair<unsigned long, uintptr_t>>{{plat::devices::kComctlVibratorOn, 10},
                                                                   {plat::devices::kComctlVibratorOff, 10}}));
}

// The vibrator runs over /dev/comctl and holds sleep voter bit 27 while
// it runs.
TEST_F(MelTest, TheVibratorHoldsItsSleepVoteWhileItRuns) {
  hmel1_SetMultiPolyMelodyVibrator(1);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(plat::devices::ComctlVibratorOn());
  EXPECT_FALSE(plat::devices::ComctlSleepAllowed());
  hmel1_SetMultiPolyMelodyVibrator(0);
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(plat::devices::ComctlVibratorOn());
  EXPECT_TRUE(plat::devices::ComctlSleepAllowed());
  ExpectVibratorOnThenOff();
}

// The games' vibration output: on with the sleep vote taken, off with it
// given back, over the same device controls.
TEST_F(MelTest, TheGamesVibrationOutputSwitchesTheVibrator) {
  plat::devices::ClearComctlRequests();
  hmel_BeginPlaybackForbidSleep();
  EXPECT_TRUE(plat::devices::ComctlVibratorOn());
  EXPECT_FALSE(plat::devices::ComctlSleepAllowed());
  hmel_EndPlaybackAndAllowSleep();
  EXPECT_FALSE(plat::devices::ComctlVibratorOn());
  EXPECT_TRUE(plat::devices::ComctlSleepAllowed());
  ExpectVibratorOnThenOff();
}

// ---- The tone-melody engine ------------------------------------------------------

std::mutex g_tones_mu;
std::vector<MelToneEvent> g_tones;
void OnTones(const MelToneEvent& e) {
  std::lock_guard<std::mutex> lk(g_tones_mu);
  g_tones.push_back(e);
}

struct ToneCase {
  const char* name;
  uint8_t id, volume;
  uint32_t duration_ms;
  uint8_t urgent_repeat;
  // Each batch: the first component's frequency and the 20 ms units of
  // each slot, and its first level.
  std::vector<std::vector<std::pair<uint16_t, uint8_t>>> batches;
  std::vector<uint8_t> levels;
};

// Tone melodies walk their scores: the tone table's frequencies, durations
// in 20 ms units, batches of at most nine slots, repeat steps, ascending
// volume, an end by the score or by the duration.
TEST_F(MelTest, ToneMelodiesWalkTheirScores) {
  const std::vector<std::pair<uint16_t, uint8_t>> click = {{1047, 2}};
  const std::vector<std::pair<uint16_t, uint8_t>> error = {{523, 7}, {0, 2}};
  const std::vector<std::pair<uint16_t, uint8_t>> progress = {{425, 50}, {0, 200}};
  const std::vector<std::pair<uint16_t, uint8_t>> alert = {{1047, 10}, {0, 10}};
  const ToneCase cases[] = {
      {"click", 62, 3, 0, 0, {click}, {60}},
      {"confirm", 63, 3, 0, 0, {{{1047, 6}, {1319, 6}, {1568, 6}, {2093, 12}}}, {60}},
      {"error twice, ascending", 64, 4, 0, 0, {error, error}, {20, 40}},
      {"scale in two batches", 65, 2, 0, 0,
       {{{1047, 5}, {1175, 5}, {1319, 5}, {1397, 5}, {1568, 5}, {1760, 5}, {1976, 5}, {2093, 5}, {1976, 5}},
        {{1760, 5}, {1568, 5}, {1397, 5}}},
       {40, 40}},
      {"progress three times", 75, 1, 0, 0, {progress, progress, progress}, {20, 20, 20}},
      {"alert until its duration", 80, 1, 700, 1, {alert, alert}, {20, 20}},
  };
  mel_SetToneObserver(OnTones);
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> lk(g_tones_mu);
      g_tones.clear();
    }
    auto* q = static_cast<MelMelodyReq*>(RtkGetMemory(sizeof(MelMelodyReq)));
    ASSERT_NE(q, nullptr);
    std::memset(RtkParams(&q->head), 0, sizeof(MelMelodyReq) - sizeof(RtkMessage));
    q->melody_id = c.id;
    q->volume = c.volume;
    q->mode = 3;
    q->duration_ms = c.duration_ms;
    q->urgent_repeat = c.urgent_repeat;
    Rtk05_2SendMsgToProcess(RtkAddress(0, kProbePid), RtkAddress(0, PID_MEL), MOBI_MEL_MELODY_REQ, q);
    ASSERT_TRUE(Settle());
    for (int f = 0; f < 3000 && mel_TonePlaying(0); ++f) {
      Frames(1);
      if (f % 16 == 0) {
        ASSERT_TRUE(Settle());
      }
    }
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(mel_TonePlaying(0));
    std::lock_guard<std::mutex> lk(g_tones_mu);
    ASSERT_FALSE(g_tones.empty());
    EXPECT_EQ(g_tones.back().count, 0) << "ends";
    ASSERT_EQ(g_tones.size(), c.batches.size() + 1);
    for (size_t b = 0; b < c.batches.size(); ++b) {
      const MelToneEvent& e = g_tones[b];
      ASSERT_EQ(e.count, c.batches[b].size()) << "batch " << b;
      for (size_t k = 0; k < e.count; ++k) {
        EXPECT_EQ(e.slots[k].hz[0], c.batches[b][k].first) << "batch " << b << " slot " << k;
        EXPECT_EQ(e.slots[k].duration, c.batches[b][k].second) << "batch " << b << " slot " << k;
      }
      EXPECT_EQ(e.slots[0].level[0], c.levels[b]) << "batch " << b;
    }
  }
}

// Melody 133 plays its played list: tone codes as equal-tempered notes
// (880 Hz for a of octave 4), durations of 2.5 ms units in 20 ms slots,
// rests silent, the end word ending it.
TEST_F(MelTest, Melody133PlaysItsPlayedList) {
  static const uint32_t list[] = {
      (static_cast<uint32_t>(kMelEmsNoteFlag | 146) << 16) | 376,  // c, 940 ms
      96,                                                         // a rest of 240 ms
      (static_cast<uint32_t>(kMelEmsNoteFlag | 155) << 16) | 144,  // a, 360 ms
      (static_cast<uint32_t>(kMelEmsNoteFlag | 110) << 16) | 8,    // c of octave 1, 20 ms
      (static_cast<uint32_t>(kMelEmsNoteFlag | 181) << 16) | 8,    // b of octave 6
      kMelEmsEndWord, (static_cast<uint32_t>(kMelEmsNoteFlag | 150) << 16) | 8};
  {
    std::lock_guard<std::mutex> lk(mel_EmsListLock());
    gMelEmsPlayedList.store(list);
  }
  mel_SetToneObserver(OnTones);
  {
    std::lock_guard<std::mutex> lk(g_tones_mu);
    g_tones.clear();
  }
  auto* q = static_cast<MelMelodyReq*>(RtkGetMemory(sizeof(MelMelodyReq)));
  ASSERT_NE(q, nullptr);
  std::memset(RtkParams(&q->head), 0, sizeof(MelMelodyReq) - sizeof(RtkMessage));
  q->melody_id = kMelMmsMelody;
  q->volume = 3;
  q->mode = 2;
  Rtk05_2SendMsgToProcess(RtkAddress(0, kProbePid), RtkAddress(0, PID_MEL), MOBI_MEL_MELODY_REQ, q);
  ASSERT_TRUE(Settle());
  for (int f = 0; f < 3000 && mel_TonePlaying(0); ++f) {
    Frames(1);
    if (f % 16 == 0) {
      ASSERT_TRUE(Settle());
    }
  }
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(mel_TonePlaying(0));
  std::lock_guard<std::mutex> lk(g_tones_mu);
  ASSERT_EQ(g_tones.size(), 2u);
  const MelToneEvent& e = g_tones[0];
  ASSERT_EQ(e.count, 5);
  const std::pair<uint16_t, uint8_t> want[] = {{523, 47}, {0, 12}, {880, 18}, {65, 1}, {3951, 1}};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(e.slots[k].hz[0], want[k].first) << k;
    EXPECT_EQ(e.slots[k].duration, want[k].second) << k;
  }
  EXPECT_EQ(g_tones[1].count, 0);
  std::lock_guard<std::mutex> lk2(mel_EmsListLock());
  gMelEmsPlayedList.store(nullptr);
}

// A melody id beyond the table is refused; a pattern plays on instance 1
// and a stop ends it.
TEST_F(MelTest, ToneRequestsOutsideTheTableAndStops) {
  testing::internal::CaptureStdout();
  auto send = [](uint8_t command, uint8_t id, uint8_t volume) {
    auto* q = static_cast<MelMelodyReq*>(RtkGetMemory(sizeof(MelMelodyReq)));
    std::memset(RtkParams(&q->head), 0, sizeof(MelMelodyReq) - sizeof(RtkMessage));
    q->command = command;
    q->melody_id = id;
    q->volume = volume;
    Rtk05_2SendMsgToProcess(RtkAddress(0, kProbePid), RtkAddress(0, PID_MEL), MOBI_MEL_MELODY_REQ, q);
  };
  send(0, 200, 5);
  send(0, 70, 5);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(mel_TonePlaying(1));
  send(1, 0, 1);
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(mel_TonePlaying(1));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("NO_BLOCKING defense: 0x11011C00"), std::string::npos) << out;
  EXPECT_NE(out.find("FIXME: hmel1_38MelodyEndingTreatment called"), std::string::npos) << out;
}

}  // namespace
