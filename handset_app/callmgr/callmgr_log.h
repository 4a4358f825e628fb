// The front end's log and its appearance counts, used from every layer of
// the folder.
#pragma once

#include <atomic>
#include <cstdint>

// "trace_dvrx": CallMgr_Log prints.
extern std::atomic<uint32_t> gv_callmgr_trace_dvrx;

void CallMgr_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "PHNNUMOFCA = %d" and "PHNNUMOFFB = %d" over records 0 to 23.
void CallMgr_PrintCounts();
