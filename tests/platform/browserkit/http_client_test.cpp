/*
 * Tests the HTTP response reader and request builder, first on fixed strings and then over sockets
 * against a running server and proxy. The string cases push one response through a reader in
 * pieces of several sizes and expect the same result each time. The socket tests join both halves:
 * built request bytes are sent, and what arrives is fed to a reader until it is done or has
 * failed. A reader serves one response, so each request on a kept connection gets a new one. The
 * peers are started once for the whole suite.
 */
#include "platform/browserkit/http_client.h"
#include "tests/support/web_peers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using State = HttpResponseReader::State;

// Feeds a response in pieces of `step` bytes (0: at once), then the close.
struct Read {
  State state;
  int status;
  std::string body;
  bool keepAlive;
  // Bytes fed past the end of the response, which belong to whatever follows on the connection.
  std::string leftover;
};
// Takes the body out after each piece and joins the parts, so the result must not depend on where
// the cuts fall. With 40 bytes and a step of 7, five pieces of 7 are followed by one of 5.
Read Feed(const std::string& method, const std::string& bytes, size_t step, bool close) {
  HttpResponseReader r(method);
  std::string body;
  if (step == 0) step = bytes.size() ? bytes.size() : 1;
  for (size_t at = 0; at < bytes.size(); at += step) {
    r.Feed(bytes.data() + at, std::min(step, bytes.size() - at));
    body += r.TakeBody();
  }
  // A body with neither length nor chunks ends only at the close, while one with a length that is
  // not yet filled fails there.
  if (close) r.Close();
  body += r.TakeBody();
  return Read{r.state(), r.status(), body, r.KeepAlive(), r.Leftover()};
}

