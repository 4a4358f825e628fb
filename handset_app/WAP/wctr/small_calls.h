// Porting calls with no device service behind them on this handset (the
// clipboard, the file picker, conversion contexts, plug-in drawing, the
// secure-socket state hooks), and the image switch of the MMI wap module.
#pragma once

#include <cstddef>
#include <cstdint>

struct BrowserDevOps;

size_t wctr_DevClipboardGetMaxSize();
void wctr_DevClipboardSetData(const char* text, size_t size);
void wctr_DevFilePickerShow(const char* text);
int wctr_DevITextConversionContextInit(uint16_t iana, int to_native, const char* context);
void wctr_DevPluginMeasure(int handle);
void wctr_DevPluginRefresh(int handle, int x, int y, int width, int height);
void wctr_DevPluginSuspend(int handle);
void wctr_DevPluginNotify();
int wnt4_13GetSSLSocketState(int32_t socket);
void wnt4_14SetSSLSocketState(int32_t socket, int state);
void wnt4_11SslWntSslNotifyService(int32_t socket, int event);

// Sets "browser:disable.images" to "0" (show) or "1" (hide) in the kit and
// drives it.
void wcr_ShowImageEnable(bool show);

// Puts the calls the kit's table has into it.
void wctr_SmallCallsFill(BrowserDevOps* ops);
