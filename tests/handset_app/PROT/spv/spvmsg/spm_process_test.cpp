// SPM on a small kernel: task 9 hosts it; task 1 hosts recorders standing
// for the MMI, ACC, the SIP receive process, the toolkit and the MMS
// network process, and a card of our own standing for SAP (EF SMS and EF
// SMSP in memory). The access services are the test's own: every access
// test answers as the test sets it, requests go to the card.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvmsg/spm.h"
#include "handset_app/PROT/spv/spvmsg/spm_image.h"
#include "handset_app/PROT/prov/prov.h"
#include "handset_app/PROT/spv/upv/sap_messages.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Got = handset_testing::RecordedMessage;
using Recorder = handset_testing::MessageRecorder;

constexpr uint8_t kSideTask = 1;
constexpr uint8_t kSpmTask = 9;
// These are the file indexes that travel in the SAP messages and key Card::files. kSmspSize is the
// alpha text plus 28: one indicator octet, two 12-octet addresses and three single octets.
constexpr uint8_t kSmsFile = 11, kSmspFile = 21;
constexpr uint8_t kSmsRecords = 20, kSmspRecords = 2, kAlpha = 12;
constexpr size_t kSmspSize = kAlpha + 28;

// ---- The card ---------------------------------------------------------------------

struct Card {
  // Guards the fields below: the test thread sets them while the side task's card and SPM's access
  // checks read them.
  std::mutex mu;
  std::map<uint8_t, std::vector<Bytes>> files;  // record n at n - 1
  std::map<uint8_t, bool> fail_read, fail_update;
  std::vector<std::pair<uint8_t, uint8_t>> written;  // file, record
  std::map<uint16_t, uint8_t> access;              // access status by code, 2 unless set
  bool hold_reads = false;                         // record reads wait for Release()
  std::vector<Bytes> held;
};
Card& C() {
  static Card c;
  return c;
}

// Codes from acc3_0ActivationStatus arrive with 0x4000 added, so a file and a service of the same
// number have separate entries in the map.
uint8_t Access(uint16_t code) {
  std::lock_guard<std::mutex> lock(C().mu);
  auto it = C().access.find(code);
  return it == C().access.end() ? 2 : it->second;
}

void ToSap(RtkMessageId id, const Bytes& params) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(8 + params.size())));
  std::memcpy(m + 8, params.data(), params.size());
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPM), RtkAddress(0, PID_SAP), id, reinterpret_cast<RtkMessage*>(m));
}

void FromSap(RtkMessageId id, const Bytes& params) {
  // At least 4 parameter bytes are allocated and zeroed, so a short answer such as {file} still
  // gives a reader defined bytes behind it.
  auto* m = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(8 + std::max<size_t>(params.size(), 4))));
  std::memset(m + 8, 0, std::max<size_t>(params.size(), 4));
  std::memcpy(m + 8, params.data(), params.size());
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SAP), RtkAddress(0, PID_SPM), id, reinterpret_cast<RtkMessage*>(m));
}

// Plays the card for SPM's requests: records are read or changed under the lock and the answer
// goes back as a message. In a record request, parameter 0 is the file and parameter 1 the record,
// counted from 1, so record 0 or one past the end gets the error answer.
int CardAnswer(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  const uint8_t* p = RtkParams(r->message);
  const uint8_t file = p[0], record = p[1];
  const Bytes err = {file, 0x47, 0x94, 0x02};
  std::unique_lock<std::mutex> lock(C().mu);
  auto& recs = C().files[file];
  const bool there = record >= 1 && record <= recs.size();
  // This test comes before the error checks, so a held read is put aside even when the file is set
  // to fail, and it then gets no answer until ReleaseReads().
  if (r->message->op == MOBI_SAP_RECORD_READ_REQ && C().hold_reads) {
    C().held.push_back({file, record});
    return 0;
  }
  if (r->message->op == MOBI_SAP_RECORD_READ_REQ) {
    if (!there || C().fail_read[file]) {
      lock.unlock();
      FromSap(MOBI_SAP_RECORD_READ_ERR, err);
      return 0;
    }
    Bytes a = {file, record, static_cast<uint8_t>(recs[record - 1].size())};
    a.insert(a.end(), recs[record - 1].begin(), recs[record - 1].end());
    lock.unlock();
    FromSap(MOBI_SAP_RECORD_READ_CNF, a);
  } else if (r->message->op == MOBI_SAP_RECORD_UPDATE_REQ) {
    if (!there || C().fail_update[file]) {
      lock.unlock();
      FromSap(MOBI_SAP_RECORD_UPDATE_ERR, err);
      return 0;
    }
    Bytes& rec = recs[record - 1];
    // The rest of the record turns to 0xFF, and data longer than the record is cut to its size.
    std::fill(rec.begin(), rec.end(), 0xFF);
    std::memcpy(rec.data(), p + 3, std::min<size_t>(p[2], rec.size()));
    C().written.emplace_back(file, record);
    lock.unlock();
    FromSap(MOBI_SAP_RECORD_UPDATE_CNF, {file, record});
  } else if (r->message->op == MOBI_SAP_BINARY_UPDATE_REQ) {
    C().written.emplace_back(file, 0);
    lock.unlock();
    FromSap(MOBI_SAP_BINARY_UPDATE_CNF, {file});
  }
  return 0;
}

// Answers the held record reads.
void ReleaseReads() {
  std::vector<Bytes> held;
  {
    std::lock_guard<std::mutex> lock(C().mu);
    // hold_reads is cleared in the same locked section that takes the list, so a read arriving
    // later is answered directly and none stays behind.
    C().hold_reads = false;
    held.swap(C().held);
  }
  for (const Bytes& h : held) {
    std::lock_guard<std::mutex> lock(C().mu);
    // A held read must name an existing record, as it is indexed directly here; the content sent
    // is the one at release time.
    const Bytes& rec = C().files[h[0]][h[1] - 1];
    Bytes a = {h[0], h[1], static_cast<uint8_t>(rec.size())};
    a.insert(a.end(), rec.begin(), rec.end());
    FromSap(MOBI_SAP_RECORD_READ_CNF, a);
  }
}

using Side = handset_testing::SideTask<kSideTask, handset_testing::Recorded<PID_MMI>, handset_testing::Recorded<PID_ACC>,
                                       handset_testing::Recorded<PID_SIPRX>, handset_testing::Recorded<PID_STK>,
                                       handset_testing::Recorded<PID_MMSNET>,
                                       handset_testing::Recorded<PID_SAP, CardAnswer>>;

// The MMI SMS module's store as the test sets it.
std::atomic<uint8_t> g_room{1};
uint8_t StoreHasRoom() { return g_room.load(); }

RtkFsmControl g_spm_fsm;
const RtkProcessRecord kSpmRecord{&g_spm_fsm, nullptr, s_spm_START, kRtkStateMachine, PID_SPM};
const RtkTaskDescriptor kSpmDesc{&kSpmRecord, kSpmTask, kSpmTask, 1};

void* SpmTask(void*) {
  spm0_0InitProcess();
  RtkTaskLoop(&kSpmDesc);
  return nullptr;
}

// ---- Messages -------------------------------------------------------------------------

