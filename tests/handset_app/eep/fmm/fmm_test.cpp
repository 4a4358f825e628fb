// The flash writer: boot and start-up repair, the batched save pass on the
// virtual clock, saves and reads by message, synchronous saves, switch-off,
// write failures, the pass's one folder sync, and kills and crashes during
// save passes.
#include <signal.h>
#include <syslog.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <future>
#include <ostream>

#include "handset_app/eep/dfd/dfd_flash.h"
#include "handset_app/eep/messages/fmm_tat_messages.h"
#include "handset_app/syslog/syslog.h"
#include "tests/handset_app/eep/eep_fixture.h"

namespace {

using eep_testing::Answer;
using eep_testing::EepFixture;
using eep_testing::EepPath;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A byte of a flash mirror, read as other tasks read it.
uint8_t MirrorByte(uint8_t s, uint16_t offset) {
  uint8_t b = 0;
  EXPECT_TRUE(eep::CopyMirror(s, offset, 1, &b));
  return b;
}

bool SectionValid(const std::vector<uint8_t>& f, uint8_t s) {
  return f.size() == eep::kSections[s].size && f[1] == eep::kSections[s].version &&
         std::memcmp(&f[4], eep::kMagic, 4) == 0 && eep::Checksum8(f.data(), eep::kSections[s].size) == f[0];
}

class EepWriter : public EepFixture {};

TEST_F(EepWriter, BootCreatesEverySectionFileAtItsSize) {
  StartKernel();
  BootByMessage();
  struct stat st {};
  ASSERT_EQ(stat(EepPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(EepPath())) ++files, (void)e;
  EXPECT_EQ(files, eep::kSectionCount);
  for (uint8_t s = 0; s < eep::kSectionCount; ++s) {
    const std::string path = EepPath(eep::kSections[s].file);
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_size, eep::kSections[s].size) << path;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    EXPECT_TRUE(SectionValid(ReadFile(path), s)) << path;
  }
  const uint8_t* profile = hfd2_30ReadBlockNameInRamImage(0x2400);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(std::memcmp(profile + 4, eep::kMagic, 4), 0);
}

struct Damage {
  const char* name;
  void (*apply)(std::vector<uint8_t>&);
  uint8_t status;
};
void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

class EepRepair : public EepFixture, public testing::WithParamInterface<Damage> {};

TEST_P(EepRepair, DamagedSectionIsResetToItsDefaultsAtTheNextStart) {
  BootDirect();
  const uint8_t s = eep::HEE_SETTINGS_SECTION;
  eep::RamImage(s)[924] = 'G';
  eep::Mirror(s)[924] = 'G';
  eep::FmmResetSection(s);  // writes the RAM image as the file
  eep::LoadDefaults(s);
  eep::RamImage(s)[924] = 'G';
  std::vector<uint8_t> image(eep::RamImage(s), eep::RamImage(s) + 3000);
  image[0] = eep::Checksum8(image.data(), 3000);
  WriteFile(EepPath("SETTINGS"), image);
  Reboot();
  ASSERT_EQ(hfd_SectionStartStatus(s), 0);
  ASSERT_EQ(hfd2_30ReadBlockNameInRamImage(0x0F44)[0], 'G');

  std::vector<uint8_t> file = ReadFile(EepPath("SETTINGS"));
  GetParam().apply(file);
  WriteFile(EepPath("SETTINGS"), file);
  ClearDefences();
  Reboot();
  EXPECT_EQ(hfd_SectionStartStatus(s), GetParam().status);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(0x0F44)[0], eep::DefaultImage(s)[924]);
  EXPECT_TRUE(Reported(0x41020C00u | s));
  const auto repaired = ReadFile(EepPath("SETTINGS"));
  EXPECT_TRUE(SectionValid(repaired, s));
  EXPECT_EQ(repaired[924], eep::DefaultImage(s)[924]);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, EepRepair,
    testing::Values(Damage{"Truncated", [](std::vector<uint8_t>& f) { f.resize(1000); }, 3},
                    Damage{"WrongVersion", [](std::vector<uint8_t>& f) { f[1] = 53; }, 2},
                    Damage{"BadChecksum", [](std::vector<uint8_t>& f) { f[0] ^= 0x5A; }, 1}),
    [](const testing::TestParamInfo<Damage>& i) { return i.param.name; });

// A start that finds no settings gives every section its defaults with one
// line in the system log; later starts find them, and only a damaged file
// is reported as repaired.
TEST_F(EepWriter, NewSectionsStartQuietlyAndOnlyDamageIsReported) {
  wdt_Open();  // the check kicks it
  SyslogdStart(LOG_DEBUG, 0, nullptr);
  BootDirect();
  EXPECT_EQ(Defences(), (std::vector<std::pair<uint8_t, uint32_t>>{}));
  const std::vector<std::string> logged = LogLines("FMM");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("37"), std::string::npos) << logged[0];
  Reboot();
  EXPECT_EQ(Defences(), (std::vector<std::pair<uint8_t, uint32_t>>{}));

  struct Case {
    uint8_t section;
    void (*damage)(std::vector<uint8_t>&);
  } cases[] = {
      {eep::HEE_SETTINGS_SECTION, [](std::vector<uint8_t>& f) { f[0] ^= 0x5A; }},
      {eep::HEE_ADDRESS_SECTION, [](std::vector<uint8_t>& f) { f[5] = 0; }},
      {eep::HEE_PROFILE_SECTION, [](std::vector<uint8_t>& f) { f.resize(100); }},
  };
  for (const Case& c : cases) {
    const std::string path = EepPath(eep::kSections[c.section].file);
    const std::vector<uint8_t> good = ReadFile(path);
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    WriteFile(path, bad);
    ClearDefences();
    Reboot();
    EXPECT_EQ(Defences(), (std::vector<std::pair<uint8_t, uint32_t>>{{DIN3_NO_BLOCKING, 0x41020C00u | c.section}}))
        << eep::kSections[c.section].file;
    WriteFile(path, good);
    Reboot();
  }
  EXPECT_EQ(LogLines("FMM").size(), 1u);
  SyslogdStop();
}

