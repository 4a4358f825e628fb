// The trace module's console commands: trace flags and masks, the status
// screen, and the dumps of live kernel blocks.
#include "handset_app/trace/trace_commands.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "handset_app/console/console.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "handset_app/trace/trace_dump.h"

namespace {

using Args = std::vector<std::string>;
using console::Append;
using console::Say;

constexpr uint64_t kAllProcesses = ~static_cast<uint64_t>(0);

const char* OnOff(const std::atomic<uint32_t>& flag) { return flag.load() != 0 ? "on" : "off"; }

void Toggle(std::atomic<uint32_t>* flag, const char* name) {
  const bool set = flag->load() == 0;
  flag->store(set ? 1 : 0);
  Say(std::string(name) + (set ? " set\n" : " reset\n"));
}

void UiPrint(const Args&) { Toggle(&gv_ui_print_flag, "ui_print_flag"); }
void SpvPrint(const Args&) { Toggle(&gv_spv_print_flag, "spv_print_flag"); }
void UpvPrint(const Args&) { Toggle(&gv_upv_print_flag, "upv_print_flag"); }
void RtkPrint(const Args&) { Toggle(&gv_rtk_print_flag, "rtk_print_flag"); }
void MsgTraceDetail(const Args&) { Toggle(&gv_trace_msg_detail_flag, "msg_trace_detail_flag"); }
void DispProcess(const Args&) { trace_PrintProcessList(); }

void StatusScreen(const Args&) {
  std::string out;
  Append(&out, "\n");
  Append(&out, "------------------PRINT FLAG STATUS---------------------------\n");
  Append(&out, "RTK_PRINT STATUS\t\t: %s\n", OnOff(gv_rtk_print_flag));
  Append(&out, "UPV_PRINT STATUS\t\t: %s\n", OnOff(gv_upv_print_flag));
  Append(&out, "SPV_PRINT STATUS\t\t: %s\n", OnOff(gv_spv_print_flag));
  Append(&out, "UI_PRINT STATUS\t\t\t: %s\n", OnOff(gv_ui_print_flag));
  Append(&out, "PRINT_MASK_STATUS\t\t: %16" PRIx64 "\n", gv_trace_print_mask.load());
  Append(&out, "--------------------PRINT COMMAND-----------------------------\n");
  Append(&out, "rtkprint/upvprint/spvprint/uiprint/mccprint (toggle)\n");
  Append(&out, "gv_defense_flag/\n");
  Append(&out, "printon {process_name}\t\t: print on specific process\n");
  Append(&out, "printoff {process_name}\t\t: print off specific process\n");
  Append(&out, "printonall\t\t\t: print on all processes\n");
  Append(&out, "printoffall\t\t\t: print off all processes\n");
  Append(&out, "\n");
  Append(&out, "------------------MSG TRACE FLAG STATUS----------------------\n");
  Append(&out, "MSG_TRACE_DETAIL_STATUS\t\t: %s\n", OnOff(gv_trace_msg_detail_flag));
  Append(&out, "TRACE_TX_MASK STATUS\t\t: %16" PRIX64 "\n", gv_trace_tx_mask.load());
  Append(&out, "TRACE_RX_MASK STATUS\t\t: %16" PRIX64 "\n", gv_trace_rx_mask.load());
  Append(&out, "--------------------TRACE COMMAND----------------------------\n");
  Append(&out, "mtraced/dispprocess\n");
  Append(&out, "tracetxon {process_name}\t: trace tx on specific process\n");
  Append(&out, "tracetxoff {process_name}\t: trace tx off specific process\n");
  Append(&out, "tracerxon {process_name}\t: trace rx on specific process\n");
  Append(&out, "tracerxoff {process_name}\t: trace rx off specific process\n");
  Append(&out, "tracetxonall\t\t\t: trace tx on all processes\n");
  Append(&out, "tracetxoffall\t\t\t: trace tx off all processes\n");
  Append(&out, "tracerxonall\t\t\t: trace rx on all processes\n");
  Append(&out, "tracerxoffall\t\t\t: trace rx off all processes\n");
  out.append(79, '-');
  out += '\n';
  Say(out);
}

// A per-process command: without a name nothing; with an unknown name the
// process list; else the process's bit set or cleared.
void ChangeBit(const Args& args, std::atomic<uint64_t>* mask, bool on) {
  if (args.empty()) return;
  const int pid = trace_ProcessId(args[0].c_str());
  if (pid < 0) {
    trace_PrintProcessList();
    return;
  }
  const uint64_t bit = static_cast<uint64_t>(1) << pid;
  if (on) {
    mask->fetch_or(bit);
  } else {
    mask->fetch_and(~bit);
  }
}

void TraceTxOn(const Args& a) { ChangeBit(a, &gv_trace_tx_mask, true); }
void TraceTxOff(const Args& a) { ChangeBit(a, &gv_trace_tx_mask, false); }
void TraceRxOn(const Args& a) { ChangeBit(a, &gv_trace_rx_mask, true); }
void TraceRxOff(const Args& a) { ChangeBit(a, &gv_trace_rx_mask, false); }
void PrintOn(const Args& a) { ChangeBit(a, &gv_trace_print_mask, true); }
void PrintOff(const Args& a) { ChangeBit(a, &gv_trace_print_mask, false); }
void TraceTxOnAll(const Args&) { gv_trace_tx_mask.store(kAllProcesses); }
void TraceTxOffAll(const Args&) { gv_trace_tx_mask.store(0); }
void TraceRxOnAll(const Args&) { gv_trace_rx_mask.store(kAllProcesses); }
void TraceRxOffAll(const Args&) { gv_trace_rx_mask.store(0); }

void PrintAll(uint32_t flag) {
  gv_trace_print_mask.store(flag != 0 ? kAllProcesses : 0);
  gv_ui_print_flag.store(flag);
  gv_spv_print_flag.store(flag);
  gv_upv_print_flag.store(flag);
}
void PrintOnAll(const Args&) { PrintAll(1); }
void PrintOffAll(const Args&) { PrintAll(0); }

// "0x" and hexadecimal digits, or a decimal number.
bool ParseAddress(const std::string& text, uintptr_t* address) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = text.c_str() + (hex ? 2 : 0);
  if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = strtoull(digits, &end, hex ? 16 : 10);
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  *address = static_cast<uintptr_t>(v);
  return true;
}

