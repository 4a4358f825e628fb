// Request and response header lists: one handle of name, zero, value,
// zero for each header, then a final zero. Names compare ignoring case.
// Setters may create the list and return the list to use afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"

// Header ids of the request manager and their names.
enum KitHeaderId : int {
  kHeaderAccept = 1,
  kHeaderAcceptCharset = 3,
  kHeaderAcceptLanguage = 5,
  kHeaderAuthorization = 9,
  kHeaderCacheControl = 10,
  kHeaderContentEncoding = 13,
  kHeaderContentLength = 16,
  kHeaderContentType = 21,
  kHeaderRange = 44,
  kHeaderUserAgent = 53,
  kHeaderTitlebar = 72,
  kHeaderProxyRealm = 74,
  kHeaderWapProfile = 97,
};
const char* HeaderName(int id);

HZN32MID HeaderListNew();
HZN32MID HeaderListSet(HZN32MID list, const char* name, const char* value);
HZN32MID HeaderListSetId(HZN32MID list, int id, const char* value);
// The header's value; false when the list lacks it.
bool HeaderListGet(HZN32MID list, const char* name, std::string* value);
bool HeaderListGetId(HZN32MID list, int id, std::string* value);
void HeaderListRemove(HZN32MID list, const char* name);
int HeaderListCount(HZN32MID list);
void HeaderListFree(HZN32MID list);
