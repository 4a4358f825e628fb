// SPD as a process: the start-up with the virtual card's lists, the list
// status, reads and searches, the busy refusal, malformed requests and
// the fixed-dialling number checks.
#include <array>

#include "handset_app/PROT/spv/spvdir/spd_debug.h"
#include "handset_app/PROT/spv/spvdir/spd_internal.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/eep/messages/fmm_messages.h"

#include "tests/handset_app/PROT/spv/spvdir/spd_fixture.h"

namespace spd_testing {
namespace {

// This takes a snapshot of what is recorded now and does not wait. An empty result therefore
// proves something only after a later answer from SPD has been received.
std::vector<Got> Only(RtkMessageId op) {
  std::vector<Got> out;
  for (const Got& g : Recorder::Get().Now())
    if (g.op == op) out.push_back(g);
  return out;
}

// ADN of 10 records, 5 used: 2 "Bob", 3 "anna", 5 "Carl", 8 "Dora", 9 "Bob".
std::vector<std::vector<uint8_t>> TenAdn() {
  // Records are numbered from 1 on the card and in the requests, while the vector starts at 0, so
  // adn[1] is record 2.
  std::vector<std::vector<uint8_t>> adn(10, EmptyRecord());
  adn[1] = AlphaRecord("Bob", "1111");
  adn[2] = AlphaRecord("anna", "2222");
  adn[4] = AlphaRecord("Carl", "3333");
  adn[7] = AlphaRecord("Dora", "4444");
  // The second "Bob" gives two equal sort keys. The alphabetical tests rely on record 2 staying
  // before record 9.
  adn[8] = AlphaRecord("Bob", "5555");
  return adn;
}

using SpdStartUp = SpdFixture;

TEST_F(SpdStartUp, ARequestBeforeTheListInformationIsUnexpected) {
  // The parameter bytes start at message byte 8, behind the header that the size of 14 includes.
  // The list mask is at bytes 12 and 13, low byte first, so {1, 0} there is list mask 0x0001, ADN.
  Send(PID_SMPB, APPI_DIR_LIST_STATUS_REQ, {0, 0, 0, 0, 1, 0}, 14);
  // The services request is answered there, and after it nothing else came.
  const Got g = Ask(APPI_DIR_SERVICES_REQ, {}, 12);
  EXPECT_EQ(g.op, APPI_DIR_SERVICES_CNF);
  EXPECT_EQ(Only(APPI_DIR_LIST_STATUS_CNF).size() + Only(APPI_DIR_LIST_STATUS_ERR).size(), 0u);
  ASSERT_FALSE(defences_.All().empty());
  EXPECT_NE(defences_.All()[0].first, 1);  // not blocking
}

TEST_F(SpdStartUp, LoadsTheCardListAndReportsItsCounters) {
  LoadAdn(TenAdn());
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    // Each of the ten records is read once, the five empty ones included, because a record's
    // content is known only after its read.
    EXPECT_EQ(TheCard().reads.size(), 10u);
  }
  Recorder::Get().WaitFor(APPI_DIR_LIST_STATUS_IND, 1);
  const Got g = Ask(APPI_DIR_LIST_STATUS_REQ, {0, 0, 0, 0, 1, 0}, 14);
  // The load's last indication: SPD has answered the request after it.
  const Got ind = Recorder::Get().WaitFor(APPI_DIR_LIST_STATUS_IND, 1).back();
  ASSERT_EQ(g.op, APPI_DIR_LIST_STATUS_CNF);
  EXPECT_EQ(g.half(12), 0x0001);
  EXPECT_EQ(g.at(14), 10);  // kept
  EXPECT_EQ(g.at(15), 10);  // on the card
  EXPECT_EQ(g.at(16), 5);   // used
  EXPECT_EQ(g.at(19), 14);  // name length
  // With records 2, 3, 5, 8 and 9 in use, the first used is 2, the last used is 9 and the first
  // free is 1. All three are record numbers counted from 1.
  EXPECT_EQ(g.at(21), 2);   // first used
  EXPECT_EQ(g.at(22), 9);   // last used
  EXPECT_EQ(g.at(23), 1);   // first free
  EXPECT_EQ(ind.at(16), 5);
  // The sort table holds one entry for each used record, so its count must agree with the used
  // counter.
  EXPECT_EQ(g_spd.sort_count, 5);
  // The count the editor's "N#" access reads.
  EXPECT_EQ(gv_dir_EntryCount[0].load(), 5);
  // Two lists at once, or an extension list, are refused with "K".
  EXPECT_EQ(Ask(APPI_DIR_LIST_STATUS_REQ, {0, 0, 0, 0, 3, 0}, 14).at(13), kSpdCauseList);
}

TEST_F(SpdStartUp, AnInaccessibleListIsAbsentAndConfirmed) {
  PutFile(0x0A, {AlphaRecord("x", "1")}, 0x01);
  ListInfo({{0x0A, 1, 28}});
  ASSERT_TRUE(WaitState(a_spd_Ready));
  // The start request must still be confirmed, although nothing is loaded: the list is marked
  // absent and the card sees no record read at all.
  EXPECT_EQ(StartLoad(kSpdFdn).op, APPI_ACC_START_INIT_PROFILE_CNF);
  EXPECT_EQ(g_spd.lists[kSpdFdn].status, kSpdAbsent);
  std::lock_guard<std::mutex> lock(TheCard().mu);
  EXPECT_TRUE(TheCard().reads.empty());
}

TEST_F(SpdStartUp, ACardCountOf255IsKeptAs254AndANewListInformationKeepsTheLoadedRecords) {
  LoadAdn(TenAdn());
  // No load is started after this second list information, so the record checked below is the one
  // read by the first load.
  ListInfo({{0x09, 10, 28}, {0x0F, 255, 28}});
  // The services request is used as a barrier. Its answer shows that SPD has worked through its
  // queue past the list information, and only then is the store looked at.
  const Got g = Ask(APPI_DIR_SERVICES_REQ, {}, 12);
  ASSERT_EQ(g.op, APPI_DIR_SERVICES_CNF);
  EXPECT_EQ(g_spd.lists[kSpdSdn].on_card, 254);
  // ADN's records stayed where the new division put them.
  const uint8_t* rec = g_spd.lists[kSpdAdn].storage + 1 * kSpdAlphaRecordSize;
  // Three characters are compared because the name in the store is padded to the field's length
  // and has no terminator to stop at.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec), 3), "Bob");
}

TEST_F(SpdStartUp, ASecondStartRequestWhileLoadingRestartsTheLoad) {
  PutFile(0x09, TenAdn());
  ListInfo({{0x09, 10, 28}});
  ASSERT_TRUE(WaitState(a_spd_Ready));
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    // With the read answers held back SPD stays in a_spd_InitADN, so the second start request is
    // certain to meet a load in progress.
    TheCard().answer_reads = false;
  }
  Send(PID_ACC, SPV_DIR_START_INIT_ADN_REQ, {0, 0, 0, 0, 0, 0xFF});
  ASSERT_TRUE(WaitState(a_spd_InitADN));
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    // Answers are allowed again before the second request, or the reads of the new load would be
    // held back as well. The first load's read stays unanswered until Flush.
    TheCard().answer_reads = true;
  }
  // The first answer to come back belongs to the request sent above, not to this one: the
  // interrupted load is ended with an error before the new load can be confirmed.
  const Got first = StartLoad(kSpdAdn);
  EXPECT_EQ(first.op, APPI_ACC_START_INIT_PROFILE_ERR);
  EXPECT_EQ(first.at(12), kDirClassRefused);
  EXPECT_EQ(first.at(13), kSpdCauseInterrupted);
  // The new request loads the list again; the late answer of the
  // interrupted read is dropped.
  Flush();
  Recorder::Get().WaitFor(APPI_ACC_START_INIT_PROFILE_CNF, 1);
  // Two requests give one error and one confirmation. A second confirmation would mean that the
  // late read answer had been counted for the new load.
  EXPECT_EQ(Only(APPI_ACC_START_INIT_PROFILE_CNF).size(), 1u);
  // The confirmation can be recorded before SPD has changed its state, so the state is waited for
  // and not just checked.
  ASSERT_TRUE(WaitState(a_spd_Ready));
  EXPECT_EQ(g_spd.lists[kSpdAdn].status, kSpdLoaded);
}

