// Services of the program that loads this library. They are defined by the
// program (and by test programs), never here; the library binds to them by
// name when it is loaded.
#pragma once

extern "C" {

// One line to the system log under `ident`, printf-style.
void orvex_syslog(const char* ident, int level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Clock ticks per second of the program: 1000.
int sysClkRateGet(void);

// Registers the program's platform commands (traces, dumps, syslogd) in
// the debug shell; called once by the shell's task before the first
// session. 0.
int mCMD_PlatformInit(void);

}  // extern "C"
