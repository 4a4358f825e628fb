// The MMS module's requests to the MMS controller and the directory server,
// and the picture-slot readers.
#include "libtessan/MMI/mms/srce/mms2bs.h"

#include <cstdio>
#include <cstring>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/mmscommon/srce/mmsctr_msgs.h"

std::atomic<uint8_t> gv_MmsMmiSendPending{0};

uint8_t* ga_MmsDefaultPicture[kMmsPictureSlots];
char ga_MmsDefaultPictureName[kMmsPictureSlots][kMmsPictureNameBytes];
uint32_t gv_MmsDefaultPictureSize[kMmsPictureSlots];
uint8_t gv_MmsDefaultPictureDRM[kMmsPictureSlots];
uint16_t gv_ApplicationIdImage = 17;
uint16_t gv_ApplicationIdThumb = 22;
uint16_t gv_ApplicationIdSound = 19;

namespace {

constexpr uint32_t kPreviewNoMemory = 0x7E023D00;

MmsEventHandle& Handle() { return gs_MmsContext.s_MMIEventHandle; }
uint64_t HandleSlot() { return reinterpret_cast<uintptr_t>(&gs_MmsContext.s_MMIEventHandle); }
template <typename T>
uint64_t Slot(T* pointer) {
  return reinterpret_cast<uintptr_t>(pointer);
}

template <typename T>
T* NewRequest() {
  auto* m = static_cast<T*>(RtkGetMemory(sizeof(T)));
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(T) - sizeof(RtkMessage));
  return m;
}

void SetEventType(uint32_t type) {
  MmsEventHandle& h = Handle();
  h.engine[0] = h.engine[1] = h.engine[2] = 0;
  h.v_MMIEventType = type;
}

void Post(RtkMessageId id, void* m, bool handshake = true) {
  if (handshake) mms2_72WaitForMmsTaskPending();
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_MMS), id, m);
}

// Returns once the controller has carried the request out and given the
// semaphore back.
void PostAndWait(RtkMessageId id, void* m) {
  mms2_72WaitForMmsTaskPending();
  RtkSemConsume(MMS_SEM_SYNC);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_MMS), id, m);
  RtkSemConsume(MMS_SEM_SYNC);
  RtkSemProduce(MMS_SEM_SYNC);
}

void HeaderOnly(RtkMessageId id) { Post(id, RtkGetMemory(sizeof(RtkMessage))); }
void Word(RtkMessageId id) { Post(id, NewRequest<MmsCtrWordReq>()); }

void WithHandle(RtkMessageId id, uint32_t type, bool sync = false) {
  auto* m = NewRequest<MmsCtrSlotReq>();
  if (type != 0) SetEventType(type);
  m->slot = HandleSlot();
  if (sync)
    PostAndWait(id, m);
  else
    Post(id, m);
}

void WithMessageId(RtkMessageId id, bool sync) {
  auto* m = NewRequest<MmsCtrSlotReq>();
  m->slot = Handle().v_MessageId;
  if (sync)
    PostAndWait(id, m);
  else
    Post(id, m);
}

void InsertByName(const char* name, uint16_t tfsDirectory, bool handshake) {
  auto* m = NewRequest<MmsCtrInsertObjectReq>();
  m->directory = mms2_MmsDirectoryIdOf(tfsDirectory);
  mms2_NameToUcs2Be(name, m->name, sizeof m->name);
  Post(MAPI_MMSCTR_EV_INSERT_OBJECT_BY_NAME_REQ, m, handshake);
}

// TFS directory 10 + n -> engine directory id.
constexpr uint16_t kTfsToMmsDirectory[21] = {19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 10, 11, 13, 14, 15, 16, 17, 18, 20, 21};
constexpr uint16_t kFirstMmsTfsDirectory = 10;

}  // namespace

uint16_t mms2_MmsDirectoryIdOf(uint16_t tfsDirectory) {
  if (tfsDirectory < kFirstMmsTfsDirectory || tfsDirectory >= kFirstMmsTfsDirectory + 21) return 0;
  return kTfsToMmsDirectory[tfsDirectory - kFirstMmsTfsDirectory];
}

