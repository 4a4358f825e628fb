// Answers to authentication challenges: the challenge record read from a
// "WWW-Authenticate" or "Proxy-Authenticate" value, Basic credentials and
// Digest answers (RFC 2617 with MD5 or SHA-1, qop auth or auth-int), the
// proxy side of a 407 (operations 11 and 12 of the proxies), answers from
// the wallet and from what the user typed, and the start-page credentials.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/net/iproxy.h"

namespace reqman {

enum AuthScheme : uint8_t { kAuthSchemeBasic = 1, kAuthSchemeDigest = 2 };
enum AuthAlgorithm : uint8_t { kAuthMD5 = 0, kAuthSHA1 = 1, kAuthOtherAlgorithm = 2 };
// The qop a challenge offers.
enum AuthQop : uint8_t { kQopNone = 0, kQopAuth = 1, kQopAuthInt = 2, kQopBoth = 3 };

// Kept in a kit handle; the text fields are handles owned by the record.
#pragma pack(push, 4)
struct AuthChallenge {
  uint8_t scheme;
  uint8_t algorithm;
  uint8_t qop;
  HZN32MID realm;
  HZN32MID domain;
  HZN32MID nonce;
  HZN32MID opaque;
  uint32_t answers;  // Digest answers given so far (the nonce count)
};
#pragma pack(pop)

// A record for the best challenge of a header value (Digest before Basic),
// or kNoMID when none parses: a scheme other than Basic and Digest, no
// realm, or a Digest challenge without a nonce.
HZN32MID AuthChallengeParse(const char* header);
// A record from the password page's variables ("descriptor", "realm",
// "domain", "nonce", "opaque", "alg", "qop").
HZN32MID AuthChallengeFromVars(const char* descriptor, const char* realm, const char* domain, const char* nonce,
                               const char* opaque, const char* alg, const char* qop);
void AuthChallengeFree(HZN32MID challenge);
AuthChallenge* AuthChallengeRec(HZN32MID challenge);

// "Basic " and the Base64 of "user:password"; empty when a value holds a
// line break.
std::string AuthBasicValue(const char* user, const char* password);
// The Digest answer; counts one answer in the record. Empty when the
// challenge cannot be answered (another algorithm) or a value would break
// the header's quoting.
std::string AuthDigestValue(HZN32MID challenge, const char* method, const char* uri, const std::string& body,
                            const char* user, const char* password);

// The Proxy-Authorization value for a request through the proxy, or kNoMID.
HZN32MID ReqProxyAuthorization(IProxy* proxy, const char* method, const char* uri);
// Hands the response's Proxy-Authenticate (or none) to the action's proxy.
int ReqSetProxyChallenge(HZN32MID action, HZN32MID responseHeaders);
// Every proxy forgets its challenge.
void ReqClearProxyChallenges();

int AuthAnswerChallenge(HZN32MID action, HZN32MID responseHeaders, int proxyFlag);
int AuthLookupCredentials(const char* url, const char* realm, char kind, HZN32MID* user, HZN32MID* password);
// kind 'B' or 'D' as the password page says; for a 407 it is raised to
// the proxy letter.
void AuthAnswerFromUser(HZN32MID action, HZN32MID challenge, char kind, const char* realm, const char* user,
                        const char* password);
void AuthSaveCredentials(const char* url, const char* domain, const char* realm, char kind, const char* user,
                         const char* password);
void ActionStartPageCredentials(HZN32MID action);

// Network location (host and port as written) and origin-form path of a URL.
std::string UrlNetloc(const char* url);
std::string UrlRequestTarget(const char* url);

}  // namespace reqman
