// The script layer's entries into the kit: the root interaction's
// variables and URLs, its actions, the request manager and the
// interaction core's hook for a delivered unit.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/script/script_frames.h"
#include "handset_app/browser/script/script_run.h"

namespace {

constexpr int32_t kModuleScript = 1210;

// The fetch under way, or kNoMID. While it is set this module holds one use of the action, on top
// of the request's.
HZN32MID gFetchAction = kNoMID;

std::string MidText(HZN32MID mid) { return mid == kNoMID ? std::string() : HandleText(mid); }

// The root's script fields follow the state block (the fetch's use is
// this module's).
void MirrorRunning() {
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID) return;
  WI(root)->script.runningP = ScriptStateBlock().runningP ? 1 : 0;
  WI(root)->script.fetchActionMID.set(gFetchAction);
}

// The request's use of the action is released by its callback; the fetch
// under way also holds one of this module's, for a cancel.
void FetchDone(HZN32MID action, int, HZN32MID headers) {
  HeaderListFree(headers);
  KitAction* a = ActionAt(action);
  // The final address is preferred to the requested one. Address, type and body are copied into
  // strings, because the uses that keep the action alive are dropped below.
  std::string url = MidText(a->finalUrl ? a->finalUrl.get() : a->request.url.get());
  std::string type = MidText(a->contentType.get());
  std::string data;
  if (a->body) {
    HZN32MID body = a->body.get();
    data.assign(static_cast<const char*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body));
  }
  // After KitCancelFetch the handle no longer matches, and only the request's use is dropped here.
  // The handle is cleared before ScriptFetchData, so that a fetch begun in there would keep its
  // own.
  bool held = action == gFetchAction;
  if (held) gFetchAction = kNoMID;
  ScriptFetchData(url, type, data);
  MirrorRunning();
  if (held) ActionDecUseCount(action);
  ActionDecUseCount(action);
}

// Follows FetchDone's order: forget the handle, report, then drop one use or two.
void FetchFailed(HZN32MID action, int error, HZN32MID headers) {
  HeaderListFree(headers);
  bool held = action == gFetchAction;
  if (held) gFetchAction = kNoMID;
  ScriptFetchError(error);
  MirrorRunning();
  if (held) ActionDecUseCount(action);
  ActionDecUseCount(action);
}

const KitBlockTable kFetchTable = {FetchDone, FetchFailed};

void ReleaseOwner(HZN32MID owner) { InteractionDecUseCount(owner); }

// Submits a request whose outcome comes back through kFetchTable. Returns 0 when it was taken and
// -1 when it could not be made or was refused.
int KitFetch(const std::string& url, const std::string& accept, bool currentDocument) {
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID root = InteractionGetRoot();
  HZN32MID urlMID = MemNewStringMID(url.c_str());
  HZN32MID action = urlMID != kNoMID ? ActionNew() : kNoMID;
  if (action == kNoMID) {
    if (urlMID != kNoMID) HZN32MemDecUseCount(urlMID);
    return -1;
  }
  HZN32MID headers = accept.empty() ? kNoMID : HeaderListSet(HeaderListNew(), "Accept", accept.c_str());
  KitAction* a = ActionAt(action);
  a->request.url.set(urlMID);
  a->request.headers.set(headers);
  a->kind = kScriptRequestKind;
  if (currentDocument) a->requestFlags |= 0x01;
  a->block.set(&kFetchTable);
  // The action holds a use of the root as its owner; ReleaseOwner gives it back.
  if (root != kNoMID) {
    InteractionIncUseCount(root);
    ActionAt(action)->owner.set(root);
    ActionAt(action)->ownerRelease.set(ReleaseOwner);
  }
  uint32_t proxy = n.ProxyForUrl(urlMID);
  ActionAt(action)->proxy = proxy;
  // Handle and second use are set before RequestSubmit, so that a callback running inside it would
  // find its action held and drop both uses.
  gFetchAction = action;
  ActionAddUse(action);
  int rc = n.RequestSubmit(action);
  // The proxy is needed only up to the submission and is released whether or not that succeeded; 0
  // means there is none.
  if (proxy != 0) n.ProxyRelease(proxy);
  if (rc != 0) {
    // Refused: both uses are still this module's.
    gFetchAction = kNoMID;
    ActionDecUseCount(action);
    ActionDecUseCount(action);
  }
  MirrorRunning();
  return rc != 0 ? -1 : 0;
}

