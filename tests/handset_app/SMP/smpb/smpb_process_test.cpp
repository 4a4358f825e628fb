// SMPB's process on a small kernel: task 10 hosts SMPB, task 14 the real
// SPA, task 16 the real file server in a root folder of the test's own, and
// task 1 a peer that plays the MMI (the client) and the media manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/mea/mea_messages.h"
#include "handset_app/PROT/spv/spa/spa.h"
#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/files/fss.h"
#include "handset_app/rtk/rtk_internal.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/temp_root.h"

namespace {

struct Got {
  RtkMessageId op;
  std::vector<uint8_t> bytes;
  template <typename T>
  T as() const {
    T t{};
    std::memcpy(&t, bytes.data(), std::min(bytes.size(), sizeof t));
    return t;
  }
};

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<Got> g_got;

void Keep(RtkReceived* r) {
  const auto* p = reinterpret_cast<const uint8_t*>(r->message);
  std::lock_guard<std::mutex> lock(g_mu);
  g_got.push_back({r->message->op, std::vector<uint8_t>(p, p + r->message->length)});
  g_cv.notify_all();
}
int Mmi(RtkReceived* r) {
  if (r->kind == kRtkReceivedMessage) Keep(r);
  return 0;
}
// Volume 0x1001 + 0x100 k is the contact folder k.
int Mea(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  if (r->message->op != MAPI_MEA_GET_APPLICATION_PATH_REQ) {
    Keep(r);
    return 0;
  }
  const uint16_t id = reinterpret_cast<const MeaApplicationIdReq*>(r->message)->application_id;
  std::string text = smb_FolderPath((id - 0x1001u) >> 8);
  if (!text.empty() && text.back() == '/') text.pop_back();
  auto* path = static_cast<char*>(RtkGetMemory(static_cast<uint16_t>(text.size() + 1)));
  std::memcpy(path, text.c_str(), text.size() + 1);
  auto* c = static_cast<MeaPathCnf*>(RtkGetMemory(sizeof(MeaPathCnf)));
  c->path = path;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MEA), r->message->tx, MAPI_MEA_GET_APPLICATION_PATH_CNF, c);
  return 0;
}

constexpr uint8_t kSideTask = 1;
constexpr uint8_t kSmbTask = 10;
constexpr uint8_t kSpaTask = 14;

RtkFsmControl g_smb_fsm, g_spa_fsm;
const RtkProcessRecord kSide[] = {
    {nullptr, Mmi, nullptr, kRtkFunctionProcess, PID_MMI},
    {nullptr, Mea, nullptr, kRtkFunctionProcess, PID_MEA},
};
const RtkProcessRecord kSmb{&g_smb_fsm, nullptr, s_smb_Init, kRtkStateMachine, PID_SMPB};
const RtkProcessRecord kSpa{&g_spa_fsm, nullptr, s_spa_Idle, kRtkStateMachine, PID_SPA};
const RtkTaskDescriptor kSideDesc{kSide, kSideTask, kSideTask, 2};
const RtkTaskDescriptor kSmbDesc{&kSmb, kSmbTask, kSmbTask, 1};
const RtkTaskDescriptor kSpaDesc{&kSpa, kSpaTask, kSpaTask, 1};
const RtkTaskDescriptor kServerDesc{nullptr, kFssTask, kFssTask, 0};

void* SideTask(void*) {
  RtkTaskLoop(&kSideDesc);
  return nullptr;
}
void* SmbTask(void*) {
  smc0_0Init(0, 0);
  smb0_0InitInstance();
  RtkTaskLoop(&kSmbDesc);
  return nullptr;
}
void* SpaTask(void*) {
  spa0_0InitInstance();
  RtkTaskLoop(&kSpaDesc);
  return nullptr;
}
void* ServerTask(void*) {
  Fs10_00FileServer();
  return nullptr;
}

