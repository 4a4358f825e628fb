// The rows of the MMS module's task table: the compose screen's tasks
// (fields, slides, items, preset texts, timing and text format, picture
// slots) and the recipient, cut-address and cut-media tasks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk_menu.h"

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

// ---- Settings and server profiles ----
// The rows of the settings and server-profile tasks.
extern const MmsTaskRow kMmsSettingsTaskRows[];
extern const size_t kMmsSettingsTaskRowCount;
// Which setting the open menu edits: 1 to 14 the MMS setting of that id,
// 15 the profile in use (memory only), 16 the profile in use and setting 15.
extern uint8_t gv_MmsSettingLocation;
inline constexpr uint8_t kMmsLocationProfileInUse = 15;
inline constexpr uint8_t kMmsLocationProfileStored = 16;
// att3 of task 61 for the profile's name and server address.
inline constexpr uint16_t kMmsSettingsServerName = 17;
inline constexpr uint16_t kMmsSettingsServerUrl = 18;
// The name of MMS server profile `index` (0..4); an empty name is text
// 1724 directly followed by index + 1. The calling thread's buffer.
const char* mms0_ProfileName(uint8_t index);
// Has `change` edit a copy of the whole block, then saves it, under the
// settings image lock. Nothing for a block that is not in the image.
void mms0_SaveBlockBytes(uint16_t block, const std::function<void(uint8_t*, uint16_t)>& change);

// ---- Voice clips and sound files ----
// The rows of the voice-recording and sound-file tasks.
extern const MmsTaskRow kMmsVoiceTaskRows[];
extern const size_t kMmsVoiceTaskRowCount;
// The largest clip, and the block a clip is loaded into.
inline constexpr uint32_t kMmsAmrMaxBytes = 48000;
inline constexpr uint32_t kMmsAmrLoadBytes = 48005;
inline constexpr uint32_t kMmsAmrBytesPerSecond = 800;
// The name of the sound file before a rename, its extension during one.
extern char gv_MMSSoundBackupFileName[44];
extern char gv_MMSSoundFileExt[5];
// The name typed for a new clip.
extern char gv_AmrTitle[33];
extern char gv_backupEditName[33];
extern uint8_t gv_flagNotInitNameEditBuffer;
extern char ga_MboxChangeName[44];
// 1 when the typed name exists in the sound folder, 0 when it does not,
// kMmsNameNotAllowed when it holds "/", "\\", ".." or a control character.
extern uint8_t gv_flagCheckAmrFileExist;
inline constexpr uint8_t kMmsNameNotAllowed = 2;
extern uint8_t gv_last_progress;
// The recorder's maximum clip for the space left (task 106's view 2).
uint32_t mms0_AmrMaxSize(bool forMediaFolders, bool slideHasSound, uint32_t soundSpace, uint32_t messageSize);
// A clip's length of `bytes` as "MM:SS" (48000 bytes a minute, 800 a second).
void mms0_FormatAmrTime(uint32_t bytes, char* out, size_t size);
// The ringtone of each line in the sound settings (block 0x0F01): its name
// at byte 4 (line 1) or 48 (line 2), 37 bytes with the terminator; the
// 6-bit type is the top 6 bits of byte 0 (line 1), or the low 2 bits of
// byte 0 and the top 4 of byte 1 (line 2); type 0 is a sound file.
inline constexpr size_t kMmsRingNameLine1 = 4, kMmsRingNameLine2 = 48, kMmsRingNameBytes = 37;

// ---- Message boxes, lists and menus ----
// The rows of the message-box, list and menu tasks.
extern const MmsTaskRow kMmsBoxTaskRows[];
extern const size_t kMmsBoxTaskRowCount;
// Remembered list positions of the MMS screens.
extern uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Write_Options;
extern uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_MSGBOX_Options;
extern uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Cut_Address;
extern uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Cut_Address_Options;
extern uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Add_Voice_File;
extern uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Mbox_Voice_File;
extern uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Mbox_MMSSound_Options;
extern uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Mbox_Voice_Options;
// The server-profile radio list handed to the menu (task 44, menu 4).
inline constexpr uint8_t kMmsServerProfiles = 5;
inline constexpr size_t kMmsProfileNameBytes = 32;
using MmsProfileList = LkMenuList;
extern MmsProfileList gs_CurrentProList;
extern char ga_ProfileName[kMmsServerProfiles][kMmsProfileNameBytes];
// A server profile's name in its list rows: the stored name when it is not
// empty and shorter than 32 characters, else text 1724, a blank and
// index + 1. The calling thread's buffer.
const char* mms0_ServerProfileName(uint8_t index);
// The delete-all selection after row `row` (0 all boxes, 1 to 4 a box) is
// chosen.
uint8_t mms0_ToggleDeleteAll(uint8_t selection, uint8_t row);
// Fetches the current box's messages, counts and sorts them; the count.
uint16_t mms0_FetchAndSortBox();

// ---- Transactions, notifications and information ----
// The rows of the transaction, notification and information tasks.
extern const MmsTaskRow kMmsInfoTaskRows[];
extern const size_t kMmsInfoTaskRowCount;
// The retrieval mode held while task 129 overrides it.
extern uint8_t gv_mms_retrieval_origin_val;
// The title and body of general-information pop-up `kind` (task 68's
// att3): the box kind, the title and the body text.
struct MmsInformationPopup {
  uint8_t boxKind;
  const char* title;
  char body[160];
};
MmsInformationPopup mms0_InformationPopup(uint16_t kind);
