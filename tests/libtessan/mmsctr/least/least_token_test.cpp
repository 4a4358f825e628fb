// The token answer in process 42: a cancel drops it, an HTTP error ends the
// waiting request with the translated status, no token or no waiting
// request ends it; the storage state is back to 1 but after a cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/mmsctr/least/least_token.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_socket.h"

namespace {

// Holds the request number and engine status of each HandleMsgEnd call. An empty list therefore
// shows that a path ended or dropped the request without reporting it to the client.
std::vector<std::pair<uint32_t, uint32_t>> g_ends;

class TokenAnswer : public ::testing::Test {
 protected:
  // Leaves a waiting get request numbered 77 with an empty token and no cancel pending. The
  // storage state is not set here: each test chooses gv_StorageRequest before it sends an answer.
  void SetUp() override {
    g_ends.clear();
    MmsToolkitCalls calls;
    calls.HandleMsgEnd = [](uint32_t h, uint32_t s) {
      g_ends.emplace_back(h, s);
      return 0;
    };
    mms_InstallToolkitCalls(calls);
    std::memset(&gs_SRWaitingMsg, 0, sizeof gs_SRWaitingMsg);
    gs_SRWaitingMsg.number = 77;
    gs_SRWaitingMsg.kind = kSrWaitingGet;
    gv_transaction_cancel = 0;
  }
  void TearDown() override {
    mms_InstallToolkitCalls(MmsToolkitCalls{});
    gv_StorageRequest = SR_INITIAL;
    gv_transaction_cancel = 0;
  }
  // Hands the message straight to the handler, with no kernel between, so the results can be
  // checked on return. The message starts zeroed and the copy leaves out its last byte, so the
  // token always ends in a zero.
  static void Answer(const char* token, int32_t status, uint8_t from = PID_SIPRX) {
    MmsCtrSipRecvReq m{};
    m.header.length = sizeof m;
    m.header.tx = RtkAddress(0, from);
    m.header.op = MAPI_MMSCTR_SIP_RECV_REQ;
    std::strncpy(m.token, token, sizeof m.token - 1);
    m.status = status;
    RtkReceived r{};
    r.message = &m.header;
    r.kind = kRtkReceivedMessage;
    mmsctr9_0SipRecvMessage(&r);
  }
};

TEST_F(TokenAnswer, ACancelDropsTheAnswer) {
  gv_StorageRequest = SR_REQEUST;
  // The cancel is used up by the answer it drops: the flag falls to 0 while the storage state
  // stays as it was, even though the status is a good 200.
  gv_transaction_cancel = 1;
  Answer("4712", 200);
  EXPECT_EQ(gv_transaction_cancel.load(), 0);
  EXPECT_EQ(gv_StorageRequest, SR_REQEUST);
  EXPECT_TRUE(g_ends.empty());
  EXPECT_EQ(gs_SRWaitingMsg.token[0], '\0');
}

TEST_F(TokenAnswer, AnHttpErrorEndsTheRequestTranslated) {
  // The expected values come from TranslateHTTPErrorCode itself, so this checks that the
  // translated status reaches the client, not what each translation is. The -1 shows that a
  // negative status takes the same path as an HTTP error.
  struct Case {
    int32_t status;
    uint32_t engine;
  } const cases[] = {{404, TranslateHTTPErrorCode(404)}, {500, TranslateHTTPErrorCode(500)},
                     {503, TranslateHTTPErrorCode(503)}, {-1, TranslateHTTPErrorCode(-1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    g_ends.clear();
    // The answer before set the state back to SR_INITIAL, so each case must make the request wait
    // again.
    gv_StorageRequest = SR_REQEUST;
    Answer("4712", c.status);
    ASSERT_EQ(g_ends.size(), 1u);
    EXPECT_EQ(g_ends[0].first, 77u);
    EXPECT_EQ(g_ends[0].second, c.engine);
    EXPECT_EQ(gv_StorageRequest, SR_INITIAL);
    EXPECT_EQ(gs_SRWaitingMsg.token[0], '\0');
  }
}

TEST_F(TokenAnswer, AnAnswerFromAnotherProcessIsIgnored) {
  gv_StorageRequest = SR_REQEUST;
  // The same 404 from PID_SIPRX ends the request in the test above; only the sender differs here.
  Answer("4712", 404, PID_MMI);
  EXPECT_EQ(gv_StorageRequest, SR_REQEUST);
  EXPECT_TRUE(g_ends.empty());
  EXPECT_EQ(gs_SRWaitingMsg.token[0], '\0');
}

// The handler is called directly with a timer record, which carries the timer's id in word and no
// message. Only SR_REQEUST falls back to SR_INITIAL; a request already at SR_HTTPPOSTED is left
// alone.
TEST_F(TokenAnswer, TheTransactionTimerEndsOnlyAWaitingRequest) {
  RtkReceived r{};
  r.word = MMS_TRANSACTION_TIMER;
  r.kind = kRtkReceivedTimer;
  gv_StorageRequest = SR_REQEUST;
  mmsctr_LeastTransactionTimeout(&r);
  EXPECT_EQ(gv_StorageRequest, SR_INITIAL);
  gv_StorageRequest = SR_HTTPPOSTED;
  mmsctr_LeastTransactionTimeout(&r);
  EXPECT_EQ(gv_StorageRequest, SR_HTTPPOSTED);
  // Neither went through the client's reports.
  EXPECT_TRUE(g_ends.empty());
}

TEST_F(TokenAnswer, NoTokenOrNoWaitingRequestEndsIt) {
  gv_StorageRequest = SR_REQEUST;
  Answer("", 200);
  EXPECT_EQ(gv_StorageRequest, SR_INITIAL);
  EXPECT_EQ(gs_SRWaitingMsg.token[0], '\0');
  gv_StorageRequest = SR_HTTPPOSTED;
  // This time the token is present but the state is not SR_REQEUST, so the token is not kept and
  // the state still returns to SR_INITIAL.
  Answer("4712", 200);
  EXPECT_EQ(gv_StorageRequest, SR_INITIAL);
  EXPECT_EQ(gs_SRWaitingMsg.token[0], '\0');
  // Neither went through the client's reports.
  EXPECT_TRUE(g_ends.empty());
}

}  // namespace
