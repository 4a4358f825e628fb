/*
 * Supplies what a request needs around the network exchange: default headers, URL tests and
 * rewrites, delivery of responses produced on the handset, and decoding of compressed bodies.
 * ReqDeliverLocal and ReqDeliverFile drive an action's callbacks as a network answer would,
 * holding an extra use of the action while they run. For decoding, ReqCheckContentEncoding hangs a
 * decoder on the work record, ReqAppendBody sends each chunk through it by way of ReqDecodeChunk,
 * and the decoder goes at the end or on the first error. URL rewrites that return a handle
 * generally consume the one passed in.
 */
#include "handset_app/browser/net/request_defaults.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/markup/charset/charset.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/net/cache_handover.h"
#include "handset_app/browser/net/request_manager.h"
#include "platform/browserkit/url_resolve.h"

namespace reqman {

namespace {

constexpr int32_t kModuleDefaults = 1111;

void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleDefaults, line, what);
}

// The pointer leads into the relocatable heap, so it must be copied before anything that can
// allocate.
const char* Text(HZN32MID mid) { return mid == kNoMID ? "" : static_cast<const char*>(HZN32GetMIDData(mid)); }

// A null text matches nothing, and a text shorter than the prefix fails at its terminator.
bool HasPrefixNoCase(const char* text, const char* prefix) {
  if (text == nullptr) return false;
  for (; *prefix != 0; ++prefix, ++text) {
    if (*text == 0 || std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix))) {
      return false;
    }
  }
  return true;
}

// Gives up the old handle before making the new one, so the text must be a copy and not point into
// that handle.
HZN32MID Replace(HZN32MID url, const std::string& text) {
  HZN32MemDecUseCount(url);
  return MemNewStringMID(text.c_str());
}

Action* A(HZN32MID action) { return ActionRec(action); }

