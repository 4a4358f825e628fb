// Parse sessions filled by the codec's open: each multipart entry becomes
// an object record of the session's row.
#include <cstring>

#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/PP/drm.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "platform/msgcodecs/mime_session.h"

namespace {

void Free(void* p) {
  if (p != nullptr) MMS_MemMgr_Deallocate(p);
}

// Null stays null, so a caller has to test the source text first to tell a missing header from a
// failed copy.
uint16_t* Ucs2(const char* text) { return text == nullptr ? nullptr : GetUcs2String(text); }

// Pieces appended to an object; `failed` once one could not be made.
struct PieceTarget {
  ObjInfoTable* object;
  bool failed;
};

// Links a new record behind the object's last piece and adds the span's length to the size. The
// object must already have its first data record, because the walk starts there without a test.
// The bytes are referenced and not copied, so their memory must outlive the object. After one
// failure later spans are skipped, since this callback returns nothing that could stop the walk.
void AddPiece(void* context, uint8_t* begin, uint8_t* end) {
  auto* target = static_cast<PieceTarget*>(context);
  ObjInfoTable* object = target->object;
  ObjDataPtr* piece = nullptr;
  if (target->failed || CreateObjDataPtr(&piece) != 0) {
    target->failed = true;
    return;
  }
  piece->start = begin;
  piece->end = end;
  ObjDataPtr* at = object->data;
  while (at->next != nullptr) at = at->next;
  at->next = piece;
  object->size += static_cast<uint32_t>(end - begin);
}

class DrmPieces : public OmaDrmSink {
 public:
  explicit DrmPieces(ObjInfoTable* object) : target_{object, false} {}
  // A wsp of 255 means that no table row carries a number for the type. Type 0 never matches a
  // row.
  void TypeOf(const char* contentType, uint32_t* objectType, int16_t* wsp) override {
    *objectType = GetEnumByContTypeString(contentType);
    *wsp = 255;
    for (const ContTypeRow& row : gContTypeTable) {
      if (row.text[0] != 0 && static_cast<uint32_t>(row.objectType) == *objectType && *objectType != 0) {
        *wsp = row.wsp;
        break;
      }
    }
  }
  int Piece(uint8_t* begin, uint8_t* end) override {
    AddPiece(&target_, begin, end);
    return target_.failed ? static_cast<int>(EOutOfMemory) : 0;
  }

 private:
  PieceTarget target_;
};

class ParseSink : public MimeParseSink {
 public:
  void* Allocate(uint32_t length) override { return MMS_MemMgr_Allocate(length); }
  void Release(void* block) override { Free(block); }
  int TakeRow(uint16_t* session) override { return static_cast<int>(Mime_TakeSessionRow(session)); }
  // The object belongs to this routine until it is appended to the row. Fill stores each
  // allocation in it at once, so freeing the object on failure covers whatever had been filled in.
  int AddPart(uint16_t session, const wsp::Entry& part) override {
    ObjInfoTable* o = nullptr;
    if (CreateObjInfoTable(&o) != 0) return EOutOfMemory;
    const uint32_t r = Fill(session, part, o);
    if (r != 0) {
      FreeObjInfoTable(o);
      return static_cast<int>(r);
    }
    Mime_AppendObject(session, o);
    return 0;
  }