// Links planted under the root folder that lead out of it are not
// followed: neither the section files nor the dump's table land outside.
TEST_F(EepWriter, LinksOutOfTheRootFolderAreNotFollowed) {
  handset_testing::TempDir outside("eep-outside");
  ASSERT_TRUE(outside.ok()) << outside.error();
  for (const char* folder : {"/data", "/home"}) {
    std::filesystem::remove_all(plat::fs::Map(folder));
    std::filesystem::create_directory_symlink(outside.path(), plat::fs::Map(folder));
  }
  BootDirect();
  EXPECT_TRUE(Reported(0x41010100u | EXDEV));
  hfd_DumpSections(0, 36);
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

// A folder for the section files that cannot be made or opened is one
// report; the handset goes on with every section's defaults in the RAM
// image, and saves are answered as not written without further reports.
TEST_F(EepWriter, StartWithoutItsFolderReportsOnceAndKeepsTheDefaults) {
  struct Case {
    const char* name;
    const char* file;  // a plain file in the way
  } cases[] = {{"parent is a file", "/data"}, {"folder is a file", "/data/eep"}};
  wdt_Open();  // the check kicks it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(plat::fs::Map("/data"));
    if (std::string(c.file) != "/data") std::filesystem::create_directory(plat::fs::Map("/data"));
    WriteFile(plat::fs::Map(c.file), {1, 2, 3});
    ClearDefences();
    StartKernel();
    BootByMessage();
    EXPECT_EQ(Defences(), (std::vector<std::pair<uint8_t, uint32_t>>{{DIN3_NO_BLOCKING, 0x41010100u | ENOTDIR}}));
    const uint8_t* profile = hfd2_30ReadBlockNameInRamImage(0x2400);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(std::memcmp(profile + 4, eep::kMagic, 4), 0);
    EXPECT_EQ(eep::FileMapping(eep::HEE_SETTINGS_SECTION), nullptr);

    uint8_t v[4] = {9, 9, 9, 9};
    const size_t waiters = plat::board::Clock::Waiters();
    auto saved = std::async(std::launch::async, [&] { return hfd_SaveBlockAndWait(0x0F06, v); });
    ASSERT_TRUE(Eventually([&] { return plat::board::Clock::Waiters() > waiters; }));  // the caller waits
    Sync();
    Advance(300);
    EXPECT_EQ(saved.get(), nullptr);
    Sync();  // the pass ran
    EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(0x0F06)[0], 9);
    EXPECT_EQ(eep::FmmWriteCount(eep::HEE_SETTINGS_SECTION), 0u);
    EXPECT_EQ(Defences().size(), 1u);
    EXPECT_EQ(ReadFile(plat::fs::Map(c.file)), (std::vector<uint8_t>{1, 2, 3}));
    StopKernel();
    eep::FmmForget();
  }
}

TEST_F(EepWriter, BurstOfSavesGivesOneWritePerSection250msAfterTheLast) {
  StartKernel();
  BootByMessage();
  uint8_t a[23] = "hello", b[23] = "bye";
  uint8_t bits[4] = {1, 2, 3, 4};
  hfd2_31SaveBlockNameInRamImage(0x0F43, a);
  Sync();
  Advance(100);
  hfd2_31SaveBlockNameInRamImage(0x0F44, b);
  hfd2_31SaveBlockNameInRamImage(0x2201, bits);
  Sync();
  Advance(200);
  Sync();
  EXPECT_EQ(eep::FmmWriteCount(15), 0u);
  EXPECT_EQ(eep::FmmWriteCount(34), 0u);
  Advance(60);
  ASSERT_TRUE(Eventually([] { return eep::FmmWriteCount(15) == 1 && eep::FmmWriteCount(34) == 1; }));
  Advance(1000);
  Sync();
  for (uint8_t s = 0; s < eep::kSectionCount; ++s)
    EXPECT_EQ(eep::FmmWriteCount(s), (s == 15 || s == 34) ? 1u : 0u) << int(s);
  const auto file = ReadFile(EepPath("SETTINGS"));
  EXPECT_EQ(std::memcmp(&file[901], a, 23), 0);
  EXPECT_EQ(std::memcmp(&file[924], b, 23), 0);
  EXPECT_TRUE(SectionValid(file, 15));
}

// A tick count that, once asked to, moves the clock on by 50 ms right
// after it was read.
struct MovingClock {
  static inline std::atomic<bool> move{false}, moved{false};
  static uint32_t Ticks() {
    const uint32_t t = RtkGetTicks();
    if (move.exchange(false)) {
      plat::board::Clock::Advance(50 * plat::board::kMillis);
      moved = true;
    }
    return t;
  }
};

