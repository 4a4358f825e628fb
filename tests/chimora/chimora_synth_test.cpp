// The synthesizer as the DSP sees it: the command stream of small MIDI
// files rendered over a small bank, note limiting, SP-MIDI MIP and voice
// stealing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "chimora/engine/microq.h"
#include "chimora/engine/mq_temp.h"
#include "chimora/engine/smaf_file.h"
#include "tests/chimora/dls_builder.h"

namespace {

using namespace chimora;
using namespace dls_builder;

struct Command {
  int voice;  // 0..63 note voices, 64..67 stream voices
  unsigned type;
  unsigned offset;
  std::vector<uint16_t> words;
};

// The commands of one record, checked against its layout.
std::vector<Command> Decode(const uint16_t* w, size_t n) {
  std::vector<Command> out;
  int voice = -1;
  size_t i = 0;
  while (i < n) {
    const uint16_t h = w[i++];
    if (h == kStreamEnd) {
      EXPECT_EQ(i, n) << "words after the end word";
      return out;
    }
    if ((h & 0xF800) == kSectionNote || (h & 0xFFF8) == kSectionStream) {
      voice = (h & 0xF800) == kSectionNote && (h & 0x0800) == 0 ? h - kSectionNote : 64 + (h - kSectionStream);
      continue;
    }
    EXPECT_GE(voice, 0) << "a command before any section";
    Command c{voice, static_cast<unsigned>(h >> 12), static_cast<unsigned>(h & 0x0FFF), {}};
    size_t words = 0;
    switch (c.type) {
      case kEvSetup:
      case kEvLoop: words = 4; break;
      case kEvVolume:
      case kEvPan: words = 2; break;
      case kEvPitch: words = 3; break;
      case kEvStreamData: words = 1 + (i < n ? (w[i] + 1) / 2 : 0); break;
      default: words = 0;
    }
    for (size_t k = 0; k < words && i < n; ++k) c.words.push_back(w[i++]);
    out.push_back(c);
  }
  ADD_FAILURE() << "no end word";
  return out;
}

uint32_t A(const Command& c) { return c.words[0] | (uint32_t{c.words[1]} << 16); }

Bytes Be32(uint32_t v) { return dls_builder::Be32(v); }

Bytes Smf(const Bytes& events, uint16_t division = 96) {
  Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};  // 500000 us
  // A last event two seconds on keeps the piece going.
  Bytes body = Cat({tempo, events, {0x83, 0x40, 0xB0, 0x07, 0x64, 0x00, 0xFF, 0x2F, 0x00}});
  return Cat({Id("MThd"), Be32(6), {0, 0, 0, 1, uint8_t(division >> 8), uint8_t(division)}, Id("MTrk"),
              Be32(static_cast<uint32_t>(body.size())), body});
}

class SynthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bank_ = Bank({Instrument(0, 0, {{0, 59, 0}, {60, 127, 1}}), Instrument(0, 11, {{0, 127, 2}}),
                  Instrument(kDlsDrumBank, 0, {{35, 38, 0}, {54, 54, 1}})});
    q_.reset(static_cast<MicroQ*>(::operator new(MQ_GetSize())));
    mQ_InitTemp(arena_, sizeof arena_);
    ASSERT_EQ(MQ_Init(q_.get(), MQ_GetSize(), 22050), 1);
    SetPageBase(kPageWavetable, bank_.data(), static_cast<uint32_t>(bank_.size()));
    ASSERT_EQ(MQ_OpenDlsMemory(q_.get(), SetupBytePtr(kPageWavetable, bank_.data()), static_cast<uint32_t>(bank_.size())), 1);
    MQ_CreateMidiSynth(q_.get());
    MQ_SetMidiVelocityMapping(q_.get(), 1);
    MQ_CreateSmafSynth(q_.get());
  }
  void OpenSmaf(const Bytes& file) {
    file_ = file;
    SetPageBase(kPageFile, file_.data(), static_cast<uint32_t>(file_.size()));
    src_ = MQ_OpenSmafMemory(q_.get(), SetupBytePtr(kPageFile, file_.data()), static_cast<uint32_t>(file_.size()));
    ASSERT_NE(src_, nullptr);
    CSynthSource_Play(src_, 1);
  }
  void Open(const Bytes& file) {
    file_ = file;
    SetPageBase(kPageFile, file_.data(), static_cast<uint32_t>(file_.size()));
    src_ = MQ_OpenMidiMemory(q_.get(), SetupBytePtr(kPageFile, file_.data()), static_cast<uint32_t>(file_.size()));
    ASSERT_NE(src_, nullptr);
    CSynthSource_Play(src_, 1);
  }
  // One block; its commands, and the bytes reported.
  std::vector<Command> Block(uint32_t* produced = nullptr) {
    uint16_t out[1020];
    uint32_t bytes = 0;
    MQ_Parse(q_.get(), 242, out, sizeof out, &bytes);
    if (produced) *produced = bytes;
    size_t n = 0;
    while (n < 1020 && out[n] != kStreamEnd) ++n;
    return Decode(out, n + 1);
  }
  static size_t Count(const std::vector<Command>& cs, unsigned type) {
    size_t n = 0;
    for (const auto& c : cs) n += c.type == type;
    return n;
  }
  static Bytes NotesAtOnce(int n, uint8_t channel = 0) {
    Bytes ev;
    for (int i = 0; i < n; ++i) ev = Cat({ev, {0x00, uint8_t(0x90 | channel), uint8_t(40 + i), 100}});
    return Cat({ev, {0x60}, {uint8_t(0x80 | channel), 40, 0}});
  }

  struct Deleter {
    void operator()(MicroQ* q) const { ::operator delete(q); }
  };
  uint8_t arena_[kTempBytes];
  Bytes bank_, file_;
  std::unique_ptr<MicroQ, Deleter> q_;
  CSynthSource* src_ = nullptr;
};

