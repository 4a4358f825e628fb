// SMPB's process on a small kernel: task 10 hosts SMPB, task 14 the real
// SPA, task 16 the real file server in a root folder of the test's own, and
// task 1 a peer that plays the MMI (the client) and the media manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/mea/mea_messages.h"
#include "handset_app/PROT/spv/spa/spa.h"
#include "handset_app/PROT/spv/spvdir/spd.h"
#include "handset_app/PROT/spv/spvdir/spd_messages.h"
#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/files/fss.h"
#include "handset_app/rtk/rtk_internal.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

using Got = handset_testing::RecordedMessage;
using Recorder = handset_testing::MessageRecorder;

// Guards g_sim, which the peer handler Spd touches on a kernel task while the test body fills or
// reads it on its own thread. Two tests also hold it on purpose, to keep Spd from answering until
// they have queued a second message.
std::mutex g_mu;

// Volume 0x1001 + 0x100 k is the contact folder k.
int Mea(RtkReceived* r) {
  // The kind is tested first, because r->message is read here on the assumption that a message was
  // received. Other requests to this peer are dropped without an answer.
  if (r->kind != kRtkReceivedMessage || r->message->op != MAPI_MEA_GET_APPLICATION_PATH_REQ) return 0;
  const uint16_t id = reinterpret_cast<const MeaApplicationIdReq*>(r->message)->application_id;
  // The volume sits in the bits above the low byte: id 0x1101 gives 0x1101 - 0x1001 = 0x100,
  // shifted right by 8 is folder 1, and id 0x1001 gives folder 0.
  std::string text = smb_FolderPath((id - 0x1001u) >> 8);
  // The answer carries the folder without its closing slash. The empty test comes first because
  // back() on an empty string is undefined.
  if (!text.empty() && text.back() == '/') text.pop_back();
  // The text is copied into a kernel block with room for its terminator, since the local string is
  // gone when the handler returns and the confirmation carries just the pointer.
  auto* path = static_cast<char*>(RtkGetMemory(static_cast<uint16_t>(text.size() + 1)));
  std::memcpy(path, text.c_str(), text.size() + 1);
  auto* c = static_cast<MeaPathCnf*>(RtkGetMemory(sizeof(MeaPathCnf)));
  c->path = path;
  // The answer goes to the sender address of the request, so whichever process asked gets it.
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MEA), r->message->tx, MAPI_MEA_GET_APPLICATION_PATH_CNF, c);
  return 0;
}


// The directory server as a test peer: the SIM entries of each list by
// record number (an empty name and number is a free record); a read by
// record (mode 10) or by position among the used records (mode 4), a save
// to a record or to the first free one.
struct SimEntry {
  uint8_t coding;  // kDirNamePcc or kDirNameUcs2, or another coding
  std::string name;
  std::string number;
  // A number alone makes the entry used. The own numbers in the SIM copy test have no name and
  // still count.
  bool used() const { return !name.empty() || !number.empty(); }
};
// Lists are keyed by list mask. A mask that is missing from the map is not the same as a list of
// free records: a status request for the first is refused with kSpdAbsent, for the second it is
// confirmed with used at 0.
struct SimCard {
  std::map<uint16_t, std::vector<SimEntry>> lists;
  std::vector<std::pair<uint8_t, DirRecord>> saved;  // record asked for, entry
};
SimCard g_sim;  // under g_mu

// Gets a kernel block for a message and clears just its body; the leading RtkMessage part is left
// as RtkGetMemory handed it out. T must therefore begin with an RtkMessage. Spd relies on the
// zeros for terminators, high bytes and counters it does not set.
template <typename T>
T* Block() {
  auto* m = static_cast<T*>(RtkGetMemory(sizeof(T)));
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(T) - sizeof(RtkMessage));
  return m;
}
void Answer(RtkReceived* r, RtkMessageId id, void* block) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPD), r->message->tx, id, block);
}
// Plays the directory server. The lock is held for the whole handler, answer included, so a test
// that holds g_mu delays both the look-up and the reply. A message that is none of the three
// requests gets no answer.
int Spd(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  std::lock_guard<std::mutex> lock(g_mu);
  const RtkMessageId op = r->message->op;
  if (op == APPI_DIR_LIST_STATUS_REQ) {
    const uint16_t mask = reinterpret_cast<const DirListStatusReq*>(r->message)->list_mask;
    auto it = g_sim.lists.find(mask);
    if (it == g_sim.lists.end()) {
      auto* e = Block<DirListStatusErr>();
      e->error_class = kDirClassRefused, e->cause = kSpdAbsent, e->list_mask = mask;
      Answer(r, APPI_DIR_LIST_STATUS_ERR, e);
      return 0;
    }
    auto* c = Block<DirListStatusCnf>();
    // Both counts are cast to one byte, so a list set up by a test must stay at 255 records or
    // fewer.
    c->list_mask = mask, c->records = c->kept = static_cast<uint8_t>(it->second.size());
    // Record numbers start at 1, which lets first_free use 0 for "none found yet". With one used
    // record followed by two free ones the result is used 1 and first_free 2; the second free
    // record no longer changes it.
    for (size_t i = 0; i < it->second.size(); ++i) {
      if (it->second[i].used()) ++c->used;
      else if (c->first_free == 0) c->first_free = static_cast<uint8_t>(i + 1);
    }
    Answer(r, APPI_DIR_LIST_STATUS_CNF, c);
  } else if (op == APPI_DIR_READ_REQ) {
    const DirReadQuery q = reinterpret_cast<const DirReadReq*>(r->message)->query;
    // Indexing the map adds an empty list for a mask it does not hold, so the reference is valid
    // and such a read ends in the kSpdCauseEmpty answer below.
    const std::vector<SimEntry>& list = g_sim.lists[q.list_mask];
    const SimEntry* found = nullptr;
    // The range is checked before the list is indexed with record - 1, so record 0 and a record
    // past the end fall through to the error, as does a free record.
    if (q.mode == kDirModeRecord && q.record >= 1 && q.record <= list.size() && list[q.record - 1].used())
      found = &list[q.record - 1];
    // The mode is part of the loop condition, so a read by record skips the loop. Used entries are
    // counted in record order, not sorted: with Anna, Bob, a free record and Odd, position 3
    // passes over the free one and finds Odd.
    for (size_t i = 0, seen = 0; q.mode == kDirModeAlphabetical && i < list.size() && found == nullptr; ++i)
      if (list[i].used() && ++seen == q.record) found = &list[i];
    if (found == nullptr) {
      auto* e = Block<DirReadErr>();
      // The query is sent back with the error as it is with a confirmation, so the asker can tell
      // which read was answered.
      e->error_class = kDirClassRefused, e->cause = kSpdCauseEmpty, e->request = q;
      Answer(r, APPI_DIR_READ_ERR, e);
      return 0;
    }
    auto* c = Block<DirReadCnf>();
    c->request = q;
    c->entry.ton_npi = 0x81;
    // The terminator is not copied; it comes from the body that Block cleared. A test's number,
    // and likewise its name below, has to be shorter than the field.
    std::memcpy(c->entry.number, found->number.data(), found->number.size());
    c->entry.name_coding = found->coding;
    // Two bytes go to a character, high byte first, after a 0x80 mark and a character count. "Bob"
    // becomes 0x80, 3, 0, 'B', 0, 'o', 0, 'b'; the high bytes are the zeros left by Block, so just
    // single-byte characters can be given here.
    if (found->coding == kDirNameUcs2) {
      c->entry.name[0] = 0x80;
      c->entry.name[1] = static_cast<uint8_t>(found->name.size());
      for (size_t i = 0; i < found->name.size(); ++i) c->entry.name[3 + 2 * i] = static_cast<uint8_t>(found->name[i]);
    } else {
      std::memcpy(c->entry.name, found->name.data(), found->name.size());
    }
    Answer(r, APPI_DIR_READ_CNF, c);
  } else if (op == APPI_DIR_SAVE_REQ) {
    const auto* q = reinterpret_cast<const DirSaveReq*>(r->message);
    // The save is noted before the confirmation is sent, so a test that has seen the resulting
    // answer finds it in the log. g_sim.lists is not changed: a later status request reports the
    // same used count and the same first free record.
    g_sim.saved.emplace_back(q->record, q->entry);
    auto* c = Block<DirSaveCnf>();
    c->list_mask = q->list_mask, c->record = q->record;
    Answer(r, APPI_DIR_SAVE_CNF, c);
  }
  return 0;
}

