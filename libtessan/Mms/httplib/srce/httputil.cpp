#include "libtessan/Mms/httplib/srce/httputil.h"

#include <cctype>
#include <cstring>

#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

HttpQueueNode* NewNode() {
  auto* node = static_cast<HttpQueueNode*>(MMS_MemMgr_Allocate(sizeof(HttpQueueNode)));
  if (node != nullptr) *node = HttpQueueNode{nullptr, nullptr};
  return node;
}

uint32_t HandleOf(const HttpQueueEntry* entry) {
  const uint32_t* cell = nullptr;
  if (entry->kind == kHttpQueuePost && entry->post != nullptr) cell = entry->post->pMsgHandle;
  if (entry->kind == kHttpQueueGet && entry->get != nullptr) cell = entry->get->pMsgHandle;
  return cell == nullptr ? 0xFFFFFFFFu : *cell;
}

}  // namespace

int HT_TransQueInitialise(HttpTransQueue* queue) {
  if (queue == nullptr) return 1;
  queue->first = NewNode();
  queue->last = queue->first;
  queue->size = 0;
  return queue->first == nullptr ? 1 : 0;
}

int HT_TransQueueDestroy(HttpTransQueue* queue) {
  if (queue == nullptr) return 0;
  while (queue->size > 0) MMS_MemMgr_Deallocate(HT_TransQueuePop(queue));
  if (queue->first != nullptr) {
    MMS_MemMgr_Deallocate(queue->first->entry);
    MMS_MemMgr_Deallocate(queue->first);
  }
  *queue = HttpTransQueue{nullptr, nullptr, 0};
  return 0;
}

int HT_TransQueuePush(HttpQueueEntry* entry, HttpTransQueue* queue) {
  if (queue == nullptr) return 2;
  if (queue->first == nullptr) return 1;
  if (gv_upv_print_flag.load() != 0) upv2_1SpvTrace(PID_MMSNET, "apQueue->length:%d", queue->size);
  if (queue->size == 0) {
    queue->first->entry = entry;
    queue->last = queue->first;
    queue->size = 1;
    return 0;
  }
  HttpQueueNode* node = NewNode();
  if (node == nullptr) return 1;
  node->entry = entry;
  queue->last->next = node;
  queue->last = node;
  ++queue->size;
  return 0;
}

HttpQueueEntry* HT_TransQueuePop(HttpTransQueue* queue) {
  if (queue == nullptr || queue->first == nullptr || queue->size == 0) return nullptr;
  HttpQueueNode* first = queue->first;
  HttpQueueEntry* entry = first->entry;
  if (first == queue->last) {
    first->entry = nullptr;
    queue->size = 0;
    return entry;
  }
  queue->first = first->next;
  MMS_MemMgr_Deallocate(first);
  --queue->size;
  return entry;
}

uint16_t HT_TransQueueSize(const HttpTransQueue* queue) { return queue == nullptr ? 0 : queue->size; }

HttpQueueEntry* HT_TransQueueRemove(HttpTransQueue* queue, uint32_t handle) {
  if (queue == nullptr || queue->first == nullptr || queue->size == 0) return nullptr;
  HttpQueueNode* previous = nullptr;
  for (HttpQueueNode* node = queue->first; node != nullptr; previous = node, node = node->next) {
    if (node->entry == nullptr || HandleOf(node->entry) != handle) continue;
    HttpQueueEntry* entry = node->entry;
    if (queue->size == 1) {
      node->entry = nullptr;
      queue->size = 0;
      return entry;
    }
    if (previous == nullptr) {
      queue->first = node->next;
    } else {
      previous->next = node->next;
    }
    if (queue->last == node) queue->last = previous;
    MMS_MemMgr_Deallocate(node);
    --queue->size;
    return entry;
  }
  return nullptr;
}

int _M4_HTTP_FindString(const char* data, uint16_t length, const char* pattern, uint16_t* next) {
  if (next != nullptr) *next = 0;
  if (data == nullptr || pattern == nullptr) return 0;
  const size_t n = std::strlen(pattern);
  if (n == 0 || n > length) return 0;
  for (size_t i = 0; i + n <= length; ++i) {
    if (std::memcmp(data + i, pattern, n) == 0) {
      if (next != nullptr) *next = static_cast<uint16_t>(i + n);
      return 1;
    }
  }
  return 0;
}

int _HTTP_ParseURL(const char* url, uint16_t* port, const char** hostStart, uint16_t* hostLength,
                   uint16_t* hostPortLength, const char** pathStart, uint32_t* pathLength) {
  if (port != nullptr) *port = 0;
  if (url == nullptr) return 0;
  const size_t total = std::strlen(url);
  uint16_t at = 0;
  if (_M4_HTTP_FindString(url, static_cast<uint16_t>(total > 0xFFFF ? 0xFFFF : total), "http://", &at) == 0) {
    return 0;
  }
  const char* host = url + at;
  size_t h = 0;
  while (host[h] != '\0' && host[h] != '/' && host[h] != ':') ++h;
  if (h > kHttpMaxHost) return 0;
  const char* p = host + h;
  uint32_t number = kHttpDefaultPort;
  if (*p == ':') {
    ++p;
    number = 0;
    int digits = 0;
    while (*p != '\0' && *p != '/') {
      if (std::isdigit(static_cast<unsigned char>(*p)) == 0) return 0;
      number = number * 10 + static_cast<uint32_t>(*p - '0');
      if (number > 0xFFFF) return 0;
      ++digits;
      ++p;
    }
    if (digits == 0) return 0;
  }
  if (port != nullptr) *port = static_cast<uint16_t>(number);
  if (hostStart != nullptr) *hostStart = host;
  if (hostLength != nullptr) *hostLength = static_cast<uint16_t>(h);
  if (hostPortLength != nullptr) *hostPortLength = static_cast<uint16_t>(p - host);
  if (pathStart != nullptr) *pathStart = p;
  if (pathLength != nullptr) *pathLength = static_cast<uint32_t>(std::strlen(p));
  return 1;
}