TEST_F(SynthTest, ANoteSetsUpItsWaveThenRampsAndStops) {
  Open(Smf({0x00, 0x90, 64, 100, 0x60, 0x80, 64, 0}));
  uint32_t produced = 0;
  std::vector<Command> first = Block(&produced);
  EXPECT_EQ(produced % 2, 0U);
  ASSERT_GE(first.size(), 6U);
  EXPECT_EQ(first[0].voice, 0);
  ASSERT_EQ(first[0].type, kEvSetup);
  DlsSound s;
  DlsBankRequest req{0, 0, 0, 64, 100};
  ASSERT_EQ(DLS_GetSound(&q_->dls, &s, &req, 1), 1);
  EXPECT_EQ(A(first[0]), s.data);
  EXPECT_EQ(first[0].words[2], 9);           // 18 bytes of 16-bit samples
  EXPECT_EQ(first[0].words[3], 2U << 4);     // format 2 in bits 20..22
  ASSERT_EQ(first[1].type, kEvLoop);
  EXPECT_EQ(A(first[1]), 4U);
  EXPECT_EQ(first[1].words[2], 12);
  // Volume and pitch at once, pan at once, then their first ramps.
  std::map<unsigned, std::vector<const Command*>> byType;
  for (const auto& c : first) byType[c.type].push_back(&c);
  ASSERT_GE(byType[kEvVolume].size(), 2U);
  EXPECT_EQ(byType[kEvVolume][0]->words[1], 0);
  EXPECT_GT(byType[kEvVolume][1]->words[1], 0);
  ASSERT_GE(byType[kEvPitch].size(), 1U);
  const uint32_t pitch = A(*byType[kEvPitch][0]);
  EXPECT_NEAR(pitch, 65536.0 * std::pow(2.0, 400 / 1200.0), 40);  // 4 semitones above unity
  ASSERT_EQ(byType[kEvPan].size(), 1U);
  EXPECT_EQ(byType[kEvPan][0]->words[0], 64);
  // Half a second later the note-off ends the voice (no release time).
  bool stopped = false;
  int blocks = 0;
  for (; blocks < 200 && !stopped; ++blocks)
    for (const auto& c : Block()) stopped = stopped || (c.type == kEvStop && c.voice == 0);
  EXPECT_TRUE(stopped);
  EXPECT_NEAR(blocks, 11025 / 242, 2);
  // Then the piece ends: a block reports no bytes.
  for (int i = 0; i < 300 && produced != 0; ++i) Block(&produced);
  EXPECT_EQ(produced, 0U);
}

TEST_F(SynthTest, NoteLimitingStartsSixDefersFourDropsTheRest) {
  MQ_SetNoteLimiting(q_.get(), 6, 4);
  Open(Smf(NotesAtOnce(11)));
  EXPECT_EQ(Count(Block(), kEvSetup), 6U);
  EXPECT_EQ(Count(Block(), kEvSetup), 4U);
  EXPECT_EQ(Count(Block(), kEvSetup), 0U);
}

