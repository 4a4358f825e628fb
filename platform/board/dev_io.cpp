/*
 * Gives the program open, read, poll and related calls under plat_ names, sending those on board
 * devices to Device objects and the rest to the root folder or the host. An open device is an
 * OpenFile kept in DeviceTable, and the descriptor the program holds is one end of its socket
 * pair. A device operation is replaced by an injected fault if one is due, and its result is
 * recorded; negative results become errno and a failure return. plat_poll waits on the host
 * sockets but reports the devices' own event masks.
 */
#include "platform/board/dev_io.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/board/device.h"
#include "platform/board/device_table.h"
#include "platform/fs/root_fs.h"

using plat::board::Clock;
using plat::board::DeviceTable;
using plat::board::Nanos;
using plat::board::Op;
using plat::board::OpenFile;

namespace {

// Mappings handed out by devices: their memory is the device's, so munmap
// only forgets them.
std::mutex g_map_mu;
// Counts the mappings handed out per address; g_map_mu must be held. If a device returns one
// address twice the count is 2, and the second plat_munmap removes the entry.
std::map<void*, int>& DeviceMaps() {
  static auto* m = new std::map<void*, int>();
  return *m;
}

// Real-time slice of a poll that waits on virtual board time.
constexpr int kVirtualSliceMs = 2;

int Fail(long result) {
  errno = static_cast<int>(-result);
  return -1;
}

int OpenDevice(std::shared_ptr<plat::board::Device> dev, int flags) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  auto f = std::make_shared<OpenFile>(dev, flags, sv[0], sv[1]);
  int fault = dev->TakeFault(Op::kOpen, 0);
  long r = fault ? -fault : dev->Open(*f);
  dev->Record(Op::kOpen, 0, 0, r);
  if (r < 0) {
    f.reset();  // closes both ends
    return Fail(r);
  }
  DeviceTable::AddOpen(f);
  DeviceTable::Refresh(*f);
  return sv[0];
}

bool IsDevPath(const std::string& p) { return p.rfind("/dev/", 0) == 0; }

}  // namespace

extern "C" {

int plat_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // O_TMPFILE includes the O_DIRECTORY bit, so all its bits are compared; a plain O_DIRECTORY open
  // would otherwise read a mode argument that was not passed.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  if (path == nullptr) {
    errno = EFAULT;
    return -1;
  }
  std::string p = plat::board::NormalPath(path);
  if (!p.empty() && p[0] == '/') {
    if (auto dev = plat::board::FindDevice(p)) return OpenDevice(std::move(dev), flags);
    if (IsDevPath(p)) {  // never the host's /dev
      errno = ENOENT;
      return -1;
    }
  }
  // Files under the root folder, never through a link out of it.
  return plat::fs::Open(p, flags, mode);
}

int plat_close(int fd) {
  auto f = DeviceTable::TakeOpen(fd);
  if (!f) return ::close(fd);
  // Out of the table, no new call can take the open; a count above one is
  // a call still running in another thread.
  if (f.use_count() > 1) {
    OpenFile::CloseDeferred(std::move(f));
    return 0;
  }
  auto& dev = f->device();
  int fault = dev.TakeFault(Op::kRelease, 0);
  // Whatever the result, the ends are closed and the descriptor is gone, so a caller that gets -1
  // must not close it again. Fail comes after CloseEnds so that closing cannot overwrite errno.
  long r = fault ? -fault : dev.Release(*f);
  dev.Record(Op::kRelease, 0, 0, r);
  DeviceTable::CloseEnds(*f);
  return r < 0 ? Fail(r) : 0;
}

ssize_t plat_read(int fd, void* buf, size_t n) {
  auto f = plat::board::FindOpenFile(fd);
  if (!f) return ::read(fd, buf, n);
  auto& dev = f->device();
  int fault = dev.TakeFault(Op::kRead, 0);
  ssize_t r = fault ? -fault : dev.Read(*f, buf, n);
  dev.Record(Op::kRead, 0, n, r);
  // The read may have changed whether more input waits, so the state behind the descriptor is
  // refreshed before returning.
  DeviceTable::Refresh(*f);
  return r < 0 ? Fail(r) : r;
}

ssize_t plat_write(int fd, const void* buf, size_t n) {
  auto f = plat::board::FindOpenFile(fd);
  if (!f) return ::write(fd, buf, n);
  auto& dev = f->device();
  int fault = dev.TakeFault(Op::kWrite, 0);
  ssize_t r = fault ? -fault : dev.Write(*f, buf, n);
  dev.Record(Op::kWrite, 0, n, r);
  DeviceTable::Refresh(*f);
  return r < 0 ? Fail(r) : r;
}

int plat_ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* argp = va_arg(ap, void*);
  va_end(ap);
  auto f = plat::board::FindOpenFile(fd);
  if (!f) return ::ioctl(fd, request, argp);
  auto& dev = f->device();
  int fault = dev.TakeFault(Op::kIoctl, request);
  // The argument travels as an integer, which leaves it to the device to treat it as an address or
  // a plain number.
  long r = fault ? -fault : dev.Ioctl(*f, request, reinterpret_cast<uintptr_t>(argp));
  dev.Record(Op::kIoctl, request, 0, r);
  DeviceTable::Refresh(*f);
  if (r < 0) return Fail(r);
  // A larger long would be cut to int and could turn negative, which the caller would take for a
  // failure.
  if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

