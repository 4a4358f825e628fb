/*
 * Carries bytes from Write and from an internal pipe through a bounded ring to a private copy of a
 * descriptor. A thread runs Loop, which drains the pipe, sends, and sleeps in poll until the wake
 * pipe, the source pipe or the descriptor has news. When the ring is full, new bytes are counted
 * in gap_, and a notice with that count later takes their place in the stream. mu_ guards the ring
 * and counters; the helpers below Loop expect it held, apart from Wake, which only writes a byte.
 */
#include "platform/output/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace plat::output {
namespace {

constexpr size_t kChunk = 4096;     // one read from the pipe, one send
constexpr int kReadsPerTurn = 16;   // then the thread sends again
constexpr size_t kMinCapacity = 256;  // room for a notice

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Relay::~Relay() { Stop(0); }

bool Relay::Start(int dest, Options options, std::string* err) {
  std::lock_guard<std::mutex> lk(mu_);
  if (running_.load()) {
    *err = "the relay is already running";
    return false;
  }
  // The relay keeps its own copy, so the caller may close dest. Starting at 3 keeps the copy off
  // the standard descriptors.
  dest_ = fcntl(dest, F_DUPFD_CLOEXEC, 3);
  if (dest_ < 0) {
    *err = Errno("dup");
    return false;
  }
  struct stat st {};
  socket_ = fstat(dest_, &st) == 0 && S_ISSOCK(st.st_mode);
  // O_NONBLOCK belongs to the open file, so it also shows through the caller's descriptor; the old
  // flags are kept here for Stop to put back. Sockets need no change because send gets
  // MSG_DONTWAIT.
  restore_flags_ = -1;
  if (!socket_) {
    const int flags = fcntl(dest_, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(dest_, F_SETFL, flags | O_NONBLOCK) == 0) {
      restore_flags_ = flags;
    }
  }
  if (pipe2(source_, O_CLOEXEC) != 0 || fcntl(source_[0], F_SETFL, O_NONBLOCK) != 0 ||
      pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    *err = Errno("pipe");
    if (restore_flags_ >= 0) fcntl(dest_, F_SETFL, restore_flags_);
    CloseFd(dest_);
    for (int* fd : {&source_[0], &source_[1], &wake_[0], &wake_[1]}) CloseFd(*fd);
    return false;
  }
  options_ = std::move(options);
  ring_.assign(std::max(options_.capacity, kMinCapacity), 0);
  head_ = held_ = 0;
  gap_ = 0;
  broken_ = false;
  report_broken_ = false;
  stopping_ = false;
  accepted_ = done_ = notice_end_ = 0;
  // The thread takes no process signals: a write to a pipe whose reader
  // left fails with EPIPE instead of ending the process.
  sigset_t all, old;
  sigfillset(&all);
  // A new thread inherits the mask of its creator, so signals are blocked before it starts and the
  // caller's mask is restored on both paths.
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (const std::system_error& e) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    *err = std::string("thread: ") + e.what();
    if (restore_flags_ >= 0) fcntl(dest_, F_SETFL, restore_flags_);
    CloseFd(dest_);
    for (int* fd : {&source_[0], &source_[1], &wake_[0], &wake_[1]}) CloseFd(*fd);
    return false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  running_.store(true);
  return true;
}

bool Relay::Write(const void* data, size_t size) {
  std::lock_guard<std::mutex> lk(mu_);
  if (!running_.load()) return false;
  // Bytes already in the pipe go first, to keep the order. Sending from here is limited to
  // sockets: a plain write to a broken pipe would raise SIGPIPE in the caller's thread, where it
  // may not be blocked.
  DrainSource(socket_);
  const uint64_t before = dropped_.load();
  Append(static_cast<const char*>(data), size);
  Wake();
  return dropped_.load() == before;
}

bool Relay::Flush(int timeout_ms) {
  std::unique_lock<std::mutex> lk(mu_);
  if (!running_.load()) return true;
  DrainSource(socket_);
  // Tried before the target is read, so that a notice that fits now is part of what is waited for.
  CloseGap();
  const uint64_t target = accepted_;
  Wake();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  // Done when the bytes and the notice of any gap among them have gone.
  const auto gone = [&] { return done_ >= target && gap_ == 0 && done_ >= notice_end_; };
  progress_.wait_until(lk, deadline, [&] { return gone() || broken_; });
  return gone() && !broken_;
}

void Relay::Stop(int linger_ms) {
  if (!running_.load()) return;
  // Flush locks mu_ itself, and the thread needs mu_ to finish, so neither this call nor the join
  // may be made with it held.
  Flush(linger_ms);
  {
    std::lock_guard<std::mutex> lk(mu_);
    stopping_ = true;
    Wake();
  }
  thread_.join();
  std::lock_guard<std::mutex> lk(mu_);
  DrainSource(socket_);
  if (socket_) Send();  // what was written since the thread's last turn
  DropHeld();
  gap_ = 0;
  if (restore_flags_ >= 0) fcntl(dest_, F_SETFL, restore_flags_);
  restore_flags_ = -1;
  CloseFd(dest_);
  for (int* fd : {&source_[0], &source_[1], &wake_[0], &wake_[1]}) CloseFd(*fd);
  ring_.clear();
  ring_.shrink_to_fit();
  running_.store(false);
  progress_.notify_all();
}

void Relay::Loop() {
  std::unique_lock<std::mutex> lk(mu_);
  while (!stopping_) {
    DrainSource(true);
    Send();
    if (report_broken_) {
      report_broken_ = false;
      // The callback runs unlocked so that it may call Write. It must not call Stop, which would
      // join the thread it runs on.
      lk.unlock();
      if (options_.on_broken) options_.on_broken();
      lk.lock();
      continue;
    }
    // POLLOUT is asked for only while bytes are held; otherwise a writable descriptor would make
    // poll return at once, again and again. Hangups and errors are reported even with no events
    // asked, and poll skips a descriptor of -1.
    pollfd fds[3] = {{wake_[0], POLLIN, 0},
                     {source_[0], POLLIN, 0},
                     {broken_ ? -1 : dest_, static_cast<short>(held_ > 0 ? POLLOUT : 0), 0}};
    lk.unlock();
    const int n = poll(fds, 3, -1);
    if (n > 0 && fds[0].revents != 0) {
      char drain[64];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    lk.lock();
    if (n <= 0 || broken_) continue;
    const short re = fds[2].revents;
    bool gone = (re & (POLLHUP | POLLNVAL)) != 0;
    if ((re & POLLERR) != 0) {
      if (socket_) {
        // A pending error (a refused datagram): clear it and go on.
        int e = 0;
        socklen_t len = sizeof e;
        getsockopt(dest_, SOL_SOCKET, SO_ERROR, &e, &len);
      } else {
        gone = true;  // a pipe whose reader has left
      }
    }
    // With bytes still held, the next Send meets the failure itself and accounts for them.
    if (gone && held_ == 0) {
      broken_ = true;
      report_broken_ = true;
      progress_.notify_all();
    }
  }
  // The last turn: what the descriptor takes at once.
  DrainSource(true);
  Send();
}

void Relay::Wake() {
  const char b = 1;
  const ssize_t n = write(wake_[1], &b, 1);
  (void)n;  // a full pipe already wakes the thread
}

void Relay::DrainSource(bool may_send) {
  char buf[kChunk];
  for (int i = 0; i < kReadsPerTurn; ++i) {
    // Bytes are dropped only when the descriptor takes no more.
    if (may_send && ring_.size() - held_ < kChunk) Send();
    const ssize_t n = read(source_[0], buf, sizeof buf);
    if (n > 0) {
      Append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
}

void Relay::Append(const char* data, size_t size) {
  if (size == 0) return;
  if (broken_) {
    dropped_ += size;
    return;
  }
  CloseGap();
  // While a gap is open, even a piece that would fit is dropped, so the notice stands where the
  // loss happened. With 6 bytes free, a piece of 10 and then one of 3 make a single gap of 13.
  if (gap_ > 0 || size > ring_.size() - held_) {
    gap_ += size;
    dropped_ += size;
    return;
  }
  Put(data, size);
}

// The caller has checked that size fits. In a ring of 256 with head_ 200 and held_ 40, tail is
// 240, so 30 bytes are copied as 16 at the end and 14 at the start.
void Relay::Put(const char* data, size_t size) {
  size_t tail = (head_ + held_) % ring_.size();
  size_t left = size;
  while (left > 0) {
    const size_t n = std::min(left, ring_.size() - tail);
    std::memcpy(ring_.data() + tail, data, n);
    data += n;
    left -= n;
    tail = (tail + n) % ring_.size();
  }
  held_ += size;
  accepted_ += size;
}

void Relay::CloseGap() {
  if (gap_ == 0 || broken_) return;
  const std::string notice = options_.line_end + "[" + std::to_string(gap_) +
                             " bytes of output dropped]" + options_.line_end;
  // Too little room leaves the gap open; later calls try again with the count grown so far.
  if (notice.size() > ring_.size() - held_) return;
  Put(notice.data(), notice.size());
  gap_ = 0;
  notice_end_ = accepted_;
}

void Relay::Send() {
  while (held_ > 0 && !broken_) {
    const size_t len = std::min({held_, ring_.size() - head_, kChunk});
    const char* p = ring_.data() + head_;
    const ssize_t n = socket_ ? send(dest_, p, len, MSG_DONTWAIT | MSG_NOSIGNAL) : write(dest_, p, len);
    if (n > 0) {
      head_ = (head_ + static_cast<size_t>(n)) % ring_.size();
      held_ -= static_cast<size_t>(n);
      done_ += static_cast<uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // n == 0 is tested first because errno then says nothing about this call.
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
    const int e = errno;
    DropHeld();
    if (e == EPIPE || e == ECONNRESET || e == EBADF || e == ENOTSOCK) {
      broken_ = true;
      report_broken_ = true;
    }
    // Other failures (a datagram with no peer yet) lose what was held.
  }
  if (held_ == 0) head_ = 0;
  CloseGap();
  progress_.notify_all();
}

void Relay::DropHeld() {
  dropped_ += held_;
  if (!broken_) gap_ += held_;
  // Dropped bytes count as done, which keeps done_ + held_ equal to accepted_; otherwise Flush
  // could never reach its target after a loss.
  done_ += held_;
  head_ = 0;
  held_ = 0;
}

}  // namespace plat::output
