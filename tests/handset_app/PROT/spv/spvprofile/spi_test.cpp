// SPI on a small kernel with a card of our own standing for SAP (EF SMS
// records in memory): the profile mirror round trip with every CRC word
// checked by python3-crcmod, the identity record, a card whose file lacks
// records, a record holding a short message and the start without a card.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/spvprofile/spi.h"
#include "handset_app/PROT/spv/upv/sap_messages.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/handset_app/PROT/spv/spvpap/spp_fixture.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include "handset_app/appmodules/mmi_modules.h"

namespace {

using spp_testing::Acc;
using Rec = std::vector<uint8_t>;

constexpr uint8_t kSideTask = 1;
constexpr uint8_t kSpiTask = 9;

// The card's EF SMS.
std::mutex g_card_mu;
std::vector<Rec> g_card;  // record n at n - 1
std::vector<uint8_t> g_written;  // record numbers written, in order

Rec FreeRecord() {
  Rec r(kSpiRecordSize, 0xFF);
  r[0] = 0;
  return r;
}

void Answer(RtkMessageId id, void* m) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SAP), RtkAddress(0, PID_SPI), id, m);
}

int Card(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  const uint8_t record = RtkParams(r->message)[0];
  std::lock_guard<std::mutex> lock(g_card_mu);
  const bool there = record >= 1 && record <= g_card.size();
  if (r->message->op == MOBI_SAP_RECORD_READ_REQ) {
    if (!there) {
      auto* e = static_cast<SapErrAnswerHead*>(RtkGetMemory(sizeof(SapErrAnswerHead)));
      e->file_index = 11, e->error_class = 0x47, e->sw1 = 0x94, e->sw2 = 0x02;
      Answer(MOBI_SAP_RECORD_READ_ERR, e);
      return 0;
    }
    auto* a = static_cast<MobiSapRecordData*>(RtkGetMemory(sizeof(MobiSapRecordData)));
    a->file_index = 11, a->record = record, a->length = kSpiRecordSize;
    std::memcpy(a->data, g_card[record - 1].data(), kSpiRecordSize);
    Answer(MOBI_SAP_RECORD_READ_CNF, a);
  } else if (r->message->op == MOBI_SAP_RECORD_UPDATE_REQ) {
    Rec data;
    {
      std::lock_guard<std::mutex> acc(Acc().mu);
      data = Acc().calls.back().data;
    }
    if (there) g_card[record - 1] = data;
    g_written.push_back(record);
    auto* a = static_cast<MobiSapRecordReq*>(RtkGetMemory(sizeof(MobiSapRecordReq)));
    a->file_index = 11, a->record = record;
    Answer(MOBI_SAP_RECORD_UPDATE_CNF, a);
  }
  return 0;
}

using Side = handset_testing::SideTask<kSideTask, handset_testing::Answering<PID_SAP, Card>, handset_testing::Recorded<PID_ACC>>;

RtkFsmControl g_spi_fsm;
const RtkProcessRecord kSpiRecord{&g_spi_fsm, nullptr, s_spi_Initial, kRtkStateMachine, PID_SPI};
const RtkTaskDescriptor kSpiDesc{&kSpiRecord, kSpiTask, kSpiTask, 1};

void* SpiTask(void*) {
  spi0_01InitInstance();
  RtkTaskLoop(&kSpiDesc);
  return nullptr;
}

