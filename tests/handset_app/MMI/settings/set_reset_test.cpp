// The settings module over the real flash writer: settings chosen by the
// tasks survive a reboot of the store, and the factory reset writes every
// restored section file equal to its image and reports what it found.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/settings/set0_block.h"
#include "handset_app/MMI/settings/set0_reset.h"
#include "handset_app/MMI/settings/set0_task.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/settings/set1eep.h"
#include "handset_app/syslog/syslog.h"
#include "tests/handset_app/eep/eep_fixture.h"

extern "C" int mCMD_PlatformInit(void) { return 0; }
extern "C" int mCMD_NetworkInit(void) { return 0; }

namespace {

using eep_testing::EepPath;
namespace blk = eep::block;

MccRecord Rec(uint16_t att2, uint16_t att3 = 0, uint16_t att4 = 0) {
  MccRecord r{};
  r.v_attrib1 = LK_MOD_SET;
  r.v_attrib2 = att2;
  r.v_attrib3 = att3;
  r.v_attrib4 = att4;
  return r;
}

std::vector<uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(EepPath(name), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

class SetResetTest : public eep_testing::EepFixture {
 protected:
  void SetUp() override {
    EepFixture::SetUp();
    SyslogdRestart(7, 0, nullptr);  // the checks log at level 7
    StartKernel();
    BootByMessage();
    lk3_0InitEditBuffer();
    set0_0init();
  }
  void TearDown() override {
    lk3_ClearAllEditBuffers();
    SyslogdStop();
    EepFixture::TearDown();
  }
  // Runs `work` on a thread while board time moves on, so that saves that
  // wait for the flash writer are written.
  template <typename Work>
  void WithTimeMoving(Work work) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      work();
      done = true;
    });
    for (int i = 0; i < 20000 && !done.load(); ++i) {
      Advance(20);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    t.join();
  }
  // Every queued save written to the files.
  void Flush() {
    Sync();
    WithTimeMoving([] {
      uint8_t b[2] = {0, 0};
      std::memcpy(b, hfd2_30ReadBlockNameInRamImage(blk::HEE_UPGRADE_SERVER_PORT), 2);
      hfd_SaveBlockAndWait(blk::HEE_UPGRADE_SERVER_PORT, b);
    });
    Sync();
    Advance(1000);
    Sync();
  }
  static void Task(uint16_t task, uint16_t att3 = 0, uint16_t att4 = 0) {
    const MccRecord r = Rec(task, att3, att4);
    set0_5task(&r);
  }
};

TEST_F(SetResetTest, ChosenSettingsSurviveARebootOfTheStore) {
  // Ring volume 4 by keys, key tones 3, alert type vibrate, contrast 12,
  // backlight code 2, language 2, a server port.
  Task(97);
  Task(15, 2);
  Task(99);
  Task(99);
  Task(101);
  Task(23);
  Task(10, 6);
  Task(26);
  Task(10, 7);
  Task(108);
  for (int i = 0; i < 3; ++i) Task(78);
  Task(80);
  Task(16, 2);
  Task(17);
  Task(10, 16);
  Task(10, 13, 2);
  Task(212);
  Flush();

  StopKernel();
  Reboot();
  EXPECT_EQ(*set1_0read_eeprom(0), 4);
  EXPECT_EQ(*set1_0read_eeprom(6), 3);
  EXPECT_EQ(*set1_0read_eeprom(7), 1);
  EXPECT_EQ(*set1_0read_eeprom(16), 2);
  EXPECT_EQ(*set1_0read_eeprom(13), 2);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_SCREEN_SETTINGS)[0], 12);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_BITFIELD2)[0] & 0x40,
            (eep::DefaultImage(0x0F)[124] & 0x40) ^ 0x40);
}

TEST_F(SetResetTest, FactoryResetWritesEverySectionFileAsItsImage) {
  // Settings changed and written first.
  Task(15, 5);
  Task(101);
  Task(78);
  Task(80);
  Task(10, 12, 3);
  Task(212);
  Task(10, 20, 1);
  Flush();
  ASSERT_NE(FileBytes("SETTINGS"), std::vector<uint8_t>(eep::DefaultImage(0x0F), eep::DefaultImage(0x0F) + 3000));
  { std::ofstream(plat::fs::Map("/data/messages")) << "x"; }

  ClearDefences();
  WithTimeMoving([] { Task(228, 0); Task(10, 37); Task(228, 2); });
  Flush();
  for (uint8_t s : {0x0F, 0x07, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x13, 0x14, 0x16, 0x09, 0x15, 0x23, 0x21, 0x20, 0x22}) {
    const uint8_t* image = eep::DefaultImage(s);
    ASSERT_NE(image, nullptr) << int(s);
    const std::vector<uint8_t> file = FileBytes(eep::kSections[s].file);
    ASSERT_EQ(file.size(), eep::kSections[s].size) << eep::kSections[s].file;
    // The vendor values of the network and upgrade sections are written after the reset.
    if (s == 0x21 || s == 0x20) continue;
    if (s == 0x14) {
      // Profile slot 5 (block 0x1407) holds the operator's default MMS profile.
      constexpr size_t kSlot5 = 12 + 5 * 432, kSlotEnd = kSlot5 + 432;
      EXPECT_TRUE(std::equal(file.begin() + 1, file.begin() + kSlot5, image + 1));
      EXPECT_TRUE(std::equal(file.begin() + kSlotEnd, file.end(), image + kSlotEnd));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[kSlot5 + 4])), "ZV MMS");
      continue;
    }
    EXPECT_TRUE(std::equal(file.begin() + 1, file.end(), image + 1)) << eep::kSections[s].file;
  }
  struct stat gone {};
  EXPECT_NE(plat::fs::Stat("/data/messages", &gone), 0);
  EXPECT_TRUE(Reported(0x8A000501));  // no /data/messages.0
  EXPECT_FALSE(Reported(0x8A000500));
  for (const std::string& line : LogLines("MMI SETTINGS")) {
    EXPECT_EQ(line.find("failed"), std::string::npos) << line;
    EXPECT_EQ(line.find("does not exist"), std::string::npos) << line;
  }
  EXPECT_EQ(gv_FactoryResetStatus, 0);
  EXPECT_EQ(*set1_0read_eeprom(0), eep::DefaultImage(0x23)[8]);
  const MccRecord ok = Rec(75);
  EXPECT_EQ(set0_4if(nullptr, &ok), 1);
}

