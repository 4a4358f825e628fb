// Basic kernel types and annotations for driver code.
#pragma once

// Standard headers that use names the annotations below take over
// (__init): they must be read first.
#include <memory>
#include <numeric>

#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;

// Section and address-space annotations: nothing on this board.
#define __user
#define __kernel
#define __iomem
#define __init
#define __exit
#define __initdata
#define __exitdata
#define __devinit
#define __devexit
#define __devinitdata

#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)

#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
#define container_of(ptr, type, member) \
  (reinterpret_cast<type*>(reinterpret_cast<char*>(ptr) - offsetof(type, member)))

// Interrupted system call, to be restarted (never reaches user space as such).
#ifndef ERESTARTSYS
#define ERESTARTSYS 512
#endif
