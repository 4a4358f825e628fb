// The SIM-lock personalisation on a booted handset: settings seeded with
// eep_write, a card file in the board, traces turned on from the debug
// shell, then a card taken out and another put in (boardctl), so that the
// access supervisor initialises it again and the security process runs
// its SIM-lock step with its messages traced. After the run the stored
// settings section shows what was written. A control code is typed on the
// keypad into the idle screen's number editor; the test peer then posts
// the MMI's request to the editor process to verify the network control
// key (the debug shell's edp_activate 5), which sends the editor's text to
// the security process as the verification of category 64. A
// de-personalisation message comes from the message centre's control
// socket.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/eep/fmm/file_backend.h"
#include "handset_app/eep/image/catalogue.h"
#include "platform/fs/root_fs.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/support/board_keys.h"
#include "tests/support/sim_cards.h"
#include "tests/support/smsc_control.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"

namespace {

using handset_testing::Has;
using handset_testing::ReadWholeFile;
using Bytes = std::vector<uint8_t>;

// Settings section 8 (block 0x0800 stands for all of it): the SIM-lock
// configuration from offset 8, its lock table from 84; block 0x0804 (the
// security lock word at its byte 4) at 508, the network code block 0x0805
// at 520.
constexpr size_t kConfigAt = 8;
constexpr size_t kAutoLockAt = kConfigAt + 69;
constexpr size_t kLockTableAt = 84;
constexpr size_t kLockWordAt = 508 + 4;
constexpr size_t kNetworkCodeAt = 520;
constexpr size_t kNetworkEnabledAt = kConfigAt + 8 + 8;

// The configuration: no personalised SIM, the five categories in their own
// places with 3 tries (64 enabled when asked), the automatic-lock flags,
// no SCEN check, a free lock table.
std::string Config(uint8_t auto_lock, bool network_enabled) {
  Bytes c(8, 0);
  for (uint8_t i = 0; i < 5; ++i) {
    c.insert(c.end(), 8, 0);
    c.insert(c.end(), {static_cast<uint8_t>(i == 0 && network_enabled ? 1 : 0), i, 3, 3});
  }
  c.insert(c.end(), {0, auto_lock, 0, 0, 0, 0, 0, 0});
  c.insert(c.end(), 400, 0xFF);
  std::string hex;
  char two[3];
  for (uint8_t b : c) std::snprintf(two, sizeof two, "%02X", b), hex += two;
  return hex;
}

// The card of the board with EF ACC holding `acc` (its first byte's bit 7:
// access class 15).
std::string Card(const char* acc) {
  std::string card = handset_testing::WithProfileIdentity(handset_testing::kCardWithNames);
  const std::string line = "ef 6F78 parent=7F20 size=2 read=1 update=4 data=0001";
  const size_t at = card.find(line);
  if (at != std::string::npos) card.replace(at + line.size() - 4, 4, acc);
  return card;
}
const char kClass15[] = "8001";
// A message's trace line, as the receive trace prints it.
const char kTraced[] = "IPC> MSG\t : ";
const char kClass0[] = "0001";

class SimLockRun : public ::testing::Test {
 protected:
  std::string Root() const { return dir_.path() + "/root"; }
  std::string Out() const { return dir_.path() + "/out.txt"; }

