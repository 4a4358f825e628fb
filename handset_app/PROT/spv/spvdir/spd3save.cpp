// Saving and deleting entries: the card lists through the card, with
// their extension and capability records, and the call lists in flash.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvdir/spd_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/charset/cnv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rapgen/rapgen.h"

namespace {
constexpr uint8_t kPid = PID_SPD;
// Indexed by list number minus kSpdCallA. A capacity of 0 means that clients cannot save into that
// list; SaveCall refuses it.
constexpr uint8_t kCapacity[6] = {20, 20, 0, 20, 0, 0};  // call lists 14 to 19
// 4 bytes of call data, 22 of number, 1 of capability length and 8 of capability.
// spd_CallReadAnswer reads the same offsets, so both must change together.
constexpr size_t kEntrySize = 35;
// Compared after masking with 0x7F, since bit 7 of the same byte is a separate flag; a row filled
// with 0xFF therefore counts as unused too.
constexpr uint8_t kUnused = 0x7F;

SpdState& S() { return g_spd_state; }
bool IsAlpha(uint8_t list) { return list <= kSpdBdn; }
bool IsCall(uint8_t list) { return list >= kSpdCallA && list < kSpdListCount; }

// The save or delete held while the card writes.
struct Pending {
  uint16_t mask;
  uint8_t list;
  uint8_t record;
  uint8_t rec[kSpdAlphaRecordSize];
  // Both are 1-based, and 0 means that the entry has no such record. The confirmation uses this to
  // decide which stored copies to update.
  uint8_t ext_record, ccp_record;
  uint8_t ext[kSpdExtRecordSize];
  uint8_t ccp[kSpdCcpRecordSize];
  uint8_t ext_error;  // first extension write error, 0 none
  bool ext_failed;
};
// The single slot is filled by spd1_11SaveReq or spd1_6DeleteReq and used when the card answers.
// The busy test in both keeps a second request from overwriting it.
Pending g_pending;

void SendRecordErr(RtkMessageId id, uint16_t mask, uint8_t record, uint8_t error_class, uint8_t cause) {
  auto* e = static_cast<DirRecordErr*>(spd_New(sizeof(DirRecordErr)));
  if (e == nullptr) return;
  e->error_class = error_class, e->cause = cause, e->list_mask = mask, e->record = record;
  spd_AnswerAs(id, e);
}
void ClearOperation() { S().flags = static_cast<uint8_t>(S().flags & ~(kSpdOpMask | kSpdOpCallRead)); }

// ---- Call lists ------------------------------------------------------------------

void SaveBlock(uint16_t block, const uint8_t* data, size_t length) {
  auto* q = static_cast<uint8_t*>(RtkGetMemory(sizeof(eep::FmmSaveBlockReq) + eep::kFmmBlockDataMax));
  if (q == nullptr) return;
  auto* h = reinterpret_cast<eep::FmmSaveBlockReq*>(q);
  h->id = block, h->confirm = 0, h->zero = 0;
  // The block is sent at its full size, with 0xFF behind the data; data longer than the maximum is
  // cut.
  std::memset(q + sizeof(eep::FmmSaveBlockReq), 0xFF, eep::kFmmBlockDataMax);
  std::memcpy(q + sizeof(eep::FmmSaveBlockReq), data, std::min<size_t>(length, eep::kFmmBlockDataMax));
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, PID_FMM), MOBI_FMM_SAVE_BLOCKNAME_REQ, h);
}

bool Used(const uint8_t* e) { return (e[2] & 0x7F) != kUnused && e[3] >= kSpdCallA && e[3] < kSpdListCount; }

void Recount() {
  // The counters are rebuilt from the order table instead of being adjusted, so this has to run
  // after rows are added or removed. Used rows lie together at the top of the table, which is why
  // the first used is 1 and the last equals the count.
  std::memset(g_spd.call_count, 0, sizeof g_spd.call_count);
  std::memset(g_spd.call_wide, 0, sizeof g_spd.call_wide);
  uint8_t used = 0;
  for (const auto& e : g_spd.order) {
    if (!Used(e)) continue;
    ++used;
    ++g_spd.call_count[e[3] - kSpdCallA];
    if ((e[2] & 0x80) != 0) ++g_spd.call_wide[e[3] - kSpdCallA];
  }
  SpdDescriptor& d = g_spd.lists[kSpdClist];
  d.used = used;
  d.first_used = used != 0 ? 1 : 0;
  d.last_used = used;
}

