// The sound recorder's edge cases as message sequences: the recorder runs
// on a port that records what it sends, the timers it starts and stops,
// the DSP calls and the defences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/hw/vbq/sr_history.h"
#include "handset_app/BB/sr/sr.h"

namespace {

constexpr RtkProcessAddress kMmi = RtkAddress(0, PID_MMI);
constexpr RtkProcessAddress kSpn = RtkAddress(0, PID_SPN);
constexpr RtkProcessAddress kHau = RtkAddress(0, PID_HAU);

// One message the recorder sent, without its header. byte and word take offsets from the start of
// the whole message and subtract the 8-byte header, so word(8) is the first parameter word and
// byte(12) is params[4]. byte throws past the end; word does not check, so four bytes must be
// there.
struct Sent {
  RtkProcessAddress to;
  RtkMessageId id;
  std::vector<uint8_t> params;
  uint8_t byte(size_t offset) const { return params.at(offset - sizeof(RtkMessage)); }
  uint32_t word(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, params.data() + offset - sizeof(RtkMessage), 4);
    return v;
  }
};

// Starts and stops share one list, so a test can check their order as well as their ticks.
struct Timer {
  RtkMessageId id;
  uint32_t ticks;  // 0: stopped
};

class SrTest : public ::testing::Test {
 protected:
  SrTest() : sr_(Port()) {}
  // The event history is global and would carry events over from the test before.
  void SetUp() override { sr_ResetEventHistory(); }

  SrPort Port() {
    SrPort p;
    p.send = [this](RtkProcessAddress to, RtkMessageId id, const void* params, size_t size) {
      const auto* b = static_cast<const uint8_t*>(params);
      // The parameters are copied, as the sender's buffer need not outlive the call.
      sent_.push_back({to, id, std::vector<uint8_t>(b, b + size)});
    };
    p.start_timer = [this](RtkMessageId id, uint32_t ticks) { timers_.push_back({id, ticks}); };
    p.stop_timer = [this](RtkMessageId id) { timers_.push_back({id, 0}); };
    p.dsp_stop_record = [this] { dsp_.push_back("stop record"); };
    p.dsp_stop_playback = [this] { dsp_.push_back("stop playback"); };
    p.dsp_set_stop_pending = [this] { dsp_.push_back("pending"); };
    // The sleep vote goes into the same list as the DSP calls, so that their order can be checked.
    p.sleep_vote = [this](bool forbid) { dsp_.push_back(forbid ? "sleep forbidden" : "sleep allowed"); };
    // Only the code is kept; the first argument is dropped.
    p.defence = [this](uint8_t, uint32_t code) { defences_.push_back(code); };
    p.trace = [this](const char* text) { traces_.emplace_back(text); };
    return p;
  }

  template <class T>
  void Deliver(RtkMessageId id, T m, RtkProcessAddress tx = kMmi) {
    // T must begin with an RtkMessage called head. The recorder gets the whole struct with its
    // header, and Handle runs on the test's own thread, so all effects are in the lists when this
    // returns.
    m.head.length = sizeof(T);
    m.head.op = id;
    m.head.tx = tx;
    sr_.Handle(id, tx, reinterpret_cast<const uint8_t*>(&m), sizeof m);
  }
  // A message of the header only.
  void Empty(RtkMessageId id, RtkProcessAddress tx = kMmi) {
    RtkMessage m{sizeof(RtkMessage), tx, RtkAddress(0, PID_SR), id};
    sr_.Handle(id, tx, reinterpret_cast<const uint8_t*>(&m), sizeof m);
  }
  // A timer arrives as a message with sender 0 and no bytes. Nothing checks that the timer was
  // started, so a test can let any timer expire at any point.
  void Expire(RtkMessageId timer) { sr_.Handle(timer, 0, nullptr, 0); }

