// TLS sessions against lighttpd's certificates (tools/web-peers on an
// address of its own) and openssl s_server (SNI, renegotiation).
#include "platform/browserkit/tls_session.h"
#include "tests/support/web_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Serves both as the address every test socket connects to and as a host in its own right: given
// to a TlsSession as the host, it must match the certificate by IP address instead of by name.
constexpr char kPeers[] = "127.0.0.246";
constexpr char kName[] = "web.handset-lab";

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A non-blocking TCP socket as the kit's device sockets are.
struct Socket {
  int fd = -1;
  // connect runs while the socket is still blocking, so the constructor returns with either a
  // finished connection or fd == -1. O_NONBLOCK is set only afterwards; set earlier, connect could
  // return before the connection stood.
  explicit Socket(uint16_t port) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, kPeers, &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
      return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  // Follows the transport's convention: a count of bytes, 0 once the peer has closed, -1 when
  // nothing is there yet, -2 for any other error.
  static int32_t Read(void* user, void* buffer, int32_t size) {
    const ssize_t n = recv(static_cast<Socket*>(user)->fd, buffer, static_cast<size_t>(size), 0);
    if (n >= 0) return static_cast<int32_t>(n);
    return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
  }
  // A send of 0 bytes counts as an error here, unlike a recv of 0. MSG_NOSIGNAL turns a write to a
  // closed connection into -2; without it SIGPIPE would end the whole test process.
  static int32_t Write(void* user, const void* data, int32_t length) {
    const ssize_t n = send(static_cast<Socket*>(user)->fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n > 0) return static_cast<int32_t>(n);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : -2;
  }
  // The transport carries a bare pointer to this Socket, so the Socket must stay where it is and
  // outlive the session. The tests declare it before the TlsSession, which is then destroyed
  // first.
  TlsTransport Transport() { return {Read, Write, this}; }
  // A hang-up or socket error also makes poll return 1, so true means only that the next read will
  // tell something. False is a timeout or a failed poll.
  bool Wait(int ms = 10000) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  }
};

// Runs the handshake as socket events would: a step per readable event.
TlsStep Handshake(TlsSession* tls, Socket* s) {
  for (;;) {
    const TlsStep step = tls->Handshake();
    if (step != TlsStep::kWant) return step;
    // Ten seconds of silence counts as a failed handshake, so a stuck peer fails the test instead
    // of hanging it. Tests that expect a refusal therefore check its reason too.
    if (!s->Wait()) return TlsStep::kFailed;
  }
}

// One GET over an established session; the response's bytes to the close.
std::string Get(TlsSession* tls, Socket* s, const std::string& host, const std::string& path) {
  // "Connection: close" has the server end the connection after its answer, which is what ends the
  // read loop below without waiting for a timeout.
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  if (tls->Write(request.data(), static_cast<int32_t>(request.size())) != static_cast<int32_t>(request.size())) {
    return "";
  }
  std::string answer;
  char buffer[4096];
  for (;;) {
    // Read comes before Wait because the TLS layer may already hold decrypted bytes, which poll on
    // the socket would not show. Whatever has arrived by a close, an error or a timeout is
    // returned as the answer.
    const int32_t n = tls->Read(buffer, sizeof buffer);
    if (n > 0) {
      answer.append(buffer, static_cast<size_t>(n));
    } else if (n == -1) {
      if (!s->Wait()) break;
    } else {
      break;
    }
  }
  return answer;
}

// The peers are started once and shared by every test of the suite; what a test changes lives in
// its own TlsContext, so trust and cached sessions do not pass from one test to the next.
class TlsPeers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ready_ = peers_.Start(HANDSET_SOURCE_DIR, kPeers, "tls_session");
    state_ = peers_.state();
  }
  // A fatal failure here keeps the test body from running, so a failed start is reported with the
  // peers' output instead of as a string of refused connections.
  void SetUp() override { ASSERT_TRUE(ready_) << "web-peers did not come up: " << peers_.Output(); }
  static void TearDownTestSuite() { peers_.Stop(); }
  // A context trusting the system's roots and, when asked, the test CA.
  static void Trust(TlsContext* context, bool testCa) {
    // A failed ASSERT in this helper leaves only the helper: the test is marked as failed, but its
    // body goes on with the roots added so far.
    ASSERT_TRUE(context->LoadRoots("/usr/share/ca-certificates/mozilla"));
    if (testCa) {
      const std::string der = ReadFile(state_ + "/pki/ca.der");
      ASSERT_EQ(context->AddRootDer(reinterpret_cast<const uint8_t*>(der.data()), der.size()),
                TlsContext::RootResult::kAdded);
    }
  }

  static handset_testing::WebPeers peers_;
  static std::string state_;
  static bool ready_;
};
handset_testing::WebPeers TlsPeers::peers_;
std::string TlsPeers::state_;
bool TlsPeers::ready_ = false;

