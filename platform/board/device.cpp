/*
 * Keeps the board's registered devices and the descriptors opened on them, and turns device state
 * into something select and poll can wait on. A readiness change goes through
 * DeviceTable::Refresh, which asks the device for its Poll() mask and puts a byte into the socket
 * pair or drains it. The two tables share one process-wide mutex, while each open file and each
 * device has its own lock. Tables hand out shared pointers, so a device or open file outlives its
 * removal while a caller still holds it.
 */
#include "platform/board/device.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/board/device_table.h"

namespace plat::board {
namespace {

// mu guards both maps. devices is keyed by the NormalPath form of the node, opens by the
// application's end of the socket pair.
struct Registry {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<Device>> devices;
  std::unordered_map<int, std::shared_ptr<OpenFile>> opens;
};

Registry& R() {
  static Registry* r = new Registry();  // outlives static destruction
  return *r;
}

}  // namespace

// ---- OpenFile -------------------------------------------------------------

OpenFile::OpenFile(std::shared_ptr<Device> dev, int flags, int app_fd, int dev_fd)
    : dev_(std::move(dev)), flags_(flags), app_fd_(app_fd), dev_fd_(dev_fd) {}

OpenFile::~OpenFile() {
  // Set only by CloseDeferred; otherwise destruction closes the sockets without calling the
  // device's Release. Release runs first, while both ends are still open.
  if (release_due_) ReleaseNow();
  DeviceTable::CloseEnds(*this);
}

// An injected fault takes the place of the device's Release, which then does not run; either
// outcome is logged.
void OpenFile::ReleaseNow() {
  int fault = dev_->TakeFault(Op::kRelease, 0);
  long r = fault ? -fault : dev_->Release(*this);
  dev_->Record(Op::kRelease, 0, 0, r);
}

void OpenFile::CloseDeferred(std::shared_ptr<OpenFile> f) {
  // The flag is set before this reference is dropped, since reset() may destroy the object here.
  // If another thread still holds one, Release runs in that thread.
  f->release_due_ = true;
  f.reset();
}

void OpenFile::NotifyReadiness() { DeviceTable::Refresh(*this); }

void DeviceTable::Refresh(OpenFile& f) {
  f.refresh_wanted_.store(true);
  // The thread that turns refreshing_ from false to true does the work. Others have already set
  // refresh_wanted_ and return, and the inner loop picks their request up.
  while (!f.refreshing_.exchange(true)) {
    while (f.refresh_wanted_.exchange(false)) {
      {
        std::lock_guard<std::mutex> lk(f.token_mu_);
        if (f.closed_) break;
      }
      // Poll() runs without token_mu_, so it may itself call NotifyReadiness: the nested call
      // leaves a request and returns. closed_ is tested again afterwards because CloseEnds may
      // have run meanwhile.
      unsigned mask = f.dev_->Poll(f);
      bool want = (mask & (POLLIN | POLLPRI)) != 0;
      std::lock_guard<std::mutex> lk(f.token_mu_);
      if (f.closed_) break;
      if (want && !f.token_) {
        char t = 't';
        // The byte sent on the device's end makes the application's end readable. If the send
        // fails, token_ stays false and a later refresh tries again.
        if (send(f.dev_fd_, &t, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1) f.token_ = true;
      } else if (!want && f.token_) {
        char t;
        while (recv(f.app_fd_, &t, 1, MSG_DONTWAIT) == 1) {
        }
        f.token_ = false;
      }
    }
    f.refreshing_.store(false);
    // A request can arrive after the inner loop ended but before refreshing_ was cleared, and its
    // thread has already returned. Without this second look that change would be lost.
    if (!f.refresh_wanted_.load()) break;
  }
}

void DeviceTable::CloseEnds(OpenFile& f) {
  std::lock_guard<std::mutex> lk(f.token_mu_);
  if (f.closed_) return;
  f.closed_ = true;
  if (f.app_fd_ >= 0) ::close(f.app_fd_);
  if (f.dev_fd_ >= 0) ::close(f.dev_fd_);
  f.dev_fd_ = -1;
  f.token_ = false;
}

void DeviceTable::AddOpen(std::shared_ptr<OpenFile> f) {
  std::lock_guard<std::mutex> lk(R().mu);
  // std::move is only a cast here, so f->fd() is still valid as the key; the pointer moves inside
  // the assignment.
  R().opens[f->fd()] = std::move(f);
}

std::shared_ptr<OpenFile> DeviceTable::TakeOpen(int fd) {
  std::lock_guard<std::mutex> lk(R().mu);
  auto it = R().opens.find(fd);
  if (it == R().opens.end()) return nullptr;
  auto f = std::move(it->second);
  R().opens.erase(it);
  return f;
}

std::string NormalPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    std::string c = path.substr(i, j - i);
    if (c.empty() || c == ".") {
    } else if (c == "..") {
      // ".." at the top has nothing to remove: "/../dev/a/../b" gives "/dev/b".
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(std::move(c));
    }
    i = j;
  }
  std::string out;
  for (const auto& c : parts) out += "/" + c;
  return out.empty() ? "/" : out;
}