  // Takes the shortest way through start-up: no speech areas from the flash manager and an error
  // instead of a path. That error raises kSrDefMeaPath, which Clear drops so that tests begin with
  // empty lists.
  void Idle() {
    Empty(MOBI_ENV_INIT_SR_IND, RtkAddress(0, PID_ENV));
    Empty(MOBI_FMM_INIT_SPEECH_CNF, RtkAddress(0, PID_FMM));
    Empty(MAPI_MEA_GET_APPLICATION_PATH_ERR, RtkAddress(0, PID_MEA));
    ASSERT_EQ(sr_.state(), SrState::kProcessInit);
    Clear();
  }
  // Empties the lists only; the recorder's state and the global event history stay.
  void Clear() {
    sent_.clear();
    timers_.clear();
    dsp_.clear();
    defences_.clear();
    traces_.clear();
  }
  // Mode 2 has frames of 16 bytes, on which the expected frame counts rest.
  void Record(uint8_t* buffer, uint32_t max, uint8_t mode = 2) {
    SrRecordReq m{};
    m.buffer = buffer;
    m.max_bytes = max;
    m.mode = mode;
    Deliver(MOBI_AMR_RAM_RECORD_REQ, m);
  }
  void Play(const uint8_t* buffer, uint32_t length) {
    SrPlaybackReq m{};
    m.buffer = buffer;
    m.length = length;
    Deliver(MOBI_AMR_RAM_PLAYBACK_REQ, m);
  }
  // Status 0 confirms the switch; the recorder ignores a 1 and keeps waiting.
  void SwitchCnf(uint8_t status) {
    SrNetReq m{};
    m.a = status;
    Deliver(APPI_NET_GPRS_SWITCH_CLASS_CNF, m, kSpn);
  }
  // Value 1 forbids speech, while 2 is ignored.
  void Abort(uint32_t value) {
    SrAbortSpeechInd m{};
    m.value = value;
    Deliver(MOBI_SR_ABORT_SPEECH_IND, m, 0);
  }
  // Request, release confirmed, step: the run has begun.
  void Begun() {
    // The confirmation has to come before the step: a step that runs out earlier only marks the
    // wait done and does not begin the run.
    SwitchCnf(0);
    Expire(SR_AMR_STEP_TIMER);
  }
  std::vector<RtkMessageId> Ids() const {
    std::vector<RtkMessageId> ids;
    for (const Sent& s : sent_) ids.push_back(s.id);
    return ids;
  }
  // Returns the first match, or null. The pointer goes into sent_, so the next message sent or a
  // Clear can invalidate it.
  const Sent* Find(RtkMessageId id) const {
    for (const Sent& s : sent_) {
      if (s.id == id) return &s;
    }
    return nullptr;
  }
  // Only the entries up to `next` have been written since the reset; the rest of the array is left
  // out.
  static std::vector<uint8_t> History() {
    const SrEventHistory h = sr_EventHistory();
    return std::vector<uint8_t>(h.events.begin(), h.events.begin() + h.next);
  }

  std::vector<Sent> sent_;
  std::vector<Timer> timers_;
  std::vector<std::string> dsp_;
  std::vector<uint32_t> defences_;
  std::vector<std::string> traces_;
  // Declared last, so the lists its port writes to are built before the recorder and destroyed
  // after it.
  SoundRecorder sr_;
};

TEST_F(SrTest, StartsThroughFmmAndBothApplicationPaths) {
  Empty(MOBI_ENV_INIT_SR_IND, RtkAddress(0, PID_ENV));
  ASSERT_EQ(Ids(), std::vector<RtkMessageId>{MOBI_FMM_INIT_SPEECH_REQ});
  struct {
    RtkMessage head;
    uint32_t w[13];
  } fmm{};
  // Each word's value gives its index: 107 is w[7], which lies at 8 + 7 * 4 = 36. The five areas
  // therefore show which offsets the recorder reads.
  for (uint32_t i = 0; i < 13; ++i) fmm.w[i] = 100 + i;
  Deliver(MOBI_FMM_INIT_SPEECH_CNF, fmm, RtkAddress(0, PID_FMM));
  const uint32_t want[5] = {100, 101, 102, 107, 112};  // +8, +12, +16, +36, +56
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sr_.context().speech_areas[i], want[i]);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].to, RtkAddress(0, PID_MEA));
  EXPECT_EQ(sent_[1].params, (std::vector<uint8_t>{1, 1}));  // 257
  struct {
    RtkMessage head;
    const char* path;
  } cnf{};
  cnf.path = "/data/app/a";
  Deliver(MAPI_MEA_GET_APPLICATION_PATH_CNF, cnf, RtkAddress(0, PID_MEA));
  // One path does not end the start-up: the recorder stays in the same state and asks for the
  // second.
  EXPECT_EQ(sr_.state(), SrState::kWaitMeaInit);
  // The number is sent low byte first: 258 is 0x0102, hence 2 and then 1.
  EXPECT_EQ(sent_.back().params, (std::vector<uint8_t>{2, 1}));  // 258
  cnf.path = "/data/app/b";
  Deliver(MAPI_MEA_GET_APPLICATION_PATH_CNF, cnf, RtkAddress(0, PID_MEA));
  EXPECT_EQ(sr_.state(), SrState::kProcessInit);
  EXPECT_EQ(sr_.context().paths[0], "/data/app/a");
  EXPECT_EQ(sr_.context().paths[1], "/data/app/b");
}

