// Message builders, instances, text blocks, origin records, unexpected
// events and the SIM access requests, on the kernel started with a small
// table: a supervisor (pid 22, three instances, states S0 -> S1 -> S2) on
// task 1 and a SIM access test process (pid 8) on task 2, whose own loop
// records every message it receives.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/rtk/rtk_internal.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/temp_root.h"

namespace {

// Defences are recorded, never acted on.
const handset_testing::DefenceRecorder kDefences;


using Bytes = std::vector<uint8_t>;

// Runs the message helpers on a live kernel, because they depend on the process and instance being
// served. The test thread posts with Send, a handler on the supervisor's task calls the helper
// under test, and whatever it sends is copied by the SIM access task into the log. Handlers write
// their results first and report to the log last. A test therefore waits on the log before it
// reads g_origin, g_create_results or the recorded defences. The fixture clears this shared state
// before it starts the kernel and stops the kernel after each test.
constexpr uint8_t kSpv = PID_SPC;
constexpr uint8_t kSap = kUpvSapPid;
constexpr uint8_t kSpvTask = 1;
constexpr RtkProcessAddress kTester = RtkAddress(3, PID_SMO);

// Message ids the supervisor handles.
enum : RtkMessageId {
  // These ids have rows in the state tables. kIdUnknown has none, so it falls to the default row
  // in whatever state it arrives.
  kIdGo1 = RtkMakeMessageId(kSpv, 2, kRtkReq),
  kIdGo2 = RtkMakeMessageId(kSpv, 3, kRtkReq),
  kIdStore = RtkMakeMessageId(kSpv, 4, kRtkReq),
  kIdSendRequests = RtkMakeMessageId(kSpv, 5, kRtkReq),
  kIdUnknown = APPI_CALL_ANSWER_IND,  // 0x2C03
};

// Holds a copy of the message, header included, because the message itself is released right after
// it is logged.
struct Received {
  RtkProcessAddress tx;
  RtkProcessAddress rx;
  RtkMessageId op;
  Bytes bytes;
};

// What the test threads wait for.
class Log {
 public:
  // Handlers call this as their last step. The lock taken here and in the wait makes their earlier
  // writes visible to the waiting test.
  void AddHandled(RtkMessageId id) {
    std::lock_guard<std::mutex> lk(mu_);
    handled_.push_back(id);
    cv_.notify_all();
  }
  void AddReceived(Received r) {
    std::lock_guard<std::mutex> lk(mu_);
    received_.push_back(std::move(r));
    cv_.notify_all();
  }
  // Counts from the last Clear, not from the last wait, so a second wait in a test needs the
  // running total. Returns false after 20 seconds, which lets a lost message fail the test instead
  // of hanging it.
  bool WaitHandled(size_t n) {
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(20), [&] { return handled_.size() >= n; });
  }
  bool WaitReceived(size_t n) {
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(20), [&] { return received_.size() >= n; });
  }
  // Returns a copy made under the lock, since the receiving task may add entries while the test
  // reads.
  std::vector<Received> AllReceived() {
    std::lock_guard<std::mutex> lk(mu_);
    return received_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lk(mu_);
    handled_.clear();
    received_.clear();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<RtkMessageId> handled_;
  std::vector<Received> received_;
};

Log& TheLog() {
  static Log log;
  return log;
}

// Declared ahead because the rows name other states, and Unexpected needs the list of all tables
// before they are defined.
extern const RtkTransition kS0[];
extern const RtkTransition kS1[];
extern const RtkTransition kS2[];
// The position in this list is the state index that the defence code carries, so S2 is reported as
// 2. The null entry ends the search.
const RtkTransition* const kStates[] = {kS0, kS1, kS2, nullptr};

UpvOrigin g_origin;
std::vector<int> g_create_results;

// An event post has no message to read, so it is logged under the fixed event id.
RtkMessageId IdOf(const RtkReceived* r) {
  return r->kind == kRtkReceivedMessage ? r->message->op : kRtkIdEvent;
}

// Returns null, so the move to the next state is the one named in the row: kIdGo1 leads to S1 and
// kIdGo2 to S2.
const RtkTransition* Handled(RtkReceived* r) {
  TheLog().AddHandled(IdOf(r));
  return nullptr;
}

const RtkTransition* Unexpected(RtkReceived* r) {
  // The defence is raised before the log entry. A test that has waited for the entry can then rely
  // on the defence being recorded.
  upv0_70UnexpectedEvent(MODULE_SPC, kSpv, kStates, r);
  TheLog().AddHandled(IdOf(r));
  return nullptr;
}

const RtkTransition* StoreOrigin(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g_origin);
  TheLog().AddHandled(IdOf(r));
  return nullptr;
}

