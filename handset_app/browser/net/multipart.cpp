/*
 * Splits a multipart body into decoded parts and keeps them as one flat byte image in a kit
 * handle. MultipartDocumentNew parses, resolves locations and saves; after that each accessor
 * loads the whole image into a temporary Doc, and the two setters write it back into the same
 * handle. No state lives outside the handle, so calls depend only on what was last saved. Part
 * indexes are 1-based throughout, which leaves 0 to mean none.
 */
#include "handset_app/browser/net/multipart.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "handset_app/browser/core/util/header_list.h"
#include "platform/browserkit/url_resolve.h"

namespace reqman {

namespace {

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t k = 0; k < n; ++k) {
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) return false;
  }
  return true;
}

bool StartsNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  return a.size() >= n && EqualNoCase(a.substr(0, n), b);
}

// A carriage return is stripped at the end only, where a CRLF line leaves it.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

int B64(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Six bits are gathered per character and a byte is emitted once eight are there. "TWE=" gives 19,
// 22 and 4: after the second, 1238 >> 4 is 77, 'M'; after the third, the low byte of 79236 >> 2 is
// 97, 'a'. The first '=' ends the data, and leftover bits are dropped. Old bits shifted out of the
// accumulator do no harm, as only the low byte is taken.
bool DecodeBase64(const std::string& in, std::string* out) {
  out->clear();
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : in) {
    if (c == '=') break;
    int v = B64(c);
    if (v < 0) {
      // Line breaks and blanks are skipped because encoded bodies are wrapped; any other foreign
      // character refuses the body.
      if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
      return false;
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return true;
}

int Hex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<unsigned char>(std::tolower(c));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An '=' at a line end is a soft break and vanishes with the break, and "=3D" becomes 3 * 16 + 13
// = 61, which is '='. An '=' followed by anything else is kept as text, so this decoder cannot
// fail.
std::string DecodeQuotedPrintable(const std::string& in) {
  std::string out;
  for (size_t k = 0; k < in.size(); ++k) {
    if (in[k] != '=') {
      out.push_back(in[k]);
      continue;
    }
    if (k + 1 < in.size() && in[k + 1] == '\n') {
      k += 1;
    } else if (k + 2 < in.size() && in[k + 1] == '\r' && in[k + 2] == '\n') {
      k += 2;
    } else if (k + 2 < in.size() && Hex(static_cast<unsigned char>(in[k + 1])) >= 0 &&
               Hex(static_cast<unsigned char>(in[k + 2])) >= 0) {
      out.push_back(static_cast<char>(Hex(static_cast<unsigned char>(in[k + 1])) * 16 +
                                      Hex(static_cast<unsigned char>(in[k + 2]))));
      k += 2;
    } else {
      out.push_back('=');
    }
  }
  return out;
}

// One part: headers up to the empty line, then the body.
bool ParsePart(const std::string& raw, MimePart* part) {
  size_t at = 0;
  for (;;) {
    size_t eol = raw.find('\n', at);
    if (eol == std::string::npos) {
      // Headers only, without a body.
      std::string line = Trim(raw.substr(at));
      // Reached when no line break is left. Blank remains give a valid part with an empty body; a
      // last header line without its line break refuses the part.
      if (!line.empty()) return false;
      return true;
    }
    std::string line = raw.substr(at, eol - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = eol + 1;
    if (line.empty()) break;
    // A folded line is joined to the previous header's value with one space. As the very first
    // line it has nothing to join and is read as a header of its own.
    if ((line[0] == ' ' || line[0] == '\t') && !part->headers.empty()) {
      part->headers.back().second += " " + Trim(line);
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    part->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  std::string body = raw.substr(at);
  // An encoding other than the two known ones leaves the body as it came.
  const std::string* encoding = part->Header("Content-Transfer-Encoding");
  if (encoding != nullptr && EqualNoCase(Trim(*encoding), "base64")) {
    if (!DecodeBase64(body, &part->body)) return false;
  } else if (encoding != nullptr && EqualNoCase(Trim(*encoding), "quoted-printable")) {
    part->body = DecodeQuotedPrintable(body);
  } else {
    part->body = body;
  }
  return true;
}

// ---- The document in a handle ----
// "MPD1", count, root, start, then per part the lengths of its location,
// Content-ID, type, header pairs ("name\0value\0"...) and body, and the bytes.

struct DocPart {
  std::string location, cid, type, headers, body;
};
// Both root and start are part indexes, with 0 for none. The start comes from the Content-Type
// when the document is built, the root only from MultipartSetRoot.
struct Doc {
  uint32_t root = 0;
  uint32_t start = 0;
  std::vector<DocPart> parts;
};

// Most significant byte first, matching Get32.
void Put32(std::string* s, uint32_t v) {
  for (int k = 3; k >= 0; --k) s->push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}
bool Get32(const uint8_t* p, size_t n, size_t* at, uint32_t* v) {
  // The subtraction wraps when the position is past the end, which is why the second test is
  // needed beside it.
  if (n - *at < 4 || *at > n) return false;
  *v = (uint32_t{p[*at]} << 24) | (uint32_t{p[*at + 1]} << 16) | (uint32_t{p[*at + 2]} << 8) | p[*at + 3];
  *at += 4;
  return true;
}

// Copies everything out of the handle, so the caller may resize that handle afterwards. On false
// the Doc may be half filled and must not be used.
bool Load(HZN32MID mid, Doc* doc) {
  if (mid == kNoMID) return false;
  const uint8_t* p = static_cast<const uint8_t*>(HZN32GetMIDData(mid));
  size_t n = HZN32GetMIDSize(mid);
  // The tag and three numbers take 16 bytes, so after this test the three reads below cannot run
  // out.
  if (n < 16 || std::memcmp(p, "MPD1", 4) != 0) return false;
  size_t at = 4;
  uint32_t count = 0;
  Get32(p, n, &at, &count);
  Get32(p, n, &at, &doc->root);
  Get32(p, n, &at, &doc->start);
  // The count is not trusted for any allocation: each part needs at least 20 bytes of lengths, so
  // too large a count ends in a failed read.
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t len[5];
    for (uint32_t& l : len) {
      if (!Get32(p, n, &at, &l)) return false;
    }
    DocPart part;
    std::string* fields[5] = {&part.location, &part.cid, &part.type, &part.headers, &part.body};
    for (int f = 0; f < 5; ++f) {
      // Compared with the bytes left rather than added to the position, so a huge length cannot
      // wrap around.
      if (len[f] > n - at) return false;
      fields[f]->assign(reinterpret_cast<const char*>(p + at), len[f]);
      at += len[f];
    }
    doc->parts.push_back(std::move(part));
  }
  return true;
}

// One part with type "text/plain", body "hi" and nothing else takes 16 + 20 + 10 + 2 = 48 bytes.
// With a given handle the image is rewritten in place, so the caller's handle stays the document.
HZN32MID Save(const Doc& doc, HZN32MID into) {
  std::string s = "MPD1";
  Put32(&s, static_cast<uint32_t>(doc.parts.size()));
  Put32(&s, doc.root);
  Put32(&s, doc.start);
  for (const DocPart& part : doc.parts) {
    for (const std::string* f : {&part.location, &part.cid, &part.type, &part.headers, &part.body}) {
      Put32(&s, static_cast<uint32_t>(f->size()));
    }
    s += part.location + part.cid + part.type + part.headers + part.body;
  }
  if (into == kNoMID) {
    into = HZN32AllocMID(static_cast<uint32_t>(s.size()), 1);
    if (into == kNoMID) return kNoMID;
  } else if (HZN32ResizeMID(into, static_cast<uint32_t>(s.size()), 1) != 0) {
    return kNoMID;
  }
  // The data pointer is fetched after the allocation or resize, since a resize may move the block.
  std::memcpy(HZN32GetMIDData(into), s.data(), s.size());
  return into;
}

// Applied to both the Content-ID and the "start" parameter, so "<a@b>" and "a@b" compare equal.
std::string Unbracket(const std::string& id) {
  std::string t = Trim(id);
  if (t.size() >= 2 && t.front() == '<' && t.back() == '>') return t.substr(1, t.size() - 2);
  return t;
}

// The terminating zero is stored too, so the handle can be read as a C string.
HZN32MID TextMID(const std::string& text) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(text.size() + 1), 1);
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), text.c_str(), text.size() + 1);
  return mid;
}

}  // namespace

