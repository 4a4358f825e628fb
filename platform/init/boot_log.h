// boot's log: one line per event, to /var/log/boot.log and to stderr.
#pragma once

#include <string>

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

 private:
  int fd_ = -1;
};

}  // namespace plat::init
