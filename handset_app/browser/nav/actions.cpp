/*
 * Turns commands, deck tasks and ready documents into navigations of an interaction. Requests
 * arrive by action type, by deck element or with a document at hand. Those that need a go fill a
 * navigation state and a kit action and pass both to TaskPerform, which may ask before a repost
 * and otherwise starts the go; a redisplay starts its go directly, and back steps use the history.
 * Permission for internal addresses travels beside the calls in a shared flag byte, which has to
 * be set before TaskPerform copies it into the action. The last functions act on a go that is
 * already pending.
 */
#include "handset_app/browser/nav/actions.h"
#include "handset_app/browser/script/deck_readers.h"
#include "handset_app/browser/script/form.h"

#include <strings.h>

#include <string>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/wml/binding.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/history.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/nav/go_request.h"

namespace {

constexpr uint16_t kKeyBackCode = 229;
// The state repeats the current request (cleared before the go sees it).
constexpr uint8_t kNavReuseRequest = 0x04;

void Assert(bool ok, uint16_t line, const char* expression) {
  if (!ok) BrowserAssertFailed(kActionFile, line, expression);
}

// The interaction's record is read at once, so the caller must have ruled out kNoMID;
// ShowsDocumentOf makes that test itself.
bool ShowsDocument(HZN32MID iMID) { return (WI(iMID)->activation.flags & kActivationCurrent) != 0; }
bool ShowsDocumentOf(HZN32MID iMID) { return iMID != kNoMID && ShowsDocument(iMID); }

// The request flags of the task being performed.
uint8_t gTaskRequestFlags = 0;

// Sets the task's request flags for the duration of one action.
class TaskFlags {
 public:
  // Actions nest, for example when PrevFallback calls ActionPerform again. The inner scope
  // replaces the flags with its own and does not inherit them; the destructor puts the outer value
  // back on every return path.
  explicit TaskFlags(uint8_t flags) : saved_(gTaskRequestFlags) { gTaskRequestFlags = flags; }
  ~TaskFlags() { gTaskRequestFlags = saved_; }
  TaskFlags(const TaskFlags&) = delete;
  TaskFlags& operator=(const TaskFlags&) = delete;

