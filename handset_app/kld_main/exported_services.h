// Services the program exports to the libraries it loads. The libraries
// declare them and bind to them by name; each is defined once in the
// program, by its module.
#pragma once

extern "C" {

// One line to the system log under `ident`, printf-style, when `level` is
// within the threshold of the last syslogd start (handset_app/syslog).
void orvex_syslog(const char* ident, int level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Registers the platform's console commands in libmerrow's debug shell
// (handset_app/console); libmerrow's shell task calls it once. 0.
int mCMD_PlatformInit(void);

}  // extern "C"
