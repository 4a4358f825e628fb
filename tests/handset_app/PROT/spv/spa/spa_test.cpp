// SPA on a small kernel with the real file server in a root folder of the
// test's own: task 14 hosts SPA, task 16 FSS, task 1 a client standing for
// the phonebook server and a media manager that gives every application
// the path /data/app/<id in hex>.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/PROT/spv/mea/mea_messages.h"
#include "handset_app/PROT/spv/spa/spa.h"
#include "handset_app/files/fss.h"
#include "handset_app/rtk/rtk_internal.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

namespace {

struct Got {
  RtkMessageId op;
  std::vector<uint8_t> bytes;
  uint8_t at(size_t i) const { return i < bytes.size() ? bytes[i] : 0xEE; }
  // The read answer's address and length.
  uint8_t* data() const {
    uint8_t* d = nullptr;
    if (bytes.size() >= 20) std::memcpy(&d, bytes.data() + 12, sizeof d);
    return d;
  }
  uint32_t length() const {
    uint32_t n = 0;
    if (bytes.size() >= 24) std::memcpy(&n, bytes.data() + 20, 4);
    return n;
  }
};

using Recorder = handset_testing::MessageRecorder;

bool g_mea_fails = false;

int Mea(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage || r->message->op != MAPI_MEA_GET_APPLICATION_PATH_REQ) return 0;
  const uint16_t id = reinterpret_cast<const MeaApplicationIdReq*>(r->message)->application_id;
  if (g_mea_fails) {
    auto* e = static_cast<MeaErrAnswer*>(RtkGetMemory(sizeof(MeaErrAnswer)));
    e->cause = 1, e->code = 0;
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MEA), RtkAddress(0, PID_SPA), MAPI_MEA_GET_APPLICATION_PATH_ERR, e);
    return 0;
  }
  char text[32];
  std::snprintf(text, sizeof text, "/data/app/%04X", id);
  auto* path = static_cast<char*>(RtkGetMemory(static_cast<uint16_t>(std::strlen(text) + 1)));
  std::memcpy(path, text, std::strlen(text) + 1);
  auto* c = static_cast<MeaPathCnf*>(RtkGetMemory(sizeof(MeaPathCnf)));
  c->path = path;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MEA), RtkAddress(0, PID_SPA), MAPI_MEA_GET_APPLICATION_PATH_CNF, c);
  return 0;
}

constexpr uint8_t kSideTask = 1;
constexpr uint8_t kSpaTask = 14;

using Side = handset_testing::SideTask<kSideTask, handset_testing::Recorded<PID_SMPB>, handset_testing::Answering<PID_MEA, Mea>>;

RtkFsmControl g_spa_fsm;
const RtkProcessRecord kSpa{&g_spa_fsm, nullptr, s_spa_Idle, kRtkStateMachine, PID_SPA};
const RtkTaskDescriptor kSpaDesc{&kSpa, kSpaTask, kSpaTask, 1};
const RtkTaskDescriptor kServerDesc{nullptr, kFssTask, kFssTask, 0};

void* SpaTask(void*) {
  spa0_0InitInstance();
  RtkTaskLoop(&kSpaDesc);
  return nullptr;
}
void* ServerTask(void*) {
  Fs10_00FileServer();
  return nullptr;
}

constexpr uint16_t kApp = 0x1001;

// A counted big-endian UCS-2 name of an ASCII text.
std::vector<uint8_t> Name(const std::string& text) {
  std::vector<uint8_t> n(kSpaNameSize, 0);
  n[0] = static_cast<uint8_t>(text.size() >> 8);
  n[1] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size() && i < kSpaNameChars; ++i) n[3 + 2 * i] = static_cast<uint8_t>(text[i]);
  return n;
}

class SpaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    Recorder::Get().Clear();
    g_mea_fails = false;
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SpaTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("SpaTstSide");
    tasks_[kSpaTask] = {"SpaTstSpa", 55, 65536, SpaTask, 0xFF, 0xFF};
    tasks_[kFssTask] = {"Fs10_00FileServer", 61, 65536, ServerTask, 0, kFssPid};
    Side::Place(index_);
    index_[PID_SPA] = {&kSpaDesc, 0};
    index_[kFssPid] = {&kServerDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    Fs00_00FileSystemInit();
    std::filesystem::create_directories(Host("/data/app/1001/dt"));
  }
  void TearDown() override {
    RtkStop();
    FssReset();
  }
  static std::string Host(const std::string& p) { return plat::fs::Map(p); }
  static std::string Encoded(const std::string& text) {
    char out[kSpaPosixNameSize];
    spa3_01ConvertUCS2ToPOSIX(Name(text).data(), out);
    return out;
  }
  static void Put(const std::string& handset_path, const std::string& content) {
    std::ofstream(Host(handset_path), std::ios::binary) << content;
  }
  static std::string Content(const std::string& handset_path) {
    std::ifstream f(Host(handset_path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Sends a request of `size` bytes (the parameters from byte 12) and
  // waits for its answer.
  template <typename T>
  static Got Ask(RtkMessageId id, const T& body) {
    const size_t before = Recorder::Get().Now().size();
    auto* m = static_cast<uint8_t*>(RtkGetMemory(sizeof(T)));
    std::memcpy(m + sizeof(RtkMessage), reinterpret_cast<const uint8_t*>(&body) + sizeof(RtkMessage),
                sizeof(T) - sizeof(RtkMessage));
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SMPB), RtkAddress(0, PID_SPA), id, m);
    const auto got = Recorder::Get().WaitUntil([before](const auto& all) { return all.size() > before; });
    return got.size() > before ? Got{got[before].op, got[before].bytes} : Got{};
  }
  static Got Create(const std::string& name, std::vector<std::string> pieces, uint8_t kind = 0) {
    SpaCreateReq q{};
    static std::vector<std::string> keep;
    keep = pieces;
    for (size_t i = 0; i < keep.size(); ++i) {
      q.pieces[i].address = reinterpret_cast<const uint8_t*>(keep[i].data());
      q.pieces[i].length = static_cast<uint32_t>(keep[i].size());
    }
    q.piece_count = static_cast<uint8_t>(keep.size());
    const auto n = Name(name);
    std::memcpy(q.name, n.data(), kSpaNameSize);
    q.application = kApp;
    q.kind = kind;
    return Ask(MAPI_SPA_CREATE_REQ, q);
  }
  static Got Read(const std::string& name, uint16_t index, uint8_t* buffer = nullptr, uint32_t size = 0) {
    SpaReadReq q{};
    q.buffer = buffer, q.size = size;
    const auto n = Name(name);
    std::memcpy(q.name, n.data(), kSpaNameSize);
    q.application = kApp, q.index = index;
    return Ask(MAPI_SPA_READ_REQ, q);
  }
  static Got FileRequest(RtkMessageId id, const std::string& name, uint16_t index, uint8_t kind = 0) {
    SpaFileReq q{};
    const auto n = Name(name);
    std::memcpy(q.name, n.data(), kSpaNameSize);
    q.application = kApp, q.index = index, q.kind = kind;
    return Ask(id, q);
  }
  static Got StatusList() {
    SpaDirectoryReq q{};
    q.application = kApp;
    return Ask(MAPI_SPA_GET_STATUS_LIST_REQ, q);
  }

  handset_testing::TempRoot root_{"spa-test", false};
  handset_testing::DefenceRecorder defences_;
  RtkTaskDefinition tasks_[kFssTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

TEST_F(SpaTest, CreateReadAndStatusList) {
  const Got c = Create("Anna", {"BEGIN:", "VCARD"});
  ASSERT_EQ(c.op, MAPI_SPA_CREATE_CNF);
  EXPECT_EQ(c.at(offsetof(SpaSaveCnf, piece_count)), 2);
  EXPECT_EQ(Content("/data/app/1001/" + Encoded("Anna")), "BEGIN:VCARD");
  EXPECT_FALSE(std::filesystem::exists(Host("/data/app/1001/" + Encoded("Anna") + ".tmp")));
  const Got r = Read("Anna", 0);
  ASSERT_EQ(r.op, MAPI_SPA_READ_CNF);
  ASSERT_EQ(r.length(), 11u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), r.length()), "BEGIN:VCARD");
  RtkReleaseMemory(r.data());
  ASSERT_EQ(Create("Bert", {"x"}).op, MAPI_SPA_CREATE_CNF);
  const Got s = StatusList();
  ASSERT_EQ(s.op, MAPI_SPA_GET_STATUS_LIST_CNF);
  EXPECT_EQ(s.at(12), 2);  // the "dt" folder is not a file
}

// Errors of the requests as a table: what the request names and what it
// is answered.
struct ErrorCase {
  const char* what;
  RtkMessageId id;
  std::string name;
  uint16_t index;
  uint8_t kind;
  uint8_t error;
};

