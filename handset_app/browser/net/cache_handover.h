// The request manager's local answers and the cache hand-over: taking new
// actions (multipart parts, local files, the cache, hosts that asked to be
// left alone), conditional requests, storing responses, the body
// conversion with multipart documents, and local files.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/net/iproxy.h"
#include "handset_app/browser/net/request_action.h"

namespace reqman {

inline constexpr int kRetryAfterSlots = 3;
inline constexpr uint32_t kRetryAfterDefault = 180;
inline constexpr uint32_t kRetryAfterMax = 1800;
inline constexpr size_t kRetryAfterHostMax = 64;
inline constexpr size_t kCacheEtagKeepMax = 32;

// The request manager's entries: the home rewrite with the manager's use
// rule (the URL keeps its use, the result is a new one), the offer of a
// received body to the cache, and the decoder over one piece.
HZN32MID ResolveHomeUse(HZN32MID url, IProxy* proxy);
void ActionOfferToCache(HZN32MID action, HZN32MID body);
int ActionConvertReceived(HZN32MID action, HZN32MID headers);
uint32_t ActionRetryAfter503Response(HZN32MID action, HZN32MID headers);
int ActionAppendPiece(HZN32MID action, HZN32MID piece, int last, HZN32MID* out, uint32_t* error);

void RequestTakeNew(HZN32MID action);
uint8_t CachePriorityForUrl(const char* url, IProxy* proxy);

// A cached response for the request: its stored status, or 0. Each handle
// out is a new use.
struct CachedResponse {
  HZN32MID responseUri;
  HZN32MID headers;
  HZN32MID entity;
  HZN32MID certificate;
  uint32_t mustRevalidate;
  uint32_t cacheInfo;
};
uint32_t CacheLookupForRequest(const ReqDesc& request, CachedResponse* out);
int ActionCacheLookup(HZN32MID action, CachedResponse* out);
void ActionAddConditionalHeaders(HZN32MID action);
void ActionCacheTouch(HZN32MID action);
int ActionIsCacheable(HZN32MID action);
int ActionStoreInCache(HZN32MID action, HZN32MID headers, HZN32MID certificate);

// Hosts that answered 503 with "Retry-After".
uint32_t RetryAfterAdd(const char* url, const char* retryAfter);
int RetryAfterBlocked(const char* url);
void RetryAfterInit();
void RetryAfterClear();
uint32_t ActionRetryAfter503(const char* url, HZN32MID headers);

// The "Cache-Control" and "Expires" of a compiled WML deck's http-equiv
// meta elements, with "Age" and "Date" of the response; kNoMID when the deck
// has neither.
HZN32MID HttpEquivHeaders(uint8_t type, HZN32MID entity, HZN32MID responseHeaders);

// The kit core's entries this layer answers: the clock, the cache's space
// release, invalidations and removals.
void CacheInstallKitEntries();

// The body conversion of whole bodies: multipart documents and their root,
// the content converters (unless `converters` is 0). *entity is replaced;
// the resulting type, 0 when the conversion failed (and *ok cleared).
uint8_t ActionConvertBody(HZN32MID action, HZN32MID headers, HZN32MID* entity, uint32_t status, int* ok,
                          int converters = 1);

// A finished action (status 200, no work record, in no queue) holding a
// copy of the request, one proxy reference and the given parts (their uses
// taken; the headers are released).
HZN32MID ActionNewCompleted(const ReqDesc& request, HZN32MID entity, HZN32MID headers, HZN32MID responseUri,
                            HZN32MID certificate, uint32_t cacheInfo, IProxy* proxy);
// A finished action for a request answered without the network (its
// multipart document when asked, the cache, a local file), or kNoMID.
HZN32MID ActionFromLocalSources(const ReqDesc& request, int useMultipart, IProxy* proxy);

// Cache invalidation: an object (its entry) or a service (every entry under
// it, the query cut off); a relative URI is resolved against the base.
void CacheInvalidate(const char* uri, const char* base, int service);
// A cache-operation document (WBXML, content type 4): its objects and
// services invalidated. Tags CACHE-OPERATION 5, INVALIDATE-OBJECT 6,
// INVALIDATE-SERVICE 7; the attribute URI 5.
inline constexpr uint8_t kCoTagCacheOperation = 5;
inline constexpr uint8_t kCoTagInvalidateObject = 6;
inline constexpr uint8_t kCoTagInvalidateService = 7;
inline constexpr uint8_t kCoAttrUri = 5;
void CacheOperationApply(const uint8_t* bytes, uint32_t length, const char* baseUri);
void CacheInvalidateByKind(const char* text, int kind);
// Hands text to the push layer's removal (kind 2).
void CacheSetPushRemoval(void (*fn)(const char* text));

// The document's character set from the headers' "charset" parameter, else
// the native one; the second also writes the parameter into the headers.
void DocumentCharsetFromHeaders(HZN32MID action, HZN32MID headers);
HZN32MID DocumentCharsetSet(HZN32MID action, HZN32MID headers, const char* charsetName);

// Local files of the browser's data folder.
int LocalFileInfo(const char* url, HZN32MID* type, HZN32MID* charsetName, uint32_t* size);
HZN32MID RequestLocalFileData(const char* url, uint32_t ignored, uint32_t size);

}  // namespace reqman