// The task numbers are also the indexes of the tasks in the fixture's tasks_ table, so the table
// and the descriptors below have to use the same ones.
constexpr uint8_t kSideTask = 1;
constexpr uint8_t kSmbTask = 10;
constexpr uint8_t kSpaTask = 14;

using Side = handset_testing::SideTask<kSideTask, handset_testing::Recorded<PID_MMI>, handset_testing::Recorded<PID_MMS>,
                                       handset_testing::Recorded<PID_MEA, Mea>,
                                       handset_testing::Answering<PID_SPD, Spd>>;

RtkFsmControl g_smb_fsm, g_spa_fsm;
// The third field is the state table the process begins in: SMPB in its start-up state, where
// requests wait for the scan, and SPA directly in idle.
const RtkProcessRecord kSmb{&g_smb_fsm, nullptr, s_smb_Init, kRtkStateMachine, PID_SMPB};
const RtkProcessRecord kSpa{&g_spa_fsm, nullptr, s_spa_Idle, kRtkStateMachine, PID_SPA};
const RtkTaskDescriptor kSmbDesc{&kSmb, kSmbTask, kSmbTask, 1};
const RtkTaskDescriptor kSpaDesc{&kSpa, kSpaTask, kSpaTask, 1};
// The file server has no process record, because its task runs a loop of its own instead of
// RtkTaskLoop.
const RtkTaskDescriptor kServerDesc{nullptr, kFssTask, kFssTask, 0};

// Both initialisers run on the task itself and before RtkTaskLoop, so no message is handled by
// SMPB until they have returned.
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

