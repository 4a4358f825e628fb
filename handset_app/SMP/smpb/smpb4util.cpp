// Searches of the phonebook server over its order index, and the lookup of
// a caller's name by number.
#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/SMP/smpb/smpb.h"
#include "handset_app/trace/trace.h"
#include "platform/fs/root_fs.h"

// The searches below walk a list from *position and on success leave the match in *position and
// *found, so a caller can go on from there. smb4_202ManagePhoneResearch also records here which
// number slots of the line matched. Each line it examines overwrites the array, so it must be read
// or copied before the next phone search.
uint8_t v_smb_SlotMatch[kSmbSlots];

namespace {

uint16_t Count(uint8_t list) {
  // The own-card list has one entry or none. Any list other than these two counts as empty, so
  // searches there find nothing.
  if (list == kSmbListOwn) return v_smb_OwnCardIndex == kSmbNone ? 0 : 1;
  return list == kSmbListContacts ? v_smb_ListStatus[kSmbListContacts].count : 0;
}

// The line at a position of list 0 (the order index) or list 1 (the own card).
SpctLine* LineAt(uint8_t list, uint16_t position) {
  // Null stands both for a position past the end and for a line that cannot be read; the search
  // loops skip such positions.
  if (position >= Count(list)) return nullptr;
  const uint16_t index = list == kSmbListOwn ? v_smb_OwnCardIndex : v_smb_SMPBIT[position];
  SpctLine* line = nullptr;
  return smc0_3ReadSPCTbyIndex(index, &line) == kSpctOk ? line : nullptr;
}

// Subtracts the four bytes of key1 and key2 that precede data, since kSmbLineKey counts from the
// start of the line.
const uint8_t* KeyOf(const SpctLine& line) { return line.data + (kSmbLineKey - 4); }

// Compares the first n bytes of the line's key with the search key; the
// line's last byte loses its low nibble first when `half` is set.
int CompareKey(const SpctLine& line, const uint8_t* key, size_t n, bool half) {
  uint8_t copy[kSmbKeySize];
  memcpy(copy, KeyOf(line), kSmbKeySize);
  // An odd number of 12-bit weights ends in the middle of a byte, and its low nibble belongs to
  // the next character. Clearing it on both sides keeps that character out of the comparison.
  // Copies are changed, not the table.
  if (half && n > 0) copy[n - 1] &= 0xF0;
  uint8_t search[kSmbKeySize];
  memcpy(search, key, kSmbKeySize);
  if (half && n > 0) search[n - 1] &= 0xF0;
  return memcmp(copy, search, n);
}

// The whole-number comparison of a candidate's file with the searched text.
bool ReadRecord(const SpctLine& line, SmartRecord* record) {
  // The file number is in key1. False covers a name that cannot be encoded, an unreadable file and
  // a malformed one.
  const std::string path = smb_ContactPath(line.key1);
  if (path.empty()) return false;
  std::string bytes;
  if (plat::fs::ReadFile(path, &bytes, kSmbFileMaxSize) != 0) return false;
  return smb2_13EncodingFmmToMapi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  record) == kSmbEncoded;
}

}  // namespace

// Relies on the list being in key order. Mode 3 looks for a key beginning with the searched text;
// the other modes compare whole keys and differ in what they return when there is no equal one.
// With keys A, C, E and a search for D, modes 4 and 5 return E, 6 and 7 return C, and the rest
// find nothing.
uint8_t smb4_200ManageAlphaResearch(uint8_t mode, const uint8_t key[kSmbKeySize], uint8_t key_result,
                                    uint8_t text_chars, uint16_t* position, SpctLine** found, uint8_t list) {
  upv2_0SpvTrace("\tFunction called : smb4_200ManageAlphaResearch");
  const uint16_t count = Count(list);
  if (count == 0) return kSmbNotFound;
  for (uint16_t p = *position; p < count; ++p) {
    SpctLine* line = LineAt(list, p);
    if (line == nullptr) continue;
    int c = 0;
    if (mode == 3) {
      const uint8_t flags = line->data[kSmbLineFlags - 4];
      const size_t n = text_chars > kSmbTextChars ? kSmbTextChars : text_chars;
      if (key_result == 1 && (flags & (kSmbFlagNameWide | kSmbFlagFirstNameWide))) {
        // Keys that hold raw characters start with two range bytes and then use two bytes per
        // character.
        c = CompareKey(*line, key, (n > 19 ? 19 : n) * 2 + 2, false);
      } else {
        // A weighted character takes a byte and a half. Three characters give (9 + 1) / 2 = 5
        // bytes with the last one half used; two give 3 full bytes. Zero characters compare
        // nothing, so the first readable line matches.
        c = CompareKey(*line, key, (3 * n + 1) / 2, (n & 1) != 0);
      }
      if (c == 0) {
        *position = p;
        *found = line;
        return kSmbFound;
      }
      // The first line above the searched prefix ends the search, since all later keys are greater
      // still.
      if (c > 0) return kSmbNotFound;
      continue;
    }
    c = CompareKey(*line, key, kSmbKeySize, false);
    if (c == 0) {
      *position = p;
      *found = line;
      return kSmbFound;
    }
    if (c < 0) continue;
    switch (mode) {
      case 4:
      case 5:
        *position = p;
        *found = line;
        return kSmbFound;
      case 6:
      case 7:
        // Nothing comes before the first entry: mode 7 then reports not found, while mode 6 goes
        // round to the last one.
        if (p == 0) {
          if (mode == 7) return kSmbNotFound;
          *position = static_cast<uint16_t>(count - 1);
          *found = LineAt(list, *position);
          return *found != nullptr ? kSmbFound : kSmbNotFound;
        }
        *position = static_cast<uint16_t>(p - 1);
        *found = LineAt(list, *position);
        return *found != nullptr ? kSmbFound : kSmbNotFound;
      default:
        return kSmbNotFound;
    }
  }
  // Reached when no key is equal or greater. Mode 4 goes round to the first entry, modes 6 and 7
  // return the last one, and mode 5 finds nothing. Modes 6 and 7 set *position to kSmbNone, which
  // is not usable as a list position.
  switch (mode) {
    case 4:
      *position = 0;
      *found = LineAt(list, 0);
      return *found != nullptr ? kSmbFound : kSmbNotFound;
    case 6:
    case 7:
      *found = LineAt(list, static_cast<uint16_t>(count - 1));
      *position = kSmbNone;
      return *found != nullptr ? kSmbFound : kSmbNotFound;
    default:
      return kSmbNotFound;
  }
}