TEST_F(SetResetTest, FactoryResetReportsAShortFileAndMissingMessages) {
  Flush();
  const std::vector<uint8_t> production = FileBytes("PRODUCTION");
  ASSERT_EQ(production.size(), 408u);
  {
    std::ofstream out(EepPath("PRODUCTION"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(production.data()), 100);
  }
  ClearDefences();
  WithTimeMoving([] { set_FactoryReset(); });
  EXPECT_TRUE(Reported(0x8A000500));
  EXPECT_TRUE(Reported(0x8A000501));
  bool short_reported = false;
  for (const std::string& line : LogLines("MMI SETTINGS")) {
    if (line == "Memory copy failed. (in PRODUCTION test)") short_reported = true;
    EXPECT_EQ(line.find("initialization failed. (in PRODUCTION"), std::string::npos) << line;
    EXPECT_EQ(line.find("(in SETTINGS test)"), std::string::npos) << line;
  }
  EXPECT_TRUE(short_reported) << ::testing::PrintToString(LogLines("MMI SETTINGS"));
  EXPECT_EQ(gv_FactoryResetStatus, 1);  // the reset reports a failure
}

TEST_F(SetResetTest, FactoryResetDeletesEachProfilesCertificates) {
  ASSERT_TRUE(plat::fs::MakeFolders("/data/certs", 0700, nullptr));
  const char* const kFiles[] = {"/data/certs/cacert1.pem", "/data/certs/user_cert2.pem",
                                "/data/certs/private_key3.pem", "/data/certs/private_key_passwd1.txt",
                                "/data/certs/private_key_passwd3.txt"};
  for (const char* f : kFiles) std::ofstream(plat::fs::Map(f)) << "secret";
  { std::ofstream(plat::fs::Map("/data/certs/other.pem")) << "kept"; }
  WithTimeMoving([] { set_FactoryReset(); });
  struct stat st {};
  for (const char* f : kFiles) EXPECT_NE(plat::fs::Stat(f, &st), 0) << f;
  EXPECT_EQ(plat::fs::Stat("/data/certs/other.pem", &st), 0);
}

TEST_F(SetResetTest, RemoteLoggingLinesReachTheServer) {
  // A listener on a loopback address of this test's own.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(514);
  at.sin_addr.s_addr = htonl(0x7F000039);  // 127.0.0.57
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << std::strerror(errno);
  set_ChangeBlock(blk::HEE_ORVEX_ADV_SETTINGS, [](uint8_t* b) {
    const uint8_t server[4] = {127, 0, 0, 57};
    std::memcpy(b + 636, server, 4);
    b[676] = 8;  // local level 7
  });
  gs_lk_Menu.selected_index = 7;  // remote level 6
  Task(284, 24);
  SyslogdSettings now;
  ASSERT_TRUE(syslog_LastStart(&now));
  EXPECT_EQ(now.local_level, 7);
  EXPECT_EQ(now.remote_level, 6);
  EXPECT_EQ(now.remote_server, "127.0.0.57");
  std::string got;
  for (int i = 0; i < 200 && got.find("Remote log server is 127.0.0.57...") == std::string::npos; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 25) <= 0) continue;
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
    if (n > 0) got.append(buf, static_cast<size_t>(n)).append("\n");
  }
  ::close(fd);
  EXPECT_NE(got.find("Remote logging (syslogd) is set to level [6]..."), std::string::npos) << got;
  EXPECT_NE(got.find("Remote log server is 127.0.0.57..."), std::string::npos) << got;
}

TEST_F(SetResetTest, IpsecConfigurationIsShownWhole) {
  { std::ofstream(plat::fs::Map("/data/ipsec.conf")) << "spdadd 10.0.0.1 10.0.0.2 any -P out none;"; }
  Task(252);
  lk3_1SetEditBufferPosition(1);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "spdadd 10.0.0.1 10.0.0.2 any -P out none;");
}

}  // namespace