SmartRecord Contact(uint16_t luid, const char* name, const char* number) {
  SmartRecord r;
  std::memset(r.b, 0, sizeof r.b);
  for (size_t s = 0; s < kSmbSlots; ++s) r.b[kSmbSlotSize * s] = 0xFF;
  r.b[kSmbLuid] = static_cast<uint8_t>(luid >> 8);
  r.b[kSmbLuid + 1] = static_cast<uint8_t>(luid);
  r.b[kSmbExtension + 1] = kSmbExtensionUnits;
  r.b[kSmbKind] = 1;
  const size_t n = std::strlen(name);
  r.b[kSmbName] = 0;
  r.b[kSmbName + 1] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) r.b[kSmbName + 2 + 2 * i + 1] = static_cast<uint8_t>(name[i]);
  uint8_t* s = r.b;
  s[kSmbSlotTonNpi] = 0xFF;
  std::memcpy(s + kSmbSlotText, number, std::strlen(number));
  s[kSmbSlotType] = 0x20;
  return r;
}
std::string Host(const std::string& p) { return plat::fs::Map(p); }
void PutContact(SmartRecord r, uint16_t luid) {
  uint8_t file[kSmbFileMaxSize];
  uint16_t n = 0;
  ASSERT_EQ(smb0_EncodingMapiToFmm(&r, &n, file, luid), kSmbEncoded);
  const std::string path = smb_ContactPath(luid);
  std::filesystem::create_directories(std::filesystem::path(Host(path)).parent_path());
  std::ofstream(Host(path), std::ios::binary).write(reinterpret_cast<const char*>(file), n);
}
std::string NameOf(const SmartRecord& r) {
  std::string s;
  for (size_t i = 0; i < r.b[kSmbName + 1]; ++i) s += static_cast<char>(r.b[kSmbName + 2 + 2 * i + 1]);
  return s;
}

class SmpbProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_got.clear();
    }
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SmbTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = {"SmbTstSide", 50, 65536, SideTask, 0xFF, 0xFF};
    tasks_[kSmbTask] = {"SmbTstSmb", 52, 65536, SmbTask, 0xFF, 0xFF};
    tasks_[kSpaTask] = {"SmbTstSpa", 55, 65536, SpaTask, 0xFF, 0xFF};
    tasks_[kFssTask] = {"Fs10_00FileServer", 61, 65536, ServerTask, 0, kFssPid};
    index_[PID_MMI] = {&kSideDesc, 0};
    index_[PID_MEA] = {&kSideDesc, 1};
    index_[PID_SMPB] = {&kSmbDesc, 0};
    index_[PID_SPA] = {&kSpaDesc, 0};
    index_[kFssPid] = {&kServerDesc, 0};
    for (unsigned k = 0; k < kSmbFolders; ++k) std::filesystem::create_directories(Host(smb_FolderPath(k)));
  }
  void Start() {
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    Fs00_00FileSystemInit();
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    RtkStop();
    FssReset();
  }
  static void SendToSmb(RtkMessageId id, void* block) {
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SMPB), id, block);
  }
  template <typename T>
  static void Request(RtkMessageId id, const T& body) {
    auto* m = static_cast<uint8_t*>(RtkGetMemory(sizeof(T)));
    std::memcpy(m + sizeof(RtkMessage), reinterpret_cast<const uint8_t*>(&body) + sizeof(RtkMessage),
                sizeof(T) - sizeof(RtkMessage));
    SendToSmb(id, m);
  }
  static Got WaitFor(RtkMessageId id, size_t* from) {
    std::unique_lock<std::mutex> lock(g_mu);
    Got found{0, {}};
    g_cv.wait_for(lock, std::chrono::seconds(10), [&] {
      for (size_t i = *from; i < g_got.size(); ++i) {
        if (g_got[i].op == id) {
          found = g_got[i];
          *from = i + 1;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  handset_testing::TempRoot root_{"smpb-test", false};
  handset_testing::DefenceRecorder defences_;
  RtkTaskDefinition tasks_[kFssTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
  bool started_ = false;
};

TEST_F(SmpbProcessTest, StartUpScanThenReadAndDeleteFromAPeer) {
  PutContact(Contact(2, "Zoe", "0123"), 2);     // folder sb1
  PutContact(Contact(20, "Anna", "4567"), 20);  // folder sb
  PutContact(Contact(7, "Marc", "89"), 7);      // folder sb3
  std::filesystem::create_directories(Host("/data/app/sb5"));
  std::ofstream(Host("/data/app/sb5/junk"), std::ios::binary) << "SMPBxx";
  Start();
  // A request before the scan has ended waits for it.
  SmbListStatusReq ls{};
  ls.mask = kSmbMaskContacts;
  Request(MAPI_SMPB_LIST_STATUS_REQ, ls);
  SendToSmb(APPI_ACC_SIM_CARD_IN_IND, RtkGetMemory(12));

  size_t at = 0;
  const Got services = WaitFor(MAPI_SMPB_SERVICES_IND, &at);
  ASSERT_EQ(services.op, MAPI_SMPB_SERVICES_IND);
  EXPECT_EQ(services.as<SmbServicesCnf>().services[0], 2);
  size_t from = 0;
  const Got status = WaitFor(MAPI_SMPB_LIST_STATUS_CNF, &from);
  ASSERT_EQ(status.op, MAPI_SMPB_LIST_STATUS_CNF);
  EXPECT_EQ(status.as<SmbListStatusCnf>().count, 3);

  // Alphabetical positions: Anna, Marc, Zoe.
  const char* names[] = {"Anna", "Marc", "Zoe"};
  for (uint16_t p = 1; p <= 3; ++p) {
    SmbReadReq q{};
    q.mask = kSmbMaskContacts, q.position = p, q.mode = kSmbModeByPosition;
    Request(MAPI_SMPB_READ_REQ, q);
    const Got r = WaitFor(MAPI_SMPB_READ_CNF, &at);
    ASSERT_EQ(r.op, MAPI_SMPB_READ_CNF) << p;
    const auto cnf = r.as<SmbReadCnf>();
    EXPECT_EQ(NameOf(cnf.record), names[p - 1]);
    EXPECT_EQ(cnf.found, p);
  }
  // By LUID.
  SmbReadReq byLuid{};
  byLuid.mask = kSmbMaskContacts, byLuid.position = 7, byLuid.mode = kSmbModeByLuid;
  Request(MAPI_SMPB_READ_REQ, byLuid);
  const Got r7 = WaitFor(MAPI_SMPB_READ_CNF, &at);
  ASSERT_EQ(r7.op, MAPI_SMPB_READ_CNF);
  EXPECT_EQ(NameOf(r7.as<SmbReadCnf>().record), "Marc");

  // Delete Marc: the file goes and the positions close up.
  SmbDeleteReq del{};
  del.mask = kSmbMaskContacts, del.position = 7, del.mode = kSmbModeByLuid;
  Request(MAPI_SMPB_DELETE_REQ, del);
  ASSERT_EQ(WaitFor(MAPI_SMPB_DELETE_CNF, &at).op, MAPI_SMPB_DELETE_CNF);
  EXPECT_FALSE(std::filesystem::exists(Host(smb_ContactPath(7))));
  SmbReadReq second{};
  second.mask = kSmbMaskContacts, second.position = 2, second.mode = kSmbModeByPosition;
  Request(MAPI_SMPB_READ_REQ, second);
  const Got r2 = WaitFor(MAPI_SMPB_READ_CNF, &at);
  ASSERT_EQ(r2.op, MAPI_SMPB_READ_CNF);
  EXPECT_EQ(NameOf(r2.as<SmbReadCnf>().record), "Zoe");

  // Errors: a deleted contact, a list mask of no list.
  Request(MAPI_SMPB_READ_REQ, byLuid);
  const Got e = WaitFor(MAPI_SMPB_READ_ERR, &at);
  ASSERT_EQ(e.op, MAPI_SMPB_READ_ERR);
  EXPECT_EQ(e.as<SmbReadErr>().cause, kSmbCauseNotFound);
  ls.mask = 0x4000;
  Request(MAPI_SMPB_LIST_STATUS_REQ, ls);
  const Got le = WaitFor(MAPI_SMPB_LIST_STATUS_ERR, &at);
  ASSERT_EQ(le.op, MAPI_SMPB_LIST_STATUS_ERR);
  EXPECT_EQ(le.as<SmbListStatusErr>().cause, kSmbCauseMask);
}

TEST_F(SmpbProcessTest, SavedContactsAreFiledSortedAndModifiedByLuid) {
  PutContact(Contact(20, "Marc", "89"), 20);
  Start();
  SendToSmb(APPI_ACC_SIM_CARD_IN_IND, RtkGetMemory(12));
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMPB_LIST_STATUS_IND, &at).op, MAPI_SMPB_LIST_STATUS_IND);

  SmbSaveReq save{};
  save.mask = kSmbMaskContacts, save.position = 0, save.mode = kSmbModeByPosition;
  save.record = Contact(0, "Anna", "0123");
  Request(MAPI_SMPB_SAVE_REQ, save);
  save.record = Contact(0, "Zoe", "4567");
  Request(MAPI_SMPB_SAVE_REQ, save);  // saved while the first is written
  const Got a = WaitFor(MAPI_SMPB_SAVE_CNF, &at);
  const Got z = WaitFor(MAPI_SMPB_SAVE_CNF, &at);
  ASSERT_EQ(a.op, MAPI_SMPB_SAVE_CNF);
  ASSERT_EQ(z.op, MAPI_SMPB_SAVE_CNF);
  const uint16_t anna = a.as<SmbSaveCnf>().luid, zoe = z.as<SmbSaveCnf>().luid;
  EXPECT_EQ(a.as<SmbSaveCnf>().position, 1);
  EXPECT_EQ(z.as<SmbSaveCnf>().position, 3);
  EXPECT_NE(anna, zoe);
  EXPECT_NE(anna, 20);
  EXPECT_EQ(anna % 2, 0);
  ASSERT_TRUE(std::filesystem::exists(Host(smb_ContactPath(anna))));
  ASSERT_TRUE(std::filesystem::exists(Host(smb_ContactPath(zoe))));

  // Anna renamed Bert by her LUID: still first, the file rewritten.
  save.position = anna, save.mode = kSmbModeByLuid;
  save.record = Contact(0, "Bert", "0123");
  Request(MAPI_SMPB_SAVE_REQ, save);
  const Got b = WaitFor(MAPI_SMPB_SAVE_CNF, &at);
  ASSERT_EQ(b.op, MAPI_SMPB_SAVE_CNF);
  EXPECT_EQ(b.as<SmbSaveCnf>().luid, anna);
  SmbReadReq q{};
  q.mask = kSmbMaskContacts, q.position = 1, q.mode = kSmbModeByPosition;
  Request(MAPI_SMPB_READ_REQ, q);
  const Got r = WaitFor(MAPI_SMPB_READ_CNF, &at);
  ASSERT_EQ(r.op, MAPI_SMPB_READ_CNF);
  EXPECT_EQ(NameOf(r.as<SmbReadCnf>().record), "Bert");
  SmbListStatusReq ls{};
  ls.mask = kSmbMaskContacts;
  Request(MAPI_SMPB_LIST_STATUS_REQ, ls);
  EXPECT_EQ(WaitFor(MAPI_SMPB_LIST_STATUS_CNF, &at).as<SmbListStatusCnf>().count, 3);

  // An empty record is refused.
  save.position = 0, save.mode = kSmbModeByPosition;
  save.record = Contact(0, "", "");
  save.record.b[kSmbName + 1] = 0xFF, save.record.b[kSmbFirstName + 1] = 0xFF;
  Request(MAPI_SMPB_SAVE_REQ, save);
  const Got e = WaitFor(MAPI_SMPB_SAVE_ERR, &at);
  ASSERT_EQ(e.op, MAPI_SMPB_SAVE_ERR);
  EXPECT_EQ(e.as<SmbSaveErr>().cause, kSmbCauseMask);
}

SmbReadReq Read(uint16_t mask, uint16_t position, uint8_t mode, const char* text = "") {
  SmbReadReq q{};
  q.mask = mask, q.position = position, q.mode = mode;
  std::memcpy(q.text, text, std::strlen(text));
  return q;
}

TEST_F(SmpbProcessTest, SearchesNextPreviousAndTheRequestCheck) {
  PutContact(Contact(2, "Ada", "0123"), 2);
  PutContact(Contact(4, "Bean", "44123"), 4);
  PutContact(Contact(6, "Carl", "+4455"), 6);
  Start();
  SendToSmb(APPI_ACC_SIM_CARD_IN_IND, RtkGetMemory(12));
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMPB_LIST_STATUS_IND, &at).op, MAPI_SMPB_LIST_STATUS_IND);

  // Reads answered with a contact: request, expected name and found position.
  const struct {
    RtkMessageId id;
    SmbReadReq q;
    const char* name;
    uint16_t found;
  } found[] = {
      {MAPI_SMPB_READ_REQ, Read(kSmbMaskContacts, 1, 3, "BE"), "Bean", 2},        // prefix
      {MAPI_SMPB_READ_REQ, Read(kSmbMaskContacts, 1, 4, "BZ"), "Carl", 3},        // first greater
      {MAPI_SMPB_READ_REQ, Read(kSmbMaskContacts, 1, 9, "227"), "Carl", 3},       // keypad digits
      // 0123 shares the key of +44123: its file is read, compared, passed.
      {MAPI_SMPB_READ_REQ, Read(kSmbMaskContacts, 1, 1, "+44123"), "Bean", 2},
      {MAPI_SMPB_READ_REQ, Read(kSmbMaskContacts, 1, 1, "4455"), "Carl", 3},      // '+' ignored
      {MAPI_SMPB_READ_REQ, Read(0x0011, 0xFFFF, 1, "0123"), "Ada", 1},            // both lists
      {MAPI_SMPB_READ_NEXT_REQ, Read(kSmbMaskContacts, 1, 2), "Bean", 2},
      {MAPI_SMPB_READ_PREV_REQ, Read(kSmbMaskContacts, 3, 2), "Bean", 2},
  };
  for (const auto& f : found) {
    Request(f.id, f.q);
    const Got r = WaitFor(MAPI_SMPB_READ_CNF, &at);
    ASSERT_EQ(r.op, MAPI_SMPB_READ_CNF) << f.name;
    EXPECT_EQ(NameOf(r.as<SmbReadCnf>().record), f.name);
    EXPECT_EQ(r.as<SmbReadCnf>().found, f.found) << f.name;
  }
  // Refused reads: request and cause.
  const struct {
    SmbReadReq q;
    uint8_t cause;
  } refused[] = {
      {Read(kSmbMaskContacts, 1, 11), kSmbCauseCheck},
      {Read(kSmbMaskContacts, 2, kSmbModeByLuid, "x"), kSmbCauseCheck},
      {Read(kSmbMaskContacts, 4, kSmbModeByPosition), kSmbCauseCheck},
      {Read(kSmbMaskContacts, 1, 1, "99123"), kSmbCauseNotFound},  // a candidate, then none
      {Read(kSmbMaskContacts, 1, 3, "D"), kSmbCauseNotFound},
  };
  for (const auto& f : refused) {
    Request(MAPI_SMPB_READ_REQ, f.q);
    const Got e = WaitFor(MAPI_SMPB_READ_ERR, &at);
    ASSERT_EQ(e.op, MAPI_SMPB_READ_ERR) << int(f.q.mode);
    EXPECT_EQ(e.as<SmbReadErr>().cause, f.cause) << int(f.q.mode);
  }
  // Out of range: a defence and no answer; the next request is served.
  Request(MAPI_SMPB_READ_PREV_REQ, Read(kSmbMaskContacts, 0, 2));
  Request(MAPI_SMPB_READ_NEXT_REQ, Read(kSmbMaskContacts, 0xFFFF, 2));
  Request(MAPI_SMPB_READ_REQ, Read(kSmbMaskContacts, 1, 2));
  const Got r = WaitFor(MAPI_SMPB_READ_CNF, &at);
  ASSERT_EQ(r.op, MAPI_SMPB_READ_CNF);
  EXPECT_EQ(NameOf(r.as<SmbReadCnf>().record), "Ada");
  EXPECT_TRUE(defences_.Reported(kSmbDefReadPrevious));
  EXPECT_TRUE(defences_.Reported(kSmbDefReadNext));
  {
    std::lock_guard<std::mutex> lock(g_mu);
    EXPECT_EQ(std::count_if(g_got.begin(), g_got.end(),
                            [](const Got& g) { return g.op == MAPI_SMPB_READ_CNF || g.op == MAPI_SMPB_READ_ERR; }),
              14);
  }
}

SmartRecord Manual(uint16_t luid, const char* name, const char* number) {
  SmartRecord r = Contact(luid, name, number);
  r.b[kSmbExtManual] = 1;
  return r;
}

TEST_F(SmpbProcessTest, DeleteAllByKindAndItsAbort) {
  PutContact(Manual(2, "Ada", "01"), 2);
  PutContact(Contact(4, "Bob", "02"), 4);
  PutContact(Manual(6, "Cyd", "03"), 6);
  PutContact(Contact(8, "Dan", "04"), 8);
  Start();
  SendToSmb(APPI_ACC_SIM_CARD_IN_IND, RtkGetMemory(12));
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMPB_LIST_STATUS_IND, &at).op, MAPI_SMPB_LIST_STATUS_IND);

  // Kind 0: only the contacts without the manual flag go, the others keep their order.
  SmbDeleteReq all{};
  all.mask = kSmbMaskContacts, all.position = 0, all.mode = kSmbModeByPosition, all.filter = 0;
  Request(MAPI_SMPB_DELETE_REQ, all);
  ASSERT_EQ(WaitFor(MAPI_SMPB_DELETE_CNF, &at).op, MAPI_SMPB_DELETE_CNF);
  for (uint16_t luid : {4, 8}) EXPECT_FALSE(std::filesystem::exists(Host(smb_ContactPath(luid)))) << luid;
  for (uint16_t luid : {2, 6}) EXPECT_TRUE(std::filesystem::exists(Host(smb_ContactPath(luid)))) << luid;
  const char* kept[] = {"Ada", "Cyd"};
  for (uint16_t p = 1; p <= 2; ++p) {
    Request(MAPI_SMPB_READ_REQ, Read(kSmbMaskContacts, p, kSmbModeByPosition));
    const Got r = WaitFor(MAPI_SMPB_READ_CNF, &at);
    ASSERT_EQ(r.op, MAPI_SMPB_READ_CNF);
    EXPECT_EQ(NameOf(r.as<SmbReadCnf>().record), kept[p - 1]);
  }
  SmbListStatusReq ls{};
  ls.mask = kSmbMaskContacts;
  Request(MAPI_SMPB_LIST_STATUS_REQ, ls);
  const auto st = WaitFor(MAPI_SMPB_LIST_STATUS_CNF, &at).as<SmbListStatusCnf>();
  EXPECT_EQ(st.count, 2);
  EXPECT_EQ(st.manual, 2);

  // Every kind, stopped by an abort: answered after a file is gone, the rest kept.
  all.filter = 5;
  Request(MAPI_SMPB_DELETE_REQ, all);
  SmbHead abort{};
  Request(MAPI_SMPB_ABORT_DELETE_ALL_REQ, abort);
  ASSERT_EQ(WaitFor(MAPI_SMPB_ABORT_DELETE_ALL_CNF, &at).op, MAPI_SMPB_ABORT_DELETE_ALL_CNF);
  Request(MAPI_SMPB_LIST_STATUS_REQ, ls);
  EXPECT_EQ(WaitFor(MAPI_SMPB_LIST_STATUS_CNF, &at).as<SmbListStatusCnf>().count, 1);
  EXPECT_FALSE(std::filesystem::exists(Host(smb_ContactPath(2))));
  EXPECT_TRUE(std::filesystem::exists(Host(smb_ContactPath(6))));
}

TEST_F(SmpbProcessTest, ShutDownInIdleIsConfirmed) {
  Start();
  SendToSmb(APPI_ACC_SIM_CARD_OUT_IND, RtkGetMemory(12));
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMPB_LIST_STATUS_IND, &at).op, MAPI_SMPB_LIST_STATUS_IND);
  SendToSmb(MAPI_MEA_SHUT_DOWN_APPLI_REQ, RtkGetMemory(12));
  size_t from = 0;
  ASSERT_EQ(WaitFor(MAPI_MEA_SHUT_DOWN_APPLI_CNF, &from).op, MAPI_MEA_SHUT_DOWN_APPLI_CNF);
}

}  // namespace