void SaveOrderTable() {
  uint8_t block[4 * kSpdCallListEntries];
  std::memset(block, 0xFF, sizeof block);
  for (size_t p = 0; p < kSpdCallListEntries; ++p) {
    if ((g_spd.order[p][2] & 0x7F) == kUnused && g_spd.order[p][3] == 0xFF) continue;
    // In flash the list comes first and the record number second, the reverse of bytes 2 and 3 in
    // memory. The other two bytes stay 0xFF, so links to alpha records are not kept.
    block[4 * p] = g_spd.order[p][3];
    block[4 * p + 1] = g_spd.order[p][2];
  }
  SaveBlock(kSpdCallBlock, block, sizeof block);
}

void RemovePosition(size_t p) {
  // Later rows move up to keep the table without gaps, and the freed last row is blanked. For the
  // last position nothing is moved.
  std::memmove(g_spd.order[p], g_spd.order[p + 1], (kSpdCallListEntries - 1 - p) * 4);
  std::memset(g_spd.order[kSpdCallListEntries - 1], 0xFF, 4);
}

uint8_t UnusedRecordNumber() {
  for (uint8_t n = 1; n <= kSpdCallListEntries; ++n) {
    bool held = false;
    // The lowest number that no row holds is taken, so the flash block of a deleted entry is used
    // again. 0 means that all numbers are held.
    for (const auto& e : g_spd.order) held = held || (e[2] & 0x7F) == n;
    if (!held) return n;
  }
  return 0;
}

// The card BCD form {length, TON/NPI, digits} of a directory record's
// number, 22 bytes.
size_t ToBcd(const DirRecord& r, uint8_t* bcd, size_t size) {
  UpvPhoneNumber n{};
  n.ton_npi = r.ton_npi;
  n.flag = 0xFF;
  const size_t len = strnlen(r.number, kDirNumberSize - 1);
  std::memcpy(n.digits, r.number, len);
  n.digits[len] = 0;
  std::memset(bcd, 0xFF, size);
  // An empty number leaves the whole buffer at 0xFF, its length byte included; spd1_11SaveReq
  // turns that back into length 0.
  if (len == 0) return 0;
  return upv3_21PhoneNumToBcd(&n, bcd, size);
}

const RtkTransition* SaveCall(const DirSaveReq& q, uint8_t call) {
  const uint8_t c = static_cast<uint8_t>(call - kSpdCallA);
  if (kCapacity[c] == 0) {
    SendRecordErr(APPI_DIR_SAVE_ERR, q.list_mask, q.record, kDirClassRefused, kSpdCauseRecord);
    return spd_Back(S().request);
  }
  uint8_t entry[kEntrySize];
  std::memset(entry, 0xFF, sizeof entry);
  std::memcpy(entry, q.entry.call_data, 4);
  ToBcd(q.entry, entry + 4, 22);
  const uint8_t ccp_length = std::min<uint8_t>(q.entry.capability_length, 8);
  entry[26] = ccp_length;
  std::memcpy(entry + 27, q.entry.capability, ccp_length);

  // A new entry goes to the top. A full list gives up its lowest row, the oldest one, while
  // otherwise the first free row below the used ones is taken.
  const bool full = g_spd.call_count[c] >= kCapacity[c];
  size_t p = 0;
  if (full) {
    for (size_t i = 0; i < kSpdCallListEntries; ++i)
      if (Used(g_spd.order[i]) && g_spd.order[i][3] == call) p = i;
  } else {
    p = std::min<size_t>(g_spd.lists[kSpdClist].used, kSpdCallListEntries - 1);
  }
  uint8_t moved[4];
  // The row is copied first because the shift below overwrites it. Its flash number is kept: if
  // the dropped entry was record 7, the new one is written to record 7. A blank row has no valid
  // number and is given an unused one.
  std::memcpy(moved, g_spd.order[p], 4);
  if ((moved[2] & 0x7F) == kUnused || (moved[2] & 0x7F) == 0 || (moved[2] & 0x7F) > kSpdCallListEntries) {
    moved[2] = UnusedRecordNumber();
  }
  // The old link and the flag in bit 7 described the previous entry, so they are dropped before
  // the flag is set for the new name.
  moved[0] = moved[1] = 0xFF;
  moved[2] &= 0x7F;
  if (q.entry.name_coding == kDirNameUcs2 && ucs2_HasWideScript(q.entry.name + 2, 2 * q.entry.name[1]) == 1)
    moved[2] |= 0x80;
  moved[3] = call;
  // Moves the rows above p down by one: with p = 3, rows 0 to 2 become 1 to 3. Rows below p stay
  // where they are.
  std::memmove(g_spd.order[1], g_spd.order[0], p * 4);
  std::memcpy(g_spd.order[0], moved, 4);
  Recount();
  SaveOrderTable();
  // The flag in bit 7 is masked off, because only the low seven bits number the flash block.
  SaveBlock(static_cast<uint16_t>(kSpdCallBlock + (moved[2] & 0x7F)), entry, sizeof entry);
  auto* cnf = static_cast<DirSaveCnf*>(spd_New(sizeof(DirSaveCnf)));
  if (cnf != nullptr) {
    // The entry was put at the top of the table, so its rank in its list is 1.
    cnf->list_mask = q.list_mask, cnf->record = 1, cnf->position = 0xFFFF, cnf->written_list = kSpdListMask[call];
    spd_AnswerAs(APPI_DIR_SAVE_CNF, cnf);
  }
  spd_SendListStatusInd(call);
  return spd_Back(S().request);
}

