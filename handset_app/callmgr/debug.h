// The front end's diagnostics: its log, the state dump, the appearance
// counts, the canned transfer scenario and their console commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// "trace_dvrx": CallMgr_Log prints; "trace_cafb": the state dump prints.
extern std::atomic<uint32_t> gv_callmgr_trace_dvrx;
extern std::atomic<uint32_t> gv_callmgr_trace_cafb;

void CallMgr_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The state dump; 1 when printed, 0 while "trace_cafb" is 0.
int CallMgr_ShowState();
// The dump's text.
std::string CallMgr_StateText();
// "PHNNUMOFCA = %d" and "PHNNUMOFFB = %d" over records 0 to 23.
void CallMgr_PrintCounts();
// The canned incoming call and transfer: frames to queue 1 as if from the
// switch and the digits 5016 as key events, each step after a key read
// from `keys`. The end of that input (or a failed read) ends the
// scenario. The number of steps played.
int cm_simul(int keys);
// The console commands; `sysInit` is the sender of "cm_sysInit".
void CallMgr_AddConsoleCommands(long (*sysInit)());