bool AddressArgument(const char* command, const Args& args, uintptr_t* address) {
  if (args.empty()) {
    Say(std::string(command) + ": an address is expected\n");
    return false;
  }
  if (!ParseAddress(args[0], address)) {
    Say(std::string(command) + ": '" + args[0] + "' is no address\n");
    return false;
  }
  return true;
}

void Refuse(const char* command, uintptr_t address) {
  std::string out;
  Append(&out, "%s: 0x%" PRIxPTR " is no live kernel block\n", command, address);
  Say(out);
}

// 64 bytes from the user part or the hidden header of a live block, and
// never past its end.
void DispMem(const Args& args) {
  uintptr_t address;
  if (!AddressArgument("disp_mem", args, &address)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(address);
  size_t size = 0;
  if (RtkIsLiveBlock(p, &size)) {
    trace_DumpMemory(p, size);
  } else if (address <= UINTPTR_MAX - sizeof(RtkBlockHeader) &&
             RtkIsLiveBlock(p + sizeof(RtkBlockHeader), &size)) {
    trace_DumpMemory(p, sizeof(RtkBlockHeader) + size);
  } else {
    Refuse("disp_mem", address);
  }
}

// The address of a block's hidden header, as a task queue carries it.
void DumpRtkMsg(const Args& args) {
  uintptr_t address;
  if (!AddressArgument("dump_rtkmsg", args, &address)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(address);
  size_t size = 0;
  if (address > UINTPTR_MAX - sizeof(RtkBlockHeader) ||
      !RtkIsLiveBlock(p + sizeof(RtkBlockHeader), &size) || size < sizeof(RtkMessage)) {
    Refuse("dump_rtkmsg", address);
    return;
  }
  trace_DescribeBlock(p);
}

const ConsoleCommand kCommands[] = {
    CONSOLE_COMMAND("uiprint", UiPrint, -1),
    CONSOLE_COMMAND("spvprint", SpvPrint, -1),
    CONSOLE_COMMAND("upvprint", UpvPrint, -1),
    CONSOLE_COMMAND("rtkprint", RtkPrint, -1),
    CONSOLE_COMMAND("mtraced", MsgTraceDetail, -1),
    CONSOLE_COMMAND("dispprocess", DispProcess, -1),
    CONSOLE_COMMAND("traceh", StatusScreen, -1),
    CONSOLE_COMMAND("tracetxon", TraceTxOn, -1),
    CONSOLE_COMMAND("tracetxoff", TraceTxOff, -1),
    CONSOLE_COMMAND("tracetxonall", TraceTxOnAll, -1),
    CONSOLE_COMMAND("tracetxoffall", TraceTxOffAll, -1),
    CONSOLE_COMMAND("tracerxon", TraceRxOn, -1),
    CONSOLE_COMMAND("tracerxoff", TraceRxOff, -1),
    CONSOLE_COMMAND("tracerxonall", TraceRxOnAll, -1),
    CONSOLE_COMMAND("tracerxoffall", TraceRxOffAll, -1),
    CONSOLE_COMMAND("printon", PrintOn, -1),
    CONSOLE_COMMAND("printoff", PrintOff, -1),
    CONSOLE_COMMAND("printonall", PrintOnAll, -1),
    CONSOLE_COMMAND("printoffall", PrintOffAll, -1),
    CONSOLE_COMMAND("disp_mem", DispMem, -1),
    CONSOLE_COMMAND("dump_rtkmsg", DumpRtkMsg, -1),
};

}  // namespace

void trace_AddConsoleCommands() { console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]); }
