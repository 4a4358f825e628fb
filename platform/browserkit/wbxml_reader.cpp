#include "platform/browserkit/wbxml_reader.h"

#include <algorithm>
#include <cstring>

namespace {

// Global tokens, the same on every code page.
constexpr uint8_t kSwitchPage = 0x00;
constexpr uint8_t kEnd = 0x01;
constexpr uint8_t kEntity = 0x02;
constexpr uint8_t kStrI = 0x03;
constexpr uint8_t kLiteral = 0x04;
constexpr uint8_t kExtI0 = 0x40;
constexpr uint8_t kExtI2 = 0x42;
constexpr uint8_t kPi = 0x43;
constexpr uint8_t kLiteralC = 0x44;
constexpr uint8_t kExtT0 = 0x80;
constexpr uint8_t kExtT2 = 0x82;
constexpr uint8_t kStrT = 0x83;
constexpr uint8_t kLiteralA = 0x84;
constexpr uint8_t kExt0 = 0xC0;
constexpr uint8_t kExt2 = 0xC2;
constexpr uint8_t kOpaque = 0xC3;
constexpr uint8_t kLiteralAC = 0xC4;

constexpr uint8_t kTagAttributes = 0x80;
constexpr uint8_t kTagContent = 0x40;
constexpr uint8_t kTagIdentity = 0x3F;

bool IsGlobal(uint8_t t) { return (t & 0x3F) <= 0x04; }

}  // namespace

struct WbxmlReader::Cursor {
  const uint8_t* data;
  uint32_t length;
  uint32_t at = 0;

  bool Byte(uint8_t* out) {
    if (at >= length) return false;
    *out = data[at++];
    return true;
  }
  bool Peek(uint8_t* out) const {
    if (at >= length) return false;
    *out = data[at];
    return true;
  }
  // A multi-byte integer: at most five bytes, 32 bits of value.
  WbxmlStatus Integer(uint32_t* out) {
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
      uint8_t b;
      if (!Byte(&b)) return WbxmlStatus::kTruncated;
      if (i == 4 && (b & 0x80) != 0) return WbxmlStatus::kBadInteger;
      if ((value >> 25) != 0) return WbxmlStatus::kBadInteger;
      value = (value << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) {
        *out = value;
        return WbxmlStatus::kOk;
      }
    }
    return WbxmlStatus::kBadInteger;
  }
  // A string terminated by a zero byte; the cursor steps past the terminator.
  WbxmlStatus Terminated(const uint8_t** text, uint32_t* n) {
    const void* zero = std::memchr(data + at, 0, length - at);
    if (zero == nullptr) return WbxmlStatus::kTruncated;
    *text = data + at;
    *n = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - (data + at));
    at += *n + 1;
    return WbxmlStatus::kOk;
  }
};

#define WBXML_TRY(expr)                                 \
  do {                                                  \
    WbxmlStatus wbxml_status_ = (expr);                 \
    if (wbxml_status_ != WbxmlStatus::kOk) return wbxml_status_; \
  } while (0)

const char* WbxmlStatusName(WbxmlStatus status) {
  switch (status) {
    case WbxmlStatus::kOk: return "ok";
    case WbxmlStatus::kTruncated: return "truncated";
    case WbxmlStatus::kBadVersion: return "bad version";
    case WbxmlStatus::kBadInteger: return "bad integer";
    case WbxmlStatus::kBadStringIndex: return "bad string index";
    case WbxmlStatus::kBadToken: return "bad token";
    case WbxmlStatus::kTrailingData: return "trailing data";
    case WbxmlStatus::kUnsupportedCharset: return "unsupported charset";
    case WbxmlStatus::kTooLarge: return "too large";
  }
  return "unknown";
}

void WbxmlReader::Reset() {
  data_ = nullptr;
  length_ = 0;
  version_ = 0;
  publicId_ = 0;
  publicIdIndex_ = kWbxmlNoIndex;
  charset_ = 0;
  table_ = nullptr;
  tableLength_ = 0;
  tagPage_ = 0;
  attrPage_ = 0;
  elements_.clear();
  attributes_.clear();
  pis_.clear();
  parts_.clear();
}

WbxmlStatus WbxmlReader::Open(const uint8_t* data, size_t length) {
  Reset();
  if (length > 0xFFFFFFFFu) return WbxmlStatus::kTooLarge;
  if (data == nullptr) return WbxmlStatus::kTruncated;
  data_ = data;
  length_ = static_cast<uint32_t>(length);
  Cursor c{data, length_};
  WbxmlStatus status = Parse(c, false);
  if (status != WbxmlStatus::kOk && version_ == 0x00) {
    // WBXML 1.0 has no charset field, but some encoders write one there:
    // a document that does not read without it is read again with it.
    Reset();
    data_ = data;
    length_ = static_cast<uint32_t>(length);
    Cursor again{data, length_};
    status = Parse(again, true);
  }
  if (status != WbxmlStatus::kOk) Reset();
  return status;
}

