/*
 * Hands QoS log lines to the shared module logger, together with the address of the debug level,
 * and dumps bytes in hex.
 */
#include "libmerrow/rtcp/qos_log.h"

#include <cstdarg>
#include <cstdio>

#include "libmerrow/foundation/merrow_log.h"

int vQOS_FuncDebug = 0;  // C linkage, from the header

void mQOS_Log(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  mLOG_ModuleLine(&vQOS_FuncDebug, level >= 5 ? "<QOS> DEBUG" : "<AUDIO> ERROR", level, fmt, ap);
  va_end(ap);
}

void HexDump(const void* address, unsigned long length) {
  if (__atomic_load_n(&vQOS_FuncDebug, __ATOMIC_RELAXED) <= 7) return;
  const auto* bytes = static_cast<const unsigned char*>(address);
  fprintf(stderr, "Address: %p Length: %lu", address, length);
  for (unsigned long i = 0; i < length; ++i) {
    // Byte 4 gets a space, byte 8 a space and a line break, so rows hold two groups of four.
    if (i > 0 && i % 4 == 0) fputc(' ', stderr);
    if (i > 0 && i % 8 == 0) fputs("\n\t\t", stderr);
    if (i == 0) fputs("\t\t", stderr);
    fprintf(stderr, "%02x ", bytes[i]);
  }
  fputc('\n', stderr);
  fflush(stderr);
}
