// The MMS module's entries: init, build-and-send, reply, indication and
// task, with the reply table.
#include "libtessan/MMI/mms/srce/mms0if.h"

#include <algorithm>
#include <cstring>

#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/srg/srg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0task.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/Mms/mmscommon/srce/mmsctr_msgs.h"

// Defines the module's shared state and handles the script's requests, replies, indications and
// tasks. A row's attrib2 selects the operation: mms0_1bs sets the context and the edit page and
// sends a request, the reply table pairs that request number with its two possible answers, and
// mms0_2rp takes the answer's data back into the state. mms0_3ip follows progress messages, and
// mms0_5task looks its work up in a table built on first use. mms0_0init puts the state back to
// its starting values, and mms0_ModuleEntries hands the entry points out together.
MmsContext gs_MmsContext;
MmsEditPage* gp_MmsEditPage = nullptr;
MmsFromData gs_FromData;
uint8_t gs_MMSServerProfile_Index = 0;
uint8_t gv_MmsMsgBoxLocation = kMmsBoxNone;
uint8_t v_NumWapActivate = 0;
uint8_t gv_MmsWriteMMSReturn = 0;
uint8_t gv_GeneralInformation = 0;
uint8_t gv_GeneralInformationPopup_AutoFail = 0;
uint8_t gv_GeneralInformationPopup_MemFull = 0;
uint8_t gv_GeneralInformationPopup_DeliveryReport = 0;
uint8_t gv_GeneralInformationPopup_MsgFull = 0;
uint8_t gv_GeneralInformationPopup_ErrorMsg = 0;
uint32_t gs_NumberInMsgBox[5];
uint16_t gv_SortingMessageHeaderNumber = 0;
MessageHeader** gp_SortingMessageHeaderList = nullptr;
uint16_t gv_UnreadMessageNumber = 0;
uint16_t gv_EVPlayErrorStatus = 0;
uint8_t gv_MessageDeleteAll = 0;
uint8_t gv_MmsIsPowerOff = 0;
uint8_t gv_MsgboxRealTimeUpdate = 0;
// mms0_0init sets the same starting value of 2; condition 78 replaces it with the mode from the
// server profile.
uint8_t gv_MMSBearerSelected = 2;
uint8_t gv_gprs_amr_conflict_cond = 0;
uint8_t gv_originalDeliveryReportValue = 0;
// Number of the request last run by mms0_1bs. Request 17 sends it along with its save message.
uint16_t gv_bs_type = 0;
// A set of flag bits, so new ones are added with |= and leave the others alone.
uint8_t gv_MmsMsgStatus = 0;
uint8_t gv_progress = 0;
uint16_t gv_amr_time = 0;
uint8_t gv_amr_ind_check = 0;
uint32_t gv_MmsAvailableSpace = 0;
uint8_t gv_MmsMemoryReturn = 0;
uint8_t gv_MmsMemoryStatusReturn = 0;
uint8_t gv_MmsCutAddressLocation = 0;
uint8_t gv_MmsMediaType = 0;