// The handle is cleared before ActionCancel, so that a callback reached from there leaves this
// module's use alone; that use is dropped here, once.
void KitCancelFetch() {
  if (gFetchAction == kNoMID) return;
  HZN32MID action = gFetchAction;
  gFetchAction = kNoMID;
  browser_Neighbours().ActionCancel(action, 0);
  ActionDecUseCount(action);
  MirrorRunning();
}

void KitPerform(int type, const std::string& url) {
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID) return;
  // An empty address is passed on as kNoMID. The string made here is released after the call.
  HZN32MID urlMID = url.empty() ? kNoMID : MemNewStringMID(url.c_str());
  browser_Neighbours().ActionPerform(root, type, urlMID, kNoMID, 0);
  if (urlMID != kNoMID) HZN32MemDecUseCount(urlMID);
  if (type == kScriptActionRefresh) browser_Neighbours().NavIdlePost();
}

void KitReenter() {
  HZN32MID root = InteractionGetRoot();
  if (root != kNoMID) browser_Neighbours().InteractionDisplayRefresh(root);
  browser_Neighbours().NavIdlePost();
}

// False both when there is no variable list and when the name has no value; only the first is
// reported as a failed assertion.
bool KitGetVar(const std::string& name, std::string* value) {
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID || !WI(root)->activation.currentVarsMID) {
    BrowserAssertFailed(kModuleScript, 1, "WIG(iMID).public.currentVarsMID != kNoMID");
    return false;
  }
  const char* v = VarListGetValue(WI(root)->activation.currentVarsMID.get(), name.c_str());
  if (v == nullptr) return false;
  *value = v;
  return true;
}

void KitSetVar(const std::string& name, const std::string& value) {
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID || !WI(root)->activation.currentVarsMID) {
    BrowserAssertFailed(kModuleScript, 2, "WIG(iMID).public.currentVarsMID != kNoMID");
    return;
  }
  // The list handle may come back changed and has to be stored again; on kNoMID the old list stays
  // in place.
  HZN32MID list = VarListSetValue(WI(root)->activation.currentVarsMID.get(), name.c_str(), value.c_str());
  if (list != kNoMID) WI(root)->activation.currentVarsMID.set(list);
}

std::string KitDocumentUrl() {
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID || !WI(root)->activation.request.url) return "";
  return MidText(WI(root)->activation.request.url.get());
}

// The id of the shown card.
std::string KitCardName() {
  HZN32MID root = InteractionGetRoot();
  // Without a document or a shown card the name is empty, which callers take as no "#card" to
  // append.
  if (root == kNoMID || !WI(root)->activation.currentDocumentMID || WI(root)->activation.card == 0) return "";
  HZN32MID id = browser_Neighbours().DeckAttributeText(WI(root)->activation.currentDocumentMID.get(),
                                                       WI(root)->activation.card, "id");
  std::string name = MidText(id);
  if (id != kNoMID) HZN32MemDecUseCount(id);
  return name;
}

// The device's text comes first. When it is empty the three known ids fall back to English words,
// and any other id gives an empty string.
std::string KitText(int id) {
  HZN32MID mid = DevResourceToMID(id);
  std::string text = MidText(mid);
  if (mid != kNoMID) HZN32MemDecUseCount(mid);
  if (!text.empty()) return text;
  return id == kScriptOkText ? "OK" : id == kScriptCancelText ? "Cancel" : id == kScriptSystemErrorText ? "System error" : "";
}

bool KitGoInProgress() {
  HZN32MID root = InteractionGetRoot();
  return root != kNoMID && (WI(root)->go.goFlags & kGoPending) != 0;
}

// BrowserScriptInstall fills this table entry with AccessCheck; any nonzero answer allows the
// access.
bool KitAccess(const std::string& referer, const std::string& domain, const std::string& path) {
  return browser_Neighbours().AccessUrlAllowed(referer.c_str(), domain.c_str(), path.c_str()) != 0;
}

void KitAssert(const char* test) { BrowserAssertFailed(kModuleScript, 3, test); }

