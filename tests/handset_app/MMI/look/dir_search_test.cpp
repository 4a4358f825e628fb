// The directory module's requests to the two directories: the search for
// a number's name (to SPD or SMPB) and the phonebook's delete-all, each
// with its server's layout, from the MMI.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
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
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

// A recorded message with its sender's process already taken out of the tx field. The bytes hold
// the complete message, so they can be copied straight into the request structures.
struct Got {
  uint8_t pid;
  uint8_t sender_pid;
  RtkMessageId op;
  std::vector<uint8_t> bytes;
};

// One recording task stands in for both directory servers and the MMI. Its number is its index in
// the task table, so ten placeholders have to come before it.
constexpr uint8_t kTask = 10;
using Side = handset_testing::RecordingTask<kTask, PID_SPD, PID_MMI, PID_SMPB>;
constexpr RtkTaskDefinition NoTask() { return {"", 1, 4096, nullptr, 0xFF, 0xFF}; }
const RtkTaskDefinition kTasks[kTask + 1] = {
    NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(), NoTask(),
    Side::Definition("DirTask", 55),
};
// The table is indexed by process id and ends at PID_SMPB, so a process with a higher id would
// need a larger array. It is static because the caller gets a bare pointer into it.
const RtkProcessIndex* Processes() {
  static const std::array<RtkProcessIndex, PID_SMPB + 1> a = [] {
    std::array<RtkProcessIndex, PID_SMPB + 1> x{};
    x[PID_SPD] = Side::Of(PID_SPD);
    x[PID_MMI] = Side::Of(PID_MMI);
    x[PID_SMPB] = Side::Of(PID_SMPB);
    return x;
  }();
  return a.data();
}

class DirRequestsTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the kernel is started.
    if (HasFatalFailure()) return;
    // The recorder is shared by the tests, so messages left by an earlier one would be counted by
    // Wait.
    handset_testing::MessageRecorder::Get().Clear();
    RtkInitWithTables(handset_testing::KernelTables(kTasks, kTask + 1, Processes(), PID_SMPB + 1).Program());
  }
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }
  static std::vector<Got> Wait(size_t n) {
    std::vector<Got> got;
    for (const auto& m : handset_testing::MessageRecorder::Get().Wait(n))
      got.push_back({m.pid, RtkPidOf(m.tx()), m.op, m.bytes});
    return got;
  }
};

// Mode 0 sends the search to SPD and mode 1 to SMPB, each with its own message layout.
TEST_F(DirRequestsTest, ANumbersNameIsSearchedInTheDirectoryTheModeNames) {
  dir1_SendSearchByNameReq(0, "+390123");
  dir1_SendSearchByNameReq(1, "0456");
  dir1_SendSearchByNameReq(1, "0123456789012345678901234567890123456789012345");  // longer than the field
  const std::vector<Got> got = Wait(3);
  // The count must stop the test on failure, because the entries are indexed below.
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
  // The 46 digits are cut to fit. strnlen would return the full field size if the terminator were
  // missing, so one less proves both that the field is filled and that its last byte ends the
  // text.
  EXPECT_EQ(strnlen(reinterpret_cast<const char*>(pb.text), sizeof pb.text), sizeof pb.text - 1);
}

// The delete-all uses the same contacts mask as the search. What widens it to the whole list is
// the every-contact filter, together with position 0 in the by-position mode.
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
