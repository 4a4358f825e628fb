// The SIM profile process: the start-up comparison of the card with the
// handset, the copies in either direction, the recovery of a profile the
// card holds badly, and the write of each profile the flash writer saved.
#include "handset_app/PROT/spv/spvprofile/spi.h"

#include <array>
#include <cstring>

#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvmsg/spm_codec.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/trace/trace.h"
#include "platform/os/os.h"

namespace {

constexpr uint8_t kFile = kSimEfSms;
constexpr uint8_t kIdentityCount = 1 + kSpiIdentitySize;

struct SpiData {
  // The record last asked for or written. Answers are checked against it, and one with another
  // number makes the handler repeat the request.
  uint16_t record_no = 0;
  uint8_t mode = kSpiUnknownCard;
  UpvOrigin origin{};
  bool step_running = false;  // between the start request and the step's end
  // Read answers that arrive while this is false are ignored, so a late or repeated one cannot
  // advance the sequence.
  bool reading = false;       // a record read is awaited
  uint8_t profile = 0;        // profile written (flash change, recovery)
  uint8_t part = 0;           // its part in the write
};
SpiData g;

uint32_t Be32(const uint8_t* p) {
  // Each byte is widened before its shift; a plain int would overflow for a first byte of 0x80 or
  // more.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24), p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8), p[3] = static_cast<uint8_t>(v);
}

uint8_t* Section() { return hfd2_30ReadBlockNameInRamImage(kSpiSection); }
// Points into the settings image itself, so writing through it changes the image at once; flash
// follows only with a separate save.
uint8_t* Identity() {
  uint8_t* s = Section();
  return s == nullptr ? nullptr : s + kSpiSectionHeaderSize;
}
// Profiles count from 1: profile 1 begins right behind the identity, profile 2 one profile size
// later. Callers have to rule out 0, which would point before the first profile.
uint8_t* Profile(uint8_t p) {
  uint8_t* s = Section();
  return s == nullptr ? nullptr : s + kSpiSectionHeaderSize + kSpiIdentitySize + (p - 1) * kSpiProfileSize;
}
uint16_t ProfileBlock(uint8_t p) { return static_cast<uint16_t>(kSpiFirstProfileBlock + p - 1); }

void Defence(uint8_t severity, uint32_t code) { din3_0GeneralDefense(severity, code); }

void SealProfile(uint8_t* block) {
  // Renews the checksum of each of the three parts; the parts' check words have to be in place
  // already.
  for (size_t k = 0; k < 3; ++k) spi_SealPart(block + kSpiPartOffset[k], kSpiPartSize[k]);
}

// The factory image over the section's blocks (the identity block too
// unless kept), every part sealed, in the settings image.
void ResetSection(bool keep_identity) {
  uint8_t* s = Section();
  if (s == nullptr) return;
  // The factory image is laid out like the section, so one offset serves both sides. It starts
  // behind the section header at the earliest, which therefore keeps its bytes.
  const size_t from = kSpiSectionHeaderSize + (keep_identity ? kSpiIdentitySize : 0);
  std::memcpy(s + from, spi_FactoryImage() + from, kSpiSectionSize - from);
  // Has to follow the copy, because the checksums are computed over the bytes just put in place.
  for (uint8_t p = 1; p <= kSpiProfileCount; ++p) SealProfile(Profile(p));
}

void ResetProfile(uint8_t p) {
  uint8_t* block = Profile(p);
  if (block == nullptr) return;
  // The distance of the profile from the section start finds the same profile in the factory
  // image.
  std::memcpy(block, spi_FactoryImage() + (block - Section()), kSpiProfileSize);
  SealProfile(block);
}

const RtkTransition* EndStep() {
  g.reading = false;
  // The end is reported once per start request: the flag is cleared before the calls, and a later
  // EndStep finds nothing left to report.
  if (g.step_running) {
    g.step_running = false;
    acc1_111NetworkOperations(1);
    acc3_130EndOfSpvInit(kSpiPid, &g.origin, 1, kSpiStep);
  }
  return s_spi_Idle;
}

// Asks for the record; a read SAP cannot serve ends the step.
const RtkTransition* Read(uint16_t record) {
  // Record and flag are set before the request, so that its answer passes the checks in the read
  // handlers. The result is null when the request was sent and the idle state when the step ended,
  // which lets callers choose their own waiting state.
  g.record_no = record;
  g.reading = true;
  if (acc3_13SimRecordReadReq(kSpiPid, kFile, static_cast<uint8_t>(record)) != 0) return nullptr;
  Defence(DIN3_NO_BLOCKING, kSpiDefReadError);
  return EndStep();
}

void Write(uint16_t record, const uint8_t* bytes, size_t n) {
  uint8_t rec[kSpiRecordSize];
  // The record goes out at full size: a status byte, n data bytes and 0xFF as filler. n must stay
  // below kSpiRecordSize to leave room for the status byte.
  std::memset(rec, 0xFF, sizeof rec);
  // Status 0 marks a free record in the SIM's short-message file, so the profile data is not taken
  // for a message.
  rec[0] = 0;
  std::memcpy(rec + 1, bytes, n);
  acc3_14SimRecordUpdReq(kSpiPid, kFile, static_cast<uint8_t>(record), static_cast<uint8_t>(n + 1), rec,
                         kSpiRecordSize);
}

void WritePart(uint8_t p, uint8_t k) {
  const uint8_t* block = Profile(p);
  if (block == nullptr) return;
  // Record 1 holds the identity and each profile takes the next three: profile 1 has records 2..4,
  // profile 2 has 5..7. Part 1 of profile 2 gives 3 * 2 - 1 + 1 = 6.
  g.record_no = static_cast<uint16_t>(3 * p - 1 + k);
  Write(g.record_no, block + kSpiPartOffset[k], kSpiPartSize[k]);
}

// A record answer: its number, status byte and bytes 1.. as far as both its
// length and its block hold them.
struct Record {
  bool ok = false;
  uint8_t number = 0;
  uint8_t status = 0xFF;
  const uint8_t* bytes = nullptr;  // record byte 1 on
  size_t count = 0;
};
Record RecordOf(const RtkReceived* r) {
  Record out;
  size_t size = 0;
  // Until all checks have passed, the result keeps ok false and number 0, and its bytes must not
  // be used.
  if (r->kind != kRtkReceivedMessage || !RtkIsLiveBlock(r->message, &size)) return out;
  const size_t held = r->message->length < size ? r->message->length : size;
  constexpr size_t kData = offsetof(MobiSapRecordData, data);
  if (held <= kData) return out;
  const auto* a = reinterpret_cast<const MobiSapRecordData*>(r->message);
  size_t n = held - kData;
  if (a->length < n) n = a->length;
  // The status byte has to be present; without this test the count below would wrap.
  if (n == 0) return out;
  out.ok = true;
  out.number = a->record;
  out.status = a->data[0];
  out.bytes = a->data + 1;
  out.count = n - 1;
  return out;
}
uint8_t NumberOf(const RtkReceived* r) {
  size_t size = 0;
  // Gives 0 for anything too short or not a message. Records start at 1, so 0 does not match a
  // record being written and the caller repeats the write.
  if (r->kind != kRtkReceivedMessage || !RtkIsLiveBlock(r->message, &size) || size < 10) return 0;
  return reinterpret_cast<const uint8_t*>(r->message)[9];
}

void SendSelf(RtkMessageId id, uint8_t p) {
  void* m = upv0_1BuildFsmMessage(1, p);
  if (m != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, kSpiPid), RtkAddress(0, kSpiPid), id, m);
}

