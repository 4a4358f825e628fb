/*
 * Defines the one instance of each record and flag the header declares extern; static storage
 * zeroes the plain configuration record, so its texts start empty.
 */
#include "libmerrow/h323/records/h323_records.h"

H323CfgDBInfo_tag H323cfgDB;

_RASEndpointInfo g_ras_term_info;
_EmH225RASContext g_ras_context;
_EmASN1Context g_ras_asn_context;
uint16_t m_localPort = kRasLocalPortBase;
ICryptoSession* m_pCurSession = nullptr;
bool bInitRAS = false;
bool bRelogin = false;
bool bResetPassw = false;
bool bLOGOFF = false;
bool bExtInUse = false;
bool bBackgroundRegister = false;
bool m_bSignalingRecovery = false;
bool buttonListReadyFlag = false;

const uint16_t SWREQUEST_TYPE[kRasSwitchRequestTypes] = {1, 2, 3, 4};
