// Shared pieces of the call-manager library tests: a private root folder
// per test (working directory <root>/phone), the program services the
// library binds to, and capture of standard output and error.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "libmerrow/foundation/program_services.h"
#include "tests/support/temp_root.h"

namespace merrow_test {

class TempRoot : public handset_testing::TempRoot {
 public:
  TempRoot();
  ~TempRoot();

  // The host path of a handset path.
  std::string Host(const std::string& handset_path) const;

 private:
  std::string old_cwd_;
};

// Everything written to a descriptor (1 or 2) while it lives.
class Capture {
 public:
  explicit Capture(int fd);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  // Stops capturing and returns the text.
  std::string Take();

 private:
  int fd_;
  int saved_ = -1;
  std::string file_;
  bool taken_ = false;
  std::string text_;
};

// Lines the library gave the program's system-log service, and words it
// handed the symbol lookup.
std::vector<std::string> SyslogLines();
void ClearSyslogLines();
// The program's lookup of unknown shell words, recorded.
int RecordLookup(const char* word);
std::vector<std::string> LookedUpWords();
// Calls of the program's mCMD_PlatformInit, and the texts each run of its
// shell entry "platform_texts" was given.
int PlatformInitCalls();
std::vector<std::vector<std::string>> PlatformTextCalls();

// A free loopback port (SOCK_DGRAM or SOCK_STREAM), taken from the system.
int FreePort(int type);

// The program's H.323 parameter items and string tables, as a test store:
// every item empty (0) until set. Text items keep their fixed sizes.
void ResetH323Items();
void SetH323Text(int item, const std::string& text);
void SetH323Value(int item, uint32_t value);  // 16-bit items take the low half
void SetH323ServerList(const std::vector<uint32_t>& network_order);
void SetH323Param(int table, int entry, const std::string& text);  // at most 16 bytes
std::string H323Text(int item);  // up to the first 0
uint32_t H323Value(int item);
// Writes the library made (item numbers, in order).
std::vector<int> H323Writes();
// While held, reads of the items and tables wait, as the program's reads
// wait for the settings' load at start (ResetH323Items releases them).
// AwaitHeldH323Read: true once a read waits (false after a minute).
void HoldH323Reads();
void ReleaseH323Reads();
bool AwaitHeldH323Read();

// The neighbours' test versions: progress events (event, text), restarts
// asked, registered indications, Wi-Fi power-save calls (modes), and the hook and WMM states they
// answer (0 until set).
std::vector<std::pair<int, std::string>> UpdateInds();
int RestartCalls();
// The cause the last restart named (empty when none came).
std::string LastRestartCause();
int RegiIndCalls();
// The last button list handed to the call manager.
std::vector<CallMgr_Button> ButtonList();
std::vector<int> PowerSaveCalls();
void ClearNeighbourCalls();
void SetOffHook(int off_hook);
// The call module's mute flag cal_MuteState reports (0 at start).
void SetCallMuted(int muted);
// Calls of Net0_Disp_Unnamed_Regi so far.
int UnnamedRegis();
void SetWmmState(int wmm);
// The sleep voters' bits the library holds.
uint32_t SleepVotes();

// True when a system-log line (after its "ident: " prefix) is `text`.
inline bool Logged(const std::string& text) {
  for (const std::string& l : SyslogLines()) {
    const size_t at = l.find(": ");
    if (at != std::string::npos && l.substr(at + 2) == text) return true;
  }
  return false;
}
// True when a progress event `event` was sent.
inline bool HasEvent(int event) {
  for (const auto& e : UpdateInds())
    if (e.first == event) return true;
  return false;
}

}  // namespace merrow_test
