/*
 * Carries POST and GET requests over one device socket, one request per connection, while the
 * others wait in a queue. When the client idles, a transaction record opens the connection; once
 * it stands, a fresh record takes the first entry and sends it. Socket results travel as posted
 * events through Dispatch to the record's current step, which reads the response and passes it to
 * the installed reports. Cleanup closes the socket, and EndStep then reconnects for the next entry
 * or goes idle. HTTPObject is shared state under the engine lock, so initialise the interface and
 * install the reports before making a request.
 */
#include "libtessan/Mms/httplib/srce/http.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/httplib/srce/httppp.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_settings.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_socket.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

// httpsocketState is 1 while the client idles and 0 while a connection or transaction runs;
// Enqueue opens a connection only at 1. current is the record that has the socket.
HttpObject HTTPObject;
uint8_t gv_HTTP_Interface_Initialised = 0;
// The POST whose body is being sent, null otherwise. The pacing timer's record does not name its
// transaction, so the timer procedure finds it here.
HttpTransaction* httpwirte_evtHandle = nullptr;

#define HTTP_TRACE(...)                                                         \
  do {                                                                          \
    if (gv_upv_print_flag.load() != 0) upv2_1SpvTrace(PID_MMSNET, __VA_ARGS__); \
  } while (0)

namespace {

HttpReports g_reports;

using Step = int (*)(uint32_t event, DalValue value, HttpTransaction* t);

// ---- transaction records and their events ----

int Dispatch(uint32_t event, uint16_t, DalValue value, EngineRequest* request);

HttpTransaction* NewTransaction(Step step, uint32_t handle) {
  auto* t = static_cast<HttpTransaction*>(MMS_MemMgr_Callocate(1, sizeof(HttpTransaction)));
  if (t == nullptr) return nullptr;
  // The engine hands the record back to complete as an EngineRequest and Dispatch casts it to
  // HttpTransaction, so the transaction has to begin with that layout.
  t->complete = Dispatch;
  t->step = step;
  t->handle = handle;
  return t;
}

// Counts the event before posting it, because Dispatch counts it down on arrival and EndStep frees
// the record only at 0. On a full queue the step runs inside this call and may free t, so a caller
// must not touch t after Post returns.
void Post(HttpTransaction* t, uint32_t event, DalValue value) {
  ++t->pending;
  if (MMS_POST_EVENT(event, 1, value, t) != 0) {
    // The full queue refused it: the step runs now.
    Dispatch(event, 1, value, reinterpret_cast<EngineRequest*>(t));
  }
}

// Only a data-ready event carries an owned pointer in value; with other events value is a status
// number. A step that ignores an event has to call this, or the packet leaks.
void FreeData(uint32_t event, DalValue value) {
  if (event != ETSN_DataReady) return;
  auto* data = reinterpret_cast<HttpResponseData*>(value);
  if (data == nullptr) return;
  MMS_MemMgr_Deallocate(data->bytes);
  MMS_MemMgr_Deallocate(data);
}

void FreeMembers(HttpTransaction* t) {
  MMS_MemMgr_Deallocate(t->response.bytes);
  t->response = HttpResponseData{nullptr, 0};
  httpFreeRequestBuffer(t->request);
  t->request = nullptr;
}

// ---- queued requests ----

void FreePost(HttpPostStart* p) {
  // Null is accepted because an entry holds either a post or a get and FreeEntry passes both. host
  // and requestUri point into pServerURL, so they end with it and must not be freed themselves.
  if (p == nullptr) return;
  MMS_MemMgr_Deallocate(p->pMsgHandle);
  MMS_MemMgr_Deallocate(p->pServerURL);
  MMS_MemMgr_Deallocate(p->contentTypeName);
  MMS_MemMgr_Deallocate(p);
}

void FreeGet(HttpGet* g) {
  if (g == nullptr) return;
  MMS_MemMgr_Deallocate(g->pMsgHandle);
  MMS_MemMgr_Deallocate(g->pServerURL);
  MMS_MemMgr_Deallocate(g);
}

void FreeEntry(HttpQueueEntry* e) {
  if (e == nullptr) return;
  FreePost(e->post);
  FreeGet(e->get);
  MMS_MemMgr_Deallocate(e);
}

uint32_t HandleOf(const HttpQueueEntry* e) {
  if (e->kind == kHttpQueuePost) return *e->post->pMsgHandle;
  return *e->get->pMsgHandle;
}

char* Copy(const char* text) {
  // The text must not be null; without memory the result is null and the request functions check
  // for it.
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(MMS_MemMgr_Allocate(static_cast<uint32_t>(n + 1)));
  if (copy != nullptr) std::memcpy(copy, text, n + 1);
  return copy;
}

// The narrowed text of a counted string.
std::string Narrow(const MSafeString& s) {
  std::string out;
  if (s.text == nullptr) return out;
  // length counts bytes of 16-bit characters, so a length of 8 gives at most 4 characters, fewer
  // if a zero comes first. Only the low byte is kept, which suits host names and URLs but loses
  // other characters.
  for (uint32_t i = 0; i < s.length / 2u && s.text[i] != 0; ++i) out.push_back(static_cast<char>(s.text[i] & 0xFF));
  return out;
}

// ---- response heads ----

// The index after the CR LF CR LF that ends the head, or 0.
uint32_t HeadEnd(const uint8_t* data, uint32_t length) {
  // Written as i + 4 <= length because length - 4 would wrap for fewer than 4 bytes. The smallest
  // index found is 4, so 0 is free to mean that the head is still incomplete.
  for (uint32_t i = 0; i + 4 <= length; ++i) {
    if (std::memcmp(data + i, "\r\n\r\n", 4) == 0) return i + 4;
  }
  return 0;
}

// The value of a header of the head, "" when absent.
std::string HeaderValue(const uint8_t* head, uint32_t length, const char* name) {
  const std::string text(reinterpret_cast<const char*>(head), length);
  const size_t n = std::strlen(name);
  // The search starts at the first line end, which skips the status line, and stops at the empty
  // line. The first matching header wins.
  size_t line = text.find("\r\n");
  while (line != std::string::npos && line + 2 < text.size()) {
    const size_t start = line + 2;
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    // The length test comes first so that text[start + n] lies within this line. The colon must
    // follow the name directly, which keeps a longer header name with the same beginning from
    // matching.
    if (end - start > n && text[start + n] == ':' && strncasecmp(text.c_str() + start, name, n) == 0) {
      size_t v = start + n + 1;
      while (v < end && (text[v] == ' ' || text[v] == '\t')) ++v;
      size_t e = end;
      while (e > v && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
      return text.substr(v, e - v);
    }
    line = end;
  }
  return {};
}

// Content-Length: -1 when absent, -2 when it is no decimal number.
int64_t ContentLength(const uint8_t* head, uint32_t length) {
  const std::string value = HeaderValue(head, length, "Content-Length");
  // A header that is present but empty looks the same as an absent one here, so both give -1.
  if (value.empty()) return -1;
  int64_t n = 0;
  for (char c : value) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return -2;
    n = n * 10 + (c - '0');
    // Checked after each digit, so n cannot overflow and the result fits the int32_t field
    // expected. For example 2147483647 passes, 2147483648 gives -2, and so does "12a" at its third
    // character.
    if (n > 0x7FFFFFFF) return -2;
  }
  return n;
}

bool IsChunked(const uint8_t* head, uint32_t length) {
  const std::string value = HeaderValue(head, length, "Transfer-Encoding");
  // A substring test without regard to case, so a list such as "gzip, Chunked" counts as chunked
  // too.
  return strcasestr(value.c_str(), "chunked") != nullptr;
}

// Appends a packet to the transaction's data; false without memory.
bool Append(HttpTransaction* t, HttpResponseData* packet) {
  const uint32_t joint = t->response.length + packet->length;
  // At least one byte is requested, so that an empty packet on empty data is not mistaken for a
  // lack of memory.
  auto* bytes = static_cast<uint8_t*>(MMS_MemMgr_Allocate(joint == 0 ? 1 : joint));
  if (bytes != nullptr) {
    if (t->response.length > 0) std::memcpy(bytes, t->response.bytes, t->response.length);
    if (packet->length > 0) std::memcpy(bytes + t->response.length, packet->bytes, packet->length);
  }
  // The packet is consumed on success and on failure alike, so the caller must not free it. On
  // failure the data collected so far is gone too and the response is empty, which leaves the
  // caller nothing to do but end the transaction.
  MMS_MemMgr_Deallocate(t->response.bytes);
  MMS_MemMgr_Deallocate(packet->bytes);
  MMS_MemMgr_Deallocate(packet);
  t->response.bytes = bytes;
  t->response.length = bytes == nullptr ? 0 : joint;
  return bytes != nullptr;
}

// ---- steps ----

int ConnectStep(uint32_t event, DalValue value, HttpTransaction* t);
int EndStep(uint32_t event, DalValue value, HttpTransaction* t);
int PostWriteStep(uint32_t event, DalValue value, HttpTransaction* t);
int PostReadStep(uint32_t event, DalValue value, HttpTransaction* t);
int GetWriteStep(uint32_t event, DalValue value, HttpTransaction* t);
int GetReadStep(uint32_t event, DalValue value, HttpTransaction* t);

// Stops the pacing timer of the transaction whose body is being written.
void StopPacing(HttpTransaction* t) {
  // Acts only for the transaction that is writing its body. The record belongs to HTTPObject until
  // the timer is killed here or fires, and whichever happens first frees it and clears the
  // pointer.
  if (httpwirte_evtHandle != t) return;
  httpwirte_evtHandle = nullptr;
  if (HTTPObject.pacingRecord == nullptr) return;
  mms_DeviceOps().DeviceMMSKillTimer(HTTPObject.pacingTimerId);
  MMS_MemMgr_Deallocate(HTTPObject.pacingRecord);
  HTTPObject.pacingRecord = nullptr;
  HTTPObject.pacingTimerId = 0;
}

// Every end of a transaction comes through here after its report. The step is switched before the
// post so that events still queued reach EndStep, and the posted event guarantees that EndStep
// runs even if nothing else is pending. t may already be freed on return.
void Cleanup(HttpTransaction* t) {
  HTTP_TRACE("Entering _HTTP_Cleanup()");
  StopPacing(t);
  FreeMembers(t);
  t->step = EndStep;
  if (HTTPObject.socket != nullptr) DeviceSocketClose(&HTTPObject.socket);
  Post(t, ETSN_SockOpDone, 0);
  HTTP_TRACE("Exiting _HTTP_Cleanup()");
}

int Dispatch(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  auto* t = reinterpret_cast<HttpTransaction*>(request);
  if (t->pending > 0) --t->pending;
  // A dropped transaction must produce no more reports, so its events are swallowed with their
  // data. EndStep is let through, as it alone releases the record.
  if (t->dropped != 0 && t->step != EndStep) {
    FreeData(event, value);
    return 0;
  }
  return t->step(event, value, t);
}

uint32_t ConnectToServer(HttpTransaction* t) {
  if (HTTPObject.socket == nullptr && DeviceSocketNew(&HTTPObject.socket, kDeviceSocketStream) == 0) {
    HTTPObject.socket = nullptr;
    // Called directly and not posted, so pending stays as it was. ConnectStep reports the failure
    // to the waiting request and cleans up.
    ConnectStep(ETSN_SockError, EOutOfMemory, t);
    return EOutOfMemory;
  }
  // The socket may be left over from an earlier record, so it is tied to the current one before
  // the connect.
  DeviceSocketSetCallback(HTTPObject.socket, nullptr, t);
  HTTP_TRACE("HTTPObject.szServer:%s, HTTPObject.nPort:%d", HTTPObject.szServer, HTTPObject.nPort);
  const uint32_t status = DeviceSocketConnect(HTTPObject.socket, HTTPObject.szServer, HTTPObject.nPort);
  if (status == ESocketSucc || status == ESocketWouldBlock) {
    Post(t, ETSN_SockOpDone, 0);
  } else {
    Post(t, ETSN_SockError, status);
  }
  return status;
}

// Its result arrives as an event and never as a return value: the packet with ETSN_DataReady, or
// the status with ETSN_SockError. The packet then belongs to the step that receives it.
void SocketRead(HttpTransaction* t) {
  auto* data = static_cast<HttpResponseData*>(MMS_MemMgr_Callocate(1, sizeof(HttpResponseData)));
  auto* bytes = static_cast<uint8_t*>(MMS_MemMgr_Allocate(kMmsPduLengthTcp));
  if (data == nullptr || bytes == nullptr) {
    MMS_MemMgr_Deallocate(data);
    MMS_MemMgr_Deallocate(bytes);
    Post(t, ETSN_SockError, EOutOfMemory);
    return;
  }
  // Passed in as the room in the buffer and read back as the number of bytes received.
  int16_t length = static_cast<int16_t>(kMmsPduLengthTcp);
  const uint32_t status = DeviceSocketRecv(HTTPObject.socket, bytes, &length);
  if (status == ESocketSucc) {
    data->bytes = bytes;
    data->length = static_cast<uint32_t>(length);
    Post(t, ETSN_DataReady, reinterpret_cast<DalValue>(data));
    return;
  }
  MMS_MemMgr_Deallocate(bytes);
  MMS_MemMgr_Deallocate(data);
  // No data yet is read again; anything else ends the read.
  if (status == ESocketNoData) {
    SocketRead(t);
    return;
  }
  Post(t, ETSN_SockError, status);
}

// Sends the formed request: 1020 or the send's status.
uint32_t SendRequest(HttpTransaction* t) {
  return DeviceSocketSend(HTTPObject.socket, t->request->bytes, static_cast<uint16_t>(t->request->length), 0);
}

// True when the request goes to the set MMS server or through the proxy:
// only then does it carry the token.
bool TokenAllowed(const char* host, uint16_t hostPortLength) {
  if (HTTPObject.viaProxy != 0) return true;
  MSafeString server{};
  if (DeviceConfigDefaultServer(&server) != 0) return false;
  const std::string url = Narrow(server);
  if (server.release != nullptr) server.release(&server);
  uint16_t port = 0;
  uint16_t serverPort = 0;
  const char* serverHost = nullptr;
  uint16_t serverHostLength = 0;
  uint16_t hostLength = 0;
  // Host and port lie inside a longer URL without a terminator, so they are cut out by length and
  // given a scheme. Both sides then go through the same parser and are compared as parsed host and
  // port.
  const std::string mine(host, hostPortLength);
  const std::string probe = "http://" + mine;
  const char* h = nullptr;
  if (_HTTP_ParseURL(url.c_str(), &serverPort, &serverHost, &serverHostLength, nullptr, nullptr, nullptr) == 0) {
    return false;
  }
  if (_HTTP_ParseURL(probe.c_str(), &port, &h, &hostLength, nullptr, nullptr, nullptr) == 0) return false;
  // serverHost and h point into url and probe, so both strings have to live until this comparison.
  // With a server set as host:8080, a request to HOST:8080 matches and one to host:81 does not.
  return port == serverPort && hostLength == serverHostLength && strncasecmp(h, serverHost, hostLength) == 0;
}

// The result tells who owns p. With 0 it has been freed here, even when forming or sending failed,
// since that failure travels as an event to PostWriteStep. Any other value means nothing was
// taken, and StartNext reports it and frees the entry.
uint32_t ProcessPost(HttpPostStart* p) {
  HttpTransaction* t = NewTransaction(PostWriteStep, *p->pMsgHandle);
  if (t == nullptr) return EOutOfMemory;
  HTTPObject.current = t;
  DeviceSocketSetCallback(HTTPObject.socket, nullptr, t);
  MSafeString profile{};
  const int haveProfile = DeviceMMSGetUAProfUrl(&profile) == 0 ? 1 : 0;
  const int formed = HTTP_FormPOSTRequest(p, &t->request, haveProfile != 0 ? &profile : nullptr,
                                          TokenAllowed(p->host, p->hostPortLength) ? 1 : 0);
  // Released only after the request has been formed, because forming reads the profile text.
  if (haveProfile != 0 && profile.release != nullptr) profile.release(&profile);
  if (formed != 0 || SendRequest(t) != ESocketSucc) {
    Post(t, ETSN_SockError, formed != 0 ? EOutOfMemory : ENetworkFailure);
  } else {
    Post(t, ETSN_SockOpDone, 0);
  }
  FreePost(p);
  return 0;
}

uint32_t ProcessGet(HttpGet* g) {
  HttpTransaction* t = NewTransaction(GetWriteStep, *g->pMsgHandle);
  if (t == nullptr) return EOutOfMemory;
  HTTPObject.current = t;
  DeviceSocketSetCallback(HTTPObject.socket, nullptr, t);
  MSafeString profile{};
  const int haveProfile = DeviceMMSGetUAProfUrl(&profile) == 0 ? 1 : 0;
  const int formed = HTTP_FormGETRequest(&t->request, haveProfile != 0 ? &profile : nullptr, g,
                                         TokenAllowed(g->host, g->hostPortLength) ? 1 : 0);
  if (haveProfile != 0 && profile.release != nullptr) profile.release(&profile);
  uint32_t status = formed != 0 ? EOutOfMemory : SendRequest(t);
  if (status == ESocketSucc) {
    Post(t, ETSN_SockOpDone, 0);
  } else {
    Post(t, ETSN_SockError, status);
  }
  FreeGet(g);
  return 0;
}

void StartNext();

// Runs while the request is still in the queue. A failed connection therefore takes the first
// entry out and reports to it alone; the entries behind it get their own attempt when EndStep
// connects again.
int ConnectStep(uint32_t event, DalValue value, HttpTransaction* t) {
  if (event == ETSN_SockError) {
    HttpQueueEntry* e = HT_TransQueuePop(&HTTPObject.queue);
    if (e != nullptr) {
      g_reports.MsgStart(HandleOf(e), static_cast<uint16_t>(value));
      FreeEntry(e);
    }
    Cleanup(t);
    return 0;
  }
  if (event != ETSN_SockOpDone) {
    FreeData(event, value);
    return 0;
  }
  // The connecting record has done its work, and the request gets a new one with its own handle.
  // HTTPObject.current still holds the old address here, and each way through StartNext replaces
  // it.
  MMS_MemMgr_Deallocate(t);
  HTTPObject.httpsocketState = 0;
  StartNext();
  return 0;
}

// Takes the first waiting request on the open connection; with none (its
// request was cancelled) the connection is closed and the client idles.
void StartNext() {
  HttpQueueEntry* e = HT_TransQueuePop(&HTTPObject.queue);
  if (e == nullptr) {
    if (HTTPObject.socket != nullptr) DeviceSocketClose(&HTTPObject.socket);
    HTTPObject.current = nullptr;
    HTTPObject.httpsocketState = 1;
    return;
  }
  const uint32_t handle = HandleOf(e);
  uint32_t status = 0;
  if (e->kind == kHttpQueuePost) {
    status = ProcessPost(e->post);
  } else {
    status = ProcessGet(e->get);
  }
  if (status != 0) {
    g_reports.MsgStart(handle, status);
    FreeEntry(e);
    if (HTTPObject.socket != nullptr) DeviceSocketClose(&HTTPObject.socket);
    HTTPObject.current = nullptr;
    HTTPObject.httpsocketState = 1;
    return;
  }
  MMS_MemMgr_Deallocate(e);  // its request went with the transaction
}

int EndStep(uint32_t event, DalValue value, HttpTransaction* t) {
  FreeData(event, value);
  // The record may be freed only when no queued event refers to it. With a data event outstanding
  // when Cleanup posts its own, pending is 2: the first arrival leaves 1 and returns, the second
  // leaves 0 and goes on.
  if (t->pending > 0) return 0;  // an earlier event is still on its way
  if (HTTPObject.current == t) HTTPObject.current = nullptr;
  if (httpwirte_evtHandle == t) httpwirte_evtHandle = nullptr;
  // The same record is cleared and used for the next connection, so this path needs no allocation
  // that could fail. The handle becomes 0, as the request is not taken from the queue before the
  // connection stands.
  if (HT_TransQueueSize(&HTTPObject.queue) > 0) {
    *t = HttpTransaction{};
    t->complete = Dispatch;
    t->step = ConnectStep;
    HTTPObject.current = t;
    ConnectToServer(t);
    return 0;
  }
  MMS_MemMgr_Deallocate(t);
  HTTPObject.httpsocketState = 1;
  return 0;
}

// For a transaction whose MsgStart is still due. The report comes first because Cleanup may free
// t. A GET that has been sent uses EndGet instead.
void Fail(HttpTransaction* t, uint32_t status) {
  g_reports.MsgStart(t->handle, status);
  Cleanup(t);
}

void RequestForData(HttpTransaction* t);

int TimerProcForSendReceive(uint32_t, uint16_t, DalValue value, EngineRequest* record) {
  MmsEngineLock lock(__LINE__, __FILE__);
  // Address and id must both match: StopPacing may have freed the record, and the allocator may
  // have given its address to a newer one. Until they match, record is only compared and not read.
  if (record == HTTPObject.pacingRecord && static_cast<uint32_t>(value) == HTTPObject.pacingTimerId) {
    // Cleared before the next piece is requested, because RequestForData may store a new timer in
    // the same fields.
    HTTPObject.pacingTimerId = 0;
    HTTPObject.pacingRecord = nullptr;
    MMS_MemMgr_Deallocate(record);
    if (httpwirte_evtHandle != nullptr && httpwirte_evtHandle->dropped == 0) RequestForData(httpwirte_evtHandle);
    return 0;
  }
  HTTP_TRACE("SOMETHING WRONG IN TIMER HANDLING");
  if (HTTPObject.socket != nullptr) DeviceSocketHeartBeat();
  return 0;
}

// Sends one piece of the body per call and lets the timer bring the next. The step stays
// PostWriteStep meanwhile, so an error posted from here ends the POST there.
void RequestForData(HttpTransaction* t) {
  for (;;) {
    auto* buffer = static_cast<uint8_t*>(MMS_MemMgr_Allocate(DeviceSocketGetMaxPacketSize()));
    if (buffer == nullptr) {
      Post(t, ETSN_SockError, EOutOfMemory);
      return;
    }
    uint32_t n = g_reports.RequestPostData(t->handle, buffer, kMmsPduLengthTcp, 0);
    if (n > kMmsPduLengthTcp) n = kMmsPduLengthTcp;
    const uint32_t sent = DeviceSocketSend(HTTPObject.socket, buffer, static_cast<uint16_t>(n), 0);
    MMS_MemMgr_Deallocate(buffer);
    if (sent != ESocketSucc) {
      // A body piece that cannot be sent ends the POST.
      httpwirte_evtHandle = nullptr;
      Fail(t, ENetworkFailure);
      return;
    }
    // A piece shorter than the full size marks the end of the body. A body of exactly two full
    // pieces therefore needs a third request, which returns 0, before the response is read.
    if (n < kMmsPduLengthTcp) {
      httpwirte_evtHandle = nullptr;
      t->step = PostReadStep;
      // The cleared record holds 0, which would mean a body of no bytes; -1 stands for an unknown
      // length until the head has been read.
      t->expected = -1;
      SocketRead(t);
      return;
    }
    auto* record = static_cast<EngineRequest*>(MMS_MemMgr_Callocate(1, sizeof(EngineRequest)));
    if (record != nullptr) {
      record->complete = TimerProcForSendReceive;
      const uint32_t id = mms_DeviceOps().DeviceMMSCreateTimer(kHttpPacingMs, 0, record);
      if (id != 0) {
        HTTPObject.pacingRecord = record;
        HTTPObject.pacingTimerId = id;
        return;
      }
      MMS_MemMgr_Deallocate(record);
    }
    // Without a timer the next piece follows at once.
  }
}

// Gets the result of sending the request head. Only a success with value 0 starts the body.
int PostWriteStep(uint32_t event, DalValue value, HttpTransaction* t) {
  if (event == ETSN_SockError || (event == ETSN_SockOpDone && value != 0)) {
    Fail(t, static_cast<uint32_t>(value));
    return 0;
  }
  if (event != ETSN_SockOpDone) {
    FreeData(event, value);
    return 0;
  }
  httpwirte_evtHandle = t;
  RequestForData(t);
  return 0;
}

// Evaluates a whole POST response.
void HandleSendConf(HttpTransaction* t) {
  const uint32_t headEnd = HeadEnd(t->response.bytes, t->response.length);
  // 15 bytes are the least that are judged as a response; a shorter one or one without a complete
  // head counts as a network failure.
  if (t->response.length < 15 || headEnd == 0) {
    Fail(t, ENetworkFailure);
    return;
  }
  const uint32_t status = _ConvertHTTPCode(t->response.bytes, headEnd);
  if (status != 0) {
    Fail(t, status);
    return;
  }
  uint8_t* body = t->response.bytes + headEnd;
  uint32_t length = t->response.length - headEnd;
  // Only 1 is a whole body. Decoding happens in place and sets length to the decoded size, so the
  // test against expected must come after it.
  if (t->chunked != 0 && _HTTP_DecodeChunked(body, length, &length) != 1) {
    Fail(t, ENetworkFailure);
    return;
  }
  // Bytes beyond the announced length are cut off: with a Content-Length of 100 and 120 bytes
  // received, 100 are delivered.
  if (t->expected >= 0 && length > static_cast<uint32_t>(t->expected)) length = static_cast<uint32_t>(t->expected);
  g_reports.MsgStart(t->handle, 0);
  if (length > 0) g_reports.MsgData(t->handle, body, length);
  g_reports.MsgEnd(t->handle, 0);
  Cleanup(t);
}

// Reads the head of the data so far: false when the response is refused
// (reported).
bool ReadHead(HttpTransaction* t, bool postResponse) {
  const uint32_t headEnd = HeadEnd(t->response.bytes, t->response.length);
  if (headEnd == 0) {
    // An incomplete head is normal and gives true with phase below 2, which tells the caller to
    // read on. The limit keeps a response without a head end from growing forever.
    if (t->response.length > kHttpMaxHead) {
      // A POST has reported nothing so far and fails through MsgStart. A GET already reported its
      // start when the request went out, so it can only fail through MsgEnd.
      postResponse ? Fail(t, ENetworkFailure) : (g_reports.MsgEnd(t->handle, ENetworkFailure), Cleanup(t));
      return false;
    }
    return true;
  }
  t->bodyStart = headEnd;
  t->phase = 2;
  const int64_t length = ContentLength(t->response.bytes, headEnd);
  t->chunked = IsChunked(t->response.bytes, headEnd) ? 1 : 0;
  // Chunked data carries its own end, so a Content-Length beside it is not used as the length. An
  // unreadable one is still refused below.
  t->expected = t->chunked != 0 ? -1 : static_cast<int32_t>(length < 0 ? -1 : length);
  if (length == -2 || (length > static_cast<int64_t>(kHttpMaxBody) && t->chunked == 0)) {
    // Refused before any buffer is taken for it.
    HTTP_TRACE("RECV Content-Length refused");
    postResponse ? Fail(t, length == -2 ? ENetworkFailure : EOutOfMemory)
                 : (g_reports.MsgEnd(t->handle, length == -2 ? ENetworkFailure : EOutOfMemory), Cleanup(t));
    return false;
  }
  return true;
}

// True when the body in hand is whole.
bool BodyComplete(HttpTransaction* t) {
  const uint32_t have = t->response.length - t->bodyStart;
  if (t->chunked != 0) {
    // Decoded on a copy: the data stays as received until it is whole.
    std::string copy(reinterpret_cast<const char*>(t->response.bytes + t->bodyStart), have);
    uint32_t decoded = 0;
    // A malformed body (-1) counts as complete too, so reading stops; the final decode then meets
    // the same error and reports a network failure.
    return _HTTP_DecodeChunked(reinterpret_cast<uint8_t*>(copy.data()), have, &decoded) != 0;
  }
  return t->expected >= 0 && have >= static_cast<uint32_t>(t->expected);
}

int PostReadStep(uint32_t event, DalValue value, HttpTransaction* t) {
  if (event == ETSN_DataReady) {
    if (!Append(t, reinterpret_cast<HttpResponseData*>(value))) {
      Fail(t, EOutOfMemory);
      return 0;
    }
    if (t->phase < 2) {
      if (!ReadHead(t, true)) return 0;
      // A refusal needs no body.
      if (t->phase == 2) {
        // Judged as soon as the head is there, so an error status is reported without waiting for
        // its body.
        const uint32_t status = _ConvertHTTPCode(t->response.bytes, t->bodyStart);
        if (status != 0) {
          Fail(t, status);
          return 0;
        }
      }
    }
    // The extra 16384 bytes leave room for chunk sizes and trailers, which the data still
    // contains. This cap is what bounds a chunked body or one without a length, since ReadHead can
    // check only an announced length.
    if (t->phase == 2 && (t->response.length - t->bodyStart > kHttpMaxBody + 16 * 1024)) {
      Fail(t, EOutOfMemory);
      return 0;
    }
    if (t->phase == 2 && BodyComplete(t)) {
      HandleSendConf(t);
    } else {
      SocketRead(t);
    }
    return 0;
  }
  // The connection ended: a response without length ends with it.
  if (event == ETSN_SockError && value == ETransactionCancelled) {
    Fail(t, ETransactionCancelled);
  } else if (event == ETSN_SockError && value == ESocketNotConnected && t->phase == 2 && t->expected < 0 &&
             t->chunked == 0) {
    HandleSendConf(t);
  } else {
    // This includes a connection that closes before the announced length or the last chunk has
    // arrived.
    Fail(t, ENetworkFailure);
  }
  return 0;
}

int GetWriteStep(uint32_t event, DalValue value, HttpTransaction* t) {
  if (event == ETSN_SockOpDone) {
    // The start is reported once the request is sent, before any response is seen. From here on
    // each outcome, an HTTP error status included, has to be reported with MsgEnd.
    g_reports.MsgStart(t->handle, 0);
    t->step = GetReadStep;
    SocketRead(t);
    return 0;
  }
  if (event == ETSN_SockError) {
    Fail(t, static_cast<uint32_t>(value));
    return 0;
  }
  FreeData(event, value);
  return 0;
}

void EndGet(HttpTransaction* t, uint32_t status) {
  g_reports.MsgEnd(t->handle, status);
  Cleanup(t);
}

void DeliverGet(HttpTransaction* t) {
  uint8_t* body = t->response.bytes + t->bodyStart;
  uint32_t length = t->response.length - t->bodyStart;
  if (t->chunked != 0 && _HTTP_DecodeChunked(body, length, &length) != 1) {
    EndGet(t, ENetworkFailure);
    return;
  }
  if (t->expected >= 0 && length > static_cast<uint32_t>(t->expected)) length = static_cast<uint32_t>(t->expected);
  // Checked again on the decoded size, because the limit during reading allowed 16384 bytes more.
  if (length > kHttpMaxBody) {
    EndGet(t, EOutOfMemory);
    return;
  }
  if (length > 0) g_reports.MsgData(t->handle, body, length);
  EndGet(t, 0);
}

int GetReadStep(uint32_t event, DalValue value, HttpTransaction* t) {
  if (event == ETSN_DataReady) {
    if (!Append(t, reinterpret_cast<HttpResponseData*>(value))) {
      EndGet(t, EOutOfMemory);
      return 0;
    }
    if (t->phase < 2) {
      if (!ReadHead(t, false)) return 0;
      // The head is not complete yet, so there is no status to judge and no body start to count
      // from.
      if (t->phase < 2) {
        SocketRead(t);
        return 0;
      }
      const uint32_t status = _ConvertHTTPCode(t->response.bytes, t->bodyStart);
      if (status != 0) {
        EndGet(t, status);
        return 0;
      }
    }
    if (t->response.length - t->bodyStart > kHttpMaxBody + 16 * 1024) {
      EndGet(t, EOutOfMemory);
      return 0;
    }
    if (BodyComplete(t)) {
      DeliverGet(t);
    } else {
      SocketRead(t);
    }
    return 0;
  }
  if (event == ETSN_SockError && value == ESocketNotConnected && t->phase == 2 && t->expected < 0 && t->chunked == 0) {
    // A body without length reaches to the close.
    DeliverGet(t);
  } else if (event == ETSN_SockError && value == ETransactionCancelled) {
    EndGet(t, ETransactionCancelled);
  } else {
    // Cut short.
    EndGet(t, ENetworkFailure);
  }
  return 0;
}

// The server to connect to for a URL: the proxy when one is set.
uint32_t ChooseServer(const char* host, uint16_t hostLength, uint16_t port, bool post) {
  // A port of 0 stands for no proxy, and a set mms_http_tran forces that result.
  const uint16_t proxyPort = mms_http_tran != 0 ? 0 : DeviceMMSGetProxyPort(0);
  auto direct = [&] {
    const size_t n = std::min<size_t>(hostLength, sizeof(HTTPObject.szServer) - 1);
    // host points into the URL and has no terminator of its own, so it is copied by length and
    // ended here.
    std::memcpy(HTTPObject.szServer, host, n);
    HTTPObject.szServer[n] = '\0';
    HTTPObject.nPort = port;
    HTTPObject.viaProxy = 0;
  };
  if (proxyPort == 0) {
    direct();
    return 0;
  }
  MSafeString proxy{};
  // If the proxy cannot be read, a POST is refused while a GET goes straight to its host. A GET
  // thus gets 0 on every path, which is why HTTP_GetRequest does not look at the result.
  if (DeviceMMSGetProxyServer(&proxy) != 0) {
    if (post) {
      HTTP_TRACE("DeviceMMSGetProxyServer go HTTP_PostRequestError ");
      return EOutOfMemory;
    }
    direct();
    return 0;
  }
  const std::string address = Narrow(proxy);
  if (proxy.release != nullptr) proxy.release(&proxy);
  if (address.empty()) {
    direct();
    return 0;
  }
  std::snprintf(HTTPObject.szServer, sizeof(HTTPObject.szServer), "%s", address.c_str());
  HTTPObject.nPort = proxyPort;
  HTTPObject.viaProxy = 1;
  return 0;
}

// Takes ownership of e whatever the result. 0 means only that the request was accepted; a failing
// connection is reported later through MsgStart.
uint32_t Enqueue(HttpQueueEntry* e) {
  if (HT_TransQueuePush(e, &HTTPObject.queue) != 0) {
    FreeEntry(e);
    return EOutOfMemory;
  }
  if (HTTPObject.httpsocketState == 1) {
    HttpTransaction* t = NewTransaction(ConnectStep, 0);
    if (t == nullptr) {
      // Without a record nothing would take the entry up, so it is withdrawn and the caller learns
      // of the failure at once.
      HttpQueueEntry* last = HT_TransQueueRemove(&HTTPObject.queue, HandleOf(e));
      FreeEntry(last);
      return EOutOfMemory;
    }
    HTTPObject.httpsocketState = 0;
    HTTPObject.current = t;
    // May already fail, report and free e inside this call, so e must not be used afterwards.
    ConnectToServer(t);
  }
  return 0;
}

}  // namespace