// The save timer that runs again for the rest of the quiet time ends at
// the pass's due tick even where the clock moves on while it is started.
TEST_F(EepWriter, PassComesAQuietTimeAfterTheLastSaveWhileTheClockMovesOn) {
  MovingClock::move = false;
  MovingClock::moved = false;
  eep::FmmServices s{};
  s.ticks = MovingClock::Ticks;
  eep::FmmInstallServices(s);
  StartKernel();
  BootByMessage();
  uint8_t a[23] = "hello", b[23] = "bye";
  hfd2_31SaveBlockNameInRamImage(0x0F43, a);
  Sync();
  Advance(100);
  hfd2_31SaveBlockNameInRamImage(0x0F44, b);
  Sync();
  MovingClock::move = true;  // at the timer's expiry, 250 ms
  Advance(150);
  ASSERT_TRUE(Eventually([] { return MovingClock::moved.load(); }));
  Sync();
  EXPECT_EQ(eep::FmmWriteCount(15), 0u);
  Advance(50);  // 350 ms: past the due tick, 250 ms after the second save
  EXPECT_TRUE(Eventually([] { return eep::FmmWriteCount(15) == 1; }));
}

TEST_F(EepWriter, MessageSaveReachesTheFileAndTheRamImageAfterAReboot) {
  StartKernel();
  BootByMessage();
  std::vector<uint8_t> record(40, 0x11);
  std::vector<uint8_t> params = Id(0x0F44, {1, 0});
  params.insert(params.end(), 23, 'M');
  Send(MOBI_FMM_SAVE_BLOCKNAME_REQ, params);
  std::vector<uint8_t> call = Id(0x0C02, {0, 0});
  call.insert(call.end(), record.begin(), record.end());
  Send(MOBI_FMM_SAVE_BLOCKNAME_REQ, call);
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_SAVE_BLOCKNAME_CNF));
  EXPECT_NE(hfd2_30ReadBlockNameInRamImage(0x0F44)[0], 'M');  // the mirror only

  Send(MOBI_FMM_SWITCH_OFF_REQ, {});  // within 250 ms: the pass runs first
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_SWITCH_OFF_CNF));
  EXPECT_EQ(eep::FileMapping(15), nullptr);  // files closed
  EXPECT_EQ(ReadFile(EepPath("SETTINGS"))[924], 'M');
  EXPECT_EQ(ReadFile(EepPath("CALLLIST"))[248], 0x11);
  StopKernel();

  Reboot();
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(0x0F44)[0], 'M');
  EXPECT_EQ(hfd_SectionStartStatus(15), 0);
  EXPECT_EQ(hfd_SectionStartStatus(12), 0);
}

TEST_F(EepWriter, BlockReadsAnswerTheMirrorOrAnError) {
  StartKernel();
  BootByMessage();
  Answer a;
  Send(MOBI_FMM_READ_BLOCKNAME_REQ, Id(0x0E00));
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_READ_BLOCKNAME_CNF, &a));
  ASSERT_EQ(a.bytes.size(), 252u);
  EXPECT_EQ(std::memcmp(&a.bytes[12], eep::Mirror(14), 180), 0);
  EXPECT_EQ(std::memcmp(&a.bytes[16], eep::kMagic, 4), 0);

  struct Refused {
    uint16_t id;
    uint32_t code;
  } refused[] = {{0x0F00, 0x41011E01}, {0x0701, 0x41011E02}, {0x0B01, 0x41011EA0}, {0x0F70, 0x41011E07}};
  for (const Refused& r : refused) {
    Send(MOBI_FMM_READ_BLOCKNAME_REQ, Id(r.id));
    ASSERT_TRUE(WaitAnswer(MOBI_FMM_READ_BLOCKNAME_ERR, &a)) << std::hex << r.id;
    uint16_t id;
    std::memcpy(&id, &a.bytes[8], 2);
    EXPECT_EQ(id, r.id);
    EXPECT_TRUE(Reported(r.code)) << std::hex << r.code;
  }
  Send(MOBI_FMM_READ_BLOCKNAME_REQ, Id(0x0F44));
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_READ_BLOCKNAME_CNF, &a));
  EXPECT_EQ(std::memcmp(&a.bytes[12], eep::Mirror(15) + 924, 23), 0);
}

TEST_F(EepWriter, TestModeReadsComeFromTheFileOrAnswerAnError) {
  StartKernel();
  Send(MOBI_FMM_INIT_START_MODE_IND, {1, 0, 0, 0});
  const uint32_t hi = 0x1F, lo = 0xFFFFFFFF;
  std::vector<uint8_t> p(8);
  std::memcpy(p.data(), &hi, 4);
  std::memcpy(p.data() + 4, &lo, 4);
  Send(MOBI_FMM_INIT_PARAM_REQ, p);
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_INIT_PARAM_CNF));
  Answer a;
  Send(MOBI_FMM_READ_BLOCKNAME_REQ, Id(0x0F44));
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_READ_BLOCKNAME_CNF, &a));
  EXPECT_EQ(std::memcmp(&a.bytes[12], eep::FileMapping(15) + 924, 23), 0);
  Send(MOBI_FMM_READ_BLOCKNAME_REQ, Id(0x0F00));
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_READ_BLOCKNAME_ERR, &a));
  EXPECT_TRUE(Reported(0x41010301));
}

TEST_F(EepWriter, SynchronousSavesFromSeveralTasksEachComplete) {
  StartKernel();
  BootByMessage();
  std::atomic<int> done{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&, i] {
      uint8_t value[4] = {static_cast<uint8_t>(i + 1), 0, 0, 0};
      hfd_SaveBlockAndWait(static_cast<uint16_t>(0x0F06 + i), value);
      ++done;
    });
  }
  // Every request is queued before the pass (the writer's queue is FIFO).
  ASSERT_TRUE(Eventually([] { return MirrorByte(15, 116) == 1 && MirrorByte(15, 120) == 2 && MirrorByte(15, 124) == 3; }));
  Sync();
  EXPECT_EQ(done.load(), 0);
  Advance(300);
  for (auto& t : callers) t.join();
  EXPECT_EQ(done.load(), 3);
  const auto file = ReadFile(EepPath("SETTINGS"));
  EXPECT_EQ(file[116], 1);
  EXPECT_EQ(file[120], 2);
  EXPECT_EQ(file[124], 3);
}

