// A scripted request manager behind the kit's request entries: it records
// every submitted request and answers each from a responder when the test
// pumps it, as the request manager would on its next turn.
#pragma once

#include <strings.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"

// What the responder returns for one request. The defaults describe a successful answer with
// status 200 and no body, so a test sets just the fields it cares about.
struct ScriptedResponse {
  int status = 200;
  std::string contentType = "application/vnd.wap.wmlc";
  uint32_t contentTypeId = 9;
  uint32_t contentFlags = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string finalUrl;  // empty: the request URL
  uint32_t method = 0;
  int error = 0;  // nonzero: the request fails with it
  bool trustedProxy = false;
};

struct RecordedRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  uint32_t method = 0;
  std::string body;
  uint8_t cacheFlags = 0;
  uint8_t kind = 0;
  // Compares names without regard to case and returns the first match. The marker text lets a test
  // tell an absent header from one with an empty value.
  std::string Header(const char* name) const {
    for (const auto& h : headers) {
      if (strcasecmp(h.first.c_str(), name) == 0) return h.second;
    }
    return "<none>";
  }
};

// The neighbour entries are plain functions without captures, so they reach the instance through
// Current() and one instance serves at a time. Each action in pending_ carries a use count taken
// by Submit, which Answer, Cancel or the destructor gives back.
class ScriptedNet {
 public:
  using Responder = std::function<ScriptedResponse(const RecordedRequest&)>;

  // Starts from the table already installed and replaces two entries, so the other neighbours keep
  // working. Installing a whole new table afterwards disconnects this object.
  ScriptedNet() {
    Current() = this;
    BrowserNeighbours n = browser_Neighbours();
    n.RequestSubmit = [](HZN32MID action) { return Current()->Submit(action); };
    n.ActionCancel = [](HZN32MID action, int) { Current()->Cancel(action); };
    browser_InstallNeighbours(n);
  }
  // Returns the use counts of requests nobody answered, which needs the kit's heap to be still
  // there. Current() is cleared only if it still names this object, so a newer instance stays in
  // place.
  ~ScriptedNet() {
    for (HZN32MID a : pending_) ActionDecUseCount(a);
    if (Current() == this) Current() = nullptr;
  }
  ScriptedNet(const ScriptedNet&) = delete;
  ScriptedNet& operator=(const ScriptedNet&) = delete;

  static ScriptedNet*& Current() {
    static ScriptedNet* current = nullptr;
    return current;
  }

  // Answers the waiting requests, and those their answers submit, in order.
  int Pump(int limit = 100) {
    int answered = 0;
    while (!pending_.empty() && answered < limit) {
      HZN32MID action = pending_.front();
      // Taken off the queue before the answer, because the callbacks may submit or cancel requests
      // and so change pending_. A cancel of this action from its own callback no longer finds it,
      // and its use count is not given back twice.
      pending_.pop_front();
      // The recorded request is found by the action's MID index. The responder has returned its
      // response before Answer starts, so requests may grow during the callbacks.
      Answer(action, responder ? responder(requests[indexOf_[HZN32MIDIndex(action)]]) : ScriptedResponse{});
      ++answered;
    }
    return answered;
  }

  // Answers each URL with its body in `site`, read when the request is
  // answered; any other URL fails with error 5.
  void ServeSite(const std::map<std::string, std::string>* site) {
    // Only the pointer is captured: the map must outlive the responder, and entries added later
    // are found too. The URL must match exactly.
    responder = [site](const RecordedRequest& r) {
      ScriptedResponse response;
      auto found = site->find(r.url);
      if (found == site->end()) {
        response.error = 5;
      } else {
        response.body = found->second;
      }
      return response;
    };
  }

  Responder responder;
  std::vector<RecordedRequest> requests;
  std::vector<HZN32MID> cancelled;
  bool refuse = false;
  // Answers each request while it is submitted, as a local answer comes.
  bool answerAtOnce = false;

