#include "libmerrow/h323/hal_recovery.h"

#include "libmerrow/h323/hal_api.h"
#include "libmerrow/h323/hal_h323.h"
#include "libmerrow/h323/hal_log.h"
#include "libmerrow/h323/ras_endpoint.h"
#include "libmerrow/h323/ras_request.h"

extern "C" {

void mHAL_h323_CSChannelFailed(int type, int code) {
  mHAL_close_EndpTransport();
  if (type == 1 || type == 2) {
    mHAL_Log(3, "mHAL_h323_CSChannelFailed: error= %d", code);
  } else {
    mHAL_Log(3, "mHAL_h323_CSChannelFailed: Q931 processing error. Error code= %d", code);
  }
  if (mHAL_RAS_callSignalingLinkFailed() != 0) {
    mHAL_Log(8, "mHAL_h323_CSChannelFailed: This is user logoff, return");
    return;
  }
  mHAL_api_SendGRQ();
}

void mHAL_h323_CSChannelClosedByServer(void) {
  if (bLOGOFF) {
    mHAL_Log(8, "mHAL_h323_CSChannelClosedByServer: this is User Logoff...");
    return;
  }
  mHAL_RAS_CallSignalingSocketClosed();
}

int mHAL_h323_EndCall(void) {
  mHAL_Log(8, "mHAL_h323_EndCall: Not on Link Recovery");
  return 0;
}

}  // extern "C"
