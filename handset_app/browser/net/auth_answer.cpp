#include "handset_app/browser/net/auth_answer.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/net/auth_wallet.h"
#include "handset_app/browser/net/request_action.h"
#include "platform/browserkit/http_auth.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/random.h"

namespace reqman {
namespace {

void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleAuth, line, what);
}

const char* Text(HZN32MID mid) { return mid == kNoMID ? nullptr : static_cast<const char*>(HZN32GetMIDData(mid)); }
std::string Str(HZN32MID mid) {
  const char* t = Text(mid);
  return t == nullptr ? std::string() : std::string(t, strnlen(t, HZN32GetMIDSize(mid)));
}

HZN32MID NewText(const std::string& text) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(text.size() + 1), 1);
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), text.c_str(), text.size() + 1);
  return mid;
}

HZN32MID TextOrNone(const std::string& text, bool present) { return present ? NewText(text) : kNoMID; }

// A value that may stand inside a quoted string of a header.
bool Quotable(const std::string& v) { return v.find_first_of("\"\\\r\n") == std::string::npos; }

std::string Hex(const unsigned char* bytes, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

bool H(uint8_t algorithm, const std::string& data, std::string* out) {
  unsigned char d[kDigestSHA1Size];
  if (algorithm == kAuthMD5) {
    if (DigestMD5(data.data(), data.size(), d) == 0) return false;
    *out = Hex(d, kDigestMD5Size);
  } else {
    if (DigestSHA1(data.data(), data.size(), d) == 0) return false;
    *out = Hex(d, kDigestSHA1Size);
  }
  return true;
}

uint8_t QopCode(const std::string& qop) {
  uint8_t code = kQopNone;
  size_t i = 0;
  while (i <= qop.size()) {
    size_t end = qop.find(',', i);
    if (end == std::string::npos) end = qop.size();
    std::string token = qop.substr(i, end - i);
    while (!token.empty() && (token.front() == ' ' || token.front() == '\t')) token.erase(0, 1);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.pop_back();
    if (strcasecmp(token.c_str(), "auth") == 0) code |= kQopAuth;
    if (strcasecmp(token.c_str(), "auth-int") == 0) code |= kQopAuthInt;
    i = end + 1;
  }
  return code;
}

HZN32MID NewRecord(const AuthChallenge& fields) {
  HZN32MID mid = HZN32AllocMID(sizeof(AuthChallenge), 1);
  if (mid == kNoMID) return kNoMID;
  std::memcpy(HZN32GetMIDData(mid), &fields, sizeof fields);
  return mid;
}

std::string Body(HZN32MID action) {
  HZN32MID body = ActionRec(action)->request.bodyMID;
  if (body == kNoMID) return {};
  return std::string(static_cast<const char*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body));
}

const char* Method(HZN32MID action) {
  int8_t type = ActionRec(action)->request.requestType;
  return type >= 0 && type < 5 ? gRequestTypeNames[type] : "GET";
}

// The answer for a challenge and the action's request.
std::string Answer(HZN32MID challenge, HZN32MID action, const char* user, const char* password) {
  AuthChallenge* c = AuthChallengeRec(challenge);
  if (c == nullptr) return {};
  if (c->scheme == kAuthSchemeBasic) return AuthBasicValue(user, password);
  std::string target = UrlRequestTarget(Text(ActionRec(action)->request.urlMID));
  return AuthDigestValue(challenge, Method(action), target.c_str(), Body(action), user, password);
}

void SetRequestHeader(HZN32MID action, const char* name, const std::string& value) {
  Action* a = ActionRec(action);
  HZN32MID list = HeaderListSet(a->request.headerMID, name, value.c_str());
  ActionRec(action)->request.headerMID = list;
}

void Wipe(HZN32MID mid) {
  if (mid == kNoMID) return;
  if (HZN32MemGetUseCount(mid) == 1) OPENSSL_cleanse(HZN32GetMIDData(mid), HZN32GetMIDSize(mid));
  HZN32MemDecUseCount(mid);
}

}  // namespace

// ---- Challenge records ----

AuthChallenge* AuthChallengeRec(HZN32MID challenge) {
  if (challenge == kNoMID || HZN32GetMIDSize(challenge) < sizeof(AuthChallenge)) return nullptr;
  return static_cast<AuthChallenge*>(HZN32GetMIDData(challenge));
}

