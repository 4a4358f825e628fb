#include "handset_app/browser/script/form.h"

#include <cstring>
#include <vector>

#include "handset_app/browser/core/base/local_files.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/wml/binding.h"
#include "handset_app/browser/script/deck_readers.h"
#include "platform/msgcodecs/wsp_multipart.h"

namespace {

constexpr int32_t kFormFile = 1121;
constexpr int kMibUtf8 = 106;
constexpr int kMibUcs2 = 1000;
constexpr int kMibUtf16Be = 1013;
constexpr int kMibUtf16Le = 1014;
constexpr int kMibUtf16 = 1015;

bool IsUtf16(int charset) {
  return charset == kMibUcs2 || charset == kMibUtf16Be || charset == kMibUtf16Le || charset == kMibUtf16;
}

bool Convert(const std::string& text, int charset, std::string* out) {
  const BrowserDevOps& ops = browser_DevOps();
  int32_t n = 0;
  if (!ops.DevITextConvertFromNative(charset, nullptr, text.data(), static_cast<int32_t>(text.size()), nullptr, &n) ||
      n < 0)
    return false;
  std::string bytes(static_cast<size_t>(n) + 1, '\0');
  int32_t written = n;
  if (!ops.DevITextConvertFromNative(charset, nullptr, text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                                     &written) ||
      written < 0 || written > n)
    return false;
  bytes.resize(static_cast<size_t>(written));
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  *out = bytes;
  return true;
}

// UTF-8 to UTF-16 (big-endian, or little-endian for UTF-16LE) behind its
// byte order mark; false on a malformed sequence.
bool Utf16(const std::string& utf8, int charset, std::string* out) {
  bool little = charset == kMibUtf16Le;
  std::string bytes = little ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2);
  auto unit = [&](uint32_t u) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    bytes.push_back(little ? lo : hi);
    bytes.push_back(little ? hi : lo);
  };
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t code;
    size_t extra;
    if (c < 0x80) code = c, extra = 0;
    else if ((c & 0xE0) == 0xC0) code = c & 0x1F, extra = 1;
    else if ((c & 0xF0) == 0xE0) code = c & 0x0F, extra = 2;
    else if ((c & 0xF8) == 0xF0) code = c & 0x07, extra = 3;
    else return false;
    if (i + extra >= utf8.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      code = code << 6 | (cc & 0x3F);
    }
    i += extra + 1;
    if (code > 0x10FFFF) return false;
    if (code >= 0x10000) {
      code -= 0x10000;
      unit(0xD800 | (code >> 10));
      unit(0xDC00 | (code & 0x3FF));
    } else {
      unit(code);
    }
  }
  *out = bytes;
  return true;
}

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != 0 && std::strchr("!'()*,-._~", c) != nullptr);
}

std::string Escape(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string Text(HZN32MID mid) {
  if (mid == kNoMID) return std::string();
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(data, strnlen(data, HZN32GetMIDSize(mid)));
}

struct Field {
  std::string name;
  std::string value;
  bool fromPage;
};

struct Part {
  std::string name;  // converted, unquoted
  std::string filename;
  std::string contentType;
  std::string data;
};

// A file part's data: only a "file:" reference inside the browser's data
// folder; false when it cannot be read.
bool ReadFile(const std::string& reference, std::string* data, std::string* type) {
  std::string relative;
  if (reference.find("file:") == std::string::npos) return false;
  if (!LocalFilePath(reference.substr(reference.find("file:")).c_str(), &relative)) return false;
  if (LocalFileRead(relative, data) != 0) return false;
  const char* mime = LocalFileMimeType(relative);
  *type = mime != nullptr ? mime : "application/octet-stream";
  return true;
}

std::string MultipartText(const std::vector<Part>& parts) {
  std::string body;
  for (const Part& p : parts) {
    body += "--";
    body += kFormBoundary;
    body += "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
    if (!p.filename.empty()) body += "; filename=\"" + p.filename + "\"";
    body += "\r\nContent-Type: " + p.contentType + "\r\n\r\n";
    body += p.data;
    body += "\r\n";
  }
  body += "--";
  body += kFormBoundary;
  body += "--";
  return body;
}

bool MultipartWsp(const std::vector<Part>& parts, std::string* body) {
  uint8_t buffer[1024];
  uint32_t n = wsp::EncodeUintVar(static_cast<uint32_t>(parts.size()), buffer, sizeof buffer);
  body->assign(reinterpret_cast<char*>(buffer), n);
  for (const Part& p : parts) {
    wsp::OutPart out{};
    out.kind = 1;
    out.string = p.contentType.c_str();
    out.name = p.name.c_str();
    out.content_location = p.filename.empty() ? nullptr : p.filename.c_str();
    out.disposition = 128;  // form-data
    out.data_length = static_cast<uint32_t>(p.data.size());
    std::vector<uint8_t> head(64 + p.name.size() + p.filename.size() + p.contentType.size());
    uint32_t k = wsp::EncodeEntryHead(out, head.data(), static_cast<uint32_t>(head.size()));
    if (k == 0) return false;
    body->append(reinterpret_cast<char*>(head.data()), k);
    body->append(p.data);
  }
  return true;
}

HZN32MID Bytes(const std::string& bytes) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 1);
  if (mid != kNoMID && !bytes.empty()) std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  return mid;
}

}  // namespace

