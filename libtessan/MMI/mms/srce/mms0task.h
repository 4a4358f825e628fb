// The rows of the MMS module's task table: the compose screen's tasks
// (fields, slides, items, preset texts, timing and text format, picture
// slots) and the recipient, cut-address and cut-media tasks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/lk8_mcc_module.h"

using MmsTask = void (*)(const MccRecord* record);
struct MmsTaskRow {
  uint16_t op;
  MmsTask task;
};
// The rows this file gives, in no particular order.
extern const MmsTaskRow kMmsComposeTaskRows[];
extern const size_t kMmsComposeTaskRowCount;

// Status kinds of att4 (the timing, text-format and settings tasks).
inline constexpr uint16_t MMS_STATUS_SET = 1;
inline constexpr uint16_t MMS_STATUS_GET = 2;
inline constexpr uint16_t MMS_STATUS_VALUE = 3;
inline constexpr uint16_t MMS_STATUS_EDIT_GET = 4;
inline constexpr uint16_t MMS_STATUS_EDIT_SET = 5;

// Item kinds of task 17's att3.
inline constexpr uint16_t MMS_ITEM_SUBJECT = 0;
inline constexpr uint16_t MMS_ITEM_PICTURE = 1;
inline constexpr uint16_t MMS_ITEM_TEXT = 3;
inline constexpr uint16_t MMS_ITEM_PICTURE_INDEX = 6;
inline constexpr uint16_t MMS_ITEM_SOUND_VOICE = 7;
inline constexpr uint16_t MMS_ITEM_SOUND_MMSSOUND = 8;
inline constexpr uint16_t MMS_ITEM_SOUND_MYSOUND = 9;

// The bit of gv_MmsMsgStatus set while the compose screen's preview plays.
inline constexpr uint8_t kMmsMsgStatusPreview = 0x04;
// The temporary folder a user melody is copied into before it is sent.
inline constexpr uint16_t kMmsTemporaryFolder = 18;
inline constexpr uint32_t kMmsMelodyHeaderBytes = 40;

// A backup of a slide text, with its terminator.
extern char ga_MmsMessageBackup[251];
// The preset text's flags: too long, empty.
struct MmsPresetMessage {
  uint8_t tooLong;
  uint8_t empty;
};
extern MmsPresetMessage gs_MmsPresetMessage;
extern char gv_MBoxSoundFileName[44];
extern uint16_t gv_MmsPictureMaxData;
// The row chosen in the sound lists the compose screen adds from.
extern uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN;

// The phone-book exchange shared with the phone book.
struct MmsPhonebook {
  uint8_t searching;
  char area[52];
  char result[52];
};
extern MmsPhonebook gs_MmsPhonebook;
// The web address handed to the browser's bookmarks.
extern char ga_MmsCutURL[52];
// The extension a cut medium is saved with.
extern char ga_MmsSaveExtension[8];

// 1 when a name typed for a saved medium or clip may be used: no "/",
// "\\", "..", or control character.
bool mms0_IsAllowedMediaName(const char* name);
// Copies user-melody entry `entry` (of UserMelodyList) into the temporary
// folder under its header's name with ".imy" added, written into `name`;
// false when the entry is empty or the melody cannot be read or copied.
bool mms0_CopyUserMelodyEntry(uint16_t entry, char* name, size_t size);