// Cuts the parameters and trailing spaces off the header value: "text/html ; charset=utf-8"
// becomes "text/html". Without a Content-Type header the document keeps the type it had.
void SetType(HZN32MID action, HZN32MID headers) {
  std::string type;
  if (!HeaderListGetId(headers, kHeaderContentType, &type)) return;
  std::string base = type.substr(0, type.find(';'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  Action* a = A(action);
  HZN32MemDecUseCount(a->document.originalTypeMID);
  HZN32MID name = MemNewStringMID(base.c_str());
  // Looked up again because making the string may have moved the record.
  a = A(action);
  a->document.originalTypeMID = name;
  a->document.type = ContentTypeFromName(base.c_str());
}

// ---- The decoder ----
// The handle holds the initialised flag and a pointer to the zlib stream,
// which lives outside the relocatable heap.

struct DecoderRec {
  // 0 before inflateInit2, 1 while the stream runs, 2 once its end was seen. Any value but 0 means
  // that zlib holds memory for inflateEnd to free.
  uint32_t initialised;
  // Set for "deflate" bodies, where the first bytes decide between a zlib stream and raw data.
  uint32_t raw;
  // Kept as bytes and read with memcpy, because handle data is aligned to 4 bytes and a pointer
  // may need more. The z_stream itself must not move, since zlib's internal state points back to
  // it.
  uint8_t stream[sizeof(z_stream*)];
};

z_stream* StreamOf(HZN32MID decoder) {
  if (decoder == kNoMID) return nullptr;
  z_stream* z = nullptr;
  std::memcpy(&z, static_cast<DecoderRec*>(HZN32GetMIDData(decoder))->stream, sizeof z);
  return z;
}

HZN32MID DecoderNew() {
  HZN32MID mid = HZN32AllocMID(sizeof(DecoderRec), 1);
  if (mid == kNoMID) return kNoMID;
  z_stream* z = new (std::nothrow) z_stream{};
  if (z == nullptr) {
    HZN32MemDecUseCount(mid);
    return kNoMID;
  }
  DecoderRec* d = static_cast<DecoderRec*>(HZN32GetMIDData(mid));
  d->initialised = 0;
  d->raw = 0;
  std::memcpy(d->stream, &z, sizeof z);
  return mid;
}

// 200, 12 or 23. *out gets a new handle with the inflated bytes.
uint32_t Inflate(HZN32MID decoder, const uint8_t* in, uint32_t length, int end, HZN32MID* out) {
  *out = kNoMID;
  // Decodes one piece of a body; zlib's state in the decoder carries over to the next. Running out
  // of memory gives kStatusDecodeFailed, while damaged or incomplete data gives
  // kStatusLocalFailed.
  DecoderRec* d = static_cast<DecoderRec*>(HZN32GetMIDData(decoder));
  z_stream* z = StreamOf(decoder);
  if (d->initialised == 0) {
    // A deflate body is a zlib stream; one without the zlib header is raw.
    int windowBits = 15 + 32;
    // The format is settled once, on the first piece. A zlib header has 8 in the low half of byte
    // one, at most 7 in the high half, and a two-byte value divisible by 31: 0x78 0x9C passes, as
    // 0x789C = 30876 = 31 * 996. A first byte of 0x4B fails, so -15 selects raw deflate. Other
    // encodings keep 47, with which zlib detects a gzip or zlib header itself.
    if (d->raw != 0) {
      bool zlibHeader = length >= 1 && (in[0] & 0x0f) == 8 && (in[0] >> 4) <= 7 &&
                        (length < 2 || ((in[0] << 8) | in[1]) % 31 == 0);
      windowBits = zlibHeader ? 15 : -15;
    }
    int rc = inflateInit2(z, windowBits);
    if (rc != Z_OK) return rc == Z_MEM_ERROR ? kStatusDecodeFailed : kStatusLocalFailed;
    d = static_cast<DecoderRec*>(HZN32GetMIDData(decoder));
    d->initialised = 1;
  }
  // A first guess that doubles when full: 1000 bytes in start with 4256 out, then 8512. The 256
  // gives zlib output room even for an empty piece.
  uint32_t capacity = length * 4 + 256;
  HZN32MID result = HZN32AllocMID(capacity, 1);
  if (result == kNoMID) return kStatusDecodeFailed;
  // Resizing the result can move other handles, so zlib reads from a copy that stays put in case
  // the input lies in one.
  std::string input(reinterpret_cast<const char*>(in), length);
  z->next_in = reinterpret_cast<Bytef*>(input.data());
  z->avail_in = length;
  uint32_t used = 0;
  bool streamEnd = false;
  for (;;) {
    if (used == capacity) {
      uint32_t grown = capacity * 2;
      // The comparison catches a capacity that wrapped at 32 bits.
      if (grown < capacity || HZN32ResizeMID(result, grown, 1) != 0) {
        HZN32MemDecUseCount(result);
        return kStatusDecodeFailed;
      }
      capacity = grown;
    }
    // Worked out anew each round, because the resize above may have moved the buffer.
    z->next_out = static_cast<Bytef*>(HZN32GetMIDData(result)) + used;
    z->avail_out = capacity - used;
    int rc = inflate(z, Z_NO_FLUSH);
    used = capacity - z->avail_out;
    if (rc == Z_STREAM_END) {
      streamEnd = true;
      break;
    }
    if (rc == Z_MEM_ERROR) {
      HZN32MemDecUseCount(result);
      return kStatusDecodeFailed;
    }
    // Z_BUF_ERROR only says that no progress was possible. With the input used up and room left,
    // this piece is finished and the stream waits for more.
    if (rc == Z_BUF_ERROR && z->avail_in == 0 && z->avail_out != 0) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      HZN32MemDecUseCount(result);
      return kStatusLocalFailed;
    }
    // Used-up input alone is not enough to stop: if the output is full too, zlib may still hold
    // bytes, so the loop grows the buffer and asks again.
    if (z->avail_in == 0 && z->avail_out != 0) break;
  }
  if (streamEnd) {
    d = static_cast<DecoderRec*>(HZN32GetMIDData(decoder));
    d->initialised = 2;
  }
  // On the last piece the stream must have reached its end, so a body that was cut short fails
  // instead of passing as complete. A closing call without bytes succeeds if the end was already
  // seen.
  if (end != 0 && !streamEnd) {
    HZN32MemDecUseCount(result);
    return kStatusLocalFailed;
  }
  HZN32ResizeMID(result, used, 1);
  *out = result;
  return 200;
}

}  // namespace

// ---- Default headers ----

HZN32MID ReqUserAgent() {
  // The model comes first, then the fixed name with its version and suffix. The text is cut at 255
  // characters.
  const char* model = browser_DevOps().DevGetModel();
  char text[256];
  std::snprintf(text, sizeof text, "%s %s/%s%s", model != nullptr ? model : "", "RE.Zizizur", kUAVersion,
                " MMP/2.0");
  return MemNewStringMID(text);
}

