// Short messages on two booted handsets with their cards in, against the
// call-server simulator's message centre: a text the centre delivers to
// B, then a message of three parts arriving out of order, each
// acknowledged by B's supervisor on the wire (tshark reading the
// capture); B vibrates, then its alert tone is heard on the ringer's
// outputs (sox), its idle screen shows the message indicator, and its
// inbox lists both with sender and time; a class-0 message takes B's
// screen at once; a voice-mail indication lights the idle screen's icon;
// B's memory screen counts the messages. A's debug shell then sends a
// decoded record (sms_send) to B: A gets the confirmation and the status
// report, and after a reboot B's inbox still lists every message, the new
// one too. Each screen is shot and compared with its golden picture
// (HANDSET_UPDATE_GOLDEN=1 writes them). The alert type chosen by keys is
// the one a message's alert takes after a reboot.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/e2e/ring_levels.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/support/board_keys.h"
#include "tests/support/own_address.h"
#include "tests/support/run_tool.h"
#include "tests/support/sim_capture.h"
#include "tests/support/smsc_control.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"

namespace {

using handset_testing::Has;
using handset_testing::ReadWholeFile;
using namespace handset_testing::board_keys;

// A SUBMIT from A to 4712 as the debug shell takes it: the service centre,
// reference 9, a status report asked for, "hi".
constexpr char kSubmitTo4712[] = "069144770000103109048174210000A702E834";

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[3];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X", v);
    out += b;
  }
  return out;
}

// Text in the default alphabet, packed (letters, digits and blanks are
// their ASCII codes there).
std::vector<uint8_t> Pack7(const std::string& text) {
  std::vector<uint8_t> out;
  unsigned bits = 0, acc = 0;
  for (unsigned char c : text) {
    acc |= static_cast<unsigned>(c & 0x7F) << bits;
    bits += 7;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc & 0xFF));
  return out;
}

// A DELIVER TPDU from a 4-digit extension, with the time stamp 2030-01-04
// 09:MM:00 (so that it sorts before messages of today), the DCS, the
// header (none when empty) and the user data (septets packed for DCS 0
// and 0x10, octets otherwise).
std::string Deliver(const std::string& from, uint8_t minute, uint8_t dcs, const std::vector<uint8_t>& header,
                    const std::string& text) {
  std::vector<uint8_t> t;
  t.push_back(static_cast<uint8_t>(header.empty() ? 0x04 : 0x44));
  t.push_back(4);
  t.push_back(0x81);
  t.push_back(static_cast<uint8_t>((from[1] - '0') << 4 | (from[0] - '0')));
  t.push_back(static_cast<uint8_t>((from[3] - '0') << 4 | (from[2] - '0')));
  t.push_back(0x00);
  t.push_back(dcs);
  const uint8_t mm = static_cast<uint8_t>((minute % 10) << 4 | minute / 10);
  for (uint8_t v : {0x03, 0x10, 0x40, 0x90, static_cast<int>(mm), 0x00, 0x00}) t.push_back(static_cast<uint8_t>(v));
  const bool septets = (dcs & 0x0C) == 0;
  if (septets) {
    const std::vector<uint8_t> ud = Pack7(text);
    t.push_back(static_cast<uint8_t>(text.size()));
    t.insert(t.end(), ud.begin(), ud.end());
  } else {
    t.push_back(static_cast<uint8_t>(header.size() + text.size()));
    t.insert(t.end(), header.begin(), header.end());
    t.insert(t.end(), text.begin(), text.end());
  }
  return Hex(t);
}

