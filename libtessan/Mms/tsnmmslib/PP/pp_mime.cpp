/*
 * Keeps the parse and pack sessions, each a row of ParserTable holding a linked list of object
 * records. Both levels of list start with a dummy: real objects begin at head->next and an
 * object's real data at data->next. Parsing adds records whose pieces point into the message
 * chunks, while packing imports object files, stored parts or typed text under names made unique
 * for the session. Query functions copy what they hand out into records that carry their own
 * release function. The id and name counters are shared by all sessions, so callers are expected
 * to hold the engine lock.
 */
#include "libtessan/Mms/tsnmmslib/PP/pp_mime.h"

#include <cstring>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "platform/msgcodecs/mime_session.h"

// Session n lives in row n - 1, so 0 is no session. A row is in use exactly while its head is not
// null.
ParserTableRow ParserTable[kPpSessionRows];
uint16_t gObjIdCounter = kObjIdFirst;
// Both counters run on across sessions and go back to 0 when a pack session closes.
uint16_t gnContIdCount = 0;
uint16_t gnContLocCount = 0;

namespace {

void Free(void* p) {
  if (p != nullptr) MMS_MemMgr_Deallocate(p);
}

// Zero-filled memory, or null. The zeroes matter: the free functions can then be called on a
// record that was filled only in part.
template <typename T>
T* Zeroed(uint32_t n = 1) {
  return static_cast<T*>(MMS_MemMgr_Callocate(n, sizeof(T)));
}

// Gives null for a number out of range and for a row that is not in use, so callers test one
// thing.
ParserTableRow* Row(uint16_t session) {
  if (session < 1 || session > kPpSessionRows) return nullptr;
  ParserTableRow* row = &ParserTable[session - 1];
  return row->head == nullptr ? nullptr : row;
}

// The first match in list order wins; a pack session mixes ids from the object store, from source
// messages and from the counter, so repeats are possible.
ObjInfoTable* FindById(uint16_t session, uint32_t id) {
  for (ObjInfoTable* o = Mime_FirstObject(session); o != nullptr; o = o->next) {
    if (o->objectId == id) return o;
  }
  return nullptr;
}

// Frees the objects, then the dummy head. Clearing head is what makes the row available again.
void FreeRow(ParserTableRow* row) {
  if (row->head == nullptr) return;
  ObjInfoTable* o = row->head->next;
  while (o != nullptr) {
    ObjInfoTable* next = o->next;
    FreeObjInfoTable(o);
    o = next;
  }
  row->head->next = nullptr;
  FreeObjInfoTable(row->head);
  row->head = nullptr;
  row->count = 0;
}

// Nonzero from MMS_StringCompare means equal here, unlike strcmp. A null matches nothing, not even
// another null.
bool SameString(const uint16_t* a, const uint16_t* b) {
  return a != nullptr && b != nullptr && MMS_StringCompare(a, b) != 0;
}

uint16_t* Ucs2Of(const char* text) { return GetUcs2String(text); }

// Appends the decimal digits of n to out at *at.
void PutNumber(uint16_t* out, uint32_t* at, uint32_t n) {
  // Ten digits are the most a 32-bit number needs. They come out lowest first and are copied
  // backwards: 305 is held as 5, 0, 3. The do loop makes 0 give one digit.
  char digits[12];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (k > 0) out[(*at)++] = static_cast<uint16_t>(digits[--k]);
}

// The extension includes its dot; a type without a case here gets ".unkwn".
const char* ExtensionOf(uint32_t type) {
  switch (type) {
    case 6: return ".imy";
    case 8: return ".jpg";
    case 9: return ".gif";
    case 10: return ".amr";
    case 11:
    case 12: return ".mid";
    case 13: return ".vcs";
    case 14: return ".vcf";
    case 15: return ".smil";
    case 16: return ".rpdu";
    case 17: return ".txt";
    case 21: return ".wav";
    case 22: return ".octet";
    case 23: return ".wbmp";
    case 24: return ".png";
    default: return ".unkwn";
  }
}

// Looks through all sessions, so an id generated while packing also differs from those of a
// message open for parsing.
bool ContentIdTaken(const uint16_t* id) {
  for (uint16_t s = 1; s <= kPpSessionRows; ++s) {
    for (const ObjInfoTable* o = Mime_FirstObject(s); o != nullptr; o = o->next) {
      if (SameString(o->contentId.text, id)) return true;
    }
  }
  return false;
}

// The length field is a signed 16-bit number, so longer counts are held at 0x7FFF.
int16_t IdLength(uint32_t chars) { return static_cast<int16_t>(chars > 0x7FFF ? 0x7FFF : chars); }

void AppendPiece(ObjInfoTable* object, ObjDataPtr* piece) {
  // Needs no test for an empty list, because CreateObjInfoTable gives each record a dummy first
  // piece.
  ObjDataPtr* at = object->data;
  while (at->next != nullptr) at = at->next;
  at->next = piece;
}

// The location and content-id an imported record takes from `location`.
uint32_t NameRecord(ObjInfoTable* record, uint16_t* location) {
  // The record takes ownership before anything can fail, so on an error the caller frees just the
  // record.
  record->contentLocation = location;
  record->name = MMS_CreateCopyString(location);
  if (record->name == nullptr) return EOutOfMemory;
  return CreateContentIdString(location, &record->contentId);
}

// Takes only the file's attributes; no data piece is added, and the record's size comes from the
// object store.
uint32_t ImportObjectFile(uint16_t session, ObjInfoTable* record, uint32_t objectId, uint8_t disposition) {
  OmObjectAttrib* attributes = nullptr;
  uint32_t r = OM_GetAttrib(static_cast<int32_t>(objectId), &attributes);
  if (r != 0) return r;
  record->disposition = disposition;
  // Brought down to 0 or 1 because Mime_GetDRMStatus compares with exactly 1.
  record->forwardLock = attributes->reserved != 0 ? 1 : 0;
  record->size = attributes->size;
  record->contentType.objectType = attributes->type;
  record->objectId = objectId;
  uint16_t* location = nullptr;
  const ObjInfoTable* head = ParserTable[session - 1].head;
  r = attributes->name != nullptr ? Mime_ContLocFromName(head, attributes->name, attributes->type, &location)
                                  : GenarateUniqueContLoc(head, attributes->type, &location);
  // Released before the result is looked at, so both outcomes free it; the name it holds is no
  // longer needed by then.
  attributes->release(attributes);
  if (r != 0) return r;
  return NameRecord(record, location);
}

// Stores the text as UTF-8 in a buffer of its own and gives the record a new object id.
uint32_t ImportTypedText(uint16_t session, ObjInfoTable* record, const uint16_t* text, uint8_t disposition) {
  ObjDataPtr* piece = nullptr;
  uint32_t r = CreateObjDataPtr(&piece);
  if (r != 0) return r;
  uint32_t length = 0;
  r = Mime_Ucs2ToUtf8(text, MMS_GetStringChars(text), &piece->start, &length);
  if (r != 0) {
    // The piece is not in the record yet, so freeing the record would miss it.
    FreeObjPtr(piece);
    return r;
  }
  // Kind 2 makes the piece own its buffer, so FreeObjPtr frees the converted text along with it.
  piece->kind = 2;
  piece->end = piece->start + length;
  AppendPiece(record, piece);
  record->contentType.charset = kCharsetUtf8;
  record->contentType.objectType = pp_type::kText;
  record->size = length;
  record->disposition = disposition;
  uint16_t* location = nullptr;
  r = GenarateUniqueContLoc(ParserTable[session - 1].head, pp_type::kText, &location);
  if (r != 0) return r;
  r = NameRecord(record, location);
  if (r != 0) return r;
  record->objectId = Mime_NextObjectId();
  return 0;
}

// Takes over a part of a message held in session 1 or, failing that, session 2. The data is shared
// and not copied, so the source message must stay open until the new one is written.
uint32_t ImportStoredPart(uint16_t session, ObjInfoTable* record, uint32_t objectId, uint8_t disposition) {
  const ObjInfoTable* source = FindById(1, objectId);
  if (source == nullptr) source = FindById(2, objectId);
  if (source == nullptr) return EContIdNotFound;
  record->contentEncoding = source->contentEncoding;
  uint32_t r = CopyContTypeStr(&source->contentType, &record->contentType);
  if (r != 0) return r;
  const ObjInfoTable* head = ParserTable[session - 1].head;
  uint16_t* location = nullptr;
  const uint32_t type = source->contentType.objectType;
  // The source's own location is kept where Mime_ContLocFromName can use it; a part without one
  // gets a generated name.
  r = source->contentLocation != nullptr ? Mime_ContLocFromName(head, source->contentLocation, type, &location)
                                         : GenarateUniqueContLoc(head, type, &location);
  if (r != 0) return r;
  r = NameRecord(record, location);
  if (r != 0) return r;
  record->disposition = disposition;
  record->forwardLock = source->forwardLock;
  record->objectId = source->objectId;
  return CopyObjDataPtrs(source, record);
}

// An inline object of this storage kind and id already in the session.
const ObjInfoTable* InlineTwin(uint16_t session, uint32_t storageKind, uint32_t objectId) {
  for (const ObjInfoTable* o = Mime_FirstObject(session); o != nullptr; o = o->next) {
    if (o->storageKind == storageKind && o->disposition == kPpInline && o->objectId == objectId) return o;
  }
  return nullptr;
}

// The strings are copied, so the result stays valid after the session closes. *out is written only
// on success.
uint32_t AttributesOf(const ObjInfoTable* o, PPObjectAttributes** out) {
  PPObjectAttributes* a = nullptr;
  if (CreateObjAttribNode(&a) != 0) return EOutOfMemory;
  a->forwardLock = o->forwardLock;
  a->objectId = o->objectId;
  a->objectType = o->contentType.objectType;
  a->size = o->size;
  a->contentEncoding = o->contentEncoding;
  if (o->contentId.text != nullptr && (a->contentId = MMS_CreateCopyString(o->contentId.text)) == nullptr) {
    FreeObjectAttribute(a);
    return EOutOfMemory;
  }
  if (o->contentLocation != nullptr &&
      (a->contentLocation = MMS_CreateCopyString(o->contentLocation)) == nullptr) {
    FreeObjectAttribute(a);
    return EOutOfMemory;
  }
  *out = a;
  return 0;
}

}  // namespace