// Position (0-based) of the call list's entry of rank `rank`, or -1.
int PositionOfRank(uint8_t call, uint16_t rank) {
  uint16_t seen = 0;
  for (size_t p = 0; p < kSpdCallListEntries; ++p)
    if (Used(g_spd.order[p]) && g_spd.order[p][3] == call && ++seen == rank) return static_cast<int>(p);
  return -1;
}

// ---- Card lists -------------------------------------------------------------------

// The users of an extension or capability list.
bool UsesMinor(uint8_t alpha, uint8_t minor) {
  return spd_ExtensionOf(alpha) == minor || spd_CapabilityOf(alpha) == minor;
}
// One extension or capability list can serve several alpha lists, so all of them are searched for
// another user of the record. The parameter at is the offset of the link byte in the alpha record.
// The entry being saved is left out, since its own link does not block reuse.
bool LinkedElsewhere(uint8_t minor, uint8_t number, uint8_t list, uint8_t index, size_t at) {
  for (uint8_t a = 0; a <= kSpdBdn; ++a) {
    if (!UsesMinor(a, minor)) continue;
    for (uint8_t i = 0; i < g_spd.lists[a].kept; ++i) {
      if (a == list && i == index) continue;
      if (spd4_35SimRecordEmpty(a, i)) continue;
      if (g_spd.lists[a].storage[i * kSpdAlphaRecordSize + at] == number) return true;
    }
  }
  return false;
}

// A record of the extension or capability list for the entry, 0 for none.
uint8_t AvailRecord(uint8_t minor, uint8_t list, uint8_t index, const uint8_t* data, size_t size, size_t at) {
  // Tries the cheapest choice first: the record this entry already uses, then for capabilities an
  // identical one, then a blank one, and last one that nothing links to. A return of 0 makes the
  // save fail with its own cause.
  const SpdDescriptor& d = g_spd.lists[minor];
  if (d.storage == nullptr || d.status != kSpdLoaded) return 0;
  const uint8_t current = g_spd.lists[list].storage[index * kSpdAlphaRecordSize + at];
  // The entry's present record may be overwritten only if nobody else links to it; otherwise
  // another entry would change along with this one.
  if (current >= 1 && current <= d.kept && !LinkedElsewhere(minor, current, list, index, at)) return current;
  const size_t record_size = spd4_RecordSize(minor);
  // Identical capability records are shared between entries. Extensions are not, as they carry the
  // rest of one particular number.
  if (at == kSpdRecCcp) {
    for (uint8_t r = 0; r < d.kept; ++r)
      if (std::memcmp(d.storage + r * record_size, data, size) == 0) return static_cast<uint8_t>(r + 1);
  }
  for (uint8_t r = 0; r < d.kept; ++r) {
    const uint8_t* x = d.storage + r * record_size;
    if (std::all_of(x, x + record_size, [](uint8_t b) { return b == 0xFF; })) return static_cast<uint8_t>(r + 1);
  }
  for (uint8_t r = 1; r <= d.kept; ++r) {
    if (!LinkedElsewhere(minor, r, list, index, at)) {
      // The stored copy is blanked as soon as an unlinked record is taken over.
      std::memset(d.storage + (r - 1) * record_size, 0xFF, record_size);
      return r;
    }
  }
  return 0;
}

