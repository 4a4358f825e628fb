// SPP's SIM-file services: the customer service profile, the language
// preference list, the price per unit and the operator setup file.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvpap/spp_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/layouts/ui_language.h"
#include "handset_app/trace/trace.h"

using namespace spp;

namespace {

// Files, by the access supervisor's index.
constexpr uint8_t kFilePuct = kSimEfPuct;
constexpr uint8_t kFileSetup = kSimEf6000;
constexpr uint8_t kFileCsp = kSimEfCsp;
constexpr uint8_t kFileLp = kSimEfLp;
// This flag and the next are ORed over the one-byte file index in Status(), so they have to stay
// clear of the low byte.
constexpr uint16_t kUpdateAccess = 0x8000;
constexpr uint16_t kSkipMemoryManager = 0x4000;
constexpr uint8_t kNotAccessible = 16;
// Stands in for an access status when a language in a save request is not supported; SPP reports
// it as the second byte of the error pair.
constexpr uint8_t kLanguageRefused = 30;
constexpr uint8_t kSapPid = PID_SAP;

constexpr uint16_t kSetupBlock = 0x0F00;
// Counts the whole block including its 8-byte section header, so at most 3000 - 8 = 2992 bytes
// read from the SIM fit behind the header.
constexpr uint16_t kSetupSize = 3000;
constexpr size_t kSectionHeaderSize = 8;
constexpr uint16_t kLineBlock = eep::block::HEE_SETTINGS_BITFIELD;
constexpr uint16_t kMaskBlock = 0x0700;
constexpr size_t kUiBlockSize = 12;
constexpr uint16_t kFallbackBlock = eep::block::HEE_SETTINGS_DEFAULTLANGUAGE;

constexpr uint16_t kCspCnfSize = 32;
// Holds the code count at byte 12, up to 28 codes at 16..43, the language mask at 44..47 and one
// flag at 48. Raising kLanguageCount would push the codes into the mask.
constexpr uint16_t kLanguageCnfSize = 52;
constexpr uint16_t kPuctCnfSize = 28;
constexpr uint8_t kSpvAlternateLine = 0x40;
constexpr uint8_t kSpvNewSim = 0x20;

// The position of a code, not its value, picks its bit in the language mask: entry i belongs to
// bit 31 - i. Code 20 stands at index 15, so it is governed by bit 16. Reordering entries changes
// which languages count as supported.
constexpr uint8_t kLanguageTable[kLanguageCount] = {0,  1,  2,  3,   4,   5,   6,   7,   8,  9,
                                                     10, 11, 12, 13,  14,  20,  21,  22,  23, 242,
                                                     240, 241, 243, 24, 33, 246, 25, 32};
// The index of a group here is its place in the profile answer, at byte 16 + index: 0xC0 has index
// 9 and goes to byte 25.
constexpr uint8_t kCspGroups[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xC0, 0xD5};

// The handset's setup buffer, written to the SIM by the setup update.
uint8_t g_setup[kSetupSize];

// Only the low four bits decide; the upper four are ignored, so 0x12 passes just as 0x02 does.
bool Allowed(uint8_t status) { return (status & 0x0F) == 2; }
// The access supervisor's requests give 1 when they were sent.
bool Sent(uint8_t result) { return result != 0; }

uint8_t Status(uint8_t file, uint16_t flags = 0) {
  return acc3_6TestAllAccessFiles(static_cast<uint16_t>(file | flags));
}

// The data of a binary read answer that both its length field and its
// block hold.
struct ReadData {
  const uint8_t* data = nullptr;
  size_t length = 0;
};
// Gives null data with length 0 when the answer does not reach its data field, so callers can loop
// on the length alone. Otherwise the smaller of the two lengths counts: a length field of 30 with
// 20 bytes held gives 20.
ReadData DataOf(const RtkReceived* r) {
  size_t held = 0;
  const uint8_t* p = Bytes(r, &held);
  constexpr size_t kData = offsetof(MobiSapBinaryReadCnf, data);
  // Has to come before the subtraction below, which would wrap to a huge size for a short block.
  if (p == nullptr || held < kData) return {};
  const auto* cnf = reinterpret_cast<const MobiSapBinaryReadCnf*>(p);
  const size_t room = held - kData;
  return {cnf->data, cnf->length < room ? cnf->length : room};
}

// Answers whoever was last stored in g.init_origin, so a handler has to store the request's origin
// before it can fail. When no block can be built, no answer goes out.
void SendPair(RtkMessageId id, uint8_t a, uint8_t b) {
  void* m = upv0_2BuildSpvMessage(2, a, b);
  if (m != nullptr) SendToOrigin(g.init_origin, id, m);
}

// {SIM error byte, cause} after telling ACC of the error.
void SendSimError(RtkMessageId id, const RtkReceived* r) {
  // The cause returned here becomes the second byte of the answer, so the report to the access
  // supervisor has to come first. The SIM's own error byte is byte 9 of the message, or 0 if not
  // held.
  const uint8_t cause = acc2_101ForwSimError(kSppPid, r->message, 0xFF);
  SendPair(id, ByteAt(r, 9), cause);
}

// The result can be null, which callers test. To change a block they copy it, edit the copy and
// hand that to the save function instead of writing through this pointer.
uint8_t* Block(uint16_t name) { return hfd2_30ReadBlockNameInRamImage(name); }

// Bits of the first byte of the supervisors' shared flags word.
constexpr uint32_t kNewSimBit = static_cast<uint32_t>(kSpvNewSim) << 24;
constexpr uint32_t kAlternateLineBit = static_cast<uint32_t>(kSpvAlternateLine) << 24;

bool NewSim() { return (v_acc_SpvFlags & kNewSimBit) != 0; }
// Sets the process's own copy and the shared bit together; the profile step below decides the line
// selection from the own copy.
void SetAlternateLine(bool on) {
  g.alternate_line = on ? 1 : 0;
  if (on) {
    v_acc_SpvFlags.fetch_or(kAlternateLineBit);
  } else {
    v_acc_SpvFlags.fetch_and(~kAlternateLineBit);
  }
}

// The line-selection field: bits 2..4 of byte 2 of block 0x0F06.
uint8_t LineSelection() {
  const uint8_t* b = Block(kLineBlock);
  // A byte of 0x14 gives 5. A missing block reads as 0, the same as a stored selection of 0.
  return b == nullptr ? 0 : static_cast<uint8_t>((b[2] >> 2) & 7);
}
void SaveLineSelection(uint8_t value) {
  const uint8_t* b = Block(kLineBlock);
  if (b == nullptr) return;
  uint8_t copy[4];
  // The same four bytes carry other settings, so they are all copied and just the field is
  // replaced.
  std::memcpy(copy, b, sizeof copy);
  // Clears bits 2..4, then puts in the low three bits of the value: 0xFF with value 1 becomes 0xE3
  // | 0x04 = 0xE7.
  copy[2] = static_cast<uint8_t>((copy[2] & ~(7 << 2)) | (value & 7) << 2);
  hfd2_31SaveBlockNameInRamImage(kLineBlock, copy);
}

// ---- Customer service profile --------------------------------------------

const RtkTransition* EndCspStepWithoutFile() {
  SetAlternateLine(false);
  // A new card without a readable profile must not inherit the line chosen with the previous card.
  // With a known card the stored choice stays.
  if (NewSim()) SaveLineSelection(0);
  spp1_20SendInitCnf(kSppStepCsp);
  return nullptr;
}

}  // namespace