// The steps call the reports without checking them, so the table has to be complete.
void HTTP_InstallReports(const HttpReports& reports) { g_reports = reports; }

int HT_InterfaceInitialise() {
  MmsEngineLock lock(__LINE__, __FILE__);
  // A second call changes nothing and returns 0, which keeps a running transaction and the queue
  // intact.
  if (gv_HTTP_Interface_Initialised != 0) return 0;
  HTTPObject = HttpObject{};
  HTTPObject.requestCounter = 0;
  HTTPObject.httpsocketState = 1;
  const int result = HT_TransQueInitialise(&HTTPObject.queue);
  DeviceSocketOpenCommSession(1, 1);
  gv_HTTP_Interface_Initialised = 1;
  return result;
}

void HT_InterfaceUninitialise() {
  MmsEngineLock lock(__LINE__, __FILE__);
  if (gv_HTTP_Interface_Initialised == 0) return;
  while (HttpQueueEntry* e = HT_TransQueuePop(&HTTPObject.queue)) FreeEntry(e);
  HT_TransQueueDestroy(&HTTPObject.queue);
  if (HTTPObject.socket != nullptr) DeviceSocketClose(&HTTPObject.socket);
  DeviceSocketCloseCommSession();
  if (HTTPObject.current != nullptr) {
    // Its events still in the queue find it dropped.
    HTTPObject.current->dropped = 1;
    FreeMembers(HTTPObject.current);
    // The waiting entries were freed above without a report. The running record cannot be freed
    // here because queued events may still point at it, so EndStep does so when the last one has
    // arrived.
    HTTPObject.current->step = EndStep;
    Post(HTTPObject.current, ETSN_SockOpDone, 0);
  }
  gv_HTTP_Interface_Initialised = 0;
}