void WriteMinor(uint8_t minor, uint8_t record, const uint8_t* data, size_t size) {
  // For these lists name_length holds the length of the whole card record. The data is cut to it,
  // and the card still receives a full record.
  const uint8_t length = std::min<uint8_t>(g_spd.lists[minor].name_length, static_cast<uint8_t>(size));
  acc3_14SimRecordUpdReq(kPid, kSpdFileCode[minor], record, length, data, g_spd.lists[minor].name_length);
}

// The main card record of the held save or delete.
void WriteMain(bool save, const DirRecord* entry) {
  SpdDescriptor& d = g_spd.lists[g_pending.list];
  const size_t f = d.card_name_field;
  // The card record is the name field followed by 14 bytes for number and links; kSpdBdn has one
  // byte more.
  const size_t length = f + (g_pending.list == kSpdBdn ? 15 : 14);
  uint8_t card[256];
  // A delete needs nothing further: with save false the record goes out as all 0xFF, which is an
  // empty record on the card.
  std::memset(card, 0xFF, sizeof card);
  if (save) {
    if (entry->name_coding == kDirNameUcs2) {
      card[0] = 0x80;
      if (f > 1) upv5_4AppiToUcs2WithoutTypeByte(entry->name, kDirNameSize, card + 1, f - 1);
    } else if (entry->name[0] != 0) {
      uint8_t gsm[64];
      std::memset(gsm, 0xFF, sizeof gsm);
      const size_t n = upv_PccToGsm8Bit(entry->name, gsm, std::min<size_t>(f, sizeof gsm));
      std::memcpy(card, gsm, std::min(n, f));
    }
    std::memset(g_pending.rec, 0xFF, kSpdNameBytes);
    // The stored record keeps at most kSpdNameBytes of the name, but the sort key below is
    // computed from the full card field.
    std::memcpy(g_pending.rec, card, std::min<size_t>(d.name_length, kSpdNameBytes));
    uint8_t name_class = 0, range = 0;
    spd4_61ComputeChecksum(card, f, g_pending.rec + kSpdRecKey, &name_class, &range);
    // The name class goes above bit 0, which holds the range: class 2 with range 1 gives 5.
    // AlphaSearch tests bit 0, and the counting of wide names shifts it out.
    g_pending.rec[kSpdRecFlags] = static_cast<uint8_t>(name_class << 1 | range);
    // The number, capability and extension links are copied in one piece, so the caller must have
    // filled them in g_pending.rec before this call.
    std::memcpy(card + f, g_pending.rec + kSpdRecNumberLength, 14);
    if (g_pending.list == kSpdBdn && g_pending.record <= g_spd.methods_size)
      card[f + 14] = g_spd.methods[g_pending.record - 1];
  }
  acc3_14SimRecordUpdReq(kPid, kSpdFileCode[g_pending.list], g_pending.record, static_cast<uint8_t>(length), card,
                         static_cast<uint8_t>(length));
}

uint8_t FirstEmpty(uint8_t list) {
  for (uint8_t i = 0; i < g_spd.lists[list].kept; ++i)
    if (spd4_35SimRecordEmpty(list, i)) return static_cast<uint8_t>(i + 1);
  return 0;
}

void Unlink(uint8_t list, uint8_t index) {
  bool changed = false;
  for (auto& e : g_spd.order) {
    if (e[1] == list && e[0] == index) {
      e[0] = e[1] = 0xFF;
      // The flag in bit 7 goes together with the link. It is part of the saved table, so the table
      // is written again, but just when a row was changed.
      e[2] &= 0x7F;
      changed = true;
    }
  }
  if (changed) SaveOrderTable();
}

}  // namespace

