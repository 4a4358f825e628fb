// The system log's console commands: start, stop and restart syslogd.
#include "handset_app/syslog/syslog_commands.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "handset_app/console/console.h"
#include "handset_app/syslog/syslog.h"

namespace {

using Args = std::vector<std::string>;
using console::Append;
using console::Say;

constexpr int kDefaultLogLevel = 7;  // a first start from the console logs everything

bool ParseLevel(const std::string& text, int* level) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '7') return false;
  *level = text[0] - '0';
  return true;
}

void SayStarted() {
  const int threshold = syslog_Threshold();
  if (threshold < 0) return;  // the refusal is already told
  std::string out;
  Append(&out, "syslogd started, messages up to level %d are logged\n", threshold);
  Say(out);
}

// With the levels and server of the last start, or at first everything
// logged locally.
void StartSyslogd(const Args&) {
  SyslogdSettings s;
  if (!syslog_LastStart(&s)) s.local_level = kDefaultLogLevel;
  SyslogdStart(s.local_level, s.remote_level,
               s.remote_server.empty() ? nullptr : s.remote_server.c_str());
  SayStarted();
}

void StopSyslogd(const Args&) {
  SyslogdStop();
  Say("syslogd stopped\n");
}

// A new local level; the remote level and server stay.
void RestartSyslogd(const Args& args) {
  int level;
  if (args.empty() || !ParseLevel(args[0], &level)) {
    Say("restart_syslogd: a log level from 0 to 7 is expected\n");
    return;
  }
  SyslogdSettings s;
  syslog_LastStart(&s);
  SyslogdRestart(level, s.remote_level,
                 s.remote_server.empty() ? nullptr : s.remote_server.c_str());
  SayStarted();
}

const ConsoleCommand kCommands[] = {
    CONSOLE_COMMAND("start_syslogd", StartSyslogd, -1),
    CONSOLE_COMMAND("stop_syslogd", StopSyslogd, -1),
    CONSOLE_COMMAND("restart_syslogd", RestartSyslogd, 1),
};

}  // namespace

void syslog_AddConsoleCommands() { console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]); }
