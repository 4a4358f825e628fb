// A minimal HTTP/1.1 server layer over one connected socket: request
// parsing (request line, headers, a Content-Length body), answers written
// at once or held for later (status 0), and the connection closed after an
// answer when asked. Every length is bounded.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace httpsrv {

inline constexpr size_t kMaxHeaderBytes = 8192;
inline constexpr size_t kMaxBodyBytes = 65536;
inline constexpr size_t kMaxHeaders = 64;

struct Request {
  std::string method, path, version;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  const std::string* Header(const char* name) const;
};

enum class ParseResult { kOk, kNeedMore, kBad, kTooLarge };
// Parses one request from the front of `buffer`; on kOk, *used is its length.
ParseResult ParseRequest(const std::string& buffer, Request* out, size_t* used);

// The status line's reason text.
const char* Reason(int status);
// The answer's bytes (Content-Length always given).
std::string FormatResponse(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& body, bool close);

// One connection: reads requests and hands each to the handler, which
// fills the answer (status 0 holds it: no bytes are written).
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  // Reads until one whole request is buffered; false on end, error or a
  // malformed request (a 400 or 413 is written for the latter two).
  bool Next(Request* request);
  // Writes an answer; with `close` the socket is shut down after it.
  bool Answer(int status, const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body,
              bool close);
  void Close();
  bool Closed() const { return fd_ < 0; }

 private:
  int fd_;
  std::string buffer_;
};

}  // namespace httpsrv
