// The MMS module's transaction lists: where each send, notification,
// retrieval and acknowledgement stands per stored message id (20 entries
// each, -1 a free entry), with the checks built on them. The receiving and
// sending lists are shared with the controller's tasks under kernel
// semaphore 22; the retrieving list belongs to the MMI task.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"

inline constexpr int kMmsListEntries = 20;
inline constexpr int32_t kMmsFreeId = -1;

// Receiving-list statuses.
enum MmsReceivingStatus : uint32_t {
  MMS_IDLE = 0,
  MMS_NOTI_IND_RECEIVED_IMMEDIATE = 10,
  MMS_NOTI_IND_RECEIVED_DEFERRED = 11,
  MMS_RETRIEVING_IMMEDIATE = 20,
  MMS_RETRIEVING_DEFERRED = 21,
  MMS_NOTI_RESP_IND_IMMEDIATE = 22,
  MMS_NOTI_RESP_IND_DEFERRED = 23,
  MMS_ACK_IND = 26,
};
// Sending-list statuses; 100 given to the set resets the whole list.
inline constexpr uint32_t MMS_SENDING = 40;
inline constexpr uint32_t MMS_SENDING_CANCELLING = 41;
inline constexpr uint32_t kMmsResetSendingList = 100;

// Mailbox message statuses of an inbox message.
enum MmsMailboxStatus : uint32_t {
  kMmsDeferredNotiAckFail = 1,
  kMmsDeferredDownloadFailOrNotiArrived = 2,
  kMmsDeferredDownloadAckFailOrSuccess = 3,
  kMmsImmediateDownloadFail = 4,
  kMmsImmediateAckFail = 5,
  kMmsThirdTypePending = 6,
  kMmsThirdTypeNotPending = 7,
  kMmsRetrieved = 10,
  kMmsIllegal = 11,
};

struct MmsNotifyInfo {
  uint32_t messageId;
  uint32_t size;
  uint32_t messageClass;
  uint32_t spare;
};

struct MmsReceivingEntry {
  int32_t id;
  uint8_t flag;
  uint32_t MmsStatus;
  MmsNotifyInfo notify;
  uint32_t MsgStatus;
};
struct MmsSendingEntry {
  int32_t id;
  uint8_t flag;
  uint32_t MmsStatus;
  uint32_t MsgStatus;
};
struct MmsRetrievingEntry {
  int32_t id;
  uint8_t inProgress;
  uint32_t word;
  uint32_t spare[5];
};

extern MmsReceivingEntry ga_ReceivingList[kMmsListEntries];
extern MmsSendingEntry ga_SendingList[kMmsListEntries];
extern MmsRetrievingEntry ga_RetrievingList[kMmsListEntries];

// Receiving list (semaphore 22).
int mms3_98SetReceivingMmsStatus(int32_t id, uint32_t status);
int mms3_99SaveNotifyInfo(int32_t id, const MmsNotifyInfo* info);
uint32_t mms3_100GetReceivingMmsStatus(int32_t id);
int mms3_101GetNotifyInfo(int32_t id, MmsNotifyInfo* info);
int mms3_108SetMmsMessageStatus(int32_t id, uint32_t status);
uint32_t mms3_109GetMmsMessageStatus(int32_t id);
uint8_t mms3_110GetNumRetrieveWapSessionUse();
// Sending list (semaphore 22).
int mms3_112SetSendingMmsStatus(int32_t id, uint32_t status);
uint32_t mms3_113GetSendingMmsStatus(int32_t id);
uint8_t mms3_111GetNumSendWapSessionUse();
int32_t mms3_119GetMmsCancellingId(int32_t id);
// Retrieving list (MMI task): 2 marks, 0 removes, another value frees the
// retrieving and receiving lists whole.
void mms3_12SetRetrievingList(int32_t id, int operation);
uint8_t mms3_13GetRetrievingStatus();
uint8_t mms3_74GetRetrievingStatusById(const MessageHeader* header);
void mms3_77RetrievingAllMessagesCancel();
void mms3_78SendingAllMessagesCancel();
uint8_t mms3_84CheckOnTransaction();
// The mailbox message status of the selected inbox header.
uint32_t mms3_107CheckMessageStatusInMailBox();
uint8_t mms3_102CheckDeferredNotiAckFail();
uint8_t mms3_103CheckDeferredDownloadFailOrNotiArrived();
uint8_t mms3_104CheckDeferredDownloadAckFailOrSuccess();
uint8_t mms3_105CheckImmediateDownloadFail();
uint8_t mms3_106CheckImmediateAckFail();
// The status the three fields give (rows in the order 1, 2, 3, 4, 5, 7, 6;
// then 10 retrieved or 11 illegal).
uint32_t mms3_MailboxStatusOf(uint8_t pendingAck, uint8_t retrieved, uint32_t retrievalType);