void mms2_NameToUcs2Be(const char* name, uint8_t* area, uint32_t bytes) {
  std::memset(area, 0, bytes);
  if (name == nullptr) return;
  // One unit is kept free for the terminator.
  for (uint32_t i = 0; 2 * i + 3 < bytes; ++i) {
    const auto c = static_cast<uint8_t>(name[i]);
    if (c == 0 || c == 0xFF) break;
    area[2 * i] = 0;
    area[2 * i + 1] = c;
  }
}

void mms2_72WaitForMmsTaskPending() {
  if (gv_MmsWapMmsTaskPending == 0) return;
  gv_MmsMmiSendPending = 1;
  RtkSemConsume(MMS_SEM_MMI);
  gv_MmsMmiSendPending = 0;
}

void mms2_0MapiMmsEditSendReq() { HeaderOnly(MAPI_MMSCTR_EDIT_SEND_REQ); }
void mms2_1MapiMmsEditSaveReq() { HeaderOnly(MAPI_MMSCTR_EDIT_SAVE_REQ); }
void mms2_7MapiMmsGetMessageReq() { HeaderOnly(MAPI_MMSCTR_GET_MESSAGE_REQ); }
void mms2_2MapiMmsGetTemplatesReq() { Word(MAPI_MMSCTR_GET_TEMPLATES_REQ); }
void mms2_3MapiMmsSetTemplatesReq() { Word(MAPI_MMSCTR_SET_TEMPLATES_REQ); }
void mms2_4MapiMmsAddTemplatesReq() { Word(MAPI_MMSCTR_ADD_TEMPLATES_REQ); }
void mms2_5MapiMmsDeleteTemplatesReq() { Word(MAPI_MMSCTR_DELETE_TEMPLATES_REQ); }
void mms2_6MapiMmsctrTerminateReq() { Word(MAPI_MMSCTR_TERMINATE_REQ); }

int mms2_9MapiMmsctrDalPostMsg(uint32_t event, uint16_t param1, uintptr_t param2, uintptr_t param3) {
  auto* m = NewRequest<MmsCtrDalPostMsg>();
  m->event = event;
  m->param1 = param1;
  m->param2 = param2;
  m->param3 = param3;
  mms2_72WaitForMmsTaskPending();
  return Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_MMS), MAPI_MMSCTR_DAL_POST_MSG, m);
}

bool mms2_WaitForPostedEvents(uint32_t milliseconds) {
  auto* m = NewRequest<MmsCtrDalPostMsg>();
  m->event = kMmsCtrPostedEventsMark;
  mms2_72WaitForMmsTaskPending();
  RtkSemConsume(MMS_SEM_SYNC);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_MMS), MAPI_MMSCTR_DAL_POST_MSG, m);
  const bool done = RtkSemConsumeFor(MMS_SEM_SYNC, milliseconds) == RtkOk;
  RtkSemProduce(MMS_SEM_SYNC);
  return done;
}

void mms2_10MapiMmsctrEVInitialiseReq() { HeaderOnly(MAPI_MMSCTR_EV_INITIALISE_REQ); }
void mms2_11MapiMmsctrEVUnInitialiseReq() { HeaderOnly(MAPI_MMSCTR_EV_UNINITIALISE_REQ); }
void mms2_12MapiMmsctrEVCreateDocReq() { WithHandle(MAPI_MMSCTR_EV_CREATE_DOC_REQ, MMI_EV_CREATE_MSG); }

void mms2_15MapiMmsctrEVReadExtractableItemReq() {
  auto* m = NewRequest<MmsCtrTwoSlotReq>();
  m->first = Slot(&gs_MmsContext.s_ExtractableItem);
  m->second = Slot(&gs_MmsContext.p_ExtractableData);
  PostAndWait(MAPI_MMSCTR_EV_READ_EXTRACTABLE_ITEM_REQ, m);
}

void mms2_16MapiMmsctrEVGetExtractableListReq() {
  auto* m = NewRequest<MmsCtrTwoSlotReq>();
  m->first = gs_MmsContext.v_ListSelector;
  m->second = Slot(&gs_MmsContext.s_ExtractableList);
  PostAndWait(MAPI_MMSCTR_EV_GET_EXTRACTABLE_LIST_REQ, m);
}

