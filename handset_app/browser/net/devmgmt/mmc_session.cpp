// The management session: admission of documents, begin, end and cleanup.
#include <string>

#include "handset_app/browser/net/devmgmt/mmc.h"

void MMCContextClear() {
  MMCContext.~MMCContextRecord();
  new (&MMCContext) MMCContextRecord();
}

void MMCContextReset() {
  if (MMCContext.sessionOpen) gMmcNeighbours.ObjectsRevert();
  MMCDocumentRelease();
  MMCSessionCleanup();
  if (MMCContext.interaction) gMmcNeighbours.RemoveInteraction();
  MMCContextClear();
}

void MMCSessionBegin() {
  MMCContextRecord& c = MMCContext;
  c.sessionOpen = 1;
  c.counter = gMmcNeighbours.Now();
  if (!c.proxy) c.proxy = gMmcNeighbours.ProxyFind(kMMCApplication, nullptr);
  int32_t seconds = gMmcNeighbours.SettingGetInt("browser:idletime.psa", 900);
  gMmcNeighbours.TimerStop();
  if (seconds > 0) gMmcNeighbours.TimerStart(static_cast<uint32_t>(seconds) * 1000u);
  gMmcNeighbours.SettingSet("browser:reset", "0");
}

void MMCSessionCleanup() {
  MMCContextRecord& c = MMCContext;
  if (c.pendingRequest) {
    gMmcNeighbours.ActionCancel(c.pendingRequest);
    gMmcNeighbours.ActionRelease(c.pendingRequest);
    c.pendingRequest = 0;
  }
  if (c.proxy) gMmcNeighbours.ProxyRelease(c.proxy);
  c.proxy = 0;
  c.statusPost = 0;
  c.sessionId.reset();
  gMmcNeighbours.SettingDelete("browser:reset");
  c.sessionOpen = 0;
  gMmcNeighbours.TimerStop();
  c.timerId = 0;
}

int16_t MMCSessionEnd() {
  MMCContextRecord& c = MMCContext;
  int16_t result = 0;
  if (gMmcNeighbours.SettingGetBool("browser:reset") && !c.objectsDirty) gMmcNeighbours.PostEvent(88);
  if (c.objectsDirty) result = gMmcNeighbours.ObjectsRevert();
  c.objectsDirty = 0;
  MMCSessionCleanup();
  if (c.activatedBrowser) {
    c.activatedBrowser = 0;
    gMmcNeighbours.PostEvent(113);
  }
  return result;
}

std::string MMCNewSessionId() { return std::to_string(MMCContext.counter++); }

void MMCForgetRequest(uint32_t action) {
  if (MMCContext.pendingRequest == action) MMCContext.pendingRequest = 0;
}

int MMCStartDocument(const MmcDocument& document, MmcMultipart multipart) {
  MMCContextRecord& c = MMCContext;
  if (c.document && c.statusPost == 0) MMCAbortDocument(kStsMMCNewDocArrived);
  MMCDocumentRelease();
  c.awaitingData = 0;
  c.overallStatus = 0;
  c.confirmPending = 0;
  c.confirmAnswered = 0;
  c.asyncStarted = 0;
  c.continuation = MMCRun;
  if (!MMCLoadDocument(document, std::move(multipart))) return 0;
  if (!c.sessionId || (c.documentMmcId && *c.documentMmcId == *c.sessionId)) {
    c.sessionId = c.documentMmcId;
    MMCRun();
    return 1;
  }
  // Another session's document: answered with InvalidMmcID when it can be.
  const WbxmlPos cursor = c.cursor;
  const bool hasMethod = MMCNextElement() != 0;
  MMCElement first = c.current;
  c.cursor = cursor;
  MMCElementClear(&c.current);
  if (!hasMethod || !c.statusUri) {
    MMCDocumentRelease();
    return 0;
  }
  std::optional<std::string> saved = c.sessionId;
  c.sessionId = c.documentMmcId;
  MMCNextElement();
  MMCAbortDocument(kStsMMCInvalidMmcID);
  c.sessionId = saved;
  return 0;
}

int MMCDocumentArrived(const MmcDocument& document, MmcMultipart multipart) {
  MMCContextRecord& c = MMCContext;
  if (c.sessionOpen || c.document || c.statusPost) return 0;
  if (c.interaction) gMmcNeighbours.RemoveInteraction();
  c.interaction = 0;
  return MMCStartDocument(document, std::move(multipart));
}

int MMCDownloadDocumentArrived(const MmcDocument& document, uint32_t request, MmcMultipart multipart) {
  MMCContextRecord& c = MMCContext;
  if (c.sessionOpen || c.document || c.statusPost) return 0;
  if (c.interaction) gMmcNeighbours.RemoveInteraction();
  c.interaction = 0;
  c.pendingRequest = request;
  int taken = MMCStartDocument(document, std::move(multipart));
  if (!taken && c.pendingRequest == request) c.pendingRequest = 0;
  return taken;
}