// Compares typed digits with the top nibbles of the character weights, one nibble per character.
// The list is not ordered by those nibbles, so a mismatch cannot end the search early.
uint8_t smb4_201ManageDigitResearch(const char* digits, uint16_t* position, SpctLine** found,
                                    uint8_t list) {
  upv2_0SpvTrace("\tFunction called : smb4_201ManageDigitResearch");
  uint8_t packed[10];
  const uint8_t n = smb2_29ComputeDigitSearch(digits, packed);
  const size_t bytes = (n + 1u) / 2;
  const uint16_t start = *position;
  auto match = [&](uint16_t p) {
    SpctLine* line = LineAt(list, p);
    if (line == nullptr) return false;
    uint8_t section[10];
    memcpy(section, KeyOf(*line) + 30, sizeof section);
    // With an odd count the packed digits end in a filler nibble F, so the line gets the same. For
    // "253" the search holds 25 3F, and a line with 25 34 becomes 25 3F and matches.
    if (n & 1) section[bytes - 1] |= 0x0F;
    if (memcmp(section, packed, bytes) != 0) return false;
    *position = p;
    *found = line;
    return true;
  };
  for (uint16_t p = start; p < Count(list); ++p) {
    if (match(p)) return kSmbFound;
  }
  if (start != 0 && v_smb_SMPBITIndex != 0) {
    // The second pass covers the positions before the start, so no entry is tested twice.
    for (uint16_t p = 0; p < start; ++p) {
      if (match(p)) return kSmbFound;
    }
  }
  return kSmbNotFound;
}

// Selects candidates by the key of the last two digits only: a search for a number ending in 78
// also stops at other numbers ending in 78. A caller that needs the exact number must compare the
// full text, as smb4_LookupNameByNumber does.
uint8_t smb4_202ManagePhoneResearch(const char* number, uint16_t* position, SpctLine** found,
                                    uint8_t list) {
  upv2_0SpvTrace("\tFunction called : smb4_202ManagePhoneResearch");
  const uint8_t searched = smb2_32LastTwoDigitBCD(number);
  for (uint16_t p = *position; p < Count(list); ++p) {
    SpctLine* line = LineAt(list, p);
    if (line == nullptr) continue;
    bool any = false;
    for (size_t j = 0; j < kSmbSlots; ++j) {
      uint8_t k = searched;
      uint8_t s = line->data[kSmbLineNumberKeys - 4 + j];
      if ((k & 0x0F) == 0x0D) s = static_cast<uint8_t>((s & 0xF0) | 0x0D);
      if ((k & 0xF0) == 0xD0) s = static_cast<uint8_t>((s & 0x0F) | 0xD0);
      if ((s & 0x0F) == 0x0D || (s & 0xF0) == 0xD0) k = s;
      // A slot key of 0xFF means no number. Without this test, a search with an empty number would
      // match each line with a free slot.
      v_smb_SlotMatch[j] = (s != 0xFF && k == s) ? 1 : 0;
      any |= v_smb_SlotMatch[j] != 0;
    }
    if (any) {
      *position = p;
      *found = line;
      return kSmbFound;
    }
  }
  return kSmbNotFound;
}

namespace {
// The position in this table is the list number: 0x0001 is list 0, the contacts, and 0x0010 is
// list 1, the own card.
constexpr uint16_t kListMasks[9] = {0x0001, 0x0010, 0x0000, 0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000};
}  // namespace