 private:
  uint32_t Fill(uint16_t session, const wsp::Entry& part, ObjInfoTable* o) {
    const wsp::ContentType& t = part.type;
    if (t.kind == 1 && t.string != nullptr) {
      o->contentType.kind = 1;
      if ((o->contentType.value.string = MMS_CreateCopyCharString(t.string)) == nullptr) return EOutOfMemory;
      o->contentType.objectType = GetEnumByContTypeString(t.string);
    } else if (t.kind == 2) {
      o->contentType.kind = 2;
      o->contentType.value.number = t.number;
      o->contentType.objectType = GetEnumByContTypeVal(t.number);
    }
    if (t.has_charset != 0) o->contentType.charset = static_cast<uint16_t>(t.charset);
    if (t.name != nullptr && (o->name = Ucs2(t.name)) == nullptr) return EOutOfMemory;
    // The start parameter wins over the type parameter when both are present.
    const char* typeStart = t.start != nullptr ? t.start : t.type;
    if (typeStart != nullptr && (o->typeStart = MMS_CreateCopyCharString(typeStart)) == nullptr)
      return EOutOfMemory;
    const wsp::PartHeaders& h = part.headers;
    if (h.content_location != nullptr && (o->contentLocation = Ucs2(h.content_location)) == nullptr)
      return EOutOfMemory;
    if (h.content_id != nullptr) {
      if ((o->contentId.text = Ucs2(h.content_id)) == nullptr) return EOutOfMemory;
      const uint32_t n = MMS_GetStringChars(o->contentId.text);
      o->contentId.length = static_cast<int16_t>(n > 0x7FFF ? 0x7FFF : n);
    }
    // A negative disposition means none was given, and the object keeps its initial value.
    if (h.disposition >= 0) o->disposition = static_cast<uint8_t>(h.disposition);
    o->contentEncoding = h.content_encoding;
    o->forwardLock = h.forward_lock != 0 ? 1 : 0;
    o->objectId = Mime_NextObjectId();
    const uint32_t type = o->contentType.objectType;
    if (type == pp_type::kOmaDrm || type == pp_type::kProtected) {
      // The wrapped object's type replaces the wrapper's, so the steps further down see the inner
      // type. The lock is set here whatever the part's headers said.
      DrmPieces pieces(o);
      OmaDrmObject drm{};
      const int r = ParseOmaDrm(part, pieces, &drm);
      if (r != 0) return static_cast<uint32_t>(r);
      if (o->contentType.kind == 1) Free(o->contentType.value.string);
      o->contentType.kind = drm.wsp_number != 255 ? 2 : 0;
      o->contentType.value.string = nullptr;
      if (drm.wsp_number != 255) o->contentType.value.number = static_cast<uint16_t>(drm.wsp_number);
      o->contentType.objectType = drm.object_type;
      o->forwardLock = 1;
    } else {
      wsp::Cursor data = part.data;
      PieceTarget target{o, false};
      const bool whole = data.Pieces(part.data_length, AddPiece, &target);
      // The memory failure is tested first; a walk that merely ran short of the declared length is
      // reported as an incomplete message.
      if (target.failed) return EOutOfMemory;
      if (!whole) return EMsgInComplete;
    }
    const uint32_t final = o->contentType.objectType;
    if (final == pp_type::kSmil) o->disposition = kPpInline;
    if (o->contentLocation == nullptr) {
      if (final == pp_type::kImelody && o->name != nullptr) {
        if ((o->contentLocation = MMS_CreateCopyString(o->name)) == nullptr) return EOutOfMemory;
      } else if (GenarateUniqueContLoc(ParserTable[session - 1].head, final, &o->contentLocation) != 0) {
        return EOutOfMemory;
      }
    }
    return 0;
  }
};

}  // namespace

// Collects the non-empty body parts as chunks and lets the codec parse them as one text, with
// ParseSink receiving the entries. For three parts of which the second is empty, two chunks are
// passed.
uint32_t pp_OpenParseSession(const MessageBodyArray* body, uint16_t* session) {
  gnContLocCount = 0;
  const uint32_t count = body == nullptr ? 0 : body->count;
  // At least one chunk is requested, so a null result means no memory and not an empty body.
  auto* chunks = static_cast<wsp::Chunk*>(MMS_MemMgr_Callocate(count == 0 ? 1 : count, sizeof(wsp::Chunk)));
  if (chunks == nullptr) return EOutOfMemory;
  uint16_t used = 0;
  for (uint32_t k = 0; k < count && used < 0xFFFF; ++k) {
    const MessagePartData* part = body->parts[k];
    if (part == nullptr || part->data == nullptr || part->length == 0) continue;
    chunks[used++] = wsp::Chunk{part->data, part->length};
  }
  ParseSink sink;
  *session = 0;
  const int r = Mime_OpenParserSession(chunks, used, sink, session);
  // This frees the chunk array alone; the bytes its entries point to stay with the body.
  Free(chunks);
  return static_cast<uint32_t>(r);
}