// Asks for the length first, then reads into a handle one byte larger to have room for a
// terminator. Returns kNoMID when the object is missing, empty or unreadable, so a returned handle
// holds at least one character.
HZN32MID UaProfileUrl() {
  int32_t length = 0;
  if (PhoneObjectRead("phone:uaprof..0.url", nullptr, &length) == 0 || length <= 0) return kNoMID;
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(length) + 1, 1);
  if (mid == kNoMID) return kNoMID;
  int32_t got = length;
  if (PhoneObjectRead("phone:uaprof..0.url", HZN32GetMIDData(mid), &got) == 0 || got <= 0) {
    HZN32MemDecUseCount(mid);
    return kNoMID;
  }
  char* text = static_cast<char*>(HZN32GetMIDData(mid));
  // The second read may report another length than the first; the smaller one is used, which keeps
  // the terminator inside the handle. With 40 announced and 38 read it goes to index 38.
  text[got < length ? got : length] = 0;
  if (text[0] == 0) {
    HZN32MemDecUseCount(mid);
    return kNoMID;
  }
  HZN32ResizeMID(mid, static_cast<uint32_t>(std::strlen(text) + 1), 1);
  return mid;
}

// Builds a new list that the caller must release. A value the device cannot supply leaves its
// header out.
HZN32MID ReqDefaultHeaders() {
  HZN32MID list = HeaderListNew();
  HZN32MID agent = ReqUserAgent();
  list = HeaderListSetId(list, kHeaderUserAgent, Text(agent));
  HZN32MemDecUseCount(agent);
  const char* charset = CharsetNameFromMIB(browser_DevOps().DevGetNativeCharset());
  if (charset != nullptr) list = HeaderListSetId(list, kHeaderAcceptCharset, charset);
  const char* const* languages = browser_DevOps().DevGetLanguages();
  std::string joined;
  // The array ends with a null entry: "en" and "fr" are joined to "en, fr".
  for (int k = 0; languages != nullptr && languages[k] != nullptr; ++k) {
    if (!joined.empty()) joined += ", ";
    joined += languages[k];
  }
  if (!joined.empty()) list = HeaderListSetId(list, kHeaderAcceptLanguage, joined.c_str());
  HZN32MID profile = UaProfileUrl();
  if (profile != kNoMID) {
    std::string value = Text(profile);
    // The profile URL goes out in quotes; one stored with quotes is left as it is. The text is not
    // empty here, since UaProfileUrl turns that case into kNoMID.
    if (value[0] != '"') value = "\"" + value + "\"";
    list = HeaderListSetId(list, kHeaderWapProfile, value.c_str());
    HZN32MemDecUseCount(profile);
  }
  int32_t size = browser_DevOps().DevGetExtraHeaders(nullptr, 0);
  if (size > 0) {
    // The spare zero byte ends the text even if the device fills the whole announced size.
    std::string extra(static_cast<size_t>(size) + 1, '\0');
    browser_DevOps().DevGetExtraHeaders(extra.data(), size);
    extra.resize(std::strlen(extra.c_str()));
    size_t at = 0;
    while (at < extra.size()) {
      // One header per line, ended by a line feed with or without a carriage return. "X-A: 1"
      // gives the name "X-A" and the value "1"; a line with no colon, or with one at the very
      // start, is skipped.
      size_t eol = extra.find('\n', at);
      std::string line = extra.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
      at = eol == std::string::npos ? extra.size() : eol + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t colon = line.find(':');
      if (colon == std::string::npos || colon == 0) continue;
      std::string name = line.substr(0, colon);
      size_t v = colon + 1;
      while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
      list = HeaderListSet(list, name.c_str(), line.c_str() + v);
    }
  }
  std::string titlebar;
  // None of the headers set by id above is this one, so it can only have come from the device's
  // extra headers. The user's setting then overrides the device's value, which is why this step
  // comes last.
  if (HeaderListGetId(list, kHeaderTitlebar, &titlebar)) {
    int32_t disabled = 0;
    ObjectReadInt("browser:disable.title", &disabled);
    const char* want = disabled != 0 ? "0" : "1";
    if (titlebar != want) list = HeaderListSetId(list, kHeaderTitlebar, want);
  }
  return list;
}

