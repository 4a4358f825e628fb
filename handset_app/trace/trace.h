// Module traces of the handset program: the caller-side flags, the print,
// send and receive masks, the trace context of supervisor traces, the
// trace calls and their common output. A trace prints while its flag is
// set (callers test it before they format anything) and the print mask has
// the bit of its trace id. Everything is off at start.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

// Caller-side flags, 0 = off.
extern std::atomic<uint32_t> gv_ui_print_flag;   // tra1_3trace
extern std::atomic<uint32_t> gv_spv_print_flag;  // upv2_0SpvTrace
extern std::atomic<uint32_t> gv_upv_print_flag;  // upv2_1SpvTrace, DumpingBuffer
// Hex dumps in the message trace.
extern std::atomic<uint32_t> gv_trace_msg_detail_flag;
// Read by the battery monitor.
extern std::atomic<uint32_t> gv_bat_print_flag;

// Masks, bit n for trace id n (ids 0 to 63; higher ids are never printed).
extern std::atomic<uint64_t> gv_trace_print_mask;  // module traces
extern std::atomic<uint64_t> gv_trace_tx_mask;     // message trace, by sender
extern std::atomic<uint64_t> gv_trace_rx_mask;     // message trace, by receiver

// Trace context of SPV and UPV traces, set by a caller just before the call.
extern uint16_t v_upv_ModuleId;     // low byte: the trace id
extern const char* a_upv_FileName;  // the caller's source path
extern uint32_t v_upv_LineNumber;

// Directions of RtkTraceFilter.
enum : uint8_t { kTraceSend = 0, kTraceReceive = 1, kTracePrint = 2 };
// Kinds of TraceSink.
enum : uint8_t { kTraceUi = 0, kTraceSpv = 1, kTraceUpv = 2, kTraceOther = 3 };

// 1 when bit `trace_id` of the direction's mask is set, else 0. Another
// direction prints "Invalid Trace filter direction" and gives 0.
int RtkTraceFilter(uint8_t trace_id, uint8_t direction);

// The common output: one line on standard output with the name of the
// trace id's process, when the print mask allows the id. `text` is cut at
// 1000 characters.
void TraceSink(uint8_t trace_id, uint8_t kind, const char* text);

// UI trace (gv_ui_print_flag): "UI >[name]\t : text".
void tra1_3trace(uint8_t trace_id, const char* format, ...) __attribute__((format(printf, 2, 3)));

// SPV trace (gv_spv_print_flag) with the context above:
// "SPV>[name]\t : SPV>file #line text".
void upv2_0SpvTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same with the context given as arguments, for callers on several
// threads that must not share the context variables.
void upv2_0SpvTraceAt(uint8_t trace_id, const char* file, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// UPV trace (gv_upv_print_flag): "UPV>[name]\t : <MMS-n> file #line text"
// for id 42, PCI for 43, MEDIA for 44, WNET for 48, "<n> ..." for the
// others; n counts the lines of its group (file and line from the
// context).
void upv2_1SpvTrace(uint8_t trace_id, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Another trace under gv_upv_print_flag: "    >[name]\t: <0xid> text".
void upv2_1SpvTrace2(uint8_t trace_id, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// When UPV traces are on: a UPV trace of the buffer's address and size
// (never its bytes). The text names the context's file and line as the
// caller left them.
void DumpingBuffer(const void* buffer, uint32_t size);

// The assertion report "ASSERTION failed\n(expression)\n:File:file[line]\n"
// and the message, printed whole on standard output; the caller goes on.
void tra_AssertionFailed(const char* file, uint32_t line, const char* expression,
                         const char* format, ...) __attribute__((format(printf, 4, 5)));

// The process list of the console: the names and ids of processes 0 to 48.
void trace_PrintProcessList();
// The id of process 0 to 48 whose name equals `name` without regard to
// case, or -1.
int trace_ProcessId(const char* name);

// The message trace, as the kernel's send and receive hooks.
void RtkIpcTraceSend(RtkMessage* message, RtkProcessAddress sender, RtkProcessAddress receiver);
void RtkIpcTraceReceive(const RtkReceived* received);
