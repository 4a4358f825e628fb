// The iMelody parser, the tone conversion and the played list; a play
// request starting melody 133.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/MMI/sms/tsn/tsn_imelody.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "tests/handset_app/MMI/sms/tsn/tsn_test_fixture.h"

namespace {

// The header goes in as it is, so each of its lines must bring its own line end; the melody line
// gets one here.
std::string Melody(const std::string& header, const std::string& line) {
  return "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n" + header + "MELODY:" + line + "\r\nEND:IMELODY\r\n";
}

// Returns the beat; the notes go to the global gImyMelody, which the next parse overwrites.
uint16_t Parse(const std::string& text) { return imy_Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

std::vector<ImyTone> Tones(uint16_t beat) {
  std::vector<ImyTone> t(kImyMaxTones);
  // The buffer has room for the largest melody and is then cut to the number of tones written.
  t.resize(imy_NotesToTones(gImyMelody.notes, gImyMelody.count, beat, t.data(), t.size()));
  return t;
}

TEST(TsnImelody, TheKnownValues) {
  // c4 at the default beat: tone 146, 60000 / 63 ms, trunc(47.6) x 8.
  uint16_t beat = Parse(Melody("", "c2"));
  ASSERT_EQ(beat, 63);
  ASSERT_EQ(gImyMelody.count, 1);
  EXPECT_EQ(gImyMelody.notes[0].note, 1);
  EXPECT_EQ(gImyMelody.notes[0].octave, 4);
  auto t = Tones(beat);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].code, 146);
  // The length counts whole steps of 20 ms, eight units each: 952 / 20 gives 47, and 47 x 8 = 376.
  EXPECT_EQ(t[0].duration, 376);
  // A dotted eighth #f of octave 5 at beat 120: tone 164, 375 ms.
  beat = Parse(Melody("BEAT:120\r\n", "*5#f3."));
  ASSERT_EQ(beat, 120);
  ASSERT_EQ(gImyMelody.count, 1);
  EXPECT_EQ(gImyMelody.notes[0].note, 7);
  EXPECT_EQ(gImyMelody.notes[0].specifier, 1);
  t = Tones(beat);
  EXPECT_EQ(t[0].code, 164);
  // 375 / 20 gives 18 whole steps, and 18 x 8 = 144.
  EXPECT_EQ(t[0].duration, 144);
}

TEST(TsnImelody, NotesOctavesAndSpecifiers) {
  struct Case {
    const char* line;
    uint8_t note, octave, duration, specifier;
  };
  // Notes count semitones from c = 1 to b = 12, and 0 is silence, which #e and &f also give. The
  // specifiers . : ; are 1, 2 and 3. An octave of 9 is not taken, so 4 stays, and repeat marks and
  // volume changes add no note.
  const Case cases[] = {
      {"r2", 0, 4, 2, 0},     {"&b2", 11, 4, 2, 0},  {"#c1", 2, 4, 1, 0},  {"&d0:", 2, 4, 0, 2},
      {"*1c5;", 1, 1, 5, 3},  {"*6b4", 12, 6, 4, 0}, {"*0a3", 10, 0, 3, 0}, {"*8g2", 8, 8, 2, 0},
      {"*9e2", 5, 4, 2, 0},   {"#e2", 0, 4, 2, 0},   {"&f2", 0, 4, 2, 0},   {"(c2@2)", 1, 4, 2, 0},  {"V12V+c2", 1, 4, 2, 0},
  };
  for (const Case& c : cases) {
    Parse(Melody("", c.line));
    ASSERT_EQ(gImyMelody.count, 1) << c.line;
    const ImyNote& n = gImyMelody.notes[0];
    EXPECT_EQ(n.note, c.note) << c.line;
    EXPECT_EQ(n.octave, c.octave) << c.line;
    EXPECT_EQ(n.duration, c.duration) << c.line;
    EXPECT_EQ(n.specifier, c.specifier) << c.line;
  }
  // The octave holds for the notes after it; tone codes outside 1..6 are silence.
  Parse(Melody("", "*1c2*6b2c2*0c2*7c2"));
  ASSERT_EQ(gImyMelody.count, 5);
  const auto t = Tones(63);
  // A tone code is 97 + 12 x octave + note: c in octave 1 gives 110, b in octave 6 gives 97 + 72 +
  // 12 = 181.
  EXPECT_EQ(t[0].code, 110);
  EXPECT_EQ(t[1].code, 181);
  EXPECT_EQ(t[2].code, 170);
  EXPECT_EQ(t[3].code, 0);
  EXPECT_EQ(t[4].code, 0);
}

TEST(TsnImelody, HeaderFieldsAndFlags) {
  const std::string long_name(40, 'N'), long_composer(80, 'C');
  // Both texts are longer than their fields and are cut to the field size, still ending in a zero.
  Parse(Melody("NAME:" + long_name + "\r\nCOMPOSER:" + long_composer + "\r\nSTYLE:S2\r\nVOLUME:V7\r\n",
               "vibeonledonbackonc2backoffd2"));
  EXPECT_EQ(std::string(gImyMelody.name), std::string(kImyNameSize, 'N'));
  EXPECT_EQ(std::string(gImyMelody.composer), std::string(kImyComposerSize, 'C'));
  EXPECT_EQ(gImyMelody.vibration, 1);
  EXPECT_EQ(gImyMelody.led, 1);
  EXPECT_EQ(gImyMelody.backlight, 0);
  ASSERT_EQ(gImyMelody.count, 2);
  EXPECT_EQ(gImyMelody.notes[0].style, kImyStaccato);
  // A staccato note: half its value, then a rest of a sixth.
  const auto t = Tones(63);
  // Each staccato note becomes two tones, the shortened note and the rest after it.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].duration, 376 / 2);
  EXPECT_EQ(t[1].code, 0);
  EXPECT_EQ(t[1].duration, 376 / 6);
}