// ---- Handlers -----------------------------------------------------------

const RtkTransition* spi1_001Initialisation(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.origin);
  // Set before the first read, because a read that cannot be sent ends the step straight away and
  // has to report it.
  g.step_running = true;
  g.mode = kSpiUnknownCard;
  g.record_no = kSpiIdentityRecord;
  if (MmiSimPresentFlag != 0) {
    const RtkTransition* next = Read(kSpiIdentityRecord);
    // Null means the read is under way and the answer is awaited in the initial state; otherwise
    // the step has already ended.
    return next != nullptr ? next : s_spi_Initial;
  }
  // Without a SIM there is nothing to compare, so the handset falls back to the factory profiles,
  // identity included.
  ResetSection(false);
  EndStep();
  return s_spi_Initial;
}

const RtkTransition* spi1_12SimIdentityRecordReadCnf(RtkReceived* r) {
  if (!g.reading) return nullptr;
  const Record rec = RecordOf(r);
  // An answer for another record, or one without data, is not used; the same record is asked for
  // again.
  if (!rec.ok || rec.number != g.record_no) {
    Defence(DIN3_BLOCKING, kSpiDefIdentityRecord);
    return Read(g.record_no);
  }
  g.reading = false;
  if (spm2_28InitMsgStatusFromSim(rec.status) != 0) {
    // A short message is stored there: the card is left as it is.
    Defence(DIN3_NO_BLOCKING, kSpiDefIdentityMessage);
    return EndStep();
  }
  uint8_t* id = Identity();
  if (id == nullptr) return EndStep();
  // A record too short or without the tag was not written as an identity: the card counts as
  // unknown and gets the tag and a fresh number. The length is tested first, so the comparison
  // stays within the record.
  if (rec.count < kSpiIdentitySize || std::memcmp(rec.bytes, kSpiIdentityTag, 4) != 0) {
    uint32_t number = 0;
    // Without random bytes the number is 0 and the card is still marked.
    if (!plat::os::RandomBytes(&number, sizeof number)) number = 0;
    std::memcpy(id, kSpiIdentityTag, 4);
    PutBe32(id + 4, number);
    upv2_0SpvTrace("Unknown SIM card detected");
    g.mode = kSpiUnknownCard;
    // The card is written first; the identity goes to flash only when the card has confirmed it,
    // in spi1_13SimIdentityRecordUpdateCnf.
    Write(kSpiIdentityRecord, id, kSpiIdentitySize);
    return s_spi_IdentityUpdate;
  }
  // Bytes 4..7 are the card's number. If it equals the handset's, both copies belong together;
  // otherwise the handset takes over the card's number and then its profiles.
  if (std::memcmp(rec.bytes + 4, id + 4, 4) == 0) {
    upv2_0SpvTrace("Same SIM card detected");
    g.mode = kSpiSameCard;
  } else {
    upv2_0SpvTrace("New SIM card detected");
    g.mode = kSpiNewCard;
    std::memcpy(id + 4, rec.bytes + 4, 4);
    hfd_SaveBlockAndWait(kSpiIdentityBlock, rec.bytes);
  }
  // Record 2 is the first part of profile 1; from there the records are read in sequence.
  const RtkTransition* next = Read(2);
  return next != nullptr ? next : s_spi_ProfileRead;
}