// Now, and an expiry completed by the porting layer's computation.
void mms3_3GetCurrentTime(EngineDateTime* date);
void mms3_4SetExpiryTime(EngineDateTime* date);
// 1 when the text is not empty.
uint8_t mms3_81CheckPhotoUploadNumber(const char* text);
// Fills a zeroed header of a new message: id -1, type 4, now (kind 2),
// the outbox, class 131 for a read reply else 128, version 1, priority 129.
void mms3_2InitMessageFields(MessageHeader* header);
// Releases the working list (0) or the message-box list (1) and nulls it.
void mms3_17FreeMessageHeaderList(uint8_t management);
// 1 when the file layer's free-size query answers 7 (memory full).
uint8_t mms3_75IsMemoryFull();
// The address check of condition 76.
bool mms0_IsValidIpv4(const char* text);

// ---- Message-box header lists ----
// Fetches the box's list and: 0 sets v_MessageId to its first unread
// message (-1 none), 1 deletes its first message, 2 stores the count in
// gs_NumberInMsgBox, 3 counts the unread ones; returns the count.
uint32_t mms3_11ProcessMessageHeaderList(uint8_t process, uint32_t box);
// Builds the sorted view of p_MsgBoxHeaderList: in the inbox the unread
// first, each chain newest first, equal stamps in the engine's order.
void mms3_15SortingMessageHeaderList(uint32_t box);
void mms3_16FreeSortingMessageHeaderList();
void mms3_18FreeMessageHeader();
void mms3_23UpdateFieldsOfMessage(int32_t id, uint32_t status);
// Header fields of v_MessageId: 0 read, 1 folder, 8 read-report request,
// 23 sent status are changed; 3 size, 13 subject (UTF-8, 32 bytes), 21
// priority are read (text: 33 bytes).
void mms3_24ChangeFieldOfMessage(uint8_t field, uint32_t value);
void mms3_82GetChangedFieldOfMessage(uint8_t field, uint32_t* word, char* text);
// One message of the selected boxes deleted per call; 0 once they are empty.
uint32_t mms3_83CheckMessageDeleteAll();
// Opening the message-box screen only traces.
void mms3_25MsgBoxStart();
void mms3_26MsgBoxStop();
uint16_t mms3_207GetNumberOfMsg();
// Compares 8-bit texts without regard to case: 0 when equal, the
// difference of the first unequal pair (lower-cased) otherwise, 2 when
// either is none.
int mms3_201StriCmp(const char* a, const char* b);

// ---- Controller messages ----
// 1 for the twenty confirmations and errors a waiting script expects.
uint8_t mms3_50CheckBSRPMessage(uint16_t id);
// The module's next step for any other message of the controller.
void mms3_51ProcessMessage(uint16_t id, const RtkMessage* message);
// Self-posted answers (sender 42, receiver 27); the kernel send result.
int mms3_30BsrpCheckEditorViewerCnf();
int mms3_31BsrpCheckEditorViewerErr();
int mms3_32BsrpEditSendCnf();
int mms3_33BsrpEditSendErr();
int mms3_34BsrpGetMessageCnf();
int mms3_35BsrpGetMessageErr();
int mms3_36BsrpCheckPlayViewerCnf();
int mms3_37BsrpCheckPlayVeiwerErr();
// The general-information type of an engine status, and its indication.
uint8_t mms3_118GetMmsGeneralInformation(uint32_t status);
int mms3_119SendMmsGeneralInformation(uint32_t status);
void mms3_85FailBy2ndCall();
// The retrieval mode: 0 deferred, 1 immediate, 2 reject.
uint8_t mms3_20CheckMessageReception();
extern uint8_t gs_MmsExtractinfosInMessageDone;
extern uint16_t gv_GeneralStatus;
// The recipient of the last delivery report (written by the controller glue).
inline constexpr size_t kMmsGeneralInformationBytes = 64;
extern char ga_GeneralInformationString[kMmsGeneralInformationBytes];