const RtkTransition* spd1_11SaveReq(RtkReceived* r) {
  spd_Trace("spd1_11SaveReq");
  upv0_30StoreRcvMsg(r, &S().request);
  DirSaveReq q{};
  std::memcpy(&q, r->message, std::min<size_t>(r->message->length, sizeof q));
  const RtkTransition* back = spd_Back(S().request);
  if (r->message->length < sizeof(DirSaveReq)) {
    din3_0GeneralDefense(0, 0x61010F00 | (r->message->op & 0xFF));
    SendRecordErr(APPI_DIR_SAVE_ERR, q.list_mask, q.record, kDirClassRefused, kSpdCauseNotPossible);
    return back;
  }
  // The client's strings are closed before they are used as zero-terminated text; a full field
  // loses its last character.
  q.entry.number[kDirNumberSize - 1] = 0;
  q.entry.name[kDirNameSize - 1] = 0;
  auto refuse = [&](uint8_t error_class, uint8_t cause) {
    SendRecordErr(APPI_DIR_SAVE_ERR, q.list_mask, q.record, error_class, cause);
    return back;
  };
  if ((S().flags & kSpdOpMask) != 0) return refuse(kDirClassRefused, kSpdCauseBusy);
  // The request is tested like a read in mode 10 with an empty key, so the record range applies;
  // as operation 3 it may not go one past the end.
  const uint8_t cause = spd_TestRequestCorrect(3, q.list_mask, q.record, 10, true);
  if (cause != 255) return refuse(kDirClassRefused, cause);
  // A UCS2 name has its character count in the second byte, so its first byte cannot show whether
  // it is empty.
  const bool no_name = q.entry.name_coding == kDirNameUcs2 ? q.entry.name[1] == 0 : q.entry.name[0] == 0;
  if (q.entry.number[0] == 0 && no_name) return refuse(kDirClassRefused, kSpdCauseNotPossible);

  // The target: the given record, or the first empty one of the first
  // named list that has one; a call list takes record 1.
  uint8_t list = kSpdNoList, record = 0;
  for (uint8_t i = 0; i < kSpdListCount && list == kSpdNoList; ++i) {
    if (kSpdListMask[i] == 0 || (q.list_mask & kSpdListMask[i]) == 0) continue;
    if (IsCall(i)) {
      list = i, record = 1;
    } else if (IsAlpha(i)) {
      // Record 0 asks for a free place, and a full list passes the search on to the next one in
      // the mask. A given record is tried in the first alpha list only.
      const uint8_t r0 = q.record != 0 ? q.record : FirstEmpty(i);
      if (r0 != 0 && r0 <= g_spd.lists[i].kept) list = i, record = r0;
      if (q.record != 0) break;
    }
  }
  if (list == kSpdNoList) return refuse(kDirClassRefused, kSpdCauseRecord);
  if (IsCall(list)) return SaveCall(q, list);
  // The write goes on only when the low half of the answer is 2; otherwise the whole value is sent
  // as the cause.
  const uint8_t access = acc3_6TestAllAccessFiles(static_cast<uint16_t>(kSpdFileCode[list] | 0x8000));
  if ((access & 0x0F) != 2) return refuse(kDirClassRefused, access);

  // Split the record into the stored record, an extension and a capability.
  g_pending = Pending{};
  g_pending.mask = q.list_mask, g_pending.list = list, g_pending.record = record;
  std::memset(g_pending.rec, 0xFF, sizeof g_pending.rec);
  std::memset(g_pending.ext, 0xFF, sizeof g_pending.ext);
  std::memset(g_pending.ccp, 0xFF, sizeof g_pending.ccp);
  uint8_t bcd[22];
  ToBcd(q.entry, bcd, sizeof bcd);
  const uint8_t length = bcd[0] == 0xFF ? 0 : bcd[0];
  std::memcpy(g_pending.rec + kSpdRecNumberLength, bcd, 12);
  if (length == 0) g_pending.rec[kSpdRecNumberLength] = 0xFF;
  // The main record holds 11 counted bytes. A 24-digit number has length 13, so 11 stay in the
  // main record and the extension gets length 2, with its digits taken from byte 12 of the BCD
  // form.
  const bool needs_ext = length > 11 && length != 0xFF;
  if (needs_ext) {
    g_pending.rec[kSpdRecNumberLength] = 11;
    g_pending.ext[0] = 2;
    g_pending.ext[1] = static_cast<uint8_t>(length - 11);
    std::memcpy(g_pending.ext + 2, bcd + 12, std::min<size_t>(length - 11, 10));
  }
  const bool needs_ccp = q.entry.capability_length >= 1 && q.entry.capability_length <= 13;
  if (needs_ccp) {
    g_pending.ccp[0] = q.entry.capability_length;
    std::memcpy(g_pending.ccp + 1, q.entry.capability, std::min<size_t>(q.entry.capability_length, 8));
  }
  const uint8_t index = static_cast<uint8_t>(record - 1);
  if (needs_ext) {
    const uint8_t ext_list = spd_ExtensionOf(list);
    if ((acc3_6TestAllAccessFiles(static_cast<uint16_t>(kSpdFileCode[ext_list] | 0x8000)) & 0x0F) != 2)
      return refuse(kDirClassRefused, kSpdCauseNoExt);
    // The extension and capability records are both chosen before the first write, so a refusal
    // here leaves the card as it was.
    g_pending.ext_record = AvailRecord(ext_list, list, index, g_pending.ext, kSpdExtRecordSize, kSpdRecExt);
    if (g_pending.ext_record == 0) return refuse(kDirClassRefused, kSpdCauseNoExt);
    g_pending.rec[kSpdRecExt] = g_pending.ext_record;
  }
  if (needs_ccp) {
    const uint8_t ccp_list = spd_CapabilityOf(list);
    if ((acc3_6TestAllAccessFiles(static_cast<uint16_t>(kSpdFileCode[ccp_list] | 0x8000)) & 0x0F) != 2)
      return refuse(kDirClassRefused, kSpdCauseNoCcp);
    g_pending.ccp_record = AvailRecord(ccp_list, list, index, g_pending.ccp, kSpdCcpRecordSize, kSpdRecCcp);
    if (g_pending.ccp_record == 0) return refuse(kDirClassRefused, kSpdCauseNoCcp);
    g_pending.rec[kSpdRecCcp] = g_pending.ccp_record;
  }
  S().flags = static_cast<uint8_t>((S().flags & ~kSpdOpMask) | kSpdOpSave);
  // The extension and capability go out before the main record. Their errors can then be noted
  // before the answer for the main record, which is the one that ends the save.
  if (needs_ext) WriteMinor(spd_ExtensionOf(list), g_pending.ext_record, g_pending.ext, kSpdExtRecordSize);
  if (needs_ccp) WriteMinor(spd_CapabilityOf(list), g_pending.ccp_record, g_pending.ccp, kSpdCcpRecordSize);
  WriteMain(true, &q.entry);
  return a_spd_Update;
}

