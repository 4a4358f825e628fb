// The controller's messages in the MMI: the answers scripts wait for, and
// the chains of engine requests the others move on.
#include <cstddef>
#include <cstring>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/message_names.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/Mms/mmscommon/srce/mmsctr_msgs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"

// Set once OnOpenDocument has extracted the message being forwarded; while it is set, further open
// confirmations in forward mode are passed over. It must be 0 before another forward begins.
uint8_t gs_MmsExtractinfosInMessageDone = 0;
uint16_t gv_GeneralStatus = 0;

namespace {

constexpr uint32_t kFileOpDone = 0x7C01;
constexpr uint32_t kOpError = 0x7C02;
constexpr uint32_t kNetworkOpDone = 0x4C01;
constexpr uint8_t kFailBy2ndCall = 61;
constexpr uint8_t kDeliveryReport = 4;

// The answers for which mms3_50CheckBSRPMessage returns 1. Several are posted by the MMI to itself
// through SelfPost at the end of a chain.
constexpr uint16_t kWaitedFor[] = {
    MAPI_MMSCTR_CHECK_EDITOR_VIEWER_CNF, MAPI_MMSCTR_CHECK_EDITOR_VIEWER_ERR, MAPI_MMSCTR_CHECK_PLAY_VIEWER_CNF,
    MAPI_MMSCTR_CHECK_PLAY_VIEWER_ERR,   MAPI_MMSCTR_EDIT_SEND_CNF,           MAPI_MMSCTR_EDIT_SEND_ERR,
    MAPI_MMSCTR_EDIT_SAVE_CNF,           MAPI_MMSCTR_EDIT_SAVE_ERR,           MAPI_MMSCTR_GET_MESSAGE_CNF,
    MAPI_MMSCTR_GET_MESSAGE_ERR,         MAPI_MMSCTR_GET_TEMPLATES_CNF,       MAPI_MMSCTR_GET_TEMPLATES_ERR,
    MAPI_MMSCTR_SET_TEMPLATES_CNF,       MAPI_MMSCTR_SET_TEMPLATES_ERR,       MAPI_MMSCTR_ADD_TEMPLATES_CNF,
    MAPI_MMSCTR_ADD_TEMPLATES_ERR,       MAPI_MMSCTR_DELETE_TEMPLATES_CNF,    MAPI_MMSCTR_DELETE_TEMPLATES_ERR,
    MAPI_MMSCTR_TERMINATE_CNF,           MAPI_MMSCTR_TERMINATE_ERR,
};

// Word n of the message (native order), 0 past its end.
uint32_t Word(const RtkMessage* m, size_t offset) {
  // The offset counts bytes from the start of the message, header included, so the first parameter
  // is at 8. A missing word reads as 0, which the handlers cannot tell from a real 0. The copy
  // avoids any need for alignment.
  uint32_t v = 0;
  if (m != nullptr && offset + 4 <= m->length) std::memcpy(&v, reinterpret_cast<const uint8_t*>(m) + offset, 4);
  return v;
}

// Posts an answer without content to the MMI under the controller's process number, so that it
// arrives like one of the controller's own messages.
int SelfPost(RtkMessageId id) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(12));
  // Only the part behind the message header is cleared.
  std::memset(m + sizeof(RtkMessage), 0, 12 - sizeof(RtkMessage));
  return Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMI), id, m);
}

uint32_t Mode() { return gs_MmsContext.v_EditorMode; }
void SetMode(uint32_t mode) { gs_MmsContext.v_EditorMode = mode; }
// A read reply runs through the same chain as a new message; only the inserted text differs.
bool Composing() { return Mode() == kMmsModeNew || Mode() == kMmsModeReadReply; }

// Release function for the slide parameters, which lie inside gs_MmsContext and must not be given
// back to the memory pool.
void NoRelease(void*) {}

