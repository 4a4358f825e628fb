#include "tests/libmerrow/merrow_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "libmerrow/shell/cmd_shell.h"
#include "platform/fs/root_fs.h"

namespace {

std::mutex g_mu;
std::vector<std::string> g_syslog;
std::vector<std::string> g_words;
int g_platform_inits = 0;
std::vector<std::vector<std::string>> g_platform_texts;

long PlatformTexts(int argc, const char* const argv[]) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_platform_texts.emplace_back(argv, argv + argc);
  return argc;
}

}  // namespace

// The program's services, as test versions.
extern "C" void orvex_syslog(const char* ident, int level, const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  std::lock_guard<std::mutex> lk(g_mu);
  g_syslog.push_back(std::string(ident ? ident : "") + "/" + std::to_string(level) + ": " + text);
}

extern "C" int sysClkRateGet(void) { return 1000; }

// The program's platform commands: one text entry that records what it
// is given.
extern "C" int mCMD_PlatformInit(void) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    ++g_platform_inits;
  }
  return mCMD_Add("platform_texts", reinterpret_cast<void*>(&PlatformTexts), eCMD_TextFunction, -1);
}

namespace merrow_test {

int RecordLookup(const char* word) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_words.emplace_back(word ? word : "");
  return -1;
}

TempRoot::TempRoot() : handset_testing::TempRoot("merrow-test") {
  EXPECT_TRUE(ok()) << error();
  if (!ok()) return;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) old_cwd_ = cwd;
  EXPECT_EQ(chdir(Host("/phone").c_str()), 0);
}

TempRoot::~TempRoot() {
  if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) {
    ADD_FAILURE() << "cannot return to " << old_cwd_;
  }
}

std::string TempRoot::Host(const std::string& handset_path) const {
  return plat::fs::Map(handset_path);
}

Capture::Capture(int fd) : fd_(fd) {
  char tmpl[] = "/tmp/merrow-capture-XXXXXX";
  const int file = mkstemp(tmpl);
  EXPECT_GE(file, 0);
  file_ = tmpl;
  fflush(nullptr);
  saved_ = dup(fd_);
  dup2(file, fd_);
  close(file);
}

Capture::~Capture() { Take(); }

std::string Capture::Take() {
  if (taken_) return text_;
  taken_ = true;
  fflush(nullptr);
  dup2(saved_, fd_);
  close(saved_);
  std::ifstream in(file_);
  std::stringstream ss;
  ss << in.rdbuf();
  text_ = ss.str();
  unlink(file_.c_str());
  return text_;
}

std::vector<std::string> SyslogLines() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_syslog;
}

void ClearSyslogLines() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_syslog.clear();
}

std::vector<std::string> LookedUpWords() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_words;
}

int PlatformInitCalls() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_platform_inits;
}

std::vector<std::vector<std::string>> PlatformTextCalls() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_platform_texts;
}

// A free loopback port (UDP or TCP), taken from the system.
int FreePort(int type) {
  const int fd = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

}  // namespace merrow_test
