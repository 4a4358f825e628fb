/*
 * Keeps the message list in one index file and each message's parts in a body file, with numbers
 * stored big-endian. Changing one message rewrites the whole index: a count, then for each message
 * a 16-bit length and a record sized by TextsOf and filled by WriteHeader in the order ReadHeader
 * expects. Loading walks the same layout, keeps the records before the first unreadable one, and
 * has the index rewritten or recreated if it was not whole. Writes go by file key rather than
 * handle, so the file must be opened for writing first.
 */
#include "libtessan/Mms/tsnmmslib/mm/readwrite.h"

#include <cstring>
#include <utility>

#include "libtessan/Mms/mmscommon/srce/mms_files.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"

namespace {

const uint16_t kIndexName[] = {'M', 'M', '.', 'I', 'd', 'x', 0};
// Size of an MMS record without its texts' units. The writer fills 33 common and 82 MMS bytes, 115
// in all, so 10 zero bytes end the record.
constexpr uint16_t kMmsSlack = 125;
// For SMS, 33 and 6 bytes are filled, which leaves 106 zero bytes at the end. The stored length
// counts them, and ReadHeader stops before them.
constexpr uint16_t kSmsSlack = 145;
// The common fields with an empty name.
constexpr uint16_t kCommonFields = 33;

// The texts of a record in the order written (the name, then the MMS or
// SMS texts) and how many units of each go into it: the longest give way
// until the record fits its 16-bit length.
struct RecordTexts {
  const uint16_t* text[10] = {};
  uint32_t units[10] = {};
  int count = 0;
  uint32_t length = 0;  // the record length L
};

// Sizes a record and trims its texts if they do not fit. An MMS record has room for 65535 - 125 =
// 65410 text bytes; a single text of 40000 units needs 80000, so 7295 units are cut and 32705
// remain. If cutting the longest to nothing is not enough, the loop goes on to the next longest.
RecordTexts TextsOf(const MessageHeader& h) {
  RecordTexts r;
  uint32_t fixed = kCommonFields;
  r.text[r.count++] = h.displayName;
  if (IsMMS(h.type)) {
    fixed = kMmsSlack;
    const MmsHeaderPart& m = h.part.mms;
    for (const uint16_t* t : {m.transactionId, m.serverMessageId, m.contentType, m.from, m.to, m.cc, m.bcc, m.subject,
                              m.contentLocation}) {
      r.text[r.count++] = t;
    }
  } else if (IsSMS(h.type)) {
    fixed = kSmsSlack;
    r.text[r.count++] = h.part.sms.address;
  }
  uint32_t bytes = 0;
  for (int k = 0; k < r.count; ++k) {
    r.units[k] = MMS_GetStringChars(r.text[k]);
    bytes += r.units[k] * 2U;
  }
  const uint32_t room = 0xFFFFU - fixed;
  while (bytes > room) {
    int longest = 0;
    for (int k = 1; k < r.count; ++k) {
      if (r.units[k] > r.units[longest]) longest = k;
    }
    const uint32_t over = (bytes - room + 1) / 2;
    const uint32_t cut = over < r.units[longest] ? over : r.units[longest];
    r.units[longest] -= cut;
    bytes -= cut * 2U;
  }
  r.length = fixed + bytes;
  return r;
}

// Fills a record from front to back. Past the end, at_ goes on counting while the bytes are
// dropped, so a length that is too small shortens the record instead of overrunning out_.
class Writer {
 public:
  Writer(uint8_t* out, uint16_t size) : out_(out), size_(size) {}
  void U8(uint32_t v) { Put(&v, 1); }
  void U16(uint32_t v) { Put(&v, 2); }
  void U32(uint32_t v) { Put(&v, 4); }
  void Date(const EngineDateTime& d) {
    U32(d.kind);
    U16(d.year);
    U8(d.month);
    U8(d.day);
    U8(d.hour);
    U8(d.minute);
    U8(d.second);
    U8(d.spare);
  }
  // The count is in bytes, not units: 3 units are stored as 6 and then the units. t is not read
  // when units is 0, so it may then be null.
  void Text(const uint16_t* t, uint32_t units) {
    const uint32_t n = units;
    U16(n * 2);
    for (uint32_t k = 0; k < n; ++k) U16(t[k]);
  }