// A synchronous save that the writer does not serve, or whose write fails,
// returns null; its bytes stay in the RAM image.
TEST_F(EepWriter, SynchronousSaveThatIsNotWrittenReturnsNull) {
  BootDirect();
  StartKernel();  // the writer takes saves but has not had its start
  uint8_t v[4] = {4, 3, 2, 1};
  EXPECT_EQ(hfd_SaveBlockAndWait(0x0F06, v), nullptr);
  EXPECT_TRUE(Reported(0x416E1C60));
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(0x0F06)[0], 4);

  BootByMessage();
  ASSERT_TRUE(std::filesystem::create_directory(EepPath(".SETTINGS.tmp")));
  std::atomic<uint8_t*> result{v};
  std::thread caller([&] { result = hfd_SaveBlockAndWait(0x0F07, v); });
  ASSERT_TRUE(Eventually([] { return MirrorByte(15, 120) == 4; }));
  Sync();
  Advance(300);
  caller.join();
  EXPECT_EQ(result.load(), nullptr);
  EXPECT_TRUE(Reported(0x41010600u | EISDIR));
}

// A caller whose save gets no answer gives up after its bound on the
// board clock; the writer's later answer finds nothing of it.
TEST_F(EepWriter, SynchronousSaveWithoutAnAnswerEndsAtItsBound) {
  StartKernel();
  BootByMessage();
  Send(MOBI_FMM_START_READ_ONLY_REQ, {});
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_START_READ_ONLY_CNF));
  std::atomic<bool> returned{false};
  std::atomic<uint8_t*> result{nullptr};
  std::thread caller([&] {
    uint8_t v[4] = {6, 6, 6, 6};
    result = hfd_SaveBlockAndWait(0x0F06, v);
    returned = true;
  });
  ASSERT_TRUE(Eventually([] { return MirrorByte(15, 116) == 6; }));  // served, not written
  Advance(static_cast<int>(eep::kSaveWaitLimit / plat::board::kMillis));
  const bool gave_up = Eventually([&] { return returned.load(); });
  Send(MOBI_FMM_END_READ_ONLY_IND, {});
  Sync();
  Advance(300);
  caller.join();
  EXPECT_TRUE(gave_up);
  EXPECT_EQ(result.load(), nullptr);
  ASSERT_TRUE(Eventually([] { return eep::FmmWriteCount(15) == 1; }));
  EXPECT_EQ(ReadFile(EepPath("SETTINGS"))[116], 6);
}

TEST_F(EepWriter, FailedWriteIsReportedAndRetriedByTheNextPass) {
  StartKernel();
  BootByMessage();
  ASSERT_TRUE(std::filesystem::create_directory(EepPath(".SETTINGS.tmp")));
  uint8_t v[4] = {9, 9, 9, 9};
  hfd2_31SaveBlockNameInRamImage(0x0F06, v);
  Sync();
  Advance(300);
  ASSERT_TRUE(Eventually([] { return Reported(0x41010600u | EISDIR); }));
  EXPECT_NE(ReadFile(EepPath("SETTINGS"))[116], 9);
  std::filesystem::remove(EepPath(".SETTINGS.tmp"));
  uint8_t phone[80] = {5};
  hfd2_31SaveBlockNameInRamImage(0x0F09, phone);
  Sync();
  Advance(300);
  ASSERT_TRUE(Eventually([] { return eep::FmmWriteCount(15) == 1; }));
  const auto file = ReadFile(EepPath("SETTINGS"));
  EXPECT_EQ(file[116], 9);  // the failed save is written with the next one
  EXPECT_EQ(file[128], 5);

  Send(MOBI_FMM_SWITCH_OFF_REQ, {});
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_SWITCH_OFF_CNF));
  uint8_t w[4] = {7, 7, 7, 7};
  EXPECT_NE(hfd2_31SaveBlockNameInRamImage(0x0F07, w), nullptr);  // the RAM image alone from here
  EXPECT_EQ(eep::FmmWriteCount(15), 1u);
  EXPECT_NE(ReadFile(EepPath("SETTINGS"))[120], 7);
}

// A section whose write failed in the last pass is written by the
// switch-off before its confirmation.
TEST_F(EepWriter, SwitchOffWritesWhatTheLastPassCouldNot) {
  StartKernel();
  BootByMessage();
  ASSERT_TRUE(std::filesystem::create_directory(EepPath(".SETTINGS.tmp")));
  uint8_t v[4] = {8, 8, 8, 8};
  hfd2_31SaveBlockNameInRamImage(0x0F06, v);
  Sync();
  Advance(300);
  ASSERT_TRUE(Eventually([] { return Reported(0x41010600u | EISDIR); }));
  std::filesystem::remove(EepPath(".SETTINGS.tmp"));
  Send(MOBI_FMM_SWITCH_OFF_REQ, {});
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_SWITCH_OFF_CNF));
  EXPECT_EQ(eep::FmmWriteCount(15), 1u);
  EXPECT_EQ(ReadFile(EepPath("SETTINGS"))[116], 8);
}

