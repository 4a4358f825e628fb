// State shared by the shell's table and its sessions.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>

#include "libmerrow/shell/cmd_shell.h"
#include "platform/output/relay.h"

namespace merrow_shell {

struct Row {
  char name[eCMD_NameSize];
  void* target;
  int kind;
  int argument;
  int level_mask;
};

struct User {
  char id[eCMD_UserField];
  char password[eCMD_UserField];
  int level;
};

struct Session {
  int level = 0;
  char prompt[eCMD_PromptSize] = "Command> ";
  char line[eCMD_LineSize] = {};
  char argv[eCMD_MaxArgs][eCMD_ArgSize] = {};
  int quoted[eCMD_MaxArgs] = {};
  int argc = 0;
  int fd = -1;             // the session's descriptor
  FILE* out = nullptr;     // its write stream
  bool console = false;
  bool network = false;
  int timeout = 60;        // idle time-out in seconds
  bool timeout_on = true;
  bool line_end = false;   // the last line ended with a carriage return
  mCMD_SessionEnd on_end = nullptr;
  // Bytes received and not yet read.
  unsigned char in[eCMD_LineSize] = {};
  int in_len = 0;
  int in_pos = 0;
  bool udp_peer = false;   // the UDP transport answers its first sender
};

struct Shell {
  std::mutex mu;  // the table and the accounts
  Row rows[eCMD_MaxSymbol] = {};
  int count = 0;
  User users[eCMD_MaxUsers] = {};
  Session session;
  std::atomic<int> sigpipe{0};
  std::atomic<int> session_fd{-1};  // for the broken-pipe handler
  std::atomic<bool> stop{false};
  std::atomic<mCMD_Lookup> lookup{nullptr};  // the program's lookup of unknown words
  int wake[2] = {-1, -1};           // written by mCMD_Stop
  // A session's standard output and error: the client's reading pace
  // never holds up a writer.
  plat::output::Relay output;
};

Shell& S();

// The write stream of the session (standard output before one opens).
FILE* Out();
void Print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Constant-time compare of two texts of at most 63 characters.
bool SecretEquals(const char* a, const char* b);
// The read end of the stop pipe (made on first use).
int WakeFd();
// True once mCMD_Stop was called (until ClearStop).
bool StopRequested();
void ClearStop();

}  // namespace merrow_shell
