// Status replies: the overall status, the XML and WBXML forms, the
// multipart/related body, the post and what its response does.
#include <cstring>
#include <string>

#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/net/devmgmt/mmc.h"
#include "handset_app/browser/net/devmgmt/mmc_tables.h"
#include "platform/browserkit/wbxml_writer.h"

namespace {

constexpr const char* kMethodNames[] = {"", "read", "write", "commit", "disconnect", "open", "retry"};

// The text of a handle without its terminating NUL.
std::string Text(const std::optional<std::string>& handle) {
  return handle ? std::string(handle->c_str()) : std::string();
}

bool ResultOk(int16_t status) { return status == 0 || status == kStsMMCKnownEmpty; }

void AppendEscaped(std::string& out, const std::string& text) {
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += ch; break;
    }
  }
}

void XmlAttribute(std::string& out, const char* name, const std::string& value) {
  out += name;
  out += "=\"";
  AppendEscaped(out, value);
  out += "\"\n";
}

void WbxmlAttrString(WbxmlWriter& w, uint8_t token, const std::string& text) {
  w.Token(token);
  w.InlineString(text.data(), text.size());
}

// "cid:element.N@domain" without "cid:" in angle brackets.
std::string AngleId(const std::string& contentId) {
  std::string id = contentId.rfind("cid:", 0) == 0 ? contentId.substr(4) : contentId;
  return "<" + id + ">";
}

// A MIME parameter value, quoted unless it is a token.
std::string ParamValue(const std::string& value) {
  bool token = !value.empty();
  for (char ch : value)
    if (static_cast<unsigned char>(ch) <= 0x20 || static_cast<unsigned char>(ch) >= 0x7F ||
        std::strchr("()<>@,;:\\\"/[]?=", ch))
      token = false;
  if (token) return value;
  std::string out = "\"";
  for (char ch : value) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

std::string OneLine(const std::string& text) {
  std::string out;
  for (char ch : text)
    if (ch != '\r' && ch != '\n' && ch != '\0') out += ch;
  return out;
}

}  // namespace

uint32_t MMCOverallStatus(const std::deque<MMCElement>& queue) {
  uint32_t overall = kMMCOverallOk;
  for (const MMCElement& e : queue) {
    if (e.status == 0 || e.status == kStsMMCKnownEmpty) continue;
    if (e.status == kStsMMCBadObject || e.status == kStsMMCUnknownObject) {
      overall = kMMCOverallWarning;
      continue;
    }
    return kMMCOverallError;
  }
  return overall;
}

std::string MMCNewContentId() {
  return "cid:element." + std::to_string(MMCContext.counter++) + "@" + kMMCContentIdDomain;
}

std::string MMCReplyXml(const std::deque<MMCElement>& queue, uint32_t overall, const std::string* mmcId) {
  static constexpr const char* kWords[] = {"ERROR", "OK", "WARNING"};
  std::string out = "<mmc>\n<status mmc=\"";
  out += kWords[overall <= 2 ? overall : 0];
  out += "\" ";
  if (mmcId) {
    out += "mmcID=\"";
    AppendEscaped(out, *mmcId);
    out += "\"\n";
  }
  out += ">\n";
  for (const MMCElement& e : queue) {
    out += "<detail ";
    XmlAttribute(out, "id", Text(e.id));
    XmlAttribute(out, "name", kMethodNames[e.method <= 6 ? e.method : 0]);
    if (e.object) XmlAttribute(out, "object", Text(e.object));
    if (e.method == kMMCMethodRead) {
      if (e.valueref)
        XmlAttribute(out, "valueref", Text(e.valueref));
      else
        XmlAttribute(out, "value", Text(e.value));
    }
    if (e.offset) XmlAttribute(out, "offset", std::to_string(e.offset));
    if (e.flags & kMMCFlagSize) XmlAttribute(out, "size", std::to_string(e.size));
    const char* word = ResultOk(e.status) ? "ok" : MMCStatusWord(e.status);
    out += "result=\"";
    out += word ? word : "error";
    out += "\"/>\n";
  }
  out += "</status>\n</mmc>";
  return out;
}

std::vector<uint8_t> MMCReplyWbxml(const std::deque<MMCElement>& queue, uint32_t overall,
                                   const std::string* mmcId, uint32_t publicId) {
  std::vector<uint8_t> out;
  out.reserve(50);
  WbxmlWriter w(&out);
  w.Header(0x01, publicId, 0);
  w.Token(0x45);
  w.Token(0xC7);
  w.Token(overall == kMMCOverallOk ? 0x1B : overall == kMMCOverallWarning ? 0x1F : 0x1C);
  if (mmcId) {
    w.SwitchPage(2);
    w.Token(0x72);
    w.SwitchPage(0);
    w.InlineString(mmcId->data(), mmcId->size());
  }
  w.End();
  static constexpr uint8_t kMethodTokens[] = {0, 0x10, 0x0E, 0x11, 0x12};
  for (const MMCElement& e : queue) {
    w.Token(0x88);
    WbxmlAttrString(w, 0x1D, Text(e.id));
    if (e.method >= 1 && e.method <= 4) {
      w.Token(kMethodTokens[e.method]);
    } else if (e.method == kMMCMethodOpen || e.method == kMMCMethodRetry) {
      w.SwitchPage(2);
      w.Token(e.method == kMMCMethodOpen ? 0x73 : 0x74);
      w.SwitchPage(0);
    }
    if (e.attributeRef) {
      uint8_t page = static_cast<uint8_t>((e.attributeRef >> 24) & 7);
      uint8_t token = static_cast<uint8_t>((e.attributeRef >> 16) & 0xFF);
      if (page) w.SwitchPage(page);
      w.Token(token);
      if (page) w.SwitchPage(0);
    } else if (e.object) {
      WbxmlAttrString(w, 0x1A, Text(e.object));
    }
    if (e.method == kMMCMethodRead) {
      if (e.valueref)
        WbxmlAttrString(w, 0x05, Text(e.valueref));
      else
        WbxmlAttrString(w, 0x0B, Text(e.value));
    }
    if (e.offset) WbxmlAttrString(w, 0x13, std::to_string(e.offset));
    if (e.flags & kMMCFlagSize) WbxmlAttrString(w, 0x14, std::to_string(e.size));
    const char* word = MMCStatusWord(e.status);
    if (ResultOk(e.status))
      w.Token(0x18);
    else if (word)
      WbxmlAttrString(w, 0x17, word);
    else
      w.Token(0x19);
    w.End();
  }
  w.End();
  w.End();
  return out;
}

