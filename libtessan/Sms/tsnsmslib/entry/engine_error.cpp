// The engine's error state and the new-message indication.
#include "libtessan/Sms/tsnsmslib/entry/engine_error.h"

#include "libtessan/Sms/tsnsmslib/display/engine_timers.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"

namespace {

// Leaves the engine's error state and works out whether the device shows a new message.
// HandleEngineError drops the error flag, releases the display and chooses the next engine state;
// DetermineNewMessageIndicator reads the runtime flags first and the message store second.
constexpr uint32_t kTypeStoreContext = kClientStoreContext;
constexpr uint32_t kTypeExit = kClientExit;
constexpr uint32_t kTypeLeaveA = 44, kTypeLeaveB = 45;
constexpr uint32_t kNotifyErrorLeft = 17;
constexpr uint8_t kUnreadMode = 1;
constexpr uint32_t kInbox = 1;

void LeaveError() {
  g_dwRuntimeFlags &= ~kRuntimeInError;
  tsn_DeviceOps().DeviceReleaseDisplay(nullptr);
}

}  // namespace

EngineResult HandleEngineError(uint32_t type, uint32_t param, uintptr_t) {
  switch (type) {
    case kTypeStoreContext:
      LeaveError();
      DetermineNewMessageIndicator();
      gLastError = 0;
      SetNextState(type, 0);
      return kEngineOk;
    case kTypeExit:
      LeaveError();
      gLastError = 0;
      // The Portal, now in front, is told that the error state was left.
      SetNextState(type, 0);
      DevicePostMessage(kClientNotify, kNotifyErrorLeft, 0);
      return kEngineOk;
    case kTypeLeaveA:
    case kTypeLeaveB:
      LeaveError();
      DetermineNewMessageIndicator();
      // Here the next state comes from param, while the two cases above go to state 0.
      SetNextState(type, param);
      return kEngineErrorStateHandled;
    default:
      return kEngineOk;
  }
}

void DetermineNewMessageIndicator() {
  int indication = 0;
  if ((g_dwRuntimeFlags & kRuntimeNewMessageMark) != 0) {
    // The mark counts once: this call reports 1 and clears it, and the next call asks the store.
    g_dwRuntimeFlags &= ~kRuntimeNewMessageMark;
    indication = 1;
  } else if (FS_HowManyFiles(kFsKindSmsSegment, kUnreadMode) != 0) {
    uint16_t count = 0;
    // A failed count reports 0, the same as an empty inbox.
    indication = FS_MessageCountByLocation(kInbox, &count) == 0 && count > 0 ? 1 : 0;
  }
  tsn_DeviceOps().DeviceSetNewMessageIndication(indication, 0);
}

void CheckNewMessageArrived() { DetermineNewMessageIndicator(); }

void ResetStatics() {
  FS_ResetFileInfo(&gFileInfo);
  CheckNewMessageArrived();
  // Must come after the check, which still needs the new-message mark: flags 0x43 become 0x03
  // there and 0x02 here.
  g_dwRuntimeFlags &= kRuntimeKeptOnReset;
}