TEST_F(TlsPeers, GoodCertificateFromAUserRootCarriesAPage) {
  TlsContext context;
  Trust(&context, true);
  // Both hosts reach the same server, whose one certificate has to match once by name and once by
  // address.
  for (const std::string& host : {std::string(kName), std::string(kPeers)}) {
    Socket s(8443);
    ASSERT_GE(s.fd, 0);
    TlsSession tls(context, host, 8443, s.Transport());
    ASSERT_TRUE(tls.ok());
    ASSERT_EQ(Handshake(&tls, &s), TlsStep::kDone) << host;
    EXPECT_EQ(tls.VerifyResult(), X509_V_OK);
    EXPECT_TRUE(tls.Protocol() == "TLSv1.3" || tls.Protocol() == "TLSv1.2") << tls.Protocol();
    // The chain starts with the server's own certificate, which the subject and issuer below
    // confirm.
    const std::vector<TlsDer> chain = tls.PeerChainDer();
    ASSERT_FALSE(chain.empty());
    TlsCertDescription leaf;
    ASSERT_TRUE(TlsDescribeCertificate(chain[0].data(), chain[0].size(), &leaf));
    EXPECT_EQ(leaf.subject, "/CN=web.handset-lab");
    EXPECT_EQ(leaf.issuer, "/O=Handset Lab/CN=Handset Lab Test CA");
    const std::string answer = Get(&tls, &s, host, "/index.wml");
    EXPECT_EQ(answer.compare(0, 15, "HTTP/1.1 200 OK"), 0) << answer.substr(0, 80);
    // The answer still has its headers in front, so the page is searched for within it, not
    // compared with the whole.
    EXPECT_NE(answer.find(ReadFile(std::string(HANDSET_SOURCE_DIR) + "/tools/web_peers/site/index.wml")),
              std::string::npos);
  }
}

TEST_F(TlsPeers, EachBadCertificateIsRefusedWithItsReason) {
  struct Case {
    uint16_t port;
    const char* host;
    bool testCa;
    long verify;
    bool nameMismatch;
  };
  // Each row is meant to fail for one reason. Port 8443 serves the certificate accepted in the
  // test above, so its rows fail on the missing CA or on the host alone; "handset-lab" shows that
  // a parent domain does not match. Port 8445 gives a different error for a name than for an
  // address.
  const Case cases[] = {
      {8443, kName, false, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, false},  // CA not trusted
      {8444, kName, true, X509_V_ERR_CERT_HAS_EXPIRED, false},
      {8445, kName, true, X509_V_ERR_HOSTNAME_MISMATCH, true},
      {8445, kPeers, true, X509_V_ERR_IP_ADDRESS_MISMATCH, true},
      {8443, "other.handset-lab", true, X509_V_ERR_HOSTNAME_MISMATCH, true},
      {8443, "handset-lab", true, X509_V_ERR_HOSTNAME_MISMATCH, true},
      {8446, kName, true, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, false},
      {8447, kName, true, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, false},
  };
  for (const Case& c : cases) {
    // A new context for each row keeps the test CA of one row from being trusted in the next, and
    // lets the cache count below start from zero.
    TlsContext context;
    Trust(&context, c.testCa);
    Socket s(c.port);
    ASSERT_GE(s.fd, 0);
    // The host is only what the certificate is checked against. The socket has already connected
    // to kPeers, so a name such as "other.handset-lab" needs no DNS entry.
    TlsSession tls(context, c.host, c.port, s.Transport());
    ASSERT_TRUE(tls.ok());
    EXPECT_EQ(Handshake(&tls, &s), TlsStep::kFailed) << c.port << " " << c.host;
    // Tells the expected refusal from a timeout or a handshake that broke for some other reason,
    // which also end in kFailed.
    EXPECT_EQ(tls.VerifyResult(), c.verify) << c.port << " " << c.host;
    EXPECT_EQ(tls.NameMismatch(), c.nameMismatch) << c.port << " " << c.host;
    EXPECT_EQ(tls.Write("x", 1), -2);
    // A resumed handshake carries no certificate to check, so a session with a refused peer must
    // not be left for a later connection to resume.
    EXPECT_EQ(context.CachedSessions(), 0u);
  }
}

