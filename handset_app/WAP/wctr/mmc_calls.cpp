/*
 * Connects device management to the browser kit in both directions. MmcPortingInstall fills the
 * table of calls management makes and hooks the kit's content, conflict-document and timer paths
 * to the MMC functions. Kit actions and proxies reach management as plain numbers, and the maps
 * here turn a number back into its handle until it is released. A request leaves through
 * RequestSubmit, and its answer returns through a callback block that looks the number up again
 * from the action. Pages for the user run in one child interaction, made when first needed. The
 * install must come before other use, since it empties the maps and the management context.
 */
#include "handset_app/WAP/wctr/mmc_calls.h"

#include <strings.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "handset_app/browser/builtin/service_table.h"
#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/nav/actions.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/nav/go_request.h"
#include "handset_app/browser/net/devmgmt/mmc.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/net/response_cache.h"
#include "handset_app/browser/net/settings_objects.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint16_t kTimerFuncMmc = 15;

// Ids handed to device management for kit handles; 0 is none.
std::map<uint32_t, HZN32MID> gActions;
// An entry stands for one proxy reference, which ProxyRelease gives back.
std::map<uint32_t, reqman::IProxy*> gProxies;
uint32_t gNextId = 0;

// Actions, proxies and part fetches draw from this one counter, so ActionRelease can tell a part
// from an action by which map holds the id. After 0xFFFFFFFF the count would come to 0, which
// means none, so it goes on at 1.
uint32_t NewId() {
  if (++gNextId == 0) gNextId = 1;
  return gNextId;
}

// The read is bounded by the block's size, so a block with no terminating zero is not overrun, and
// the text ends at the first zero: a 4-byte block "abc" plus zero gives "abc".
std::string Text(HZN32MID mid) {
  if (mid == kNoMID) return {};
  const char* text = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(text, strnlen(text, HZN32GetMIDSize(mid)));
}

// Copies the block, so a document stays valid after the kit lets its memory go. A null result
// means no body at all, which callers test for; an empty block gives an empty vector instead.
std::shared_ptr<const std::vector<uint8_t>> Bytes(HZN32MID mid) {
  if (mid == kNoMID) return nullptr;
  const uint8_t* data = static_cast<const uint8_t*>(HZN32GetMIDData(mid));
  return std::make_shared<const std::vector<uint8_t>>(data, data + HZN32GetMIDSize(mid));
}

// The caller gets the block's use and has to release it or pass it on. The result is kNoMID when
// the allocation fails.
HZN32MID NewBytes(const std::string& bytes) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 1);
  if (mid != kNoMID && !bytes.empty()) std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  return mid;
}

// The request manager's document as device management reads it.
MmcDocument DocumentOf(HZN32MID action) {
  MmcDocument d;
  const reqman::Action* a = reqman::ActionRec(action);
  // An action without a record gives a document with no entity, which StatusPostDone passes on as
  // a null document.
  if (a == nullptr) return d;
  d.entity = Bytes(a->document.entityMID);
  d.docFlags = (a->document.docFlags & reqman::kTrustedP) != 0 ? kMmcDocTrusted : 0;
  d.originalType = Text(a->document.originalTypeMID);
  d.type = a->document.type;
  d.responseUri = Text(a->document.responseUriMID);
  return d;
}

// ---- The MMC interaction ----

void MmcChildEnd(uint32_t ownerData) {
  MMCInteractionDetached();
  ChildEndNotify(ownerData);
}

int MmcNavigate(uint32_t, HZN32MID, HZN32MID url) {
  const std::string target = Text(url);
  return MMCInteractionFilter(MMCContext.confirmPending, target.c_str(), nullptr);
}

