// Management documents: loading, method parsing, the run loop, the abort
// rules, execution and the fetch of referenced values.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/net/devmgmt/mmc.h"
#include "handset_app/browser/net/devmgmt/mmc_tables.h"
#include "platform/browserkit/utf8.h"

MMCContextRecord MMCContext;

namespace {

constexpr uint8_t kTagMmc = 0x05, kTagMethod = 0x06;
constexpr uint8_t kAttrValue = 0x0B, kAttrValueTrue = 0x0C, kAttrValueFalse = 0x0D,
                  kAttrOffset = 0x13, kAttrSize = 0x14, kAttrObject = 0x1A, kAttrId = 0x1D, kAttrStatusUri = 0x1E;
constexpr uint8_t kAttr2RetryHeader = 0x70, kAttr2RetryValue = 0x71, kAttr2MmcId = 0x72;

struct PublicIdRow {
  uint32_t id;
  const char* text;
};
constexpr PublicIdRow kPublicIds[] = {{0x1106, "-//RIRER.IDE//DTD MMC 1.0//EN"},
                                      {0x110C, "-//RIRER.IDE//DTD MMC 1.1//EN"},
                                      {0x110E, "-//RIRER.IDE//DTD MMC 2.0//EN"}};

uint32_t KnownPublicId(const WbxmlReader& reader) {
  uint32_t length = 0;
  const uint8_t* text = reader.PublicIdText(&length);
  for (const PublicIdRow& row : kPublicIds) {
    if (!text && reader.PublicId() == row.id) return row.id;
    if (text && length == std::strlen(row.text) && std::memcmp(text, row.text, length) == 0) return row.id;
  }
  return 0;
}

// An attribute's name and value: the start token's text split at '=', or
// the literal name, then the value parts appended to the prefix.
struct AttrText {
  std::string name;
  std::string value;
};

AttrText ReadAttribute(const WbxmlReader& reader, const WbxmlAttribute* attribute) {
  AttrText out;
  if (attribute->token == 0) {
    out.name.assign(reinterpret_cast<const char*>(attribute->name), attribute->nameLength);
  } else if (const char* text = MmcAttrText(attribute->page, attribute->token)) {
    const char* eq = std::strchr(text, '=');
    out.name.assign(text, eq ? static_cast<size_t>(eq - text) : std::strlen(text));
    if (eq) out.value.assign(eq + 1);
  }
  for (uint32_t i = 0; i < attribute->partCount; ++i) {
    const WbxmlPart* part = reader.AttributePart(attribute, i);
    if (!part) break;
    switch (part->kind) {
      case WbxmlPartKind::kString:
      case WbxmlPartKind::kOpaque:
        out.value.append(reinterpret_cast<const char*>(part->data), part->length);
        break;
      case WbxmlPartKind::kEntity:
        browserkit::AppendUtf8(&out.value, part->value);
        break;
      case WbxmlPartKind::kValueToken:
        if (const char* text = MmcAttrText(part->page, part->token)) out.value.append(text);
        break;
      default:
        break;
    }
  }
  return out;
}

std::string WithNul(const std::string& text) { return std::string(text.c_str(), std::strlen(text.c_str()) + 1); }

// Parses a method element; 1 when it is valid.
int ParseMethod(WbxmlPos pos, MMCElement* element) {
  const WbxmlReader& reader = MMCContext.reader;
  const WbxmlElement* e = reader.Element(pos);
  for (uint32_t i = 0; i < e->attributeCount; ++i) {
    const WbxmlAttribute* a = reader.Attribute(pos, i);
    AttrText t = ReadAttribute(reader, a);
    const bool page0 = a->token != 0 && a->page == 0;
    const bool page2 = a->token != 0 && a->page == 2;
    if (page0 && a->token == kAttrId) {
      element->id = WithNul(t.value);
    } else if (t.name == "name") {
      static constexpr const char* kNames[] = {"read", "write", "commit", "disconnect", "open", "retry"};
      element->method = kMMCMethodNone;
      for (uint8_t m = 0; m < 6; ++m)
        if (std::strncmp(t.value.c_str(), kNames[m], 16) == 0 && t.value.size() == std::strlen(kNames[m]))
          element->method = static_cast<uint8_t>(m + 1);
      if (element->method == kMMCMethodRead) element->flags |= kMMCFlagReport;
    } else if (t.name == "object") {
      element->object = WithNul(t.value);
      if (a->token != 0 && !(a->page == 0 && a->token == kAttrObject))
        element->attributeRef = (static_cast<uint32_t>(a->page & 7) << 24) | (static_cast<uint32_t>(a->token) << 16);
    } else if (page2 && a->token == kAttr2RetryHeader) {
      element->retryheader = WithNul(t.value);
    } else if (page2 && a->token == kAttr2RetryValue) {
      element->retryvalue = WithNul(t.value);
    } else if (page0 && a->token == kAttrValue) {
      if (!t.value.empty()) element->value = WithNul(t.value);
    } else if (page0 && (a->token == kAttrValueTrue || a->token == kAttrValueFalse)) {
      element->value = WithNul(a->token == kAttrValueTrue ? "true" : "false");
    } else if (t.name == "valueref") {
      element->valueref = WithNul(t.value);
    } else if (page0 && a->token == kAttrOffset) {
      element->offset = static_cast<uint32_t>(std::strtoul(t.value.c_str(), nullptr, 10));
    } else if (page0 && a->token == kAttrSize) {
      element->size = static_cast<uint32_t>(std::strtoul(t.value.c_str(), nullptr, 10));
      element->flags |= kMMCFlagSize;
    } else if (t.name == "reportstatus") {
      if (t.value == "true") element->flags |= kMMCFlagReport;
    } else {
      return 0;
    }
  }
  if (!element->id) return 0;
  if ((element->method == kMMCMethodRead || element->method == kMMCMethodWrite) && !element->object) return 0;
  if ((element->retryheader || element->retryvalue) && element->method != kMMCMethodRetry) return 0;
  return 1;
}

bool DocumentRuns() { return MMCContext.document != nullptr && MMCContext.statusPost == 0; }

// Management documents never read back secrets.
bool IsSecretObject(const std::string& object) {
  const char* name = object.c_str();
  size_t n = std::strlen(name);
  static constexpr const char* kEnds[] = {"pin", "password", "-pw", "secret"};
  for (const char* end : kEnds) {
    size_t k = std::strlen(end);
    if (n >= k && strcasecmp(name + n - k, end) == 0) return true;
  }
  return false;
}

bool IsPhoneObject(const MMCElement& e) { return e.object && e.object->rfind("phone:", 0) == 0; }

void RunContinuation() {
  if (MMCContext.asyncStarted) return;
  if (MMCContext.continuation) MMCContext.continuation();
}

bool HttpToken(const char* text) {
  if (!*text) return false;
  for (const char* p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) <= 0x20 || static_cast<unsigned char>(*p) >= 0x7F ||
        std::strchr("()<>@,;:\\\"/[]?={}", *p))
      return false;
  return true;
}