void Post(uint8_t from, RtkMessageId id, Bytes params, size_t size = 0) {
  // Parameters start at byte 12, so byte n of the message is params[n - 12]. The remainder up to
  // size is zeroed, so a handler that reads a larger structure than the test filled in sees zeros.
  if (size < params.size() + 12) size = params.size() + 12;
  auto* m = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(size)));
  std::memset(m + 8, 0, size - 8);
  if (!params.empty()) std::memcpy(m + 12, params.data(), params.size());
  Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_SPM), id, reinterpret_cast<RtkMessage*>(m));
}

// A CAPI message: parameters from byte 8.
void PostCapi(RtkMessageId id, Bytes params, size_t size = 0) {
  if (size < params.size() + 8) size = params.size() + 8;
  auto* m = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(size)));
  std::memset(m + 8, 0, size - 8);
  if (!params.empty()) std::memcpy(m + 8, params.data(), params.size());
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SIPRX), RtkAddress(0, PID_SPM), id, reinterpret_cast<RtkMessage*>(m));
}

const Bytes kScts = {0x30, 0x21, 0x51, 0x80, 0x63, 0x24, 0x8A};

// {SC field, DELIVER}: originator, PID, DCS, user data {length, octets}.
Bytes Deliver(uint8_t fo, Bytes originator, uint8_t dcs, Bytes ud, uint8_t pid = 0x00) {
  // The leading 0x00 is an empty service-centre field, so what follows is the TPDU itself,
  // starting with its first octet.
  Bytes b = {0x00, fo};
  b.insert(b.end(), originator.begin(), originator.end());
  b.push_back(pid);
  b.push_back(dcs);
  b.insert(b.end(), kScts.begin(), kScts.end());
  b.insert(b.end(), ud.begin(), ud.end());
  return b;
}

void Receive(const Bytes& message) {
  // Byte 8 is 0 for a binary message and byte 9 its length; an upgrade notice, further down, puts
  // 1 in byte 8 and text after the length.
  Bytes p = {0x00, static_cast<uint8_t>(message.size())};
  p.insert(p.end(), message.begin(), message.end());
  PostCapi(CAPI_SMS_RECEIVE_IND, p, 512);
}

spm::SmsPhoneNumber Number(const char* text, uint8_t ton) {
  spm::SmsPhoneNumber n{};
  n.ton_npi = ton;
  n.format = 0xFF;
  std::strncpy(n.text, text, sizeof n.text - 1);
  return n;
}

// A decoded record to send or save.
spm::SmsDecodedRecord Record(uint8_t status, const char* destination, const char* centre = "+3312345") {
  spm::SmsDecodedRecord r{};
  r.status = status;
  r.service_centre = Number(centre, 0x91);
  r.tpdu.address = Number(destination, 0x81);
  // 0xFF in both halves encodes as PID 0x00, and the user data is "hi": a length of 2 septets and
  // their 2 packed octets.
  r.tpdu.msg.pid[0] = 0xFF;
  r.tpdu.msg.pid[1] = 0xFF;
  r.tpdu.msg.user_data[0] = 2;
  r.tpdu.msg.user_data[1] = 0xE8;
  r.tpdu.msg.user_data[2] = 0x34;
  return r;
}

// The two bytes are named by their place in the message: byte 12 is p[0], byte 15 is p[3], and the
// record begins at byte 16. In a save, byte 12 is the record wanted, 0 leaving the choice to SPM;
// in a send, byte 15 is the bearer.
Bytes RecordRequest(uint8_t byte12, uint8_t byte15, const spm::SmsDecodedRecord& r) {
  Bytes p(4 + sizeof r, 0);
  p[0] = byte12;
  p[3] = byte15;
  std::memcpy(p.data() + 4, &r, sizeof r);
  return p;
}

