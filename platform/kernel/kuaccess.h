// Copies between user and kernel memory. Both live in this process; the
// user side is reached through the host kernel, so that a null, unmapped or
// (for writes) read-only user address is a fault, not a crash.
#pragma once

#include "platform/kernel/ktypes.h"

#define VERIFY_READ 0
#define VERIFY_WRITE 1

// Both return the number of bytes NOT copied: 0, or the bytes from the
// first page that could not be reached to the end. copy_from_user zeroes
// the part it could not read.
unsigned long copy_to_user(void __user* to, const void* from, unsigned long n);
unsigned long copy_from_user(void* to, const void __user* from, unsigned long n);

inline int access_ok(int type, const void __user* addr, unsigned long size) {
  return addr != nullptr || size == 0;
}

namespace plat::kernel::detail {
int UserRead(void* to, const void* from, size_t n);
int UserWrite(void* to, const void* from, size_t n);

template <class T, class P>
int GetUser(T& x, const P* ptr) {
  P v{};
  if (UserRead(&v, ptr, sizeof v) != 0) {
    x = T{};
    return -EFAULT;
  }
  x = static_cast<T>(v);
  return 0;
}

template <class T, class P>
int PutUser(const T& x, P* ptr) {
  P v = static_cast<P>(x);
  return UserWrite(ptr, &v, sizeof v);
}
}  // namespace plat::kernel::detail

// 0, or -EFAULT.
#define get_user(x, ptr) ::plat::kernel::detail::GetUser((x), (ptr))
#define put_user(x, ptr) ::plat::kernel::detail::PutUser((x), (ptr))
#define __get_user(x, ptr) get_user(x, ptr)
#define __put_user(x, ptr) put_user(x, ptr)