// Steps over the dummy head. An unknown session and an empty one both give null, which lets
// callers loop without a check.
ObjInfoTable* Mime_FirstObject(uint16_t session) {
  const ParserTableRow* row = Row(session);
  return row == nullptr ? nullptr : row->head->next;
}

// Clears the rows without freeing them, so sessions still open must be closed beforehand.
uint32_t Mime_Initialize() {
  for (ParserTableRow& row : ParserTable) row = ParserTableRow{};
  return 0;
}

uint32_t Mime_UnInitialize() {
  for (ParserTableRow& row : ParserTable) FreeRow(&row);
  Mime_ResetPartWriter();
  return 0;
}

// Closing a session that is not open does nothing and still gives 0.
uint32_t Mime_CloseParseSession(uint16_t session) {
  ParserTableRow* row = Row(session);
  if (row != nullptr) FreeRow(row);
  return 0;
}

// Also starts the generated names over, so the next message packed begins again at 1.
uint32_t Mime_ClosePackSession(uint16_t session) {
  Mime_CloseParseSession(session);
  gnContLocCount = 0;
  gnContIdCount = 0;
  Mime_ResetPartWriter();
  return 0;
}

// Takes the lowest free row and gives its index plus one. The head is an ordinary record used as a
// dummy, and creating it marks the row as taken.
uint32_t Mime_TakeSessionRow(uint16_t* session) {
  for (uint16_t k = 0; k < kPpSessionRows; ++k) {
    if (ParserTable[k].head != nullptr) continue;
    ObjInfoTable* head = nullptr;
    if (CreateObjInfoTable(&head) != 0) return EOutOfMemory;
    ParserTable[k].head = head;
    ParserTable[k].count = 0;
    *session = static_cast<uint16_t>(k + 1);
    return 0;
  }
  return EMsgTableFull;
}

