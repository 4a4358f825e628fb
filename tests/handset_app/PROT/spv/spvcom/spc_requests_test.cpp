// SPC's answers to the MMI's call requests outside the relay: refusals on
// unknown calls, the call status, the AoC counters, and the state list on
// the calls it holds.
#include "tests/handset_app/PROT/spv/spvcom/spc_fixture.h"

namespace spc_testing {
namespace {

// Copies the half-open range from up to from + n. Nothing checks the iterators, so the message
// must hold at least from + n bytes.
std::vector<uint8_t> Bytes(const Got& g, size_t from, size_t n) {
  return std::vector<uint8_t>(g.bytes.begin() + static_cast<long>(from), g.bytes.begin() + static_cast<long>(from + n));
}

TEST_F(SpcTest, RequestsOnCallsSpcDoesNotHoldAreRefused) {
  StartReady();
  // Each pair in set and want is a byte offset from the start of the message and the value there.
  // Bytes that want does not list go unchecked.
  struct Case {
    const char* what;
    RtkMessageId request;
    uint16_t size;
    std::vector<std::pair<size_t, uint8_t>> set;
    RtkMessageId answer;
    std::vector<std::pair<size_t, uint8_t>> want;
  };
  // Byte 21 returns the call number, but for multiparty requests the operation: the split naming
  // call 3 is answered with 121, not 3. Read and save errors return the element in byte 14
  // instead. Operation 125 names call 1 and still gets 6 rather than 25 in byte 13.
  const Case cases[] = {
      {"hold of call 1", APPI_CALL_HOLD_REQ, 16, {{12, 1}}, APPI_CALL_HOLD_ERR, {{12, 16}, {13, 25}, {21, 1}}},
      {"retrieve of call 2", APPI_CALL_RETRIEVE_REQ, 16, {{12, 2}}, APPI_CALL_RETRIEVE_ERR, {{12, 16}, {13, 25}, {21, 2}}},
      {"swap without calls", APPI_CALL_SWAP_REQ, 16, {}, APPI_CALL_SWAP_ERR, {{12, 16}, {13, 6}}},
      {"multiparty operation 125", APPI_CALL_MPTY_REQ, 16, {{12, 1}, {13, 125}}, APPI_CALL_MPTY_ERR,
       {{12, 16}, {13, 6}, {21, 125}}},
      {"multiparty split of an unknown call", APPI_CALL_MPTY_REQ, 16, {{12, 3}, {13, 121}}, APPI_CALL_MPTY_ERR,
       {{12, 16}, {13, 25}, {21, 121}}},
      {"transfer without calls", APPI_CALL_ECT_REQ, 12, {}, APPI_CALL_ECT_ERR, {{12, 16}, {13, 6}}},
      {"release of the set-up in progress", APPI_CALL_DISCONNECT_REQ, 16, {{12, 0}}, APPI_CALL_DISCONNECT_ERR,
       {{12, 16}, {13, 6}, {21, 0}}},
      {"release of call 4", APPI_CALL_DISCONNECT_REQ, 16, {{12, 4}}, APPI_CALL_DISCONNECT_ERR,
       {{12, 16}, {13, 25}, {21, 4}}},
      {"read of element 2", APPI_CALL_READ_REQ, 16, {{12, 2}}, APPI_CALL_READ_ERR, {{12, 16}, {13, 6}, {14, 2}}},
      {"read of ACM not readable", APPI_CALL_READ_REQ, 16, {{12, 0}}, APPI_CALL_READ_ERR, {{12, 16}, {13, 1}, {14, 0}}},
      {"save of element 3", APPI_CALL_SAVE_REQ, 20, {{16, 3}}, APPI_CALL_SAVE_ERR, {{12, 16}, {13, 6}, {14, 3}}},
      {"save of ACMmax not writable", APPI_CALL_SAVE_REQ, 20, {{16, 1}}, APPI_CALL_SAVE_ERR,
       {{12, 16}, {13, 1}, {14, 1}}},
  };
  for (const Case& c : cases) {
    // Some rows share an answer type, such as the two releases, so the count taken before sending
    // keeps an earlier row's answer from passing for this one.
    const size_t before = Count(c.answer, PID_MMI);
    Send(PID_MMI, c.request, c.size, c.set);
    const Got got = WaitFor(c.answer, PID_MMI, before + 1);
    EXPECT_EQ(got.from, PID_SPC) << c.what;
    // at() throws when the answer is shorter than the offset, so a truncated answer fails the test
    // instead of being read past its end.
    for (auto [at, v] : c.want) EXPECT_EQ(got.bytes.at(at), v) << c.what << " byte " << at;
  }
  EXPECT_EQ(State(), s_spc_Ready);
  std::lock_guard<std::mutex> lock(F().mu);
  EXPECT_TRUE(F().requests.empty());
}

TEST_F(SpcTest, StatusWithoutCallsIsSevenZeroBytes) {
  StartReady();
  Send(PID_MMI, APPI_CALL_STATUS_REQ, 12);
  const Got cnf = WaitFor(APPI_CALL_STATUS_CNF, PID_MMI);
  EXPECT_EQ(cnf.bytes.size(), 20u);
  // Covers bytes 12 to 18; the last of the 20 bytes is not compared.
  EXPECT_EQ(Bytes(cnf, 12, 7), std::vector<uint8_t>(7, 0));
}

TEST_F(SpcTest, SaveIsLimitedToThreeBytesAndAnsweredAfterTheSimWrite) {
  // The access arrays run opposite to the element numbers: index 1 belongs to element 0 (ACM),
  // index 0 to element 1 (ACMmax).
  F().update_access[1] = kSpcAccessible;
  StartReady();
  // One more than three bytes can hold, so the write and the confirmation must both carry
  // 0xFFFFFF.
  const uint32_t value = 0x1000000;
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  Send(PID_MMI, APPI_CALL_SAVE_REQ, 20, {{12, bytes[0]}, {13, bytes[1]}, {14, bytes[2]}, {15, bytes[3]}, {16, 0}});
  ASSERT_TRUE(WaitState(s_spc_WaitAocUpdate));
  {
    // The block ends the lock before the confirmation is sent, so SPC's side is not held up by the
    // test.
    std::lock_guard<std::mutex> lock(F().mu);
    ASSERT_EQ(F().updates.size(), 1u);
    EXPECT_EQ(F().updates[0], (std::vector<uint8_t>{0x23, 0xFF, 0xFF, 0xFF}));
  }
  Send(PID_SAP, MOBI_SAP_RECORD_UPDATE_CNF, 16);
  const Got cnf = WaitFor(APPI_CALL_SAVE_CNF, PID_MMI);
  uint32_t saved = 0;
  std::memcpy(&saved, cnf.bytes.data() + 12, 4);
  EXPECT_EQ(saved, 0xFFFFFFu);
  EXPECT_EQ(cnf.bytes[16], 0);
  EXPECT_TRUE(WaitState(s_spc_Ready));
  EXPECT_EQ(spc_Acm(), 0xFFFFFFu);
}

TEST_F(SpcTest, SaveErrorIsAnsweredWithTheSimCause) {
  F().update_access[0] = kSpcAccessible;
  StartReady();
  Send(PID_MMI, APPI_CALL_SAVE_REQ, 20, {{16, 1}});
  ASSERT_TRUE(WaitState(s_spc_WaitAocUpdate));
  Send(PID_SAP, MOBI_SAP_BINARY_UPDATE_ERR, 16, {{8, 0x47}, {9, 0x98}, {10, 0x04}});
  const Got err = WaitFor(APPI_CALL_SAVE_ERR, PID_MMI);
  EXPECT_EQ(err.bytes[12], kSpcClassSim);
  EXPECT_EQ(err.bytes[14], 1);
  EXPECT_TRUE(WaitState(s_spc_Ready));
  // A failed write must leave the stored maximum as it was, here still unknown.
  EXPECT_EQ(spc_AcmMax(), kSpcUnknown);
}

TEST_F(SpcTest, ReadAnswersAKnownReadableValue) {
  F().access[0] = kSpcAccessible;
  F().access[1] = kSpcAccessible;
  Send(PID_ACC, SPV_CALL_START_INIT_AOC_REQ, 16, {{12, 3}, {13, 0xFF}});
  ASSERT_TRUE(WaitState(s_spc_WaitAocRead));
  // The ACM value ends at byte 13 and the ACMmax value at byte 14. Different numbers, 42 and 99,
  // show that the later read picks the right element.
  Send(PID_SAP, MOBI_SAP_RECORD_READ_CNF, 20, {{13, 42}});
  Send(PID_SAP, MOBI_SAP_BINARY_READ_CNF, 20, {{14, 99}});
  ASSERT_TRUE(WaitState(s_spc_Ready));
  Send(PID_MMI, APPI_CALL_READ_REQ, 16, {{12, 1}});
  const Got cnf = WaitFor(APPI_CALL_READ_CNF, PID_MMI);
  uint32_t v = 0;
  std::memcpy(&v, cnf.bytes.data() + 12, 4);
  EXPECT_EQ(v, 99u);
  EXPECT_EQ(cnf.bytes[16], 1);
}

}  // namespace
}  // namespace spc_testing