void mms2_18MapiMmsctrEVPlayMessageReq() { WithHandle(MAPI_MMSCTR_EV_PLAY_MESSAGE_REQ, MMI_EV_PLAY_MSG); }
void mms2_14MapiMmsctrEVOpenDocReq() { WithHandle(MAPI_MMSCTR_EV_OPEN_DOC_REQ, MMI_EV_OPEN_MSG); }
void mms2_13MapiMmsctrEVSwitchTextAndImageRegion() {
  Post(MAPI_MMSCTR_EV_SWITCH_TEXT_AND_IMAGE_REGION_REQ, NewRequest<MmsCtrTwoSlotReq>());
}

void mms2_13MapiMmsctrEVGetCurrentSlideInfoReq() {
  auto* m = NewRequest<MmsCtrTwoSlotReq>();
  m->first = Slot(&gs_MmsContext.s_SlideInfo);
  m->second = Slot(&gs_MmsContext.v_ObjectStatus);
  PostAndWait(MAPI_MMSCTR_EV_GET_CURRENT_SLIDE_INFO_REQ, m);
}

void mms2_17MapiMmsctrEVInsertObjectByNameReq(const char* name) { InsertByName(name, gv_ApplicationIdImage, true); }
void mms2_73MapiMmsctrEVInsertSoundObjectByNameReq(const char* name) {
  InsertByName(name, gv_ApplicationIdSound, false);
}

void mms2_21MapiMmsctrMMRetrieveMessageHeaderReq() { mms2_21RetrieveMessageHeaderOf(Handle().v_MessageId); }

void mms2_21RetrieveMessageHeaderOf(uint32_t id) {
  auto* m = NewRequest<MmsCtrTwoSlotReq>();
  m->first = id;
  m->second = Slot(&gs_MmsContext.p_MessageHeader);
  PostAndWait(MAPI_MMSCTR_MM_RETRIEVE_MESSAGE_HEADER_REQ, m);
}

void mms2_20MapiMmsctrMMCreateMessageEntryReq() {
  auto* m = NewRequest<MmsCtrTwoSlotReq>();
  MmsEventHandle& h = Handle();
  h.param[3] = 4;
  h.engine[0] = h.engine[1] = h.engine[2] = 0;
  gs_MmsContext.s_MessageFields = MessageHeader{};
  mms3_2InitMessageFields(&gs_MmsContext.s_MessageFields);
  m->first = HandleSlot();
  m->second = Slot(&gs_MmsContext.s_MessageFields);
  Post(MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_REQ, m);
}

void mms2_22MapiMmsctrMMModifyMessageParamsReq() {
  auto* m = NewRequest<MmsCtrTwoSlotReq>();
  SetEventType(MMI_MM_STORE_MSG_HDR);
  m->first = HandleSlot();
  m->second = Slot(gs_MmsContext.p_MessageHeader);
  PostAndWait(MAPI_MMSCTR_MM_MODIFY_MESSAGE_PARAMS_REQ, m);
}

void mms2_23MapiMmsctrMMListMessagesByParamReq(uint8_t management, uint32_t boxes) {
  if (management > 1) {
    upv2_1SpvTrace(kMmsTraceId, "[ERROR]mms2_23MapiMmsctrMMListMessagesByParamReq (v_ListManagement:%d)", management);
    return;
  }
  MessageHeaderList** list = management == 0 ? &gs_MmsContext.p_MessageHeaderList : &gs_MmsContext.p_MsgBoxHeaderList;
  mms3_17FreeMessageHeaderList(management);
  auto* m = NewRequest<MmsCtrTwoSlotReq>();
  m->first = Slot(list);
  m->second = boxes;
  PostAndWait(MAPI_MMSCTR_MM_LIST_MESSAGES_BY_PARAM_REQ, m);
}

void mms2_24MapiMmsctrMMDeleteMessageReq() { WithHandle(MAPI_MMSCTR_MM_DELETE_MESSAGE_REQ, MMI_MM_DELETE_MSG, true); }
void mms2_25MapiMmsctrMMBeginUpdateHeaderReq() { WithMessageId(MAPI_MMSCTR_MM_BEGIN_UPDATE_HEADER_REQ, true); }
void mms2_26MapiMmsctrMMCommitUpdateHeaderReq() {
  WithHandle(MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_REQ, MMI_MM_COMMIT_UPDATE_MSG, true);
}