// ---- Scheme tests and rewrites ----

int UrlIsMailtoScheme(const char* url) { return HasPrefixNoCase(url, "mailto:") ? 1 : 0; }
int UrlIsTelScheme(const char* url) { return HasPrefixNoCase(url, "tel:") ? 1 : 0; }
// The proxy schemes count as web addresses too. The colon is part of each prefix, so "http:" does
// not cover "https:".
int UrlIsWebScheme(const char* url) {
  return HasPrefixNoCase(url, "http:") || HasPrefixNoCase(url, "https:") || HasPrefixNoCase(url, "proxy:") ||
                 HasPrefixNoCase(url, "proxys:")
             ? 1
             : 0;
}
int UrlIsFileScheme(HZN32MID url) { return url != kNoMID && HasPrefixNoCase(Text(url), "file:") ? 1 : 0; }
int UrlIsMessagePart(HZN32MID url) {
  const char* t = url == kNoMID ? nullptr : Text(url);
  return HasPrefixNoCase(t, "cid:") || HasPrefixNoCase(t, "seq:") || HasPrefixNoCase(t, "thismessage:") ? 1 : 0;
}

// Consumes the handle and returns a new one: "proxys:rest" becomes "https:rest". This test is case
// sensitive; a URL that fails it raises an assert and comes back unchanged.
HZN32MID UrlProxysToHttps(HZN32MID url) {
  const char* t = Text(url);
  bool ok = std::strncmp(t, "proxys:", 7) == 0;
  Check(ok, __LINE__, "url begins with \"proxys:\"");
  if (!ok) return url;
  return Replace(url, std::string("https:") + (t + 7));
}

// The reverse rewrite, which also accepts "HTTPS:" in any case and replaces its six characters.
HZN32MID UrlHttpsToProxys(HZN32MID url) {
  const char* t = Text(url);
  bool ok = HasPrefixNoCase(t, "https:");
  Check(ok, __LINE__, "url begins with \"https:\"");
  if (!ok) return url;
  return Replace(url, std::string("proxys:") + (t + 6));
}

// Everything from the first question mark goes, a fragment after it included: "page?a=1#top"
// becomes "page". Without a question mark the same handle comes back.
HZN32MID UrlStripQuery(HZN32MID url) {
  const char* t = Text(url);
  const char* q = std::strchr(t, '?');
  if (q == nullptr) return url;
  return Replace(url, std::string(t, static_cast<size_t>(q - t)));
}

// Resolving a URL against itself gives its normal form. The first call measures and the second
// writes. A URL that cannot be resolved, or is already normal, keeps its handle; otherwise the old
// one is consumed.
HZN32MID UrlNormalize(HZN32MID url) {
  if (url == kNoMID) return url;
  std::string t = Text(url);
  long n = UrlResolve(t.c_str(), t.c_str(), nullptr, 0);
  if (n < 0) return url;
  std::string out(static_cast<size_t>(n) + 1, '\0');
  UrlResolve(t.c_str(), t.c_str(), out.data(), out.size());
  out.resize(static_cast<size_t>(n));
  if (out == t) return url;
  return Replace(url, out);
}

HZN32MID DownloadServerUrl() {
  int32_t length = 0;
  // DevReadObject reports success with 0, the opposite of PhoneObjectRead in UaProfileUrl.
  if (browser_DevOps().DevReadObject("downloadserver.url", nullptr, &length, 0) != 0 || length <= 0) return kNoMID;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int32_t got = length;
  if (browser_DevOps().DevReadObject("downloadserver.url", text.data(), &got, 0) != 0 || got <= 0) return kNoMID;
  text.resize(std::strlen(text.c_str()));
  if (text.empty()) return kNoMID;
  return MemNewStringMID(text.c_str());
}

// Unlike the other rewrites, this one leaves the passed URL to the caller. The 14 characters of
// "proxy:download" are exchanged for the server's URL, so "proxy:download/a" becomes that URL
// followed by "/a". Returns 0 with an empty result when the prefix or the server is missing.
int UrlRewriteDownload(HZN32MID url, HZN32MID* result) {
  *result = kNoMID;
  if (url == kNoMID || !HasPrefixNoCase(Text(url), "proxy:download")) return 0;
  HZN32MID server = DownloadServerUrl();
  if (server == kNoMID) return 0;
  std::string out = std::string(Text(server)) + (Text(url) + 14);
  HZN32MemDecUseCount(server);
  *result = MemNewStringMID(out.c_str());
  return 1;
}

