// eep_write run on a root folder, then the settings store booted from
// its section files: the items read back through the program's functions,
// the checksums good, the password enciphered on disk, and bad options
// refused without a change.
#include <arpa/inet.h>

#include <fstream>
#include <sstream>

#include "handset_app/callsettings/h323_items.h"
#include "handset_app/callsettings/password_seal.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/section_image.h"
#include "tests/handset_app/eep/eep_fixture.h"
#include "tests/support/spawn.h"

namespace {

class EepWriteTest : public eep_testing::EepFixture {
 protected:
  handset_testing::TempDir work_{"eep-write-run"};
  handset_testing::RunResult Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {EEP_WRITE_BINARY, "--root", plat::fs::Root()});
    return handset_testing::RunProgram(args, work_.path(), input);
  }
  static std::string File(const std::string& name) {
    std::ifstream in(eep_testing::EepPath(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(EepWriteTest, WrittenSettingsAreWhatTheHandsetReads) {
  const auto r = Run({"--call-server", "127.0.0.1,10.0.0.2", "--call-server-port", "1719", "--endpoint",
                      "127.0.0.1", "--extension", "4711", "--password-file", "-", "--sig-enc", "0"},
                     "pa55word\n");
  ASSERT_EQ(r.spawnError, 0);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(File("PROFILE").find("pa55"), std::string::npos);  // enciphered on disk
  BootDirect();
  for (int s : {22, 35, 36})
    EXPECT_EQ(eep::FmmStartStatus(static_cast<uint8_t>(s)), 0) << s;
  uint32_t servers[kH323CallServerCount] = {};
  ASSERT_EQ(read_orvex_h323_db(1, nullptr, servers, nullptr), 1);
  EXPECT_EQ(servers[0], inet_addr("127.0.0.1"));
  EXPECT_EQ(servers[1], inet_addr("10.0.0.2"));
  EXPECT_EQ(servers[2], 0u);
  uint16_t port = 0;
  read_orvex_h323_db(8, nullptr, nullptr, &port);
  EXPECT_EQ(port, 1719);
  uint32_t endpoint = 0;
  read_orvex_h323_db(4, nullptr, &endpoint, nullptr);
  EXPECT_EQ(endpoint, inet_addr("127.0.0.1"));
  char text[14] = {};
  read_orvex_h323_db(6, text, nullptr, nullptr);
  EXPECT_STREQ(text, "4711");
  read_orvex_h323_db(7, text, nullptr, nullptr);
  EXPECT_STREQ(text, "pa55word");
  char entry[17] = {};
  EXPECT_EQ(read_h323_param_str(0, 0, entry), 1);
  EXPECT_STREQ(entry, "0");
  // A second run changes only what it names.
  ASSERT_EQ(Run({"--extension", "100"}).status, 0);
  Reboot();
  read_orvex_h323_db(6, text, nullptr, nullptr);
  EXPECT_STREQ(text, "100");
  read_orvex_h323_db(7, text, nullptr, nullptr);
  EXPECT_STREQ(text, "pa55word");
  read_orvex_h323_db(8, nullptr, nullptr, &port);
  EXPECT_EQ(port, 1719);
}

TEST_F(EepWriteTest, BlockBytesLandInTheirBlock) {
  ASSERT_EQ(Run({"--block", "0x0F01:1=06", "--block", "0F02:0=2030"}).status, 0);
  BootDirect();
  const uint8_t* sound = hfd2_30ReadBlockNameInRamImage(0x0F01);
  const uint8_t* levels = hfd2_30ReadBlockNameInRamImage(0x0F02);
  ASSERT_NE(sound, nullptr);
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(sound[1], 0x06);
  EXPECT_EQ(levels[0], 0x20);
  EXPECT_EQ(levels[1], 0x30);
}

// Block 0 stands for the whole section (here the ciphered SIM-lock one):
// bytes past its header land at their section offset, before the next
// block; the header stays the store's own.
TEST_F(EepWriteTest, BlockZeroBytesLandAtTheirSectionOffset) {
  ASSERT_EQ(Run({"--block", "0x0800:84=A1B2", "--block", "0x0800:483=7E"}).status, 0);
  BootDirect();
  EXPECT_EQ(eep::FmmStartStatus(8), 0);
  const uint8_t* section = hfd2_30ReadBlockNameInRamImage(0x0800);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section[84], 0xA1);
  EXPECT_EQ(section[85], 0xB2);
  EXPECT_EQ(section[483], 0x7E);
  const uint8_t* next = hfd2_30ReadBlockNameInRamImage(0x0801);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next - section, 484);
  EXPECT_NE(next[0], 0x7E);
}

// A profile written offline is sealed as a save on the handset seals it,
// so that the SIM profile process takes it for a valid profile and keeps
// it; the profiles not written keep the factory form (check word, no CRC).
TEST_F(EepWriteTest, AWrittenProfileIsSealedAndTheOthersKeepTheFactoryForm) {
  ASSERT_EQ(Run({"--extension", "4711", "--profile", "0"}).status, 0);
  BootDirect();
  for (uint16_t id = eep::kFirstProfileBlock; id <= eep::kLastProfileBlock; ++id) {
    SCOPED_TRACE(id);
    const uint8_t* block = hfd2_30ReadBlockNameInRamImage(id);
    ASSERT_NE(block, nullptr);
    for (size_t k = 0; k < 3; ++k) {
      const uint8_t* part = block + eep::kProfilePartOffset[k];
      auto be32 = [](const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; };
      EXPECT_EQ(be32(part), eep::kProfileCheckWord) << k;
      const uint32_t crc = be32(part + eep::kProfileCrcAt);
      if (id == eep::kFirstProfileBlock) {
        EXPECT_EQ(crc, hfd_Crc32(part + eep::kProfileStampAt, eep::kProfilePartSize[k] - eep::kProfileStampAt)) << k;
      } else {
        EXPECT_EQ(crc, 0xFFFFFFFFu) << k;
      }
    }
  }
}

TEST_F(EepWriteTest, BadOptionsAreRefusedWithoutWriting) {
  const std::vector<std::vector<std::string>> bad = {
      {"--call-server", "127.0.0.300"}, {"--call-server-port", "65536"}, {"--extension", "12345678901234"},
      {"--sig-enc", "2"},               {"--profile", "3"},              {"--password-file", "/nonexistent"},
      {"--bogus", "1"},                 {"--endpoint"},
      {"--block", "0x0F02:3=0102"},     {"--block", "0x0F01:1=6"},  // past the block, an odd digit
      {"--block", "0x7777:0=00"},       {"--block", "0x0F01=00"},
      {"--block", "0x0800:7=00"},       {"--block", "0x0800:1003=0000"},  // the header, past the section
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(args[0]);
    const auto r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_EQ(Run({"--password-file", "-"}, "twelve-chars\n").status, 1);
  EXPECT_EQ(File("PROFILE"), "");  // nothing written
  const auto help = handset_testing::RunProgram({EEP_WRITE_BINARY, "--help"}, work_.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--call-server"), std::string::npos);
}

}  // namespace
