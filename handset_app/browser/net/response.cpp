/*
 * Carries a network reply from its headers to the caller that asked for it, and decides on the way
 * whether the action ends, restarts or waits. ActionResponseStart records status and headers,
 * ActionResponseData takes the body in pieces, and ActionComplete ends an action that fails. The
 * last two consult ActionHandleStatus, which may push a context: the caller's callbacks are saved
 * in the work record and a substitute table receives the outcome of the current exchange. Bodies
 * go to a stream piece by piece or to a block as one entity. Handles are use-counted, and many
 * calls pass a use along with the handle.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/net/retry_pages.h"
#include "platform/browserkit/url_resolve.h"

namespace reqman {
namespace {

#pragma pack(push, 4)
// The caller's own callbacks, kept in handle memory while a pushed context has replaced them on
// the action. ContextPop copies them back.
struct Context {
  const ActionBlock* block;
  const ActionStream* stream;
  const ActionClient* client;
};
#pragma pack(pop)

// Callers still handle the failed case themselves after a Check, so none of them depends on this
// call stopping the program.
void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleResponse, line, what);
}

const ReqManNeighbours& N() { return ReqManGetNeighbours(); }
Action* A(HZN32MID action) { return ActionRec(action); }
ReqData* W(HZN32MID action) { return ActionWork(action); }
const char* Text(HZN32MID mid) { return mid == kNoMID ? nullptr : static_cast<const char*>(HZN32GetMIDData(mid)); }

// Null means that no context is pushed, and ContextPushed, ContextPush and Deliver all rely on
// that reading.
Context* Ctx(HZN32MID action) {
  ReqData* w = W(action);
  return w == nullptr || w->blockedContextMID == kNoMID ? nullptr
                                                         : static_cast<Context*>(HZN32GetMIDData(w->blockedContextMID));
}

void ReleaseHeaders(HZN32MID headers) { ActionGetReleasers().headerListRelease(headers); }
HZN32MID AddUse(HZN32MID mid) { return HZN32MemIncUseCount(mid); }

bool Secure(const char* url) {
  return url != nullptr && (std::strncmp(url, "https:", 6) == 0 || std::strncmp(url, "proxys:", 7) == 0);
}

// scheme://host[:port] of a URL, lower-cased.
std::string Origin(const char* url) {
  if (url == nullptr) return {};
  const char* p = std::strstr(url, "://");
  // An empty result stands for "no origin". Callers must test for it, because two URLs without
  // "://" would otherwise compare as equal.
  if (p == nullptr) return {};
  const char* end = p + 3;
  while (*end != '\0' && *end != '/' && *end != '?' && *end != '#') ++end;
  std::string out(url, static_cast<size_t>(end - url));
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// Returns a new handle that the caller must release, or kNoMID when an input is null, the
// reference does not resolve or memory runs out.
HZN32MID Resolve(const char* base, const char* reference) {
  if (reference == nullptr || base == nullptr) return kNoMID;
  // The first call has no buffer and only measures. A length of 20 leads to a 21-byte handle, the
  // extra byte being for the terminator, and the second call fills it.
  long n = UrlResolve(base, reference, nullptr, 0);
  if (n < 0) return kNoMID;
  HZN32MID out = HZN32AllocMID(static_cast<uint32_t>(n) + 1, 1);
  if (out == kNoMID) return kNoMID;
  UrlResolve(base, reference, static_cast<char*>(HZN32GetMIDData(out)), static_cast<size_t>(n) + 1);
  return out;
}

HZN32MID NewText(const std::string& text) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(text.size() + 1), 1);
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), text.c_str(), text.size() + 1);
  return mid;
}

// Takes over the caller's use of url. Two fields will hold the handle, so one more use is added
// for the request and the caller's own goes to the document.
void SetBothUrls(HZN32MID action, HZN32MID url) {
  Action* a = A(action);
  HZN32MemDecUseCount(a->request.urlMID);
  HZN32MemDecUseCount(a->document.responseUriMID);
  a->request.urlMID = AddUse(url);
  a->document.responseUriMID = url;
}

void DropStreamBuffer(ReqData* w) {
  HZN32MemDecUseCount(w->streamBufferMID);
  w->streamBufferMID = kNoMID;
}

// Grows the side copy of a streamed body that is later offered to the cache. The piece is only
// read here, and its use stays with the caller.
void AppendStreamCopy(HZN32MID action, HZN32MID piece, uint32_t size) {
  ReqData* w = W(action);
  HZN32MID buffer = w->streamBufferMID;
  // No buffer means that no copy was started or that it was dropped earlier, so later pieces are
  // skipped and a copy with a gap cannot arise.
  if (buffer == kNoMID) return;
  uint32_t used = HZN32GetMIDSize(buffer);
  // The resize comes before the data pointer is fetched, so the pointer used for the copy belongs
  // to the resized handle. Passing the limit or failing to grow gives up the copy but not the
  // stream.
  if (used + size > kStreamCopyMax || HZN32ResizeMID(buffer, used + size, 1) != 0) {
    DropStreamBuffer(W(action));
    A(action)->document.docFlags |= kTruncatedP;
    return;
  }
  std::memcpy(static_cast<char*>(HZN32GetMIDData(buffer)) + used, HZN32GetMIDData(piece), size);
}

void EndActivation(HZN32MID action) { ActivationAbandon(action); }

void ProxyEnded(HZN32MID action, uint32_t status) {
  IProxy* proxy = A(action)->proxy;
  if (proxy != nullptr && proxy->ops->ActionEnded != nullptr) proxy->ops->ActionEnded(proxy, action, status);
}

// Ends an exchange whose only purpose was to lead to another, such as a redirect or an answered
// challenge. Its headers are of no further use, and unless it was cancelled the action starts
// again.
void ContinueOutcome(HZN32MID action, uint32_t status, HZN32MID headers) {
  ReleaseHeaders(headers);
  if (status == kStatusCancelled) {
    ActionDecUseCount(action);
  } else {
    ActionRestart(action);
  }
}

// The retry page belongs to the credentials layer; this form hands the
// outcome to the caller's own callbacks.
void RetryOutcome(HZN32MID action, uint32_t status, HZN32MID headers) {
  // A page shown for the failure keeps the action until its operators run.
  if (ReqRetryHandler(action, status, headers) != 0) return;
  Context saved = *Ctx(action);
  // The pop must come before the delivery: it puts the caller's block and stream back on the
  // action, where Deliver finds them once no context is left.
  ContextPop(action);
  // The blocked queue's use goes with the action leaving it.
  if (RequestListDelete(&gRequestQueue.blockedQ, action) != 0) ActionDecUseCount(action);
  (void)saved;
  A(action)->status = status;
  ContextDeliverFail(action, status, headers);
}

void ReqRetryTerminate(HZN32MID action) { ActionDecUseCount(action); }

// Statuses below 100 are local failures rather than server replies. They go to the saved
// callbacks, except a cancel, which only releases the headers.
void MmcOutcome(HZN32MID action, uint32_t status, HZN32MID headers) {
  if (status < 100 && status != kStatusCancelled) {
    ContextDeliverFail(action, status, headers);
    return;
  }
  if (status < 100) {
    ReleaseHeaders(headers);
    return;
  }
  // The extra use keeps the action alive while the document is taken over, since its flags are
  // read straight after that call.
  ActionIncUseCount(action);
  if (N().MmcTakeDocument(action) == 0 && (A(action)->control.flags1 & kNavRequestP) != 0) {
    N().EventPost(116, 5128);
  }
  ReleaseHeaders(headers);
  ActionDecUseCount(action);
}

void RequestMmcTerminate(HZN32MID action) {
  // The request is forgotten first, because dropping the use may be the end of the action.
  N().MmcForgetRequest(action);
  ActionDecUseCount(action);
}

// Passes progress to the client saved in the context. Without one it answers 1, because
// ActionResponseData takes 0 as a wish to stop the transfer.
int ForwardProgress(HZN32MID action, uint32_t soFar, int32_t expected) {
  Context* c = Ctx(action);
  if (c == nullptr || c->client == nullptr || c->client->progress == nullptr) return 1;
  return c->client->progress(action, soFar, expected);
}

// The end of a stacked exchange is reported through the saved client's forwarded entry, so that
// client does not take it for the end of its own request.
void ForwardDone(HZN32MID action, int) {
  Context* c = Ctx(action);
  if (c != nullptr && c->client != nullptr && c->client->forwarded != nullptr) c->client->forwarded(action);
}

// Tells whether the request itself asked for a possible 304, which makes such a reply valid even
// without a cached copy in the work record.
bool Conditional(HZN32MID headers) {
  std::string v;
  return HeaderListGet(headers, "If-Modified-Since", &v) || HeaderListGet(headers, "If-None-Match", &v);
}

// Both parts are required, since a 304 is answered with the cached headers as well as the cached
// body.
bool HasCachedCopy(const ReqData* w) { return w->cache.headerMID != kNoMID && w->cache.entityMID != kNoMID; }

// Keeps the full header text in originalTypeMID and derives the type number from the bare name:
// "text/html; charset=utf-8" is looked up as "text/html". A reply without the header leaves both
// fields as they were.
void FirstPieceType(HZN32MID action) {
  std::string type;
  if (!HeaderListGet(W(action)->header, "Content-Type", &type)) return;
  HZN32MID text = NewText(type);
  Action* a = A(action);
  HZN32MemDecUseCount(a->document.originalTypeMID);
  a->document.originalTypeMID = text;
  std::string name = type.substr(0, type.find(';'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  a->document.type = ContentTypeFromName(name.c_str());
}

uint16_t CharsetOf(HZN32MID headers) {
  std::string type;
  if (HeaderListGet(headers, "Content-Type", &type)) {
    size_t at = type.find("charset=");
    if (at != std::string::npos) {
      std::string cs = type.substr(at + 8);
      // rfind with position 0 is a prefix test, so text after the charset name does not matter. A
      // name that matches none of these prefixes falls through to the device's native charset.
      if (cs.rfind("utf-8", 0) == 0 || cs.rfind("UTF-8", 0) == 0) return 106;
      if (cs.rfind("iso-8859-1", 0) == 0 || cs.rfind("ISO-8859-1", 0) == 0) return 4;
      if (cs.rfind("us-ascii", 0) == 0 || cs.rfind("US-ASCII", 0) == 0) return 3;
    }
  }
  return browser_DevOps().DevGetNativeCharset();
}

}  // namespace

// Both slots of these tables hold the same function, because a stacked exchange is handled by its
// status and not by which slot was called.
const ActionBlock gReqContinueCallbacks = {ContinueOutcome, ContinueOutcome};
const ActionBlock gReqRetryCallbacks = {RetryOutcome, RetryOutcome};
const ActionBlock gRequestMmcCallbacks = {MmcOutcome, MmcOutcome};
// The entries are positional, so a change to the order of ActionClient's members must be repeated
// here. Callers test a slot for null before they use it.
const ActionClient kForwardClientCallbacks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                              ForwardProgress, nullptr, nullptr, ForwardDone, nullptr};

// ---- Content acceptability ----

namespace {

// Used both to build the Accept header and to judge the reply, so a change here moves the two
// together.
bool ClassAccepts(uint8_t acceptClass, uint8_t id) {
  uint8_t cls = ContentTypeGetClass(id);
  uint32_t flags = ContentTypeGetFlags(id);
  // This class bit rules a type out for every accept class, and so it is tested before the switch.
  if ((cls & 0x01) != 0) return false;
  switch (acceptClass) {
    case 0:
      return id != 0;
    case 1:
      // Class 1 is the widest of the flag-based sets: whatever class 2 or class 3 accepts is
      // accepted here too.
      return (flags & (0x2u | 0x20u | 0x40u | 0x800u | 0x1000u)) != 0 || (cls & (0x08 | 0x10)) != 0;
    case 2:
      return (flags & (0x800u | 0x1000u)) != 0 || (cls & 0x10) != 0;
    case 3:
      return (flags & (0x20u | 0x1000u)) != 0 || (cls & 0x10) != 0;
    case 4:
      return id == 24;
    default:
      return false;
  }
}

std::string MediaType(const char* text) {
  std::string type = text == nullptr ? "" : text;
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  return type;
}

bool Alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

}  // namespace

int ActionAcceptable(const ReqDesc& request, const ActionDocument& document) {
  // Without a recorded type nothing can be matched, and this refusal comes even before the
  // accept-anything flag is looked at.
  if (document.originalTypeMID == kNoMID) return 0;
  if ((request.cacheFlags & kCacheAnyType) != 0) return 1;
  std::string type = MediaType(Text(document.originalTypeMID));
  if (request.acceptClass == 5) {
    std::string accept;
    if (!HeaderListGet(request.headerMID, "Accept", &accept)) return 1;
    accept = Lower(accept);
    if (accept.find("*/*") != std::string::npos) return 1;
    std::string name = Lower(type);
    if (name.empty()) return 0;
    // The name must not run on into a longer one. With "text/html, image/png;q=0.5", "image/png"
    // is found at 11 and ends at 20 on ';', which matches, while "text/x" inside "text/xml" is
    // followed by 'm' and the search goes on.
    for (size_t at = accept.find(name); at != std::string::npos; at = accept.find(name, at + 1)) {
      size_t end = at + name.size();
      if (end == accept.size() || !Alnum(accept[end])) return 1;
    }
    return 0;
  }
  uint8_t id = ContentTypeFromName(type.c_str());
  // Types with this class bit are accepted only in a document that carries the trusted flag,
  // whatever the accept class says.
  if ((ContentTypeGetClass(id) & 0x04) != 0 && (document.docFlags & kTrustedP) == 0) return 0;
  return ClassAccepts(request.acceptClass, id) ? 1 : 0;
}

