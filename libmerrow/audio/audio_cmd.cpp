#include "libmerrow/audio/audio_cmd.h"

#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/shell/cmd_shell.h"

extern "C" {

int vAUDIO_RTPDebug = 0;

int mAAL_FuncTraceOn(int level) {
  __atomic_store_n(&vAUDIO_FuncDebug, level, __ATOMIC_RELAXED);
  return 0;
}
int mAAL_FuncTraceOff(void) {
  __atomic_store_n(&vAUDIO_FuncDebug, -1, __ATOMIC_RELAXED);
  return 0;
}
int mAAL_RTPTraceOn(int level) {
  __atomic_store_n(&vAUDIO_RTPDebug, level, __ATOMIC_RELAXED);
  return 0;
}
int mAAL_RTPTraceOff(void) {
  __atomic_store_n(&vAUDIO_RTPDebug, 0, __ATOMIC_RELAXED);
  return 0;
}

int mAAL_CmdAdd(void) {
  struct Command {
    const char* name;
    void* target;
    int args;
  };
  const Command commands[] = {
      {"aal_trace_on", reinterpret_cast<void*>(mAAL_FuncTraceOn), 1},
      {"atn", reinterpret_cast<void*>(mAAL_FuncTraceOn), 1},
      {"aal_trace_off", reinterpret_cast<void*>(mAAL_FuncTraceOff), 0},
      {"atf", reinterpret_cast<void*>(mAAL_FuncTraceOff), 0},
      {"rtp_trace_on", reinterpret_cast<void*>(mAAL_RTPTraceOn), 1},
      {"rtn", reinterpret_cast<void*>(mAAL_RTPTraceOn), 1},
      {"rtp_trace_off", reinterpret_cast<void*>(mAAL_RTPTraceOff), 0},
      {"rtf", reinterpret_cast<void*>(mAAL_RTPTraceOff), 0},
  };
  for (const Command& c : commands) mCMD_Add(c.name, c.target, eCMD_Function, c.args);
  return 0;
}

}  // extern "C"