const RtkTransition* spp3_3CspStartInitReq(RtkReceived* r) {
  // The SIM answers later in a separate message, so the requester is noted now for the reply at
  // the end of the step.
  upv0_30StoreRcvMsg(r, &g.init_origin);
  // Byte 13 equal to 0xFF sets the answer flag and anything else clears it. A request too short to
  // hold the byte reads as 0 and clears it too.
  g.init_flags = ByteAt(r, 13) == 0xFF ? (g.init_flags | kAnswerFlagBit) : (g.init_flags & ~kAnswerFlagBit);
  if (Sent(acc3_11SimBinaryReadReq(kSppPid, kFileCsp))) return s_spp_CspInitRead;
  // With no read under way there will be no SIM answer to end the step, so it is ended here at
  // once.
  EndCspStepWithoutFile();
  return nullptr;
}

const RtkTransition* spp3_4CspInitSimBinaryReadCnf(RtkReceived* r) {
  // Switched off first, so a profile that lacks group 0x06, or an empty answer, leaves the service
  // off.
  SetAlternateLine(false);
  const ReadData d = DataOf(r);
  // The file is a list of group and service byte pairs. An odd last byte has no partner and is
  // dropped: 17 bytes give 8 pairs.
  const size_t pairs = (d.length & 0xFF) / 2;
  // A group byte of 0xFF marks the unused tail and ends the scan.
  for (size_t i = 0; i < pairs && d.data[2 * i] != 0xFF; ++i) {
    // Just the top bit of group 0x06 counts: the pair 06 80 switches the alternate line on, 06 7F
    // switches it off. If the group occurs twice, the later pair wins.
    if (d.data[2 * i] == 0x06) SetAlternateLine((d.data[2 * i + 1] & 0x80) != 0);
  }
  // A new card sets the selection outright, to 1 with the service and 0 without. For a known card
  // only a selection of 0 is raised to 1 when the service is on; another stored value, such as 2,
  // is kept.
  if (NewSim()) {
    SaveLineSelection(g.alternate_line != 0 ? 1 : 0);
  } else if (g.alternate_line != 0 && LineSelection() == 0) {
    SaveLineSelection(1);
  }
  // Ends the step after the flag and the selection are settled, so whatever runs next finds both
  // up to date.
  spp1_20SendInitCnf(kSppStepCsp);
  return nullptr;
}