// Returns the list to use from now on, and callers should keep that result. Class 5 leaves the
// list alone because ActionAcceptable reads the request's own Accept text for it.
HZN32MID AcceptHeaderBuild(uint8_t acceptClass, HZN32MID headers) {
  if (acceptClass == 5) return headers;
  std::string value;
  uint8_t count = ContentTypeGetCount();
  for (unsigned id = 0; id < count; ++id) {
    if (!ClassAccepts(acceptClass, static_cast<uint8_t>(id))) continue;
    const char* name = ContentTypeGetName(static_cast<uint8_t>(id));
    if (name == nullptr || *name == '\0') continue;
    if (!value.empty()) value += ", ";
    value += name;
    const char* param = ContentTypeGetParam(static_cast<uint8_t>(id));
    if (param != nullptr && *param != '\0') {
      value += ";";
      value += param;
    }
  }
  if (value.empty()) return headers;
  return HeaderListSet(headers, "Accept", value.c_str());
}

// ---- Contexts ----

int ContextPush(HZN32MID action, const ActionBlock* table, const ActionStream* stream, const ActionClient* client) {
  // Contexts do not nest. A second push would overwrite the caller's saved callbacks, so it
  // reports 0 and the caller has to give up its retry.
  if (Ctx(action) != nullptr) return 0;
  HZN32MID mid = HZN32AllocMID(sizeof(Context), 1);
  if (mid == kNoMID) return 0;
  Action* a = A(action);
  *static_cast<Context*>(HZN32GetMIDData(mid)) = Context{a->block, a->stream, a->client};
  W(action)->blockedContextMID = mid;
  a->block = table;
  a->stream = stream;
  // The default client keeps progress flowing to the saved client. The stream was replaced as
  // well, and with a null stream the rest of the reply is gathered as one body for the new block.
  a->client = client != nullptr ? client : &kForwardClientCallbacks;
  return 1;
}