// Sends five requests in the order in which the test reads them back. The handler gives just its
// process id, so the sending instance must come from the message being served.
const RtkTransition* SendRequests(RtkReceived* r) {
  const uint8_t path[] = {0x3F, 0x00, 0x7F, 0x10};
  const uint8_t data[] = {0x01, 0x02, 0x03};
  upv1_5SendBasicCommand(kSpv, kSap, MOBI_SAP_ACTIVATE_CARD_REQ, 0x5A);
  upv1_0SimFileEnquireReq(kSpv, 0xC0, sizeof path, path);
  // The count 300 is more than both the three data bytes and the largest count, to show that the
  // request caps it.
  upv1_2SimBinaryUpdReq(kSpv, kSap, MOBI_SAP_BINARY_UPDATE_REQ, 0x1234, sizeof data, data, 300);
  upv1_3SimRecordReadReq(kSpv, kSap, MOBI_SAP_RECORD_READ_REQ, 7, 4);
  upv1_4SimRecordUpdReq(kSpv, kSap, MOBI_SAP_RECORD_UPDATE_REQ, 5, 4, sizeof data, data, 0x77);
  TheLog().AddHandled(IdOf(r));
  return nullptr;
}

const RtkTransition kS0[] = {
    RtkRow(kIdGo1, Handled, kS1),
    RtkRow(kIdStore, StoreOrigin, nullptr),
    RtkRow(kIdSendRequests, SendRequests, nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};
const RtkTransition kS1[] = {
    RtkRow(kIdGo2, Handled, kS2),
    RtkDefaultRow(Unexpected, nullptr),
};
const RtkTransition kS2[] = {RtkDefaultRow(Unexpected, nullptr)};

RtkFsmControl g_fsm;
const RtkProcessRecord kSpvRecords[] = {{&g_fsm, nullptr, kS0, kRtkStateMachine, kSpv}};
const RtkTaskDescriptor kSpvTaskDescriptor{kSpvRecords, kSpvTask, kSpvTask, 1};
const RtkTaskDescriptor kSapTaskDescriptor{nullptr, 2, 2, 0};

void* SpvBody(void*) {
  // Runs before the loop serves messages, so the first handled message proves that all nine
  // results are in. Nine is one more than can be created.
  for (int i = 0; i < 9; ++i) g_create_results.push_back(upv0_4CreateInstance(kSpv));
  RtkTaskLoop(&kSpvTaskDescriptor);
  return nullptr;
}

void* SapBody(void*) {
  RtkReceived r;
  // The loop ends when receiving no longer returns RtkOk. Posts other than messages are skipped,
  // as they have no message to copy or release.
  while (RtkReceiveOne(2, &r) == RtkOk) {
    if (r.kind != kRtkReceivedMessage) continue;
    const auto* bytes = reinterpret_cast<const uint8_t*>(r.message);
    // The message length includes the header, so the copy starts at the header and parameters
    // begin at byte 8. The copy must be made before the release below.
    TheLog().AddReceived({r.message->tx, r.message->rx, r.message->op,
                          Bytes(bytes, bytes + r.message->length)});
    RtkReleaseMemory(r.message);
  }
  return nullptr;
}

// A row's position is the task number used by the descriptors: 1 for the supervisor, 2 for SIM
// access. Row 0 has no body.
const RtkTaskDefinition kTasks[] = {
    {nullptr, 1, 4096, nullptr, 0xFF, 0xFF},
    {"UpvSpv", 60, 16384, SpvBody, 0xFF, 0xFF},
    {"UpvSap", 50, 16384, SapBody, 0, kSap},
};
RtkProcessIndex g_index[kRtkLiveProcessCount];

// Copies the two bytes out because the offset in a byte vector need not be aligned for a 16-bit
// read.
uint16_t Get16(const Bytes& b, size_t at) {
  uint16_t v;
  memcpy(&v, b.data() + at, sizeof v);
  return v;
}

class UpvMsg : public ::testing::Test {
 protected:
  // Everything the tasks write is cleared before the kernel starts, since SpvBody fills
  // g_create_results as soon as it runs. The index entries must also be in place by then, as the
  // kernel is given that table.
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    TheLog().Clear();
    handset_testing::DefenceRecorder::Clear();
    g_create_results.clear();
    g_origin = UpvOrigin{};
    g_index[kSpv] = {&kSpvTaskDescriptor, 0};
    g_index[kSap] = {&kSapTaskDescriptor, 0};
    RtkInitWithTables(handset_testing::KernelTables(kTasks, g_index));
  }
  void TearDown() override { RtkStop(); }

  // Posts a message of 8 bytes, the bare header, because the handlers look at the id and not at
  // parameters.
  static void Send(RtkProcessAddress to, RtkMessageId id) {
    ASSERT_EQ(Rtk05_2SendMsgToProcess(kTester, to, id, RtkGetMemory(8)), RtkOk);
  }

  handset_testing::TempRoot root_{"test_upv", false};
};

