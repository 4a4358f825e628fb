// The browser's device resources: the kit's texts with the handset's own
// wording for a few ids, the UI language the kit is told (and announces in
// its requests), and the extra request header.
#pragma once

#include <cstddef>
#include <cstdint>

struct BrowserDevOps;

// The trace id of the WAP UI, also the sender address of its messages.
inline constexpr uint8_t kWuiTraceId = 56;

// Resource ids the handset answers itself.
inline constexpr uint16_t kResNetworkDown = 7717;
inline constexpr uint16_t kResClearCache = 20761;
inline constexpr uint16_t kResAdvanced = 20767;
inline constexpr uint16_t kResReload = 20773;
inline constexpr uint16_t kResDismiss = 21011;
inline constexpr uint16_t kResGenericNetwork = 7714;
inline constexpr uint16_t kResProxyNotFound = 7720;
// The UI texts behind the first two.
inline constexpr uint16_t kUiTextNetworkDown = 1815;
inline constexpr uint16_t kUiTextClearCache = 1816;
// The buffer the UI texts are copied into.
inline constexpr size_t kResourceTextBytes = 100;
// The header line's name and the most digits it carries.
inline constexpr char kMsisdnHeaderName[] = "MSISDN: ";
inline constexpr size_t kMsisdnMaxDigits = 15;

// The text of a resource id, NUL-terminated; its length, counting the
// terminator, through `length` when given. Null and 0 when neither the
// handset nor the kit has the id.
const void* DevGetResource(int id, int32_t* length);
// The row of the current UI language (searched from the last row), 1 when
// no row holds its code.
uint16_t WapGetLangIndex();
// The same search for a given UI language code.
uint16_t wui_LanguageRowOf(uint16_t code);
// {the tag of that row, null}.
const char* const* DevGetLanguages();

// The digits of the MSISDN header (a setting; empty by default, and then
// no header is sent). 0, or -1 for a text that is not 1 to 15 digits (the
// setting is then left as it was); null or "" clears it.
int wui_SetMsisdn(const char* digits);
const char* wui_Msisdn();
// With a buffer, copies the header text ("MSISDN: " digits CR LF) when it
// fits with its terminator (else an empty text); the bytes the text takes
// with its terminator, or 0 when there is no header.
int32_t DevGetExtraHeaders(char* buffer, int32_t size);

void wctr_ResourcesFill(BrowserDevOps* ops);