TEST_F(TlsPeers, ASessionIsResumedOnlyForItsHostAndPort) {
  TlsContext context;
  Trust(&context, true);
  // Each call makes a new connection and a new session; only the context, and with it the session
  // cache, lasts from one call to the next.
  auto connect = [&](const std::string& host, bool* resumed) {
    Socket s(8443);
    TlsSession tls(context, host, 8443, s.Transport());
    if (Handshake(&tls, &s) != TlsStep::kDone) return false;
    *resumed = tls.Resumed();
    // The session tickets come after the handshake, with the answer.
    return Get(&tls, &s, host, "/index.wml").compare(0, 12, "HTTP/1.1 200") == 0;
  };
  // Starts as true so that the first EXPECT_FALSE proves the value was written by connect.
  bool resumed = true;
  ASSERT_TRUE(connect(kName, &resumed));
  EXPECT_FALSE(resumed);
  EXPECT_EQ(context.CachedSessions(), 1u);
  ASSERT_TRUE(connect(kName, &resumed));
  EXPECT_TRUE(resumed);
  // Same server, another name for it: a full handshake, its name checked.
  ASSERT_TRUE(connect(kPeers, &resumed));
  EXPECT_FALSE(resumed);
  ASSERT_TRUE(connect(kPeers, &resumed));
  EXPECT_TRUE(resumed);
  // Four connections leave two entries, one for each host and port pair: kName with 8443 and
  // kPeers with 8443.
  EXPECT_EQ(context.CachedSessions(), 2u);
}

