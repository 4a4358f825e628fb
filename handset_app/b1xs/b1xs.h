// The 802.1X supplicant's client API (B1xs), in its least form: contexts,
// an iterator over the supplicant's adapters (one, for the WLAN
// interface), each adapter's method and credential settings, and a start
// that checks them against the emulated access point instead of running
// EAP.
#pragma once

#include <cstddef>
#include <cstdint>

struct B1xsObject;

// Object types.
enum : int { B1XS_NONE = 0, B1XS_ADAPTER = 1, B1XS_CONTEXT = 2, B1XS_ITERATOR = 3, B1XS_RESULT = 4 };
// Supplicant state codes.
enum : int {
  B1XS_STOPPED = 10,
  B1XS_CONNECTING = 11,
  B1XS_AUTHENTICATING = 13,
  B1XS_MISSING_IDENTITY = 14,
  B1XS_MISSING_PASSWORD = 15,
  B1XS_AUTHENTICATED = 16,
  B1XS_AUTH_FAILED = 21,
  B1XS_NO_STATUS_CHANGE = 33,
};
// A certificate argument: kind 0 is a file path.
struct B1xsCertificate {
  int32_t kind;
  char path[81];
};

extern "C" {

B1xsObject* B1xsOpenGlobalContext(const char* name);
B1xsObject* B1xsOpenIterator(B1xsObject* context);
B1xsObject* B1xsNextAdapter(B1xsObject* iterator);
int B1xsObjectType(const B1xsObject* object);
int B1xsGetAdapterName(const B1xsObject* adapter, char* out, size_t size);
void B1xsReleaseObject(B1xsObject* object);

B1xsObject* B1xsSetLog(B1xsObject* adapter, const char* where, int level);
B1xsObject* B1xsCloseLog(B1xsObject* adapter);
B1xsObject* B1xsSetTimers(B1xsObject* adapter, int t1, int t2, int t3, int t4);
B1xsObject* B1xsSetConfigText(B1xsObject* adapter, const char* ssid);
B1xsObject* B1xsSetConfigFlag(B1xsObject* adapter, int flag);
B1xsObject* B1xsSetOption(B1xsObject* adapter, int option);
B1xsObject* B1xsSetGtc(B1xsObject* adapter, const char* user, const char* password);
B1xsObject* B1xsSetMd5(B1xsObject* adapter, const char* user, const char* password);
B1xsObject* B1xsSetMschapv2(B1xsObject* adapter, const char* user, const char* password);
B1xsObject* B1xsSetLeap(B1xsObject* adapter, const char* user, const char* password);
B1xsObject* B1xsSetCertificatePath(B1xsObject* adapter, const char* private_key);
B1xsObject* B1xsSetServerName(B1xsObject* adapter, const char* key_password);
B1xsObject* B1xsSetTls(B1xsObject* adapter, const char* identity, const B1xsCertificate* ca,
                       const B1xsCertificate* user_cert, const char* server, uint8_t allow_subdomain,
                       uint8_t allow_intermediate, int, int);
B1xsObject* B1xsSetPeap(B1xsObject* adapter, const char* identity, const B1xsCertificate* ca,
                        const B1xsCertificate* user_cert, int tunneled, const char* user, const char* password,
                        const char* server, uint8_t allow_subdomain, uint8_t allow_intermediate);
B1xsObject* B1xsSetTtls(B1xsObject* adapter, const char* identity, const B1xsCertificate* ca,
                        const B1xsCertificate* user_cert, int phase2, const char* user, const char* password,
                        const char* server, uint8_t allow_subdomain, uint8_t allow_intermediate);
B1xsObject* B1xsStart(B1xsObject* adapter, int mode);
B1xsObject* B1xsStop(B1xsObject* adapter);
// The state code; B1XS_NO_STATUS_CHANGE when unchanged since last asked.
int B1xsGetState(B1xsObject* adapter, int wait);
int B1xsStatusName(int code, char* out, size_t size);

}  // extern "C"

// The method the adapter was last given ("peap", "tls", ...; empty for
// none), for tests.
const char* b1xs_LastMethod();
