// The front end's diagnostics: the state dump, the canned transfer
// scenario and their console commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "handset_app/callmgr/callmgr_log.h"

// "trace_cafb": the state dump prints.
extern std::atomic<uint32_t> gv_callmgr_trace_cafb;

// The state dump; 1 when printed, 0 while "trace_cafb" is 0.
int CallMgr_ShowState();
// The dump's text.
std::string CallMgr_StateText();
// The canned incoming call and transfer: frames to queue 1 as if from the
// switch and the digits 5016 as key events, each step after a key read
// from `keys`. The end of that input (or a failed read) ends the
// scenario. The number of steps played.
int cm_simul(int keys);
// The console commands; `sysInit` is the sender of "cm_sysInit".
void CallMgr_AddConsoleCommands(long (*sysInit)());