// The first header of that name wins. The pointer leads into the part and dies when its headers
// change.
const std::string* MimePart::Header(const char* name) const {
  for (const auto& h : headers) {
    if (EqualNoCase(h.first, name)) return &h.second;
  }
  return nullptr;
}

std::string MimeBaseType(const std::string& contentType) {
  std::string t = Trim(contentType.substr(0, contentType.find(';')));
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// In 'multipart/related; boundary="a;b"; start=x' the quoted value is taken up to its closing
// quote and the search for the next ';' resumes there, so the ';' inside it does not split the
// list. An unclosed quote takes the rest of the text.
std::string MimeParam(const std::string& contentType, const char* name) {
  size_t at = contentType.find(';');
  while (at != std::string::npos) {
    ++at;
    size_t eq = contentType.find('=', at);
    if (eq == std::string::npos) return "";
    std::string key = Trim(contentType.substr(at, eq - at));
    size_t v = eq + 1;
    while (v < contentType.size() && (contentType[v] == ' ' || contentType[v] == '\t')) ++v;
    std::string value;
    size_t next;
    if (v < contentType.size() && contentType[v] == '"') {
      size_t close = contentType.find('"', v + 1);
      if (close == std::string::npos) close = contentType.size();
      value = contentType.substr(v + 1, close - v - 1);
      next = contentType.find(';', close);
    } else {
      next = contentType.find(';', v);
      value = Trim(contentType.substr(v, next == std::string::npos ? std::string::npos : next - v));
    }
    if (EqualNoCase(key, name)) return value;
    at = next;
  }
  return "";
}

// Each delimiter closes one part and opens the next. With boundary "b", the text "--b\r\nA:
// 1\r\n\r\nhi\r\n--b--" has its first line end at 4 and the next delimiter at 17; stepping back
// over the break gives bytes 5 to 14 as the part. On false the parts read so far stay in the
// vector.
bool MultipartParse(const uint8_t* data, size_t length, const std::string& boundary, std::vector<MimePart>* parts) {
  parts->clear();
  if (boundary.empty() || boundary.size() > 70) return false;
  const std::string text(reinterpret_cast<const char*>(data), length);
  const std::string dash = "--" + boundary;
  // Delimiters begin a line.
  auto findDelimiter = [&](size_t from) {
    for (size_t at = text.find(dash, from); at != std::string::npos; at = text.find(dash, at + 1)) {
      if (at == 0 || text[at - 1] == '\n') return at;
    }
    return std::string::npos;
  };
  size_t at = findDelimiter(0);
  if (at == std::string::npos) return false;
  for (;;) {
    size_t after = at + dash.size();
    // The closing delimiter succeeds only after at least one part; what follows it is ignored.
    if (text.compare(after, 2, "--") == 0) return !parts->empty();
    size_t eol = text.find('\n', after);
    if (eol == std::string::npos) return !parts->empty();
    size_t next = findDelimiter(eol + 1);
    // A part with no delimiter after it was cut short, and the whole body is refused.
    if (next == std::string::npos) return false;
    // The line break before the delimiter belongs to it.
    size_t end = next;
    if (end > eol + 1 && text[end - 1] == '\n') --end;
    if (end > eol + 1 && text[end - 1] == '\r') --end;
    if (end < eol + 1) end = eol + 1;
    MimePart part;
    if (!ParsePart(text.substr(eol + 1, end - (eol + 1)), &part)) return false;
    if (parts->size() == kMultipartMaxParts) return false;
    parts->push_back(std::move(part));
    at = next;
  }
}

HZN32MID MultipartDocumentNew(const char* contentType, const uint8_t* body, size_t length, const char* base) {
  if (contentType == nullptr || body == nullptr) return kNoMID;
  std::string type = contentType;
  std::vector<MimePart> parts;
  if (!MultipartParse(body, length, MimeParam(type, "boundary"), &parts)) return kNoMID;
  Doc doc;
  std::string start = Unbracket(MimeParam(type, "start"));
  for (const MimePart& p : parts) {
    DocPart d;
    const std::string* location = p.Header("Content-Location");
    if (location != nullptr) {
      d.location = Trim(*location);
      // A location holding control bytes names no URL: the part has none.
      for (char c : d.location) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          d.location.clear();
          // Leaving at once is needed: clearing the string has invalidated the loop's iterators.
          break;
        }
      }
      if (base != nullptr && !d.location.empty()) {
        // The first call, without a buffer, yields the length and the second fills the text plus
        // its terminator. When resolving fails the location stays as written.
        long n = UrlResolve(base, d.location.c_str(), nullptr, 0);
        if (n >= 0) {
          std::string out(static_cast<size_t>(n) + 1, '\0');
          UrlResolve(base, d.location.c_str(), out.data(), out.size());
          out.resize(static_cast<size_t>(n));
          d.location = out;
        }
      }
    }
    const std::string* cid = p.Header("Content-ID");
    if (cid != nullptr) d.cid = Unbracket(*cid);
    const std::string* ct = p.Header("Content-Type");
    d.type = ct != nullptr ? *ct : "text/plain";
    for (const auto& h : p.headers) {
      // The body is stored decoded, so keeping this header would have a reader decode it twice.
      if (EqualNoCase(h.first, "Content-Transfer-Encoding")) continue;
      d.headers += h.first;
      d.headers.push_back('\0');
      d.headers += h.second;
      d.headers.push_back('\0');
    }
    d.body = p.body;
    // The part is not in the list yet, hence the + 1. The test for 0 lets the first of several
    // equal Content-IDs win.
    if (!start.empty() && d.cid == start && doc.start == 0) doc.start = static_cast<uint32_t>(doc.parts.size() + 1);
    doc.parts.push_back(std::move(d));
  }
  return Save(doc, kNoMID);
}

