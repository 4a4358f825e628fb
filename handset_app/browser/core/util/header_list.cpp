#include "handset_app/browser/core/util/header_list.h"

#include <strings.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Reads the list; every text is bounded by the handle, and a list without
// its terminators ends at the last complete header.
Headers Read(HZN32MID list) {
  Headers out;
  if (list == kNoMID) return out;
  const char* data = static_cast<const char*>(HZN32GetMIDData(list));
  size_t size = HZN32GetMIDSize(list);
  size_t at = 0;
  while (at < size && data[at] != '\0') {
    size_t nameLength = strnlen(data + at, size - at);
    if (at + nameLength >= size) break;
    size_t v = at + nameLength + 1;
    size_t valueLength = strnlen(data + v, size - v);
    if (v + valueLength >= size) break;
    out.emplace_back(std::string(data + at, nameLength), std::string(data + v, valueLength));
    at = v + valueLength + 1;
  }
  return out;
}

HZN32MID Write(HZN32MID list, const Headers& headers) {
  std::string bytes;
  for (const auto& [name, value] : headers) {
    bytes += name;
    bytes += '\0';
    bytes += value;
    bytes += '\0';
  }
  bytes += '\0';
  uint32_t size = static_cast<uint32_t>(bytes.size());
  if (list == kNoMID) {
    list = HZN32AllocMID(size, 0);
    if (list == kNoMID) return kNoMID;
  } else if (HZN32ResizeMID(list, size, 0) != 0) {
    return list;
  }
  std::memcpy(HZN32GetMIDData(list), bytes.data(), size);
  return list;
}

}  // namespace

const char* HeaderName(int id) {
  switch (id) {
    case kHeaderAccept: return "Accept";
    case kHeaderAcceptCharset: return "Accept-Charset";
    case kHeaderAcceptLanguage: return "Accept-Language";
    case kHeaderAuthorization: return "Authorization";
    case kHeaderCacheControl: return "Cache-Control";
    case kHeaderContentEncoding: return "Content-Encoding";
    case kHeaderContentLength: return "Content-Length";
    case kHeaderContentType: return "Content-Type";
    case kHeaderRange: return "Range";
    case kHeaderUserAgent: return "User-Agent";
    case kHeaderTitlebar: return "x-up-devcap-titlebar";
    case kHeaderProxyRealm: return "x-up-proxy-ba-realm";
    case kHeaderWapProfile: return "x-wap-profile";
    default: return nullptr;
  }
}

HZN32MID HeaderListNew() { return Write(kNoMID, Headers{}); }

HZN32MID HeaderListSet(HZN32MID list, const char* name, const char* value) {
  if (name == nullptr || *name == '\0') return list;
  Headers headers = Read(list);
  bool replaced = false;
  for (auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name) == 0) {
      h.second = value != nullptr ? value : "";
      replaced = true;
      break;
    }
  }
  if (!replaced) headers.emplace_back(name, value != nullptr ? value : "");
  return Write(list, headers);
}

HZN32MID HeaderListSetId(HZN32MID list, int id, const char* value) { return HeaderListSet(list, HeaderName(id), value); }

bool HeaderListGet(HZN32MID list, const char* name, std::string* value) {
  if (name == nullptr) return false;
  for (const auto& h : Read(list)) {
    if (strcasecmp(h.first.c_str(), name) == 0) {
      if (value != nullptr) *value = h.second;
      return true;
    }
  }
  return false;
}

bool HeaderListGetId(HZN32MID list, int id, std::string* value) { return HeaderListGet(list, HeaderName(id), value); }

void HeaderListRemove(HZN32MID list, const char* name) {
  if (list == kNoMID || name == nullptr) return;
  Headers headers = Read(list);
  Headers kept;
  for (auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name) != 0) kept.push_back(std::move(h));
  }
  if (kept.size() != headers.size()) Write(list, kept);
}

int HeaderListCount(HZN32MID list) { return static_cast<int>(Read(list).size()); }

void HeaderListFree(HZN32MID list) { HZN32MemDecUseCount(list); }
