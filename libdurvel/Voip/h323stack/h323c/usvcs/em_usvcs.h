// The stack's user services (tracing, critical errors, random numbers, time
// of day, memory), its result codes, its trace-line convention and its
// version record.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Result codes ---------------------------------------------------------
//
// Bits 31-30 severity, 29-28 zero, 27-24 facility, 23-16 sub-facility, 15-0
// code. 0 is success; any result of EM_FAILURE_THRESHOLD or above is a
// failure.

inline constexpr uint32_t EM_SEVERITY_SUCCESS = 0;
inline constexpr uint32_t EM_SEVERITY_NOTICE = 1;
inline constexpr uint32_t EM_SEVERITY_WARNING = 2;
inline constexpr uint32_t EM_SEVERITY_ERROR = 3;

inline constexpr uint32_t EM_FACILITY_RTP = 3;
inline constexpr uint32_t EM_FACILITY_H225 = 4;
inline constexpr uint32_t EM_FACILITY_H245 = 5;
inline constexpr uint32_t EM_FACILITY_ASN1 = 8;
inline constexpr uint32_t EM_FACILITY_USVCS = 9;

// Sub-facilities of EM_FACILITY_H225. H.245 entities use 1 to 12 of
// EM_FACILITY_H245; the other facilities use 0.
inline constexpr uint32_t EM_SUBFACILITY_H225_CS = 1;
inline constexpr uint32_t EM_SUBFACILITY_Q931 = 2;
inline constexpr uint32_t EM_SUBFACILITY_RAS = 3;

inline constexpr uint32_t EM_FAILURE_THRESHOLD = 0x40000000;

constexpr uint32_t EmMakeResult(uint32_t severity, uint32_t facility, uint32_t subFacility,
                                uint32_t code) {
  return (severity & 0x3u) << 30 | (facility & 0xFu) << 24 | (subFacility & 0xFFu) << 16 |
         (code & 0xFFFFu);
}
constexpr uint32_t EmResultSeverity(uint32_t result) { return result >> 30; }
constexpr uint32_t EmResultFacility(uint32_t result) { return (result >> 24) & 0xFu; }
constexpr uint32_t EmResultSubFacility(uint32_t result) { return (result >> 16) & 0xFFu; }
constexpr uint32_t EmResultCode(uint32_t result) { return result & 0xFFFFu; }
constexpr bool EmFailed(uint32_t result) { return result >= EM_FAILURE_THRESHOLD; }

constexpr uint32_t EmErrorCode(uint32_t facility, uint32_t subFacility, uint32_t code) {
  return EmMakeResult(EM_SEVERITY_ERROR, facility, subFacility, code);
}

// User services: a null table, or a null output argument.
inline constexpr uint32_t EM_USVCS_E_INVALID_PARAM = EmErrorCode(EM_FACILITY_USVCS, 0, 0x0002);

// Call signalling (state machine and API).
inline constexpr uint32_t EM_H225CS_E_INVALID_PARAM =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, 0x0002);
inline constexpr uint32_t EM_H225CS_E_INVALID_STIMULUS =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, 0x000A);
inline constexpr uint32_t EM_H225CS_E_NO_MESSAGE =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, 0x000B);

// Q.931 message and information-element library.
inline constexpr uint32_t EM_Q931_E_INVALID_PARAM =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_Q931, 0x0002);
inline constexpr uint32_t EM_Q931_E_IE_NOT_ALLOCATABLE =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_Q931, 0x0003);
inline constexpr uint32_t EM_Q931_E_IE_STORAGE_FULL =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_Q931, 0x0004);
inline constexpr uint32_t EM_Q931_E_UNKNOWN_IE =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_Q931, 0x0005);
inline constexpr uint32_t EM_Q931_E_IE_NOT_PRESENT =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_Q931, 0x0007);
inline constexpr uint32_t EM_Q931_E_MALFORMED_MESSAGE =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_Q931, 0x0101);
inline constexpr uint32_t EM_Q931_E_BAD_HEADER =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_Q931, 0x0102);
inline constexpr uint32_t EM_Q931_E_MESSAGE_NOT_SUPPORTED =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_Q931, 0x0103);