uint32_t HTTP_PostRequest(const uint32_t* handle, const char* serverUrl, const char* contentTypeName,
                          uint32_t pduSize) {
  MmsEngineLock lock(__LINE__, __FILE__);
  HTTP_TRACE("Entering M4_HTTP_PostRequest()");
  if (handle == nullptr || serverUrl == nullptr) return EBadArgument;
  HTTP_TRACE("*apMsgHandle:0x%x, aPduSize:%u", *handle, pduSize);
  uint16_t port = 0;
  const char* host = nullptr;
  uint16_t hostLength = 0;
  if (_HTTP_ParseURL(serverUrl, &port, &host, &hostLength, nullptr, nullptr, nullptr) == 0) return EBadArgument;
  if (gv_HTTP_Interface_Initialised == 0) return EOutOfMemory;
  if (const uint32_t s = ChooseServer(host, hostLength, port, true); s != 0) return s;
  auto* p = static_cast<HttpPostStart*>(MMS_MemMgr_Callocate(1, sizeof(HttpPostStart)));
  auto* e = static_cast<HttpQueueEntry*>(MMS_MemMgr_Callocate(1, sizeof(HttpQueueEntry)));
  if (p != nullptr) {
    p->pMsgHandle = static_cast<uint32_t*>(MMS_MemMgr_Allocate(sizeof(uint32_t)));
    p->pServerURL = Copy(serverUrl);
    p->contentTypeName = Copy(contentTypeName == nullptr ? "" : contentTypeName);
  }
  if (p == nullptr || e == nullptr || p->pMsgHandle == nullptr || p->pServerURL == nullptr ||
      p->contentTypeName == nullptr) {
    FreePost(p);
    MMS_MemMgr_Deallocate(e);
    return EOutOfMemory;
  }
  *p->pMsgHandle = *handle;
  // Parsed a second time, now on the request's own copy, because host must point into memory that
  // lives as long as the request. The first parse pointed into the caller's text.
  _HTTP_ParseURL(p->pServerURL, &port, &p->host, &hostLength, &p->hostPortLength, nullptr, nullptr);
  p->requestUri = p->pServerURL;
  p->pduSize = pduSize;
  *e = HttpQueueEntry{p, nullptr, kHttpQueuePost};
  const uint32_t status = Enqueue(e);
  if (status != 0) HTTP_TRACE("ERROR _AddPostStartToQueue() ");
  return status;
}