void mms2_27MapiMmsctrMMUtilGetHeaderFieldReq(MSafeString* text) {
  auto* m = NewRequest<MmsCtrHeaderFieldReq>();
  MmsHeaderField& f = gs_MmsContext.s_HeaderField;
  m->fieldType = f.v_FieldType;
  m->messageId = Handle().v_MessageId;
  m->folder = Slot(&f.v_Folder);
  m->messageClass = Slot(&f.v_MessageClass);
  m->text = Slot(text);
  m->argument = Slot(&f.v_Argument);
  Post(MAPI_MMSCTR_MM_UTIL_GET_HEADER_FIELD_REQ, m);
}

void mms2_28MapiMmsctrMMUtilSetHeaderFieldReq(MSafeString* text) {
  auto* m = NewRequest<MmsCtrHeaderFieldReq>();
  const MmsHeaderField& f = gs_MmsContext.s_HeaderField;
  m->fieldType = f.v_FieldType;
  m->messageId = Handle().v_MessageId;
  m->folder = f.v_Folder;
  m->messageClass = f.v_MessageClass;
  m->text = Slot(text);
  m->argument = f.v_Argument;
  PostAndWait(MAPI_MMSCTR_MM_UTIL_SET_HEADER_FIELD_REQ, m);
}

void mms2_40MapiMmsctrTMGetMessageReq() { WithHandle(MAPI_MMSCTR_TM_GET_MESSAGE_REQ, MMI_TM_GET_MSG); }
void mms2_41MapiMmsctrTMSendMessageReq() { WithHandle(MAPI_MMSCTR_TM_SEND_MESSAGE_REQ, MMI_TM_SEND_MSG); }
void mms2_42MapiMmsctrTMForwardMessageReq() { WithHandle(MAPI_MMSCTR_TM_FORWARD_MESSAGE_REQ, MMI_TM_FORWARD_MSG); }
void mms2_43MapiMmsctrTMGetMessageCancelReq() { WithMessageId(MAPI_MMSCTR_TM_GET_MESSAGE_CANCEL_REQ, false); }
void mms2_44MapiMmsctrTMSendMessageCancelReq() { WithMessageId(MAPI_MMSCTR_TM_SEND_MESSAGE_CANCEL_REQ, false); }
void mms2_45MapiMmsctrTMProcessAckForMessageReq() {
  WithHandle(MAPI_MMSCTR_TM_PROCESS_ACK_FOR_MESSAGE_REQ, MMI_TM_PROCESS_ACK);
}

void mms2_76MmsMapiMmsctrFreeFuncReq(const uintptr_t* freeFunction, void* object) {
  auto* m = NewRequest<MmsCtrTwoSlotReq>();
  m->first = freeFunction != nullptr ? *freeFunction : 0;
  m->second = Slot(object);
  Post(MAPI_MMSCTR_OM_FREE_OBJECT_REQ, m);
}

namespace {
constexpr uint16_t kOwnNumberList = 4;
constexpr uint8_t kOwnNumberReadMode = 10;
}  // namespace

void mms2_70AppiOwnNumberStatusReq() {
  auto* m = NewRequest<MmsDirListStatusReq>();
  m->list = kOwnNumberList;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SPD), APPI_DIR_LIST_STATUS_REQ, m);
}

void mms2_71AppiOwnNumberReadReq() {
  auto* m = NewRequest<MmsDirReadReq>();
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_BITFIELD);
  const uint8_t line = b == nullptr ? 0 : static_cast<uint8_t>((b[2] >> 2) & 7);
  m->list = kOwnNumberList;
  m->record = line == 2 ? 2 : 1;
  m->mode = kOwnNumberReadMode;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SPD), APPI_DIR_READ_REQ, m);
}

// ---- Picture slots -------------------------------------------------------------