// The debug shell's list lines are SPD's task's answer, in every state:
// before the list information, while a list loads and once it is loaded.
TEST_F(SpdStartUp, TheDebugListLinesComeFromSpdsTask) {
  std::string text;
  // SPD has no list information yet, and the lines must come all the same, with both counters at
  // 0.
  ASSERT_TRUE(spd_AskListLines(&text));
  EXPECT_NE(text.find("spd ADN S used=0 card=0\n"), std::string::npos) << text;
  PutFile(0x09, TenAdn());
  ListInfo({{0x09, 10, 28}});
  ASSERT_TRUE(WaitState(a_spd_Ready));
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    // Holding back the card's read answers keeps the list in its loading state long enough to ask
    // for the lines.
    TheCard().answer_reads = false;
  }
  Send(PID_ACC, SPV_DIR_START_INIT_ADN_REQ, {0, 0, 0, 0, 0, 0xFF});
  ASSERT_TRUE(WaitState(a_spd_InitADN));
  ASSERT_TRUE(spd_AskListLines(&text));
  // The card's count of 10 is known from the list information, but no record has been read yet, so
  // the used count is still 0.
  EXPECT_NE(text.find("spd ADN R used=0 card=10\n"), std::string::npos) << text;
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    TheCard().answer_reads = true;
  }
  Flush();
  Recorder::Get().WaitFor(APPI_ACC_START_INIT_PROFILE_CNF, 1);
  ASSERT_TRUE(spd_AskListLines(&text));
  // The whole text is compared here, which also fixes the order of the lists and the fact that
  // extension and call lists have no line.
  EXPECT_EQ(text,
            "spd ADN P used=5 card=10\nspd FDN S used=0 card=0\nspd MSISDN S used=0 card=0\n"
            "spd MBOXN S used=0 card=0\nspd SDN S used=0 card=0\nspd BDN S used=0 card=0\n");
  // This check has to come before the kernel is stopped. It covers the queries made in all three
  // states.
  EXPECT_TRUE(defences_.All().empty());
  // With the kernel stopped nobody answers.
  RtkStop();
  // The kernel is already down, and the flag has to say so for the fixture's clean-up.
  started_ = false;
  EXPECT_FALSE(spd_AskListLines(&text));
}