const RtkTransition* spp3_5CspInitSimErrorInd(RtkReceived* r) {
  // Unlike the case where the read could not be sent, a SIM error leaves the stored line selection
  // alone, even for a new card.
  SetAlternateLine(false);
  spp1_SendInitErr(kSppStepCsp, r);
  return nullptr;
}

const RtkTransition* spp3_0ReadCspReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.init_origin);
  if (Sent(acc3_11SimBinaryReadReq(kSppPid, kFileCsp))) return s_spp_CspRead;
  // The error pair carries the fixed code 16 and the current access status of the file, since
  // there is no SIM error to report.
  SendPair(APPI_PAP_READ_CSP_ERR, kNotAccessible, Status(kFileCsp));
  return nullptr;
}

// spp3_100SendCspCnf.
const RtkTransition* spp3_2CspSimBinaryReadCnf(RtkReceived* r) {
  const ReadData d = DataOf(r);
  RtkMessage* m = NewBlock(kCspCnfSize);
  if (m == nullptr) return nullptr;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  const size_t pairs = d.length / 2;
  // This counts the pairs the answer held, including those after an 0xFF group and those of groups
  // the table lacks: 22 bytes give 11.
  p[12] = static_cast<uint8_t>(pairs);
  for (size_t i = 0; i < pairs && d.data[2 * i] != 0xFF; ++i) {
    // Pairs are placed by group, not by file order. A group missing from the table is skipped, and
    // a slot the card does not mention keeps the 0 of the zeroed block.
    for (size_t slot = 0; slot < sizeof kCspGroups; ++slot) {
      if (kCspGroups[slot] == d.data[2 * i]) p[16 + slot] = d.data[2 * i + 1];
    }
  }
  SendToOrigin(g.init_origin, APPI_PAP_READ_CSP_CNF, m);
  return nullptr;
}

const RtkTransition* spp3_1CspSimErrorInd(RtkReceived* r) {
  SendSimError(APPI_PAP_READ_CSP_ERR, r);
  return nullptr;
}

// ---- Language preference ------------------------------------------------------

