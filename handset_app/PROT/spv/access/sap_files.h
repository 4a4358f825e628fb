// The SIM file table of SAP: for each of the 64 GSM files it knows by index
// its id, presence, validity and access conditions, and eleven entries that
// stand for SIM services without a file. Supervisor processes name SIM
// files by these indices. Only SAP (task 6) writes the table and the SIM
// and CPHS phases; other tasks read them through the accessors below.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---- Indices --------------------------------------------------------------------

enum SimFileIndex : uint8_t {
  kSimMf = 0,            // 3F00
  kSimDfTelecom = 1,     // 7F10
  kSimDfGsm = 2,         // 7F20
  kSimDf7F43 = 3,
  kSimDf7F40 = 4,
  kSimDfDcs1800 = 5,     // 7F21
  kSimEfIccid = 6,       // 2FE2
  kSimEf2FE6 = 7,
  kSimEfElp = 8,         // 2F05 extended language preference
  kSimEfAdn = 9,         // 6F3A
  kSimEfFdn = 10,        // 6F3B
  kSimEfSms = 11,        // 6F3C
  kSimEfCcp = 12,        // 6F3D
  kSimEfMsisdn = 13,     // 6F40
  kSimEfSmsr = 14,       // 6F47 SMS status reports
  kSimEfSdn = 15,        // 6F49
  kSimEfExt1 = 16,       // 6F4A
  kSimEfExt2 = 17,       // 6F4B
  kSimEfExt3 = 18,       // 6F4C
  kSimEfBdn = 19,        // 6F4D
  kSimEfExt4 = 20,       // 6F4E
  kSimEfSmsp = 21,       // 6F42 SMS parameters
  kSimEfSmss = 22,       // 6F43 SMS status
  kSimEfDck = 23,        // 6F2C de-personalisation keys
  kSimEfPlmnSel = 24,    // 6F30
  kSimEfCnl = 25,        // 6F32
  kSimEfGid1 = 26,       // 6F3E
  kSimEfGid2 = 27,       // 6F3F
  kSimEfPuct = 28,       // 6F41 price per unit
  kSimEfCbmi = 29,       // 6F45
  kSimEfSpn = 30,        // 6F46 service provider name
  kSimEfCbmid = 31,      // 6F48
  kSimEfKcGprs = 32,     // 6F52
  kSimEfLociGprs = 33,   // 6F53
  kSimEfAcmMax = 34,     // 6F37
  kSimEfAcm = 35,        // 6F39
  kSimEfEcc = 36,        // 6FB7 emergency call codes
  kSimEf6000 = 37,
  kSimEfCphsInfo = 38,   // 6F16
  kSimEfCsp = 39,        // 6F15 customer service profile
  kSimEfCphsSst = 40,    // 6F12 CPHS service string table
  kSimEfOnsShort = 41,   // 6F18 operator name shortform
  kSimEfInfoNum = 42,    // 6F19 information numbers
  kSimEfOns = 43,        // 6F14 operator name string
  kSimEfMbn = 44,        // 6F17 mailbox numbers
  kSimEfCff = 45,        // 6F13 call forwarding flags
  kSimEfVmwf = 46,       // 6F11 voice message waiting flags
  kSimEfLp = 47,         // 6F05 language preference
  kSimEfImsi = 48,       // 6F07
  kSimEfKc = 49,         // 6F20
  kSimEfHplmn = 50,      // 6F31 HPLMN search period
  kSimEfSst = 51,        // 6F38 SIM service table
  kSimEfBcch = 52,       // 6F74
  kSimEfAcc = 53,        // 6F78 access control class
  kSimEfFplmn = 54,      // 6F7B forbidden PLMNs
  kSimEfLoci = 55,       // 6F7E location information
  kSimEfAd = 56,         // 6FAD administrative data
  kSimEfPhase = 57,      // 6FAE
  kSimEf6F60 = 58,       // 58 to 62: 6F60 to 6F64 under 7F43
  kSimEf6F64 = 62,
  kSimEf6F9B = 63,       // under 7F40
  // Services without a file.
  kSimSrvChv1Disable = 64,   // service 1
  kSimSrvProactive = 65,     // service 29
  kSimSrvSmsPpDownload = 66, // service 26
  kSimSrvMenuSelection = 67, // service 27
  kSimSrvCbDownload = 68,    // service 25
  kSimSrvCallControl = 69,   // service 28
  kSimSrv41 = 70,
  kSimSrv37 = 71,
  kSimSrv42 = 72,
  kSimSrvMoSmsControl = 73,  // service 38
  kSimSrvAoc = 74,           // service 5
};

