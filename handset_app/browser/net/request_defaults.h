// Request defaults (headers, user agent, profile), URL scheme tests and
// rewrites, delivery of responses held on the handset, and the decoding of
// gzip and deflate bodies piece by piece.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/net/iproxy.h"

namespace reqman {

inline constexpr char kUAVersion[] = "6.2.3.3.c.1.102 (GUI)";
inline constexpr uint8_t kEncodingDecoding = 0x10;
inline constexpr uint32_t kFileChunkDefault = 1024;

// Default headers and the user agent.
HZN32MID ReqDefaultHeaders();
HZN32MID ReqUserAgent();
HZN32MID UaProfileUrl();

// Scheme tests (prefixes, case ignored).
int UrlIsMailtoScheme(const char* url);
int UrlIsTelScheme(const char* url);
int UrlIsWebScheme(const char* url);
int UrlIsFileScheme(HZN32MID url);
int UrlIsMessagePart(HZN32MID url);

// Rewrites: each releases its argument and returns a new handle.
HZN32MID UrlProxysToHttps(HZN32MID url);
HZN32MID UrlHttpsToProxys(HZN32MID url);
HZN32MID UrlStripQuery(HZN32MID url);
HZN32MID UrlNormalize(HZN32MID url);
HZN32MID UrlResolveHome(HZN32MID url, IProxy* proxy);
HZN32MID DownloadServerUrl();
// 1 with *result (a new handle) when the URL was rewritten.
int UrlRewriteDownload(HZN32MID url, HZN32MID* result);

// Responses held on the handset.
struct CacheRecord {
  uint32_t cacheInfo;
  uint32_t mustRevalidate;
};
// Takes one use of each handle given.
void ReqDeliverLocal(HZN32MID action, uint32_t status, HZN32MID responseUri, HZN32MID headers, HZN32MID entity,
                     HZN32MID certificate, const CacheRecord& record);
using LocalReadFn = HZN32MID (*)(const char* url, uint32_t offset, uint32_t length);
void ReqDeliverFile(HZN32MID action, const char* contentType, const char* charset, uint32_t length,
                    uint32_t cacheInfo, LocalReadFn read, int chunked);

// Body decoding.
void ReqCheckContentEncoding(HZN32MID action, HZN32MID headers);
// 0, or 2 with *error set; *chunk is replaced by the piece to go on with.
int ReqAppendBody(HZN32MID action, int end, HZN32MID* chunk, uint32_t* length, int* hasData, uint32_t* error);
uint32_t ReqDecodeChunk(HZN32MID action, HZN32MID* chunk, int end);
// Ends a decoder handle (the work record's release of `decoderMID`).
void ReqDecoderRelease(HZN32MID decoder);

// One use of a decoder over bytes outside an action: a test and fuzz entry.
// Each piece is decoded in turn; the result is 200, 12 or 23.
uint32_t ReqDecodeBytes(const char* encoding, const uint8_t* const* pieces, const uint32_t* lengths, int count,
                        HZN32MID* body);

}  // namespace reqman
