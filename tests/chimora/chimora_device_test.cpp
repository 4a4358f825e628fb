// /dev/chimora: writes, sizes, the ioctls, /proc/sys/chimora, the DAC
// filter words and playback against the simulated DSP's ring.
#include <cmath>
#include <cstring>

#include "chimora/engine/smaf_file.h"
#include "chimora/parser/chimora_parser.h"
#include "platform/dsp/poly_ring.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/poly_player.h"
#include "platform/kernel/klock.h"
#include "tests/chimora/dls_builder.h"
#include "tests/chimora/chimora_test_util.h"

namespace {

using namespace chimora;
using chimora_test::ChimoraTest;
using chimora_test::Sysctl;
namespace sim = plat::dsp;

// The explicit lengths 14 and 12 keep the embedded zero bytes, at which a plain literal would be
// cut. The 26 bytes are a format 0 file with one track at 96 ticks a beat, and the track holds
// only its end mark at time 0, so a playback ends within a few DSP frames.
const std::string kMidi = std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) + std::string("MTrk\0\0\0\4\0\xFF\x2F\0", 12);

TEST_F(ChimoraTest, LoadsWithItsRatesAndTheDefaultFilter) {
  EXPECT_EQ(Sysctl("state"), 0);
  EXPECT_EQ(Sysctl("synrate"), 22050);
  EXPECT_EQ(Sysctl("blksamp"), 242);
  EXPECT_EQ(Sysctl("outmode"), 0);  // the board's audio path is narrowband
  int fd = Open();
  ASSERT_GE(fd, 0);
  PolyDacFilterCoeffs rec{};
  ASSERT_EQ(Ioctl(fd, kIoctlGetFilter, &rec), 0);
  EXPECT_EQ(static_cast<uint16_t>(rec.row[0][0]), 0x169C);
  EXPECT_EQ(static_cast<uint16_t>(rec.row[3][4]), 0x6FC9);
  EXPECT_EQ(static_cast<uint16_t>(rec.row[4][1]), 0x7000);
  // The DSP's words hold each row backwards.
  const void* base = chimora_test::SharedArea(0);
  // A row takes 10 bytes here, five words with the last coefficient first. Row k, column j is
  // therefore at 10 * k + 2 * (4 - j): [0][0] at 8, and [4][1] at 40 + 6. Offset 0 is [0][4].
  EXPECT_EQ(sim::ShmGet16(base, sim::kPolyFilter), 0x6114);
  EXPECT_EQ(sim::ShmGet16(base, sim::kPolyFilter + 8), 0x169C);
  EXPECT_EQ(sim::ShmGet16(base, sim::kPolyFilter + 40 + 6), 0x7000);
}

TEST_F(ChimoraTest, FilterRoundTripsWithSpareWordsZero) {
  int fd = Open();
  PolyDacFilterCoeffs in{};
  // Row 0 runs from -3 to 2, so negative coefficients make the trip too. The sixth word is set to
  // 0x100 * k + 2, never zero, so the zero read back below shows that the driver does not keep it.
  for (int k = 0; k < 5; ++k)
    for (int j = 0; j < 6; ++j) in.row[k][j] = static_cast<int16_t>(0x100 * k + j - 3);
  ASSERT_EQ(Ioctl(fd, kIoctlSetFilter, &in), 0);
  PolyDacFilterCoeffs out{};
  ASSERT_EQ(Ioctl(fd, kIoctlGetFilter, &out), 0);
  for (int k = 0; k < 5; ++k) {
    for (int j = 0; j < 5; ++j) EXPECT_EQ(out.row[k][j], in.row[k][j]) << k << "," << j;
    EXPECT_EQ(out.row[k][5], 0);
  }
  // Address 8 is not readable, so the copy from the caller fails. The filter read afterwards must
  // still be the one set before.
  EXPECT_EQ(Ioctl(fd, kIoctlSetFilter, reinterpret_cast<void*>(8)), -EFAULT);
  ASSERT_EQ(Ioctl(fd, kIoctlGetFilter, &out), 0);
  EXPECT_EQ(out.row[1][2], in.row[1][2]);  // a bad record writes nothing
}

