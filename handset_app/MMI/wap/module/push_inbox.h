// The WAP push inbox: the service indications the browser reported, kept
// as 1044-byte records in one flash file, with a slot status table and a
// menu table in memory for the list on screen. Runs in the MMI task only.
#pragma once

#include <cstddef>
#include <cstdint>

// The push record (also the message MAPI_WCTR_PUSH_MSG_NOTIFY_IND).
inline constexpr size_t kPushRecordBytes = 1044;
inline constexpr size_t kPushStatusAt = 8;
inline constexpr size_t kPushUrgencyAt = 9;
inline constexpr size_t kPushTitleAt = 11;
inline constexpr size_t kPushTitleMax = 623;
inline constexpr size_t kPushUrlAt = 636;
inline constexpr size_t kPushUrlMax = 292;
inline constexpr size_t kPushTimeAt = 1023;
inline constexpr size_t kPushTimeBytes = 20;
inline constexpr size_t kPushStampBytes = 7;
inline constexpr uint8_t kPushUnread = 3;
inline constexpr uint8_t kPushRead = 1;

// The inbox: 30 slots; the file holds them all (30 records); a file of
// the older 16384-byte size (15 whole records) is still read.
inline constexpr size_t kPushSlots = 30;
inline constexpr uint32_t kPushFileBytes = kPushSlots * kPushRecordBytes;
inline constexpr uint32_t kPushLegacyFileBytes = 16384;
inline constexpr const char kPushFile[] = "/phone/wap/wappush.dat";
inline constexpr uint16_t kPushNoSlot = 0xFFFF;
inline constexpr size_t kPushMenuUrlBytes = 294;
// Icons of the list: unread and read.
inline constexpr uint8_t kPushIconUnread = 224;
inline constexpr uint8_t kPushIconRead = 223;
// The push view's texts.
inline constexpr size_t kPushViewBytes = 484;
inline constexpr size_t kPushDateTimeBytes = 15;

struct PushMenuEntry {
  uint16_t slot;
  char url[kPushMenuUrlBytes];
};
struct PushStatusEntry {
  uint8_t status;
  uint8_t time[kPushTimeBytes];
};
struct PushListItem {
  uint8_t icon;
  const char* url;
};

extern "C" {
extern uint8_t gv_NbWapPushList;
extern uint16_t gv_theLatestMsgAbsPos;
// Set when the newest push was deleted (condition 48 clears it).
extern uint8_t gv_bDeletePopupWapPush;
}

// Builds the tables from the file; a missing file is created empty.
// Then sorts the menu. Called once at start.
void wap_05InitMenuTable();
// 1 when the tables were rebuilt from the file, 0 when it could not be
// read (tables unchanged).
int wap_35MakeMenuTable();

// Receives a push record (the indication's whole message): stamps it with
// the handset's time, makes room when the inbox is full, stores it in
// the first free slot and appends it to the menu. 1 when stored; 0 when
// refused (not unread, no "http://" URL) or when the file could not be
// written, the tables then as they were. Starts the message alert for
// urgency 'H', 'M' or 'L' when stored.
int wap_ReceivePush(uint8_t* record, size_t length);

int wap_01ReceiveWapPushMsg(uint8_t* record);
uint16_t wap_06SearchEmptyEntry(uint16_t first);
void wap_07CreatePushMsgList(PushListItem* items, size_t count);
int wap_08DeleteWapPushMsg(uint16_t menu_index);
void wap_09DeleteMenuTable(uint16_t menu_index);
int wap_10DeleteAllWapPush();
// Fills a record for the indication: status 3, urgency, the title and URL
// cut (at a whole UTF-8 character) to 623 and 292 bytes.
void wap_11DecodeWapPushData(uint8_t* record, uint8_t urgency, const char* title, const char* url);
// The push view: the title in double quotes, then the date and the time.
void wap_MakePushViewText(const uint8_t* record, char* view, size_t size, char* date, char* time);
void wap_FormatPushDateTime(const uint8_t* stamp, char date[kPushDateTimeBytes], char time[kPushDateTimeBytes]);
uint16_t wap_13GetAbsPosbyMenuId(uint16_t menu_index);
int wap_14ChangeStatus(uint16_t slot);
uint8_t wap_15GetTotalNumPushMsgInbox();
int wap_04ReadWapPushMsg(uint8_t* record, uint16_t slot);
void wap_20SortMenuTable();
// The handset's current time as "YY MM DD hh mm ss" fields at 3i.
void wap_28GetCurrentTime(char text[22]);
// The text is the 22-byte buffer of wap_28GetCurrentTime.
void wap_29EncodeAbsoluteTime(const char text[22], uint8_t* field);
uint8_t wap_30GetNbTobeReadPushMsg();
uint16_t wap_GetMenuIdByAbsPos(uint16_t slot);
uint16_t wap_FindOldestPushMsg(uint8_t status);

// Views of the tables (tests, the module's tasks).
const PushMenuEntry* wap_PushMenuTable();
const PushStatusEntry* wap_PushStatusTable();
// Forgets the tables (a fresh start of the module in tests).
void wap_ResetPushInbox();