TEST_F(SrTest, AMissingPathLeavesTheRecorderIdle) {
  Empty(MOBI_ENV_INIT_SR_IND, RtkAddress(0, PID_ENV));
  Empty(MOBI_FMM_INIT_SPEECH_CNF, RtkAddress(0, PID_FMM));
  Empty(MAPI_MEA_GET_APPLICATION_PATH_ERR, RtkAddress(0, PID_MEA));
  EXPECT_EQ(sr_.state(), SrState::kProcessInit);
  // The first error ends the start-up with one defence, and the recorder is usable without any
  // path.
  EXPECT_EQ(defences_, std::vector<uint32_t>{kSrDefMeaPath});
}

// A whole recording: release, start, two blocks, stop, confirmation,
// restore.
TEST_F(SrTest, ARecordingCopiesBlocksAndConfirmsTheirBytes) {
  Idle();
  std::vector<uint8_t> clip(48000, 0xEE);
  Record(clip.data(), 48000);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].id, APPI_NET_GPRS_SWITCH_CLASS_REQ);
  // Bytes 12 and 13 are 0 and 3 for the release; the restore at the end sends 2 and 0.
  EXPECT_EQ(sent_[0].byte(12), 0);
  EXPECT_EQ(sent_[0].byte(13), 3);
  EXPECT_EQ(sr_.context().active, 1);
  ASSERT_EQ(timers_.size(), 2u);
  // The guard timer limits the wait for the confirmation. If it runs out first, the recorder takes
  // the radio mode way instead, as a later test shows.
  EXPECT_EQ(timers_[0].id, SR_AMR_GUARD_TIMER);
  EXPECT_EQ(timers_[0].ticks, 640u);
  EXPECT_EQ(timers_[1].ticks, 128u);
  Expire(SR_AMR_STEP_TIMER);  // the first step only marks the wait done
  SwitchCnf(0);
  EXPECT_EQ(sr_.state(), SrState::kPreJobRecord);
  // The confirmation starts a new, shorter step, and the audio path is opened only when that one
  // runs out.
  EXPECT_EQ(timers_.back().ticks, 26u);
  Clear();
  Expire(SR_AMR_STEP_TIMER);
  EXPECT_EQ(sr_.state(), SrState::kEndRecord);
  EXPECT_EQ(Ids(), (std::vector<RtkMessageId>{MOBI_HAU_OPEN_REQ, MOBI_AMR_RAM_BEGIN_IND}));
  // 48000 bytes / 16 bytes a frame.
  EXPECT_EQ(sr_.context().max_frames, 3000);
  EXPECT_EQ(sent_[1].to, kMmi);
  HauOpenReq open{};
  // The parameters were stored without the header, so they are copied back behind one to read them
  // as the request.
  std::memcpy(reinterpret_cast<uint8_t*>(&open) + sizeof(RtkMessage), sent_[0].params.data(), sent_[0].params.size());
  // A recording too opens the path with the playback user.
  EXPECT_EQ(HauWordTop(open.p.word_b), kHauUserPlayback);
  EXPECT_EQ(open.p.word_a >> 16 & 0xFF, 0u);
  EXPECT_EQ(open.p.word_a >> 8 & 0xFF, 1u);
  // Nobody answers the open request here, so this completion does not run. That is why no VBQ
  // start is among the messages; the kernel test covers that step.
  EXPECT_EQ(open.p.completion, &SoundRecorder::RecordPathOpen);

  auto& blocks = sr_.context().blocks;
  // Each half gets its own value, so the clip shows where every byte came from.
  std::fill(blocks.begin(), blocks.begin() + kSrBlockHalf, 0x11);
  std::fill(blocks.begin() + kSrBlockHalf, blocks.end(), 0x22);
  SrAudioBlockInd b{};
  // Half 1 comes first on purpose: the clip follows the order of arrival, not the order of the
  // halves. `counted` is the running total with this block included, so the second one brings 4096
  // + 100 = 4196 and lands at clip offset 4096.
  b.half = 1;
  b.length = 4096;
  b.counted = 4096;
  Deliver(MOBI_SR_AUDIO_BLOCK_IND, b, 0);
  b.half = 0;
  b.length = 100;
  b.counted = 4196;
  Deliver(MOBI_SR_AUDIO_BLOCK_IND, b, 0);
  EXPECT_EQ(clip[0], 0x22);
  EXPECT_EQ(clip[4095], 0x22);
  EXPECT_EQ(clip[4096], 0x11);
  EXPECT_EQ(clip[4195], 0x11);
  EXPECT_EQ(clip[4196], 0xEE);
  Clear();
  Empty(MOBI_AMR_RAM_STOP_RECORD_REQ);
  EXPECT_EQ(sr_BusyFlag.load(), 1);
  // The DSP is stopped before sleep is allowed again. The requester has no confirmation yet; that
  // waits for the next step.
  EXPECT_EQ(dsp_, (std::vector<std::string>{"stop record", "sleep allowed"}));
  Expire(SR_AMR_STEP_TIMER);
  EXPECT_EQ(sr_.state(), SrState::kProcessInit);
  // The path is closed before the requester hears of the end, and the radio class is restored
  // last.
  ASSERT_EQ(Ids(), (std::vector<RtkMessageId>{MOBI_HAU_CLOSE_REQ, MOBI_AMR_RAM_RECORD_CNF,
                                               APPI_NET_GPRS_SWITCH_CLASS_REQ}));
  EXPECT_EQ(sent_[1].word(8), 4196u);
  EXPECT_EQ(sent_[2].byte(12), 2);
  EXPECT_EQ(sent_[2].byte(13), 0);
  EXPECT_EQ(sr_.context().active, 0);
  EXPECT_EQ(History(), (std::vector<uint8_t>{kSrHistRelease, kSrHistReleased, kSrHistRestore}));
}

