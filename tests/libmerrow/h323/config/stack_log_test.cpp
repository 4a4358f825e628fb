// The stack log: where lines go by type (the file under the root folder,
// standard output, nowhere), secrets replaced by their length, and the
// time services on the board clock.
#include "libmerrow/h323/config/stack_log.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/board/clock.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

// Opens the log with init_log, writes through log_message and asn1_print, and compares the result
// with the exact text expected. Files are named by their path under the root folder and read back
// through the host path that root_ gives. A file is read after close_log, when nothing more is
// written to it. The log's type and file are shared by the whole process, so the fixture closes
// the log and sets the type to none after each test.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

class StackLogTest : public ::testing::Test {
 protected:
  merrow_test::TempRoot root_;
  // Runs before root_ is destroyed, so the log no longer has a file open when the temporary root
  // goes away.
  void TearDown() override {
    close_log();
    init_log(kStackLogNone, nullptr);
  }
};

TEST_F(StackLogTest, LinesGoWhereTheTypeSays) {
  init_log(kStackLogNone, "/data/none.log");
  log_message(4, 0, 64, nullptr, "f.c", 1, "dropped\n");
  EXPECT_FALSE(Exists(root_.Host("/data/none.log")));

  init_log(kStackLogFile, "/data/stack.log");
  // The facility number picks the prefix and the handle is printed after it: 4 with handle 3 gives
  // H225:3:. A null handle prints as 0, and the unknown facility 42 gives a question mark.
  // asn1_print adds no prefix.
  log_message(4, 7, 64, reinterpret_cast<void*>(uintptr_t{3}), "f.c", 1, "call %d\n", 12);
  log_message(8, 0, 64, nullptr, "f.c", 2, "asn1 line\n");
  log_message(42, 0, 64, nullptr, "f.c", 3, "odd facility\n");
  asn1_print(nullptr, "ossEncode: PDU %d %s, %d octets, status 0\n", 3, "RasMessage", 40);
  close_log();
  EXPECT_EQ(Slurp(root_.Host("/data/stack.log")),
            "H225:3:call 12\nASN1:0:asn1 line\n?:0:odd facility\nossEncode: PDU 3 RasMessage, 40 octets, status 0\n");

  // The missing folders are not created. The line is dropped and the call still returns normally.
  init_log(kStackLogFile, "/data/no/such/folder/stack.log");
  log_message(4, 0, 64, nullptr, "f.c", 1, "nowhere\n");
  EXPECT_FALSE(Exists(root_.Host("/data/no")));

  merrow_test::Capture out(1);
  init_log(kStackLogStdout, nullptr);
  log_message(5, 0, 64, nullptr, "f.c", 1, "to stdout\n");
  asn1_print(nullptr, "%s", "print\n");
  EXPECT_EQ(out.Take(), "H245:0:to stdout\nprint\n");
}

TEST_F(StackLogTest, LongLinesAreCut) {
  init_log(kStackLogFile, "/data/long.log");
  // Longer than the line buffer. The message is cut to kStackLogLineSize - 1 characters, and the
  // prefix H225:0: comes on top of that limit.
  const std::string big(6000, 'x');
  log_message(4, 0, 64, nullptr, "f.c", 1, "%s", big.c_str());
  close_log();
  EXPECT_EQ(Slurp(root_.Host("/data/long.log")), "H225:0:" + std::string(kStackLogLineSize - 1, 'x'));
}

TEST_F(StackLogTest, SecretsAreReplacedByTheirLength) {
  // The count covers the value as written, quotes and suffix included: '0A0B0C'H is 9 bytes and
  // "tok" is 5. A comma, a space or a closing brace ends the value and is kept. ClearToken and
  // keyExch stay as they are, because no separator or quoted value follows the word.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"password = abc123", "password = <6 bytes>"},
      {"userPassword: s3cr3t, next", "userPassword: <6 bytes>, next"},
      {"encryptedKey '0A0B0C'H", "encryptedKey <9 bytes>"},
      {"token \"tok\" end", "token <5 bytes> end"},
      {"sessionKey=ab}", "sessionKey=<2 bytes>}"},
      {"ossDecode: PDU 1 ClearToken, 14 octets, status 0", "ossDecode: PDU 1 ClearToken, 14 octets, status 0"},
      {"mode keyExch chosen", "mode keyExch chosen"},
      {"no secrets here", "no secrets here"},
  };
  for (const Case& c : cases) {
    char text[128];
    snprintf(text, sizeof text, "%s", c.in);
    // The text is rewritten in place and can grow: the two characters ab become the nine of <2
    // bytes>. Hence the buffer size is passed along.
    mHAL_RedactSecrets(text, sizeof text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
  init_log(kStackLogFile, "/data/redacted.log");
  // Both ways into the log have to redact, and after the values are formatted in, since the format
  // string alone holds no secret.
  asn1_print(nullptr, "password = %s\n", "hunter22");
  log_message(9, 0, 64, nullptr, "f.c", 1, "key: %s\n", "0123456789");
  close_log();
  const std::string logged = Slurp(root_.Host("/data/redacted.log"));
  EXPECT_EQ(logged.find("hunter"), std::string::npos);
  EXPECT_EQ(logged.find("0123"), std::string::npos);
  EXPECT_EQ(logged, "password = <8 bytes>\nUSVCS:0:key: <10 bytes>\n");
}

TEST_F(StackLogTest, TimeServicesFollowTheBoardClock) {
  // The second time minus the first, in milliseconds: 1 s is 1000, plus 100 - 900, gives 200.
  // Swapping the times gives the same figure negative.
  EXPECT_EQ(diff_time(10, 900, 11, 100), 200);
  EXPECT_EQ(diff_time(11, 100, 10, 900), -200);
  // On the virtual clock time moves by Advance, so the differences below can be checked as exactly
  // 1500.
  plat::board::Clock::SetVirtual(true);
  uint32_t s1 = 0, ms1 = 0, s2 = 0, ms2 = 0;
  get_cur_time(&s1, &ms1);
  const uint32_t t1 = OSGetCurrentTime();
  plat::board::Clock::Advance(1500 * plat::board::kMillis);
  get_cur_time(&s2, &ms2);
  const uint32_t t2 = OSGetCurrentTime();
  plat::board::Clock::SetVirtual(false);
  EXPECT_LT(ms1, 1000u);
  EXPECT_EQ(diff_time(s1, ms1, s2, ms2), 1500);
  EXPECT_EQ(t2 - t1, 1500u);
  EXPECT_GT(s1, 1700000000u);  // the time of day, not board time
}

}  // namespace