int MultipartCount(HZN32MID document) {
  Doc doc;
  return Load(document, &doc) ? static_cast<int>(doc.parts.size()) : 0;
}

int MultipartStart(HZN32MID document) {
  Doc doc;
  return Load(document, &doc) ? static_cast<int>(doc.start) : 0;
}

int MultipartRoot(HZN32MID document) {
  Doc doc;
  return Load(document, &doc) ? static_cast<int>(doc.root) : 0;
}

// Setting 0 takes the root away, and MultipartFind then answers 0 for "thismessage:/". A handle
// that does not load is left as it is.
void MultipartSetRoot(HZN32MID document, int index) {
  Doc doc;
  if (!Load(document, &doc)) return;
  doc.root = static_cast<uint32_t>(index);
  Save(doc, document);
}

// True speaks for the document and the index only; a failed allocation shows as kNoMID in its own
// output. The body handle holds exactly the part's bytes with no terminator, unlike the location.
bool MultipartPart(HZN32MID document, int index, HZN32MID* headers, HZN32MID* body, HZN32MID* location) {
  Doc doc;
  if (!Load(document, &doc) || index < 1 || static_cast<size_t>(index) > doc.parts.size()) return false;
  const DocPart& p = doc.parts[static_cast<size_t>(index - 1)];
  if (headers != nullptr) {
    HZN32MID list = HeaderListNew();
    size_t at = 0;
    // Each name and value ends in a zero byte, so a pair "A", "1" moves the position from 0 to 2
    // and then to 4.
    while (at < p.headers.size()) {
      std::string name = p.headers.c_str() + at;
      at += name.size() + 1;
      std::string value = at < p.headers.size() ? p.headers.c_str() + at : "";
      at += value.size() + 1;
      list = HeaderListSet(list, name.c_str(), value.c_str());
    }
    *headers = list;
  }
  if (body != nullptr) {
    *body = HZN32AllocMID(static_cast<uint32_t>(p.body.size()), 1);
    if (*body != kNoMID) std::memcpy(HZN32GetMIDData(*body), p.body.data(), p.body.size());
  }
  if (location != nullptr) *location = p.location.empty() ? kNoMID : TextMID(p.location);
  return true;
}