// The session must be open. Objects keep the order in which they were appended.
void Mime_AppendObject(uint16_t session, ObjInfoTable* object) {
  ParserTableRow* row = Row(session);
  ObjInfoTable* at = row->head;
  while (at->next != nullptr) at = at->next;
  at->next = object;
  object->next = nullptr;
  ++row->count;
}

uint32_t Mime_NextObjectId() {
  // 0xFFFF is never handed out: after 0xFFFE the counter restarts at 0, so ids can come round
  // again in a long run.
  if (gObjIdCounter == 0xFFFF) gObjIdCounter = 0;
  return gObjIdCounter++;
}

// An unknown or empty session gives an empty array and 0. *out is set before the items are
// allocated, so the caller has to release the array on that failure too.
uint32_t Mime_ListObjects(uint16_t session, PPMimeObjectArray** out) {
  auto* array = Zeroed<PPMimeObjectArray>();
  if (array == nullptr) return EOutOfMemory;
  array->release = FreeMimeObjectArray;
  *out = array;
  const ParserTableRow* row = Row(session);
  uint16_t n = 0;
  for (ObjInfoTable* o = Mime_FirstObject(session); o != nullptr; o = o->next) ++n;
  if (row == nullptr || n == 0) return 0;
  // The items share one block, which FreeMimeObjectArray frees whole.
  array->items = Zeroed<PPMimeObject>(n);
  if (array->items == nullptr) return EOutOfMemory;
  for (ObjInfoTable* o = Mime_FirstObject(session); o != nullptr; o = o->next) {
    PPMimeObject& item = array->items[array->count++];
    // Marks each item as a stored part whatever its record says, so that an item passed back to a
    // pack session is looked up in an open message.
    item = PPMimeObject{FreeMimeObject, o->objectId, o->contentType.objectType, kPpStoredPart};
  }
  return 0;
}

// Lists the objects still marked as attachments, in session order; with none, *out is null and the
// result 0. Unlike Mime_ListObjects it keeps the record's own storage kind.
uint32_t Mime_GetAttachments(uint16_t session, LLNode** out) {
  *out = nullptr;
  LLNode* first = nullptr;
  LLNode* last = nullptr;
  for (ObjInfoTable* o = Mime_FirstObject(session); o != nullptr; o = o->next) {
    if (o->disposition != kPpAttachment) continue;
    auto* item = Zeroed<PPMimeObject>();
    LLNode* node = item == nullptr ? nullptr : CreateLLNode();
    if (node == nullptr) {
      // The item is not in the chain yet and needs freeing by itself; it is null when its own
      // allocation was the one that failed.
      Free(item);
      mms_FreeLLNodeChain(first);
      return EOutOfMemory;
    }
    *item = PPMimeObject{FreeMimeObject, o->objectId, o->contentType.objectType, o->storageKind};
    StoreInfoIntoLLNode(node, item);
    if (last == nullptr) {
      first = node;
    } else {
      InsertIntoLLNode(last, node);
    }
    last = node;
  }
  *out = first;
  return 0;
}

// Appends to out from *written on. The carry holds what a character cut by the end of one piece
// needs from the next, so one carry must serve all pieces of an object, in order.
uint32_t Mime_ConvertToUcs2(uint16_t charset, const uint8_t* data, uint32_t length, PpTextCarry* carry,
                            uint16_t* out, uint32_t room, uint32_t* written) {
  int r = 0;
  switch (charset) {
    case kCharsetUtf8: r = ConvertUTF8ToUCS2(data, length, out, written, room, &carry->utf8); break;
    case kCharsetUcs2:
      r = ConvertUtf_16ToUCS2_MultipleParts(data, length, out, written, room, &carry->utf16);
      break;
    case kCharsetAscii: r = Convert7BitToUCS2AndAppend(data, length, out, written, room); break;
    default: r = Convert8BitToUCS2AndAppend(data, length, out, written, room); break;
  }
  // Malformed text is no failure: the caller keeps what could be converted.
  return r == EMimeError ? 0 : static_cast<uint32_t>(r);
}