 private:
  // Big-endian, never past the record.
  void Put(const uint32_t* v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) {
      if (at_ < size_) out_[at_] = static_cast<uint8_t>(*v >> (8 * k));
      ++at_;
    }
  }
  uint8_t* out_;
  uint16_t size_;
  uint32_t at_ = 0;
};

// Reads a record from front to back. The first read past the end clears ok_, and from then on
// every number comes back as 0, so callers can read a whole header and test ok() once at the end.
class Reader {
 public:
  Reader(const uint8_t* in, uint32_t size) : in_(in), size_(size) {}
  bool ok() const { return ok_; }
  uint32_t U8() { return Get(1); }
  uint32_t U16() { return Get(2); }
  uint32_t U32() { return Get(4); }
  EngineDateTime Date() {
    EngineDateTime d{};
    d.kind = U32();
    d.year = static_cast<uint16_t>(U16());
    d.month = static_cast<uint8_t>(U8());
    d.day = static_cast<uint8_t>(U8());
    d.hour = static_cast<uint8_t>(U8());
    d.minute = static_cast<uint8_t>(U8());
    d.second = static_cast<uint8_t>(U8());
    d.spare = static_cast<uint8_t>(U8());
    return d;
  }
  // A counted text into a new zero-ended buffer (null for a count of 0);
  // false when out of memory.
  bool Text(uint16_t** out) {
    *out = nullptr;
    const uint32_t n = U16();
    if (!ok_ || n == 0) return true;
    // A count past the end still returns true, because false stands for lack of memory alone.
    // ReadHeader needs the two apart to choose between kMmBadLength and kMmOutOfMemory.
    if (n > size_ - at_) {
      ok_ = false;
      return true;
    }
    *out = static_cast<uint16_t*>(MMS_MemMgr_Callocate(n / 2 + 1, 2));
    if (*out == nullptr) return false;
    for (uint32_t k = 0; k < n / 2; ++k) (*out)[k] = static_cast<uint16_t>(in_[at_ + 2 * k] << 8 | in_[at_ + 2 * k + 1]);
    // Moves by the full count, so the next field is found even after an odd count, whose last byte
    // is in no unit.
    at_ += n;
    return true;
  }

 private:
  uint32_t Get(int bytes) {
    if (!ok_ || size_ - at_ < static_cast<uint32_t>(bytes)) {
      ok_ = false;
      return 0;
    }
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | in_[at_++];
    return v;
  }
  const uint8_t* in_;
  uint32_t size_;
  uint32_t at_ = 0;
  bool ok_ = true;
};

// The order of the calls is the file format, and ReadMMSHeader must take the fields in the same
// order. Entry 0 of t is the display name, already written by WriteHeader, so the MMS texts start
// at 1.
void WriteMMSHeader(Writer& w, const MessageHeader& h, const RecordTexts& t) {
  const MmsHeaderPart& m = h.part.mms;
  w.Text(m.transactionId, t.units[1]);
  w.Text(m.serverMessageId, t.units[2]);
  w.U8(m.messageClass & 0xFF);
  w.U32(h.updateType);
  w.U32(h.retrievalCondition);
  w.U32(h.sentStatus);
  w.U32(m.messageSize);
  for (uint8_t b : {h.delivered, h.deferred, h.rejected, h.readRemote, h.expired, h.retrieved, h.pendingAck}) w.U8(b);
  w.Date(m.expiry);
  w.Date(m.secondDate);
  w.U8(m.priority & 0xFF);
  w.Text(m.contentType, t.units[3]);
  w.U16(m.mmsVersion);
  // Packs both reports into one byte: both on gives 3. Just the value 1 counts as on; anything
  // else is read back as 0.
  w.U8((m.deliveryReport == 1 ? 1U : 0U) | (m.readReport == 1 ? 2U : 0U));
  for (int k = 4; k <= 9; ++k) w.Text(t.text[k], t.units[k]);
  w.Date(h.downloadDate);
}

