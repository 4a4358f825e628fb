// The call server's switch information: the buttons, feature access codes
// and station data of a switchInfoResponse, and the button list of an
// accepted login, handed to the call manager.
#pragma once

#include <cstdint>

#include "libmerrow/h323/h225ext.h"
#include "libmerrow/h323/records/h323_records.h"

// The switchInfoResponse data type expected for each request index.
extern const uint16_t SWRESPONSE_TYPE[kRasSwitchRequestTypes];

// Logs each button (module, index, type, texts) and hands at most
// kCallMgrButtonMax of them to the call manager; `from` names the caller in
// the log.
void mHAL_ras_HandButtonList(const H225eSeqOfButtonInfo& buttons, const char* from);
// The buttons of a response; the last one becomes the paging position of
// the next switchInfoRequest (an empty list keeps it).
void mHAL_ras_processButtonInfo(const H225eSwitchInfoResponse* response);
// The count of feature access codes moves the last-feature paging position
// on (at most to the last feature identifier, 511).
void mHAL_ras_processFAC(const H225eSwitchInfoResponse* response);
// Only logged.
void mHAL_ras_processStationInfo(const H225eStationInfo* station);
// A failed switch-information exchange: nothing to undo.
void mHAL_ras_NSMErrorHandler();
