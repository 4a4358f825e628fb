// Module traces and their common output. A trace prints while its flag is
// set (callers test it before they format; the trace tests it again) and
// the print mask allows its id. Each line is formatted on the caller's
// stack and written with one call, so lines of different threads never
// mix; flags and masks are read without waiting.
#include "handset_app/trace/trace.h"

#include <strings.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

std::atomic<uint32_t> gv_ui_print_flag{0};
std::atomic<uint32_t> gv_spv_print_flag{0};
std::atomic<uint32_t> gv_upv_print_flag{0};
std::atomic<uint32_t> gv_trace_msg_detail_flag{0};
std::atomic<uint32_t> gv_bat_print_flag{0};

std::atomic<uint64_t> gv_trace_print_mask{0};
std::atomic<uint64_t> gv_trace_tx_mask{0};
std::atomic<uint64_t> gv_trace_rx_mask{0};

uint16_t v_upv_ModuleId = 0;
const char* a_upv_FileName = "";
uint32_t v_upv_LineNumber = 0;

namespace {

constexpr size_t kUiBuffer = 1000;   // UI traces and assertion reports
constexpr size_t kPartBuffer = 500;  // prefix and message of SPV and UPV traces
constexpr uint8_t kSwitchableIds = 64;

// UPV line counters: MMS, PCI, MEDIA, WNET and all other ids.
std::atomic<unsigned long> g_upv_counters[5];

void WriteWhole(FILE* out, const char* line, int n, size_t size) {
  if (n <= 0) return;
  const size_t len = static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
  fwrite(line, 1, len, out);
  fflush(out);
}

bool Printable(uint8_t trace_id) { return RtkTraceFilter(trace_id, kTracePrint) != 0; }

bool On(const std::atomic<uint32_t>& flag) { return flag.load(std::memory_order_relaxed) != 0; }

void SpvLine(uint8_t trace_id, const char* file, uint32_t line, const char* format, va_list args) {
  if (!On(gv_spv_print_flag) || !Printable(trace_id)) return;
  char prefix[kPartBuffer];
  char message[kPartBuffer];
  snprintf(prefix, sizeof prefix, "SPV>%s #%d ", file != nullptr ? file : "",
           static_cast<int>(line));
  vsnprintf(message, sizeof message, format, args);
  char text[2 * kPartBuffer];
  snprintf(text, sizeof text, "%s%s", prefix, message);
  TraceSink(trace_id, kTraceSpv, text);
}

void UpvLine(uint8_t trace_id, const char* file, uint32_t line, const char* format, va_list args) {
  if (!On(gv_upv_print_flag) || !Printable(trace_id)) return;
  const char* group;
  size_t counter;
  switch (trace_id) {
    case PID_MMS:
      group = "MMS-";
      counter = 0;
      break;
    case PID_MMSPCI:
      group = "PCI-";
      counter = 1;
      break;
    case PID_MMSMEDIA:
      group = "MEDIA-";
      counter = 2;
      break;
    case PID_WNET:
      group = "WNET-";
      counter = 3;
      break;
    default:
      group = "";
      counter = 4;
      break;
  }
  const unsigned long n = g_upv_counters[counter].fetch_add(1);
  char prefix[kPartBuffer];
  snprintf(prefix, sizeof prefix, "<%s%lu> %s #%d ", group, n, file != nullptr ? file : "",
           static_cast<int>(line));
  char message[kPartBuffer];
  vsnprintf(message, sizeof message, format, args);
  char text[2 * kPartBuffer];
  snprintf(text, sizeof text, "%s%s", prefix, message);
  TraceSink(trace_id, kTraceUpv, text);
}

void UpvLineAt(uint8_t trace_id, const char* file, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void UpvLineAt(uint8_t trace_id, const char* file, uint32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  UpvLine(trace_id, file, line, format, args);
  va_end(args);
}

}  // namespace

int RtkTraceFilter(uint8_t trace_id, uint8_t direction) {
  const std::atomic<uint64_t>* mask;
  switch (direction) {
    case kTraceSend:
      mask = &gv_trace_tx_mask;
      break;
    case kTraceReceive:
      mask = &gv_trace_rx_mask;
      break;
    case kTracePrint:
      mask = &gv_trace_print_mask;
      break;
    default:
      fputs("Invalid Trace filter direction\n", stdout);
      fflush(stdout);
      return 0;
  }
  if (trace_id >= kSwitchableIds) return 0;
  return (mask->load(std::memory_order_relaxed) >> trace_id & 1) != 0 ? 1 : 0;
}

void TraceSink(uint8_t trace_id, uint8_t kind, const char* text) {
  if (!Printable(trace_id)) return;
  const char* format;
  switch (kind) {
    case kTraceUi:
      format = "UI >[%s]\t : %.1000s\n";
      break;
    case kTraceSpv:
      format = "SPV>[%s]\t : %.1000s\n";
      break;
    case kTraceUpv:
      format = "UPV>[%s]\t : %.1000s\n";
      break;
    default:
      format = "    >[%s]\t: %.1000s\n";
      break;
  }
  char line[kUiBuffer + 64];
  const int n =
      snprintf(line, sizeof line, format, RtkProcessName(trace_id), text != nullptr ? text : "");
  WriteWhole(stdout, line, n, sizeof line);
}

void tra1_3trace(uint8_t trace_id, const char* format, ...) {
  if (!On(gv_ui_print_flag) || !Printable(trace_id)) return;
  char text[kUiBuffer];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  TraceSink(trace_id, kTraceUi, text);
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

void upv2_1SpvTrace(uint8_t trace_id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  UpvLine(trace_id, a_upv_FileName, v_upv_LineNumber, format, args);
  va_end(args);
}

void upv2_1SpvTrace2(uint8_t trace_id, const char* format, ...) {
  if (!On(gv_upv_print_flag) || !Printable(trace_id)) return;
  char prefix[kPartBuffer];
  snprintf(prefix, sizeof prefix, "<0x%x> ", trace_id);
  char message[kPartBuffer];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  char text[2 * kPartBuffer];
  snprintf(text, sizeof text, "%s%s", prefix, message);
  TraceSink(trace_id, kTraceOther, text);
}

void DumpingBuffer(const void* buffer, uint32_t size) {
  if (!On(gv_upv_print_flag)) return;
  const char* file = a_upv_FileName != nullptr ? a_upv_FileName : "";
  const uint32_t line = v_upv_LineNumber;
  char text[kPartBuffer];
  snprintf(text, sizeof text, "UPV_DUMP_BUFFER(%s #%d) - buf=0x%" PRIxPTR ", bufSize=%d", file,
           static_cast<int>(line), reinterpret_cast<uintptr_t>(buffer), static_cast<int>(size));
  UpvLineAt(PID_MMS, "PROT/spv/upv/srce/upv2tra", 378, "%s", text);
}

void tra_AssertionFailed(const char* file, uint32_t line, const char* expression,
                         const char* format, ...) {
  char report[kUiBuffer];
  int n = snprintf(report, sizeof report, "ASSERTION failed\n(%s)\n:File:%s[%lu]\n",
                   expression != nullptr ? expression : "", file != nullptr ? file : "",
                   static_cast<unsigned long>(line));
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof report && format != nullptr) {
    va_list args;
    va_start(args, format);
    const int m = vsnprintf(report + n, sizeof report - static_cast<size_t>(n), format, args);
    va_end(args);
    if (m > 0) n += m;
  }
  WriteWhole(stdout, report, n, sizeof report);
}

void trace_PrintProcessList() {
  char text[64 * kRtkLiveProcessCount + 128];
  size_t used = 0;
  auto add = [&](int n) {
    if (n > 0) used += static_cast<size_t>(n);
    if (used >= sizeof text) used = sizeof text - 1;
  };
  add(snprintf(text, sizeof text, "----------------------------------\nPROCESS_NAME\tINDEX\n"));
  for (uint8_t pid = 0; pid < kRtkLiveProcessCount; ++pid) {
    add(snprintf(text + used, sizeof text - used, " %s \t\t\t[%02x] \n", RtkProcessName(pid), pid));
  }
  add(snprintf(text + used, sizeof text - used, "----------------------------------\n"));
  fwrite(text, 1, used, stdout);
  fflush(stdout);
}

int trace_ProcessId(const char* name) {
  if (name == nullptr) return -1;
  for (uint8_t pid = 0; pid < kRtkLiveProcessCount; ++pid) {
    if (strcasecmp(name, RtkProcessName(pid)) == 0) return pid;
  }
  return -1;
}
