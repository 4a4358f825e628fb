#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/entry/progress_node.h"
#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

constexpr uint32_t kRowProgress = 40;
alignas(8) uint8_t gHeap[kMemMgrMaxArea];

// The test device: a virtual clock with the engine's timer, submissions
// taken or refused, the regions inverted; lines 8 pixels high.
tsn_test::TestDevice* gDev = nullptr;

std::vector<uint32_t> Durations() {
  std::vector<uint32_t> out;
  for (const auto& started : gDev->timersStarted) out.push_back(started.ms);
  return out;
}

SMS_PACKET* Packets(int n) {
  SMS_PACKET* first = nullptr;
  for (int i = n - 1; i >= 0; --i) {
    auto* p = static_cast<SMS_PACKET*>(MemMgr_Allocate(sizeof(SMS_PACKET)));
    InitialiseSMS_PACKET(p);
    p->record.userDataLength = 1;
    p->record.userData[0] = static_cast<uint8_t>('a' + i);
    p->next = first;
    first = p;
  }
  return first;
}

uint8_t* Address(const char* text) {
  auto* a = static_cast<uint8_t*>(MemMgr_Allocate(static_cast<uint32_t>(std::strlen(text) + 1)));
  std::memcpy(a, text, std::strlen(text) + 1);
  return a;
}

class ProgressNode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    gDev = &device_;
    device_.lineHeight = 8;
    device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
      return ClientProcessMessage(type, param, data);
    };
    device_.Install();
    DL_ResetFontCache();  // the line height comes from this device
    ASSERT_EQ(ClientInitApplication(0, 0, 4096, 0, sizeof gHeap, gHeap), kEngineOk);
  }
  void TearDown() override {
    Navigator_Pop(100);
    ProgressDataOut_Delete(out_);
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    device_.Uninstall();
    gDev = nullptr;
  }
  // Pushes a progress over `n` packets to `address`; the request is the
  // node's.
  EngineResult Send(int n, const char* address = "5551234") {
    out_ = ProgressDataOut_New(7);
    ProgressDataIn* in = ProgressDataIn_New(Packets(n), Address(address), 1, 1, 1);
    return Navigator_Push(kRowProgress, reinterpret_cast<uintptr_t>(in), reinterpret_cast<uintptr_t>(&out_->status));
  }
  bool InFront() const {
    return Navigator_Foreground() != nullptr && Navigator_Foreground()->kind == kNodeKindProgress;
  }
  ProgressDataOut* out_ = nullptr;
  handset_testing::TempDir dir_{"tsn-progress"};
  tsn_test::TestDevice device_{dir_.path()};
};

TEST_F(ProgressNode, ThreePacketsConfirmedOneByOne) {
  ASSERT_EQ(Send(3), kEngineOk);
  ASSERT_TRUE(InFront());
  EXPECT_EQ(ProgressDataOut_GetTxStatus(out_), 0);
  ASSERT_EQ(gDev->submitted.size(), 1u);
  ASSERT_EQ(Durations(), std::vector<uint32_t>{kProgressGuardMs});
  // A third of the bar is filled after the first submission: the drawing
  // area is 124 pixels wide (the scroll bar's room is kept), the bar 122.
  ASSERT_FALSE(gDev->inverted.empty());
  EXPECT_EQ(gDev->inverted.back().width, 122 / 3);
  EXPECT_EQ(gDev->inverted.back().x, 1);
  EXPECT_EQ(gDev->inverted.back().height, 8);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ClientProcessMessage(kClientAsyncDone, 0, 0), kEngineOk);
    EXPECT_TRUE(InFront());
  }
  EXPECT_EQ(gDev->inverted.back().width, 122);
  EXPECT_EQ(gDev->submitted.size(), 3u);
  // Each packet carries its own user data.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(gDev->submitted[i].back(), 'a' + i);
  EXPECT_EQ(ClientProcessMessage(kClientAsyncDone, 0, 0), kEngineOk);
  EXPECT_FALSE(InFront());
  EXPECT_EQ(ProgressDataOut_GetTxStatus(out_), 1);
  EXPECT_TRUE(gDev->ActiveTimers() == 0);
}

TEST_F(ProgressNode, ARefusedSubmissionClosesAtOnce) {
  gDev->acceptSubmissions = false;
  ASSERT_EQ(Send(2), kEngineOk);
  EXPECT_FALSE(InFront());
  EXPECT_EQ(ProgressDataOut_GetTxStatus(out_), 0);
  EXPECT_TRUE(gDev->ActiveTimers() == 0);
}

TEST_F(ProgressNode, AFailedPacketReturns78AndCloses) {
  ASSERT_EQ(Send(3), kEngineOk);
  EXPECT_EQ(ClientProcessMessage(kClientAsyncFailed, 0, 0), kEngineSubmitFailed);
  EXPECT_FALSE(InFront());
  EXPECT_EQ(ProgressDataOut_GetTxStatus(out_), 0);
  EXPECT_TRUE(gDev->ActiveTimers() == 0);
  EXPECT_EQ(gDev->submitted.size(), 1u);
}

