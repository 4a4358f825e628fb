// The HTTP/1.1 client's wire side (RFC 7230): the bytes of a request (origin
// form to a server, absolute form to a proxy, CONNECT for a tunnel) and a
// response reader fed with whatever bytes a socket event brings, so that
// nothing ever waits for the network. Responses are framed by
// libhttp-parser: Content-Length, chunked, or read to the close; 1xx
// answers are skipped; a response to HEAD has no body, nor has a 2xx answer
// to CONNECT, after which the bytes are the tunnel's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpClientRequest {
  std::string method = "GET";
  // The origin form ("/path?q"), the absolute form ("http://host/path")
  // for a proxy, or "host:port" for CONNECT.
  std::string target;
  std::string host;  // the Host header's value
  HttpHeaderList headers;
  std::string body;
};

// The request's bytes; empty when a method, target or header would break
// the framing (white space or a line break in the wrong place, a header
// name that is not a token). Host comes first; Content-Length is added for
// a body (or a POST) unless the headers give one.
std::string HttpRequestBytes(const HttpClientRequest& request);

class HttpResponseReader {
 public:
  enum class State { kHeaders, kBody, kDone, kFailed };

  // `method` is the request's (HEAD and CONNECT are read as above).
  explicit HttpResponseReader(const std::string& method);
  ~HttpResponseReader();
  HttpResponseReader(const HttpResponseReader&) = delete;
  HttpResponseReader& operator=(const HttpResponseReader&) = delete;

  // Feeds bytes as they arrive; bytes after the end of the response are
  // kept (`Leftover`: the tunnel's first bytes, or a next response).
  State Feed(const void* data, size_t length);
  // The peer closed the connection: ends a body read to the close, fails
  // any other unfinished response.
  State Close();

  State state() const { return state_; }
  int status() const { return status_; }
  const std::string& reason() const { return reason_; }
  int versionMinor() const { return minor_; }
  const HttpHeaderList& headers() const { return headers_; }
  // The first value of a header (names compared without case), or null.
  const std::string* Header(const std::string& name) const;
  // Body bytes read so far (chunked framing removed), taken by the caller.
  std::string TakeBody();
  // Whether the connection may carry another request after this one.
  bool KeepAlive() const { return keepAlive_; }
  const std::string& Leftover() const { return leftover_; }
  const char* error() const { return error_; }

  // Limits: the header block and the body's bytes held untaken.
  static constexpr size_t kMaxHeaderBytes = 65536;

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
  State state_ = State::kHeaders;
  int status_ = 0;
  int minor_ = 1;
  std::string reason_;
  HttpHeaderList headers_;
  std::string body_;
  std::string leftover_;
  bool keepAlive_ = false;
  bool noBody_ = false;
  bool connect_ = false;
  bool lastWasValue_ = false;
  const char* error_ = nullptr;

  friend struct HttpResponseCallbacks;
};