using SpdRead = SpdFixture;

// One read request with its expected answer. The last field has two uses: for a confirmation it is
// compared with byte 64, the record found, and for an error with byte 13, the cause.
struct ReadCase {
  const char* what;
  uint16_t record;
  uint8_t mode;
  RtkMessageId answer;
  uint8_t record_or_cause;  // the record found, or the error's cause
};

TEST_F(SpdRead, DirectAndNeighbourReads) {
  LoadAdn(TenAdn());
  // The used records are 2, 3, 5, 8 and 9. Going forward from 10 passes the end and wraps to 2,
  // and going back from 1 wraps to 9 in mode 13 but fails in mode 14. Record 4 is empty, so its
  // neighbours are 5 and 3, while mode 10 refuses the record itself.
  const ReadCase cases[] = {
      {"mode none", 2, 255, APPI_DIR_READ_CNF, 2},
      {"empty record", 4, 10, APPI_DIR_READ_ERR, kSpdCauseEmpty},
      {"next used, wrapping", 10, 11, APPI_DIR_READ_CNF, 2},
      {"next used", 4, 12, APPI_DIR_READ_CNF, 5},
      {"previous used", 4, 13, APPI_DIR_READ_CNF, 3},
      {"previous used, wrapping", 1, 13, APPI_DIR_READ_CNF, 9},
      {"previous used, no wrap", 1, 14, APPI_DIR_READ_ERR, kSpdCauseRecord},
      {"beyond the card", 12, 10, APPI_DIR_READ_ERR, kSpdCauseRecord},
      {"mode above 20", 1, 21, APPI_DIR_READ_ERR, kSpdCauseMode},
  };
  for (const ReadCase& c : cases) {
    const Got g = Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, c.record, c.mode), sizeof(DirReadReq));
    ASSERT_EQ(g.op, c.answer) << c.what;
    if (c.answer == APPI_DIR_READ_CNF) {
      EXPECT_EQ(g.at(64), c.record_or_cause) << c.what;
      // Bytes 14 and 15 repeat the record the client asked for, even when another was found. In
      // the wrapping case they hold 10 while byte 64 holds 2.
      EXPECT_EQ(g.half(14), c.record) << c.what;
      EXPECT_EQ(g.half(62), 0x0001) << c.what;
    } else {
      EXPECT_EQ(g.at(12), kDirClassRefused) << c.what;
      EXPECT_EQ(g.at(13), c.record_or_cause) << c.what;
    }
  }
}

TEST_F(SpdRead, TheAnswerCarriesNameNumberAndAlphabeticalPosition) {
  LoadAdn(TenAdn());
  const Got g = Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, 3, 255), sizeof(DirReadReq));
  ASSERT_EQ(g.op, APPI_DIR_READ_CNF);
  EXPECT_EQ(g.bytes.size(), sizeof(DirReadCnf));
  // The directory record starts at byte 68 of the answer. Inside it the number is at offset 6, the
  // name's coding at 64 and the name's text at 65, the same layout that SaveParams fills.
  EXPECT_EQ(g.at(68 + 64), kDirNamePcc);
  EXPECT_EQ(g.text(68 + 65), "anna");
  EXPECT_EQ(g.text(68 + 6), "2222");
  EXPECT_EQ(g.half(60), 1);  // "anna" comes first
}

TEST_F(SpdRead, AlphabeticalPositionsAndNextKeepTheClientsRecordNumber) {
  LoadAdn(TenAdn());
  // anna(3), Bob(2), Bob(9), Carl(5), Dora(8).
  const uint8_t order[] = {3, 2, 9, 5, 8};
  // In mode 4 the record field of the request is a position in the alphabetical order and not a
  // card record. Position 1 is "anna", which byte 64 then reports as record 3.
  for (uint16_t pos = 1; pos <= 5; ++pos) {
    const Got g = Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, pos, 4), sizeof(DirReadReq));
    ASSERT_EQ(g.op, APPI_DIR_READ_CNF) << pos;
    EXPECT_EQ(g.at(64), order[pos - 1]) << pos;
    EXPECT_EQ(g.half(60), pos);
  }
  // The step is made in the sorted order: after position 4, "Carl", comes position 5, "Dora",
  // which is card record 8. The answer still repeats the 4 that the client sent.
  const Got next = Ask(APPI_DIR_READ_NEXT_REQ, ReadParams(0x0001, 4, 4), sizeof(DirReadReq));
  ASSERT_EQ(next.op, APPI_DIR_READ_CNF);
  EXPECT_EQ(next.at(64), 8);
  EXPECT_EQ(next.half(14), 4);
  // The sort table has five positions, so 0xFFFF cannot be read by position. In the search modes
  // the same value is accepted.
  EXPECT_EQ(Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, 0xFFFF, 4), sizeof(DirReadReq)).at(13), kSpdCauseRecord);
}

TEST_F(SpdRead, ANumberSearchFindsTheRecord) {
  LoadAdn(TenAdn());
  std::vector<uint8_t> key = {'3', '3', '3', '3'};
  // Record 0xFFFF names no record, and mode 1 looks for the number given as the key. "3333" is
  // Carl's number, in record 5.
  const Got g = Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, 0xFFFF, 1, key), sizeof(DirReadReq));
  ASSERT_EQ(g.op, APPI_DIR_READ_CNF);
  EXPECT_EQ(g.at(64), 5);
}

