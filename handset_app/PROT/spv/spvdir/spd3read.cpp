// Reading and searching the lists, the call-list entry reads and the card
// answers of the directory operations.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvdir/spd_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rapgen/rapgen.h"

namespace {

constexpr uint8_t kPid = PID_SPD;
constexpr uint32_t kDefReadNextNone = 0x61010900;
constexpr uint32_t kDefReadPreviousStart = 0x61010A00;
// The low byte is left zero because Read ORs the low byte of the message op into it, so the
// reported code tells which request came in short.
constexpr uint32_t kDefShortRequest = 0x61010F00;

constexpr uint8_t kModeNone = 255;
constexpr uint8_t kModeLast = 20;
// Zero can stand for "nothing found" because the searches answer with 1-based record numbers.
constexpr uint8_t kNotFound = 0;

// This range test holds as long as the alpha lists are numbered from 0 up to kSpdBdn with no other
// list between them; AlphaSearch results and the loops over lists rely on the same order.
bool IsAlpha(uint8_t list) { return list <= kSpdBdn; }
bool IsCall(uint8_t list) { return list >= kSpdCallA && list < kSpdListCount; }

// A search key is empty when its count byte is 0 (alphabetical keys) or
// it holds no character at all.
bool KeyEmpty(const uint8_t* key) {
  // The whole key is tested, its first byte included. One byte other than 0 or 0xFF anywhere makes
  // it a real search key.
  return std::all_of(key, key + kDirSearchKeySize, [](uint8_t b) { return b == 0 || b == 0xFF; });
}

// The stored record of an alpha list.
const uint8_t* Rec(uint8_t list, uint8_t index) { return g_spd.lists[list].storage + index * kSpdAlphaRecordSize; }

// Answers 255 when the list can be used, otherwise the cause to send. The call lists have no
// status of their own and share that of kSpdClist. The FDN and BDN tests come before the status,
// so a fully loaded ADN list is still refused while FDN is on.
uint8_t CheckList(uint8_t list) {
  if (IsCall(list)) return spd_Status(kSpdClist) == kSpdLoaded ? 255 : spd_Status(kSpdClist);
  if (list == kSpdAdn && spd_FdnOn()) return kSpdCauseFdnOn;
  if (list == kSpdBdn && !spd_BdnOn()) return kSpdCauseBdnOff;
  return spd_Status(list) == kSpdLoaded ? 255 : spd_Status(list);
}

// 255 when the request may go on, else its cause.
uint8_t TestRequestCorrect(uint8_t operation, uint16_t mask, uint16_t record, uint8_t mode, bool key_empty) {
  // The callers pass operation 2 for a read, 3 for a save and 4 for a delete. Modes 0 to 20 and
  // 255 pass this first test.
  if (mode > kModeLast && mode != kModeNone) return kSpdCauseMode;
  uint8_t lists[kSpdListCount];
  uint8_t n = 0;
  bool alpha = false;
  for (uint8_t i = 0; i < kSpdListCount; ++i)
    if (kSpdListMask[i] != 0 && (mask & kSpdListMask[i]) != 0) {
      lists[n++] = i;
      alpha = alpha || IsAlpha(i);
    }
  // Mode 15 counts through call-list entries, so it is limited to reads whose mask names no alpha
  // list.
  if (mode == 15 && (operation != 2 || alpha)) return kSpdCauseNotPossible;
  if (n == 0) return kSpdCauseList;
  // With several lists there is no single record bound to test, so just the lists themselves are
  // checked. One unusable list refuses the whole request, with the cause of the first one found.
  if (n > 1) {
    for (uint8_t k = 0; k < n; ++k)
      if (const uint8_t c = CheckList(lists[k]); c != 255) return c;
    return 255;
  }
  const uint8_t list = lists[0];
  // A read may go one past the end, because the search later turns that number into record 1. With
  // 100 records on the card, a read of 101 passes and 102 is refused, while a save or delete of
  // 101 is refused. Record 0 passes here, and 0xFFFF skips the test.
  if (key_empty && (mode == kModeNone || (mode >= 10 && mode <= 14)) && record != 0xFFFF) {
    if (IsAlpha(list)) {
      const uint16_t card = g_spd.lists[list].on_card;
      if (record > card && !(operation == 2 && record == card + 1)) return kSpdCauseRecord;
    } else {
      const uint16_t entries = g_spd.call_count[list - kSpdCallA];
      if (record > entries && !(operation == 2 && record == entries + 1)) return kSpdCauseRecord;
    }
  }
  // While a list is still loading, modes 10 and 14 may already use a record numbered below the one
  // the load has reached. This has to come before CheckList, which would refuse the list for its
  // status.
  if (IsAlpha(list) && spd_Status(list) == kSpdLoading && (mode == 10 || mode == 14) && record < g_spd_state.load.record)
    return (list == kSpdAdn && spd_FdnOn()) ? kSpdCauseFdnOn : 255;
  // The request is still refused below with the list's status as cause; the side effect is that
  // the list is noted in load.next_note.
  if (IsAlpha(list) && spd_Status(list) == kSpdKnown) g_spd_state.load.next_note = list;
  return CheckList(list);
}

// The neighbour of an empty record for modes 11 to 14; 0 for none.
uint8_t Neighbour(uint8_t list, uint8_t record, uint8_t mode) {
  // Modes 11 and 12 go forward, 13 and 14 backward; 11 and 13 wrap at the ends. With 5 kept
  // records and record 5 empty, mode 11 tries 1, 2, 3 and so on, while mode 12 answers 0 at once.
  // The step limit ends the search after one full round when all records are empty.
  const uint8_t kept = g_spd.lists[list].kept;
  const bool forward = mode == 11 || mode == 12;
  const bool wrap = mode == 11 || mode == 13;
  int r = record;
  for (int step = 0; step < kept; ++step) {
    r += forward ? 1 : -1;
    if (r > kept || r < 1) {
      if (!wrap) return 0;
      r = forward ? 1 : kept;
    }
    if (!spd4_35SimRecordEmpty(list, static_cast<uint8_t>(r - 1))) return static_cast<uint8_t>(r);
  }
  return 0;
}

// The sort key of a client's search key.
size_t SearchKey(const uint8_t* key, uint8_t out[kSpdKeySize], uint8_t* range) {
  // Builds the key with spd4_61ComputeChecksum, as WriteMain does for a stored name, so that both
  // can be compared byte by byte. The return value is the prefix length for mode 5, counted as two
  // per character: a three-letter key gives 6.
  uint8_t name[64];
  std::memset(name, 0xFF, sizeof name);
  size_t compare = 0, length = 0;
  if (key[0] == kDirNameUcs2) {
    // The APPI text {0x80, count, characters} from the key's first byte on.
    uint8_t text[kDirSearchKeySize];
    std::memcpy(text, key, sizeof text);
    text[0] = 0x80;
    const size_t count = std::min<size_t>(key[1], 20);
    name[0] = 0x80;
    upv5_4AppiToUcs2WithoutTypeByte(text, sizeof text, name + 1, 40);
    compare = key[1] > 20 ? 40 : 2 * count;
    length = 1 + 2 * count;
  } else {
    uint8_t pcc[kDirSearchKeySize];
    std::memcpy(pcc, key + 1, kDirSearchKeySize - 1);
    // The client may fill the key to its last byte, so the copy is closed with a zero before it is
    // converted as a string.
    pcc[kDirSearchKeySize - 1] = 0;
    const size_t n = std::min<size_t>(upv_PccToGsm8Bit(pcc, name, 20), 20);
    compare = 2 * n;
    length = n;
  }
  uint8_t name_class = 0;
  spd4_61ComputeChecksum(name, length, out, &name_class, range);
  return compare;
}

// The prefix comparison of two ordinary keys: true when they differ.
bool CompareChecksumPart(const uint8_t* a, const uint8_t* b, size_t length) {
  // Ordinary keys pack each character into 12 bits. A length of 6 means 3 characters, so 4 whole
  // bytes are compared and then the high half of the fifth. The low half belongs to the next
  // character and must not decide the result.
  const size_t n = (length / 2) % 128;
  const size_t bytes = 3 * n / 2;
  if (std::memcmp(a, b, bytes) != 0) return true;
  return (n & 1) != 0 && (a[bytes] & 0xF0) != (b[bytes] & 0xF0);
}

uint8_t AlphaSearch(uint16_t mask, uint16_t position, uint8_t mode, const uint8_t* key, bool key_empty,
                    uint8_t* list_out) {
  // Walks the shared sort table, which has to be in ascending key order for the early exits below.
  // On success it gives the 1-based record and sets *list_out; on failure *list_out is left as it
  // was.
  const uint16_t count = g_spd.sort_count;
  if (count == 0) return kNotFound;
  auto in_mask = [mask](const SpdSortEntry& e) { return (kSpdListMask[e.list] & mask) != 0; };
  auto answer = [list_out](const SpdSortEntry& e) {
    *list_out = e.list;
    return static_cast<uint8_t>(e.index + 1);
  };
  if (key_empty) {
    // Without a key, the position counts just the entries whose list is in the mask. If the mask
    // leaves 3 entries and position 7 is asked, mode 6 gives the first, modes 8 and 9 the last,
    // and modes 4, 5 and 7 find nothing.
    uint16_t seen = 0;
    const SpdSortEntry* first = nullptr;
    const SpdSortEntry* last = nullptr;
    for (uint16_t r = 0; r < count; ++r) {
      const SpdSortEntry& e = g_spd.sort[r];
      if (!in_mask(e)) continue;
      if (first == nullptr) first = &e;
      last = &e;
      if (++seen == position) return answer(e);
    }
    if ((mode == 6) && first != nullptr) return answer(*first);
    if ((mode == 8) && last != nullptr) return answer(*last);
    if (mode == 9 && last != nullptr && position != 0xFFFF && position > seen) return answer(*last);
    return kNotFound;
  }
  uint8_t wanted[kSpdKeySize];
  uint8_t range = 0;
  const size_t compare = SearchKey(key, wanted, &range);
  const SpdSortEntry* remembered = nullptr;
  const SpdSortEntry* first = nullptr;
  const SpdSortEntry* last = nullptr;
  uint16_t seen = 0;
  // Positions 0 and 0xFFFF both start at the first entry. A higher one lets a client continue
  // after an earlier hit: entries before it are counted but not compared.
  const uint16_t from = std::max<uint16_t>(position == 0xFFFF ? 1 : position, 1);
  for (uint16_t r = 0; r < count; ++r) {
    const SpdSortEntry& e = g_spd.sort[r];
    if (!in_mask(e)) continue;
    if (first == nullptr) first = &e;
    last = &e;
    if (++seen < from) continue;
    const uint8_t* k = spd4_KeyOf(e);
    const int order = std::memcmp(k, wanted, kSpdKeySize);
    // An exact match ends the search in every mode that comes here; the modes differ in what they
    // do without one.
    if (order == 0) return answer(e);
    // The table ascends, so this entry is the first one above the key. With ANNA, BERT and CARL
    // stored and BOB wanted, modes 6 and 7 answer CARL, while modes 8 and 9 stop and use BERT,
    // kept in remembered. Mode 4 goes on and finds nothing.
    if (order > 0) {
      if (mode == 8 || mode == 9) break;
      if (mode == 6 || mode == 7) return answer(e);
      if (mode == 5) {
        // Bit 0 of the record flags is the range value its key was built with. Keys of different
        // form are laid out differently, so a prefix comparison has meaning only when both agree.
        const bool same_form = (Rec(e.list, e.index)[kSpdRecFlags] & 1) == range;
        const bool begins = range != 0 ? std::memcmp(k, wanted, std::min<size_t>(compare + 2, kSpdKeySize)) == 0
                                       : !CompareChecksumPart(k, wanted, compare);
        if (same_form && begins) return answer(e);
      }
      continue;
    }
    remembered = &e;
  }
  if ((mode == 8 || mode == 9) && remembered != nullptr) return answer(*remembered);
  // Mode 6 wraps to the start of the lists when no entry is at or above the key; mode 7 gives up
  // instead.
  if (mode == 6 && first != nullptr) return answer(*first);
  if (mode == 8 && last != nullptr) return answer(*last);
  return kNotFound;
}

void StripPlus(char* text) {
  // The count is the length before the move, so the terminator moves along: for "+49" the three
  // bytes "49" and zero are moved.
  if (text[0] == '+') std::memmove(text, text + 1, std::strlen(text));
}

// Compares the wanted number with each used record of the alpha lists in the mask, without regard
// to a leading plus. Mode 1 compares whole numbers. Mode 2 cuts the stored number to the key's
// length, so 0891 finds 0891234. Mode 3 cuts the key instead, so 0891234 finds a stored 089.
uint8_t NumberSearch(uint16_t mask, uint8_t mode, const uint8_t* key, uint8_t* list_out) {
  // The comparison is reached through a function pointer that may not be set; a number search then
  // finds nothing.
  const UpvCmpGsmStringFn cmp = gv_upv_CmpGsmString.load();
  if (cmp == nullptr) return kNotFound;
  char wanted[kDirSearchKeySize + 1];
  // For number searches the digits start at the key's first byte, with no coding byte before them.
  // The extra byte in wanted guarantees the terminator.
  std::memcpy(wanted, key, kDirSearchKeySize);
  wanted[kDirSearchKeySize] = 0;
  StripPlus(wanted);
  uint8_t best = kNotFound, best_value = 0;
  size_t best_length = 255;
  for (uint8_t list = 0; list <= kSpdBdn; ++list) {
    if ((mask & kSpdListMask[list]) == 0) continue;
    for (uint8_t i = 0; i < g_spd.lists[list].kept; ++i) {
      if (spd4_35SimRecordEmpty(list, i)) continue;
      UpvPhoneNumber number;
      if (!spd_RecordNumber(list, i, &number)) continue;
      StripPlus(number.digits);
      const size_t nlen = std::strlen(number.digits), klen = std::strlen(wanted);
      uint8_t a[96], b[96];
      spd_ToCompare(a, sizeof a, 0x81, wanted, mode == 3 ? std::min(klen, nlen) : klen);
      spd_ToCompare(b, sizeof b, 0x81, number.digits, mode == 2 ? std::min(klen, nlen) : nlen);
      const uint8_t value = cmp(a, b, 0);
      if (value == 0) continue;
      // Mode 3 prefers the shortest stored number that matches; the other modes take the highest
      // comparison value. Both tests are strict, so on a tie the earlier list and record stay.
      if (mode == 3) {
        if (nlen < best_length) best = static_cast<uint8_t>(i + 1), best_length = nlen, *list_out = list;
      } else if (value > best_value) {
        best = static_cast<uint8_t>(i + 1), best_value = value, *list_out = list;
      }
    }
  }
  return best;
}

// Modes 16 to 19: the first used record whose capability record has the
// information-transfer capability 0, 3, 2 or 6; for mode 16, else the first
// used record without a capability record.
uint8_t CapabilitySearch(uint8_t list, uint8_t mode, uint8_t* list_out) {
  static const uint8_t kWanted[4] = {0, 3, 2, 6};
  // Callers must pass a mode from 16 to 19, since it is the index into the table.
  const uint8_t wanted = kWanted[mode - 16];
  const SpdDescriptor& c = g_spd.lists[spd_CapabilityOf(list)];
  *list_out = list;
  for (uint8_t i = 0; i < g_spd.lists[list].kept; ++i) {
    if (spd4_35SimRecordEmpty(list, i)) continue;
    const uint8_t id = Rec(list, i)[kSpdRecCcp];
    // The link is 1-based, with 0xFF for none. A link beyond the kept records, or a capability
    // list that is not loaded, makes the record count as no match instead of reading past the
    // storage.
    if (id == 0 || id == 0xFF || id > c.kept || c.status != kSpdLoaded) continue;
    const uint8_t* cc = c.storage + (id - 1) * kSpdCcpRecordSize;
    UpvBearerCapability bc{};
    bc.length = std::min<uint8_t>(cc[0], 8);
    std::memcpy(bc.data, cc + 1, bc.length);
    if (bc.length != 0 && upv3_60GetTransInfoElement(&bc) == wanted) return static_cast<uint8_t>(i + 1);
  }
  // A second pass is needed so that a real match wins wherever it stands: a matching capability at
  // record 9 goes before a record 2 that has none.
  if (mode == 16) {
    for (uint8_t i = 0; i < g_spd.lists[list].kept; ++i)
      if (!spd4_35SimRecordEmpty(list, i) && Rec(list, i)[kSpdRecCcp] == 0xFF) return static_cast<uint8_t>(i + 1);
  }
  return kNotFound;
}

// The record a read finds (1-based), 0 for none; the list in *list_out.
uint8_t ManageResearch(uint16_t mask, uint16_t record, uint8_t mode, const uint8_t* key, bool key_empty,
                       uint8_t* list_out) {
  *list_out = kSpdNoList;
  // Chooses the kind of search from the mode. Combinations that fit no branch, such as modes 1 to
  // 3 with an empty key, end in kNotFound.
  const uint8_t single = spd_ListOfMask(mask);
  if ((mode == kModeNone || (mode >= 10 && mode <= 14)) && single != kSpdNoList && IsAlpha(single)) {
    const SpdDescriptor& d = g_spd.lists[single];
    *list_out = single;
    if (record == 0xFFFF) return kNotFound;
    // Record 0 means the last kept record, and one past the end means the first. This makes
    // stepping circular: with 100 records, next after 100 asks for 101 and gets 1, and previous
    // before 1 asks for 0 and gets 100.
    uint16_t r = record == 0 ? d.kept : record;
    if (r == d.kept + 1 || r == d.on_card + 1) r = 1;
    if (mode >= 11 && mode <= 14) {
      if (r > d.kept || r == 0) return kNotFound;
      // Modes 11 to 14 move on from an empty record. Mode 10 and mode 255 return it as it is, and
      // Read then answers kSpdCauseEmpty.
      if (spd4_35SimRecordEmpty(single, static_cast<uint8_t>(r - 1)))
        return Neighbour(single, static_cast<uint8_t>(r), mode);
    }
    return static_cast<uint8_t>(std::min<uint16_t>(r, 255));
  }
  if (mode >= 1 && mode <= 3 && !key_empty) return NumberSearch(mask, mode, key, list_out);
  if (mode >= 16 && mode <= 19 && key_empty && single != kSpdNoList && IsAlpha(single))
    return CapabilitySearch(single, mode, list_out);
  if (mode >= 4 && mode <= 9) return AlphaSearch(mask, record, mode, key, key_empty, list_out);
  if (mode == 20 && !key_empty && g_spd.sort_count != 0) {
    const size_t n = std::min<size_t>(std::strlen(reinterpret_cast<const char*>(key)), 20);
    uint8_t packed[10] = {};
    // Packs the low halves of the key characters two to a byte, the first one high: "253" becomes
    // 0x25 0x30. They are compared with the bytes from offset 30 of the stored key, an odd last
    // digit through its high half alone.
    for (size_t i = 0; i < n; ++i) packed[i / 2] |= static_cast<uint8_t>((key[i] & 0x0F) << ((i & 1) ? 0 : 4));
    uint16_t seen = 0;
    const uint16_t from = std::max<uint16_t>(record == 0xFFFF ? 1 : record, 1);
    for (uint16_t r = 0; r < g_spd.sort_count; ++r) {
      const SpdSortEntry& e = g_spd.sort[r];
      if ((kSpdListMask[e.list] & mask) == 0) continue;
      if (++seen < from) continue;
      if ((Rec(e.list, e.index)[kSpdRecFlags] & 1) != 0) continue;
      const uint8_t* k = spd4_KeyOf(e) + 30;
      if (std::memcmp(k, packed, n / 2) != 0) continue;
      if ((n & 1) != 0 && (k[n / 2] & 0xF0) != (packed[n / 2] & 0xF0)) continue;
      *list_out = e.list;
      return static_cast<uint8_t>(e.index + 1);
    }
  }
  return kNotFound;
}

void SendReadErr(const DirReadQuery& q, uint8_t error_class, uint8_t cause) {
  auto* e = static_cast<DirReadErr*>(spd_New(sizeof(DirReadErr)));
  if (e == nullptr) return;
  e->error_class = error_class;
  e->cause = cause;
  // The query goes back as the client sent it, so after a read-next or read-previous it holds the
  // original record number, not the stepped one.
  e->request = q;
  spd_AnswerAs(APPI_DIR_READ_ERR, e);
}

void FillName(const uint8_t* rec, DirRecord& d) {
  // A first byte from 0x80 to 0x82 marks one of the three UCS2 name codings of the card; other
  // names are in the GSM 8-bit alphabet.
  if (rec[0] >= 0x80 && rec[0] <= 0x82) {
    upv5_3Ucs2StrToAppi(d.name, kDirNameSize, rec, kSpdNameBytes, rec[0]);
    d.name_coding = kDirNameUcs2;
  } else {
    std::memset(d.name, 0, sizeof d.name);
    upv_Gsm8BitToPcc(rec, kSpdNameBytes, d.name, kDirNameSize - 1);
    d.name_coding = kDirNamePcc;
  }
}

// The call-list read waiting for its flash record.
struct CallRead {
  DirReadQuery request;
  uint8_t call;
  uint8_t rank;
  // Index of the entry's row in g_spd.order. spd_CallReadAnswer writes to that row later; save and
  // delete requests are refused as busy in the meantime, so they do not shift it.
  uint8_t position;
  uint16_t block;
};
// There is one such slot, which is enough because Read refuses a new request while an operation is
// running.
CallRead g_call_read;

// Position (0-based) of the call list's entry of rank `rank`, or -1.
int CallPosition(uint8_t call, uint16_t rank) {
  uint16_t seen = 0;
  for (size_t p = 0; p < kSpdCallListEntries; ++p) {
    // A row holds the index and list of the linked alpha record in bytes 0 and 1, the flash record
    // number with a flag in bit 7 in byte 2, and the call list in byte 3. Low bits of 0x7F mean
    // unused. For rows of lists A, B, A, rank 2 of A is position 2.
    const uint8_t* e = g_spd.order[p];
    if ((e[2] & 0x7F) != 0x7F && e[3] == call && ++seen == rank) return static_cast<int>(p);
  }
  return -1;
}

// Builds and sends the answer of a stored alpha record; false when the
// extension list is not loaded (an error was answered).
void SendAlphaRecord(const DirReadQuery& q, uint8_t list, uint8_t record) {
  auto* c = static_cast<DirReadCnf*>(spd_New(sizeof(DirReadCnf)));
  if (c == nullptr) return;
  // Everything behind the message header starts as 0xFF, so a field not set below reaches the
  // client as 0xFF and not as old memory.
  std::memset(reinterpret_cast<uint8_t*>(c) + sizeof(DirHead), 0xFF, sizeof(DirReadCnf) - sizeof(DirHead));
  c->request = q;
  c->result = 0;
  c->pad[0] = c->pad[1] = 0xFF;
  DirRecord& d = c->entry;
  d.number[0] = 0;
  d.name[0] = 0;
  d.capability_length = 0;
  const uint8_t* rec = Rec(list, static_cast<uint8_t>(record - 1));
  if (rec[0] >= 0x80 && rec[0] <= 0x82) {
    upv5_3Ucs2StrToAppi(d.name, kDirNameSize, rec, kSpdNameBytes, rec[0]);
    d.name_coding = kDirNameUcs2;
  } else {
    std::memset(d.name, 0, sizeof d.name);
    upv_Gsm8BitToPcc(rec, kSpdNameBytes, d.name, kDirNameSize - 1);
    d.name_coding = kDirNamePcc;
  }
  // Extension.
  const uint8_t ext = rec[kSpdRecExt];
  const uint8_t ext_list = spd_ExtensionOf(list);
  if (ext != 0xFF) {
    // A bad extension link does not stop the answer: the record is sent with result 8 for a link
    // out of range and 9 for a list without access. An extension list that is accessible but not
    // loaded does refuse the read.
    if (ext == 0 || ext > g_spd.lists[ext_list].kept) {
      c->result = 8;
    } else if (!spd_Accessible(ext_list)) {
      c->result = 9;
    } else if (g_spd.lists[ext_list].status != kSpdLoaded) {
      // The confirmation was already allocated and will not be sent on this path, so it has to be
      // released here.
      RtkReleaseMemory(c);
      SendReadErr(q, kDirClassRefused, g_spd.lists[ext_list].status);
      return;
    }
  }
  UpvPhoneNumber number;
  spd_RecordNumber(list, static_cast<uint8_t>(record - 1), &number);
  d.ton_npi = number.ton_npi;
  d.number_flag = 0xFF;
  const size_t digits = std::min(std::strlen(number.digits), kDirNumberSize - 1);
  std::memcpy(d.number, number.digits, digits);
  d.number[digits] = 0;
  // Capability.
  const uint8_t ccp = rec[kSpdRecCcp];
  const uint8_t ccp_list = spd_CapabilityOf(list);
  if (ccp != 0xFF) {
    uint8_t flag = 0;
    if (ccp == 0 || ccp > g_spd.lists[ccp_list].kept) {
      flag = 4;
    } else if (!spd_Accessible(ccp_list) || g_spd.lists[ccp_list].status != kSpdLoaded) {
      flag = 5;
    } else {
      const uint8_t* cc = g_spd.lists[ccp_list].storage + (ccp - 1) * kSpdCcpRecordSize;
      d.capability_length = std::min<uint8_t>(cc[0], 8);
      std::memcpy(d.capability, cc + 1, d.capability_length);
    }
    // A problem with the extension, found first, is not overwritten by one with the capability; 4
    // and 5 appear only when the number part gave 0.
    if (c->result == 0) c->result = flag;
  }
  g_spd_state.flags = static_cast<uint8_t>(g_spd_state.flags & ~(kSpdOpMask | kSpdOpCallRead));
  c->entry_record = record;
  c->entry_list = kSpdListMask[list];
  c->position = spd4_26GetAlphaIdentifier(q.list_mask, list, record);
  spd_AnswerAs(APPI_DIR_READ_CNF, c);
}

const RtkTransition* Read(RtkReceived* r, int step) {
  DirReadReq req{};
  // A short message leaves the rest of req zero, so the error answer below can still return a
  // defined query.
  std::memcpy(&req, r->message, std::min<size_t>(r->message->length, sizeof req));
  const DirReadQuery& q = req.query;
  upv0_30StoreRcvMsg(r, &g_spd_state.request);
  const RtkTransition* back = spd_Back(g_spd_state.request);
  if (r->message->length < sizeof(DirReadReq)) {
    din3_0GeneralDefense(0, kDefShortRequest | (r->message->op & 0xFF));
    SendReadErr(q, kDirClassRefused, kSpdCauseNotPossible);
    return back;
  }
  const bool key_empty = KeyEmpty(q.key);
  uint16_t record = q.record;
  if (step > 0) {
    // Adding 1 to 0xFFFF would wrap to 0, which means the last record, so it is refused before the
    // step.
    if (record == 0xFFFF) {
      din3_0GeneralDefense(0, kDefReadNextNone);
      SendReadErr(q, kDirClassRefused, kSpdCauseRecord);
      return back;
    }
    ++record;
  } else if (step < 0) {
    // Going back from 0 would wrap to 0xFFFF, and stepping back is offered only for reads by
    // record number, not for key searches.
    if (record == 0 || !key_empty) {
      din3_0GeneralDefense(0, kDefReadPreviousStart);
      SendReadErr(q, kDirClassRefused, kSpdCauseRecord);
      return back;
    }
    --record;
  }
  if ((g_spd_state.flags & kSpdOpMask) != 0) {
    SendReadErr(q, kDirClassRefused, kSpdCauseBusy);
    return back;
  }
  uint8_t cause = TestRequestCorrect(2, q.list_mask, record, q.mode, key_empty);
  uint8_t list = kSpdNoList;
  uint8_t found = kNotFound;
  const uint8_t single = spd_ListOfMask(q.list_mask);
  // A call entry is reached either by its rank in one list or, in mode 15, by its position across
  // all the call lists in the mask. Both need the flash record before they can be answered.
  const bool by_rank = IsCall(single) && key_empty && (q.mode == kModeNone || q.mode == 10);
  const bool by_position = q.mode == 15 && key_empty;
  if (cause == 255 && (by_rank || by_position)) {
    // A call-list entry: its flash record is read, the answer waits.
    int p = -1;
    uint8_t call = single, rank = 0;
    if (by_rank) {
      const uint8_t count = g_spd.call_count[single - kSpdCallA];
      // The same circular rule as for the alpha lists. In an empty list record 0 gives rank 0,
      // which CallPosition never finds, so the request ends with kSpdCauseRecord.
      rank = static_cast<uint8_t>(record == 0 ? count : (record == count + 1 ? 1 : record));
      p = CallPosition(single, rank);
    } else {
      uint16_t total = 0;
      for (const auto& e : g_spd.order)
        if ((e[2] & 0x7F) != 0x7F && IsCall(e[3]) && (kSpdListMask[e[3]] & q.list_mask) != 0) ++total;
      const uint16_t want = record == 0 ? total : (record == total + 1 ? 1 : record);
      uint16_t seen = 0;
      for (size_t i = 0; i < kSpdCallListEntries && p < 0; ++i) {
        const uint8_t* e = g_spd.order[i];
        if ((e[2] & 0x7F) == 0x7F || !IsCall(e[3]) || (kSpdListMask[e[3]] & q.list_mask) == 0) continue;
        if (++seen == want) p = static_cast<int>(i), call = e[3];
      }
      if (p >= 0) {
        uint8_t r = 0;
        // Turns the position across lists into the rank within the entry's own list. With rows A,
        // B, A and both lists in the mask, position 3 is row 2 and its rank in A is 2.
        for (int i = 0; i <= p; ++i) r = static_cast<uint8_t>(r + (g_spd.order[i][3] == call && (g_spd.order[i][2] & 0x7F) != 0x7F));
        rank = r;
      }
    }
    if (p < 0) {
      SendReadErr(q, kDirClassRefused, kSpdCauseRecord);
      return back;
    }
    const uint8_t number = g_spd.order[p][2] & 0x7F;
    if (number == 0 || number > kSpdCallListEntries) {
      SendReadErr(q, kDirClassRefused, kSpdCauseEmpty);
      return back;
    }
    // Flash records are numbered from 1 because kSpdCallBlock itself holds the order table. The
    // block is kept so that the answer can be told from others.
    g_call_read = CallRead{q, call, rank, static_cast<uint8_t>(p), static_cast<uint16_t>(kSpdCallBlock + number)};
    g_spd_state.flags = static_cast<uint8_t>((g_spd_state.flags & ~kSpdOpMask) | kSpdOpRead | kSpdOpCallRead);
    auto* fr = static_cast<eep::FmmBlockReq*>(RtkGetMemory(sizeof(eep::FmmBlockReq)));
    if (fr != nullptr) {
      fr->id = g_call_read.block, fr->confirm = 0, fr->zero = 0;
      Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, PID_FMM), MOBI_FMM_READ_BLOCKNAME_REQ, fr);
    }
    const RtkTransition* now = nullptr;
    RtkGetInstanceState(kPid, 0, &now);
    // A call entry can be read while the card lists are still loading. The load state must then be
    // kept; otherwise the module waits in a_spd_Read.
    return spd_IsLoadState(now) ? now : a_spd_Read;
  }
  if (cause == 255) {
    found = ManageResearch(q.list_mask, record, q.mode, q.key, key_empty, &list);
    if (found == kNotFound || list == kSpdNoList || !IsAlpha(list)) cause = kSpdCauseRecord;
  }
  if (cause == 255 && !spd_Accessible(list)) cause = acc3_6TestAllAccessFiles(kSpdFileCode[list]);
  // The order of the tests matters: found is at least 1 while cause is 255, and the bound is
  // checked before the record is looked at.
  if (cause == 255 && (found > g_spd.lists[list].kept || spd4_35SimRecordEmpty(list, static_cast<uint8_t>(found - 1))))
    cause = kSpdCauseEmpty;
  if (cause != 255) {
    SendReadErr(q, kDirClassRefused, cause);
    return back;
  }
  g_spd_state.flags = static_cast<uint8_t>((g_spd_state.flags & ~kSpdOpMask) | kSpdOpRead);
  SendAlphaRecord(q, list, found);
  return back;
}

}  // namespace

