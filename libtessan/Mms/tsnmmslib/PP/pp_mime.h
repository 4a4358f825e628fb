// The MIME object model of the presentation parser: two session rows, each
// a list of object records for the parts of a message opened for
// presentation (a parse session) or of a message being packed from the
// editor's tree (a pack session); the content-type table, the type
// predicates, the look-ups by id and by SMIL reference, generated
// content-ids and content-locations, and the import into a pack session.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libtessan/Mms/mmscommon/srce/mms_files.h"
#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"
#include "libtessan/Mms/tsnmmslib/PP/wsp_values.h"

// Results of the presentation parser.
inline constexpr uint32_t ENoSlide = 47;
inline constexpr uint32_t EInvalidSmilDoc = 700;
inline constexpr uint32_t EParseError = 701;
inline constexpr uint32_t EMsgTableFull = 702;
inline constexpr uint32_t EContIdNotFound = 704;
inline constexpr uint32_t EObjIdNotFound = 705;
inline constexpr uint32_t EMsgTypeNotSupported = 706;
inline constexpr uint32_t EReturnMsgTree = 709;
inline constexpr uint32_t EMatchFound = 710;
inline constexpr uint32_t EInvalidAttrib = 711;
inline constexpr uint32_t EMatchNotFound = 712;
inline constexpr uint32_t EUnknownContentType = 713;
inline constexpr uint32_t EMsgInComplete = 720;
inline constexpr uint32_t ESrcContentID = 721;
inline constexpr uint32_t ESrcContentLoc = 722;
inline constexpr uint32_t EMimePackOver = 723;

// Object types.
namespace pp_type {
inline constexpr uint32_t kUnknown = 0;
inline constexpr uint32_t kImelody = 6;
inline constexpr uint32_t kJpeg = mms_object::kJpeg;
inline constexpr uint32_t kGif = mms_object::kGif;
inline constexpr uint32_t kAmr = 10;
inline constexpr uint32_t kMidi = 11;
inline constexpr uint32_t kSmil = 15;
inline constexpr uint32_t kText = 17;
inline constexpr uint32_t kMultipartMixed = 18;
inline constexpr uint32_t kMultipartRelated = 20;
inline constexpr uint32_t kOmaDrm = 29;
inline constexpr uint32_t kProtected = 30;
}  // namespace pp_type

// Storage kinds.
inline constexpr uint32_t kPpStoredPart = 0;
inline constexpr uint32_t kPpObjectFile = 1;
inline constexpr uint32_t kPpEngineText = 2;
inline constexpr uint32_t kPpStorageUnset = 3;

// Dispositions (WSP Content-Disposition codes).
inline constexpr uint8_t kPpFormData = 128;
inline constexpr uint8_t kPpAttachment = 129;
inline constexpr uint8_t kPpInline = 130;

inline constexpr uint32_t kPpUnsetId = 0xFFFE;
// The session of a message without MIME body.
inline constexpr uint16_t kPpNoSession = 0xFFFF;
inline constexpr uint16_t kPpSessionRows = 2;
inline constexpr uint16_t kPpDefaultCharset = 4;
inline constexpr uint16_t kCharsetAscii = 3;
inline constexpr uint16_t kCharsetUtf8 = 106;
inline constexpr uint16_t kCharsetUcs2 = 1000;
inline constexpr uint16_t kObjIdFirst = 1000;
// The part writer's working buffer's cap.
inline constexpr uint32_t kPpMemSizeCap = 5000;

struct ObjDataPtr {
  uint8_t kind;  // 1 points into the body, 2 owns its buffer
  uint8_t* start;
  uint8_t* end;
  ObjDataPtr* next;
};

struct ContTypeRec {
  uint32_t objectType;
  uint32_t kind;  // 0 none, 1 literal string, 2 WSP well-known number
  union {
    char* string;
    uint16_t number;
  } value;
  uint16_t charset;
};

struct ContentIdRec {
  int16_t length;  // characters, brackets included
  uint16_t* text;
};

struct ObjInfoTable {
  uint32_t forwardLock;
  uint8_t disposition;
  uint8_t contentEncoding;
  uint32_t objectId;
  uint32_t storageKind;
  uint16_t* contentLocation;
  ContTypeRec contentType;
  char* typeStart;
  uint16_t* name;
  ContentIdRec contentId;
  ObjDataPtr* data;  // dummy head
  ObjInfoTable* next;
  uint32_t size;
};

struct ParserTableRow {
  uint16_t count;
  ObjInfoTable* head;  // dummy head; null for a free row
};
extern ParserTableRow ParserTable[kPpSessionRows];

struct ContTypeRow {
  int16_t wsp;  // 255 for none
  int32_t objectType;
  char text[60];
};
inline constexpr size_t kContTypeRows = 29;
// Generated from data/tsn/mms_content_types.tsv.
extern const ContTypeRow gContTypeTable[kContTypeRows];

extern uint16_t gObjIdCounter;
extern uint16_t gnContIdCount;
extern uint16_t gnContLocCount;

struct PPMimeObject {
  MmsRelease release;
  uint32_t objectId;
  uint32_t objectType;
  uint32_t storageKind;
};
struct PPMimeObjectArray {
  MmsRelease release;
  uint16_t count;
  PPMimeObject* items;
};
struct PPObjectAttributes {
  MmsRelease release;
  uint32_t forwardLock;
  uint32_t objectId;
  uint16_t* contentId;
  uint16_t* contentLocation;
  uint32_t objectType;
  uint32_t size;
  uint8_t contentEncoding;
};
struct PPObjectData {
  MmsRelease release;
  uint32_t unit;  // 1 bytes, 0 UCS-2 characters
  void* buffer;
  uint32_t length;
  uint32_t objectType;
};