// Indexed by the request number of mms0_1bs, with the confirmation first and the error second, so
// the rows must stay in step with that switch. Rows 3 and 17 wait for the same pair: the message
// alone does not tell which of the two saves it answers.
const MmiReplyPair ga_mms_cnf_err_tab[kMmsReplyOperations] = {
    {MAPI_MMSCTR_CHECK_EDITOR_VIEWER_CNF, MAPI_MMSCTR_CHECK_EDITOR_VIEWER_ERR},  // 0
    {MAPI_MMSCTR_CHECK_PLAY_VIEWER_CNF, MAPI_MMSCTR_CHECK_PLAY_VIEWER_ERR},      // 1
    {MAPI_MMSCTR_EDIT_SEND_CNF, MAPI_MMSCTR_EDIT_SEND_ERR},                      // 2
    {MAPI_MMSCTR_EDIT_SAVE_CNF, MAPI_MMSCTR_EDIT_SAVE_ERR},                      // 3
    {MAPI_MMSCTR_GET_MESSAGE_CNF, MAPI_MMSCTR_GET_MESSAGE_ERR},                  // 4
    {MAPI_MMSCTR_GET_TEMPLATES_CNF, MAPI_MMSCTR_GET_TEMPLATES_ERR},              // 5
    {MAPI_MMSCTR_SET_TEMPLATES_CNF, MAPI_MMSCTR_SET_TEMPLATES_ERR},              // 6
    {MAPI_MMSCTR_ADD_TEMPLATES_CNF, MAPI_MMSCTR_ADD_TEMPLATES_ERR},              // 7
    {MAPI_MMSCTR_DELETE_TEMPLATES_CNF, MAPI_MMSCTR_DELETE_TEMPLATES_ERR},        // 8
    {MAPI_MMSCTR_TERMINATE_CNF, MAPI_MMSCTR_TERMINATE_ERR},                      // 9
    {APPI_DIR_LIST_STATUS_CNF, APPI_DIR_LIST_STATUS_ERR},                        // 10
    {APPI_DIR_READ_CNF, APPI_DIR_READ_ERR},                                      // 11
    {0, 0},                                                                      // 12
    {MOBI_AMR_RAM_BEGIN_IND, MOBI_AMR_RAM_PLAYBACK_CNF},                         // 13
    {MOBI_AMR_RAM_PLAYBACK_CNF, 0},                                              // 14
    {MOBI_AMR_RAM_PLAYBACK_CNF, MOBI_AMR_RAM_PLAYBACK_ERR},                      // 15
    {0, 0},                                                                      // 16
    {MAPI_MMSCTR_EDIT_SAVE_CNF, MAPI_MMSCTR_EDIT_SAVE_ERR},                      // 17
};

namespace {

constexpr uint8_t kAmrVolumeKind = 3;
constexpr uint8_t kAmrVolumeLevels = 5;
constexpr uint16_t kTaskOperations = 134;

// Byte n of the message, 0 past its end.
uint8_t MessageByte(const RtkMessage* m, size_t offset) {
  // The offset counts from the start of the message structure, header included, and is held
  // against the message's own length. A null or short message therefore reads as zeros, which the
  // reply handlers rely on.
  if (m == nullptr || offset >= m->length) return 0;
  return reinterpret_cast<const uint8_t*>(m)[offset];
}

// Marks both the context and the page as sending. The callers do this before posting the save, so
// the state is in place when the message is handled.
void StartSend() {
  gs_MmsContext.v_EditorMode = kMmsModeSending;
  if (gp_MmsEditPage != nullptr) gp_MmsEditPage->sending = 1;
}

// Picks the request by what is still open for the selected message: four statuses only need the
// acknowledgement processed, two need the message itself fetched. The status comes from the
// context, where condition 50 puts it.
void Retrieve() {
  MmsContext& c = gs_MmsContext;
  c.v_EditorMode = kMmsModeRetrieving;
  const auto id = static_cast<int32_t>(c.s_MMIEventHandle.v_MessageId);
  // A deferred message whose notification was answered is no longer listed.
  if (mms3_100GetReceivingMmsStatus(id) != MMS_IDLE) mms3_98SetReceivingMmsStatus(id, MMS_IDLE);
  // Copies the context's status to the message before the switch; the default branch overwrites
  // both with 0.
  mms3_108SetMmsMessageStatus(id, c.v_MmsMessageStatus);
  switch (c.v_MmsMessageStatus) {
    case kMmsDeferredNotiAckFail:
    case kMmsImmediateDownloadFail:
    case kMmsImmediateAckFail:
    case kMmsThirdTypePending:
      mms2_45MapiMmsctrTMProcessAckForMessageReq();
      break;
    case kMmsDeferredDownloadFailOrNotiArrived:
    case kMmsThirdTypeNotPending:
      mms2_40MapiMmsctrTMGetMessageReq();
      break;
    default:
      // An unknown status is not fatal: it is traced, reset to 0 in the context and for the
      // message, and the message is fetched as if new.
      upv2_1SpvTrace(kMmsTraceId, "Illegal Message Status=%d", static_cast<int>(c.v_MmsMessageStatus));
      c.v_MmsMessageStatus = 0;
      mms3_108SetMmsMessageStatus(id, 0);
      mms2_40MapiMmsctrTMGetMessageReq();
      break;
  }
}

void SendWapParameter(uint16_t parameter) {
  auto* m = static_cast<MmsWctrChangedParameterReq*>(RtkGetMemory(sizeof(MmsWctrChangedParameterReq)));
  m->parameter = parameter;
  // Both reserved fields are written so that the message's contents do not depend on what the
  // allocated memory held.
  m->reserved[0] = m->reserved[1] = 0;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_WCTR), MAPI_WCTR_CHANGED_PARAMETER_ASER_REQ, m);
}

