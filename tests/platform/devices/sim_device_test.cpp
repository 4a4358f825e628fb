/*
 * Plays the driver's side of a SIM interface against a simulated card, then tests the card's file
 * system without a board. On the device, a session runs from supply and reset to the answer to
 * reset, then alternates between transmitting and expecting bytes. Reading the interrupt status
 * clears it, so each step has to take its own interrupt before the next one is checked. The later
 * tests parse card text and call the card directly, following status words and queued proactive
 * commands.
 */
#include <fstream>
#include <mutex>
#include <fcntl.h>
#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/board/clock.h"
#include "platform/board/control.h"
#include "platform/board/dev_io.h"
#include "platform/devices/sim_card_files.h"
#include "platform/fs/root_fs.h"
#include "platform/devices/sim_device.h"
#include "devices_test_util.h"

namespace plat::devices {
namespace {

using plat::board::RunControlCommand;
using Bytes = std::vector<uint8_t>;

class SimDeviceTest : public testing::BoardFixture {
 protected:
  void SetUp() override {
    BoardFixture::SetUp();
    ASSERT_TRUE(SimInsertCard(SimCardScript{}));
    fd_ = plat_open("/dev/simi", O_RDWR);
    ASSERT_GE(fd_, 0);
    // Inserting the card raised the presence interrupt. It is taken here so that each test starts
    // with nothing pending.
    EXPECT_EQ(plat_ioctl(fd_, kSimIrqStatus), kSimIrqPresence);
  }
  void TearDown() override {
    plat_close(fd_);
    BoardFixture::TearDown();
  }