int KitRunDocument(HZN32MID, HZN32MID action, void* state) {
  KitAction* a = ActionAt(action);
  std::string url = MidText(a->finalUrl ? a->finalUrl.get() : a->request.url.get());
  std::string unit;
  if (a->body) {
    HZN32MID body = a->body.get();
    unit.assign(static_cast<const char*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body));
  }
  // The call is the fragment of the address gone to, which the go keeps
  // in its state apart from the request's address.
  size_t hash = url.find('#');
  std::string unitUrl = url.substr(0, hash);
  std::string call = hash == std::string::npos ? std::string() : url.substr(hash + 1);
  const WMLNavState* s = static_cast<const WMLNavState*>(state);
  if (hash == std::string::npos && s != nullptr && s->history.fragment) {
    call = MidText(s->history.fragment.get());
    // Only marks that a call was found, so that ScriptStart gets its text and not null.
    hash = 0;
  }
  ScriptStart(reinterpret_cast<const uint8_t*>(unit.data()), unit.size(), unitUrl,
              hash == std::string::npos ? nullptr : call.c_str());
  MirrorRunning();
  // The go that brought the unit ends here; the script runs from the event loop.
  return 1;
}

// A step may end the script, so the root's fields are brought up to date after it.
int KitScriptStep() {
  int r = ScriptStep();
  MirrorRunning();
  return r;
}

// A dialog deck in a child interaction of the dialog kind, its texts as
// the child's variables: the browser's own page, with internal access.
// A dialog closed without an answer (the back key, the end of the
// browser) lets the script go on instead of waiting for ever.
void DialogChildEnd(uint32_t ownerData) {
  if (ScriptStateBlock().dialogPending) {
    ScriptDialogReleased();
    MirrorRunning();
  }
  // DialogChildEnd stands in for this handler on the dialog's child, so it has to pass the end on
  // in either case.
  ChildEndNotify(ownerData);
}

// Returns 0 once the page is on its way and -1 when any step failed. For resource 12 the address
// is "internal:gototil?12".
int KitOpenDialog(int resource, const std::vector<std::pair<std::string, std::string>>& vars) {
  HZN32MID child = ChildCreate(kScriptDialogChild, kNoMID);
  if (child == kNoMID) return -1;
  InteractionSetEnd(child, DialogChildEnd);
  HZN32MID list = VarListNew();
  // Once a value cannot be set, list stays kNoMID and the go below is not attempted.
  for (const auto& [name, value] : vars) {
    if (list != kNoMID) list = VarListSetValue(list, name.c_str(), value.c_str());
  }
  const std::string url = "internal:gototil?" + std::to_string(resource);
  HZN32MID target = HandleFromString(url.c_str());
  const int rc = target != kNoMID && list != kNoMID ? browser_Neighbours().ActionPerform(child, kScriptActionGo, target, list, kActionFromUser) : -1;
  if (target != kNoMID) HZN32MemDecUseCount(target);
  if (list != kNoMID) HZN32MemDecUseCount(list);
  if (rc < 0) {
    // The plain end handler is put back before the child is removed, so that its end does not
    // release a dialog already reported as failed.
    InteractionSetEnd(child, ChildEndNotify);
    InteractionSetChild(kScriptDialogChild, kNoMID, 1);
    return -1;
  }
  return 0;
}

// Kind 0 answers an alert, 1 a prompt and any other a confirm. Returns 0, changing nothing, when
// no script waits for a dialog, so a late answer is ignored.
int KitDialogAnswer(int kind, const char* text, int yes) {
  const ScriptState& s = ScriptStateBlock();
  if (!s.runningP || !s.dialogPending) return 0;
  if (kind == 0) ScriptAlertDone();
  else if (kind == 1) ScriptPromptDone(text != nullptr ? text : "");
  else ScriptConfirmDone(yes != 0 ? 1 : 0);
  MirrorRunning();
  return 1;
}

}  // namespace

// Connects both directions: the host table carries the script layer's calls into the kit, the
// neighbour table the kit's calls into the script layer.
void ScriptInstall() {
  ScriptHost* h = ScriptHostTable();
  h->perform = KitPerform;
  h->reenterCard = KitReenter;
  h->fetch = KitFetch;
  h->cancelFetch = KitCancelFetch;
  h->getVar = KitGetVar;
  h->setVar = KitSetVar;
  h->documentUrl = KitDocumentUrl;
  h->cardName = KitCardName;
  h->text = KitText;
  h->goInProgress = KitGoInProgress;
  h->accessAllowed = KitAccess;
  h->assertFailed = KitAssert;
  h->openDialog = KitOpenDialog;
  // Copying the current table keeps the entries of BrowserScriptInstall, so the two may run in
  // either order.
  BrowserNeighbours n = browser_Neighbours();
  n.ScriptRunDocument = KitRunDocument;
  n.ScriptStep = KitScriptStep;
  n.ScriptDialogAnswer = KitDialogAnswer;
  browser_InstallNeighbours(n);
}