uint32_t HTTP_GetRequest(const uint32_t* handle, const char* url) {
  MmsEngineLock lock(__LINE__, __FILE__);
  HTTP_TRACE("Entering M4_HTTP_GetRequest()");
  if (handle == nullptr || url == nullptr) return EBadArgument;
  uint16_t port = 0;
  const char* host = nullptr;
  uint16_t hostLength = 0;
  if (_HTTP_ParseURL(url, &port, &host, &hostLength, nullptr, nullptr, nullptr) == 0) return EBadArgument;
  if (gv_HTTP_Interface_Initialised == 0) return EOutOfMemory;
  ChooseServer(host, hostLength, port, false);
  auto* g = static_cast<HttpGet*>(MMS_MemMgr_Callocate(1, sizeof(HttpGet)));
  auto* e = static_cast<HttpQueueEntry*>(MMS_MemMgr_Callocate(1, sizeof(HttpQueueEntry)));
  if (g != nullptr) {
    g->pMsgHandle = static_cast<uint32_t*>(MMS_MemMgr_Allocate(sizeof(uint32_t)));
    g->pServerURL = Copy(url);
  }
  if (g == nullptr || e == nullptr || g->pMsgHandle == nullptr || g->pServerURL == nullptr) {
    FreeGet(g);
    MMS_MemMgr_Deallocate(e);
    return EOutOfMemory;
  }
  *g->pMsgHandle = *handle;
  _HTTP_ParseURL(g->pServerURL, &port, &g->host, &hostLength, &g->hostPortLength, nullptr, nullptr);
  g->requestUri = g->pServerURL;
  *e = HttpQueueEntry{nullptr, g, kHttpQueueGet};
  return Enqueue(e);
}

