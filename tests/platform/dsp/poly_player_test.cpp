// The ringtone player's mix against a model that renders its voices one
// sample at a time as poly_player.h describes them, over random records:
// waves of every format, loops long and short, gain and pitch ramps, waves
// that end, addresses past the region or off its page.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/dsp/audio_port.h"
#include "platform/dsp/poly_player.h"
#include "platform/dsp/poly_ring.h"
#include "platform/dsp/shared_block.h"

namespace {

namespace sim = plat::dsp;

// Offset is the sample within the record's block at which the command takes effect. Play packs it
// into one word under the type (type << 12 | offset), so it has to stay below 4096; RandomRecords
// reaches 625 at most, with a block of 500.
struct Command {
  unsigned voice = 0, offset = 0, type = 0;
  std::vector<uint16_t> words;  // after the command's own word
};
using Record = std::vector<Command>;

uint16_t Lo(uint32_t x) { return static_cast<uint16_t>(x & 0xFFFF); }
uint16_t Hi(uint32_t x) { return static_cast<uint16_t>(x >> 16); }

// The frame count takes the low 20 bits of the second pair of words and the format the bits above,
// so a longer count is cut here rather than spilling into the format.
Command Start(unsigned voice, unsigned offset, uint32_t addr, uint32_t frames, unsigned format) {
  const uint32_t b = (frames & 0xFFFFF) | (format << 20);
  return {voice, offset, 0, {Lo(addr), Hi(addr), Lo(b), Hi(b)}};
}
Command Loop(unsigned voice, unsigned offset, uint32_t from, uint32_t to) {
  return {voice, offset, 1, {Lo(from), Hi(from), Lo(to), Hi(to)}};
}
Command Gain(unsigned voice, unsigned offset, uint16_t target, uint16_t ramp) { return {voice, offset, 2, {target, ramp}}; }
Command Pitch(unsigned voice, unsigned offset, uint32_t target, uint16_t ramp) {
  return {voice, offset, 4, {Lo(target), Hi(target), ramp}};
}
Command Stop(unsigned voice, unsigned offset) { return {voice, offset, 15, {}}; }

// The model: every voice, every sample.
struct Voice {
  // A fresh voice has gain 0, so it is silent until a gain command arrives. The position carries
  // 16 fraction bits. Gain and pitch carry 16 more than their command values, so that ramp steps
  // keep their fractions; the starting pitch is one frame per sample.
  bool active = false;
  uint32_t addr = 0, frames = 0;
  unsigned format = 0;
  bool looping = false;
  uint32_t loopStart = 0, loopEnd = 0;
  uint64_t pos = 0;
  int64_t gain = 0, gainStep = 0;
  uint32_t gainLeft = 0;
  int64_t pitch = int64_t{0x10000} << 16, pitchStep = 0;
  uint32_t pitchLeft = 0;
};

struct Model {
  // Only a reference to the region is kept, so the caller's bytes must outlive the model.
  Model(const std::vector<uint8_t>& r, unsigned b) : region(r), block(b) {}
  const std::vector<uint8_t>& region;
  unsigned block;
  Voice voices[sim::kPolyNoteVoices];
  uint64_t finished = 0;

  int32_t At(const Voice& v, uint32_t f) const {
    // The interpolation asks for frame + 1, which at the seam is loopEnd itself. With a loop from
    // 100 to 104, frame 104 folds to 100 and the last frame blends into the first.
    if (v.looping && f >= v.loopEnd) f = v.loopStart + (f - v.loopStart) % (v.loopEnd - v.loopStart);
    // The wave's length is tested after the fold, so a loop reaching past the last frame reads
    // zeros there.
    if (f >= v.frames || (v.addr >> 24) != 0) return 0;
    const size_t off = v.addr & 0xFFFFFF;
    switch (v.format) {
      case 0: return off + f < region.size() ? static_cast<int8_t>(region[off + f]) * 256 : 0;
      case 1: return off + f < region.size() ? (region[off + f] - 128) * 256 : 0;
      case 2: {
        const size_t p = off + 2 * size_t{f};
        // Sixteen-bit samples are stored high byte first: 0x80 0x00 is -32768.
        return p + 1 < region.size() ? static_cast<int16_t>(region[p] << 8 | region[p + 1]) : 0;
      }
      default: return 0;
    }
  }