uint32_t Mime_Ucs2ToUtf8(const uint16_t* text, uint32_t chars, uint8_t** out, uint32_t* length) {
  // A UCS-2 unit takes at most three bytes in UTF-8, so 4 units need up to 12, and the extra byte
  // leaves a zero at the end. The length given back does not count that zero.
  auto* buffer = static_cast<uint8_t*>(MMS_MemMgr_Callocate(chars * 3 + 1, 1));
  if (buffer == nullptr) return EOutOfMemory;
  uint32_t n = 0;
  if (chars != 0) ConvertUCS2ToUtf_8(text, chars, buffer, &n);
  *out = buffer;
  *length = n;
  return 0;
}

// Gathers the object's pieces into one new buffer: SMIL and plain text as zero-terminated UCS-2,
// anything else as raw bytes.
uint32_t Mime_GetObjectByID(uint16_t session, uint32_t objectId, PPObjectData** out) {
  const ObjInfoTable* o = FindById(session, objectId);
  if (o == nullptr) return EObjIdNotFound;
  const uint32_t type = o->contentType.objectType;
  PPObjectData* data = nullptr;
  if (!IsObjDataCopy(type)) {
    if (CreateObjData(&data, o->size, 1) != 0) return EOutOfMemory;
    auto* bytes = static_cast<uint8_t*>(data->buffer);
    uint32_t at = 0;
    for (const ObjDataPtr* p = o->data->next; p != nullptr; p = p->next) {
      const auto n = static_cast<uint32_t>(p->end - p->start);
      // Never copies beyond size: with a size of 100 and pieces of 60 and 50 bytes, 60 and then 40
      // are taken. If the pieces fall short, the rest of the buffer stays zero.
      const uint32_t take = n < o->size - at ? n : o->size - at;
      if (take != 0) std::memcpy(bytes + at, p->start, take);
      at += take;
    }
    data->length = o->size;
    data->objectType = type;
    *out = data;
    return 0;
  }
  // An encoded byte gives at most one UCS-2 unit, so size units are enough and the extra one is
  // for the terminator; 5 ASCII bytes need 6 units. The converter is told of size units only,
  // which keeps that last place free.
  if (CreateObjData(&data, o->size + 1, 0) != 0) return EOutOfMemory;
  auto* text = static_cast<uint16_t*>(data->buffer);
  PpTextCarry carry{};
  uint32_t written = 0;
  uint32_t r = 0;
  for (const ObjDataPtr* p = o->data->next; p != nullptr && r == 0; p = p->next) {
    r = Mime_ConvertToUcs2(o->contentType.charset, p->start, static_cast<uint32_t>(p->end - p->start), &carry,
                           text, o->size, &written);
  }
  text[written] = 0;
  // The length counts UCS-2 units here, and bytes in the raw case above.
  data->length = written;
  data->objectType = type;
  *out = data;
  // The data has been handed out even when r is an error, so the caller must release it either
  // way, as PP_GetMessageDoc does.
  return r;
}

uint32_t Mime_GetObjectAttributes(uint16_t session, uint32_t objectId, PPObjectAttributes** out) {
  const ObjInfoTable* o = FindById(session, objectId);
  if (o == nullptr) return EObjIdNotFound;
  return AttributesOf(o, out);
}

// Tells a content-id reference from a location. For "cid:" in any case it gives ESrcContentID and
// the id in brackets, so "CID:ab" yields "<ab>"; otherwise ESrcContentLoc, with out untouched. The
// caller frees the id text.
uint32_t CheckForValidRegionID(const uint16_t* reference, ContentIdRec* out) {
  static const char kCid[] = "cid:";
  for (int k = 0; k < 4; ++k) {
    // Stopping at the first difference also ends the loop at the terminator of a shorter
    // reference.
    if (ConvertCharToLowCase(reference[k]) != static_cast<uint8_t>(kCid[k])) return ESrcContentLoc;
  }
  return CreateContentIdString(reference + 4, out) == 0 ? ESrcContentID : EOutOfMemory;
}

// Looks for the object a SMIL reference means: first by content-id or location, then by name. This
// is more than a query, since it changes the object's disposition.
uint32_t Mime_GetObjAtrribByObjSrc(uint16_t session, const uint16_t* reference, PPObjectAttributes** out) {
  if (Row(session) == nullptr || reference == nullptr) return EObjIdNotFound;
  ContentIdRec cid{};
  const uint32_t how = CheckForValidRegionID(reference, &cid);
  if (how == EOutOfMemory) return EOutOfMemory;
  ObjInfoTable* found = nullptr;
  for (ObjInfoTable* o = Mime_FirstObject(session); o != nullptr && found == nullptr; o = o->next) {
    if (how == ESrcContentID ? SameString(o->contentId.text, cid.text) : SameString(o->contentLocation, reference))
      found = o;
  }
  Free(cid.text);
  // Runs only when the first pass found nothing; the name is compared with the whole reference.
  for (ObjInfoTable* o = Mime_FirstObject(session); o != nullptr && found == nullptr; o = o->next) {
    if (SameString(o->name, reference)) found = o;
  }
  if (found == nullptr) return EObjIdNotFound;
  // An object the presentation refers to is no longer an attachment, so Mime_GetAttachments leaves
  // it out from now on.
  found->disposition = kPpInline;
  return AttributesOf(found, out);
}

uint32_t Mime_GetDRMStatus(uint16_t session, uint32_t* flag) {
  *flag = 0;
  // One forward-locked object is enough to flag the whole message.
  for (const ObjInfoTable* o = Mime_FirstObject(session); o != nullptr; o = o->next) {
    if (o->forwardLock == 1) *flag = 1;
  }
  return 0;
}

