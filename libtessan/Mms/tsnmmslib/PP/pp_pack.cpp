/*
 * Packs an editor's message tree into MIME parts and stores them one at a time, driven by events.
 * PP_CreateMessageAsync queues a request, and PP_CreateMessageRoutine runs again for it on each
 * event, moving the state in its context from opening the session through storing the parts to the
 * end marker and the final event. For each part a PackSource lends the session's objects to
 * Mime_GetMsgPart and holds the encoded bytes until a store record takes them. The context carries
 * the session id from event to event, and Finish gives up both.
 */
#include "libtessan/Mms/tsnmmslib/PP/pp_pack.h"

#include <cstring>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/PP/smil_writer.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_part.h"
#include "platform/msgcodecs/mime_session.h"

namespace {

void Free(void* p) {
  if (p != nullptr) MMS_MemMgr_Deallocate(p);
}

// The part kind of a body part and of the end marker.
constexpr uint32_t kPartMms = 3;
constexpr uint32_t kPartEnd = 4;

// Walks the list from its first object, so index 0 is the head's successor; null for a free row or
// an index past the end, which callers must check.
ObjInfoTable* ObjectAt(uint16_t session, uint16_t index) {
  ObjInfoTable* o = Mime_FirstObject(session);
  for (uint16_t k = 0; o != nullptr && k < index; ++k) o = o->next;
  return o;
}

// A UCS-2 text narrowed to 8 bits into a buffer of its own.
char* Narrow(const uint16_t* text) {
  if (text == nullptr) return nullptr;
  const uint32_t n = MMS_GetStringChars(text);
  // The extra zeroed byte is the terminator.
  auto* out = static_cast<char*>(MMS_MemMgr_Callocate(n + 1, 1));
  if (out != nullptr) MMS_ConvertUcs2To8BitString(text, n, out);
  return out;
}

// Serves the packer from a session row. It owns the narrowed strings, the open object file and the
// last emitted part, all freed with it, so whatever must outlive it has to be taken out first.
class PackSource : public MimePackSource {
 public:
  ~PackSource() override {
    Forget();
    Free(name_);
    Free(location_);
    Free(id_);
    Free(part_);
  }
  void* Allocate(uint32_t length) override { return MMS_MemMgr_Allocate(length); }
  void Release(void* block) override { Free(block); }
  int TakeRow(uint16_t* session) override { return static_cast<int>(Mime_TakeSessionRow(session)); }
  // Session ids count from 1 and rows from 0; session 0 would index before the table.
  uint16_t PartCount(uint16_t session) override { return ParserTable[session - 1].count; }

  int Describe(uint16_t session, uint16_t index, wsp::OutPart* out) override {
    const ObjInfoTable* o = ObjectAt(session, index);
    if (o == nullptr) return static_cast<int>(EObjIdNotFound);
    // The strings lent by the previous call die here, so an OutPart is usable only until the next
    // Describe or the end of this source.
    Free(name_), Free(location_), Free(id_);
    name_ = Narrow(o->name);
    location_ = Narrow(o->contentLocation);
    id_ = Narrow(o->contentId.text);
    // Narrow returns null both for an absent text and for lack of memory; only a null result from
    // a text that exists is an error.
    if ((o->name != nullptr && name_ == nullptr) || (o->contentLocation != nullptr && location_ == nullptr) ||
        (o->contentId.text != nullptr && id_ == nullptr))
      return static_cast<int>(EOutOfMemory);
    *out = wsp::OutPart{};
    uint16_t number = 0;
    const char* text = nullptr;
    // The well-known number is preferred, then the literal string, then a generic binary type, so
    // a part never goes out without a content type.
    if (GetContTypeIntbyEnum(&o->contentType, &number) == 0) {
      out->kind = 2;
      out->number = number;
    } else if (GetContTypeStringbyEnum(&o->contentType, &text) == 0) {
      out->kind = 1;
      out->string = text;
    } else {
      out->kind = 1;
      out->string = "application/octet-stream";
    }
    out->charset = o->contentType.charset == kPpDefaultCharset ? 0 : o->contentType.charset;
    out->name = name_;
    out->content_location = location_;
    out->content_id = id_;
    // Codes outside 128 to 130 become 0.
    out->disposition = o->disposition >= kPpFormData && o->disposition <= kPpInline ? o->disposition : 0;
    out->content_encoding = o->contentEncoding;
    out->data_length = o->size;
    return 0;
  }