TEST_F(UpvMsg, BuildersLayTheBytesAfterTheHeader) {
  // Each argument becomes one byte, so 0x133 is stored as 0x33. The length is 8 + 3 = 11.
  RtkMessage* fsm = upv0_1BuildFsmMessage(3, 0x11, 0x22, 0x133);
  ASSERT_NE(fsm, nullptr);
  EXPECT_EQ(fsm->length, 11);
  EXPECT_EQ(Bytes(RtkParams(fsm), RtkParams(fsm) + 3), (Bytes{0x11, 0x22, 0x33}));
  RtkReleaseMemory(fsm);

  RtkMessage* spv = upv0_2BuildSpvMessage(2, 0x01, 0x02);
  ASSERT_NE(spv, nullptr);
  // Four zero bytes stand between the header and the arguments: 8 + 4 + 2 = 14.
  EXPECT_EQ(spv->length, 14);
  EXPECT_EQ(Bytes(RtkParams(spv), RtkParams(spv) + 6), (Bytes{0, 0, 0, 0, 0x01, 0x02}));
  RtkReleaseMemory(spv);

  RtkMessage* empty = upv0_1BuildFsmMessage(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->length, 8);
  RtkReleaseMemory(empty);
  EXPECT_EQ(upv0_1BuildFsmMessage(-1), nullptr);
}

TEST_F(UpvMsg, InstancesAndTextBlocks) {
  // The task body made nine instances: eight numbers, then result 3.
  Send(RtkAddress(0, kSpv), kIdGo1);  // the body has run once its loop serves
  ASSERT_TRUE(TheLog().WaitHandled(1));
  EXPECT_EQ(g_create_results, (std::vector<int>{10, 10, 10, 10, 10, 10, 10, 10, 3}));

  void* block = nullptr;
  void* copy = upv0_20CopyString(&block, "first");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy, block);
  EXPECT_STREQ(static_cast<char*>(block), "first");
  upv0_20CopyString(&block, "second text");  // the first block is released
  EXPECT_STREQ(static_cast<char*>(block), "second text");
  // An empty text releases the old block and leaves the pointer null, so there is no block holding
  // an empty string.
  EXPECT_EQ(upv0_20CopyString(&block, ""), nullptr);
  EXPECT_EQ(block, nullptr);
  upv0_20CopyString(&block, "x");
  upv0_22FreeBuffer(&block);
  EXPECT_EQ(block, nullptr);
  upv0_22FreeBuffer(&block);  // no block: nothing happens
}

TEST_F(UpvMsg, OriginRecordOfADeliveredRequest) {
  Send(RtkAddress(1, kSpv), kIdStore);
  ASSERT_TRUE(TheLog().WaitHandled(1));
  EXPECT_EQ(g_origin.id, kIdStore);
  EXPECT_EQ(g_origin.sender_pid, PID_SMO);
  // The instance is kept in the high nibble: the tester's instance 3 is recorded as 0x30.
  EXPECT_EQ(g_origin.sender_instance, 0x30);
  EXPECT_EQ(g_origin.state, kS0);
}

TEST_F(UpvMsg, UnexpectedEventsCarryTheStateIndex) {
  const RtkProcessAddress spv = RtkAddress(0, kSpv);
  Send(spv, kIdUnknown);  // in S0
  Send(spv, kIdGo1);
  Send(spv, kIdGo2);
  Send(spv, kIdUnknown);  // in S2, the third state
  // The event is posted after the fourth message has been handled, so it is certain to find the
  // machine in S2.
  ASSERT_TRUE(TheLog().WaitHandled(4));
  ASSERT_EQ(RtkSetEvent(kSpvTask, 0), RtkOk);  // an event post in S2
  ASSERT_TRUE(TheLog().WaitHandled(5));
  // The low half is the id, 0x2C03 for the message and 0xFFF0 for the event. The byte above it is
  // 0x80 plus the state index: 0x80 in S0, 0x82 in S2.
  const std::vector<std::pair<uint8_t, uint32_t>> expected = {
      {2, 0x65802C03}, {2, 0x65822C03}, {2, 0x6582FFF0}};
  EXPECT_EQ(handset_testing::DefenceRecorder::All(), expected);
  EXPECT_EQ(upv0_71GetIndexFsmTable(kSpv + 1, kStates), 255);  // no such process
}

