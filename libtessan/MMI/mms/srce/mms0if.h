// The MMS module's entries (column 19 of the MMI module table): init,
// build-and-send, reply, indication, condition and task, with the reply
// table and the module globals they clear and test.
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/srg/srg.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"

// Message boxes (gv_MmsMsgBoxLocation).
inline constexpr uint8_t kMmsBoxNone = 0;
inline constexpr uint8_t kMmsBoxInbox = 1;
inline constexpr uint8_t kMmsBoxOutbox = 2;
inline constexpr uint8_t kMmsBoxDraft = 4;
inline constexpr uint8_t kMmsBoxMyFolder = 8;

// The edit page of the message being composed and its slides.
inline constexpr int kMmsMaxSlides = 10;
inline constexpr int kMmsSlideTextBytes = 250;
inline constexpr int kMmsTitleBytes = 32;
struct MmsSlide {
  uint8_t picturePresent;
  uint16_t pictureFolder;
  char pictureName[44];
  uint16_t pictureIndex;
  uint32_t pictureData;
  uint32_t pictureSize;
  uint8_t soundPresent;
  uint16_t soundFolder;
  char soundName[44];
  uint16_t soundKind;
  uint32_t soundWord;
  uint32_t soundSize;
  uint8_t textPresent;
  char text[kMmsSlideTextBytes + 1];
  uint8_t v_Timing;
  uint8_t textColour;
  uint8_t textSize;
  uint8_t textStyle;
  uint8_t objectOrder;
  uint8_t textAlignment;
  MmsSlide* next;
  MmsSlide* previous;
};
struct MmsEditPage {
  uint8_t saved;
  uint8_t sending;
  uint8_t firstField;
  uint8_t lastField;
  uint8_t currentField;
  uint8_t currentSlide;
  uint8_t slideCount;
  uint32_t v_SizeOfMsg;
  uint8_t subjectPresent;
  char a_Title[kMmsTitleBytes + 1];
  MmsSlide* slide;
};
extern MmsEditPage* gp_MmsEditPage;
// The page's message size: the editor's title update sets it from the
// controller's task while the screens read it, so both go through these.
inline uint32_t mms_PageSize(const MmsEditPage* page) {
  return std::atomic_ref<uint32_t>(const_cast<MmsEditPage*>(page)->v_SizeOfMsg).load(std::memory_order_relaxed);
}
inline void mms_SetPageSize(MmsEditPage* page, uint32_t size) {
  std::atomic_ref<uint32_t>(page->v_SizeOfMsg).store(size, std::memory_order_relaxed);
}

// The handset's own number as the directory server gave it.
struct MmsFromData {
  uint8_t status;
  uint8_t length;
  char text[46];
};
extern MmsFromData gs_FromData;

extern uint8_t gs_MMSServerProfile_Index;
extern uint8_t gv_MmsMsgBoxLocation;
// Where the compose screen was entered from (gv_MmsWriteMMSReturn).
inline constexpr uint8_t MMS_WRITE_MMS_RETURN_MBOX_MMSSOUND = 5;
inline constexpr uint8_t MMS_WRITE_MMS_RETURN_MBOX_VOICE = 6;
inline constexpr uint8_t MMS_WRITE_MMS_RETURN_MBOX_MYSOUND = 7;
inline constexpr uint8_t MMS_WRITE_MMS_RETURN_MBOX_IMAGES = 8;
inline constexpr uint16_t kMmsPictureFolderId = 17;
extern uint8_t gv_MmsWriteMMSReturn;
extern uint8_t gv_GeneralInformation;
extern uint8_t gv_GeneralInformationPopup_AutoFail;
extern uint8_t gv_GeneralInformationPopup_MemFull;
extern uint8_t gv_GeneralInformationPopup_DeliveryReport;
extern uint8_t gv_GeneralInformationPopup_MsgFull;
extern uint8_t gv_GeneralInformationPopup_ErrorMsg;
extern uint32_t gs_NumberInMsgBox[5];
extern uint16_t gv_SortingMessageHeaderNumber;
extern MessageHeader** gp_SortingMessageHeaderList;
extern uint16_t gv_UnreadMessageNumber;
extern uint16_t gv_EVPlayErrorStatus;
extern uint8_t gv_MessageDeleteAll;
extern uint8_t gv_MmsIsPowerOff;
extern uint8_t gv_MsgboxRealTimeUpdate;
extern uint8_t gv_MMSBearerSelected;
// 1 while a packet-data session holds the audio path an AMR recording
// needs; this handset's bearers never do, so it stays 0.
extern uint8_t gv_gprs_amr_conflict_cond;
extern uint8_t gv_originalDeliveryReportValue;
extern uint16_t gv_bs_type;
extern uint8_t gv_MmsMsgStatus;
// gv_MmsMsgStatus bits: a stored message is played, the composed message
// is previewed, an animated picture is shown, the MMS screen has lost the
// display.
inline constexpr uint8_t kMmsMsgStatusPlayed = 0x02;
inline constexpr uint8_t kMmsMsgStatusPreview = 0x04;
inline constexpr uint8_t kMmsMsgStatusAnimated = 0x08;
inline constexpr uint8_t kMmsMsgStatusLostDisplay = 0x10;
// AMR playback progress.
extern uint8_t gv_progress;
extern uint16_t gv_amr_time;
extern uint8_t gv_amr_ind_check;
extern uint32_t gv_MmsAvailableSpace;
extern uint8_t gv_MmsMemoryReturn;
extern uint8_t gv_MmsMemoryStatusReturn;
// The WAP control process's browser state (exported by the program).
extern uint8_t gv_BrowserActivated;
// The MMS bearer's activations held (kept by the device layer).
extern uint8_t v_NumWapActivate;
extern uint8_t gv_MmsCutAddressLocation;
extern uint8_t gv_MmsMediaType;

// The reply table: the {confirmation, error} ids of each build-and-send
// operation.
inline constexpr uint16_t kMmsReplyOperations = 18;
extern const MmiReplyPair ga_mms_cnf_err_tab[kMmsReplyOperations];

void mms0_0init();
void mms0_1bs(const MccRecord* record);
// Reply operation 0: the picture or sound chosen where the compose screen
// was entered from goes into the current slide and the editor.
void mms0_InsertReturnedObject();
void mms0_2rp(RtkMessage* message, uint8_t status, const MccRecord* record);
void mms0_3ip(RtkMessage* message, const MccRecord* record);
uint8_t mms0_4if(RtkMessage* message, const MccRecord* record);
void mms0_5task(const MccRecord* record);

// The entries as the module table binds them.
MmiModuleEntry mms0_ModuleEntries();

// Defences of the entries.
inline constexpr uint32_t kMmsBadBsOperation = 0x7E000101;
inline constexpr uint32_t kMmsBadRpOperation = 0x7E000202;
inline constexpr uint32_t kMmsBadIpOperation = 0x7E000303;
inline constexpr uint32_t kMmsBadIfOperation = 0x7E000404;
inline constexpr uint32_t kMmsBadTaskOperation = 0x7E000505;