TEST_F(EepWriter, TestToolMemoryRequestsStayInsideTheFlashRegion) {
  StartKernel();
  BootByMessage();
  uint8_t* region = eep::FlashRegion();
  region[100] = 0xAA;
  region[101] = 0xBB;
  region[102] = 0xCC;
  auto addr = [](const void* p) {
    std::vector<uint8_t> v(8);
    const uint64_t a = reinterpret_cast<uintptr_t>(p);
    std::memcpy(v.data(), &a, 8);
    return v;
  };
  auto req = [&](const void* p, uint32_t len, std::vector<uint8_t> tail) {
    std::vector<uint8_t> v = addr(p);
    v.resize(12);
    std::memcpy(&v[8], &len, 4);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  Answer a;
  Send(MOBI_FMM_TAT_READ_REQ, req(region + 100, 3, {0, 0, 0, 0}));
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_TAT_READ_CNF, &a));
  EXPECT_EQ(a.bytes[12], 0xAA);
  EXPECT_EQ(a.bytes[14], 0xCC);

  uint8_t outside[4] = {1, 2, 3, 4};
  Send(MOBI_FMM_TAT_READ_REQ, req(eep::RamImage(15), 8, {0, 0, 0, 0}));
  Send(MOBI_FMM_TAT_SAVE_REQ, req(outside, 2, {0, 0, 0, 0, 9, 9}));
  Sync();
  EXPECT_TRUE(Reported(0x410501AA));
  EXPECT_TRUE(Reported(0x410502AB));
  EXPECT_EQ(outside[0], 1);

  // A data-flash word at an odd address merges with its neighbours.
  Send(MOBI_FMM_TAT_SAVE_REQ, req(region + 101, 2, {1, 0, 0, 0, 0x12, 0x34}));
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_TAT_SAVE_CNF));
  EXPECT_EQ(region[100], 0xAA);
  EXPECT_EQ(region[101], 0x12);
  EXPECT_EQ(region[102], 0x34);
  Send(MOBI_FMM_TAT_SAVE_REQ, req(region + 100, 3, {1, 0, 0, 0, 1, 2, 3}));
  EXPECT_TRUE(WaitAnswer(MOBI_FMM_TAT_SAVE_ERR));

  Send(MOBI_FMM_TAT_STATUS_SECTION_REQ, Id(13));
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_TAT_STATUS_SECTION_CNF, &a));
  eep::TatStatusCnf cnf;
  std::memcpy(&cnf, a.bytes.data(), sizeof cnf);
  EXPECT_EQ(cnf.size, 3000);
  EXPECT_EQ(cnf.result, 0);
  EXPECT_EQ(cnf.ram_image, reinterpret_cast<uintptr_t>(eep::RamImage(15)));
  EXPECT_EQ(cnf.plain, 1);
}

struct ResetWay {
  const char* name;
  bool production;   // the production tool's reset type 2, else engineering mode 3
  uint32_t defence;  // 0: none
};
void PrintTo(const ResetWay& c, std::ostream* os) { *os << c.name; }

class EepResets : public EepFixture, public testing::WithParamInterface<ResetWay> {};

TEST_P(EepResets, WapGprsAndSipSectionsReturnToTheirDefaults) {
  StartKernel();
  BootByMessage();
  for (uint8_t s : {19, 20, 21, 22}) eep::RamImage(s)[100] = 0x77;
  std::vector<uint8_t> gprs(eep::RamImage(21), eep::RamImage(21) + 1016);
  gprs[0] = eep::Checksum8(gprs.data(), 1016);
  WriteFile(EepPath("GPRS_APPLI"), gprs);
  ClearDefences();
  if (GetParam().production)
    Send(MOBI_FMM_TAT_IMEI_PROGRAM_RESET_SECTION_REQ, Id(2, {0, 0, 0, 0, 0, 0}));
  else
    hfd_RequestE2pSectionReset(3);
  Sync();
  for (uint8_t s : {19, 20, 21, 22}) {
    EXPECT_EQ(eep::RamImage(s)[100], eep::DefaultImage(s)[100]) << int(s);
    EXPECT_TRUE(SectionValid(ReadFile(EepPath(eep::kSections[s].file)), s)) << int(s);
  }
  EXPECT_EQ(ReadFile(EepPath("GPRS_APPLI"))[100], eep::DefaultImage(21)[100]);
  if (GetParam().defence != 0) {
    EXPECT_TRUE(Reported(GetParam().defence));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EepResets,
    testing::Values(ResetWay{"EngineeringMode3", false, 0x410249AF}, ResetWay{"ProductionType2", true, 0}),
    [](const testing::TestParamInfo<ResetWay>& i) { return i.param.name; });

// A child process saves and writes in a loop and reports each pass it
// finished; killed at an arbitrary point, it leaves every file whole and
// every reported value in place.
TEST_F(EepWriter, KillDuringSavePassesLeavesEveryFileOldOrNew) {
  BootDirect();
  eep::FmmCloseFiles();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    eep::FmmOpenFiles();
    for (uint32_t n = 1;; ++n) {
      for (uint8_t s : {15, 25, 28, 35}) {
        uint8_t* m = eep::Mirror(s);
        std::memcpy(m + 8, &n, 4);
        std::memset(m + 12, static_cast<int>(n & 0xFF), eep::kSections[s].size - 12u);
      }
      for (uint8_t s : {15, 25, 28, 35}) eep::FmmApplySave(static_cast<uint16_t>(s << 8 | 1), eep::Mirror(s) + 8, 0);
      eep::FmmSavePass();
      if (write(fds[1], &n, 4) != 4) _exit(1);
    }
  }
  close(fds[1]);
  uint32_t last = 0, n = 0;
  for (int i = 0; i < 20 && read(fds[0], &n, 4) == 4; ++i) last = n;
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  ASSERT_GT(last, 0u);
  for (uint8_t s : {15, 25, 28, 35}) {
    const auto f = ReadFile(EepPath(eep::kSections[s].file));
    ASSERT_TRUE(SectionValid(f, s)) << eep::kSections[s].file;
    uint32_t got;
    std::memcpy(&got, &f[8], 4);
    EXPECT_GE(got, last) << eep::kSections[s].file;
    for (size_t i = 12; i < f.size(); ++i) ASSERT_EQ(f[i], got & 0xFF) << eep::kSections[s].file;
  }
}

