// The SIM profile process SPI (process 26, task 9): the three Wi-Fi profile
// blocks of settings section 0x24 mirrored into records 2 to 10 of the SIM's
// EF SMS, with an identity record (record 1) that tells whether the card is
// the one seen last time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/PROT/spv/spvmsg/spm_image.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

constexpr uint8_t kSpiPid = PID_SPI;
constexpr uint8_t kSpiModule = 0xFD;
constexpr uint8_t kSpiStep = 40;

// Section 0x24 and its blocks, laid out as the settings image holds them.
constexpr uint16_t kSpiSection = 0x2400;
constexpr uint16_t kSpiIdentityBlock = eep::kProfileIdentityBlock;
constexpr uint16_t kSpiFirstProfileBlock = eep::kFirstProfileBlock;
constexpr size_t kSpiSectionHeaderSize = eep::kHeaderBytes;
constexpr size_t kSpiIdentitySize = 8;
constexpr size_t kSpiProfileSize = eep::kProfileBlockSize;
constexpr uint8_t kSpiProfileCount = eep::kLastProfileBlock - eep::kFirstProfileBlock + 1;
constexpr size_t kSpiSectionSize = kSpiSectionHeaderSize + kSpiIdentitySize + kSpiProfileCount * kSpiProfileSize;
// Parts of a profile block: their offsets and sizes.
inline constexpr const uint16_t (&kSpiPartOffset)[3] = eep::kProfilePartOffset;
inline constexpr const uint16_t (&kSpiPartSize)[3] = eep::kProfilePartSize;
constexpr uint32_t kSpiCheckWord = eep::kProfileCheckWord;
constexpr uint8_t kSpiIdentityTag[4] = {0xF0, 0x0D, 0x10, 0x04};

// EF SMS records.
constexpr size_t kSpiRecordSize = spm::kSimSmsRecordSize;
constexpr uint8_t kSpiIdentityRecord = 1;
constexpr uint8_t kSpiLastRecord = spm::kImageProfileRecords;

// Card modes.
enum : uint8_t { kSpiUnknownCard = 0, kSpiSameCard = 1, kSpiNewCard = 2 };

// Defences.
enum : uint32_t {
  kSpiDefReadRecord = 0xFD010200,
  kSpiDefReadPart = 0xFD010204,
  kSpiDefReadMode = 0xFD010205,
  kSpiDefReadMessage = 0xFD010206,
  kSpiDefReadError = 0xFD010300,
  kSpiDefWriteRecord = 0xFD010400,
  kSpiDefWritePart = 0xFD010401,
  kSpiDefWriteError = 0xFD010500,
  kSpiDefProfileNumber = 0xFD010600,
  kSpiDefRecoverNumber = 0xFD010700,
  kSpiDefRecoverRecord = 0xFD010800,
  kSpiDefRecoverPart = 0xFD010801,
  kSpiDefIdentityRecord = 0xFD010C00,
  kSpiDefIdentityMessage = 0xFD010C05,
  kSpiDefIdentityWriteRecord = 0xFD010D00,
  kSpiDefIdentityWriteMode = 0xFD010D01,
};

extern const RtkTransition s_spi_Initial[];
extern const RtkTransition s_spi_IdentityUpdate[];
extern const RtkTransition s_spi_ProfileRead[];
extern const RtkTransition s_spi_ProfileWrite[];
extern const RtkTransition s_spi_Idle[];
extern const RtkTransition s_spi_Recover[];

// Creates the process (task 9's start).
void spi0_01InitInstance();

// The factory image of the section, the settings image's default: no
// identity, and in each part the check word, 0xFFFFFFFF for its CRC and
// zero data. Only the blocks are copied: the section keeps its header.
const uint8_t* spi_FactoryImage();

// A part is valid when its first word is the check word and its second the
// CRC of its bytes from 8 to its end (both big-endian).
bool spi_PartValid(const uint8_t* part, size_t size);
// Writes the part's CRC into its second word.
void spi_SealPart(uint8_t* part, size_t size);

uint8_t spi_CardMode();
uint16_t spi_RecordNo();
