/*
 * Turns request statuses and authentication challenges into what the user is shown. A status
 * becomes a resource number and that becomes a text, from the device or the built-in table; a step
 * from a secure URL to another one is checked against the prompt setting; a 401 header becomes the
 * password page's variables. Nothing is kept between calls.
 */
#include "handset_app/browser/net/auth_prompts.h"

#include <strings.h>

#include <cstring>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/net/auth_answer.h"
#include "handset_app/browser/net/auth_wallet.h"
#include "handset_app/browser/net/request_action.h"

namespace reqman {
namespace {

constexpr uint16_t kFirstDeviceText = 32672;
constexpr uint16_t kLastDeviceText = 32689;

bool SecureUrl(const char* url) {
  return url != nullptr && (strncasecmp(url, "https:", 6) == 0 || strncasecmp(url, "proxys:", 7) == 0);
}

std::string Str(HZN32MID mid) {
  if (mid == kNoMID) return {};
  const char* t = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(t, strnlen(t, HZN32GetMIDSize(mid)));
}

}  // namespace

uint16_t StatusToMessageId(uint32_t status) {
  // Bit 15 marks a status that carries its resource number in the upper half: 0x1E228000 gives
  // 0x1E22, which is 7714. Other statuses are looked up in the table, whose rows must ascend by
  // status for the scan to stop at the right one.
  if ((status & 0x8000u) != 0) return static_cast<uint16_t>(status >> 16);
  size_t i = 0;
  while (i + 1 < kStatusMessageCount && kStatusMessages[i].status < status) ++i;
  // The closing row matches no lookup.
  return i + 1 < kStatusMessageCount && kStatusMessages[i].status == status ? kStatusMessages[i].resource
                                                                          : kResGenericError;
}

std::string MessageTextOf(uint16_t resource) {
  int32_t length = 0;
  const void* device = browser_DevOps().DevGetResource(resource, &length);
  if (device != nullptr && length > 0) {
    const char* t = static_cast<const char*>(device);
    return std::string(t, strnlen(t, static_cast<size_t>(length)));
  }
  // The built-in table is not consulted for these numbers; without a device text they stay empty.
  if (resource >= kFirstDeviceText && resource <= kLastDeviceText) return {};
  // Finds the first row not below the resource, so kMessageTexts must be sorted by resource.
  size_t lo = 0;
  size_t hi = kMessageTextCount;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kMessageTexts[mid].resource < resource) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < kMessageTextCount && kMessageTexts[lo].resource == resource ? kMessageTexts[lo].text : "";
}

int ReqNeedsSecurePrompt(HZN32MID action, HZN32MID previousUrl) {
  if (action == kNoMID || previousUrl == kNoMID) {
    BrowserAssertFailed(kModuleAuth, __LINE__, "action and previous URL");
    return 0;
  }
  Action* a = ActionRec(action);
  if ((a->control.flags1 & kNavRequestP) == 0) return 0;
  std::string previous = Str(previousUrl);
  std::string next = Str(a->request.urlMID);
  // The question arises when a secure page leads to one that is not; an action without a URL
  // counts as not secure.
  if (!SecureUrl(previous.c_str()) || SecureUrl(next.c_str())) return 0;
  return browser_Neighbours().NavSecurityPromptOn() != 0 ? 1 : 0;
}

bool PasswordPageVars(const char* challengeHeader, bool retried, PageVars* vars) {
  HZN32MID challenge = AuthChallengeParse(challengeHeader);
  AuthChallenge* c = AuthChallengeRec(challenge);
  // A header that does not parse leaves vars as the caller passed it.
  if (c == nullptr) return false;
  vars->clear();
  bool basic = c->scheme == kAuthSchemeBasic;
  vars->emplace_back("descriptor", basic ? "B" : "D");
  vars->emplace_back("realm", Str(c->realm));
  if (!basic) {
    vars->emplace_back("domain", Str(c->domain));
    vars->emplace_back("nonce", Str(c->nonce));
    vars->emplace_back("opaque", Str(c->opaque));
    vars->emplace_back("alg", c->algorithm == kAuthMD5 ? "MD5" : c->algorithm == kAuthSHA1 ? "SHA-1" : "Invalid!");
    // The offered qop travels as one digit, so auth and auth-int together become "3".
    vars->emplace_back("qop", std::string(1, static_cast<char>('0' + c->qop)));
  }
  vars->emplace_back("realmprefix", MessageTextOf(retried ? kResAuthFailedPrefix : kResAuthRequiredPrefix));
  vars->emplace_back("realmsuffix", MessageTextOf(retried ? kResAuthFailedSuffix : kResAuthRequiredSuffix));
  AuthChallengeFree(challenge);
  return true;
}

}  // namespace reqman
