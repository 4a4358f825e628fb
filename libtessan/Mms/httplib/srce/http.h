// The MMS HTTP client: one transaction at a time over one connection per
// transaction ("Connection: Close"), the others waiting in arrival order.
// A POST sends its head, then pulls the body from the engine in 1400-byte
// pieces paced by the engine's timer; a GET collects the body and hands it
// over whole. Steps run as engine events on the transaction record.
#pragma once

#include <cstdint>

#include "libtessan/Mms/httplib/srce/httputil.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"

struct DeviceSocketRecord;
struct HttpRequestBuffer;

// The largest response body taken.
inline constexpr uint32_t kHttpMaxBody = 102400;
// The longest response head taken.
inline constexpr uint32_t kHttpMaxHead = 8192;
// The first pacing period asked of the timer service (which raises it to
// its least period, 150 ms).
inline constexpr uint32_t kHttpPacingMs = 50;

// The reports of the client, installed by the transport adapter; the
// defaults drop them and give no body.
struct HttpReports {
  void (*MsgStart)(uint32_t handle, uint32_t status) = [](uint32_t, uint32_t) {};
  void (*MsgData)(uint32_t handle, const uint8_t* bytes, uint32_t length) = [](uint32_t, const uint8_t*, uint32_t) {};
  void (*MsgEnd)(uint32_t handle, uint32_t status) = [](uint32_t, uint32_t) {};
  // Copies up to `size` bytes of the next body piece; the count.
  uint32_t (*RequestPostData)(uint32_t handle, uint8_t* buffer, uint32_t size, int unused) =
      [](uint32_t, uint8_t*, uint32_t, int) -> uint32_t { return 0; };
};
void HTTP_InstallReports(const HttpReports& reports);

struct HttpResponseData {
  uint8_t* bytes;
  uint32_t length;
};

struct HttpTransaction {
  EngineCompletion complete;  // the dispatcher of the current step
  HttpResponseData response;
  HttpRequestBuffer* request;
  int32_t expected;
  uint32_t handle;
  uint32_t phase;
  // The current step and the events posted to it not yet handled.
  int (*step)(uint32_t event, DalValue value, HttpTransaction* t);
  uint32_t pending;
  uint32_t bodyStart;
  uint8_t chunked;
  uint8_t dropped;
};

struct HttpObject {
  HttpTransQueue queue;
  int32_t httpsocketState;  // 1 idle, 0 busy
  int32_t requestCounter;
  char szServer[260];
  uint16_t nPort;
  DeviceSocketRecord* socket;
  HttpTransaction* current;
  EngineRequest* pacingRecord;
  uint32_t pacingTimerId;
  uint8_t viaProxy;
};
extern HttpObject HTTPObject;
extern uint8_t gv_HTTP_Interface_Initialised;
extern HttpTransaction* httpwirte_evtHandle;

int HT_InterfaceInitialise();
void HT_InterfaceUninitialise();
// 0 when queued, 16 for a URL the parser refuses, 1 without memory or when
// the client is stopped, or the proxy getter's failure.
uint32_t HTTP_PostRequest(const uint32_t* handle, const char* serverUrl, const char* contentTypeName,
                          uint32_t pduSize);
uint32_t HTTP_GetRequest(const uint32_t* handle, const char* url);
void HTTP_CancelRequest(uint32_t handle);

// The engine status of an HTTP status.
uint32_t _TranslateHTTPErrorCode(uint32_t httpStatus);
// The engine status of a response's status line; 20 without one.
uint32_t _ConvertHTTPCode(const uint8_t* data, uint32_t length);
// The body of a chunked transfer: 1 with the decoded length when the last
// chunk was reached within `length` bytes, 0 when more is needed, -1 for
// framing that is no chunk coding. Decodes in place.
int _HTTP_DecodeChunked(uint8_t* data, uint32_t length, uint32_t* decoded);
