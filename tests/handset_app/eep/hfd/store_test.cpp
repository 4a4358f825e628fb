// The library calls: refusals, saves before the writer's start, the
// profile stamps and the checksum, and the console's dumps.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "tests/handset_app/eep/eep_fixture.h"
#include "handset_app/console/console.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/trace/trace_dump.h"

namespace {

using eep_testing::EepFixture;
using eep_testing::EepPath;

TEST(EepChecksums, Crc32HasInitialZeroAndNoInversion) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(hfd_Crc32(abc, 3), 0xCA6598D0u);
  EXPECT_EQ(hfd_Crc32(abc, 0), 0u);
}

class EepStore : public EepFixture {
 protected:
  // Runs save on a thread of its own and expects it back without a timed
  // wait on the board clock, which stands still (a save that waits is let
  // go past its bound); -> what the save returned.
  static uint8_t* ReturnsWithoutWaiting(const std::function<uint8_t*()>& save) {
    const size_t waiters = plat::board::Clock::Waiters();
    auto saved = std::async(std::launch::async, save);
    EXPECT_TRUE(Eventually([&] {
      return saved.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
             plat::board::Clock::Waiters() > waiters;
    }));
    const bool waited = saved.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    if (waited) plat::board::Clock::Advance(eep::kSaveWaitLimit);
    EXPECT_FALSE(waited);
    return saved.get();
  }
};

TEST_F(EepStore, RefusedCallsReturnNullWithTheirDefence) {
  uint8_t data[8] = {};
  struct Case {
    uint16_t id;
    uint32_t read_code, save_code;
    uint8_t severity;
  } cases[] = {
      {0x0001, 0x41021E00, 0x41021F00, DIN3_BLOCKING},
      {0x0C01, 0x41021E06, 0x41021F06, DIN3_NO_BLOCKING},
      {0x0E01, 0x41021E06, 0x41021F06, DIN3_NO_BLOCKING},
      {0x1200, 0x41021E06, 0x41021F06, DIN3_NO_BLOCKING},
      {0x2600, 0x41021E06, 0x41021F06, DIN3_NO_BLOCKING},
  };
  for (const Case& c : cases) {
    ClearDefences();
    EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(c.id), nullptr);
    EXPECT_EQ(hfd2_31SaveBlockNameInRamImage(c.id, data), nullptr);
    EXPECT_EQ(hfd_SaveBlockAndWait(c.id, data), nullptr);
    const auto d = Defences();
    ASSERT_EQ(d.size(), 3u) << std::hex << c.id;
    EXPECT_EQ(d[0], std::make_pair(c.severity, c.read_code));
    EXPECT_EQ(d[1], std::make_pair(c.severity, c.save_code));
    EXPECT_EQ(d[2], std::make_pair(c.severity, c.save_code));
  }
}

TEST_F(EepStore, SaveBeforeTheWriterStartsReachesTheRamImageOnly) {
  uint8_t goodbye[23] = "see you";
  uint8_t* at = hfd2_31SaveBlockNameInRamImage(0x0F44, goodbye);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at, hfd2_30ReadBlockNameInRamImage(0x0F44));
  EXPECT_EQ(std::memcmp(at, goodbye, 23), 0);
  EXPECT_TRUE(Reported(0x41021FA5));
  EXPECT_EQ(hfd_SaveBlockAndWait(0x0F44, goodbye), at);  // returns without waiting
  for (uint8_t s = 0; s < eep::kSectionCount; ++s)
    EXPECT_FALSE(std::filesystem::exists(EepPath(eep::kSections[s].file)));
}

