// The list store: the division of the 30000-byte area, the stored records,
// the sort keys and the alphabetical sort table.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/spvdir/spd.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/charset/cnv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

// Keeps records read from card lists in one fixed byte area and orders the named ones through a
// separate table of list and index pairs. spd4_01RamSplitAlgo divides the area by each list's
// on_card count, so those counts must be set first, and pointers into the area hold only until the
// next split. spd4_10CopySimRecordInRam then fills records, has their keys computed and appends
// sort entries. Those entries stand in load order until spd4_64AlphaSort runs.
SpdStore g_spd;

const uint8_t kSpdFileCode[kSpdStoreLists] = {
    0x09, 0x0A, 0x0D, 0x2C, 0x0F, 0x13, 0x4E, 0x0C, 0x4D, 0x10, 0x11, 0x12, 0x14, 0xFF,
};

namespace {
constexpr uint32_t kDefInitRecord = 0x61042500;
constexpr uint32_t kDefRemoveSort = 0x61043E00;
constexpr uint32_t kDefCopyRecord = 0x61040A00;

uint8_t g_scratch[kSpdAreaSize];

size_t SortOffset(const SpdStore& s) { return reinterpret_cast<uint8_t*>(s.sort) - s.area; }
}  // namespace

// List numbers are grouped by kind, so ascending limits are enough. Lists past the extension
// group, the call list included, give 0.
size_t spd4_RecordSize(uint8_t list) {
  if (list <= kSpdBdn) return kSpdAlphaRecordSize;
  if (list <= kSpdCcp) return kSpdCcpRecordSize;
  if (list <= kSpdExt4) return kSpdExtRecordSize;
  return 0;
}

// Leaves every list without storage and the sort and method regions empty at the start of the
// area, so a following split computes offsets of 0 and finds nothing to move.
void spd4_00ClearStore() {
  std::memset(g_spd.area, 0xFF, sizeof g_spd.area);
  for (SpdDescriptor& d : g_spd.lists) d = SpdDescriptor{nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, kSpdKnown};
  g_spd.sort = reinterpret_cast<SpdSortEntry*>(g_spd.area);
  g_spd.sort_count = 0;
  g_spd.sort_size = 0;
  g_spd.methods = g_spd.area;
  g_spd.methods_size = 0;
  std::memset(g_spd.order, 0xFF, sizeof g_spd.order);
  std::memset(g_spd.call_count, 0, sizeof g_spd.call_count);
  std::memset(g_spd.call_wide, 0, sizeof g_spd.call_wide);
}