const RtkTransition* spd1_6DeleteReq(RtkReceived* r) {
  spd_Trace("spd1_6DeleteReq");
  upv0_30StoreRcvMsg(r, &S().request);
  DirDeleteReq q{};
  std::memcpy(&q, r->message, std::min<size_t>(r->message->length, sizeof q));
  const RtkTransition* back = spd_Back(S().request);
  auto refuse = [&](uint8_t error_class, uint8_t cause) {
    SendRecordErr(APPI_DIR_DELETE_ERR, q.list_mask, q.record, error_class, cause);
    return back;
  };
  if (r->message->length < sizeof(DirDeleteReq)) {
    din3_0GeneralDefense(0, 0x61010F00 | (r->message->op & 0xFF));
    return refuse(kDirClassRefused, kSpdCauseNotPossible);
  }
  if ((S().flags & kSpdOpMask) != 0) return refuse(kDirClassRefused, kSpdCauseBusy);
  const uint8_t cause = spd_TestRequestCorrect(4, q.list_mask, q.record, 10, true);
  if (cause != 255) return refuse(kDirClassRefused, cause);
  const uint8_t list = spd_ListOfMask(q.list_mask);
  if (list == kSpdNoList) return refuse(kDirClassRefused, kSpdCauseList);
  if (IsCall(list)) {
    if (q.record == 0) {
      // Goes from the end upward because RemovePosition pulls later rows up; going forward would
      // skip the row that moved into the freed place.
      for (int p = kSpdCallListEntries - 1; p >= 0; --p)
        if (Used(g_spd.order[p]) && g_spd.order[p][3] == list) RemovePosition(static_cast<size_t>(p));
    } else {
      const int p = PositionOfRank(list, q.record);
      if (p < 0) return refuse(kDirClassRefused, kSpdCauseRecord);
      RemovePosition(static_cast<size_t>(p));
    }
    // Only the row is removed. The entry's own flash block stays as it is until its number is
    // given to a new entry.
    Recount();
    SaveOrderTable();
    auto* c = static_cast<DirDeleteCnf*>(spd_New(sizeof(DirDeleteCnf)));
    if (c != nullptr) c->list_mask = q.list_mask, c->record = q.record, c->none = 0xFFFF, spd_AnswerAs(APPI_DIR_DELETE_CNF, c);
    spd_SendListStatusInd(list);
    return back;
  }
  // Record 0 empties a whole call list, but for card lists it is refused.
  if (q.record == 0) return refuse(kDirClassRefused, kSpdCauseNotPossible);
  if (q.record > g_spd.lists[list].kept) return refuse(kDirClassRefused, kSpdCauseRecord);
  const uint8_t access = acc3_6TestAllAccessFiles(static_cast<uint16_t>(kSpdFileCode[list] | 0x8000));
  if ((access & 0x0F) != 2) return refuse(kDirClassRefused, access);
  g_pending = Pending{};
  g_pending.mask = q.list_mask, g_pending.list = list, g_pending.record = q.record;
  S().flags = static_cast<uint8_t>((S().flags & ~kSpdOpMask) | kSpdOpDelete);
  WriteMain(false, nullptr);
  return a_spd_Update;
}