  int Read(uint16_t session, uint16_t index, uint32_t offset, uint8_t* out, uint32_t n, uint32_t* got) override {
    *got = 0;
    const ObjInfoTable* o = ObjectAt(session, index);
    if (o == nullptr) return static_cast<int>(EObjIdNotFound);
    if (o->storageKind == kPpObjectFile) {
      // The file stays open between reads of the same part, so reading it in pieces retrieves the
      // object once. The key is the index alone, so one source must serve one session.
      if (file_ == nullptr || fileIndex_ != index) {
        Forget();
        const uint32_t r = OM_RetrieveObject(&file_, static_cast<int32_t>(o->objectId));
        if (r != 0) return static_cast<int>(r);
        fileIndex_ = index;
      }
      // The smaller size wins: with 900 bytes in the file and 1000 recorded, reads stop at 900,
      // and an offset of 900 or more yields 0 bytes with success.
      const uint32_t size = file_->size < o->size ? file_->size : o->size;
      if (offset >= size) return 0;
      *got = size - offset < n ? size - offset : n;
      std::memcpy(out, file_->data + offset, *got);
      return 0;
    }
    // Here at is the offset of the current piece within the whole object. With pieces of 100 and
    // 50 bytes, offset 90 and n 30, the first gives 10 bytes and moves offset to 100, the second
    // gives 20 from its start.
    uint32_t at = 0;
    for (const ObjDataPtr* p = o->data->next; p != nullptr && *got < n; p = p->next) {
      const auto length = static_cast<uint32_t>(p->end - p->start);
      if (offset < at + length) {
        const uint32_t from = offset > at ? offset - at : 0;
        const uint32_t take = length - from < n - *got ? length - from : n - *got;
        std::memcpy(out + *got, p->start + from, take);
        *got += take;
        offset += take;
      }
      at += length;
    }
    return 0;
  }

  uint32_t WorkBuffer(uint16_t session, uint32_t wanted, uint8_t** buffer) override {
    return Mime_GetMemSize(Mime_FirstObject(session), buffer);
  }

  // Takes ownership of the buffer and frees an earlier one that was not taken.
  int EmitPart(uint32_t, uint8_t* buffer, uint32_t length, int last) override {
    Free(part_);
    part_ = buffer;
    partLength_ = length;
    last_ = last != 0;
    return 0;
  }

  // Hands the encoded part over.
  uint8_t* TakePart(uint32_t* length) {
    uint8_t* p = part_;
    *length = partLength_;
    // Cleared so that the destructor does not free bytes the caller now owns.
    part_ = nullptr;
    return p;
  }

 private:
  void Forget() {
    if (file_ != nullptr) file_->release(file_);
    file_ = nullptr;
  }
  char* name_ = nullptr;
  char* location_ = nullptr;
  char* id_ = nullptr;
  OmObjectItem* file_ = nullptr;
  uint16_t fileIndex_ = 0;
  uint8_t* part_ = nullptr;
  uint32_t partLength_ = 0;
  bool last_ = false;
};

// The end marker has no data, which Free accepts as null.
void FreePartRecord(void* record) {
  auto* part = static_cast<MessagePartRecord*>(record);
  Free(part->data.data);
  Free(part);
}

void Finish(PpPackRequest* request) {
  PpPackContext* c = request->context;
  // Zero means no session was opened, and the signed test also passes over 0xFFFF, which is stored
  // as -1.
  if (c->session > 0) Mime_ClosePackSession(static_cast<uint16_t>(c->session));
  c->session = 0;
  freePPEvtHandle(request);
}

// The request is freed on return, so callers must not touch it or its context afterwards.
void Fail(PpPackRequest* request, uint32_t word) {
  MMS_POST_EVENT(ETSN_OpError, 0, word, request->caller);
  Finish(request);
}

// Stores one part record with the request as its completion target.
uint32_t Store(PpPackRequest* request, MessagePartRecord* part) {
  return MM_StoreMessagePartAsync(reinterpret_cast<EngineRequest*>(request), part);
}

uint32_t StoreNextPart(PpPackRequest* request) {
  PpPackContext* c = request->context;
  PackSource source;
  const auto session = static_cast<uint16_t>(c->session);
  const int r = Mime_GetMsgPart(source, session, c->messageId);
  uint32_t length = 0;
  uint8_t* bytes = source.TakePart(&length);
  // EMimePackOver is no failure: it comes with the last part, whose bytes still have to be stored.
  if (r != 0 && r != static_cast<int>(EMimePackOver)) {
    Free(bytes);
    return static_cast<uint32_t>(r);
  }
  auto* part = static_cast<MessagePartRecord*>(MMS_MemMgr_Callocate(1, sizeof(MessagePartRecord)));
  if (part == nullptr) {
    Free(bytes);
    return EOutOfMemory;
  }
  part->release = FreePartRecord;
  part->messageId = static_cast<int32_t>(c->messageId);
  part->type = kPartMms;
  part->data.length = length;
  part->data.data = bytes;
  // Set before the store starts, because the completion event picks its next step from this state.
  c->state = r == static_cast<int>(EMimePackOver) ? kPackLastStored : kPackStoring;
  c->stored += length;
  return Store(request, part);
}

}  // namespace