// Last link of the composing chain: with the document created, it inserts the first slide and
// answers the waiting script. Any status but 0 gives the error answer.
void OnCreateDocument(uint32_t status) {
  if (!Composing()) return;
  if (status != 0) {
    mms3_31BsrpCheckEditorViewerErr();
    return;
  }
  MmsSlideParam& p = gs_MmsContext.s_SlideParam;
  p.release = &NoRelease;
  // The page's timing is multiplied by 1000, so 5 becomes 5000. Without an edit page or slide the
  // duration is 0.
  p.duration = (gp_MmsEditPage != nullptr && gp_MmsEditPage->slide != nullptr ? gp_MmsEditPage->slide->v_Timing : 0) * 1000u;
  p.position = 1;
  // The event carries a pointer to the parameters, not a copy, so they must outlive this call; a
  // local variable would not do.
  mms2_9MapiMmsctrDalPostMsg(ETSN_InsertNewSlide, 0, reinterpret_cast<uintptr_t>(&p), 0);
  mms3_8SetCurrentSlideInfo(2);
  if (Mode() == kMmsModeReadReply) mms3_80InsertReadReplyMessage();
  mms3_30BsrpCheckEditorViewerCnf();
}

// In forward mode the first successful opening extracts the content and answers the script, and
// kOpError gives the error answer. In sending mode the opening leads on to setting the header
// fields.
void OnOpenDocument(uint32_t status) {
  if (Mode() == kMmsModeForward && gs_MmsExtractinfosInMessageDone == 0) {
    if (status == kFileOpDone) {
      mms3_9ExtractInfosInMessage();
      gs_MmsExtractinfosInMessageDone = 1;
      mms3_30BsrpCheckEditorViewerCnf();
    } else if (status == kOpError) {
      mms3_31BsrpCheckEditorViewerErr();
    }
  }
  if (Mode() == kMmsModeSending) mms3_40SetHeaderField();
}

// In sending mode a committed header starts the transmission. When composing or forwarding, only
// the event type is noted in the handle for what follows.
void OnCommitUpdate(uint32_t status) {
  MmsEventHandle& h = gs_MmsContext.s_MMIEventHandle;
  if (Mode() == kMmsModeSending) {
    if (status == kOpError) {
      mms3_33BsrpEditSendErr();
    } else {
      // The message is marked as sending before the request goes out, so the mark is in place when
      // the controller starts.
      mms3_112SetSendingMmsStatus(static_cast<int32_t>(h.v_MessageId), MMS_SENDING);
      mms2_41MapiMmsctrTMSendMessageReq();
    }
  } else if (Composing()) {
    h.v_MMIEventType = MMI_MM_CREATE_MSG;
  } else if (Mode() == kMmsModeForward) {
    h.v_MMIEventType = MMI_MM_CREATE_FROM_MSG;
  }
}

// Takes the message id from offset 8, the information type from 12 and the status from 16. During
// power-off nothing is taken over.
void OnGeneralInformation(const RtkMessage* m) {
  if (gv_MmsIsPowerOff == 1) {
    upv2_1SpvTrace(kMmsTraceId, ">>>>>>> : Power Off...");
    return;
  }
  // The value set by mms3_85FailBy2ndCall holds until gv_GeneralInformation is changed elsewhere,
  // so later information cannot cover up that cause.
  if (gv_GeneralInformation == kFailBy2ndCall) {
    upv2_1SpvTrace(kMmsTraceId, ">>>>>>> : Fail by 2nd Call...");
    return;
  }
  gv_GeneralInformation = static_cast<uint8_t>(Word(m, 12));
  gv_GeneralStatus = static_cast<uint16_t>(Word(m, 16));
  if (gv_GeneralInformation == kDeliveryReport)
    mms3_23UpdateFieldsOfMessage(static_cast<int32_t>(Word(m, 8)), Word(m, 16));
}