 private:
  uint8_t saved_;
};

// Internal addresses are open to the user's own goes and to the tasks of
// built-in pages, never to a network document's links, forms, timers or
// scripts.
bool FromBuiltInPage(HZN32MID iMID) {
  // An interaction that shows no document has no page to vouch for it, so the answer is false.
  if (!ShowsDocumentOf(iMID)) return false;
  return browser_Neighbours().UrlIsBuiltInScheme(HandleText(InteractionGetUrlMID(iMID)).c_str()) != 0;
}

bool IsRoot(HZN32MID iMID) { return iMID == InteractionGetRoot(); }
bool Initiating(HZN32MID iMID) { return (WI(iMID)->activation.flags3 & kActivationInitiating) != 0; }

// A state that shows the current document again, without a request.
int Redisplay(HZN32MID iMID, int eventIndex, uint32_t element, bool keepActions) {
  if (!ShowsDocument(iMID)) return -1;
  WMLNavState state{};
  NavStateLoadCurrent(iMID, &state);
  state.contextStep = 0;
  state.events.eventIndex = static_cast<uint32_t>(eventIndex);
  state.effectElement = element;
  // An exit's element belongs to the deck of now: its length is recorded,
  // so that the element is applied only to that deck.
  HZN32MID deck = WI(iMID)->activation.currentDocumentMID.get();
  if (eventIndex == static_cast<int>(kActionOnExit) && element != 0 && deck != kNoMID) {
    // Only the low 16 bits of the length are kept: a deck of 70000 bytes is recorded as 4464, and
    // a comparison has to cut the current length in the same way.
    state.deckCheck = static_cast<uint16_t>(HZN32GetMIDSize(deck) & 0xFFFF);
  }
  if (!keepActions) {
    const BrowserNeighbours& n = browser_Neighbours();
    // The state's loaded action set is freed before a new one takes its place. Only kActionRefresh
    // asks for this; the other callers keep the actions and set the flag below.
    n.ActionSetFree(state.doc.kids.get());
    state.doc.kids.set(n.ActionSetNew());
  } else {
    state.flags |= kNavKeepActions;
  }
  HZN32MID action = ActionNew();
  if (action == kNoMID) {
    NavStateRelease(&state);
    return -1;
  }
  KitAction* a = ActionAt(action);
  // The request is copied twice, into the action and into the state's history record. Each copy
  // takes its own use of the URL, post data and headers, so that each can be released separately.
  a->request = WI(iMID)->activation.request;
  HZN32MemIncUseCount(a->request.url.get());
  HZN32MemIncUseCount(a->request.postData.get());
  HZN32MemIncUseCount(a->request.headers.get());
  state.history.request = ActionAt(action)->request;
  HZN32MemIncUseCount(state.history.request.url.get());
  HZN32MemIncUseCount(state.history.request.postData.get());
  HZN32MemIncUseCount(state.history.request.headers.get());
  // This bypasses TaskPerform, so there is no repost prompt and the task's internal access flag is
  // not copied to the action.
  InteractionStartGo(iMID, &state, action);
  return 0;
}

// A go to a URL handle (the caller keeps its use).
int Go(HZN32MID iMID, HZN32MID url, const GoRequestArgs& extra, int entryKind, HZN32MID vars, uint8_t requestFlags) {
  HZN32MID action = ActionNew();
  if (action == kNoMID) return -1;
  WMLNavState state{};
  GoRequestArgs args = extra;
  args.href = url;
  // On failure the state and the action still belong to this function and are released here. After
  // success TaskPerform takes both, so they must not be touched again.
  if (TaskPrepareGo(iMID, &state, action, args, vars, entryKind) != 0) {
    NavStateRelease(&state);
    ActionDecUseCount(action);
    return -1;
  }
  // TaskPerform rewrites the internal access bit from the current task, so that bit cannot be
  // granted through `requestFlags`; the other bits are kept.
  ActionAt(action)->requestFlags |= requestFlags;
  return TaskPerform(iMID, &state, action);
}

int GoText(HZN32MID iMID, const char* url, int entryKind) {
  HZN32MID mid = MemNewStringMID(url);
  int result = Go(iMID, mid, GoRequestArgs{}, entryKind, kNoMID, 0);
  HZN32MemDecUseCount(mid);
  return result;
}

// A go to the home address: the "browser:homepage" setting when one is
// set, else the built-in "device:home".
int GoHomeUrl(HZN32MID iMID) {
  HZN32MID home = BrowserGetHomePageMID();
  std::string url = HandleText(home);
  HZN32MemDecUseCount(home);
  WI(iMID)->go.goFlags |= kGoTargetsHome;
  return GoText(iMID, url.empty() ? kUrlHome : url.c_str(), 1);
}

int GoUrlAction(HZN32MID iMID, HZN32MID url) {
  // The built-in home address stands for the home page setting. GoHomeUrl goes through GoText to
  // Go, not through this function, so falling back to the same address does not loop.
  if (HandleText(url) == kUrlHome) return GoHomeUrl(iMID);
  return Go(iMID, url, GoRequestArgs{}, 1, kNoMID, 0);
}

// A back step through the history; when there is none the root goes
// home with the error tone, a child closes.
int BackStep(HZN32MID iMID) {
  // The second history call is tried only when the first returns zero. If both do, a child posts
  // the exit event and returns that call's result, while the root gets -1 and its caller decides
  // what follows.
  if (InteractionRestartPrev(iMID)) return 0;
  if (InteractionPrev(iMID)) return 0;
  if (!IsRoot(iMID)) return browser_Neighbours().EventPost(kClassBrowserExit, 0);
  return -1;
}

int Reload(HZN32MID iMID, bool origin) {
  const KitRequestDesc& current = WI(iMID)->activation.request;
  // With no request to repeat or no document on show, a reload from the origin becomes a go home;
  // a plain reload fails with -1.
  if (!current.url || !ShowsDocument(iMID)) {
    if (origin) return GoHomeUrl(iMID);
    return -1;
  }
  HZN32MID action = ActionNew();
  if (action == kNoMID) return -1;
  WMLNavState state{};
  state.contextStep = 1;
  // A history step of 0 is what NavGo uses for a go that makes no new entry, so the reloaded page
  // keeps its place in the history.
  state.historyStep = 0;
  state.history.step = 0;
  state.events.eventIndex = kEventOnEnterForward;
  KitAction* a = ActionAt(action);
  a->request = WI(iMID)->activation.request;
  HZN32MemIncUseCount(a->request.url.get());
  HZN32MemIncUseCount(a->request.postData.get());
  HZN32MemIncUseCount(a->request.headers.get());
  a->cacheFlags |= kCacheReload;
  // This is added to kCacheReload and does not replace it, since TaskPerform looks for
  // kCacheReload when it decides on the repost prompt.
  if (origin) a->cacheFlags |= kCacheReloadAll;
  state.history.request = ActionAt(action)->request;
  HZN32MemIncUseCount(state.history.request.url.get());
  HZN32MemIncUseCount(state.history.request.postData.get());
  HZN32MemIncUseCount(state.history.request.headers.get());
  state.requestType = static_cast<uint8_t>(state.history.request.method);
  // Tells TaskPerform that an earlier request is being repeated. Without it a page fetched by post
  // would be sent again with no prompt.
  state.flags |= kNavReuseRequest;
  return TaskPerform(iMID, &state, action);
}

// A task attribute's text with the page's variables in place of its
// references (the handle's use passes to the result).
HZN32MID SubstitutedText(HZN32MID iMID, HZN32MID text) {
  if (text == kNoMID) return kNoMID;
  const std::string raw = HandleText(text);
  if (raw.find("$(") == std::string::npos) return text;
  // The old use is dropped only on this path, after the text was copied to `raw`. Without a "$("
  // the same handle goes back, so the caller releases exactly one handle either way.
  HZN32MemDecUseCount(text);
  return MemNewStringMID(InteractionSubstituteVars(iMID, raw).c_str());
}

}  // namespace