// Requests shorter than their layout are served as if the missing
// parameters were 0, without reading past the message.
TEST_F(EepWriter, ShortRequestsReadTheirMissingParametersAsZero) {
  StartKernel();
  BootByMessage();
  Answer a;
  Send(MOBI_FMM_FREE_SPACE_REQ, {});
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_FREE_SPACE_CNF, &a));
  ASSERT_EQ(a.bytes.size(), 16u);
  EXPECT_EQ(a.bytes[12], 0);  // the tag

  Send(MOBI_FMM_READ_BLOCKNAME_REQ, {});
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_READ_BLOCKNAME_ERR, &a));
  EXPECT_EQ(a.bytes[8] | a.bytes[9], 0);
  EXPECT_TRUE(Reported(0x41011E01));

  Send(MOBI_FMM_TAT_STATUS_SECTION_REQ, {13});  // the settings section's index, low byte only
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_TAT_STATUS_SECTION_CNF, &a));
  eep::TatStatusCnf cnf;
  std::memcpy(&cnf, a.bytes.data(), sizeof cnf);
  EXPECT_EQ(cnf.index, 13);
  EXPECT_EQ(cnf.size, 3000);

  // A library save too short to carry its copy and its caller is dropped.
  ClearDefences();
  Send(MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ, Id(0x0F06, {0, 0}));
  Sync();
  Advance(300);
  Sync();
  EXPECT_EQ(eep::FmmWriteCount(15), 0u);
  EXPECT_EQ(Defences(), (std::vector<std::pair<uint8_t, uint32_t>>{}));
}

// Services the writer was given, as a test sees them.
struct Given {
  static inline std::atomic<uint32_t> lock_word{0};
  static inline std::atomic<int> lock_word_set{-1};
  static inline std::atomic<int> mms_deletions{0};
  static inline std::atomic<uint8_t> sim_switch{0};
  static inline std::mutex mu;
  static inline std::vector<std::pair<RtkTimerId, uint32_t>> started;

  static int StartTimer(RtkTimerId id, uint8_t task, uint32_t ticks, uint8_t flag) {
    {
      std::lock_guard<std::mutex> lk(mu);
      started.emplace_back(id, ticks);
    }
    return RtkStartTimer(id, task, ticks, flag);
  }
  static bool Started(RtkTimerId id, uint32_t ticks) {
    std::lock_guard<std::mutex> lk(mu);
    return std::count(started.begin(), started.end(), std::make_pair(id, ticks)) != 0;
  }
  static uint32_t GetLockWord() { return lock_word.load(); }
  // The word as the security module leaves it: the bits set or cleared.
  static void SetLockWord(uint32_t bits, uint8_t on) {
    const uint32_t w = lock_word.load();
    lock_word_set = static_cast<int>(on != 0 ? w | bits : w & ~bits);
  }
  static int DeleteMms() { return ++mms_deletions, 0; }
  static uint8_t SimSwitch() { return sim_switch.load(); }

  static void Install() {
    lock_word = 0;
    lock_word_set = -1;
    mms_deletions = 0;
    sim_switch = 0;
    {
      std::lock_guard<std::mutex> lk(mu);
      started.clear();
    }
    eep::FmmServices s{};
    s.start_timer = StartTimer;
    s.sim_profile_switch = SimSwitch;
    s.get_lock_flags = GetLockWord;
    s.set_lock_flags = SetLockWord;
    s.delete_mms_files = DeleteMms;
    eep::FmmInstallServices(s);
  }
};

// The engineering reset of mode 1 waits while the security lock word
// holds it back, then resets its sections and deletes the MMS files.
TEST_F(EepWriter, EngineeringResetWaitsForTheLockWord) {
  Given::Install();
  StartKernel();
  BootByMessage();
  Given::lock_word = 0x4000;
  eep::RamImage(eep::HEE_HOTKEY_SECTION)[100] = 0x77;
  ClearDefences();
  hfd_RequestE2pSectionReset(1);
  EXPECT_EQ(Given::lock_word_set.load(), 0);  // its hold bit cleared
  EXPECT_TRUE(Given::Started(FMM_TIMER_WAIT_FOR_EEPROM_UPDATE, 64));

  Advance(510);
  ASSERT_TRUE(Eventually([] { return Given::Started(FMM_TIMER_WAIT_FOR_EEPROM_UPDATE, 32); }));
  Sync();
  EXPECT_FALSE(Reported(0x410249A9));
  EXPECT_EQ(Given::mms_deletions.load(), 0);
  EXPECT_EQ(eep::RamImage(eep::HEE_HOTKEY_SECTION)[100], 0x77);

  // Only a word of exactly 0x4000 holds it back: one with a bit above the
  // low half does not.
  Given::lock_word = 0x00014000;
  Advance(260);
  ASSERT_TRUE(Eventually([] { return Reported(0x410249A9); }));
  EXPECT_EQ(Given::mms_deletions.load(), 1);
  EXPECT_EQ(eep::RamImage(eep::HEE_HOTKEY_SECTION)[100], eep::DefaultImage(eep::HEE_HOTKEY_SECTION)[100]);
}

