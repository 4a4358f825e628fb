// SPD on a small kernel: task 9 hosts it, task 1 hosts recorders standing
// for the MMI (27), ACC (13), SAP (8) and FMM (14). The access supervisor's
// services are the test's own virtual card (spd_card_fake.cpp): a record
// read is answered from the card's records as SAP would answer it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "handset_app/PROT/spv/spvdir/spd.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace spd_testing {

using Got = handset_testing::RecordedMessage;
using Recorder = handset_testing::MessageRecorder;

// The virtual card: records by file code, access status by code (bit
// 0x8000 for updates), the restriction modes.
struct Card {
  std::mutex mu;
  std::map<uint8_t, std::vector<std::vector<uint8_t>>> files;
  std::map<uint16_t, uint8_t> access;
  uint8_t fdn_on = 0, bdn_on = 0;
  uint8_t activation = 2;
  bool answer_reads = true;   // false: reads wait for Flush()
  bool answer_blocks = true;  // false: FMM keeps its block reads unanswered
  bool answer_updates = true; // false: record updates are never answered
  std::map<uint16_t, std::vector<uint8_t>> blocks;  // flash blocks FMM keeps
  std::vector<uint16_t> saved_blocks;               // every block FMM was asked to save
  std::vector<std::pair<uint8_t, uint8_t>> updates; // file, record
  std::vector<std::pair<uint8_t, uint8_t>> reads;  // file, record
  std::vector<std::pair<uint8_t, uint8_t>> held;   // reads not answered yet
};
Card& TheCard();
// Answers the held reads.
void Flush();

// FMM's answers to what it records.
int AnswerFmm(RtkReceived* r);

constexpr uint8_t kSideTask = 1;
constexpr uint8_t kSpdTask = 9;

using Side = handset_testing::SideTask<kSideTask, handset_testing::Recorded<PID_MMI>, handset_testing::Recorded<PID_ACC>,
                                       handset_testing::Recorded<PID_SAP>, handset_testing::Recorded<PID_FMM, AnswerFmm>,
                                       handset_testing::Recorded<PID_SMPB>>;

inline RtkFsmControl g_spd_fsm;
inline const RtkProcessRecord kSpdRecord{&g_spd_fsm, nullptr, a_spd_InitProcess, kRtkStateMachine, PID_SPD};
inline const RtkTaskDescriptor kSpdDesc{&kSpdRecord, kSpdTask, kSpdTask, 1};

inline void* SpdTask(void*) {
  spd0_0InitInstance();
  RtkTaskLoop(&kSpdDesc);
  return nullptr;
}

// A dialled-string comparer for the tests: 1 when string 2 is a beginning
// of string 1 (mode 255) or both are equal.
inline uint8_t TestCompare(const uint8_t* a, const uint8_t* b, uint8_t mode) {
  const char* x = reinterpret_cast<const char*>(a + 2);
  const char* y = reinterpret_cast<const char*>(b + 2);
  if (mode == 255) return std::strncmp(x, y, std::strlen(y)) == 0 ? 1 : 0;
  return std::strcmp(x, y) == 0 ? static_cast<uint8_t>(1 + std::strlen(y)) : 0;
}

// A card record of an alpha list: name field of `name_field` bytes, then
// length, TON/NPI, 10 BCD bytes, capability and extension identifiers.
inline std::vector<uint8_t> AlphaRecord(const std::string& name, const std::string& digits, size_t name_field = 14,
                                        uint8_t ccp = 0xFF, uint8_t ext = 0xFF) {
  std::vector<uint8_t> r(name_field + 14, 0xFF);
  std::memcpy(r.data(), name.data(), std::min(name.size(), name_field));
  if (!digits.empty()) {
    uint8_t bcd[10];
    std::memset(bcd, 0xFF, sizeof bcd);
    for (size_t i = 0; i < digits.size() && i < 20; ++i) {
      const uint8_t d = static_cast<uint8_t>(digits[i] - '0');
      bcd[i / 2] = (i & 1) ? static_cast<uint8_t>((bcd[i / 2] & 0x0F) | d << 4) : static_cast<uint8_t>(0xF0 | d);
    }
    r[name_field] = static_cast<uint8_t>(1 + (std::min<size_t>(digits.size(), 20) + 1) / 2);
    r[name_field + 1] = 0x81;
    std::memcpy(&r[name_field + 2], bcd, 10);
  }
  r[name_field + 12] = ccp;
  r[name_field + 13] = ext;
  return r;
}
inline std::vector<uint8_t> EmptyRecord(size_t name_field = 14) { return std::vector<uint8_t>(name_field + 14, 0xFF); }

class SpdFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::Get().Clear();
    {
      Card& c = TheCard();
      std::lock_guard<std::mutex> lock(c.mu);
      c.files.clear();
      c.access.clear();
      c.reads.clear();
      c.fdn_on = c.bdn_on = 0;
      c.activation = 2;
      c.answer_reads = true;
      c.answer_blocks = true;
      c.answer_updates = true;
      c.held.clear();
      c.blocks.clear();
      c.saved_blocks.clear();
      c.updates.clear();
    }
    gv_upv_CmpGsmString = TestCompare;
    rap_RestoreTables();
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SpdTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("SpdTstSide");
    tasks_[kSpdTask] = {"SpdTstSpd", 60, 65536, SpdTask, 0xFF, 0xFF};
    Side::Place(index_);
    index_[PID_SPD] = {&kSpdDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    started_ = true;
    ASSERT_TRUE(WaitState(a_spd_InitProcess));
  }
  void TearDown() override {
    if (started_) RtkStop();
    gv_upv_CmpGsmString = nullptr;
  }

  // A card file of `records` records and its accessibility.
  static void PutFile(uint8_t code, std::vector<std::vector<uint8_t>> records, uint8_t access = 0x12) {
    Card& c = TheCard();
    std::lock_guard<std::mutex> lock(c.mu);
    c.files[code] = std::move(records);
    c.access[code] = access;
    c.access[static_cast<uint16_t>(code | 0x8000)] = access;
  }
  static void Send(uint8_t from, RtkMessageId id, std::vector<uint8_t> params, uint16_t size = 0) {
    if (size == 0) size = static_cast<uint16_t>(8 + params.size());
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
    std::memset(RtkParams(m), 0, size - 8);
    if (!params.empty()) std::memcpy(RtkParams(m), params.data(), std::min<size_t>(params.size(), size - 8u));
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_SPD), id, m);
  }
  // SPV_LIST_INFO_IND of {file code, records, record length}.
  static void ListInfo(std::vector<std::array<uint8_t, 3>> entries) {
    std::vector<uint8_t> p(8 + 4 * entries.size(), 0);
    p[4] = static_cast<uint8_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      p[8 + 4 * i] = entries[i][0], p[9 + 4 * i] = entries[i][1], p[10 + 4 * i] = entries[i][2];
    }
    Send(PID_ACC, SPV_LIST_INFO_IND, p);
  }
  // Start request of list `list`; waits for ACC's answer.
  static Got StartLoad(uint8_t list) {
    size_t before = 0;
    for (const Got& g : Recorder::Get().Now())
      before += g.op == APPI_ACC_START_INIT_PROFILE_CNF || g.op == APPI_ACC_START_INIT_PROFILE_ERR;
    Send(PID_ACC, static_cast<RtkMessageId>(SPV_DIR_START_INIT_ADN_REQ + 8 * list), {0, 0, 0, 0, list, 0xFF});
    for (int i = 0; i < 10000; ++i) {
      size_t k = 0;
      Got last{};
      for (const Got& g : Recorder::Get().Now())
        if (g.op == APPI_ACC_START_INIT_PROFILE_CNF || g.op == APPI_ACC_START_INIT_PROFILE_ERR) ++k, last = g;
      if (k > before) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Got{};
  }
  static bool WaitState(const RtkTransition* state) {
    for (int i = 0; i < 10000; ++i) {
      const RtkTransition* now = nullptr;
      if (RtkGetInstanceState(PID_SPD, 0, &now) == RtkOk && now == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // A request from the phonebook server and its answer (cnf or err).
  static Got Ask(RtkMessageId id, std::vector<uint8_t> params, uint16_t size) {
    size_t before = 0;
    for (const Got& g : Recorder::Get().Now()) before += g.pid == PID_SMPB;
    Send(PID_SMPB, id, params, size);
    for (int i = 0; i < 10000; ++i) {
      size_t k = 0;
      Got last{};
      for (const Got& g : Recorder::Get().Now())
        if (g.pid == PID_SMPB) ++k, last = g;
      if (k > before) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Got{};
  }
  // The parameters of a read request from byte 8.
  static std::vector<uint8_t> ReadParams(uint16_t mask, uint16_t record, uint8_t mode, std::vector<uint8_t> key = {}) {
    std::vector<uint8_t> p(52, 0);
    std::memcpy(&p[4], &mask, 2);
    std::memcpy(&p[6], &record, 2);
    p[8] = 0x10;
    p[9] = mode;
    std::copy(key.begin(), key.end(), p.begin() + 10);
    return p;
  }
  // A card of ADN (10 records, 5 used) and FDN, loaded.
  void LoadAdn(std::vector<std::vector<uint8_t>> adn) {
    PutFile(0x09, adn);
    ListInfo({{0x09, static_cast<uint8_t>(adn.size()), 28}});
    ASSERT_TRUE(WaitState(a_spd_Ready));
    const Got g = StartLoad(kSpdAdn);
    ASSERT_EQ(g.op, APPI_ACC_START_INIT_PROFILE_CNF);
  }

  handset_testing::DefenceRecorder defences_;
  bool started_ = false;
  RtkTaskDefinition tasks_[kSpdTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

}  // namespace spd_testing
