// HTTP authentication (RFC 2617): reading WWW-Authenticate and
// Proxy-Authenticate challenges, and the Basic and Digest credentials that
// answer them.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct HttpChallenge {
  std::string scheme;  // lower case: "basic", "digest", ...
  // Parameters in their order, names lower case, quoted values unquoted.
  std::vector<std::pair<std::string, std::string>> params;
  std::string token;  // a scheme's lone token (no '='), if any

  // The value of a parameter, or empty.
  std::string Param(const std::string& name) const;
  bool Has(const std::string& name) const;
};

// The challenges of one header value (several may be comma-separated);
// none when it does not read as challenges.
std::vector<HttpChallenge> HttpChallengesParse(const std::string& header);

// "Basic " and the Base64 of "user:password".
std::string HttpBasicCredentials(const std::string& user, const std::string& password);

struct HttpDigestRequest {
  std::string method;  // "GET", "POST", ...
  std::string uri;     // the request target as sent
  std::string body;    // for qop "auth-int"
  std::string cnonce;  // the client nonce (HttpDigestNewCnonce)
  unsigned nonceCount = 1;
};

// The Digest credentials answering a Digest challenge (algorithm MD5 or
// MD5-sess, qop "auth", "auth-int" or none); empty when the challenge
// cannot be answered (no nonce or realm, another algorithm, no qop this
// layer knows where the server lists some, a value with a quote or a line
// break).
std::string HttpDigestCredentials(const HttpChallenge& challenge, const std::string& user,
                                  const std::string& password, const HttpDigestRequest& request);

// 16 random bytes in lower-case hex; empty when the generator fails.
std::string HttpDigestNewCnonce();
