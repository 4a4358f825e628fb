#include "handset_app/browser/net/kit_requests.h"

#include <strings.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/net/auth_prompts.h"
#include "handset_app/browser/net/auth_wallet.h"
#include "handset_app/browser/net/cache_handover.h"
#include "handset_app/browser/net/cert_store.h"
#include "handset_app/browser/net/kit_cookies.h"
#include "handset_app/browser/net/kit_http.h"
#include "handset_app/browser/net/kit_sockets.h"
#include "handset_app/browser/net/provisioning/prov_map.h"
#include "handset_app/browser/net/proxy_select.h"
#include "handset_app/browser/net/request_defaults.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/net/retry_pages.h"
#include "handset_app/browser/net/settings_objects.h"
#include "handset_app/browser/net/response_cache.h"

using namespace reqman;

namespace {

// Each running kit action and the request manager's action carrying it.
// The entry holds a use of the kit action of its own while the request
// runs. A navigation's kit action is kept by its interaction; any other
// caller hands its use to the request, and the kit action's callbacks
// release it with the outcome.
struct Running {
  HZN32MID kit;
  HZN32MID request;
  bool handedOver;
};
std::vector<Running> gRunning;
bool gStarted = false;
// Submissions under way: an answer inside one finds its entry unnamed.
int gSubmitting = 0;

KitAction* K(HZN32MID action) { return static_cast<KitAction*>(HZN32GetMIDData(action)); }

std::vector<Running>::iterator FindKit(HZN32MID kit) {
  for (auto it = gRunning.begin(); it != gRunning.end(); ++it) {
    if (it->kit == kit) return it;
  }
  return gRunning.end();
}

HZN32MID TakeKit(HZN32MID request) {
  for (auto it = gRunning.begin(); it != gRunning.end(); ++it) {
    if (it->request != request) continue;
    HZN32MID kit = it->kit;
    gRunning.erase(it);
    return kit;
  }
  if (gSubmitting == 0) return kNoMID;
  // An answer during its own submission, before the entry knew its action:
  // the newest unnamed entry.
  for (auto it = gRunning.rbegin(); it != gRunning.rend(); ++it) {
    if (it->request != kNoMID) continue;
    HZN32MID kit = it->kit;
    gRunning.erase(std::next(it).base());
    return kit;
  }
  return kNoMID;
}

// The entry's own use of the kit action.
void ReleaseEntryUse(HZN32MID kit) { ::ActionDecUseCount(kit); }

HZN32MID AddUse(HZN32MID mid) { return mid != kNoMID ? HZN32MemIncUseCount(mid) : kNoMID; }

void Replace(KitMID* field, HZN32MID mid) {
  if (*field) HZN32MemDecUseCount(field->get());
  field->set(mid);
}

uint32_t ContentTypeId(const std::string& type) {
  const BrowserNeighbours& n = browser_Neighbours();
  for (int id = 1; id < n.ContentTypeGetCount(); ++id) {
    const char* name = n.ContentTypeGetName(id);
    if (name != nullptr && strcasecmp(name, type.c_str()) == 0) return static_cast<uint32_t>(id);
  }
  return 0;
}

std::string MediaType(HZN32MID headers) {
  std::string value;
  if (!HeaderListGet(headers, "Content-Type", &value)) return std::string();
  value = value.substr(0, value.find(';'));
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
  return value;
}

HZN32MID NewText(const std::string& text) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(text.size() + 1), 1);
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), text.c_str(), text.size() + 1);
  return mid;
}

// The response handed to the kit action's own tables, as the kit reads it.
void KitDeliver(HZN32MID kit, HZN32MID request, uint32_t status, HZN32MID headers) {
  const Action* a = ActionRec(request);
  HZN32MID body = AddUse(a->document.entityMID);
  HZN32MID finalUrl = AddUse(a->document.responseUriMID != kNoMID ? a->document.responseUriMID : a->request.urlMID);
  const std::string type = MediaType(headers);
  HZN32MID typeMID = type.empty() ? kNoMID : NewText(type);
  const uint32_t typeId = type.empty() ? 0 : ContentTypeId(type);
  const uint32_t typeFlags = typeId != 0 ? browser_Neighbours().ContentTypeGetFlags(static_cast<int>(typeId)) : 0;
  KitAction* k = K(kit);
  Replace(&k->body, body);
  Replace(&k->contentType, typeMID);
  Replace(&k->finalUrl, finalUrl);
  k->status = status;
  k->contentTypeId = typeId;
  k->contentFlags = typeFlags;
  k->proxyTrusted = (a->document.docFlags & kTrustedP) != 0 ? 1 : 0;
  const KitStatusFn statusFn = k->statusFn.get();
  if (statusFn != nullptr) statusFn(kit, static_cast<int>(status));
  k = K(kit);
  k->completion = 1;
  const KitBlockTable* block = k->block.get();
  const KitStreamTable* stream = k->stream.get();
  if (block != nullptr) {
    block->complete(kit, static_cast<int>(status), headers);
  } else if (stream != nullptr) {
    HeaderListFree(headers);
    if (stream->start(kit, static_cast<int>(status), kNoMID) == 0) {
      if (K(kit)->body) stream->data(kit, K(kit)->body.get());
      stream->end(kit);
    }
  } else {
    HeaderListFree(headers);
  }
}

