/*
 * Takes in the switch information that the call server returns. Buttons are logged, cut to the
 * call manager's limit and handed over as index and type, while feature codes are only counted.
 * Both move the paging positions in g_ras_term_info, from which the next request continues.
 */
#include "libmerrow/h323/ras/ras_switch_info.h"

#include <algorithm>

#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/config/hal_log.h"

const uint16_t SWRESPONSE_TYPE[kRasSwitchRequestTypes] = {1, 2, 3, 4};

namespace {

constexpr uint32_t kLastFeatureId = 511;

const char* ModuleName(uint16_t choice) {
  switch (choice) {
    case H225eprinModule_chosen: return "prinModule";
    case H225efeatureModule_chosen: return "featureModule";
    case H225edisplayModule_chosen: return "displayModule";
    case H225ecovgExpansionModule_chosen: return "covgExpansionModule";
    default: return "";
  }
}

}  // namespace

void mHAL_ras_HandButtonList(const H225eSeqOfButtonInfo& buttons, const char* from) {
  // A null array counts as empty, and a longer list is cut to the size of the local array below.
  const uint32_t count = buttons.value != nullptr
                             ? std::min(buttons.count, static_cast<uint32_t>(kCallMgrButtonMax))
                             : 0;
  mHAL_Log(8, "%s: button count = %u", from, count);
  CallMgr_Button list[kCallMgrButtonMax] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const H225eButtonInfo& b = buttons.value[i];
    // The optional texts are read only when their presence bit is set; otherwise an empty string
    // is logged.
    const char* aux = (b.bit_mask & H225eauxInfo_present) ? b.auxInfo : "";
    const char* label = (b.bit_mask & H225ebuttonLabel_present) ? b.buttonLabel : "";
    mHAL_Log(8, "%s: button %u: module='%s' index=%d type=%d aux='%.20s' label='%.32s'", from, i,
             ModuleName(b.buttonModule.choice), b.buttonIndex, b.buttonType, aux, label);
    list[i] = {b.buttonIndex, b.buttonType};
  }
  mHAL_Log(8, "send Buttonlist to MMI");
  CallMgr_ButtonInfoRes(list, static_cast<int>(count));
}

void mHAL_ras_processButtonInfo(const H225eSwitchInfoResponse* response) {
  const H225eSeqOfButtonInfo& buttons = response->responseData.u.buttonInfo;
  const uint32_t count = buttons.value != nullptr
                             ? std::min(buttons.count, static_cast<uint32_t>(kCallMgrButtonMax))
                             : 0;
  if (count > 0) {
    // Taken after the cut, so the position names the last button really handed over, and buttons
    // beyond the limit still lie ahead of it.
    const H225eButtonInfo& last = buttons.value[count - 1];
    g_ras_term_info.lastButtonModule = last.buttonModule.choice;
    g_ras_term_info.lastButtonNumber = last.buttonIndex;
  }
  mHAL_ras_HandButtonList(buttons, "mHAL_ras_processButtonInfo");
}

void mHAL_ras_processFAC(const H225eSwitchInfoResponse* response) {
  const H225eSeqOfFeatureInfo& codes = response->responseData.u.featureAccessCodes;
  const uint32_t count = codes.value != nullptr ? codes.count : 0;
  mHAL_Log(8, "mHAL_ras_processFAC: FAC count = %d", static_cast<int>(count));
  // From 500, 8 codes move the position to 508, while 20 codes stop at 511.
  const uint32_t next = std::min<uint32_t>(g_ras_term_info.lastFeatureId + count, kLastFeatureId);
  g_ras_term_info.lastFeatureId = static_cast<uint16_t>(next);
}

void mHAL_ras_processStationInfo(const H225eStationInfo* station) {
  // The precision stops the log after 6 characters, even if the field has no terminator there.
  mHAL_Log(8, "mHAL_ras_processStationInfo: processStationInfo entered media extension = %.6s",
           station->mediaComplexExt);
}

void mHAL_ras_NSMErrorHandler() {}
