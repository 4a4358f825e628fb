// The media process's rows and players on a small kernel: recorders stand
// for the melody handler (MEL) and the sound recorder (SR); the engine's
// event queue takes the end of a melody.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/BB/sr/sr.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/mmsctr/srce/media/mmsmedia3util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

using handset_testing::MessageRecorder;
using handset_testing::RecordedMessage;

constexpr uint8_t kRecordingTask = 1;
// Settle sends this behind the real messages and filters it out again, so it must differ from
// every message id a case looks for.
constexpr RtkMessageId kMarker = 0x0001;
using Recorders = handset_testing::RecordingTask<kRecordingTask, PID_MEL, PID_SR>;

// The queue slot of the last event posted, or -1 for none. The device hook sets it and PostedEvent
// takes it; a second post before that replaces the first.
std::atomic<int32_t> g_posted_slot{-1};

// The fields of a start request, with the melody's bytes copied out so that they can be compared
// after the request is gone.
struct MelStart {
  uint8_t melodyId, level, mode, kind;
  uint32_t length;
  std::vector<uint8_t> data;
};

// The media process itself doesn't run as a task here. Deliver calls its message handlers directly
// on the test's thread, while what they send to MEL and SR goes through the real kernel to a
// recording task. Settle collects those messages, and engine events are picked up separately by
// PostedEvent.
class MediaProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageRecorder::Get().Clear();
    // Fills all entries with a plain default first; the two lines after it then set the test's own
    // task and the recording task.
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"MedTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kRecordingTask] = Recorders::Definition("MedTstRec");
    Recorders::Place(index_);
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    // The size is in bytes and the vector holds 32-bit words, hence the division by 4.
    heap_.assign(kMmsClientHeapSize / 4, 0);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    MmsDeviceOps ops;
    ops.DevicePostRTOSMessage = [](int32_t slot) { g_posted_slot = slot; };
    mms_InstallDeviceOps(ops);
    g_posted_slot = -1;
    mmi_quiet_mode_onoff = 0;
    mms_imy_ring_tone = 0;
    mel_vol = 3;
    // Nothing left from an earlier case: the end reported, no AMR start awaited.
    mmsmedia3_StopAmrMelody(kMmsMediaOwnerMedia);
    mmsmedia3_ReceiveMMSMelodyInd();
    // Comes after the two calls above, since what they send must be recorded before it can be
    // thrown away.
    Settle();
    MessageRecorder::Get().Clear();
  }
  // Undoes the set-up in reverse, with the kernel stopped last.
  void TearDown() override {
    mms_InstallDeviceOps(MmsDeviceOps{});
    DAL_ApplicationUnInitialise();
    RtkStop();
  }
  // Everything sent so far has been recorded: a marker behind it came.
  static std::vector<RecordedMessage> Settle() {
    // Messages reach a receiver in the order sent, so once both markers have been recorded,
    // everything sent earlier has been too. The records are cleared afterwards, so each call
    // returns just what came since the previous one.
    for (uint8_t pid : {PID_MEL, PID_SR}) {
      void* m = RtkGetMemory(sizeof(RtkMessage));
      Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMSMEDIA), RtkAddress(0, pid), kMarker, m);
    }
    auto got = MessageRecorder::Get().WaitFor(kMarker, 2);
    std::vector<RecordedMessage> out;
    for (auto& r : got)
      if (r.op != kMarker) out.push_back(std::move(r));
    MessageRecorder::Get().Clear();
    return out;
  }
  // The melody starts MEL was asked for.
  static std::vector<MelStart> Starts(const std::vector<RecordedMessage>& got) {
    // Picks the start requests out of the recorded messages and drops other commands. The melody
    // is read through the request's pointer now, not when it was sent, so its buffer must still be
    // alive and unchanged when this runs.
    std::vector<MelStart> out;
    for (const RecordedMessage& r : got) {
      if (r.pid != PID_MEL || r.op != MOBI_MEL_MULTIPOLY_MELODY_REQ || r.bytes.size() < sizeof(MelMultiPolyReq))
        continue;
      MelMultiPolyReq q;
      std::memcpy(&q, r.bytes.data(), sizeof q);
      if (q.command != kMelStart) continue;
      MelStart s{q.melody_id, q.level, q.repeat, q.kind, q.length, {}};
      if (q.data != nullptr) s.data.assign(q.data, q.data + q.length);
      out.push_back(std::move(s));
    }
    return out;
  }
  static std::vector<RecordedMessage> ToRecorder(const std::vector<RecordedMessage>& got) {
    std::vector<RecordedMessage> out;
    for (const RecordedMessage& r : got)
      if (r.pid == PID_SR) out.push_back(r);
    return out;
  }
  // Delivers a message to the row of s_mmsmedia_Idle that takes it.
  static void Deliver(RtkMessageId op, void* block) {
    // Looks up the op in the idle state's table as the kernel would and calls that row's handler.
    // The default row ends the search, so an id without its own row goes there. The block is
    // released here after the handler returns, so a handler must not keep it.
    auto* m = static_cast<RtkMessage*>(block);
    m->op = op;
    RtkReceived r{};
    r.message = m;
    r.kind = kRtkReceivedMessage;
    const RtkTransition* row = s_mmsmedia_Idle;
    while (row->id != op && row->id != kRtkIdDefault) ++row;
    row->handler(&r);
    RtkReleaseMemory(block);
  }
  static void Play(int format, const std::string& data, EngineRequest* handle) {
    // The request points into the string, nothing is copied. A literal passed as data lives just
    // until Play returns, so cases that look at the bytes or the address afterwards use a named
    // string.
    auto* m = static_cast<MmsMediaPlayMelodyReq*>(RtkGetMemory(sizeof(MmsMediaPlayMelodyReq)));
    m->length = static_cast<uint32_t>(data.size());
    m->data = reinterpret_cast<const uint8_t*>(data.data());
    m->format = static_cast<uint8_t>(format);
    m->evtHandle = handle;
    Deliver(MMSMEDIA_PLAY_MELODY_REQ, m);
  }
  static void Signal(RtkMessageId op) { Deliver(op, RtkGetMemory(sizeof(RtkMessage))); }
  // The engine event posted since the start of the case, or 0.
  static uint32_t PostedEvent() {
    // The exchange empties the slot, so an event is reported once and the next call gives 0 until
    // another is posted.
    const int32_t slot = g_posted_slot.exchange(-1);
    if (slot < 0) return 0;
    uint32_t event = 0;
    return DAL_ReadMessageQueue(slot, &event) == 1 ? event : 0;
  }

  RtkTaskDefinition tasks_[kRecordingTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
  std::vector<uint32_t> heap_;
  // The callback does nothing; the cases watch the event queue instead.
  EngineRequest handle_{[](uint32_t, uint16_t, DalValue, EngineRequest*) { return 0; }};
};

