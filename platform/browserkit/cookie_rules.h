// HTTP cookies as RFC 2109 and RFC 2965 give them, with the Netscape form
// of Set-Cookie: reading Set-Cookie and Set-Cookie2 headers, the checks a
// cookie must pass to be kept for the request that set it, the checks for
// sending it with a request, and the Cookie header. Domains that are public
// suffixes (libpsl) never get cookies. The jar that keeps cookies is the
// kit's; this layer keeps nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CookieRequest {
  std::string host;  // as in the URL; compared without case
  std::string path;  // the URL's path, "/" when empty
  uint16_t port = 80;
  bool secure = false;  // https
};

struct CookieRecord {
  std::string name;
  std::string value;
  bool hasValue = true;  // a Netscape cookie "name" without '='
  // The request's host, or the domain attribute with a '.' in front.
  std::string domain;
  bool domainSpecified = false;
  bool domainInitialDot = false;
  std::string path;
  bool pathSpecified = false;
  std::string port;  // comma-separated list, the request's port when the attribute had none
  bool hasPort = false;
  bool portSpecified = false;
  int version = 0;  // 0 Netscape; 1 with a version attribute
  bool hasVersion = false;
  bool secure = false;
  bool discard = false;
  int64_t expires = 0;  // absolute seconds; 0 none
};

enum class CookieVerdict {
  kAccepted,
  kExpired,  // an expiry at or before now: a request to delete the cookie
  kRefused,
};

struct CookieOutcome {
  CookieRecord cookie;
  CookieVerdict verdict;
};

// The cookies of one Set-Cookie (setCookie2 false) or Set-Cookie2 header
// value sent in answer to `request` at `now`, each with the verdict of the
// acceptance rules. Malformed cookies are left out.
std::vector<CookieOutcome> CookieParseHeader(const std::string& header, bool setCookie2, const CookieRequest& request,
                                             int64_t now);

// Whether a kept cookie goes with `request` at `now`.
bool CookieMatchesRequest(const CookieRecord& cookie, const CookieRequest& request, int64_t now);

// The Cookie header's value for the cookies that go with a request, longer
// paths first (stable otherwise); empty for none.
std::string CookieHeaderValue(const std::vector<const CookieRecord*>& cookies);

// True when the domain (with or without its leading '.') is a public suffix.
bool CookieDomainIsPublicSuffix(const std::string& domain);

// An HTTP date (RFC 1123, RFC 850, asctime, and the Netscape
// "Wdy, DD-Mon-YYYY HH:MM:SS GMT") in seconds since 1970; -1 when it does
// not read as one.
int64_t CookieParseHttpDate(const std::string& text);