// Shares the area out again from the on_card counts. When space is short, lists from kSpdSdn up
// are served first and the lists below it get what is left. With keep false only the layout
// changes and the bytes stay where they were.
void spd4_01RamSplitAlgo(bool keep) {
  SpdStore& s = g_spd;
  // The layout before, for moving the contents.
  size_t old_offset[kSpdStoreLists] = {}, old_size[kSpdStoreLists] = {};
  const size_t old_sort_offset = SortOffset(s), old_sort_size = s.sort_size;
  const size_t old_methods_offset = s.methods - s.area, old_methods_size = s.methods_size;
  for (uint8_t i = 0; i < kSpdClist; ++i) {
    old_offset[i] = s.lists[i].storage != nullptr ? static_cast<size_t>(s.lists[i].storage - s.area) : 0;
    // The old sizes depend on kept from the previous split, so they must be read before the loop
    // below overwrites it.
    old_size[i] = s.lists[i].storage != nullptr ? s.lists[i].kept * spd4_RecordSize(i) : 0;
  }

  uint32_t n[kSpdClist];
  for (uint8_t i = 0; i < kSpdClist; ++i) n[i] = s.lists[i].on_card;
  const uint32_t optional = n[0] + n[1] + n[2] + n[3];
  const uint32_t mandatory_alpha = n[4] + n[5];
  // The lone n[5] pays for one comparison byte per record of that list. No term pays for the sort
  // table, so the factor 77 has to cover an alpha record plus its 2-byte sort entry.
  const uint32_t others = 9 * (n[6] + n[7]) + 13 * (n[8] + n[9] + n[10] + n[11] + n[12]) + n[5];
  const uint32_t needed = 77 * (optional + mandatory_alpha) + others;
  const uint32_t mandatory = 77 * mandatory_alpha + others;
  tra1_3trace(PID_SPD, "Available RAM = %u", static_cast<unsigned>(kSpdAreaSize));
  tra1_3trace(PID_SPD, "Needed RAM = %u", needed);
  tra1_3trace(PID_SPD, "Mandatory RAM = %u", mandatory);

  float mandatory_rate = 1.0f, optional_rate = 0.0f;
  if (mandatory > kSpdAreaSize) {
    // With 40000 mandatory bytes the rate is 0.75, so a list of 100 records keeps 75. The optional
    // rate stays 0 and those lists keep nothing.
    mandatory_rate = static_cast<float>(kSpdAreaSize) / static_cast<float>(mandatory);
  } else if (needed == mandatory) {
    // Also avoids dividing by zero below, where needed minus mandatory would be 0.
    optional_rate = 2.0f;  // no optional record: every one fits
  } else {
    // With 10000 mandatory bytes and 50000 needed, 20000 free bytes serve 40000 wanted, a rate of
    // 0.5.
    optional_rate = static_cast<float>(kSpdAreaSize - mandatory) / static_cast<float>(needed - mandatory);
  }
  tra1_3trace(PID_SPD, "Rate on mandatory file = %f", static_cast<double>(mandatory_rate));
  tra1_3trace(PID_SPD, "Rate on other file = %f", static_cast<double>(optional_rate));

  for (uint8_t i = 0; i < kSpdClist; ++i) {
    if (i >= kSpdSdn) {
      s.lists[i].kept = static_cast<uint8_t>(static_cast<float>(n[i]) * mandatory_rate);
    } else {
      // A rate above 1 means there is room to spare, so the count is taken unscaled; multiplying
      // would give more records than the card has. Fractions are cut off, which keeps the total
      // inside the area.
      s.lists[i].kept = optional_rate > 1.0f ? static_cast<uint8_t>(n[i])
                                             : static_cast<uint8_t>(static_cast<float>(n[i]) * optional_rate);
    }
  }
  s.lists[kSpdClist].kept = kSpdCallListEntries;
  s.lists[kSpdClist].on_card = kSpdCallListEntries;
  s.lists[kSpdClist].name_length = kSpdCallNameLength;
  // The call list lives in its own order array, so it takes nothing from the area and the layout
  // loops stop before it.
  s.lists[kSpdClist].storage = &s.order[0][0];

  if (optional_rate >= 1.0f) {
    s.sort_size = static_cast<uint16_t>(2 * (optional + mandatory_alpha));
  } else {
    // The result can be odd, for instance 5 optional records at rate 0.5 give 5 bytes. Capacity is
    // therefore taken as sort_size / 2 wherever entries are added.
    s.sort_size = static_cast<uint16_t>(static_cast<uint32_t>(2.0f * static_cast<float>(optional) * optional_rate) +
                                        static_cast<uint32_t>(2.0f * static_cast<float>(mandatory_alpha) * mandatory_rate));
  }
  s.methods_size = s.lists[kSpdBdn].kept;

  // Layout: sort table, comparison bytes, alpha lists, capability lists,
  // extension lists.
  size_t at = 0;
  s.sort = reinterpret_cast<SpdSortEntry*>(s.area + at);
  at += s.sort_size;
  s.methods = s.area + at;
  at += s.methods_size;
  for (uint8_t i = 0; i < kSpdClist; ++i) {
    s.lists[i].storage = s.area + at;
    at += s.lists[i].kept * spd4_RecordSize(i);
  }
  if (s.sort_count > s.sort_size / 2) s.sort_count = static_cast<uint16_t>(s.sort_size / 2);

  if (!keep) return;
  // Every region keeps its first bytes; what grew is filler.
  std::memcpy(g_scratch, s.area, sizeof g_scratch);
  std::memset(s.area, 0xFF, sizeof s.area);
  // Reads from the scratch copy because old and new regions can overlap in the area. A region that
  // was empty, or has become empty, copies nothing.
  auto move = [&](size_t from, size_t old_bytes, uint8_t* to, size_t new_bytes) {
    const size_t bytes = std::min(old_bytes, new_bytes);
    if (bytes != 0 && from + bytes <= kSpdAreaSize) std::memcpy(to, g_scratch + from, bytes);
  };
  move(old_sort_offset, old_sort_size, reinterpret_cast<uint8_t*>(s.sort), s.sort_size);
  move(old_methods_offset, old_methods_size, s.methods, s.methods_size);
  for (uint8_t i = 0; i < kSpdClist; ++i)
    move(old_offset[i], old_size[i], s.lists[i].storage, s.lists[i].kept * spd4_RecordSize(i));
  // Sort entries of records that no longer fit go.
  uint16_t w = 0;
  for (uint16_t r = 0; r < s.sort_count; ++r) {
    const SpdSortEntry e = s.sort[r];
    // Compacts in place, so the surviving entries keep their alphabetical order and need no new
    // sort.
    if (e.list <= kSpdBdn && e.index < s.lists[e.list].kept) s.sort[w++] = e;
  }
  s.sort_count = w;
}