// Task rows: the operations not built trace only.
void TraceOnlyTask(const MccRecord*) {}
// Rows start as null, and an operation without an entry stays so until mms0_5task puts
// TraceOnlyTask in its place. Fill skips numbers of 134 and above, and if two lists name the same
// operation the one filled later wins.
struct MmsTaskTable {
  MmsTask row[kTaskOperations] = {};
  void Fill(const MmsTaskRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i)
      if (rows[i].op < kTaskOperations) row[rows[i].op] = rows[i].task;
  }
};
const MmsTaskTable& Tasks() {
  // Built once, on the first task, and kept. Waiting until then means the row lists defined in
  // other files are not read while the program's static objects are still being set up.
  static const MmsTaskTable table = [] {
    MmsTaskTable t;
    t.Fill(kMmsComposeTaskRows, kMmsComposeTaskRowCount);
    t.Fill(kMmsSettingsTaskRows, kMmsSettingsTaskRowCount);
    t.Fill(kMmsVoiceTaskRows, kMmsVoiceTaskRowCount);
    t.Fill(kMmsBoxTaskRows, kMmsBoxTaskRowCount);
    t.Fill(kMmsInfoTaskRows, kMmsInfoTaskRowCount);
    return t;
  }();
  return table;
}

}  // namespace

void mms0_0init() {
  upv2_1SpvTrace(kMmsTraceId, "mms0_0init()");
  MmsMemoryChecks memory;
  // The two checks are handed over as functions, so the memory state is read when it is needed and
  // not frozen at init.
  memory.MemoryFull = [] { return static_cast<int>(mms3_75IsMemoryFull()); };
  memory.MemoryRecovered = [] { return static_cast<int>(gv_MemoryRecovered.load()); };
  mms_InstallMemoryChecks(memory);
  gp_MmsEditPage = nullptr;
  gs_MmsContext = MmsContext{};
  mms1_ClearIconLists();
  gs_MMSServerProfile_Index = 0;
  gv_MmsMsgBoxLocation = kMmsBoxNone;
  gv_MmsWriteMMSReturn = 0;
  mms3_12SetRetrievingList(-1, 1);
  gv_GeneralInformation = 0;
  gv_GeneralInformationPopup_AutoFail = 0;
  gv_GeneralInformationPopup_MemFull = 0;
  gv_GeneralInformationPopup_DeliveryReport = 0;
  gv_GeneralInformationPopup_MsgFull = 0;
  gv_GeneralInformationPopup_ErrorMsg = 0;
  mms3_112SetSendingMmsStatus(-1, kMmsResetSendingList);
  std::memset(gs_NumberInMsgBox, 0, sizeof gs_NumberInMsgBox);
  gp_SortingMessageHeaderList = nullptr;
  gv_SortingMessageHeaderNumber = 0;
  gv_UnreadMessageNumber = 0;
  gs_Recipients = MmsRecipients{};
  gs_CutAddress = MmsCutAddress{};
  gs_CutMedia = MmsCutMedia{};
  gv_EVPlayErrorStatus = 0;
  gv_MMSBearerSelected = 2;
  gv_MessageDeleteAll = 0;
  gv_MmsIsPowerOff = 0;
  gv_MsgboxRealTimeUpdate = 0;
  const uint8_t* send = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_SEND_SETTING);
  // Remembers byte 3 of the send settings as found at start, or 0 if the block is missing.
  gv_originalDeliveryReportValue = send != nullptr ? send[3] : 0;
}