TEST_F(SpaTest, ErrorCodes) {
  ASSERT_EQ(Create("Anna", {"old"}).op, MAPI_SPA_CREATE_CNF);
  const ErrorCase cases[] = {
      {"kind 2", MAPI_SPA_DELETE_REQ, "Anna", 0, 2, kSpaErrKind},
      {"17 characters", MAPI_SPA_DELETE_REQ, "ABCDEFGHIJKLMNOPQ", 0, 0, kSpaErrNameTooLong},
      {"neither name nor index", MAPI_SPA_DELETE_REQ, "", 0, 0, kSpaErrNoNameNoIndex},
      {"no such file by index", MAPI_SPA_GET_FILE_SIZE_REQ, "", 5, 0, kSpaErrNoSuchFile},
      {"no such file by name", MAPI_SPA_GET_FILE_SIZE_REQ, "Zed", 0, 0, kSpaErrNoSuchFile},
      {"no such file to delete", MAPI_SPA_DELETE_REQ, "Zed", 0, 0, kSpaErrOther},
  };
  for (const ErrorCase& c : cases) {
    const Got g = FileRequest(c.id, c.name, c.index, c.kind);
    ASSERT_EQ(g.op, SpaErr(c.id)) << c.what;
    EXPECT_EQ(g.at(12), kSpaErrorClass) << c.what;
    EXPECT_EQ(g.at(13), c.error) << c.what;
  }
  const Got exists = Create("Anna", {"new"});
  ASSERT_EQ(exists.op, MAPI_SPA_CREATE_ERR);
  EXPECT_EQ(exists.at(offsetof(SpaSaveErr, error)), kSpaErrExists);
  EXPECT_EQ(exists.at(offsetof(SpaSaveErr, piece_count)), 1);
  EXPECT_EQ(Content("/data/app/1001/" + Encoded("Anna")), "old");
  EXPECT_EQ(Create("", {"x"}).at(offsetof(SpaSaveErr, error)), kSpaErrNoNameNoIndex);
  g_mea_fails = true;
  SpaDirectoryReq q{};
  q.application = 0x0A01;
  const Got mea = Ask(MAPI_SPA_GET_STATUS_LIST_REQ, q);
  ASSERT_EQ(mea.op, MAPI_SPA_GET_STATUS_LIST_ERR);
  EXPECT_EQ(mea.at(13), kSpaErrMea);
}

// Create and modify carry one to four pieces; a count outside is refused
// and nothing is written.
TEST_F(SpaTest, PieceCountsOutsideOneToFourAreRefused) {
  ASSERT_EQ(Create("Anna", {"old"}).op, MAPI_SPA_CREATE_CNF);
  for (const size_t count : {size_t{0}, kSpaMaxPieces + 1}) {
    SpaCreateReq c{};
    const auto n = Name("Dora");
    std::memcpy(c.name, n.data(), kSpaNameSize);
    c.application = kApp;
    c.piece_count = static_cast<uint8_t>(count);
    const Got created = Ask(MAPI_SPA_CREATE_REQ, c);
    ASSERT_EQ(created.op, MAPI_SPA_CREATE_ERR) << count;
    EXPECT_EQ(created.at(offsetof(SpaSaveErr, error)), kSpaErrOther) << count;
    EXPECT_FALSE(std::filesystem::exists(Host("/data/app/1001/" + Encoded("Dora")))) << count;
    SpaModifyReq m{};
    const auto a = Name("Anna");
    std::memcpy(m.name, a.data(), kSpaNameSize);
    m.application = kApp;
    m.piece_count = static_cast<uint8_t>(count);
    const Got modified = Ask(MAPI_SPA_MODIFY_REQ, m);
    ASSERT_EQ(modified.op, MAPI_SPA_MODIFY_ERR) << count;
    EXPECT_EQ(modified.at(offsetof(SpaSaveErr, error)), kSpaErrOther) << count;
    EXPECT_EQ(Content("/data/app/1001/" + Encoded("Anna")), "old") << count;
  }
}

