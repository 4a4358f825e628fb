/*
 * Runs TLS client sessions with OpenSSL over read and write calls that the socket's owner
 * supplies. A TlsContext holds the SSL_CTX, its root store and a short list of resumable sessions;
 * a TlsSession holds one SSL whose BIO calls back into its transport. Handshake is repeated while
 * it returns kWant, and Read, Peek and Write work only after kDone. New sessions reach the
 * context's list through a callback that finds its owner on the SSL, so a context must outlive its
 * sessions. OpenSSL's error queue belongs to the thread, and old entries would mislead
 * SSL_get_error, hence the many ERR_clear_error calls.
 */
#include "platform/browserkit/tls_session.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>
#include <utility>

struct TlsContext::Impl {
  SSL_CTX* ctx = nullptr;
  size_t limit = 5;
  // Most recent first: {host:port, session}.
  std::list<std::pair<std::string, SSL_SESSION*>> sessions;

  // Takes over the caller's reference to `session`. An entry with the same key is freed and
  // replaced, so a key appears once. With a limit of 0 the new session itself is dropped again at
  // once.
  void Keep(const std::string& key, SSL_SESSION* session) {
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
      if (it->first == key) {
        SSL_SESSION_free(it->second);
        sessions.erase(it);
        break;
      }
    }
    sessions.emplace_front(key, session);
    while (sessions.size() > limit) {
      SSL_SESSION_free(sessions.back().second);
      sessions.pop_back();
    }
  }
  // The pointer still belongs to the list, and a hit does not move the entry forward, so the order
  // is that of storing, not of use.
  SSL_SESSION* Find(const std::string& key) const {
    for (const auto& s : sessions) {
      if (s.first == key) return s.second;
    }
    return nullptr;
  }
};

namespace {

// The slot number is asked for once per process, so the constructor and NewSession agree on it.
int SessionIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// The key of the host and port a session belongs to, kept on each SSL.
struct SessionOwner {
  TlsContext::Impl* context;
  std::string key;
};

// OpenSSL calls this when a session can be kept. Returning 1 tells it that the reference was taken
// over, and 0 that OpenSSL must release it; mixing these up would leak the session or free it
// twice. With TLS 1.3 tickets arrive after the handshake, so this can also run inside a read.
int NewSession(SSL* ssl, SSL_SESSION* session) {
  auto* owner = static_cast<SessionOwner*>(SSL_get_ex_data(ssl, SessionIndex()));
  if (owner == nullptr || SSL_get_verify_result(ssl) != X509_V_OK) return 0;
  owner->context->Keep(owner->key, session);
  return 1;
}

// ---- The socket BIO ----

int BioWrite(BIO* bio, const char* data, int length) {
  auto* t = static_cast<TlsTransport*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const int32_t n = t->write(t->user, data, length);
  if (n > 0) return n;
  // The retry flag is what makes SSL_get_error answer WANT_WRITE. Without it, as for a socket that
  // is gone, the same -1 counts as a failure.
  if (n == -1) BIO_set_retry_write(bio);
  return -1;
}

int BioRead(BIO* bio, char* buffer, int size) {
  auto* t = static_cast<TlsTransport*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const int32_t n = t->read(t->user, buffer, size);
  // A 0 is passed on as the end of the stream; only -1 from the transport is marked as worth a
  // retry.
  if (n >= 0) return n;
  if (n == -1) BIO_set_retry_read(bio);
  return -1;
}

long BioCtrl(BIO*, int command, long, void*) {
  // OpenSSL flushes the BIO after its handshake messages and takes a 0 as failure. Nothing is
  // buffered here, so the flush has already succeeded.
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* bio) {
  // OpenSSL refuses to read or write through a BIO until it is marked as initialised.
  BIO_set_init(bio, 1);
  return 1;
}

// Built on first use and shared by the BIOs of all sessions, so it is never freed.
BIO_METHOD* SocketMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kit socket");
    BIO_meth_set_write(m, BioWrite);
    BIO_meth_set_read(m, BioRead);
    BIO_meth_set_ctrl(m, BioCtrl);
    BIO_meth_set_create(m, BioCreate);
    return m;
  }();
  return method;
}