// Reuses the living child, so a later page replaces the earlier one in the same interaction. The
// navigation filter and end handler are set once, at creation.
HZN32MID MmcInteraction() {
  HZN32MID child = InteractionGetChild(kMmcChild);
  if (child != kNoMID) return child;
  child = ChildCreate(kMmcChild, kNoMID);
  if (child == kNoMID) return kNoMID;
  WI(child)->navigate.set(MmcNavigate);
  InteractionSetEnd(child, MmcChildEnd);
  return child;
}

// Management is told of the detachment even when there was no child to remove.
void RemoveMmcInteraction() {
  if (InteractionGetChild(kMmcChild) != kNoMID) InteractionSetChild(kMmcChild, kNoMID, 1);
  MMCInteractionDetached();
}

// A go of the MMC interaction to `url` showing `page` (compiled WML, its
// use taken) with the variables.
int GoWithPage(const char* url, HZN32MID page, HZN32MID vars) {
  // Each step runs only if the one before it succeeded, so the single test of target covers all
  // three. On that path only the action can be left over to release.
  HZN32MID child = MmcInteraction();
  HZN32MID action = child != kNoMID ? ActionNew() : kNoMID;
  HZN32MID target = action != kNoMID ? MemNewStringMID(url) : kNoMID;
  if (target == kNoMID) {
    if (action != kNoMID) ActionDecUseCount(action);
    // The caller has given the page away, so each failure return must drop its use here.
    HZN32MemDecUseCount(page);
    return 0;
  }
  WMLNavState state{};
  GoRequestArgs args;
  args.href = target;
  const int prepared = TaskPrepareGo(child, &state, action, args, vars, 1);
  // The address is needed only for the preparation and is released whether or not that worked.
  HZN32MemDecUseCount(target);
  if (prepared != 0) {
    NavStateRelease(&state);
    ActionDecUseCount(action);
    HZN32MemDecUseCount(page);
    return 0;
  }
  // The page's use passes to the navigation state, so it is not released here after the go.
  state.doc.entity.set(page);
  TaskPerform(child, &state, action);
  return 1;
}

// The text travels to the page as the variable "e". The result is 0 when the page resource cannot
// be loaded or the go cannot be prepared.
int ShowMessage(const std::string& text, int confirm) {
  HZN32MID page = ResourceLoadMID(confirm ? kResMmcConfirm : kResMmcMessage);
  if (page == kNoMID) return 0;
  HZN32MID vars = VarListNew();
  if (vars != kNoMID) vars = VarListSetValue(vars, "e", text.c_str());
  // Both pages go under the confirmation's address: the dispatcher declines
  // it for a go without internal access, so the page given is shown (it
  // serves "device:mmc-display" itself, with no page).
  const int shown = GoWithPage(kUrlMMCConfirm, page, vars);
  // GoWithPage takes over the page but not the variables, so their use is dropped here on either
  // outcome.
  HZN32MemDecUseCount(vars);
  upv2_1SpvTrace(PID_WCTR, "MMC %s page: %s", confirm ? "confirmation" : "message", shown ? "shown" : "not shown");
  return shown;
}

// An error text wins over a document, and a document without a body shows nothing. Otherwise the
// body is copied into a kit block and shown under the document's own response address.
void ShowDocument(const MmcDocument* document, const char* errorText) {
  if (errorText != nullptr) {
    HZN32MID child = MmcInteraction();
    if (child != kNoMID) ErrorPageGo(child, errorText, "internal:mmc-error");
    return;
  }
  if (document == nullptr || !document->entity) return;
  const std::vector<uint8_t>& bytes = *document->entity;
  HZN32MID page = NewBytes(std::string(bytes.begin(), bytes.end()));
  if (page != kNoMID) GoWithPage(document->responseUri.c_str(), page, kNoMID);
}

// ---- Requests ----