int PrevFallback(HZN32MID iMID, int type) {
  // 1 stops the caller before it reads the record of an interaction that does not exist.
  if (iMID == kNoMID) return 1;
  if (type == kActionPrev) {
    // With a prev already pending the answer is 0, and the caller makes a plain BackStep. This is
    // the only way a kActionPrev is handed back.
    if ((WI(iMID)->go.prevFlags & kPrevPending) != 0) return 0;
    // The call comes back into this function as kActionPrevReturn, gets 0 from the initiating test
    // below, and ends in a redisplay with onenterbackward.
    if (Initiating(iMID)) return ActionPerformSimple(iMID, kActionPrevReturn, 0), 1;
    type = kActionPrevReturn;
  }
  if (type != kActionPrevReturn && type != kActionExit && type != kActionThrow) return 0;
  if (Initiating(iMID)) return 0;
  if (!IsRoot(iMID)) {
    ActionPerform(iMID, kActionReenterChild, kNoMID, kNoMID, 0);
    return 1;
  }
  WMLActivation before{};
  // Only the existence of an entry one step back matters; `before` is not read. With such an entry
  // the root steps back, without one it goes home.
  if (HistoryGetEntry(iMID, 0, -1, &before)) {
    ActionPerform(iMID, kActionReenterRoot, kNoMID, kNoMID, 0);
    return 1;
  }
  // Nothing to go back to: home, with the error tone.
  GoHomeUrl(iMID);
  browser_DevOps().DevKeyLegal(kKeyBackCode, 0);
  return 1;
}

int TaskPerform(HZN32MID iMID, WMLNavState* state, HZN32MID action) {
  const BrowserNeighbours& n = browser_Neighbours();
  // The bit is cleared and then copied from the task being performed, so a value left in the
  // action by other code does not count. This must run inside the TaskFlags scope of the action.
  ActionAt(action)->requestFlags = static_cast<uint8_t>((ActionAt(action)->requestFlags & ~kRequestFlagInternalAccess) |
                                                        (gTaskRequestFlags & kRequestFlagInternalAccess));
  const KitAction* a = ActionAt(action);
  bool reuse = (state->flags & kNavReuseRequest) != 0;
  state->flags = static_cast<uint8_t>(state->flags & ~kNavReuseRequest);
  // All three conditions are needed: a repeated request, a forced reload and the post method. A
  // document handed over by NavGo lacks the first, so it starts without a prompt even if its
  // request was a post.
  bool repost = reuse && (a->cacheFlags & kCacheReload) != 0 && a->request.method == kRequestPost;
  if (repost) {
    HZN32MID value = SettingGetMID("ui:RepostPrompt");
    // Only the exact text "OFF" disables the prompt; another value, or none, leaves it on.
    bool off = HandleText(value) == "OFF";
    HZN32MemDecUseCount(value);
    if (!off) {
      // A nonzero result means the prompt has taken the state and the action; on 0 they are
      // released here. `state` points to a local of the caller, so the prompt must copy what it
      // keeps. The return value is 0 in both cases, so it does not prove that a go has started.
      if (n.RepostPromptShow(iMID, kMessageRepost, kUrlRepost, state, action) == 0) {
        NavStateRelease(state);
        ActionDecUseCount(action);
      }
      return 0;
    }
  }
  InteractionStartGo(iMID, state, action);
  return 0;
}