// The device calls one after another on one open, each with its result and
// the sizes after it.
TEST_F(ChimoraTest, DeviceCallsAnswerAsATable) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  enum Kind { kSize, kWrite, kOutmode, kRaw };
  // The order of the rows matters, as each starts from the size and offset the one before left.
  // With a size of 64 and 60 bytes written, 5 more would reach 65 and are refused with the offset
  // still at 60, while 4 more end exactly at 64. A size above the cap is refused as well, but
  // leaves both values at 0.
  const struct Step {
    const char* what;
    Kind kind;
    uint64_t value;  // size, bytes to write, mode or raw command
    long rc;
    long filesize;
    long fileofs;
  } steps[] = {
      {"empty write allocates the default", kWrite, 0, 0, 131072, 0},
      {"write without a size", kWrite, 100, 100, 131072, 100},
      {"size while idle restarts the file", kSize, 64, 0, 64, 0},
      {"write within the size", kWrite, 60, 60, 64, 60},
      {"write past the size is refused whole", kWrite, 5, -EFBIG, 64, 60},
      {"the rest fits", kWrite, 4, 4, 64, 64},
      {"a size above the cap", kSize, kMaxFileSize + 1, -EFBIG, 0, 0},
      {"the cap itself", kSize, kMaxFileSize, 0, kMaxFileSize, 0},
      {"outmode 1", kOutmode, 1, 0, kMaxFileSize, 0},
      {"outmode 0", kOutmode, 0, 0, kMaxFileSize, 0},
      {"outmode 2", kOutmode, 2, -EINVAL, kMaxFileSize, 0},
      {"terminal query", kRaw, 0x5401, -ENOTTY, kMaxFileSize, 0},
      {"unknown command", kRaw, 0x5388, -ENOTTY, kMaxFileSize, 0},
  };
  for (const auto& s : steps) {
    long rc = 0;
    switch (s.kind) {
      case kSize:
        rc = SetSize(fd, static_cast<uint32_t>(s.value));
        break;
      case kWrite:
        // A value of 0 makes an empty string, and that write still reaches the driver: the first
        // row expects it to allocate the default 131072 bytes.
        rc = Write(fd, std::string(s.value, 'x'));
        break;
      case kOutmode: {
        uint32_t m = static_cast<uint32_t>(s.value);
        rc = Ioctl(fd, kIoctlSetOutmode, &m);
        break;
      }
      case kRaw:
        rc = Ioctl(fd, static_cast<unsigned>(s.value));
        break;
    }
    EXPECT_EQ(rc, s.rc) << s.what;
    // Size and offset are checked after refused calls as well, which tells a call without effect
    // (the 5-byte write) from one that drops the file (the size above the cap).
    EXPECT_EQ(Sysctl("filesize"), s.filesize) << s.what;
    EXPECT_EQ(Sysctl("fileofs"), s.fileofs) << s.what;
  }
  EXPECT_EQ(Ioctl(fd, kIoctlGetState, nullptr), -EFAULT);
  EXPECT_EQ(Ioctl(fd, kIoctlSetFilesize, nullptr), -EFAULT);
  // The table left the size at kMaxFileSize. A size request whose argument can't be read returns
  // an error and still ends with no file, like the size above the cap.
  EXPECT_EQ(Sysctl("filesize"), 0);
}

TEST_F(ChimoraTest, SizesAreReadOnlyAndCountersClearOnZero) {
  EXPECT_LT(chimora_test::WriteText("/proc/sys/chimora/filesize", "9999999"), 0);
  EXPECT_LT(chimora_test::WriteText("/proc/sys/chimora/fileofs", "5"), 0);
  EXPECT_EQ(Sysctl("filesize"), 0);
  EXPECT_EQ(Sysctl("fileofs"), 0);
  int fd = Open();
  // No size was set, so this write allocates the default itself; the 26 bytes are all that is
  // played.
  ASSERT_EQ(Write(fd, kMidi), static_cast<long>(kMidi.size()));
  ASSERT_EQ(Ioctl(fd, kIoctlPlay), 0);
  ASSERT_TRUE(FramesUntilState(fd, kStateIdle, 20));
  EXPECT_EQ(Sysctl("donePlayEvt"), 1);
  // The result 1 is the one character taken. Unlike the two sizes above, this entry accepts a
  // write of zero.
  EXPECT_EQ(chimora_test::WriteText("/proc/sys/chimora/donePlayEvt", "0"), 1);
  EXPECT_EQ(Sysctl("donePlayEvt"), 0);
}