void ContextPop(HZN32MID action) {
  Context* c = Ctx(action);
  if (c == nullptr) return;
  Action* a = A(action);
  // The saved values are copied out before the handle that holds them is released.
  a->block = c->block;
  a->stream = c->stream;
  a->client = c->client;
  ReqData* w = W(action);
  HZN32MemDecUseCount(w->blockedContextMID);
  w->blockedContextMID = kNoMID;
  // The terminate function belongs to the context, so it must not outlive it and run for a later
  // one.
  w->terminate = nullptr;
}

bool ContextPushed(HZN32MID action) { return Ctx(action) != nullptr; }

namespace {
// Reaches the caller's own callbacks whether or not a context is still pushed. A block takes
// precedence over a stream, and the complete flag only chooses between the block's two functions.
void Deliver(HZN32MID action, uint32_t status, HZN32MID headers, bool complete) {
  Context* c = Ctx(action);
  const ActionBlock* block = A(action)->block;
  const ActionStream* stream = A(action)->stream;
  if (c != nullptr) {
    block = c->block;
    stream = c->stream;
  }
  if (block != nullptr) {
    auto fn = complete ? block->complete : block->fail;
    if (fn != nullptr) fn(action, status, headers);
    return;
  }
  Check(stream != nullptr, __LINE__, "saved stream");
  if (stream == nullptr) return;
  // The whole stream sequence is replayed from the stored entity. A zero from start or data means
  // that the stream wants no more, so end is not called.
  if (stream->start(action, status, headers) == 0) return;
  if (stream->data(action, AddUse(A(action)->document.entityMID)) == 0) return;
  stream->end(action);
}
}  // namespace