  void Apply(const Command& c) {
    Voice& v = voices[c.voice];
    const auto word32 = [&](size_t i) { return c.words[i] | uint32_t{c.words[i + 1]} << 16; };
    switch (c.type) {
      case 0:
        // Starting clears the loop, gain and pitch left from before, so commands meant for the new
        // wave must follow its start. Replacing a sounding voice this way sets no finished bit.
        v = Voice{};
        v.active = true;
        v.addr = word32(0);
        v.frames = word32(2) & 0xFFFFF;
        v.format = word32(2) >> 20;
        break;
      case 1:
        v.loopStart = word32(0);
        v.loopEnd = word32(2);
        // An end at or before the start turns looping off, which also keeps the modulo in At from
        // dividing by zero.
        v.looping = v.loopEnd > v.loopStart;
        break;
      case 2:
        if (c.words[1] == 0) {
          v.gain = int64_t{c.words[0]} << 16;
          v.gainLeft = 0;
        } else {
          // The division truncates and the ramp is not snapped to its target. From 0 to 100 over 3
          // samples the step is 2184533, the sum 6553599, and the gain used afterwards is 99.
          v.gainStep = ((int64_t{c.words[0]} << 16) - v.gain) / c.words[1];
          v.gainLeft = c.words[1];
        }
        break;
      case 4:
        if (c.words[2] == 0) {
          v.pitch = int64_t{word32(0)} << 16;
          v.pitchLeft = 0;
        } else {
          v.pitchStep = ((int64_t{word32(0)} << 16) - v.pitch) / c.words[2];
          v.pitchLeft = c.words[2];
        }
        break;
      case 15: End(c.voice); break;
      default: break;
    }
  }

  // The bit is set even if the voice was idle, so a stop command alone marks it finished. Bits
  // gather over the whole run.
  void End(unsigned voice) {
    voices[voice] = Voice{};
    finished |= uint64_t{1} << voice;
  }