HZN32MID AuthChallengeParse(const char* header) {
  if (header == nullptr) return kNoMID;
  const HttpChallenge* basic = nullptr;
  const HttpChallenge* digest = nullptr;
  std::vector<HttpChallenge> all = HttpChallengesParse(header);
  for (const HttpChallenge& c : all) {
    if (c.scheme == "basic" && basic == nullptr && c.Has("realm")) basic = &c;
    if (c.scheme == "digest" && digest == nullptr && c.Has("realm") && c.Has("nonce")) {
      std::string alg = c.Param("algorithm");
      if (alg.empty() || strcasecmp(alg.c_str(), "MD5") == 0 || strcasecmp(alg.c_str(), "SHA-1") == 0) digest = &c;
    }
  }
  const HttpChallenge* pick = digest != nullptr ? digest : basic;
  if (pick == nullptr) return kNoMID;
  AuthChallenge r{};
  r.scheme = static_cast<uint8_t>(pick == digest ? kAuthSchemeDigest : kAuthSchemeBasic);
  r.realm = NewText(pick->Param("realm"));
  if (pick == digest) {
    std::string alg = pick->Param("algorithm");
    r.algorithm = strcasecmp(alg.c_str(), "SHA-1") == 0 ? kAuthSHA1 : kAuthMD5;
    r.qop = QopCode(pick->Param("qop"));
    r.nonce = NewText(pick->Param("nonce"));
    r.domain = TextOrNone(pick->Param("domain"), pick->Has("domain"));
    r.opaque = TextOrNone(pick->Param("opaque"), pick->Has("opaque"));
  }
  HZN32MID mid = NewRecord(r);
  if (mid == kNoMID) {
    for (HZN32MID m : {r.realm, r.nonce, r.domain, r.opaque}) HZN32MemDecUseCount(m);
  }
  return mid;
}

HZN32MID AuthChallengeFromVars(const char* descriptor, const char* realm, const char* domain, const char* nonce,
                               const char* opaque, const char* alg, const char* qop) {
  AuthChallenge r{};
  r.scheme = descriptor != nullptr && (descriptor[0] == 'B' || descriptor[0] == 'b') ? kAuthSchemeBasic
                                                                                     : kAuthSchemeDigest;
  r.realm = realm != nullptr ? NewText(realm) : kNoMID;
  r.domain = domain != nullptr ? NewText(domain) : kNoMID;
  r.nonce = nonce != nullptr ? NewText(nonce) : kNoMID;
  r.opaque = opaque != nullptr ? NewText(opaque) : kNoMID;
  r.algorithm = alg == nullptr ? kAuthOtherAlgorithm
                : std::strcmp(alg, "SHA-1") == 0 ? kAuthSHA1
                : std::strcmp(alg, "MD5") == 0   ? kAuthMD5
                                                 : kAuthOtherAlgorithm;
  r.qop = qop != nullptr && qop[0] >= '0' && qop[0] <= '3' ? static_cast<uint8_t>(qop[0] - '0')
                                                          : static_cast<uint8_t>(kQopNone);
  return NewRecord(r);
}

void AuthChallengeFree(HZN32MID challenge) {
  AuthChallenge* c = AuthChallengeRec(challenge);
  if (c != nullptr) {
    for (HZN32MID m : {c->realm, c->domain, c->nonce, c->opaque}) HZN32MemDecUseCount(m);
  }
  HZN32MemDecUseCount(challenge);
}

// ---- Credentials ----

std::string AuthBasicValue(const char* user, const char* password) {
  std::string pair = std::string(user != nullptr ? user : "") + ":" + (password != nullptr ? password : "");
  std::string out;
  if (pair.find_first_of("\r\n") == std::string::npos) out = "Basic " + Base64Encode(pair.data(), pair.size());
  OPENSSL_cleanse(pair.data(), pair.size());
  return out;
}

std::string AuthDigestValue(HZN32MID challenge, const char* method, const char* uri, const std::string& body,
                            const char* user, const char* password) {
  AuthChallenge* c = AuthChallengeRec(challenge);
  if (c == nullptr || c->scheme != kAuthSchemeDigest || c->algorithm > kAuthSHA1 || method == nullptr ||
      uri == nullptr || user == nullptr || password == nullptr) {
    return {};
  }
  std::string realm = Str(c->realm);
  std::string nonce = Str(c->nonce);
  std::string opaque = Str(c->opaque);
  if (!Quotable(user) || !Quotable(realm) || !Quotable(nonce) || !Quotable(uri) || !Quotable(opaque)) return {};
  uint8_t alg = c->algorithm;
  std::string ha1;
  std::string ha2;
  std::string secret = std::string(user) + ":" + realm + ":" + password;
  bool ok = H(alg, secret, &ha1);
  OPENSSL_cleanse(secret.data(), secret.size());
  if (!ok) return {};
  const char* qop = (c->qop & kQopAuth) != 0 ? "auth" : (c->qop & kQopAuthInt) != 0 ? "auth-int" : nullptr;
  std::string a2 = std::string(method) + ":" + uri;
  if (qop != nullptr && std::strcmp(qop, "auth-int") == 0) {
    std::string hb;
    if (!H(alg, body, &hb)) return {};
    a2 += ":" + hb;
  }
  if (!H(alg, a2, &ha2)) return {};
  std::string response;
  std::string cnonce;
  char nc[9] = "";
  if (qop != nullptr) {
    unsigned char random[16];
    if (RandomBytes(random, sizeof random) == 0) return {};
    cnonce = Hex(random, sizeof random);
    std::snprintf(nc, sizeof nc, "%08x", c->answers + 1);
    if (!H(alg, ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + ha2, &response)) return {};
  } else if (!H(alg, ha1 + ":" + nonce + ":" + ha2, &response)) {
    return {};
  }
  OPENSSL_cleanse(ha1.data(), ha1.size());
  ++c->answers;
  std::string out = "Digest username=\"" + std::string(user) + "\",realm=\"" + realm + "\",nonce=\"" + nonce +
                    "\",uri=\"" + uri + "\",response=\"" + response + "\",algorithm=\"" +
                    (alg == kAuthMD5 ? "MD5" : "SHA-1") + "\"";
  if (c->opaque != kNoMID) out += ",opaque=\"" + opaque + "\"";
  if (qop != nullptr) out += ",cnonce=\"" + cnonce + "\",qop=" + qop + ",nc=" + nc;
  return out;
}