void StatusPostDone(HZN32MID action, uint32_t status, HZN32MID headers) {
  // The callback owns the headers it is given and must free them, although a status post makes no
  // use of them.
  HeaderListFree(headers);
  const uint32_t id = MmcActionId(action);
  const MmcDocument document = DocumentOf(action);
  upv2_1SpvTrace(PID_WCTR, "MMC status post: %u, document type %u", static_cast<unsigned>(status & 0x7fff),
                 static_cast<unsigned>(document.entity ? document.type : 0));
  // The mask keeps the low 15 bits, so 0x80C8 is reported as 200. The document is a local copy and
  // its pointer holds only for this call.
  MMCStatusPostDone(id, static_cast<int>(status & 0x7fff), document.entity ? &document : nullptr, nullptr);
}

// Success and failure share one function; management tells them apart by the status alone.
const reqman::ActionBlock kStatusCallbacks = {StatusPostDone, StatusPostDone};

void FetchDone(HZN32MID action, uint32_t status, HZN32MID headers) {
  std::string type;
  HeaderListGet(headers, "Content-Type", &type);
  HeaderListFree(headers);
  // Parameters are cut off and the blanks before them trimmed: "text/plain ; charset=utf-8"
  // becomes "text/plain". Without a semicolon the whole value is kept.
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  const uint32_t id = MmcActionId(action);
  const reqman::Action* a = reqman::ActionRec(action);
  HZN32MID body = a != nullptr ? a->document.entityMID : kNoMID;
  // The body is handed over only if management accepts the status and type with a result other
  // than 0. The end is reported in every case, so the fetch is closed even when refused or empty.
  if (MMCFetchHeaders(id, static_cast<int>(status & 0x7fff), type.empty() ? nullptr : type.c_str()) != 0 &&
      body != kNoMID) {
    MMCFetchData(id, static_cast<const uint8_t*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body));
  }
  MMCFetchEnd(id);
}

void FetchFailed(HZN32MID action, uint32_t status, HZN32MID headers) {
  // A status from 100 to 599 is a real HTTP answer, so a 404 still goes through the headers, data
  // and end sequence. Other values mean there was no response, and management gets feedback 0 and
  // the end. FetchDone frees the headers itself, hence the return before the free below.
  if (status >= 100 && status < 600) {
    FetchDone(action, status, headers);
    return;
  }
  HeaderListFree(headers);
  const uint32_t id = MmcActionId(action);
  MMCFetchFeedback(id, 0);
  MMCFetchEnd(id);
}

const reqman::ActionBlock kFetchCallbacks = {FetchDone, FetchFailed};

// A "cid:" part, served from the document's multipart body after the
// submission has returned.
struct PartFetch {
  uint32_t id;
  MmcMultipart multipart;
  std::string contentId;
};
std::map<uint32_t, PartFetch> gParts;

void PartDeliver(uint32_t id, uint32_t) {
  // ActionRelease may have dropped the entry before the timer fired; then nothing is reported.
  auto it = gParts.find(id);
  if (it == gParts.end()) return;
  // The entry is taken out of the map before management is called, so the call may submit or
  // release parts without disturbing this one.
  PartFetch fetch = std::move(it->second);
  gParts.erase(it);
  const MmcPart* found = nullptr;
  if (fetch.multipart) {
    for (const MmcPart& part : *fetch.multipart) {
      // The search runs on after a match, so with duplicate content ids the last part wins.
      if (part.contentId == fetch.contentId) found = &part;
    }
  }
  MMCPartFetched(id, found != nullptr ? 200 : 404, found);
}

uint32_t SubmitPart(const MmcRequest& request) {
  // Skips "cid:" and then strips one pair of angle brackets, so "cid:<logo@x>" looks for "logo@x".
  // The address must have at least those four characters.
  std::string cid = request.url.substr(4);
  if (cid.size() >= 2 && cid.front() == '<' && cid.back() == '>') cid = cid.substr(1, cid.size() - 2);
  const uint32_t id = NewId();
  // Stored before the timer is set, because PartDeliver finds its work only through this map. If
  // no timer can be had, the entry is taken back and 0 tells the caller that nothing was
  // submitted.
  gParts[id] = PartFetch{id, request.multipart, cid};
  if (TimerSet(1, PartDeliver, id) == kNullTimerId) {
    gParts.erase(id);
    return 0;
  }
  return id;
}

