// The scanner's character-set sniffing states, over at most the first
// 64 KiB of a document.
#include <strings.h>

#include <cstring>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/markup/charset/charset.h"

namespace {

constexpr size_t kSniffLimit = 65536;

// An XML declaration leads from kStart through kXmlDecl to kXmlEncoding. A root tag leads to
// kHeadWait, and a meta element from there or from kHead to kMeta, then to kMetaCharset once the
// cursor stands before the name.
enum class Sniff { kStart, kXmlDecl, kXmlEncoding, kHeadWait, kHead, kMeta, kMetaCharset };

class Sniffer {
 public:
  Sniffer(const char* text, size_t length) : p_(text), end_(text + length) {}

  // A step that does not stop has moved the cursor forward, so the loop ends. Without a
  // declaration the result stays 0.
  uint16_t Run() {
    while (p_ < end_) {
      if (Step()) break;
    }
    return result_;
  }

 private:
  // Consumes `word` (any case) at the cursor.
  bool Take(const char* word) {
    size_t n = std::strlen(word);
    if (static_cast<size_t>(end_ - p_) < n || strncasecmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }
  bool At(const char* word) const {
    size_t n = std::strlen(word);
    return static_cast<size_t>(end_ - p_) >= n && strncasecmp(p_, word, n) == 0;
  }
  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':';
  }
  void Spaces(const char*& q) const {
    while (q < end_ && Space(*q)) ++q;
  }
  void Quote(const char*& q) const {
    if (q < end_ && (*q == '"' || *q == '\'')) ++q;
  }
  // `word` (any case) at q, then q moved past it.
  bool Word(const char*& q, const char* word) const {
    size_t n = std::strlen(word);
    if (static_cast<size_t>(end_ - q) < n || strncasecmp(q, word, n) != 0) return false;
    q += n;
    return true;
  }
  // `name` white space `=` white space and an optional quote.
  bool Assign(const char*& q, const char* name) const {
    // `q` may have moved even when this fails, so callers pass a copy of the cursor and store it
    // back on success.
    if (!Word(q, name)) return false;
    Spaces(q);
    if (q >= end_ || *q != '=') return false;
    ++q;
    Spaces(q);
    Quote(q);
    return true;
  }
  // A charset name at the cursor; its MIBenum through the table.
  bool Name(uint16_t* mib) {
    const char* q = p_;
    while (q < end_ && NameChar(*q)) ++q;
    // True means that a name was read, known or not; an unknown one leaves 0 in `mib`.
    if (q == p_) return false;
    *mib = CharsetFromName(p_, static_cast<size_t>(q - p_));
    p_ = q;
    return true;
  }
  // The meta rules: http-equiv Content-Type, its content up to "charset=";
  // or http-equiv charset and its content.
  bool MetaCharset() {
    const char* q = p_;
    if (!Assign(q, "http-equiv")) return false;
    if (Word(q, "content-type")) {
      Quote(q);
      Spaces(q);
      if (!Assign(q, "content")) return false;
      const char* found = nullptr;
      // Keeps the last "charset=" before the closing bracket. For `http-equiv="Content-Type"
      // content="text/html; charset=iso-8859-1"` the cursor ends at the "i" of the name. The
      // attributes must come in this order.
      for (const char* r = q; r < end_ && *r != '>'; ++r) {
        if (static_cast<size_t>(end_ - r) >= 8 && strncasecmp(r, "charset=", 8) == 0) found = r + 8;
      }
      if (found == nullptr) return false;
      p_ = found;
      return true;
    }
    if (Word(q, "charset")) {
      Quote(q);
      Spaces(q);
      if (!Assign(q, "content")) return false;
      p_ = q;
      return true;
    }
    return false;
  }

  // One rule or one skipped character; true to stop.
  bool Step() {
    uint16_t mib = 0;
    switch (state_) {
      case Sniff::kStart:
        if (Take("<?xml")) return Go(Sniff::kXmlDecl);
        if (Take("<html") || Take("<wml")) return Go(Sniff::kHeadWait);
        break;
      case Sniff::kXmlDecl: {
        if (Take("?>")) return Go(Sniff::kStart);
        const char* q = p_;
        if (Assign(q, "encoding")) {
          p_ = q;
          return Go(Sniff::kXmlEncoding);
        }
        break;
      }
      case Sniff::kXmlEncoding:
        if (Take("?>")) return Go(Sniff::kStart);
        if (Name(&mib)) {
          // An unknown encoding does not end the search: scanning goes on, and after "?>" a meta
          // element can still declare the set.
          if (mib != 0) {
            result_ = mib;
            return true;
          }
          return false;
        }
        break;
      case Sniff::kMeta:
        if (Take(">") || Take("/>")) return Go(Sniff::kHeadWait);
        if (MetaCharset()) return Go(Sniff::kMetaCharset);
        break;
      case Sniff::kMetaCharset:
        if (Take(">") || Take("/>")) return Go(Sniff::kHead);
        if (Name(&mib)) {
          // Here the first name ends the search even when it is unknown, so the result may be 0.
          result_ = mib;
          return true;
        }
        break;
      case Sniff::kHeadWait:
      case Sniff::kHead:
        // The end of the head or of the document ends the search; the body is not scanned.
        if (At("</html") || At("</wml") || At("</head")) return true;
        break;
    }
    // Inside an XML declaration or a meta element these tags are not looked for, so their text is
    // skipped one character at a time.
    if (state_ == Sniff::kStart || state_ == Sniff::kHeadWait || state_ == Sniff::kHead) {
      if (state_ != Sniff::kHead && Take("<head")) return Go(Sniff::kHead);
      if (At("<body")) return true;
      if (Take("<meta")) return Go(Sniff::kMeta);
    }
    ++p_;
    return false;
  }
  bool Go(Sniff next) {
    state_ = next;
    return false;
  }

  const char* p_;
  const char* end_;
  Sniff state_ = Sniff::kStart;
  uint16_t result_ = 0;
};

}  // namespace

uint16_t MarkupSniffCharsetBytes(const char* text, size_t length) {
  if (text == nullptr) return 0;
  return Sniffer(text, length < kSniffLimit ? length : kSniffLimit).Run();
}

uint16_t MarkupSniffCharset(HZN32MID document) {
  const BrowserDevOps& dev = browser_DevOps();
  // Busy is ended on each path, also for no document or a failed growth, which both give 0.
  dev.DevBeginBusy();
  uint16_t result = 0;
  if (document != kNoMID) {
    uint32_t size = HZN32GetMIDSize(document);
    // The scan gets the old size, without the two NULs. They stay on the handle;
    // ContentConvertToNative finds their number from the size before and after and takes them off
    // again.
    if (MemSetMIDSizeLevel(document, size + 2, 3)) {
      char* text = static_cast<char*>(HZN32GetMIDData(document));
      text[size] = '\0';
      text[size + 1] = '\0';
      result = MarkupSniffCharsetBytes(text, size);
    }
  }
  dev.DevEndBusy();
  return result;
}