const uint8_t* WbxmlReader::TableString(uint32_t offset, uint32_t* n) const {
  if (table_ == nullptr || offset >= tableLength_) return nullptr;
  const void* zero = std::memchr(table_ + offset, 0, tableLength_ - offset);
  if (zero == nullptr) return nullptr;
  if (n != nullptr) *n = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - (table_ + offset));
  return table_ + offset;
}

const uint8_t* WbxmlReader::PublicIdText(uint32_t* n) const {
  if (publicIdIndex_ == kWbxmlNoIndex) return nullptr;
  return TableString(publicIdIndex_, n);
}

WbxmlStatus WbxmlReader::Parse(Cursor& c, bool charsetIn10) {
  WBXML_TRY(c.Byte(&version_) ? WbxmlStatus::kOk : WbxmlStatus::kTruncated);
  if (version_ > 0x03) return WbxmlStatus::kBadVersion;
  WBXML_TRY(c.Integer(&publicId_));
  if (publicId_ == 0) WBXML_TRY(c.Integer(&publicIdIndex_));
  if (version_ >= 0x01 || charsetIn10) WBXML_TRY(c.Integer(&charset_));
  if (charset_ == 1013 || charset_ == 1014 || charset_ == 1015) return WbxmlStatus::kUnsupportedCharset;
  WBXML_TRY(c.Integer(&tableLength_));
  if (tableLength_ > c.length - c.at) return WbxmlStatus::kTruncated;
  table_ = c.data + c.at;
  c.at += tableLength_;
  if (publicIdIndex_ != kWbxmlNoIndex && PublicIdText(nullptr) == nullptr) return WbxmlStatus::kBadStringIndex;

  std::vector<uint32_t> open;  // indices of elements whose content is being read
  std::vector<uint32_t> lastChild;
  std::vector<uint32_t> lastContent;
  bool rootDone = false;
  for (;;) {
    uint8_t t;
    if (!c.Peek(&t)) {
      if (!open.empty() || !rootDone) return WbxmlStatus::kTruncated;
      return WbxmlStatus::kOk;
    }
    uint32_t pos = c.at;
    // The kit's compiled documents end with spare END tokens after the root.
    if (rootDone && t == kEnd) {
      ++c.at;
      continue;
    }
    if (rootDone && t != kPi) return WbxmlStatus::kTrailingData;
    ++c.at;
    if (t == kSwitchPage) {
      WBXML_TRY(c.Byte(&tagPage_) ? WbxmlStatus::kOk : WbxmlStatus::kTruncated);
      continue;
    }
    if (t == kPi) {
      WBXML_TRY(ParseAttributes(c, pis_, true));
      if (!open.empty()) {
        WbxmlPart part{WbxmlPartKind::kPi, 0, t, static_cast<uint32_t>(pis_.size() - 1), nullptr, 0, pos, kWbxmlNoIndex};
        parts_.push_back(part);
        uint32_t index = static_cast<uint32_t>(parts_.size() - 1);
        WbxmlElement& parent = elements_[open.back()];
        if (lastContent.back() == kWbxmlNoIndex) parent.firstContent = index;
        else parts_[lastContent.back()].next = index;
        lastContent.back() = index;
      }
      continue;
    }
    if (t == kEnd) {
      if (open.empty()) return WbxmlStatus::kBadToken;
      elements_[open.back()].end = c.at;
      open.pop_back();
      lastChild.pop_back();
      lastContent.pop_back();
      if (open.empty()) rootDone = true;
      continue;
    }
    WbxmlPart part{WbxmlPartKind::kString, tagPage_, t, 0, nullptr, 0, pos, kWbxmlNoIndex};
    bool isElement = !IsGlobal(t) || t == kLiteral || t == kLiteralC || t == kLiteralA || t == kLiteralAC;
    if (!isElement) {
      if (open.empty()) return WbxmlStatus::kBadToken;  // content outside the root
      if (t >= kExtI0 && t <= kExtI2) {
        part.kind = WbxmlPartKind::kExtension;
        WBXML_TRY(c.Terminated(&part.data, &part.length));
      } else {
        WBXML_TRY(ParseValuePart(c, t, &part));
        if (part.kind == WbxmlPartKind::kValueToken) return WbxmlStatus::kBadToken;
      }
    } else {
      if (elements_.size() >= 0xFFFFFFF0u) return WbxmlStatus::kTooLarge;
      WbxmlElement e{};
      e.pos = pos;
      e.page = tagPage_;
      e.token = (t & kTagIdentity) == kLiteral ? 0 : (t & kTagIdentity);
      e.hasAttributes = (t & kTagAttributes) != 0;
      e.hasContent = (t & kTagContent) != 0;
      e.parent = open.empty() ? kWbxmlNoIndex : open.back();
      e.firstChild = e.nextSibling = e.firstContent = kWbxmlNoIndex;
      if (e.token == 0) {
        uint32_t offset;
        WBXML_TRY(c.Integer(&offset));
        e.name = TableString(offset, &e.nameLength);
        if (e.name == nullptr) return WbxmlStatus::kBadStringIndex;
      }
      e.firstAttribute = static_cast<uint32_t>(attributes_.size());
      if (e.hasAttributes) WBXML_TRY(ParseAttributes(c, attributes_, false));
      e.attributeCount = static_cast<uint32_t>(attributes_.size()) - e.firstAttribute;
      e.end = c.at;
      uint32_t index = static_cast<uint32_t>(elements_.size());
      elements_.push_back(e);
      if (!open.empty()) {
        if (lastChild.back() == kWbxmlNoIndex) elements_[open.back()].firstChild = index;
        else elements_[lastChild.back()].nextSibling = index;
        lastChild.back() = index;
        part.kind = WbxmlPartKind::kElement;
        part.value = pos;
      }
      if (e.hasContent) {
        if (!open.empty()) {
          parts_.push_back(part);
          uint32_t p = static_cast<uint32_t>(parts_.size() - 1);
          if (lastContent.back() == kWbxmlNoIndex) elements_[open.back()].firstContent = p;
          else parts_[lastContent.back()].next = p;
          lastContent.back() = p;
        }
        open.push_back(index);
        lastChild.push_back(kWbxmlNoIndex);
        lastContent.push_back(kWbxmlNoIndex);
        continue;
      }
      if (open.empty()) {
        rootDone = true;
        continue;
      }
    }
    parts_.push_back(part);
    uint32_t p = static_cast<uint32_t>(parts_.size() - 1);
    if (lastContent.back() == kWbxmlNoIndex) elements_[open.back()].firstContent = p;
    else parts_[lastContent.back()].next = p;
    lastContent.back() = p;
  }
}

