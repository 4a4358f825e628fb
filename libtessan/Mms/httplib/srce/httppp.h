// Request forming of the MMS HTTP client: the head of a POST and the whole
// GET request, each in one buffer of the exact size, lines ending CR LF.
#pragma once

#include <cstdint>

#include "libtessan/Mms/httplib/srce/httputil.h"

struct MSafeString;

struct HttpRequestBuffer {
  void (*release)(HttpRequestBuffer* buffer);
  uint32_t length;  // without the NUL that ends the text
  uint8_t* bytes;
};

// The token line is written only with `withToken` set (the request goes to
// the set MMS server or through the proxy).
int HTTP_FormPOSTRequest(const HttpPostStart* request, HttpRequestBuffer** out, const MSafeString* uaprof,
                         int withToken);
int HTTP_FormGETRequest(HttpRequestBuffer** out, const MSafeString* uaprof, const HttpGet* request, int withToken);

HttpRequestBuffer* httpNewRequestBuffer(uint16_t size);
void httpFreeRequestBuffer(HttpRequestBuffer* buffer);
// The decimal digits of value, without leading zeros; 0 gives none.
uint16_t httpFormatDecimal(char* out, uint32_t value);
