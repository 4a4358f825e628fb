// Message builders, text blocks, origin records, unexpected events and the
// SIM access requests, against a recording kernel.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "tests/handset_app/upv/fake_defence.h"
#include "tests/handset_app/upv/fake_rtk.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint16_t Get16(const Bytes& b, size_t at) {
  uint16_t v;
  memcpy(&v, b.data() + at, sizeof v);
  return v;
}

const RtkTransition kStateA[] = {RtkDefaultRow(nullptr, nullptr)};
const RtkTransition kStateB[] = {RtkDefaultRow(nullptr, nullptr)};
const RtkTransition kStateC[] = {RtkDefaultRow(nullptr, nullptr)};
const RtkTransition kStateOther[] = {RtkDefaultRow(nullptr, nullptr)};
const RtkTransition* const kStates[] = {kStateA, kStateB, kStateC, nullptr};

class UpvMsg : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKernel();
    ReportedDefences().clear();
  }
  void TearDown() override { EXPECT_EQ(Kernel().live_blocks, 0); }
};

TEST_F(UpvMsg, BuildersLayTheBytesAfterTheHeader) {
  RtkMessage* fsm = upv0_1BuildFsmMessage(3, 0x11, 0x22, 0x133);
  ASSERT_NE(fsm, nullptr);
  EXPECT_EQ(fsm->length, 11);
  EXPECT_EQ(Bytes(RtkParams(fsm), RtkParams(fsm) + 3), (Bytes{0x11, 0x22, 0x33}));
  RtkReleaseMemory(fsm);

  RtkMessage* spv = upv0_2BuildSpvMessage(2, 0x01, 0x02);
  ASSERT_NE(spv, nullptr);
  EXPECT_EQ(spv->length, 14);
  EXPECT_EQ(Bytes(RtkParams(spv), RtkParams(spv) + 6), (Bytes{0, 0, 0, 0, 0x01, 0x02}));
  RtkReleaseMemory(spv);

  RtkMessage* empty = upv0_1BuildFsmMessage(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->length, 8);
  RtkReleaseMemory(empty);

  Kernel().out_of_memory = true;
  EXPECT_EQ(upv0_1BuildFsmMessage(1, 0x55), nullptr);
  EXPECT_EQ(upv0_1BuildFsmMessage(-1), nullptr);
}

TEST_F(UpvMsg, InstancesAndTextBlocks) {
  Kernel().create_result = 3;
  EXPECT_EQ(upv0_4CreateInstance(38), 3);
  EXPECT_EQ(Kernel().created, (std::vector<uint8_t>{38}));

  void* block = nullptr;
  void* copy = upv0_20CopyString(&block, "first");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy, block);
  EXPECT_STREQ(static_cast<char*>(block), "first");
  upv0_20CopyString(&block, "second text");  // the old block goes
  EXPECT_STREQ(static_cast<char*>(block), "second text");
  EXPECT_EQ(Kernel().live_blocks, 1);
  EXPECT_EQ(upv0_20CopyString(&block, ""), nullptr);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(Kernel().live_blocks, 0);

  upv0_20CopyString(&block, "x");
  upv0_22FreeBuffer(&block);
  EXPECT_EQ(block, nullptr);
  upv0_22FreeBuffer(&block);  // no block: nothing happens
}

TEST_F(UpvMsg, OriginRecordOfADeliveredRequest) {
  Kernel().active_state[39] = kStateB;
  RtkMessage* request = upv0_1BuildFsmMessage(0);
  request->tx = RtkAddress(3, 22);
  request->rx = RtkAddress(0, 39);
  request->op = 0x4E20;
  RtkReceived received{};
  received.message = request;
  received.kind = kRtkReceivedMessage;

  UpvOrigin origin{};
  upv0_30StoreRcvMsg(&received, &origin);
  EXPECT_EQ(origin.id, 0x4E20);
  EXPECT_EQ(origin.sender_pid, 22);
  EXPECT_EQ(origin.sender_instance, 0x30);
  EXPECT_EQ(origin.state, kStateB);
  RtkReleaseMemory(request);
}

TEST_F(UpvMsg, UnexpectedEventDefenceCode) {
  RtkMessage* message = upv0_1BuildFsmMessage(0);
  message->op = 0x2C03;
  RtkReceived as_message{};
  as_message.message = message;
  as_message.kind = kRtkReceivedMessage;
  RtkReceived as_timer{};
  as_timer.word = RtkMakeTimerId(3, 22, 0x2C06);
  as_timer.kind = kRtkReceivedTimer;
  RtkReceived as_event{};
  as_event.word = 0x00200000;
  as_event.kind = kRtkReceivedEvent;

  Kernel().active_state[22] = kStateC;  // the third state
  EXPECT_EQ(upv0_71GetIndexFsmTable(22, kStates), 2);
  upv0_70UnexpectedEvent(0x65, 22, kStates, &as_message);
  upv0_70UnexpectedEvent(0x65, 22, kStates, &as_timer);
  upv0_70UnexpectedEvent(0xE5, 22, kStates, &as_event);
  Kernel().active_state[22] = kStateOther;  // not in the table
  EXPECT_EQ(upv0_71GetIndexFsmTable(22, kStates), 255);
  upv0_70UnexpectedEvent(0x65, 22, kStates, &as_message);
  EXPECT_EQ(upv0_71GetIndexFsmTable(23, kStates), 255);  // no such process

  const std::vector<std::pair<uint8_t, uint32_t>> expected = {
      {2, 0x65822C03}, {2, 0x65822C06}, {2, 0xE582FFF0}, {2, 0x65FF2C03}};
  EXPECT_EQ(ReportedDefences(), expected);
  RtkReleaseMemory(message);
}

