// The console: commands read from a pipe change the flags and masks and
// answer on standard output; memory commands read only live kernel blocks;
// the syslogd commands start, restart and stop the log. The same commands
// run from libmerrow's debug shell.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/console/console.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/kld_main/exported_services.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/syslog/syslog.h"
#include "handset_app/syslog/syslog_commands.h"
#include "handset_app/trace/trace.h"
#include "handset_app/trace/trace_commands.h"
#include "handset_app/trace/trace_dump.h"
#include "libmerrow/shell/cmd_shell.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "tests/support/temp_root.h"

namespace {

// The hexadecimal masks expected below follow from these ids: process 27 is 8000000 and process 39
// is 8000000000.
constexpr uint8_t kMmi = PID_MMI, kWifi = PID_WIFI;

// The flags and masks are globals that outlive a test, so the fixture clears them both before and
// after each one.
void AllOff() {
  gv_ui_print_flag = 0;
  gv_spv_print_flag = 0;
  gv_upv_print_flag = 0;
  gv_rtk_print_flag = 0;
  gv_trace_msg_detail_flag = 0;
  gv_trace_print_mask = 0;
  gv_trace_tx_mask = 0;
  gv_trace_rx_mask = 0;
}

// The one is widened before the shift because ids go past 31 (wifi is 39). The id has to stay
// below 64.
uint64_t Bit(uint8_t id) { return uint64_t{1} << id; }

std::string Hex(const void* p) {
  char text[32];
  snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

// Gives each test cleared flags, its own root folder and the registered trace and syslogd
// commands. Most tests feed text through Run and compare the whole answer; the others start the
// reader thread or the debug shell.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AllOff();
    ASSERT_TRUE(root_.ok()) << root_.error();
    dir_ = root_.path();
    // The modules whose commands the console offers.
    trace_AddConsoleCommands();
    syslog_AddConsoleCommands();
  }
  void TearDown() override {
    AllOff();
    // A test may leave syslogd started, and a later test would then begin with a log threshold it
    // did not set.
    SyslogdStop();
  }

  // Runs the console on a pipe carrying `input` and returns what it said.
  static std::string Run(const std::string& input) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // Nobody reads yet, so the input has to fit in the pipe's buffer or this write would block.
    EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // With the only write end closed, the console meets the end of input after the last command
    // and console_Run returns.
    close(fds[1]);
    testing::internal::CaptureStdout();
    console_Run(fds[0]);
    close(fds[0]);
    return testing::internal::GetCapturedStdout();
  }

  handset_testing::TempRoot root_{"test_console"};
  std::string dir_;
};

TEST_F(ConsoleTest, TogglesAnswerWithTheirFlag) {
  // The second uiprint undoes the first, so one run shows both the set and the reset answer.
  EXPECT_EQ(Run("uiprint\nspvprint\nupvprint\nuiprint\n"),
            "ui_print_flag set\nspv_print_flag set\nupv_print_flag set\nui_print_flag reset\n");
  EXPECT_EQ(gv_ui_print_flag.load(), 0u);
  EXPECT_EQ(gv_spv_print_flag.load(), 1u);
  EXPECT_EQ(gv_upv_print_flag.load(), 1u);
}

// One command line with the mask it works on, and that mask's value before and after the command.
struct MaskCase {
  const char* line;
  std::atomic<uint64_t>* mask;
  uint64_t before;
  uint64_t after;
};

TEST_F(ConsoleTest, ProcessCommandsSetAndClearTheProcessBit) {
  // The starting values show that a command touches its own bit alone: tracetxoff wifi starts from
  // bits 39 and 0 and leaves 1, and tracerxoff MMI clears bit 27 out of a full mask. The names are
  // given quoted, bare and in differing case, and all are expected to match.
  const MaskCase cases[] = {
      {"tracetxon \"wifi\"", &gv_trace_tx_mask, 0, Bit(kWifi)},
      {"tracetxon WiFi", &gv_trace_tx_mask, 0, Bit(kWifi)},
      {"tracetxoff wifi", &gv_trace_tx_mask, Bit(kWifi) | 1, 1},
      {"tracerxon \"mmi\"", &gv_trace_rx_mask, 0, Bit(kMmi)},
      {"tracerxoff MMI", &gv_trace_rx_mask, ~uint64_t{0}, ~Bit(kMmi)},
      {"printon MMI", &gv_trace_print_mask, 0, Bit(kMmi)},
      {"printoff MMI", &gv_trace_print_mask, Bit(kMmi), 0},
      {"printon HAU", &gv_trace_print_mask, 0, 1},
      {"tracetxon", &gv_trace_tx_mask, 5, 5},  // without a name: nothing
      {"tracetxonall", &gv_trace_tx_mask, 0, ~uint64_t{0}},
      {"tracetxoffall", &gv_trace_tx_mask, ~uint64_t{0}, 0},
      {"tracerxonall", &gv_trace_rx_mask, 0, ~uint64_t{0}},
      {"tracerxoffall", &gv_trace_rx_mask, ~uint64_t{0}, 0},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.line);
    c.mask->store(c.before);
    // A mask command that succeeds prints nothing, and so does one given without a name.
    EXPECT_EQ(Run(std::string(c.line) + "\n"), "");
    EXPECT_EQ(c.mask->load(), c.after);
  }
}