// Returns the start of the list's storage, which is null until a split has run. Lists without
// alpha records are reported and give null.
uint8_t* spd4_37InitRecord(uint8_t list) {
  if (list > kSpdBdn) {
    din3_0GeneralDefense(1, kDefInitRecord);
    return nullptr;
  }
  return g_spd.lists[list].storage;
}

// Builds a key whose plain byte comparison gives the sort order, along with a name class and a
// flag for keys led by a script value. The key comes either from raw characters behind that value
// or from packed alphabetical weights.
void spd4_61ComputeChecksum(const uint8_t* name, size_t length, uint8_t key[kSpdKeySize], uint8_t* name_class,
                            uint8_t* range) {
  std::memset(key, 0, kSpdKeySize);
  *range = 0;
  size_t n = 0;
  // A first byte of 0x80 to 0x82 marks a UCS2 name. 0x80 is used as it stands, while the other two
  // are first expanded to that form: one marker byte and up to 19 characters, hence 39 bytes.
  if (length != 0 && name[0] >= 0x80 && name[0] <= 0x82) {
    uint8_t type80[39];
    std::memset(type80, 0xFF, sizeof type80);
    size_t count = 0;
    if (name[0] == 0x80) {
      count = upv5_5GetLengthUcs2Char(name, length);
      std::memcpy(type80, name, std::min(length, sizeof type80));
    } else if (upv5_2AllUcs2StrToType80(name, length, type80, sizeof type80) != 0) {
      count = upv5_5GetLengthUcs2Char(type80, sizeof type80);
    }
    // The wide-script test may look at 26 characters of a 0x80 name, more than the 19 that enter
    // the key.
    const size_t all = std::min<size_t>(count, 26);
    uint8_t wide_chars[52];
    std::memset(wide_chars, 0, sizeof wide_chars);
    if (name[0] == 0x80) {
      std::memcpy(wide_chars, name + 1, std::min(all * 2, length - 1));
    } else {
      std::memcpy(wide_chars, type80 + 1, std::min(all, size_t{19}) * 2);
    }
    *name_class = ucs2_HasWideScript(wide_chars, all * 2) == 1 ? kSpdClassWide : kSpdClassOrdinary;
    n = std::min<size_t>(count, 19);
    std::memcpy(key, type80 + 1, n * 2);
  } else {
    *name_class = kSpdClassOrdinary;
    for (size_t i = 0; i < std::min<size_t>(length, kSpdNameBytes); ++i) {
      // Bytes from 0x80 up, such as 0xFF filler, are not counted, so a field of pure filler ends
      // with n at 0.
      if (name[i] >= 0x80) continue;
      upv5_10GsmToUcs2(name[i], key + 2 * i);
      ++n;
    }
  }
  if (n == 0) {
    // An all-0xFF key compares highest, which puts nameless records at the end of the table.
    std::memset(key, 0xFF, kSpdKeySize);
    *name_class = kSpdClassNoName;
    return;
  }
  for (size_t i = n; i < 20; ++i) key[2 * i] = key[2 * i + 1] = 0;
  uint16_t chars[20];
  for (size_t i = 0; i < 20; ++i) chars[i] = static_cast<uint16_t>(key[2 * i] << 8 | key[2 * i + 1]);
  // Only the first character decides. When it belongs to a listed range, the range value leads the
  // key and 19 raw characters follow, so names of one script stand together.
  const uint16_t script = upv5_12IsUCS2CharInRange(chars[0]);
  if (script != 0xFFFF) {
    *range = 1;
    uint8_t copy[38];
    std::memcpy(copy, key, sizeof copy);
    key[0] = static_cast<uint8_t>(script >> 8);
    key[1] = static_cast<uint8_t>(script);
    std::memcpy(key + 2, copy, sizeof copy);
    return;
  }
  uint16_t w[20] = {};
  for (size_t i = 0; i < std::min<size_t>(n, 20); ++i) w[i] = upv5_13GetPCCAlphabeticalWeight(chars[i]);
  // Packs two 16-bit weights at a time: their low 12 bits fill three bytes in front and their top
  // 4 bits go to the tail, where they only break ties. Weights 0x1234 and 0x5678 give 0x23, 0x46,
  // 0x78 and a tail byte of 0x15.
  for (size_t j = 0; j < 10; ++j) {
    const uint16_t a = w[2 * j], b = w[2 * j + 1];
    key[3 * j] = static_cast<uint8_t>(a >> 4);
    key[3 * j + 1] = static_cast<uint8_t>((a & 0xF) << 4 | (b >> 8 & 0xF));
    key[3 * j + 2] = static_cast<uint8_t>(b);
    key[30 + j] = static_cast<uint8_t>((a >> 12) << 4 | b >> 12);
  }
}

