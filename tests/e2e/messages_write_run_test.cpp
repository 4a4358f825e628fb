// A message written by keys on a booted handset: Messages, Write message
// opens the messaging engine's editor under its title bar (characters
// left, segments of four, the style); a word typed in predictive mode is
// counted, then " hi" by multi-tap after the input-mode menu; Options,
// Insert picture opens the object chooser, whose pictures step with Down
// and whose OK inserts the one shown, counted in the title bar; Options,
// Send to B's number: the simulator's centre takes the submission and
// delivers it, and B's inbox lists it; tshark reads A's SUBMIT, as the
// centre logged it, to the text and the small picture element with the
// chooser's picture. B then answers through the message's options: Reply
// opens an empty editor whose recipient entry holds A's number, Forward
// the message's text and picture for a number typed; tshark reads both
// SUBMITs. A melody received in an EMS is saved, sent on with a picture
// and played by B on its loudspeaker when its focus reaches it (its
// pitches measured); B's engine traces the elements tshark and gammu read
// in A's SUBMIT; B's saved picture becomes the idle screen's wallpaper. Each screen is shot
// and compared with its golden picture (HANDSET_UPDATE_GOLDEN=1 writes
// them).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/support/board_keys.h"
#include "tests/support/run_tool.h"
#include "tests/support/smsc_control.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/tone_pitch.h"
#include "tests/support/two_handsets.h"
#include "tests/support/wav.h"

namespace {

using handset_testing::Has;
using handset_testing::ReadWholeFile;
using namespace handset_testing::board_keys;

std::string Keys(std::initializer_list<const char*> keys) {
  std::string out;
  for (const char* k : keys) out += std::string("board key press ") + k + "\nsleep 0.5\n";
  return out;
}
// Digit keys, one press each.
std::string Digits(const std::string& keys) {
  std::string out;
  for (char c : keys) out += std::string("board key press ") + c + "\nsleep 0.5\n";
  return out;
}
// One letter by multi-tap: its presses, then the timeout that takes it.
std::string Letter(const std::string& presses) { return Digits(presses) + "sleep 2.5\n"; }
// The hex TPDU of the centre's nth (from 0) "smsc submit from=FROM
// to=TO ..." line.
std::string SubmitTpdu(const std::string& log, const std::string& from, const std::string& to, int nth = 0) {
  const std::string head = "smsc submit from=" + from + " to=" + to + " ";
  size_t line = log.find(head);
  for (; nth > 0 && line != std::string::npos; --nth) line = log.find(head, line + 1);
  if (line == std::string::npos) return "";
  const size_t at = log.find(" tpdu=", line);
  if (at == std::string::npos || at > log.find('\n', line)) return "";
  const size_t begin = at + 6;
  return log.substr(begin, log.find_first_not_of("0123456789ABCDEFabcdef", begin) - begin);
}

// Picture N of the predefined pictures' table as an EMS small picture's
// 32 bytes: rows top first, the leftmost pixel in the high bit, black 1.
std::string PredefinedPictureHex(int n) {
  std::istringstream table(ReadWholeFile(HANDSET_TOP "/data/tsn/predefined_pictures.tsv"));
  std::string hex;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#' || std::stoi(line) != n) continue;
    const std::string row = line.substr(line.find('\t') + 1);
    for (size_t byte = 0; byte + 8 <= row.size(); byte += 8) {
      unsigned v = 0;
      for (size_t bit = 0; bit < 8; ++bit) v = (v << 1) | (row[byte + bit] == '#' ? 1u : 0u);
      char cell[3];
      std::snprintf(cell, sizeof cell, "%02x", v);
      hex += cell;
    }
  }
  return hex;
}

// tshark's reading of a SUBMIT in an RP-DATA from the handset: message
// type, destination, element id, picture position, picture bytes, text
// and the malformed mark, one row.
std::vector<std::vector<std::string>> DissectSubmit(const std::string& dir, const std::string& submit) {
  const std::string hex = dir + "/submit.txt", pcap = dir + "/submit.pcap";
  std::ofstream out(hex);
  out << "0000 00 01 00 03 91 44 f2";
  char cell[4];
  std::snprintf(cell, sizeof cell, " %02x", static_cast<unsigned>(submit.size() / 2));
  out << cell;
  for (size_t i = 0; i + 1 < submit.size(); i += 2) out << ' ' << submit.substr(i, 2);
  out << "\n";
  out.close();
  handset_testing::RunTool(dir, {"text2pcap", "-q", "-l", "147", hex, pcap});
  const std::string fields = handset_testing::RunTool(
      dir, {"tshark", "-r", pcap, "-o", R"x(uat:user_dlts:"User 0 (DLT=147)","gsm_a_rp","0","","0","")x", "-T",
            "fields", "-E", "separator=;", "-e", "gsm_sms.tp-mti", "-e", "gsm_sms.tp-da", "-e",
            "gsm_sms.ie_identifier", "-e", "gsm_sms.dis_iei_sp.position", "-e", "gsm_sms.dis_iei_sp.small_picture",
            "-e", "gsm_sms.sms_text", "-e", "_ws.malformed"});
  return handset_testing::Rows(fields, ';');
}

// Expects one row of `want`'s fields, nothing malformed after them.
void ExpectSubmit(const std::vector<std::vector<std::string>>& rows, const std::vector<std::string>& want,
                  const std::string& submit) {
  ASSERT_EQ(rows.size(), 1u) << submit;
  ASSERT_GE(rows[0].size(), want.size()) << submit;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(rows[0][i], want[i]) << i << ": " << submit;
  EXPECT_TRUE(rows[0].size() == want.size() || rows[0][want.size()].empty()) << "malformed: " << submit;
}