TEST_F(ConsoleTest, AnUnknownProcessNameShowsTheProcessList) {
  // A bit set beforehand shows that a name that is not found leaves the mask as it was, rather
  // than clearing it.
  gv_trace_print_mask = Bit(3);
  const std::string out = Run("printon \"nobody\"\n");
  EXPECT_EQ(gv_trace_print_mask.load(), Bit(3));
  const std::string dashes = "----------------------------------\n";
  // 19 is the length of the heading line: 12 characters, a tab, 5 characters and the newline.
  ASSERT_EQ(out.substr(0, dashes.size() + 19), dashes + "PROCESS_NAME\tINDEX\n");
  EXPECT_NE(out.find(" HAU \t\t\t[00] \n MEL \t\t\t[01] \n"), std::string::npos) << out;
  EXPECT_NE(out.find(" WNET \t\t\t[30] \n" + dashes), std::string::npos) << out;
  EXPECT_EQ(out.find("HCAM"), std::string::npos) << out;  // process 49 is not listed
}

TEST_F(ConsoleTest, PrintAllSwitchesTheMaskAndTheThreeFlags) {
  Run("printonall\n");
  EXPECT_EQ(gv_trace_print_mask.load(), ~uint64_t{0});
  // Each flag is 0 or 1 after its command, so a sum of 3 means that all three are set.
  EXPECT_EQ(gv_ui_print_flag.load() + gv_spv_print_flag.load() + gv_upv_print_flag.load(), 3u);
  testing::internal::CaptureStdout();
  // The trace goes out once both the MMI bit and the flags are on, with the process name looked up
  // from its id.
  tra1_3trace(kMmi, "seen");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "UI >[MMI]\t : seen\n");
  Run("printoffall\n");
  EXPECT_EQ(gv_trace_print_mask.load(), 0u);
  EXPECT_EQ(gv_ui_print_flag.load() + gv_spv_print_flag.load() + gv_upv_print_flag.load(), 0u);
}

TEST_F(ConsoleTest, StatusScreenShowsFlagsAndMasks) {
  gv_upv_print_flag = 1;
  gv_trace_print_mask = Bit(kMmi);
  gv_trace_tx_mask = Bit(kWifi);
  const std::string out = Run("traceh\n");
  // Masks are printed in hexadecimal without a prefix, right-aligned so that they line up: bit 27
  // shows as 8000000 and bit 39 as 8000000000.
  for (const char* part : {"\n------------------PRINT FLAG STATUS---------------------------\n"
                           "RTK_PRINT STATUS\t\t: off\nUPV_PRINT STATUS\t\t: on\n"
                           "SPV_PRINT STATUS\t\t: off\nUI_PRINT STATUS\t\t\t: off\n"
                           "PRINT_MASK_STATUS\t\t:          8000000\n",
                           "MSG_TRACE_DETAIL_STATUS\t\t: off\n"
                           "TRACE_TX_MASK STATUS\t\t:       8000000000\n"
                           "TRACE_RX_MASK STATUS\t\t:                0\n",
                           "tracerxoffall\t\t\t: trace rx off all processes\n"}) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n---\n" << out;
  }
  // The screen closes with a rule of 79 dashes, which with its newline makes the 80 characters
  // compared.
  EXPECT_EQ(out.substr(out.size() - 80), std::string(79, '-') + "\n");
}

TEST_F(ConsoleTest, HiddenFlagsHaveTheirCommands) {
  EXPECT_EQ(Run("rtkprint\nmtraced\n"), "rtk_print_flag set\nmsg_trace_detail_flag set\n");
  EXPECT_EQ(gv_rtk_print_flag.load(), 1u);
  EXPECT_EQ(gv_trace_msg_detail_flag.load(), 1u);
}