// Builds a contact with one number, in slot 0, from a cleared record. Later helpers lean on what
// is left behind: zero bytes end the texts, and the other slots keep their 0xFF mark until a test
// writes to them.
SmartRecord Contact(uint16_t luid, const char* name, const char* number) {
  SmartRecord r;
  std::memset(r.b, 0, sizeof r.b);
  // The first byte of each slot is set to 0xFF after the clearing, since a slot left at zero would
  // not carry that mark.
  for (size_t s = 0; s < kSmbSlots; ++s) r.b[kSmbSlotSize * s] = 0xFF;
  // The LUID is stored high byte first, so 20 becomes 0x00 0x14. The own card test puts it
  // together again the same way.
  r.b[kSmbLuid] = static_cast<uint8_t>(luid >> 8);
  r.b[kSmbLuid + 1] = static_cast<uint8_t>(luid);
  r.b[kSmbExtension + 1] = kSmbExtensionUnits;
  r.b[kSmbKind] = 1;
  const size_t n = std::strlen(name);
  r.b[kSmbName] = 0;
  // The length counts characters, not bytes, and has to fit in one byte.
  r.b[kSmbName + 1] = static_cast<uint8_t>(n);
  // Characters take two bytes each, high byte first, and just the low one is written: for "Anna"
  // the 'A' lands at kSmbName + 3 and the first 'n' at kSmbName + 5. A name with other high bytes
  // has to be patched by the caller.
  for (size_t i = 0; i < n; ++i) r.b[kSmbName + 2 + 2 * i + 1] = static_cast<uint8_t>(name[i]);
  // Slot 0 starts at the first byte of the record, so the slot offsets can be applied to the
  // record itself.
  uint8_t* s = r.b;
  s[kSmbSlotTonNpi] = 0xFF;
  std::memcpy(s + kSmbSlotText, number, std::strlen(number));
  s[kSmbSlotType] = 0x20;
  return r;
}
// Turns a path as the handset sees it into the one below the test's root folder, so that
// std::filesystem and the file server look at the same file.
std::string Host(const std::string& p) { return plat::fs::Map(p); }
// Files a contact with SMPB's own encoder, at the path derived from its LUID. A test calls this
// before Start, so the start-up scan finds the file. The record is taken by value because the
// encoder wants a pointer it may write through.
void PutContact(SmartRecord r, uint16_t luid) {
  uint8_t file[kSmbFileMaxSize];
  uint16_t n = 0;
  // On a failure this assertion leaves just the helper, not the test, and no file is written.
  ASSERT_EQ(smb0_EncodingMapiToFmm(&r, &n, file, luid), kSmbEncoded);
  const std::string path = smb_ContactPath(luid);
  std::filesystem::create_directories(std::filesystem::path(Host(path)).parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before the kernel can be started.
  std::ofstream(Host(path), std::ios::binary).write(reinterpret_cast<const char*>(file), n);
}
// The reverse of the name part of Contact. High bytes are dropped, so it suits names whose
// characters fit in one byte.
std::string NameOf(const SmartRecord& r) {
  std::string s;
  for (size_t i = 0; i < r.b[kSmbName + 1]; ++i) s += static_cast<char>(r.b[kSmbName + 2 + 2 * i + 1]);
  return s;
}

// SetUp prepares tables and folders but does not start the kernel, so a test can first put
// contacts on file and then call Start. From there a test sends requests as the MMI and waits for
// recorded messages with WaitFor. Times and order are handled by cursors into the record, not by
// sleeps.
class SmpbProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    // The recorder is reached through a shared instance, so messages of the test before would
    // otherwise satisfy a wait in this one.
    Recorder::Get().Clear();
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_sim = SimCard{};
    }
    // tasks_ has no initialiser of its own, so every row is given an empty definition first; the
    // rows filled in below are then the ones with something to run.
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SmbTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("SmbTstSide");
    tasks_[kSmbTask] = {"SmbTstSmb", 52, 65536, SmbTask, 0xFF, 0xFF};
    tasks_[kSpaTask] = {"SmbTstSpa", 55, 65536, SpaTask, 0xFF, 0xFF};
    tasks_[kFssTask] = {"Fs10_00FileServer", 61, 65536, ServerTask, 0, kFssPid};
    // The side task enters the processes it plays; the real servers are entered by hand after it.
    // Without its entry here a process could not be reached by a message to its pid.
    Side::Place(index_);
    index_[PID_SMPB] = {&kSmbDesc, 0};
    index_[PID_SPA] = {&kSpaDesc, 0};
    index_[kFssPid] = {&kServerDesc, 0};
    // The contact folders are made up front, so the scan finds them even in a test that files no
    // contact.
    for (unsigned k = 0; k < kSmbFolders; ++k) std::filesystem::create_directories(Host(smb_FolderPath(k)));
  }
  void Start() {
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    Fs00_00FileSystemInit();
    // Set last, since TearDown also runs when SetUp has failed, and then there is no kernel to
    // stop.
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    // The kernel stops first, so the file server's task is no longer at work when its state is
    // reset. The root folder goes later still, with the fixture's members.
    RtkStop();
    FssReset();
  }
  // The sender is PID_MMI for whatever is sent, SIM indications included, so direct answers come
  // back to a recorded process. The block must come from RtkGetMemory and belongs to the message
  // afterwards.
  static void SendToSmb(RtkMessageId id, void* block) {
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SMPB), id, block);
  }
  // Sends a copy of a request built on the stack, leaving the block's message header alone. As the
  // bytes are copied before it returns, the test may change the same struct and send it again at
  // once, as the save test does.
  template <typename T>
  static void Request(RtkMessageId id, const T& body) {
    auto* m = static_cast<uint8_t*>(RtkGetMemory(sizeof(T)));
    std::memcpy(m + sizeof(RtkMessage), reinterpret_cast<const uint8_t*>(&body) + sizeof(RtkMessage),
                sizeof(T) - sizeof(RtkMessage));
    SendToSmb(id, m);
  }
  // Returns the first message with this id at or after *from and moves *from just past it: a match
  // at index 4 leaves 5. Messages skipped on the way are lost to that cursor, so a test uses a
  // fresh one where the order is open. If the wait ends without a match, a zeroed message comes
  // back and *from stays, which the caller notices by comparing op.
  static Got WaitFor(RtkMessageId id, size_t* from) {
    Got found{};
    Recorder::Get().WaitUntil([&](const std::vector<Got>& got) {
      for (size_t i = *from; i < got.size(); ++i) {
        if (got[i].op == id) {
          found = got[i];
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
  // Sized by the file server's task, which has the highest number in use here.
  RtkTaskDefinition tasks_[kFssTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
  bool started_ = false;
};

// The three contacts lie in three folders and their LUID order, 2, 7, 20, is Zoe, Marc, Anna, so
// the expected order can come from sorting by name alone.
TEST_F(SmpbProcessTest, StartUpScanThenReadAndDeleteFromAPeer) {
  PutContact(Contact(2, "Zoe", "0123"), 2);     // folder sb1
  PutContact(Contact(20, "Anna", "4567"), 20);  // folder sb
  PutContact(Contact(7, "Marc", "89"), 7);      // folder sb3
  std::filesystem::create_directories(Host("/data/app/sb5"));
  // A file that is no contact and has no contact's content. The count of 3 below shows that the
  // scan passes over it and goes on.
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
  // A second cursor from the start, because the waiting status request may be answered before or
  // after the services are announced.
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
  // In this mode the position field carries the LUID, so 7 is Marc's LUID and not the seventh
  // contact.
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
  // Marc was at position 2 of Anna, Marc, Zoe; with him gone Zoe moves up from 3 to 2.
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

// New contacts are asked for with position 0, changes with the LUID in the position field. The
// contact on file, Marc, lies between the two new names, so the positions returned show where each
// was sorted in.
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
  // Both confirmations have the same id, so they are told apart by order: the first belongs to
  // Anna, the second to Zoe.
  const Got a = WaitFor(MAPI_SMPB_SAVE_CNF, &at);
  const Got z = WaitFor(MAPI_SMPB_SAVE_CNF, &at);
  ASSERT_EQ(a.op, MAPI_SMPB_SAVE_CNF);
  ASSERT_EQ(z.op, MAPI_SMPB_SAVE_CNF);
  const uint16_t anna = a.as<SmbSaveCnf>().luid, zoe = z.as<SmbSaveCnf>().luid;
  // Anna goes before Marc and gets position 1. When Zoe is filed the list is Anna, Marc, Zoe,
  // which gives 3.
  EXPECT_EQ(a.as<SmbSaveCnf>().position, 1);
  EXPECT_EQ(z.as<SmbSaveCnf>().position, 3);
  EXPECT_NE(anna, zoe);
  EXPECT_NE(anna, 20);
  EXPECT_EQ(anna % 2, 0);
  ASSERT_TRUE(std::filesystem::exists(Host(smb_ContactPath(anna))));
  ASSERT_TRUE(std::filesystem::exists(Host(smb_ContactPath(zoe))));

  // Anna renamed Bert by her LUID: still first, the file rewritten.
  save.position = anna, save.mode = kSmbModeByLuid;
  // The record itself carries LUID 0; the confirmation must still name Anna's, so the LUID in the
  // request decides which contact is rewritten.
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
  // Still Anna's entry, Marc and Zoe: the change by LUID replaced a contact and did not add one.
  EXPECT_EQ(WaitFor(MAPI_SMPB_LIST_STATUS_CNF, &at).as<SmbListStatusCnf>().count, 3);

  // An empty record is refused.
  save.position = 0, save.mode = kSmbModeByPosition;
  save.record = Contact(0, "", "");
  // Contact leaves a name length of 0, so both lengths are set to 0xFF by hand. With the empty
  // number in slot 0 the record then has nothing worth filing.
  save.record.b[kSmbName + 1] = 0xFF, save.record.b[kSmbFirstName + 1] = 0xFF;
  Request(MAPI_SMPB_SAVE_REQ, save);
  const Got e = WaitFor(MAPI_SMPB_SAVE_ERR, &at);
  ASSERT_EQ(e.op, MAPI_SMPB_SAVE_ERR);
  EXPECT_EQ(e.as<SmbSaveErr>().cause, kSmbCauseMask);
}

SmbReadReq Read(uint16_t mask, uint16_t position, uint8_t mode, const char* text = "") {
  SmbReadReq q{};
  q.mask = mask, q.position = position, q.mode = mode;
  // The terminator is not copied but is there from the zeroed request, so the text has to be
  // shorter than the field.
  std::memcpy(q.text, text, std::strlen(text));
  return q;
}

// The names sort as Ada 1, Bean 2, Carl 3, which are the positions used in both tables. The same
// cursor runs through the whole test, so each answer is matched with the request just sent.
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
  // The text searches ignore case: "BE" finds Bean. "BZ" matches no name, and the next greater one
  // is Carl. On a keypad C, A and R are on the keys 2, 2 and 7, so "227" also finds Carl.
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
  // The first three fail the check of the request itself: mode 11, a LUID read that carries text,
  // and position 4 in a list of 3. The last two are proper searches that find nothing, hence the
  // other cause.
  for (const auto& f : refused) {
    Request(MAPI_SMPB_READ_REQ, f.q);
    const Got e = WaitFor(MAPI_SMPB_READ_ERR, &at);
    ASSERT_EQ(e.op, MAPI_SMPB_READ_ERR) << int(f.q.mode);
    EXPECT_EQ(e.as<SmbReadErr>().cause, f.cause) << int(f.q.mode);
  }
  // Out of range: a defence and no answer; the next request is served.
  Request(MAPI_SMPB_READ_PREV_REQ, Read(kSmbMaskContacts, 0, 2));
  Request(MAPI_SMPB_READ_NEXT_REQ, Read(kSmbMaskContacts, 0xFFFF, 2));
  // Sent last on purpose. As requests are handled in turn, its answer shows that the two before it
  // are done, so the defences can be looked up without a further wait.
  Request(MAPI_SMPB_READ_REQ, Read(kSmbMaskContacts, 1, 2));
  const Got r = WaitFor(MAPI_SMPB_READ_CNF, &at);
  ASSERT_EQ(r.op, MAPI_SMPB_READ_CNF);
  EXPECT_EQ(NameOf(r.as<SmbReadCnf>().record), "Ada");
  EXPECT_TRUE(defences_.Reported(kSmbDefReadPrevious));
  EXPECT_TRUE(defences_.Reported(kSmbDefReadNext));
  {
    const std::vector<Got> got = Recorder::Get().Now();
    // Eight reads found, five refused and the final one make 14. An answer to either out-of-range
    // request would make it more.
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [](const Got& g) { return g.op == MAPI_SMPB_READ_CNF || g.op == MAPI_SMPB_READ_ERR; }),
              14);
  }
}

// A contact with the manual flag set, which the filters of the delete-all and copy-all requests
// look at.
SmartRecord Manual(uint16_t luid, const char* name, const char* number) {
  SmartRecord r = Contact(luid, name, number);
  r.b[kSmbExtManual] = 1;
  return r;
}

// Manual and other contacts alternate in the list, so deleting one kind has to take entries 2 and
// 4 and close the gap between those that stay.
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
  // Position 0 in position mode stands for the whole list here, and the filter then picks the
  // kind.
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
  // The tables' lock holds the process at the request's start until the abort
  // is queued behind it, so the abort comes before the first file's answer.
  all.filter = 5;
  SmbHead abort{};
  {
    // The inner braces matter: the lock has to be released before the wait below, or the process
    // could not go on to answer.
    std::lock_guard<std::mutex> hold(smb_TableLock);
    Request(MAPI_SMPB_DELETE_REQ, all);
    Request(MAPI_SMPB_ABORT_DELETE_ALL_REQ, abort);
  }
  ASSERT_EQ(WaitFor(MAPI_SMPB_ABORT_DELETE_ALL_CNF, &at).op, MAPI_SMPB_ABORT_DELETE_ALL_CNF);
  Request(MAPI_SMPB_LIST_STATUS_REQ, ls);
  // Two contacts were left. Ada's file was already being deleted when the abort was read, so one
  // goes and Cyd stays.
  EXPECT_EQ(WaitFor(MAPI_SMPB_LIST_STATUS_CNF, &at).as<SmbListStatusCnf>().count, 1);
  EXPECT_FALSE(std::filesystem::exists(Host(smb_ContactPath(2))));
  EXPECT_TRUE(std::filesystem::exists(Host(smb_ContactPath(6))));
}

// SIM-out takes the process through start-up just as SIM-in does. The wait for the list status
// comes before the shut-down request, so that the scan's result is out by then.
TEST_F(SmpbProcessTest, ShutDownInIdleIsConfirmed) {
  Start();
  SendToSmb(APPI_ACC_SIM_CARD_OUT_IND, RtkGetMemory(12));
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMPB_LIST_STATUS_IND, &at).op, MAPI_SMPB_LIST_STATUS_IND);
  SendToSmb(MAPI_MEA_SHUT_DOWN_APPLI_REQ, RtkGetMemory(12));
  size_t from = 0;
  ASSERT_EQ(WaitFor(MAPI_MEA_SHUT_DOWN_APPLI_CNF, &from).op, MAPI_MEA_SHUT_DOWN_APPLI_CNF);
}