  std::vector<int16_t> Render(Record record) {
    // Commands at the same offset must keep their order, or a start could wipe the gain set after
    // it; hence the stable sort, done on the record's own copy.
    std::stable_sort(record.begin(), record.end(), [](const Command& a, const Command& b) { return a.offset < b.offset; });
    std::vector<int16_t> out;
    size_t next = 0;
    for (unsigned t = 0; t < block; ++t) {
      for (; next < record.size() && record[next].offset <= t; ++next) Apply(record[next]);
      int64_t mix = 0;
      for (unsigned i = 0; i < sim::kPolyNoteVoices; ++i) {
        Voice& v = voices[i];
        // Formats above 3 hold still and do not finish by themselves. Format 3 passes here: it
        // reads as zeros, but its position advances and it ends as usual.
        if (!v.active || v.format > 3) continue;
        const uint32_t frame = static_cast<uint32_t>(v.pos >> 16);
        const int64_t a = At(v, frame), b = At(v, frame + 1);
        const int64_t s = a + (((b - a) * static_cast<int64_t>(v.pos & 0xFFFF)) >> 16);
        // Each voice is rounded down before summing, and the sum is clamped only once after the
        // last voice. Doing either in another order would change single samples.
        mix += (s * (v.gain >> 16)) >> 15;
        // Ramps step after the sample has used the gain, but the stepped pitch already counts in
        // this sample's advance. A falling pitch is held at zero so the position can't run
        // backwards.
        if (v.gainLeft > 0) v.gain += v.gainStep, --v.gainLeft;
        if (v.pitchLeft > 0) v.pitch += v.pitchStep, --v.pitchLeft;
        v.pos += static_cast<uint64_t>(std::max<int64_t>(v.pitch >> 16, 0));
        if (!v.looping && v.pos >> 16 >= v.frames) {
          End(i);
        } else if (v.looping && v.pos >> 16 >= v.loopEnd) {
          // One loop length is taken off per sample, even when the pitch crosses several. With a
          // one-frame loop at three frames per sample the position keeps growing, and At folds it
          // back.
          v.pos -= uint64_t{v.loopEnd - v.loopStart} << 16;
        }
      }
      out.push_back(static_cast<int16_t>(std::clamp<int64_t>(mix, -32768, 32767)));
    }
    // Offsets at or past the block's end apply after its last sample, so they are first heard in
    // the next block.
    for (; next < record.size(); ++next) Apply(record[next]);
    return out;
  }
};

// The player over the records, narrowband, a frame at a time: its output
// and the voice-finished bits of the note voices.
struct Played {
  std::vector<int16_t> samples;
  uint64_t finished = 0;
};
Played Play(const std::vector<uint8_t>& region, unsigned block, const std::vector<Record>& records) {
  sim::SimSetWavetable(region.data(), region.size());
  std::vector<uint8_t> shared(sim::kSharedSize);
  char* area = reinterpret_cast<char*>(shared.data()) + sim::kPolyArea * sim::kAreaSize;
  sim::PolyPlayer dsp;
  dsp.Command(shared.data(), sim::kCmdPolyStart, static_cast<uint16_t>(block), 0);
  (void)sim::TakeHifiOutput();
  // A record is its word count followed by its words, wrapping at the ring's end. The write index
  // moves last, once the whole record is in place.
  auto push = [&](const std::vector<uint16_t>& words) {
    unsigned w = sim::ShmGet16(area, sim::kPolyWriteIndex);
    sim::ShmPut16(area, sim::PolyRingOffset(w), static_cast<uint16_t>(words.size()));
    w = (w + 1) % sim::kPolyRingWords;
    for (uint16_t x : words) {
      sim::ShmPut16(area, sim::PolyRingOffset(w), x);
      w = (w + 1) % sim::kPolyRingWords;
    }
    sim::ShmPut16(area, sim::kPolyWriteIndex, static_cast<uint16_t>(w));
  };
  auto room = [&] {
    const unsigned r = sim::ShmGet16(area, sim::kPolyReadIndex), w = sim::ShmGet16(area, sim::kPolyWriteIndex);
    // One word stays unused so that equal indices can only mean an empty ring.
    return (r + sim::kPolyRingWords - w - 1) % sim::kPolyRingWords;
  };
  Played p;
  size_t next = 0;
  std::vector<uint16_t> events;
  for (int frames = 0; dsp.Running() && frames < 100000; ++frames) {
    // Next runs one past the records to push the end record. The margin of 200 words is ample: a
    // random record has at most three commands of six words, 19 with its count.
    while (next <= records.size() && room() > 200) {
      std::vector<uint16_t> words;
      if (next < records.size()) {
        for (const Command& c : records[next]) {
          words.push_back(static_cast<uint16_t>(0xE000 | c.voice));
          words.push_back(static_cast<uint16_t>(c.type << 12 | c.offset));
          words.insert(words.end(), c.words.begin(), c.words.end());
        }
        // A record without commands still needs a word, since a count of zero would read as the
        // end.
        if (words.empty()) words.push_back(0xEFFF);
      }
      push(words);  // none after the last: the end record
      ++next;
    }
    events.clear();
    dsp.Frame(shared.data(), events);
    // The records are all there before the player needs them.
    if (next <= records.size()) {
      EXPECT_EQ(std::count(events.begin(), events.end(), sim::kStatusPolyEmpty), 0);
    }
    const std::vector<int16_t> out = sim::TakeHifiOutput();
    p.samples.insert(p.samples.end(), out.begin(), out.end());
  }
  // The finished bits lie in four 16-bit words, the lowest voices first.
  for (unsigned i = 0; i < 4; ++i) p.finished |= uint64_t{sim::ShmGet16(area, sim::kPolyFinished + 2 * i)} << (16 * i);
  sim::SimSetWavetable(nullptr, 0);
  return p;
}

std::vector<Record> RandomRecords(std::mt19937& rng, size_t regionSize, unsigned block, unsigned count) {
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::vector<Record> records(count);
  for (Record& r : records) {
    for (uint32_t n = pick(4); n > 0; --n) {
      const unsigned voice = pick(10);
      // Up to a quarter of a block beyond its end, to reach the commands that apply after the last
      // sample.
      const unsigned offset = pick(block + block / 4 + 1);
      switch (pick(6)) {
        case 0: {
          uint32_t addr = pick(static_cast<uint32_t>(regionSize) + 64);
          if (pick(20) == 0) addr |= 1U << 24;
          const unsigned formats[] = {0, 1, 2, 2, 2, 3, 9};
          r.push_back(Start(voice, offset, addr, pick(4000), formats[pick(7)]));
          break;
        }
        case 1: {
          const uint32_t from = pick(3000);
          // A third of the loops are only one to three frames long, so that fast pitches cross
          // them several times in a sample. The others may end before they start, which turns
          // looping off.
          const uint32_t to = pick(3) == 0 ? from + 1 + pick(3) : pick(4000);
          r.push_back(Loop(voice, offset, from, to));
          break;
        }
        // The factor pick(3) is zero a third of the time, which gives immediate changes among the
        // ramps.
        case 2: r.push_back(Gain(voice, offset, static_cast<uint16_t>(pick(32768)), static_cast<uint16_t>(pick(3) * pick(400)))); break;
        case 3:
        case 4: {
          const uint32_t target = pick(4) == 0 ? pick(40U << 16) : pick(3U << 16);
          r.push_back(Pitch(voice, offset, target, static_cast<uint16_t>(pick(3) * pick(600))));
          break;
        }
        default: r.push_back(Stop(voice, offset)); break;
      }
    }
  }
  return records;
}

TEST(PolyPlayerTest, TheMixIsTheModelsSampleBySample) {
  struct Case {
    unsigned seed, block;
  } cases[] = {{1, 242}, {2, 242}, {3, 37}, {4, 1}, {5, 500}, {6, 242}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", block " << c.block);
    std::mt19937 rng(c.seed);
    std::vector<uint8_t> region(7000);
    for (uint8_t& b : region) b = static_cast<uint8_t>(rng());
    const std::vector<Record> records = RandomRecords(rng, region.size(), c.block, 400);
    const Played played = Play(region, c.block, records);
    Model model(region, c.block);
    std::vector<int16_t> want;
    for (const Record& r : records) {
      const std::vector<int16_t> b = model.Render(r);
      want.insert(want.end(), b.begin(), b.end());
    }
    // The player delivers whole frames, so it may run on past the last block; only the model's
    // length is compared.
    ASSERT_GE(played.samples.size(), want.size());
    size_t differ = 0, first = want.size();
    for (size_t i = 0; i < want.size(); ++i) {
      if (played.samples[i] != want[i]) {
        ++differ;
        first = std::min(first, i);
      }
    }
    EXPECT_EQ(differ, 0U) << "first at sample " << first;
    EXPECT_EQ(played.finished, model.finished);
  }
}

// A step from the lowest sample to the highest, read between its frames,
// rises all the way (no wrap in the interpolation).
TEST(PolyPlayerTest, AFullScaleStepInterpolatesMonotonically) {
  const std::vector<uint8_t> region = {0x80, 0x00, 0x7F, 0xFF, 0x7F, 0xFF};
  // A pitch of 0x1000 is a sixteenth of a frame per sample, so samples 0 to 16 climb from the
  // first frame to the second. Their difference, 65535, doesn't fit in a signed 16-bit value.
  const std::vector<Record> records = {{Start(0, 0, 0, 3, 2), Gain(0, 0, 32767, 0), Pitch(0, 0, 0x1000, 0)}};
  const Played played = Play(region, 32, records);
  ASSERT_GE(played.samples.size(), 17U);
  for (size_t i = 1; i <= 16; ++i) EXPECT_GE(played.samples[i], played.samples[i - 1]) << "sample " << i;
  EXPECT_LT(played.samples[0], -32000);
  EXPECT_GT(played.samples[16], 32000);
}

}  // namespace