uint32_t RequestSubmit(const MmcRequest& request) {
  if (request.kind == MmcRequest::kPart) return SubmitPart(request);
  reqman::Action d{};
  // Id 0 or a released id gives a null proxy here.
  d.proxy = MmcProxyOf(request.proxy);
  d.request.urlMID = MemNewStringMID(request.url.c_str());
  if (d.request.urlMID == kNoMID) return 0;
  // The request and the document each hold their own use of the address, which is why a failed
  // submission below releases it in two places.
  d.document.responseUriMID = HZN32MemIncUseCount(d.request.urlMID);
  d.request.cacheFlags = request.cacheFlags;
  d.control.flags2 = reqman::kConvertDocP;
  if (request.kind == MmcRequest::kStatusPost) {
    d.request.requestType = reqman::kRequestPost;
    d.request.headerMID = HeaderListSet(HeaderListNew(), "Content-Type", request.contentType.c_str());
    d.request.bodyMID = NewBytes(request.body);
    d.control.flags2 |= reqman::kNoSuspendP;
    d.block = &kStatusCallbacks;
  } else {
    d.request.requestType = reqman::kRequestGet;
    d.block = &kFetchCallbacks;
  }
  d.client = &reqman::kNoClientCallbacks;
  // The id is known before the submission, which may answer at once.
  const uint32_t id = NewId();
  HZN32MID action = reqman::RequestSubmit(d);
  if (action == kNoMID) {
    reqman::ReqDescRelease(&d.request);
    HZN32MemDecUseCount(d.document.responseUriMID);
    return 0;
  }
  gActions[id] = action;
  return id;
}

void ActionRelease(uint32_t id) {
  // Part fetches have no entry among the actions. Dropping theirs from gParts is enough, as the
  // pending timer then finds nothing to deliver.
  auto it = gActions.find(id);
  if (it == gActions.end()) {
    gParts.erase(id);
    return;
  }
  HZN32MID action = it->second;
  // The entry goes first, so the id no longer resolves while the action's use is being dropped.
  gActions.erase(it);
  reqman::ActionDecUseCount(action);
}

void ActionCancel(uint32_t id) {
  HZN32MID action = MmcActionOf(id);
  // Cancelling leaves the map entry and its use in place; ActionRelease is what gives them back.
  if (action != kNoMID) reqman::ActionCancel(action, 1);
}

int ActionRetry(uint32_t id, const char* name, const char* value) {
  HZN32MID action = MmcActionOf(id);
  // Only an action still waiting in the blocked queue can be retried; for others the result is -1
  // and nothing is changed.
  if (action == kNoMID || !reqman::RequestListHasAction(&reqman::gRequestQueue.blockedQ, action)) return -1;
  if (name != nullptr) {
    reqman::Action* a = reqman::ActionRec(action);
    HZN32MID list = a->request.headerMID != kNoMID ? a->request.headerMID : HeaderListNew();
    list = HeaderListSet(list, name, value != nullptr ? value : "");
    if (list == kNoMID) return -1;
    reqman::ActionRec(action)->request.headerMID = list;
  }
  reqman::ActionIncUseCount(action);
  reqman::ActionRetry(action, 0);
  return 0;
}