// A string, entity, extension, opaque or value token, its token already read.
WbxmlStatus WbxmlReader::ParseValuePart(Cursor& c, uint8_t t, WbxmlPart* part) {
  part->token = t;
  if (t == kStrI) {
    part->kind = WbxmlPartKind::kString;
    return c.Terminated(&part->data, &part->length);
  }
  if (t == kStrT) {
    uint32_t offset;
    WBXML_TRY(c.Integer(&offset));
    part->kind = WbxmlPartKind::kString;
    part->value = offset;
    part->data = TableString(offset, &part->length);
    return part->data == nullptr ? WbxmlStatus::kBadStringIndex : WbxmlStatus::kOk;
  }
  if (t == kEntity) {
    part->kind = WbxmlPartKind::kEntity;
    return c.Integer(&part->value);
  }
  if (t >= kExtI0 && t <= kExtI2) {
    part->kind = WbxmlPartKind::kExtension;
    return c.Terminated(&part->data, &part->length);
  }
  if (t >= kExtT0 && t <= kExtT2) {
    part->kind = WbxmlPartKind::kExtension;
    return c.Integer(&part->value);
  }
  if (t >= kExt0 && t <= kExt2) {
    part->kind = WbxmlPartKind::kExtension;
    return WbxmlStatus::kOk;
  }
  if (t == kOpaque) {
    uint32_t n;
    WBXML_TRY(c.Integer(&n));
    if (n > c.length - c.at) return WbxmlStatus::kTruncated;
    part->kind = WbxmlPartKind::kOpaque;
    part->data = c.data + c.at;
    part->length = n;
    c.at += n;
    return WbxmlStatus::kOk;
  }
  if (!IsGlobal(t) && t >= 0x80) {
    part->kind = WbxmlPartKind::kValueToken;
    return WbxmlStatus::kOk;
  }
  return WbxmlStatus::kBadToken;
}

