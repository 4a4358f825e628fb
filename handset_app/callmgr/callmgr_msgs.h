// The front end's messages on the call-manager queues: its own types
// (ringer, key events, buttons, record commands) and the layouts it sends.
#pragma once

#include <cstdint>

#include "libmerrow/foundation/msg_types.h"

inline constexpr int kCallMgrQueuePhone = eMSG_QueMMI;   // tPhone
inline constexpr int kCallMgrQueueParse = eMSG_QueDVRX;  // tPParse
inline constexpr int kCallMgrQueueRouter = eMSG_QueRTK;  // the router to the kernel processes
inline constexpr int kCallMgrQueueHcm = eMSG_QueHCM;
inline constexpr int kCallMgrQueueAal = eMSG_QueAAL;

// Types and sub types the front end owns.
inline constexpr uint32_t kCallMgrMtRinger = 10;
inline constexpr uint32_t kCallMgrStRingRate = 43;
inline constexpr uint32_t kCallMgrStRingOff = 44;
inline constexpr uint32_t kCallMgrMtKeyEvent = 12;
inline constexpr uint32_t kCallMgrMtProtoBtn = 13;
inline constexpr uint32_t kCallMgrStProtoKey = 34;
inline constexpr uint32_t kCallMgrStProtoPush = 35;
inline constexpr uint32_t kCallMgrMtLamp = 16;
inline constexpr uint32_t kCallMgrStTick = 60;
inline constexpr uint32_t kCallMgrStRecord = 61;
inline constexpr int kCallMgrCmdLamp = 0;
inline constexpr int kCallMgrCmdResetCall = 1;
inline constexpr int kCallMgrCmdLabelsDone = 2;
inline constexpr int kCallMgrCmdSwitchLost = 3;
// The redraw signal of a parsed display update: tPhone sends it once it
// has derived the states of the lamp changes queued before it.
inline constexpr int kCallMgrCmdUserAlert = 4;
// The end of a dial string of the call supervisor's (its index the
// kind, CallMgrDialEnd): tPhone answers it once it has sent the key frames
// of the digits queued before it.
inline constexpr int kCallMgrCmdDialEnd = 5;

// Sub types of the audio task's types that only the front end sends.
inline constexpr uint32_t kCallMgrStDtmfTone = 17;  // mtAUDIOTONE
inline constexpr uint32_t kCallMgrStVoiceOn = 70;   // mtVSTATE
inline constexpr uint32_t kCallMgrStVoiceOff = 71;

// Type 16 / 61: a command on one record for tPhone.
struct CallMgrRecordMsg {
  mMSG_MsgHdr hdr;
  int32_t command;
  int32_t index;
};
static_assert(sizeof(CallMgrRecordMsg) == 32);

// 28 bytes: a header and one 32-bit word (ring rate, key code).
struct CallMgrWordMsg {
  mMSG_MsgHdr hdr;
  int32_t word;
};
static_assert(sizeof(CallMgrWordMsg) == 28);

// 28 bytes: a header and two 16-bit words (the DTMF tone request).
struct CallMgrToneMsg {
  mMSG_MsgHdr hdr;
  uint16_t tone;
  uint16_t aux;
};
static_assert(sizeof(CallMgrToneMsg) == 28);
