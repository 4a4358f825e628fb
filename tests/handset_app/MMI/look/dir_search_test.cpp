// The directory module's requests to the two directories: the search for
// a number's name (to SPD or SMPB) and the phonebook's delete-all, each
// with its server's layout, from the MMI.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "handset_app/MMI/look/srce/lk_dir_search.h"
#include "handset_app/PROT/spv/spvdir/spd.h"
#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"

namespace {

struct Got {
  uint8_t pid;
  uint8_t sender_pid;
  RtkMessageId op;
  std::vector<uint8_t> bytes;
};

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<Got> g_got;

template <uint8_t kPid>
int Record(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  const auto* b = reinterpret_cast<const uint8_t*>(r->message);
  std::lock_guard<std::mutex> lk(g_mu);
  g_got.push_back({kPid, RtkPidOf(r->message->tx), r->message->op, std::vector<uint8_t>(b, b + r->message->length)});
  g_cv.notify_all();
  return 0;
}

constexpr uint8_t kTask = 10;
const RtkProcessRecord kRecords[] = {
    {nullptr, Record<PID_SPD>, nullptr, kRtkFunctionProcess, PID_SPD},
    {nullptr, Record<PID_MMI>, nullptr, kRtkFunctionProcess, PID_MMI},
    {nullptr, Record<PID_SMPB>, nullptr, kRtkFunctionProcess, PID_SMPB},
};
const RtkTaskDescriptor kDescriptor{kRecords, kTask, kTask, 3};
void* Task(void*) {
  RtkTaskLoop(&kDescriptor);
  return nullptr;
}
constexpr RtkTaskDefinition NoTask() { return {"", 1, 4096, nullptr, 0xFF, 0xFF}; }
const RtkTaskDefinition kTasks[kTask + 1] = {
    NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(),
    {"DirTask", 55, 65536, Task, 0xFF, 0xFF},
};
const RtkProcessIndex* Processes() {
  static const std::array<RtkProcessIndex, PID_SMPB + 1> a = [] {
    std::array<RtkProcessIndex, PID_SMPB + 1> x{};
    x[PID_SPD] = RtkProcessIndex{&kDescriptor, 0};
    x[PID_MMI] = RtkProcessIndex{&kDescriptor, 1};
    x[PID_SMPB] = RtkProcessIndex{&kDescriptor, 2};
    return x;
  }();
  return a.data();
}

class DirRequestsTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    g_got.clear();
    RtkInitWithTables(handset_testing::KernelTables(kTasks, kTask + 1, Processes(), PID_SMPB + 1).Program());
  }
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }
  static std::vector<Got> Wait(size_t n) {
    std::unique_lock<std::mutex> lk(g_mu);
    g_cv.wait_for(lk, std::chrono::seconds(10), [&] { return g_got.size() >= n; });
    return g_got;
  }
};

TEST_F(DirRequestsTest, ANumbersNameIsSearchedInTheDirectoryTheModeNames) {
  dir1_SendSearchByNameReq(0, "+390123");
  dir1_SendSearchByNameReq(1, "0456");
  dir1_SendSearchByNameReq(1, "0123456789012345678901234567890123456789012345");  // longer than the field
  const std::vector<Got> got = Wait(3);
  ASSERT_EQ(got.size(), 3u);

  EXPECT_EQ(got[0].pid, PID_SPD);
  EXPECT_EQ(got[0].sender_pid, PID_MMI);
  EXPECT_EQ(got[0].op, APPI_DIR_READ_REQ);
  ASSERT_EQ(got[0].bytes.size(), sizeof(DirReadReq));
  DirReadReq dir;
  std::memcpy(&dir, got[0].bytes.data(), sizeof dir);
  EXPECT_EQ(dir.query.list_mask, kSpdListMask[kSpdAdn]);
  EXPECT_EQ(dir.query.record, 0xFFFF);
  EXPECT_EQ(dir.query.mode, 1);  // the whole-number search
  EXPECT_STREQ(reinterpret_cast<const char*>(dir.query.key), "+390123");

  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(got[i].pid, PID_SMPB);
    EXPECT_EQ(got[i].sender_pid, PID_MMI);
    EXPECT_EQ(got[i].op, MAPI_SMPB_READ_REQ);
    ASSERT_EQ(got[i].bytes.size(), sizeof(SmbReadReq));
  }
  SmbReadReq pb;
  std::memcpy(&pb, got[1].bytes.data(), sizeof pb);
  EXPECT_EQ(pb.mask, kSmbMaskContacts);
  EXPECT_EQ(pb.position, 1);
  EXPECT_EQ(pb.mode, 1);  // the number search
  EXPECT_EQ(pb.coding, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(pb.text), "0456");
  std::memcpy(&pb, got[2].bytes.data(), sizeof pb);
  EXPECT_EQ(strnlen(reinterpret_cast<const char*>(pb.text), sizeof pb.text), sizeof pb.text - 1);
}

TEST_F(DirRequestsTest, TheDeleteAllAsksForEveryContactOfTheList) {
  smb0_SendDeleteAllReq();
  const std::vector<Got> got = Wait(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pid, PID_SMPB);
  EXPECT_EQ(got[0].sender_pid, PID_MMI);
  EXPECT_EQ(got[0].op, MAPI_SMPB_DELETE_REQ);
  ASSERT_EQ(got[0].bytes.size(), sizeof(SmbDeleteReq));
  SmbDeleteReq q;
  std::memcpy(&q, got[0].bytes.data(), sizeof q);
  EXPECT_EQ(q.mask, kSmbMaskContacts);
  EXPECT_EQ(q.position, 0);
  EXPECT_EQ(q.mode, kSmbModeByPosition);
  EXPECT_EQ(q.filter, kSmbFilterEveryContact);
}

}  // namespace
