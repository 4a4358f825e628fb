// Kernel memory and the kernel log.
#pragma once

#include "platform/kernel/ktypes.h"

#ifndef PAGE_SHIFT
#define PAGE_SHIFT 12
#endif
#ifndef PAGE_SIZE
#define PAGE_SIZE (1UL << PAGE_SHIFT)
#endif
#ifndef PAGE_MASK
#define PAGE_MASK (~(PAGE_SIZE - 1))
#endif
#define PAGE_ALIGN(addr) (((addr) + PAGE_SIZE - 1) & PAGE_MASK)

// Allocation flags: the board never waits for memory, so both behave alike.
#define GFP_ATOMIC 0x01U
#define GFP_KERNEL 0x02U

// Blocks of PAGE_SIZE bytes or more start on a page boundary (so a driver
// can map them to user space); kfree(NULL) does nothing.
void* kmalloc(size_t size, unsigned int flags);
void kfree(const void* p);
void* vmalloc(unsigned long size);
void vfree(const void* p);

// Log levels, as the leading "<N>" of a message.
#define KERN_EMERG "<0>"
#define KERN_ALERT "<1>"
#define KERN_CRIT "<2>"
#define KERN_ERR "<3>"
#define KERN_WARNING "<4>"
#define KERN_NOTICE "<5>"
#define KERN_INFO "<6>"
#define KERN_DEBUG "<7>"

// Writes the message to stderr without its level prefix; returns the
// number of characters written.
int printk(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
