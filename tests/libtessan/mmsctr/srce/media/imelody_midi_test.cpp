// iMelody texts made MIDI files: the notes read, the file's bytes where the
// format fixes them, then the files read back by mido (keys, ticks, tempo)
// and rendered by fluidsynth and measured by sox.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/mmsctr/srce/media/imelody_midi.h"
#include "tests/support/temp_root.h"

namespace {

// Keeps the melody as read next to the file made of it, so a case can check either stage.
struct Converted {
  MmsMelody melody;
  std::vector<uint8_t> midi;
};

// Runs both stages, text to notes and notes to file. A capacity too small for an empty file leaves
// the byte vector empty.
std::unique_ptr<Converted> Convert(const std::string& text, uint32_t capacity = kMidiDataBytes) {
  auto c = std::make_unique<Converted>();
  mmsmedia3_Conv_IMelody(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                         &c->melody);
  c->midi.assign(capacity, 0xEE);
  // The writer runs before resize takes effect, so it sees the full capacity; the vector is then
  // cut to the length returned.
  c->midi.resize(mmsmedia3_Copy2Composer(c->melody, c->midi.data(), capacity));
  return c;
}

// With no beat given the BEAT line is left out altogether, which is how the cases reach the
// reader's default beat.
std::string Imelody(const std::string& melody, const std::string& beat = "") {
  std::string t = "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:Test\r\nCOMPOSER:Me\r\n";
  if (!beat.empty()) t += "BEAT:" + beat + "\r\n";
  return t + "STYLE:S1\r\nVOLUME:V7\r\nMELODY:" + melody + "\r\nEND:IMELODY\r\n";
}

// Returns the command's standard output; error output comes along only if the command itself
// redirects it. A failing exit status is recorded as a test failure, yet the text is still
// returned. If the pipe can't be opened the result is empty.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
  EXPECT_EQ(pclose(p), 0) << command << "\n" << out;
  return out;
}

// Notes count semitones from c = 1, so #f is 7, &b is 11 and a rest is 0. An octave mark holds
// until the next one, which is why everything after *5 has octave 5, the rest included. The
// modifiers '.', ':' and ';' read as 1, 2 and 3, and the style comes from the STYLE line that
// Imelody writes.
TEST(ImelodyReader, NotesOctavesAndModifiers) {
  const auto c = Convert(Imelody("*4c2*5#f3.r2&b1:d4;"));
  const MmsMelody& m = c->melody;
  ASSERT_EQ(m.count, 5);
  struct Expected {
    uint8_t note, octave, duration, modifier;
  } const expected[] = {{1, 4, 2, 0}, {7, 5, 3, 1}, {0, 5, 2, 0}, {11, 5, 1, 2}, {3, 5, 4, 3}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.notes[i].note, expected[i].note);
    EXPECT_EQ(m.notes[i].octave, expected[i].octave);
    EXPECT_EQ(m.notes[i].duration, expected[i].duration);
    EXPECT_EQ(m.notes[i].modifier, expected[i].modifier);
    EXPECT_EQ(m.notes[i].style, 1);
  }
  // The key is 12 * octave + note + 11: c in octave 4 gives 48 + 1 + 11 = 60, and #f in octave 5
  // gives 60 + 7 + 11 = 78.
  EXPECT_EQ(mmsmedia3_NoteKey(m.notes[0]), 60);
  // A whole note is 384 ticks and each duration step halves it, so 2 gives 96. The dotted eighth
  // is 48 * 1.5 = 72.
  EXPECT_EQ(mmsmedia3_NoteTicks(m.notes[0]), 96u);
  EXPECT_EQ(mmsmedia3_NoteKey(m.notes[1]), 78);
  EXPECT_EQ(mmsmedia3_NoteTicks(m.notes[1]), 72u);
  EXPECT_EQ(mmsmedia3_NoteTicks(m.notes[3]), 336u);  // a half note double dotted
  EXPECT_EQ(mmsmedia3_NoteTicks(m.notes[4]), 24u);   // a triplet keeps its length
}