// The iMelody the centre delivers: a4 and e5, a quarter note each at
// beat 120 (short enough for the message sent on with a picture to
// stay one segment).
constexpr char kMelody[] = "BEGIN:IMELODY\r\nBEAT:120\r\nMELODY:*4a2*5e2\r\nEND:IMELODY\r\n";

// A longer iMelody with its version and format lines: with a picture it
// needs a second segment.
constexpr char kLongMelody[] =
    "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nBEAT:120\r\nMELODY:*4a2*5e2*4c3d3e3f3g3a3b3\r\nEND:IMELODY\r\n";

std::string Hex(const std::string& bytes) {
  std::string out;
  char cell[3];
  for (unsigned char v : bytes) {
    std::snprintf(cell, sizeof cell, "%02X", v);
    out += cell;
  }
  return out;
}

// A DELIVER from extension 4799 in 8-bit data: the text "Tune" after a
// user-defined sound element at its start holding the iMelody.
std::string MelodyDeliver(const std::string& melody = kMelody) {
  std::string udh;
  udh += '\x0C';
  udh += static_cast<char>(1 + melody.size());
  udh += '\x00';
  udh += melody;
  std::string t = {'\x44', '\x04', '\x81', '\x74', '\x99', '\x00', '\x04', '\x03', '\x10', '\x40', '\x90', '\x03', '\x00', '\x00'};
  const std::string text = "Tune";
  t += static_cast<char>(1 + udh.size() + text.size());
  t += static_cast<char>(udh.size());
  return Hex(t + udh + text);
}

// The messaging engine's trace of the first message it parsed in `out`:
// its elements' kinds in the order of their places, then "text" when it
// has text; and their element ids. Text formatting is left out of the
// kinds: decoders fold it into the text.
struct EngineTrace {
  std::vector<std::string> kinds;
  std::vector<std::string> ids;
  bool found = false;
};
EngineTrace ParsedByEngine(const std::string& out) {
  EngineTrace t;
  size_t at = out.find("EMS parsed: ");
  if (at == std::string::npos) return t;
  t.found = true;
  std::istringstream lines(out.substr(at));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    const size_t element = line.find("EMS element: iei=0x");
    if (element != std::string::npos) {
      const size_t kind = line.find(" kind=", element), place = line.find(" at=", element);
      if (kind == std::string::npos || place == std::string::npos) continue;
      std::string id = line.substr(element + 17, 4);
      for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      t.ids.push_back(id);
      const std::string name = line.substr(kind + 6, place - kind - 6);
      if (name != "text format") t.kinds.push_back(name);
      continue;
    }
    const size_t text = line.find("EMS text: length=");
    if (text != std::string::npos) {
      if (std::stoi(line.substr(text + 17)) > 0) t.kinds.push_back("text");
      break;
    }
  }
  return t;
}

// gammu's decoder on SUBMIT TPDUs (linked): the kind of each entry it
// lists, in its order, with consecutive text runs as one "text".
std::vector<std::string> ParsedByGammu(const std::string& dir, const std::vector<std::string>& tpdus) {
  std::vector<std::string> argv = {
      "/usr/bin/python3", "-c",
      "import binascii, sys, gammu\n"
      "kinds = {'Text': 'text', 'ConcatenatedTextLong': 'text', 'ConcatenatedTextLong16bit': 'text',\n"
      "         'ConcatenatedAutoTextLong': 'text', 'ConcatenatedAutoTextLong16bit': 'text',\n"
      "         'EMSFixedBitmap': 'picture', 'EMSVariableBitmap': 'picture', 'EMSVariableBitmapLong': 'picture',\n"
      "         'EMSPredefinedSound': 'predefined sound', 'EMSPredefinedAnimation': 'predefined animation',\n"
      "         'EMSAnimation': 'animation', 'EMSSound10': 'user sound', 'EMSSound12': 'user sound',\n"
      "         'EMSSonyEricssonSound': 'user sound', 'EMSSound10Long': 'user sound',\n"
      "         'EMSSound12Long': 'user sound', 'EMSSonyEricssonSoundLong': 'user sound'}\n"
      "parts = [gammu.DecodePDU(binascii.unhexlify('00' + t)) for t in sys.argv[1:]]\n"
      "seen = []\n"
      "for linked in gammu.LinkSMS([[p] for p in parts]):\n"
      "    decoded = gammu.DecodeSMS(linked)\n"
      "    for e in (decoded['Entries'] if decoded else []):\n"
      "        k = kinds.get(e['ID'], e['ID'])\n"
      "        if not (k == 'text' and seen and seen[-1] == 'text'):\n"
      "            seen.append(k)\n"
      "print('\\n'.join(seen))\n"};
  argv.insert(argv.end(), tpdus.begin(), tpdus.end());
  std::vector<std::string> kinds;
  std::istringstream lines(handset_testing::RunTool(dir, argv));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) kinds.push_back(line);
  return kinds;
}

class MessagesWriteRun : public ::testing::Test, protected handset_testing::TwoHandsets {
 protected:
  MessagesWriteRun() : TwoHandsets("e2e-messages-write"), scratch_("e2e-messages-write-shots") {}

  std::string Shots() const { return dir_.path(); }
  std::string Shot(const std::string& name) const { return "board screenshot " + Shots() + "/" + name + ".png 1\n"; }

