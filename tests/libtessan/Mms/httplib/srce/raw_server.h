// A loopback HTTP peer that plays byte scripts: it takes one connection at
// a time, reads the request head and its Content-Length body, then writes
// the script's pieces one after the other and closes (unless told not to).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/own_address.h"

namespace http_testing {

struct Script {
  std::vector<std::string> pieces;
  bool close = true;
};

class RawServer {
 public:
  RawServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address_.c_str(), &a.sin_addr);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(fd_, 8);
    socklen_t len = sizeof(a);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~RawServer() {
    stop_.store(true);
    thread_.join();
    close(fd_);
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  const std::string& address() const { return address_; }
  uint16_t port() const { return port_; }
  std::string Url(const std::string& path = "/mms") const {
    return "http://" + address_ + ":" + std::to_string(port_) + path;
  }
  // The script of the next connection.
  void Play(Script s) {
    std::lock_guard<std::mutex> lk(mu_);
    scripts_.push_back(std::move(s));
  }
  // The requests received, whole, in order.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lk(mu_);
    return requests_;
  }
  // The bytes of the connection being read now.
  std::string Partial() {
    std::lock_guard<std::mutex> lk(mu_);
    return partial_;
  }
  // Waits (real time) until `n` requests have been read whole.
  bool WaitRequests(size_t n, int ms = 5000) {
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return requests_.size() >= n; });
  }

 private:
  void Run() {
    while (!stop_.load()) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      Serve(c);
      close(c);
    }
  }
  void Serve(int c) {
    std::string in;
    size_t want = std::string::npos;
    char buf[4096];
    while (!stop_.load()) {
      if (want != std::string::npos && in.size() >= want) break;
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = recv(c, buf, sizeof(buf), 0);
      if (n <= 0) return;
      in.append(buf, static_cast<size_t>(n));
      {
        std::lock_guard<std::mutex> lk(mu_);
        partial_ = in;
      }
      const size_t end = in.find("\r\n\r\n");
      if (end != std::string::npos && want == std::string::npos) {
        size_t body = 0;
        const size_t at = in.find("Content-Length: ");
        if (at != std::string::npos && at < end) body = std::stoul(in.substr(at + 16));
        want = end + 4 + body;
      }
    }
    Script s;
    {
      std::lock_guard<std::mutex> lk(mu_);
      requests_.push_back(in);
      partial_.clear();
      if (!scripts_.empty()) {
        s = scripts_.front();
        scripts_.pop_front();
      }
      cv_.notify_all();
    }
    for (const auto& piece : s.pieces) {
      send(c, piece.data(), piece.size(), MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!s.close) {
      while (!stop_.load()) {
        pollfd p{c, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && recv(c, buf, sizeof(buf), 0) <= 0) break;
      }
    }
  }

  std::string address_ = handset_testing::OwnAddress();
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Script> scripts_;
  std::vector<std::string> requests_;
  std::string partial_;
  std::thread thread_;
};

}  // namespace http_testing