void mms0_1bs(const MccRecord* record) {
  const uint16_t op = record->v_attrib2;
  upv2_1SpvTrace(kMmsTraceId, "Execute mms0_1bs BSRP#:%d", op);
  // Has to be stored before the switch, because request 17 reads it back for its save message.
  gv_bs_type = op;
  MmsContext& c = gs_MmsContext;
  switch (op) {
    case 2:
      // The copied message is removed before the new save starts; requests 3 and 17 keep the same
      // order.
      mms3_73DeleteCopiedMessage();
      StartSend();
      mms2_9MapiMmsctrDalPostMsg(ETSN_SaveMsg, 0, 0, 0);
      break;
    case 3:
      mms3_73DeleteCopiedMessage();
      // The saved flag and the event type are set ahead of the save request, which takes no
      // arguments here and has to find them in the shared state.
      if (gp_MmsEditPage != nullptr) gp_MmsEditPage->saved = 1;
      c.s_MMIEventHandle.v_MMIEventType = MMI_EV_CREATE_MSG;
      mms2_1MapiMmsEditSaveReq();
      break;
    case 4:
      Retrieve();
      break;
    case 5:
      mms2_2MapiMmsGetTemplatesReq();
      break;
    case 6:
      mms2_3MapiMmsSetTemplatesReq();
      break;
    case 7:
      mms2_4MapiMmsAddTemplatesReq();
      break;
    case 8:
      mms2_5MapiMmsDeleteTemplatesReq();
      break;
    case 9:
      mms2_6MapiMmsctrTerminateReq();
      break;
    case 10:
      mms2_70AppiOwnNumberStatusReq();
      break;
    case 11:
      mms2_71AppiOwnNumberReadReq();
      break;
    case 12:
      SendWapParameter(record->v_attrib3);
      break;
    case 15:
      // Sends nothing: it only marks AMR playback as running. Reply 15 clears the mark, and
      // condition 47 reads it.
      gs_CutMedia.amrPlaying = 1;
      break;
    case 17:
      mms3_73DeleteCopiedMessage();
      StartSend();
      // The event type changes only if the saved message's header fields were set, that is on a
      // nonzero result; otherwise the earlier type stays.
      if (mms3_73SetHeaderFieldForSavedMM() != 0) c.s_MMIEventHandle.v_MMIEventType = MMI_MM_CREATE_MSG;
      // The save carries the request type, which the controller's answer tests.
      mms2_9MapiMmsctrDalPostMsg(ETSN_SaveMsg, gv_bs_type, 0, 0);
      break;
    // Valid numbers that need no work here. They are listed so that they do not reach the default
    // branch, which raises the blocking defense.
    case 0:
    case 1:
    case 13:
    case 14:
    case 16:
      break;
    default:
      din3_0GeneralDefense(DIN3_BLOCKING, kMmsBadBsOperation);
      break;
  }
}