uint8_t* Section() { return hfd2_30ReadBlockNameInRamImage(kSpiSection); }
uint8_t* Profile(int p) { return Section() + 16 + (p - 1) * kSpiProfileSize; }

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// The CRC-32 (reflected 0x04C11DB7, initial 0, no final inversion) of each
// hex string, by python3-crcmod.
std::vector<uint32_t> CrcmodOf(const std::vector<std::string>& hex) {
  std::vector<std::string> args = {
      "/usr/bin/python3", "-c",
      "import sys, crcmod\n"
      "f = crcmod.mkCrcFun(0x104C11DB7, initCrc=0, rev=True, xorOut=0)\n"
      "for h in sys.argv[1:]: print('%08x' % f(bytes.fromhex(h)))\n"};
  args.insert(args.end(), hex.begin(), hex.end());
  std::vector<uint32_t> out;
  const handset_testing::TempDir dir("spi-crc");
  for (const auto& row : handset_testing::Rows(handset_testing::RunTool(dir.path(), args)))
    out.push_back(static_cast<uint32_t>(std::stoul(row.at(0), nullptr, 16)));
  return out;
}

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Every part given: its check word, and its CRC word as crcmod computes it.
void ExpectSealed(const std::vector<const uint8_t*>& parts, const std::vector<size_t>& sizes) {
  std::vector<std::string> hex;
  for (size_t i = 0; i < parts.size(); ++i) hex.push_back(Hex(parts[i] + 8, sizes[i] - 8));
  const auto crcs = CrcmodOf(hex);
  ASSERT_EQ(crcs.size(), parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(Be32(parts[i]), kSpiCheckWord) << i;
    EXPECT_EQ(Be32(parts[i] + 4), crcs[i]) << i;
  }
}

class SpiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(g_card_mu);
      g_card.assign(kSpiLastRecord, FreeRecord());
      g_written.clear();
    }
    handset_testing::MessageRecorder::Get().Clear();
    {
      std::lock_guard<std::mutex> lock(Acc().mu);
      Acc().calls.clear();
      Acc().status[kSimEfSms] = Acc().update[kSimEfSms] = 2;
    }
    MmiSimPresentFlag = 1;
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SpiTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("SpiTstSide");
    tasks_[kSpiTask] = {"SpiTstSpi", 60, 65536, SpiTask, 0xFF, 0xFF};
    Side::Place(index_);
    index_[PID_SPI] = {&kSpiDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    started_ = true;
    ASSERT_TRUE(WaitState(s_spi_Initial));
  }
  void TearDown() override {
    if (started_) RtkStop();
  }
  static bool WaitState(const RtkTransition* state) {
    for (int i = 0; i < 10000; ++i) {
      const RtkTransition* now = nullptr;
      if (RtkGetInstanceState(PID_SPI, 0, &now) == RtkOk && now == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static size_t Ends() {
    std::lock_guard<std::mutex> lock(Acc().mu);
    size_t n = 0;
    for (const auto& c : Acc().calls) n += std::string(c.what) == "end" && c.operation == kSpiStep;
    return n;
  }
  static bool WaitEnds(size_t n) {
    for (int i = 0; i < 10000; ++i) {
      if (Ends() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static std::vector<uint8_t> WaitWritten(size_t n) {
    for (int i = 0; i < 10000; ++i) {
      {
        std::lock_guard<std::mutex> lock(g_card_mu);
        if (g_written.size() >= n) return g_written;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> lock(g_card_mu);
    return g_written;
  }
  static void Post(RtkMessageId id, std::vector<uint8_t> params) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(16)));
    std::memset(RtkParams(m), 0, 8);
    std::memcpy(RtkParams(m), params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ACC), RtkAddress(0, PID_SPI), id, m);
  }
  static void StartStep() { Post(SPV_PROFILE_START_INIT_REQ, {0, 0, 0, 0, 0, 0xFF}); }
  static Rec CardRecord(int n) {
    std::lock_guard<std::mutex> lock(g_card_mu);
    return g_card[n - 1];
  }

  // SPI's own defences (no flash writer runs: the saves report theirs).
  std::vector<handset_testing::DefenceRecorder::Report> SpiDefences() const {
    std::vector<handset_testing::DefenceRecorder::Report> out;
    for (const auto& d : defences_.All())
      if (d.second >> 24 == kSpiModule) out.push_back(d);
    return out;
  }

  handset_testing::DefenceRecorder defences_;
  bool started_ = false;
  RtkTaskDefinition tasks_[kSpiTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

TEST_F(SpiTest, WithoutASimTheSectionBecomesTheFactoryImageWithValidCrcs) {
  MmiSimPresentFlag = 0;
  std::memset(Profile(2) + 40, 0x5A, 20);
  StartStep();
  ASSERT_TRUE(WaitEnds(1));
  EXPECT_TRUE(WaitState(s_spi_Initial));
  std::vector<const uint8_t*> parts;
  std::vector<size_t> sizes;
  for (int p = 1; p <= 3; ++p)
    for (int k = 0; k < 3; ++k) {
      parts.push_back(Profile(p) + kSpiPartOffset[k]);
      sizes.push_back(kSpiPartSize[k]);
      for (size_t i = 12; i < kSpiPartSize[k]; ++i) ASSERT_EQ(parts.back()[i], 0) << p << k << i;
    }
  ExpectSealed(parts, sizes);
  EXPECT_TRUE(WaitWritten(0).empty());
}

TEST_F(SpiTest, TheProfilesMirrorToTheCardAndBack) {
  // An unknown card: a new identity in record 1 and the block, the section reset.
  StartStep();
  ASSERT_TRUE(WaitEnds(1));
  ASSERT_TRUE(WaitState(s_spi_Idle));
  const Rec id = CardRecord(1);
  const uint8_t* block = Section() + 8;
  EXPECT_EQ(id[0], 0);
  EXPECT_EQ(Rec(id.begin() + 1, id.begin() + 5), (Rec{0xF0, 0x0D, 0x10, 0x04}));
  EXPECT_EQ(Rec(id.begin() + 1, id.begin() + 9), Rec(block, block + 8));
  EXPECT_EQ(id[9], 0xFF);
  EXPECT_EQ(spi_CardMode(), kSpiUnknownCard);

  // Profile 1 changed and saved: records 2, 3 and 4 take its parts.
  for (int k = 0; k < 3; ++k) {
    std::memset(Profile(1) + kSpiPartOffset[k] + 8, 0, 4);  // no change stamp
    for (size_t i = 12; i < kSpiPartSize[k]; ++i) Profile(1)[kSpiPartOffset[k] + i] = static_cast<uint8_t>(i * 7 + k);
    spi_SealPart(Profile(1) + kSpiPartOffset[k], kSpiPartSize[k]);
  }
  const Rec mine(Profile(1), Profile(1) + kSpiProfileSize);
  for (int p = 1; p <= 3; ++p) {
    Post(MOBI_FMM_UPDATE_SIM_PROFILE_IND, {static_cast<uint8_t>(p)});
    ASSERT_TRUE(WaitState(s_spi_Idle));
    WaitWritten(1 + 3 * p);
  }
  EXPECT_EQ(WaitWritten(10), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  std::vector<Rec> records;
  std::vector<const uint8_t*> parts;
  std::vector<size_t> sizes;
  for (int r = 2; r <= 10; ++r) records.push_back(CardRecord(r));
  for (int r = 2; r <= 10; ++r) {
    const Rec& rec = records[r - 2];
    const size_t size = kSpiPartSize[(r - 2) % 3];
    EXPECT_EQ(rec[0], 0) << r;
    parts.push_back(rec.data() + 1);
    sizes.push_back(size);
    for (size_t i = 1 + size; i < kSpiRecordSize; ++i) ASSERT_EQ(rec[i], 0xFF) << r;
  }
  ExpectSealed(parts, sizes);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(Rec(records[k].begin() + 1, records[k].begin() + 1 + kSpiPartSize[k]),
              Rec(mine.begin() + kSpiPartOffset[k], mine.begin() + kSpiPartOffset[k] + kSpiPartSize[k]));

  // The handset loses its copy; the same card gives it back.
  std::memset(Profile(1), 0, kSpiProfileSize);
  StartStep();
  ASSERT_TRUE(WaitEnds(2));
  ASSERT_TRUE(WaitState(s_spi_Idle));
  EXPECT_EQ(spi_CardMode(), kSpiSameCard);
  EXPECT_EQ(Rec(Profile(1), Profile(1) + kSpiProfileSize), mine);
  EXPECT_TRUE(SpiDefences().empty());
}

TEST_F(SpiTest, ARecordTheCardLacksEndsTheStep) {
  StartStep();
  ASSERT_TRUE(WaitEnds(1));
  {
    std::lock_guard<std::mutex> lock(g_card_mu);
    g_card.resize(4);
  }
  StartStep();
  ASSERT_TRUE(WaitEnds(2));
  EXPECT_TRUE(WaitState(s_spi_Idle));
  const auto all = SpiDefences();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].second, kSpiDefReadError);
  EXPECT_NE(all[0].first, 1);
}

TEST_F(SpiTest, ARecordHoldingAShortMessageIsNeverOverwritten) {
  StartStep();
  ASSERT_TRUE(WaitEnds(1));
  ASSERT_TRUE(WaitState(s_spi_Idle));
  Rec message(kSpiRecordSize, 0x42);
  message[0] = 0x01;  // a message, read
  {
    std::lock_guard<std::mutex> lock(g_card_mu);
    g_card[5] = message;  // record 6: part 1 of profile 2
  }
  Post(MOBI_FMM_UPDATE_SIM_PROFILE_IND, {2});
  EXPECT_EQ(WaitWritten(2), (std::vector<uint8_t>{1, 5}));
  ASSERT_TRUE(WaitState(s_spi_Idle));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(CardRecord(6), message);
  EXPECT_EQ(WaitWritten(0).size(), 2u);
  EXPECT_TRUE(defences_.Reported(kSpiDefReadMessage));
}

TEST_F(SpiTest, AnotherCardWithAnInvalidPartTakesTheFactoryImageForThatProfile) {
  // The card's identity differs from the handset's; profile 2's part 0 is bad.
  std::memcpy(Section() + 8, kSpiIdentityTag, 4);
  std::memset(Section() + 12, 0x11, 4);
  Rec id(kSpiRecordSize, 0xFF);
  id[0] = 0;
  std::memcpy(id.data() + 1, kSpiIdentityTag, 4);
  std::memset(id.data() + 5, 0x22, 4);
  const uint8_t* factory = spi_FactoryImage();
  std::vector<Rec> parts;
  {
    std::lock_guard<std::mutex> lock(g_card_mu);
    g_card[0] = id;
    for (int r = 2; r <= 10; ++r) {
      const int k = (r - 2) % 3;
      Rec rec = FreeRecord();
      std::memcpy(rec.data() + 1, factory + 16 + kSpiPartOffset[k], kSpiPartSize[k]);
      rec[20] = static_cast<uint8_t>(r);
      spi_SealPart(rec.data() + 1, kSpiPartSize[k]);
      g_card[r - 1] = rec;
    }
    g_card[4][10] ^= 1;  // record 5: profile 2, part 0
  }
  StartStep();
  ASSERT_TRUE(WaitEnds(1));
  ASSERT_TRUE(WaitState(s_spi_Idle));
  EXPECT_EQ(spi_CardMode(), kSpiNewCard);
  EXPECT_EQ(Rec(Section() + 12, Section() + 16), (Rec{0x22, 0x22, 0x22, 0x22}));
  EXPECT_EQ(Profile(1)[19], 2);
  EXPECT_EQ(Profile(3)[kSpiPartOffset[2] + 19], 10);
  EXPECT_EQ(Profile(2)[19], 0);  // factory
  EXPECT_TRUE(spi_PartValid(Profile(2), kSpiPartSize[0]));
}

}  // namespace

namespace {

// Each unknown card gets an identity of its own from the platform's random
// source (two equal draws: one chance in 2^32).
TEST_F(SpiTest, EachUnknownCardGetsItsOwnIdentity) {
  std::vector<Rec> ids;
  for (size_t step = 1; step <= 2; ++step) {
    {
      std::lock_guard<std::mutex> lock(g_card_mu);
      g_card[0] = FreeRecord();
    }
    StartStep();
    ASSERT_TRUE(WaitEnds(step));
    ASSERT_TRUE(WaitState(s_spi_Idle));
    const Rec id = CardRecord(1);
    ids.emplace_back(id.begin() + 5, id.begin() + 9);
  }
  EXPECT_NE(ids[0], ids[1]);
}

}  // namespace
