/*
 * Pushed content is routed by its Content-Type: PushDispatchContent asks the neighbour table for a
 * row and runs it, and the handlers here store a page in the cache, split a multipart or
 * invalidate cached addresses. A split multipart sends its pieces back through
 * PushDispatchContent, with trust headers taken from the outer message and freshness and address
 * filled in where a piece lacks them. The body's use passes down into the handler, while the
 * message and source stay with the function that called it. Trust rests on one process-wide flag,
 * so PushSetGatewayAuthenticated must run before the push is dispatched.
 */
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/push/push_content.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/kit_time.h"
#include "handset_app/browser/push/push_sms.h"
#include "handset_app/browser/push/push_tables.h"
#include "platform/browserkit/url_resolve.h"
#include "platform/browserkit/wbxml_reader.h"
#include "platform/msgcodecs/text_multipart.h"
#include "platform/msgcodecs/wsp_multipart.h"

// The positions carry meaning: CacheOpWbxml expects entry 0 to be the root, entry 1 a target
// invalidated with flag 0 and entry 2 a target invalidated with flag 1.
const PushToken coTags_mapping0[] = {
    {push_tables::kCoTags[0].name, push_tables::kCoTags[0].token, 0},
    {push_tables::kCoTags[1].name, push_tables::kCoTags[1].token, 0},
    {push_tables::kCoTags[2].name, push_tables::kCoTags[2].token, 0},
};
const int coTags_mapping0_count = push_tables::kCoTagsCount;

// The three rows above are written out by hand, so a changed tag count must stop the build here.
static_assert(push_tables::kCoTagsCount == 3, "three cache-operation tags");
// The table is sized by the count but filled by hand; a larger count would leave zeroed rows with
// a null name, which CoUri could then compare.
const PushToken coAttrs_mapping0[push_tables::kCoAttrsCount] = {
    {push_tables::kCoAttrs[0].name, push_tables::kCoAttrs[0].token, 0},
    {push_tables::kCoAttrs[1].name, push_tables::kCoAttrs[1].token, 0},
    {push_tables::kCoAttrs[2].name, push_tables::kCoAttrs[2].token, 0},
    {push_tables::kCoAttrs[3].name, push_tables::kCoAttrs[3].token, 0},
    {push_tables::kCoAttrs[4].name, push_tables::kCoAttrs[4].token, 0},
    {push_tables::kCoAttrs[5].name, push_tables::kCoAttrs[5].token, 0},
    {push_tables::kCoAttrs[6].name, push_tables::kCoAttrs[6].token, 0},
    {push_tables::kCoAttrs[7].name, push_tables::kCoAttrs[7].token, 0},
    {push_tables::kCoAttrs[8].name, push_tables::kCoAttrs[8].token, 0},
};
const int coAttrs_mapping0_count = push_tables::kCoAttrsCount;

