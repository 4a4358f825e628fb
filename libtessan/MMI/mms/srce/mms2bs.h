// The MMS module's requests to the MMS controller (process 42), sent from
// the MMI process after the hand-shake that keeps the MMI from posting
// while the controller waits for the network; ten of them (the nine of
// the message store and extractable items, and the current slide's
// information) return only when the controller has carried them out
// (semaphore 26). Also the
// own-number requests to the directory server and the picture-slot readers.
#pragma once

#include <atomic>
#include <cstdint>

#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"

// Set by the controller while it waits on MMS_SEM_WAP; set by the MMI
// while it waits on MMS_SEM_MMI behind that wait.
// The WAP control process's (exported by the program).
extern std::atomic<uint8_t> gv_MmsWapMmsTaskPending;
extern std::atomic<uint8_t> gv_MmsMmiSendPending;

// The four picture slots.
inline constexpr int kMmsPictureSlots = 4;
inline constexpr int kMmsPictureNameBytes = 44;
inline constexpr uint32_t kMmsThumbnailBytes = 3120;
extern uint8_t* ga_MmsDefaultPicture[kMmsPictureSlots];
extern char ga_MmsDefaultPictureName[kMmsPictureSlots][kMmsPictureNameBytes];
extern uint32_t gv_MmsDefaultPictureSize[kMmsPictureSlots];
extern uint8_t gv_MmsDefaultPictureDRM[kMmsPictureSlots];
// The current picture and sound folders (TFS directory numbers).
extern uint16_t gv_ApplicationIdImage;
extern uint16_t gv_ApplicationIdThumb;
extern uint16_t gv_ApplicationIdSound;

void mms2_72WaitForMmsTaskPending();
// Returns once the controller has dispatched the engine events posted
// before (true), or after `milliseconds` of board time without that (false).
bool mms2_WaitForPostedEvents(uint32_t milliseconds);

void mms2_0MapiMmsEditSendReq();
void mms2_1MapiMmsEditSaveReq();
void mms2_7MapiMmsGetMessageReq();
void mms2_2MapiMmsGetTemplatesReq();
void mms2_3MapiMmsSetTemplatesReq();
void mms2_4MapiMmsAddTemplatesReq();
void mms2_5MapiMmsDeleteTemplatesReq();
void mms2_6MapiMmsctrTerminateReq();
int mms2_9MapiMmsctrDalPostMsg(uint32_t event, uint16_t param1, uintptr_t param2, uintptr_t param3);
void mms2_10MapiMmsctrEVInitialiseReq();
void mms2_11MapiMmsctrEVUnInitialiseReq();
void mms2_12MapiMmsctrEVCreateDocReq();
void mms2_15MapiMmsctrEVReadExtractableItemReq();
void mms2_16MapiMmsctrEVGetExtractableListReq();
void mms2_18MapiMmsctrEVPlayMessageReq();
void mms2_14MapiMmsctrEVOpenDocReq();
void mms2_13MapiMmsctrEVSwitchTextAndImageRegion();
void mms2_13MapiMmsctrEVGetCurrentSlideInfoReq();
void mms2_17MapiMmsctrEVInsertObjectByNameReq(const char* name);
void mms2_73MapiMmsctrEVInsertSoundObjectByNameReq(const char* name);
void mms2_21MapiMmsctrMMRetrieveMessageHeaderReq();
// The same for the message `id`, leaving the event handle as it is.
void mms2_21RetrieveMessageHeaderOf(uint32_t id);
void mms2_20MapiMmsctrMMCreateMessageEntryReq();
void mms2_22MapiMmsctrMMModifyMessageParamsReq();
// List management 0 (working list) or 1 (message-box list); the box mask.
void mms2_23MapiMmsctrMMListMessagesByParamReq(uint8_t management, uint32_t boxes);
void mms2_24MapiMmsctrMMDeleteMessageReq();
void mms2_25MapiMmsctrMMBeginUpdateHeaderReq();
void mms2_26MapiMmsctrMMCommitUpdateHeaderReq();
void mms2_27MapiMmsctrMMUtilGetHeaderFieldReq(MSafeString* text);
void mms2_28MapiMmsctrMMUtilSetHeaderFieldReq(MSafeString* text);
void mms2_40MapiMmsctrTMGetMessageReq();
void mms2_41MapiMmsctrTMSendMessageReq();
void mms2_42MapiMmsctrTMForwardMessageReq();
void mms2_43MapiMmsctrTMGetMessageCancelReq();
void mms2_44MapiMmsctrTMSendMessageCancelReq();
void mms2_45MapiMmsctrTMProcessAckForMessageReq();
void mms2_76MmsMapiMmsctrFreeFuncReq(const uintptr_t* freeFunction, void* object);
void mms2_70AppiOwnNumberStatusReq();
void mms2_71AppiOwnNumberReadReq();

// The engine directory id of a TFS directory number (10 to 30), 0 for another.
uint16_t mms2_MmsDirectoryIdOf(uint16_t tfsDirectory);
// Converts an ASCII name (stopping at NUL or 0xFF) into big-endian UCS-2
// in a zero-filled area of `bytes` bytes.
void mms2_NameToUcs2Be(const char* name, uint8_t* area, uint32_t bytes);

// The picture readers: 0 or the file layer's error.
int mms2_60MmsmediaReadPictureThumbnail(uint16_t pictureDirectory, uint16_t thumbDirectory, uint16_t index,
                                        uint8_t slot);
int mms2_61MmsmediaReadPicturePreview(uint16_t pictureDirectory, uint16_t index, uint8_t slot);