void HTTP_CancelRequest(uint32_t handle) {
  MmsEngineLock lock(__LINE__, __FILE__);
  HttpTransaction* t = HTTPObject.current;
  // A connecting record is left out because its request is still in the queue and is removed
  // below; the connection then finds its entry gone. A record at EndStep has already been dealt
  // with.
  if (HTTPObject.httpsocketState == 0 && t != nullptr && t->step != ConnectStep && t->step != EndStep &&
      t->handle == handle) {
    // The running transaction: closed without a report; the end step
    // starts the next waiting request.
    t->dropped = 1;
    Cleanup(t);
    return;
  }
  FreeEntry(HT_TransQueueRemove(&HTTPObject.queue, handle));
}

uint32_t _TranslateHTTPErrorCode(uint32_t s) {
  if (s >= 200 && s <= 206) return ENoError;
  if (s >= 300 && s <= 305) return EWAPMessageNotFound;
  if (s == 400) return EWAPBadRequest;
  if (s >= 401 && s <= 403) return EWAPSecurityError;
  if (s == 404) return EWAPMessageNotFound;
  // Relies on the codes for 405 to 417 being consecutive: 413 becomes EHTTPMethodNotAllowed + 8.
  // The 501 to 505 range works the same way, so 503 becomes EHTTPNotImplemented + 2.
  if (s >= 405 && s <= 417) return EHTTPMethodNotAllowed + (s - 405);
  if (s == 500) return EWAPServerError;
  if (s >= 501 && s <= 505) return EHTTPNotImplemented + (s - 501);
  return EUnknownError;
}