const RtkTransition* spd3_8SimRecordUpdateCnf(RtkReceived* r) {
  spd_Trace("spd3_8SimRecordUpdateCnf");
  const uint8_t op = S().flags & kSpdOpMask;
  if (op != kSpdOpSave && op != kSpdOpDelete) {
    upv0_70UnexpectedEvent(kSpdModule, kPid, a_spd_StateList, r);
    return nullptr;
  }
  const uint8_t file = RtkParams(r->message)[0];
  if (file != kSpdFileCode[g_pending.list]) return nullptr;  // an extension or capability record
  const uint8_t list = g_pending.list, rnum = g_pending.record, i = static_cast<uint8_t>(rnum - 1);
  SpdDescriptor& d = g_spd.lists[list];
  uint8_t* rec = d.storage + i * kSpdAlphaRecordSize;
  // Both facts are read from the old stored record, so this has to happen before its bytes are
  // replaced below.
  const bool was_used = !spd4_35SimRecordEmpty(list, i);
  const bool was_wide = (rec[kSpdRecFlags] >> 1) == kSpdClassWide;
  if (op == kSpdOpDelete) {
    if (was_used) {
      --d.used;
      if (d.first_free == 0 || d.first_free > rnum) d.first_free = rnum;
      if (was_wide && d.wide != 0) --d.wide;
      const uint16_t pos = spd4_63GetSortIndex(list, i);
      // The sort entry is removed while the record still holds its old content, ahead of the
      // memset.
      if (pos != 0xFFFF) spd4_62RemoveSortRecord(pos);
      Unlink(list, i);
    }
    std::memset(rec, 0xFF, kSpdAlphaRecordSize);
    // Recomputed after the record is blanked: if 3, 5 and 9 were used and 3 is deleted, the first
    // used becomes 5 and the last stays 9.
    d.first_used = d.last_used = 0;
    for (uint8_t k = 0; k < d.kept; ++k)
      if (!spd4_35SimRecordEmpty(list, k)) {
        if (d.first_used == 0) d.first_used = static_cast<uint8_t>(k + 1);
        d.last_used = static_cast<uint8_t>(k + 1);
      }
    ClearOperation();
    auto* c = static_cast<DirDeleteCnf*>(spd_New(sizeof(DirDeleteCnf)));
    if (c != nullptr) c->list_mask = g_pending.mask, c->record = rnum, c->none = 0xFFFF, spd_AnswerAs(APPI_DIR_DELETE_CNF, c);
    spd_SendListStatusInd(list);
    return spd_Back(S().request);
  }
  // An extension that could not be written turns the save into an error, although the main record
  // was accepted. The stored record and the counters are not touched.
  if (g_pending.ext_failed) {
    ClearOperation();
    SendRecordErr(APPI_DIR_SAVE_ERR, g_pending.mask, rnum, kDirClassCard, g_pending.ext_error);
    return spd_Back(S().request);
  }
  if (was_used) {
    // The name or number behind the link may have changed, so call entries have to look up their
    // name again.
    Unlink(list, i);
    if (was_wide && d.wide != 0) --d.wide;
  } else {
    ++d.used;
    d.first_used = d.first_used == 0 ? rnum : std::min(d.first_used, rnum);
    d.last_used = std::max(d.last_used, rnum);
    // Only a record that was empty needs a new sort entry; an overwritten one already has its own.
    // It is appended at the end and brought into place by the sort below.
    if (g_spd.sort_count < g_spd.sort_size / 2) g_spd.sort[g_spd.sort_count++] = SpdSortEntry{list, i};
  }
  std::memcpy(rec, g_pending.rec, kSpdAlphaRecordSize);
  if ((rec[kSpdRecFlags] >> 1) == kSpdClassWide) ++d.wide;
  if (d.first_free == rnum) {
    d.first_free = 0;
    // The record just filled was the lowest free one, so the search can start behind it: with rnum
    // 4, index 4 is record 5. If none is free, first_free stays 0.
    for (uint8_t k = rnum; k < d.kept && d.first_free == 0; ++k)
      if (spd4_35SimRecordEmpty(list, k)) d.first_free = static_cast<uint8_t>(k + 1);
  }
  // The stored copies of extension and capability are brought up to date here, after the card has
  // confirmed the main record.
  if (g_pending.ext_record != 0) {
    const uint8_t x = spd_ExtensionOf(list);
    std::memcpy(g_spd.lists[x].storage + (g_pending.ext_record - 1) * kSpdExtRecordSize, g_pending.ext, kSpdExtRecordSize);
  }
  if (g_pending.ccp_record != 0) {
    const uint8_t c = spd_CapabilityOf(list);
    std::memcpy(g_spd.lists[c].storage + (g_pending.ccp_record - 1) * kSpdCcpRecordSize, g_pending.ccp, kSpdCcpRecordSize);
  }
  // The sort needs the new key already in the stored record, and it has to run before the position
  // for the answer is asked, since a new name can move the entry.
  spd4_64AlphaSort();
  ClearOperation();
  auto* c = static_cast<DirSaveCnf*>(spd_New(sizeof(DirSaveCnf)));
  if (c != nullptr) {
    c->list_mask = g_pending.mask, c->record = rnum;
    c->position = spd4_26GetAlphaIdentifier(g_pending.mask, list, rnum);
    c->written_list = kSpdListMask[list];
    spd_AnswerAs(APPI_DIR_SAVE_CNF, c);
  }
  spd_SendListStatusInd(list);
  return spd_Back(S().request);
}