// ---- Device: call log and faults -------------------------------------------

const char* OpName(Op op) {
  switch (op) {
    case Op::kOpen: return "open";
    case Op::kRelease: return "release";
    case Op::kRead: return "read";
    case Op::kWrite: return "write";
    case Op::kIoctl: return "ioctl";
    case Op::kMmap: return "mmap";
    case Op::kPoll: return "poll";
  }
  return "?";
}

void Device::SetLogging(bool on) {
  std::lock_guard<std::mutex> lk(mu_);
  logging_ = on;
}

std::vector<CallRecord> Device::Calls() const {
  std::lock_guard<std::mutex> lk(mu_);
  // Until the log is full the records are already in order. After 4097 calls slot 0 holds the
  // newest and calls_next_ is 1, so slots 1 to 4095 are copied first, then slot 0.
  if (calls_.size() < kMaxCalls) return calls_;
  std::vector<CallRecord> out;
  out.reserve(calls_.size());
  out.insert(out.end(), calls_.begin() + static_cast<long>(calls_next_), calls_.end());
  out.insert(out.end(), calls_.begin(), calls_.begin() + static_cast<long>(calls_next_));
  return out;
}

void Device::ClearCalls() {
  std::lock_guard<std::mutex> lk(mu_);
  calls_.clear();
  calls_next_ = 0;
}

void Device::Record(Op op, unsigned long request, size_t size, long result) {
  CallRecord rec{op, request, size, result, Clock::Now()};
  std::lock_guard<std::mutex> lk(mu_);
  if (!logging_) return;
  if (calls_.size() < kMaxCalls) {
    calls_.push_back(rec);
  } else {
    calls_[calls_next_] = rec;
    calls_next_ = (calls_next_ + 1) % kMaxCalls;
  }
}

void Device::InjectFault(Op op, unsigned long request, int err, int count) {
  if (count < 1 || err == 0) return;
  std::lock_guard<std::mutex> lk(mu_);
  // abs lets the caller pass EIO or -EIO. For calls other than ioctl the request is stored as 0,
  // which TakeFault matches with anything.
  faults_.push_back(Fault{op, op == Op::kIoctl ? request : 0, std::abs(err), count});
}

void Device::ClearFaults() {
  std::lock_guard<std::mutex> lk(mu_);
  faults_.clear();
}

int Device::TakeFault(Op op, unsigned long request) {
  std::lock_guard<std::mutex> lk(mu_);
  for (size_t i = 0; i < faults_.size(); ++i) {
    Fault& f = faults_[i];
    if (f.op != op || (f.request != 0 && f.request != request)) continue;
    // Copied out first, because the erase below invalidates f. The oldest matching fault is used
    // up before later ones.
    int err = f.err;
    if (--f.count == 0) faults_.erase(faults_.begin() + static_cast<long>(i));
    return err;
  }
  return 0;
}

// ---- Registry ----------------------------------------------------------------

bool RegisterDevice(std::shared_ptr<Device> dev) {
  if (!dev) return false;
  std::string node = NormalPath(dev->node());
  std::lock_guard<std::mutex> lk(R().mu);
  // emplace leaves an existing entry alone, so the first device registered under a node keeps it.
  return R().devices.emplace(node, std::move(dev)).second;
}

bool UnregisterDevice(const std::string& node) {
  std::lock_guard<std::mutex> lk(R().mu);
  return R().devices.erase(NormalPath(node)) > 0;
}

std::shared_ptr<Device> FindDevice(const std::string& node) {
  std::string n = NormalPath(node);
  std::lock_guard<std::mutex> lk(R().mu);
  auto it = R().devices.find(n);
  return it == R().devices.end() ? nullptr : it->second;
}

std::vector<std::string> DeviceNodes() {
  std::lock_guard<std::mutex> lk(R().mu);
  std::vector<std::string> out;
  for (const auto& [node, dev] : R().devices) out.push_back(node);
  return out;
}

std::shared_ptr<OpenFile> FindOpenFile(int fd) {
  std::lock_guard<std::mutex> lk(R().mu);
  auto it = R().opens.find(fd);
  return it == R().opens.end() ? nullptr : it->second;
}

// ---- User copies ---------------------------------------------------------------

int CopyFromUser(void* to, uintptr_t from, size_t n) {
  // Only null is refused; any other address is used directly as a pointer in this process.
  if (to == nullptr || from == 0) return -EFAULT;
  std::memcpy(to, reinterpret_cast<const void*>(from), n);
  return 0;
}

int CopyToUser(uintptr_t to, const void* from, size_t n) {
  if (to == 0 || from == nullptr) return -EFAULT;
  std::memcpy(reinterpret_cast<void*>(to), from, n);
  return 0;
}

}  // namespace plat::board
