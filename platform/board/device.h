// The board's device framework. A device is an object registered under its
// node name ("/dev/lcd", "/dev/kvd0", "/proc/sys/kvd/stats", ...). Opening it
// through the wrappers of dev_io.h gives a real file descriptor (one end of
// a socket pair), so select and poll work unchanged; the wrappers route each
// call to the device's operations in-process.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/board/clock.h"

namespace plat::board {

class Device;

// One open of a device.
class OpenFile {
 public:
  OpenFile(std::shared_ptr<Device> dev, int flags, int app_fd, int dev_fd);
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  Device& device() const { return *dev_; }
  int flags() const { return flags_; }
  int fd() const { return app_fd_; }

  // Per-open data of the driver.
  void* priv = nullptr;

  // Asks the framework to re-read the device's Poll() mask for this open
  // and to make the descriptor readable (or not) to select and poll.
  // Safe from any thread, including the board's timer thread. Poll() runs
  // in the caller's thread, so do not call it holding a lock Poll() takes.
  void NotifyReadiness();

  // Closes an open that another thread is still inside: the device's
  // release runs when that call returns and the last reference goes, as a
  // kernel releases a file at its last put.
  static void CloseDeferred(std::shared_ptr<OpenFile> f);

 private:
  friend class DeviceTable;
  void ReleaseNow();
  bool release_due_ = false;
  std::shared_ptr<Device> dev_;
  int flags_;
  int app_fd_;
  int dev_fd_;
  std::mutex token_mu_;
  bool token_ = false;
  bool closed_ = false;
  // One thread re-reads Poll() at a time; others leave a request.
  std::atomic<bool> refresh_wanted_{false};
  std::atomic<bool> refreshing_{false};
};

enum class Op { kOpen, kRelease, kRead, kWrite, kIoctl, kMmap, kPoll };
const char* OpName(Op op);

struct CallRecord {
  Op op;
  unsigned long request;  // ioctl number; 0 for other calls
  size_t size;            // bytes asked for (read, write, mmap)
  long result;            // 0 or more, or -errno
  Nanos when;
};

class Device : public std::enable_shared_from_this<Device> {
 public:
  explicit Device(std::string node) : node_(std::move(node)) {}
  virtual ~Device() = default;

  const std::string& node() const { return node_; }

  // Operations return 0 or a count on success, -errno on failure.
  virtual int Open(OpenFile& f) { return 0; }
  virtual int Release(OpenFile& f) { return 0; }
  virtual ssize_t Read(OpenFile& f, void* buf, size_t n) { return -EINVAL; }
  virtual ssize_t Write(OpenFile& f, const void* buf, size_t n) { return -EINVAL; }
  virtual long Ioctl(OpenFile& f, unsigned long request, uintptr_t arg) { return -ENOTTY; }
  virtual void* Mmap(OpenFile& f, size_t length, off_t offset, int* err) {
    *err = ENODEV;
    return nullptr;
  }
  // The current readiness of this open: POLLIN, POLLOUT, POLLPRI...
  virtual unsigned Poll(OpenFile& f) { return POLLOUT; }

  // ---- call log and fault injection (used by the framework and tests) ----
  static constexpr size_t kMaxCalls = 4096;  // the log keeps the last ones
  void SetLogging(bool on);
  std::vector<CallRecord> Calls() const;
  void ClearCalls();
  // The next `count` calls of `op` (with `request`, for ioctls; 0 matches
  // any) fail with -err before they reach the device.
  void InjectFault(Op op, unsigned long request, int err, int count = 1);
  void ClearFaults();

  // Framework use.
  int TakeFault(Op op, unsigned long request);
  void Record(Op op, unsigned long request, size_t size, long result);

 private:
  struct Fault {
    Op op;
    unsigned long request;
    int err;
    int count;
  };
  std::string node_;
  mutable std::mutex mu_;
  bool logging_ = true;
  std::vector<CallRecord> calls_;  // ring of the last kMaxCalls records
  size_t calls_next_ = 0;
  std::vector<Fault> faults_;
};

// The registry of device nodes.
bool RegisterDevice(std::shared_ptr<Device> dev);   // false if the node is taken
bool UnregisterDevice(const std::string& node);      // open files stay valid
std::shared_ptr<Device> FindDevice(const std::string& node);
std::vector<std::string> DeviceNodes();

// The open file behind a descriptor from plat_open, or null.
std::shared_ptr<OpenFile> FindOpenFile(int fd);

// Plain copies between "user" and "kernel" memory, refusing null pointers
// with -EFAULT, as a driver's copy would.
int CopyFromUser(void* to, uintptr_t from, size_t n);
int CopyToUser(uintptr_t to, const void* from, size_t n);

}  // namespace plat::board