// Consumes the URL and returns the one to use. "device:home" alone becomes the proxy's home page,
// and a path after it is resolved against that page. Other URLs go through the download rewrite,
// as does a home URL without a home page, which comes back unchanged.
HZN32MID UrlResolveHome(HZN32MID url, IProxy* proxy) {
  auto rewrite = [&]() {
    HZN32MID out = kNoMID;
    if (UrlRewriteDownload(url, &out) != 0) {
      HZN32MemDecUseCount(url);
      return out;
    }
    return url;
  };
  const char* t = Text(url);
  if (url == kNoMID || !HasPrefixNoCase(t, "device:home")) return rewrite();
  HZN32MID home = IProxyGetHomePage(proxy);
  if (t[11] == 0) {
    if (home == kNoMID) return rewrite();
    HZN32MemDecUseCount(url);
    return home;
  }
  if (home == kNoMID) return rewrite();
  const char* rest = t + 11;
  // Without its slash the rest resolves relative to the home page's own folder; with it, the path
  // would start at the host's root.
  if (*rest == '/') ++rest;
  std::string base = Text(home);
  HZN32MemDecUseCount(home);
  long n = UrlResolve(base.c_str(), rest, nullptr, 0);
  if (n < 0) return rewrite();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  UrlResolve(base.c_str(), rest, out.data(), out.size());
  out.resize(static_cast<size_t>(n));
  return UrlNormalize(Replace(url, out));
}

// ---- Local responses ----

void ReqDeliverLocal(HZN32MID action, uint32_t status, HZN32MID responseUri, HZN32MID headers, HZN32MID entity,
                     HZN32MID certificate, const CacheRecord& record) {
  // This use keeps the action alive through the callbacks and is dropped on every way out. The
  // other use belongs to the delivery: end, complete or fail takes it over, and where none of them
  // is called it is dropped here, hence the paired calls. The passed handles are taken over as
  // well.
  ActionIncUseCount(action);
  Action* a = A(action);
  if (a->client != nullptr && a->client->started != nullptr) a->client->started(action);
  a = A(action);
  if (responseUri != kNoMID) {
    HZN32MemDecUseCount(a->document.responseUriMID);
    a->document.responseUriMID = responseUri;
    responseUri = kNoMID;
  }
  ReqData* w = ActionWork(action);
  if (w != nullptr) {
    ActionGetReleasers().headerListRelease(w->header);
    w->header = headers;
    ActionGetReleasers().headerListAddUse(headers);
  }
  SetType(action, headers);
  a = A(action);
  if (a->notify != nullptr) a->notify(action, status);
  // May change the status: notify has seen the one passed in, while the record and the later
  // callbacks get the result.
  if (ActionWork(action) != nullptr) ActionHandleStatus(action, &status, headers);
  a = A(action);
  a->status = status;
  if (record.mustRevalidate != 0) a->document.docFlags |= kMustRevalidateP;
  a->document.cacheInfo = record.cacheInfo;
  ActionGetReleasers().certRelease(a->document.certificateMID);
  a->document.certificateMID = certificate;
  if (a->stream != nullptr) {
    const ActionStream* stream = a->stream;
    // The start callback takes over one use of the headers, so another is added for the release
    // further down.
    ActionGetReleasers().headerListAddUse(headers);
    // A 0 from start refuses the response. Neither data nor end is called then, so everything
    // still held is dropped here.
    if (stream->start(action, status, headers) == 0) {
      HZN32MemDecUseCount(entity);
      ActionGetReleasers().headerListRelease(headers);
      ActionDecUseCount(action);
      ActionDecUseCount(action);
      return;
    }
    a = A(action);
    HZN32MemDecUseCount(a->document.entityMID);
    a->document.entityMID = entity;
    // The document keeps one use of the entity and the callback gets another. If it returns 0, end
    // is not called and the action's use is dropped here instead.
    if (stream->data(action, HZN32MemIncUseCount(entity)) != 0) {
      stream->end(action);
    } else {
      ActionDecUseCount(action);
    }
    ActionGetReleasers().headerListRelease(headers);
    ActionDecUseCount(action);
    return;
  }
  if (a->block == nullptr) {
    HZN32MemDecUseCount(entity);
    ActionGetReleasers().headerListRelease(headers);
    ActionDecUseCount(action);
    ActionDecUseCount(action);
    return;
  }
  int ok = 1;
  // Holds on to the original body, because the conversion may put another handle into entity.
  HZN32MID held = entity;
  HZN32MemIncUseCount(held);
  uint8_t type = ActionConvertBody(action, headers, &entity, status, &ok);
  // A count above 1 means that somebody besides this function still holds the original body. The
  // converted bytes are then written back into that handle, so the other holder and the document
  // share one converted copy. If the resize fails, the document keeps the separate one.
  if (entity != held && entity != kNoMID && held != kNoMID && HZN32MemGetUseCount(held) > 1) {
    uint32_t size = HZN32GetMIDSize(entity);
    if (HZN32ResizeMID(held, size, 1) == 0) {
      std::memcpy(HZN32GetMIDData(held), HZN32GetMIDData(entity), size);
      HZN32MemDecUseCount(entity);
      entity = HZN32MemIncUseCount(held);
    }
  }
  HZN32MemDecUseCount(held);
  a = A(action);
  HZN32MemDecUseCount(a->document.entityMID);
  a->document.entityMID = entity;
  a->document.type = type;
  a->document.charset = 0;
  const ActionBlock* block = a->block;
  if (ok != 0 && Status2xx(status)) {
    // The callback takes over the headers and the delivery's use of the action; without a callback
    // both are dropped here.
    if (block->complete != nullptr) {
      block->complete(action, status, headers);
    } else {
      ActionGetReleasers().headerListRelease(headers);
      ActionDecUseCount(action);
    }
  } else if (block->fail != nullptr) {
    block->fail(action, ok != 0 && Status2xx(status) ? kStatusLocalFailed : status, headers);
  } else {
    ActionGetReleasers().headerListRelease(headers);
    ActionDecUseCount(action);
  }
  ActionDecUseCount(action);
}