// word and bytes[3] are not stored and value keeps its low byte only, so a reloaded header has 0
// in the first two.
void WriteSMSHeader(Writer& w, const MessageHeader& h, const RecordTexts& t) {
  const SmsHeaderPart& s = h.part.sms;
  w.U8(s.bytes[0]);
  w.U8(s.bytes[1]);
  w.U8(s.bytes[2]);
  w.U8(s.value & 0xFF);
  w.Text(s.address, t.units[1]);
}

// A counted text into a new zero-ended buffer (null for a count of 0);
// false when out of memory.
bool CopyToAddress(Reader& r, uint16_t** out) { return r.Text(out); }

// The MMS fields; false when a text cannot be allocated.
bool ReadMMSHeader(Reader& r, MessageHeader& h) {
  MmsHeaderPart& m = h.part.mms;
  // Once a text cannot be allocated, the later texts are not read and the numbers after them come
  // from the wrong place. That does no harm, as ReadHeader drops the whole header when this
  // returns false.
  bool memory = CopyToAddress(r, &m.transactionId) && CopyToAddress(r, &m.serverMessageId);
  m.messageClass = r.U8();
  h.updateType = r.U32();
  h.retrievalCondition = r.U32();
  h.sentStatus = r.U32();
  m.messageSize = r.U32();
  for (uint8_t* b : {&h.delivered, &h.deferred, &h.rejected, &h.readRemote, &h.expired, &h.retrieved, &h.pendingAck}) {
    *b = static_cast<uint8_t>(r.U8());
  }
  m.expiry = r.Date();
  m.secondDate = r.Date();
  m.priority = r.U8();
  memory = memory && CopyToAddress(r, &m.contentType);
  m.mmsVersion = static_cast<uint16_t>(r.U16());
  const uint32_t reports = r.U8();
  m.deliveryReport = (reports & 1U) != 0 ? 1 : 0;
  m.readReport = (reports & 2U) != 0 ? 1 : 0;
  for (uint16_t** t : {&m.from, &m.to, &m.cc, &m.bcc, &m.subject, &m.contentLocation}) {
    memory = memory && CopyToAddress(r, t);
  }
  h.downloadDate = r.Date();
  return memory;
}

bool ReadSMSHeader(Reader& r, MessageHeader& h) {
  SmsHeaderPart& s = h.part.sms;
  s.bytes[0] = static_cast<uint8_t>(r.U8());
  s.bytes[1] = static_cast<uint8_t>(r.U8());
  s.bytes[2] = static_cast<uint8_t>(r.U8());
  s.value = r.U8();
  return CopyToAddress(r, &s.address);
}

// Counts exactly what WriteRecords puts out: 4 bytes for the count, then each record with its
// 2-byte length. Records of 169 and 200 bytes need 4 + 171 + 202 = 377.
uint32_t Capacity(const MessageList* list, const MessageNode* leaveOut) {
  uint32_t c = 4;
  for (const MessageNode* n = list->first; n != nullptr; n = n->next) {
    if (n != leaveOut) c += mm_RecordLength(&n->header) + 2U;
  }
  return c;
}

uint32_t Put(const void* data, uint32_t length) {
  uint32_t n = 0;
  return NFS_WriteFile(kMmIndexKey, data, length, &n);
}

uint32_t PutBig(int32_t key, uint32_t v, int bytes) {
  uint8_t b[4];
  for (int k = 0; k < bytes; ++k) b[k] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - k)));
  uint32_t n = 0;
  return NFS_WriteFile(key, b, static_cast<uint32_t>(bytes), &n);
}

}  // namespace