TEST_F(ChimoraTest, PlayOnceEndsOnTheDspsEndAndFreesTheFile) {
  int fd = Open();
  ASSERT_EQ(SetSize(fd, static_cast<uint32_t>(kMidi.size())), 0);
  ASSERT_EQ(Write(fd, kMidi), static_cast<long>(kMidi.size()));
  ASSERT_EQ(Ioctl(fd, kIoctlPlay), 0);
  EXPECT_EQ(State(fd), static_cast<uint32_t>(kStatePlaying));
  // The ring holds the end record until the DSP's next frame.
  const void* ev = chimora_test::SharedArea(static_cast<int>(sim::kPolyArea));
  // These reads must come before any frame is run, since the DSP takes the record out in its next
  // one. Index 1 means one record is queued, in slot 0, and its first word is 0.
  EXPECT_EQ(sim::ShmGet16(ev, sim::kPolyWriteIndex), 1);
  EXPECT_EQ(sim::ShmGet16(ev, sim::PolyRingOffset(0)), 0);
  // The size can't change while playing: the call is refused and the playback goes on to its
  // normal end below.
  EXPECT_EQ(SetSize(fd, 10), -EINVAL);
  ASSERT_TRUE(FramesUntilState(fd, kStateIdle, 20));
  EXPECT_EQ(Sysctl("donePlayEvt"), 1);
  // A single playback gives its file up at the end, so playing again needs a new write; the next
  // play finds nothing and stays idle.
  EXPECT_EQ(Sysctl("filesize"), 0);
  EXPECT_EQ(Sysctl("fileofs"), 0);
  // A play with nothing written stays idle and sends nothing.
  ASSERT_EQ(Ioctl(fd, kIoctlPlay), 0);
  EXPECT_EQ(State(fd), static_cast<uint32_t>(kStateIdle));
}

TEST_F(ChimoraTest, LoopRestartsWithoutAWriteUntilCancelled) {
  int fd = Open();
  ASSERT_EQ(Write(fd, kMidi), static_cast<long>(kMidi.size()));
  ASSERT_EQ(Ioctl(fd, kIoctlPlayLoop), 0);
  EXPECT_EQ(State(fd), static_cast<uint32_t>(kStateLooping));
  // Frames are run one at a time until the second end is counted, at most 50. A second end without
  // another write shows that the driver queued the same file again.
  for (int i = 0; i < 50 && Sysctl("donePlayEvt") < 2; ++i) Frames(1);
  EXPECT_GE(Sysctl("donePlayEvt"), 2);
  EXPECT_EQ(State(fd), static_cast<uint32_t>(kStateLooping));
  // The offset still covers the whole file, as a loop keeps its data between rounds. Only the
  // cancel below frees it.
  EXPECT_EQ(Sysctl("fileofs"), static_cast<long>(kMidi.size()));
  ASSERT_EQ(Ioctl(fd, kIoctlCancel), 0);
  EXPECT_EQ(State(fd), static_cast<uint32_t>(kStateIdle));
  EXPECT_EQ(Sysctl("cancelPlayEvt"), 1);
  EXPECT_EQ(Sysctl("filesize"), 0);
}

TEST_F(ChimoraTest, ClosingAfterAWritePlaysOnceAndTheNextWriteCancelsIt) {
  int fd = Open();
  ASSERT_EQ(Write(fd, kMidi), static_cast<long>(kMidi.size()));
  // No play call was made: closing with written data starts the playback. No frame runs before the
  // state is read, so the short piece can't have ended yet.
  Close(fd);
  fd = Open();
  EXPECT_EQ(State(fd), static_cast<uint32_t>(kStatePlaying));
  // The closing's playback is cancelled by the next write, which goes on.
  EXPECT_EQ(Write(fd, "MThd"), 4);
  EXPECT_EQ(Sysctl("cancelPlayEvt"), 1);
  EXPECT_EQ(State(fd), static_cast<uint32_t>(kStateIdle));
  // The offset is 4 and not 30, so the write started a new file instead of adding to the cancelled
  // one, again with the default size.
  EXPECT_EQ(Sysctl("fileofs"), 4);
  EXPECT_EQ(Sysctl("filesize"), 131072);
}