// A part saved by one task while another rewrites the whole block under
// the image lock: neither loses the other's bytes.
TEST_F(EepStore, APartSavedBesideAWholeBlockRewriteIsNotLost) {
  constexpr uint16_t kBlock = 0x0F44;  // 23 bytes
  constexpr int kRounds = 2000;
  std::thread part([&] {
    for (int i = 1; i <= kRounds; ++i) {
      const uint8_t v[2] = {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
      ASSERT_NE(hfd_SaveBlockPartAndWait(kBlock, 0, v, 2), nullptr);
    }
  });
  for (int i = 1; i <= kRounds; ++i) {
    std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
    uint8_t work[23];
    std::memcpy(work, hfd2_30ReadBlockNameInRamImage(kBlock), sizeof work);
    work[10] = static_cast<uint8_t>(i);
    ASSERT_NE(hfd2_31SaveBlockNameInRamImage(kBlock, work), nullptr);
  }
  part.join();
  const uint8_t* at = hfd2_30ReadBlockNameInRamImage(kBlock);
  EXPECT_EQ(at[0] << 8 | at[1], kRounds);
  EXPECT_EQ(at[10], static_cast<uint8_t>(kRounds));
  // A part outside the block is refused and changes nothing.
  const uint8_t v[2] = {1, 2};
  EXPECT_EQ(hfd_SaveBlockPartAndWait(kBlock, 22, v, 2), nullptr);
  EXPECT_EQ(hfd_SaveBlockPartAndWait(kBlock, 24, v, 0), nullptr);
  EXPECT_EQ(hfd_SaveBlockPartAndWait(kBlock, 21, v, 2), at);
  EXPECT_EQ(at[21], 1);
  EXPECT_EQ(at[22], 2);
}

// With no task hosting the flash writer, a synchronous save is refused at
// once: it returns null without waiting for its bound on the board clock,
// and the copy made for the writer is not left behind.
TEST_F(EepStore, SynchronousSaveToAWriterThatNoTaskHostsIsRefusedAtOnce) {
  RtkInitWithTables(handset_testing::KernelTables(nullptr, 0, nullptr, 0));
  eep::SetWriterPhase(eep::WriterPhase::kTakesSaves);
  uint8_t s = 0;  // a whole section too large for the kernel's slot blocks
  while (s < eep::kSectionCount &&
         !(eep::InImageSet(s) && eep::kSections[s].held != eep::kNotHeld && eep::kSections[s].size > 2048))
    ++s;
  ASSERT_LT(s, eep::kSectionCount);
  const uint16_t id = static_cast<uint16_t>(s << 8);
  std::vector<uint8_t> data(hfd2_30ReadBlockNameInRamImage(id),
                            hfd2_30ReadBlockNameInRamImage(id) + eep::kSections[s].size);
  data[100] ^= 0x5A;
  EXPECT_EQ(ReturnsWithoutWaiting([&] { return hfd_SaveBlockAndWait(id, data.data()); }), nullptr);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(id)[100], data[100]);  // the RAM image keeps the bytes
  EXPECT_EQ(RtkLastErrorWord(), 0xa0403u);
  RtkStop();
}

// The copy each save request carries for the writer, seen as it is sent.
std::atomic<void*> g_sent_copy{nullptr};
void KeepSentCopy(RtkMessage* m, RtkProcessAddress, RtkProcessAddress) {
  if (m->op == MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ) g_sent_copy = reinterpret_cast<eep::FmmSaveRamReq*>(m)->copy;
}

// The flash writer's task has no queue: the request is lost in the post.
// A synchronous save is told at once (null, no wait for its bound), and
// the copy made for the writer goes with the request, as it does for an
// asynchronous save.
TEST_F(EepStore, SaveThatTheWritersQueueRefusesIsRefusedAtOnce) {
  static const RtkProcessRecord kRecords[] = {{nullptr, nullptr, nullptr, kRtkFunctionProcess, eep::kPidFmm}};
  static const RtkTaskDescriptor kFmmHost = {kRecords, eep::kFmmTask, eep::kFmmTask, 1};
  RtkTaskDefinition tasks[eep::kFmmTask + 1] = {};
  RtkProcessIndex processes[eep::kPidFmm + 1] = {};
  processes[eep::kPidFmm] = {&kFmmHost, 0};
  RtkInitWithTables(handset_testing::KernelTables(tasks, eep::kFmmTask + 1, processes, eep::kPidFmm + 1));
  RtkSetIpcHooks(KeepSentCopy, nullptr);
  eep::SetWriterPhase(eep::WriterPhase::kTakesSaves);
  const uint16_t id = 0x0F44;
  std::vector<uint8_t> data(hfd2_30ReadBlockNameInRamImage(id), hfd2_30ReadBlockNameInRamImage(id) + 2);
  data[0] ^= 0x5A;
  const uint32_t lost = RtkLostMessageCount();
  g_sent_copy = nullptr;
  EXPECT_EQ(ReturnsWithoutWaiting([&] { return hfd_SaveBlockPartAndWait(id, 0, data.data(), 2); }), nullptr);
  EXPECT_EQ(RtkLostMessageCount(), lost + 1);
  ASSERT_NE(g_sent_copy.load(), nullptr);
  EXPECT_FALSE(RtkIsLiveBlock(g_sent_copy.load(), nullptr));
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(id)[0], data[0]);  // the RAM image keeps the bytes
  g_sent_copy = nullptr;
  EXPECT_NE(hfd2_31SaveBlockNameInRamImage(id, hfd2_30ReadBlockNameInRamImage(id)), nullptr);
  EXPECT_EQ(RtkLostMessageCount(), lost + 2);
  ASSERT_NE(g_sent_copy.load(), nullptr);
  EXPECT_FALSE(RtkIsLiveBlock(g_sent_copy.load(), nullptr));
  RtkSetIpcHooks(nullptr, nullptr);
  RtkStop();
}