class Spm : public ::testing::Test {
 protected:
  // The card and the links are set before RtkInitWithTables starts the tasks, because SPM may use
  // them from its first message on. The recorder, the card's maps and the globals outlive a test,
  // so they are put back here.
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(C().mu);
      C().files.clear();
      C().fail_read.clear();
      C().fail_update.clear();
      C().written.clear();
      C().access.clear();
      C().hold_reads = false;
      C().held.clear();
      auto& sms = C().files[kSmsFile];
      sms.assign(kSmsRecords, Bytes(spm::kSimSmsRecordSize, 0xFF));
      for (uint8_t i = 0; i < kSmsRecords; ++i) sms[i][0] = 0;
      // The profile copies in records 1 to 10: status 0, their own bytes.
      for (uint8_t i = 0; i < spm::kImageProfileRecords; ++i) std::fill(sms[i].begin() + 1, sms[i].end(), 0x40 + i);
      C().files[kSmspFile].assign(kSmspRecords, Bytes(kSmspSize, 0xFF));
      // Record 1: no alpha text, indicators: only the service centre.
      Bytes& smsp = C().files[kSmspFile][0];
      // A cleared bit in the indicator octet means that the parameter is present; 0xFD clears bit
      // 1, the service centre. Its field lies after the indicator and the 12-octet destination,
      // hence + 13, and its length 4 covers the 0x91 and three octets of digits: +33123.
      smsp[kAlpha] = 0xFD;
      const Bytes centre = {0x04, 0x91, 0x33, 0x21, 0xF3};
      std::copy(centre.begin(), centre.end(), smsp.begin() + kAlpha + 13);
    }
    Recorder::Get().Clear();
    g_room = 1;
    v_stk_ServiceByte = 0;
    SpmLinks links;
    links.store_has_room = StoreHasRoom;
    spm_InstallLinks(links);
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SpmTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("SpmTstSide");
    tasks_[kSpmTask] = {"SpmTstSpm", 60, 131072, SpmTask, 0xFF, 0xFF};
    Side::Place(index_);
    index_[PID_SPM] = {&kSpmDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    started_ = true;
    ASSERT_TRUE(WaitState(s_spm_START));
  }
  void TearDown() override {
    if (started_) RtkStop();
  }

  // Polls once a millisecond for about five seconds at most. It sees the state at the moment of a
  // poll, so a state that SPM passes through quickly can be missed; tests wait on states where SPM
  // stays until something arrives.
  static bool WaitState(const RtkTransition* state) {
    for (int i = 0; i < 5000; ++i) {
      const RtkTransition* now = nullptr;
      if (RtkGetInstanceState(PID_SPM, 0, &now) == RtkOk && now == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static const RtkTransition* State() {
    const RtkTransition* now = nullptr;
    RtkGetInstanceState(PID_SPM, 0, &now);
    return now;
  }
  // The n-th message with the id (1 first), or an empty record.
  static Got WaitFor(RtkMessageId id, size_t n = 1) {
    // The recorder keeps what came since SetUp, so n counts from the start of the test and a
    // repeated request has to pass its earlier count plus one.
    const auto got = Recorder::Get().WaitFor(id, n);
    size_t k = 0;
    for (const auto& g : got) {
      if (g.op == id && ++k == n) return g;
    }
    return Got{};
  }
  static size_t Count(RtkMessageId id) {
    size_t k = 0;
    for (const auto& g : Recorder::Get().Now()) k += g.op == id;
    return k;
  }
  // Returns once SPM has handled everything posted before and is back in
  // a state that serves requests.
  static void Barrier() {
    // SPM takes its messages in order, so the answer to this last request shows that the earlier
    // ones were taken. Counting first keeps an older answer from being mistaken for this one.
    const size_t n = Count(APPI_SMS_SERVICES_CNF);
    Post(PID_MMI, APPI_SMS_SERVICES_REQ, {});
    WaitFor(APPI_SMS_SERVICES_CNF, n + 1);
  }
  // True when, once SPM has handled everything posted before and its task
  // has ended, no request context and no action is left (a handler lets
  // its context go after its answer, so the registers are read only then).
  bool RegistersAtRest() {
    const SpmRegisters r = RegistersOnceEnded();
    return r.context_depth == 0 && r.action == 255;
  }
  // The registers once SPM has handled everything posted before and its
  // task has ended.
  SpmRegisters RegistersOnceEnded() {
    // The order matters: the barrier needs a running kernel, and the registers are read when SPM's
    // task can no longer change them. started_ is cleared so that TearDown does not stop the
    // kernel again.
    Barrier();
    RtkStop();
    started_ = false;
    return spm_Registers();
  }
  static void Describe() {
    // The leading 3 counts the groups of four that follow from byte 16: file index, number of
    // records, record size and a zero. SPM learns from this where the message and parameter files
    // are and how large they are.
    Post(PID_ACC, SPV_LIST_INFO_IND,
         {3, 0, 0, 0, kSmsFile, kSmsRecords, 176, 0, 14, 10, 30, 0, kSmspFile, kSmspRecords, kSmspSize, 0});
  }
  static void StartFile(RtkMessageId id) { Post(PID_ACC, id, {0, 0xFF}); }
  // Every file started: the process in s_spm_IDLE.
  void Start() {
    // The description goes first, so that record counts and sizes are known when the files start.
    // Five starts give five confirmations, and the fifth shows that the last file is done.
    Describe();
    StartFile(SPV_SMS_START_INIT_SMSS_REQ);
    StartFile(SPV_SMS_START_INIT_SMS_REQ);
    StartFile(SPV_SMS_START_INIT_SMSR_REQ);
    StartFile(SPV_SMS_START_INIT_SMSP_REQ);
    StartFile(SPV_SMS_START_INIT_VMWI_REQ);
    ASSERT_EQ(WaitFor(APPI_ACC_START_INIT_PROFILE_CNF, 5).op, APPI_ACC_START_INIT_PROFILE_CNF);
    ASSERT_TRUE(WaitState(s_spm_IDLE));
  }
  // Saves a decoded message with record 0; its record number.
  uint8_t Save(const spm::SmsDecodedRecord& r) {
    const size_t before = Count(APPI_SMS_SAVE_MSG_CNF);
    Post(PID_MMI, APPI_SMS_SAVE_MSG_REQ, RecordRequest(0, 0, r));
    const Got cnf = WaitFor(APPI_SMS_SAVE_MSG_CNF, before + 1);
    EXPECT_TRUE(WaitState(s_spm_IDLE));
    return cnf.at(12);
  }

  handset_testing::DefenceRecorder defences_;
  bool started_ = false;
  RtkTaskDefinition tasks_[kSpmTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

}  // namespace

// ---- The access services of the test -------------------------------------------------------

uint16_t acc3_0ActivationStatus(uint16_t code) { return Access(static_cast<uint16_t>(0x4000 | code)); }
// 2 lets the access through; a test that sets another status for a file index makes SPM treat that
// file as out of reach.
uint8_t acc3_6TestAllAccessFiles(uint16_t code) { return Access(code); }
uint8_t acc3_12SimBinaryUpdReq(uint8_t, uint8_t index, uint16_t count, const uint8_t* data, uint16_t) {
  Bytes p = {index, static_cast<uint8_t>(count)};
  p.insert(p.end(), data, data + std::min<uint16_t>(count, 255));
  ToSap(MOBI_SAP_BINARY_UPDATE_REQ, p);
  return 1;
}
uint8_t acc3_13SimRecordReadReq(uint8_t, uint8_t index, uint8_t record) {
  ToSap(MOBI_SAP_RECORD_READ_REQ, {index, record});
  return 1;
}
uint8_t acc3_14SimRecordUpdReq(uint8_t, uint8_t index, uint8_t record, uint8_t count, const uint8_t* data, uint8_t) {
  Bytes p = {index, record, count};
  p.insert(p.end(), data, data + count);
  ToSap(MOBI_SAP_RECORD_UPDATE_REQ, p);
  return 1;
}
uint8_t acc2_101ForwSimError(uint8_t, const RtkMessage*, uint8_t) { return 0x21; }

// ---- Start ------------------------------------------------------------------------------------

TEST_F(Spm, ReceptionIsHeldUntilBothMessageFilesHaveStarted) {
  Describe();
  StartFile(SPV_SMS_START_INIT_SMSS_REQ);
  StartFile(SPV_SMS_START_INIT_SMS_REQ);
  ASSERT_EQ(WaitFor(APPI_ACC_START_INIT_PROFILE_CNF, 2).at(12), 22);
  // At this point two of the starts are done but SMSR is not, so the message has to be kept rather
  // than answered.
  Receive(Deliver(0x04, {0x04, 0x81, 0x21, 0x43}, 0x00, {2, 0xE8, 0x34}));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Count(CAPI_SMS_RECEIVE_RSP), 0u);
  EXPECT_EQ(State(), s_spm_START);
  StartFile(SPV_SMS_START_INIT_SMSR_REQ);
  const Got rsp = WaitFor(CAPI_SMS_RECEIVE_RSP);
  EXPECT_EQ(rsp.at(8), 0);
  EXPECT_EQ(rsp.at(9), 0);
  const Got ind = WaitFor(APPI_SMS_RECEIVE_MSG_IND);
  EXPECT_EQ(ind.at(15), spm::kSmsStatusUnread);
  EXPECT_EQ(ind.text(44 + 10), "1234");
  EXPECT_TRUE(WaitState(s_spm_IDLE));
  std::vector<uint8_t> codes;
  for (const auto& g : Recorder::Get().Now())
    if (g.op == APPI_ACC_START_INIT_PROFILE_CNF) codes.push_back(g.at(12));
  EXPECT_EQ(codes, (std::vector<uint8_t>{23, 22, 25}));
}

TEST_F(Spm, AMessageFileThatCannotBeReachedFailsItsStartAndStillReachesIdle) {
  {
    std::lock_guard<std::mutex> lock(C().mu);
    // Set before the start requests, so that SPM meets this status when it starts the file. The
    // start then answers its error with 22, the code of that start, and the process still reaches
    // s_spm_IDLE after SMSR.
    C().access[kSmsFile] = 0x21;
  }
  Describe();
  StartFile(SPV_SMS_START_INIT_SMSS_REQ);
  StartFile(SPV_SMS_START_INIT_SMS_REQ);
  const Got err = WaitFor(APPI_ACC_START_INIT_PROFILE_ERR);
  EXPECT_EQ(err.at(12), 16);
  EXPECT_EQ(err.at(14), 22);
  StartFile(SPV_SMS_START_INIT_SMSR_REQ);
  EXPECT_TRUE(WaitState(s_spm_IDLE));
  Post(PID_MMI, APPI_SMS_SERVICES_REQ, {});
  const Got services = WaitFor(APPI_SMS_SERVICES_CNF);
  EXPECT_EQ(services.at(13), 0x21);  // read messages: the access status, 2 turned to 1
}

// ---- Requests and their answers ------------------------------------------------------------------

struct RequestCase {
  const char* what;
  RtkMessageId id;
  Bytes params;
  RtkMessageId answer;
  // Byte of the answer that holds the expected value: 13 when SPM itself refuses, with 16 in byte
  // 12, and 12 when the card failed and the file index is given.
  size_t cause_at;
  uint8_t cause;
};

TEST_F(Spm, RefusedRequestsAnswerTheirErrorWithTheirCause) {
  Start();
  const auto send = [](const char* dest, const char* centre) {
    return RecordRequest(0, 0, Record(spm::kSmsStatusToSend, dest, centre));
  };
  // Cause 90 is given for a position with no message behind it, 6 for a value out of range or a
  // malformed destination, 94 for the service centre and 77 for a search without a match.
  // Parameters begin at byte 12, so {0, 1, 1} asks for position 0 with selection 1 in list 1.
  const RequestCase cases[] = {
      {"read position 0", APPI_SMS_READ_MSG_REQ, {0, 1, 1}, APPI_SMS_READ_MSG_ERR, 13, 90},
      {"read past the list", APPI_SMS_READ_MSG_REQ, {1, 1, 1}, APPI_SMS_READ_MSG_ERR, 13, 90},
      {"read a bad selection", APPI_SMS_READ_MSG_PDU_REQ, {1, 16, 1}, APPI_SMS_READ_MSG_PDU_ERR, 13, 6},
      {"list filter 0", APPI_SMS_STATUS_MSG_LIST_REQ, {1, 0}, APPI_SMS_STATUS_MSG_LIST_ERR, 13, 6},
      {"delete record 0", APPI_SMS_DELETE_MSG_REQ, {0}, APPI_SMS_DELETE_MSG_ERR, 13, 6},
      {"delete past the file", APPI_SMS_DELETE_MSG_REQ, {21}, APPI_SMS_DELETE_MSG_ERR, 13, 6},
      {"save status 0", APPI_SMS_SAVE_MSG_REQ, RecordRequest(0, 0, Record(0, "1234")), APPI_SMS_SAVE_MSG_ERR, 13, 6},
      {"save past the file", APPI_SMS_SAVE_MSG_REQ, RecordRequest(21, 0, Record(7, "1234")), APPI_SMS_SAVE_MSG_ERR, 13,
       6},
      {"read parameter 3", APPI_SMS_READ_PARAM_REQ, {3, 0}, APPI_SMS_READ_PARAM_ERR, 13, 6},
      {"default parameter 3", APPI_SMS_SAVE_PARAM_REQ, {3, 1}, APPI_SMS_SAVE_PARAM_ERR, 13, 6},
      {"send to a pause", APPI_SMS_SEND_MSG_REQ, send("12P4", "+3312345"), APPI_SMS_SEND_MSG_ERR, 13, 6},
      {"send to a question mark", APPI_SMS_SEND_MSG_REQ, send("12?4", "+3312345"), APPI_SMS_SEND_MSG_ERR, 13, 6},
      {"send through a bad centre", APPI_SMS_SEND_MSG_REQ, send("1234", "+33?"), APPI_SMS_SEND_MSG_ERR, 13, 94},
      {"mark a free record", APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_REQ, {12}, APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_ERR, 13,
       6},
      {"search an unknown number", APPI_SMS_SEARCH_RECORD_SMSP_REQ, {0x81, 0xFF, '5', '5'},
       APPI_SMS_SEARCH_RECORD_SMSP_ERR, 13, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = Count(c.answer);
    Post(PID_MMI, c.id, c.params, 280);
    const Got got = WaitFor(c.answer, before + 1);
    ASSERT_EQ(got.op, c.answer);
    EXPECT_EQ(got.at(12), 16);
    EXPECT_EQ(got.at(c.cause_at), c.cause);
    EXPECT_TRUE(WaitState(s_spm_IDLE));
  }
  EXPECT_TRUE(RegistersAtRest());
}

TEST_F(Spm, SimErrorsAnswerTheRequestOfTheirActionAndReturnToItsState) {
  Start();
  // The message is saved while the card still works; with the failures set first there would be no
  // record to read or mark.
  const uint8_t saved = Save(Record(spm::kSmsStatusToSend, "1234"));
  {
    std::lock_guard<std::mutex> lock(C().mu);
    C().fail_read[kSmsFile] = C().fail_update[kSmsFile] = true;
    C().fail_read[kSmspFile] = C().fail_update[kSmspFile] = true;
  }
  Bytes pdu(2 + sizeof(spm::SmsEncodedMessage), 0xFF);
  // The first octet, 0x0B, counts the 11 that follow: an empty centre and a 10-octet SUBMIT.
  // Having no centre, the message makes SPM read the parameters from the card, and so it fails
  // with the SMSP file index.
  const Bytes submit = {0x0B, 0x00, 0x01, 0x00, 0x04, 0x81, 0x21, 0x43, 0x00, 0x00, 0x01, 0x31};
  pdu[0] = 0, pdu[1] = 0;
  std::copy(submit.begin(), submit.end(), pdu.begin() + 2);
  // With position 0, the record number in params[5] picks the message directly instead of through
  // a list.
  const RequestCase cases[] = {
      {"read", APPI_SMS_READ_MSG_REQ, {0, 0, 0, 0, 0, saved}, APPI_SMS_READ_MSG_ERR, 12, kSmsFile},
      {"read as PDU", APPI_SMS_READ_MSG_PDU_REQ, {0, 0, 0, 0, 0, saved}, APPI_SMS_READ_MSG_PDU_ERR, 12, kSmsFile},
      {"save", APPI_SMS_SAVE_MSG_REQ, RecordRequest(0, 0, Record(7, "1234")), APPI_SMS_SAVE_MSG_ERR, 12, kSmsFile},
      {"read a parameter", APPI_SMS_READ_PARAM_REQ, {1, 0}, APPI_SMS_READ_PARAM_ERR, 12, kSmspFile},
      {"delete a parameter", APPI_SMS_DELETE_PARAM_REQ, {1}, APPI_SMS_DELETE_PARAM_ERR, 12, kSmspFile},
      {"save a parameter", APPI_SMS_SAVE_PARAM_REQ, {1, 0}, APPI_SMS_SAVE_PARAM_ERR, 12, kSmspFile},
      {"mark as read", APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_REQ, {saved}, APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_ERR, 12,
       kSmsFile},
      {"send a PDU without a centre", APPI_SMS_SEND_MSG_PDU_REQ, pdu, APPI_SMS_SEND_MSG_PDU_ERR, 12, kSmspFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = Count(c.answer);
    Post(PID_MMI, c.id, c.params, 280);
    const Got got = WaitFor(c.answer, before + 1);
    ASSERT_EQ(got.op, c.answer);
    EXPECT_EQ(got.at(c.cause_at), c.cause);
    EXPECT_TRUE(WaitState(s_spm_IDLE));
  }
  EXPECT_TRUE(RegistersAtRest());
}

// ---- Saving ---------------------------------------------------------------------------------------

TEST_F(Spm, ASaveLandsBeyondTheProfileRecordsAndLeavesThemIntact) {
  Start();
  std::vector<Bytes> before;
  {
    std::lock_guard<std::mutex> lock(C().mu);
    before.assign(C().files[kSmsFile].begin(), C().files[kSmsFile].begin() + spm::kImageProfileRecords);
  }
  EXPECT_EQ(Save(Record(spm::kSmsStatusToSend, "1234")), 11);
  EXPECT_EQ(Save(Record(spm::kSmsStatusToSend, "5678")), 12);
  std::lock_guard<std::mutex> lock(C().mu);
  for (uint8_t i = 0; i < spm::kImageProfileRecords; ++i) EXPECT_EQ(C().files[kSmsFile][i], before[i]) << int{i} + 1;
  EXPECT_EQ(C().files[kSmsFile][10][0], spm::kSmsStatusToSend);
  // The log is checked as well as the content, because rewriting a profile record with its own
  // bytes would leave no trace in the file.
  for (const auto& w : C().written) EXPECT_GT(w.second, spm::kImageProfileRecords);
}

TEST_F(Spm, DeletionsMoveTheCountersAndALaterSimErrorIsReported) {
  Start();
  const uint8_t a = Save(Record(spm::kSmsStatusToSend, "1234"));
  Save(Record(spm::kSmsStatusToSend, "5678"));
  Post(PID_MMI, APPI_SMS_STATUS_MSG_LIST_REQ, {1, spm::kListToSend});
  EXPECT_EQ(WaitFor(APPI_SMS_STATUS_MSG_LIST_CNF).at(14), 2);
  {
    std::lock_guard<std::mutex> lock(C().mu);
    C().fail_update[kSmsFile] = true;
  }
  // The confirmation does not depend on the card, whose failure comes as a separate error for the
  // same record. The image is not rolled back: the list goes from 2 to 1, and position 1 then
  // holds the second message.
  Post(PID_MMI, APPI_SMS_DELETE_MSG_REQ, {a});
  EXPECT_EQ(WaitFor(APPI_SMS_DELETE_MSG_CNF).at(12), a);
  const Got err = WaitFor(APPI_SMS_DELETE_MSG_ERR);
  EXPECT_EQ(err.at(12), kSmsFile);
  EXPECT_EQ(err.at(14), a);
  EXPECT_TRUE(WaitState(s_spm_IDLE));
  Post(PID_MMI, APPI_SMS_STATUS_MSG_LIST_REQ, {1, spm::kListToSend});
  EXPECT_EQ(WaitFor(APPI_SMS_STATUS_MSG_LIST_CNF, 2).at(14), 1);
  Post(PID_MMI, APPI_SMS_READ_MSG_REQ, {1, 1, spm::kListToSend});
  EXPECT_TRUE(WaitFor(APPI_SMS_READ_MSG_CNF).text(44 + 10) == "5678");
}

// ---- Sending ------------------------------------------------------------------------------------

TEST_F(Spm, TheMessageReferenceWrapsAndBearerOneIsSentAsZero) {
  Start();
  // 257 sends take the 8-bit reference once round: 255, then 0, then 1.
  for (int k = 1; k <= 257; ++k) {
    Post(PID_MMI, APPI_SMS_SEND_MSG_REQ, RecordRequest(0, 1, Record(spm::kSmsStatusToSend, "1234")), 280);
    const Got req = WaitFor(CAPI_SMS_TRANSMIT_REQ, static_cast<size_t>(k));
    ASSERT_EQ(req.op, CAPI_SMS_TRANSMIT_REQ);
    ASSERT_EQ(req.at(8), 0) << k;
    // Byte 10 is the length of the centre field; one more for the length octet itself and one for
    // the first TPDU octet lead to the message reference. For +3312345 the length is 5, so mr is
    // 17.
    const size_t mr = 10 + size_t{req.at(10)} + 1 + 1;
    ASSERT_EQ(req.at(mr), static_cast<uint8_t>(k)) << k;
    ASSERT_TRUE(WaitState(s_spm_SENDING_RECEIVING));
    PostCapi(CAPI_SMS_TRANSMIT_CNF, {req.at(mr), 0, 0}, 516);
    const Got cnf = WaitFor(APPI_SMS_SEND_MSG_CNF, static_cast<size_t>(k));
    ASSERT_EQ(cnf.at(17), spm::kSmsStatusSent);
    ASSERT_TRUE(WaitState(s_spm_IDLE));
  }
  EXPECT_EQ(spm_MessageReference(), 1);
}

TEST_F(Spm, ATransmitFailureAnswersWithItsClassAndCause) {
  Start();
  Post(PID_MMI, APPI_SMS_SEND_MSG_REQ, RecordRequest(0, 0, Record(spm::kSmsStatusToSend, "1234")), 280);
  WaitFor(CAPI_SMS_TRANSMIT_REQ);
  // The three octets are the reference, the class and the cause; they come back in bytes 16, 12
  // and 13 of the error.
  PostCapi(CAPI_SMS_TRANSMIT_CNF, {0x33, 0x2A, 0x15}, 516);
  const Got err = WaitFor(APPI_SMS_SEND_MSG_ERR);
  EXPECT_EQ(err.at(12), 0x2A);
  EXPECT_EQ(err.at(13), 0x15);
  EXPECT_EQ(err.at(16), 0x33);
  EXPECT_EQ((Bytes{err.at(276), err.at(277), err.at(278)}), (Bytes{0, 4, 0}));
  EXPECT_TRUE(WaitState(s_spm_IDLE));
}

TEST_F(Spm, APduWhoseNewCentreDoesNotFitIsRefusedWithCause6) {
  Start();
  Bytes pdu(2 + sizeof(spm::SmsEncodedMessage), 0xFF);
  // 175 bytes: no centre and a SUBMIT whose user data claims 200 octets.
  Bytes submit = {0x01, 0x00, 0x04, 0x81, 0x21, 0x43, 0x00, 0x04, 200};
  // The TPDU is 174 bytes. The centre in SMSP record 1 takes 5 bytes where the empty one took 1,
  // so the message would grow from 175 to 179; SPM has to notice this before anything is sent.
  submit.resize(174, 0x41);
  pdu[0] = 0, pdu[1] = 0;
  pdu[2] = 175;
  pdu[3] = 0;
  std::copy(submit.begin(), submit.end(), pdu.begin() + 4);
  Post(PID_MMI, APPI_SMS_SEND_MSG_PDU_REQ, pdu, 200);
  const Got err = WaitFor(APPI_SMS_SEND_MSG_PDU_ERR);
  EXPECT_EQ(err.at(12), 16);
  EXPECT_EQ(err.at(13), 6);
  EXPECT_EQ(Count(CAPI_SMS_TRANSMIT_REQ), 0u);
  EXPECT_TRUE(WaitState(s_spm_IDLE));
}

// ---- Reception ------------------------------------------------------------------------------------

TEST_F(Spm, ACphsVoiceMailIndicationWritesTheIndicatorFileOnce) {
  Start();
  const Bytes cphs = Deliver(0x04, {0x04, 0xD0, 0x11, 0x00}, 0x00, {2, 0xE8, 0x34});
  Receive(cphs);
  const Got ind = WaitFor(APPI_SMS_WAITING_IND);
  EXPECT_EQ(ind.at(13), 0);  // voice
  EXPECT_EQ(ind.at(15), 1);  // line 1
  EXPECT_EQ(ind.at(16), 0);  // icon
  EXPECT_EQ(ind.at(18), 1);  // set
  // The second, equal message is reported to the MMI again but changes nothing in the stored
  // indicator, so file 46 must not be written twice.
  Receive(cphs);
  WaitFor(APPI_SMS_WAITING_IND, 2);
  Barrier();
  {
    std::lock_guard<std::mutex> lock(C().mu);
    size_t writes = 0;
    for (const auto& w : C().written) writes += w.first == 46;
    EXPECT_EQ(writes, 1u);
  }
  EXPECT_EQ(RegistersOnceEnded().voice_indicator[0], 0x5A);
}

TEST_F(Spm, AnMmsNotificationPushGoesToTheMmsProcess) {
  Start();
  // After the length 16 comes a 6-octet header, element 0x05 with destination port 0x0B84 (2948,
  // WAP push). The WSP push PDU behind it carries the application id header 0xAF with the value
  // 0x84.
  const Bytes ud = {16, 0x06, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x01, 0x06, 0x03, 0xBE, 0xAF, 0x84, 0x8C, 0x82, 0x98};
  Receive(Deliver(0x44, {0x04, 0x81, 0x21, 0x43}, 0x04, ud));
  const Got wap = WaitFor(APPI_SMS_RECEIVE_MSG_WAP_IND);
  EXPECT_EQ(wap.at(12), 16);
  EXPECT_EQ(wap.at(13), 0x06);
  EXPECT_EQ(wap.at(13 + 16), 0xFF);
  EXPECT_EQ(WaitFor(CAPI_SMS_RECEIVE_RSP).at(8), 0);
  EXPECT_EQ(Count(APPI_SMS_RECEIVE_MSG_IND), 0u);
}

TEST_F(Spm, APartNumberedThirteenStillReachesTheMmiWithItsSummary) {
  Start();
  const Bytes ud = {8, 0x05, 0x00, 0x03, 0x7A, 0x0D, 0x0D, 0x41, 0x42};
  Receive(Deliver(0x44, {0x04, 0x81, 0x21, 0x43}, 0x04, ud));
  const Got ind = WaitFor(APPI_SMS_RECEIVE_MSG_IND);
  EXPECT_EQ((Bytes{ind.at(108), ind.at(109), ind.at(110), ind.at(111)}), (Bytes{1, 0x7A, 13, 13}));
  EXPECT_EQ(WaitFor(CAPI_SMS_RECEIVE_RSP).at(8), 0);
}

TEST_F(Spm, AnUndecodableMessageIsAcknowledgedAndPassedOnAsStatus0) {
  Start();
  // TP-UDL says 40 septets, the message holds 2 octets.
  Receive(Deliver(0x04, {0x04, 0x81, 0x21, 0x43}, 0x00, {40, 0xE8, 0x34}));
  // 40 septets need 35 octets, so the decoder gives the free status. SPM still tells the MMI and
  // still acknowledges with 0.
  EXPECT_EQ(WaitFor(APPI_SMS_RECEIVE_MSG_IND).at(15), 0);
  EXPECT_EQ(WaitFor(CAPI_SMS_RECEIVE_RSP).at(8), 0);
}

TEST_F(Spm, AbortIsAnUnexpectedEventInIdle) {
  Start();
  Post(PID_MMI, APPI_SMS_ABORT_REQ, {});
  Barrier();
  EXPECT_EQ(State(), s_spm_IDLE);
  bool reported = false;
  // The recorded value has 99 in its top byte and the id of the unexpected message in its low 16
  // bits.
  for (const auto& d : defences_.All()) reported |= (d.second >> 24) == 99 && (d.second & 0xFFFF) == APPI_SMS_ABORT_REQ;
  EXPECT_TRUE(reported);
}

TEST_F(Spm, AFullStoreAnswersMemoryFullUntilADeletionMakesRoom) {
  Start();
  const uint8_t saved = Save(Record(spm::kSmsStatusToSend, "1234"));
  g_room = 0;
  Receive(Deliver(0x04, {0x04, 0x81, 0x21, 0x43}, 0x00, {2, 0xE8, 0x34}));
  const Got rsp = WaitFor(CAPI_SMS_RECEIVE_RSP);
  EXPECT_EQ((Bytes{rsp.at(8), rsp.at(9), rsp.at(10), rsp.at(11), rsp.at(12)}), (Bytes{69, 22, 2, 0xD0, 0x00}));
  EXPECT_EQ(WaitFor(APPI_SMS_RECEIVE_MSG_IND).at(13), 3);
  EXPECT_TRUE(WaitState(s_spm_IDLE));
  EXPECT_EQ(spm_IsMemoryCapacityExceeded(), 1);
  g_room = 1;
  // The deletion is what makes SPM look again: with room back it sends the memory-available
  // request, and after that is confirmed the flag falls.
  Post(PID_MMI, APPI_SMS_DELETE_MSG_REQ, {saved});
  WaitFor(APPI_SMS_DELETE_MSG_CNF);
  WaitFor(CAPI_SMS_MEMORY_AVAIL_REQ);
  PostCapi(CAPI_SMS_MEMORY_AVAIL_CNF, {0});
  // The fall of the flag comes with no message that the test waits for, so it is polled for up to
  // about a second.
  for (int i = 0; i < 1000 && spm_IsMemoryCapacityExceeded() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(spm_IsMemoryCapacityExceeded(), 0);
}

TEST_F(Spm, ASavedDefaultParameterRecordIsTheOneADefaultReadReads) {
  Start();
  uint8_t params[sizeof(spm::SmsDecodedParameters)] = {};
  params[0] = 4;
  params[1] = 'A', params[2] = 'B';
  params[52] = 0x1D;  // only the service centre
  const spm::SmsPhoneNumber centre = Number("+3312345", 0x91);
  std::memcpy(params + 80, &centre, sizeof centre);
  // Byte 12 is the record and byte 13 asks that it become the default. Bit 1 is clear in 0x1D as
  // in the 0xFD found on the card, which marks the centre as present.
  Bytes p = {2, 1, 0, 0};
  p.insert(p.end(), params, params + sizeof params);
  Post(PID_MMI, APPI_SMS_SAVE_PARAM_REQ, p);
  const Got cnf = WaitFor(APPI_SMS_SAVE_PARAM_CNF);
  EXPECT_EQ(cnf.at(12), 2);
  EXPECT_EQ(cnf.at(13), 1);
  {
    std::lock_guard<std::mutex> lock(C().mu);
    const Bytes& rec = C().files[kSmspFile][1];
    EXPECT_EQ((Bytes{rec[0], rec[1], rec[2]}), (Bytes{'A', 'B', 0xFF}));
    EXPECT_EQ(rec[kAlpha], 0xFD);
    // +3312345 has 7 digits: 0x91 and 4 octets make the length 5, and the odd last digit is padded
    // with F in 0xF5.
    EXPECT_EQ(Bytes(rec.begin() + kAlpha + 13, rec.begin() + kAlpha + 19), (Bytes{0x05, 0x91, 0x33, 0x21, 0x43, 0xF5}));
  }
  // Record 0 with the default byte set names no record; the answer must give 2, the one just made
  // the default.
  Post(PID_MMI, APPI_SMS_READ_PARAM_REQ, {0, 1});
  const Got read = WaitFor(APPI_SMS_READ_PARAM_CNF);
  EXPECT_EQ(read.at(12), 2);
  EXPECT_EQ(read.at(13), 1);
  EXPECT_EQ(read.text(16 + 1), "AB");
  EXPECT_EQ(read.text(16 + 80 + 2), "+3312345");
  Post(PID_MMI, APPI_SMS_SAVE_PARAM_REQ, {1, 1});
  WaitFor(APPI_SMS_SAVE_PARAM_CNF, 2);
}

TEST_F(Spm, MarkingAMessageToSendAsSentPutsTheNewDestination) {
  Start();
  const uint8_t rec = Save(Record(spm::kSmsStatusToSend, "1234"));
  Bytes p(52, 0xFF);
  p[0] = rec, p[1] = 0, p[2] = 0x00, p[3] = 0x07;
  const spm::SmsPhoneNumber dest = Number("98765", 0x81);
  std::memcpy(p.data() + 4, &dest, sizeof dest);
  p[28] = 0, p[29] = rec;
  Post(PID_MMI, APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_REQ, p, 64);
  EXPECT_EQ(WaitFor(APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_CNF).at(12), rec);
  EXPECT_TRUE(WaitState(s_spm_IDLE));
  spm::SpmMessageEntry e{};
  ASSERT_TRUE(spm_ImageRead(rec, &e));
  EXPECT_EQ(e.status, spm::kSmsStatusSent);
  EXPECT_STREQ(e.tpdu.address.text, "98765");
  std::lock_guard<std::mutex> lock(C().mu);
  EXPECT_EQ(C().files[kSmsFile][rec - 1][0], spm::kSmsStatusSent);
}

TEST_F(Spm, ASimDataDownloadIsAnsweredWithTheToolkitsReport) {
  {
    std::lock_guard<std::mutex> lock(C().mu);
    C().access[0x4000 | 66] = 2;
  }
  v_stk_ServiceByte = 0x02;
  Start();
  // PID 0x7F with a class 2 DCS (0xF6) marks the message as data for the SIM, so it goes to the
  // toolkit and SPM waits for its answer before replying to the network.
  Receive(Deliver(0x04, {0x04, 0x81, 0x21, 0x43}, 0xF6, {2, 0x01, 0x02}, 0x7F));
  const Got ind = WaitFor(APPI_SMS_PP_DATA_DOWNLOAD_IND);
  EXPECT_EQ(ind.pid, PID_STK);
  EXPECT_TRUE(WaitState(s_spm_WAIT_APPLICATION));
  Post(PID_STK, APPI_SMS_PP_DATA_DOWNLOAD_RSP, {2, 0xAB, 0xCD});
  const Got rsp = WaitFor(CAPI_SMS_RECEIVE_RSP);
  EXPECT_EQ(rsp.at(8), 0);
  Bytes report;
  for (size_t i = 10; i < 18; ++i) report.push_back(rsp.at(i));
  // The first 7 counts the octets behind it. They are 0, a second 7 announcing that PID, DCS and
  // user data follow, those two octets as received, and the toolkit's data behind its length 2.
  EXPECT_EQ(report, (Bytes{7, 0, 7, 0x7F, 0xF6, 2, 0xAB, 0xCD}));
  EXPECT_TRUE(WaitState(s_spm_IDLE));
  EXPECT_EQ(Count(APPI_SMS_RECEIVE_MSG_IND), 0u);
}

TEST_F(Spm, AReceptionDuringASendKeepsTheSendsConfirmation) {
  Start();
  Post(PID_MMI, APPI_SMS_SEND_MSG_REQ, RecordRequest(0, 0, Record(spm::kSmsStatusToSend, "1234")), 280);
  WaitFor(CAPI_SMS_TRANSMIT_REQ);
  ASSERT_TRUE(WaitState(s_spm_SENDING_RECEIVING));
  // The reception arrives while the send is still unconfirmed. It must be answered without ending
  // the send, so the state stays and the later reference 7 still finds its request.
  Receive(Deliver(0x04, {0x04, 0x81, 0x21, 0x43}, 0x00, {2, 0xE8, 0x34}));
  WaitFor(APPI_SMS_RECEIVE_MSG_IND);
  EXPECT_EQ(WaitFor(CAPI_SMS_RECEIVE_RSP).at(8), 0);
  EXPECT_EQ(State(), s_spm_SENDING_RECEIVING);
  PostCapi(CAPI_SMS_TRANSMIT_CNF, {7, 0, 0}, 516);
  EXPECT_EQ(WaitFor(APPI_SMS_SEND_MSG_CNF).at(16), 7);
  EXPECT_TRUE(WaitState(s_spm_IDLE));
  EXPECT_TRUE(RegistersAtRest());
}

TEST_F(Spm, WaitingIndicationsByTheirThreeSources) {
  struct Case {
    const char* what;
    Bytes message;
    uint8_t type, line, action;
    size_t writes;  // of the indicator file, counted from the start
  };
  // writes is a running total, so the repeated message leaves it at 1. In the header case, 0x01
  // 0x02 0x00 0x00 is an element of 2 octets, type 0 and count 0, and count 0 clears (action 2).
  // DCS 0xC8 has bit 3 set, so it sets the voice indication (action 1).
  const Case cases[] = {
      {"CPHS set, line 1", Deliver(0x04, {0x04, 0xD0, 0x11, 0x00}, 0x00, {2, 0xE8, 0x34}), 0, 1, 1, 1},
      {"the same again", Deliver(0x04, {0x04, 0xD0, 0x11, 0x00}, 0x00, {2, 0xE8, 0x34}), 0, 1, 1, 1},
      {"header element: voice, count 0", Deliver(0x44, {0x04, 0x81, 0x21, 0x43}, 0x04, {5, 0x04, 0x01, 0x02, 0x00, 0x00}),
       0, 0, 2, 2},
      {"DCS discard group, voice set", Deliver(0x04, {0x04, 0x81, 0x21, 0x43}, 0xC8, {2, 0xE8, 0x34}), 0, 0, 1, 3},
  };
  Start();
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Receive(c.message);
    const Got ind = WaitFor(APPI_SMS_WAITING_IND, ++n);
    EXPECT_EQ(ind.at(13), c.type);
    EXPECT_EQ(ind.at(15), c.line);
    EXPECT_EQ(ind.at(18), c.action);
    Barrier();
    std::lock_guard<std::mutex> lock(C().mu);
    size_t writes = 0;
    for (const auto& w : C().written) writes += w.first == 46;
    EXPECT_EQ(writes, c.writes);
  }
}

TEST_F(Spm, ADepersonalisationMessageIsAnsweredWithTheSimAccessText) {
  Start();
  Bytes ud = {48};
  ud.resize(49, 0x30);
  Receive(Deliver(0x04, {0x04, 0x81, 0x21, 0x43}, 0x11, ud, 0x7E));
  const Got req = WaitFor(SPV_SMS_DEPERSONNALISATION_REQ);
  EXPECT_EQ(req.pid, PID_ACC);
  EXPECT_TRUE(WaitState(s_spm_WAIT_DEPERSONALISATION));
  Bytes text(20, 'A');
  Post(PID_ACC, SPV_SMS_DEPERSONNALISATION_CNF, text);
  const Got rsp = WaitFor(CAPI_SMS_RECEIVE_RSP);
  Bytes head;
  for (size_t i = 10; i < 16; ++i) head.push_back(rsp.at(i));
  // 20 septets pack into 18 octets. With the five octets 0x00, 0x07, 0x7E, 0x00 and 0x14 in front
  // that makes 23, the leading 0x17.
  EXPECT_EQ(head, (Bytes{0x17, 0x00, 0x07, 0x7E, 0x00, 0x14}));
  EXPECT_EQ(rsp.at(16), 0xC1);  // 'A' and the low bit of the next 'A'
  EXPECT_TRUE(WaitState(s_spm_IDLE));
}

TEST_F(Spm, AnUpgradeNoticeInformsOnlyWhenItsHostIsTheProvisioningServer) {
  Start();
  const std::string text = "<x URL=\"http://10.1.2.3:8080/fw\"><SW_V9.9.9> _AutoUpgrade_";
  auto notice = [&] {
    // Byte 8 is 1 for a text notice, where Receive() puts 0, and byte 9 is its length without the
    // final NUL.
    Bytes p = {0x01, static_cast<uint8_t>(text.size())};
    p.insert(p.end(), text.begin(), text.end());
    p.push_back(0);
    PostCapi(CAPI_SMS_RECEIVE_IND, p, 512);
  };
  // The server's address holds one byte per part, so 0x0A090909 differs from the host in the URL
  // and 0x0A010203 equals it. The first notice is acknowledged all the same, but the MMI hears
  // nothing.
  prov_DhcpServerAddress(0x0A090909);
  notice();
  EXPECT_EQ(WaitFor(CAPI_SMS_RECEIVE_RSP).at(8), 0);
  Barrier();
  EXPECT_EQ(Count(APPI_SMS_RECEIVE_MSG_IND), 0u);
  prov_DhcpServerAddress(0x0A010203);
  notice();
  const Got ind = WaitFor(APPI_SMS_RECEIVE_MSG_IND);
  EXPECT_EQ(ind.at(12), 1);
  EXPECT_EQ(Count(APPI_SMS_RECEIVE_MSG_IND), 1u);
  const SpmUpgradeInfo info = spm_LastUpgrade();
  EXPECT_STREQ(info.host, "10.1.2.3");
  EXPECT_EQ(info.port, 8080u);
  EXPECT_STREQ(info.directory, "/fw");
}

TEST_F(Spm, AVoiceMailMessageToAFullStoreWritesTheFlagThenTheIndicator) {
  Start();
  g_room = 0;
  Receive(Deliver(0x04, {0x04, 0xD0, 0x11, 0x00}, 0x00, {2, 0xE8, 0x34}));
  EXPECT_EQ(WaitFor(CAPI_SMS_RECEIVE_RSP).at(9), 22);
  WaitFor(APPI_SMS_WAITING_IND);
  Barrier();
  std::lock_guard<std::mutex> lock(C().mu);
  std::vector<uint8_t> files;
  for (const auto& w : C().written) files.push_back(w.first);
  // File 22 takes the memory flag, written because the reception is refused, and 46 the voice-mail
  // indicator; the log keeps the order in which the card got them.
  EXPECT_EQ(files, (std::vector<uint8_t>{22, 46}));
  EXPECT_EQ(spm_IsMemoryCapacityExceeded(), 1);
}

TEST_F(Spm, ListWalksWrapAndAFullFileRefusesASave) {
  Start();
  const uint8_t first = Save(Record(spm::kSmsStatusToSend, "1111"));
  const uint8_t second = Save(Record(spm::kSmsStatusToSend, "2222"));
  Post(PID_MMI, APPI_SMS_READ_NEXT_MSG_REQ, {2, 1, spm::kListToSend});
  const Got next = WaitFor(APPI_SMS_READ_MSG_CNF);
  // Byte 12 is the position in the list and byte 15 the record: going on from position 2 of 2
  // leads to 1, and back from 1 leads to 2.
  EXPECT_EQ(next.at(12), 1);
  EXPECT_EQ(next.at(15), first);
  Post(PID_MMI, APPI_SMS_READ_PREVIOUS_MSG_REQ, {1, 1, spm::kListToSend});
  const Got previous = WaitFor(APPI_SMS_READ_MSG_CNF, 2);
  EXPECT_EQ(previous.at(12), 2);
  EXPECT_EQ(previous.at(15), second);
  // The file has 20 records, 10 of them kept for the profile copies, so ten saves fill it and the
  // next is refused with cause 91.
  for (uint8_t r = second + 1; r <= kSmsRecords; ++r) Save(Record(spm::kSmsStatusToSend, "3333"));
  Post(PID_MMI, APPI_SMS_SAVE_MSG_REQ, RecordRequest(0, 0, Record(spm::kSmsStatusToSend, "4444")), 280);
  const Got err = WaitFor(APPI_SMS_SAVE_MSG_ERR);
  EXPECT_EQ(err.at(12), 16);
  EXPECT_EQ(err.at(13), 91);
  EXPECT_TRUE(WaitState(s_spm_IDLE));
}

TEST_F(Spm, ARequestDuringASimWaitIsServedAfterTheAnswer) {
  Start();
  const uint8_t rec = Save(Record(spm::kSmsStatusToSend, "1234"));
  {
    std::lock_guard<std::mutex> lock(C().mu);
    C().hold_reads = true;
  }
  Post(PID_MMI, APPI_SMS_READ_MSG_REQ, {0, 0, 0, 0, 0, rec});
  ASSERT_TRUE(WaitState(s_spm_SIM_SMS));
  Post(PID_MMI, APPI_SMS_STATUS_MSG_LIST_REQ, {1, spm::kListToSend});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Count(APPI_SMS_STATUS_MSG_LIST_CNF), 0u);
  EXPECT_EQ(State(), s_spm_SIM_SMS);
  ReleaseReads();
  EXPECT_EQ(WaitFor(APPI_SMS_READ_MSG_CNF).at(15), rec);
  EXPECT_EQ(WaitFor(APPI_SMS_STATUS_MSG_LIST_CNF).at(14), 1);
  // Both answers have been received by now, so the loop sets both indexes, and their order shows
  // that the waiting request was served second.
  const auto got = Recorder::Get().Now();
  size_t read_at = 0, list_at = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i].op == APPI_SMS_READ_MSG_CNF) read_at = i;
    if (got[i].op == APPI_SMS_STATUS_MSG_LIST_CNF) list_at = i;
  }
  EXPECT_LT(read_at, list_at);
  EXPECT_TRUE(WaitState(s_spm_IDLE));
}