uint32_t WriteTo_Master_File(const MessageNode* node) {
  const uint16_t length = mm_RecordLength(&node->header);
  // Zeroed because WriteHeader does not reach the end of the record, and the unfilled tail is
  // written to the file too.
  auto* record = static_cast<uint8_t*>(MMS_MemMgr_Callocate(length == 0 ? 1 : length, 1));
  if (record == nullptr) return kMmOutOfMemory;
  WriteHeader(node, record, length);
  uint32_t r = PutBig(kMmIndexKey, length, 2);
  if (r == ENoError && length > 0) r = Put(record, length);
  MMS_MemMgr_Deallocate(record);
  return r;
}

namespace {

// count goes out before any record, so it must already exclude leaveOut. The skipped node does not
// add to written.
uint32_t WriteRecords(const MessageList* list, const MessageNode* leaveOut, uint32_t count) {
  uint32_t r = PutBig(kMmIndexKey, count, 4);
  uint32_t written = 0;
  for (const MessageNode* n = list->first; r == ENoError && n != nullptr && written < count; n = n->next) {
    if (n == leaveOut) continue;
    r = WriteTo_Master_File(n);
    ++written;
  }
  return r;
}

uint32_t GetBig(NfsFileInfo* f, uint32_t* v, int bytes) {
  uint8_t b[4] = {};
  uint32_t n = 0;
  const uint32_t r = NFS_ReadFileByHandle(f, b, static_cast<uint32_t>(bytes), &n);
  *v = 0;
  for (int k = 0; k < bytes; ++k) *v = *v << 8 | b[k];
  return r;
}

}  // namespace

uint16_t mm_RecordLength(const MessageHeader* h) { return static_cast<uint16_t>(TextsOf(*h).length); }

// length must come from mm_RecordLength on the same, unchanged header: the texts are measured
// again here, and the trimmed sizes have to match.
void WriteHeader(const MessageNode* node, uint8_t* out, uint16_t length) {
  const MessageHeader& h = node->header;
  Writer w(out, length);
  w.U32(static_cast<uint32_t>(node->bodyKey));
  w.U32(static_cast<uint32_t>(h.id));
  w.U8(h.type & 0xFF);
  w.U8(h.folder & 0xFF);
  w.U32(h.flags);
  w.Date(h.date);
  w.U16(h.concatRef);
  w.U8(h.read);
  w.U8(h.complete);
  w.U8(h.creator);
  const RecordTexts texts = TextsOf(h);
  w.Text(h.displayName, texts.units[0]);
  if (IsMMS(h.type)) {
    WriteMMSHeader(w, h, texts);
  } else if (IsSMS(h.type)) {
    WriteSMSHeader(w, h, texts);
  }
}

// The node must come in zeroed, since a failure part-way frees whatever text pointers it holds.
// The node itself stays with the caller on every result.
uint32_t ReadHeader(const uint8_t* record, uint16_t length, MessageNode* node) {
  Reader r(record, length);
  MessageHeader& h = node->header;
  node->bodyKey = static_cast<int32_t>(r.U32());
  h.id = static_cast<int32_t>(r.U32());
  // Decided before any text is allocated, so the caller can free the node without releasing its
  // header.
  if (r.ok() && h.id == -1) return kMmSkipRecord;
  h.type = r.U8();
  h.folder = r.U8();
  h.flags = r.U32();
  h.date = r.Date();
  h.concatRef = static_cast<uint16_t>(r.U16());
  h.read = static_cast<uint8_t>(r.U8());
  h.complete = static_cast<uint8_t>(r.U8());
  h.creator = static_cast<uint8_t>(r.U8());
  h.release = FreeMessageHeader;
  bool memory = CopyToAddress(r, &h.displayName);
  if (memory && IsMMS(h.type)) {
    memory = ReadMMSHeader(r, h);
  } else if (memory && IsSMS(h.type)) {
    memory = ReadSMSHeader(r, h);
  }
  if (!memory || !r.ok()) {
    FreeMessageHeader(&h);
    return memory ? kMmBadLength : kMmOutOfMemory;
  }
  return kMmOk;
}