// With no own card among the files, start-up makes an empty one (LUID 0,
// kind 1) and reports list 1 with one record; with one, none is made.
TEST_F(SmpbProcessTest, AnOwnCardIsMadeAtStartWhenThereIsNone) {
  PutContact(Contact(2, "Zoe", "0123"), 2);
  Start();
  SendToSmb(APPI_ACC_SIM_CARD_IN_IND, RtkGetMemory(12));
  size_t at = 0;
  Got own{};
  // Indications come for several lists in an order the test does not fix, so they are read one by
  // one until the own card's turns up. If it does not, WaitFor returns a zeroed message, the loop
  // ends and the assertion after it fails.
  for (Got g = WaitFor(MAPI_SMPB_LIST_STATUS_IND, &at); g.op == MAPI_SMPB_LIST_STATUS_IND;
       g = WaitFor(MAPI_SMPB_LIST_STATUS_IND, &at)) {
    if (g.as<SmbListStatusCnf>().mask == kSmbMaskOwn) {
      own = g;
      break;
    }
  }
  ASSERT_EQ(own.op, MAPI_SMPB_LIST_STATUS_IND);
  EXPECT_EQ(own.as<SmbListStatusCnf>().count, 1);
  size_t from = 0;
  // The services may have been announced before the indication found above, so the search begins
  // at the first message again.
  const Got services = WaitFor(MAPI_SMPB_SERVICES_IND, &from);
  ASSERT_EQ(services.op, MAPI_SMPB_SERVICES_IND);
  EXPECT_EQ(services.as<SmbServicesCnf>().services[2], 2);  // the own card's list is there

  std::ifstream in(Host(smb_ContactPath(kSmbOwnCardLuid)), std::ios::binary);
  // Stream buffer iterators take the bytes as they are; formatted reading would drop those that
  // look like white space.
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SmartRecord card;
  ASSERT_EQ(smb2_13EncodingFmmToMapi(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &card),
            kSmbEncoded);
  EXPECT_EQ(card.b[kSmbKind], 1);
  EXPECT_EQ(card.b[kSmbLuid] << 8 | card.b[kSmbLuid + 1], kSmbOwnCardLuid);
  EXPECT_EQ(card.b[kSmbName + 1], 0);

  // Reading the own card answers it; the contacts are as they were.
  SmbReadReq q{};
  q.mask = kSmbMaskOwn, q.position = 1, q.mode = kSmbModeByPosition;
  Request(MAPI_SMPB_READ_REQ, q);
  size_t r = 0;
  ASSERT_EQ(WaitFor(MAPI_SMPB_READ_CNF, &r).op, MAPI_SMPB_READ_CNF);
  SmbListStatusReq ls{};
  ls.mask = kSmbMaskContacts;
  Request(MAPI_SMPB_LIST_STATUS_REQ, ls);
  size_t c = 0;
  const Got status = WaitFor(MAPI_SMPB_LIST_STATUS_CNF, &c);
  ASSERT_EQ(status.op, MAPI_SMPB_LIST_STATUS_CNF);
  EXPECT_EQ(status.as<SmbListStatusCnf>().count, 1);
}