const std::string kImelodyText = "BEGIN:IMELODY\r\nVERSION:1.2\r\nMELODY:c2d2e2\r\nEND:IMELODY\r\n";
// Six bytes of header and 14 behind it, 20 in all.
const std::string kAmr = std::string("#!AMR\n") + std::string(14, '\x3C');

// The mark alone is not enough: "MThd" is refused and the same with one more byte is MIDI. That
// string needs its length of 5 given, as a plain literal would end at the zero byte. "#!AMR\r"
// shows that the line end belongs to the mark.
TEST_F(MediaProcess, FormatsAreRecognisedByTheirFirstBytes) {
  struct Case {
    std::string data;
    int format;
  } const cases[] = {
      {"MMMD\1", kMmsSoundSmaf},        {std::string("MThd\0", 5), kMmsSoundMidi},         {"MThd", kMmsSoundNone},
      {"#!AMR\n\1", kMmsSoundAmr},      {"#!AMR\n", kMmsSoundNone},        {"#!AMR\r\1", kMmsSoundNone},
      {kImelodyText, kMmsSoundImelody}, {"BEGIN:IMELODY", kMmsSoundNone},   {"RIFF....WAVE", kMmsSoundNone},
      {"", kMmsSoundNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mmsmedia3_CheckSoundFormat(reinterpret_cast<const uint8_t*>(c.data.data()),
                                         static_cast<uint32_t>(c.data.size())),
              c.format)
        << c.data;
  }
  EXPECT_EQ(mmsmedia3_CheckSoundFormat(nullptr, 10), kMmsSoundNone);
}

