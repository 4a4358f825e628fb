// The audio handler on a small kernel over the call manager's audio device
// layer and the board's /dev/halaudio: HAU in task 1 with a probe behind
// it, the MMI's process recording what reaches it. The codec's routes and gains are read back.
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/hau/hau.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "libmerrow/audio/dsp_audio.h"
#include "platform/board/clock.h"
#include "platform/devices/halaudio_device.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

using plat::devices::HalAudioGetStatus;
using plat::devices::HalAudioStatus;
using plat::devices::HalOutput;

constexpr uint8_t kProbePid = PID_MEL;  // in HAU's task
constexpr RtkMessageId kProbe = 0x0201;

struct Got {
  uint8_t to;
  RtkMessageId id;
  std::vector<uint8_t> params;
};

struct Shared {
  std::mutex mu;
  std::condition_variable cv;
  uint64_t probes = 0;
  uint64_t mmi_probes = 0;
  std::vector<std::string> ringer;
  int reapplied = 0;  // the melody volume applied again
  std::vector<std::vector<HauToneSlot>> played;  // each batch of tone slots played
  int tone_stops = 0;
};
Shared g;

// The probes that settle the tests, counted by receiver.
int CountProbe(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage || r->message->op != kProbe) return 0;
  std::lock_guard<std::mutex> lk(g.mu);
  ++(RtkPidOf(r->message->rx) == PID_MMI ? g.mmi_probes : g.probes);
  g.cv.notify_all();
  return 0;
}

RtkFsmControl g_fsm;
const RtkProcessRecord kHauRecords[] = {
    {&g_fsm, nullptr, s_hau_Idle, kRtkStateMachine, PID_HAU},
    handset_testing::Recorded<kProbePid, CountProbe>::Record(),
};
const RtkTaskDescriptor kHauDesc{kHauRecords, kHauTask, kHauTask, 2};
constexpr uint8_t kMmiTask = kRtkProcessTask[PID_MMI];
using Mmi = handset_testing::SideTask<kMmiTask, handset_testing::Recorded<PID_MMI, CountProbe>>;

void* HauTask(void*) {
  hau_Init();
  RtkTaskLoop(&kHauDesc);
  return nullptr;
}

static_assert(kHauTask == 1 && kMmiTask == 10);
const RtkTaskDefinition kTasks[] = {
    {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},      {"RtkTask1", 76, 65536, HauTask, 0xFF, 0xFF},
    {"Task2", 1, 4096, nullptr, 0xFF, 0xFF},      {"Task3", 1, 4096, nullptr, 0xFF, 0xFF},
    {"Task4", 1, 4096, nullptr, 0xFF, 0xFF},      {"Task5", 1, 4096, nullptr, 0xFF, 0xFF},
    {"Task6", 1, 4096, nullptr, 0xFF, 0xFF},      {"Task7", 1, 4096, nullptr, 0xFF, 0xFF},
    {"Task8", 1, 4096, nullptr, 0xFF, 0xFF},      {"Task9", 1, 4096, nullptr, 0xFF, 0xFF},
    Mmi::Definition("RtkTask10", 70),
};

struct Processes {
  RtkProcessIndex rows[PID_MMI + 1]{};
  Processes() {
    rows[PID_HAU] = {&kHauDesc, 0};
    rows[kProbePid] = {&kHauDesc, 1};
    Mmi::Place(rows);
  }
};
const Processes kProcesses;

class HauTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    {
      std::lock_guard<std::mutex> lk(g.mu);
      g.probes = 0;
      g.mmi_probes = 0;
      g.ringer.clear();
      g.reapplied = 0;
      g.played.clear();
      g.tone_stops = 0;
    }
    handset_testing::MessageRecorder::Get().Clear();
    taken_ = 0;
    // No endpoint device here: the start opens the path driver, then
    // fails at the endpoint.
    EXPECT_EQ(dsp_Initialize(), -1);
    g_SideToneVal = 0;
    g_dsp_gain_mode = 0;
    g_svdsp_volsel = 0;
    hs_InstallServices(HsDspServices{.dsp_mutex_lock = dsp_mutex_lock, .dsp_mutex_unlock = dsp_mutex_unlock});
    dpw_OpenPowerControl();
    hau_Reset();
    mel_Reset();
    HauDevicePort port;
    port.handset_on = dsp_handset_on;
    port.headset_on = dsp_headset_on;
    port.spkset_on = dsp_spkset_on;
    port.handset_set_volume = dsp_handset_setVolume;
    port.headset_set_volume = dsp_headset_setVolume;
    port.speakerphone_set_volume = dsp_speakerphone_setVolume;
    port.chimora_handset_on = [] {
      chimora_handset_on();
      Ringer("handset");
    };
    port.chimora_headset_on = [] {
      chimora_headset_on();
      Ringer("headset");
    };
    hau_InstallDevicePort(port);
    hau_InstallMelodyVolumeHook([] {
      std::lock_guard<std::mutex> lk(g.mu);
      ++g.reapplied;
    });
    SetCallVolume(5);
    RtkInitWithTables(handset_testing::KernelTables(kTasks, 11, kProcesses.rows, PID_MMI + 1).Program());
    rap_RestoreTables();
    const RapSubscription subs[] = {{MOBI_HAU_OPEN_IND, 1}, {MOBI_HAU_CLOSE_IND, 1}};
    rap1_3RegisterForMsg(RAP_APP_MMI, 0, subs, 2, RAP_LIST);
  }
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    rap_RestoreTables();
    smafplaying2 = 0;
    hau_Reset();
    mel_Reset();
    hs_ResetNeighbourServices();
    dsp_CloseHalAudio();
    HwFixture::TearDown();
  }

  static void Ringer(const char* where) {
    std::lock_guard<std::mutex> lk(g.mu);
    g.ringer.emplace_back(where);
  }
  static void SetCallVolume(uint8_t v) {
    uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS);
    ASSERT_NE(b, nullptr);
    b[kHauCallVolumeByte] = static_cast<uint8_t>((b[kHauCallVolumeByte] & 0xF0) | v);
  }
  static uint8_t CallVolume() { return hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS)[kHauCallVolumeByte] & 0x0F; }

  static void Send(RtkMessageId id, const void* params, size_t n) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + n)));
    ASSERT_NE(m, nullptr);
    if (n != 0) std::memcpy(RtkParams(m), params, n);
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_HAU), id, m);
  }
  static void SendByte(RtkMessageId id, uint8_t b) { Send(id, &b, 1); }
  static void Open(uint8_t kind, uint8_t volume_top = 0xFF) {
    HauOpenParams p{};
    hau_InitRequestParam(kind, &p);
    if (kind == kHauUserMelody) p.word_a = (p.word_a & 0x00FFFFFF) | static_cast<uint32_t>(volume_top) << 24;
    Send(MOBI_HAU_OPEN_REQ, &p, sizeof p);
  }
  // Returns once HAU handled everything sent before, and the MMI took
  // what HAU sent it meanwhile.
  static void Settle() {
    for (uint8_t pid : {kProbePid, PID_MMI}) {
      auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage)));
      uint64_t* count = pid == PID_MMI ? &g.mmi_probes : &g.probes;
      uint64_t want;
      {
        std::lock_guard<std::mutex> lk(g.mu);
        want = *count + 1;
      }
      Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, pid), kProbe, m);
      std::unique_lock<std::mutex> lk(g.mu);
      ASSERT_TRUE(g.cv.wait_for(lk, std::chrono::seconds(10), [&] { return *count >= want; }));
    }
  }
  // What reached the MMI or the probe, once HAU handled everything.
  static std::vector<Got> Taken() {
    Settle();
    const auto all = handset_testing::MessageRecorder::Get().Now();
    std::vector<Got> out;
    for (; taken_ < all.size(); ++taken_)
      if (all[taken_].op != kProbe) out.push_back({all[taken_].pid, all[taken_].op, all[taken_].params()});
    return out;
  }
  static inline size_t taken_ = 0;  // the records Taken returned
  static size_t Count(const std::vector<Got>& got, RtkMessageId id) {
    size_t n = 0;
    for (const Got& x : got) n += x.id == id;
    return n;
  }
  // The codec's state after the given path and step applied directly.
  static HalAudioStatus Expected(void (*on)(), void (*step)(int), int n) {
    if (on != nullptr) on();
    step(n);
    return HalAudioGetStatus();
  }
};

