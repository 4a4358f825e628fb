// The phonebook server's contacts: the 484-byte smart record, the contact
// file, the file names and folders, the record-table line with its name
// and number keys, the order index and its sort, the searches, the lookup
// of a caller's name, and the contacts.txt export and import.
//
// The tables (order index, list counts, the phonebook's lines of the record
// table) belong to task 10. The lookup, the export and the import run on
// other threads; they and every change of the tables hold smb_TableLock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "handset_app/SMP/smc/smc.h"

// ---- Smart record ---------------------------------------------------------
constexpr size_t kSmbRecordSize = 484;
constexpr size_t kSmbSlots = 5;
constexpr size_t kSmbSlotSize = 48;
constexpr size_t kSmbSlotTonNpi = 0;
constexpr size_t kSmbSlotFlag = 1;
constexpr size_t kSmbSlotText = 2;
constexpr size_t kSmbSlotTextSize = 42;  // 41 characters and the zero
constexpr size_t kSmbSlotType = 44;
constexpr size_t kSmbLuid = 240;
constexpr size_t kSmbName = 242;         // {coding, count, 20 characters}
constexpr size_t kSmbFirstName = 284;
constexpr size_t kSmbTextChars = 20;
constexpr size_t kSmbTextFieldSize = 2 + 2 * kSmbTextChars;
constexpr size_t kSmbExtension = 326;    // {coding, length in 16-bit units, 102 bytes}
constexpr size_t kSmbExtensionBytes = 102;
constexpr uint8_t kSmbExtensionUnits = 51;
constexpr size_t kSmbExtRing = 330;
constexpr size_t kSmbExtGroup = 332;
constexpr size_t kSmbExtAlert = 334;
constexpr size_t kSmbExtMainSlot = 370;
constexpr size_t kSmbExtManual = 371;
constexpr size_t kSmbEmail = 428;
constexpr size_t kSmbEmailChars = 50;
constexpr size_t kSmbKind = 479;
constexpr size_t kSmbNameWide = 480;
constexpr size_t kSmbFirstNameWide = 481;
constexpr size_t kSmbExtensionWide = 482;
constexpr size_t kSmbNumberChars = 41;

struct SmartRecord {
  uint8_t b[kSmbRecordSize];
};

// ---- Contact file ---------------------------------------------------------
constexpr size_t kSmbFileMaxSize = 358;
constexpr size_t kSmbFileMinSize = 16;
constexpr uint8_t kSmbEncoded = 255;
constexpr uint8_t kSmbEmptyRecord = 1;
constexpr uint8_t kSmbBadFile = 2;

// Encodes a record into buffer (kSmbFileMaxSize bytes); 255, or 1 for an
// empty record (nothing written).
uint8_t smb2_14EncodingMapiToFmm(SmartRecord* record, uint16_t* length, uint8_t* buffer);
// The same with the LUID given.
uint8_t smb0_EncodingMapiToFmm(SmartRecord* record, uint16_t* length, uint8_t* buffer,
                               uint16_t luid);
// Decodes a contact file: 255, or 2 when the file is not a contact file or
// a length in it does not fit the file or its field (the record is then
// all 0xFF).
uint8_t smb2_13EncodingFmmToMapi(const uint8_t* file, size_t length, SmartRecord* record);
bool smb_IsContactFile(const uint8_t* file, size_t length);

// ---- Names and folders ----------------------------------------------------
constexpr unsigned kSmbFolders = 10;
constexpr uint16_t kSmbOwnCardLuid = 0;
// "/data/app/sb/" for folder 0, "/data/app/sbK/" for K = 1 to 9.
std::string smb_FolderPath(unsigned folder);
unsigned smb_FolderOf(uint16_t file_number);
// The counted UCS-2 name "<n>.vcf" (22 bytes), kept as the current name.
void smb4_301GenerateFileName(uint16_t file_number);
const uint8_t* smb_CurrentFileName();
// The handset path of a contact's file; "" when it cannot be made.
std::string smb_ContactPath(uint16_t file_number);

// ---- Keys and the record-table line ---------------------------------------
constexpr size_t kSmbKeySize = 40;
constexpr size_t kSmbLineKey = 4;
constexpr size_t kSmbLineNumberKeys = 44;
constexpr size_t kSmbLineFlags = 49;
constexpr uint8_t kSmbFlagNotWeighted = 0x80;
constexpr uint8_t kSmbFlagNameWide = 0x40;
constexpr uint8_t kSmbFlagFirstNameWide = 0x20;
constexpr uint8_t kSmbFlagExtensionWide = 0x10;
constexpr uint8_t kSmbFlagManual = 0x01;

// The 40-byte name key of {0, count, characters}; 0 weight form, 1 special
// range form, 255 empty text.
uint8_t smb2_24ComputeChecksum(const uint8_t* text, uint8_t key[kSmbKeySize]);
// {0, count, name " " first name} in a new buffer of size bytes (out).
void smb2_33ConcatenationNameAndFisrtName(const uint8_t* name, const uint8_t* first, size_t size,
                                          uint8_t* out);
// The number key of a number text.
uint8_t smb2_32LastTwoDigitBCD(const char* number);
uint8_t smb2_21ComputeSPCTLine(const SmartRecord& record, uint16_t file_number,
                               uint16_t file_length, SpctLine* line);
