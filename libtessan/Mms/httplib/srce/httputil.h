// The MMS HTTP client's queue of waiting requests, its URL parser and its
// pattern search.
#pragma once

#include <cstdint>

// A queued POST: the handle cell, the client's copy of the URL, the host
// within it and the host[:port] length, the request-URI (the whole copy),
// the content-type name and the body length.
struct HttpPostStart {
  uint32_t* pMsgHandle;
  char* pServerURL;
  const char* host;
  uint16_t hostPortLength;
  const char* requestUri;
  char* contentTypeName;
  uint32_t pduSize;
};

struct HttpGet {
  uint32_t* pMsgHandle;
  char* pServerURL;
  const char* host;
  uint16_t hostPortLength;
  const char* requestUri;
};

inline constexpr uint32_t kHttpQueueGet = 0;
inline constexpr uint32_t kHttpQueuePost = 1;
struct HttpQueueEntry {
  HttpPostStart* post;
  HttpGet* get;
  uint32_t kind;
};

struct HttpQueueNode {
  HttpQueueEntry* entry;
  HttpQueueNode* next;
};

// The first node always exists while the queue does; empty: one node
// without entry, size 0.
struct HttpTransQueue {
  HttpQueueNode* first;
  HttpQueueNode* last;
  uint16_t size;
};

// The longest host the parser takes.
inline constexpr uint16_t kHttpMaxHost = 255;
inline constexpr uint16_t kHttpDefaultPort = 80;

int HT_TransQueInitialise(HttpTransQueue* queue);
int HT_TransQueueDestroy(HttpTransQueue* queue);
int HT_TransQueuePush(HttpQueueEntry* entry, HttpTransQueue* queue);
HttpQueueEntry* HT_TransQueuePop(HttpTransQueue* queue);
uint16_t HT_TransQueueSize(const HttpTransQueue* queue);
HttpQueueEntry* HT_TransQueueRemove(HttpTransQueue* queue, uint32_t handle);

// 1 for a URL holding "http://" with a host of at most 255 characters and a
// port of decimal digits below 65536 (80 when absent); 0 otherwise, with
// the port 0.
int _HTTP_ParseURL(const char* url, uint16_t* port, const char** hostStart, uint16_t* hostLength,
                   uint16_t* hostPortLength, const char** pathStart, uint32_t* pathLength);
// 1 when `pattern` occurs in the first `length` bytes, with the index just
// after it; 0 with index 0.
int _M4_HTTP_FindString(const char* data, uint16_t length, const char* pattern, uint16_t* next);