TEST_F(SpdRead, CapabilitySearchesAndTheCapabilityOfTheAnswer) {
  // Record 2 links CCP record 1 (transfer capability 2), record 3 CCP
  // record 2 (capability 3), record 5 a record beyond the list.
  std::vector<std::vector<uint8_t>> adn(6, EmptyRecord());
  adn[0] = AlphaRecord("Plain", "1");
  // The last argument is the CCP record that the entry links to, counted from 1. "Odd" names
  // record 9 although the list has only two.
  adn[1] = AlphaRecord("Fax", "2", 14, 1);
  adn[2] = AlphaRecord("Data", "3", 14, 2);
  adn[4] = AlphaRecord("Odd", "5", 14, 9);
  std::vector<uint8_t> ccp1(9, 0xFF), ccp2(9, 0xFF);
  // The first byte is the length of the capability that follows. The low three bits of its first
  // byte give the transfer capability: 2 in 0xA2, and 3 in 0xA3 of the second record.
  ccp1[0] = 2, ccp1[1] = 0xA2, ccp1[2] = 0x88;
  ccp2[0] = 1, ccp2[1] = 0xA3;
  PutFile(0x09, adn);
  PutFile(0x0C, {ccp1, ccp2});
  ListInfo({{0x09, 6, 28}, {0x0C, 2, 9}});
  ASSERT_TRUE(WaitState(a_spd_Ready));
  ASSERT_EQ(StartLoad(kSpdAdn).op, APPI_ACC_START_INIT_PROFILE_CNF);
  // Both lists are loaded before the searches, because a capability is found only by following an
  // ADN record's link into the CCP list.
  ASSERT_EQ(StartLoad(kSpdCcp).op, APPI_ACC_START_INIT_PROFILE_CNF);
  struct Case {
    uint8_t mode;
    RtkMessageId answer;
    uint8_t record;
  };
  // Mode 16 finds record 1, which has no link. Mode 17 finds record 3 by capability 3 and mode 18
  // finds record 2 by capability 2, while mode 19 matches nothing. Record 5 is found by none of
  // them, as its link leads beyond the list.
  const Case cases[] = {{16, APPI_DIR_READ_CNF, 1}, {17, APPI_DIR_READ_CNF, 3}, {18, APPI_DIR_READ_CNF, 2},
                        {19, APPI_DIR_READ_ERR, 0}};
  for (const Case& c : cases) {
    const Got g = Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, 0xFFFF, c.mode), sizeof(DirReadReq));
    ASSERT_EQ(g.op, c.answer) << int(c.mode);
    if (c.answer == APPI_DIR_READ_CNF) {
      EXPECT_EQ(g.at(64), c.record) << int(c.mode);
    }
  }
  const Got fax = Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, 2, 255), sizeof(DirReadReq));
  // The linked capability is copied into the answer as its length, 2, and then its two bytes, at
  // offsets 48 to 50 of the directory record.
  EXPECT_EQ(fax.at(68 + 48), 2);
  EXPECT_EQ(fax.at(68 + 49), 0xA2);
  EXPECT_EQ(fax.at(68 + 50), 0x88);
  // Byte 65 is 0 for a complete answer. For record 5 it is 4, because the link cannot be followed,
  // but the record is still answered.
  EXPECT_EQ(fax.at(65), 0);
  EXPECT_EQ(Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, 5, 255), sizeof(DirReadReq)).at(65), 4);
}

TEST_F(SpdRead, MalformedRequestsAreRefusedWithAnAnswerAndNoRestart) {
  LoadAdn(TenAdn());
  // The load's own entries are removed, so that the count of 3 below belongs to the three requests
  // of this test.
  defences_.Clear();
  const Got next = Ask(APPI_DIR_READ_NEXT_REQ, ReadParams(0x0001, 0xFFFF, 255), sizeof(DirReadReq));
  EXPECT_EQ(next.op, APPI_DIR_READ_ERR);
  EXPECT_EQ(next.at(13), kSpdCauseRecord);
  // Record 0 has no predecessor, just as 0xFFFF above has no successor. Neither may be stepped
  // from, since the 16-bit number would wrap around.
  const Got previous = Ask(APPI_DIR_READ_PREVIOUS_REQ, ReadParams(0x0001, 0, 255), sizeof(DirReadReq));
  EXPECT_EQ(previous.op, APPI_DIR_READ_ERR);
  // This request ends after the list mask and is shorter than DirReadReq. It must still get an
  // error answer, or its client would wait for ever.
  const Got shorter = Ask(APPI_DIR_READ_REQ, {0, 0, 0, 0, 1, 0}, 14);
  EXPECT_EQ(shorter.op, APPI_DIR_READ_ERR);
  // Each malformed request leaves exactly one defence, and none of them may be a blocking one,
  // which has 1 as its first value.
  ASSERT_EQ(defences_.All().size(), 3u);
  for (const auto& d : defences_.All()) EXPECT_NE(d.first, 1) << std::hex << d.second;
}

