// The stack's log output and the adaptation's time services. The stack's
// log lines (log_message, the log entry of its user services) and the
// ASN.1 run-time's printouts (asn1_print) go to the stack log file or to
// standard output, as the configuration's stack log type says; values of
// passwords, keys and tokens are replaced by their length. Time comes from
// the board: the time of day when first asked, advanced by the board clock
// (so it never jumps back and follows a test's virtual clock).
#pragma once

#include <cstdint>

// Stack log types.
inline constexpr int kStackLogNone = 0;
inline constexpr int kStackLogFile = 1;
inline constexpr int kStackLogStdout = 2;
inline constexpr int kStackLogLineSize = 4100;

// Stores the type; type 1 opens `path` (a handset path, under the root
// folder) for writing, truncated. A path that cannot be opened leaves the
// log silent.
void init_log(int type, const char* path);
// Closes the log file of type 1.
void close_log();

// The stack's log entry: "%s:%d:%s" with the facility's name, the object
// id and the text (cut to 4100 bytes), flushed.
void log_message(uint32_t facility, uint32_t subFacility, uint32_t level, void* objectId, const char* file,
                 int line, const char* format, ...) __attribute__((format(printf, 7, 8)));

// Print routine of the ASN.1 contexts: the text alone; the stream is not
// used.
int asn1_print(void* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Replaces, in place, the values that follow a password, key or token
// name ("name = v", "name: v", "name 'v'H", "name \"v\"") by
// "<N bytes>". The text stays within `size` bytes.
void mHAL_RedactSecrets(char* text, unsigned long size);

// Wall-clock time: whole seconds and the millisecond part.
void get_cur_time(uint32_t* seconds, uint32_t* milliseconds);
// (s2 x 1000 + ms2) - (s1 x 1000 + ms1), 32-bit signed.
int32_t diff_time(uint32_t s1, uint32_t ms1, uint32_t s2, uint32_t ms2);
// Milliseconds since 1970, truncated to 32 bits.
extern "C" uint32_t OSGetCurrentTime(void);