namespace {

// spp_LanguageSupported.
uint8_t LanguageSupported(uint8_t code) {
  for (size_t i = 0; i < kLanguageCount; ++i) {
    // Returns the code itself when its mask bit is set, otherwise 255. 255 is not in the table, so
    // it cannot be mistaken for a supported code. Code 32, at index 27, is tested with bit 4.
    if (kLanguageTable[i] == code) return (g.language_mask >> (31 - i) & 1) != 0 ? code : 255;
  }
  return 255;
}

uint8_t LineBit6() {
  const uint8_t* b = Block(kLineBlock);
  // This bit shares its byte with the line selection, but lies outside bits 2..4, so
  // SaveLineSelection leaves it as it was.
  return b != nullptr && (b[2] & 0x40) != 0 ? 1 : 0;
}

void PutMaskAndBit(uint8_t* p) {
  // The mask goes out in memory order, without conversion to a fixed byte order. The block has to
  // reach at least byte 48.
  std::memcpy(p + 44, &g.language_mask, sizeof g.language_mask);
  p[48] = LineBit6();
}

// spp_SendLanguageCnf.
void SendLanguageCnf(const uint8_t* codes, size_t count) {
  RtkMessage* m = NewBlock(kLanguageCnfSize);
  if (m == nullptr) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  // Unsupported codes are dropped and the rest close up in their order; duplicates stay. From {20,
  // 99, 1}, with 20 and 1 supported, the answer gets {20, 1} and a count of 2.
  size_t kept = 0;
  for (size_t i = 0; i < count && kept < kLanguageCount; ++i) {
    if (LanguageSupported(codes[i]) != 255) p[16 + kept++] = codes[i];
  }
  // The answer carries at least one language. The stored default is used if supported, otherwise
  // code 1, which is also saved as the new default so that the next fallback finds it.
  if (kept == 0) {
    const uint8_t* fallback = Block(kFallbackBlock);
    uint8_t code = fallback != nullptr ? fallback[0] : 1;
    if (LanguageSupported(code) == 255) {
      code = 1;
      hfd2_31SaveBlockNameInRamImage(kFallbackBlock, &code);
    }
    // Code 1 is the last resort and goes out without a test against the mask.
    p[16] = code;
    kept = 1;
  }
  p[12] = static_cast<uint8_t>(kept);
  PutMaskAndBit(p);
  SendToApp(g.init_origin.sender_pid, 0, APPI_PAP_READ_LANGUAGE_CNF, m);
}

// Settings item 13, the UI language index, back to 0 and saved.
void ResetLanguageSettings() {
  const uint8_t* b = Block(kLkLanguageBlock);
  if (b == nullptr) return;
  // The whole 12-byte block is handed back on saving, so the other settings in it are copied along
  // with the language byte.
  uint8_t copy[kUiBlockSize];
  std::memcpy(copy, b, sizeof copy);
  copy[kLkLanguageByte] = 0;
  hfd2_31SaveBlockNameInRamImage(kLkLanguageBlock, copy);
}

}  // namespace

// spp_MoveLanguageToSlot.
void spp_MoveLanguageToSlot(uint8_t* list, size_t n, uint8_t c, size_t s) {
  // Also covers an empty list, for which n - 1 below would wrap.
  if (s >= n) return;
  // If the code is not in the list, the last entry counts as its old place, so inserting it drops
  // that entry. {1, 2, 3, 4} with code 9 for slot 0 becomes {9, 1, 2, 3}.
  size_t p = n - 1;
  // Searches from the end, so of several equal entries the last one is moved.
  for (size_t i = n; i-- > 0;) {
    if (list[i] == c) {
      p = i;
      break;
    }
  }
  if (p < s) {
    // The entry stands ahead of the slot: those between move down one place and it lands just
    // before slot s, leaving entries from s on untouched. {1, 2, 3, 4} with code 1 for slot 2
    // becomes {2, 1, 3, 4}.
    std::memmove(list + p, list + p + 1, s - 1 - p);
    list[s - 1] = c;
  } else {
    // The entries from the slot up to the old place move back by one. {1, 2, 3, 4} with code 3 for
    // slot 0 becomes {3, 1, 2, 4}. If the code is already in the slot, nothing moves.
    std::memmove(list + s + 1, list + s, p - s);
    list[s] = c;
  }
}

const RtkTransition* spp_LpStartInitReq(RtkReceived* r) {
  // LanguageSupported depends on this mask, taken from bytes 8..11 of the block. Without the block
  // the earlier mask stays, and at its initial 0 no code counts as supported.
  if (const uint8_t* setup = Block(kMaskBlock)) std::memcpy(&g.language_mask, setup + 8, sizeof g.language_mask);
  upv0_30StoreRcvMsg(r, &g.init_origin);
  g.init_flags = ByteAt(r, 13) == 0xFF ? (g.init_flags | kAnswerFlagBit) : (g.init_flags & ~kAnswerFlagBit);
  if (const uint8_t* ui = Block(kLkLanguageBlock)) g.ui_language = ui[kLkLanguageByte];
  if (g.ui_language >= kLkLanguageCount) ResetLanguageSettings();
  // This read goes to SAP directly and not through the access supervisor's read service, so the
  // access test has to be made here. The command is sent only after the test has passed.
  if (Allowed(Status(kFileLp, kSkipMemoryManager)) &&
      upv1_5SendBasicCommand(kSppPid, kSapPid, MOBI_SAP_BINARY_READ_REQ, kFileLp) == RtkOk) {
    return s_spp_LanguageInitRead;
  }
  // Reached when the file is not accessible or the command failed: the step still ends, just
  // without a SIM read.
  spp1_20SendInitCnf(kSppStepLanguage);
  return nullptr;
}