bool IsIpLiteral(const std::string& host) {
  // 16 bytes hold an IPv6 address, the larger of the two forms.
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

std::string Hex(const unsigned char* bytes, size_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

std::string TimeText(const ASN1_TIME* time) {
  std::tm tm{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) return "";
  char text[32];
  // tm_mon starts at 0 and tm_year counts from 1900: a date in January 2031 has 0 and 131, and
  // prints month 01 and year 31.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string OneLine(const X509_NAME* name) {
  // With a null buffer OpenSSL allocates the text, which must be given back with OPENSSL_free.
  char* text = X509_NAME_oneline(name, nullptr, 0);
  std::string line = text != nullptr ? text : "";
  OPENSSL_free(text);
  return line;
}

TlsDer Der(X509* cert) {
  // A null start pointer makes i2d_X509 allocate the buffer itself. If encoding fails, the result
  // is empty.
  unsigned char* bytes = nullptr;
  const int n = i2d_X509(cert, &bytes);
  TlsDer der;
  if (n > 0) der.assign(bytes, bytes + n);
  OPENSSL_free(bytes);
  return der;
}

bool AddPemFile(X509_STORE* store, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  bool any = false;
  // The loop ends at the first read that yields no certificate, and even a plain end of file
  // leaves an error in the queue, which is cleared below. Certificates added before that point
  // stay in the store.
  while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
    // The add stands first so that it runs even when `any` is already true. The store keeps its
    // own reference, so ours is freed next.
    any = X509_STORE_add_cert(store, cert) == 1 || any;
    X509_free(cert);
  }
  std::fclose(f);
  ERR_clear_error();
  return any;
}

}  // namespace

TlsContext::TlsContext(size_t cachedSessions) : impl_(std::make_unique<Impl>()) {
  impl_->limit = cachedSessions;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  // `ctx` stays null in the Impl, which is how ok() reports the failure.
  if (ctx == nullptr) return;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
  // With no callback given, a certificate that fails verification ends the handshake.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // The client mode is needed for NewSession to be called; the other flag keeps OpenSSL from
  // storing sessions a second time in its own cache.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(ctx, NewSession);
  impl_->ctx = ctx;
}

TlsContext::~TlsContext() {
  for (auto& s : impl_->sessions) SSL_SESSION_free(s.second);
  SSL_CTX_free(impl_->ctx);
}

bool TlsContext::ok() const { return impl_->ctx != nullptr; }

void TlsContext::Seed(const uint8_t* bytes, size_t length) {
  RAND_seed(bytes, static_cast<int>(length));
}

bool TlsContext::LoadRoots(const std::string& path) {
  if (!ok()) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(impl_->ctx);
  DIR* dir = opendir(path.c_str());
  // A path that does not open as a folder is tried as a single PEM file.
  if (dir == nullptr) return AddPemFile(store, path);
  bool any = false;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    // The length test keeps the offset from wrapping below zero and asks for something before the
    // extension: "a.pem" passes, ".pem" does not.
    if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".crt") == 0 || name.compare(name.size() - 4, 4, ".pem") == 0)) {
      any = AddPemFile(store, path + "/" + name) || any;
    }
  }
  closedir(dir);
  return any;
}

TlsContext::RootResult TlsContext::AddRootDer(const uint8_t* der, size_t length) {
  const unsigned char* p = der;
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(length));
  // d2i_X509 moves `p` past what it parsed, so bytes left after the certificate show up here and
  // are refused.
  if (cert == nullptr || p != der + length) {
    X509_free(cert);
    ERR_clear_error();
    return RootResult::kNotParsed;
  }
  const bool added = ok() && X509_STORE_add_cert(SSL_CTX_get_cert_store(impl_->ctx), cert) == 1;
  X509_free(cert);
  ERR_clear_error();
  return added ? RootResult::kAdded : RootResult::kRefused;
}

std::vector<TlsDer> TlsContext::TrustedRootsDer() const {
  std::vector<TlsDer> roots;
  if (!ok()) return roots;
  X509_STORE* store = SSL_CTX_get_cert_store(impl_->ctx);
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    // The store can also hold revocation lists, for which this gives null. The pointers are
    // borrowed and are not freed.
    X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
    if (cert != nullptr) roots.push_back(Der(cert));
  }
  return roots;
}

size_t TlsContext::CachedSessions() const { return impl_->sessions.size(); }

// ---- Sessions ----