void ExpectSameCodec(const HalAudioStatus& a, const HalAudioStatus& b, const std::string& what) {
  EXPECT_EQ(a.handsetAudio, b.handsetAudio) << what;
  EXPECT_EQ(a.handsetVoice, b.handsetVoice) << what;
  EXPECT_EQ(a.voiceOutput, b.voiceOutput) << what;
  EXPECT_EQ(a.input, b.input) << what;
  for (int p = 0; p < plat::devices::kHalAudioPaths; ++p) {
    EXPECT_EQ(a.gains[p].analog, b.gains[p].analog) << what << " path " << p;
  }
}

// A call opened in each organ: the route HAU applies, the volume step
// (the stored call volume minus one, steps above the device's five held
// at its last), the codec's routing, and what the MMI hears.
TEST_F(HauTest, CallRouteAndVolumeFollowTheOrgan) {
  struct Case {
    const char* name;
    uint8_t organ;
    uint8_t volume;
    uint8_t route;
    HalOutput output;
    void (*on)();
    void (*step)(int);
  };
  const Case cases[] = {
      {"handset", kHauOrganHandset, 5, kAudRouteHandset, HalOutput::kEarpiece, dsp_handset_on, dsp_handset_setVolume},
      {"headset", kHauOrganHeadset, 3, kAudRouteHeadset, HalOutput::kHeadset, dsp_headset_on, dsp_headset_setVolume},
      {"loudspeaker", kHauOrganLoudspeaker, 10, kAudRouteLoudspeaker, HalOutput::kLoudspeaker, dsp_spkset_on,
       dsp_speakerphone_setVolume},
      {"car kit handset", kHauOrganCarKitHandset, 1, kAudRouteHandset, HalOutput::kEarpiece, dsp_handset_on,
       dsp_handset_setVolume},
  };
  for (const Case& c : cases) {
    SetCallVolume(c.volume);
    SendByte(MOBI_HAU_SET_DEFAULT_ORGAN_REQ, c.organ);
    Open(kHauUserCall);
    const std::vector<Got> got = Taken();
    EXPECT_EQ(aud_CurrentRoute, c.route) << c.name;
    EXPECT_EQ(aud_CurrentVolume, c.volume - 1) << c.name;
    const HalAudioStatus st = HalAudioGetStatus();
    EXPECT_EQ(st.voiceOutput, c.output) << c.name;
    ExpectSameCodec(st, Expected(c.on, c.step, c.volume - 1), c.name);
    ASSERT_EQ(Count(got, MOBI_HAU_OPEN_IND), 1u) << c.name;
    for (const Got& x : got) {
      if (x.id == MOBI_HAU_OPEN_IND) {
        EXPECT_EQ(x.params, (std::vector<uint8_t>{kHauUserCall, c.organ})) << c.name;
      }
    }
    SendByte(MOBI_HAU_CLOSE_REQ, kHauUserCall);
    EXPECT_EQ(Count(Taken(), MOBI_HAU_CLOSE_IND), 1u) << c.name;
    EXPECT_EQ(hau_State().open_count, 0) << c.name;
  }
}

