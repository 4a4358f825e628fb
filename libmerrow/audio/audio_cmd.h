// The audio debug commands: the audio task's trace level and the media
// sessions', and the audio device layer's trace, paths, volumes and tones.
#pragma once

extern "C" {

// The media sessions' trace level; 0 (off) at start.
extern int vAUDIO_RTPDebug;

int mAAL_FuncTraceOn(int level);
int mAAL_FuncTraceOff(void);
int mAAL_RTPTraceOn(int level);
int mAAL_RTPTraceOff(void);
// Registers "aal_trace_on" ("atn"), "aal_trace_off" ("atf"),
// "rtp_trace_on" ("rtn") and "rtp_trace_off" ("rtf"). 0.
int mAAL_CmdAdd(void);

// The audio device layer's commands.
int mDAL_FuncTraceOn(int level);
int mDAL_FuncTraceOff(void);
int mDAL_CmdPlayRingPing(int ignored);
int mDAL_CmdSetSpeaker(void);
int mDAL_CmdSetHandset(void);
int mDAL_CmdSetHeadset(void);
int mDAL_CmdSetSpeakerVol(int step);
int mDAL_CmdSetHandsetVol(int step);
int mDAL_CmdSetHeadsetVol(int step);
int mDAL_CmdSetSpeakerLevel(int volume, int gain);
int mDAL_CmdStartTone(int id);
int mDAL_CmdStopTone(void);
// The DTMF tone of the text's first character (not a command).
int mDAL_CmdPlayDTMF(const char* text);
// Registers "dal_trace_on" ("dtn"), "dal_trace_off" ("dtf"),
// "dal_ringping", "dal_setspk", "dal_sethand", "dal_sethead",
// "dal_spkvol", "dal_handvol", "dal_headvol", "dal_spklevel",
// "dal_starttone" and "dal_stoptone". 0.
int mDAL_CmdAdd(void);

}  // extern "C"
