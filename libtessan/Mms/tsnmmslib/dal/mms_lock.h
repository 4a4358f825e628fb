// The engine lock: entered and left through the device table with the
// caller's line and file; recursive per task in the device layer.
#pragma once

#include <cstdint>

// The lock's handle, made at the engine's start.
extern uint32_t evtQueueSync;

void mms_EnterEngineLock(int line, const char* file);
void mms_LeaveEngineLock(int line, const char* file);

class MmsEngineLock {
 public:
  MmsEngineLock(int line, const char* file) : line_(line), file_(file) { mms_EnterEngineLock(line, file); }
  ~MmsEngineLock() { mms_LeaveEngineLock(line_, file_); }
  MmsEngineLock(const MmsEngineLock&) = delete;
  MmsEngineLock& operator=(const MmsEngineLock&) = delete;

 private:
  int line_;
  const char* file_;
};