  // The first parameter record in each handset's store (no name; the
  // simulator's message centre +4477000001, PID 0, DCS 0, validity 24
  // hours) and its two settings blocks.
  void Centres(std::initializer_list<const handset_testing::Handset*> handsets) {
    for (const auto* h : handsets) {
      const handset_testing::RunResult centre = handset_testing::RunProgram(
          {HANDSET_BUILD "/bin/eep_write", "--root", h->root(), "--block", "0x0F1E:0=" + std::string(56, 'F'),
           "--block", "0x0F1F:0=E1FFFFFFFFFFFFFFFFFFFFFFFF06914477000010FFFFFFFFFF0000A7"},
          dir_.path());
      ASSERT_EQ(centre.status, 0) << centre.out << centre.err;
    }
  }

  std::string Card() {
    std::string card = ReadWholeFile(HANDSET_TOP "/data/sim/card.txt");
    const std::string pin = "chv1 1234 enabled=1";
    const size_t at = card.find(pin);
    if (at != std::string::npos) card.replace(at, pin.size(), "chv1 1234 enabled=0");
    const std::string path = dir_.path() + "/card.txt";
    std::ofstream(path) << card;
    return path;
  }

  // The editor's text cursor blinks on the engine's timer whatever the
  // look's cursor hold says: its one-pixel column is left out.
  void Compare(const std::string& name, const std::string& context,
               const std::vector<look_testing::MaskRect>& masks = {}) {
    SCOPED_TRACE(name);
    plat::png::Picture565 got;
    std::string err;
    ASSERT_TRUE(plat::png::ReadRgb565(Shots() + "/" + name + ".png", &got, &err)) << err << "\n" << context;
    look_testing::ExpectGoldenPicture("e2e_write_" + name, got, scratch_.path(), masks);
  }