struct TlsSession::State {
  TlsTransport transport;
  SessionOwner owner;
  SSL* ssl = nullptr;
  bool established = false;
  bool failed = false;
};

// Every early return leaves `ssl` null, so ok() is false and later calls fail without touching
// OpenSSL. The SSL and its BIO keep pointers into State, which lives on the heap and so does not
// move.
TlsSession::TlsSession(TlsContext& context, const std::string& host, uint16_t port, TlsTransport transport)
    : s_(std::make_unique<State>()) {
  s_->transport = transport;
  s_->owner = {context.impl(), host + ":" + std::to_string(port)};
  if (!context.ok() || host.empty() || transport.read == nullptr || transport.write == nullptr) return;
  SSL* ssl = SSL_new(context.impl()->ctx);
  if (ssl == nullptr) return;
  SSL_set_ex_data(ssl, SessionIndex(), &s_->owner);
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  bool named;
  // An address is matched against the certificate's IP entries and sent without SNI, which carries
  // only host names. A host name is both checked and sent.
  if (IsIpLiteral(host)) {
    named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
  } else {
    named = SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
  }
  BIO* bio = BIO_new(SocketMethod());
  if (!named || bio == nullptr) {
    // Until SSL_set_bio the BIO is still ours, so both are freed by hand; BIO_free accepts null.
    BIO_free(bio);
    SSL_free(ssl);
    ERR_clear_error();
    return;
  }
  BIO_set_data(bio, &s_->transport);
  // Given the same BIO for both directions, the SSL takes over our single reference and frees it
  // in SSL_free.
  SSL_set_bio(ssl, bio, bio);
  // SSL_set_session takes its own reference, so the list may drop the entry later. The key is host
  // and port, such as "a.test:443".
  if (SSL_SESSION* cached = context.impl()->Find(s_->owner.key)) SSL_set_session(ssl, cached);
  SSL_set_connect_state(ssl);
  s_->ssl = ssl;
}

TlsSession::~TlsSession() {
  // The body runs before State is destroyed, so the transport and the owner are still there for
  // the close alert and for SSL_free.
  Shutdown();
  SSL_free(s_->ssl);
}

bool TlsSession::ok() const { return s_->ssl != nullptr; }

TlsStep TlsSession::Handshake() {
  if (s_->ssl == nullptr || s_->failed) return TlsStep::kFailed;
  if (s_->established) return TlsStep::kDone;
  const int r = SSL_do_handshake(s_->ssl);
  if (r == 1) {
    s_->established = true;
    return TlsStep::kDone;
  }
  // SSL_get_error also looks at the error queue, so it must come before the queue is cleared.
  const int e = SSL_get_error(s_->ssl, r);
  ERR_clear_error();
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return TlsStep::kWant;
  // Failure is final. After kClosed too, the next call returns kFailed.
  s_->failed = true;
  return e == SSL_ERROR_ZERO_RETURN ? TlsStep::kClosed : TlsStep::kFailed;
}

bool TlsSession::established() const { return s_->established; }

namespace {

// Maps an OpenSSL result to the codes of Read, Peek and Write. Only a proper close alert gives 0;
// a connection that ends without one gives -2 and marks the session failed, so a cut-off stream
// can be told from a complete one.
int32_t Outcome(SSL* ssl, int r, bool* failed) {
  if (r > 0) return r;
  const int e = SSL_get_error(ssl, r);
  ERR_clear_error();
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return -1;
  if (e == SSL_ERROR_ZERO_RETURN) return 0;
  *failed = true;
  return -2;
}

}  // namespace

int32_t TlsSession::Read(void* buffer, int32_t size) {
  if (!s_->established || s_->failed || size <= 0) return -2;
  return Outcome(s_->ssl, SSL_read(s_->ssl, buffer, size), &s_->failed);
}

int32_t TlsSession::Peek(void* buffer, int32_t size) {
  if (!s_->established || s_->failed || size <= 0) return -2;
  return Outcome(s_->ssl, SSL_peek(s_->ssl, buffer, size), &s_->failed);
}

// After -1, call again with the same buffer and length: OpenSSL holds the unfinished record and
// rejects a changed retry. Partial writes are not switched on, so a positive result covers the
// whole length.
int32_t TlsSession::Write(const void* data, int32_t length) {
  if (!s_->established || s_->failed || length <= 0) return -2;
  return Outcome(s_->ssl, SSL_write(s_->ssl, data, length), &s_->failed);
}

