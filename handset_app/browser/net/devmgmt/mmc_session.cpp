// The management session: admission of documents, begin, end and cleanup.
#include <string>
#include <strings.h>

#include "handset_app/browser/core/base/neighbours.h"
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
  MMCTimerStart(seconds > 0 ? static_cast<uint32_t>(seconds) * 1000u : 0);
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
  MMCTimerStop();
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

void MMCTimerStart(uint32_t milliseconds) {
  MMCTimerStop();
  if (milliseconds > 0) MMCContext.timerId = gMmcNeighbours.TimerSet(milliseconds);
}

void MMCTimerStop() {
  if (MMCContext.timerId) gMmcNeighbours.TimerCancel(MMCContext.timerId);
  MMCContext.timerId = 0;
}

void MMCTimeoutCallback(uint32_t) {
  MMCContextRecord& c = MMCContext;
  if (!c.timerId) return;
  c.timerId = 0;
  if (c.document && !c.statusPost) MMCAbortDocument(kStsMMCTimeout);
  c.statusPost = 0;
  MMCSessionEnd();
  if (c.interaction) gMmcNeighbours.RemoveInteraction();
  c.interaction = 0;
}

int16_t MMCSetIdleTime(MMCElement* element) {
  if (!element->value) return kStsMMCBadValue;
  const std::string text = element->value->c_str();
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return kStsMMCBadValue;
  const int seconds = std::stoi(text);
  if (seconds > 900) return kStsMMCBadValue;
  gMmcNeighbours.SettingSet("browser:idletime.psa", text.c_str());
  MMCTimerStart(static_cast<uint32_t>(seconds) * 1000u);
  return 0;
}

int16_t MMCShowMessage(MMCElement* element, int confirm) {
  MMCContextRecord& c = MMCContext;
  if (!gMmcNeighbours.BrowserActive()) {
    gMmcNeighbours.Activate();
    c.activatedBrowser = 1;
  }
  // Only plain-text values are shown; other content types are not converted here.
  if (element->valueref && element->headers && std::string(element->headers->c_str()) != "text/plain")
    return kStsMMCInvalidContent;
  if (!element->value) return 0;
  if (!gMmcNeighbours.ShowMessage(element->value->c_str(), confirm)) return 0;
  c.interaction = 1;
  c.asyncStarted = 1;
  c.confirmPending = confirm ? 1 : 0;
  return 0;
}

void MMCSuspend() {
  MMCContextRecord& c = MMCContext;
  if (!c.confirmPending) return;
  c.suspended = 1;
  c.remaining = c.timerId ? gMmcNeighbours.TimerGetRemaining(c.timerId) : 0;
  MMCTimerStop();
}

void MMCResume() {
  MMCContextRecord& c = MMCContext;
  if (!c.suspended) return;
  MMCTimerStart(c.remaining);
  if (c.confirmPending)
    c.suspended = 0;
  else
    MMCRun();
}

int MMCContinue() {
  MMCContextRecord& c = MMCContext;
  if (!c.document || c.statusPost || c.suspended || c.awaitingData) return 0;
  if (c.confirmPending) {
    if (c.interaction) return 0;
    MMCConfirmAnswer(0);
    return 1;
  }
  MMCRun();
  return 1;
}

int MMCConfirmPending() { return MMCContext.confirmPending; }

void MMCConfirmAnswer(int yes) {
  MMCContextRecord& c = MMCContext;
  c.confirmAnswered = 1;
  if (!yes) MMCAbortDocument(kStsMMCUserDenied);
  c.confirmPending = 0;
}

void MmcCallsInstall() {
  BrowserNeighbours n = browser_Neighbours();
  n.MmcConfirmPending = MMCConfirmPending;
  n.MmcConfirmAnswer = MMCConfirmAnswer;
  browser_InstallNeighbours(n);
}

void MMCInteractionDetached() { MMCContext.interaction = 0; }

int MMCInteractionFilter(int flag, const char* targetUrl, const char* recordedUrl) {
  MMCContextRecord& c = MMCContext;
  if (c.confirmAnswered) {
    c.confirmAnswered = 0;
    return 0;
  }
  if (targetUrl) {
    if (flag == 0 || strncasecmp(targetUrl, "device:mmc-confirm", 18) == 0) return 0;
    MMCAbortDocument(kStsMMCUserDenied);
    MMCSessionEnd();
    return 2;
  }
  if (recordedUrl && std::string(recordedUrl) == "mmc") return 0;
  MMCAbortDocument(kStsMMCUserDenied);
  MMCSessionEnd();
  if (c.interaction) gMmcNeighbours.RemoveInteraction();
  c.interaction = 0;
  return 1;
}