// Ids that belong to the module but need no action here. Listing them only keeps
// mms3_51ProcessMessage from tracing them as foreign.
bool Known(uint16_t id) {
  switch (id) {
    case MAPI_MMSCTR_EV_INITIALISE_CNF:
    case MAPI_MMSCTR_EV_UNINITIALISE_CNF:
    case MAPI_MMSCTR_EV_READ_EXTRACTABLE_ITEM_CNF:
    case MAPI_MMSCTR_EV_GET_EXTRACTABLE_LIST_CNF:
    case MAPI_MMSCTR_EV_SWITCH_TEXT_AND_IMAGE_REGION_CNF:
    case MAPI_MMSCTR_EV_GET_CURRENT_SLIDE_INFO_CNF:
    case MAPI_MMSCTR_MM_RETRIEVE_MESSAGE_HEADER_CNF:
    case MAPI_MMSCTR_MM_LIST_MESSAGES_BY_PARAM_CNF:
    case MAPI_MMSCTR_MM_DELETE_MESSAGE_CNF:
    case MAPI_MMSCTR_MM_BEGIN_UPDATE_HEADER_CNF:
    case MAPI_MMSCTR_MM_UTIL_GET_HEADER_FIELD_CNF:
    case MAPI_MMSCTR_MM_UTIL_SET_HEADER_FIELD_CNF:
    case MAPI_MMSCTR_OM_LIST_OBJECTS_BY_PARAM_CNF:
    case MAPI_MMSCTR_OM_STORE_OBJECT_CNF:
    case MAPI_MMSCTR_OM_DELETE_OBJECT_CNF:
    case MAPI_MMSCTR_TM_FORWARD_MESSAGE_CNF:
    case MAPI_MMSCTR_TM_GET_MESSAGE_CANCEL_CNF:
    case MAPI_MMSCTR_TM_SEND_MESSAGE_CANCEL_CNF:
    case MAPI_MMSCTR_PP_OPEN_MESSAGE_CNF:
    case MAPI_MMSCTR_PP_LIST_MESSAGE_OBJECTS_CNF:
    case MAPI_MMSCTR_PP_GET_OBJECT_BY_ID_CNF:
    case MAPI_MMSCTR_PP_GET_OBJECT_ATTRIBUTES_CNF:
    case MAPI_MMSCTR_PP_GET_MESSAGE_DRM_STATUS_CNF:
    case MAPI_MMSCTR_PP_CLOSE_MESSAGE_SESSION_CNF:
    case MAPI_MMSDAL_NOTIFY_MSG_CHANGE_IND:
    case MAPI_MMSDAL_BEGIN_ACK_IND:
    case MAPI_MMSDAL_END_ACK_IND:
      return true;
    default:
      return false;
  }
}

}  // namespace

uint8_t mms3_50CheckBSRPMessage(uint16_t id) {
  for (uint16_t w : kWaitedFor)
    if (w == id) {
      upv2_1SpvTrace(kMmsTraceId, "mms3_50CheckBSRPMessage(%s)", RtkGetMessageName(id));
      return 1;
    }
  return 0;
}

int mms3_30BsrpCheckEditorViewerCnf() { return SelfPost(MAPI_MMSCTR_CHECK_EDITOR_VIEWER_CNF); }
int mms3_31BsrpCheckEditorViewerErr() { return SelfPost(MAPI_MMSCTR_CHECK_EDITOR_VIEWER_ERR); }
// The mode is changed before posting, so the answer finds it already set and a repeated send
// confirmation is ignored, the mode being no longer kMmsModeSending.
int mms3_32BsrpEditSendCnf() {
  SetMode(kMmsModeSent);
  return SelfPost(MAPI_MMSCTR_EDIT_SEND_CNF);
}
int mms3_33BsrpEditSendErr() {
  SetMode(kMmsModeSendFailed);
  return SelfPost(MAPI_MMSCTR_EDIT_SEND_ERR);
}
int mms3_34BsrpGetMessageCnf() {
  SetMode(kMmsModeRetrieved);
  return SelfPost(MAPI_MMSCTR_GET_MESSAGE_CNF);
}
// A failed retrieval returns to idle, whereas a failed sending has a mode of its own.
int mms3_35BsrpGetMessageErr() {
  SetMode(kMmsModeIdle);
  return SelfPost(MAPI_MMSCTR_GET_MESSAGE_ERR);
}
int mms3_36BsrpCheckPlayViewerCnf() { return SelfPost(MAPI_MMSCTR_CHECK_PLAY_VIEWER_CNF); }
int mms3_37BsrpCheckPlayVeiwerErr() { return SelfPost(MAPI_MMSCTR_CHECK_PLAY_VIEWER_ERR); }