// The stop asks the DSP side for its last part, which comes after it with
// the end: both go into the clip and its confirmed bytes.
TEST_F(SrTest, TheLastPartAfterAStopIsKept) {
  Idle();
  std::vector<uint8_t> clip(8192, 0xEE);
  Record(clip.data(), 8192);
  Begun();
  std::fill(sr_.context().blocks.begin(), sr_.context().blocks.end(), 0x44);
  Empty(MOBI_AMR_RAM_STOP_RECORD_REQ);
  // `half` stays 0, and both halves hold the same value, so only the length and the moment of the
  // block matter here.
  SrAudioBlockInd b{};
  b.length = 160;
  b.counted = 160;
  Deliver(MOBI_SR_AUDIO_BLOCK_IND, b, 0);
  Empty(MOBI_SR_AUDIO_RECORD_END_IND, 0);
  // The confirmation is built at this step, not at the stop, which leaves time for the 160 bytes
  // to be counted.
  Expire(SR_AMR_STEP_TIMER);
  for (size_t i = 0; i < 160; ++i) ASSERT_EQ(clip[i], 0x44) << i;
  EXPECT_EQ(clip[160], 0xEE);
  ASSERT_NE(Find(MOBI_AMR_RAM_RECORD_CNF), nullptr);
  EXPECT_EQ(Find(MOBI_AMR_RAM_RECORD_CNF)->word(8), 160u);
}

