// The built-in service table: the addresses the handset serves itself,
// their dispatcher, the URL-scheme tests and the routines the built-in
// pages share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/wml/activation.h"

// A service handler: (interaction, navigation state, the text after the
// matched prefix, the page's variable list); nonzero when it served the
// address. `prefix` is the row's prefix (two rows share a handler).
using InternalServiceHandler = int (*)(HZN32MID iMID, WMLNavState* state, const char* prefix, const char* tail,
                                       HZN32MID* vars);

struct InternalServiceMapping {
  const char* prefix;
  InternalServiceHandler handler;
  uint32_t lengthWord;  // characters compared, in the top byte
  uint32_t pageFlag;    // 1: the handler's page is compiled; no page stays
};

inline constexpr size_t kInternalServiceRows = 74;
extern const InternalServiceMapping kInternalServiceMappings[kInternalServiceRows];

// Addresses used by several pages.
inline constexpr char kUrlDevicePrefix[] = "device:";
inline constexpr char kUrlInternalPrefix[] = "internal:";
inline constexpr char kUrlOffalPrefix[] = "error:";
inline constexpr char kUrlHome[] = "device:home";
inline constexpr char kUrlHomePage[] = "internal:home-edit";
inline constexpr char kUrlKeyExchange[] = "device:key-exch";
inline constexpr char kUrlE2EStart[] = "device:e2estart";
inline constexpr char kUrlDeviceSearch[] = "device:search.url";
inline constexpr char kUrlDeviceRetry[] = "device:retry";
inline constexpr char kUrlDeviceReload[] = "device:reload";
inline constexpr char kUrlGotoUrl[] = "internal:goto-url";
inline constexpr char kUrlInternalGotoTIL[] = "internal:gototil?";
inline constexpr char kUrlAlerts[] = "device:status";
inline constexpr char kUrlAlertsSet[] = "device:status-set?i=";
inline constexpr char kUrlErrorNetStd[] = "internal:error-noresp#std";
inline constexpr char kUrlErrorNetPrompt[] = "internal:error-noresp#prompt";
inline constexpr char kUrlErrorNetNoResponse[] = "internal:error-noresp";
inline constexpr char kUrlErrorText[] = "internal:error-text";
inline constexpr char kUrlAppError[] = "internal:apperr-text";
inline constexpr char kUrlSysError[] = "internal:syserr-text";
inline constexpr char kUrlKeyError[] = "internal:encryption#error-cip";
inline constexpr char kUrlKeyRequired[] = "internal:encryption#required-cip";
inline constexpr char kUrlLoopDetected[] = "internal:loop";
inline constexpr char kUrlMainMenu[] = "internal:main-menu";
inline constexpr char kUrlSettings[] = "internal:settings";
inline constexpr char kUrlPassword[] = "internal:password";
inline constexpr char kUrlRepost[] = "internal:repost";
inline constexpr char kUrlWapProv[] = "internal:wapprov";
inline constexpr char kUrlMMCDisplay[] = "device:mmc-display";
inline constexpr char kUrlMMCConfirm[] = "device:mmc-confirm";
inline constexpr char kUrlHistoryList[] = "internal:historylist/list";
inline constexpr char kUrlHistoryNavList[] = "internal:historyNav/list";
inline constexpr char kUrlSaveAs[] = "internal:saveas";
inline constexpr char kUrlErrorPrefix[] = "internal:error-";
inline constexpr char kUrlInternalCSS[] = "device:home/intrlcss";
// "device:mt", its terminator and the 42 bytes of its hidden page.
inline constexpr size_t kUrlDeviceRecordSize = 51;
extern const uint8_t kUrlDeviceRecord[kUrlDeviceRecordSize];
// The redirect page: a forward go to the variable "url".
inline constexpr size_t kRedirectPageSize = 134;
extern const uint8_t igotoTIL[kRedirectPageSize];

// Page resources shared by the handlers.
inline constexpr uint16_t kResEmptyPage = 20591;
// Device management's confirmation and message pages (they show "e").
inline constexpr uint16_t kResMmcConfirm = 20531;
inline constexpr uint16_t kResMmcMessage = 20532;
// Longest address the dispatcher looks at.
inline constexpr size_t kUrlMaxServed = 1024;

// The dispatcher: 1 when the address was dealt with here, 0 when the
// request goes to the network.
int InternalServiceDispatch(HZN32MID iMID, WMLNavState* state, HZN32MID action);

// Scheme tests (case-insensitive prefixes).
int UrlIsNetworkScheme(const char* url);
int UrlIsStoreScheme(const char* url);
int UrlIsBuiltInScheme(const char* url);
int UrlIsWtaiScheme(const char* url);
int UrlIsDeviceScheme(const char* url);
int UrlIsInternalScheme(const char* url);
int UrlIsErrorScheme(const char* url);
int UrlIsFileScheme(const char* url);
int UrlIsSnapScheme(const char* url);
int UrlIsProxyScheme(const char* url);
int UrlIsMmsScheme(const char* url);
int UrlIsAppScheme(const char* url);
int UrlIsDownloadScheme(const char* url);
int UrlIsLocalPart(const char* url);

// Page handles.
HZN32MID ResourceLoadMID(uint16_t id);
HZN32MID BytesToMID(const void* bytes, uint32_t length);
HZN32MID RedirectPageMID();
HZN32MID EmptyPageMID();
HZN32MID StringJoinMID(HZN32MID handle, const char* text, int textFirst);
// A resource text ("" when missing).
const char* ResourceText(uint16_t id);

// Error pages.
void ErrorPageShow(HZN32MID iMID, int message);
void ErrorPageShowText(HZN32MID iMID, int message, const char* url);
void ErrorPageGo(HZN32MID iMID, const char* text, const char* url);

// Splits name=value pairs separated by '&' into variables (values other
// than "url" percent-decoded, '+' read as a space); returns the list.
HZN32MID QueryToVariables(HZN32MID list, const char* text);
// Percent-decodes (RFC 2396); with `plusSpace` '+' reads as a space.
void UrlUnescape(const char* text, size_t length, int plusSpace, char* out, size_t* outLength);

// Installs the dispatcher, the scheme test, the error page and the
// built-in resources in the kit's neighbour table.
void BuiltinPagesInstall();
