/*
 * Keeps the TLS trust context with its user roots, and a shared store of certificate lists counted
 * by uses. CertTrustInit builds the context from the system roots and the user roots read from
 * device storage; until it succeeds, CertTlsContext returns null. Peer chains and trusted roots
 * become lists of described fields, which CertStoreAdd merges by content and CertStoreRelease
 * frees on the last use. Verification results pass through two mappings, first to a kit status and
 * then to a request status. Both the trust state and the store are function-local statics without
 * a lock here.
 */
#include "handset_app/browser/net/cert_store.h"

#include <algorithm>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"

namespace {

// The module number of the kit's certificate code in its error reports.
constexpr int16_t kCertModule = 918;

struct Trust {
  std::unique_ptr<TlsContext> context;
  std::vector<uint8_t> userRoots[kCertUserRoots];
};
Trust& TheTrust() {
  static Trust trust;
  return trust;
}

std::vector<CertListHandle>& Store() {
  static std::vector<CertListHandle> store;
  return store;
}

// Slots are read in order and the first kStsMMCBadObject ends the loop, so a root stored after
// such a slot is not loaded. Other read errors are reported and skip only their own slot.
void LoadUserRoots(TlsContext* context) {
  Trust& trust = TheTrust();
  for (int i = 0; i < kCertUserRoots; ++i) {
    const std::string name = kCertUserRootObject + std::to_string(i);
    std::vector<uint8_t> der(kCertUserRootBytes);
    int32_t length = static_cast<int32_t>(der.size());
    const int result = browser_DevOps().DevReadObject(name.c_str(), der.data(), &length, 0);
    if (result == kStsMMCBadObject) break;
    if (result != 0) {
      BrowserReportError(1, kCertModule, 3310);
      continue;
    }
    // The read call sets the length, so it is clamped before the resize: a negative value becomes
    // 0 and a large one the buffer size.
    der.resize(static_cast<size_t>(std::clamp<int32_t>(length, 0, static_cast<int32_t>(kCertUserRootBytes))));
    switch (context->AddRootDer(der.data(), der.size())) {
      case TlsContext::RootResult::kAdded:
        break;
      case TlsContext::RootResult::kNotParsed:
        BrowserReportError(1, kCertModule, 3323);
        break;
      case TlsContext::RootResult::kRefused:
        BrowserReportError(1, kCertModule, 3329);
        break;
    }
    // The bytes are kept whatever AddRootDer answered, so CertUserRoot can return a root that the
    // context did not take.
    trust.userRoots[i] = std::move(der);
  }
}

CertInfo Describe(const TlsCertDescription& d) {
  return {d.version, d.serialNumber, d.signatureAlgorithm, d.issuer, d.validFrom, d.validTo, d.subject, d.publicKey};
}

bool SameCert(const CertInfo& a, const CertInfo& b) {
  return a.version == b.version && a.serialNumber == b.serialNumber &&
         a.signatureAlgorithm == b.signatureAlgorithm && a.issuer == b.issuer && a.validFrom == b.validFrom &&
         a.validTo == b.validTo && a.subject == b.subject && a.publicKey == b.publicKey;
}

}  // namespace

// Starts by dropping the old context, so pointers from an earlier CertTlsContext call are dead
// even when this returns false.
bool CertTrustInit() {
  CertTrustShutdown();
  uint8_t seed[128] = {};
  browser_DevOps().DevGenerateRandomBytes(seed, sizeof seed);
  TlsContext::Seed(seed, sizeof seed);
  auto context = std::make_unique<TlsContext>(5);
  if (!context->ok()) return false;
  context->LoadRoots(kCertSystemRoots);
  LoadUserRoots(context.get());
  TheTrust().context = std::move(context);
  return true;
}

void CertTrustShutdown() {
  Trust& trust = TheTrust();
  trust.context.reset();
  for (auto& root : trust.userRoots) root.clear();
}

TlsContext* CertTlsContext() { return TheTrust().context.get(); }

// A slot out of range yields a shared empty vector, the same answer as for a slot that was not
// loaded.
const std::vector<uint8_t>& CertUserRoot(int slot) {
  static const std::vector<uint8_t> none;
  return slot >= 0 && slot < kCertUserRoots ? TheTrust().userRoots[slot] : none;
}

uint32_t CertRequestStatus(uint32_t kitStatus) {
  switch (kitStatus) {
    case 5:
      return 36;
    case 6:
      return 33;
    case 7:
      return 32;
    case 8:
      return 37;
    case 9:
      return 34;
    case 10:
      return 35;
    default:
      return 31;
  }
}

