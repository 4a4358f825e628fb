// User copies that find unmapped or read-only user memory: the copy goes
// through the kernel (process_vm_readv/writev on this process), one iovec
// per user page, so it stops at the first page it cannot reach.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/kernel/internal.h"
#include "platform/kernel/kapi.h"

namespace plat::kernel::detail {
namespace {

constexpr size_t kPagesPerCall = 64;

// Bytes copied between the user range and local memory, up to the first
// fault.
size_t Copy(void* local, void* user, size_t n, bool to_user) {
  if (user == nullptr) return 0;
  size_t done = 0;
  const pid_t self = getpid();
  while (done < n) {
    iovec remote[kPagesPerCall];
    size_t count = 0;
    size_t batch = 0;
    while (count < kPagesPerCall && done + batch < n) {
      uintptr_t at = reinterpret_cast<uintptr_t>(user) + done + batch;
      size_t in_page = PAGE_SIZE - (at & (PAGE_SIZE - 1));
      size_t len = std::min(in_page, n - done - batch);
      remote[count++] = iovec{reinterpret_cast<void*>(at), len};
      batch += len;
    }
    iovec mine{static_cast<char*>(local) + done, batch};
    ssize_t got = to_user ? process_vm_writev(self, &mine, 1, remote, count, 0)
                          : process_vm_readv(self, &mine, 1, remote, count, 0);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
    if (static_cast<size_t>(got) < batch) break;
  }
  return done;
}

}  // namespace

size_t CopyFromUserPartial(void* to, const void* from, size_t n) {
  if (n == 0) return 0;
  return n - Copy(to, const_cast<void*>(from), n, false);
}

size_t CopyToUserPartial(void* to, const void* from, size_t n) {
  if (n == 0) return 0;
  return n - Copy(const_cast<void*>(from), to, n, true);
}

int UserRead(void* to, const void* from, size_t n) { return CopyFromUserPartial(to, from, n) == 0 ? 0 : -EFAULT; }

int UserWrite(void* to, const void* from, size_t n) { return CopyToUserPartial(to, from, n) == 0 ? 0 : -EFAULT; }

}  // namespace plat::kernel::detail

unsigned long copy_to_user(void __user* to, const void* from, unsigned long n) {
  return plat::kernel::detail::CopyToUserPartial(to, from, n);
}

unsigned long copy_from_user(void* to, const void __user* from, unsigned long n) {
  unsigned long left = plat::kernel::detail::CopyFromUserPartial(to, from, n);
  // As the kernel does: the part that could not be read is zeroed.
  if (left != 0) std::memset(static_cast<char*>(to) + (n - left), 0, left);
  return left;
}
