// Device management: the session record, management documents and their
// methods, and the status replies posted to the server.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "handset_app/browser/net/devmgmt/mmc_status.h"
#include "platform/browserkit/wbxml_reader.h"

// One object access, also one method of a document. Text values hold their
// terminating NUL.
struct MMCElement {
  uint32_t attributeRef = 0;  // predefined object token: page in bits 24-26, token in 16-23
  uint32_t offset = 0;
  uint32_t size = 0;
  int16_t status = 0;
  std::optional<std::string> id;
  std::optional<std::string> object;
  std::optional<std::string> valueref;
  std::optional<std::string> value;
  std::optional<std::string> retryheader;
  std::optional<std::string> retryvalue;
  std::optional<std::string> headers;
  uint8_t method = 0;
  uint8_t flags = 0;
};

inline constexpr uint8_t kMMCMethodNone = 0, kMMCMethodRead = 1, kMMCMethodWrite = 2, kMMCMethodCommit = 3,
                         kMMCMethodDisconnect = 4, kMMCMethodOpen = 5, kMMCMethodRetry = 6;
inline constexpr uint8_t kMMCFlagSize = 0x80;
inline constexpr uint8_t kMMCFlagReport = 0x40;
inline constexpr uint8_t kMMCFlagDeviceHeaders = 0x10;

void MMCElementClear(MMCElement* element);

// One body part of a multipart document, addressed by "cid:" URLs.
struct MmcPart {
  std::string contentId;  // without "cid:" and angle brackets
  std::string contentType;
  std::string body;
};
using MmcMultipart = std::shared_ptr<const std::vector<MmcPart>>;

inline constexpr uint8_t kMmcDocTrusted = 0x40;

// The document an action carries.
struct MmcDocument {
  std::shared_ptr<const std::vector<uint8_t>> entity;
  uint8_t docFlags = 0;  // kMmcDocTrusted when the proxy marked the response trusted
  std::string originalType;
  uint8_t type = 0;  // content-type id after conversion
  std::string responseUri;
};

// A request handed to the request manager.
struct MmcRequest {
  enum Kind : uint8_t { kFetch, kPart, kStatusPost } kind = kFetch;
  std::string url;
  uint32_t proxy = 0;
  std::string contentType;  // the post's Content-Type header
  std::string body;
  MmcMultipart multipart;   // parts served locally for "cid:" URLs
  uint8_t cacheFlags = 0;
};

// The layers device management calls; each entry's default is the least
// form used until the real layer is wired in.
struct MmcNeighbours {
  int16_t (*ElementAccess)(MMCElement* element, int write);
  int16_t (*ObjectsCommit)();
  int16_t (*ObjectsRevert)();
  uint32_t (*Now)();  // browser time in seconds
  uint32_t (*ProxyFind)(const char* application, const char* url);
  void (*ProxyRelease)(uint32_t proxy);
  int (*ProxyProtocol)(uint32_t proxy);  // 1 WSP, 2 HTTP
  uint32_t (*RequestSubmit)(const MmcRequest& request);  // action, 0 when refused
  void (*ActionCancel)(uint32_t action);
  void (*ActionRelease)(uint32_t action);
  // Adds a header (or none) to the request's list and runs it again; 0 on success.
  int (*ActionRetry)(uint32_t action, const char* headerName, const char* headerValue);
  uint32_t (*TimerSet)(uint32_t milliseconds);  // browser timer of MMCTimeoutCallback; its id
  void (*TimerCancel)(uint32_t id);
  uint32_t (*TimerGetRemaining)(uint32_t id);
  int32_t (*SettingGetInt)(const char* name, int32_t fallback);
  int (*SettingGetBool)(const char* name);
  void (*SettingSet)(const char* name, const char* value);
  void (*SettingDelete)(const char* name);
  void (*PostEvent)(int event);
  // Shows a returned page (or the error page with its text) in the MMC interaction.
  void (*ShowDocument)(const MmcDocument* document, const char* errorText);
  void (*RemoveInteraction)();
  int (*BrowserActive)();
  void (*Activate)();
  // Navigates the MMC interaction (made when there is none) to the message
  // or confirmation page of a text value; 1 when it navigated.
  int (*ShowMessage)(const std::string& text, int confirm);
  int (*DocMemWouldExceed)(uint64_t bytes);
};
extern MmcNeighbours gMmcNeighbours;
// Puts back the least forms (tests).
void MmcNeighboursReset();
// Installs the confirmation page's calls in the core's neighbour table.
void MmcCallsInstall();