TEST_F(SynthTest, MoreNotesThanVoicesStealOne) {
  MQ_DisableNoteLimiting(q_.get());
  // A note every two ticks (about one a block), so no block runs out of room.
  Bytes ev;
  for (int i = 0; i < 65; ++i) ev = Cat({ev, {0x02, 0x90, uint8_t(40 + i), 100}});
  Open(Smf(ev));
  std::vector<Command> b;
  size_t setups = 0, stops = 0;
  for (int i = 0; i < 80; ++i) {
    std::vector<Command> cs = Block();
    setups += Count(cs, kEvSetup);
    stops += Count(cs, kEvStop);
    if (Count(cs, kEvStop) != 0) b = cs;
  }
  EXPECT_EQ(setups, 64U);
  EXPECT_EQ(q_->midi.voiceManager.inUse, 64);
  // The 65th note finds no free voice: the quietest, oldest one is told to stop.
  EXPECT_EQ(stops, 1U);
  // When the DSP reports it finished, its voice is free again.
  int victim = -1;
  for (const auto& c : b)
    if (c.type == kEvStop) victim = c.voice;
  ASSERT_GE(victim, 0);
  uint16_t finished[5] = {};
  finished[victim / 16] = static_cast<uint16_t>(1U << (victim % 16));
  MQ_UpdateVoices(q_.get(), finished);
  EXPECT_EQ(q_->midi.voiceManager.inUse, 63);
}

// The per-channel peaks are read and restart from the voices still sounding.
TEST_F(SynthTest, VoiceCountsGiveEachChannelsPeakAndRestart) {
  MQ_DisableNoteLimiting(q_.get());
  Open(Smf(NotesAtOnce(3)));
  Block();
  int32_t counts[16];
  std::fill(std::begin(counts), std::end(counts), -1);
  CMidiSynth_GetVoiceCounts(&q_->midi, 0, counts);
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(counts[1], 0);
  q_->midi.player.channels[0].voiceCount = 1;  // two have ended since
  CMidiSynth_GetVoiceCounts(&q_->midi, 0, counts);
  EXPECT_EQ(counts[0], 3);
  CMidiSynth_GetVoiceCounts(&q_->midi, 0, counts);
  EXPECT_EQ(counts[0], 1);
  counts[0] = 77;
  CMidiSynth_GetVoiceCounts(&q_->midi, 1, counts);  // no second player
  EXPECT_EQ(counts[0], 77);
  EXPECT_EQ(CMidiSynth_GetPlayer(&q_->midi, 1), nullptr);
  EXPECT_EQ(CMidiSynth_GetSampleRate(&q_->midi), q_->midi.mixerRate);
}

TEST_F(SynthTest, MipMutesChannelsAboveTheVoiceCountAndThoseNotNamed) {
  MQ_DisableNoteLimiting(q_.get());
  // MIP: channel 2 may have 4 voices, channel 0 asks for 70 (more than 64),
  // channel 17 does not exist.
  Bytes mip = {0x00, 0xF0, 0x0B, 0x7F, 0x7F, 0x0B, 0x01, 0x02, 0x04, 0x11, 0x05, 0x00, 0x46, 0xF7};
  Open(Smf(Cat({mip, {0x00, 0x90, 60, 100, 0x00, 0x91, 61, 100, 0x00, 0x92, 62, 100}})));
  std::vector<Command> b = Block();
  EXPECT_EQ(Count(b, kEvSetup), 1U);  // channel 2 only
  EXPECT_EQ(q_->midi.player.priorityCount, 2);
  EXPECT_TRUE(q_->midi.player.channels[0].flags & kChMipMute);
  EXPECT_TRUE(q_->midi.player.channels[1].flags & kChMipMute);
  EXPECT_FALSE(q_->midi.player.channels[2].flags & kChMipMute);
}

