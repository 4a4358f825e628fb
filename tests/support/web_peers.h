// tools/web-peers for a test suite: started on one address with a state
// folder of its own, waited for until it is ready or gives up, stopped and
// its folder removed at the end.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace handset_testing {

class WebPeers {
 public:
  // Starts the peers of source tree `source` on `address`, their state in a
  // new folder under /tmp named after `tag`; true once they answer.
  bool Start(const std::string& source, const char* address, const std::string& tag) {
    std::string dir = "/tmp/" + tag + "_XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) return false;
    state_ = dir;
    const std::string tool = source + "/tools/web-peers";
    const std::string out = Log();
    pid_ = fork();
    if (pid_ == 0) {
      if (freopen(out.c_str(), "w", stdout) == nullptr) _exit(127);
      dup2(fileno(stdout), 2);
      execl(tool.c_str(), tool.c_str(), "--state", state_.c_str(), "--address", address, static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 700 && !std::ifstream(state_ + "/ready"); ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::ifstream(state_ + "/ready").good();
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (!state_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(state_, ec);
    }
  }
  const std::string& state() const { return state_; }
  // What the peers printed.
  std::string Output() const {
    std::ifstream in(Log());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string Log() const { return state_ + "/out"; }
  std::string state_;
  pid_t pid_ = -1;
};

}  // namespace handset_testing