const RtkTransition* spp_LpInitReadCnf(RtkReceived*) {
  // Read afresh, because the start request may have reset the stored byte to 0 after taking its
  // copy.
  if (const uint8_t* ui = Block(kLkLanguageBlock)) g.ui_language = ui[kLkLanguageByte];
  spp1_20SendInitCnf(kSppStepLanguage);
  return nullptr;
}

const RtkTransition* spp_LpInitReadErr(RtkReceived* r) {
  spp1_SendInitErr(kSppStepLanguage, r);
  return nullptr;
}

const RtkTransition* spp_ReadLanguageReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.init_origin);
  if (Sent(acc3_11SimBinaryReadReq(kSppPid, kFileLp))) return s_spp_LanguageRead;
  // An unreadable file is no error for the requester: it gets a normal confirmation built from a
  // list holding code 1, or the stored default if the mask excludes 1.
  const uint8_t one = 1;
  SendLanguageCnf(&one, 1);
  return nullptr;
}

const RtkTransition* spp_ReadLanguageSimCnf(RtkReceived* r) {
  const ReadData d = DataOf(r);
  // Keeps the card's bytes as read, before unsupported codes are filtered out for the answer. An
  // empty answer empties the list.
  g.last_language_list.assign(d.data, d.data + d.length);
  SendLanguageCnf(d.data, d.length);
  return nullptr;
}

// A reference to the live list, which the next language read replaces; a caller that needs it
// longer has to copy it.
const std::vector<uint8_t>& spp_LastLanguageList() { return g.last_language_list; }

const RtkTransition* spp_SaveLanguageReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.init_origin);
  size_t count = ByteAt(r, 12);
  // Limits the count to the size of codes and of g.save_codes, as the request can state up to 255.
  if (count > kLanguageCount) count = kLanguageCount;
  uint8_t codes[kLanguageCount];
  // Bytes the request does not hold become 0xFF. That is no table entry, so a count larger than
  // the codes sent leads to a refusal.
  for (size_t i = 0; i < kLanguageCount; ++i) codes[i] = ByteAt(r, 16 + i, 0xFF);
  // spp_CheckSaveLanguages.
  uint8_t check = Status(kFileLp, kUpdateAccess);
  for (size_t i = 0; i < count; ++i) {
    // One unsupported code refuses the whole request and replaces the access status already in
    // check.
    if (LanguageSupported(codes[i]) == 255) check = kLanguageRefused;
  }
  // The confirmation is built now, while the request is at hand. It waits in g.save_answer until
  // the SIM has confirmed the update.
  RtkMessage* answer = NewBlock(kLanguageCnfSize);
  if (answer != nullptr) {
    uint8_t* p = reinterpret_cast<uint8_t*>(answer);
    p[12] = static_cast<uint8_t>(count);
    std::memcpy(p + 16, codes, kLanguageCount);
    PutMaskAndBit(p);
  }
  if (check != kLanguageRefused && Sent(acc3_11SimBinaryReadReq(kSppPid, kFileLp))) {
    // Should an earlier save never have been answered, its block is given back before the pointer
    // is replaced; otherwise it would be lost.
    if (g.save_answer != nullptr) RtkReleaseMemory(g.save_answer);
    g.save_answer = answer;
    g.save_count = static_cast<uint8_t>(count);
    std::memcpy(g.save_codes, codes, kLanguageCount);
    return s_spp_LanguageSave;
  }
  // Nobody took over the prepared confirmation on this path, so it is released here.
  if (answer != nullptr) RtkReleaseMemory(answer);
  SendPair(APPI_PAP_SAVE_LANGUAGE_ERR, kNotAccessible, check);
  return nullptr;
}