// The declared format is passed over in favour of the data: the text is recognised as iMelody,
// converted, and sent to MEL, with nothing going to the recorder.
TEST_F(MediaProcess, AnImelodyDeclaredAmrPlaysAsMidiAndItsEndGoesToTheEngine) {
  Play(kMmsSoundAmr, kImelodyText, &handle_);
  const auto got = Settle();
  EXPECT_TRUE(ToRecorder(got).empty());
  const auto starts = Starts(got);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(mmsmedia3_CurrentFormat(), kMmsSoundImelody);
  EXPECT_EQ(starts[0].melodyId, 0);
  EXPECT_EQ(starts[0].kind, 5);
  // SetUp puts mel_vol at 3, the level expected here.
  EXPECT_EQ(starts[0].level, hen_MelodyLevel(0, 3));
  ASSERT_EQ(starts[0].length, mmsmedia3_MidiLength());
  EXPECT_EQ(starts[0].data, std::vector<uint8_t>(mmsmedia3_MidiData(), mmsmedia3_MidiData() + mmsmedia3_MidiLength()));
  EXPECT_EQ(std::string(starts[0].data.begin(), starts[0].data.begin() + 4), "MThd");
  // The melody handler's end: one termination, then none.
  EXPECT_EQ(PostedEvent(), 0u);
  Signal(MOBI_MEL_MELODY_ENDING_IND);
  EXPECT_EQ(PostedEvent(), ETSN_MelodyTermination);
  Signal(MOBI_MEL_MELODY_ENDING_IND);
  EXPECT_EQ(PostedEvent(), 0u);
}

// The declared format can't make up for data that isn't recognised: no start is sent and no end is
// reported to the engine.
TEST_F(MediaProcess, UnrecognisedDataPlaysNothingAndEndsNothing) {
  Play(kMmsSoundImelody, "BEGIN:NOTHING\r\n", &handle_);
  EXPECT_TRUE(Settle().empty());
  EXPECT_EQ(PostedEvent(), 0u);
}

TEST_F(MediaProcess, SmafAndMidiStartAsTheyAre) {
  // The length is given since the header holds zero bytes.
  const std::string midi = std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
  const std::string smaf = "MMMD0123";
  for (const std::string* data : {&midi, &smaf}) {
    EXPECT_EQ(mmsmedia3_PlaySmafMelody(reinterpret_cast<const uint8_t*>(data->data()),
                                       static_cast<uint32_t>(data->size()), kMmsMediaOwnerMmi, data == &midi),
              0);
    const auto starts = Starts(Settle());
    ASSERT_EQ(starts.size(), 1u);
    // The bytes arrive unchanged; unlike iMelody, neither kind is converted.
    EXPECT_EQ(starts[0].data, std::vector<uint8_t>(data->begin(), data->end()));
    EXPECT_EQ(starts[0].mode, 0);  // the melody handler repeats none of them
  }
  EXPECT_EQ(mmsmedia3_PlaySmafMelody(nullptr, 4, kMmsMediaOwnerMmi, 0), -1);
  // Each row is the two arguments and the expected mode. 27 gives 1 and 44 gives 0, and a second
  // argument of 1 adds 4 to both. The other values tried give 0, with 9 staying at 0 even when the
  // second argument is 1.
  const uint8_t modes[][3] = {{27, 0, 1}, {27, 1, 5}, {44, 0, 0}, {44, 1, 4}, {9, 1, 0}, {32, 0, 0}};
  for (const auto& m : modes) EXPECT_EQ(mmsmedia3_SmafMode(m[0], m[1]), m[2]) << int(m[0]) << " " << int(m[1]);
}