// Organ changes during a call move the path: headset, then loudspeaker,
// then handset (the loudspeaker's gains replaced by the handset's); a car
// kit organ changes nothing; each applied change is indicated.
TEST_F(HauTest, OrganChangesDuringACallMoveThePath) {
  SetCallVolume(4);
  Open(kHauUserCall);
  Taken();
  struct Step {
    uint8_t organ;
    uint8_t route;
    HalOutput output;
    void (*on)();
    void (*step)(int);
  };
  const Step steps[] = {
      {kHauOrganHeadset, kAudRouteHeadset, HalOutput::kHeadset, dsp_headset_on, dsp_headset_setVolume},
      {kHauOrganLoudspeaker, kAudRouteLoudspeaker, HalOutput::kLoudspeaker, dsp_spkset_on, dsp_speakerphone_setVolume},
      {kHauOrganHandset, kAudRouteHandset, HalOutput::kEarpiece, dsp_handset_on, dsp_handset_setVolume},
      {kHauOrganCarKit, kAudRouteHandset, HalOutput::kEarpiece, dsp_handset_on, dsp_handset_setVolume},
  };
  for (const Step& s : steps) {
    SendByte(MOBI_HAU_CHANGE_ORGAN_REQ, s.organ);
    const std::vector<Got> got = Taken();
    const std::string name = "organ " + std::to_string(s.organ);
    EXPECT_EQ(aud_CurrentRoute, s.route) << name;
    EXPECT_EQ(HalAudioGetStatus().voiceOutput, s.output) << name;
    ExpectSameCodec(HalAudioGetStatus(), Expected(s.on, s.step, 3), name);
    ASSERT_EQ(Count(got, MOBI_HAU_CHANGE_ORGAN_IND), 1u) << name;
    for (const Got& x : got) {
      if (x.id == MOBI_HAU_CHANGE_ORGAN_IND) {
        EXPECT_EQ(x.params[0], hau_State().organ) << name;
      }
    }
  }
  EXPECT_EQ(hau_State().organ, kHauOrganHandset);
}

// Volume requests: the call volume in the headset organ applies headset
// step volume - 1; the other kinds keep their own values.
TEST_F(HauTest, VolumeRequestsApplyTheStepOfTheOrgansRoute) {
  SendByte(MOBI_HAU_SET_DEFAULT_ORGAN_REQ, kHauOrganHeadset);
  Open(kHauUserCall);
  Taken();
  const uint8_t req[2] = {3, kHauUserCall};
  Send(HAU_SET_VOLUME_REQ, req, 2);
  Taken();
  EXPECT_EQ(aud_CurrentRoute, kAudRouteHeadset);
  EXPECT_EQ(aud_CurrentVolume, 2);
  EXPECT_EQ(hau_State().call_volume_index, 2);
  ExpectSameCodec(HalAudioGetStatus(), Expected(nullptr, dsp_headset_setVolume, 2), "headset step 2");
  const uint8_t melody[2] = {7, kHauUserMelody};
  Send(HAU_SET_VOLUME_REQ, melody, 2);
  Taken();
  EXPECT_EQ(hau_State().melody_volume_index, 6);
  EXPECT_EQ(hau_State().call_volume_index, 2);
}

// The volume helper: raise, set, lower and their limits, the kind-3
// level before any open (volume kind 5: the melody user's index), the
// stored volume written back.
TEST_F(HauTest, SetVolumeHelperStepsAndLimits) {
  struct Case {
    uint8_t stored, kind, level;
    uint8_t volume, flag;
    bool sends;
    uint8_t sent;
  };
  const Case cases[] = {
      {5, 0, 0, 6, 0, true, 6}, {10, 0, 0, 10, 1, false, 0}, {5, 1, 0, 5, 0, false, 0},
      {5, 2, 0, 4, 0, true, 4}, {1, 2, 0, 1, 1, false, 0},  {4, 3, 7, 4, 1, true, 7},
      {8, 4, 0, 8, 0, false, 0},
  };
  for (const Case& c : cases) {
    SetCallVolume(c.stored);
    const uint32_t r = hau3_3SetVolume(c.kind, c.level);
    const std::string name = "kind " + std::to_string(c.kind) + " at " + std::to_string(c.stored);
    EXPECT_EQ(r, static_cast<uint32_t>(c.volume) << 24 | 10u << 16 | kHauOrganHandset << 8 | c.flag) << name;
    EXPECT_EQ(CallVolume(), c.volume) << name;
    Taken();
    const HauState st = hau_State();
    if (c.sends) {
      EXPECT_EQ(st.melody_volume_index, c.sent - 1) << name;  // volume kind 5 before any open
    }
  }
}

