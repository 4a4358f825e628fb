// The kit's TLS trust and certificate store; the user roots read from
// device objects and checked against lighttpd's certificates
// (tools/web-peers on an address of its own).
#include "handset_app/browser/net/cert_store.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/net/auth_prompts.h"
#include "handset_app/browser/net/kit_sockets.h"
#include "tests/support/web_peers.h"

namespace {

// The loopback address the peers listen on. It also stands in for the host name in some
// handshakes, so that a certificate is checked against an address as well as against a name.
constexpr char kPeers[] = "127.0.0.244";
constexpr char kName[] = "web.handset-lab";

// A file that cannot be opened gives an empty string and no error, so a missing file shows only in
// the checks that use its bytes.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The device objects and error reports the kit sees.
struct Device {
  std::map<std::string, std::string> objects;
  std::vector<int> errorLines;
  // The device ops are lambdas without captures, so they find their data through this one static
  // pointer. The last device installed is the one they see.
  static Device*& Current() {
    static Device* d = nullptr;
    return d;
  }
  void Install() {
    Current() = this;
    BrowserDevOps ops;
    // On entry *length is the room in the buffer, on return the bytes copied. An object larger
    // than the room is cut to fit and still returns 0.
    ops.DevReadObject = [](const char* name, void* buffer, int32_t* length, int32_t) {
      auto it = Current()->objects.find(name);
      // A missing object and one that exists but fails to read have different results, because the
      // walk over the root slots is expected to end at the first and to go on past the second.
      if (it == Current()->objects.end()) return kStsMMCBadObject;
      if (it->second == "unreadable") return -1;
      const int32_t n = std::min<int32_t>(*length, static_cast<int32_t>(it->second.size()));
      std::memcpy(buffer, it->second.data(), static_cast<size_t>(n));
      *length = n;
      return 0;
    };
    ops.DevReportError = [](int16_t, int16_t, uint16_t line) { Current()->errorLines.push_back(line); };
    browser_InstallDevOps(ops);
  }
  // Current() keeps pointing at this object, so empty ops have to replace the lambdas before it is
  // gone. Shutting the trust down as well makes the next test load its own roots.
  ~Device() {
    browser_InstallDevOps(BrowserDevOps{});
    CertTrustShutdown();
  }
};

class Peers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs once per test suite. KitSockets inherits it, so that suite starts and stops the peers
    // again through the same static members. The result is only stored here; SetUp asserts it for
    // each test.
    ready_ = peers_.Start(HANDSET_SOURCE_DIR, kPeers, "cert_store");
    state_ = peers_.state();
  }
  void SetUp() override { ASSERT_TRUE(ready_) << "web-peers did not come up: " << peers_.Output(); }
  static void TearDownTestSuite() { peers_.Stop(); }
  static std::string CaDer() { return ReadFile(state_ + "/pki/ca.der"); }

  // A handshake on a non-blocking socket; the kit status and the session's
  // peer list.
  static uint32_t Connect(uint16_t port, const std::string& host, CertListHandle* peers) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, kPeers, &a.sin_addr);
    // The connect runs while the socket still blocks, so its result is final here and O_NONBLOCK
    // comes after it. 99 is none of the statuses the tests expect, so a closed port cannot pass
    // for a refused certificate.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      return 99;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    static int current;
    // Assigned apart from the declaration, since a static's initialiser would run on the first
    // call only and later handshakes would use the first socket's number.
    current = fd;
    TlsTransport t;
    t.read = [](void*, void* b, int32_t n) -> int32_t {
      // The transport's results: a count of bytes, with 0 when the peer has closed, -1 when the
      // call would block and should be tried again, -2 for any other error.
      const ssize_t r = recv(current, b, static_cast<size_t>(n), 0);
      return r >= 0 ? static_cast<int32_t>(r) : errno == EAGAIN ? -1 : -2;
    };
    t.write = [](void*, const void* d, int32_t n) -> int32_t {
      // MSG_NOSIGNAL turns a write to a closed connection into an error result; without it SIGPIPE
      // would end the whole test program.
      const ssize_t r = send(current, d, static_cast<size_t>(n), MSG_NOSIGNAL);
      return r > 0 ? static_cast<int32_t>(r) : r < 0 && errno == EAGAIN ? -1 : -2;
    };
    TlsSession tls(*CertTlsContext(), host, port, t);
    TlsStep step;
    while ((step = tls.Handshake()) == TlsStep::kWant) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10000) != 1) break;
    }
    if (peers != nullptr) *peers = CertListFromSession(tls);
    const uint32_t status = step == TlsStep::kDone ? 0 : CertKitStatus(tls.VerifyResult(), tls.NameMismatch());
    close(fd);
    return status;
  }

  static handset_testing::WebPeers peers_;
  static std::string state_;
  static bool ready_;
};
handset_testing::WebPeers Peers::peers_;
std::string Peers::state_;
bool Peers::ready_ = false;