uint32_t WriteHeaderList(const MessageList* list) {
  NfsFileInfo* f = nullptr;
  uint32_t r = NFS_OpenFile(kMmIndexKey, kMmFolderInbox, kIndexName, kNfsWrite, &f, Capacity(list, nullptr));
  if (r != ENoError) return r;
  r = WriteRecords(list, nullptr, list->count);
  const uint32_t closed = NFS_CloseFile(kMmIndexKey);
  // The first error wins, but the file is closed either way.
  return r != ENoError ? r : closed;
}

uint32_t Read_Node_From_Master_File(NfsFileInfo* f, MessageNode* node) {
  uint32_t length = 0;
  uint32_t r = GetBig(f, &length, 2);
  if (r != ENoError || length == 0) return r;
  auto* record = static_cast<uint8_t*>(MMS_MemMgr_Allocate(length));
  if (record == nullptr) return kMmOutOfMemory;
  uint32_t got = 0;
  r = NFS_ReadFileByHandle(f, record, length, &got);
  if (r == ENoError) r = ReadHeader(record, static_cast<uint16_t>(length), node);
  MMS_MemMgr_Deallocate(record);
  return r;
}

// Reports damage through repair rather than as an error. If the third of 5 records is unreadable,
// the first two stay and the index is to be rewritten; if the first is, it is to be recreated.
// list must be an empty mm_message_list, because AppendMessageNode links nodes there.
uint32_t mm_LoadIndexRecords(NfsFileInfo* f, MessageList* list, int* repair) {
  *repair = kMmIndexWhole;
  uint32_t count = 0;
  if (GetBig(f, &count, 4) != ENoError) {
    *repair = kMmIndexRecreate;
    return ENoError;
  }
  list->count = 0;
  uint32_t taken = 0;
  while (taken < count) {
    MessageNode* node = Create_MM_S_MESSAGE_NODE();
    if (node == nullptr) return kMmOutOfMemory;
    const uint32_t r = Read_Node_From_Master_File(f, node);
    // A skipped record does not add to taken, so count stands for the records that are kept.
    if (r == kMmSkipRecord) {
      MMS_MemMgr_Deallocate(node);
      continue;
    }
    // Running out of memory says nothing about the file, so it stops the load with repair
    // unchanged, and the caller leaves the index as it is.
    if (r == kMmOutOfMemory) {
      MMS_MemMgr_Deallocate(node);
      return kMmOutOfMemory;
    }
    if (r != ENoError) {
      MMS_MemMgr_Deallocate(node);
      *repair = taken == 0 ? kMmIndexRecreate : kMmIndexRewrite;
      break;
    }
    AppendMessageNode(node);
    ++taken;
  }
  return ENoError;
}

uint32_t ReadMessageHeaderList(MessageList* list) {
  NfsFileInfo* f = nullptr;
  // Starting from recreate means that an index that cannot be opened is also made anew.
  int repair = kMmIndexRecreate;
  uint32_t result = ENoError;
  if (NFS_OpenFile(kMmIndexKey, kMmFolderInbox, kIndexName, kNfsRead, &f, 0) == ENoError) {
    result = mm_LoadIndexRecords(f, list, &repair);
    NFS_CloseFile(kMmIndexKey);
  }
  if (result != ENoError) return result;
  if (repair == kMmIndexRecreate) {
    NFS_DeleteFile(kMmIndexKey, kMmFolderInbox, kIndexName);
    NFS_OpenFile(kMmIndexKey, kMmFolderInbox, kIndexName, kNfsWrite, &f, 0);
    return NFS_CloseFile(kMmIndexKey);
  }
  if (repair == kMmIndexRewrite) return WriteHeaderList(list);
  return ENoError;
}

