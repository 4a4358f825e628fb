// SPC's call functions and its history: emergency numbers, the list of
// emergency codes, call instances and ids, audio switching, repeat
// categories, the toolkit cause map, charging intervals, and the ring of
// history entries with its print.
#include "tests/handset_app/PROT/spv/spvcom/spc_fixture.h"

namespace spc_testing {
namespace {

// Calls SPC's helper functions directly and compares their results with tables of expected values.
// The fixture cases bring SPC to s_spc_Ready first, because they need its loaded codes, its
// instance table or its messages to HAU, and they settle its queue before they count messages. The
// plain cases need no running process. The history cases call spc_ResetData first, because the
// ring and its index are kept from one call to the next. Number builds the record the emergency
// checks take, 0x81 and then the digits from byte 2, and HistoryLines turns the printed history
// into lines to compare.
std::vector<uint8_t> Number(const std::string& digits) {
  std::vector<uint8_t> n(kSpcNumberRecordSize, 0);
  n[0] = 0x81;
  std::memcpy(n.data() + 2, digits.data(), digits.size());
  return n;
}

// Loads the codes by a second initialisation after StartReady, with the test answering the read in
// the SIM's place. The tests below call LoadCodes before anything else.
class SpcCodesTest : public SpcTest {
 protected:
  // Emergency codes 1 to 5 read from the SIM (BCD, 3 bytes each).
  void LoadCodes(const std::vector<uint8_t>& codes) {
    // The code file is marked readable before the request, so that the request leads to a SIM read
    // and SPC waits for it in s_spc_WaitEcc.
    F().access[2] = kSpcAccessible;
    StartReady();
    Send(PID_ACC, SPV_CALL_START_INIT_ECC_REQ, 16, {{12, 2}, {13, 0xFF}});
    ASSERT_TRUE(WaitState(s_spc_WaitEcc));
    // The codes start at byte 12 with the low half of each byte first: 0x19, 0xF1, 0xFF gives 9,
    // 1, 1 and then filler, so "911".
    SendBytes(PID_SAP, MOBI_SAP_BINARY_READ_CNF, 28, 12, codes);
    ASSERT_TRUE(WaitState(s_spc_Ready));
    // StartReady has already brought one of these confirmations, so the second one belongs to the
    // codes; byte 12 tells which initialisation it answers.
    const Got cnf = WaitFor(APPI_ACC_START_INIT_PROFILE_CNF, PID_ACC, 2);
    EXPECT_EQ(cnf.bytes[12], kSpcInitEcc);
  }
};

TEST_F(SpcCodesTest, EmergencyNumbersBySenderTypeAndFileAccess) {
  // The five slots hold 911, empty, 999, empty, empty. 999 therefore lies behind an empty slot,
  // and the table expects 0 for it.
  LoadCodes({0x19, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0x99, 0xF9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  struct Case {
    const char* digits;
    uint8_t sender;
    uint8_t type;
    uint8_t readable;
    uint8_t want;
  };
  // 112 counts for both senders and without a readable file, while 911 counts here only from the
  // MMI, with type 0 and the file readable. "1122" begins with 112 and still gives 0, so the whole
  // number has to match.
  const Case cases[] = {
      {"112", PID_MMI, 0, 1, 1}, {"112", PID_STK, 8, 0, 1}, {"999", PID_MMI, 0, 1, 0},
      {"911", PID_MMI, 0, 1, 1}, {"911", PID_STK, 0, 1, 0}, {"911", PID_MMI, 4, 1, 0},
      {"911", PID_MMI, 8, 1, 0}, {"911", PID_MMI, 0, 0, 0}, {"1122", PID_MMI, 0, 1, 0},
      {"", PID_MMI, 0, 1, 0},
  };
  for (const Case& c : cases) {
    // The codes stay loaded through the loop and only the access status changes, so a check must
    // ask for the status anew. The 1 serves as a status other than kSpcAccessible.
    F().access[2] = c.readable != 0 ? kSpcAccessible : 1;
    EXPECT_EQ(spc3_09CheckEmergencyNumber(c.sender, Number(c.digits).data(), kSpcNumberRecordSize, c.type), c.want)
        << c.digits << " from " << int(c.sender) << " type " << int(c.type) << " readable " << int(c.readable);
  }
  // The same through the request: the record comes back with the answer.
  F().access[2] = kSpcAccessible;
  // The record is placed at byte 12 and its digits begin two bytes in, which is why the answer's
  // text is read from byte 14.
  SendBytes(PID_MMI, APPI_CALL_CHECK_EMERGENCY_REQ, 60, 12, Number("911"));
  const Got cnf = WaitFor(APPI_CALL_CHECK_EMERGENCY_CNF, PID_MMI);
  EXPECT_STREQ(reinterpret_cast<const char*>(cnf.bytes.data() + 14), "911");
  EXPECT_EQ(cnf.bytes[56], 1);
}

TEST_F(SpcCodesTest, EmergencyListPutsTheFilledCodesFirst) {
  // The third SIM slot is 0x11, 0xF0, 0xFF, which is "110"; the second is empty, so the list has a
  // gap to close.
  LoadCodes({0x19, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  Send(PID_MMI, APPI_CALL_EMERGENCY_NUMBERS_REQ, 12);
  // Received does not wait, and its result is indexed directly, so the answer must have arrived by
  // now.
  Settle();
  const Got cnf = Received(APPI_CALL_EMERGENCY_NUMBERS_CNF, PID_MMI)[0];
  // The answer has six slots of 8 bytes from byte 12. 112 takes the first, 911 follows, and 110
  // moves up from the third SIM slot to offset 16.
  const char* slots = reinterpret_cast<const char*>(cnf.bytes.data() + 12);
  EXPECT_STREQ(slots, "112");
  EXPECT_STREQ(slots + 8, "911");
  EXPECT_STREQ(slots + 16, "110");
  for (int s = 3; s < 6; ++s) EXPECT_STREQ(slots + 8 * s, "") << s;
}

// Indexes are handed out from 0 and call ids from 1, so instance i gets id i + 1. A full table
// answers kSpcNone for an instance and 0 for an id.
TEST_F(SpcTest, SevenInstancesFillTheTable) {
  StartReady();
  Settle();
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    const uint8_t index = spc3_CreateCallInstance();
    ASSERT_EQ(index, i);
    const SpcCallInstance* c = spc3_Call(index);
    EXPECT_EQ(c->ti, kSpcNone);
    EXPECT_EQ(c->setup.sender_pid, kSpcNone);
    EXPECT_EQ(c->flags, kSpcFlagAudio);
    // The id has to be stored in the instance, because spc3_NewCallId finds the ids in use there;
    // otherwise the next round would get the same one.
    spc3_Call(index)->call_id = spc3_NewCallId();
    EXPECT_EQ(c->call_id, i + 1);
  }
  EXPECT_EQ(spc3_CreateCallInstance(), kSpcNone);
  EXPECT_EQ(spc3_NewCallId(), 0);
  // Instance 2 held id 3, so ending it frees exactly these two values, and both are given out
  // again.
  spc3_KillCallInstance(2);
  EXPECT_EQ(spc3_NewCallId(), 3);
  EXPECT_EQ(spc3_CreateCallInstance(), 2);
}

TEST_F(SpcTest, AudioIsSwitchedOffOnlyAfterItWasSwitchedOn) {
  StartReady();
  Settle();
  const uint8_t index = spc3_CreateCallInstance();
  // Orders 17 and 19 come before any 16, so neither a close nor a mute may reach HAU.
  spc3_SwitchAudio(index, 17, 0);
  spc3_SwitchAudio(index, 19, 0);
  Settle();
  EXPECT_EQ(Count(MOBI_HAU_CLOSE_REQ) + Count(MOBI_HAU_AUDIO_MUTE_REQ), 0u);
  // Order 16 opens the audio, and its last argument travels in byte 8 of the open request.
  spc3_SwitchAudio(index, 16, 5);
  const Got open = WaitFor(MOBI_HAU_OPEN_REQ, PID_HAU);
  EXPECT_EQ(open.bytes.size(), 24u);
  EXPECT_EQ(open.bytes[8], 5);
  spc3_SwitchAudio(index, 19, 0);
  WaitFor(MOBI_HAU_AUDIO_MUTE_REQ, PID_HAU);
  spc3_SwitchAudio(index, 17, 0);
  WaitFor(MOBI_HAU_CLOSE_REQ, PID_HAU);
  EXPECT_FALSE(spc3_AudioOn());
  // A data call's instance does not switch the audio.
  spc3_Call(index)->flags = 0;
  // The audio is off at this point, so a missing second open can only come from the cleared flag.
  spc3_SwitchAudio(index, 16, 0);
  Settle();
  EXPECT_EQ(Count(MOBI_HAU_OPEN_REQ), 1u);
}

TEST(SpcFunctions, RepeatCategoriesAndDelays) {
  spc_ResetData();
  struct Case {
    uint8_t cause_class, cause, category, delay;
  };
  // The class counts as well as the cause: 17 gives category 10 under class 67 but 0 under class
  // 16. Category 0 has no delay.
  const Case cases[] = {{67, 17, 10, 5}, {67, 47, 10, 5}, {67, 38, 1, 5}, {67, 16, 0, 0}, {16, 17, 0, 0}};
  for (const Case& c : cases) {
    const uint8_t category = spc3_RepeatCategory(c.cause_class, c.cause);
    EXPECT_EQ(category, c.category) << int(c.cause);
    EXPECT_EQ(spc3_RepeatDelay(category), c.delay) << int(c.cause);
  }
}

TEST(SpcFunctions, ToolkitCauseMap) {
  // 16 and 0 have no value of their own and both give 2.
  const std::pair<uint8_t, uint8_t> cases[] = {{22, 0x10}, {21, 0x44}, {26, 0x77}, {17, 0x10}, {16, 2}, {0, 2}};
  for (auto [cause, value] : cases) EXPECT_EQ(spc3_MapCauseForToolkit(cause), value) << int(cause);
}

// Ticks of 1/128 s: e x 12.8, rounded up.
TEST(SpcFunctions, ChargingIntervalTicks) {
  // 3 tenths are 38.4 ticks and become 39, 1 tenth is 12.8 and becomes 13, while 5 tenths are
  // exactly 64 and stay so.
  const std::pair<uint16_t, uint32_t> cases[] = {{10, 128}, {5, 64}, {1, 13}, {3, 39}, {0, 0}, {600, 7680}};
  for (auto [tenths, ticks] : cases) EXPECT_EQ(spc1_IntervalTicks(tenths), ticks) << tenths;
}

TEST(SpcFunctions, BearerListRecords) {
  uint8_t empty[kSpcBcListSize], aux[kSpcBcListSize], data[kSpcBcListSize], two[kSpcBcListSize];
  spc3_InitBcList(0, empty);
  spc3_InitBcList(2, aux);
  spc3_InitBcList(2, data);
  // This one byte turns kind 2 into kind 1: 0xA6 is needed at byte 5. A changed first byte, as in
  // the list below, has the same effect.
  data[5] = 0xA2;
  spc3_InitBcList(2, two);
  two[0] = 1;
  EXPECT_EQ(aux[4], 1);
  EXPECT_EQ(aux[5], 0xA6);
  EXPECT_EQ(spc3_BcListKind(nullptr), 0);
  EXPECT_EQ(spc3_BcListKind(empty), 0);
  EXPECT_EQ(spc3_BcListKind(aux), 2);
  EXPECT_EQ(spc3_BcListKind(data), 1);
  EXPECT_EQ(spc3_BcListKind(two), 1);
  uint8_t copy[kSpcBcListSize];
  std::memcpy(copy, aux, sizeof copy);
  EXPECT_TRUE(spc3_SameBcList(aux, copy));
  EXPECT_FALSE(spc3_SameBcList(aux, data));
  EXPECT_FALSE(spc3_SameBcList(aux, two));
}

TEST(SpcFunctions, NumberElementsAndValueSizes) {
  const uint8_t a[] = {1, 2, 3}, b[] = {9};
  uint8_t out[16];
  EXPECT_EQ(spc3_EncodeNumber({0x81, a, 3, nullptr, 0}, out, sizeof out), 6u);
  // The first byte counts what follows it, so the function returns one more: 5 and 6 here, 8 and 9
  // with the second part. 0x81 appears only in the longer form.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{5, 1, 3, 1, 2, 3}));
  EXPECT_EQ(spc3_EncodeNumber({0x81, a, 3, b, 1}, out, sizeof out), 9u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 9), (std::vector<uint8_t>{8, 2, 0x81, 3, 1, 2, 3, 1, 9}));
  EXPECT_EQ(spc3_EncodeNumber({0x81, nullptr, 0, nullptr, 0}, out, sizeof out), 0u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(spc3_EncodeNumber({0x81, a, 3, b, 1}, out, 8), 0u);  // does not fit
  // One byte reaches up to 127, and 128 already needs two. 0xFFFF means no value and takes no
  // bytes.
  const std::pair<uint16_t, uint8_t> sizes[] = {{0xFFFF, 0}, {0, 1}, {127, 1}, {128, 2}, {0xFFFE, 2}};
  for (auto [v, n] : sizes) EXPECT_EQ(spc3_ValueSize(v), n) << v;
}

TEST(SpcFunctions, RemoveSlashesKeepsTheRestOfTheNumber) {
  // The slashes are removed in place, so the text must be a writable array.
  char a[] = "80/77/19";
  EXPECT_EQ(spc2_RemoveSlashes(a), 1);
  EXPECT_STREQ(a, "807719");
  char b[] = "////";
  spc2_RemoveSlashes(b);
  EXPECT_STREQ(b, "");
  EXPECT_EQ(spc2_RemoveSlashes(nullptr), 0);
}

std::vector<std::string> HistoryLines() {
  testing::internal::CaptureStdout();
  spc2_ShowCallHistory();
  const std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  size_t start = 0;
  // Only lines closed by a newline are collected; text after the last one would be dropped.
  for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) lines.push_back(out.substr(start, nl - start));
  return lines;
}

TEST(SpcHistory, OneEntryIsOneNumberedLine) {
  spc_ResetData();
  spc2_AddCallHistory(APPI_CALL_HOLD_REQ, "(call_id:1)");
  const std::vector<std::string> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "CALL HISTORY");
  // "0.\t[YYYY/MM/DD  hh:mm:ss] \tNAME" and the text.
  const std::string& line = lines[2];
  // The date in the sample string only supplies the length; the time printed is that of the run.
  ASSERT_EQ(line.size(), std::string("0.\t[2026/12/28  10:00:00] \tAPPI_CALL_HOLD_REQ(call_id:1)").size()) << line;
  EXPECT_EQ(line.substr(0, 5), "0.\t[2") << line;
  EXPECT_EQ(line.substr(8, 1) + line.substr(11, 1) + line.substr(14, 2) + line.substr(18, 1) + line.substr(21, 1), "//  ::")
      << line;
  // "0.\t[" takes 4 characters and the date with the time 20, so the closing bracket is at 24.
  EXPECT_EQ(line.substr(24), "] \tAPPI_CALL_HOLD_REQ(call_id:1)") << line;
}

TEST(SpcHistory, TheRingOverwritesTheOldestAndPrintsFromTheNextSlot) {
  spc_ResetData();
  // The ring has 200 slots: e200 and e201 overwrite slots 0 and 1, which leaves e2 in slot 2 as
  // the oldest entry.
  for (int i = 0; i < 202; ++i) spc2_AddCallHistory(APPI_CALL_HOLD_REQ, ("e" + std::to_string(i)).c_str());
  EXPECT_EQ(spc2_HistoryIndex(), 1);
  EXPECT_STREQ(spc2_HistoryEntry(1)->text, "e201");
  const std::vector<std::string> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 202u);
  // The Q ends the message name, so "Qe2" shows that the text is e2 and not the tail of a longer
  // one.
  EXPECT_EQ(lines[2].substr(lines[2].size() - 3), "Qe2") << lines[2];
  // The printed numbers count lines, not slots: e201 is in slot 1 but is printed as 199.
  EXPECT_NE(lines.back().find("199.\t"), std::string::npos);
  EXPECT_NE(lines.back().find("e201"), std::string::npos) << lines.back();
}

TEST(SpcHistory, CallStartsAndEndsAreMarkedAndLongTextsAreNotStored) {
  spc_ResetData();
  spc2_AddCallHistory(APPI_CALL_MO_SETUP_REQ, "(call_type :0 , call_id = 1, called:4711)");
  // A text of 60 characters leaves an entry with empty text, while 59 are still kept. The next
  // line compares addresses: the function returns the stored text itself.
  spc2_AddCallHistory(APPI_CALL_DISCONNECT_CNF, std::string(60, 'x').c_str());
  EXPECT_EQ(spc2_AddCallHistory(APPI_CALL_SETUP_IND, std::string(59, 'y').c_str()), spc2_HistoryEntry(2)->text);
  EXPECT_STREQ(spc2_HistoryEntry(1)->text, "");
  EXPECT_EQ(spc2_HistoryEntry(2)->month >= 1 && spc2_HistoryEntry(2)->month <= 12, true);
  const std::vector<std::string> lines = HistoryLines();
  // Two heading lines, three entries and three marks make 8. A start mark stands before its entry,
  // the end mark after it.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], ">>>>>> ORIGINATING CALL START =========");
  EXPECT_NE(lines[4].find("APPI_CALL_DISCONNECT_CNF"), std::string::npos);
  EXPECT_EQ(lines[5], "======= CALL_TERMINATED <<<<<");
  EXPECT_EQ(lines[6], "<<<<<<  TERMINATING CALL START=========");
}

}  // namespace
}  // namespace spc_testing
