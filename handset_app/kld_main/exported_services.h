// Services the program exports to the libraries it loads. The libraries
// declare them and bind to them by name; each is defined once in the
// program, by its module.
#pragma once

#include "handset_app/syslog/syslog.h"

// orvex_syslog comes with the system log's header.

extern "C" {

// Registers the console's commands in libmerrow's debug shell
// (shell_commands.cpp); libmerrow's shell task calls it once. 0.
int mCMD_PlatformInit(void);
// Registers WIFI's network commands in the shell (shell_commands.cpp);
// called once before mCMD_PlatformInit. 0.
int mCMD_NetworkInit(void);

}  // extern "C"
