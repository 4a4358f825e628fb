/*
 * Plays the part of the program around the library: the extern "C" services record what the
 * library asks or answer from stored values, and the merrow_test functions set those values and
 * return copies of the records. Records and answers are process-wide and guarded by g_mu, so they
 * outlive a test until something clears them. Reads of H.323 items first pass a gate with its own
 * mutex, which lets a test stall them while the other services keep working. TempRoot and Capture
 * change the process itself, its working directory and a descriptor, and undo that when destroyed.
 */
#include "tests/libmerrow/merrow_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "libmerrow/shell/cmd_shell.h"
#include "platform/fs/root_fs.h"

namespace {

// Never destroyed: the library's detached threads may still log at exit.
std::mutex& g_mu = *new std::mutex;
std::vector<std::string>& g_syslog = *new std::vector<std::string>;
std::vector<std::string> g_words;
int g_platform_inits = 0;
std::vector<std::vector<std::string>> g_platform_texts;

// Copies the arguments, so the record doesn't depend on the shell's buffers after the call. Each
// of the argc entries must be a non-null string.
long PlatformTexts(int argc, const char* const argv[]) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_platform_texts.emplace_back(argv, argv + argc);
  return argc;
}

// The test store of the H.323 parameter items.
struct H323Store {
  // Rows have the size of the largest text item, 128 bytes for item 24; shorter items use the
  // front of their row.
  char text[26][128] = {};
  uint32_t value[26] = {};
  // Item 1 lives here and not in value: reads and writes of it go to this list.
  uint32_t list[30] = {};
  char param[4][10][16] = {};
  // Item numbers of accepted writes only; a refused write leaves no entry.
  std::vector<int> writes;
};
H323Store g_h323;

// Gives the fixed byte count of a text item. 0 means the item is not text, which sends the read
// and write services on to their numeric branches.
int TextSize(int item) {
  switch (item) {
    case 0: return 105;
    case 5: return 18;
    case 6: case 7: return 14;
    case 24: return 128;
    default: return 0;
  }
}
// Items that are neither text nor listed here, such as 8 or 10, are handled as 16-bit values.
bool Is32(int item) { return (item >= 1 && item <= 4) || item == 9 || item == 25; }

// The hold on reads of the items, as the program's wait for the settings'
// load at start.
struct ReadGate {
  std::mutex mu;
  std::condition_variable cv;
  bool held = false;
  int waiting = 0;
};
// Made on first use and never destroyed, so a thread still waiting at exit keeps a live mutex and
// condition.
ReadGate& Gate() {
  static ReadGate* g = new ReadGate;
  return *g;
}
// Announces the reader before it waits, which is what AwaitHeldH323Read looks for. If the gate is
// open, the count goes up and down under one lock, so a watcher never sees a read that isn't
// really stalled.
void AwaitReadGate() {
  ReadGate& g = Gate();
  std::unique_lock<std::mutex> lk(g.mu);
  ++g.waiting;
  g.cv.notify_all();
  g.cv.wait(lk, [&] { return !g.held; });
  --g.waiting;
}

std::vector<std::pair<int, std::string>> g_update_inds;
int g_restarts = 0;
std::string g_restart_cause;
int g_regi_inds = 0;
int g_unnamed_regi = 0;
std::vector<CallMgr_Button> g_buttons;
std::vector<int> g_pm_calls;
int g_off_hook = 0;
int g_call_muted = 0;
int g_wmm = 0;

}  // namespace

// The program's services, as test versions.
extern "C" int read_orvex_h323_db(uint8_t item, char* text, uint32_t* value32, uint16_t* value16) {
  // The item indexes arrays of 26 entries, so the range check comes before the gate and any
  // access.
  if (item >= 26) return 0;
  // Passed before g_mu is taken: a stalled read holding g_mu would block the setters, the log and
  // the other services.
  AwaitReadGate();
  std::lock_guard<std::mutex> lk(g_mu);
  // Item 3 reports success and leaves the caller's outputs untouched.
  if (item == 3) return 1;
  if (const int n = TextSize(item)) {
    // The full fixed size is copied, not just up to the terminator: item 5 fills 18 bytes even for
    // a short text.
    if (text) memcpy(text, g_h323.text[item], static_cast<size_t>(n));
  } else if (item == 1) {
    // The whole list goes out, 30 words or 120 bytes, so value32 must point to an array of that
    // size and not to a single word.
    if (value32) memcpy(value32, g_h323.list, sizeof g_h323.list);
  } else if (Is32(item)) {
    if (value32) *value32 = g_h323.value[item];
  } else if (value16) {
    *value16 = static_cast<uint16_t>(g_h323.value[item]);
  }
  return 1;
}

