/*
 * Serves HTTP requests over a connected socket. Next parses whatever is buffered before it reads
 * more, and ParseRequest starts again from the front of the buffer each time until a full request
 * is there. Bytes past that request stay buffered for the next call. Answer formats a response and
 * sends all of it, and an fd of -1 marks the connection as closed for every method.
 */
#include "platform/browserkit/http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace httpsrv {

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Stricter than a plain printable check: the colon and the listed separators are refused, as are
// spaces, so "Host :" is not a valid header name.
bool Token(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c <= 32 || c >= 127 || c == ':' || c == '(' || c == ')' || c == ',' || c == ';') return false;
  return true;
}

}  // namespace

const std::string* Request::Header(const char* name) const {
  for (const auto& h : headers)
    if (strcasecmp(h.first.c_str(), name) == 0) return &h.second;
  return nullptr;
}

// Sets `used` only on kOk; on other results `out` may be partly filled and should not be read. For
// "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the header ends at 23, the separator is 4 long, and the body
// starts at 27.
ParseResult ParseRequest(const std::string& buffer, Request* out, size_t* used) {
  size_t end = buffer.find("\r\n\r\n");
  size_t sep = 4;
  size_t lfEnd = buffer.find("\n\n");
  // Bare line feeds are accepted as well; whichever blank line comes first ends the header.
  if (lfEnd != std::string::npos && (end == std::string::npos || lfEnd < end)) {
    end = lfEnd;
    sep = 2;
  }
  // Without this limit a peer that never sends a blank line would make the buffer grow forever.
  if (end == std::string::npos) return buffer.size() > kMaxHeaderBytes ? ParseResult::kTooLarge : ParseResult::kNeedMore;
  if (end > kMaxHeaderBytes) return ParseResult::kTooLarge;
  *out = Request{};
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < end) {
    size_t eol = buffer.find('\n', p);
    // The last line's own line feed lies past `end` in the CRLF case, so the line is cut at `end`.
    if (eol == std::string::npos || eol > end) eol = end;
    std::string line = buffer.substr(p, eol - p);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    p = eol + 1;
  }
  // Happens when the buffer begins with the blank line itself.
  if (lines.empty()) return ParseResult::kBad;
  const std::string& rl = lines[0];
  // Splits at the first and last space; if they are the same one, or there is none, a part is
  // missing.
  size_t s1 = rl.find(' '), s2 = rl.rfind(' ');
  if (s1 == std::string::npos || s2 == s1) return ParseResult::kBad;
  out->method = rl.substr(0, s1);
  out->path = rl.substr(s1 + 1, s2 - s1 - 1);
  out->version = rl.substr(s2 + 1);
  if (!Token(out->method) || out->path.empty() || out->version.compare(0, 5, "HTTP/") != 0) return ParseResult::kBad;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // A line that starts with white space continues the previous header's value, joined by one
    // space. An empty line is fine to index, as a string yields NUL at its size, and it then fails
    // for want of a colon.
    if ((line[0] == ' ' || line[0] == '\t')) {
      if (out->headers.empty()) return ParseResult::kBad;
      out->headers.back().second += " " + Trim(line);
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos || !Token(line.substr(0, colon))) return ParseResult::kBad;
    if (out->headers.size() >= kMaxHeaders) return ParseResult::kTooLarge;
    out->headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
  }
  size_t length = 0;
  if (const std::string* te = out->Header("Transfer-Encoding")) {
    // Bodies are framed by Content-Length alone, so chunked requests are refused.
    if (strcasecmp(te->c_str(), "identity") != 0) return ParseResult::kBad;
  }
  if (const std::string* cl = out->Header("Content-Length")) {
    // Nine digits at most, so the value fits even a 32-bit unsigned long before it is compared
    // with the limit.
    if (cl->empty() || cl->size() > 9 || cl->find_first_not_of("0123456789") != std::string::npos)
      return ParseResult::kBad;
    length = std::strtoul(cl->c_str(), nullptr, 10);
    if (length > kMaxBodyBytes) return ParseResult::kTooLarge;
  }
  size_t bodyAt = end + sep;
  // The blank line was found inside the buffer, so `bodyAt` never exceeds its size and the
  // subtraction can't wrap.
  if (buffer.size() - bodyAt < length) return ParseResult::kNeedMore;
  out->body = buffer.substr(bodyAt, length);
  *used = bodyAt + length;
  return ParseResult::kOk;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

std::string FormatResponse(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& body, bool close) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  // A header with a line break, or a colon in its name, is left out silently and the rest of the
  // response is still sent.
  for (const auto& h : headers) {
    // A value never carries a line break into the answer.
    if (h.first.find_first_of("\r\n:") != std::string::npos || h.second.find_first_of("\r\n") != std::string::npos)
      continue;
    out += h.first + ": " + h.second + "\r\n";
  }
  // A 204 gets neither a length nor a body, even if the caller passes one.
  if (status != 204 && status >= 200) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  if (status != 204) out += body;
  return out;
}

// Returns true with one request removed from the buffer. False means the connection is closed,
// whether by the peer, a socket error or a bad request.
bool Connection::Next(Request* request) {
  while (fd_ >= 0) {
    size_t used = 0;
    ParseResult r = ParseRequest(buffer_, request, &used);
    if (r == ParseResult::kOk) {
      buffer_.erase(0, used);
      return true;
    }
    if (r != ParseResult::kNeedMore) {
      // Once a request can't be parsed, its end is unknown, so the connection is closed after the
      // error answer.
      Answer(r == ParseResult::kTooLarge ? 413 : 400, {}, {}, true);
      return false;
    }
    char chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Close();
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
  }
  return false;
}

// The loop is needed because send may take only part of the bytes.
bool Connection::Answer(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                        const std::string& body, bool close) {
  if (fd_ < 0) return false;
  std::string bytes = FormatResponse(status, headers, body, close);
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Close();
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  if (close) Close();
  return true;
}

// Can be called repeatedly: the -1 stops a second close from hitting a descriptor number the
// system has since given to something else.
void Connection::Close() {
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
  }
  fd_ = -1;
}

}  // namespace httpsrv