void PP_FreeMessagePart(void* part) { FreePartRecord(part); }

void freeContextData(void* context) { Free(context); }

void freePPEvtHandle(void* request) {
  auto* r = static_cast<PpPackRequest*>(request);
  if (r == nullptr) return;
  if (r->context != nullptr) r->context->release(r->context);
  Free(r);
}

// Returns 0 in every case; failures reach the caller only as ETSN_OpError events.
uint32_t PP_CreateMessageAsync(EngineRequest* caller, MsgTree* tree, int32_t messageId) {
  MmsEngineLock lock(__LINE__, __FILE__);
  auto* context = static_cast<PpPackContext*>(MMS_MemMgr_Callocate(1, sizeof(PpPackContext)));
  auto* request = static_cast<PpPackRequest*>(MMS_MemMgr_Callocate(1, sizeof(PpPackRequest)));
  if (context == nullptr || request == nullptr) {
    Free(context);
    Free(request);
    MMS_POST_EVENT(ETSN_OpError, 0, PpErrorWord(EOutOfMemory), caller);
    return 0;
  }
  context->release = freeContextData;
  context->tree = tree;
  context->state = kPackStart;
  context->messageId = static_cast<uint32_t>(messageId);
  request->complete = PP_CreateMessageRoutine;
  request->caller = caller;
  request->context = context;
  if (MMS_POST_EVENT(ETSN_PackMessageTree, 0, static_cast<DalValue>(static_cast<uint32_t>(messageId)), request) !=
      0) {
    // With no event queued the routine will not run for this request, so it is freed here.
    freePPEvtHandle(request);
    MMS_POST_EVENT(ETSN_OpError, 0, PpErrorWord(EOutOfMemory), caller);
  }
  return 0;
}

int PP_CreateMessageRoutine(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  MmsEngineLock lock(__LINE__, __FILE__);
  auto* pack = reinterpret_cast<PpPackRequest*>(request);
  PpPackContext* c = pack->context;
  if (event == ETSN_OpError) {
    Fail(pack, static_cast<uint32_t>(value));
    return 0;
  }
  // The product is taken in 64 bits because stored times 100 passes 32 bits from about 43 million
  // bytes. 30000 of 40000 gives 75; a total of 0 gives 0, and the cap holds when the encoded parts
  // outgrow the total.
  uint32_t percent = c->total == 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(c->stored) * 100 / c->total);
  if (percent > 100) percent = 100;
  MMS_POST_EVENT(ETSN_OpProgress, 0, percent, pack->caller);
  uint32_t r = 0;
  switch (c->state) {
    case kPackStart: {
      if (c->tree == nullptr || c->tree->type != kMsgTreeSmil || c->tree->doc == nullptr) {
        freePPEvtHandle(pack);
        return 0;
      }
      PackSource opener;
      uint16_t session = 0;
      r = static_cast<uint32_t>(Mime_OpenPackSession(opener, &session));
      if (r == 0) {
        c->session = static_cast<int16_t>(session);
        PPObjectData* smil = nullptr;
        r = Smil_Pack(c->tree, session, &smil);
        if (r == 0) r = Mime_InsertObject(session, smil);
      }
      if (r != 0) {
        if (r == EMsgTableFull) c->session = 0;
        Fail(pack, PpErrorWord(r));
        return static_cast<int>(r);
      }
      // Measured once the SMIL object is in the row, so that the total counts it too.
      Mime_GetMessageSize(session, &c->total);
      c->state = kPackStoring;
      [[fallthrough]];
    }
    // Each completed store comes back here and sends one more part, so only one is in flight.
    case kPackStoring:
      r = StoreNextPart(pack);
      if (r != 0) Fail(pack, PpErrorWord(r));
      return 0;
    case kPackLastStored: {
      c->state = kPackEndStored;
      auto* marker = static_cast<MessagePartRecord*>(MMS_MemMgr_Callocate(1, sizeof(MessagePartRecord)));
      if (marker == nullptr) {
        Fail(pack, PpErrorWord(EOutOfMemory));
        return 0;
      }
      // The zeroed record carries no bytes, only the message id and the end type.
      marker->release = PP_FreeMessagePart;
      marker->messageId = static_cast<int32_t>(c->messageId);
      marker->type = kPartEnd;
      r = Store(pack, marker);
      if (r != 0) Fail(pack, PpErrorWord(r));
      return 0;
    }
    // Reached when the marker's store completes; the caller gets that event's value before the
    // request is freed.
    default:
      MMS_POST_EVENT(ETSN_PackDone, 0, value, pack->caller);
      Finish(pack);
      return 0;
  }
}
