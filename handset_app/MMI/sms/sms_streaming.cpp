/*
 * Keeps a RAM copy of the settings block and edits it in place for the SMS screens. Access goes
 * through Block(), which loads the copy on first use; the saving functions change the copy and
 * then hand the whole block to Save(). Two separate indexes steer the work: the edited profile,
 * which the field functions use, and the profile in use, which the switching functions move and
 * the details text shows. Each profile also has an active byte in the block, from which the
 * profile in use can be found again.
 */
#include "handset_app/MMI/sms/sms_streaming.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/eep/hfd/hfd_store.h"

namespace sms {

namespace {

constexpr size_t kBlockSize = 832;
// The five flags take bytes 824 to 828, inside the 832-byte block.
constexpr size_t kSelectionAt = 824, kSelections = 5;
constexpr size_t kStoredNumberAt = kSmsStreamingActiveAt + 1;

// Offsets count from the start of a profile. Entry 3 has a dummy offset, because FieldAt sends
// field 3 to the block-level text; only its size is used.
struct Field {
  size_t at, size;
};
// Fields 0..5 of a profile (3, the shared text, is the block's).
constexpr Field kFields[6] = {{kSmsStreamingNameAt, kSmsStreamingNameSize},
                              {kSmsStreamingServerAt, kSmsStreamingServerSize},
                              {kSmsStreamingPortAt, kSmsStreamingPortSize},
                              {0, kSmsStreamingSharedSize},
                              {kSmsStreamingUserAt, kSmsStreamingUserSize},
                              {kSmsStreamingPasswordAt, kSmsStreamingPasswordSize}};

uint8_t g_block[kBlockSize];
bool g_loaded = false;
uint8_t g_in_use = 0, g_edited = 0, g_switch_result = 0;
char g_names[kSmsStreamingProfiles][kSmsStreamingNameSize + 1];

uint8_t* Block() {
  if (!g_loaded) StreamingReload();
  return g_block;
}
// An index out of range falls back to profile 0, so the result stays inside the block.
uint8_t* Profile(uint8_t n) { return Block() + (n < kSmsStreamingProfiles ? n : 0) * kSmsStreamingProfileSize; }
uint8_t* FieldAt(uint8_t profile, uint8_t field) {
  if (field == 3) return Block() + kSmsStreamingSharedAt;
  return Profile(profile) + kFields[field].at;
}
void Save() { hfd2_31SaveBlockNameInRamImage(kSmsStreamingBlock, Block()); }

// A text field copied out, NUL-terminated within its bytes.
void Text(const uint8_t* field, size_t size, char* out, size_t out_size) {
  // A field filled to its full size has no terminator, so the length is bounded by the field and
  // not by a NUL.
  const size_t n = strnlen(reinterpret_cast<const char*>(field), size);
  std::snprintf(out, out_size, "%.*s", static_cast<int>(n), reinterpret_cast<const char*>(field));
}
bool HasServer(uint8_t profile) { return Profile(profile)[kSmsStreamingServerAt] != '\0'; }
// Clears the flag of the other profiles too. It changes only the copy; the caller decides whether
// to save.
void MakeActive(uint8_t profile) {
  for (uint8_t i = 0; i < kSmsStreamingProfiles; ++i) Profile(i)[kSmsStreamingActiveAt] = i == profile ? 1 : 0;
}

}  // namespace

// Works on g_block directly: Block() would call back into this function while g_loaded is still
// false. When the read gives null, the copy stays all zero.
void StreamingReload() {
  std::memset(g_block, 0, sizeof g_block);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSmsStreamingBlock);
  if (b != nullptr) std::memcpy(g_block, b, sizeof g_block);
  // A fresh block is all 0xFF: its texts are empty.
  for (uint8_t p = 0; p < kSmsStreamingProfiles; ++p) {
    for (uint8_t f = 0; f < 6; ++f) {
      if (f == 3) continue;
      uint8_t* at = g_block + p * kSmsStreamingProfileSize + kFields[f].at;
      // Only the first byte is tested, then the whole field is cleared. The active and selection
      // bytes need no such step, since just the value 1 counts as set there.
      if (at[0] == 0xFF) std::memset(at, 0, kFields[f].size);
    }
  }
  if (g_block[kSmsStreamingSharedAt] == 0xFF) std::memset(g_block + kSmsStreamingSharedAt, 0, kSmsStreamingSharedSize);
  g_loaded = true;
}

uint8_t StreamingInUse() { return g_in_use; }
void StreamingSetEdited(uint8_t profile) { g_edited = profile < kSmsStreamingProfiles ? profile : 0; }

void StreamingField(uint8_t field, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (field == 6) {
    // The number is held high byte first: bytes 0, 0, 1, 2 read as 258.
    const uint8_t* n = Block() + kSmsStreamingNumberAt;
    std::snprintf(out, size, "%lu", static_cast<unsigned long>(uint32_t{n[0]} << 24 | n[1] << 16 | n[2] << 8 | n[3]));
    return;
  }
  if (field > 5 || field == 5) return;  // the password stays in the block
  Text(FieldAt(g_edited, field), kFields[field].size, out, size);
}