uint32_t Mime_GetMessageSize(uint16_t session, uint32_t* size) {
  *size = 0;
  for (const ObjInfoTable* o = Mime_FirstObject(session); o != nullptr; o = o->next) *size += o->size;
  return 0;
}

// Allocates a work buffer for the objects from first on and returns its size, which may be less
// than their sum. A sum of 0 or 1 gives no buffer but is still returned, so callers must test
// *buffer and not the size.
uint32_t Mime_GetMemSize(const ObjInfoTable* first, uint8_t** buffer) {
  *buffer = nullptr;
  uint32_t sum = 0;
  // Stopping once the cap is reached also keeps a long list from overflowing the sum.
  for (const ObjInfoTable* o = first; o != nullptr && sum < kPpMemSizeCap; o = o->next) sum += o->size;
  if (sum > kPpMemSizeCap) sum = kPpMemSizeCap;
  while (sum >= 2) {
    *buffer = static_cast<uint8_t*>(MMS_MemMgr_Callocate(sum, 1));
    if (*buffer != nullptr) return sum;
    // Asks for half as much after each failure, for example 1000, 500, 250, and gives up below 2
    // bytes.
    sum /= 2;
  }
  return sum;
}

// Makes a reading position over the chunks. The chunk array is referred to and not copied, so it
// has to outlive the cursor.
uint32_t CreateMsgInfo(const MsgChunk* chunks, uint16_t count, MsgInfo** out) {
  auto* c = Zeroed<MsgInfo>();
  if (c == nullptr) return EOutOfMemory;
  c->chunks = chunks;
  c->chunkCount = count;
  // Chunk 0 is entered below, so 1 is the next to enter. With no chunks both pointers stay null,
  // and the first read of GetMimeObj finds the message incomplete.
  c->nextChunk = 1;
  if (count != 0) {
    c->current = chunks[0].data;
    c->chunkEnd = chunks[0].data + chunks[0].length;
  }
  *out = c;
  return 0;
}

void FreeMsgInfo(MsgInfo* cursor) { Free(cursor); }

// Gives the object the next n bytes as pieces pointing into the chunks, one piece per chunk
// touched. With 10 bytes left in a chunk and n = 25, it adds pieces of 10 and 15. After a failure
// the pieces added so far stay with the object and are freed with it.
uint32_t GetMimeObj(MsgInfo* cursor, uint32_t n, ObjInfoTable* object) {
  while (n != 0) {
    if (cursor->current == cursor->chunkEnd) {
      if (cursor->nextChunk >= cursor->chunkCount) return EMsgInComplete;
      const MsgChunk& next = cursor->chunks[cursor->nextChunk++];
      cursor->current = next.data;
      cursor->chunkEnd = next.data + next.length;
      // Goes back to the test instead of reading at once, so an empty chunk is passed over.
      continue;
    }
    const auto left = static_cast<uint32_t>(cursor->chunkEnd - cursor->current);
    const uint32_t take = left < n ? left : n;
    ObjDataPtr* piece = nullptr;
    if (CreateObjDataPtr(&piece) != 0) return EOutOfMemory;
    piece->start = cursor->current;
    piece->end = cursor->current + take;
    AppendPiece(object, piece);
    cursor->current += take;
    object->size += take;
    n -= take;
  }
  return 0;
}

// A new record counts as an attachment until something marks it inline, as a SMIL reference does
// in Mime_GetObjAtrribByObjSrc.
uint32_t CreateObjInfoTable(ObjInfoTable** out) {
  auto* o = Zeroed<ObjInfoTable>();
  if (o == nullptr) return EOutOfMemory;
  o->disposition = kPpAttachment;
  o->contentType.charset = kPpDefaultCharset;
  if (CreateObjDataPtr(&o->data) != 0) {
    Free(o);
    return EOutOfMemory;
  }
  *out = o;
  return 0;
}

// Frees the record with its strings and pieces, but does not follow next: the caller must unlink
// it or walk the list itself.
void FreeObjInfoTable(ObjInfoTable* object) {
  if (object == nullptr) return;
  Free(object->contentId.text);
  Free(object->typeStart);
  // Only kind 1 owns a string; kind 2 keeps a number in value.
  if (object->contentType.kind == 1) Free(object->contentType.value.string);
  Free(object->contentLocation);
  Free(object->name);
  ObjDataPtr* p = object->data;
  while (p != nullptr) {
    ObjDataPtr* next = p->next;
    FreeObjPtr(p);
    p = next;
  }
  Free(object);
}

uint32_t CreateObjDataPtr(ObjDataPtr** out) {
  auto* p = Zeroed<ObjDataPtr>();
  if (p == nullptr) return EOutOfMemory;
  // Kind 1 means the bytes belong to someone else, normally a message chunk. Code that gives the
  // piece its own buffer sets kind 2.
  p->kind = 1;
  *out = p;
  return 0;
}

void FreeObjPtr(ObjDataPtr* piece) {
  if (piece == nullptr) return;
  if (piece->kind == 2) Free(piece->start);
  Free(piece);
}

// n counts elements: two bytes each when unit is 0, otherwise one.
uint32_t CreateObjData(PPObjectData** out, uint32_t n, uint32_t unit) {
  auto* d = Zeroed<PPObjectData>();
  if (d == nullptr) return EOutOfMemory;
  d->release = FreeObjectData;
  d->unit = unit;
  // An empty object still gets one element, so a null buffer can only mean lack of memory.
  d->buffer = MMS_MemMgr_Callocate(n == 0 ? 1 : n, unit == 0 ? 2 : 1);
  if (d->buffer == nullptr) {
    Free(d);
    return EOutOfMemory;
  }
  *out = d;
  return 0;
}

