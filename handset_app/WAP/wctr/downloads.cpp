#include "handset_app/WAP/wctr/downloads.h"

#include <cstring>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint16_t kFailBytes = 12;
constexpr size_t kFailCauseAt = 8;
// The largest buffer a download may ask: above it the pool cannot hold it
// (cause 106); below, a refusal means the pool is busy now (107).
constexpr uint32_t kPoolLargestBuffer = kWctrDownloadMax + 1;

std::unique_ptr<DownStructure> plugin_buf[kWctrPluginBuffers];
bool in_progress = false;

void ReleaseBlock(uint8_t* block) { RtkReleaseMemory(block); }

}  // namespace

DownStructure* wctr_DownloadOf(int handle) {
  if (handle < 1 || handle > kWctrPluginBuffers) return nullptr;
  return plugin_buf[handle - 1].get();
}

int wctr_DownloadCreate(DownStructure&& structure) {
  for (int i = 0; i < kWctrPluginBuffers; ++i) {
    if (plugin_buf[i]) continue;
    plugin_buf[i] = std::make_unique<DownStructure>(std::move(structure));
    in_progress = true;
    return i + 1;
  }
  return 0;
}

void wctr_DownloadRelease(int handle) {
  if (handle < 1 || handle > kWctrPluginBuffers) return;
  plugin_buf[handle - 1].reset();
}

bool wctr_DownloadInProgress() { return in_progress; }
void wctr_SetDownloadInProgress(bool on) { in_progress = on; }

WctrDownloadData wctr_DownloadBuffer(uint32_t total, uint8_t* cause) {
  *cause = 0;
  const uint32_t size = total + 1;
  void* block = size <= kWctrDownloadSmallBlock ? RtkGetMemory(static_cast<uint16_t>(size)) : RtkGetDynMemory(size);
  if (block == nullptr) {
    *cause = size > kPoolLargestBuffer ? kWctrFailTooLarge : kWctrFailNoMemory;
    return nullptr;
  }
  std::memset(block, 0, size);
  return WctrDownloadData(static_cast<uint8_t*>(block), ReleaseBlock);
}

void wctr_SendDownloadFail(uint8_t cause) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(kFailBytes));
  if (m == nullptr) return;
  std::memset(m + sizeof(RtkMessage), 0, kFailBytes - sizeof(RtkMessage));
  m[kFailCauseAt] = cause;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_WCTR), RtkAddress(0, PID_MMI), MAPI_WCTR_DOWNLOAD_FAIL_IND, m);
}

int wctr_DownloadAppend(int handle, const void* data, int32_t length) {
  DownStructure* d = wctr_DownloadOf(handle);
  if (d == nullptr) return 0;
  if (length < 0 || (length > 0 && data == nullptr) ||
      static_cast<uint64_t>(d->received) + static_cast<uint64_t>(length) > d->total) {
    wctr_DownloadRelease(handle);
    upv2_1SpvTrace(PID_WCTR, "Missmatching DevPluginData total size");
    wctr_SendDownloadFail(kWctrFailContent);
    return 0;
  }
  if (length > 0) std::memcpy(d->data.get() + d->received, data, static_cast<size_t>(length));
  d->received += static_cast<uint32_t>(length);
  return 1;
}

int wctr_DownloadFinish(int handle) {
  DownStructure* d = wctr_DownloadOf(handle);
  if (d == nullptr) return 0;
  if (d->received != d->total) {
    upv2_1SpvTrace(PID_WCTR, "DevPluginDataEnd:Plugin_buf[%d]->DLTotalLen[%d] != Plugin_buf[%d]->DLOffse[%d]", handle - 1,
                   static_cast<int>(d->total), handle - 1, static_cast<int>(d->received));
    wctr_DownloadRelease(handle);
    in_progress = false;
    wctr_SendDownloadFail(kWctrFailContent);
    return 0;
  }
  if (!d->data) {
    uint8_t cause = 0;
    d->data = wctr_DownloadBuffer(0, &cause);
    if (!d->data) {
      wctr_DownloadRelease(handle);
      in_progress = false;
      wctr_SendDownloadFail(cause);
      return 0;
    }
  }
  d->data.get()[d->total] = 0;
  return 1;
}

std::string wctr_ContentTypeOf(const char* headers) {
  if (headers == nullptr) return {};
  const char* at = std::strstr(headers, "Content-Type");
  if (at == nullptr) {
    upv2_1SpvTrace(PID_WCTR, "NO Content-Type in header!!");
    return {};
  }
  const char* colon = std::strchr(at, ':');
  if (colon == nullptr) {
    upv2_1SpvTrace(PID_WCTR, "get_mimeType : cannot find starting point of mimetype!!");
    return {};
  }
  const char* start = colon + 1;
  while (*start == ' ') ++start;
  size_t n = std::strcspn(start, "; \r\n");
  if (n > kWctrMimeTypeChars) n = kWctrMimeTypeChars;
  std::string type(start, n);
  upv2_1SpvTrace(PID_WCTR, "starting = %d, ending = %d, length = %d contentType = %s", static_cast<int>(start - headers),
                 static_cast<int>(start - headers + n), static_cast<int>(n), type.c_str());
  return type;
}

int wctr_DevHTTPResponseStart(int, int, const char*, const char* headers) {
  wctr_ContentTypeOf(headers);
  upv2_1SpvTrace(PID_WCTR, "DevHTTPResponseStart No Handle RETURN kFalse ");
  wctr_SendDownloadFail(kWctrFailContent);
  return 0;
}

int32_t wctr_DevHTTPResponseData(int response, const void*, int32_t) {
  upv2_1SpvTrace(PID_WCTR, "DevHTTPResponseData couldn't find handle[%d] ", response);
  return 0;
}

void wctr_DevHTTPResponseEnd(int response, int, int) {
  upv2_1SpvTrace(PID_WCTR, "DevHTTPResponseEnd couldn't find handle[%d] ", response);
}

void wctr_ResetDownloads() {
  for (auto& p : plugin_buf) p.reset();
  in_progress = false;
}