// Words such as backoff and ledon hold letters that are also notes, and must be skipped whole or
// they would add notes. Brackets and the @2 count are skipped too: the group is read once and
// nothing is repeated.
TEST(ImelodyReader, ControlTextsAndRepeatsPlayNothing) {
  const auto c = Convert(Imelody("(c3backoff d3 ledon e3@2 vibeon)ledoffbackon f3vibeoff"));
  ASSERT_EQ(c->melody.count, 4);
  const uint8_t notes[] = {1, 3, 5, 6};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c->melody.notes[i].note, notes[i]) << i;
}

TEST(ImelodyReader, TheMelodyEndsAtEndOrTheData) {
  // Lower-case end, lines inside the melody, and a text cut short.
  EXPECT_EQ(Convert("BEGIN:IMELODY\nMELODY:c3d3\r\ne3\nend:imelody\nf3").get()->melody.count, 3);
  // The last e has no duration before the text ends, so it isn't counted as a note.
  EXPECT_EQ(Convert("BEGIN:IMELODY\nMELODY:c3d3e").get()->melody.count, 2);
  // A melody with no keyword starts at its first octave mark.
  EXPECT_EQ(Convert("BEGIN:IMELODY\n*5c3d3\nEND:IMELODY").get()->melody.count, 2);
  EXPECT_EQ(Convert("").get()->melody.count, 0);
}

// Notes past the limit are dropped without failing the read; the count stops at the size of the
// note array.
TEST(ImelodyReader, AtMost360NotesAreRead) {
  std::string melody;
  for (int i = 0; i < 400; ++i) melody += "c5";
  EXPECT_EQ(Convert(Imelody(melody)).get()->melody.count, kMmsMelodyMaxNotes);
}