// Blocks beyond the requester's maximum are cut there.
TEST_F(SrTest, ARecordingNeverWritesPastTheMaximum) {
  Idle();
  // The clip is larger than the maximum given to the recorder, so a byte too many would show as a
  // changed 0xEE and not write outside the vector.
  std::vector<uint8_t> clip(64, 0xEE);
  Record(clip.data(), 40);
  Begun();
  std::fill(sr_.context().blocks.begin(), sr_.context().blocks.end(), 0x33);
  SrAudioBlockInd b{};
  b.length = 32;
  b.counted = 32;
  Deliver(MOBI_SR_AUDIO_BLOCK_IND, b, 0);
  // Another 32 bytes arrive but only 40 - 32 = 8 fit. The cut is made in bytes: 40 is no multiple
  // of the 16-byte frame.
  b.counted = 64;
  Deliver(MOBI_SR_AUDIO_BLOCK_IND, b, 0);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(clip[i], 0x33) << i;
  for (size_t i = 40; i < 64; ++i) EXPECT_EQ(clip[i], 0xEE) << i;
  // The end comes from the DSP side without a stop request, and the next step confirms it just the
  // same.
  Empty(MOBI_SR_AUDIO_RECORD_END_IND, 0);
  Expire(SR_AMR_STEP_TIMER);
  ASSERT_NE(Find(MOBI_AMR_RAM_RECORD_CNF), nullptr);
  // The confirmed size is what was written, 40, and not the 64 bytes counted by the DSP side.
  EXPECT_EQ(Find(MOBI_AMR_RAM_RECORD_CNF)->word(8), 40u);
}

TEST_F(SrTest, APlaybackPacksACopyAndLeavesTheClip) {
  Idle();
  // A speech frame of mode 2, a SID frame, another speech frame.
  std::vector<uint8_t> clip(16 + 6 + 16, 0x20);
  std::fill_n(clip.begin(), 16, uint8_t{0x10});
  // A frame's first byte holds the frame type from bit 3 up, with the quality bit below it: 2 << 3
  // | 4 is 0x14. The two speech frames start at offsets 0 and 22, with the SID frame at 16 to 21.
  clip[0] = 2 << 3 | 4;
  const uint8_t sid[6] = {8 << 3 | 4, 1, 2, 3, 4, 5};
  for (size_t i = 0; i < sizeof sid; ++i) clip[16 + i] = sid[i];
  clip[22] = 2 << 3 | 4;
  const std::vector<uint8_t> before = clip;
  Play(clip.data(), static_cast<uint32_t>(clip.size()));
  EXPECT_EQ(clip, before);
  // Packing turns the 6-byte SID frame into a single NO_DATA byte, which is the one checked at
  // address 16 below.
  EXPECT_EQ(sr_.context().play_length, 33u);  // 16 + 1 + 16
  EXPECT_TRUE(defences_.empty());
  Begun();
  EXPECT_EQ(sr_.state(), SrState::kPlayback);
  EXPECT_EQ(sr_.context().frame_size, 16u);
  EXPECT_EQ(sr_.context().dsp.value, 33u);
  EXPECT_EQ(sr_.context().dsp.address[16], kAmrNoData);
  const Sent* organ = Find(MOBI_HAU_CHANGE_ORGAN_REQ);
  ASSERT_NE(organ, nullptr);
  // The sound goes to the loudspeaker for the run and back to the handset at its end.
  EXPECT_EQ(organ->byte(8), kHauOrganLoudspeaker);
  Clear();
  SrRecordCnf progress{};
  progress.size = 16;
  Deliver(MOBI_AMR_RAM_PROGRESS_IND, progress, 0);
  EXPECT_TRUE(traces_.empty());  // taken quietly
  Empty(MOBI_SR_AUDIO_PLAYBACK_END_IND, 0);
  // The end from the DSP side stops the playback at once; the confirmation follows with the step.
  EXPECT_EQ(dsp_, std::vector<std::string>{"stop playback"});
  Expire(SR_AMR_STEP_TIMER);
  EXPECT_EQ(Ids(), (std::vector<RtkMessageId>{MOBI_HAU_CHANGE_ORGAN_REQ, MOBI_HAU_CLOSE_REQ,
                                               MOBI_AMR_RAM_PLAYBACK_CNF, APPI_NET_GPRS_SWITCH_CLASS_REQ}));
  EXPECT_EQ(sent_[0].byte(8), kHauOrganHandset);
  EXPECT_EQ(clip, before);
}