namespace {

// Starts at 0, so PushIsTrusted refuses all pushes until the flag has been set.
int gGatewayAuthenticated = 0;
constexpr uint32_t kCoPublicId = 0x07;

// The cast to unsigned char is needed because tolower is undefined for negative char values, which
// bytes above 0x7F can be.
bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool StartsNoCase(const std::string& a, const char* prefix) {
  size_t n = std::strlen(prefix);
  return a.size() >= n && EqualNoCase(a.substr(0, n), prefix);
}

// A missing list, a missing header and an empty value all come back as an empty string; use Has
// where the difference matters.
std::string Get(HZN32MID list, const char* name) {
  std::string v;
  if (list == kNoMID || !HeaderListGet(list, name, &v)) v.clear();
  return v;
}
bool Has(HZN32MID list, const char* name) {
  std::string v;
  return list != kNoMID && HeaderListGet(list, name, &v);
}

// Without a ';' find gives npos and the whole string is kept. "text/html ; charset=utf-8" gives
// "text/html". Param also uses this to trim names and values.
std::string BaseType(const std::string& full) {
  std::string t = full.substr(0, full.find(';'));
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
  return t;
}

// Steps from one ';' to the next and compares trimmed names in any case. For "text/html;
// Charset=utf-8" and "charset" the result is "utf-8"; an absent parameter gives an empty string.
std::string Param(const std::string& full, const char* name) {
  size_t pos = full.find(';');
  while (pos != std::string::npos) {
    size_t next = full.find(';', pos + 1);
    std::string part = full.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    size_t eq = part.find('=');
    if (eq != std::string::npos && EqualNoCase(BaseType(part.substr(0, eq)), name)) {
      std::string v = BaseType(part.substr(eq + 1));
      // The size test keeps a lone quote from being taken as both the opening and the closing one.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return v;
    }
    pos = next;
  }
  return {};
}


// Copies the bytes out, so callers may release the handle straight afterwards and go on reading.
std::string MidBytes(HZN32MID mid) {
  if (mid == kNoMID) return {};
  return std::string(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
}

// Cuts at the first NUL; a block without one is taken whole.
std::string MidText(HZN32MID mid) {
  std::string s = MidBytes(mid);
  return s.substr(0, s.find('\0'));
}

HZN32MID NewBytes(const std::string& bytes) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 1);
  if (mid != kNoMID && !bytes.empty()) std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  return mid;
}

// The terminating NUL is part of the block, so the handle's size is one more than the text's
// length.
HZN32MID NewText(const std::string& text) { return NewBytes(text + std::string(1, '\0')); }

std::string Resolve(const std::string& base, const std::string& ref) {
  // The first call has no buffer and just measures; a negative result is a failure and becomes an
  // empty string. The second call writes into a buffer with one more byte for the NUL, which the
  // resize then drops.
  long n = UrlResolve(base.empty() ? nullptr : base.c_str(), ref.c_str(), nullptr, 0);
  if (n < 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  UrlResolve(base.empty() ? nullptr : base.c_str(), ref.c_str(), out.data(), out.size());
  out.resize(static_cast<size_t>(n));
  return out;
}

bool Absolute(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
  }
  return std::isalpha(static_cast<unsigned char>(url[0])) != 0;
}

void ReleaseAll(HZN32MID message, HZN32MID body, HZN32MID source) {
  HeaderListFree(message);
  HZN32MemDecUseCount(body);
  HZN32MemDecUseCount(source);
}

// ---- The handlers over caller-kept headers (the body's use passes in) ----

int CacheContent(HZN32MID headers, HZN32MID body) {
  // The body's use belongs to this function until PushCacheStore receives it, so each earlier exit
  // has to go through here.
  auto refuse = [&] {
    HZN32MemDecUseCount(body);
    return 0;
  };
  if (PushIsTrusted(headers) == 0) return refuse();
  std::string cc = Get(headers, "Cache-Control"), pragma = Get(headers, "Pragma");
  if (PushListHasToken(cc, "no-cache") || PushListHasToken(cc, "no-store") || PushListHasToken(pragma, "no-cache"))
    return refuse();
  std::string full = Get(headers, "Content-Type");
  std::string type = BaseType(full);
  if (type.empty()) return refuse();
  std::string charsetName = Param(full, "charset");
  // The charset is a MIB number. A missing or unlisted name is treated as 106, utf-8.
  uint16_t charset = 106;
  if (EqualNoCase(charsetName, "iso-8859-1")) charset = 4;
  else if (EqualNoCase(charsetName, "us-ascii")) charset = 3;
  // The proxy's request address wins over X-Wap-Content-URI; the second is read when the first is
  // missing or empty.
  std::string url = Get(headers, "x-up-proxy-request-uri");
  if (url.empty()) url = Get(headers, "X-Wap-Content-URI");
  // A pushed page never takes a secure address.
  if (url.empty() || !Absolute(url) || StartsNoCase(url, "https:")) return refuse();
  // In seconds; it stays 0 when the headers give neither max-age nor Expires.
  uint32_t lifetime = 0;
  // max-age takes precedence over Expires, and the 8 skips the text "max-age=". With max-age=600
  // and Age 100 the lifetime is 500; with Age 700 it is 0. A missing Age reads as 0.
  size_t at = cc.find("max-age=");
  if (at != std::string::npos) {
    long age = std::strtol(cc.c_str() + at + 8, nullptr, 10);
    long given = std::strtol(Get(headers, "Age").c_str(), nullptr, 10);
    lifetime = age > given ? static_cast<uint32_t>(age - given) : 0;
  } else if (Has(headers, "Expires")) {
    uint32_t expires = TimeParseSeconds(Get(headers, "Expires").c_str());
    const uint32_t now = ClockNowSeconds();
    // Both times are unsigned, so the comparison must come before the subtraction or a past date
    // would wrap to a huge lifetime.
    lifetime = expires > now ? expires - now : 0;
  }
  return browser_Neighbours().PushCacheStore(url.c_str(), headers, body, charset, lifetime) != 0 ? 1 : 0;
}