// A read the card cannot serve (a record the file lacks) ends the step.
const RtkTransition* spi1_03SimRecordReadErr(RtkReceived*) {
  if (!g.reading) return nullptr;
  Defence(DIN3_NO_BLOCKING, kSpiDefReadError);
  return EndStep();
}

const RtkTransition* spi1_13SimIdentityRecordUpdateCnf(RtkReceived* r) {
  if (NumberOf(r) != g.record_no) {
    Defence(DIN3_BLOCKING, kSpiDefIdentityWriteRecord);
    Write(g.record_no, Identity(), kSpiIdentitySize);
    return nullptr;
  }
  // The card now holds this identity, so the handset may keep it too. Saved earlier, it could name
  // a card that never took it.
  if (const uint8_t* id = Identity()) hfd_SaveBlockAndWait(kSpiIdentityBlock, id);
  if (g.mode > kSpiNewCard) Defence(DIN3_BLOCKING, kSpiDefIdentityWriteMode);
  // The identity just written stays.
  ResetSection(true);
  // The step ends without touching the card's profile records. They are written later, one profile
  // at a time, when a flash save is reported.
  return EndStep();
}

const RtkTransition* spi1_IdentityWriteErr(RtkReceived*) {
  Defence(DIN3_NO_BLOCKING, kSpiDefWriteError);
  return EndStep();
}

