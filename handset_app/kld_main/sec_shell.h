// The debug shell's personalisation test aid (sec_shell.cpp).
#pragma once

#include <vector>

#include "libmerrow/shell/cmd_shell.h"

struct SecShellCommand {
  const char* name;
  mCMD_TextFunction entry;
  int arguments;
};
std::vector<SecShellCommand> sec_ShellCommands();