// Seven bits go in each byte, high group first, with the top bit set on all but the last: 200 = 1
// * 128 + 72 gives 0x81 0x48. The function returns the address just behind the last byte, and
// callers take the length from it.
TEST(MidiWriter, VariableLengthQuantities) {
  struct Case {
    uint32_t value;
    std::vector<uint8_t> bytes;
  } const cases[] = {{0, {0x00}},          {0x7F, {0x7F}},           {200, {0x81, 0x48}},
                     {0x3FFF, {0xFF, 0x7F}}, {0x4000, {0x81, 0x80, 0x00}}, {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
  for (const Case& c : cases) {
    uint8_t out[8] = {};
    uint8_t* end = writeVarLen(out, c.value);
    EXPECT_EQ(std::vector<uint8_t>(out, end), c.bytes) << c.value;
  }
}

// The beat of 180 gives 60,000,000 / 180 = 333333 microseconds a quarter, 0x051615 in the tempo
// event. The quarter note ends after 96 ticks, the 0x60 in front of its note-off.
TEST(MidiWriter, TheFileStartsWithItsFixedEvents) {
  const auto c = Convert(Imelody("c2", "180"));
  const std::vector<uint8_t> head = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  // Checked first, since the length field in bytes 18 to 21 is read below without further checks.
  ASSERT_GE(c->midi.size(), head.size() + 4);
  EXPECT_EQ(std::vector<uint8_t>(c->midi.begin(), c->midi.begin() + 18), head);
  const std::vector<uint8_t> events = {0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x0B, 0x01, 0x00, 0x01, 0xF7,  // MIP
                                       0x00, 0xFF, 0x51, 0x03, 0x05, 0x16, 0x15,                    // 333333
                                       0x00, 0xFF, 0x59, 0x02, 0x00, 0x00, 0x00, 0xFF, 0x58, 0x04, 0x04,
                                       0x02, 0x18, 0x08,
                                       0x00, 0x90, 60, 0x7F, 0x60, 0x80, 60, 0x7F,  // c, a quarter
                                       0x00, 0xFF, 0x2F, 0x00};
  // The file header takes 14 bytes and the track header 8, so the events start at byte 22.
  EXPECT_EQ(std::vector<uint8_t>(c->midi.begin() + 22, c->midi.end()), events);
  // The track length is big-endian and counts the events alone, not the 22 bytes of headers.
  const uint32_t track = static_cast<uint32_t>(c->midi[18] << 24 | c->midi[19] << 16 | c->midi[20] << 8 | c->midi[21]);
  EXPECT_EQ(track, events.size());
  EXPECT_EQ(mmsmedia3_Tempo(kMmsMelodyDefaultBeat), 500000u);
  // No beat or a beat of 0 plays at 120; the slowest fits three bytes.
  EXPECT_EQ(mmsmedia3_Tempo(0), 500000u);
  // One beat a minute would need 60,000,000 microseconds, more than the 16,777,215 that three
  // bytes can hold, so the tempo stops there.
  EXPECT_EQ(mmsmedia3_Tempo(1), 0xFFFFFFu);
}

// The notes have two sizes in the file: c0. lasts 576 ticks and needs a two-byte delta, 9 bytes in
// all, while b5 lasts 12 ticks and takes 8. After the fixed 57 bytes, 56 pairs and one more c0.
// fit, 1018 bytes in all, and the next note would no longer fit.
TEST(MidiWriter, ALongMelodyIsCutAtTheLastWholeNote) {
  std::string melody;
  for (int i = 0; i < 300; ++i) melody += i % 2 == 0 ? "*3c0." : "*6b5";
  const auto c = Convert(Imelody(melody));
  EXPECT_EQ(c->melody.count, 300);
  ASSERT_LE(c->midi.size(), kMidiDataBytes);
  ASSERT_GT(c->midi.size(), kMidiDataBytes - 10);
  // Room for the end-of-track event has to be kept back while notes are added, or a cut file would
  // have no end.
  EXPECT_EQ(std::vector<uint8_t>(c->midi.end() - 4, c->midi.end()), (std::vector<uint8_t>{0x00, 0xFF, 0x2F, 0x00}));
  // Nothing fits in less than an empty file; what fits is never passed.
  MmsMelody empty{};
  uint8_t small[40];
  // A file without notes takes 57 bytes: 22 of headers, 31 of fixed events and 4 for the end of
  // track. With less room the writer gives 0.
  EXPECT_EQ(mmsmedia3_Copy2Composer(empty, small, sizeof small), 0u);
  for (uint32_t capacity = 57; capacity < 120; ++capacity) {
    // The 16 spare bytes behind the capacity keep their 0xEE, so a write past the limit shows up
    // at the first of them.
    std::vector<uint8_t> out(capacity + 16, 0xEE);
    const uint32_t n = mmsmedia3_Copy2Composer(c->melody, out.data(), capacity);
    ASSERT_GE(n, 57u);
    ASSERT_LE(n, capacity);
    EXPECT_EQ(out[capacity], 0xEE);
  }
}

// What mido reads of the files: a list of lines per file.
std::map<std::string, std::vector<std::string>> ReadWithMido(const std::map<std::string, std::vector<uint8_t>>& files,
                                                             const std::string& folder) {
  // Writes each file to the folder and has a single run of the reader take them all. The result
  // maps each name to its lines, the first being the text from "type" on.
  std::string command = std::string(MIDI_READER_PYTHON) + " " + MIDI_READER;
  for (const auto& [name, bytes] : files) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the reader starts.
    std::ofstream(folder + "/" + name + ".mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    command += " " + folder + "/" + name + ".mid";
  }
  std::map<std::string, std::vector<std::string>> out;
  // Error output is merged in, so a complaint from the reader ends up among the lines and in the
  // failure text.
  std::istringstream lines(Shell(command + " 2>&1"));
  std::string line, current;
  while (std::getline(lines, line)) {
    if (line.rfind("file ", 0) == 0) {
      // The path ends at the next space, so this works only while the folder's path has none.
      const std::string path = line.substr(5, line.find(' ', 5) - 5);
      // Takes off the folder with its slash in front and ".mid" behind: folder length + 1 + 4
      // characters in all.
      current = path.substr(folder.size() + 1, path.size() - folder.size() - 5);
      out[current].push_back(line.substr(line.find(" type ") + 1));
    } else {
      out[current].push_back(line);
    }
  }
  return out;
}

TEST(MidiWriter, MidoReadsKeysTicksAndTempo) {
  handset_testing::TempDir root("imelody-midi");
  ASSERT_TRUE(root.ok()) << root.error();
  std::string cut;
  for (int i = 0; i < 200; ++i) cut += "*4a3";
  const std::map<std::string, std::string> texts = {
      {"middle_c", Imelody("c2")},
      {"sharp_dotted", Imelody("*5#f3.", "180")},
      {"rests", Imelody("r2c2r2r3d2e1:", "60")},
      {"cut", Imelody(cut)},
  };
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& [name, text] : texts) files[name] = Convert(text)->midi;
  const auto read = ReadWithMido(files, root.path());
  const std::vector<std::string> start = {"type 0 tracks 1 tpq 96", "tick 0 sysex 7F 7F 0B 01 00 01"};
  // Puts the fixed opening lines in front of the given notes and closes with the end of track at
  // the last note's tick, as the writer adds no delay there. The length is in seconds.
  const auto expect = [&](const std::string& name, const std::string& tempo, const std::vector<std::string>& notes,
                          const std::string& length) {
    SCOPED_TRACE(name);
    std::vector<std::string> want = start;
    want.push_back("tick 0 set_tempo " + tempo);
    want.push_back("tick 0 key_signature C");
    want.push_back("tick 0 time_signature 4 4 24 8");
    want.insert(want.end(), notes.begin(), notes.end());
    // Skips the five characters of "tick " and takes the number up to the next space.
    const std::string last = notes.empty() ? "0" : notes.back().substr(5, notes.back().find(' ', 5) - 5);
    want.push_back("tick " + last + " end_of_track");
    want.push_back("length " + length);
    const auto it = read.find(name);
    ASSERT_NE(it, read.end());
    EXPECT_EQ(it->second, want);
  };
  // 96 ticks are one quarter, at 500000 microseconds half a second.
  expect("middle_c", "500000", {"tick 0 note_on 60 127 0", "tick 96 note_off 60 127 0"}, "0.500000");
  expect("sharp_dotted", "333333", {"tick 0 note_on 78 127 0", "tick 72 note_off 78 127 0"}, "0.250000");
  // A rest delays the next note; of two rests only the last counts.
  expect("rests", "1000000",
         {"tick 96 note_on 60 127 0", "tick 192 note_off 60 127 0", "tick 240 note_on 62 127 0",
          "tick 336 note_off 62 127 0", "tick 336 note_on 64 127 0", "tick 672 note_off 64 127 0"},
         "7.000000");
  // Of 200 eighths of a4, 120 fit in 1024 bytes (8 bytes each after 57).
  std::vector<std::string> eighths;
  // Each eighth is 48 ticks and starts where the last one ends: 120 * 48 = 5760 ticks, or 60
  // quarters, which is 30 seconds.
  for (int i = 0; i < 120; ++i) {
    eighths.push_back("tick " + std::to_string(48 * i) + " note_on 69 127 0");
    eighths.push_back("tick " + std::to_string(48 * (i + 1)) + " note_off 69 127 0");
  }
  expect("cut", "500000", eighths, "30.000000");
  EXPECT_EQ(files.at("cut").size(), 57u + 8 * 120);
}

// The MMS sound folder's built-in sounds: each is read whole by the media
// process's reader (its beat, one note a note letter of its melody line) and
// made a MIDI file that mido reads with a note_on for each sounding note.
TEST(MidiWriter, TheBuiltInMmsSoundsPlayEveryNote) {
  handset_testing::TempDir root("imelody-builtin");
  ASSERT_TRUE(root.ok()) << root.error();
  std::map<std::string, std::vector<uint8_t>> files;
  std::map<std::string, int> sounding;
  for (const MmsBuiltInMelody& m : kMmsBuiltInMelodies) {
    const std::string text = m.text;
    // Drops the last four characters, the name's extension, since the reader function adds its
    // own.
    const std::string name = std::string(m.name).substr(0, std::strlen(m.name) - 4);
    SCOPED_TRACE(name);
    const size_t at = text.find("\r\nMELODY:");
    ASSERT_NE(at, std::string::npos);
    // The 9 skips "\r\nMELODY:"; the text runs to the end of that line, so a melody continued on a
    // second line would be cut here.
    const std::string melody = text.substr(at + 9, text.find("\r\n", at + 2) - at - 9);
    int letters = 0, rests = 0;
    // A plain letter count matches the reader only while these melodies hold no control words, as
    // ledon alone would add two letters.
    for (char c : melody) {
      letters += c >= 'a' && c <= 'g' ? 1 : 0;
      rests += c == 'r' ? 1 : 0;
    }
    const size_t beat = text.find("BEAT:");
    ASSERT_NE(beat, std::string::npos);
    auto c = Convert(text);
    EXPECT_EQ(c->melody.beat, static_cast<uint32_t>(std::atoi(text.c_str() + beat + 5)));
    EXPECT_EQ(c->melody.count, letters + rests);
    ASSERT_GT(c->midi.size(), 26u);
    files[name] = c->midi;
    // Rests are left out because they make no note_on; they just delay the next note.
    sounding[name] = letters;
  }
  EXPECT_EQ(files.size(), 6u);
  const auto read = ReadWithMido(files, root.path());
  EXPECT_EQ(read.size(), 6u);
  for (const auto& [name, lines] : read) {
    int on = 0;
    for (const std::string& l : lines) on += l.find(" note_on ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(on, sounding[name]) << name;
  }
}

TEST(MidiWriter, FluidsynthPlaysTheNotesAtTheirPitchAndLength) {
  handset_testing::TempDir root("imelody-synth");
  ASSERT_TRUE(root.ok()) << root.error();
  // a4 for a whole note at 120 beats a minute: two seconds of 440 Hz.
  const auto c = Convert(Imelody("*4a0", "120"));
  const std::string mid = root.path() + "/a4.mid", wav = root.path() + "/a4.wav";
  std::ofstream(mid, std::ios::binary)
      .write(reinterpret_cast<const char*>(c->midi.data()), static_cast<std::streamsize>(c->midi.size()));
  Shell(std::string("fluidsynth -ni -q -g 1 -r 16000 -F ") + wav + " " + SOUND_FONT + " " + mid + " 2>&1");
  // The note's two seconds: the pitch from the zero crossings below its
  // overtones, the level.
  const std::string stat = Shell("sox " + wav + " -n trim 0.2 1.6 remix 1 sinc -650 stat 2>&1");
  // Returns the number behind the first colon after the key. The key must have the spacing sox
  // prints; if it isn't found the case fails and the value is 0.
  const auto value = [&](const std::string& key) {
    const size_t at = stat.find(key);
    EXPECT_NE(at, std::string::npos) << stat;
    return at == std::string::npos ? 0.0 : std::atof(stat.c_str() + stat.find(':', at) + 1);
  };
  EXPECT_NEAR(value("Rough   frequency"), 440.0, 15.0) << stat;
  EXPECT_GT(value("RMS     amplitude"), 0.01) << stat;
  // After the note and its release, silence.
  const std::string tail = Shell("sox " + wav + " -n trim 3.5 remix 1 stat 2>&1");
  const size_t at = tail.find("RMS     amplitude");
  ASSERT_NE(at, std::string::npos) << tail;
  EXPECT_LT(std::atof(tail.c_str() + tail.find(':', at) + 1), 0.002) << tail;
}

}  // namespace