TEST_F(MediaProcess, AmrGoesToTheRecorderPastItsHeaderOneStartAtATime) {
  Play(kMmsSoundAmr, kAmr, &handle_);
  auto sent = ToRecorder(Settle());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].op, MOBI_AMR_RAM_PLAYBACK_REQ);
  EXPECT_EQ(RtkPidOf(sent[0].half(2)), PID_MMSMEDIA);
  SrPlaybackReq q;
  ASSERT_GE(sent[0].bytes.size(), sizeof q);
  std::memcpy(&q, sent[0].bytes.data(), sizeof q);
  // The recorder gets the address inside the caller's own data, 6 bytes in, and the remaining 20 -
  // 6 = 14 bytes. As nothing is copied, the data has to outlive the playback.
  EXPECT_EQ(q.buffer, reinterpret_cast<const uint8_t*>(kAmr.data()) + 6);
  EXPECT_EQ(q.length, kAmr.size() - 6);
  EXPECT_EQ(mmsmedia3_AmrPlayPending(), 1);
  // A second start before the recorder began is refused.
  EXPECT_EQ(mmsmedia3_PlayAmrMelody(reinterpret_cast<const uint8_t*>(kAmr.data()), 20, kMmsMediaOwnerMmi), -1);
  EXPECT_TRUE(ToRecorder(Settle()).empty());
  // The recorder's begin message clears the pending mark, and with it the reason to refuse another
  // start.
  Signal(MOBI_AMR_RAM_BEGIN_IND);
  EXPECT_EQ(mmsmedia3_AmrPlayPending(), 0);
  // The stop goes from the owner; the recorder's confirmation ends it.
  Signal(MMSMEDIA_STOP_MELODY_REQ);
  sent = ToRecorder(Settle());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].op, MOBI_AMR_RAM_STOP_PLAYBACK_REQ);
  EXPECT_EQ(sent[0].bytes.size(), 8u);
  // Sending the stop isn't the end yet: the engine hears of it when the recorder confirms.
  EXPECT_EQ(PostedEvent(), 0u);
  Signal(MOBI_AMR_RAM_PLAYBACK_CNF);
  EXPECT_EQ(PostedEvent(), ETSN_MelodyTermination);
}

// Six bytes are the header alone, with no sound behind it. A refused start must also leave the
// pending mark clear, or later starts would be refused as well.
TEST_F(MediaProcess, AmrOfSixBytesOrLessIsRefused) {
  for (uint32_t n = 0; n <= 6; ++n) {
    EXPECT_EQ(mmsmedia3_PlayAmrMelody(reinterpret_cast<const uint8_t*>(kAmr.data()), n, kMmsMediaOwnerMmi), -1) << n;
    EXPECT_EQ(mmsmedia3_AmrPlayPending(), 0);
  }
  EXPECT_TRUE(Settle().empty());
}

TEST_F(MediaProcess, QuietModePlaysNothing) {
  // The engine's melody played before quiet mode came.
  Play(kMmsSoundSmaf, "MMMD0123", &handle_);
  // Ends the first melody and uses up its termination, so the event checked at the end can come
  // only from the stop.
  Signal(MOBI_MEL_MELODY_ENDING_IND);
  Settle();
  EXPECT_EQ(PostedEvent(), ETSN_MelodyTermination);
  mmi_quiet_mode_onoff = 1;
  // One play of each kind, as iMelody, SMAF and AMR go through different players and each has to
  // hold back in quiet mode.
  Play(kMmsSoundImelody, kImelodyText, &handle_);
  Play(kMmsSoundSmaf, "MMMD0123", &handle_);
  Play(kMmsSoundAmr, kAmr, &handle_);
  EXPECT_TRUE(Settle().empty());
  EXPECT_EQ(mmsmedia3_AmrPlayPending(), 0);
  // A stop in quiet mode reports the end at once.
  Signal(MMSMEDIA_STOP_MELODY_REQ);
  EXPECT_TRUE(Settle().empty());
  EXPECT_EQ(PostedEvent(), ETSN_MelodyTermination);
  mmi_quiet_mode_onoff = 0;
}