// ---- Composition ----
void mms3_0EditScreenStart();
void mms3_1EditScreenStop();

// The MMS screen and the display: 0 it loses the display (the viewer is
// paused, and the call returns once the controller has acted on that), 1
// it regains it (the viewer resumes; nothing without a loss before), 2 the
// viewer ends; other kinds do nothing.
void mms3_104CallMmsctrDalPostMsg(uint8_t kind);
// Shuts every MMS screen down when the folder is left.
void mms3_120MmsFolderOff();
// Clears AniGifPlay and releases the shared decoder state of the type.
uint32_t mms3_121ImageCodecDealloc(uint16_t imageType);
// Writes one item of MMS server profile `profile` into the display text
// (item 1 name, 2 home page, 3 circuit-switched and 4 packet settings by
// sub-item and form, 5 the bearer); an empty text shows as "Empty".
void mms_ShowMMMProfileDsp(uint8_t item, uint8_t subItem, uint8_t form, uint8_t profile);
void mms3_7GetCurrentSlideInfo();
// 0 format and timing, 1 format, 2 timing, 3 swap text and picture.
void mms3_8SetCurrentSlideInfo(uint8_t kind);
void mms3_40SetHeaderField();
void mms3_41SetHeaderFieldSubject();
void mms3_42SetHeaderFieldFrom();
void mms3_43SetHeaderFieldTo();
void mms3_73DeleteCopiedMessage();
// Fills the recipients from a To list: split at ",", at most 20 of 51
// bytes; a "/TYPE" suffix ends the parse.
void mms3_45GetToListInMessage(const uint16_t* list);
uint8_t mms3_73SetHeaderFieldForSavedMM();
void mms3_80InsertReadReplyMessage();
void mms3_9ExtractInfosInMessage();
void mms3_27PictureMemoryFree(uint8_t first, uint8_t last);
uint8_t mms3_22CheckEventType();
void mms3_65MmsSetMsgSize(uint32_t size);
uint8_t mms3_79CheckReadReplyMessage();
uint16_t mms3_SlideColourToEngine(uint8_t colour);
uint8_t mms3_EngineColourToSlide(uint16_t colour);
uint8_t mms3_SlideTextFormat(uint8_t size, uint8_t style, uint8_t alignment);
// UCS-2 texts.
uint32_t mms3_200StrlenUCS2(const uint16_t* text);
uint16_t* mms3_202StrcpyUCS2(uint16_t* destination, const uint16_t* source);
uint16_t* mms_203StrcatUCS2(uint16_t* destination, const uint16_t* source);
int mms3_204StrCmpUcs2(const uint16_t* a, const uint16_t* b);

// Recipients of the message being composed.
inline constexpr int kMmsRecipients = 20;
inline constexpr int kMmsAddressBytes = 51;
struct MmsRecipient {
  uint8_t used;
  char address[kMmsAddressBytes + 1];
};
struct MmsRecipients {
  uint8_t current;  // the recipient being edited, 0..19
  MmsRecipient entry[kMmsRecipients];
  char work[kMmsAddressBytes + 1];
};
extern MmsRecipients gs_Recipients;

// ---- Alert, indicators and memory state ----
// Status bits: 0x01 memory full, 0x02 unread messages, 0x04 a retrieval
// runs (with 0x02 only).
uint8_t mms3_97CheckMemoryStatus();
void mms3_95ControlIcon();
void mms3_96ControlLookFlag();
void mms3_116ControlMemoryFullIcon();
// One alert step; force 1 alerts even with nothing to signal.
void mms3_93ControlAlert(uint8_t force);
void mms3_94ControlAlertRepetition(uint8_t active);
void mms3_92ResetAlertParam();
int mms3_63MmsMemoryCheck();
// Kilobytes rounded up.
uint16_t mms3_62GetUsedSizeInKB(uint32_t bytes);
void mms3_72GetMemoryStatus();
void mms3_61TFSErrManagement(int status);
// The memory-full text of the operation gv_MmsMemoryReturn names, in the
// edit buffer's first slot.
void mms3_64MmsMemoryFull();
extern uint8_t mmi_mms_led_counter;
struct MmsMemoryStatusScreen {
  uint8_t page;
  uint8_t lastPage;
  uint32_t freeSpace;
  uint32_t totalUsed;
  uint32_t used[10];  // inbox, outbox, draft, my folder, templates, voice, MMS pictures, MMS sounds, WAP pictures, WAP sounds
};
extern MmsMemoryStatusScreen gs_MmsMemoryStatusScreen;