void ContextDeliverComplete(HZN32MID action, uint32_t status, HZN32MID headers) { Deliver(action, status, headers, true); }
void ContextDeliverFail(HZN32MID action, uint32_t status, HZN32MID headers) { Deliver(action, status, headers, false); }

void ContextSetTerminate(HZN32MID action, void (*fn)(HZN32MID action)) { W(action)->terminate = fn; }

void ContextTerminate(HZN32MID action) {
  ReqData* w = W(action);
  if (w != nullptr && w->terminate != nullptr) {
    auto fn = w->terminate;
    // Cleared before the call, so that a nested ContextTerminate cannot run the same function
    // twice.
    w->terminate = nullptr;
    fn(action);
  }
}

// ---- Statuses ----

void ActionSetFinalStatus(HZN32MID action, uint32_t status) {
  // While a context is pushed this exchange is only a step, and its status must not appear as the
  // action's result.
  if (ContextPushed(action)) return;
  uint32_t work = W(action)->status;
  // Passing 0 means "use the status of the reply", as ActionResponseData does at the end of a
  // body.
  A(action)->status = status != 0 ? status : work;
}

void ActionProxyDone(HZN32MID action) {
  IProxy* proxy = A(action)->proxy;
  if (proxy != nullptr && proxy->ops->ActionDone != nullptr) proxy->ops->ActionDone(proxy, action);
  // The removal from runningQ happens inside the argument. Check must remain a real function: a
  // macro that drops its argument would leave the action queued.
  Check(RequestListDelete(&gRequestQueue.runningQ, action) != 0, __LINE__, "done action in runningQ");
  // Runs the queue after the action has left runningQ.
  ReqManRun();
}

// Points the action at the new URL without restarting it, and ActionHandleStatus then pushes the
// context that does. Returning 0 means that the URLs are unchanged.
int ActionRedirect(HZN32MID action, uint32_t status, HZN32MID locationMID) {
  const char* base = Text(A(action)->request.urlMID);
  HZN32MID target = Resolve(base, Text(locationMID));
  if (target == kNoMID) return 0;
  const char* t = Text(target);
  if (base != nullptr && std::strncmp(base, "proxys:", 7) == 0 && std::strncmp(t, "https:", 6) == 0) {
    HZN32MID rewritten = NewText(std::string("proxys:") + (t + 6));
    HZN32MemDecUseCount(target);
    target = rewritten;
    if (target == kNoMID) return 0;
  }
  // This may free the old URL text, so base must not be used after this line.
  SetBothUrls(action, target);
  Action* a = A(action);
  if (a->request.refererMID != kNoMID) {
    a->request.headerMID = HeaderListSet(a->request.headerMID, "Referer", Text(a->request.refererMID));
  }
  a = A(action);
  // Status 307 keeps the method and body. After the other redirects a POST goes on as a GET, so
  // its body and the headers describing it must go too, while GET and HEAD stay as they are.
  if ((status & 0x7fff) != 307 && a->request.requestType != kRequestGet && a->request.requestType != kRequestHead) {
    a->request.requestType = kRequestGet;
    HZN32MemDecUseCount(a->request.bodyMID);
    a->request.bodyMID = kNoMID;
    a->request.entityRead = nullptr;
    HeaderListRemove(a->request.headerMID, "Content-Type");
    HeaderListRemove(A(action)->request.headerMID, "Content-Length");
  }
  const ActionClient* client = A(action)->client;
  if (client != nullptr && client->redirected != nullptr) client->redirected(action, A(action)->request.urlMID);
  return 1;
}

