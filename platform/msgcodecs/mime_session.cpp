/*
 * Splits a stored message body into parts for a sink, and encodes a pack session's parts into such
 * a body, one buffer at a time. Parsing runs to its end in a single call. Packing keeps its place
 * in one file-wide writer that goes from the message head to each entry's head and data in turn; a
 * Mime_GetMsgPart call resumes there, fills one buffer and hands it to the source. A failed
 * describe, encode, read or emit resets the writer, so the next call starts the body again.
 */
#include "platform/msgcodecs/mime_session.h"

#include <cstring>

namespace {

// The part writer's progress through one pack session.
enum Stage : uint8_t { kMessageHead, kEntryHead, kEntryData, kDone };

struct PartWriter {
  uint8_t active;
  uint8_t stage;
  uint16_t session;
  uint16_t count;
  uint16_t entry;
  uint32_t offset;        // data bytes of the entry written
  uint32_t data_length;   // data bytes of the entry
  uint32_t pending_length;
  uint32_t pending_at;
  uint8_t pending[2048];  // a head not yet copied out whole
};

// One writer serves all sessions: asking for a part of another session drops the progress of the
// current one, so bodies must be packed one after the other.
PartWriter g_writer;

// Moves over the steps that write nothing, so that the part that ends the
// body is known as the last.
void SettleWriter(PartWriter& w) {
  for (;;) {
    if (w.pending_at < w.pending_length) return;
    // When the second of two entries ends exactly at the buffer's end, this moves entry to 2 and
    // the next turn reaches kDone.
    if (w.stage == kEntryData && w.offset >= w.data_length) {
      ++w.entry;
      w.stage = kEntryHead;
      continue;
    }
    if (w.stage == kEntryHead && w.entry >= w.count) {
      w.stage = kDone;
      continue;
    }
    return;
  }
}

}  // namespace

int Mime_OpenParserSession(const wsp::Chunk* chunks, uint16_t count, MimeParseSink& sink, uint16_t* session) {
  int r = sink.TakeRow(session);
  if (r != wsp::kOk) return r;
  wsp::Cursor cursor(chunks, count);
  wsp::MessageType message;
  r = wsp::ReadMessageType(&cursor, sink, &message);
  if (r != wsp::kOk) return r;
  if (!wsp::IsMultipart(message.type)) {
    wsp::Entry whole{};
    whole.type = message.type;
    whole.headers.disposition = -1;
    whole.data = cursor;
    uint64_t rest = cursor.Remaining();
    whole.data_length = rest > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(rest);
    r = sink.AddPart(*session, whole);
    // Freed only after AddPart, because whole.type was copied from it.
    wsp::FreeMessageType(sink, &message);
    return r;
  }
  wsp::FreeMessageType(sink, &message);
  uint32_t entries;
  r = wsp::ReadEntryCount(&cursor, &entries);
  // entries is set only when the count was read, so r is tested first.
  for (uint32_t i = 0; r == wsp::kOk && i < entries; ++i) {
    wsp::Entry entry;
    r = wsp::ReadEntry(&cursor, sink, &entry);
    if (r != wsp::kOk) break;
    r = sink.AddPart(*session, entry);
    wsp::FreeEntry(sink, &entry);
  }
  return r;
}

int Mime_OpenPackSession(MimePackSource& source, uint16_t* session) {
  int r = source.TakeRow(session);
  // A row number can be used again, and progress left under the same number would pass for this
  // session's.
  if (r == wsp::kOk) Mime_ResetPartWriter();
  return r;
}

void Mime_ResetPartWriter() { std::memset(&g_writer, 0, sizeof(g_writer)); }

