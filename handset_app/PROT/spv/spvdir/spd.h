// The directory server SPD (process 19, task 9): the card's number lists
// kept in one 30000-byte store, their loading at start-up, the directory
// requests of the APPI_DIR_ family and the dialling checks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/spvdir/spd_messages.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/rtk/rtk.h"

constexpr uint8_t kSpdModule = 0x61;  // module byte of SPD's defences

// List indices.
enum SpdList : uint8_t {
  kSpdAdn = 0, kSpdFdn, kSpdMsisdn, kSpdMboxn, kSpdSdn, kSpdBdn,
  kSpdCcpe, kSpdCcp, kSpdExte, kSpdExt1, kSpdExt2, kSpdExt3, kSpdExt4,
  kSpdClist,
  kSpdCallA, kSpdCallB, kSpdCallSlot16, kSpdCallC, kSpdCallSlot18, kSpdCallSlot19,
  kSpdListCount,
  kSpdNoList = 255,
};
constexpr uint8_t kSpdStoreLists = 14;  // descriptors: lists 0 to 13

// The list mask bit of each list index (0: none).
inline constexpr uint16_t kSpdListMask[kSpdListCount] = {
    0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000,
};
// The card file code of lists 0 to 12 (0xFF for the call-list store).
extern const uint8_t kSpdFileCode[kSpdStoreLists];

// List status letters, also the causes of requests on an unusable list.
constexpr uint8_t kSpdKnown = 'S', kSpdLoading = 'R', kSpdLoaded = 'P', kSpdAbsent = 'Q';

// Directory causes.
enum SpdCause : uint8_t {
  kSpdCauseInterrupted = 7,
  kSpdCauseEmpty = 'G',
  kSpdCauseNoCcp = 'I',
  kSpdCauseNoExt = 'J',
  kSpdCauseList = 'K',
  kSpdCauseMode = 'L',
  kSpdCauseRecord = 'M',
  kSpdCauseNotPossible = 'N',
  kSpdCauseBusy = 'O',
  kSpdCauseFdnOn = 'T',
  kSpdCauseBdnOff = 'X',
};

// ---- The list store ----------------------------------------------------------

constexpr size_t kSpdAreaSize = 30000;
constexpr size_t kSpdAlphaRecordSize = 75;
constexpr size_t kSpdCcpRecordSize = 9;
constexpr size_t kSpdExtRecordSize = 13;
constexpr size_t kSpdKeySize = 40;
constexpr uint8_t kSpdCallListEntries = 60;
constexpr uint8_t kSpdCallNameLength = 35;

// Offsets within a stored alpha record.
constexpr size_t kSpdRecName = 0, kSpdRecNumberLength = 20, kSpdRecTonNpi = 21, kSpdRecDigits = 22;
constexpr size_t kSpdRecCcp = 32, kSpdRecExt = 33, kSpdRecKey = 34, kSpdRecFlags = 74;
constexpr size_t kSpdNameBytes = 20;

// Key classes (bits 1 to 7 of the key flags).
constexpr uint8_t kSpdClassOrdinary = 1, kSpdClassWide = 2, kSpdClassNoName = 0x7F;

struct SpdDescriptor {
  uint8_t* storage;  // first kept record in the area (call lists: the order table)
  uint8_t kept;
  uint8_t on_card;
  uint8_t used;
  uint8_t wide;
  uint8_t first_free;
  uint8_t first_used;
  uint8_t last_used;
  uint8_t name_length;
  uint8_t card_name_field;
  uint8_t status;
};

struct SpdSortEntry {
  uint8_t list;
  uint8_t index;  // 0-based record index
};

struct SpdStore {
  uint8_t area[kSpdAreaSize];
  SpdDescriptor lists[kSpdStoreLists];
  SpdSortEntry* sort;  // in the area
  uint16_t sort_count;
  uint16_t sort_size;  // bytes given to the sort table
  uint8_t* methods;    // BDN comparison-method bytes, in the area
  uint16_t methods_size;
  uint8_t order[kSpdCallListEntries][4];  // the call-list order table
  uint8_t call_count[6];
  uint8_t call_wide[6];
};
extern SpdStore g_spd;

// Record size in the area of a list (0 for the call lists).
size_t spd4_RecordSize(uint8_t list);
// Clears the store as at start.
void spd4_00ClearStore();
// Divides the area by the descriptors' card counts. With keep, the
// contents move so that every list keeps its first records.
void spd4_01RamSplitAlgo(bool keep);
// The storage of alpha list `list` (0 to 5), or null.
uint8_t* spd4_37InitRecord(uint8_t list);
// The sort key of a card name field of `length` bytes into key (40 bytes);
// the class and the script-range flag.
void spd4_61ComputeChecksum(const uint8_t* name, size_t length, uint8_t key[kSpdKeySize],
                            uint8_t* name_class, uint8_t* range);
// The key of a sort-table entry.
const uint8_t* spd4_KeyOf(const SpdSortEntry& e);
// Sorts the table by key, equal keys in load order.
void spd4_64AlphaSort();
void spd4_62RemoveSortRecord(uint16_t position);
// Removes every sort entry of a list.
void spd4_RemoveListSortEntries(uint8_t list);
uint16_t spd4_63GetSortIndex(uint8_t list, uint8_t index);
// 1-based alphabetical position of {list, record} among the entries of the
// mask's lists, or 0xFFFF.
uint16_t spd4_26GetAlphaIdentifier(uint16_t mask, uint8_t list, uint8_t record);
// A stored alpha record is empty.
bool spd4_35SimRecordEmpty(uint8_t list, uint8_t index);
// Stores one used card record at a record index.
void spd4_10CopySimRecordInRam(uint8_t list, uint8_t index, const uint8_t* record, size_t length);

// ---- Process -----------------------------------------------------------------

extern const RtkTransition a_spd_InitProcess[];
extern const RtkTransition a_spd_EepromTableOrderInit[];
extern const RtkTransition a_spd_Ready[];
extern const RtkTransition a_spd_Read[];
extern const RtkTransition a_spd_Update[];
extern const RtkTransition a_spd_Invalidate[];
extern const RtkTransition a_spd_Rehabilitate[];
extern const RtkTransition a_spd_InitADN[];
extern const RtkTransition a_spd_InitFDN[];
extern const RtkTransition a_spd_InitMSISDN[];
extern const RtkTransition a_spd_InitMBOXN[];
extern const RtkTransition a_spd_InitSDN[];
extern const RtkTransition a_spd_InitBDN[];
extern const RtkTransition a_spd_InitCCPE[];
extern const RtkTransition a_spd_InitCCP[];
extern const RtkTransition a_spd_InitEXTE[];
extern const RtkTransition a_spd_InitEXT1[];
extern const RtkTransition a_spd_InitEXT2[];
extern const RtkTransition a_spd_InitEXT3[];
extern const RtkTransition a_spd_InitEXT4[];
extern const RtkTransition a_spd_InitCLIST[];
extern const RtkTransition* const a_spd_StateList[];

// Creates the instance and clears the server (task 9's start).
extern "C" void spd0_0InitInstance(void);
void spd0_1Initialization();
// True once SPD serves directory requests: the list information came and
// the call-list order table was read. Until then every request but the
// services and the number check is dropped unanswered. Any task may ask.
bool spd_DirectoryReady();

// The first flash block of the call-list store (its order table).
constexpr uint16_t kSpdCallBlock = eep::block::HEE_CALLLIST_SCHEDULE_TABLE;