const RtkTransition* spd3_9RecordUpdSimErrorInd(RtkReceived* r) {
  spd_Trace("spd3_9RecordUpdSimErrorInd");
  const uint8_t op = S().flags & kSpdOpMask;
  // The error is forwarded in every case, even when no save or delete is running; the cause it
  // returns is used further down.
  const uint8_t cause = acc2_101ForwSimError(kPid, r->message, 0);
  if (op != kSpdOpSave && op != kSpdOpDelete) return nullptr;
  const uint8_t file = RtkParams(r->message)[0];
  if (file != kSpdFileCode[g_pending.list]) {
    // The first extension error is held here and reported when the main record is answered, so
    // that the client gets one answer for its save.
    if (file == kSpdFileCode[spd_ExtensionOf(g_pending.list)] && !g_pending.ext_failed)
      g_pending.ext_failed = true, g_pending.ext_error = cause;
    return nullptr;
  }
  // An error on the main record ends the operation. The stored lists still match the state before
  // the request, because they are changed only on confirmation.
  ClearOperation();
  SendRecordErr(op == kSpdOpSave ? APPI_DIR_SAVE_ERR : APPI_DIR_DELETE_ERR, g_pending.mask, g_pending.record,
                kDirClassCard, cause);
  return spd_Back(S().request);
}

// The whole call-list store is emptied (a new card).
void spd4_44DeleteCallStore() {
  // Filling with 0xFF makes every row unused and removes its link. The entry blocks in flash are
  // not erased, but no row refers to them any more.
  std::memset(g_spd.order, 0xFF, sizeof g_spd.order);
  Recount();
  SaveOrderTable();
}
