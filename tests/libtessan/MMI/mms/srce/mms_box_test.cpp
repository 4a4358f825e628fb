// The message-box view: the two-chain sort and the shown list's updates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"

namespace {

struct Stamp {
  int32_t id;
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  uint8_t read;
};

class MmsBox : public ::testing::Test {
 protected:
  void SetUp() override { mms0_0init(); }
  void TearDown() override {
    mms3_16FreeSortingMessageHeaderList();
    gs_MmsContext.p_MsgBoxHeaderList = nullptr;
  }
  std::vector<int32_t> Sorted(const std::vector<Stamp>& stamps, uint32_t box) {
    headers_.assign(stamps.size(), MessageHeader{});
    for (size_t i = 0; i < stamps.size(); ++i) {
      const Stamp& s = stamps[i];
      MessageHeader& h = headers_[i];
      h.id = s.id;
      h.date = EngineDateTime{2, s.year, s.month, s.day, s.hour, s.minute, s.second, 0};
      h.read = s.read;
    }
    list_ = MessageHeaderList{nullptr, static_cast<uint32_t>(headers_.size()), headers_.data()};
    gs_MmsContext.p_MsgBoxHeaderList = &list_;
    mms3_15SortingMessageHeaderList(box);
    std::vector<int32_t> ids;
    for (uint16_t i = 0; i < gv_SortingMessageHeaderNumber; ++i) ids.push_back(gp_SortingMessageHeaderList[i]->id);
    return ids;
  }
  std::vector<MessageHeader> headers_;
  MessageHeaderList list_{};
};

TEST_F(MmsBox, SortTable) {
  struct Case {
    const char* what;
    uint32_t box;
    std::vector<Stamp> stamps;
    std::vector<int32_t> order;
  } const cases[] = {
      {"newest first", kMmsBoxOutbox,
       {{1, 2026, 5, 1, 10, 0, 0, 1}, {2, 2026, 5, 2, 9, 0, 0, 1}, {3, 2025, 12, 31, 23, 59, 59, 1}},
       {2, 1, 3}},
      {"unread first in the inbox", kMmsBoxInbox,
       {{1, 2026, 5, 3, 0, 0, 0, 1}, {2, 2026, 5, 1, 0, 0, 0, 0}, {3, 2026, 5, 2, 0, 0, 0, 0}},
       {3, 2, 1}},
      {"read byte ignored outside the inbox", kMmsBoxDraft,
       {{1, 2026, 5, 3, 0, 0, 0, 1}, {2, 2026, 5, 1, 0, 0, 0, 0}},
       {1, 2}},
      {"equal stamps keep the engine's order", kMmsBoxInbox,
       {{7, 2026, 1, 1, 8, 0, 0, 1}, {8, 2026, 1, 1, 8, 0, 0, 1}, {9, 2026, 1, 1, 8, 0, 0, 1}},
       {7, 8, 9}},
      {"same day, later time first", kMmsBoxInbox,
       {{1, 2026, 1, 1, 8, 0, 0, 0}, {2, 2026, 1, 1, 8, 0, 1, 0}},
       {2, 1}},
      {"empty", kMmsBoxInbox, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sorted(c.stamps, c.box), c.order) << c.what;
    if (c.stamps.empty()) {
      EXPECT_EQ(gp_SortingMessageHeaderList, nullptr);
    }
  }
}

TEST_F(MmsBox, RetrievalEndAndDeliveryReportUpdateTheShownList) {
  Sorted({{5, 2026, 1, 1, 0, 0, 0, 0}, {6, 2026, 1, 2, 0, 0, 0, 0}}, kMmsBoxInbox);
  gv_MmsMsgBoxLocation = kMmsBoxInbox;
  headers_[0].pendingAck = 1;
  mms3_23UpdateFieldsOfMessage(5, 3);
  EXPECT_EQ(gv_MsgboxRealTimeUpdate, 1);
  EXPECT_EQ(headers_[0].retrieved, 0);
  mms3_23UpdateFieldsOfMessage(99, 0);
  EXPECT_EQ(gv_MsgboxRealTimeUpdate, 0);
  gv_MmsMsgBoxLocation = kMmsBoxOutbox;
  gs_MmsContext.p_MM_SelectedMessageHeader = &headers_[1];
  mms3_23UpdateFieldsOfMessage(6, 0);
  EXPECT_EQ(headers_[1].delivered, 1);
  EXPECT_EQ(gv_MsgboxRealTimeUpdate, 1);
  gv_MmsMsgBoxLocation = kMmsBoxDraft;
  mms3_23UpdateFieldsOfMessage(6, 0);
  EXPECT_EQ(gv_MsgboxRealTimeUpdate, 0);
  gs_MmsContext.p_MM_SelectedMessageHeader = nullptr;
}

}  // namespace

namespace {

TEST(MmsNewMessage, HeaderFieldsOfANewMessage) {
  MmsDeviceOps ops;
  ops.DeviceConfigMmsExpiryTime = [](EngineDateTime* t) {
    t->year = 2030;
    t->month = 6;
    t->day = 1;
  };
  mms_InstallDeviceOps(ops);
  mms0_0init();
  for (uint8_t mode : {uint8_t{0}, uint8_t{6}}) {
    gs_MmsContext.v_EditorMode = mode;
    MessageHeader h{};
    mms3_2InitMessageFields(&h);
    EXPECT_EQ(h.id, -1);
    EXPECT_EQ(h.type, 4u);
    EXPECT_EQ(h.folder, 2u);
    EXPECT_EQ(h.date.kind, 2u);
    EXPECT_EQ(h.part.mms.messageClass, mode == 6 ? 131u : 128u);
    EXPECT_EQ(h.part.mms.priority, 129u);
    EXPECT_EQ(h.part.mms.expiry.kind, 2u);
    EXPECT_EQ(h.part.mms.expiry.year, 2030);
    EXPECT_EQ(h.part.mms.secondDate.year, h.date.year);
  }
  mms_InstallDeviceOps(MmsDeviceOps{});
  gs_MmsContext = MmsContext{};
  EXPECT_EQ(mms3_81CheckPhotoUploadNumber(""), 0);
  EXPECT_EQ(mms3_81CheckPhotoUploadNumber("5"), 1);
}

}  // namespace