// openssl s_server with the good certificate on a port of its own; its
// commands come through a pipe, its output goes to a log.
struct SServer {
  // -1 when there is no child to signal or reap: before the fork, after a failed pipe, or once
  // Stop has reaped it.
  pid_t pid = -1;
  int commands = -1;
  std::string log;
  SServer(const std::string& state, uint16_t port, const std::vector<std::string>& extra) {
    // The port is part of the name, so two servers running at once write to separate logs.
    log = state + "/s_server." + std::to_string(port) + ".log";
    int p[2];
    if (pipe(p) != 0) return;
    // -cert and -cert2 name the same certificate, so a client gets it whether or not it sends a
    // host name. Giving -servername makes s_server log the name it receives, which the host name
    // test looks for.
    std::vector<std::string> argv = {"/usr/bin/openssl", "s_server", "-accept", std::string(kPeers) + ":" +
                                     std::to_string(port), "-cert", state + "/pki/good.pem", "-key",
                                     state + "/pki/good.key", "-servername", kName, "-cert2", state + "/pki/good.pem",
                                     "-key2", state + "/pki/good.key"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    pid = fork();
    if (pid == 0) {
      dup2(p[0], 0);
      // The child gives up its copy of the write end; while holding it, it could never see the end
      // of input on its own stdin.
      close(p[1]);
      freopen(log.c_str(), "w", stdout);
      // Errors go to the same log, since s_server reports a failed handshake on stderr and the
      // renegotiation test searches for it.
      dup2(fileno(stdout), 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only if execv fails. _exit skips the exit handlers and buffered output that the
      // child copied from the test process.
      _exit(127);
    }
    close(p[0]);
    commands = p[1];
    // s_server prints ACCEPT once it listens; a client connecting before that would be refused.
    // The wait is at most 100 times 50 ms, about 5 seconds, and a server that never came up then
    // shows as a failed connection in the test.
    for (int i = 0; i < 100 && ReadFile(log).find("ACCEPT") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~SServer() {
    if (commands >= 0) close(commands);
    if (pid > 0) {
      kill(pid, SIGTERM);
      // Waiting for the child after the signal leaves no zombie and makes sure its listening
      // socket is gone before the destructor returns.
      waitpid(pid, nullptr, 0);
    }
  }
  // Lets a server given -naccept end by itself (its output then complete).
  void Stop() {
    if (commands >= 0) close(commands);
    // Keeps the destructor from closing the descriptor a second time, when its number may belong
    // to something else.
    commands = -1;
    for (int i = 0; i < 100 && pid > 0; ++i) {
      // Setting pid to -1 both ends the loop and keeps the destructor from signalling a process
      // number that has been given back to the system.
      if (waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  // Waits until the log holds the text.
  bool Logged(const std::string& text) const {
    // Reads the whole log again on each try, for about 5 seconds at most.
    for (int i = 0; i < 100; ++i) {
      if (ReadFile(log).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

// The server name extension carries DNS names only, not address literals, so a session for kPeers
// must send none.
TEST_F(TlsPeers, TheServerSeesTheHostNameOnlyForANamedHost) {
  TlsContext context;
  Trust(&context, true);
  {
    SServer server(state_, 9443, {});
    Socket s(9443);
    TlsSession tls(context, kName, 9443, s.Transport());
    ASSERT_EQ(Handshake(&tls, &s), TlsStep::kDone);
    EXPECT_EQ(tls.Write("named\n", 6), 6);
    EXPECT_TRUE(server.Logged("named"));
    EXPECT_NE(ReadFile(server.log).find("Hostname in TLS extension: \"web.handset-lab\""), std::string::npos)
        << ReadFile(server.log);
  }
  {
    SServer server(state_, 9446, {});
    Socket s(9446);
    TlsSession tls(context, kPeers, 9446, s.Transport());
    ASSERT_EQ(Handshake(&tls, &s), TlsStep::kDone);
    EXPECT_EQ(tls.Write("literal\n", 8), 8);
    // Seeing the application data in the log proves that the handshake's output is already there.
    // Without this wait, the missing host name line below could just mean that the log was read
    // too early.
    EXPECT_TRUE(server.Logged("literal"));
    EXPECT_EQ(ReadFile(server.log).find("Hostname in TLS extension"), std::string::npos) << ReadFile(server.log);
  }
}

TEST_F(TlsPeers, AnotherPortOfTheSameHostGetsAFullHandshake) {
  TlsContext context;
  Trust(&context, true);
  // Both servers stay up for the whole test. The last connection can resume only with the process
  // that issued its ticket, and the two differ for the client in nothing but the port.
  SServer first(state_, 9443, {});
  SServer second(state_, 9444, {});
  auto connect = [&](uint16_t port, bool* resumed) {
    Socket s(port);
    TlsSession tls(context, kName, port, s.Transport());
    if (Handshake(&tls, &s) != TlsStep::kDone) return false;
    // s_server sends its tickets after the handshake: read until they
    // are in, then check the session.
    tls.Write("x\n", 2);
    char byte;
    // Tickets are taken in inside Read, even when it returns -1 for want of application data. Ten
    // tries with waits of up to 50 ms give them about half a second.
    for (int i = 0; i < 10; ++i) {
      if (tls.Read(&byte, 1) == -1) s.Wait(50);
    }
    *resumed = tls.Resumed();
    return true;
  };
  bool resumed = true;
  ASSERT_TRUE(connect(9443, &resumed));
  EXPECT_FALSE(resumed);
  ASSERT_TRUE(connect(9444, &resumed));
  EXPECT_FALSE(resumed);
  // The entry for 9443 must have outlived the full handshake with 9444 in between.
  ASSERT_TRUE(connect(9443, &resumed));
  EXPECT_TRUE(resumed);
}

// Gives back standard output only. The exit status is dropped, so a failed command shows up as
// empty or short output in the caller's checks.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    pclose(f);
  }
  return out;
}

TEST_F(TlsPeers, CertificatesAreDescribedAsOpensslShowsThem) {
  for (const char* name : {"expired", "good", "self-signed", "ca"}) {
    const std::string pem = state_ + "/pki/" + name + ".pem";
    const std::string der = Shell("openssl x509 -in " + pem + " -outform DER");
    TlsCertDescription d;
    ASSERT_TRUE(TlsDescribeCertificate(reinterpret_cast<const uint8_t*>(der.data()), der.size(), &d)) << name;
    // Takes the text between the first '=' and the line's end, so later '=' signs stay:
    // "issuer=/O=Handset Lab/CN=Handset Lab Test CA" gives "/O=Handset Lab/CN=Handset Lab Test
    // CA". The compat option asks for this slash form.
    auto field = [&](const std::string& option) {
      std::string line = Shell("openssl x509 -in " + pem + " -noout -nameopt compat " + option);
      line = line.substr(line.find('=') + 1);
      return line.substr(0, line.find('\n'));
    };
    EXPECT_EQ(d.version, 3u) << name;
    EXPECT_EQ(d.serialNumber, field("-serial")) << name;
    EXPECT_EQ(d.subject, field("-subject")) << name;
    EXPECT_EQ(d.issuer, field("-issuer")) << name;
    EXPECT_EQ(d.signatureAlgorithm, "sha256WithRSAEncryption") << name;
    // The key's bit string is the DER of the RSA key, the end of the
    // SubjectPublicKeyInfo that openssl writes.
    std::string spki = Shell("openssl x509 -in " + pem + " -noout -pubkey | openssl pkey -pubin -outform DER | xxd -p -u");
    // xxd breaks its hex into lines, which would otherwise split the key's digits.
    spki.erase(std::remove(spki.begin(), spki.end(), '\n'), spki.end());
    // Must be fatal: with a shorter spki the subtraction below would wrap around and substr would
    // throw.
    ASSERT_GT(spki.size(), d.publicKey.size());
    EXPECT_EQ(spki.substr(spki.size() - d.publicKey.size()), d.publicKey) << name;
  }
  const std::string der = Shell("openssl x509 -in " + state_ + "/pki/expired.pem -outform DER");
  TlsCertDescription d;
  ASSERT_TRUE(TlsDescribeCertificate(reinterpret_cast<const uint8_t*>(der.data()), der.size(), &d));
  EXPECT_EQ(d.validFrom, "01/01/20 00:00:00");
  EXPECT_EQ(d.validTo, "02/01/20 00:00:00");
  // One byte short of the full encoding must be refused, not described in part.
  EXPECT_FALSE(TlsDescribeCertificate(reinterpret_cast<const uint8_t*>(der.data()), der.size() - 1, &d));
}

TEST_F(TlsPeers, ARenegotiationIsRefused) {
  TlsContext context;
  Trust(&context, true);
  // TLS 1.3 has no renegotiation, so the server is held to 1.2. With -naccept 1 it exits after
  // this one connection, which Stop relies on.
  SServer server(state_, 9445, {"-tls1_2", "-naccept", "1"});
  {
    Socket s(9445);
    TlsSession tls(context, kName, 9445, s.Transport());
    ASSERT_EQ(Handshake(&tls, &s), TlsStep::kDone);
    EXPECT_EQ(tls.Protocol(), "TLSv1.2");
    // Once its handshake is done, the server asks for a new one.
    ASSERT_TRUE(server.Logged("Secure Renegotiation"));
    // "r" on a line of its own is s_server's command to renegotiate.
    ASSERT_EQ(write(server.commands, "r\n", 2), 2);
    char buffer[64];
    int32_t n = -1;
    // The request is handled inside Read, so the loop keeps reading while it returns -1, for up to
    // 50 waits of 100 ms.
    for (int i = 0; i < 50 && n == -1; ++i) {
      n = tls.Read(buffer, sizeof buffer);
      if (n == -1) s.Wait(100);
    }
    // The server gives up on the connection; nothing was read.
    EXPECT_LE(n, 0);
  }
  // The block above has closed the client's connection, so the server can finish its only one and
  // exit, leaving a complete log.
  server.Stop();
  const std::string log = ReadFile(server.log);
  EXPECT_NE(log.find("SSL_do_handshake"), std::string::npos) << log;
  // The client's refusal reaches the server as a TLS alert, which s_server logs by this name.
  EXPECT_NE(log.find("no renegotiation"), std::string::npos) << log;
}

TEST(TlsContext, RootsAreCountedAndBadDerRefused) {
  TlsContext context;
  ASSERT_TRUE(context.ok());
  EXPECT_TRUE(context.TrustedRootsDer().empty());
  ASSERT_TRUE(context.LoadRoots("/usr/share/ca-certificates/mozilla"));
  const size_t system = context.TrustedRootsDer().size();
  EXPECT_GT(system, 50u);
  const std::vector<TlsDer> roots = context.TrustedRootsDer();
  // One byte missing and, further down, one byte too many: in both the length written in the DER
  // disagrees with the input, and the count of roots must not move.
  TlsDer cut(roots[0].begin(), roots[0].end() - 1);
  EXPECT_EQ(context.AddRootDer(cut.data(), cut.size()), TlsContext::RootResult::kNotParsed);
  TlsDer longer = roots[0];
  longer.push_back(0);
  EXPECT_EQ(context.AddRootDer(longer.data(), longer.size()), TlsContext::RootResult::kNotParsed);
  EXPECT_EQ(context.TrustedRootsDer().size(), system);
  EXPECT_FALSE(context.LoadRoots("/nonexistent-roots"));
}

TEST(TlsSession, NoSessionWithoutAHostToCheck) {
  TlsContext context;
  // Each line lacks one thing only. The first has real callbacks but an empty host, leaving
  // nothing to match a certificate against; the second has a host but no callbacks.
  EXPECT_FALSE(TlsSession(context, "", 443, TlsTransport{Socket::Read, Socket::Write, nullptr}).ok());
  EXPECT_FALSE(TlsSession(context, "a", 443, TlsTransport{}).ok());
}

}  // namespace
