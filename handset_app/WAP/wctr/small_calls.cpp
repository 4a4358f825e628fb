#include "handset_app/WAP/wctr/small_calls.h"

#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace {

// The trace kind of the plug-in notices' second trace.
constexpr uint8_t kPluginNoticeTrace = 21;

}  // namespace

size_t wctr_DevClipboardGetMaxSize() {
  upv2_1SpvTrace(PID_WCTR, "DevClipboardGetMaxSize");
  return 0;
}

void wctr_DevClipboardSetData(const char*, size_t) { upv2_1SpvTrace(PID_WCTR, "DevClipboardSetData"); }

void wctr_DevFilePickerShow(const char*) { upv2_1SpvTrace(PID_WCTR, "DevFilePickerShow"); }

int wctr_DevITextConversionContextInit(uint16_t iana, int to_native, const char* context) {
  upv2_1SpvTrace(PID_WCTR, "DevITextConversionContextInit() iana(%d), toNativeP(%d), context(%s)", iana, to_native,
                 context ? context : "");
  return 1;
}

void wctr_DevPluginMeasure(int handle) { upv2_1SpvTrace(PID_WCTR, "*** DevPluginMeasure() ->  handle:%d ***", handle); }

void wctr_DevPluginRefresh(int handle, int x, int y, int width, int height) {
  upv2_1SpvTrace(PID_WCTR, "*** DevPluginRefresh() ->  handle:%d, x:%d, y:%d, w:%d, h:%d ***", handle, x, y, width, height);
}

void wctr_DevPluginSuspend(int handle) { upv2_1SpvTrace(PID_WCTR, "*** DevPluginSuspend() ->  handle:%d ***", handle); }

void wctr_DevPluginNotify() {
  upv2_1SpvTrace(PID_WCTR, "DevPluginNotify()");
  upv2_1SpvTrace(kPluginNoticeTrace, "DevPluginNotify()");
}

int wnt4_13GetSSLSocketState(int32_t) {
  upv2_1SpvTrace(PID_WCTR, "wnt4_13GetSSLSocketState() ]");
  return 0;
}

void wnt4_14SetSSLSocketState(int32_t, int) { upv2_1SpvTrace(PID_WCTR, "wnt4_14SetSSLSocketState()"); }

void wnt4_11SslWntSslNotifyService(int32_t, int) { upv2_1SpvTrace(PID_WCTR, "wnt4_11SslWntSslNotifyService"); }

void wcr_ShowImageEnable(bool show) {
  UPSetObject("browser:disable.images", show ? "0" : "1", 2);
  wcr_DriveKit();
  upv2_1SpvTrace(PID_WCTR, show ? "wcr_ShowImageEnable () browser:disable.images Enabled\n"
                                : "wcr_ShowImageEnable () browser:disable.images Disabled");
}

void wctr_SmallCallsFill(BrowserDevOps* ops) {
  ops->DevClipboardGetMaxSize = wctr_DevClipboardGetMaxSize;
  ops->DevClipboardSetData = wctr_DevClipboardSetData;
}
