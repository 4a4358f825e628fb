/*
 * Provides one process-wide instance whose Log discards its arguments.
 */
#include "libmerrow/foundation/log_file.h"

CLogFile* CLogFile::Instance() {
  static CLogFile instance;
  return &instance;
}

void CLogFile::Log(const char*, ...) {}