// A failure without a document: the kit's error entry, or a stream's start
// with the status.
void KitFail(HZN32MID kit, uint32_t status, HZN32MID headers) {
  KitAction* k = K(kit);
  k->status = status;
  // The status goes first to the action's status function, which chooses
  // the tables that take the failure (a go's until then has none).
  const KitStatusFn statusFn = k->statusFn.get();
  if (statusFn != nullptr) statusFn(kit, -static_cast<int>(status));
  k = K(kit);
  k->completion = 1;
  const KitBlockTable* block = k->block.get();
  const KitStreamTable* stream = k->stream.get();
  if (block != nullptr && block->error != nullptr) {
    block->error(kit, -static_cast<int>(status), headers);
    return;
  }
  HeaderListFree(headers);
  if (stream != nullptr) {
    stream->start(kit, -static_cast<int>(status), kNoMID);
    stream->end(kit);
  }
}

const ActionBlock kKitBlock = {
    [](HZN32MID request, uint32_t status, HZN32MID headers) {
      const HZN32MID kit = TakeKit(request);
      if (kit != kNoMID) {
        KitDeliver(kit, request, status, headers);
        ReleaseEntryUse(kit);
      } else {
        HeaderListFree(headers);
      }
      reqman::ActionDecUseCount(request);
    },
    [](HZN32MID request, uint32_t status, HZN32MID headers) {
      const HZN32MID kit = TakeKit(request);
      if (kit == kNoMID) {
        HeaderListFree(headers);
        reqman::ActionDecUseCount(request);
        return;
      }
      if (status >= 100 && status < 600) {
        // An HTTP answer without a usable document still goes to the kit as
        // that answer.
        KitDeliver(kit, request, status, headers);
      } else {
        KitFail(kit, status, headers);
      }
      ReleaseEntryUse(kit);
      reqman::ActionDecUseCount(request);
    }};

}  // namespace

int KitRequestSubmit(HZN32MID kitAction) {
  if (kitAction == kNoMID) return -1;
  const int local = ReqManGetNeighbours().LocalRequest(kitAction);
  if (local <= 0) return local;
  if (!gStarted || ReqManGetAvailable() == 0) return -1;
  const KitAction* k = K(kitAction);
  if (!k->request.url) return -1;
  Action d{};
  d.request.urlMID = AddUse(k->request.url.get());
  d.request.headerMID = AddUse(k->request.headers.get());
  d.request.bodyMID = AddUse(k->request.postData.get());
  d.request.requestType = static_cast<int8_t>(k->request.method < 5 ? k->request.method : 0);
  d.request.cacheFlags = k->cacheFlags;
  d.document.responseUriMID = AddUse(k->request.url.get());
  d.control.groupId = k->group;
  d.control.flags1 = kForegroundP;
  // A go asks for its document converted (a deck compiled, a connectivity
  // document to its handler).
  d.control.flags2 = k->flags2 & kConvertDocP;
  // That go is a navigation: its failures go to the retry pages.
  if ((d.control.flags2 & kConvertDocP) != 0) d.control.flags1 |= kNavRequestP;
  d.block = &kKitBlock;
  gRunning.push_back(Running{kitAction, kNoMID, (d.control.flags1 & kNavRequestP) == 0});
  HZN32MemIncUseCount(kitAction);
  ++gSubmitting;
  const HZN32MID request = RequestSubmit(d);
  --gSubmitting;
  if (request == kNoMID) {
    for (auto it = gRunning.begin(); it != gRunning.end(); ++it) {
      if (it->kit == kitAction && it->request == kNoMID) {
        gRunning.erase(it);
        break;
      }
    }
    HZN32MemDecUseCount(kitAction);
    ReqDescRelease(&d.request);
    HZN32MemDecUseCount(d.document.responseUriMID);
    return -1;
  }
  // The submission may have answered already (its entry then went).
  for (auto& r : gRunning) {
    if (r.kit == kitAction && r.request == kNoMID) r.request = request;
  }
  return 0;
}

