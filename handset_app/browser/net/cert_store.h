// The kit's TLS trust and certificate store: the TLS context every secure
// kit socket uses (system roots and the 16 user roots of the device
// objects "tls.x509.rootcert..0" to "..15"), reference-counted lists of
// certificate descriptions that sockets, responses and the certificate
// pages share, the certificate text, and the kit status of a failed
// verification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/browserkit/tls_session.h"

// One certificate as the kit shows it.
struct CertInfo {
  uint32_t version = 0;
  std::string serialNumber;
  std::string signatureAlgorithm;
  std::string issuer;
  std::string validFrom;
  std::string validTo;
  std::string subject;
  std::string publicKey;
};

// A list of certificates, the server's first; shared by its holders.
struct CertList {
  std::vector<CertInfo> certs;
  uint32_t uses = 1;
};
using CertListHandle = CertList*;

inline constexpr int kCertUserRoots = 16;
inline constexpr size_t kCertUserRootBytes = 2048;
// The device object name of user root i is this prefix and i in decimal.
inline constexpr char kCertUserRootObject[] = "tls.x509.rootcert..";
// Where the system's roots are read from (ca-certificates).
inline constexpr char kCertSystemRoots[] = "/usr/share/ca-certificates/mozilla";

// ---- TLS context and trust (built at socket-layer start) ----

// Seeds the random generator from the device, builds the context and loads
// the system roots and the user roots. False when no context could be made.
bool CertTrustInit();
void CertTrustShutdown();
TlsContext* CertTlsContext();
// The user roots loaded (DER), by slot; an empty slot is empty.
const std::vector<uint8_t>& CertUserRoot(int slot);

// The kit status of a TLS socket's verification (SockGetError's table):
// 0 when the verification passed, else 5 to 11. A name that the
// certificate does not carry is status 10.
uint32_t CertKitStatus(long verifyResult, bool nameMismatch);
// The request status of a refused certificate (kit status 5 to 11), whose
// message names the fault: untrusted 36, undecryptable 33, undecodable 32,
// bad signature 37, out of date 34, another host's 35, else 31.
uint32_t CertRequestStatus(uint32_t kitStatus);

// ---- Certificate lists and the store ----

void CertStoreInit();
void CertStoreShutdown();
// Registers a list: an equal list already held gets one more use and the
// new one is freed. Null in, null out.
CertListHandle CertStoreAdd(CertListHandle list);
int CertStoreContains(CertListHandle list);
void CertStoreRelease(CertListHandle list);
size_t CertStoreCount();

// A new list from DER certificates (one that does not parse is left out);
// null when none is left.
CertListHandle CertListFromDer(const std::vector<TlsDer>& chain);
CertListHandle CertListFromSession(const TlsSession& session);
// Every certificate of the trusted store, in the reverse of its order.
CertListHandle CertListRootCerts();
void CertListFree(CertListHandle list);
int CertListEqual(CertListHandle a, CertListHandle b);
// The text of every certificate; empty for no list.
std::string CertListText(CertListHandle list);