// Several verification codes share one status: 9 and 10, a certificate not yet valid or expired,
// both give 9. Status 10 needs the mismatch flag: 62 gives 10 with it and 11 without. Codes
// outside the groups, such as 3, end in 11.
TEST(CertStatus, VerificationResultsMapAsTheKitsTable) {
  struct Case {
    long verify;
    bool mismatch;
    uint32_t status;
  };
  for (const Case& c : {Case{0, false, 0}, Case{2, false, 5}, Case{18, false, 5}, Case{19, false, 5},
                        Case{20, false, 5}, Case{21, false, 5}, Case{27, false, 5}, Case{4, false, 6},
                        Case{6, false, 7}, Case{13, false, 7}, Case{14, false, 7}, Case{7, false, 8},
                        Case{9, false, 9}, Case{10, false, 9}, Case{62, true, 10}, Case{64, true, 10},
                        // OpenSSL's own 51 is not the kit's name check.
                        Case{51, false, 11}, Case{3, false, 11}, Case{62, false, 11}}) {
    EXPECT_EQ(CertKitStatus(c.verify, c.mismatch), c.status) << c.verify;
  }
}

TEST_F(Peers, UserRootsLoadUntilTheFirstMissingSlot) {
  Device device;
  device.objects["tls.x509.rootcert..0"] = "not a certificate";
  device.objects["tls.x509.rootcert..1"] = "unreadable";
  device.objects["tls.x509.rootcert..2"] = CaDer();
  device.objects["tls.x509.rootcert..4"] = CaDer();  // after the gap at 3: never read
  device.Install();
  ASSERT_TRUE(CertTrustInit());
  // One error line for each bad slot, in slot order: slot 0 holds bytes that are no certificate,
  // slot 1 cannot be read. Neither stops the walk, and the missing slot 3 ends it without a
  // report.
  EXPECT_EQ(device.errorLines, (std::vector<int>{3323, 3310}));
  // 17 is the length of "not a certificate": the slot's bytes stay available even though they were
  // refused as a root.
  EXPECT_TRUE(CertUserRoot(0).size() == 17);
  EXPECT_EQ(CertUserRoot(2).size(), CaDer().size());
  EXPECT_TRUE(CertUserRoot(4).empty());
  CertListHandle roots = CertListRootCerts();
  ASSERT_NE(roots, nullptr);
  // Far more than the one user root, so the list must also hold the roots the trust store has
  // without the device.
  EXPECT_GT(roots->certs.size(), 50u);
  // The trusted store's order reversed: the user root, added last, first.
  EXPECT_EQ(roots->certs.front().subject, "/O=Handset Lab/CN=Handset Lab Test CA");
  CertListFree(roots);
}

