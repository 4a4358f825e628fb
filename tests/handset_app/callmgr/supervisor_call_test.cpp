// The call supervisor's call on the switch line: a set-up refused or
// taken (off hook, its answer to the router), the ends of its dial
// strings answered by tPhone, the call's end once the line is on hook.
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/callmgr/callmgr_state.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "tests/handset_app/callmgr/callmgr_fixture.h"
#include "tests/support/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An APPI_CALL_MO_SETUP_REQ of 304 bytes, `number` at byte 178.
Bytes SetupReq(const std::string& number, RtkProcessAddress rx = RtkAddress(0, PID_SIPRX),
               RtkMessageId op = APPI_CALL_MO_SETUP_REQ) {
  Bytes m(304, 0);
  const RtkMessage h{static_cast<uint16_t>(m.size()), RtkAddress(0, PID_MMI), rx, op};
  std::memcpy(m.data(), &h, sizeof h);
  std::memcpy(m.data() + 178, number.data(), number.size());
  return m;
}

// The records sent to the router: id and bytes.
struct Record {
  uint16_t id;
  Bytes bytes;
};

class SupervisorCall : public CallMgrTest {
 protected:
  std::vector<Record> Router() const {
    std::vector<Record> out;
    for (const Sent& s : On(kCallMgrQueueRouter)) {
      uint16_t id = 0;
      if (s.bytes.size() >= 8) std::memcpy(&id, s.bytes.data() + 6, sizeof id);
      out.push_back({id, s.bytes});
    }
    return out;
  }
  void TearDown() override {
    CallMgr_SetHookState(0);
    CallMgrTest::TearDown();
  }
};

TEST_F(SupervisorCall, ASetUpTheLineCannotMakeIsRefused) {
  struct Case {
    const char* what;
    Bytes message;
    bool off_hook;
    bool taken;
    int cause;  // of the APPI_CALL_MO_SETUP_ERR, -1 none
  };
  Bytes cut = SetupReq("4712");
  cut.resize(178);
  const std::vector<Case> cases = {
      {"a letter in the number", SetupReq("47A2"), false, true, 28},
      {"no number", SetupReq(""), false, true, 28},
      {"the message ends before the number", cut, false, true, 28},
      {"the line already off hook", SetupReq("4712"), true, true, 17},
      {"addressed to another process", SetupReq("4712", RtkAddress(0, PID_SPC)), false, false, -1},
      {"another message", SetupReq("4712", RtkAddress(0, PID_SIPRX), APPI_CALL_DTMF_SEND_REQ), false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallMgr_SetHookState(c.off_hook ? 1 : 0);
    Clear();
    EXPECT_EQ(CallMgr_MoSetupRequest(c.message.data(), c.message.size()), c.taken);
    const auto router = Router();
    if (c.cause < 0) {
      EXPECT_TRUE(router.empty());
    } else {
      ASSERT_EQ(router.size(), 1u);
      EXPECT_EQ(router[0].id, APPI_CALL_MO_SETUP_ERR);
      ASSERT_EQ(router[0].bytes.size(), 308u);
      EXPECT_EQ(router[0].bytes[12], 1);
      EXPECT_EQ(router[0].bytes[13], c.cause);
    }
    // The line is left as it was.
    EXPECT_EQ(CallMgr_HookState(), c.off_hook ? 1 : 0);
  }
  EXPECT_FALSE(CallMgr_MoSetupRequest(nullptr, 304));
}

TEST_F(SupervisorCall, TheEndsOfItsDialStringsAreAnsweredAfterTheKeysBefore) {
  // tPhone's record command for a DTMF string's end: the finish, success.
  Clear();
  CallMgrRecordMsg end{};
  end.hdr.type = kCallMgrMtLamp;
  end.hdr.subType = kCallMgrStRecord;
  end.command = kCallMgrCmdDialEnd;
  end.index = kCallMgrDialEndDtmf;
  CallMgr_PhoneDispatch(reinterpret_cast<const uint8_t*>(&end), sizeof end);
  auto router = Router();
  ASSERT_EQ(router.size(), 1u);
  EXPECT_EQ(router[0].id, APPI_CALL_DTMF_SEND_FINISH_IND);
  ASSERT_EQ(router[0].bytes.size(), 16u);
  EXPECT_EQ(router[0].bytes[13], 0);
  // A call's end without a call of the supervisor's is nothing; a string
  // refused is a finish with a failure.
  Clear();
  CallMgr_SendDialEnd(kCallMgrDialEndCall);
  CallMgr_SendDialEnd(7);
  EXPECT_TRUE(Router().empty());
  CallMgr_SendDtmfFinish(1);
  router = Router();
  ASSERT_EQ(router.size(), 1u);
  EXPECT_EQ(router[0].bytes[13], 1);
}

TEST_F(SupervisorCall, ATakenSetUpIsConnectedOnceDialledAndEndsOnHook) {
  // Without the dial-string task the number cannot be dialled: refused,
  // the line back on hook, no call of the supervisor's left.
  const Bytes req = SetupReq("4712");
  Clear();
  EXPECT_TRUE(CallMgr_MoSetupRequest(req.data(), req.size()));
  auto router = Router();
  ASSERT_EQ(router.size(), 1u);
  EXPECT_EQ(router[0].id, APPI_CALL_MO_SETUP_ERR);
  EXPECT_EQ(CallMgr_HookState(), 0);
  Clear();
  CallMgr_SendDialEnd(kCallMgrDialEndCall);
  EXPECT_TRUE(Router().empty());

  // With it: off hook, the set-up confirmed with the line's call and the
  // number; the task dials the digits, then posts the end for tPhone.
  handset_testing::TempRoot root("callmgr-supervisor-call");
  ASSERT_TRUE(root.ok()) << root.error();
  ASSERT_EQ(CallMgr_StartDialTask(), 1);
  Clear();
  EXPECT_TRUE(CallMgr_MoSetupRequest(req.data(), req.size()));
  EXPECT_EQ(CallMgr_HookState(), 1);
  // A second set-up while the first is up is refused.
  EXPECT_TRUE(CallMgr_MoSetupRequest(req.data(), req.size()));
  CallMgr_StopDialTask();
  router = Router();
  ASSERT_EQ(router.size(), 2u);
  EXPECT_EQ(router[0].id, APPI_CALL_MO_SETUP_CNF);
  ASSERT_EQ(router[0].bytes.size(), 256u);
  EXPECT_EQ(router[0].bytes[12], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(router[0].bytes.data() + 178)), "4712");
  EXPECT_EQ(router[1].id, APPI_CALL_MO_SETUP_ERR);
  EXPECT_EQ(router[1].bytes[13], 17);
  // Dialled: connected; on hook: its end, once.
  Clear();
  CallMgr_SendDialEnd(kCallMgrDialEndCall);
  CallMgr_SetHookState(0);
  CallMgr_SetHookState(1);
  CallMgr_SetHookState(0);
  router = Router();
  ASSERT_EQ(router.size(), 2u);
  EXPECT_EQ(router[0].id, APPI_CALL_MO_CONNECT_IND);
  EXPECT_EQ(router[0].bytes.size(), 68u);
  EXPECT_EQ(router[0].bytes[12], 1);
  EXPECT_EQ(router[1].id, APPI_CALL_DISCONNECT_CNF);
  ASSERT_EQ(router[1].bytes.size(), 20u);
  EXPECT_EQ(router[1].bytes[19], 1);
}

}  // namespace