// Returns 1 when a context was pushed and the caller must block the action, or 0 when the status
// is final. It may rewrite *status, so callers have to use the value left there.
int ActionHandleStatus(HZN32MID action, uint32_t* status, HZN32MID headers) {
  uint32_t s = *status & 0x7fff;
  Action* a = A(action);
  bool nav = (a->control.flags1 & kNavRequestP) != 0;
  if ((s == 301 || s == 302 || s == 303 || s == 307) && (a->control.flags2 & kNoRedirectP) == 0) {
    N().WalletConfirmLast();
    // With no redirects left, a navigation gets a local failure status and goes on to the retry
    // page below, while other requests return with the server's status.
    if (ReqDataRedirectsLeft(A(action)->workMID) != 0) {
      std::string location;
      HZN32MID loc = kNoMID;
      if (HeaderListGet(headers, "Location", &location)) loc = NewText(location);
      bool secureBefore = Secure(Text(A(action)->request.urlMID));
      // ActionRedirect replaces the request URL, so the old one is held with its own use for the
      // prompt, and its scheme is tested beforehand.
      HZN32MID before = AddUse(A(action)->request.urlMID);
      int redirected = loc != kNoMID ? ActionRedirect(action, *status, loc) : 0;
      HZN32MemDecUseCount(loc);
      // A prompt is considered only for a navigation that leaves a secure URL for one that is not,
      // for example from https: to http:.
      bool prompt = redirected != 0 && nav && secureBefore && !Secure(Text(A(action)->request.urlMID)) &&
                    N().NeedsSecurePrompt(action, before) != 0;
      HZN32MemDecUseCount(before);
      if (redirected != 0) {
        int pushed = 0;
        if (prompt) {
          pushed = ContextPush(action, &gReqRetryCallbacks, nullptr, nullptr);
          if (pushed != 0) {
            ContextSetTerminate(action, ReqRetryTerminate);
            ReqDataResetRetries(A(action)->workMID);
          }
        } else {
          // Without a prompt the action restarts when this reply ends, and the hop counts against
          // the redirect limit.
          pushed = ContextPush(action, &gReqContinueCallbacks, nullptr, nullptr);
          if (pushed != 0) ReqDataUseRedirect(A(action)->workMID);
        }
        if (pushed != 0) return 1;
        Check(false, __LINE__, "cannot stack redirects");
        return 0;
      }
      if (nav) *status = kStatusNoLocation;
    } else if (nav) {
      *status = kStatusTooManyRedirects;
    }
    if (nav) {
      s = *status;
    } else {
      return 0;
    }
  }
  a = A(action);
  ReqData* w = W(action);
  // Clearing the flag after the push means that a second 401 is not answered again while it stays
  // clear, which stops a loop on refused credentials.
  if (s == 401 && (w->retryFlags & kRetryAuth) != 0 && N().AnswerAuthChallenge(action, headers) != 0) {
    if (ContextPush(action, &gReqContinueCallbacks, nullptr, nullptr) == 0) {
      Check(false, __LINE__, "cannot stack auth challenges");
      return 0;
    }
    W(action)->retryFlags &= ~kRetryAuth;
    return 1;
  }
  // The proxy itself judges the challenge. If it has no SetAuth, sends no challenge header or
  // declines, the 407 is treated like any other failure below.
  if (s == 407 && (w->retryFlags & kRetryProxyAuth) != 0) {
    IProxy* proxy = a->proxy;
    std::string challenge;
    int accepted = 0;
    if (proxy != nullptr && proxy->ops->SetAuth != nullptr && HeaderListGet(headers, "Proxy-Authenticate", &challenge)) {
      HZN32MID value = NewText(challenge);
      accepted = proxy->ops->SetAuth(proxy, value);
      HZN32MemDecUseCount(value);
    }
    if (accepted != 0) {
      if (ContextPush(action, &gReqContinueCallbacks, nullptr, nullptr) == 0) {
        Check(false, __LINE__, "cannot stack proxy auth challenges");
        return 0;
      }
      W(action)->retryFlags &= ~kRetryProxyAuth;
      return 1;
    }
  }
  // The conflict is handed over only for a trusted document, and not when the action already
  // carries the MMC layer's own callbacks.
  if (s == 409 && (a->document.docFlags & kTrustedP) != 0 && a->block != N().mmcStatusCallbacks) {
    if (ContextPush(action, &gRequestMmcCallbacks, nullptr, nullptr) == 0) {
      Check(false, __LINE__, "cannot stack MMC conflicts");
      return 0;
    }
    ContextSetTerminate(action, RequestMmcTerminate);
    return 1;
  }
  // The first 499 clears the proxy's authentication and tries again. Once the flag is used up, the
  // status is turned into a plain 403.
  if (s == 499) {
    if ((w->retryFlags & kRetrySession) != 0) {
      IProxy* proxy = a->proxy;
      if (proxy != nullptr && proxy->ops->ClearAuth != nullptr) proxy->ops->ClearAuth(proxy, *status);
      if (ContextPush(action, &gReqContinueCallbacks, nullptr, nullptr) == 0) {
        Check(false, __LINE__, "cannot stack session expiry");
        return 0;
      }
      W(action)->retryFlags &= ~kRetrySession;
      return 1;
    }
    *status = 403;
    s = 403;
  }
  if (!Status2xx(s)) {
    N().WalletForgetLast();
    a = A(action);
    // The retry page is possible only while the caller's stream has not been started.
    // ActionResponseData sets the flag before it asks, so a streamed navigation gets the failure
    // itself.
    bool noStream = a->stream == nullptr || (W(action)->stateFlags & kWorkStartDelivered) == 0;
    if (nav && noStream) {
      if (ContextPush(action, &gReqRetryCallbacks, nullptr, nullptr) != 0) {
        ContextSetTerminate(action, ReqRetryTerminate);
        ReqDataResetRetries(A(action)->workMID);
        return 1;
      }
      Check(s < 100, __LINE__, "retry context pushed");
    }
    return 0;
  }
  N().WalletConfirmLast();
  return 0;
}

// ---- The response ----

