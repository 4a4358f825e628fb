// The program's console commands in libmerrow's debug shell.
#include <type_traits>

#include "handset_app/PROT/spv/wifi/wifi_console.h"
#include "handset_app/console/console.h"
#include "handset_app/kld_main/exported_services.h"
#include "handset_app/kld_main/sec_shell.h"
#include "handset_app/kld_main/sms_shell.h"
#include "libmerrow/shell/cmd_shell.h"

static_assert(std::is_same_v<ConsoleTextEntry, mCMD_TextFunction>);

// The console commands, and those the processes register after the shell
// has started.
extern "C" int mCMD_PlatformInit(void) {
  console_OfferShellCommands([](const ConsoleShellCommand& c) {
    mCMD_Add(c.name.c_str(), reinterpret_cast<void*>(c.entry), eCMD_TextFunction, c.arguments);
  });
  for (const SmsShellCommand& c : sms_ShellCommands()) {
    mCMD_Add(c.name, reinterpret_cast<void*>(c.entry), eCMD_TextFunction, c.arguments);
  }
  for (const SecShellCommand& c : sec_ShellCommands()) {
    mCMD_Add(c.name, reinterpret_cast<void*>(c.entry), eCMD_TextFunction, c.arguments);
  }
  return 0;
}

extern "C" int mCMD_NetworkInit(void) {
  for (const WifiConsoleRow& r : wifi_ConsoleRows()) {
    if (r.variable != nullptr) {
      mCMD_Add(r.name, reinterpret_cast<void*>(r.variable), eCMD_Variable, r.byte ? eCMD_Char : eCMD_Long);
    } else {
      mCMD_Add(r.name, reinterpret_cast<void*>(r.function), eCMD_TextFunction, -1);
    }
  }
  return 0;
}