// The number of a stored alpha record with its first extension, as the
// directory form; false when it has none.
bool spd_RecordNumber(uint8_t list, uint8_t index, UpvPhoneNumber* number) {
  const uint8_t* rec = Rec(list, index);
  uint8_t field[2 + 20];
  std::memset(field, 0xFF, sizeof field);
  // The length counts the TON/NPI byte and the digit bytes, so 11 is a full record with 20 digits.
  // 0xFF marks a record without a number.
  uint8_t length = rec[kSpdRecNumberLength];
  if (length == 0xFF) length = 0;
  if (length > 11) length = 11;
  field[0] = length;
  field[1] = rec[kSpdRecTonNpi];
  std::memcpy(field + 2, rec + kSpdRecDigits, 10);
  const uint8_t ext = rec[kSpdRecExt];
  const uint8_t ext_list = spd_ExtensionOf(list);
  const SpdDescriptor& e = g_spd.lists[ext_list];
  // The extension is followed only when the main record is full, since its digits are joined
  // directly behind the tenth digit byte. A 24-digit number has 11 in the main record and 2 more
  // bytes in the extension, giving a field length of 13.
  if (length == 11 && ext != 0xFF && ext >= 1 && ext <= e.kept && e.status == kSpdLoaded) {
    const uint8_t* x = e.storage + (ext - 1) * kSpdExtRecordSize;
    if (x[0] == 2) {
      uint8_t more = x[1] == 0xFF ? 0 : std::min<uint8_t>(x[1], 10);
      std::memcpy(field + 12, x + 2, more);
      field[0] = static_cast<uint8_t>(11 + more);
    }
  }
  *number = UpvPhoneNumber{};
  upv3_20BcdToPhoneNum(field, sizeof field, number);
  return number->digits[0] != 0;
}

