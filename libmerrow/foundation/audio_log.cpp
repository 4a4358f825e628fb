#include "libmerrow/foundation/audio_log.h"

#include <cstdarg>

#include "libmerrow/foundation/merrow_log.h"

int vAUDIO_FuncDebug = -1;  // C linkage, from the header

void mAAL_Log(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  mLOG_ModuleLine(&vAUDIO_FuncDebug, level >= 7 ? "<AUDIO> DEBUG" : "<AUDIO> ERROR", level, fmt, ap);
  va_end(ap);
}

void mAAL_LogDebugPrefix(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  mLOG_ModuleLine(&vAUDIO_FuncDebug, "<AUDIO> DEBUG", level, fmt, ap);
  va_end(ap);
}
