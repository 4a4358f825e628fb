// The least controller's retrieval condition over the receive settings,
// and the network activation held one at a time.
#include <gtest/gtest.h>

#include <cstring>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "libtessan/mmsctr/least/least_token.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "tests/handset_app/eep/eep_fixture.h"

namespace {

class LeastTransport : public eep_testing::EepFixture {
 protected:
  void SetUp() override {
    EepFixture::SetUp();
    if (HasFatalFailure()) return;
    BootDirect();
  }
  // Writes the settings into the block's RAM image, where the condition reads them at its next
  // call. A missing block fails the test but returns only from this helper.
  static void Receive(uint8_t mode, uint8_t anonymous, uint8_t adverts) {
    uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_RECEIVE_SETTING);
    ASSERT_NE(b, nullptr);
    b[0] = mode;
    b[1] = anonymous;
    b[2] = adverts;
  }
};

// Mode 0 defers, 2 rejects, and 1 or the unlisted 7 retrieves now. Two rejections come before the
// mode: a missing sender when the anonymous byte is 1, and classes 129 and 130 when the adverts
// byte is 1. So {0, 1, 1, 128, no sender} is rejected although mode 0 would defer it, while class
// 131 is still deferred.
TEST_F(LeastTransport, RetrievalCondition) {
  const uint16_t from[] = {'4', '7', '1', '1', 0};
  struct Case {
    uint8_t mode, anonymous, adverts, messageClass;
    bool hasFrom;
    int result;
  } const cases[] = {
      {1, 0, 0, 128, true, kMmsRetrieveNow},      {0, 0, 0, 128, true, kMmsRetrieveDeferred},
      {2, 0, 0, 128, true, kMmsRetrieveReject},   {7, 0, 0, 128, true, kMmsRetrieveNow},
      {1, 1, 0, 128, false, kMmsRetrieveReject},  {1, 1, 0, 128, true, kMmsRetrieveNow},
      {1, 0, 0, 128, false, kMmsRetrieveNow},     {1, 0, 1, 129, true, kMmsRetrieveReject},
      {1, 0, 1, 130, true, kMmsRetrieveReject},   {0, 0, 1, 131, true, kMmsRetrieveDeferred},
      {1, 0, 0, 129, true, kMmsRetrieveNow},      {0, 1, 1, 128, false, kMmsRetrieveReject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << int(c.anonymous) << int(c.adverts) << " " << int(c.messageClass));
    Receive(c.mode, c.anonymous, c.adverts);
    EXPECT_EQ(mmsctr_LeastRetrievalCondition(1, 1000, c.messageClass, c.hasFrom ? from : nullptr), c.result);
  }
}

TEST_F(LeastTransport, SendSettings) {
  uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_SEND_SETTING);
  ASSERT_NE(b, nullptr);
  MmsDeviceOps ops;
  mmsctr_LeastTransportOps(&ops);
  // Stored 0, 1 and 2 become 128, 129 and 130; a value outside that range, here 9, gives 129 as 1
  // does.
  const uint8_t priorities[][2] = {{0, 128}, {1, 129}, {2, 130}, {9, 129}};
  for (const auto& p : priorities) {
    b[6] = p[0];
    EXPECT_EQ(ops.DeviceConfigMmsPriority(), p[1]);
  }
  b[2] = 1;
  b[3] = 1;
  b[4] = 1;
  EXPECT_EQ(ops.DeviceConfigMmsHideOrigin(), 2);
  EXPECT_EQ(ops.DeviceConfigMmsDeliverReport(), 1);
  EXPECT_EQ(ops.DeviceConfigMmsReadReply(), 1);
  b[2] = 0;
  // A delivery report byte of 2 counts as off, just like 0. Hiding the origin answers 2 for on and
  // 1 for off, not 1 and 0.
  b[3] = 2;
  b[4] = 0;
  EXPECT_EQ(ops.DeviceConfigMmsHideOrigin(), 1);
  EXPECT_EQ(ops.DeviceConfigMmsDeliverReport(), 0);
  EXPECT_EQ(ops.DeviceConfigMmsReadReply(), 0);
}

TEST_F(LeastTransport, OneActivationAtATime) {
  MmsDeviceOps ops;
  mmsctr_LeastTransportOps(&ops);
  // The count is set by hand, as if an activation were already held, so the next request is turned
  // away with 900 and must not raise the count. One release then frees it.
  v_NumWapActivate = 1;
  EXPECT_EQ(ops.DeviceNetworkActivate(1), 900u);
  EXPECT_EQ(v_NumWapActivate, 1);
  ops.DeviceNetworkDeactivate(1, 0);
  EXPECT_EQ(v_NumWapActivate, 0);
  // A release without an activation changes nothing.
  ops.DeviceNetworkDeactivate(1, 0);
  EXPECT_EQ(v_NumWapActivate, 0);
}

}  // namespace