// SIM-in asks for the messaging client: its engine start goes to the
// controller once the own card is there, and again at a SIM-in while idle;
// a start without SIM-in asks for none.
TEST_F(SmpbProcessTest, TheMessagingClientStartsAfterSimIn) {
  // The condition is true at once, so WaitUntil serves here to get the messages recorded so far,
  // without waiting for more.
  const auto starts = [] {
    size_t n = 0;
    for (const Got& g : Recorder::Get().WaitUntil([](const std::vector<Got>&) { return true; }))
      if (g.op == MAPI_MMSCTR_DAL_INIT_REQ) {
        EXPECT_EQ(g.pid, PID_MMS);
        EXPECT_EQ(g.half(0), 12u);
        ++n;
      }
    return n;
  };
  // Answered once everything sent before it was delivered.
  const auto settle = [this] {
    SmbListStatusReq ls{};
    ls.mask = kSmbMaskOwn;
    Request(MAPI_SMPB_LIST_STATUS_REQ, ls);
    size_t c = 0;
    ASSERT_EQ(WaitFor(MAPI_SMPB_LIST_STATUS_CNF, &c).op, MAPI_SMPB_LIST_STATUS_CNF);
    Recorder::Get().Clear();
  };
  // The own card is already on file, so start-up has none to make and the test sees nothing but
  // the effect of the SIM messages.
  PutContact(Contact(0, "Me", "4711"), 0);
  Start();
  SendToSmb(APPI_ACC_SIM_CARD_OUT_IND, RtkGetMemory(12));
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMPB_SERVICES_IND, &at).op, MAPI_SMPB_SERVICES_IND);
  // The answer follows the services, so a start would come before it.
  SmbListStatusReq ls{};
  ls.mask = kSmbMaskOwn;
  Request(MAPI_SMPB_LIST_STATUS_REQ, ls);
  ASSERT_EQ(WaitFor(MAPI_SMPB_LIST_STATUS_CNF, &at).op, MAPI_SMPB_LIST_STATUS_CNF);
  EXPECT_EQ(starts(), 0u);
  settle();
  SendToSmb(APPI_ACC_SIM_CARD_OUT_IND, RtkGetMemory(12));
  settle();
  SendToSmb(APPI_ACC_SIM_CARD_IN_IND, RtkGetMemory(12));
  // A new cursor, because clearing the recorder starts its indexes at 0 again and leaves the old
  // one pointing past the end.
  size_t from = 0;
  ASSERT_EQ(WaitFor(MAPI_MMSCTR_DAL_INIT_REQ, &from).op, MAPI_MMSCTR_DAL_INIT_REQ);
  EXPECT_EQ(starts(), 1u);
}

// The status request comes after the start was seen, and its answer is waited for with the same
// cursor. What the process sent in between is thus on record before the starts are counted.
TEST_F(SmpbProcessTest, AStartAfterSimInAsksForTheMessagingClientOnce) {
  PutContact(Contact(0, "Me", "4711"), 0);
  Start();
  SendToSmb(APPI_ACC_SIM_CARD_IN_IND, RtkGetMemory(12));
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMPB_SERVICES_IND, &at).op, MAPI_SMPB_SERVICES_IND);
  const Got start = WaitFor(MAPI_MMSCTR_DAL_INIT_REQ, &at);
  ASSERT_EQ(start.op, MAPI_MMSCTR_DAL_INIT_REQ);
  EXPECT_EQ(start.pid, PID_MMS);
  EXPECT_EQ(start.half(0), 12u);
  SmbListStatusReq ls{};
  ls.mask = kSmbMaskOwn;
  Request(MAPI_SMPB_LIST_STATUS_REQ, ls);
  ASSERT_EQ(WaitFor(MAPI_SMPB_LIST_STATUS_CNF, &at).op, MAPI_SMPB_LIST_STATUS_CNF);
  size_t n = 0;
  for (const Got& g : Recorder::Get().WaitUntil([](const std::vector<Got>&) { return true; })) n += g.op == MAPI_MMSCTR_DAL_INIT_REQ ? 1 : 0;
  EXPECT_EQ(n, 1u);
}

TEST_F(SmpbProcessTest, AnOwnCardOnFileIsKept) {
  PutContact(Contact(0, "Me", "4711"), 0);
  // Read before the kernel starts. Comparing the bytes at the end shows that the card was not
  // rewritten, which its count of 1 alone would not tell.
  const std::string before = handset_testing::ReadWholeFile(Host(smb_ContactPath(kSmbOwnCardLuid)));
  Start();
  SendToSmb(APPI_ACC_SIM_CARD_IN_IND, RtkGetMemory(12));
  size_t at = 0;
  const Got services = WaitFor(MAPI_SMPB_SERVICES_IND, &at);
  ASSERT_EQ(services.op, MAPI_SMPB_SERVICES_IND);
  SmbListStatusReq ls{};
  ls.mask = kSmbMaskOwn;
  Request(MAPI_SMPB_LIST_STATUS_REQ, ls);
  size_t c = 0;
  const Got status = WaitFor(MAPI_SMPB_LIST_STATUS_CNF, &c);
  ASSERT_EQ(status.op, MAPI_SMPB_LIST_STATUS_CNF);
  EXPECT_EQ(status.as<SmbListStatusCnf>().count, 1);
  EXPECT_EQ(handset_testing::ReadWholeFile(Host(smb_ContactPath(kSmbOwnCardLuid))), before);
}

// The call lists are the directory server's: the services show this
// server's as unavailable, and their requests are refused with cause 5 (1
// for a mask that names no single call list); no settings section file
// (the directory server's call lists at 0x0C01 among them) is written.
TEST_F(SmpbProcessTest, CallListRequestsAreRefused) {
  Start();
  SendToSmb(APPI_ACC_SIM_CARD_IN_IND, RtkGetMemory(12));
  size_t at = 0;
  const Got services = WaitFor(MAPI_SMPB_SERVICES_IND, &at);
  ASSERT_EQ(services.op, MAPI_SMPB_SERVICES_IND);
  // 33 is the value for an unavailable list, against 2 for one that is there, as the other tests
  // see for the contacts and the own card.
  EXPECT_EQ(services.as<SmbServicesCnf>().services[4], 33);
  EXPECT_EQ(services.as<SmbServicesCnf>().services[5], 33);

  struct Case {
    RtkMessageId request, answer;
    uint16_t mask;
    uint8_t cause;
  } const cases[] = {
      {MAPI_SMPB_LIST_STATUS_CL_REQ, MAPI_SMPB_LIST_STATUS_CL_ERR, 0x0100, kSmbCauseNotReady},
      {MAPI_SMPB_LIST_STATUS_CL_REQ, MAPI_SMPB_LIST_STATUS_CL_ERR, 0x0300, kSmbCauseMask},
      {MAPI_SMPB_SAVE_CL_REQ, MAPI_SMPB_SAVE_CL_ERR, 0x0400, kSmbCauseNotReady},
      {MAPI_SMPB_SAVE_CL_REQ, MAPI_SMPB_SAVE_CL_ERR, 0x0001, kSmbCauseMask},
      {MAPI_SMPB_DELETE_CL_REQ, MAPI_SMPB_DELETE_CL_ERR, 0x2000, kSmbCauseNotReady},
      {MAPI_SMPB_READ_CL_REQ, MAPI_SMPB_READ_CL_ERR, 0x3F00, kSmbCauseNotReady},
      {MAPI_SMPB_READ_CL_REQ, MAPI_SMPB_READ_CL_ERR, 0x0011, kSmbCauseMask},
  };
  size_t from = 0;
  // Mask 0x0300 has two bits set and is refused as a mask in a status request, while a read takes
  // the combined 0x3F00 and gets as far as "not ready". Several cases share an answer id, so the
  // cursor moves on with each one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    SmbReadCallReq q{};
    // One request layout serves the four request ids. Position 1 and sub 7 are there to be looked
    // for in the errors, which return them together with the mask.
    q.mask = c.mask, q.position = 1, q.mode = 8, q.sub = 7;
    Request(c.request, q);
    const Got e = WaitFor(c.answer, &from);
    ASSERT_EQ(e.op, c.answer);
    if (c.answer == MAPI_SMPB_READ_CL_ERR) {
      const auto err = e.as<SmbReadCallErr>();
      EXPECT_EQ(err.mask, c.mask);
      EXPECT_EQ(err.error_class, kSmbErrorClass);
      EXPECT_EQ(err.cause, c.cause);
      EXPECT_EQ(err.sub, 7);
    } else if (c.answer == MAPI_SMPB_LIST_STATUS_CL_ERR) {
      EXPECT_EQ(e.as<SmbListStatusErr>().cause, c.cause);
    } else {
      const auto err = e.as<SmbCallListErr>();
      EXPECT_EQ(err.mask, c.mask);
      EXPECT_EQ(err.cause, c.cause);
      EXPECT_EQ(err.position, 1);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Host("/data/eep")));
}