// The uri attribute of a cache-operation element, with its prefix and value tokens.
bool CoUri(const WbxmlReader& reader, WbxmlPos pos, std::string* uri) {
  const WbxmlElement* e = reader.Element(pos);
  // A null element makes no passes and ends in false.
  for (uint32_t k = 0; e != nullptr && k < e->attributeCount; ++k) {
    const WbxmlAttribute* a = reader.Attribute(pos, k);
    if (a == nullptr || a->page != 0) continue;
    const PushToken* start = nullptr;
    // One table holds both kinds of token: below 0x80 a token starts an attribute, from 0x80 on it
    // stands for a piece of a value.
    for (int i = 0; i < coAttrs_mapping0_count; ++i)
      if (coAttrs_mapping0[i].token == a->token && a->token < 0x80) start = &coAttrs_mapping0[i];
    if (start == nullptr || std::strncmp(start->name, "uri", 3) != 0) continue;
    std::string value = std::strchr(start->name, '=') != nullptr ? std::strchr(start->name, '=') + 1 : "";
    for (uint32_t p = 0; p < a->partCount; ++p) {
      const WbxmlPart* part = reader.AttributePart(a, p);
      if (part == nullptr) continue;
      if (part->kind == WbxmlPartKind::kString) {
        value.append(reinterpret_cast<const char*>(part->data), part->length);
      } else if (part->kind == WbxmlPartKind::kValueToken && part->page == 0) {
        for (int i = 0; i < coAttrs_mapping0_count; ++i)
          if (coAttrs_mapping0[i].token == part->token && part->token >= 0x80) value += coAttrs_mapping0[i].name;
      }
    }
    *uri = value;
    // The first uri attribute decides, even if its value came out empty; CacheOpWbxml skips empty
    // ones.
    return true;
  }
  return false;
}

// Returns 1 for a well-formed cache operation even when it names no usable target, and 0 when the
// document cannot be opened or is of another kind.
int CacheOpWbxml(HZN32MID headers, HZN32MID body) {
  std::string bytes = MidBytes(body);
  // The reader works on the copy in bytes, so the body can go before parsing starts and no later
  // return has to release it.
  HZN32MemDecUseCount(body);
  WbxmlReader reader;
  if (reader.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) != WbxmlStatus::kOk) return 0;
  // Other languages share the root's token: the document must be a cache
  // operation (its public id, or unknown).
  uint32_t fpiLength = 0;
  const uint8_t* fpi = reader.PublicIdText(&fpiLength);
  const std::string kCoFpi = "-//WAPFORUM//DTD CO 1.0//EN";
  // A public id of 0 means the identifier is given as text, so the text is compared in that case
  // alone; 1 is the value for an unknown id.
  bool coId = reader.PublicId() == kCoPublicId || reader.PublicId() == 1 ||
              (reader.PublicId() == 0 && fpi != nullptr && std::string(reinterpret_cast<const char*>(fpi), fpiLength) == kCoFpi);
  WbxmlPos root = reader.Root();
  if (!coId || reader.TagIs(root, 0, coTags_mapping0[0].token) == 0) return 0;
  std::string base = Get(headers, "X-Wap-Content-URI");
  // Targets are gathered first, so nothing is invalidated until the whole tree has been walked.
  std::vector<std::pair<std::string, int>> targets;
  for (WbxmlPos child = reader.FirstChild(root); child != kWbxmlNoElement; child = reader.NextSibling(child)) {
    int service = reader.TagIs(child, 0, coTags_mapping0[2].token) != 0 ? 1 : 0;
    // Children that are neither of the two known operations are passed over without failing the
    // document.
    if (service == 0 && reader.TagIs(child, 0, coTags_mapping0[1].token) == 0) continue;
    std::string uri;
    if (!CoUri(reader, child, &uri) || uri.empty()) continue;
    // A relative uri is resolved against the push's own content address; one that cannot be
    // resolved is dropped.
    std::string target = Absolute(uri) ? uri : Resolve(base, uri);
    if (!target.empty()) targets.emplace_back(target, service);
  }
  for (const auto& t : targets) browser_Neighbours().CacheInvalidateUrl(t.first.c_str(), t.second);
  return 1;
}

