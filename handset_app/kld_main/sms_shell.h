// The debug shell's short-message test aids (sms_shell.cpp).
#pragma once

#include <vector>

#include "libmerrow/shell/cmd_shell.h"

struct SmsShellCommand {
  const char* name;
  mCMD_TextFunction entry;
  int arguments;
};
std::vector<SmsShellCommand> sms_ShellCommands();