int ActionResponseStart(HZN32MID action, uint32_t status, HZN32MID headerMID, int32_t contentLength) {
  // Call this once for a reply before its body. It fills the work record that ActionResponseData
  // reads.
  ReqData* w = W(action);
  Check(w->header == kNoMID, __LINE__, "no response headers yet");
  ReleaseHeaders(w->header);
  w->status = status;
  w->expectedLength = contentLength;
  w->header = AddUse(headerMID);
  N().CheckContentEncoding(action, headerMID);
  w = W(action);
  if ((status & 0x7fff) == 503) {
    // The returned status replaces the 503 from here on, so s must be computed after this.
    status = N().RetryAfter503(action, headerMID);
    w = W(action);
    w->status = status;
  }
  uint32_t s = status & 0x7fff;
  if (Status2xx(s)) {
    std::string value;
    // The proxy's request-URI header counts only from a proxy that is trusted
    // with it, and never on a tunnelled (secure) response.
    IProxy* proxy = A(action)->proxy;
    if (IProxyHonoursTrust(proxy) != 0 && !Secure(Text(A(action)->request.urlMID)) &&
        HeaderListGet(headerMID, "x-up-proxy-request-uri", &value)) {
      HZN32MID url = Resolve(Text(A(action)->request.urlMID), value.c_str());
      if (url != kNoMID) SetBothUrls(action, url);
    }
    // Content-Location names the body only within the request's origin.
    if (HeaderListGet(headerMID, "Content-Location", &value)) {
      // Resolved against the response URI, which the proxy header may just have changed. Only that
      // URI is updated, and the request URL stays as the address that was asked for.
      HZN32MID url = Resolve(Text(A(action)->document.responseUriMID), value.c_str());
      if (url != kNoMID && Origin(Text(url)) == Origin(Text(A(action)->request.urlMID)) &&
          !Origin(Text(url)).empty()) {
        Action* a = A(action);
        HZN32MemDecUseCount(a->document.responseUriMID);
        a->document.responseUriMID = url;
      } else {
        HZN32MemDecUseCount(url);
      }
    }
  }
  w = W(action);
  // The activation stays open for a 304 and for a 407 that may still be answered. Other replies
  // end it here.
  if (s != 304 && !(s == 407 && (w->retryFlags & kRetryProxyAuth) != 0)) {
    ProxyEnded(action, status);
    EndActivation(action);
  }
  w = W(action);
  if (s == 304) {
    if (HasCachedCopy(w)) {
      Action* a = A(action);
      if (w->cache.responseUriMID != kNoMID) {
        HZN32MemDecUseCount(a->document.responseUriMID);
        a->document.responseUriMID = AddUse(w->cache.responseUriMID);
      }
      // The body to come is the cached one, so its size replaces the length announced with the
      // 304.
      w->expectedLength = static_cast<int32_t>(HZN32GetMIDSize(w->cache.entityMID));
      if ((w->cache.mustRevalidate & 1) != 0) a->document.docFlags |= kMustRevalidateP;
    } else if (!Conditional(A(action)->request.headerMID)) {
      status = kStatusNoLocation;
      w->status = status;
    }
  }
  N().TakeResponseCookies(action, headerMID);
  Action* a = A(action);
  // Trust is earned anew from the headers of a reply: the flag is cleared first, and set only by a
  // trusted proxy on a non-secure URL. A request with a multipart handle keeps the flag it already
  // has.
  if (a->request.multipartMID == kNoMID) {
    a->document.docFlags &= static_cast<uint8_t>(~kTrustedP);
    std::string trust;
    if (IProxyHonoursTrust(a->proxy) != 0 && !Secure(Text(a->request.urlMID)) &&
        HeaderListGet(headerMID, "x-up-proxy-trust", &trust) && !trust.empty() && trust[0] == '1') {
      A(action)->document.docFlags |= kTrustedP;
    }
  }
  if ((status & 0x7fff) == 498) status = 400;
  W(action)->status = status & 0xffff;
  return 1;
}