TEST_F(SpdRead, AReadWhileTheCardIsBusyIsAnsweredOperationInProgress) {
  LoadAdn(TenAdn());
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    TheCard().answer_blocks = false;
  }
  // The reload of the call lists waits for a flash block that FMM does not
  // give; reads meanwhile are refused with "O", the status query is still
  // answered.
  Send(PID_MMI, APPI_DIR_ACTIVATION_REQ, {0, 0, 0, 0}, 12);
  // The wait makes sure that the following read meets the busy state and not the ready state
  // before it.
  ASSERT_TRUE(WaitState(a_spd_Read));
  const Got g = Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, 2, 255), sizeof(DirReadReq));
  EXPECT_EQ(g.op, APPI_DIR_READ_ERR);
  EXPECT_EQ(g.at(13), kSpdCauseBusy);
  EXPECT_EQ(Ask(APPI_DIR_LIST_STATUS_REQ, {0, 0, 0, 0, 1, 0}, 14).op, APPI_DIR_LIST_STATUS_CNF);
}

using SpdFixedDialling = SpdFixture;

// Builds the 208 parameter bytes that follow the header. The zero fill ends the digits with a NUL,
// so the digits must be shorter than the 198 bytes left from p[10] on.
std::vector<uint8_t> CheckParams(uint8_t form, uint8_t ton, const std::string& digits) {
  std::vector<uint8_t> p(208, 0);
  p[4] = form;
  p[8] = ton;
  p[9] = 0xFF;
  std::memcpy(&p[10], digits.data(), digits.size());
  return p;
}

TEST_F(SpdFixedDialling, NumberChecks) {
  // Both numbers are beginnings of "030123456". The confirmation carries the length of the entry
  // that matched, and the expected 4 is that of "0301", not the 6 of "030123".
  std::vector<std::vector<uint8_t>> fdn = {AlphaRecord("Office", "0301"), AlphaRecord("Desk", "030123"),
                                           EmptyRecord()};
  PutFile(0x0A, fdn);
  ListInfo({{0x0A, 3, 28}});
  ASSERT_TRUE(WaitState(a_spd_Ready));
  ASSERT_EQ(StartLoad(kSpdFdn).op, APPI_ACC_START_INIT_PROFILE_CNF);

  struct Case {
    const char* what;
    uint8_t fdn_on, form;
    std::string digits;
    RtkMessageId answer;
    uint8_t length_or_cause;
  };
  // With fixed dialling off every number passes with length 255, and even an unknown form is not
  // looked at. With it on, a number that cannot be checked is refused like one that is not in the
  // list: an unknown form, no digits, or the client's own claim that no check is needed.
  const Case cases[] = {
      {"fixed dialling off", 0, 0, "999", APPI_DIR_CHECK_PHONE_NUMBER_CNF, 255},
      {"fixed dialling off, unknown form", 0, 9, "999", APPI_DIR_CHECK_PHONE_NUMBER_CNF, 255},
      {"allowed: the shorter match", 1, 0, "030123456", APPI_DIR_CHECK_PHONE_NUMBER_CNF, 4},
      {"refused", 1, 0, "0402", APPI_DIR_CHECK_PHONE_NUMBER_ERR, kSpdCauseFdnOn},
      {"unknown form", 1, 9, "0301", APPI_DIR_CHECK_PHONE_NUMBER_ERR, kSpdCauseFdnOn},
      {"empty number", 1, 0, "", APPI_DIR_CHECK_PHONE_NUMBER_ERR, kSpdCauseFdnOn},
      {"unchecked flag from a client", 1, 2, "", APPI_DIR_CHECK_PHONE_NUMBER_ERR, kSpdCauseFdnOn},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(TheCard().mu);
      // The setting is changed on the card before each request, as the rows need both values. SPD
      // has to answer by the current one.
      TheCard().fdn_on = c.fdn_on;
    }
    std::vector<uint8_t> p = CheckParams(c.form, 0x81, c.digits);
    // For form 2 this byte carries the flag in place of the 0x81 used for the other forms.
    if (c.form == 2) p[8] = 1;  // "allowed without check"
    const Got g = Ask(APPI_DIR_CHECK_PHONE_NUMBER_REQ, p, sizeof(DirCheckNumberReq));
    ASSERT_EQ(g.op, c.answer) << c.what;
    if (c.answer == APPI_DIR_CHECK_PHONE_NUMBER_CNF) {
      EXPECT_EQ(g.at(13), c.length_or_cause) << c.what;
      // The confirmation has the size of the request, 8 header bytes and 208 parameter bytes. The
      // error is longer and has 264 bytes.
      EXPECT_EQ(g.bytes.size(), 216u);
    } else {
      EXPECT_EQ(g.at(12), kDirClassRefused) << c.what;
      EXPECT_EQ(g.at(13), c.length_or_cause) << c.what;
      EXPECT_EQ(g.bytes.size(), 264u);
      EXPECT_EQ(g.at(217), 4);
    }
  }
}