void StreamingSetField(uint8_t field, const char* text) {
  if (text == nullptr || text[0] == '\0' || field > 6) return;
  if (field == 6) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    // Text without leading digits leaves the stored number alone, and nothing is saved.
    if (end == text || v > 0xFFFFFFFFul) return;
    uint8_t* n = Block() + kSmsStreamingNumberAt;
    n[0] = static_cast<uint8_t>(v >> 24), n[1] = static_cast<uint8_t>(v >> 16);
    n[2] = static_cast<uint8_t>(v >> 8), n[3] = static_cast<uint8_t>(v);
  } else {
    // The port keeps its terminator; the other fields are filled whole.
    const size_t room = field == 2 ? kFields[field].size - 1 : kFields[field].size;
    uint8_t* at = FieldAt(g_edited, field);
    // Clearing first keeps the tail of a longer old text from showing behind a shorter new one.
    std::memset(at, 0, kFields[field].size);
    std::memcpy(at, text, strnlen(text, room));
  }
  Save();
}

void StreamingSetSelection(uint16_t mode) {
  // Modes 1 to 5 set one flag and leave the others: mode 3 sets s[2]. An unknown mode returns
  // before the save.
  uint8_t* s = Block() + kSelectionAt;
  if (mode == 0) std::memset(s, 1, kSelections);
  else if (mode <= kSelections) s[mode - 1] = 1;
  else if (mode == 6) std::memset(s, 0, kSelections);
  else return;
  Save();
}

uint8_t StreamingSelectionMask() {
  const uint8_t* s = Block() + kSelectionAt;
  uint8_t mask = 0, set = 0;
  for (uint8_t i = 0; i < kSelections; ++i) {
    if (s[i] == 1) {
      // Flags 1 and 3 give bits 1 and 3, so 0x0A. All five would give 0x3E, which the return
      // replaces with 0x3F.
      mask = static_cast<uint8_t>(mask | 1u << (i + 1));
      ++set;
    }
  }
  return set == kSelections ? 0x3F : mask;
}

void StreamingSwitch(uint8_t how) {
  switch (how) {
    case 0: {
      const uint8_t n = Profile(0)[kStoredNumberAt];
      // A stored number that names no profile, such as 0xFF, selects profile 0.
      g_in_use = n < kSmsStreamingProfiles ? n : 0;
      MakeActive(0);
      Save();
      return;
    }
    case 1:
    case 2: {
      g_switch_result = 0;
      uint8_t p = g_in_use;
      // Visits the other profiles once, wrapping at the ends, and never the current one: from
      // profile 0, way 1 tries 4, 3, 2, 1. If none has a server, the result stays 0 and the
      // profile in use is kept.
      for (uint8_t step = 0; step < kSmsStreamingProfiles - 1; ++step) {
        p = how == 1 ? static_cast<uint8_t>(p == 0 ? kSmsStreamingProfiles - 1 : p - 1)
                     : static_cast<uint8_t>(p + 1u >= kSmsStreamingProfiles ? 0 : p + 1);
        if (HasServer(p)) {
          g_in_use = p;
          MakeActive(p);
          g_switch_result = 1;
          break;
        }
      }
      // After way 2 the new active flag lives only in the copy, until a later Save() writes the
      // whole block or a reload drops it.
      if (how == 1 && g_switch_result != 0) Save();
      return;
    }
    case 3:
      for (uint8_t i = 0; i < kSmsStreamingProfiles; ++i) {
        if (Profile(i)[kSmsStreamingActiveAt] == 1) {
          g_in_use = i;
          return;
        }
      }
      return;
    default: return;
  }
}

uint8_t StreamingSwitchResult() { return g_switch_result; }

// Moves only the index; the active flags are not touched. With no server in any profile the index
// is kept.
void StreamingUseFirstWithServer() {
  for (uint8_t i = 0; i < kSmsStreamingProfiles; ++i) {
    if (HasServer(i)) {
      g_in_use = i;
      return;
    }
  }
}

bool StreamingTakeActive() {
  for (uint8_t i = 0; i < kSmsStreamingProfiles; ++i) {
    if (Profile(i)[kSmsStreamingActiveAt] == 1) {
      g_in_use = i;
      // Clears the flag of any later profile that was also marked active.
      MakeActive(i);
      Save();
      return true;
    }
  }
  return false;
}

bool StreamingInUseHasNoServer() { return !HasServer(g_in_use); }

// The text lives in a static buffer per profile, so names of different profiles can be held
// together; a new call for the same profile rewrites its buffer.
const char* StreamingName(uint8_t profile) {
  if (profile >= kSmsStreamingProfiles) return "";
  Text(Profile(profile) + kSmsStreamingNameAt, kSmsStreamingNameSize, g_names[profile], sizeof g_names[profile]);
  return g_names[profile];
}

void StreamingDetails(char* out, size_t size) {
  char server[kSmsStreamingServerSize + 1], port[kSmsStreamingPortSize + 1], user[kSmsStreamingUserSize + 1];
  const uint8_t* p = Profile(g_in_use);
  Text(p + kSmsStreamingServerAt, kSmsStreamingServerSize, server, sizeof server);
  Text(p + kSmsStreamingPortAt, kSmsStreamingPortSize, port, sizeof port);
  Text(p + kSmsStreamingUserAt, kSmsStreamingUserSize, user, sizeof user);
  char stars[kSmsStreamingPasswordSize + 1] = {};
  // One asterisk per password character; the zeroed extra byte ends the string even for a
  // full-length password.
  std::memset(stars, '*', strnlen(reinterpret_cast<const char*>(p + kSmsStreamingPasswordAt), kSmsStreamingPasswordSize));
  std::snprintf(out, size, "- Profile name :\n%s\n- Server IP :\n%s\n- Server port :\n%s\n- User ID :\n%s\n- User PW :\n%s",
                StreamingName(g_in_use), server, port, user, stars);
}

}  // namespace sms