TEST_F(UpvMsg, RequestsGoFromTheCurrentInstance) {
  Send(RtkAddress(2, kSpv), kIdSendRequests);
  ASSERT_TRUE(TheLog().WaitReceived(5));
  const std::vector<Received> got = TheLog().AllReceived();
  for (const Received& r : got) {
    // The sender is instance 2, the one the request was posted to, while the requests go to
    // instance 0 of the SIM access process.
    EXPECT_EQ(r.tx, RtkAddress(2, kSpv));
    EXPECT_EQ(r.rx, RtkAddress(0, kSap));
  }

  EXPECT_EQ(got[0].op, MOBI_SAP_ACTIVATE_CARD_REQ);  // basic command
  EXPECT_EQ(got[0].bytes.size(), 9u);
  EXPECT_EQ(got[0].bytes[8], 0x5A);

  EXPECT_EQ(got[1].op, 0x10A0);  // file enquiry, the id it always has
  ASSERT_EQ(got[1].bytes.size(), 28u);
  // The enquiry has a fixed size of 8 + 20 bytes: the first argument, the path length, then 18
  // bytes for the path with zeros behind it.
  Bytes enquiry(20, 0x00);
  enquiry[0] = 0xC0;
  enquiry[1] = 4;
  const uint8_t path[] = {0x3F, 0x00, 0x7F, 0x10};
  memcpy(enquiry.data() + 2, path, sizeof path);
  EXPECT_EQ(Bytes(got[1].bytes.begin() + 8, got[1].bytes.end()), enquiry);

  const Bytes data = {0x01, 0x02, 0x03};
  const Bytes& binary = got[2].bytes;  // binary update: count capped at 255
  EXPECT_EQ(got[2].op, MOBI_SAP_BINARY_UPDATE_REQ);
  // The size does not follow the data: 8 header bytes, two 16-bit values and 256 data bytes, with
  // 0xFF behind the three that were given.
  ASSERT_EQ(binary.size(), 268u);
  EXPECT_EQ(Get16(binary, 8), 0x1234);
  EXPECT_EQ(Get16(binary, 10), 255);
  EXPECT_EQ(Bytes(binary.begin() + 12, binary.begin() + 15), data);
  EXPECT_EQ(Bytes(binary.begin() + 15, binary.end()), Bytes(268 - 15, 0xFF));

  EXPECT_EQ(got[3].op, MOBI_SAP_RECORD_READ_REQ);
  EXPECT_EQ(got[3].bytes.size(), 12u);
  EXPECT_EQ(Bytes(got[3].bytes.begin() + 8, got[3].bytes.end()), (Bytes{7, 4, 0, 0}));

  const Bytes& update = got[4].bytes;  // record update
  EXPECT_EQ(got[4].op, MOBI_SAP_RECORD_UPDATE_REQ);
  ASSERT_EQ(update.size(), 268u);
  // Data starts one byte earlier than in the binary update, at 11, because three single bytes
  // precede it.
  EXPECT_EQ(Bytes(update.begin() + 8, update.begin() + 14), (Bytes{5, 4, 0x77, 1, 2, 3}));
  EXPECT_EQ(Bytes(update.begin() + 14, update.end()), Bytes(268 - 14, 0xFF));
}

TEST_F(UpvMsg, DataBeyondTheRequestIsCappedOrRefused) {
  const uint8_t long_path[19] = {};
  // 19 bytes are one more than the path has room for. This request and the next, which names 2
  // bytes but gives no data, are refused and send nothing.
  EXPECT_EQ(upv1_0SimFileEnquireReq(kSpv, 0xC0, sizeof long_path, long_path), 0);
  EXPECT_EQ(upv1_4SimRecordUpdReq(kSpv, kSap, MOBI_SAP_RECORD_UPDATE_REQ, 5, 4, 2, nullptr, 0x77), 0);
  const Bytes big(300, 0x44);
  // Of the 300 bytes 255 are copied, to offsets 12 to 266, and the last byte keeps its filler. The
  // separate count 7 is below the cap and is sent as given.
  EXPECT_EQ(upv1_2SimBinaryUpdReq(kSpv, kSap, MOBI_SAP_BINARY_UPDATE_REQ, 0, big.size(), big.data(), 7), RtkOk);
  ASSERT_TRUE(TheLog().WaitReceived(1));
  const std::vector<Received> got = TheLog().AllReceived();
  ASSERT_EQ(got.size(), 1u);  // only the binary update was sent
  EXPECT_EQ(Get16(got[0].bytes, 10), 7);
  EXPECT_EQ(Bytes(got[0].bytes.begin() + 12, got[0].bytes.begin() + 267), Bytes(255, 0x44));
  EXPECT_EQ(got[0].bytes[267], 0xFF);
}

}  // namespace