// The 409 road: the conflicting response's document starts a session bound
// to its request.
int TakeDocument(HZN32MID action) {
  MMCContextRecord& c = MMCContext;
  // One document at a time: with a session open, a document held or a status post under way, the
  // conflict document is declined.
  if (c.sessionOpen || c.document || c.statusPost) return 0;
  const MmcDocument document = DocumentOf(action);
  // This use belongs to the new map entry and is given back by ActionRelease.
  reqman::ActionIncUseCount(action);
  const uint32_t id = NewId();
  gActions[id] = action;
  uint32_t proxy = 0;
  // The request's proxy is lent to the context only if it has none. The local id records that, so
  // a refusal undoes just what this call set.
  if (c.proxy == 0 && reqman::ActionRec(action)->proxy != nullptr) {
    proxy = MmcProxyId(reqman::IProxyAddRef(reqman::ActionRec(action)->proxy));
    c.proxy = proxy;
  }
  const int taken = MMCDownloadDocumentArrived(document, id, nullptr);
  upv2_1SpvTrace(PID_WCTR, "MMC conflict document: %s", taken ? "taken" : "refused");
  if (!taken) {
    if (proxy != 0 && c.proxy == proxy) {
      gMmcNeighbours.ProxyRelease(proxy);
      c.proxy = 0;
    }
    // When management kept the request as pending despite the refusal, its use stays until
    // ForgetRequest.
    if (c.pendingRequest != id) ActionRelease(id);
  }
  return taken;
}

// The conflicting request ended: the session lets it go, with its use.
void ForgetRequest(HZN32MID action) {
  const uint32_t id = MmcActionId(action);
  // An action not known here gives id 0, which would otherwise match a pendingRequest of 0.
  if (id == 0 || MMCContext.pendingRequest != id) return;
  MMCForgetRequest(id);
  ActionRelease(id);
}

// ---- Proxies ----

uint32_t ProxyFind(const char* application, const char* url) {
  reqman::IProxy* proxy =
      url != nullptr ? reqman::IProxyFind(reqman::kApp_ProxyCriteria, application, static_cast<const char*>(nullptr),
                                          reqman::kUrl_ProxyCriteria, url, reqman::kEnd_ProxyCriteria)
                     : reqman::IProxyFind(reqman::kApp_ProxyCriteria, application, static_cast<const char*>(nullptr),
                                          reqman::kEnd_ProxyCriteria);
  return proxy != nullptr ? MmcProxyId(proxy) : 0;
}

void ProxyRelease(uint32_t id) {
  auto it = gProxies.find(id);
  // An unknown or already released id is ignored, so a repeated release does not drop the
  // reference twice.
  if (it == gProxies.end()) return;
  reqman::IProxy* proxy = it->second;
  gProxies.erase(it);
  reqman::IProxyDecRefCnt(proxy);
}

int ProxyProtocol(uint32_t id) {
  reqman::IProxy* proxy = MmcProxyOf(id);
  // Anything but a clear answer of 1 counts as 2, including an unknown proxy or one without the
  // call.
  if (proxy == nullptr || proxy->ops == nullptr || proxy->ops->GetProtocol == nullptr) return 2;
  return proxy->ops->GetProtocol(proxy) == 1 ? 1 : 2;
}

// ---- The kit's content ----

void ContentProcess(HZN32MID kitAction) {
  MMCContextRecord& c = MMCContext;
  if (kitAction == kNoMID || c.sessionOpen || c.document || c.statusPost) return;
  // An earlier page is taken down before the new document is offered, so it cannot stay on view
  // beside what that document brings.
  RemoveMmcInteraction();
  const KitAction* k = ActionAt(kitAction);
  MmcDocument document;
  document.entity = Bytes(k->body.get());
  document.docFlags = k->proxyTrusted != 0 ? kMmcDocTrusted : 0;
  document.originalType = Text(k->contentType.get());
  document.type = static_cast<uint8_t>(k->contentTypeId);
  document.responseUri = Text(k->finalUrl.get());
  const int taken = MMCDocumentArrived(document, nullptr);
  upv2_1SpvTrace(PID_WCTR, "MMC document: %s", taken ? "taken" : "refused");
}

// ---- Settings ----

