// The MMS relay beside the call-server simulator, on two booted handsets:
// A's run starts both (--mms-relay) and B's joins them; each writes the
// relay's URL into its MMS server profile. A message the relay's own
// client sends to B's extension is confirmed, and its notification travels
// as WAP push DELIVERs through the message centre's control socket to B's
// line unchanged, where B receives and acknowledges it; tshark reads the
// push from the relay's capture. With their cards, B fetches the message
// with its token into its inbox, and after a reboot its status bar shows
// the unread message. The whole road: a message composed with the keys on
// A reaches B, which alerts, retrieves it by hand and plays it; A gets the
// delivery report.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/e2e/mms_media.h"
#include "tests/e2e/ring_levels.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/support/board_keys.h"
#include "tests/support/run_tool.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"

namespace {

using handset_testing::Has;
using handset_testing::ReadWholeFile;

class MmsRelayPair : public ::testing::Test, protected handset_testing::TwoHandsets {
 protected:
  MmsRelayPair() : TwoHandsets("e2e-mms-relay") {}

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
};

bool Exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// The "push ... tpdu=HEX" words of the relay's log, in order.
std::vector<std::string> PushedTpdus(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" tpdu=");
    if (line.find(" push notification") == std::string::npos || at == std::string::npos) continue;
    out.push_back(line.substr(at + 6, line.find(' ', at + 6) - at - 6));
  }
  return out;
}

// The first line of `log` holding `what`, or "".
std::string LineWith(const std::string& log, const std::string& what) {
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(what) != std::string::npos) return line;
  }
  return "";
}

// The pixels of the status bar's MMS message indicator slot in a shot.
std::vector<uint16_t> IndicatorSlot(const std::string& png) {
  constexpr int kSlotX = 36, kSlotY = 2, kSlotW = 13, kSlotH = 14;
  plat::png::Picture565 p;
  std::string err;
  EXPECT_TRUE(plat::png::ReadRgb565(png, &p, &err)) << png << ": " << err;
  std::vector<uint16_t> out;
  for (int y = kSlotY; y < kSlotY + kSlotH && y < p.height; ++y)
    for (int x = kSlotX; x < kSlotX + kSlotW && x < p.width; ++x) out.push_back(p.pixels[y * p.width + x]);
  return out;
}