// The cursor already stands behind the services of the start-up, so the second wait can be met
// just by a new announcement, and just by one that follows the confirmation.
TEST_F(SmpbProcessTest, ActivationIsConfirmedToTheMmiAndTheServicesFollow) {
  Start();
  SendToSmb(APPI_ACC_SIM_CARD_IN_IND, RtkGetMemory(12));
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMPB_SERVICES_IND, &at).op, MAPI_SMPB_SERVICES_IND);
  SendToSmb(MAPI_SMPB_ACTIVATION_REQ, RtkGetMemory(sizeof(SmbHead)));
  ASSERT_EQ(WaitFor(MAPI_SMPB_ACTIVATION_CNF, &at).op, MAPI_SMPB_ACTIVATION_CNF);
  const Got services = WaitFor(MAPI_SMPB_SERVICES_IND, &at);
  ASSERT_EQ(services.op, MAPI_SMPB_SERVICES_IND);
  // The call lists stay unavailable.
  EXPECT_EQ(services.as<SmbServicesCnf>().services[4], 33);
  EXPECT_TRUE(defences_.All().empty());
}

}  // namespace

namespace {

// Reads up to the terminator, so a slot without a number gives an empty string. Its first byte,
// the 0xFF mark, is not looked at.
std::string SlotOf(const SmartRecord& r, size_t slot) {
  return std::string(reinterpret_cast<const char*>(r.b + kSmbSlotSize * slot + kSmbSlotText));
}
// Undoes both ways in which an entry's name is stored. For UCS-2 the count is in name[1] and the
// low bytes start at name[3], as Spd writes them; high bytes are dropped, so "ZeΩ" has to be
// checked by its length and mark.
std::string SimName(const DirRecord& e) {
  std::string s;
  if (e.name_coding == kDirNameUcs2) {
    for (size_t i = 0; i < e.name[1]; ++i) s += static_cast<char>(e.name[3 + 2 * i]);
  } else {
    s = reinterpret_cast<const char*>(e.name);
  }
  return s;
}

// Adds the helpers for copies between phone and card. They share the cursor at_, so an answer used
// by one call is not taken again by the next.
class SmpbSimCopyTest : public SmpbProcessTest {
 protected:
  // Starts the server; waits until it is idle.
  void StartIdle() {
    Start();
    SendToSmb(APPI_ACC_SIM_CARD_IN_IND, RtkGetMemory(12));
    size_t at = 0;
    ASSERT_EQ(WaitFor(MAPI_SMPB_SERVICES_IND, &at).op, MAPI_SMPB_SERVICES_IND);
  }
  // Doubles as a barrier: the request queues behind those sent before it, so the count is the one
  // that holds after them.
  uint16_t Count(uint16_t mask) {
    SmbListStatusReq ls{};
    ls.mask = mask;
    Request(MAPI_SMPB_LIST_STATUS_REQ, ls);
    return WaitFor(MAPI_SMPB_LIST_STATUS_CNF, &at_).as<SmbListStatusCnf>().count;
  }
  SmartRecord ReadAt(uint16_t mask, uint16_t position) {
    SmbReadReq q{};
    q.mask = mask, q.position = position, q.mode = kSmbModeByPosition;
    Request(MAPI_SMPB_READ_REQ, q);
    return WaitFor(MAPI_SMPB_READ_CNF, &at_).as<SmbReadCnf>().record;
  }
  // Replaces the whole list. The lock is needed because the kernel is already running when a test
  // changes the card later on.
  static void SetSim(uint16_t list, std::vector<SimEntry> entries) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_sim.lists[list] = std::move(entries);
  }
  // Returns a copy, so the caller can look through it without holding the lock Spd needs.
  static std::vector<std::pair<uint8_t, DirRecord>> Saved() {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_sim.saved;
  }
  size_t at_ = 0;
};

// The masks come from SPD's own table, so the keys used for g_sim.lists are those SMPB puts in its
// requests.
const uint16_t kAdn = kSpdListMask[kSpdAdn];
const uint16_t kMsisdn = kSpdListMask[kSpdMsisdn];