void KitRequestCancel(HZN32MID kitAction, int mode) {
  auto it = FindKit(kitAction);
  if (it == gRunning.end() || it->request == kNoMID) return;
  const HZN32MID request = it->request;
  if (mode != 0) {
    // Completed as cancelled: the answer to the kit action's own callbacks
    // ends the entry. A request held by its failure's page ends as the
    // page's cancel would end it.
    if (ReqRetryPageCancel(request) == 0) ActionCancel(request, 1);
    it = FindKit(kitAction);
    if (it != gRunning.end() && it->request == request) {
      gRunning.erase(it);
      ReleaseEntryUse(kitAction);
    }
    return;
  }
  // Without notice: the kit action's callbacks are not called, so the use
  // handed to the request goes here.
  const bool handedOver = it->handedOver;
  gRunning.erase(it);
  if (ReqRetryPageCancel(request) == 0) ActionCancel(request, 0);
  if (handedOver) ::ActionDecUseCount(kitAction);
  ReleaseEntryUse(kitAction);
}

void KitNetStart() {
  if (gStarted) return;
  SockInit();
  CertTrustInit();
  ProxyModuleInit();
  CacheInstallKitEntries();
  CacheInit();
  AuthWalletInit();
  KitCookiesInstall();
  ReqManStart();
  gStarted = true;
}

void KitNetStop() {
  if (!gStarted) return;
  gStarted = false;
  // What still runs ends without notice.
  while (!gRunning.empty()) {
    const Running r = gRunning.front();
    if (r.request != kNoMID) {
      KitRequestCancel(r.kit, 0);
      continue;
    }
    gRunning.erase(gRunning.begin());
    if (r.handedOver) ::ActionDecUseCount(r.kit);
    ReleaseEntryUse(r.kit);
  }
  KitHttpShutdown();
  if (ReqManGetAvailable() != 0) ReqManStop();
  KitCookiesStop();
  CacheRebalance();
  CacheShutdown();
  ProxyShutdown();
  SockShutdown();
  CertTrustShutdown();
}

int KitNetHandleEvent(uint16_t eventClass, uint32_t code) {
  if (!gStarted) return 0;
  switch (eventClass) {
    case kSockReadable:
    case kSockWritable:
    case kSockClosed:
    case kSockRelease:
    case kSockBearerLost:
      return SockHandleEvent(eventClass, code) != 0 ? 1 : 0;
    case kEventReqManRun:
    case kEventActivationDone:
    case kEventConflictsClosed:
      return ReqManEvent(eventClass, code);
    default:
      return 0;
  }
}

size_t KitRequestsRunning() { return gRunning.size(); }

void RequestManagerInstall() {
  BrowserNeighbours n = browser_Neighbours();
  n.RequestSubmit = KitRequestSubmit;
  n.ActionCancel = KitRequestCancel;
  n.NetStart = KitNetStart;
  n.NetStop = KitNetStop;
  n.NetHandleEvent = KitNetHandleEvent;
  n.HomePageSet = HomePageSetAndRefresh;
  n.RequestStatusMessage = [](uint32_t status) -> int {
    return status == kStatusCancelled ? 0 : StatusToMessageId(status);
  };
  n.WalletEnabled = AuthWalletIsEnabled;
  n.WalletSet = AuthWalletEnable;
  browser_InstallNeighbours(n);
  LayoutNeighbours layout = layout_Neighbours();
  layout.UrlIsTelScheme = UrlIsTelScheme;
  layout_InstallNeighbours(layout);
  // A connectivity document's mapping suspends the requests and then has
  // the selection read the new settings.
  ProvMapHooks hooks;
  hooks.BootstrapBegin = ProxyBootstrapStarted;
  hooks.BootstrapEnd = ProxyProvisioningChanged;
  ProvInstallMapHooks(hooks);
  UpObjectBackEnds objects;
  objects.Set = [](const char* key, const void* data, uint16_t length) {
    return BrowserObjectWrite(key, data, static_cast<int32_t>(length));
  };
  objects.Get = [](const char* key, void* buffer, uint32_t* length) {
    if (length == nullptr) return BrowserObjectRead(key, nullptr, nullptr);
    int32_t n = static_cast<int32_t>(*length > 0x7FFFFFFFu ? 0x7FFFFFFFu : *length);
    const int status = BrowserObjectRead(key, buffer, &n);
    *length = static_cast<uint32_t>(n < 0 ? 0 : n);
    return status;
  };
  UpInstallObjectBackEnds(objects);
}
