#include "handset_app/browser/markup/content/content_types.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "handset_app/browser/core/base/debug_print.h"
#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/markup/charset/charset.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/content/content_types_data.h"
#include "handset_app/browser/markup/deck/deck_queries.h"

static_assert(sizeof kContentDefinitionRows / sizeof kContentDefinitionRows[0] == kContentIdLastRow + 1,
              "the registry holds rows 0 to 29");

const ContentDefinition* const ContentDefinitions = kContentDefinitionRows;

namespace {

constexpr uint16_t kEventProvisioned = 40;
constexpr uint32_t kEventProvisionedCode = 32;

const BrowserDevOps& Dev() { return browser_DevOps(); }

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// A parameter of the headers' content type, quotes removed.
bool ContentTypeParameter(HZN32MID headers, const char* name, std::string* value) {
  std::string type;
  if (!HeaderListGetId(headers, kHeaderContentType, &type)) return false;
  size_t start = type.find(';');
  while (start != std::string::npos) {
    size_t next = type.find(';', start + 1);
    std::string part = Trim(type.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
    size_t eq = part.find('=');
    if (eq != std::string::npos && strcasecmp(Trim(part.substr(0, eq)).c_str(), name) == 0) {
      std::string v = Trim(part.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      *value = v;
      return true;
    }
    start = next;
  }
  return false;
}

void Release(HZN32MID mid) {
  if (mid != kNoMID) HZN32MemDecUseCount(mid);
}

int CompileAs(HZN32MID body, HZN32MID* slot, int id) {
  *slot = body;
  if (body == kNoMID) return 0;
  if (MarkupCompileText(0, body) != 0) {
    Release(body);
    *slot = kNoMID;
    return 0;
  }
  return id;
}

std::string HandleText(HZN32MID mid) {
  if (mid == kNoMID) return std::string();
  const char* p = static_cast<const char*>(HZN32GetMIDData(mid));
  uint32_t n = HZN32GetMIDSize(mid);
  const void* nul = std::memchr(p, 0, n);
  return std::string(p, nul != nullptr ? static_cast<const char*>(nul) - p : n);
}

}  // namespace

uint8_t ContentTypeFromName(const char* name) {
  if (name == nullptr) return 0;
  int lower = 1, upper = kContentIdLastRow;
  while (lower <= upper) {
    int middle = (lower + upper) / 2;
    int c = strcasecmp(name, ContentDefinitions[middle].name);
    if (c == 0) {
      uint8_t alias = ContentDefinitions[middle].alias;
      return alias != 0 ? alias : static_cast<uint8_t>(middle);
    }
    if (c < 0)
      upper = middle - 1;
    else
      lower = middle + 1;
  }
  int plugin = Dev().DevPluginFindMimeType(name);
  if (plugin >= 0 && plugin < Dev().DevPluginGetMimeCount() && plugin + kContentIdPluginBase <= 0xFF)
    return static_cast<uint8_t>(kContentIdPluginBase + plugin);
  if (strncasecmp(name, "text/", 5) == 0) return kContentIdText;
  if (strncasecmp(name, "multipart/", 10) == 0) return kContentIdMultipartMixed;
  return 0;
}

const char* ContentTypeGetName(uint8_t id) {
  if (id <= kContentIdLastRow) return ContentDefinitions[id].name;
  int index = id - kContentIdPluginBase;
  if (index >= Dev().DevPluginGetMimeCount()) return nullptr;
  return Dev().DevPluginGetMimeType(index);
}

const char* ContentTypeGetParam(uint8_t id) { return id <= kContentIdLastRow ? ContentDefinitions[id].param : nullptr; }

uint8_t ContentTypeGetClass(uint8_t id) { return id <= kContentIdLastRow ? ContentDefinitions[id].classBits : 0; }

uint32_t ContentTypeGetFlags(uint8_t id) {
  if (id <= kContentIdLastRow) return ContentDefinitions[id].flags;
  int index = id - kContentIdPluginBase;
  if (index >= Dev().DevPluginGetMimeCount()) return 1;
  return Dev().DevPluginGetMimeFlags(index);
}

uint8_t ContentTypeGetCount() {
  return static_cast<uint8_t>(kContentIdPluginBase + static_cast<uint8_t>(Dev().DevPluginGetMimeCount()));
}

int ContentTypeNameEquals(const char* text, uint8_t id) {
  const char* name = ContentTypeGetName(id);
  return text != nullptr && name != nullptr && strcasecmp(text, name) == 0 ? 1 : 0;
}

HZN32MID ContentConvert(HZN32MID url, HZN32MID headers, HZN32MID body, uint8_t* id) {
  uint8_t t = *id;
  while (t <= kContentIdLastRow) {
    const ContentDefinition& row = ContentDefinitions[t];
    uint8_t next = t;
    if (row.converter != nullptr) {
      HZN32MID slot = body;
      next = static_cast<uint8_t>(row.converter(headers, body, &slot));
      body = slot;
      *id = next;
      if (next == 0) return kNoMID;
    }
    if (next == t) {
      if (row.handler != nullptr) {
        row.handler(url, headers, body);
        return kNoMID;
      }
      return body;
    }
    t = next;
    if (headers != kNoMID) {
      HeaderListRemove(headers, HeaderName(kHeaderContentType));
      const char* name = ContentTypeGetName(t);
      if (name != nullptr) HeaderListSetId(headers, kHeaderContentType, name);
    }
  }
  return body;
}

int ContentConvertMarkup(HZN32MID headers, HZN32MID body, HZN32MID* slot) {
  if (body == kNoMID) return 0;
  HZN32MID text = ContentConvertToNative(headers, body, 12);
  return CompileAs(text, slot, kContentIdWmlc);
}

int ContentConvertWmlc(HZN32MID, HZN32MID body, HZN32MID* slot) {
  *slot = body;
  if (body == kNoMID) return 0;
  WmlDeckReader deck;
  if (WmlDeckOpen(static_cast<const uint8_t*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body), &deck) == 0) {
    Release(body);
    *slot = kNoMID;
    return 0;
  }
  return kContentIdWmlc;
}

int ContentConvertMmcXml(HZN32MID, HZN32MID body, HZN32MID* slot) { return CompileAs(body, slot, kContentIdMmc); }

int ContentConvertConnectivityXml(HZN32MID, HZN32MID body, HZN32MID* slot) {
  return CompileAs(body, slot, kContentIdConnectivity);
}

int ContentConvertPlainText(HZN32MID headers, HZN32MID body, HZN32MID* slot) {
  *slot = kNoMID;
  if (body == kNoMID) return 0;
  HZN32MID text = ContentConvertToNative(headers, body, kContentIdText);
  std::string tmpl;
  HZN32MID resource = DevResourceToMID(kPlainTextTemplateResource);
  if (resource != kNoMID) {
    tmpl.assign(static_cast<const char*>(HZN32GetMIDData(resource)), HZN32GetMIDSize(resource));
    Release(resource);
  } else {
    tmpl.assign(reinterpret_cast<const char*>(kPlainTextTemplate), sizeof kPlainTextTemplate);
  }
  // The text takes the place of the first 82 byte and the byte after it.
  size_t p = tmpl.find('\x82');
  uint32_t length = text != kNoMID ? HZN32GetMIDSize(text) : 0;
  const char* bytes = text != kNoMID ? static_cast<const char*>(HZN32GetMIDData(text)) : "";
  if (p == std::string::npos || p + 1 >= tmpl.size() || std::memchr(bytes, 0, length) != nullptr) {
    Release(text);
    return 0;
  }
  uint32_t size = static_cast<uint32_t>(tmpl.size()) + length + 1;
  HZN32MID out = HZN32AllocMID(size, 1);
  if (out == kNoMID) {
    Release(text);
    return 0;
  }
  uint8_t* o = static_cast<uint8_t*>(HZN32GetMIDData(out));
  std::memcpy(o, tmpl.data(), p);
  o += p;
  *o++ = 0x03;
  std::memcpy(o, HZN32GetMIDData(text), length);
  o += length;
  *o++ = 0x00;
  *o++ = 0x01;
  std::memcpy(o, tmpl.data() + p + 2, tmpl.size() - p - 2);
  Release(text);
  *slot = out;
  return kContentIdWmlc;
}

void ContentHandleConnectivity(HZN32MID url, HZN32MID headers, HZN32MID body) {
  ProvisioningDocumentReceived(url, headers, body, nullptr);
  Release(body);
}

bool ProvisioningAddressUnderBoot(const char* url, const char* boot) {
  size_t n = std::strlen(boot);
  if (n == 0 || std::strncmp(url, boot, n) != 0) return false;
  char after = url[n];
  return boot[n - 1] == '/' || after == '\0' || after == '/' || after == '?' || after == '#';
}

int ProvisioningDocumentReceived(HZN32MID url, HZN32MID headers, HZN32MID body, const char* pin) {
  if (url != kNoMID) {
    HZN32MID bootMid = StoreKeyGet(kNoMID, "browser:boot.url");
    std::string boot = HandleText(bootMid);
    Release(bootMid);
    if (!boot.empty()) {
      if (!ProvisioningAddressUnderBoot(HandleText(url).c_str(), boot.c_str())) return 0;
      if (browser_Neighbours().ProvApplyDocument(body) == 0) browser_Neighbours().EventPost(kEventProvisioned, kEventProvisionedCode);
      return 0;
    }
  }
  std::string value;
  if (ContentTypeParameter(headers, "mac", &value)) {
    HZN32MID mid = MemNewStringMID(value.c_str());
    StoreKeySet(kNoMID, mid, "wapprov:mac");
    Release(mid);
  }
  if (ContentTypeParameter(headers, "sec", &value)) {
    const char* digit = nullptr;
    char first = value.empty() ? '\0' : value[0];
    if (value == "USERPINMAC" || first == '3')
      digit = "3";
    else if (value == "USERNETWPIN" || first == '2')
      digit = "2";
    else if (value == "USERPIN" || first == '1')
      digit = "1";
    else if (value == "NETWPIN" || first == '0')
      digit = "0";
    if (digit != nullptr) {
      HZN32MID mid = MemNewStringMID(digit);
      StoreKeySet(kNoMID, mid, "wapprov:sec");
      Release(mid);
    }
  }
  return browser_Neighbours().ProvDocumentArrived(body, pin);
}

void ContentRegistryInstall() {
  BrowserNeighbours n = browser_Neighbours();
  n.ContentTypeGetCount = [] { return ContentTypeGetCount(); };
  n.ContentTypeGetName = [](int id) { return ContentTypeGetName(static_cast<uint8_t>(id)); };
  n.ContentTypeGetFlags = [](int id) { return ContentTypeGetFlags(static_cast<uint8_t>(id)); };
  n.CharsetNameFromMIB = CharsetNameFromMIB;
  browser_InstallNeighbours(n);
  BrowserDebugPrintf("content registry: %d types, converters and the markup compiler in place", ContentTypeGetCount());
}

namespace {

// The reload action of ActionPerform.
constexpr int kActionReload = 24;
// The content flag of documents read as text.
constexpr uint32_t kContentFlagText = 0x0002;

}  // namespace

void PageCharsetOverride(uint16_t mib) {
  HZN32MID iMID = BrowserGetCurrentInteraction();
  if (iMID == kNoMID) return;
  uint8_t id = WI(iMID)->activation.currentDoc.type;
  if ((ContentTypeGetFlags(id) & kContentFlagText) == 0) return;
  if (id != kContentIdHtml && id != kContentIdXhtml && id != kContentIdWapXhtml && id != kContentIdWml &&
      id != kContentIdText)
    return;
  WI(iMID)->activation.currentDoc.charset = mib;
  browser_Neighbours().ActionPerform(iMID, kActionReload, kNoMID, kNoMID, 0);
  WI(iMID)->state = static_cast<uint8_t>(WI(iMID)->state & ~kStateRefreshed);
}