// ---- Proxies ----

HZN32MID ReqProxyAuthorization(IProxy* proxy, const char* method, const char* uri) {
  if (proxy == nullptr || proxy->ops == nullptr || proxy->ops->GetAuth == nullptr) return kNoMID;
  HZN32MID challenge = kNoMID;
  HZN32MID user = kNoMID;
  HZN32MID password = kNoMID;
  proxy->ops->GetAuth(proxy, &challenge, &user, &password);
  std::string value;
  AuthChallenge* c = AuthChallengeRec(challenge);
  if (c != nullptr && user != kNoMID) {
    std::string pw = Str(password);
    if (c->scheme == kAuthSchemeBasic) {
      value = AuthBasicValue(Text(user), pw.c_str());
    } else {
      value = AuthDigestValue(challenge, method, uri, std::string(), Text(user), pw.c_str());
    }
    OPENSSL_cleanse(pw.data(), pw.size());
  }
  HZN32MemDecUseCount(user);
  Wipe(password);
  return value.empty() ? kNoMID : NewText(value);
}

int ReqSetProxyChallenge(HZN32MID action, HZN32MID responseHeaders) {
  IProxy* proxy = ActionRec(action)->proxy;
  if (proxy == nullptr || proxy->ops == nullptr || proxy->ops->SetAuth == nullptr) return 0;
  std::string value;
  HZN32MID text = HeaderListGet(responseHeaders, "Proxy-Authenticate", &value) ? NewText(value) : kNoMID;
  int accepted = proxy->ops->SetAuth(proxy, text);
  HZN32MemDecUseCount(text);
  return accepted;
}

void ReqClearProxyChallenges() {
  ProxyForEach(
      [](IProxy* p, uintptr_t) {
        if (p->ops != nullptr && p->ops->SetAuth != nullptr) p->ops->SetAuth(p, kNoMID);
        return 1;
      },
      0);
}

// ---- The request manager's answers ----

std::string UrlNetloc(const char* url) {
  if (url == nullptr) return {};
  const char* p = std::strstr(url, "://");
  if (p == nullptr) return {};
  const char* start = p + 3;
  const char* end = start;
  while (*end != '\0' && *end != '/' && *end != '?' && *end != '#') ++end;
  const char* at = start;
  for (const char* q = start; q < end; ++q) {
    if (*q == '@') at = q + 1;
  }
  return std::string(at, static_cast<size_t>(end - at));
}

std::string UrlRequestTarget(const char* url) {
  if (url == nullptr) return "/";
  const char* p = std::strstr(url, "://");
  if (p == nullptr) return url;
  const char* path = p + 3;
  while (*path != '\0' && *path != '/' && *path != '?' && *path != '#') ++path;
  std::string out(path);
  out = out.substr(0, out.find('#'));
  if (out.empty() || out[0] == '?') out.insert(0, "/");
  return out;
}

int AuthLookupCredentials(const char* url, const char* realm, char kind, HZN32MID* user, HZN32MID* password) {
  std::string netloc = UrlNetloc(url);
  std::string target = UrlRequestTarget(url);
  std::string path = target.substr(0, target.find('?'));
  bool basic = kind == kAuthBasic || kind == kAuthBasicProxy;
  return AuthWalletFind(netloc.c_str(), basic ? nullptr : path.c_str(), kind, realm, user, password);
}