const RtkTransition* spp_SaveLanguageSimReadCnf(RtkReceived* r) {
  const ReadData d = DataOf(r);
  uint8_t list[kSapDataMax];
  const size_t n = d.length < sizeof list ? d.length : sizeof list;
  std::memcpy(list, d.data, n);
  // Slots are filled from the front, so the requested languages lead and the card's others follow.
  // {1, 2, 3, 4} with {3, 4} saved becomes {3, 1, 2, 4}, then {3, 4, 1, 2}. Codes beyond the
  // file's length are left out.
  for (size_t i = 0; i < g.save_count; ++i) spp_MoveLanguageToSlot(list, n, g.save_codes[i], i);
  // Writes back as many bytes as were read, so the list keeps its length on the card.
  acc3_12SimBinaryUpdReq(kSppPid, kFileLp, static_cast<uint16_t>(n), list, static_cast<uint16_t>(n));
  return nullptr;
}

const RtkTransition* spp_SaveLanguageSimUpdateCnf(RtkReceived*) {
  RtkMessage* m = g.save_answer;
  // Cleared when the block is handed over, so that a later error or save does not release a block
  // that has been sent.
  g.save_answer = nullptr;
  if (m != nullptr) SendToApp(g.init_origin.sender_pid, 0, APPI_PAP_SAVE_LANGUAGE_CNF, m);
  return nullptr;
}

const RtkTransition* spp_SaveLanguageSimErr(RtkReceived* r) {
  SendSimError(APPI_PAP_SAVE_LANGUAGE_ERR, r);
  // The confirmation prepared for this save will not be sent, so its block is freed and the
  // pointer cleared.
  if (g.save_answer != nullptr) RtkReleaseMemory(g.save_answer);
  g.save_answer = nullptr;
  return nullptr;
}

// ---- Price per unit -----------------------------------------------------------

double spp_PuctToDouble(const uint8_t coding[2]) {
  // The 12-bit value has its upper eight bits in the first byte and its lower four in the second.
  // There bit 4 is the exponent's sign and bits 5..7 its size. 5D 9C gives 1500 with exponent -4,
  // so 0.15; the erased FF FF gives 4095 with exponent -7.
  const unsigned eppu = static_cast<unsigned>(coding[0]) << 4 | (coding[1] & 0x0F);
  int ex = coding[1] >> 5;
  if ((coding[1] & 0x10) != 0) ex = -ex;
  const double price = eppu * std::pow(10.0, ex);
  upv2_0SpvTrace("\t  Conversion : PUCT %X %X to float %.7f", coding[0], coding[1], price);
  return price;
}

// spp7_105floattoGSM: EPPU in 409.5 .. 4095 where the range allows.
void spp7_105floattoGSM(double price, uint8_t coding[2]) {
  if (price > 4095.0 * 1e7) {
    // FF EF is the largest codable price, 4095 with exponent +7; anything above is cut to it.
    coding[0] = 0xFF;
    coding[1] = 0xEF;
  } else if (price < 1e-7) {
    // 00 F1 is the smallest codable price, 1 with exponent -7. Zero and negative prices end up
    // here as well.
    coding[0] = 0x00;
    coding[1] = 0xF1;
  } else {
    int ex = 0;
    double v = price;
    // The exponent has three bits, hence the limit of 7 in both loops. 50000 is divided twice to
    // 500 with exponent 2 and coded as 1F 44.
    while (v > 4095.0 && ex < 7) {
      v /= 10.0;
      ++ex;
    }
    // Scaling small prices up keeps as many digits as the 12 bits allow: 0.15 becomes 1500 with
    // exponent -4, coded as 5D 9C. Very small prices stop at exponent -7 with fewer digits.
    while (v < 409.5 && ex > -7) {
      v *= 10.0;
      --ex;
    }
    unsigned eppu = static_cast<unsigned>(std::lround(v));
    // Guards the 12-bit field: a larger value would spill out of the first byte when shifted.
    if (eppu > 4095) eppu = 4095;
    const unsigned magnitude = static_cast<unsigned>(ex < 0 ? -ex : ex);
    coding[0] = static_cast<uint8_t>(eppu >> 4);
    coding[1] = static_cast<uint8_t>((eppu & 0x0F) | (ex < 0 ? 0x10 : 0) | magnitude << 5);
  }
  upv2_0SpvTrace("\t  Conversion : float %f to PUCT %X %X", price, coding[0], coding[1]);
}