// The card's entries copied to the phone one at a time and all together,
// and the own numbers into the own card.
TEST_F(SmpbSimCopyTest, TheCardsEntriesAreCopiedToThePhone) {
  // One record of each sort: single-byte name, UCS-2 name, free, and a coding, 7, that is neither
  // of the two.
  SetSim(kAdn, {{kDirNamePcc, "Anna", "0301"}, {kDirNameUcs2, "Bob", "0302"}, {0, "", ""}, {7, "Odd", "0303"}});
  SetSim(kMsisdn, {{kDirNamePcc, "", "4711"}, {kDirNamePcc, "", "4712"}});
  StartIdle();

  // One entry; an entry of an unknown name coding; a free entry.
  const struct {
    uint8_t entry;
    RtkMessageId answer;
    uint8_t error_class, cause;
  } one[] = {
      {1, MAPI_SMPB_COPY_TO_PHONE_CNF, 0, 0},
      {4, MAPI_SMPB_COPY_TO_PHONE_ERR, kSmbErrorClass, kSmbCauseMask},
      {3, MAPI_SMPB_COPY_TO_PHONE_ERR, 16, kSpdCauseEmpty},
  };
  // Entry 4 is read from the card without trouble and refused by SMPB, hence its own error class.
  // Entry 3 is free, so the refusal comes from the directory server and its class and cause are
  // handed on.
  for (const auto& c : one) {
    SCOPED_TRACE(c.entry);
    SmbCopyToPhoneReq q{};
    q.list = kAdn, q.entry = c.entry;
    Request(MAPI_SMPB_COPY_TO_PHONE_REQ, q);
    const Got a = WaitFor(c.answer, &at_);
    ASSERT_EQ(a.op, c.answer);
    if (c.answer == MAPI_SMPB_COPY_TO_PHONE_CNF) {
      EXPECT_EQ(a.as<SmbCopyToPhoneCnf>().entry, c.entry);
    } else {
      EXPECT_EQ(a.as<SmbCopyToPhoneErr>().error_class, c.error_class);
      EXPECT_EQ(a.as<SmbCopyToPhoneErr>().cause, c.cause);
      EXPECT_EQ(a.as<SmbCopyToPhoneErr>().entry, c.entry);
    }
  }
  // The two refused entries have left nothing behind.
  ASSERT_EQ(Count(kSmbMaskContacts), 1);
  const SmartRecord anna = ReadAt(kSmbMaskContacts, 1);
  EXPECT_EQ(NameOf(anna), "Anna");
  EXPECT_EQ(SlotOf(anna, 0), "0301");

  // Every used entry; the one of an unknown coding is skipped.
  Request(MAPI_SMPB_COMPLETE_COPY_REQ, SmbHead{});
  ASSERT_EQ(WaitFor(MAPI_SMPB_COMPLETE_COPY_CNF, &at_).op, MAPI_SMPB_COMPLETE_COPY_CNF);
  // The Anna copied singly is still there and the complete copy files her again, as it does not
  // look for duplicates. With Bob that makes 3.
  ASSERT_EQ(Count(kSmbMaskContacts), 3);
  EXPECT_EQ(NameOf(ReadAt(kSmbMaskContacts, 1)), "Anna");
  EXPECT_EQ(NameOf(ReadAt(kSmbMaskContacts, 2)), "Anna");
  const SmartRecord bob = ReadAt(kSmbMaskContacts, 3);
  EXPECT_EQ(NameOf(bob), "Bob");
  EXPECT_EQ(SlotOf(bob, 0), "0302");

  // The own numbers replace the own card's numbers.
  Request(MAPI_SMPB_COPY_OWN_REQ, SmbHead{});
  ASSERT_EQ(WaitFor(MAPI_SMPB_COPY_OWN_CNF, &at_).op, MAPI_SMPB_COPY_OWN_CNF);
  ASSERT_EQ(Count(kSmbMaskOwn), 1);
  const SmartRecord own = ReadAt(kSmbMaskOwn, 1);
  EXPECT_EQ(SlotOf(own, 0), "4711");
  EXPECT_EQ(SlotOf(own, 1), "4712");
  EXPECT_EQ(SlotOf(own, 2), "");

  // A card without own numbers: cause 2; a list SPD refuses: its cause, class 16.
  SetSim(kMsisdn, {{kDirNamePcc, "", ""}});
  Request(MAPI_SMPB_COPY_OWN_REQ, SmbHead{});
  Got e = WaitFor(MAPI_SMPB_COPY_OWN_ERR, &at_);
  ASSERT_EQ(e.op, MAPI_SMPB_COPY_OWN_ERR);
  EXPECT_EQ(e.as<SmbCopyErr>().cause, kSmbCauseNotFound);
  {
    // The lock has its own block so that it is free again before the request, which Spd can answer
    // just when it gets the lock.
    std::lock_guard<std::mutex> lock(g_mu);
    g_sim.lists.erase(kAdn);
  }
  Request(MAPI_SMPB_COMPLETE_COPY_REQ, SmbHead{});
  e = WaitFor(MAPI_SMPB_COMPLETE_COPY_ERR, &at_);
  ASSERT_EQ(e.op, MAPI_SMPB_COMPLETE_COPY_ERR);
  EXPECT_EQ(e.as<SmbCopyErr>().error_class, 16);
  EXPECT_EQ(e.as<SmbCopyErr>().cause, kSpdAbsent);
  EXPECT_TRUE(defences_.All().empty());
}

TEST_F(SmpbSimCopyTest, AnAbortStopsACompleteCopy) {
  SetSim(kAdn, {{kDirNamePcc, "Anna", "0301"}, {kDirNamePcc, "Bea", "0302"}});
  StartIdle();
  const uint16_t before = Count(kSmbMaskContacts);
  // The abort waits in the queue before SPD's first answer (the test SPD
  // answers under g_mu, held here until both are sent): the copy stops at
  // that answer.
  {
    std::lock_guard<std::mutex> hold(g_mu);
    Request(MAPI_SMPB_COMPLETE_COPY_REQ, SmbHead{});
    Request(MAPI_SMPB_ABORT_COMPLETE_COPY_REQ, SmbHead{});
  }
  ASSERT_EQ(WaitFor(MAPI_SMPB_ABORT_COMPLETE_COPY_CNF, &at_).op, MAPI_SMPB_ABORT_COMPLETE_COPY_CNF);
  EXPECT_EQ(Count(kSmbMaskContacts), before);
  const std::vector<Got> got = Recorder::Get().Now();
  // The abort's confirmation takes the place of the copy's: the client gets one answer to the two
  // requests.
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const Got& g) { return g.op == MAPI_SMPB_COMPLETE_COPY_CNF; }), 0);
}

// A contact's number to the card, and all contacts by kind, with the abort.
TEST_F(SmpbSimCopyTest, ContactsAreCopiedToTheCard) {
  PutContact(Manual(2, "Ada", "01"), 2);
  SmartRecord bob = Contact(4, "Bob", "02");
  // Slot 1 gets the digits of a second number. The terminator is already there from Contact, and
  // the next line makes this slot the main one.
  std::memcpy(bob.b + kSmbSlotSize + kSmbSlotText, "0222", 4);
  bob.b[kSmbExtMainSlot] = 1;
  PutContact(bob, 4);
  SmartRecord zed = Contact(6, "Zex", "03");
  // The third character starts 4 bytes into the text, after two characters of 2 bytes. The bytes
  // 0x03 0xA9 are U+03A9 and replace the 'x', the one character here that needs a high byte.
  zed.b[kSmbName + 2 + 4] = 0x03, zed.b[kSmbName + 2 + 5] = 0xA9;  // "ZeΩ"
  PutContact(zed, 6);
  SetSim(kAdn, {{kDirNamePcc, "Old", "09"}, {0, "", ""}, {0, "", ""}});
  StartIdle();

  // Bob's second number; refused: a slot beyond 4, a position beyond the list.
  SmbCopyToSimReq q{};
  q.position = 2, q.mask = kSmbMaskContacts, q.slot = 1;
  Request(MAPI_SMPB_COPY_TO_SIM_REQ, q);
  const Got c = WaitFor(MAPI_SMPB_COPY_TO_SIM_CNF, &at_);
  ASSERT_EQ(c.op, MAPI_SMPB_COPY_TO_SIM_CNF);
  EXPECT_EQ(c.as<SmbCopyToSimAnswer>().position, 2);
  EXPECT_EQ(c.as<SmbCopyToSimAnswer>().slot, 1);
  std::vector<std::pair<uint8_t, DirRecord>> saved = Saved();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].first, 0);  // the first free record
  EXPECT_EQ(std::string(saved[0].second.number), "0222");
  // A single copy sends even the plain name "Bob" in UCS-2, unlike the copy of all contacts below,
  // which sends "Ada" in 8-bit text.
  EXPECT_EQ(saved[0].second.name_coding, kDirNameUcs2);
  EXPECT_EQ(SimName(saved[0].second), "Bob");
  // Slot 5, position 4 in a list of 3, and a mask other than the contacts'. The request check
  // refuses them, so nothing reaches the card and the saves counted next go up by one.
  for (const SmbCopyToSimReq& bad : {SmbCopyToSimReq{{}, 2, kSmbMaskContacts, 5, {}},
                                     SmbCopyToSimReq{{}, 4, kSmbMaskContacts, 0, {}},
                                     SmbCopyToSimReq{{}, 1, 0x0002, 0, {}}}) {
    Request(MAPI_SMPB_COPY_TO_SIM_REQ, bad);
    const Got e = WaitFor(MAPI_SMPB_COPY_TO_SIM_ERR, &at_);
    ASSERT_EQ(e.op, MAPI_SMPB_COPY_TO_SIM_ERR);
    EXPECT_EQ(e.as<SmbCopyToSimAnswer>().cause, kSmbCauseCheck);
    EXPECT_EQ(e.as<SmbCopyToSimAnswer>().position, bad.position);
  }

  // The manual contacts only: Ada, her main number, her name in 8-bit text,
  // into the first free record.
  SmbCompleteCopySimReq all{};
  all.filter = kSmbFilterManual;
  Request(MAPI_SMPB_COMPLETE_COPY_SIM_REQ, all);
  ASSERT_EQ(WaitFor(MAPI_SMPB_COMPLETE_COPY_SIM_CNF, &at_).op, MAPI_SMPB_COMPLETE_COPY_SIM_CNF);
  saved = Saved();
  ASSERT_EQ(saved.size(), 2u);
  // The copy of all contacts names its record, here the first free one from the list status, where
  // the single copy asked for 0.
  EXPECT_EQ(saved[1].first, 2);
  EXPECT_EQ(saved[1].second.name_coding, kDirNamePcc);
  EXPECT_EQ(SimName(saved[1].second), "Ada");
  EXPECT_EQ(std::string(saved[1].second.number), "01");

  // Every contact: Bob's main number is his second; "ZeΩ" goes in UCS-2.
  all.filter = 2;
  Request(MAPI_SMPB_COMPLETE_COPY_SIM_REQ, all);
  ASSERT_EQ(WaitFor(MAPI_SMPB_COMPLETE_COPY_SIM_CNF, &at_).op, MAPI_SMPB_COMPLETE_COPY_SIM_CNF);
  saved = Saved();
  // Two earlier saves and three contacts. Index 2 is Ada again, 3 is Bob and 4 is "ZeΩ", in the
  // order of the list.
  ASSERT_EQ(saved.size(), 5u);
  EXPECT_EQ(SimName(saved[3].second), "Bob");
  EXPECT_EQ(std::string(saved[3].second.number), "0222");
  EXPECT_EQ(saved[4].second.name_coding, kDirNameUcs2);
  EXPECT_EQ(saved[4].second.name[0], 0x80);
  EXPECT_EQ(saved[4].second.name[1], 3);

  // Aborted: the copy stops after the first save (the abort is queued
  // before SPD's first answer, as in AnAbortStopsACompleteCopy).
  {
    std::lock_guard<std::mutex> hold(g_mu);
    Request(MAPI_SMPB_COMPLETE_COPY_SIM_REQ, all);
    Request(MAPI_SMPB_ABORT_COMPLETE_COPY_REQ, SmbHead{});
  }
  ASSERT_EQ(WaitFor(MAPI_SMPB_ABORT_COMPLETE_COPY_CNF, &at_).op, MAPI_SMPB_ABORT_COMPLETE_COPY_CNF);
  // Five saves were logged before, so 6 means that one more contact went to the card and the other
  // two did not.
  EXPECT_EQ(Saved().size(), 6u);
  EXPECT_TRUE(defences_.All().empty());
}