// ---- User-services table --------------------------------------------------

// Opaque value that a context's owner sets; handed to FnLog unchanged.
typedef void* EmLogHandle;

// The time record of FnGetSystemTime.
struct EmSystemTime {
  uint32_t seconds;
  uint32_t milliseconds;
};

#define EM_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))

struct EmUserServices {
  // Copied with the table; the stack never calls it.
  void (*FnReserved)();
  void (*FnLog)(uint32_t facility, uint32_t subFacility, uint32_t level, EmLogHandle logHandle,
                const char* file, int line, const char* format, ...) EM_PRINTF_LIKE(7, 8);
  void (*FnLogCriticalMessage)(uint32_t facility, uint32_t subFacility, const char* file, int line,
                               const char* format, ...) EM_PRINTF_LIKE(5, 6);
  uint32_t (*FnGenerateRandom32)();
  int (*FnGetSystemTime)(EmSystemTime* time);
  // Used only by the RTP library; no defaults.
  void* (*FnMalloc)(size_t size);
  void (*FnFree)(void* pointer);
  void* (*FnRealloc)(void* pointer, size_t size);
  void (*FnMemcpy)(void* destination, const void* source, size_t count);
  void (*FnMemset)(void* destination, int value, size_t count);
};

// The library's own copy of the table; empty until EmSetUserServices.
extern const EmUserServices* const emGlobalUserServicesPtr;

// Copies all ten entries of *services, then fills empty entries 3 (random),
// 4 (time) and 2 (critical message) with the defaults below, tracing each.
// 0, or EM_USVCS_E_INVALID_PARAM for a null table (nothing changes). Call it
// while no other thread is inside the stack.
uint32_t EmSetUserServices(const EmUserServices* services);

// Defaults.
uint32_t em_gen_random32();
int em_get_systime(EmSystemTime* time);
void em_critical_message(uint32_t facility, uint32_t subFacility, const char* file, int line,
                         const char* format, ...) EM_PRINTF_LIKE(5, 6);

// ---- Trace lines ----------------------------------------------------------

// Level masks.
inline constexpr uint32_t EM_LOG_ENTRY = 1;          // function entry with its arguments
inline constexpr uint32_t EM_LOG_CALLBACK = 4;       // a user callback is about to be called
inline constexpr uint32_t EM_LOG_CALLBACK_RET = 8;   // a user callback returned
inline constexpr uint32_t EM_LOG_SERVICE = 16;       // H.245 message services
inline constexpr uint32_t EM_LOG_RUNTIME = 32;       // calls into the ASN.1 run-time
inline constexpr uint32_t EM_LOG_ERROR = 64;
inline constexpr uint32_t EM_LOG_PROTOCOL = 128;     // ignored or invalid stimuli and messages
inline constexpr uint32_t EM_LOG_INFO = 256;         // information and progress

// One trace line through FnLog, when it is set; the line is the caller's.
#define EM_TRACE(facility, subFacility, level, logHandle, file, ...)                              \
  do {                                                                                            \
    if (emGlobalUserServicesPtr->FnLog != nullptr)                                                \
      emGlobalUserServicesPtr->FnLog((facility), (subFacility), (level), (logHandle), (file),     \
                                     __LINE__, __VA_ARGS__);                                      \
  } while (0)

// The low 32 bits of an address, for the "0x%x" of the trace lines.
inline unsigned EmTraceAddr(const void* pointer) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

// ---- Version --------------------------------------------------------------

struct S_Version_number {
  uint32_t versionHigh;  // 1.0 as two 16-bit halves
  uint32_t versionLow;   // 7.0
  const char* productLabel;
  const char* versionLabel;
};

// The library's one version record.
extern const S_Version_number S_VersionList[1];

// Stores 1 and the list. 0, or EM_USVCS_E_INVALID_PARAM for a null output.
uint32_t EmGetVersionList(uint32_t* count, const S_Version_number** list);
const S_Version_number* EmGetCurrentVersion();
const char* EmGetCurrentProductLabel();  // "Tandrel C stack"
const char* EmGetCurrentVersionLabel();  // "1.0.7.0"