namespace {

// spp7_106SendPuctCnfMessage from the file's five bytes.
void SendPuctCnf(RtkMessageId id, const uint8_t five[5]) {
  RtkMessage* m = NewBlock(kPuctCnfSize);
  if (m == nullptr) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  uint8_t pcc[4] = {};
  upv_Gsm8BitToPcc(five, 3, pcc, sizeof pcc);
  // Just three of the four converted bytes are currency; the answer's byte 15 stays 0.
  std::memcpy(p + 12, pcc, 3);
  p[16] = five[3];
  p[17] = five[4];
  const double price = spp_PuctToDouble(five + 3);
  uint64_t bits = 0;
  std::memcpy(&bits, &price, sizeof bits);
  // Sends the double's bits with the most significant byte first, whatever the processor's own
  // order: for 1.0, byte 20 is 0x3F and byte 21 is 0xF0.
  for (int i = 0; i < 8; ++i) p[20 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  SendToOrigin(g.init_origin, id, m);
}

}  // namespace

const RtkTransition* spp7_0PuctSettingsReadReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.init_origin);
  if (Sent(acc3_11SimBinaryReadReq(kSppPid, kFilePuct))) return s_spp_PriceRead;
  SendPair(APPI_PAP_READ_PUCT_ERR, kNotAccessible, Status(kFilePuct));
  return nullptr;
}

const RtkTransition* spp7_1ReadPuctSimBinaryReadCnf(RtkReceived* r) {
  const ReadData d = DataOf(r);
  // Bytes a short answer does not supply stay 0xFF, so the conversion below works on defined
  // values.
  uint8_t five[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(five, d.data, d.length < 5 ? d.length : 5);
  SendPuctCnf(APPI_PAP_READ_PUCT_CNF, five);
  return nullptr;
}

const RtkTransition* spp7_3ReadPUCTSimErrorInd(RtkReceived* r) {
  SendSimError(APPI_PAP_READ_PUCT_ERR, r);
  return nullptr;
}

const RtkTransition* spp7_7PUCTSettingsSaveReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.init_origin);
  // spp7_103StorePUCTSIMSetting.
  uint8_t result = Status(kFilePuct);
  // A save needs both rights, because the file is read first and then written back with the
  // changes. The status that failed is the one reported.
  if (Allowed(result)) result = Status(kFilePuct, kUpdateAccess);
  if (Allowed(result)) {
    // A first currency byte of 0xFF, or one missing from the request, means the currency is to
    // stay as it is.
    if (ByteAt(r, 12, 0xFF) != 0xFF) {
      g.price_flags |= kPriceNewCurrency;
      uint8_t pcc[4] = {ByteAt(r, 12), ByteAt(r, 13), ByteAt(r, 14), 0};
      uint8_t gsm[4] = {};
      upv_PccToGsm8Bit(pcc, gsm, sizeof gsm);
      std::memcpy(g.price_pending, gsm, 3);
    }
    // Bytes 20..23 are the first half of the price as SendPuctCnf lays it out. They only tell
    // whether a price is given: all 0xFF means none. The value itself comes already coded in bytes
    // 16 and 17.
    if (ByteAt(r, 20, 0xFF) != 0xFF || ByteAt(r, 21, 0xFF) != 0xFF || ByteAt(r, 22, 0xFF) != 0xFF ||
        ByteAt(r, 23, 0xFF) != 0xFF) {
      g.price_flags |= kPriceNewPrice;
      g.price_pending[3] = ByteAt(r, 16);
      g.price_pending[4] = ByteAt(r, 17);
    }
  }
  if (!Allowed(result) || !Sent(acc3_11SimBinaryReadReq(kSppPid, kFilePuct))) {
    SendPair(APPI_PAP_SAVE_PUCT_ERR, kNotAccessible, result);
    return nullptr;
  }
  return s_spp_PriceSave;
}