uint32_t CreateObjAttribNode(PPObjectAttributes** out) {
  auto* a = Zeroed<PPObjectAttributes>();
  if (a == nullptr) return EOutOfMemory;
  a->release = FreeObjectAttribute;
  // Zero can be a real object id once the counter has wrapped, so an unfilled record carries a
  // separate mark.
  a->objectId = kPpUnsetId;
  *out = a;
  return 0;
}

// Release functions take the lock themselves because callers may use them after the call that made
// the record has returned.
void FreeMimeObject(void* record) {
  if (record == nullptr) return;
  MmsEngineLock lock(__LINE__, __FILE__);
  Free(record);
}

void FreeMimeObjectArray(void* record) {
  auto* a = static_cast<PPMimeObjectArray*>(record);
  if (a == nullptr) return;
  MmsEngineLock lock(__LINE__, __FILE__);
  Free(a->items);
  Free(a);
}

void FreeObjectAttribute(void* record) {
  auto* a = static_cast<PPObjectAttributes*>(record);
  if (a == nullptr) return;
  MmsEngineLock lock(__LINE__, __FILE__);
  Free(a->contentId);
  Free(a->contentLocation);
  Free(a);
}

void FreeObjectData(void* record) {
  auto* d = static_cast<PPObjectData*>(record);
  if (d == nullptr) return;
  MmsEngineLock lock(__LINE__, __FILE__);
  Free(d->buffer);
  Free(d);
}

// Rows with empty text are unused and skipped here and in the lookups below. A number without a
// row gives 0, the unknown type.
uint32_t GetEnumByContTypeVal(uint16_t number) {
  for (const ContTypeRow& row : gContTypeTable) {
    if (row.text[0] != 0 && row.wsp == number) return static_cast<uint32_t>(row.objectType);
  }
  return 0;
}

uint32_t GetEnumByContTypeString(const char* text) {
  if (text == nullptr) return 0;
  for (const ContTypeRow& row : gContTypeTable) {
    if (row.text[0] == 0) continue;
    if (ByteStrCaseInSenComp(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(row.text)) == 1)
      return static_cast<uint32_t>(row.objectType);
  }
  return 0;
}

// The text belongs to the table or to the type record, so the caller must not free it. A nonzero
// object type is looked up in the table alone; the record's own string serves only for type 0.
uint32_t GetContTypeStringbyEnum(const ContTypeRec* type, const char** out) {
  if (type->objectType != 0) {
    for (const ContTypeRow& row : gContTypeTable) {
      if (row.text[0] != 0 && static_cast<uint32_t>(row.objectType) == type->objectType) {
        *out = row.text;
        return 0;
      }
    }
    return EUnknownContentType;
  }
  if (type->kind == 1 && type->value.string != nullptr) {
    *out = type->value.string;
    return 0;
  }
  return EUnknownContentType;
}

uint32_t GetContTypeIntbyEnum(const ContTypeRec* type, uint16_t* out) {
  if (type->objectType != 0) {
    for (const ContTypeRow& row : gContTypeTable) {
      if (row.text[0] != 0 && static_cast<uint32_t>(row.objectType) == type->objectType) {
        // 255 marks a type without an assigned WSP number; such a type can still be given as text
        // through GetContTypeStringbyEnum.
        if (row.wsp == 255) return EUnknownContentType;
        *out = static_cast<uint16_t>(row.wsp);
        return 0;
      }
    }
    return EUnknownContentType;
  }
  if (type->kind == 2) {
    *out = type->value.number;
    return 0;
  }
  return EUnknownContentType;
}

uint32_t CopyContTypeStr(const ContTypeRec* from, ContTypeRec* to) {
  *to = *from;
  if (from->kind == 1 && from->value.string != nullptr) {
    to->value.string = MMS_CreateCopyCharString(from->value.string);
    if (to->value.string == nullptr) {
      to->kind = 0;
      return EOutOfMemory;
    }
  }
  return 0;
}

// Copies the piece records but not the bytes. The copies keep kind 1 even where the source piece
// owns its buffer, so that buffer is freed once, by the source.
uint32_t CopyObjDataPtrs(const ObjInfoTable* from, ObjInfoTable* to) {
  for (const ObjDataPtr* p = from->data->next; p != nullptr; p = p->next) {
    ObjDataPtr* copy = nullptr;
    if (CreateObjDataPtr(&copy) != 0) return EOutOfMemory;
    copy->start = p->start;
    copy->end = p->end;
    AppendPiece(to, copy);
  }
  to->size = from->size;
  return 0;
}

// Type 0, the unknown type, passes both as image and as audio.
bool Mime_IsImageObj(uint32_t type) {
  return type == 0 || type == 8 || type == 9 || type == 23 || type == 24 || type == 32;
}
bool Mime_IsTextObj(uint32_t type) { return type == pp_type::kText; }
bool Mime_IsAudioObj(uint32_t type) {
  return type == 0 || type == 6 || type == 10 || type == 11 || type == 21 || type == 33;
}
// Decides which form Mime_GetObjectByID hands out: true for the types converted to UCS-2.
bool IsObjDataCopy(uint32_t type) { return type == pp_type::kSmil || type == pp_type::kText; }

// Puts the text in angle brackets: "ab" becomes "<ab>", with length 4. An empty text gives "<>".
uint32_t CreateContentIdString(const uint16_t* text, ContentIdRec* out) {
  const uint32_t n = MMS_GetStringChars(text);
  uint16_t* id = CreateString(n + 2);
  if (id == nullptr) return EOutOfMemory;
  id[0] = '<';
  if (n != 0) std::memcpy(id + 1, text, n * 2);
  id[n + 1] = '>';
  out->text = id;
  out->length = IdLength(n + 2);
  return 0;
}