// Puts the object chosen in another screen into the current slide. gv_MmsWriteMMSReturn tells
// where the user comes back from and so which list the choice is in. The slide's fields are filled
// first and the insert request is sent last, with the name taken from the slide. Without a slide
// or for another return code nothing happens.
void mms0_InsertReturnedObject() {
  MmsSlide* slide = gp_MmsEditPage != nullptr ? gp_MmsEditPage->slide : nullptr;
  if (slide == nullptr) return;
  switch (gv_MmsWriteMMSReturn) {
    case MMS_WRITE_MMS_RETURN_MBOX_IMAGES: {
      if (gv_ImageListIndex < gv_NbImage) return;
      const auto at = static_cast<uint16_t>(gv_ImageListIndex - gv_NbImage);
      char name[sizeof slide->pictureName] = {};
      uint32_t size = 0;
      // A missing name ends the insert before the slide is touched. A missing size does not: the
      // picture is inserted with size 0.
      if (mmscommon0_35TFSGetAsciiFileName(kMmsPictureFolderId, at, name) != 0) return;
      if (mmscommon0_34TFSGetFileSize(kMmsPictureFolderId, at, &size) != 0) size = 0;
      slide->picturePresent = 1;
      slide->pictureFolder = kMmsPictureFolderId;
      slide->pictureIndex = at;
      slide->pictureSize = size;
      std::memcpy(slide->pictureName, name, sizeof slide->pictureName);
      slide->pictureName[sizeof slide->pictureName - 1] = 0;
      mms2_17MapiMmsctrEVInsertObjectByNameReq(slide->pictureName);
      break;
    }
    case MMS_WRITE_MMS_RETURN_MBOX_MMSSOUND:
    case MMS_WRITE_MMS_RETURN_MBOX_VOICE:
      slide->soundPresent = 1;
      slide->soundFolder = gv_ApplicationIdSound;
      slide->soundKind = 1;
      slide->soundSize = mms1_00GetFileSizeFromAsciiFileName(gv_ApplicationIdSound, gv_MMSSoundFileName, nullptr);
      // Clearing the field and copying at most one byte less than it holds leaves a terminator
      // even if the file name fills its own buffer.
      std::memset(slide->soundName, 0, sizeof slide->soundName);
      std::memcpy(slide->soundName, gv_MMSSoundFileName,
                  std::min(sizeof slide->soundName - 1, strnlen(gv_MMSSoundFileName, kMmsSoundFileNameSize)));
      mms2_73MapiMmsctrEVInsertSoundObjectByNameReq(slide->soundName);
      break;
    case MMS_WRITE_MMS_RETURN_MBOX_MYSOUND: {
      // The user melody the list stands on, copied into the temporary folder.
      if (gv_MboxMelIndex >= kUserMelodyCount) return;
      char name[sizeof slide->soundName] = {};
      // The copy must succeed before the sound folder and the slide are changed; if it fails, both
      // keep their earlier values.
      if (!mms0_CopyUserMelodyEntry(gv_DspMelodyList[gv_MboxMelIndex], name, sizeof name)) return;
      gv_ApplicationIdSound = kMmsTemporaryFolder;
      slide->soundPresent = 1;
      slide->soundFolder = kMmsTemporaryFolder;
      slide->soundKind = 1;
      slide->soundSize = mms1_00GetFileSizeFromAsciiFileName(kMmsTemporaryFolder, name, nullptr);
      std::memcpy(slide->soundName, name, sizeof slide->soundName);
      slide->soundName[sizeof slide->soundName - 1] = 0;
      mms2_73MapiMmsctrEVInsertSoundObjectByNameReq(slide->soundName);
      break;
    }
    default:
      break;
  }
}

