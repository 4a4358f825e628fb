// WSP content types, part headers and multipart entries (WAP-230 8.4 and
// 8.5), over a body held as a vector of chunks. Free of any engine's types:
// the MMS engine and the browser kit both build on it.
#pragma once

#include <cstdint>

namespace wsp {

// Results, in the MMS engine's numbering.
constexpr int kOk = 0;
constexpr int kOutOfMemory = 1;
constexpr int kMimeError = 714;    // a value does not fit the writer's space
constexpr int kParseError = 701;   // the bytes break the encoding
constexpr int kTableFull = 702;    // no free session row
constexpr int kIncomplete = 720;   // the body ends before a value does
constexpr int kPackOver = 723;     // the last part of a body was written

// Well-known numbers used by the codec.
constexpr uint8_t kHeaderContentType = 0x04;
constexpr uint8_t kHeaderContentLocation = 0x0E;
constexpr uint8_t kHeaderContentId = 0x40;
constexpr uint8_t kHeaderContentDisposition = 0x2E;
constexpr uint8_t kHeaderContentDisposition14 = 0x45;
constexpr uint8_t kHeaderContentEncoding = 0x0B;
constexpr uint8_t kParamCharset = 0x01;
constexpr uint8_t kParamName = 0x05;
constexpr uint8_t kParamFilename = 0x06;
constexpr uint8_t kParamType = 0x09;
constexpr uint8_t kParamStart = 0x0A;
constexpr uint8_t kParamName14 = 0x17;
constexpr uint8_t kParamStart14 = 0x19;
constexpr uint16_t kTypeMultipartMixed = 0x23;
constexpr uint16_t kTypeMultipartAlternative = 0x26;
constexpr uint16_t kTypeMultipartRelated = 0x33;

// One chunk of a body. The data may be rewritten in place by a decoder.
struct Chunk {
  uint8_t* data;
  uint32_t length;
};

// A reading position in a body held as chunks.
class Cursor {
 public:
  Cursor() = default;
  Cursor(const Chunk* chunks, uint16_t count);

  bool AtEnd() const;
  // The address of the next byte and the bytes left in its chunk.
  uint8_t* Here() const;
  uint32_t LeftInChunk() const;
  uint16_t ChunkIndex() const { return index_; }
  // The bytes from here to the end of the body.
  uint64_t Remaining() const;
  bool Byte(uint8_t* out);
  bool Peek(uint8_t* out) const;
  bool Copy(uint8_t* out, uint32_t n);
  bool Skip(uint32_t n);
  // A uintvar of at most five octets.
  bool UintVar(uint32_t* out);
  // Calls piece(context, begin, end) for the next n bytes, one call per
  // chunk touched, and moves past them; false when the chunks end first
  // (the pieces before the end have been given).
  bool Pieces(uint32_t n, void (*piece)(void* context, uint8_t* begin, uint8_t* end), void* context);

 private:
  void Settle();
  const Chunk* chunks_ = nullptr;
  uint16_t count_ = 0;
  uint16_t index_ = 0;
  uint32_t offset_ = 0;
};

// Memory for a decoder's copies: the caller's heap.
class Allocator {
 public:
  virtual ~Allocator() = default;
  virtual void* Allocate(uint32_t length) = 0;
  virtual void Release(void* block) = 0;
};

// A decoded Content-type-value. Texts point into the decoded bytes and are
// terminated there; null when absent.
struct ContentType {
  uint8_t kind;          // 0 none, 1 a media type string, 2 a well-known number
  uint16_t number;       // kind 2
  const char* string;    // kind 1
  uint8_t has_charset;
  uint32_t charset;      // IANA MIBenum (0 for Any-charset)
  const char* name;      // Name parameter
  const char* type;      // Type parameter as text
  uint16_t type_number;  // Type parameter as a well-known number, 0 when text or absent
  const char* start;     // Start parameter
  // The parameters' bytes, right after the media type.
  const uint8_t* params;
  uint32_t params_length;
};

// The headers of a part that the engines read.
struct PartHeaders {
  const char* content_location;
  const char* content_id;      // as carried, angle brackets included
  int16_t disposition;         // -1 absent; 128, 129, 130, or 0 for any other value
  uint8_t content_encoding;    // 0x80 to 0x82, else 0
  uint8_t forward_lock;        // 1 for "x-drm: noforward"
};

// Decodes a Content-type-value from bytes[0..length); *used receives the
// value's length. kParseError on a broken value.
int DecodeContentType(const uint8_t* bytes, uint32_t length, ContentType* out, uint32_t* used);

// Decodes the headers in bytes[0..length) (after an entry's content type).
// Unknown headers are skipped; kParseError when one runs past the end.
int DecodeHeaders(const uint8_t* bytes, uint32_t length, PartHeaders* out);

// The length of the value at bytes[0..length) of a well-known header,
// or 0 when it runs past the end.
uint32_t ValueLength(const uint8_t* bytes, uint32_t length);

// A body's message-level Content-Type: 0x84 and its value, read from the
// cursor into a copy (released with FreeMessageType).
struct MessageType {
  uint8_t* copy;
  uint32_t copy_length;
  ContentType type;
};
int ReadMessageType(Cursor* cursor, Allocator& heap, MessageType* out);
void FreeMessageType(Allocator& heap, MessageType* type);
// 1 for the multipart types mixed, alternative and related, by number or
// by name (application/vnd.wap.multipart.*).
int IsMultipart(const ContentType& type);

// One entry of a multipart: its header bytes copied (released with
// FreeEntry), decoded; the cursor of its data and the data length.
struct Entry {
  uint8_t* copy;
  uint32_t copy_length;
  ContentType type;
  PartHeaders headers;
  // The headers after the content type, as carried.
  const uint8_t* header_bytes;
  uint32_t header_length;
  Cursor data;
  uint32_t data_length;
};
// Reads the entry count of a multipart.
int ReadEntryCount(Cursor* cursor, uint32_t* count);
// Reads one entry and moves the cursor past its data. kIncomplete when the
// body ends early, kParseError on broken headers, kOutOfMemory.
int ReadEntry(Cursor* cursor, Allocator& heap, Entry* out);
void FreeEntry(Allocator& heap, Entry* entry);

// What the writer needs of one part. Texts are terminated; null for none.
struct OutPart {
  uint8_t kind;          // 1 string, 2 well-known number
  uint16_t number;
  const char* string;
  uint32_t charset;      // 0 for none
  const char* name;
  const char* content_location;
  const char* content_id;
  uint8_t disposition;   // 0 for none, else 128 to 130
  uint8_t content_encoding;  // 0 for none, else 0x80 to 0x82
  uint32_t data_length;
};

// Writers: each gives the bytes written, or 0 when cap is too small.
uint32_t EncodeUintVar(uint32_t value, uint8_t* out, uint32_t cap);
// 0x84 and multipart/related with its Start and Type parameters (Type as
// text, or as a well-known number when type is null; each left out when
// absent).
uint32_t EncodeRelatedMessageType(const char* start, const char* type, uint16_t type_number, uint8_t* out,
                                  uint32_t cap);
// An entry's HeadersLen, DataLen, ContentType and Headers.
uint32_t EncodeEntryHead(const OutPart& part, uint8_t* out, uint32_t cap);

}  // namespace wsp