int AuthAnswerChallenge(HZN32MID action, HZN32MID responseHeaders, int proxyFlag) {
  if (HeaderListGetId(ActionRec(action)->request.headerMID, kHeaderAuthorization, nullptr)) return 0;
  std::string header;
  if (!HeaderListGet(responseHeaders, proxyFlag != 0 ? "Proxy-Authenticate" : "WWW-Authenticate", &header)) return 0;
  HZN32MID challenge = AuthChallengeParse(header.c_str());
  AuthChallenge* c = AuthChallengeRec(challenge);
  if (c == nullptr) return 0;
  char kind = c->scheme == kAuthSchemeBasic ? kAuthBasic : kAuthDigest;
  if (proxyFlag != 0) ++kind;
  HZN32MID user = kNoMID;
  HZN32MID password = kNoMID;
  std::string realm = Str(c->realm);
  int answered = 0;
  if (AuthLookupCredentials(Text(ActionRec(action)->request.urlMID), realm.c_str(), kind, &user, &password) != 0) {
    std::string value = Answer(challenge, action, Text(user), Text(password));
    if (!value.empty()) {
      SetRequestHeader(action, proxyFlag != 0 ? "Proxy-Authorization" : "Authorization", value);
      answered = 1;
    }
  }
  HZN32MemDecUseCount(user);
  Wipe(password);
  AuthChallengeFree(challenge);
  return answered;
}

void AuthSaveCredentials(const char* url, const char* domain, const char* realm, char kind, const char* user,
                         const char* password) {
  if (AuthWalletIsEnabled() == 0) return;
  std::string netloc = UrlNetloc(url);
  AuthWalletStore(netloc.c_str(), domain, realm != nullptr ? realm : "", user, password, kind);
}

void AuthAnswerFromUser(HZN32MID action, HZN32MID challenge, char kind, const char* realm, const char* user,
                        const char* password) {
  ReqData* w = ActionWork(action);
  uint32_t status = (w != nullptr && w->status != 0 ? w->status : ActionRec(action)->status) & 0x7fff;
  bool basic = kind == kAuthBasic || kind == 'b';
  std::string value;
  std::string domain;
  bool hasDomain = false;
  if (basic) {
    value = AuthBasicValue(user, password);
    if (realm != nullptr && *realm != '\0') {
      Action* a = ActionRec(action);
      a->request.headerMID = HeaderListSetId(a->request.headerMID, kHeaderProxyRealm, realm);
    }
  } else {
    AuthChallenge* c = AuthChallengeRec(challenge);
    if (c != nullptr) {
      c->scheme = kAuthSchemeDigest;
      hasDomain = c->domain != kNoMID;
      domain = Str(c->domain);
      std::string target = UrlRequestTarget(Text(ActionRec(action)->request.urlMID));
      value = AuthDigestValue(challenge, Method(action), target.c_str(), Body(action), user, password);
    }
  }
  char stored = basic ? kAuthBasic : kAuthDigest;
  if (status == 407) {
    ++stored;
    if (!value.empty()) SetRequestHeader(action, "Proxy-Authorization", value);
  } else {
    Check(status == 401, __LINE__, "status 401 or 407");
    if (!value.empty()) SetRequestHeader(action, "Authorization", value);
  }
  AuthSaveCredentials(Text(ActionRec(action)->request.urlMID), hasDomain ? domain.c_str() : nullptr, realm, stored,
                      user, password);
}

void ActionStartPageCredentials(HZN32MID action) {
  Action* a = ActionRec(action);
  IProxy* proxy = a->proxy;
  HZN32MID start = kNoMID;
  if (proxy == nullptr || IProxyGetParamMID(proxy, 0, &start) == 0 || start == kNoMID) {
    HZN32MemDecUseCount(start);
    return;
  }
  std::string page = Str(start);
  HZN32MemDecUseCount(start);
  const char* current = Text(ActionRec(action)->document.responseUriMID);
  if (current == nullptr) current = Text(ActionRec(action)->request.urlMID);
  if (current == nullptr) return;
  std::string url = current;
  bool equal = false;
  if (page.find(':') == std::string::npos) {
    if (url.compare(0, 5, "http:") == 0) {
      equal = url.substr(5) == page;
    } else if (url.compare(0, 6, "https:") == 0) {
      equal = url.substr(6) == page;
    }
  } else {
    equal = url == page;
  }
  if (!equal) return;
  HZN32MID user = kNoMID;
  HZN32MID password = kNoMID;
  IProxyGetParamMID(proxy, 3, &user);
  IProxyGetParamMID(proxy, 4, &password);
  if (user != kNoMID || password != kNoMID) {
    std::string pw = Str(password);
    std::string value = AuthBasicValue(Str(user).c_str(), pw.c_str());
    OPENSSL_cleanse(pw.data(), pw.size());
    if (!value.empty()) {
      a = ActionRec(action);
      a->request.headerMID = HeaderListSetId(a->request.headerMID, kHeaderAuthorization, value.c_str());
    }
  }
  HZN32MemDecUseCount(user);
  Wipe(password);
}

}  // namespace reqman