std::string MultipartPartLocation(HZN32MID document, int index) {
  Doc doc;
  if (!Load(document, &doc) || index < 1 || static_cast<size_t>(index) > doc.parts.size()) return "";
  return doc.parts[static_cast<size_t>(index - 1)].location;
}

std::string MultipartPartType(HZN32MID document, int index) {
  Doc doc;
  if (!Load(document, &doc) || index < 1 || static_cast<size_t>(index) > doc.parts.size()) return "";
  return doc.parts[static_cast<size_t>(index - 1)].type;
}

// The new bytes are copied in and the body handle is neither kept nor freed; kNoMID empties the
// part. Its stored headers, type and location stay as they were.
void MultipartSetBody(HZN32MID document, int index, HZN32MID body) {
  Doc doc;
  if (!Load(document, &doc) || index < 1 || static_cast<size_t>(index) > doc.parts.size()) return;
  std::string& b = doc.parts[static_cast<size_t>(index - 1)].body;
  if (body == kNoMID) {
    b.clear();
  } else {
    b.assign(static_cast<const char*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body));
  }
  Save(doc, document);
}

int MultipartFind(HZN32MID document, const char* url) {
  Doc doc;
  if (url == nullptr || !Load(document, &doc)) return 0;
  std::string u = url;
  // Locations were resolved against the base when the document was built and are compared byte for
  // byte, so a relative URL must be resolved before the call. The first match wins.
  auto byLocation = [&](const std::string& text) {
    for (size_t k = 0; k < doc.parts.size(); ++k) {
      if (!doc.parts[k].location.empty() && doc.parts[k].location == text) return static_cast<int>(k + 1);
    }
    return 0;
  };
  auto byCid = [&](const std::string& text) {
    for (size_t k = 0; k < doc.parts.size(); ++k) {
      if (!doc.parts[k].cid.empty() && doc.parts[k].cid == text) return static_cast<int>(k + 1);
    }
    return 0;
  };
  // Only the bare 13-character form means the root; a longer "thismessage:/x" goes on to the
  // location search.
  if (StartsNoCase(u, "thismessage:/") && u.size() == 13) {
    return doc.root != 0 ? static_cast<int>(doc.root) : 0;
  }
  if (StartsNoCase(u, "seq:")) {
    const char* digits = url + 4;
    // strtol would also accept leading blanks and a sign, so a digit is demanded first. With three
    // parts "seq:2" gives 2, while "seq:4" and "seq:2x" give 0; a number too big for long is
    // clamped and fails the range test.
    if (*digits < '0' || *digits > '9') return 0;
    char* end = nullptr;
    long n = std::strtol(digits, &end, 10);
    if (*end != 0 || n < 1 || static_cast<size_t>(n) > doc.parts.size()) return 0;
    return static_cast<int>(n);
  }
  if (StartsNoCase(u, "cid:")) {
    int k = byCid(u.substr(4));
    return k != 0 ? k : byLocation(u);
  }
  int k = byLocation(u);
  return k != 0 ? k : byCid(u);
}

}  // namespace reqman
