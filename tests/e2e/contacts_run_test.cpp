// The phonebook and the directory server on a booted handset: the SIM
// card's directories loaded at start-up; a contact saved through the
// phonebook server's save request (the debug shell's "pbsave") kept over a
// reboot of the same root folder and exported to contacts.txt; on the
// next start the contact's number calls and the ringing screen names the
// caller (two handsets on one call-server simulator; the shot compared
// with its golden picture, HANDSET_UPDATE_GOLDEN=1 writes it); a
// contacts.txt of our own imported and exported again alike.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/support/board_keys.h"
#include "tests/support/sim_cards.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"

namespace {

using handset_testing::Has;
using handset_testing::ReadWholeFile;

using namespace handset_testing::board_keys;

using handset_testing::kCardWithNames;

struct Outcome {
  std::string out;
  int status = -1;
};

class ContactsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    std::ofstream(Card()) << kCardWithNames;
    // A fixed switch clock; the ringing line asks for the caller's name.
    std::ofstream(dir_.path() + "/scenario")
        << "{switch, [{clock, {{2027, 1, 4}, {9, 30, 0}}}, {appearance_label, true}, {caller_lookup, true}]}.\n";
  }
  std::string Card() const { return dir_.path() + "/card.txt"; }
  std::string State() const { return dir_.path() + "/state"; }
  std::string Root(const std::string& h) const { return dir_.path() + "/" + h + "/root"; }

  std::vector<std::string> Args(const std::string& h, const std::string& address, const std::string& extension,
                                bool join) const {
    std::vector<std::string> card;
    if (card_) card = {"--sim-card", Card()};
    return handset_testing::RunHandsetArgs(dir_.path() + "/" + h, address, extension, "password", State(), join,
                                           dir_.path() + "/scenario", card);
  }
  void Script(const std::string& h, const std::string& script) {
    std::filesystem::create_directories(dir_.path() + "/" + h);
    std::ofstream(dir_.path() + "/" + h + "/script") << script;
  }
  // B alone, on its own simulator.
  Outcome One(const std::string& script) {
    Script("b", script);
    const handset_testing::RunResult r = handset_testing::RunProgram(Args("b", e2e::TestAddress(3), "4712", false), dir_.path());
    return {r.out + r.err, r.status};
  }
  // A, which starts the simulator, then B, which joins it.
  void Two(const std::string& script_a, const std::string& script_b, Outcome* a, Outcome* b) {
    Script("a", script_a);
    Script("b", script_b);
    std::filesystem::remove_all(State());
    // Each run's output in its handset's own folder.
    const auto [ra, rb] = handset_testing::RunPair(Args("a", e2e::TestAddress(2), "4711", false), dir_.path() + "/a",
                                                   Args("b", e2e::TestAddress(3), "4712", true), dir_.path() + "/b", State());
    *a = {ra.out + ra.err, ra.status};
    *b = {rb.out + rb.err, rb.status};
    log_ = ReadWholeFile(State() + "/call-server.log");
  }
  std::string Export() const { return ReadWholeFile(Root("b") + "/home/contacts.txt"); }

  bool card_ = false;  // boot with kCardWithNames in the board, else the board's own card
  handset_testing::TempDir dir_{"e2e-contacts"};
  handset_testing::TempDir scratch_{"e2e-contacts-shots"};
  std::string log_;
};

TEST_F(ContactsRun, TheCardsDirectoriesLoadAtStartUp) {
  card_ = true;
  const Outcome run = One("sleep 8\nspdlists\n");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "spd ADN P used=2 card=10")) << run.out;
  EXPECT_TRUE(Has(run.out, "spd FDN P used=1 card=5")) << run.out;
}

TEST_F(ContactsRun, ASavedContactSurvivesARebootAndNamesTheCaller) {
  // First start: a contact for A's extension saved through the phonebook
  // server.
  Outcome first = One("sleep 6\npbsave Zoë 4711\nsleep 2\n");
  ASSERT_EQ(first.status, 0) << first.out;

  // Second start of the same root folder: the contact is there and
  // exported.
  Outcome second = One("sleep 6\npbexport\nsleep 1\n");
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(Export(), "\r\nABKNAME000=Zoë\r\nABKNUMBER000=4711\x1f \x1f \x1f \x1f \r\n"
                      "ABKTYPE000=2\x1f \x1f \x1f \x1f \r\nABKALERT000=0\r\nABKGROUP000=0\r\nABKNUMMAIN000=0\r\n")
      << second.out;

  // Third start: A calls B; B's ringing screen names the caller; A hangs
  // up.
  Outcome a, b;
  const std::string shot = dir_.path() + "/ringing.png";
  Two("wait switch line ext=4711\nwait switch line ext=4712\nsleep 2\nboard key press 4\nsleep 0.7\nboard key press " + std::string(kSend) +
          "\nsleep 4\nboard key press 7\nsleep 0.7\nboard key press 1\nsleep 0.7\nboard key press 2\n"
          "wait switch ring from=4711 to=4712\nsleep 5\nboard key press " + kEnd +
          "\nwait switch end ext=4711\nsleep 2\n",
      "wait switch ring from=4711 to=4712\nsleep 2\nboard screenshot " + shot +
          " 1\nwait switch end ext=4711\nsleep 2\n",
      &a, &b);
  ASSERT_EQ(a.status, 0) << a.out << "\nB:\n" << b.out << "\nsimulator:\n" << log_;
  ASSERT_EQ(b.status, 0) << b.out << "\n" << log_;
  plat::png::Picture565 got;
  std::string err;
  ASSERT_TRUE(plat::png::ReadRgb565(shot, &got, &err)) << err << "\n" << b.out;
  // The ringing lamp blinks: its field is left out.
  look_testing::ExpectGoldenPicture("e2e_call_ringing_contact", got, scratch_.path(),
                                    {look_testing::ReadMaskFile(std::string(LOOK_GOLDEN_DIR) + "/lamp_field.mask")});
  if (HasFailure()) ADD_FAILURE() << b.out << "\nsimulator:\n" << log_;
}

TEST_F(ContactsRun, AContactsFileOfOurOwnImportsAndExportsAlike) {
  // Accented names, every key, two numbers; in the export's own order.
  const std::string file =
      "\r\nABKNAME000=Åsa Öberg\r\nABKNUMBER000=0301\x1f 0302\x1f \x1f \x1f \r\n"
      "ABKTYPE000=2\x1f 1\x1f \x1f \x1f \r\nABKEMAIL000=asa@example.org\r\n"
      "ABKALERT000=1\r\nABKGROUP000=2\r\nABKNUMMAIN000=1\r\n"
      "\r\nABKNAME001=Émile\r\nABKNUMBER001=4711\x1f \x1f \x1f \x1f \r\n"
      "ABKTYPE001=3\x1f \x1f \x1f \x1f \r\nABKALERT001=0\r\nABKGROUP001=0\r\nABKNUMMAIN001=0\r\n";
  Outcome fresh = One("sleep 3\n");
  ASSERT_EQ(fresh.status, 0) << fresh.out;
  std::filesystem::create_directories(Root("b") + "/home");
  std::ofstream(Root("b") + "/home/contacts.txt", std::ios::binary) << file;

  Outcome run = One("sleep 6\npbimport\nsleep 1\n");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "pbimport: read")) << run.out;
  std::filesystem::remove(Root("b") + "/home/contacts.txt");

  // The imported contacts are the phonebook's after a reboot.
  Outcome again = One("sleep 6\npbexport\nsleep 1\n");
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(Export(), file) << again.out;
}

}  // namespace