int Mime_GetMsgPart(MimePackSource& source, uint16_t session, uint32_t message_id) {
  PartWriter& w = g_writer;
  if (!w.active || w.session != session) {
    Mime_ResetPartWriter();
    w.active = 1;
    w.session = session;
    w.count = source.PartCount(session);
    w.stage = kMessageHead;
  }
  if (w.stage == kDone) return wsp::kMimeError;
  uint8_t* buffer = nullptr;
  uint32_t size = source.WorkBuffer(session, kMimePartBufferSize, &buffer);
  if (size < 2 || buffer == nullptr) {
    if (buffer != nullptr) source.Release(buffer);
    return wsp::kOutOfMemory;
  }
  int r = wsp::kOk;
  uint32_t used = 0;
  while (used < size && r == wsp::kOk) {
    if (w.pending_at < w.pending_length) {
      uint32_t n = w.pending_length - w.pending_at;
      if (n > size - used) n = size - used;
      std::memcpy(buffer + used, w.pending + w.pending_at, n);
      w.pending_at += n;
      used += n;
      continue;
    }
    if (w.stage == kMessageHead) {
      wsp::OutPart first;
      std::memset(&first, 0, sizeof(first));
      // With no parts, first stays zeroed, so the encoder gets a null type and number 0, and a
      // count of 0 ends the body.
      if (w.count > 0) r = source.Describe(session, 0, &first);
      if (r != wsp::kOk) break;
      const char* type = first.kind == 1 ? first.string : nullptr;
      uint16_t type_number = first.kind == 2 ? first.number : 0;
      uint32_t n = wsp::EncodeRelatedMessageType(first.content_id, type, type_number, w.pending, sizeof(w.pending));
      // The entry count goes behind the message type in the same pending buffer; 0 from either
      // encoder counts as a failure.
      uint32_t k = n == 0 ? 0 : wsp::EncodeUintVar(w.count, w.pending + n, sizeof(w.pending) - n);
      if (k == 0) {
        r = wsp::kMimeError;
        break;
      }
      w.pending_length = n + k;
      w.pending_at = 0;
      w.stage = kEntryHead;
      w.entry = 0;
    } else if (w.stage == kEntryHead) {
      if (w.entry >= w.count) {
        w.stage = kDone;
        break;
      }
      wsp::OutPart part;
      std::memset(&part, 0, sizeof(part));
      r = source.Describe(session, w.entry, &part);
      if (r != wsp::kOk) break;
      uint32_t n = wsp::EncodeEntryHead(part, w.pending, sizeof(w.pending));
      if (n == 0) {
        r = wsp::kMimeError;
        break;
      }
      w.pending_length = n;
      w.pending_at = 0;
      w.offset = 0;
      w.data_length = part.data_length;
      // The head is still pending, and the loop drains pending bytes before it looks at the stage,
      // so the data follows the head.
      w.stage = kEntryData;
    } else if (w.stage == kEntryData) {
      if (w.offset >= w.data_length) {
        ++w.entry;
        w.stage = kEntryHead;
        continue;
      }
      uint32_t n = w.data_length - w.offset;
      if (n > size - used) n = size - used;
      uint32_t got = 0;
      r = source.Read(session, w.entry, w.offset, buffer + used, n, &got);
      if (r != wsp::kOk) break;
      // A read may return less than asked and the loop asks again; 0 bytes before data_length
      // would otherwise loop forever.
      if (got == 0 || got > n) {
        r = wsp::kIncomplete;  // the data is shorter than its part said
        break;
      }
      used += got;
      w.offset += got;
    } else {
      break;
    }
  }
  if (r != wsp::kOk) {
    source.Release(buffer);
    Mime_ResetPartWriter();
    return r;
  }
  SettleWriter(w);
  int last = w.stage == kDone ? 1 : 0;
  // The buffer belongs to the source from here on, so a failure below does not release it.
  r = source.EmitPart(message_id, buffer, used, last);
  if (r != wsp::kOk) {
    Mime_ResetPartWriter();
    return r;
  }
  if (last) {
    Mime_ResetPartWriter();
    return wsp::kPackOver;
  }
  return wsp::kOk;
}