constexpr uint8_t kSimFileCount = 75;
constexpr uint8_t kSimFirstEf = 6;          // elementary files 6 to 63
constexpr uint8_t kSimLastEf = 63;
constexpr uint8_t kSimFirstService = 64;
constexpr uint8_t kSimNoDirectory = 75;     // directory lookup outside 6 to 63
constexpr uint8_t kSimIdNotFound = 65;      // file-id lookup without a match
constexpr uint8_t kSimAllFiles = 76;        // missing-file code for every entry

// ---- Entry ---------------------------------------------------------------------

// State byte: bits 7-6 presence, 5-4 validity, 3-2 readable when
// invalidated, bit 0 present when selectable.
constexpr uint8_t kSimPresenceUnknown = 0, kSimMissing = 1, kSimPresent = 2;
constexpr uint8_t kSimValidityUnknown = 0, kSimInvalidated = 1, kSimNotInvalidated = 2;
constexpr uint8_t kSimReadableNo = 1, kSimReadableYes = 2;
constexpr uint8_t kSimSelectableBit = 0x01;
// Access conditions (nibbles of the access byte: READ high, UPDATE low).
constexpr uint8_t kSimAcAlways = 0, kSimAcChv1 = 1, kSimAcChv2 = 2, kSimAcHigher = 3,
                  kSimAcUnknown = 4;

struct SimFileEntry {
  uint8_t id_high;
  uint8_t id_low;
  std::atomic<uint8_t> state;
  std::atomic<uint8_t> access;
};
static_assert(sizeof(SimFileEntry) == 4);

// The table (module data of SAP).
extern SimFileEntry g_sap_FileTable[kSimFileCount];

// Puts every entry back to its initial values.
void sap_ResetFileTable();

uint16_t sap_FileId(uint8_t index);
uint8_t sap_Presence(uint8_t index);
uint8_t sap_Validity(uint8_t index);
uint8_t sap_ReadableWhenInvalidated(uint8_t index);
uint8_t sap_ReadCondition(uint8_t index);
uint8_t sap_UpdateCondition(uint8_t index);
void sap_SetPresence(uint8_t index, uint8_t presence);
void sap_SetValidity(uint8_t index, uint8_t validity);

// Directory index (0 to 5) of an elementary file; dcs1800 turns 7F20 into
// 7F21. Outside 6 to 63: kSimNoDirectory, and the blocking defence
// kSapDefDirectoryIndex unless `quiet`.
uint8_t sap_DirectoryOf(uint8_t index, bool dcs1800, bool quiet = false);
// Index of a file id among entries 0 to 64, or kSimIdNotFound.
uint8_t sap_FileIndexOf(uint16_t file_id);

// Sets presence to missing over the range a file stands for (a directory,
// the CPHS information file, the service table, kSimAllFiles or any single
// elementary file with `single`); an unknown code reports the blocking
// defence kSapDefMissingCode and changes nothing. Returns false then.
bool sap_FlagMissing(uint8_t code, bool single = false);

// Phases read by other modules: 0xFF before the card answered.
extern std::atomic<uint8_t> g_sap_SimPhase;
extern std::atomic<uint8_t> g_sap_CphsPhase;
// 1 once the card driver confirmed a reset of a real card.
extern std::atomic<uint8_t> g_sap_RealCardInUse;

// ---- Reading card answers --------------------------------------------------------

struct MobiSapFileStatus;

// Applies a SELECT answer (response bytes without SW1 SW2) of entry `index`
// for an elementary file (6 to 63) or a directory (0 to 5). With `entry`,
// fills the files-status entry of the file and returns true when one was
// written.
bool sap_ApplySelectAnswer(uint8_t index, const uint8_t* response, size_t length, uint8_t sim_phase,
                           MobiSapFileStatus* entry);
// Applies the SIM service table (file 51) read from the card.
void sap_ApplyServiceTable(const uint8_t* table, size_t length, uint8_t sim_phase);
// Applies the CPHS information file (38).
void sap_ApplyCphsInfo(const uint8_t* info, size_t length);

// ---- Defences -------------------------------------------------------------------

constexpr uint32_t kSapDefDirectoryIndex = 0x05000E00;  // blocking
constexpr uint32_t kSapDefMissingCode = 0x05020E00;     // blocking