// Needs an exact match, so a mask with several lists gives kSmbNoList. A mask of 0 equals the
// third entry and gives 2, which smb4_32TestRequestCorrect rejects.
uint8_t smb_ListIndex(uint16_t mask) {
  for (uint8_t i = 0; i < 9; ++i) {
    if (kListMasks[i] == mask) return i;
  }
  return kSmbNoList;
}

// Splits a combined mask into list numbers in ascending order. 0x0011 gives lists 0 and 1 and
// returns 2. An unknown bit makes the result 0, as with 0x0012, even though lists may already hold
// entries.
size_t smb_ListsOf(uint16_t mask, uint8_t lists[9]) {
  size_t n = 0;
  uint16_t rest = mask;
  for (uint8_t i = 0; i < 9; ++i) {
    if (kListMasks[i] != 0 && (mask & kListMasks[i]) != 0) {
      lists[n++] = i;
      rest = static_cast<uint16_t>(rest & ~kListMasks[i]);
    }
  }
  return rest == 0 ? n : 0;
}

bool smb4_32TestRequestCorrect(SmbRequest request, uint16_t mask, uint16_t position, uint8_t mode,
                               bool text_empty) {
  if (mode > 10) return false;
  // Positions in requests count from 1, and 0 is treated like 1. With three contacts, position 3
  // becomes 2 and passes, while 4 becomes 3 and fails. Mode 10 takes the position as it is.
  const uint16_t p = (position != 0 && mode != 10) ? static_cast<uint16_t>(position - 1) : position;
  auto count = [](uint8_t list) { return list <= kSmbListOwn ? v_smb_ListStatus[list].count : 0; };
  const uint8_t single = smb_ListIndex(mask);
  if (request != SmbRequest::kRead) {
    // Requests other than reads must name exactly one of the first two lists.
    if (single > kSmbListOwn) return false;
    return mode == 10 || (mode == 2 && (position == 0 || p < count(single)));
  }
  const bool wants_text = mode == 1 || mode == 9;
  if (wants_text && text_empty) return false;
  if (single != kSmbNoList) {
    if (single > kSmbListOwn || mode == 0 || mode == 8) return false;
    if (mode == 10) return text_empty;
    // Position 0xFFFF is accepted in mode 1 although it lies beyond the count.
    return p < count(single) || (mode == 1 && position == 0xFFFF);
  }
  uint8_t lists[9];
  const size_t n = smb_ListsOf(mask, lists);
  if (n < 2 || mode == 2 || mode == 10) return false;
  // The lists are in ascending order, so this passes only when both contacts and own card are in
  // the mask. A position is enough if it lies in either list.
  if (lists[0] > kSmbListOwn || lists[1] > kSmbListOwn) return false;
  return p < count(lists[0]) || p < count(lists[1]) || (mode == 1 && position == 0xFFFF);
}

// Removes only the first '+', wherever it stands in the text.
std::string smb4_17RemovePlusChar(const char* number) {
  std::string s(number);
  const size_t plus = s.find('+');
  if (plus != std::string::npos) s.erase(plus, 1);
  return s;
}

// Returns 1 and the name of the first contact holding exactly this number, or 0 with the outputs
// untouched. The phone search proposes lines, and each is confirmed from its file. The name buffer
// must hold 2 * kSmbTextChars + 2 bytes; *length is in characters.
int smb4_LookupNameByNumber(const char* number, uint8_t* name, uint8_t* length) {
  upv2_0SpvTrace("\tFunction called : smb4_LookupNameByNumber");
  if (number == nullptr || name == nullptr || length == nullptr || number[0] == 0) return 0;
  // Held through the file reads as well, so line and v_smb_SlotMatch stay valid against other
  // threads that take the same lock.
  std::lock_guard<std::mutex> lock(smb_TableLock);
  uint16_t position = 0;
  for (;;) {
    SpctLine* line = nullptr;
    if (smb4_202ManagePhoneResearch(number, &position, &line) != kSmbFound) return 0;
    uint8_t matched[kSmbSlots];
    memcpy(matched, v_smb_SlotMatch, sizeof matched);
    SmartRecord record;
    if (ReadRecord(*line, &record)) {
      for (size_t j = 0; j < kSmbSlots; ++j) {
        if (!matched[j]) continue;
        const char* text = reinterpret_cast<const char*>(record.b + kSmbSlotSize * j + kSmbSlotText);
        // The text must be identical: the same number written with and without an international
        // prefix does not match.
        if (strncmp(text, number, kSmbSlotTextSize) != 0) continue;
        memcpy(name, record.b + kSmbName + 2, 2 * kSmbTextChars + 2);
        *length = record.b[kSmbName + 1];
        return 1;
      }
    }
    // Moves past the rejected candidate, which the next search would otherwise return again
    // without end. An unreadable file is passed over in the same way.
    ++position;
  }
}