void TlsSession::Shutdown() {
  if (s_->ssl == nullptr || !s_->established || s_->failed) return;
  // The close alert is sent when the socket takes it; a session that
  // ended cleanly stays resumable either way (a failed one is dropped).
  SSL_shutdown(s_->ssl);
  // The old flags are kept because PeerClosed reads the received bit. Without the sent bit,
  // SSL_free would mark the session as not resumable.
  SSL_set_shutdown(s_->ssl, SSL_get_shutdown(s_->ssl) | SSL_SENT_SHUTDOWN);
  ERR_clear_error();
}

long TlsSession::VerifyResult() const {
  // With no SSL the answer is an error code, so it cannot be taken for X509_V_OK. OpenSSL also
  // reports X509_V_OK before it has seen a certificate, so the value means something only once the
  // handshake has checked one.
  return s_->ssl != nullptr ? SSL_get_verify_result(s_->ssl) : X509_V_ERR_UNSPECIFIED;
}

bool TlsSession::NameMismatch() const {
  const long v = VerifyResult();
  // Two codes, because the constructor sets either a host name or an address to check.
  return v == X509_V_ERR_HOSTNAME_MISMATCH || v == X509_V_ERR_IP_ADDRESS_MISMATCH;
}

bool TlsSession::Resumed() const { return s_->ssl != nullptr && SSL_session_reused(s_->ssl) == 1; }

bool TlsSession::PeerClosed() const {
  // The bit is set when the alert is processed, so it appears only after a call that reads from
  // the peer.
  return s_->ssl != nullptr && (SSL_get_shutdown(s_->ssl) & SSL_RECEIVED_SHUTDOWN) != 0;
}

std::string TlsSession::Protocol() const { return s_->ssl != nullptr ? SSL_get_version(s_->ssl) : ""; }

std::vector<TlsDer> TlsSession::PeerChainDer() const {
  std::vector<TlsDer> chain;
  if (s_->ssl == nullptr) return chain;
  // The client's stack holds the server's certificate first.
  STACK_OF(X509)* certs = SSL_get_peer_cert_chain(s_->ssl);
  // The stack is borrowed from the SSL and is not freed. For a null stack the count is -1, so the
  // loop does not run.
  for (int i = 0; i < sk_X509_num(certs); ++i) chain.push_back(Der(sk_X509_value(certs, i)));
  return chain;
}

// ---- Certificate descriptions ----

bool TlsDescribeCertificate(const uint8_t* der, size_t length, TlsCertDescription* out) {
  const unsigned char* p = der;
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(length));
  if (cert == nullptr || p != der + length) {
    X509_free(cert);
    ERR_clear_error();
    return false;
  }
  TlsCertDescription d;
  const long version = X509_get_version(cert);
  // The encoding counts from 0, so a stored 2 is shown as version 3.
  d.version = version < 0 || version >= 255 ? 0 : static_cast<uint32_t>(version + 1);
  if (BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr)) {
    if (char* hex = BN_bn2hex(serial)) {
      d.serialNumber = hex;
      OPENSSL_free(hex);
    }
    BN_free(serial);
  }
  const X509_ALGOR* algorithm = nullptr;
  X509_get0_signature(nullptr, &algorithm, cert);
  const ASN1_OBJECT* object = nullptr;
  // `object` points into the certificate, so its name must be copied before X509_free.
  X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
  char name[128] = "";
  if (object != nullptr && OBJ_obj2txt(name, sizeof name, object, 0) > 0) d.signatureAlgorithm = name;
  d.issuer = OneLine(X509_get_issuer_name(cert));
  d.subject = OneLine(X509_get_subject_name(cert));
  d.validFrom = TimeText(X509_get0_notBefore(cert));
  d.validTo = TimeText(X509_get0_notAfter(cert));
  if (const ASN1_BIT_STRING* key = X509_get0_pubkey_bitstr(cert)) {
    // The bit string's data comes without the leading count of unused bits found in the DER.
    d.publicKey = Hex(ASN1_STRING_get0_data(key), static_cast<size_t>(ASN1_STRING_length(key)));
  }
  X509_free(cert);
  ERR_clear_error();
  *out = std::move(d);
  return true;
}
