// Indented function-entry and exit traces on standard error, shared by all
// threads, and the hex dumps of the queue trace.
#pragma once

extern "C" {

void mDBG_FuncBegin(const char* name);
void mDBG_FuncEnd(const char* name);
void mDBG_FuncDebug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void mDBG_FuncInit(void);

// Hex dump on standard output: rows of `columns` bytes (0: 16); a non-zero
// `size_override` replaces `size`.
int dump(const void* data, int size, int columns, int size_override);
int dump2(const void* data, int size);
int dump3(const char* title, const void* data, int size);

}  // extern "C"