  void Seed(const std::vector<std::string>& blocks) {
    ASSERT_TRUE(dir_.ok());
    std::vector<std::string> args = {HANDSET_BUILD "/bin/eep_write", "--root", Root()};
    for (const std::string& b : blocks) args.insert(args.end(), {"--block", b});
    const handset_testing::RunResult r = handset_testing::RunProgram(args, dir_.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  // A card file the board can take later, at /home/NAME of the handset.
  void Spare(const std::string& name, const std::string& card) {
    ASSERT_EQ(mkdir((Root() + "/home").c_str(), 0700) == 0 || errno == EEXIST, true);
    std::ofstream(Root() + "/home/" + name) << card;
  }
  // Traces on: what the MMI, ACC and SPE receive, SPE's own.
  static std::string TracesOn() { return "tracerxon MMI\ntracerxon ACC\ntracerxon SPE\nuiprint\nprinton SPE\n"; }
  // `code` typed into the idle screen's number editor, verified as the
  // network control key, and the editor closed.
  static std::string NetworkKey(const std::string& code) {
    std::string s;
    for (char c : code) s += std::string("board key press ") + c + "\n";
    return s + "edp_activate 5\nboard key press " + handset_testing::board_keys::kEnd + "\n";
  }
  std::string WaitOut(const std::string& text) const { return "wait-in " + Out() + " " + text + "\n"; }

  // Boots with `card`, runs `script` once registered, to its end; the
  // output in Out(), which the script's waits read.
  void Run(const std::string& card, const std::string& script) {
    std::ofstream(dir_.path() + "/card.txt") << card;
    std::ofstream(dir_.path() + "/script") << "wait ras send rcf\n" + script;
    const std::vector<std::string> handset = handset_testing::RunHandsetArgs(
        dir_.path(), e2e::TestAddress(2), "4711", "password", dir_.path() + "/state", false, "",
        {"--sim-card", dir_.path() + "/card.txt"});
    std::vector<std::string> args = {"sh", "-c", "out=$1; shift; exec \"$@\" >\"$out\" 2>&1", "sh", Out()};
    args.insert(args.end(), handset.begin(), handset.end());
    const handset_testing::RunResult r = handset_testing::RunProgram(args, dir_.path());
    out_ = ReadWholeFile(Out());
    status_ = r.status;
    section_ = Section(8);
  }
  // The stored image of section s after the run.
  Bytes Section(uint8_t s) const {
    std::string err;
    if (!plat::fs::SetRoot(Root(), &err)) {
      ADD_FAILURE() << err;
      return {};
    }
    eep::SectionOpenReport report{};
    eep::FileSectionBackend().open(&report);
    const uint8_t* image = eep::FileSectionBackend().read(s);
    Bytes bytes;
    if (image != nullptr) bytes.assign(image, image + eep::kSections[s].size);
    eep::FileSectionBackend().close();
    return bytes;
  }
  Bytes At(size_t at, size_t n) const {
    if (section_.size() < at + n) return {};
    return Bytes(section_.begin() + static_cast<long>(at), section_.begin() + static_cast<long>(at + n));
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  handset_testing::TempDir dir_{"e2e-simlock"};
  std::string out_;
  int status_ = -1;
  Bytes section_;
};

struct AutoLockCase {
  const char* name;
  const char* acc;  // EF ACC of the card put in
  bool locked;
};

class AutoLockRun : public SimLockRun, public ::testing::WithParamInterface<AutoLockCase> {};

// The handset boots with a card of access class 15, which the automatic
// lock (flag bit 4, EF ACC) leaves alone; the card put in after it is
// locked unless it is of access class 15 too.
TEST_P(AutoLockRun, TheFirstCardOfAnotherClassIsLocked) {
  const AutoLockCase& k = GetParam();
  Seed({"0x0800:8=" + Config(0x10, false)});
  Spare("card2.txt", Card(k.acc));
  Run(Card(kClass15), TracesOn() + "board sim remove\n" + WaitOut("APPI_ACC_SIM_CARD_OUT_IND") +
                          "board sim card file=/home/card2.txt\n" +
                          WaitOut(k.locked ? "APPI_SEC_AUTO_LOCK_IND" : "SPE - automatic lock conditions not met"));
  ASSERT_EQ(status_, 0) << out_;
  EXPECT_TRUE(Has(out_, "ACC group 15 : 0x" + std::string(k.acc[0] == '8' ? "80" : "0"))) << out_;
  EXPECT_EQ(Count(out_, kTraced + std::string("MMI      <- SPE      | APPI_SEC_AUTO_LOCK_IND")), k.locked ? 1u : 0u)
      << out_;
  ASSERT_EQ(section_.size(), 1004u);
  if (k.locked) {
    // Entry 0 holds the network of the SIM's identity (block 0x0F37, from
    // the card's EF IMSI 29 26 01 00 00 00 00 10, IMSI 262 10 0000000001):
    // the country word of bytes 0 and 1 (0x62F2), network code byte 2, the
    // subset byte 3 twice, IMSI bytes 4..7 each twice; no GID1 or GID2
    // read. The flags are spent.
    const Bytes entry = {0x62, 0xF2, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00,
                         0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x10, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(At(kLockTableAt, 40), entry);
    EXPECT_EQ(At(kAutoLockAt, 1), Bytes{0x00});
  } else {
    EXPECT_EQ(At(kLockTableAt, 40), Bytes(40, 0xFF));
    EXPECT_EQ(At(kAutoLockAt, 1), Bytes{0x10});
  }
  for (size_t e = 1; e < 10; ++e) EXPECT_EQ(At(kLockTableAt + 40 * e, 2), Bytes(2, 0xFF)) << e;
  // The SIM's identity as ACC keeps it (block 0x0F37 of section 15).
  const Bytes settings = Section(15);
  ASSERT_GE(settings.size(), 865u);
  EXPECT_EQ(Bytes(settings.begin() + 857, settings.begin() + 865),
            (Bytes{0x29, 0x26, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10}));
}

INSTANTIATE_TEST_SUITE_P(SimLock, AutoLockRun,
                         ::testing::Values(AutoLockCase{"Class0", kClass0, true},
                                           AutoLockCase{"Class15", kClass15, false}),
                         [](const ::testing::TestParamInfo<AutoLockCase>& i) { return std::string(i.param.name); });

// The network lock (bit 0x01 of the lock word) with its control code
// 12345678 in block 0x0805, 3 tries.
class SimLockCodeRun : public SimLockRun {
 protected:
  void SetUp() override {
    Seed({"0x0800:8=" + Config(0, true), "0x0804:4=00000001", "0x0805:0=12345678000000000003"});
  }
};

TEST_F(SimLockCodeRun, TheRightCodeRemovesTheNetworkLock) {
  Run(Card(kClass0), TracesOn() + NetworkKey("12345678") + WaitOut("ACC      <- SPE      | SPV_SEC_PIN_VERIFY_IND"));
  ASSERT_EQ(status_, 0) << out_;
  EXPECT_EQ(Count(out_, kTraced + std::string("SPE      <- EDP      | APPI_SEC_PIN_VERIFY_REQ")), 1u) << out_;
  EXPECT_TRUE(Has(out_, "SPE - code of category 64 : cause 2")) << out_;
  EXPECT_EQ(At(kLockWordAt, 4), Bytes(4, 0x00));
  EXPECT_EQ(At(kNetworkCodeAt + 8, 2), (Bytes{0, 3}));  // no failure counted
  EXPECT_EQ(out_.find("12345678"), std::string::npos) << "the code in a trace";
}

TEST_F(SimLockCodeRun, WrongCodesCountToTheMaximumThenTheCategoryIsBlocked) {
  Run(Card(kClass0), TracesOn() + NetworkKey("11111111") + NetworkKey("22222222") + NetworkKey("33333333") +
                         WaitOut("ACC      <- SPE      | SPV_SEC_PIN_BLOCKED_IND"));
  ASSERT_EQ(status_, 0) << out_;
  EXPECT_EQ(Count(out_, kTraced + std::string("SPE      <- EDP      | APPI_SEC_PIN_VERIFY_REQ")), 3u) << out_;
  EXPECT_EQ(Count(out_, "SPE - code of category 64 : cause 12"), 2u) << out_;
  EXPECT_EQ(Count(out_, kTraced + std::string("ACC      <- SPE      | SPV_SEC_PIN_BLOCKED_IND")), 1u) << out_;
  EXPECT_EQ(Count(out_, "SPV_SEC_PIN_VERIFY_IND"), 0u) << out_;
  EXPECT_EQ(At(kLockWordAt, 4), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(At(kNetworkCodeAt + 8, 2), (Bytes{3, 3}));
  // The configuration's tries follow the counter.
  EXPECT_EQ(At(kConfigAt + 8 + 10, 1), Bytes{0});
}

struct DepersCase {
  const char* name;
  const char* tpdu;  // the DELIVER
  const char* results;  // SPE's traces of the four keys
  bool disabled;  // the network category
};

class DepersRun : public SimLockCodeRun, public ::testing::WithParamInterface<DepersCase> {};

// A de-personalisation message (PID 0x7E, DCS 0x11) from the message
// centre, once the traces are on: the SMS supervisor passes it through ACC
// to SPE, whose answer goes back the same way and acknowledges the
// message. The network key of the right handset disables the network
// category; a wrong key, or a message for another IMEI, changes nothing,
// and no wrong key is counted.
TEST_P(DepersRun, TheMessageDisablesTheCategoriesOfItsRightKeys) {
  const DepersCase& k = GetParam();
  Seed({"0x0100:8=351234567890123F"});  // the IMEI 351234567890123
  const std::string state = dir_.path() + "/state";
  std::atomic<bool> done{false};
  std::string answer;
  std::thread injector([&] {
    for (int i = 0; i < 1200 && !done; ++i) {
      if (Has(ReadWholeFile(Out()), "seen \"printon SPE\"") &&
          Has(ReadWholeFile(state + "/call-server.log"), "smsc line ext=4711")) {
        answer = handset_testing::SmscControl(state + "/smsc.sock", std::string("deliver 4711 ") + k.tpdu);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  Run(Card(kClass0), TracesOn() + WaitOut("printon SPE") +
                         WaitOut("ACC      <- SPE      | SPV_SEC_DEPERSONNALISATION_CNF") +
                         "wait smsc receive_rsp from=4711 result=0\n");
  done = true;
  injector.join();
  ASSERT_EQ(status_, 0) << out_;
  EXPECT_EQ(answer.substr(0, 2), "ok") << answer;
  for (const char* hop : {"ACC      <- SPM      | SPV_SMS_DEPERSONNALISATION_REQ",
                          "SPE      <- ACC      | SPV_SEC_DEPERSONNALISATION_REQ"})
    EXPECT_EQ(Count(out_, kTraced + std::string(hop)), 1u) << hop << out_;
  EXPECT_TRUE(Has(out_, k.results)) << out_;
  EXPECT_EQ(Count(out_, kTraced + std::string("MMI      <- SPE      | APPI_SEC_SERVICES_IND")) > 0, k.disabled)
      << out_;
  EXPECT_EQ(At(kNetworkEnabledAt, 1), Bytes{static_cast<uint8_t>(k.disabled ? 0 : 1)});
  EXPECT_EQ(At(kNetworkCodeAt + 8, 2), (Bytes{0, 3}));  // no failure counted
  EXPECT_EQ(out_.find("351234567890123"), std::string::npos) << "the IMEI in a trace";
  EXPECT_EQ(out_.find("12345678"), std::string::npos) << "a key in a trace";
}

// The DELIVERs from 4798: PID 7E, DCS 11 (class 1), 100 septets. The SMS
// supervisor passes the user data's octets 39 to 86 on as they came, so
// the 88 octets hold characters: 39 of "SIM-lock control keys for the
// handset: ", the network key, three keys 00000000, the IMEI, two zeros.
// python3-gammu reads each as a DELIVER of class 1 from 4798, 100 septets.
INSTANTIATE_TEST_SUITE_P(
    SimLock, DepersRun,
    ::testing::Values(
        DepersCase{"RightKey",
                   "00048174897E11622103806324006453494D2D6C6F636B20636F6E74726F6C206B65797320666F72207468652068616E"
                   "647365743A2031323334353637383030303030303030303030303030303030303030303030303335313233343536373839"
                   "303132330000",
                   "SPE - key of category 64 : 1", true},
        DepersCase{"WrongKey",  // 12345670
                   "00048174897E11622103806324006453494D2D6C6F636B20636F6E74726F6C206B65797320666F72207468652068616E"
                   "647365743A2031323334353637303030303030303030303030303030303030303030303030303335313233343536373839"
                   "303132330000",
                   "SPE - key of category 64 : 2", false},
        DepersCase{"OtherImei",  // 351234567890124
                   "00048174897E11622103806324006453494D2D6C6F636B20636F6E74726F6C206B65797320666F72207468652068616E"
                   "647365743A2031323334353637383030303030303030303030303030303030303030303030303335313233343536373839"
                   "303132340000",
                   "SPE - de-personalisation for another handset", false}),
    [](const ::testing::TestParamInfo<DepersCase>& i) { return std::string(i.param.name); });

}  // namespace
