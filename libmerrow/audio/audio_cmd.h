// The audio task's debug commands: its trace level and the media sessions'.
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

}  // extern "C"
