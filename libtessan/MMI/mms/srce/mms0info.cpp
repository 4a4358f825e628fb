// The transaction, notification and information task operations: the
// cancels, the editor mode, the new-message alert and indicators, the
// general-information pop-ups and their flags, power-off, the engine
// memory and the retrieval-mode override.
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/context/lk6_screen_kind.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk8_mcc_display.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms0task.h"
#include "libtessan/MMI/mms/srce/mms1text.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_socket.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/mmsctr/srce/settings/mms4eep.h"

// Handles the numbered task operations that stop transfers, alert the user and keep the module's
// pop-up state. The table at the end pairs each operation number with a small handler, and each
// handler takes the same record, whose v_attrib3 and v_attrib4 carry the arguments where an
// operation has them. The handlers return nothing; their results go into module globals, the
// shared MMS context, the settings store or a confirm box drawn on screen. The pop-up text is
// built apart from the drawing, from the requested kind and from globals that must be filled
// beforehand. This variable keeps the retrieval mode that an override puts aside.
uint8_t gv_mms_retrieval_origin_val = 0;
// Second line of the delivery-report pop-up. It is printed with %s, so it must stay
// zero-terminated.
char ga_GeneralInformationString[kMmsGeneralInformationBytes];

namespace {

constexpr uint16_t kTitleInformation = 721;
constexpr uint16_t kTitleError = 722;
constexpr uint16_t kTitleDeliveryReport = 1839;
constexpr uint8_t kInCallTone = 112;
constexpr uint8_t kRetrievalImmediate = 1;
constexpr uint8_t kRetrievalDeferred = 0;
// Highest value of the one-byte report counter; one more step would wrap it to 0.
constexpr uint8_t kCounterMax = 255;

// The text of a general information by its type (the last pop-up row).
uint16_t InformationText(uint8_t information) {
  struct Row {
    uint8_t information;
    uint16_t text;
  } static constexpr kRows[] = {
      {5, 2096},  {6, 2105},  {20, 2103}, {21, 1927}, {22, 2102}, {23, 2112}, {24, 2113}, {25, 2114},
      {26, 2106}, {27, 2107}, {28, 2108}, {29, 2109}, {30, 2104}, {31, 2111}, {40, 2128}, {41, 2129},
      {42, 2130}, {43, 2131}, {44, 2132}, {45, 2133}, {46, 2134}, {47, 2135}, {48, 2136},
  };
  for (const Row& r : kRows)
    if (r.information == information) return r.text;
  return 1276;
}

// Maps the four known delivery states to consecutive texts, 128 to 2119 up to 131 to 2122. Every
// other value shares text 2123.
uint16_t DeliveryStatusText(uint16_t status) {
  switch (status) {
    case 128: return 2119;
    case 129: return 2120;
    case 130: return 2121;
    case 131: return 2122;
    default: return 2123;
  }
}

// The message of the current event handle; the cancels below act on this one, so the handle must
// still belong to the message being cancelled.
int32_t MessageId() { return static_cast<int32_t>(gs_MmsContext.s_MMIEventHandle.v_MessageId); }

void EditorMode(const MccRecord* r) { gs_MmsContext.v_EditorMode = r->v_attrib3; }

void NewMessageAlert(const MccRecord*) {
  // The alert parameters are reset first, so the alert does not start with those of an earlier
  // one.
  mms3_92ResetAlertParam();
  mms3_93ControlAlert(0);
}

void CancelRetrieval(const MccRecord* r) {
  // Only argument 1 sends a cancel request and raises the cancel flag. With any other value the
  // message just leaves the retrieving state; both ways end with the editor mode idle.
  if (r->v_attrib3 == 1) {
    mms2_43MapiMmsctrTMGetMessageCancelReq();
    gv_transaction_cancel = 1;
  }
  mms3_12SetRetrievingList(MessageId(), 0);
  gs_MmsContext.v_EditorMode = kMmsModeIdle;
}

void CancelSend(const MccRecord*) {
  mms3_24ChangeFieldOfMessage(23, 4);
  // The message is marked as cancelling before the request goes out, so whatever the request sets
  // off already finds the new status.
  mms3_112SetSendingMmsStatus(MessageId(), MMS_SENDING_CANCELLING);
  mms2_44MapiMmsctrTMSendMessageCancelReq();
  gv_transaction_cancel = 1;
}

void CancelAllRetrievals(const MccRecord*) {
  mms3_77RetrievingAllMessagesCancel();
  // Raised without looking at whether a retrieval was running. None of the handlers here lowers
  // the flag again.
  gv_transaction_cancel = 1;
}

void CancelAllSends(const MccRecord*) {
  mms3_78SendingAllMessagesCancel();
  gv_transaction_cancel = 1;
}

void GeneralInformation(const MccRecord* r) {
  // During a call a fixed tone is used and the tone in the record is ignored. Otherwise the low
  // byte of v_attrib4 picks the tone, played at the user's key-tone volume.
  if ((GetLookFlag() & FL_INCALL) != 0)
    hmel1_20SendStartMessage_chk(kInCallTone, 1, 2);
  else
    hmel1_20SendStartMessage_chk(static_cast<uint8_t>(r->v_attrib4 & 0xFF), keytone_volume.load(), 5);
  upv2_1SpvTrace(kMmsTraceId, "TASK_MMS_GENERAL_INFORMATION, v_attrib3=%d", r->v_attrib3);
  // v_attrib3 picks the layout, but kinds 4 and above the named ones read their content from
  // globals, which must be set before this operation is sent.
  const MmsInformationPopup p = mms0_InformationPopup(r->v_attrib3);
  Reg_Draw_Confirm(p.boxKind, p.title, nullptr, 0, lk_get_sofk(kLkSoftkeyBack), 0, p.body, 1);
}

void SetAutoFail(const MccRecord*) { gv_GeneralInformationPopup_AutoFail = 1; }
void SetMemFull(const MccRecord*) { gv_GeneralInformationPopup_MemFull = 1; }
void CountDeliveryReportUp(const MccRecord*) {
  // Stops at 255 instead of wrapping, since a wrap to 0 would lose all the reports counted so far.
  if (gv_GeneralInformationPopup_DeliveryReport < kCounterMax) ++gv_GeneralInformationPopup_DeliveryReport;
}
void SetMsgFull(const MccRecord*) { gv_GeneralInformationPopup_MsgFull = 1; }
void SetErrorMsg(const MccRecord*) { gv_GeneralInformationPopup_ErrorMsg = 1; }
void ClearAutoFail(const MccRecord*) { gv_GeneralInformationPopup_AutoFail = 0; }
void ClearMemFull(const MccRecord*) { gv_GeneralInformationPopup_MemFull = 0; }
void CountDeliveryReportDown(const MccRecord*) {
  if (gv_GeneralInformationPopup_DeliveryReport > 1) --gv_GeneralInformationPopup_DeliveryReport;
}
void ClearMsgFull(const MccRecord*) { gv_GeneralInformationPopup_MsgFull = 0; }
void ClearErrorMsg(const MccRecord*) { gv_GeneralInformationPopup_ErrorMsg = 0; }

void LookFlag(const MccRecord*) { mms3_96ControlLookFlag(); }
void StatusIcons(const MccRecord*) { mms3_95ControlIcon(); }
void MemoryFullIcon(const MccRecord*) { mms3_116ControlMemoryFullIcon(); }
void PowerOff(const MccRecord*) { gv_MmsIsPowerOff = 1; }

void DropWaitingScreen(const MccRecord* r) {
  constexpr uint8_t kNoCall = 1;
  const uint16_t wait = r->v_attrib3;
  // Only waiting screens 7 and 8 may be dropped here; any other number is ignored, so a wrong
  // argument cannot remove an unrelated screen.
  if (wait != 7 && wait != 8) return;
  const uint8_t position = lk6_IsUserWaitStored(kNoCall, wait);
  // Position 0 means the screen is not stored, so there is nothing to clear.
  if (position != 0) lk6_ClearOneContext(kNoCall, position);
}

void TraceHeap(const MccRecord*) {
  upv2_1SpvTrace(kMmsTraceId, "MMS heap: total %u, largest %u", static_cast<unsigned>(MMS_MemMgr_TotalAvailableMemory()),
                 static_cast<unsigned>(MMS_MemMgr_LargestAvailableMemory()));
}

void WaitForGprs(const MccRecord*) {
  Reg_Draw_Confirm(1, mms1_Text(kTitleInformation), nullptr, 0, lk_get_sofk(kLkSoftkeyBack), 0, mms1_Text(2098), 1);
}

void RecoverMemoryLeak(const MccRecord*) { mms3_211RecoverMemoryLeak(); }
void ClearOwnNumberStatus(const MccRecord*) { gs_FromData.status = 0; }

// Argument 0 puts the stored mode aside and turns immediate into deferred, 1 puts the saved mode
// back, and 2 only refreshes the saved copy. With 1 stored, argument 0 saves 1 and writes 0, and
// argument 1 then writes 1 again. A second 0 before the 1 would save the deferred mode instead, so
// the two must alternate.
void RetrievalOverride(const MccRecord* r) {
  uint8_t mode = *mms4_0read_eeprom(MMS_EEP_RETRIEVAL_MODE);
  switch (r->v_attrib3) {
    case 0:
      gv_mms_retrieval_origin_val = mode;
      if (mode == kRetrievalImmediate) mode = kRetrievalDeferred;
      break;
    case 1: mode = gv_mms_retrieval_origin_val; break;
    // The mode is unchanged here, so the write below stores the value just read.
    case 2: gv_mms_retrieval_origin_val = mode; break;
    // Returns before the write, so an unknown argument leaves both the setting and the saved copy
    // alone.
    default: return;
  }
  mms4_1write_eeprom(MMS_EEP_RETRIEVAL_MODE, &mode);
}

}  // namespace