TEST_F(SpdFixedDialling, RestrictionQueryAndAModeAlreadyInForce) {
  PutFile(0x09, {EmptyRecord()});
  ListInfo({{0x09, 1, 28}});
  ASSERT_TRUE(WaitState(a_spd_Ready));
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    TheCard().fdn_on = 1;
  }
  const Got r = Ask(APPI_DIR_RESTRICTION_REQ, {0, 0, 0, 0, 0}, 13);
  ASSERT_EQ(r.op, APPI_DIR_RESTRICTION_CNF);
  EXPECT_EQ(r.at(13), 0);
  // Byte 12 of the request selects what is asked. With fixed dialling on, 0 is answered with 0 and
  // 5 with 2, both in byte 13 of a confirmation.
  EXPECT_EQ(Ask(APPI_DIR_RESTRICTION_REQ, {0, 0, 0, 0, 5}, 13).at(13), 2);
  const Got m = Ask(APPI_DIR_CHANGE_MODE_REQ, {0, 0, 0, 0, 0, 0, 7, 0}, 16);
  ASSERT_EQ(m.op, APPI_DIR_CHANGE_MODE_CNF);
  EXPECT_EQ(m.at(14), 7);
  // The requested mode is already in force, so SPD confirms it without having a file invalidated,
  // and nothing on the card changes.
  EXPECT_TRUE(Only(MOBI_SAP_FILE_INVALIDATE_REQ).empty());
}

}  // namespace
}  // namespace spd_testing

namespace spd_testing {
namespace {

// APPI_DIR_SAVE_REQ parameters from byte 8: mask, record, the directory
// record with a PCC name and a digit number.
std::vector<uint8_t> SaveParams(uint16_t mask, uint8_t record, const std::string& name, const std::string& number,
                                std::vector<uint8_t> capability = {}) {
  // The eight header bytes are not part of the parameters, so p[4] is message byte 12.
  std::vector<uint8_t> p(sizeof(DirSaveReq) - 8, 0);
  std::memcpy(&p[4], &mask, 2);
  // Record 0 leaves the choice to SPD: the first free record of a card list, or a new entry of a
  // call list.
  p[6] = record;
  uint8_t* d = &p[8];
  // This fill covers the whole directory record and must come before the fields are set. The
  // number and name are then cleared to 0, so that their text ends with a NUL if it is shorter
  // than the field.
  std::memset(d, 0xFF, sizeof(DirRecord));
  d[4] = 0x81;
  std::memset(d + 6, 0, kDirNumberSize);
  std::memcpy(d + 6, number.data(), number.size());
  // Without a capability the length is 0, and the bytes behind it keep their 0xFF.
  d[48] = static_cast<uint8_t>(capability.size());
  std::copy(capability.begin(), capability.end(), d + 49);
  d[64] = kDirNamePcc;
  std::memset(d + 65, 0, kDirNameSize);
  std::memcpy(d + 65, name.data(), name.size());
  return p;
}

using SpdSave = SpdFixture;

TEST_F(SpdSave, SavesReadsBackAndDeletes) {
  LoadAdn(TenAdn());
  // Record 0 asks for the first free record, which is 1 in this list.
  const Got saved = Ask(APPI_DIR_SAVE_REQ, SaveParams(0x0001, 0, "Eve", "0612"), sizeof(DirSaveReq));
  ASSERT_EQ(saved.op, APPI_DIR_SAVE_CNF);
  EXPECT_EQ(saved.at(14), 1);  // the first free record
  EXPECT_EQ(saved.half(18), 0x0001);
  EXPECT_EQ(saved.half(16), 6);  // after anna, Bob, Bob, Carl and Dora
  const Got read = Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, 1, 255), sizeof(DirReadReq));
  ASSERT_EQ(read.op, APPI_DIR_READ_CNF);
  EXPECT_EQ(read.text(68 + 65), "Eve");
  EXPECT_EQ(read.text(68 + 6), "0612");
  EXPECT_EQ(g_spd.lists[kSpdAdn].used, 6);
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    // The record must be on the card too and not only in SPD's store. files[0x09][0] is record 1,
    // and its first byte is the first letter of the name.
    EXPECT_EQ(TheCard().files[0x09][0][0], 'E');
  }
  const Got deleted = Ask(APPI_DIR_DELETE_REQ, {0, 0, 0, 0, 1, 0, 3, 0}, sizeof(DirDeleteReq));
  ASSERT_EQ(deleted.op, APPI_DIR_DELETE_CNF);
  EXPECT_EQ(deleted.at(14), 3);
  // Mode 10 refuses an empty record, which shows that the deleted one is gone from the store.
  EXPECT_EQ(Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, 3, 10), sizeof(DirReadReq)).at(13), kSpdCauseEmpty);
  // Five records were used, the save made it six and the deletion five again. The sort table has
  // to follow both changes.
  EXPECT_EQ(g_spd.lists[kSpdAdn].used, 5);
  EXPECT_EQ(g_spd.sort_count, 5);
  // Record 0 of a card list cannot be deleted; an empty entry cannot be saved.
  EXPECT_EQ(Ask(APPI_DIR_DELETE_REQ, {0, 0, 0, 0, 1, 0, 0, 0}, sizeof(DirDeleteReq)).at(13), kSpdCauseNotPossible);
  EXPECT_EQ(Ask(APPI_DIR_SAVE_REQ, SaveParams(0x0001, 4, "", ""), sizeof(DirSaveReq)).at(13), kSpdCauseNotPossible);
}

