#include "libmerrow/h323/ras/ras_answers.h"

#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/ras/nsd_message.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_qos.h"
#include "libmerrow/h323/ras/ras_switch_info.h"

namespace {

constexpr uint16_t kResponseNone = 1;  // switchRelease: nothing to take

// Runs the response data through its handler; false when it failed.
bool ProcessResponseData(const H225eSwitchInfoResponse& response) {
  switch (response.responseData.choice) {
    case kResponseNone:
      return true;
    case H225eresponseData_featureAccessCodes_chosen:
      mHAL_ras_processFAC(&response);
      return true;
    case H225eresponseData_stationInfo_chosen:
      mHAL_ras_processStationInfo(&response.responseData.u.stationInfo);
      return true;
    case H225eresponseData_buttonInfo_chosen:
      mHAL_ras_processButtonInfo(&response);
      return true;
    case H225eresponseData_qosParameters_chosen: {
      const H225eSeqOfQoSParameterValue& list = response.responseData.u.qosParameters;
      mHAL_Log(8, "mHAL_RAS_processNSM: %d QoS parameters present", static_cast<int>(list.count));
      const int rc = mHAL_ras_parseQosSeq(&list, true);
      if (rc != 0) {
        mHAL_Log(3, "mHAL_RAS_processNSM: processing QoS failed, reason = %d", rc);
        return false;
      }
      return true;
    }
    default:
      mHAL_Log(3, "mHAL_RAS_processNSM: Unknown switch info response type: %x",
               response.responseData.choice);
      return false;
  }
}

}  // namespace

void mHAL_RAS_processNSM(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  EmNonStandardMessage& nsm = msg->value->u.nonStandardMessage;
  if (mHAL_ras_SeqNumBelow(nsm.requestSeqNum, info->seqNum, 1)) {
    mHAL_Log(3, "mHAL_RAS_processNSM: bad seq number, %d", static_cast<int>(nsm.requestSeqNum));
    return;
  }
  if (info->currentState >= CURRENT_STATE_UREG_DONE) {
    mHAL_Log(3, "mHAL_RAS_processNSM: bad registration state, %d", info->currentState);
    return;
  }
  int result = 0;
  NsdMessage message(nsm.nonStandardData, result);
  if (result != 0) {
    mHAL_Log(3, "mHAL_RAS_processNSM: invalid nsd message");
    mHAL_ras_NSMErrorHandler();
    return;
  }
  if (message.ProcIncomingMsg() != 0) {
    mHAL_Log(3, "mHAL_RAS_processNSM: procIncomingMsg failed");
    mHAL_ras_NSMErrorHandler();
    return;
  }
  if (message.choice != H225eswitchInfoResponse_chosen) {
    mHAL_Log(3, "mHAL_RAS_processNSM: unhandled nsd message, choice = %d", message.choice);
    return;
  }
  mHAL_Log(8, "mHAL_RAS_processNSM: switch info response");
  const H225eSwitchInfoResponse& response = message.u.switchInfoResponse;
  const uint16_t requestResult = response.requestResult.choice;
  if (requestResult == H225einvalidEndpointId_chosen || requestResult == H225einvalidRequest_chosen ||
      requestResult == H225einternalError_chosen) {
    mHAL_Log(4, "mHAL_RAS_processNSM: invalid request chosen");
    mHAL_ras_NSMErrorHandler();
  } else {
    mHAL_Log(8, "mHAL_RAS_processNSM: switchInfoResponse requestResult=%d", requestResult);
  }
  int index = __atomic_load_n(&info->switchInfoRequestIndex, __ATOMIC_RELAXED);
  if (index < 0 || index >= kRasSwitchRequestTypes) index = 0;
  if (response.responseData.choice != SWRESPONSE_TYPE[index]) {
    mHAL_Log(3, "mHAL_RAS_processNSM: unexpected response");
  }
  if (!ProcessResponseData(response)) {
    mHAL_Log(3, "mHAL_RAS_processNSM: processing nsd msg failed");
    return;
  }
  if (requestResult == H225emoreData_chosen) {
    mHAL_Log(8, "mHAL_RAS_processNSM: more data to process --> sendGetswitchInfo");
    mMSG_MsgHdr next{};
    mMSG_LoadMsgHdr(&next, mtCONTROL, stFEATBTN, 0, 0);
    if (mMSG_SendToHCM(&next, sizeof next) < 0) {
      mHAL_Log(3, "mHAL_RAS_processNSM: Failed to send msg(mtCONTROL/stFEATBTN) to HCM\n");
      return;
    }
    mHAL_Log(8, "mHAL_RAS_processNSM: msg(mtCONTROL/stFEATBTN) sent, length = %d",
             static_cast<int>(sizeof next));
  } else if (requestResult == H225erequestComplete_chosen) {
    mHAL_Log(8, "mHAL_RAS_processNSM: switchinforesponse request complete");
    mHAL_Log(8, "mHAL_RAS_processNSM: resetting client info since request complete");
    info->lastButtonModule = 1;
    info->lastButtonNumber = 0;
    info->lastFeatureId = 0;
  }
}