extern "C" int write_orvex_h323_db(uint8_t item, const char* text, uint32_t value32, uint16_t value16) {
  // These items are refused with -1 before anything is stored or recorded. Writes don't pass the
  // read gate.
  if (item >= 26 || item == 0 || item == 3 || item == 5 || item == 25) return -1;
  std::lock_guard<std::mutex> lk(g_mu);
  if (const int n = TextSize(item)) {
    if (!text) return -1;
    // Reads the item's full size from text, so the caller's buffer must be that long even when the
    // string is shorter.
    memcpy(g_h323.text[item], text, static_cast<size_t>(n));
  } else if (item == 1) {
    // A write of item 1 replaces the first address only; the other 29 words stay.
    g_h323.list[0] = value32;
  } else if (Is32(item)) {
    g_h323.value[item] = value32;
  } else {
    g_h323.value[item] = value16;
  }
  g_h323.writes.push_back(item);
  return 0;
}

extern "C" int read_h323_param_str(uint8_t table, uint8_t entry, char* buffer) {
  if (table >= 4 || entry >= 10 || !buffer) return 0;
  AwaitReadGate();
  std::lock_guard<std::mutex> lk(g_mu);
  // Copies 16 raw bytes and adds no terminator, so a 16-character entry leaves the buffer without
  // one.
  memcpy(buffer, g_h323.param[table][entry], 16);
  return 1;
}

extern "C" void send_update_ind(const char* text, int event) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_update_inds.emplace_back(event, text ? text : "");
}

extern "C" const char* lk_get_text(int text_id) {
  switch (text_id) {
    case 3248: return "Login proceeding...";
    case 3250: return "Extension Error!";
    default: return "";
  }
}

extern "C" void Net0_Do_Restart_Phone(const char* cause) {
  std::lock_guard<std::mutex> lk(g_mu);
  ++g_restarts;
  g_restart_cause = cause != nullptr ? cause : "";
}

extern "C" void CallMgr_ButtonInfoRes(const CallMgr_Button* buttons, int count) {
  std::lock_guard<std::mutex> lk(g_mu);
  // A zero or negative count leaves an empty list.
  g_buttons.assign(buttons, buttons + (count > 0 ? count : 0));
}

extern "C" void Net0_Send_Regi_Ind(void) {
  std::lock_guard<std::mutex> lk(g_mu);
  ++g_regi_inds;
}

extern "C" void Net0_Disp_Unnamed_Regi(void) {
  std::lock_guard<std::mutex> lk(g_mu);
  ++g_unnamed_regi;
}

int merrow_test::UnnamedRegis() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_unnamed_regi;
}

extern "C" int OffHook(void) {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_off_hook;
}

extern "C" int cal_MuteState(void) {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_call_muted;
}

extern "C" int wlc_set_PM(int mode) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_pm_calls.push_back(mode);
  return 0;
}

extern "C" int get_wmm_state(void) {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_wmm;
}

// The sleep vote: the voters' bits.
static std::atomic<uint32_t> g_sleep_votes{0};
// Votes are bits, not counts: forbidding 0x1 twice and then allowing 0x1 once clears it, while
// another voter's 0x4 stays set.
extern "C" void dpw0_1SleepModeForbiden(uint32_t bits) { g_sleep_votes.fetch_or(bits); }
extern "C" void dpw0_2SleepModeAllowed(uint32_t bits) { g_sleep_votes.fetch_and(~bits); }
uint32_t merrow_test::SleepVotes() { return g_sleep_votes.load(); }

extern "C" void orvex_syslog(const char* ident, int level, const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  // Formatted before the lock is taken; text beyond 1023 characters is cut off.
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  std::lock_guard<std::mutex> lk(g_mu);
  g_syslog.push_back(std::string(ident ? ident : "") + "/" + std::to_string(level) + ": " + text);
}

extern "C" int sysClkRateGet(void) { return 1000; }

// The program's network commands: none here.
extern "C" int mCMD_NetworkInit(void) { return 0; }