TEST_F(ProgressNode, AnUnansweredSubmissionTimesOutAfter20Seconds) {
  ASSERT_EQ(Send(2), kEngineOk);
  gDev->Run(kProgressGuardMs - 1);
  EXPECT_TRUE(InFront());
  // Another timer's expiry does not end the sending.
  EXPECT_EQ(ClientProcessMessage(kClientTimerExpired, 0, 200), kEngineOk);
  EXPECT_TRUE(InFront());
  gDev->Run(1);
  EXPECT_FALSE(InFront());
  EXPECT_EQ(ProgressDataOut_GetTxStatus(out_), 0);
  EXPECT_EQ(gDev->submitted.size(), 1u);
}

TEST_F(ProgressNode, EachConfirmationRestartsTheGuard) {
  ASSERT_EQ(Send(2), kEngineOk);
  gDev->Run(15000);
  EXPECT_EQ(ClientProcessMessage(kClientAsyncDone, 0, 0), kEngineOk);
  gDev->Run(15000);
  EXPECT_TRUE(InFront());
  gDev->Run(5000);
  EXPECT_FALSE(InFront());
  EXPECT_EQ(ProgressDataOut_GetTxStatus(out_), 0);
}

TEST_F(ProgressNode, TypeOfAddressAndLengthOfTheDestination) {
  struct Case {
    const char* address;
    uint8_t type;
    uint8_t length;
    uint8_t firstDigits;
  };
  for (const Case& c : {Case{"+1234567", 145, 7, 0x21}, Case{"1234567", 129, 7, 0x21}}) {
    gDev->submitted.clear();
    ASSERT_EQ(Send(1, c.address), kEngineOk);
    ASSERT_EQ(gDev->submitted.size(), 1u);
    const std::vector<uint8_t>& t = gDev->submitted[0];
    ASSERT_GE(t.size(), 8u);
    EXPECT_EQ(t[2], c.length) << c.address;
    EXPECT_EQ(t[3], c.type) << c.address;
    EXPECT_EQ(t[4], c.firstDigits) << c.address;
    EXPECT_EQ(t[7], 0xF7) << c.address;
    ClientProcessMessage(kClientAsyncDone, 0, 0);
    EXPECT_FALSE(InFront());
    ProgressDataOut_Delete(out_);
    out_ = nullptr;
  }
}

TEST_F(ProgressNode, AnAddressTooLongToConvertEndsTheSending) {
  ASSERT_EQ(Send(1, "123456789012345678901"), kEngineOk);
  EXPECT_FALSE(InFront());
  EXPECT_TRUE(gDev->submitted.empty());
  EXPECT_EQ(ProgressDataOut_GetTxStatus(out_), 0);
}

TEST_F(ProgressNode, MessagesAndParameters) {
  ASSERT_EQ(Send(2), kEngineOk);
  EXPECT_EQ(ClientProcessMessage(kClientNotify, 0, 0), kEngineNothingToActOn);
  EXPECT_EQ(ClientProcessMessage(43, 0, 0), kEngineOk);
  EXPECT_EQ(ClientProcessMessage(kClientAsyncDone, 3, 0), kEngineNothingToActOn);
  EXPECT_TRUE(InFront());
  // Covered: the guard stops; in front again, the next packet goes at once.
  EXPECT_EQ(ClientProcessMessage(kClientNotify, kNotifyCovered, 0), kEngineOk);
  EXPECT_TRUE(gDev->ActiveTimers() == 0);
  EXPECT_EQ(ClientProcessMessage(kClientNotify, kNotifyToFront, 0), kEngineOk);
  EXPECT_EQ(gDev->submitted.size(), 2u);
  EXPECT_EQ(gDev->ActiveTimers(), 1);
}

TEST_F(ProgressNode, AShortDrawingAreaDrawsNoBar) {
  // Title bar 8 pixels high and 2 pixels left under it.
  gDev->clientRect.bottomY = 9;
  ASSERT_EQ(Send(2), kEngineOk);
  EXPECT_TRUE(gDev->inverted.empty());
}

TEST(ProgressData, RequestCountsItsPacketsAndFreesWhatItOwns) {
  ASSERT_EQ(ClientInitApplication(0, 0, 4096, 0, sizeof gHeap, gHeap), kEngineOk);
  SMS_PACKET* packets = Packets(4);
  ProgressDataIn* kept = ProgressDataIn_New(packets, nullptr, 0, 0, 0);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->count, 4);
  EXPECT_EQ(kept->current, packets);
  ProgressDataIn_Delete(kept);
  EXPECT_EQ(MemMgr_BlockCount(), 4);
  ProgressDataIn_Delete(ProgressDataIn_New(packets, Address("1"), 0, 1, 1));
  EXPECT_EQ(MemMgr_BlockCount(), 0);
  EXPECT_EQ(Progress_Delete(nullptr), kEngineNoSoftkey);
}

}  // namespace
