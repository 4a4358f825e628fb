// Push content: dispatch by content type, the trust test, the cache
// handler, the multipart splitter and the cache-operation documents.
// Messages are header lists; every entry here takes over the message, the
// body and the source descriptor and releases them on every path.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"

inline constexpr int32_t kModulePushContent = 52004;

struct PushToken {
  const char* name;
  uint8_t token;
  uint8_t page;
};
extern const PushToken coTags_mapping0[];
extern const PushToken coAttrs_mapping0[];
extern const int coTags_mapping0_count;
extern const int coAttrs_mapping0_count;

// 1 when the message was not processed, 0 when its handler took it.
int PushDispatchContent(HZN32MID message, HZN32MID body, HZN32MID source);
// Nonzero for a trusted push: its gateway authenticated in this session,
// and its headers say so.
int PushIsTrusted(HZN32MID message);
// Whether the push being handled came over a session whose gateway
// authenticated (set by the listener around its dispatch).
void PushSetGatewayAuthenticated(int authenticated);
int PushGatewayAuthenticated();

int PushCacheContent(HZN32MID message, HZN32MID body, HZN32MID source);
int PushSplitMultipart(HZN32MID message, HZN32MID body, HZN32MID source);
int CacheOpProcessText(HZN32MID message, HZN32MID body, HZN32MID source);
int CacheOpProcessWbxml(HZN32MID message, HZN32MID body, HZN32MID source);
// The handlers as the content table's rows call them (the headers stay
// the caller's, no source).
int PushCacheContentRow(HZN32MID headers, HZN32MID body, const uint8_t* origin);
int PushMultipartRow(HZN32MID headers, HZN32MID body, const uint8_t* origin);
int CacheOpRow(HZN32MID headers, HZN32MID body, const uint8_t* origin);

// The absolute form of a URL found in a pushed document (a new text
// handle), or kNoMID; the URL's use passes in.
HZN32MID PushResolveUrl(HZN32MID message, HZN32MID url);

// Whether a list separated by commas, blanks or semicolons holds `token`
// (any case).
bool PushListHasToken(const std::string& list, const char* token);