// A name mismatch wins even over a verify result of 0. For example, result 10 gives kit status 9
// and then request status 34, but with a mismatch it gives 10 and then 35.
uint32_t CertKitStatus(long verifyResult, bool nameMismatch) {
  // The name check is the kit's own status, whatever code the library
  // gave it; the library's codes map by the kit's table.
  if (nameMismatch) return 10;
  switch (verifyResult) {
    case 0:
      return 0;
    case 2:
    case 18:
    case 19:
    case 20:
    case 21:
    case 27:
      return 5;
    case 4:
      return 6;
    case 6:
    case 13:
    case 14:
      return 7;
    case 7:
      return 8;
    case 9:
    case 10:
      return 9;
    default:
      return 11;
  }
}

// ---- The store ----

void CertStoreInit() { Store().clear(); }

void CertStoreShutdown() {
  std::vector<CertListHandle>& store = Store();
  if (!store.empty()) BrowserAssertFailed(kCertModule, __LINE__, "certificate lists left at shutdown");
  for (CertListHandle list : store) delete list;
  store.clear();
}

// Takes ownership of the list; the caller must continue with the returned handle, since an equal
// list already stored replaces the one passed in. A newly stored list keeps the use count it came
// with.
CertListHandle CertStoreAdd(CertListHandle list) {
  if (list == nullptr) return nullptr;
  for (CertListHandle entry : Store()) {
    // Identity is tested before content, because a stored list also equals itself and would
    // otherwise be freed while still in the store.
    if (entry == list) {
      ++entry->uses;
      return entry;
    }
    if (CertListEqual(entry, list)) {
      CertListFree(list);
      ++entry->uses;
      return entry;
    }
  }
  Store().push_back(list);
  return list;
}

int CertStoreContains(CertListHandle list) {
  const std::vector<CertListHandle>& store = Store();
  return list != nullptr && std::find(store.begin(), store.end(), list) != store.end() ? 1 : 0;
}

void CertStoreRelease(CertListHandle list) {
  if (list == nullptr) return;
  std::vector<CertListHandle>& store = Store();
  auto it = std::find(store.begin(), store.end(), list);
  // A list outside the store is reported, yet its own count is still honoured.
  if (it == store.end()) {
    BrowserAssertFailed(kCertModule, __LINE__, "release of a list not in the store");
    if (list->uses <= 1) CertListFree(list);
    else --list->uses;
    return;
  }
  if (list->uses > 1) {
    --list->uses;
    return;
  }
  *it = store.back();
  // The last entry has filled the gap, so removal does not keep the store's order.
  store.pop_back();
  CertListFree(list);
}

size_t CertStoreCount() { return Store().size(); }

// ---- Lists ----

CertListHandle CertListFromDer(const std::vector<TlsDer>& chain) {
  auto list = std::make_unique<CertList>();
  for (const TlsDer& der : chain) {
    TlsCertDescription d;
    // Certificates that cannot be described are left out, so list positions may differ from the
    // chain's; if none remain, the result is null.
    if (TlsDescribeCertificate(der.data(), der.size(), &d)) list->certs.push_back(Describe(d));
  }
  return list->certs.empty() ? nullptr : list.release();
}

CertListHandle CertListFromSession(const TlsSession& session) { return CertListFromDer(session.PeerChainDer()); }

CertListHandle CertListRootCerts() {
  if (CertTlsContext() == nullptr) return nullptr;
  std::vector<TlsDer> roots = CertTlsContext()->TrustedRootsDer();
  std::reverse(roots.begin(), roots.end());
  return CertListFromDer(roots);
}

void CertListFree(CertListHandle list) { delete list; }

// Order counts: the same certificates in another sequence are unequal. Use counts are ignored, and
// two null handles are equal.
int CertListEqual(CertListHandle a, CertListHandle b) {
  if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
  if (a->certs.size() != b->certs.size()) return 0;
  for (size_t i = 0; i < a->certs.size(); ++i) {
    if (!SameCert(a->certs[i], b->certs[i])) return 0;
  }
  return 1;
}

std::string CertListText(CertListHandle list) {
  std::string text;
  if (list == nullptr) return text;
  for (const CertInfo& c : list->certs) {
    text += "Version: ";
    text += static_cast<char>('0' + c.version);
    text += "\nSerial Number: " + c.serialNumber + "\nSignature Algorithm: " + c.signatureAlgorithm +
            "\nIssuer: " + c.issuer + "\nValid From: " + c.validFrom + "\nValid To: " + c.validTo +
            "\nSubject: " + c.subject + "\nPublic Key: " + c.publicKey + "\n\n";
  }
  return text;
}