  // A board command that changes the card, and its presence interrupt.
  void Card(const char* command) {
    ASSERT_TRUE(RunControlCommand(command).ok) << command;
    EXPECT_TRUE(Readable(0));
    // The comparison is exact, so this helper also fails when an earlier step left another
    // interrupt untaken.
    EXPECT_EQ(plat_ioctl(fd_, kSimIrqStatus), kSimIrqPresence) << command;
  }
  bool Readable(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    return plat_poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN);
  }
  void PowerUp() {
    // The order matters: supply first, then the reset line held low, then released, after which
    // the card's answer to reset can be received.
    ASSERT_EQ(plat_ioctl(fd_, kSimSupply, 2), 0);
    ASSERT_EQ(plat_ioctl(fd_, kSimResetLine, 0), 0);
    ASSERT_EQ(plat_ioctl(fd_, kSimResetLine, 1), 0);
  }
  // Expects n bytes; they are there at once.
  Bytes Receive(int n) {
    // The expected count has to be set first, since the receive interrupt reports that this many
    // bytes have come. The count must be above 0, which the device refuses.
    EXPECT_EQ(plat_ioctl(fd_, kSimExpect, n), 0);
    EXPECT_TRUE(Readable(5000));
    EXPECT_EQ(plat_ioctl(fd_, kSimIrqStatus), kSimIrqRxDone);
    Bytes b(static_cast<size_t>(n));
    EXPECT_EQ(plat_read(fd_, b.data(), b.size()), n);
    return b;
  }
  void Transmit(const Bytes& b) {
    // Writing only fills the buffer; the ioctl sends it and needs bytes to be there. Taking the
    // transmit interrupt here leaves the status clear for the receive that follows.
    ASSERT_EQ(plat_write(fd_, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    ASSERT_EQ(plat_ioctl(fd_, kSimTransmit, b.size()), 0);
    EXPECT_EQ(plat_ioctl(fd_, kSimIrqStatus), kSimIrqTxDone);
  }

  int fd_ = -1;
};

TEST_F(SimDeviceTest, InverseConventionIsTheBitReversedComplement) {
  // 0x3F is 00111111; its complement is 11000000, and reversed that is 00000011, or 0x03.
  EXPECT_EQ(SimInverse(0x3F), 0x03);  // TS of an inverse card
  EXPECT_EQ(SimInverse(0x00), 0xFF);
  EXPECT_EQ(SimInverse(0x60), 0xF9);
  // Applying it twice gives the byte back, so one function serves both directions.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(SimInverse(SimInverse(static_cast<uint8_t>(b))), b);
}

TEST_F(SimDeviceTest, CardAnswersResetPpsAndCommands) {
  struct Case {
    const char* card;
    Bytes atr_line;  // as the line carries it
  };
  const Case cases[] = {
      {"sim card atr=3B00", {0x3B, 0x00}},
      {"sim card atr=3F00 inverse=1", {0x03, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    Card(c.card);
    const bool inverse = c.atr_line[0] == 0x03;
    // Converts a copy, so the same direct-convention bytes can be written for both cards, whether
    // sent or expected.
    auto line = [&](Bytes b) {
      if (inverse) for (auto& x : b) x = SimInverse(x);
      return b;
    };
    PowerUp();
    EXPECT_EQ(Receive(2), c.atr_line);
    // A PPS request whose last byte is the exclusive or of the others, 0xFF ^ 0x00 = 0xFF; the
    // card accepts by sending it back.
    Transmit(line({0xFF, 0x00, 0xFF}));
    EXPECT_EQ(Receive(3), line({0xFF, 0x00, 0xFF}));
    // A read: acknowledgement, P3 data bytes, status.
    Transmit(line({0xA0, 0xB0, 0x00, 0x00, 0x03}));
    EXPECT_EQ(Receive(1), line({0xB0}));
    // P3 is 3, so three data bytes and two status bytes make five. The acknowledgement was already
    // taken by the receive above.
    EXPECT_EQ(Receive(5), line({0x00, 0x01, 0x02, 0x90, 0x00}));
    // A send: acknowledgement, then the status after the data.
    Transmit(line({0xA0, 0xA4, 0x00, 0x00, 0x02}));
    EXPECT_EQ(Receive(1), line({0xA4}));
    Transmit(line({0x3F, 0x00}));
    EXPECT_EQ(Receive(2), line({0x90, 0x00}));
    const auto got = SimCardReceived();
    // The PPS request, the read and the send make three entries. The send's header and data are
    // joined into one, and the bytes are in direct convention even for the inverse card. The
    // second case also finds three, so the record starts over with the new card.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], (Bytes{0xA0, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}));
  }
}

TEST_F(SimDeviceTest, NullBytesStatusWithoutAckAndEndlessNulls) {
  Card("sim card nulls=2 ack=0 sw=6A82");
  PowerUp();
  Receive(2);
  Transmit({0xA0, 0xB0, 0x00, 0x00, 0x00});
  // Two null bytes come first and then the status, with no 0xB0 before it because acknowledgements
  // are off.
  EXPECT_EQ(Receive(4), (Bytes{0x60, 0x60, 0x6A, 0x82}));

  Card("sim card nulls=forever");
  PowerUp();
  // The answer to reset has to be taken out of the way, or its bytes would be mistaken for the
  // command's answer.
  Receive(2);
  Transmit({0xA0, 0xB0, 0x00, 0x00, 0x01});
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Receive(1), Bytes{0x60});
}

TEST_F(SimDeviceTest, AbsentCardTimesOutAfterTheWaitingTime) {
  Card("sim remove");
  EXPECT_FALSE(SimCardInserted());
  uint32_t control = 1;
  ASSERT_EQ(plat_ioctl(fd_, kSimReadControl, &control), 0);
  EXPECT_EQ(control & kSimControlCardPresent, 0u);
  // The waiting time of 0x100 is 256, and the clock is later advanced by 256 * 100 * 1000 =
  // 25,600,000. Before that step nothing is readable, so the timeout follows the virtual clock and
  // the test need not wait.
  ASSERT_EQ(plat_ioctl(fd_, kSimWaitingTime, 0x100), 0);
  PowerUp();
  ASSERT_EQ(plat_ioctl(fd_, kSimExpect, 2), 0);
  EXPECT_FALSE(Readable(0));
  plat::board::Clock::Advance(0x100 * 100 * 1000);
  EXPECT_TRUE(Readable(5000));
  EXPECT_EQ(plat_ioctl(fd_, kSimIrqStatus), kSimIrqTimeout);
  uint8_t b;
  EXPECT_EQ(plat_read(fd_, &b, 1), -1);  // nothing stale to read

  Card("sim insert");
  ASSERT_EQ(plat_ioctl(fd_, kSimReadControl, &control), 0);
  EXPECT_NE(control & kSimControlCardPresent, 0u);
}

// The presence interrupt: raised by each insertion and by the removal of
// an inserted card, kept by an interface reset, not raised for the card a
// new board starts with.
TEST_F(SimDeviceTest, InsertionAndRemovalRaiseThePresenceInterrupt) {
  EXPECT_FALSE(Readable(0));
  Card("sim remove");
  // The command is run directly because the Card helper would expect an interrupt. Removing an
  // absent card succeeds but raises nothing.
  ASSERT_TRUE(RunControlCommand("sim remove").ok);  // nothing left to take out
  EXPECT_FALSE(Readable(0));
  EXPECT_EQ(plat_ioctl(fd_, kSimIrqStatus), 0);

  ASSERT_TRUE(RunControlCommand("sim insert").ok);
  // A parity interrupt is added so the reset has something to drop; the exact comparison below
  // shows that only the presence interrupt is kept.
  ASSERT_TRUE(SimRaiseIrq(kSimIrqParity));
  ASSERT_EQ(plat_ioctl(fd_, kSimResetInterface), 0);
  EXPECT_TRUE(Readable(0));
  EXPECT_EQ(plat_ioctl(fd_, kSimIrqStatus), kSimIrqPresence);
  Card("sim card atr=3B00");  // a card changed for another

  plat_close(fd_);
  UnregisterBoardDevices();
  std::string err;
  ASSERT_TRUE(RegisterBoardDevices(&err)) << err;
  // The member takes the new descriptor because TearDown closes whatever it holds.
  fd_ = plat_open("/dev/simi", O_RDWR);
  ASSERT_GE(fd_, 0);
  EXPECT_TRUE(SimCardInserted());
  EXPECT_EQ(plat_ioctl(fd_, kSimIrqStatus), 0);
}

TEST_F(SimDeviceTest, BadControlsAndCardWordsAreRefused) {
  EXPECT_EQ(plat_ioctl(fd_, kSimSupply, 3), -1);
  EXPECT_EQ(plat_ioctl(fd_, kSimResetLine, 2), -1);
  EXPECT_EQ(plat_ioctl(fd_, kSimExpect, 0), -1);
  EXPECT_EQ(plat_ioctl(fd_, kSimTransmit, 1), -1);  // nothing written
  // An odd number of hex digits, an empty answer to reset, a status of one byte instead of two, a
  // count that is no number, an unknown word, and no subcommand at all.
  for (const char* bad : {"sim card atr=3", "sim card atr=", "sim card sw=90", "sim card nulls=x",
                          "sim card color=1", "sim"}) {
    EXPECT_FALSE(RunControlCommand(bad).ok) << bad;
  }
}


// A count in a card file that is not a small decimal number is refused with
// its line named, never thrown out of the reader (a typo in a card file
// would end the board).
TEST(SimCardFileTest, CountsThatAreNotNumbersAreRefusedWithTheirLine) {
  // Only plain digits pass. A lenient reader such as std::stoi would take 1e3 as 1 and +2 as 2,
  // and would throw on abc and on 99999999999.
  for (const std::string bad : {"size=abc", "size=99999999999", "size=-1", "size=", "structure=linear record=x",
                                "structure=linear record=8 records=1e3", "structure=cyclic record=8 records=+2"}) {
    SimCardFiles card;
    std::string err;
    EXPECT_FALSE(SimCardFiles::Parse("mf 3F00\nef 2FE2 parent=3F00 " + bad + "\n", &card, &err)) << bad;
    EXPECT_EQ(err.rfind("card file line 2: ", 0), 0u) << bad << ": " << err;
  }
  SimCardFiles card;
  std::string err;
  EXPECT_FALSE(SimCardFiles::Parse("chv1 1234 attempts=99999999999\nmf 3F00\n", &card, &err));
  EXPECT_EQ(err, "card file line 1: attempts out of range");
  // The same card and error string are used again after the failed parse, which must not stop a
  // good text from loading.
  EXPECT_TRUE(SimCardFiles::Parse("chv1 1234 attempts=2\nmf 3F00\nef 2FE2 parent=3F00 size=10\n", &card, &err)) << err;
  EXPECT_EQ(card.Attempts(1), 2);
  EXPECT_EQ(card.Contents(0x2FE2).size(), 10u);
}

TEST_F(SimDeviceTest, AProactiveCommandQueuedByTheBoardIsAnnouncedAndFetched) {
  {
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the card command reads it.
    std::ofstream(plat::fs::Map("/home/stk_card.txt")) << "mf 3F00\nenvelope-answer D3 sw=9300\n";
  }
  // The card in place so far was not loaded from a card file, and the command is refused for it.
  EXPECT_FALSE(RunControlCommand("sim proactive D0").ok);
  Card("sim card file=/home/stk_card.txt");
  EXPECT_FALSE(RunControlCommand("sim proactive XYZ").ok);
  ASSERT_TRUE(RunControlCommand("sim proactive D003810301").ok);
  auto files = SimCardFileSystem();
  ASSERT_TRUE(files);
  {
    // The lock is held while the test calls the card's files directly, and released at the end of
    // the block, before the next control command lists the same records.
    std::lock_guard<std::mutex> lk(SimFilesMutex());
    // A count of one shows that neither refused command left anything in the queue.
    EXPECT_EQ(files->ProactivePending(), 1u);
    // A terminal profile and a terminal response, as the handset sends them.
    const uint8_t profile[5] = {0xA0, 0x10, 0, 0, 2}, response[5] = {0xA0, 0x14, 0, 0, 3};
    files->Command(profile, {0xFF, 0x1F});
    files->Command(response, {0x81, 0x03, 0x01});
  }
  const auto listed = RunControlCommand("sim toolkit");
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(listed.lines, (std::vector<std::string>{"profile FF1F", "response 810301"}));
}

}  // namespace
}  // namespace plat::devices

namespace {

// Builds the five-byte header with class A0 and P1 and P2 zero. P3 is passed separately because it
// is the length sent for some commands and the length wanted for others; it is not compared with
// the data here.
plat::devices::SimCardFiles::Answer Send(plat::devices::SimCardFiles& card, uint8_t ins, uint8_t p3,
                                        const std::vector<uint8_t>& data = {}) {
  const uint8_t h[5] = {0xA0, ins, 0, 0, p3};
  return card.Command(h, data);
}

}  // namespace

TEST(SimCardFileTest, AToolkitCardServesItsCommandsAndRecordsWhatItIsSent) {
  using plat::devices::SimCardFiles;
  SimCardFiles plain;
  std::string err;
  ASSERT_TRUE(SimCardFiles::Parse("mf 3F00\n", &plain, &err)) << err;
  // A card text without toolkit lines answers all four toolkit instructions with 6D00, instruction
  // not supported.
  for (uint8_t ins : {0x10, 0x12, 0x14, 0xC2}) {
    const auto a = Send(plain, ins, ins == 0x12 ? 5 : 2, {1, 2});
    EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x6D00) << int(ins);
  }
  SimCardFiles card;
  ASSERT_TRUE(SimCardFiles::Parse("mf 3F00\nprofile-required 0108\nproactive D00B8103012500820281828500\n"
                                  "envelope-answer D3 sw=9300\nenvelope-answer D1 0102 sw=9E02\n"
                                  "envelope-answer D4 000286028121\n",
                                  &card, &err))
      << err;
  EXPECT_TRUE(card.Toolkit());
  // A profile without a required bit is refused; with them, 91 and the length.
  auto a = Send(card, 0x10, 2, {0x01, 0x00});
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x6F00);
  a = Send(card, 0x10, 3, {0xFF, 0xFF, 0x00});
  // The queued command is D0, the length 0B and 11 more bytes, 13 in all, so the second status
  // byte is 0D.
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x910D);
  // The refused profile is recorded as well as the accepted one.
  ASSERT_EQ(card.Profiles().size(), 2u);
  EXPECT_EQ(card.Profiles()[1], (std::vector<uint8_t>{0xFF, 0xFF, 0x00}));
  a = Send(card, 0x12, 4);
  // A fetch of the wrong length is told the right one, 0D, and does not use up the command: the
  // next fetch still gets it.
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x670D);
  a = Send(card, 0x12, 13);
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x9000);
  EXPECT_EQ(a.data.size(), 13u);
  EXPECT_EQ(a.data[0], 0xD0);
  a = Send(card, 0x12, 13);
  // The queue is empty after the fetch, so a second one finds nothing.
  EXPECT_EQ(a.sw1, 0x94);
  card.QueueProactive({0xD0, 0x03, 0x81, 0x01, 0x02});
  a = Send(card, 0x14, 3, {0x81, 0x03, 0x01});
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x9105);
  ASSERT_EQ(card.Responses().size(), 1u);
  // Envelopes: busy, a download error with data, a control answer after 9F.
  a = Send(card, 0xC2, 2, {0xD3, 0x00});
  // A configured status is given as it stands, even though a proactive command is waiting to be
  // announced.
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x9300);
  a = Send(card, 0xC2, 2, {0xD1, 0x00});
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x9E02);
  a = Send(card, 0xC0, 2);
  EXPECT_EQ(a.data, (std::vector<uint8_t>{0x01, 0x02}));
  a = Send(card, 0xC2, 2, {0xD4, 0x00});
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x9F06);
  a = Send(card, 0xC0, 6);
  EXPECT_EQ(a.data, (std::vector<uint8_t>{0x00, 0x02, 0x86, 0x02, 0x81, 0x21}));
  a = Send(card, 0xC2, 2, {0xD6, 0x00});
  // No answer is set for tag D6, so the envelope simply succeeds, and the success is turned into
  // 9105 because the five-byte command queued above has not been fetched.
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x9105);
  EXPECT_EQ(card.Envelopes().size(), 4u);
  // Each text starts with a valid mf line, so the failure can only come from the line under test.
  for (const char* bad : {"proactive\n", "proactive XY\n", "envelope-answer D3\n", "envelope-answer D3 sw=93\n",
                          "envelope-answer D3D4 01\n", "profile-required\n"}) {
    SimCardFiles c;
    EXPECT_FALSE(SimCardFiles::Parse(std::string("mf 3F00\n") + bad, &c, &err)) << bad;
  }
}


