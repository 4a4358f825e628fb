// Least forms of the module traces: the flags, the context and lines on
// standard output, each written whole. The trace module (process names,
// print mask, console commands) replaces this file.
#include <cstdarg>
#include <cstdio>

#include "handset_app/trace/trace.h"

std::atomic<uint32_t> gv_ui_print_flag{0};
std::atomic<uint32_t> gv_spv_print_flag{0};
std::atomic<uint32_t> gv_upv_print_flag{0};

uint16_t v_upv_ModuleId = 0;
const char* a_upv_FileName = "";
uint32_t v_upv_LineNumber = 0;

namespace {

constexpr size_t kTraceBuffer = 500;

void WriteLine(const char* kind, uint8_t trace_id, const char* prefix, const char* format,
               va_list args) {
  char message[kTraceBuffer];
  vsnprintf(message, sizeof message, format, args);
  char line[2 * kTraceBuffer + 32];
  const int n = snprintf(line, sizeof line, "%s>[%u]\t : %s%s\n", kind, trace_id, prefix, message);
  if (n <= 0) return;
  const size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  fwrite(line, 1, len, stdout);
  fflush(stdout);
}

void SpvLine(uint8_t trace_id, const char* file, uint32_t line, const char* format,
             va_list args) {
  char prefix[kTraceBuffer];
  snprintf(prefix, sizeof prefix, "SPV>%s #%d ", file != nullptr ? file : "",
           static_cast<int>(line));
  WriteLine("SPV", trace_id, prefix, format, args);
}

}  // namespace

void tra1_3trace(uint8_t trace_id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine("UI ", trace_id, "", format, args);
  va_end(args);
}

void upv2_0SpvTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SpvLine(static_cast<uint8_t>(v_upv_ModuleId & 0xFF), a_upv_FileName, v_upv_LineNumber, format,
          args);
  va_end(args);
}

void upv2_0SpvTraceAt(uint8_t trace_id, const char* file, uint32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  SpvLine(trace_id, file, line, format, args);
  va_end(args);
}