// PushCompileText works on the body in place, so the same handle then goes on to the binary path.
// When compiling fails, the body's use is given up here.
int CacheOpText(HZN32MID headers, HZN32MID body) {
  if (body == kNoMID || browser_Neighbours().PushCompileText(body) != 0) {
    HZN32MemDecUseCount(body);
    return 0;
  }
  return CacheOpWbxml(headers, body);
}

// These are row numbers as PushContentIndex returns them, so they must be kept in step with the
// content table.
constexpr int kMultipartRows[] = {3, 4, 9, 10};

// Returns 1 whatever the pieces lead to. Pieces read before a broken entry are still dispatched.
int SplitMultipart(HZN32MID outer, HZN32MID body) {
  std::string bytes = MidBytes(body);
  HZN32MemDecUseCount(body);
  std::string full = Get(outer, "Content-Type");
  std::string type = BaseType(full);
  struct Piece {
    HZN32MID headers;
    std::string body;
  };
  std::vector<Piece> pieces;
  // The WAP multipart types are binary with counted entries; other types are split as text at the
  // boundary from Content-Type.
  if (StartsNoCase(type, "application/vnd.wap.multipart.")) {
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    wsp::Chunk chunk{copy.data(), static_cast<uint32_t>(copy.size())};
    wsp::Cursor cursor(&chunk, 1);
    uint32_t count = 0;
    if (!copy.empty() && wsp::ReadEntryCount(&cursor, &count) == wsp::kOk) {
      // The count comes from the message itself, so kMaxParts bounds the loop.
      for (uint32_t i = 0; i < count && i < textmp::kMaxParts; ++i) {
        // Each entry: header length, data length, content type and headers, data.
        uint32_t hl = 0, dl = 0;
        if (!cursor.UintVar(&hl) || !cursor.UintVar(&dl)) break;
        // Testing hl first keeps the subtraction from wrapping, and avoids a sum hl + dl that
        // could overflow. Both vectors below are thereby bounded by the bytes really present.
        if (hl > cursor.Remaining() || dl > cursor.Remaining() - hl) break;
        std::vector<uint8_t> head(hl), data(dl);
        if (!cursor.Copy(head.data(), hl) || !cursor.Copy(data.data(), dl)) break;
        HZN32MID list = HeaderListNew();
        list = WspEntryHeaders(head.data(), hl, list);
        // The cursor already stands behind this entry, so the next one can still be read.
        if (list == kNoMID) continue;
        pieces.push_back({list, std::string(data.begin(), data.end())});
      }
    }
  } else {
    std::vector<textmp::Part> parts;
    if (textmp::Split(bytes, textmp::Boundary(full), &parts)) {
      for (const auto& p : parts) {
        HZN32MID list = HeaderListNew();
        for (const auto& h : p.headers) list = HeaderListSet(list, h.first.c_str(), h.second.c_str());
        if (list == kNoMID) continue;
        pieces.push_back({list, p.body});
      }
    }
  }
  for (auto& piece : pieces) {
    HZN32MID h = piece.headers;
    // Freshness is inherited as a pair, and just when the piece has neither header, so that the
    // outer values do not mix with the piece's own.
    if (!Has(h, "Cache-Control") && !Has(h, "Expires")) {
      if (Has(outer, "Cache-Control")) h = HeaderListSet(h, "Cache-Control", Get(outer, "Cache-Control").c_str());
      if (Has(outer, "Expires")) h = HeaderListSet(h, "Expires", Get(outer, "Expires").c_str());
    }
    if (!Has(h, "X-Wap-Content-URI") && !Has(h, "x-up-proxy-request-uri")) {
      if (Has(outer, "X-Wap-Content-URI"))
        h = HeaderListSet(h, "X-Wap-Content-URI", Get(outer, "X-Wap-Content-URI").c_str());
      else if (Has(outer, "x-up-proxy-request-uri"))
        h = HeaderListSet(h, "x-up-proxy-request-uri", Get(outer, "x-up-proxy-request-uri").c_str());
    }
    // The piece's own trust headers are dropped and the outer message's take their place, so a
    // piece is judged by the message that carried it and cannot declare itself trusted.
    HeaderListRemove(h, "X-Wap-Push-Info");
    HeaderListRemove(h, "Push-Flag");
    if (Has(outer, "X-Wap-Push-Info"))
      h = HeaderListSet(h, "X-Wap-Push-Info", Get(outer, "X-Wap-Push-Info").c_str());
    else if (Has(outer, "Push-Flag"))
      h = HeaderListSet(h, "Push-Flag", Get(outer, "Push-Flag").c_str());
    int row = browser_Neighbours().PushContentIndex(BaseType(Get(h, "Content-Type")).c_str());
    bool nested = false;
    for (int m : kMultipartRows) nested = nested || row == m;
    // Row 0 and multipart rows are dropped. As a piece is never split again, the recursion through
    // PushDispatchContent stays one level deep.
    if (row == 0 || nested) {
      HeaderListFree(h);
      continue;
    }
    // The call takes over the headers and the new body. Its result is ignored, so one unhandled
    // piece does not hold up the rest.
    PushDispatchContent(h, NewBytes(piece.body), kNoMID);
  }
  return 1;
}

}  // namespace