// Attributes up to their END; for a processing instruction one target and
// its value.
WbxmlStatus WbxmlReader::ParseAttributes(Cursor& c, std::vector<WbxmlAttribute>& into, bool pi) {
  size_t first = into.size();
  for (;;) {
    uint32_t pos = c.at;
    uint8_t t;
    if (!c.Byte(&t)) return WbxmlStatus::kTruncated;
    if (t == kEnd) {
      if (into.size() == first) return WbxmlStatus::kBadToken;  // at least one attribute
      return WbxmlStatus::kOk;
    }
    if (t == kSwitchPage) {
      if (!c.Byte(&attrPage_)) return WbxmlStatus::kTruncated;
      continue;
    }
    if (t == kLiteral || (!IsGlobal(t) && t < 0x80)) {
      if (pi && into.size() > first) return WbxmlStatus::kBadToken;
      WbxmlAttribute a{attrPage_, 0, nullptr, 0, static_cast<uint32_t>(parts_.size()), 0, pos};
      if (t == kLiteral) {
        uint32_t offset;
        WBXML_TRY(c.Integer(&offset));
        a.name = TableString(offset, &a.nameLength);
        if (a.name == nullptr) return WbxmlStatus::kBadStringIndex;
      } else {
        a.token = t;
      }
      into.push_back(a);
      continue;
    }
    if (into.size() == first) return WbxmlStatus::kBadToken;  // a value before any start
    WbxmlPart part{WbxmlPartKind::kString, attrPage_, t, 0, nullptr, 0, pos, kWbxmlNoIndex};
    WBXML_TRY(ParseValuePart(c, t, &part));
    parts_.push_back(part);
    ++into.back().partCount;
  }
}

uint32_t WbxmlReader::IndexOf(WbxmlPos pos) const {
  if (pos == kWbxmlNoElement) return kWbxmlNoIndex;
  auto it = std::lower_bound(elements_.begin(), elements_.end(), pos,
                             [](const WbxmlElement& e, WbxmlPos p) { return e.pos < p; });
  if (it == elements_.end() || it->pos != pos) return kWbxmlNoIndex;
  return static_cast<uint32_t>(it - elements_.begin());
}

WbxmlPos WbxmlReader::Root() const { return elements_.empty() ? kWbxmlNoElement : elements_[0].pos; }

const WbxmlElement* WbxmlReader::Element(WbxmlPos pos) const {
  uint32_t i = IndexOf(pos);
  return i == kWbxmlNoIndex ? nullptr : &elements_[i];
}

WbxmlPos WbxmlReader::Parent(WbxmlPos pos) const {
  const WbxmlElement* e = Element(pos);
  return e == nullptr || e->parent == kWbxmlNoIndex ? kWbxmlNoElement : elements_[e->parent].pos;
}

WbxmlPos WbxmlReader::FirstChild(WbxmlPos pos) const {
  const WbxmlElement* e = Element(pos);
  return e == nullptr || e->firstChild == kWbxmlNoIndex ? kWbxmlNoElement : elements_[e->firstChild].pos;
}

WbxmlPos WbxmlReader::NextSibling(WbxmlPos pos) const {
  const WbxmlElement* e = Element(pos);
  return e == nullptr || e->nextSibling == kWbxmlNoIndex ? kWbxmlNoElement : elements_[e->nextSibling].pos;
}

int WbxmlReader::TagIs(WbxmlPos pos, uint8_t page, uint8_t token) const {
  const WbxmlElement* e = Element(pos);
  return e != nullptr && e->token != 0 && e->page == page && e->token == token ? 1 : 0;
}

const WbxmlAttribute* WbxmlReader::Attribute(WbxmlPos pos, uint32_t index) const {
  const WbxmlElement* e = Element(pos);
  if (e == nullptr || index >= e->attributeCount) return nullptr;
  return &attributes_[e->firstAttribute + index];
}

const WbxmlPart* WbxmlReader::AttributePart(const WbxmlAttribute* a, uint32_t index) const {
  if (a == nullptr || index >= a->partCount || a->firstPart + index >= parts_.size()) return nullptr;
  return &parts_[a->firstPart + index];
}

const WbxmlPart* WbxmlReader::FirstContent(WbxmlPos pos) const {
  const WbxmlElement* e = Element(pos);
  return e == nullptr || e->firstContent == kWbxmlNoIndex ? nullptr : &parts_[e->firstContent];
}

const WbxmlPart* WbxmlReader::NextContent(const WbxmlPart* part) const {
  if (part == nullptr || part->next == kWbxmlNoIndex || part->next >= parts_.size()) return nullptr;
  return &parts_[part->next];
}

const WbxmlAttribute* WbxmlReader::Pi(uint32_t index) const {
  return index < pis_.size() ? &pis_[index] : nullptr;
}
