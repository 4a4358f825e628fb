// The MMS engine's MIME codec calls: the parser-session open that turns a
// stored body into the engine's part list, the pack-session open, and the
// part writer that encodes a body part by part. The engine's records stay
// on its side of the sink and source below.
#pragma once

#include <cstdint>

#include "platform/msgcodecs/wsp_multipart.h"

// What a parser-session open gives the engine.
class MimeParseSink : public wsp::Allocator {
 public:
  // Takes the first free session row (wsp::kTableFull when none).
  virtual int TakeRow(uint16_t* session) = 0;
  // One part, in body order. A body that is not a multipart gives one part:
  // the message's own type, no headers, and the rest of the body as data.
  // A result other than 0 stops the open with that result.
  virtual int AddPart(uint16_t session, const wsp::Entry& part) = 0;
};

// Opens a parse session over a stored body. *session is set as soon as a
// row is taken, so that a caller can close a half-filled session. Results:
// 0; wsp::kTableFull; wsp::kParseError when the body does not begin with
// its Content-Type or breaks the encoding; wsp::kIncomplete when it ends
// early; wsp::kOutOfMemory; or a result of the sink.
int Mime_OpenParserSession(const wsp::Chunk* chunks, uint16_t count, MimeParseSink& sink, uint16_t* session);

// What the part writer reads of a pack session.
class MimePackSource : public wsp::Allocator {
 public:
  virtual int TakeRow(uint16_t* session) = 0;
  virtual uint16_t PartCount(uint16_t session) = 0;
  // Part index of the session; texts stay valid until the next call.
  virtual int Describe(uint16_t session, uint16_t index, wsp::OutPart* out) = 0;
  // Up to n bytes of the part's data from offset; *got 0 only at its end.
  virtual int Read(uint16_t session, uint16_t index, uint32_t offset, uint8_t* out, uint32_t n,
                   uint32_t* got) = 0;
  // A zeroed working buffer of at most `wanted` bytes, smaller when the
  // heap is short; its size, below 2 when none could be had.
  virtual uint32_t WorkBuffer(uint16_t session, uint32_t wanted, uint8_t** buffer) = 0;
  // One encoded part; the buffer is handed over. last is 1 for the last.
  virtual int EmitPart(uint32_t message_id, uint8_t* buffer, uint32_t length, int last) = 0;
};

// The working buffer's cap.
constexpr uint32_t kMimePartBufferSize = 5000;

int Mime_OpenPackSession(MimePackSource& source, uint16_t* session);

// Encodes the next part of the session's body into a working buffer and
// hands it to EmitPart: 0 for a part, wsp::kPackOver for the last one. The
// body is 0x84 with multipart/related (Start: the first part's content-id,
// Type: its media type), the entry count and the entries. Other results:
// wsp::kOutOfMemory, wsp::kMimeError (an entry head beyond the writer's
// space) or a result of the source.
int Mime_GetMsgPart(MimePackSource& source, uint16_t session, uint32_t message_id);

// Forgets the part writer's progress (a pack closed or abandoned).
void Mime_ResetPartWriter();
