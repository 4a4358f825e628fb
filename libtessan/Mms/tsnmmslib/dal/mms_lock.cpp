/*
 * Forwards both lock calls to the device table, handing it the current value of the shared handle
 * each time.
 */
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"

#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"

uint32_t evtQueueSync = 0;

void mms_EnterEngineLock(int line, const char* file) {
  mms_DeviceOps().TraceDeviceEnterCriticalSection(evtQueueSync, line, file);
}

void mms_LeaveEngineLock(int line, const char* file) {
  mms_DeviceOps().TraceDeviceLeaveCriticalSection(evtQueueSync, line, file);
}