uint32_t CheckForUniqueContId(const uint16_t* contentId) {
  return ContentIdTaken(contentId) ? EMatchFound : EMatchNotFound;
}

uint32_t GenerateContId(ContentIdRec* out) {
  for (;;) {
    ++gnContIdCount;
    // Seven characters are enough for the brackets and the five digits of 65535, the counter's
    // highest value.
    uint16_t* id = CreateString(7);
    if (id == nullptr) return EOutOfMemory;
    uint32_t at = 0;
    id[at++] = '<';
    PutNumber(id, &at, gnContIdCount);
    id[at++] = '>';
    // A number already in use is passed over: if the counter stands at 2 and "<3>" is taken, the
    // next try is "<4>".
    if (CheckForUniqueContId(id) == EMatchNotFound) {
      out->text = id;
      out->length = IdLength(at);
      return 0;
    }
    Free(id);
  }
}

// Looks at one session's list only, since locations need to differ just within a message. A null
// head has no objects, so nothing matches.
uint32_t CheckForUniqueContLoc(const ObjInfoTable* head, const uint16_t* location) {
  for (const ObjInfoTable* o = head == nullptr ? nullptr : head->next; o != nullptr; o = o->next) {
    if (SameString(o->contentLocation, location)) return EMatchFound;
  }
  return EMatchNotFound;
}

// Makes names such as "Ar1.jpg" for type 8, counting up until the session has no object of that
// name. The caller owns the text.
uint32_t GenarateUniqueContLoc(const ObjInfoTable* head, uint32_t type, uint16_t** out) {
  const char* extension = ExtensionOf(type);
  const auto extensionChars = static_cast<uint32_t>(std::strlen(extension));
  for (;;) {
    ++gnContLocCount;
    uint16_t* location = CreateString(2 + 5 + extensionChars);
    if (location == nullptr) return EOutOfMemory;
    uint32_t at = 0;
    location[at++] = 'A';
    location[at++] = 'r';
    PutNumber(location, &at, gnContLocCount);
    for (uint32_t k = 0; k < extensionChars; ++k) location[at++] = static_cast<uint16_t>(extension[k]);
    if (CheckForUniqueContLoc(head, location) == EMatchNotFound) {
      *out = location;
      return 0;
    }
    Free(location);
  }
}

// Turns a file name into a location that fits the device's name limit and is free in the session.
// A name with a character above 255, or one already taken, is replaced by a generated one.
uint32_t Mime_ContLocFromName(const ObjInfoTable* head, const uint16_t* name, uint32_t type, uint16_t** out) {
  const int limit = mms_DeviceOps().DeviceGetMaxFilenameLength();
  const uint32_t n = MMS_GetStringChars(name);
  for (uint32_t k = 0; k < n; ++k) {
    if (name[k] > 255) return GenarateUniqueContLoc(head, type, out);
  }
  uint16_t* location = nullptr;
  const auto max = static_cast<uint32_t>(limit > 0 ? limit : 0);
  // A limit of 0 or less counts as no limit.
  if (max != 0 && n > max) {
    uint32_t dot = n;
    // Only the last max characters are searched, so an extension found here always fits the limit.
    // The last dot wins.
    for (uint32_t k = n - max; k < n; ++k) {
      if (name[k] == '.') dot = k;
    }
    const uint32_t extension = dot == n ? max : n - dot;
    // The stem gives way to the extension: with max 12, "holidayphotos.jpg" has a 4-character
    // extension and keeps 8 of the stem, giving "holidayp.jpg". Without a dot the last 12
    // characters are kept.
    const uint32_t stem = max - extension;
    location = CreateString(max);
    if (location == nullptr) return EOutOfMemory;
    if (stem != 0) std::memcpy(location, name, stem * 2);
    std::memcpy(location + stem, name + n - extension, extension * 2);
  } else {
    location = MMS_CreateCopyString(name);
    if (location == nullptr) return EOutOfMemory;
  }
  // Shortening can make two different names equal, so the test comes after it.
  if (CheckForUniqueContLoc(head, location) == EMatchFound) {
    Free(location);
    return GenarateUniqueContLoc(head, type, out);
  }
  *out = location;
  return 0;
}

// Gives the location under which the presentation refers to an object, importing the object into
// the session when needed. The caller owns the text in *out.
uint32_t Mime_GetContentLocbyObjID(uint16_t session, uint32_t objectId, const uint16_t* text, uint32_t storageKind,
                                   uint8_t disposition, uint16_t** out) {
  if (Row(session) == nullptr) return EContIdNotFound;
  // A file or stored part already imported inline is used again, so two slides showing the same
  // picture share one part. Typed text and attachments get a new record each time.
  if ((storageKind == kPpObjectFile || storageKind == kPpStoredPart) && disposition == kPpInline) {
    const ObjInfoTable* twin = InlineTwin(session, storageKind, objectId);
    if (twin != nullptr) {
      *out = MMS_CreateCopyString(twin->contentLocation);
      return *out == nullptr ? EOutOfMemory : 0;
    }
  }
  if (storageKind > kPpEngineText) return EContIdNotFound;
  ObjInfoTable* record = nullptr;
  if (CreateObjInfoTable(&record) != 0) return EOutOfMemory;
  record->storageKind = storageKind;
  uint32_t r = 0;
  switch (storageKind) {
    case kPpObjectFile: r = ImportObjectFile(session, record, objectId, disposition); break;
    case kPpEngineText: r = ImportTypedText(session, record, text, disposition); break;
    default: r = ImportStoredPart(session, record, objectId, disposition); break;
  }
  // The copy is made before the record joins the session; after that nothing can fail, and an
  // error leaves the session unchanged.
  uint16_t* copy = r == 0 ? MMS_CreateCopyString(record->contentLocation) : nullptr;
  if (r == 0 && copy == nullptr) r = EOutOfMemory;
  if (r != 0) {
    FreeObjInfoTable(record);
    return r;
  }
  Mime_AppendObject(session, record);
  *out = copy;
  return 0;
}