// Moves the chains on by one step per message. Composing goes from the created entry to the
// document and its first slide; forwarding from the entry to opening and extraction; preview from
// the stored parameters to playing. Most confirmations act only in the mode they belong to, so one
// that arrives after the mode has changed has no effect.
void mms3_51ProcessMessage(uint16_t id, const RtkMessage* m) {
  upv2_1SpvTrace(kMmsTraceId, "mms3_51ProcessMessage(%s) %lx %lx %lx", RtkGetMessageName(id),
                 static_cast<unsigned long>(Word(m, 8)), static_cast<unsigned long>(Word(m, 12)),
                 static_cast<unsigned long>(Word(m, 16)));
  MmsContext& c = gs_MmsContext;
  // In the confirmations this word is a status, but in the MMSDAL indications handled below it is
  // the message id.
  const uint32_t status = Word(m, 8);
  switch (id) {
    case MAPI_MMSCTR_DAL_INIT_REQ:
      // The unread count has to be renewed first, because the icon is derived from it.
      mms3_11ProcessMessageHeaderList(3, kMmsBoxInbox);
      mms3_95ControlIcon();
      break;
    case MAPI_MMSCTR_GENERAL_INFORMATION_IND:
      OnGeneralInformation(m);
      break;
    case MAPI_MMSDAL_NOTIFY_IND:
      mms3_11ProcessMessageHeaderList(3, kMmsBoxInbox);
      // With the receive setting at 1 the message is marked as being retrieved as soon as it is
      // announced. With 0 the mark waits for the begin indication.
      if (mms3_20CheckMessageReception() == 1) mms3_12SetRetrievingList(static_cast<int32_t>(status), 2);
      break;
    case MAPI_MMSDAL_BEGIN_RETRIEVAL_IND:
      if (mms3_20CheckMessageReception() == 0 || mms3_109GetMmsMessageStatus(static_cast<int32_t>(status)) != 0)
        mms3_12SetRetrievingList(static_cast<int32_t>(status), 2);
      break;
    case MAPI_MMSDAL_END_RETRIEVAL_IND:
      mms3_12SetRetrievingList(static_cast<int32_t>(status), 0);
      // Here the result is at offset 12; a 0 makes the inbox entry take over the new size and
      // priority.
      mms3_23UpdateFieldsOfMessage(static_cast<int32_t>(status), Word(m, 12));
      break;
    case MAPI_MMSCTR_EV_CREATE_DOC_CNF:
      OnCreateDocument(status);
      break;
    case MAPI_MMSCTR_EV_OPEN_DOC_CNF:
      OnOpenDocument(status);
      break;
    case MAPI_MMSCTR_EV_PLAY_MESSAGE_CNF:
      if (Mode() == kMmsModePreview) {
        // Only the low eleven bits decide: 0x1800 gives 0 and counts as played, 0x1803 gives error
        // 3.
        gv_EVPlayErrorStatus = static_cast<uint16_t>(Word(m, 16) & 0x7FF);
        if (gv_EVPlayErrorStatus == 0)
          mms3_36BsrpCheckPlayViewerCnf();
        else
          mms3_37BsrpCheckPlayVeiwerErr();
      }
      break;
    case MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_CNF:
      if (Composing()) {
        // The new entry's id must be in the handle before the next request, which takes no
        // argument.
        c.s_MMIEventHandle.v_MessageId = Word(m, 16);
        mms2_12MapiMmsctrEVCreateDocReq();
      } else if (Mode() == kMmsModeForward) {
        c.s_MMIEventHandle.v_MessageId = Word(m, 16);
        c.s_MMIEventHandle.param[2] = Word(m, 16);
        mms2_14MapiMmsctrEVOpenDocReq();
      }
      break;
    case MAPI_MMSCTR_MM_MODIFY_MESSAGE_PARAMS_CNF:
      // Playing waits for this confirmation, so the parameters are stored before the message is
      // opened to the viewer.
      if (Mode() == kMmsModePreview) mms2_18MapiMmsctrEVPlayMessageReq();
      break;
    case MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_CNF:
      OnCommitUpdate(status);
      break;
    case MAPI_MMSCTR_TM_SEND_MESSAGE_CNF:
      if (Mode() == kMmsModeSending) {
        // Sending succeeds only with this one status; any other, even 0, is a failure. Retrieval
        // below is the reverse: only kOpError fails.
        if (status == kNetworkOpDone)
          mms3_32BsrpEditSendCnf();
        else
          mms3_33BsrpEditSendErr();
      }
      break;
    case MAPI_MMSCTR_TM_GET_MESSAGE_CNF:
      if (Mode() == kMmsModeRetrieving) {
        // A refusal is looked at before the status. It puts the mode to idle and sends general
        // information in place of the get-message answer. A message too short to hold the field
        // reads as 0, no refusal.
        if (const uint32_t error = Word(m, offsetof(MmsCtrCompletionCnf, refusal)); error != 0) {
          SetMode(kMmsModeIdle);
          upv2_1SpvTrace(kMmsTraceId, "mms3_119SendMmsGeneralInformation, v_EStatus=%d", static_cast<int>(error));
          mms3_119SendMmsGeneralInformation(error);
        } else if (status == kOpError) {
          mms3_35BsrpGetMessageErr();
        } else {
          mms3_34BsrpGetMessageCnf();
        }
      }
      break;
    case MAPI_MMSCTR_TM_PROCESS_ACK_FOR_MESSAGE_CNF:
      if (Mode() == kMmsModeRetrieving) {
        MessageHeader* h = c.p_MM_SelectedMessageHeader;
        if (status == kOpError) {
          // The acknowledgement stays marked as owed when it could not be sent, and the script
          // gets the retrieval error.
          if (h != nullptr) h->pendingAck = 1;
          mms3_35BsrpGetMessageErr();
        } else {
          if (h != nullptr) h->pendingAck = 0;
          mms3_34BsrpGetMessageCnf();
        }
      }
      break;
    default:
      if (!Known(id)) upv2_1SpvTrace(kMmsTraceId, "This Message isn't belong to MMS");
      break;
  }
}

