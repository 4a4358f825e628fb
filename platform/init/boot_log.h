// boot's log: one line per event, to /var/log/boot.log and to stderr.
// Where boot's standard output or error is a pipe or a socket, which its
// reader may leave unread, boot's lines and the program's output reach it
// through a relay: nothing boot or the program writes waits for that
// reader; what it leaves unread too long is dropped and counted.
#pragma once

#include <string>

#include "platform/output/relay.h"

namespace plat::init {

class BootLog {
 public:
  BootLog() = default;
  ~BootLog();
  BootLog(const BootLog&) = delete;
  BootLog& operator=(const BootLog&) = delete;

  // Opens the file for appending. false with a message in *err.
  bool Open(const std::string& host_path, std::string* err);
  // Writes "text\n" to the file (once opened) and to stderr.
  void Line(const std::string& text);

  // Starts the relays of boot's standard output and error.
  void StartRelays();
  // What the program gets as its standard output (1) or error (2): a
  // relay's pipe, or -1 for boot's own descriptor.
  int ProgramFd(int fd) const;
  // Stops the relays, which wait at most linger_ms for their reader, and
  // records in the file what they dropped.
  void StopRelays(int linger_ms);

 private:
  int fd_ = -1;
  plat::output::Relay out_;  // unless standard output is standard error's file
  plat::output::Relay err_;
  bool merged_ = false;      // both are one file: one relay keeps their order
};

}  // namespace plat::init