TEST_F(SrTest, PlaybackLengthsAndBadFrames) {
  struct Case {
    const char* what;
    std::vector<uint8_t> clip;
    uint32_t asked;
    uint32_t play;
    std::vector<uint32_t> defences;
  };
  // Two SID frames of 6 bytes around one NO_DATA byte make the 13 bytes, with no speech frame
  // among them.
  std::vector<uint8_t> sid_only = {8 << 3, 0, 0, 0, 0, 0, kAmrNoData, 8 << 3, 0, 0, 0, 0, 0};
  const std::vector<Case> cases = {
      {"70000 bytes that fail the check play 65535", std::vector<uint8_t>(70000, 0xFF), 70000, 65535,
       {kSrDefCheck, kSrDefFirstFrame}},
      {"SID and NO_DATA only pack to nothing", sid_only, 13, 0, {kSrDefFirstFrame}},
  };
  for (const Case& c : cases) {
    // Both cases run in one fixture, so what gtest does between tests is done by hand: the history
    // is reset and a new recorder takes the old one's place. The new port writes to the same
    // lists, which Idle clears.
    SrTest::SetUp();
    sr_ = SoundRecorder(Port());
    Idle();
    Play(c.clip.data(), c.asked);
    EXPECT_EQ(sr_.context().play_length, c.play) << c.what;
    Begun();
    EXPECT_EQ(defences_, c.defences) << c.what;
    // Neither clip offers a first speech frame to take the size from, so the recorder falls back
    // to 16.
    EXPECT_EQ(sr_.context().frame_size, 16u) << c.what;
  }
}

TEST_F(SrTest, AStopBeforeTheReleaseIsConfirmedAtOnce) {
  Idle();
  std::vector<uint8_t> clip(100);
  Record(clip.data(), 100);
  Clear();
  Empty(MOBI_AMR_RAM_STOP_RECORD_REQ);
  // No audio has run, so the requester is answered with 0 bytes straight away. The radio release
  // is still under way, though, and the recorder must wait for its confirmation before it can
  // restore the class.
  ASSERT_EQ(Ids(), std::vector<RtkMessageId>{MOBI_AMR_RAM_RECORD_CNF});
  EXPECT_EQ(sent_[0].word(8), 0u);
  EXPECT_EQ(sr_.state(), SrState::kWaitDetachCnf);
  SwitchCnf(0);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].id, APPI_NET_GPRS_SWITCH_CLASS_REQ);
  EXPECT_EQ(sent_[1].byte(12), 2);
  EXPECT_EQ(sr_.state(), SrState::kProcessInit);
  // Guard and step timers still run out: unexpected, nothing changes.
  Clear();
  Expire(SR_AMR_GUARD_TIMER);
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(sr_.state(), SrState::kProcessInit);
  // An unexpected message leaves two traces: the handler's name and then the state it arrived in.
  EXPECT_EQ(traces_.at(0), "SR7_7UnexpectedMsg");
  EXPECT_EQ(traces_.at(1), "s_sr_Process_Init");
}

TEST_F(SrTest, AnUnconfirmedReleaseFallsBackToTheRadioMode) {
  Idle();
  std::vector<uint8_t> clip(100);
  Record(clip.data(), 100);
  SwitchCnf(1);  // not done: ignored
  EXPECT_EQ(sr_.state(), SrState::kPreJob1);
  Clear();
  // The guard runs out with the release unconfirmed, so the radio is switched off by mode 1
  // instead. The step after that confirmation is 64 ticks, against 26 after a class switch.
  Expire(SR_AMR_GUARD_TIMER);
  ASSERT_EQ(Ids(), std::vector<RtkMessageId>{APPI_NET_SET_RADIO_MODE_REQ});
  EXPECT_EQ(sent_[0].byte(12), 1);
  Empty(APPI_NET_SET_RADIO_MODE_CNF, kSpn);
  EXPECT_EQ(timers_.back().ticks, 64u);
  Expire(SR_AMR_STEP_TIMER);
  EXPECT_EQ(sr_.state(), SrState::kEndRecord);
  Empty(MOBI_AMR_RAM_STOP_RECORD_REQ);
  // Cleared between stop and step, so the list holds only what the step itself sends.
  Clear();
  Expire(SR_AMR_STEP_TIMER);
  // What was switched off has to be switched on again, by mode 0 and not by the class switch. On
  // this way the requester's confirmation waits until the radio mode is confirmed.
  ASSERT_EQ(Ids(), std::vector<RtkMessageId>{APPI_NET_SET_RADIO_MODE_REQ});
  EXPECT_EQ(sent_[0].byte(12), 0);
  EXPECT_EQ(sr_.state(), SrState::kPostJob2);
  Empty(APPI_NET_SET_RADIO_MODE_CNF, kSpn);
  EXPECT_EQ(Ids(), (std::vector<RtkMessageId>{APPI_NET_SET_RADIO_MODE_REQ, MOBI_AMR_RAM_RECORD_CNF}));
  EXPECT_EQ(sr_.state(), SrState::kProcessInit);
  EXPECT_EQ(History(), (std::vector<uint8_t>{kSrHistRelease, kSrHistRadioOff, kSrHistRadioOn}));
}

