// The service handlers of the built-in pages, by the table's rows.
#pragma once

#include <string>

#include "handset_app/browser/builtin/service_table.h"
#include "handset_app/browser/core/base/neighbours.h"

#define BUILTIN_HANDLER(name) \
  int name(HZN32MID iMID, WMLNavState* state, const char* prefix, const char* tail, HZN32MID* vars)

// Menus, preferences, clearing, certificates and about.
BUILTIN_HANDLER(ServeCookieClear);
BUILTIN_HANDLER(ServeCookieMenu);
BUILTIN_HANDLER(ServeMainMenu);
BUILTIN_HANDLER(ServeAboutCert);
BUILTIN_HANDLER(ServeAbout);
BUILTIN_HANDLER(ServeAdvanced);
BUILTIN_HANDLER(ServeKeyPressTimer);
BUILTIN_HANDLER(ServeScrollMode);
BUILTIN_HANDLER(ServeSecurityMenu);
BUILTIN_HANDLER(ServeSecurityPrompt);
BUILTIN_HANDLER(ServeShowCert);
BUILTIN_HANDLER(ServeClearMenu);
BUILTIN_HANDLER(ServeSetRepost);
BUILTIN_HANDLER(ServeFlushCache);
BUILTIN_HANDLER(ServeWallet);
BUILTIN_HANDLER(ServeToggleWallet);
BUILTIN_HANDLER(ServeTimeout);
BUILTIN_HANDLER(ServeTitleRegion);
BUILTIN_HANDLER(ServeSendReferer);
BUILTIN_HANDLER(ServeObjects);
BUILTIN_HANDLER(ServeRootCert);
BUILTIN_HANDLER(ServeSettings);
BUILTIN_HANDLER(ServeCircuitPrompt);
BUILTIN_HANDLER(ServeCircuitLinger);

// Device functions, commands, addresses, messages and prompts.
BUILTIN_HANDLER(ServeMailto);
BUILTIN_HANDLER(ServeTel);
BUILTIN_HANDLER(ServeWtaiMakeCall);
BUILTIN_HANDLER(ServeWtaiSendDtmf);
BUILTIN_HANDLER(ServeWtaiAddEntry);
BUILTIN_HANDLER(ServeDeviceGoto);
BUILTIN_HANDLER(ServeRetry);
BUILTIN_HANDLER(ServeReload);
BUILTIN_HANDLER(ServeHiddenPage);
BUILTIN_HANDLER(ServeForward);
BUILTIN_HANDLER(ServeErrorText);
BUILTIN_HANDLER(ServeAppError);
BUILTIN_HANDLER(ServeNoResponse);
BUILTIN_HANDLER(ServeE2EExpired);
BUILTIN_HANDLER(ServeLoop);
BUILTIN_HANDLER(ServeHomeEdit);
BUILTIN_HANDLER(ServeHomeEnter);
BUILTIN_HANDLER(ServeShowUrl);
BUILTIN_HANDLER(ServeGotoUrl);
BUILTIN_HANDLER(ServePrev);
BUILTIN_HANDLER(ServeSuckUrl);
BUILTIN_HANDLER(ServeHelp);
BUILTIN_HANDLER(ServeExit);
BUILTIN_HANDLER(ServePromptUser);
BUILTIN_HANDLER(ServeRedirect);
BUILTIN_HANDLER(ServeGotoTil);
BUILTIN_HANDLER(ServePassword);
BUILTIN_HANDLER(ServeStay);
BUILTIN_HANDLER(ServeScriptDialog);
BUILTIN_HANDLER(ServeMmcDisplay);
BUILTIN_HANDLER(ServeMmcConfirm);
BUILTIN_HANDLER(ServeMmcError);
BUILTIN_HANDLER(ServeWapProv);

// Served by other layers through the kit's neighbour table.
BUILTIN_HANDLER(ServeAlerts);
BUILTIN_HANDLER(ServeClearHistory);
BUILTIN_HANDLER(ServeHistoryNavList);
BUILTIN_HANDLER(ServeHistoryNavStart);
BUILTIN_HANDLER(ServeHistoryNavJump);
BUILTIN_HANDLER(ServeHistoryNavNext);
BUILTIN_HANDLER(ServeHistoryNavPrev);
BUILTIN_HANDLER(ServeHistoryNavReset);
BUILTIN_HANDLER(ServeHistoryListList);
BUILTIN_HANDLER(ServeHistoryListStart);
BUILTIN_HANDLER(ServeHistoryListJump);
BUILTIN_HANDLER(ServeHistoryListNext);
BUILTIN_HANDLER(ServeHistoryListPrev);
BUILTIN_HANDLER(ServeDefault);

// A child window or dialog that a built-in page opens goes to its
// built-in address with internal access, as the page's own tasks do.
inline constexpr uint32_t kBuiltInChildGo = kActionFromUser;

// Shared by the handlers: the page N as the state's document; the redirect
// page; a variable; the settings' texts.
int ServePage(WMLNavState* state, uint16_t resource);
int ServeRedirectTo(WMLNavState* state, HZN32MID* vars, const char* url);
void SetVar(HZN32MID* vars, const char* name, const char* value);
std::string SettingText(const char* key);
void SettingPut(const char* key, const std::string& value, int commit);
void SetNewUiFlag();
void BrowserPrefsDefaults();
// Releases the visited-pages window's data; forgets it (a new heap).
void HistoryWindowRelease();
void HistoryWindowForget();
// The navigation window's data released (and `FreeHistNavData` of any).
void HistoryNavWindowRelease();
void FreeHistNavData(HZN32MID data);
// The address listed at index in the open history window, without a use;
// kNoMID when none.
HZN32MID ListDataUrl(int index);