const RtkTransition* spi1_02SimRecordReadCnf(RtkReceived* r) {
  if (!g.reading) return nullptr;
  const Record rec = RecordOf(r);
  const uint16_t n = rec.number;
  // Record 1 is the identity and has no profile; letting it through would make n - 2 below
  // negative.
  if (!rec.ok || n != g.record_no || n <= 1) {
    Defence(DIN3_BLOCKING, kSpiDefReadRecord);
    return Read(g.record_no);
  }
  g.reading = false;
  if (spm2_28InitMsgStatusFromSim(rec.status) != 0) {
    Defence(DIN3_NO_BLOCKING, kSpiDefReadMessage);
    return EndStep();
  }
  // The reverse of WritePart's numbering: record 6 gives (6 - 2) / 3 + 1 = profile 2 and (6 - 2) %
  // 3 = part 1.
  const uint8_t p = static_cast<uint8_t>((n - 2) / 3 + 1);
  const uint8_t k = static_cast<uint8_t>((n - 2) % 3);
  uint8_t* block = Profile(p);
  if (block == nullptr) return EndStep();
  uint8_t* mine = block + kSpiPartOffset[k];
  const size_t size = kSpiPartSize[k];
  // The length is compared first, because the check reads the whole part.
  const bool card_valid = rec.count >= size && spi_PartValid(rec.bytes, size);
  bool copied = false;
  if (g.mode == kSpiSameCard) {
    const uint32_t my_stamp = Be32(mine + 8);
    // Bytes 8..11 hold a stamp that both copies must share. A card part that is damaged, or whose
    // stamp differs from the handset's, is rewritten from the handset. A handset stamp of 0 makes
    // no claim, so any valid card part is accepted.
    if (!card_valid || (my_stamp != 0 && my_stamp != Be32(rec.bytes + 8))) {
      // The request is handled in the recovery state returned next; the read state has no row for
      // it.
      SendSelf(APPI_PROFILE_RECOVER_PROFILE_REQ, p);
      return s_spi_Recover;
    }
    std::memcpy(mine, rec.bytes, size);
    copied = true;
  } else if (g.mode == kSpiNewCard) {
    if (card_valid) {
      std::memcpy(mine, rec.bytes, size);
      copied = true;
    } else {
      // On a new card one bad part discards the whole profile, including parts already copied, so
      // that no mixture of card and factory data remains.
      ResetProfile(p);
      hfd2_31SaveBlockNameInRamImage(ProfileBlock(p), block);
      // Skips the rest of the profile by moving to its last record: a bad record 3 belongs to
      // profile 1, so this becomes 4 and the next read is record 5.
      g.record_no = static_cast<uint16_t>(3 * p + 1);
    }
  } else {
    Defence(DIN3_BLOCKING, kSpiDefReadMode);
  }
  // Flash is written when the last of the three parts has been copied, not after each one.
  if (copied && k == 2) hfd_SaveBlockAndWait(ProfileBlock(p), block);
  if (g.record_no + 1 > kSpiLastRecord) return EndStep();
  return Read(static_cast<uint16_t>(g.record_no + 1));
}

const RtkTransition* spi1_11SimProfileRecoverCnf(RtkReceived* r) {
  const uint8_t p = r->kind == kRtkReceivedMessage ? RtkParams(r->message)[0] : 0;
  // After the last profile there is no record left to compare, so the step ends.
  if (p >= kSpiProfileCount) return EndStep();
  // Goes on with the first record of the following profile: after profile 1 that is 3 * 1 + 2 = 5.
  return Read(static_cast<uint16_t>(3 * p + 2));
}

const RtkTransition* spi1_07SimProfileRecoverReq(RtkReceived* r) {
  const uint8_t p = r->kind == kRtkReceivedMessage ? RtkParams(r->message)[0] : 0;
  if (p < 1 || p > kSpiProfileCount) {
    Defence(DIN3_NO_BLOCKING, kSpiDefRecoverNumber);
    return nullptr;
  }
  const uint8_t* block = Profile(p);
  if (block == nullptr) return nullptr;
  bool valid = true;
  for (size_t k = 0; k < 3; ++k) valid = valid && spi_PartValid(block + kSpiPartOffset[k], kSpiPartSize[k]);
  // If any one part of the handset's own copy is damaged, all three return to the factory values
  // before the card is written.
  if (!valid) ResetProfile(p);
  // Notes which part is under way; the card's confirmations carry only a record number, and the
  // next part is chosen from these two fields.
  g.profile = p;
  g.part = 0;
  WritePart(p, 0);
  return nullptr;
}

// The recovery's write answers.
const RtkTransition* spi1_04RecoverUpdateCnf(RtkReceived* r) {
  if (NumberOf(r) != g.record_no) {
    Defence(DIN3_BLOCKING, kSpiDefRecoverRecord);
    // A confirmation for another record does not count, and the same part is written again.
    WritePart(g.profile, g.part);
    return nullptr;
  }
  if (g.part >= 2) {
    // Sent to the process itself and handled in the read state returned here, where the comparison
    // resumes behind this profile.
    SendSelf(APPI_PROFILE_RECOVER_PROFILE_CNF, g.profile);
    return s_spi_ProfileRead;
  }
  ++g.part;
  uint8_t* block = Profile(g.profile);
  // Sealed again just before writing, so the checksum on the card fits the bytes as they are now.
  if (block != nullptr) spi_SealPart(block + kSpiPartOffset[g.part], kSpiPartSize[g.part]);
  WritePart(g.profile, g.part);
  return nullptr;
}