TEST_F(MmsRelayPair, ARelayedNotificationReachesTheOtherLineAsWapPush) {
  ASSERT_TRUE(dir_.ok());
  std::ofstream(Scenario()) << "";
  handset_testing::Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  handset_testing::Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  for (auto* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  std::ofstream(a.dir + "/script") << "wait smsc line ext=4711\n"
                                      "wait smsc line ext=4712\n"
                                      "wait smsc receive_rsp from=4712\n"
                                      "sleep 1\n";
  std::ofstream(b.dir + "/script") << "wait smsc line ext=4712\n"
                                      "wait smsc deliver to=4712\n"
                                      "sleep 2\n"
                                      "sms_ack\n"
                                      "wait smsc receive_rsp from=4712 result=0\n"
                                      "sleep 1\n";
  handset_testing::RunResult ra, client;
  std::thread ta([&] { ra = handset_testing::RunProgram(Args(a, false, "password", {"--mms-relay"}), a.dir); });
  handset_testing::WaitSimulatorReady(State());
  // The relay's client sends once B's line is up.
  std::thread tc([&] {
    for (int i = 0; i < 900 && !Has(SimLog(), "smsc line ext=4712"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string url = ReadWholeFile(State() + "/mms-relay.url");
    if (!url.empty() && url.back() == '\n') url.pop_back();
    client = handset_testing::RunProgram({"/usr/bin/python3", HANDSET_TOP "/tools/mms_relay/mms_relay", "send", url,
                                          "--from", "4711", "--to", "4712", "--subject", "relayed", "--text", "Hi"},
                                         dir_.path());
  });
  const handset_testing::RunResult rb = handset_testing::RunProgram(Args(b, true), b.dir);
  tc.join();
  ta.join();
  a.Finish(ra);
  b.Finish(rb);
  const std::string log = SimLog(), relayLog = ReadWholeFile(State() + "/mms-relay.log");
  const std::string context = "A:\n" + a.out + "\nB:\n" + b.out + "\nsimulator:\n" + log + "\nrelay:\n" + relayLog +
                              "\nclient:\n" + client.out + client.err;
  ASSERT_EQ(a.status, 0) << context;
  ASSERT_EQ(b.status, 0) << context;
  EXPECT_TRUE(Has(client.out, "response-status\t128")) << context;
  // Both profiles name the relay: the URL item, then NUL.
  std::string url = ReadWholeFile(State() + "/mms-relay.url");
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  url.pop_back();
  for (const auto* h : {&a, &b})
    EXPECT_NE(ReadWholeFile(h->root() + "/data/eep/WAP_ENCRYPTED_DATA").find(url + std::string(1, '\0')),
              std::string::npos)
        << h->extension;
  // Each DELIVER the relay made reaches B's line byte for byte.
  const std::vector<std::string> pushed = PushedTpdus(relayLog);
  ASSERT_FALSE(pushed.empty()) << context;
  for (const std::string& t : pushed) EXPECT_TRUE(Has(log, "smsc deliver to=4712 tpdu=" + t)) << t << "\n" << context;
  EXPECT_TRUE(Has(log, "smsc receive_rsp from=4712 result=0")) << context;
  EXPECT_TRUE(Has(relayLog, "token=4 chars")) << context;
  // tshark: a WAP push on port 2948 carrying the m-notification-ind.
  const std::string fields = handset_testing::RunTool(
      dir_.path(), {"tshark", "-r", State() + "/mms-relay-sms.pcap", "-T", "fields", "-e", "gsm_sms.destination_port",
                    "-e", "wsp.pdu_type", "-e", "mmse.message_type", "-e", "mmse.subject"});
  EXPECT_TRUE(Has(fields, "2948\t0x06\t0x82\trelayed")) << fields;
}

// Both handsets booted with their cards: the relay's notification reaches
// B's push handler through its supervisor, and B's MMS engine fetches the
// message into its inbox and answers the relay itself.
TEST_F(MmsRelayPair, TheOtherHandsetFetchesARelayedMessageAndAnswersIt) {
  ASSERT_TRUE(dir_.ok());
  const std::string card = Card();
  std::ofstream(Scenario()) << "";
  handset_testing::Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  handset_testing::Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  for (auto* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  // B retrieves a notified message at once (its receive setting's mode 1).
  ASSERT_EQ(mkdir(b.root().c_str(), 0700), 0);
  ASSERT_EQ(handset_testing::RunProgram(
                {HANDSET_BUILD "/bin/eep_write", "--root", b.root(), "--block", "0x0F5B:0=01"}, dir_.path())
                .status,
            0);
  const std::string relayLogPath = State() + "/mms-relay.log";
  std::ofstream(a.dir + "/script") << "wait smsc line ext=4711\n"
                                      "wait smsc line ext=4712\n"
                                      "wait-in " + relayLogPath + " answered type=131\n"
                                      "sleep 1\n";
  std::ofstream(b.dir + "/script") << "wait smsc line ext=4712\n"
                                      "board screenshot " + b.dir + "/ready.png 1\n"
                                      "wait smsc deliver to=4712\n"
                                      "wait-in " + relayLogPath + " answered type=131\n"
                                      "sleep 1\n";
  handset_testing::RunResult ra, client;
  std::thread ta([&] {
    ra = handset_testing::RunProgram(Args(a, false, "password", {"--sim-card", card, "--mms-relay"}), a.dir);
  });
  handset_testing::WaitSimulatorReady(State());
  std::thread tc([&] {
    for (int i = 0; i < 900 && !Exists(b.dir + "/ready.png"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string url = ReadWholeFile(State() + "/mms-relay.url");
    if (!url.empty() && url.back() == '\n') url.pop_back();
    client = handset_testing::RunProgram({"/usr/bin/python3", HANDSET_TOP "/tools/mms_relay/mms_relay", "send", url,
                                          "--from", "4711", "--to", "4712", "--subject", "fetched", "--text",
                                          "Hello from the relay"},
                                         dir_.path());
  });
  const handset_testing::RunResult rb = handset_testing::RunProgram(Args(b, true, "password", {"--sim-card", card}), b.dir);
  tc.join();
  ta.join();
  a.Finish(ra);
  b.Finish(rb);
  const std::string log = SimLog(), relayLog = ReadWholeFile(relayLogPath);
  const std::string context = "A:\n" + a.out + "\nB:\n" + b.out + "\nsimulator:\n" + log + "\nrelay:\n" + relayLog +
                              "\nclient:\n" + client.out + client.err;
  ASSERT_EQ(a.status, 0) << context;
  ASSERT_EQ(b.status, 0) << context;
  EXPECT_TRUE(Has(client.out, "response-status\t128")) << context;
  // B's supervisor acknowledged the push, the debug shell never.
  EXPECT_TRUE(Has(log, "smsc receive_rsp from=4712 result=0")) << context;
  EXPECT_FALSE(Has(b.out, "sms_ack")) << context;
  // B fetched the message and answered it as retrieved.
  EXPECT_TRUE(Has(relayLog, "retrieve id=1 recipient=0")) << context;
  EXPECT_TRUE(Has(relayLog, "answered type=131 tid=T1.0 status=129")) << context;
  // tshark: the relay's m-retrieve-conf and B's m-notifyresp-ind.
  const std::string fields = handset_testing::RunTool(
      dir_.path(), {"tshark", "-r", State() + "/mms-relay.pcap", "-Y", "mmse", "-T", "fields", "-E", "separator=|",
                    "-e", "mmse.message_type", "-e", "mmse.transaction_id", "-e", "mmse.status", "-e",
                    "mmse.subject"});
  EXPECT_TRUE(Has(fields, "0x84|T1.0||fetched")) << fields;
  EXPECT_TRUE(Has(fields, "0x83|T1.0|0x81|")) << fields;
  const std::string expert = handset_testing::RunTool(
      dir_.path(), {"tshark", "-r", State() + "/mms-relay.pcap", "-Y", "_ws.malformed || _ws.expert.severity >= error"});
  EXPECT_EQ(expert, "") << expert;
  // The message's body is in B's inbox.
  bool stored = false;
  const std::string inbox = b.root() + "/data/mms/inbox";
  if (DIR* d = opendir(inbox.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      if (Has(ReadWholeFile(inbox + "/" + e->d_name), "Hello from the relay")) stored = true;
    }
    closedir(d);
  }
  EXPECT_TRUE(stored) << inbox << "\n" << context;
  // B's engine started after its card was read, and B's GET of the message
  // carried its token (the relay logs only the token's length).
  EXPECT_TRUE(Has(b.out, "MMS: the engine started with 0")) << context;
  const std::string get = LineWith(relayLog, "http GET target=");
  EXPECT_FALSE(get.empty()) << context;
  EXPECT_TRUE(Has(get, " chars ")) << get;

  // B boots again alone with its card: its engine starts, finds the message
  // unread in the inbox, and the status bar shows the message indicator
  // where the first boot showed none.
  std::ofstream(b.dir + "/script") << "wait smsc line ext=4712\n"
                                      "sleep 3\n"
                                      "board screenshot " + b.dir + "/reboot.png 1\n";
  const handset_testing::RunResult again = handset_testing::RunProgram(
      handset_testing::RunHandsetArgs(b.dir, b.address, b.extension, "password", dir_.path() + "/state-again", false,
                                      Scenario(), {"--sim-card", card}),
      b.dir);
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_TRUE(Has(again.out + again.err, "MMS: the engine started with 0")) << again.out << again.err;
  const std::vector<uint16_t> before = IndicatorSlot(b.dir + "/ready.png");
  const std::vector<uint16_t> after = IndicatorSlot(b.dir + "/reboot.png");
  ASSERT_FALSE(before.empty());
  EXPECT_NE(after, before) << "no unread-message indicator after the reboot";
}

// Two booted handsets with their cards and the relay; `send` runs once B's
// line is up and its first screen is drawn. B's receive mode is written
// before boot when `at_once` (retrieve at once); else it defers. Both end
// once the relay logs B's answer.
struct PairRun {
  handset_testing::RunResult a, b, sender;
  std::string log, relayLog, context;
};

class MmsRelayCards : public MmsRelayPair {
 protected:
  // `b_after` runs on B once it has answered the relay, before it ends;
  // A (the relay's host) then stays up until B has fetched.
  PairRun Run(bool at_once, const std::function<handset_testing::RunResult(const std::string& url)>& send,
              const std::string& b_after = "") {
    PairRun r;
    const std::string card = Card();
    std::ofstream(Scenario()) << "";
    a_ = handset_testing::Handset{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
    b_ = handset_testing::Handset{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
    for (auto* h : {&a_, &b_}) EXPECT_EQ(mkdir(h->dir.c_str(), 0700), 0);
    EXPECT_EQ(mkdir(b_.root().c_str(), 0700), 0);
    if (at_once) {
      EXPECT_EQ(handset_testing::RunProgram(
                    {HANDSET_BUILD "/bin/eep_write", "--root", b_.root(), "--block", "0x0F5B:0=01"}, dir_.path())
                    .status,
                0);
    }
    const std::string relayLogPath = State() + "/mms-relay.log";
    std::ofstream(a_.dir + "/script") << "wait smsc line ext=4711\n"
                                         "wait smsc line ext=4712\n"
                                         "wait-in " + relayLogPath + " answered type=131\n"
                                         "sleep 1\n" +
                                         (b_after.empty() ? "" : "wait-in " + relayLogPath + " retrieve id=1\nsleep 12\n");
    std::ofstream(b_.dir + "/script") << "wait smsc line ext=4712\n"
                                         "board screenshot " + b_.dir + "/ready.png 1\n"
                                         "wait smsc deliver to=4712\n"
                                         "wait-in " + relayLogPath + " answered type=131\n"
                                         "sleep 1\n" + b_after;
    std::thread ta([&] {
      r.a = handset_testing::RunProgram(Args(a_, false, "password", {"--sim-card", card, "--mms-relay"}), a_.dir);
    });
    handset_testing::WaitSimulatorReady(State());
    std::thread tc([&] {
      for (int i = 0; i < 900 && !Exists(b_.dir + "/ready.png"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::string url = ReadWholeFile(State() + "/mms-relay.url");
      if (!url.empty() && url.back() == '\n') url.pop_back();
      r.sender = send(url);
    });
    r.b = handset_testing::RunProgram(Args(b_, true, "password", {"--sim-card", card}), b_.dir);
    tc.join();
    ta.join();
    a_.Finish(r.a);
    b_.Finish(r.b);
    r.log = SimLog();
    r.relayLog = ReadWholeFile(relayLogPath);
    r.context = "A:\n" + a_.out + "\nB:\n" + b_.out + "\nsimulator:\n" + r.log + "\nrelay:\n" + r.relayLog +
                "\nsender:\n" + r.sender.out + r.sender.err;
    return r;
  }
  // The relay's capture of MM1 as "type|tid|status|response status|subject" rows.
  std::string Mm1Fields() {
    return handset_testing::RunTool(
        dir_.path(), {"tshark", "-r", State() + "/mms-relay.pcap", "-Y", "mmse", "-T", "fields", "-E", "separator=|",
                      "-e", "mmse.message_type", "-e", "mmse.transaction_id", "-e", "mmse.status", "-e",
                      "mmse.response_status", "-e", "mmse.subject"});
  }
  std::string Malformed() {
    return handset_testing::RunTool(
        dir_.path(), {"tshark", "-r", State() + "/mms-relay.pcap", "-Y", "_ws.malformed || _ws.expert.severity >= error"});
  }
  bool InboxHas(const std::string& text) {
    const std::string inbox = b_.root() + "/data/mms/inbox";
    bool found = false;
    if (DIR* d = opendir(inbox.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.' && Has(ReadWholeFile(inbox + "/" + e->d_name), text)) found = true;
      }
      closedir(d);
    }
    return found;
  }

  handset_testing::Handset a_, b_;
};

// The engine's test harness sends from 4711 to B's extension through the
// booted pair's relay: M-Send.conf marks the outbox entry sent, and the
// notification reaches B, which fetches the message and answers 129.
TEST_F(MmsRelayCards, AMessageTheHarnessSendsReachesTheOtherHandset) {
  ASSERT_TRUE(dir_.ok());
  const PairRun r = Run(true, [this](const std::string& url) {
    return handset_testing::RunProgram(
        {"/usr/bin/env", "HANDSET_MMS_RELAY_URL=" + url, "HANDSET_MMS_SEND_TO=4712",
         "HANDSET_MMS_SEND_SUBJECT=harness", HANDSET_BUILD "/bin/test_mms_relay_road",
         "--gtest_also_run_disabled_tests", "--gtest_filter=RelayRoad.DISABLED_TheHarnessSendsToTheNamedRelay"},
        dir_.path());
  });
  ASSERT_EQ(r.a.status, 0) << r.context;
  ASSERT_EQ(r.b.status, 0) << r.context;
  // The harness's own checks: confirmed (128) and marked sent.
  EXPECT_EQ(r.sender.status, 0) << r.context;
  EXPECT_TRUE(Has(r.sender.out, "harness: sent m")) << r.context;
  EXPECT_FALSE(Has(r.sender.out, "SKIPPED")) << r.context;
  EXPECT_TRUE(Has(r.relayLog, "send accepted id=1 tid=4660 from=4711/TYPE=PLMN to=4712/TYPE=PLMN")) << r.context;
  EXPECT_TRUE(Has(r.relayLog, "retrieve id=1 recipient=0")) << r.context;
  EXPECT_TRUE(Has(r.relayLog, "answered type=131 tid=T1.0 status=129")) << r.context;
  const std::string fields = Mm1Fields();
  EXPECT_TRUE(Has(fields, "0x80|4660|||harness")) << fields;
  EXPECT_TRUE(Has(fields, "0x81|4660||0x80|")) << fields;
  EXPECT_TRUE(Has(fields, "0x84|T1.0|||harness")) << fields;
  EXPECT_TRUE(Has(fields, "0x83|T1.0|0x81||")) << fields;
  EXPECT_EQ(Malformed(), "");
  EXPECT_TRUE(InboxHas("Sent by the engine")) << r.context;
}

// B's default receive mode defers: the notification is answered 131
// (deferred) and nothing is fetched.
TEST_F(MmsRelayCards, ADeferredNotificationIsAnsweredWithoutAFetch) {
  ASSERT_TRUE(dir_.ok());
  const PairRun r = Run(false, [this](const std::string& url) {
    return handset_testing::RunProgram({"/usr/bin/python3", HANDSET_TOP "/tools/mms_relay/mms_relay", "send", url,
                                        "--from", "4711", "--to", "4712", "--subject", "later", "--text",
                                        "Fetch me later"},
                                       dir_.path());
  });
  ASSERT_EQ(r.a.status, 0) << r.context;
  ASSERT_EQ(r.b.status, 0) << r.context;
  EXPECT_TRUE(Has(r.sender.out, "response-status\t128")) << r.context;
  EXPECT_TRUE(Has(r.log, "smsc receive_rsp from=4712 result=0")) << r.context;
  EXPECT_TRUE(Has(r.relayLog, "answered type=131 tid=T1.0 status=131")) << r.context;
  EXPECT_FALSE(Has(r.relayLog, "retrieve id=1")) << r.context;
  EXPECT_TRUE(LineWith(r.relayLog, "http GET target=").empty()) << r.context;
  const std::string fields = Mm1Fields();
  EXPECT_TRUE(Has(fields, "0x83|T1.0|0x83||")) << fields;
  EXPECT_FALSE(Has(fields, "0x84|")) << fields;
  EXPECT_EQ(Malformed(), "");
  EXPECT_FALSE(InboxHas("Fetch me later")) << r.context;
}

// In deferred mode B keeps the notification: the idle screen's right soft
// key opens the inbox, the message opens as its notification, and its
// options retrieve it from the relay into the inbox.
TEST_F(MmsRelayCards, TheDeferredMessageIsOpenedFromTheIdleScreenAndRetrieved) {
  ASSERT_TRUE(dir_.ok());
  namespace keys = handset_testing::board_keys;
  const std::string shots = dir_.path() + "/b";
  const std::string relayLogPath = State() + "/mms-relay.log";
  const std::string after = "mccprint\n"
                            "sleep 2\n"
                            "board screenshot " + shots + "/idle.png 1\n"
                            "board key press " + std::string(keys::kEnd) + "\n"
                            "sleep 3\n"
                            "board screenshot " + shots + "/inbox.png 1\n"
                            "board key press " + std::string(keys::kSelect) + "\n"
                            "sleep 2\n"
                            "board screenshot " + shots + "/notification.png 1\n"
                            "board key press " + std::string(keys::kSelect) + "\n"
                            "sleep 1\n"
                            "board screenshot " + shots + "/options.png 1\n"
                            "board key press " + std::string(keys::kSelect) + "\n"
                            "wait-in " + relayLogPath + " retrieve id=1\n"
                            "sleep 6\n"
                            "board screenshot " + shots + "/fetched.png 1\n"
                            "wait-in " + shots + "/stdout MCC_SEQ : [mcc_mms_menu_msgbox_preview_scroll]\n"
                            "sleep 1\n"
                            "board screenshot " + shots + "/played.png 1\n"
                            "sleep 1\n";
  const PairRun r = Run(
      false,
      [this](const std::string& url) {
        return handset_testing::RunProgram({"/usr/bin/python3", HANDSET_TOP "/tools/mms_relay/mms_relay", "send", url,
                                            "--from", "4711", "--to", "4712", "--subject", "later", "--text",
                                            "Fetch me later"},
                                           dir_.path());
      },
      after);
  ASSERT_EQ(r.a.status, 0) << r.context;
  ASSERT_EQ(r.b.status, 0) << r.context;
  EXPECT_TRUE(Has(r.relayLog, "answered type=131 tid=T1.0 status=131")) << r.context;
  EXPECT_TRUE(Has(r.relayLog, "retrieve id=1")) << r.context;
  EXPECT_TRUE(InboxHas("Fetch me later")) << r.context;
  for (const char* shot : {"idle", "inbox", "notification", "options", "fetched"})
    EXPECT_TRUE(Exists(shots + "/" + shot + ".png")) << shot;
  EXPECT_EQ(Malformed(), "");
  // The retrieved message plays at once: its slide's text. The right soft
  // key's place is left out: the page and the script draw it in turn.
  plat::png::Picture565 played;
  std::string err;
  ASSERT_TRUE(plat::png::ReadRgb565(shots + "/played.png", &played, &err)) << err << "\n" << r.context;
  look_testing::ExpectGoldenPicture("e2e_mms_relay_played", played, dir_.path(), {{90, 110, 38, 18}});
}

// iMelody text (the MELODY line) to the keys it sounds, in order: c d e f g
// a b are notes 1 3 5 6 8 10 12, "#" raises and "&" lowers by one, "*N"
// sets the octave (4 at the start), a digit ends a note; the key is
// note + 12 x octave + 11, so c of octave 4 is middle C (60).
std::vector<int> MelodyKeys(const std::string& melody) {
  const std::string names = "c d ef g a b";
  std::vector<int> keys;
  int octave = 4, note = 0;
  for (size_t i = 0; i < melody.size(); ++i) {
    const char c = melody[i];
    const size_t n = names.find(c);
    if (c == '*' && i + 1 < melody.size()) {
      octave = melody[++i] - '0';
    } else if ((c == '#' || c == '&') && i + 1 < melody.size()) {
      note = static_cast<int>(names.find(melody[++i])) + 1 + (c == '#' ? 1 : -1);
    } else if (c == 'r') {
      note = 0;
    } else if (n != std::string::npos && c != ' ') {
      note = static_cast<int>(n) + 1;
    } else if (c >= '0' && c <= '5') {
      if (note != 0) keys.push_back(note + 12 * octave + 11);
    }
  }
  return keys;
}

// The power at `hz` of a window of 8 kHz samples (Goertzel).
double PowerAt(const std::vector<double>& w, double hz) {
  constexpr double kPi = 3.14159265358979323846;
  const double c = 2 * std::cos(2 * kPi * hz / 8000);
  double s1 = 0, s2 = 0;
  for (double v : w) {
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The keys heard in a recording, in order, a key once where it repeats:
// sox turns it into 8 kHz mono samples; each 100 ms window (50 ms apart)
// that is not silent is given the key nearest to its strongest frequency
// between 200 and 2100 Hz (1 Hz steps), taken an octave down while the
// octave below holds a fifth of its power or more (the earpiece's path
// weakens a low note below its first overtone); a key must hold two
// windows in a row to count.
std::vector<int> HeardKeys(const std::string& wav, const std::string& dir) {
  const std::string raw = wav + ".raw";
  const handset_testing::RunResult r = handset_testing::RunProgram(
      {"sox", wav, "-t", "raw", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", raw}, dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string bytes = ReadWholeFile(raw);
  std::vector<double> x(bytes.size() / 2);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  constexpr size_t kWindow = 800, kHop = 400;
  constexpr double kPi = 3.14159265358979323846;
  std::vector<int> perWindow;
  for (size_t at = 0; at + kWindow <= x.size(); at += kHop) {
    std::vector<double> w(kWindow);
    double energy = 0;
    for (size_t i = 0; i < kWindow; ++i) {
      energy += x[at + i] * x[at + i];
      w[i] = x[at + i] * (0.5 - 0.5 * std::cos(2 * kPi * i / (kWindow - 1)));
    }
    if (std::sqrt(energy / kWindow) < 8) {
      perWindow.push_back(0);
      continue;
    }
    double best = 0, bestHz = 0;
    for (double hz = 200; hz <= 2100; hz += 1) {
      const double p = PowerAt(w, hz);
      if (p > best) best = p, bestHz = hz;
    }
    while (bestHz / 2 >= 100) {
      double below = 0, belowHz = 0;
      for (double hz = bestHz / 2 * 0.98; hz <= bestHz / 2 * 1.02; hz += 0.5) {
        const double p = PowerAt(w, hz);
        if (p > below) below = p, belowHz = hz;
      }
      if (below < best / 5) break;
      best = below;
      bestHz = belowHz;
    }
    perWindow.push_back(static_cast<int>(std::lround(69 + 12 * std::log2(bestHz / 440))));
  }
  std::vector<int> keys;
  for (size_t i = 0; i + 1 < perWindow.size(); ++i) {
    const int k = perWindow[i];
    if (k != 0 && perWindow[i + 1] == k && (keys.empty() || keys.back() != k)) keys.push_back(k);
  }
  return keys;
}

std::string Joined(const std::vector<int>& v) {
  std::string s;
  for (int k : v) s += (s.empty() ? "" : " ") + std::to_string(k);
  return s;
}

// The whole road on two booted handsets with their cards: A (delivery
// reports on) composes with the keys a message of a picture from the MMS
// pictures, the sound "Funky.imy" and a typed text, enters B's number and
// sends it through the relay; B (manual retrieval, the melody alert)
// sounds the alert, shows the indicator, opens the notification, retrieves
// the message and plays it; A gets the delivery report.
class MmsRelayRoad : public MmsRelayPair {
 protected:
  MmsRelayRoad() : shots_(dir_.path() + "/shots") {}
  // `keys` pressed on A, half a second apart, then the screen `script`
  // opens waited for.
  void A(std::initializer_list<const char*> keys, const std::string& script, const char* pause = "0.5") {
    for (const char* k : keys) a_script_ += std::string("board key press ") + k + "\nsleep " + pause + "\n";
    if (!script.empty()) a_script_ += "wait-in " + a_.dir + "/stdout MCC_SEQ : [" + script + "]\nsleep 1\n";
  }
  void Shot(std::string* script, const std::string& name) {
    *script += "board screenshot " + shots_ + "/" + name + ".png 1\n";
  }
  void RecordStart(std::string* script) { *script += "board record start\nboard record --loudspeaker start\n"; }
  void RecordStop(std::string* script, const std::string& name) {
    *script += "board record stop " + shots_ + "/" + name + "_earpiece.wav\n"
               "board record --loudspeaker stop " + shots_ + "/" + name + "_loudspeaker.wav\n";
  }
  // The louder of a recording's two outputs.
  std::string Louder(const std::string& name) {
    const std::string e = shots_ + "/" + name + "_earpiece.wav", l = shots_ + "/" + name + "_loudspeaker.wav";
    return ring_testing::Measure(e, dir_.path()).rms_db >= ring_testing::Measure(l, dir_.path()).rms_db ? e : l;
  }
  plat::png::Picture565 Picture(const std::string& name) {
    plat::png::Picture565 p;
    std::string err;
    EXPECT_TRUE(plat::png::ReadRgb565(shots_ + "/" + name + ".png", &p, &err)) << name << ": " << err;
    return p;
  }

  const std::string shots_;
  handset_testing::Handset a_, b_;
  std::string a_script_;
};

TEST_F(MmsRelayRoad, AComposedMessageIsSentRetrievedByHandAndPlayedOnTheOtherHandset) {
  namespace keys = handset_testing::board_keys;
  constexpr const char* kRightSoft = "f16";
  ASSERT_TRUE(dir_.ok());
  ASSERT_EQ(mkdir(shots_.c_str(), 0700), 0);
  const std::string card = Card();
  std::ofstream(Scenario()) << "";
  a_ = handset_testing::Handset{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  b_ = handset_testing::Handset{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  for (auto* h : {&a_, &b_}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  ASSERT_TRUE(mms_testing::PutMedia(a_.root()));
  ASSERT_EQ(mkdir(b_.root().c_str(), 0700), 0);
  // A asks for delivery reports; B's alert is the melody.
  for (const auto& [root, block] : {std::pair{a_.root(), "0x0F5A:3=01"}, std::pair{b_.root(), "0x0F59:1=01"}}) {
    ASSERT_EQ(handset_testing::RunProgram({HANDSET_BUILD "/bin/eep_write", "--root", root, "--block", block},
                                          dir_.path())
                  .status,
              0);
  }
  const std::string relayLogPath = State() + "/mms-relay.log";
  const std::string bOut = b_.dir + "/stdout";

  a_script_ = "wait smsc line ext=4711\nwait smsc line ext=4712\n"
              "wait-in " + shots_ + "/b_ready.png PNG\nmccprint\nsleep 1\n";
  A({keys::kLeftSoft}, "mcc_lk_main_menu");
  A({keys::kDown, keys::kDown, keys::kSelect}, "mcc_sms_menu");
  A({keys::kUp, keys::kSelect}, "mcc_mms_main_menu");
  A({keys::kSelect}, "mcc_mms_menu_write_picture_thumb_check");
  A({keys::kDown, keys::kSelect}, "mcc_mms_menu_write_picture_folder_select");
  A({keys::kSelect}, "mcc_mms_menu_write_picture_thumb_list");
  A({keys::kSelect}, "mcc_mms_menu_write_picture_preview");
  A({keys::kSelect}, "mcc_mms_menu_write_picture_thumb_get_error");
  A({keys::kDown, keys::kSelect}, "mcc_mms_menu_write_sound_folder_select");
  A({keys::kDown, keys::kDown, keys::kSelect}, "mcc_mms_menu_write_sound_mmssound_list");
  A({keys::kSelect}, "mcc_mms_menu_write_sound_overwrite_report");
  A({keys::kDown, keys::kSelect}, "mcc_mms_menu_write_message_ed_mms_message");
  A({"4"}, "", "2");
  A({keys::kSelect}, "mcc_mms_menu_write_message_options");
  A({keys::kSelect}, "mcc_mms_menu_write_set_message_data");
  a_script_ += "sleep 3\n";
  A({kRightSoft}, "mcc_mms_menu_write_option");
  A({keys::kDown, keys::kSelect}, "mcc_mms_menu_write_send_recipients_init");
  A({keys::kSelect}, "mcc_mms_menu_write_send_recipients_empty_options");
  A({keys::kSelect}, "mcc_mms_menu_write_send_recipients_get_data");
  A({"4", "7", "1", "2", keys::kSelect}, "mcc_mms_menu_write_send_recipients_set_data");
  A({kRightSoft}, "mcc_mms_menu_write_send_recipients_send_rsp", "0.2");
  a_script_ += "sleep 3\n";  // "Message sent", then "Save message?"
  A({keys::kLeftSoft}, "mcc_mms_menu_write_send_recipients_send_into_outbox");
  a_script_ += "sleep 3\n";
  Shot(&a_script_, "a_outbox");
  // B's acknowledgement brings A the delivery report.
  a_script_ += "wait-in " + relayLogPath + " push delivery\n"
               "wait-in " + a_.dir + "/stdout MCC_SEQ : [mcc_mms_delivery_report]\nsleep 2\n";
  Shot(&a_script_, "a_delivery_report");
  a_script_ += "wait-in " + bOut + " MCC_SEQ : [mcc_mms_menu_msgbox_preview_scroll]\nsleep 12\n";

  std::string b = "wait smsc line ext=4712\nmccprint\nsleep 2\n";
  Shot(&b, "b_ready");
  // Each wait ends within a minute: B follows A's road.
  const std::string aOut = a_.dir + "/stdout";
  for (const char* script : {"mcc_mms_menu_write_picture_preview", "mcc_mms_menu_write_message_ed_mms_message",
                             "mcc_mms_menu_write_send_recipients_get_data", "mcc_mms_menu_write_send_recipients_send"})
    b += "wait-in " + aOut + " MCC_SEQ : [" + std::string(script) + "]\n";
  b += "wait smsc deliver to=4712\n";
  RecordStart(&b);
  b += "wait-in " + relayLogPath + " answered type=131\nsleep 3\n";
  RecordStop(&b, "b_alert");
  Shot(&b, "b_notified");
  // A's outbox is shot before B's retrieval brings A the delivery report.
  b += "wait-in " + shots_ + "/a_outbox.png PNG\n";
  b += "board key press " + std::string(keys::kEnd) + "\nwait-in " + bOut +
       " MCC_SEQ : [mcc_mms_menu_msgbox_list]\nsleep 1\n";
  Shot(&b, "b_inbox");
  b += "board key press " + std::string(keys::kSelect) + "\nwait-in " + bOut +
       " MCC_SEQ : [mcc_mms_menu_msgbox_inbox_notification]\nsleep 1\n";
  Shot(&b, "b_notification");
  b += "board key press " + std::string(keys::kSelect) + "\nwait-in " + bOut +
       " MCC_SEQ : [mcc_mms_menu_msgbox_inbox_notification_option]\nsleep 1\n";
  Shot(&b, "b_options");
  RecordStart(&b);
  b += "board key press " + std::string(keys::kSelect) + "\nwait-in " + relayLogPath + " retrieve id=1\n" +
       "wait-in " + bOut + " MCC_SEQ : [mcc_mms_menu_msgbox_preview_scroll]\nsleep 1\n";
  Shot(&b, "b_played");
  b += "sleep 5\n";
  RecordStop(&b, "b_slide");
  std::ofstream(a_.dir + "/script") << a_script_;
  std::ofstream(b_.dir + "/script") << b;

  handset_testing::RunResult ra;
  std::thread ta([&] {
    ra = handset_testing::RunProgram(Args(a_, false, "password", {"--sim-card", card, "--mms-relay"}), a_.dir);
  });
  handset_testing::WaitSimulatorReady(State());
  const handset_testing::RunResult rb =
      handset_testing::RunProgram(Args(b_, true, "password", {"--sim-card", card}), b_.dir);
  ta.join();
  a_.Finish(ra);
  b_.Finish(rb);
  const std::string relayLog = ReadWholeFile(relayLogPath);
  const std::string context = "A:\n" + a_.out + "\nB:\n" + b_.out + "\nrelay:\n" + relayLog;
  ASSERT_EQ(a_.status, 0) << context;
  ASSERT_EQ(b_.status, 0) << context;

  // The relay took A's message for B with a delivery report asked for,
  // B deferred it, fetched it by hand and acknowledged it, and the report
  // went back to A.
  EXPECT_TRUE(Has(relayLog, "send accepted id=1")) << context;
  EXPECT_TRUE(Has(LineWith(relayLog, "send accepted id=1"), "to=4712 report=1")) << context;
  EXPECT_TRUE(Has(relayLog, "answered type=131 tid=T1.0 status=131")) << context;
  EXPECT_TRUE(Has(relayLog, "retrieve id=1 recipient=0")) << context;
  EXPECT_TRUE(Has(relayLog, "answered type=133 tid=T1.0 status=129")) << context;
  EXPECT_TRUE(Has(relayLog, "push delivery message-id=m0001 status=129 to=4711")) << context;
  // Every MM1 PDU of the road read clean by tshark's mmse: the HTTP ones
  // in the relay's capture, the two pushed ones in its SMS capture.
  const std::string fields = handset_testing::RunTool(
      dir_.path(), {"tshark", "-r", State() + "/mms-relay.pcap", "-Y", "mmse", "-T", "fields", "-E", "separator=|",
                    "-e", "mmse.message_type", "-e", "mmse.to", "-e", "wsp.header.content_type"});
  EXPECT_TRUE(Has(fields, "0x80|4712|application/vnd.wap.multipart.related,application/smil,image/png,text/plain,"
                          "text/x-imelody\n"))
      << fields;
  for (const char* type : {"0x81|", "0x83|", "0x84|", "0x85|"}) EXPECT_TRUE(Has(fields, type)) << type << fields;
  const std::string pushed = handset_testing::RunTool(
      dir_.path(), {"tshark", "-r", State() + "/mms-relay-sms.pcap", "-Y", "mmse", "-T", "fields", "-E",
                    "separator=|", "-e", "gsm_sms.destination_port", "-e", "mmse.message_type"});
  EXPECT_TRUE(Has(pushed, "2948|0x82")) << pushed;
  EXPECT_TRUE(Has(pushed, "2948|0x86")) << pushed;
  for (const char* pcap : {"/mms-relay.pcap", "/mms-relay-sms.pcap"}) {
    const std::string expert = handset_testing::RunTool(
        dir_.path(), {"tshark", "-r", State() + pcap, "-Y", "_ws.malformed || _ws.expert.severity >= error"});
    EXPECT_EQ(expert, "") << pcap << "\n" << expert;
  }

  // B: the alert heard, the indicator on where the first screen had none.
  const std::vector<int> alert = HeardKeys(Louder("b_alert"), dir_.path());
  EXPECT_GE(alert.size(), 2u) << "alert: " << Joined(alert) << "\n" << context;
  EXPECT_NE(IndicatorSlot(shots_ + "/b_notified.png"), IndicatorSlot(shots_ + "/b_ready.png"))
      << "no MMS indicator after the notification";
  // The slide's sound: the keys of Funky.imy's melody, in order.
  const std::string imy = ReadWholeFile(HANDSET_TOP "/data/sounds/mms_melodies/Funky.imy");
  const std::string melody = LineWith(imy, "MELODY:").substr(7);
  const std::vector<int> want = MelodyKeys(melody);
  std::vector<int> distinct;
  for (int k : want)
    if (distinct.empty() || distinct.back() != k) distinct.push_back(k);
  ASSERT_EQ(Joined(distinct), "60 61 62 72 79") << melody;
  const std::vector<int> heard = HeardKeys(Louder("b_slide"), dir_.path());
  EXPECT_TRUE(Has(" " + Joined(heard) + " ", " " + Joined(distinct) + " ")) << "heard: " << Joined(heard);
  // The screens, looked at.
  for (const char* shot : {"b_notified", "b_inbox", "b_notification"})
    EXPECT_TRUE(Exists(shots_ + "/" + shot + ".png")) << shot;
  look_testing::ExpectGoldenPicture("e2e_mms_compose_outbox", Picture("a_outbox"), dir_.path());
  look_testing::ExpectGoldenPicture("e2e_mms_road_options", Picture("b_options"), dir_.path());
  look_testing::ExpectGoldenPicture("e2e_mms_road_played", Picture("b_played"), dir_.path(), {{90, 110, 38, 18}});
  look_testing::ExpectGoldenPicture("e2e_mms_road_delivery_report", Picture("a_delivery_report"), dir_.path());
}

}  // namespace
