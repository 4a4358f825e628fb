// The request of a go task: the target URL resolved against the page,
// the method, body and headers, the referer and the reuse of credentials.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/wml/activation.h"

inline constexpr int32_t kGoRequestFile = 25105;
// The longest escaped request URL.
inline constexpr size_t kGoUrlMaxChars = 1024;
inline constexpr char kBadUrl[] = "bad://url\n";
inline constexpr char kOffalPrefix[] = "error:";
inline constexpr char kDefaultBoundary[] = "--RE.Zizizur.Boundary";
// Bit 4 of the second request flags byte: the href was empty or began with '#'.
inline constexpr uint8_t kGoLocalHref = 0x10;

// The resolved URL of an href (the href's use is taken). The text after
// '#' goes to *fragment when asked for; query data is appended with '?',
// '&' or nothing.
HZN32MID GoUrlResolve(HZN32MID iMID, HZN32MID href, HZN32MID* fragment, const char* query);
// Folds the address's scheme and host to lower case in place, so that
// "INTERNAL:..." names a built-in page; text that does not parse stays.
void GoUrlNormalise(HZN32MID url);
// Escapes the bytes a request URL may not carry; false when the result
// is longer than kGoUrlMaxChars.
bool GoUrlEscape(const std::string& url, std::string* out);

// What the go's request is made of (uses stay with the caller).
struct GoRequestArgs {
  HZN32MID href = kNoMID;
  HZN32MID body = kNoMID;
  HZN32MID headers = kNoMID;
  int isPost = 0;
  int multipart = 0;
  int noCache = 0;
  int forceReferer = 0;
  const char* query = nullptr;  // appended to the resolved URL
};
// Fills the kit action's request and the state's document or load flag.
// Returns 0, or -1 when nothing could be made.
int GoRequestBuild(HZN32MID iMID, WMLNavState* state, HZN32MID action, HZN32MID* fragment, const GoRequestArgs& args);

// The interaction shows an HTML or XHTML page (not a WML deck); such an
// interaction sends referers.
bool InteractionShowsWebPage(HZN32MID iMID);
// The referer to send from the interaction's page to `target`, or kNoMID:
// unless forced, only from a page whose interaction sends referers.
HZN32MID RefererFor(HZN32MID iMID, HZN32MID target, int force);
// A WML go element's referer: forced when its "sendreferer" is "true".
HZN32MID GoReferer(HZN32MID iMID, HZN32MID deck, uint32_t element, HZN32MID target);
// Copies the current "Authorization" (and "x-up-proxy-ba-realm") into the
// action's headers when its URL lies in the previous URL's directory.
void AuthReuse(HZN32MID iMID, HZN32MID action, HZN32MID previousUrl);
std::string UrlBaseDirectory(const std::string& url);
int StrNCaseDiffer(const char* text, const char* other, size_t n);

// A go as a new history entry (entryKind 1) of kind onenterforward, or
// without a history change (replace: entryKind 0).
int TaskPrepareGo(HZN32MID iMID, WMLNavState* state, HZN32MID action, const GoRequestArgs& args, HZN32MID vars,
                  int entryKind);