// A retry header the server may add: a token name, a value without line
// breaks, and none of the headers that carry identity or routing.
bool RetryHeaderAllowed(const MMCElement& e) {
  const char* name = e.retryheader->c_str();
  if (!HttpToken(name)) return false;
  if (e.retryvalue->size() != std::strlen(e.retryvalue->c_str()) + 1) return false;
  if (std::strpbrk(e.retryvalue->c_str(), "\r\n")) return false;
  static constexpr const char* kRefused[] = {"Host", "Authorization", "Proxy-Authorization", "Cookie"};
  for (const char* refused : kRefused)
    if (strcasecmp(name, refused) == 0) return false;
  return true;
}

int16_t FetchValueRef(MMCElement* e) {
  const char* ref = e->valueref->c_str();
  const char* colon = std::strchr(ref, ':');
  if (!colon || colon == ref) return kStsMMCInvalidValueRef;
  for (const char* p = ref; p < colon; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && !std::strchr("+-.", *p)) return kStsMMCInvalidValueRef;
  MmcRequest request;
  request.url = ref;
  request.proxy = MMCContext.proxy;
  if (colon - ref == 3 && std::memcmp(ref, "cid", 3) == 0) {
    request.kind = MmcRequest::kPart;
    request.multipart = MMCContext.documentMultipart;
  } else {
    if (std::strncmp(colon, "://", 3) != 0 || !colon[3]) return kStsMMCInvalidValueRef;
    request.kind = MmcRequest::kFetch;
    request.cacheFlags = 0x10;
  }
  uint32_t action = gMmcNeighbours.RequestSubmit(request);
  if (!action) return kStsMMCDownLoadFailed;
  MMCContext.fetchAction = action;
  MMCContext.fetchStart = 0;
  MMCContext.asyncStarted = 1;
  MMCContext.awaitingData = 1;
  return -1;
}

}  // namespace

