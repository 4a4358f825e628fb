// TLS client sessions over OpenSSL for the kit's sockets: one context with
// the trusted roots (the system's ca-certificates plus DER roots added by
// the kit) and a cache of sessions by host and port; one non-blocking
// session per socket whose bytes go through the socket's own read and
// write calls (a BIO of our own). TLS 1.2 at least, SNI for host names,
// the peer's name checked strictly (RFC 6125, no partial wildcards, IP
// addresses against IP entries) on every handshake, no renegotiation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using TlsDer = std::vector<uint8_t>;

// The bytes of one socket: read returns the count, 0 at the peer's close,
// -1 when nothing is there now and below -1 when the socket failed; write
// returns the count taken, -1 when it takes nothing now, below -1 when the
// socket is gone.
struct TlsTransport {
  int32_t (*read)(void* user, void* buffer, int32_t size) = nullptr;
  int32_t (*write)(void* user, const void* data, int32_t length) = nullptr;
  void* user = nullptr;
};

class TlsContext {
 public:
  // At most `cachedSessions` sessions are kept for resumption.
  explicit TlsContext(size_t cachedSessions = 5);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  bool ok() const;
  // Mixes bytes into OpenSSL's random generator.
  static void Seed(const uint8_t* bytes, size_t length);
  // Roots from a PEM file, or from every .crt and .pem file of a folder
  // (ca-certificates' /usr/share/ca-certificates/mozilla). Never OpenSSL's
  // default paths, which lie under the host's /etc.
  bool LoadRoots(const std::string& path);
  enum class RootResult { kAdded, kNotParsed, kRefused };
  RootResult AddRootDer(const uint8_t* der, size_t length);
  // The DER of every certificate in the trusted store, in its order.
  std::vector<TlsDer> TrustedRootsDer() const;
  size_t CachedSessions() const;

  struct Impl;
  Impl* impl() { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

enum class TlsStep {
  kDone,     // handshake finished
  kWant,     // waits for the socket
  kFailed,   // refused or broken; see VerifyResult
  kClosed,   // the peer closed
};

class TlsSession {
 public:
  // `host` is a name or a literal IPv4 or IPv6 address; it is what the
  // certificate must name. A cached session of the same host and port is
  // offered for resumption.
  TlsSession(TlsContext& context, const std::string& host, uint16_t port, TlsTransport transport);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  bool ok() const;
  TlsStep Handshake();
  bool established() const;
  // Bytes read (> 0); 0 after the peer's close alert; -1 nothing now;
  // -2 failed.
  int32_t Read(void* buffer, int32_t size);
  int32_t Peek(void* buffer, int32_t size);
  // Bytes written (> 0); -1 the socket takes nothing now; -2 failed.
  int32_t Write(const void* data, int32_t length);
  void Shutdown();

  // OpenSSL's X509 verification result (X509_V_OK is 0).
  long VerifyResult() const;
  // True when the chain was good but does not name the host.
  bool NameMismatch() const;
  bool Resumed() const;
  bool PeerClosed() const;
  std::string Protocol() const;
  // The peer's chain, the server's certificate first.
  std::vector<TlsDer> PeerChainDer() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// What the kit shows of one certificate.
struct TlsCertDescription {
  uint32_t version = 0;           // X.509 version number plus one; 0 when out of range
  std::string serialNumber;       // upper-case hex, '-' first when negative, "0" for zero
  std::string signatureAlgorithm; // at most 127 characters
  std::string issuer;             // one-line form: /SN=value...
  std::string validFrom;          // MM/DD/YY hh:mm:ss (UTC)
  std::string validTo;
  std::string subject;
  std::string publicKey;          // upper-case hex of the key's bit string
};

// False when the bytes are not one DER certificate.
bool TlsDescribeCertificate(const uint8_t* der, size_t length, TlsCertDescription* out);