// One proactive command at a time: any command the card answers 90 00
// announces the next queued one, but not between its FETCH and its
// terminal response.
TEST(SimCardFileTest, TheNextCommandIsAnnouncedOnlyAfterTheTerminalResponse) {
  using plat::devices::SimCardFiles;
  SimCardFiles card;
  std::string err;
  ASSERT_TRUE(SimCardFiles::Parse("mf 3F00\nproactive D003810301\nproactive D00481030102\n", &card, &err)) << err;
  auto a = Send(card, 0xF2, 0);
  // D0 03 and three bytes make five, hence 9105; the second command has six bytes and is announced
  // later as 9106.
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x9105);
  a = Send(card, 0x12, 5);
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x9000);
  a = Send(card, 0xF2, 0);
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x9000);
  a = Send(card, 0x14, 3, {0x81, 0x03, 0x01});
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x9106);
  a = Send(card, 0xF2, 0);
  // The announcement is repeated on each successful command until the handset fetches.
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x9106);
  a = Send(card, 0x12, 6);
  EXPECT_EQ(a.data, (std::vector<uint8_t>{0xD0, 0x04, 0x81, 0x03, 0x01, 0x02}));
  // A reset ends the session: a command queued then is announced.
  card.Reset();
  // The second command was fetched but got no terminal response, which would hold this one back
  // had the reset not ended that session.
  card.QueueProactive({0xD0, 0x03, 0x81, 0x01, 0x03});
  a = Send(card, 0xF2, 0);
  EXPECT_EQ(a.sw1 << 8 | a.sw2, 0x9105);
}