std::string MMCReplyMultipart(const std::string& typeName, const std::string& contentId, const std::string& reply,
                              const std::deque<MMCElement>& queue, int protocol, std::string* contentType) {
  *contentType = protocol == 1 ? "application/vnd.wap.multipart.related" : "multipart/related";
  *contentType += "; boundary=" + ParamValue(kMMCBoundary) + "; type=" + ParamValue(typeName) +
                  "; start=" + ParamValue(AngleId(contentId));
  const std::string dash = std::string("--") + kMMCBoundary;
  std::string body = dash + "\r\nContent-Type: " + OneLine(typeName) + "\r\nContent-Id: " +
                     OneLine(AngleId(contentId)) + "\r\n\r\n" + reply + "\r\n";
  for (const MMCElement& e : queue) {
    if (e.method != kMMCMethodRead || !e.valueref) continue;
    std::string type = e.headers ? Text(e.headers) : "application/octet-stream";
    body += dash + "\r\nContent-Type: " + OneLine(type) + "\r\nContent-Id: " + OneLine(AngleId(Text(e.valueref))) +
            "\r\n\r\n" + (e.value ? *e.value : std::string()) + "\r\n";
  }
  body += dash + "--";
  return body;
}

uint32_t MMCFinishDocument() {
  MMCContextRecord& c = MMCContext;
  if (!c.statusUri || c.replyQueue.empty()) {
    MMCDocumentRelease();
    MMCSessionEnd();
    if (c.interaction) gMmcNeighbours.RemoveInteraction();
    c.interaction = 0;
    return 0;
  }
  std::string contentId = MMCNewContentId();
  std::string statusUri = *c.statusUri;
  if (!c.proxy) c.proxy = gMmcNeighbours.ProxyFind(kMMCApplication, statusUri.c_str());
  c.overallStatus = MMCOverallStatus(c.replyQueue);
  const std::string* id = c.sessionId ? &*c.sessionId : nullptr;
  std::string typeName;
  std::string reply;
  if (c.documentContentType == kContentIdMmc) {
    std::vector<uint8_t> bytes = MMCReplyWbxml(c.replyQueue, c.overallStatus, id, c.publicId);
    reply.assign(bytes.begin(), bytes.end());
  } else {
    reply = MMCReplyXml(c.replyQueue, c.overallStatus, id);
  }
  const char* name = ContentTypeGetName(c.documentContentType);
  typeName = name ? name : "application/octet-stream";
  MmcRequest post;
  post.kind = MmcRequest::kStatusPost;
  post.url = statusUri;
  post.proxy = c.proxy;
  post.body = MMCReplyMultipart(typeName, contentId, reply, c.replyQueue, gMmcNeighbours.ProxyProtocol(c.proxy),
                                &post.contentType);
  MMCDocumentRelease();
  uint32_t action = gMmcNeighbours.RequestSubmit(post);
  if (!action) {
    // Nothing can carry the reply: the session ends as without one.
    MMCSessionEnd();
    return 0;
  }
  c.statusPost = action;
  return action;
}

void MMCStatusPostDone(uint32_t action, int status, const MmcDocument* document, MmcMultipart multipart) {
  MMCContextRecord& c = MMCContext;
  if (action && action == c.statusPost) {
    c.statusPost = 0;
    const uint8_t type = document ? document->type : 0;
    if (type == kContentIdMmc) {
      MMCStartDocument(*document, std::move(multipart));
    } else if (type == kContentIdWmlc) {
      gMmcNeighbours.ShowDocument(document, nullptr);
      MMCSessionEnd();
    } else if (status >= 200 && status <= 299) {
      if (c.sessionOpen) gMmcNeighbours.ObjectsRevert();
      c.objectsDirty = 0;
      MMCDocumentRelease();
      MMCSessionCleanup();
      if (c.interaction) gMmcNeighbours.RemoveInteraction();
      c.interaction = 0;
    } else {
      const std::string text = "HTTP " + std::to_string(status);
      gMmcNeighbours.ShowDocument(nullptr, text.c_str());
      MMCSessionEnd();
    }
  } else if (!c.sessionOpen && document && document->type == kContentIdMmc) {
    MMCAcknowledgeDocument(*document, std::move(multipart));
  }
  gMmcNeighbours.ActionRelease(action);
}

void MMCAcknowledgeDocument(const MmcDocument& document, MmcMultipart multipart) {
  MMCContextRecord& c = MMCContext;
  if (!MMCLoadDocument(document, std::move(multipart))) return;
  c.documentMmcId.reset();
  while (MMCNextElement()) c.current.status = 0;
  MMCFinishDocument();
  c.statusPost = 0;
}