TEST_F(ChimoraTest, AnEndCloseBehindAnotherEventIsNotLost) {
  int fd = Open();
  ASSERT_EQ(Write(fd, kMidi), static_cast<long>(kMidi.size()));
  ASSERT_EQ(Ioctl(fd, kIoctlPlay), 0);
  // Both events in one interrupt, the end first.
  unsigned long flags;
  // With interrupts held off, both events are waiting before the handler can run, so it meets them
  // in one pass. Posted with interrupts on, each could be served alone and the case would not
  // arise.
  local_irq_save(flags);
  sim::SimPostStatus(sim::kStatusPolyDone, 0, 0, 0);
  sim::SimPostStatus(sim::kStatusPolyConsumed, 0, 0, 0);
  local_irq_restore(flags);
  plat::kernel::SyncIrqs();
  // No frames are run here, so the state is polled in real time, for up to 2000 steps of 1 ms.
  for (int spin = 0; spin < 2000 && State(fd) != kStateIdle; ++spin) usleep(1000);
  EXPECT_EQ(State(fd), static_cast<uint32_t>(kStateIdle));
  EXPECT_EQ(Sysctl("playEvtDone"), 1);
}

TEST_F(ChimoraTest, UnloadsWhileLooping) {
  int fd = Open();
  ASSERT_EQ(Write(fd, kMidi), static_cast<long>(kMidi.size()));
  ASSERT_EQ(Ioctl(fd, kIoctlPlayLoop), 0);
  // The loop is not cancelled first. Removing the node and unloading the module must both succeed
  // all the same.
  Close(fd);
  EXPECT_EQ(plat::kernel::RemoveNode("/dev/chimora"), 0);
  EXPECT_EQ(plat::os::ModuleUnload("chimora"), 0);
}

// A note of a sine instrument (441 Hz at its unity note 69), played an
// octave up through the device: the DSP's loudspeaker output holds it at
// 882 Hz while the note lasts, then silence.
TEST_F(ChimoraTest, AMidiRingtoneSoundsThroughTheDsp) {
  using namespace dls_builder;
  // The sine has 50 samples a period, which at 22050 Hz gives 441 Hz. Key 81 is 12 semitones above
  // the unity note 69, hence twice that, 882 Hz.
  Bytes bank = Bank({Instrument(0, 0, {{0, 127, 0, 69, 0, 5000}})}, 1, {SineWave(50, 100, 12000)});
  sim::SimSetWavetable(bank.data(), bank.size());
  // Tempo 500000, 96 ticks a beat: the note lasts 0.5 s, the piece 1 s.
  const Bytes body = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 81, 100, 0x60, 0x80, 81, 0,
                      0x60, 0xB0, 0x07, 0x64, 0x00, 0xFF, 0x2F, 0x00};
  // Both 0x60 deltas are 96 ticks, one beat of 0.5 s. The controller after the second one keeps
  // the piece running past the note-off, which leaves a silent stretch to measure.
  const Bytes smf = Cat({Id("MThd"), dls_builder::Be32(6), {0, 0, 0, 1, 0, 96}, Id("MTrk"),
                         dls_builder::Be32(static_cast<uint32_t>(body.size())), body});
  int fd = Open();
  (void)sim::TakeHifiOutput();
  // The output was emptied just before, so index 0 of the samples taken later is close to the
  // start of the playback and the windows below can be given in samples.
  ASSERT_EQ(Write(fd, std::string(smf.begin(), smf.end())), static_cast<long>(smf.size()));
  ASSERT_EQ(Ioctl(fd, kIoctlPlay), 0);
  EXPECT_EQ(State(fd), static_cast<uint32_t>(kStatePlaying));
  ASSERT_TRUE(FramesUntilState(fd, kStateIdle, 400));
  const std::vector<int16_t> out = sim::TakeHifiOutput();
  sim::SimSetWavetable(nullptr, 0);
  // At least 0.9 s, 19845 samples, must have come out, so both windows below lie within the
  // output.
  ASSERT_GT(out.size(), 22050U * 9 / 10);
  EXPECT_GT(Sysctl("playEvtDone"), 0);
  // From 0.1 s to 0.45 s: the note, at 882 Hz by its zero crossings.
  const size_t from = 2205, to = 9922;
  size_t crossings = 0;
  double energy = 0;
  for (size_t i = from + 1; i < to; ++i) {
    // A sine changes sign twice a period, so 0.35 s at 882 Hz gives about 617 crossings. One
    // crossing more or less moves the result by some 1.4 Hz, well inside the 2 percent allowed.
    crossings += (out[i - 1] < 0) != (out[i] < 0);
    energy += double(out[i]) * out[i];
  }
  const double hz = crossings / 2.0 / ((to - from) / 22050.0);
  EXPECT_NEAR(hz, 882.0, 882.0 * 0.02);
  // The level is checked too, since crossings alone would also count in a faint signal.
  EXPECT_GT(std::sqrt(energy / (to - from)), 300.0);
  // After the note-off (0.5 s, no release time) the output is silent.
  double tail = 0;
  // The note-off falls at sample 11025; starting at 11600 leaves about 26 ms for block boundaries.
  for (size_t i = 11600; i < std::min<size_t>(out.size(), 20000); ++i) tail += std::abs(out[i]);
  EXPECT_EQ(tail, 0.0);
}