namespace {

void AsciiToUcs2(const char* text, uint16_t* out, size_t units) {
  size_t i = 0;
  for (; i + 1 < units && text[i] != 0; ++i) out[i] = static_cast<uint8_t>(text[i]);
  for (; i < units; ++i) out[i] = 0;
}

}  // namespace

int mms2_60MmsmediaReadPictureThumbnail(uint16_t pictureDirectory, uint16_t thumbDirectory, uint16_t index,
                                        uint8_t slot) {
  if (slot >= kMmsPictureSlots) return 11;
  char* name = ga_MmsDefaultPictureName[slot];
  std::memset(name, 0, kMmsPictureNameBytes);
  char listed[kMmsPictureNameBytes + 4] = {};
  int status = mmscommon0_35TFSGetAsciiFileName(pictureDirectory, index, listed);
  if (status != 0) return status;
  std::snprintf(name, kMmsPictureNameBytes, "%s", listed);
  status = mmscommon0_34TFSGetFileSize(pictureDirectory, index, &gv_MmsDefaultPictureSize[slot]);
  if (status != 0) return status;
  char base[kMmsPictureNameBytes] = {};
  std::snprintf(base, sizeof base, "%s", name);
  if (char* dot = std::strrchr(base, '.')) *dot = 0;
  char thumb[kMmsPictureNameBytes + 8] = {};
  std::snprintf(thumb, sizeof thumb, "%s.bmp", base);
  uint16_t thumbName[44] = {};
  AsciiToUcs2(thumb, thumbName, 44);
  if (ga_MmsDefaultPicture[slot] == nullptr)
    ga_MmsDefaultPicture[slot] = static_cast<uint8_t*>(RtkGetMemory(kMmsThumbnailBytes + 1));
  uint32_t thumbSize = 0;
  status = mmscommon0_7TFSGetFileSize(thumbDirectory, thumbName, &thumbSize);
  if (status != 0) return status;
  status = mmscommon0_1TFSReadFile(thumbDirectory, thumbName, ga_MmsDefaultPicture[slot], thumbSize,
                                   kMmsThumbnailBytes);
  if (status == 0) gv_MmsDefaultPictureDRM[slot] = mmscommon0_53TFSDRMCheck(thumbDirectory, thumbName) == 1 ? 1 : 0;
  return status;
}

int mms2_61MmsmediaReadPicturePreview(uint16_t pictureDirectory, uint16_t index, uint8_t slot) {
  if (slot >= kMmsPictureSlots) return 11;
  char* name = ga_MmsDefaultPictureName[slot];
  std::memset(name, 0, kMmsPictureNameBytes);
  char listed[kMmsPictureNameBytes + 4] = {};
  mmscommon0_35TFSGetAsciiFileName(pictureDirectory, index, listed);
  std::snprintf(name, kMmsPictureNameBytes, "%s", listed);
  uint32_t size = 0;
  int status = mmscommon0_34TFSGetFileSize(pictureDirectory, index, &size);
  if (status != 0) return status;
  uint16_t ucs2[44] = {};
  status = mmscommon0_36TFSGetUCS2FileName(pictureDirectory, index, ucs2);
  if (status != 0) return status;
  if (ga_MmsDefaultPicture[slot] == nullptr) {
    auto* block = static_cast<uint8_t*>(RtkGetDynMemory(size + 1));
    if (block == nullptr) {
      din3_0GeneralDefense(DIN3_BLOCKING, kPreviewNoMemory);
      return 1;
    }
    std::memset(block, 0xFF, size + 1);
    ga_MmsDefaultPicture[slot] = block;
  }
  // A reused buffer is read only as far as it reaches.
  size_t capacity = size + 1;
  if (!RtkIsLiveBlock(ga_MmsDefaultPicture[slot], &capacity)) return 11;
  if (capacity > size + 1) capacity = size + 1;
  status = mmscommon0_1TFSReadFile(pictureDirectory, ucs2, ga_MmsDefaultPicture[slot], size,
                                   static_cast<uint32_t>(capacity));
  if (status == 0) gv_MmsDefaultPictureDRM[slot] = mmscommon0_53TFSDRMCheck(pictureDirectory, ucs2) == 1 ? 1 : 0;
  return status;
}
