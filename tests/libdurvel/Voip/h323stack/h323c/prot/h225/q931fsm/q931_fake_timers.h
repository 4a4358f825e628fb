// The application side of the call-signalling tests: timer callbacks that
// record every start and stop and can be told to fail, a trace capture, and
// the library set up once for the test program.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931fsm/em_h225q931.h"

namespace q931fsm_testing {

struct FakeTimers {
  std::vector<std::string> calls;  // "start <id> <duration>", "stop <handle>"
  uint32_t startResult = 0;
  uint32_t stopResult = 0;
  uintptr_t nextHandle = 0x100;
  void* lastArg = nullptr;

  static FakeTimers& Get() {
    static FakeTimers timers;
    return timers;
  }
  void Reset() { *this = FakeTimers(); }

  static uint32_t Start(uint32_t id, void** handle, _EmH225Q931Context*, uint32_t reserved,
                        void* arg, uint32_t duration) {
    FakeTimers& t = Get();
    t.lastArg = arg;
    t.calls.push_back("start " + std::to_string(id) + " " + std::to_string(duration) +
                      (reserved != 0 ? " reserved" : ""));
    if (t.startResult != 0) return t.startResult;
    *handle = reinterpret_cast<void*>(t.nextHandle++);
    return 0;
  }
  static uint32_t Stop(void* handle, void* arg) {
    FakeTimers& t = Get();
    t.lastArg = arg;
    t.calls.push_back("stop " + std::to_string(reinterpret_cast<uintptr_t>(handle)));
    return t.stopResult;
  }
};

// Every trace line of the stack while capturing is on.
struct TraceCapture {
  bool on = false;
  std::vector<std::string> lines;
  std::vector<std::string> critical;

  static TraceCapture& Get() {
    static TraceCapture capture;
    return capture;
  }
  static void Log(uint32_t, uint32_t, uint32_t level, EmLogHandle, const char* file, int,
                  const char* format, ...) EM_PRINTF_LIKE(7, 8) {
    TraceCapture& c = Get();
    if (!c.on) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    c.lines.push_back(std::string(file) + " " + std::to_string(level) + " " + text);
  }
  static void Critical(uint32_t, uint32_t, const char*, int, const char* format, ...)
      EM_PRINTF_LIKE(5, 6) {
    TraceCapture& c = Get();
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    c.critical.push_back(text);
  }
  void Start() {
    lines.clear();
    critical.clear();
    on = true;
  }
  bool Has(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// User services with the capture as log and critical-message entries, the
// call-signalling library with the fake timers, and the ASN.1 layer.
inline void InitLibraryOnce() {
  static const bool done = [] {
    EmUserServices services{};
    services.FnLog = TraceCapture::Log;
    services.FnLogCriticalMessage = TraceCapture::Critical;
    EmSetUserServices(&services);
    EmASN1InitLibrary();
    static const EmH225Q931UserServices timers = {FakeTimers::Start, FakeTimers::Stop};
    return EmH225Q931InitLibrary(&timers) == 0;
  }();
  (void)done;
}

}  // namespace q931fsm_testing