std::vector<uint8_t> Part(uint8_t seq) { return {0x05, 0x00, 0x03, 0x5A, 0x03, seq}; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool Exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

class MessagesRun : public ::testing::Test, protected handset_testing::TwoHandsets {
 protected:
  MessagesRun() : TwoHandsets("e2e-messages"), scratch_("e2e-messages-shots") {}

  std::string Shots() const { return dir_.path(); }
  std::string Marks() const { return dir_.path() + "/marks"; }
  void Mark(const std::string& word) { std::ofstream(Marks(), std::ios::app) << word << "\n"; }

  // The card of data/sim/card.txt without its PIN.
  std::string Card() {
    std::string card = ReadWholeFile(HANDSET_TOP "/data/sim/card.txt");
    const std::string pin = "chv1 1234 enabled=1";
    const size_t at = card.find(pin);
    if (at != std::string::npos) card.replace(at, pin.size(), "chv1 1234 enabled=0");
    const std::string path = dir_.path() + "/card.txt";
    std::ofstream(path) << card;
    return path;
  }

  // B's call alert vibrates, then rings.
  bool VibrateThenRing(const std::string& root) {
    const handset_testing::RunResult r = handset_testing::RunProgram(
        {HANDSET_BUILD "/bin/eep_write", "--root", root, "--block", "0x2301:1=0002"}, dir_.path());
    return r.status == 0;
  }

  void Compare(const std::string& name, const std::string& golden, const std::string& context,
               const std::vector<look_testing::MaskRect>& masks = {}) {
    SCOPED_TRACE(name);
    plat::png::Picture565 got;
    std::string err;
    ASSERT_TRUE(plat::png::ReadRgb565(Shots() + "/" + name + ".png", &got, &err)) << err << "\n" << context;
    look_testing::ExpectGoldenPicture(golden, got, scratch_.path(), masks);
  }

  // The louder of two recordings' levels (dB) in each half second.
  std::vector<double> Loudest(const std::string& earpiece, const std::string& loudspeaker) {
    std::vector<double> out;
    for (int i = 0; i < 20; ++i) {
      double db = -200;
      bool any = false;
      for (const std::string& wav : {earpiece, loudspeaker}) {
        std::ifstream f(wav, std::ios::binary | std::ios::ate);
        if (!f || f.tellg() <= 44) continue;
        std::istringstream stats(ring_testing::Sox({wav, "-n", "trim", std::to_string(i * 0.5), "0.5", "stats"},
                                                   dir_.path()));
        for (std::string line; std::getline(stats, line);) {
          if (line.rfind("RMS lev dB", 0) != 0) continue;
          const std::string v = line.substr(line.find_last_of(' ') + 1);
          db = std::max(db, v == "-inf" ? -200 : std::stod(v));
          any = true;
        }
      }
      if (!any) break;
      out.push_back(db);
    }
    return out;
  }

  handset_testing::TempDir scratch_;
};

std::string Keys(std::initializer_list<const char*> keys) {
  std::string out;
  for (const char* k : keys) out += std::string("board key press ") + k + "\nsleep 0.5\n";
  return out;
}

// From the idle screen into the messages menu.
std::string ToMessages() { return Keys({kLeftSoft, kDown, kDown, kSelect}); }
// Back from a screen of the messages menu to the idle screen.
std::string ToIdle() { return Keys({kBack, kBack, kBack}); }

TEST_F(MessagesRun, TwoHandsetsExchangeShowAndKeepMessages) {
  ASSERT_TRUE(dir_.ok());
  ASSERT_TRUE(scratch_.ok());
  const std::string card = Card();
  std::ofstream(Scenario()) << "{switch, [{clock, {{2027, 1, 4}, {9, 30, 0}}}]}.\n";
  std::ofstream(Marks()) << "";
  handset_testing::Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  handset_testing::Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  for (auto* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(b.root().c_str(), 0700), 0);
  ASSERT_TRUE(VibrateThenRing(b.root()));
  const std::string shot = "board screenshot " + Shots() + "/";
  // B records its ringer's outputs from before the first delivery until
  // its alert has had time to vibrate and ring.
  std::ofstream(b.dir + "/script")
      << "wait smsc line ext=4712\n"
         "board record start\n"
         "board record --loudspeaker start\n" +
             shot + "recording.png 1\n"
             "wait smsc receive_rsp from=4712\n"
             "sleep 5\n"
             "board record stop " + Shots() + "/alert_earpiece.wav\n"
             "board record --loudspeaker stop " + Shots() + "/alert_loudspeaker.wav\n"
             "wait-in " + Marks() + " texts\n"
         "sleep 5\n"
         "board calls /dev/comctl\n" +
             ToMessages() + Keys({kSelect}) + "sleep 1\n" + shot + "inbox.png 1\n" + Keys({kDown}) + "sleep 1\n" +
             shot + "inbox_next.png 1\n" + Keys({kUp}) + ToIdle() + shot + "idle1.png 1\n" +
             "wait-in " + Marks() + " class0\n"
             "sleep 5\n" + shot + "class0.png 1\n" + Keys({kBack}) + "sleep 1\n" + shot + "idle2.png 1\n" +
             "wait-in " + Marks() + " voicemail\n"
             "sleep 5\n" + "mccstart mcc_sms_voicemail\nsleep 1\n" + shot + "voicemail.png 1\n" + Keys({kBack}) +
             "mccstart mcc_sms_memory\nsleep 1\n" + shot + "memory.png 1\n" + Keys({kBack}) + "sleep 1\n" + shot +
             "idle3.png 1\n" +
             "wait-in " + Marks() + " finished\n"
             "sleep 1\n";
  // A's MMI traces what it receives: the confirmation, then the report.
  std::ofstream(a.dir + "/script") << "wait smsc line ext=4711\n"
                                      "wait smsc line ext=4712\n"
                                      "wait-in " + Marks() + " send\n"
                                      "tracerxon MMI\n"
                                      "sms_send " + std::string(kSubmitTo4712) + "\n"
                                      "wait smsc report to=4711 mr=\n"
                                      "sleep 3\n";
  // The centre's deliveries to B, each once the one before is acknowledged
  // and B's screens before it are shot.
  std::atomic<bool> done{false};
  std::vector<std::string> answers;
  std::thread injector([&] {
    const std::string log = State() + "/call-server.log";
    const std::string sock = State() + "/smsc.sock";
    const std::string acked = "smsc receive_rsp from=4712 result=0 cause=0";
    auto until = [&](auto ready) {
      for (int i = 0; i < 1800 && !done; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return false;
    };
    auto acks = [&](size_t n) { return until([&] { return Count(ReadWholeFile(log), acked) >= n; }); };
    if (!until([&] { return Exists(Shots() + "/recording.png"); })) return;
    answers.push_back(handset_testing::SmscControl(sock, "deliver 4712 " + Deliver("4711", 30, 0x00, {}, "Hello B, see you at ten")));
    if (!acks(1)) return;
    for (uint8_t seq : {3, 1, 2}) {
      answers.push_back(handset_testing::SmscControl(sock, "deliver 4712 " + Deliver("4799", 31, 0x04, Part(seq),
                                                                 "part " + std::to_string(seq) + " of three. ")));
    }
    if (!acks(4)) return;
    Mark("texts");
    // B's shot of its idle screen says it is back there.
    if (!until([&] { return Exists(Shots() + "/idle1.png"); })) return;
    answers.push_back(handset_testing::SmscControl(sock, "deliver 4712 " + Deliver("4799", 32, 0x10, {}, "Flash news for the whole team at ten")));
    if (!acks(5)) return;
    Mark("class0");
    if (!until([&] { return Exists(Shots() + "/idle2.png"); })) return;
    answers.push_back(
        handset_testing::SmscControl(sock, "deliver 4712 " + Deliver("4799", 33, 0x04, {0x04, 0x01, 0x02, 0x00, 0x01}, "Voice mail")));
    if (!acks(6)) return;
    Mark("voicemail");
    if (!until([&] { return Exists(Shots() + "/idle3.png"); })) return;
    Mark("send");
    if (!acks(7)) return;
    Mark("finished");
  });
  RunBoth(a, b, "password", {"--sim-card", card});
  done = true;
  injector.join();
  const std::string log = SimLog();
  const std::string context = "A:\n" + a.out + "\nB:\n" + b.out + "\nsimulator:\n" + log;
  ASSERT_EQ(a.status, 0) << context;
  ASSERT_EQ(b.status, 0) << context;
  for (const std::string& answer : answers) EXPECT_EQ(answer, "ok\n") << context;
  // Both lines registered; every delivery to B acknowledged by its
  // supervisor, the debug shell never.
  EXPECT_TRUE(Has(log, "smsc line ext=4711")) << context;
  EXPECT_EQ(Count(log, "smsc deliver to=4712"), 7u) << context;
  EXPECT_EQ(Count(log, "smsc receive_rsp from=4712 result=0 cause=0"), 7u) << context;
  EXPECT_FALSE(Has(b.out, "sms_ack")) << context;
  // On the wire, B's supervisor answered each delivery with a
  // RECEIVE_RSP (a80c) that acknowledges it: result 0, cause 0.
  int ras = 0, sig = 0;
  std::istringstream ready(ReadWholeFile(State() + "/ready"));
  for (std::string word; ready >> word;) {
    if (word == "ras") ready >> ras;
    if (word == "sig") ready >> sig;
  }
  const handset_testing::SimCapture capture({b.address}, ras, sig);
  const std::string wire = handset_testing::RunTool(
      dir_.path(), capture.Tshark(State() + "/call-server.pcap",
                                  "h225.object == 2.16.840.1.2.4.11.1 && ip.src == " + b.address,
                                  {"-T", "fields", "-e", "data.data"}));
  EXPECT_EQ(Count(wire, "a80c"), 7u) << wire;
  EXPECT_EQ(Count(wire, "a80c0000"), 7u) << wire;
  // B vibrated for the first message, then its alert tone rang.
  EXPECT_TRUE(Has(b.out, "ioctl 0x5880")) << context;
  const std::vector<double> alert = Loudest(Shots() + "/alert_earpiece.wav", Shots() + "/alert_loudspeaker.wav");
  ASSERT_GE(alert.size(), 8u) << context;
  RecordProperty("alert_rms_db", std::to_string(*std::max_element(alert.begin(), alert.end())));
  EXPECT_LT(alert[0], -90.0) << context;  // silent before the first delivery
  EXPECT_GT(*std::max_element(alert.begin(), alert.end()), -60.0) << context;
  // A's record went out as a SUBMIT to B, was confirmed to A's MMI and
  // reported.
  EXPECT_TRUE(Has(a.out, "sms_send: sent")) << context;
  EXPECT_TRUE(Has(log, "smsc submit from=4711 to=4712 mr=")) << context;
  EXPECT_TRUE(Has(log, "smsc transmit_cnf to=4711")) << context;
  EXPECT_TRUE(Has(log, "smsc report to=4711")) << context;
  EXPECT_TRUE(Has(log, "smsc receive_rsp from=4711 result=0 cause=0")) << context;
  // The report is the one message that reaches A: its RECEIVE_IND comes
  // after the confirmation and becomes A's received-message indication.
  EXPECT_EQ(Count(a.out, "Rcvd MSG: TX[0x0006] RX[0x0011] OP[0xa80b]"), 1u) << context;
  const size_t cnf = a.out.find("APPI_SMS_SEND_MSG_CNF");
  ASSERT_NE(cnf, std::string::npos) << context;
  const size_t report = a.out.find("Rcvd MSG: TX[0x0006] RX[0x0011] OP[0xa80b]", cnf);
  ASSERT_NE(report, std::string::npos) << context;
  EXPECT_NE(a.out.find("APPI_SMS_RECEIVE_MSG_IND", report), std::string::npos) << context;
  // The inbox: the parts' message first, its sender and time; one row
  // down, the text from 4711 with its own.
  for (const char* name : {"inbox", "inbox_next", "class0", "voicemail", "memory"}) {
    Compare(name, std::string("e2e_sms_") + name, context);
  }
  // The idle screen's indicator bar: no message icon before the first
  // delivery, the message icon once messages wait unread, then the
  // voice-mail icon beside it (the clock and date lines left out).
  const std::vector<look_testing::MaskRect> clock = {{0, 16, 128, 48}};
  Compare("recording", "e2e_sms_idle_before", context, clock);
  Compare("idle1", "e2e_sms_idle_message", context, clock);
  Compare("idle3", "e2e_sms_idle_voicemail", context, clock);

  // B again on its own root, alone: its inbox lists every message kept.
  const std::string again = dir_.path() + "/b2";
  ASSERT_EQ(mkdir(again.c_str(), 0700), 0);
  std::ofstream(again + "/script") << "wait smsc line ext=4712\n"
                                      "sleep 2\n" +
                                          ToMessages() + Keys({kSelect}) + "sleep 2\n" + shot + "inbox_again.png 1\n";
  std::vector<std::string> args =
      handset_testing::RunHandsetArgs(b.dir, b.address, b.extension, "password", dir_.path() + "/state2", false,
                                      Scenario(), {"--sim-card", card});
  for (std::string& w : args) {
    if (w == b.dir + "/script") w = again + "/script";
  }
  const handset_testing::RunResult r = handset_testing::RunProgram(args, again);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Compare("inbox_again", "e2e_sms_inbox_again", r.out + r.err);
}

// The call alert type chosen by keys is the one a message's alert uses
// after a reboot: at the default (ring) the alert tone is heard and the
// vibrator stays off; "Vibrate" chosen in Settings > Sound > Alert type,
// the next boot's alert switches the vibrator on and plays no tone.
TEST_F(MessagesRun, AlertTypeChosenByKeysIsUsedAfterAReboot) {
  ASSERT_TRUE(dir_.ok());
  ASSERT_TRUE(scratch_.ok());
  const std::string card = Card();
  std::ofstream(Scenario()) << "{switch, [{clock, {{2027, 1, 4}, {9, 30, 0}}}]}.\n";
  handset_testing::Handset b{dir_.path() + "/b", handset_testing::OwnAddress(), "4712"};
  ASSERT_EQ(mkdir(b.dir.c_str(), 0700), 0);
  // One boot: registered, the ringer's outputs recorded around one
  // delivery, the vibrator's requests listed, then `then`.
  const auto Boot = [&](int n, const std::string& then) {
    const std::string at = Shots() + "/boot" + std::to_string(n);
    std::ofstream(b.dir + "/script") << "wait smsc line ext=4712\n"
                                        "wait switch downlink ext=4712\n"
                                        "sleep 1\n"
                                        "board record start\n"
                                        "board record --loudspeaker start\n"
                                        "board screenshot " + at + "_ready.png 1\n"
                                        "wait smsc receive_rsp from=4712\n"
                                        "sleep 5\n"
                                        "board record stop " + at + "_earpiece.wav\n"
                                        "board record --loudspeaker stop " + at + "_loudspeaker.wav\n"
                                        "board calls /dev/comctl\n" + then + "sleep 1\n";
    std::atomic<bool> done{false};
    std::string answer;
    std::thread injector([&] {
      for (int i = 0; i < 1800 && !done; ++i) {
        if (Exists(at + "_ready.png")) {
          answer = handset_testing::SmscControl(State() + "/smsc.sock",
                           "deliver 4712 " + Deliver("4711", static_cast<uint8_t>(40 + n), 0x00, {}, "Alert test"));
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    b.Finish(handset_testing::RunProgram(Args(b, false, "password", {"--sim-card", card}), b.dir));
    done = true;
    injector.join();
    return answer;
  };
  const auto Level = [&](int n) {
    const std::string at = Shots() + "/boot" + std::to_string(n);
    const std::vector<double> l = Loudest(at + "_earpiece.wav", at + "_loudspeaker.wav");
    return l.empty() ? 0.0 : *std::max_element(l.begin(), l.end());
  };

  // Ring, the default; then Settings > Sound > Alert type > Vibrate.
  const std::string answer1 =
      Boot(1, Keys({kBack, kBack, kLeftSoft, kDown, kDown, kDown, kSelect, kSelect, kDown, kDown, kDown, kSelect,
                    kDown, kSelect}) +
                  "sleep 2.5\n");
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_FALSE(answer1.empty()) << b.out;
  EXPECT_TRUE(Has(b.out, "/dev/comctl")) << b.out;
  EXPECT_FALSE(Has(b.out, "ioctl 0x5880")) << b.out;
  const double ring = Level(1);
  RecordProperty("ring_alert_db", std::to_string(ring));
  EXPECT_GT(ring, -60.0) << b.out;
  const std::string boot1 = b.out;

  // The next boot on the same root: the message's alert vibrates, silent.
  const std::string answer2 = Boot(2, "");
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_FALSE(answer2.empty()) << b.out;
  EXPECT_TRUE(Has(b.out, "ioctl 0x5880")) << b.out;
  const double vibrate = Level(2);
  RecordProperty("vibrate_alert_db", std::to_string(vibrate));
  EXPECT_LT(vibrate, -90.0) << b.out;
}

}  // namespace