TEST_F(SpdSave, ALongNumberTakesAnExtensionRecord) {
  PutFile(0x09, TenAdn());
  PutFile(0x10, std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(13, 0xFF)));
  ListInfo({{0x09, 10, 28}, {0x10, 3, 13}});
  ASSERT_TRUE(WaitState(a_spd_Ready));
  ASSERT_EQ(StartLoad(kSpdAdn).op, APPI_ACC_START_INIT_PROFILE_CNF);
  // The extension list must be loaded as well, since SPD needs a free record from it for the
  // digits that do not fit.
  ASSERT_EQ(StartLoad(kSpdExt1).op, APPI_ACC_START_INIT_PROFILE_CNF);
  // These are 24 digits at two to a byte. The ADN record takes 20 of them in ten bytes, which with
  // the type byte gives the length 11, and the other 4 go into two bytes of extension record 1.
  const std::string digits = "123456789012345678901234";
  const Got saved = Ask(APPI_DIR_SAVE_REQ, SaveParams(0x0001, 4, "Long", digits), sizeof(DirSaveReq));
  ASSERT_EQ(saved.op, APPI_DIR_SAVE_CNF);
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    const auto& ext = TheCard().files[0x10][0];
    EXPECT_EQ(ext[0], 2);
    EXPECT_EQ(ext[1], 2);
    EXPECT_EQ(TheCard().files[0x09][3][14], 11);  // main length
    EXPECT_EQ(TheCard().files[0x09][3][14 + 13], 1);  // extension identifier
  }
  const Got read = Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, 4, 255), sizeof(DirReadReq));
  ASSERT_EQ(read.op, APPI_DIR_READ_CNF);
  // The read has to follow the extension identifier and join both parts, or only the first 20
  // digits would come back.
  EXPECT_EQ(read.text(68 + 6), digits);
}

TEST_F(SpdSave, AFullListRefusesASaveToTheFirstFreeRecord) {
  LoadAdn({AlphaRecord("a", "1"), AlphaRecord("b", "2")});
  // Both records are used, so there is none to choose. A card list refuses the save, unlike a call
  // list, which gives up its oldest entry.
  EXPECT_EQ(Ask(APPI_DIR_SAVE_REQ, SaveParams(0x0001, 0, "c", "3"), sizeof(DirSaveReq)).at(13), kSpdCauseRecord);
}

TEST_F(SpdSave, AReadDuringAnUpdateIsAnsweredOperationInProgress) {
  LoadAdn(TenAdn());
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    TheCard().answer_updates = false;
  }
  // Send is used instead of Ask because no answer comes while the card holds back the update.
  Send(PID_MMI, APPI_DIR_SAVE_REQ, SaveParams(0x0001, 1, "Eve", "0612"), sizeof(DirSaveReq));
  ASSERT_TRUE(WaitState(a_spd_Update));
  const Got g = Ask(APPI_DIR_READ_REQ, ReadParams(0x0001, 2, 255), sizeof(DirReadReq));
  EXPECT_EQ(g.op, APPI_DIR_READ_ERR);
  EXPECT_EQ(g.at(13), kSpdCauseBusy);
  // Writing requests are refused in the same way as reads, so a second change cannot start while
  // the first is still open.
  EXPECT_EQ(Ask(APPI_DIR_DELETE_REQ, {0, 0, 0, 0, 1, 0, 2, 0}, sizeof(DirDeleteReq)).at(13), kSpdCauseBusy);
}

using SpdCallLists = SpdFixture;

// SPD serves directory requests once the list information came and the
// call-list order table was read, whatever lists the card holds: with none,
// the call lists' save and read are answered.
TEST_F(SpdCallLists, TheDirectoryIsReadyOnceTheOrderTableIsReadEvenWithoutCardLists) {
  // Before the list information has come, the directory must not report itself ready.
  EXPECT_FALSE(spd_DirectoryReady());
  ListInfo({});
  ASSERT_TRUE(WaitState(a_spd_Ready));
  EXPECT_TRUE(spd_DirectoryReady());
  ASSERT_EQ(Ask(APPI_DIR_SAVE_REQ, SaveParams(0x0100, 0, "", "4712"), sizeof(DirSaveReq)).op, APPI_DIR_SAVE_CNF);
  const Got read = Ask(APPI_DIR_READ_REQ, ReadParams(0x0100, 1, 255), sizeof(DirReadReq));
  ASSERT_EQ(read.op, APPI_DIR_READ_CNF);
  EXPECT_EQ(read.text(68 + 6), "4712");
  EXPECT_TRUE(defences_.All().empty());
}

// A new card's indication that comes while the start-up waits for the
// order table is kept until the directory is ready, then taken: no
// defence.
TEST_F(SpdCallLists, ANewCardDuringTheOrderTableReadWaitsForTheReadyState) {
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    // FMM does not answer the block read, which keeps SPD in the order table state until the test
    // sends the answer itself.
    TheCard().answer_blocks = false;
  }
  ListInfo({});
  ASSERT_TRUE(WaitState(a_spd_EepromTableOrderInit));
  // The indication is sent before the block answer, so SPD receives it while it still waits for
  // the order table.
  Send(PID_ACC, SPV_NEW_SIM_CARD_IN_IND, {});
  auto* a = static_cast<eep::FmmBlockCnf*>(RtkGetMemory(sizeof(eep::FmmBlockCnf)));
  // kSpdCallBlock is the block of the order table, and the blocks of the entries follow it.
  a->id = kSpdCallBlock;
  std::memset(a->bytes, 0xFF, sizeof a->bytes);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_FMM), RtkAddress(0, PID_SPD), MOBI_FMM_READ_BLOCKNAME_CNF, a);
  ASSERT_TRUE(WaitState(a_spd_Ready));
  // The kept indication is taken only after the ready state is reached, so the flag can come a
  // little later. The loop allows about five seconds, and the check below decides.
  for (int i = 0; i < 5000 && g_spd_state.new_card == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(g_spd_state.new_card, 1);
  EXPECT_TRUE(defences_.All().empty());
}