// The session record, one instance.
struct MMCContextRecord {
  std::optional<std::string> sessionId;
  uint8_t sessionOpen = 0;
  uint8_t objectsDirty = 0;
  uint8_t awaitingData = 0;
  uint8_t suspended = 0;
  int (*continuation)() = nullptr;
  uint32_t counter = 0;
  uint32_t pendingRequest = 0;
  uint32_t interaction = 0;
  uint32_t statusPost = 0;
  uint32_t proxy = 0;
  uint32_t timerId = 0;
  uint32_t remaining = 0;
  std::shared_ptr<const std::vector<uint8_t>> document;
  uint8_t documentContentType = 0;
  WbxmlReader reader;
  uint32_t overallStatus = 0;
  WbxmlPos cursor = 0;
  std::deque<MMCElement> replyQueue;
  uint32_t errorSeen = 0;
  MMCElement current;
  std::optional<std::string> statusUri;
  MmcMultipart documentMultipart;
  uint8_t confirmPending = 0;
  uint8_t confirmAnswered = 0;
  uint8_t asyncStarted = 0;
  uint8_t activatedBrowser = 0;
  // Document state beyond the record: the public id the reply repeats, the
  // root's mmcID, and the fetch under way with its start offset.
  uint32_t publicId = 0;
  std::optional<std::string> documentMmcId;
  uint32_t fetchAction = 0;
  uint32_t fetchStart = 0;
};
extern MMCContextRecord MMCContext;

inline constexpr uint32_t kMMCOverallError = 0, kMMCOverallOk = 1, kMMCOverallWarning = 2;

// Documents and methods.
int MMCLoadDocument(const MmcDocument& document, MmcMultipart multipart);
void MMCDocumentRelease();
int MMCRun();
int MMCAbortDocument(int16_t status);
int MMCNextElement();
int MMCExecuteElement();
int16_t MMCWriteElement(MMCElement* element);
// Fetch callbacks of the request manager.
int MMCFetchHeaders(uint32_t action, int httpStatus, const char* contentType);
int MMCFetchData(uint32_t action, const uint8_t* chunk, size_t length);
void MMCFetchEnd(uint32_t action);
void MMCFetchFeedback(uint32_t action, int ok);
void MMCPartFetched(uint32_t action, int status, const MmcPart* part);

// Sessions.
void MMCContextClear();
void MMCContextReset();
int MMCStartDocument(const MmcDocument& document, MmcMultipart multipart);
int MMCDocumentArrived(const MmcDocument& document, MmcMultipart multipart);
int MMCDownloadDocumentArrived(const MmcDocument& document, uint32_t request, MmcMultipart multipart);
void MMCSessionBegin();
int16_t MMCSessionEnd();
void MMCSessionCleanup();
std::string MMCNewSessionId();
void MMCForgetRequest(uint32_t action);
void MMCTimerStart(uint32_t milliseconds);
void MMCTimerStop();
void MMCTimeoutCallback(uint32_t argument);
int16_t MMCSetIdleTime(MMCElement* element);
int16_t MMCShowMessage(MMCElement* element, int confirm);
void MMCSuspend();
void MMCResume();
int MMCContinue();
int MMCConfirmPending();
void MMCConfirmAnswer(int yes);
// The MMC interaction's navigation check: 0 allow, 1 or 2 refused.
int MMCInteractionFilter(int flag, const char* targetUrl, const char* recordedUrl);
void MMCInteractionDetached();

// Status replies.
uint32_t MMCOverallStatus(const std::deque<MMCElement>& queue);
std::string MMCNewContentId();
std::string MMCReplyXml(const std::deque<MMCElement>& queue, uint32_t overall, const std::string* mmcId);
std::vector<uint8_t> MMCReplyWbxml(const std::deque<MMCElement>& queue, uint32_t overall,
                                   const std::string* mmcId, uint32_t publicId);
// The multipart/related body and its Content-Type header value.
std::string MMCReplyMultipart(const std::string& typeName, const std::string& contentId, const std::string& reply,
                              const std::deque<MMCElement>& queue, int protocol, std::string* contentType);
uint32_t MMCFinishDocument();
void MMCStatusPostDone(uint32_t action, int status, const MmcDocument* document, MmcMultipart multipart);
void MMCAcknowledgeDocument(const MmcDocument& document, MmcMultipart multipart);

inline constexpr const char kMMCBoundary[] = "--RE.Zizizur.Boundary";
inline constexpr const char kMMCContentIdDomain[] = "handset.mmc";
inline constexpr const char kMMCApplication[] = "w8010";