// Does no checks: the entry must name an alpha list with storage and an index below its kept
// count.
const uint8_t* spd4_KeyOf(const SpdSortEntry& e) {
  return g_spd.lists[e.list].storage + e.index * kSpdAlphaRecordSize + kSpdRecKey;
}

// Insertion sort, cheap when few entries are out of place. The strict comparison leaves entries
// with equal keys in their existing order.
void spd4_64AlphaSort() {
  SpdSortEntry* t = g_spd.sort;
  for (uint16_t i = 1; i < g_spd.sort_count; ++i) {
    const SpdSortEntry e = t[i];
    uint16_t j = i;
    while (j > 0 && std::memcmp(spd4_KeyOf(e), spd4_KeyOf(t[j - 1]), kSpdKeySize) < 0) {
      t[j] = t[j - 1];
      --j;
    }
    t[j] = e;
  }
}

void spd4_62RemoveSortRecord(uint16_t position) {
  if (position >= g_spd.sort_count) {
    din3_0GeneralDefense(1, kDefRemoveSort);
    return;
  }
  // Closes the gap without disturbing the order: removing position 2 of 5 moves the last two
  // entries down.
  std::memmove(g_spd.sort + position, g_spd.sort + position + 1,
               (g_spd.sort_count - position - 1) * sizeof(SpdSortEntry));
  --g_spd.sort_count;
}

