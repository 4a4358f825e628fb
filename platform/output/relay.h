// Output that a reader cannot stall. Bytes for a descriptor that may stop
// taking them (a socket whose client does not read, a pipe nobody reads)
// go into a bounded buffer in the order they were written; the relay's
// thread moves them on whenever the descriptor takes more. What does not
// fit is dropped and counted, and a notice of the count takes its place in
// the stream.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat::output {

class Relay {
 public:
  struct Options {
    size_t capacity = 64 * 1024;  // bytes held for the descriptor
    std::string line_end = "\n";  // before and after the notice of a gap
    // Called on the relay's thread, once, when the reader is gone.
    std::function<void()> on_broken;
  };

  Relay() = default;
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Relays to a copy of `dest`. A socket is sent to without waiting; any
  // other descriptor is non-blocking until Stop (the flag is shared by
  // every holder of the open file). false with a message in *err.
  bool Start(int dest, Options options, std::string* err);
  // The write end of a pipe into the relay, for writers that need a
  // descriptor (standard output and error, a child's output); -1 when not
  // running. A write into it waits only while the relay's thread moves the
  // pipe's contents, never for `dest`.
  int Source() const { return source_[1]; }
  // Appends bytes after everything already written to Source(); never
  // waits for `dest`. false when they were dropped.
  bool Write(const void* data, size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // Waits at most timeout_ms (real time) until what was written before the
  // call has gone to `dest`; true when it has.
  bool Flush(int timeout_ms);
  // Flushes for at most linger_ms, then stops the thread: what `dest` does
  // not take at once is dropped. Restores the descriptor's flags.
  void Stop(int linger_ms);

  bool Running() const { return running_.load(); }
  // Bytes dropped since the relay was made, over every Start.
  uint64_t Dropped() const { return dropped_.load(); }

 private:
  void Loop();
  void Wake();
  // Lock held. Moves what the pipe holds into the ring; may_send lets it
  // send to make room (sending to a pipe may raise SIGPIPE: only the
  // relay's thread, which blocks it, does that).
  void DrainSource(bool may_send);
  void Append(const char* data, size_t size);
  void Put(const char* data, size_t size);
  void CloseGap();
  void Send();
  void DropHeld();

  std::mutex mu_;
  std::condition_variable progress_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  bool stopping_ = false;
  Options options_;
  int dest_ = -1;
  bool socket_ = false;
  int restore_flags_ = -1;  // the descriptor's flags before Start
  int source_[2] = {-1, -1};
  int wake_[2] = {-1, -1};
  std::vector<char> ring_;
  size_t head_ = 0;
  size_t held_ = 0;
  uint64_t gap_ = 0;      // dropped since the last notice
  bool broken_ = false;   // the reader is gone: everything is dropped
  bool report_broken_ = false;  // on_broken is still to be called
  uint64_t accepted_ = 0; // bytes put in the ring
  uint64_t done_ = 0;     // bytes that left it (sent or dropped)
  uint64_t notice_end_ = 0;  // accepted_ after the last notice
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace plat::output
