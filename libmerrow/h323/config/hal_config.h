// The configuration record of the H.323 adaptation, H323cfgDB, filled at
// start-up from the program's H.323 parameter items and string tables, and
// its accessors: port ranges, DSCP values, local QoS values, the backup RTP
// port, the reference-counted Wi-Fi power-save switch, the write-through
// setters and the configuration dump. Values outside their range are
// replaced by their fallback and reported.
#pragma once

#include <cstdint>

#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/records/h323_records.h"

// Values kept beside the record.
struct H323DspInfo {
  int volSel;        // "VOLSEL"
  int volSpkGain;    // "VOLSPKGAIN" 1..10, else 5
  int volSpkDefVol;  // "VOLSPKDEFVOL" 0..150, else 120
  int volMicGain;    // "VOLMICGAIN" 1..10, else 9
  int volMicVol;     // "VOLMICVOL" 0..150, else 120
  int gainMode;      // "GAINMODE" 0..1, else 0
  int cngMode;       // "CNGMODE" 0..3, else 0
  int silSupLevel;   // "SILSUPLEVEL" 1..3, else 2
  uint32_t sideTone; // "SIDETONE"
};

// Start-up (0 each).
int mHAL_Init();
int mHAL_CfgInit();
int mHAL_cfg_getVersion(H323_VersionInfo_tag* info);
int mHAL_cfg_getCallSrvInfo(H323_CallSrvInfo_tag* info);
int mHAL_cfg_getSrvInfo(H323_SrvInfo_tag* info);
int mHAL_cfg_getEndpInfo(H323_EPInfo_tag* info);
int mHAL_cfg_getRTPInfo(H323_RTPInfo_tag* info);
int mHAL_cfg_getACodecInfo(H323_ACodecInfo_tag* info);
int mHAL_cfg_getStackLog(H323_StackLog_tag* info);
int mHAL_cfg_getOptInfo();
int mHAL_cfg_getDSPInfo();

// The codec name of a codec number (0 none .. 5 "G.726-32"); "" for a
// number past the list.
const char* mHAL_cfg_codecName(unsigned number);

// Write-through setter of the call server in use (IPv4, network order):
// item 2; the result of write_orvex_h323_db. The extension and password
// setters are mHAL_cfg_setExtension / mHAL_cfg_setPassword
// (hal_settings.h).
int mHAL_cfg_setCallSrvIP(uint32_t address);

// The user's extension and password into the record (the extension cut to
// 13 characters, the password to 11; an empty password keeps the stored
// one). Sets the same-extension flag when the extension is the stored one.
void mHAL_Init_SetExtPasswd(const char* extension, const char* password);
// Same-extension flag (bExtSame), read and cleared by the login.
extern "C" int bExtSame;

// Accessors of the record.
void mHAL_init_getMAC(char* buffer);  // kHalTextSize bytes
uint16_t mHAL_init_getmyRASport();
uint16_t mHAL_init_getmySIGport();
void mHAL_init_getLocalQos(LOCALQOS* qos);
void mHAL_init_setLocalQos(const LOCALQOS* qos);
uint16_t mHAL_init_getLowSigPort();
void mHAL_init_setLowSigPort(uint16_t port);
uint16_t mHAL_init_getHighSigPort();
void mHAL_init_setHighSigPort(uint16_t port);
uint16_t mHAL_init_getLowRTPPort();
void mHAL_init_setLowRTPPort(uint16_t port);
uint16_t mHAL_init_getHighRTPPort();
void mHAL_init_setHighRTPPort(uint16_t port);
uint8_t mHAL_init_getDSCPsignal();
uint8_t mHAL_init_getDSCPaudio();
void mHAL_init_getHTTPSrv(char* buffer);  // kHalTextSize bytes each
void mHAL_init_getDHCPSrv(char* buffer);
void mHAL_init_getTFTPSrv(char* buffer);
uint16_t mHAL_init_getBackupRTPPort();
void mHAL_init_setBackupRTPPort(uint16_t port);

// Values beside the record.
int mHAL_cfg_getMultiFrame();
int mHAL_cfg_getSigEncryption();  // 0 or 1
H323DspInfo mHAL_cfg_getDspValues();

// Wi-Fi power save shared by its users: mode 0 asks for power save off,
// mode 1 gives the request back; power save goes on again with the last
// give-back.
void mHAL_init_setPM(int mode);
int mHAL_init_getPMCount();

// The configuration on standard output (the password shows no character).
void mHAL_PrintInfo();