void MMCElementClear(MMCElement* element) { *element = MMCElement{}; }

void MMCDocumentRelease() {
  MMCContextRecord& c = MMCContext;
  c.replyQueue.clear();
  c.statusUri.reset();
  MMCElementClear(&c.current);
  c.document.reset();
  c.reader = WbxmlReader{};
  c.cursor = 0;
  c.documentMultipart.reset();
  c.errorSeen = 0;
  c.documentMmcId.reset();
  c.publicId = 0;
}

int MMCLoadDocument(const MmcDocument& document, MmcMultipart multipart) {
  MMCContextRecord& c = MMCContext;
  if (!(document.docFlags & kMmcDocTrusted) || !document.entity) return 0;
  c.replyQueue.clear();
  c.documentMultipart = std::move(multipart);
  c.document = document.entity;
  c.documentContentType = ContentTypeFromName(document.originalType.c_str());
  const std::vector<uint8_t>& bytes = *c.document;
  bool ok = !bytes.empty() && bytes.back() == 0x01 && c.reader.Open(bytes.data(), bytes.size()) == WbxmlStatus::kOk;
  if (ok) ok = c.reader.Version() <= 0x03 && (c.publicId = KnownPublicId(c.reader)) != 0;
  if (ok) ok = c.reader.TagIs(c.reader.Root(), 0, kTagMmc) == 1;
  if (!ok) {
    MMCDocumentRelease();
    return 0;
  }
  const WbxmlElement* root = c.reader.Element(c.reader.Root());
  for (uint32_t i = 0; i < root->attributeCount; ++i) {
    const WbxmlAttribute* a = c.reader.Attribute(root->pos, i);
    AttrText t = ReadAttribute(c.reader, a);
    if (a->token == kAttrStatusUri && a->page == 0 && !t.value.empty()) c.statusUri = t.value;
    if (a->token == kAttr2MmcId && a->page == 2) c.documentMmcId = t.value;
  }
  c.cursor = 0;
  return 1;
}

int MMCNextElement() {
  MMCContextRecord& c = MMCContext;
  if (c.cursor) {
    if (c.current.flags & kMMCFlagReport) c.replyQueue.push_back(std::move(c.current));
    MMCElementClear(&c.current);
  }
  WbxmlPos pos = c.cursor ? c.reader.NextSibling(c.cursor) : c.reader.FirstChild(c.reader.Root());
  for (; pos != kWbxmlNoElement; pos = c.reader.NextSibling(pos)) {
    if (!c.reader.TagIs(pos, 0, kTagMethod)) continue;
    MMCElementClear(&c.current);
    if (ParseMethod(pos, &c.current)) {
      c.cursor = pos;
      return 1;
    }
  }
  MMCElementClear(&c.current);
  c.cursor = 0;
  return 0;
}