TEST_F(SpaTest, ReadLimitAndClientBuffers) {
  Put("/data/app/1001/" + Encoded("Big"), std::string(7169, 'b'));
  Put("/data/app/1001/" + Encoded("Full"), std::string(7168, 'f'));
  Put("/data/app/1001/" + Encoded("Zero"), "");
  EXPECT_EQ(Read("Big", 0).at(offsetof(SpaReadErr, error)), kSpaErrTooLarge);
  const Got full = Read("Full", 0);
  ASSERT_EQ(full.op, MAPI_SPA_READ_CNF);
  EXPECT_EQ(full.length(), 7168u);
  RtkReleaseMemory(full.data());
  uint8_t buffer[100];
  const Got part = Read("Big", 0, buffer, sizeof buffer);
  ASSERT_EQ(part.op, MAPI_SPA_READ_CNF);
  EXPECT_EQ(part.length(), 100u);
  EXPECT_EQ(part.data(), buffer);
  const Got zero = Read("Zero", 0, buffer, sizeof buffer);
  ASSERT_EQ(zero.op, MAPI_SPA_READ_CNF);
  EXPECT_EQ(zero.length(), 0u);
  EXPECT_EQ(zero.data(), nullptr);
}

TEST_F(SpaTest, ModifyWritesATemporaryFileAndRenamesIt) {
  ASSERT_EQ(Create("Anna", {"old"}).op, MAPI_SPA_CREATE_CNF);
  SpaModifyReq q{};
  static const std::string a = "new ", b = "text";
  q.pieces[0] = {reinterpret_cast<const uint8_t*>(a.data()), 4, {}};
  q.pieces[1] = {reinterpret_cast<const uint8_t*>(b.data()), 4, {}};
  q.piece_count = 2;
  const auto n = Name("Anna");
  std::memcpy(q.name, n.data(), kSpaNameSize);
  q.application = kApp;
  ASSERT_EQ(Ask(MAPI_SPA_MODIFY_REQ, q).op, MAPI_SPA_MODIFY_CNF);
  EXPECT_EQ(Content("/data/app/1001/" + Encoded("Anna")), "new text");
  // A missing name is created; the count does not change.
  const auto m = Name("Cleo");
  std::memcpy(q.name, m.data(), kSpaNameSize);
  ASSERT_EQ(Ask(MAPI_SPA_MODIFY_REQ, q).op, MAPI_SPA_MODIFY_CNF);
  EXPECT_EQ(Content("/data/app/1001/" + Encoded("Cleo")), "new text");
}

TEST_F(SpaTest, ByIndexRenameDeleteAndFileIndex) {
  ASSERT_EQ(Create("Anna", {"a"}).op, MAPI_SPA_CREATE_CNF);
  ASSERT_EQ(Create("Bert", {"bb"}).op, MAPI_SPA_CREATE_CNF);
  SpaFileIndexReq fi{};
  const auto bert = Name("Bert");
  std::memcpy(fi.name, bert.data(), kSpaNameSize);
  fi.application = kApp;
  const Got index = Ask(MAPI_SPA_GET_FILE_INDEX_REQ, fi);
  ASSERT_EQ(index.op, MAPI_SPA_GET_FILE_INDEX_CNF);
  const uint16_t at = static_cast<uint16_t>(index.at(12) | index.at(13) << 8);
  ASSERT_TRUE(at == 1 || at == 2);
  const Got size = FileRequest(MAPI_SPA_GET_FILE_SIZE_REQ, "", at);
  ASSERT_EQ(size.op, MAPI_SPA_GET_FILE_SIZE_CNF);
  EXPECT_EQ(size.at(12), 2);
  SpaRenameReq rn{};
  std::memcpy(rn.old_name, bert.data(), kSpaNameSize);
  const auto carl = Name("Carl");
  std::memcpy(rn.new_name, carl.data(), kSpaNameSize);
  rn.application = kApp;
  ASSERT_EQ(Ask(MAPI_SPA_RENAME_REQ, rn).op, MAPI_SPA_RENAME_CNF);
  EXPECT_EQ(Content("/data/app/1001/" + Encoded("Carl")), "bb");
  // A rename onto an existing name is refused and replaces nothing.
  const auto anna = Name("Anna");
  std::memcpy(rn.old_name, carl.data(), kSpaNameSize);
  std::memcpy(rn.new_name, anna.data(), kSpaNameSize);
  const Got onto = Ask(MAPI_SPA_RENAME_REQ, rn);
  ASSERT_EQ(onto.op, MAPI_SPA_RENAME_ERR);
  EXPECT_EQ(onto.at(13), kSpaErrExists);
  EXPECT_EQ(Content("/data/app/1001/" + Encoded("Anna")), "a");
  ASSERT_EQ(FileRequest(MAPI_SPA_DELETE_REQ, "Carl", 0).op, MAPI_SPA_DELETE_CNF);
  EXPECT_FALSE(std::filesystem::exists(Host("/data/app/1001/" + Encoded("Carl"))));
  EXPECT_EQ(StatusList().at(12), 1);
}

