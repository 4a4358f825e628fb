// WMLScript invocation from pages: the script state of the root
// interaction, its steps from the event loop, the fetches, dialogs and the
// navigation a script asks for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/heap.h"

struct ScriptFrame;

// Resources of the script dialogs and texts.
inline constexpr int kScriptAlertDeck = 20499;
inline constexpr int kScriptPromptDeck = 20500;
inline constexpr int kScriptConfirmDeck = 20501;
inline constexpr int kScriptSystemErrorText = 20792;
inline constexpr int kScriptOkText = 6400;
inline constexpr int kScriptCancelText = 6411;
// The child kind of a dialog interaction.
inline constexpr int kScriptDialogChild = 5;
// Action types the end of a script performs.
inline constexpr int kScriptActionPrev = 1;
inline constexpr int kScriptActionRefresh = 5;
inline constexpr int kScriptActionGo = 6;
inline constexpr int kScriptActionNewContext = 26;
// Request kind of a script fetch.
inline constexpr int kScriptRequestKind = 5;

// What the script layer asks of the browser around it. The kit's entries
// are installed by ScriptInstall; tests may put their own.
struct ScriptHost {
  // Performs an action on the root interaction (the URL for a go).
  void (*perform)(int type, const std::string& url);
  // Re-enters the current card.
  void (*reenterCard)();
  // Submits a fetch; the answer comes through ScriptFetchData or
  // ScriptFetchError. 0 when submitted.
  int (*fetch)(const std::string& url, const std::string& accept, bool currentDocument);
  // Cancels the fetch under way.
  void (*cancelFetch)();
  // Shows a dialog deck with its variables; 0 when shown.
  int (*openDialog)(int resource, const std::vector<std::pair<std::string, std::string>>& vars);
  // The current variables of the interaction.
  bool (*getVar)(const std::string& name, std::string* value);
  void (*setVar)(const std::string& name, const std::string& value);
  // The interaction's document URL and current card name.
  std::string (*documentUrl)();
  std::string (*cardName)();
  // A device text by resource id.
  std::string (*text)(int resource);
  // The go of the interaction is in progress.
  bool (*goInProgress)();
  // Access check of a unit: the referring URL against the domain and path.
  bool (*accessAllowed)(const std::string& referer, const std::string& domain, const std::string& path);
  // The kit's assertion report.
  void (*assertFailed)(const char* test);
};

ScriptHost* ScriptHostTable();
// Installs the kit's entries and the interaction core's script hook.
void ScriptInstall();

// The script state block: zeroed together when a script ends.
struct ScriptState {
  uint32_t stateWord = 0;
  std::string pageUrl;
  bool varsAtStart = false;
  ScriptFrame* frames = nullptr;
  bool dialogPending = false;
  bool fetchPending = false;
  bool runningP = false;
  bool fetchActionMID = false;  // a fetch action is held
  std::string fetchAccept;      // the Accept text of that fetch
  bool hasPendingGo = false;
  std::string pendingGoUrl;
  bool pendingPrev = false;
  bool confirmResult = false;
  uint16_t loadStatus = 0;
  bool hasResultText = false;
  std::string resultText;
  bool hasResultData = false;
  std::string resultData;
  bool fromNetwork = false;  // the top unit did not come from the handset
};
ScriptState& ScriptStateBlock();

// 0 when the script was started; -1 when it could not be (the "System
// error" alert is shown).
int ScriptStart(const uint8_t* unit, size_t size, const std::string& unitUrl, const char* callText);
int ScriptStep();
int ScriptEnd(int aborted);
void ScriptFreeFrames();

// Library entries of the binding.
void ScriptAlert(const std::string& message);
void ScriptConfirm(const std::string& message, const std::string& ok, const std::string& cancel);
void ScriptPrompt(const std::string& message, const std::string& def);
bool ScriptGetVar(const std::string& name, std::string* value);
void ScriptSetVar(const std::string& name, const std::string& value);
void ScriptSetPendingGo(const std::string& url);
void ScriptSetPendingPrev();
void ScriptNewContext();
void ScriptRefresh();
void ScriptFetchString(const std::string& url, const std::string& acceptType);
void ScriptFetchUnit(const std::string& url);
void ScriptClearLoadResult();

// Answers of the dialog service and of the request manager.
void ScriptAlertDone();
void ScriptPromptDone(const std::string& text);
void ScriptConfirmDone(int yes);
void ScriptDialogReleased();
// A fetched resource: its URL, content type and bytes (the Accept text of
// the request decides 406).
void ScriptFetchData(const std::string& url, const std::string& contentType, const std::string& data);
void ScriptFetchError(int status);