int MMCAbortDocument(int16_t status) {
  MMCContextRecord& c = MMCContext;
  if (!DocumentRuns()) return status;
  c.awaitingData = 0;
  if (c.cursor) {
    c.current.status = status;
    c.current.flags |= kMMCFlagReport;
  }
  while (MMCNextElement()) {
    c.current.status = kStsMMCAbort;
    c.current.flags |= kMMCFlagReport;
  }
  return static_cast<int>(MMCFinishDocument());
}

int16_t MMCWriteElement(MMCElement* e) {
  if (!e->value && e->valueref) return FetchValueRef(e);
  uint32_t valueSize = e->value ? static_cast<uint32_t>(e->value->size()) : 0;
  if (!(e->flags & kMMCFlagSize) || valueSize < e->size) e->size = valueSize;
  return gMmcNeighbours.ElementAccess(e, 1);
}

int MMCExecuteElement() {
  MMCContextRecord& c = MMCContext;
  MMCElement& e = c.current;
  c.asyncStarted = 0;
  int16_t status = 0;
  switch (e.method) {
    case kMMCMethodRead:
      status = IsSecretObject(*e.object) ? kStsMMCWriteOnly : gMmcNeighbours.ElementAccess(&e, 0);
      break;
    case kMMCMethodWrite:
      if (!c.sessionOpen) MMCSessionBegin();
      c.objectsDirty = 1;
      status = MMCWriteElement(&e);
      break;
    case kMMCMethodCommit:
      if (!c.sessionOpen) {
        status = kStsMMCNoSession;
      } else {
        status = gMmcNeighbours.ObjectsCommit();
        c.objectsDirty = 0;
      }
      break;
    case kMMCMethodDisconnect:
      status = MMCSessionEnd();
      break;
    case kMMCMethodOpen:
      if (c.sessionId || c.sessionOpen) {
        status = kStsMMCAlreadyOpen;
      } else {
        MMCSessionBegin();
        c.sessionId = MMCNewSessionId();
      }
      break;
    case kMMCMethodRetry:
      if (!c.pendingRequest) {
        status = kStsMMCRetryInvalid;
      } else if (e.retryheader && e.retryvalue && !RetryHeaderAllowed(e)) {
        status = kStsMMCBadValue;
      } else {
        uint32_t request = c.pendingRequest;
        c.pendingRequest = 0;
        const bool header = e.retryheader && e.retryvalue;
        gMmcNeighbours.ActionRetry(request, header ? e.retryheader->c_str() : nullptr,
                                   header ? e.retryvalue->c_str() : nullptr);
      }
      MMCSessionEnd();
      break;
    default:
      status = kStsMMCUnknownMethod;
      break;
  }
  // A write waiting for its value keeps status 0 until the fetch ends.
  e.status = c.asyncStarted && status == -1 ? 0 : status;
  int async = c.asyncStarted;
  c.asyncStarted = 0;
  return async;
}

int MMCRun() {
  MMCContextRecord& c = MMCContext;
  if (!DocumentRuns()) return 0;
  for (;;) {
    MMCElement& e = c.current;
    if (c.cursor) {
      if ((e.method == kMMCMethodRead || e.method == kMMCMethodWrite) && e.status != 0 &&
          e.status != kStsMMCUnknownMethod && e.status != kStsMMCKnownEmpty)
        c.errorSeen = 1;
      if (c.errorSeen && (e.method == kMMCMethodRead || e.method == kMMCMethodWrite)) e.flags |= kMMCFlagReport;
      if (e.status != 0 && (e.flags & kMMCFlagReport) && e.status != kStsMMCUnknownMethod &&
          e.status != kStsMMCKnownEmpty && e.status != kStsMMCBadObject && e.status != kStsMMCUnknownObject) {
        MMCAbortDocument(e.status);
        return 0;
      }
    }
    if (!c.suspended && !MMCNextElement()) {
      MMCFinishDocument();
      return 0;
    }
    c.suspended = 0;
    if (MMCExecuteElement() || c.suspended) return 1;
    if (!DocumentRuns()) return 0;
  }
}