// The row that takes `id` in `state`, following continue rows.
const RtkTransition* RowFor(const RtkTransition* state, RtkMessageId id) {
  // There is no end test: the table must lead to a row for the id, a default row or a save row.
  // Rows are tried in order, so a row for the id counts just when it stands before these.
  for (const RtkTransition* row = state;; ++row) {
    if (row->id == id || row->id == kRtkIdDefault || row->id == kRtkIdSave) return row;
    // The step back makes up for the ++row of the loop, so that the search goes on at the first
    // row of the table being continued.
    if (row->id == kRtkIdContinue) row = row->next - 1;
  }
}

// Each copy state takes its own answers and the shut-down, and keeps every
// other answer of a copy until it is done.
TEST(SmpbTables, EachCopyStateTakesItsOwnAnswersAndKeepsTheOthers) {
  // These are looked up in the tables alone, with no kernel running. A new kind of answer used by
  // a copy belongs in this list, and in the taken list of the states that handle it.
  const RtkMessageId ids[] = {APPI_DIR_LIST_STATUS_CNF, APPI_DIR_LIST_STATUS_ERR, APPI_DIR_READ_CNF,
                              APPI_DIR_READ_ERR,        APPI_DIR_SAVE_CNF,        APPI_DIR_SAVE_ERR,
                              MAPI_SPA_READ_CNF,        MAPI_SPA_READ_ERR,        MAPI_SPA_CREATE_CNF,
                              MAPI_SPA_CREATE_ERR,      MAPI_SPA_MODIFY_CNF,      MAPI_SPA_MODIFY_ERR,
                              MAPI_SMPB_ABORT_COMPLETE_COPY_REQ, MAPI_MEA_SHUT_DOWN_APPLI_REQ};
  struct Case {
    const char* what;
    const RtkTransition* state;
    std::vector<RtkMessageId> taken;
  };
  const Case cases[] = {
      {"to the phone", s_smb_CopyToPhone,
       {APPI_DIR_READ_CNF, APPI_DIR_READ_ERR, MAPI_SPA_CREATE_CNF, MAPI_SPA_CREATE_ERR}},
      {"own numbers", s_smb_CopyOwn,
       {APPI_DIR_LIST_STATUS_CNF, APPI_DIR_LIST_STATUS_ERR, APPI_DIR_READ_CNF, APPI_DIR_READ_ERR, MAPI_SPA_CREATE_CNF,
        MAPI_SPA_CREATE_ERR, MAPI_SPA_MODIFY_CNF, MAPI_SPA_MODIFY_ERR}},
      {"complete", s_smb_CompleteCopy,
       {APPI_DIR_LIST_STATUS_CNF, APPI_DIR_LIST_STATUS_ERR, APPI_DIR_READ_CNF, APPI_DIR_READ_ERR, MAPI_SPA_CREATE_CNF,
        MAPI_SPA_CREATE_ERR, MAPI_SMPB_ABORT_COMPLETE_COPY_REQ}},
      {"to the SIM", s_smb_CopyToSim,
       {APPI_DIR_LIST_STATUS_CNF, APPI_DIR_LIST_STATUS_ERR, MAPI_SPA_READ_CNF, MAPI_SPA_READ_ERR, APPI_DIR_SAVE_CNF,
        APPI_DIR_SAVE_ERR}},
      {"all to the SIM", s_smb_CopyAllToSim,
       {APPI_DIR_LIST_STATUS_CNF, APPI_DIR_LIST_STATUS_ERR, MAPI_SPA_READ_CNF, MAPI_SPA_READ_ERR, APPI_DIR_SAVE_CNF,
        APPI_DIR_SAVE_ERR, MAPI_SMPB_ABORT_COMPLETE_COPY_REQ}},
  };
  for (const Case& c : cases) {
    for (RtkMessageId id : ids) {
      // The shut-down is expected in every copy state, so it is added here and not repeated in the
      // cases.
      const bool taken = id == MAPI_MEA_SHUT_DOWN_APPLI_REQ || std::count(c.taken.begin(), c.taken.end(), id) != 0;
      const RtkTransition* row = RowFor(c.state, id);
      if (taken) {
        EXPECT_EQ(row->id, id) << c.what << " " << id;
        EXPECT_NE(row->handler, nullptr) << c.what << " " << id;
      } else {
        EXPECT_EQ(row->id, kRtkIdSave) << c.what << " " << id;
        // RowFor stops at a save row without looking at save_ids. A null there shows that the row
        // is not bound to a list of ids, which this id might be missing from.
        EXPECT_EQ(row->save_ids, nullptr) << c.what << " " << id;
      }
    }
  }
}

}  // namespace