void PushSetGatewayAuthenticated(int authenticated) { gGatewayAuthenticated = authenticated != 0 ? 1 : 0; }
int PushGatewayAuthenticated() { return gGatewayAuthenticated; }

int PushIsTrusted(HZN32MID message) {
  // Headers alone never make a push trusted: its gateway must have
  // authenticated in the session that carried it.
  if (gGatewayAuthenticated == 0) return 0;
  std::string value;
  // When X-Wap-Push-Info is present it decides alone, and Push-Flag is not read.
  if (message != kNoMID && HeaderListGet(message, "X-Wap-Push-Info", &value))
    return PushListHasToken(value, "trusted") ? 1 : 0;
  if (message != kNoMID && HeaderListGet(message, "Push-Flag", &value)) {
    char* end = nullptr;
    long flag = std::strtol(value.c_str(), &end, 10);
    // The pointer test refuses a value without digits. Bit 0x02 is the trusted bit: "6" passes, as
    // 6 & 2 is 2, while "5" gives 0.
    return end != value.c_str() && (flag & 0x02) != 0 ? 1 : 0;
  }
  return 0;
}

int PushDispatchContent(HZN32MID message, HZN32MID body, HZN32MID source) {
  std::string type;
  if (message == kNoMID || !HeaderListGet(message, "Content-Type", &type) || BaseType(type).empty()) {
    ReleaseAll(message, body, source);
    return 1;
  }
  int row = browser_Neighbours().PushContentIndex(BaseType(type).c_str());
  std::string origin = MidBytes(source);
  // The handler sees the source through a pointer into the local copy, valid during the call
  // alone; a source shorter than 32 bytes is passed as null.
  const uint8_t* o = source != kNoMID && origin.size() >= 32 ? reinterpret_cast<const uint8_t*>(origin.data()) : nullptr;
  // The body's use goes to the row's handler, whereas the message and source are released below,
  // after the handler has read the headers.
  int done = browser_Neighbours().PushContentRun(row, message, body, o);
  HeaderListFree(message);
  HZN32MemDecUseCount(source);
  // The sense turns round here: handlers report 1 for success, this function 0.
  return done == 1 ? 0 : 1;
}