void SettingSet(const char* name, const char* value) {
  // The idle time is kept; the session's reset mark is not.
  const int commit = std::strcmp(name, "browser:reset") != 0 ? 1 : 0;
  // The length includes the terminating zero, so "600" is stored as 4 bytes.
  SettingSetData(name, value, static_cast<uint16_t>(std::strlen(value) + 1), commit);
}

// The name goes through "%s" because the kit call takes a format; a percent sign in the name is
// then plain text.
void SettingDelete(const char* name) { StoreKeyDelete(kNoMID, "%s", name); }

}  // namespace

// Searches by value in id order, so an action registered twice, as TakeDocument can do, gives its
// lowest id. The result is 0 when the action is not in the map.
uint32_t MmcActionId(HZN32MID action) {
  for (const auto& [id, mid] : gActions) {
    if (mid == action) return id;
  }
  return 0;
}

HZN32MID MmcActionOf(uint32_t id) {
  auto it = gActions.find(id);
  return it != gActions.end() ? it->second : kNoMID;
}

// Takes over the caller's reference, so a caller that only borrows the proxy must add one first,
// as TakeDocument does. The same proxy passed twice gets two ids, each to be released on its own.
uint32_t MmcProxyId(reqman::IProxy* proxy) {
  if (proxy == nullptr) return 0;
  const uint32_t id = NewId();
  gProxies[id] = proxy;
  return id;
}

reqman::IProxy* MmcProxyOf(uint32_t id) {
  auto it = gProxies.find(id);
  return it != gProxies.end() ? it->second : nullptr;
}

void MmcPortingInstall() {
  MMCContextClear();
  gActions.clear();
  gProxies.clear();
  gParts.clear();
  MmcNeighbours& m = gMmcNeighbours;
  m.Now = [] { return reqman::CacheNow(); };
  m.ProxyFind = ProxyFind;
  m.ProxyRelease = ProxyRelease;
  m.ProxyProtocol = ProxyProtocol;
  m.RequestSubmit = RequestSubmit;
  m.ActionCancel = ActionCancel;
  m.ActionRelease = ActionRelease;
  m.ActionRetry = ActionRetry;
  m.TimerSet = [](uint32_t ms) { return TimerSetByIndex(static_cast<int32_t>(ms), kTimerFuncMmc, 0); };
  m.TimerCancel = [](uint32_t id) { ::TimerCancel(id); };
  m.TimerGetRemaining = [](uint32_t id) { return ::TimerGetRemaining(id); };
  m.SettingGetInt = [](const char* name, int32_t fallback) { return ::SettingGetInt(name, fallback); };
  m.SettingGetBool = [](const char* name) { return ::SettingGetBool(name); };
  m.SettingSet = SettingSet;
  m.SettingDelete = SettingDelete;
  m.PostEvent = [](int event) { browser_Neighbours().EventPost(static_cast<uint16_t>(event), 0); };
  m.ShowDocument = ShowDocument;
  m.RemoveInteraction = RemoveMmcInteraction;
  m.Activate = [] { browser_DevOps().DevActivate(0); };
  m.ShowMessage = ShowMessage;
  // Timers set through m.TimerSet carry only this index, and this entry is what leads them to
  // MMCTimeoutCallback.
  TimerFuncInstall(kTimerFuncMmc, [](uint32_t user, uint32_t) { MMCTimeoutCallback(user); });

  // The tables are copied, changed in a few fields and put back, so calls installed by others stay
  // in place.
  BrowserNeighbours n = browser_Neighbours();
  n.MmcContentProcess = ContentProcess;
  n.MmcContinue = MMCContinue;
  n.MmcContextReset = MMCContextReset;
  browser_InstallNeighbours(n);

  reqman::ReqManNeighbours r = reqman::ReqManGetNeighbours();
  r.MmcTakeDocument = TakeDocument;
  r.MmcForgetRequest = ForgetRequest;
  r.mmcStatusCallbacks = &kStatusCallbacks;
  reqman::ReqManInstallNeighbours(r);
}