int ActionPerformSimple(HZN32MID iMID, int type, uint32_t extra) {
  switch (type) {
    case kActionPrev:
    case kActionPrevReturn:
    case kActionExit:
      if (PrevFallback(iMID, type)) return 0;
      // For a return or an exit PrevFallback gives 0 only when the interaction is initiating, so
      // the redisplay below is reached in that case alone.
      if (type == kActionPrev) return BackStep(iMID);
      // A return to the initiating interaction: its document again.
      return Redisplay(iMID, kEventOnEnterBackward, extra, true);
    case kActionRefreshCard:
    case kActionRefresh:
    case kActionEnd:
    case kActionReload:
      return ActionPerform(iMID, type, kNoMID, kNoMID, extra);
    default:
      Assert(false, __LINE__, "0");
      return -1;
  }
}

int ActionPerform(HZN32MID iMID, int type, HZN32MID task, HZN32MID setVars, uint32_t extra) {
  if (iMID == kNoMID) return -1;
  InteractionUse keep(iMID);
  // The user's own action always qualifies. Otherwise the page on show must be built in, and a
  // script's go does not qualify even then.
  const bool internal = (extra & kActionFromUser) != 0 || (type != kActionScriptGo && FromBuiltInPage(iMID));
  TaskFlags flags(internal ? kRequestFlagInternalAccess : 0);
  // `extra` is also the element number handed to Redisplay, so the user bit has to be removed once
  // it has been read.
  extra &= ~kActionFromUser;
  // This first switch only checks the arguments and reports misuse; the second one performs the
  // action.
  switch (type) {
    case kActionPrev:
    case kActionRefreshCard:
    case kActionRefresh:
    case kActionRedisplayEntry:
    case kActionReload:
    case kActionReloadOrigin:
    case kActionRedisplay:
    case kActionReenterRoot:
    case kActionReenterChild:
    case kActionImageLimit:
      Assert(task == kNoMID, __LINE__, "!taskMID");
      Assert(setVars == kNoMID, __LINE__, "!setVarsMID");
      break;
    case kActionEmpty:
    case kActionGoWithUrlVar:
    case kActionOnExitTask:
    case kActionOnThrowTask:
      Assert(setVars == kNoMID, __LINE__, "!setVarsMID");
      break;
    default:
      break;
  }
  // The go shortcut.
  if ((type == kActionGo || type == kActionSpawn) && HandleText(task) == kUrlHome) return GoHomeUrl(iMID);
  switch (type) {
    case kActionPrev:
      if (PrevFallback(iMID, kActionPrev)) return 0;
      return BackStep(iMID);
    case kActionRefreshCard:
      return Redisplay(iMID, kEventOnEnterForward, 0, true);
    case kActionNoop:
      return 0;
    // Unlike kActionRefreshCard, this passes event index 0 rather than onenterforward and starts
    // with an empty action set.
    case kActionRefresh:
      return Redisplay(iMID, 0, 0, false);
    case kActionGo:
    case kActionSpawn:
    case kActionScriptGo:
      return Go(iMID, task, GoRequestArgs{}, 1, setVars, 0);
    // Entry kind 0 instead of the 1 of an ordinary go: the new page adds no history entry.
    case kActionReplace:
      return Go(iMID, task, GoRequestArgs{}, 0, setVars, 0);
    case kActionHome:
      return GoHomeUrl(iMID);
    case kActionEnd:
      // Unwinding every context of the root leaves the browser; a child
      // steps back.
      if (!IsRoot(iMID) && BackStep(iMID) == 0) return 0;
      return browser_Neighbours().EventPost(kClassBrowserExit, 0);
    case kActionBackArrival:
      return Redisplay(iMID, kEventOnEnterBackward, extra, true);
    case kActionExitArrival:
      return Redisplay(iMID, static_cast<int>(kActionOnExit), extra, true);
    case kActionRedisplayEntry:
      // This fails when no document is on show or no action can be made. A child then steps back,
      // while the root reports -1.
      if (Redisplay(iMID, 0, 0, true) == 0) return 0;
      return IsRoot(iMID) ? -1 : BackStep(iMID);
    case kActionGoUrl:
      return GoUrlAction(iMID, task);
    case kActionEmpty: {
      HZN32MID action = ActionNew();
      if (action == kNoMID) return -1;
      WMLNavState state{};
      return TaskPerform(iMID, &state, action);
    }
    case kActionGoWithUrlVar: {
      std::string current = HandleText(InteractionGetUrlMID(iMID));
      // The shown page's address travels as a variable named e: from page "a.wml" the text is
      // "e=a.wml".
      std::string query = "e=" + current;
      HZN32MID vars = MemNewStringMID(query.c_str());
      int result = Go(iMID, task, GoRequestArgs{}, 1, vars, 0);
      HZN32MemDecUseCount(vars);
      return result;
    }
    case kActionReload:
      return Reload(iMID, false);
    case kActionReloadOrigin:
      return Reload(iMID, true);
    case kActionRedisplay:
      return Redisplay(iMID, 0, 0, true);
    case kActionTaskHook:
      // No task hook answers: a prev follows.
      return ActionPerformSimple(iMID, kActionPrev, 0);
    case kActionReenterRoot:
    case kActionReenterChild:
      if (BackStep(iMID) == 0) return 0;
      // The root with no entry before the shown one closes the browser.
      return browser_Neighbours().EventPost(kClassBrowserExit, 0);
    case kActionImageLimit:
      return browser_Neighbours().EventPost(kClassImageLimitNotice, kCodeImageLimitNotice);
    case kActionOnExitTask:
    case kActionOnThrowTask:
      if (task != kNoMID) return Go(iMID, task, GoRequestArgs{}, 1, kNoMID, 0);
      return 0;
    case kActionBackWithin:
      InteractionReactivate(iMID);
      return 0;
    default:
      Assert(false, __LINE__, "0");
      return -1;
  }
}

