// What ACC reads and writes of the SIM access process's file table, and of
// the SIM memory manager, the toolkit and the MMI's security module through
// links their owners install at start (a link not installed answers "none":
// no special treatment, no toolkit, not frozen).
#pragma once

#include <cstdint>

struct AccSimLinks {
  // Memory manager: special treatment flags, the access byte of its
  // conversion entry (-1: no entry; read bits 2-3, update bits 0-1), the
  // records of a virtual file and its index for a SIM file.
  uint8_t (*smm_reading_special)(uint8_t index);
  uint8_t (*smm_writing_special)(uint8_t index);
  int (*smm_conversion_access)(uint8_t index);
  uint8_t (*smm_records)(uint8_t index);
  uint8_t (*smm_record_length)(uint8_t index);
  uint8_t (*smm_index)(uint8_t index);
  // The toolkit's 16-byte terminal profile; null: no toolkit.
  const uint8_t* (*terminal_profile)();
  // The MMI security module's ME freeze check (it starts the freeze
  // period when the handset is frozen); the freeze state.
  uint8_t (*check_me_freeze)();
};

// Installs the links (null restores the defaults).
void acc_InstallSimLinks(const AccSimLinks* links);

// File table fields: SAP's, with 1 no and 2 yes in each.
constexpr uint8_t kAccPresenceShift = 6;
constexpr uint8_t kAccReadableShift = 2;
enum : uint8_t { kAccFieldUnknown = 0, kAccFieldNo = 1, kAccFieldYes = 2 };
// Bit 1 of the state byte: the presence before a service-table fill.
constexpr uint8_t kAccPresentBeforeFill = 0x02;

uint8_t acc_FileState(uint8_t index);
void acc_SetFileState(uint8_t index, uint8_t state);
uint8_t acc_FilePresence(uint8_t index);
uint8_t acc_FileValidity(uint8_t index);
uint8_t acc_FileAccess(uint8_t index);
uint8_t acc_RealCardInUse();
uint8_t acc_SmmReadingSpecial(uint8_t index);
uint8_t acc_SmmWritingSpecial(uint8_t index);
int acc_SmmConversionAccess(uint8_t index);
uint8_t acc_SmmRecords(uint8_t index);
uint8_t acc_SmmRecordLength(uint8_t index);
uint8_t acc_SmmIndex(uint8_t index);
const uint8_t* acc_TerminalProfile();
uint8_t acc_CheckMeFreeze();