// The dialled-string buffers of the comparison: type of number, 0xFF, the
// string from byte 2.
void spd_ToCompare(uint8_t* buffer, size_t size, uint8_t ton, const char* digits, size_t cut) {
  std::memset(buffer, 0, size);
  buffer[0] = ton;
  buffer[1] = 0xFF;
  // The limit of size - 3 leaves room for the two leading bytes and a closing zero, which the
  // memset has already put there.
  std::memcpy(buffer + 2, digits, std::min({cut, std::strlen(digits), size - 3}));
}

uint8_t spd_TestRequestCorrect(uint8_t operation, uint16_t mask, uint16_t record, uint8_t mode, bool key_empty) {
  return TestRequestCorrect(operation, mask, record, mode, key_empty);
}

const RtkTransition* spd1_8ReadReq(RtkReceived* r) {
  spd_Trace("spd1_8ReadReq");
  return Read(r, 0);
}
const RtkTransition* spd1_9ReadNextReq(RtkReceived* r) {
  spd_Trace("spd1_9ReadNextReq");
  return Read(r, 1);
}
const RtkTransition* spd1_10ReadPreviousReq(RtkReceived* r) {
  spd_Trace("spd1_10ReadPreviousReq");
  return Read(r, -1);
}

bool spd_IsCallReadAnswer(const RtkMessage* answer) {
  uint16_t block = 0;
  // An answer too short to name its block gives 0, which matches no pending read, since those use
  // kSpdCallBlock plus at least 1.
  if (answer->length >= 10) std::memcpy(&block, RtkParams(answer), 2);
  return block == g_call_read.block;
}

