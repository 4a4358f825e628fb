// libFuzzer target: bytes read as one DER certificate and described for
// the kit's certificate pages, then as a chain of two, listed and written
// as text. Seeded with a certificate made here.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "handset_app/browser/net/cert_store.h"
#include "tests/fuzz/seed_dir.h"

namespace {

// Describes the input as one certificate, then cuts it in two and takes the halves through the
// chain list functions. This function makes the valid certificate that is written as a seed at
// start-up, so that mutation begins from real DER. If key, certificate or signature cannot be
// made, it returns an empty string.
std::string SelfSigned() {
  std::string der;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key != nullptr && cert != nullptr) {
    // The field counts from zero, so 2 means X.509 version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 4097);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("fuzz.test"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    // Signing comes after the fields are set, as the signature covers them.
    if (X509_sign(cert, key, EVP_sha256()) > 0) {
      // A null pointer makes i2d_X509 allocate the buffer, hence the OPENSSL_free.
      unsigned char* bytes = nullptr;
      const int n = i2d_X509(cert, &bytes);
      if (n > 0) der.assign(reinterpret_cast<char*>(bytes), static_cast<size_t>(n));
      OPENSSL_free(bytes);
    }
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return der;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv, {SelfSigned()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TlsCertDescription d;
  TlsDescribeCertificate(data, size, &d);
  // Rounds down: 7 bytes split into 3 and 4, and an empty input gives two empty entries.
  const size_t half = size / 2;
  std::vector<TlsDer> chain = {TlsDer(data, data + half), TlsDer(data + half, data + size)};
  CertListHandle list = CertListFromDer(chain);
  CertListText(list);
  CertListEqual(list, list);
  CertListFree(list);
  return 0;
}