namespace {

// Runs `handler` on the message and body, then releases the message and
// the source: the entries the push content table names take all three.
template <int (*handler)(HZN32MID, HZN32MID)>
int WithMessageReleased(HZN32MID message, HZN32MID body, HZN32MID source) {
  int r = handler(message, body);
  // The handler has already used up the body, so releasing it here again would drop a use that is
  // no longer held.
  HeaderListFree(message);
  HZN32MemDecUseCount(source);
  return r;
}

}  // namespace

// The handler's result is passed through, so here 1 means stored, the reverse of
// PushDispatchContent.
int PushCacheContent(HZN32MID message, HZN32MID body, HZN32MID source) {
  return WithMessageReleased<CacheContent>(message, body, source);
}

int PushSplitMultipart(HZN32MID message, HZN32MID body, HZN32MID source) {
  return WithMessageReleased<SplitMultipart>(message, body, source);
}

int CacheOpProcessText(HZN32MID message, HZN32MID body, HZN32MID source) {
  return WithMessageReleased<CacheOpText>(message, body, source);
}

int CacheOpProcessWbxml(HZN32MID message, HZN32MID body, HZN32MID source) {
  return WithMessageReleased<CacheOpWbxml>(message, body, source);
}

int PushCacheContentRow(HZN32MID headers, HZN32MID body, const uint8_t*) { return CacheContent(headers, body); }
int PushMultipartRow(HZN32MID headers, HZN32MID body, const uint8_t*) { return SplitMultipart(headers, body); }
// One row serves both forms: the textual type is compiled first, and other types are read as
// binary.
int CacheOpRow(HZN32MID headers, HZN32MID body, const uint8_t*) {
  return EqualNoCase(BaseType(Get(headers, "Content-Type")), "text/vnd.wap.co") ? CacheOpText(headers, body)
                                                                                 : CacheOpWbxml(headers, body);
}

// The caller must replace its handle with the result. An absolute URL comes back as the same
// handle with its use intact; otherwise the old handle is released and a new one or kNoMID
// returned.
HZN32MID PushResolveUrl(HZN32MID message, HZN32MID url) {
  std::string text = MidText(url);
  if (Absolute(text)) return url;
  // The base is the first non-empty one of these three headers.
  std::string base = Get(message, "Content-Location");
  if (base.empty()) base = Get(message, "X-Wap-Content-URI");
  if (base.empty()) base = Get(message, "x-up-proxy-request-uri");
  HZN32MemDecUseCount(url);
  if (base.empty()) return kNoMID;
  std::string resolved = Resolve(base, text);
  return resolved.empty() ? kNoMID : NewText(resolved);
}

// Compares whole tokens, so "untrusted" does not match "trusted". In "max-age=60, no-cache" the
// tokens are "max-age=60" and "no-cache".
bool PushListHasToken(const std::string& list, const char* token) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ',' || list[i] == ' ' || list[i] == '\t' || list[i] == ';')) ++i;
    size_t j = i;
    while (j < list.size() && list[j] != ',' && list[j] != ' ' && list[j] != '\t' && list[j] != ';') ++j;
    // Trailing separators leave j equal to i at the end of the list; that empty token is not
    // compared.
    if (j > i && EqualNoCase(list.substr(i, j - i), token)) return true;
    i = j;
  }
  return false;
}
