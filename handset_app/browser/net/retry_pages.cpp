/*
 * Turns a failed request into a page and carries the user's answer back to the request.
 * ReqRetryHandler picks the page from the status, and when one opens it records the action in
 * gShownFor and releases the response headers. Afterwards ReqManOpRetry can restart the action,
 * with an answer built from the page's variables if asked, while ReqManOpCancel and
 * ReqRetryPageCancel cancel it. Whichever ends the wait also clears gShownFor if it names that
 * action, so a page is answered for once.
 */
#include "handset_app/browser/net/retry_pages.h"

#include <cstdlib>
#include <cstring>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/net/auth_answer.h"
#include "handset_app/browser/net/auth_wallet.h"
#include "handset_app/browser/net/request_manager.h"

namespace reqman {
namespace {

RetryPageNeighbours gPagesN;
// The action a page was opened for, until it ends.
HZN32MID gShownFor = kNoMID;

void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleAuth, line, what);
}

bool Nav(HZN32MID action) { return (ActionRec(action)->control.flags1 & kNavRequestP) != 0; }

const char* Url(HZN32MID action) {
  HZN32MID url = ActionRec(action)->request.urlMID;
  return url == kNoMID ? "" : static_cast<const char*>(HZN32GetMIDData(url));
}

// A whole number, as the page's expression language passes it.
bool Number(const char* text, long* out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  *out = std::strtol(text, &end, 10);
  // The whole text must be used up: "12" passes, "12x" stops at the x and fails.
  return *end == '\0';
}

int OpenError(HZN32MID action, uint16_t message, const char* card) {
  PageVars vars{{"e", MessageTextOf(message)}};
  return gPagesN.OpenBuiltinPage(action, kErrorPageUrl, kErrorPageDeck, card, vars);
}

}  // namespace

void RetryPagesInstallNeighbours(const RetryPageNeighbours& neighbours) { gPagesN = neighbours; }

int ReqShowErrorPage(HZN32MID action, uint32_t status) {
  if ((status & 0x7fff) == kStatusHomeEdit && (status & 0x8000) == 0) {
    gPagesN.GoToUrl(kHomeEditUrl);
    return 1;
  }
  uint32_t s = status & 0x7fff;
  const char* card = nullptr;
  if (s == 9) {
    card = "prompt";
  } else if (s == 14 || s == 22 || s == 38 || s == 40 || s == 41 || s == 42) {
    card = "cancel";
  }
  return OpenError(action, StatusToMessageId(status), card);
}

// Warns with the message of kStatusSecureLeave, not that of the redirect's own status. A target
// that starts with https: or proxys: does not get this prompt but the error page for the status
// received.
int ReqShowRedirectPrompt(HZN32MID action, uint32_t status) {
  Check(Nav(action), __LINE__, "navRequestP");
  const char* url = Url(action);
  if (std::strncmp(url, "https:", 6) == 0 || std::strncmp(url, "proxys:", 7) == 0) {
    Check(false, __LINE__, "redirect target not secure");
    return ReqShowErrorPage(action, status);
  }
  return OpenError(action, StatusToMessageId(kStatusSecureLeave), "prompt");
}

// Returns 1 when the page is up, 0 when there is no usable challenge and -1 when the challenge was
// good but the page did not open. ReqRetryHandler tries the error page only after 0.
int ReqShowPasswordPrompt(HZN32MID action, HZN32MID responseHeaders) {
  std::string challenge;
  if (!HeaderListGet(responseHeaders, "WWW-Authenticate", &challenge)) return 0;
  // An Authorization header already on the request means that one answer has been tried.
  bool retried = HeaderListGetId(ActionRec(action)->request.headerMID, kHeaderAuthorization, nullptr);
  PageVars vars;
  if (!PasswordPageVars(challenge.c_str(), retried, &vars)) return 0;
  return gPagesN.OpenBuiltinPage(action, kPasswordPageUrl, kPasswordPageDeck, "card2", vars) != 0 ? 1 : -1;
}

int ReqRetryHandler(HZN32MID action, uint32_t status, HZN32MID responseHeaders) {
  uint32_t s = status & 0x7fff;
  if (status == kStatusCancelled) return 0;
  gPagesN.EndPageGroup();
  int shown = 0;
  if ((status & 0x8000) == 0 && (s == 301 || s == 302 || s == 303 || s == 307)) {
    shown = ReqShowRedirectPrompt(action, status);
  } else if ((status & 0x8000) == 0 && s == 401) {
    shown = ReqShowPasswordPrompt(action, responseHeaders);
    if (shown == 0) shown = ReqShowErrorPage(action, status);
    if (shown < 0) shown = 0;
  } else {
    shown = ReqShowErrorPage(action, status);
  }
  // On 0 neither gShownFor nor the headers have been touched, so the caller still has the headers
  // to deal with.
  if (shown == 0) return 0;
  gShownFor = action;
  ActionGetReleasers().headerListRelease(responseHeaders);
  return 1;
}

int ReqRetryPageCancel(HZN32MID action) {
  if (action == kNoMID || gShownFor != action) return 0;
  // Cleared before the cancel, so a nested call for the same action finds nothing to do and
  // returns 0.
  gShownFor = kNoMID;
  ActionCancel(action, 1);
  gPagesN.Unbind(action);
  return 1;
}

// Zero restarts the waiting action as it is; any other number first builds an answer from the
// page's variables. Also returns 0 when no action waits.
int ReqManOpRetry(const char* argument) {
  long n = 0;
  if (!Number(argument, &n)) {
    Check(false, __LINE__, "Retry takes a number");
    return 1;
  }
  HZN32MID action = gPagesN.WaitingAction();
  if (action == kNoMID) return 0;
  if (gShownFor == action) gShownFor = kNoMID;
  // The use the failure's outcome kept (ReqRetryHandler) is the one the
  // restart takes; the page's own goes with the unbinding.
  ActionRec(action)->control.flags1 |= kWakeP;
  gPagesN.Unbind(action);
  if (n != 0) {
    std::string kind = gPagesN.PageVar("descriptor");
    std::string realm = gPagesN.PageVar("realm");
    std::string user = gPagesN.PageVar("username");
    std::string password = gPagesN.PageVar("password");
    HZN32MID challenge = AuthChallengeFromVars(kind.c_str(), realm.c_str(), gPagesN.PageVar("domain").c_str(),
                                               gPagesN.PageVar("nonce").c_str(), gPagesN.PageVar("opaque").c_str(),
                                               gPagesN.PageVar("alg").c_str(), gPagesN.PageVar("qop").c_str());
    AuthAnswerFromUser(action, challenge, kind.empty() ? kAuthBasic : kind[0], realm.c_str(), user.c_str(),
                       password.c_str());
    AuthChallengeFree(challenge);
    std::fill(password.begin(), password.end(), '\0');
  }
  ActionRec(action)->control.groupId = gPagesN.CurrentGroup();
  ActionRestart(action);
  return 0;
}

// A non-zero argument goes to the main menu and leaves the waiting action alone; zero cancels it.
int ReqManOpCancel(const char* argument) {
  long n = 0;
  if (!Number(argument, &n)) return 1;
  if (n != 0) {
    gPagesN.GoInCurrent(kMainMenuUrl);
    return 0;
  }
  HZN32MID action = gPagesN.WaitingAction();
  Check(action != kNoMID, __LINE__, "a waiting action");
  if (action != kNoMID && gShownFor == action) gShownFor = kNoMID;
  if (action != kNoMID) ActionCancel(action, 1);
  gPagesN.ClearPendingPrev();
  return 0;
}

}  // namespace reqman
