// Dumps for the console: a range of a settings section, 64 bytes of a
// kernel block, and the one-line description of a kernel block. Memory is
// read only at addresses the kernel vouches for, and the contents of
// secret settings blocks are never printed.
#pragma once

#include "handset_app/rtk/rtk.h"

#include <cstddef>
#include <cstdint>

// True for the settings blocks that hold a password or a key: their dumps
// show the length only.
bool trace_IsSecretBlock(const char* block_name);

// The hexadecimal dump of a range of a settings section on standard
// output: a header with the name, offset and length, then 16 bytes a line.
// A secret block's bytes are replaced by a line with their count.
void trace_DumpRange(const char* name, uint32_t offset, const uint8_t* data, uint32_t length);

// The memory dump of the console ("disp_mem"): 4 lines of 16 bytes from
// `address`, of which `readable` bytes may be read (the rest is left
// blank).
void trace_DumpMemory(const void* address, size_t readable);

// The description of a block as a task queue carries it ("dump_rtkmsg"):
// `header` is its hidden header or a timer record; the caller has checked
// that the 16-byte header and, for a message, the 8-byte message header
// behind it can be read.
void trace_DescribeBlock(const void* header);

// Which addresses may be read is the kernel's answer: RtkIsLiveBlock (rtk.h).