void spd4_RemoveListSortEntries(uint8_t list) {
  uint16_t w = 0;
  for (uint16_t r = 0; r < g_spd.sort_count; ++r)
    if (g_spd.sort[r].list != list) g_spd.sort[w++] = g_spd.sort[r];
  g_spd.sort_count = w;
}

// Gives a zero-based position in the whole table, or 0xFFFF when absent, a value
// spd4_62RemoveSortRecord rejects.
uint16_t spd4_63GetSortIndex(uint8_t list, uint8_t index) {
  for (uint16_t r = 0; r < g_spd.sort_count; ++r)
    if (g_spd.sort[r].list == list && g_spd.sort[r].index == index) return r;
  return 0xFFFF;
}

// Gives the one-based rank of a record among the entries whose lists are in mask. If the record is
// not met, the result is the number of matching entries, or 0xFFFF when there are none.
uint16_t spd4_26GetAlphaIdentifier(uint16_t mask, uint8_t list, uint8_t record) {
  if (list > kSpdBdn || g_spd.sort_count == 0) return 0xFFFF;
  uint16_t count = 0;
  for (uint16_t r = 0; r < g_spd.sort_count; ++r) {
    const SpdSortEntry e = g_spd.sort[r];
    if ((kSpdListMask[e.list] & mask) == 0) continue;
    ++count;
    // record counts from 1 while the stored index counts from 0.
    if (e.list == list && e.index + 1 == record) return count;
  }
  return count == 0 ? 0xFFFF : count;
}

bool spd4_35SimRecordEmpty(uint8_t list, uint8_t index) {
  const uint8_t* rec = g_spd.lists[list].storage + index * kSpdAlphaRecordSize;
  const uint8_t length = rec[kSpdRecNumberLength];
  // Bit 0 of the flags is the range flag, so the shift leaves the name class. A record with a name
  // but no number is not empty.
  return (length == 0 || length == 0xFF) && (rec[kSpdRecFlags] >> 1) == kSpdClassNoName;
}

void spd4_10CopySimRecordInRam(uint8_t list, uint8_t index, const uint8_t* record, size_t length) {
  SpdDescriptor& d = g_spd.lists[list];
  // Records beyond the share given by the split are dropped silently.
  if (d.storage == nullptr || index >= d.kept) return;
  uint8_t card[256];
  // A short record reads as 0xFF filler past its end.
  std::memset(card, 0xFF, sizeof card);
  std::memcpy(card, record, std::min(length, sizeof card));
  if (list <= kSpdBdn) {
    // The number fields follow the name on the card, so this offset must leave room for them
    // within the 256-byte buffer.
    const size_t f = d.card_name_field;
    uint8_t* rec = d.storage + index * kSpdAlphaRecordSize;
    std::memcpy(rec + kSpdRecNumberLength, card + f, 12);
    rec[kSpdRecCcp] = card[f + 12];
    rec[kSpdRecExt] = card[f + 13];
    if (list == kSpdBdn && index < g_spd.methods_size) g_spd.methods[index] = card[f + 14];
    // When the table is full the record is still stored, but has no place in the alphabetical
    // order.
    if (g_spd.sort_count < g_spd.sort_size / 2) g_spd.sort[g_spd.sort_count++] = SpdSortEntry{list, index};
    std::memset(rec, 0xFF, kSpdNameBytes);
    std::memcpy(rec, card, std::min<size_t>(d.name_length, kSpdNameBytes));
    uint8_t name_class = 0, range = 0;
    // The key is computed from the whole card name, not from the possibly shortened copy stored
    // above.
    spd4_61ComputeChecksum(card, f, rec + kSpdRecKey, &name_class, &range);
    rec[kSpdRecFlags] = static_cast<uint8_t>(name_class << 1 | range);
  } else if (list <= kSpdExt4) {
    std::memcpy(d.storage + index * spd4_RecordSize(list), card, spd4_RecordSize(list));
  } else {
    din3_0GeneralDefense(1, kDefCopyRecord);
  }
}