// The counterpart of Mime_GetContentLocbyObjID for references by content-id. Only object files are
// looked up for reuse, whatever their disposition.
uint32_t Mime_GetContentIdbyObjID(uint16_t session, uint32_t objectId, const uint16_t* text, uint32_t storageKind,
                                  uint32_t, uint16_t** out) {
  if (Row(session) == nullptr || storageKind > kPpEngineText) return EContIdNotFound;
  if (storageKind == kPpObjectFile) {
    for (const ObjInfoTable* o = Mime_FirstObject(session); o != nullptr; o = o->next) {
      if (o->storageKind == kPpObjectFile && o->objectId == objectId) {
        *out = MMS_CreateCopyString(o->contentId.text);
        return *out == nullptr ? EOutOfMemory : 0;
      }
    }
  }
  ObjInfoTable* record = nullptr;
  if (CreateObjInfoTable(&record) != 0) return EOutOfMemory;
  record->storageKind = storageKind;
  uint32_t r = 0;
  if (storageKind == kPpObjectFile) {
    r = ImportObjectFile(session, record, objectId, kPpInline);
  } else if (storageKind == kPpEngineText) {
    r = ImportTypedText(session, record, text, kPpInline);
  } else {
    r = ImportStoredPart(session, record, objectId, kPpInline);
    // The source's id is replaced, so repeated imports of one part remain separate objects.
    if (r == 0) record->objectId = Mime_NextObjectId();
  }
  if (r == 0) {
    // The import named the record by location; here it is to be found by a generated content-id
    // alone.
    Free(record->contentLocation);
    record->contentLocation = nullptr;
    Free(record->contentId.text);
    // Clears the freed pointer, so that FreeObjInfoTable does not free it again if no new id can
    // be made.
    record->contentId = ContentIdRec{};
    r = GenerateContId(&record->contentId);
  }
  uint16_t* copy = r == 0 ? MMS_CreateCopyString(record->contentId.text) : nullptr;
  if (r == 0 && copy == nullptr) r = EOutOfMemory;
  if (r != 0) {
    FreeObjInfoTable(record);
    return r;
  }
  Mime_AppendObject(session, record);
  *out = copy;
  return 0;
}

// Stops at the first failure; attachments added before it stay in the session.
uint32_t Mime_AddAttachments(LLNode* attachments, uint16_t session) {
  for (LLNode* node = attachments; node != nullptr; node = GetNextLLNode(node)) {
    const auto* item = static_cast<const PPMimeObject*>(RetrieveInfoLLNode(node));
    if (item == nullptr) continue;
    uint16_t* location = nullptr;
    const uint32_t r =
        Mime_GetContentLocbyObjID(session, item->objectId, nullptr, item->storageKind, kPpAttachment, &location);
    if (r != 0) return r;
    // Only the caller's copy of the location is dropped; the imported record stays.
    Free(location);
  }
  return 0;
}

// Puts the presentation document into the session as UTF-8 text. smil is consumed in all cases,
// also on failure, so the caller must not use it afterwards.
uint32_t Mime_InsertObject(uint16_t session, PPObjectData* smil) {
  // The result when the session is not open or there is no document.
  uint32_t r = EContIdNotFound;
  ParserTableRow* row = Row(session);
  ObjInfoTable* record = nullptr;
  if (row != nullptr && smil != nullptr && (r = CreateObjInfoTable(&record)) == 0) {
    record->storageKind = kPpEngineText;
    record->disposition = kPpInline;
    record->contentType.objectType = smil->objectType;
    record->contentType.charset = kCharsetUtf8;
    ObjDataPtr* piece = nullptr;
    uint32_t length = 0;
    r = CreateObjDataPtr(&piece);
    if (r == 0) {
      r = Mime_Ucs2ToUtf8(static_cast<const uint16_t*>(smil->buffer), smil->length, &piece->start, &length);
      if (r == 0) {
        piece->kind = 2;
        piece->end = piece->start + length;
        record->size = length;
      }
      // Attached even if the conversion failed, so that freeing the record below frees the piece
      // too.
      AppendPiece(record, piece);
    }
    if (r == 0) r = GenarateUniqueContLoc(row->head, smil->objectType, &record->contentLocation);
    if (r == 0) r = (record->name = Ucs2Of("AAAA")) == nullptr ? EOutOfMemory : 0;
    if (r == 0) r = CreateContentIdString(record->name, &record->contentId);
    if (r == 0) {
      record->objectId = Mime_NextObjectId();
      // Linked in right behind the dummy head, which makes the document the first object of the
      // session, ahead of the media imported earlier.
      record->next = row->head->next;
      row->head->next = record;
      ++row->count;
    } else {
      FreeObjInfoTable(record);
    }
  }
  if (smil != nullptr) smil->release(smil);
  return r;
}