// Starts from an information box and lets each kind change only what differs. The result is
// returned by value with the body in its own buffer, and snprintf cuts a text that is too long for
// it.
MmsInformationPopup mms0_InformationPopup(uint16_t kind) {
  MmsInformationPopup p{1, mms1_Text(kTitleInformation), {}};
  switch (kind) {
    case 1: std::snprintf(p.body, sizeof p.body, "%s", mms1_Text(2090)); break;
    case 2:
      p.boxKind = 6;
      p.title = mms1_Text(kTitleError);
      std::snprintf(p.body, sizeof p.body, "%s\n%s %s", mms1_Text(2048), mms1_Text(2052), mms1_Text(2055));
      break;
    case 3: std::snprintf(p.body, sizeof p.body, "%s %s.\n%s", mms1_Text(2052), mms1_Text(2055), mms1_Text(2064)); break;
    case 4:
      p.title = mms1_Text(kTitleDeliveryReport);
      upv2_1SpvTrace(kMmsTraceId, "gv_GeneralStatus = 0x%x, ga_GeneralInformationString = %s", gv_GeneralStatus,
                     ga_GeneralInformationString);
      // The first line comes from the status code and the second from the stored string, so both
      // globals must describe the same report.
      std::snprintf(p.body, sizeof p.body, "%s\n%s", mms1_Text(DeliveryStatusText(gv_GeneralStatus)),
                    ga_GeneralInformationString);
      break;
    default:
      upv2_1SpvTrace(kMmsTraceId, "MMI_GENERAL_FAIL, gv_GeneralInformation=%d", gv_GeneralInformation);
      // The text depends on gv_GeneralInformation and not on the kind, which only led here by
      // matching no other case.
      std::snprintf(p.body, sizeof p.body, "%s", mms1_Text(InformationText(gv_GeneralInformation)));
      break;
  }
  return p;
}

// A new operation needs just a handler and a row here; the count below follows the table by
// itself.
const MmsTaskRow kMmsInfoTaskRows[] = {
    {50, &EditorMode},         {63, &NewMessageAlert},       {64, &CancelRetrieval},     {65, &CancelSend},
    {66, &CancelAllRetrievals}, {67, &CancelAllSends},       {68, &GeneralInformation},  {69, &SetAutoFail},
    {70, &SetMemFull},         {71, &CountDeliveryReportUp}, {72, &SetMsgFull},          {73, &SetErrorMsg},
    {74, &ClearAutoFail},      {75, &ClearMemFull},          {76, &CountDeliveryReportDown}, {77, &ClearMsgFull},
    {78, &ClearErrorMsg},      {79, &LookFlag},              {80, &StatusIcons},         {81, &MemoryFullIcon},
    {82, &PowerOff},           {83, &DropWaitingScreen},     {88, &TraceHeap},           {117, &WaitForGprs},
    {118, &RecoverMemoryLeak}, {125, &ClearOwnNumberStatus}, {129, &RetrievalOverride},
};
const size_t kMmsInfoTaskRowCount = sizeof kMmsInfoTaskRows / sizeof kMmsInfoTaskRows[0];
