// The settings task: one numbered operation per call, chosen through the
// operation table generated from data/settings/tasks.tsv, and the
// operations' handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"

inline constexpr uint16_t kSetTaskCount = 318;

using SetTaskHandler = void (*)(const MccRecord* record);
enum SetTaskKind : uint8_t {
  kSetTaskOp = 0,      // the handler runs
  kSetTaskSilent = 1,  // accepted; nothing happens, nothing is traced
  kSetTaskNone = 2,    // no operation: the default's trace
};
struct SetTaskRow {
  SetTaskKind kind;
  SetTaskHandler handler;
};
extern const SetTaskRow kSetTaskTable[kSetTaskCount];

// Task 10's sub-operation of the factory reset.
inline constexpr uint8_t kSetWriteFactoryReset = 37;
inline constexpr uint16_t kSetTaskLanguageByCode = 121;

// ---- Dispatcher's operations (write one setting) ----------------------------
void set_TaskWriteSetting(const MccRecord* record);

// ---- Language ---------------------------------------------------------------
// Task 121: the automatic or manual language and dialling-code selection.
void set_TaskLanguageByCode(const MccRecord* record);
// The language chosen by a language code that SPS has checked.
void set_LanguageByCode();

// ---- Display, clock, language and phone options ---------------------------
void set_TaskClockTexts(const MccRecord* record);
void set_TaskShowSetting(const MccRecord* record);
void set_TaskBacklightChoice(const MccRecord* record);
void set_TaskSetting3132(const MccRecord* record);
void set_TaskClockText(const MccRecord* record);
void set_TaskTimeFlags(const MccRecord* record);
void set_TaskDateEntry(const MccRecord* record);
void set_TaskTimeEntry(const MccRecord* record);
void set_TaskClearEntryError(const MccRecord* record);
void set_TaskBatteryLevel(const MccRecord* record);
void set_TaskTextCompare(const MccRecord* record);
void set_TaskLoadIdle(const MccRecord* record);
void set_TaskIdleImage(const MccRecord* record);
void set_TaskContrast(const MccRecord* record);
void set_TaskOptionBits(const MccRecord* record);
void set_TaskAutoTimer(const MccRecord* record);
void set_TaskSetting33(const MccRecord* record);
void set_TaskIdleStyle(const MccRecord* record);
void set_TaskIdleStylePage(const MccRecord* record);
void set_TaskLineNames(const MccRecord* record);
void set_TaskSelfTest(const MccRecord* record);
void set_TaskStopAnim(const MccRecord* record);
void set_TaskGreeting(const MccRecord* record);
void set_TaskResetIdleImage(const MccRecord* record);
void set_TaskOptionByte(const MccRecord* record);
void set_TaskLanguageList(const MccRecord* record);
void set_TaskRegLight(const MccRecord* record);
void set_TaskDirectCall(const MccRecord* record);
void set_TaskBacklightCopy(const MccRecord* record);
void set_TaskCallerDisplay(const MccRecord* record);
void set_TaskFlagChoice(const MccRecord* record);
void set_TaskPendingName(const MccRecord* record);
void set_TaskBitfield2Bit6(const MccRecord* record);
void set_TaskCheckList(const MccRecord* record);
void set_TaskCaption(const MccRecord* record);
void set_TaskMenuType(const MccRecord* record);

// ---- Sound, alert and vibration ---------------------------------------------
void set_TaskVolumeKind3(const MccRecord* record);
void set_TaskLoadStored(const MccRecord* record);
void set_TaskRingPreview(const MccRecord* record);
void set_TaskAlertPreview(const MccRecord* record);
void set_TaskStopKind1(const MccRecord* record);
void set_TaskKeepWorking(const MccRecord* record);
void set_TaskVolumeStep(const MccRecord* record);
void set_TaskMailboxMelody(const MccRecord* record);
void set_TaskWorkingVolume(const MccRecord* record);
void set_TaskKeyTone(const MccRecord* record);
void set_TaskAlertType(const MccRecord* record);
void set_TaskVibrateOnce(const MccRecord* record);
void set_TaskStopPreviews(const MccRecord* record);
void set_TaskChoice(const MccRecord* record);
void set_TaskSetting17(const MccRecord* record);
void set_TaskKeyToneCopy(const MccRecord* record);
void set_TaskKeyToneVolume(const MccRecord* record);
void set_TaskMmsSoundList(const MccRecord* record);
void set_TaskSmsAlert(const MccRecord* record);
void set_TaskMmsAlert(const MccRecord* record);
void set_TaskLoadLive(const MccRecord* record);
// Once the settings are loaded: the live values other MMI code reads, as
// stored: the key-tone kind (setting 6) and alert type (setting 7); the
// display's contrast and the backlight's lighting time (setting 16).
void set_LoadLiveSoundSettings();
void set_LoadLiveDisplaySettings();
void set_LoadLiveSettings();
void set_TaskLoadRing(const MccRecord* record);
void set_TaskVolumeScreen(const MccRecord* record);
void set_TaskRingVolumeStep(const MccRecord* record);
void set_TaskSaveRingVolume(const MccRecord* record);
void set_TaskMelodyVolume(const MccRecord* record);
void set_TaskSelectLine(const MccRecord* record);
void set_TaskMelodyHeaders(const MccRecord* record);
void set_TaskMelodyList(const MccRecord* record);
void set_TaskStoreMelody(const MccRecord* record);
void set_TaskAlertMelody(const MccRecord* record);
void set_TaskWorkingMelody(const MccRecord* record);
void set_TaskLevel(const MccRecord* record);
void set_TaskMelodyListKind(const MccRecord* record);
void set_TaskRestoreVolume(const MccRecord* record);