TEST_F(SpaTest, AForeignNameGetsAGeneratedOneAndTheRetryStops) {
  Put("/data/app/1001/notes.txt", "n");
  SpaFileNameReq q{};
  q.application = kApp;
  q.index = 1;
  const Got g = Ask(MAPI_SPA_GET_FILENAME_REQ, q);
  ASSERT_EQ(g.op, MAPI_SPA_GET_FILENAME_CNF);
  EXPECT_EQ(g.at(13), 6);
  EXPECT_EQ(Content("/data/app/1001/" + Encoded("001-00")), "n");
  // With the hundred generated names taken the request ends in an error.
  std::filesystem::remove(Host("/data/app/1001/" + Encoded("001-00")));
  Put("/data/app/1001/other.txt", "o");
  for (int i = 0; i < 100; ++i) {
    char text[8];
    std::snprintf(text, sizeof text, "001-%02d", i);
    std::filesystem::create_directory(Host("/data/app/1001/" + Encoded(text)));
  }
  const Got stop = Ask(MAPI_SPA_GET_FILENAME_REQ, q);
  ASSERT_EQ(stop.op, MAPI_SPA_GET_FILENAME_ERR);
  EXPECT_EQ(stop.at(13), kSpaErrExists);
}

// Each busy state takes the file-server answers of its own operation only;
// any other answer falls through to the shared rows (reported, the request
// carrying on) instead of being taken as a step of the request.
TEST(SpaStates, EachBusyStateTakesTheAnswersOfItsOperation) {
  auto takes = [](const RtkTransition* state, RtkMessageId id) {
    for (const RtkTransition* t = state; t->id != kRtkIdContinue && t->id != kRtkIdDefault; ++t) {
      if (t->id == id) return true;
    }
    return false;
  };
  const uint8_t search[] = {FSS_OPENDIR, FSS_READDIR, FSS_STAT, FSS_CLOSEDIR};
  const uint8_t others[] = {FSS_FOPEN, FSS_FWRITE, FSS_FREAD, FSS_FCLOSE, FSS_RENAME, FSS_REMOVE};
  const struct {
    const char* name;
    const RtkTransition* state;
    std::vector<uint8_t> own;  // besides the directory search
  } states[] = {
      {"ListStatus", s_spa_ListStatus, {}},
      {"Save", s_spa_Save, {FSS_FOPEN, FSS_FWRITE, FSS_FCLOSE, FSS_RENAME, FSS_REMOVE}},
      {"Read", s_spa_Read, {FSS_FOPEN, FSS_FREAD, FSS_FCLOSE}},
      {"GetFileName", s_spa_GetFileName, {FSS_RENAME}},
      {"Rename", s_spa_Rename, {FSS_RENAME}},
      {"Remove", s_spa_Remove, {FSS_REMOVE}},
      {"Modify", s_spa_Modify, {FSS_FOPEN, FSS_FWRITE, FSS_FCLOSE, FSS_RENAME, FSS_REMOVE}},
      {"Stat", s_spa_Stat, {}},
      {"GetIndex", s_spa_GetIndex, {}},
  };
  for (const auto& st : states) {
    for (uint8_t op : search) {
      EXPECT_TRUE(takes(st.state, FssOpType(op, kRtkCnf))) << st.name << " " << int(op);
      EXPECT_TRUE(takes(st.state, FssOpType(op, kRtkErr))) << st.name << " " << int(op);
    }
    for (uint8_t op : others) {
      const bool own = std::find(st.own.begin(), st.own.end(), op) != st.own.end();
      EXPECT_EQ(takes(st.state, FssOpType(op, kRtkCnf)), own) << st.name << " " << int(op);
      EXPECT_EQ(takes(st.state, FssOpType(op, kRtkErr)), own) << st.name << " " << int(op);
    }
    EXPECT_TRUE(takes(st.state, MAPI_MEA_GET_APPLICATION_PATH_CNF)) << st.name;
  }
  for (uint8_t op : others) EXPECT_FALSE(takes(s_spa_MemoryStatus, FssOpType(op, kRtkCnf)));
  EXPECT_TRUE(takes(s_spa_MemoryStatus, MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_CNF));
  EXPECT_FALSE(takes(s_spa_Read, MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_CNF));
}

}  // namespace