// Mode 'D' writes the index without node; another mode writes every node, and node may then be
// null. pending is handed on only at the asynchronous close, so after an error return it still
// belongs to the caller.
uint32_t ModifyMessageHeader(MessageNode* node, char mode, EngineRequest* pending) {
  const bool drop = mode == 'D';
  if (!drop && node != nullptr && node->bodyKey != 0) {
    uint32_t size = 0;
    // Brings the stored MMS size in line with the body file before the record is written; if the
    // size cannot be read, the old one stays.
    if (NFS_GetFileSize(node->bodyKey, node->header.folder, nullptr, &size) == ENoError && IsMMS(node->header.type)) {
      node->header.part.mms.messageSize = size;
    }
  }
  const MessageNode* leaveOut = drop ? node : nullptr;
  NfsFileInfo* f = nullptr;
  uint32_t r = NFS_OpenFile(kMmIndexKey, kMmFolderInbox, kIndexName, kNfsWrite, &f, Capacity(&mm_message_list, leaveOut));
  const uint32_t id = node == nullptr ? 0 : static_cast<uint32_t>(node->header.id);
  if (r != ENoError) {
    mms_DeviceOps().DeviceNotifyMessageChange(id);
    return r;
  }
  // The dropped node is still linked here, so count includes it: with 5 messages the file gets 4.
  // Detaching it before this call would cost another message its record.
  const uint32_t count = drop ? mm_message_list.count - 1U : mm_message_list.count;
  r = WriteRecords(&mm_message_list, leaveOut, count);
  if (r != ENoError) {
    NFS_CloseFile(kMmIndexKey);
    return r;
  }
  uint32_t result = ENoError;
  if (drop && pending == nullptr) {
    result = NFS_CloseFile(kMmIndexKey);
  } else {
    // The outcome of this close goes to pending, so ENoError from here means only that the records
    // were written.
    NFS_CloseFileAsync(pending, kMmIndexKey);
  }
  mms_DeviceOps().DeviceNotifyMessageChange(id);
  return result;
}

// Stores a 10-byte head (part count, owner, total) and then each part as a 10-byte head and its
// bytes. Parts of 100 and 20 bytes give a total of 110 + 30 = 140 and a file of 150. A failure is
// returned without an event, and pending stays with the caller.
uint32_t WriteMessageBody(const MessageBodyPartList* parts, uint32_t folder, const uint16_t* name, int32_t bodyKey,
                          EngineRequest* pending) {
  if (bodyKey == 0 || parts == nullptr || parts->count == 0) return kMmBadArgument;
  // Summed in 64 bits so that lengths adding up to more than a 32-bit file size are refused rather
  // than wrapped.
  uint64_t total = 0;
  for (const MessageBodyPartNode* n = parts->first; n != nullptr; n = n->next) {
    total += (n->part == nullptr ? 0 : n->part->length) + 10ULL;
  }
  if (total + 10 > 0xFFFFFFFFULL) return kMmBadArgument;
  NfsFileInfo* f = nullptr;
  uint32_t r = NFS_OpenFile(bodyKey, folder, name, kNfsWrite, &f, static_cast<uint32_t>(total + 10));
  if (r != ENoError) return r;
  r = PutBig(bodyKey, parts->count & 0xFFFF, 2);
  if (r == ENoError) r = PutBig(bodyKey, static_cast<uint32_t>(parts->owner), 4);
  if (r == ENoError) r = PutBig(bodyKey, static_cast<uint32_t>(total), 4);
  for (const MessageBodyPartNode* n = parts->first; r == ENoError && n != nullptr; n = n->next) {
    const uint32_t length = n->part == nullptr ? 0 : n->part->length;
    r = PutBig(bodyKey, n->number, 2);
    if (r == ENoError) r = PutBig(bodyKey, n->part == nullptr ? 0 : n->part->word, 4);
    if (r == ENoError) r = PutBig(bodyKey, length, 4);
    uint32_t count = 0;
    if (r == ENoError && length > 0) r = NFS_WriteFile(bodyKey, n->part->data, length, &count);
  }
  if (r != ENoError) {
    // Nothing reaches flash: the record is dropped clean.
    if (NfsFileInfo* open = f; open != nullptr) open->dirty = 0;
    NFS_CloseFile(bodyKey);
    NFS_DeleteFile(bodyKey, folder, name);
    return r;
  }
  r = NFS_CloseFile(bodyKey);
  if (r == ENoError) MMS_POST_EVENT(ETSN_FileOpDone, 1, 0, pending);
  return r;
}