// The save pass tells the SIM profile process which Wi-Fi profiles were
// saved while the SIM side's switch is set; until then the flags wait.
TEST_F(EepWriter, SavePassTellsTheSimSideOfProfileSavesWhileItsSwitchIsSet) {
  Given::Install();
  StartKernel();
  BootByMessage();
  std::vector<uint8_t> profile(372, 0x42);
  hfd2_31SaveBlockNameInRamImage(0x2403, profile.data());
  Sync();
  Advance(300);
  ASSERT_TRUE(Eventually([] { return eep::FmmWriteCount(eep::HEE_PROFILE_SECTION) == 1; }));
  Sync();
  const auto ops = Ops();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), MOBI_FMM_UPDATE_SIM_PROFILE_IND), 0);
  EXPECT_EQ(eep::g_profile_notify[1].load(), 1);

  Given::sim_switch = 1;
  hfd2_31SaveBlockNameInRamImage(0x2402, profile.data());
  Sync();
  Advance(300);
  Answer a;
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_UPDATE_SIM_PROFILE_IND, &a));
  EXPECT_EQ(a.bytes[8], 1);
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_UPDATE_SIM_PROFILE_IND, &a));
  EXPECT_EQ(a.bytes[8], 2);
  EXPECT_EQ(eep::g_profile_notify[0].load(), 0);
  EXPECT_EQ(eep::g_profile_notify[1].load(), 0);
}

// A medium of memory, one image per section.
struct MemoryMedium {
  static inline std::vector<uint8_t> image[eep::kSectionCount];
  static inline uint32_t replaced[eep::kSectionCount];
  static inline bool open = false;

  static void Open(eep::SectionOpenReport* report) {
    for (uint8_t s = 0; s < eep::kSectionCount; ++s) {
      if (!image[s].empty()) continue;
      image[s].assign(eep::kSections[s].size, 0xFF);
      report->unwritten |= 1ull << s;
    }
    open = true;
  }
  static const uint8_t* Read(uint8_t s) { return open ? image[s].data() : nullptr; }
  static int Replace(uint8_t s, const uint8_t* bytes) {
    image[s].assign(bytes, bytes + eep::kSections[s].size);
    ++replaced[s];
    return 0;
  }
  static void Close() { open = false; }
  static uint32_t FreeBytes() { return 4096; }
  static constexpr eep::SectionBackend kBackend = {Open, Read, Replace, Close, FreeBytes, nullptr, nullptr};
};

TEST_F(EepWriter, WriterKeepsTheSectionsOnTheMediumItIsGiven) {
  for (auto& i : MemoryMedium::image) i.clear();
  std::fill(std::begin(MemoryMedium::replaced), std::end(MemoryMedium::replaced), 0u);
  eep::FmmUseBackend(MemoryMedium::kBackend);
  wdt_Open();  // the check kicks it
  BootDirect();
  for (uint8_t s = 0; s < eep::kSectionCount; ++s)
    EXPECT_FALSE(std::filesystem::exists(EepPath(eep::kSections[s].file))) << eep::kSections[s].file;
  EXPECT_EQ(Defences(), (std::vector<std::pair<uint8_t, uint32_t>>{}));
  EXPECT_TRUE(SectionValid(MemoryMedium::image[15], 15));

  uint32_t before[eep::kSectionCount];
  std::copy(std::begin(MemoryMedium::replaced), std::end(MemoryMedium::replaced), before);
  uint8_t goodbye[23] = "until then";
  eep::FmmApplySave(0x0F44, goodbye, 0);
  eep::FmmSavePass();
  for (uint8_t s = 0; s < eep::kSectionCount; ++s)
    EXPECT_EQ(MemoryMedium::replaced[s], before[s] + (s == 15 ? 1 : 0)) << int(s);
  EXPECT_EQ(std::memcmp(&MemoryMedium::image[15][924], goodbye, 23), 0);
  EXPECT_TRUE(SectionValid(MemoryMedium::image[15], 15));

  Reboot();
  EXPECT_EQ(hfd_SectionStartStatus(15), 0);
  EXPECT_EQ(std::memcmp(hfd2_30ReadBlockNameInRamImage(0x0F44), goodbye, 23), 0);
}

// The section files, with hooks before each staged section and before
// the folder sync of a save pass.
struct HookedFiles {
  static inline void (*before_stage)(uint8_t s) = nullptr;
  static inline int (*before_sync)() = nullptr;  // nonzero: the sync fails with it
  static inline std::atomic<int> stages{0}, syncs{0};

  static const eep::SectionBackend& Files() { return eep::FileSectionBackend(); }
  static void Open(eep::SectionOpenReport* r) { Files().open(r); }
  static const uint8_t* Read(uint8_t s) { return Files().read(s); }
  static int Replace(uint8_t s, const uint8_t* b) { return Files().replace(s, b); }
  static void Close() { Files().close(); }
  static uint32_t FreeBytes() { return Files().free_bytes(); }
  static int Stage(uint8_t s, const uint8_t* b) {
    if (before_stage != nullptr) before_stage(s);
    ++stages;
    return Files().stage(s, b);
  }
  static int Sync() {
    ++syncs;
    if (before_sync != nullptr)
      if (const int err = before_sync()) return err;
    return Files().sync();
  }
  static constexpr eep::SectionBackend kBackend = {Open, Read, Replace, Close, FreeBytes, Stage, Sync};

  static void Use(void (*stage_hook)(uint8_t), int (*sync_hook)()) {
    before_stage = stage_hook;
    before_sync = sync_hook;
    stages = 0;
    syncs = 0;
    eep::FmmUseBackend(kBackend);
  }
};