// ---- Factory reset, defaults and restarts -----------------------------------
void set_TaskResetMode(const MccRecord* record);
void set_TaskRestart(const MccRecord* record);
void set_TaskUpgradeRestart(const MccRecord* record);
void set_TaskUpgradeDeprecated(const MccRecord* record);
void set_TaskServerDefaults(const MccRecord* record);
void set_TaskBlockDefaults(const MccRecord* record);
void set_TaskRestoreCallSections(const MccRecord* record);
void set_TaskRestoreProfiles(const MccRecord* record);
void set_TaskUsbMode(const MccRecord* record);
void set_TaskBackupNames(const MccRecord* record);
void set_TaskRegion(const MccRecord* record);

// ---- Server, address and parameter entries --------------------------------
void set_TaskServerShow(const MccRecord* record);
void set_TaskServerStore(const MccRecord* record);
void set_TaskStaticAddress(const MccRecord* record);
void set_TaskNetworkFlags(const MccRecord* record);
void set_TaskTelnet(const MccRecord* record);
void set_TaskWifiParam(const MccRecord* record);

// ---- Remembered networks, test calls and H.323 tables ----------------------
void set_TaskWifiSlots(const MccRecord* record);
void set_TaskTestCalls(const MccRecord* record);
void set_TaskH323Tables(const MccRecord* record);

// ---- Call server, logging and Wi-Fi profiles -------------------------------
void set_TaskCallServerShow(const MccRecord* record);
void set_TaskCallServerStore(const MccRecord* record);
void set_TaskProfile(const MccRecord* record);
void set_TaskCountry(const MccRecord* record);
void set_TaskCertificates(const MccRecord* record);
void set_TaskProfileIp(const MccRecord* record);
void set_TaskNameServers(const MccRecord* record);
void set_TaskIpsec(const MccRecord* record);
void set_TaskAdhocRestart(const MccRecord* record);

// ---- Status screens, scan list and network defaults ------------------------
void set_TaskScan(const MccRecord* record);
void set_TaskNameServerEntry(const MccRecord* record);
void set_TaskStaticDefaults(const MccRecord* record);
void set_TaskCurrentProfileStore(const MccRecord* record);
void set_TaskBackupStateBox(const MccRecord* record);
void set_TaskHelpText(const MccRecord* record);
void set_TaskDbmText(const MccRecord* record);
void set_TaskAboutLine(const MccRecord* record);
void set_TaskStatusScreen(const MccRecord* record);
// The about screen's line 0, 1, 3 or 4: its label's text id and its value
// (label 0 and an empty value for another line).
void set_AboutValue(uint16_t line, uint16_t* label, char* value, size_t size);
// The lines of status screen 1 (call quality), 2 (Wi-Fi signal) or 3
// (Wi-Fi details) at their heights; none for another screen.
struct SetStatusLine {
  int y;
  std::string text;
};
std::vector<SetStatusLine> set_StatusLines(uint16_t screen);

// ---- Helpers the operations share -------------------------------------------

// A list record handed to a list screen (lk3_9WritePointer).
struct SetListItem {
  uint8_t mark;  // 0 plain, 1 checked
  const char* text;
};
struct SetListRecord {
  uint16_t count;
  uint16_t highlighted;
  SetListItem* items;
};
// The list operations that own an item array.
enum SetListOwner : uint8_t {
  kSetListMelodies = 1,
  kSetListUiLanguages,
  kSetListInputLanguages,
  kSetListTelnet,
  kSetListProfiles,
  kSetListCountries,
  kSetListCertificates,
  kSetListSlots,
  kSetListTestCalls,
  kSetListTables,
  kSetListProfileServers,
  kSetListNameServers,
  kSetListScan,
  kSetListLines,
  kSetListOwnerCount,
};
// The item array of list `owner` (one per list operation), built anew: the
// array the same owner built before is given back first. Null when no
// memory is left.
SetListItem* set_NewListItems(uint8_t owner, uint16_t count);
// Frees the item arrays of every owner (tests).
void set_FreeLists();

// The text of the edit buffer's first slot ("" for none).
const char* set_FirstSlot();
// Resets the edit buffer and writes `text` into its first slot.
void set_Show(const char* text);

// Reads "%d.%d.%d.%d" with each number above 255 (a negative one included)
// taken as 255; the numbers the text does not give are 0. The count read.
int set_ReadDottedAddress(const char* text, uint8_t out[4]);