int ActionPerformPost(HZN32MID iMID, int type, HZN32MID url, HZN32MID body, HZN32MID headers, int multipart) {
  // No TaskFlags scope is opened here, so the post carries the flags of an enclosing action, or
  // none at the top level. The caller keeps its uses of the three handles and releases them
  // itself.
  if (iMID == kNoMID || (type != kActionGo && type != kActionSpawn)) {
    Assert(false, __LINE__, "0");
    return -1;
  }
  GoRequestArgs args;
  args.body = body;
  args.headers = headers;
  args.isPost = 1;
  args.multipart = multipart;
  return Go(iMID, url, args, 1, kNoMID, 0);
}

int GoHome(HZN32MID iMID) {
  HZN32MID url = MemNewStringMID(kUrlHome);
  // Going through ActionPerform holds the interaction during the call and sets the task flags;
  // kActionGoUrl then recognises the address and uses the home page setting.
  int result = ActionPerform(iMID, kActionGoUrl, url, kNoMID, 0);
  HZN32MemDecUseCount(url);
  return result;
}

int TaskRun(HZN32MID iMID, uint32_t element) { return FormTaskRun(iMID, element, kNoMID, kNoMID); }

int FormTaskRun(HZN32MID iMID, uint32_t element, HZN32MID pageFields, HZN32MID fieldKinds) {
  if (iMID == kNoMID) return -1;
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID deck = WI(iMID)->activation.currentDocumentMID.get();
  // A task in a page gets internal access only from the page it stands in; there is no user flag
  // to pass here.
  TaskFlags flags(FromBuiltInPage(iMID) ? kRequestFlagInternalAccess : 0);
  int type = WmlTaskTypeOf(deck, element);
  switch (type) {
    case 0:
    case kActionNoop:
      return 0;
    case kActionPrev:
    case kActionExit:
    case kActionThrow:
      if (PrevFallback(iMID, type)) return 0;
      // ActionPerformSimple does not accept kActionThrow, so a throw that reaches this point is
      // carried out as an exit.
      return type == kActionPrev ? BackStep(iMID) : ActionPerformSimple(iMID, kActionExit, 0);
    case kActionRefresh:
      return ActionPerform(iMID, kActionRefresh, kNoMID, kNoMID, 0);
    case kActionGo:
    case kActionSpawn:
    case kActionForm: {
      // A go's href, or a form's action, without its leading spaces.
      HZN32MID target = n.DeckAttributeText(deck, element, "href");
      if (target == kNoMID) target = n.DeckAttributeText(deck, element, "action");
      if (target != kNoMID) {
        const std::string text = HandleText(target);
        const size_t start = text.find_first_not_of(' ');
        // "  next.wml" gives 2 and becomes "next.wml". Text that is empty or all spaces gives
        // npos, which is also not 0, and becomes an empty string.
        if (start != 0) {
          HZN32MemDecUseCount(target);
          target = MemNewStringMID(start == std::string::npos ? "" : text.substr(start).c_str());
        }
      }
      // The use of `target` passes to the call, so from here on only `href` may be used and
      // released.
      HZN32MID href = SubstitutedText(iMID, target);
      HZN32MID method = n.DeckAttributeText(deck, element, "method");
      bool post = strcasecmp(HandleText(method).c_str(), "post") == 0;
      HZN32MemDecUseCount(method);
      GoRequestArgs args;
      args.isPost = post ? 1 : 0;
      HZN32MID body = kNoMID;
      HZN32MID enctype = n.DeckAttributeText(deck, element, "enctype");
      const int multipart = strcasecmp(HandleText(enctype).c_str(), "multipart/form-data") == 0 ? 1 : 0;
      HZN32MemDecUseCount(enctype);
      // The task's postdata or postfields; the page's own field values are
      // the layout's to hand over.
      HZN32MID headers = kNoMID;
      // Multipart is asked for only with a post, because the fields of a get have to fit in a
      // query string.
      const int built = FormBuildBody(deck, element, pageFields, fieldKinds, post ? multipart : 0, &headers,
                                      WI(iMID)->activation.currentDoc.charset, &body, iMID);
      HZN32MemDecUseCount(headers);
      // 0 means the body could not be built: the form error event is posted and no go starts.
      if (built == 0) {
        HZN32MemDecUseCount(href);
        n.EventPost(kClassFormError, kCodeFormError);
        return -1;
      }
      // A post without fields still gets a body, of length zero.
      if (post && body == kNoMID) body = HZN32AllocMID(0, 0);
      // A get sends its fields in the query.
      std::string query;
      if (!post && body != kNoMID) {
        query.assign(static_cast<const char*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body));
        // Cuts the text at its first zero byte: the 8 bytes of "a=1&b=2" with its terminator
        // become 7 characters.
        query.resize(strnlen(query.c_str(), query.size()));
      }
      // The pointer leads into the local `query`, which must stay unchanged and alive until Go
      // returns.
      args.query = query.empty() ? nullptr : query.c_str();
      args.body = body;
      args.multipart = multipart;
      HZN32MID sendReferer = n.DeckAttributeText(deck, element, "sendreferer");
      args.forceReferer = HandleText(sendReferer) == "true" ? 1 : 0;
      HZN32MemDecUseCount(sendReferer);
      int result = -1;
      // A home target goes to the home page setting and the fields are not sent. With neither an
      // href nor an action the result stays -1.
      if (HandleText(href) == kUrlHome) {
        result = GoHomeUrl(iMID);
      } else if (href != kNoMID) {
        result = Go(iMID, href, args, 1, kNoMID, 0);
      }
      HZN32MemDecUseCount(href);
      HZN32MemDecUseCount(body);
      return result;
    }
    case kActionHome:
      return GoHomeUrl(iMID);
    case kActionEnd:
      return ActionPerform(iMID, kActionEnd, kNoMID, kNoMID, 0);
    case kActionExecute:
      return 0;
    default:
      Assert(false, __LINE__, "0");
      return -1;
  }
}