// A second user queues behind the call in force; the first close makes
// the queued user the one in force. A close before any open is refused
// and still indicated.
TEST_F(HauTest, UsersQueueBehindTheUserInForce) {
  testing::internal::CaptureStdout();
  SendByte(MOBI_HAU_CLOSE_REQ, kHauUserCall);
  std::vector<Got> got = Taken();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(hw_testing::NonBlockingLine(kHauDefCloseNotOpen)), std::string::npos) << out;
  EXPECT_EQ(Count(got, MOBI_HAU_CLOSE_IND), 1u);
  EXPECT_EQ(hau_State().open_count, 0);

  Open(kHauUserCall);
  Open(kHauUserPlayback);
  Taken();
  EXPECT_EQ(hau_State().user_in_force, kHauUserPlayback);
  EXPECT_EQ(hau_State().open_count, 2);
  EXPECT_EQ(hau_State().waiting, 1);
  SendByte(MOBI_HAU_CLOSE_REQ, kHauUserPlayback);
  got = Taken();
  EXPECT_EQ(hau_State().user_in_force, kHauUserCall);
  EXPECT_EQ(hau_State().open_count, 1);
  EXPECT_EQ(hau_State().waiting, 0);
  EXPECT_EQ(Count(got, MOBI_HAU_CLOSE_IND), 1u);
  SendByte(MOBI_HAU_CLOSE_REQ, kHauUserCall);
  Taken();
  EXPECT_EQ(hau_State().user_in_force, kHauUserNone);
  EXPECT_EQ(hau_State().open_count, 0);
}

// With nobody holding the path, a headset plugged in during ringing moves
// the ringer to the headset and applies the melody volume again;
// unplugging brings it back to the handset.
TEST_F(HauTest, HeadsetPlugDuringRingingMovesTheRinger) {
  smafplaying2 = 1;
  SendByte(MOBI_HAU_SET_DEFAULT_ORGAN_REQ, kHauOrganHeadset);
  std::vector<Got> got = Taken();
  EXPECT_FALSE(HalAudioGetStatus().handsetAudio);
  EXPECT_EQ(HalAudioGetStatus().ringerOutput, HalOutput::kHeadset);
  EXPECT_EQ(Count(got, MOBI_HAU_CHANGE_ORGAN_IND), 1u);
  EXPECT_EQ(hau_CurrentOrgan(), kHauOrganHeadset);
  SendByte(MOBI_HAU_SET_DEFAULT_ORGAN_REQ, kHauOrganHandset);
  Taken();
  EXPECT_TRUE(HalAudioGetStatus().handsetAudio);
  {
    std::lock_guard<std::mutex> lk(g.mu);
    EXPECT_EQ(g.ringer, (std::vector<std::string>{"headset", "handset"}));
  }
  // Without a ringtone playing only the organ is stored.
  smafplaying2 = 0;
  SendByte(MOBI_HAU_SET_DEFAULT_ORGAN_REQ, kHauOrganHeadset);
  Taken();
  std::lock_guard<std::mutex> lk(g.mu);
  EXPECT_EQ(g.ringer.size(), 2u);
  EXPECT_EQ(g.reapplied, 2);
}