const RtkTransition* spd_CallReadAnswer(RtkReceived* r) {
  spd_Trace("spd4_43HeeReadCnfOnReadOrSaveReq");
  const RtkMessage* m = r->message;
  const DirReadQuery& q = g_call_read.request;
  auto* c = static_cast<DirReadCnf*>(spd_New(sizeof(DirReadCnf)));
  // Cleared before the allocation is tested, so that a lack of memory here does not leave the
  // module busy.
  g_spd_state.flags = static_cast<uint8_t>(g_spd_state.flags & ~(kSpdOpMask | kSpdOpCallRead));
  if (c == nullptr) return spd_Back(g_spd_state.request);
  std::memset(reinterpret_cast<uint8_t*>(c) + sizeof(DirHead), 0xFF, sizeof(DirReadCnf) - sizeof(DirHead));
  c->request = q;
  DirRecord& d = c->entry;
  d.number[0] = 0, d.name[0] = 0, d.capability_length = 0, d.name_coding = kDirNamePcc;
  // Result 1 stands for an entry without a name and becomes 0 once a matching alpha record is
  // found.
  c->result = 1;
  uint8_t entry[35];
  // The layout is the one SaveCall writes: 4 bytes of call data, 22 of number, the capability
  // length at 26 and up to 8 capability bytes from 27. What a failed or short read does not supply
  // stays 0xFF, and a length of 0xFF gives no capability.
  std::memset(entry, 0xFF, sizeof entry);
  if (m->op == MOBI_FMM_READ_BLOCKNAME_CNF && m->length > offsetof(eep::FmmBlockCnf, bytes))
    std::memcpy(entry, reinterpret_cast<const eep::FmmBlockCnf*>(m)->bytes,
                std::min<size_t>(sizeof entry, m->length - offsetof(eep::FmmBlockCnf, bytes)));
  std::memcpy(d.call_data, entry, 4);
  UpvPhoneNumber number{};
  upv3_20BcdToPhoneNum(entry + 4, 22, &number);
  d.ton_npi = number.ton_npi;
  d.number_flag = 0xFF;
  const size_t digits = std::min(std::strlen(number.digits), kDirNumberSize - 1);
  std::memcpy(d.number, number.digits, digits);
  d.number[digits] = 0;
  if (entry[26] >= 1 && entry[26] <= 8) {
    d.capability_length = entry[26];
    std::memcpy(d.capability, entry + 27, entry[26]);
  }
  // The name comes from the alpha record whose number matches best.
  uint8_t link_list = kSpdNoList;
  if (digits != 0 && !spd_Loading()) {
    uint8_t key[kDirSearchKeySize] = {};
    std::memcpy(key, d.number, std::min(digits, sizeof key - 1));
    const uint8_t found = NumberSearch(0x003F, 1, key, &link_list);
    if (found != kNotFound && g_spd.lists[link_list].status == kSpdLoaded && spd_Accessible(link_list)) {
      FillName(Rec(link_list, static_cast<uint8_t>(found - 1)), d);
      // The match is remembered in the order row. Unlink clears it again when that alpha record is
      // overwritten or deleted; these two bytes are not part of the table saved to flash.
      g_spd.order[g_call_read.position][0] = static_cast<uint8_t>(found - 1);
      g_spd.order[g_call_read.position][1] = link_list;
      c->result = 0;
    }
  }
  c->entry_list = kSpdListMask[g_call_read.call];
  c->entry_record = g_call_read.rank;
  c->position = 0xFFFF;
  spd_AnswerAs(APPI_DIR_READ_CNF, c);
  return spd_Back(g_spd_state.request);
}

const RtkTransition* spd3_5SimRecordReadCnf(RtkReceived* r) {
  spd_Trace("spd3_5SimRecordReadCnf");
  upv0_70UnexpectedEvent(kSpdModule, kPid, a_spd_StateList, r);
  return nullptr;
}
const RtkTransition* spd3_7RecordReadSimErrorInd(RtkReceived* r) {
  spd_Trace("spd3_7RecordReadSimErrorInd");
  acc2_101ForwSimError(kPid, r->message, 0);
  return nullptr;
}
