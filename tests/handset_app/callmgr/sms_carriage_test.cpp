// tPhone's short-message requests: the SMS supervisor's requests as SIPRX
// forwards them reach h323Main's queue as mtSMS messages holding the
// kernel message unchanged; other messages are not taken.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

namespace {

// Builds short-message requests as they arrive from SIPRX, hands them to the call manager and
// compares what comes out on the main task's queue. Capture stands in for the outlet's send and
// copies each message into g_sent. A request passes both through the handler itself and through
// the dispatcher, so it is expected twice, wrapped in a call manager header.
std::vector<std::pair<int, std::vector<uint8_t>>> g_sent;

int Capture(int qid, const void* buf, int len) {
  const auto* p = static_cast<const uint8_t*>(buf);
  g_sent.emplace_back(qid, std::vector<uint8_t>(p, p + len));
  // The full length is returned, as a send that took everything would.
  return len;
}

// The length word covers header and parameters, and the receiver is SIPRX in each message, so
// tests vary just the sender, the id and the parameters.
std::vector<uint8_t> Forwarded(RtkProcessAddress tx, RtkMessageId id, std::vector<uint8_t> params) {
  std::vector<uint8_t> m(sizeof(RtkMessage) + params.size());
  const RtkMessage h{static_cast<uint16_t>(m.size()), tx, RtkAddress(0, PID_SIPRX), id};
  std::memcpy(m.data(), &h, sizeof h);
  std::copy(params.begin(), params.end(), m.begin() + sizeof h);
  return m;
}

TEST(SmsRequests, ReachTheHcmQueueUnchanged) {
  CallMgrOutlet o = CallMgr_Outlet();
  o.send = Capture;
  CallMgr_SetOutlet(&o);
  g_sent.clear();
  // 178 parameter bytes; the filling of 0xFF makes a cut or shifted copy show up in the comparison
  // below.
  std::vector<uint8_t> transmit(1 + 177, 0xFF);
  transmit[0] = 0;
  transmit[1] = 4;
  const std::vector<std::vector<uint8_t>> taken = {
      Forwarded(RtkAddress(0, PID_SPM), CAPI_SMS_TRANSMIT_REQ, transmit),
      Forwarded(RtkAddress(0, PID_SPM), CAPI_SMS_RECEIVE_RSP, {0, 22, 2, 0xD0, 0}),
      Forwarded(RtkAddress(0, PID_SPM), CAPI_SMS_MEMORY_AVAIL_REQ, {0}),
  };
  for (const auto& m : taken) {
    EXPECT_TRUE(CallMgr_SmsRequest(m.data(), static_cast<int>(m.size())));
    CallMgr_PhoneDispatch(m.data(), static_cast<int>(m.size()));
  }
  const std::vector<std::vector<uint8_t>> others = {
      Forwarded(RtkAddress(0, PID_MMI), CAPI_SMS_TRANSMIT_REQ, {0, 0}),   // not the supervisor's
      Forwarded(RtkAddress(0, PID_SPM), CAPI_SMS_TRANSMIT_CNF, {0, 0, 0}),  // not a request
      std::vector<uint8_t>(24, 0),                                          // the call manager's own
  };
  // A refused message must also send nothing; the count of g_sent below would show it.
  for (const auto& m : others) EXPECT_FALSE(CallMgr_SmsRequest(m.data(), static_cast<int>(m.size())));
  // The length word must be the forwarded length.
  auto cut = taken[2];
  EXPECT_FALSE(CallMgr_SmsRequest(cut.data(), static_cast<int>(cut.size()) - 1));
  // Taken out before the first assertion that can leave the test, so that Capture is not left
  // installed for later tests.
  CallMgr_SetOutlet(nullptr);
  ASSERT_EQ(g_sent.size(), 2 * taken.size());
  for (size_t i = 0; i < g_sent.size(); ++i) {
    const auto& [qid, bytes] = g_sent[i];
    // Two sends for each request: entries 0 and 1 belong to request 0, 2 and 3 to request 1.
    const auto& m = taken[i / 2];
    EXPECT_EQ(qid, kCallMgrQueueHcm);
    ASSERT_EQ(bytes.size(), sizeof(mMSG_MsgHdr) + m.size());
    mMSG_MsgHdr h;
    std::memcpy(&h, bytes.data(), sizeof h);
    EXPECT_EQ(h.type, mtSMS);
    EXPECT_EQ(h.subType, 0u);
    // The kernel message follows the header byte for byte, its own header included.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + sizeof h, bytes.end()), m);
  }
}

}  // namespace