TEST_F(SynthTest, SystemOnWhileNotesSoundStopsThemFirst) {
  MQ_DisableNoteLimiting(q_.get());
  Bytes gm = {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  Open(Smf(Cat({{0x00, 0x90, 60, 100, 0x00, 0x91, 61, 100}, gm})));
  const std::vector<Command> b = Block();
  EXPECT_EQ(Count(b, kEvSetup), 2U);
  EXPECT_EQ(Count(b, kEvStop), 2U);
  EXPECT_EQ(q_->midi.voiceManager.inUse, 0);
}

// A SMAF chunk (no pad byte), and a file of one track with its CRC.
Bytes Sk(const char* id, const Bytes& data) { return Cat({Id(id), Be32(static_cast<uint32_t>(data.size())), data}); }
Bytes Smaf(const Bytes& track) {
  Bytes body = Cat({Sk("CNTI", {0, 1, 2, 3, 0}), track});
  Bytes head = Cat({Id("MMMD"), Be32(static_cast<uint32_t>(body.size() + 2)), body});
  const uint16_t crc = SmafCrc16(head.data(), static_cast<uint32_t>(head.size()));
  return Cat({head, {uint8_t(crc >> 8), uint8_t(crc)}});
}

TEST_F(SynthTest, SmafScoresStartAtTheirFirstNote) {
  MQ_DisableNoteLimiting(q_.get());
  // MA-3, 10 ms ticks: a controller, 2 s of nothing, a note of 0.5 s on
  // key 64 (velocity 90), the end.
  const Bytes seq = {0x00, 0xB0, 0x07, 0x64, 0x81, 0x48, 0x90, 64, 90, 0x32, 0x64, 0xFF, 0x2F, 0x00};
  OpenSmaf(Smaf(Sk("MTR\x01", Cat({{2, 0, 0x10, 0x10}, Bytes(16), Sk("Mtsq", seq)}))));
  const std::vector<Command> b = Block();
  ASSERT_EQ(Count(b, kEvSetup), 1U);  // at once: the leading silence is skipped
  EXPECT_EQ(q_->midi.voices[0].note, 64);
  EXPECT_EQ(q_->smaf.file.firstNoteTime, 2000);
  uint32_t produced = 1;
  int blocks = 1;
  for (; blocks < 400 && produced != 0; ++blocks) Block(&produced);
  EXPECT_NEAR(blocks * 242 / 22050.0, 1.0, 0.05);  // from the note to the end, a second on
}

// A SMAF source reports its own length, and a position half a second in
// skips the first note silently and sounds the second on time.
TEST_F(SynthTest, SmafPositionAndDuration) {
  MQ_DisableNoteLimiting(q_.get());
  // MA-3, 10 ms ticks: a note at once, another 1 s later, the end 0.5 s on.
  const Bytes seq = {0x00, 0x90, 60, 90, 0x0A, 0x64, 0x90, 67, 90, 0x0A, 0x32, 0xFF, 0x2F, 0x00};
  OpenSmaf(Smaf(Sk("MTR\x01", Cat({{2, 0, 0x10, 0x10}, Bytes(16), Sk("Mtsq", seq)}))));
  EXPECT_EQ(CSynthSource_GetDuration(src_), 15U);  // 1.5 s in the source's units
  CSynthSource_SetPosition(src_, 5);                // 0.5 s
  EXPECT_EQ(CSynthSource_GetPosition(src_), 5U);
  int blocks = 0, setups = 0;
  for (; blocks < 200 && setups == 0; ++blocks) setups = static_cast<int>(Count(Block(), kEvSetup));
  ASSERT_EQ(setups, 1);
  EXPECT_EQ(q_->midi.voices[0].note, 67);
  EXPECT_NEAR(blocks * 242 / 22050.0, 0.5, 0.05);
  CSynthSource_SetPosition(src_, 0);  // back to the first note
  EXPECT_EQ(Count(Block(), kEvSetup), 1U);
}

TEST_F(SynthTest, SmafMa2NotesTakeTheirKeyFromOctaveAndCode) {
  MQ_DisableNoteLimiting(q_.get());
  // MA-2: note byte 0x15 (channel 0, octave 1, code 5), gate 20; the end mark.
  const Bytes seq = {0x00, 0x15, 0x14, 0x32, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00};
  OpenSmaf(Smaf(Sk("MTR\x00", Cat({{0, 0, 0x10, 0x10}, Bytes(2), Sk("Mtsq", seq)}))));
  EXPECT_EQ(Count(Block(), kEvSetup), 1U);
  EXPECT_EQ(q_->midi.voices[0].note, 53);
  EXPECT_FALSE(q_->midi.player.channels[9].flags & kChPercussion);  // MA-2: no fixed drum channel
}

TEST_F(SynthTest, SmafGatesAndTicksBeyondThirtyTwoBitsOfMillisecondsAreHeld) {
  MQ_DisableNoteLimiting(q_.get());
  // MA-3, 50 ms ticks: a note whose gate is 2^28 - 1 ticks.
  const Bytes seq = {0x00, 0x90, 64, 90, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0xFF, 0x2F, 0x00};
  OpenSmaf(Smaf(Sk("MTR\x01", Cat({{2, 0, 0x13, 0x13}, Bytes(16), Sk("Mtsq", seq)}))));
  EXPECT_EQ(Count(Block(), kEvSetup), 1U);
  EXPECT_GT(q_->midi.voices[0].releaseCountdown, 0);
}

TEST_F(SynthTest, BytesToSamplesAndInputPrediction) {
  WaveFormat pcm16{kWaveTagPcm, 1, 22050, 44100, 2, 16};
  EXPECT_EQ(BytesToSamples(&pcm16, 100), 50);
  WaveFormat adpcm{kWaveTagYamahaAdpcm, 1, 8000, 4000, 8, 4};
  EXPECT_EQ(BytesToSamples(&adpcm, 16), 26);
  RateConvertState r{0x20000, 0x10000, 0};
  EXPECT_EQ(RateConvertState_PredictInputs(&r, 10), 11U);
  EXPECT_EQ(CMidiSynth_GetBaseRate(&q_->midi, 22050), 0x10000U);
}

}  // namespace