// ---- Goes to a document at hand and the end of a pending go ----

int NavGo(HZN32MID iMID, int entryKind, int stackChange, const KitDocInfo* document, const KitRequestDesc* request,
          HZN32MID fragment, HZN32MID vars) {
  if (iMID == kNoMID || document == nullptr || request == nullptr) return -1;
  const BrowserNeighbours& n = browser_Neighbours();
  WMLNavState state{};
  state.doc = *document;
  // The structure copy above shares the caller's parts, so the state takes its own uses, which
  // NavStateRelease can give back on failure.
  n.DocInfoAddUse(&state.doc);
  const int step = entryKind == 1 ? 1 : entryKind == 255 ? -1 : 0;
  state.contextStep = 1;
  // For entry kind 255 the step is -1: this 8-bit field stores it as 255, while the 16-bit
  // `history.step` keeps -1.
  state.historyStep = static_cast<uint8_t>(step);
  state.history.step = static_cast<int16_t>(step);
  // A positive change is cut to 0, so 3 becomes 0 and -2 stays -2: this go can only unwind the
  // context stack.
  state.context.step = static_cast<int16_t>(stackChange < 0 ? stackChange : 0);
  state.history.fragment.set(HZN32MemIncUseCount(fragment));
  state.history.vars.set(HZN32MemIncUseCount(vars));
  state.events.eventIndex = kEventOnEnterForward;
  state.history.request = *request;
  HZN32MemIncUseCount(request->url.get());
  HZN32MemIncUseCount(request->postData.get());
  HZN32MemIncUseCount(request->headers.get());
  state.requestType = static_cast<uint8_t>(request->method);
  HZN32MID action = ActionNew();
  if (action == kNoMID) {
    NavStateRelease(&state);
    return -1;
  }
  KitAction* a = ActionAt(action);
  a->request = *request;
  HZN32MemIncUseCount(request->url.get());
  HZN32MemIncUseCount(request->postData.get());
  HZN32MemIncUseCount(request->headers.get());
  ActionAt(action)->status = 200;
  return TaskPerform(iMID, &state, action);
}