TEST_F(SpdCallLists, SaveReadAndTheTwentyFirstSaveReusesTheOldest) {
  // The ADN is loaded first because the call list entry gets its name from there.
  LoadAdn(TenAdn());
  ASSERT_EQ(StartLoad(kSpdClist).op, APPI_ACC_START_INIT_PROFILE_CNF);
  const Got first = Ask(APPI_DIR_SAVE_REQ, SaveParams(0x0100, 0, "", "2222"), sizeof(DirSaveReq));
  ASSERT_EQ(first.op, APPI_DIR_SAVE_CNF);
  EXPECT_EQ(first.at(14), 1);
  // The entry is named from the ADN record with its number.
  const Got read = Ask(APPI_DIR_READ_REQ, ReadParams(0x0100, 1, 255), sizeof(DirReadReq));
  ASSERT_EQ(read.op, APPI_DIR_READ_CNF);
  EXPECT_EQ(read.text(68 + 6), "2222");
  EXPECT_EQ(read.text(68 + 65), "anna");
  EXPECT_EQ(read.at(65), 0);
  EXPECT_EQ(read.half(62), 0x0100);
  // With "2222" these are 21 saves into a list of 20. The oldest entry, "2222", is replaced, the
  // count stays at 20, and the last number saved is 100 + 19, "119".
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(Ask(APPI_DIR_SAVE_REQ, SaveParams(0x0100, 0, "", std::to_string(100 + i)), sizeof(DirSaveReq)).op,
              APPI_DIR_SAVE_CNF);
  EXPECT_EQ(g_spd.call_count[0], 20);
  const Got newest = Ask(APPI_DIR_READ_REQ, ReadParams(0x0100, 1, 255), sizeof(DirReadReq));
  // Entry 1 is the newest call, whatever flash block it was written to.
  EXPECT_EQ(newest.text(68 + 6), "119");
  EXPECT_EQ(newest.at(65), 1);  // no name
  // A call list of no capacity refuses every save.
  EXPECT_EQ(Ask(APPI_DIR_SAVE_REQ, SaveParams(0x0400, 0, "", "1"), sizeof(DirSaveReq)).op, APPI_DIR_SAVE_ERR);
  // SPD writes its own flash blocks only: the order table and the 60 entries.
  std::lock_guard<std::mutex> lock(TheCard().mu);
  // Without this check the loop below would pass even if nothing had been written.
  ASSERT_FALSE(TheCard().saved_blocks.empty());
  for (uint16_t b : TheCard().saved_blocks) {
    EXPECT_GE(b, kSpdCallBlock);
    // The upper limit is included, because the order table takes the first block and the 60
    // entries take the blocks after it.
    EXPECT_LE(b, kSpdCallBlock + kSpdCallListEntries);
  }
}

TEST_F(SpdCallLists, DeleteAnEntryAndANewCardEmptiesTheLists) {
  LoadAdn(TenAdn());
  ASSERT_EQ(StartLoad(kSpdClist).op, APPI_ACC_START_INIT_PROFILE_CNF);
  for (const char* n : {"1", "2", "3"})
    ASSERT_EQ(Ask(APPI_DIR_SAVE_REQ, SaveParams(0x0800, 0, "", n), sizeof(DirSaveReq)).op, APPI_DIR_SAVE_CNF);
  // The mask bytes {0, 8} are 0x0800, low byte first. The entries are ordered "3", "2", "1" from
  // the newest, so deleting entry 2 removes "2" and "1" moves up into its place.
  const Got d = Ask(APPI_DIR_DELETE_REQ, {0, 0, 0, 0, 0, 8, 2, 0}, sizeof(DirDeleteReq));
  ASSERT_EQ(d.op, APPI_DIR_DELETE_CNF);
  EXPECT_EQ(g_spd.call_count[kSpdCallC - kSpdCallA], 2);
  EXPECT_EQ(Ask(APPI_DIR_READ_REQ, ReadParams(0x0800, 2, 255), sizeof(DirReadReq)).text(68 + 6), "1");
  Send(PID_ACC, SPV_NEW_SIM_CARD_IN_IND, {});
  // The status request is queued behind the new card's indication, so its answer already shows the
  // emptied list.
  const Got s = Ask(APPI_DIR_LIST_STATUS_REQ, {0, 0, 0, 0, 0, 8}, 14);
  ASSERT_EQ(s.op, APPI_DIR_LIST_STATUS_CNF);
  EXPECT_EQ(s.at(16), 0);
  EXPECT_EQ(s.at(18), 41);
  // Byte 19 is the name length, as in the ADN status, where it is 14.
  EXPECT_EQ(s.at(19), 35);
}

}  // namespace
}  // namespace spd_testing
