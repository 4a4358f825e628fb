// A reader of WBXML documents (WBXML 1.0 to 1.3): the header (version,
// public id, charset, string table) and the body's elements, attributes and
// content, with code pages, inline and table strings, entities, extensions,
// opaque data and processing instructions. The reader knows no language:
// tags and attributes are given as code page and token (or literal name).
//
// Open checks the whole document once: every multi-byte integer, string
// table offset, string and opaque length is bounded by the buffer, and a
// document that breaks the grammar is refused. The buffer must outlive the
// reader; the parts point into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class WbxmlStatus : uint8_t {
  kOk,
  kTruncated,           // the document ends inside a token, string or element
  kBadVersion,          // not a WBXML version this reader knows (1.0 to 1.3)
  kBadInteger,          // a multi-byte integer longer than 32 bits
  kBadStringIndex,      // a string table offset outside the table or unterminated there
  kBadToken,            // a token that the grammar does not allow where it stands
  kTrailingData,        // bytes after the root element that are not processing instructions
  kUnsupportedCharset,  // UTF-16 strings, which end in two zero bytes
  kTooLarge,            // a buffer longer than 32-bit positions can name
};

// Short name of a status, for traces and test output.
const char* WbxmlStatusName(WbxmlStatus status);

// An element's position: the offset of its start tag in the buffer. No
// element starts at offset 0 (the version byte), so 0 means none.
using WbxmlPos = uint32_t;
constexpr WbxmlPos kWbxmlNoElement = 0;
constexpr uint32_t kWbxmlNoIndex = 0xFFFFFFFFu;

enum class WbxmlPartKind : uint8_t {
  kString,      // STR_I or STR_T: data/length, the bytes without terminator
  kEntity,      // ENTITY: value, the character code
  kExtension,   // EXT_I_n (data/length), EXT_T_n (value) or EXT_n: token is the global token
  kOpaque,      // OPAQUE: data/length
  kValueToken,  // an attribute value token (128 and up) of code page `page`
  kElement,     // content only: value, the child's position
  kPi,          // content only: value, the index of the processing instruction
};

struct WbxmlPart {
  WbxmlPartKind kind;
  uint8_t page;
  uint8_t token;
  uint32_t value;
  const uint8_t* data;
  uint32_t length;
  uint32_t pos;   // offset of the part's token in the buffer
  uint32_t next;  // index of the next content part, kWbxmlNoIndex at the end
};

// An attribute, or the target and value of a processing instruction.
struct WbxmlAttribute {
  uint8_t page;   // attribute code page of the start token
  uint8_t token;  // attribute start token; 0 for a literal name
  const uint8_t* name;  // a literal's name from the string table, else null
  uint32_t nameLength;
  uint32_t firstPart;  // the value's parts: AttributePart(this, 0..partCount)
  uint32_t partCount;
  uint32_t pos;
};

struct WbxmlElement {
  WbxmlPos pos;
  uint32_t end;   // offset just past the element (its END, or its tag)
  uint8_t page;   // tag code page
  uint8_t token;  // tag identity (the low six bits); 0 for a literal name
  bool hasAttributes;
  bool hasContent;
  const uint8_t* name;  // a literal's name from the string table, else null
  uint32_t nameLength;
  uint32_t parent;  // element indices, kWbxmlNoIndex when none
  uint32_t firstChild;
  uint32_t nextSibling;
  uint32_t firstAttribute;
  uint32_t attributeCount;
  uint32_t firstContent;  // part index, kWbxmlNoIndex when empty
};

class WbxmlReader {
 public:
  // Reads a whole document; on any status other than kOk the reader holds
  // no document.
  WbxmlStatus Open(const uint8_t* data, size_t length);
  bool IsOpen() const { return !elements_.empty(); }

  uint8_t Version() const { return version_; }  // 0x00 to 0x03
  uint32_t PublicId() const { return publicId_; }  // 0 when given as a string
  // The public id given as a string table entry, else null.
  const uint8_t* PublicIdText(uint32_t* length) const;
  uint32_t Charset() const { return charset_; }  // IANA MIBenum; 0 unknown
  // The terminated string at a string table offset, or null when the offset
  // is outside the table or the string unterminated there.
  const uint8_t* TableString(uint32_t offset, uint32_t* length) const;

  WbxmlPos Root() const;
  // The element at a position, or null when none starts there.
  const WbxmlElement* Element(WbxmlPos pos) const;
  WbxmlPos Parent(WbxmlPos pos) const;
  WbxmlPos FirstChild(WbxmlPos pos) const;
  WbxmlPos NextSibling(WbxmlPos pos) const;
  // 1 when the element at pos has the tag (page, token), else 0.
  int TagIs(WbxmlPos pos, uint8_t page, uint8_t token) const;

  const WbxmlAttribute* Attribute(WbxmlPos pos, uint32_t index) const;
  const WbxmlPart* AttributePart(const WbxmlAttribute* attribute, uint32_t index) const;
  // Content parts in document order: FirstContent, then NextContent.
  const WbxmlPart* FirstContent(WbxmlPos pos) const;
  const WbxmlPart* NextContent(const WbxmlPart* part) const;
  // Processing instructions, in document order.
  uint32_t PiCount() const { return static_cast<uint32_t>(pis_.size()); }
  const WbxmlAttribute* Pi(uint32_t index) const;

 private:
  struct Cursor;
  WbxmlStatus Parse(Cursor& c, bool charsetIn10);
  WbxmlStatus ParseAttributes(Cursor& c, std::vector<WbxmlAttribute>& into, bool pi);
  WbxmlStatus ParseValuePart(Cursor& c, uint8_t token, WbxmlPart* part);
  uint32_t IndexOf(WbxmlPos pos) const;
  void Reset();

  const uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint8_t version_ = 0;
  uint32_t publicId_ = 0;
  uint32_t publicIdIndex_ = kWbxmlNoIndex;
  uint32_t charset_ = 0;
  const uint8_t* table_ = nullptr;
  uint32_t tableLength_ = 0;
  uint8_t tagPage_ = 0;
  uint8_t attrPage_ = 0;
  std::vector<WbxmlElement> elements_;
  std::vector<WbxmlAttribute> attributes_;
  std::vector<WbxmlAttribute> pis_;
  std::vector<WbxmlPart> parts_;
};