TEST(TsnImelody, BeatsAreBounded) {
  struct Case {
    const char* beat;
    uint16_t want;
  };
  // Beats are held to 25 to 900. The twenty-digit number must end at the upper bound and not wrap
  // round, and an empty field gives the default 63.
  for (const Case& c : {Case{"0", 25}, Case{"24", 25}, Case{"25", 25}, Case{"900", 900}, Case{"901", 900},
                        Case{"99999999999999999999", 900}, Case{"", 63}}) {
    EXPECT_EQ(Parse(Melody(std::string("BEAT:") + c.beat + "\r\n", "c2")), c.want) << c.beat;
  }
  // The longest note at the slowest beat still fits its 16 bits.
  Parse(Melody("BEAT:1\r\n", "c0:"));
  const auto t = Tones(Parse(Melody("BEAT:1\r\n", "c0:")));
  // At beat 25 a quarter lasts 2400 ms and a full note 9600. The double dot makes it 16800 ms,
  // which is 840 steps of 20 ms, and 840 x 8 = 6720.
  EXPECT_EQ(t[0].duration, 6720);
}

TEST(TsnImelody, LongMelodiesAndOddText) {
  std::string line;
  for (int i = 0; i < 400; ++i) line += "c3";
  Parse(Melody("", line));
  EXPECT_EQ(gImyMelody.count, kImyMaxNotes);
  // Every note staccato: 720 tones, all packed before the end word.
  Parse(Melody("STYLE:S2\r\n", line));
  auto t = Tones(63);
  ASSERT_EQ(t.size(), kImyMaxTones);
  // One word more than the tones, for the end word.
  std::vector<uint32_t> words(kImyMaxTones + 1);
  EXPECT_EQ(imy_PackTones(t.data(), t.size(), words.data()), kImyMaxTones + 1);
  EXPECT_EQ(words.back(), kMelEmsEndWord);
  // Text after END is not read; a token longer than its buffer, missing
  // lines and a NUL end the text without harm.
  Parse(Melody("", "c2") + "MELODY:d2d2\r\n");
  EXPECT_EQ(gImyMelody.count, 1);
  Parse(std::string(5000, 'X') + ":\r\nMELODY:e2");
  EXPECT_EQ(gImyMelody.count, 1);
  // The length of 12 is given because a string built from the literal alone would stop at the NUL;
  // the parser has to stop there itself.
  EXPECT_EQ(Parse(std::string("MELODY:c2\0d2", 12)), 63);
  EXPECT_EQ(gImyMelody.count, 1);
  EXPECT_EQ(imy_Parse(nullptr, 10), 63);
  // A null text still clears the notes of the melody parsed before.
  EXPECT_EQ(gImyMelody.count, 0);
}

TEST(TsnImelody, PackedWords) {
  const ImyTone tones[] = {{146, 376}, {0, 128}, {164, 144}};
  uint32_t words[4] = {};
  ASSERT_EQ(imy_PackTones(tones, 3, words), 4u);
  // The top bit marks a sounding tone, the code sits from bit 16 up and the duration in the low 16
  // bits: 146 is 0x92 and 376 is 0x178. A rest is its bare duration.
  EXPECT_EQ(words[0], 0x80920178u);
  EXPECT_EQ(words[1], 128u);
  EXPECT_EQ(words[2], 0x80A40090u);
  EXPECT_EQ(words[3], 0xFF000000u);
}

struct Start {
  int melody, volume, kind;
};
// The start hook below captures nothing and records its calls here, so the list is cleared before
// use.
std::vector<Start> g_starts;

class TsnImelodyPlay : public tsn_testing::TsnScreenTest {};

TEST_F(TsnImelodyPlay, StartsMelody133OverThePlayedList) {
  HsMelodyServices mel;
  mel.hmel_StartMelody = [](int melody, int volume, int kind) { g_starts.push_back({melody, volume, kind}); };
  hs_InstallServices(mel);
  g_starts.clear();
  const std::string text = Melody("BEAT:120\r\n", "c2r3*5#f3.");
  imy_PlayEmsMelody(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()), 3);
  // Format 3 is not the text format, so nothing is started.
  EXPECT_TRUE(g_starts.empty());
  imy_PlayEmsMelody(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()), kImyTextFormat);
  ASSERT_EQ(g_starts.size(), 1u);
  EXPECT_EQ(g_starts[0].melody, kImyMelody);
  EXPECT_EQ(g_starts[0].kind, 2);
  const uint32_t* list = imy_PlayedList();
  ASSERT_NE(list, nullptr);
  // The upper half alone is compared: the sounding mark and the tone code of c in octave 4.
  EXPECT_EQ(list[0] >> 16, 0x8000u | 146);
  EXPECT_EQ(list[1], 96u);  // an eighth rest at beat 120: 250 ms
  EXPECT_EQ(list[2], 0x80A40090u);
  EXPECT_EQ(list[3], kMelEmsEndWord);
}

}  // namespace