// A melody started for kMmsMediaOwnerMmi sends the same start to MEL, but its end posts no event
// to the engine.
TEST_F(MediaProcess, TheMmisMelodiesEndWithoutTheEngine) {
  EXPECT_EQ(mmsmedia3_PlayEmsMelody(reinterpret_cast<const uint8_t*>(kImelodyText.data()),
                                    static_cast<uint32_t>(kImelodyText.size()), kMmsMediaOwnerMmi),
            0);
  const auto starts = Starts(Settle());
  ASSERT_EQ(starts.size(), 1u);
  mmsmedia3_ReceiveMMSMelodyInd();
  EXPECT_EQ(PostedEvent(), 0u);
  EXPECT_EQ(mmsmedia3_PlayEmsMelody(nullptr, 3, kMmsMediaOwnerMmi), -1);
}

TEST_F(MediaProcess, TheMelodyHandlersCallersReachThePlayersOnceInstalled) {
  // The melody handler reaches the players through this table, so it must be installed before the
  // call; an empty one is put back at the end so that later cases don't inherit it.
  MelMediaPlayers players;
  players.play_ems = mmsmedia3_PlayEmsMelody;
  players.play_smaf = mmsmedia3_PlaySmafMelody;
  mel_InstallMediaPlayers(players);
  EXPECT_EQ(mel_PlayEmsMelody(reinterpret_cast<const uint8_t*>(kImelodyText.data()),
                              static_cast<uint32_t>(kImelodyText.size()), kMmsMediaOwnerMmi),
            0);
  const auto starts = Starts(Settle());
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(std::string(starts[0].data.begin(), starts[0].data.begin() + 4), "MThd");
  mel_InstallMediaPlayers(MelMediaPlayers{});
}

// Two tasks converting at once: every start carries one whole file.
TEST_F(MediaProcess, ConversionsFromTwoTasksStayWhole) {
  // The two texts differ in beat and notes, so their files differ and each start can be matched to
  // its text.
  const std::string texts[2] = {"BEGIN:IMELODY\r\nBEAT:90\r\nMELODY:c2d2e2f2g2a2b2\r\nEND:IMELODY\r\n",
                                "BEGIN:IMELODY\r\nBEAT:200\r\nMELODY:*6b5r3*2c0.\r\nEND:IMELODY\r\n"};
  // The expected files are made here one after the other, before the threads start, so they can't
  // be mixed up themselves.
  std::vector<uint8_t> files[2];
  for (int k = 0; k < 2; ++k) {
    auto melody = std::make_unique<MmsMelody>();
    mmsmedia3_Conv_IMelody(reinterpret_cast<const uint8_t*>(texts[k].data()),
                           static_cast<uint32_t>(texts[k].size()), melody.get());
    files[k].resize(kMidiDataBytes);
    files[k].resize(mmsmedia3_Copy2Composer(*melody, files[k].data(), kMidiDataBytes));
  }
  constexpr int kRounds = 40;
  std::vector<std::thread> players;
  for (int k = 0; k < 2; ++k) {
    // The index is captured by value because the loop changes it while the threads run; the texts
    // by reference, as they outlive the join.
    players.emplace_back([&texts, k] {
      for (int i = 0; i < kRounds; ++i)
        mmsmedia3_PlayEmsMelody(reinterpret_cast<const uint8_t*>(texts[k].data()),
                                static_cast<uint32_t>(texts[k].size()), kMmsMediaOwnerMmi);
    });
  }
  for (std::thread& t : players) t.join();
  // The bytes are read only after both threads are done. A buffer shared between starts would by
  // then hold a later file or a mixture, and the counts below would not come out.
  const auto starts = Starts(Settle());
  ASSERT_EQ(starts.size(), 2u * kRounds);
  int seen[2] = {0, 0};
  for (const MelStart& s : starts) {
    if (s.data == files[0]) ++seen[0];
    else if (s.data == files[1]) ++seen[1];
    else ADD_FAILURE() << "a start of " << s.data.size() << " bytes is neither file";
  }
  // Forty of each means that no start was lost and none carried the other task's file.
  EXPECT_EQ(seen[0], kRounds);
  EXPECT_EQ(seen[1], kRounds);
}

}  // namespace
