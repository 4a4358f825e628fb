// The pages of a request that failed under the retry context: the error
// page ("internal:error-noresp") with the status's message, the
// confirmation before a redirect out of the secure area, the password page
// ("internal:password") for a 401 challenge, and the page's operators
// RequestManager:Retry and RequestManager:Cancel.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/net/auth_prompts.h"

namespace reqman {

inline constexpr const char* kErrorPageUrl = "internal:error-noresp";
inline constexpr const char* kPasswordPageUrl = "internal:password";
inline constexpr const char* kHomeEditUrl = "internal:home-edit";
inline constexpr const char* kMainMenuUrl = "internal:main-menu";
inline constexpr uint16_t kErrorPageDeck = 20480;
inline constexpr uint16_t kPasswordPageDeck = 20497;
inline constexpr uint32_t kStatusHomeEdit = 4;
inline constexpr uint32_t kStatusSecureLeave = 11;

// The page layer's side.
struct RetryPageNeighbours {
  // Opens a built-in deck under an internal URL in a new dialog interaction
  // bound to the action (one use taken), the root's pending back request
  // set to it; 1 when the page is up. The least form opens none.
  int (*OpenBuiltinPage)(HZN32MID action, const char* url, uint16_t deck, const char* card, const PageVars& vars) =
      [](HZN32MID, const char*, uint16_t, const char*, const PageVars&) { return 0; };
  void (*EndPageGroup)() = [] {};
  // Posts a go-to-URL browser event (class 11).
  void (*GoToUrl)(const char* url) = [](const char*) {};
  // The action the current page waits with, or kNoMID; and its variables.
  HZN32MID (*WaitingAction)() = [] { return kNoMID; };
  std::string (*PageVar)(const char* name) = [](const char*) { return std::string(); };
  // Unbinds the action from the page, releasing the page's use.
  void (*Unbind)(HZN32MID action) = [](HZN32MID) {};
  // Goes to a URL in the current interaction.
  void (*GoInCurrent)(const char* url) = [](const char*) {};
  void (*ClearPendingPrev)() = [] {};
  uint8_t (*CurrentGroup)() = [] { return uint8_t{0}; };
};
void RetryPagesInstallNeighbours(const RetryPageNeighbours& neighbours);

// Each 1 when a page opened.
int ReqShowErrorPage(HZN32MID action, uint32_t status);
int ReqShowRedirectPrompt(HZN32MID action, uint32_t status);
int ReqShowPasswordPrompt(HZN32MID action, HZN32MID responseHeaders);
// The retry context's outcome: 1 when a page (or the home-page editor)
// took the failure; the headers are then released and the action waits.
int ReqRetryHandler(HZN32MID action, uint32_t status, HZN32MID responseHeaders);

// When `action` waits on the page opened for its failure: completes it as
// cancelled, lets the page go and returns 1; else 0.
int ReqRetryPageCancel(HZN32MID action);

// The operators; 1 when the argument is not a number.
int ReqManOpRetry(const char* argument);
int ReqManOpCancel(const char* argument);

}  // namespace reqman