 private:
  int Submit(HZN32MID action) {
    // A refused request is neither recorded nor given a use count.
    if (refuse) return -1;
    const KitAction* a = ActionAt(action);
    RecordedRequest r;
    if (a->request.url) r.url = Text(a->request.url.get());
    r.headers = Headers(a->request.headers.get());
    r.method = a->request.method;
    if (a->request.postData) {
      HZN32MID body = a->request.postData.get();
      // Copied by block size, so zero bytes inside posted data survive, unlike in Text(), which
      // stops at the first one.
      r.body.assign(static_cast<const char*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body));
    }
    r.cacheFlags = a->cacheFlags;
    r.kind = a->kind;
    // Set before the push, when the size equals the position the new record will get: 0 for the
    // first request. A MID index used again then points to its latest request.
    indexOf_[HZN32MIDIndex(action)] = requests.size();
    requests.push_back(r);
    // Keeps the action alive while it waits, even if its submitter lets go of it.
    ActionAddUse(action);
    pending_.push_back(action);
    if (answerAtOnce) {
      // The action just added is at the back, so earlier requests go on waiting. The callbacks
      // then run before the submitter has seen the 0 returned here.
      pending_.pop_back();
      Answer(action, responder ? responder(requests.back()) : ScriptedResponse{});
    }
    return 0;
  }
  // Records each cancel, also for an action that is no longer waiting. Only a waiting one gives
  // back a use count, and the loop ends there because the erase invalidates the iterator.
  void Cancel(HZN32MID action) {
    cancelled.push_back(action);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (*it == action) {
        pending_.erase(it);
        ActionDecUseCount(action);
        return;
      }
    }
  }
  // Plays one response into the action: first its fields, body and final URL, then the status
  // callback, then the completion state, and last the callbacks of the block or stream table. The
  // completion state must be set before those last callbacks so that they can read it.
  void Answer(HZN32MID action, const ScriptedResponse& response) {
    KitAction* a = ActionAt(action);
    a->status = static_cast<uint32_t>(response.status);
    // An empty content type leaves the action's own value as it was.
    if (!response.contentType.empty()) a->contentType.set(MemNewStringMID(response.contentType.c_str()));
    a->contentTypeId = response.contentTypeId;
    a->contentFlags = response.contentFlags;
    a->responseMethod = response.method;
    a->proxyTrusted = response.trustedProxy ? 1 : 0;
    if (!response.body.empty()) {
      // A full heap gives no body, as a real fetch would.
      HZN32MID body = HZN32AllocMID(static_cast<uint32_t>(response.body.size()), 0);
      void* bytes = body != 0 ? HZN32GetMIDData(body) : nullptr;
      if (bytes != nullptr) {
        std::memcpy(bytes, response.body.data(), response.body.size());
        ActionAt(action)->body.set(body);
      }
    }
    std::string finalUrl = response.finalUrl;
    if (finalUrl.empty() && ActionAt(action)->request.url) finalUrl = Text(ActionAt(action)->request.url.get());
    ActionAt(action)->finalUrl.set(MemNewStringMID(finalUrl.c_str()));
    HZN32MID headers = kNoMID;
    // HeaderListSet returns the list to go on with; a response without headers passes kNoMID to
    // the callbacks.
    for (const auto& [name, value] : response.headers) headers = HeaderListSet(headers, name.c_str(), value.c_str());
    KitStatusFn status = ActionAt(action)->statusFn.get();
    if (status != nullptr) status(action, response.status);
    ActionAt(action)->completion = response.error != 0 ? 2u : 1u;
    const KitBlockTable* block = ActionAt(action)->block.get();
    const KitStreamTable* stream = ActionAt(action)->stream.get();
    // The block table takes precedence, and a stream is used only without one and for a successful
    // response. The called tables receive the header list and it is not freed here afterwards;
    // when no table is called, it is freed here.
    if (block == nullptr && stream != nullptr && response.error == 0) {
      // Streamed: the start, the body as one piece, the end.
      stream->start(action, response.status, headers);
      HZN32MID body = ActionAt(action)->body.get();
      if (body != kNoMID) stream->data(action, body);
      stream->end(action);
    } else if (block == nullptr) {
      HeaderListFree(headers);
    } else if (response.error != 0) {
      block->error(action, response.error, headers);
    } else {
      block->complete(action, response.status, headers);
    }
    // Gives back the use count from Submit. It comes last because the action is read up to this
    // point.
    ActionDecUseCount(action);
  }
  // Bounded by the block size, so a string that fills its block without a terminator is read no
  // further than its end.
  static std::string Text(HZN32MID mid) {
    const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
    return std::string(data, strnlen(data, HZN32GetMIDSize(mid)));
  }
  // Unpacks a list of zero-terminated names and values in turn, ended by an empty name or the end
  // of the block. A, zero, b, zero, zero gives the single pair A and b.
  static std::vector<std::pair<std::string, std::string>> Headers(HZN32MID list) {
    std::vector<std::pair<std::string, std::string>> out;
    if (list == kNoMID) return out;
    const char* data = static_cast<const char*>(HZN32GetMIDData(list));
    size_t size = HZN32GetMIDSize(list);
    size_t at = 0;
    while (at < size && data[at] != '\0') {
      std::string name(data + at, strnlen(data + at, size - at));
      at += name.size() + 1;
      // A name at the very end with no value after it is dropped.
      if (at >= size) break;
      std::string value(data + at, strnlen(data + at, size - at));
      at += value.size() + 1;
      out.emplace_back(name, value);
    }
    return out;
  }

  std::deque<HZN32MID> pending_;
  std::map<uint32_t, size_t> indexOf_;
};