TEST_F(Peers, TheTestCaAsAUserRootAndTheBadCertificatesStatuses) {
  Device device;
  device.objects["tls.x509.rootcert..0"] = CaDer();
  device.Install();
  ASSERT_TRUE(CertTrustInit());
  CertStoreInit();
  CertListHandle first = nullptr, second = nullptr;
  EXPECT_EQ(Connect(8443, kName, &first), 0u);
  EXPECT_EQ(Connect(8443, kPeers, &second), 0u);
  ASSERT_NE(first, nullptr);
  // The server sends its own certificate only; the CA that signed it comes from the user root.
  ASSERT_EQ(first->certs.size(), 1u);
  // Two sockets to one server share one registered list.
  EXPECT_EQ(CertStoreAdd(first), first);
  // An equal list is already registered, so the store answers with that one and counts a second
  // use. The caller has to go on with the returned handle; `second` is not used again.
  EXPECT_EQ(CertStoreAdd(second), first);
  EXPECT_EQ(first->uses, 2u);
  EXPECT_EQ(CertStoreCount(), 1u);
  const std::string text = CertListText(first);
  // rfind with position 0 matches at the start only, so this checks a prefix.
  EXPECT_EQ(text.rfind("Version: 3\nSerial Number: 1", 0), 0u) << text;
  EXPECT_NE(text.find("\nIssuer: /O=Handset Lab/CN=Handset Lab Test CA\nValid From: "), std::string::npos);
  EXPECT_NE(text.find("\nSubject: /CN=web.handset-lab\nPublic Key: "), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
  CertStoreRelease(first);
  // Two adds need two releases: the first brings the uses from 2 to 1 and the list stays, the
  // second removes it from the store.
  EXPECT_EQ(CertStoreContains(first), 1);
  CertStoreRelease(first);
  EXPECT_EQ(CertStoreCount(), 0u);
  CertStoreShutdown();

  struct Case {
    uint16_t port;
    const char* host;
    uint32_t status;
  };
  // Read with the status table above: 9 is a fault in the validity dates, 10 a name that does not
  // match, 5 a chain that leads to no trusted root. Port 8445 is tried by name and by address, and
  // both must fail the name check.
  for (const Case& c : {Case{8444, kName, 9}, Case{8445, kName, 10}, Case{8445, kPeers, 10},
                        Case{8446, kName, 5}, Case{8447, kName, 5}}) {
    EXPECT_EQ(Connect(c.port, c.host, nullptr), c.status) << c.port << " " << c.host;
  }
}

// The same port and name give 0 when the CA is in a root slot, so the trust in that server comes
// from the device object alone.
TEST_F(Peers, WithoutTheUserRootTheGoodServerIsNotTrusted) {
  Device device;
  device.Install();
  ASSERT_TRUE(CertTrustInit());
  EXPECT_EQ(Connect(8443, kName, nullptr), 5u);
}

// ---- Kit sockets over device sockets to lighttpd ----

struct Kit {
  std::vector<std::pair<uint16_t, uint32_t>> posted;
  std::vector<uint16_t> notes;
  // Overwritten by every notification with whatever list it carried, null included. The pointer is
  // only looked at here and never released through this field.
  CertListHandle certs = nullptr;
  // Counts the calls of the write op, failed ones too, so an unchanged count proves that the
  // device was not even asked.
  int deviceWrites = 0;
  int fd = -1;
  static Kit*& Current() {
    static Kit* k = nullptr;
    return k;
  }
};

class KitSockets : public Peers {
 protected:
  void SetUp() override {
    Peers::SetUp();
    // A failed ASSERT in the base's SetUp returns from that function only, so this one has to look
    // for the failure itself.
    if (HasFatalFailure()) return;
    Kit::Current() = &kit;
    device.objects["tls.x509.rootcert..0"] = CaDer();
    device.Install();
    // Starts from the ops that device.Install() has just set and adds the socket calls. Beginning
    // with empty ops would lose DevReadObject, and with it the user root.
    BrowserDevOps ops = browser_DevOps();
    ops.DevSocketTCPOpen = [](int, int, uint32_t address, uint16_t, uint16_t port) -> int32_t {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(address);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
      }
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      Kit::Current()->fd = fd;
      return fd;
    };
    // As the handset's porting call: 0 when nothing waits, negative on an
    // error.
    ops.DevSocketRead = [](int32_t fd, void* b, int32_t n) -> int32_t {
      const ssize_t r = recv(fd, b, static_cast<size_t>(n), 0);
      if (r < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
      return static_cast<int32_t>(r);
    };
    ops.DevSocketWrite = [](int32_t fd, const void* d, int32_t n) -> int32_t {
      ++Kit::Current()->deviceWrites;
      const ssize_t r = send(fd, d, static_cast<size_t>(n), MSG_NOSIGNAL);
      return r > 0 ? static_cast<int32_t>(r) : -1;
    };
    ops.DevSocketClose = [](int32_t fd, int) { close(fd); };
    browser_InstallDevOps(ops);
    // Posted events are only recorded. Until delivers them later, so no event is handled inside
    // the call that posted it.
    SockInit([](uint16_t c, uint32_t code, int) {
      Kit::Current()->posted.emplace_back(c, code);
      return 0;
    });
  }
  // Runs before the fixture's members are destroyed, so the device ops are still installed while
  // the sockets shut down.
  void TearDown() override { SockShutdown(); }

  static void Note(SockHandle, uint16_t note, CertListHandle certs) {
    Kit::Current()->notes.push_back(note);
    Kit::Current()->certs = certs;
  }
  static uint32_t Address() {
    in_addr a{};
    inet_pton(AF_INET, kPeers, &a);
    return ntohl(a.s_addr);
  }
  // Device events as the porting layer would post them, until the owner
  // hears `note` (or a close).
  bool Until(uint16_t note) {
    // At most 200 rounds of 100 ms waits, about 20 seconds. Notes are looked at first and not
    // removed, so one heard earlier returns at once; a caller that waits for a fresh note must
    // clear them. A close ahead of the wanted note gives false.
    for (int i = 0; i < 200; ++i) {
      for (uint16_t n : kit.notes) {
        if (n == note || n == kSockClosed) return n == note;
      }
      // Events the layer posted for itself, then the device's.
      std::vector<std::pair<uint16_t, uint32_t>> posted;
      // Handling an event may post another one and grow kit.posted, so the loop runs over a
      // swapped-out copy. New events wait for the next round.
      posted.swap(kit.posted);
      for (const auto& [c, code] : posted) {
        // Release events are taken off the queue without being delivered. The tests send them by
        // hand after SockClose.
        if (c != kSockRelease) SockHandleEvent(c, code);
      }
      pollfd p{kit.fd, POLLIN, 0};
      if (poll(&p, 1, 100) == 1) SockHandleEvent(kSockReadable, static_cast<uint32_t>(kit.fd));
    }
    return false;
  }

  Device device;
  Kit kit;
};

TEST_F(KitSockets, AnHttpsPageThroughTheKitSocket) {
  const SockHandle h = SockTcpOpen(Address(), 0x0001, 0, 8443, Note);
  ASSERT_NE(h, kNoSock);
  ASSERT_EQ(SockTlsStart(h, kName), 1);
  // Handshaking, or done when the server's answer was already there.
  EXPECT_NE(SockGetTlsState(h), SockTlsState::kNone);
  ASSERT_TRUE(Until(kSockWritable));
  EXPECT_EQ(SockGetTlsState(h), SockTlsState::kEstablished);
  ASSERT_NE(kit.certs, nullptr);
  EXPECT_EQ(kit.certs->certs[0].subject, "/CN=web.handset-lab");
  EXPECT_EQ(CertStoreContains(kit.certs), 1);
  const std::string request =
      std::string("GET /index.wml HTTP/1.1\r\nHost: ") + kName + "\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(SockWrite(h, request.data(), static_cast<int32_t>(request.size())), static_cast<int32_t>(request.size()));
  std::string answer;
  // Without this the notes from the handshake would still be there, and Until could return for one
  // of them instead of for new data.
  kit.notes.clear();
  for (int i = 0; i < 100 && answer.find("</wml>") == std::string::npos; ++i) {
    if (!Until(kSockReadable)) break;
    kit.notes.clear();
    char buffer[512];
    int32_t n;
    while ((n = SockRead(h, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK", 0), 0u) << answer.substr(0, 60);
  EXPECT_NE(answer.find("</wml>"), std::string::npos);
  EXPECT_EQ(SockGetError(h), 0u);
  // Saved for the events after the close, which are addressed by the device's socket number and
  // not by the handle.
  const uint32_t dev = static_cast<uint32_t>(kit.fd);
  SockClose(h, 0);
  EXPECT_EQ(CertStoreCount(), 0u);
  ASSERT_FALSE(kit.posted.empty());
  EXPECT_EQ(kit.posted.back(), (std::pair<uint16_t, uint32_t>{kSockRelease, dev}));
  // After the close the number belongs to no open socket, so a late readable event is refused with
  // -1.
  EXPECT_EQ(SockHandleEvent(kSockReadable, dev), -1);
  EXPECT_EQ(SockHandleEvent(kSockRelease, dev), -1);
  EXPECT_EQ(SockCount(), 0u);
}

TEST_F(KitSockets, ARefusedCertificateClosesWithItsStatus) {
  struct Case {
    uint16_t port;
    uint32_t status;
    // The request's status and its message: the fault named, not a
    // network or circuit error.
    uint32_t request;
    uint16_t message;
  };
  for (const Case& c : {Case{8444, 9, 34, 7737}, Case{8445, 10, 35, 7738}, Case{8446, 5, 36, 7739},
                        Case{8447, 5, 36, 7739}}) {
    kit.notes.clear();
    const SockHandle h = SockTcpOpen(Address(), 0x0001, 0, c.port, Note);
    ASSERT_NE(h, kNoSock);
    // The server's answer may already be there for the first step, which
    // then fails at once (0); else the refusal comes as notification 23.
    if (SockTlsStart(h, kName) == 1) {
      // False also when the time runs out, hence the check below that the last note really is the
      // close.
      EXPECT_FALSE(Until(kSockWritable)) << c.port;
      ASSERT_FALSE(kit.notes.empty());
      EXPECT_EQ(kit.notes.back(), kSockClosed);
    }
    EXPECT_EQ(SockGetTlsState(h), SockTlsState::kNone);
    EXPECT_EQ(SockGetError(h), c.status) << c.port;
    EXPECT_EQ(SockCertError(h), c.status) << c.port;
    EXPECT_EQ(CertRequestStatus(SockCertError(h)), c.request) << c.port;
    EXPECT_EQ(reqman::StatusToMessageId(c.request), c.message) << c.port;
    // Nothing reaches the device after the close.
    const int writes = kit.deviceWrites;
    EXPECT_EQ(SockWrite(h, "x", 1), -1);
    EXPECT_EQ(kit.deviceWrites, writes);
    const uint32_t dev = static_cast<uint32_t>(kit.fd);
    SockClose(h, 1);
    SockHandleEvent(kSockRelease, dev);
  }
  EXPECT_EQ(SockCount(), 0u);
}

TEST_F(KitSockets, ABearerLossClosesItsSocketsWithTheReason) {
  const SockHandle h = SockTcpOpen(Address(), 0x0201, 0, 8080, Note);
  ASSERT_NE(h, kNoSock);
  // The upper half, 0x0201, is the bearer the socket was opened with; the lower half, 5, is the
  // reason, which the socket reports as error 17.
  EXPECT_EQ(SockHandleEvent(kSockBearerLost, 0x02010005), 1);
  EXPECT_EQ(kit.notes, std::vector<uint16_t>{kSockClosed});
  EXPECT_EQ(SockGetError(h), 17u);
  const uint32_t dev = static_cast<uint32_t>(kit.fd);
  SockClose(h, 1);
  SockHandleEvent(kSockRelease, dev);
  // A transaction on that bearer hears of the loss and ends; an event that
  // ends no transaction closes every open socket with status 1.
  static std::vector<std::pair<uint32_t, uint32_t>> heard;
  ASSERT_EQ(NapTxnStart([](uint32_t code, uint32_t status) { heard.emplace_back(code, status); }, 0x0201), 1);
  const SockHandle other = SockTcpOpen(Address(), 0x0001, 0, 8080, Note);
  kit.notes.clear();
  // The transaction hears the event's code with the top bit set: 0x02010003 becomes 0x82010003.
  // The open socket is on bearer 0x0001 and hears nothing.
  SockHandleEvent(kSockBearerLost, 0x02010003);
  EXPECT_EQ(heard, (std::vector<std::pair<uint32_t, uint32_t>>{{0x0201, 0x82010003}}));
  EXPECT_TRUE(kit.notes.empty());
  // The loss has already ended the transaction, so this event finds none to end and closes the
  // socket on the other bearer too.
  NapNotify(0x0201, 0);
  EXPECT_EQ(kit.notes, std::vector<uint16_t>{kSockClosed});
  EXPECT_EQ(SockGetError(other), 1u);
  const uint32_t otherDev = static_cast<uint32_t>(kit.fd);
  SockClose(other, 1);
  SockHandleEvent(kSockRelease, otherDev);
}

}  // namespace
