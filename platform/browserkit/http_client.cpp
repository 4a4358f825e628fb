/*
 * Turns a request into bytes and rebuilds a response from chunks of any size. Feed hands each
 * chunk to http_parser, whose callbacks write straight into the reader's fields: headers first,
 * then body bytes, then a finished flag that Feed turns into the done state. The parser is paused
 * at the end of the response, so later bytes go to the leftover buffer and are not parsed. One
 * reader serves one response; done and failed are final states.
 */
#include "platform/browserkit/http_client.h"

#include <http_parser.h>

#include <cctype>
#include <cstring>

namespace {

bool IsTokenChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u <= 32 || u >= 127) return false;
  return std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}
bool IsToken(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}
// A request target or header value: no line break, no NUL (and for a
// target no space either).
bool IsSafe(const std::string& s, bool spaces) {
  for (char c : s) {
    if (c == '\r' || c == '\n' || c == '\0' || (!spaces && (c == ' ' || c == '\t'))) return false;
  }
  return true;
}
bool SameName(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// Everything is checked before it is written, and one bad part empties the whole result, so no
// half-built request comes out. An empty host is allowed and just leaves out the Host line.
std::string HttpRequestBytes(const HttpClientRequest& r) {
  if (!IsToken(r.method) || r.target.empty() || !IsSafe(r.target, false) || !IsSafe(r.host, false)) return {};
  std::string out = r.method + " " + r.target + " HTTP/1.1\r\n";
  if (!r.host.empty()) out += "Host: " + r.host + "\r\n";
  bool length = false;
  for (const auto& h : r.headers) {
    if (!IsToken(h.first) || !IsSafe(h.second, true)) return {};
    if (SameName(h.first, "Host")) continue;  // one Host, the request's own
    if (SameName(h.first, "Content-Length")) length = true;
    out += h.first + ": " + h.second + "\r\n";
  }
  // A POST or PUT with an empty body still says "Content-Length: 0", while a GET without a body
  // says nothing. A length given in the headers is sent as it stands.
  if (!length && (!r.body.empty() || r.method == "POST" || r.method == "PUT")) {
    out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  }
  out += "\r\n";
  out += r.body;
  return out;
}

// Defined here so that users of the header don't need http_parser's types.
struct HttpResponseReader::Parser {
  http_parser parser;
  http_parser_settings settings;
  size_t headerBytes = 0;
  bool informational = false;  // the message read is a 1xx answer
  bool finished = false;
};

// Static functions, as the C parser needs plain function pointers; the header makes this struct a
// friend so they can fill the reader's private fields. A non-zero return stops the parser with an
// error, except from OnHeadersComplete, where 1 and 2 have their own meaning.
struct HttpResponseCallbacks {
  // The constructor stores the reader's address in `data`, so a reader must stay where it was
  // built; the header deletes copying.
  static HttpResponseReader* Of(http_parser* p) { return static_cast<HttpResponseReader*>(p->data); }
  // Adds up the reason, names and values, not the separators. Setting the error text here keeps
  // Feed from replacing it with the parser's general one.
  static int Count(HttpResponseReader* r, size_t n) {
    r->parser_->headerBytes += n;
    if (r->parser_->headerBytes > HttpResponseReader::kMaxHeaderBytes) {
      r->error_ = "header block too long";
      return 1;
    }
    return 0;
  }
  // Runs for each message, so the headers of a 1xx answer are gone before those of the real one
  // arrive.
  static int OnBegin(http_parser* p) {
    HttpResponseReader* r = Of(p);
    r->reason_.clear();
    r->headers_.clear();
    r->lastWasValue_ = false;
    return 0;
  }
  static int OnStatus(http_parser* p, const char* at, size_t n) {
    HttpResponseReader* r = Of(p);
    r->reason_.append(at, n);
    return Count(r, n);
  }
  // A name may come in pieces when a chunk ends inside it. "Conte" then "nt-Type" extends one
  // entry, because a new entry starts only after a value was seen.
  static int OnField(http_parser* p, const char* at, size_t n) {
    HttpResponseReader* r = Of(p);
    if (r->headers_.empty() || r->lastWasValue_) r->headers_.emplace_back();
    r->headers_.back().first.append(at, n);
    r->lastWasValue_ = false;
    return Count(r, n);
  }
  static int OnValue(http_parser* p, const char* at, size_t n) {
    HttpResponseReader* r = Of(p);
    if (r->headers_.empty()) return 1;
    r->headers_.back().second.append(at, n);
    r->lastWasValue_ = true;
    return Count(r, n);
  }
  static int OnHeadersComplete(http_parser* p) {
    HttpResponseReader* r = Of(p);
    // Status and state stay untouched for these, so the caller still sees kHeaders. 101 is taken
    // as the final answer, since the connection changes protocol after it.
    if (p->status_code >= 100 && p->status_code < 200 && p->status_code != 101) {
      r->parser_->informational = true;
      return 0;
    }
    if (p->status_code < 100) {
      r->error_ = "status code below 100";
      return -1;
    }
    r->status_ = static_cast<int>(p->status_code);
    r->minor_ = p->http_minor;
    r->keepAlive_ = http_should_keep_alive(p) != 0;
    r->state_ = HttpResponseReader::State::kBody;
    // A tunnel's answer: no body, and what follows is the tunnel's.
    if (r->connect_ && r->status_ >= 200 && r->status_ < 300) return 2;
    // 1 tells the parser that no body follows, whatever length a HEAD answer announces; 2, above,
    // also makes it stop as for an upgrade.
    return r->noBody_ ? 1 : 0;
  }
  static int OnBody(http_parser* p, const char* at, size_t n) {
    Of(p)->body_.append(at, n);
    return 0;
  }
  static int OnComplete(http_parser* p) {
    HttpResponseReader* r = Of(p);
    if (r->parser_->informational) {
      // The real answer follows the 1xx one.
      r->parser_->informational = false;
      // Each answer gets the full header allowance of its own.
      r->parser_->headerBytes = 0;
      return 0;
    }
    r->parser_->finished = true;
    // Without the pause the parser would run on into bytes after the response, and OnBegin would
    // clear the headers just read.
    http_parser_pause(p, 1);
    return 0;
  }
};

HttpResponseReader::HttpResponseReader(const std::string& method) : parser_(std::make_unique<Parser>()) {
  noBody_ = method == "HEAD";
  connect_ = method == "CONNECT";
  http_parser_init(&parser_->parser, HTTP_RESPONSE);
  parser_->parser.data = this;
  http_parser_settings_init(&parser_->settings);
  parser_->settings.on_message_begin = HttpResponseCallbacks::OnBegin;
  parser_->settings.on_status = HttpResponseCallbacks::OnStatus;
  parser_->settings.on_header_field = HttpResponseCallbacks::OnField;
  parser_->settings.on_header_value = HttpResponseCallbacks::OnValue;
  parser_->settings.on_headers_complete = HttpResponseCallbacks::OnHeadersComplete;
  parser_->settings.on_body = HttpResponseCallbacks::OnBody;
  parser_->settings.on_message_complete = HttpResponseCallbacks::OnComplete;
}

// Written here, where Parser is a complete type, as unique_ptr needs to delete it.
HttpResponseReader::~HttpResponseReader() = default;

// Can be called with chunks of any size. If 120 bytes arrive and the response ends after 100,
// `used` is 100 and the last 20 go to the leftover; once done, whole chunks are added there.
HttpResponseReader::State HttpResponseReader::Feed(const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  if (state_ == State::kDone) {
    leftover_.append(bytes, length);
    return state_;
  }
  if (state_ == State::kFailed) return state_;
  const size_t used = http_parser_execute(&parser_->parser, &parser_->settings, bytes, length);
  const enum http_errno err = HTTP_PARSER_ERRNO(&parser_->parser);
  // Must come before the error check below, because the pause that ends a good response is itself
  // reported as an error code.
  if (parser_->finished || (parser_->parser.upgrade && state_ == State::kBody)) {
    state_ = State::kDone;
    // A pause stops the parser at the end of the message; the upgrade
    // (tunnel) case leaves the rest unread the same way.
    size_t rest = used;
    if (err == HPE_PAUSED) http_parser_pause(&parser_->parser, 0);
    if (rest < length) leftover_.append(bytes + rest, length - rest);
    return state_;
  }
  // Body bytes received before the failure can still be taken, but the connection is no longer
  // offered for reuse.
  if (err != HPE_OK || used != length) {
    state_ = State::kFailed;
    keepAlive_ = false;
    if (error_ == nullptr) error_ = http_errno_description(err);
  }
  return state_;
}

HttpResponseReader::State HttpResponseReader::Close() {
  if (state_ == State::kDone || state_ == State::kFailed) return state_;
  // An empty feed tells the parser the stream ended.
  http_parser_execute(&parser_->parser, &parser_->settings, nullptr, 0);
  // Only a body with neither a length nor chunked framing finishes at this point; a cut-off one
  // does not. Either way the connection is gone, so keep-alive is cleared.
  if (parser_->finished) {
    state_ = State::kDone;
    keepAlive_ = false;
  } else {
    state_ = State::kFailed;
    keepAlive_ = false;
    if (error_ == nullptr) error_ = "connection closed before the response ended";
  }
  return state_;
}

const std::string* HttpResponseReader::Header(const std::string& name) const {
  for (const auto& h : headers_) {
    if (SameName(h.first, name.c_str())) return &h.second;
  }
  return nullptr;
}

// Swapping leaves the buffer empty, so each byte is handed out once and the body can be drained
// while it is still arriving.
std::string HttpResponseReader::TakeBody() {
  std::string out;
  out.swap(body_);
  return out;
}