// The search key of a text: coding 2 UCS-2 {0, count, characters}, other
// codings the handset's 8-bit text.
uint8_t smb2_28ComputeAlphaSearch(uint8_t coding, const uint8_t* text, uint8_t key[kSmbKeySize]);
void smb2_34AsciiToUcs2(const uint8_t* text, uint8_t* out, size_t size);
// Packs keypad digits two a byte; returns the digit count (at most 20).
uint8_t smb2_29ComputeDigitSearch(const char* digits, uint8_t out[10]);

// ---- Tables ---------------------------------------------------------------
constexpr uint16_t kSmbIndexSize = 501;
constexpr uint16_t kSmbListMax = 500;
constexpr uint16_t kSmbNone = 0xFFFF;
constexpr uint8_t kSmbListContacts = 0;
constexpr uint8_t kSmbListOwn = 1;
constexpr uint8_t kSmbListCalls = 2;
constexpr uint8_t kSmbStatusAvailable = 'P';
constexpr uint8_t kSmbStatusStarting = 'S';

struct SmbListStatus {
  uint16_t count;
  uint16_t ucs2_count;
  uint8_t status;
};

extern std::mutex smb_TableLock;
extern uint16_t v_smb_SMPBIT[kSmbIndexSize];
extern SmbListStatus v_smb_ListStatus[3];
extern uint16_t v_smb_OwnCardIndex;
extern uint16_t gv_Total_Man_Added;
extern uint16_t v_smb_SMPBITIndex;

// The server's variables at start: empty index, no own card, lists 'S'.
void smb0_1Initialization();
// 255, or 3 when the index is full.
uint8_t smb2_1AddSMPBITIndex(uint16_t line);
void smb2_2DelSMPBITIndex(uint16_t position);
void smb2_SortOrderIndex();
// Files a contact file read at start-up (its line, the own card or list 0);
// false when it is not filed.
bool smb0_3FileInitialisation(const uint8_t* file, size_t length);

// ---- Searches -------------------------------------------------------------
constexpr uint8_t kSmbFound = 255;
constexpr uint8_t kSmbNotFound = 2;
// The slots whose number key matched in the last phone-number search.
extern uint8_t v_smb_SlotMatch[kSmbSlots];

// The searches run over list 0 (the order index) or list 1 (the own card).
// Alphabetical search from *position, modes 2 to 7.
uint8_t smb4_200ManageAlphaResearch(uint8_t mode, const uint8_t key[kSmbKeySize], uint8_t key_result,
                                    uint8_t text_chars, uint16_t* position, SpctLine** line,
                                    uint8_t list = kSmbListContacts);
// Digit search from *position (wrapping to the start).
uint8_t smb4_201ManageDigitResearch(const char* digits, uint16_t* position, SpctLine** line,
                                    uint8_t list = kSmbListContacts);
// Phone-number search from *position.
uint8_t smb4_202ManagePhoneResearch(const char* number, uint16_t* position, SpctLine** line,
                                    uint8_t list = kSmbListContacts);

// ---- Request check -----------------------------------------------------------
constexpr uint8_t kSmbNoList = 255;
enum class SmbRequest { kSave, kDelete, kRead };
// The list index of a single-list mask, 255 for any other mask.
uint8_t smb_ListIndex(uint16_t mask);
// The list indexes a mask names, in index order; 0 when a bit names no list.
size_t smb_ListsOf(uint16_t mask, uint8_t lists[9]);
// True when a record request passes the check; text_empty tells whether
// its search text is empty (reads).
bool smb4_32TestRequestCorrect(SmbRequest request, uint16_t mask, uint16_t position, uint8_t mode,
                               bool text_empty);
// The number text without its first '+'.
std::string smb4_17RemovePlusChar(const char* number);

// 1 when a contact has exactly that number: 42 bytes of its name from the
// first character into name, its length in characters into *length.
int smb4_LookupNameByNumber(const char* number, uint8_t* name, uint8_t* length);

// ---- contacts.txt ---------------------------------------------------------
constexpr char kSmbExportPath[] = "/home/contacts.txt";
constexpr size_t kSmbImportMaxBytes = 500000;
// Writes /home/contacts.txt (a new file renamed over the old one); 0 or -1.
int smb0_BackupContactsToFile();
// Replaces the phonebook by the contacts of /home/contacts.txt once the
// whole file has been read and staged; 0, or -1 with the phonebook as it
// was.
int smb0_RestoreContactsFromFile();
// Finishes an import that was staged but not put in place (a kill in
// between), or drops a staging that was never completed.
void smb0_CompleteImport();
// One contact's block (without the empty line before it).
void smb0_ExportContactLines(const SmartRecord& record, std::string* text, unsigned place);
// Fills a record from the text of one contact; false when a value does not
// fit its field.
bool smb0_ImportContactLines(const char* text, size_t length, SmartRecord* record,
                             uint16_t file_number);

namespace smb_testing {
// Called between the steps of an import (1: staging written, 2: ready mark
// written, 3: each folder put in place); null for none.
extern void (*import_step_hook)(int step);
// Called in an export before the file is written (1) and after it has
// replaced the old one (2); null for none.
extern void (*export_step_hook)(int step);
}  // namespace smb_testing