  // HANDSET_KEEP_SHOTS=DIR keeps every shot taken, whatever the run's end.
  void KeepShots() const {
    const char* keep = std::getenv("HANDSET_KEEP_SHOTS");
    if (keep == nullptr) return;
    for (const auto& entry : std::filesystem::directory_iterator(Shots())) {
      if (entry.path().extension() != ".png" && entry.path().extension() != ".wav") continue;
      std::filesystem::copy_file(entry.path(), std::filesystem::path(keep) / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  handset_testing::TempDir scratch_;
};

// From the idle screen to Messages > Write message.
std::string ToWrite() { return Keys({kLeftSoft, kDown, kDown, kSelect, kDown, kDown, kDown, kDown, kDown, kSelect}); }

TEST_F(MessagesWriteRun, AMessageIsWrittenAndAPictureInsertedByKeys) {
  ASSERT_TRUE(dir_.ok());
  ASSERT_TRUE(scratch_.ok());
  const std::string card = Card();
  std::ofstream(Scenario()) << "{switch, [{clock, {{2027, 1, 4}, {9, 30, 0}}}]}.\n";
  handset_testing::Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  handset_testing::Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  for (auto* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  Centres({&a, &b});
  ASSERT_FALSE(HasFatalFailure());
  const std::string marks = dir_.path() + "/marks";
  std::ofstream(marks) << "";
  std::ofstream(a.dir + "/script")
      << "wait smsc line ext=4711\n"
         "wait smsc line ext=4712\n"
         "sleep 2\n"
         "cursorhold on\n" +
             ToWrite() + "sleep 1\n" + Shot("empty") +
             // "Home" in predictive mode, the editor's first.
             Digits("4663") + "sleep 1\n" + Shot("predictive") +
             // The input-mode menu (a long press of the end key), multi-tap
             // ABC: " hi" after the word.
             "board key hold " + kEnd + "\nsleep 2\nboard key release " + kEnd + "\nsleep 1\n" + Keys({kSelect}) +
             Letter("0") + Letter("44") + Letter("444") + Shot("multitap") +
             // Options > Insert picture: the chooser's first and second
             // pictures, the second inserted.
             Keys({kLeftSoft, kDown, kSelect}) + "sleep 1\n" + Shot("chooser_first") + Keys({kDown}) +
             "sleep 1\n" + Shot("chooser_next") + Keys({kSelect}) + "sleep 1\n" + Shot("inserted") +
             // Options > Send to B's number.
             Keys({kLeftSoft, kSelect}) + "sleep 1\n" + Digits("4712") + Shot("recipient") + Keys({kLeftSoft}) +
             "wait smsc submit from=4711 to=4712\n"
             "sleep 3\n" +
             Shot("sent") +
             // The centre stays up for B's reply and forward.
             "wait smsc receive_rsp from=4712\n"
             "wait smsc submit from=4712 to=4711\n"
             "wait-count 2 smsc submit from=4712 to=4711\n"
             "sleep 3\n";
  // B alerts, lists the message and opens it in the viewer.
  std::ofstream(b.dir + "/script") << "wait smsc line ext=4712\ncursorhold on\n"
                                      "wait smsc submit from=4711 to=4712\n"
                                      "wait smsc receive_rsp from=4712\n"
                                      "sleep 3\n" +
                                          Keys({kLeftSoft, kDown, kDown, kSelect, kSelect}) + "sleep 1\n" +
                                          "board screenshot " + Shots() + "/b_inbox.png 1\n"
                                          "sleep 1\n" +
                                          Keys({kSelect}) + "sleep 2\n" + "board screenshot " + Shots() +
                                          "/b_viewer.png 1\n"
                                          "sleep 1\n" +
                                          // Options > Reply: a word, then Send to the sender's number
                                          // the recipient entry holds.
                                          Keys({kLeftSoft}) + "sleep 1\n" + Shot("b_options") + Keys({kSelect}) +
                                          "sleep 1\n" + Digits("4663") + "sleep 1\n" + Keys({kLeftSoft, kSelect}) +
                                          "sleep 1\n" + Shot("b_reply_recipient") + Keys({kLeftSoft}) +
                                          "wait smsc submit from=4712 to=4711\n"
                                          "sleep 3\n" +
                                          // The inbox again, the message, Options > Forward: its text and
                                          // picture in the editor, sent to the number typed.
                                          Keys({kEnd}) + "sleep 2\n" +
                                          Keys({kLeftSoft, kDown, kDown, kSelect, kSelect}) + "sleep 1\n" +
                                          Keys({kSelect}) + "sleep 2\n" + Keys({kLeftSoft, kDown, kSelect}) +
                                          "sleep 2\n" + Shot("b_forward") + Keys({kLeftSoft, kSelect}) + "sleep 1\n" +
                                          Digits("4711") + Shot("b_forward_recipient") + Keys({kLeftSoft}) +
                                          "wait-count 2 smsc submit from=4712 to=4711\n"
                                          "sleep 2\n";
  RunBoth(a, b, "password", {"--sim-card", card});
  const std::string log = SimLog();
  const std::string context = "A:\n" + a.out + "\nB:\n" + b.out + "\nsimulator:\n" + log;
  if (const char* keep = std::getenv("HANDSET_KEEP_SHOTS")) std::ofstream(std::string(keep) + "/context.txt") << context;
  KeepShots();
  ASSERT_EQ(a.status, 0) << context;
  ASSERT_EQ(b.status, 0) << context;
  EXPECT_TRUE(Has(log, "smsc submit from=4711 to=4712")) << context;
  EXPECT_TRUE(Has(log, "smsc deliver to=4712")) << context;
  EXPECT_TRUE(Has(log, "smsc receive_rsp from=4712 result=0 cause=0")) << context;
  // tshark reads A's SUBMIT in an RP-DATA from the handset: B's number,
  // the text, and one small picture element at character 7 whose pixels
  // are the chooser's second picture.
  const std::string submit = SubmitTpdu(log, "4711", "4712");
  ASSERT_GT(submit.size(), 2u) << context;
  ExpectSubmit(DissectSubmit(dir_.path(), submit), {"1", "4712", "0x11", "7", PredefinedPictureHex(1), "Home hi"},
               submit);
  // B's reply goes to A's number, which the recipient entry held; B's
  // forward carries A's text and picture to the number typed.
  const std::string reply = SubmitTpdu(log, "4712", "4711"), forward = SubmitTpdu(log, "4712", "4711", 1);
  ASSERT_GT(reply.size(), 2u) << context;
  ExpectSubmit(DissectSubmit(dir_.path(), reply), {"1", "4711", "", "", "", "Home"}, reply);
  ASSERT_GT(forward.size(), 2u) << context;
  ExpectSubmit(DissectSubmit(dir_.path(), forward), {"1", "4711", "0x11", "7", PredefinedPictureHex(1), "Home hi"},
               forward);
  // Back in the editor the picture follows the word, and the title bar
  // counts its units.
  const look_testing::MaskRect line_start{1, 20, 2, 20}, after_word{38, 20, 1, 18}, after_picture{72, 20, 1, 20},
      after_letters{53, 20, 1, 18};
  Compare("empty", context, {line_start});
  Compare("predictive", context, {after_word});
  Compare("multitap", context, {after_letters});
  Compare("chooser_first", context);
  Compare("chooser_next", context);
  Compare("inserted", context, {line_start, after_picture});
  // B lists the message from A; its time stamp is the centre's clock.
  const look_testing::MaskRect stamp{36, 36, 88, 16};
  Compare("b_inbox", context, {stamp});
  // B's viewer: the header's date and time (masked) above the engine's
  // view of the text and the picture.
  const look_testing::MaskRect header_texts{32, 0, 88, 38};
  Compare("b_viewer", context, {header_texts});
  // B's options on the message, the reply's recipient entry holding A's
  // number, the forward's editor with A's text and picture.
  Compare("b_options", context);
  Compare("b_reply_recipient", context);
  Compare("b_forward", context, {line_start});
  Compare("b_forward_recipient", context);
}

// The service centre's number editor, saved and left, leaves nothing of
// its own on the message editor opened after it: a word typed there is
// shown, and no column of the number's cursor or scrollbar is left.
TEST_F(MessagesWriteRun, TheServiceCentreEditorLeavesNothingOnTheMessageEditor) {
  ASSERT_TRUE(dir_.ok());
  ASSERT_TRUE(scratch_.ok());
  const std::string card = Card();
  std::ofstream(Scenario()) << "{switch, [{clock, {{2027, 1, 4}, {9, 30, 0}}}]}.\n";
  handset_testing::Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  handset_testing::Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  for (auto* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  Centres({&a});
  ASSERT_FALSE(HasFatalFailure());
  // Messages > Settings > Service centre, OK; then Write message and
  // "Home" in predictive mode.
  std::ofstream(a.dir + "/script")
      << "wait smsc line ext=4711\n"
         "sleep 2\n"
         "cursorhold on\n" +
             Keys({kLeftSoft, kDown, kDown, kSelect, kDown, kDown, kDown, kDown, kSelect, kSelect}) + "sleep 1\n" +
             Keys({kLeftSoft}) + "sleep 3\n" + Keys({kBack}) + "sleep 1\n" + ToWrite() + "sleep 1\n" +
             Shot("after_centre_empty") + Digits("4663") + "sleep 1\n" + Shot("after_centre_typed");
  std::ofstream(b.dir + "/script") << "wait smsc line ext=4712\nsleep 20\n";
  RunBoth(a, b, "password", {"--sim-card", card});
  const std::string context = "A:\n" + a.out + "\nB:\n" + b.out + "\nsimulator:\n" + SimLog();
  KeepShots();
  ASSERT_EQ(a.status, 0) << context;
  ASSERT_EQ(b.status, 0) << context;
  // The same screens as without the centre's editor before them.
  const look_testing::MaskRect line_start{1, 20, 2, 20}, after_word{38, 20, 1, 18};
  {
    SCOPED_TRACE("after_centre_empty");
    plat::png::Picture565 got;
    std::string err;
    ASSERT_TRUE(plat::png::ReadRgb565(Shots() + "/after_centre_empty.png", &got, &err)) << err;
    look_testing::ExpectGoldenPicture("e2e_write_empty", got, scratch_.path(), {line_start});
  }
  {
    SCOPED_TRACE("after_centre_typed");
    plat::png::Picture565 got;
    std::string err;
    ASSERT_TRUE(plat::png::ReadRgb565(Shots() + "/after_centre_typed.png", &got, &err)) << err;
    look_testing::ExpectGoldenPicture("e2e_write_predictive", got, scratch_.path(), {after_word});
  }
}

// A melody received in an EMS is saved into A's mailbox from the
// message's options; A writes to B with a predefined picture from the
// chooser and that melody from the mailbox; tshark reads A's SUBMIT to the
// text, the picture and the melody's element. B's engine traces the same
// elements, and gammu's decoder lists the same kinds; B shows the picture,
// plays the melody on its loudspeaker, and saves the picture into its
// mailbox, whose picture viewer shows it.
TEST_F(MessagesWriteRun, AReceivedMelodyIsSavedAndSentWithAPicture) {
  ASSERT_TRUE(dir_.ok());
  ASSERT_TRUE(scratch_.ok());
  const std::string card = Card();
  std::ofstream(Scenario()) << "{switch, [{clock, {{2027, 1, 4}, {9, 30, 0}}}]}.\n";
  handset_testing::Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  handset_testing::Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  for (auto* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  Centres({&a, &b});
  ASSERT_FALSE(HasFatalFailure());
  // B's melody volume at its top step: the engine's melodies play on the
  // ringer path at that level, which the board sounds on the loudspeaker.
  {
    const handset_testing::RunResult volume = handset_testing::RunProgram(
        {HANDSET_BUILD "/bin/eep_write", "--root", b.root(), "--block", "0x2301:0=05"}, dir_.path());
    ASSERT_EQ(volume.status, 0) << volume.out << volume.err;
  }
  // A opens the delivered message and saves its melody into the first
  // free slot, without a name; then writes "Home" with the chooser's first
  // picture and the mailbox's melody to B.
  std::ofstream(a.dir + "/script")
      << "wait smsc line ext=4711\n"
         "wait smsc line ext=4712\n"
         "sleep 2\n"
         "cursorhold on\n"
         "printon MMI\n" +
             Shot("a_idle") +
             "wait smsc receive_rsp from=4711\n"
             "sleep 3\n" +
             Keys({kLeftSoft, kDown, kDown, kSelect, kSelect}) + "sleep 1\n" + Keys({kSelect}) + "sleep 2\n" +
             Shot("a_viewer") + Keys({kLeftSoft, kDown, kDown, kDown}) + "sleep 1\n" + Shot("a_options") +
             Keys({kSelect}) + "sleep 1\n" + Shot("a_slots") + Keys({kSelect}) + "sleep 1\n" + Shot("a_name") +
             Keys({kLeftSoft}) + "sleep 0.5\n" + Shot("a_saved") + "sleep 3\n" + Keys({kEnd}) + "sleep 1\n" + Keys({kEnd}) + "sleep 2\n" +

             ToWrite() + "sleep 1\n" + Digits("4663") + "sleep 1\n" + Keys({kLeftSoft, kDown, kSelect}) +
             "sleep 1\n" + Keys({kSelect}) + "sleep 1\n" + Keys({kLeftSoft, kDown, kDown, kDown, kSelect}) +
             "sleep 1\n" + Shot("a_melodies") + Keys({kSelect}) + "sleep 1\n" + Shot("a_inserted") +
             Keys({kLeftSoft}) + "sleep 1\n" + Shot("a_send_menu") + Keys({kSelect}) + "sleep 1\n" + Digits("4712") +
             Shot("a_recipient") + Keys({kLeftSoft}) + "sleep 3\n" + Shot("a_sending") +
             "wait smsc submit from=4711 to=4712\n"
             "wait smsc receive_rsp from=4712\n"
             // The simulator stays up until B's last screen is shot.
             "sleep 20\n"
             "wait-in " + Shots() + "/b_wallpaper.png IHDR\n"
             "sleep 1\n";
  // B opens it (the picture in focus), moves the focus onto the melody,
  // which plays, recorded from its loudspeaker, and back; saves the
  // picture, shows it in the mailbox and makes it the wallpaper.
  std::ofstream(b.dir + "/script")
      << "wait smsc line ext=4712\ncursorhold on\n"
         "wait smsc submit from=4711 to=4712\n"
         "wait smsc receive_rsp from=4712\n"
         "sleep 3\n" +
             Keys({kLeftSoft, kDown, kDown, kSelect, kSelect}) + "sleep 1\n" + "uiprint\nprinton MMI\n" +
             Keys({kSelect}) + "sleep 3\n" + "uiprint\nprintoff MMI\n" + Shot("b_ems_viewer") +
             "board record start\nboard record --loudspeaker start\nsleep 0.5\n" + Keys({kDown}) + "sleep 3\n"
             "board record stop " + Shots() + "/b_melody_earpiece.wav\n"
             "board record --loudspeaker stop " + Shots() + "/b_melody_loudspeaker.wav\n" + Shot("b_ems_melody") +
             Keys({kUp}) + "sleep 1\n" + Keys({kLeftSoft, kDown, kDown, kDown, kSelect}) + "sleep 1\n" +
             Shot("b_slots") + Keys({kSelect}) + "sleep 1\n" + Keys({kLeftSoft}) + "sleep 4\n" + Keys({kEnd}) +
             "sleep 1\n" + Keys({kEnd}) + "sleep 2\n" +
             // Messages, its mailbox row (the one before the last, MMS).
             Keys({kLeftSoft, kDown, kDown, kSelect, kUp, kUp, kSelect, kSelect}) + "sleep 1\n" +
             Shot("b_mbox_picture") + Keys({kLeftSoft}) + "sleep 1\n" + Keys({kSelect}) + "sleep 4\n" +
             Keys({kEnd}) + "sleep 3\n" + Shot("b_wallpaper") + "sleep 1\n";
  std::atomic<bool> done{false};
  std::string answer;
  std::thread injector([&] {
    for (int i = 0; i < 1800 && !done; ++i) {
      if (std::filesystem::exists(Shots() + "/a_idle.png")) {
        answer = handset_testing::SmscControl(State() + "/smsc.sock", "deliver 4711 " + MelodyDeliver());
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  RunBoth(a, b, "password", {"--sim-card", card});
  done = true;
  injector.join();
  const std::string log = SimLog();
  const std::string context = "A:\n" + a.out + "\nB:\n" + b.out + "\nsimulator:\n" + log;
  if (const char* keep = std::getenv("HANDSET_KEEP_SHOTS")) std::ofstream(std::string(keep) + "/context.txt") << context;
  KeepShots();
  ASSERT_EQ(a.status, 0) << context;
  ASSERT_EQ(b.status, 0) << context;
  EXPECT_EQ(answer, "ok\n") << context;
  EXPECT_TRUE(Has(log, "smsc receive_rsp from=4711 result=0 cause=0")) << context;
  const std::string submit = SubmitTpdu(log, "4711", "4712");
  ASSERT_GT(submit.size(), 2u) << context;
  // tshark reads A's SUBMIT: B's number, the text, the small picture
  // element with the chooser's first picture and the user-defined sound
  // element with the mailbox's melody, nothing malformed.
  const std::string hex = dir_.path() + "/melody_submit.txt", pcap = dir_.path() + "/melody_submit.pcap";
  {
    std::ofstream out(hex);
    char cell[4];
    std::snprintf(cell, sizeof cell, " %02x", static_cast<unsigned>(submit.size() / 2));
    out << "0000 00 01 00 03 91 44 f2" << cell;
    for (size_t i = 0; i + 1 < submit.size(); i += 2) out << ' ' << submit.substr(i, 2);
    out << "\n";
  }
  handset_testing::RunTool(dir_.path(), {"text2pcap", "-q", "-l", "147", hex, pcap});
  const auto rows = handset_testing::Rows(
      handset_testing::RunTool(
          dir_.path(), {"tshark", "-r", pcap, "-o", R"x(uat:user_dlts:"User 0 (DLT=147)","gsm_a_rp","0","","0","")x",
                        "-T", "fields", "-E", "separator=;", "-e", "gsm_sms.tp-da", "-e", "gsm_sms.ie_identifier", "-e",
                        "gsm_sms.dis_iei_sp.small_picture", "-e", "gsm_sms.dis_iei_uds.user_defined_sound", "-e",
                        "gsm_sms.sms_text", "-e", "_ws.malformed"}),
      ';');
  ASSERT_EQ(rows.size(), 1u) << submit;
  ASSERT_GE(rows[0].size(), 5u) << submit;
  EXPECT_EQ(rows[0][0], "4712") << submit;
  EXPECT_TRUE(Has(rows[0][1], "0x11") && Has(rows[0][1], "0x0c")) << rows[0][1] << "\n" << submit;
  EXPECT_EQ(rows[0][2], PredefinedPictureHex(0)) << submit;
  std::string melody = Hex(kMelody);
  for (char& c : melody) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(rows[0][3], melody) << submit;
  EXPECT_EQ(rows[0][4], "Home") << submit;
  EXPECT_TRUE(rows[0].size() == 5u || rows[0][5].empty()) << "malformed: " << submit;
  // B's engine traced the elements it parsed from that message: the ids
  // tshark read in A's SUBMIT (the engine lists them by place, tshark in
  // the header's order), and the kinds gammu's decoder lists. gammu
  // lists no entry for a user-defined sound; tshark has read that one.
  const EngineTrace engine = ParsedByEngine(b.out);
  ASSERT_TRUE(engine.found) << b.out;
  std::vector<std::string> dissected;
  {
    std::istringstream ids(rows[0][1]);
    for (std::string id; std::getline(ids, id, ',');) dissected.push_back(id);
  }
  std::vector<std::string> traced = engine.ids;
  std::sort(traced.begin(), traced.end());
  std::sort(dissected.begin(), dissected.end());
  EXPECT_EQ(traced, dissected) << rows[0][1];
  const std::vector<std::string> gammu = ParsedByGammu(dir_.path(), {submit});
  std::vector<std::string> kinds = engine.kinds;
  if (std::find(gammu.begin(), gammu.end(), "user sound") == gammu.end()) {
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "user sound"), 1) << b.out;
    kinds.erase(std::remove(kinds.begin(), kinds.end(), "user sound"), kinds.end());
  }
  std::vector<std::string> sorted_gammu = gammu;
  std::sort(kinds.begin(), kinds.end());
  std::sort(sorted_gammu.begin(), sorted_gammu.end());
  EXPECT_EQ(kinds, sorted_gammu) << submit;
  EXPECT_EQ(sorted_gammu, (std::vector<std::string>{"picture", "text"})) << submit;
  // A's viewer of the melody's message (its header's time is the
  // message's), the options with Save object, the slot list on the first
  // free slot, the name entry and the report; the mailbox's melodies in
  // the chooser, the editor with the picture and the melody. B's viewer
  // (the header's date and time masked), its slot list and the mailbox's
  // picture viewer with the saved picture.
  const look_testing::MaskRect line_start{1, 20, 2, 20}, header_texts{32, 0, 88, 38};
  Compare("a_viewer", context);
  Compare("a_options", context);
  Compare("a_slots", context);
  Compare("a_name", context, {line_start});
  Compare("a_saved", context);
  Compare("a_melodies", context);
  Compare("a_inserted", context, {line_start, {60, 20, 10, 20}});
  Compare("b_ems_viewer", context, {header_texts});
  Compare("b_ems_melody", context, {header_texts});
  Compare("b_slots", context);
  Compare("b_mbox_picture", context);
  // The idle screen with the saved picture as its wallpaper (the clock's
  // time masked).
  Compare("b_wallpaper", context, {{0, 14, 128, 22}});
  // B played the melody's notes, a4 then e5, at their pitch, on its
  // loudspeaker; the earpiece stayed silent.
  const std::string wav = ReadWholeFile(Shots() + "/b_melody_loudspeaker.wav");
  ASSERT_GT(wav.size(), 44u) << "nothing recorded\n" << context;
  {
    const std::vector<int16_t> ear = handset_testing::WavSamples(ReadWholeFile(Shots() + "/b_melody_earpiece.wav"));
    const std::vector<int16_t> speaker = handset_testing::WavSamples(wav);
    const double ear_rms = handset_testing::RmsOf(ear, 0, ear.size());
    const double speaker_rms = handset_testing::RmsOf(speaker, 0, speaker.size());
    RecordProperty("melody_rms", std::to_string(speaker_rms) + " " + std::to_string(ear_rms));
    EXPECT_LT(ear_rms * 100, speaker_rms) << "the earpiece sounded too";
  }
  const double rate = static_cast<unsigned char>(wav[24]) | static_cast<unsigned char>(wav[25]) << 8 |
                      static_cast<unsigned char>(wav[26]) << 16;
  const std::vector<int16_t> heard = handset_testing::WavSamples(wav);
  const double onset = handset_testing::OnsetSeconds(heard, 0, rate);
  ASSERT_GE(onset, 0) << "nothing heard\n" << context;
  std::vector<double> pitches;
  const size_t window = static_cast<size_t>(rate / 10);
  const double loud = handset_testing::RmsOf(heard, static_cast<size_t>(onset * rate), static_cast<size_t>(onset * rate) + window);
  for (size_t at = static_cast<size_t>((onset + 0.02) * rate); at + window <= heard.size(); at += window) {
    if (handset_testing::RmsOf(heard, at, at + window) < loud / 4) break;
    pitches.push_back(handset_testing::PeakHzOf(heard, at, at + window, 200, 2000, rate));
  }
  std::ostringstream seen;
  for (double p : pitches) seen << p << " ";
  RecordProperty("melody_pitches", seen.str());
  ASSERT_GE(pitches.size(), 6u) << seen.str();
  EXPECT_TRUE(handset_testing::WithinPitchTolerance(pitches.front(), 440.0)) << seen.str();
  EXPECT_TRUE(handset_testing::WithinPitchTolerance(pitches.back(), 659.26)) << seen.str();
  size_t first = 0, second = 0;
  for (double p : pitches) {
    if (handset_testing::WithinPitchTolerance(p, 440.0)) ++first;
    else if (handset_testing::WithinPitchTolerance(p, 659.26)) ++second;
  }
  // Each note a quarter at beat 120 (0.5 s); windows across a note's
  // change read either pitch.
  EXPECT_GE(first, 3u) << seen.str();
  EXPECT_GE(second, 3u) << seen.str();
  EXPECT_GE(first + second + 1, pitches.size()) << seen.str();
}


// A longer melody (with its version and format lines) saved from an EMS
// and sent with a picture needs two segments: both reach the centre under
// one reference; tshark reads their elements, and gammu's decoder the
// same text and picture from the two linked.
TEST_F(MessagesWriteRun, AMelodyAndAPictureTooLongForOneSegmentGoInTwo) {
  ASSERT_TRUE(dir_.ok());
  const std::string card = Card();
  std::ofstream(Scenario()) << "{switch, [{clock, {{2027, 1, 4}, {9, 30, 0}}}]}.\n";
  handset_testing::Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  handset_testing::Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  for (auto* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  Centres({&a, &b});
  ASSERT_FALSE(HasFatalFailure());
  std::ofstream(a.dir + "/script")
      << "wait smsc line ext=4711\n"
         "wait smsc line ext=4712\n"
         "sleep 2\n"
         "cursorhold on\n" +
             Shot("a_idle") +
             "wait smsc receive_rsp from=4711\n"
             "sleep 3\n" +
             Keys({kLeftSoft, kDown, kDown, kSelect, kSelect}) + "sleep 1\n" + Keys({kSelect}) + "sleep 2\n" +
             Keys({kLeftSoft, kDown, kDown, kDown}) + "sleep 1\n" + Keys({kSelect}) + "sleep 1\n" +
             Keys({kSelect}) + "sleep 1\n" + Keys({kLeftSoft}) + "sleep 3.5\n" + Keys({kEnd}) + "sleep 1\n" +
             Keys({kEnd}) + "sleep 2\n" + ToWrite() + "sleep 1\n" + Digits("4663") + "sleep 1\n" +
             Keys({kLeftSoft, kDown, kSelect}) + "sleep 1\n" + Keys({kSelect}) + "sleep 1\n" +
             Keys({kLeftSoft, kDown, kDown, kDown, kSelect}) + "sleep 1\n" + Keys({kSelect}) + "sleep 1\n" +
             Shot("a_two_inserted") + Keys({kLeftSoft}) + "sleep 1\n" + Keys({kSelect}) + "sleep 1\n" +
             Digits("4712") + Keys({kLeftSoft}) + "sleep 3\n" +
             "wait smsc submit from=4711 to=4712\n"
             "sleep 30\n";
  std::ofstream(b.dir + "/script") << "wait smsc line ext=4712\n"
                                      "wait smsc submit from=4711 to=4712\n"
                                      "sleep 40\n";
  std::atomic<bool> done{false};
  std::string answer;
  std::thread injector([&] {
    for (int i = 0; i < 1800 && !done; ++i) {
      if (std::filesystem::exists(Shots() + "/a_idle.png")) {
        answer = handset_testing::SmscControl(State() + "/smsc.sock", "deliver 4711 " + MelodyDeliver(kLongMelody));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  RunBoth(a, b, "password", {"--sim-card", card});
  done = true;
  injector.join();
  const std::string log = SimLog();
  const std::string context = "A:\n" + a.out + "\nB:\n" + b.out + "\nsimulator:\n" + log;
  KeepShots();
  ASSERT_EQ(a.status, 0) << context;
  ASSERT_EQ(b.status, 0) << context;
  EXPECT_EQ(answer, "ok\n") << context;
  const std::string first = SubmitTpdu(log, "4711", "4712", 0), second = SubmitTpdu(log, "4711", "4712", 1);
  ASSERT_GT(first.size(), 2u) << context;
  ASSERT_GT(second.size(), 2u) << context;
  EXPECT_TRUE(SubmitTpdu(log, "4711", "4712", 2).empty()) << context;
  const std::string both = first + "\n" + second;
  // tshark reads each segment: one reference, two parts, nothing
  // malformed; together the text, the chooser's picture and the melody.
  std::string reference, pictures, sounds, text;
  for (int part = 1; part <= 2; ++part) {
    const std::string tpdu = part == 1 ? first : second;
    const std::string hex = dir_.path() + "/part.txt", pcap = dir_.path() + "/part.pcap";
    {
      std::ofstream out(hex);
      char cell[4];
      std::snprintf(cell, sizeof cell, " %02x", static_cast<unsigned>(tpdu.size() / 2));
      out << "0000 00 01 00 03 91 44 f2" << cell;
      for (size_t i = 0; i + 1 < tpdu.size(); i += 2) out << ' ' << tpdu.substr(i, 2);
      out << "\n";
    }
    handset_testing::RunTool(dir_.path(), {"text2pcap", "-q", "-l", "147", hex, pcap});
    const auto rows = handset_testing::Rows(
        handset_testing::RunTool(
            dir_.path(),
            {"tshark", "-r", pcap, "-o", R"x(uat:user_dlts:"User 0 (DLT=147)","gsm_a_rp","0","","0","")x", "-T",
             "fields", "-E", "separator=;", "-e", "gsm_sms.udh.mm.msg_id", "-e", "gsm_sms.udh.mm.msg_parts", "-e",
             "gsm_sms.udh.mm.msg_part", "-e", "gsm_sms.dis_iei_sp.small_picture", "-e",
             "gsm_sms.dis_iei_uds.user_defined_sound", "-e", "gsm_sms.sms_text", "-e", "_ws.malformed"}),
        ';');
    ASSERT_EQ(rows.size(), 1u) << both;
    ASSERT_GE(rows[0].size(), 6u) << both;
    if (part == 1) reference = rows[0][0];
    EXPECT_EQ(rows[0][0], reference) << both;
    EXPECT_FALSE(reference.empty()) << both;
    EXPECT_EQ(rows[0][1], "2") << both;
    EXPECT_EQ(rows[0][2], std::to_string(part)) << both;
    pictures += rows[0][3];
    sounds += rows[0][4];
    text += rows[0][5];
    EXPECT_TRUE(rows[0].size() == 6u || rows[0][6].empty()) << "malformed: " << both;
  }
  std::string melody = Hex(kLongMelody);
  for (char& c : melody) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(pictures, PredefinedPictureHex(0)) << both;
  EXPECT_EQ(sounds, melody) << both;
  EXPECT_EQ(text, "Home") << both;
  // gammu's decoder, on the same two segments linked, finds the same text
  // and picture (it lists no element for a user-defined sound).
  const std::string gammu = handset_testing::RunTool(
      dir_.path(),
      {"/usr/bin/python3", "-c",
       "import binascii, sys, gammu\n"
       "parts = [gammu.DecodePDU(binascii.unhexlify('00' + t)) for t in sys.argv[1:]]\n"
       "for linked in gammu.LinkSMS([[p] for p in parts]):\n"
       "    for e in gammu.DecodeSMS(linked)['Entries']:\n"
       "        if e['Bitmap']:\n"
       "            rows = [r.decode() for r in e['Bitmap'][0]['XPM'][3:]]\n"
       "            print(e['ID'], ''.join(r.replace(' ', '.') for r in rows))\n"
       "        else:\n"
       "            print(e['ID'], e['Buffer'])\n",
       first, second});
  std::string picture_rows;
  {
    std::istringstream table(ReadWholeFile(HANDSET_TOP "/data/tsn/predefined_pictures.tsv"));
    for (std::string line; std::getline(table, line);)
      if (!line.empty() && line[0] != '#' && std::stoi(line) == 0) picture_rows += line.substr(line.find('\t') + 1);
  }
  EXPECT_EQ(gammu, "ConcatenatedTextLong Home\nEMSFixedBitmap " + picture_rows + "\n") << both;
}

}  // namespace