// A body being read: its chunks and the position in them.
struct MsgChunk {
  uint32_t length;
  uint8_t* data;
};
struct MsgInfo {
  uint8_t* current;
  uint8_t* chunkEnd;
  uint16_t chunkCount;
  const MsgChunk* chunks;
  uint16_t nextChunk;
};

uint32_t Mime_Initialize();
uint32_t Mime_UnInitialize();
uint32_t Mime_CloseParseSession(uint16_t session);
uint32_t Mime_ClosePackSession(uint16_t session);
// The first free row, made ready with its list head: 0 and the session id,
// 702 when both rows are taken, 1 without memory.
uint32_t Mime_TakeSessionRow(uint16_t* session);
uint32_t Mime_ListObjects(uint16_t session, PPMimeObjectArray** out);
uint32_t Mime_GetAttachments(uint16_t session, LLNode** out);
uint32_t Mime_GetObjectByID(uint16_t session, uint32_t objectId, PPObjectData** out);
uint32_t Mime_GetObjectAttributes(uint16_t session, uint32_t objectId, PPObjectAttributes** out);
uint32_t Mime_GetObjAtrribByObjSrc(uint16_t session, const uint16_t* reference, PPObjectAttributes** out);
uint32_t Mime_GetDRMStatus(uint16_t session, uint32_t* flag);
uint32_t Mime_GetMessageSize(uint16_t session, uint32_t* size);
uint32_t Mime_GetMemSize(const ObjInfoTable* first, uint8_t** buffer);

uint32_t CreateMsgInfo(const MsgChunk* chunks, uint16_t count, MsgInfo** out);
void FreeMsgInfo(MsgInfo* cursor);
uint32_t GetMimeObj(MsgInfo* cursor, uint32_t n, ObjInfoTable* object);

uint32_t CreateObjInfoTable(ObjInfoTable** out);
void FreeObjInfoTable(ObjInfoTable* object);
uint32_t CreateObjDataPtr(ObjDataPtr** out);
void FreeObjPtr(ObjDataPtr* piece);
uint32_t CreateObjData(PPObjectData** out, uint32_t n, uint32_t unit);
uint32_t CreateObjAttribNode(PPObjectAttributes** out);
void FreeMimeObject(void* record);
void FreeMimeObjectArray(void* record);
void FreeObjectAttribute(void* record);
void FreeObjectData(void* record);
// Appends an object at the end of a row and counts it.
void Mime_AppendObject(uint16_t session, ObjInfoTable* object);
// The next object id from gObjIdCounter.
uint32_t Mime_NextObjectId();
// The row's first object; null for a free row or another session id.
ObjInfoTable* Mime_FirstObject(uint16_t session);

uint32_t GetEnumByContTypeVal(uint16_t number);
uint32_t GetEnumByContTypeString(const char* text);
uint32_t GetContTypeStringbyEnum(const ContTypeRec* type, const char** out);
uint32_t GetContTypeIntbyEnum(const ContTypeRec* type, uint16_t* out);
uint32_t CopyContTypeStr(const ContTypeRec* from, ContTypeRec* to);
uint32_t CopyObjDataPtrs(const ObjInfoTable* from, ObjInfoTable* to);

bool Mime_IsImageObj(uint32_t type);
bool Mime_IsTextObj(uint32_t type);
bool Mime_IsAudioObj(uint32_t type);
bool IsObjDataCopy(uint32_t type);

uint32_t GenerateContId(ContentIdRec* out);
uint32_t CheckForUniqueContId(const uint16_t* contentId);
uint32_t GenarateUniqueContLoc(const ObjInfoTable* head, uint32_t type, uint16_t** out);
uint32_t CheckForUniqueContLoc(const ObjInfoTable* head, const uint16_t* location);
uint32_t CreateContentIdString(const uint16_t* text, ContentIdRec* out);
// 721 with the content-id a "cid:" reference names, else 722; 1 without memory.
uint32_t CheckForValidRegionID(const uint16_t* reference, ContentIdRec* out);
// The location a name gives in the list: held, cut to the device's file
// name length keeping its extension, or generated.
uint32_t Mime_ContLocFromName(const ObjInfoTable* head, const uint16_t* name, uint32_t type, uint16_t** out);

uint32_t Mime_GetContentLocbyObjID(uint16_t session, uint32_t objectId, const uint16_t* text, uint32_t storageKind,
                                   uint8_t disposition, uint16_t** out);
uint32_t Mime_GetContentIdbyObjID(uint16_t session, uint32_t objectId, const uint16_t* text, uint32_t storageKind,
                                  uint32_t unused, uint16_t** out);
uint32_t Mime_AddAttachments(LLNode* attachments, uint16_t session);
uint32_t Mime_InsertObject(uint16_t session, PPObjectData* smil);

// Appends the UCS-2 of a charset's bytes at out[*written], never beyond
// `room`; the carries hold a split sequence between pieces. 0, or 701 for
// an invalid UTF-8 sequence.
struct PpTextCarry {
  Utf8Carry utf8;
  Utf16Carry utf16;
};
uint32_t Mime_ConvertToUcs2(uint16_t charset, const uint8_t* data, uint32_t length, PpTextCarry* carry,
                            uint16_t* out, uint32_t room, uint32_t* written);
// UCS-2 to UTF-8 into a new buffer of three bytes a character; its length.
uint32_t Mime_Ucs2ToUtf8(const uint16_t* text, uint32_t chars, uint8_t** out, uint32_t* length);