// ---- Index backup, recovery and engine restart ----
inline constexpr uint8_t MMS_STATUS_MM_BACKUP_SET = 6;
inline constexpr uint8_t MMS_STATUS_MM_BACKUP_DEL = 7;
void mms3_208HandleMmBackup(uint8_t command);
// Restores the index from the backup when it is missing or 4 bytes or less.
void mms3_210RecoverMmIdx();
void mms3_211RecoverMemoryLeak();
void mms3_212SetOutOfMemoryOccur();
void mms3_117SetMmsApiErrStatus(uint16_t status);
extern std::atomic<uint8_t> gv_OutOfMemoryOccur;
extern std::atomic<uint8_t> gv_MemoryRecovered;
extern std::atomic<uint16_t> gv_MmsApiErrStatus;

// ---- Cut media and addresses ----
inline constexpr int kMmsCutEntries = 10;
inline constexpr int kMmsCutNameBytes = 44;
struct MmsCutGroup {
  uint8_t count;
  uint32_t type[kMmsCutEntries];
  char name[kMmsCutEntries][kMmsCutNameBytes];
  uint32_t size[kMmsCutEntries];
  uint8_t* data[kMmsCutEntries];
  uint8_t drm[kMmsCutEntries];
};
struct MmsCutMedia {
  uint8_t selected;
  int32_t lastSaveResult;
  uint8_t nameGiven;
  char saveName[kMmsCutNameBytes];
  MmsCutGroup picture;
  uint8_t soundPlaying;
  uint8_t amrPlaying;
  MmsCutGroup sound;
};
inline constexpr int kMmsCutNumberChars = 42;
struct MmsCutAddress {
  uint8_t numberCount;
  char number[kMmsCutEntries][kMmsCutNumberChars + 1];
  uint8_t emailCount;
  char email[kMmsCutEntries][kMmsAddressBytes + 1];
  uint8_t webCount;
  char web[kMmsCutEntries][kMmsAddressBytes + 1];
  uint8_t selected;
};
// The sender: type 0 none, 1 other, 2 e-mail, 3 telephone number.
struct MmsAddress {
  uint8_t type;
  char text[kMmsAddressBytes + 1];
};
extern MmsCutMedia gs_CutMedia;
extern MmsCutAddress gs_CutAddress;
extern MmsAddress gs_Address;

// 1 imy, amr, mid, mmf; 0 jpg, gif, wbmp, png, bmp; 3 smidi, wav; 4 others.
uint8_t mms3_206MmsGetCutMediaType(uint32_t objectType);
void mms3_10ExtractObjectsInMessage();
void mms3_66ExtractableMediaMemoryFree();
void mms3_46GetFromInMessage(MmsAddress* record);
uint16_t mms3_214CutSpaceInString(char* text);
void mms3_102gv_ApplicationId_Sound(uint8_t kind);
// The address without its "/TYPE" suffix, at most 55 bytes of UTF-8.
void mms3_14GetAddressExceptType(const uint16_t* address, char* out, uint16_t size);
// Only trace their names.
void mms3_67ExtractableMediaSetAsWallpaper();
void mms3_68ExtractableMediaSetAsRingtone();
// Saves the selected cut picture into folder 17, the selected sound into
// 16 (AMR) or 19; the file layer's result.
int mms3_69ExtractableMediaSavePicture();
int mms3_70ExtractableMediaSaveSound();
void mms3_71ExtractableMediaPlaySound();
// The sound format of the data (object type), 0 when not recognised.
uint32_t mms3_CheckSoundFormat(const uint8_t* data, uint32_t size);
// Completes a name's extension from the type (a dot and the type's first
// extension when the name has none of 3 to 5 characters).
void mms3_CompleteExtension(char* name, uint32_t type);