// Takes the answer to the request of the same number into the module's state. A status of 1 marks
// success; operations 10 and 11 look at it, the others act without testing it.
void mms0_2rp(RtkMessage* message, uint8_t status, const MccRecord* record) {
  const uint16_t op = record->v_attrib2;
  upv2_1SpvTrace(kMmsTraceId, "Execute mms0_2rp RP#:%d", op);
  switch (op) {
    case 0:
      mms0_InsertReturnedObject();
      break;
    case 1:
      if (gv_MmsMsgBoxLocation == kMmsBoxInbox || gv_MmsMsgBoxLocation == kMmsBoxMyFolder) mms3_10ExtractObjectsInMessage();
      gv_MmsMsgStatus |= kMmsMsgStatusPlayed;
      // Playback is resumed and play mode set, in this order, only while the display is still
      // held; the played flag above is set in either case.
      if ((gv_MmsMsgStatus & kMmsMsgStatusLostDisplay) == 0) {
        mms2_9MapiMmsctrDalPostMsg(ETSN_Resume, 0, 0, 0);
        mms2_9MapiMmsctrDalPostMsg(ETSN_PlayMode, 0, 0, 0);
      }
      break;
    case 10:
      // Starts from "no number" and turns to 1 only for a successful reply whose byte 16 is
      // nonzero. The length stored here limits the text that operation 11 copies, so 10 has to
      // come first.
      gs_FromData.status = 0;
      if (status == 1 && MessageByte(message, 16) != 0) {
        gs_FromData.status = 1;
        gs_FromData.length = MessageByte(message, 18);
      }
      break;
    case 11: {
      // The field holds 45 characters and a terminator.
      const size_t keep = gs_FromData.length < sizeof gs_FromData.text - 1 ? gs_FromData.length
                                                                           : sizeof gs_FromData.text - 1;
      std::memset(gs_FromData.text, 0, sizeof gs_FromData.text);
      if (status == 1)
        for (size_t i = 0; i < keep; ++i) gs_FromData.text[i] = static_cast<char>(MessageByte(message, 74 + i));
      // Measured again because the text can be shorter than announced: if 20 characters were
      // promised but the message ends after 12, the rest reads as zeros and the length becomes 12.
      // After a failed read it is 0.
      gs_FromData.length = static_cast<uint8_t>(std::strlen(gs_FromData.text));
      break;
    }
    case 13:
      // The remainder keeps the level within 0 to 4; a stored volume of 7 is set as 2.
      hau3_3SetVolume(kAmrVolumeKind, static_cast<uint8_t>(gv_Amr_Play_Volume % kAmrVolumeLevels));
      break;
    case 15:
      gs_CutMedia.amrPlaying = 0;
      break;
    case 3:
    // Both kinds of save, 3 and 17, refresh the header fields from here, whatever the status.
    case 17:
      mms3_40SetHeaderField();
      break;
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 14:
    case 16:
      break;
    default:
      din3_0GeneralDefense(DIN3_BLOCKING, kMmsBadRpOperation);
      break;
  }
}

// Operation 0 notes the playback progress, operation 1 a size; other numbers raise the blocking
// defense.
void mms0_3ip(RtkMessage* message, const MccRecord* record) {
  const uint16_t op = record->v_attrib2;
  upv2_1SpvTrace(kMmsTraceId, "Execute mms0_3ip IP#:%d", op);
  if (op == 0) {
    gv_progress = MessageByte(message, 8);
    ++gv_amr_time;
    // Stays 1 while progress is reported and falls to 0 when the value reaches 100.
    gv_amr_ind_check = gv_progress == 100 ? 0 : 1;
  } else if (op == 1) {
    uint32_t size = 0;
    // A null or short message leaves size at 0, so v_srg_size becomes 6. A reported size of 1000
    // is stored as 1006, the value condition 90 compares with attrib3.
    if (message != nullptr && message->length >= 12) std::memcpy(&size, RtkParams(message), sizeof size);
    v_srg_size = size + 6;
  } else {
    din3_0GeneralDefense(DIN3_BLOCKING, kMmsBadIpOperation);
  }
}

void mms0_5task(const MccRecord* record) {
  const uint16_t op = record->v_attrib2;
  upv2_1SpvTrace(kMmsTraceId, "Execute mms0_5task Task#:%d attrib3:%d", op, record->v_attrib3);
  if (op >= kTaskOperations) {
    din3_0GeneralDefense(DIN3_BLOCKING, kMmsBadTaskOperation);
    return;
  }
  // An operation inside the range but without a task is valid: it runs the empty task, and the
  // trace above is its only effect.
  const MmsTask task = Tasks().row[op] != nullptr ? Tasks().row[op] : &TraceOnlyTask;
  task(record);
}

// The entries are filled by position, so their order must match the fields of MmiModuleEntry. The
// reply table goes along with its length, as the pointer alone does not carry it.
MmiModuleEntry mms0_ModuleEntries() {
  return MmiModuleEntry{&mms0_1bs, &mms0_2rp, &mms0_3ip, &mms0_4if, &mms0_5task,
                        MmiReplyTable{ga_mms_cnf_err_tab, kMmsReplyOperations}};
}
