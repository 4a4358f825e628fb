// tPhone's answer to the MMS controller's token request: one 140-byte
// token answer on the router's queue, status 200 and the current profile's
// extension as the token; other messages are not taken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/callsettings/h323_items.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "tests/handset_app/eep/eep_fixture.h"

namespace {

// Sends token requests to the phone task's dispatcher and checks the answer captured from the
// outlet. The fixture boots the settings store, since the token is the extension read from the
// current profile, and replaces the outlet's send with one that copies each message into g_sent.
// Tests that send more than once clear g_sent in between.
std::vector<std::pair<int, std::vector<uint8_t>>> g_sent;

class MmsToken : public eep_testing::EepFixture {
 protected:
  void SetUp() override {
    EepFixture::SetUp();
    if (HasFatalFailure()) return;
    BootDirect();
    h323set::SetCurrentProfileIndex(0);
    // The current outlet is taken as the base, so its other functions stay in place and just the
    // sending is replaced.
    CallMgrOutlet o = CallMgr_Outlet();
    o.send = [](int qid, const void* buf, int len) {
      const auto* p = static_cast<const uint8_t*>(buf);
      // The bytes are copied, because the buffer belongs to the caller and may be gone when the
      // test looks at it.
      g_sent.emplace_back(qid, std::vector<uint8_t>(p, p + len));
      return len;
    };
    CallMgr_SetOutlet(&o);
    g_sent.clear();
  }
  void TearDown() override {
    CallMgr_SetOutlet(nullptr);
    EepFixture::TearDown();
  }
  static void SetExtension(const char* ext) {
    uint8_t block[372];
    std::memcpy(block, hfd2_30ReadBlockNameInRamImage(h323set::kProfileBlock), sizeof block);
    // The field is zeroed first, so a shorter extension leaves nothing of a longer one behind it.
    // `ext` may fill the field but not exceed it.
    std::memset(block + h323set::kExtensionAt, 0, h323set::kExtensionSize);
    std::memcpy(block + h323set::kExtensionAt, ext, std::strlen(ext));
    hfd2_31SaveBlockNameInRamImage(h323set::kProfileBlock, block);
  }
  static std::vector<uint8_t> Request(RtkProcessAddress tx, RtkMessageId id, RtkProcessAddress rx) {
    // A request is 136 bytes: the 8-byte kernel header, whose length word counts the whole
    // message, then the content type at byte 8.
    std::vector<uint8_t> m(136);
    const RtkMessage h{static_cast<uint16_t>(m.size()), tx, rx, id};
    std::memcpy(m.data(), &h, sizeof h);
    std::memcpy(m.data() + 8, "text/plain", 10);
    return m;
  }
};

TEST_F(MmsToken, StorageRequestIsAnsweredWithTheExtension) {
  SetExtension("4712");
  const auto m = Request(RtkAddress(0, PID_MMS), MAPI_MMSCTR_STORAGE_REQ, RtkAddress(0, PID_SIPRX));
  CallMgr_PhoneDispatch(m.data(), static_cast<int>(m.size()));
  ASSERT_EQ(g_sent.size(), 1u);
  const auto& [qid, b] = g_sent[0];
  EXPECT_EQ(qid, kCallMgrQueueRouter);
  // 140 bytes are the header's 8, a token field of 128 and the 32-bit status at 136.
  ASSERT_EQ(b.size(), 140u);
  RtkMessage h;
  std::memcpy(&h, b.data(), sizeof h);
  EXPECT_EQ(h.length, 140);
  EXPECT_EQ(h.op, MAPI_MMSCTR_SIP_RECV_REQ);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 8)), "4712");
  int32_t status = 0;
  std::memcpy(&status, b.data() + 136, sizeof status);
  EXPECT_EQ(status, 200);
  // A full 14-character extension stays within its field.
  g_sent.clear();
  // Fourteen characters fill the stored field and leave no room for a zero, so the reader has to
  // stop at the field's size. Otherwise bytes behind it would show up in the token.
  SetExtension("12345678901234");
  CallMgr_PhoneDispatch(m.data(), static_cast<int>(m.size()));
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_sent[0].second.data() + 8)), "12345678901234");
}

TEST_F(MmsToken, OtherMessagesAreNotTaken) {
  // Each message differs from a good request in one header field, so sender, operation and
  // receiver are tested separately.
  const std::vector<std::vector<uint8_t>> others = {
      Request(RtkAddress(0, PID_MMI), MAPI_MMSCTR_STORAGE_REQ, RtkAddress(0, PID_SIPRX)),   // not the controller's
      Request(RtkAddress(0, PID_MMS), MAPI_MMSCTR_SIP_RECV_REQ, RtkAddress(0, PID_SIPRX)),  // not a request
      Request(RtkAddress(0, PID_MMS), MAPI_MMSCTR_STORAGE_REQ, RtkAddress(0, PID_MMI)),     // not through SIPRX
  };
  for (const auto& m : others) EXPECT_FALSE(CallMgr_MmsTokenRequest(m.data(), static_cast<int>(m.size())));
  const auto m = Request(RtkAddress(0, PID_MMS), MAPI_MMSCTR_STORAGE_REQ, RtkAddress(0, PID_SIPRX));
  // The length passed in, 135, no longer matches the 136 in the header.
  EXPECT_FALSE(CallMgr_MmsTokenRequest(m.data(), static_cast<int>(m.size()) - 1));
  EXPECT_FALSE(CallMgr_MmsTokenRequest(nullptr, 0));
  EXPECT_TRUE(g_sent.empty());
}

}  // namespace
