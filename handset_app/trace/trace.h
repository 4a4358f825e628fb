// Module traces of the handset program: the caller-side flags, the trace
// context of supervisor traces and the trace calls. Callers test their flag
// before they format anything.
#pragma once

#include <atomic>
#include <cstdint>

// Caller-side flags, 0 = off (all off at start).
extern std::atomic<uint32_t> gv_ui_print_flag;
extern std::atomic<uint32_t> gv_spv_print_flag;
extern std::atomic<uint32_t> gv_upv_print_flag;

// Trace context of SPV traces, set by a caller just before upv2_0SpvTrace.
extern uint16_t v_upv_ModuleId;     // low byte: the trace id
extern const char* a_upv_FileName;  // the caller's source path
extern uint32_t v_upv_LineNumber;

// UI trace: "UI >[...]\t : text".
void tra1_3trace(uint8_t trace_id, const char* format, ...) __attribute__((format(printf, 2, 3)));

// SPV trace with the context above: "SPV>file #line text".
void upv2_0SpvTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same with the context given as arguments, for callers on several
// threads that must not share the context variables.
void upv2_0SpvTraceAt(uint8_t trace_id, const char* file, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
