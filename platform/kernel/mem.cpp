// Kernel memory and printk.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kernel/kapi.h"

void* kmalloc(size_t size, unsigned int flags) {
  if (size >= PAGE_SIZE) {
    size_t rounded = (size + PAGE_SIZE - 1) & PAGE_MASK;
    if (rounded < size) return nullptr;
    return std::aligned_alloc(PAGE_SIZE, rounded);
  }
  return std::malloc(size == 0 ? 1 : size);
}

void kfree(const void* p) { std::free(const_cast<void*>(p)); }

void* vmalloc(unsigned long size) { return kmalloc(size < PAGE_SIZE ? PAGE_SIZE : size, GFP_KERNEL); }

void vfree(const void* p) { kfree(p); }

int printk(const char* fmt, ...) {
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  std::string text;
  if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else {
    text.resize(static_cast<size_t>(n) + 1);
    va_start(ap, fmt);
    std::vsnprintf(text.data(), text.size(), fmt, ap);
    va_end(ap);
    text.resize(static_cast<size_t>(n));
  }
  size_t skip = 0;
  if (text.size() >= 3 && text[0] == '<' && text[1] >= '0' && text[1] <= '7' && text[2] == '>') skip = 3;
  std::fwrite(text.data() + skip, 1, text.size() - skip, stderr);
  return static_cast<int>(text.size() - skip);
}
