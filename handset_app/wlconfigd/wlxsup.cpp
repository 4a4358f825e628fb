#include "handset_app/wlconfigd/wlxsup.h"

#include <cstring>
#include <mutex>

#include "handset_app/b1xs/b1xs.h"
#include "handset_app/wlconfigd/wlcd.h"

std::atomic<int> xsuplog{7};
std::atomic<int> xsup_ica{0};

namespace {

#define XSUP_LOG(bits, ...) wl_Log(WlModule::kWlxsup, bits, __VA_ARGS__)

std::mutex g_mu;
B1xsObject* g_context = nullptr;
B1xsObject* g_adapter = nullptr;
int g_state = B1XS_STOPPED;

void Release(B1xsObject* o) { B1xsReleaseObject(o); }

// A certificate record for a path; none for an empty path.
const B1xsCertificate* Cert(B1xsCertificate* rec, const char* path, bool always) {
  if (!always && path[0] == '\0') return nullptr;
  rec->kind = 0;
  std::memset(rec->path, 0, sizeof rec->path);
  std::memcpy(rec->path, path, strnlen(path, sizeof rec->path - 1));
  return rec;
}

}  // namespace

extern "C" {

int wlxsup_start(WlcdProfile* p) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (p == nullptr) return -1;
  if (g_context == nullptr) g_context = B1xsOpenGlobalContext("sv1xsup");
  if (g_context == nullptr) {
    XSUP_LOG(WLCD_LOG_ERROR, "wlxsup: Unable to open global context\n");
    return -1;
  }
  if (g_adapter != nullptr) {
    Release(B1xsStop(g_adapter));
    Release(g_adapter);
    g_adapter = nullptr;
  }
  B1xsObject* it = B1xsOpenIterator(g_context);
  if (it == nullptr) {
    XSUP_LOG(WLCD_LOG_ERROR, "wlxsup: Unable to open iterator\n");
    return -1;
  }
  for (B1xsObject* a = B1xsNextAdapter(it); a != nullptr && B1xsObjectType(a) == B1XS_ADAPTER; a = B1xsNextAdapter(it)) {
    char name[256] = {};
    B1xsGetAdapterName(a, name, sizeof name);
    if (g_adapter == nullptr && std::strncmp(name, wlcd.ifname, sizeof wlcd.ifname) == 0) g_adapter = a;
    else Release(a);
  }
  Release(it);
  if (g_adapter == nullptr) {
    XSUP_LOG(WLCD_LOG_ERROR, "wlxsup: Unable to find adapter \"%s\"\n", wlcd.ifname);
    return -1;
  }
  Release(B1xsSetLog(g_adapter, "syslog", xsuplog.load()));
  Release(B1xsSetTimers(g_adapter, 15, 3, 3, 5));
  Release(B1xsSetConfigText(g_adapter, p->ssid));
  Release(B1xsSetConfigFlag(g_adapter, 1));
  p->allow_subdomain = p->allow_intermediate_ca = xsup_ica.load();
  const auto sub = static_cast<uint8_t>(p->allow_subdomain), ica = static_cast<uint8_t>(p->allow_intermediate_ca);
  B1xsCertificate ca_rec{}, user_rec{};
  switch (p->eap_method) {
    case WL_EAP_GTC: Release(B1xsSetGtc(g_adapter, p->user, p->password)); break;
    case WL_EAP_MD5: Release(B1xsSetMd5(g_adapter, p->user, p->password)); break;
    case WL_EAP_MSCHAPV2: Release(B1xsSetMschapv2(g_adapter, p->user, p->password)); break;
    case WL_EAP_LEAP: Release(B1xsSetLeap(g_adapter, p->user, p->password)); break;
    case WL_EAP_TLS: {
      const B1xsCertificate* ca = Cert(&ca_rec, p->ca_cert, true);
      const B1xsCertificate* uc = Cert(&user_rec, p->user_cert, true);
      Release(B1xsSetCertificatePath(g_adapter, p->private_key));
      if (p->private_key_password[0]) Release(B1xsSetServerName(g_adapter, p->private_key_password));
      Release(B1xsSetTls(g_adapter, p->identity, ca, uc, p->server_name, sub, ica, 0, 0));
      break;
    }
    case WL_EAP_PEAP:
    case WL_EAP_TTLS: {
      const B1xsCertificate* ca = Cert(&ca_rec, p->ca_cert, false);
      const B1xsCertificate* uc = Cert(&user_rec, p->user_cert, false);
      if (uc != nullptr && p->private_key[0]) {
        Release(B1xsSetCertificatePath(g_adapter, p->private_key));
        if (p->private_key_password[0]) Release(B1xsSetServerName(g_adapter, p->private_key_password));
      }
      const int t = p->tunneled_method;
      if (p->eap_method == WL_EAP_PEAP && (t == WL_TUN_MSCHAPV2 || t == WL_TUN_TLS || t == WL_TUN_GTC))
        Release(B1xsSetPeap(g_adapter, p->identity, ca, uc, t, p->user, p->password, p->server_name, sub, ica));
      if (p->eap_method == WL_EAP_TTLS && t >= WL_TUN_CHAP && t <= WL_TUN_PAP)
        Release(B1xsSetTtls(g_adapter, p->identity, ca, uc, t, p->user, p->password, p->server_name, sub, ica));
      break;
    }
    default: break;
  }
  Release(B1xsSetOption(g_adapter, 1));
  Release(B1xsStart(g_adapter, 0));
  return 0;
}

int wlxsup_stop(void) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_adapter != nullptr) {
    Release(B1xsCloseLog(g_adapter));
    Release(B1xsStop(g_adapter));
    Release(g_adapter);
    g_adapter = nullptr;
  }
  if (g_context != nullptr) {
    Release(g_context);
    g_context = nullptr;
  }
  g_state = B1XS_STOPPED;
  return 0;
}

int wlxsup_get_state(void) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_context == nullptr || g_adapter == nullptr) return B1XS_STOPPED;
  const int code = B1xsGetState(g_adapter, 0);
  if (code != B1XS_NO_STATUS_CHANGE) {
    char name[64] = {};
    B1xsStatusName(code, name, sizeof name);
    XSUP_LOG(WLCD_LOG_ERROR, "wlxsup: Current state: %s\n", name);
    g_state = code;
  }
  return g_state;
}

void wlxsup_close_log(void) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_adapter != nullptr) Release(B1xsCloseLog(g_adapter));
}

}  // extern "C"