// Returns 1 while more data is wanted and 0 once the action is finished here. *consumed tells
// whether the data handle was released; if it is 0, the handle still belongs to the caller.
int ActionResponseData(HZN32MID action, HZN32MID dataMID, uint32_t dataSize, uint32_t flags, int* consumed) {
  int dummy = 0;
  if (consumed == nullptr) consumed = &dummy;
  *consumed = 0;
  Check((dataMID == kNoMID) == (dataSize == 0), __LINE__, "data handle exactly when data");
  bool last = (flags & kDataLast) != 0;
  uint32_t error = flags & 0x7f;
  if (last) ReqManRun();
  ReqData* w = W(action);
  bool was304 = (w->status & 0x7fff) == 304;
  HZN32MID piece = kNoMID;
  // Keeps the size as received, because dataSize becomes the decoded size below. If 1000 bytes
  // decode to 4000, total grows by 1000 and received by 4000.
  uint32_t undecoded = dataSize;
  // The cached headers, body and certificate stand in for the 304 and the status becomes 200.
  // was304 was read earlier, so the end of this function can still tell the two cases apart.
  if (was304 && HasCachedCopy(w)) {
    if (dataMID != kNoMID) {
      HZN32MemDecUseCount(dataMID);
      *consumed = 1;
    }
    Action* a = A(action);
    piece = AddUse(w->cache.entityMID);
    dataSize = HZN32GetMIDSize(piece);
    ReleaseHeaders(w->header);
    w->header = AddUse(w->cache.headerMID);
    ActionGetReleasers().certRelease(a->document.certificateMID);
    a->document.certificateMID = w->cache.certificatesMID;
    ActionGetReleasers().certAddUse(a->document.certificateMID);
    w->status = 200;
    // The cached body arrives whole, so this call also finishes the reply.
    last = true;
  } else {
    Check(!was304 || Conditional(A(action)->request.headerMID), __LINE__, "304 of a conditional request");
    if (dataMID != kNoMID || last) {
      HZN32MID out = kNoMID;
      uint32_t failed = kStatusDecodeFailed;
      // A result of 2 means that the body could not be decoded, with the status to report left in
      // failed.
      if (N().AppendBody(action, dataMID, last ? 1 : 0, &out, &failed) == 2) {
        if (dataMID != kNoMID) {
          HZN32MemDecUseCount(dataMID);
          *consumed = 1;
        }
        ActionComplete(action, failed);
        return 0;
      }
      piece = out;
      dataSize = piece == kNoMID ? 0 : HZN32GetMIDSize(piece);
    }
  }
  w = W(action);
  uint32_t status = w->status;
  // Runs once per reply, on the first call. The type must be known before the acceptance test, and
  // the status must be settled before a stream hears of it.
  if ((w->stateFlags & kWorkStartDelivered) == 0) {
    w->stateFlags |= kWorkStartDelivered;
    FirstPieceType(action);
    Action* a = A(action);
    if (a->notify != nullptr) a->notify(action, status);
    // A reply known to be empty is not tested for its type. An unknown, negative length is.
    if (W(action)->expectedLength != 0 && Status2xx(status)) {
      a = A(action);
      ReqDesc request = a->request;
      ActionDocument document = a->document;
      if (ActionAcceptable(request, document) == 0) {
        HZN32MemDecUseCount(piece);
        if (dataMID != kNoMID && *consumed == 0) {
          HZN32MemDecUseCount(dataMID);
          *consumed = 1;
        }
        ActionComplete(action, kStatusNotAcceptable);
        return 0;
      }
    }
    // A push has also replaced the stream with null, so the stream branch below is skipped and the
    // body is gathered for the context's block.
    if (ActionHandleStatus(action, &status, W(action)->header) != 0) RequestBlock(action);
    W(action)->status = status;
    a = A(action);
    if (a->stream != nullptr) {
      // The stream's callback may drop the action's hold on its proxy, so a separate reference
      // covers the call.
      IProxy* held = IProxyAddRef(a->proxy);
      int taken = a->stream->start(action, status, AddUse(W(action)->header));
      IProxyDecRefCnt(held);
      if (taken == 0) {
        HZN32MemDecUseCount(piece);
        if (dataMID != kNoMID && *consumed == 0) {
          HZN32MemDecUseCount(dataMID);
          *consumed = 1;
        }
        A(action)->status = kStatusCancelled;
        ActionProxyDone(action);
        ActionDecUseCount(action);
        return 0;
      }
      int32_t expected = W(action)->expectedLength;
      // The copy for the cache is started only if the body may fit: its length is unknown or
      // within the limit. The buffer begins empty and AppendStreamCopy grows it.
      if (A(action)->stream != nullptr && (expected < 0 || static_cast<uint32_t>(expected) <= kStreamCopyMax)) {
        HZN32MID buffer = HZN32AllocMID(0, 1);
        W(action)->streamBufferMID = buffer;
      }
    }
  }
  const ActionClient* client = A(action)->client;
  if (dataSize != 0 && client != nullptr && client->progress != nullptr &&
      client->progress(action, W(action)->total + undecoded, W(action)->expectedLength) == 0) {
    HZN32MemDecUseCount(piece);
    if (dataMID != kNoMID && *consumed == 0) {
      HZN32MemDecUseCount(dataMID);
      *consumed = 1;
    }
    ActionComplete(action, kStatusStopped);
    return 0;
  }
  if (last) {
    client = A(action)->client;
    if (client != nullptr && client->done != nullptr) client->done(action, error == 0 ? 1 : 0);
    ActionSetFinalStatus(action, 0);
  }
  const ActionStream* stream = A(action)->stream;
  if (stream != nullptr) {
    uint32_t minChunk = stream->minChunk;
    // Pieces below the minimum chunk wait unless they are the last. With a minimum of 1024 and 300
    // bytes at hand, the piece is released, the counters stay put and *consumed remains 0.
    if (piece != kNoMID && (last || dataSize >= minChunk)) {
      IProxy* held = IProxyAddRef(A(action)->proxy);
      AppendStreamCopy(action, piece, dataSize);
      ReqData* wr = W(action);
      wr->received += dataSize;
      wr->total += undecoded;
      Action* a = A(action);
      HZN32MemDecUseCount(a->document.entityMID);
      a->document.entityMID = kNoMID;
      if (dataMID != kNoMID && *consumed == 0) {
        HZN32MemDecUseCount(dataMID);
        *consumed = 1;
      }
      // The stream takes over the use of piece, so this function does not release it afterwards.
      int more = stream->data(action, piece);
      if (more == 0) {
        if (!last) ActionSetFinalStatus(action, 0);
        DropStreamBuffer(W(action));
        ActionProxyDone(action);
        IProxyDecRefCnt(held);
        ActionDecUseCount(action);
        return 0;
      }
      IProxyDecRefCnt(held);
    } else if (piece != kNoMID) {
      // Too small to pass on: the client offers it again with the next data.
      HZN32MemDecUseCount(piece);
      if (*consumed != 0) {
        Check(false, __LINE__, "cached body below the chunk size");
      }
    }
    if (last) {
      IProxy* held = IProxyAddRef(A(action)->proxy);
      ReqData* wr = W(action);
      Action* a = A(action);
      if (was304) {
        N().CacheTouch(action);
      } else if (wr->streamBufferMID != kNoMID) {
        // The buffer's use moves to the document. The field is cleared so that DropStreamBuffer
        // cannot release it a second time.
        a->document.entityMID = wr->streamBufferMID;
        wr->streamBufferMID = kNoMID;
        N().CacheOffer(action, A(action)->document.entityMID);
      }
      ActionProxyDone(action);
      // The stream's end may release the action, so nothing after it touches the action, only the
      // held proxy.
      A(action)->stream->end(action);
      IProxyDecRefCnt(held);
      return 0;
    }
    return 1;
  }
  // Without a stream nothing is kept from an unfinished body: the decoded piece is released, and
  // the caller still holds the raw data unless *consumed says otherwise.
  if (!last) {
    HZN32MemDecUseCount(piece);
    return 1;
  }
  // The whole body at once.
  Action* a = A(action);
  HZN32MemDecUseCount(a->document.entityMID);
  a->document.entityMID = piece;
  a->document.charset = CharsetOf(W(action)->header);
  if (dataMID != kNoMID && *consumed == 0) {
    HZN32MemDecUseCount(dataMID);
    *consumed = 1;
  }
  status = W(action)->status;
  uint32_t s = status & 0x7fff;
  if (error == 0 && Status2xx(status) && N().ConvertBody(action, W(action)->header) == 0) {
    error = kStatusLocalFailed;
  }
  if (was304) {
    // A 304 only refreshes the existing cache entry. Other replies are offered to the cache by
    // status and document type.
    N().CacheTouch(action);
  } else if ((s == 200 || s == 203 || s == 300 || s == 410) && A(action)->document.type != 23 &&
             A(action)->document.type != 8) {
    N().CacheOffer(action, A(action)->document.entityMID);
  }
  ActionProxyDone(action);
  // The callback gets its own use of the headers and must release it. The line near the end
  // releases it when there is no callback to take it.
  HZN32MID headers = AddUse(W(action)->header);
  const ActionBlock* block = A(action)->block;
  if (Status2xx(status) && error == 0) {
    if (block != nullptr && block->complete != nullptr) {
      block->complete(action, status, headers);
      return 0;
    }
  } else if (block != nullptr && block->fail != nullptr) {
    // A 2xx reply whose transfer or conversion failed reports the error, since its own status
    // would look like success.
    block->fail(action, Status2xx(status) ? error : status, headers);
    return 0;
  }
  ReleaseHeaders(headers);
  return 0;
}