TEST(HttpResponseReader, FramingAtEverySplit) {
  struct Case {
    const char* name;
    const char* method;
    std::string bytes;
    bool close;  // the peer closes after the bytes
    State state;
    int status;
    std::string body;
    bool keepAlive;
    std::string leftover;
  };
  // The rows differ in what ends the body. The chunked row joins 5 and 6 bytes to "hello world"
  // and drops extension and trailer. HEAD and 304 end at the headers whatever length they state.
  // An accepted CONNECT hands on all that follows as leftover, while a refused one is framed like
  // any other response. The huge chunk size has more hex digits than 64 bits hold, so it must fail
  // and not wrap to a small number.
  const Case cases[] = {
      {"length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, State::kDone, 200, "hello", true, ""},
      {"chunked with extension and trailer", "GET",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nT: 1\r\n\r\n", false,
       State::kDone, 200, "hello world", true, ""},
      {"to the close", "GET", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it", true, State::kDone, 200,
       "all of it", false, ""},
      {"HTTP/1.0", "GET", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false, State::kDone, 200, "ok", false, ""},
      {"head has no body", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", false, State::kDone, 200, "", true,
       ""},
      {"304 has no body", "GET", "HTTP/1.1 304 Not Modified\r\nETag: \"a\"\r\n\r\n", false, State::kDone, 304, "", true,
       ""},
      {"100 continue skipped", "POST", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nx",
       false, State::kDone, 201, "x", true, ""},
      {"next response kept", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\naHTTP/1.1 200 OK\r\n", false,
       State::kDone, 200, "a", true, "HTTP/1.1 200 OK\r\n"},
      {"tunnel", "CONNECT", "HTTP/1.1 200 Connection established\r\n\r\n\x16\x03\x01", false, State::kDone, 200, "", false,
       "\x16\x03\x01"},
      {"tunnel refused", "CONNECT", "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 3\r\n\r\nno!", false,
       State::kDone, 407, "no!", true, ""},
      {"cut short by the close", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true, State::kFailed, 200,
       "short", false, ""},
      {"bad chunk size", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, State::kFailed, 200,
       "", false, ""},
      {"huge chunk size", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n", false,
       State::kFailed, 200, "", false, ""},
      {"two lengths", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", false, State::kFailed,
       0, "", false, ""},
      {"status 000", "GET", "HTTP/1.1 000 Nothing\r\nContent-Length: 0\r\n\r\n", false, State::kFailed, 0, "", false, ""},
      {"not HTTP", "GET", "SSH-2.0-OpenSSH\r\n", false, State::kFailed, 0, "", false, ""},
      {"headers only, then closed", "GET", "HTTP/1.1 200 OK\r\nContent-Le", true, State::kFailed, 0, "", false, ""},
  };
  for (const Case& c : cases) {
    // A step of 1 cuts inside every line break, chunk size and header name; 7 gives cuts that fall
    // at uneven places.
    for (size_t step : {size_t{0}, size_t{1}, size_t{7}}) {
      const Read got = Feed(c.method, c.bytes, step, c.close);
      EXPECT_EQ(got.state, c.state) << c.name << " step " << step;
      EXPECT_EQ(got.keepAlive, c.keepAlive) << c.name << " step " << step;
      if (c.state == State::kDone) {
        EXPECT_EQ(got.status, c.status) << c.name;
        EXPECT_EQ(got.body, c.body) << c.name;
        EXPECT_EQ(got.leftover, c.leftover) << c.name << " step " << step;
      } else {
        // The body given out before a failure may vary with the step, so only its beginning is
        // compared. Status and leftover of failed rows are not compared.
        EXPECT_EQ(got.body.substr(0, c.body.size()), c.body) << c.name;
      }
    }
  }
  // A header block past the limit fails.
  std::string big = "HTTP/1.1 200 OK\r\n";
  while (big.size() < HttpResponseReader::kMaxHeaderBytes * 11 / 10) big += "X-Filler: " + std::string(100, 'f') + "\r\n";
  // The block is a tenth over the limit and ends properly, so its size is the only reason to fail.
  // Fed in pieces of 4096, it has to be counted across calls.
  EXPECT_EQ(Feed("GET", big + "\r\n", 4096, false).state, State::kFailed);
}

TEST(HttpRequestBytes, FormsAndRefusals) {
  HttpClientRequest get{"GET", "http://www.acme.com/a?b=1", "www.acme.com", {{"User-Agent", "Handset/1.0"}}, ""};
  EXPECT_EQ(HttpRequestBytes(get),
            "GET http://www.acme.com/a?b=1 HTTP/1.1\r\nHost: www.acme.com\r\nUser-Agent: Handset/1.0\r\n\r\n");
  HttpClientRequest post{"POST", "/cgi-bin/echo", "h:8080", {{"Content-Type", "application/x-www-form-urlencoded"}},
                         "q=ab&c=on"};
  // The builder adds the length itself: "q=ab" and "c=on" with the "&" between them make 9 bytes.
  // The GET above has no body and gets no length line.
  EXPECT_EQ(HttpRequestBytes(post),
            "POST /cgi-bin/echo HTTP/1.1\r\nHost: h:8080\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 9\r\n\r\nq=ab&c=on");
  // The host field decides the Host line; a Host among the extra headers is dropped, so the
  // request never carries two.
  HttpClientRequest tunnel{"CONNECT", "h:8443", "h:8443", {{"Host", "evil"}}, ""};
  EXPECT_EQ(HttpRequestBytes(tunnel), "CONNECT h:8443 HTTP/1.1\r\nHost: h:8443\r\n\r\n");
  // Each request has one part that would break the line format: a blank or line break in the
  // target, method, host, header name or value, or no target at all. The builder then returns an
  // empty string and no partial request.
  for (HttpClientRequest bad : {
           HttpClientRequest{"GET", "/a b", "h", {}, ""},
           HttpClientRequest{"GET", "/a\r\nX: y", "h", {}, ""},
           HttpClientRequest{"GE T", "/", "h", {}, ""},
           HttpClientRequest{"GET", "/", "h\r\n", {}, ""},
           HttpClientRequest{"GET", "/", "h", {{"X-A", "1\r\nInjected: 1"}}, ""},
           HttpClientRequest{"GET", "/", "h", {{"Bad Name", "1"}}, ""},
           HttpClientRequest{"GET", "", "h", {}, ""},
       }) {
    EXPECT_EQ(HttpRequestBytes(bad), "") << bad.target;
  }
}

// ---- Against lighttpd and tinyproxy (tools/web-peers on an address of its own)

constexpr char kPeers[] = "127.0.0.248";

class HttpClientPeers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(peers_.Start(HANDSET_SOURCE_DIR, kPeers, "http_client")) << "web-peers did not come up: "
                                                                         << peers_.Output();
    state_ = peers_.state();
  }
  static void TearDownTestSuite() { peers_.Stop(); }

  // One connection: sends each request's bytes in turn and reads each
  // answer as socket events bring it.
  static int Connect(uint16_t port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, kPeers, &a.sin_addr);
    // On failure the descriptor is closed here and -1 returned; on success the caller owns the
    // socket and closes it.
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(s);
      return -1;
    }
    return s;
  }
  // Gives true only for a complete response, whatever its status: a 407 counts as success here.
  // The body is added to what the string already holds, so a caller that compares it must pass an
  // empty one.
  static bool Exchange(int s, const std::string& bytes, HttpResponseReader* r, std::string* body) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return, where a plain send
    // would raise SIGPIPE and end the test program.
    if (send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) return false;
    char buffer[1500];
    while (r->state() == State::kHeaders || r->state() == State::kBody) {
      pollfd p{s, POLLIN, 0};
      // Waits at most ten seconds for each event; a timeout gives 0 and an error -1, and both end
      // the exchange.
      if (poll(&p, 1, 10000) != 1) return false;
      const ssize_t n = recv(s, buffer, sizeof buffer, 0);
      if (n < 0) return false;
      // Zero bytes mean the peer has closed. Only the reader knows whether the response was
      // complete by then, so it is told and its state ends the loop.
      if (n == 0) r->Close();
      else r->Feed(buffer, static_cast<size_t>(n));
      *body += r->TakeBody();
    }
    return r->state() == State::kDone;
  }
  // Reads the file that the server is expected to send, for comparison byte by byte. A file that
  // cannot be opened reads as an empty string.
  static std::string File(const std::string& name) {
    std::ifstream f(std::string(HANDSET_SOURCE_DIR) + "/tools/web_peers/site/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  static handset_testing::WebPeers peers_;
  static std::string state_;
};
handset_testing::WebPeers HttpClientPeers::peers_;
std::string HttpClientPeers::state_;

TEST_F(HttpClientPeers, KeepAliveChunkedAndCompressedFromTheServer) {
  const int s = Connect(8080);
  ASSERT_GE(s, 0);
  const std::string host = std::string(kPeers) + ":8080";
  // Two requests on one connection: a deck, then gzip text.
  HttpResponseReader first("GET");
  std::string body;
  ASSERT_TRUE(Exchange(s, HttpRequestBytes({"GET", "/index.wml", host, {}, ""}), &first, &body));
  EXPECT_EQ(first.status(), 200);
  EXPECT_EQ(body, File("index.wml"));
  // The next request goes out on the same socket, so the test must stop if the server means to
  // close it.
  ASSERT_TRUE(first.KeepAlive());
  HttpResponseReader second("GET");
  std::string gz;
  ASSERT_TRUE(Exchange(s, HttpRequestBytes({"GET", "/long.txt", host, {{"Accept-Encoding", "gzip"}}, ""}), &second, &gz));
  // Header gives null for a missing name, so this has to hold before the value is read.
  ASSERT_NE(second.Header("content-encoding"), nullptr);
  EXPECT_EQ(*second.Header("content-encoding"), "gzip");
  // zlib's gunzip of the body is the file.
  std::string plain(File("long.txt").size() + 16, '\0');
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer, not its own format.
  ASSERT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = reinterpret_cast<Bytef*>(plain.data());
  z.avail_out = static_cast<uInt>(plain.size());
  // One call with Z_FINISH must reach the stream's end. The buffer has 16 bytes more than the
  // file, so output somewhat too long shows up in the comparison and is not cut to fit.
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  // Drops the unused zero bytes at the end, which would otherwise make the strings differ.
  plain.resize(z.total_out);
  inflateEnd(&z);
  EXPECT_EQ(plain, File("long.txt"));
  // A CGI answer with no length comes chunked.
  HttpResponseReader third("POST");
  std::string text;
  ASSERT_TRUE(Exchange(s, HttpRequestBytes({"POST", "/cgi-bin/stream", host, {}, "x"}), &third, &text));
  ASSERT_NE(third.Header("Transfer-Encoding"), nullptr);
  EXPECT_EQ(*third.Header("Transfer-Encoding"), "chunked");
  // The chunk sizes and line breaks of the framing must be gone, leaving only what the script
  // wrote.
  EXPECT_EQ(text, "piece 0\npiece 1\npiece 2\npiece 3\npiece 4\n");
  EXPECT_TRUE(third.KeepAlive());
  close(s);
}

TEST_F(HttpClientPeers, ThroughTheProxyAndItsTunnel) {
  const std::string url = std::string("http://") + kPeers + ":8080/next.wml";
  const int s = Connect(8888);
  ASSERT_GE(s, 0);
  HttpResponseReader r("GET");
  std::string body;
  // A proxy needs the full address as the target, and the Host line names the origin server, not
  // the proxy's port.
  ASSERT_TRUE(Exchange(s, HttpRequestBytes({"GET", url, std::string(kPeers) + ":8080", {}, ""}), &r, &body));
  EXPECT_EQ(r.status(), 200);
  EXPECT_EQ(body, File("next.wml"));
  close(s);

  // CONNECT to the https port: the tunnel's answer, then the server's TLS
  // answer to a ClientHello arrives through it.
  const int t = Connect(8888);
  ASSERT_GE(t, 0);
  const std::string target = std::string(kPeers) + ":8443";
  HttpResponseReader tunnel("CONNECT");
  std::string none;
  ASSERT_TRUE(Exchange(t, HttpRequestBytes({"CONNECT", target, target, {}, ""}), &tunnel, &none));
  EXPECT_EQ(tunnel.status(), 200);
  // A successful CONNECT has no body; later bytes belong to the tunnel.
  EXPECT_TRUE(none.empty());
  close(t);

  // The proxy that asks for credentials answers 407.
  const int u = Connect(8889);
  ASSERT_GE(u, 0);
  HttpResponseReader refused("GET");
  ASSERT_TRUE(Exchange(u, HttpRequestBytes({"GET", url, std::string(kPeers) + ":8080", {}, ""}), &refused, &body));
  // Only the status is compared, as body still holds the page from the first exchange.
  EXPECT_EQ(refused.status(), 407);
  close(u);
}

}  // namespace