TEST_F(ConsoleTest, BadLinesAreRefusedClearly) {
  // Longer than the 511 characters a line may have. It has to give one refusal and be dropped
  // whole, so that its tail is not taken for another command.
  const std::string long_line(600, 'a');
  // The empty line and the line of blanks give no answer at all. The printon with the open quote
  // is refused before it runs, which the mask check at the end confirms.
  EXPECT_EQ(Run("bogus 1 2\n" + long_line + "\nprinton \"MMI\n\n   \nuiprint"),
            "unknown command: bogus\n"
            "the line is too long: at most 511 characters\n"
            "a quote is not closed\n"
            "ui_print_flag set\n");  // the last line needs no newline
  EXPECT_EQ(gv_trace_print_mask.load(), 0u);
}

TEST_F(ConsoleTest, MemoryCommandsReadOnlyLiveKernelBlocks) {
  // 24 bytes are the 8-byte message header and 16 bytes of parameters, which the letters A to P
  // fill exactly.
  void* user = RtkGetMemory(24);
  auto* m = static_cast<RtkMessage*>(user);
  m->tx = RtkAddress(0, PID_SPC);
  m->rx = RtkAddress(0, kMmi);
  m->op = APPI_CALL_DISCONNECT_IND;
  memcpy(RtkParams(m), "ABCDEFGHIJKLMNOP", 16);
  const std::string header = Hex(RtkHeaderOf(user));

  // The same bytes outside the kernel's blocks: refused, nothing read.
  alignas(RtkBlockHeader) uint8_t copy[sizeof(RtkBlockHeader) + 24];
  memcpy(copy, RtkHeaderOf(user), sizeof copy);
  const std::string copy_header = Hex(copy);
  const std::string copy_user = Hex(copy + sizeof(RtkBlockHeader));
  // The two commands name different places in a block: dump_rtkmsg takes the address of its
  // header, disp_mem that of the user part.
  EXPECT_EQ(Run("dump_rtkmsg " + copy_header + "\n"),
            "dump_rtkmsg: " + copy_header + " is no live kernel block\n");
  EXPECT_EQ(Run("disp_mem " + copy_user + "\n"),
            "disp_mem: " + copy_user + " is no live kernel block\n");
  EXPECT_EQ(Run("disp_mem\ndisp_mem 0xZZ\n"),
            "disp_mem: an address is expected\ndisp_mem: '0xZZ' is no address\n");

  EXPECT_EQ(Run("dump_rtkmsg " + header + "\n"),
            "MSG   : APPI_CALL_DISCONNECT_IND(0x2c3b), 0x16 -> 0x1b\n");
  // The user part's address is not what a queue carries.
  EXPECT_NE(Run("dump_rtkmsg " + Hex(user) + "\n").find("is no live kernel block"),
            std::string::npos);

  const std::string dump = Run("disp_mem " + Hex(user) + "\n");
  // The words are stored low byte first: 18 00 is the size 24, 16 00 the sender, 1B 00 the
  // receiver and 3B 2C the operation 0x2C3B. Bytes that cannot be printed show as dots, while 3B
  // and 2C show as ';' and ','.
  EXPECT_NE(dump.find(" 18 00 16 00 1B 00 3B 2C-41 42 43 44 45 46 47 48  |......;,ABCDEFGH|\r\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find(" 49 4A 4B 4C 4D 4E 4F 50-"), std::string::npos) << dump;
  // Bytes past the block's end are left blank.
  EXPECT_NE(dump.find(std::string(24, ' ') + "-" + std::string(24, ' ') + " |" +
                      std::string(16, ' ') + "|\r\n"),
            std::string::npos)
      << dump;
  // disp_mem also accepts the header's address, which dump_rtkmsg needs and which is not the one
  // used for the dump above.
  EXPECT_NE(Run("disp_mem " + header + "\n").find("|................|\r\n"), std::string::npos);

  // Once released, the block is no longer vouched for.
  RtkReleaseMemory(user);
  // The text of the address is still the same, but the block is no longer live, so the lookup has
  // to fail before a byte is read.
  EXPECT_NE(Run("disp_mem " + Hex(user) + "\n").find("is no live kernel block"), std::string::npos);
}

TEST_F(ConsoleTest, SyslogdCommandsStartRestartAndStop) {
  EXPECT_EQ(Run("start_syslogd\n"), "syslogd started, messages up to level 7 are logged\n");
  EXPECT_EQ(syslog_Threshold(), 7);
  // The threshold is the higher of the local and remote levels, here 5. The restart below replaces
  // the local level by 3 and keeps the remote level and server of this start, so the answer still
  // says 5.
  SyslogdStart(2, 5, "127.0.0.1");
  EXPECT_EQ(Run("restart_syslogd 3\n"), "syslogd started, messages up to level 5 are logged\n");
  SyslogdSettings s;
  ASSERT_TRUE(syslog_LastStart(&s));
  EXPECT_EQ(s.local_level, 3);
  EXPECT_EQ(s.remote_level, 5);
  EXPECT_EQ(s.remote_server, "127.0.0.1");
  const std::string refusal = "restart_syslogd: a log level from 0 to 7 is expected\n";
  // A missing, an out-of-range and a non-numeric level get the same refusal, and the running log
  // keeps its threshold of 5.
  EXPECT_EQ(Run("restart_syslogd\nrestart_syslogd 9\nrestart_syslogd x\n"),
            refusal + refusal + refusal);
  EXPECT_EQ(syslog_Threshold(), 5);
  EXPECT_EQ(Run("stop_syslogd\n"), "syslogd stopped\n");
  // -1 stands for a stopped log, since 0 is itself a valid level.
  EXPECT_EQ(syslog_Threshold(), -1);
  EXPECT_FALSE(plat::os::SyslogdRunning());
}

// Missing arguments print as empty text, so the handler can be called with any number of them.
void StoreDump(const std::vector<std::string>& args) {
  printf("store dump %s..%s\n", args.size() > 0 ? args[0].c_str() : "",
         args.size() > 1 ? args[1].c_str() : "");
}

TEST_F(ConsoleTest, ModulesAddTheirCommands) {
  // Asked before the registration, so the later success can come only from console_AddCommand.
  EXPECT_EQ(Run("store_dump 0 36\n"), "unknown command: store_dump\n");
  EXPECT_TRUE(console_AddCommand("store_dump", StoreDump));
  EXPECT_EQ(Run("store_dump 35 40\n"), "store dump 35..40\n");
  // A line is split at blanks, so a name with a blank in it could not be matched. An empty name
  // and a null handler are refused as well.
  EXPECT_FALSE(console_AddCommand("two words", StoreDump));
  EXPECT_FALSE(console_AddCommand("", StoreDump));
  EXPECT_FALSE(console_AddCommand("none", nullptr));
}

TEST_F(ConsoleTest, ReaderThreadOnStandardInputEndsWithTheInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Keeps the real standard input, since the reader thread reads descriptor 0 and the pipe has to
  // take its place for a while.
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
  close(fds[0]);
  testing::internal::CaptureStdout();
  console_Start();
  const std::string input = "uiprint\nprinton wifi\n";
  ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // Descriptor 0 is now the pipe's read end, and closing the write end gives the reader its end of
  // input.
  close(fds[1]);
  // Waits at most about 10 s. The mask is changed by the second command, so once it is nonzero the
  // answer to uiprint has been given too.
  for (int i = 0; i < 10000 && gv_trace_print_mask.load() == 0; ++i) usleep(1000);
  // The reader is stopped before the capture ends and standard input is put back, so it cannot
  // print or read through a descriptor that is being swapped.
  console_Stop();
  const std::string out = testing::internal::GetCapturedStdout();
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(out, "ui_print_flag set\n");
  EXPECT_EQ(gv_trace_print_mask.load(), Bit(kWifi));
}

// One session of the debug shell's unix transport: sends the lines and
// returns what the shell wrote until the session ended.
std::string ShellSession(const std::string& link, const std::string& lines) {
  int fd = -1;
  // The shell thread may not have made its socket yet, so this tries for about a second: 500
  // rounds of 2 ms. A refused connection closes its descriptor and counts as one more failed
  // round.
  for (int i = 0; i < 500 && fd < 0; ++i) {
    struct stat st {};
    // stat follows a symbolic link, so the path may be a link to the socket as well as the socket
    // itself.
    if (stat(link.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      // The address starts zeroed and one byte less than the field is copied, so the path always
      // ends in a zero.
      strncpy(addr.sun_path, link.c_str(), sizeof addr.sun_path - 1);
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
      close(fd);
      fd = -1;
    }
    usleep(2000);
  }
  EXPECT_GE(fd, 0) << "no shell at " << link;
  // An ASSERT cannot be used in a function that returns a value, hence the separate return after
  // the EXPECT.
  if (fd < 0) return "";
  EXPECT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  std::string out;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // Up to 10 s without any output is allowed; after that the test fails instead of hanging on a
    // session that never closes.
    if (poll(&p, 1, 10000) <= 0) {
      ADD_FAILURE() << "the session did not end:\n" << out;
      break;
    }
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    // End of stream is the normal way out: the shell closes its side after the x command.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

TEST_F(ConsoleTest, DebugShellRunsThePlatformCommandsWithTheirTexts) {
  mCMD_Init();
  ASSERT_EQ(mCMD_PlatformInit(), 0);
  std::thread shell([] { mCMD_Task("unix", 0, nullptr); });
  // Each command ends in a carriage return, as a terminal sends it. h lists the functions, and x
  // has to come last because it ends the session that ShellSession waits on.
  const std::string out = ShellSession(plat::fs::Map("/data/debug"),
                                       "tracetxon wifi\r"
                                       "printon 'MMI'\r"
                                       "tracerxon \"nobody\"\r"
                                       "uiprint\r"
                                       "disp_mem 0x10\r"
                                       "restart_syslogd\r"
                                       "h\r"
                                       "x\r");
  // The task outlives a session, so it has to be told to stop before the join, or the join would
  // wait forever.
  mCMD_Stop();
  shell.join();
  EXPECT_EQ(gv_trace_tx_mask.load(), Bit(kWifi));
  EXPECT_EQ(gv_trace_print_mask.load(), Bit(kMmi));
  EXPECT_EQ(gv_trace_rx_mask.load(), 0u);
  EXPECT_EQ(gv_ui_print_flag.load(), 1u);
  // Here the shell itself checks the number of arguments, so restart_syslogd without a level gets
  // the shell's text and not the refusal the console gives.
  for (const char* text : {"PROCESS_NAME\tINDEX\n", "ui_print_flag set\n",
                           "disp_mem: 0x10 is no live kernel block\n",
                           "\nrestart_syslogd() needs 1 arguments.", "\r\nreturn value = 0\r\n",
                           "function tracetxon();\r\n", "function restart_syslogd();\r\n"}) {
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  }
}

// A process registers its commands at its own start, which may come after
// the shell has taken the commands registered so far.
TEST_F(ConsoleTest, DebugShellRunsACommandRegisteredAfterItStarted) {
  mCMD_Init();
  ASSERT_EQ(mCMD_PlatformInit(), 0);
  std::thread shell([] { mCMD_Task("unix", 0, nullptr); });
  const std::string link = plat::fs::Map("/data/debug");
  // A first complete session proves that the shell is already running and does not know the
  // command yet.
  const std::string before = ShellSession(link, "late_dump 1 2\r" "x\r");
  // Static, so the row stays valid for the rest of the process, after this test has returned. The
  // count of -1 lets the command run with the two arguments given below.
  static const ConsoleCommand kLate[] = {CONSOLE_COMMAND("late_dump", StoreDump, -1)};
  EXPECT_TRUE(console_AddCommands(kLate, 1));
  // Offered once: registering the same name again adds no second row.
  EXPECT_TRUE(console_AddCommands(kLate, 1));
  // The same shell task serves this second session, so it has to pick up commands added since it
  // started. The h listing is what the count below goes through.
  const std::string after = ShellSession(link, "late_dump 3 4\r" "h\r" "x\r");
  mCMD_Stop();
  shell.join();
  EXPECT_EQ(before.find("store dump"), std::string::npos) << before;
  EXPECT_NE(after.find("store dump 3..4"), std::string::npos) << after;
  EXPECT_NE(after.find("\r\nreturn value = 0\r\n"), std::string::npos) << after;
  size_t listed = 0;
  // Steps one character past each match to find the next, so a second row for the command would
  // raise the count to 2.
  for (size_t at = after.find("function late_dump();"); at != std::string::npos;
       at = after.find("function late_dump();", at + 1)) {
    ++listed;
  }
  EXPECT_EQ(listed, 1u) << after;
}

TEST_F(ConsoleTest, StopWakesAWaitingReader) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int saved = dup(STDIN_FILENO);
  ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
  close(fds[0]);
  console_Start();
  // The write end stays open until after this call, so the reader cannot have been woken by an end
  // of input.
  console_Stop();  // no input ever comes: the stop alone ends the reader
  close(fds[1]);
  dup2(saved, STDIN_FILENO);
  close(saved);
}

}  // namespace
