// The system log: the two log functions, which write to the board's syslogd
// under one lock while a message's level is within the threshold of the
// last start, and the syslogd launcher.
#pragma once

#include <cstdint>
#include <string>

extern "C" {

// One line to the system log under `ident`, printf-style, when `level` is
// within the threshold of the last syslogd start; the program exports it.
void orvex_syslog(const char* ident, int level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Logs under the name of process `pid`. For a pid above 48 the text goes
// to standard output instead, after the name and ": ".
void ProcessSyslog(uint8_t pid, int level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Starts syslogd with the local and remote levels and, when `remote_server`
// is given (not null, not empty), forwarding to it. The threshold becomes
// the higher of the two levels. A refused start prints the reason on
// standard error and leaves the threshold as it was.
void SyslogdStart(int local_level, int remote_level, const char* remote_server);
// Stops syslogd; nothing is logged until the next start.
void SyslogdStop(void);
// SyslogdStop, then SyslogdStart.
void SyslogdRestart(int local_level, int remote_level, const char* remote_server);

}  // extern "C"

// The log threshold: -1 while syslogd is stopped, else the highest level
// that is written.
int syslog_Threshold();

// The arguments of the last start that succeeded, for the console's
// restart with a new level. False before the first start.
struct SyslogdSettings {
  int local_level = 0;
  int remote_level = 0;
  std::string remote_server;  // empty: no forwarding
};
bool syslog_LastStart(SyslogdSettings* out);