// Delivers content fetched through the read function, whole to a block or in pieces to a stream;
// the stream wins if an action has both. As in ReqDeliverLocal, one use of the action is held here
// and one passes to the final callback.
void ReqDeliverFile(HZN32MID action, const char* contentType, const char* charset, uint32_t length,
                    uint32_t cacheInfo, LocalReadFn read, int chunked) {
  ActionIncUseCount(action);
  HZN32MID headers = HeaderListNew();
  if (contentType != nullptr) {
    std::string type = contentType;
    if (charset != nullptr) type += std::string("; charset=") + charset;
    headers = HeaderListSetId(headers, kHeaderContentType, type.c_str());
    SetType(action, headers);
  }
  // An unknown or zero length sends no Content-Length header.
  if (length != 0) headers = HeaderListSetId(headers, kHeaderContentLength, std::to_string(length).c_str());
  Action* a = A(action);
  a->document.cacheInfo = cacheInfo;
  if (a->notify != nullptr) a->notify(action, 200);
  a = A(action);
  if (a->client != nullptr && a->client->started != nullptr) a->client->started(action);
  a = A(action);
  const char* url = Text(a->request.urlMID);
  // A copy, because reading and the callbacks can move the handle's data.
  std::string urlText = url;
  if (a->block != nullptr && a->stream == nullptr) {
    const ActionBlock* block = a->block;
    HZN32MID body = read(urlText.c_str(), 0, length);
    uint32_t status = 200;
    int ok = 1;
    // A failed read and a failed conversion are told apart by status. A block used here must
    // supply both complete and fail.
    if (body == kNoMID) {
      status = kStatusDecodeFailed;
    } else {
      uint8_t type = ActionConvertBody(action, headers, &body, 200, &ok);
      a = A(action);
      HZN32MemDecUseCount(a->document.entityMID);
      a->document.entityMID = body;
      a->document.type = type;
      if (ok == 0) status = kStatusLocalFailed;
    }
    A(action)->status = status;
    if (status == 200) {
      block->complete(action, 200, headers);
    } else {
      block->fail(action, status, headers);
    }
    ActionDecUseCount(action);
    return;
  }
  const ActionStream* stream = a->stream;
  if (stream == nullptr) {
    ActionGetReleasers().headerListRelease(headers);
    ActionDecUseCount(action);
    ActionDecUseCount(action);
    return;
  }
  // With a length of 1200 and a minChunk of 512 the stream gets 512, 512 and 176 bytes. Without
  // chunking the whole length is one piece. The default replaces a chunk of 0, with which the loop
  // would never advance.
  uint32_t chunk = chunked != 0 ? stream->minChunk : length;
  if (chunk == 0) chunk = kFileChunkDefault;
  // The headers belong to start even when it refuses, so they are not released here.
  if (stream->start(action, 200, headers) == 0) {
    ActionDecUseCount(action);
    ActionDecUseCount(action);
    return;
  }
  MemBuffer whole;
  // The data callback takes over each piece, so a copy is gathered here for the document.
  MemBufferInit(&whole, 1024);
  for (uint32_t at = 0; at < length;) {
    uint32_t n = length - at < chunk ? length - at : chunk;
    HZN32MID piece = read(urlText.c_str(), at, n);
    if (piece == kNoMID) break;
    MemBufferAppend(&whole, static_cast<const char*>(HZN32GetMIDData(piece)), HZN32GetMIDSize(piece));
    at += n;
    if (stream->data(action, piece) == 0) {
      MemBufferFree(&whole);
      ActionDecUseCount(action);
      ActionDecUseCount(action);
      return;
    }
  }
  uint32_t size = 0;
  HZN32MID body = MemBufferDetach(&whole, &size);
  a = A(action);
  HZN32MemDecUseCount(a->document.entityMID);
  // Stored before end is called, because end gives up the delivery's use and may want the complete
  // body.
  a->document.entityMID = body;
  stream->end(action);
  ActionDecUseCount(action);
}