void* plat_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  auto f = fd >= 0 ? plat::board::FindOpenFile(fd) : nullptr;
  if (!f) return ::mmap(addr, length, prot, flags, fd, offset);
  auto& dev = f->device();
  int err = dev.TakeFault(Op::kMmap, 0);
  void* p = nullptr;
  if (err == 0) {
    p = dev.Mmap(*f, length, offset, &err);
    // A device that returns no memory and no reason still has to give the caller an errno.
    if (p == nullptr && err == 0) err = ENODEV;
  }
  dev.Record(Op::kMmap, 0, length, p ? 0 : -err);
  if (p == nullptr) {
    errno = err;
    return MAP_FAILED;
  }
  std::lock_guard<std::mutex> lk(g_map_mu);
  ++DeviceMaps()[p];
  return p;
}

int plat_munmap(void* addr, size_t length) {
  {
    std::lock_guard<std::mutex> lk(g_map_mu);
    auto it = DeviceMaps().find(addr);
    if (it != DeviceMaps().end()) {
      if (--it->second == 0) DeviceMaps().erase(it);
      return 0;
    }
  }
  return ::munmap(addr, length);
}

int plat_poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) {
  if (nfds > 0 && fds == nullptr) {
    errno = EFAULT;
    return -1;
  }
  // These references keep each open alive for the whole wait; a plat_close in another thread then
  // sees a use count above one and defers the release.
  std::vector<std::shared_ptr<OpenFile>> files(nfds);
  std::vector<struct pollfd> sys(fds, fds + nfds);
  bool any_device = false;
  for (nfds_t i = 0; i < nfds; ++i) {
    if (fds[i].fd < 0) continue;
    files[i] = plat::board::FindOpenFile(fds[i].fd);
    if (!files[i]) continue;
    any_device = true;
    auto& dev = files[i]->device();
    if (int fault = dev.TakeFault(Op::kPoll, 0)) {
      dev.Record(Op::kPoll, 0, 0, -fault);
      errno = fault;
      return -1;
    }
    // The socket only carries readability; the device's own mask gives the
    // events reported.
    sys[i].events = (fds[i].events & (POLLIN | POLLPRI | POLLRDNORM)) ? POLLIN : 0;
  }

  const Nanos start = Clock::Now();
  const Nanos deadline =
      timeout_ms < 0 ? std::numeric_limits<Nanos>::max() : start + timeout_ms * plat::board::kMillis;
  const unsigned always = POLLERR | POLLHUP;
  int count = 0;
  for (;;) {
    bool ready_now = false;
    for (nfds_t i = 0; i < nfds; ++i) {
      if (!files[i]) continue;
      DeviceTable::Refresh(*files[i]);
      unsigned m = files[i]->device().Poll(*files[i]);
      if (m & (static_cast<unsigned>(fds[i].events) | always)) ready_now = true;
    }
    int wait_ms;
    bool is_virtual = Clock::IsVirtual();
    if (ready_now || timeout_ms == 0) {
      wait_ms = 0;
    } else if (timeout_ms < 0) {
      wait_ms = is_virtual ? kVirtualSliceMs : -1;
    } else {
      Nanos left = deadline - Clock::Now();
      if (left <= 0) {
        wait_ms = 0;
      } else {
        // Rounded up, so 1500000 ns left waits 2 ms; rounding down would turn the last part of a
        // millisecond into a busy loop of zero waits. The host poll cannot see virtual time move,
        // so there the wait is cut to 2 ms and the clock read again.
        Nanos ms = (left + plat::board::kMillis - 1) / plat::board::kMillis;
        if (is_virtual && ms > kVirtualSliceMs) ms = kVirtualSliceMs;
        wait_ms = ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
      }
    }
    for (auto& p : sys) p.revents = 0;
    // Runs with a zero wait even when a device is ready, so that events on host descriptors land
    // in the same answer.
    int r = ::poll(sys.data(), nfds, wait_ms);
    if (r < 0) return -1;
    count = 0;
    for (nfds_t i = 0; i < nfds; ++i) {
      if (files[i]) {
        unsigned m = files[i]->device().Poll(*files[i]);
        fds[i].revents = static_cast<short>(m & (static_cast<unsigned>(fds[i].events) | always));
      } else {
        fds[i].revents = sys[i].revents;
      }
      if (fds[i].revents) ++count;
    }
    if (count > 0 || timeout_ms == 0) break;
    // Reached when nothing is reportable, for instance after a virtual-time slice or a socket
    // wake-up that the device's mask does not confirm; the loop goes on until the board deadline.
    if (timeout_ms > 0 && Clock::Now() >= deadline) break;
    if (!any_device && !is_virtual) break;  // the host poll waited the whole time
  }
  for (nfds_t i = 0; i < nfds; ++i) {
    if (files[i]) files[i]->device().Record(Op::kPoll, 0, 0, fds[i].revents);
  }
  return count;
}

}  // extern "C"