// The program's platform commands: one text entry that records what it
// is given.
extern "C" int mCMD_PlatformInit(void) {
  {
    // The lock ends before mCMD_Add is called. g_mu is not recursive, so a log line from there
    // would otherwise deadlock in orvex_syslog.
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

// Makes the root's /phone the working directory, so relative paths land in the private tree. A
// constructor can't use ASSERT, hence the explicit return when the root could not be made.
TempRoot::TempRoot() : handset_testing::TempRoot("merrow-test") {
  EXPECT_TRUE(ok()) << error();
  if (!ok()) return;
  char cwd[4096];
  // If the old directory can't be read, old_cwd_ stays empty and the destructor doesn't try to go
  // back.
  if (getcwd(cwd, sizeof cwd) != nullptr) old_cwd_ = cwd;
  EXPECT_EQ(chdir(Host("/phone").c_str()), 0);
}

// The body runs before the base destructor, so the process has left the root by the time the base
// is torn down.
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
  // Text still in the stdio buffers belongs to the old target; unflushed, it would turn up in the
  // capture.
  fflush(nullptr);
  saved_ = dup(fd_);
  dup2(file, fd_);
  // fd_ now refers to the same open file, so this extra descriptor is no longer needed.
  close(file);
}

// Restores the descriptor even when the test never called Take.
Capture::~Capture() { Take(); }

std::string Capture::Take() {
  // A later call returns the stored text; restoring twice would use a descriptor already closed.
  if (taken_) return text_;
  taken_ = true;
  // Must come before the descriptor is restored, or buffered output would go to the real target
  // and be absent from the text.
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
  // sin_port is still 0, so the system picks the port, and getsockname reads it back.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // The port is given up here, so the caller should bind it soon; nothing reserves it.
  close(fd);
  return ntohs(a.sin_port);
}

void ResetH323Items() {
  // Opens the gate first, so a reader stalled by an earlier test can't stay blocked. The reset
  // also empties the list of writes.
  ReleaseH323Reads();
  std::lock_guard<std::mutex> lk(g_mu);
  g_h323 = H323Store{};
}

void HoldH323Reads() {
  std::lock_guard<std::mutex> lk(Gate().mu);
  Gate().held = true;
}

void ReleaseH323Reads() {
  {
    std::lock_guard<std::mutex> lk(Gate().mu);
    Gate().held = false;
  }
  Gate().cv.notify_all();
}

bool AwaitHeldH323Read() {
  ReadGate& g = Gate();
  std::unique_lock<std::mutex> lk(g.mu);
  // The predicate also covers a read that began to wait before this call, so no wake-up is lost.
  return g.cv.wait_for(lk, std::chrono::seconds(60), [&] { return g.waiting > 0; });
}

void SetH323Text(int item, const std::string& text) {
  std::lock_guard<std::mutex> lk(g_mu);
  // Clearing the whole row keeps the tail of a longer earlier text from showing behind a shorter
  // one. The item is not range-checked and must be 0 to 25.
  memset(g_h323.text[item], 0, sizeof g_h323.text[item]);
  memcpy(g_h323.text[item], text.data(), std::min(text.size(), sizeof g_h323.text[item]));
}

void SetH323Value(int item, uint32_t value) {
  std::lock_guard<std::mutex> lk(g_mu);
  // Item 1 is answered from the list, so it is set with SetH323ServerList and not here.
  g_h323.value[item] = value;
}

void SetH323ServerList(const std::vector<uint32_t>& network_order) {
  std::lock_guard<std::mutex> lk(g_mu);
  memset(g_h323.list, 0, sizeof g_h323.list);
  // Addresses after the thirtieth are dropped; unused places stay 0.
  for (size_t i = 0; i < network_order.size() && i < 30; ++i) g_h323.list[i] = network_order[i];
}

void SetH323Param(int table, int entry, const std::string& text) {
  std::lock_guard<std::mutex> lk(g_mu);
  memset(g_h323.param[table][entry], 0, 16);
  memcpy(g_h323.param[table][entry], text.data(), std::min<size_t>(text.size(), 16));
}

std::string H323Text(int item) {
  std::lock_guard<std::mutex> lk(g_mu);
  // A text that fills all 128 bytes has no terminator, so the length is bounded by the row.
  return std::string(g_h323.text[item], strnlen(g_h323.text[item], sizeof g_h323.text[item]));
}

uint32_t H323Value(int item) {
  std::lock_guard<std::mutex> lk(g_mu);
  return item == 1 ? g_h323.list[0] : g_h323.value[item];
}

std::vector<int> H323Writes() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_h323.writes;
}

std::vector<std::pair<int, std::string>> UpdateInds() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_update_inds;
}

int RestartCalls() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_restarts;
}

std::string LastRestartCause() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_restart_cause;
}

std::vector<CallMgr_Button> ButtonList() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_buttons;
}

int RegiIndCalls() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_regi_inds;
}

std::vector<int> PowerSaveCalls() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_pm_calls;
}

// Clears records only. The hook, mute and WMM answers, the sleep votes and the UnnamedRegis count
// keep their values, so a test using that count should compare it with an earlier reading.
void ClearNeighbourCalls() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_update_inds.clear();
  g_restarts = 0;
  g_restart_cause.clear();
  g_regi_inds = 0;
  g_buttons.clear();
  g_pm_calls.clear();
}

void SetOffHook(int off_hook) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_off_hook = off_hook;
}

void SetCallMuted(int muted) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_call_muted = muted;
}

void SetWmmState(int wmm) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_wmm = wmm;
}

}  // namespace merrow_test
