#include "handset_app/browser/script/script_run.h"

#include <cstring>

#include "handset_app/browser/script/script_frames.h"

namespace {

ScriptState gState;

void NoAssert(const char*) {}

ScriptHost gHost = {
    [](int, const std::string&) {},
    [] {},
    [](const std::string&, const std::string&, bool) { return -1; },
    [] {},
    [](int, const std::vector<std::pair<std::string, std::string>>&) { return -1; },
    [](const std::string&, std::string*) { return false; },
    [](const std::string&, const std::string&) {},
    [] { return std::string(); },
    [] { return std::string(); },
    [](int id) {
      return std::string(id == kScriptOkText ? "OK" : id == kScriptCancelText ? "Cancel"
                         : id == kScriptSystemErrorText ? "System error" : "");
    },
    [] { return false; },
    [](const std::string&, const std::string&, const std::string&) { return false; },
    NoAssert,
};

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Units served from inside the handset ("file:" below the browser's data
// folder, the built-in pages); any other came from the network.
bool FromNetwork(const std::string& url) {
  return !(StartsWithNoCase(url, "file:") || StartsWithNoCase(url, "internal:") || StartsWithNoCase(url, "device:"));
}

void ShowSystemError() { ScriptAlert(gHost.text(kScriptSystemErrorText)); }

void Fetch(const std::string& url, const std::string& accept) {
  if (gState.fetchActionMID) {
    gHost.assertFailed("!(WIG(iMID).script.fetchActionMID)");
    return;
  }
  gState.fetchAccept = accept;
  gState.fetchPending = true;
  gState.fetchActionMID = true;
  bool current = url == gHost.documentUrl();
  if (gHost.fetch(url, accept, current) != 0) {
    // Refused by the request manager: a failed fetch.
    gState.fetchActionMID = false;
    ScriptFetchError(0);
  }
}

}  // namespace

ScriptHost* ScriptHostTable() { return &gHost; }
ScriptState& ScriptStateBlock() { return gState; }

int ScriptStart(const uint8_t* unit, size_t size, const std::string& unitUrl, const char* callText) {
  if (gState.runningP) {
    ScriptFreeFrames();
    ScriptEnd(1);
  }
  ScriptFrame* frame = nullptr;
  std::string page = gHost.documentUrl();
  if (ScriptFrameNew(&frame, unit, size, callText, unitUrl, page, gHost.cardName(), nullptr) != 0) {
    ShowSystemError();
    return -1;
  }
  if (ScriptFrameLoad(frame) != 0 || ScriptFrameCall(frame) != 1) {
    ScriptFramesFree(frame);
    ShowSystemError();
    return -1;
  }
  gState.runningP = true;
  gState.frames = frame;
  gState.varsAtStart = true;
  gState.pageUrl = page;
  gState.fromNetwork = FromNetwork(unitUrl);
  return 0;
}

int ScriptStep() {
  if (!gState.runningP || gState.dialogPending || gState.fetchPending || gState.frames == nullptr) return 1;
  if (gHost.goInProgress()) return 0;
  int ended = ScriptRun();
  if (ended) ScriptFreeFrames();
  if (gState.runningP && gState.frames == nullptr) return ScriptEnd(0);
  return ended ? 1 : 0;
}

int ScriptEnd(int aborted) {
  if (!gState.runningP) gHost.assertFailed("WIG(iMID).script.runningP");
  gState.runningP = false;
  int result = 0;
  if (!aborted) {
    if (gState.hasPendingGo) {
      std::string target = ScriptResolve(gState.pageUrl, gState.pendingGoUrl);
      gHost.perform(kScriptActionGo, target);
    } else if (gState.pendingPrev) {
      gHost.perform(kScriptActionPrev, "");
    } else {
      gHost.reenterCard();
    }
    result = 1;
  }
  ScriptFrame* frames = gState.frames;
  gState = ScriptState{};
  ScriptFramesFree(frames);
  return result;
}

void ScriptFreeFrames() {
  if (gState.frames == nullptr) return;
  if (gState.fetchActionMID) {
    gHost.cancelFetch();
    gState.fetchActionMID = false;
  }
  ScriptFramesFree(gState.frames);
  gState.frames = nullptr;
  ScriptClearLoadResult();
  // pageUrl stays for the end's go, which resolves against it.
  gState.varsAtStart = false;
}

void ScriptClearLoadResult() {
  gState.hasResultText = false;
  gState.resultText.clear();
  gState.hasResultData = false;
  gState.resultData.clear();
  gState.confirmResult = false;
  gState.loadStatus = 0;
}

void ScriptAlert(const std::string& message) {
  if (gHost.openDialog(kScriptAlertDeck, {{"message", message}}) == 0) gState.dialogPending = true;
}

void ScriptConfirm(const std::string& message, const std::string& ok, const std::string& cancel) {
  if (gHost.openDialog(kScriptConfirmDeck, {{"message", message}, {"ok", ok}, {"cancel", cancel}}) == 0) {
    gState.dialogPending = true;
  }
}

void ScriptPrompt(const std::string& message, const std::string& def) {
  if (gHost.openDialog(kScriptPromptDeck, {{"message", message}, {"default", def}}) == 0) gState.dialogPending = true;
}

bool ScriptGetVar(const std::string& name, std::string* value) {
  if (!gState.runningP) gHost.assertFailed("WIG(iMID).script.runningP");
  std::string v;
  if (!gHost.getVar(name, &v) || v.empty()) return false;
  *value = v;
  return true;
}

void ScriptSetVar(const std::string& name, const std::string& value) {
  if (!gState.runningP) gHost.assertFailed("WIG(iMID).script.runningP");
  gHost.setVar(name, value);
}

void ScriptSetPendingGo(const std::string& url) {
  gState.hasPendingGo = false;
  gState.pendingGoUrl.clear();
  gState.pendingPrev = false;
  if (url.empty()) return;
  gState.hasPendingGo = true;
  gState.pendingGoUrl = url;
}

void ScriptSetPendingPrev() {
  gState.hasPendingGo = false;
  gState.pendingGoUrl.clear();
  gState.pendingPrev = true;
}

void ScriptNewContext() {
  if (!gState.runningP) gHost.assertFailed("WIG(iMID).script.runningP");
  gHost.perform(kScriptActionNewContext, "");
}

void ScriptRefresh() { gHost.perform(kScriptActionRefresh, ""); }

void ScriptFetchString(const std::string& url, const std::string& acceptType) { Fetch(url, acceptType); }

void ScriptFetchUnit(const std::string& url) { Fetch(url, "application/vnd.wap.wmlscriptc"); }

void ScriptAlertDone() {
  if (!gState.runningP || !gState.dialogPending) return;
  gState.dialogPending = false;
}

void ScriptPromptDone(const std::string& text) {
  if (!gState.runningP || !gState.dialogPending) return;
  gState.hasResultText = true;
  gState.resultText = text;
  gState.dialogPending = false;
}

void ScriptConfirmDone(int yes) {
  if (!gState.runningP || !gState.dialogPending) return;
  gState.confirmResult = yes != 0;
  gState.dialogPending = false;
}

void ScriptDialogReleased() {
  gState.dialogPending = false;
  if (gState.frames != nullptr) gState.runningP = true;
}

void ScriptFetchData(const std::string& url, const std::string& contentType, const std::string& data) {
  gState.fetchActionMID = false;
  if (!gState.runningP || !gState.fetchPending) {
    gHost.assertFailed("!\"load: rx: no script waiting\\n\"");
    return;
  }
  ScriptClearLoadResult();
  if (gState.fetchAccept.empty() || contentType == gState.fetchAccept) {
    gState.hasResultText = true;
    gState.resultText = url;
    gState.hasResultData = true;
    gState.resultData = data;
    gState.loadStatus = 0;
  } else {
    gState.loadStatus = 406;
  }
  gState.fetchPending = false;
}

void ScriptFetchError(int status) {
  gState.fetchActionMID = false;
  if (!gState.runningP || !gState.fetchPending) return;
  ScriptClearLoadResult();
  gState.loadStatus = static_cast<uint16_t>(status == 0 ? 404 : status);
  gState.fetchPending = false;
}
