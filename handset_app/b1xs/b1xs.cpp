#include "handset_app/b1xs/b1xs.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/wlan/wlan.h"

struct B1xsObject {
  int type;
};

namespace {

struct Adapter : B1xsObject {
  std::string ssid, method, user, password;
  int state = B1XS_STOPPED;
  int last_asked = -1;
};

std::mutex g_mu;
Adapter g_adapter;  // the one adapter: the WLAN interface's
std::string g_last_method;

B1xsObject* Result() { return new B1xsObject{B1XS_RESULT}; }

B1xsObject* SetMethod(B1xsObject* a, const char* method, const char* user, const char* password) {
  if (a != &g_adapter) return Result();
  std::lock_guard<std::mutex> lk(g_mu);
  g_adapter.method = method;
  g_adapter.user = user ? user : "";
  g_adapter.password = password ? password : "";
  g_last_method = method;
  return Result();
}

}  // namespace

extern "C" {

B1xsObject* B1xsOpenGlobalContext(const char* name) { return name ? new B1xsObject{B1XS_CONTEXT} : nullptr; }

B1xsObject* B1xsOpenIterator(B1xsObject* context) {
  if (context == nullptr || context->type != B1XS_CONTEXT) return nullptr;
  return new B1xsObject{B1XS_ITERATOR};
}

B1xsObject* B1xsNextAdapter(B1xsObject* iterator) {
  if (iterator == nullptr || iterator->type != B1XS_ITERATOR) return nullptr;
  // One adapter, then the end.
  iterator->type = B1XS_NONE;
  g_adapter.type = B1XS_ADAPTER;
  return &g_adapter;
}

int B1xsObjectType(const B1xsObject* object) { return object ? object->type : B1XS_NONE; }

int B1xsGetAdapterName(const B1xsObject* adapter, char* out, size_t size) {
  if (adapter != &g_adapter || out == nullptr || size == 0) return -1;
  std::snprintf(out, size, "%s", plat::wlan::kInterfaceName);
  return 0;
}

void B1xsReleaseObject(B1xsObject* object) {
  if (object != nullptr && object != &g_adapter) delete object;
}

B1xsObject* B1xsSetLog(B1xsObject*, const char*, int) { return Result(); }
B1xsObject* B1xsCloseLog(B1xsObject*) { return Result(); }
B1xsObject* B1xsSetTimers(B1xsObject*, int, int, int, int) { return Result(); }
B1xsObject* B1xsSetConfigText(B1xsObject* a, const char* ssid) {
  if (a == &g_adapter) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_adapter.ssid = ssid ? ssid : "";
    g_adapter.method.clear();
    g_last_method.clear();
  }
  return Result();
}
B1xsObject* B1xsSetConfigFlag(B1xsObject*, int) { return Result(); }
B1xsObject* B1xsSetOption(B1xsObject*, int) { return Result(); }
B1xsObject* B1xsSetGtc(B1xsObject* a, const char* u, const char* p) { return SetMethod(a, "gtc", u, p); }
B1xsObject* B1xsSetMd5(B1xsObject* a, const char* u, const char* p) { return SetMethod(a, "md5", u, p); }
B1xsObject* B1xsSetMschapv2(B1xsObject* a, const char* u, const char* p) { return SetMethod(a, "mschapv2", u, p); }
B1xsObject* B1xsSetLeap(B1xsObject* a, const char* u, const char* p) { return SetMethod(a, "leap", u, p); }
B1xsObject* B1xsSetCertificatePath(B1xsObject*, const char*) { return Result(); }
B1xsObject* B1xsSetServerName(B1xsObject*, const char*) { return Result(); }
B1xsObject* B1xsSetTls(B1xsObject* a, const char* identity, const B1xsCertificate*, const B1xsCertificate*,
                       const char*, uint8_t, uint8_t, int, int) {
  return SetMethod(a, "tls", identity, "");
}
B1xsObject* B1xsSetPeap(B1xsObject* a, const char*, const B1xsCertificate*, const B1xsCertificate*, int,
                        const char* user, const char* password, const char*, uint8_t, uint8_t) {
  return SetMethod(a, "peap", user, password);
}
B1xsObject* B1xsSetTtls(B1xsObject* a, const char*, const B1xsCertificate*, const B1xsCertificate*, int,
                        const char* user, const char* password, const char*, uint8_t, uint8_t) {
  return SetMethod(a, "ttls", user, password);
}

B1xsObject* B1xsStart(B1xsObject* a, int) {
  if (a != &g_adapter) return Result();
  std::string method, user, password;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    method = g_adapter.method;
    user = g_adapter.user;
    password = g_adapter.password;
  }
  int state;
  if (method.empty()) state = B1XS_CONNECTING;  // no method: never authenticates
  else if (user.empty()) state = B1XS_MISSING_IDENTITY;
  else if (method != "tls" && password.empty()) state = B1XS_MISSING_PASSWORD;
  else state = plat::wlan::AuthenticateSupplicant(method, user, password) ? B1XS_AUTHENTICATED : B1XS_AUTH_FAILED;
  std::lock_guard<std::mutex> lk(g_mu);
  g_adapter.state = state;
  g_adapter.last_asked = -1;
  return Result();
}

B1xsObject* B1xsStop(B1xsObject* a) {
  if (a == &g_adapter) {
    plat::wlan::ResetSupplicant();
    std::lock_guard<std::mutex> lk(g_mu);
    g_adapter.state = B1XS_STOPPED;
    g_adapter.password.clear();
  }
  return Result();
}

int B1xsGetState(B1xsObject* a, int) {
  if (a != &g_adapter) return B1XS_STOPPED;
  // The link lost after authenticating takes the session with it.
  const bool keyed = plat::wlan::Status().sup_auth_status == plat::wlan::kSupAuthKeyed;
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_adapter.state == B1XS_AUTHENTICATED && !keyed) g_adapter.state = B1XS_STOPPED;
  if (g_adapter.state == g_adapter.last_asked) return B1XS_NO_STATUS_CHANGE;
  g_adapter.last_asked = g_adapter.state;
  return g_adapter.state;
}

int B1xsStatusName(int code, char* out, size_t size) {
  const char* name = "Unknown";
  switch (code) {
    case B1XS_STOPPED: name = "8021xStopped"; break;
    case B1XS_CONNECTING: name = "Connecting"; break;
    case B1XS_AUTHENTICATING: name = "Authenticating"; break;
    case B1XS_MISSING_IDENTITY: name = "MissingIdentity"; break;
    case B1XS_MISSING_PASSWORD: name = "MissingPassword"; break;
    case B1XS_AUTHENTICATED: name = "Authenticated"; break;
    case B1XS_AUTH_FAILED: name = "AuthenticationFailed"; break;
    case B1XS_NO_STATUS_CHANGE: name = "NoStatusChange"; break;
    default: break;
  }
  if (out != nullptr && size > 0) std::snprintf(out, size, "%s", name);
  return 0;
}

}  // extern "C"

const char* b1xs_LastMethod() {
  static thread_local std::string copy;
  std::lock_guard<std::mutex> lk(g_mu);
  copy = g_last_method;
  return copy.c_str();
}