int MMCFetchHeaders(uint32_t action, int httpStatus, const char* contentType) {
  MMCContextRecord& c = MMCContext;
  if (!DocumentRuns() || action != c.fetchAction) return 0;
  if (httpStatus != 200) {
    c.current.status = kStsMMCDownLoadFailed;
    return 0;
  }
  if (contentType) c.current.headers = WithNul(contentType);
  c.fetchStart = c.current.offset;
  return 1;
}

int MMCFetchData(uint32_t action, const uint8_t* chunk, size_t length) {
  MMCContextRecord& c = MMCContext;
  if (!DocumentRuns() || action != c.fetchAction) return 0;
  MMCElement& e = c.current;
  if (IsPhoneObject(e)) {
    e.value = std::string(reinterpret_cast<const char*>(chunk), length);
    e.size = static_cast<uint32_t>(length);
    e.status = gMmcNeighbours.ElementAccess(&e, 1);
    e.value.reset();
    if (e.status == 0) {
      e.offset += static_cast<uint32_t>(length);
      return 1;
    }
    e.offset = c.fetchStart;
  } else {
    uint64_t total = (e.value ? e.value->size() : 0) + static_cast<uint64_t>(length);
    if (!gMmcNeighbours.DocMemWouldExceed(total)) {
      if (!e.value) e.value.emplace();
      e.value->append(reinterpret_cast<const char*>(chunk), length);
      return 1;
    }
    e.value.reset();
    e.status = kStsMMCBadData;
  }
  c.awaitingData = 0;
  c.fetchAction = 0;
  RunContinuation();
  return 0;
}

void MMCFetchEnd(uint32_t action) {
  MMCContextRecord& c = MMCContext;
  if (!DocumentRuns() || action != c.fetchAction) {
    gMmcNeighbours.ActionRelease(action);
    return;
  }
  MMCElement& e = c.current;
  c.awaitingData = 0;
  c.fetchAction = 0;
  if (IsPhoneObject(e)) {
    e.offset = c.fetchStart;
  } else if (e.status == 0) {
    if (!e.value) e.value.emplace();
    if (e.headers && e.headers->rfind("text/", 0) == 0 && (e.value->empty() || e.value->back() != '\0'))
      e.value->push_back('\0');
    e.status = gMmcNeighbours.ElementAccess(&e, 1);
    e.size = static_cast<uint32_t>(e.value->size());
    e.flags |= kMMCFlagSize;
  }
  gMmcNeighbours.ActionRelease(action);
  RunContinuation();
}

void MMCFetchFeedback(uint32_t action, int ok) {
  if (!DocumentRuns() || action != MMCContext.fetchAction) return;
  if (!ok && MMCContext.current.status == 0) MMCContext.current.status = kStsMMCDownLoadFailed;
}

void MMCPartFetched(uint32_t action, int status, const MmcPart* part) {
  MMCContextRecord& c = MMCContext;
  if (!DocumentRuns() || action != c.fetchAction) return;
  MMCElement& e = c.current;
  if (status == 200 && part) {
    e.headers = WithNul(part->contentType);
    e.value = part->body;
    if (part->contentType.rfind("text/", 0) == 0 && (e.value->empty() || e.value->back() != '\0'))
      e.value->push_back('\0');
    e.status = 0;
  } else {
    e.status = -1;
  }
  c.asyncStarted = 0;
  c.awaitingData = 0;
  c.fetchAction = 0;
  if (e.status != -1) e.status = MMCWriteElement(&e);
  RunContinuation();
}