const RtkTransition* spp7_8SavePuctSimBinaryReadCnf(RtkReceived* r) {
  const ReadData d = DataOf(r);
  uint8_t five[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(five, d.data, d.length < 5 ? d.length : 5);
  // Only the parts named in the request replace what the card holds: bytes 0..2 for the currency,
  // 3..4 for the price. The other part is written back as read.
  if ((g.price_flags & kPriceNewCurrency) != 0) std::memcpy(five, g.price_pending, 3);
  if ((g.price_flags & kPriceNewPrice) != 0) std::memcpy(five + 3, g.price_pending + 3, 2);
  acc3_12SimBinaryUpdReq(kSppPid, kFilePuct, 5, five, 5);
  // Cleared once the changes are merged, so the next save does not apply them again.
  g.price_flags = 0;
  return nullptr;
}

const RtkTransition* spp7_10PUCTSimBinaryUpdateCnf(RtkReceived*) {
  SendPuctCnf(APPI_PAP_SAVE_PUCT_CNF, g.price_pending);
  return nullptr;
}

const RtkTransition* spp7_11SavePUCTSimErrorInd(RtkReceived* r) {
  SendSimError(APPI_PAP_SAVE_PUCT_ERR, r);
  return nullptr;
}

const RtkTransition* spp7_12PUCTStartInitReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.init_origin);
  // This step reads nothing from the SIM and ends at once. An answer is asked for only when byte
  // 13 of the request is 0xFF.
  acc3_130EndOfSpvInit(kSppPid, &g.init_origin, ByteAt(r, 13) == 0xFF ? 1 : 0, kSppStepPrice);
  SendServicesInd();
  return nullptr;
}

// ---- Setup file -------------------------------------------------------------------

namespace {

// The first byte repeats the operation, 0 for the write and 255 for the read, so the requester can
// tell which one failed.
void SendActivationErr(uint8_t a, uint8_t b, uint8_t c) {
  void* m = upv0_2BuildSpvMessage(3, a, b, c);
  if (m != nullptr) SendToOrigin(g.init_origin, APPI_PAP_ACTIVATION_ERR, m);
}

void SendActivationCnf(uint8_t a) {
  void* m = upv0_2BuildSpvMessage(1, a);
  if (m != nullptr) SendToOrigin(g.init_origin, APPI_PAP_ACTIVATION_CNF, m);
}

}  // namespace

const RtkTransition* spp2_1ActivationReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.init_origin);
  const uint8_t a = ByteAt(r, 12);
  // Operation 0 writes the setup buffer to the card and 255 reads the card. Access is tested
  // before the request is sent; any other value, a refusal or a failed send falls through to the
  // error answer.
  if (a == 0 && Allowed(Status(kFileSetup, kUpdateAccess)) &&
      Sent(acc3_12SimBinaryUpdReq(kSppPid, kFileSetup, kSetupSize, g_setup, 255))) {
    return s_spp_SetupUpdate;
  }
  if (a == 255 && Allowed(Status(kFileSetup)) && Sent(acc3_11SimBinaryReadReq(kSppPid, kFileSetup))) {
    return s_spp_SetupRead;
  }
  SendActivationErr(a, kNotAccessible, Status(kFileSetup));
  return nullptr;
}

// The data read goes into the setup buffer and into block 0x0F00 after its
// section header; the rest of the block keeps its bytes.
const RtkTransition* spp2_2SetupSimBinaryReadCnf(RtkReceived* r) {
  const ReadData d = DataOf(r);
  // One limit serves both copies below: it leaves room for the section header in the block and
  // stays within the setup buffer.
  const size_t n = d.length < kSetupSize - kSectionHeaderSize ? d.length : kSetupSize - kSectionHeaderSize;
  std::memcpy(g_setup, d.data, n);
  if (const uint8_t* block = Block(kSetupBlock)) {
    // Saving takes the complete block, so a full copy is made and only the part behind the header
    // is overwritten.
    std::vector<uint8_t> copy(block, block + kSetupSize);
    std::memcpy(copy.data() + kSectionHeaderSize, d.data, n);
    hfd2_31SaveBlockNameInRamImage(kSetupBlock, copy.data());
  }
  SendActivationCnf(255);
  return nullptr;
}

const RtkTransition* spp2_3SetupSimBinaryUpdateCnf(RtkReceived*) {
  SendActivationCnf(0);
  return nullptr;
}

const RtkTransition* spp2_4ReadSetupSimErrorInd(RtkReceived* r) {
  const uint8_t cause = acc2_101ForwSimError(kSppPid, r->message, 0xFF);
  SendActivationErr(255, ByteAt(r, 9), cause);
  return nullptr;
}

const RtkTransition* spp2_5UpdateSetupSimErrorInd(RtkReceived* r) {
  const uint8_t cause = acc2_101ForwSimError(kSppPid, r->message, 0xFF);
  SendActivationErr(0, ByteAt(r, 9), cause);
  return nullptr;
}