TEST_F(UpvMsg, BasicCommandGoesFromTheCurrentInstance) {
  Kernel().current_instance[22] = 2;
  EXPECT_EQ(upv1_5SendBasicCommand(22, 8, 0x1018, 0x5A), RtkOk);
  ASSERT_EQ(Kernel().sends.size(), 1u);
  const FakeSend& s = Kernel().sends[0];
  EXPECT_EQ(s.sender, RtkAddress(2, 22));
  EXPECT_EQ(s.receiver, RtkAddress(0, 8));
  EXPECT_EQ(s.id, 0x1018);
  ASSERT_EQ(s.bytes.size(), 9u);
  EXPECT_EQ(Get16(s.bytes, 0), 9);
  EXPECT_EQ(s.bytes[8], 0x5A);
}

TEST_F(UpvMsg, SimFileEnquiry) {
  Kernel().current_instance[16] = 0;
  const uint8_t path[] = {0x3F, 0x00, 0x7F, 0x10};
  EXPECT_EQ(upv1_0SimFileEnquireReq(16, 0xC0, sizeof path, path), RtkOk);
  ASSERT_EQ(Kernel().sends.size(), 1u);
  const FakeSend& s = Kernel().sends[0];
  EXPECT_EQ(s.receiver, RtkAddress(0, 8));
  EXPECT_EQ(s.id, 0x10A0);
  ASSERT_EQ(s.bytes.size(), 28u);
  Bytes expected(20, 0x00);
  expected[0] = 0xC0;
  expected[1] = 4;
  memcpy(expected.data() + 2, path, sizeof path);
  EXPECT_EQ(Bytes(s.bytes.begin() + 8, s.bytes.end()), expected);

  const uint8_t long_path[19] = {};
  EXPECT_EQ(upv1_0SimFileEnquireReq(16, 0xC0, sizeof long_path, long_path), 0);
  EXPECT_EQ(Kernel().sends.size(), 1u);
}

TEST_F(UpvMsg, SimBinaryUpdateCapsDataAndCount) {
  Kernel().current_instance[24] = 1;
  const Bytes data = {0x01, 0x02, 0x03};
  EXPECT_EQ(upv1_2SimBinaryUpdReq(24, 8, 0x1090, 0x1234, data.size(), data.data(), 300), RtkOk);
  Bytes big(300, 0x44);
  EXPECT_EQ(upv1_2SimBinaryUpdReq(24, 8, 0x1090, 0, big.size(), big.data(), 300), RtkOk);
  ASSERT_EQ(Kernel().sends.size(), 2u);

  const Bytes& small = Kernel().sends[0].bytes;
  ASSERT_EQ(small.size(), 268u);
  EXPECT_EQ(Kernel().sends[0].sender, RtkAddress(1, 24));
  EXPECT_EQ(Get16(small, 8), 0x1234);
  EXPECT_EQ(Get16(small, 10), 255);
  EXPECT_EQ(Bytes(small.begin() + 12, small.begin() + 15), data);
  EXPECT_EQ(Bytes(small.begin() + 15, small.end()), Bytes(268 - 15, 0xFF));

  const Bytes& capped = Kernel().sends[1].bytes;
  EXPECT_EQ(Bytes(capped.begin() + 12, capped.begin() + 267), Bytes(255, 0x44));
  EXPECT_EQ(capped[267], 0xFF);
}

TEST_F(UpvMsg, SimRecordReadAndUpdate) {
  EXPECT_EQ(upv1_3SimRecordReadReq(19, 8, 0x1088, 7, 4), RtkOk);
  const Bytes data = {0xAA, 0xBB};
  EXPECT_EQ(upv1_4SimRecordUpdReq(19, 8, 0x1098, 5, 4, data.size(), data.data(), 0x77), RtkOk);
  EXPECT_EQ(upv1_4SimRecordUpdReq(19, 8, 0x1098, 5, 4, 2, nullptr, 0x77), 0);
  ASSERT_EQ(Kernel().sends.size(), 2u);

  const Bytes& read = Kernel().sends[0].bytes;
  ASSERT_EQ(read.size(), 12u);
  EXPECT_EQ(Kernel().sends[0].sender, RtkAddress(0, 19));  // no current instance known
  EXPECT_EQ(Bytes(read.begin() + 8, read.end()), (Bytes{7, 4, 0, 0}));

  const Bytes& update = Kernel().sends[1].bytes;
  ASSERT_EQ(update.size(), 268u);
  EXPECT_EQ(Bytes(update.begin() + 8, update.begin() + 13), (Bytes{5, 4, 0x77, 0xAA, 0xBB}));
  EXPECT_EQ(Bytes(update.begin() + 13, update.end()), Bytes(268 - 13, 0xFF));
}

}  // namespace