// Sorts a detailed status into the information type the screens work with. The range 507 to 514
// maps one to one onto 40 to 47, so 509 gives 42; a status without an entry gives 60.
uint8_t mms3_118GetMmsGeneralInformation(uint32_t s) {
  auto in = [s](uint32_t a, uint32_t b) { return s >= a && s <= b; };
  if (s == 1 || s == 24 || s == 29 || s == 43 || s == 45 || s == 46 || s == 53 || s == 54) return 6;
  if (s == 4 || in(6, 19) || in(31, 37) || s == 44 || in(47, 51) || in(55, 65) || in(501, 505) || in(600, 606) ||
      in(700, 733) || in(800, 805) || s == 1031)
    return 20;
  if (s == 500) return 21;
  if (s == 506) return 22;
  if (in(507, 514)) return static_cast<uint8_t>(40 + (s - 507));
  if (s == 900) return 23;
  if (in(901, 903)) return 24;
  if (s == 904 || s == 909) return 25;
  if (s == 905 || s == 910) return 26;
  if (s == 906) return 27;
  if (s == 907) return 28;
  if (s == 908) return 29;
  if (s == 911) return 30;
  if (in(1001, 1018)) return 48;
  if (s == 1030) return 31;
  return 60;
}

// Builds the same indication that the controller sends, with the type at 12 and the status at 16,
// where OnGeneralInformation reads them. The id at 8 stays 0, which does no harm because the
// mapping never yields the delivery report type 4.
int mms3_119SendMmsGeneralInformation(uint32_t status) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(24));
  std::memset(m + sizeof(RtkMessage), 0, 24 - sizeof(RtkMessage));
  // Held in 32 bits because the receiver reads a whole word.
  const uint32_t type = mms3_118GetMmsGeneralInformation(status);
  std::memcpy(m + 12, &type, 4);
  std::memcpy(m + 16, &status, 4);
  return Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMI), MAPI_MMSCTR_GENERAL_INFORMATION_IND, m);
}

void mms3_85FailBy2ndCall() { gv_GeneralInformation = kFailBy2ndCall; }

// Returns the first byte of the receive setting straight from the RAM image. A missing block reads
// as 0, so retrieval is then marked only when it begins.
uint8_t mms3_20CheckMessageReception() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_RECEIVE_SETTING);
  return b != nullptr ? b[0] : 0;
}
