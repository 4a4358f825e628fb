#include "handset_app/MMI/look/srce/lk1disp_debug.h"

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/lk_editdisp.h"
#include "handset_app/console/console.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

bool lk1_SendStartScriptRequest(const char* name) {
  const size_t n = name != nullptr ? std::strlen(name) : 0;
  if (n == 0 || n > kLkDebugScriptNameMax) return false;
  void* block = RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + n + 1));
  if (block == nullptr) return false;
  std::memcpy(RtkParams(static_cast<RtkMessage*>(block)), name, n + 1);
  const int sent =
      Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_MMI), MMI_DEBUG_START_SCRIPT_IND, block);
  if (sent != RtkOk) {
    // No task hosts the MMI yet: the block is still ours.
    RtkReleaseMemory(block);
    return false;
  }
  return true;
}

namespace {
void CmdStartScript(const std::vector<std::string>& args) {
  if (args.size() != 1 || !lk1_SendStartScriptRequest(args[0].c_str())) console::Say("usage: mccstart NAME (the MMI must be running)");
}
void CmdCursorHold(const std::vector<std::string>& args) {
  if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) {
    console::Say("usage: cursorhold on|off");
    return;
  }
  lk_HoldCursorBlink(args[0] == "on");
}
}  // namespace

void lk1_AddConsoleCommands() {
  static const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("mccstart", CmdStartScript, 1),
                                             CONSOLE_COMMAND("cursorhold", CmdCursorHold, 1)};
  console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]);
}