// A profile saved to flash: each of its records is read first, so that one
// holding a short message is never overwritten, then written.
const RtkTransition* spi1_06UpdateSimProfile(RtkReceived* r) {
  const uint8_t p = r->kind == kRtkReceivedMessage ? RtkParams(r->message)[0] : 0;
  if (p < 1 || p > kSpiProfileCount) {
    Defence(DIN3_BLOCKING, kSpiDefProfileNumber);
    return nullptr;
  }
  g.profile = p;
  g.part = 0;
  // Lets the check handler accept the coming answer. It is cleared again below if the request
  // cannot be sent, as no answer will follow.
  g.reading = true;
  g.record_no = static_cast<uint16_t>(3 * p - 1);
  if (acc3_13SimRecordReadReq(kSpiPid, kFile, static_cast<uint8_t>(g.record_no)) == 0) {
    g.reading = false;
    Defence(DIN3_NO_BLOCKING, kSpiDefWriteError);
    return nullptr;
  }
  return s_spi_ProfileWrite;
}

const RtkTransition* spi1_WriteCheckCnf(RtkReceived* r) {
  if (!g.reading) return nullptr;
  const Record rec = RecordOf(r);
  if (!rec.ok || rec.number != g.record_no) {
    Defence(DIN3_BLOCKING, kSpiDefWriteRecord);
    acc3_13SimRecordReadReq(kSpiPid, kFile, static_cast<uint8_t>(g.record_no));
    return nullptr;
  }
  g.reading = false;
  if (spm2_28InitMsgStatusFromSim(rec.status) != 0) {
    Defence(DIN3_NO_BLOCKING, kSpiDefReadMessage);
    // Stops the whole write: this part and those after it are not written, while parts already on
    // the card stay.
    return s_spi_Idle;
  }
  // The record holds no message, so the part may go into it. Its confirmation then starts the
  // check of the next record.
  WritePart(g.profile, g.part);
  return nullptr;
}

const RtkTransition* spi1_WriteCheckErr(RtkReceived*) {
  g.reading = false;
  Defence(DIN3_NO_BLOCKING, kSpiDefReadError);
  return s_spi_Idle;
}

const RtkTransition* spi1_04SimRecordUpdateCnf(RtkReceived* r) {
  // While the check read of the next record is awaited, an update answer belongs to no write in
  // progress.
  if (g.reading) return nullptr;
  if (NumberOf(r) != g.record_no) {
    Defence(DIN3_BLOCKING, kSpiDefWriteRecord);
    WritePart(g.profile, g.part);
    return nullptr;
  }
  if (g.part >= 2) return s_spi_Idle;
  // Part and record advance together; WritePart derives the same record number from the profile
  // and the part.
  ++g.part;
  g.record_no = static_cast<uint16_t>(g.record_no + 1);
  g.reading = true;
  acc3_13SimRecordReadReq(kSpiPid, kFile, static_cast<uint8_t>(g.record_no));
  return nullptr;
}

// A card that refuses a write: the initial state.
const RtkTransition* spi1_05SimRecordUpdateErr(RtkReceived*) {
  Defence(DIN3_NO_BLOCKING, kSpiDefWriteError);
  // A write refused during recovery falls within the start-up step, which has to be reported as
  // ended or its requester would go on waiting. A write after a flash save has no such step.
  if (g.step_running) EndStep();
  return nullptr;
}

const RtkTransition* spi0_00DefaultCase(RtkReceived* r) {
  upv2_0SpvTrace("SPI: message 0x%04X not handled", r->kind == kRtkReceivedMessage ? r->message->op : 0);
  return nullptr;
}

// Flash saves reported during reading, writing or recovery are kept for the idle state, since
// g.profile and g.part can track one profile at a time. 0xFFFF ends the list.
const uint16_t kSaveFlashIds[] = {MOBI_FMM_UPDATE_SIM_PROFILE_IND, 0xFFFF};

}  // namespace

const uint8_t* spi_FactoryImage() { return eep::DefaultImage(eep::HEE_PROFILE_SECTION); }

bool spi_PartValid(const uint8_t* part, size_t size) {
  // A part starts with a fixed check word and a CRC-32, both big-endian; the checksum covers
  // everything from byte 8 on. The size must be at least 8.
  return Be32(part) == kSpiCheckWord && Be32(part + 4) == hfd_Crc32(part + 8, static_cast<uint32_t>(size - 8));
}

