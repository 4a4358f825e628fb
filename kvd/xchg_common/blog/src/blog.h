// The module's deferred logger: lines are formatted and time-stamped in
// the caller's thread, queued, and printed in batches by the "blog" thread
// through up to five print callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvd/xchg_common/bos/LinuxKernel/bos.h"

// Severities: one bit each (0 always passes a mask).
#define BLOG_SEV_ALWAYS 0x0000U
#define BLOG_SEV_FATAL 0x0001U
#define BLOG_SEV_ERR 0x0002U
#define BLOG_SEV_WARN 0x0004U
#define BLOG_SEV_INIT 0x0008U
#define BLOG_SEV_FNC 0x0010U
#define BLOG_SEV_INFO 0x0020U
#define BLOG_SEV_USR1 0x0040U
#define BLOG_SEV_USR2 0x0080U
#define BLOG_SEV_USR3 0x0100U
#define BLOG_SEV_USR4 0x0200U
#define BLOG_SEV_USR5 0x0400U
#define BLOG_SEV_USR6 0x0800U
#define BLOG_SEV_USR7 0x1000U
#define BLOG_SEV_USR8 0x2000U
#define BLOG_SEV_ALL 0x3FFFU

// Fields of a printed line.
#define BLOG_FLD_SEVERITY 0x01U
#define BLOG_FLD_FUNCNAME 0x04U
#define BLOG_FLD_MODNAME 0x08U
#define BLOG_FLD_TIMESTAMP 0x10U
#define BLOG_FLD_ALL 0x3FU

#define BLOG_MAX_MODULES 20
// blogSetModule on every registered module.
#define BLOG_ALL_MODULES 21
#define BLOG_MAX_PRINT_CBS 5
// blogEnablePrintCB on every callback.
#define BLOG_ALL_PRINT_CBS 5
#define BLOG_MOD_NAME_LEN 5
// blogSetModule: keep the mask, keep the fields.
#define BLOG_KEEP_SEVERITY (-1)
#define BLOG_KEEP_FIELDS 0xFFFF

// The queue and the string pool.
#define BLOG_MAX_QUEUE 512
#define BLOG_NUM_STRINGS 100
#define BLOG_STRING_SIZE 201
#define BLOG_LINE_MAX 200

typedef unsigned int BLOG_MOD_HANDLE;

typedef struct {
  uint32_t ms;
  uint16_t us;  // within the millisecond
  uint16_t spare;
} BLOG_TIMESTAMP;

typedef int (*BLOG_PRINT_CB)(const char* text, int length);
typedef void (*BLOG_TIMESTAMP_CB)(BLOG_TIMESTAMP* stamp);

int blogDefaultPrintCallback(const char* text, int length);
void blogDefaultTimeStampCallback(BLOG_TIMESTAMP* stamp);

// Null callbacks take the defaults. BOS_TRUE once the print thread runs.
BOS_BOOL blogInit(BLOG_PRINT_CB printCB, BLOG_TIMESTAMP_CB timeCB);
void blogTerm();

// Handle 1 to 20, or 0 when 20 modules exist.
BLOG_MOD_HANDLE blogAddModule(const char* name, uint32_t logSeverity, uint32_t printSeverity, uint8_t fields);
BLOG_MOD_HANDLE blogAddDefaultModule(const char* name);
// Not supported.
void blogRemoveModule(BLOG_MOD_HANDLE handle);
BOS_BOOL blogSetModule(BLOG_MOD_HANDLE handle, int logSeverity, int printSeverity, int fields);
// name: 6 bytes; any output may be null.
BOS_BOOL blogGetModule(BLOG_MOD_HANDLE handle, char* name, uint32_t* logSeverity, uint32_t* printSeverity,
                       uint8_t* fields);
// Handle 0: the RAW module.
void blogEnableAutoEndOfLine(BLOG_MOD_HANDLE handle, BOS_BOOL on);
void blogSetDefaultFields(uint8_t fields);
void blogSetDefaultLogSeverity(uint32_t severity);
void blogSetDefaultPrintSeverity(uint32_t severity);

// Index of the new callback, or 0 when all 5 exist.
int blogAddPrintCB(BLOG_PRINT_CB cb, BOS_BOOL enabled);
BOS_BOOL blogEnablePrintCB(int index, BOS_BOOL on);
void blogClearPrintCB();
void blogClearModules();
BLOG_TIMESTAMP_CB blogSetTimeStampCallback(BLOG_TIMESTAMP_CB cb);

#define BLOG_PRINTF(f, a) __attribute__((format(printf, f, a)))

void blogStrFatalErrFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrErrFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrWarnFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrInitFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrFncFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrInfoFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrAlwaysFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrUsrFunc(BLOG_MOD_HANDLE h, const char* func, uint32_t severity, const char* fmt, ...) BLOG_PRINTF(4, 5);
// Printed without any optional field.
void blogStrFatalErrNoFieldsFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrErrNoFieldsFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrWarnNoFieldsFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrInitNoFieldsFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrFncNoFieldsFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrInfoNoFieldsFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrAlwaysNoFieldsFunc(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) BLOG_PRINTF(3, 4);
void blogStrUsrNoFieldsFunc(BLOG_MOD_HANDLE h, const char* func, uint32_t severity, const char* fmt, ...)
    BLOG_PRINTF(4, 5);
// The RAW module: severity 0, no fields.
void blogStrRawFunc(const char* fmt, ...) BLOG_PRINTF(1, 2);
// Queued unformatted: fmt (a constant) is applied to the arguments when printed.
void blogConstString(BLOG_MOD_HANDLE h, const char* func, uint32_t severity, const char* fmt, uint32_t arg1,
                     uint32_t arg2, uint32_t arg3);

void blogHexBufferFunc(const void* buffer, size_t length);
void blogPrintCBStats();
void blogPrintModules();
// Prints every queued line now (all severities, all fields), then empties
// the queue and the string pool.
void blogPurge();

// Entries dropped from the full queue (oldest first) since blogInit.
unsigned long blogQueueOverflowCount();
// Lines not queued because they came from interrupt context, or from a
// thread being stopped.
unsigned long blogDroppedLineCount();