std::string FormValueEncode(const std::string& text, int charset, bool fromPageFields, bool multipart) {
  std::string value = text;
  if (fromPageFields) FormUnescape(&value);
  int target = IsUtf16(charset) ? kMibUtf8 : charset;
  std::string converted;
  if (Convert(value, target, &converted)) {
    std::string wide;
    if (!IsUtf16(charset)) value = converted;
    else if (Utf16(converted, charset, &wide)) value = wide;
  }
  return multipart ? value : Escape(value);
}

int FormBuildBody(HZN32MID deck, uint32_t taskElement, HZN32MID pageFields, HZN32MID fieldKinds, int multipart,
                  HZN32MID* headersInOut, int charset, HZN32MID* bodyOut, HZN32MID varsFrom) {
  if (bodyOut == nullptr) return 0;
  auto fill = [varsFrom](std::string* text) {
    if (varsFrom != kNoMID && text->find("$(") != std::string::npos) *text = InteractionSubstituteVars(varsFrom, *text);
  };
  *bodyOut = kNoMID;
  std::vector<Field> fields;
  std::string postdata;
  bool hasPostdata = false;
  {
    WmlDeck d;
    if (taskElement != 0 && d.Open(deck)) {
      hasPostdata = d.Attribute(taskElement, "postdata", &postdata);
      if (!hasPostdata) {
        int postfields = 0;
        for (WbxmlPos c : d.Children(taskElement)) {
          Field f{};
          if (!d.TagIs(c, "postfield") || !d.Attribute(c, "name", &f.name) || !d.Attribute(c, "value", &f.value))
            continue;
          if (multipart && postfields >= kFormMaxMultipartPostfields) break;
          ++postfields;
          fill(&f.name);
          fill(&f.value);
          fields.push_back(f);
        }
      }
    }
  }
  if (hasPostdata) {
    fill(&postdata);
    *bodyOut = postdata.empty() ? kNoMID : Bytes(postdata);
    return 1;
  }
  std::string page = Text(pageFields), kinds = Text(fieldKinds);
  for (size_t start = 0; !page.empty() && start <= page.size();) {
    size_t amp = page.find('&', start);
    std::string pair = page.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = pair.find('=');
    if (!pair.empty()) fields.push_back({pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1), true});
    if (amp == std::string::npos) break;
    start = amp + 1;
  }

  if (!multipart) {
    std::string body;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i != 0) body += "&";
      body += FormValueEncode(fields[i].name, charset, fields[i].fromPage, false) + "=" +
              FormValueEncode(fields[i].value, charset, fields[i].fromPage, false);
    }
    if (!body.empty()) *bodyOut = Bytes(body);
    return 1;
  }

  int kind = browser_Neighbours().ProxyCurrentConnectionKind();
  const char* type = "multipart/form-data";
  if (kind == 1) {
    type = "application/vnd.wap.multipart.form-data";
  } else if (kind != 2) {
    BrowserAssertFailed(kFormFile, __LINE__, "0 && \"posting with unprovisioned proxy\"");
  }
  std::vector<Part> parts;
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    Part p;
    p.name = FormValueEncode(f.name, charset, f.fromPage, true);
    if (i < kinds.size() && kinds[i] == 'f') {
      std::string reference = f.value;
      FormUnescape(&reference);
      if (reference.empty()) continue;
      size_t slash = reference.rfind('/');
      p.filename = slash == std::string::npos ? reference : reference.substr(slash + 1);
      if (!ReadFile(reference, &p.data, &p.contentType)) return 0;
    } else {
      p.contentType = "text/plain";
      p.data = FormValueEncode(f.value, charset, f.fromPage, true);
    }
    parts.push_back(p);
  }
  std::string body;
  if (kind == 1) {
    if (!MultipartWsp(parts, &body)) return 0;
  } else {
    body = MultipartText(parts);
  }
  if (headersInOut != nullptr) {
    if (*headersInOut == kNoMID) *headersInOut = HeaderListNew();
    std::string value = type;
    if (kind != 1) value += std::string("; boundary=") + kFormBoundary;
    *headersInOut = HeaderListSet(*headersInOut, "Content-Type", value.c_str());
  }
  *bodyOut = Bytes(body);
  return *bodyOut != kNoMID ? 1 : 0;
}