// Routes without a device path are reported (without counting towards a
// restart) and leave the codec as it was; the equalizer does nothing;
// unknown messages are reported.
TEST_F(HauTest, RoutesWithoutADevicePathLeaveTheCodec) {
  REQUIRE_FRESH_DEFENCE_COUNT();
  aud_SelectPathAndVolume(kAudRouteLoudspeaker, 0, 2);
  const HalAudioStatus before = HalAudioGetStatus();
  testing::internal::CaptureStdout();
  aud_SelectPathAndVolume(kAudRouteCarKitA, 0, 1);
  aud_SetPathVolume(kAudRouteCarKitA, 1);
  SendByte(MOBI_HAU_SET_EQUALIZER_REQ, 1);
  SendByte(MOBI_HAU_CHANGE_ORGAN_IND, 1);
  Taken();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(hw_testing::NonBlockingLine(kAudDefRoute)), std::string::npos) << out;
  EXPECT_NE(out.find(hw_testing::NonBlockingLine(kAudDefVolumeRoute)), std::string::npos) << out;
  EXPECT_NE(out.find(hw_testing::NonBlockingLine(kHauDefIdleUnexpected)), std::string::npos) << out;
  EXPECT_EQ(din3_BlockingCount(), 0u);
  EXPECT_EQ(aud_CurrentRoute, kAudRouteCarKitA);
  ExpectSameCodec(HalAudioGetStatus(), before, "unchanged");
  // Loudspeaker then handset: the handset's gains replace the loudspeaker's.
  aud_SelectPathAndVolume(kAudRouteHandset, 0, 2);
  ExpectSameCodec(HalAudioGetStatus(), Expected(dsp_handset_on, dsp_handset_setVolume, 2), "handset");
}

}  // namespace

namespace {

bool SameSlot(const HauToneSlot& a, const HauToneSlot& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The melody process's tones in the hands-free organ it asks for them:
// the path is the loudspeaker (this handset's hands-free output) without
// a route defence, the open plays the request's batch of tone slots up to
// the first empty one, and the close stops them.
TEST_F(HauTest, AMelodyUsersToneSlotsPlayOnTheLoudspeaker) {
  HauDevicePort port;
  port.play_tone_slots = [](const HauToneSlot* slots, size_t count) {
    std::lock_guard<std::mutex> lk(g.mu);
    g.played.emplace_back(slots, slots + count);
  };
  port.stop_tone_slots = [] {
    std::lock_guard<std::mutex> lk(g.mu);
    ++g.tone_stops;
    g.cv.notify_all();
  };
  hau_InstallDevicePort(port);
  static const HauToneSlot kBatch[kHauToneSlots] = {
      {{425, 0, 0}, {60, 0, 0}, 50},
      {{0, 0, 0}, {0, 0, 0}, 200},
      {{697, 1209, 0}, {42, 54, 0}, 5},
  };
  SendByte(MOBI_HAU_CHANGE_ORGAN_REQ, kHauOrganHandsFree);
  Taken();
  testing::internal::CaptureStdout();
  HauOpenParams p{};
  hau_InitRequestParam(kHauUserMelody, &p);
  p.data = kBatch;
  Send(MOBI_HAU_OPEN_REQ, &p, sizeof p);
  Taken();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find(hw_testing::NonBlockingLine(kAudDefRoute)), std::string::npos) << out;
  EXPECT_EQ(HalAudioGetStatus().voiceOutput, HalOutput::kLoudspeaker);
  EXPECT_EQ(aud_CurrentRoute, kAudRouteHandsFree);
  {
    std::lock_guard<std::mutex> lk(g.mu);
    ASSERT_EQ(g.played.size(), 1u);
    ASSERT_EQ(g.played[0].size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(SameSlot(g.played[0][i], kBatch[i])) << i;
    EXPECT_EQ(g.tone_stops, 0);
  }
  // The close waits behind the hands-free switching, then stops the tones.
  SendByte(MOBI_HAU_CLOSE_REQ, kHauUserMelody);
  plat::board::Clock::Advance(200 * 1000 * 1000);
  Taken();
  std::unique_lock<std::mutex> lk(g.mu);
  EXPECT_TRUE(g.cv.wait_for(lk, std::chrono::seconds(5), [] { return g.tone_stops == 1; }));
  EXPECT_EQ(g.played.size(), 1u);
}

}  // namespace