// ---- Body decoding ----

void ReqCheckContentEncoding(HZN32MID action, HZN32MID headers) {
  // Recognises deflate, gzip and x-gzip by prefix; other encodings pass through undecoded. Call it
  // before the first body chunk. A decoder that is already attached is kept.
  std::string encoding;
  if (!HeaderListGetId(headers, kHeaderContentEncoding, &encoding)) return;
  const char* e = encoding.c_str();
  while (*e == ' ') ++e;
  bool deflate = HasPrefixNoCase(e, "deflate");
  if (!deflate && !HasPrefixNoCase(e, "x-gzip") && !HasPrefixNoCase(e, "gzip")) return;
  ReqData* w = ActionWork(action);
  if (w == nullptr || w->decoderMID != kNoMID) return;
  HZN32MID decoder = DecoderNew();
  if (decoder == kNoMID) return;
  static_cast<DecoderRec*>(HZN32GetMIDData(decoder))->raw = deflate ? 1 : 0;
  // Looked up again because creating the decoder allocated memory.
  w = ActionWork(action);
  w->decoderMID = decoder;
  w->encodingFlags |= kEncodingDecoding;
  // Content-Length counts the compressed bytes, so the decoded length is unknown. Both headers are
  // removed, since they no longer describe the body that is handed on.
  w->expectedLength = -1;
  HeaderListRemove(headers, HeaderName(kHeaderContentEncoding));
  HeaderListRemove(headers, HeaderName(kHeaderContentLength));
}

// Consumes the chunk and puts the decoded one in its place, or kNoMID on failure. Without a
// decoder it returns 200 and leaves the chunk alone.
uint32_t ReqDecodeChunk(HZN32MID action, HZN32MID* chunk, int end) {
  ReqData* w = ActionWork(action);
  if (w == nullptr || w->decoderMID == kNoMID) return 200;
  HZN32MID decoder = w->decoderMID;
  uint32_t status = 200;
  // The end without a chunk still goes through Inflate, which is how a truncated stream is
  // noticed.
  if (*chunk != kNoMID || end != 0) {
    HZN32MID out = kNoMID;
    std::string bytes;
    if (*chunk != kNoMID) bytes.assign(static_cast<const char*>(HZN32GetMIDData(*chunk)), HZN32GetMIDSize(*chunk));
    status = Inflate(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                     end, &out);
    HZN32MemDecUseCount(*chunk);
    *chunk = out;
  }
  // The work record lets go of the decoder before it is released, so no later chunk and no
  // ReqDataRelease reaches it again.
  if (status != 200 || end != 0) {
    w = ActionWork(action);
    w->decoderMID = kNoMID;
    w->encodingFlags = static_cast<uint8_t>(w->encodingFlags & ~kEncodingDecoding);
    ReqDecoderRelease(decoder);
  }
  return status;
}