// A SMAF ringtone (one MA-3 track, 10 ms ticks): 1 s of controllers, then
// key 81 for 0.5 s on the sine instrument, an octave above its 441 Hz.
TEST_F(ChimoraTest, ASmafRingtoneSoundsThroughTheDsp) {
  using namespace dls_builder;
  Bytes bank = Bank({Instrument(0, 0, {{0, 127, 0, 69, 0, 5000}})}, 1, {SineWave(50, 100, 12000)});
  sim::SimSetWavetable(bank.data(), bank.size());
  auto sk = [](const char* id, const Bytes& data) {
    return Cat({Id(id), dls_builder::Be32(static_cast<uint32_t>(data.size())), data});
  };
  // 0x64 is 100 ticks, so the note starts at 1 s. In this format a note carries its length, here
  // 0x32, 50 ticks or 0.5 s, and needs no note-off event.
  const Bytes seq = {0x00, 0xB0, 0x07, 0x64, 0x64, 0x90, 81, 100, 0x32, 0x64, 0xB0, 0x07, 0x64, 0x00, 0xFF, 0x2F, 0x00};
  const Bytes body = Cat({sk("CNTI", {0, 1, 2, 3, 0}), sk("MTR\x01", Cat({{2, 0, 0x10, 0x10}, Bytes(16), sk("Mtsq", seq)}))});
  // The two added bytes are the checksum's: the chunk length counts them although they are
  // appended later.
  Bytes file = Cat({Id("MMMD"), dls_builder::Be32(static_cast<uint32_t>(body.size() + 2)), body});
  // The checksum covers everything before it, the final length included, so it is computed after
  // the header is built and before its own bytes are appended, high byte first.
  const uint16_t crc = chimora::SmafCrc16(file.data(), static_cast<uint32_t>(file.size()));
  file.push_back(static_cast<uint8_t>(crc >> 8));
  file.push_back(static_cast<uint8_t>(crc));
  int fd = Open();
  (void)sim::TakeHifiOutput();
  ASSERT_EQ(Write(fd, std::string(file.begin(), file.end())), static_cast<long>(file.size()));
  ASSERT_EQ(Ioctl(fd, kIoctlPlay), 0);
  ASSERT_TRUE(FramesUntilState(fd, kStateIdle, 400));
  const std::vector<int16_t> out = sim::TakeHifiOutput();
  sim::SimSetWavetable(nullptr, 0);
  // The leading second is skipped: the note sounds from the start.
  ASSERT_GT(out.size(), 22050U / 2);
  size_t crossings = 0;
  // The window is again 0.1 s to 0.45 s. Had the leading second been played, it would fall in
  // silence and give no crossings.
  for (size_t i = 2206; i < 9922; ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
  EXPECT_NEAR(crossings / 2.0 / (7716 / 22050.0), 882.0, 882.0 * 0.02);
}

}  // namespace