void spi_SealPart(uint8_t* part, size_t size) {
  // Writes the checksum and leaves the check word alone, so a part without the right check word
  // stays invalid even after sealing.
  PutBe32(part + 4, hfd_Crc32(part + 8, static_cast<uint32_t>(size - 8)));
}

uint8_t spi_CardMode() { return g.mode; }
uint16_t spi_RecordNo() { return g.record_no; }

void spi0_01InitInstance() {
  // The data is reset before the process is created, so no record number or flag of an earlier run
  // is left over.
  g = SpiData{};
  upv0_4CreateInstance(kSpiPid);
}

// Waits for the identity record; its content decides whether an identity is written, the profiles
// are read or the step ends.
const RtkTransition s_spi_Initial[] = {
    RtkRow(SPV_PROFILE_START_INIT_REQ, spi1_001Initialisation, nullptr),
    RtkRow(MOBI_SAP_RECORD_READ_CNF, spi1_12SimIdentityRecordReadCnf, kRtkFromHandler),
    RtkRow(MOBI_SAP_RECORD_READ_ERR, spi1_03SimRecordReadErr, kRtkFromHandler),
    RtkDefaultRow(nullptr, nullptr),
};
const RtkTransition s_spi_IdentityUpdate[] = {
    RtkRow(MOBI_SAP_RECORD_UPDATE_CNF, spi1_13SimIdentityRecordUpdateCnf, kRtkFromHandler),
    RtkRow(MOBI_SAP_RECORD_UPDATE_ERR, spi1_IdentityWriteErr, kRtkFromHandler),
    RtkDefaultRow(nullptr, nullptr),
};
// Stays here from record to record until the last one is done, and comes back here after each
// recovered profile.
const RtkTransition s_spi_ProfileRead[] = {
    RtkRow(APPI_PROFILE_RECOVER_PROFILE_CNF, spi1_11SimProfileRecoverCnf, kRtkFromHandler),
    RtkRow(MOBI_SAP_RECORD_READ_CNF, spi1_02SimRecordReadCnf, kRtkFromHandler),
    RtkRow(MOBI_SAP_RECORD_READ_ERR, spi1_03SimRecordReadErr, kRtkFromHandler),
    RtkSaveRow(kSaveFlashIds),
    RtkDefaultRow(spi0_00DefaultCase, nullptr),
};
// Read and update answers alternate here, one pair for each of the profile's three records.
const RtkTransition s_spi_ProfileWrite[] = {
    RtkRow(MOBI_SAP_RECORD_READ_CNF, spi1_WriteCheckCnf, kRtkFromHandler),
    RtkRow(MOBI_SAP_RECORD_READ_ERR, spi1_WriteCheckErr, kRtkFromHandler),
    RtkRow(MOBI_SAP_RECORD_UPDATE_CNF, spi1_04SimRecordUpdateCnf, kRtkFromHandler),
    RtkRow(MOBI_SAP_RECORD_UPDATE_ERR, spi1_05SimRecordUpdateErr, s_spi_Initial),
    RtkSaveRow(kSaveFlashIds),
    RtkDefaultRow(spi0_00DefaultCase, nullptr),
};
// The only state that starts the write of a saved profile; a new start request is accepted here as
// well.
const RtkTransition s_spi_Idle[] = {
    RtkRow(SPV_PROFILE_START_INIT_REQ, spi1_001Initialisation, s_spi_Initial),
    RtkRow(MOBI_FMM_UPDATE_SIM_PROFILE_IND, spi1_06UpdateSimProfile, kRtkFromHandler),
    RtkDefaultRow(spi0_00DefaultCase, nullptr),
};
// Entered with a recovery request already sent by the process to itself; left when the third part
// is confirmed or a write is refused.
const RtkTransition s_spi_Recover[] = {
    RtkRow(APPI_PROFILE_RECOVER_PROFILE_REQ, spi1_07SimProfileRecoverReq, nullptr),
    RtkRow(MOBI_SAP_RECORD_UPDATE_CNF, spi1_04RecoverUpdateCnf, kRtkFromHandler),
    RtkRow(MOBI_SAP_RECORD_UPDATE_ERR, spi1_05SimRecordUpdateErr, s_spi_Initial),
    RtkSaveRow(kSaveFlashIds),
    RtkDefaultRow(spi0_00DefaultCase, nullptr),
};