// Appends the parts in file order. On an error the parts read so far stay in the list, so the
// caller has to free it whatever the result.
uint32_t mm_ReadBodyParts(NfsFileInfo* f, MessageBodyPartList* parts) {
  uint32_t count = 0;
  uint32_t r = GetBig(f, &count, 2);
  if (r != ENoError || count == 0) return r;
  uint32_t owner = 0, total = 0;
  r = GetBig(f, &owner, 4);
  if (r == ENoError) r = GetBig(f, &total, 4);
  parts->owner = static_cast<int32_t>(owner);
  for (uint32_t k = 0; r == ENoError && k < count; ++k) {
    uint32_t number = 0, word = 0, length = 0;
    r = GetBig(f, &number, 2);
    if (r == ENoError) r = GetBig(f, &word, 4);
    if (r == ENoError) r = GetBig(f, &length, 4);
    if (r != ENoError) break;
    // Checked before the allocation, so a damaged length cannot ask for more memory than the file
    // could fill. In a 150-byte file the first part's bytes start at 20; a length of 131 exceeds
    // the 130 left and gives kMmBadLength.
    const uint32_t left = f->size - static_cast<uint32_t>(f->position - f->data);
    if (length > left) {
      r = kMmBadLength;
      break;
    }
    uint8_t* data = nullptr;
    if (length > 0) {
      data = static_cast<uint8_t*>(MMS_MemMgr_Allocate(length));
      if (data == nullptr) {
        r = kMmOutOfMemory;
        break;
      }
      uint32_t got = 0;
      r = NFS_ReadFileByHandle(f, data, length, &got);
    }
    if (r == ENoError) r = mm_AppendPart(parts, static_cast<uint16_t>(number), word, length, data);
    // The list owns the bytes only after a successful append; a failed read or append leaves them
    // to be freed here.
    if (r != ENoError) MMS_MemMgr_Deallocate(data);
  }
  return r;
}

uint32_t ReadMessageBody(MessageBodyPartList* parts, uint32_t folder, const uint16_t* name, int32_t bodyKey) {
  NfsFileInfo* f = nullptr;
  uint32_t r = NFS_OpenFile(bodyKey, folder, name, kNfsRead, &f, 0);
  if (r != ENoError) return r;
  r = mm_ReadBodyParts(f, parts);
  const uint32_t closed = NFS_CloseFile(bodyKey);
  // A failing close does not spoil parts that were read; it is reported only when there are none.
  return r != ENoError ? r : (parts->count == 0 ? closed : r);
}

// The body file keeps its key when it changes folder, so bodyKey in the node stays valid. Moving
// to the same folder succeeds without touching the file.
uint32_t RenameMoveMessage(int32_t bodyKey, uint32_t newFolder, uint32_t oldFolder) {
  if (newFolder == oldFolder) return ENoError;
  return NFS_MoveFile(bodyKey, oldFolder, newFolder);
}

uint32_t DeleteMessageBody(int32_t bodyKey, uint32_t folder, const uint16_t* name) {
  return NFS_DeleteFile(bodyKey, folder, name);
}

// Reverses up to 4 bytes in place, 12 34 becoming 34 12; a larger n leaves the buffer as it was.
void SwapEndianness(uint8_t* buffer, uint32_t n) {
  if (buffer == nullptr || n > 4) return;
  for (uint32_t i = 0, j = n == 0 ? 0 : n - 1; i < j; ++i, --j) std::swap(buffer[i], buffer[j]);
}

// Gives the size of the message's index record, without its 2-byte length and without the body. An
// unknown id gives 0 and still returns ENoError, so the result does not show whether the message
// exists.
uint32_t MM_GetMessageSize(int32_t id, uint32_t* size) {
  const MessageNode* n = SearhInListForId(id);
  if (size != nullptr) *size = n == nullptr ? 0 : mm_RecordLength(&n->header);
  return ENoError;
}