// Ends an action locally, with an empty header list in place of a reply. For a failed navigation
// ActionHandleStatus can push the retry context, so that the fail call below reaches RetryOutcome
// instead of the caller.
void ActionComplete(HZN32MID action, uint32_t status) {
  ProxyEnded(action, status);
  HZN32MID headers = HeaderListNew();
  N().WalletForgetLast();
  Action* a = A(action);
  if (a->notify != nullptr) a->notify(action, status);
  if (status != kStatusCancelled && ActionHandleStatus(action, &status, headers) != 0) RequestBlock(action);
  ActionSetFinalStatus(action, status);
  const ActionClient* client = A(action)->client;
  if (client != nullptr && client->done != nullptr) client->done(action, 0);
  // The action may end before or after it was running, and ActionProxyDone requires it to be in
  // runningQ.
  if (RequestListHasAction(&gRequestQueue.runningQ, action)) {
    EndActivation(action);
    ActionProxyDone(action);
  }
  a = A(action);
  const ActionStream* stream = a->stream;
  if (stream != nullptr) {
    // A non-zero work status means that a reply had already arrived, so the stream gets only its
    // end. Otherwise start comes first, to carry the status.
    if (W(action)->status != 0) {
      ReleaseHeaders(headers);
      HZN32MID data = A(action)->streamData;
      // Index 2 covers bytes 8 to 11, which is why the handle must hold at least 12.
      if (data != kNoMID && HZN32GetMIDSize(data) >= 12) static_cast<uint32_t*>(HZN32GetMIDData(data))[2] = 4;
      stream->end(action);
    } else if (stream->start(action, status, headers) != 0) {
      stream->end(action);
    } else {
      ActionDecUseCount(action);
    }
    return;
  }
  if (a->block != nullptr && a->block->fail != nullptr) {
    a->block->fail(action, status, headers);
  } else {
    ReleaseHeaders(headers);
  }
}

// Gives the same outcome to the caller as ActionComplete, but tells no proxy and does not touch
// runningQ or the activation.
void RequestFinish(HZN32MID action, uint32_t status) {
  HZN32MID headers = HeaderListNew();
  if (status != kStatusCancelled && ActionHandleStatus(action, &status, headers) != 0) RequestBlock(action);
  ActionSetFinalStatus(action, status);
  const ActionClient* client = A(action)->client;
  if (client != nullptr && client->done != nullptr) client->done(action, 0);
  Action* a = A(action);
  if (a->stream != nullptr) {
    const ActionStream* stream = a->stream;
    if (stream->start(action, status, headers) != 0) {
      stream->end(action);
    } else {
      ActionDecUseCount(action);
    }
    return;
  }
  if (a->block != nullptr && a->block->fail != nullptr) {
    ReleaseHeaders(headers);
    a->block->fail(action, status, kNoMID);
    return;
  }
  ReleaseHeaders(headers);
}

// Decides what follows a failed attempt: run again, suspend, move to another proxy or give up.
void ActionRequeue(HZN32MID action, uint32_t status, int restartable) {
  ReqData* w = W(action);
  if (w->status != 0) {
    Action* a = A(action);
    // Once a reply has arrived, a rerun is allowed only if the caller permits it, no stream is
    // attached and no context is pushed. Otherwise the action ends with the given status.
    if (!(restartable != 0 && a->stream == nullptr && !ContextPushed(action))) {
      ActionComplete(action, status);
      return;
    }
  }
  auto again = [action] {
    ActionResetDocument(action);
    RequestRequeue(action);
    ReqManRun();
  };
  // This comes before the other statuses, so a restartable action is rerun even when the status
  // would suspend it or change its proxy.
  if (status == kStatusRequeue || restartable != 0) {
    again();
    return;
  }
  if (status == kStatusSuspended) {
    RequestSuspend(action);
    return;
  }
  if (status == kStatusOtherProxy) {
    EndActivation(action);
    IProxy* failed = A(action)->proxy;
    IProxy* other = N().FindOther(failed, Text(A(action)->document.responseUriMID));
    if (other == nullptr) {
      ActionComplete(action, kStatusOtherProxy);
      return;
    }
    // The proxy is told directly, because ActionProxyDone would also take the action off runningQ
    // and run the queue before the new proxy is in place.
    if (failed != nullptr && failed->ops->ActionDone != nullptr) failed->ops->ActionDone(failed, action);
    // The action takes over the reference that came with the new proxy, and then its reference to
    // the failed one is dropped.
    A(action)->proxy = other;
    IProxyDecRefCnt(failed);
    again();
    return;
  }
  ActionComplete(action, status);
}

}  // namespace reqman