// What the folder sync of a save pass saw of the callers.
struct AtSync {
  static inline std::atomic<bool>* caller_returned = nullptr;
  static inline std::atomic<int> stages{-1};
  static inline std::atomic<uint32_t> writes{99};
  static inline std::atomic<bool> returned{false};
  static inline std::atomic<int> fail_with{0};

  static int Hook() {
    stages = HookedFiles::stages.load();
    writes = eep::FmmWriteCount(15) + eep::FmmWriteCount(34);
    // A caller told before the sync would return within this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    returned = caller_returned->load();
    return fail_with.exchange(0);
  }
};

// A pass stages every dirty section, then syncs the folder once; only
// then are the writes counted and the waiting caller told. A failed sync
// tells the caller its save was not written and leaves the sections for
// the next pass.
TEST_F(EepWriter, SavePassSyncsTheFolderOnceBeforeItsCallersHear) {
  HookedFiles::Use(nullptr, AtSync::Hook);
  StartKernel();
  BootByMessage();
  std::atomic<bool> returned{false};
  AtSync::caller_returned = &returned;
  for (const int fail : {EIO, 0}) {
    SCOPED_TRACE(fail);
    returned = false;
    HookedFiles::stages = 0;
    HookedFiles::syncs = 0;
    AtSync::fail_with = fail;
    ClearDefences();
    const uint8_t n = fail == 0 ? 2 : 1;
    uint8_t bits[4] = {n, n, n, n};
    hfd2_31SaveBlockNameInRamImage(0x2201, bits);
    std::atomic<uint8_t*> result{nullptr};
    std::thread caller([&] {
      uint8_t v[4] = {n, 0, 0, 0};
      result = hfd_SaveBlockAndWait(0x0F06, v);
      returned = true;
    });
    ASSERT_TRUE(Eventually([&] { return MirrorByte(15, 116) == n; }));
    Sync();
    Advance(300);
    caller.join();
    EXPECT_EQ(HookedFiles::syncs.load(), 1);
    EXPECT_EQ(AtSync::stages.load(), 2);
    EXPECT_EQ(AtSync::writes.load(), 0u);
    EXPECT_FALSE(AtSync::returned.load());
    EXPECT_EQ(result.load() != nullptr, fail == 0);
    EXPECT_EQ(Reported(0x41010600u | EIO), fail != 0);
  }
  // The second pass wrote both sections again, with the new values.
  EXPECT_EQ(eep::FmmWriteCount(15), 1u);
  EXPECT_EQ(eep::FmmWriteCount(34), 1u);
  EXPECT_EQ(ReadFile(EepPath("SETTINGS"))[116], 2);
  EXPECT_EQ(ReadFile(EepPath(eep::kSections[34].file))[8], 2);
}

// A crash during a save pass, before a section is staged or between the
// renames and the folder sync, leaves every section file whole, old or
// new; the next start loads each without repair.
struct Crash {
  const char* name;
  int after_stages;  // the crash comes before this stage; -1: at the folder sync
};

class EepCrash : public EepFixture, public testing::WithParamInterface<Crash> {
 public:
  static inline int crash_after = 0;
  static void StageHook(uint8_t) {
    if (HookedFiles::stages.load() == crash_after) _exit(0);
  }
  static int SyncHook() { _exit(0); }
};

TEST_P(EepCrash, LeavesEverySectionOldOrNew) {
  constexpr uint8_t kSaved[] = {15, 25, 28, 35};
  BootDirect();
  std::vector<uint8_t> old[eep::kSectionCount];
  for (uint8_t s : kSaved) old[s] = ReadFile(EepPath(eep::kSections[s].file));
  eep::FmmCloseFiles();
  crash_after = GetParam().after_stages;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HookedFiles::Use(crash_after < 0 ? nullptr : StageHook, crash_after < 0 ? SyncHook : nullptr);
    eep::FmmOpenFiles();
    for (uint8_t s : kSaved) {
      std::vector<uint8_t> block(eep::kSections[s].size - 8u, 0x5A);
      eep::FmmApplySave(static_cast<uint16_t>(s << 8 | 1), block.data(), 0);
    }
    eep::FmmSavePass();
    _exit(1);  // the crash did not come
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  int renewed = 0;
  for (uint8_t s : kSaved) {
    const auto f = ReadFile(EepPath(eep::kSections[s].file));
    ASSERT_TRUE(SectionValid(f, s)) << eep::kSections[s].file;
    const bool now_new = f != old[s];
    if (now_new) {
      uint16_t at = 0, size = 0;
      ASSERT_TRUE(eep::LocateBlock(static_cast<uint16_t>(s << 8 | 1), &at, &size));
      EXPECT_EQ(f[at], 0x5A) << eep::kSections[s].file;
    }
    renewed += now_new ? 1 : 0;
  }
  EXPECT_EQ(renewed, crash_after < 0 ? 4 : crash_after);
  wdt_Open();  // the check kicks it
  ClearDefences();
  Reboot();
  for (uint8_t s : kSaved) EXPECT_EQ(hfd_SectionStartStatus(s), 0) << int(s);
  EXPECT_EQ(Defences(), (std::vector<std::pair<uint8_t, uint32_t>>{}));
}

INSTANTIATE_TEST_SUITE_P(
    Points, EepCrash,
    testing::Values(Crash{"BeforeTheFirstStage", 0}, Crash{"AfterTwoRenames", 2}, Crash{"BeforeTheFolderSync", -1}),
    [](const testing::TestParamInfo<Crash>& i) { return i.param.name; });

}  // namespace