TEST_F(SrTest, SpeechForbiddenRefusesAndRestartsItsTimer) {
  Idle();
  Abort(2);  // ignored
  EXPECT_EQ(sr_.state(), SrState::kProcessInit);
  Abort(1);
  EXPECT_EQ(sr_.state(), SrState::kSpeechForbidden);
  Abort(1);
  // The ignored abort adds no entry, and each accepted one stops the timer before starting it, so
  // the second abort begins the 256 ticks anew. Entries 2 and 3 are that second pair.
  ASSERT_EQ(timers_.size(), 4u);  // stop and start, twice
  EXPECT_EQ(timers_[3].id, SR_FORBIDDEN_TIMER);
  EXPECT_EQ(timers_[2].ticks, 0u);
  EXPECT_EQ(timers_[3].ticks, 256u);
  std::vector<uint8_t> clip(100);
  Record(clip.data(), 100);
  ASSERT_EQ(Ids(), std::vector<RtkMessageId>{MOBI_AMR_RAM_RECORD_CNF});
  // A refused request is still answered, with size 0, so the requester does not wait for a run
  // that never begins.
  EXPECT_EQ(sent_[0].word(8), 0u);
  Play(clip.data(), 100);
  EXPECT_EQ(sent_.back().id, MOBI_AMR_RAM_PLAYBACK_CNF);
  Expire(SR_FORBIDDEN_TIMER);
  EXPECT_EQ(sr_.state(), SrState::kProcessInit);
}

TEST_F(SrTest, AnAbortDuringTheRunEndsItForbidden) {
  Idle();
  std::vector<uint8_t> clip(100);
  Record(clip.data(), 100);
  Begun();
  Abort(1);
  EXPECT_EQ(sr_.state(), SrState::kPostJob1);
  Expire(SR_AMR_STEP_TIMER);
  // The run closes in the usual way with its confirmation; only the state after it differs, so new
  // requests are refused until SR_FORBIDDEN_TIMER runs out.
  EXPECT_EQ(sr_.state(), SrState::kSpeechForbidden);
  EXPECT_NE(Find(MOBI_AMR_RAM_RECORD_CNF), nullptr);
}

TEST_F(SrTest, ASecondRequestDuringARunIsUnexpected) {
  Idle();
  std::vector<uint8_t> clip(100);
  Record(clip.data(), 100);
  Begun();
  Clear();
  Record(clip.data(), 100);
  // The second request gets no confirmation, not even one of size 0, and the first run goes on.
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(sr_.state(), SrState::kEndRecord);
  EXPECT_EQ(traces_, (std::vector<std::string>{"SR7_7UnexpectedMsg", "s_sr_Wait_AMRRamEndRecord"}));
  // A recognition request while idle changes nothing either.
  Empty(MOBI_AMR_RAM_STOP_RECORD_REQ);
  // Finishes the run first, so that the recognition request meets the recorder idle.
  Expire(SR_AMR_STEP_TIMER);
  Clear();
  Empty(MOBI_VCI_RECOGNITION_REQ);
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(sr_.state(), SrState::kProcessInit);
}

}  // namespace