// Returns 0 to go on, or 2 with the reason in *error. The body is gathered in the document only if
// one of the upper four encodingFlags bits is set; otherwise the chunk stays as it came.
int ReqAppendBody(HZN32MID action, int end, HZN32MID* chunk, uint32_t* length, int* hasData, uint32_t* error) {
  *error = 0;
  ReqData* w = ActionWork(action);
  if (w != nullptr && (w->encodingFlags & 0xF0) != 0) {
    if (*chunk != kNoMID) {
      *hasData = 1;
      // Trimmed to the bytes in use, because the decoder takes the handle's size as the input
      // length.
      HZN32ResizeMID(*chunk, *length, 1);
    }
    if (w->decoderMID != kNoMID) {
      uint32_t status = ReqDecodeChunk(action, chunk, end);
      if (status != 200) {
        *error = status;
        return 2;
      }
      *length = *chunk == kNoMID ? 0 : HZN32GetMIDSize(*chunk);
    }
    Action* a = A(action);
    if (*chunk != kNoMID && a->document.entityMID != kNoMID) {
      HZN32MID entity = a->document.entityMID;
      uint32_t old = HZN32GetMIDSize(entity);
      // Here 0 means failure, unlike HZN32ResizeMID, where 0 is success.
      if (MemSetMIDSizeLevel(entity, old + *length, 3) == 0) {
        *error = kStatusDecodeFailed;
        return 2;
      }
      // A body of 1000 bytes and a chunk of 200 give 1200, with the chunk copied to offset 1000.
      // The caller then gets the whole body so far in *chunk, while *length still tells the size
      // of this piece.
      std::memcpy(static_cast<uint8_t*>(HZN32GetMIDData(entity)) + old, HZN32GetMIDData(*chunk), *length);
      HZN32MemDecUseCount(*chunk);
      *chunk = HZN32MemIncUseCount(entity);
    } else if (*chunk != kNoMID) {
      a->document.entityMID = HZN32MemIncUseCount(*chunk);
    }
  }
  w = ActionWork(action);
  if (w != nullptr && (w->encodingFlags & 0x0F) != 0) w->encodingFlags = static_cast<uint8_t>(w->encodingFlags & ~0x02);
  return 0;
}

// The handle holds just a pointer to the z_stream, so the last release must free the stream first.
// inflateEnd is called only if inflateInit2 succeeded.
void ReqDecoderRelease(HZN32MID decoder) {
  if (decoder == kNoMID) return;
  if (HZN32MemGetUseCount(decoder) == 1) {
    DecoderRec* d = static_cast<DecoderRec*>(HZN32GetMIDData(decoder));
    z_stream* z = StreamOf(decoder);
    if (d->initialised != 0) inflateEnd(z);
    delete z;
  }
  HZN32MemDecUseCount(decoder);
}

// Decodes a complete body from separate pieces without an action. One decoder runs through them in
// order, and the last piece must finish the stream: of three, the first two are passed with end 0
// and the third with 1. On success the caller owns *body.
uint32_t ReqDecodeBytes(const char* encoding, const uint8_t* const* pieces, const uint32_t* lengths, int count,
                        HZN32MID* body) {
  *body = kNoMID;
  HZN32MID decoder = DecoderNew();
  if (decoder == kNoMID) return kStatusDecodeFailed;
  static_cast<DecoderRec*>(HZN32GetMIDData(decoder))->raw = HasPrefixNoCase(encoding, "deflate") ? 1 : 0;
  std::string whole;
  uint32_t status = 200;
  for (int k = 0; k < count && status == 200; ++k) {
    HZN32MID out = kNoMID;
    status = Inflate(decoder, pieces[k], lengths[k], k == count - 1 ? 1 : 0, &out);
    if (out != kNoMID) whole.append(static_cast<const char*>(HZN32GetMIDData(out)), HZN32GetMIDSize(out));
    HZN32MemDecUseCount(out);
  }
  // With no pieces the loop never runs and would leave 200 standing.
  if (count == 0) status = kStatusLocalFailed;
  ReqDecoderRelease(decoder);
  if (status != 200) return status;
  *body = HZN32AllocMID(static_cast<uint32_t>(whole.size()), 1);
  if (*body == kNoMID) return kStatusDecodeFailed;
  std::memcpy(HZN32GetMIDData(*body), whole.data(), whole.size());
  return 200;
}

}  // namespace reqman