TEST_F(EepStore, ProfileSaveStampsTheCallersDataAndTheFile) {
  StartKernel();
  BootByMessage();
  std::vector<uint8_t> profile(372);
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> given = profile;
  uint8_t* at = hfd2_31SaveBlockNameInRamImage(0x2403, profile.data());
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(std::memcmp(at, given.data(), 372), 0);  // the RAM image keeps the bytes as given
  auto be32 = [&](size_t o) {
    return uint32_t{profile[o]} << 24 | uint32_t{profile[o + 1]} << 16 | uint32_t{profile[o + 2]} << 8 |
           profile[o + 3];
  };
  EXPECT_EQ(be32(4), hfd_Crc32(&profile[8], 144));
  EXPECT_EQ(be32(156), hfd_Crc32(&profile[160], 104));
  EXPECT_EQ(be32(268), hfd_Crc32(&profile[272], 100));
  EXPECT_EQ(be32(8), be32(160));
  EXPECT_EQ(be32(8), be32(272));
  EXPECT_EQ(eep::g_profile_notify[1].load(), 1);

  Sync();
  Advance(300);
  ASSERT_TRUE(Eventually([] { return eep::FmmWriteCount(36) == 1; }));
  std::ifstream in(EepPath("PROFILE"), std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(file.size(), 1132u);
  EXPECT_EQ(std::memcmp(&file[388], profile.data(), 372), 0);
}

}  // namespace

namespace {

TEST_F(EepStore, DumpWritesTheTableOfTheNamedSectionsOnly) {
  eep_testing::EepFixture::BootDirect();
  testing::internal::CaptureStdout();
  hfd_DumpSections(35, 40);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[[ section:0x23 - HEE_ORVEX_SECTION ]]"), std::string::npos);
  EXPECT_NE(out.find("[ SECTION_HEADER ] OFFSET:0x0, SIZE:0x8(8) \n"), std::string::npos);
  EXPECT_NE(out.find("[ HEE_PROFILE_3 ] OFFSET:0x2f8, SIZE:0x174(372) \n"), std::string::npos);
  std::ifstream in(plat::fs::Map("/home/eep.tbl"));
  const std::string table((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(table.find("section:0x22"), std::string::npos);
  EXPECT_NE(table.find("[[ section:0x24 - HEE_PROFILE_SECTION ]] \n"), std::string::npos);
  EXPECT_NE(table.find("HEE_PROFILE_ID                          ,\t0x0008,\t    8 \n"), std::string::npos);

  testing::internal::CaptureStdout();
  hfd_PrintSectionTable();
  const std::string dbh = testing::internal::GetCapturedStdout();
  EXPECT_NE(dbh.find("|  15) SETTINGS            [HEE_SETTINGS_SECTION          ]\n"), std::string::npos);
}

// Every secret block holds a marker of its own in its file, and so does a
// plain block beside them; the dump of all sections shows the plain one.
TEST_F(EepStore, DumpShowsOnlyTheLengthOfSecretBlocks) {
  eep_testing::EepFixture::BootDirect();
  hfd_AddConsoleCommands();
  struct Marked {
    std::string name, marker;
    uint16_t offset, size;
  };
  std::vector<Marked> secrets;
  auto mark = [](const eep::SectionRow& sec, const eep::BlockRow& row, const std::string& marker) {
    std::fstream f(EepPath(sec.file), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(row.offset);
    f.write(marker.data(), static_cast<std::streamsize>(marker.size()));
    return static_cast<bool>(f);
  };
  for (uint8_t s = 0; s < eep::kSectionCount; ++s) {
    const auto& sec = eep::kSections[s];
    for (uint16_t b = 0; b < sec.block_count; ++b) {
      const auto& row = eep::kBlocks[sec.first_block + b];
      if (!trace_IsSecretBlock(row.name)) continue;
      const std::string marker = "Pw" + std::to_string(100 + secrets.size()) + "#k!";
      ASSERT_LE(marker.size(), row.size) << row.name;
      ASSERT_TRUE(mark(sec, row, marker)) << row.name;
      secrets.push_back({row.name, marker, row.offset, row.size});
    }
  }
  ASSERT_FALSE(secrets.empty());
  const uint16_t user = 0x2207;  // HEE_WIFI_EAP_USER, beside the passwords
  const auto& user_row = eep::kBlocks[eep::kSections[0x22].first_block + 6];
  ASSERT_EQ(user_row.id, user);
  ASSERT_FALSE(trace_IsSecretBlock(user_row.name));
  ASSERT_TRUE(mark(eep::kSections[0x22], user_row, "alice@corp"));

  testing::internal::CaptureStdout();
  console_Execute("db_dump 0 36");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("alice@corp"), std::string::npos);
  for (const Marked& m : secrets) {
    EXPECT_EQ(out.find(m.marker), std::string::npos) << m.name;
    char header[160], hidden[80];
    std::snprintf(header, sizeof header, "[ %s ] OFFSET:0x%x, SIZE:0x%x(%d) \n", m.name.c_str(), m.offset, m.size,
                  m.size);
    std::snprintf(hidden, sizeof hidden, "0x%04x| (secret: %u bytes not shown)\r\n", m.offset, m.size);
    EXPECT_NE(out.find(std::string(header) + std::string(75, '-') + "\n" + hidden), std::string::npos) << m.name;
  }
}

}  // namespace