namespace {

// 1 when the interaction has a pending go; reported otherwise.
bool GoPendingHere(HZN32MID iMID, uint16_t line) {
  // The caller passes its own line number, so the report points to the function that was called
  // without a pending go.
  const bool pending = iMID != kNoMID && (WI(iMID)->go.goFlags & kGoPending) != 0;
  Assert(pending, line, "WIG(iMID).go.public.pendingP");
  return pending;
}

}  // namespace

void NavGoComplete(HZN32MID iMID) {
  if (!GoPendingHere(iMID, __LINE__)) return;
  // Held until the end because the interaction is still used after its go has been finished.
  InteractionUse keep(iMID);
  NavGoFinish(iMID);
  BrowserEndPageGroup(0);
  InteractionReactivate(iMID);
}

void NavGoFailed(HZN32MID iMID, int message) {
  if (!GoPendingHere(iMID, __LINE__)) return;
  InteractionUse keep(iMID);
  NavGoFinish(iMID);
  BrowserEndPageGroup(0);
  InteractionReactivate(iMID);
  // This comes last, once the failed go has been ended and the interaction reactivated.
  browser_Neighbours().GoErrorPage(iMID, message);
}

void NavGoSetFragment(HZN32MID iMID, HZN32MID fragment) {
  if (!GoPendingHere(iMID, __LINE__)) {
    // The function owns the fragment's use on every path, so each early return has to release it.
    HZN32MemDecUseCount(fragment);
    return;
  }
  HZN32MID pending = WI(iMID)->go.goState.get();
  WMLNavState* state = pending != kNoMID ? static_cast<WMLNavState*>(HZN32GetMIDData(pending)) : nullptr;
  // A reload or redisplay has step 0 and a move back has -1; neither makes a new entry, so both
  // keep the fragment they had.
  if (state == nullptr || state->history.step != 1) {
    HZN32MemDecUseCount(fragment);
    return;
  }
  // The old handle is saved before it is overwritten, so that its use can still be released.
  HZN32MID old = state->history.fragment.get();
  state->history.fragment.set(fragment);
  HZN32MemDecUseCount(old);
}