uint32_t _ConvertHTTPCode(const uint8_t* data, uint32_t length) {
  if (data == nullptr) return EUnknownError;
  const auto* text = reinterpret_cast<const char*>(data);
  // The search takes a 16-bit length, so longer data is cut to 65535 bytes; the status line stands
  // at the front.
  const auto n = static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length);
  uint16_t at = 0;
  if (_M4_HTTP_FindString(text, n, "HTTP/1.1 ", &at) == 0 && _M4_HTTP_FindString(text, n, "HTTP/1.0 ", &at) == 0) {
    return EUnknownError;
  }
  uint32_t code = 0;
  int digits = 0;
  while (at < n && text[at] != ' ' && text[at] != '\0' && text[at] != '\r') {
    // At most three digits are accepted, so "200" gives 200 while "2000" or "2x0" is an unknown
    // error.
    if (std::isdigit(static_cast<unsigned char>(text[at])) == 0 || ++digits > 3) return EUnknownError;
    code = code * 10 + static_cast<uint32_t>(text[at++] - '0');
  }
  return digits == 0 ? EUnknownError : _TranslateHTTPErrorCode(code);
}

// Returns 1 for a whole body, 0 when more data is needed and -1 when it is malformed. For
// "4\r\nWiki\r\n0\r\n\r\n" the 4 bytes move from index 3 to 0, in reaches 9 at the last chunk, and
// *decoded becomes 4. The data is changed even when the result is 0, so a caller that will read on
// has to pass a copy.
int _HTTP_DecodeChunked(uint8_t* data, uint32_t length, uint32_t* decoded) {
  uint32_t in = 0;
  uint32_t out = 0;
  for (;;) {
    uint64_t size = 0;
    int digits = 0;
    while (in < length && std::isxdigit(data[in]) != 0) {
      const int c = std::tolower(data[in++]);
      size = size * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
      // Eight hex digits keep the size within 32 bits, so the 64-bit value cannot overflow.
      if (++digits > 8) return -1;
    }
    // Tested before the digit count: data that ends where a size should stand is incomplete, not
    // malformed.
    if (in >= length) return 0;
    if (digits == 0) return -1;
    // Chunk extensions up to the line's end.
    while (in < length && data[in] != '\n') ++in;
    if (in >= length) return 0;
    ++in;
    if (size == 0) {
      // Trailer lines up to the empty line.
      for (;;) {
        uint32_t end = in;
        while (end < length && data[end] != '\n') ++end;
        if (end >= length) return 0;
        const bool empty = end == in || (end == in + 1 && data[in] == '\r');
        in = end + 1;
        if (empty) break;
      }
      if (decoded != nullptr) *decoded = out;
      return 1;
    }
    // Compared against the bytes left and not as in + size, which could exceed 32 bits. in is
    // never above length here, so the subtraction cannot wrap.
    if (size > length - in) return 0;
    // Source and target may overlap. out stays behind in, as each size line is dropped, so no
    // unread byte is overwritten.
    std::memmove(data + out, data + in, static_cast<size_t>(size));
    out += static_cast<uint32_t>(size);
    in += static_cast<uint32_t>(size);
    if (in >= length) return 0;
    // The carriage return is optional. If the data ends right after it, the line feed may still
    // come, so the answer is 0 and not -1.
    if (data[in] == '\r' && ++in >= length) return 0;
    if (data[in] != '\n') return -1;
    ++in;
  }
}
